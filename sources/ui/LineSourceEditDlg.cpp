/*
 * Edits one line source through the working object SourceObj. SetData takes the source, fills the
 * fields and then sets DataIsSet; ShowLine returns at once before that and while
 * isUpdatingMultipleFields is set, so filling the fields cannot store half-loaded values.
 * Afterwards a changed field leads to ShowLine, which stores the fields, sends the line to the 3-D
 * view and, for a new length, recalculates the power. The fields hold lengths in user units, the
 * source object in metres.
 */
#include "sources/ui/LineSourceEditDlg.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/ui/GetFloatForm.h"
#include "calc/RayProcs.h"
#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/ui/QzrSpinEdit.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "sources/SourceKinds.h"
#include "sources/ui/RelativeToPointAlignExpertForm.h"
#include "sources/ui/SourceEditView.h"
#include "views/ui/SourcesEdit.h"

namespace telvo {

TLineSourceEditDlg::TLineSourceEditDlg(QWidget* Parent) : TLevelSourceEditor(Parent) {
  setObjectName(QStringLiteral("TLineSourceEditDlg"));
  setWindowTitle(QStringLiteral("Line Source Editor"));
  auto* Box = new QVBoxLayout(this);
  Box->setContentsMargins(4, 4, 4, 4);
  auto* Top = new QHBoxLayout;
  Top->addWidget(new QLabel(QStringLiteral("Description"), this));
  DescriptionAdvEdit = new QLineEdit(this);
  Top->addWidget(DescriptionAdvEdit, 1);
  Box->addLayout(Top);

  auto* Middle = new QHBoxLayout;
  Box->addLayout(Middle);
  Middle->addWidget(NewPositionGroup(this));
  auto* Line = new QGroupBox(QStringLiteral("Line"), this);
  auto* LineGrid = new QGridLayout(Line);
  const auto Field = [this, Line, LineGrid](const char* Caption, int Row) {
    auto* S = new TQzrSpinEdit(Line);
    LineGrid->addWidget(new QLabel(QString::fromLatin1(Caption), Line), Row, 0);
    LineGrid->addWidget(S, Row, 1);
    S->setMinimumWidth(150);
    return S;
  };
  LengthQzrSpinEdit = Field("Length", 0);
  AzimuthQzrSpinEdit = Field("Azimuth", 1);
  ElevationQzrSpinEdit = Field("Elevation", 2);
  for (TQzrSpinEdit* A : {AzimuthQzrSpinEdit, ElevationQzrSpinEdit}) {
    A->SetPrecision(3);
    A->SetValueUnit(QStringLiteral("\u00B0"));
    A->SetIncrement(1);
    A->SetPageIncrement(10);
  }
  AzimuthQzrSpinEdit->SetMaxValue(180);
  AzimuthQzrSpinEdit->SetMinValue(-180);
  ElevationQzrSpinEdit->SetMaxValue(90);
  ElevationQzrSpinEdit->SetMinValue(-90);
  // Spread depends on the length alone, so the length asks ShowLine for new powers, while the two
  // angles just store and redraw.
  connect(LengthQzrSpinEdit, &TQzrSpinEdit::Changed, this, [this] { ShowLine(true); });
  connect(AzimuthQzrSpinEdit, &TQzrSpinEdit::Changed, this, [this] { ShowLine(false); });
  connect(ElevationQzrSpinEdit, &TQzrSpinEdit::Changed, this, [this] { ShowLine(false); });
  Middle->addWidget(Line);
  auto* Tools = new QVBoxLayout;
  HeightButton = new QPushButton(QStringLiteral("Height above floor"), this);
  HeightButton->setToolTip(QStringLiteral("Align X, Y or Z relative to surfaces"));
  connect(HeightButton, &QPushButton::clicked, this, [this] { HeightAboveFloor(); });
  Tools->addWidget(HeightButton);
  AlignRelativeButton = new QPushButton(QStringLiteral("Align relative"), this);
  AlignRelativeButton->setToolTip(QStringLiteral("Align source relative to another source or receiver"));
  connect(AlignRelativeButton, &QPushButton::clicked, this, [this] {
    // Each click makes a new form with this dialog as parent. The member is a QPointer, so it
    // turns null by itself when the form is deleted.
    RelativeToPointAlignExpertForm = new TRelativeToPointAlignExpertForm(this);
    RelativeToPointAlignExpertForm->FMessageHandle = this;
    RelativeToPointAlignExpertForm->SetLineSourceObj(ALineSourceObj());
    RelativeToPointAlignExpertForm->ShowFor(this);
  });
  Tools->addWidget(AlignRelativeButton);
  Tools->addStretch(1);
  Middle->addLayout(Tools);
  Middle->addStretch(1);

  Box->addWidget(NewLevelGroup(this, QString()));
  // activated comes from a choice by the user, not from setCurrentIndex, so ShowSourceInFields
  // does not trigger it.
  connect(RadiationTypeComboBox, &QComboBox::activated, this, [this] { ShowLine(false); });
  resize(846, 400);
}

// Defined here, where the align form is a complete type; the header only forward-declares it.
TLineSourceEditDlg::~TLineSourceEditDlg() = default;

// The cast is unchecked and relies on SetData having taken the source as a TLineSourceObj.
TLineSourceObj* TLineSourceEditDlg::ALineSourceObj() const { return static_cast<TLineSourceObj*>(SourceObj.get()); }

void TLineSourceEditDlg::SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle,
                                 int32_t SourceNumber, bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles) {
  KeepHandles(AOwnerHandle, A3dSourceHandle, ASourceIsNew, AconfOvrWriteFiles);
  TakeSource<TLineSourceObj>(SourceNumber);
  setUpdatesEnabled(false);
  ShowSourceInFields();
  setUpdatesEnabled(true);
  setWindowTitle(QStringLiteral("Line Source Editor, source: ") + QString::number(SourceNumber));
  // Set after the fields hold the source, since it opens ShowLine. The call below then draws the
  // line and recalculates the power from the loaded length.
  DataIsSet = true;
  ShowLine(true);
}

void TLineSourceEditDlg::ShowSourceInFields() {
  const TLineSourceObj& S = *ALineSourceObj();
  isUpdatingMultipleFields = true;
  ShowPositionInFields(S.AbsPosition);
  // Set again so that the guard holds for the fields below, whatever ShowPositionInFields leaves
  // in the flag.
  isUpdatingMultipleFields = true;
  // Without a room, or with a room of no extent, the length range ends at 100 m.
  const float Largest = RoomData != nullptr && RoomData->LargestExtent > 0 ? RoomData->LargestExtent : 100.0f;
  const double Hi = RoundToUserUnits(Largest), Lo = RoundToUserUnits(0.03);
  LengthQzrSpinEdit->SetPrecision(DimensionDecimals());
  LengthQzrSpinEdit->SetValueUnit(QString::fromStdString(GetShortDimensionUnitName()));
  // A line longer than the room widens the range, so its stored length stays within it: an extent
  // of 20 m and a line of 25 m give a maximum of 25 m.
  LengthQzrSpinEdit->SetMaxValue(std::max(Hi, RoundToUserUnits(S.Length)));
  LengthQzrSpinEdit->SetMinValue(Lo);
  LengthQzrSpinEdit->SetValue(RoundToUserUnits(S.Length));
  LengthQzrSpinEdit->SetPageIncrement(NiceAxisStep(static_cast<float>(Lo), static_cast<float>(Hi)));
  // Five small steps make one page step, so a page step of 5 gives an increment of 1.
  LengthQzrSpinEdit->SetIncrement(LengthQzrSpinEdit->PageIncrement() / 5);
  AzimuthQzrSpinEdit->SetValue(S.Azimuth);
  ElevationQzrSpinEdit->SetValue(S.Elevation);
  RadiationTypeComboBox->setCurrentIndex(S.RadiationType == rtSpherical ? 1 : 0);
  GainPerUnitLabel->setText(QStringLiteral("dB/") + QString::fromStdString(GetShortDimensionUnitName()));
  isUpdatingMultipleFields = false;
  ShowLevelsInFields();
}

// Uses the length in user units as the field shows it, in step with the "dB/" caption that names
// the same unit.
double TLineSourceEditDlg::Spread() { return LengthSpread(LengthQzrSpinEdit->Value()); }

void TLineSourceEditDlg::StoreFields() {
  TLineSourceObj& S = *ALineSourceObj();
  const TPt3D P = FieldsPosition();
  // FieldsPosition gives metres, so the coordinates are converted before AcceptUserLength; the
  // length field already holds user units.
  AcceptUserLength(S.AbsPosition.x, RoundToUserUnits(P.x));
  AcceptUserLength(S.AbsPosition.y, RoundToUserUnits(P.y));
  AcceptUserLength(S.AbsPosition.z, RoundToUserUnits(P.z));
  AcceptUserLength(S.Length, LengthQzrSpinEdit->Value());
  S.Azimuth = AzimuthQzrSpinEdit->Value();
  S.Elevation = ElevationQzrSpinEdit->Value();
  S.RadiationType = RadiationTypeComboBox->currentIndex() == 1 ? rtSpherical : rtLambert;
  LevelsFromFields();
}

TPointSourceChange TLineSourceEditDlg::Classify() const {
  return ClassifyLineSourceChange(*static_cast<const TLineSourceObj*>(OriginalSourceObj), *ALineSourceObj());
}

// A line's delay or gain makes every result of it stale, estimates included.
SetOfTFiles TLineSourceEditDlg::LevelChangeKinds() const { return AllResultKinds(); }

void TLineSourceEditDlg::ShowLine(bool FromLength) {
  if (isUpdatingMultipleFields || !DataIsSet || !SourceObj) return;
  try {
    // Must come first, because GetDrawInfo reads the source object and not the fields. An
    // exception in this block ends the update without leaving the slot.
    StoreFields();
    TLineSourceDrawInfo Info = ALineSourceObj()->GetDrawInfo();
    Info._Description.clear();
    if (_3DSourceHandle) _3DSourceHandle->View().EditLineSource(Info);
    if (FromLength) RecalcPower();
  } catch (const std::exception&) {
  }
}

void TLineSourceEditDlg::HeightAboveFloor() {
  if (RoomData == nullptr) return;
  const TRayGeometry Geometry = TRayGeometry::FromRoomModel();
  TDoubleReflPath Floor;
  // The ray geometry has its origin at the low corner of the room box, so that corner is
  // subtracted here and its z is added back to the hit point below.
  TPt3D Start = FieldsPosition() - RoomData->RoomBoxMin;
  Geometry.FindSurfaceAlongAxis(2, Start, TPt3D(0, 0, -1), Floor);
  // A negative EndSurface means that the downward ray met nothing; the position fields are then
  // left as they are.
  if (Floor.EndSurface < 0) {
    ShowMessageDlg("No surface (with material assigned) was found below this source\r\n  - Z-coordinate was not "
                   "computed!",
                   TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  TGetFloatForm Form(this);
  Form.setWindowTitle(QStringLiteral("Source height above floor <") +
                      QString::fromStdString(GetLongDimensionUnitName()) + QStringLiteral(">"));
  Form.AdvSpinEdit->setDecimals(DimensionDecimals());
  // The height can run from the floor up to the full height of the room box, and 1.2 m is offered
  // first.
  Form.AdvSpinEdit->setRange(0, RoundToUserUnits(RoomData->RoomBoxMax.z - RoomData->RoomBoxMin.z));
  Form.AdvSpinEdit->setValue(RoundToUserUnits(1.2));
  Form.exec();  // the height is taken however the dialog was closed
  // The sum is made in metres and converted once at the end. With RoomBoxMin.z = -2, a hit at z =
  // 2 and a height of 1.2, the new z is 1.2 + 2 - 2 = 1.2 m.
  PositionFields[2]->SetValue(RoundToUserUnits(UserUnitToMetres(Form.AdvSpinEdit->value()) + Floor.EndPt.z +
                                                   RoomData->RoomBoxMin.z));
}

}  // namespace telvo
