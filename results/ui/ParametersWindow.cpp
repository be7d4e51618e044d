/*
 * Shows the multi-point results of one job as a tabbed window: receiver choice in a 3-D view, a
 * text notebook, charts, noise control, and printing of chosen pages. LoadMultiPointParameters is
 * the centre: it fills the notebook from the ticked receivers and rebuilds the charts from it,
 * guarded by MultiPointParameters_OK, which callers clear to force a new load. A change of
 * receiver group or tick goes through the check boxes to the 3-D view's ActiveReceivers, which the
 * load reads. Signal handlers share FInCheckHandler, set while code changes list items itself.
 * Menu items are found by object name and hold the display options the chart builders read.
 */
#include "results/ui/ParametersWindow.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QLogValueAxis>
#include <QMenu>
#include <QMenuBar>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScatterSeries>
#include <QScrollBar>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/Exceptions.h"
#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/UiHelpers.h"
#include "jobs/JobList.h"
#include "jobs/ResultText.h"
#include "parameters/ui/ParametersMemo.h"
#include "report/ui/PrinterCanvas.h"
#include "report/ui/ReportPrinter.h"
#include "results/NoiseControl.h"
#include "results/ReceiverGroups.h"
#include "results/ResultCharts.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "views/ui/ClickableSouRec.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

namespace {

// Marks a result that could not be derived. Minus infinity compares equal to itself, unlike NaN,
// so the code can test for it with ==; Value() turns it into NaN for the bar charts.
constexpr float NotAvailable = -std::numeric_limits<float>::infinity();
// Indexed 0 .. 7, while the result arrays are indexed by band 1 .. 8, so band b has the label
// BandLabels[b - 1].
const QStringList BandLabels = {"63", "125", "250", "500", "1000", "2000", "4000", "8000"};

// The colours of the first series of a chart.
QColor SeriesColour(int i) {
  static const QColor Colours[20] = {
      QColor(255, 0, 0),     QColor(0, 128, 0),   QColor(255, 255, 0), QColor(0, 0, 255),
      QColor(255, 128, 0),   QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128),
      QColor(0, 0, 128),     QColor(128, 0, 0),   QColor(0, 255, 0),   QColor(128, 128, 0),
      QColor(128, 0, 128),   QColor(192, 192, 192), QColor(0, 255, 255), QColor(0, 0, 0),
      QColor(128, 255, 128), QColor(128, 128, 255), QColor(255, 128, 0),  QColor(255, 128, 128)};
  // The double remainder keeps a negative index in range: -1 gives -1 + 20 = 19, the last colour,
  // and 20 gives 0 again.
  return Colours[((i % 20) + 20) % 20];
}

// Bands 1 .. 8 in the colours of the user-interface colour record.
QColor BandColour(int b) { return ColourOf(GUIColors.BandColours[std::clamp(b, 1, 8) - 1]); }

// The point marks of bands 1 .. 8 on the versus-distance chart.
constexpr TPointerStyle BandPointers[8] = {TPointerStyle::Rectangle,    TPointerStyle::Circle,
                                           TPointerStyle::Triangle,     TPointerStyle::DownTriangle,
                                           TPointerStyle::Cross,        TPointerStyle::DiagonalCross,
                                           TPointerStyle::Star,         TPointerStyle::Diamond};

// The view takes ownership of the new chart and the parent owns the view, so callers keep plain
// pointers and delete neither.
QChartView* NewChartView(QWidget* Parent) {
  auto* View = new QChartView(new QChart, Parent);
  View->setRenderHint(QPainter::Antialiasing);
  return View;
}

// Converts a result for TBarChart::SetValue and the error bars, where a missing value is passed as
// NaN.
double Value(float V) { return V == NotAvailable ? std::nan("") : static_cast<double>(V); }

// The series title of a Qt series, or the titles of a chart.
void SetChartTitle(QChart* Chart, const std::vector<std::string>& Lines) {
  QStringList L;
  for (const auto& S : Lines) L << Q(S);
  Chart->setTitle(L.join("<br>"));
}

// Gives null both when the chart has no axis in that direction and when the first one is of
// another kind, such as a logarithmic axis. Callers have to test the result.
QValueAxis* ValueAxis(QChart* Chart, Qt::Orientation O) {
  const auto Axes = Chart->axes(O);
  return Axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(Axes.first());
}

// Sets a range just for a fixed choice with Max above Min. With another mode, or an empty or
// reversed range, the axis keeps the range it had.
void ApplyAxis(QValueAxis* Axis, const TAxisChoice& C) {
  if (!Axis) return;
  if (C.Mode == TAxisMode::Fixed && C.Max > C.Min) Axis->setRange(C.Min, C.Max);
}

// Takes the axes of an orientation (both without one) off the chart.
void RemoveAxes(QChart* C, std::optional<Qt::Orientation> Only = std::nullopt) {
  // axes() returns a list by value, so axes can be taken off the chart while the loop runs.
  // removeAxis hands ownership back to the caller, hence the delete.
  for (QAbstractAxis* A : Only ? C->axes(*Only) : C->axes()) {
    C->removeAxis(A);
    delete A;
  }
}

// The description of the held receiver whose point, at Of(entry) along the distance axis, is
// nearest to X.
std::string NearestReceiver(const std::vector<DL2Entry>& Entries, double X, double (*Of)(const DL2Entry&)) {
  std::string Label;
  // Starting from infinity lets the first entry win. The strict comparison keeps the earlier entry
  // when two are equally near, and an empty list gives an empty description.
  double Best = std::numeric_limits<double>::infinity();
  for (const auto& E : Entries)
    if (std::abs(Of(E) - X) < Best) {
      Best = std::abs(Of(E) - X);
      Label = E.ReceiverDescription;
    }
  return Label;
}

// The default print dialog: the report's, on a printer or a PDF file.
std::unique_ptr<QPagedPaintDevice> PlatformPrintDialog(QWidget* Parent, const QString& Title) {
  return RunReportPrintDialog(Parent, Title);
}

// The default page selection: "Select pages to print", one check box a page.
bool PlatformPageSelection(QWidget* Parent, std::vector<TParameters::TPrintChoice>& Boxes) {
  QStringList Captions;
  // The dialog works on parallel lists, one element for each box in the same order. The ticks are
  // copied back after it is accepted, so a cancelled dialog leaves Boxes as they were.
  std::vector<bool> Checked, Enabled;
  for (const auto& B : Boxes) {
    Captions << B.Caption;
    Checked.push_back(B.Checked);
    Enabled.push_back(B.Enabled);
  }
  if (!AskSelections(Parent, "Select pages to print", 300, Captions, Checked, Enabled)) return false;
  for (std::size_t i = 0; i < Boxes.size(); ++i) Boxes[i].Checked = Checked[i];
  return true;
}

}  // namespace

// ---- creation ----------------------------------------------------------------------------------

TParameters::TParameters(QWidget* Parent) : QWidget(Parent) {
  // Closing the window deletes the object, so a pointer to it must not be used after close().
  setAttribute(Qt::WA_DeleteOnClose);
  // Both dialogs are held as replaceable functions; WMPrintForm calls them through these members
  // and gives up when one is empty.
  PrintDialog = PlatformPrintDialog;
  PageSelection = PlatformPageSelection;
  // The definitions come first because the view set is made from them, and both must exist before
  // BuildPages, which hands the view set to the notebook memo.
  FDefinitions = std::make_unique<TTelvoParametersDefinitions>(TParamParserState::ppsViewExtended,
                                                               TParametersDefinitions::RoomFileName());
  FView = std::make_unique<TViewParameterSet>(*FDefinitions);
  BuildPages();
  // Needs the widgets of BuildPages: one menu item is triggered while the menus are built, and its
  // handler works on SourceSPLChart.
  BuildMenus();

  HasBeenLoadedBefore = false;
  MultiPointParameters_OK = false;
  MeasuredGraph = TMeasuredGraph::measuredGraphBoth;
  ReceiverGroupsRadioGroup->addItem("All receivers");
  for (int n = 1; n <= ReceiverGroupCount; ++n) ReceiverGroupsRadioGroup->addItem(QString("Group %1").arg(n));
  // No row is current at first, so that selecting any row, even "All receivers" at row 0, is a
  // change and runs the group handler. With row 0 already current, SelectReceiverGroup(0) would
  // return without loading.
  ReceiverGroupsRadioGroup->setCurrentRow(-1);
  const int Receivers = ReceiverList ? ReceiverList->Count() : 0;
  // Setting the flags and the check state emits itemChanged. The guard keeps these signals from
  // running the check handler, and with it a load, for each receiver added.
  FInCheckHandler = true;
  for (int i = 0; i < Receivers; ++i) {
    auto* Item = new QListWidgetItem(Q(ReceiverList->GetDescriptionString(i)), ReceiversCheckListBox);
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(Qt::Checked);
  }
  FInCheckHandler = false;
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight);
  else
    resize(900, 640);
  CurrentGraphParam = 0;
  CurrentStatisticsChartParam = 0;
  CurrentDL2ChartBand = 2;
  CurrentParameterVersusDistanceParameter = 0;
  // Reads the menu item, so it has to follow BuildMenus.
  SetSmallSteps(Action("SmallStepsMenuItem")->isChecked());
  CurrentMeasuredParameter = 0;
  CurrentFrequencyIndependentParameter = 0;
  CurrentMeasuredBand = 5;
  CurrentMeasuredReceiver = 0;
  // One flag for each receiver of the list, in list order. The load takes its choice of receivers
  // from here and not from the check boxes.
  _3DSourcesDefined->ActiveReceivers.assign(static_cast<std::size_t>(Receivers), true);
  PageControl1->setCurrentIndex(pg3D);
  // Called directly because setCurrentIndex emits nothing when the page is already the current
  // one. Without the call the menu bar could stay empty.
  PageControl1Change();
}

TParameters::~TParameters() = default;

void TParameters::BuildPages() {
  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(0, 0, 0, 0);
  FMenuBar = new QMenuBar(this);
  Main->setMenuBar(FMenuBar);
  // The warnings of the parameters stand above the pages, so that they are seen on every page.
  WarningLine = NewWarningLine(this, QString::fromUtf8(ParametersWarningToolTip));
  Main->addWidget(WarningLine);
  PageControl1 = new QTabWidget(this);
  KeepToShownTabs(PageControl1);
  Main->addWidget(PageControl1);
  // The order must follow the page constants: pages are pushed in this order and then looked up as
  // FPages[pg3D], FPages[pgNotebook] and so on.
  const char* Captions[PageCount] = {"3D Sources and Receivers",
                                     "Energy parameters",
                                     "Energy parameter bars (1)",
                                     "Energy parameter bars (2)",
                                     "Parameter versus distance",
                                     "Statistics",
                                     "Spatial decay curves",
                                     "STI versus distances",
                                     "Noise control",
                                     "Simulated versus Measured and Targets"};
  for (int p = 0; p < PageCount; ++p) {
    auto* Page = new QWidget(PageControl1);
    FPages.push_back(Page);
    PageControl1->addTab(Page, Captions[p]);
  }

  // 3-D page: the view and the receiver panel.
  {
    auto* L = new QHBoxLayout(FPages[pg3D]);
    _3DSourcesDefined = new T_3DClickableRec(FPages[pg3D]);
    // A function rather than a text, so the view gets the caption as it stands at the moment of
    // asking; each load changes it with the job and the mode.
    _3DSourcesDefined->OwnerCaption = [this] { return windowTitle().toStdString(); };
    // Lets eventFilter of this window take the wheel events of the 3-D view and zoom with them.
    _3DSourcesDefined->installEventFilter(this);
    L->addWidget(_3DSourcesDefined, 1);
    ActivateReceiversPanel = new QWidget(FPages[pg3D]);
    auto* P = new QVBoxLayout(ActivateReceiversPanel);
    auto* Active = new QGroupBox("Active receivers", ActivateReceiversPanel);
    auto* AL = new QVBoxLayout(Active);
    ReceiversCheckListBox = new QListWidget(Active);
    ReceiversCheckListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list stays locked until a numbered group is chosen; ReceiverGroupsRadioGroupClick
    // enables it for rows 1 and up.
    ReceiversCheckListBox->setEnabled(false);
    AL->addWidget(ReceiversCheckListBox);
    auto* Groups = new QGroupBox("Receiver Groups", ActivateReceiversPanel);
    auto* GL = new QVBoxLayout(Groups);
    ReceiverGroupButton = new QPushButton("Save selected  group\r\n(unlink group no. and job no.)", Groups);
    ReceiverJobEqualGroupButton = new QPushButton("Save selected  group\r\n(link group no. to job no.)", Groups);
    ReceiverGroupsRadioGroup = new QListWidget(Groups);
    GL->addWidget(ReceiverGroupButton);
    GL->addWidget(ReceiverJobEqualGroupButton);
    GL->addWidget(ReceiverGroupsRadioGroup);
    P->addWidget(Active, 1);
    P->addWidget(Groups, 1);
    L->addWidget(ActivateReceiversPanel);
    // itemChanged comes for a tick by the user as well as for changes made by code, so code that
    // changes items sets FInCheckHandler around them and calls the handler once itself.
    connect(ReceiversCheckListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
      if (!FInCheckHandler) ReceiversCheckListBoxClickCheck();
    });
    connect(ReceiverGroupsRadioGroup, &QListWidget::currentRowChanged, this, [this](int) {
      if (!FInCheckHandler) ReceiverGroupsRadioGroupClick();
    });
    connect(ReceiverGroupButton, &QPushButton::clicked, this, [this] { ReceiverGroupButtonClick(false); });
    connect(ReceiverJobEqualGroupButton, &QPushButton::clicked, this, [this] { ReceiverGroupButtonClick(true); });
    connect(_3DSourcesDefined, &T_3DClickableRec::ReceiverClicked, this, &TParameters::WMReceiverClicked);
  }

  // Notebook page: the scroll buttons above the notebook.
  {
    auto* L = new QVBoxLayout(FPages[pgNotebook]);
    auto* Row = new QHBoxLayout;
    // The target line is a function that runs at the click. The notebook's line numbers belong to
    // the text last loaded, and ParametersMemo itself is created further down, after the buttons.
    auto Button = [&](const QString& Name, const QString& Caption, std::function<int()> Line) {
      auto* B = new QPushButton(Caption, FPages[pgNotebook]);
      B->setObjectName(Name);
      Row->addWidget(B);
      connect(B, &QPushButton::clicked, this, [this, Line] { ScrollNotebookTo(Line()); });
      return B;
    };
    Button("Button5", "Rec.", [] { return 0; });
    Button("Button6", "Pb(r)", [this] { return ParametersMemo->Notebook.Line_ReceiversPerBroadBand; });
    Button("Button7", "Pf(r)", [this] { return ParametersMemo->Notebook.Line_ReceiversPerBand; });
    StatisticsWButton = Button("StatisticsWButton", QString::fromUtf8("σ(b)"),
                               [this] { return ParametersMemo->Notebook.Line_StatisticsBroadBand; });
    StatisticsFButton = Button("StatisticsFButton", QString::fromUtf8("σ(f)"),
                               [this] { return ParametersMemo->Notebook.Line_StatisticsPerBand; });
    ISOButton = Button("ISOButton", "ISO's", [this] { return ParametersMemo->Notebook.Line_ISOs; });
    // Shown later by LoadMultiPointParameters, when the notebook holds spatial decay results or
    // more than one receiver.
    for (auto* B : {StatisticsWButton, StatisticsFButton, ISOButton}) B->hide();
    Row->addStretch();
    L->addLayout(Row);
    ParametersMemo = new TParametersMemo(*FView, FPages[pgNotebook]);
    ParametersMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    L->addWidget(ParametersMemo);
  }

  auto Fill = [](QWidget* Page, QWidget* W) {
    auto* L = new QVBoxLayout(Page);
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(W);
  };
  ParametersChart = new TBarChart(FPages[pgBars1]);
  Fill(FPages[pgBars1], ParametersChart);
  FrequencyIndependentChart = new TBarChart(FPages[pgBars2]);
  Fill(FPages[pgBars2], FrequencyIndependentChart);
  ParametersVersusDistanceChart = NewChartView(FPages[pgVersusDistance]);
  Fill(FPages[pgVersusDistance], ParametersVersusDistanceChart);
  StatisticsChart = NewChartView(FPages[pgStatistics]);
  // Eight entries with long names: beside the plot, each whole (above it they were cut to
  // "Simulated ..." and could not be told apart).
  StatisticsChart->chart()->legend()->setAlignment(Qt::AlignRight);
  Fill(FPages[pgStatistics], StatisticsChart);
  DL2Chart = NewChartView(FPages[pgDL2]);
  Fill(FPages[pgDL2], DL2Chart);
  STIChart = NewChartView(FPages[pgSTI]);
  Fill(FPages[pgSTI], STIChart);

  // Noise control: the source list beside the two charts.
  {
    auto* L = new QHBoxLayout(FPages[pgNoiseControl]);
    L->setContentsMargins(0, 0, 0, 0);
    SourceEnergyChartListBox = new QListWidget(FPages[pgNoiseControl]);
    SourceEnergyChartListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SourceEnergyChartListBox->setMaximumWidth(160);
    auto* Charts = new QVBoxLayout;
    SourceEnergyChart = new TBarChart(FPages[pgNoiseControl]);
    SourceSPLChart = new TBarChart(FPages[pgNoiseControl]);
    // The two charts share the height equally.
    Charts->addWidget(SourceEnergyChart, 1);
    Charts->addWidget(SourceSPLChart, 1);
    L->addWidget(SourceEnergyChartListBox);
    L->addLayout(Charts, 1);
    connect(SourceEnergyChartListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) {
      if (FInCheckHandler) return;
      // The row in the list is also the index of the series in SourceEnergyChart;
      // LoadSourceEnergies fills both in the same order. In single source mode
      // UpdateSourceSPLChart then replaces this tick by the selection.
      const int s = SourceEnergyChartListBox->row(Item);
      if (s >= 0 && s < SourceEnergyChart->SeriesCount())
        SourceEnergyChart->Series(s).Active = Item->checkState() == Qt::Checked;
      SourceEnergyChart->update();
      UpdateSourceSPLChart();
    });
    // The selection has a meaning in single source mode alone, where the selected lines are the
    // sources that are summed.
    connect(SourceEnergyChartListBox, &QListWidget::itemSelectionChanged, this, [this] {
      if (FSingleSourceMode) UpdateSourceSPLChart();
    });
  }
  {
    auto* L = new QHBoxLayout(FPages[pgMeasured]);
    L->setContentsMargins(0, 0, 0, 0);
    MeasuredParameterAtAFrequencyChart = NewChartView(FPages[pgMeasured]);
    MeasuredParameterAtAReceiverChart = NewChartView(FPages[pgMeasured]);
    L->addWidget(MeasuredParameterAtAFrequencyChart, 1);
    L->addWidget(MeasuredParameterAtAReceiverChart, 1);
    // A drag zooms, the wheel scrolls the values, a right click undoes the zoom.
    for (QChartView* V : {MeasuredParameterAtAFrequencyChart, MeasuredParameterAtAReceiverChart}) {
      SetZoomRubberBand(V);
      // The filter sits on the viewport because a graphics view receives its mouse and wheel
      // events there, not on the view widget.
      V->viewport()->installEventFilter(this);
    }
  }

  // Clicks on chart points.
  connect(ParametersChart, &TBarChart::SeriesClicked, this, [this](int s, int p, QPoint At) {
    // A click gives its message in the flat chart and in the orthogonal 3-D chart. With a freely
    // rotated 3-D view it is ignored.
    if (!ParametersChart->View.View3D || ParametersChart->View.Orthogonal)
      ShowClickMessage(BarClickText(ParametersChart->Series(s).Title.toStdString(),
                                    ParametersChart->LeftAxisTitle.toStdString(),
                                    ParametersChart->Series(s).Values[static_cast<std::size_t>(p)],
                                    ParametersChart->Labels()[p].toStdString()),
                       At);
  });
  // The labels of this chart are receivers and its one series is the parameter, so the text begins
  // with the label instead of a series title.
  connect(FrequencyIndependentChart, &TBarChart::SeriesClicked, this, [this](int s, int p, QPoint At) {
    ShowClickMessage(LabelClickText(FrequencyIndependentChart->Labels()[p].toStdString(),
                                    FrequencyIndependentChart->LeftAxisTitle.toStdString(),
                                    FrequencyIndependentChart->Series(s).Values[static_cast<std::size_t>(p)]),
                     At);
  });
  connect(SourceSPLChart, &TBarChart::SeriesClicked, this, [this](int s, int p, QPoint At) {
    ShowClickMessage(BarClickText(SourceSPLChart->Series(s).Title.toStdString(),
                                  SourceSPLChart->LeftAxisTitle.toStdString(),
                                  SourceSPLChart->Series(s).Values[static_cast<std::size_t>(p)],
                                  SourceSPLChart->Labels()[p].toStdString()),
                     At);
  });
  connect(SourceEnergyChart, &TBarChart::SeriesClicked, this, [this](int s, int p, QPoint At) {
    const std::string Title = SourceEnergyChart->Series(s).Title.toStdString();
    int32_t Number = 0;
    int Code = 0;
    // The source number is read back from the second word of the series title, so this depends on
    // the form "Source: 12" that LoadSourceEnergies gives the titles. A title without a number
    // there shows no message.
    if (!ExtractWordInt(2, Title, MakeCharSet(" \t"), Number, Code)) return;
    const auto Numbers = SourceSeriesNumbers();
    const auto It = std::find(Numbers.begin(), Numbers.end(), Number);
    if (It == Numbers.end()) return;
    // SourceEnergyArray is stored receiver by receiver, with SourceCount records for each. With 3
    // sources, receiver 2 and the source at position 1 this gives (2 - 1) * 3 + 1 = 4, the fifth
    // record.
    const std::size_t i = static_cast<std::size_t>((SourceEnergyReceiver - 1) * SourceCount + (It - Numbers.begin()));
    if (i >= SourceEnergyArray.size()) return;
    ShowClickMessage(SourceBarClickText(Title, SourceEnergyArray[i], SourceEnergyChart->Labels()[p].toStdString(),
                                        AWeightingTable),
                     At);
  });
}

// The object name is the key by which Action() finds the item later. Qt flips the check mark
// before it emits triggered, so Do reads the new state from isChecked(). setChecked() called from
// code does not emit triggered, and so moves the mark without running Do; trigger() does both.
QAction* TParameters::AddAction(QMenu* Menu, const QString& Name, const QString& Caption, std::function<void()> Do,
                                bool Checkable) {
  auto* A = Menu->addAction(Caption);
  A->setObjectName(Name);
  A->setCheckable(Checkable);
  connect(A, &QAction::triggered, this, [Do = std::move(Do)] { Do(); });
  return A;
}

QAction* TParameters::Action(const QString& ObjectName) const {
  // The menus are searched in page order and the first match is returned. The mode item has the
  // same name on several pages, so a lookup gives the copy on the first page that has one. An
  // unknown name gives null.
  for (QMenu* M : FPageMenus)
    for (QAction* A : M->actions())
      if (A->objectName() == ObjectName) return A;
  return nullptr;
}

void TParameters::BuildMenus() {
  const char* MenuCaptions[PageCount] = {"3D Sources and Receivers", "Energy_Parameters",
                                         "Energy parameter curves (1)", "Energy parameter curves (2)",
                                         "Parameter versus distance", "Statistics", "Spatial decay curves",
                                         "STI versus distance", "Noise control",
                                         "Simulated versus Measured and Targets"};
  // One menu for each page, at the page's index. They belong to the window, and PageControl1Change
  // puts the one of the current page in the menu bar.
  for (int p = 0; p < PageCount; ++p) FPageMenus.push_back(new QMenu(MenuCaptions[p], this));
  // Adds the mode switch to a menu. Its handler flips the mode of the notebook and not of the
  // clicked item; the load afterwards sets the check marks of all copies from the notebook.
  auto Mode = [this](QMenu* M) {
    AddAction(M, "ToogleMEasuredAndSimulatedModeMenuItem", "Simulation/Measurement mode", [this] {
      ParametersMemo->Notebook.SetMeasuredHasFocus(!ParametersMemo->Notebook.MeasuredHasFocus());
      // With the flag still set the load would return at once. The second argument keeps the
      // receiver group as it is.
      MultiPointParameters_OK = false;
      LoadMultiPointParameters(JobNoDisplayed, true);
      // MeasuredMode() reads a check mark that the load has just brought up to date, so this test
      // must come after the load.
      if (MeasuredMode()) MoveChartsOffMeasuredOff();
      SetStatisticsSeriesForMode();
    }, true);
  };

  // 3-D page.
  QMenu* M = FPageMenus[pg3D];
  const std::pair<const char*, TViewOperation> Moves[] = {
      {"Left", TViewOperation::cvMoveLeft},          {"Right", TViewOperation::cvMoveRight},
      {"Up", TViewOperation::cvMoveUp},              {"Down", TViewOperation::cvMoveDown},
      {"Rotate Left", TViewOperation::cvRotateLeft}, {"Rotate Right", TViewOperation::cvRotateRight},
      {"Rotate Up", TViewOperation::cvRotateUp},     {"Rotate down", TViewOperation::cvRotateDown},
      {"Zoom In", TViewOperation::cvZoomIn},         {"Zoom Out", TViewOperation::cvZoomOut},
      {"Next View", TViewOperation::cvNextView},     {"Previous View", TViewOperation::cvPreviousView}};
  // The name is the caption without blanks plus a suffix: "Rotate Left" becomes
  // "RotateLeft3DRoomMenuItem". The point passed to ChangeView is the middle of the view, where a
  // wheel turn passes the cursor position.
  for (const auto& [Caption, Op] : Moves)
    AddAction(M, QString(Caption).remove(' ') + "3DRoomMenuItem", Caption, [this, Op] {
      _3DSourcesDefined->ChangeView(Op, _3DSourcesDefined->width() / 2, _3DSourcesDefined->height() / 2);
      _3DSourcesDefined->Repaint();
    });
  AddAction(M, "SmallSteps3DRoomMenuItem", "Small steps", [this] {
    _3DSourcesDefined->SetSmallSteps(Action("SmallSteps3DRoomMenuItem")->isChecked());
  }, true);
  AddAction(M, "Projection", "Projection", [this] {
    _3DSourcesDefined->SetProjection(Action("Projection")->isChecked());
    _3DSourcesDefined->Repaint();
  }, true);
  AddAction(M, "AddViewtolist", "Add View to list", [this] { _3DSourcesDefined->UserAddViewParams(); });
  AddAction(M, "DeleteViewfromlist", "Delete View from list", [this] { _3DSourcesDefined->UserDeleteViewParams(); });
  AddAction(M, "Resetviewlist1", "Reset view list", [this] { _3DSourcesDefined->ResetViewList(); });
  AddAction(M, "Copytoclipboard3", "Copy to clipboard", [this] { Copytoclipboard3Click(); });
  AddAction(M, "ToggleReceiversOnOFF", "Toggle receivers on/off", [this] {
    // The guard turns many item changes into one load, made by the direct call at the end. If all
    // receivers were on, this leaves none ticked, and the check handler then ticks the first one
    // again.
    FInCheckHandler = true;
    for (int i = 0; i < ReceiversCheckListBox->count(); ++i) {
      auto* It = ReceiversCheckListBox->item(i);
      It->setCheckState(It->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    FInCheckHandler = false;
    ReceiversCheckListBoxClickCheck();
  });
  AddAction(M, "ToggleReceiversOnOfAsFirstSelectedMenuItem", "Toggle selected receivers on/off", [this] {
    auto* Focus = ReceiversCheckListBox->currentItem();
    if (!Focus) return;
    // The current item decides for the whole selection: if it is ticked, every selected receiver
    // is switched off, whatever its own state. A mixed selection thus ends up uniform.
    const Qt::CheckState New = Focus->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    FInCheckHandler = true;
    for (auto* It : ReceiversCheckListBox->selectedItems()) It->setCheckState(New);
    FInCheckHandler = false;
    ReceiversCheckListBoxClickCheck();
  });

  Mode(FPageMenus[pgNotebook]);

  // Bars (1).
  M = FPageMenus[pgBars1];
  Mode(M);
  // Steps an index through a parameter list. The predicate marks parameters without measured
  // values, which are passed over in measured mode.
  auto StepParam = [this](int& Current, int Count, int Step, bool Skip, const std::vector<TNameUnitNDec>* Params) {
    Current = NextChartParameter(Current, Count, Step, Skip && MeasuredMode(), [Params](int i) {
      return Params && static_cast<std::size_t>(i) < Params->size() && (*Params)[static_cast<std::size_t>(i)].MeasuredOff;
    });
  };
  // The captures copy the helper lambdas into the action, because the helpers are locals of this
  // method and the action is used long after it has returned.
  AddAction(M, "NextParameter", "Select next parameter", [=, this] {
    StepParam(CurrentGraphParam, static_cast<int>(FView->ViewRoomAcouParameterArray.size()), 1, true,
              &FView->ViewRoomAcouParameterArray);
    BuildParametersChart();
  });
  AddAction(M, "Previousparameter", "Select previous parameter", [=, this] {
    StepParam(CurrentGraphParam, static_cast<int>(FView->ViewRoomAcouParameterArray.size()), -1, true,
              &FView->ViewRoomAcouParameterArray);
    BuildParametersChart();
  });
  auto StepReceiver = [this](int Step) {
    const int n = std::max(1, ParametersMemo->Notebook.ReceiverInMem);
    // Receivers are numbered from 1, so the remainder works on the number less 1. With 3
    // receivers, one step on from 3 gives (2 + 1) % 3 + 1 = 1, and one step back from 1 gives ((0
    // - 1) % 3 + 3) % 3 + 1 = 3. The maximum above avoids a division by zero.
    CurrentParamReceiver = ((CurrentParamReceiver - 1 + Step) % n + n) % n + 1;
    BuildParametersChart();
  };
  AddAction(M, "Scroolreceiverseries1", "Next receiver", [=] { StepReceiver(1); });
  AddAction(M, "PreviousReceiver", "Select previous receiver", [=] { StepReceiver(-1); });
  AddAction(M, "MinMaxAxisMenu", "Min and Max from Room Acoustics Parameter List", [this] { BuildParametersChart(); }, true);
  AddAction(M, "_3DParametersGraphMenuItem", "3D", [this] {
    // The orthogonal item starts ticked and disabled for the flat chart. The first change to 3D
    // therefore leaves it unticked and enabled, and the view can be rotated. The rebuild then
    // reads both marks.
    auto* O = Action("OrthogonalrotationdisabledMenuItem");
    O->setChecked(!O->isChecked());
    O->setEnabled(!O->isEnabled());
    BuildParametersChart();
  }, true);
  AddAction(M, "OrthogonalrotationdisabledMenuItem", "Orthogonal (rotation disabled)", [this] { SetParametersChart3D(); },
            true);
  Action("OrthogonalrotationdisabledMenuItem")->setChecked(true);
  Action("OrthogonalrotationdisabledMenuItem")->setEnabled(false);
  AddAction(M, "SmallStepsMenuItem", "Small steps", [this] {
    const bool V = Action("SmallStepsMenuItem")->isChecked();
    // The two "Small steps" items share one setting. Setting the other's mark does not run its
    // handler, so they do not call each other in turn.
    Action("SourceEnergySmallStepsMenuItem")->setChecked(V);
    SetSmallSteps(V);
  }, true);
  const char* ChartMoves[] = {"Left", "Right", "Up", "Down", "Rotate left", "Rotate right", "Rotate up", "Rotate down", "Zoom in ", "Zoom out"};
  // The index k is the move number that MoveBarChartView switches on, so the order of the captions
  // must match its cases.
  for (int k = 0; k < 10; ++k)
    AddAction(M, QString(ChartMoves[k]).remove(' ') + "MenuItem", ChartMoves[k], [this, k] { MoveBarChartView(ParametersChart, k); });

  // Bars (2).
  M = FPageMenus[pgBars2];
  Mode(M);
  AddAction(M, "NextFreqIndependentMenuItem", "Select next parameter", [=, this] {
    StepParam(CurrentFrequencyIndependentParameter, static_cast<int>(FView->ViewRoomAcouCrossParameterArray.size()),
              1, true, &FView->ViewRoomAcouCrossParameterArray);
    BuildFrequencyIndependentChart();
  });
  AddAction(M, "PreviousFreqIndependentMenuItem", "Select previous parameter", [=, this] {
    StepParam(CurrentFrequencyIndependentParameter, static_cast<int>(FView->ViewRoomAcouCrossParameterArray.size()),
              -1, true, &FView->ViewRoomAcouCrossParameterArray);
    BuildFrequencyIndependentChart();
  });
  AddAction(M, "MinandMaxFrequencyIndependentMenu", "Min and Max from Room Acoustics Parameter List",
            [this] { BuildFrequencyIndependentChart(); }, true);

  // Versus distance: the frequency parameters, then the cross parameters.
  M = FPageMenus[pgVersusDistance];
  Mode(M);
  auto StepDistance = [this](int Step) {
    const auto& F = FView->ViewRoomAcouParameterArray;
    const auto& C = FView->ViewRoomAcouCrossParameterArray;
    // One index runs over both lists: the frequency parameters first, then the cross parameters.
    // With 6 frequency parameters, index 7 is cross parameter 7 - 6 = 1.
    CurrentParameterVersusDistanceParameter = NextChartParameter(
        CurrentParameterVersusDistanceParameter, static_cast<int>(F.size() + C.size()), Step, MeasuredMode(),
        [&](int i) {
          const auto k = static_cast<std::size_t>(i);
          return k < F.size() ? F[k].MeasuredOff : C[k - F.size()].MeasuredOff;
        });
    UpdateParametersVersusDistanceChart();
  };
  AddAction(M, "NextParameterVersusDistanceMenuItem", "Select next parameter", [=] { StepDistance(1); });
  AddAction(M, "MenuItem6", "Select previous parameter", [=] { StepDistance(-1); });
  AddAction(M, "MinandMaxParameterVersusDistanceMenu", "Min and Max from Room Acoustics Parameter List",
            [this] { UpdateParametersVersusDistanceChart(); }, true);
  AddAction(M, "LogaritmicdistanceMenuItem", "Logaritmic distance", [this] {
    QChart* C = ParametersVersusDistanceChart->chart();
    const bool Log = Action("LogaritmicdistanceMenuItem")->isChecked();
    // The two kinds of axis are different classes, so the old one is deleted and a new one made.
    // The series lose the old axis with it and have to be attached to the new one; the update then
    // sets title and range.
    RemoveAxes(C, Qt::Horizontal);
    QAbstractAxis* X = nullptr;
    if (Log) {
      auto* L = new QLogValueAxis;
      L->setTitleText("Log(Distance) (metres)");
      X = L;
    } else {
      X = new QValueAxis;
      X->setTitleText("Distance (metres)");
    }
    C->addAxis(X, Qt::AlignBottom);
    for (QAbstractSeries* S : C->series()) S->attachAxis(X);
    UpdateParametersVersusDistanceChart();
  }, true);

  // Statistics.
  M = FPageMenus[pgStatistics];
  Mode(M);
  auto StepStatistics = [this](int Step) {
    const int n = static_cast<int>(FView->ViewRoomAcouParameterArray.size());
    // Wraps in both directions: with 5 parameters, a step back from 0 gives ((0 - 1) % 5 + 5) % 5
    // = 4. An empty list is left out because the remainder by 0 is undefined.
    if (n > 0) CurrentStatisticsChartParam = ((CurrentStatisticsChartParam + Step) % n + n) % n;
    BuildStatisticsChart();
  };
  AddAction(M, "NextStatisticsMenuItem", "Select next parameter", [=] { StepStatistics(1); });
  AddAction(M, "PreviousStatisticsMenuItem", "Select previous parameter", [=] { StepStatistics(-1); });
  AddAction(M, "MinandMaxStatisticsMenu", "Min and Max from Room Acoustics Parameter List", [this] { BuildStatisticsChart(); }, true);

  // Spatial decay.
  M = FPageMenus[pgDL2];
  Mode(M);
  auto StepCurve = [this](bool Forward) {
    CurrentDL2ChartBand = NextDL2CurveSet(CurrentDL2ChartBand, ParametersMemo->Notebook.DL2_STI_Curves.STIExists, Forward);
    UpdateDL2AndSTICharts();
  };
  AddAction(M, "NextDL2CurveMenuItem", "Select next curve set", [=] { StepCurve(true); });
  AddAction(M, "PreviousDL2MenuItem", "Select previous curve set", [=] { StepCurve(false); });
  Mode(FPageMenus[pgSTI]);

  // Noise control.
  M = FPageMenus[pgNoiseControl];
  AddAction(M, "AweightsourceenergycurveMenuItem", "A-weight source energy curve", [this] { UpdateSourceEnergyChart(); }, true);
  // The argument is 1 for on, 0 for off and a negative number for toggling each source.
  AddAction(M, "Activateallsources1", "Activate all sources", [this] { SetAllSources(1); });
  AddAction(M, "Deactivateallsources1", "Deactivate all sources", [this] { SetAllSources(0); });
  AddAction(M, "ToggleallsourcesONOFF1", "Toggle sources on/off", [this] { SetAllSources(-1); });
  AddAction(M, "ShowSelectedSourceOnly", "Single source Mode", [this] {
    SetSingleSourceMode(Action("ShowSelectedSourceOnly")->isChecked());
  }, true);
  AddAction(M, "SourceEnergySelectnextreceiverMenuItem", "Select next receiver", [this] { SourceEnergySelectReceiver(1); });
  AddAction(M, "SourceEnergySelectpreviousreceiverMenuItem", "Select previous receiver",
            [this] { SourceEnergySelectReceiver(-1); });
  AddAction(M, "_3DSplGraphmenuItem", "3D", [this] {
    // Fewer than two receivers have nothing to place behind each other. The click has already
    // ticked the item, so the mark is taken off again.
    if (SourceSPLChart->SeriesCount() < 2) {
      Action("_3DSplGraphmenuItem")->setChecked(false);
      return;
    }
    SetSourceSPLChart3D();
  }, true);
  AddAction(M, "SourceEnergyOrthogonalrotationdisabledMenuItem", "Ortho", [this] {
    const bool Ortho = Action("SourceEnergyOrthogonalrotationdisabledMenuItem")->isChecked();
    SourceSPLChart->View.Orthogonal = Ortho;
    // The names are the captions of SplMoves without blanks, in the same upper and lower case. A
    // changed caption there changes the name and needs the same change here.
    for (const char* Name : {"SourceEnergyRotateLeftMenuItem", "SourceEnergyRotateRightMenuItem",
                             "SourceEnergyRotateupMenuItem", "SourceEnergyRotatedownMenuItem"})
      if (auto* A = Action(Name)) A->setEnabled(!Ortho);
    SourceSPLChart->update();
  }, true);
  const char* SplMoves[] = {"Left", "Right", "Up", "Down", "Rotate Left", "Rotate Right", "Rotate up", "Rotate down", "Zoom in", "Zoom out"};
  for (int k = 0; k < 10; ++k)
    AddAction(M, "SourceEnergy" + QString(SplMoves[k]).remove(' ') + "MenuItem", SplMoves[k],
              [this, k] { MoveBarChartView(SourceSPLChart, k); });
  // The page starts orthogonal, through the item's own handler: rotating does nothing there.
  Action("SourceEnergyOrthogonalrotationdisabledMenuItem")->trigger();
  AddAction(M, "SourceEnergySmallStepsMenuItem", "Small steps", [this] {
    const bool V = Action("SourceEnergySmallStepsMenuItem")->isChecked();
    Action("SmallStepsMenuItem")->setChecked(V);
    SetSmallSteps(V);
  }, true);

  Mode(FPageMenus[pgMeasured]);
  BuildMeasuredMenu();
  // The page number in the name keeps the names apart, so Action() can find each of these items.
  for (int Page : {pgNotebook, pgBars1, pgBars2, pgVersusDistance, pgStatistics, pgSTI})
    AddAction(FPageMenus[static_cast<std::size_t>(Page)], "AsciiOutMenuItem" + QString::number(Page), "ASCII output",
              [this] { AsciiOutClick(false); });
  // Connected last: adding the first tab already changes the current page, and PageControl1Change
  // needs the menus.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });
}

// Charts on a parameter that has no measured values move to the next one that has.
void TParameters::MoveChartsOffMeasuredOff() {
  const auto& F = FView->ViewRoomAcouParameterArray;
  const auto& C = FView->ViewRoomAcouCrossParameterArray;
  // An index outside the list counts as not off. This lets the caller below pass an index that
  // belongs to the other list.
  const auto Off = [](const std::vector<TNameUnitNDec>& A, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < A.size() && A[static_cast<std::size_t>(i)].MeasuredOff;
  };
  if (Off(F, CurrentGraphParam)) {
    // The index is put on the last parameter before the Next item is triggered, so the search does
    // not go on from the parameter shown. The trigger also redraws the chart.
    CurrentGraphParam = static_cast<int>(F.size()) - 1;
    Action("NextParameter")->trigger();
  }
  if (Off(C, CurrentFrequencyIndependentParameter)) {
    CurrentFrequencyIndependentParameter = static_cast<int>(C.size()) - 1;
    Action("NextFreqIndependentMenuItem")->trigger();
  }
  const int p = CurrentParameterVersusDistanceParameter;
  // Tests the joint index against both lists. With 6 frequency parameters, index 2 gives -4 for
  // the cross list, which is out of range and so not off; index 8 is out of range in the first
  // list and 2 in the second.
  if (Off(F, p) || Off(C, p - static_cast<int>(F.size()))) {
    CurrentParameterVersusDistanceParameter = static_cast<int>(F.size() + C.size()) - 1;
    Action("NextParameterVersusDistanceMenuItem")->trigger();
  }
}

// A mode change overrides the series the user switched on or off on the statistics page: the
// mode's own series are shown (the rebuild keeps the user's choices otherwise).
void TParameters::SetStatisticsSeriesForMode() {
  if (!ReceiverList || ReceiverList->Count() < 2) return;
  const auto S = StatisticsChart->chart()->series();
  const bool Measured = MeasuredMode();
  // Relies on the order in which BuildStatisticsChart adds the series: average, minimum, maximum
  // and deviation, simulated first and then measured. With all eight present, simulation mode
  // shows 0 to 4 and measured mode shows 0 and 4 to 7, so both averages can be compared in either
  // mode.
  for (qsizetype i = 0; i < S.size() && i < 8; ++i)
    S[i]->setVisible(i == 0 || (i >= 4 ? i == 4 || Measured : !Measured));
}

// Sets the steps MoveBarChartView uses for both bar charts that can be moved: 1 instead of 10 for
// rotation and zoom, 5 instead of 50 for shifts.
void TParameters::SetSmallSteps(bool Value) {
  FSmallSteps = Value;
  AngleStep = Value ? 1 : 10;
  TranslateStep = Value ? 5 : 50;
  ZoomStep = Value ? 1 : 10;
}

void TParameters::MoveBarChartView(TBarChart* Chart, int Move) {
  // Move is the position of the item in the menu: 0 to 3 shift, 4 to 7 rotate and tilt, 8 zooms
  // in. Other values zoom out.
  TChart3DView& V = Chart->View;
  switch (Move) {
    case 0: V.HorizOffset -= TranslateStep; break;
    case 1: V.HorizOffset += TranslateStep; break;
    case 2: V.VertOffset -= TranslateStep; break;
    case 3: V.VertOffset += TranslateStep; break;
    case 4: V.Rotate(-AngleStep); break;
    case 5: V.Rotate(AngleStep); break;
    case 6: V.Elevate(-AngleStep); break;
    case 7: V.Elevate(AngleStep); break;
    case 8: V.ZoomBy(ZoomStep); break;
    default: V.ZoomBy(-ZoomStep); break;
  }
  Chart->update();
}

bool TParameters::eventFilter(QObject* Watched, QEvent* Event) {
  // A double click on a chart of the measured page shows its table.
  if (Event->type() == QEvent::MouseButtonDblClick) {
    // The tables cross over: the chart at one frequency opens the receiver table, the chart at one
    // receiver opens the frequency table. Returning true keeps the event from the view itself.
    if (Watched == MeasuredParameterAtAFrequencyChart->viewport()) {
      ShowMeasuredReceiverTable();
      return true;
    }
    if (Watched == MeasuredParameterAtAReceiverChart->viewport()) {
      ShowMeasuredFrequencyTable();
      return true;
    }
  }
  for (QChartView* V : {MeasuredParameterAtAFrequencyChart, MeasuredParameterAtAReceiverChart}) {
    if (Watched != V->viewport()) continue;
    // The event is swallowed because QChartView with a rubber band would otherwise answer the
    // right button with a zoom-out of its own.
    if (Event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) {
      MeasuredUndoZoom(V);
      return true;
    }
    if (Event->type() == QEvent::Wheel) {
      // One notch of a usual wheel is 120, which scrolls by 120 / 4 = 30 pixels along the value
      // axis.
      V->chart()->scroll(0, static_cast<QWheelEvent*>(Event)->angleDelta().y() / 4.0);
      return true;
    }
  }
  // The wheel zooms the 3-D view (the receiver panel beside it scrolls as usual).
  if (Watched == _3DSourcesDefined && Event->type() == QEvent::Wheel && CurrentPage() == pg3D) {
    auto* W = static_cast<QWheelEvent*>(Event);
    const QPoint At = W->position().toPoint();
    _3DSourcesDefined->ChangeView(W->angleDelta().y() > 0 ? TViewOperation::cvZoomIn : TViewOperation::cvZoomOut,
                                  At.x(), At.y());
    _3DSourcesDefined->Repaint();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

bool TParameters::PageVisible(int Page) const { return PageControl1->isTabVisible(Page); }
int TParameters::CurrentPage() const { return PageControl1->currentIndex(); }
void TParameters::SetCurrentPage(int Page) { PageControl1->setCurrentIndex(Page); }

// Reads the check mark and not the notebook. The two agree after a load, which copies the
// notebook's mode to the items.
bool TParameters::MeasuredMode() const {
  const QAction* A = Action("ToogleMEasuredAndSimulatedModeMenuItem");
  return A && A->isChecked();
}

// The pointer leads into the list held by FView. An index outside the list gives null, which the
// chart builders take as no parameter to show.
const TNameUnitNDec* TParameters::FrequencyParameter(int p) const {
  const auto& A = FView->ViewRoomAcouParameterArray;
  return p >= 0 && static_cast<std::size_t>(p) < A.size() ? &A[static_cast<std::size_t>(p)] : nullptr;
}

const TNameUnitNDec* TParameters::CrossParameter(int c) const {
  const auto& A = FView->ViewRoomAcouCrossParameterArray;
  return c >= 0 && static_cast<std::size_t>(c) < A.size() ? &A[static_cast<std::size_t>(c)] : nullptr;
}

void TParameters::ShowClickMessage(const std::string& Text, QPoint GlobalPos) {
  ShowMessageDlgPos(Text, TMsgDlgType::mtInformation, mbOK, GlobalPos.x(), GlobalPos.y());
}

void TParameters::ScrollNotebookTo(int Line) {
  // A negative line leaves the notebook where it is.
  if (Line < 0) return;
  QScrollBar* Bar = ParametersMemo->verticalScrollBar();
  // Going to the top first makes the second call a downward move from the same start; the scroll
  // bar limits a line beyond its range to its maximum.
  Bar->setValue(Bar->minimum());
  Bar->setValue(Line);
}

// ---- loading -----------------------------------------------------------------------------------

void TParameters::LoadMultiPointParameters(int AJobNo, bool UserSelectedGroup) {
  // With the flag set the results on screen are current, so page changes can call this freely. To
  // load anew, a caller clears the flag first. A job number of 0 or less means there is no job
  // yet.
  if (AJobNo <= 0 || MultiPointParameters_OK) return;
  // Stored before the group is selected, because the handlers started by that selection load the
  // job in JobNoDisplayed.
  JobNoDisplayed = AJobNo;
  if (!UserSelectedGroup && ReceiverGroupsRadioGroup->currentRow() <= 0) {
    // The group linked to the job is selected instead, which loads.
    const int Linked = ReceiverList ? LinkedGroupOfJob(*ReceiverList, JobNoDisplayed) : 0;
    // A changed row runs ReceiverGroupsRadioGroupClick, which sets the check boxes and calls
    // ReceiversCheckListBoxClickCheck; that calls this method again with UserSelectedGroup true.
    // The inner call does the work, so this one just returns.
    SelectReceiverGroup(Linked);
    return;
  }
  if (!SourceList || !ReceiverList) return;
  TParameterNotebook& N = ParametersMemo->Notebook;
  const TJobRec Job = JobList ? JobList->Jobs[JobNoDisplayed] : TJobRec{};
  const TResultTextRoom Room{*SourceList, *ReceiverList, Job};
  try {
    // The qualified name is needed because the member function of the same name hides the free
    // one. A failure is reported, and the pages are then rebuilt from what the notebook holds.
    telvo::LoadMultiPointParameters(N, JobNoDisplayed, _3DSourcesDefined->ActiveReceivers, Room);
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
  ParametersMemo->ShowNotebook();

  ISOButton->setVisible(N.Dl2Exists);
  ISOButton->setEnabled(N.Dl2Exists);
  // Without STI results the selection goes back to curve set 0, before UpdateDL2AndSTICharts reads
  // it below.
  if (!N.DL2_STI_Curves.STIExists) CurrentDL2ChartBand = 0;
  if (N.ReceiverInMem > 1) {
    for (auto* B : {StatisticsFButton, StatisticsWButton}) {
      B->show();
      B->setEnabled(true);
    }
  }
  if (auto* A = Action("ToogleMEasuredAndSimulatedModeMenuItem")) A->setChecked(N.MeasuredHasFocus());
  // The mode item exists once in several menus, so all copies are set alike. setChecked does not
  // run their handler, and no second load starts from here.
  for (QMenu* M : FPageMenus)
    for (QAction* A : M->actions())
      if (A->objectName() == "ToogleMEasuredAndSimulatedModeMenuItem") A->setChecked(N.MeasuredHasFocus());
  std::string Caption = "Multi point response parameters - job " + std::to_string(JobNoDisplayed) + " (" +
                        N.SimulatedOrMeasuredString() + " mode)";
  // Signalled on the first load of the window, in measured mode, when the job has no simulated
  // results file; later loads stay silent.
  if (N.MeasuredHasFocus() && !HasBeenLoadedBefore && !FileOfKindExists(TFiles::MPtEx, JobNoDisplayed))
    SignalBeep("Measurement mode - simulation not calculated");
  // WMPrintForm strips this ending from the caption to name the printed document, so the separator
  // must be the same in both places.
  if (!N.MeasuredHasFocus() && !N.ErrorString().empty()) Caption += " - " + N.ErrorString();
  setWindowTitle(Q(Caption));
  ShowWarningLine(WarningLine, N.MeasuredHasFocus() ? QString() : Q(N.ErrorString()));
  HasBeenLoadedBefore = true;

  BuildFrequencyIndependentChart();
  // The eight band series of the versus-distance chart.
  {
    QChart* C = ParametersVersusDistanceChart->chart();
    // The series go before their axes, and both are made anew on each load.
    // UpdateParametersVersusDistanceChart fills them later and does nothing while there are fewer
    // than eight.
    C->removeAllSeries();
    RemoveAxes(C);
    const bool Log = Action("LogaritmicdistanceMenuItem")->isChecked();
    QAbstractAxis* X = Log ? static_cast<QAbstractAxis*>(new QLogValueAxis) : new QValueAxis;
    X->setTitleText(Log ? "Log(Distance) (metres)" : "Distance (metres)");
    auto* Y = new QValueAxis;
    C->addAxis(X, Qt::AlignBottom);
    C->addAxis(Y, Qt::AlignLeft);
    for (int b = 1; b <= 8; ++b) {
      auto* S = new QLineSeries;
      S->setName(BandLabels[b - 1] + " Hz");
      S->setColor(BandColour(b));
      SetPointerStyle(S, BandPointers[b - 1], 9);
      C->addSeries(S);
      S->attachAxis(X);
      S->attachAxis(Y);
      connect(S, &QXYSeries::clicked, this, [this, S](const QPointF& P) {
        // The axis shows plain distances while the entries hold their logarithm, so the entry is
        // converted before the comparison: a LogDistance of 1 lies at 10.
        const std::string Label =
            NearestReceiver(ParametersMemo->Notebook.DL2_STI_Curves.DL2Array, P.x(),
                            [](const DL2Entry& E) { return SafePowerDouble(10, E.LogDistance); });
        const auto* Axis = ValueAxis(ParametersVersusDistanceChart->chart(), Qt::Vertical);
        std::string Text = LabelClickText(Label, Axis ? Axis->titleText().toStdString() : "", P.y());
        // The band is added for frequency parameters; a cross parameter has one value for each
        // receiver and no band.
        if (CurrentParameterVersusDistanceParameter < static_cast<int>(FView->ViewRoomAcouParameterArray.size()))
          Text += " at " + S->name().toStdString();
        ShowClickMessage(Text, QCursor::pos());
      });
    }
  }
  UpdateDL2AndSTICharts();
  UpdateParametersVersusDistanceChart();
  // Stands before BuildParametersChart because it sets CurrentParamReceiver back to 1, and that
  // chart puts the receiver with this number in front.
  LoadSourceEnergies();
  BuildParametersChart();
  BuildStatisticsChart();
  ArrangeMeasuredCharts();
  UpdateMeasuredCharts();
  _3DSourcesDefined->ChangeJobNo(JobNoDisplayed);
  // Each load ends on the 3-D page. With signals on, the page change would run PageControl1Change,
  // which calls this method again while the flag is not yet set. The menu that handler would have
  // placed is therefore put in the bar here.
  PageControl1->blockSignals(true);
  PageControl1->setCurrentIndex(pg3D);
  PageControl1->blockSignals(false);
  FMenuBar->clear();
  FMenuBar->addMenu(FPageMenus[pg3D]);
  // Set at the very end, so calls that returned early leave the flag clear and the next page
  // change tries again.
  MultiPointParameters_OK = true;
}

// The first SourceCount records are those of the first held receiver, so they name each source
// once, in the order of the series. The second bound keeps a short array from being overrun.
std::vector<int32_t> TParameters::SourceSeriesNumbers() const {
  std::vector<int32_t> Numbers;
  for (int s = 0; s < SourceCount && static_cast<std::size_t>(s) < SourceEnergyArray.size(); ++s)
    Numbers.push_back(SourceEnergyArray[static_cast<std::size_t>(s)].UserSourceNum);
  return Numbers;
}

// HeldReceiver counts from 1 among the loaded receivers; the result is the number the user knows
// the receiver by. A number out of range gives an empty text, which leaves the titles without a
// number.
std::string TParameters::SelectedReceiverUserNumber(int HeldReceiver) const {
  const auto& U = ParametersMemo->Notebook.ReceiverUserNumbers;
  return HeldReceiver >= 1 && static_cast<std::size_t>(HeldReceiver) <= U.size()
             ? std::to_string(U[static_cast<std::size_t>(HeldReceiver - 1)])
             : std::string();
}

void TParameters::LoadSourceEnergies() {
  const TParameterNotebook& N = ParametersMemo->Notebook;
  SourceEnergyArray.clear();
  SourceCount = 0;
  SourceEnergyChart->ClearSeries();
  SourceEnergyChart->SetLabels(BandLabels);
  SourceEnergyChart->Stacked = true;
  SourceEnergyChart->BarWidthPercent = 70;
  if (FileOfKindExists(TFiles::MSource, JobNoDisplayed)) {
    try {
      const TSourceEnergies File =
          ReadSourceEnergyFile(RoomFileNameOfKind(TFiles::MSource, JobNoDisplayed), ReceiverList->Count());
      SourceCount = File.ActiveSources;
      // Reduces the file's records to the receivers that are active in the 3-D view, so the array
      // has the same receivers as the notebook.
      SourceEnergyArray = HeldSourceEnergies(File, _3DSourcesDefined->ActiveReceivers);
    } catch (const Exception& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
      SourceCount = 0;
      SourceEnergyArray.clear();
    }
  }
  // Fewer records than sources do not make up even one receiver, so the data are dropped. After
  // this, Numbers has exactly SourceCount elements and can be indexed by s below.
  if (SourceEnergyArray.size() < static_cast<std::size_t>(SourceCount)) {
    SourceCount = 0;
    SourceEnergyArray.clear();
  }
  const auto Numbers = SourceSeriesNumbers();
  for (int s = 0; s < SourceCount; ++s) {
    QColor Colour = SeriesColour(s);
    // SeriesColour repeats after 20 entries, so further sources get a random colour, which differs
    // from one load to the next.
    if (s >= 20) {
      auto* R = QRandomGenerator::global();
      Colour = QColor(static_cast<int>(std::lround(R->generateDouble() * 255)),
                      static_cast<int>(std::lround(R->generateDouble() * 255)),
                      static_cast<int>(std::lround(R->generateDouble() * 255)));
    }
    SourceEnergyChart->AddSeries(QString("Source: %1").arg(Numbers[static_cast<std::size_t>(s)]), Colour);
  }

  // The noise-control page, with the sources' states of the last closing.
  const bool Show = N.DidReadSimulatedResults && SourceList->ActiveSourcesThisJob(JobNoDisplayed) > 1 &&
                    FileOfKindExists(TFiles::MSourceActive, JobNoDisplayed);
  PageControl1->setTabVisible(pgNoiseControl, Show);
  if (Show) {
    // Filled from the file that SaveSourceActivity writes at closing. A read error is reported and
    // the sources are still set from Active below.
    std::vector<TSourceActivity> Records;
    try {
      ReadSourceActivityFile(RoomFileNameOfKind(TFiles::MSourceActive, JobNoDisplayed), Records);
    } catch (const Exception& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    }
    std::vector<bool> Active(Numbers.size(), true);
    // The saved states carry source numbers, and Numbers gives the number at each series position.
    // Sources start as active, so one that the records do not mention stays on.
    ApplySourceActivity(Records, Numbers, Active);
    for (int s = 0; s < SourceCount; ++s) SourceEnergyChart->Series(s).Active = Active[static_cast<std::size_t>(s)];
  }
  // Filling the list emits itemChanged for each line, which would recompute the levels before the
  // list is complete.
  FInCheckHandler = true;
  SourceEnergyChartListBox->clear();
  for (int s = 0; s < SourceCount; ++s) {
    auto* Item = new QListWidgetItem(SourceEnergyChart->Series(s).Title, SourceEnergyChartListBox);
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(SourceEnergyChart->Series(s).Active ? Qt::Checked : Qt::Unchecked);
  }
  FInCheckHandler = false;

  SourceEnergyReceiver = 1;
  CurrentParamReceiver = 1;
  SourceSPLChart->ClearSeries();
  SourceSPLChart->SetLabels({"Lin", "A", "63", "125", "250", "500", "1000", "2000", "4000", "8000"});
  SourceSPLChart->BarWidthPercent = 70;
  SourceSPLChart->YOrigin.reset();
  UpdateSourceEnergyChart();
  // With 6 records and 2 sources there are 6 / 2 = 3 receivers. The test avoids a division by zero
  // when no energies were read.
  const int Held = SourceCount > 0 ? static_cast<int>(SourceEnergyArray.size()) / SourceCount : 0;
  // Added from the last receiver to the first, so that receiver 1 ends as the last series. The
  // flat chart shows the last series, which then agrees with SourceEnergyReceiver being 1.
  for (int r = Held; r >= 1; --r)
    SourceSPLChart->AddSeries(Q("Receiver: " + SelectedReceiverUserNumber(r)), SeriesColour(r - 1));
  if (SourceSPLChart->SeriesCount() == 1) {
    Action("_3DSplGraphmenuItem")->setEnabled(false);
    Action("_3DSplGraphmenuItem")->setChecked(false);
  }
  // Switches the series on or off and sets the title; the levels are filled in by
  // UpdateSourceSPLChart afterwards.
  SetSourceSPLChart3D();
  UpdateSourceSPLChart();
  SourceEnergyChartListBox->setEnabled(true);
  SourceEnergyChartListBox->show();
}

// ---- receivers and groups ---------------------------------------------------------------------

void TParameters::SelectReceiverGroup(int ItemIndex) {
  // A row that is already current runs no handler, and so starts no load either.
  if (ReceiverGroupsRadioGroup->currentRow() == ItemIndex) return;
  ReceiverGroupsRadioGroup->setCurrentRow(ItemIndex);  // runs the group handler
}

void TParameters::ReceiverGroupsRadioGroupClick() {
  const int Count = ReceiversCheckListBox->count();
  if (Count == 0) return;
  // Row 0 stands for all receivers and row n for group n, which the receiver list stores under n -
  // 1. A row below 1 ticks every receiver.
  const int n = ReceiverGroupsRadioGroup->currentRow();
  FInCheckHandler = true;
  for (int i = 0; i < Count; ++i)
    ReceiversCheckListBox->item(i)->setCheckState(
        n < 1 || ReceiverList->GetMultiReceiverIsActive(n - 1, i) ? Qt::Checked : Qt::Unchecked);
  FInCheckHandler = false;
  // Single receivers can be changed, in the list or by a click in the 3-D view, while a numbered
  // group is selected. With all receivers chosen both ways are closed.
  ReceiversCheckListBox->setEnabled(n >= 1);
  _3DSourcesDefined->SetAreClickableReceivers(n >= 1);
  ReceiversCheckListBoxClickCheck();
}

void TParameters::ReceiversCheckListBoxClickCheck() {
  const int Count = ReceiversCheckListBox->count();
  if (Count == 0) return;
  FInCheckHandler = true;
  bool Any = false;
  // An empty choice is not accepted: if nothing is ticked, the first receiver is ticked again.
  for (int i = 0; i < Count; ++i) Any = Any || ReceiversCheckListBox->item(i)->checkState() == Qt::Checked;
  if (!Any) ReceiversCheckListBox->item(0)->setCheckState(Qt::Checked);
  FInCheckHandler = false;
  // Comes before the ticks are read, so that the text of active receivers and the copy in the 3-D
  // view leave out the receivers it unticks.
  UncheckReceiversAtSources();
  std::vector<int32_t> Numbers;
  for (int i = 0; i < Count; ++i)
    if (ReceiversCheckListBox->item(i)->checkState() == Qt::Checked) Numbers.push_back(ReceiverList->GetUserNo(i));
  // Holds user numbers and not list positions; it becomes the second line of the statistics title,
  // so it has to be ready before the load.
  ActiveReceiversString = telvo::ActiveReceiversString(Numbers);
  // The load reads the receivers from the 3-D view, so the copy must precede it. Otherwise the
  // results would be those of the former choice.
  CopyActiveReceiversTo3DView();
  MultiPointParameters_OK = false;
  LoadMultiPointParameters(JobNoDisplayed, true);
}

void TParameters::UncheckReceiversAtSources() {
  if (!SourceList || !ReceiverList || !RoomSetup) return;
  // Computed from the job's sources and the room setup on each run of the check handler, so a
  // receiver found here loses its tick again as soon as the user sets it.
  const auto At =
      ReceiversAtActivePointSources(*ReceiverList, *SourceList, JobNoDisplayed, RoomSetup->MinReceiverWallDistance);
  FInCheckHandler = true;
  // Both bounds are tested because the flags come from ReceiverList and the items from the check
  // list.
  for (int i = 0; i < ReceiversCheckListBox->count() && static_cast<std::size_t>(i) < At.size(); ++i)
    if (At[static_cast<std::size_t>(i)]) ReceiversCheckListBox->item(i)->setCheckState(Qt::Unchecked);
  FInCheckHandler = false;
}

void TParameters::CopyActiveReceiversTo3DView() {
  auto& A = _3DSourcesDefined->ActiveReceivers;
  // assign sets the size as well as the values, so the flags match the list box one to one.
  A.assign(static_cast<std::size_t>(ReceiversCheckListBox->count()), false);
  for (int i = 0; i < ReceiversCheckListBox->count(); ++i)
    A[static_cast<std::size_t>(i)] = ReceiversCheckListBox->item(i)->checkState() == Qt::Checked;
  _3DSourcesDefined->Repaint();
}

void TParameters::ReceiverGroupButtonClick(bool LinkToJob) {
  const int n = ReceiverGroupsRadioGroup->currentRow();
  if (n < 1 || !ReceiverList) return;
  std::vector<std::string> Descriptions;
  std::vector<bool> Checked;
  for (int i = 0; i < ReceiversCheckListBox->count(); ++i) {
    const bool On = ReceiversCheckListBox->item(i)->checkState() == Qt::Checked;
    // The group's members are stored under n - 1. The row was tested above, so the entry "All
    // receivers" at row 0 cannot be saved.
    ReceiverList->SetMultiReceiverIsActive(n - 1, i, On);
    Checked.push_back(On);
    Descriptions.push_back(ReceiverList->GetBasicDescriptionString(i));
  }
  // The link between group and job is kept in the descriptions: both calls work on the basic
  // descriptions, which are then written back to the receiver list.
  if (LinkToJob)
    LinkGroup(Descriptions, Checked, n);
  else
    UnlinkGroup(Descriptions, n);
  // setText emits itemChanged just as a tick does, and without the guard each renamed receiver
  // would start a load.
  FInCheckHandler = true;
  for (int i = 0; i < static_cast<int>(Descriptions.size()); ++i) {
    ReceiverList->SetDescription(i, Descriptions[static_cast<std::size_t>(i)]);
    ReceiversCheckListBox->item(i)->setText(Q(ReceiverList->GetDescriptionString(i)));
  }
  FInCheckHandler = false;
  // A failed save is reported, while the changed groups and descriptions stay in memory.
  if (!ReceiverList->Save())
    ShowMessageDlg("The receiver list could not be saved.", TMsgDlgType::mtError, mbOK);
}

void TParameters::WMReceiverClicked(int ReceiverIndex) {
  // The index is the receiver's position in the list, counted from 0, and not its user number.
  if (ReceiverIndex < 0 || ReceiverIndex >= ReceiversCheckListBox->count()) return;
  auto* It = ReceiversCheckListBox->item(ReceiverIndex);
  FInCheckHandler = true;
  It->setCheckState(It->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  FInCheckHandler = false;
  ReceiversCheckListBoxClickCheck();
}

void TParameters::WMJobFilesErased(int JobNo) {
  // Closing also destroys the window, so nothing may use it after this call.
  if (JobNo == ParametersMemo->Notebook.JobDisplayed) close();
}

void TParameters::PageControl1Change() {
  // Comes before the page is read, because a load that takes place here moves the window to the
  // 3-D page, and the menu has to fit the page then shown.
  LoadMultiPointParameters(JobNoDisplayed, false);
  const int Page = CurrentPage();
  // clear() takes the menu off the bar without deleting it, since the menus are children of the
  // window. They can be added again on the next change.
  FMenuBar->clear();
  if (Page >= 0 && Page < PageCount) FMenuBar->addMenu(FPageMenus[static_cast<std::size_t>(Page)]);
  if (Page == pgNotebook) ParametersMemo->setFocus();
}

// ---- the charts --------------------------------------------------------------------------------

void TParameters::BuildParametersChart() {
  const TParameterNotebook& N = ParametersMemo->Notebook;
  TBarChart* C = ParametersChart;
  C->ClearSeries();
  C->SetLabels(BandLabels);
  const int n = N.ReceiverInMem;
  // Series are added in reverse, so receiver 1 is the last one. The flat chart shows the last
  // series.
  for (int r = n; r >= 1; --r) {
    const std::string D = TrimLeftStr(ReceiverList->GetDescriptionStringRelUserNo(
        N.ReceiverUserNumbers[static_cast<std::size_t>(r - 1)]));
    // The "R" and at most 16 characters of the description, to keep the legend narrow.
    C->AddSeries(Q(("R" + D).substr(0, 17)), SeriesColour(r - 1));
  }
  const TNameUnitNDec* P = FrequencyParameter(CurrentGraphParam);
  std::vector<float> Values;
  for (int r = 0; r < n && P; ++r) {
    const auto& Rows = N.FocusedParameters.ParserResultsArr;
    if (static_cast<std::size_t>(r) >= Rows.size()) break;
    const auto& F = Rows[static_cast<std::size_t>(r)].FreqParameterResult;
    if (static_cast<std::size_t>(CurrentGraphParam) >= F.size()) continue;
    for (int b = 1; b <= 8; ++b) {
      const float V = F[static_cast<std::size_t>(CurrentGraphParam)][b];
      // Undoes the reversed order of the series: with 3 receivers, r = 0 goes to series 2 and r =
      // 2 to series 0. Values must be set before the series are rotated, as this index holds for
      // the unrotated order.
      C->SetValue(n - 1 - r, b - 1, Value(V));
      Values.push_back(V);
    }
  }
  // The number of receivers may have shrunk since the receiver was chosen, in which case the first
  // one is shown.
  if (CurrentParamReceiver < 1 || CurrentParamReceiver > std::max(1, n)) CurrentParamReceiver = 1;
  // Brings the chosen receiver to the last place. With 3 receivers the order 3, 2, 1 rotated by 1
  // becomes 1, 3, 2, which leaves receiver 2 at the end.
  C->RotateSeries(CurrentParamReceiver - 1);
  C->LeftAxisTitle = P ? Q(ParameterAxisTitle(*P)) : QString();
  C->YOrigin.reset();
  if (P) {
    // When no fixed axis results, the ends the chart has worked out itself are set as its range.
    // This is done before SetParametersChart3D switches series off, while the values of all
    // receivers are in the chart.
    const TAxisChoice A = FrequencyBarsAxis(Values, *P, Action("MinMaxAxisMenu")->isChecked());
    if (A.Mode == TAxisMode::Fixed)
      C->SetAxisRange(A.Min, A.Max);
    else if (C->AutomaticAxis())
      C->SetAxisRange(C->AxisRange().first, C->AxisRange().second);
  }
  // A single receiver or more than 20 are not shown in 3D. This moves the check mark alone, and
  // SetParametersChart3D then reads it.
  if (C->SeriesCount() == 1 || n > 20) Action("_3DParametersGraphMenuItem")->setChecked(false);
  SetParametersChart3D();
}

void TParameters::SetParametersChart3D() {
  const TParameterNotebook& N = ParametersMemo->Notebook;
  TBarChart* C = ParametersChart;
  // Takes its state from the two menu items, so it can be called both by a rebuild and by a click
  // on the orthogonal item, without filling in the values again.
  const bool D3 = Action("_3DParametersGraphMenuItem")->isChecked();
  C->View.View3D = D3;
  // The moves of the view are offered while it is not orthogonal.
  const bool Ortho = Action("OrthogonalrotationdisabledMenuItem")->isChecked();
  C->View.Orthogonal = Ortho;
  // The names come from ChartMoves in BuildMenus, with the blanks removed. The two zoom items are
  // not in the list and stay usable in the orthogonal view.
  for (const char* Name : {"SmallStepsMenuItem", "LeftMenuItem", "RightMenuItem", "UpMenuItem", "DownMenuItem",
                           "RotateleftMenuItem", "RotaterightMenuItem", "RotateupMenuItem", "RotatedownMenuItem"})
    if (auto* A = Action(Name)) A->setEnabled(!Ortho);
  C->LegendVisible = D3 && C->SeriesCount() > 1;
  C->Title = {D3 ? Q("Selected energy parameter (" + N.SimulatedOrMeasuredString() + ")")
                 : Q("Selected energy parameters, receiver:" + SelectedReceiverUserNumber(CurrentParamReceiver) + "(" +
                     N.SimulatedOrMeasuredString() + ")")};
  // In the flat chart the last series alone is active; it belongs to CurrentParamReceiver, which
  // the title names.
  for (int s = 0; s < C->SeriesCount(); ++s) C->Series(s).Active = D3 || s == C->SeriesCount() - 1;
  C->BarWidthPercent = D3 ? 50 : 70;
  C->update();
}

void TParameters::BuildFrequencyIndependentChart() {
  const TParameterNotebook& N = ParametersMemo->Notebook;
  TBarChart* C = FrequencyIndependentChart;
  C->Title = {Q("Selected energy parameter (" + N.SimulatedOrMeasuredString() + ")")};
  const TNameUnitNDec* P = CrossParameter(CurrentFrequencyIndependentParameter);
  // Without a cross parameter the page is hidden, and the chart keeps what it had.
  if (FView->ViewRoomAcouCrossParameterArray.empty() || !P) {
    PageControl1->setTabVisible(pgBars2, false);
    return;
  }
  PageControl1->setTabVisible(pgBars2, true);
  C->ClearSeries();
  QStringList Labels;
  for (int r = 0; r < N.ReceiverInMem; ++r) Labels << QString("R%1").arg(N.ReceiverUserNumbers[static_cast<std::size_t>(r)]);
  C->SetLabels(Labels);
  const int s = C->AddSeries(Q(ParameterAxisTitle(*P)), SeriesColour(0));
  // The series is off while it is being filled and is switched on once the values and the axis are
  // set.
  C->Series(s).Active = false;
  C->LegendVisible = false;
  C->BarWidthPercent = 70;
  std::vector<float> Values;
  const auto& Rows = N.FocusedParameters.ParserResultsArr;
  // A receiver whose result row is too short for the parameter gets NotAvailable, so it keeps its
  // label and shows no bar.
  for (int r = 0; r < N.ReceiverInMem && static_cast<std::size_t>(r) < Rows.size(); ++r) {
    const auto& X = Rows[static_cast<std::size_t>(r)].CrossParameterResult;
    const float V = static_cast<std::size_t>(CurrentFrequencyIndependentParameter) < X.size()
                        ? X[static_cast<std::size_t>(CurrentFrequencyIndependentParameter)]
                        : NotAvailable;
    C->SetValue(s, r, Value(V));
    Values.push_back(V);
  }
  const TAxisChoice A = BroadBandAxis(Values, *P, Action("MinandMaxFrequencyIndependentMenu")->isChecked());
  // The origin comes with the axis choice, so it is set together with it; the other bar charts
  // clear theirs.
  C->YOrigin = A.Origin;
  if (A.Mode == TAxisMode::Fixed)
    C->SetAxisRange(A.Min, A.Max);
  else
    C->SetAutomaticAxis();
  C->Series(s).Active = true;
  C->LeftAxisTitle = C->Series(s).Title;
  C->update();
}

void TParameters::UpdateParametersVersusDistanceChart() {
  const TParameterNotebook& N = ParametersMemo->Notebook;
  // A distance from the source is defined for one point source, so with other sources the page is
  // hidden.
  if (!N.OnlyOnePointSource) {
    PageControl1->setTabVisible(pgVersusDistance, false);
    return;
  }
  PageControl1->setTabVisible(pgVersusDistance, true);
  QChart* C = ParametersVersusDistanceChart->chart();
  const auto Series = C->series();
  // The eight band series are made by LoadMultiPointParameters. Until then there is nothing to
  // fill.
  if (Series.size() < 8) return;
  const int Freq = static_cast<int>(FView->ViewRoomAcouParameterArray.size());
  const int p = CurrentParameterVersusDistanceParameter;
  const TNameUnitNDec* P = p < Freq ? FrequencyParameter(p) : CrossParameter(p - Freq);
  const auto& Rows = N.FocusedParameters.ParserResultsArr;
  const auto& DL2 = N.DL2_STI_Curves.DL2Array;
  std::vector<float> Values;
  if (p < Freq) {
    // One visible series or none is what a cross parameter leaves behind, so all bands are shown
    // again. With two or more visible, the bands the user switched off stay off.
    int Active = 0;
    for (auto* S : Series) Active += S->isVisible() ? 1 : 0;
    if (Active <= 1)
      for (auto* S : Series) S->setVisible(true);
    C->legend()->setVisible(true);
  } else {
    // A cross parameter has no bands: the first series carries it, and the legend with its band
    // names is hidden.
    for (int k = 1; k < Series.size(); ++k) Series[k]->setVisible(false);
    Series[0]->setVisible(true);
    C->legend()->setVisible(false);
  }
  // The lines join the receivers from the nearest to the farthest, whatever their list order.
  std::vector<std::size_t> ByDistance;
  // Row r of the results and entry r of DL2Array belong to the same receiver, so the indices are
  // sorted and not the data. Logarithms 1.2, 0.6 and 0.9 give the order 1, 2, 0.
  for (std::size_t r = 0; r < DL2.size() && r < Rows.size(); ++r) ByDistance.push_back(r);
  std::stable_sort(ByDistance.begin(), ByDistance.end(),
                   [&DL2](std::size_t a, std::size_t b) { return DL2[a].LogDistance < DL2[b].LogDistance; });
  for (int k = 0; k < Series.size(); ++k) {
    auto* S = static_cast<QXYSeries*>(Series[k]);
    S->clear();
    // The other series have just been cleared, so no band curves of the previous parameter remain.
    if (p >= Freq && k > 0) continue;
    for (const std::size_t r : ByDistance) {
      float V = NotAvailable;
      if (p < Freq) {
        const auto& F = Rows[r].FreqParameterResult;
        // The series count from 0 and the bands from 1, hence k + 1.
        if (static_cast<std::size_t>(p) < F.size()) V = F[static_cast<std::size_t>(p)][k + 1];
      } else {
        const auto& X = Rows[r].CrossParameterResult;
        if (static_cast<std::size_t>(p - Freq) < X.size()) V = X[static_cast<std::size_t>(p - Freq)];
      }
      // A missing value gives no point, so the line runs straight from the receiver before it to
      // the one after it.
      if (V == NotAvailable) continue;
      S->append(SafePowerDouble(10, DL2[r].LogDistance), V);
      Values.push_back(V);
    }
  }
  if (P) {
    ApplyAxis(ValueAxis(C, Qt::Vertical),
              VersusDistanceAxis(Values, *P, Action("MinandMaxParameterVersusDistanceMenu")->isChecked()));
    if (auto* Y = ValueAxis(C, Qt::Vertical)) Y->setTitleText(Q(ParameterAxisTitle(*P)));
  }
  SetChartTitle(C, {N.SimulatedOrMeasuredString() + " parameter versus distance"});
  const auto X = C->axes(Qt::Horizontal);
  // A logarithmic axis says so in its title.
  if (!X.isEmpty())
    X.first()->setTitleText(Action("LogaritmicdistanceMenuItem")->isChecked()
                                ? QString("Log(Distance) (metres)")
                                : Q("Distance(" + GetLongDimensionUnitName() + ")"));
  if (!X.isEmpty() && !Values.empty()) {
    // The range covers all distances, including receivers without a value, so the horizontal axis
    // does not jump when the user steps through the parameters.
    double Lo = std::numeric_limits<double>::infinity(), Hi = 0;
    for (std::size_t r = 0; r < DL2.size(); ++r) {
      const double d = SafePowerDouble(10, DL2[r].LogDistance);
      Lo = std::min(Lo, d);
      Hi = std::max(Hi, d);
    }
    // A margin of 10 per cent on both sides: 4 to 20 becomes 3.6 to 22. Scaling keeps the lower
    // end above 0, which a logarithmic axis needs.
    if (Hi > 0) X.first()->setRange(Lo * 0.9, Hi * 1.1);
  }
}

void TParameters::BuildStatisticsChart() {
  const TParameterNotebook& N = ParametersMemo->Notebook;
  QChart* C = StatisticsChart->chart();
  // The visibility is noted by position before the series are deleted and put back at the end.
  std::vector<bool> Saved;
  for (auto* S : C->series()) Saved.push_back(S->isVisible());
  // The error bars are graphics items and not series, so removeAllSeries would leave them. They go
  // first, while the series they were made for still exist. items() returns a copy, so deleting
  // inside the loop does not disturb it.
  for (auto* E : StatisticsChart->scene()->items())
    if (auto* Bars = dynamic_cast<TErrorBars*>(E)) delete Bars;
  C->removeAllSeries();
  RemoveAxes(C);
  C->setTitle("Statistics<br>" + Q(ActiveReceiversString));
  const int p = CurrentStatisticsChartParam;
  const TNameUnitNDec* P = FrequencyParameter(p);
  // Averages and deviations need at least two receivers. With fewer, the page is hidden and the
  // chart stays empty.
  if (N.ReceiverInMem < 2 || !P) {
    PageControl1->setTabVisible(pgStatistics, false);
  } else {
    PageControl1->setTabVisible(pgStatistics, true);
    auto* X = new QCategoryAxis;
    // The bands lie at 1 to 8 with half a step on either side. Category b ends at b + 1.5, so the
    // first runs from 0.5 to 1.5 and its centred label "63" stands under the points at 1.
    X->setMin(0.5);
    X->setMax(8.5);
    X->setStartValue(0.5);
    for (int b = 0; b < 8; ++b) X->append(BandLabels[b], b + 1.5);
    X->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    auto* Y = new QValueAxis;
    C->addAxis(X, Qt::AlignBottom);
    C->addAxis(Y, Qt::AlignLeft);
    // Reads the current parameter at band 1 to 8 and gives NotAvailable when the set holds no such
    // parameter, for example because it was not read.
    auto Row = [p](const TParserResults& R, int b) {
      return static_cast<std::size_t>(p) < R.FreqParameterResult.size() ? R.FreqParameterResult[static_cast<std::size_t>(p)][b]
                                                                        : NotAvailable;
    };
    // A click on a band's point names the series, the parameter, the value and the band.
    auto ConnectStatisticsClick = [this, Y](QXYSeries* S) {
      connect(S, &QXYSeries::clicked, this, [this, S, Y](const QPointF& At) {
        // Finds the nearest point of the series first. Missing bands have no point, so an index is
        // not a band number; the band is taken from the x value of the point found.
        int Best = -1;
        for (int i = 0; i < S->count(); ++i)
          if (Best < 0 || std::abs(S->at(i).x() - At.x()) < std::abs(S->at(Best).x() - At.x())) Best = i;
        if (Best < 0) return;
        const int Band = static_cast<int>(std::lround(S->at(Best).x()));
        if (Band < 1 || Band > 8) return;
        ShowClickMessage(BarClickText(S->name().toStdString(), Y->titleText().toStdString(), S->at(Best).y(),
                                      BandLabels[Band - 1].toStdString()),
                         QCursor::pos());
      });
    };
    auto AddLine = [&](const QString& Name, const QColor& Colour, bool Dashed, const TParserResults& R,
                       bool Scatter) -> QXYSeries* {
      QXYSeries* S = Scatter ? static_cast<QXYSeries*>(new QScatterSeries) : new QLineSeries;
      S->setName(Name);
      QPen Pen(Colour, Scatter ? 2 : 1, Dashed ? Qt::DashLine : Qt::SolidLine);
      S->setPen(Pen);
      S->setColor(Colour);
      // The measured averages are diagonal crosses drawn with a pen 2 wide.
      if (Scatter) SetDiagonalCrossPointers(S, 11, 2);
      // Points stand at their band number, which the click handler depends on. A missing value is
      // left out.
      for (int b = 1; b <= 8; ++b)
        if (Row(R, b) != NotAvailable) S->append(b, Row(R, b));
      C->addSeries(S);
      S->attachAxis(X);
      S->attachAxis(Y);
      ConnectStatisticsClick(S);
      return S;
    };
    auto AddErrors = [&](const QString& Name, const QColor& Colour, const TParamDataAndStatistics& Set) {
      // A line series without points stands for the error bars: it gives them a name and colour in
      // the legend and takes up one place in the series order, so the bars can be switched like a
      // line.
      auto* Host = new QLineSeries;
      Host->setName(Name);
      Host->setColor(Colour);
      C->addSeries(Host);
      Host->attachAxis(X);
      Host->attachAxis(Y);
      auto* Bars = new TErrorBars(C, Host);
      Bars->Pen = QPen(Colour, 2);
      Bars->WidthPercent = 15;
      std::vector<TErrorBars::TBar> List;
      // All eight bands are passed, with NaN for missing ones, so the list keeps one element for
      // each band.
      for (int b = 1; b <= 8; ++b)
        List.push_back({static_cast<double>(b), Value(Row(Set.AvrParserResults, b)), Value(Row(Set.StdDevParserResults, b))});
      Bars->SetBars(List);
    };
    std::vector<float> Maxima;
    // The order average, minimum, maximum, deviation must stay: the visibility rules below and
    // SetStatisticsSeriesForMode address the series by position, simulated 0 to 3 and measured 4
    // to 7. Without simulated results the measured ones take 0 to 3.
    if (N.DidReadSimulatedResults) {
      auto* Avr = AddLine("Simulated Avr.", Qt::red, false, N.Simulated.AvrParserResults, false);
      SetPointerStyle(Avr, TPointerStyle::Rectangle, 8);
      AddLine("Simulated Min", Qt::black, true, N.Simulated.MinParserResults, false);
      AddLine("Simulated Max", Qt::black, true, N.Simulated.MaxParserResults, false);
      AddErrors("Simulated Std. dev.", Qt::red, N.Simulated);
      for (int b = 1; b <= 8; ++b) Maxima.push_back(Row(N.Simulated.MaxParserResults, b));
    }
    const bool MeasuredSeries = !P->MeasuredOff;
    if (MeasuredSeries) {
      AddLine("Measured Avr.", Qt::blue, false, N.Measured.AvrParserResults, true);
      AddLine("Measured Min", Qt::blue, true, N.Measured.MinParserResults, false)->setVisible(false);
      AddLine("Measured Max", Qt::blue, true, N.Measured.MaxParserResults, false)->setVisible(false);
      AddErrors("Measured Std. dev.", Qt::blue, N.Measured);
      C->series().last()->setVisible(false);
      for (int b = 1; b <= 8; ++b) Maxima.push_back(Row(N.Measured.MaxParserResults, b));
    }
    // The axis is chosen from the maxima of the sets drawn. When the choice is not a fixed range,
    // Qt rounds the range the series have given the axis.
    const TAxisChoice A = StatisticsAxis(Maxima, *P, Action("MinandMaxStatisticsMenu")->isChecked());
    if (A.Mode == TAxisMode::Fixed) {
      Y->setRange(A.Min, A.Max);
    } else {
      Y->applyNiceNumbers();
    }
    Y->setTitleText(Q(P->Name + (P->_Unit.empty() ? std::string() : " (" + P->_Unit + ")")));
    // Which series are shown in each mode.
    const auto S = C->series();
    // Positions beyond the last series are ignored, since either set may be absent.
    auto Set = [&](int i, bool V) {
      if (i < S.size()) S[i]->setVisible(V);
    };
    // With measured results alone, positions 0 to 3 are the measured series and all are shown.
    // Otherwise measured mode shows the simulated average and the measured set, and simulation
    // mode the simulated set and the measured average.
    if (!N.DidReadSimulatedResults) {
      for (int i = 0; i < 4; ++i) Set(i, true);
    } else if (MeasuredMode()) {
      Set(0, true);
      for (int i = 1; i <= 3; ++i) Set(i, false);
      if (MeasuredSeries)
        for (int i = 4; i <= 7; ++i) Set(i, true);
    } else {
      for (int i = 0; i <= 3; ++i) Set(i, true);
      if (MeasuredSeries) {
        Set(4, true);
        for (int i = 5; i <= 7; ++i) Set(i, false);
      }
    }
  }
  // The user's choices of the series that existed before are kept.
  const auto S = C->series();
  // Comes after the rules above and overrides them for positions that existed before. If the chart
  // grows from 4 to 8 series, the first 4 keep the user's choice and the new ones follow the mode.
  for (std::size_t i = 0; i < Saved.size() && static_cast<qsizetype>(i) < S.size(); ++i)
    S[static_cast<qsizetype>(i)]->setVisible(Saved[i]);
  // The legend's check boxes switch series on and off.
  SetLegendCheckBoxes(C);
}

void TParameters::UpdateDL2AndSTICharts() {
  const TParameterNotebook& N = ParametersMemo->Notebook;
  const TDL2_STI_Curves& Curves = N.DL2_STI_Curves;
  const std::string Unit = GetLongDimensionUnitName();
  // Empties a chart and gives it two new axes. It has to run before Add, which attaches a series
  // to the axes present at that moment.
  auto Reset = [](QChart* C) {
    C->removeAllSeries();
    RemoveAxes(C);
    auto* X = new QValueAxis;
    auto* Y = new QValueAxis;
    C->addAxis(X, Qt::AlignBottom);
    C->addAxis(Y, Qt::AlignLeft);
  };
  auto Add = [](QChart* C, QXYSeries* S, const QString& Name, const QPen& Pen) {
    S->setName(Name);
    S->setPen(Pen);
    S->setColor(Pen.color());
    C->addSeries(S);
    for (QAbstractAxis* A : C->axes()) S->attachAxis(A);
    return S;
  };
  // Sets both axes to the points drawn. The margin is 5 per cent of the span and at least 0.05:
  // values from 40 to 60 give 39 to 61, and a single value 50 gives 49.95 to 50.05 instead of an
  // empty range. Without points Lo stays above Hi and the axis is left alone.
  auto Fit = [](QChart* C) {
    for (QAbstractAxis* A : C->axes())
      if (auto* V = qobject_cast<QValueAxis*>(A)) {
        double Lo = std::numeric_limits<double>::infinity(), Hi = -Lo;
        for (auto* S : C->series())
          for (const QPointF& P : static_cast<QXYSeries*>(S)->points()) {
            const double v = A->orientation() == Qt::Horizontal ? P.x() : P.y();
            Lo = std::min(Lo, v);
            Hi = std::max(Hi, v);
          }
        if (Lo <= Hi) {
          const double Pad = std::max(0.05 * (Hi - Lo), 0.05);
          V->setRange(Lo - Pad, Hi + Pad);
        }
      }
  };

  PageControl1->setTabVisible(pgSTI, Curves.STIExists);
  if (Curves.STIExists) {
    QChart* C = STIChart->chart();
    Reset(C);
    auto* Points = static_cast<QScatterSeries*>(
        Add(C, new QScatterSeries, Q(N.SimulatedOrMeasuredString() + " STI"), QPen(Qt::red)));
    Points->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    auto* Line = Add(C, new QLineSeries, "STI regression-line", QPen(Qt::red));
    for (const auto& E : Curves.DL2Array) {
      // The STI chart runs over the plain distance, while the decay chart below runs over its
      // logarithm.
      Points->append(E.LinDistance, E.STICurve);
      Line->append(E.LinDistance, E.STIregressionCurve);
    }
    SetChartTitle(C, {N.SimulatedOrMeasuredString() + " STI versus distance - distraction distance /privacy distance",
                      "rD = " + ChartNumber(Curves.DistractionDistance) + " " + Unit + "," + "rP = " +
                          ChartNumber(Curves.PrivacyDistance) + " " + Unit});
    Fit(C);
  }
  PageControl1->setTabVisible(pgDL2, N.Dl2Exists);
  // The chart keeps its former contents while its page is hidden.
  if (!N.Dl2Exists) return;
  QChart* C = DL2Chart->chart();
  Reset(C);
  const TDL2ChartSet Set = DL2ChartSet(Curves, CurrentDL2ChartBand, N.SimulatedOrMeasuredString());
  auto* Points = static_cast<QScatterSeries*>(
      Add(C, new QScatterSeries, Q(N.SimulatedOrMeasuredString() + " SPL"), QPen(Qt::red)));
  Points->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  auto* Line = Add(C, new QLineSeries, Q(Set.LineTitle), QPen(Qt::red));
  auto* Free = Add(C, new QLineSeries, "Free field (6dB dd)", QPen(Qt::black, 1, Qt::DashLine));
  for (std::size_t r = 0; r < Curves.DL2Array.size(); ++r) {
    const double X = Curves.DL2Array[r].LogDistance;
    // The three curves are tested one by one, so a receiver without a level can still have a point
    // on the regression line or the free-field line.
    if (!std::isnan(Set.Points[r]) && Set.Points[r] != NotAvailable) Points->append(X, Set.Points[r]);
    if (!std::isnan(Set.Line[r]) && Set.Line[r] != NotAvailable) Line->append(X, Set.Line[r]);
    if (!std::isnan(Set.FreeField[r]) && Set.FreeField[r] != NotAvailable) Free->append(X, Set.FreeField[r]);
  }
  SetChartTitle(C, Set.Title);
  if (auto* Y = ValueAxis(C, Qt::Vertical)) Y->setTitleText(Q(Set.LeftAxisTitle));
  Fit(C);
  // The series are new after each Reset, and their connections went with the old ones, so they are
  // connected again. The axis already shows LogDistance, so the nearest receiver is found without
  // conversion.
  for (QXYSeries* S : {static_cast<QXYSeries*>(Points), Line, Free})
    connect(S, &QXYSeries::clicked, this, [this, S](const QPointF& P) {
      const std::string Label = NearestReceiver(ParametersMemo->Notebook.DL2_STI_Curves.DL2Array, P.x(),
                                                [](const DL2Entry& E) { return static_cast<double>(E.LogDistance); });
      ShowClickMessage(DL2ClickText(Label, S->name().toStdString(), P.y()), QCursor::pos());
    });
}

// ---- noise control -----------------------------------------------------------------------------

void TParameters::UpdateSourceEnergyChart() {
  const bool A = Action("AweightsourceenergycurveMenuItem")->isChecked();
  TBarChart* C = SourceEnergyChart;
  C->LeftAxisTitle = QString::fromUtf8(A ? "p² (A-weighted)" : "p² (Linear-weighted)");
  const int r = SourceEnergyReceiver;
  for (int s = 0; s < SourceCount && s < C->SeriesCount(); ++s)
    for (int b = 1; b <= 8; ++b) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * SourceCount + s);
      // The energies are proportional to squared pressure, so a weighting in dB becomes a factor:
      // -10 dB gives 10^(-10 / 10) = 0.1.
      const double Factor = A ? SafePowerDouble(10, AWeightingTable[b] / 10) : 1.0;
      // An index beyond the array gives NaN, which covers a receiver number for which no energies
      // are held.
      C->SetValue(s, b - 1, i < SourceEnergyArray.size() ? SourceEnergyArray[i].Energy[b] * Factor : std::nan(""));
    }
  C->Title = {Q("Simulated energy contribution from different sources at receiver:" + SelectedReceiverUserNumber(r))};
  C->LegendVisible = true;
  C->update();
}

void TParameters::UpdateSourceSPLChart() {
  TBarChart* C = SourceSPLChart;
  if (SourceEnergyArray.empty() || SourceCount <= 0) {
    C->update();
    return;
  }
  if (FSingleSourceMode) {
    // The selected lines are the sources summed; their check boxes say so.
    const bool Was = FInCheckHandler;
    // The guard is put back to its former value afterwards and not simply cleared, so a caller
    // that had set it keeps its protection.
    FInCheckHandler = true;
    for (int s = 0; s < SourceEnergyChart->SeriesCount() && s < SourceEnergyChartListBox->count(); ++s) {
      QListWidgetItem* Item = SourceEnergyChartListBox->item(s);
      SourceEnergyChart->Series(s).Active = Item->isSelected();
      Item->setCheckState(Item->isSelected() ? Qt::Checked : Qt::Unchecked);
    }
    FInCheckHandler = Was;
  }
  std::vector<int32_t> On;
  std::vector<bool> Active;
  const auto Numbers = SourceSeriesNumbers();
  // The energy chart's Active flags decide which sources are summed. On collects their numbers for
  // the subtitle, Active their state by position for the level computation.
  for (int s = 0; s < SourceEnergyChart->SeriesCount(); ++s) {
    Active.push_back(SourceEnergyChart->Series(s).Active);
    if (Active.back()) On.push_back(Numbers[static_cast<std::size_t>(s)]);
  }
  C->SubTitle.clear();
  for (const auto& Line : ActiveSourcesSubTitle(On, FSingleSourceMode)) C->SubTitle << Q(Line);
  const int n = C->SeriesCount();
  for (int r = 1; r <= n; ++r) {
    const TReceiverLevels L = ReceiverLevels(SourceEnergyArray, SourceCount, r, Active, AWeightingTable);
    // The series are rotated when another receiver is selected, so receiver r has to be looked up
    // at its present position. Filling by r alone would put levels under the wrong receiver's
    // name.
    const int k = ReceiverSeriesPosition(r, SourceEnergyReceiver, n);
    C->SetValue(k, 0, L.Lin);
    C->SetValue(k, 1, L.A);
    // Columns 0 and 1 are the linear and A-weighted totals, so band b stands in column b + 1: band
    // 1 in column 2, under the label "63".
    for (int b = 1; b <= 8; ++b) C->SetValue(k, b + 1, L.Bands[b]);
  }
  C->LeftAxisTitle = "SPL (dB)";
  SourceEnergyChart->update();
  C->update();
}

void TParameters::SetSourceSPLChart3D() {
  TBarChart* C = SourceSPLChart;
  const bool D3 = Action("_3DSplGraphmenuItem")->isChecked();
  C->View.View3D = D3;
  C->LegendVisible = D3;
  C->Title = {D3 ? QString("Sound pressure - all receivers")
                 : Q("Sound pressure, receiver: " + SelectedReceiverUserNumber(SourceEnergyReceiver))};
  // The flat chart shows the last series, which is the one of SourceEnergyReceiver.
  for (int s = 0; s < C->SeriesCount(); ++s) C->Series(s).Active = D3 || s == C->SeriesCount() - 1;
  C->BarWidthPercent = D3 ? 50 : 70;
  C->update();
}

void TParameters::SourceEnergySelectReceiver(int Step) {
  const int n = ParametersMemo->Notebook.ReceiverInMem;
  if (n < 1) return;
  // Step is 1 or -1, so one correction at either end is enough: after the last receiver comes the
  // first, and before the first the last.
  SourceEnergyReceiver += Step;
  if (SourceEnergyReceiver > n) SourceEnergyReceiver = 1;
  if (SourceEnergyReceiver < 1) SourceEnergyReceiver = n;
  UpdateSourceEnergyChart();
  TBarChart* C = SourceSPLChart;
  const int Count = C->SeriesCount();
  // Moves the levels chart along with the selection. The levels are not computed again here; the
  // series are reordered and switched.
  C->RotateSeries(Step > 0 ? 1 : -1);
  if (!C->View.View3D && Count > 1) {
    C->Series(Count - 1).Active = true;
    // Switches off the receiver shown before. After a step forward it has moved from the last
    // place to the first: 3, 2, 1 becomes 1, 3, 2. After a step back it is the last but one: 3, 2,
    // 1 becomes 2, 1, 3.
    C->Series(Step > 0 ? 0 : Count - 2).Active = false;
    C->Title = {Q("Receiver:" + SelectedReceiverUserNumber(SourceEnergyReceiver))};
  }
  C->update();
}

void TParameters::SetAllSources(int Mode) {
  FInCheckHandler = true;
  for (int s = 0; s < SourceEnergyChart->SeriesCount(); ++s) {
    bool& A = SourceEnergyChart->Series(s).Active;
    // The reference writes straight into the series. The check boxes follow under the guard, so
    // the levels are computed once, after the loop.
    A = Mode < 0 ? !A : Mode == 1;
    if (s < SourceEnergyChartListBox->count())
      SourceEnergyChartListBox->item(s)->setCheckState(A ? Qt::Checked : Qt::Unchecked);
  }
  FInCheckHandler = false;
  SourceEnergyChart->update();
  UpdateSourceSPLChart();
}

void TParameters::ToggleSourceSeries(int SeriesIndex) {
  if (SeriesIndex < 0 || SeriesIndex >= SourceEnergyChartListBox->count()) return;
  auto* It = SourceEnergyChartListBox->item(SeriesIndex);
  // Done without the guard on purpose: the change emits itemChanged, whose handler switches the
  // series and updates the levels.
  It->setCheckState(It->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TParameters::SetSingleSourceMode(bool On) {
  if (On == FSingleSourceMode) return;
  if (On) {
    // Keeps the ticks of the sources, because UpdateSourceSPLChart overwrites the Active flags
    // with the selection while the mode is on.
    KeepActiveSources.clear();
    for (int s = 0; s < SourceEnergyChart->SeriesCount(); ++s) KeepActiveSources.push_back(SourceEnergyChart->Series(s).Active);
  } else {
    // Puts the kept states back. The flag must then be cleared before UpdateSourceSPLChart runs,
    // or it would replace them by the selection again.
    for (int s = 0; s < SourceEnergyChart->SeriesCount() && static_cast<std::size_t>(s) < KeepActiveSources.size(); ++s)
      SourceEnergyChart->Series(s).Active = KeepActiveSources[static_cast<std::size_t>(s)];
    KeepActiveSources.clear();
  }
  FSingleSourceMode = On;
  // The mode can also be ended by SaveSourceActivity without a click, so the menu item is set
  // here. This does not run its handler.
  Action("ShowSelectedSourceOnly")->setChecked(On);
  FInCheckHandler = true;
  for (int s = 0; s < SourceEnergyChart->SeriesCount() && s < SourceEnergyChartListBox->count(); ++s)
    SourceEnergyChartListBox->item(s)->setCheckState(SourceEnergyChart->Series(s).Active ? Qt::Checked : Qt::Unchecked);
  FInCheckHandler = false;
  UpdateSourceSPLChart();
}

void TParameters::SaveSourceActivity() {
  if (SourceEnergyArray.empty()) return;
  // In single source mode the Active flags show the selection. Leaving the mode first restores the
  // user's own ticks, and these are what is saved.
  if (FSingleSourceMode) SetSingleSourceMode(false);
  std::vector<TSourceActivity> Records;
  const auto Numbers = SourceSeriesNumbers();
  // Each state is stored with its source number, because LoadSourceEnergies matches the records by
  // number when the job is opened again.
  for (int s = 0; s < SourceEnergyChart->SeriesCount() && static_cast<std::size_t>(s) < Numbers.size(); ++s)
    Records.push_back({Numbers[static_cast<std::size_t>(s)], SourceEnergyChart->Series(s).Active});
  try {
    WriteSourceActivityFile(RoomFileNameOfKind(TFiles::MSourceActive, JobNoDisplayed), Records);
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
}

void TParameters::closeEvent(QCloseEvent* Event) {
  // Disabled widgets get no mouse input, so these charts do not react to clicks while an error
  // message of the save is open.
  for (QWidget* W : std::initializer_list<QWidget*>{ParametersChart, FrequencyIndependentChart, StatisticsChart,
                                                    DL2Chart, SourceEnergyChart, SourceSPLChart,
                                                    MeasuredParameterAtAFrequencyChart, MeasuredParameterAtAReceiverChart})
    W->setEnabled(false);
  // Saved before the event is accepted, as the window is deleted after closing. A failed write is
  // reported and does not stop the closing.
  SaveSourceActivity();
  Event->accept();
}

// ---- printing ----------------------------------------------------------------------------------

bool TParameters::WMPrintForm() {
  MultiPointParameters_OK = false;
  LoadMultiPointParameters(JobNoDisplayed, false);
  if (!PrintDialog) return false;
  // The document is named after the caption without the warning about underived values.
  QString Title = windowTitle();
  const QString Warning = " - " + Q(ParametersMemo->Notebook.ErrorString());
  // Chops the warning just when the caption really ends with it; in measured mode the caption has
  // none, even if the notebook reports one.
  if (!ParametersMemo->Notebook.ErrorString().empty() && Title.endsWith(Warning)) Title.chop(Warning.size());
  std::unique_ptr<QPagedPaintDevice> Device = PrintDialog(this, Title);
  if (!Device) return false;
  std::vector<TPrintChoice> Boxes;
  for (int p = 0; p < PageCount; ++p) {
    // The page in front is ticked beforehand, and the other pages start without a tick.
    TPrintChoice B{PageControl1->tabText(p), p == CurrentPage(), true};
    // In this range a page can be hidden for lack of results. Its box is kept but disabled, so the
    // position of a box remains the page number.
    if (p >= pgBars2 && p <= pgNoiseControl && !PageVisible(p)) B.Checked = B.Enabled = false;
    Boxes.push_back(B);
  }
  // This box comes after those of the pages and so has the index PageCount, which the switch below
  // handles as a case of its own.
  Boxes.push_back({"Calculation info", false, true});
  if (!PageSelection || !PageSelection(this, Boxes)) return false;
  if (std::none_of(Boxes.begin(), Boxes.end(), [](const TPrintChoice& B) { return B.Checked && B.Enabled; }))
    return false;

  const TParameterNotebook& N = ParametersMemo->Notebook;
  // The report takes over the device, so Device is empty from here on.
  TReportPrinter Report(std::move(Device), JobNoDisplayed, true);
  if (!Report.PrintIt()) return false;
  // Taken after PrintIt has succeeded; the charts below are drawn with this painter.
  QPainter& P = *Report.Painter();
  for (int b = 0; b <= PageCount; ++b) {
    if (!Boxes[static_cast<std::size_t>(b)].Checked || !Boxes[static_cast<std::size_t>(b)].Enabled) continue;
    // These three pages rest on the spatial decay results, so they are left out without them, even
    // if ticked.
    if ((b == pgVersusDistance || b == pgDL2 || b == pgSTI) && !N.Dl2Exists) continue;
    switch (b) {
      case pg3D: _3DSourcesDefined->PrintOn(Report); break;
      case pgNotebook: {
        // The notebook's tables as report sections: each held receiver's set, then the tables
        // over all of them.
        const TParamDataAndStatistics& Set = N.FocusedParameters;
        const std::vector<int32_t> Numbers(N.ReceiverUserNumbers.begin(), N.ReceiverUserNumbers.end());
        const TSFreqArr None{};
        // Stops at the shorter of the two lists, so a result is printed together with the number
        // of its own receiver.
        for (std::size_t r = 0; r < Set.ParserResultsArr.size() && r < Numbers.size(); ++r) {
          const std::string Description =
              ReceiverList != nullptr ? TrimLeftStr(ReceiverList->GetDescriptionStringRelUserNo(Numbers[r])) : std::string();
          Report->PrintAEnergyParamsSet("Receiver Number: " + Description, Set.ParserResultsArr[r], N.View(), N.Extras,
                                        N.MeasuredHasFocus(), None, None, None, None, 0);
        }
        Report->PrintParametersOrderedByReceiver(Set.ParserResultsArr, N.View(), Numbers);
        if (N.ReceiverInMem > 1)
          Report->PrintMinAvrMax(N.View(), Set.MinParserResults, Set.AvrParserResults, Set.MaxParserResults,
                                 Set.StdDevParserResults);
        if (N.Dl2Exists) {
          // Sums the background noise over bands 2 to 8, leaving band 1 out. Without a room setup
          // the level is passed as undefined.
          const float NoiseA = RoomSetup != nullptr
                                   ? static_cast<float>(AWeightedLevelSum(RoomSetup->BackgroundNoise, 2, 8))
                                   : UndefinedResult;
          Report->PrintDL2Result(N.DL2_STI_Curves, NoiseA, N.DL2_STI_Curves.STIExists);
        }
        break;
      }
      case pgNoiseControl: {
        // One area: the source energies above its middle, the levels below.
        const QRect Area = Report.GetGraphicArea();
        // The lower chart gets the rest of the height, so an odd pixel is not lost: a height of
        // 1001 is split into 500 and 501.
        const int Middle = Area.height() / 2;
        PaintChart(SourceEnergyChart, P, QRect(Area.left(), Area.top(), Area.width(), Middle));
        PaintChart(SourceSPLChart, P, QRect(Area.left(), Area.top() + Middle, Area.width(), Area.height() - Middle));
        break;
      }
      case pgMeasured: {
        const QRect Area = Report.GetGraphicArea();
        // Hidden on its own page, not merely because another page is in front.
        const bool Right = !MeasuredParameterAtAReceiverChart->isHidden();
        // When the receiver chart is hidden, the frequency chart takes the full width.
        const int Half = Right ? Area.width() / 2 : Area.width();
        PaintChart(MeasuredParameterAtAFrequencyChart, P, QRect(Area.left(), Area.top(), Half, Area.height()));
        if (Right) PaintChart(MeasuredParameterAtAReceiverChart, P, QRect(Area.left() + Half, Area.top(), Area.width() - Half, Area.height()));
        break;
      }
      case PageCount:
        Report->PrintRoomAndTraceInfo();
        Report->PrintPointRespInfo();
        Report->PrintSourceInfo();
        break;
      default: {
        // Indexed by page. The pages from the first bar chart to the STI chart come here; the
        // empty places belong to pages with a case of their own above.
        QWidget* Charts[PageCount] = {nullptr, nullptr, ParametersChart, FrequencyIndependentChart,
                                      ParametersVersusDistanceChart, StatisticsChart, DL2Chart, STIChart};
        PaintChart(Charts[b], P, Report.GetGraphicArea());
      }
    }
  }
  return true;
}

}  // namespace telvo
