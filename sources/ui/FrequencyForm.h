#pragma once
// TFrequencyForm ("Frequency response"): one frequency response as a line chart over a
// logarithmic frequency axis, with a hint at the point nearest to the mouse; it copies the chart
// as a picture and prints it. The caller fills it after creating it.

#include <QWidget>

#include <string>

class QChart;
class QChartView;
class QLineSeries;
class QLogValueAxis;
class QValueAxis;
class QLabel;
class QMenuBar;
class QPainter;
class QRectF;

namespace telvo {

class TFrequencyForm : public QWidget {
  Q_OBJECT

 public:
  explicit TFrequencyForm(QWidget* Parent = nullptr);
  ~TFrequencyForm() override;

  void SetTitle(const std::string& Title);
  // A point; Label (the frequency as text) marks the octave points.
  void AddPoint(double Frequency, double Level, const std::string& Label = {});
  // The hint of the point nearest to Pos (chart view coordinates); empty without points.
  std::string HintAt(const QPoint& Pos) const;
  // The chart through the graphics exchange (file or clipboard, as set up).
  void CopyToClipboard();
  // Prints the chart stretched over the page: into PdfFileName, or after the print dialog.
  bool PrintForm(const std::string& PdfFileName = {});

  QChartView* FrequencyChart = nullptr;
  QLineSeries* Series1 = nullptr;
  QLabel* ChartTool1 = nullptr;
  QMenuBar* Menu = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FitAxes();
  void PlaceLabels();
  void DrawChart(QPainter& P, const QRectF& Target);
  QLogValueAxis* FBottom = nullptr;
  QValueAxis* FLeft = nullptr;
};

}  // namespace telvo
