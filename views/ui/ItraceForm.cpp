#include "views/ui/ItraceForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

#include "calc/trace/RayTracer.h"
#include "core/MessageDlg.h"
#include "core/ui/DropDownComboBox.h"
#include "core/ui/UiHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "views/RayInvestigation.h"
#include "views/ui/RayViewMenu.h"
#include "views/ui/Trace3D.h"

namespace telvo {

namespace {
QLineEdit* ReadOut(QWidget* Parent, const char* Name) {
  auto* E = new QLineEdit(Parent);
  E->setObjectName(QString::fromLatin1(Name));
  E->setReadOnly(true);
  E->setFocusPolicy(Qt::NoFocus);
  return E;
}

QPushButton* RunButton(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* B = new QPushButton(Caption, Parent);
  B->setObjectName(QString::fromLatin1(Name));
  return B;
}
}  // namespace

TItraceForm::TItraceForm(TTraceRunHooks Hooks, QWidget* Parent)
    : QWidget(Parent), FHooks(std::move(Hooks)), FViewMenu(std::make_unique<TRayViewMenu>()) {
  setObjectName(QStringLiteral("ItraceForm"));
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  Outer->setSpacing(0);
  auto* Bar = new QMenuBar(this);
  Outer->setMenuBar(Bar);
  auto* Row = new QHBoxLayout;
  Row->setSpacing(0);
  Outer->addLayout(Row, 1);
  F3DTrace = new T_3DTrace(this);
  F3DTrace->FitRoomAtFirstSize = true;
  Row->addWidget(F3DTrace, 1);

  // The parameters, shown while no trace runs.
  ParametersPanel = new QWidget(this);
  ParametersPanel->setObjectName(QStringLiteral("ParametersPanel"));
  ParametersPanel->setFixedWidth(250);
  // Narrow margins and rows that wrap keep every caption whole in the panel's fixed width.
  auto* PL = new QVBoxLayout(ParametersPanel);
  PL->setContentsMargins(2, 2, 2, 2);
  auto* TraceBox = new QGroupBox(QStringLiteral("Trace rays"), ParametersPanel);
  auto* TL = new QVBoxLayout(TraceBox);
  TL->setContentsMargins(4, 4, 4, 4);
  auto* Scatter = new QGroupBox(QStringLiteral("Surface Scattering"), TraceBox);
  // Three columns of these captions are wider than the panel: the third choice takes a second row.
  auto* SL = new QGridLayout(Scatter);
  const char* ScatterItems[3] = {"None (s=0)", "Actual", "Full scatter"};
  auto* ScatterGroup = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    Diffusion[i] = new QRadioButton(QString::fromLatin1(ScatterItems[i]), Scatter);
    ScatterGroup->addButton(Diffusion[i], i);
    SL->addWidget(Diffusion[i], i / 2, i % 2);
  }
  TL->addWidget(Scatter);
  auto* Inv = new QGroupBox(QStringLiteral("Investigate parameters"), TraceBox);
  auto* IL = new QFormLayout(Inv);
  IL->setRowWrapPolicy(QFormLayout::WrapLongRows);
  // Sources may be added or changed while the window is open: the list is read afresh whenever it
  // drops down, which drops the choice; leaving the box with nothing chosen chooses the first.
  auto* Sources = new TDropDownComboBox(Inv);
  Sources->OnDropDown = [this] {
    FillSourceList();
    const QSignalBlocker Block(SourceComboBox);
    SourceComboBox->setCurrentIndex(-1);
  };
  Sources->ChooseFirstOnLeave = true;
  SourceComboBox = Sources;
  SourceComboBox->setObjectName(QStringLiteral("SourceComboBox"));
  IL->addRow(SourceComboBox);
  MaxDampingSpin = new QDoubleSpinBox(Inv);
  MaxDampingSpin->setDecimals(2);
  MaxDampingSpin->setRange(1, 100);
  MaxDampingSpin->setSuffix(QStringLiteral(" dB"));
  IL->addRow(QStringLiteral("Max damping"), MaxDampingSpin);
  StartRaySpin = new QSpinBox(Inv);
  StartRaySpin->setRange(1, 100000000);
  IL->addRow(QStringLiteral("Start at ray "), StartRaySpin);
  TL->addWidget(Inv);
  auto* Display = new QGroupBox(QStringLiteral("Display options"), TraceBox);
  auto* DL = new QFormLayout(Display);
  DL->setRowWrapPolicy(QFormLayout::WrapLongRows);
  LostRaysOnlyCheckBox = new QCheckBox(QStringLiteral("Display sticky lost rays only"), Display);
  DL->addRow(LostRaysOnlyCheckBox);
  RayHitsInBufferSpin = new QSpinBox(Display);
  RayHitsInBufferSpin->setRange(1, 1000000);
  DL->addRow(QStringLiteral("Ray hits in buffer"), RayHitsInBufferSpin);
  RedrawSpin = new QSpinBox(Display);
  RedrawSpin->setRange(1, 100000);
  RedrawSpin->setSuffix(QStringLiteral(" rays"));
  DL->addRow(QStringLiteral("Redraw model pr."), RedrawSpin);
  TL->addWidget(Display);
  auto* Numbers = new QWidget(TraceBox);
  auto* NL = new QFormLayout(Numbers);
  NL->setContentsMargins(0, 0, 0, 0);
  NL->setRowWrapPolicy(QFormLayout::WrapLongRows);
  NumberOfRaysSpin = new QSpinBox(Numbers);
  NumberOfRaysSpin->setRange(1, INT_MAX);
  NL->addRow(QStringLiteral("Number of rays"), NumberOfRaysSpin);
  MaxReflSpin = new QSpinBox(Numbers);
  MaxReflSpin->setRange(0, 10000);
  NL->addRow(QStringLiteral("Max. reflection order"), MaxReflSpin);
  ImpLengthSpin = new QSpinBox(Numbers);
  ImpLengthSpin->setRange(1, 200000);
  ImpLengthSpin->setSuffix(QStringLiteral(" ms"));
  NL->addRow(QStringLiteral("Impulse Response Length"), ImpLengthSpin);
  TL->addWidget(Numbers);
  OkButton = RunButton(TraceBox, "OkBitBtn", QStringLiteral("OK"));
  TL->addWidget(OkButton);
  TL->addStretch(1);
  PL->addWidget(TraceBox);
  Row->addWidget(ParametersPanel);

  // The read-outs and run buttons, shown while a trace runs.
  RunPanel = new QWidget(this);
  RunPanel->setObjectName(QStringLiteral("RunPanel"));
  RunPanel->setFixedWidth(130);
  auto* RL = new QVBoxLayout(RunPanel);
  SourceLabel = new QLabel(RunPanel);
  SourceLabel->setWordWrap(true);
  RL->addWidget(new QLabel(QStringLiteral("Source:"), RunPanel));
  RL->addWidget(SourceLabel);
  const auto Add = [&](const char* Caption, QLineEdit* E) {
    RL->addWidget(new QLabel(QString::fromLatin1(Caption), RunPanel));
    RL->addWidget(E);
  };
  Add("Ray ", RayNumEdit = ReadOut(RunPanel, "RayNumAdvEdit"));
  Add("Reflection ", ReflNumEdit = ReadOut(RunPanel, "ReflNumAdvEdit"));
  Add("Surface", SurfaceNoEdit = ReadOut(RunPanel, "SurfaceNoAdvEdit"));
  Add(("Distance (" + GetShortDimensionUnitName() + ")").c_str(),
      DistanceEdit = ReadOut(RunPanel, "DistanceAdvEdit"));
  Add("Time (ms)", TimeEdit = ReadOut(RunPanel, "TimeAdvEdit"));
  SingleBackButton = RunButton(RunPanel, "SteepBackBitBtn", QStringLiteral("Single Back"));
  SingleForwardButton = RunButton(RunPanel, "SingleStepBitBtn", QStringLiteral("Single Forward"));
  StopButton = RunButton(RunPanel, "PleaseStopBitBtn", QStringLiteral("Stop"));
  SingleRayButton = RunButton(RunPanel, "SingleRayBitBtn", QStringLiteral("Single ray"));
  FreeRunButton = RunButton(RunPanel, "FreeRunBitBtn", QStringLiteral("Free run"));
  AbortButton = RunButton(RunPanel, "AbortBitBtn", QStringLiteral("Abort"));
  for (QPushButton* B : {SingleBackButton, SingleForwardButton, StopButton, SingleRayButton,
                         FreeRunButton, AbortButton})
    RL->addWidget(B);
  RL->addStretch(1);
  RunPanel->hide();
  Row->addWidget(RunPanel);

  // Menus: the view commands, and the run commands while a trace runs.
  QMenu* M = Bar->addMenu(QStringLiteral("3D_Investigate_Rays"));
  BuildRayViewMenu(M, F3DTrace, *FViewMenu, "Projection", [this] { UpdateCaption(); });
  FRunMenu = Bar->addMenu(QStringLiteral("Run"));
  const auto RunItem = [&](const char* Name, const char* Caption, const QKeySequence& Key,
                           void (TItraceForm::*Handler)()) {
    QAction* A = AddRayMenuItem(FRunMenu, Name, Caption, Key);
    addAction(A);
    connect(A, &QAction::triggered, this, [this, Handler] {
      if (FSourceHasBeenSelected) (this->*Handler)();
    });
  };
  for (QAction* A : M->actions()) addAction(A);
  RunItem("TogglePenWidthMenu", "Toggle pen width", QKeySequence(Qt::Key_W), &TItraceForm::TogglePenWidth);
  RunItem("SinglePathBack1", "Single Back", QKeySequence(Qt::Key_B), &TItraceForm::SingleBack);
  RunItem("SinglePathForward1", "Single Forward", QKeySequence(Qt::Key_F), &TItraceForm::SingleForward);
  RunItem("SingleRay1", "Single Ray", QKeySequence(Qt::CTRL | Qt::Key_F), &TItraceForm::SingleRay);
  RunItem("FreeRun1", "Free Run", QKeySequence(Qt::Key_R), &TItraceForm::FreeRun);
  RunItem("Stop1", "Stop", QKeySequence(Qt::ALT | Qt::Key_S), &TItraceForm::StopRun);
  RunItem("abortmenuitem", "Abort", QKeySequence(Qt::ALT | Qt::Key_A), &TItraceForm::AbortTrace);
  FRunMenu->menuAction()->setVisible(false);

  FRunTimer = new QTimer(this);
  FRunTimer->setInterval(0);
  connect(FRunTimer, &QTimer::timeout, this, &TItraceForm::Tick);
  FCloseTimer = new QTimer(this);
  FCloseTimer->setInterval(100);
  connect(FCloseTimer, &QTimer::timeout, this, [this] {
    if (FMode == TMode::Idle) {
      FCloseTimer->stop();
      if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget())) Sub->close();
      else close();
    }
  });

  connect(OkButton, &QPushButton::clicked, this, &TItraceForm::StartTrace);
  connect(SingleBackButton, &QPushButton::clicked, this, &TItraceForm::SingleBack);
  connect(SingleForwardButton, &QPushButton::clicked, this, &TItraceForm::SingleForward);
  connect(StopButton, &QPushButton::clicked, this, &TItraceForm::StopRun);
  connect(SingleRayButton, &QPushButton::clicked, this, &TItraceForm::SingleRay);
  connect(FreeRunButton, &QPushButton::clicked, this, &TItraceForm::FreeRun);
  connect(AbortButton, &QPushButton::clicked, this, &TItraceForm::AbortTrace);
  connect(SourceComboBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!FSourceHasBeenSelected) InitView();
  });

  LoadDefaults();
  FHasSources = SourceList != nullptr && SourceList->Count() > 0;
  if (FHasSources) {
    FillSourceList();
    SourceComboBox->setCurrentIndex(0);
    InitView();
    UpdateCaption();
  } else {
    ShowMessageDlg("No sources defined, can't run Investigate Trace Rays", TMsgDlgType::mtError, mbOK);
  }
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth + RunPanel->width(), SetupParameters.UserSpecMDIHeight);
  else
    resize(617 + 250, 564);
}

TItraceForm::~TItraceForm() {
  FRunTimer->stop();
  if (FSourceHasBeenSelected) EndTrace();
}

void TItraceForm::LoadDefaults() {
  int Method = 1;
  if (RoomSetup != nullptr) {
    Method = std::clamp<int>(RoomSetup->DiffusionMethod, 0, 2);
    NumberOfRaysSpin->setValue(std::max(RoomSetup->NumberOfRays, 1));
    MaxReflSpin->setValue(RoomSetup->MaxReflectionOrder);
    ImpLengthSpin->setValue(std::max(RoomSetup->ImpulseResponseLength, 1));
  }
  Diffusion[Method]->setChecked(true);
  MaxDampingSpin->setValue(99);
  StartRaySpin->setValue(1);
  RedrawSpin->setValue(10);
  RayHitsInBufferSpin->setValue(10000);
}

void TItraceForm::FillSourceList() {
  const QSignalBlocker Block(SourceComboBox);
  SourceComboBox->clear();
  if (SourceList == nullptr || SourceList->Count() == 0) {
    SignalBeep("No sources defined");
    return;
  }
  for (int i = 0; i < SourceList->Count(); ++i)
    SourceComboBox->addItem(QString::fromStdString(SourceList->GetShortDescriptionString(i)));
}

void TItraceForm::UpdateCaption() {
  setWindowTitle(QStringLiteral("3D Investigate ray tracing") +
                 QString::fromStdString(F3DTrace->GetAnglesCaption()));
}

void TItraceForm::InitView() {
  F3DTrace->Init(SourceComboBox->currentIndex(), RedrawSpin->value(), RayHitsInBufferSpin->value(),
                 LostRaysOnlyCheckBox->isChecked());
}

void TItraceForm::StartTrace() {
  setFocus();
  const int Source = SourceComboBox->currentIndex();
  if (Source >= 0 && SourceList != nullptr && !SourceList->InsideRoom(Source)) {
    ShowMessageDlg("Source: " + std::to_string(SourceList->GetUserNo(Source)) +
                       " is located outside the room - correct source position!",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  if (FSourceHasBeenSelected) return;
  if (FHooks.PrepareRun && !FHooks.PrepareRun()) return;
  if (Source < 0) {
    ShowMessageDlg("You will need to select a source - in the investigate parameters box!",
                   TMsgDlgType::mtError, mbOK);
    // The run was granted: hand it back, or the room-changing commands stay off.
    if (FHooks.AfterRun) FHooks.AfterRun();
    return;
  }
  InitView();
  if (NumberOfRaysSpin->value() < StartRaySpin->value())
    StartRaySpin->setValue(NumberOfRaysSpin->value());
  TRayInvestigationSettings S;
  S.SourceNo = Source;
  S.Rays = NumberOfRaysSpin->value();
  S.MaxReflections = MaxReflSpin->value();
  S.ImpulseResponseLength = ImpLengthSpin->value();
  S.DiffusionMethod = static_cast<uint8_t>(Diffusion[2]->isChecked() ? 2 : Diffusion[1]->isChecked() ? 1 : 0);
  S.MaxDampingdB = static_cast<float>(MaxDampingSpin->value());
  S.StartAtRay = StartRaySpin->value();
  FInv = std::make_unique<TRayInvestigation>(*F3DTrace, TTraceRoom::FromRoomModel(), S);
  FSourceHasBeenSelected = true;
  FPleaseStop = FAbortingTrace = false;
  ParametersPanel->hide();
  RayNumEdit->setText(QString::number(StartRaySpin->value()));
  ReflNumEdit->setText(QStringLiteral("0"));
  SurfaceNoEdit->clear();
  DistanceEdit->setText(QStringLiteral("0"));
  TimeEdit->setText(QStringLiteral("0"));
  SourceLabel->setText(SourceComboBox->currentText());
  RunPanel->show();
  FRunMenu->menuAction()->setVisible(true);
  EnableStepButtons();
}

void TItraceForm::ShowReadOuts() {
  if (FInv == nullptr) return;
  RayNumEdit->setText(QString::number(FInv->RayNum));
  ReflNumEdit->setText(QString::number(FInv->ReflNum));
  SurfaceNoEdit->setText(QString::fromStdString(FInv->SurfaceText));
  DistanceEdit->setText(QString::number(RoundToUserUnits(FInv->Distance)));
  TimeEdit->setText(QString::number(std::round(FInv->TimeMs * 10) / 10));
}

void TItraceForm::DisableStepButtons() {
  for (QPushButton* B : {SingleBackButton, SingleForwardButton, SingleRayButton, FreeRunButton})
    B->setEnabled(false);
}

void TItraceForm::EnableStepButtons() {
  FPleaseStop = false;
  for (QPushButton* B : {SingleBackButton, SingleForwardButton, SingleRayButton, FreeRunButton})
    B->setEnabled(true);
}

void TItraceForm::SingleForward() {
  if (FInv == nullptr || FMode != TMode::Idle) return;
  DisableStepButtons();
  const bool More = FInv->SingleForward();
  ShowReadOuts();
  if (!More) {
    EndTrace();
    return;
  }
  EnableStepButtons();
}

void TItraceForm::SingleBack() {
  if (FInv == nullptr || FMode != TMode::Idle) return;
  FInv->SingleBack();
  ShowReadOuts();
}

void TItraceForm::SingleRay() {
  if (FInv == nullptr || FMode != TMode::Idle) return;
  DisableStepButtons();
  FInv->ReplayStored();
  if (!FPleaseStop && !FInv->RayInProgress && !FInv->StartRayIfIdle()) {
    ShowReadOuts();
    EndTrace();
    return;
  }
  ShowReadOuts();
  FMode = TMode::SingleRay;
  FRunTimer->start();
}

void TItraceForm::FreeRun() {
  if (FInv == nullptr || FMode != TMode::Idle) return;
  DisableStepButtons();
  FInv->ReplayStored();
  if (!FPleaseStop && !FInv->RayInProgress) FInv->StartRayIfIdle();
  if (FPleaseStop || !FInv->RayInProgress) {
    ShowReadOuts();
    EndTrace();
    return;
  }
  FMode = TMode::FreeRun;
  FRunTimer->start();
}

void TItraceForm::Tick() {
  if (FInv == nullptr || FMode == TMode::Idle) {
    FRunTimer->stop();
    return;
  }
  if (!FPleaseStop) {
    F3DTrace->BeginBatch();
    const auto R = FInv->RunBatch(FMode == TMode::FreeRun, StepsPerTick);
    F3DTrace->EndBatch();
    ShowReadOuts();
    if (R == TRayInvestigation::TBatch::Going) return;
  }
  FinishOperation();
}

void TItraceForm::FinishOperation() {
  FRunTimer->stop();
  FMode = TMode::Idle;
  if (FAbortingTrace) {
    EndTrace();
    return;
  }
  EnableStepButtons();
}

void TItraceForm::StopRun() {
  if (FMode != TMode::Idle) FPleaseStop = true;
}

void TItraceForm::AbortTrace() {
  FPleaseStop = true;
  FAbortingTrace = true;
  if (FMode == TMode::Idle) EndTrace();
}

void TItraceForm::EndTrace() {
  if (!FSourceHasBeenSelected) return;
  FPleaseStop = true;
  FRunTimer->stop();
  FMode = TMode::Idle;
  if (FInv != nullptr) FInv->StopTrace();
  FInv.reset();
  RunPanel->hide();
  FRunMenu->menuAction()->setVisible(false);
  ParametersPanel->show();
  FSourceHasBeenSelected = false;
  if (FHooks.AfterRun) FHooks.AfterRun();
  F3DTrace->ClearRays();
  F3DTrace->Repaint();
  F3DTrace->update();
}

void TItraceForm::PrintForm() {
  const bool Running = FRunTimer->isActive();
  FRunTimer->stop();
  F3DTrace->GPrint();
  if (Running && FMode != TMode::Idle) FRunTimer->start();
}

void TItraceForm::TogglePenWidth() { F3DTrace->SetPenWidth(F3DTrace->PenWidth() % 3 + 1); }

void TItraceForm::closeEvent(QCloseEvent* Event) {
  AbortTrace();
  if (FMode != TMode::Idle) {
    // The running batch stops at its next tick; the window closes once it has.
    Event->ignore();
    FCloseTimer->start();
    return;
  }
  Event->accept();
}

}  // namespace telvo
