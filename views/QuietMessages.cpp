/*
 * Shows a message dialog, or silently drops it while the run-all flag is set.
 */
#include "views/QuietMessages.h"

namespace telvo {

bool RunAllInProgress = false;

void MessageDlgUnlessQuiet(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                           int HelpCtx) {
  if (!RunAllInProgress) ShowMessageDlg(Msg, DlgType, Buttons, HelpCtx);
}

}  // namespace telvo
