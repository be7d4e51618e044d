/*
 * Carries an update check from the fetch to the offer on screen. The fetch runs on a pool thread
 * and its result is queued to the main thread, where FinishUpdateCheck works through callbacks
 * into the main window. One callback marks the update action, another shows the notice, whose
 * wording depends on the runners and the open instances. The notice's check box writes straight
 * into SetupParameters.DontShowUpdates, which the NotificationsDismissed callback reads.
 */
#include "shell/UpdateNotice.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QUrl>

#include <cmath>
#include <filesystem>

#include "core/ProgramVersion.h"
#include "core/ui/MessageDialogs.h"
#include "setup/ProgramSetup.h"
#include "setup/UpdateCheck.h"
#include "shell/LocalHandOver.h"
#include "shell/MainWindow.h"
#include "shell/ProgramDocuments.h"

namespace telvo {

namespace fs = std::filesystem;

bool MessageDialogWithCheckBox(const std::string& Caption, const std::string& Msg,
                               const std::string& CheckCaption, TMsgDlgType DlgType,
                               TMsgDlgButtons Buttons,
                               const std::vector<std::string>& ButtonCaptions, bool& Flag,
                               int Height, int Width) {
  TMessageRequest Request;
  Request.Msg = Msg;
  Request.DlgType = DlgType;
  Request.Buttons = Buttons;
  QMessageBox* Box = CreateMessageDialog(Request, MainForm());
  // The box must outlive exec(), because the check box and the result are read from it afterwards.
  Box->setAttribute(Qt::WA_DeleteOnClose, false);
  Box->setObjectName(QStringLiteral("MessageDialogWithCheckBox"));
  Box->setWindowTitle(QString::fromStdString(Caption));
  auto* Check = new QCheckBox(QString::fromStdString(CheckCaption), Box);
  Check->setChecked(Flag);
  Box->setCheckBox(Check);
  const QList<QAbstractButton*> Shown = Box->buttons();
  // Surplus buttons keep their standard text, and surplus captions are ignored.
  for (qsizetype I = 0; I < Shown.size() && I < static_cast<qsizetype>(ButtonCaptions.size()); ++I)
    Shown[I]->setText(QString::fromStdString(ButtonCaptions[static_cast<size_t>(I)]));
  // Caps on the minimum size: a request of 600 x 300 gives 450 x 190, one of 300 x 100 stays as it
  // is.
  Box->setMinimumSize(std::min(Width, 450), std::min(Height, 190));
  Box->exec();
  // Read before the delete, since the box owns the check box, and before WriteSetupFile, which has
  // to save the new value.
  Flag = Check->isChecked();
  const bool Yes = MessageDialogResult(*Box) == mrYes;
  delete Box;
  WriteSetupFile();
  return Yes;
}

int CountRunningTelvoInstances() {
  int N = 0;
  std::error_code Ec;
  // With the error code, a folder that cannot be opened gives an empty loop and a count of 0.
  for (const auto& Entry : fs::directory_iterator(HandOverFolder(), Ec)) {
    const std::string Name = Entry.path().filename().string();
    if (!Name.starts_with("telvo-") || !Name.ends_with(".socket")) continue;
    QLocalSocket Socket;
    Socket.connectToServer(QString::fromStdString(Entry.path().string()));
    // A socket file can outlast its process, so an instance counts when it accepts a connection
    // within 200 ms.
    if (Socket.waitForConnected(200)) {
      ++N;
      Socket.abort();
    }
  }
  return N;
}

void TMainForm::ShowUpdateAvailable() {
  QAction* A = Actions.UpdateInfoAction;
  A->setEnabled(true);
  A->setVisible(true);
  A->setData(1);
  A->setToolTip(QStringLiteral("New update available!"));
}

void TMainForm::CheckForUpdates(bool Interactive, std::function<void()> Done) {
  QPointer<TMainForm> Self(this);
  // The fetch may take its whole timeout: the window goes on meanwhile.
  QThreadPool::globalInstance()->start([Self, Interactive, Done = std::move(Done)] {
    const TUpdateControl Control = FetchUpdateControl();
    // The call is queued to the application object because the window may be destroyed during the
    // fetch; Self is then null and Done is not called either.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [Self, Interactive, Control, Done] {
          if (!Self) return;
          TUpdateCheckHost Host;
          Host.ShowUpdateAvailable = [Self] { Self->ShowUpdateAvailable(); };
          Host.CountInstances = [Self] {
            Self->NumberOfInstances = CountRunningTelvoInstances();
            return Self->NumberOfInstances;
          };
          Host.ShowUpdateNotice = [Self](const TUpdateControl& C) { Self->ShowUpdateNotice(C); };
          Host.NotificationsDismissed = [] { return SetupParameters.DontShowUpdates; };
          FinishUpdateCheck(Interactive, Control, Host);
          if (Done) Done();
        },
        Qt::QueuedConnection);
  });
}

void TMainForm::ShowUpdateNotice(const TUpdateControl& Control) {
  const int N = static_cast<int>(std::trunc(ProgramVersion));
  NumberOfInstances = CountRunningTelvoInstances();
  bool& Dismiss = SetupParameters.DontShowUpdates;
  const char* Caption = "New version available";
  const char* Check = "Dismiss update notifications";
  // Runners take precedence over other instances. The count includes this instance, so 2 means
  // that one more is open. In the last case the question is asked before Page is tested: with an
  // empty Page a Yes opens nothing.
  if (GetnumberOfRunners() > 0) {
    MessageDialogWithCheckBox(Caption, UpdateNoticeText(N, true, false), Check,
                              TMsgDlgType::mtError, mbOK, {"Ok"}, Dismiss, 190, 450);
  } else if (NumberOfInstances > 1) {
    MessageDialogWithCheckBox(Caption, UpdateNoticeText(N, false, true), Check,
                              TMsgDlgType::mtWarning, mbOK, {"Ok"}, Dismiss, 190, 450);
  } else if (MessageDialogWithCheckBox(Caption, UpdateNoticeText(N, false, false), Check,
                                       TMsgDlgType::mtConfirmation, mbYesNo, {"Yes", "No"},
                                       Dismiss, 190, 450) &&
             !Control.Page.empty()) {
    // Nothing is downloaded here: the release's page opens and the user installs it.
    OpenUrl(QUrl(QString::fromStdString(Control.Page)));
  }
}

void TMainForm::UpdateInfoActionExecute() {
  // ShowUpdateAvailable stores this 1; without it the data reads as 0 and the click opens the
  // broadcast address, if there is one.
  if (Actions.UpdateInfoAction->data().toInt() == 1)
    CheckForUpdates(true);
  else if (!MajorNewVersionBroadCastWebAddress.empty())
    OpenUrl(QUrl(QString::fromStdString(MajorNewVersionBroadCastWebAddress)));
}

}  // namespace telvo
