/*
 * Builds a modal dialog with one column per octave band, in which typed equalisations and losses
 * are turned at once into a response. SetData() stores the powers and resets the band fields; each
 * edit there then runs RecalcPowerCorrection(), which passes the stored powers and Values() to
 * EqAndLossResponse() and shows the result. EqAndLossDialogOver() wraps this as a function for the
 * ASCII import: it fills a form, waits for it to close and returns Values().
 */
#include "room/RoomData.h"
#include "sources/ui/EqAndLossForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <span>

#include "core/TextHelpers.h"

namespace telvo {

namespace {

QDoubleSpinBox* DbSpin(QWidget* Parent) {
  auto* S = new QDoubleSpinBox(Parent);
  S->setDecimals(2);
  S->setRange(-999.99, 999.99);
  S->setSingleStep(1);
  S->setAlignment(Qt::AlignRight);
  S->setMaximumWidth(68);
  return S;
}

QLineEdit* ReadOnlyEdit(QWidget* Parent) {
  auto* E = new QLineEdit(Parent);
  E->setReadOnly(true);
  E->setAlignment(Qt::AlignRight);
  E->setMaximumWidth(68);
  E->setFocusPolicy(Qt::NoFocus);
  return E;
}

}  // namespace

TEqAndLossForm::TEqAndLossForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("*"));
  auto* Main = new QVBoxLayout(this);
  auto* Levels = new QGroupBox(QStringLiteral("Level Adjustment"), this);
  auto* Grid = new QGridLayout(Levels);
  const QStringList Rows{QStringLiteral("Freqency"), QStringLiteral("Power in file"), QStringLiteral("+ EQ"),
                         QStringLiteral("-LOSS"), QStringLiteral("= Freq resp (Not calib.)")};
  for (int R = 0; R < Rows.size(); ++R) Grid->addWidget(new QLabel(Rows[R], Levels), R, 0);
  // SetData() hides or renames these two labels, so they are fetched back from grid rows 3 and 4;
  // a change in the order of Rows has to be followed here.
  LossLabel = qobject_cast<QLabel*>(Grid->itemAtPosition(3, 0)->widget());
  ResponseLabel = qobject_cast<QLabel*>(Grid->itemAtPosition(4, 0)->widget());
  for (size_t B = 0; B < 8; ++B) {
    // B counts from 0 but the frequencies are used from entry 1, and grid column 0 holds the row
    // labels: B = 0 uses entry 1 and column 1.
    const int C = static_cast<int>(B) + 1;
    FreqencyLabel[B] = new QLabel(QString::number(OctaveBandFrequencies[B + 1]), Levels);
    FreqencyLabel[B]->setAlignment(Qt::AlignCenter);
    PowerInASCIIAdvEdit[B] = ReadOnlyEdit(Levels);
    EqualizationAdvSpinEdit[B] = DbSpin(Levels);
    LossAdvSpinEdit[B] = DbSpin(Levels);
    FreqResponseAdvEdit[B] = ReadOnlyEdit(Levels);
    Grid->addWidget(FreqencyLabel[B], 0, C);
    Grid->addWidget(PowerInASCIIAdvEdit[B], 1, C);
    Grid->addWidget(EqualizationAdvSpinEdit[B], 2, C);
    Grid->addWidget(LossAdvSpinEdit[B], 3, C);
    Grid->addWidget(FreqResponseAdvEdit[B], 4, C);
    for (QDoubleSpinBox* S : {EqualizationAdvSpinEdit[B], LossAdvSpinEdit[B]})
      connect(S, &QDoubleSpinBox::valueChanged, this, [this] { RecalcPowerCorrection(); });
  }
  Grid->addWidget(new QLabel(QStringLiteral("Hz"), Levels), 0, 9);
  Grid->addWidget(new QLabel(QStringLiteral("dB"), Levels), 1, 9);
  Main->addWidget(Levels);

  SensitivityGroup = new QGroupBox(QStringLiteral("Sensitivity (for calibration)"), this);
  auto* Row = new QHBoxLayout(SensitivityGroup);
  ApplySensitivityCheckBox = new QCheckBox(QStringLiteral("Apply sensitivity"), SensitivityGroup);
  SensitivityAdvSpinEdit = new QDoubleSpinBox(SensitivityGroup);
  SensitivityAdvSpinEdit->setDecimals(4);
  SensitivityAdvSpinEdit->setRange(-1000, 1000);
  FreqComboBox = new QComboBox(SensitivityGroup);
  for (int F : std::span(OctaveBandFrequencies + 1, 8)) FreqComboBox->addItem(QString::number(F));
  // Starts locked while the sensitivity field starts open. The click handler flips both, so
  // exactly one is open only as long as they start out opposite.
  FreqComboBox->setEnabled(false);
  Row->addWidget(ApplySensitivityCheckBox);
  Row->addWidget(SensitivityAdvSpinEdit);
  Row->addWidget(new QLabel(QStringLiteral("dB SPL at 1 m on axis for 1 Watt input, at "), SensitivityGroup));
  Row->addWidget(FreqComboBox);
  Row->addWidget(new QLabel(QStringLiteral("Hz"), SensitivityGroup));
  Row->addStretch();
  // The box only switches which of the two can be edited; the conversion reads both.
  connect(ApplySensitivityCheckBox, &QCheckBox::clicked, this, [this] {
    SensitivityAdvSpinEdit->setEnabled(!SensitivityAdvSpinEdit->isEnabled());
    FreqComboBox->setEnabled(!FreqComboBox->isEnabled());
  });
  connect(FreqComboBox, &QComboBox::currentIndexChanged, this, [this] { RecalcPowerCorrection(); });
  Main->addWidget(SensitivityGroup);

  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  Main->addWidget(Buttons);
}

void TEqAndLossForm::SetData(bool ACalibratedSource, const TSFreqArr& PowerInFile) {
  setUpdatesEnabled(false);
  // Both members must be stored before the fields change, because the setters below can emit
  // signals that recalculate from them.
  CalibratedSource = ACalibratedSource;
  FPowerInFile = PowerInFile;
  setWindowTitle(CalibratedSource ? QStringLiteral("Adjust calibrated source (0 dB at 1000 Hz)")
                                  : QStringLiteral("Adjust electro acoustical source or natural source"));
  SensitivityGroup->setVisible(!CalibratedSource);
  LossLabel->setVisible(!CalibratedSource);
  ResponseLabel->setText(CalibratedSource ? QStringLiteral("Freq resp (calibrated)")
                                          : QStringLiteral("= Freq resp (Not calib.)"));
  // Index 4 is entry 5 of the frequency table, since the list leaves out entry 0.
  FreqComboBox->setCurrentIndex(4);
  for (size_t B = 0; B < 8; ++B) {
    LossAdvSpinEdit[B]->setVisible(!CalibratedSource);
    PowerInASCIIAdvEdit[B]->setText(
        QString::fromStdString(FloatToStrFixed(2, PowerInFile[static_cast<int>(B) + 1])));
    EqualizationAdvSpinEdit[B]->setValue(0);
    LossAdvSpinEdit[B]->setValue(0);
  }
  // Needed although the fields recalculate on change: setting a field to the value it already
  // holds emits nothing, so a second call with the fields still at their defaults would keep the
  // old response.
  RecalcPowerCorrection();
  setUpdatesEnabled(true);
  adjustSize();
}

void TEqAndLossForm::RecalcPowerCorrection() {
  // Works from the stored powers, so the rounding to two decimals in the power fields does not
  // enter the response.
  const std::array<double, 8> R = EqAndLossResponse(FPowerInFile, CalibratedSource, Values());
  for (size_t B = 0; B < 8; ++B)
    FreqResponseAdvEdit[B]->setText(QString::fromStdString(FloatToStrFixed(1, R[B])));
}

TEqAndLossValues TEqAndLossForm::Values() const {
  TEqAndLossValues V;
  V.ApplySensitivity = ApplySensitivityCheckBox->isChecked();
  V.Sensitivity = static_cast<float>(SensitivityAdvSpinEdit->value());
  // currentIndex() is -1 when nothing is selected; max() turns that into 0, so entry 1 is used and
  // not entry 0.
  V.SensitivityFrequency = static_cast<float>(OctaveBandFrequencies[std::max(0, FreqComboBox->currentIndex()) + 1]);
  for (size_t B = 0; B < 8; ++B) {
    V.EQ[B] = EqualizationAdvSpinEdit[B]->value();
    // The loss fields are hidden for a calibrated source, so whatever they hold must not enter the
    // result.
    V.Loss[B] = CalibratedSource ? 0 : LossAdvSpinEdit[B]->value();
  }
  return V;
}

// Parent is captured as a bare pointer and must outlive the returned function. The result of
// exec() is not looked at, so closing with Escape hands over the values just as Ok does.
TEqAndLossDialog EqAndLossDialogOver(QWidget* Parent) {
  return [Parent](const TSFreqArr& PowerInFile, bool Calibrated) {
    TEqAndLossForm Form(Parent);
    Form.SetData(Calibrated, PowerInFile);
    Form.exec();
    // A value typed but not yet left counts: the spin boxes commit it on closing.
    return Form.Values();
  };
}

}  // namespace telvo
