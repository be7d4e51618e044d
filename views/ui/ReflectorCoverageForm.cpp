/*
 * Runs the reflector coverage window, which either calculates and shows coverage or, as a
 * companion, only displays given reflectors. InitCalculate must come first for a calculation; from
 * then on a changed source, ray count or order leads through Recalculate to Run. Run lets the
 * model decide whether to refuse, show an existing result or calculate, and a calculation goes to
 * a worker thread whose progress and outcome return to the window's thread as queued calls.
 * FCancel asks the worker to stop, FDone tells that it has its outcome, and FRunId tells a current
 * result from a superseded one. The functions at the end open this window and the ray
 * investigation window in the MDI area.
 */
#include "views/ui/ReflectorCoverageForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "calc/trace/RayTracer.h"
#include "calc/trace/ReflectorCoverage.h"
#include "core/MessageDlg.h"
#include "core/ui/DropDownComboBox.h"
#include "core/ui/UiHelpers.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "views/ui/RayViewMenu.h"
#include "views/ui/ReflCoverage3D.h"

namespace telvo {

// Builds the same widgets for both uses and hides what a companion does not need. The change
// handlers connected here do nothing until InitCalculate has set FReady.
TReflectorCoverageForm::TReflectorCoverageForm(bool Companion, QWidget* Parent)
    : QWidget(Parent), FCompanion(Companion), FViewMenu(std::make_unique<TRayViewMenu>()) {
  setObjectName(Companion ? QStringLiteral("DefineReflectors3DForm") : QStringLiteral("ReflectorCoverageForm"));
  FFormName = Companion ? QStringLiteral("3D Define Reflectors") : QStringLiteral("3D Reflector coverage");
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  Outer->setSpacing(0);
  auto* Bar = new QMenuBar(this);
  Outer->setMenuBar(Bar);
  FView = new T_3DReflCoverage(this);
  FView->FitRoomAtFirstSize = true;
  Outer->addWidget(FView, 1);

  QMenu* M = Bar->addMenu(QStringLiteral("3D_Reflector_Coverage"));
  BuildRayViewMenu(M, FView, *FViewMenu, "Perspective", [this] { UpdateCaption(); });
  M->addSeparator();
  ModellingOptionsAction = AddRayMenuItem(M, "Modellingoptions", "Modelling options", QKeySequence(Qt::Key_M));
  ModellingOptionsAction->setCheckable(true);
  ModellingOptionsAction->setVisible(Companion);
  connect(ModellingOptionsAction, &QAction::toggled, this, [this](bool On) { FView->SetShowCoords(On); });
  EqualColoursAction = AddRayMenuItem(M, "DrawrefelctorswithsamenameinsamecolourMenuItem",
                                      "Draw refelctors with same name in equal colours", QKeySequence(Qt::Key_E));
  EqualColoursAction->setCheckable(true);
  connect(EqualColoursAction, &QAction::toggled, this,
          [this](bool On) { FView->EqualColoursForSameSurfaceName(On); });
  QAction* UseLayers = AddRayMenuItem(M, "UseLayerColors", "Use layer colours", QKeySequence(Qt::Key_L));
  UseLayers->setCheckable(true);
  QAction* Pen = AddRayMenuItem(M, "TogglePenWidth", "Toggle pen width", QKeySequence(Qt::Key_W));
  // Cycles through the widths 1, 2 and 3: the view starts at 2, so the first press gives 2 % 3 + 1
  // = 3 and the next 3 % 3 + 1 = 1.
  connect(Pen, &QAction::triggered, this, [this] { FView->SetPenWidth(FView->PenWidth() % 3 + 1); });
  QAction* Rays = AddRayMenuItem(M, "ToggleDrawRays", "Toggle draw rays", QKeySequence(Qt::CTRL | Qt::Key_R));
  // The short-cuts need the focus within a widget that holds the action, so the whole menu is
  // added to the form as well. This must follow the last item added to the menu, or that item's
  // key would not work from the view.
  for (QAction* A : M->actions()) addAction(A);
  // A pick in the view is highlighted here first and then reported to whoever has set
  // OnSurfacePicked.
  FView->OnHighlightSurface = [this](int32_t Surface) {
    FView->HighLightedSurface1(Surface);
    if (OnSurfacePicked) OnSurfacePicked(Surface);
  };

  // The bottom panel.
  CalculationPanel = new QWidget(this);
  CalculationPanel->setObjectName(QStringLiteral("CalculationPanelPanel"));
  auto* PL = new QHBoxLayout(CalculationPanel);
  PL->setContentsMargins(4, 2, 4, 2);
  auto* SourceBox = new QGroupBox(QStringLiteral("Source"), CalculationPanel);
  auto* SBL = new QHBoxLayout(SourceBox);
  auto* Sources = new TDropDownComboBox(SourceBox);
  SourceComboBox = Sources;
  SourceComboBox->setObjectName(QStringLiteral("SourceComboBox"));
  SourceComboBox->setMinimumWidth(180);
  SBL->addWidget(SourceComboBox);
  PL->addWidget(SourceBox);
  auto* LayerBox = new QGroupBox(CalculationPanel);
  auto* LBL = new QHBoxLayout(LayerBox);
  UseLayerColoursCheckBox = new QCheckBox(QStringLiteral("Draw selected layers (or reflectors)"), LayerBox);
  auto* SurfacesOrLayers = new TDropDownComboBox(LayerBox);
  SurfaceOrLayerComboBox = SurfacesOrLayers;
  // Opening either list reads the sources afresh (they may have changed meanwhile); the shown
  // source stays chosen, as the view still draws it.
  Sources->OnDropDown = SurfacesOrLayers->OnDropDown = [this] { FillSourceList(); };
  SurfaceOrLayerComboBox->setMinimumWidth(150);
  LBL->addWidget(UseLayerColoursCheckBox);
  LBL->addWidget(SurfaceOrLayerComboBox);
  PL->addWidget(LayerBox);
  auto* RaysBox = new QGroupBox(QStringLiteral("Draw rays (R)"), CalculationPanel);
  auto* RBL = new QHBoxLayout(RaysBox);
  auto* RaysGroup = new QButtonGroup(this);
  const char* RayItems[3] = {"Don't", "From reflector", "From source"};
  for (int i = 0; i < 3; ++i) {
    DrawRaysRadio[i] = new QRadioButton(QString::fromLatin1(RayItems[i]), RaysBox);
    // The button ids 0 to 2 are cast directly to TDrawRays, so the captions must keep the order of
    // that enum.
    RaysGroup->addButton(DrawRaysRadio[i], i);
    RBL->addWidget(DrawRaysRadio[i]);
  }
  DrawRaysRadio[0]->setChecked(true);
  PL->addWidget(RaysBox);
  PL->addWidget(new QLabel(QStringLiteral("Rays"), CalculationPanel));
  NumberOfRaysSpin = new QSpinBox(CalculationPanel);
  NumberOfRaysSpin->setRange(1, 100000);
  NumberOfRaysSpin->setValue(25000);
  NumberOfRaysSpin->setSingleStep(10);
  NumberOfRaysSpin->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
  // Without keyboard tracking a typed number counts only when the entry is finished. Otherwise
  // typing 5000 would start runs for 5, 50 and 500 on the way.
  NumberOfRaysSpin->setKeyboardTracking(false);
  PL->addWidget(NumberOfRaysSpin);
  PL->addWidget(new QLabel(QStringLiteral("Max order"), CalculationPanel));
  MaxOrderSpin = new QSpinBox(CalculationPanel);
  MaxOrderSpin->setRange(1, 20);
  MaxOrderSpin->setValue(1);
  MaxOrderSpin->setKeyboardTracking(false);
  PL->addWidget(MaxOrderSpin);
  Progress = new QProgressBar(CalculationPanel);
  Progress->setMaximumWidth(120);
  Progress->hide();
  PL->addWidget(Progress);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), CalculationPanel);
  CancelButton->hide();
  PL->addWidget(CancelButton);
  PL->addStretch(1);
  CalculationPanel->setVisible(!Companion);
  // Wider than a small main window: the row scrolls sideways.
  Outer->addWidget(ScrollSidewaysWhenNarrow(CalculationPanel, this));
  Pen->setVisible(!Companion);
  Rays->setVisible(!Companion);

  // Only raises the flag. The worker still posts its outcome, and Finished then tidies up as after
  // any other run.
  connect(CancelButton, &QPushButton::clicked, this, [this] { FCancel = true; });
  connect(RaysGroup, &QButtonGroup::idClicked, this,
          [this](int Id) { FView->SetDrawRays(static_cast<TDrawRays>(Id)); });
  // Checking a radio button from code does not emit idClicked, so the view has to be told here as
  // well. From the last choice, (2 + 1) % 3 leads back to 0.
  connect(Rays, &QAction::triggered, this, [this] {
    const int Next = (static_cast<int>(FView->DrawRays()) + 1) % 3;
    DrawRaysRadio[Next]->setChecked(true);
    FView->SetDrawRays(static_cast<TDrawRays>(Next));
  });
  // The menu item clicks the check box, and the check box's handler does the work and sets the
  // item's tick. As setChecked does not emit triggered, this does not go round in a loop.
  connect(UseLayers, &QAction::triggered, UseLayerColoursCheckBox, &QCheckBox::click);
  connect(UseLayerColoursCheckBox, &QCheckBox::toggled, this, [this, UseLayers](bool On) {
    // The item numbers change meaning between reflectors and layers, so the list is rebuilt and
    // the old choice dropped before SetUseLayerColours draws the new picture.
    FillSurfaceOrLayerList();
    FView->UnSelectItemToPaint();
    FView->SetUseLayerColours(On);
    UseLayers->setChecked(On);
  });
  // The entry's data, not its row, selects what is painted, because "All" takes the first row and
  // layers without reflectors are left out.
  connect(SurfaceOrLayerComboBox, &QComboBox::activated, this, [this](int Index) {
    FView->SetItemToPaint(SurfaceOrLayerComboBox->itemData(Index).toInt());
  });
  connect(SourceComboBox, &QComboBox::activated, this, [this] { Recalculate(); });
  connect(NumberOfRaysSpin, &QSpinBox::valueChanged, this, [this] { Recalculate(); });
  connect(MaxOrderSpin, &QSpinBox::valueChanged, this, [this] { Recalculate(); });
  UpdateCaption();
  resize(905, Companion ? 361 : 361 + 60);
}

// The worker uses this form's FCancel and FDone, so it must have ended before the members go.
// AfterRun follows only if PrepareRun did not refuse, which also covers a window that is deleted
// because InitCalculate found no reflectors or sources.
TReflectorCoverageForm::~TReflectorCoverageForm() {
  StopWorker();
  if (FMayRun && FHooks.AfterRun) FHooks.AfterRun();
}

// Blocks the calling thread until the worker has returned. FCancel is cleared afterwards, as the
// next run would otherwise start out cancelled.
void TReflectorCoverageForm::StopWorker() {
  FCancel = true;
  if (FWorker.joinable()) FWorker.join();
  FCancel = false;
}

void TReflectorCoverageForm::UpdateCaption() {
  setWindowTitle(FFormName + QString::fromStdString(FView->GetAnglesCaption()));
}

// Keeps the chosen row rather than the chosen source: row 1 stays if two or more sources remain,
// while row 4 of a list shortened to three becomes row 0. With no sources the box stays empty, and
// Recalculate then does nothing.
void TReflectorCoverageForm::FillSourceList() {
  const QSignalBlocker Block(SourceComboBox);
  const int Was = SourceComboBox->currentIndex();
  SourceComboBox->clear();
  if (SourceList == nullptr || SourceList->Count() == 0) {
    SignalBeep("No sources defined!");
    return;
  }
  for (int i = 0; i < SourceList->Count(); ++i)
    SourceComboBox->addItem(QString::fromStdString(SourceList->GetShortDescriptionString(i)));
  SourceComboBox->setCurrentIndex(Was >= 0 && Was < SourceComboBox->count() ? Was : 0);
}

// Each entry carries the number that SetItemToPaint expects: -1 for all, a layer number, or a
// position in the reflector list. Only layers that hold a reflector are listed, which is read from
// the model, so its reflectors must be set beforehand.
void TReflectorCoverageForm::FillSurfaceOrLayerList() {
  SurfaceOrLayerComboBox->clear();
  SurfaceOrLayerComboBox->addItem(QStringLiteral("All"), -1);
  if (ReflectorSurfacesList == nullptr) return;
  if (UseLayerColoursCheckBox->isChecked()) {
    if (LayerList == nullptr) return;
    const TReflCoverageModel& M = FView->Model();
    for (int32_t L = 0; L < LayerList->Count(); ++L)
      if (std::find(M.ReflectorLayers.begin(), M.ReflectorLayers.end(), L) != M.ReflectorLayers.end())
        SurfaceOrLayerComboBox->addItem(QString::fromStdString(LayerList->GetLayerNameAndColourString(L)), L);
  } else {
    for (int32_t i = 0; i < ReflectorSurfacesList->Count(); ++i)
      SurfaceOrLayerComboBox->addItem(QString::fromStdString(ReflectorSurfacesList->GetString(i)), i);
  }
  SurfaceOrLayerComboBox->setCurrentIndex(0);
}

// Returns false if the run may not start or there is nothing to calculate with; the caller then
// deletes the window. A refusal by the model inside Run still returns true and leaves the window
// open, with Quit set.
bool TReflectorCoverageForm::InitCalculate(TTraceRunHooks Hooks) {
  FHooks = std::move(Hooks);
  FMayRun = true;
  if (FHooks.PrepareRun && !FHooks.PrepareRun()) {
    // A refused run was never opened, so the destructor must not call AfterRun for it.
    FMayRun = false;
    return false;
  }
  if (ReflectorSurfacesList == nullptr || ReflectorSurfacesList->Count() == 0) {
    ShowMessageDlg("No reflectors defined, can't run Reflector coverage", TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (SourceList == nullptr || SourceList->Count() == 0) {
    ShowMessageDlg("No sources defined, can't run Reflector coverage", TMsgDlgType::mtError, mbOK);
    return false;
  }
  FView->Model().SetReflectors(ReflectorSurfacesList->Items());
  FillSurfaceOrLayerList();
  FillSourceList();
  Quit = false;
  Run(0, NumberOfRaysSpin->value(), MaxOrderSpin->value(), true);
  // The panel's height is added so that the user's height is left for the view.
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight + CalculationPanel->height());
  FReady = true;
  return true;
}

void TReflectorCoverageForm::Recalculate() {
  if (!FReady || SourceComboBox->count() == 0) return;
  Quit = false;
  Run(std::max(SourceComboBox->currentIndex(), 0), NumberOfRaysSpin->value(), MaxOrderSpin->value(),
      false);
}

void TReflectorCoverageForm::Run(int32_t Source, int32_t Rays, int32_t Order, bool FromFile) {
  // The previous worker has to be gone before the model is prepared anew, and FWorker and FCancel
  // serve one run at a time.
  StopWorker();
  Progress->hide();
  CancelButton->hide();
  TReflCoverageModel& M = FView->Model();
  std::string Error;
  const auto Step = M.Prepare(Source, Rays, Order, FromFile, Error);
  // The file's own settings show in the spin edits without starting another calculation.
  {
    const QSignalBlocker B1(NumberOfRaysSpin), B2(MaxOrderSpin);
    NumberOfRaysSpin->setValue(M.RaysRequested);
    // The model's order is one lower than the one shown: MaxOrder 0 appears as 1.
    MaxOrderSpin->setValue(M.MaxOrder + 1);
  }
  if (Step == TReflCoverageModel::TPrepared::Refused) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    Quit = true;
    return;
  }
  if (Step == TReflCoverageModel::TPrepared::Show) {
    if (!M.Load(Error)) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    FView->ShowCoverage(EqualColoursAction->isChecked());
    return;
  }
  // The room is taken over on this thread before the worker starts. The worker's lambda shares
  // ownership of the object, so it outlives this call.
  auto Obj = std::make_shared<TReflCoverageObj>(TTraceRoom::FromRoomModel(), Source, M.Reflectors,
                                                M.MaxOrder, M.RaysRequested);
  const uint64_t Id = ++FRunId;
  // An upper bound of at least 1 keeps the bar from turning into Qt's busy indicator, which a
  // range of 0 to 0 would mean.
  Progress->setRange(0, std::max(M.RaysRequested, 1));
  Progress->setValue(0);
  Progress->show();
  CancelButton->show();
  // Reset before the thread starts, so that WaitForCalculation cannot take the previous run's end
  // for this one's.
  FDone = false;
  QPointer<TReflectorCoverageForm> Self(this);
  FWorker = std::jthread([this, Self, Obj, Id] {
    const TReflCoverageOutcome Out = Obj->Calculate(FCancel, [Self](int32_t Done, int32_t) {
      // Widgets may be touched only on their own thread, so progress is queued there. The QPointer
      // is tested when the call is carried out, as the form may be gone by then.
      QMetaObject::invokeMethod(Self, [Self, Done] {
        if (Self) Self->Progress->setValue(Done);
      }, Qt::QueuedConnection);
    });
    FDone = true;
    QMetaObject::invokeMethod(Self, [Self, Out, Id] {
      // A result of a run that a newer request stopped is not shown.
      if (Self && Self->FRunId == Id) Self->Finished(Out);
    }, Qt::QueuedConnection);
  });
}

// Runs on the window's thread as the worker's last posted call, so the join is short. Without a
// written file the records are cleared, so no old hits are drawn under the new settings, and an
// empty error text ends the run without a message. The view is refreshed either way.
void TReflectorCoverageForm::Finished(const TReflCoverageOutcome& Out) {
  if (FWorker.joinable()) FWorker.join();
  Progress->hide();
  CancelButton->hide();
  std::string Error;
  TReflCoverageModel& M = FView->Model();
  if (Out.Written) {
    if (!M.Load(Error)) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
  } else {
    M.Records.clear();
    M.NumberOfDotsToDraw = 0;
    Quit = true;
    if (!Out.Error.empty()) ShowMessageDlg(Out.Error, TMsgDlgType::mtError, mbOK);
  }
  FView->ShowCoverage(EqualColoursAction->isChecked());
}

// Blocks its caller but keeps handling events, since the queued call to Finished is what ends the
// loop. Once FDone is set, posted events are sent directly to fetch that call sooner.
void TReflectorCoverageForm::WaitForCalculation() {
  // Finished joins the worker once its result has arrived.
  while (FWorker.joinable()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (FDone && FWorker.joinable()) QCoreApplication::sendPostedEvents();
  }
}

// Ticking the action makes its handler switch on the view's coordinates before the picture is
// built. FReady is not set here, so this use starts no calculation.
void TReflectorCoverageForm::ShowReflectors(const std::optional<std::vector<int32_t>>& Walls) {
  ModellingOptionsAction->setVisible(true);
  ModellingOptionsAction->setChecked(true);
  CalculationPanel->hide();
  FView->InitShowReflectors(Walls);
}

void TReflectorCoverageForm::PrintForm() { FView->GPrint(); }

// Unlike a pick in the view, this does not itself call OnSurfacePicked, so a surface picked
// elsewhere can be passed in without being reported back from here.
void TReflectorCoverageForm::HighlightSurface(int32_t Surface) { FView->HighLightedSurface1(Surface); }

void TReflectorCoverageForm::closeEvent(QCloseEvent* Event) {
  // Only the worker is ended here; AfterRun waits for the destructor, which follows closing
  // because the window is opened with WA_DeleteOnClose.
  StopWorker();
  Event->accept();
}

// The window joins the area only after InitCalculate has succeeded; otherwise it is deleted unseen
// and null is returned. The hooks move into the form, whose destructor closes the run.
TReflectorCoverageForm* OpenReflectorCoverageWindow(QMdiArea* Area, TTraceRunHooks Hooks) {
  auto* W = new TReflectorCoverageForm(false);
  W->setAttribute(Qt::WA_DeleteOnClose);
  if (!W->InitCalculate(std::move(Hooks))) {
    delete W;
    return nullptr;
  }
  ShowInMdiArea(Area, W);
  return W;
}

// Here the form finds out about the sources while it is being built, so HasSources is asked
// straight afterwards. Without sources the result is null.
TItraceForm* OpenInvestigateRaysWindow(QMdiArea* Area, TTraceRunHooks Hooks) {
  auto* W = new TItraceForm(std::move(Hooks));
  W->setAttribute(Qt::WA_DeleteOnClose);
  if (!W->HasSources()) {
    delete W;
    return nullptr;
  }
  ShowInMdiArea(Area, W);
  return W;
}

}  // namespace telvo
