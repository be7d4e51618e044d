#pragma once
// "get float": the small modal dialog that asks for one floating-point number. The caller sets
// the caption to the question, the spin edit's limits and start value, runs it with exec() and
// reads the value. With a closing question every close asks it (Yes and No), and the answer
// becomes the dialog's result; otherwise the result is the closing button's.

#include <QDialog>

#include <string>

class QDoubleSpinBox;
class QPushButton;
class QWidget;

namespace telvo {

class TGetFloatForm : public QDialog {
  Q_OBJECT

 public:
  explicit TGetFloatForm(QWidget* Parent = nullptr);

  void SetPromptBeforeForSaving(const std::string& Value) { FPromptBeforeForSaving = Value; }
  const std::string& PromptBeforeForSaving() const { return FPromptBeforeForSaving; }

  void done(int Result) override;
  // Escape and the window's close ask to cancel.
  void reject() override;

  QPushButton* BitBtn1 = nullptr;           // the confirming button (mrOk)
  QDoubleSpinBox* AdvSpinEdit = nullptr;    // limits and value set by the caller

 private:
  std::string FPromptBeforeForSaving;
  bool FClosing = false;
};

}  // namespace telvo
