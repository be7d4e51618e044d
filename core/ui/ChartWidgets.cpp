/*
 * Draws bar charts, error bars and colour grids with plain painter calls, and adds legend check
 * boxes, legend rows, clicks beside a zoom band, wrapped titles and marker pictures to Qt charts.
 * TBarChart and TColourGrid work out their layout from the target rectangle at each drawing, so
 * the same code serves the screen and a page. The title, axis and legend helpers keep their
 * settings as dynamic properties of the Qt objects and place or break the text again on Qt's
 * change signals. PaintChart brings the widgets onto a page through an image of three times the
 * drawing size.
 */
#include "core/ui/ChartWidgets.h"

#include "core/ui/PolarRoseChart.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScatterSeries>
#include <QXYSeries>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace telvo {

// NaN and minus infinity both stand for a missing value. Plus infinity does not, which is why
// AxisRange tests isfinite as well.
bool IsNullChartValue(double Value) { return std::isnan(Value) || Value == -std::numeric_limits<double>::infinity(); }

// Both angles stay within 270 to 360: at 350, a turn by 20 ends at 360. Layout turns them into the
// direction and length of the depth.
void TChart3DView::Rotate(int Degrees) { Rotation = std::clamp(Rotation + Degrees, 270, 360); }
void TChart3DView::Elevate(int Degrees) { Elevation = std::clamp(Elevation + Degrees, 270, 360); }
void TChart3DView::ZoomBy(int Percent) { Zoom = std::clamp(Zoom + Percent, 0, 500); }

namespace {

// A step of 1, 2 or 5 times a power of ten giving about Count steps over Span.
double NiceStep(double Span, int Count) {
  // Written as a negated comparison so that NaN is caught together with zero and negative spans;
  // the logarithm below has no use for them.
  if (!(Span > 0) || !std::isfinite(Span)) return 1;
  const double Raw = Span / Count;
  // Raw is split into a power of ten and a factor from 1 to below 10, and the factor is rounded
  // up, so the steps come out as wide as Raw or wider. Span 10 with Count 6 gives Raw 1.67 and the
  // step 2; Span 37 gives 6.17 and the step 10.
  const double Power = std::pow(10.0, std::floor(std::log10(Raw)));
  const double f = Raw / Power;
  return (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * Power;
}

QString TickText(double V, double Step) {
  // As many decimals as the step needs, at most six: a step of 0.5 gives one, 0.01 gives two. The
  // 1e-9 keeps a rounding error in the logarithm of an exact power of ten from adding a digit.
  const int Dec = Step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(Step) - 1e-9)));
  // Added-up steps can miss zero by a tiny amount, which would be printed as "-0" with a negative
  // sign.
  if (std::abs(V) < Step * 1e-9) V = 0;
  return QString::number(V, 'f', Dec);
}

}  // namespace

// Worked out afresh by Layout for both Draw and LegendEntryAt, so that a click meets the legend
// where it was drawn.
struct TBarChart::TLayout {
  QRectF Front;    // the front plane of the plot (bars of the front row stand on it)
  // Points right and up, so its y is negative; it stays zero in a flat chart.
  QPointF Depth;   // the shift of one row backwards
  int Rows = 1;    // rows in depth
  double Min = 0;  // the axis range
  double Max = 1;
  QRect Legend;
  int TitleBottom = 0;
};

TBarChart::TBarChart(QWidget* Parent) : QWidget(Parent) {
  setAutoFillBackground(false);
  setMinimumSize(120, 90);
}

// The labels fix the number of points. Values of existing series are cut, or filled up with NaN,
// because AxisRange and Draw index them up to the label count.
void TBarChart::SetLabels(const QStringList& Labels) {
  FLabels = Labels;
  for (auto& S : FSeries) S.Values.resize(static_cast<std::size_t>(FLabels.size()), std::nan(""));
}

// The new series holds NaN at each label and so draws no bar until SetValue fills it. The index
// returned is its place in FSeries, which RotateSeries changes.
int TBarChart::AddSeries(const QString& Title, const QColor& Color) {
  TBarSeries S;
  S.Title = Title;
  S.Color = Color;
  S.Values.assign(static_cast<std::size_t>(FLabels.size()), std::nan(""));
  FSeries.push_back(std::move(S));
  return SeriesCount() - 1;
}

void TBarChart::SetValue(int SeriesIndex, int Point, double Value) {
  auto& V = Series(SeriesIndex).Values;
  // Points outside the labels are dropped silently. No repaint is requested here, so the caller
  // has to call update() once its values are in.
  if (Point >= 0 && Point < static_cast<int>(V.size())) V[static_cast<std::size_t>(Point)] = Value;
}

void TBarChart::RotateSeries(int Times) {
  if (FSeries.size() < 2) return;
  const int n = SeriesCount();
  // The second modulo makes a negative Times count the other way. With the series A, B, C, Times 1
  // gives k = 1 and the order C, A, B; Times -1 gives k = 2 and B, C, A.
  const int k = ((Times % n) + n) % n;
  std::rotate(FSeries.begin(), FSeries.end() - k, FSeries.end());
}

void TBarChart::SetAxisRange(double Min, double Max) {
  // From here on AxisRange returns these limits as they are, without rounding them to steps.
  FAutomaticAxis = false;
  FAxisMin = Min;
  FAxisMax = Max;
}

std::pair<double, double> TBarChart::AxisRange() const {
  if (!FAutomaticAxis) return {FAxisMin, FAxisMax};
  // The limits start reversed, so the first value taken sets both of them; if they are still
  // reversed after the loop, no active series had a usable value.
  double Lo = std::numeric_limits<double>::infinity();
  double Hi = -Lo;
  auto Take = [&](double V) {
    Lo = std::min(Lo, V);
    Hi = std::max(Hi, V);
  };
  for (int p = 0; p < FLabels.size(); ++p) {
    double Sum = 0;
    for (const auto& S : FSeries) {
      if (!S.Active) continue;
      const double V = S.Values[static_cast<std::size_t>(p)];
      if (IsNullChartValue(V) || !std::isfinite(V)) continue;
      if (Stacked) {
        // Each partial sum is taken, not just the total, since a negative value can lead back
        // below an earlier one: 5 and -8 reach from 5 down to -3.
        Sum += V;
        Take(Sum);
      } else {
        Take(V);
      }
    }
  }
  if (Lo > Hi) return {0, 1};
  // Stacks stand on zero, so zero has to be in the range even when the sums all lie on one side of
  // it.
  if (Stacked) Take(0);
  if (YOrigin) Take(*YOrigin);
  // Equal values would leave a range without height: 5 to 5 becomes 4 to 6.
  if (Hi - Lo < 1e-12) {
    Lo -= 1;
    Hi += 1;
  }
  // Both ends are moved outwards to multiples of the step. Values from 3 to 37 have a span of 34,
  // hence the step 10 and the axis 0 to 40.
  const double Step = NiceStep(Hi - Lo, 6);
  return {std::floor(Lo / Step) * Step, std::ceil(Hi / Step) * Step};
}

// The room is given out in a fixed order: titles above, legend at the right, then the axis range,
// because the width of the tick texts decides where the plot begins. What remains is the plot,
// which in 3-D gives up a part for the depth and is then zoomed and shifted.
TBarChart::TLayout TBarChart::Layout(const QRect& Area) const {
  TLayout L;
  const QFontMetrics Fm(font());
  const int h = Fm.height();
  int Top = Area.top() + 4 + h * static_cast<int>(Title.size() + SubTitle.size());
  L.TitleBottom = Top;
  Top += h / 2 + 2;
  int Right = Area.right() - 6;
  if (LegendVisible && !FSeries.empty()) {
    int W = 0;
    for (const auto& S : FSeries) W = std::max(W, Fm.horizontalAdvance(S.Title));
    // The h + 16 holds the colour box and the gaps around it; a check box takes one more line
    // height. Draw steps through the entry with the same measures.
    W += h + 16 + (LegendCheckBoxes ? h : 0);
    const int LH = std::min(Area.height() - 8, h * SeriesCount() + 8);
    L.Legend = QRect(Right - W, Top, W, LH);
    Right -= W + 8;
  }
  std::tie(L.Min, L.Max) = AxisRange();
  // SetAxisRange takes limits in any order, and the Y mapping in Draw divides by their difference.
  if (!(L.Max > L.Min)) L.Max = L.Min + 1;
  const double Step = NiceStep(L.Max - L.Min, 6);
  const int TickW = std::max(Fm.horizontalAdvance(TickText(L.Min, Step)), Fm.horizontalAdvance(TickText(L.Max, Step)));
  const int Left = Area.left() + 6 + (LeftAxisTitle.isEmpty() ? 0 : h + 4) + TickW + 8;
  const int Bottom = Area.bottom() - 6 - BottomLabelsHeight(Fm) - 6 - (BottomAxisTitle.isEmpty() ? 0 : h + 2);
  // The plot keeps at least 20 pixels each way, so a very small area still gives a valid
  // rectangle; it may then reach beyond the area.
  QRectF Plot(QPointF(Left, Top), QPointF(std::max(Left + 20, Right), std::max(Top + 20, Bottom)));

  int Active = 0;
  for (const auto& S : FSeries) Active += S.Active ? 1 : 0;
  // Only a 3-D chart that neither stacks nor sets bars side by side has a row for each active
  // series; otherwise the bars share one row. The minimum of 1 protects the division by L.Rows
  // below.
  L.Rows = View.View3D && !Stacked && !SideBySide ? std::max(1, Active) : 1;
  if (View.View3D) {
    // The whole depth is a quarter of the plot's smaller side, shared by the rows.
    const double Total = 0.25 * std::min(Plot.width(), Plot.height());
    double Angle = 45, Scale = 1;
    if (!View.Orthogonal) {
      // Elevation sets the slope of the depth and Rotation its length. At 345 each, the angle is 3
      // * 15 = 45 degrees and the scale 30 / 30 = 1, the same as the orthogonal view; the limits
      // keep the depth from lying flat, standing upright or vanishing.
      Angle = std::clamp(3.0 * (360 - View.Elevation), 5.0, 85.0);
      Scale = std::clamp((360 - View.Rotation + 15) / 30.0, 0.2, 1.5);
    }
    const double a = Angle * M_PI / 180;
    const QPointF D(Total * Scale * std::cos(a), -Total * Scale * std::sin(a));
    // The front plane gives up the depth at its top and right, so that the back wall, shifted by
    // the full depth, fills the rest of the plot before zoom and offset are applied.
    Plot.adjust(0, -D.y(), -D.x(), 0);
    L.Depth = D / L.Rows;
    const double Z = View.Zoom / 100.0;
    const QPointF C = Plot.center();
    // Zooming is done about the centre of the front plane, and the depth is scaled with it; zoomed
    // beyond 100 percent, the plot may grow over titles and legend.
    Plot = QRectF(C.x() - Plot.width() * Z / 2, C.y() - Plot.height() * Z / 2, Plot.width() * Z, Plot.height() * Z);
    L.Depth *= Z;
    Plot.translate(View.HorizOffset, View.VertOffset);
  }
  L.Front = Plot;
  return L;
}

// Paints in layers: titles, walls and grid, axis texts, bars from back to front, the legend last.
// With Hits given, the face of each bar is added in painting order, on which BarAt relies; Render
// passes null and so leaves the list for the screen untouched.
void TBarChart::Draw(QPainter& P, const QRect& Area, std::vector<std::pair<QPolygonF, QPoint>>* Hits) const {
  const TLayout L = Layout(Area);
  const QFontMetrics Fm(P.font());
  const int h = Fm.height();
  P.save();
  P.fillRect(Area, Qt::white);
  P.setRenderHint(QPainter::Antialiasing, true);

  // Titles.
  int y = Area.top() + 4;
  QFont Bold = P.font();
  Bold.setBold(true);
  for (const auto& T : Title) {
    P.setFont(Bold);
    P.drawText(QRect(Area.left(), y, Area.width(), h), Qt::AlignHCenter | Qt::AlignVCenter, T);
    y += h;
  }
  P.setFont(font());
  for (const auto& T : SubTitle) {
    P.drawText(QRect(Area.left(), y, Area.width(), h), Qt::AlignHCenter | Qt::AlignVCenter, T);
    y += h;
  }

  const QRectF F = L.Front;
  const QPointF Back = L.Depth * L.Rows;
  // Maps a value to a pixel height, held to the axis range so that bars beyond a fixed range end
  // at the plot's edge. With a range of 0 to 50 and 200 pixels of height, the value 10 lies 40
  // pixels above the bottom.
  auto Y = [&](double V) { return F.bottom() - (std::clamp(V, L.Min, L.Max) - L.Min) / (L.Max - L.Min) * F.height(); };

  // Walls and grid: the back wall, and in 3-D the floor and the left wall.
  const QRectF Wall = F.translated(Back);
  P.setPen(QPen(Qt::gray, 1));
  P.setBrush(QColor(250, 250, 250));
  P.drawRect(Wall);
  if (View.View3D) {
    P.setBrush(QColor(235, 235, 235));
    P.drawPolygon(QPolygonF({F.bottomLeft(), F.bottomRight(), F.bottomRight() + Back, F.bottomLeft() + Back}));
    P.setBrush(QColor(242, 242, 242));
    P.drawPolygon(QPolygonF({F.bottomLeft(), F.topLeft(), F.topLeft() + Back, F.bottomLeft() + Back}));
  }
  const double Step = NiceStep(L.Max - L.Min, 6);
  P.setPen(Qt::black);
  // Begins at the first multiple of Step not below Min: Min 3 and Step 2 give 4. The small
  // tolerances keep a tick that falls on an end of the axis in spite of rounding.
  for (double t = std::ceil(L.Min / Step - 1e-9) * Step; t <= L.Max + Step * 1e-9; t += Step) {
    const double yy = Y(t);
    P.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
    P.drawLine(QPointF(Wall.left(), yy + Back.y()), QPointF(Wall.right(), yy + Back.y()));
    // Carries the grid line along the left wall, from the front edge to where it meets the back
    // wall.
    if (View.View3D) P.drawLine(QPointF(F.left(), yy), QPointF(F.left() + Back.x(), yy + Back.y()));
    P.setPen(Qt::black);
    const QString S = TickText(t, Step);
    P.drawText(QRectF(Area.left(), yy - h / 2.0, F.left() - 4 - Area.left(), h), Qt::AlignRight | Qt::AlignVCenter, S);
  }
  P.drawLine(F.bottomLeft(), F.topLeft());
  P.drawLine(F.bottomLeft(), F.bottomRight());
  if (!LeftAxisTitle.isEmpty()) {
    P.save();
    P.translate(Area.left() + 4 + h / 2.0, F.center().y());
    P.rotate(-90);
    // After the turn the painter's x runs up the page, so the plot's height is the width of this
    // rectangle. The 200 pixels more at either end leave room for a title longer than the axis.
    P.drawText(QRectF(-F.height() / 2 - 200, -h / 2.0, F.height() + 400, h), Qt::AlignCenter, LeftAxisTitle);
    P.restore();
  }

  // Bars, from the back row to the front row; the last active series is in front.
  const int n = static_cast<int>(FLabels.size());
  const double Slot = n > 0 ? F.width() / n : F.width();
  // Half a bar, hence the 200: a slot of 50 pixels at 80 percent gives 20, a bar 40 pixels wide.
  const double Half = Slot * BarWidthPercent / 200.0;
  // Labels wider than their slot would run into each other: then only every Every-th is drawn,
  // centred under its bar.
  int Widest = 0;
  for (const QString& Label : FLabels) Widest = std::max(Widest, Fm.horizontalAdvance(Label));
  // Turned labels stand side by side one line high.
  const int Across = VerticalBottomLabels ? h : Widest;
  // With slots of 10 pixels and labels 66 wide, (66 + 4) / 10 asks for every seventh label, and
  // the rounding below turns the 7 into 10.
  int Every = Slot > 0 ? std::max(1, static_cast<int>(std::ceil((Across + 4) / Slot))) : 1;
  // A step of 1, 2 or 5 times a power of ten, so that the labels shown are round ones.
  if (Every > 1) Every = static_cast<int>(std::lround(NiceStep(Every, 1)));
  for (int i = 0; i < n; i += Every) {
    const double x = F.left() + (i + 0.5) * Slot;
    if (VerticalBottomLabels) {
      // Reading upwards, the end of the text at the axis.
      P.save();
      P.translate(x, F.bottom() + 3);
      P.rotate(-90);
      P.drawText(QRectF(-Widest, -h / 2.0, Widest, h), Qt::AlignRight | Qt::AlignVCenter, FLabels[i]);
      P.restore();
    } else {
      P.drawText(QRectF(x - Every * Slot / 2, F.bottom() + 3, Every * Slot, h), Qt::AlignHCenter | Qt::AlignTop,
                 FLabels[i]);
    }
  }
  if (!BottomAxisTitle.isEmpty())
    P.drawText(QRectF(F.left(), F.bottom() + BottomLabelsHeight(Fm) + 6, F.width(), h), Qt::AlignHCenter | Qt::AlignTop,
               BottomAxisTitle);

  // Holds the indexes of the active series only, so a series switched off leaves no empty row and
  // no gap between bars side by side.
  std::vector<int> Order;
  for (int s = 0; s < SeriesCount(); ++s)
    if (FSeries[static_cast<std::size_t>(s)].Active) Order.push_back(s);
  // A bar fills 80 percent of its row's depth, which leaves a gap before the next row.
  const QPointF BarDepth = L.Depth * 0.8;
  // Part of Parts: the share of the bar width that one of several bars side by side takes.
  auto DrawBar = [&](int s, int i, double Lo, double Hi, QPointF Shift, int Part = 0, int Parts = 1) {
    const QColor C = FSeries[static_cast<std::size_t>(s)].Color;
    const double w = 2 * Half / Parts;
    // The parts share the bar width from left to right: with Half 24 and three parts, each is 16
    // wide and they begin 24 and 8 pixels left and 8 pixels right of the slot's centre.
    const double x0 = F.left() + (i + 0.5) * Slot - Half + Part * w;
    // A value below the base lies lower on the screen than Lo; the smaller and larger of the two
    // heights keep the rectangle upright.
    const QRectF R(QPointF(x0, std::min(Y(Lo), Y(Hi))), QPointF(x0 + w, std::max(Y(Lo), Y(Hi))));
    const QRectF Face = R.translated(Shift);
    P.setPen(QPen(C.darker(160), 1));
    // The depth runs right and up, so only the top and the right side of a bar can be seen; the
    // shades 115 and 135 set them off from the face.
    if (View.View3D) {
      P.setBrush(C.darker(115));
      P.drawPolygon(QPolygonF({Face.topLeft(), Face.topRight(), Face.topRight() + BarDepth, Face.topLeft() + BarDepth}));
      P.setBrush(C.darker(135));
      P.drawPolygon(QPolygonF({Face.topRight(), Face.bottomRight(), Face.bottomRight() + BarDepth, Face.topRight() + BarDepth}));
    }
    P.setBrush(C);
    P.drawRect(Face);
    // Only the front face is recorded. The QPoint serves as a pair here: x is the series, y the
    // point.
    if (Hits) Hits->push_back({QPolygonF(Face), QPoint(s, i)});
  };
  // Bars start at YOrigin, or at the lower end of the axis without one; stacked bars do not use it
  // and start at zero.
  const double Base = YOrigin ? *YOrigin : L.Min;
  if (Stacked) {
    for (int i = 0; i < n; ++i) {
      double Sum = 0;
      for (int s : Order) {
        const double V = FSeries[static_cast<std::size_t>(s)].Values[static_cast<std::size_t>(i)];
        // Skipped before it is added: a NaN in Sum would spoil the bars above it.
        if (IsNullChartValue(V)) continue;
        DrawBar(s, i, Sum, Sum + V, QPointF());
        Sum += V;
      }
    }
  } else if (SideBySide) {
    // At least 1, since DrawBar divides by Parts; the second condition of the inner loop then
    // keeps an empty Order from being read.
    const int Parts = std::max(1, static_cast<int>(Order.size()));
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < Parts && k < static_cast<int>(Order.size()); ++k) {
        const int s = Order[static_cast<std::size_t>(k)];
        const double V = FSeries[static_cast<std::size_t>(s)].Values[static_cast<std::size_t>(i)];
        if (!IsNullChartValue(V)) DrawBar(s, i, Base, V, QPointF(), k, Parts);
      }
  } else {
    const int Rows = static_cast<int>(Order.size());
    for (int k = 0; k < Rows; ++k) {
      const int s = Order[static_cast<std::size_t>(k)];
      // With three active series the first is moved back by two rows, the second by one and the
      // last not at all, so later bars are painted over those behind them.
      const QPointF Shift = View.View3D ? L.Depth * (Rows - 1 - k) : QPointF();
      for (int i = 0; i < n; ++i) {
        const double V = FSeries[static_cast<std::size_t>(s)].Values[static_cast<std::size_t>(i)];
        if (!IsNullChartValue(V)) DrawBar(s, i, Base, V, Shift);
      }
    }
  }

  // Legend: every series with its colour; inactive ones greyed.
  if (!L.Legend.isEmpty()) {
    P.setPen(Qt::gray);
    P.setBrush(Qt::white);
    P.drawRect(L.Legend);
    int ly = L.Legend.top() + 4;
    // Entries that no longer fit into the legend's box are left out; Layout limits its height to
    // the widget's.
    for (int s = 0; s < SeriesCount() && ly + h <= L.Legend.bottom() + 1; ++s) {
      const auto& S = FSeries[static_cast<std::size_t>(s)];
      int x = L.Legend.left() + 4;
      if (LegendCheckBoxes) {
        const QRectF Box(x, ly + 2, h - 4, h - 4);
        P.setPen(QPen(Qt::black, 1));
        P.setBrush(Qt::white);
        P.drawRect(Box);
        if (S.Active) {
          P.setPen(QPen(Qt::black, 2));
          P.drawPolyline(QPolygonF({QPointF(Box.left() + 2, Box.center().y()), QPointF(Box.center().x() - 1, Box.bottom() - 2),
                                    QPointF(Box.right() - 2, Box.top() + 2)}));
        }
        x += h;
      }
      P.setPen(Qt::black);
      // Without check boxes an inactive series shows a white box instead of its colour; with them
      // the tick already tells its state.
      P.setBrush(S.Active || LegendCheckBoxes ? S.Color : QColor(Qt::white));
      P.drawRect(QRectF(x, ly + 2, h - 4, h - 4));
      P.setPen(S.Active ? Qt::black : Qt::gray);
      P.drawText(QRect(x + h + 2, ly, L.Legend.right() - x - h - 4, h), Qt::AlignLeft | Qt::AlignVCenter, S.Title);
      ly += h;
    }
  }
  P.restore();
}

void TBarChart::Render(QPainter& Painter, const QRect& Target) const {
  Painter.save();
  // Layout measures with the widget's font and Draw with the painter's, so the two must be the
  // same before Draw is called.
  Painter.setFont(font());
  Draw(Painter, Target, nullptr);
  Painter.restore();
}

void TBarChart::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.setFont(font());
  // The list is rebuilt at each paint, so BarAt answers for the picture last painted and finds
  // nothing before the first one.
  FHits.clear();
  Draw(P, rect(), &FHits);
}

bool TBarChart::BarAt(QPoint Pos, int& SeriesIndex, int& Point) const {
  const auto& Faces = FHits;
  // Searched from the last bar painted to the first, so that of overlapping bars the one in front
  // is found. The extra pixel around each face makes a bar without height clickable too.
  for (auto It = Faces.rbegin(); It != Faces.rend(); ++It)
    if (It->first.boundingRect().adjusted(-1, -1, 1, 1).contains(Pos)) {
      SeriesIndex = It->second.x();
      Point = It->second.y();
      return true;
    }
  return false;
}

int TBarChart::LegendEntryAt(QPoint Pos) const {
  const QRect Legend = Layout(rect()).Legend;
  if (Legend.isEmpty() || !Legend.contains(Pos)) return -1;
  const int h = QFontMetrics(font()).height();
  // Reverses the drawing, where entries begin 4 pixels below the top and are h high: with h = 16,
  // a click 40 pixels down gives 36 / 16 = 2, the third entry. Integer division would also give 0
  // for the margin above the first entry, which the test below rejects.
  const int s = (Pos.y() - Legend.top() - 4) / h;
  return Pos.y() >= Legend.top() + 4 && s < SeriesCount() ? s : -1;
}

// Layout reserves this height and Draw places the bottom title below it. Turned labels need as
// much height as the longest one is wide.
int TBarChart::BottomLabelsHeight(const QFontMetrics& Fm) const {
  if (!VerticalBottomLabels) return Fm.height();
  int Widest = 0;
  for (const QString& Label : FLabels) Widest = std::max(Widest, Fm.horizontalAdvance(Label));
  return Widest;
}

// A legend entry with a check box takes the click for itself and returns, so neither a bar nor the
// base class sees it. Other clicks are reported when they hit a bar and go on to the base class in
// either case.
void TBarChart::mousePressEvent(QMouseEvent* Event) {
  if (LegendCheckBoxes && Event->button() == Qt::LeftButton) {
    const int Entry = LegendEntryAt(Event->position().toPoint());
    if (Entry >= 0) {
      TBarSeries& S = Series(Entry);
      S.Active = !S.Active;
      update();
      emit LegendClicked(Entry);
      return;
    }
  }
  int s = 0, p = 0;
  if (Event->button() == Qt::LeftButton && BarAt(Event->position().toPoint(), s, p))
    emit SeriesClicked(s, p, Event->globalPosition().toPoint());
  QWidget::mousePressEvent(Event);
}

// ---- error bars ------------------------------------------------------------------------------

TErrorBars::TErrorBars(QChart* Chart, QXYSeries* Host) : FChart(Chart), FHost(Host) {
  Pen = QPen(Host->color(), 2);
  setZValue(20);
  Chart->scene()->addItem(this);
  connect(Chart, &QChart::plotAreaChanged, this, [this] { update(); });
  connect(Host, &QXYSeries::visibleChanged, this, [this] { setVisible(FHost->isVisible()); });
  setVisible(Host->isVisible());
}

void TErrorBars::SetBars(std::vector<TBar> Bars) {
  prepareGeometryChange();
  FBars = std::move(Bars);
  update();
}

// The item is no child of the chart, yet takes chart coordinates as its own; that fits while both
// have the same origin in the scene.
QRectF TErrorBars::boundingRect() const { return FChart->plotArea().adjusted(-10, -10, 10, 10); }

void TErrorBars::paint(QPainter* Painter, const QStyleOptionGraphicsItem*, QWidget*) {
  // Mapping a value to a position needs the host's two axes; before they are attached nothing is
  // drawn.
  if (!FHost->isVisible() || FHost->attachedAxes().size() < 2) return;
  // The first distance between two neighbouring bars with different X sets the width of the end
  // strokes for all of them. It stays 1 when there is a single bar or all share one X.
  double Gap = 1;
  for (std::size_t i = 1; i < FBars.size(); ++i)
    if (FBars[i].X != FBars[i - 1].X) {
      Gap = std::abs(FBars[i].X - FBars[i - 1].X);
      break;
    }
  Painter->save();
  Painter->setClipRect(FChart->plotArea());
  Painter->setPen(Pen);
  for (const auto& B : FBars) {
    if (IsNullChartValue(B.Centre) || IsNullChartValue(B.Lower) || IsNullChartValue(B.Upper))
      continue;
    // Lower and Upper are distances from Centre, not positions: Centre 10 with Lower 2 and Upper 3
    // draws from 8 to 13.
    const QPointF Lo = FChart->mapToPosition(QPointF(B.X, B.Centre - B.Lower), FHost);
    const QPointF Hi = FChart->mapToPosition(QPointF(B.X, B.Centre + B.Upper), FHost);
    // The half width of the end strokes is found in data units and then mapped, so it follows the
    // zoom. A Gap of 5 at 40 percent gives 5 * 40 / 200 = 1 unit to either side.
    const QPointF Side = FChart->mapToPosition(QPointF(B.X + Gap * WidthPercent / 200.0, B.Centre), FHost);
    const double w = std::abs(Side.x() - Lo.x());
    Painter->drawLine(Lo, Hi);
    Painter->drawLine(QPointF(Lo.x() - w, Lo.y()), QPointF(Lo.x() + w, Lo.y()));
    Painter->drawLine(QPointF(Hi.x() - w, Hi.y()), QPointF(Hi.x() + w, Hi.y()));
  }
  Painter->restore();
}

// ---- colour grid -----------------------------------------------------------------------------

TColourGrid::TColourGrid(QWidget* Parent) : QWidget(Parent) {
  setMinimumSize(200, 150);
  setAutoFillBackground(true);
}

// Values come column by column, so the cell in column c and row r is at c * Rows + r, with row 0
// at Y0. Colour range and shown ranges are reset to fit the new data, so SetColourRange, SetXRange
// and SetYRange have to be called after this method to have an effect.
void TColourGrid::SetData(int Columns, int Rows, std::vector<float> Values, double X0, double DX,
                          double Y0, double DY) {
  FColumns = std::max(Columns, 0);
  FRows = std::max(Rows, 0);
  FValues = std::move(Values);
  // Missing values become zero and surplus ones are cut, so that each cell has an entry for
  // ImageFor to read.
  FValues.resize(static_cast<std::size_t>(FColumns) * static_cast<std::size_t>(FRows), 0.0f);
  FX0 = X0;
  FDX = DX;
  FY0 = Y0;
  FDY = DY;
  float Peak = 0;
  // NaN and infinities are passed over, since one of them would ruin the scale. With no value
  // above zero the top becomes 1, which keeps the colour range from being empty.
  for (const float V : FValues)
    if (std::isfinite(V)) Peak = std::max(Peak, V);
  FMin = 0;
  FMax = Peak > 0 ? Peak : 1;
  FXMin = X0;
  FXMax = X0 + DX * std::max(FColumns, 1);
  FYMin = Y0;
  FYMax = Y0 + DY * std::max(FRows, 1);
  update();
}

// With no columns Draw leaves out the image but still shows the frame, the titles and axes from 0
// to 1.
void TColourGrid::Clear() { SetData(0, 0, {}, 0, 1, 0, 1); }

void TColourGrid::SetColourRange(double Minimum, double Maximum) {
  FMin = Minimum;
  // An empty or reversed range is widened to one unit, because ColourOf divides by its size. The X
  // and Y ranges below are guarded in the same way for Draw.
  FMax = Maximum > Minimum ? Maximum : Minimum + 1;
  update();
}

void TColourGrid::SetXRange(double Min, double Max) {
  FXMin = Min;
  FXMax = Max > Min ? Max : Min + 1;
  update();
}

void TColourGrid::SetYRange(double Min, double Max) {
  FYMin = Min;
  FYMax = Max > Min ? Max : Min + 1;
  update();
}

// Goes from blue at the minimum through green to red at the maximum; a Palette, if set, gets the
// value itself and decides alone. With the range 0 to 100 and MidBalance 0.2, the value 20 gives P
// = 0.5, green, and 60 gives 0.75, yellow.
QColor TColourGrid::ColourOf(double Value) const {
  if (Palette) return Palette(Value);
  double P = std::clamp((Value - FMin) / (FMax - FMin), 0.0, 1.0);
  // The middle colour sits at MidBalance of the range.
  const double Mid = std::clamp(MidBalance, 0.01, 0.99);
  P = P <= Mid ? 0.5 * P / Mid : 0.5 + 0.5 * (P - Mid) / (1 - Mid);
  return QColor::fromHsvF(static_cast<float>((1 - P) * 240.0 / 360.0), 1.0f, 1.0f);
}

QImage TColourGrid::ImageFor(double XMin, double XMax, int Width) const {
  // One image column a plot pixel (or a data column, when fewer are shown), each the largest of
  // the data columns it covers: a narrow peak stays visible however far the grid is thinned.
  const int C0 = std::clamp(static_cast<int>(std::floor((XMin - FX0) / FDX)), 0, FColumns - 1);
  const int C1 = std::clamp(static_cast<int>(std::ceil((XMax - FX0) / FDX)), C0 + 1, FColumns);
  const int Drawn = std::max(1, std::min(C1 - C0, Width));
  QImage Image(Drawn, FRows, QImage::Format_RGB32);
  std::vector<float> Column(static_cast<std::size_t>(FRows));
  for (int d = 0; d < Drawn; ++d) {
    // Splits the columns evenly without gap or overlap: ten columns on four pixels begin at 0, 2,
    // 5 and 7. The product is formed in long long, as columns times pixels may exceed an int.
    const int A = C0 + static_cast<int>(static_cast<long long>(d) * (C1 - C0) / Drawn);
    const int B = std::max(A + 1, C0 + static_cast<int>(static_cast<long long>(d + 1) * (C1 - C0) / Drawn));
    // Starts below any finite value, so that negative values come through as well. A NaN is
    // ignored, since std::max keeps its first argument when the comparison fails.
    std::fill(Column.begin(), Column.end(), -std::numeric_limits<float>::infinity());
    for (int c = A; c < B; ++c)
      for (int r = 0; r < FRows; ++r)
        Column[static_cast<std::size_t>(r)] =
            std::max(Column[static_cast<std::size_t>(r)],
                     FValues[static_cast<std::size_t>(c) * static_cast<std::size_t>(FRows) +
                             static_cast<std::size_t>(r)]);
    // Row 0 of the data belongs at the bottom, row 0 of an image is at its top, hence the reversed
    // index.
    for (int r = 0; r < FRows; ++r)
      Image.setPixel(d, FRows - 1 - r, ColourOf(Column[static_cast<std::size_t>(r)]).rgb());
  }
  return Image;
}

void TColourGrid::Render(QPainter& Painter, const QRect& Target) const {
  Painter.save();
  Painter.fillRect(Target, Qt::white);
  Draw(Painter, Target);
  Painter.restore();
}

void TColourGrid::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), Qt::white);
  Draw(P, rect());
}

// Shared by Draw and PlotArea, so that CellAt looks where the grid was painted. With lines of 16
// pixels, an area of 600 by 400 and neither legend nor top or right title, the plot starts at 64,
// 32 and measures 520 by 320. It keeps at least 10 pixels each way.
QRect TColourGrid::PlotIn(const QRect& Area, const QFontMetrics& M) const {
  const int Line = M.height();
  const int LegendWidth = ShowLegend ? M.horizontalAdvance(QStringLiteral("0.0000E-00")) + 24 : 0;
  const int RightTitle = RightAxisTitle.isEmpty() ? 0 : Line + 4;
  const int Above = TopAxisTitle.isEmpty() ? 2 * Line : 4 * Line;
  return QRect(Area.left() + 4 * Line, Area.top() + Above,
               std::max(Area.width() - 5 * Line - LegendWidth - RightTitle, 10),
               std::max(Area.height() - Above - 3 * Line, 10));
}

QRect TColourGrid::PlotArea() const { return PlotIn(rect(), QFontMetrics(font())); }

// Goes from the pixel to the axis value and from there to the cell, so it follows the shown
// ranges. Column and Row are written before the last test and may lie outside the grid; use them
// only when the result is true.
bool TColourGrid::CellAt(const QPoint& Point, int& Column, int& Row) const {
  const QRect Plot = PlotArea();
  if (FColumns <= 0 || FRows <= 0 || Point.x() < Plot.left() || Point.x() >= Plot.left() + Plot.width() ||
      Point.y() < Plot.top() || Point.y() >= Plot.top() + Plot.height())
    return false;
  const double X = FXMin + (FXMax - FXMin) * (Point.x() - Plot.left()) / Plot.width();
  // Pixels count downwards while the axis counts upwards, so the distance from the top is taken
  // off FYMax.
  const double Y = FYMax - (FYMax - FYMin) * (Point.y() - Plot.top()) / Plot.height();
  Column = static_cast<int>(std::floor((X - FX0) / FDX));
  Row = static_cast<int>(std::floor((Y - FY0) / FDY));
  return Column >= 0 && Column < FColumns && Row >= 0 && Row < FRows;
}

void TColourGrid::Draw(QPainter& P, const QRect& Area) const {
  const QFontMetrics M(P.font());
  const int Line = M.height();
  const int LegendWidth = M.horizontalAdvance(QStringLiteral("0.0000E-00")) + 24;
  const QRect Plot = PlotIn(Area, M);
  P.setPen(Qt::black);
  P.drawText(QRect(Area.left(), Area.top(), Area.width(), 2 * Line), Qt::AlignCenter, Title);
  if (FColumns > 0 && FRows > 0) {
    // The image covers the data columns of the shown time range; the rows are cut to the shown
    // frequency range.
    const int C0 = std::clamp(static_cast<int>(std::floor((FXMin - FX0) / FDX)), 0, FColumns - 1);
    const int C1 = std::clamp(static_cast<int>(std::ceil((FXMax - FX0) / FDX)), C0 + 1, FColumns);
    const QImage Image = ImageFor(FXMin, FXMax, Plot.width());
    // The image holds whole columns and may reach beyond the shown range. With FX0 0, FDX 2 and
    // the range 3 to 9 it covers 2 to 10 in four columns, so Sx is 0.5 and the source begins at
    // 0.5 and is 3 wide.
    const double X0 = FX0 + C0 * FDX, X1 = FX0 + C1 * FDX;
    const double Sx = Image.width() / (X1 - X0);
    // Y0 and Y1 are rows counted from the bottom, while the source counts from the top: of ten
    // rows, showing 2 to 6 cuts out four rows from image row 4 on.
    const double Y0 = (FYMin - FY0) / FDY, Y1 = (FYMax - FY0) / FDY;
    const QRectF Source((FXMin - X0) * Sx, FRows - Y1, (FXMax - FXMin) * Sx, Y1 - Y0);
    P.drawImage(QRectF(Plot), Image, Source);
  }
  P.setPen(Qt::black);
  P.drawRect(Plot);
  const bool Top = !TopAxisTitle.isEmpty();
  // The lines and the cell labels divide the plot by the number of all columns and rows, which
  // matches the image while the full range is shown, as SetData leaves it.
  if (CellLines && FColumns > 0 && FRows > 0) {
    for (int c = 1; c < FColumns; ++c) {
      const int X = Plot.left() + Plot.width() * c / FColumns;
      P.drawLine(X, Plot.top(), X, Plot.bottom());
    }
    for (int r = 1; r < FRows; ++r) {
      const int Y = Plot.top() + Plot.height() * r / FRows;
      P.drawLine(Plot.left(), Y, Plot.right(), Y);
    }
  }
  if (ColumnLabel && FColumns > 0) {
    const int Y = Top ? Plot.top() - Line - 4 : Plot.bottom() + 4;
    for (int c = 0; c < FColumns; ++c) {
      const int X = Plot.left() + static_cast<int>(Plot.width() * (c + 0.5) / FColumns);
      P.drawText(QRect(X - 40, Y, 80, Line), Qt::AlignHCenter | Qt::AlignTop, ColumnLabel(c));
    }
  }
  if (RowLabel && FRows > 0) {
    for (int r = 0; r < FRows; ++r) {
      const int Y = Plot.bottom() - static_cast<int>(Plot.height() * (r + 0.5) / FRows);
      P.drawText(QRect(Area.left(), Y - Line / 2, Plot.left() - Area.left() - 6, Line),
                 Qt::AlignRight | Qt::AlignVCenter, RowLabel(r));
    }
  }
  // Axes: five labels each, where no cell labels are given.
  for (int k = 0; k <= 4 && !(ColumnLabel && RowLabel); ++k) {
    const double X = FXMin + (FXMax - FXMin) * k / 4, Y = FYMin + (FYMax - FYMin) * k / 4;
    const int Px = Plot.left() + Plot.width() * k / 4, Py = Plot.bottom() - Plot.height() * k / 4;
    P.drawLine(Px, Plot.bottom(), Px, Plot.bottom() + 4);
    P.drawText(QRect(Px - 40, Plot.bottom() + 4, 80, Line), Qt::AlignHCenter | Qt::AlignTop,
               QString::number(X, 'g', 4));
    P.drawLine(Plot.left() - 4, Py, Plot.left(), Py);
    P.drawText(QRect(Area.left(), Py - Line / 2, Plot.left() - Area.left() - 6, Line),
               Qt::AlignRight | Qt::AlignVCenter, QString::number(Y, 'g', 5));
  }
  if (Top)
    P.drawText(QRect(Plot.left(), Plot.top() - 2 * Line - 6, Plot.width(), Line), Qt::AlignCenter,
               TopAxisTitle);
  else
    P.drawText(QRect(Plot.left(), Plot.bottom() + Line + 4, Plot.width(), Line), Qt::AlignCenter,
               BottomAxisTitle);
  P.save();
  P.translate(Area.left() + Line / 2, Plot.center().y());
  P.rotate(-90);
  P.drawText(QRect(-Plot.height() / 2, -Line / 2, Plot.height(), Line), Qt::AlignCenter,
             LeftAxisTitle);
  P.restore();
  const int RightTitle = RightAxisTitle.isEmpty() ? 0 : Line + 4;
  if (RightTitle > 0) {
    P.save();
    P.translate(Plot.right() + 4 + Line / 2.0, Plot.center().y());
    P.rotate(90);
    P.drawText(QRect(-Plot.height() / 2, -Line / 2, Plot.height(), Line), Qt::AlignCenter, RightAxisTitle);
    P.restore();
  }
  // The legend: LegendItems boxes from the top value down.
  if (!ShowLegend) return;
  // At least two, because the values are spaced by N - 1. Five entries over 0 to 100 read 100, 75,
  // 50, 25 and 0.
  const int N = std::max(LegendItems, 2);
  const int Box = std::max(std::min(Plot.height() / N, Line), 4);
  for (int k = 0; k < N; ++k) {
    const double V = FMax - (FMax - FMin) * k / (N - 1);
    const QRect B(Plot.right() + 8 + RightTitle, Plot.top() + k * Box, 14, Box);
    P.fillRect(B, ColourOf(V));
    P.drawText(QRect(B.right() + 4, B.top(), LegendWidth, Box), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(V, 'g', 3));
  }
}

// ---- legend check boxes ----------------------------------------------------------------------

namespace {

const char* const LegendCheckBoxProperty = "telvoLegendCheckBox";

// The entry's box, ticked while its series is shown, before the series' name; greyed when not.
void ShowLegendCheckBox(QLegend* Legend, QLegendMarker* Marker, const QColor& Text) {
  const bool On = Marker->series()->isVisible();
  Marker->setVisible(true);
  // The box is a character of the label, so a click on it is a click on the marker, which
  // SetLegendCheckBoxes connects.
  Marker->setLabel(QString(On ? QChar(0x2611) : QChar(0x2610)) + QLatin1Char(' ') + Marker->series()->name());
  Marker->setLabelBrush(On ? Text : QColor(Qt::gray));
  // The longer label needs the legend laid out again, or it is cut.
  if (QGraphicsLayout* Layout = Legend->layout()) Layout->invalidate();
}

}  // namespace

// May be called again after series have been added: markers already prepared carry a property and
// are skipped, since a second connection would toggle the series twice per click and so leave it
// as it was. Entries of other than XY series stay as they are.
void SetLegendCheckBoxes(QChart* Chart) {
  QLegend* L = Chart->legend();
  const QColor Text = L->labelColor();
  for (QLegendMarker* M : L->markers()) {
    if (M->type() != QLegendMarker::LegendMarkerTypeXY || M->property(LegendCheckBoxProperty).toBool()) continue;
    M->setProperty(LegendCheckBoxProperty, true);
    QAbstractSeries* S = M->series();
    // The chart hides an entry with its series and names it after the series: both are undone.
    QObject::connect(S, &QAbstractSeries::visibleChanged, M, [L, M, Text] { ShowLegendCheckBox(L, M, Text); });
    QObject::connect(S, &QAbstractSeries::nameChanged, M, [L, M, Text] { ShowLegendCheckBox(L, M, Text); });
    // The click changes only the series; its visibleChanged signal then brings the label up to
    // date. The marker is the context of all three connections, so they end with it.
    QObject::connect(M, &QLegendMarker::clicked, M, [S] { S->setVisible(!S->isVisible()); });
    ShowLegendCheckBox(L, M, Text);
  }
}

namespace {

const char* const LegendRowsProperty = "telvoLegendRowsWidest";

// The legend's place and the room the plot leaves it, for the chart's present size and entries.
void PlaceLegendRows(QChart* Chart) {
  QLegend* L = Chart->legend();
  const QFontMetricsF M(L->font());
  const QString Widest = L->property(LegendRowsProperty).toString();
  const double Width = std::max(10.0, Chart->size().width() - 16);
  // Each entry: its box and the gaps around its text (counted a little generously, so that the
  // rows reserved are never fewer than the legend lays out).
  const double Extra = M.height() + 16;
  int Rows = 0;
  // Starts as a full row, so that the first visible entry opens row one. At a width of 300,
  // entries of 140 fit two to a row, and five of them need three rows.
  double x = Width;
  for (QLegendMarker* Marker : L->markers()) {
    if (!Marker->isVisible()) continue;
    // When a widest text is given, each entry counts as that wide, so the rows reserved do not
    // depend on the present labels. An entry wider than the legend is cut to one full row.
    const double w = std::min(Width, (Widest.isEmpty() ? M.horizontalAdvance(Marker->label()) : M.horizontalAdvance(Widest)) + Extra);
    if (x + w > Width) {
      ++Rows;
      x = 0;
    }
    x += w;
  }
  const double Height = std::max(1, Rows) * (M.height() + 12) + 6;
  QMargins Margins = Chart->margins();
  // The bottom margin keeps the plot off the strip that the detached legend is placed in below.
  Margins.setBottom(static_cast<int>(std::ceil(Height)) + 4);
  Chart->setMargins(Margins);
  L->setGeometry(QRectF(8, Chart->size().height() - Height - 4, Width, Height));
  L->update();
}

}  // namespace

void SetLegendRowsBelow(QChart* Chart, const QString& Widest) {
  QLegend* L = Chart->legend();
  // Even an empty text makes the property valid, so this tells the first call from later ones.
  // Those only store the new text and place the legend again, without a second connection.
  const bool First = !L->property(LegendRowsProperty).isValid();
  L->setProperty(LegendRowsProperty, Widest);
  if (First) {
    L->setAlignment(Qt::AlignBottom);
    // Taken out of the chart's own layout, which would otherwise set the legend's place itself.
    L->detachFromChart();
    L->setBackgroundVisible(false);
    QObject::connect(Chart, &QChart::geometryChanged, L, [Chart] { PlaceLegendRows(Chart); });
  }
  PlaceLegendRows(Chart);
}

// ---- zoom and clicks -------------------------------------------------------------------------

namespace {

// The chart view starts its rubber band on every press in the plot and keeps the press from the
// series. A release close to the press is a click: the band goes, and the series point nearest
// to the pointer (within a few pixels of its marker) gets the click; elsewhere the press and
// release are given again to the view without a band, for the chart's other items. With a
// plot-click handler the click goes to it instead, with the axes' values at the pointer.
class TClickThroughZoom : public QObject {
 public:
  TClickThroughZoom(QChartView* View, std::function<void(QPointF)> OnPlotClick)
      : QObject(View), FView(View), FOnPlotClick(std::move(OnPlotClick)) {}

  // Returns true only for a release handled here as a click. Presses are noted and passed on, and
  // the release of a drag reaches the view, which zooms.
  bool eventFilter(QObject*, QEvent* Event) override {
    // The events sent again below come through this same filter and must reach the view untouched.
    if (FReplaying) return false;
    if (Event->type() != QEvent::MouseButtonPress && Event->type() != QEvent::MouseButtonRelease) return false;
    auto* M = static_cast<QMouseEvent*>(Event);
    if (M->button() != Qt::LeftButton) return false;
    if (Event->type() == QEvent::MouseButtonPress) {
      // Only a press inside the plot while a band is switched on counts; clicks on a legend or
      // title pass by unchanged.
      FBanded = FView->rubberBand() != QChartView::NoRubberBand && FView->chart()->plotArea().contains(M->position());
      FPress = M->position();
      FPressTime = M->timestamp();
      return false;
    }
    // A move of 1 pixel each way adds up to 2 and is still a click; 2 and 1 make 3, which is a
    // drag.
    if (!FBanded || (M->position() - FPress).manhattanLength() >= 3) return false;
    FBanded = false;
    const QChartView::RubberBands Band = FView->rubberBand();
    FView->setRubberBand(QChartView::NoRubberBand);  // also takes the band off the screen
    if (FOnPlotClick) {
      // Put back before the handler is called, so that the view is in its normal state when
      // outside code runs.
      FView->setRubberBand(Band);
      QChart* Chart = FView->chart();
      // From viewport pixels to the scene, on to the chart's coordinates and from there to axis
      // values.
      FOnPlotClick(Chart->mapToValue(Chart->mapFromScene(FView->mapToScene(M->position().toPoint()))));
      return true;
    }
    QXYSeries* Hit = nullptr;
    QPointF HitPoint;
    NearestPoint(M->position(), Hit, HitPoint);
    if (Hit != nullptr) {
      FView->setRubberBand(Band);
      emit Hit->clicked(HitPoint);
      return true;
    }
    FReplaying = true;
    QWidget* Port = FView->viewport();
    // The given-again events carry the times of the user's own: they pass through the pointer's
    // record of its last press, and a second click soon after must still make a double click.
    QMouseEvent Press(QEvent::MouseButtonPress, FPress, Port->mapToGlobal(FPress), Qt::LeftButton, Qt::LeftButton,
                      M->modifiers(), M->pointingDevice());
    Press.setTimestamp(FPressTime);
    QCoreApplication::sendEvent(Port, &Press);
    QMouseEvent Release(QEvent::MouseButtonRelease, M->position(), M->globalPosition(), Qt::LeftButton, Qt::NoButton,
                        M->modifiers(), M->pointingDevice());
    Release.setTimestamp(M->timestamp());
    QCoreApplication::sendEvent(Port, &Release);
    FReplaying = false;
    // Only after both events, or the view would start a band on the repeated press as well.
    FView->setRubberBand(Band);
    return true;
  }

 private:
  // The shown point nearest to At (viewport pixels), of the topmost series when several are as
  // near; none farther than its marker's radius and a few pixels.
  void NearestPoint(const QPointF& At, QXYSeries*& Hit, QPointF& Point) const {
    double Best = std::numeric_limits<double>::infinity();
    const auto All = FView->chart()->series();
    for (QAbstractSeries* A : All) {
      auto* S = qobject_cast<QXYSeries*>(A);
      if (S == nullptr || !S->isVisible()) continue;
      // A marker of size 10 can be hit up to 5 + 4 = 9 pixels from its centre; a line without
      // visible points only within 4 pixels of a data point.
      const double Reach = (qobject_cast<QScatterSeries*>(S) || S->pointsVisible() ? S->markerSize() / 2 : 0) + 4;
      for (int i = 0; i < S->count(); ++i) {
        const QPointF P = FView->mapFromScene(FView->chart()->mapToPosition(S->at(i), S));
        const double d = std::hypot(P.x() - At.x(), P.y() - At.y());
        if (d <= Reach && d <= Best) {
          Best = d;
          Hit = S;
          Point = S->at(i);
        }
      }
    }
  }

  QChartView* FView;
  std::function<void(QPointF)> FOnPlotClick;
  QPointF FPress;
  quint64 FPressTime = 0;
  bool FBanded = false;
  bool FReplaying = false;
};

}  // namespace

void SetZoomRubberBand(QChartView* View, std::function<void(QPointF)> OnPlotClick) {
  View->setRubberBand(QChartView::RectangleRubberBand);
  // The filter is a child of the view and is deleted with it. Each call installs another one, so
  // call this once for a view.
  View->viewport()->installEventFilter(new TClickThroughZoom(View, std::move(OnPlotClick)));
}

// ---- drawing into a page ---------------------------------------------------------------------

namespace {

// Gives a widget a size for drawing it, also when it is hidden: a hidden widget gets its resize
// event only when shown, and a hidden chart view leaves its chart at the size it had.
void SizeForDrawing(QWidget* W, const QSize& Size) {
  const QSize Old = W->size();
  W->resize(Size);
  QResizeEvent Event(Size, Old);
  QCoreApplication::sendEvent(W, &Event);
  // Size and scene rectangle are set directly, and the pending layout is carried out at once, so
  // that the caller can draw right after this. The null receiver means that waiting layout
  // requests of other objects are delivered too.
  if (auto* View = qobject_cast<QChartView*>(W)) {
    View->chart()->resize(QSizeF(Size));
    View->setSceneRect(View->chart()->geometry());
    // The chart lays out its axes and plot on a posted request.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (View->chart()->layout()) View->chart()->layout()->activate();
  }
}

}  // namespace

namespace {

// Kept on the chart itself: the lines are stored unbroken, so that they can be broken anew at each
// width.
const char WrappedTitleLines[] = "telvoWrappedTitleLines";
const char WrappedTitleHooked[] = "telvoWrappedTitleHooked";

// The lines broken at blanks to fit Width in Font; leading blanks of a line stay with its first
// piece. As HTML with the blanks kept.
QString WrappedTitleHtml(const QStringList& Lines, const QFont& Font, qreal Width) {
  const QFontMetricsF M(Font);
  QStringList Out;
  for (const QString& Line : Lines) {
    if (M.horizontalAdvance(Line) <= Width) {
      Out << Line;
      continue;
    }
    QString Piece;
    qsizetype i = 0;
    while (i < Line.size() && Line[i] == u' ') Piece += Line[i++];
    const QStringList Words = Line.mid(i).split(u' ');
    for (const QString& W : Words) {
      // While the piece holds nothing but the leading blanks, the word is added without a further
      // blank, which keeps the indent exact.
      const QString Wider = Piece.trimmed().isEmpty() ? Piece + W : Piece + u' ' + W;
      // Breaks only after a word, so an overlong first word does not leave an empty line before
      // it.
      if (!Piece.trimmed().isEmpty() && M.horizontalAdvance(Wider) > Width) {
        Out << Piece;
        Piece = W;
      } else {
        Piece = Wider;
      }
    }
    Out << Piece;
  }
  QStringList Html;
  // Escaping has to come first, or the ampersand of each inserted &nbsp; would be escaped too. The
  // fixed blanks also keep the text from being broken again at other places.
  for (const QString& L : Out) Html << L.toHtmlEscaped().replace(u' ', QStringLiteral("&nbsp;"));
  return Html.join(QStringLiteral("<br>"));
}

void RewrapChartTitle(QChart* Chart) {
  const QStringList Lines = Chart->property(WrappedTitleLines).toStringList();
  const QMarginsF Margins = Chart->margins();
  const qreal Width = Chart->size().width() - Margins.left() - Margins.right() - 8;
  const QString Html = WrappedTitleHtml(Lines, Chart->titleFont(), std::max<qreal>(Width, 40));
  // An unchanged title is not set again, which would ask for another layout on each change of
  // size.
  if (Chart->title() != Html) Chart->setTitle(Html);
}

}  // namespace

void SetWrappedChartTitle(QChart* Chart, const QStringList& Lines) {
  Chart->setProperty(WrappedTitleLines, Lines);
  // Connected once per chart; later calls just replace the stored lines and break them again.
  if (!Chart->property(WrappedTitleHooked).toBool()) {
    Chart->setProperty(WrappedTitleHooked, true);
    QObject::connect(Chart, &QGraphicsWidget::geometryChanged, Chart, [Chart] { RewrapChartTitle(Chart); });
  }
  RewrapChartTitle(Chart);
}

// Gives the lines as they were set, since the chart's own title holds the broken HTML; empty if
// none were set.
QStringList WrappedChartTitleLines(const QChart* Chart) { return Chart->property(WrappedTitleLines).toStringList(); }

namespace {

const char WrappedAxisText[] = "telvoWrappedAxisTitle";
const char WrappedAxisHooked[] = "telvoWrappedAxisHooked";

// The plot's width is the limit, which suits an axis whose title runs horizontally.
void RewrapAxisTitle(const QChart* Chart, QAbstractAxis* Axis) {
  const QString Html = WrappedTitleHtml({Axis->property(WrappedAxisText).toString()}, Axis->titleFont(),
                                        std::max<qreal>(Chart->plotArea().width() - 8, 40));
  if (Axis->titleText() != Html) Axis->setTitleText(Html);
}

}  // namespace

void SetWrappedAxisTitle(QChart* Chart, QAbstractAxis* Axis, const QString& Text) {
  Axis->setProperty(WrappedAxisText, Text);
  if (!Axis->property(WrappedAxisHooked).toBool()) {
    Axis->setProperty(WrappedAxisHooked, true);
    // The axis is the context, so the connection ends when the axis is deleted, even if the chart
    // lives on.
    QObject::connect(Chart, &QChart::plotAreaChanged, Axis, [Chart, Axis] { RewrapAxisTitle(Chart, Axis); });
  }
  RewrapAxisTitle(Chart, Axis);
}

QString WrappedAxisTitle(const QAbstractAxis* Axis) {
  const QVariant Text = Axis->property(WrappedAxisText);
  // Validity is tested rather than emptiness: an empty text set through SetWrappedAxisTitle counts
  // as set, and only an axis without one gives its own title.
  return Text.isValid() ? Text.toString() : Axis->titleText();
}

// Draws on a transparent ground, so that only the shape covers the chart. Closed shapes are filled
// with Colour inside a black outline; the two crosses are drawn in Colour itself, and only they
// use Width.
QImage PointerImage(TPointerStyle Style, const QColor& Colour, int Size, int Width) {
  QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in from the border, so that the outline, one pixel wide, lies wholly inside the
  // image: for Size 10 from 0.5 to 9.5, with the middle at 5.
  const double a = 0.5, b = Size - 0.5, m = Size / 2.0;
  const auto Filled = [&](const QPolygonF& Shape) {
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Colour);
    P.drawPolygon(Shape);
  };
  switch (Style) {
    case TPointerStyle::Rectangle: Filled(QPolygonF(QRectF(a, a, b - a, b - a))); break;
    case TPointerStyle::Circle:
      P.setPen(QPen(Qt::black, 1));
      P.setBrush(Colour);
      P.drawEllipse(QRectF(a, a, b - a, b - a));
      break;
    case TPointerStyle::Triangle: Filled(QPolygonF({QPointF(m, a), QPointF(b, b), QPointF(a, b)})); break;
    case TPointerStyle::DownTriangle: Filled(QPolygonF({QPointF(a, a), QPointF(b, a), QPointF(m, b)})); break;
    case TPointerStyle::Diamond: Filled(QPolygonF({QPointF(m, a), QPointF(b, m), QPointF(m, b), QPointF(a, m)})); break;
    case TPointerStyle::Star: {
      QPolygonF Star;
      for (int k = 0; k < 10; ++k) {
        // Ten corners 36 degrees apart, starting at the top, alternate between the full radius and
        // 0.4 of it: 4.5 and 1.8 for Size 10.
        const double r = (k % 2 == 0 ? m - a : (m - a) * 0.4), Angle = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
        Star << QPointF(m + r * std::cos(Angle), m + r * std::sin(Angle));
      }
      Filled(Star);
      break;
    }
    case TPointerStyle::Cross:
    case TPointerStyle::DiagonalCross: {
      P.setPen(QPen(Colour, Width, Qt::SolidLine, Qt::FlatCap));
      // Drawn in by half the pen's width to leave room for the slanted ends: Size 10 and Width 2
      // run from 1 to 9.
      const double e = Width / 2.0, f = Size - Width / 2.0;
      if (Style == TPointerStyle::Cross) {
        P.drawLine(QPointF(m, 0), QPointF(m, Size));
        P.drawLine(QPointF(0, m), QPointF(Size, m));
      } else {
        P.drawLine(QPointF(e, e), QPointF(f, f));
        P.drawLine(QPointF(e, f), QPointF(f, e));
      }
      break;
    }
  }
  return Image;
}

// The picture is made with the series' present colour, so a later change of colour needs another
// call. Size and visible points also widen the reach of a click in NearestPoint.
void SetPointerStyle(QXYSeries* Series, TPointerStyle Style, int Size, int Width) {
  Series->setMarkerSize(Size);
  Series->setLightMarker(PointerImage(Style, Series->color(), Size, Width));
  Series->setPointsVisible(true);
}

void SetDiagonalCrossPointers(QXYSeries* Series, int Size, int Width) {
  SetPointerStyle(Series, TPointerStyle::DiagonalCross, Size, Width);
}

void PaintChart(QWidget* Chart, QPainter& Painter, const QRect& Target) {
  if (!Chart || Target.isEmpty()) return;
  // Drawn at the target's proportions, neither stretched nor a small picture in its corner: at
  // its own size when that has them (a picture of the window), else at the size of a large
  // window with the target's proportions, so that the lettering keeps its size on the page.
  const QSize Shown = Chart->size();
  const double Aspect = static_cast<double>(Target.width()) / Target.height();
  QSize Size = Shown;
  // The shown size is kept if it is at least 200 by 150 and its proportions are within 2 percent
  // of the target's: 800 by 600 serves a target of 400 by 300.
  if (Shown.width() < 200 || Shown.height() < 150 ||
      std::fabs(static_cast<double>(Shown.width()) / Shown.height() - Aspect) > 0.02 * Aspect) {
    // A narrow target gets a longer drawing, so that its short side still holds the axis titles.
    const double Long = std::max(1200.0, 560.0 * std::max(Aspect, 1 / Aspect));
    // A target of 400 by 100 has the aspect 4 and gets 2240 by 560; a square one gets 1200 by
    // 1200.
    Size = Aspect >= 1 ? QSize(static_cast<int>(Long), static_cast<int>(std::lround(Long / Aspect)))
                       : QSize(static_cast<int>(std::lround(Long * Aspect)), static_cast<int>(Long));
    Size = Size.expandedTo(QSize(1, 1));
  }
  Painter.save();
  Painter.fillRect(Target, Qt::white);
  // Our own charts draw themselves at any size without being resized: a chart on a page that was
  // never shown would be laid out again at that page's unshown size while it draws.
  auto* Bars = qobject_cast<TBarChart*>(Chart);
  auto* Grid = qobject_cast<TColourGrid*>(Chart);
  auto* Rose = qobject_cast<TPolarRoseChart*>(Chart);
  if (Bars || Grid || Rose) {
    // Three image pixels for each drawing unit keep the picture sharp on paper, and the painter's
    // scale of 3 lets the charts go on working in their normal units.
    QImage Image(Size * 3, QImage::Format_RGB32);
    Image.fill(Qt::white);
    {
      // The block ends this painter before the image is drawn onto the page.
      QPainter ImagePainter(&Image);
      ImagePainter.setRenderHint(QPainter::Antialiasing);
      ImagePainter.scale(3, 3);
      const QRect Own(QPoint(), Size);
      if (Bars) Bars->Render(ImagePainter, Own);
      if (Grid) Grid->Render(ImagePainter, Own);
      if (Rose) Rose->Render(ImagePainter, Own);
    }
    Painter.drawImage(QRectF(Target), Image);
    Painter.restore();
    return;
  }
  // Other widgets really are resized, so from here on size and colours have to be put back before
  // returning.
  SizeForDrawing(Chart, Size);
  // A Qt chart is painted on white for the page, then given its own ground back.
  auto* View = qobject_cast<QChartView*>(Chart);
  const QBrush Ground = View ? View->chart()->backgroundBrush() : QBrush();
  const QBrush ViewGround = View ? View->backgroundBrush() : QBrush();
  if (View) {
    View->chart()->setBackgroundBrush(Qt::white);
    View->setBackgroundBrush(Qt::white);
  }
  // Taken from the widget and not from Size, because its minimum or maximum size may have limited
  // the resizing.
  QImage Image(Chart->size() * 3, QImage::Format_RGB32);
  Image.fill(Qt::white);
  {
    QPainter ImagePainter(&Image);
    ImagePainter.setRenderHint(QPainter::Antialiasing);
    ImagePainter.scale(3, 3);
    if (View)
      View->scene()->render(&ImagePainter, QRectF(QPointF(0, 0), QSizeF(Chart->size())),
                            View->chart()->geometry());
    else
      Chart->render(&ImagePainter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  Painter.drawImage(QRectF(Target), Image);
  if (View) {
    View->chart()->setBackgroundBrush(Ground);
    View->setBackgroundBrush(ViewGround);
  }
  Painter.restore();
  // Restores the size on the screen and, for a chart view, lays the chart out for it again.
  SizeForDrawing(Chart, Shown);
}

}  // namespace telvo
