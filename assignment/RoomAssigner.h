#pragma once
// Assigning and freeing a room: the only places where the room model comes into being and goes
// away. AssignRoom builds the model of the room named by RoomBaseName in a fixed order (model,
// geometry, per-wall arrays, saved views, surface check, room set-up, the room's lists, cube
// table, materials with the wall-to-wall graph, grid surfaces); DeAssignRoom frees all of it.
//
// The engine does the work; what the windows show of it comes through TAssignmentHooks, so that
// a test or a calculation opens a room without any window, and the main window keeps the
// caption, the 3-D view, the recent files and the commands in step with the stages.

#include <functional>
#include <memory>
#include <string>

namespace telvo {

class TRoomModel;

// What the windows do at the stages of an assignment. Every hook may be left empty.
struct TAssignmentHooks {
  // The caption names the stage; an empty text gives the room's caption back.
  std::function<void(const std::string& WhatsGoingOnStr)> Status;
  // The room key becomes this program's (the hand-over of one room per running program). False:
  // another program holds the room and has been given it; the assignment ends.
  std::function<bool(const std::string& Key)> ClaimRoom;
  // The room's own commands take their names (the notes on the room).
  std::function<void()> NameRoomCommands;
  // The room enters the recent files, which are saved.
  std::function<void(const std::string& Key)> AddRecentFile;
  // The statistics room's files are gone: recent files without their ".Par" file leave the list.
  std::function<void()> DropRecentFilesWithoutRoom;
  // The room's 3-D view: made after the saved views are read, closed when the assignment fails
  // later than its surface check.
  std::function<void()> CreateView;
  std::function<void()> CloseView;
  // A geometry that failed to read is shown as far as it was read: the 3-D view command comes
  // on, and with walls read the OpenGL command too.
  std::function<void(bool WallsRead)> EnableViewCommands;
  // The view takes the room's extents; the view shows the finished room; the view saves the
  // room's snapshot (only when the room has none).
  std::function<void()> UpdateRoomSpec;
  std::function<void()> ViewUpdated;
  std::function<void()> CreateSnapShot;
  // The run count starts again at zero; the room commands come on or go off.
  std::function<void()> ResetRunners;
  std::function<void()> EnableControls;
  std::function<void()> DisableControls;
};

class TRoomAssigner {
 public:
  explicit TRoomAssigner(TAssignmentHooks Hooks = {});
  // A room still in memory is freed.
  ~TRoomAssigner();
  TRoomAssigner(const TRoomAssigner&) = delete;
  TRoomAssigner& operator=(const TRoomAssigner&) = delete;

  // Assigns the room named by RoomBaseName (a room still in memory is de-assigned first). The
  // program's view list (ViewList) must be there: it outlives the rooms.
  // ForceTableRebuild asks for the cube table to be rebuilt; ShowRoom for a 3-D view, and with it
  // the cube table, the materials and the enabled commands (never for the statistics room). True
  // when the room is assigned. A room that fails leaves none of the working files beside it that
  // the attempt wrote, and stays unassigned. A geometry that fails to read keeps what was read in
  // memory with a view of it (corners and whole walls), to help find the error; a room whose
  // surface check fails keeps its model as read with its view. Either goes with the next
  // de-assignment. A room that fails later (its set-up, lists or tables) leaves no view and no
  // model.
  bool AssignRoom(bool ForceTableRebuild, bool ShowRoom);
  // Frees the room in memory, names the stage and switches the commands off; the statistics
  // room's files are erased with it.
  void DeAssignRoom();

  // A room model is in memory.
  bool HasRoom() const;

  TAssignmentHooks Hooks;

 private:
  void FreeRoom();
  void FreeRoomObjects();

  std::unique_ptr<TRoomModel> FModel;
};

}  // namespace telvo
