/*
 * Steps or runs a ray trace in a 3-D view, with one side panel for the parameters and another for
 * read-outs and run buttons; the two take turns. StartTrace checks the source, asks a hook for
 * permission, builds the investigation object and switches panels; EndTrace undoes all this and
 * calls the closing hook. Single steps run directly, while a whole ray or a free run is cut into
 * batches by a zero-interval timer, so the window stays responsive. FMode tells whether such a run
 * is active, and stop, abort and close requests are flags that the next timer tick obeys.
 * FSourceHasBeenSelected marks the whole span from start to end of a trace.
 */
#include "views/ui/ItraceForm.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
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
  // The read-outs cannot take the keyboard focus, so clicking or tabbing does not draw key presses
  // away from the form.
  E->setFocusPolicy(Qt::NoFocus);
  return E;
}

QPushButton* RunButton(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* B = new QPushButton(Caption, Parent);
  B->setObjectName(QString::fromLatin1(Name));
  return B;
}

// A side column of the window: its settings (or read-outs) in a box that scrolls, and its buttons.
// The settings keep their width and height wherever the window is tiled or sized: where the
// column is too low for both, the buttons stand on top at their own height, in reach, and the
// settings scroll below them; else the settings stand on top whole and the buttons below. The
// settings' layout reports less height than its wrapped rows take, so the column measures them.
class TTraceSideColumn : public QObject {
 public:
  // The object becomes a child of the widget that carries the layout and is deleted with it, which
  // is why callers need not keep the pointer. The layout must therefore already be installed on a
  // widget. Settings is passed without a parent, or with one that it loses, since the scroll area
  // takes it over.
  TTraceSideColumn(QBoxLayout* Layout, QWidget* Settings, QWidget* Buttons, int Width)
      : QObject(Layout->parentWidget()),
        FOwner(Layout->parentWidget()),
        FLayout(Layout),
        FButtons(Buttons) {
    FScroll = new QScrollArea(Layout->parentWidget());
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FScroll->setWidgetResizable(true);
    FScroll->setObjectName(Settings->objectName() + QStringLiteral("Scroll"));
    FScroll->setWidget(Settings);
    // Widened where a box would get less than it needs (a number box of many digits beside a
    // long caption).
    for (int Pass = 0; Pass < 3; ++Pass) {
      Settings->setFixedWidth(Width);
      // The size is applied and the layout activated before measuring, because the boxes have no
      // meaningful width until then.
      Settings->resize(Width, Needed(Settings));
      Settings->layout()->activate();
      int Short = 0;
      for (QAbstractSpinBox* B : Settings->findChildren<QAbstractSpinBox*>())
        Short = std::max(Short, B->minimumSizeHint().width() - B->width());
      // Example: a number box that needs 90 pixels but got 78 is 12 short, so 236 becomes 248 and
      // the next pass measures again. It ends as soon as nothing is short, at the latest after
      // three passes.
      if (Short <= 0) break;
      Width += Short;
    }
    // The settings keep their width when the scroll bar shows.
    FScroll->setFixedWidth(Width + FScroll->verticalScrollBar()->sizeHint().width());
    // The owner reports changes of the room available, the settings report changes of the height
    // they need; Arrange depends on both.
    Layout->parentWidget()->installEventFilter(this);
    Settings->installEventFilter(this);
    Arrange();
  }

  // Only watches: returning false lets the event go on to its widget.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // The column's own size, and the settings' height once the style has measured them.
    // The layout is not asked while it goes: its own end sends the column's owner events too.
    const QEvent::Type Type = Event->type();
    if (FLayout.isNull()) return false;
    if (Watched == FOwner ? Type == QEvent::Resize || Type == QEvent::Show
                          : Type == QEvent::LayoutRequest)
      Arrange();
    return false;
  }

 private:
  // Rows that wrap make the height depend on the width, so the widget must have its final width
  // before this is asked.
  static int Needed(QWidget* Settings) {
    return Settings->hasHeightForWidth() ? Settings->heightForWidth(Settings->width())
                                         : Settings->sizeHint().height();
  }

  // Chooses between the two orders of settings and buttons and rebuilds the column when the
  // outcome differs from the last one. With settings of 260 and buttons of 80, a room of 300 is
  // low and puts the buttons on top; at 340 both just fit and the settings come first.
  void Arrange() {
    QWidget* Owner = FOwner;
    const QMargins M = FLayout->contentsMargins();
    // The height left for the two widgets, less the one gap between them.
    const int Room = Owner->contentsRect().height() - M.top() - M.bottom() - FLayout->spacing();
    const int Settings = Needed(FScroll->widget());
    const bool Low = Room < Settings + FButtons->sizeHint().height();
    // Rebuilding the layout can itself cause the events that lead here, so an unchanged result
    // must end the chain. FArranged lets the first call through.
    if (FArranged && Low == FLow && Settings == FSettingsHeight) return;
    FArranged = true;
    FLow = Low;
    FSettingsHeight = Settings;
    // Taking a widget out of a layout neither hides nor deletes it; adding both again in the
    // wanted order is what swaps them.
    FLayout->removeWidget(FScroll);
    FLayout->removeWidget(FButtons);
    if (Low) {
      FButtons->setFixedHeight(FButtons->sizeHint().height());
      // Lifts the cap that the other arrangement sets, so the settings can use the rest of the
      // column.
      FScroll->setMaximumHeight(QWIDGETSIZE_MAX);
      FLayout->addWidget(FButtons);
      FLayout->addWidget(FScroll, 1);
    } else {
      // Releases the fixed height that the other arrangement sets.
      FButtons->setMinimumHeight(0);
      FButtons->setMaximumHeight(QWIDGETSIZE_MAX);
      // Without this cap the stretch would give the scroll area more height than its contents
      // need.
      FScroll->setMaximumHeight(Settings);
      // The buttons take what the settings leave.
      FLayout->addWidget(FScroll, 1);
      FLayout->addWidget(FButtons);
    }
  }

  QWidget* FOwner;
  // Guarded, because the layout can go before the owner has sent its last events.
  QPointer<QBoxLayout> FLayout;
  QWidget* FButtons;
  QScrollArea* FScroll = nullptr;
  // The last arrangement made and the settings height it was made for; Arrange compares new
  // results with these.
  bool FArranged = false;
  bool FLow = false;
  int FSettingsHeight = 0;
};
}  // namespace

// Builds the view, both side panels, the menus and the timers, then connects the handlers, and
// only then loads the defaults and shows the first source. InitView reads the display boxes, so
// they must exist and hold their defaults by that time.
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
  ParametersPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* PL = new QVBoxLayout(ParametersPanel);
  PL->setContentsMargins(2, 2, 2, 2);
  auto* TraceBox = new QGroupBox(QStringLiteral("Trace rays"), ParametersPanel);
  auto* TL = new QVBoxLayout(TraceBox);
  TL->setContentsMargins(4, 4, 4, 4);
  // Narrow margins and rows that wrap keep every caption whole in the panel's width.
  auto* Setup = new QWidget;
  Setup->setObjectName(QStringLiteral("SetupPanel"));
  auto* SetupLayout = new QVBoxLayout(Setup);
  SetupLayout->setContentsMargins(0, 0, 0, 0);
  auto* Scatter = new QGroupBox(QStringLiteral("Surface Scattering"), Setup);
  // Three columns of these captions are wider than the panel: the third choice takes a second row.
  auto* SL = new QGridLayout(Scatter);
  const char* ScatterItems[3] = {"None (s=0)", "Actual", "Full scatter"};
  auto* ScatterGroup = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    Diffusion[i] = new QRadioButton(QString::fromLatin1(ScatterItems[i]), Scatter);
    // The button's index is also the diffusion method number, 0 to 2, that LoadDefaults reads from
    // the room setup and StartTrace hands to the investigation.
    ScatterGroup->addButton(Diffusion[i], i);
    // Choices 0 and 1 go to row 0, columns 0 and 1; choice 2 goes to row 1, column 0.
    SL->addWidget(Diffusion[i], i / 2, i % 2);
  }
  SetupLayout->addWidget(Scatter);
  auto* Inv = new QGroupBox(QStringLiteral("Investigate parameters"), Setup);
  auto* IL = new QFormLayout(Inv);
  IL->setRowWrapPolicy(QFormLayout::WrapLongRows);
  // Sources may be added or changed while the window is open: the list is read afresh whenever it
  // drops down, which drops the choice; leaving the box with nothing chosen chooses the first.
  auto* Sources = new TDropDownComboBox(Inv);
  Sources->OnDropDown = [this] {
    FillSourceList();
    // The blocker inside FillSourceList has ended by now. Without this one, dropping the choice
    // would start the view with source -1.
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
  SetupLayout->addWidget(Inv);
  auto* Display = new QGroupBox(QStringLiteral("Display options"), Setup);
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
  SetupLayout->addWidget(Display);
  auto* Numbers = new QWidget(Setup);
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
  SetupLayout->addWidget(Numbers);
  SetupLayout->addStretch(1);
  auto* OkPanel = new QWidget(TraceBox);
  OkPanel->setObjectName(QStringLiteral("OKPanel"));
  auto* OL = new QVBoxLayout(OkPanel);
  OL->setContentsMargins(0, 6, 0, 6);
  OkButton = RunButton(OkPanel, "OkBitBtn", QStringLiteral("OK"));
  OL->addWidget(OkButton);
  OL->addStretch(1);
  // The settings take the panel's 250 pixels less the margins around them.
  new TTraceSideColumn(TL, Setup, OkPanel, 236);
  PL->addWidget(TraceBox);
  Row->addWidget(ParametersPanel);

  // The read-outs and run buttons, shown while a trace runs.
  RunPanel = new QWidget(this);
  RunPanel->setObjectName(QStringLiteral("RunPanel"));
  RunPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* RunLayout = new QVBoxLayout(RunPanel);
  auto* Trace = new QWidget;
  Trace->setObjectName(QStringLiteral("TracePanel"));
  auto* RL = new QVBoxLayout(Trace);
  RL->setContentsMargins(0, 0, 0, 0);
  SourceLabel = new QLabel(Trace);
  SourceLabel->setWordWrap(true);
  RL->addWidget(new QLabel(QStringLiteral("Source:"), Trace));
  RL->addWidget(SourceLabel);
  // Puts a caption above its read-out. The caption is copied into the label at once, so the
  // temporary string built for the distance unit below need not outlive the call.
  const auto Add = [&](const char* Caption, QLineEdit* E) {
    RL->addWidget(new QLabel(QString::fromLatin1(Caption), Trace));
    RL->addWidget(E);
  };
  Add("Ray ", RayNumEdit = ReadOut(Trace, "RayNumAdvEdit"));
  Add("Reflection ", ReflNumEdit = ReadOut(Trace, "ReflNumAdvEdit"));
  Add("Surface", SurfaceNoEdit = ReadOut(Trace, "SurfaceNoAdvEdit"));
  Add(("Distance (" + GetShortDimensionUnitName() + ")").c_str(),
      DistanceEdit = ReadOut(Trace, "DistanceAdvEdit"));
  Add("Time (ms)", TimeEdit = ReadOut(Trace, "TimeAdvEdit"));
  RL->addStretch(1);
  auto* Stop = new QWidget(RunPanel);
  Stop->setObjectName(QStringLiteral("STOPPanel"));
  auto* StopLayout = new QVBoxLayout(Stop);
  StopLayout->setContentsMargins(0, 6, 0, 0);
  SingleBackButton = RunButton(Stop, "SteepBackBitBtn", QStringLiteral("Single Back"));
  SingleForwardButton = RunButton(Stop, "SingleStepBitBtn", QStringLiteral("Single Forward"));
  StopButton = RunButton(Stop, "PleaseStopBitBtn", QStringLiteral("Stop"));
  SingleRayButton = RunButton(Stop, "SingleRayBitBtn", QStringLiteral("Single ray"));
  FreeRunButton = RunButton(Stop, "FreeRunBitBtn", QStringLiteral("Free run"));
  AbortButton = RunButton(Stop, "AbortBitBtn", QStringLiteral("Abort"));
  for (QPushButton* B : {SingleBackButton, SingleForwardButton, StopButton, SingleRayButton,
                         FreeRunButton, AbortButton})
    StopLayout->addWidget(B);
  StopLayout->addStretch(1);
  const QMargins RM = RunLayout->contentsMargins();
  // The panel's 130 pixels less its own margins: margins of 9 on both sides leave 112 for the
  // column.
  new TTraceSideColumn(RunLayout, Trace, Stop, 130 - RM.left() - RM.right());
  RunPanel->hide();
  Row->addWidget(RunPanel);

  // Menus: the view commands, and the run commands while a trace runs.
  QMenu* M = Bar->addMenu(QStringLiteral("3D_Investigate_Rays"));
  BuildRayViewMenu(M, F3DTrace, *FViewMenu, "Projection", [this] { UpdateCaption(); });
  FRunMenu = Bar->addMenu(QStringLiteral("Run"));
  // Adds a run command to the menu and to the form. Hiding the menu does not take the keys from
  // actions attached to the form, so the handler checks for itself that a trace is open.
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
  // Shown by StartTrace and hidden again by EndTrace.
  FRunMenu->menuAction()->setVisible(false);

  FRunTimer = new QTimer(this);
  // An interval of 0 fires whenever the event loop has nothing else waiting, so batches follow
  // each other quickly while clicks and repaints still get their turn.
  FRunTimer->setInterval(0);
  connect(FRunTimer, &QTimer::timeout, this, &TItraceForm::Tick);
  // Started by closeEvent when a run is still active. It polls until the run has ended and then
  // closes again, through the frame if the form sits in one.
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
  // During a trace the view belongs to the investigation and must not be set up again.
  connect(SourceComboBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!FSourceHasBeenSelected) InitView();
  });

  LoadDefaults();
  FHasSources = SourceList != nullptr && SourceList->Count() > 0;
  if (FHasSources) {
    FillSourceList();
    SourceComboBox->setCurrentIndex(0);
    // Called outright: the first item added to an empty box already becomes current while its
    // signals are blocked, so setting index 0 may report no change.
    InitView();
    UpdateCaption();
  } else {
    ShowMessageDlg("No sources defined, can't run Investigate Trace Rays", TMsgDlgType::mtError, mbOK);
  }
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth + RunPanel->sizeHint().width(),
           SetupParameters.UserSpecMDIHeight);
  else
    resize(617 + 250, 564);
}

// Stops the timer before members go. An open trace is ended here, while the panels and the view
// still exist, so that the closing hook is called for it too.
TItraceForm::~TItraceForm() {
  FRunTimer->stop();
  if (FSourceHasBeenSelected) EndTrace();
}

void TItraceForm::LoadDefaults() {
  int Method = 1;
  if (RoomSetup != nullptr) {
    // The value indexes the three buttons, so it is forced into range: a stored 5 becomes 2.
    // Without a room setup the method stays at 1, the choice "Actual".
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

// Items stand in the order of the source list, so the box's current index serves directly as the
// source index. Signals are blocked because clearing and refilling would otherwise set up the view
// anew in between.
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

// The order of the checks matters. Refusals before the PrepareRun hook cost nothing, but once it
// has granted the run, each way out must reach AfterRun, either here or later through EndTrace.
void TItraceForm::StartTrace() {
  // Takes the focus from a box still being edited, which makes a number box take up its typed text
  // before the values are read.
  setFocus();
  const int Source = SourceComboBox->currentIndex();
  // With nothing chosen the index is -1 and this check is passed over; that case is reported
  // further down.
  if (Source >= 0 && SourceList != nullptr && !SourceList->InsideRoom(Source)) {
    ShowMessageDlg("Source: " + std::to_string(SourceList->GetUserNo(Source)) +
                       " is located outside the room - correct source position!",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  // Stands before the hook, so that a second start during a trace does not ask for permission
  // twice.
  if (FSourceHasBeenSelected) return;
  // A hook that is not set counts as consent. One that returns false ends the start without a
  // message from here.
  if (FHooks.PrepareRun && !FHooks.PrepareRun()) return;
  if (Source < 0) {
    ShowMessageDlg("You will need to select a source - in the investigate parameters box!",
                   TMsgDlgType::mtError, mbOK);
    // The run was granted: hand it back, or the room-changing commands stay off.
    if (FHooks.AfterRun) FHooks.AfterRun();
    return;
  }
  // Needed again although a source change also does it, since the redraw, buffer and lost-rays
  // settings may have been altered since then.
  InitView();
  // The first ray cannot lie beyond the last: with 200 rays and a start at 500, the start becomes
  // 200.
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
  // The investigation is given this form's view to draw in, so it must be gone before the view is;
  // EndTrace sees to that.
  FInv = std::make_unique<TRayInvestigation>(*F3DTrace, TTraceRoom::FromRoomModel(), S);
  // From here until EndTrace the trace counts as open, whether it is stepping, running or waiting.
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
  // The run buttons need more height than the OK button: a window tiled low grows to them.
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
      Sub != nullptr && !Sub->isMaximized() && !Sub->isMinimized()) {
    const QSize Need = minimumSizeHint().expandedTo(minimumSize());
    if (width() < Need.width() || height() < Need.height()) {
      // The frame is larger than the form by its title and borders, so it grows by the missing
      // amount, not to the needed size. A form of 400 x 300 that needs 400 x 520 makes the frame
      // 220 higher.
      Sub->resize(Sub->size() + (size().expandedTo(Need) - size()));
      KeepInsideMdiArea(Sub);
    }
  }
}

// Copies the investigation's current values to the boxes. Handlers call it before EndTrace, which
// discards the investigation.
void TItraceForm::ShowReadOuts() {
  if (FInv == nullptr) return;
  RayNumEdit->setText(QString::number(FInv->RayNum));
  ReflNumEdit->setText(QString::number(FInv->ReflNum));
  SurfaceNoEdit->setText(QString::fromStdString(FInv->SurfaceText));
  DistanceEdit->setText(QString::number(RoundToUserUnits(FInv->Distance)));
  // Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
  TimeEdit->setText(QString::number(std::round(FInv->TimeMs * 10) / 10));
}

// Stop and Abort are left out and stay usable during a run.
void TItraceForm::DisableStepButtons() {
  for (QPushButton* B : {SingleBackButton, SingleForwardButton, SingleRayButton, FreeRunButton})
    B->setEnabled(false);
}

void TItraceForm::EnableStepButtons() {
  // Clearing the stop request belongs here, because this is where a trace becomes ready for its
  // next command.
  FPleaseStop = false;
  for (QPushButton* B : {SingleBackButton, SingleForwardButton, SingleRayButton, FreeRunButton})
    B->setEnabled(true);
}

// Runs at once, without the timer. A false result means that there is nothing further to step to,
// and the trace is closed.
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

// Does not end the trace, whatever the investigation answers, so the buttons need no switching.
void TItraceForm::SingleBack() {
  if (FInv == nullptr || FMode != TMode::Idle) return;
  FInv->SingleBack();
  ShowReadOuts();
}

void TItraceForm::SingleRay() {
  if (FInv == nullptr || FMode != TMode::Idle) return;
  DisableStepButtons();
  FInv->ReplayStored();
  // A new ray is begun only if none is under way. When none can be started, the trace is over and
  // the parameters return.
  if (!FPleaseStop && !FInv->RayInProgress && !FInv->StartRayIfIdle()) {
    ShowReadOuts();
    EndTrace();
    return;
  }
  ShowReadOuts();
  // The work itself is left to Tick; leaving Idle is what makes it go on and what blocks the other
  // step commands meanwhile.
  FMode = TMode::SingleRay;
  FRunTimer->start();
}

// Like SingleRay up to the start, but with FMode telling Tick to carry on over the end of a ray.
// If no ray is in progress after the attempt to start one, the trace ends.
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

// One timer beat of a run: a batch limited by StepsPerTick, with its drawing bracketed by
// BeginBatch and EndBatch. While the batch reports Going, the timer stays on. A stop request skips
// the batch and goes straight to the end of the operation.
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

// Ends the run but not necessarily the trace. After a stop or a completed ray the investigation is
// kept, so the user can step or run on from there; after an abort it is closed.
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
  // Ignored when idle: a request left standing would make the next FreeRun end the trace instead
  // of running it.
  if (FMode != TMode::Idle) FPleaseStop = true;
}

// With no run active the trace ends at once. Otherwise the flags are left for the next tick, which
// reaches EndTrace through FinishOperation, so the investigation is not destroyed in the middle of
// a batch.
void TItraceForm::AbortTrace() {
  FPleaseStop = true;
  FAbortingTrace = true;
  if (FMode == TMode::Idle) EndTrace();
}

// The single way out of an open trace. The first line makes repeated calls harmless, so closeEvent
// and the destructor can both lead here.
void TItraceForm::EndTrace() {
  if (!FSourceHasBeenSelected) return;
  FPleaseStop = true;
  FRunTimer->stop();
  FMode = TMode::Idle;
  if (FInv != nullptr) FInv->StopTrace();
  // Discarded after StopTrace and before the view is cleared, so nothing is left that could draw
  // into it.
  FInv.reset();
  RunPanel->hide();
  FRunMenu->menuAction()->setVisible(false);
  ParametersPanel->show();
  // Reset before the hook, so that code called from there already finds the trace closed and
  // AfterRun comes once per granted run.
  FSourceHasBeenSelected = false;
  if (FHooks.AfterRun) FHooks.AfterRun();
  F3DTrace->ClearRays();
  F3DTrace->Repaint();
  F3DTrace->update();
}

void TItraceForm::PrintForm() {
  const bool Running = FRunTimer->isActive();
  // The timer pauses so that the picture does not change during printing. It restarts only if it
  // was running before and the run has not been ended in the meantime.
  FRunTimer->stop();
  F3DTrace->GPrint();
  if (Running && FMode != TMode::Idle) FRunTimer->start();
}

// Cycles the width through 1, 2, 3 and back: 1 % 3 + 1 = 2, 2 % 3 + 1 = 3, 3 % 3 + 1 = 1.
void TItraceForm::TogglePenWidth() { F3DTrace->SetPenWidth(F3DTrace->PenWidth() % 3 + 1); }

void TItraceForm::closeEvent(QCloseEvent* Event) {
  // Without an active run this ends an open trace at once, and FMode is Idle at the check below.
  // The second close, sent by the close timer, takes that path.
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
