// The extruded room as Telvo opens it: the geometry file written for the hand-over is opened by
// Telvo's room assignment and gives the six walls and the volume of the box.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "formvale/GeometryExport.h"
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
  ASSERT_EQ(HandOverToTelvo(Dir / "Hall.KSX", Text,
                            [&](const std::vector<std::string>& Argv) {
                              Started = Argv;
                              return true;
                            }),
            "");
  ASSERT_EQ(Started.size(), 2u);

  TRoomAssigner Assigner;
  Assigner.Hooks.ClaimRoom = [](const std::string&) { return true; };
  RoomBaseName = Dir / "Hall";
  ASSERT_TRUE(Assigner.AssignRoom(false, false)) << ::testing::PrintToString(Rec->Texts());
  ASSERT_EQ(RoomData->LastWallIndex + 1, 6);
  // Areas by the walls' triangle fans, the volume by the divergence theorem over them.
  const std::vector<double> Expected = {12, 10, 7.5, 10, 7.5, 12};
  double Volume = 0;
  for (std::size_t W = 0; W < WallCornerNumbers.size(); ++W) {
    const auto& Wall = WallCornerNumbers[W];
    double Nx = 0, Ny = 0, Nz = 0;
    for (std::size_t K = 0; K < Wall.size(); ++K) {
      const auto& A = Corners[static_cast<std::size_t>(Wall[K])];
      const auto& B = Corners[static_cast<std::size_t>(Wall[(K + 1) % Wall.size()])];
      Nx += (double(A.y) - B.y) * (double(A.z) + B.z);
      Ny += (double(A.z) - B.z) * (double(A.x) + B.x);
      Nz += (double(A.x) - B.x) * (double(A.y) + B.y);
    }
    EXPECT_NEAR(std::sqrt(Nx * Nx + Ny * Ny + Nz * Nz) / 2, Expected[W], 1e-4) << W;
    const auto& P0 = Corners[static_cast<std::size_t>(Wall[0])];
    for (std::size_t K = 1; K + 1 < Wall.size(); ++K) {
      const auto& P1 = Corners[static_cast<std::size_t>(Wall[K])];
      const auto& P2 = Corners[static_cast<std::size_t>(Wall[K + 1])];
      Volume += (double(P0.x) * (double(P1.y) * P2.z - double(P1.z) * P2.y) -
                 double(P0.y) * (double(P1.x) * P2.z - double(P1.z) * P2.x) +
                 double(P0.z) * (double(P1.x) * P2.y - double(P1.y) * P2.x)) /
                6;
    }
  }
  EXPECT_NEAR(std::abs(Volume), 30, 1e-3);
  Assigner.DeAssignRoom();
  ViewList = nullptr;
  RoomBaseName.clear();
}

}  // namespace
}  // namespace telvo::formvale
