/*
 * Runs a study over a range of transition orders and ray counts and charts the error of each
 * finished point, one line per order. Start loads any saved study, then a chain runs on one
 * worker: StartPass traces the missing rays, TracingDone prepares the responses and starts the
 * pass, PassDone adds the point and queues the next StartPass. FStudy holds settings, counters and
 * results, and the controls are copied to and from its Settings. FQuit cuts the chain: each step
 * that reports back returns early once it is set. The settings signals must stay unconnected or
 * blocked while a saved study is loaded, because a changed setting erases the study.
 */
#include "optimisation/ui/RaysAndTransitionOrderForm.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPen>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/MessageDlg.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/UiHelpers.h"
#include "jobs/JobList.h"
#include "room/RoomModel.h"
#include "setup/GUIColors.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {
namespace raysstudyform {

// Indexed by band number 1 to 8, so entry 0 is a filler. A combo box index i stands for band i +
// 1: index 3 is band 4, 500 Hz.
constexpr int OctaveHz[9] = {0, 63, 125, 250, 500, 1000, 2000, 4000, 8000};

QLabel* StudyLabel(const char* Text) { return new QLabel(QString::fromUtf8(Text)); }

}  // namespace raysstudyform
}  // namespace

TTestRaysAndTransitionOrderMultipleJobsForm::TTestRaysAndTransitionOrderMultipleJobsForm(TRaysStudyHooks Hooks,
                                                                                       QWidget* Parent)
    : QWidget(Parent), FHooks(std::move(Hooks)) {
  setObjectName(QStringLiteral("TestRaysAndTransitionOrderMultipleJobsForm"));
  setWindowTitle(QStringLiteral(
      "Calculating average error between simulated and measured result with different transition orders and "
      "number of rays."));
  setAttribute(Qt::WA_DeleteOnClose);
  // The set-up is kept from here on and given back when the window goes.
  auto Traced = FRaysTraced;
  // The callback holds its own copy of the counter pointer and not the window. Relaxed adds are
  // enough, as the counter is read just for the progress display.
  FStudy = std::make_unique<TRaysAndTransitionOrderStudy>(
      TStudyEvents{[Traced](int64_t N) { Traced->fetch_add(N, std::memory_order_relaxed); }, {}});
  BuildWindow();
  FProgressTimer = new QTimer(this);
  FProgressTimer->setInterval(750);
  connect(FProgressTimer, &QTimer::timeout, this, [this] { ShowRayProgress(); });
  resize(1000, 720);
  // A missing hook counts as consent. After a refusal the window stays without jobs and without
  // the settings signals, and closeEvent skips AfterRun because FRunPrepared is false.
  FRunPrepared = !FHooks.PrepareRun || FHooks.PrepareRun();
  if (!FRunPrepared) return;
  std::string Parameters;
  TMultipleJobStudy::ParametersInUse(&Parameters);
  StatusPanels[4]->setText(Q(Parameters));
  StatusPanels[4]->setToolTip(Q(Parameters));
  FillJobList();
  // The kept number has to be in the spin edit before ControlsToSettings copies it into the
  // study's settings.
  LateRaysAdvSpinEdit->setValue(FStudy->KeptLateRays());
  ControlsToSettings();
  LoadSavedStudy();
  // Changes of the study's settings erase the study from here on.
  connect(JobCheckListBox, &QListWidget::itemChanged, this, [this] { SettingsChangedClick(); });
  connect(LateRaysAdvSpinEdit, &QSpinBox::valueChanged, this, [this] { SettingsChangedClick(); });
  connect(MinTOAdvSpinEdit, &QSpinBox::valueChanged, this, [this] { TransitionOrderSpinChange(true); });
  connect(MaxTOAdvSpinEdit, &QSpinBox::valueChanged, this, [this] { TransitionOrderSpinChange(false); });
  // Two exclusive radio buttons change together, so listening to one of them gives a single call
  // for a change in either direction.
  connect(TestOptionRadios[1], &QRadioButton::toggled, this, [this] { TestOptionRadioGroupClick(); });
  connect(FirstFrequencyComboBox, &QComboBox::currentIndexChanged, this, [this] { FirstFrequencyComboBoxChange(); });
  connect(LastFrequencyComboBox, &QComboBox::currentIndexChanged, this, [this] { FirstFrequencyComboBoxChange(); });
}

// The steps on the worker use a bare pointer to the study, so the worker is joined before FStudy
// is destroyed. Cancelling first keeps the join from waiting for a whole pass.
TTestRaysAndTransitionOrderMultipleJobsForm::~TTestRaysAndTransitionOrderMultipleJobsForm() {
  FStudy->Cancel();
  FWorker.Join();
}

void TTestRaysAndTransitionOrderMultipleJobsForm::BuildWindow() {
  auto* Main = new QVBoxLayout(this);
  auto* Menu = new QMenuBar;
  QMenu* Calc = Menu->addMenu(QStringLiteral("Calculate error"));
  CopytoClipboard1 = Calc->addAction(QStringLiteral("Copy to Clipboard"));
  connect(CopytoClipboard1, &QAction::triggered, this, [this] { CopytoClipboard1Click(); });
  Main->setMenuBar(Menu);

  auto* Split = new QSplitter(Qt::Vertical);
  Split->setObjectName(QStringLiteral("Splitter1"));
  Main->addWidget(Split, 1);
  auto* Top = new QWidget;
  Top->setObjectName(QStringLiteral("CalculationPanel"));
  auto* TopRow = new QHBoxLayout(Top);

  auto* Jobs = new QGroupBox(QStringLiteral("Jobs"));
  auto* JobsLayout = new QVBoxLayout(Jobs);
  JobCheckListBox = new QListWidget;
  JobsLayout->addWidget(JobCheckListBox);
  CalculateSpeedButton = new QPushButton(QStringLiteral("Calculate"));
  JobsLayout->addWidget(CalculateSpeedButton);
  connect(CalculateSpeedButton, &QPushButton::clicked, this, [this] { CalculateButtonClick(); });
  TopRow->addWidget(Jobs, 1);

  auto* Settings = new QWidget;
  auto* SettingsLayout = new QVBoxLayout(Settings);
  TestOptionRadioGroup = new QGroupBox(QStringLiteral("Test option"));
  auto* Radio = new QVBoxLayout(TestOptionRadioGroup);
  TestOptionRadios[0] =
      new QRadioButton(QStringLiteral("Test number of late rays and transition order (automatic number of early rays)"));
  TestOptionRadios[1] =
      new QRadioButton(QStringLiteral("Test number of early rays and transition order (fixed number of late rays)"));
  TestOptionRadios[0]->setChecked(true);
  for (QRadioButton* R : TestOptionRadios) Radio->addWidget(R);
  SettingsLayout->addWidget(TestOptionRadioGroup);

  auto* Orders = new QHBoxLayout;
  MinTOAdvSpinEdit = new QSpinBox;
  MaxTOAdvSpinEdit = new QSpinBox;
  for (QSpinBox* S : {MinTOAdvSpinEdit, MaxTOAdvSpinEdit}) S->setRange(0, MaxStudiedTransitionOrder);
  // The minimum keeps the spin edit's starting value 0, so a new study covers the orders 0 to 5.
  MaxTOAdvSpinEdit->setValue(5);
  Orders->addWidget(raysstudyform::StudyLabel("Transition order to test"));
  Orders->addWidget(MinTOAdvSpinEdit);
  Orders->addWidget(raysstudyform::StudyLabel("to"));
  Orders->addWidget(MaxTOAdvSpinEdit);
  Orders->addStretch();
  SettingsLayout->addLayout(Orders);

  auto* Late = new QHBoxLayout;
  LateRaysLabel = raysstudyform::StudyLabel("Number of late rays");
  LateRaysAdvSpinEdit = new QSpinBox;
  LateRaysAdvSpinEdit->setRange(10, std::numeric_limits<int>::max());
  LateRaysAdvSpinEdit->setSingleStep(5);
  // The step grows with the value: at 20000 one click goes to 21000.
  LateRaysAdvSpinEdit->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
  Late->addWidget(LateRaysLabel);
  Late->addWidget(LateRaysAdvSpinEdit);
  Late->addStretch();
  SettingsLayout->addLayout(Late);
  // Matches the first test option, which is checked above. The field belongs to the second option,
  // where the number of late rays is fixed.
  LateRaysLabel->setVisible(false);
  LateRaysAdvSpinEdit->setVisible(false);

  auto* Bands = new QHBoxLayout;
  FirstFrequencyComboBox = new QComboBox;
  LastFrequencyComboBox = new QComboBox;
  for (QComboBox* C : {FirstFrequencyComboBox, LastFrequencyComboBox})
    for (int j = 1; j <= 8; ++j) C->addItem(QString::number(raysstudyform::OctaveHz[j]));
  // Index 3 is 500 Hz and index 5 is 2000 Hz, so the average starts out over the three octave
  // bands 500, 1000 and 2000 Hz.
  FirstFrequencyComboBox->setCurrentIndex(3);
  LastFrequencyComboBox->setCurrentIndex(5);
  Bands->addWidget(raysstudyform::StudyLabel("Show average error from"));
  Bands->addWidget(FirstFrequencyComboBox);
  Bands->addWidget(raysstudyform::StudyLabel("Hz    to"));
  Bands->addWidget(LastFrequencyComboBox);
  Bands->addWidget(raysstudyform::StudyLabel("Hz"));
  Bands->addStretch();
  SettingsLayout->addLayout(Bands);

  TransitionOrderLabel = new QLabel;
  NumberOfEarlyRaysLabel = new QLabel;
  NumberOfLateRaysLabel = new QLabel;
  for (QLabel* L : {TransitionOrderLabel, NumberOfEarlyRaysLabel, NumberOfLateRaysLabel}) SettingsLayout->addWidget(L);
  SettingsLayout->addStretch();
  TopRow->addWidget(Settings, 2);
  Split->addWidget(Top);

  BottomPanel = new QWidget;
  BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  auto* BottomLayout = new QVBoxLayout(BottomPanel);
  BottomLayout->setContentsMargins(0, 0, 0, 0);
  auto* C = new QChart;
  C->setBackgroundBrush(palette().color(QPalette::Window));
  FRayAxis = new QBarCategoryAxis;
  FRayAxis->setTitleText(QStringLiteral("Number of rays"));
  FErrorAxis = new QValueAxis;
  FErrorAxis->setTitleText(QStringLiteral("Average error in JND's"));
  FErrorAxis->setRange(0, 1);
  C->addAxis(FRayAxis, Qt::AlignBottom);
  // Queued, because FitRayLabels can turn the labels, which changes the plot area again. That must
  // not happen inside the layout that sent the signal.
  connect(C, &QChart::plotAreaChanged, this, [this] { FitRayLabels(); }, Qt::QueuedConnection);
  C->addAxis(FErrorAxis, Qt::AlignLeft);
  TO_RaysChart_Chart = new QChartView(C);
  TO_RaysChart_Chart->setRenderHint(QPainter::Antialiasing);
  TO_RaysChart_Chart->setMinimumSize(400, 260);
  BottomLayout->addWidget(TO_RaysChart_Chart);
  Split->addWidget(BottomPanel);

  auto* Status = new QHBoxLayout;
  for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
    StatusPanels[i] = new QLabel;
    StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
    Status->addWidget(StatusPanels[i], i == 4 ? 2 : 1);
  }
  // The parameter list can be long: it must not widen the window.
  StatusPanels[4]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ProgressBar = new QProgressBar;
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  Status->addWidget(ProgressBar, 1);
  Main->addLayout(Status);
}

// The split is set again at each resize, so a position dragged by hand lasts until the next one. A
// height of 720 gives the sizes 240 and 480, which the splitter scales to the room it has.
void TTestRaysAndTransitionOrderMultipleJobsForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // The chart takes two thirds of the window.
  if (auto* Split = qobject_cast<QSplitter*>(BottomPanel->parentWidget()))
    Split->setSizes({height() / 3, height() * 2 / 3});
}

// FSeries starts at the lowest studied order: with a minimum of 2, order 4 is at index 2. Orders
// outside the series give null. This holds while the series were built from the current settings,
// so a change of the minimum has to be followed by CreateOrderSeries.
QLineSeries* TTestRaysAndTransitionOrderMultipleJobsForm::OrderSeries(int32_t k) const {
  const int32_t i = k - FStudy->Settings.MinTransitionOrder;
  return i >= 0 && i < static_cast<int32_t>(FSeries.size()) ? FSeries[static_cast<std::size_t>(i)] : nullptr;
}

// ---- Jobs and settings ----

void TTestRaysAndTransitionOrderMultipleJobsForm::FillJobList() {
  // Setting the check states would send itemChanged, which leads to SettingsChangedClick and
  // erases the study once that signal is connected.
  const QSignalBlocker Quiet(JobCheckListBox);
  JobCheckListBox->clear();
  for (const TOfferedJob& J : TMultipleJobStudy::OfferJobs(TErrorMethod::onMeasurements)) {
    auto* It = new QListWidgetItem(Q(J.Text), JobCheckListBox);
    It->setFlags(It->flags() | Qt::ItemIsUserCheckable);
    It->setCheckState(J.Checked ? Qt::Checked : Qt::Unchecked);
    // The row in the list need not be the job number, so the number travels with the item.
    // CheckedJobs and LoadSavedStudy read it back from here.
    It->setData(Qt::UserRole, J.JobNo);
  }
}

std::vector<int32_t> TTestRaysAndTransitionOrderMultipleJobsForm::CheckedJobs() const {
  std::vector<int32_t> Jobs;
  for (int i = 0; i < JobCheckListBox->count(); ++i)
    if (JobCheckListBox->item(i)->checkState() == Qt::Checked)
      Jobs.push_back(JobCheckListBox->item(i)->data(Qt::UserRole).toInt());
  return Jobs;
}

// The bands are stored from 1 to 8 while the combo boxes count from 0, hence the + 1 here and the
// - 1 in SettingsToControls. The two methods must stay in step when a setting is added.
void TTestRaysAndTransitionOrderMultipleJobsForm::ControlsToSettings() {
  TRayStudySettings& S = FStudy->Settings;
  S.MinTransitionOrder = MinTOAdvSpinEdit->value();
  S.MaxTransitionOrder = MaxTOAdvSpinEdit->value();
  S.TestOption = TestOptionRadios[1]->isChecked() ? 1 : 0;
  S.LateRays = LateRaysAdvSpinEdit->value();
  S.FirstBand = FirstFrequencyComboBox->currentIndex() + 1;
  S.LastBand = LastFrequencyComboBox->currentIndex() + 1;
}

void TTestRaysAndTransitionOrderMultipleJobsForm::SettingsToControls() {
  const TRayStudySettings& S = FStudy->Settings;
  // Showing a loaded study must not look like a change by the user, which would erase the study
  // just read.
  const QSignalBlocker Q1(MinTOAdvSpinEdit), Q2(MaxTOAdvSpinEdit), Q3(LateRaysAdvSpinEdit), Q4(TestOptionRadios[0]),
      Q5(TestOptionRadios[1]), Q6(FirstFrequencyComboBox), Q7(LastFrequencyComboBox);
  MaxTOAdvSpinEdit->setValue(S.MaxTransitionOrder);
  MinTOAdvSpinEdit->setValue(S.MinTransitionOrder);
  TestOptionRadios[S.TestOption == 1 ? 1 : 0]->setChecked(true);
  // The blocked radio buttons do not reach TestOptionRadioGroupClick, so the late rays field is
  // shown or hidden here as well.
  LateRaysLabel->setVisible(S.TestOption == 1);
  LateRaysAdvSpinEdit->setVisible(S.TestOption == 1);
  LateRaysAdvSpinEdit->setValue(S.LateRays);
  FirstFrequencyComboBox->setCurrentIndex(S.FirstBand - 1);
  LastFrequencyComboBox->setCurrentIndex(S.LastBand - 1);
}

// The two frequency boxes are left out on purpose of the list: they change what the chart averages
// and do not erase the study, so they stay usable during a run.
void TTestRaysAndTransitionOrderMultipleJobsForm::EnableStudySettings(bool On) {
  for (QWidget* W : std::initializer_list<QWidget*>{MinTOAdvSpinEdit, MaxTOAdvSpinEdit, JobCheckListBox,
                                                    TestOptionRadioGroup, LateRaysAdvSpinEdit})
    W->setEnabled(On);
}

void TTestRaysAndTransitionOrderMultipleJobsForm::SettingsChangedClick() {
  // Off while LoadSavedStudy fills the controls, so that loading does not erase what it loads.
  if (!FRespond2Settings) return;
  ControlsToSettings();
  // A changed study starts anew: its file, results and rays go.
  TRaysAndTransitionOrderStudy::EraseStudy();
  FStudy->LoadSavedStudy({});  // with the file gone: no rows, counters at the start
  CreateOrderSeries();
}

void TTestRaysAndTransitionOrderMultipleJobsForm::TestOptionRadioGroupClick() {
  const bool Fixed = TestOptionRadios[1]->isChecked();
  LateRaysLabel->setVisible(Fixed);
  LateRaysAdvSpinEdit->setVisible(Fixed);
  SettingsChangedClick();
}

void TTestRaysAndTransitionOrderMultipleJobsForm::TransitionOrderSpinChange(bool MinimumChanged) {
  // The minimum never exceeds the maximum: the other spin edit follows without its own event.
  QSpinBox* Changed = MinimumChanged ? MinTOAdvSpinEdit : MaxTOAdvSpinEdit;
  QSpinBox* Other = MinimumChanged ? MaxTOAdvSpinEdit : MinTOAdvSpinEdit;
  // With 0 to 5 set, raising the minimum to 6 gives 6 to 6; with 4 to 5 set, lowering the maximum
  // to 2 gives 2 to 2. Equal values are allowed and test a single order.
  if (MinimumChanged ? Changed->value() > Other->value() : Changed->value() < Other->value()) {
    // Without the blocker the other spin edit would call this method again and the study would be
    // erased twice for one change.
    const QSignalBlocker Quiet(Other);
    Other->setValue(Changed->value());
  }
  SettingsChangedClick();
}

// The last band gives way, whichever box was changed. With 500 Hz as the first band, picking 125
// Hz as the last one puts it back to 500 Hz.
void TTestRaysAndTransitionOrderMultipleJobsForm::FirstFrequencyComboBoxChange() {
  {
    const QSignalBlocker Q1(FirstFrequencyComboBox), Q2(LastFrequencyComboBox);
    if (LastFrequencyComboBox->currentIndex() < FirstFrequencyComboBox->currentIndex())
      LastFrequencyComboBox->setCurrentIndex(FirstFrequencyComboBox->currentIndex());
  }
  // Goes straight to the settings and past SettingsChangedClick, so the saved study stays and the
  // chart is redrawn from the study's points.
  FStudy->Settings.FirstBand = FirstFrequencyComboBox->currentIndex() + 1;
  FStudy->Settings.LastBand = LastFrequencyComboBox->currentIndex() + 1;
  CreateOrderSeries();
}

// Reads the saved study into the window, both at opening and at each start. Without a saved study
// the checks and controls stay as they are; after a read error a message is shown. The chart is
// rebuilt in each case.
void TTestRaysAndTransitionOrderMultipleJobsForm::LoadSavedStudy() {
  FRespond2Settings = false;
  // Saved results count only while every job of the study still has its multi-point calculation.
  std::vector<int32_t> MultiJobs;
  for (int i = 0; i < JobCheckListBox->count(); ++i) {
    const int32_t Job = JobCheckListBox->item(i)->data(Qt::UserRole).toInt();
    // Without a job list no job qualifies, and the study is loaded with an empty list.
    if (JobList && JobList->GetMultiOn(Job)) MultiJobs.push_back(Job);
  }
  const TSavedRayStudy Saved = FStudy->LoadSavedStudy(MultiJobs);
  if (!Saved.Error.empty()) {
    ShowMessageDlg(Saved.Error, TMsgDlgType::mtError, mbOK);
  } else if (Saved.Exists) {
    const QSignalBlocker Quiet(JobCheckListBox);
    for (int i = 0; i < JobCheckListBox->count(); ++i) {
      QListWidgetItem* It = JobCheckListBox->item(i);
      const int32_t Job = It->data(Qt::UserRole).toInt();
      const bool Saved1 = std::ranges::find(Saved.Jobs, Job) != Saved.Jobs.end();
      // A job needs both to be checked: a place in the saved study and a multi-point calculation
      // that is still there. With jobs 1 and 3 saved and 3 without its calculation, just job 1 is
      // checked.
      It->setCheckState(Saved1 && std::ranges::find(MultiJobs, Job) != MultiJobs.end() ? Qt::Checked
                                                                                       : Qt::Unchecked);
    }
    SettingsToControls();
  }
  CreateOrderSeries();
  // Switched back on last, after the checks, the controls and the chart have settled.
  FRespond2Settings = true;
}

// ---- Chart ----

void TTestRaysAndTransitionOrderMultipleJobsForm::CreateOrderSeries() {
  // Rebuilds the chart from the study's settings and points. The series are added in rising order
  // from the minimum, which OrderSeries relies on to find them by index.
  const TRayStudySettings& S = FStudy->Settings;
  FTitle = S.TestOption == 1 ? "Error as a function of transition order and number early of rays."
                             : "Error as a function of transition order and number late of rays.";
  QChart* C = TO_RaysChart_Chart->chart();
  // The chart deletes the series it removes, so the pointers in FSeries have to be dropped with
  // them.
  C->removeAllSeries();
  FSeries.clear();
  FRayAxis->clear();
  for (int32_t k = S.MinTransitionOrder; k <= S.MaxTransitionOrder; ++k) {
    auto* L = new QLineSeries;
    L->setName(QStringLiteral("Transition order = ") + QString::number(k));
    QPen Pen(ToQColor(GUIColors.LayerColours[k]));
    Pen.setWidth(2);
    L->setPen(Pen);
    SetDiagonalCrossPointers(L, 9, 2);
    C->addSeries(L);
    L->attachAxis(FRayAxis);
    L->attachAxis(FErrorAxis);
    FSeries.push_back(L);
  }
  // AddPoint can raise the top of the axis but not lower it, so the range goes back to 0 to 1
  // before the points are added again.
  FErrorAxis->setRange(0, 1);
  for (const TRayStudyPoint& P : FStudy->Points()) AddPoint(P);
  ShowChartTitle();
}

void TTestRaysAndTransitionOrderMultipleJobsForm::AddPoint(const TRayStudyPoint& P) {
  QLineSeries* L = OrderSeries(P.Order);
  // A point of an order outside the studied range has no line and is left out.
  if (!L) return;
  // The ray counts are the categories along the axis, up to the highest shown.
  while (FRayAxis->count() <= P.Row && FRayAxis->count() < RayCountStepCount)
    FRayAxis->append(QString::number(RayCountSteps[static_cast<std::size_t>(FRayAxis->count())]));
  // Row is both the index into RayCountSteps and the place along the category axis. A point in row
  // 3 therefore needs four categories, which the loop above has filled in.
  L->append(P.Row, P.Value);
  // Leaves a tenth of headroom above the highest point: an error of 1.2 raises the top to 1.32,
  // while 0.9 needs 0.99 and leaves it at 1.
  if (P.Value * 1.1 > FErrorAxis->max()) FErrorAxis->setMax(P.Value * 1.1);
  FitRayLabels();
}

void TTestRaysAndTransitionOrderMultipleJobsForm::FitRayLabels() {
  const int N = FRayAxis->count();
  // The plot area signal can arrive while the axis is still empty, and the width is divided by the
  // count below.
  if (N == 0 || TO_RaysChart_Chart == nullptr) return;
  const QFontMetrics Metrics(FRayAxis->labelsFont());
  int Widest = 0;
  for (const QString& L : FRayAxis->categories()) Widest = std::max(Widest, Metrics.horizontalAdvance(L));
  // The width each category gets. A plot 800 wide with 16 categories gives 50; a widest label of
  // 30 at a font height of 15 asks for 60, so the labels are turned upright.
  const qreal Room = TO_RaysChart_Chart->chart()->plotArea().width() / N;
  // The axis keeps some room around each label before it cuts it short.
  const int Angle = Widest + 2 * Metrics.height() <= Room ? 0 : -90;
  // Setting the angle lays the chart out again and can bring the signal back here. Leaving an
  // unchanged angle alone ends that circle.
  if (FRayAxis->labelsAngle() != Angle) FRayAxis->setLabelsAngle(Angle);
}

void TTestRaysAndTransitionOrderMultipleJobsForm::ShowChartTitle() {
  const TRayStudySettings& S = FStudy->Settings;
  // The clamp keeps a band number outside 1 to 8 within the table and off its filler entry. Bands
  // 4 and 6 read "500 to 2000 Hz".
  const std::string F1 = std::to_string(raysstudyform::OctaveHz[std::clamp(S.FirstBand, 1, 8)]);
  const std::string F2 = std::to_string(raysstudyform::OctaveHz[std::clamp(S.LastBand, 1, 8)]);
  FSubtitle = S.FirstBand == S.LastBand ? "(Error for " + F1 + " Hz octave band)"
                                        : "(Average error for frequency range " + F1 + " to " + F2 + " Hz)";
  TO_RaysChart_Chart->chart()->setTitle(QStringLiteral("<span style='font-size:10pt'>") + Q(FTitle).toHtmlEscaped() +
                                        QStringLiteral("</span><br><span style='font-size:7pt'>") +
                                        Q(FSubtitle).toHtmlEscaped() + QStringLiteral("</span>"));
}

void TTestRaysAndTransitionOrderMultipleJobsForm::CopytoClipboard1Click() {
  QChartView* V = TO_RaysChart_Chart;
  // The canvas takes the size of the chart view, so the picture has the proportions seen in the
  // window.
  TExchangeGraphics G(V->width(), V->height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, RoomBaseName, "", windowTitle().toStdString(), false);
  if (G.Ok) {
    // Pictures go out on white whatever the window shows.
    const QBrush Old = V->chart()->backgroundBrush();
    V->chart()->setBackgroundBrush(Qt::white);
    V->render(&G.Canvas());
    V->chart()->setBackgroundBrush(Old);
  }
  G.Finish();
}

// ---- Start, stop and the passes ----

void TTestRaysAndTransitionOrderMultipleJobsForm::ShowStatus(const QString& Stage, const QString& Counts,
                                                             const QString& Step) {
  StatusPanels[0]->setText(Stage);
  StatusPanels[1]->setText(Counts);
  StatusPanels[2]->setText(Step);
}

// One button for three cases: it does nothing while a stopped pass is still ending, stops a study
// in progress, and otherwise starts one. A chain that has ended by itself still counts as in
// progress, so the next press goes to StopStudy.
void TTestRaysAndTransitionOrderMultipleJobsForm::CalculateButtonClick() {
  // A pass that was stopped has to end before anything new starts.
  if (PassInWork() && !FCalculationInProgress) return;
  if (FCalculationInProgress) {
    StopStudy();
    return;
  }
  if (JobCheckListBox->count() == 0) {
    ShowMessageDlg(NoJobsAvailableText(TErrorMethod::onMeasurements), TMsgDlgType::mtError, mbOK);
    return;
  }
  StartStudy();
}

// The order matters: the window is marked as running first, then the settings are taken from the
// controls, the saved study is loaded over them, and after that the study is prepared and the
// first pass begun.
void TTestRaysAndTransitionOrderMultipleJobsForm::StartStudy() {
  FStudy->ResetPass();
  FCalculationInProgress = true;
  // Has to be cleared before StartPass, which returns at once while it is set.
  FQuit = false;
  CalculateSpeedButton->setText(QStringLiteral("Stop Calculation"));
  // Taken before LoadSavedStudy, which may change the check marks to those of the saved study. The
  // run uses the jobs the user had checked when pressing the button.
  const std::vector<int32_t> Jobs = CheckedJobs();
  EnableStudySettings(false);
  ControlsToSettings();
  LoadSavedStudy();
  // Set after LoadSavedStudy, because CreateOrderSeries writes its own title there.
  FTitle = FStudy->Settings.TestOption == 1 ? "Error as a function of transition order and early rays"
                                            : "Error as a function of transition order and late rays";
  ShowChartTitle();
  std::string Message;
  if (!FStudy->PrepareStudy(Jobs, Message)) {
    // The window stays running until the button is pressed, as after any ended chain.
    ShowMessageDlg(Message, TMsgDlgType::mtError, mbOK);
    return;
  }
  // False means there is no pass to run, for instance when the chain has nothing left to do.
  if (!FStudy->BeginPass()) {
    ChainEnded();
    return;
  }
  // A part-done row goes on here: its progress counts from now.
  if (FStudy->ToCounter != FStudy->Settings.MinTransitionOrder) FStudy->CountStudyRays();
  FProgressTimer->start();
  StartPass();
}

// Puts the window back at once without waiting for the worker. A pass still in work ends later,
// and CalculateButtonClick refuses a new start until then.
void TTestRaysAndTransitionOrderMultipleJobsForm::StopStudy() {
  FProgressTimer->stop();
  FStudy->Cancel();
  FStudy->ResetPass();
  FCalculationInProgress = false;
  // With no jobs to run, as when the study was never prepared, there is nothing to save.
  if (!FStudy->ListOfJobsToRun().empty()) {
    std::string Error;
    if (!FStudy->SaveStudy(Error)) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
  }
  EnableStudySettings(true);
  CalculateSpeedButton->setText(QStringLiteral("Start Calculation"));
  ProgressBar->setValue(0);
  ShowStatus(QStringLiteral("Ready for user input...."), {}, {});
  StatusPanels[3]->clear();
  // From here on TracingDone and PassDone drop what the stopped step reports, and a StartPass
  // still in the queue does nothing.
  FQuit = true;
}

void TTestRaysAndTransitionOrderMultipleJobsForm::StartPass() {
  // The call was queued by PassDone, so a stop can have come in between.
  if (FQuit) return;
  const TRaysAndTransitionOrderStudy* S = FStudy.get();
  TransitionOrderLabel->setText(QStringLiteral("Transition order: ") + QString::number(S->ToCounter));
  if (RoomSetup) {
    NumberOfEarlyRaysLabel->setText(QStringLiteral("Number early of rays: ") +
                                    QString::number(RoomSetup->NumberOfEarlyRays));
    NumberOfLateRaysLabel->setText(QStringLiteral("Number late of rays: ") + QString::number(RoomSetup->NumberOfRays));
  }
  // A pass hook takes the place of both worker steps, tracing and responses, and its outcome goes
  // straight to PassDone.
  if (FHooks.Pass) {
    // Shared by the two functions: the worker writes the outcome and the window reads it once the
    // work has ended. It starts as failed, so an outcome that is not written does not pass for a
    // finished one.
    auto Status = std::make_shared<TPassStatus>(TPassStatus::psFailed);
    auto Result = std::make_shared<TPassResult>();
    auto Error = std::make_shared<std::string>();
    RunStep([S, Pass = FHooks.Pass, Status, Result, Error] { *Status = Pass(*S, *Result, *Error); },
            [this, Status, Result, Error] { PassDone(*Status, *Result, *Error); });
    return;
  }
  ShowStatus(QStringLiteral("Receiver independent ray tracing"), {}, {});
  // Counter, flag and clock are set before the worker starts, so the timer does not show the rays
  // or the time of the trace before.
  FRaysTraced->store(0);
  FTracingRays = true;
  FTraceStart = std::chrono::steady_clock::now();
  TRaysAndTransitionOrderStudy* Study = FStudy.get();
  auto Ok = std::make_shared<bool>(false);
  auto Error = std::make_shared<std::string>();
  RunStep([Study, Ok, Error] { *Ok = Study->TraceMissingRays(*Error); },
          [this, Ok, Error] { TracingDone(*Ok, *Error); });
}

// Runs Work on the worker and then Done for the window. A close that had to wait for the worker is
// carried out here.
void TTestRaysAndTransitionOrderMultipleJobsForm::RunStep(std::function<void()> Work, std::function<void()> Done) {
  FWorker.Run(this, std::move(Work), [this, Done = std::move(Done)] {
    Done();
    // Checked after Done, since Done may itself have started the next step. The close then waits
    // for that one.
    if (FCloseWhenIdle && !PassInWork()) close();
  });
}

void TTestRaysAndTransitionOrderMultipleJobsForm::TracingDone(bool Ok, const std::string& Error) {
  // Cleared even after a stop, so that the timer goes from the tracing display to that of the rays
  // being read.
  FTracingRays = false;
  if (FQuit) return;
  std::string Message = Error;
  // The responses are prepared only if the tracing succeeded. Message holds the text of whichever
  // of the two failed, and an empty one ends the chain without a dialog.
  if (!Ok || !FStudy->PrepareResponses(Message)) {
    if (!Message.empty()) ShowMessageDlg(Message, TMsgDlgType::mtError, mbOK);
    ChainEnded();
    return;
  }
  TRaysAndTransitionOrderStudy* Study = FStudy.get();
  auto Status = std::make_shared<TPassStatus>(TPassStatus::psFailed);
  auto Result = std::make_shared<TPassResult>();
  auto Failure = std::make_shared<std::string>();
  RunStep([Study, Status, Result, Failure] { *Status = Study->RunPass({}, *Result, *Failure); },
          [this, Status, Result, Failure] { PassDone(*Status, *Result, *Failure); });
}

void TTestRaysAndTransitionOrderMultipleJobsForm::PassDone(TPassStatus Status, const TPassResult& Result,
                                                           const std::string& Error) {
  // A stop has already put the window back; what the stopped pass found is not kept.
  if (FQuit) return;
  if (Status != TPassStatus::psDone) {
    // A status other than done or failed ends the chain without a message.
    if (Status == TPassStatus::psFailed) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    ChainEnded();
    return;
  }
  ++FPassesDone;
  // Not every pass yields a point: the study returns one when the error of the current order and
  // ray count is ready, and nothing before that.
  if (const std::optional<TRayStudyPoint> P = FStudy->PassErrorReady(Result.AverageError)) AddPoint(*P);
  if (!FStudy->BeginPass()) {
    ChainEnded();
    return;
  }
  FStudy->ResetPass();
  // Queued rather than called, so that this step's callback returns before the next one starts.
  // Long chains do not nest, and a press of the stop button gets its turn between passes.
  QMetaObject::invokeMethod(this, [this] { StartPass(); }, Qt::QueuedConnection);
}

// FQuit and FCalculationInProgress keep their running values, so the settings stay disabled and
// closing the window still asks first.
void TTestRaysAndTransitionOrderMultipleJobsForm::ChainEnded() {
  // The button keeps "Stop Calculation": pressing it saves the study and gives the window back.
  FProgressTimer->stop();
  FStudy->FinishStudy();
  ShowStatus(QStringLiteral("Calculation ended"), {}, {});
  StatusPanels[3]->clear();
}

void TTestRaysAndTransitionOrderMultipleJobsForm::ShowTraceProgress() {
  const int64_t Traced = FRaysTraced->load();
  // Without a traced ray there is no speed to work out the time left from.
  if (FQuit || Traced <= 0) return;
  // The progress texts take the elapsed time in days: 43200 seconds are 0.5.
  const double Days =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - FTraceStart).count() / 86400.0;
  int Percent = 0;
  const std::array<std::string, 4> T =
      TraceProgressTexts(Traced, FStudy->RaysToTrace(), FStudy->TracingJob(), Days, Percent);
  ShowStatus(Q(T[0]), Q(T[1]), Q(T[2]));
  StatusPanels[3]->setText(Q(T[3]));
  ProgressBar->setValue(Percent);
}

// Called by the timer every 0.75 s. It shows one of two displays, that of the tracing or that of
// the rays being read, depending on the step in work.
void TTestRaysAndTransitionOrderMultipleJobsForm::ShowRayProgress() {
  if (FTracingRays) {
    ShowTraceProgress();
    return;
  }
  // Total and current ray number can still be zero between two steps, and the panels then keep
  // their last text.
  if (FQuit || FStudy->TotalRaysInTrace <= 0 || FStudy->CurrentRayNumber.load() <= 0) return;
  const double Days =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - FStudy->StartTime).count() / 86400.0;
  int Percent = 0;
  const std::array<std::string, 4> T = FStudy->ProgressTexts(Days, Percent);
  ShowStatus(Q(T[0]), Q(T[1]), Q(T[2]));
  StatusPanels[3]->setText(Q(T[3]));
  ProgressBar->setValue(Percent);
}

// Closing can take two rounds. The first stops the study and, if the worker is still busy, ignores
// the event; RunStep calls close again when the worker is idle, and that round gives the setup
// back and lets the window go.
void TTestRaysAndTransitionOrderMultipleJobsForm::closeEvent(QCloseEvent* Event) {
  if (!FQuit || PassInWork()) {
    // The question is skipped once a close is waiting, so the second round does not ask again. Any
    // answer but yes leaves the calculation running.
    if (!FCloseWhenIdle && ShowMessageDlg("Cancel ray tracing", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
      Event->ignore();
      return;
    }
    // Stopping keeps the study in its file; the window closes once the pass in work has ended.
    if (FCalculationInProgress) StopStudy();
    FQuit = true;
    if (PassInWork()) {
      FCloseWhenIdle = true;
      Event->ignore();
      return;
    }
  }
  // Reached with no step in work, so the setup is not changed back under a running pass.
  FStudy->RestoreSetup();
  // Pairs with the PrepareRun of the constructor. Clearing the flag afterwards keeps a further
  // close event from calling AfterRun twice.
  if (FRunPrepared && FHooks.AfterRun) FHooks.AfterRun();
  FRunPrepared = false;
  Event->accept();
}

}  // namespace telvo
