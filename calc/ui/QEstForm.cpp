/*
 * Estimates reverberation times for a chosen source and shows them with the absorption of the
 * room's materials and the area needed for a desired time. Run is the hub: it recomputes the times
 * from the source's stored hits, or runs a TQuickEst on FWorker. The worker reports through
 * InterimResult and EstimateEnded, both queued to the window's thread; EndOfEstimate joins it and
 * then calls Run again, or closes the window when QuitBool is set. QuitBool and CostumRun are
 * shared with the worker. BuildMaterialOverview has to come before UpdateEstimateArea, which reads
 * the total absorption it leaves in Overview.
 */
#include "calc/ui/QEstForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <optional>

#include "calc/Readpck.h"
#include "calc/estimate/EstimateRays.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/DropDownComboBox.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/UiHelpers.h"
#include "materials/SurfaceMaterials.h"
#include "report/ui/ReportPrinter.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// Also the stem of the window title, to which Run appends its state.
const char* const Caption = "Quick Estimate Reverberation";
// The tabs of the four chart pages, in print order.
constexpr int ChartPages[4] = {0, 1, 2, 4};
const char* const NoSources = "No sources defined, can't run \"Quick Estimate\".";

// Bands count from 1 to 8 in the frequency table, while the charts count their points from 0:
// label B - 1 belongs to band B.
QStringList BandLabels() {
  QStringList L;
  for (int B = 1; B <= 8; ++B) L << QString::number(OctaveBandFrequencies[B]);
  return L;
}

// The label has no parent yet; the layout it is added to gives it one. The minimum width keeps the
// columns from shrinking with short numbers.
QLabel* NumberLabel() {
  auto* L = new QLabel;
  L->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  L->setMinimumWidth(56);
  return L;
}

// The room materials in row order (row k is entry k - 1).
std::vector<TReportMaterial> ReportMaterials(const TSurfMatDB& Db) {
  std::vector<TReportMaterial> M;
  const auto& List = Db.ARoomMaterialStringList;
  for (int K = 0; K < List.Count(); ++K) M.push_back({List.Strings(K), List.GetAbsCoeffs(K)});
  return M;
}


// Keeps a memo at a third of its panel's height.
class TThirdHeightFilter : public QObject {
 public:
  // The filter is a child of the panel and goes with it, so the caller needs to keep no pointer.
  // Both the panel and the memo must outlive its last event, which holds as the memo sits in the
  // panel.
  TThirdHeightFilter(QWidget* Panel, QWidget* Memo) : QObject(Panel), FMemo(Memo) {
    Panel->installEventFilter(this);
  }
  // Returning false lets the panel handle the event too, so its layout still runs. A panel 300
  // pixels high gives the memo 100.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Resize)
      FMemo->setFixedHeight(static_cast<QWidget*>(Watched)->height() / 3);
    return false;
  }

 private:
  QWidget* FMemo;
};

// Reads RoomData without a test; both callers check it for null first.
double BoundingBoxVolume() {
  const TPt3D D = RoomData->RoomBoxMax - RoomData->RoomBoxMin;
  return D.x * D.y * D.z;
}

}  // namespace

// Creates the pages in a fixed order that ChartPages, Copytoclipboard1Click and Print count on: 0
// estimations, 1 material overview, 2 unused absorption, 3 estimate area, 4 alpha. The controls
// are filled before their signals are connected, so that filling them starts no run and saves no
// volume; the first run comes from outside, after the window is shown.
TQRvForm::TQRvForm(TQuickEstHooks AHooks, QWidget* Parent)
    : QWidget(Parent), FHooks(std::move(AHooks)) {
  // InterimResult crosses threads, and a queued signal can carry the type only when Qt knows how
  // to copy it.
  qRegisterMetaType<TQuickRTResult>("TQuickRTResult");
  setWindowTitle(Caption);
  auto* Top = new QVBoxLayout(this);
  auto* Menu = new QMenuBar;
  QMenu* M = Menu->addMenu("Quick estimate");
  QAction* Ascii = M->addAction("ASCII output");
  QAction* PrintAction = M->addAction("Print");
  QAction* CopyAction = M->addAction("Copy to clipboard");
  Top->setMenuBar(Menu);
  PageControl = new QTabWidget;
  Top->addWidget(PageControl);
  // The menu's commands also on a right click in the pages.
  PageControl->setContextMenuPolicy(Qt::ActionsContextMenu);
  PageControl->addActions(M->actions());

  // "Estimations"
  auto* Est = new QWidget;
  auto* EL = new QVBoxLayout(Est);
  auto* Results = new QGroupBox("Estimated reverberation times (s)");
  auto* RG = new QGridLayout(Results);
  // The order must match the pointer table in ShowResults, which fills the labels by row number.
  const char* Rows[6] = {"T Sabine",           "T Eyring",          "T Sabine (modified)",
                         "T Eyring (modified)", "T Arau-Puchades", "T Arau-Puchades (modified)"};
  for (int B = 1; B <= 8; ++B)
    RG->addWidget(new QLabel(QString::number(OctaveBandFrequencies[B]) + " Hz"), 0, B,
                  Qt::AlignRight);
  for (int R = 0; R < 6; ++R) {
    RG->addWidget(new QLabel(Rows[R]), R + 1, 0);
    for (int B = 0; B < 8; ++B) {
      TimeLabels[R][B] = NumberLabel();
      RG->addWidget(TimeLabels[R][B], R + 1, B + 1);
    }
  }
  SchroederLabel = new QLabel;
  RG->addWidget(SchroederLabel, 7, 0, 1, 9);
  EL->addWidget(Results);
  auto* CalcSettings = new QGroupBox("Calculation settings");
  auto* CL = new QVBoxLayout(CalcSettings);
  auto* Settings = new QGroupBox("Volume settings");
  CL->addWidget(Settings);
  auto* SL = new QHBoxLayout(Settings);
  UserVolumeCheckBox = new QCheckBox("User defined volume");
  VolumeSpinEdit = new QDoubleSpinBox;
  // The lower limit keeps a volume set by the user above zero, and a smaller stored value is
  // raised to 0.01 when it is shown.
  VolumeSpinEdit->setRange(0.01, 1e9);
  VolumeSpinEdit->setDecimals(2);
  auto* BoxVolume = new QPushButton("Suggest box volume");
  SL->addWidget(UserVolumeCheckBox);
  SL->addWidget(VolumeSpinEdit);
  SL->addWidget(new QLabel("m³"));
  SL->addWidget(BoxVolume);
  SL->addStretch();
  EL->addWidget(CalcSettings);
  QuickRTChart = new TBarChart;
  QuickRTChart->SetLabels(BandLabels());
  // ShowResults addresses these series by number, 0 to 2, so their order is fixed.
  QuickRTChart->AddSeries("T Sabine", QColor(255, 0, 0));
  QuickRTChart->AddSeries("T Eyring", QColor(0, 128, 0));
  QuickRTChart->AddSeries("T Arau-Puchades", QColor(0, 0, 255));
  QuickRTChart->LeftAxisTitle = "Seconds";
  // Bars stand on zero: with an axis from the smallest time up, the shortest series vanished.
  QuickRTChart->YOrigin = 0;
  QuickRTChart->BottomAxisTitle = "Hz";
  QuickRTChart->setMinimumHeight(220);
  // Three series side by side in each band, so that none hides another.
  QuickRTChart->SideBySide = true;
  QuickRTChart->View.View3D = true;
  EL->addWidget(QuickRTChart, 1);
  ModifiedCheckBox = new QCheckBox("Modified values");
  EL->addWidget(ModifiedCheckBox);
  PageControl->addTab(Est, "Estimations");

  // "Material overview "
  auto* Mat = new QWidget;
  auto* ML = new QVBoxLayout(Mat);
  auto* Geometry = new QGroupBox("Estimated geometry properties");
  auto* GL = new QFormLayout(Geometry);
  AreaLabel = new QLabel;
  VolumeLabel = new QLabel;
  MeanFreePathLabel = new QLabel;
  GL->addRow("Active surface area", AreaLabel);
  GL->addRow("Estimated volume", VolumeLabel);
  GL->addRow("Mean free path", MeanFreePathLabel);
  BoxVolumeLabel = new QLabel;
  // The open bracket is closed by the text put into the label further down.
  GL->addRow("(Box volume", BoxVolumeLabel);
  ML->addWidget(Geometry);
  StatisticsMemo = new QPlainTextEdit;
  StatisticsMemo->setReadOnly(true);
  StatisticsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont Fixed("Monospace");
  Fixed.setStyleHint(QFont::TypeWriter);
  StatisticsMemo->setFont(Fixed);
  ML->addWidget(StatisticsMemo);
  new TThirdHeightFilter(Mat, StatisticsMemo);
  AbsorptionChart = new TBarChart;
  AbsorptionChart->SetLabels(BandLabels());
  AbsorptionChart->Stacked = true;
  AbsorptionChart->LeftAxisTitle = "m² Sabine";
  ML->addWidget(AbsorptionChart, 1);
  PageControl->addTab(Mat, "Material overview ");

  UnusedAbsorptionChart = new TBarChart;
  UnusedAbsorptionChart->SetLabels(BandLabels());
  UnusedAbsorptionChart->Stacked = true;
  UnusedAbsorptionChart->LeftAxisTitle = "m² Sabine";
  UnusedAbsorptionChart->Title = QStringList{"Unused absorption area"};
  PageControl->addTab(UnusedAbsorptionChart, "Unused absorption");

  // "Estimate area"
  auto* Area = new QWidget;
  auto* AL = new QVBoxLayout(Area);
  auto* Method = new QGroupBox("Method");
  auto* MtL = new QHBoxLayout(Method);
  PercentRadio = new QRadioButton("Relative changes (Percent)");
  SecondsRadio = new QRadioButton("Absolute changes (Seconds)");
  PercentRadio->setChecked(true);
  MtL->addWidget(PercentRadio);
  MtL->addWidget(SecondsRadio);
  AL->addWidget(Method);
  auto* Targets = new QGroupBox("Estimate needed changes to the total absorption area");
  auto* TL = new QGridLayout(Targets);
  PercentTargetLabel = new QLabel("Suggest desired RT in percent (%)");
  SecondsTargetLabel = new QLabel("Suggest desired RTin seconds (s)");
  TL->addWidget(PercentTargetLabel, 1, 0);
  TL->addWidget(SecondsTargetLabel, 2, 0);
  TL->addWidget(new QLabel("Absorption area to add to the room"), 3, 0);
  // The fields count from 0 and the frequency table from 1, hence B + 1, which is also the grid
  // column right of the row titles.
  for (int B = 0; B < 8; ++B) {
    TL->addWidget(new QLabel(QString::number(OctaveBandFrequencies[B + 1]) + " Hz"), 0, B + 1);
    auto* P = new QDoubleSpinBox;
    P->setDecimals(1);
    P->setRange(1, 10000);
    // 100 percent asks for the present time, so the field starts at no change.
    P->setValue(100);
    auto* S = new QDoubleSpinBox;
    S->setDecimals(1);
    S->setRange(0.1, 50);
    S->setValue(1);
    auto* O = new QLineEdit;
    O->setReadOnly(true);
    InPutInPercentAdvSpinEdit[B] = P;
    InPutInSecondsAdvSpinEdit[B] = S;
    OutputAreaAdvEdit[B] = O;
    TL->addWidget(P, 1, B + 1);
    TL->addWidget(S, 2, B + 1);
    TL->addWidget(O, 3, B + 1);
    connect(P, &QDoubleSpinBox::valueChanged, this, [this] { UpdateEstimateArea(); });
    connect(S, &QDoubleSpinBox::valueChanged, this, [this] { UpdateEstimateArea(); });
  }
  AL->addWidget(Targets);
  AL->addStretch();
  PageControl->addTab(Area, "Estimate area");

  AlfaChart = new QChart;
  AlfaView = new QChartView(AlfaChart);
  PageControl->addTab(AlfaView, "Alpha");

  // Below the pages.
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(new QLabel("Rays used:"));
  RaysLabel = new QLabel("0");
  Bottom->addWidget(RaysLabel);
  Bottom->addStretch();
  auto* SourceGroup = new QGroupBox("Source");
  auto* SGL = new QHBoxLayout(SourceGroup);
  // Fresh entries each time it drops down: sources may have been added or renamed meanwhile.
  auto* Sources = new TDropDownComboBox;
  Sources->OnDropDown = [this] { FillSourceComboBox(); };
  SourceComboBox = Sources;
  SourceComboBox->installEventFilter(this);
  SourceComboBox->setMinimumWidth(220);
  RunButton = new QPushButton("Run");
  SGL->addWidget(SourceComboBox);
  SGL->addWidget(RunButton);
  Bottom->addWidget(SourceGroup);
  Top->addLayout(Bottom);

  // Filling.
  if (RoomData != nullptr)
    BoxVolumeLabel->setText(QString::fromStdString(FloatToStrFixed(2, BoundingBoxVolume())) + " m³)");
  if (RoomSetup != nullptr) {
    UserVolumeCheckBox->setChecked(RoomSetup->VolumeIsSetByUser);
    VolumeSpinEdit->setValue(RoomSetup->UserDefinedVolume);
  }
  FillSourceComboBox();
  if (SourceComboBox->count() == 0)
    SignalBeep("No sources defined!");
  else
    SourceComboBox->setCurrentIndex(0);

  // Emitted on the worker and delivered in the window's thread, so QuickRTResult and the labels
  // are written there. The result travels as a copy.
  connect(this, &TQRvForm::InterimResult, this,
          [this](TQuickRTResult R) {
            QuickRTResult = R;
            ShowResults();
          },
          Qt::QueuedConnection);
  connect(this, &TQRvForm::EstimateEnded, this, &TQRvForm::EndOfEstimate, Qt::QueuedConnection);
  connect(ModifiedCheckBox, &QCheckBox::toggled, this, [this] { ShowResults(); });
  connect(PercentRadio, &QRadioButton::toggled, this, [this] { UpdateEstimateArea(); });
  UpdateEstimateArea();  // the method's target row only
  connect(RunButton, &QPushButton::clicked, this, [this] { RunButtonClick(); });
  // Refilling the list also moves the index. FStarting is set during that and keeps it from being
  // taken for a choice by the user.
  connect(SourceComboBox, &QComboBox::currentIndexChanged, this, [this] {
    if (FStarting) return;
    if (!FIsCalculating) {
      Run();
    } else {
      QuitBool = true;
      CostumRun = false;
    }
  });
  connect(UserVolumeCheckBox, &QCheckBox::toggled, this, [this] { VolumeChanged(); });
  connect(VolumeSpinEdit, &QDoubleSpinBox::editingFinished, this, [this] { VolumeChanged(); });
  connect(BoxVolume, &QPushButton::clicked, this, [this] {
    if (RoomData == nullptr) return;
    // The volume as the box-volume label shows it, to two decimals.
    VolumeSpinEdit->setValue(std::round(BoundingBoxVolume() * 100) / 100);
    UserVolumeCheckBox->setChecked(true);
    // When the box was ticked before, setChecked emits nothing, and setValue does not emit
    // editingFinished, so only this call stores the volume.
    VolumeChanged();
  });
  connect(QuickRTChart, &TBarChart::SeriesClicked, this,
          [this](int S, int Point, QPoint Pos) { ChartClicked(QuickRTChart, S, Point, Pos); });
  connect(AbsorptionChart, &TBarChart::SeriesClicked, this,
          [this](int S, int Point, QPoint Pos) { ChartClicked(AbsorptionChart, S, Point, Pos); });
  connect(UnusedAbsorptionChart, &TBarChart::SeriesClicked, this, [this](int S, int Point, QPoint Pos) {
    ChartClicked(UnusedAbsorptionChart, S, Point, Pos);
  });
  connect(PrintAction, &QAction::triggered, this, [this] { Print(); });
  connect(CopyAction, &QAction::triggered, this, [this] { Copytoclipboard1Click(); });
  connect(Ascii, &QAction::triggered, this, [this] {
    const QString Proposal = QString::fromStdString(FirstFreeMaterialsFileName(RoomBaseName));
    // The window asks about an existing file itself, once.
    const QString Name = GetSaveFileNameAskingNothing(this, "ASCII output", Proposal,
                                                      "Text documents (*.txt);;All files (*.*)");
    // An empty name means that the dialog was cancelled.
    if (Name.isEmpty()) return;
    if (std::filesystem::exists(Name.toStdString()) &&
        ShowMessageDlg(Name.toStdString() + ", already exists...overwrite ?",
                       TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
      return;
    if (WriteAsciiOutput(Name.toStdString()))
      AskToShowFileInEditor(Name.toStdString(), Name.toStdString() + " has been created.",
                            TMsgDlgType::mtConfirmation, 0, -1, -1, true);
  });
  // From here on a change of source or volume counts as the user's.
  FStarting = false;
}

// The worker uses this object, so it has to end before the members go. The flags come first:
// without them join would wait until the estimate ended by itself. CostumRun is cleared as well
// because the estimate gets a pointer to it.
TQRvForm::~TQRvForm() {
  QuitBool = true;
  CostumRun = false;
  if (FWorker.joinable()) FWorker.join();
}

void TQRvForm::FillSourceComboBox() {
  // Refilling is no change of the source.
  const int Keep = SourceComboBox->currentIndex();
  // The constructor calls this while FStarting may still be set. Restoring the old value instead
  // of writing false leaves that phase intact.
  const bool WasStarting = FStarting;
  FStarting = true;
  SourceComboBox->clear();
  if (SourceList != nullptr)
    for (int I = 0; I < SourceList->GetCount(); ++I)
      SourceComboBox->addItem(QString::fromStdString(SourceList->GetShortDescriptionString(I)));
  // The position is kept, not the source: after a deletion the same index may show another entry.
  // When the list became shorter than the index, nothing is selected, and eventFilter picks the
  // first source once the box loses the focus.
  SourceComboBox->setCurrentIndex(Keep < SourceComboBox->count() ? Keep : -1);
  FStarting = WasStarting;
}

// Selecting the first source here emits currentIndexChanged and so goes the same way as a choice
// by the user, including the call of Run. The event itself is passed on.
bool TQRvForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Leaving the combo with no selection selects the first source.
  if (Watched == SourceComboBox && Event->type() == QEvent::FocusOut &&
      SourceComboBox->currentIndex() < 0 && SourceComboBox->count() > 0)
    SourceComboBox->setCurrentIndex(0);
  return QWidget::eventFilter(Watched, Event);
}

// Gives the window a material library of its own. Own holds the new one while SetMaterialLibrary
// drops the previous one; the later move changes the owner but not the address, so FSurfMatDB
// stays valid.
void TQRvForm::ReadRoomMaterials() {
  // Only read: the material window's backup and the results stay as they are.
  auto Own = std::make_unique<TSurfMatDB>();
  Own->ReadFileToView();
  SetMaterialLibrary(Own.get());
  FOwnSurfMatDB = std::move(Own);
}

// Db is not owned unless it is the library read by ReadRoomMaterials, so the caller must keep it
// alive while the window uses it. Another pointer frees the window's own library. With null the
// overview is left as it was.
void TQRvForm::SetMaterialLibrary(const TSurfMatDB* Db) {
  if (Db != FOwnSurfMatDB.get()) FOwnSurfMatDB.reset();
  FSurfMatDB = Db;
  BuildMaterialOverview();
  UpdateEstimateArea();
}

// The volume set by the user takes precedence over the one estimated from the rays. The setting is
// read at each call, so a change takes effect with the next calculation.
double TQRvForm::UsedVolume() const {
  if (RoomSetup != nullptr && RoomSetup->VolumeIsSetByUser) return RoomSetup->UserDefinedVolume;
  return QuickRTResult.EstimatedRoomVolume;
}

// Stores the volume in the room's setup and recalculates. While an estimate runs, only the setup
// changes; the Run that follows at its end reads it from there. Nothing is stored while the window
// is being filled or is disabled.
void TQRvForm::VolumeChanged() {
  if (!isEnabled() || RoomSetup == nullptr || FStarting) return;
  RoomSetup->VolumeIsSetByUser = UserVolumeCheckBox->isChecked();
  RoomSetup->UserDefinedVolume = VolumeSpinEdit->value();
  SaveRoomSetupFile();
  if (!FIsCalculating) Run();
}

// Ends in one of three ways: without a source it reports that and stops; with a usable stored file
// it computes and shows the results at once; otherwise it starts the worker and returns, and
// EndOfEstimate calls it again. CostumRun skips the stored file, so that rays are traced although
// results exist. Must be called in the window's thread.
void TQRvForm::Run() {
  const int Source = SourceComboBox->currentIndex();
  if (SourceList == nullptr || SourceList->GetCount() == 0 || Source < 0) {
    ShowMessageDlg(NoSources, TMsgDlgType::mtError, mbOK);
    FIsCalculating = false;
    QuitBool = true;
    return;
  }
  // The room is taken anew each time, so the stored hits are checked against the present number of
  // walls and the times follow the present materials.
  FRoom = TEstimateRoom::FromRoomModel();
  const std::string File = QuickFileName(SourceList->GetUserNo(Source));
  std::string Error;
  // The file is read into locals: a failed read leaves the displayed hits and results untouched.
  TLongWallArr Hits;
  TQuickRTResult Stored;
  if (!CostumRun && std::filesystem::exists(File) &&
      ReadQuickFile(File, FRoom->WallCount(), Hits, Stored, Error)) {
    HitsOnWall = Hits;
    QuickRTResult = Stored;
    // The times are computed again from the stored hits, so another volume needs no new rays.
    // Without a volume from the user the one found by the estimate is used.
    const double V = RoomSetup != nullptr && RoomSetup->VolumeIsSetByUser
                         ? RoomSetup->UserDefinedVolume
                         : Stored.EstimatedRoomVolume;
    TSFreqArr MeanHit{};
    ComputeQuickRT(*FRoom, HitsOnWall, QuickRTResult, MeanHit, V);
    // Cleared before ShowResults, which announces the longest time only when no estimate runs.
    FIsCalculating = false;
    ShowResults();
    setWindowTitle(QString(Caption) + " - results derived.");
  } else {
    // The hook may let this window be deleted. An empty answer means just that, and no member may
    // be touched after it.
    const std::optional<bool> Agreed = PrepareRun();
    if (!Agreed) return;  // this window is gone
    if (!*Agreed) {
      // The main window refused the run, so nothing was started and there is no worker to wait
      // for.
      FIsCalculating = false;
      QuitBool = true;
      close();
      return;
    }
    setWindowTitle(QString(Caption) + " - convergating.....");
    FIsCalculating = true;
    // Cleared before the thread starts; a flag left from an earlier stop would end the new
    // estimate at once.
    QuitBool = false;
    // Made here, where the room and the source list live; run on the worker.
    auto Est = std::make_shared<TQuickEst>(FRoom, Source);
    // Assigning to a std::thread that is still joinable terminates the program, so the previous
    // one is joined first.
    if (FWorker.joinable()) FWorker.join();
    // The shared pointer keeps the estimate alive for as long as the thread needs it, and the
    // window outlives the thread because its destructor joins. EstimateEnded is the last thing the
    // thread does.
    FWorker = std::thread([this, Est] {
      const TEstimateOutcome Outcome =
          Est->Run(QuitBool, &CostumRun, [this](const TQuickRTResult& R) { emit InterimResult(R); });
      emit EstimateEnded(static_cast<int>(Outcome), QString::fromStdString(Est->ErrorString));
    });
    // The overview waits for the stored result; until then the interim results refresh only the
    // estimations and geometry values.
    return;
  }
  if (!QuitBool) {
    BuildMaterialOverview();
    UpdateEstimateArea();
  }
}

// Returns the hook's answer, true when there is no hook, and nothing when the window was deleted
// meanwhile.
std::optional<bool> TQRvForm::PrepareRun() {
  if (!FHooks.PrepareRun) return true;
  // The main window's bracket closes other windows and lets pending events run; the activation
  // that moves meanwhile must not close this window under the running handler.
  QPointer<TQRvForm> Self(this);
  // Copied beforehand, because FHooks goes with the window and the bracket must still be ended
  // when the window is gone.
  const std::function<void()> AfterRun = FHooks.AfterRun;
  // While this is set, the handler in OpenQuickEstimateWindow does not close the window when
  // another child becomes active.
  FPreparing = true;
  const bool Agreed = FHooks.PrepareRun();
  if (!Self) {
    // Gone all the same (closed by the bracket itself): the run it agreed to ends here.
    if (Agreed && AfterRun) AfterRun();
    return std::nullopt;
  }
  FPreparing = false;
  return Agreed;
}

// Runs in the window's thread as the queued end of an estimate. The join is short, since the
// thread emitted its last signal before. The steps then follow a fixed order: report an error,
// leave the user's own run, end the bracket, and last either close or call Run to show what was
// stored.
void TQRvForm::EndOfEstimate(int Outcome, const QString& Error) {
  if (FWorker.joinable()) FWorker.join();
  const auto O = static_cast<TEstimateOutcome>(Outcome);
  if (!Error.isEmpty() && O != TEstimateOutcome::Cancelled) {
    ShowMessageDlg(Error.toStdString(), TMsgDlgType::mtError, mbOK);
    // After such a failure there is no result to show, and the Run below would start the same
    // estimate again; so the window closes instead.
    if (O != TEstimateOutcome::Finished && O != TEstimateOutcome::FileNotWritten) QuitBool = true;
  }
  // An estimate that ended by itself leaves CostumRun set. The click handler flips it back
  // together with the button; otherwise the Run below would skip the stored file and trace once
  // more.
  if (CostumRun) RunButtonClick();
  SourceComboBox->setFocus();
  FIsCalculating = false;
  // Closes the bracket this estimate opened in PrepareRun, before Run can open the next one.
  if (FHooks.AfterRun) FHooks.AfterRun();
  if (QuitBool)
    close();
  else
    Run();
}

// Works as a switch. The first click starts a run by the user, or turns the running estimate into
// one, and locks the source; the second clears CostumRun, which the worker watches through its
// pointer, and the results are derived when EndOfEstimate arrives.
void TQRvForm::RunButtonClick() {
  CostumRun = !CostumRun;
  if (CostumRun) {
    SourceComboBox->setEnabled(false);
    RunButton->setText("Derive Results");
    if (!FIsCalculating) Run();
  } else {
    SourceComboBox->setEnabled(true);
    RunButton->setText("Run");
  }
}

// Shows QuickRTResult in the labels and bars, for interim results as well as for the final one.
// The check box for modified values selects what the bars show, while the table lists both kinds.
void TQRvForm::ShowResults() {
  const TQuickRTResult& R = QuickRTResult;
  const TSFreqArr* Rows[6] = {&R.TSab,    &R.TEyr,          &R.ModTSab,
                              &R.ModTEyr, &R.TArauPuchades, &R.ModTArauPuchades};
  for (int Row = 0; Row < 6; ++Row)
    for (int B = 1; B <= 8; ++B)
      TimeLabels[Row][B - 1]->setText(
          QString::fromStdString(FormatFloatAligned(7, 2, 2, (*Rows[Row])[B])));
  const bool Modified = ModifiedCheckBox->isChecked();
  const TSFreqArr* Series[3] = {Modified ? &R.ModTSab : &R.TSab, Modified ? &R.ModTEyr : &R.TEyr,
                                Modified ? &R.ModTArauPuchades : &R.TArauPuchades};
  for (int S = 0; S < 3; ++S)
    for (int B = 1; B <= 8; ++B) {
      // An infinite time cannot be drawn. As NaN it becomes a missing bar, which ChartClicked
      // skips.
      const double V = (*Series[S])[B];
      QuickRTChart->SetValue(S, B - 1,
                             std::isinf(V) ? std::numeric_limits<double>::quiet_NaN() : V);
    }
  QuickRTChart->update();
  const double V = R.EstimatedRoomVolume;
  // Without a volume there is nothing to divide by, and the label keeps its text.
  if (V > 0) {
    // The limit depends on the band whose time is used, so it starts at the lowest band and moves
    // up while the band lies below its own limit. With 2 s in 200 m³ the limit is 2000 *
    // sqrt(0.01) = 200 Hz: a band at 125 Hz is still taken, one at 250 Hz is not.
    double Fs = 2000 * std::sqrt(R.TSab[1] / V);
    for (int B = 2; B <= 8; ++B)
      if (OctaveBandFrequencies[B] < 2000 * std::sqrt(R.TEyr[B] / V))
        Fs = 2000 * std::sqrt(R.TSab[B] / V);
    SchroederLabel->setText(QString::fromStdString(
        "(Schröder frequency based on T-Sabine = " + FloatToStrFixed(2, Fs) + " Hz)"));
  }
  // The mean free path is 4 V / S, solved here for the surface: 200 m³ with a path of 4 m give 200
  // m². Without a path the area is shown as 0.
  const double Area = R.MeanFreePath > 0 ? 4 * V / R.MeanFreePath : 0;
  AreaLabel->setText(QString::fromStdString(FloatToStrFixed(2, Area) + " m²"));
  MeanFreePathLabel->setText(QString::fromStdString(FloatToStrFixed(2, R.MeanFreePath) + " m"));
  VolumeLabel->setText(QString::fromStdString(FloatToStrFixed(2, V) + " m³"));
  RaysLabel->setText(QString::number(R.RayNumber));
  // Interim times still vary and would distort the maximum, so only settled results count.
  // LongestRT keeps the largest finite value seen so far, also from sources shown earlier.
  if (!FIsCalculating) {
    for (int B = 1; B <= 8; ++B)
      for (float T : {R.TEyr[B], R.ModTEyr[B], R.TSab[B], R.ModTSab[B]})
        if (std::isfinite(T)) LongestRT = std::max(LongestRT, T);
    emit QuickEstimateLength(LongestRT);
  }
}

// Rebuilds the memo, both absorption charts and the alpha chart from the library, the room and the
// hits. Without a library or before the first Run there is nothing to compute from, and the old
// overview stays.
void TQRvForm::BuildMaterialOverview() {
  if (FSurfMatDB == nullptr || !FRoom) return;
  const std::vector<TReportMaterial> Materials = ReportMaterials(*FSurfMatDB);
  std::vector<TReportWall> Walls;
  // Material rows count from 1, so 0 is free to mark a wall without material.
  for (const TEstimateRoom::TWall& W : FRoom->Walls)
    Walls.push_back({W.HasMaterial ? W.MaterialRow : 0, W.Area, W.Transparency});
  alignas(double) TFreqArr Air{};
  const bool WithAir = RoomSetup != nullptr && !RoomSetup->DisableAirAbsorption;
  // Air counts as an area of its own in each band. An attenuation of -0.001 in 200 m³ gives 4 *
  // (0.01 / 4.343) * 200, about 1.84 m²; the minus sign turns the negative attenuation into a
  // positive area.
  if (WithAir)
    for (int B = 1; B <= 8; ++B)
      Air[B] = 4 * (-10 * FRoom->AirAttenuation[B] / 4.343) * UsedVolume();
  // The namespace is needed because the member function of the same name hides the free one. A
  // null pointer leaves the air out.
  Overview = telvo::BuildMaterialOverview(Materials, Walls, HitsOnWall, WithAir ? &Air : nullptr);
  StatisticsMemo->setPlainText(QString::fromStdString(Overview.Memo));
  AbsorptionChart->ClearSeries();
  UnusedAbsorptionChart->ClearSeries();
  // This deletes the series and with them the click connections, whose handlers hold plain
  // pointers to their series.
  AlfaChart->removeAllSeries();
  for (QAbstractAxis* Axis : AlfaChart->axes()) AlfaChart->removeAxis(Axis);
  auto* XAxis = new QCategoryAxis;
  // The labels stand on the values 1 to 8 themselves, so the bands are evenly spaced whatever
  // their frequencies.
  XAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  for (int B = 1; B <= 8; ++B) XAxis->append(QString::number(OctaveBandFrequencies[B]), B);
  XAxis->setRange(1, 8);
  auto* YAxis = new QValueAxis;
  // The small margin keeps a line at alpha 1 off the upper edge.
  YAxis->setRange(0, 1.01);
  YAxis->setTitleText("Alpha");
  AlfaChart->addAxis(XAxis, Qt::AlignBottom);
  AlfaChart->addAxis(YAxis, Qt::AlignLeft);
  // Adds one curve over the eight bands. The axes must already belong to the chart, and the series
  // is added before it is attached to them. Values is indexed by band, from 1.
  auto AddAlpha = [&](const QString& Title, QColor C, const auto& Values, bool Points) {
    // White would vanish on a light chart.
    if (C == Qt::white) C = Qt::black;
    auto* L = new QLineSeries;
    L->setName(Title);
    L->setPen(QPen(C, 2));
    if (Points) {
      // The band values are marked by small black diagonal crosses.
      static const QImage Cross = [] {
        QImage I(7, 7, QImage::Format_ARGB32);
        I.fill(Qt::transparent);
        QPainter P(&I);
        P.setPen(QPen(Qt::black, 1));
        P.drawLine(0, 0, 6, 6);
        P.drawLine(0, 6, 6, 0);
        return I;
      }();
      L->setLightMarker(Cross);
      L->setMarkerSize(7);
    }
    for (int B = 1; B <= 8; ++B) L->append(B, Values[B]);
    AlfaChart->addSeries(L);
    connect(L, &QLineSeries::clicked, this, [this, L](const QPointF& At) {
      // A click is assigned to the nearest band: x = 3.4 rounds to 3 and gives point 2. The
      // message then names the stored value of that point and not the height of the click.
      const int Point = static_cast<int>(std::lround(At.x())) - 1;
      if (Point < 0 || Point >= L->count()) return;
      const QPoint Pos = QCursor::pos();
      ShowMessageDlgPos(ChartClickText(AlfaChart, L->name(), Point, L->at(Point).y()),
                        TMsgDlgType::mtInformation, mbOK, Pos.x(), Pos.y());
    });
    L->attachAxis(XAxis);
    L->attachAxis(YAxis);
  };
  if (WithAir) {
    const int S = AbsorptionChart->AddSeries(
        QString::fromStdString("Air abs. (" + FloatToStrFixed(0, RoomSetup->Temperature) + "°C /" +
                               FloatToStrFixed(0, RoomSetup->RelativeHumidity) + "%)"),
        QColor(0x00, 0x80, 0xFF));
    for (int B = 1; B <= 8; ++B) AbsorptionChart->SetValue(S, B - 1, Overview.AirArea[B]);
  }
  for (const TMaterialOverviewRow& Row : Overview.Rows) {
    // Row.Material counts from 1, the vector from 0.
    const TReportMaterial& M = Materials[Row.Material - 1];
    const QColor C = ToQColor(AbsorptionToColor(M.Alpha));
    const QString Text = QString::fromStdString(Row.Text);
    // The two charts return separate numbers because they can differ: with air absorption the
    // first chart already has one series more. The same colour marks a material in both charts and
    // in the alpha curves, unless white had to be replaced there.
    const int S = AbsorptionChart->AddSeries(Text.left(15), C);
    const int U = UnusedAbsorptionChart->AddSeries(Text.left(15), C);
    AddAlpha(Text.left(20), C, M.Alpha, true);
    for (int B = 1; B <= 8; ++B) {
      AbsorptionChart->SetValue(S, B - 1, Row.Area[B]);
      UnusedAbsorptionChart->SetValue(U, B - 1, Row.Unused[B]);
    }
  }
  AddAlpha("Mean abs. coeff.", Qt::black, Overview.MeanAlpha, false);
  // With a single material a legend would hold one entry, so its name goes into the title instead.
  UnusedAbsorptionChart->LegendVisible = Materials.size() != 1;
  if (Materials.size() == 1 && !Overview.Rows.empty())
    UnusedAbsorptionChart->Title = QStringList{
        "Unused absorption area, one material only: " + QString::fromStdString(Overview.Rows[0].Text)};
  for (TBarChart* C : {AbsorptionChart, UnusedAbsorptionChart}) C->update();
}

// Shows the target row of the chosen method and computes the area to add for each band. The rows
// are switched even without a room, which the constructor needs; the computation waits until Run
// has taken one.
void TQRvForm::UpdateEstimateArea() {
  const bool Seconds = SecondsRadio->isChecked();
  PercentTargetLabel->setVisible(!Seconds);
  SecondsTargetLabel->setVisible(Seconds);
  for (int B = 0; B < 8; ++B) {
    InPutInSecondsAdvSpinEdit[B]->setEnabled(Seconds);
    InPutInSecondsAdvSpinEdit[B]->setVisible(Seconds);
    InPutInPercentAdvSpinEdit[B]->setEnabled(!Seconds);
    InPutInPercentAdvSpinEdit[B]->setVisible(!Seconds);
  }
  if (!FRoom) return;
  alignas(double) TFreqArr Target{};
  // Percentages refer to the Sabine time: 80 percent of 2.0 s give a target of 1.6 s. Seconds are
  // used as entered.
  for (int B = 1; B <= 8; ++B)
    Target[B] = Seconds ? InPutInSecondsAdvSpinEdit[B - 1]->value()
                        : InPutInPercentAdvSpinEdit[B - 1]->value() / 100 * QuickRTResult.TSab[B];
  alignas(double) const TFreqArr Add = AreaToAdd(UsedVolume(), FRoom->SoundSpeed, Target, Overview.TotalAbsorption);
  for (int B = 1; B <= 8; ++B)
    OutputAreaAdvEdit[B - 1]->setText(QString::fromStdString(FloatToStrFixed(1, Add[B])));
}

// Rebuilds the overview first, so the text matches the present volume and hits. Returns false,
// after a message, when the file could not be written, and the caller then does not offer to open
// it.
bool TQRvForm::WriteAsciiOutput(const std::string& FileName) {
  BuildMaterialOverview();
  TQuickEstTextInput In;
  In.SourceText = SourceComboBox->currentText().toStdString();
  In.Volume = UsedVolume();
  In.VolumeByUser = RoomSetup != nullptr && RoomSetup->VolumeIsSetByUser;
  In.Result = QuickRTResult;
  if (SetupParameters.ASCIIseperator != 0)
    In.Separator = QString(QChar(SetupParameters.ASCIIseperator)).toStdString();
  if (FSurfMatDB != nullptr) {
    // Only a pointer to the member is passed; it is used before this method returns.
    In.Overview = &Overview;
    In.Materials = ReportMaterials(*FSurfMatDB);
  }
  // In binary mode the line ends go out just as the text holds them. The test after writing also
  // catches a file that could not be opened.
  std::ofstream Out(FileName, std::ios::binary);
  Out << QuickEstimateText(In);
  if (!Out) {
    ShowMessageDlg("Could not write " + FileName, TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

bool TQRvForm::PrintPages(QPrinter& Printer, const std::array<bool, PrintPageCount>& Pages) {
  // Tested before the report is made, so that an empty choice does not begin a job on the printer.
  if (std::none_of(Pages.begin(), Pages.end(), [](bool P) { return P; })) return false;
  TReportPrinter Report(Printer, 0, true);
  return PrintPages(Report, Pages);
}

// Entries 0 to 3 are the chart pages in the order of ChartPages, entry 4 is the calculation info.
// Returns false when the printer is not ready or no page is chosen.
bool TQRvForm::PrintPages(TReportPrinter& Report, const std::array<bool, PrintPageCount>& Pages) {
  if (!Report.PrintIt() || std::none_of(Pages.begin(), Pages.end(), [](bool P) { return P; })) return false;
  QPainter& P = *Report.Painter();
  for (int Page = 0; Page < 4; ++Page) {
    if (!Pages[static_cast<std::size_t>(Page)]) continue;
    const QRect Area = Report.GetGraphicArea();
    // The heading gets one and a half lines: with a font 20 units high, 30 are taken from the top
    // of the area and the chart gets the rest.
    const int Head = P.fontMetrics().height() * 3 / 2;
    P.drawText(QRect(Area.left(), Area.top(), Area.width(), Head), Qt::AlignLeft | Qt::AlignVCenter,
               windowTitle() + " - " + PageControl->tabText(ChartPages[Page]).trimmed());
    const QRect Target(Area.left(), Area.top() + Head, Area.width(), Area.height() - Head);
    // Laid out for the page: a chart whose page was never shown has no layout of its own.
    QWidget* const Charts[4] = {QuickRTChart, AbsorptionChart, UnusedAbsorptionChart, AlfaView};
    PaintChart(Charts[Page], P, Target);
  }
  if (Pages[4]) Report->PrintQuickEst(QuickRTResult, std::max(0, SourceComboBox->currentIndex()));
  return true;
}

// Chart decides the wording and is compared by address; what is none of the three bar charts is
// the alpha chart. That one is a QChart and not a widget of this window, hence the QObject
// parameter. Point counts from 0 and must lie within the eight bands.
std::string TQRvForm::ChartClickText(const QObject* Chart, const QString& Title, int Point,
                                     double Value) const {
  const std::string Band = std::to_string(OctaveBandFrequencies[Point + 1]);
  const std::string V = FloatToStrFixed(2, Value);
  const std::string T = Title.toStdString();
  if (Chart == QuickRTChart)
    return T + (ModifiedCheckBox->isChecked() ? "(modified)" : "(classic)") + " = " + V +
           " seconds at " + Band + " Hz";
  if (Chart == UnusedAbsorptionChart)
    return "Surfaces assigned material: " + T + ", holds an unused potential of " + V + " " +
           UnusedAbsorptionChart->LeftAxisTitle.toStdString() + " at " + Band + " Hz";
  const std::string Axis = Chart == AbsorptionChart ? AbsorptionChart->LeftAxisTitle.toStdString()
                                                    : std::string("Alpha");
  return "Material: " + T + ", contributes " + V + " " + Axis + " at " + Band + " Hz";
}

// Checks series and point against the chart's present content before it reads the value, and so
// returns without a message when they no longer fit.
void TQRvForm::ChartClicked(TBarChart* Chart, int S, int Point, QPoint Pos) {
  if (S < 0 || S >= Chart->SeriesCount()) return;
  const TBarSeries& B = Chart->Series(S);
  if (Point < 0 || static_cast<std::size_t>(Point) >= B.Values.size()) return;
  const double Value = B.Values[static_cast<std::size_t>(Point)];
  if (std::isnan(Value)) return;  // a missing bar
  ShowMessageDlgPos(ChartClickText(Chart, B.Title, Point, Value), TMsgDlgType::mtInformation, mbOK,
                    Pos.x(), Pos.y());
}

void TQRvForm::Copytoclipboard1Click() {
  const int Page = PageControl->currentIndex();
  // Bar charts draw themselves through Render, the alpha chart through its view, so the two kinds
  // are kept apart here.
  TBarChart* Bars = Page == 0   ? QuickRTChart
                    : Page == 1 ? AbsorptionChart
                    : Page == 2 ? UnusedAbsorptionChart
                                : nullptr;
  auto* Alfa = static_cast<QChartView*>(AlfaView);
  QWidget* Chart = Bars != nullptr ? static_cast<QWidget*>(Bars) : Page == 4 ? AlfaView : nullptr;
  if (Chart == nullptr) return;  // "Estimate area" has no chart
  TExchangeGraphics G(Chart->width(), Chart->height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, RoomBaseName, "", "*", false);
  if (G.Ok) {
    if (Bars != nullptr) {
      Bars->Render(G.Canvas(), Bars->rect());  // bar charts are drawn on white
    } else {
      // The chart is copied on white and gets its own background back afterwards. Finish is called
      // in either case.
      const QBrush Old = AlfaChart->backgroundBrush();
      AlfaChart->setBackgroundBrush(Qt::white);
      Alfa->render(&G.Canvas());
      AlfaChart->setBackgroundBrush(Old);
    }
  }
  G.Finish();
}

// Refuses during an estimate, while the displayed values are interim ones. After that it asks for
// the printer, then for the pages, with the shown page ticked; on "Estimate area", which has no
// chart, no box is.
void TQRvForm::Print() {
  if (FIsCalculating) {
    SignalBeep("Calculation in progress - printing not allowed!");
    return;
  }
  TReportPrinter Report(this, 0, true);
  if (!Report.PrintIt()) return;
  TSelectionsForm Select(this);
  Select.setWindowTitle("Select pages to print");
  Select.SetWidth(300);
  Select.SetNumberOfCheckBoxes(PrintPageCount);
  for (int Page = 0; Page < 4; ++Page) {
    Select.CheckBoxArray[static_cast<std::size_t>(Page)]->setText(
        PageControl->tabText(ChartPages[Page]));
    Select.CheckBoxArray[static_cast<std::size_t>(Page)]->setChecked(
        PageControl->currentIndex() == ChartPages[Page]);
  }
  // The last box follows the four chart pages and has no tab to take its name from.
  Select.CheckBoxArray[4]->setText("Calculation info");
  if (Select.exec() != QDialog::Accepted) return;
  std::array<bool, PrintPageCount> Pages{};
  for (int Page = 0; Page < PrintPageCount; ++Page)
    Pages[static_cast<std::size_t>(Page)] = Select.CheckBoxArray[static_cast<std::size_t>(Page)]->isChecked();
  PrintPages(Report, Pages);
}

// During an estimate the window only asks the worker to stop and stays open, so that it need not
// block in a join. EndOfEstimate then joins the thread and, with QuitBool set, closes again, this
// time successfully.
void TQRvForm::closeEvent(QCloseEvent* Event) {
  if (FIsCalculating && FWorker.joinable()) {
    // The end of the estimate closes the window.
    QuitBool = true;
    CostumRun = false;
    Event->ignore();
    return;
  }
  Event->accept();
}

// Creates the window, places it beside its owner and ties its life to the area and the owner. The
// returned pointer is not the caller's to delete: the window deletes itself on closing.
TQRvForm* OpenQuickEstimateWindow(QMdiArea* Area, TQuickEstHooks Hooks, QObject* Owner,
                                  std::function<void(float)> OnLength) {
  auto* Form = new TQRvForm(std::move(Hooks));
  Form->setAttribute(Qt::WA_DeleteOnClose);
  // The owner is the receiver, so OnLength is not called any more once the owner is gone.
  if (OnLength)
    QObject::connect(Form, &TQRvForm::QuickEstimateLength, Owner ? Owner : Form,
                     [OnLength](float T) { OnLength(T); });
  QMdiSubWindow* Sub = ShowInMdiArea(Area, Form);
  // An owner window in the same area moves left, so that both sit side by side in the middle.
  auto* OwnerWidget = qobject_cast<QWidget*>(Owner);
  auto* OwnerSub = OwnerWidget ? qobject_cast<QMdiSubWindow*>(OwnerWidget->parentWidget()) : nullptr;
  if (Area != nullptr && Sub != nullptr && OwnerSub != nullptr) {
    // In an area 1000 wide, an owner of 400 and an estimate of 300 leave 300, so the owner goes to
    // 150 and the estimate to 550. Where the two do not fit, the owner starts at 0.
    const int Left = std::max(0, (Area->width() - OwnerSub->width() - Sub->width()) / 2);
    OwnerSub->move(Left, OwnerSub->y());
    Sub->move(Left + OwnerSub->width(), OwnerSub->y());
    // Where the two are wider than the area, the estimate overlaps its owner rather than
    // sticking out of the area.
    KeepInsideMdiArea(Sub);
  }
  // It closes when another child becomes active, and with its owner; the frame goes with the
  // window (a frame left without it showed only its caption).
  if (Area != nullptr && Sub != nullptr)
    QObject::connect(Area, &QMdiArea::subWindowActivated, Sub,
                     [Form = QPointer<TQRvForm>(Form), Sub](QMdiSubWindow* W) {
                       // Not while the run's bracket closes other windows: the estimate asked
                       // for that itself.
                       if (W != nullptr && W != Sub && !(Form && Form->IsPreparing())) Sub->close();
    });
  if (OwnerWidget != nullptr && Sub != nullptr)
    QObject::connect(OwnerWidget, &QObject::destroyed, Sub, &QWidget::close);
  // Run may open a message or close the window, so it waits until this function has returned the
  // pointer. With Form as context the call is dropped if the window goes before.
  QTimer::singleShot(0, Form, [Form] { Form->Run(); });
  return Form;
}

}  // namespace telvo
