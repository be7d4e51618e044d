/*
 * Builds the calculator window and runs its cycle of calculating and invalidating. The Space
 * action, the button and the keys caught by the event filter all end in InputOvcSimpleFieldEnter,
 * which writes the cleaned expression back, evaluates it and publishes the result. A text change
 * goes to InputOvcSimpleFieldChange, which withdraws the result. Because writing the cleaned text
 * back is itself a change, a result has to be published after that step.
 */
#include "geometry/ui/CalculatorForm.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/MessageDlg.h"
#include "geometry/Calculator.h"

namespace telvo {

TCalculatorForm::TCalculatorForm(QWidget* Parent)
    : QWidget(Parent), Parser(std::make_unique<TMyCostumParser>()) {
  setObjectName(QStringLiteral("CalculatorForm"));
  setWindowTitle(QStringLiteral("Calculator"));
  // Closing the window deletes the object, so a plain pointer to the form must not be used after
  // that.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(new QLabel(QStringLiteral("Input"), this));
  InPutEditMemo = new QPlainTextEdit(this);
  InPutEditMemo->setObjectName(QStringLiteral("InPutEditMemo"));
  InPutEditMemo->installEventFilter(this);
  Layout->addWidget(InPutEditMemo, 1);
  Layout->addWidget(new QLabel(QStringLiteral("Result"), this));
  ResultEdit = new QLineEdit(this);
  ResultEdit->setObjectName(QStringLiteral("ResultEdit"));
  ResultEdit->setReadOnly(true);
  Layout->addWidget(ResultEdit);
  BitBtn1 = new QPushButton(QStringLiteral("Calculate (SPACE)"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setToolTip(QStringLiteral("Press enter to calculate"));
  Layout->addWidget(BitBtn1);
  // Space calculates only while the calculator has the focus; in the input it is caught before
  // it would type a blank (blanks are dropped anyway).
  CalculateAction = new QAction(QStringLiteral("Calculate"), this);
  CalculateAction->setObjectName(QStringLiteral("CalculateAction"));
  CalculateAction->setShortcut(QKeySequence(Qt::Key_Space));
  CalculateAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(CalculateAction);
  connect(CalculateAction, &QAction::triggered, this, [this] { InputOvcSimpleFieldEnter(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { InputOvcSimpleFieldEnter(); });
  connect(InPutEditMemo, &QPlainTextEdit::textChanged, this, [this] { InputOvcSimpleFieldChange(); });
  resize(320, 220);
  // Puts the empty form into the "not calculated" state, so opening the calculator also empties
  // the clipboard.
  InputOvcSimpleFieldChange();
}

TCalculatorForm::~TCalculatorForm() = default;

// The text edit claims printable keys ahead of shortcuts, so Space reaches it as a key press and
// not through CalculateAction. Returning true swallows the key; otherwise Enter would add a line
// break to the expression.
bool TCalculatorForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == InPutEditMemo && Event->type() == QEvent::KeyPress) {
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    if (Key == Qt::Key_Space || Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      InputOvcSimpleFieldEnter();
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TCalculatorForm::SetResultColour(bool Calculated) {
  QPalette P = ResultEdit->palette();
  P.setColor(QPalette::Base, Calculated ? Qt::white : Qt::red);
  ResultEdit->setPalette(P);
}

void TCalculatorForm::InputOvcSimpleFieldChange() {
  ResultEdit->clear();
  QGuiApplication::clipboard()->clear();
  SetResultColour(false);
}

void TCalculatorForm::InputOvcSimpleFieldEnter() {
  const std::string Cleaned = CleanCalculatorInput(InPutEditMemo->toPlainText().toStdString());
  // setPlainText fires textChanged, which clears the result and the clipboard before evaluation.
  // An input that is already clean is left alone and keeps its undo history.
  if (QString::fromStdString(Cleaned) != InPutEditMemo->toPlainText())
    InPutEditMemo->setPlainText(QString::fromStdString(Cleaned));
  std::string Result;
  if (!EvaluateCalculatorInput(*Parser, Cleaned, Result)) {
    // An input that is empty or holds only line breaks fails without a message.
    if (!Cleaned.empty() && Cleaned.find_first_not_of("\r\n") != std::string::npos) {
      ShowMessageDlg("Error parsing:\r\n  " + InPutEditMemo->toPlainText().toStdString(),
                     TMsgDlgType::mtError, mbOK);
      InputOvcSimpleFieldChange();
    }
  } else {
    // This comes after the rewrite above, whose change handler would otherwise wipe the new result
    // and the clipboard text.
    SetResultColour(true);
    ResultEdit->setText(QString::fromStdString(Result));
    QGuiApplication::clipboard()->setText(InPutEditMemo->toPlainText() + QStringLiteral("=") +
                                          QString::fromStdString(Result));
  }
  // setPlainText leaves the cursor at the start; moving it lets the user go on typing behind the
  // expression.
  InPutEditMemo->moveCursor(QTextCursor::End);
}

}  // namespace telvo
