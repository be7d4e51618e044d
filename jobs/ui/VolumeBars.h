#pragma once
// TVolumeBars: vertical bars at free x positions laid over a Qt chart (Qt Charts' bar series
// only know categories): each bar from the bottom of the left axis up to its value, in its own
// colour or the default one. The reflectogram draws one bar per reflection with it.

#include <QColor>
#include <QGraphicsObject>

#include <vector>

class QChart;
class QXYSeries;

namespace telvo {

class TVolumeBars : public QGraphicsObject {
  Q_OBJECT
 public:
  struct TBar {
    double x = 0, y = 0;
    QColor Color;  // invalid: the default colour
  };
  // The bars use the axes of Host (a series of the chart).
  TVolumeBars(QChart* Chart, QXYSeries* Host);

  std::vector<TBar> Bars;
  QColor Color = Qt::blue;
  int PenWidth = 2;
  // The bar nearest to Pos (scene coordinates) within a few pixels, among the first Count; -1 none.
  int BarAt(QPointF Pos, int Count) const;

  QRectF boundingRect() const override;
  void paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget* Widget) override;

 private:
  QChart* FChart;
  QXYSeries* FHost;
};

}  // namespace telvo
