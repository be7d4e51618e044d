#include "assignment/RoomAssigner.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "assignment/RoomFiles.h"
#include "assignment/RoomTables.h"
#include "auralisation/AuralisationLists.h"
#include "calc/CubeTable.h"
#include "calc/InteriorExterior.h"
#include "calc/Readpck.h"
#include "calc/Readtab.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "core/TextHelpers.h"
#include "geometry/EdgeList.h"
#include "geometry/ReadGeometry.h"
#include "geometry/WallGraph.h"
#include "jobs/JobList.h"
#include "materials/RoomMaterials.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "sources/SourceFiles.h"
#include "sources/SouRecScript.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

template <typename THook, typename... TArgs>
void Call(const THook& Hook, TArgs&&... Args) {
  if (Hook) Hook(std::forward<TArgs>(Args)...);
}

}  // namespace

TRoomAssigner::TRoomAssigner(TAssignmentHooks Hooks) : Hooks(std::move(Hooks)) {}

TRoomAssigner::~TRoomAssigner() {
  if (HasRoom()) FreeRoom();
}

bool TRoomAssigner::HasRoom() const { return FModel || RoomAssigned; }

bool TRoomAssigner::AssignRoom(bool ForceTableRebuild, bool ShowRoom) {
  // The room still in memory goes first.
  if (HasRoom()) DeAssignRoom();

  if (!CheckDestinationFolder(fs::path(RoomBaseName).parent_path().string())) return false;
  const std::string Short = ShortenPath(RoomBaseName, 60);
  Call(Hooks.Status, "Loading room file  -  " + Short);

  const TWorkingFilesBefore Before;
  // No working file written for a room that fails stays beside it.
  const auto Unassigned = [&] {
    RoomAssigned = false;
    Before.EraseNewFiles();
    Call(Hooks.Status, "");
    return false;
  };
  // A room that fails past its surface check leaves no window and no model.
  const auto Fail = [&] {
    Call(Hooks.CloseView);
    FreeRoom();
    return Unassigned();
  };

  FModel = std::make_unique<TRoomModel>();
  RoomAssigned = false;
  RoomData->EdgeListBuilt = false;
  RoomData->TransmissionDataAllocated = false;
  RoomData->AllWallsHaveMaterials = false;

  TReadGeometry Reader;
  // The room becomes this instance's; when another instance holds it, that one gets it.
  if (Hooks.ClaimRoom && !Hooks.ClaimRoom(RoomBaseName)) return Fail();

  Call(Hooks.NameRoomCommands);

  std::string Digest;
  bool TableCurrent = false;
  IsSurfaceTableCurrent(TableCurrent, Digest);
  LayerList = new TLayerList();

  bool Read = false;
  try {
    Read = Reader.ReadFile();
  } catch (const std::exception& E) {
    // A file that breaks while it is loaded: the read fails like any other.
    ShowMessageDlg(
        std::string("Unable to read the geometry of ") + RoomBaseName + ":\r\n" + E.what(),
        TMsgDlgType::mtError, mbOK);
  }
  if (!Read) {
    // What was read stays with a view of it, which shows where the error lies; the view saves
    // no snapshot, which would stand for the room once it is mended.
    if (RoomData->LastCornerIndex > 1 && (ShowRoom || !RoomAssigned)) {
      const bool WallsRead = RoomData->LastWallIndex >= 0;
      SizeWallArrays(RoomData->LastWallIndex + 1);
      ViewList->Init(true);
      Call(Hooks.EnableViewCommands, WallsRead);
      Call(Hooks.CreateView);
      Call(Hooks.UpdateRoomSpec);
      if (WallsRead) OpenGLViewList = new TOpenGLViewList();
      return Unassigned();
    }
    return Fail();
  }

  const bool Statistics = IsStatisticsRoom(RoomBaseName);
  if (!Statistics) Call(Hooks.AddRecentFile, RoomBaseName);

  SizeWallArrays(RoomData->LastWallIndex + 1);
  ViewList->Init(true);

  // The statistics room is never shown; without a view the room gets no cube table, no
  // materials and no commands.
  const bool WithView = ShowRoom && !Statistics;
  if (WithView) {
    ViewList->Read();
    Call(Hooks.CreateView);
  }

  // The model stays as read, with its view, to show the surfaces the check names.
  if (!CheckRoomSurfaces()) return Unassigned();
  RoomAssigned = true;
  Call(Hooks.ResetRunners);
  int32_t StoredVersion = 0;
  // A caller's request to rebuild counts like a set-up file from an older program.
  bool OlderVersion = ForceTableRebuild;
  if (!LoadRoomSetupFile(StoredVersion, OlderVersion)) return Fail();

  // A list file that cannot be read fails the room rather than leave an empty list that a later
  // save would write over it.
  try {
    SourceList = TSourceList::Create().release();
    ReceiverList = TReceiverList::Create().release();
    // The room's files go through the source list while it exists.
    SetRoomFilesEraser([](const SetOfTFiles& Kinds, int Number) {
      if (SourceList) SourceList->EraseTelvoFiles(Kinds, Number);
    });
  } catch (const std::exception& E) {
    ShowMessageDlg("Unable to read the source and receiver lists of " + RoomBaseName + ":\r\n" +
                       E.what(),
                   TMsgDlgType::mtError, mbOK);
    return Fail();
  }
  // The job list reads after the lists exist: its reader looks at their files. A job list that
  // cannot be written (a new room's default list) fails the room like the lists above.
  try {
    JobList = new TJobListObject();
  } catch (const std::exception& E) {
    ShowMessageDlg("Unable to write the job list of " + RoomBaseName + ":\r\n" + E.what(),
                   TMsgDlgType::mtError, mbOK);
    return Fail();
  }
  // A directivity file that is there but unreadable is said now, not found out by a run.
  if (!Statistics) SourceList->RefuseUnusableDirectivityFiles();
  // The auralisation lists after the job list, whose receivers their cleaning reads.
  try {
    AuralisationLists = new TAuralisationListsObject();
  } catch (const std::exception& E) {
    ShowMessageDlg("Unable to read the auralisation lists of " + RoomBaseName + ":\r\n" + E.what(),
                   TMsgDlgType::mtError, mbOK);
    return Fail();
  }
  // A source-receiver script that replaces the lists starts the jobs and auralisations afresh.
  SetRoomListsRenewer([] {
    delete AuralisationLists;  // writes itself when changed
    AuralisationLists = nullptr;
    delete JobList;
    JobList = nullptr;
    EraseFileOfKind(TFiles::PcJ, 0);
    EraseFileOfKind(TFiles::PcA, 0);
    JobList = new TJobListObject();
    AuralisationLists = new TAuralisationListsObject();
  });
  OpenGLViewList = new TOpenGLViewList();
  ReflectorSurfacesList = new TReflectorSurfacesList();
  ProcessPendingMessages();
  Call(Hooks.Status, "Preparing geometry for: " + Short);

  if (WithView) {
    if (!PrepareRoomTables(TableCurrent, OlderVersion, Digest)) return Fail();
    ConvertResultFilesToVersion11(StoredVersion);
    // The job results of a room without a parameter-definition file are stale.
    if (!FileOfKindExists(TFiles::PcEnergy, 0) && SourceList)
      SourceList->EraseTelvoFiles(JobResultFileKindsErased, 0);
    ProcessPendingMessages();
    Call(Hooks.Status, "Reading materials for: " + Short);
    BuildInteriorExteriorFlags(false);
    Call(Hooks.UpdateRoomSpec);
    if (AssignRoomMaterials(true)) {
      Call(Hooks.EnableControls);
      Call(Hooks.Status, "Building /loading list of free surfaces for: " + Short);
      Call(Hooks.ViewUpdated);
    }
  } else {
    RoomAssigned = true;
  }

  if (WithView && !FileOfKindExists(TFiles::SnapShot, 0)) Call(Hooks.CreateSnapShot);
  GridSurfacesList = new TGridSurfacesList();
  Call(Hooks.Status, "");
  return RoomAssigned;
}

void TRoomAssigner::DeAssignRoom() {
  Call(Hooks.Status, "Clearing memory - wait.....");
  Call(Hooks.DisableControls);
  const bool Statistics = RoomAssigned && IsStatisticsRoom(RoomBaseName);
  if (HasRoom()) FreeRoom();
  if (Statistics) {
    EraseRoomFiles(AllFileKinds);
    Call(Hooks.DropRecentFilesWithoutRoom);
  }
  Call(Hooks.Status, "");
}

void TRoomAssigner::FreeRoomObjects() {
  delete OpenGLViewList;
  OpenGLViewList = nullptr;
  delete LayerList;
  LayerList = nullptr;
  SetRoomFilesEraser(nullptr);
  SetRoomListsRenewer(nullptr);
  delete SourceList;
  SourceList = nullptr;
  delete ReceiverList;
  ReceiverList = nullptr;
  // The lists go before the job list whose hooks they hold; they write themselves when changed.
  delete AuralisationLists;
  AuralisationLists = nullptr;
  delete JobList;
  JobList = nullptr;
  delete ReflectorSurfacesList;
  ReflectorSurfacesList = nullptr;
  delete GridSurfacesList;
  GridSurfacesList = nullptr;
}

void TRoomAssigner::FreeRoom() {
  FreeWallToWallData();
  FreeInteriorExteriorFlags();
  if (ViewList) ViewList->Init(false);
  FreeRoomTables();
  FreeRoomObjects();
  ClearUniqueEdgeList();
  FreeRoomTransmissionData();
  // The model's arrays, dictionaries and set-up record go with it; RoomData is the record that
  // was there before (the main window's) again.
  FModel.reset();
  RoomAssigned = false;
}

}  // namespace telvo
