#pragma once
// The message with a check box under it that the offer of a service release uses: "Dismiss
// update notifications" is remembered in the set-up at once.

#include <string>
#include <vector>

#include "core/MessageDlg.h"

class QMessageBox;

namespace telvo {

// Shows Msg modally with the check box CheckCaption (ticked as Flag says) and ButtonCaptions on
// its buttons; afterwards Flag holds the check box and the set-up file is written. True when
// the dialog ended with Yes. The dialog keeps about the area Width x Height.
bool MessageDialogWithCheckBox(const std::string& Caption, const std::string& Msg,
                               const std::string& CheckCaption, TMsgDlgType DlgType,
                               TMsgDlgButtons Buttons,
                               const std::vector<std::string>& ButtonCaptions, bool& Flag,
                               int Height, int Width);

// The running Telvo instances whose hand-over socket answers, this one included.
int CountRunningTelvoInstances();

}  // namespace telvo
