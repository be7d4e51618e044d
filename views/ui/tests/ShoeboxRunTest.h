#pragma once
// The fixture of the ray and reflector window tests: the example shoebox (geometry, sources,
// set-up, materials, jobs) copied to a temporary folder and assigned, and run hooks that count
// the runs granted and handed back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assignment/RoomAssigner.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "testsupport/TestSupport.h"
#include "views/ui/ItraceForm.h"

namespace telvo::testing {

class TShoeboxRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    ViewList = &Views;
    for (const char* Ext : {".Par", ".PcS", ".PcR", ".Pck", ".Mat", ".PcJ"})
      std::filesystem::copy_file(std::filesystem::path(TELVO_EXAMPLES) / ("Shoebox" + std::string(Ext)),
                                 Dir / ("Shoebox" + std::string(Ext)));
    RoomBaseName = Dir / "Shoebox";
    ASSERT_TRUE(Assigner.AssignRoom(false, true));
  }
  void TearDown() override {
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
  }
  TTraceRunHooks Hooks() {
    return {[this] {
              ++Granted;
              return true;
            },
            [this] { ++Returned; }};
  }
  // Runs granted and not handed back.
  int Open() const { return Granted - Returned; }

  TTempFolder Dir{"telvo-rayswindows"};
  TViewList Views;
  TRoomAssigner Assigner;
  int Granted = 0, Returned = 0;
};

}  // namespace telvo::testing
