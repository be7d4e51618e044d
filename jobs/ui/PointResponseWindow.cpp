/*
 * Builds and drives the window that shows the results of one job: its pages and menus, the
 * parameter bars, and the decay curves with their intensity cursor and hedgehog.
 * LoadPointResponseData takes a job number and refills the pages in a fixed order. The energy file
 * becomes DecayCurves, from which the chart is drawn, and CurrentIntensityIndex ties the cursor to
 * the arrow in the path view. That view is a single widget which ArrangeSharedPathView moves
 * between three pages. Much of the state lives in check marks of menu items, so the menus have to
 * exist before a page is shown.
 */
#include "jobs/ui/PointResponseWindow.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPrinter>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/MessageDlg.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/PolarRoseChart.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/UiHelpers.h"
#include "jobs/JobList.h"
#include "jobs/ResultText.h"
#include "jobs/ui/PointResponseWindowParts.h"
#include "jobs/ui/VolumeBars.h"
#include "jobs/ui/ReflectionPathView.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ViewParameterSet.h"
#include "parameters/ui/ParametersMemo.h"
#include "report/ui/PrinterCanvas.h"
#include "room/RoomData.h"
#include "views/ui/RenderForm3D.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/ExternalPrograms.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {

using namespace point_window;
// The constructor and the menus index PageInfo by page number, so a page added without its entry
// has to stop the build.
static_assert(std::size(PageInfo) == TPointRespForm::PageCount);

namespace {

QColor Colour(TColor C) { return ColourOf(C); }

}  // namespace

// The order counts: the path view comes before the menus, which read their first check marks from
// it, and the menus come before the first PageControl1Change, which reads the check marks of menu
// items.
TPointRespForm::TPointRespForm(QWidget* Parent) : QMainWindow(Parent) {
  // Closing the window destroys it, so a pointer kept elsewhere is dead after close;
  // JobFilesErased gets rid of the window this way.
  setAttribute(Qt::WA_DeleteOnClose);
  // The number of entries of DecayReduceModTable in use at this time resolution.
  // IncreaseResolution and DecreaseResolution wrap DecayReduceIndex at this count, not at the full
  // size of the table.
  LengthDecayReduceModTable = LengthDecayReduceModTableFor(ResolutionMs());
  Definitions = std::make_unique<TTelvoParametersDefinitions>(TParamParserState::ppsViewExtended,
                                                               TParametersDefinitions::RoomFileName());
  // View is built on Definitions, and the memo further down on View, so they have to be made in
  // this order.
  View = std::make_unique<TViewParameterSet>(*Definitions);

  // The warnings of the parameters stand above the pages, so that they are seen on every page.
  auto* Central = new QWidget(this);
  auto* CentralLayout = new QVBoxLayout(Central);
  CentralLayout->setContentsMargins(0, 0, 0, 0);
  CentralLayout->setSpacing(0);
  WarningLine = NewWarningLine(Central, QString::fromUtf8(ParametersWarningToolTip));
  CentralLayout->addWidget(WarningLine);
  PageControl1 = new QTabWidget(Central);
  KeepToShownTabs(PageControl1);
  CentralLayout->addWidget(PageControl1);
  setCentralWidget(Central);
  // Tabs are added in the order of the page numbers, which makes the tab index equal to the page
  // number. ActivePage, SetPage and the setTabVisible calls depend on that, so a tab must not be
  // inserted or moved.
  for (int p = 0; p < PageCount; ++p) {
    Pages[static_cast<size_t>(p)] = new QWidget(PageControl1);
    PageControl1->addTab(Pages[static_cast<size_t>(p)], QString::fromUtf8(PageInfo[p].Caption));
  }
  // Page 0: the parameter bars.
  auto* BarsLayout = new QVBoxLayout(Pages[pgParameterChart]);
  BarsLayout->setContentsMargins(0, 0, 0, 0);
  ParametersChart = new TBarChart(Pages[pgParameterChart]);
  ParametersChart->LegendVisible = false;
  BarsLayout->addWidget(ParametersChart);
  connect(ParametersChart, &TBarChart::SeriesClicked, this, [this](int S, int Point, QPoint Pos) {
    // The click is answered only in the orthogonal view and on an existing bar. Place 0 stands for
    // band 1, hence the Point + 1 in the frequency lookup below.
    if (S < 0 || S >= ParametersChart->SeriesCount() || !ParametersChart->View.Orthogonal) return;
    const TBarSeries& B = ParametersChart->Series(S);
    if (Point < 0 || static_cast<size_t>(Point) >= B.Values.size()) return;
    ShowMessageDlgPos(ParameterBarClickText(ParametersChart->LeftAxisTitle.toStdString(),
                                            static_cast<float>(B.Values[static_cast<size_t>(Point)]),
                                            OctaveBandFrequencies[Point + 1]),
                      TMsgDlgType::mtInformation, mbOK, Pos.x(), Pos.y());
  });
  // Page 1: the parameter text.
  auto* MemoLayout = new QVBoxLayout(Pages[pgPointParameters]);
  MemoLayout->setContentsMargins(0, 0, 0, 0);
  ParametersMemo = new TParametersMemo(*View, Pages[pgPointParameters]);
  MemoLayout->addWidget(ParametersMemo);
  // Page 2: the decay chart, the toggle button and, while it is on, the path view.
  DecayLayout = new QHBoxLayout(Pages[pgDecayCurves]);
  DecayLayout->setContentsMargins(0, 0, 0, 0);
  DecayCurvesChart = new QChartView(new QChart(), Pages[pgDecayCurves]);
  SetZoomRubberBand(DecayCurvesChart);
  DecayCurvesChart->setRenderHint(QPainter::Antialiasing);
  // Lets eventFilter take the right button. The zoom itself is noticed through the axes, which are
  // new at each load and are therefore connected in FillDecayChart and not here.
  DecayCurvesChart->viewport()->installEventFilter(this);
  DecayToggleButton = new QToolButton(Pages[pgDecayCurves]);
  DecayToggleButton->setText(">");
  DecayToggleButton->setToolTip("Show decay curve next to selected 3D reflection path");
  DecayToggleButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  connect(DecayToggleButton, &QToolButton::clicked, this, [this] { SharedDecayCurvesDisplayClick(); });
  DecayLayout->addWidget(DecayCurvesChart, 1);
  DecayLayout->addWidget(DecayToggleButton);
  // Page 6: the path view.
  PathLayout = new QVBoxLayout(Pages[pgReflectionPaths]);
  PathLayout->setContentsMargins(0, 0, 0, 0);
  _3DReflectionPaths = new T_3DReflectionPaths(Pages[pgReflectionPaths]);
  // The title is read at the moment of the call, so the view gets the caption of the job then
  // shown and not that of an earlier one.
  _3DReflectionPaths->OwnerCaption = [this] { return windowTitle().toStdString(); };
  PathLayout->addWidget(_3DReflectionPaths);
  // Has to agree with the item that CreateMenus ticks at first, which is the one for
  // rmSelectedReflection.
  _3DReflectionPaths->SetReflectionMode(TReflectionMode::rmSelectedReflection);
  BuildReflectogramPage();
  BuildCurvePages();
  PrintDialog = [](QWidget* P, const QString& Title) -> std::unique_ptr<QPagedPaintDevice> {
    return RunReportPrintDialog(P, Title);
  };
  PageSelection = [](QWidget* P, const QStringList& Captions, std::vector<bool>& Checked,
                     const std::vector<bool>& Enabled) {
    return AskSelections(P, "Select pages to print", 300, Captions, Checked, Enabled);
  };
  // The exports ask themselves about an existing file.
  SaveName = [](QWidget* P, const std::string& Proposed) {
    return GetSaveFileNameAskingNothing(P, "Save as", QString::fromStdString(Proposed), "text file (*.txt)")
        .toStdString();
  };

  // The timer ticks every 100 ms but is started only by a zoom; HedgeHogTimerTick decides when
  // enough time has passed and stops it.
  HedgeHogUpdateTimer = new QTimer(this);
  HedgeHogUpdateTimer->setInterval(100);
  connect(HedgeHogUpdateTimer, &QTimer::timeout, this, [this] { HedgeHogTimerTick(); });

  CreateMenus();
  // Mode 0 belongs to the arguments true, true on the next line, as in the menu item that steps
  // through the four modes.
  ShowinteriorExteriorMode = 0;
  _3DReflectionPaths->ShowInteriorExteriorModeAndRepaint(true, true);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int Page) { PageControl1Change(Page); });
  PageControl1->setCurrentIndex(pgParameterChart);
  // The first tab is already current, so setCurrentIndex sends no signal; without this direct call
  // the menu bar would stay empty until the user changed pages.
  PageControl1Change(pgParameterChart);
  resize(904, 457);
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight);
}

TPointRespForm::~TPointRespForm() {
  HedgeHogUpdateTimer->stop();
  IntensityXYZ.clear();
}

// Creates the menu without showing it: PageControl1Change puts it in the menu bar when its page is
// active. The window owns the menu, so clearing the bar does not destroy it.
QMenu* TPointRespForm::AddPageMenu(TPage Page, const char* Title) {
  auto* M = new QMenu(QString::fromUtf8(Title), this);
  PageMenus[static_cast<size_t>(Page)] = M;
  return M;
}

void TPointRespForm::CreateMenus() {
  QMenu* M = AddPageMenu(pgParameterChart, PageInfo[pgParameterChart].MenuTitle);
  AddItem(M, "Select next parameter", Qt::Key_Right, [this] { NextParameter(); });
  AddItem(M, "Select previous parameter", Qt::Key_Left, [this] { PreviousParameter(); });
  // The handler just redraws, because SetParametersChart reads the check mark itself when it
  // chooses the axis.
  MinMaxFromListItem = AddItem(M, "Min and Max from Room Acoustics Parameter List", Qt::Key_X,
                               [this] { SetParametersChart(); }, true, false);
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { CopyChartToClipboard(); });
  AddItem(M, "ASCII output", QKeySequence("Ctrl+A"), [this] { ASCIIoutputClick(TExport::Parameters); });

  M = AddPageMenu(pgPointParameters, PageInfo[pgPointParameters].MenuTitle);
  AddItem(M, "Play impulse response", Qt::Key_I, [this] { PlayImpulseResponse(); });
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { ParametersMemo->CopyToClipBoard(); });
  AddItem(M, "ASCII output (Parameters)", QKeySequence("Ctrl+A"), [this] { ASCIIoutputClick(TExport::Parameters); });
  AddItem(M, "3D OpenGL", QKeySequence(Qt::ALT | Qt::Key_O), [this] {
    // Inside an MDI area the parent is a sub-window and the 3D form is opened in the same area;
    // otherwise the cast gives null and null is passed on.
    auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    OpenRenderForm3D(Sub != nullptr ? Sub->mdiArea() : nullptr, JobNoDisplayed);
  });

  M = AddPageMenu(pgDecayCurves, PageInfo[pgDecayCurves].MenuTitle);
  AddItem(M, "Next frequency Band", Qt::Key_Up, [this] { NextFrequencyBand(); });
  AddItem(M, "Previous Frequency Band", Qt::Key_Down, [this] { PreviousFrequencyBand(); });
  AddItem(M, "Toggle decay curves", Qt::Key_T, [this] { ToggleDecayCurves(); });
  RelativeTimeAxisItem = AddItem(M, "Relative Time Axis", Qt::Key_A, [this] { ToggleRelativeTimeAxis(); }, true, true);
  // The handler switches the check mark itself: the one the menu set is put back first.
  Toggle3DGeometryItem = AddItem(M, "Toggle 3D geometry", QKeySequence("Ctrl+T"), [this] {
    Toggle3DGeometryItem->setChecked(!Toggle3DGeometryItem->isChecked());
    SharedDecayCurvesDisplayClick();
  }, true, false);
  // By the time the handler runs, the menu has switched the mark, and BuildHedgeHog reads it.
  // TogglePeakDetection is the way for callers that have to switch the mark themselves.
  PeakDetectionItem = AddItem(M, "Peak detection", QKeySequence("Ctrl+P"), [this] { BuildHedgeHog(); }, true, true);
  AddItem(M, "Select next intensity peak/slice", Qt::Key_P, [this] { SelectNextIntensityPeak(); });
  AddItem(M, "Select previous peak/slice", QKeySequence("Shift+P"), [this] { SelectPreviousIntensityPeak(); });
  AddItem(M, "Select first intensity peak", Qt::Key_Home, [this] { SelectFirstIntensityPeak(); });
  ShowHedgehogItem = AddItem(M, "Show hedgehog", Qt::Key_H, [this] { BuildHedgeHog(); }, true, true);
  AddItem(M, "Toggle scale type", Qt::Key_S, [this] { _3DReflectionPaths->IncIntensityTimeScale(); });
  AddItem(M, "Increase resolution", Qt::Key_R, [this] { IncreaseResolution(); });
  AddItem(M, "Decrease resolution", QKeySequence("Shift+R"), [this] { DecreaseResolution(); });
  AddItem(M, "Next 3D view", Qt::Key_Space, [this] { _3DReflectionPaths->ChangeViewHere(TViewOperation::cvNextView); });
  AddItem(M, "Previous 3D view", QKeySequence("Shift+Space"),
          [this] { _3DReflectionPaths->ChangeViewHere(TViewOperation::cvPreviousView); });
  AddItem(M, "Play impulse response", Qt::Key_I, [this] { PlayImpulseResponse(); });
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [this] { CopyChartToClipboard(); });
  AddItem(M, "ASCII output (energy curves)", QKeySequence("Ctrl+A"), [this] { ASCIIoutputClick(TExport::EnergyCurves); });

  M = AddPageMenu(pgReflectionPaths, PageInfo[pgReflectionPaths].MenuTitle);
  T_3DReflectionPaths* V = _3DReflectionPaths;
  const std::pair<const char*, TViewOperation> Moves[] = {
      {"Left", TViewOperation::cvMoveLeft},          {"Right", TViewOperation::cvMoveRight},
      {"Up", TViewOperation::cvMoveUp},              {"Down", TViewOperation::cvMoveDown},
      {"Rotate Left", TViewOperation::cvRotateLeft}, {"Rotate Right", TViewOperation::cvRotateRight},
      {"Rotate Down", TViewOperation::cvRotateDown}, {"Rotate Up", TViewOperation::cvRotateUp},
      {"Zoom In", TViewOperation::cvZoomIn},         {"Zoom Out", TViewOperation::cvZoomOut},
      {"Next View", TViewOperation::cvNextView},     {"Previous View", TViewOperation::cvPreviousView}};
  // Runs parallel to Moves and is matched by position: entry 6, Rotate Down, gets Ctrl+Down. An
  // entry added to or moved in one array needs the same change in the other.
  const QKeySequence MoveKeys[] = {
      QKeySequence("Alt+Left"),  QKeySequence("Alt+Right"), QKeySequence("Alt+Up"),
      QKeySequence("Alt+Down"),  QKeySequence("Ctrl+Left"), QKeySequence("Ctrl+Right"),
      QKeySequence("Ctrl+Down"), QKeySequence("Ctrl+Up"),   QKeySequence("Ctrl+I"),
      QKeySequence("Ctrl+U"),    QKeySequence("Space"),     QKeySequence("Shift+Space")};
  for (size_t k = 0; k < std::size(Moves); ++k) {
    const TViewOperation Op = Moves[k].second;
    AddItem(M, Moves[k].first, MoveKeys[k], [V, Op] { V->ChangeViewHere(Op); });
  }
  M->addSeparator();
  // The first check mark comes from the view, so the two agree from the start; later the handler
  // carries the mark to the view.
  SmallStepsItem = AddItem(M, "Small steps", Qt::Key_S, [this, V] { V->SetSmallSteps(SmallStepsItem->isChecked()); },
                           true, V->GetSmallSteps());
  ProjectionItem = AddItem(M, "Projection", Qt::Key_P, [this, V] {
    V->SetProjection(ProjectionItem->isChecked());
    V->Repaint();
  }, true, V->GetProjection());
  ShowCoordinateSystemItem = AddItem(M, "Show coordinate system", Qt::Key_X,
                                     [this, V] { V->SetXYZ(ShowCoordinateSystemItem->isChecked()); }, true, V->XYZ());
  ShowImageSourcesItem = AddItem(M, "Show Image Sources", QKeySequence("Shift+S"),
                                 [this, V] { V->SetShowImageSources(ShowImageSourcesItem->isChecked()); }, true,
                                 V->ShowImageSources());
  AddItem(M, "Toggle Interior/Exterior", Qt::Key_T, [this, V] {
    // The mode steps through 0 to 3 and is split into two flags: 0 is true, true; 1 is true,
    // false; 2 is false, true; 3 is false, false.
    ShowinteriorExteriorMode = (ShowinteriorExteriorMode + 1) % 4;
    V->ShowInteriorExteriorModeAndRepaint(ShowinteriorExteriorMode < 2, ShowinteriorExteriorMode % 2 == 0);
  });
  AddItem(M, "Toggle reflection color (none, time, order)", Qt::Key_O, [this, V] {
    V->ToggleReflectogramColorMode();
    // The bars and spikes of the reflectogram carry the colours of the path view, so they are
    // filled again even though this menu belongs to another page.
    FillReflectogram();
  });
  M->addSeparator();
  const std::pair<const char*, TReflectionMode> Modes[] = {
      {"Reflections in reflectogram", TReflectionMode::rmSelectedReflections},
      {"Reflection at Cursor in reflectogram", TReflectionMode::rmSelectedReflection},
      {"All Image source reflections", TReflectionMode::rmAllReflections}};
  const Qt::Key ModeKeys[] = {Qt::Key_F7, Qt::Key_F8, Qt::Key_F9};
  // The position k of an item has to match ItemModes in SetReflectionMode, or the wrong item would
  // be ticked.
  for (size_t k = 0; k < 3; ++k) {
    const TReflectionMode Mode = Modes[k].second;
    ReflectionModeItems[k] = AddItem(M, Modes[k].first, ModeKeys[k], [this, Mode] { SetReflectionMode(Mode); }, true,
                                     Mode == TReflectionMode::rmSelectedReflection);
  }
  M->addSeparator();
  AddItem(M, "Step one path Backwards", Qt::Key_B, [V] { V->OperateOnePathBack(false); });
  AddItem(M, "Step one reflection Backwards", QKeySequence("Ctrl+B"), [V] { V->OperateOnePathBack(true); });
  AddItem(M, "Step Forward", Qt::Key_F, [V] { V->OperateOnePathForward(false); });
  AddItem(M, "One reflection forward", QKeySequence("Ctrl+F"), [V] { V->OperateOnePathForward(true); });
  M->addSeparator();
  AddItem(M, "Add View to list", Qt::Key_Insert, [V] { V->UserAddViewParams(); });
  AddItem(M, "Delete View from list", Qt::Key_Delete, [V] { V->UserDeleteViewParams(); });
  AddItem(M, "Reset view list", QKeySequence("Ctrl+Del"), [V] {
    V->ResetViewList();
    V->Repaint();
  });
  AddItem(M, "Play impulse response", Qt::Key_I, [this] { PlayImpulseResponse(); });
  AddItem(M, "Copy to clipboard", QKeySequence("Ctrl+C"), [V] { V->MetaFileIt(); });

  CreateReflectogramMenu();
  CreateCurvePageMenus();
}

// Makes the three items exclude one another. Choosing the item already ticked makes the menu clear
// its mark, and the loop puts it back. Needs the items from CreateMenus, so it must not be called
// before that.
void TPointRespForm::SetReflectionMode(TReflectionMode Mode) {
  constexpr TReflectionMode ItemModes[3] = {TReflectionMode::rmSelectedReflections,
                                            TReflectionMode::rmSelectedReflection,
                                            TReflectionMode::rmAllReflections};
  for (size_t k = 0; k < 3; ++k) ReflectionModeItems[k]->setChecked(ItemModes[k] == Mode);
  _3DReflectionPaths->SetReflectionMode(Mode);
}

// ---- loading ------------------------------------------------------------------------------

void TPointRespForm::LoadPointResponseData(int32_t AJobNo) {
  // Set first, since the loaders further down take their files by this number.
  JobNoDisplayed = AJobNo;
  // Only the tab is handled here; the responses themselves are read when the user opens the page,
  // in PageControl1Change.
  PageControl1->setTabVisible(pgBRIR, FileOfKindExists(TFiles::WavBRIR, AJobNo));
  TParameterNotebook& N = ParametersMemo->Notebook;
  N.Clear();
  // Without the room's lists nothing is read, and the notebook stays empty after the Clear above.
  if (SourceList != nullptr && ReceiverList != nullptr && JobList != nullptr)
    LoadPointParameters(N, AJobNo, TResultTextRoom{*SourceList, *ReceiverList, JobList->Jobs[AJobNo]});
  ParametersMemo->ShowNotebook();
  QString Caption = "Single Point response - job " + QString::number(AJobNo);
  if (!N.ErrorString().empty()) Caption += " - " + QString::fromStdString(N.ErrorString());
  setWindowTitle(Caption);
  ShowWarningLine(WarningLine, QString::fromStdString(N.ErrorString()));
  // Draws from the notebook, so it has to follow LoadPointParameters.
  SetParametersChart();
  // The reflections are set for the job before the path view gets their address and before
  // FillReflectogram draws from them.
  EarlyReflsForTeeChartDisplay.SetJobNo(JobNoDisplayed);
  _3DReflectionPaths->SetPointResponseData(JobNoDisplayed, &EarlyReflsForTeeChartDisplay);
  _3DReflectionPaths->SetReflectionMode(_3DReflectionPaths->ReflectionMode());
  // The pages whose files are missing have no tab. The order matters: the decay curves set the
  // shortest source-to-receiver time and the diffusivity curves put it back to 0.
  FillReflectogram();
  // Passes on an exception from reading the energy file, in which case the loads below do not take
  // place.
  LoadDecayCurves();
  LoadDecayRoses();
  LoadDietschCurves();
  LoadDiffusivityCurves();
  LoadReflectionDensity();
  LoadSpectrum();
}

// close also deletes the window, because of the attribute set in the constructor, so nothing may
// use the object after this call returns to the event loop.
void TPointRespForm::JobFilesErased(int32_t JobNo) {
  if (ParametersMemo->Notebook.JobDisplayed == JobNo) close();
}

// ---- parameter bars ---------------------------------------------------------------------

void TPointRespForm::SetParametersChart() {
  // Draws the parameter numbered CurrentGraphParam as eight bars, one for each octave band. The
  // values come from the first parser result of the notebook, so LoadPointParameters must have
  // filled it for bars to appear.
  const std::vector<TNameUnitNDec>& Params = View->ViewRoomAcouParameterArray;
  ParametersChart->ClearSeries();
  QStringList Labels;
  for (int b = 1; b <= 8; ++b) Labels << QString::number(OctaveBandFrequencies[b]);
  ParametersChart->SetLabels(Labels);
  ParametersChart->BarWidthPercent = 70;
  if (Params.empty()) {
    ParametersChart->update();
    return;
  }
  // The index outlives a change of the parameter list, so it is brought back into range: index 7
  // with five parameters becomes 4. The empty list has been dealt with above, so the upper bound
  // is not negative.
  CurrentGraphParam = std::clamp(CurrentGraphParam, 0, static_cast<int32_t>(Params.size()) - 1);
  const TNameUnitNDec& P = Params[static_cast<size_t>(CurrentGraphParam)];
  std::array<float, 8> Values;
  // Minus infinity marks a band without a value. It stays in place when there is no parser result
  // or the result has fewer parameters than the list.
  Values.fill(-std::numeric_limits<float>::infinity());
  const TParamDataAndStatistics& S = ParametersMemo->Notebook.Simulated;
  if (!S.ParserResultsArr.empty() &&
      static_cast<size_t>(CurrentGraphParam) < S.ParserResultsArr[0].FreqParameterResult.size())
    for (int b = 1; b <= 8; ++b)
      Values[static_cast<size_t>(b - 1)] = S.ParserResultsArr[0].FreqParameterResult[static_cast<size_t>(CurrentGraphParam)][b];
  const QString Title = QString::fromStdString(ParameterBarTitle(P));
  const int Series = ParametersChart->AddSeries(Title, Colour(GUIColors.ChartBar));
  for (int b = 0; b < 8; ++b) ParametersChart->SetValue(Series, b, Values[static_cast<size_t>(b)]);
  // The axis depends on the values, on the parameter and on the check mark: either automatic or
  // with a fixed range, and in both cases with or without an origin for the bars.
  const TParameterBarAxis A = ParameterBarAxis(Values, P, MinMaxFromListItem->isChecked());
  if (A.Automatic)
    ParametersChart->SetAutomaticAxis();
  else
    ParametersChart->SetAxisRange(A.Min, A.Max);
  // Cleared first, or the origin of the parameter shown before would remain when this one has
  // none.
  ParametersChart->YOrigin.reset();
  if (A.UseOrigin) ParametersChart->YOrigin = A.Origin;
  // Also the source of the parameter name in the message shown when a bar is clicked.
  ParametersChart->LeftAxisTitle = Title;
  ParametersChart->update();
}

void TPointRespForm::NextParameter() {
  const auto n = static_cast<int32_t>(View->ViewRoomAcouParameterArray.size());
  // Wraps with the remainder: of five parameters, 4 is followed by 0. The test on n avoids a
  // division by zero with an empty list.
  CurrentGraphParam = n > 0 ? (CurrentGraphParam + 1) % n : 0;
  SetParametersChart();
}

void TPointRespForm::PreviousParameter() {
  const auto n = static_cast<int32_t>(View->ViewRoomAcouParameterArray.size());
  // From 0 it goes to the last parameter. With an empty list n - 1 is -1, which max turns into 0.
  CurrentGraphParam = CurrentGraphParam > 0 ? CurrentGraphParam - 1 : std::max(n - 1, 0);
  SetParametersChart();
}

// ---- decay curves ------------------------------------------------------------------------

double TPointRespForm::BlockSeconds() const {
  // The duration of one block of the decay curves: the number of time bins merged into a block
  // times the bin width, turned from milliseconds into seconds.
  return DecayReduceModTable[static_cast<size_t>(DecayReduceIndex)] * ResolutionMs() / 1000;
}

// Time relative to the direct sound: with blocks of 0.01 s and a ShortestSRTime of 0.03, block 10
// lies at 0.07. The cursor uses this, which is why the path view forces the relative time axis.
double TPointRespForm::BlockTime(int32_t Block) const { return Block * BlockSeconds() - ShortestSRTime; }

// Gathers the choices on the page for MakeDecayCurves and the title functions, so that curves and
// titles come from the same band, resolution and time base.
TDecayCurveInput TPointRespForm::DecayInput() const {
  TDecayCurveInput In;
  In.Mode = DecayCurveTypeInDisplay;
  In.Band = CurrentDecayCurveBand;
  In.BlockFactor = DecayReduceModTable[static_cast<size_t>(DecayReduceIndex)];
  In.ResolutionMs = ResolutionMs();
  In.RelativeTimeAxis = RelativeTimeAxisItem->isChecked();
  // 343 m/s takes the place of a speed of sound that is absent or not positive.
  In.SpeedOfSound = RoomData != nullptr && RoomData->SpeedOfSound > 0 ? RoomData->SpeedOfSound : 343;
  const int T30 = View->GetViewRoomAcouParameterIndex("T(30)");
  In.HasT30 = T30 >= 1;
  if (In.HasT30) {
    In.T30 = View->ViewRoomAcouParameterArray[static_cast<size_t>(T30)];
    const TParamDataAndStatistics& S = ParametersMemo->Notebook.Simulated;
    // The results may hold fewer parameters than the view lists; the T30 values then stay as the
    // structure sets them. Bands count from 1 in the result and from 0 in T30Values.
    if (!S.ParserResultsArr.empty() && static_cast<size_t>(T30) < S.ParserResultsArr[0].FreqParameterResult.size())
      for (int b = 1; b <= 8; ++b)
        In.T30Values[static_cast<size_t>(b - 1)] = S.ParserResultsArr[0].FreqParameterResult[static_cast<size_t>(T30)][b];
  }
  return In;
}

// Wraps LoadDecayChart so that an exception cannot leave the chart disabled or FLoadingDecay set;
// with the flag left on, OnDecayAxesChanged would ignore later zooms.
void TPointRespForm::LoadDecayCurves() {
  try {
    LoadDecayChart();
  } catch (...) {
    // A file that ends early: the chart stays as far as it got, and the error goes on.
    FLoadingDecay = false;
    DecayCurvesChart->setEnabled(true);
    throw;
  }
}

// Throws the old series and axes away and builds the chart from the file. FLoadingDecay is on
// throughout, so range changes on the way are not taken for a zoom by the user.
void TPointRespForm::LoadDecayChart() {
  DecayCurvesChart->setEnabled(false);
  FLoadingDecay = true;
  QChart* C = DecayCurvesChart->chart();
  C->removeAllSeries();
  // removeAllSeries has deleted the cursor line with the rest, so the pointer has to be cleared;
  // SharedDecayCurvesDisplayClick makes a new line when it finds null.
  SelectedDecayVolumeSeries = nullptr;
  // removeAxis hands the axis back to the caller, so it has to be deleted here. Its signal
  // connections go with it.
  for (QAbstractAxis* A : C->axes()) {
    C->removeAxis(A);
    delete A;
  }
  DecayAxisX = new QValueAxis();
  DecayAxisY = new QValueAxis();
  C->addAxis(DecayAxisX, Qt::AlignBottom);
  C->addAxis(DecayAxisY, Qt::AlignLeft);
  C->setTitle("");
  SetWrappedAxisTitle(C, DecayAxisX,
                      RelativeTimeAxisItem->isChecked() ? "Time (seconds rel. direct sound)" : "Time (seconds)");
  // Without an energy file the curves stay empty, so nothing of the job shown before is left in
  // them.
  DecayCurves = TDecayCurves{};
  if (FileOfKindExists(TFiles::Ene, JobNoDisplayed)) {
    TEnergyHistograms E;
    // Bins count from 0, so a last bin of 999 means 1000 bins are expected in the file. When the
    // last bin is not known, 0 or less, a file of whatever length is accepted.
    const int64_t N = ResponseLastBin();
    ReadPointResultFile(RoomFileNameOfKind(TFiles::Ene, JobNoDisplayed),
                        [&](TStream& F) { E = ReadEnergyHistograms(F, N > 0 ? N + 1 : AnyBinCount); });
    DecayCurves = MakeDecayCurves(E, DecayInput());
    ShortestSRTime = DecayCurves.ShortestSRTime;
    // Only the one-band mode has intensity vectors. Empty arrays switch off the cursor and the
    // hedgehog, as GetIntensityPointerVector and BuildHedgeHog check for them.
    if (DecayCurveTypeInDisplay != TDecayCurveTypeInDisplay::dctSelectedFreq) {
      IntensityXYZ.clear();
      IntensityNorm.clear();
    } else {
      IntensityXYZ = DecayCurves.IntensityXYZ;
      IntensityNorm = DecayCurves.IntensityNorm;
      MaxIntensityValue = DecayCurves.MaxIntensityValue;
      FirstValidIntensityIndex = DecayCurves.FirstValidIntensityIndex;
      CurrentIntensityIndex = DecayCurves.CurrentIntensityIndex;
    }
    FillDecayChart();
  }
  FLoadingDecay = false;
  DecayCurvesChart->setEnabled(true);
}

// Turns DecayCurves into line series. The series keep the order of DecayCurves.Series, and the
// index captured for the click handler is a position in that list.
void TPointRespForm::FillDecayChart() {
  QChart* C = DecayCurvesChart->chart();
  QString Title = QString::fromStdString(DecayCurves.Title);
  if (!DecayCurves.SubTitle.empty()) Title += "<br>" + QString::fromStdString(DecayCurves.SubTitle);
  C->setTitle(Title);
  C->legend()->setVisible(true);
  C->legend()->setAlignment(Qt::AlignRight);
  int k = 0;
  for (const TDecaySeries& S : DecayCurves.Series) {
    auto* L = new QLineSeries();
    L->setName(QString::fromStdString(S.Title));
    QColor Col;
    switch (S.Colour) {
      // Holds the colour index within 0 to 7: band 3 takes colour 2, and the decay bands 9 and 10
      // share colour 7 with band 8.
      case TDecaySeriesColour::Band: Col = Colour(GUIColors.BandColours[std::clamp(S.Band, 1, 8) - 1]); break;
      case TDecaySeriesColour::Energy: Col = Colour(GUIColors.Series1); break;
      case TDecaySeriesColour::Corrected: Col = Colour(GUIColors.Series2); break;
      case TDecaySeriesColour::Intensity: Col = Colour(GUIColors.Series3); break;
    }
    L->setPen(QPen(Col, 1.5));
    QList<QPointF> Points;
    for (const TChartPoint& P : S.Points) Points.append(QPointF(P.x, P.y));
    L->replace(Points);
    C->addSeries(L);
    L->attachAxis(DecayAxisX);
    L->attachAxis(DecayAxisY);
    const int Index = k++;
    // The signal gives the place of the mouse and not a point, so the nearest point in time is
    // searched. With points at 0, 0.1 and 0.2, a click at 0.14 gives index 1; of two equally near
    // points the earlier one wins.
    connect(L, &QXYSeries::clicked, this, [this, L, Index](const QPointF& At) {
      int32_t Best = -1;
      double BestD = 0;
      for (int i = 0; i < L->count(); ++i) {
        const double d = std::abs(L->at(i).x() - At.x());
        if (Best < 0 || d < BestD) Best = i, BestD = d;
      }
      if (Best >= 0) DecayCurvesChartClickSeries(Index, Best, true);
    });
  }
  // A check box a curve: the user can hide curves.
  SetLegendCheckBoxes(C);
  if (DecayCurves.HasAxes) {
    DecayAxisY->setRange(DecayCurves.LeftMin, DecayCurves.LeftMax);
    DecayAxisX->setRange(DecayCurves.BottomMin, DecayCurves.BottomMax);
  }
  DecayAxisY->setTitleText("dB");
  // Connected after the ranges are set, and to the axes made for this load; from here on a
  // rubber-band zoom reaches OnDecayAxesChanged.
  connect(DecayAxisX, &QValueAxis::rangeChanged, this, [this] { OnDecayAxesChanged(); });
  connect(DecayAxisY, &QValueAxis::rangeChanged, this, [this] { OnDecayAxesChanged(); });
}

// Serves the viewports of three charts. Returning true keeps the event from the chart view; the
// other events go on to the base class, so the rubber band still works.
bool TPointRespForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Taking the release of the right button replaces the zoom-out step that QChartView would make
  // itself by a return to the full ranges.
  if (Watched == DecayCurvesChart->viewport() && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) {
    DecayUndoZoom();
    return true;
  }
  // The filter is already installed on the decay chart before the reflectogram exists, so events
  // can arrive while this pointer is still null.
  if (ReflectogramChart != nullptr && Watched == ReflectogramChart->viewport() &&
      (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonRelease)) {
    auto* M = static_cast<QMouseEvent*>(Event);
    if (Event->type() == QEvent::MouseButtonPress && M->button() == Qt::LeftButton) {
      // Kept for the release, where the distance moved tells a click from a zoom. The press goes
      // on, so that a rubber band can start.
      FReflPress = M->position();
    } else if (Event->type() == QEvent::MouseButtonRelease && M->button() == Qt::RightButton) {
      ReflectogramUndoZoom();
      return true;
    } else if (Event->type() == QEvent::MouseButtonRelease && M->button() == Qt::LeftButton &&
               (M->position() - FReflPress).manhattanLength() < 3) {
      // A click, not a zoom: the bar under the pointer.
      const int Bar = ReflectogramSeries->BarAt(ReflectogramChart->mapToScene(M->position().toPoint()),
                                                static_cast<int>(ReflectogramSeries->Bars.size()) - 1);
      // On a miss the event goes on to the chart view.
      if (Bar >= 0) {
        ReflectogramBarClick(Bar);
        return true;
      }
    }
  }
  if (DynamicDiffusionCurveChart != nullptr && Watched == DynamicDiffusionCurveChart->viewport() &&
      Event->type() == QEvent::MouseButtonDblClick) {
    ShowDiffusivityGrid();
    return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}

QString TPointRespForm::DecayTitle() const { return DecayCurvesChart->chart()->title(); }

// Follows a zoom in the one-band mode: the title gets the decay time of the visible part of the
// curve, and a shown hedgehog is marked for rebuilding.
void TPointRespForm::OnDecayAxesChanged() {
  if (FLoadingDecay || DecayCurveTypeInDisplay != TDecayCurveTypeInDisplay::dctSelectedFreq) return;
  // Series 2 is the curve the decay time is measured on, so at least three series are needed.
  if (DecayCurves.Series.size() < 3) return;
  const TZoomWindow W{DecayAxisX->min(), DecayAxisX->max(), DecayAxisY->min(), DecayAxisY->max()};
  const std::vector<TChartPoint>& P = DecayCurves.Series[2].Points;
  int32_t i = 0, d = 0;
  ZoomedDecayRange(P, W, i, d);
  QString Title = QString::fromStdString(OneBandDecayTitle(DecayInput(), true, false));
  const double T = ZoomedDecayTime(P, i, d, BlockSeconds());
  // A time that is not positive means no decay could be taken from the visible range, and the
  // title then has no second line.
  if (T > 0)
    Title += "<br>" + QString::fromStdString(ZoomedDecayLine(P[static_cast<size_t>(i)].y, P[static_cast<size_t>(d)].y, T));
  DecayCurvesChart->chart()->setTitle(Title);
  // One zoom can send several range changes, so the rebuild is put off. The first change sets the
  // time and starts the timer; later ones leave both alone while it runs.
  if (Toggle3DGeometryItem->isChecked() && ShowHedgehogItem->isChecked() && !HedgeHogUpdateTimer->isActive()) {
    LastHedgeHogUpdateTime = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    HedgeHogUpdateTimer->start();
  }
}

// Both ranges are set with the flag on and the change is handled once afterwards, so the title is
// not worked out from one new and one old range.
void TPointRespForm::DecayZoom(double XMin, double XMax, double YMin, double YMax) {
  FLoadingDecay = true;
  DecayAxisX->setRange(XMin, XMax);
  DecayAxisY->setRange(YMin, YMax);
  FLoadingDecay = false;
  OnDecayAxesChanged();
}

// Goes back to the ranges computed with the curves, not one step in a zoom history. With the flag
// on, OnDecayAxesChanged stays quiet, so the title and the hedgehog are renewed here.
void TPointRespForm::DecayUndoZoom() {
  FLoadingDecay = true;
  if (DecayCurves.HasAxes) {
    DecayAxisY->setRange(DecayCurves.LeftMin, DecayCurves.LeftMax);
    DecayAxisX->setRange(DecayCurves.BottomMin, DecayCurves.BottomMax);
  }
  FLoadingDecay = false;
  if (DecayCurveTypeInDisplay != TDecayCurveTypeInDisplay::dctSelectedFreq) return;
  const TDecayCurveInput In = DecayInput();
  if (In.HasT30) {
    std::string Title = OneBandDecayTitle(In, false, false);
    // Only the octave bands 1 to 8 get the unit behind the title; the decay chart also has bands 9
    // and 10.
    if (In.Band <= 8) Title += " " + In.T30._Unit;
    DecayCurvesChart->chart()->setTitle(QString::fromStdString(Title));
  }
  if (Toggle3DGeometryItem->isChecked() && ShowHedgehogItem->isChecked()) BuildHedgeHog();
}

// Rebuilds on the first tick more than 0.2 s after the zoom was noted. The timer stops before the
// work starts, so a later zoom can start it anew.
void TPointRespForm::HedgeHogTimerTick() {
  if (QDateTime::currentMSecsSinceEpoch() / 1000.0 - LastHedgeHogUpdateTime <= 0.2) return;
  HedgeHogUpdateTimer->stop();
  BuildHedgeHog();
}

void TPointRespForm::NextFrequencyBand() {
  // The decay chart has ten bands, two more than the reflectogram, so 10 is followed by 1.
  CurrentDecayCurveBand = CurrentDecayCurveBand >= 10 ? 1 : CurrentDecayCurveBand + 1;
  if (!Toggle3DGeometryItem->isChecked()) {
    LoadDecayCurves();
  } else {
    // Looks like switching the path view off, but makes SharedDecayCurvesDisplayClick switch it on
    // again: it flips the cleared mark, finds a mode other than one band, and so reloads the
    // curves for the new band and renews cursor and hedgehog.
    Toggle3DGeometryItem->setChecked(false);
    DecayCurveTypeInDisplay = TDecayCurveTypeInDisplay::dctAllFreq;
    SharedDecayCurvesDisplayClick();
  }
}

// Mirrors NextFrequencyBand: 1 goes to 10, and an open path view is reopened in the same way to
// force a reload.
void TPointRespForm::PreviousFrequencyBand() {
  CurrentDecayCurveBand = CurrentDecayCurveBand <= 1 ? 10 : CurrentDecayCurveBand - 1;
  if (!Toggle3DGeometryItem->isChecked()) {
    LoadDecayCurves();
  } else {
    Toggle3DGeometryItem->setChecked(false);
    DecayCurveTypeInDisplay = TDecayCurveTypeInDisplay::dctAllFreq;
    SharedDecayCurvesDisplayClick();
  }
}

// Steps through the three display modes. The path view beside the chart needs the one-band mode,
// so leaving that mode puts the view away.
void TPointRespForm::ToggleDecayCurves() {
  DecayCurveTypeInDisplay = static_cast<TDecayCurveTypeInDisplay>((static_cast<int>(DecayCurveTypeInDisplay) + 1) % 3);
  if (DecayCurveTypeInDisplay != TDecayCurveTypeInDisplay::dctSelectedFreq) {
    // The mark is cleared directly, because SharedDecayCurvesDisplayClick would set the mode to
    // dctAllFreq and undo the choice just made.
    Toggle3DGeometryItem->setChecked(false);
    // The time axis can be chosen again once the path view is gone.
    RelativeTimeAxisItem->setEnabled(true);
    ArrangeSharedPathView();
  }
  LoadDecayCurves();
}

void TPointRespForm::ToggleRelativeTimeAxis() {
  // The menu has already switched the check mark; while the path view is shown it stays ticked.
  if (Toggle3DGeometryItem->isChecked()) {
    RelativeTimeAxisItem->setChecked(true);
    return;
  }
  LoadDecayCurves();
  LoadDiffusivityCurves();
  LoadDietschCurves();
}

// Moves one entry down the table of block sizes, from 0 to the last entry in use. Works in the
// one-band mode only, and leaves the path view open even if it was closed before.
void TPointRespForm::IncreaseResolution() {
  if (DecayCurveTypeInDisplay != TDecayCurveTypeInDisplay::dctSelectedFreq) return;
  DecayReduceIndex = DecayReduceIndex > 0 ? DecayReduceIndex - 1 : LengthDecayReduceModTable - 1;
  // A mode other than one band makes SharedDecayCurvesDisplayClick load the curves again, which is
  // needed because the block size enters into them.
  DecayCurveTypeInDisplay = TDecayCurveTypeInDisplay::dctAllFreq;
  Toggle3DGeometryItem->setChecked(false);
  SharedDecayCurvesDisplayClick();
  BuildHedgeHog();
}

void TPointRespForm::DecreaseResolution() {
  if (DecayCurveTypeInDisplay != TDecayCurveTypeInDisplay::dctSelectedFreq) return;
  // The other direction: past the last entry in use it goes back to 0.
  DecayReduceIndex = (DecayReduceIndex + 1) % LengthDecayReduceModTable;
  DecayCurveTypeInDisplay = TDecayCurveTypeInDisplay::dctAllFreq;
  Toggle3DGeometryItem->setChecked(false);
  SharedDecayCurvesDisplayClick();
  BuildHedgeHog();
}

// ---- intensity cursor and hedgehog ------------------------------------------------------

void TPointRespForm::SetCursorSeries() {
  // The line exists only while the path view stands beside the chart, so callers need not check.
  if (SelectedDecayVolumeSeries == nullptr) return;
  const double x = BlockTime(CurrentIntensityIndex);
  // Two points at the same time draw an upright line over the visible height of the level axis.
  SelectedDecayVolumeSeries->replace(QList<QPointF>{{x, DecayAxisY->min()}, {x, DecayAxisY->max()}});
}

// Gives the arrow for a time block in room directions, with its length set by the level. Index
// goes to FindIntensity by reference and may come back changed. On the way CurrentIntensityIndex
// and the cursor line are moved, so a caller that loops over blocks has to save the index, as
// BuildHedgeHog does.
bool TPointRespForm::GetIntensityPointerVector(int32_t& Index, TPt3D& Vector, double& LevelDb) {
  if (IntensityXYZ.empty() || Index < 0 || static_cast<size_t>(Index) >= IntensityXYZ.size()) return false;
  TPt3D u = IntensityXYZ[static_cast<size_t>(Index)];
  const double Len = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  // A vector of practically no length has no direction, and dividing by its length below would
  // fail.
  if (Len <= 1e-10) return false;
  if (!FindIntensity(IntensityNorm, FirstValidIntensityIndex, Index, 0, LevelDb, MaxIntensityValue)) return false;
  CurrentIntensityIndex = Index;
  SetCursorSeries();
  u = TPt3D(u.x / Len, u.y / Len, u.z / Len);
  // The facing direction used when the receiver has no source to look towards, or when that source
  // or the receiver is not found.
  TPt3D d(-1, 0, 0);
  if (JobList != nullptr && SourceList != nullptr && ReceiverList != nullptr) {
    const int32_t Towards = JobList->GetReceiverTowardsNumb(JobNoDisplayed);
    if (Towards >= 1) {
      const int S = SourceList->GetItemNo(Towards);
      const int R = ReceiverList->GetItemNo(JobList->GetPointReceiverNumb(JobNoDisplayed));
      if (S >= 0 && R >= 0) {
        TPt3D Rec;
        ReceiverList->GetRelReceiverPosition(R, Rec);
        const TPt3D Src = SourceList->GetRelSourcePosition(S);
        // From the receiver to the source it faces.
        d = TPt3D(Src.x - Rec.x, Src.y - Rec.y, Src.z - Rec.z);
      }
    }
  }
  // Source and receiver at almost the same place give no usable facing direction, so there is no
  // arrow.
  if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= 0.1) return false;
  const TPt3D w = IntensityToRoom(u, d);
  // The length falls in step with the level: 0 dB gives 1, -30 dB gives 0.5 and -60 dB gives 0.
  const double s = 1 + LevelDb / 60;
  Vector = TPt3D(w.x * s, w.y * s, w.z * s);
  return true;
}

// Shows the arrow for a chosen block, and does nothing while the path view is not beside the
// chart. FromChart is true when the block may be moved to a nearby peak; the stepping methods pass
// false, since a second search could take their step back.
void TPointRespForm::DecayCurvesChartClickSeries(int Series, int32_t Index, bool FromChart, std::optional<double> PointX) {
  if (!Toggle3DGeometryItem->isChecked()) return;
  int32_t v = Index;
  // Searches forward for a peak and from there back for the one before it. With block 12 clicked
  // and peaks found at 15 and 10, block 10 is taken if its value is above that of block 12;
  // otherwise the clicked block stays.
  if (PeakDetectionItem->isChecked() && FromChart && !IntensityNorm.empty() && v >= 0 &&
      static_cast<size_t>(v) < IntensityNorm.size()) {
    double L = 0;
    int32_t q = v;
    FindIntensity(IntensityNorm, FirstValidIntensityIndex, q, 3, L, MaxIntensityValue);
    int32_t r = q;
    FindIntensity(IntensityNorm, FirstValidIntensityIndex, r, 4, L, MaxIntensityValue);
    const double Mr = IntensityNorm[static_cast<size_t>(r)];
    // A comparison with NaN is false, so that case needs its own test.
    if (Mr > IntensityNorm[static_cast<size_t>(v)] || std::isnan(Mr)) v = r < q ? r : q;
  }
  TPt3D Vector;
  double L = 0;
  if (!GetIntensityPointerVector(v, Vector, L)) return;
  double Time = PointX ? *PointX : BlockTime(v);
  // The time comes from PointX if given, else from the clicked curve at that block, else from
  // BlockTime when the curve has no such point.
  if (!PointX && Series >= 0 && static_cast<size_t>(Series) < DecayCurves.Series.size()) {
    const std::vector<TChartPoint>& P = DecayCurves.Series[static_cast<size_t>(Series)].Points;
    if (v >= 0 && static_cast<size_t>(v) < P.size()) Time = P[static_cast<size_t>(v)].x;
  }
  _3DReflectionPaths->ShowPointerVector(Vector, static_cast<float>(Time));
}

void TPointRespForm::SelectFirstIntensityPeak() {
  CurrentIntensityIndex = FirstValidIntensityIndex;
  int32_t i = CurrentIntensityIndex;
  TPt3D V;
  double L = 0;
  // The call moves CurrentIntensityIndex to the block really found, and the time is taken from
  // there and not from the starting index.
  if (GetIntensityPointerVector(i, V, L)) _3DReflectionPaths->ShowPointerVector(V, static_cast<float>(BlockTime(CurrentIntensityIndex)));
}

void TPointRespForm::SelectNextIntensityPeak() {
  double L = 0;
  // Search 3 steps between peaks and 1 between blocks. FindIntensity moves CurrentIntensityIndex
  // itself; when it finds nothing, the arrow stays.
  if (FindIntensity(IntensityNorm, FirstValidIntensityIndex, CurrentIntensityIndex,
                    PeakDetectionItem->isChecked() ? 3 : 1, L, MaxIntensityValue))
    DecayCurvesChartClickSeries(3, CurrentIntensityIndex, false);
}

void TPointRespForm::SelectPreviousIntensityPeak() {
  double L = 0;
  // The same backwards, with search 4 for peaks and 2 for blocks.
  if (FindIntensity(IntensityNorm, FirstValidIntensityIndex, CurrentIntensityIndex,
                    PeakDetectionItem->isChecked() ? 4 : 2, L, MaxIntensityValue))
    DecayCurvesChartClickSeries(3, CurrentIntensityIndex, false);
}

void TPointRespForm::TogglePeakDetection() {
  PeakDetectionItem->setChecked(!PeakDetectionItem->isChecked());
  BuildHedgeHog();
}

void TPointRespForm::ToggleShowHedgehog() {
  ShowHedgehogItem->setChecked(!ShowHedgehogItem->isChecked());
  BuildHedgeHog();
}

// Collects an arrow for the blocks, or with peak detection the peaks, inside the visible time
// range whose level is not below the visible axis. Afterwards the cursor goes to the start of that
// range, so a rebuild also moves the selection.
void TPointRespForm::BuildHedgeHog() {
  _3DReflectionPaths->ClearHedgeHog();
  if (ShowHedgehogItem->isChecked() && DecayCurves.Series.size() > 3 && !IntensityNorm.empty()) {
    const std::vector<TChartPoint>& S3 = DecayCurves.Series[3].Points;
    const auto n = static_cast<int32_t>(S3.size());
    int32_t a = 0;
    while (a < n && S3[static_cast<size_t>(a)].x < DecayAxisX->min()) ++a;
    // With no point at or after the left edge, it starts from the first block.
    if (a == n) a = 0;
    int32_t e = 0;
    while (e < n && S3[static_cast<size_t>(e)].x < DecayAxisX->max()) ++e;
    // The last block left of the right edge. With points at 0, 0.1, 0.2 and 0.3 and an axis from
    // 0.05 to 0.25, a is 1 and e is 2; if the whole curve lies left of the edge, e is the last
    // block.
    e = e < n ? std::max(e - 1, 0) : n - 1;
    double L = 0;
    CurrentIntensityIndex = std::max(FirstValidIntensityIndex, a);
    FindIntensity(IntensityNorm, FirstValidIntensityIndex, CurrentIntensityIndex, 0, L, MaxIntensityValue);
    int32_t Number = a;
    bool Found = true;
    int32_t Was = 0;
    do {
      // Kept for two reasons: GetIntensityPointerVector overwrites CurrentIntensityIndex, and a
      // search that returns the same block has to end the loop.
      Was = CurrentIntensityIndex;
      int32_t i = CurrentIntensityIndex;
      TPt3D V;
      if (GetIntensityPointerVector(i, V, L) && L >= DecayAxisY->min() && i < n) {
        _3DReflectionPaths->AddToHedgeHog(V, static_cast<float>(S3[static_cast<size_t>(i)].x), Number);
        ++Number;
      }
      CurrentIntensityIndex = Was;
      Found = FindIntensity(IntensityNorm, FirstValidIntensityIndex, CurrentIntensityIndex,
                            PeakDetectionItem->isChecked() ? 3 : 1, L, MaxIntensityValue);
    } while (Found && CurrentIntensityIndex <= e && CurrentIntensityIndex != Was);
    // Back to the first usable block of the range, whose arrow is then shown as the selected one.
    CurrentIntensityIndex = a;
    FindIntensity(IntensityNorm, a, CurrentIntensityIndex, 0, L, MaxIntensityValue);
    int32_t i = CurrentIntensityIndex;
    TPt3D V;
    GetIntensityPointerVector(i, V, L);
    DecayCurvesChartClickSeries(3, CurrentIntensityIndex, true);
  }
  _3DReflectionPaths->FIntensityPeakDetection = PeakDetectionItem->isChecked();
  // Also reached when the hedgehog is switched off, so that the cleared arrows disappear from the
  // picture.
  _3DReflectionPaths->Repaint();
}

// Switches the path view beside the decay chart on or off, by flipping the check mark itself.
// Other methods clear the mark and set dctAllFreq beforehand to force a reload through here.
void TPointRespForm::SharedDecayCurvesDisplayClick() {
  Toggle3DGeometryItem->setChecked(!Toggle3DGeometryItem->isChecked());
  if (Toggle3DGeometryItem->isChecked()) {
    RelativeTimeAxisItem->setChecked(true);
    RelativeTimeAxisItem->setEnabled(false);
    if (DecayCurveTypeInDisplay != TDecayCurveTypeInDisplay::dctSelectedFreq) {
      DecayCurveTypeInDisplay = TDecayCurveTypeInDisplay::dctSelectedFreq;
      LoadDecayCurves();
    }
    // Comes after the load, which deletes all series including an earlier cursor line. The legend
    // check boxes are set again because the chart has a new series.
    if (SelectedDecayVolumeSeries == nullptr && DecayAxisX != nullptr) {
      SelectedDecayVolumeSeries = new QLineSeries();
      SelectedDecayVolumeSeries->setName("I cursor");
      SelectedDecayVolumeSeries->setPen(QPen(Colour(GUIColors.Marker), 2));
      DecayCurvesChart->chart()->addSeries(SelectedDecayVolumeSeries);
      SelectedDecayVolumeSeries->attachAxis(DecayAxisX);
      SelectedDecayVolumeSeries->attachAxis(DecayAxisY);
      SetLegendCheckBoxes(DecayCurvesChart->chart());
    }
    SetCursorSeries();
    DecayCurvesChartClickSeries(3, CurrentIntensityIndex, true);
    if (ShowHedgehogItem->isChecked()) BuildHedgeHog();
  } else {
    RelativeTimeAxisItem->setEnabled(true);
    if (SelectedDecayVolumeSeries != nullptr) {
      // removeSeries hands the line back to the caller, so it has to be deleted, and the pointer
      // cleared for the next time.
      DecayCurvesChart->chart()->removeSeries(SelectedDecayVolumeSeries);
      delete SelectedDecayVolumeSeries;
      SelectedDecayVolumeSeries = nullptr;
    }
    DecayCurveTypeInDisplay = TDecayCurveTypeInDisplay::dctAllFreq;
    LoadDecayCurves();
  }
  // Left to the end, because it reads the check mark and the curves as they are after the switch.
  ArrangeSharedPathView();
}

// Moves the single path view to where the active page wants it. Adding it to a layout takes it
// from the layout it was in and changes its parent, which hides it, hence the calls of show. On
// pages other than these three it stays where it is.
void TPointRespForm::ArrangeSharedPathView() {
  const int Page = ActivePage();
  if (Page == pgDecayCurves) {
    // The view gets the block length and the time of the last point; the check keeps back() from
    // being called on an empty curve.
    if (!DecayCurves.Series.empty() && !DecayCurves.Series[0].Points.empty())
      _3DReflectionPaths->SetIntensityResolutionAndMaxTime(
          static_cast<float>(BlockSeconds()),
          static_cast<float>(DecayCurves.Series[0].Points.back().x - ShortestSRTime));
    if (Toggle3DGeometryItem->isChecked()) {
      DecayLayout->addWidget(_3DReflectionPaths, 1);
      DecayToggleButton->setText(">");
      DecayToggleButton->setToolTip("Show decay curve exclusively");
    } else {
      PathLayout->addWidget(_3DReflectionPaths);
      DecayToggleButton->setText("<");
      DecayToggleButton->setToolTip("Show decay curve next to selected 3D reflection path");
    }
    _3DReflectionPaths->show();
  } else if (Page == pgReflectogram) {
    // Set for the narrow view beside the chart and cleared again when the view has its own page.
    _3DReflectionPaths->HideSurfaceString = true;
    if (ReflToggle3DGeometryItem->isChecked()) {
      ReflLayout->addWidget(_3DReflectionPaths, 1);
      _3DReflectionPaths->SetReflectionMode(_3DReflectionPaths->ReflectionMode());
      ReflToggleButton->setText(">");
      ReflToggleButton->setToolTip("Show reflectogram exclusively");
    } else {
      PathLayout->addWidget(_3DReflectionPaths);
      ReflToggleButton->setText("<");
      ReflToggleButton->setToolTip("Show reflectogram next to selected 3D reflection path");
    }
    _3DReflectionPaths->show();
  } else if (Page == pgReflectionPaths) {
    _3DReflectionPaths->HideSurfaceString = false;
    PathLayout->addWidget(_3DReflectionPaths);
    _3DReflectionPaths->show();
    _3DReflectionPaths->SetReflectionMode(_3DReflectionPaths->ReflectionMode());
  }
}

// ---- pages ------------------------------------------------------------------------------

int TPointRespForm::ActivePage() const { return PageControl1->currentIndex(); }
bool TPointRespForm::PageShown(int Page) const { return PageControl1->isTabVisible(Page); }
bool TPointRespForm::PageEnabled(int Page) const { return PageControl1->isTabEnabled(Page); }

void TPointRespForm::SetPage(int Page) { PageControl1->setCurrentIndex(Page); }

// Puts the menu of the new page in the bar and brings the page up to date. Runs on each change of
// tab and once from the constructor.
void TPointRespForm::PageControl1Change(int Page) {
  // A hedgehog rebuild still due from a zoom belongs to the decay page only.
  if (Page != pgDecayCurves) HedgeHogUpdateTimer->stop();
  menuBar()->clear();
  // The tab widget reports -1 when no tab is current, so the number is checked before it is used
  // as an index.
  if (Page >= 0 && Page < PageCount && PageMenus[static_cast<size_t>(Page)] != nullptr)
    menuBar()->addMenu(PageMenus[static_cast<size_t>(Page)]);
  if (Page == pgDecayCurves) {
    // Coming back to the decay page closes a path view left open there, which also returns the
    // chart to dctAllFreq. The next line then sets the button for the case where the view was not
    // open.
    if (Toggle3DGeometryItem->isChecked()) SharedDecayCurvesDisplayClick();
    ArrangeSharedPathView();
  } else if (Page == pgReflectionPaths) {
    SetReflectionMode(TReflectionMode::rmAllReflections);
    ArrangeSharedPathView();
  } else if (Page == pgReflectogram) {
    ShowSelectedReflection();
    ArrangeSharedPathView();
  } else if (Page == pgBRIR) {
    LoadBRIR();
  }
}

// ---- play and pictures ------------------------------------------------------------------

void TPointRespForm::PlayImpulseResponse() {
  if (!FileOfKindExists(TFiles::WavBRIR, JobNoDisplayed)) {
    SignalBeep("File not found!");
    return;
  }
  PlayWaveInPlayerWindow(RoomFileNameOfKind(TFiles::WavBRIR, JobNoDisplayed),
                         "Impulse response, Job number:" + std::to_string(JobNoDisplayed), "Binaural");
}

// Exports the charts of the active page as one picture. Each widget is painted at its own offset,
// with the path view added when it stands beside the chart; pages without a case of their own
// share the default branch.
void TPointRespForm::CopyChartToClipboard() {
  // The whole base name: a picture saved to a file is proposed in the room's folder.
  const std::string& Name = RoomBaseName;
  const int Page = ActivePage();
  // The pictures of a page: each widget at its place, the export as large as they need.
  std::vector<std::pair<QWidget*, QPoint>> Parts;
  QSize Size;
  const bool PathBeside = (Page == pgDecayCurves && Toggle3DGeometryItem->isChecked()) ||
                          (Page == pgReflectogram && ReflToggle3DGeometryItem->isChecked());
  switch (Page) {
    case pgDecayCurves:
      Parts = {{DecayCurvesChart, {0, 0}}};
      // The page without its toggle button: with a chart of 500, a button of 20 and a path view of
      // 380 pixels the picture is 880 wide. The view is drawn from 500 on, closing the gap the
      // button leaves.
      Size = QSize(Pages[pgDecayCurves]->width() - DecayToggleButton->width(), Pages[pgDecayCurves]->height());
      break;
    case pgReflectogram: {
      // The two roses and the band chart are stacked to the right of the reflectogram, as on the
      // page.
      const int x = ReflectogramChart->width();
      Parts = {{ReflectogramChart, {0, 0}},
               {ElevationChart, {x, 0}},
               {AzimuthChart, {x, ElevationChart->height()}},
               {FrequencyChart, {x, ElevationChart->height() + AzimuthChart->height()}}};
      Size = QSize(Pages[pgReflectogram]->width() - ReflToggleButton->width(), Pages[pgReflectogram]->height());
      break;
    }
    case pgDecayRoses:
      Parts = {{DecayAzimuthChart, {0, 0}}, {DecayElevationChart, {DecayAzimuthChart->width(), 0}}};
      Size = QSize(DecayAzimuthChart->width() + DecayElevationChart->width(), DecayAzimuthChart->height());
      break;
    case pgBRIR:
      Parts = {{BRIR_L_Chart, {0, 0}}, {BRIR_R_Chart, {0, BRIR_L_Chart->height()}}};
      Size = QSize(BRIR_L_Chart->width(), BRIR_L_Chart->height() + BRIR_R_Chart->height());
      break;
    default: {
      QWidget* Chart = Page == pgReflectionDensity     ? static_cast<QWidget*>(DensityChart)
                       : Page == pgDDC                 ? static_cast<QWidget*>(DynamicDiffusionCurveChart)
                       : Page == pgDietsch             ? static_cast<QWidget*>(DietschChart)
                       : Page == pgLineSpectrum        ? static_cast<QWidget*>(LineSpectrumChart)
                       : Page == pgSynthesizedSpectrum ? static_cast<QWidget*>(BandSpectrumChart)
                                                       : static_cast<QWidget*>(ParametersChart);
      Parts = {{Chart, {0, 0}}};
      Size = Chart->size();
    }
  }
  TExchangeGraphics G(Size.width(), Size.height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, Name, "", windowTitle().toStdString(), false);
  // If the export could not be set up, nothing is painted, but Finish is still called.
  if (G.Ok) {
    for (const auto& [W, At] : Parts) PaintChart(W, G.Canvas(), QRect(At, W->size()));
    if (PathBeside) {
      const QImage P = _3DReflectionPaths->Picture();
      // On the reflectogram page the view starts behind the whole panel, which holds the roses and
      // the band chart as well as the bars.
      const int x = Page == pgDecayCurves ? DecayCurvesChart->width() : ReflectogramPanel->width();
      G.Canvas().drawImage(x, 0, P);
    }
  }
  G.Finish();
}

}  // namespace telvo
