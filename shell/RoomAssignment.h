#pragma once
// The window side of opening, assigning and de-assigning a room. A room is opened by naming its
// geometry file (".Par" or ".Sur") or a room archive; opening de-assigns the room in memory and
// then assigns the new one. The room model itself is built and freed by the engine
// (assignment/RoomAssigner.h); this side runs the file dialogs, shows the room's 3-D view, closes
// the child windows before the room goes (and refuses when one stays open), and keeps the
// caption, the recent files and the commands in step with the engine's stages.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "assignment/RoomAssigner.h"
#include "assignment/RoomFiles.h"
#include "views/ui/RoomGeometryWindow.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;

namespace telvo {

class TMRUFiles;
class TRunBracketing;

// What started an open: a menu command with its dialog, or (None) a caller that has put the
// name into the open dialog already (recent files, hand-over, dropped files).
enum class TOpenRoomSender : uint8_t {
  None,
  OpenRoomAction,
  OpenAndRepairAction,
  UnzipArchiveAction
};

// Why a room cannot be opened while a calculation or another process runs.
inline constexpr const char* ActiveProcessesText =
    "Active processes!\r\n  please end these tasks before loading new room\r\n    (Press F1 for "
    "help!)";

// The filter of the room dialogs: ".Sur" and ".Par" files together.
std::string GeometryFilter();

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
  // A save dialog whose caller asks itself before it replaces an existing file: the dialog does
  // not ask as well, so that the user is asked once.
  bool CallerAsksBeforeReplacing = false;
};
// Runs the dialog; False when the user cancelled.
using TFileDialogRunner = std::function<bool(TFileDialogRequest& Request)>;

// The main window as the room commands use it.
class TRoomWindowHost {
 public:
  // The caption: a non-empty text as it is; empty, the room caption.
  virtual void Status(const std::string& WhatsGoingOnStr) = 0;
  // Runs a file dialog of the room commands; False when the user cancelled.
  virtual bool ExecuteFileDialog(TFileDialogRequest& Request) = 0;
  // The open dialog's current file name (read and set) and its initial folder.
  virtual std::string& RoomDialogFileName() = 0;
  virtual const std::string& RoomDialogInitialDir() const = 0;
  // The document area whose children close with the room and where its view opens, and the
  // space that child windows size themselves to.
  virtual QMdiArea& DocumentArea() = 0;
  virtual int GetAvailableWidth() const = 0;
  virtual int GetAvailableHeight() const = 0;
  // The run count and the room commands; the recent files; the notes command of the room.
  virtual TRunBracketing& RunCommands() = 0;
  virtual TMRUFiles& RecentFiles() = 0;
  virtual QAction& NotesOnTheRoomCommand() = 0;
  // The main window comes to the front.
  virtual void BringToFront() = 0;

 protected:
  ~TRoomWindowHost() = default;
};

class TRoomAssignment {
 public:
  explicit TRoomAssignment(TRoomWindowHost& Host);
  ~TRoomAssignment();
  TRoomAssignment(const TRoomAssignment&) = delete;
  TRoomAssignment& operator=(const TRoomAssignment&) = delete;

  // The handler of "Open Room", "Open room in safe mode " and "Unzip Archive".
  void OpenRoomClick(TOpenRoomSender Sender);
  // A click on a recent file.
  void MRUFilesClick(const std::string& AFileName);
  // The open dialog's preview of FileName (RoomBaseName is left as it was); the caption shows
  // the summary.
  TRoomPreview OpenRoomDialogPreview(const std::string& FileName) const;

  // Assigns the room named by RoomBaseName (see TRoomAssigner::AssignRoom); the room still in
  // memory is de-assigned first, and when that is refused nothing is assigned.
  bool AssignRoom(bool ForceTableRebuild, bool ShowRoom);
  // Closes every child window and frees the room. False, with the room left as it was, when a
  // child window refused to close.
  bool DeAssignRoom();

  // An open, assignment or de-assignment is going on (they process events on the way).
  bool Busy() const { return FBusy > 0; }

 private:
  void OpenRoomPath(const std::string& Name, TOpenRoomSender Sender);
  void OpenArchivePath(const std::string& Name);
  TAssignmentHooks WindowHooks();

  TRoomWindowHost& FHost;
  TRoomAssigner FEngine;
  // The view of the room being assigned.
  QPointer<QMdiSubWindow> FViewWindow;
  QPointer<T_Form3d> FView;
  int FBusy = 0;
};


}  // namespace telvo
