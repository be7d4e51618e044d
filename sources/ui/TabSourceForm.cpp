/*
 * Lets the user lay out a grid of copies of a source or receiver and shows the resulting points
 * live in the 3-D view. SetData must be called first: it stores the callbacks and the original
 * position, builds the room geometry and sets Initialized, without which ComputePoints does
 * nothing. After that a change in a field leads to ComputePoints, which reads the form through
 * Settings and redraws. Closing the form asks whether to generate the points and hands the answer
 * to the FClosed callback; the points themselves are not created here.
 */
#include "sources/ui/TabSourceForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "calc/RayProcs.h"
#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/ui/QzrSpinEdit.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "sources/ui/EditorFrames.h"
#include "sources/ui/SourceEditView.h"
#include "views/SourceEditGrid.h"
#include "views/ui/SourcesEdit.h"

namespace telvo {

namespace {

QSpinBox* IntSpin(QWidget* Parent, int Lo, int Hi, int Value) {
  auto* S = new QSpinBox(Parent);
  // The range comes first, because a spin box clamps its value to the range in force.
  S->setRange(Lo, Hi);
  S->setValue(Value);
  return S;
}

// A length field in the user's unit over Lo..Hi metres, stepping by a round part of Range.
TQzrSpinEdit* LengthField(QWidget* Parent, double Lo, double Hi, double Value, double Range) {
  // Takes metres and shows the user's unit; Settings converts back with UserUnitToMetres. The
  // limits are set before the value so that it is held against the right ones.
  auto* F = new TQzrSpinEdit(Parent);
  F->SetPrecision(DimensionDecimals());
  F->SetValueUnit(QString::fromStdString(GetShortDimensionUnitName()));
  F->SetMaxValue(RoundToUserUnits(Hi));
  F->SetMinValue(RoundToUserUnits(Lo));
  F->SetValue(RoundToUserUnits(Value));
  const double Step = NiceAxisStep(0.0f, static_cast<float>(RoundToUserUnits(Range)));
  // A page step is one round step and an arrow step a fifth of it: a Step of 1 gives 0.2.
  F->SetPageIncrement(Step);
  F->SetIncrement(Step / 5);
  return F;
}

}  // namespace

TTabSourceForm::TTabSourceForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("TTabSourceForm"));
  // An accepted close deletes the form, so its owner must not use the pointer after that.
  setAttribute(Qt::WA_DeleteOnClose);
  const TPt3D Lo = RoomData != nullptr ? RoomData->RoomBoxMin : TPt3D();
  // Without a room the fields are sized for a box of 10 metres a side.
  const TPt3D Hi = RoomData != nullptr ? RoomData->RoomBoxMax : TPt3D(10, 10, 10);
  const TPt3D Ext = Hi - Lo;
  auto* Main = new QVBoxLayout(this);
  auto* Grid = new QGroupBox(QStringLiteral("Grid"), this);
  auto* G = new QGridLayout(Grid);
  NxAdvSpinEdit = IntSpin(Grid, 1, 50, 2);
  NyAdvSpinEdit = IntSpin(Grid, 1, 50, 1);
  // The offset limits follow the same rule as in ComputePoints, one less than the count: 1 for Nx
  // = 2 and 0 for Ny = 1.
  NXOffsetAdvSpinEdit = IntSpin(Grid, 0, 1, 0);
  NYOffsetAdvSpinEdit = IntSpin(Grid, 0, 0, 0);
  G->addWidget(new QLabel(QStringLiteral("Nx"), Grid), 0, 0);
  G->addWidget(NxAdvSpinEdit, 0, 1);
  G->addWidget(new QLabel(QStringLiteral("Ny"), Grid), 0, 2);
  G->addWidget(NyAdvSpinEdit, 0, 3);
  G->addWidget(new QLabel(QStringLiteral("Nx(offset)"), Grid), 1, 0);
  G->addWidget(NXOffsetAdvSpinEdit, 1, 1);
  G->addWidget(new QLabel(QStringLiteral("Ny(offset)"), Grid), 1, 2);
  G->addWidget(NYOffsetAdvSpinEdit, 1, 3);
  // X may run both ways from the original and Y just one way: a room 20 metres long allows X from
  // -20 to 20, while Y starts at 0.
  XQzrSpinEdit = LengthField(Grid, -Ext.x, Ext.x, 1, Ext.x);
  YQzrSpinEdit = LengthField(Grid, 0, Ext.y, 1, Ext.y);
  G->addWidget(new QLabel(QStringLiteral("First dimension - X"), Grid), 2, 0, 1, 2);
  G->addWidget(XQzrSpinEdit, 2, 2, 1, 2);
  G->addWidget(new QLabel(QStringLiteral("Second dimension - Y"), Grid), 3, 0, 1, 2);
  G->addWidget(YQzrSpinEdit, 3, 2, 1, 2);
  AzimuthAdvSpinEdit = new QDoubleSpinBox(Grid);
  AzimuthAdvSpinEdit->setRange(-180, 180);
  AzimuthAdvSpinEdit->setDecimals(1);
  ElevationAdvSpinEdit = new QDoubleSpinBox(Grid);
  ElevationAdvSpinEdit->setDecimals(1);
  // The limit is that of the horizontal grid, matching the radio button checked below.
  ElevationAdvSpinEdit->setRange(-TabulationElevationLimit(false), TabulationElevationLimit(false));
  G->addWidget(new QLabel(QStringLiteral("Azimuth angle"), Grid), 4, 0, 1, 2);
  G->addWidget(AzimuthAdvSpinEdit, 4, 2, 1, 2);
  G->addWidget(new QLabel(QStringLiteral("Elevation angle angle"), Grid), 5, 0, 1, 2);
  G->addWidget(ElevationAdvSpinEdit, 5, 2, 1, 2);
  Main->addWidget(Grid);

  auto* Projection = new QGroupBox(QStringLiteral("Projection of x and y coordinates"), this);
  auto* P = new QVBoxLayout(Projection);
  FlatProjectionRadioGroup = new QButtonGroup(this);
  const char* Items[] = {"Horizontal grid (x and y relative to horizontal plane)",
                         "Projected grid (x and y relative to projection as defined by azimuth and elevation)"};
  for (int i = 0; i < 2; ++i) {
    auto* B = new QRadioButton(QString::fromLatin1(Items[i]), Projection);
    // The ids matter: Settings and ProjectionChanged read id 1 as the projected grid.
    FlatProjectionRadioGroup->addButton(B, i);
    P->addWidget(B);
  }
  FlatProjectionRadioGroup->button(0)->setChecked(true);
  Main->addWidget(Projection);
  RelativeHeightCheckBox = new QCheckBox(QStringLiteral("Keep relative source/receiver height"), this);
  Main->addWidget(RelativeHeightCheckBox);
  auto* Drop = new QHBoxLayout;
  Drop->addWidget(new QLabel(QStringLiteral("Additional drop height"), this));
  DropHeightQzrSpinEdit = LengthField(this, 0, Ext.z, 0, Ext.z);
  // Replaces the steps LengthField worked out from the room height with one metre in the user's
  // unit.
  DropHeightQzrSpinEdit->SetPageIncrement(RoundToUserUnits(1));
  DropHeightQzrSpinEdit->SetIncrement(RoundToUserUnits(1));
  Drop->addWidget(DropHeightQzrSpinEdit);
  Main->addLayout(Drop);

  for (QSpinBox* S : {NxAdvSpinEdit, NyAdvSpinEdit, NXOffsetAdvSpinEdit, NYOffsetAdvSpinEdit})
    connect(S, &QSpinBox::valueChanged, this, [this] { ComputePoints(); });
  for (QDoubleSpinBox* S : {AzimuthAdvSpinEdit, ElevationAdvSpinEdit})
    connect(S, &QDoubleSpinBox::valueChanged, this, [this] { ComputePoints(); });
  for (TQzrSpinEdit* S : {XQzrSpinEdit, YQzrSpinEdit, DropHeightQzrSpinEdit})
    connect(S, &TQzrSpinEdit::Changed, this, [this] { ComputePoints(); });
  connect(RelativeHeightCheckBox, &QCheckBox::toggled, this, [this] { ComputePoints(); });
  // Goes through ProjectionChanged instead of straight to ComputePoints, because the elevation
  // limits depend on the projection. The idClicked signal comes from user clicks, so checking a
  // button in code does not trigger it.
  connect(FlatProjectionRadioGroup, &QButtonGroup::idClicked, this, [this] { ProjectionChanged(); });
  resize(sizeHint());
}

TTabSourceForm::~TTabSourceForm() = default;

void TTabSourceForm::SetData(TClosed Closed, T_3DSourceEditView* A3dSourceHandle, const std::string& AnItemString,
                             double AnOriginalHeight, const TPt3D& AnOriginalPosition, int AMaxPointsAllowed,
                             std::function<void()> AfterRun) {
  FClosed = std::move(Closed);
  _3DSourceHandle = A3dSourceHandle;
  ItemString = AnItemString;
  OriginalHeight = AnOriginalHeight;
  OriginalPosition = AnOriginalPosition;
  MaxPointsAllowed = AMaxPointsAllowed;
  FAfterRun = std::move(AfterRun);
  setWindowTitle(QString::fromStdString("Tabulate " + ItemString + "."));
  // Lets ComputePoints run from here on; it also makes closeEvent ask its question and call
  // FAfterRun.
  Initialized = true;
  // Every surface has a material here (the run refuses a room without), so the searches see every
  // wall without touching the walls' material entries.
  FGeometry = std::make_unique<TRayGeometry>(TRayGeometry::FromRoomModel());
  // Needs the geometry built just above, which is kept and reused for each later change instead of
  // being built again.
  ComputePoints();
}

TTabulationSettings TTabSourceForm::Settings() const {
  TTabulationSettings S;
  S.Nx = NxAdvSpinEdit->value();
  S.Ny = NyAdvSpinEdit->value();
  S.NxOffset = NXOffsetAdvSpinEdit->value();
  S.NyOffset = NYOffsetAdvSpinEdit->value();
  S.dx = UserUnitToMetres(XQzrSpinEdit->Value());
  S.dy = UserUnitToMetres(YQzrSpinEdit->Value());
  S.Azimuth = AzimuthAdvSpinEdit->value();
  S.Elevation = ElevationAdvSpinEdit->value();
  S.Projected = FlatProjectionRadioGroup->checkedId() == 1;
  S.KeepRelativeHeight = RelativeHeightCheckBox->isChecked();
  S.DropHeight = UserUnitToMetres(DropHeightQzrSpinEdit->Value());
  return S;
}

void TTabSourceForm::ComputePoints() {
  if (!Initialized) return;
  // An offset runs from 0 to the count less one. Lowering Nx from 5 to 3 with an offset of 4
  // clamps it to 2, and that change calls ComputePoints again from within; the inner call finds
  // the limit already set, so it goes no deeper, and the outer one then finishes with the same
  // values.
  NXOffsetAdvSpinEdit->setMaximum(std::abs(NxAdvSpinEdit->value()) - 1);
  NYOffsetAdvSpinEdit->setMaximum(std::abs(NyAdvSpinEdit->value()) - 1);
  const TPt3D Lo = RoomData != nullptr ? RoomData->RoomBoxMin : TPt3D();
  const TPt3D Hi = RoomData != nullptr ? RoomData->RoomBoxMax : TPt3D();
  FPoints = TabulationPoints(Settings(), OriginalPosition, OriginalHeight, MaxPointsAllowed, Lo, Hi, FGeometry.get());
  if (_3DSourceHandle) _3DSourceHandle->View().EditTabulatePoints(TTabulatePointsDrawInfo{FPoints});
}

void TTabSourceForm::ProjectionChanged() {
  const double Limit = TabulationElevationLimit(FlatProjectionRadioGroup->checkedId() == 1);
  // The spin box sets a value outside the new range to the nearest limit.
  ElevationAdvSpinEdit->setRange(-Limit, Limit);
  // The new range raises a change signal just when it clamps the elevation, so the points are
  // computed here for the case where the angle already fitted.
  ComputePoints();
}

void TTabSourceForm::BringToFront() { PlaceLowerRight(this); }

void TTabSourceForm::closeEvent(QCloseEvent* Event) {
  // A callback below may close the form again; the second pass is accepted without asking or
  // reporting twice.
  if (FClosing) {
    Event->accept();
    return;
  }
  // A value being typed is taken first.
  if (QWidget* Focused = focusWidget()) {
    // Sends the field a focus loss so that it takes over half-typed text. sendEvent returns after
    // the field has handled it, so Settings below reads the new value.
    QFocusEvent Out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(Focused, &Out);
  }
  // Stands as the answer when the settings produce nothing and no question is asked.
  ModalResult = mrNo;
  if (Initialized && !TabulationMakesNothing(Settings())) {
    ModalResult = ShowMessageDlg("Generate specified tabulations from " + ItemString + "?",
                                 TMsgDlgType::mtConfirmation, mbYesNoCancel);
    if (ModalResult == mrCancel) {
      // Cancel keeps the form open with its settings. FClosing is still false, so the next close
      // asks again.
      Event->ignore();
      return;
    }
  }
  // Set before the callbacks run, as they may lead back into this method.
  FClosing = true;
  Event->accept();
  // The view ends its editing before the owner hears the answer, and FAfterRun comes last, after
  // Yes and No alike.
  if (_3DSourceHandle) _3DSourceHandle->EditDone();
  if (FClosed) FClosed(ModalResult);
  if (Initialized && FAfterRun) FAfterRun();
}

}  // namespace telvo
