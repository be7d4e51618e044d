// The curve pages of the point-response window: the decay roses, the reflection density, the
// Dietsch echo curves, the dynamic diffusivity curves, the line and band spectra and the binaural
// impulse response. Each loader re-reads its result file; a file that ends early leaves what was
// read on the page and is reported.

#include "jobs/ui/PointResponseWindow.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

#include "audio/WaveObject.h"
#include "core/BufferedStream.h"
#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/PolarRoseChart.h"
#include "core/ui/UiHelpers.h"
#include "jobs/ui/PointResponseWindowParts.h"
#include "parameters/ViewParameterSet.h"
#include "parameters/ui/ParametersMemo.h"
#include "parameters/ui/StringGridForm.h"
#include "room/RoomData.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

using namespace point_window;

namespace {

// The view takes ownership of the QChart given to its constructor, and Parent owns the view, so
// callers keep plain pointers and delete neither.
QChartView* NewChartView(QWidget* Parent) {
  auto* V = new QChartView(new QChart(), Parent);
  V->setRenderHint(QPainter::Antialiasing);
  return V;
}

// Empties a chart that is to be filled again. removeAxis hands the axis back to the caller, so it
// is deleted here; without that each reload would leak its axes. Not for the two binaural charts:
// LoadBRIR expects the series and axes made in BuildCurvePages to be still there.
void ClearChart(QChart* C) {
  C->removeAllSeries();
  for (QAbstractAxis* A : C->axes()) {
    C->removeAxis(A);
    delete A;
  }
}

// A fresh pair of value axes on the chart.
std::pair<QValueAxis*, QValueAxis*> NewAxes(QChart* C) {
  // The chart owns both axes once they are added. That has to happen before a series is attached
  // to them, so loaders call this ahead of AddLine.
  auto* X = new QValueAxis();
  auto* Y = new QValueAxis();
  C->addAxis(X, Qt::AlignBottom);
  C->addAxis(Y, Qt::AlignLeft);
  return {X, Y};
}

// The series goes into the chart first and is attached to the axes afterwards, because Qt Charts
// attaches only axes and series that belong to the same chart. The empty series is returned so
// that the caller can set its points in one replace.
QLineSeries* AddLine(QChart* C, const QString& Name, const QColor& Col, QAbstractAxis* X, QAbstractAxis* Y,
                     int Width = 1, Qt::PenStyle Style = Qt::SolidLine) {
  auto* S = new QLineSeries();
  S->setName(Name);
  S->setPen(QPen(Col, Width, Style));
  C->addSeries(S);
  S->attachAxis(X);
  S->attachAxis(Y);
  return S;
}

// Bands count from 1 to 8 in these pages and index OctaveBandFrequencies directly, while the
// colour and curve arrays start at 0 and are read with b - 1.
QString BandHz(int b) { return QString::number(OctaveBandFrequencies[b]); }

}  // namespace

// Builds the empty widgets once; the Load methods fill them later. Series and axes of the Dietsch,
// diffusivity and line spectrum charts are made anew at each load, whereas the binaural charts get
// theirs here for good.
void TPointRespForm::BuildCurvePages() {
  // Decay roses: azimuth and elevation side by side.
  auto* Roses = new QHBoxLayout(Pages[pgDecayRoses]);
  Roses->setContentsMargins(0, 0, 0, 0);
  DecayAzimuthChart = new TPolarRoseChart(Pages[pgDecayRoses]);
  DecayAzimuthChart->Head = TPolarRoseChart::THead::Top;
  DecayElevationChart = new TPolarRoseChart(Pages[pgDecayRoses]);
  DecayElevationChart->Head = TPolarRoseChart::THead::Side;
  // The elevation rose carries the legend for both roses, so its clicks are passed to
  // DecayRoseLegendClick, which brings the azimuth rose into step.
  DecayElevationChart->LegendVisible = true;
  DecayElevationChart->LegendWidth = 92;
  Roses->addWidget(DecayAzimuthChart, 1);
  Roses->addWidget(DecayElevationChart, 1);
  connect(DecayElevationChart, &TPolarRoseChart::LegendClicked, this,
          [this](int S, Qt::MouseButton B, Qt::KeyboardModifiers M) { DecayRoseLegendClick(S, B, M); });

  // Lets one widget fill a page without a border. It sets the page's layout, so it may be used
  // once for a page; the roses and the binaural pair build their own layouts.
  auto Fill = [](QWidget* Page, QWidget* W) {
    auto* L = new QVBoxLayout(Page);
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(W);
  };
  DensityChart = new TBarChart(Pages[pgReflectionDensity]);
  DensityChart->Stacked = true;
  DensityChart->BarWidthPercent = 100;
  DensityChart->LegendCheckBoxes = true;
  Fill(Pages[pgReflectionDensity], DensityChart);
  // A bar moves the intensity cursor to its time slot, as a click on the decay chart does.
  connect(DensityChart, &TBarChart::SeriesClicked, this, [this](int, int Point, QPoint) {
    // The slot's end is taken as its time, as in the labels of LoadReflectionDensity. With 10 ms
    // slots, Point 4 gives 5 * 10 / 1000 = 0.05 s, less the shortest time that was in force when
    // the chart was loaded.
    DecayCurvesChartClickSeries(-1, Point, true, (Point + 1) * ResolutionMs() / 1000 - DensityShortestSRTime);
  });
  DietschChart = NewChartView(Pages[pgDietsch]);
  Fill(Pages[pgDietsch], DietschChart);
  DynamicDiffusionCurveChart = NewChartView(Pages[pgDDC]);
  // Mouse events of a chart view arrive at its viewport, so the filter is installed there and not
  // on the view itself.
  DynamicDiffusionCurveChart->viewport()->installEventFilter(this);
  Fill(Pages[pgDDC], DynamicDiffusionCurveChart);
  LineSpectrumChart = NewChartView(Pages[pgLineSpectrum]);
  LineSpectrumChart->setRubberBand(QChartView::RectangleRubberBand);
  Fill(Pages[pgLineSpectrum], LineSpectrumChart);
  BandSpectrumChart = new TBarChart(Pages[pgSynthesizedSpectrum]);
  BandSpectrumChart->LegendVisible = false;
  // The band frequencies turned 90 degrees: many bands stand close together.
  BandSpectrumChart->VerticalBottomLabels = true;
  Fill(Pages[pgSynthesizedSpectrum], BandSpectrumChart);

  // Binaural: the left ear above the right one, zoomed together.
  auto* B = new QVBoxLayout(Pages[pgBRIR]);
  B->setContentsMargins(0, 0, 0, 0);
  // Both views must exist before the loop connects their axes, since each handler refers to the
  // opposite chart.
  BRIR_L_Chart = NewChartView(Pages[pgBRIR]);
  BRIR_R_Chart = NewChartView(Pages[pgBRIR]);
  for (QChartView* V : {BRIR_L_Chart, BRIR_R_Chart}) {
    V->setRubberBand(QChartView::RectangleRubberBand);
    // Switches off the antialiasing that NewChartView turned on: these curves hold a point for
    // every sample of the response.
    V->setRenderHint(QPainter::Antialiasing, false);
    V->chart()->legend()->hide();
    // The large lettering of these axes needs the chart's height: with the usual margins round the
    // chart the numbers and titles were cut to "..." at the window's opening size.
    V->chart()->setMargins(QMargins(4, 2, 8, 2));
    V->chart()->setBackgroundRoundness(0);
    V->chart()->layout()->setContentsMargins(0, 0, 0, 0);
    B->addWidget(V, 1);
    const auto [X, Y] = NewAxes(V->chart());
    X->setTitleText("time (seconds incl. filter delay)");
    Y->setTitleText("p (%)");
    // One lasting series for each ear. It must stay the first of its chart, because the code below
    // and LoadBRIR fetch it with series().at(0) and cast it unchecked.
    auto* S = new QLineSeries();
    V->chart()->addSeries(S);
    S->attachAxis(X);
    S->attachAxis(Y);
    // Either axis of either chart can be changed by a zoom, so all four report to CopyBRIRAxes,
    // which gives the other ear the same ranges.
    for (QValueAxis* A : {X, Y})
      connect(A, &QValueAxis::rangeChanged, this, [this, V] {
        CopyBRIRAxes(V, V == BRIR_L_Chart ? BRIR_R_Chart : BRIR_L_Chart);
      });
  }
  auto* L = static_cast<QLineSeries*>(BRIR_L_Chart->chart()->series().at(0));
  auto* R = static_cast<QLineSeries*>(BRIR_R_Chart->chart()->series().at(0));
  L->setName("LeftSerie");
  R->setName("RightSerie");
  L->setPen(QPen(ColourOf(GUIColors.LeftBRIR), 1));
  R->setPen(QPen(ColourOf(GUIColors.RightBRIR), 1));
}

// Sets the item pointers AbscissaInDbItem, DiffusionInPercentItem and LogarithmicFrequencyItem.
// LoadDiffusivityCurves and LoadSpectrum read their check marks without a null test, so the menus
// must exist before these run.
void TPointRespForm::CreateCurvePageMenus() {
  QMenu* M = AddPageMenu(pgDecayRoses, PageInfo[pgDecayRoses].MenuTitle);
  AddItem(M, "Next frequency band", Qt::Key_Up, [this] {
    // Steps through bands 1 to 8 and round again: 8 goes to 1 here, and 1 goes to 8 in the item
    // below. Band 0 is not reached.
    CurrentDecayRoseBand = CurrentDecayRoseBand >= 8 ? 1 : CurrentDecayRoseBand + 1;
    LoadDecayRoses();
  });
  AddItem(M, "Previous frequency band", Qt::Key_Down, [this] {
    CurrentDecayRoseBand = CurrentDecayRoseBand <= 1 ? 8 : CurrentDecayRoseBand - 1;
    LoadDecayRoses();
  });
  AddItem(M, "Toggle Smoothing angle interval", Qt::Key_I, [this] {
    // The index runs from 0 to 5 and back to 0; LoadDecayRoses uses it to pick the width from
    // RoseSmoothingWidths, so the 6 must agree with that table's length.
    DecayRosesSmoothResolutionIndex = (DecayRosesSmoothResolutionIndex + 1) % 6;
    LoadDecayRoses();
  });
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { CopyChartToClipboard(); });

  M = AddPageMenu(pgReflectionDensity, PageInfo[pgReflectionDensity].MenuTitle);
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { CopyChartToClipboard(); });
  M = AddPageMenu(pgDietsch, PageInfo[pgDietsch].MenuTitle);
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { CopyChartToClipboard(); });
  M = AddPageMenu(pgDDC, PageInfo[pgDDC].MenuTitle);
  // The check mark has already changed when the action fires, so the handler merely reloads and
  // the loader reads the new state. The same holds for the percent and logarithmic items.
  AbscissaInDbItem = AddItem(M, "Abscissa in seconds or dB decay", Qt::Key_D, [this] { LoadDiffusivityCurves(); },
                             true, true);
  DiffusionInPercentItem = AddItem(M, "Diffusion in %", Qt::Key_P, [this] { LoadDiffusivityCurves(); }, true, false);
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { CopyChartToClipboard(); });

  M = AddPageMenu(pgLineSpectrum, PageInfo[pgLineSpectrum].MenuTitle);
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { CopyChartToClipboard(); });
  LogarithmicFrequencyItem = AddItem(M, "Logaritmic frecuency axis", Qt::Key_L,
                                     [this] { ToggleLogarithmicFrequencyAxis(); }, true, false);
  M = AddPageMenu(pgSynthesizedSpectrum, PageInfo[pgSynthesizedSpectrum].MenuTitle);
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { CopyChartToClipboard(); });
  AddItem(M, "Toggle band width ", Qt::Key_Up, [this] { ToggleBandWidth(true); });
  AddItem(M, "Toggle band width", Qt::Key_Down, [this] { ToggleBandWidth(false); });

  M = AddPageMenu(pgBRIR, PageInfo[pgBRIR].MenuTitle);
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { CopyChartToClipboard(); });
  AddItem(M, "ASCII output", QKeySequence("Ctrl+A"), [this] { ASCIIoutput1Click(); });
  AddItem(M, "Play Impulse response", QKeySequence("Ctrl+I"), [this] { PlayImpulseResponse(); });
}

void TPointRespForm::ReportReadError(const std::string& Text) {
  ShowMessageDlg(Text, TMsgDlgType::mtError, mbOK);
}

// ---- decay roses --------------------------------------------------------------------------

void TPointRespForm::LoadDecayRoses() {
  // Cleared ahead of the file test and the reading, so that neither a job without the file nor a
  // failed read leaves the roses of the job shown before.
  for (TPolarRoseChart* R : {DecayAzimuthChart, DecayElevationChart}) R->ClearSeries();
  if (!FileOfKindExists(TFiles::DecayRose, JobNoDisplayed)) {
    PageControl1->setTabVisible(pgDecayRoses, false);
    return;
  }
  PageControl1->setTabVisible(pgDecayRoses, true);
  TDecayRoses Roses;
  try {
    // The records are read whole into Roses first; on a read error the method ends with both
    // charts empty and the tab still visible.
    ReadPointResultFile(RoomFileNameOfKind(TFiles::DecayRose, JobNoDisplayed),
                        [&](TStream& F) { Roses = ReadDecayRoses(F); });
  } catch (const EReadError& E) {
    ReportReadError(E.what());
    return;
  }
  const int32_t W = RoseSmoothingWidths[static_cast<size_t>(DecayRosesSmoothResolutionIndex)];
  // The levels are worked out from the file's data for one band and one smoothing width, which is
  // why each change of band or width comes back through this method.
  const TDecayRoseLevels L = MakeDecayRoseLevels(Roses, CurrentDecayRoseBand, W);
  // Index r selects the rose in L.Level as well: 0 is azimuth, 1 is elevation. Both charts get
  // their slices in the same order, and DecayRoseLegendClick relies on that when it pairs series
  // by index.
  for (int r = 0; r < 2; ++r) {
    TPolarRoseChart* C = r == 0 ? DecayAzimuthChart : DecayElevationChart;
    for (int k = 0; k < DecayRoseSlices; ++k) {
      const int s = C->AddSeries(QString::fromStdString(L.Titles[static_cast<size_t>(k)]),
                                 ColourOf(GUIColors.DecayRoseColours[k]));
      TPolarSeries& S = C->Series(s);
      S.Circled = r == 0;
      S.Points.resize(360);
      // One point a degree. The azimuth angles run the other way round: a = 90 is placed at 270 in
      // the azimuth rose and at 90 in the elevation rose.
      for (int a = 0; a < 360; ++a)
        S.Points[static_cast<size_t>(a)] = {r == 0 ? 360.0 - a : static_cast<double>(a), L.Level(r, k, a), QColor(), false};
    }
    // The radius covers the 60 dB below the top level of both roses together: a top of 72 dB gives
    // 12 to 72. Sharing the range keeps the two comparable.
    C->SetRadiusRange(L.TopLevel - 60, L.TopLevel);
    C->RotationAngle = 180;
    C->ClockWise = true;
    C->Foot = QString::number(W) + QString::fromUtf8("\u00b0 smoothing");
    C->update();
  }
  DecayAzimuthChart->Title = "Azimuth decay rose at " + BandHz(CurrentDecayRoseBand) + " Hz";
  DecayElevationChart->Title = "Elevation decay rose at " + BandHz(CurrentDecayRoseBand) + " Hz";
}

// Carries the legend's Active flags from the elevation rose over to the azimuth rose. A plain
// click copies them all; with Shift a single slice stays on in both.
void TPointRespForm::DecayRoseLegendClick(int, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  // The smaller count bounds the loops, so that no index runs past either chart; with no series
  // loaded, nothing but the repaint happens.
  const int n = std::min(DecayAzimuthChart->SeriesCount(), DecayElevationChart->SeriesCount());
  if (Modifiers & Qt::ShiftModifier) {
    // The entry just clicked is the one that differs between the roses: it alone stays.
    int Only = -1;
    // Works because the flags of both roses agree after each call. If the click switched slice 2
    // in the elevation rose, k = 2 is the first difference and slice 2 alone remains active.
    for (int k = 0; k < n && Only < 0; ++k)
      if (DecayElevationChart->Series(k).Active != DecayAzimuthChart->Series(k).Active) Only = k;
    // No flag differs, so the mouse button decides: left keeps slice 0, right slice 1, another
    // button slice 2.
    if (Only < 0) Only = Button == Qt::LeftButton ? 0 : Button == Qt::RightButton ? 1 : 2;
    for (int k = 0; k < n; ++k) DecayAzimuthChart->Series(k).Active = DecayElevationChart->Series(k).Active = k == Only;
  } else {
    for (int k = 0; k < n; ++k) DecayAzimuthChart->Series(k).Active = DecayElevationChart->Series(k).Active;
  }
  DecayAzimuthChart->update();
  DecayElevationChart->update();
}

// ---- reflection density ------------------------------------------------------------------

void TPointRespForm::LoadReflectionDensity() {
  DensityChart->ClearSeries();
  if (!FileOfKindExists(TFiles::Dns, JobNoDisplayed)) {
    PageControl1->setTabVisible(pgReflectionDensity, false);
    return;
  }
  PageControl1->setTabVisible(pgReflectionDensity, true);
  const double r = ResolutionMs();
  DensityChart->Title = QStringList{"Reflection density per " + QString::fromStdString(FloatToStrFixed(1, r)) + " milliseconds"};
  DensityChart->LeftAxisTitle = "Arrivals per ms";
  DensityChart->BottomAxisTitle = "Time (seconds)";
  TDensityRead D;
  std::string Error;
  try {
    // An exception is noted and reported at the very end, after the chart has been drawn. D then
    // keeps its initial state, while damage that the reader itself notes in D.Error comes with the
    // bins read so far.
    ReadPointResultFile(RoomFileNameOfKind(TFiles::Dns, JobNoDisplayed), [&](TStream& F) { D = ReadDensityRecords(F); });
  } catch (const EReadError& E) {
    Error = E.what();
  }
  // What was read is drawn; the chart thins the labels out so that they stay readable.
  DensityShortestSRTime = ShortestSRTime;
  QStringList Labels;
  // A label is the end of its slot: with r = 10 ms and a shortest time of 0.02 s, slot k = 4 reads
  // 0.05 - 0.02 = 0.030.
  for (size_t k = 0; k < D.Bins.size(); ++k)
    Labels << QString::fromStdString(FloatToStrFixed(3, static_cast<double>(k + 1) * r / 1000 - ShortestSRTime));
  DensityChart->SetLabels(Labels);
  // Counts 0 direct and image, 3 screen diffraction, 1 early scatter, 2 late.
  const std::pair<const char*, size_t> Kinds[] = {
      {"Direct /Image", 0}, {"Screen diffraction", 3}, {"Early scatter", 1}, {"Late reflections", 2}};
  // Must stay in the order of Kinds, as both are indexed by s. That order is also the order in
  // which the series are added to the stack.
  const TColor Colours[] = {GUIColors.DensityDirectImage, GUIColors.DensityScreenDiffraction,
                            GUIColors.DensityEarlyScatter, GUIColors.DensityLateReflections};
  for (size_t s = 0; s < 4; ++s) {
    // Series 1, the screen diffraction, is added even when the file is not tagged, but without a
    // name, so that the series numbers stay the same for both sorts of file. The values are counts
    // divided by the slot length: 30 arrivals in 10 ms make 3 per ms.
    const int i = DensityChart->AddSeries(s == 1 && !D.Tagged ? "" : Kinds[s].first, ColourOf(Colours[s]));
    for (size_t k = 0; k < D.Bins.size(); ++k)
      DensityChart->SetValue(i, static_cast<int>(k), D.Bins[k][Kinds[s].second] / r);
  }
  DensityChart->YOrigin = 0;
  DensityChart->update();
  if (!D.Error.empty()) Error = RoomFileNameOfKind(TFiles::Dns, JobNoDisplayed) + " cannot be read: " + D.Error;
  if (!Error.empty()) ReportReadError(Error);
}

// ---- Dietsch curves ----------------------------------------------------------------------

void TPointRespForm::LoadDietschCurves() {
  QChart* C = DietschChart->chart();
  ClearChart(C);
  const auto [X, Y] = NewAxes(C);
  // Takes over the time axis title of the decay curves chart, so the wording follows that page if
  // it has been loaded; otherwise the plain title serves.
  X->setTitleText(DecayCurvesChart->chart()->axes(Qt::Horizontal).isEmpty()
                      ? "Time (seconds)"
                      : WrappedAxisTitle(DecayCurvesChart->chart()->axes(Qt::Horizontal).first()));
  // The index is looked up at each load because the user can remove the parameter from the view; a
  // negative result hides the tab even if the result file exists.
  const int P = View->GetViewRoomAcouParameterIndex("Echo(Dietsch)");
  if (!FileOfKindExists(TFiles::Dietsch, JobNoDisplayed) || P < 0) {
    PageControl1->setTabVisible(pgDietsch, false);
    C->setTitle("Dietsch parameter has been deleted from Room setup|Define room acoustics parameters"
                "therefore the Dietsch curves are not available.");
    return;
  }
  PageControl1->setTabVisible(pgDietsch, true);
  C->setTitle("");
  // One entry a line: side by side above the chart the long entries were cut to their common start.
  C->legend()->setAlignment(Qt::AlignRight);
  const TNameUnitNDec& Par = View->ViewRoomAcouParameterArray[static_cast<size_t>(P)];
  const TParamDataAndStatistics& Sim = ParametersMemo->Notebook.Simulated;
  std::array<QLineSeries*, 8> Bands{};
  for (int b = 1; b <= 8; ++b) {
    // Minus infinity stands for no value. It stays when the parser has no results or its array is
    // shorter than P, and the curve is still drawn.
    float v = -std::numeric_limits<float>::infinity();
    if (!Sim.ParserResultsArr.empty() && static_cast<size_t>(P) < Sim.ParserResultsArr[0].FreqParameterResult.size())
      v = Sim.ParserResultsArr[0].FreqParameterResult[static_cast<size_t>(P)][b];
    const std::string Title = Par.Name + "=" + FormatFloatAligned(5, Par.NDec, Par.NDec + 1, v) + " " + Par._Unit +
                              " at " + std::to_string(OctaveBandFrequencies[b]) + " Hz";
    // The band series are made before the file is read, so the legend with the parameter values is
    // there even when the read fails; their points are then empty.
    Bands[static_cast<size_t>(b - 1)] =
        AddLine(C, QString::fromStdString(Title), ColourOf(GUIColors.BandColours[b - 1]), X, Y);
  }
  TDietschCurves D;
  try {
    ReadPointResultFile(RoomFileNameOfKind(TFiles::Dietsch, JobNoDisplayed), [&](TStream& F) { D = ReadDietschCurves(F); });
  } catch (const EReadError& E) {
    ReportReadError(E.what());
  }
  for (size_t b = 0; b < 8; ++b) {
    QList<QPointF> Points;
    for (size_t k = 0; k < D.Points.size(); ++k) Points.append({static_cast<double>(k) * D.Step, D.Points[k][b]});
    Bands[b]->replace(Points);
  }
  // The last point's time: 101 points with a step of 0.01 s end at 1.0 s. Without points, 0.05
  // makes the two horizontal limit lines shrink to a single spot.
  const double End = D.Points.empty() ? 0.05 : static_cast<double>(D.Points.size() - 1) * D.Step;
  AddLine(C, "Echo time limit", Qt::black, X, Y, 4, Qt::DotLine)->replace(QList<QPointF>{{0.05, 0}, {0.05, 1}});
  AddLine(C, "10 % annoyed", ColourOf(GUIColors.Dietsch10), X, Y, 4, Qt::DotLine)
      ->replace(QList<QPointF>{{0.05, 0.9}, {End, 0.9}});
  AddLine(C, "50 % annoyed", ColourOf(GUIColors.Dietsch50), X, Y, 4, Qt::DotLine)
      ->replace(QList<QPointF>{{0.05, 1}, {End, 1}});
  // Starts at 1.1 so that the limit lines at 0.9 and 1 stay in view when all curves are lower; a
  // higher curve raises it.
  double YMax = 1.1;
  for (const TBandSingles& R : D.Points)
    for (const float v : R) YMax = std::max(YMax, static_cast<double>(v));
  // At least 0.06 s, so that the vertical line at 0.05 s lies inside the plot even for an empty or
  // very short response.
  X->setRange(0, std::max(End, 0.06));
  Y->setRange(0, YMax);
}

// ---- dynamic diffusivity -----------------------------------------------------------------

void TPointRespForm::LoadDiffusivityCurves() {
  QChartView* V = DynamicDiffusionCurveChart;
  QChart* C = V->chart();
  // The view is disabled while its series and axes are replaced; each way out below has to enable
  // it again, and a new early return must do so too.
  V->setEnabled(false);
  ClearChart(C);
  // Results of the former job are dropped before the first return, so the grid and the
  // non-linearity values cannot outlive their curves.
  Diffusivity = TDiffusivityCurves{};
  DiffusionNonLinaretyParameter.fill(-std::numeric_limits<float>::infinity());
  if (!FileOfKindExists(TFiles::Ene, JobNoDisplayed)) {
    V->setEnabled(true);
    return;
  }
  TEnergyHistograms E;
  // N is the number of the last bin, counted from 0, so N + 1 bins are expected: a last bin of 199
  // means 200. With N at 0 or below, AnyBinCount is passed instead.
  const int64_t N = ResponseLastBin();
  try {
    ReadPointResultFile(RoomFileNameOfKind(TFiles::Ene, JobNoDisplayed),
                        [&](TStream& F) { E = ReadEnergyHistograms(F, N > 0 ? N + 1 : AnyBinCount); });
  } catch (const EReadError& Ex) {
    V->setEnabled(true);
    ReportReadError(Ex.what());
    return;
  }
  // This page counts its times from the emission; so do the density chart and the intensity
  // cursor until the decay curves are loaded again.
  ShortestSRTime = 0;
  TDiffusivityInput In;
  In.AbscissaInDb = AbscissaInDbItem->isChecked();
  In.InPercent = DiffusionInPercentItem->isChecked();
  In.ResolutionMs = ResolutionMs();
  Diffusivity = MakeDiffusivityCurves(E, In);
  DiffusionNonLinaretyParameter = Diffusivity.NonLinearity;
  // Without intensity the chart stays empty, with neither title nor axes, though the non-linearity
  // values have been taken over.
  if (!Diffusivity.HasIntensity) {
    V->setEnabled(true);
    return;
  }
  C->setTitle("Dynamic diffusivity curves");
  C->legend()->setAlignment(Qt::AlignRight);
  const auto [X, Y] = NewAxes(C);
  for (int b = 1; b <= 8; ++b) {
    QLineSeries* S = AddLine(C, BandHz(b) + " Hz", ColourOf(GUIColors.BandColours[b - 1]), X, Y, 2);
    QList<QPointF> Points;
    // A null point is left out.
    for (const TChartPoint& P : Diffusivity.Curves[static_cast<size_t>(b - 1)])
      if (!std::isnan(P.y)) Points.append({P.x, P.y});
    S->replace(Points);
  }
  // A second pass, so that the fits follow all eight curves in the legend. A fit is a straight
  // line through two points, for bands that have one; it starts hidden and the legend's check
  // boxes can show it.
  for (int b = 1; b <= 8; ++b) {
    if (!Diffusivity.HasFit[static_cast<size_t>(b - 1)]) continue;
    const auto& F = Diffusivity.Fit[static_cast<size_t>(b - 1)];
    QLineSeries* S = AddLine(C, "Fit -" + BandHz(b) + " Hz", ColourOf(GUIColors.BandColours[b - 1]), X, Y, 4, Qt::DotLine);
    S->replace(QList<QPointF>{{F[0].x, F[0].y}, {F[1].x, F[1].y}});
    S->setVisible(false);
  }
  SetLegendCheckBoxes(C);
  Y->setTitleText(In.InPercent ? "Diffusivity (%)" : "Diffusivity  (dB)");
  Y->setRange(0, Diffusivity.LeftMax);
  // In dB the axis is turned round, with the larger values on the left. The range comes from
  // MakeDiffusivityCurves and is in the unit chosen by the same AbscissaInDb flag.
  X->setReverse(In.AbscissaInDb);
  X->setTitleText(In.AbscissaInDb ? "Decay (dB)" : RelativeTimeAxisItem->isChecked() ? "Time (seconds rel. direct sound)"
                                                                                      : "Time (seconds)");
  X->setRange(Diffusivity.BottomMin, Diffusivity.BottomMax);
  V->setEnabled(true);
}

void TPointRespForm::ShowDiffusivityGrid() {
  // Uses the curves of the last load and reads no file. The percent item reloads the curves
  // whenever it is switched, so its check mark agrees with the values held in Diffusivity.
  const auto Rows = DiffusivityGrid(Diffusivity, DiffusionInPercentItem->isChecked());
  auto* G = new TStringGridForm(this);
  G->setWindowIcon(windowIcon());
  G->SetGridForm(80, 80, 5, 9, DynamicDiffusionCurveChart->chart()->title().toStdString(), "Diffusion curve grid");
  for (size_t r = 0; r < Rows.size(); ++r)
    for (size_t c = 0; c < Rows[r].size(); ++c) G->SetCell(static_cast<int>(c), static_cast<int>(r), Rows[r][c]);
  G->ShowInMainWindow();
}

// ---- spectrum ----------------------------------------------------------------------------

void TPointRespForm::LoadSpectrum() {
  if (!FileOfKindExists(TFiles::Spectrum, JobNoDisplayed)) {
    PageControl1->setTabVisible(pgLineSpectrum, false);
    PageControl1->setTabVisible(pgSynthesizedSpectrum, false);
    return;
  }
  PageControl1->setTabVisible(pgLineSpectrum, true);
  PageControl1->setTabVisible(pgSynthesizedSpectrum, true);
  QChart* C = LineSpectrumChart->chart();
  ClearChart(C);
  C->legend()->hide();
  BandSpectrumChart->ClearSeries();
  // CurrentSubBand is the index into SubOctaveDivisors, and the divisor sets the title, the
  // synthesis and the bar width: a divisor of 3 gives 1/3 octave bands.
  const int32_t D = SubOctaveDivisors[static_cast<size_t>(CurrentSubBand)];
  BandSpectrumChart->Title = QStringList{"1/" + QString::number(D) + " octave spectrum"};
  TLineSpectrum S;
  std::string Error;
  try {
    ReadPointResultFile(RoomFileNameOfKind(TFiles::Spectrum, JobNoDisplayed), [&](TStream& F) { S = ReadLineSpectrum(F); });
  } catch (const EReadError& E) {
    Error = E.what();
  }
  // Held by the common base class, because the axis type depends on the menu item; the rest of the
  // method needs no more than setRange.
  QAbstractAxis* X = nullptr;
  if (LogarithmicFrequencyItem->isChecked()) {
    auto* L = new QLogValueAxis();
    L->setTitleText("Log(Frequency) (Hz)");
    X = L;
  } else {
    auto* L = new QValueAxis();
    L->setTitleText("Frequency (Hz)");
    X = L;
  }
  auto* Y = new QValueAxis();
  Y->setTitleText("dB");
  C->addAxis(X, Qt::AlignBottom);
  C->addAxis(Y, Qt::AlignLeft);
  QLineSeries* Line = AddLine(C, "Line spectrum", QColor(0, 128, 128), X, Y);
  QList<QPointF> Points;
  for (size_t i = 0; i < S.Lines.size(); ++i) {
    const double f = static_cast<double>(i) * S.df + S.f0;
    // A logarithmic axis has no place for 0 Hz or below.
    if (!LogarithmicFrequencyItem->isChecked() || f > 0) Points.append({f, S.Lines[i]});
  }
  Line->replace(Points);
  // An empty list has no first or last point to take the ranges from, so the axes then keep their
  // defaults.
  if (!Points.isEmpty()) {
    double Lo = Points[0].y(), Hi = Lo;
    for (const QPointF& P : Points) Lo = std::min(Lo, P.y()), Hi = std::max(Hi, P.y());
    // One dB of air on either side: levels from 40 to 72 dB give an axis from 39 to 73, and a flat
    // spectrum still gets a range of 2 dB.
    Y->setRange(Lo - 1, Hi + 1);
    // The right end is pushed beyond the left one when there is a single line: 100 Hz gives about
    // 101 Hz. The 1e-9 does the same for a line at 0 Hz, where the factor has no effect.
    X->setRange(Points.front().x(), std::max(Points.back().x(), Points.front().x() * 1.01 + 1e-9));
  }
  const std::vector<TBandBar> Bars = SynthesizeBands(S, D);
  QStringList Labels;
  for (const TBandBar& B : Bars) Labels << QString::number(B.Label);
  BandSpectrumChart->SetLabels(Labels);
  const int Series = BandSpectrumChart->AddSeries("Band spectrum", QColor(0, 128, 128));
  for (size_t i = 0; i < Bars.size(); ++i) BandSpectrumChart->SetValue(Series, static_cast<int>(i), Bars[i].Value);
  // Narrow bands, from a divisor of 25 up, are drawn without gaps, since many bars share the
  // width.
  BandSpectrumChart->BarWidthPercent = D < 25 ? 70 : 100;
  // Must be set before the axis range below, which dereferences YOrigin as its lower end.
  BandSpectrumChart->YOrigin = BandBarsOrigin(Bars);
  if (!Bars.empty()) {
    double Max = Bars[0].Value;
    for (const TBandBar& B : Bars) Max = std::max(Max, B.Value);
    BandSpectrumChart->SetAxisRange(*BandSpectrumChart->YOrigin, Max);
  }
  BandSpectrumChart->update();
  if (!S.Error.empty()) Error = RoomFileNameOfKind(TFiles::Spectrum, JobNoDisplayed) + " cannot be read: " + S.Error;
  if (!Error.empty()) ReportReadError(Error);
}

void TPointRespForm::ToggleBandWidth(bool Up) {
  // Adding 5 modulo 6 is a step back without a negative number: 0 goes to 5, and 3 goes to 8 % 6 =
  // 2.
  CurrentSubBand = static_cast<TSubOctaveBands>((CurrentSubBand + (Up ? 1 : 5)) % 6);
  LoadSpectrum();
}

void TPointRespForm::ToggleLogarithmicFrequencyAxis() { LoadSpectrum(); }

// ---- binaural impulse response -----------------------------------------------------------

void TPointRespForm::LoadBRIR() {
  // The response is long, so it is read once and kept; the flag must be cleared elsewhere before
  // another job's response can be loaded. WMPrintForm's pages rely on this early return as well.
  if (BRIRIsLoaded) return;
  auto* L = static_cast<QLineSeries*>(BRIR_L_Chart->chart()->series().at(0));
  auto* R = static_cast<QLineSeries*>(BRIR_R_Chart->chart()->series().at(0));
  // This way out leaves BRIRIsLoaded false, so the next call looks for the file again.
  if (!FileOfKindExists(TFiles::WavBRIR, JobNoDisplayed)) {
    PageControl1->setTabVisible(pgBRIR, false);
    for (QChartView* V : {BRIR_L_Chart, BRIR_R_Chart})
      V->chart()->setTitle(
          "To view BRIR the 'Auralisation setup|Create binaural impulse response' option needs to be turned ON<br>"
          "and the selected Single point responses must be recalculated!");
    return;
  }
  PageControl1->setTabVisible(pgBRIR, true);
  // Set before the reading, so a file that fails is reported once and not read again at every
  // call.
  BRIRIsLoaded = true;
  for (QChartView* V : {BRIR_L_Chart, BRIR_R_Chart}) {
    V->setUpdatesEnabled(false);
    for (QAbstractAxis* A : V->chart()->axes()) {
      QFont F = A->labelsFont();
      F.setPixelSize(20);
      A->setLabelsFont(F);
      A->setTitleFont(F);
    }
  }
  QList<QPointF> Left, Right;
  std::string Error;
  try {
    TWAveObject W(RoomFileNameOfKind(TFiles::WavBRIR, JobNoDisplayed), TbfsBufferedFileStream::fmOpenRead);
    if (!W.ReadHeader()) throw EReadError("the header cannot be read");
    const int64_t F = W.NSamples();
    // A sample rate of 0 or less would make the division below meaningless; with 1 the time axis
    // simply counts samples.
    const double fs = W.SampleRate() > 0 ? W.SampleRate() : 1;
    // Both charts are given their ranges here, so the handlers that copy one to the other are held
    // off meanwhile.
    FCopyingAxes = true;
    for (QChartView* V : {BRIR_L_Chart, BRIR_R_Chart}) {
      // The whole response and full scale: 48000 samples at 48000 Hz give 0 to 1 s, and a sample
      // of 0.5 is drawn at 50 %.
      V->chart()->axes(Qt::Horizontal).first()->setRange(0, static_cast<double>(F) / fs);
      V->chart()->axes(Qt::Vertical).first()->setRange(-100, 100);
    }
    FCopyingAxes = false;
    Left.reserve(static_cast<qsizetype>(F));
    Right.reserve(static_cast<qsizetype>(F));
    TOneSamplePerchannel S{};
    // A file with one channel shows the same curve for both ears.
    const bool Two = W.NChannels() > 1;
    for (int64_t n = 0; n < F; ++n) {
      W.ReadSample(S);
      const double t = static_cast<double>(n) / fs;
      Left.append({t, 100.0 * S[0]});
      Right.append({t, 100.0 * (Two ? S[1] : S[0])});
    }
  } catch (const Exception& E) {
    Error = RoomFileNameOfKind(TFiles::WavBRIR, JobNoDisplayed) + " cannot be read: " + E.what();
  }
  // Each series takes its points in one go: point by point, every append repaints.
  L->replace(Left);
  // Stands after the catch, as do the lines below, so that samples read before an error are still
  // drawn and the views have their updates switched on again in any case.
  R->replace(Right);
  for (QChartView* V : {BRIR_L_Chart, BRIR_R_Chart}) {
    V->setEnabled(true);
    V->setUpdatesEnabled(true);
  }
  if (!Error.empty()) ReportReadError(Error);
}

void TPointRespForm::CopyBRIRAxes(QChartView* From, QChartView* To) {
  // Setting a range on the other chart raises its own rangeChanged, which calls back here the
  // other way round; the flag ends that at the first step.
  if (FCopyingAxes) return;
  FCopyingAxes = true;
  for (const Qt::Orientation O : {Qt::Horizontal, Qt::Vertical}) {
    const auto A = From->chart()->axes(O), B = To->chart()->axes(O);
    // Goes on to the next orientation instead of returning, so that the flag is cleared at the
    // end; left set, it would stop the charts from following each other.
    if (A.isEmpty() || B.isEmpty()) continue;
    const auto* a = static_cast<QValueAxis*>(A.first());
    B.first()->setRange(a->min(), a->max());
  }
  FCopyingAxes = false;
}

}  // namespace telvo
