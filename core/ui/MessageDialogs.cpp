#include "core/ui/MessageDialogs.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

#include "core/ui/SmallForms.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

// Messages break their lines with "\r\n" and also "\n\r"; each pair is one line break. The
// hint "(Press F1 for help!)" is left out: no help file ships, so F1 would show none.
QString MessageTextForDisplay(const std::string& Msg) {
  QString Text = QString::fromStdString(Msg);
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  static const QRegularExpression HelpHint(QStringLiteral("\\s*\\(Press F1 for help!\\)"));
  if (Text.contains(HelpHint)) {
    Text.remove(HelpHint);
    while (!Text.isEmpty() && Text.back().isSpace()) Text.chop(1);
  }
  return Text;
}

// The modal result travels on the button itself, so relabelling a button keeps its answer.
constexpr const char* ResultProperty = "telvoModalResult";

struct TButtonKind {
  TMsgDlgBtn Bit;
  const char* Text;
  QMessageBox::ButtonRole Role;
  int Result;
};

// In the order of the set: the k-th button of a message is the k-th of these that it offers.
constexpr TButtonKind ButtonKinds[] = {
    {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
    {mbNo, "&No", QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
    {mbAbort, "&Abort", QMessageBox::RejectRole, mrAbort},
    {mbRetry, "&Retry", QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, "&Ignore", QMessageBox::AcceptRole, mrIgnore},
    {mbAll, "&All", QMessageBox::YesRole, mrAll},
    {mbNoToAll, "N&o to All", QMessageBox::NoRole, mrNoToAll},
    {mbYesToAll, "Yes to &All", QMessageBox::YesRole, mrYesToAll},
    {mbHelp, "&Help", QMessageBox::HelpRole, mrNone},
    {mbClose, "&Close", QMessageBox::RejectRole, mrClose},
};

QString TypeCaption(TMsgDlgType DlgType) {
  switch (DlgType) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom: break;
  }
  return QGuiApplication::applicationDisplayName();
}

QMessageBox::Icon TypeIcon(TMsgDlgType DlgType) {
  switch (DlgType) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

// Warnings and errors sound when they open, as the desktop's own message boxes do.
bool TypeSounds(TMsgDlgType DlgType) {
  return DlgType == TMsgDlgType::mtWarning || DlgType == TMsgDlgType::mtError;
}

QPushButton* FindButton(const std::vector<std::pair<QPushButton*, TMsgDlgBtn>>& Buttons,
                        TMsgDlgBtn Bit) {
  for (const auto& [Button, B] : Buttons)
    if (B == Bit) return Button;
  return nullptr;
}

bool OnGuiThread() {
  const QCoreApplication* App = QCoreApplication::instance();
  return App && QThread::currentThread() == App->thread();
}

int TextFallback(const TMessageRequest& Request) {
  std::fprintf(stderr, "%s: %s\n", TypeCaption(Request.DlgType).toUtf8().constData(),
               Request.Msg.c_str());
  return DefaultAnswer(Request.Buttons);
}

bool Terminating = false;
bool QuitWatchInstalled = false;
std::vector<QEventLoop*> DelayLoops;

void WatchForQuit() {
  if (QuitWatchInstalled) return;
  QCoreApplication* App = QCoreApplication::instance();
  if (!App) return;
  QuitWatchInstalled = true;
  QObject::connect(App, &QCoreApplication::aboutToQuit, [] { SetApplicationTerminating(true); });
  QObject::connect(App, &QObject::destroyed, [] { QuitWatchInstalled = false; });
}


bool QtApplicationTerminating() {
  return Terminating || !QCoreApplication::instance() || QCoreApplication::closingDown();
}


}  // namespace

TQtMessageHandler::TQtMessageHandler() : Beep([] { QApplication::beep(); }) {}

QMessageBox* CreateMessageDialog(const TMessageRequest& Request, QWidget* Parent) {
  auto* Box = new QMessageBox(Parent);
  Box->setIcon(TypeIcon(Request.DlgType));
  Box->setWindowTitle(TypeCaption(Request.DlgType));
  // Messages are plain text: a file name with "<" in it must not turn into markup.
  Box->setTextFormat(Qt::PlainText);
  Box->setText(MessageTextForDisplay(Request.Msg));

  TMsgDlgButtons Set = Request.Buttons;
  // A message always has a button that closes it.
  if ((Set & ~static_cast<TMsgDlgButtons>(mbHelp)) == 0) Set |= mbOK;
  std::vector<std::pair<QPushButton*, TMsgDlgBtn>> Buttons;
  for (const TButtonKind& Kind : ButtonKinds) {
    if (!(Set & Kind.Bit)) continue;
    QPushButton* Button = Box->addButton(QString::fromLatin1(Kind.Text), Kind.Role);
    Button->setProperty(ResultProperty, Kind.Result);
    Buttons.emplace_back(Button, Kind.Bit);
  }

  QPushButton* Default = FindButton(Buttons, mbOK);
  if (!Default) Default = FindButton(Buttons, mbYes);
  if (!Default) Default = FindButton(Buttons, mbRetry);
  if (!Default) Default = Buttons.front().first;
  Box->setDefaultButton(Default);
  QPushButton* Escape = FindButton(Buttons, mbCancel);
  if (!Escape) Escape = FindButton(Buttons, mbNo);
  if (!Escape) Escape = FindButton(Buttons, mbOK);
  if (!Escape) Escape = FindButton(Buttons, mbClose);
  if (Escape) Box->setEscapeButton(Escape);

  // There is no help file to open: Help stays a button that leaves the message open.
  if (QPushButton* Help = FindButton(Buttons, mbHelp)) {
    if (auto* ButtonBox = Box->findChild<QDialogButtonBox*>())
      QObject::disconnect(Help, &QAbstractButton::clicked, ButtonBox, nullptr);
  }

  if (Request.CustomButtons) {
    Box->setWindowTitle(QString::fromStdString(Request.Caption));
    Box->setLayoutDirection(Qt::RightToLeft);
    const size_t Count = std::min(Buttons.size(), Request.ButtonTexts.size());
    for (size_t K = 0; K < Count; ++K)
      Buttons[K].first->setText(QString::fromStdString(Request.ButtonTexts[K]));
  }

  // A negative coordinate keeps the centred position on that axis.
  if (Request.HasPosition && (Request.X >= 0 || Request.Y >= 0)) {
    const QSize Size = Box->sizeHint();
    const QRect Area = Parent ? Parent->frameGeometry() : MainWindowArea();
    const int X = Request.X >= 0 ? Request.X : Area.center().x() - Size.width() / 2;
    const int Y = Request.Y >= 0 ? Request.Y : Area.center().y() - Size.height() / 2;
    Box->move(X, Y);
  }
  return Box;
}

int MessageDialogResult(const QMessageBox& Box) {
  const QAbstractButton* Clicked = Box.clickedButton();
  if (!Clicked) return mrCancel;
  bool Ok = false;
  const int Result = Clicked->property(ResultProperty).toInt(&Ok);
  return Ok ? Result : mrCancel;
}

namespace {

// Runs a modal dialog and gives the keys back to the widget that had them: closing the dialog
// activates the main window but not the child window inside it, which would lose its keys until
// the user clicked into it.
int ExecKeepingFocus(QDialog& Dialog) {
  const QPointer<QWidget> Focus = QApplication::focusWidget();
  const int Result = Dialog.exec();
  if (!Focus || !Focus->isVisible() || QApplication::activeModalWidget()) return Result;
  if (!Focus->window()->isActiveWindow()) Focus->window()->activateWindow();
  for (QWidget* W = Focus->parentWidget(); W; W = W->parentWidget()) {
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(W)) {
      if (QMdiArea* Area = Sub->mdiArea()) Area->setActiveSubWindow(Sub);
      break;
    }
  }
  Focus->setFocus(Qt::ActiveWindowFocusReason);
  return Result;
}

}  // namespace

int TQtMessageHandler::Show(const TMessageRequest& Request) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return TextFallback(Request);
  if (!OnGuiThread()) {
    int Result = mrNone;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { Result = Show(Request); },
        Qt::BlockingQueuedConnection);
    return Result;
  }

  QWidget* Parent = QApplication::activeModalWidget();
  if (!Parent) Parent = QApplication::activeWindow();
  // Never over a notice: it closes by itself and would take the message with it.
  if (Parent && (Parent->windowFlags() & Qt::WindowDoesNotAcceptFocus)) Parent = MainWindowWidget();
  // The parent may go while the message is open: the pointer tells whether it is still ours.
  QPointer<QMessageBox> Box = CreateMessageDialog(Request, Parent);
  // Linux has no switch for the system beep, so silence means the dialog makes no sound.
  if (!Request.SilentBeep && TypeSounds(Request.DlgType) && Beep) Beep();
  ExecKeepingFocus(*Box);
  if (!Box) return mrCancel;
  const int Result = MessageDialogResult(*Box);
  delete Box.data();
  return Result;
}

TInputAnswer TQtMessageHandler::Input(const TInputRequest& Request) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return TMessageHandler::Input(Request);
  if (!OnGuiThread()) {
    TInputAnswer Answer;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { Answer = Input(Request); },
        Qt::BlockingQueuedConnection);
    return Answer;
  }

  QWidget* Parent = QApplication::activeModalWidget();
  if (!Parent) Parent = QApplication::activeWindow();
  if (Parent && (Parent->windowFlags() & Qt::WindowDoesNotAcceptFocus)) Parent = MainWindowWidget();
  QPointer<QInputDialog> Dialog = new QInputDialog(Parent);
  Dialog->setWindowTitle(Request.Caption.empty() ? QGuiApplication::applicationDisplayName()
                                                 : QString::fromStdString(Request.Caption));
  Dialog->setLabelText(QString::fromStdString(Request.Prompt));
  QLineEdit* Edit = nullptr;
  if (Request.Integer) {
    Dialog->setInputMode(QInputDialog::IntInput);
    Dialog->setIntRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    bool Ok = false;
    const int Proposal = QString::fromStdString(Request.Value).trimmed().toInt(&Ok);
    Dialog->setIntValue(Ok ? Proposal : 0);
  } else {
    Dialog->setInputMode(QInputDialog::TextInput);
    Edit = Dialog->findChild<QLineEdit*>();
    if (Edit && Request.MaxLength > 0) Edit->setMaxLength(Request.MaxLength);
    Dialog->setTextValue(QString::fromStdString(Request.Value));
  }
  const bool Ok = ExecKeepingFocus(*Dialog) == QDialog::Accepted;
  if (!Dialog) return {false, Request.Value};
  TInputAnswer Answer;
  Answer.Ok = Ok;
  // The field's text, also when the dialog was cancelled.
  Answer.Value = Request.Integer ? std::to_string(Dialog->intValue())
                 : Edit          ? Edit->text().toStdString()
                                 : Dialog->textValue().toStdString();
  delete Dialog.data();
  return Answer;
}

void TQtMessageHandler::Signal(const std::string& Text, bool Silent) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    TMessageHandler::Signal(Text, Silent);
    return;
  }
  if (!OnGuiThread()) {
    // Queued with copies: the sender does not wait, and the handler may be gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [Sound = Beep, Text, Silent] {
          if (Silent)
            TMessageBeepForm::Signal(Text);
          else if (Sound)
            Sound();
        },
        Qt::QueuedConnection);
    return;
  }
  if (Silent)
    TMessageBeepForm::Signal(Text);
  else if (Beep)
    Beep();
}

std::shared_ptr<TQtMessageHandler> InstallQtMessageHandler() {
  auto Handler = std::make_shared<TQtMessageHandler>();
  SetMessageHandler(Handler);
  InstallQtMessagePump();
  return Handler;
}

void InstallQtMessagePump() {
  SetMessagePump([] { QCoreApplication::processEvents(); }, QtApplicationTerminating);
  WatchForQuit();
}

void SetApplicationTerminating(bool Value) {
  Terminating = Value;
  if (Value)
    for (QEventLoop* Loop : DelayLoops) Loop->quit();
}

void DelayProcessingMessages(int Milliseconds) {
  if (!QCoreApplication::instance()) return;
  if (!OnGuiThread()) {
    // Another thread has no window events to keep going: it only waits.
    if (Milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
    return;
  }
  WatchForQuit();
  QElapsedTimer Clock;
  Clock.start();
  QCoreApplication::processEvents();
  if (Milliseconds <= 0 || QtApplicationTerminating()) return;
  const qint64 Left = Milliseconds - Clock.elapsed();
  if (Left <= 0) return;

  // A nested loop rather than a spin: it sleeps until an event comes or the time is up.
  QEventLoop Loop;
  QTimer Deadline;
  Deadline.setSingleShot(true);
  Deadline.setTimerType(Qt::PreciseTimer);
  bool Expired = false;
  QObject::connect(&Deadline, &QTimer::timeout, &Loop, [&] {
    Expired = true;
    Loop.quit();
  });
  DelayLoops.push_back(&Loop);
  Deadline.start(static_cast<int>(Left));
  Loop.exec();
  DelayLoops.erase(std::find(DelayLoops.begin(), DelayLoops.end(), &Loop));
  // Only the application's exit ends this loop otherwise.
  if (!Expired) Terminating = true;
}

}  // namespace telvo
