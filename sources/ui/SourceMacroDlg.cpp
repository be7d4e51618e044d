/*
 * Builds the window where one set of changes for many sources is entered, and carries that set
 * into the editor of one source. The constructor creates the widgets, sets their limits, fills the
 * lists and connects the signals, in an order that keeps handlers from running before the widgets
 * they read exist. Length fields hold user units, while the room box, the reference points and the
 * result of Settings() are in metres, so each crossing converts. The handlers keep dependent
 * fields, limits and buttons in step with the radio buttons and lists. On closing, done() commits
 * the focused field and asks whether to go ahead; ApplySourceGroupToEditor then combines the
 * settings with the values already in an editor.
 */
#include "sources/ui/SourceMacroDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/FileHelpers.h"
#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/PointCoord.h"
#include "core/TextHelpers.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/UiHelpers.h"
#include "platform/FileResolver.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceEditing.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/ui/ArraySourceEditDlg.h"
#include "sources/ui/DirectivityBalloonForm.h"
#include "sources/ui/LevelSourceEditor.h"
#include "sources/ui/LineSourceEditDlg.h"
#include "sources/ui/PointSourceEditDlg.h"
#include "sources/ui/SelectSpectrumOrEqForm.h"
#include "sources/ui/SourceItemEditor.h"
#include "sources/ui/SurfaceSourceEditDlg.h"

namespace telvo {

namespace {

// Makes a field in degrees with a symmetric range, -Limit to Limit, starting at 0. The arrows move
// it by 1 and the page step by 10.
TQzrSpinEdit* AngleField(QWidget* Parent, double Limit) {
  auto* F = new TQzrSpinEdit(Parent);
  F->SetPrecision(3);
  F->SetMaxValue(Limit);
  F->SetMinValue(-Limit);
  F->SetValue(0);
  F->SetIncrement(1);
  F->SetPageIncrement(10);
  F->SetValueUnit(QStringLiteral("deg"));
  return F;
}

// A length field over Lo..Hi (metres), shown in the user's unit, stepping by a round part of Range.
TQzrSpinEdit* LengthField(QWidget* Parent) {
  // No range is set here: each field made this way gets one from SetLengthLimits before a value is
  // written to it.
  auto* F = new TQzrSpinEdit(Parent);
  F->SetPrecision(DimensionDecimals());
  F->SetValueUnit(Q(GetShortDimensionUnitName()));
  return F;
}
// Lo, Hi and Range come in metres and are converted here. Range affects the step size alone, so it
// may differ from Hi - Lo.
void SetLengthLimits(TQzrSpinEdit* F, double Lo, double Hi, double Range) {
  // The maximum is first raised, if need be, then the minimum is set, then the maximum gets its
  // final value. This order keeps the minimum from passing the maximum on the way: going from
  // 0..10 to 20..30, setting 20 as the minimum first would put it above the old maximum of 10.
  F->SetMaxValue(std::max(RoundToUserUnits(Hi), F->MaxValue()));
  F->SetMinValue(RoundToUserUnits(Lo));
  F->SetMaxValue(RoundToUserUnits(Hi));
  // One page step is the rounded axis step for Range, and one arrow step is a fifth of it: a page
  // step of 2 gives arrow steps of 0.4.
  const double Step = NiceAxisStep(0.0f, static_cast<float>(RoundToUserUnits(Range)));
  F->SetPageIncrement(Step);
  F->SetIncrement(Step / 5);
}

// Level field for gain and EQ. It accepts -200 to 200 dB, and QDoubleSpinBox clamps a value set
// from code to that range and rounds it to Decimals.
QDoubleSpinBox* DbSpin(QWidget* Parent, int Decimals) {
  auto* S = new QDoubleSpinBox(Parent);
  S->setDecimals(Decimals);
  S->setRange(-200, 200);
  S->setSingleStep(1);
  return S;
}

// Button ids run from 0 in the order of Items, and the rest of the class compares checkedId() with
// these numbers, so reordering the captions changes their meaning. Items must hold at least one
// entry, because button 0 is checked without a test.
QButtonGroup* Radios(QWidget* Box, QLayout* Layout, std::initializer_list<const char*> Items) {
  auto* G = new QButtonGroup(Box);
  int Id = 0;
  for (const char* Item : Items) {
    auto* B = new QRadioButton(QString::fromLatin1(Item), Box);
    G->addButton(B, Id++);
    Layout->addWidget(B);
  }
  G->button(0)->setChecked(true);
  return G;
}

}  // namespace

// The order of the steps matters: widgets first, then limits, then the lists whose handlers write
// values into the limited fields, and last the size and position of the window.
TSourceMacroDlg::TSourceMacroDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TSourceMacroDlg"));
  setWindowTitle(QStringLiteral("Source group editor"));
  // Without a room the far corner falls back to 10, 10, 10, so the limits and step sizes below
  // still have an extent to work from.
  FBoxMin = RoomData != nullptr ? RoomData->RoomBoxMin : TPt3D();
  FBoxMax = RoomData != nullptr ? RoomData->RoomBoxMax : TPt3D(10, 10, 10);
  FExtent = FBoxMax - FBoxMin;
  auto* Main = new QVBoxLayout(this);

  auto* Desc = new QHBoxLayout;
  SubstituteDescriptionCheckBox = new QCheckBox(QStringLiteral("Substitute description"), this);
  DescriptionAdvEdit = new QLineEdit(this);
  Desc->addWidget(SubstituteDescriptionCheckBox);
  Desc->addWidget(DescriptionAdvEdit, 1);
  Main->addLayout(Desc);
  // textEdited is emitted for the user's typing but not for setText, so filling the field from
  // code would leave the check box as it is.
  connect(DescriptionAdvEdit, &QLineEdit::textEdited, this, [this] { SubstituteDescriptionCheckBox->setChecked(true); });

  // Adds a collapsible section: a header button with an arrow and, below it, a hidden body that is
  // returned for the caller to lay out. Index is the slot in CategoryButtons and must be 0 to 2.
  const auto Category = [this, Main](int Index, const char* Caption) {
    auto* Header = new QToolButton(this);
    Header->setText(QString::fromLatin1(Caption));
    Header->setCheckable(true);
    Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Header->setArrowType(Qt::RightArrow);
    Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* Body = new QWidget(this);
    Body->setVisible(false);
    // adjustSize lets the window grow or shrink with the section that was opened or closed.
    connect(Header, &QToolButton::toggled, Body, [this, Header, Body](bool Open) {
      Header->setArrowType(Open ? Qt::DownArrow : Qt::RightArrow);
      Body->setVisible(Open);
      adjustSize();
    });
    Main->addWidget(Header);
    Main->addWidget(Body);
    CategoryButtons[static_cast<std::size_t>(Index)] = Header;
    return Body;
  };

  // ---- orientation and directivity ----
  QWidget* Orient = Category(0, "Point/array source orientations and directivity patterns");
  auto* OL = new QGridLayout(Orient);
  auto* DirBox = new QGroupBox(QStringLiteral("Directivity file"), Orient);
  auto* DL = new QGridLayout(DirBox);
  PathComboBox = new QComboBox(DirBox);
  SourceTypeComboBox = new QComboBox(DirBox);
  DL->addWidget(PathComboBox, 0, 0, 1, 4);
  DL->addWidget(SourceTypeComboBox, 1, 0, 1, 4);
  // The order here is the order of FamilyButtons, and ListDirectivityFiles passes the check states
  // on by that same position. A family moved here without its counterpart in the file listing
  // would filter the wrong files.
  const char* Families[] = {"So8", "CF1", "CF2", "LOB"};
  for (std::size_t k = 0; k < FamilyButtons.size(); ++k) {
    auto* B = new QToolButton(DirBox);
    B->setText(QString::fromLatin1(Families[k]));
    B->setCheckable(true);
    // Checked before toggled is connected. ListDirectivityFiles reads all four buttons, so a
    // signal from the first one would reach pointers that are still null.
    B->setChecked(true);
    DL->addWidget(B, 2, static_cast<int>(k));
    FamilyButtons[k] = B;
    connect(B, &QToolButton::toggled, this, [this] { ListDirectivityFiles(); });
  }
  ShowDirec3dButton = new QPushButton(QStringLiteral("Show directivity balloon"), DirBox);
  OpenCLFViewerButton = new QPushButton(QStringLiteral("Open Viewer for common loudspeaker format"), DirBox);
  DL->addWidget(ShowDirec3dButton, 3, 0, 1, 4);
  DL->addWidget(OpenCLFViewerButton, 4, 0, 1, 4);
  connect(ShowDirec3dButton, &QPushButton::clicked, this, [this] { ShowDirectivityBalloonOfFile(); });
  connect(OpenCLFViewerButton, &QPushButton::clicked, this, [this] { OpenCLFViewer(); });
  OL->addWidget(DirBox, 0, 0, 2, 1);
  auto* OrBox = new QGroupBox(QStringLiteral("Orientation"), Orient);
  auto* ORL = new QVBoxLayout(OrBox);
  // Settings() casts the id of the checked button to TGroupOrientationMode, so these four captions
  // must stay in the order of that enumeration. Ids 2 and 3 are the two aiming modes tested
  // elsewhere in the class.
  OrientationRadioGroup = Radios(OrBox, ORL,
                                 {"Relative values (change by...)", "Absolute value", "Aim at this receiver point",
                                  "Aim at this receiver point (horizontally - ignore Z)"});
  AnglePanel = new QWidget(OrBox);
  auto* AL = new QGridLayout(AnglePanel);
  AL->setContentsMargins(0, 0, 0, 0);
  SourceOrientationAzimuthQzrSpinEdit = AngleField(AnglePanel, 360);
  SourceOrientationElevationQzrSpinEdit = AngleField(AnglePanel, 90);
  SourceOrientationRotationQzrSpinEdit = AngleField(AnglePanel, 90);
  const char* AngleNames[] = {"Azimuth", "Elevation", "Rotation"};
  TQzrSpinEdit* Angles[] = {SourceOrientationAzimuthQzrSpinEdit, SourceOrientationElevationQzrSpinEdit,
                            SourceOrientationRotationQzrSpinEdit};
  for (int i = 0; i < 3; ++i) {
    AL->addWidget(new QLabel(QString::fromLatin1(AngleNames[i]), AnglePanel), i, 0);
    AL->addWidget(Angles[i], i, 1);
  }
  ORL->addWidget(AnglePanel);
  ReceiverComboBox = new QComboBox(OrBox);
  // Starts hidden because mode 0 is checked, which uses AnglePanel. OrientationModeChosen swaps
  // the two.
  ReceiverComboBox->setVisible(false);
  ORL->addWidget(ReceiverComboBox);
  OL->addWidget(OrBox, 0, 1, 2, 1);
  // idClicked reports clicks and not setChecked, which lets OrientationModeChosen put an earlier
  // button back without calling itself again.
  connect(OrientationRadioGroup, &QButtonGroup::idClicked, this, [this](int Id) { OrientationModeChosen(Id); });

  // ---- gain and equalisation ----
  QWidget* Levels = Category(1, "Gain and equalisation (all source types)");
  auto* LL = new QGridLayout(Levels);
  auto* Adjust = new QGroupBox(QString(), Levels);
  auto* ADL = new QHBoxLayout(Adjust);
  // Id 1 means absolute levels; Settings() tests for exactly that id.
  AdjustmentTypeRadioGroup =
      Radios(Adjust, ADL, {"Relative change to values", "Absolute values (overwrite existing values)"});
  LL->addWidget(Adjust, 0, 0, 1, 9);
  LL->addWidget(new QLabel(QStringLiteral("Gain"), Levels), 1, 0);
  GaindBDBAdvSpinEdit = DbSpin(Levels, 1);
  GaindBDBAdvSpinEdit->setSuffix(QStringLiteral(" dB"));
  LL->addWidget(GaindBDBAdvSpinEdit, 1, 1, 1, 2);
  IncludeGainInEQCheckBox = new QCheckBox(QStringLiteral("Merge gain into EQ"), Levels);
  LL->addWidget(IncludeGainInEQCheckBox, 1, 3, 1, 3);
  BitBtn1 = new QPushButton(QStringLiteral("EQ list"), Levels);
  LL->addWidget(BitBtn1, 1, 6, 1, 2);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { ApplySpectrumOrEqList(); });
  const char* Bands[] = {"63", "125", "250", "500", "1k", "2k", "4k", "8k"};
  LL->addWidget(new QLabel(QStringLiteral("EQ"), Levels), 3, 0);
  LL->addWidget(new QLabel(QStringLiteral("Levels"), Levels), 4, 0);
  for (std::size_t b = 0; b < 8; ++b) {
    const int Col = static_cast<int>(b) + 1;
    LL->addWidget(new QLabel(QString::fromLatin1(Bands[b]), Levels), 2, Col);
    Equalization[b] = DbSpin(Levels, 2);
    LL->addWidget(Equalization[b], 3, Col);
    // Read-only display of gain plus EQ for the band. Settings() doesn't read it, so it has no
    // influence on the sources.
    SoundPower[b] = new QLineEdit(Levels);
    SoundPower[b]->setReadOnly(true);
    SoundPower[b]->setStyleSheet(QStringLiteral("color: red"));
    SoundPower[b]->setFixedWidth(60);
    LL->addWidget(SoundPower[b], 4, Col);
    // editingFinished comes when an edit is completed, by Enter or by leaving the field. setValue
    // doesn't emit it, so code that changes these fields has to call RecalcSoundPower itself.
    connect(Equalization[b], &QDoubleSpinBox::editingFinished, this, [this] { RecalcSoundPower(); });
  }
  connect(GaindBDBAdvSpinEdit, &QDoubleSpinBox::editingFinished, this, [this] { RecalcSoundPower(); });

  // ---- positions ----
  QWidget* Pos = Category(2, "Modify source positions (point sources only)");
  auto* PL = new QGridLayout(Pos);
  // Lays out an X, Y, Z row: the label of axis i goes in column 2i and its field in column 2i + 1,
  // so Z takes columns 4 and 5. The index in Fields is the axis index used with PointCoord.
  const auto Triple = [](QWidget* Box, QGridLayout* L, int Row, std::array<TQzrSpinEdit*, 3>& Fields) {
    for (std::size_t i = 0; i < 3; ++i) {
      Fields[i] = LengthField(Box);
      L->addWidget(new QLabel(QString(QChar(u'X' + static_cast<char16_t>(i))), Box), Row, 2 * static_cast<int>(i));
      L->addWidget(Fields[i], Row, 2 * static_cast<int>(i) + 1);
    }
  };
  auto* RefBox = new QGroupBox(QStringLiteral("Reference point"), Pos);
  auto* RL = new QGridLayout(RefBox);
  ReferencePointComboBox = new QComboBox(RefBox);
  RL->addWidget(ReferencePointComboBox, 0, 0, 1, 6);
  Triple(RefBox, RL, 1, ReferenceFields);
  DoSourceRotationAroundReferencePointCheckBox = new QCheckBox(
      QStringLiteral("Rotate and scale around reference point (positive angle is Counter Clock wise)"), RefBox);
  RL->addWidget(DoSourceRotationAroundReferencePointCheckBox, 2, 0, 1, 6);
  AzimuthRotationAngleQzrSpinEdit = AngleField(RefBox, 180);
  ElevationRotationAngleQzrSpinEdit = AngleField(RefBox, 90);
  RL->addWidget(new QLabel(QStringLiteral("Azimuth"), RefBox), 3, 0);
  RL->addWidget(AzimuthRotationAngleQzrSpinEdit, 3, 1);
  RL->addWidget(new QLabel(QStringLiteral("Elevation"), RefBox), 3, 2);
  RL->addWidget(ElevationRotationAngleQzrSpinEdit, 3, 3);
  ScaleFactorXAdvSpinEdit = new QDoubleSpinBox(RefBox);
  ScaleFactorYAdvSpinEdit = new QDoubleSpinBox(RefBox);
  // A factor of 1 means no scaling. It is set before valueChanged is connected further down, so
  // the initial value doesn't tick the rotate and scale box.
  for (QDoubleSpinBox* S : {ScaleFactorXAdvSpinEdit, ScaleFactorYAdvSpinEdit}) {
    S->setRange(0.1, 10);
    S->setDecimals(2);
    S->setValue(1);
    S->setSingleStep(0.1);
  }
  ScaleX_egYCheckBox = new QCheckBox(QStringLiteral("X=Y"), RefBox);
  ScaleX_egYCheckBox->setChecked(true);
  RL->addWidget(new QLabel(QStringLiteral("Scale X"), RefBox), 4, 0);
  RL->addWidget(ScaleFactorXAdvSpinEdit, 4, 1);
  RL->addWidget(new QLabel(QStringLiteral("Scale Y"), RefBox), 4, 2);
  RL->addWidget(ScaleFactorYAdvSpinEdit, 4, 3);
  RL->addWidget(ScaleX_egYCheckBox, 4, 4);
  PL->addWidget(RefBox, 0, 0);

  auto* NewBox = new QGroupBox(QString(), Pos);
  auto* NL = new QGridLayout(NewBox);
  NewReferencePointCheckBox = new QCheckBox(QStringLiteral("Move to new reference point"), NewBox);
  NL->addWidget(NewReferencePointCheckBox, 0, 0, 1, 6);
  NewReferencePointComboBox = new QComboBox(NewBox);
  NL->addWidget(NewReferencePointComboBox, 1, 0, 1, 6);
  Triple(NewBox, NL, 2, NewReferenceFields);
  PL->addWidget(NewBox, 0, 1);

  auto* ShiftBox = new QGroupBox(QString(), Pos);
  auto* SL = new QGridLayout(ShiftBox);
  auto* PosRadios = new QVBoxLayout;
  PositionRadioGroup = Radios(ShiftBox, PosRadios,
                              {"Change X,Y and Z relative to current position",
                               "Align X, Y or Z relative to surfaces (e.g. for Z, a positive value is above floor "
                               "and a negative value is below ceiling)"});
  SL->addLayout(PosRadios, 0, 0, 1, 6);
  Triple(ShiftBox, SL, 1, ShiftFields);
  auto* AlignBox = new QGroupBox(QStringLiteral("Define alignment relative to..."), ShiftBox);
  auto* XL = new QHBoxLayout(AlignBox);
  XYZAlignRadioGroup = Radios(AlignBox, XL, {"X axis", "Y axis", "Z axis"});
  // Radios checked the X axis; Z is the starting choice here. The id doubles as the coordinate
  // index that alignment writes to.
  XYZAlignRadioGroup->button(2)->setChecked(true);
  SL->addWidget(AlignBox, 2, 0, 1, 6);
  RelativeAlignQzrSpinEdit = LengthField(ShiftBox);
  DropHeightQzrSpinEdit = LengthField(ShiftBox);
  // The fields accept -100 to 100 m, but the step is derived from a range of 10 m to keep the
  // arrows usable for small distances.
  for (TQzrSpinEdit* F : {RelativeAlignQzrSpinEdit, DropHeightQzrSpinEdit}) SetLengthLimits(F, -100, 100, 10);
  RelativeAlignQzrSpinEdit->SetValue(RoundToUserUnits(1.2));
  DropHeightQzrSpinEdit->SetValue(0);
  SL->addWidget(new QLabel(QStringLiteral("Distance"), ShiftBox), 3, 0);
  SL->addWidget(RelativeAlignQzrSpinEdit, 3, 1, 1, 2);
  SL->addWidget(new QLabel(QStringLiteral("Additional drop height"), ShiftBox), 3, 3);
  SL->addWidget(DropHeightQzrSpinEdit, 3, 4, 1, 2);
  PL->addWidget(ShiftBox, 1, 0, 1, 2);
  connect(PositionRadioGroup, &QButtonGroup::idClicked, this, [this] { PositionModeChosen(); });

  // Limits: the new reference within the room, the reference widened to every point-like source
  // and receiver, the shift by the room's extent.
  TPt3D Lo = FBoxMin, Hi = FBoxMax;
  // Stretches the box to take in P. A source or receiver outside the room would otherwise have
  // coordinates beyond the limits of the reference fields, which are filled from it.
  const auto Widen = [&Lo, &Hi](const TPt3D& P) {
    Lo = TPt3D(std::min(Lo.x, P.x), std::min(Lo.y, P.y), std::min(Lo.z, P.z));
    Hi = TPt3D(std::max(Hi.x, P.x), std::max(Hi.y, P.y), std::max(Hi.z, P.z));
  };
  if (SourceList != nullptr)
    for (int i = 0; i < SourceList->GetCount(); ++i)
      if (const auto* P = dynamic_cast<const TAPointSourceObj*>(SourceList->Source(i))) Widen(P->AbsPosition);
  if (ReceiverList != nullptr)
    for (int i = 0; i < ReceiverList->GetCount(); ++i) Widen(ReceiverList->Receiver(i)->AbsPosition);
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    SetLengthLimits(ReferenceFields[k], PointCoord(Lo, i), PointCoord(Hi, i), PointCoord(FExtent, i));
    SetLengthLimits(NewReferenceFields[k], PointCoord(FBoxMin, i), PointCoord(FBoxMax, i), PointCoord(FExtent, i));
  }
  // Gives the shift fields their first limits, which depend on the chosen position mode.
  PositionModeChosen();

  // Settings() passes angles and factors on together with a flag taken from this check box.
  // Ticking it on every change of those fields makes the entered values count without a separate
  // click.
  const auto CheckRotate = [this] { DoSourceRotationAroundReferencePointCheckBox->setChecked(true); };
  connect(AzimuthRotationAngleQzrSpinEdit, &TQzrSpinEdit::Changed, this, CheckRotate);
  connect(ElevationRotationAngleQzrSpinEdit, &TQzrSpinEdit::Changed, this, CheckRotate);
  // Copies one scale factor to the other while X=Y is ticked. Setting X to 1.5 sets Y to 1.5,
  // whose valueChanged calls this again in the opposite direction; FScaling makes that second call
  // return before it writes back to X.
  const auto Scale = [this, CheckRotate](QDoubleSpinBox* From, QDoubleSpinBox* To) {
    CheckRotate();
    if (FScaling || !ScaleX_egYCheckBox->isChecked()) return;
    FScaling = true;
    To->setValue(From->value());
    FScaling = false;
  };
  connect(ScaleFactorXAdvSpinEdit, &QDoubleSpinBox::valueChanged, this,
          [this, Scale] { Scale(ScaleFactorXAdvSpinEdit, ScaleFactorYAdvSpinEdit); });
  connect(ScaleFactorYAdvSpinEdit, &QDoubleSpinBox::valueChanged, this,
          [this, Scale] { Scale(ScaleFactorYAdvSpinEdit, ScaleFactorXAdvSpinEdit); });

  // Directivity: the sub-folders, then the files of the first.
  std::vector<std::string> Folders;
  ListSubFoldersWithFiles(SetupStrings.DirectivityDirectory, ".*", Folders);
  // With no sub-folder found, one empty entry keeps the list filled: SubPath is then empty and
  // PathIndex() gives 0 instead of -1.
  if (Folders.empty()) Folders.emplace_back();
  for (const std::string& F : Folders) PathComboBox->addItem(Q(F));
  // Connected after the list is filled, since adding the first item already changes the current
  // index. The first SubPath and file list are therefore set explicitly below.
  connect(PathComboBox, &QComboBox::currentIndexChanged, this, [this] {
    SubPath = PathComboBox->currentText().toStdString();
    ListDirectivityFiles();
  });
  connect(SourceTypeComboBox, &QComboBox::currentIndexChanged, this, [this] { DirectivityFileChosen(); });
  SubPath = PathComboBox->currentText().toStdString();
  ListDirectivityFiles();
  // Items are added in the order of ReceiverList, so the combo box index can serve directly as the
  // receiver index in AimReceiver().
  if (ReceiverList != nullptr)
    for (int i = 0; i < ReceiverList->GetCount(); ++i)
      ReceiverComboBox->addItem(Q(ReceiverList->GetDescriptionString(i)));
  // Must follow the limits set above, because it writes coordinates into the reference fields.
  FillReferenceLists();
  RecalcSoundPower();

  // If there is no primary screen, a size of 1280 by 1024 is assumed. The window may take up to 95
  // percent of the area, for example 1824 of 1920 pixels in width.
  const QRect Screen = QApplication::primaryScreen() != nullptr ? QApplication::primaryScreen()->availableGeometry()
                                                                 : QRect(0, 0, 1280, 1024);
  setMaximumSize(static_cast<int>(std::lround(Screen.width() * 0.95)),
                 static_cast<int>(std::lround(Screen.height() * 0.95)));
  adjustSize();
  CentreOnMainWindow(this);
}

TSourceMacroDlg::~TSourceMacroDlg() = default;

// Fills both reference lists with the receivers, then the point-like sources, then the user's own
// point. FReferencePoints grows in step, so a list index is also an index there: 2 receivers and 3
// such sources give points 0 to 4 and the user entry at 5. It also makes the connections, so a
// second call would double them.
void TSourceMacroDlg::FillReferenceLists() {
  FReferencePoints.clear();
  QStringList Texts;
  if (ReceiverList != nullptr)
    for (int i = 0; i < ReceiverList->GetCount(); ++i) {
      const TReceiverPositionObj* R = ReceiverList->Receiver(i);
      Texts << Q("Receiver: " + R->Description);
      FReferencePoints.push_back(R->AbsPosition);
    }
  if (SourceList != nullptr)
    for (int i = 0; i < SourceList->GetCount(); ++i)
      if (const auto* P = dynamic_cast<const TAPointSourceObj*>(SourceList->Source(i))) {
        Texts << Q("Source: " + P->Description);
        FReferencePoints.push_back(P->AbsPosition);
      }
  Texts << QStringLiteral("User defined reference point...");
  // Placeholder that keeps the vector as long as the lists. ReferenceChosen treats the last entry
  // as the user's and doesn't read this point.
  FReferencePoints.emplace_back();
  for (QComboBox* List : {ReferencePointComboBox, NewReferencePointComboBox}) {
    List->clear();
    List->addItems(Texts);
  }
  // Connected after the items are added, so clearing and filling the list don't run the handler.
  connect(ReferencePointComboBox, &QComboBox::currentIndexChanged, this,
          [this] { ReferenceChosen(ReferencePointComboBox, ReferenceFields); });
  // activated is emitted when the user picks an entry, not for setCurrentIndex. The preselection
  // below thus leaves the move box unticked, while picking an entry by hand ticks it.
  connect(NewReferencePointComboBox, &QComboBox::activated, this, [this] {
    NewReferencePointCheckBox->setChecked(true);
    ReferenceChosen(NewReferencePointComboBox, NewReferenceFields);
  });
  ReferencePointComboBox->setCurrentIndex(0);
  NewReferencePointComboBox->setCurrentIndex(0);
  // Called directly because index 0 is normally current as soon as the items are added, in which
  // case setCurrentIndex(0) emits nothing and the fields would stay unfilled.
  ReferenceChosen(ReferencePointComboBox, ReferenceFields);
  ReferenceChosen(NewReferencePointComboBox, NewReferenceFields);
}

// A listed point is converted from metres, shown in the fields and locked. The user entry unlocks
// the fields and leaves the previous coordinates in them as a starting point.
void TSourceMacroDlg::ReferenceChosen(QComboBox* List, std::array<TQzrSpinEdit*, 3>& Fields) {
  const int i = List->currentIndex();
  // No selection counts as the user entry too, which keeps index -1 away from FReferencePoints.
  const bool User = i < 0 || i == List->count() - 1;
  for (std::size_t k = 0; k < 3; ++k) {
    Fields[k]->setEnabled(User);
    if (!User) Fields[k]->SetValue(RoundToUserUnits(PointCoord(FReferencePoints[static_cast<std::size_t>(i)], static_cast<int>(k))));
  }
}

void TSourceMacroDlg::OrientationModeChosen(int Mode) {
  const bool Aim = Mode == 2 || Mode == 3;
  // Aiming needs a receiver. The refused click has already moved the radio button, so the last
  // accepted mode is checked again; FLastOrientationMode is updated after this test for that
  // reason.
  if (Aim && ReceiverComboBox->count() == 0) {
    ShowMessageDlg("Cannot aim at a receiver point - no receivers defined!", TMsgDlgType::mtError, mbOK);
    OrientationRadioGroup->button(FLastOrientationMode)->setChecked(true);
    return;
  }
  FLastOrientationMode = Mode;
  AnglePanel->setVisible(!Aim);
  ReceiverComboBox->setVisible(Aim);
  if (Aim && ReceiverComboBox->currentIndex() < 0) ReceiverComboBox->setCurrentIndex(0);
}

// Sets the limits of the shift fields for the mode. For a room running from 2 to 12 m in X, the
// relative mode allows -10 to 10, a move across the whole room either way, and the align mode
// allows 2 to 12. The step size comes from the extent in both.
void TSourceMacroDlg::PositionModeChosen() {
  const bool Align = PositionRadioGroup->checkedId() == 1;
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double Ext = PointCoord(FExtent, i);
    if (Align)
      SetLengthLimits(ShiftFields[k], PointCoord(FBoxMin, i), PointCoord(FBoxMax, i), Ext);
    else
      SetLengthLimits(ShiftFields[k], -Ext, Ext, Ext);
  }
}

// Rebuilds the file list from SubPath and the family buttons. The choice goes back to "no
// replacement...", so changing the folder or a family drops a file chosen before.
void TSourceMacroDlg::ListDirectivityFiles() {
  std::array<bool, 4> Families{};
  for (std::size_t k = 0; k < Families.size(); ++k) Families[k] = FamilyButtons[k]->isChecked();
  SourceTypeComboBox->clear();
  // Entry 0 is reserved for keeping each source's own file; ChosenDirectivityFile() relies on real
  // files starting at index 1.
  SourceTypeComboBox->addItem(QStringLiteral("no replacement..."));
  for (const std::string& F : ListDirectivityFilesOfFamilies(
           platform::ResolveFileName(SetupStrings.DirectivityDirectory + "/" + SubPath), Families))
    SourceTypeComboBox->addItem(Q(F));
  SourceTypeComboBox->setCurrentIndex(0);
  DirectivityFileChosen();
}

// No separator is put between SubPath and the file name, so a SubPath that isn't empty has to end
// with its own.
std::string TSourceMacroDlg::ChosenDirectivityPath() const {
  const std::string File = ChosenDirectivityFile();
  return File.empty() ? std::string() : SetupStrings.DirectivityDirectory + "/" + SubPath + File;
}

// A chosen file that is not there shows red; the viewer is offered for every kind but the
// native records.
void TSourceMacroDlg::DirectivityFileChosen() {
  const std::string Path = ChosenDirectivityPath();
  const bool Missing = !Path.empty() && !platform::FileExistsCI(Path);
  SourceTypeComboBox->setStyleSheet(Missing ? QStringLiteral("QComboBox { background: red; color: white; }")
                                            : QString());
  const std::string File = ChosenDirectivityFile();
  // The length test comes first because size() - 4 would wrap around for a shorter name and make
  // substr throw. The comparison is in lower case, so ".SO8" counts as well.
  const bool So8 = File.size() >= 4 && AsciiLowerCase(File.substr(File.size() - 4)) == ".so8";
  // Enabled even for a file that is missing; ShowDirectivityBalloonOfFile then reports the path it
  // could not find.
  ShowDirec3dButton->setEnabled(!Path.empty());
  OpenCLFViewerButton->setVisible(!Path.empty() && !So8);
}

void TSourceMacroDlg::ShowDirectivityBalloonOfFile() {
  const std::string Path = ChosenDirectivityPath();
  if (Path.empty()) return;
  if (!platform::FileExistsCI(Path)) {
    ShowMessageDlg("Directivity file not found:" + Path, TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  ShowDirectivityBalloon(platform::ResolveFileName(Path), this);
}

void TSourceMacroDlg::OpenCLFViewer() {
  const std::string Path = ChosenDirectivityPath();
  if (!Path.empty()) OpenCLFViewerFor(platform::ResolveFileName(Path));
}

// Shows gain plus EQ for each band with two decimals: a gain of 3.0 and an EQ of -1.5 give "1.50".
void TSourceMacroDlg::RecalcSoundPower() {
  for (std::size_t b = 0; b < 8; ++b)
    SoundPower[b]->setText(Q(fmt::format("{:.2f}", GaindBDBAdvSpinEdit->value() + Equalization[b]->value())));
}

void TSourceMacroDlg::ApplySpectrumOrEqList() {
  TSelectSpectrumOrEqForm Form(this);
  // Tested before exec: a form that already reports a cancel after construction is not shown at
  // all.
  if (Form.ModalResult() == mrCancel) return;
  Form.ReduceToValues();
  if (Form.exec() != QDialog::Accepted) return;
  if (Form.IsSpectrum()) {
    // Nothing has been written to the fields yet, so answering anything but Yes leaves gain and EQ
    // as they were.
    if (ShowMessageDlg("Assigning a spectrum to a sources may not make sence unless its a neutral source\n\r\n\r"
                       "  e.g. the OMNI directivity pattern with sound power 0 dB/octave, continue?",
                       TMsgDlgType::mtConfirmation, mbYes | mbCancel) != mrYes)
      return;
    // The spectrum then stands alone in the EQ fields, without an earlier gain added on top of it.
    GaindBDBAdvSpinEdit->setValue(0);
  }
  // Bands count from 1 in the form and from 0 in the array, so band 1 goes to the 63 Hz field.
  for (int b = 0; b < 8; ++b) Equalization[static_cast<std::size_t>(b)]->setValue(Form.dBToAdd(b + 1));
  RecalcSoundPower();
}

// Reads the fields as they stand, converting lengths to metres; angles are already in degrees.
// Values of unticked options are copied too, and the flags RotateAndScale and MoveToNewReference
// tell whether they apply.
TSourceGroupSettings TSourceMacroDlg::Settings() {
  TSourceGroupSettings S;
  for (std::size_t k = 0; k < 3; ++k) {
    const int i = static_cast<int>(k);
    SetPointCoord(S.Reference, i, UserUnitToMetres(ReferenceFields[k]->Value()));
    SetPointCoord(S.NewReference, i, UserUnitToMetres(NewReferenceFields[k]->Value()));
    SetPointCoord(S.Shift, i, UserUnitToMetres(ShiftFields[k]->Value()));
  }
  S.RotateAndScale = DoSourceRotationAroundReferencePointCheckBox->isChecked();
  S.AzimuthRotation = AzimuthRotationAngleQzrSpinEdit->Value();
  S.ElevationRotation = ElevationRotationAngleQzrSpinEdit->Value();
  S.ScaleX = ScaleFactorXAdvSpinEdit->value();
  S.ScaleY = ScaleFactorYAdvSpinEdit->value();
  S.MoveToNewReference = NewReferencePointCheckBox->isChecked();
  S.PositionMode = PositionRadioGroup->checkedId() == 1 ? TGroupPositionMode::AlignToSurfaces : TGroupPositionMode::Relative;
  S.AlignAxis = XYZAlignRadioGroup->checkedId();
  S.AlignDistance = UserUnitToMetres(RelativeAlignQzrSpinEdit->Value());
  S.DropHeight = UserUnitToMetres(DropHeightQzrSpinEdit->Value());
  // checkedId() is -1 when no button is checked; std::max turns that into mode 0 before the cast.
  S.OrientationMode = static_cast<TGroupOrientationMode>(std::max(0, OrientationRadioGroup->checkedId()));
  S.dAzimuth = SourceOrientationAzimuthQzrSpinEdit->Value();
  S.dElevation = SourceOrientationElevationQzrSpinEdit->Value();
  S.dRotation = SourceOrientationRotationQzrSpinEdit->Value();
  S.AbsoluteLevels = AdjustmentTypeRadioGroup->checkedId() == 1;
  S.Gain = GaindBDBAdvSpinEdit->value();
  // S.EQ is indexed from 1 to 8, the widget array from 0 to 7.
  for (int b = 1; b <= 8; ++b) S.EQ[b] = Equalization[static_cast<std::size_t>(b - 1)]->value();
  S.MergeGainIntoEQ = IncludeGainInEQCheckBox->isChecked();
  return S;
}

// Both entry 0 and an empty selection (-1) give an empty string, meaning that each source keeps
// its file.
std::string TSourceMacroDlg::ChosenDirectivityFile() const {
  return SourceTypeComboBox->currentIndex() >= 1 ? SourceTypeComboBox->currentText().toStdString() : std::string();
}
int TSourceMacroDlg::PathIndex() const { return PathComboBox->currentIndex(); }
// Outside the two aiming modes the result is -1 even if a receiver is still selected in the hidden
// list. ApplySourceGroupToEditor uses this to choose between aiming and plain angles.
int TSourceMacroDlg::AimReceiver() const {
  const int Mode = OrientationRadioGroup->checkedId();
  return Mode == 2 || Mode == 3 ? ReceiverComboBox->currentIndex() : -1;
}
bool TSourceMacroDlg::SubstituteDescription() const { return SubstituteDescriptionCheckBox->isChecked(); }
std::string TSourceMacroDlg::Description() const { return DescriptionAdvEdit->text().trimmed().toStdString(); }

void TSourceMacroDlg::done(int Result) {
  // A value still being typed is committed when its field loses focus, which closing the window
  // doesn't guarantee in time. The focus-out event is sent by hand, so that a number typed just
  // before closing is included when the settings are read. sendEvent returns after delivery, so
  // the event can live on the stack.
  if (QWidget* Focused = focusWidget()) {
    QFocusEvent Out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(Focused, &Out);
  }
  // The window's close is the only way out: the answer decides.
  if (Result == QDialog::Rejected)
    Result = ShowMessageDlg("Make changes to selected sources?\n\r\n\rAn unspecified number of calculation and "
                            "result files may\n\rbecome invalid due to the specified changes.\n\rFiles will be "
                            "erased without further notice.",
                            TMsgDlgType::mtConfirmation, mbYesNo) == mrYes
                 ? QDialog::Accepted
                 : QDialog::Rejected;
  // A rejection has become the answer to the question by now, so exec() returns Accepted after a
  // Yes. A call with any other result gets here without being asked.
  QDialog::done(Result);
}

// Works in the order position, levels, angles, directivity file. The position comes first because
// aiming starts from the moved point P.
void ApplySourceGroupToEditor(const TSourceMacroDlg& Dlg, const TSourceGroupSettings& S, TSourceItemEditor& Editor,
                              const TRayGeometry& Geometry, bool& RangeViolation) {
  // Allows 1e-9 beyond either limit for rounding noise. A value further out isn't clamped: the
  // field keeps its old content. RangeViolation is set but not cleared here, so the caller must
  // initialise it and can collect the outcome over several sources.
  const auto Fits = [&RangeViolation](double V, double Lo, double Hi) {
    if (V >= Lo - 1e-9 && V <= Hi + 1e-9) return true;
    RangeViolation = true;
    return false;
  };
  // A null field is skipped without counting as a range violation.
  const auto SetField = [&Fits](TQzrSpinEdit* F, double V) {
    if (F != nullptr && Fits(V, F->MinValue(), F->MaxValue())) F->SetValue(V);
  };
  const auto SetSpin = [&Fits](QDoubleSpinBox* F, double V) {
    if (F != nullptr && Fits(V, F->minimum(), F->maximum())) F->setValue(V);
  };
  // A cast gives null when the editor isn't of that kind, and the branches below test these
  // pointers. Line has no branch of its own for description and levels, so a line source gets them
  // just when its editor is also a TLevelSourceEditor.
  auto* Point = dynamic_cast<TPointSourceEditDlg*>(&Editor);
  auto* Array = dynamic_cast<TArraySourceEditDlg*>(&Editor);
  auto* Line = dynamic_cast<TLineSourceEditDlg*>(&Editor);
  auto* Levels = dynamic_cast<TLevelSourceEditor*>(&Editor);
  const bool Surface = dynamic_cast<TSurfaceSourceEditDlg*>(&Editor) != nullptr;

  QLineEdit* DescriptionField = Point != nullptr   ? Point->DescriptionAdvEdit
                                : Array != nullptr ? Array->DescriptionAdvEdit
                                : Levels != nullptr ? Levels->DescriptionAdvEdit
                                                    : nullptr;
  // Surface sources are left out and keep their own description.
  if (Dlg.SubstituteDescription() && !Surface && DescriptionField != nullptr)
    DescriptionField->setText(Q(Dlg.Description()));

  // Position in metres, read from the editor for point, array and line sources. The other kinds
  // skip the block and leave their fields alone.
  TPt3D P;
  if (Point != nullptr || Array != nullptr || Line != nullptr) {
    for (int i = 0; i < 3; ++i)
      SetPointCoord(P, i, UserUnitToMetres(Editor.PositionFields[static_cast<std::size_t>(i)]->Value()));
    // The turn, scaling and move to a new reference come before the shift or the alignment, which
    // work on the moved point.
    P = GroupMovedPosition(S, P);
    if (S.PositionMode == TGroupPositionMode::Relative) {
      P = P + S.Shift;
    } else if (RoomData != nullptr) {
      // Alignment replaces the coordinate on the chosen axis, and no result leaves that coordinate
      // as it is. Converting to user units and back gives P the rounded value that the field will
      // show, so later aiming starts from the same place.
      if (const auto C = GroupAlignedCoordinate(S, Geometry, RoomData->RoomBoxMin, RoomData->RoomBoxMax, P))
        SetPointCoord(P, S.AlignAxis, UserUnitToMetres(RoundToUserUnits(*C)));
    }
    // X and Y without redrawing, Z with one update.
    Editor.isUpdatingMultipleFields = true;
    SetField(Editor.PositionFields[0], RoundToUserUnits(P.x));
    SetField(Editor.PositionFields[1], RoundToUserUnits(P.y));
    Editor.isUpdatingMultipleFields = false;
    SetField(Editor.PositionFields[2], RoundToUserUnits(P.z));
  }

  QDoubleSpinBox* Gain = Point != nullptr   ? Point->GaindBAdvSpinEdit
                         : Array != nullptr ? Array->GaindBAdvSpinEdit
                         : Levels != nullptr ? Levels->GaindBAdvSpinEdit
                                             : nullptr;
  // Chosen in the same order as Gain, so both belong to the same editor.
  const std::array<QDoubleSpinBox*, 8>* EQ = Point != nullptr   ? &Point->Equalization
                                             : Array != nullptr ? &Array->Equalization
                                             : Levels != nullptr ? &Levels->Equalization
                                                                 : nullptr;
  if (Gain != nullptr && EQ != nullptr) {
    // All old values are collected before anything is written, since a relative change is worked
    // out from the existing gain and EQ together.
    TFreqArr Old{};
    for (int b = 1; b <= 8; ++b) Old[b] = (*EQ)[static_cast<std::size_t>(b - 1)]->value();
    const TGroupLevels L = GroupLevels(S, Gain->value(), Old);
    SetSpin(Gain, L.Gain);
    // Each band is checked on its own: one that exceeds its field's limits keeps its old value
    // while the others change.
    for (int b = 1; b <= 8; ++b) SetSpin((*EQ)[static_cast<std::size_t>(b - 1)], L.EQ[b]);
  }

  if (Point == nullptr) return;
  TGroupAngles A;
  const int Aim = Dlg.AimReceiver();
  // Three cases: a valid receiver is aimed at, a negative index means the angles entered in the
  // dialog, and an index beyond the list leaves the source's present angles.
  if (Aim >= 0 && ReceiverList != nullptr && Aim < ReceiverList->GetCount()) {
    A = GroupAim(P, ReceiverList->Receiver(Aim)->AbsPosition,
                 S.OrientationMode == TGroupOrientationMode::AimAtReceiverHorizontally,
                 Point->RotationQzrSpinEdit->Value());
  } else if (Aim < 0) {
    A = GroupOrientation(S, Point->AzimuthQzrSpinEdit->Value(), Point->ElevationQzrSpinEdit->Value(),
                         Point->RotationQzrSpinEdit->Value());
    // Combined with the earlier state, so that a violation found for the position or the levels
    // isn't lost.
    RangeViolation = RangeViolation || A.RangeViolation;
  } else {
    A = {Point->AzimuthQzrSpinEdit->Value(), Point->ElevationQzrSpinEdit->Value(), Point->RotationQzrSpinEdit->Value(),
         false};
  }
  SetField(Point->AzimuthQzrSpinEdit, A.Azimuth);
  SetField(Point->ElevationQzrSpinEdit, A.Elevation);
  SetField(Point->RotationQzrSpinEdit, A.Rotation);

  const std::string File = Dlg.ChosenDirectivityFile();
  // An empty name means no replacement, and the source's folder and file stay untouched.
  if (!File.empty()) {
    // The folder is carried over by its index and not by its name, so both folder lists must hold
    // the same folders in the same order. An index outside the editor's list leaves its folder
    // unchanged.
    const int Index = Dlg.PathIndex();
    if (Index >= 0 && Index < Point->PathComboBox->count()) {
      Point->PathComboBox->setCurrentIndex(Index);
      Point->SubPath = Index > 0 ? Point->PathComboBox->itemText(Index).toStdString() : std::string();
    }
    Point->SourceTypeComboBox->setCurrentIndex(-1);
    // SubPath has to be set before this call, so that the list is built for the new folder.
    Point->ListDirectivityFiles();
    // MatchFixedString ignores case, so a name that differs only in capitals still finds its
    // entry.
    int Found = Point->SourceTypeComboBox->findText(Q(File), Qt::MatchFixedString);
    // A file that the editor doesn't list is appended, so there is an entry to select in either
    // case.
    if (Found < 0) {
      Point->SourceTypeComboBox->addItem(Q(File));
      Found = Point->SourceTypeComboBox->count() - 1;
    }
    Point->SourceTypeComboBox->setCurrentIndex(Found);
    // Called last, once the new file is the current entry.
    Point->SourceTypeComboBoxExit();
  }
}

}  // namespace telvo
