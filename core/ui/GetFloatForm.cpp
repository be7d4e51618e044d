/*
 * Builds a one-field number dialog and sends its closes through done: the OK button passes mrOk,
 * reject passes mrCancel. When a closing question is set, its answer replaces the passed result,
 * and the dialog closes whichever way it is answered.
 */
#include "core/ui/GetFloatForm.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cfloat>

#include "core/MessageDlg.h"

namespace telvo {

TGetFloatForm::TGetFloatForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("GetFloatForm"));
  setWindowTitle(QStringLiteral("Get float"));
  AdvSpinEdit = new QDoubleSpinBox(this);
  AdvSpinEdit->setObjectName(QStringLiteral("AdvSpinEdit"));
  AdvSpinEdit->setDecimals(2);
  // A spin box starts with the range 0 to 99.99, so without this negative or larger values would
  // be clamped.
  AdvSpinEdit->setRange(-DBL_MAX, DBL_MAX);
  AdvSpinEdit->setMinimumWidth(160);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(BitBtn1);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(AdvSpinEdit);
  Layout->addLayout(Buttons);
  setMinimumWidth(420);  // room for the question in the caption
}

void TGetFloatForm::done(int Result) {
  // A second close while the closing question is open is ignored.
  if (FClosing) return;
  FClosing = true;
  // With a question set, OK followed by No ends in mrNo, not mrOk; without one, mrOk goes through
  // unchanged.
  if (!FPromptBeforeForSaving.empty())
    Result = ShowMessageDlg(FPromptBeforeForSaving, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes
                 ? mrYes
                 : mrNo;
  FClosing = false;
  QDialog::done(Result);
}

void TGetFloatForm::reject() { done(mrCancel); }
}  // namespace telvo
