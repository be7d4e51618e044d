#pragma once
// TGetXYZOffsetForm ("Align relative to "): asks for an axis and a signed distance, and the
// command of the point source, array source and receiver editors that puts the edited position
// at that distance from the nearest surface along the axis.

#include <QDialog>

#include <string>

class QButtonGroup;

namespace telvo {

class TQzrSpinEdit;
class TSourceItemEditor;

class TGetXYZOffsetForm : public QDialog {
  Q_OBJECT

 public:
  explicit TGetXYZOffsetForm(QWidget* Parent = nullptr);
  ~TGetXYZOffsetForm() override;

  // In the user's dimension unit; reading takes what is still being typed.
  double Value();
  void SetValue(double Value);
  double RangeLo() const;
  double RangeHi() const;
  void SetRangeLo(double Value);
  void SetRangeHi(double Value);
  // Asked with Yes and No on closing when not empty; the answer becomes the result.
  std::string PromptBeforeForSaving;
  // 0 x, 1 y, 2 z.
  int Axis() const;
  void SetAxis(int Axis);

  QButtonGroup* RadioGroup1 = nullptr;
  TQzrSpinEdit* FloatAdvSpinEdit = nullptr;

 protected:
  void done(int Result) override;
};

// Runs the dialog and aligns one of Editor's position fields; Item ("source" or "receiver") goes
// into the message when no surface is found.
void AlignEditorCoordinateToSurface(TSourceItemEditor& Editor, const std::string& Item);

}  // namespace telvo
