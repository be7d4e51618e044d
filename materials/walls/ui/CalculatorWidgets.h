#pragma once
// The two picture boxes and the chart view of the wall-construction calculator: a picture that
// keeps its image at its own size and reports clicks, wheel steps and size changes, and a chart
// view that reports clicks and paints the octave markers of a Nyquist plot over the chart.

#include <QChartView>
#include <QImage>
#include <QWidget>

#include <functional>

namespace telvo {

class TCalculatorPicture : public QWidget {
  Q_OBJECT
 public:
  explicit TCalculatorPicture(QWidget* Parent = nullptr);
  // Gives the image the widget's size (a hidden widget gets no resize event).
  void FitImage();
  QImage Image;

 signals:
  void Clicked(QPoint Pos);
  void Wheel(int Delta);
  void Resized();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
};

class TCalculatorChartView : public QChartView {
  Q_OBJECT
 public:
  explicit TCalculatorChartView(QWidget* Parent);
  // Paints over the chart after every paint (chart coordinates).
  std::function<void(QPainter&)> PaintOver;

 signals:
  void Clicked();

 protected:
  void drawForeground(QPainter* Painter, const QRectF& Rect) override;
  void mousePressEvent(QMouseEvent* Event) override;
};

}  // namespace telvo
