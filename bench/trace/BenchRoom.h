#pragma once
// What the benchmarks that run on a room named on the command line share: the room's folder is
// copied to a temporary folder (a run writes its files beside the room) and the copy is assigned
// there as the program assigns a room, without any window.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo::bench {

class TBenchRoomCopy {
 public:
  // RoomArg: the room's geometry file or its path without ending. Assigned() tells whether the
  // room could be opened; why not has been written to the error output.
  TBenchRoomCopy(const std::string& RoomArg, const char* TempPrefix) : FWork(TempPrefix) {
    namespace fs = std::filesystem;
    fs::path Room(RoomArg);
    if (Room.extension() == ".Par" || Room.extension() == ".Sur") Room.replace_extension();
    Name = Room.filename().string();
    const bool Par = fs::exists(Room.string() + ".Par");
    if (!Par && !fs::exists(Room.string() + ".Sur")) {
      std::fprintf(stderr, "No room %s (.Par or .Sur)\n", Room.string().c_str());
      return;
    }
    const fs::path Folder = Room.parent_path().empty() ? fs::path(".") : Room.parent_path();
    fs::copy(Folder, FWork.Path(), fs::copy_options::recursive);
    RoomBaseName = FWork / Name;
    RoomGeometryExt = Par ? ".Par" : ".Sur";
    ViewList = &FViews;
    FAssigned = FAssigner.AssignRoom(false, true);
    if (!FAssigned) {
      std::fprintf(stderr, "The room cannot be assigned:\n");
      for (const std::string& T : FMessages->Texts()) std::fprintf(stderr, "  %s\n", T.c_str());
    }
  }
  ~TBenchRoomCopy() {
    FAssigner.DeAssignRoom();
    ViewList = nullptr;
  }
  TBenchRoomCopy(const TBenchRoomCopy&) = delete;
  TBenchRoomCopy& operator=(const TBenchRoomCopy&) = delete;

  bool Assigned() const { return FAssigned; }

  // The list index of the room's first point source; -1, said on the error output, for none.
  static int32_t FirstPointSource() {
    for (int i = 0; SourceList != nullptr && i < SourceList->GetCount(); ++i)
      if (SourceList->IsAPointSource(i)) return i;
    std::fprintf(stderr, "The room has no point source.\n");
    return -1;
  }

  std::string Name;  // the room's file name without ending

 private:
  telvo::testing::TTempFolder FWork;
  TMessageRecorder::Scope FMessages;
  TViewList FViews;
  TRoomAssigner FAssigner;
  bool FAssigned = false;
};

}  // namespace telvo::bench
