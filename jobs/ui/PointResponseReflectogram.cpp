// The reflectogram page of the point-response window: one bar per early reflection at its
// arrival time, the azimuth and elevation roses of the reflections inside the zoomed time
// window, the band levels of the selected reflection and its description; the path view can
// stand beside it.

#include "jobs/ui/PointResponseWindow.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScatterSeries>
#include <QTabWidget>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include "core/ui/ChartWidgets.h"
#include "core/ui/PolarRoseChart.h"
#include "core/ui/UiHelpers.h"
#include "jobs/ui/PointResponseWindowParts.h"
#include "jobs/ui/ReflectionPathView.h"
#include "jobs/ui/VolumeBars.h"
#include "room/RoomData.h"
#include "setup/GUIColors.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

using namespace point_window;

namespace {

QColor Highlight() { return QColor(Qt::red); }

}  // namespace

// Runs in the constructor after the path view is made and before the menus. The handlers connected
// here reach menu items such as ReflToggle3DGeometryItem, so they can work only once
// CreateReflectogramMenu has run. The toggle button gets its text later, in ArrangeSharedPathView.
void TPointRespForm::BuildReflectogramPage() {
  QWidget* Page = Pages[pgReflectogram];
  ReflLayout = new QHBoxLayout(Page);
  ReflLayout->setContentsMargins(0, 0, 0, 0);
  ReflectogramPanel = new QWidget(Page);
  auto* Panel = new QHBoxLayout(ReflectogramPanel);
  Panel->setContentsMargins(0, 0, 0, 0);
  auto* C = new QChart();
  C->legend()->hide();
  ReflAxisX = new QValueAxis();
  ReflAxisY = new QValueAxis();
  ReflAxisY->setTitleText("dB");
  C->addAxis(ReflAxisX, Qt::AlignBottom);
  C->addAxis(ReflAxisY, Qt::AlignLeft);
  SetWrappedAxisTitle(C, ReflAxisX, "Time (seconds rel. direct sound)");
  ReflectogramPointSeries = new QScatterSeries();
  ReflectogramPointSeries->setColor(Highlight());
  ReflectogramPointSeries->setMarkerSize(8);
  C->addSeries(ReflectogramPointSeries);
  ReflectogramPointSeries->attachAxis(ReflAxisX);
  ReflectogramPointSeries->attachAxis(ReflAxisY);
  ReflectogramChart = new QChartView(C, ReflectogramPanel);
  ReflectogramChart->setRubberBand(QChartView::RectangleRubberBand);
  // eventFilter sees the mouse first: a right release undoes the zoom, and a left press and
  // release at nearly the same place picks a bar.
  ReflectogramChart->viewport()->installEventFilter(this);
  ReflectogramSeries = new TVolumeBars(C, ReflectogramPointSeries);
  // A rubber-band zoom changes both axes and each one reports on its own, so ReflectogramZoom can
  // run twice; the last run sees both final ranges. FFillingReflectogram is set while the code
  // itself changes a range, or the roses would be refilled halfway through.
  for (QValueAxis* A : {ReflAxisX, ReflAxisY})
    connect(A, &QValueAxis::rangeChanged, this, [this] {
      if (!FFillingReflectogram) ReflectogramZoom(ReflAxisX->min(), ReflAxisX->max(), ReflAxisY->min(), ReflAxisY->max());
    });
  Panel->addWidget(ReflectogramChart, 3);
  // The rosette column: elevation rose, azimuth rose, band levels of the selected reflection.
  auto* Rosette = new QVBoxLayout();
  ElevationChart = new TPolarRoseChart(ReflectogramPanel);
  ElevationChart->Head = TPolarRoseChart::THead::Side;
  AzimuthChart = new TPolarRoseChart(ReflectogramPanel);
  AzimuthChart->Head = TPolarRoseChart::THead::Top;
  for (TPolarRoseChart* R : {ElevationChart, AzimuthChart}) {
    // The order of the two series matters, as other methods address them by number: 0 holds the
    // blue spikes and 1 the red mark of the selected reflection.
    R->AddSeries("Blue", Qt::blue);
    const int Red = R->AddSeries("Red", Highlight());
    R->Series(Red).ShowPoints = true;
    R->Series(Red).ShowLines = false;
  }
  connect(AzimuthChart, &TPolarRoseChart::PointClicked, this, [this](int S, int P) {
    if (S == 0) RoseClick(true, P);
  });
  connect(ElevationChart, &TPolarRoseChart::PointClicked, this, [this](int S, int P) {
    if (S == 0) RoseClick(false, P);
  });
  FrequencyChart = new TBarChart(ReflectogramPanel);
  FrequencyChart->LegendVisible = false;
  // The series number is dropped because the bands are spread over two series that share the same
  // places; the place alone gives the band.
  connect(FrequencyChart, &TBarChart::SeriesClicked, this, [this](int, int Point, QPoint) { BandBarClick(Point); });
  Rosette->addWidget(ElevationChart, 1);
  Rosette->addWidget(AzimuthChart, 1);
  Rosette->addWidget(FrequencyChart, 1);
  Panel->addLayout(Rosette, 1);
  ReflToggleButton = new QToolButton(Page);
  ReflToggleButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  connect(ReflToggleButton, &QToolButton::clicked, this, [this] { ToggleReflectogram3DGeometry(); });
  ReflLayout->addWidget(ReflectogramPanel, 1);
  ReflLayout->addWidget(ReflToggleButton);
}

// Keys such as T, A and Up also stand in the menus of other pages with other handlers.
// PageControl1Change puts only the menu of the active page in the menu bar.
void TPointRespForm::CreateReflectogramMenu() {
  QMenu* M = AddPageMenu(pgReflectogram, PageInfo[pgReflectogram].MenuTitle);
  using D = TEarlyReflsForTeeChartDisplay;
  AddItem(M, "Next frequency Band", Qt::Key_Up, [this] { NextReflectogramBand(); });
  AddItem(M, "Previous Frequency Band", Qt::Key_Down, [this] { PreviousReflectogramBand(); });
  AddItem(M, "Next  Reflection Time", Qt::Key_T, [this] { StepReflection(&D::SelectNextTime); });
  AddItem(M, "Previous Reflection Time", QKeySequence("Shift+T"), [this] { StepReflection(&D::SelectPreviousTime); });
  AddItem(M, "Next Azimuth Angle", Qt::Key_A, [this] { StepReflection(&D::SelectNextAzimuth); });
  AddItem(M, "Previous Azimuth Angle", QKeySequence("Shift+A"), [this] { StepReflection(&D::SelectPreviousAzimuth); });
  AddItem(M, "Next Elevation Angle", Qt::Key_E, [this] { StepReflection(&D::SelectNextElevation); });
  AddItem(M, "Previous Elevation Angle", QKeySequence("Shift+E"),
          [this] { StepReflection(&D::SelectPreviousElevation); });
  AddItem(M, "Next 3D View", Qt::Key_Space, [this] { _3DReflectionPaths->ChangeViewHere(TViewOperation::cvNextView); });
  AddItem(M, "Previous 3D view", QKeySequence("Shift+Space"),
          [this] { _3DReflectionPaths->ChangeViewHere(TViewOperation::cvPreviousView); });
  ReflRelativeTimeAxisItem =
      AddItem(M, "Relative Time Axis", Qt::Key_R, [this] { ToggleReflectogramRelativeTimeAxis(); }, true, true);
  // Bars and spikes get their colours when they are filled, so a new colour mode needs a refill.
  // That refill also returns the axes to their unzoomed ranges.
  AddItem(M, "Toggle reflection color (none, time, order)", Qt::Key_O, [this] {
    _3DReflectionPaths->ToggleReflectogramColorMode();
    FillReflectogram();
  });
  AddItem(M, "Select scale type", Qt::Key_S, [this] {
    _3DReflectionPaths->IncIntensityTimeScale();
    FillReflectogram();
  });
  AddItem(M, "ASCII output (Early reflections)", QKeySequence("Ctrl+A"),
          [this] { ASCIIoutputClick(TExport::EarlyReflections); });
  // The F7 to F9 items of the path page set the mode alone; these three first bring the path view
  // beside the reflectogram if it is not there.
  AddItem(M, "Show zoomed reflections in 3D", Qt::Key_F7,
          [this] { ShowReflectionsIn3D(TReflectionMode::rmSelectedReflections); });
  AddItem(M, "Show reflection at cursor in 3D", Qt::Key_F8,
          [this] { ShowReflectionsIn3D(TReflectionMode::rmSelectedReflection); });
  AddItem(M, "Show all reflections in 3D", Qt::Key_F9, [this] { ShowReflectionsIn3D(TReflectionMode::rmAllReflections); });
  AddItem(M, "Play impulse response", Qt::Key_I, [this] { PlayImpulseResponse(); });
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { CopyChartToClipboard(); });
  // The handler switches the check mark itself: the one the menu set is put back first.
  ReflToggle3DGeometryItem = AddItem(M, "Toggle 3D geometry", QKeySequence("Ctrl+T"), [this] {
    ReflToggle3DGeometryItem->setChecked(!ReflToggle3DGeometryItem->isChecked());
    ToggleReflectogram3DGeometry();
  }, true, true);
}

// Rebuilds bars, axes and roses for CurrentReflGramBand. Bar i belongs to item i of the reflection
// list and the highlight bar follows behind the last one; ChangeReflectogramBand,
// ReflectogramBarClick and ShowSelectedReflection rest on that order.
void TPointRespForm::FillReflectogram() {
  TEarlyReflsForTeeChartDisplay& D = EarlyReflsForTeeChartDisplay;
  const TEarlyReflsList& L = D.EarlyReflsList;
  FFillingReflectogram = true;
  ReflectogramSeries->Bars.clear();
  ReflectogramSeries->Color = ColourOf(GUIColors.SingleColorReflectogram);
  ReflectogramPointSeries->clear();
  for (TPolarRoseChart* R : {AzimuthChart, ElevationChart})
    for (int s = 0; s < R->SeriesCount(); ++s) R->Series(s).Points.clear();
  // The flag has to be released on this way out too, or later zooms would be ignored. Bars is
  // empty by now, which ShowSelectedReflection takes as nothing to show.
  if (L.Count() == 0) {
    PageControl1->setTabVisible(pgReflectogram, false);
    FFillingReflectogram = false;
    return;
  }
  PageControl1->setTabVisible(pgReflectogram, true);
  const int b = CurrentReflGramBand;
  // The level axis spans 60 dB below the maximum of the band: a maximum of -5 gives an axis from
  // -65 to -5.
  const double Top = L.MaxStrength[b], Bottom = Top - 60;
  // One percent of the time span is left free at the ends. With FirstTime 0.01 and LastTime 0.51
  // the margin is 0.005, and the axis runs from -0.005 to 0.505 in relative time or to 0.515 in
  // absolute time.
  const double Margin = (L.LastTime - L.FirstTime) / 100.0;
  const double t0 = ReflRelativeTimeAxisItem->isChecked() ? L.FirstTime : 0;
  const bool Coloured = _3DReflectionPaths->ReflectogramColorMode() != TReflectogramColorMode::rcmNone;
  for (int32_t i = 0; i < L.Count(); ++i) {
    const TReflData& R = L.Item(i).Refl;
    ReflectogramSeries->Bars.push_back(
        {R.Time - t0, R.Strength[b], Coloured ? ColourOf(_3DReflectionPaths->GetReflectionColor(R.Order, R.Time)) : QColor()});
  }
  // The highlight bar, hidden below the axis until a reflection is selected.
  ReflectogramSeries->Bars.push_back({0, -990, Highlight()});
  ReflectogramPointSeries->append(0, 0);
  SetWrappedAxisTitle(ReflectogramChart->chart(), ReflAxisX,
                      ReflRelativeTimeAxisItem->isChecked() ? "Time (seconds rel. direct sound)" : "Time (seconds)");
  ReflAxisY->setRange(Bottom, Top);
  ReflAxisX->setRange(-Margin, Margin + L.LastTime - t0);
  FFillingReflectogram = false;
  ReflectogramSeries->update();
  // Comes after both setRange calls, as the roses take their time window and their radius from the
  // axes.
  FillReflectionRoses(true);
}

// Makes the roses match the visible part of the chart. The reflection at position j of
// EarlyReflsInDisplayList becomes points 3j, 3j+1 and 3j+2 of the blue series, with the tip at
// 3j+1; RoseClick and ShowSelectedReflection count on these three points.
void TPointRespForm::FillReflectionRoses(bool ForceUnZoom) {
  TEarlyReflsForTeeChartDisplay& D = EarlyReflsForTeeChartDisplay;
  D.ConstructTimeWindow(static_cast<float>(ReflAxisX->min()), static_cast<float>(ReflAxisX->max()),
                        static_cast<float>(ReflAxisY->min()), static_cast<float>(ReflAxisY->max()), CurrentReflGramBand,
                        ReflRelativeTimeAxisItem->isChecked(), ForceUnZoom);
  const double Rim = ReflAxisY->min();
  const bool Coloured = _3DReflectionPaths->ReflectogramColorMode() != TReflectogramColorMode::rcmNone;
  for (TPolarRoseChart* R : {AzimuthChart, ElevationChart}) {
    R->SetRadiusRange(ReflAxisY->min(), ReflAxisY->max());
    R->Series(0).Points.clear();
    R->Series(1).Points.clear();
  }
  for (const int32_t Index : D.EarlyReflsInDisplayList) {
    TReflDisplayData V;
    D.GetDisplayValues(Index, V);
    const QColor Col = Coloured ? ColourOf(_3DReflectionPaths->GetReflectionColor(V.Order, V.Time)) : QColor();
    // A spike from the rim of the level range to the level, and back without a line.
    const auto Spike = [&](TPolarRoseChart* R, double Angle) {
      auto& P = R->Series(0).Points;
      P.push_back({Angle, Rim, Col, false});
      P.push_back({Angle, V.Strength, Col, false});
      P.push_back({Angle, Rim, QColor(), true});
    };
    Spike(AzimuthChart, ReflectionAzimuthAngle(V));
    Spike(ElevationChart, ReflectionElevationAngle(V));
  }
  // A placeholder for the red mark, which ShowSelectedReflection moves to the tip of the selected
  // spike. With an empty window there is no such point, and that method checks for it.
  if (!D.EarlyReflsInDisplayList.empty())
    for (TPolarRoseChart* R : {AzimuthChart, ElevationChart}) R->Series(1).Points.push_back({-180, 20, QColor(), false});
  AzimuthChart->update();
  ElevationChart->update();
  _3DReflectionPaths->SetReflectionMode(TReflectionMode::rmSelectedReflections);
  // Has to come last, because the selected tip is looked up among the blue points just filled.
  ShowSelectedReflection();
}

QString TPointRespForm::ReflectogramSubTitle() const {
  return WrappedChartTitleLines(ReflectogramChart->chart()).join(u'\n');
}

// The selection is held as two indices: SelectedRefl counts in the whole list and finds the bar,
// SelectedReflInDisplay counts in the zoomed window and finds the spike. If either is negative,
// the display shows that nothing is selected.
void TPointRespForm::ShowSelectedReflection() {
  const TEarlyReflsForTeeChartDisplay& D = EarlyReflsForTeeChartDisplay;
  std::vector<TVolumeBars::TBar>& Bars = ReflectogramSeries->Bars;
  if (Bars.empty()) return;
  // The added 1 leaves out the highlight bar: five reflections make six bars, so index 4 passes
  // and index 5 is refused.
  if (D.SelectedReflInDisplay < 0 || D.SelectedRefl < 0 || static_cast<size_t>(D.SelectedRefl) + 1 >= Bars.size()) {
    SetWrappedChartTitle(ReflectogramChart->chart(), {NoReflectionSelectedText});
    FrequencyChart->ClearSeries();
    Bars.back().y = -990;
  } else {
    const TVolumeBars::TBar& Sel = Bars[static_cast<size_t>(D.SelectedRefl)];
    // In the coloured modes the highlight bar is not moved, as it would cover the colour of the
    // reflection; the marker point shows the selection there.
    if (_3DReflectionPaths->ReflectogramColorMode() == TReflectogramColorMode::rcmNone) {
      Bars.back().x = Sel.x;
      Bars.back().y = Sel.y;
    }
    ReflectogramPointSeries->replace(QList<QPointF>{{Sel.x, Sel.y}});
    for (TPolarRoseChart* R : {AzimuthChart, ElevationChart}) {
      const auto& Blue = R->Series(0).Points;
      // Position 2 in the window owns points 6, 7 and 8, so its tip is point 7.
      const auto k = static_cast<size_t>(3 * D.SelectedReflInDisplay + 1);
      if (k < Blue.size() && !R->Series(1).Points.empty()) {
        R->Series(1).Points[0].Angle = Blue[k].Angle;
        R->Series(1).Points[0].Radius = Blue[k].Radius;
      }
    }
    TSelectedReflDisplayData S;
    D.GetSelectedDisplayValues(S);
    double Max = S.Strength[1];
    for (int b = 2; b <= 8; ++b) Max = std::max(Max, static_cast<double>(S.Strength[b]));
    const double Low = ReflectionBandBarsLow(S.Strength);
    QStringList Labels;
    for (int b = 1; b <= 8; ++b) Labels << QString::number(OctaveBandFrequencies[b]);
    FrequencyChart->ClearSeries();
    FrequencyChart->SetLabels(Labels);
    // The selected band in its own colour: two series in the same places, each band in one of them.
    const int Other = FrequencyChart->AddSeries("Bands", ColourOf(GUIColors.ChartBar));
    const int Selected = FrequencyChart->AddSeries("Band", ColourOf(GUIColors.SelectedChartBar));
    for (int b = 1; b <= 8; ++b) FrequencyChart->SetValue(b == CurrentReflGramBand ? Selected : Other, b - 1, S.Strength[b]);
    FrequencyChart->SetAxisRange(Low, Max);
    FrequencyChart->YOrigin = Low;
    QStringList Title;
    for (const std::string& Line : SelectedReflectionLines(S, D.SelectedRefl, CurrentReflGramBand))
      Title << QString::fromStdString(Line);
    SetWrappedChartTitle(ReflectogramChart->chart(), Title);
  }
  ReflectogramSeries->update();
  FrequencyChart->update();
  AzimuthChart->update();
  ElevationChart->update();
  // The layout of this page makes the page the parent of the path view, so the parent tells
  // whether the view stands here and needs a repaint.
  if (_3DReflectionPaths->parentWidget() == Pages[pgReflectogram]) _3DReflectionPaths->Repaint();
}

// Replaces the bar heights alone; times, colours and axis ranges stay, so a zoom survives the
// change of band. The loop ends before the highlight bar, which ShowSelectedReflection puts right
// at the end of FillReflectionRoses.
void TPointRespForm::ChangeReflectogramBand() {
  const TEarlyReflsList& L = EarlyReflsForTeeChartDisplay.EarlyReflsList;
  std::vector<TVolumeBars::TBar>& Bars = ReflectogramSeries->Bars;
  for (int32_t i = 0; i < L.Count() && static_cast<size_t>(i) < Bars.size(); ++i)
    Bars[static_cast<size_t>(i)].y = L.Item(i).Refl.Strength[CurrentReflGramBand];
  FillReflectionRoses(false);
}

void TPointRespForm::NextReflectogramBand() {
  // Bands run from 1 to 8 and wrap, so 8 is followed by 1.
  CurrentReflGramBand = CurrentReflGramBand >= 8 ? 1 : CurrentReflGramBand + 1;
  ChangeReflectogramBand();
  _3DReflectionPaths->CurrentBand = CurrentReflGramBand;
}

void TPointRespForm::PreviousReflectogramBand() {
  CurrentReflGramBand = CurrentReflGramBand <= 1 ? 8 : CurrentReflGramBand - 1;
  ChangeReflectogramBand();
  _3DReflectionPaths->CurrentBand = CurrentReflGramBand;
}

// Places in the chart count from 0 and bands from 1: the bar at place 3 selects band 4.
void TPointRespForm::BandBarClick(int Band0) {
  if (Band0 < 0 || Band0 > 7) return;
  CurrentReflGramBand = Band0 + 1;
  ChangeReflectogramBand();
}

// When called from a rangeChanged handler the ranges are already in place; when called with new
// values, the flag keeps the signals of the two axes from calling back here.
void TPointRespForm::ReflectogramZoom(double XMin, double XMax, double YMin, double YMax) {
  FFillingReflectogram = true;
  ReflAxisX->setRange(XMin, XMax);
  ReflAxisY->setRange(YMin, YMax);
  FFillingReflectogram = false;
  FillReflectionRoses(false);
  SetReflectionMode(TReflectionMode::rmSelectedReflections);
}

// The range formulas are those of FillReflectogram and have to stay alike. The bars need no
// refill, since zooming changes only the axes.
void TPointRespForm::ReflectogramUndoZoom() {
  const TEarlyReflsList& L = EarlyReflsForTeeChartDisplay.EarlyReflsList;
  if (L.Count() == 0) return;
  const double Top = L.MaxStrength[CurrentReflGramBand];
  const double Margin = (L.LastTime - L.FirstTime) / 100.0;
  const double t0 = ReflRelativeTimeAxisItem->isChecked() ? L.FirstTime : 0;
  FFillingReflectogram = true;
  ReflAxisY->setRange(Top - 60, Top);
  ReflAxisX->setRange(-Margin, Margin + L.LastTime - t0);
  FFillingReflectogram = false;
  ReflectogramSeries->update();
  FillReflectionRoses(true);
}

// Bar is also the index in the reflection list. The last bar is refused, being the highlight and
// not a reflection.
void TPointRespForm::ReflectogramBarClick(int Bar) {
  if (Bar < 0 || static_cast<size_t>(Bar) + 1 >= ReflectogramSeries->Bars.size()) return;
  if (!EarlyReflsForTeeChartDisplay.SelectTime(Bar)) return;
  SetReflectionMode(TReflectionMode::rmSelectedReflection);
  ShowSelectedReflection();
}

// Takes one of the selection methods as a member pointer. When it returns false, the mode and the
// display stay as they are.
void TPointRespForm::StepReflection(bool (TEarlyReflsForTeeChartDisplay::*Step)()) {
  if (!(EarlyReflsForTeeChartDisplay.*Step)()) return;
  SetReflectionMode(TReflectionMode::rmSelectedReflection);
  ShowSelectedReflection();
}

void TPointRespForm::RoseClick(bool Azimuth, int Point) {
  const TPolarRoseChart* R = Azimuth ? AzimuthChart : ElevationChart;
  if (Point < 0 || Point >= static_cast<int>(R->Series(0).Points.size()) - 2) return;
  // Three points make a spike, so dividing by 3 gives the position in the window: points 3 and 4
  // both lead to position 1.
  const bool Changed = Azimuth ? EarlyReflsForTeeChartDisplay.SelectAzimuth(Point / 3)
                               : EarlyReflsForTeeChartDisplay.SelectElevation(Point / 3);
  if (Changed) ShowSelectedReflection();
}

void TPointRespForm::ToggleReflectogramRelativeTimeAxis() {
  // The menu has already switched the check mark.
  const double F = EarlyReflsForTeeChartDisplay.EarlyReflsList.FirstTime;
  const double Shift = ReflRelativeTimeAxisItem->isChecked() ? -F : F;
  SetWrappedAxisTitle(ReflectogramChart->chart(), ReflAxisX,
                      ReflRelativeTimeAxisItem->isChecked() ? "Time (seconds rel. direct sound)" : "Time (seconds)");
  FFillingReflectogram = true;
  ReflAxisX->setRange(ReflAxisX->min() + Shift, ReflAxisX->max() + Shift);
  FFillingReflectogram = false;
  for (TVolumeBars::TBar& B : ReflectogramSeries->Bars) B.x += Shift;
  if (ReflectogramPointSeries->count() > 0) {
    const QPointF P = ReflectogramPointSeries->at(0);
    ReflectogramPointSeries->replace(0, QPointF(P.x() + Shift, P.y()));
  }
  ReflectogramSeries->update();
  // The shifted range goes out together with the new check mark, so that both are in the same time
  // base.
  FillReflectionRoses(false);
}

void TPointRespForm::ShowReflectionsIn3D(TReflectionMode Mode) {
  if (!ReflToggle3DGeometryItem->isChecked()) {
    ReflToggle3DGeometryItem->setChecked(true);
    ArrangeSharedPathView();
  }
  SetReflectionMode(Mode);
}

// The check mark is the record of whether the path view stands beside the chart;
// ArrangeSharedPathView and CopyChartToClipboard read it.
void TPointRespForm::ToggleReflectogram3DGeometry() {
  ReflToggle3DGeometryItem->setChecked(!ReflToggle3DGeometryItem->isChecked());
  ArrangeSharedPathView();
}

}  // namespace telvo
