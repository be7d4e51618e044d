/*
 * Holds four small windows: a beep notice, a wait notice, a one-line text prompt and a debug log.
 * The two notices share NoticeFlags and take no focus; the beep notice closes on its timer or when
 * the user turns to another window. The prompt sends its buttons, Escape and the window's close
 * through done, where an optional question can replace the result. The debug window prints through
 * a dialog function and a line printer function held in process-wide statics, which callers can
 * exchange.
 */
#include "core/ui/SmallForms.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPagedPaintDevice>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

constexpr int BeepFormWidth = 372;
constexpr int BeepFormHeight = 83;
// WindowDoesNotAcceptFocus is also the mark by which FocusWindowChanged tells a notice from a
// window the user works in.
constexpr Qt::WindowFlags NoticeFlags = Qt::Tool | Qt::FramelessWindowHint |
                                        Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

// Built on the first call, so its use does not depend on the order in which static objects are
// initialised. The reference lets SetDefaultPrintDialog swap the content.
TDebugForm::TPrintDialog& DefaultPrintDialog() {
  static TDebugForm::TPrintDialog Dialog;
  return Dialog;
}

// Empty until SetLinePrinter fills it; PrintForm tests for that.
TDebugForm::TLinePrinter& InstalledLinePrinter() {
  static TDebugForm::TLinePrinter Printer;
  return Printer;
}

}  // namespace

// ---- TMessageBeepForm ----

TMessageBeepForm::TMessageBeepForm(QWidget* Parent) : QWidget(Parent, NoticeFlags) {
  setObjectName(QStringLiteral("MessageBeepForm"));
  setWindowTitle(QStringLiteral("Silent Beep!"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowOpacity(200.0 / 255.0);
  setFixedSize(BeepFormWidth, BeepFormHeight);

  Label1 = new QLabel(QStringLiteral("Beeeeeeeeeep!"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  // The message gets what the title leaves: a title hint of 17 gives Top 25 and a message 58 high.
  const int Top = Label1->sizeHint().height() + 8;
  Label1->setGeometry(0, 0, BeepFormWidth, Top);

  MessageLabel = new QLabel(QStringLiteral(".."), this);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  // Text that looks like markup is shown as it stands.
  MessageLabel->setTextFormat(Qt::PlainText);
  MessageLabel->setAlignment(Qt::AlignCenter);
  MessageLabel->setWordWrap(true);
  MessageLabel->setGeometry(0, Top, BeepFormWidth, BeepFormHeight - Top);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Timer1 fires once and ends the notice after 2.5 seconds; Timer2 repeats and brings it back to
  // the top each half second until then.
  Timer1->setSingleShot(true);
  Timer1->setInterval(2500);
  connect(Timer1, &QTimer::timeout, this, &TMessageBeepForm::Timer1Timer);
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  Timer2->setInterval(500);
  connect(Timer2, &QTimer::timeout, this, &TMessageBeepForm::Timer2Timer);

  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &TMessageBeepForm::FocusWindowChanged);
}

void TMessageBeepForm::FocusWindowChanged(QWindow* Now) {
  // Another window that the user can work in became active: the notice has been seen. Notices
  // (which take no focus) do not count, so that two signals in a row both show.
  if (!isVisible() || !Now || Now == windowHandle()) return;
  if (Now->flags() & Qt::WindowDoesNotAcceptFocus) return;
  // Nor does the activation that a question closed just before hands back to the window it
  // stood over: it is the window system's doing, not the user's, and may come after the notice.
  if (FAwaitHandBack) {
    // Cleared at the first ordinary activation, so at most one is passed over. It must come within
    // a second of showing and, if FHandBackTo is known, be for that window: 300 ms after showing
    // the notice stays, after 1500 ms it closes.
    FAwaitHandBack = false;
    if ((FHandBackTo.isNull() || Now == FHandBackTo) && FShown.isValid() && FShown.elapsed() < 1000) return;
  }
  close();
}

// The form has no parent and deletes itself on closing, so the returned pointer is good only while
// the notice is up.
TMessageBeepForm* TMessageBeepForm::Signal(const std::string& Text) {
  auto* Form = new TMessageBeepForm();
  Form->ShowMessage(Text);
  return Form;
}

void TMessageBeepForm::ShowMessage(const std::string& AString) {
  if (AString.empty()) {
    // Without a text the form shrinks by the message's height and keeps just the title strip.
    const int Height = MessageLabel->height();
    MessageLabel->hide();
    setFixedSize(width(), height() - Height);
  } else {
    MessageLabel->setText(QString::fromStdString(AString));
  }
  // No window active, or the focus still on one that has gone: a question has just closed, and
  // the activation it hands back is still to come.
  const QWindow* Focus = QGuiApplication::focusWindow();
  // These fields are set before show, because FocusWindowChanged reads them once the notice is
  // visible. A focus window that is already hidden names its transient parent as the one to be
  // activated next; with no focus window FHandBackTo stays null, and any window will do.
  FAwaitHandBack = Focus == nullptr || !Focus->isVisible();
  FHandBackTo = Focus != nullptr && FAwaitHandBack ? Focus->transientParent() : nullptr;
  FShown.start();
  CentreOnMainWindow(this);
  show();
  raise();
  Timer1->start();
  Timer2->start();
}

void TMessageBeepForm::Timer1Timer() { close(); }

void TMessageBeepForm::Timer2Timer() { raise(); }

// ---- TAMESSAGEFORM ----

TAMESSAGEFORM::TAMESSAGEFORM(QWidget* Parent) : QWidget(Parent, NoticeFlags) {
  setObjectName(QStringLiteral("AMESSAGEFORM"));
  setWindowTitle(QStringLiteral("AMESSAGEFORM"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette Teal = palette();
  Teal.setColor(QPalette::Window, QColor(0, 128, 128));
  setPalette(Teal);
  setAutoFillBackground(true);

  AMessageForm = new QLabel(QStringLiteral("Printing"), this);
  AMessageForm->setObjectName(QStringLiteral("AMessageForm"));
  AMessageForm->setAlignment(Qt::AlignCenter);
  Label2 = new QLabel(QStringLiteral("Please wait ....."), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setAlignment(Qt::AlignCenter);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(AMessageForm);
  Layout->addWidget(Label2);
  setFixedSize(300, 90);
}

void TAMESSAGEFORM::ShowAndPaint() {
  CentreOnMainWindow(this);
  show();
  raise();
  // Lets the window system bring up the notice and paints it now, as a caller busy with long work
  // may not return to the event loop soon. User input stays queued, so no click can start
  // something here, but timers and other events may still run their slots.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  repaint();
}

// ---- TGetStringForm ----

TGetStringForm::TGetStringForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowContextHelpButtonHint) {
  setObjectName(QStringLiteral("GetStringForm"));
  setWindowTitle(QStringLiteral("Title"));

  DescriptionAdvEdit = new QLineEdit(this);
  DescriptionAdvEdit->setObjectName(QStringLiteral("DescriptionAdvEdit"));
  DescriptionAdvEdit->setMinimumWidth(360);

  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);

  CancelOKPanel = new QWidget(this);
  CancelOKPanel->setObjectName(QStringLiteral("CancelOKPanel"));
  BitBtn2 = new QPushButton(QStringLiteral("OK"), CancelOKPanel);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn3 = new QPushButton(QStringLiteral("Cancel"), CancelOKPanel);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  auto* PanelLayout = new QHBoxLayout(CancelOKPanel);
  PanelLayout->setContentsMargins(0, 0, 0, 0);
  PanelLayout->addStretch();
  PanelLayout->addWidget(BitBtn2);
  PanelLayout->addWidget(BitBtn3);
  // The single OK button is the starting state. Showing this panel later swaps in the OK and
  // Cancel pair through eventFilter.
  CancelOKPanel->hide();
  CancelOKPanel->installEventFilter(this);

  auto* SingleRow = new QHBoxLayout;
  SingleRow->addStretch();
  SingleRow->addWidget(BitBtn1);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(DescriptionAdvEdit);
  Layout->addLayout(SingleRow);
  Layout->addWidget(CancelOKPanel);
  // A single border: the dialog keeps the size of its contents.
  Layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { done(mrCancel); });
  DescriptionAdvEdit->setFocus();
}

// A text longer than Value is cut, both the one already in the edit and one set later.
void TGetStringForm::SetMaxInPutLength(int32_t Value) { DescriptionAdvEdit->setMaxLength(Value); }

int32_t TGetStringForm::MaxInPutLength() const { return DescriptionAdvEdit->maxLength(); }

void TGetStringForm::SetInputString(const std::string& Value) {
  DescriptionAdvEdit->setText(QString::fromStdString(Value));
}

std::string TGetStringForm::GetInputString() const {
  return DescriptionAdvEdit->text().toStdString();
}

void TGetStringForm::SetPromptBeforeForSaving(const std::string& Value) {
  FPromptBeforeForSaving = Value;
}

// With a prompt set, the answer to the question becomes the dialog's result in place of the
// button's code, so callers must expect either kind. The dialog closes whatever the answer is.
void TGetStringForm::done(int Result) {
  // A second close while the closing question is open is ignored.
  if (FClosing) return;
  FClosing = true;
  // Taking the focus away ends the editing, so handlers of editingFinished run before the question
  // appears.
  DescriptionAdvEdit->clearFocus();
  if (!FPromptBeforeForSaving.empty())
    Result = ShowMessageDlg(FPromptBeforeForSaving, TMsgDlgType::mtConfirmation, mbYesNo);
  FClosing = false;
  QDialog::done(Result);
}

// Escape and the window's close ask to cancel.
void TGetStringForm::reject() { done(mrCancel); }

void TGetStringForm::setVisible(bool Visible) {
  // A dialog with a parent is placed by Qt, and WA_Moved marks a position given by the caller;
  // just the remaining case is centred, after adjustSize has settled the size.
  if (Visible && !parentWidget() && !testAttribute(Qt::WA_Moved)) {
    adjustSize();
    CentreOnMainWindow(this);
  }
  QDialog::setVisible(Visible);
}

bool TGetStringForm::eventFilter(QObject* Watched, QEvent* Event) {
  // The panel's pair replaces the single OK button while the panel shows.
  if (Watched == CancelOKPanel &&
      (Event->type() == QEvent::ShowToParent || Event->type() == QEvent::HideToParent)) {
    // ShowToParent and HideToParent follow the panel's own show and hide, even while the dialog is
    // not visible, and do not come when the dialog itself is shown or hidden. The default moves
    // with the buttons so that Return presses the visible OK.
    const bool Pair = Event->type() == QEvent::ShowToParent;
    BitBtn1->setVisible(!Pair);
    BitBtn1->setDefault(!Pair);
    BitBtn2->setDefault(Pair);
  }
  return QDialog::eventFilter(Watched, Event);
}

// ---- TDebugForm ----

TDebugForm::TDebugForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("DebugForm"));
  setWindowTitle(QStringLiteral("Debug window"));
  // Closing the window deletes the form together with its collected text.
  setAttribute(Qt::WA_DeleteOnClose);

  DebugRichEdit = new QPlainTextEdit(this);
  DebugRichEdit->setObjectName(QStringLiteral("DebugRichEdit"));
  DebugRichEdit->setReadOnly(true);
  DebugRichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  DebugRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DebugRichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DebugRichEdit->setPlainText(QStringList{
      QStringLiteral("*DebugIsOn is TRUE at places in .par file, thus user defined 'Debug' "
                     "messages may be displayed in this window."),
      QStringLiteral("*In order to prepare the geometry for calculations and skip debug messages "
                     "the DebugIsOn flag must be FALSE everywhere in the .par file."),
      QString(),
      QStringLiteral("Geometry loaded for preview from Formvale?"),
      QStringLiteral("Use Save and load into TELVO for calculations from Formvale to allow "
                     "calculations!"),
  }.join(QLatin1Char('\n')));
  // The text stays out of sight until UpdateDisplay; AddString can append to it before that.
  DebugRichEdit->setEnabled(false);
  DebugRichEdit->hide();
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(DebugRichEdit);

  // Copied here, so a later SetDefaultPrintDialog affects windows made after it and not this one.
  PrintDialog1 = DefaultPrintDialog();
  resize(640, 420);
  CentreOnMainWindow(this);
  show();
}

void TDebugForm::AddString(const std::string& AString) {
  // The text is UTF-8. A string with line breaks in it fills several lines.
  DebugRichEdit->appendPlainText(QString::fromStdString(AString));
}

void TDebugForm::UpdateDisplay() {
  DebugRichEdit->show();
  DebugRichEdit->setEnabled(true);
  DebugRichEdit->repaint();
}

// False means that no dialog is installed or that it gave no device, as after a cancel. True means
// the text was sent to the device.
bool TDebugForm::PrintForm() {
  if (!PrintDialog1) return false;
  std::unique_ptr<QPagedPaintDevice> Device = PrintDialog1(this, windowTitle());
  if (!Device) return false;
  if (InstalledLinePrinter()) {
    std::vector<std::string> Lines;
    // Empty lines are kept: "a", an empty line and "b" arrive as three entries.
    for (const QString& L : DebugRichEdit->toPlainText().split(QLatin1Char('\n'))) Lines.push_back(L.toStdString());
    InstalledLinePrinter()(*Device, windowTitle().toStdString(), Lines);
  } else {
    DebugRichEdit->print(Device.get());
  }
  return true;
}

TDebugForm::TPrintDialog TDebugForm::SetDefaultPrintDialog(TPrintDialog Dialog) {
  // After the swap Dialog holds the earlier function, so the caller can keep the returned value
  // and put it back later.
  std::swap(DefaultPrintDialog(), Dialog);
  return Dialog;
}

TDebugForm::TLinePrinter TDebugForm::SetLinePrinter(TLinePrinter Printer) {
  // Unlike the dialog, the printer is looked up at each print, so a change reaches open windows
  // too. An empty function brings back the edit's own printing.
  std::swap(InstalledLinePrinter(), Printer);
  return Printer;
}

}  // namespace telvo
