/*
 * Paints vertical lines over a chart as a separate scene item and finds the line under a position.
 * Painting and searching both convert values through the host series' axes, so the bars follow the
 * chart's scaling. Bars is read afresh at each paint.
 */
#include "jobs/ui/VolumeBars.h"

#include <QChart>
#include <QGraphicsScene>
#include <QPainter>
#include <QValueAxis>
#include <QXYSeries>

#include <cmath>

namespace telvo {

TVolumeBars::TVolumeBars(QChart* Chart, QXYSeries* Host) : FChart(Chart), FHost(Host) {
  setZValue(5);
  Chart->scene()->addItem(this);
  connect(Chart, &QChart::plotAreaChanged, this, [this] { update(); });
}

QRectF TVolumeBars::boundingRect() const { return FChart->plotArea(); }

void TVolumeBars::paint(QPainter* Painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QValueAxis* Left = nullptr;
  for (QAbstractAxis* A : FHost->attachedAxes())
    if (A->orientation() == Qt::Vertical) Left = static_cast<const QValueAxis*>(A);
  if (Left == nullptr) return;
  const double Bottom = Left->min();
  Painter->save();
  Painter->setClipRect(FChart->plotArea());
  for (const TBar& B : Bars) {
    // With an axis starting at -60, a bar of -70 would run downwards from the bottom, so it is
    // left out.
    if (B.y <= Bottom) continue;
    Painter->setPen(QPen(B.Color.isValid() ? B.Color : Color, PenWidth));
    Painter->drawLine(FChart->mapToPosition(QPointF(B.x, Bottom), FHost), FChart->mapToPosition(QPointF(B.x, B.y), FHost));
  }
  Painter->restore();
}

// Only the horizontal distance counts, up to and including 4. On a tie the later bar wins, which
// is also the one painted on top: bars at 10 and 14 with Pos at 12 give the second.
int TVolumeBars::BarAt(QPointF Pos, int Count) const {
  int Best = -1;
  double BestD = 4;
  for (int i = 0; i < Count && i < static_cast<int>(Bars.size()); ++i) {
    const QPointF At = FChart->mapToPosition(QPointF(Bars[static_cast<size_t>(i)].x, 0), FHost);
    const double d = std::abs(At.x() - Pos.x());
    if (d <= BestD) Best = i, BestD = d;
  }
  return Best;
}

}  // namespace telvo
