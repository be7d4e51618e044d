/*
 * Shows the window that fits absorption coefficients of materials with a genetic algorithm and
 * drives the fit one pass at a time. A start copies the settings into FFit, prepares a study and
 * traces missing rays on a worker. After that StudyNextJob and PassDone hand over to each other:
 * coefficient rows go to the worker, the errors come back to FFit, and the next pass is queued on
 * the event loop. The worker's jobs use the study and shared result holders, while the completion
 * handlers write to the widgets. FQuit and FCalculationInProgress carry a stop through this chain,
 * and closing waits for the worker.
 */
#include "optimisation/ui/GeneticMaterialsForm.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGraphicsLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// Indexed by band number, 1 to 8; place 0 is a filler so that band 5 is 1000 Hz here as in the
// coefficient arrays used below.
constexpr int BandHz[9] = {0, 63, 125, 250, 500, 1000, 2000, 4000, 8000};
// The columns in front are the row number, material number and name (0 to 2), the eight bands (3
// to 10) and the area (11).
constexpr int ColRange = 12, ColInitial = 13, ColOptimized = 14, ColCurrent = 15;

// The seconds chart's bar: the decimal logarithm of the seconds, from 1 second.
double SecondsBar(double Seconds) { return std::log10(std::max(1.0, Seconds)); }
constexpr TColor Navy = 0x800000;
constexpr TColor Silver = 0xC0C0C0;


// The eight bars of columns 13 to 15: band by band from the left, each an eighth of the cell,
// as high as its value, in the colour of the eight values.
class TAbsorptionBarsDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // The values arrive under Qt::UserRole as a list made by Bars, with band b at place b - 1. A
    // cell without eight values is drawn in the ordinary way.
    const QVariantList V = Index.data(Qt::UserRole).toList();
    if (V.size() != 8) return QStyledItemDelegate::paint(P, Option, Index);
    alignas(float) TSFreqArr A{};
    for (int b = 1; b <= 8; ++b) A[b] = V[b - 1].toFloat();
    const QRect R = Option.rect;
    // Whole pixels: a cell 101 wide gives bars of 12 and leaves 5 white at the right edge.
    const int W = R.width() / 8;
    P->save();
    P->fillRect(R, Qt::white);
    const QColor C = ToQColor(AbsorptionToColor(A));
    for (int b = 1; b <= 8; ++b) {
      // A coefficient outside 0 to 1 is drawn at the limit. In a cell 20 high, 0.35 gives 7
      // pixels.
      const int H = static_cast<int>(std::lround(std::clamp(A[b], 0.0f, 1.0f) * R.height()));
      // QRect::bottom() is the last row inside the cell, hence the + 1: with rows 0 to 19 and a
      // height of 7 the bar fills rows 13 to 19.
      P->fillRect(QRect(R.left() + (b - 1) * W, R.bottom() - H + 1, W, H), C);
    }
    P->restore();
  }
};

// The editors of the table: a spin editor of the coefficient in the band columns (a value typed
// above 1 is a percentage, divided when the edit is done) and of the integer search range in
// column 12, both centred; the search range reports every typed value at once.
class TMatTableEditors : public QStyledItemDelegate {
 public:
  TMatTableEditors(QObject* Parent, std::function<void(int Row, int Range)> RangeTyped)
      : QStyledItemDelegate(Parent), FRangeTyped(std::move(RangeTyped)) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const override {
    if (Index.column() == ColRange) {
      auto* S = new QSpinBox(Parent);
      S->setRange(0, 100);
      S->setAlignment(Qt::AlignCenter);
      const int Row = Index.row();
      // The editor itself is the context object, so the connection ends with it. The row is fixed
      // when the editor opens.
      connect(S, &QSpinBox::valueChanged, S, [this, Row](int V) { FRangeTyped(Row, V); });
      return S;
    }
    auto* S = new QDoubleSpinBox(Parent);
    // The range reaches 100 to let percentages in; the number goes to the table undivided, and
    // BandEditDone receives it from there.
    S->setRange(0, 100);
    S->setDecimals(5);
    S->setSingleStep(0.01);  // Page Up and Down step ten of these: 0.1
    S->setAlignment(Qt::AlignCenter);
    return S;
  }
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    const QString Text = Index.data(Qt::EditRole).toString();
    if (auto* S = qobject_cast<QSpinBox*>(Editor)) {
      // Loading the stored range would otherwise emit valueChanged and pass for something the user
      // typed.
      const QSignalBlocker Quiet(S);
      S->setValue(Text.toInt());
    } else if (auto* D = qobject_cast<QDoubleSpinBox*>(Editor)) {
      D->setValue(Text.toDouble());
    }
  }
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override {
    if (auto* S = qobject_cast<QSpinBox*>(Editor)) {
      // Takes in text still being typed, so that value() does not return the number before it.
      S->interpretText();
      Model->setData(Index, QString::number(S->value()));
    } else if (auto* D = qobject_cast<QDoubleSpinBox*>(Editor)) {
      D->interpretText();
      Model->setData(Index, QString::number(D->value(), 'f', 5));
    }
  }

 private:
  std::function<void(int, int)> FRangeTyped;
};

// Packs bands 1 to 8 into places 0 to 7, the form the bar delegate unpacks.
QVariantList Bars(const TSFreqArr& A) {
  QVariantList L;
  for (int b = 1; b <= 8; ++b) L.append(static_cast<double>(A[b]));
  return L;
}

// Default has to be one of the listed numbers: a combo box that cannot be edited ignores a text it
// does not hold and would stay on the first.
QComboBox* NumberCombo(int From, int To, int Step, int Default) {
  auto* C = new QComboBox;
  for (int v = From; v <= To; v += Step) C->addItem(QString::number(v));
  C->setCurrentText(QString::number(Default));
  return C;
}

QDoubleSpinBox* PercentSpin(double Default) {
  auto* S = new QDoubleSpinBox;
  S->setRange(0, 100);
  S->setSingleStep(0.1);
  S->setDecimals(1);
  S->setValue(Default);
  return S;
}

}  // namespace

// The widgets come first, because the steps after them write into the table, the panels and the
// charts. If the PrepareRun hook refuses, the constructor stops there: the window exists, but
// materials and jobs are not loaded.
TTestGeneticMaterialsMultipleJobsForm::TTestGeneticMaterialsMultipleJobsForm(
    TGeneticMaterialsHooks Hooks, QWidget* Parent)
    : QWidget(Parent), FHooks(std::move(Hooks)) {
  setObjectName(QStringLiteral("TestGeneticMaterialsMultipleJobsForm"));
  setWindowTitle(QStringLiteral("Genetic material optimizer"));
  setAttribute(Qt::WA_DeleteOnClose);
  BuildWindow();
  FProgressTimer = new QTimer(this);
  FProgressTimer->setInterval(750);
  connect(FProgressTimer, &QTimer::timeout, this, [this] { ShowRayProgress(); });
  // A missing hook counts as success. The flag also decides whether closeEvent calls AfterRun, so
  // that the two hooks stay paired.
  FRunPrepared = !FHooks.PrepareRun || FHooks.PrepareRun();
  if (!FRunPrepared) return;
  // Returns the count and fills in the names; StartFitting asks for confirmation from nine
  // parameters on.
  FParametersInUse = TMultipleJobStudy::ParametersInUse(&FParameterText);
  StatusPanels[4]->setText(Q(FParameterText));
  std::string Error;
  if (!FTable.ShowMaterials(Error)) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
  ShowTable();
  // The numbers and headings whole; column 2 and the bars take what is left.
  for (int c = 0; c <= ColRange; ++c)
    if (c != 2) MatTable->resizeColumnToContents(c);
  // Must follow the resizing above, as it adds up those widths.
  MatTableResize();
  // The first material is selected and its range shown from the start.
  if (FTable.NUM_MATERIALS() > 0) {
    MatTable->setCurrentCell(0, 0);
    ShowMaterialRange(0);
  }
  // Without a target file there is nothing to choose: the group stays hidden and Measurements
  // stays checked from BuildWindow.
  FTargetsExist = FileOfKindExists(TFiles::Targets, 0);
  ErrorMethodRadioGroup->setVisible(FTargetsExist);
  if (FTargetsExist) {
    // With targets but no measured jobs, Targets is selected and the choice is locked.
    const bool AnyMeasured = !TMultipleJobStudy::OfferJobs(TErrorMethod::onMeasurements).empty();
    MeasurementsRadio->setText(AnyMeasured ? QStringLiteral("Measurements")
                                           : QStringLiteral("Measurements(none)"));
    (AnyMeasured ? MeasurementsRadio : TargetsRadio)->setChecked(true);
    ErrorMethodRadioGroup->setEnabled(AnyMeasured);
  }
  // Fills the job list also in the case where no radio button changed state and so no toggled
  // signal came.
  ErrorMethodRadioGroupClick();
  resize(1100, 760);
}

// Cancel comes before Join, or the window would wait for the full pass. Join has to finish before
// the members go, because the worker uses FStudy through a plain pointer.
TTestGeneticMaterialsMultipleJobsForm::~TTestGeneticMaterialsMultipleJobsForm() {
  if (FStudy) FStudy->Cancel();
  FWorker.Join();
}

// Creates and connects the widgets without loading materials or jobs; the constructor does that
// afterwards. The arrays of widgets per band are indexed 1 to 8.
void TTestGeneticMaterialsMultipleJobsForm::BuildWindow() {
  auto* Main = new QVBoxLayout(this);
  auto* Split = new QSplitter(Qt::Vertical);
  Main->addWidget(Split);

  // Top: jobs, settings, charts.
  auto* Top = new QWidget;
  auto* TopRow = new QHBoxLayout(Top);
  auto* Jobs = new QGroupBox(QStringLiteral("Jobs"));
  auto* JobsLayout = new QVBoxLayout(Jobs);
  JobCheckListBox = new QListWidget;
  JobsLayout->addWidget(JobCheckListBox);
  CalculateSpeedButton = new QPushButton(QStringLiteral("Calculate"));
  JobsLayout->addWidget(CalculateSpeedButton);
  connect(CalculateSpeedButton, &QPushButton::clicked, this, [this] { CalculateButtonClick(); });
  TopRow->addWidget(Jobs, 1);

  auto* Settings = new QGroupBox(QStringLiteral("Settings"));
  auto* Form = new QFormLayout(Settings);
  CrossOverMethodComboBox = new QComboBox;
  CrossOverMethodComboBox->addItems({QStringLiteral("Gene exchange"),
                                     QStringLiteral("Vector mixing (not really a genetic algorithm)")});
  BandEvaluationComboBox = new QComboBox;
  BandEvaluationComboBox->addItems({QStringLiteral("Individual Bands"), QStringLiteral("Broad band scaling")});
  cbSelectionMethod = new QComboBox;
  // StartFitting casts the chosen index to TGASelectionMethod, so the entries have to keep the
  // order of that enumeration. Index 4, chosen below, is smElitist.
  cbSelectionMethod->addItems({QStringLiteral("smRoulette"), QStringLiteral("smRandom"),
                               QStringLiteral("smTournament"), QStringLiteral("smStochasticTournament"),
                               QStringLiteral("smElitist")});
  cbSelectionMethod->setCurrentIndex(4);
  IndividualsPerMaterialComboBox = NumberCombo(2, 4000, 2, 2);
  TotalMinimumIndividualsComboBox = NumberCombo(2, 40, 2, 20);
  Crossover_ProbabilityAdvSpinEdit = PercentSpin(98);
  Inversion_ProbabilityAdvSpinEdit = PercentSpin(10);
  Mutation_ProbabilityAdvSpinEdit = PercentSpin(1);
  ElitistPercentAdvSpinEdit = PercentSpin(50);
  SeedSpinEdit = new QSpinBox;
  SeedSpinEdit->setRange(0, 1'000'000'000);
  SeedSpinEdit->setToolTip(QStringLiteral("0: a new seed from the clock for every fitting"));
  Form->addRow(QStringLiteral("Crossover"), CrossOverMethodComboBox);
  Form->addRow(QStringLiteral("Band evaluation"), BandEvaluationComboBox);
  Form->addRow(QStringLiteral("Selection"), cbSelectionMethod);
  Form->addRow(QStringLiteral("Individuals per material"), IndividualsPerMaterialComboBox);
  Form->addRow(QStringLiteral("Total minimum individuals"), TotalMinimumIndividualsComboBox);
  Form->addRow(QStringLiteral("Crossover probability %"), Crossover_ProbabilityAdvSpinEdit);
  Form->addRow(QStringLiteral("Inversion probability %"), Inversion_ProbabilityAdvSpinEdit);
  Form->addRow(QStringLiteral("Mutation probability %"), Mutation_ProbabilityAdvSpinEdit);
  Form->addRow(QStringLiteral("Elitist %"), ElitistPercentAdvSpinEdit);
  Form->addRow(QStringLiteral("Seed"), SeedSpinEdit);
  ErrorMethodRadioGroup = new QGroupBox(QStringLiteral("Error Method"));
  auto* Radio = new QHBoxLayout(ErrorMethodRadioGroup);
  MeasurementsRadio = new QRadioButton(QStringLiteral("Measurements"));
  TargetsRadio = new QRadioButton(QStringLiteral("Targets"));
  MeasurementsRadio->setChecked(true);
  Radio->addWidget(MeasurementsRadio);
  Radio->addWidget(TargetsRadio);
  // One connection serves both buttons, since choosing one unchecks the other and toggles it as
  // well.
  connect(MeasurementsRadio, &QRadioButton::toggled, this, [this] { ErrorMethodRadioGroupClick(); });
  Form->addRow(ErrorMethodRadioGroup);
  NewMaterialDescriptionAdvEdit =
      new QLineEdit(QStringLiteral("Materials updated by Telvo genetic material optimizer."));
  Form->addRow(QStringLiteral("New material description"), NewMaterialDescriptionAdvEdit);
  TopRow->addWidget(Settings, 1);

  // Error chart: one navy line per band, 1000 Hz shown at start.
  auto* EChart = new QChart;
  EChart->setTitle(QStringLiteral("Average Error in JND's"));
  // Each point is labelled with its generation and individual; the axis shows as many of the
  // labels as fit (ShowPointLabels).
  auto* EX = new QCategoryAxis;
  EX->setTitleText(QStringLiteral("Generation/Individual"));
  // Puts a label at its value instead of between two values; ShowPointLabels relies on it to place
  // label i at point i + 1.
  EX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  EX->setRange(0, 1);
  auto* EY = new QValueAxis;
  EY->setTitleText(QStringLiteral("Average Error in JND's"));
  EChart->addAxis(EX, Qt::AlignBottom);
  EChart->addAxis(EY, Qt::AlignLeft);
  for (int j = 1; j <= 8; ++j) {
    auto* S = new QLineSeries;
    S->setName(QString::number(BandHz[j]) + QStringLiteral(" Hz"));
    S->setColor(ToQColor(Navy));
    EChart->addSeries(S);
    S->attachAxis(EX);
    S->attachAxis(EY);
    S->setVisible(j == 5);
    ErrorSeries[static_cast<std::size_t>(j)] = S;
  }
  ErrorChart = new QChartView(EChart);
  // A wider or narrower plot shows more or fewer of the point labels.
  connect(EChart, &QChart::plotAreaChanged, this, [this](const QRectF& Area) {
    // FLabelsWidth is the width the labels were last chosen for. New labels can shift the plot
    // area and raise this signal again; the comparison ends the exchange, and the queued
    // connection keeps the work out of the running layout.
    if (qRound(Area.width()) != FLabelsWidth) ShowPointLabels();
  }, Qt::QueuedConnection);
  ErrorChart->setMinimumSize(300, 220);
  TopRow->addWidget(ErrorChart, 2);

  auto* Charts = new QVBoxLayout;
  QStringList Labels;
  for (int j = 1; j <= 8; ++j) Labels << QString::number(BandHz[j]);
  // Builds one of the two bar charts around a left axis made by the caller. The chart takes over
  // the series and axes, and the returned view takes over the chart.
  const auto BarChart = [&Labels](const QString& Title, const QString& Left, QAbstractAxis* Y,
                                  std::initializer_list<QBarSet*> Sets) {
    auto* C = new QChart;
    C->setTitle(Title);
    auto* S = new QBarSeries;
    for (QBarSet* B : Sets) {
      // Eight zeros now, because later updates use replace, which needs an existing entry.
      for (int i = 0; i < 8; ++i) B->append(0);
      S->append(B);
    }
    C->addSeries(S);
    auto* X = new QBarCategoryAxis;
    X->append(Labels);
    C->addAxis(X, Qt::AlignBottom);
    Y->setTitleText(Left);
    C->addAxis(Y, Qt::AlignLeft);
    // A series can be attached to an axis once both belong to the chart.
    S->attachAxis(X);
    S->attachAxis(Y);
    // Narrow frames leave the room to the plot.
    C->setMargins(QMargins(2, 2, 2, 2));
    C->layout()->setContentsMargins(0, 0, 0, 0);
    auto* V = new QChartView(C);
    // Wide enough for the legend and the eight band labels (each in a ninth of the plot with the
    // label's frame), high enough for the left axis title along the height, all in full.
    const QFontMetrics LegendFont(C->legend()->font()), LabelFont(X->labelsFont()),
        TitleFont(Y->titleFont());
    int LegendWidth = 0;
    for (QBarSet* B : Sets)
      LegendWidth += LegendFont.horizontalAdvance(B->label()) + 3 * LegendFont.height();
    const int LabelsWidth = 9 * (LabelFont.horizontalAdvance(QStringLiteral("8000")) + 14) +
                            LabelFont.horizontalAdvance(QStringLiteral("100000")) +
                            3 * TitleFont.height();
    // Labels on a category axis along the height each need their own line with its frame.
    const auto* Steps = qobject_cast<QCategoryAxis*>(Y);
    // Applies to the seconds chart, whose left axis is a category axis. Six labels in fonts 15
    // pixels high ask for 6 * 25 + 6 * 15 = 240 pixels.
    const int StepsHeight =
        Steps != nullptr ? Steps->count() * (LabelFont.height() + 10) + 6 * TitleFont.height() : 0;
    V->setMinimumSize(
        std::max({260, LegendWidth + 4 * LegendFont.height(), LabelsWidth}),
        std::max({160, TitleFont.horizontalAdvance(Left) + 7 * TitleFont.height(), StepsHeight}));
    return V;
  };
  OrigFitnessSet = new QBarSet(QStringLiteral("Orig. Fitness"));
  BestFitnessSet = new QBarSet(QStringLiteral("Best Fitness"));
  auto* FitnessAxis = new QValueAxis;
  FitnessAxis->setRange(0, 1);  // an empty range would hide the axis and its title until a fit
  BestFitnessChart =
      BarChart(QStringLiteral("Best Fitting"), QStringLiteral("Average error in JND's"),
               FitnessAxis, {OrigFitnessSet, BestFitnessSet});
  SecondsSet = new QBarSet(QStringLiteral("Seconds"));
  // A logarithmic scale from 1 second: the bars hold the decimal logarithm of the seconds on a
  // linear axis labelled in seconds, since bars on a logarithmic axis start at the undefined 0.
  auto* Log = new QCategoryAxis;
  Log->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // Marks 1, 10, 100 up to 100000 at the places 0 to 5; 100 seconds make a bar of height 2.
  for (int e = 0; e <= 5; ++e) Log->append(QString::number(std::pow(10, e), 'f', 0), e);
  Log->setRange(0, 5);
  LastErrorUpdateChart = BarChart(QStringLiteral("Seconds since last improvement"),
                                  QStringLiteral("Seconds"), Log, {SecondsSet});
  Charts->addWidget(BestFitnessChart);
  Charts->addWidget(LastErrorUpdateChart);
  TopRow->addLayout(Charts, 2);
  Split->addWidget(Top);

  // Bottom: the material table and the range chart of the selected material.
  auto* Bottom = new QWidget;
  auto* BottomLayout = new QVBoxLayout(Bottom);
  auto* Ticks = new QHBoxLayout;
  Ticks->addWidget(new QLabel(QStringLiteral("Bands to fit:")));
  for (int j = 1; j <= 8; ++j) {
    auto* B = new QCheckBox(QString::number(BandHz[j]) + QStringLiteral(" Hz"));
    BandCheckBoxes[static_cast<std::size_t>(j)] = B;
    Ticks->addWidget(B);
  }
  Ticks->addStretch();
  CopyRangeButton = new QPushButton(QStringLiteral("Copy range to other materials"));
  UpdateFitnBtn = new QPushButton(QStringLiteral("Update Original Fitness"));
  RestoreCoefficientsButton = new QPushButton(QStringLiteral("Restore Coefficients"));
  Ticks->addWidget(CopyRangeButton);
  Ticks->addWidget(UpdateFitnBtn);
  Ticks->addWidget(RestoreCoefficientsButton);
  connect(CopyRangeButton, &QPushButton::clicked, this, [this] { CopyRangeButtonClick(); });
  connect(RestoreCoefficientsButton, &QPushButton::clicked, this,
          [this] { RestoreCoefficientsButtonClick(); });
  BottomLayout->addLayout(Ticks);

  auto* TableRow = new QHBoxLayout;
  // Three leading headings, eight bands and five more make the 16 columns; the column constants
  // depend on this order.
  MatTable = new QTableWidget(0, 16);
  QStringList Heads = {QStringLiteral("#"), QStringLiteral("Material"),
                       QStringLiteral("Details")};
  for (int j = 1; j <= 8; ++j) Heads << QString::number(BandHz[j]) + QStringLiteral(" Hz");
  Heads << QStringLiteral("Area") << QStringLiteral("Search Range %")
        << QStringLiteral("Initial Abs. Coeff.") << QStringLiteral("Optimized Abs. Coeff.")
        << QStringLiteral("Current Abs. Coeff.");
  MatTable->setHorizontalHeaderLabels(Heads);
  MatTable->verticalHeader()->hide();
  MatTable->setColumnWidth(2, 181);
  // The table does not own its delegates; passing it as parent is what gets them deleted.
  for (int c = ColInitial; c <= ColCurrent; ++c) MatTable->setItemDelegateForColumn(c, new TAbsorptionBarsDelegate(MatTable));
  auto* Editors = new TMatTableEditors(MatTable, [this](int Row, int Range) { ShowMaterialRange(Row, Range); });
  for (int c = 3; c <= ColRange; ++c)
    if (c != 11) MatTable->setItemDelegateForColumn(c, Editors);
  // An edit given up with Escape leaves the chart of the stored range.
  connect(Editors, &QAbstractItemDelegate::closeEditor, this, [this] { ShowMaterialRange(FSelectedRow); });
  MatTable->installEventFilter(this);
  // Reached by edits, not by ShowTable, which blocks the table's signals while it fills the cells;
  // without that block the two would call each other endlessly.
  connect(MatTable, &QTableWidget::cellChanged, this, [this](int Row, int Col) {
    if (Row < 0 || Row >= FTable.NUM_MATERIALS()) return;
    QTableWidgetItem* It = MatTable->item(Row, Col);
    if (!It) return;
    if (Col >= 3 && Col <= 10) {
      // Column 3 is band 1, hence Col - 2: column 7 is band 5, 1000 Hz. RowLeft is called at once,
      // without waiting for the user to leave the row.
      FTable.BandEditDone(Row, Col - 2, It->text().toFloat(), FCalculationInProgress);
      FTable.RowLeft(Row, FCalculationInProgress);
    } else if (Col == ColRange) {
      // Text that is not a number reads as 0, and the result is kept within 0 to 100.
      FTable.SearchRange[static_cast<std::size_t>(Row)] = std::clamp(It->text().toInt(), 0, 100);
    } else {
      return;
    }
    // ShowTable puts new items in the cells and deletes the old ones, so It must not be used from
    // here on.
    ShowTable();
    ShowMaterialRange(Row);
  });
  connect(MatTable, &QTableWidget::currentCellChanged, this, [this](int Row, int, int, int) {
    if (Row >= 0) ShowMaterialRange(Row);
  });
  TableRow->addWidget(MatTable, 3);

  auto* RangeChart = new QChart;
  // The eight bands one place each, labelled with their frequencies.
  auto* RX = new QCategoryAxis;
  RX->setTitleText(QStringLiteral("Frequency (Hz)"));
  RX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  for (int b = 1; b <= 8; ++b) RX->append(QString::number(BandHz[b]), b);
  RX->setRange(1, 8);
  auto* RY = new QValueAxis;
  RY->setTitleText(QStringLiteral("Absorption coeff."));
  RY->setRange(0, 1);
  RangeChart->addAxis(RX, Qt::AlignBottom);
  RangeChart->addAxis(RY, Qt::AlignLeft);
  // The order is relied on elsewhere: ShowMaterialRange fills the curves by position, 0 for
  // Initial to 4 for High Limit, and the first three give the bar columns their heading colours.
  for (const char* Name : {"Initial", "Optimized", "Current", "Low Limit", "High Limit"}) {
    auto* S = new QLineSeries;
    S->setName(QString::fromLatin1(Name));
    RangeChart->addSeries(S);
    S->attachAxis(RX);
    S->attachAxis(RY);
  }
  AbsorptionRangechart = new QChartView(RangeChart);
  // The headings of the bar columns take the colours of their curves.
  for (int c = ColInitial; c <= ColCurrent; ++c) {
    const QColor Curve = static_cast<QLineSeries*>(RangeChart->series().at(c - ColInitial))->color();
    QTableWidgetItem* Head = MatTable->horizontalHeaderItem(c);
    Head->setBackground(Curve);
    // Rebuilds the colour with red in the low byte, as TColor wants it: pure red becomes 0x0000FF.
    const TColor Own = static_cast<TColor>(Curve.red() | (Curve.green() << 8) | (Curve.blue() << 16));
    Head->setForeground(ToQColor(ContrastTextColor(Own)));
  }
  // The five names of the legend side by side and the axis title along the height in full, as
  // their fonts measure them (a smaller chart cut them to "Opti...", "Absorption co...").
  const QFontMetrics LegendFont(RangeChart->legend()->font());
  int LegendWidth = 0;
  for (const QAbstractSeries* S : RangeChart->series())
    LegendWidth += LegendFont.horizontalAdvance(S->name()) + 3 * LegendFont.height();
  const QFontMetrics TitleFont(RY->titleFont());
  AbsorptionRangechart->setMinimumSize(
      std::max(280, LegendWidth + 4 * LegendFont.height()),
      std::max(200, TitleFont.horizontalAdvance(RY->titleText()) + 12 * TitleFont.height()));
  auto* RangeBox = new QVBoxLayout;
  RangeBox->addWidget(AbsorptionRangechart);
  AutoScaleCheckBox = new QCheckBox(QStringLiteral("Auto scale"));
  connect(AutoScaleCheckBox, &QCheckBox::toggled, this, [this] { ShowMaterialRange(FSelectedRow); });
  RangeBox->addWidget(AutoScaleCheckBox);
  TableRow->addLayout(RangeBox, 1);
  BottomLayout->addLayout(TableRow);
  Split->addWidget(Bottom);

  auto* Status = new QHBoxLayout;
  ProgressBar = new QProgressBar;
  ProgressBar->setRange(0, 100);
  Status->addWidget(ProgressBar);
  for (std::size_t p = 0; p < StatusPanels.size(); ++p) {
    StatusPanels[p] = new QLabel;
    // Panel 4 holds the names of the parameters and gets three times the stretch of the others.
    Status->addWidget(StatusPanels[p], p == 4 ? 3 : 1);
  }
  Main->addLayout(Status);
}

// Rebuilds the list for the chosen error method; ticks the user set are replaced by those
// OfferJobs proposes.
void TTestGeneticMaterialsMultipleJobsForm::FillJobList() {
  JobCheckListBox->clear();
  const TErrorMethod M = TargetsRadio->isChecked() ? TErrorMethod::onTargets : TErrorMethod::onMeasurements;
  for (const TOfferedJob& J : TMultipleJobStudy::OfferJobs(M)) {
    auto* It = new QListWidgetItem(Q(J.Text), JobCheckListBox);
    It->setFlags(It->flags() | Qt::ItemIsUserCheckable);
    It->setCheckState(J.Checked ? Qt::Checked : Qt::Unchecked);
    It->setData(Qt::UserRole, J.JobNo);
  }
}

void TTestGeneticMaterialsMultipleJobsForm::ErrorMethodRadioGroupClick() { FillJobList(); }

// Writes the complete table anew from FTable and the fit, after an edit as well as after a pass.
void TTestGeneticMaterialsMultipleJobsForm::ShowTable() {
  const QSignalBlocker Block(MatTable);
  const int n = FTable.NUM_MATERIALS();
  MatTable->setRowCount(n);
  const auto Cell = [this](int r, int c, const QString& Text, bool Editable) {
    auto* It = new QTableWidgetItem(Text);
    if (!Editable) It->setFlags(It->flags() & ~Qt::ItemIsEditable);
    It->setTextAlignment(c == 2 ? Qt::AlignLeft | Qt::AlignVCenter
                                : (c >= ColRange ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter));
    MatTable->setItem(r, c, It);
    return It;
  };
  for (int r = 0; r < n; ++r) {
    const std::size_t u = static_cast<std::size_t>(r);
    const TMaterial& M = FTable.MaterialList[u];
    const QColor Own = ToQColor(AbsorptionToColor(M.BestAbsSoFar));
    const QColor Text = ToQColor(ContrastTextColor(AbsorptionToColor(M.BestAbsSoFar)));
    for (int c = 0; c <= 1; ++c) {
      QTableWidgetItem* It = Cell(r, c, c == 0 ? QString::number(r + 1) : QString::number(M.Number), false);
      It->setBackground(Own);
      It->setForeground(Text);
    }
    Cell(r, 2, Q(M.Name), false);
    // A search range of 0 leaves no room around the coefficients; the band cells turn silver to
    // show it.
    const bool Fixed = FTable.SearchRange[u] == 0;
    for (int b = 1; b <= 8; ++b) {
      // The bands are locked while a calculation runs, but the search range below stays open to
      // editing.
      QTableWidgetItem* It = Cell(r, 2 + b, QString::asprintf("%1.5f", static_cast<double>(FTable.Bands[u][b])),
                                  !FCalculationInProgress);
      if (Fixed) It->setBackground(ToQColor(Silver));
    }
    Cell(r, 11, QString::asprintf("%1.2f", TGeneticMaterialTable::MaterialArea(r)), false);
    Cell(r, ColRange, QString::number(FTable.SearchRange[u]), true);
    Cell(r, ColInitial, {}, false)->setData(Qt::UserRole, Bars(FTable.MaterialsEdited[u]));
    Cell(r, ColOptimized, {}, false)->setData(Qt::UserRole, Bars(M.BestAbsSoFar));
    // Before a fit has started the current coefficients are those in MaterialAbsorption;
    // afterwards they are the rows FFit is working with. A row that the source lacks is drawn as
    // zeros.
    const std::vector<TSFreqArr>& Current = FFit.Started() ? FFit.CurrentRows : MaterialAbsorption;
    Cell(r, ColCurrent, {}, false)->setData(Qt::UserRole, Bars(u < Current.size() ? Current[u] : TSFreqArr{}));
  }
}

// Draws the curves of one material and remembers its row for later refreshes. TypedRange shows the
// limits for a number still being typed, before it is stored in SearchRange.
void TTestGeneticMaterialsMultipleJobsForm::ShowMaterialRange(int Row, std::optional<int> TypedRange) {
  if (Row < 0 || Row >= FTable.NUM_MATERIALS()) return;
  FSelectedRow = Row;
  const std::size_t u = static_cast<std::size_t>(Row);
  QChart* C = AbsorptionRangechart->chart();
  C->setTitle(QStringLiteral("Absorption Coefficient, material ") + QString::number(FTable.MaterialList[u].Number));
  const QList<QAbstractSeries*> S = C->series();
  for (QAbstractSeries* A : S) static_cast<QLineSeries*>(A)->clear();
  const int Range = TypedRange.value_or(FTable.SearchRange[u]);
  const bool Ranged = Range >= 1;
  alignas(float) TSFreqArr Lo{};
  alignas(float) TSFreqArr Hi{};
  // The percentage becomes a fraction: 25 is passed as 0.25.
  if (Ranged) FTable.AbsorptionLimits(Row, Lo, Hi, static_cast<float>(Range) / 100.0f);
  const std::vector<TSFreqArr>& Current = FFit.Started() ? FFit.CurrentRows : MaterialAbsorption;
  for (int b = 1; b <= 8; ++b) {
    static_cast<QLineSeries*>(S[0])->append(b, FTable.MaterialsEdited[u][b]);
    // With a range of 0 the initial curve is the only one drawn.
    if (!Ranged) continue;
    static_cast<QLineSeries*>(S[1])->append(b, FTable.MaterialList[u].BestAbsSoFar[b]);
    if (u < Current.size()) static_cast<QLineSeries*>(S[2])->append(b, Current[u][b]);
    static_cast<QLineSeries*>(S[3])->append(b, Lo[b]);
    static_cast<QLineSeries*>(S[4])->append(b, Hi[b]);
  }
  auto* Y = static_cast<QValueAxis*>(C->axes(Qt::Vertical).first());
  if (!AutoScaleCheckBox->isChecked()) {
    Y->setRange(0, 1);
    return;
  }
  // Auto scale: the axis follows the curves shown.
  double Lowest = std::numeric_limits<double>::infinity(), Highest = -Lowest;
  for (QAbstractSeries* A : S)
    for (const QPointF& P : static_cast<QLineSeries*>(A)->points()) {
      Lowest = std::min(Lowest, P.y());
      Highest = std::max(Highest, P.y());
    }
  // Without a point Lowest is still infinite and Highest minus infinity, and the axis keeps its
  // range.
  if (!(Lowest <= Highest)) return;
  // Five per cent of the span, at least 0.01 so that a flat curve does not give an empty range:
  // 0.2 to 0.6 has a margin of 0.02 and becomes 0.18 to 0.62 before rounding.
  const double Margin = std::max(0.01, 0.05 * (Highest - Lowest));
  Y->setRange(Lowest - Margin, Highest + Margin);
  Y->applyNiceNumbers();
}

void TTestGeneticMaterialsMultipleJobsForm::MatTableResize() {
  // Column 2 is 181 pixels at 96 dots per inch; the three bar columns share what columns 0 to 12
  // leave, at least 70 each; a share above 181 goes to column 2.
  const double Dpi = logicalDpiX() / 96.0;
  const int Narrow = static_cast<int>(std::lround(181 * Dpi));
  const int Least = static_cast<int>(std::lround(70 * Dpi));
  int Used = Narrow;
  for (int c = 0; c <= ColRange; ++c)
    if (c != 2) Used += MatTable->columnWidth(c);
  const int Bar = MatTable->verticalScrollBar()->isVisible() ? MatTable->verticalScrollBar()->width() : 0;
  // Used already contains the narrow column 2. If 900 pixels remain, a share is 300: the bars stop
  // at 181 and column 2 gets 181 + 3 * 119 = 538. If too little remains, the bars stay at 70 and
  // the table scrolls sideways.
  const int Share = std::max(Least, (MatTable->width() - 2 * MatTable->frameWidth() - Used - Bar - 6) / 3);
  const int Bars = std::min(Share, Narrow);
  MatTable->setColumnWidth(2, Narrow + 3 * (Share - Bars));
  for (int c = ColInitial; c <= ColCurrent; ++c) MatTable->setColumnWidth(c, Bars);
}

bool TTestGeneticMaterialsMultipleJobsForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == MatTable && Event->type() == QEvent::Resize) MatTableResize();
  return QWidget::eventFilter(Watched, Event);
}

// Locks the inputs of a fit while it runs. The Calculate button is left out because it stops the
// run, and so is the description, which is read on closing.
void TTestGeneticMaterialsMultipleJobsForm::SetSettingsEnabled(bool Enabled) {
  for (QWidget* W : std::initializer_list<QWidget*>{
           CrossOverMethodComboBox, BandEvaluationComboBox, cbSelectionMethod,
           IndividualsPerMaterialComboBox, TotalMinimumIndividualsComboBox,
           Crossover_ProbabilityAdvSpinEdit, Inversion_ProbabilityAdvSpinEdit,
           Mutation_ProbabilityAdvSpinEdit, ElitistPercentAdvSpinEdit, SeedSpinEdit, CopyRangeButton,
           UpdateFitnBtn, RestoreCoefficientsButton, JobCheckListBox})
    W->setEnabled(Enabled);
  for (int j = 1; j <= 8; ++j) BandCheckBoxes[static_cast<std::size_t>(j)]->setEnabled(Enabled);
  // The choice of method stays locked where no target file exists.
  ErrorMethodRadioGroup->setEnabled(Enabled && FTargetsExist);
}

void TTestGeneticMaterialsMultipleJobsForm::ShowStatus(const QString& Stage, const QString& Counts,
                                                       const QString& Step) {
  StatusPanels[0]->setText(Stage);
  StatusPanels[1]->setText(Counts);
  StatusPanels[2]->setText(Step);
}

void TTestGeneticMaterialsMultipleJobsForm::CalculateButtonClick() {
  // After a stop the worker may still be finishing its pass. A click in that time is dropped,
  // because a new start would replace the FStudy the worker uses.
  if (PassInWork() && !FCalculationInProgress) return;
  if (FCalculationInProgress) {
    StopFitting();
    return;
  }
  StartFitting();
}

// Collects the window's settings, starts or resumes the fit, prepares a study and sends the ray
// tracing to the worker. The flags and buttons change after the last check that can fail, so an
// early return leaves the window idle.
void TTestGeneticMaterialsMultipleJobsForm::StartFitting() {
  std::vector<int32_t> Jobs;
  for (int i = 0; i < JobCheckListBox->count(); ++i)
    if (JobCheckListBox->item(i)->checkState() == Qt::Checked)
      Jobs.push_back(JobCheckListBox->item(i)->data(Qt::UserRole).toInt());
  const TErrorMethod Method = TargetsRadio->isChecked() ? TErrorMethod::onTargets : TErrorMethod::onMeasurements;
  // Catches an empty offer. If jobs are offered but none is ticked, PrepareStudy gets an empty
  // list.
  if (JobCheckListBox->count() == 0) {
    ShowMessageDlg(NoJobsAvailableText(Method), TMsgDlgType::mtError, mbOK);
    return;
  }
  // An answer other than Yes closes the window instead of going back to the settings.
  if (FParametersInUse >= 9 &&
      ShowMessageDlg(std::to_string(FParametersInUse) +
                         "frequency depending room acoustics parameters has been selected for fitting: " +
                         "\n\r" + "  " + FParameterText + "\n\r" +
                         "  its recommended to use parameters such as EDT, T20, T30, C50, C80 and Ts." +
                         "  avoid parameters like Curvature(C) where the JND (Just Noticeable Difference) is "
                         "poorly defined." +
                         "  Continue (YES) or change the number of visible parameters in the Room Acoustics "
                         "Parameter List?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
    close();
    return;
  }
  for (int j = 1; j <= 8; ++j)
    FTable.BandTicked[static_cast<std::size_t>(j)] = BandCheckBoxes[static_cast<std::size_t>(j)]->isChecked();
  TGeneticFitSettings& S = FFit.Settings;
  S.Crossover = CrossOverMethodComboBox->currentIndex() == 1 ? TGeneCrossover::gcVectorMixing
                                                             : TGeneCrossover::gcGeneExchange;
  S.BandEvaluation = BandEvaluationComboBox->currentIndex() == 1 ? TBandEvaluation::beBroadBandScaling
                                                                 : TBandEvaluation::beIndividualBands;
  S.SelectionMethod = static_cast<TGASelectionMethod>(std::max(0, cbSelectionMethod->currentIndex()));
  S.IndividualsPerMaterial = IndividualsPerMaterialComboBox->currentText().toInt();
  S.TotalMinimumIndividuals = TotalMinimumIndividualsComboBox->currentText().toInt();
  S.CrossoverPercent = Crossover_ProbabilityAdvSpinEdit->value();
  S.InversionPercent = Inversion_ProbabilityAdvSpinEdit->value();
  S.MutationPercent = Mutation_ProbabilityAdvSpinEdit->value();
  S.ElitistPercent = ElitistPercentAdvSpinEdit->value();
  S.Seed = static_cast<uint32_t>(SeedSpinEdit->value());

  // A stop during the preliminary pass keeps the engines: the next start repeats that pass.
  std::string Message;
  // A stop after the preliminary pass, by contrast, leads to a fresh Start with cleared charts.
  if (!FFit.Started() || !FFit.RunPreliminary) {
    if (!FFit.Start(MaterialAbsorption, Message)) {
      ShowMessageDlg(Message, TMsgDlgType::mtError, mbOK);
      return;
    }
    for (int j = 1; j <= 8; ++j) {
      ErrorSeries[static_cast<std::size_t>(j)]->clear();
      BestFitnessSet->replace(j - 1, 0);
      SecondsSet->replace(j - 1, 0);
    }
    FPointCount = 0;
    FPointLabels.clear();
    ShowPointLabels();
  }
  // The study's callbacks get the counters and not the form, so the worker can add to them without
  // touching a widget. Relaxed order is enough for counts that are merely displayed.
  auto Rays = FRaysRead;
  auto Traced = FRaysTraced;
  FStudy = std::make_unique<TMultipleJobStudy>(
      TStudyEvents{[Traced](int64_t N) { Traced->fetch_add(N, std::memory_order_relaxed); },
                   [Rays](int64_t N) { Rays->fetch_add(N, std::memory_order_relaxed); }});
  FStudy->ErrorMethod = Method;
  if (!FStudy->PrepareStudy(Jobs, Message)) {
    ShowMessageDlg(Message, TMsgDlgType::mtError, mbOK);
    return;
  }
  FHasBeenRunning = true;
  FCalculationInProgress = true;
  FQuit = false;
  SetSettingsEnabled(false);
  CalculateSpeedButton->setText(QStringLiteral("Stop Calculation"));
  ErrorChart->chart()->setTitle(QStringLiteral("Error as a function of generations."));
  ShowTable();
  ShowStatus(QStringLiteral("Receiver independent ray tracing"), {}, {});
  // Counter, flag and start time are set before the timer starts, as its handler reads them.
  FRaysTraced->store(0);
  FTracingRays = true;
  FTraceStart = std::chrono::steady_clock::now();
  FProgressTimer->start();
  TMultipleJobStudy* Study = FStudy.get();
  // Work and Done share these holders: the worker fills them, and Done reads them once the work
  // has ended.
  auto Ok = std::make_shared<bool>(false);
  auto Error = std::make_shared<std::string>();
  RunOnWorker([Study, Ok, Error] { *Ok = Study->TraceMissingRays(*Error); },
              [this, Ok, Error] { TracingDone(*Ok, *Error); });
}

void TTestGeneticMaterialsMultipleJobsForm::ShowTraceProgress() {
  const int64_t Traced = FRaysTraced->load();
  if (FQuit || !FStudy || Traced <= 0) return;
  // The duration goes on as a fraction of a day: 43200 seconds are 0.5.
  const double Days =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - FTraceStart).count() / 86400.0;
  int Percent = 0;
  const std::array<std::string, 4> T =
      TraceProgressTexts(Traced, FStudy->RaysToTrace(), FStudy->TracingJob(), Days, Percent);
  ShowStatus(Q(T[0]), Q(T[1]), Q(T[2]));
  StatusPanels[3]->setText(Q(T[3]));
  ProgressBar->setValue(Percent);
}

// Restarts the ray count and the clock for a generation, so that the remaining time refers to that
// generation: 1000 rays a pass and 20 individuals give a total of 20000.
void TTestGeneticMaterialsMultipleJobsForm::CountGenerationRays() {
  FRaysRead->store(0);
  FStartTime = std::chrono::steady_clock::now();
  FTotalRaysInTrace = FStudy ? FStudy->RaysPerPass() * std::max(1, FFit.INITIAL_POPULATION_SIZE) : 0;
}

void TTestGeneticMaterialsMultipleJobsForm::ShowRayProgress() {
  if (FTracingRays) {
    ShowTraceProgress();
    return;
  }
  const int64_t Done = FRaysRead->load();
  if (FQuit || FTotalRaysInTrace <= 0 || Done <= 0) return;
  StatusPanels[1]->setText(QStringLiteral("Tracing rays: %1 of %2").arg(Done).arg(FTotalRaysInTrace));
  const double Elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStartTime).count();
  // Assumes the rest goes at the speed so far: 2000 of 10000 rays in 30 seconds leave 30 * 8000 /
  // 2000 = 120 seconds, shown as 0:02:00. A count past the total gives 0 seconds and, below, 100
  // per cent.
  const auto Left = static_cast<int64_t>(Elapsed * static_cast<double>(std::max<int64_t>(0, FTotalRaysInTrace - Done)) /
                                         static_cast<double>(Done));
  StatusPanels[3]->setText(QString::asprintf("Remaining time (h:m:s): %d:%02d:%02d", static_cast<int>(Left / 3600),
                                             static_cast<int>(Left / 60 % 60), static_cast<int>(Left % 60)));
  ProgressBar->setValue(static_cast<int>(std::min<int64_t>(100, 100 * Done / FTotalRaysInTrace)));
}

// Puts the window back to idle without waiting for the worker. FQuit makes the handlers of a pass
// still in work give up when it returns, and Cancel asks the study to end it early.
void TTestGeneticMaterialsMultipleJobsForm::StopFitting() {
  FProgressTimer->stop();
  FQuit = true;
  if (FStudy) FStudy->Cancel();
  FCalculationInProgress = false;
  FFit.Generation = 0;
  SetSettingsEnabled(true);
  for (int j = 1; j <= 8; ++j) ErrorSeries[static_cast<std::size_t>(j)]->clear();
  FPointCount = 0;
  FPointLabels.clear();
  ShowPointLabels();
  CalculateSpeedButton->setText(QStringLiteral("Start Calculation"));
  ProgressBar->setValue(0);
  ShowStatus(QStringLiteral("Ready for user input...."), {}, {});
  StatusPanels[3]->clear();
  ShowTable();
}

// Hands Work to the worker and lets Done follow it. The close put off by closeEvent happens here,
// after Done, provided Done has not set off more work.
void TTestGeneticMaterialsMultipleJobsForm::RunOnWorker(std::function<void()> Work,
                                                        std::function<void()> Done) {
  FWorker.Run(this, std::move(Work), [this, Done = std::move(Done)] {
    Done();
    if (FCloseWhenIdle && !PassInWork()) close();
  });
}

// Second stage of a start: with the rays traced, it prepares the responses and begins the chain of
// passes. A failure or a stop ends the chain here.
void TTestGeneticMaterialsMultipleJobsForm::TracingDone(bool Ok, const std::string& Error) {
  FTracingRays = false;
  FProgressTimer->stop();
  ProgressBar->setValue(0);
  if (!Ok || FQuit) {
    if (!Error.empty()) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    // StopFitting has already run if the user stopped; the flag keeps it from running twice.
    if (FCalculationInProgress) StopFitting();
    return;
  }
  std::string Message;
  if (!FStudy->PrepareResponses(Message)) {
    ShowMessageDlg(Message, TMsgDlgType::mtError, mbOK);
    StopFitting();
    return;
  }
  CountGenerationRays();
  FProgressTimer->start();
  StudyNextJob();
}

// Starts one pass. The coefficient rows are moved into the worker's job, so the window can go on
// reading FFit while the pass runs.
void TTestGeneticMaterialsMultipleJobsForm::StudyNextJob() {
  if (FQuit || !FStudy) return;
  FStudy->ResetPass();
  // BeginPass comes before the panels and the chart are written, so that they show the state of
  // the pass about to run.
  std::vector<TSFreqArr> Rows = FFit.BeginPass();
  StatusPanels[0]->setText(QStringLiteral("Testing generation: ") + QString::number(FFit.Generation));
  StatusPanels[2]->setText(QStringLiteral("Individual: ") + QString::number(FFit.IndividualCounter));
  ShowMaterialRange(FSelectedRow);
  TMultipleJobStudy* Study = FStudy.get();
  auto Status = std::make_shared<TPassStatus>(TPassStatus::psFailed);
  auto Result = std::make_shared<TPassResult>();
  auto Error = std::make_shared<std::string>();
  RunOnWorker([Study, Rows = std::move(Rows), Status, Result, Error] {
                *Status = Study->RunPass(Rows, *Result, *Error);
              },
              [this, Status, Result, Error] { PassDone(*Status, *Result, *Error); });
}

// Closes the loop of passes: the errors go to FFit, the window is refreshed and the next pass is
// queued. A cancelled pass ends quietly, whereas psFailed brings a message.
void TTestGeneticMaterialsMultipleJobsForm::PassDone(TPassStatus Status, const TPassResult& Result,
                                                     const std::string& Error) {
  if (Status != TPassStatus::psDone || FQuit) {
    if (Status == TPassStatus::psFailed) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    if (FCalculationInProgress) StopFitting();
    return;
  }
  ++FPassesDone;
  const int32_t Generation = FFit.Generation;
  FFit.PassErrorReady(Result.AverageError);
  FFit.PassNormReady(Result.Norm);
  // A changed generation number restarts the ray count for the new generation.
  if (FFit.Generation != Generation) CountGenerationRays();
  ShowPass();
  // Queued rather than called, so that clicks, closing and repainting are handled between passes
  // and the handlers return instead of nesting deeper. After a stop the queued call finds FQuit
  // set and does nothing.
  QMetaObject::invokeMethod(this, [this] { StudyNextJob(); }, Qt::QueuedConnection);
}

// The points of one pass share an x position and the label of the first; a pass without new points
// adds neither.
void TTestGeneticMaterialsMultipleJobsForm::ShowPass() {
  double Top = 0;
  if (!FFit.NewPoints.empty()) {
    ++FPointCount;
    FPointLabels << QString::fromStdString(FFit.NewPoints.front().Label);
  }
  for (const TErrorPoint& P : FFit.NewPoints) {
    ErrorSeries[static_cast<std::size_t>(P.Band)]->append(FPointCount, P.Value);
    ErrorSeries[static_cast<std::size_t>(P.Band)]->setVisible(true);
  }
  for (int j = 1; j <= 8; ++j) {
    for (const QPointF& P : ErrorSeries[static_cast<std::size_t>(j)]->points()) Top = std::max(Top, P.y());
    // A fitness that is infinite or not a number is drawn as 0, since a bar cannot show it.
    const float O = FFit.OriginalFitnessBand[static_cast<std::size_t>(j)];
    OrigFitnessSet->replace(j - 1, std::isfinite(O) ? O : 0.0);
    const float B = FFit.BestFitnessBand[static_cast<std::size_t>(j)];
    BestFitnessSet->replace(j - 1, std::isfinite(B) ? B : 0.0);
    SecondsSet->replace(j - 1, SecondsBar(FFit.SecondsSinceImprovement(j)));
  }
  QChart* E = ErrorChart->chart();
  ShowPointLabels();
  // Ten per cent of room above the highest point in the chart: 2 gives an axis up to 2.2.
  E->axes(Qt::Vertical).first()->setRange(0, Top > 0 ? Top * 1.1 : 1);
  double BarTop = 0;
  for (int i = 0; i < 8; ++i) BarTop = std::max({BarTop, OrigFitnessSet->at(i), BestFitnessSet->at(i)});
  BestFitnessChart->chart()->axes(Qt::Vertical).first()->setRange(0, BarTop > 0 ? BarTop * 1.1 : 1);
  ShowTable();
  ShowMaterialRange(FSelectedRow);
}

void TTestGeneticMaterialsMultipleJobsForm::ShowPointLabels() {
  auto* X = qobject_cast<QCategoryAxis*>(ErrorChart->chart()->axes(Qt::Horizontal).first());
  if (X == nullptr) return;
  for (const QString& L : X->categoriesLabels()) X->remove(L);
  X->setRange(0, std::max(1, FPointCount));
  if (FPointLabels.isEmpty()) return;
  // Every n-th label, n the smallest that keeps the labels apart at the plot's width.
  const QFontMetrics Metrics(X->labelsFont());
  // The newest label stands for the width of the others, plus the font height as a gap.
  const int Room = Metrics.horizontalAdvance(FPointLabels.back()) + Metrics.height();
  FLabelsWidth = qRound(ErrorChart->chart()->plotArea().width());
  const qreal Width = std::max(FLabelsWidth, Room);
  const int Fit = std::max(1, static_cast<int>(Width / Room));
  // Rounded up: at 400 pixels and 60 a label, 6 fit; 50 labels then need a step of (50 + 5) / 6 =
  // 9, and the points 9, 18, 27, 36 and 45 are labelled.
  const int Step = (static_cast<int>(FPointLabels.size()) + Fit - 1) / Fit;
  for (int i = Step - 1; i < FPointLabels.size(); i += Step) X->append(FPointLabels[i], i + 1);
}

void TTestGeneticMaterialsMultipleJobsForm::RestoreCoefficientsButtonClick() {
  const int Row = std::max(0, MatTable->currentRow());
  if (FTable.NUM_MATERIALS() == 0) return;
  const int Answer = ShowMessageDlg(FTable.RestoreQuestion(Row), TMsgDlgType::mtInformation, mbYesNo);
  // Yes passes the selected row, and another answer passes -1 in its place.
  FTable.RestoreCoefficients(Answer == mrYes ? Row : -1);
  ShowTable();
  ShowMaterialRange(Row);
}

void TTestGeneticMaterialsMultipleJobsForm::CopyRangeButtonClick() {
  if (FTable.NUM_MATERIALS() == 0) return;
  FTable.CopyRange(std::max(0, MatTable->currentRow()));
  ShowTable();
}

// Closes in stages: confirm the cancel, wait for the worker, offer to write the materials, then
// clean up. An ignored event keeps the window open; RunOnWorker calls close again when the worker
// is idle, and FCloseWhenIdle then skips the first question.
void TTestGeneticMaterialsMultipleJobsForm::closeEvent(QCloseEvent* Event) {
  if (!FQuit || PassInWork()) {
    if (!FCloseWhenIdle &&
        ShowMessageDlg("Cancel ray tracing", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
      Event->ignore();
      return;
    }
    // The pass in work stops at its next ray; the window closes when it has.
    if (FCalculationInProgress) StopFitting();
    if (PassInWork()) {
      FCloseWhenIdle = true;
      Event->ignore();
      return;
    }
  }
  if (FHasBeenRunning) {
    const int Answer = ShowMessageDlg("Update Material List with Modified Materials?",
                                      TMsgDlgType::mtConfirmation, mbYesNoCancel);
    if (Answer == mrCancel) {
      // Cancel withdraws the waiting close too; otherwise the end of a later pass would shut the
      // window.
      FCloseWhenIdle = false;
      Event->ignore();
      return;
    }
    if (Answer == mrYes) FTable.WriteToMaterialFile(NewMaterialDescriptionAdvEdit->text().toStdString());
  }
  // Results of a pass whose coefficients no file holds must not stay.
  if (FStudy) FStudy->EraseWrittenResults();
  // AfterRun is called for a prepared run, and clearing the flag keeps a second close event from
  // calling it again.
  if (FRunPrepared && FHooks.AfterRun) FHooks.AfterRun();
  FRunPrepared = false;
  Event->accept();
}

}  // namespace telvo
