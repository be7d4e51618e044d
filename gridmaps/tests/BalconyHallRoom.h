#pragma once
// The balcony hall example opened in a temporary folder for the grid definition tests: 24 x 16 x
// 12 m, a balcony slab with its floor at 5.5 m on the layer "Balcony", one point source.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assignment/RoomAssigner.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {

class TBalconyHallRoom {
 public:
  // Opens the room; check Opened().
  TBalconyHallRoom() {
    ViewList = &FViews;
    for (const char* Ext : {".Par", ".PcS", ".PcR"})
      std::filesystem::copy_file(
          std::filesystem::path(TELVO_EXAMPLES) / ("BalconyHall" + std::string(Ext)),
          std::filesystem::path(FDir.Path()) / ("BalconyHall" + std::string(Ext)));
    RoomBaseName = FDir / "BalconyHall";
    FOpened = FAssigner.AssignRoom(false, true);
  }
  ~TBalconyHallRoom() {
    FAssigner.DeAssignRoom();
    RoomBaseName.clear();
    ViewList = nullptr;
  }
  TBalconyHallRoom(const TBalconyHallRoom&) = delete;
  TBalconyHallRoom& operator=(const TBalconyHallRoom&) = delete;

  bool Opened() const { return FOpened; }
  // The internal number of the surface named Name.
  static int32_t Wall(const std::string& Name) {
    for (int32_t w = 0; w <= RoomData->LastWallIndex; ++w)
      if (SurfaceStringHash->GetSurfaceComment(w) == Name) return w;
    ADD_FAILURE() << "no surface " << Name;
    return 0;
  }

 private:
  TViewList FViews;
  TTempFolder FDir{"telvo-balconyhall"};
  TRoomAssigner FAssigner;
  bool FOpened = false;
};

}  // namespace telvo::testing
