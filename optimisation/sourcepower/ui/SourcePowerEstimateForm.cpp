/*
 * Leads a source power estimation from the chosen job to charts, as a chain of steps that each
 * start the next: tracing, response run, reading of the levels, band solver, result pages. The
 * longer steps run in windows of their own and report back by signal, so control returns to the
 * event loop between them and the state lives in members. The session holds the numbers, while the
 * window's flags say whether a run is going and which job the results belong to. Drawing reads the
 * finished estimate and does nothing before one exists. Closing decides whether the powers reach
 * the sources.
 */
#include "optimisation/sourcepower/ui/SourcePowerEstimateForm.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

#include "calc/ui/CTStatus.h"
#include "calc/ui/ThreadedResponseForm.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/UiHelpers.h"
#include "optimisation/sourcepower/SourcePowerFiles.h"
#include "optimisation/sourcepower/ui/TRConSolverForm.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceFiles.h"
#include "sources/SourceLists.h"
#include "views/ui/ClickableSouRec.h"

namespace telvo {

namespace {

// Indexed with band - 1, as bands count from 1 to 8 elsewhere in this code. Each name must end in
// " Hz": DrawPage cuts the last three characters for the axis labels, so "1000 Hz" becomes "1000".
const char* const SpBandNames[] = {"63 Hz",   "125 Hz",  "250 Hz",  "500 Hz",
                                   "1000 Hz", "2000 Hz", "4000 Hz", "8000 Hz"};

// NaN and minus infinity both mean that there is no level. Plus infinity passes as a value.
bool SpNoValue(double v) { return std::isnan(v) || (std::isinf(v) && v < 0); }

// Finds a series by the order in which the constructor added it, so that order is fixed: original,
// estimated, estimated with margins on the source charts; measurement, simulation on the receiver
// charts. The cast is unchecked and k must exist.
QScatterSeries* SpSeries(QChart* C, int k) { return static_cast<QScatterSeries*>(C->series()[k]); }

}  // namespace

// Builds the widgets first, then connects the signals and last fills the job list. The handlers
// use the 3D view, the charts and the menus, so these must all exist before a signal can arrive.
TSourcePowerEstimateForm::TSourcePowerEstimateForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("SourcePowerEstimateForm"));
  setWindowTitle(QStringLiteral("Source power estimation"));
  auto* Layout = new QVBoxLayout(this);
  MenuBar = new QMenuBar(this);
  Layout->setMenuBar(MenuBar);
  auto* Jobs = new QGroupBox(QStringLiteral("Active Jobs"), this);
  auto* JobsLayout = new QHBoxLayout(Jobs);
  ActiveJobsComboBox = new QComboBox(Jobs);
  ActiveJobsComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  CalculateSpeedButton = new QPushButton(QStringLiteral("Calculate"), Jobs);
  JobsLayout->addWidget(ActiveJobsComboBox, 1);
  JobsLayout->addWidget(CalculateSpeedButton);
  Layout->addWidget(Jobs);
  AdvPageControl1 = new QTabWidget(this);
  KeepToShownTabs(AdvPageControl1);
  Layout->addWidget(AdvPageControl1, 1);

  _3DSources = new T_3DClickableSou(AdvPageControl1);
  _3DSources->FitRoomAtFirstSize = true;
  _3DSources->SetAreClickableSources(false);
  _3DSources->ChangeFDoDrawInactiveReceivers(true);
  _3DSources->ChangeFDoDrawInactiveSources(true);
  _3DSources->ChangeFDoDrawHintBox(false);
  _3DSources->OwnerCaption = [this] { return windowTitle().toStdString(); };
  // The tabs must be added in the order of TPage, because its values serve directly as tab
  // indices: the 3D view is 0, One Source 1, up to All Receivers at 4.
  AdvPageControl1->addTab(_3DSources, QStringLiteral("3D Source Receiver View"));
  OneSourcechart = NewChart("Frequency Band (Hz)", "Sound power level (dB)");
  AllSourcesChart = NewChart("Source No", "Sound power level (dB)");
  OneReceiverchart = NewChart("Frequency Band (Hz)", "SPL (dB)");
  AllReceiversChart = NewChart("Receiver No", "SPL (dB)");
  AdvPageControl1->addTab(OneSourcechart, QStringLiteral("One Source"));
  AdvPageControl1->addTab(AllSourcesChart, QStringLiteral("All Sources"));
  AdvPageControl1->addTab(OneReceiverchart, QStringLiteral("One Receiver"));
  AdvPageControl1->addTab(AllReceiversChart, QStringLiteral("All Receivers"));
  // Source charts: "Original", "Estimated" (kept hidden) and the estimates with their margins.
  for (QChartView* V : {OneSourcechart, AllSourcesChart}) {
    QChart* C = V->chart();
    for (const char* Name : {"Original", "Estimated", "Estimated with 10 % Margins"}) {
      auto* S = new QScatterSeries;
      S->setName(QString::fromLatin1(Name));
      S->setMarkerSize(9);
      C->addSeries(S);
      // A series can be attached to an axis once both belong to the same chart, hence after
      // addSeries.
      for (QAbstractAxis* A : C->axes()) S->attachAxis(A);
    }
    // DrawPowers still fills this series with the same points as the one with margins, so showing
    // both would draw each estimate twice.
    SpSeries(C, 1)->setVisible(false);
    // The original power around the estimate, so that both show where they agree.
    SpSeries(C, 0)->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    SpSeries(C, 0)->setMarkerSize(14);
    auto* Bars = new TErrorBars(C, SpSeries(C, 2));
    (V == OneSourcechart ? OneSourceBars : AllSourcesBars) = Bars;
  }
  for (QChartView* V : {OneReceiverchart, AllReceiversChart}) {
    QChart* C = V->chart();
    for (const char* Name : {"Measurement", "Simulation"}) {
      auto* S = new QScatterSeries;
      S->setName(QString::fromLatin1(Name));
      S->setMarkerSize(9);
      C->addSeries(S);
      for (QAbstractAxis* A : C->axes()) S->attachAxis(A);
    }
    // The measurement is a circle of 13 and the simulation, added later, a square of 7, so both
    // can be seen where the levels agree.
    SpSeries(C, 0)->setMarkerSize(13);
    SpSeries(C, 1)->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    SpSeries(C, 1)->setMarkerSize(7);
  }
  // The result pages stay hidden until SetUpResultViews has something to show on them.
  for (int p = pgOneSource; p <= pgAllReceivers; ++p) AdvPageControl1->setTabVisible(p, false);
  BuildMenus();
  connect(CalculateSpeedButton, &QPushButton::clicked, this,
          &TSourcePowerEstimateForm::CalculateButtonClick);
  connect(ActiveJobsComboBox, &QComboBox::currentIndexChanged, this,
          &TSourcePowerEstimateForm::ActivateJobsComboBoxOnChange);
  connect(AdvPageControl1, &QTabWidget::currentChanged, this, &TSourcePowerEstimateForm::ShowPage);

  // JobItems must be filled before the box: adding the first entry makes it current, and the
  // handler connected above then looks that index up in JobItems.
  JobItems = Session.BuildJobList();
  for (const TSpJobItem& It : JobItems)
    ActiveJobsComboBox->addItem(QString::fromStdString(It.Caption));
  ActiveJobsComboBox->setCurrentIndex(0);
  // Setting index 0 gives no signal when the box already stands there, so the handler is called
  // directly. With an empty box the index is -1 and it returns at once.
  ActivateJobsComboBoxOnChange();
  // The tabs were added before currentChanged was connected, so the menu of the first page has to
  // be put in place here.
  ShowPage(pg3D);
  resize(760, 560);
}

TSourcePowerEstimateForm::~TSourcePowerEstimateForm() {
  // A window freed with a run going (the program ends): the sources keep their powers.
  Session.RestoreInitialPowers();
}

// Makes an empty chart whose bottom axis writes each label at the category's end value and not
// between two limits. SpSetCategories relies on this to put a label exactly under its point. The
// view takes over the chart, and the tab widget owns the view.
QChartView* TSourcePowerEstimateForm::NewChart(const char* Bottom, const char* Left) {
  auto* C = new QChart;
  auto* X = new QCategoryAxis;
  X->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  X->setTitleText(QString::fromLatin1(Bottom));
  auto* Y = new QValueAxis;
  Y->setTitleText(QString::fromLatin1(Left));
  C->addAxis(X, Qt::AlignBottom);
  C->addAxis(Y, Qt::AlignLeft);
  auto* V = new QChartView(C, AdvPageControl1);
  V->setRenderHint(QPainter::Antialiasing);
  return V;
}

// Creates the four page menus without putting them in the menu bar; ShowPage inserts the one that
// fits the page. The check marks start from the present state of the 3D view.
void TSourcePowerEstimateForm::BuildMenus() {
  // Fn may take the checked state or no argument at all, as Qt drops signal arguments that a slot
  // does not accept. The checkable entries below use this.
  const auto Item = [this](QMenu* M, const char* Caption, auto&& Fn) {
    QAction* A = M->addAction(QString::fromLatin1(Caption));
    connect(A, &QAction::triggered, this, Fn);
    return A;
  };
  AllReceiversOrSourcesMenu = new QMenu(QStringLiteral("All Receivers Or Sources"), this);
  Item(AllReceiversOrSourcesMenu, "Next Frequency Band", [this] { NextFreqBand(true); });
  Item(AllReceiversOrSourcesMenu, "Previous Frequency Band", [this] { NextFreqBand(false); });
  AllReceiversOrSourcesMenu->addSeparator();
  Item(AllReceiversOrSourcesMenu, "Copy to clipboard", [this] { CopyToClipboardClick(); });
  OneReceiverMenu = new QMenu(QStringLiteral("One Receiver"), this);
  Item(OneReceiverMenu, "Next Receiver", [this] { NextReceiver(true); });
  Item(OneReceiverMenu, "Previous Receiver", [this] { NextReceiver(false); });
  OneReceiverMenu->addSeparator();
  Item(OneReceiverMenu, "Copy to clipboard", [this] { CopyToClipboardClick(); });
  Item(OneReceiverMenu, "ASCII output", [this] { AsciiOutClick(); });
  OneSourceMenu = new QMenu(QStringLiteral("One Source"), this);
  Item(OneSourceMenu, "Next Source", [this] { NextSource(true); });
  Item(OneSourceMenu, "Previous Source", [this] { NextSource(false); });
  OneSourceMenu->addSeparator();
  Item(OneSourceMenu, "Copy to clipboard", [this] { CopyToClipboardClick(); });
  Item(OneSourceMenu, "ASCII output", [this] { AsciiOutClick(); });

  _3DSouRecViewMenu = new QMenu(QStringLiteral("3D Sources and Receivers View"), this);
  struct TOp {
    const char* Caption;
    TViewOperation Op;
  };
  using Op = TViewOperation;
  const auto Ops = [&](std::initializer_list<TOp> List) {
    // The operation is copied into the lambda, since O refers to an element of a temporary list
    // that is gone when the menu entry is used.
    for (const TOp& O : List)
      Item(_3DSouRecViewMenu, O.Caption, [this, V = O.Op] { _3DSources->ChangeViewHere(V); });
  };
  Ops({{"Left", Op::cvMoveLeft},
       {"Right", Op::cvMoveRight},
       {"Up", Op::cvMoveUp},
       {"Down", Op::cvMoveDown},
       {"Rotate Left", Op::cvRotateLeft},
       {"Rotate Right", Op::cvRotateRight},
       {"Rotate Up", Op::cvRotateUp},
       {"Rotate Down", Op::cvRotateDown}});
  _3DSouRecViewMenu->addSeparator();
  Ops({{"Zoom Out", Op::cvZoomOut}, {"Zoom In", Op::cvZoomIn}});
  _3DSouRecViewMenu->addSeparator();
  QAction* Small =
      Item(_3DSouRecViewMenu, "Small Steps", [this](bool On) { _3DSources->SetSmallSteps(On); });
  Small->setCheckable(true);
  // The entry listens to triggered, which setChecked does not emit, so taking over the view's
  // state here does not send it back to the view.
  Small->setChecked(_3DSources->GetSmallSteps());
  _3DSouRecViewMenu->addSeparator();
  QAction* Persp = Item(_3DSouRecViewMenu, "Perspective", [this](bool On) {
    _3DSources->SetProjection(On);
    _3DSources->Repaint();
  });
  Persp->setCheckable(true);
  Persp->setChecked(_3DSources->GetProjection());
  _3DSouRecViewMenu->addSeparator();
  Ops({{"Next View", Op::cvNextView}, {"Previous View", Op::cvPreviousView}});
  QAction* InsertFirst = _3DSouRecViewMenu->addAction(QStringLiteral("Insert View first in list"));
  QAction* Add = _3DSouRecViewMenu->addAction(QStringLiteral("Add View to list"));
  QAction* Delete = _3DSouRecViewMenu->addAction(QStringLiteral("Delete View from list"));
  QAction* Reset = _3DSouRecViewMenu->addAction(QStringLiteral("Reset View list"));
  ConnectViewListActions(
      this, [this] { return _3DSources; }, InsertFirst, Add, Delete, Reset);
  _3DSouRecViewMenu->addSeparator();
  QAction* Descr = Item(_3DSouRecViewMenu, "Show source and receiver description",
                        [this](bool On) { _3DSources->SetDoDrawDescriptions(On); });
  Descr->setCheckable(true);
  Descr->setChecked(_3DSources->DoDrawDescriptions());
  _3DSouRecViewMenu->addSeparator();
  Item(_3DSouRecViewMenu, "Copy to clipboard", [this] { _3DSources->MetaFileIt(); });
}

// ---- job list and view ---------------------------------------------------------------------

void TSourcePowerEstimateForm::ActivateJobsComboBoxOnChange() {
  const int Index = ActiveJobsComboBox->currentIndex();
  // An empty box reports -1, and then the view keeps what it shows.
  if (Index < 0 || Index >= static_cast<int>(JobItems.size())) return;
  const TSpJobItem& It = JobItems[static_cast<size_t>(Index)];
  // An entry with a negative number stands for no job; the view is then given job 0.
  const int32_t Job = It.JobNo < 0 ? 0 : It.JobNo;
  // Results belong to one job: choosing another hides the result pages but keeps the data, and
  // choosing the computed job again brings them back.
  if (SomethingComputed)
    for (int p = pgOneSource; p <= pgAllReceivers; ++p)
      AdvPageControl1->setTabVisible(p, It.JobNo == JobNoComputed);
  _3DSources->ActiveReceivers = It.ActiveReceivers;
  // The flags are rebuilt with one entry per source in the room, or none without a source list, so
  // their index is the source's counter.
  _3DSources->ActiveSources.assign(SourceList ? static_cast<size_t>(SourceList->GetCount()) : 0,
                                   false);
  for (size_t i = 0; i < _3DSources->ActiveSources.size(); ++i)
    _3DSources->ActiveSources[i] = SourceList->IsActive(Job, static_cast<int>(i));
  // Must come after both lists have been filled again, as filling them brings the blocked sources
  // and receivers back.
  if (SomethingComputed && It.JobNo == JobNoComputed) HideBlockedInView();
  _3DSources->ChangeJobNo(Job);
}

// Clears the flags of the sources and receivers that the session has left out, so that the 3D view
// shows what takes part in the estimation. The counters index the view's own lists, and those
// beyond the end are skipped.
void TSourcePowerEstimateForm::HideBlockedInView() {
  for (const int32_t r : Session.ListOfBlockedReceiverCounters)
    if (r < static_cast<int32_t>(_3DSources->ActiveReceivers.size()))
      _3DSources->ActiveReceivers[r] = false;
  for (const int32_t s : Session.ListOfBlockedSourceCounters)
    if (s < static_cast<int32_t>(_3DSources->ActiveSources.size()))
      _3DSources->ActiveSources[s] = false;
  _3DSources->Repaint();
}

// Inside an MDI area the frame around this widget has to be restored and raised, not the widget
// itself.
void TSourcePowerEstimateForm::Arrange() {
  QWidget* W = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
  W->showNormal();
  W->raise();
  W->activateWindow();
}

// ---- the run ---------------------------------------------------------------------------------

void TSourcePowerEstimateForm::CalculateButtonClick() {
  // The steps of a run return to the event loop, so the button can be pressed again in the middle
  // of one; such a press is ignored.
  if (CalculationInProgress) return;
  const int Index = ActiveJobsComboBox->currentIndex();
  // -1 means that no usable job is selected, either because the box is empty or because the entry
  // itself has that number.
  JobNo = Index >= 0 && Index < static_cast<int>(JobItems.size()) ? JobItems[Index].JobNo : -1;
  if (SomethingComputed) {
    // The results of this job are already on the pages, so nothing is solved again.
    if (JobNo != -1 && JobNo == JobNoComputed) return;
    // The end of the previous run has not been reported yet, as that normally waits for the window
    // to close. It has to come before the next PrepareRun, so that the two calls stay in pairs.
    if (AfterRunPending) {
      AfterRunPending = false;
      if (AfterRun) AfterRun();
    }
    // From here the old powers are given up: the pages no longer draw them and closing no longer
    // offers to write them.
    SomethingComputed = false;
    for (int p = pgOneSource; p <= pgAllReceivers; ++p) AdvPageControl1->setTabVisible(p, false);
  }
  if (JobNo == -1) {
    ShowMessageDlg(
        "No Job is available for Optimal Source Power Analysis. Please ensure the job has : "
        "\r\n\r\n1) at least one active source \r\n2) an existing measurements data file "
        "(extension .MeasuredExJobNo)\r\n3) this file must contain SPL data (for any frequency "
        "band) for at least\r\n   one existing receiver in the room",
        TMsgDlgType::mtInformation, mbOK);
    return;
  }
  CalculationInProgress = true;
  Session.IsComputingAddedSPLs = false;
  Session.CollectActiveSources(JobNo);
  Session.LoadMeasuredLevels(JobNo);
  StartRuns();
}

// Enters the same chain as the button, but with all receivers instead of those that have measured
// levels. The flag is set in the window and in the session; it selects AddedSPLsJobNo in the steps
// that follow and makes RunGridStep write files where it would otherwise start the solver.
void TSourcePowerEstimateForm::WriteAddedSimulSPLForGivenPowers(int32_t JobCounter) {
  CalculationInProgress = true;
  IsComputingAddedSPLs = Session.IsComputingAddedSPLs = true;
  AddedSPLsJobNo = JobCounter;
  Session.CollectActiveSources(JobCounter);
  Session.TakeAllReceivers();
  StartRuns();
}

// Checks the sources and starts tracing if the job needs it. When a tracer starts, the function
// returns and TracingFinished carries on; with nothing to trace, the next step is called directly.
void TSourcePowerEstimateForm::StartRuns() {
  const int32_t Job = IsComputingAddedSPLs ? AddedSPLsJobNo : JobNo;
  if (!SourceList || !SourceList->DirectivityAssignedAndInsideRoom(Job)) {
    ShowMessageDlg(
        "SouRec Response cannot run!\r\n  One of the point sources defined in the room;\r\n"
        "    - has not been assigned a directivity file \r\n    - that directivity file is not "
        "found.\r\n\t\t - or the source is outside the room.\r\n  Please check the Sources in "
        "the 'Source receiver list'.\r\n    (Press F1 for help!)",
        TMsgDlgType::mtError, mbOK);
    return;  // the calculation stays "in progress": the user closes the window
  }
  if (!PrepareRun || PrepareRun()) {
    // Noted before any work starts, so that AfterRun is still called on closing when the run is
    // cancelled or fails. It stays false when no callback is set.
    AfterRunPending = static_cast<bool>(AfterRun);
    if (SourceList->AnyThingToTraceThisJob(Job)) {
      FTracer = new TCTStatus1(this);
      FTracer->setWindowFlag(Qt::Window);
      // Queued, so that the tracer has returned from its own signal before TracingFinished lets go
      // of it.
      connect(FTracer, &TCTStatus1::TracingFinished, this,
              &TSourcePowerEstimateForm::TracingFinished, Qt::QueuedConnection);
      FTracer->show();
      FTracer->TraceSources(Job);
      return;
    }
  }
  StartResponseOrRead();
}

void TSourcePowerEstimateForm::TracingFinished(bool Result) {
  if (FTracer) FTracer->deleteLater();
  // deleteLater keeps the object alive until the event loop runs again. Without this line RunGoing
  // would still count the tracer and refuse to close the window.
  FTracer = nullptr;
  if (Result) StartResponseOrRead();
}

// Skips the response run when the job's file of per-source levels is already there and goes on as
// if that run had just completed. Otherwise the response window does the work and its signal leads
// to the same RunGridStep.
void TSourcePowerEstimateForm::StartResponseOrRead() {
  const int32_t Job = IsComputingAddedSPLs ? AddedSPLsJobNo : JobNo;
  if (FileOfKindExists(TFiles::MSource, Job)) {
    RunGridStep(true, Job);
    return;
  }
  EnsureParameterDefinitionsFile();
  FResponse = new TNewThreadedMultiResponseForm(this);
  FResponse->setWindowFlag(Qt::Window);
  FResponse->NCores = NCores;
  connect(FResponse, &TNewThreadedResponseForm::RunGridStep, this,
          &TSourcePowerEstimateForm::RunGridStep, Qt::QueuedConnection);
  FResponse->show();
  FResponse->Runjob(Job);
}

// Continues after the response run, or directly when its file existed. The job argument is not
// used: the number comes from the members, chosen by the kind of run. From here the run ends with
// files written, with nothing left to estimate, or in the solver.
void TSourcePowerEstimateForm::RunGridStep(bool Completed, int32_t) {
  // Must be cleared first, since CloseForm below would be refused while RunGoing still sees a
  // response window.
  FResponse = nullptr;
  if (!Completed) {
    CalculationInProgress = false;
    CloseForm();
    return;
  }
  const int32_t Job = IsComputingAddedSPLs ? AddedSPLsJobNo : JobNo;
  const std::string Error = Session.ReadSimulatedLevels(Job);
  if (!Error.empty()) {
    // Nothing was read: the run ends here, before any source is touched.
    ShowMessageDlg(Error, TMsgDlgType::mtCustom, mbOK);
    CalculationInProgress = false;
    return;
  }
  if (IsComputingAddedSPLs) {
    // The text returned by the writing is the message for the user, after which this kind of run
    // has nothing to show and closes the window.
    ShowMessageDlg(Session.WriteAddedSPLFiles(AddedSPLsJobNo), TMsgDlgType::mtInformation, mbOK);
    CalculationInProgress = false;
    CloseForm();
    return;
  }
  const std::string Blocked = Session.ExcludeBlocked(JobNo);
  if (!Blocked.empty()) ShowMessageDlg(Blocked, TMsgDlgType::mtCustom, mbOK);
  HideBlockedInView();
  // Leaving out the blocked ones may have emptied either side. Without a source or a receiver
  // there is nothing to solve, so the window stays open with no results.
  if (Session.Estimate.SourcesNo == 0 || Session.Estimate.ReceiversNo == 0) {
    CalculationInProgress = false;
    return;
  }
  Session.PrepareEstimation();
  DoSensitivityAnalysis = true;
  EstimatePowersThreaded();
}

// Opens the solver window and hands it the number of bands and a function that solves one of them.
// The signal is connected before run, so that the end cannot be missed.
void TSourcePowerEstimateForm::EstimatePowersThreaded() {
  Threaded_TRConSolver = new TThreaded_TRConSolver(this);
  Threaded_TRConSolver->setWindowFlag(Qt::Window);
  // The solver window deletes itself when closed. The member is a QPointer and turns null then,
  // which RunGoing tests before it asks the solver anything.
  Threaded_TRConSolver->setAttribute(Qt::WA_DeleteOnClose);
  Threaded_TRConSolver->setWindowIcon(windowIcon());
  Threaded_TRConSolver->NCores = NCores;
  connect(Threaded_TRConSolver, &TThreaded_TRConSolver::SolverFinished, this,
          &TSourcePowerEstimateForm::SolverFinished);
  Threaded_TRConSolver->show();
  CentreOnMainWindow(Threaded_TRConSolver);
  Threaded_TRConSolver->run(SourcePowerBands, Session.Estimate.SolveFunction());
}

// On cancel the sources get their powers back, the problems are freed and the window closes;
// SomethingComputed is still false, so closing offers nothing to write. Otherwise the solver's
// states are turned into results and shown.
void TSourcePowerEstimateForm::SolverFinished(bool Cancelled) {
  if (Cancelled) {
    CalculationInProgress = false;
    Session.RestoreInitialPowers();
    Session.Estimate.FreeProblems();
    CloseForm();
    return;
  }
  Session.FinishEstimation(Threaded_TRConSolver->ArrOfStateRecs(), JobNo);
  const std::string Failed = Session.FailedBandsText();
  // Failed bands are reported but do not end the run; the results are shown all the same.
  if (!Failed.empty()) ShowMessageDlg(Failed, TMsgDlgType::mtError, mbOK);
  // The flags must be set before SetUpResultViews, because DrawPage returns without drawing while
  // SomethingComputed is false.
  SomethingComputed = true;
  JobNoComputed = JobNo;
  CalculationInProgress = false;
  SetUpResultViews();
}

// ---- closing ---------------------------------------------------------------------------------

bool TSourcePowerEstimateForm::RunGoing() const {
  // The tracer and response pointers are cleared when their step ends, so having one means a run.
  // The solver pointer is not cleared here on a normal end, so the solver itself is asked.
  return FTracer || FResponse || (Threaded_TRConSolver && Threaded_TRConSolver->NotFinished());
}

// Within an MDI area the frame is closed, which in turn closes this widget. Both ways therefore
// pass through closeEvent, which can still refuse.
void TSourcePowerEstimateForm::CloseForm() {
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    Sub->close();
  else
    close();
}

// Setting IsClosing beforehand makes closeEvent skip the question and the writing of the powers. A
// repeated call does nothing.
void TSourcePowerEstimateForm::ReleaseFiles() {
  if (IsClosing) return;
  IsClosing = true;
  CloseForm();
}

void TSourcePowerEstimateForm::PrintForm() {
  ShowMessageDlg(
      "Printing not supported by the Estimate Source Power display\r\n - use Copy to clipboard "
      "functionality instead!",
      TMsgDlgType::mtInformation, mbOK);
}

// Refuses during a run; otherwise it offers the powers once, reports the end of the run and
// accepts.
void TSourcePowerEstimateForm::closeEvent(QCloseEvent* Event) {
  // The workers still use the run's data: the window stays until the run has ended.
  if (RunGoing()) {
    Event->ignore();
    ShowMessageDlg("The calculation is still running. Cancel it before closing the window.",
                   TMsgDlgType::mtInformation, mbOK);
    return;
  }
  if (!IsClosing) {
    // Set before the question is asked, so that another close request while it is open does not
    // ask again.
    IsClosing = true;
    if (SomethingComputed && SourceList &&
        SourceList->ConfirmOverwriteCalcAndResultFiles(
            JobResultFileKindsErased, 0, "Overwrite source power data with optimized values",
            TconfOvrWriteFiles::confOnAnyChange) == mrYes) {
      // Reached with a yes alone. The sources take the powers, the list is saved, and the notice
      // goes out last, when memory and file agree.
      Session.ApplyOptimalPowersToSources();
      SourceList->Save();
      NotifySourcesChanged();
    }
  }
  if (AfterRunPending) {
    // Cleared before the call, so that a close request from inside AfterRun cannot call it a
    // second time. The call comes after the saving above, so that this still lies within the run's
    // bracket.
    AfterRunPending = false;
    if (AfterRun) AfterRun();
  }
  Event->accept();
}

// ---- results ---------------------------------------------------------------------------------

void TSourcePowerEstimateForm::SetUpResultViews() {
  const TSourcePowerEstimate& E = Session.Estimate;
  // Band 5 is "1000 Hz". The receiver and source start in the middle of their lists: 5 receivers
  // give 5 / 2 = 2, the third one, and a single receiver gives 0.
  FCurrentFreqBand = 5;
  FCurrentRCounter = E.ReceiversNo / 2;
  FCurrentSCounter = E.SourcesNo / 2;
  // Without a file of original powers this series has no points, and hiding it also keeps it out
  // of the legend.
  for (QChartView* V : {OneSourcechart, AllSourcesChart})
    SpSeries(V->chart(), 0)->setVisible(Session.isOriginalPowerSourcesFile);
  for (int p = pgOneSource; p <= pgAllReceivers; ++p) AdvPageControl1->setTabVisible(p, true);
  AdvPageControl1->setCurrentIndex(pgOneSource);
  // Called directly as well, because the tab signal comes only when the page really changes, and
  // the new results must be drawn in either case.
  ShowPage(pgOneSource);
}

// Keeps exactly one page menu in the bar by removing all four and adding the fitting one; the two
// "All" pages share a menu. Removing the action leaves the menu itself alive for later use. A
// result page is then drawn if there are results.
void TSourcePowerEstimateForm::ShowPage(int Page) {
  for (QMenu* M : {AllReceiversOrSourcesMenu, OneReceiverMenu, OneSourceMenu, _3DSouRecViewMenu})
    MenuBar->removeAction(M->menuAction());
  QMenu* M = Page == pgOneSource     ? OneSourceMenu
             : Page == pgOneReceiver ? OneReceiverMenu
             : Page == pg3D          ? _3DSouRecViewMenu
                                     : AllReceiversOrSourcesMenu;
  MenuBar->addMenu(M);
  if (Page != pg3D && Session.Estimate.ReceiversNo > 0 && Session.Estimate.SourcesNo > 0 &&
      SomethingComputed)
    DrawPage(Page);
}

void TSourcePowerEstimateForm::NextFreqBand(bool Forward) {
  // Bands run from 1 to 8 and wrap round: forward, 5 gives 5 % 8 + 1 = 6 and 8 gives 0 + 1 = 1;
  // backward, 1 gives 8.
  FCurrentFreqBand =
      Forward ? FCurrentFreqBand % 8 + 1 : (FCurrentFreqBand == 1 ? 8 : FCurrentFreqBand - 1);
  const int Page = AdvPageControl1->currentIndex();
  // The other pages show all bands at once, so the new band is just remembered there.
  if (Page == pgAllReceivers || Page == pgAllSources) DrawPage(Page);
}

// Steps round the zero-based receiver counter. Going back adds N - 1 instead of subtracting 1, so
// the remainder cannot be negative: with 4 receivers, 0 goes to 3 % 4 = 3. The check for N <= 0
// also prevents a division by zero.
void TSourcePowerEstimateForm::NextReceiver(bool Forward) {
  const int32_t N = Session.Estimate.ReceiversNo;
  if (N <= 0) return;
  FCurrentRCounter = Forward ? (FCurrentRCounter + 1) % N : (FCurrentRCounter + N - 1) % N;
  DrawPage(pgOneReceiver);
}

void TSourcePowerEstimateForm::NextSource(bool Forward) {
  const int32_t N = Session.Estimate.SourcesNo;
  if (N <= 0) return;
  FCurrentSCounter = Forward ? (FCurrentSCounter + 1) % N : (FCurrentSCounter + N - 1) % N;
  DrawPage(pgOneSource);
}

// Collects the values of one page into parallel vectors and passes them to DrawLevels or
// DrawPowers. An "All" page fixes the band and runs over the receivers or sources; a "One" page
// fixes the receiver or source and runs over the eight bands.
void TSourcePowerEstimateForm::DrawPage(int Page) {
  const TSourcePowerEstimate& E = Session.Estimate;
  if (!SomethingComputed || E.ReceiversNo == 0 || E.SourcesNo == 0) return;
  const int b0 = FCurrentFreqBand;
  QStringList BandLabels;
  for (const char* Name : SpBandNames) BandLabels << QString::fromLatin1(Name).chopped(3);
  std::vector<double> X, A, B, Plus, Minus;
  if (Page == pgAllReceivers || Page == pgOneReceiver) {
    const bool All = Page == pgAllReceivers;
    const int32_t r = FCurrentRCounter;
    const int32_t Count = All ? E.ReceiversNo : 8;
    for (int32_t k = 0; k < Count; ++k) {
      const int32_t j = All ? k : r;
      // Receivers count from 0 but bands from 1, so on a "One" page k = 0 reads band 1.
      const int b = All ? b0 : k + 1;
      const double Measured = E.MeasuredSPLatReceivers[j][b];
      const double Predicted = E.OptimalSimulSPLatReceivers[j][b];
      // A point needs both levels. The skipped one leaves a gap, because the others keep the
      // position that follows from k.
      if (SpNoValue(Measured) || SpNoValue(Predicted)) continue;
      // Must match the numbering in SpSetCategories: the third receiver lies at 2, the third band
      // at 3 above the label "250".
      X.push_back(All ? k : k + 1);
      A.push_back(Measured);
      B.push_back(Predicted);
    }
    QStringList Labels;
    if (All)
      for (const int32_t U : Session.ReceiverUserNos()) Labels << QString::number(U);
    else
      Labels = BandLabels;
    // The current counter is a position in the estimate. ListOfReceiverCounters turns it into the
    // room's counter, from which the number known to the user is looked up.
    const QString Title =
        All ? QString::fromLatin1(SpBandNames[b0 - 1])
            : QStringLiteral("Receiver ") +
                  QString::number(ReceiverList->GetUserNo(Session.ListOfReceiverCounters[r]));
    DrawLevels(All ? AllReceiversChart : OneReceiverchart, Title, X, A, B, Labels);
    return;
  }
  const bool All = Page == pgAllSources;
  const int32_t s = FCurrentSCounter;
  const int32_t Count = All ? E.SourcesNo : 8;
  const bool WithFile = Session.isOriginalPowerSourcesFile;
  for (int32_t k = 0; k < Count; ++k) {
    const int32_t i = All ? k : s;
    const int b = All ? b0 : k + 1;
    const double Estimate = E.OptimalSourcePower[i][b];
    // NaN keeps the vectors equally long when there is no file of original powers; SpFill and the
    // axis range both pass over it.
    const double Original = WithFile ? double{Session.OriginalSourcePower[i][b]}
                                     : std::numeric_limits<double>::quiet_NaN();
    // A band or source without an estimate has nothing to show.
    if (SpNoValue(Estimate) || (WithFile && SpNoValue(Original))) continue;
    X.push_back(All ? k : k + 1);
    A.push_back(Estimate);
    B.push_back(Original);
    Plus.push_back(E.OptimalSourcePowerMarginsPLUS[i][b]);
    Minus.push_back(E.OptimalSourcePowerMarginsMINUS[i][b]);
  }
  QStringList Labels;
  if (All)
    for (const int32_t U : Session.SourceUserNos()) Labels << QString::number(U);
  else
    Labels = BandLabels;
  const QString Title =
      All ? QString::fromLatin1(SpBandNames[b0 - 1])
          : QStringLiteral("Source ") +
                QString::number(SourceList->GetUserNo(Session.ListOfSourceCounters[s]));
  DrawPowers(All ? AllSourcesChart : OneSourcechart, All ? AllSourcesBars : OneSourceBars, Title, X,
             A, B, Plus, Minus, Labels);
}

namespace {

// Replaces the labels and gives each a category that ends at the position of its point, starting
// at 0 or 1. Three labels from zero end at 0, 1 and 2, and the axis runs from -0.5 to 2.5, with
// half a step free on both sides.
void SpSetCategories(QChart* C, const QStringList& Labels, bool FromZero) {
  auto* X = static_cast<QCategoryAxis*>(C->axes(Qt::Horizontal).first());
  for (const QString& L : X->categoriesLabels()) X->remove(L);
  const double First = FromZero ? 0 : 1;
  // A category is accepted only if its end lies above the previous limit, so the start must be
  // below the first position. The old labels have to be removed before this.
  X->setStartValue(First - 0.5);
  for (int k = 0; k < Labels.size(); ++k) X->append(Labels[k], First + k);
  X->setRange(First - 0.5, First + Labels.size() - 0.5);
}

// Puts all finite points into the series in one replacement. NaN and infinite values are left out,
// so a series may get fewer points than X has; Y must be at least as long as X.
void SpFill(QScatterSeries* S, const std::vector<double>& X, const std::vector<double>& Y) {
  QList<QPointF> P;
  for (size_t k = 0; k < X.size(); ++k)
    if (std::isfinite(Y[k])) P.append(QPointF(X[k], Y[k]));
  S->replace(P);
}

}  // namespace

// Shows measured against predicted levels and fits the vertical axis to both. The caller has
// already dropped pairs without a value.
void TSourcePowerEstimateForm::DrawLevels(QChartView* View, const QString& Title,
                                          const std::vector<double>& X,
                                          const std::vector<double>& Measured,
                                          const std::vector<double>& Predicted,
                                          const QStringList& Labels) {
  QChart* C = View->chart();
  C->setTitle(Title);
  SpSetCategories(C, Labels, View == AllReceiversChart);
  SpFill(SpSeries(C, 0), X, Measured);
  SpFill(SpSeries(C, 1), X, Predicted);
  if (X.empty()) return;  // the axis keeps its setting
  double Min = std::numeric_limits<double>::infinity(), Max = -Min;
  for (const auto* V : {&Measured, &Predicted})
    for (const double v : *V) {
      Min = std::min(Min, v);
      Max = std::max(Max, v);
    }
  auto* Y = static_cast<QValueAxis*>(C->axes(Qt::Vertical).first());
  // A narrow spread gets a fixed margin: with the limit at 2, levels from 60.2 to 61.5 span 1.3
  // and the axis runs from 59.2 to 62.5. Written as a negation, the test also takes this branch
  // when the difference is NaN. Wider spreads get round tick values instead.
  if (!(Max - Min >= minYRangeForAutoScale)) {
    Y->setRange(Min - 1, Max + 1);
  } else {
    Y->setRange(Min, Max);
    Y->applyNiceNumbers();
  }
}

// Shows the estimates with their margins and, where known, the original powers. The axis is fitted
// to the powers and not to the margins, so a long finite bar may run beyond it.
void TSourcePowerEstimateForm::DrawPowers(
    QChartView* View, TErrorBars* Bars, const QString& Title, const std::vector<double>& X,
    const std::vector<double>& Estimate, const std::vector<double>& Original,
    const std::vector<double>& Plus, const std::vector<double>& Minus, const QStringList& Labels) {
  QChart* C = View->chart();
  C->setTitle(Title);
  SpSetCategories(C, Labels, View == AllSourcesChart);
  // The limit is a fraction: 0.1 gives 10 in the legend. Rounding removes the small remainder of
  // the floating-point product.
  SpSeries(C, 2)->setName(
      QStringLiteral("Estimated with %1 % Margins")
          .arg(std::nearbyint(100 * Session.Estimate.SA_LimitErrorInObjective)));
  SpFill(SpSeries(C, 0), X, Original);
  SpFill(SpSeries(C, 1), X, Estimate);
  SpFill(SpSeries(C, 2), X, Estimate);
  if (X.empty()) {
    // The bars are kept apart from the series, so those of the previous drawing have to be cleared
    // separately.
    Bars->SetBars({});
    return;
  }
  double Min = std::numeric_limits<double>::infinity(), Max = -Min;
  for (const auto* V : {&Estimate, &Original})
    for (const double v : *V)
      if (std::isfinite(v)) {
        Min = std::min(Min, v);
        Max = std::max(Max, v);
      }
  // These limits also bound the unbounded margins below. With an estimate of 80 and an original of
  // 83 the axis runs from 79 to 84, so an infinite upper margin becomes 84 - 80 = 4 and an
  // infinite lower one 80 - 79 = 1.
  const double AxisMin = Min - 1, AxisMax = Max + 1;
  static_cast<QValueAxis*>(C->axes(Qt::Vertical).first())->setRange(AxisMin, AxisMax);
  std::vector<TErrorBars::TBar> List;
  for (size_t k = 0; k < X.size(); ++k) {
    // An unbounded margin reaches the end of the axis.
    const double Up = std::isinf(Plus[k]) && Plus[k] > 0 ? AxisMax - Estimate[k] : Plus[k];
    const double Down = std::isinf(Minus[k]) && Minus[k] > 0 ? Estimate[k] - AxisMin : Minus[k];
    // The lower margin is passed before the upper one, the reverse of the Plus and Minus order of
    // this function.
    List.push_back(TErrorBars::TBar::Asymmetric(X[k], Estimate[k], Down, Up));
  }
  Bars->SetBars(std::move(List));
}

// ---- exports ---------------------------------------------------------------------------------

void TSourcePowerEstimateForm::AsciiOutClick() {
  if (!SomethingComputed) return;
  // The name uses the computed job and not the selected one, as the user may have chosen another
  // job in the box since.
  const std::string Name = EstimatedPowersTableFileName(JobNoComputed);
  WriteEstimatedPowersTable(Name, Session.SourceUserNos(), Session.Estimate.OptimalSourcePower);
  AskToShowFileInEditor(Name, "Textfile has been generated.", TMsgDlgType::mtConfirmation, 0, 0, 0,
                        true);
}

void TSourcePowerEstimateForm::CopyToClipboardClick() {
  const int Page = AdvPageControl1->currentIndex();
  QChartView* V = Page == pgAllReceivers  ? AllReceiversChart
                  : Page == pgOneReceiver ? OneReceiverchart
                  : Page == pgAllSources  ? AllSourcesChart
                  : Page == pgOneSource   ? OneSourcechart
                                          : nullptr;
  // The 3D page has no chart here; its menu copies through the view itself.
  if (V == nullptr) return;
  TExchangeGraphics G(V->width(), V->height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, RoomBaseName, "",
                      windowTitle().toStdString(), false);
  if (G.Ok) {
    const QBrush Old = V->chart()->backgroundBrush();
    // The chart is painted on white for the export only, and its own background is put back right
    // after.
    V->chart()->setBackgroundBrush(Qt::white);
    PaintChart(V, G.Canvas(), QRect(0, 0, V->width(), V->height()));
    V->chart()->setBackgroundBrush(Old);
  }
  // Called even when nothing could be painted, so the export is ended in both cases.
  G.Finish();
}

}  // namespace telvo
