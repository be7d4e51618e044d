#pragma once
// Messages that long unattended runs must not wait on: while the job list runs all its jobs
// ("Run all"), messages shown through MessageDlgUnlessQuiet are left out. Main thread only.

#include <string>

#include "core/MessageDlg.h"

namespace telvo {

// Set by the job list while "Run all" runs, cleared for single runs; false at program start.
extern bool RunAllInProgress;

// The program's message dialog unless RunAllInProgress is set. No answer: callers never wait.
void MessageDlgUnlessQuiet(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                           int HelpCtx);

}  // namespace telvo
