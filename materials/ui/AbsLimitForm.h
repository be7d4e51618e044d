#pragma once
// TAbsLimitForm ("Limit absorption coefficients in the current room."): asks for the lowest and
// the highest absorption coefficient the room's materials may have and confirms the change. The
// result is mrYes when the coefficients are to be clipped, mrNo after the confirmation was
// declined, mrCancel otherwise.

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;

namespace telvo {

class TAbsLimitForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAbsLimitForm(QWidget* Parent = nullptr);

  float MinValue() const;
  float MaxValue() const;

  QDoubleSpinBox* MinAbsCoeffAdvSpinEdit = nullptr;
  QDoubleSpinBox* MaxAbsCoeffAdvSpinEdit = nullptr;
  QPushButton* BitBtn1 = nullptr;  // OK
  QPushButton* BitBtn2 = nullptr;  // Cancel
  int AModalResult = 0;

 public slots:
  // Closing after OK asks whether the room's absorption data may change.
  void done(int Result) override;
};

// Refused by OK: the limits would turn every coefficient into one of them.
extern const char AbsLimitOrderMessage[];

}  // namespace telvo
