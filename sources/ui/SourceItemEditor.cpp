/*
 * Does the work common to item editors: three position fields, the links to the editing view and
 * the walk-through window, and closing. Positions come in and go out in metres while the fields
 * hold user units, so ShowPositionInFields and FieldsPosition convert in opposite directions. The
 * flag isUpdatingMultipleFields silences the fields' change handler while code fills them, so each
 * filling method decides itself whether PositionChanged follows. A separate part opens loudspeaker
 * files through a replaceable opener.
 */
#include "sources/ui/SourceItemEditor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QUrl>

#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/PointCoord.h"
#include "core/ui/QzrSpinEdit.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "sources/ui/SourceEditView.h"
#include "views/ui/RenderForm3D.h"

namespace telvo {

TSourceItemEditor::TSourceItemEditor(QWidget* Parent) : QWidget(Parent) {
  // The reference to the pointer is needed to fill the array itself. The fields belong to the
  // editor until NewPositionGroup moves them into its box.
  for (TQzrSpinEdit*& F : PositionFields) {
    F = new TQzrSpinEdit(this);
    F->SetTrackBarVertical(true);
    connect(F, &TQzrSpinEdit::Changed, this, [this] {
      if (!isUpdatingMultipleFields) PositionChanged();
    });
  }
}

TSourceItemEditor::~TSourceItemEditor() = default;

void TSourceItemEditor::BringToFront() { PlaceLowerRight(this); }

void TSourceItemEditor::closeEvent(QCloseEvent* Event) {
  // The question comes before any clean-up, so a refused close leaves the editor and its views as
  // they were.
  if (!CloseQuery()) {
    Event->ignore();
    return;
  }
  Event->accept();
  if (_3DSourceHandle) _3DSourceHandle->EditDone();
  // The walk-through belongs to the editor.
  if (_3DRenderSourceHandle) CloseFrame(_3DRenderSourceHandle.data());
  // Deletion waits for the event loop, because this object is still handling its own close event.
  deleteLater();
}

void TSourceItemEditor::RenderActionExecute() {
  if (_3DRenderSourceHandle && _3DRenderSourceHandle->BringToFront() != 0) return;
  // Inside an MDI area the parent is the sub-window, which leads to the area; otherwise the
  // walk-through is opened without one.
  auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  TRenderForm3D* View = OpenRenderForm3D(Sub != nullptr ? Sub->mdiArea() : nullptr, -1);
  if (View == nullptr) return;
  _3DRenderSourceHandle = View;
  View->BringToFront();
  View->SetOwnerWindow(this);
  SendItemToRenderView();
}

// For commands that run while the cursor is still in a field, such as shortcuts, where typed text
// has not been taken yet. sendEvent returns after the field has handled the event, so
// FieldsPosition can be read straight afterwards. Focus outside this editor is left alone.
void TSourceItemEditor::CommitFocusedField() {
  QWidget* Focused = QApplication::focusWidget();
  if (Focused == nullptr || !isAncestorOf(Focused)) return;
  // A focus-out event makes the spin edit take and limit what is typed.
  QFocusEvent Out(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(Focused, &Out);
}

void TSourceItemEditor::ShowPositionInFields(const TPt3D& Position) {
  isUpdatingMultipleFields = true;
  const TPt3D Min = RoomData != nullptr ? RoomData->RoomBoxMin : TPt3D();
  const TPt3D Max = RoomData != nullptr ? RoomData->RoomBoxMax : TPt3D(10, 10, 10);
  const QString Unit = QString::fromStdString(GetShortDimensionUnitName());
  for (int i = 0; i < 3; ++i) {
    TQzrSpinEdit* F = PositionFields[static_cast<std::size_t>(i)];
    const double Lo = RoundToUserUnits(PointCoord(Min, i)), Hi = RoundToUserUnits(PointCoord(Max, i));
    F->SetPrecision(DimensionDecimals());
    if (ValidationOff) {
      F->SetMaxValue(10000000);
      F->SetMinValue(-10000000);
    } else {
      // Widen first, so that the old limits never cut the new ones.
      F->SetMaxValue(std::max(Hi, F->MaxValue()));
      // Going from limits 0..5 to 8..12, the maximum is already 12 here, so 8 fits below it. Going
      // from 0..20 to 2..10, it stayed at 20 and drops to 10 next.
      F->SetMinValue(Lo);
      F->SetMaxValue(Hi);
    }
    F->SetValueUnit(Unit);
    F->SetValue(RoundToUserUnits(PointCoord(Position, i)));
    F->SetPageIncrement(NiceAxisStep(static_cast<float>(Lo), static_cast<float>(Hi)));
    // Five fine steps make one page step: a page of 1 gives steps of 0.2.
    F->SetIncrement(F->PageIncrement() / 5);
  }
  isUpdatingMultipleFields = false;
}

QWidget* TSourceItemEditor::NewPositionGroup(QWidget* Parent) {
  auto* Pos = new QGroupBox(QStringLiteral("Position"), Parent);
  auto* Grid = new QGridLayout(Pos);
  const char* Axes[] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    TQzrSpinEdit* F = PositionFields[static_cast<std::size_t>(i)];
    Grid->addWidget(new QLabel(QString::fromLatin1(Axes[i]), Pos), i, 0);
    F->setParent(Pos);
    F->setMinimumWidth(150);
    Grid->addWidget(F, i, 1);
  }
  return Pos;
}

// Returns what the fields hold, so a position shown and read back carries the rounding to user
// units.
TPt3D TSourceItemEditor::FieldsPosition() {
  TPt3D P;
  for (int i = 0; i < 3; ++i)
    SetPointCoord(P, i, UserUnitToMetres(PositionFields[static_cast<std::size_t>(i)]->Value()));
  return P;
}

void TSourceItemEditor::DisableMinMaxCoords() {
  for (TQzrSpinEdit* F : PositionFields) {
    F->SetMaxValue(10000000);
    F->SetMinValue(-10000000);
  }
  // Makes the wide limits last: without the flag, the next ShowPositionInFields would put the
  // room's limits back.
  ValidationOff = true;
}

void TSourceItemEditor::PositionPicked(int Axis, const TPt3D& Position) {
  isUpdatingMultipleFields = true;
  PositionFields[0]->SetValue(RoundToUserUnits(Position.x));
  PositionFields[1]->SetValue(RoundToUserUnits(Position.y));
  PositionFields[2]->SetValue(RoundToUserUnits(Position.z));
  isUpdatingMultipleFields = false;
  // One redraw for the three fields, also when Z stays as it was.
  PositionChanged();
  // Marks the field of the given axis and gives the other two the editor's normal background,
  // which also clears the mark of an earlier pick.
  for (int i = 0; i < 3; ++i) {
    QPalette Pal = PositionFields[static_cast<std::size_t>(i)]->palette();
    Pal.setColor(QPalette::Base, i == Axis ? QColor(0xA6, 0xCA, 0xF0) : palette().color(QPalette::Base));
    PositionFields[static_cast<std::size_t>(i)]->setPalette(Pal);
  }
}

namespace {
TClfViewerOpener ClfViewerOpener;
}  // namespace

// Hands back the opener it replaces, so a caller can restore it later. An empty one means the
// desktop's program for the file type is used.
TClfViewerOpener SetClfViewerOpener(TClfViewerOpener Opener) {
  TClfViewerOpener Previous = std::move(ClfViewerOpener);
  ClfViewerOpener = std::move(Opener);
  return Previous;
}

void OpenCLFViewerFor(const std::string& FullFileName) {
  static constexpr char CLFViewerAddress[] = "https://www.clfgroup.org";
  // A set opener has the last word: if it answers false the message appears, without a second try
  // through the desktop.
  const bool Opened = ClfViewerOpener ? ClfViewerOpener(FullFileName)
                                      : QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(FullFileName)));
  if (!Opened)
    ShowMessageDlg("Unable to open viewer program for Common Loudspeaker Format!\r\n  to view all information "
                   "contained in .CL1 and CL2 files the CLF Viewer must be installed.\r\n\r\n  Free viewer can be "
                   "downloaded at: " +
                       std::string(CLFViewerAddress),
                   TMsgDlgType::mtError, mbOK);
}

}  // namespace telvo
