// The modeller's drawing area under the mouse, the surface tools and the background picture: the
// window reads its option boxes, calls the engine's snapping and tools, and refreshes itself.

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/GetFloatForm.h"
#include "formvale/ModellerTexts.h"
#include "formvale/ui/FormvaleIcons.h"
#include "formvale/ui/TelvoModellerUnit.h"
#include "core/ui/UiHelpers.h"

namespace telvo::formvale {

TShiftState TShiftState::Of(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons) {
  // The fields are Shift, Ctrl, Alt, then the left, right and middle button, and the gesture
  // constants in PaintBoxMouseMove are written in the same order.
  return {(Keys & Qt::ShiftModifier) != 0, (Keys & Qt::ControlModifier) != 0, (Keys & Qt::AltModifier) != 0,
          (Buttons & Qt::LeftButton) != 0, (Buttons & Qt::RightButton) != 0, (Buttons & Qt::MiddleButton) != 0};
}

// ---- the drawing area's events ------------------------------------------------------------------

void TPlanBox::mousePressEvent(QMouseEvent* E) {
  FForm->PaintBoxMouseDown(E->position().toPoint(), TShiftState::Of(E->modifiers(), E->buttons()));
}

void TPlanBox::mouseMoveEvent(QMouseEvent* E) {
  FForm->PaintBoxMouseMove(E->position().toPoint(), TShiftState::Of(E->modifiers(), E->buttons()));
}

void TPlanBox::mouseReleaseEvent(QMouseEvent* E) {
  // A double click scales the picture or toggles point input; its release inserts no point.
  if (std::exchange(FEndsDoubleClick, false)) return;
  // On a release buttons() no longer holds the released button, so it is passed separately; the
  // shift state then shows just the keys and any button still down.
  FForm->PaintBoxMouseUp(E->position().toPoint(), E->button(), TShiftState::Of(E->modifiers(), E->buttons()));
}

// The second press of a double click is the double click only, as the first press was a press.
void TPlanBox::mouseDoubleClickEvent(QMouseEvent* E) {
  if (E->button() != Qt::LeftButton) return;
  // Set before the form acts, as PaintBoxDblClick may open dialogs that run their own event loop;
  // the release that follows the double click uses the flag up.
  FEndsDoubleClick = true;
  FForm->PaintBoxDblClick(E->position().toPoint());
}

void TPlanBox::wheelEvent(QWheelEvent* E) {
  if (FForm->FormMouseWheel(E->position().toPoint(), E->angleDelta().y()))
    E->accept();
  else
    E->ignore();
}

// ---- mouse editing ------------------------------------------------------------------------------

TSnapOptions TForm1::SnapOptions() const {
  TSnapOptions O;
  O.SnapToGrid = SnapToGridCheckBox->isChecked();
  O.SnapSizeX = SnapSizeXAdvSpinEdit->value();
  O.SnapSizeY = SnapSizeYAdvSpinEdit->value();
  O.SnapToCoords = SnapToCoordsCheckBox->isChecked();
  // checkedId() is -1 while no button is checked, which counts as 0, the vertical mirror line; 1
  // is the horizontal one.
  O.MirrorItem = MirrorRadioGroup->checkedId() == 1 ? 1 : 0;
  O.VMirrorDist = VMirrorDistAdvSpinEdit->value();
  O.HMirrorDist = HMirrorDistAdvSpinEdit->value();
  return O;
}

double TForm1::PixelToMetresX(int Pixel, int ExcludedSurface, bool Snap) const {
  // The drag of a whole surface passes its own index as ExcludedSurface so that it does not snap
  // to itself; the other calls in the mouse handlers pass -1.
  return formvale::PixelToMetresX(Model, View, Pixel, ExcludedSurface, Snap, SnapOptions());
}

double TForm1::PixelToMetresY(int Pixel, int ExcludedSurface, bool Snap) const {
  return formvale::PixelToMetresY(Model, View, Pixel, ExcludedSurface, Snap, SnapOptions());
}

void TForm1::Repaint() {
  // Clearing the flag drops the rubber band. update() merely schedules a paint event, so callers
  // may go on changing the model and the grids after this call.
  LinesToHide = false;
  PaintBox->update();
}

void TForm1::SetInEditMode(bool Value) {
  if (Value == FInEditMode) return;
  FInEditMode = Value;
  StatusPanels[2]->setText(Value ? QStringLiteral("Point input: Enabled") : QStringLiteral("Point input: Locked"));
  if (InEditModeAction) {
    InEditModeAction->setToolTip(Value ? QStringLiteral("Lock mouse point input")
                                       : QStringLiteral("Enable mouse point input"));
    InEditModeAction->setIcon(PointInputIcon(Value));
  }
}

// Surface and point rows count from 1 here, while cells count from 0: surface index 0 is row 1 and
// cell row 0.
void TForm1::SelectSurfaceRow(int Row) { SetCurrentCell(SurfaceAdvStringGrid, Row - 1, 0); }

void TForm1::SelectPointRow(int Row) {
  SetCurrentCell(PointAdvStringGrid, Row - 1, std::max(0, PointAdvStringGrid->currentIndex().column()));
  FillPointGrid(SelectedSurface() + 1);  // marks the selected point's number
}

void TForm1::ShowMousePosition(QPoint Pos) {
  const auto Prefix = AxisPrefixes(Model.Plane);
  const double X = PixelToMetresX(Pos.x(), -1, true), Y = PixelToMetresY(Pos.y(), -1, true);
  StatusPanels[0]->setText(Q(Prefix[0] + FloatToStrFixedPrec(6, 2, X) + " metres"));
  StatusPanels[1]->setText(Q(Prefix[1] + FloatToStrFixedPrec(6, 2, Y) + " metres"));
}

void TForm1::PaintBoxMouseDown(QPoint Pos, TShiftState Shift) {
  // While a loaded picture is unlocked, presses belong to its scaling: nothing is picked and
  // LastMousePt stays.
  if (!PictureLoaded() || PictureLocked()) {
    LastMousePt = Pos;
    if (!FInEditMode) {
      const int Selected = SelectedSurface();
      const TPickedPoint P = PickOnPress(Model, View, Selected, Pos.x(), Pos.y());
      if (P.Surface >= 0) {
        // A surface may be drawn as several repeats; this pair keeps which one was grabbed, and
        // the surface drag in PaintBoxMouseMove measures from that repeat.
        N1Selected = P.N1;
        N2Selected = P.N2;
        // The surface comes first, since SelectPointRow fills the point grid from the selected
        // surface.
        if (P.Surface != Selected) SelectSurfaceRow(P.Surface + 1);
        SelectPointRow(P.Point + 1);
      }
    }
  }
  StartShift = Shift;
  StartMousePt = Pos;
}

void TForm1::PaintBoxMouseMove(QPoint Pos, TShiftState Shift) {
  ShowMousePosition(Pos);
  // A key or button changed in mid-drag starts a new gesture, so its start point is taken anew;
  // the zoom uses it.
  if (!(Shift == StartShift)) {
    StartShift = Shift;
    StartMousePt = Pos;
  }
  const int Sel = SelectedSurface();
  TSurface* S = Model.Surfaces.empty() ? nullptr : &Model.Surfaces[static_cast<std::size_t>(Sel)];
  const bool HasPoints = S && !S->Points.empty();
  // Gestures are compared as a whole: Ctrl, Alt and the left button move a point, but with Shift
  // held as well nothing matches.
  const TShiftState ShiftRight{true, false, false, false, true, false};
  const TShiftState Right{false, false, false, false, true, false};
  const TShiftState MovePointKeys{false, true, true, true, false, false};
  const TShiftState ShiftLeft{true, false, false, true, false, false};
  const TShiftState AltLeft{false, false, true, true, false, false};
  const TShiftState AltOnly{false, false, true, false, false, false};
  const TShiftState CtrlOnly{false, true, false, false, false, false};

  if (Shift == ShiftRight) {
    const double Dy = PixelToMetresY(Pos.y(), -1, true) - PixelToMetresY(LastMousePt.y(), -1, true);
    const double Dx = PixelToMetresX(Pos.x(), -1, true) - PixelToMetresX(LastMousePt.x(), -1, true);
    if ((std::abs(Dy) > 1.2 * std::abs(Dx) && Dx > 0) || Dy > 5)
      MirrorRadioGroup->button(1)->setChecked(true);
    else if ((std::abs(Dx) > 1.2 * std::abs(Dy) && Dy > 0) || Dx > 5)
      MirrorRadioGroup->button(0)->setChecked(true);
    // LastMousePt advances only when the line has moved. With a 0.25 m grid, small mouse steps
    // thus add up until the snapped position changes, instead of being lost.
    if (MirrorRadioGroup->checkedId() == 1 && Dy != 0) {
      const int Row = View.MetresToPixelY(HMirrorDistAdvSpinEdit->value());
      HMirrorDistAdvSpinEdit->setValue(PixelToMetresY(Row, -1, true) + Dy);
      Repaint();
      FillPointGrid(Sel + 1);
      LastMousePt = Pos;
    } else if (MirrorRadioGroup->checkedId() == 0 && Dx != 0) {
      const int Col = View.MetresToPixelX(VMirrorDistAdvSpinEdit->value());
      VMirrorDistAdvSpinEdit->setValue(PixelToMetresX(Col, -1, true) + Dx);
      Repaint();
      LastMousePt = Pos;
    }
  } else if (Shift == Right) {
    // The offsets are in pixels and both grow with the mouse, so the plan follows it at any scale.
    View.PixelOffSetX += Pos.x() - LastMousePt.x();
    View.PixelOffSetY += Pos.y() - LastMousePt.y();
    LastMousePt = Pos;
    Repaint();
  } else if (Shift == MovePointKeys) {
    // With true, the move that raises the question ends here even if the user unlocks the surface;
    // the drag goes on with a later move.
    if (!HasPoints || !ConfirmSurfaceUnlocked(true)) return;
    const TPickedPoint P = NearestPointOfSurface(Model, View, Sel, LastMousePt.x(), LastMousePt.y(), false);
    if (P.Surface < 0) return;
    const double X = PixelToMetresX(Pos.x(), -1, true), Y = PixelToMetresY(Pos.y(), -1, true);
    // Nothing is done while the snapped place is the same, and LastMousePt is kept so that small
    // steps add up.
    if (X == PixelToMetresX(LastMousePt.x(), -1, true) && Y == PixelToMetresY(LastMousePt.y(), -1, true)) return;
    SelectPointRow(P.Point + 1);
    MovePoint(Model, Sel, P.Point, static_cast<float>(X), static_cast<float>(Y), LockPointsCheckBox->isChecked());
    // LastMousePt is set to the moved point rather than to the cursor, which may lie off the grid;
    // the next move then finds this same point as the nearest.
    LastMousePt = QPoint(View.MetresToPixelX(static_cast<float>(X)), View.MetresToPixelY(static_cast<float>(Y)));
    Repaint();
    FillPointGrid(Sel + 1);
  } else if (Shift == ShiftLeft) {
    if (!HasPoints || !ConfirmSurfaceUnlocked(true)) return;
    const TPt2D& Ref = S->Points[static_cast<std::size_t>(std::min<int>(SelectedPoint(), static_cast<int>(S->Points.size()) - 1))];
    // The reference is the selected point in the grabbed repeat: with x = 1, N1Selected = 2 and d1
    // = 4 it is 9. The shift is measured from there to the snapped cursor, not from the last mouse
    // position, so errors do not build up over the drag.
    const double Rx = Ref.x + N1Selected * double(S->Properties.d1), Ry = Ref.y + N2Selected * double(S->Properties.d2);
    const double Dx = PixelToMetresX(Pos.x(), Sel, true) - Rx, Dy = PixelToMetresY(Pos.y(), Sel, true) - Ry;
    if (Dx == 0 && Dy == 0) return;
    MoveSurfaceBy(Model, Sel, Dx, Dy, SelectAllObjectsOnLayerCheckBox->isChecked());
    Repaint();
    FillPointGrid(Sel + 1);
    LastMousePt = Pos;
  } else if (Shift == AltLeft) {
    DragZoom(View, LastMousePt.x(), LastMousePt.y(), Pos.x(), Pos.y(), StartMousePt.x(), StartMousePt.y(),
             std::hypot(double(PaintBox->width()), double(PaintBox->height())));
    LastMousePt = Pos;
    Repaint();
  } else if (Shift == AltOnly || Shift == CtrlOnly) {
    // With Alt or Ctrl down a click inserts no point, so the band that announces one is removed.
    if (LinesToHide) Repaint();
  } else if (Shift == TShiftState{} && FInEditMode && HasPoints) {
    const TPt2D& A = S->Points[static_cast<std::size_t>(std::min<int>(SelectedPoint(), static_cast<int>(S->Points.size()) - 1))];
    int X = Pos.x(), Y = Pos.y();
    // OrthoSnap changes X and Y in place, here and on release, so that the band ends where the
    // click will put the point.
    if (OrthoCheckBox->isChecked()) OrthoSnap(View.MetresToPixelX(A.x), View.MetresToPixelY(A.y), X, Y);
    TempPtX = PixelToMetresX(X, -1, true);
    TempPtY = PixelToMetresY(Y, -1, true);
    // The band is drawn over the plan by the paint event.
    LinesToHide = true;
    // Repaint() would clear LinesToHide and with it the band just asked for.
    PaintBox->update();
  }
}

void TForm1::PaintBoxMouseUp(QPoint Pos, Qt::MouseButton Button, TShiftState Shift) {
  if (PictureLoaded() && !PictureLocked()) return;
  const int Sel = SelectedSurface();
  if (Model.Surfaces.empty()) return;
  TSurface& S = Model.Surfaces[static_cast<std::size_t>(Sel)];
  int X = Pos.x(), Y = Pos.y();
  if (OrthoCheckBox->isChecked() && !S.Points.empty()) {
    const TPt2D& A = S.Points[static_cast<std::size_t>(std::min<int>(SelectedPoint(), static_cast<int>(S.Points.size()) - 1))];
    OrthoSnap(View.MetresToPixelX(A.x), View.MetresToPixelY(A.y), X, Y);
  }
  if (Button != Qt::LeftButton) return;
  const bool AnyKey = Shift.Shift || Shift.Ctrl || Shift.Alt;
  // The released left button is no longer in Shift, so this is Ctrl with a left click: it selects
  // the nearest point of the selected surface, or passes row -1 if there is none.
  if (Shift == TShiftState{false, true, false, false, false, false}) {
    const TPickedPoint P = NearestPointOfSurface(Model, View, Sel, X, Y, false);
    SetCurrentCell(PointAdvStringGrid, P.Surface >= 0 ? P.Point : -1, 0);
    if (P.Surface >= 0) SelectPointRow(P.Point + 1);
    return;
  }
  if (AnyKey || !FInEditMode) {
    if (CurrentRow(PointAdvStringGrid) + 1 >= 3) {
      FillPointGrid(Sel + 1);
      HasBeenModified = true;
    }
    return;
  }
  const float Nx = static_cast<float>(PixelToMetresX(X, -1, true));
  const float Ny = static_cast<float>(PixelToMetresY(Y, -1, true));
  // An empty surface has no selected point to insert at, hence -1. A negative result means no
  // insertion, and the drawing is not marked as modified.
  const int New = InsertPoint(S, S.Points.empty() ? -1 : SelectedPoint(), Nx, Ny);
  if (New < 0) return;
  Repaint();
  FillPointGrid(Sel + 1);
  // The new point becomes the selected one, so the next click and its ortho line start from it.
  if (S.Points.size() > 1) SelectPointRow(New + 1);
  ResizeEditorPanels();
  HasBeenModified = true;
}

bool TForm1::FormMouseWheel(QPoint Pos, int Delta) {
  // Pixel rows are counted from the view's height, so the size is refreshed before the zoom.
  View.Width = PaintBox->width();
  View.Height = PaintBox->height();
  if (!WheelZoom(View, Pos.x(), Pos.y(), Delta)) return false;
  Repaint();
  return true;
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && Watched->isWidgetType() && static_cast<QWidget*>(Watched)->window() == this)
    StatusPanels[2]->setText(QStringLiteral("Mouse:"));
  return QMainWindow::eventFilter(Watched, Event);
}

void TForm1::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  // ActivationChange comes when the window gains and when it loses activation; the layout and the
  // plan are renewed on gaining it.
  if (Event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  if (QLayout* L = layout()) L->invalidate();
  Repaint();
}

// ---- surface tools ------------------------------------------------------------------------------

std::optional<double> TForm1::RunNumberDialog(const TNumberQuestion& Question) {
  TGetFloatForm Form(this);
  Form.setWindowTitle(Q(Question.Caption));
  // Decimals and range come before the value, as the spin box rounds and clips what it is given:
  // with Qt's default upper end of 99.99, a value of 360 could not be set.
  Form.AdvSpinEdit->setDecimals(Question.Decimals);
  Form.AdvSpinEdit->setRange(Question.Min, Question.Max);
  Form.AdvSpinEdit->setSingleStep(Question.Step);
  Form.AdvSpinEdit->setValue(Question.Value);
  // Only OK gives a number: a dialog closed otherwise changes nothing.
  if (Form.exec() != mrOk) return std::nullopt;
  return Form.AdvSpinEdit->value();
}

// A surface that is not locked gives true at once, and a refusal gives false. After unlocking
// through the question the answer is !Flag: callers that pass false go straight on, while those
// that pass true stop and act on the next event or command.
bool TForm1::ConfirmSurfaceUnlocked(bool Flag) {
  if (Model.Surfaces.empty()) return false;
  TSurface& S = Model.Surfaces[static_cast<std::size_t>(SelectedSurface())];
  if (!S.Properties.Locked) return true;
  if (ShowMessageDlg("Surface is locked therefore may not be edited, unlock the surface?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return false;
  S.Properties.Locked = 0;
  HasBeenModified = true;
  FillSurfaceGrid();
  return !Flag;
}

void TForm1::AddSurfaceButtonClick() {
  // A new surface is refused until the selected one has two points, so repeated clicks do not pile
  // up empty surfaces.
  if (Model.Surfaces.empty() || Model.Surfaces[static_cast<std::size_t>(SelectedSurface())].Points.size() < 2) return;
  Model.AppendSurface();
  HasBeenModified = true;
  SetInEditMode(true);
  FillSurfaceGrid();
  SelectSurfaceRow(static_cast<int>(Model.Surfaces.size()));
  ResizeEditorPanels();
}

void TForm1::DeleteSurfaceButtonClick() {
  if (!ConfirmSurfaceUnlocked(false)) return;
  // Read before the deletion, which changes the count; with the only surface gone, point input is
  // switched on for drawing the next one.
  const bool Last = Model.Surfaces.size() <= 1;
  const int Row = DeleteSurface(Model, SelectedSurface()) + 1;
  HasBeenModified = true;
  if (Last) SetInEditMode(true);
  FillSurfaceGrid();
  SelectSurfaceRow(Row);
  FillPointGrid(Row);
  ResizeEditorPanels();
  Repaint();
}

void TForm1::DeletePointClick() {
  const int Sel = SelectedSurface();
  if (!Model.Surfaces.empty()) {
    auto& Pts = Model.Surfaces[static_cast<std::size_t>(Sel)].Points;
    const int Row = CurrentRow(PointAdvStringGrid);
    // The lock question comes last so that it is not asked when there is no point to delete.
    if (!Pts.empty() && Row >= 0 && static_cast<std::size_t>(Row) < Pts.size() && ConfirmSurfaceUnlocked(false)) {
      Pts.erase(Pts.begin() + Row);
      HasBeenModified = true;
      FillPointGrid(Sel + 1);
      SelectPointRow(Row + 1);
      Repaint();
    }
  }
  ResizeEditorPanels();
}

void TForm1::CreateScaledCopy(double Factor) {
  // The copy is shifted by one snap step in x and y, as a copy with factor 1 would otherwise lie
  // exactly on the original.
  const int New = formvale::CreateScaledCopy(Model, SelectedSurface(), SelectedPoint(), Factor,
                                             SnapSizeXAdvSpinEdit->value(), SnapSizeYAdvSpinEdit->value());
  if (New < 0) return;
  HasBeenModified = true;
  FillSurfaceGrid();
  SelectSurfaceRow(New + 1);
  SetInEditMode(false);
}

void TForm1::CopySurfaceButtonClick() {
  CreateScaledCopy(1);
  ResizeEditorPanels();
  Repaint();
}

void TForm1::CreateScaledCopyClick() {
  const auto F = AskNumber({"Enter scaling factor.", 1, 0.01, 100, 0.1, 0.5, 2});
  if (!F) return;
  CreateScaledCopy(*F);
  Repaint();
}

void TForm1::MirrorActionExecute() {
  const int Sel = SelectedSurface();
  if (Model.Surfaces.empty() || Model.Surfaces[static_cast<std::size_t>(Sel)].Points.empty() ||
      !ConfirmSurfaceUnlocked(false))
    return;
  MirrorSurface(Model.Surfaces[static_cast<std::size_t>(Sel)], SelectedPoint(), MirrorRadioGroup->checkedId() == 1,
                HMirrorDistAdvSpinEdit->value(), VMirrorDistAdvSpinEdit->value());
  HasBeenModified = true;
  FillPointGrid(Sel + 1);
  ResizeEditorPanels();
  SetInEditMode(false);
  Repaint();
}

void TForm1::MirrorCopyActionExecute() {
  // The lock is not asked about, as the original stays unchanged.
  const int New = CreateMirroredCopy(Model, SelectedSurface(), MirrorRadioGroup->checkedId() == 1,
                                     HMirrorDistAdvSpinEdit->value(), VMirrorDistAdvSpinEdit->value());
  if (New < 0) return;
  HasBeenModified = true;
  FillSurfaceGrid();
  ResizeEditorPanels();
  SetInEditMode(false);
  Repaint();
}

void TForm1::RotateSurfaceActionExecute() {
  const int Sel = SelectedSurface();
  // A single point turned about itself would not move, so two are needed.
  if (Model.Surfaces.empty() || Model.Surfaces[static_cast<std::size_t>(Sel)].Points.size() < 2 ||
      !ConfirmSurfaceUnlocked(false))
    return;
  const auto Angle = AskNumber({"Enter counter clockwise angle in degrees!", 0, -360, 360, 1, 10, 2});
  if (!Angle) return;
  RotateSurface(Model.Surfaces[static_cast<std::size_t>(Sel)], SelectedPoint(), *Angle);
  HasBeenModified = true;
  Repaint();
}

void TForm1::ExplodeActionExecute() {
  const int Sel = SelectedSurface();
  if (Model.Surfaces.empty()) return;
  const TProperties& P = Model.Surfaces[static_cast<std::size_t>(Sel)].Properties;
  // The first factor is widened so that the whole product is 64-bit: 2000 * 2000 * 2000 is
  // 8,000,000,000 and would not fit 32 bits. P is not used after this line, because ExplodeSurface
  // adds surfaces and may move the vector's storage.
  if (int64_t{P.N1} * P.N2 * P.N3 < 2) return;
  if (ConfirmSurfaceUnlocked(true)) {
    ExplodeSurface(Model, Sel);
    HasBeenModified = true;
    SetInEditMode(false);
  }
  FillSurfaceGrid();
}

void TForm1::CircleActionExecute() {
  // This also stops when the model has no surface, so the index below is valid.
  if (!ConfirmSurfaceUnlocked(false)) return;
  const int Sel = SelectedSurface();
  TSurface& S = Model.Surfaces[static_cast<std::size_t>(Sel)];
  if (!IsCircleInput(S)) {
    ShowMessageDlg(CircleInstructionsText, TMsgDlgType::mtInformation, mbOK);
    return;
  }
  const auto N = AskNumber({"Number of points on the circle /ellipse!", 12, 3, 72, 1, 2, 0});
  if (!N) return;
  MakeCircle(S, static_cast<int>(std::lround(*N)));
  HasBeenModified = true;
  FillPointGrid(Sel + 1);
  Repaint();
  SetInEditMode(false);
}

void TForm1::MoveActionExecute(TNudge Direction) {
  const int Sel = SelectedSurface();
  if (Model.Surfaces.empty() || Model.Surfaces[static_cast<std::size_t>(Sel)].Points.empty() ||
      !ConfirmSurfaceUnlocked(false))
    return;
  NudgeSurface(Model, View, Sel, Direction, SnapOptions());
  HasBeenModified = true;
  Repaint();
  FillPointGrid(Sel + 1);
}

void TForm1::ProtectSurfaceActionExecute() {
  if (Model.Surfaces.empty()) return;
  TSurface& S = Model.Surfaces[static_cast<std::size_t>(SelectedSurface())];
  S.Properties.Locked = S.Points.empty() ? 0 : !S.Properties.Locked;
  HasBeenModified = true;
}

// ---- background picture -------------------------------------------------------------------------

bool TForm1::PictureLocked() const { return LockBackgroundAction->isChecked(); }

void TForm1::SetPictureItems(bool Visible) {
  for (QAction* A : {VisibleBackgroundAction, LighterAction, ReloadImageAction, LockBackgroundAction,
                     RemoveBackgroundAction}) {
    A->setVisible(Visible);
    A->setEnabled(Visible);
  }
}

bool TForm1::LoadPictureFile() {
  // Every format is kept as one 32-bit picture, which lightening works on.
  QImage Loaded(Q(Model.PictureFileName));
  // The file is read into a local image, so a failure leaves the picture shown so far in place.
  if (Loaded.isNull()) {
    ShowMessageDlg("The picture " + Model.PictureFileName + " could not be read.", TMsgDlgType::mtError, mbOK);
    return false;
  }
  Image = Loaded.convertToFormat(QImage::Format_RGB32);
  LighterAction->setVisible(true);
  ReloadImageAction->setVisible(true);
  return true;
}

void TForm1::loadBackgroundDrawingClick() {
  if (Model.Surfaces.size() != 1 || !Model.Surfaces[0].Points.empty()) {
    ShowMessageDlg(BackgroundOnlyInEmptyDrawingText, TMsgDlgType::mtError, mbOK);
    UpdateCaption();
    return;
  }
  const std::string Name = RunPictureDialog ? RunPictureDialog() : std::string();
  if (Name.empty()) {
    UpdateCaption();
    return;
  }
  // LoadPictureFile takes the name from the model, so the new name must be set first and the old
  // one restored on failure.
  const std::string Previous = Model.PictureFileName;
  Model.PictureFileName = Name;
  if (!LoadPictureFile()) {
    Model.PictureFileName = Previous;
    UpdateCaption();
    return;
  }
  View.Scale = 1;
  // The picture fills the screen's room, with the title bar on the screen.
  if (isVisible()) {
    setGeometry(screen()->availableGeometry());
    KeepOnScreen(this);
  }
  LockBackgroundAction->setChecked(false);
  SetPictureItems(true);
  View.Width = PaintBox->width();
  View.Height = PaintBox->height();
  TDrawingInfo& D = Model.DrawingInfo;
  const bool Fit = !D.HasBeenInit;
  if (Fit) {
    const auto R = FitPicture(Image.width(), Image.height(), View.Width, View.Height);
    std::copy(R.begin(), R.end(), D.InitDrawingPixels);
  }
  // Metre 0, 0 is put on the picture's lower left corner. With a rectangle of 40, 170, 760, 530
  // and a height of 700, the offsets are 40 and -170, and row 700 - 170 = 530 is y = 0.
  View.PixelOffSetX = D.InitDrawingPixels[0];
  View.PixelOffSetY = D.InitDrawingPixels[3] - View.Height;
  LastMousePt = QPoint(D.InitDrawingPixels[0], D.InitDrawingPixels[3]);
  QCursor::setPos(PaintBox->mapToGlobal(LastMousePt));
  Repaint();
  if (Fit)
    StartBackgroundScaling();
  else
    UpdateCaption();
}

void TForm1::StartBackgroundScaling() {
  DrawingLockCount = TDrawingLockCount::dlcWaitForOrigiClick;
  ShowMessageDlg(ScalingStep1Text, TMsgDlgType::mtInformation, mbOK);
  setWindowTitle(Q(ScalingStep1Caption));
  Repaint();
}

void TForm1::PaintBoxDblClick(QPoint Pos) {
  View.Width = PaintBox->width();
  View.Height = PaintBox->height();
  switch (DrawingLockCount) {
    case TDrawingLockCount::dlcWaitForOrigiClick:
      View.PixelOffSetX = Pos.x();
      View.PixelOffSetY = Pos.y() - View.Height;
      Repaint();
      DrawingLockCount = TDrawingLockCount::dlcWaitForSecondClick;
      ShowMessageDlg(ScalingStep2Text, TMsgDlgType::mtInformation, mbOK);
      setWindowTitle(Q(ScalingStep2Caption));
      break;
    case TDrawingLockCount::dlcWaitForSecondClick: {
      // The horizontal distance alone counts, to either side of the origin. Zero would give no
      // scale, so the state stays and the user can double-click another point.
      const int P = Pos.x() - View.PixelOffSetX;
      if (P == 0) {
        ShowMessageDlg(NoHorizontalDistanceText, TMsgDlgType::mtError, mbOK);
        return;
      }
      // Closing the question without OK leaves the scaling waiting for the second point.
      const auto D = AskNumber({ScalingDistanceCaption, 1, 0.01, 2000, 1, 2, 2});
      if (!D) return;
      View.Scale = ScaleFromSecondPoint(P, View.OneCMInPixelsX, *D);
      // The picture's place in metres must be worked out with the new scale and before
      // AutoScaleDrawing, which changes the view that turns its pixels into metres.
      UpdateDrawingRectInMetres(Model.DrawingInfo, View);
      Repaint();
      DrawingLockCount = TDrawingLockCount::dlcNone;
      LockBackgroundAction->setChecked(true);
      AutoScaleDrawing(false);
      UpdateCaption();
      break;
    }
    case TDrawingLockCount::dlcNone:
      SetInEditMode(!FInEditMode);
      Repaint();
      break;
  }
}

void TForm1::LockBackgroundDrawingClick() {
  // The action's tick has flipped already.
  if (!LockBackgroundAction->isChecked()) {
    StartBackgroundScaling();
    return;
  }
  // Ticking by hand ends the scaling at whatever step it is, and the view as it stands fixes the
  // picture's place in metres.
  DrawingLockCount = TDrawingLockCount::dlcNone;
  View.Width = PaintBox->width();
  View.Height = PaintBox->height();
  UpdateDrawingRectInMetres(Model.DrawingInfo, View);
  AutoScaleDrawing(false);
  UpdateCaption();
}

void TForm1::MakeBackgroundDrawingLighterClick() {
  if (Image.isNull()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (int Y = 0; Y < Image.height(); ++Y) {
    // Pixels are changed in the kept picture itself, so a repeated use lightens further: black
    // goes to 62, then to 109. QRgb fits because LoadPictureFile converts to a 32-bit format.
    auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
    for (int X = 0; X < Image.width(); ++X) {
      const QRgb C = Line[X];
      Line[X] = qRgb(LighterValue(static_cast<uint8_t>(qRed(C))), LighterValue(static_cast<uint8_t>(qGreen(C))),
                     LighterValue(static_cast<uint8_t>(qBlue(C))));
    }
  }
  QApplication::restoreOverrideCursor();
  Repaint();
}

void TForm1::ReloadLoadImageClick() {
  LoadPictureFile();
  Repaint();
}

void TForm1::RemoveBackgrounddrawingClick() {
  if (ShowMessageDlg(RemoveBackgroundText, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
    Image = QImage();
    // Cleared so that the next picture is fitted and scaled afresh rather than placed in this
    // one's rectangle.
    Model.DrawingInfo.HasBeenInit = 0;
    LockBackgroundAction->setChecked(false);
    DrawingLockCount = TDrawingLockCount::dlcNone;
    SetPictureItems(false);
    Repaint();
  }
  UpdateCaption();
}

// ---- window commands ----------------------------------------------------------------------------

void TForm1::print1Click() {
  QPrinter Printer(QPrinter::HighResolution);
  const bool Ok = RunPrintDialog ? RunPrintDialog(Printer) : QPrintDialog(&Printer, this).exec() == QDialog::Accepted;
  if (!Ok) return;
  const QPixmap Shot = grab();
  QPainter P(&Printer);
  const QRect Page = P.viewport();
  const QSize Size = Shot.size().scaled(Page.size(), Qt::KeepAspectRatio);
  P.setViewport(Page.x(), Page.y(), Size.width(), Size.height());
  // The window is the screenshot's rectangle and the viewport its scaled size on paper, so the
  // picture is drawn in its own pixels: 1000 by 800 on a page of 4000 by 6000 fills 4000 by 3200.
  P.setWindow(Shot.rect());
  P.drawPixmap(0, 0, Shot);
}

void TForm1::Copyformtoclipboard1Click() { QApplication::clipboard()->setImage(grab().toImage()); }

}  // namespace telvo::formvale
