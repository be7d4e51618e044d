#pragma once
// TPolarRoseChart: the polar "rose" chart that Qt Charts lacks, shared by the result windows that
// show levels over directions (the reflectogram's direction roses, the decay roses, directivity
// plots). Each series is a list of points at an angle (degrees) and a radius in the chart's
// radius range (the range's bottom at the centre, its top on the rim); its points are joined in
// order, each segment in the colour of the point it ends at, and a null point breaks the line.
// A series may close its curve, or show its points as markers. Optional: a legend with check
// boxes (clicks switch series on and off and are reported), a head pictogram in the top-left
// corner that shows how the rose is oriented, a title, a foot line and titles left and right.

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

namespace telvo {

struct TPolarPoint {
  double Angle = 0;   // degrees
  double Radius = 0;  // in the chart's radius units
  QColor Color;       // invalid: the series' colour
  bool Null = false;  // not drawn; the line breaks here
};

struct TPolarSeries {
  QString Title;
  QColor Color;
  std::vector<TPolarPoint> Points;
  bool Active = true;
  bool Circled = false;     // the last point joins the first
  bool ShowPoints = false;  // a marker on each point
  bool ShowLines = true;
  int PenWidth = 1;
};

class TPolarRoseChart : public QWidget {
  Q_OBJECT
 public:
  enum class THead { None, Top, Side };

  explicit TPolarRoseChart(QWidget* Parent = nullptr);

  int AddSeries(const QString& Title, const QColor& Color);
  void ClearSeries() { FSeries.clear(); }
  int SeriesCount() const { return static_cast<int>(FSeries.size()); }
  TPolarSeries& Series(int Index) { return FSeries.at(static_cast<std::size_t>(Index)); }
  const TPolarSeries& Series(int Index) const { return FSeries.at(static_cast<std::size_t>(Index)); }

  void SetRadiusRange(double Min, double Max);
  double RadiusMin() const { return FMin; }
  double RadiusMax() const { return FMax; }

  // Added to every angle before drawing; ClockWise turns the angles the other way round.
  double RotationAngle = 0;
  bool ClockWise = false;
  bool LegendVisible = false;
  // The legend's entries are radio buttons: a click makes its series the only active one.
  // Otherwise they are check boxes that switch their series on and off.
  bool LegendRadio = false;
  int LegendWidth = 92;
  THead Head = THead::None;
  QString Title;
  QString Foot;
  // Written beside the rose, left and right of it, centred on its height.
  QString LeftTitle, RightTitle;

  // Draws the chart as shown into Target (printing, pictures).
  void Render(QPainter& Painter, const QRect& Target) const;
  // Where a point lies in a chart drawn into Area.
  QPointF PointPosition(const QRect& Area, double Angle, double Radius) const;
  // The point nearest to Pos (widget coordinates, within a few pixels) of the active series.
  bool PointAt(QPoint Pos, int& SeriesIndex, int& Point) const;
  // The legend entry under Pos; -1 for none.
  int LegendEntryAt(QPoint Pos) const;

 signals:
  void PointClicked(int SeriesIndex, int Point);
  // A legend check box was clicked; the series has already been switched.
  void LegendClicked(int SeriesIndex, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  struct TLayout {
    QRectF Plot;  // the square of the rose
    QRectF Legend;
    QRectF TitleBox, FootBox, LeftBox, RightBox;
  };
  TLayout Layout(const QRect& Area) const;
  void Draw(QPainter& P, const QRect& Area) const;
  void DrawHead(QPainter& P, const QRectF& Box) const;

  std::vector<TPolarSeries> FSeries;
  double FMin = 0;
  double FMax = 1;
};

}  // namespace telvo
