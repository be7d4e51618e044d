/*
 * Builds the import dialog, keeps its controls in step with a stored options file, and runs the
 * import by loading a shared library at run time. The constructor lays out the widgets and fills
 * them from the file, SetData then adapts them to the kind of input, and pressing OK passes the
 * control values to the library in one blocking call. During that call the library reports back
 * through plain callbacks whose UserData is the dialog. FInImport, FButtonIsCancel, Canceled and
 * FClosing together decide what a click or a close request does. Closing requests meet in
 * RequestClose, which waits for the import to return, may ask the user, and saves the options
 * before the dialog ends.
 */
#include "cadreader/ui/DxfParamsForm.h"

#include <dlfcn.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/MessageDlg.h"

namespace telvo {

namespace {

// Holds the one string shared by the setter and the getter of the library path. Being a
// function-local static it is constructed on first use, so it works even when called from another
// static's initialiser. Empty means that no override is set.
std::string& LibraryFileOverride() {
  static std::string File;
  return File;
}

// The library's calls back into the dialog, on this thread during the call.
void OnStatus(void* Form, int32_t Progress, const char* Text) {
  // A std::string must not be built from a null pointer, so a null text becomes an empty one here.
  static_cast<TDxfParamsForm*>(Form)->WMStatusString(Progress, Text ? Text : "");
}
void OnUnitPicked(void* Form, int32_t Unit) {
  static_cast<TDxfParamsForm*>(Form)->WMCheckEnforceUnitsAndChangeCustomUnits(Unit);
}
void OnFinished(void* Form) { static_cast<TDxfParamsForm*>(Form)->WMFinished(); }
// The library's messages go through the program's message helper.
int32_t OnQuestion(void*, const char* Text, int32_t MsgType, uint32_t Buttons) {
  // Translates the library's button bits one by one into the message helper's set, so Yes and No
  // together become mbYes | mbNo. The two sets of constants are kept apart and must not be passed
  // through unchanged.
  TMsgDlgButtons B = 0;
  if (Buttons & plangateButtonYes) B |= mbYes;
  if (Buttons & plangateButtonNo) B |= mbNo;
  if (Buttons & plangateButtonOk) B |= mbOK;
  if (Buttons & plangateButtonCancel) B |= mbCancel;
  // No recognised bit would leave the message without a button, so it falls back to OK.
  if (B == 0) B = mbOK;
  // A message type that matches none of the three tests is shown as a confirmation.
  const TMsgDlgType Type = MsgType == plangateMsgWarning       ? TMsgDlgType::mtWarning
                           : MsgType == plangateMsgError       ? TMsgDlgType::mtError
                           : MsgType == plangateMsgInformation ? TMsgDlgType::mtInformation
                                                               : TMsgDlgType::mtConfirmation;
  // A result other than Yes, No or OK is answered as Cancel, so the library gets a definite answer
  // whichever way the message was closed.
  switch (ShowMessageDlg(Text ? Text : "", Type, B)) {
    case mrYes: return plangateAnswerYes;
    case mrNo: return plangateAnswerNo;
    case mrOk: return plangateAnswerOk;
    default: return plangateAnswerCancel;
  }
}

// Decimals and range limit what the field can hold, not just what it shows: setValue rounds to the
// decimals and clamps to the range. With 2 decimals a loaded 1.234 becomes 1.23, and that is what
// is later read back and saved. The widget has no parent yet; adding it to a layout that belongs
// to a widget gives it one.
QDoubleSpinBox* SpinEdit(const char* Name, int Decimals, double Step, double Min, double Max) {
  auto* S = new QDoubleSpinBox;
  S->setObjectName(QString::fromUtf8(Name));
  S->setDecimals(Decimals);
  S->setSingleStep(Step);
  S->setRange(Min, Max);
  return S;
}

QCheckBox* CheckBox(const char* Name, const char* Caption) {
  auto* C = new QCheckBox(QString::fromUtf8(Caption));
  C->setObjectName(QString::fromUtf8(Name));
  return C;
}

QGroupBox* Group(const char* Name, const char* Caption) {
  auto* G = new QGroupBox(QString::fromUtf8(Caption));
  G->setObjectName(QString::fromUtf8(Name));
  return G;
}

}  // namespace

// An override wins as it stands; otherwise the path is built from the folder of the running
// executable, not from the current directory.
std::string PlangateLibraryFile() {
  if (!LibraryFileOverride().empty()) return LibraryFileOverride();
  return (QCoreApplication::applicationDirPath() + QStringLiteral("/libplangate.so")).toStdString();
}

// Takes effect at the next import, since RunImport asks for the path each time. The path must be
// absolute, because RunImport refuses one that does not begin with a slash. An empty string brings
// back the default.
void SetPlangateLibraryFile(const std::string& FileName) { LibraryFileOverride() = FileName; }

// Signals are connected before the options are loaded, so loading also drives the dependent
// states, such as the highlight on the clipping box. The file name is fixed here and used again by
// SaveOptions.
TDxfParamsForm::TDxfParamsForm(const std::string& OptionsFolder, QWidget* Parent)
    : QDialog(Parent), FOptionsFile(DxfParamsOptionsFile(OptionsFolder)) {
  setObjectName(QStringLiteral("DxfParamsForm"));
  setWindowTitle(QStringLiteral("DxfParamsForm"));
  // The layout belongs to the dialog, so widgets added through it and its nested layouts become
  // children in the dialog's widget tree, and Qt deletes them with it.
  auto* Main = new QVBoxLayout(this);

  // Tolerances, geometric rules and units.
  GeneralPanelPanel = new QWidget;
  GeneralPanelPanel->setObjectName(QStringLiteral("GeneralPanelPanel"));
  auto* General = new QHBoxLayout(GeneralPanelPanel);
  General->setContentsMargins(0, 0, 0, 0);
  GroupBox2 = Group("GroupBox2", "Allowable tolerances");
  {
    auto* L = new QGridLayout(GroupBox2);
    // Four decimals, not three: the small-tolerance preset of 0.0001 must survive the edit.
    PointMarginAdvSpinEdit = SpinEdit("PointMarginAdvSpinEdit", 4, 0.005, 0, 1000);
    MaxWarpAdvSpinEdit = SpinEdit("MaxWarpAdvSpinEdit", 4, 0.0025, 0, 1000);
    L->addWidget(new QLabel(QStringLiteral("Max. point margin")), 0, 0);
    L->addWidget(PointMarginAdvSpinEdit, 0, 1);
    L->addWidget(new QLabel(QStringLiteral("m")), 0, 2);
    L->addWidget(new QLabel(QStringLiteral("Max. warp")), 1, 0);
    L->addWidget(MaxWarpAdvSpinEdit, 1, 1);
    L->addWidget(new QLabel(QStringLiteral("m")), 1, 2);
    // The inner lambda copies Margin and Warp because it runs on a click, long after the
    // constructor's locals are gone. Rows start at 2 since the two edits take rows 0 and 1, and
    // each button spans the three columns.
    const auto Preset = [this, L](int Row, const char* Caption, double Margin, double Warp) {
      auto* B = new QPushButton(QString::fromUtf8(Caption));
      L->addWidget(B, Row, 0, 1, 3);
      connect(B, &QPushButton::clicked, this, [this, Margin, Warp] {
        PointMarginAdvSpinEdit->setValue(Margin);
        MaxWarpAdvSpinEdit->setValue(Warp);
      });
    };
    Preset(2, "Medium tolerances", 0.01, 0.005);
    Preset(3, "Large tolerances (fewer polygons)", 0.02, 0.02);
    Preset(4, "Small tolerances (for water tightness)", 0.0001, 0.001);
  }
  General->addWidget(GroupBox2);
  auto* RulesAndUnits = new QVBoxLayout;
  GroupBox3 = Group("GroupBox3", "Geometric rules");
  {
    auto* L = new QVBoxLayout(GroupBox3);
    GlueSurfacesCheckBox = CheckBox("GlueSurfacesCheckBox", "Glue surfaces");
    DontAllowSubtractivePolyFaceCheckBox = CheckBox("DontAllowSubtractivePolyFaceCheckBox",
                                                    "Don't allow subtractive PolyFace algorithm");
    L->addWidget(GlueSurfacesCheckBox);
    L->addWidget(DontAllowSubtractivePolyFaceCheckBox);
  }
  RulesAndUnits->addWidget(GroupBox3);
  GroupBox1 = Group("GroupBox1", "Units");
  {
    auto* L = new QVBoxLayout(GroupBox1);
    UnitComboBox = new QComboBox;
    UnitComboBox->setObjectName(QStringLiteral("UnitComboBox"));
    // The position in this list is the unit's identity: ScaleFactor uses it as an index into
    // DxfUnitFactors, the options store it, and the library reports a picked unit by it. Texts and
    // factors must keep the same order.
    for (const char* T : DxfUnitTexts) UnitComboBox->addItem(QString::fromUtf8(T));
    EnforceUnitsCheckBox = CheckBox("EnforceUnitsCheckBox", "Enforce Units");
    L->addWidget(UnitComboBox);
    L->addWidget(EnforceUnitsCheckBox);
    // The unit can be chosen only while it is enforced. The signal fires on a change of state
    // only, so the starting state of the list is set separately at the end of the constructor.
    connect(EnforceUnitsCheckBox, &QCheckBox::toggled, UnitComboBox, &QWidget::setEnabled);
    // Group boxes have no click handler of their own to connect to here, so the dialog watches
    // this one's events in eventFilter.
    GroupBox1->installEventFilter(this);
  }
  RulesAndUnits->addWidget(GroupBox1);
  General->addLayout(RulesAndUnits);
  Main->addWidget(GeneralPanelPanel);

  // Entities.
  EntitiesGroupBox = Group("EntitiesGroupBox", "Entities");
  {
    auto* L = new QVBoxLayout(EntitiesGroupBox);
    auto* Row = new QHBoxLayout;
    NCyliderAdvEdit = new QSpinBox;
    NCyliderAdvEdit->setObjectName(QStringLiteral("NCyliderAdvEdit"));
    // Fewer than three segments cannot enclose an area. The range also corrects loaded values: a
    // stored 2 becomes 3.
    NCyliderAdvEdit->setRange(3, 100000);
    auto* Label11 = new QLabel(QStringLiteral("Circles, cylinders, arches N = "));
    Label11->setObjectName(QStringLiteral("Label11"));
    auto* Label5 = new QLabel(QStringLiteral("per 360 degrees"));
    Label5->setObjectName(QStringLiteral("Label5"));
    Row->addWidget(Label11);
    Row->addWidget(NCyliderAdvEdit);
    Row->addWidget(Label5);
    Row->addStretch();
    L->addLayout(Row);
    ExcludeFrozenLayersCheckBox =
        CheckBox("ExcludeFrozenLayersCheckBox", "Exclude entities on frozen layers");
    L->addWidget(ExcludeFrozenLayersCheckBox);
    DXFGroupBox = Group("DXFGroupBox", "Select DXF specific entities settings");
    auto* D = new QVBoxLayout(DXFGroupBox);
    _3DPolyCheckBox = CheckBox("_3DPolyCheckBox",
                               "3DPoly (Accept closed Polyline as surface - re-import of "
                               "geometries once exported from Telvo)");
    D->addWidget(_3DPolyCheckBox);
    L->addWidget(DXFGroupBox);
  }
  Main->addWidget(EntitiesGroupBox);

  // Output formatting.
  UpperCaseLayerNamesGroupBox = Group("UpperCaseLayerNamesGroupBox", "Output formatting");
  {
    auto* L = new QVBoxLayout(UpperCaseLayerNamesGroupBox);
    UpperCaseLayerNamesCheckBox =
        CheckBox("UpperCaseLayerNamesCheckBox", "Force uppercase layer and surface names");
    RemoveUnusedPointsCheckBox =
        CheckBox("RemoveUnusedPointsCheckBox",
                 "Remove unused point definitions from result file (leaving this mark unchecked "
                 "might improve rendering in 3D OpenGL)");
    SketchUpCompatibleParFileCheckBox =
        CheckBox("SketchUpCompatibleParFileCheckBox", "Create SketchUp compatible .Par file");
    L->addWidget(UpperCaseLayerNamesCheckBox);
    L->addWidget(RemoveUnusedPointsCheckBox);
    L->addWidget(SketchUpCompatibleParFileCheckBox);
  }
  Main->addWidget(UpperCaseLayerNamesGroupBox);

  // Coordinate system and clipping, side by side.
  auto* Lower = new QHBoxLayout;
  CoordinateSystemGroupBox = Group("CoordinateSystemGroupBox", "Coordinate system");
  {
    auto* L = new QGridLayout(CoordinateSystemGroupBox);
    dxfCenterOrigioComboBox = new QComboBox;
    dxfCenterOrigioComboBox->setObjectName(QStringLiteral("dxfCenterOrigioComboBox"));
    // RunImport casts the list position straight to TdxfCenterOrigo, so these texts must stay in
    // the order of that enumeration.
    for (const char* T : DxfCenterOrigoTexts) dxfCenterOrigioComboBox->addItem(QString::fromUtf8(T));
    dxfCoordinateSystemComboBox = new QComboBox;
    dxfCoordinateSystemComboBox->setObjectName(QStringLiteral("dxfCoordinateSystemComboBox"));
    // The same holds for TCoordSys: SetData selects an entry by enumerator, such as csZXY, and
    // RunImport casts the position back.
    for (const char* T : DxfCoordSysTexts) dxfCoordinateSystemComboBox->addItem(QString::fromUtf8(T));
    InvertXAxisCheckBox = CheckBox("InvertXAxisCheckBox", "Invert x-axis");
    InvertYAxisCheckBox = CheckBox("InvertYAxisCheckBox", "Invert y-axis");
    InvertZAxisCheckBox = CheckBox("InvertZAxisCheckBox", "Invert z-axis");
    Button1 = new QPushButton(QStringLiteral("Reset coordinate system"));
    Button1->setObjectName(QStringLiteral("Button1"));
    L->addWidget(new QLabel(QStringLiteral("Centre of origin")), 0, 0);
    L->addWidget(dxfCenterOrigioComboBox, 0, 1, 1, 3);
    L->addWidget(new QLabel(QStringLiteral("Axis order")), 1, 0);
    L->addWidget(dxfCoordinateSystemComboBox, 1, 1, 1, 3);
    L->addWidget(InvertXAxisCheckBox, 2, 1);
    L->addWidget(InvertYAxisCheckBox, 2, 2);
    L->addWidget(InvertZAxisCheckBox, 2, 3);
    L->addWidget(Button1, 3, 0, 1, 4);
    connect(Button1, &QPushButton::clicked, this, [this] {
      InvertXAxisCheckBox->setChecked(false);
      InvertYAxisCheckBox->setChecked(false);
      InvertZAxisCheckBox->setChecked(false);
      dxfCoordinateSystemComboBox->setCurrentIndex(0);
      dxfCenterOrigioComboBox->setCurrentIndex(0);
    });
  }
  Lower->addWidget(CoordinateSystemGroupBox);
  ClippingGroupBox = Group("ClippingGroupBox", "Clipping");
  {
    auto* L = new QGridLayout(ClippingGroupBox);
    BoxClippingCheckBox = CheckBox("BoxClippingCheckBox", "Apply box clipping");
    L->addWidget(BoxClippingCheckBox, 0, 0, 1, 3);
    // All six limits share one range, so OrderedBox can swap a minimum and a maximum without
    // either being clamped.
    MinXAdvSpinEdit = SpinEdit("MinXAdvSpinEdit", 2, 0.1, -1e7, 1e7);
    MinYAdvSpinEdit = SpinEdit("MinYAdvSpinEdit", 2, 0.1, -1e7, 1e7);
    MinZAdvSpinEdit = SpinEdit("MinZAdvSpinEdit", 2, 0.1, -1e7, 1e7);
    MaxXAdvSpinEdit = SpinEdit("MaxXAdvSpinEdit", 2, 0.1, -1e7, 1e7);
    MaxYAdvSpinEdit = SpinEdit("MaxYAdvSpinEdit", 2, 0.1, -1e7, 1e7);
    MaxZAdvSpinEdit = SpinEdit("MaxZAdvSpinEdit", 2, 0.1, -1e7, 1e7);
    const std::pair<const char*, QDoubleSpinBox*> Edits[6] = {
        {"Minimum X", MinXAdvSpinEdit}, {"Minimum Y", MinYAdvSpinEdit},
        {"Minimum Z", MinZAdvSpinEdit}, {"Maximum X", MaxXAdvSpinEdit},
        {"Maximum Y", MaxYAdvSpinEdit}, {"Maximum Z", MaxZAdvSpinEdit}};
    for (int I = 0; I < 6; ++I) {
      L->addWidget(new QLabel(QString::fromUtf8(Edits[I].first)), 1 + I, 0);
      L->addWidget(Edits[I].second, 1 + I, 1);
      L->addWidget(new QLabel(QStringLiteral("Metres")), 1 + I, 2);
    }
    // Makes active clipping stand out, since it leaves out part of the drawing. An empty style
    // sheet restores the normal look.
    connect(BoxClippingCheckBox, &QCheckBox::toggled, this, [this](bool On) {
      BoxClippingCheckBox->setStyleSheet(On ? QStringLiteral("background-color: yellow")
                                            : QString());
    });
  }
  Lower->addWidget(ClippingGroupBox);
  Main->addLayout(Lower);

  StatusLabel = new QLabel;
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  ProgressBar = new QProgressBar;
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  BitBtn1 = new QPushButton;
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setAutoDefault(true);
  // As the default button it is also triggered by Enter, for instance from a number field.
  BitBtn1->setDefault(true);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(StatusLabel, 1);
  Bottom->addWidget(ProgressBar);
  Bottom->addWidget(BitBtn1);
  Main->addLayout(Bottom);
  SetButtonKind(false);
  connect(BitBtn1, &QPushButton::clicked, this, &TDxfParamsForm::BitBtn1Click);

  // Creation values, then what the options file holds.
  UnitComboBox->setEnabled(false);
  TDxfParamsOptions O;
  LoadDxfParamsOptions(FOptionsFile, O);
  OptionsToControls(O);
  oldExcludeFrozenLayersCheckBoxCaption = ExcludeFrozenLayersCheckBox->text().toStdString();
}

// The controls are children of the dialog and are deleted by QDialog's base destructor, so nothing
// is released by hand.
TDxfParamsForm::~TDxfParamsForm() = default;

// Reads the disabled and hidden controls too, so it works during an import and for groups that
// SetData hid. "Enforce Units" is not among the options; RunImport reads that box directly, and it
// is neither loaded nor saved. A new option needs a line both here and in OptionsToControls.
TDxfParamsOptions TDxfParamsForm::OptionsFromControls() const {
  TDxfParamsOptions O;
  O.GlueSurfaces = GlueSurfacesCheckBox->isChecked();
  O.DontAllowSubtractivePolyFace = DontAllowSubtractivePolyFaceCheckBox->isChecked();
  O.ExcludeFrozenLayers = ExcludeFrozenLayersCheckBox->isChecked();
  O.DoFlatPolyLine = _3DPolyCheckBox->isChecked();
  O.UpperCaseLayerNames = UpperCaseLayerNamesCheckBox->isChecked();
  O.RemoveUnusedPoints = RemoveUnusedPointsCheckBox->isChecked();
  O.SketchUpCompatibleParFile = SketchUpCompatibleParFileCheckBox->isChecked();
  O.BoxClipping = BoxClippingCheckBox->isChecked();
  O.InvertX = InvertXAxisCheckBox->isChecked();
  O.InvertY = InvertYAxisCheckBox->isChecked();
  O.InvertZ = InvertZAxisCheckBox->isChecked();
  O.MaxPointMargin = PointMarginAdvSpinEdit->value();
  O.MaxWarp = MaxWarpAdvSpinEdit->value();
  // A combo box without a selection reports -1, which is turned into the first entry, 0, so that
  // the lists never yield a negative index.
  O.Unit = std::max(0, UnitComboBox->currentIndex());
  O.NArcs = NCyliderAdvEdit->value();
  O.OrigoOption = std::max(0, dxfCenterOrigioComboBox->currentIndex());
  O.AxisOrder = std::max(0, dxfCoordinateSystemComboBox->currentIndex());
  O.Box.min = {MinXAdvSpinEdit->value(), MinYAdvSpinEdit->value(), MinZAdvSpinEdit->value()};
  O.Box.max = {MaxXAdvSpinEdit->value(), MaxYAdvSpinEdit->value(), MaxZAdvSpinEdit->value()};
  return O;
}

// The controls may adjust what they are given: spin boxes round and clamp, and a combo box given
// an index past its end has no selection, which OptionsFromControls reads back as 0.
void TDxfParamsForm::OptionsToControls(const TDxfParamsOptions& O) {
  GlueSurfacesCheckBox->setChecked(O.GlueSurfaces);
  DontAllowSubtractivePolyFaceCheckBox->setChecked(O.DontAllowSubtractivePolyFace);
  ExcludeFrozenLayersCheckBox->setChecked(O.ExcludeFrozenLayers);
  _3DPolyCheckBox->setChecked(O.DoFlatPolyLine);
  UpperCaseLayerNamesCheckBox->setChecked(O.UpperCaseLayerNames);
  RemoveUnusedPointsCheckBox->setChecked(O.RemoveUnusedPoints);
  SketchUpCompatibleParFileCheckBox->setChecked(O.SketchUpCompatibleParFile);
  BoxClippingCheckBox->setChecked(O.BoxClipping);
  InvertXAxisCheckBox->setChecked(O.InvertX);
  InvertYAxisCheckBox->setChecked(O.InvertY);
  InvertZAxisCheckBox->setChecked(O.InvertZ);
  PointMarginAdvSpinEdit->setValue(O.MaxPointMargin);
  MaxWarpAdvSpinEdit->setValue(O.MaxWarp);
  UnitComboBox->setCurrentIndex(O.Unit);
  NCyliderAdvEdit->setValue(O.NArcs);
  dxfCenterOrigioComboBox->setCurrentIndex(O.OrigoOption);
  dxfCoordinateSystemComboBox->setCurrentIndex(O.AxisOrder);
  MinXAdvSpinEdit->setValue(O.Box.min.x);
  MinYAdvSpinEdit->setValue(O.Box.min.y);
  MinZAdvSpinEdit->setValue(O.Box.min.z);
  MaxXAdvSpinEdit->setValue(O.Box.max.x);
  MaxYAdvSpinEdit->setValue(O.Box.max.y);
  MaxZAdvSpinEdit->setValue(O.Box.max.z);
}

void TDxfParamsForm::LockUnits() {
  // A mesh is always read in the unit that the list shows.
  EnforceUnitsCheckBox->setVisible(false);
  // Ticking the box fires toggled and so enables the unit list: the user can still choose the unit
  // but can no longer switch enforcement off. The explicit disabling that follows is what
  // WMCheckEnforceUnitsAndChangeCustomUnits later tests for.
  EnforceUnitsCheckBox->setChecked(true);
  EnforceUnitsCheckBox->setEnabled(false);
}

// Stores the paths and adapts the dialog to the kind of input file. Call it once per dialog: a
// second call for an OBJ file would note the preset axis order as the user's own, and groups
// hidden by one kind are not shown again for another.
void TDxfParamsForm::SetData(const std::string& AInputFileAsDxf,
                             const std::string& AOutPutFileAsSur) {
  InputFileAsDxf = AInputFileAsDxf;
  OutPutFileAsSur = AOutPutFileAsSur;
  FKind = GetDxfFileTypeIndex(InputFileAsDxf);
  // An unknown kind has no entry in the extension table, so it must leave before the lookup. The
  // paths are already stored, and the title and controls stay as they were.
  if (FKind == dxfKindUnknown) return;
  std::string Name = DxfFileExtensions[static_cast<size_t>(FKind)];
  // Drops the first character of the extension, the separator. An empty table entry would make
  // substr throw.
  setWindowTitle(QString::fromStdString("Import " + Name.substr(1) + " file."));
  // Notes the user's axis order and y-inversion before overwriting them, so that SaveOptions can
  // put them back into the saved options. If the order was 0, the import runs with the preset one
  // but 0 is what gets stored.
  const auto KeepAxesAndInvertY = [this](int AxisOrder) {
    olddxfCoordinateSystemComboBoxItemIndex = dxfCoordinateSystemComboBox->currentIndex();
    dxfCoordinateSystemComboBox->setCurrentIndex(AxisOrder);
    oldInvertYAxisCheckBoxChecked = InvertYAxisCheckBox->isChecked();
    InvertYAxisCheckBox->setChecked(true);
  };
  switch (FKind) {
    case dxfKindDxf:
    case dxfKindDwg:
      DXFGroupBox->setEnabled(true);
      DXFGroupBox->setVisible(true);
      break;
    case dxfKindStl:
      EntitiesGroupBox->setVisible(false);
      UpperCaseLayerNamesGroupBox->setVisible(false);
      LockUnits();
      break;
    case dxfKind3ds:
      DXFGroupBox->setEnabled(false);
      DXFGroupBox->setVisible(false);
      oldExcludeFrozenLayersCheckBoxCaption = ExcludeFrozenLayersCheckBox->text().toStdString();
      ExcludeFrozenLayersCheckBox->setText(QStringLiteral("Exclude frozen meshes"));
      LockUnits();
      break;
    case dxfKindObj:
      EntitiesGroupBox->setVisible(false);
      KeepAxesAndInvertY(csZXY);
      LockUnits();
      break;
    case dxfKindPly:
      LockUnits();
      break;
    case dxfKindCad:
      EntitiesGroupBox->setVisible(false);
      KeepAxesAndInvertY(csYXZ);
      LockUnits();
      break;
    default:  // STEP and IGES
      EntitiesGroupBox->setVisible(false);
      break;
  }
  // Hidden groups leave empty space, so the dialog is fitted again to what is still visible.
  adjustSize();
}

// Without a valid selection the first factor is used, which matches the 0 that OptionsFromControls
// gives for the unit.
double TDxfParamsForm::ScaleFactor() const {
  const int I = UnitComboBox->currentIndex();
  return I >= 0 && I < static_cast<int>(DxfUnitFactors.size())
             ? DxfUnitFactors[static_cast<size_t>(I)]
             : DxfUnitFactors[0];
}

// Puts each axis in order on its own and writes the result back to the edits, so the user sees it
// and SaveOptions stores it. With a minimum of 5 and a maximum of 2 on X, the edits become 2 and
// 5, while Y and Z stay untouched. Both values are read before either is written, otherwise the
// swap would lose one.
TDxfBOX3D TDxfParamsForm::OrderedBox() {
  const std::pair<QDoubleSpinBox*, QDoubleSpinBox*> Axes[3] = {
      {MinXAdvSpinEdit, MaxXAdvSpinEdit},
      {MinYAdvSpinEdit, MaxYAdvSpinEdit},
      {MinZAdvSpinEdit, MaxZAdvSpinEdit}};
  for (const auto& [Min, Max] : Axes) {
    const double A = Min->value(), B = Max->value();
    if (!(B >= A)) {
      Min->setValue(B);
      Max->setValue(A);
    }
  }
  return {{MinXAdvSpinEdit->value(), MinYAdvSpinEdit->value(), MinZAdvSpinEdit->value()},
          {MaxXAdvSpinEdit->value(), MaxYAdvSpinEdit->value(), MaxZAdvSpinEdit->value()}};
}

// The flag is more than the caption: it selects the branch in BitBtn1Click, decides whether
// FormCloseQuery asks, and sets the dialog's result. Change both only through here so that they
// agree.
void TDxfParamsForm::SetButtonKind(bool Cancel) {
  FButtonIsCancel = Cancel;
  BitBtn1->setText(Cancel ? QStringLiteral("Cancel") : QStringLiteral("OK"));
}

void TDxfParamsForm::WMStatusString(int Progress, const std::string& Text) {
  StatusLabel->setText(QString::fromStdString(Text));
  // QProgressBar ignores a value outside its range, so a report of 120 would leave the bar where
  // it was; clamped, it shows 100.
  ProgressBar->setValue(std::clamp(Progress, 0, 100));
}

// Called from inside the library call, so RequestClose only records the request. What counts is
// the button going back to OK: once the import has returned, the dialog closes without a question
// and as accepted.
void TDxfParamsForm::WMFinished() {
  SetButtonKind(false);
  RequestClose();
}

void TDxfParamsForm::WMCheckEnforceUnitsAndChangeCustomUnits(int UnitIndex) {
  // The box's own state: during the import its panel is disabled, which does not lock the box.
  if (!EnforceUnitsCheckBox->testAttribute(Qt::WA_ForceDisabled))
    EnforceUnitsCheckBox->setChecked(true);
  // An index outside the list is ignored and the current unit stays. The scale was already handed
  // over when the import began, so this changes the list and the saved unit, not that argument.
  if (UnitIndex >= 0 && UnitIndex < UnitComboBox->count()) UnitComboBox->setCurrentIndex(UnitIndex);
}

// One button serves two purposes. In its Cancel state it raises the flag the library polls;
// otherwise it runs the import and then closes. If RunImport ends without the library's finished
// call, the button still reads Cancel, and the closing request asks the user first unless Canceled
// is already set.
void TDxfParamsForm::BitBtn1Click() {
  if (FButtonIsCancel) {
    // Closes once the import has returned; the library sees the flag at its next poll.
    Canceled = 1;
    RequestClose();
    return;
  }
  // RunImport handles pending events before it turns the button into Cancel. The second click of a
  // quick double click can arrive there, with the button still on OK, and must not start a second
  // import.
  if (FInImport) return;
  FInImport = true;
  RunImport();
  // Must be cleared before RequestClose below, which would otherwise only record the request and
  // leave the dialog open.
  FInImport = false;
  // The OK press asks the dialog to close, as does anything that came during the import.
  FCloseRequested = false;
  RequestClose();
}

void TDxfParamsForm::RunImport() {
  // Losing the focus makes a spin box finish interpreting what was typed, and handling the pending
  // events lets the change settle before the controls are read.
  if (QWidget* Focus = focusWidget()) Focus->clearFocus();
  QCoreApplication::processEvents();
  SetButtonKind(true);
  setWindowTitle(QString::fromStdString(
      "Importing: " + QFileInfo(QString::fromStdString(OutPutFileAsSur)).fileName().toStdString() +
      ", please wait!"));
  // Keeps the user from changing settings while the library works. Their values can still be read,
  // and the button and the progress display stay active because they lie outside these groups.
  for (QWidget* W : {GeneralPanelPanel, static_cast<QWidget*>(EntitiesGroupBox),
                     static_cast<QWidget*>(CoordinateSystemGroupBox),
                     static_cast<QWidget*>(ClippingGroupBox),
                     static_cast<QWidget*>(UpperCaseLayerNamesGroupBox)})
    W->setEnabled(false);
  const double Scale = ScaleFactor();
  // Must come before OptionsFromControls and before the call, since it may swap values in the
  // edits.
  const TDxfBOX3D Box = OrderedBox();

  // Only the file beside the program: a library found on a search path could be anyone's.
  const std::string Library = PlangateLibraryFile();
  // RTLD_NOW resolves the library's symbols at once, so a missing dependency fails here with a
  // message instead of in the middle of an import. RTLD_LOCAL keeps its symbols from being used to
  // resolve those of libraries loaded later.
  void* Handle = Library.empty() || Library.front() != '/'
                     ? nullptr
                     : dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    ShowMessageDlg("Unable to load Plangate library", TMsgDlgType::mtCustom, mbOK);
    return;
  }
  auto Invoke =
      reinterpret_cast<TPlangateInvokeDxfReader>(dlsym(Handle, "PlangateInvokeDxfReader"));
  if (!Invoke) {
    ShowMessageDlg("Unable to link InvokeDxfReader in Plangate library", TMsgDlgType::mtCustom,
                   mbOK);
  } else {
    // Lives on this stack frame, so the library may use it only until Invoke returns. The braces
    // zero the fields that are not set below.
    TPlangateCallbacks Callbacks{};
    Callbacks.UserData = this;
    Callbacks.StatusString = OnStatus;
    Callbacks.UnitPicked = OnUnitPicked;
    Callbacks.Finished = OnFinished;
    Callbacks.Question = OnQuestion;
    const TDxfParamsOptions O = OptionsFromControls();
    // Blocks until the import ends. The arguments are positional, with long runs of booleans that
    // the compiler cannot tell apart, so their order must match TPlangateInvokeDxfReader exactly.
    // Canceled goes by address so that a click handled during the call reaches the library.
    Invoke(InputFileAsDxf.c_str(), OutPutFileAsSur.c_str(), Scale, O.MaxWarp, O.MaxPointMargin,
           EnforceUnitsCheckBox->isChecked(), O.DoFlatPolyLine, O.NArcs, O.GlueSurfaces,
           O.ExcludeFrozenLayers, O.DontAllowSubtractivePolyFace, O.UpperCaseLayerNames,
           O.RemoveUnusedPoints, static_cast<TdxfCenterOrigo>(O.OrigoOption),
           static_cast<TCoordSys>(O.AxisOrder), O.InvertX, O.InvertY, O.InvertZ, O.BoxClipping,
           Box, 0, &Canceled, &Callbacks);
  }
  // Reached whether or not the entry point was found. Invoke is invalid from here on, and so is
  // any other pointer into the library.
  dlclose(Handle);
}

// The single way out of the dialog, for the button, Escape, the window's close control and the
// library. While an import runs it must not close, because the library still holds a pointer to
// this object. A hidden dialog has already ended, so it is left alone.
void TDxfParamsForm::RequestClose() {
  if (FInImport) {
    FCloseRequested = true;
    return;
  }
  if (FClosing || !isVisible()) return;
  if (!FormCloseQuery()) return;
  // Set before saving, since SaveOptions may show a message and a request arriving meanwhile would
  // save and close a second time. It also tells closeEvent to accept a close event that arrives
  // while done is running.
  FClosing = true;
  SaveOptions();
  QDialog::done(FButtonIsCancel ? QDialog::Rejected : QDialog::Accepted);
  FClosing = false;
}

// Asks only when the button reads Cancel and no cancelling has been requested yet. After OK has
// completed, or after a press on Cancel, it agrees at once.
bool TDxfParamsForm::FormCloseQuery() {
  if (!FButtonIsCancel || Canceled) return true;
  if (ShowMessageDlg("Cancel DXF file import?", TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
    return true;
  // The next request closes without asking.
  Canceled = 1;
  return false;
}

void TDxfParamsForm::SaveOptions() {
  // What a kind preset changed is the drawing's, not the user's.
  TDxfParamsOptions O = OptionsFromControls();
  if (FKind == dxfKindObj || FKind == dxfKindCad) {
    O.AxisOrder = olddxfCoordinateSystemComboBoxItemIndex;
    O.InvertY = oldInvertYAxisCheckBoxChecked;
  }
  // Puts the normal caption back after the one SetData chose for this kind; the option itself is
  // saved as the user left it.
  if (FKind == dxfKind3ds)
    ExcludeFrozenLayersCheckBox->setText(QString::fromStdString(oldExcludeFrozenLayersCheckBoxCaption));
  try {
    SaveDxfParamsOptions(FOptionsFile, O);
  } catch (const std::exception& E) {
    // The import itself is done; losing the options is only worth a word.
    ShowMessageDlg(E.what(), TMsgDlgType::mtWarning, mbOK);
  }
}

// QDialog calls this for Escape. Without the override the dialog would close at once, even during
// an import, and without saving.
void TDxfParamsForm::reject() { RequestClose(); }

void TDxfParamsForm::closeEvent(QCloseEvent* Event) {
  if (FClosing) {
    Event->accept();
    return;
  }
  // Refuses Qt's own closing; if RequestClose agrees, it ends the dialog itself through done.
  Event->ignore();
  RequestClose();
}

bool TDxfParamsForm::eventFilter(QObject* Watched, QEvent* Event) {
  // A click on the units group toggles "Enforce Units" when the box may change.
  if (Watched == GroupBox1 && Event->type() == QEvent::MouseButtonPress &&
      EnforceUnitsCheckBox->isEnabled() && GroupBox1->isEnabled()) {
    EnforceUnitsCheckBox->toggle();
    // Reports the click as handled, so the group box does not process it as well. Clicks on the
    // enabled check box go to that box itself and do not toggle it twice.
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

}  // namespace telvo
