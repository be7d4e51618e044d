/*
 * Builds a dialog that asks for a lower and an upper absorption limit and turns the way it is
 * closed into a result code. The button handlers store their choice in AModalResult before calling
 * done(), which decides by that field and ignores the code passed to it. Escape reaches done()
 * without setting the field, so it ends as a cancel. The limits stay readable through MinValue()
 * and MaxValue() after closing.
 */
#include "materials/ui/AbsLimitForm.h"

#include <QDoubleSpinBox>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

const char AbsLimitOrderMessage[] =
    "The minimum absorption coefficient is above the maximum!\r\n  Please correct the limits.";

namespace {

QDoubleSpinBox* NewCoefficientSpin(QWidget* Parent, double Value) {
  auto* S = new QDoubleSpinBox(Parent);
  S->setLocale(QLocale::c());
  // The decimals come first because range and value are rounded to them; with Qt's default of two,
  // a value such as 0.125 would lose its last digit.
  S->setDecimals(3);
  S->setRange(0, 1);
  S->setSingleStep(0.1);
  S->setValue(Value);
  return S;
}

}  // namespace

TAbsLimitForm::TAbsLimitForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Limit absorption coefficients in the current room."));
  // A title bar without border icons; Escape and the window manager's close still cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Wide enough for the whole caption in the title bar's (usually bold) font.
  QFont Caption = font();
  Caption.setBold(true);
  setMinimumWidth(QFontMetrics(Caption).horizontalAdvance(windowTitle()) +
                  6 * QFontMetrics(Caption).height());
  auto* Main = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  MinAbsCoeffAdvSpinEdit = NewCoefficientSpin(this, 0.05);
  MaxAbsCoeffAdvSpinEdit = NewCoefficientSpin(this, 0.9);
  Form->addRow(QStringLiteral("Minimum absorption cofficient"), MinAbsCoeffAdvSpinEdit);
  Form->addRow(QStringLiteral("Maximum absorption cofficient"), MaxAbsCoeffAdvSpinEdit);
  Main->addLayout(Form);
  auto* Buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  Buttons->addStretch(1);
  Buttons->addWidget(BitBtn1);
  Buttons->addWidget(BitBtn2);
  Main->addLayout(Buttons);
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    // Equal limits pass: 0.5 and 0.5 are accepted, while 0.6 over 0.5 shows the message and leaves
    // the dialog open with its entries.
    if (MinValue() > MaxValue()) {
      ShowMessageDlg(AbsLimitOrderMessage, TMsgDlgType::mtError, mbOK);
      return;
    }
    AModalResult = mrYes;
    done(mrYes);
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    AModalResult = mrCancel;
    done(mrCancel);
  });
  CentreOnMainWindow(this);
}

float TAbsLimitForm::MinValue() const { return static_cast<float>(MinAbsCoeffAdvSpinEdit->value()); }
float TAbsLimitForm::MaxValue() const { return static_cast<float>(MaxAbsCoeffAdvSpinEdit->value()); }

// Declining the confirmation still closes the dialog, with mrNo, and does not return to the
// fields.
void TAbsLimitForm::done(int Result) {
  if (AModalResult == mrYes)
    Result = ShowMessageDlg("This will change your absorption data in the room, make changes?",
                            TMsgDlgType::mtConfirmation, mbYesNo) == mrYes
                 ? mrYes
                 : mrNo;
  else
    Result = mrCancel;
  QDialog::done(Result);
}

}  // namespace telvo
