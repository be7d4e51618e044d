/*
 * Lays out, paints and hit-tests a polar chart. Layout divides an area into title, foot, legend,
 * side titles and the square of the rose, and PointPosition maps an angle and a radius into that
 * square; painting and mouse handling both go through these two, so hits are tested against the
 * geometry that was drawn. paintEvent and Render share Draw. Draw reads the series and settings
 * anew each time, but setting them does not repaint, so the caller has to call update() after a
 * change.
 */
#include "core/ui/PolarRoseChart.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace telvo {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int LegendLine = 16;
constexpr int HitPixels = 6;

}  // namespace

TPolarRoseChart::TPolarRoseChart(QWidget* Parent) : QWidget(Parent) {
  setMinimumSize(120, 120);
  setAutoFillBackground(false);
}

// Returns the index for Series(). Adding may move the stored series, so a reference got from
// Series() earlier must not be used afterwards.
int TPolarRoseChart::AddSeries(const QString& Title, const QColor& Color) {
  TPolarSeries S;
  S.Title = Title;
  S.Color = Color;
  FSeries.push_back(std::move(S));
  return SeriesCount() - 1;
}

void TPolarRoseChart::SetRadiusRange(double Min, double Max) {
  FMin = Min;
  FMax = Max;
}

// Takes strips off the area in a fixed order, each step seeing only what the previous ones left,
// and centres the rose in the rest.
TPolarRoseChart::TLayout TPolarRoseChart::Layout(const QRect& Area) const {
  TLayout L;
  const QFontMetrics M(font());
  QRectF Rest = Area;
  if (!Title.isEmpty()) {
    const int h = M.height() * static_cast<int>(Title.count('\n') + 1) + 4;
    L.TitleBox = QRectF(Rest.left(), Rest.top(), Rest.width(), h);
    Rest.setTop(Rest.top() + h);
  }
  if (!Foot.isEmpty()) {
    const int h = M.height() + 4;
    L.FootBox = QRectF(Rest.left(), Rest.bottom() - h, Rest.width(), h);
    Rest.setBottom(Rest.bottom() - h);
  }
  if (LegendVisible) {
    L.Legend = QRectF(Rest.right() - LegendWidth, Rest.top(), LegendWidth, Rest.height());
    Rest.setRight(Rest.right() - LegendWidth);
  }
  const int LeftW = LeftTitle.isEmpty() ? 0 : M.horizontalAdvance(LeftTitle) + 6;
  const int RightW = RightTitle.isEmpty() ? 0 : M.horizontalAdvance(RightTitle) + 6;
  Rest.adjust(LeftW, 0, -RightW, 0);
  // Room for the angle labels round the rim.
  const double Margin = M.horizontalAdvance("3600") + 4;
  // With 300 by 200 pixels left and a margin of 30, the side is 200 - 60 = 140. In a tiny area it
  // stays at 10 and may reach past the edges.
  const double Side = std::max(10.0, std::min(Rest.width(), Rest.height()) - 2 * Margin);
  L.Plot = QRectF(Rest.center().x() - Side / 2, Rest.center().y() - Side / 2, Side, Side);
  // The side titles stand close to the rose's angle labels.
  L.LeftBox = QRectF(L.Plot.left() - Margin - LeftW, Rest.top(), LeftW, Rest.height());
  L.RightBox = QRectF(L.Plot.right() + Margin, Rest.top(), RightW, Rest.height());
  return L;
}

QPointF TPolarRoseChart::PointPosition(const QRect& Area, double Angle, double Radius) const {
  const QRectF Plot = Layout(Area).Plot;
  const double Span = FMax - FMin;
  // Radii outside the range are held at the centre or the rim, and an empty range puts every point
  // at the centre. In a range of -40 to 0, radius -10 gives 30 / 40 = 0.75 of the way to the rim.
  const double f = Span > 0 ? std::clamp((Radius - FMin) / Span, 0.0, 1.0) : 0.0;
  const double r = f * Plot.width() / 2;
  // Angle 0 points right and angles grow counterclockwise, as the sine is subtracted from y below.
  // The rotation is added before ClockWise flips the sign, so 0 is at the top with a rotation of
  // 90, but with -90 when ClockWise is set.
  const double a = (ClockWise ? -(Angle + RotationAngle) : Angle + RotationAngle) * Pi / 180;
  return {Plot.center().x() + r * std::cos(a), Plot.center().y() - r * std::sin(a)};
}

// Leaves the background of Target as it is; only paintEvent fills it.
void TPolarRoseChart::Render(QPainter& Painter, const QRect& Target) const { Draw(Painter, Target); }

void TPolarRoseChart::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().window());
  Draw(P, rect());
}

void TPolarRoseChart::Draw(QPainter& P, const QRect& Area) const {
  const TLayout L = Layout(Area);
  P.save();
  P.setRenderHint(QPainter::Antialiasing);
  P.setFont(font());
  const QFontMetrics M(font());
  if (!Title.isEmpty()) P.drawText(L.TitleBox, Qt::AlignCenter, Title);
  if (!Foot.isEmpty()) P.drawText(L.FootBox, Qt::AlignCenter, Foot);
  if (!LeftTitle.isEmpty()) P.drawText(L.LeftBox, Qt::AlignCenter, LeftTitle);
  if (!RightTitle.isEmpty()) P.drawText(L.RightBox, Qt::AlignCenter, RightTitle);
  // Rings at the range's steps and spokes every 30 degrees with their labels.
  const QPointF C = L.Plot.center();
  const double R = L.Plot.width() / 2;
  P.setBrush(Qt::white);
  P.setPen(QPen(Qt::gray, 1));
  P.drawEllipse(C, R, R);
  P.setBrush(Qt::NoBrush);
  P.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
  constexpr int Rings = 4;
  for (int k = 1; k < Rings; ++k) P.drawEllipse(C, R * k / Rings, R * k / Rings);
  for (int a = 0; a < 360; a += 30) {
    // Going through PointPosition makes the spokes turn with the rotation and direction, so a
    // label names the angle as the data give it.
    const QPointF E = PointPosition(Area, a, FMax);
    P.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
    P.drawLine(C, E);
    const QPointF T = C + (E - C) * (1 + (M.height() + 2) / std::max(R, 1.0));
    P.setPen(Qt::darkGray);
    P.drawText(QRectF(T.x() - 20, T.y() - M.height() / 2.0, 40, M.height()), Qt::AlignCenter, QString::number(a));
  }
  P.setPen(Qt::darkGray);
  for (int k = 1; k <= Rings; ++k) {
    const double v = FMin + (FMax - FMin) * k / Rings;
    P.drawText(QPointF(C.x() + 2, C.y() - R * k / Rings + M.ascent()), QString::number(v, 'f', 0));
  }
  // The series, the first at the back.
  for (const TPolarSeries& S : FSeries) {
    if (!S.Active) continue;
    const size_t n = S.Points.size();
    std::vector<QPointF> At(n);
    for (size_t i = 0; i < n; ++i) At[i] = PointPosition(Area, S.Points[i].Angle, S.Points[i].Radius);
    if (S.ShowLines && n > 1) {
      // A closed curve has one segment more, whose end wraps to point 0: with 4 points the
      // segments are 0-1, 1-2, 2-3 and 3-0.
      const size_t Segments = S.Circled ? n : n - 1;
      for (size_t s = 0; s < Segments; ++s) {
        const TPolarPoint& A = S.Points[s];
        const TPolarPoint& B = S.Points[(s + 1) % n];
        if (A.Null || B.Null) continue;
        P.setPen(QPen(B.Color.isValid() ? B.Color : S.Color, S.PenWidth));
        P.drawLine(At[s], At[(s + 1) % n]);
      }
    }
    if (S.ShowPoints)
      for (size_t i = 0; i < n; ++i) {
        if (S.Points[i].Null) continue;
        const QColor Col = S.Points[i].Color.isValid() ? S.Points[i].Color : S.Color;
        P.setPen(QPen(Col.darker(), 1));
        P.setBrush(Col);
        P.drawEllipse(At[i], 4, 4);
        P.setBrush(Qt::NoBrush);
      }
  }
  if (Head != THead::None) {
    const double Side = std::min(L.Plot.width(), L.Plot.height()) / 5;
    DrawHead(P, QRectF(Area.left() + 4, L.Plot.top(), Side, Side));
  }
  if (LegendVisible) {
    // LegendEntryAt relies on these rows: the first starts 4 pixels down and each is LegendLine
    // high.
    double y = L.Legend.top() + 4;
    for (const TPolarSeries& S : FSeries) {
      const QRectF Box(L.Legend.left() + 4, y + 2, 11, 11);
      P.setPen(Qt::black);
      P.setBrush(Qt::white);
      if (LegendRadio) {
        P.drawEllipse(Box);
        if (S.Active) {
          P.setBrush(Qt::black);
          P.drawEllipse(Box.adjusted(3, 3, -3, -3));
        }
      } else {
        P.drawRect(Box);
        if (S.Active) {
          P.drawLine(Box.topLeft() + QPointF(2, 5), Box.bottomLeft() + QPointF(5, -2));
          P.drawLine(Box.bottomLeft() + QPointF(5, -2), Box.topRight() + QPointF(-2, 2));
        }
      }
      P.setBrush(S.Color);
      P.setPen(Qt::NoPen);
      P.drawRect(QRectF(Box.right() + 3, y + 5, 10, 5));
      P.setPen(Qt::black);
      P.drawText(QRectF(Box.right() + 16, y, L.Legend.width() - 34, LegendLine), Qt::AlignVCenter | Qt::AlignLeft,
                 S.Title);
      y += LegendLine;
    }
  }
  P.restore();
}

// A schematic head in the button-face colour: outline, nose at 25 degrees, and ears (seen from
// above) or an eye and an ear (seen from the side).
void TPolarRoseChart::DrawHead(QPainter& P, const QRectF& Box) const {
  P.save();
  const QColor Face = palette().button().color();
  P.setPen(QPen(Face.darker(160), 1));
  P.setBrush(Face);
  const QRectF Outline(Box.left() + 0.2 * Box.width(), Box.top() + 0.1 * Box.height(), 0.8 * Box.width(),
                       0.8 * Box.height());
  P.drawEllipse(Outline);
  const QPointF Front(Outline.left(), Outline.center().y());
  const double Nose = 0.18 * Box.width();
  // The head faces left. Outline starts 0.2 of the width inside the box, which leaves room for the
  // nose: in a box 100 wide it runs from 20 to about 20 - 16.3 = 3.7.
  P.drawLine(Front, Front + QPointF(-Nose * std::cos(25 * Pi / 180), -Nose * std::sin(25 * Pi / 180)));
  const double e = 0.1 * Box.width();
  if (Head == THead::Top) {
    P.drawEllipse(QPointF(Outline.center().x(), Outline.top()), e, e / 2);
    P.drawEllipse(QPointF(Outline.center().x(), Outline.bottom()), e, e / 2);
  } else {
    P.drawEllipse(QPointF(Outline.center().x() + e, Outline.center().y()), e / 2, e);
    P.setBrush(Face.darker(200));
    P.drawEllipse(QPointF(Outline.left() + 0.2 * Outline.width(), Outline.top() + 0.35 * Outline.height()), e / 3,
                  e / 3);
  }
  P.restore();
}

bool TPolarRoseChart::PointAt(QPoint Pos, int& SeriesIndex, int& Point) const {
  // Squared distances are compared, so the limit is 36: a point 3 and 5 pixels off counts 34 and
  // is hit. On a tie the later point wins, which is also the one drawn on top.
  double Best = HitPixels * HitPixels;
  bool Found = false;
  for (int s = 0; s < SeriesCount(); ++s) {
    const TPolarSeries& S = FSeries[static_cast<size_t>(s)];
    if (!S.Active) continue;
    for (size_t i = 0; i < S.Points.size(); ++i) {
      const QPointF d = PointPosition(rect(), S.Points[i].Angle, S.Points[i].Radius) - QPointF(Pos);
      const double D = d.x() * d.x() + d.y() * d.y();
      if (D <= Best) Best = D, SeriesIndex = s, Point = static_cast<int>(i), Found = true;
    }
  }
  return Found;
}

int TPolarRoseChart::LegendEntryAt(QPoint Pos) const {
  if (!LegendVisible) return -1;
  const QRectF L = Layout(rect()).Legend;
  if (!L.contains(Pos)) return -1;
  // Inverts the rows that Draw lays out: 40 pixels below the legend's top gives (40 - 4) / 16 =
  // 2.25, so entry 2. The cast cuts towards zero, so the 4 pixels above the first row count as
  // entry 0.
  const int k = static_cast<int>((Pos.y() - L.top() - 4) / LegendLine);
  return k >= 0 && k < SeriesCount() ? k : -1;
}

void TPolarRoseChart::mousePressEvent(QMouseEvent* Event) {
  const QPoint Pos = Event->position().toPoint();
  const int Entry = LegendEntryAt(Pos);
  // The legend goes first and ends the handling, so one click is never reported as both an entry
  // and a point.
  if (Entry >= 0) {
    // In radio mode a click on the active entry leaves it active, so one series stays on.
    if (LegendRadio)
      for (size_t s = 0; s < FSeries.size(); ++s) FSeries[s].Active = static_cast<int>(s) == Entry;
    else
      FSeries[static_cast<size_t>(Entry)].Active = !FSeries[static_cast<size_t>(Entry)].Active;
    update();
    emit LegendClicked(Entry, Event->button(), Event->modifiers());
    return;
  }
  int s = 0, p = 0;
  if (PointAt(Pos, s, p)) emit PointClicked(s, p);
}

}  // namespace telvo
