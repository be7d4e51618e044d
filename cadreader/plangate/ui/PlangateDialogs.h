#pragma once
// The library's own message dialog, used when the caller gave no question hook.

#include "core/MessageDlg.h"

namespace telvo::plangate {

// True when a QApplication runs on this thread, so that a dialog can be shown.
bool CanShowDialogs();
// A modal message box with the request's text, icon and buttons; returns the modal result.
int ShowPlangateDialog(const TMessageRequest& Request);

}  // namespace telvo::plangate
