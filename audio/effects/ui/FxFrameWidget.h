#pragma once
// The page of one effect: its parameters in spin edits and combo boxes grouped in boxes, the
// boxes of the fixed or the random mode shown as the effect's mode asks, and for the
// spectrumizer the chart of its last random spectrum. A thin form: every change goes straight
// into the effect's parameter.

#include <QWidget>

#include <map>
#include <string>

class QChartView;
class QComboBox;
class QGroupBox;
class QLineSeries;

namespace telvo {

class TFxEffect;
struct TFxParam;
class TQzrSpinEdit;

class TFxFrameWidget : public QWidget {
  Q_OBJECT

 public:
  TFxFrameWidget(TFxEffect& Effect, QWidget* Parent = nullptr);

  TFxEffect& Effect() const { return FEffect; }
  // Shows the controls of the effect's current mode and the values it holds now.
  void Refresh();
  // The control of a parameter (tests and the batch's look).
  TQzrSpinEdit* SpinEdit(const std::string& Name) const;
  QComboBox* ComboBox(const std::string& Name) const;

 private:
  void Edited(TFxParam& P, double Value);

  TFxEffect& FEffect;
  std::map<TFxParam*, QWidget*> FControls;
  std::map<TFxParam*, QWidget*> FRows;
  QChartView* FChart = nullptr;
  QLineSeries* FSpectrumSeries = nullptr;
  bool FRefreshing = false;
};

}  // namespace telvo
