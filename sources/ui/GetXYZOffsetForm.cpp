/*
 * Moves one coordinate of an edited position to a chosen distance from a surface.
 * AlignEditorCoordinateToSurface reads the position from the editor, runs the dialog for axis and
 * distance, lets AlignCoordinateToSurface find the new coordinate and writes it back to the
 * editor. The dialog holds only the two inputs and knows nothing of the room. Fields are in the
 * user's unit and the calculation is in metres, so values are converted on the way in and out.
 */
#include "sources/ui/GetXYZOffsetForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

#include "calc/RayProcs.h"
#include "core/MessageDlg.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/UiHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "sources/CoordinateAlignment.h"
#include "sources/ui/SourceItemEditor.h"

namespace telvo {

TGetXYZOffsetForm::TGetXYZOffsetForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Align relative to "));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* Main = new QVBoxLayout(this);
  auto* Group = new QGroupBox(QStringLiteral("Define alignment relative to..."), this);
  auto* Row = new QHBoxLayout(Group);
  RadioGroup1 = new QButtonGroup(this);
  const char* Items[] = {"X axis", "Y axis", "Z axis"};
  for (int i = 0; i < 3; ++i) {
    auto* B = new QRadioButton(QString::fromLatin1(Items[i]), Group);
    // The button ids are the axis numbers, 0 to 2, which Axis() returns and the caller uses to
    // index PositionFields.
    RadioGroup1->addButton(B, i);
    Row->addWidget(B);
  }
  // One button is checked from the start, and an exclusive group keeps one checked, so checkedId()
  // does not become -1.
  RadioGroup1->button(2)->setChecked(true);
  Main->addWidget(Group);
  FloatAdvSpinEdit = new TQzrSpinEdit(this);
  FloatAdvSpinEdit->SetPrecision(3);
  FloatAdvSpinEdit->SetIncrement(0.1);
  FloatAdvSpinEdit->SetPageIncrement(1.0);
  FloatAdvSpinEdit->SetMinValue(RoundToUserUnits(-200));
  FloatAdvSpinEdit->SetMaxValue(RoundToUserUnits(200));
  FloatAdvSpinEdit->SetValueUnit(QString::fromStdString(GetShortDimensionUnitName()));
  Main->addWidget(FloatAdvSpinEdit);
  auto* Ok = new QPushButton(QStringLiteral("OK"), this);
  Ok->setDefault(true);
  Main->addWidget(Ok, 0, Qt::AlignRight);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
  CentreOnMainWindow(this);
}

TGetXYZOffsetForm::~TGetXYZOffsetForm() = default;

// A field being typed in is sent a focus-out event so that it takes over its text; the real focus
// stays where it is. This may change the field, which is why the method is not const.
double TGetXYZOffsetForm::Value() {
  if (FloatAdvSpinEdit->hasFocus()) {
    QFocusEvent Out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(FloatAdvSpinEdit, &Out);
  }
  return FloatAdvSpinEdit->Value();
}
void TGetXYZOffsetForm::SetValue(double Value) { FloatAdvSpinEdit->SetValue(Value); }
double TGetXYZOffsetForm::RangeLo() const { return FloatAdvSpinEdit->MinValue(); }
double TGetXYZOffsetForm::RangeHi() const { return FloatAdvSpinEdit->MaxValue(); }
void TGetXYZOffsetForm::SetRangeLo(double Value) { FloatAdvSpinEdit->SetMinValue(Value); }
void TGetXYZOffsetForm::SetRangeHi(double Value) { FloatAdvSpinEdit->SetMaxValue(Value); }
int TGetXYZOffsetForm::Axis() const { return RadioGroup1->checkedId(); }
// Axis must be 0, 1 or 2, since button() returns null for other ids.
void TGetXYZOffsetForm::SetAxis(int Axis) { RadioGroup1->button(Axis)->setChecked(true); }

// OK, Escape and the window's close button all end here, so the question covers every way out.
// With an empty prompt Result passes unchanged.
void TGetXYZOffsetForm::done(int Result) {
  if (!PromptBeforeForSaving.empty())
    Result = ShowMessageDlg(PromptBeforeForSaving, TMsgDlgType::mtConfirmation, mbYesNo, 0) == mrYes
                 ? QDialog::Accepted
                 : QDialog::Rejected;
  QDialog::done(Result);
}

// Only the field of the chosen axis is written. Without room data, or when the alignment fails,
// the editor's fields keep their values.
void AlignEditorCoordinateToSurface(TSourceItemEditor& Editor, const std::string& Item) {
  if (RoomData == nullptr) return;
  TPt3D P;
  for (int i = 0; i < 3; ++i) {
    const double V = UserUnitToMetres(Editor.PositionFields[static_cast<std::size_t>(i)]->Value());
    (i == 0 ? P.x : i == 1 ? P.y : P.z) = V;
  }
  TGetXYZOffsetForm Form(&Editor);
  Form.SetValue(RoundToUserUnits(1.2));
  Form.exec();  // goes on however the dialog was closed
  // The dialog is a local object and outlives exec(), so its fields can still be read after it has
  // closed.
  const int Axis = Form.Axis();
  const double Offset = UserUnitToMetres(Form.Value());
  const TRayGeometry Geometry = TRayGeometry::FromRoomModel();
  const TAxisAlignResult R =
      AlignCoordinateToSurface(Geometry, RoomData->RoomBoxMin, RoomData->RoomBoxMax, P, Axis, Offset);
  if (R.Outcome != TAxisAlignOutcome::Aligned) {
    ShowMessageDlg(AxisAlignmentError(R.Outcome, Axis, Item), TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  Editor.PositionFields[static_cast<std::size_t>(Axis)]->SetValue(RoundToUserUnits(R.Coordinate));
}

}  // namespace telvo
