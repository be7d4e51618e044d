/*
 * Turns a message request into a modal Qt message box and the clicked button back into a modal
 * result. CanShowDialogs is the check to make first, because a QMessageBox needs a running
 * QApplication and may be used only on its thread.
 */
#include "cadreader/plangate/ui/PlangateDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace telvo::plangate {

bool CanShowDialogs() {
  // The cast gives null both without an application object and for a plain QCoreApplication, which
  // cannot show widgets.
  const auto* App = qobject_cast<QApplication*>(QCoreApplication::instance());
  return App && QThread::currentThread() == App->thread();
}

int ShowPlangateDialog(const TMessageRequest& Request) {
  QString Text = QString::fromStdString(Request.Msg);
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox Box;
  Box.setWindowTitle(QStringLiteral("Plangate"));
  Box.setText(Text);
  switch (Request.DlgType) {
    case TMsgDlgType::mtWarning: Box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: Box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtConfirmation: Box.setIcon(QMessageBox::Question); break;
    default: Box.setIcon(QMessageBox::Information); break;
  }
  struct TKind {
    TMsgDlgBtn Bit;
    QMessageBox::StandardButton Button;
    int Result;
  };
  // Used in both directions: the request's bits pick the buttons to add, and the clicked button is
  // looked up here for its result.
  static constexpr TKind Kinds[] = {{mbYes, QMessageBox::Yes, mrYes},
                                    {mbNo, QMessageBox::No, mrNo},
                                    {mbOK, QMessageBox::Ok, mrOk},
                                    {mbCancel, QMessageBox::Cancel, mrCancel}};
  for (const TKind& K : Kinds)
    if (Request.Buttons & K.Bit) Box.addButton(K.Button);
  // A request with none of the four bits still gets a button to close it.
  if (Box.buttons().isEmpty()) Box.addButton(QMessageBox::Ok);
  Box.exec();
  const auto* Clicked = Box.clickedButton();
  for (const TKind& K : Kinds)
    if (Clicked && Box.standardButton(const_cast<QAbstractButton*>(Clicked)) == K.Button)
      return K.Result;
  // Closed without a button: the answer of Escape.
  return (Request.Buttons & mbNo) ? mrNo : (Request.Buttons & mbCancel) ? mrCancel : mrOk;
}

}  // namespace telvo::plangate
