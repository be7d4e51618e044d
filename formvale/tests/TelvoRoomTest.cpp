// The extruded room as Telvo opens it: the geometry file written for the hand-over is opened by
// Telvo's room assignment and gives the six walls and the volume of the box.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "formvale/GeometryExport.h"
#include "formvale/tests/RoomMeasures.h"
#include "formvale/tests/TestModels.h"
#include "room/RoomData.h"
#include "setup/FileKinds.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "testsupport/TestSupport.h"

namespace telvo::formvale {
namespace {

TEST(TelvoRoomTest, TheHandedOverRoomOpensWithSixWallsAround30CubicMetres) {
  telvo::testing::TTempFolder Dir("formvale-room");
  telvo::testing::TEnvScope Temp("TMPDIR", Dir.Path());
  TMessageRecorder::Scope Rec;
  TViewList Views;
  ViewList = &Views;

  TExtrusionModel M = testing::WorkedExample();
  const std::string Text = ExportGeometryText(M, {});
  std::vector<std::string> Started;
  // The starter only records the command line and answers true, so no program is run; the room is
  // opened below in this process instead.
  ASSERT_EQ(HandOverToTelvo(Dir / "Hall.KSX", Text,
                            [&](const std::vector<std::string>& Argv) {
                              Started = Argv;
                              return true;
                            }),
            "");
  ASSERT_EQ(Started.size(), 2u);

  TRoomAssigner Assigner;
  // Claiming the room is answered with yes, whatever its name, so the assignment does not depend
  // on a claim elsewhere.
  Assigner.Hooks.ClaimRoom = [](const std::string&) { return true; };
  // The room is named by its path without the ending, so this must match the Hall.KSX written
  // above.
  RoomBaseName = Dir / "Hall";
  ASSERT_TRUE(Assigner.AssignRoom(false, false)) << ::testing::PrintToString(Rec->Texts());
  ASSERT_EQ(RoomData->LastWallIndex + 1, 6);
  const testing::TRoomMeasures Measured = testing::MeasureOpenedRoom();
  // Floor and ceiling are 4 * 3 = 12, the long walls 4 * 2.5 = 10 and the short ones 3 * 2.5 =
  // 7.5. The order counts too, as the areas are compared wall by wall.
  const std::vector<double> Expected = {12, 10, 7.5, 10, 7.5, 12};
  ASSERT_EQ(Measured.Areas.size(), Expected.size());
  for (std::size_t W = 0; W < Expected.size(); ++W) EXPECT_NEAR(Measured.Areas[W], Expected[W], 1e-4) << W;
  EXPECT_NEAR(Measured.Volume, 30, 1e-3);
  Assigner.DeAssignRoom();
  ViewList = nullptr;
  RoomBaseName.clear();
}

}  // namespace
}  // namespace telvo::formvale
