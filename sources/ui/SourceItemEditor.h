#pragma once
// TSourceItemEditor: what every source and receiver editor shares. The list window opens one
// editor at a time and hands it the editor 3-D view; the editor draws its item there as the
// fields change, takes positions picked in the view, asks on closing whether stale results may
// go (CloseQuery, once: a second close passes) and reports the number it kept to the list window.
// All of them are direct calls, made and finished before the caller goes on.
//
// The frame helpers place these windows inside the main window's child area (or on the screen
// when they have no area, as in tests).

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>

#include "core/Records.h"

namespace telvo {

class TQzrSpinEdit;
class TSourceListDlg;
class T_3DSourceEditView;

// The window that frames W: its child window in the main window's area, or W itself.
QWidget* FrameOf(QWidget* W);
// The free area the frame lives in (the child area's viewport, or the screen's free area).
QRect FreeArea(QWidget* W);
// Closes W through its frame, so that a refused close keeps both.
bool CloseFrame(QWidget* W);
// Frame placed at the lower right of the free area and brought to front.
void PlaceLowerRight(QWidget* W);

class TSourceItemEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TSourceItemEditor(QWidget* Parent = nullptr);
  ~TSourceItemEditor() override;

  // A position picked in the 3-D view or computed by an alignment (absolute metres); Axis names
  // the field shown sky blue. X and Y are written without redrawing, Z redraws once.
  void PositionPicked(int Axis, const TPt3D& Position);
  // Coordinates without the room's limits (group work).
  void DisableMinMaxCoords();
  // Moves to the lower right corner of the main window's area and comes to the front.
  void BringToFront();
  // The user number the editor works on.
  virtual int32_t ItemNumber() const = 0;

  QPointer<TSourceListDlg> OwnerHandle;
  QPointer<T_3DSourceEditView> _3DSourceHandle;
  bool ForceClose = false;
  bool ValidationOff = false;
  bool isUpdatingMultipleFields = false;
  std::array<TQzrSpinEdit*, 3> PositionFields{};

 protected:
  // Decides and stores on the first close request; False keeps the window open.
  virtual bool CloseQuery() = 0;
  // The position fields changed (and are not being filled).
  virtual void PositionChanged() = 0;
  void closeEvent(QCloseEvent* Event) override;
  // Fills the three fields: unit and decimals of the user's lengths, the room box as limits
  // (unless ValidationOff), steps from the box's range, then the value of Position (metres).
  void ShowPositionInFields(const TPt3D& Position);
  // The absolute position the fields show, in metres.
  TPt3D FieldsPosition();
  // Leaves the focused field so that a value being typed is taken.
  void CommitFocusedField();
};

}  // namespace telvo
