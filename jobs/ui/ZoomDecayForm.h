#pragma once
// TZoomDecayFormForm: the modal dialog in which the user types the rectangle to which a
// decay-curve chart zooms: a time window in milliseconds and a level window given by its top and
// its range in dB, with a preview of the rectangle's falling diagonal. The values of the last
// closing are remembered for the rest of the run and offered at the next opening; "Set values
// from current decay curve" takes the caller's current limits instead. The caller reads the four
// spin edits after the dialog closes.

#include <QDialog>

class QChart;
class QChartView;
class QDoubleSpinBox;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace telvo {

class TZoomDecayFormForm : public QDialog {
  Q_OBJECT

 public:
  explicit TZoomDecayFormForm(QWidget* Parent = nullptr);

  // Times in seconds, levels in dB: the caller's current chart limits. The first call of the
  // run also makes them the remembered values; the spin edits show the remembered values.
  void SetDefaultValuesIfNotInitialized(float _DefauktMinTime, float _DefaultMaxTime, float _DefaultMaxdB,
                                        float _DefaultRange);

  QDoubleSpinBox* MinTimeAdvSpinEdit = nullptr;
  QDoubleSpinBox* MaxTimeAdvSpinEdit = nullptr;
  QDoubleSpinBox* MaxdBAdvSpinEdit = nullptr;
  QDoubleSpinBox* RangeInDBAdvSpinEdit = nullptr;
  QChartView* Chart = nullptr;
  QLineSeries* Series1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;

  float CurrentDefauktMinTime = 0, CurrentDefaultMaxTime = 0;  // ms
  float CurrentDefaultMaxdB = 0, CurrentDefaultRange = 0;      // dB

  void Button1Click();
  void Button3Click();
  QValueAxis* BottomAxis() const { return FBottom; }
  QValueAxis* LeftAxis() const { return FLeft; }

 protected:
  void done(int Result) override;

 private:
  void TimeAdvSpinEditChange();
  void RangeInDBAdvSpinEditChange();
  void DrawPreviewLine();
  void Show(float MinTime, float MaxTime, float MaxdB, float Range);

  QValueAxis* FBottom = nullptr;
  QValueAxis* FLeft = nullptr;
};

// The remembered values, for the rest of the run (ms and dB).
struct TZoomDecayValues {
  bool Set = false;
  float MinTime = 0, MaxTime = 0, MaxdB = 0, Range = 0;
};
TZoomDecayValues& ZoomDecayValues();

}  // namespace telvo
