#pragma once
// TEqAndLossForm: the calibration of a directivity typed as text. Per band it shows the sound
// power the text gives, takes an equalisation and a loss, and shows the response they make; for
// a source that is not calibrated it takes the on-axis sensitivity at one band as well.

#include <QDialog>

#include <array>

#include "sources/AsciiDirectivity.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace telvo {

class TEqAndLossForm : public QDialog {
  Q_OBJECT

 public:
  explicit TEqAndLossForm(QWidget* Parent = nullptr);

  // Lays the dialog out for a calibrated source or not, with the powers of the file.
  void SetData(bool ACalibratedSource, const TSFreqArr& PowerInFile);
  void RecalcPowerCorrection();
  // What the dialog holds (the values a closed dialog hands to the conversion).
  TEqAndLossValues Values() const;

  bool CalibratedSource = false;
  std::array<QLabel*, 8> FreqencyLabel{};
  std::array<QLineEdit*, 8> PowerInASCIIAdvEdit{}, FreqResponseAdvEdit{};
  std::array<QDoubleSpinBox*, 8> EqualizationAdvSpinEdit{}, LossAdvSpinEdit{};
  QGroupBox* SensitivityGroup = nullptr;
  QCheckBox* ApplySensitivityCheckBox = nullptr;
  QDoubleSpinBox* SensitivityAdvSpinEdit = nullptr;
  QComboBox* FreqComboBox = nullptr;
  QLabel *LossLabel = nullptr, *ResponseLabel = nullptr;

 private:
  TSFreqArr FPowerInFile{};
};

// The dialog the ASCII import asks, shown modally over Parent.
TEqAndLossDialog EqAndLossDialogOver(QWidget* Parent);

}  // namespace telvo
