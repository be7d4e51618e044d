/*
 * Turns an offset from a chosen reference point, typed as Cartesian or polar values, into an
 * absolute position for an editor. Field edits, a change of method and a change of point all end
 * in SendAlignedPosition, which adds the offset to the point and calls PositionPicked on
 * FMessageHandle. Nothing is sent until both that handle and an item are set, so the caller
 * assigns the handle, then names its item, then calls ShowFor. IsUpdating is the shared guard that
 * keeps changes made by the code itself from being sent.
 */
#include "sources/ui/RelativeToPointAlignExpertForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/PointCoord.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/UiHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "sources/SourceKinds.h"
#include "sources/Sourcedf.h"
#include "sources/ui/EditorFrames.h"
#include "sources/ui/SourceItemEditor.h"

namespace telvo {

namespace {


TQzrSpinEdit* NewField(QWidget* Parent, const QString& Unit, int Decimals) {
  auto* F = new TQzrSpinEdit(Parent);
  F->SetPrecision(Decimals);
  F->SetValueUnit(Unit);
  F->setMinimumWidth(140);
  return F;
}

}  // namespace

TRelativeToPointAlignExpertForm::TRelativeToPointAlignExpertForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  // Closing frees the form, so whoever keeps a pointer to it needs one that clears itself, such as
  // QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Align source or receiver relative to another source or receiver"));
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(new QLabel(QStringLiteral("Align relative to this point"), this));
  PositionAdvComboBox1 = new QComboBox(this);
  Main->addWidget(PositionAdvComboBox1);

  auto* Method = new QGroupBox(QStringLiteral("Alignment method"), this);
  auto* MethodRow = new QHBoxLayout(Method);
  CartesianOrPolarRadioGroup = new QButtonGroup(this);
  const char* Methods[] = {"Cartesian (x,y,z)", "Polar (radius, azimuth, elevation)"};
  for (int i = 0; i < 2; ++i) {
    auto* B = new QRadioButton(QString::fromLatin1(Methods[i]), Method);
    // The ids follow the order of Methods, and Polar() relies on 1 being the polar button.
    CartesianOrPolarRadioGroup->addButton(B, i);
    MethodRow->addWidget(B);
  }
  CartesianOrPolarRadioGroup->button(1)->setChecked(true);
  Main->addWidget(Method);

  const QString Unit = QString::fromStdString(GetShortDimensionUnitName());
  const int Decimals = DimensionDecimals();
  const TPt3D Min = RoomData != nullptr ? RoomData->RoomBoxMin : TPt3D();
  // Without a room, this corner still gives the steps and the distance limit something to be
  // computed from.
  const TPt3D Max = RoomData != nullptr ? RoomData->RoomBoxMax : TPt3D(10, 10, 10);
  CartesianPosGroupBox = new QGroupBox(QStringLiteral("Position relative to selected point"), this);
  auto* CartGrid = new QGridLayout(CartesianPosGroupBox);
  double SmallestPage = 0;
  for (int i = 0; i < 3; ++i) {
    TQzrSpinEdit* F = NewField(CartesianPosGroupBox, Unit, Decimals);
    const auto Lo = static_cast<float>(RoundToUserUnits(PointCoord(Min, i)));
    const auto Hi = static_cast<float>(RoundToUserUnits(PointCoord(Max, i)));
    F->SetPageIncrement(NiceAxisStep(Lo, Hi));
    // The small step is a fifth of the page step: a page of 1 gives steps of 0.2.
    F->SetIncrement(F->PageIncrement() / 5);
    // The first axis seeds the minimum; starting from the initial 0 would keep it at 0. The
    // distance field takes the result, as it belongs to no single axis.
    SmallestPage = i == 0 ? F->PageIncrement() : std::min(SmallestPage, F->PageIncrement());
    CartesianFields[static_cast<std::size_t>(i)] = F;
    CartGrid->addWidget(new QLabel(QString(QLatin1Char("XYZ"[i])), CartesianPosGroupBox), i, 0);
    CartGrid->addWidget(F, i, 1);
  }
  CartesianPosGroupBox->hide();
  Main->addWidget(CartesianPosGroupBox);

  PolarGroupBox = new QGroupBox(QStringLiteral("Position relative to selected point"), this);
  auto* PolarGrid = new QGridLayout(PolarGroupBox);
  AzimuthQzrSpinEdit = NewField(PolarGroupBox, QStringLiteral("\u00b0"), 3);
  AzimuthQzrSpinEdit->SetMinValue(-180);
  AzimuthQzrSpinEdit->SetMaxValue(180);
  ElevationQzrSpinEdit = NewField(PolarGroupBox, QStringLiteral("\u00b0"), 3);
  ElevationQzrSpinEdit->SetMinValue(-90);
  ElevationQzrSpinEdit->SetMaxValue(90);
  for (TQzrSpinEdit* F : {AzimuthQzrSpinEdit, ElevationQzrSpinEdit}) {
    F->SetIncrement(1);
    F->SetPageIncrement(10);
  }
  DistanceQzrSpinEdit = NewField(PolarGroupBox, Unit, Decimals);
  DistanceQzrSpinEdit->SetMinValue(0);
  // The limit is the box's diagonal in metres, as it always was.
  const TPt3D Diagonal = Max - Min;
  DistanceQzrSpinEdit->SetMaxValue(std::sqrt(Diagonal.x * Diagonal.x + Diagonal.y * Diagonal.y + Diagonal.z * Diagonal.z));
  DistanceQzrSpinEdit->SetPageIncrement(SmallestPage);
  DistanceQzrSpinEdit->SetIncrement(SmallestPage / 5);
  // Starts one metre away, shown in the user's unit, so the first polar position does not coincide
  // with the reference point.
  DistanceQzrSpinEdit->SetValue(RoundToUserUnits(1.0));
  const char* PolarLabels[] = {"Azimuth", "Elevation", "Distance"};
  TQzrSpinEdit* PolarFields[] = {AzimuthQzrSpinEdit, ElevationQzrSpinEdit, DistanceQzrSpinEdit};
  for (int i = 0; i < 3; ++i) {
    PolarGrid->addWidget(new QLabel(QString::fromLatin1(PolarLabels[i]), PolarGroupBox), i, 0);
    PolarGrid->addWidget(PolarFields[i], i, 1);
  }
  Main->addWidget(PolarGroupBox);
  Main->addStretch(1);

  // Connected after the starting values are in place, so filling the fields above sends nothing.
  for (TQzrSpinEdit* F : {CartesianFields[0], CartesianFields[1], CartesianFields[2], AzimuthQzrSpinEdit,
                          ElevationQzrSpinEdit, DistanceQzrSpinEdit})
    connect(F, &TQzrSpinEdit::Changed, this, [this] { SendAlignedPosition(); });
  connect(CartesianOrPolarRadioGroup, &QButtonGroup::idClicked, this, [this] { CartesianOrPolarRadioGroupClick(); });

  // The combo box entries are added in list order, and its index is used directly as an index into
  // PositionList; the two must stay in step.
  PositionList = AlignmentReferencePoints();
  for (const TPositionInfo& P : PositionList) PositionAdvComboBox1->addItem(QString::fromStdString(PositionInfoCaption(P)));
  if (PositionList.empty())
    QTimer::singleShot(0, this, [] { ShowMessageDlg(NoAlignmentReferences, TMsgDlgType::mtError, mbOK, 0); });
  else
    PositionAdvComboBox1->setCurrentIndex(0);
  // Connected after the list is filled, so the initial choice does not run the handler; SelectItem
  // calls it once the item is known.
  connect(PositionAdvComboBox1, &QComboBox::currentIndexChanged, this, [this] { PositionAdvComboBox1Change(); });
  resize(sizeHint().expandedTo(QSize(560, 0)));
  CentreOnMainWindow(this);
}

TRelativeToPointAlignExpertForm::~TRelativeToPointAlignExpertForm() = default;

// Shows the form inside the owner's MDI area, or as a window of its own when there is none.
void TRelativeToPointAlignExpertForm::ShowFor(QWidget* Owner) {
  QMdiArea* Area = ChildAreaOf(Owner);
  if (Area == nullptr) {
    show();
    return;
  }
  QMdiSubWindow* Sub = ShowInMdiArea(Area, this);
  CentreInMdiArea(Sub);
  Area->setActiveSubWindow(Sub);
  // It belongs to the editor: it goes when the editor goes.
  const QPointer<QMdiSubWindow> Frame = Sub;
  // Sub as the context drops the connection if the frame goes first, and the QPointer guards the
  // call itself.
  connect(Owner, &QObject::destroyed, Sub, [Frame] {
    if (Frame) Frame->close();
  });
}

// Makes the edited item its own starting reference. When no entry matches, the current choice
// stays. Signals are blocked during the selection so that the handler runs exactly once, through
// the call at the end, even if the index did not change.
void TRelativeToPointAlignExpertForm::SelectItem(const char* TypeString, int32_t Number) {
  FItemSet = true;
  for (std::size_t i = 0; i < PositionList.size(); ++i)
    if (PositionList[i].TypeString == TypeString && PositionList[i].Number == Number) {
      const QSignalBlocker Block(PositionAdvComboBox1);
      PositionAdvComboBox1->setCurrentIndex(static_cast<int>(i));
    }
  PositionAdvComboBox1Change();
}

// A null item is ignored here and in the three setters below, so FItemSet stays as it was. The
// literal must equal the TypeString held in PositionList, or no entry is found.
void TRelativeToPointAlignExpertForm::SetPointSourceObj(const TPointSourceObj* Item) {
  if (Item != nullptr) SelectItem("Point source", Item->Number);
}
void TRelativeToPointAlignExpertForm::SetLineSourceObj(const TLineSourceObj* Item) {
  if (Item != nullptr) SelectItem("Line source", Item->Number);
}
void TRelativeToPointAlignExpertForm::SetArraySourceObj(const TArraySourceObj* Item) {
  if (Item != nullptr) SelectItem("Array source", Item->Number);
}
void TRelativeToPointAlignExpertForm::SetReceiverPositionObj(const TReceiverPositionObj* Item) {
  if (Item != nullptr) SelectItem("Receiver", Item->Number);
}

bool TRelativeToPointAlignExpertForm::Polar() const { return CartesianOrPolarRadioGroup->checkedId() == 1; }

// Checking a button from code does not emit idClicked, so the handler is called by hand.
void TRelativeToPointAlignExpertForm::SetPolar(bool Polar) {
  CartesianOrPolarRadioGroup->button(Polar ? 1 : 0)->setChecked(true);
  CartesianOrPolarRadioGroupClick();
}

void TRelativeToPointAlignExpertForm::SendAlignedPosition() {
  // PositionPicked and processEvents below can bring further field changes; these are dropped
  // rather than nested.
  if (IsUpdating) return;
  const int Index = PositionAdvComboBox1->currentIndex();
  // An empty combo box has index -1 and ends here.
  if (Index < 0 || Index >= static_cast<int>(PositionList.size())) return;
  IsUpdating = true;
  const TPt3D Offset = Polar() ? PolarOffset(DistanceQzrSpinEdit->Value(), AzimuthQzrSpinEdit->Value(),
                                             ElevationQzrSpinEdit->Value())
                               : TPt3D(CartesianFields[0]->Value(), CartesianFields[1]->Value(),
                                       CartesianFields[2]->Value());
  // The sum is in user units: a point at (2, 3, 1) with a Cartesian offset of (0.5, 0, 0) gives
  // (2.5, 3, 1). PositionPicked takes metres, hence the conversion of each axis below.
  FPosition = PositionList[static_cast<std::size_t>(Index)].Position + Offset;
  if (FItemSet && FMessageHandle) {
    // Axis 4 names no field, so none is highlighted.
    FMessageHandle->PositionPicked(
        4, TPt3D(UserUnitToMetres(FPosition.x), UserUnitToMetres(FPosition.y), UserUnitToMetres(FPosition.z)));
    // Lets waiting events, such as repaints, run before the next edit.
    QApplication::processEvents();
  }
  IsUpdating = false;
}

void TRelativeToPointAlignExpertForm::PositionAdvComboBox1Change() {
  SendAlignedPosition();
  const int Index = PositionAdvComboBox1->currentIndex();
  if (Index < 0 || Index >= static_cast<int>(PositionList.size()) || RoomData == nullptr) return;
  const TPt3D& Ref = PositionList[static_cast<std::size_t>(Index)].Position;
  // A Cartesian offset cannot leave the room box.
  IsUpdating = true;
  for (int i = 0; i < 3; ++i) {
    TQzrSpinEdit* F = CartesianFields[static_cast<std::size_t>(i)];
    // The limits are relative to the reference point: in a box from 0 to 10, a point at 3 allows
    // offsets from -3 to 7.
    const double Lo = RoundToUserUnits(PointCoord(RoomData->RoomBoxMin, i)) - PointCoord(Ref, i);
    const double Hi = RoundToUserUnits(PointCoord(RoomData->RoomBoxMax, i)) - PointCoord(Ref, i);
    // Widen first, so that the old limits never cut the new ones.
    F->SetMinValue(std::min(Lo, F->MinValue()));
    // Going from a point at 8 to one at 3, the limits -8 to 2 become -8 to 7 here, and the next
    // line raises the minimum to -3.
    F->SetMaxValue(Hi);
    F->SetMinValue(Lo);
    // IsUpdating is still set, so this reset does not send a position.
    F->SetValue(0);
  }
  IsUpdating = false;
}

// Both groups keep their values while hidden. The position is sent again because the offset now
// comes from the other group.
void TRelativeToPointAlignExpertForm::CartesianOrPolarRadioGroupClick() {
  CartesianPosGroupBox->setVisible(!Polar());
  PolarGroupBox->setVisible(Polar());
  SendAlignedPosition();
}

}  // namespace telvo
