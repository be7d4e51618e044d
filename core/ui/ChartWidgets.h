#pragma once
// Chart pieces that Qt Charts does not offer, shared by the result windows:
//   - TBarChart, a bar chart drawn flat or in pseudo-3-D (each series a row in depth, the last
//     series in front), with the view moves of a 3-D chart (offsets, rotation, elevation, zoom),
//     null points, stacked bars, a legend (optionally of check boxes that switch the series on
//     and off), title and subtitle lines and clicks on bars;
//   - TErrorBars, vertical error bars laid over a Qt chart, belonging to a host series that gives
//     them their legend entry, axes and visibility;
//   - TColourGrid, a grid of values drawn as coloured cells over two axes with a colour legend
//     (spectrograms, matrices);
//   - PaintChart, which draws a chart widget into a rectangle of a page or picture.
// A value that is not available (NaN or negative infinity) is a null point: nothing is drawn.

#include <QColor>
#include <QGraphicsObject>
#include <QImage>
#include <QPen>
#include <QPolygonF>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <cstdint>
#include <functional>
#include <vector>

class QAbstractAxis;
class QChart;
class QChartView;
class QXYSeries;

namespace telvo {

bool IsNullChartValue(double Value);

struct TBarSeries {
  QString Title;
  QColor Color;
  std::vector<double> Values;  // one a label
  bool Active = true;
};

// The 3-D view of a bar chart. Rotation and Elevation are in degrees within 270 .. 360, Zoom in
// percent within 0 .. 500; an orthogonal view ignores rotation and elevation.
struct TChart3DView {
  bool View3D = false;
  bool Orthogonal = true;
  int Rotation = 345;
  int Elevation = 345;
  int Zoom = 100;
  int HorizOffset = 0;
  int VertOffset = 0;
  // Moves kept within the limits above.
  void Rotate(int Degrees);
  void Elevate(int Degrees);
  void ZoomBy(int Percent);
};

class TBarChart : public QWidget {
  Q_OBJECT
 public:
  explicit TBarChart(QWidget* Parent = nullptr);

  // The points' labels; every series has one value a label (missing values are null).
  void SetLabels(const QStringList& Labels);
  const QStringList& Labels() const { return FLabels; }
  int AddSeries(const QString& Title, const QColor& Color);
  void ClearSeries() { FSeries.clear(); }
  int SeriesCount() const { return static_cast<int>(FSeries.size()); }
  TBarSeries& Series(int Index) { return FSeries.at(static_cast<std::size_t>(Index)); }
  const TBarSeries& Series(int Index) const { return FSeries.at(static_cast<std::size_t>(Index)); }
  void SetValue(int SeriesIndex, int Point, double Value);
  // Times > 0: the last series moves to the front Times times; Times < 0: the first to the back.
  void RotateSeries(int Times);

  // The left axis: automatic (over the active values) or the range set.
  void SetAxisRange(double Min, double Max);
  void SetAutomaticAxis() { FAutomaticAxis = true; }
  bool AutomaticAxis() const { return FAutomaticAxis; }
  // The range the left axis shows now.
  std::pair<double, double> AxisRange() const;

  QStringList Title;
  QStringList SubTitle;
  QString LeftAxisTitle;
  QString BottomAxisTitle;
  bool Stacked = false;
  // Not stacked: the series' bars of a label stand side by side in its slot instead of one row
  // of depth per series (where a taller front bar hides the ones behind it).
  bool SideBySide = false;
  bool LegendVisible = true;
  // The legend's entries are check boxes: a click switches its series on and off.
  bool LegendCheckBoxes = false;
  // The labels under the bars turned 90 degrees, reading upwards (long or many labels).
  bool VerticalBottomLabels = false;
  int BarWidthPercent = 70;
  std::optional<double> YOrigin;  // bars start here; without, at the bottom of the axis
  TChart3DView View;

  // Draws the chart as it is shown into Target of Painter (printing, pictures).
  void Render(QPainter& Painter, const QRect& Target) const;
  // The bar under Pos (widget coordinates): True with its series and point.
  bool BarAt(QPoint Pos, int& SeriesIndex, int& Point) const;
  // The legend entry under Pos (widget coordinates); -1 for none.
  int LegendEntryAt(QPoint Pos) const;

 signals:
  void SeriesClicked(int SeriesIndex, int Point, QPoint GlobalPos);
  // A legend check box was clicked; its series has already been switched.
  void LegendClicked(int SeriesIndex);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  struct TLayout;
  TLayout Layout(const QRect& Area) const;
  int BottomLabelsHeight(const QFontMetrics& Fm) const;
  void Draw(QPainter& Painter, const QRect& Area, std::vector<std::pair<QPolygonF, QPoint>>* Hits) const;

  QStringList FLabels;
  std::vector<TBarSeries> FSeries;
  bool FAutomaticAxis = true;
  double FAxisMin = 0;
  double FAxisMax = 1;
  std::vector<std::pair<QPolygonF, QPoint>> FHits;  // faces drawn on the screen, for clicks
};

// Vertical error bars over a Qt chart: at X, from Centre − HalfLength to Centre + HalfLength,
// with end caps WidthPercent of the distance between neighbouring X values wide. They use the
// axes of Host (an empty series added to the chart, which gives the legend entry) and are shown
// while Host is visible. Bars with a null centre or half-length are left out.
class TErrorBars : public QGraphicsObject {
  Q_OBJECT
 public:
  // A bar from Centre − Lower to Centre + Upper at X.
  struct TBar {
    TBar() = default;
    TBar(double AX, double ACentre, double HalfLength)
        : X(AX), Centre(ACentre), Lower(HalfLength), Upper(HalfLength) {}
    static TBar Asymmetric(double X, double Centre, double Lower, double Upper) {
      TBar B(X, Centre, Lower);
      B.Upper = Upper;
      return B;
    }
    double X = 0;
    double Centre = 0;
    double Lower = 0;
    double Upper = 0;
  };
  TErrorBars(QChart* Chart, QXYSeries* Host);

  void SetBars(std::vector<TBar> Bars);
  const std::vector<TBar>& Bars() const { return FBars; }
  QXYSeries* Host() const { return FHost; }
  QPen Pen;
  int WidthPercent = 15;

  QRectF boundingRect() const override;
  void paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget* Widget) override;

 private:
  QChart* FChart;
  QXYSeries* FHost;
  std::vector<TBar> FBars;
};

// A grid of values, Columns along the bottom axis and Rows up the left axis, each cell coloured
// by its value on a rainbow palette from Minimum (blue) to Maximum (red); MidBalance places the
// palette's middle colour (green) at that fraction of the range. Long grids are thinned to the
// largest value of each plot pixel column, so a peak is never lost. The shown part of the axes can
// be narrower than the data.
class TColourGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TColourGrid(QWidget* Parent = nullptr);

  // Values[c * Rows + r] is the cell of column c and row r; column c lies at X0 + c x DX, row r
  // at Y0 + r x DY. The colour range becomes 0 .. the largest value (a peak-hold scale).
  void SetData(int Columns, int Rows, std::vector<float> Values, double X0, double DX, double Y0,
               double DY);
  void Clear();
  int Columns() const { return FColumns; }
  int Rows() const { return FRows; }
  void SetColourRange(double Minimum, double Maximum);
  double Minimum() const { return FMin; }
  double Maximum() const { return FMax; }
  // The part of the axes shown (defaults: the whole data).
  void SetXRange(double Min, double Max);
  void SetYRange(double Min, double Max);
  QColor ColourOf(double Value) const;

  QString Title;
  QString BottomAxisTitle;
  QString LeftAxisTitle;
  // With a title the column labels and the title stand above the plot instead of below it.
  QString TopAxisTitle;
  // Written up the right side of the plot, turned like the left one but reading downwards.
  QString RightAxisTitle;
  double MidBalance = 0.5;
  int LegendItems = 20;
  bool ShowLegend = true;
  // A line around every cell.
  bool CellLines = false;
  // The colour of a value, when not the rainbow palette over the colour range.
  std::function<QColor(double Value)> Palette;
  // Labels at the middle of every column and row (a matrix), instead of five numbers an axis.
  std::function<QString(int Column)> ColumnLabel;
  std::function<QString(int Row)> RowLabel;

  void Render(QPainter& Painter, const QRect& Target) const;
  // The plot area within the widget.
  QRect PlotArea() const;
  // The cell under a point of the widget; Row counts from the bottom. False outside the cells.
  bool CellAt(const QPoint& Point, int& Column, int& Row) const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void Draw(QPainter& Painter, const QRect& Area) const;
  QRect PlotIn(const QRect& Area, const QFontMetrics& M) const;
  QImage ImageFor(double XMin, double XMax, int Width) const;
  int FColumns = 0, FRows = 0;
  std::vector<float> FValues;
  double FX0 = 0, FDX = 1, FY0 = 0, FDY = 1;
  double FMin = 0, FMax = 1;
  double FXMin = 0, FXMax = 1, FYMin = 0, FYMax = 1;
};

// Sets Chart's title to Lines. Qt cuts a title wider than its chart down to its first letters: a
// line wider than the chart is broken at blanks instead, again at every change of the chart's
// size, so that every line stays whole. The title is then those lines as HTML (blanks kept).
void SetWrappedChartTitle(QChart* Chart, const QStringList& Lines);
// The lines last given to SetWrappedChartTitle.
QStringList WrappedChartTitleLines(const QChart* Chart);
// The same for the title of a horizontal axis of Chart, broken to the width of the plot.
void SetWrappedAxisTitle(QChart* Chart, QAbstractAxis* Axis, const QString& Text);
// The text last given to SetWrappedAxisTitle (the axis' own title text when none was given).
QString WrappedAxisTitle(const QAbstractAxis* Axis);

// The legend entries of Chart's line and point series become check boxes of their series: a
// click on an entry switches its series on or off, and a series switched off keeps its entry,
// greyed, with an empty box. The boxes follow the series also when a command shows or hides them.
// Call again after adding series (entries already set up are left as they are).
void SetLegendCheckBoxes(QChart* Chart);

// Lays Chart's legend under the plot in as many rows as its entries need at the chart's width
// (a legend beside or above the plot cuts entries that do not fit). The rows follow the chart's
// size; with Widest given, every entry counts as wide as that text (entries whose texts change
// while shown), else as its own text. Call again after the series change.
void SetLegendRowsBelow(QChart* Chart, const QString& Widest = {});

// The point marks of a chart series. Qt's series offer only a few filled shapes: these are drawn
// as pictures of Size pixels. The filled ones take the series' colour with a black outline, the
// crosses are lines Width wide in the series' colour.
enum class TPointerStyle : uint8_t { Rectangle, Circle, Triangle, DownTriangle, Cross, DiagonalCross, Star, Diamond };
QImage PointerImage(TPointerStyle Style, const QColor& Colour, int Size, int Width);
void SetPointerStyle(QXYSeries* Series, TPointerStyle Style, int Size, int Width = 1);

// Shows the points of Series as diagonal crosses of Size pixels drawn with lines Width wide in the
// series' colour.
void SetDiagonalCrossPointers(QXYSeries* Series, int Size, int Width);

// A drag over the plot of View zooms into the dragged rectangle, while a click without a drag
// reaches the series under the pointer (their clicked signals), as on a chart without zoom; or,
// when OnPlotClick is given, that handler with the axes' values at the pointer.
void SetZoomRubberBand(QChartView* View, std::function<void(QPointF)> OnPlotClick = {});

// Draws Chart (a TBarChart, a QChartView or any widget) on a white ground stretched into Target:
// at its own pixel size, scaled.
void PaintChart(QWidget* Chart, QPainter& Painter, const QRect& Target);

}  // namespace telvo
