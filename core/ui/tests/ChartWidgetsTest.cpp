#include "core/ui/ChartWidgets.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>
#include <QWindow>

#include <cmath>
#include <limits>

#include "core/ui/tests/ChartTexts.h"
#include "core/ui/tests/TextRecorder.h"
#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

class ChartWidgets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
};

// A left-button drag over the chart from one pair of axis values to another.
void DragOver(QChartView& View, QAbstractSeries* Series, QPointF FromValue, QPointF ToValue) {
  QChart* Chart = View.chart();
  const QPoint From = View.mapFromScene(Chart->mapToPosition(FromValue, Series));
  const QPoint To = View.mapFromScene(Chart->mapToPosition(ToValue, Series));
  QTest::mousePress(View.viewport(), Qt::LeftButton, {}, From);
  QMouseEvent Move(QEvent::MouseMove, To, View.viewport()->mapToGlobal(To), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(View.viewport(), &Move);
  QTest::mouseRelease(View.viewport(), Qt::LeftButton, {}, To);
}

int CountColour(const QImage& Image, QColor C) {
  int n = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      if (Image.pixelColor(x, y) == C) ++n;
  return n;
}

TEST_F(ChartWidgets, SeriesRingNullPointsAndAutomaticAxis) {
  TBarChart Chart;
  Chart.SetLabels({"63", "125", "250"});
  for (int s = 0; s < 3; ++s) Chart.AddSeries(QString("R%1").arg(s + 1), Qt::red);
  Chart.RotateSeries(1);  // the last to the front
  EXPECT_EQ(Chart.Series(0).Title, "R3");
  Chart.RotateSeries(-1);  // and back
  EXPECT_EQ(Chart.Series(2).Title, "R3");
  Chart.RotateSeries(4);  // a whole turn plus one
  EXPECT_EQ(Chart.Series(0).Title, "R3");

  // Null values take no part in the automatic range; inactive series neither.
  Chart.SetValue(0, 0, 12);
  Chart.SetValue(0, 1, -std::numeric_limits<double>::infinity());
  Chart.SetValue(1, 2, 31);
  Chart.SetValue(2, 0, 500);
  Chart.Series(2).Active = false;
  auto [Lo, Hi] = Chart.AxisRange();
  EXPECT_LE(Lo, 12);
  EXPECT_GE(Hi, 31);
  EXPECT_LT(Hi, 100);
  Chart.SetAxisRange(-5, 7);
  EXPECT_EQ(Chart.AxisRange(), std::make_pair(-5.0, 7.0));

  TChart3DView V;
  V.Rotate(100);
  V.Elevate(-200);
  V.ZoomBy(-300);
  EXPECT_EQ(V.Rotation, 360);
  EXPECT_EQ(V.Elevation, 270);
  EXPECT_EQ(V.Zoom, 0);
}

TEST_F(ChartWidgets, FlatAndDepthDrawingAndClicks) {
  TBarChart Chart;
  Chart.resize(400, 300);
  Chart.SetLabels({"a", "b"});
  const QColor Front(200, 0, 0), Back(0, 0, 200);
  Chart.AddSeries("back", Back);
  Chart.AddSeries("front", Front);
  for (int s = 0; s < 2; ++s)
    for (int p = 0; p < 2; ++p) Chart.SetValue(s, p, 10);
  Chart.SetAxisRange(0, 20);
  Chart.LegendVisible = false;
  Chart.show();

  // Flat: equal bars on top of each other, the last series covers the first.
  QImage Flat = Chart.grab().toImage();
  EXPECT_GT(CountColour(Flat, Front), 1000);
  EXPECT_EQ(CountColour(Flat, Back), 0);

  // In depth the series behind shows beside the front one.
  Chart.View.View3D = true;
  QImage Deep = Chart.grab().toImage();
  EXPECT_GT(CountColour(Deep, Front), 500);
  EXPECT_GT(CountColour(Deep, Back), 100);

  // A click on a front bar names its series and point.
  Chart.View.View3D = false;
  Chart.repaint();
  QSignalSpy Spy(&Chart, &TBarChart::SeriesClicked);
  int s = -1, p = -1;
  bool Found = false;
  for (int x = 0; x < 400 && !Found; x += 4)
    if (Chart.BarAt(QPoint(x, 250), s, p)) Found = true;
  ASSERT_TRUE(Found);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(p, 0);
}

// Side by side, a short bar beside a taller one shows whole, flat or in depth, and a click on
// each names its own series.
TEST_F(ChartWidgets, SideBySideBarsHideNoSeries) {
  TBarChart Chart;
  Chart.resize(400, 300);
  Chart.SetLabels({"a", "b"});
  const QColor Short(0, 128, 0), Tall(0, 0, 255);
  Chart.AddSeries("short", Short);
  Chart.AddSeries("tall", Tall);
  for (int p = 0; p < 2; ++p) {
    Chart.SetValue(0, p, 5);
    Chart.SetValue(1, p, 10);
  }
  Chart.SetAxisRange(0, 20);
  Chart.LegendVisible = false;
  Chart.SideBySide = true;
  Chart.show();
  for (const bool Deep : {false, true}) {
    SCOPED_TRACE(Deep);
    Chart.View.View3D = Deep;
    const QImage I = Chart.grab().toImage();
    EXPECT_GT(CountColour(I, Short), 1000);
    EXPECT_GT(CountColour(I, Tall), 2000);
  }
  Chart.View.View3D = false;
  Chart.repaint();
  std::vector<int> Seen;
  int LastSeries = -1;
  for (int x = 0; x < 400; ++x) {
    int s = -1, p = -1;
    if (Chart.BarAt(QPoint(x, 260), s, p) && p == 0 && s != LastSeries) Seen.push_back(LastSeries = s);
  }
  EXPECT_EQ(Seen, std::vector<int>({0, 1}));  // left the first series, right the second
}

TEST_F(ChartWidgets, ZoomRubberBandPassesClicksToTheSeries) {
  for (const bool Scatter : {false, true}) {
    SCOPED_TRACE(Scatter ? "points" : "line");
    auto* Chart = new QChart;
    QXYSeries* Series = Scatter ? static_cast<QXYSeries*>(new QScatterSeries) : new QLineSeries;
    Series->append(1, 5);
    Series->append(2, 6);
    Series->setPointsVisible(true);
    Chart->addSeries(Series);
    Chart->createDefaultAxes();
    auto* Y = qobject_cast<QValueAxis*>(Chart->axes(Qt::Vertical).first());
    Chart->axes(Qt::Horizontal).first()->setRange(0, 3);
    Y->setRange(0, 10);
    QChartView View(Chart);
    SetZoomRubberBand(&View);
    View.resize(400, 300);
    View.show();
    QApplication::processEvents();
    QSignalSpy Clicks(Series, &QXYSeries::clicked);
    const QPoint At = View.mapFromScene(Chart->mapToPosition(QPointF(1, 5), Series));
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, At);
    ASSERT_EQ(Clicks.size(), 1);
    EXPECT_NEAR(Clicks.at(0).at(0).toPointF().x(), 1, 0.1);
    // The click zoomed nothing; a drag still zooms.
    EXPECT_EQ(Y->max(), 10);
    DragOver(View, Series, QPointF(0.5, 8), QPointF(2.5, 2));
    EXPECT_LT(Y->max(), 9);
  }
}

// With a plot-click handler a click without a drag reaches it, on a series or beside one, as
// the axes' values at the pointer; it zooms nothing and a drag still zooms without a click.
TEST_F(ChartWidgets, ZoomRubberBandGivesPlainClicksToItsHandler) {
  auto* Chart = new QChart;
  auto* Series = new QLineSeries;
  Series->append(1, 5);
  Series->append(2, 6);
  Chart->addSeries(Series);
  Chart->createDefaultAxes();
  auto* Y = qobject_cast<QValueAxis*>(Chart->axes(Qt::Vertical).first());
  Chart->axes(Qt::Horizontal).first()->setRange(0, 3);
  Y->setRange(0, 10);
  QChartView View(Chart);
  std::vector<QPointF> Clicked;
  SetZoomRubberBand(&View, [&](QPointF P) { Clicked.push_back(P); });
  View.resize(400, 300);
  View.show();
  QApplication::processEvents();
  QSignalSpy SeriesClicks(Series, &QXYSeries::clicked);
  for (const QPointF Value : {QPointF(1, 5), QPointF(2.5, 2)}) {
    const QPoint At = View.mapFromScene(Chart->mapToPosition(Value, Series));
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, At);
    ASSERT_FALSE(Clicked.empty());
    EXPECT_NEAR(Clicked.back().x(), Value.x(), 0.02);
    EXPECT_NEAR(Clicked.back().y(), Value.y(), 0.1);
  }
  EXPECT_EQ(Clicked.size(), 2u);
  EXPECT_EQ(SeriesClicks.size(), 0);
  EXPECT_EQ(Y->max(), 10);
  DragOver(View, Series, QPointF(0.5, 8), QPointF(2.5, 2));
  EXPECT_LT(Y->max(), 9);
  EXPECT_EQ(Clicked.size(), 2u);
}

TEST_F(ChartWidgets, ErrorBarsFollowTheirHostAndPrintIntoAPage) {
  auto* Chart = new QChart;
  auto* Line = new QLineSeries;
  Line->append(1, 5);
  Line->append(2, 6);
  auto* Host = new QLineSeries;
  Host->setName("Std. dev.");
  Chart->addSeries(Line);
  Chart->addSeries(Host);
  Chart->createDefaultAxes();
  Chart->axes(Qt::Vertical).first()->setRange(0, 10);
  Chart->axes(Qt::Horizontal).first()->setRange(0, 3);
  QChartView View(Chart);
  View.resize(400, 300);
  View.show();
  auto* Bars = new TErrorBars(Chart, Host);
  Bars->Pen = QPen(QColor(0, 160, 0), 3);
  Bars->SetBars({{1, 5, 2}, {2, std::nan(""), 1}});
  QApplication::processEvents();
  QImage Shown = View.grab().toImage();
  EXPECT_GT(CountColour(Shown, QColor(0, 160, 0)), 50);
  Host->setVisible(false);
  QApplication::processEvents();
  EXPECT_EQ(CountColour(View.grab().toImage(), QColor(0, 160, 0)), 0);

  // Drawn stretched into a larger page area on white.
  QImage Page(1000, 800, QImage::Format_RGB32);
  Page.fill(Qt::black);
  {
    QPainter P(&Page);
    PaintChart(&View, P, QRect(100, 100, 800, 600));
  }
  EXPECT_EQ(Page.pixelColor(50, 50), QColor(Qt::black));
  EXPECT_EQ(Page.pixelColor(105, 105), QColor(Qt::white));
}

}  // namespace
TEST_F(ChartWidgets, ColourGridKeepsPeaksWhenThinnedAndShowsItsRange) {
  TColourGrid Grid;
  Grid.resize(400, 300);
  // 10,000 columns of 4 rows: one peak in a single column must survive the thinning.
  std::vector<float> V(10000 * 4, 0.0f);
  V[7777 * 4 + 2] = 5;
  Grid.SetData(10000, 4, V, 0, 0.001, 0, 100);
  EXPECT_EQ(Grid.Maximum(), 5);  // peak hold
  EXPECT_EQ(Grid.Minimum(), 0);
  EXPECT_EQ(Grid.ColourOf(0).hue(), 240);  // blue at the bottom
  EXPECT_EQ(Grid.ColourOf(5).hue(), 0);    // red at the top
  Grid.MidBalance = 0.85;
  EXPECT_EQ(Grid.ColourOf(0.85 * 5).hue(), 120);  // green where the balance puts it
  // Saturated red pixels inside the plot (the legend's red box lies right of it).
  auto RedPixels = [&Grid] {
    QImage Image(400, 300, QImage::Format_RGB32);
    QPainter P(&Image);
    Grid.Render(P, Image.rect());
    P.end();
    int Red = 0;
    for (int y = 0; y < Image.height(); ++y)
      for (int x = 80; x < 280; ++x)
        Red += QColor(Image.pixel(x, y)).hue() == 0 && QColor(Image.pixel(x, y)).saturation() > 200;
    return Red;
  };
  EXPECT_GT(RedPixels(), 0);
  // A narrower shown range leaves the peak out.
  Grid.SetXRange(0, 5);
  EXPECT_EQ(RedPixels(), 0);
}

}  // namespace telvo

namespace telvo {
namespace {

// Each point mark is its own shape: which of the corners, the middles of the edges and the centre
// of the picture it covers.
TEST_F(ChartWidgets, PointerStylesCoverTheirOwnShape) {
  struct TCase {
    TPointerStyle Style;
    bool TopCorners, BottomCorners, EdgeMiddles, Centre;
  };
  const TCase Cases[] = {
      {TPointerStyle::Rectangle, true, true, true, true},       {TPointerStyle::Circle, false, false, true, true},
      {TPointerStyle::Triangle, false, true, false, true},      {TPointerStyle::DownTriangle, true, false, false, true},
      {TPointerStyle::Cross, false, false, true, true},         {TPointerStyle::DiagonalCross, true, true, false, true},
      {TPointerStyle::Star, false, false, false, true},         {TPointerStyle::Diamond, false, false, true, true}};
  const int Size = 15, e = 1, c = Size / 2;
  for (const TCase& C : Cases) {
    const QImage I = PointerImage(C.Style, Qt::red, Size, 2);
    const auto On = [&](int x, int y) { return qAlpha(I.pixel(x, y)) > 128; };
    const int Style = static_cast<int>(C.Style);
    EXPECT_EQ(On(e, e) && On(Size - 1 - e, e), C.TopCorners) << Style;
    EXPECT_EQ(On(e, Size - 1 - e) && On(Size - 1 - e, Size - 1 - e), C.BottomCorners) << Style;
    EXPECT_EQ(On(c, e) && On(e, c), C.EdgeMiddles) << Style;
    EXPECT_EQ(On(c, c), C.Centre) << Style;
  }
  // The series shows the picture at its points.
  QLineSeries S;
  S.setColor(Qt::blue);
  SetPointerStyle(&S, TPointerStyle::Diamond, 11);
  EXPECT_TRUE(S.pointsVisible());
  EXPECT_EQ(S.markerSize(), 11);
  EXPECT_EQ(S.lightMarker(), PointerImage(TPointerStyle::Diamond, Qt::blue, 11, 1));
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

// A title line wider than its chart is broken at blanks (Qt would cut it); on a wider chart it is
// whole again.
TEST_F(ChartWidgets, WrappedTitleKeepsEveryWordOfItsLines) {
  QChartView View(new QChart);
  View.resize(220, 300);
  View.show();
  QApplication::processEvents();
  const QString Long = "         Reflection: 2. order, 14. reflection of 126, source:2";
  SetWrappedChartTitle(View.chart(), {"First line", Long});
  QApplication::processEvents();
  const QString Narrow = View.chart()->title();
  EXPECT_GE(Narrow.count("<br>"), 2) << Narrow.toStdString();
  for (const QString& Word : Long.split(u' ', Qt::SkipEmptyParts)) EXPECT_TRUE(Narrow.contains(Word)) << Word.toStdString();
  EXPECT_TRUE(Narrow.startsWith("First&nbsp;line<br>&nbsp;&nbsp;")) << Narrow.toStdString();
  View.resize(900, 300);
  QApplication::processEvents();
  EXPECT_EQ(View.chart()->title().count("<br>"), 1) << View.chart()->title().toStdString();
  EXPECT_EQ(WrappedChartTitleLines(View.chart()), QStringList({"First line", Long}));
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

// Two clicks in the plot away from the series, soon one after the other as the window system
// delivers them: the view gets a double click (the first click, given again to the chart without
// the band, must not make the pointer forget when it was pressed).
TEST_F(ChartWidgets, ZoomRubberBandKeepsDoubleClicks) {
  auto* Chart = new QChart;
  auto* Series = new QLineSeries;
  Series->append(1, 5);
  Series->append(2, 6);
  Chart->addSeries(Series);
  Chart->createDefaultAxes();
  Chart->axes(Qt::Horizontal).first()->setRange(0, 3);
  Chart->axes(Qt::Vertical).first()->setRange(0, 10);
  QChartView View(Chart);
  SetZoomRubberBand(&View);
  View.resize(400, 300);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  int Doubles = 0;
  struct TCount : QObject {
    int* N;
    explicit TCount(int* Count) : N(Count) {}
    bool eventFilter(QObject*, QEvent* E) override {
      if (E->type() == QEvent::MouseButtonDblClick) ++*N;
      return false;
    }
  } Count(&Doubles);
  View.viewport()->installEventFilter(&Count);
  const QPointF At = View.viewport()->mapTo(&View, View.mapFromScene(Chart->mapToPosition(QPointF(2.5, 1), Series)));
  const QPointF Global = View.mapToGlobal(At);
  QWindow* Win = View.windowHandle();
  int t = 5000000;
  for (int Click = 0; Click < 2; ++Click) {
    qt_handleMouseEvent(Win, At, Global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, t += 30);
    qt_handleMouseEvent(Win, At, Global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, t += 30);
    QApplication::processEvents();
  }
  EXPECT_EQ(Doubles, 1);
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

// A bar chart whose legend entries are check boxes: a click on an entry switches its series off
// and on again; without the boxes a click there does nothing.
TEST_F(ChartWidgets, BarLegendCheckBoxesSwitchTheirSeries) {
  TBarChart Chart;
  Chart.resize(500, 300);
  Chart.Stacked = true;
  Chart.SetLabels({"a", "b"});
  Chart.AddSeries("Direct", Qt::red);
  Chart.AddSeries("Late", Qt::blue);
  Chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Chart));
  // The middle of the second entry's line.
  QPoint Late;
  for (int y = 0; y < Chart.height() && Late.isNull(); ++y)
    if (Chart.LegendEntryAt(QPoint(Chart.width() - 20, y)) == 1) Late = QPoint(Chart.width() - 20, y + 4);
  ASSERT_FALSE(Late.isNull());
  QSignalSpy Spy(&Chart, &TBarChart::LegendClicked);
  QTest::mouseClick(&Chart, Qt::LeftButton, {}, Late);
  EXPECT_EQ(Spy.count(), 0);
  EXPECT_TRUE(Chart.Series(1).Active);
  Chart.LegendCheckBoxes = true;
  Chart.repaint();
  for (const bool Expected : {false, true}) {
    QTest::mouseClick(&Chart, Qt::LeftButton, {}, Late);
    EXPECT_EQ(Chart.Series(1).Active, Expected);
    EXPECT_TRUE(Chart.Series(0).Active);
  }
  ASSERT_EQ(Spy.count(), 2);
  EXPECT_EQ(Spy.at(0).at(0).toInt(), 1);
}

// Turned bottom labels read upwards and keep the axis title below them; a colour grid writes its
// right axis title down the right side of the plot.
TEST_F(ChartWidgets, TurnedBottomLabelsAndTheRightAxisTitle) {
  TBarChart Bars;
  Bars.resize(500, 300);
  Bars.SetLabels({"57", "113", "227", "12345"});
  Bars.AddSeries("S", Qt::red);
  Bars.BottomAxisTitle = "Frequency";
  for (const bool Turned : {false, true}) {
    SCOPED_TRACE(Turned);
    Bars.VerticalBottomLabels = Turned;
    const auto Texts = testing::TTextRecorder::TextsOf(&Bars);
    for (const QString L : {"57", "113", "227", "12345"}) {
      const testing::TDrawnText* T = testing::TTextRecorder::Find(Texts, L);
      ASSERT_NE(T, nullptr) << L.toStdString();
      EXPECT_NEAR(T->Angle, Turned ? -90 : 0, 1e-6) << L.toStdString();
    }
    const testing::TDrawnText* Title = testing::TTextRecorder::Find(Texts, "Frequency");
    ASSERT_NE(Title, nullptr);
    EXPECT_NEAR(Title->Angle, 0, 1e-6);
    // The title lies below the longest label.
    EXPECT_GT(Title->At.y(), testing::TTextRecorder::Find(Texts, "12345")->At.y());
  }

  TColourGrid Grid;
  Grid.resize(400, 300);
  Grid.ShowLegend = false;
  Grid.LeftAxisTitle = "Signal Source";
  Grid.SetData(2, 2, {1, 2, 3, 4}, 0, 1, 0, 1);
  EXPECT_EQ(testing::TTextRecorder::Find(testing::TTextRecorder::TextsOf(&Grid), "Receiver"), nullptr);
  const int Wide = Grid.PlotArea().width();
  Grid.RightAxisTitle = "Receiver";
  const auto Texts = testing::TTextRecorder::TextsOf(&Grid);
  const testing::TDrawnText* Right = testing::TTextRecorder::Find(Texts, "Receiver");
  ASSERT_NE(Right, nullptr);
  EXPECT_NEAR(Right->Angle, 90, 1e-6);
  EXPECT_GT(Right->At.x(), Grid.PlotArea().right());
  EXPECT_LT(Right->At.x(), Grid.width());
  EXPECT_LT(Grid.PlotArea().width(), Wide);  // the plot made room for it
  EXPECT_NEAR(testing::TTextRecorder::Find(Texts, "Signal Source")->Angle, -90, 1e-6);
}

// The legend of a Qt chart as check boxes: a click on an entry hides its series and keeps the
// entry, greyed with an empty box; a second click shows it again. A series that a command hides
// gets its empty box too.
TEST_F(ChartWidgets, ChartLegendCheckBoxesSwitchTheirSeries) {
  auto* Chart = new QChart;
  QLineSeries* S[2];
  for (int k = 0; k < 2; ++k) {
    S[k] = new QLineSeries;
    S[k]->setName(k == 0 ? "Decay at 63 Hz" : "Decay at 125 Hz");
    S[k]->append(0, k);
    S[k]->append(1, k + 1);
    Chart->addSeries(S[k]);
  }
  Chart->createDefaultAxes();
  Chart->legend()->setAlignment(Qt::AlignRight);
  QChartView View(Chart);
  View.resize(600, 400);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  SetLegendCheckBoxes(Chart);
  SetLegendCheckBoxes(Chart);  // twice: still one switch a click
  const QString On = QString(QChar(0x2611)) + " ", Off = QString(QChar(0x2610)) + " ";
  const auto Label = [&](int k) { return Chart->legend()->markers(S[k]).first()->label(); };
  EXPECT_EQ(Label(0), On + "Decay at 63 Hz");
  // Where the chart shows the entry's text.
  const auto ClickEntry = [&](const QString& Text) {
    QApplication::processEvents();
    for (QGraphicsItem* I : View.scene()->items()) {
      QString T;
      if (auto* Rich = dynamic_cast<QGraphicsTextItem*>(I)) T = Rich->toPlainText();
      if (auto* Plain = dynamic_cast<QGraphicsSimpleTextItem*>(I)) T = Plain->text();
      if (T != Text || !I->isVisible()) continue;
      const QPoint At = View.mapFromScene(I->mapToScene(I->boundingRect().center()));
      QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, At);
      return true;
    }
    return false;
  };
  ASSERT_TRUE(ClickEntry(On + "Decay at 125 Hz"));
  EXPECT_FALSE(S[1]->isVisible());
  EXPECT_TRUE(S[0]->isVisible());
  EXPECT_TRUE(Chart->legend()->markers(S[1]).first()->isVisible());
  EXPECT_EQ(Label(1), Off + "Decay at 125 Hz");
  EXPECT_EQ(Chart->legend()->markers(S[1]).first()->labelBrush().color(), QColor(Qt::gray));
  ASSERT_TRUE(ClickEntry(Off + "Decay at 125 Hz"));
  EXPECT_TRUE(S[1]->isVisible());
  EXPECT_EQ(Label(1), On + "Decay at 125 Hz");
  // Hidden by a command, renamed: the entry follows.
  S[0]->setVisible(false);
  S[0]->setName("Decay at 250 Hz");
  EXPECT_TRUE(Chart->legend()->markers(S[0]).first()->isVisible());
  EXPECT_EQ(Label(0), Off + "Decay at 250 Hz");
  for (const QString& T : testing::VisibleSceneTexts(View.scene())) EXPECT_FALSE(testing::IsElided(T)) << T.toStdString();
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

// Entries too long for one row beside or above a narrow chart stand whole under its plot, in rows.
TEST_F(ChartWidgets, LegendRowsBelowKeepLongEntriesWhole) {
  auto* Chart = new QChart;
  for (const char* Name : {"alpha_rand", "alpha_rand (oct. avg.)", "alpha_rand (1/3 oct. avg.)"}) {
    auto* S = new QLineSeries;
    S->setName(Name);
    S->append(0, 0);
    S->append(1, 1);
    Chart->addSeries(S);
  }
  Chart->createDefaultAxes();
  QChartView View(Chart);
  View.resize(380, 320);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  SetLegendCheckBoxes(Chart);
  SetLegendRowsBelow(Chart);
  for (int k = 0; k < 3; ++k) QApplication::processEvents();
  int Entries = 0;
  for (QGraphicsItem* I : View.scene()->items()) {
    auto* T = dynamic_cast<QGraphicsTextItem*>(I);
    if (!T || !T->isVisible() || !T->toPlainText().contains("alpha_rand")) continue;
    ++Entries;
    EXPECT_FALSE(testing::IsElided(T->toPlainText())) << T->toPlainText().toStdString();
    // Under the plot and its axis, inside the chart.
    EXPECT_GT(T->sceneBoundingRect().top(), Chart->plotArea().bottom());
    EXPECT_LE(T->sceneBoundingRect().bottom(), Chart->size().height() + 1);
  }
  EXPECT_EQ(Entries, 3);
}

}  // namespace
}  // namespace telvo
