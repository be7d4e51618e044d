/*
 * Builds and runs a window that animates billiard balls sent out from a chosen source, with a
 * settings column beside the 3D view. The settings are gathered into one launch record, the view
 * is initialised from it, and a timer then asks the view for one front after another. Most
 * settings restart the balls through a shared handler, while the display settings go straight to
 * the view. Closing takes two passes: a first request only stops the steps and starts a second
 * timer, whose tick runs the closing hook and really closes the window. A refused or sourceless
 * start leaves by that same timer.
 */
#include "views/ui/RippleTankForm.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/ui/DropDownComboBox.h"
#include "core/ui/UiHelpers.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"
#include "views/ui/RippleTankView.h"

namespace telvo {

namespace {

// Button ids count up from 0 in item order, so checkedId() is the index of the chosen caption and
// -1 when nothing is checked. Launch and the enabling rules depend on this order: inserting an
// item in the middle shifts the meaning of the ids after it.
QButtonGroup* RadioGroup(QWidget* Parent, QVBoxLayout* Column, const char* Name, const char* Caption,
                         std::initializer_list<const char*> Items) {
  auto* Box = new QGroupBox(QString::fromUtf8(Caption), Parent);
  Box->setObjectName(QString::fromUtf8(Name));
  auto* L = new QVBoxLayout(Box);
  L->setContentsMargins(4, 2, 4, 2);
  L->setSpacing(0);
  auto* G = new QButtonGroup(Box);
  // The box and the group carry the same object name, so a lookup by name must also give the type.
  G->setObjectName(QString::fromUtf8(Name));
  int i = 0;
  for (const char* Item : Items) {
    auto* R = new QRadioButton(QString::fromUtf8(Item), Box);
    L->addWidget(R);
    G->addButton(R, i++);
  }
  Column->addWidget(Box);
  return G;
}

// A caption over its control.
template <class T>
T* Labelled(QVBoxLayout* Column, QWidget* Parent, const char* Name, const char* Caption, const char* Unit = nullptr) {
  // Caption, control and optional unit share one row, and the stretch of 1 gives the control the
  // spare width.
  auto* Row = new QHBoxLayout;
  Row->addWidget(new QLabel(QString::fromUtf8(Caption), Parent));
  auto* C = new T(Parent);
  C->setObjectName(QString::fromUtf8(Name));
  Row->addWidget(C, 1);
  if (Unit != nullptr) Row->addWidget(new QLabel(QString::fromUtf8(Unit), Parent));
  Column->addLayout(Row);
  return C;
}

}  // namespace

QAction* T_FormRippleTank3d::Action(const char* ObjectName) const {
  return FindNamedAction(FActions, QString::fromUtf8(ObjectName));
}

// The controls are built first, then PrepareRun is asked, and only with its consent and at least
// one source is the view created. Either refusal returns early with CloseTimer running: the window
// cannot close itself from its own constructor, so it goes at the first tick of the event loop.
// Until then there is no view, which is why the handlers test for it.
T_FormRippleTank3d::T_FormRippleTank3d(TRippleTankHooks Hooks, QWidget* Parent)
    : QWidget(Parent), FHooks(std::move(Hooks)) {
  setObjectName(QStringLiteral("_FormRippleTank3d"));
  setWindowTitle(QStringLiteral("3D Ripple Tank"));
  setAttribute(Qt::WA_DeleteOnClose);
  Timer1 = new QTimer(this);
  // 40 ms allows at most 25 steps a second; Timer1Timer may lengthen this for slow scenes.
  Timer1->setInterval(40);
  CloseTimer = new QTimer(this);
  CloseTimer->setInterval(40);
  connect(Timer1, &QTimer::timeout, this, &T_FormRippleTank3d::Timer1Timer);
  connect(CloseTimer, &QTimer::timeout, this, &T_FormRippleTank3d::CloseTimerTimer);

  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* MainMenu = new QMenuBar(this);
  Layout->setMenuBar(MainMenu);
  // The settings column: the settings in a scroll box and the run buttons in their own panel.
  FSettingsSide = new QWidget(this);
  FSettingsSide->setObjectName(QStringLiteral("SettingsSide"));
  FSideLayout = new QVBoxLayout(FSettingsSide);
  FSideLayout->setContentsMargins(0, 0, 0, 0);
  FSideLayout->setSpacing(0);
  auto* Scroll = new QScrollArea(FSettingsSide);
  Scroll->setObjectName(QStringLiteral("SettingsScrollBox"));
  FSettingsScroll = Scroll;
  auto* Column = new QWidget(Scroll);
  Column->setObjectName(QStringLiteral("SettingsPanel"));
  // Must exist before BuildSettings, which lays the run buttons into it.
  FStopPanel = new QWidget(FSettingsSide);
  FStopPanel->setObjectName(QStringLiteral("STOPPanel"));
  BuildSettings(Column);
  // Scrolling the column must not change a setting (each change restarts the balls).
  WheelOnlyWhenFocused(Column);
  Scroll->setWidget(Column);
  Scroll->setWidgetResizable(true);
  Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The horizontal scroll bar is off, so the width must hold the whole column and the vertical
  // bar. A 200 px column with a 16 px bar gives 220 px.
  FSettingsSide->setFixedWidth(Column->sizeHint().width() + Scroll->verticalScrollBar()->sizeHint().width() + 4);
  FSideLayout->addWidget(Scroll);
  FSideLayout->addWidget(FStopPanel);

  TimerCounts = 0;
  DampingIndBAdvSpinEdit->setValue(60);
  MayRun = true;
  UpdatingSourceCombobox = false;
  // A missing PrepareRun hook counts as consent. The result is kept because CloseTimerTimer calls
  // AfterRun only after a granted start.
  MayRun = !FHooks.PrepareRun || FHooks.PrepareRun();
  if (!MayRun) {
    CloseTimer->start();
    return;
  }
  // The hook has already agreed here, so AfterRun still runs when this window closes.
  if (SourceList == nullptr || SourceList->Count() == 0) {
    ShowMessageDlg("No sources defined, can't play 3D Billiard!", TMsgDlgType::mtError, mbOK);
    CloseTimer->start();
    return;
  }
  ReflectorsOnlyCheckBox->setEnabled(ReflectorSurfacesList != nullptr && ReflectorSurfacesList->Count() > 0);
  _3DRippleTank = new T_3DRippleTank(this);
  _3DRippleTank->FitRoomAtFirstSize = true;
  // The title is read when the view asks for it, so later caption changes are included. Capturing
  // this is sound because the view is a child of the form.
  _3DRippleTank->OwnerCaption = [this] { return windowTitle().toStdString(); };
  Layout->insertWidget(0, _3DRippleTank, 1);
  Layout->addWidget(FSettingsSide);
  // Comes after the view is created, because the menu takes its initial check marks from it.
  BuildMenu(MainMenu);
  ScaleBallsAdvSpinEdit->setValue(_3DRippleTank->BallScale());
  FormName = "3D Billiard";
  FillSourceList();
  ShowAbsorptionCheckbox->setChecked(_3DRippleTank->ShowAbsorption());
  ShowAbsorptionChanged();
  _3DRippleTank->ShowInteriorExteriorModeAndRepaint(true, true);
  UpdateCaption();
  Quit = false;
  // setChecked does not emit idClicked and setValue does not emit editingFinished, so none of
  // these defaults launches anything. The single launch is the SourceComboBoxChange call below,
  // which therefore has to follow them.
  RayOrientationRadioGroup->button(2)->setChecked(true);
  // The room's method is capped at the last button: 3 would select 2, "Full scatter". Without a
  // room setup it is 1, "Actual".
  DiffusionRadioGroup->button(RoomSetup ? std::min<int>(RoomSetup->DiffusionMethod, 2) : 1)->setChecked(true);
  NBallsAdvSpinEdit->setValue(5000);
  MaxReflOrderAdvSpinEdit->setValue(100000);
  DeltaWaveDistanceAdvSpinEdit->setValue(0.1);
  RippleIsDone = true;
  SourceComboBoxChange();
  // The colour-scale list comes last: the first launch has the default scale.
  std::vector<std::string> Scales;
  ListFolderFiles(GetCommonDataFolder(), "*.clr", true, true, Scales);
  {
    // The first item added to an empty combo box becomes current and would emit
    // currentTextChanged, making the view read a colour file for every such change. With signals
    // blocked, the selected name reaches the view with the next Launch instead.
    const QSignalBlocker B(ColourScaleAdvComboBox);
    for (const std::string& S : Scales) ColourScaleAdvComboBox->addItem(QString::fromStdString(S));
    SelectComboText(QString::fromStdString(SetupParameters.ColorScale.Name.Text()), ColourScaleAdvComboBox, true);
  }
  // The configured or default size is meant for the view, so the settings column is added to the
  // width.
  const int ColumnWidth = FSettingsSide->width();
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth + ColumnWidth, SetupParameters.UserSpecMDIHeight);
  else
    resize(700 + ColumnWidth, 560);
}

// Creates the settings in the given column and the run buttons in FStopPanel, then connects them.
// This runs before the view exists, so a handler that uses the view must accept a null pointer.
void T_FormRippleTank3d::BuildSettings(QWidget* Column) {
  auto* L = new QVBoxLayout(Column);
  L->setContentsMargins(4, 4, 4, 4);
  L->setSpacing(3);
  DiffusionRadioGroup = RadioGroup(Column, L, "DiffusionRadioGroup", "Surface scattering",
                                   {"None (s=0)", "Actual", "Full scatter (S=1)"});
  RelSourceOrientCheckBox = new QCheckBox(QStringLiteral("Radiation rel. to source "), Column);
  RelSourceOrientCheckBox->setObjectName(QStringLiteral("RelSourceOrientCheckBox"));
  L->addWidget(RelSourceOrientCheckBox);
  RayOrientationRadioGroup =
      RadioGroup(Column, L, "RayOrientationRadioGroup", "Radiation", {"XZ", "YZ", "XY", "3D Random"});
  auto* SourceBox = new QGroupBox(QStringLiteral("Source"), Column);
  auto* SL = new QVBoxLayout(SourceBox);
  SL->setContentsMargins(4, 2, 4, 2);
  // The source list is read afresh whenever it drops down; leaving it with nothing chosen
  // chooses the first source.
  auto* Sources = new TDropDownComboBox(SourceBox);
  Sources->OnDropDown = [this] { FillSourceList(); };
  Sources->ChooseFirstOnLeave = true;
  SourceComboBox = Sources;
  SourceComboBox->setObjectName(QStringLiteral("SourceComboBox"));
  SL->addWidget(SourceComboBox);
  L->addWidget(SourceBox);
  NBallsAdvSpinEdit = Labelled<QSpinBox>(L, Column, "NBallsAdvSpinEdit", "Billard Balls");
  NBallsAdvSpinEdit->setRange(1, 10000000);
  NBallsAdvSpinEdit->setSingleStep(10);
  ScaleBallsAdvSpinEdit = Labelled<QDoubleSpinBox>(L, Column, "ScaleBallsAdvSpinEdit", "Ball size", "mm");
  ScaleBallsAdvSpinEdit->setRange(0.1, 50);
  ScaleBallsAdvSpinEdit->setDecimals(1);
  DeltaWaveDistanceAdvSpinEdit =
      Labelled<QDoubleSpinBox>(L, Column, "DeltaWaveDistanceAdvSpinEdit", "Dist. per update", "m");
  DeltaWaveDistanceAdvSpinEdit->setRange(0.01, 100);
  DeltaWaveDistanceAdvSpinEdit->setDecimals(2);
  DeltaWaveDistanceAdvSpinEdit->setSingleStep(0.05);
  MaxReflOrderAdvSpinEdit = Labelled<QSpinBox>(L, Column, "MaxReflOrderAdvSpinEdit", "Max Refl. order");
  MaxReflOrderAdvSpinEdit->setRange(0, 100000000);
  DampingIndBAdvSpinEdit = Labelled<QDoubleSpinBox>(L, Column, "DampingIndBAdvSpinEdit", "Max Decay", "dB");
  DampingIndBAdvSpinEdit->setRange(1, 100);
  DampingIndBAdvSpinEdit->setDecimals(1);
  ReflectorsOnlyCheckBox = new QCheckBox(QStringLiteral("Reflectors only"), Column);
  ReflectorsOnlyCheckBox->setObjectName(QStringLiteral("ReflectorsOnlyCheckBox"));
  L->addWidget(ReflectorsOnlyCheckBox);

  auto* Absorption = new QGroupBox(QStringLiteral("Absorption"), Column);
  auto* AL = new QVBoxLayout(Absorption);
  AL->setContentsMargins(4, 2, 4, 2);
  ShowAbsorptionCheckbox = new QCheckBox(QStringLiteral("Show absorption"), Absorption);
  ShowAbsorptionCheckbox->setObjectName(QStringLiteral("ShowAbsorptionCheckbox"));
  AL->addWidget(ShowAbsorptionCheckbox);
  // Id 2, "Octave band", is the one choice that enables the frequency list; the other handlers
  // test for that number.
  FreqAvgRadioGroup = RadioGroup(Absorption, AL, "FreqAvgRadioGroup", "", {"Linear", "A-weighted", "Octave band"});
  FreqAvgRadioGroup->button(0)->setChecked(true);
  FrequencyBandComboBox = new QComboBox(Absorption);
  FrequencyBandComboBox->setObjectName(QStringLiteral("FrequencyBandComboBox"));
  for (const char* B : {"63 Hz", "125 Hz", "250 Hz", "500 Hz", "1000 Hz", "2000 Hz", "4000 Hz", "8000 Hz"})
    FrequencyBandComboBox->addItem(QString::fromUtf8(B));
  // Index 4 is 1000 Hz. The index, not the frequency, is what Launch and SetStrengthDisplay
  // receive.
  FrequencyBandComboBox->setCurrentIndex(4);
  AL->addWidget(FrequencyBandComboBox);
  AL->addWidget(new QLabel(QStringLiteral("Colour Scale"), Absorption));
  ColourScaleAdvComboBox = new QComboBox(Absorption);
  ColourScaleAdvComboBox->setObjectName(QStringLiteral("ColourScaleAdvComboBox"));
  AL->addWidget(ColourScaleAdvComboBox);
  SphericalDecayCheckbox = new QCheckBox(QStringLiteral("Spherical decay"), Absorption);
  SphericalDecayCheckbox->setObjectName(QStringLiteral("SphericalDecayCheckbox"));
  AL->addWidget(SphericalDecayCheckbox);
  L->addWidget(Absorption);

  L->addStretch(1);

  auto* Buttons = new QGridLayout(FStopPanel);
  Buttons->setContentsMargins(4, 2, 4, 2);
  Buttons->setSpacing(2);
  const auto Button = [&](const char* Name, const QString& Caption, int Row, int Col, int Span = 1) {
    auto* B = new QPushButton(Caption, FStopPanel);
    B->setObjectName(QString::fromUtf8(Name));
    Buttons->addWidget(B, Row, Col, 1, Span);
    return B;
  };
  QPushButton* RestartAndRun = Button("Button5", QStringLiteral("Restart and run"), 0, 0);
  QPushButton* Restart = Button("Button2", QStringLiteral("Restart"), 0, 1);
  QPushButton* Single = Button("Button3", QStringLiteral("Single step"), 1, 0);
  QPushButton* RunButton = Button("Button4", QStringLiteral("Run"), 1, 1);
  QPushButton* StopButton = Button("PleaseStopBitBtn", QString(), 2, 0, 2);
  StopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  StopButton->setToolTip(QStringLiteral("Stop"));
  // Row 3 is empty and takes the spare height, so the buttons stay together at the top when the
  // panel is allowed to grow.
  Buttons->setRowStretch(3, 1);

  // Every setting restarts the balls.
  const auto Restarts = [this] { SourceComboBoxChange(); };
  // These connections use signals that follow user action, such as idClicked, clicked and
  // activated. Relaunch itself sets a radio button and the source index, and with signals such as
  // currentIndexChanged that would call the handler again.
  connect(DiffusionRadioGroup, &QButtonGroup::idClicked, this, Restarts);
  connect(RayOrientationRadioGroup, &QButtonGroup::idClicked, this, Restarts);
  connect(RelSourceOrientCheckBox, &QCheckBox::clicked, this, Restarts);
  connect(SourceComboBox, &QComboBox::activated, this, Restarts);
  // editingFinished waits for Enter or loss of focus, so typing 5000 does not launch 5, 50 and 500
  // balls on the way.
  connect(NBallsAdvSpinEdit, &QSpinBox::editingFinished, this, Restarts);
  connect(DeltaWaveDistanceAdvSpinEdit, &QDoubleSpinBox::editingFinished, this, Restarts);
  connect(MaxReflOrderAdvSpinEdit, &QSpinBox::editingFinished, this, Restarts);
  connect(DampingIndBAdvSpinEdit, &QDoubleSpinBox::editingFinished, this, Restarts);
  connect(ReflectorsOnlyCheckBox, &QCheckBox::clicked, this, Restarts);
  connect(SphericalDecayCheckbox, &QCheckBox::clicked, this, Restarts);
  // The same handler serves this button, because it relaunches with the timer started; "Restart"
  // goes to RestartOnce, which leaves the timer stopped.
  connect(RestartAndRun, &QPushButton::clicked, this, Restarts);
  connect(Restart, &QPushButton::clicked, this, &T_FormRippleTank3d::RestartOnce);
  connect(Single, &QPushButton::clicked, this, &T_FormRippleTank3d::SingleStep);
  connect(RunButton, &QPushButton::clicked, this, &T_FormRippleTank3d::Run);
  connect(StopButton, &QPushButton::clicked, this, &T_FormRippleTank3d::Stop);
  // The absorption switch, averaging, band, colour scale and ball size are passed to the view
  // without a relaunch. Spherical decay is the exception in its group and restarts the balls
  // above.
  connect(ShowAbsorptionCheckbox, &QCheckBox::clicked, this, &T_FormRippleTank3d::ShowAbsorptionChanged);
  connect(FreqAvgRadioGroup, &QButtonGroup::idClicked, this, &T_FormRippleTank3d::FreqAvgRadioGroupClick);
  connect(FrequencyBandComboBox, &QComboBox::activated, this, &T_FormRippleTank3d::FreqAvgRadioGroupClick);
  connect(ColourScaleAdvComboBox, &QComboBox::currentTextChanged, this, [this](const QString& Name) {
    if (_3DRippleTank) _3DRippleTank->ReadColorFile(Name.toStdString());
  });
  connect(ScaleBallsAdvSpinEdit, &QDoubleSpinBox::valueChanged, this, [this](double V) {
    if (_3DRippleTank) _3DRippleTank->SetBallScale(static_cast<float>(V));
  });
}

// The actions use the view without a null test, so this may be called only once the view exists.
void T_FormRippleTank3d::BuildMenu(QMenuBar* Menu) {
  QMenu* M = Menu->addMenu(QStringLiteral("3D_Billiard"));
  M->setObjectName(QStringLiteral("N3DViewfunctions"));
  const auto Item = [&](const char* Name, const char* Caption, const QKeySequence& Key) {
    return AddNamedMenuItem(this, FActions, M, Name, Caption, Key);
  };
  const auto Check = [&](const char* Name, const char* Caption, const QKeySequence& Key, bool On) {
    QAction* A = Item(Name, Caption, Key);
    A->setCheckable(true);
    A->setChecked(On);
    return A;
  };
  // Op is captured by value because the connection outlives this call. The caption is refreshed
  // afterwards, as it shows the view angles.
  const auto ViewItem = [&](const char* Name, const char* Caption, const QKeySequence& Key, TViewOperation Op) {
    connect(Item(Name, Caption, Key), &QAction::triggered, this, [this, Op] {
      _3DRippleTank->ChangeViewHere(Op);
      UpdateCaption();
    });
  };
  for (const TViewMenuItem& I : ViewMoveMenuItems()) ViewItem(I.Name, I.Caption, I.Key, I.Operation);
  ViewItem("ZoomOut", "Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_U), TViewOperation::cvZoomOut);
  ViewItem("ZoomIn", "Zoom In", QKeySequence(Qt::CTRL | Qt::Key_I), TViewOperation::cvZoomIn);
  M->addSeparator();
  QAction* Small = Check("SmallSteps", "Small steps", QKeySequence(Qt::Key_S), _3DRippleTank->GetSmallSteps());
  QAction* Persp = Check("Projection", "Perspective", QKeySequence(Qt::Key_P), _3DRippleTank->GetProjection());
  QAction* Axes = Check("ShowCoordinateSystem", "Show coordinate system", QKeySequence(Qt::Key_X), _3DRippleTank->XYZ());
  QAction* Toggle = Item("ToggleInteriorExterior1", "Toggle Interior/Exterior.....", QKeySequence(Qt::Key_T));
  QAction* Order = Item("ToggleEarlyColourOrder", "Toggle early colour order", QKeySequence(Qt::Key_O));
  M->addSeparator();
  ViewItem("NextView", "Next View", QKeySequence(Qt::Key_Space), TViewOperation::cvNextView);
  ViewItem("PreviousView", "Previous View", QKeySequence(Qt::SHIFT | Qt::Key_Space), TViewOperation::cvPreviousView);
  QAction* InsertFirst = Item("Insertviewfirstinlist1", "Insert view first in list", QKeySequence(Qt::Key_Home));
  QAction* Add = Item("AddViewToList", "Add View to list", QKeySequence(Qt::Key_Insert));
  QAction* Delete = Item("Deleteviewfromlist1", "Delete view from list", QKeySequence(Qt::Key_Delete));
  QAction* Reset = Item("Resetviewlist1", "Reset view list", QKeySequence(Qt::CTRL | Qt::Key_Delete));
  M->addSeparator();
  QAction* Copy = Item("MetaFileIt1", "Copy to clipboard", QKeySequence(Qt::CTRL | Qt::Key_C));

  connect(Small, &QAction::triggered, this, [this](bool On) { _3DRippleTank->SetSmallSteps(On); });
  connect(Persp, &QAction::triggered, this, [this](bool On) {
    _3DRippleTank->SetProjection(On);
    _3DRippleTank->Repaint();
    UpdateCaption();
  });
  connect(Axes, &QAction::triggered, this, [this](bool On) { _3DRippleTank->SetXYZ(On); });
  connect(Toggle, &QAction::triggered, this, [this] {
    // Cycles through four states passed as two flags: 0 gives true/true, 1 true/false, 2
    // false/true and 3 false/false, then back to 0.
    ShowinteriorExteriorMode = (ShowinteriorExteriorMode + 1) % 4;
    _3DRippleTank->ShowInteriorExteriorModeAndRepaint(ShowinteriorExteriorMode < 2, ShowinteriorExteriorMode % 2 == 0);
  });
  connect(Order, &QAction::triggered, this, [this] { _3DRippleTank->ToggleSetLowOrder(); });
  ConnectViewListActions(this, [this] { return _3DRippleTank; }, InsertFirst, Add, Delete, Reset,
                         [this] { UpdateCaption(); });
  connect(Copy, &QAction::triggered, this, [this] {
    // The steps are held while the picture is copied and resume only if they were running before.
    const bool Running = Timer1->isActive();
    Timer1->stop();
    _3DRippleTank->MetaFileIt();
    if (Running) Timer1->start();
  });
}

void T_FormRippleTank3d::UpdateCaption() {
  setWindowTitle(QString::fromStdString(FormName + (_3DRippleTank ? _3DRippleTank->GetAnglesCaption() : std::string())));
}

// Refills the list in SourceList order, so a combo index is also a source index, which Launch and
// Relaunch rely on. The selection is kept by position, not by source: with index 3 chosen and
// three sources left, it falls back to 0. An empty source list leaves the box empty with index -1.
void T_FormRippleTank3d::FillSourceList() {
  const QSignalBlocker B(SourceComboBox);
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

// Takes a snapshot of the controls; later edits have no effect on it, so a changed setting needs a
// new launch.
TRippleTankLaunch T_FormRippleTank3d::Launch() const {
  TRippleTankLaunch L;
  L.WhichFront = RayOrientationRadioGroup->checkedId();
  L.SourceItemNo = SourceComboBox->currentIndex();
  // checkedId() is -1 with nothing checked, which would become 255 in a uint8_t; the lower limit
  // makes it 0.
  L.DiffusionMethod = static_cast<uint8_t>(std::max(0, DiffusionRadioGroup->checkedId()));
  L.NRays = NBallsAdvSpinEdit->value();
  L.MaxReflOrder = MaxReflOrderAdvSpinEdit->value();
  L.DeltaStep = static_cast<float>(DeltaWaveDistanceAdvSpinEdit->value());
  // The box is disabled when the room has no reflector surfaces, and its check mark is then
  // ignored.
  L.ReflectorsOnly = ReflectorsOnlyCheckBox->isEnabled() && ReflectorsOnlyCheckBox->isChecked();
  L.MinStrengthIndB = static_cast<float>(DampingIndBAdvSpinEdit->value());
  L.RaysRelSource = RelSourceOrientCheckBox->isChecked();
  L.SphericalDecay = SphericalDecayCheckbox->isChecked();
  L.FreqAveraging = std::max(0, FreqAvgRadioGroup->checkedId());
  L.FrequencyBand = FrequencyBandComboBox->currentIndex();
  L.ColorFileName = ColourScaleAdvComboBox->currentText().toStdString();
  return L;
}

// Both callers first make sure that the view exists and SourceList is not empty; this method
// relies on it. StartTimer decides whether the balls go on moving or wait for single steps.
void T_FormRippleTank3d::Relaunch(bool StartTimer) {
  Timer1->stop();
  if (SourceComboBox->currentIndex() < 0) SourceComboBox->setCurrentIndex(0);
  const int Source = SourceComboBox->currentIndex();
  const TAbstractSourceObj* S = SourceList->Source(Source);
  // Only point sources keep the chosen radiation plane; any other source is switched to "3D
  // Random". This has to precede Launch(), which reads the checked button.
  if (!dynamic_cast<const TAPointSourceObj*>(S)) RayOrientationRadioGroup->button(3)->setChecked(true);
  // The view receives the address of Quit, which Timer1Timer examines after each step. When the
  // result is false the timer stays stopped, whatever StartTimer says.
  const bool Inside = _3DRippleTank->InitializeWaveFront(Launch(), &Quit);
  if (Inside && StartTimer) Timer1->start();
}

// The flag turns away a call that arrives while a relaunch is still under way. The focus is noted
// beforehand and given back afterwards, but only to a widget of this form, so that a relaunch does
// not pull the keyboard from another window.
void T_FormRippleTank3d::SourceComboBoxChange() {
  if (_3DRippleTank == nullptr || SourceList == nullptr || SourceList->Count() == 0 || UpdatingSourceCombobox) return;
  QWidget* Focused = QApplication::focusWidget();
  UpdatingSourceCombobox = true;
  Relaunch(true);
  UpdatingSourceCombobox = false;
  if (Focused != nullptr && isAncestorOf(Focused)) Focused->setFocus();
}

// Relaunches with the timer stopped and draws one front, so the new start is visible and can be
// followed with SingleStep or Run.
void T_FormRippleTank3d::RestartOnce() {
  if (_3DRippleTank == nullptr || SourceList == nullptr || SourceList->Count() == 0) return;
  Relaunch(false);
  _3DRippleTank->DrawNextFront();
}

void T_FormRippleTank3d::SingleStep() {
  if (_3DRippleTank) _3DRippleTank->DrawNextFront();
}

// Continues from the present state of the balls, since nothing is initialised here.
void T_FormRippleTank3d::Run() {
  if (_3DRippleTank) Timer1->start();
}

void T_FormRippleTank3d::Stop() { Timer1->stop(); }

void T_FormRippleTank3d::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  ArrangeSettingsColumn();
}

// Called at every resize. The limit is the sum of both heights: with 600 px of settings and 77 px
// of buttons, 676 px is too short and 677 px is enough.
void T_FormRippleTank3d::ArrangeSettingsColumn() {
  if (FSettingsSide == nullptr) return;
  // Too short for both: the run buttons stand on top (77 px at 96 dpi) and the settings scroll
  // below them; else the settings stand on top at their own height and the buttons below.
  const int Settings = FSettingsScroll->widget()->sizeHint().height() + 2 * FSettingsScroll->frameWidth();
  // Scales with the screen: 77 px at 96 dpi becomes 115.5, rounded to 116, at 144 dpi.
  const int Stop = static_cast<int>(std::lround(77 * logicalDpiY() / 96.0));
  const bool Short = FSettingsSide->height() < Settings + Stop;
  // Taking both out and adding them again is what changes their order; removeWidget neither
  // deletes nor hides them.
  FSideLayout->removeWidget(FStopPanel);
  FSideLayout->removeWidget(FSettingsScroll);
  if (Short) {
    FStopPanel->setFixedHeight(Stop);
    // setFixedHeight in the other branch sets both minimum and maximum, so both must be released
    // here or the scroll box could not shrink. The other branch does the same for the button
    // panel.
    FSettingsScroll->setMinimumHeight(0);
    FSettingsScroll->setMaximumHeight(QWIDGETSIZE_MAX);
    FSideLayout->addWidget(FStopPanel);
    FSideLayout->addWidget(FSettingsScroll, 1);
  } else {
    FStopPanel->setMinimumHeight(0);
    FStopPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    FSettingsScroll->setFixedHeight(Settings);
    FSideLayout->addWidget(FSettingsScroll);
    FSideLayout->addWidget(FStopPanel, 1);
  }
}

// Draws one front per tick. RippleIsDone drops a tick that arrives while a step is still being
// drawn, so steps never nest.
void T_FormRippleTank3d::Timer1Timer() {
  if (!RippleIsDone || _3DRippleTank == nullptr) return;
  ++TimerCounts;
  // The first ticks are passed over, then the time from tick 20 to tick 21 is taken as the real
  // pace. With 700 ms the interval becomes 500 ms; with 100 ms it stays as it is.
  if (TimerCounts == 20) ATime = Now();
  if (TimerCounts == 21) {
    const auto t = std::chrono::duration_cast<std::chrono::milliseconds>(Now() - ATime).count();
    if (t > 500)
      Timer1->setInterval(500);
    else if (t < 40)
      Timer1->setInterval(40);
  }
  RippleIsDone = false;
  _3DRippleTank->DrawNextFront();
  RippleIsDone = true;
  // Examined only after the step has returned, so the wave front is not initialised anew in the
  // middle of drawing. Quit is cleared first, or each later tick would relaunch again.
  if (Quit) {
    Quit = false;
    SourceComboBoxChange();
  }
}

// Also called directly by the constructor, because setChecked does not emit clicked. The frequency
// list needs both the absorption display and "Octave band".
void T_FormRippleTank3d::ShowAbsorptionChanged() {
  const bool On = ShowAbsorptionCheckbox->isChecked();
  if (_3DRippleTank) _3DRippleTank->SetShowAbsorption(On);
  for (QAbstractButton* B : FreqAvgRadioGroup->buttons()) B->setEnabled(On);
  ColourScaleAdvComboBox->setEnabled(On);
  SphericalDecayCheckbox->setEnabled(On);
  FrequencyBandComboBox->setEnabled(On && FreqAvgRadioGroup->checkedId() == 2);
}

void T_FormRippleTank3d::FreqAvgRadioGroupClick() {
  FrequencyBandComboBox->setEnabled(ShowAbsorptionCheckbox->isChecked() && FreqAvgRadioGroup->checkedId() == 2);
  if (_3DRippleTank)
    _3DRippleTank->SetStrengthDisplay(FreqAvgRadioGroup->checkedId(), FrequencyBandComboBox->currentIndex());
}

// The steps are held during printing so that the balls do not move on meanwhile.
void T_FormRippleTank3d::PrintForm() {
  if (_3DRippleTank == nullptr) return;
  Timer1->stop();
  _3DRippleTank->GPrint();
  Timer1->start();
}

void T_FormRippleTank3d::closeEvent(QCloseEvent* Event) {
  // A step in progress finishes first: the first request stops the steps and closes one
  // close-timer tick later.
  if (!FClosing) {
    Event->ignore();
    Timer1->stop();
    CloseTimer->start();
    return;
  }
  // Reached once CloseTimerTimer has set FClosing; WA_DeleteOnClose then deletes the form.
  Event->accept();
}

// FClosing must be set before close() is called, or closeEvent would refuse again and restart this
// timer. AfterRun is called at most once, and only if the start was granted.
void T_FormRippleTank3d::CloseTimerTimer() {
  CloseTimer->stop();
  FClosing = true;
  if (MayRun && !FAfterRunDone && FHooks.AfterRun) FHooks.AfterRun();
  FAfterRunDone = true;
  // Inside an MDI area the parent is the sub-window frame. Closing the frame also closes the form,
  // through closeEvent, and takes the frame away with it.
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    Sub->close();
  else
    close();
}

// The window deletes itself when closed, so the returned pointer holds only until then. A refused
// start also returns a window, which closes at the first CloseTimer tick.
T_FormRippleTank3d* OpenRippleTankWindow(QMdiArea* Area, TRippleTankHooks Hooks) {
  auto* Window = new T_FormRippleTank3d(std::move(Hooks));
  ShowInMdiArea(Area, Window);
  return Window;
}

}  // namespace telvo
