#pragma once
// TSourceItemEditor: what every source and receiver editor shares. The list window opens one
// editor at a time and hands it the editor 3-D view; the editor draws its item there as the
// fields change, takes positions picked in the view, asks on closing whether stale results may
// go (CloseQuery, once: a second close passes) and reports the number it kept to the list window.
// All of them are direct calls, made and finished before the caller goes on.
//

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Records.h"
#include "sources/ui/EditorFrames.h"

namespace telvo {

class TQzrSpinEdit;
class T_3DSourceEditView;
class TRenderForm3D;

// What an editor reports to the window that opened it when it closes: the number it kept, 0 for
// none.
class TSourceEditorOwner {
 public:
  virtual ~TSourceEditorOwner() = default;
  virtual void SourceEditorClosed(int32_t Number) = 0;
  virtual void ReceiverEditorClosed(int32_t Number) = 0;
};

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
  virtual void BringToFront();
  // The user number the editor works on.
  virtual int32_t ItemNumber() const = 0;
  // "3D OpenGL view from ...": the walk-through opened before comes to the front; else a new one
  // opens in the editor's area and looks from the item.
  void RenderActionExecute();

  TSourceEditorOwner* OwnerHandle = nullptr;
  QPointer<T_3DSourceEditView> _3DSourceHandle;
  // The walk-through opened from this editor, while it is open.
  QPointer<TRenderForm3D> _3DRenderSourceHandle;
  bool ForceClose = false;
  bool ValidationOff = false;
  bool isUpdatingMultipleFields = false;
  std::array<TQzrSpinEdit*, 3> PositionFields{};

 protected:
  // Decides and stores on the first close request; False keeps the window open.
  virtual bool CloseQuery() = 0;
  // The position fields changed (and are not being filled).
  virtual void PositionChanged() = 0;
  // Sends the item's drawing record to the walk-through (and the 3-D view), as a change does.
  virtual void SendItemToRenderView() {}
  void closeEvent(QCloseEvent* Event) override;
  // Fills the three fields: unit and decimals of the user's lengths, the room box as limits
  // (unless ValidationOff), steps from the box's range, then the value of Position (metres).
  void ShowPositionInFields(const TPt3D& Position);
  // The group "Position" with the three fields and their labels.
  QWidget* NewPositionGroup(QWidget* Parent);
  // The absolute position the fields show, in metres.
  TPt3D FieldsPosition();
  // Leaves the focused field so that a value being typed is taken.
  void CommitFocusedField();
};

// Opens a Common Loudspeaker Format file in the viewer the system has for it, or says where the
// free viewer is found.
void OpenCLFViewerFor(const std::string& FullFileName);
// What opens the file (True when a viewer took it); empty: the system's "open". Tests put their
// own in place. Returns the one before.
using TClfViewerOpener = std::function<bool(const std::string& FullFileName)>;
TClfViewerOpener SetClfViewerOpener(TClfViewerOpener Opener);

}  // namespace telvo
