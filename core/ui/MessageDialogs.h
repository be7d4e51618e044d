#pragma once
// The windows side of the message helper: the modal message dialog that the programs install
// behind ShowMessageDlg, and the small window utilities that every form shares.

#include <functional>
#include <memory>
#include <string>

#include "core/MessageDlg.h"
#include "core/MessagePump.h"

class QMessageBox;
class QWidget;

namespace telvo {

// Shows every message as a modal message box over the active window. Call it from any thread:
// a message asked for on a worker is shown by the main thread while the worker waits.
class TQtMessageHandler : public TMessageHandler {
 public:
  TQtMessageHandler();

  int Show(const TMessageRequest& Request) override;
  // Silent: a TMessageBeepForm notice with Text; otherwise Beep.
  void Signal(const std::string& Text, bool Silent) override;
  // A modal QInputDialog: the caption as its title, the prompt beside a text field limited to
  // the request's length (or a number box for whole numbers).
  TInputAnswer Input(const TInputRequest& Request) override;

  // The system sound (QApplication::beep); tests replace it to count the sounds.
  std::function<void()> Beep;
};

// Installs a TQtMessageHandler for the whole program and returns it. The programs call it once
// after creating their QApplication.
std::shared_ptr<TQtMessageHandler> InstallQtMessageHandler();

// The dialog that TQtMessageHandler runs, built but not shown: plain text, the icon and caption of
// the dialog type, the buttons of the set in the order Yes, No, OK, Cancel, Abort, Retry, Ignore,
// All, No to All, Yes to All, Help, Close (the k-th of them takes ButtonTexts[k] for custom
// buttons), and the position of a positioned message. The caller owns it, unless Parent is set.
QMessageBox* CreateMessageDialog(const TMessageRequest& Request, QWidget* Parent = nullptr);
// The modal result of the button that closed Box (mrCancel when it closed without one).
int MessageDialogResult(const QMessageBox& Box);

// Installs Qt's event processing as the engine's message pump (core/MessagePump.h), so that the
// engine's waiting loops keep the windows alive and ApplicationTerminating() tells when the
// program is ending: no application, the application shutting down or having left its event
// loop, or SetApplicationTerminating(true). InstallQtMessageHandler installs it too.
void InstallQtMessagePump();
// The main window sets it when it accepts to close; it also ends every DelayProcessingMessages
// that is waiting.
void SetApplicationTerminating(bool Value);

// Waits Milliseconds while the events of the program are processed. Pending events are processed
// once in any case; a negative value returns after that. Returns early when the program is
// ending.
void DelayProcessingMessages(int Milliseconds);

}  // namespace telvo
