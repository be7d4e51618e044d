// The line of sight through the wall hierarchy against the cube walk, on shipped example rooms:
// random segments between points of the model's space and from points on walls (as the strikes
// of rays test their receivers) must find the same verdict, apart from ties, where moving the
// segment by a few nanometres changes the cube walk's own verdict.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "calc/RayProcs.h"
#include "calc/tests/ExampleRoomTest.h"

namespace telvo {
namespace {

class LineOfSightTest : public TExampleRoomTest {};

// The cube walk's verdict changes when the segment is moved by 2 nm along some axis.
bool AtATie(const TRayGeometry& G, int32_t Skip, const TPt3D& A, const TPt3D& B) {
  double Len;
  TPt3D V;
  const bool Here = G.IsPointVisibleByCubes(Skip, A, B, Len, V);
  for (int Axis = 0; Axis < 3; ++Axis)
    for (const double Step : {-2e-9, 2e-9}) {
      const TPt3D Shift(Axis == 0 ? Step : 0, Axis == 1 ? Step : 0, Axis == 2 ? Step : 0);
      if (G.IsPointVisibleByCubes(Skip, A + Shift, B + Shift, Len, V) != Here) return true;
    }
  return false;
}

TEST_P(LineOfSightTest, TheHierarchyBlocksTheSameSegmentsAsTheCubeWalk) {
  ASSERT_TRUE(Assigner.AssignRoom(false, true)) << ::testing::PrintToString(Rec->Texts());
  const TRayGeometry G = TRayGeometry::FromRoomModel();
  Random.seed(20261216);
  constexpr int Segments = 1000000 / 3;
  int Blocked = 0, FromWalls = 0, Ties = 0;
  for (int i = 0; i < Segments; ++i) {
    TPt3D A = Anywhere();
    const TPt3D B = Anywhere();
    int32_t Skip = -1;
    // Every other segment starts where a ray from A meets a wall, skipping that wall.
    if (i % 2 == 1) {
      TDoubleReflPath Hit;
      double Dist;
      if (G.FindNextWallHit(-1, A, AnyDirection(), Hit, Dist)) {
        A = Hit.EndPt;
        Skip = Hit.EndSurface;
        ++FromWalls;
      }
    }
    double Len1, Len2;
    TPt3D V1, V2;
    const bool Cubes = G.IsPointVisibleByCubes(Skip, A, B, Len1, V1);
    const bool Hierarchy = G.IsPointVisible(Skip, A, B, Len2, V2);
    EXPECT_EQ(Len1, Len2);
    EXPECT_EQ(Distance(V1, V2), 0);
    Blocked += Cubes ? 0 : 1;
    if (Cubes != Hierarchy) {
      ++Ties;
      EXPECT_TRUE(AtATie(G, Skip, A, B))
          << "skip " << Skip << " from " << A.x << ' ' << A.y << ' ' << A.z << " to " << B.x
          << ' ' << B.y << ' ' << B.z << ": cube walk " << Cubes;
    }
  }
  // Both kinds of segment and both verdicts are well represented.
  EXPECT_GT(FromWalls, Segments / 4);
  EXPECT_GT(Blocked, Segments / 50);
  EXPECT_LT(Blocked, Segments - Segments / 20);
  EXPECT_LE(Ties, Segments / 10000);
}

// The measured seminar room with its furniture, a hall with balconies and a wall with a door
// opening.
INSTANTIATE_TEST_SUITE_P(ExampleRooms, LineOfSightTest,
                         ::testing::Values("SeminarRoom", "BalconyHall", "DoorWall"));

}  // namespace
}  // namespace telvo
