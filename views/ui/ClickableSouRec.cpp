/*
 * Turns mouse moves and left-button releases into clicks on the source or receiver under the
 * cursor. MouseMove stores the list index that the picking base finds and sets the cursor to
 * match; a later release makes MouseClick emit the stored index without searching again. The index
 * sent is therefore that of the last successful search.
 */
#include "views/ui/ClickableSouRec.h"

#include <QMouseEvent>

namespace telvo {

// ---- finding items -------------------------------------------------------------------------

T_3dClickableSouRec::T_3dClickableSouRec(QWidget* Parent)
    : T_3DSourcesDefined(Parent), TSourceReceiverPicking(static_cast<const T_3DView&>(*this)) {}

void T_3dClickableSouRec::SetCursorOver(bool On) {
  const Qt::CursorShape Now = cursor().shape();
  if (On && Now == Qt::PointingHandCursor) setCursor(Qt::ArrowCursor);
  if (!On && Now == Qt::ArrowCursor) setCursor(Qt::PointingHandCursor);
}

// The base class handles the release first. A release outside the view is no click, even if the
// button was pressed inside it.
void T_3dClickableSouRec::mouseReleaseEvent(QMouseEvent* Event) {
  T_3DSourcesDefined::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) MouseClick();
}

// ---- sources -------------------------------------------------------------------------------

T_3DClickableSou::T_3DClickableSou(QWidget* Parent) : T_3dClickableSouRec(Parent) {
  FDoDrawInactiveSources = false;
}

void T_3DClickableSou::SetAreClickableSources(bool Value) {
  FAreClickableSources = Value;
  ChangeFDoDrawInactiveSources(Value);
}

void T_3DClickableSou::MouseMove(TShiftState Shift, int X, int Y) {
  T_3dClickableSouRec::MouseMove(Shift, X, Y);
  if (!FAreClickableSources) return;
  int OnTop = -1;
  // A failed search keeps the earlier index and cursor; a successful one over empty space stores
  // -1.
  if (!SourceUnderCursor(X, Y, OnTop)) return;
  FSouOnTop = OnTop;
  SetCursorOver(OnTop != -1);
}

void T_3DClickableSou::MouseClick() {
  // List index 0 is a valid source, so "none" is tested as -1.
  if (FAreClickableSources && FSouOnTop != -1) emit ToggleActiveSource(FSouOnTop);
}

// ---- receivers -----------------------------------------------------------------------------

T_3DClickableRec::T_3DClickableRec(QWidget* Parent) : T_3dClickableSouRec(Parent) {
  FDoDrawInactiveReceivers = false;
}

void T_3DClickableRec::SetAreClickableReceivers(bool Value) {
  FAreClickableReceivers = Value;
  ChangeFDoDrawInactiveReceivers(Value);
}

void T_3DClickableRec::MouseMove(TShiftState Shift, int X, int Y) {
  T_3dClickableSouRec::MouseMove(Shift, X, Y);
  if (!FAreClickableReceivers) return;
  int OnTop = -1;
  if (!ReceiverUnderCursor(X, Y, OnTop)) return;
  FRecOnTop = OnTop;
  SetCursorOver(OnTop != -1);
}

void T_3DClickableRec::MouseClick() {
  // Switching clicking off leaves the old index in FRecOnTop, so the flag has to be tested here as
  // well.
  if (FAreClickableReceivers && FRecOnTop != -1) emit ReceiverClicked(FRecOnTop);
}

}  // namespace telvo
