#pragma once
// Opening, assigning and de-assigning a room. A room is opened by naming its geometry file
// (".Par" or ".Sur") or a room archive; opening de-assigns the room in memory and then assigns the
// new one. AssignRoom builds the whole room model in a fixed order (dictionaries, set-up record,
// geometry, per-wall arrays, the room's lists, saved views, cube table, materials, wall-to-wall
// graph, grid surfaces) and names each stage in the main window's caption; DeAssignRoom closes
// every child window and frees all of it, and refuses when a child window stays open. These are
// the only places where the room model comes into being and goes away.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QPainter;
class QPaintEvent;

namespace telvo {

class TMainForm;
class TRoomModel;

// What started an open: a menu command with its dialog, or (None) a caller that has put the
// name into the open dialog already (recent files, hand-over, dropped files).
enum class TOpenRoomSender : uint8_t {
  None,
  OpenRoomAction,
  OpenAndRepairAction,
  UnzipArchiveAction
};

// A file dialog as the room commands ask for it. FileName goes in as the proposal and comes out
// as the choice; FilterIndex counts from 1 (0: the first filter).
struct TFileDialogRequest {
  bool Save = false;
  std::string Title;
  std::string Filter;  // "Text|*.a;*.b|Text|*.c"
  int FilterIndex = 0;
  std::string DefaultExt;
  std::string InitialDir;
  std::string FileName;
  bool Preview = false;  // the room preview of the open dialog
};
// Runs the dialog; False when the user cancelled.
using TFileDialogRunner = std::function<bool(TFileDialogRequest& Request)>;

// The room that the measured-response loading writes for its statistics: the temporary folder +
// "/Statistics". It never enters the recent files and is erased when it goes.
std::string StatisticsRoomBaseName();
bool IsStatisticsRoom(const std::string& BaseName);

// The summary that the open dialog shows for a room file it points at.
struct TRoomPreview {
  std::string Caption;   // the status text: prefix, file name and the result counts
  std::string Snapshot;  // the room's picture file; empty when there is none yet
};

class TRoomAssignment {
 public:
  explicit TRoomAssignment(TMainForm& Main);
  ~TRoomAssignment();
  TRoomAssignment(const TRoomAssignment&) = delete;
  TRoomAssignment& operator=(const TRoomAssignment&) = delete;

  // The handler of "Open Room", "Open room in safe mode " and "Unzip Archive".
  void OpenRoomClick(TOpenRoomSender Sender);
  // A click on a recent file.
  void MRUFilesClick(const std::string& AFileName);
  // The open dialog's preview of FileName (RoomBaseName is left as it was).
  TRoomPreview OpenRoomDialogPreview(const std::string& FileName) const;

  // Assigns the room named by RoomBaseName. ForceTableRebuild asks for the cube table to be
  // rebuilt, ShowRoom for a 3-D view. True when the room is assigned. A room that fails (its
  // geometry, surfaces, set-up or tables) leaves nothing behind: no window of it, no model in
  // memory, and none of the working files beside it that the attempt wrote.
  bool AssignRoom(bool ForceTableRebuild, bool ShowRoom);
  // Closes every child window and frees the room. False, with the room left as it was, when a
  // child window refused to close.
  bool DeAssignRoom();

  // An open, assignment or de-assignment is going on (they process events on the way).
  bool Busy() const { return FBusy > 0; }

 private:
  void OpenRoomPath(const std::string& Name, TOpenRoomSender Sender);
  void OpenArchivePath(const std::string& Name);
  void FreeRoom();
  void FreeRoomObjects();

  TMainForm& FMain;
  std::unique_ptr<TRoomModel> FModel;
  int FBusy = 0;
};

// Not yet: the 3-D view of the views subsystem (T_Form3d with its T_3D view object). This
// stand-in, captioned "3D View", draws the room's walls as a wire frame seen from one corner,
// the open edges in their own colour, and saves the room's snapshot.
class T_Form3d : public QWidget {
  Q_OBJECT

 public:
  explicit T_Form3d(QWidget* Parent = nullptr);

  // The view takes the room's extents (the room is present from now on).
  void UpdateRoomSpec();
  // Draws the room into a 185 x 282 picture and saves it as the room's snapshot (JPEG).
  void CreateSnapShot();
  // Draws the room into Painter's device of the given size.
  void DrawRoom(QPainter& Painter, int Width, int Height) const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  bool FRoomPresent = false;
};

}  // namespace telvo
