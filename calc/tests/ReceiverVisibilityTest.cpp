// The per-receiver line of sight against TRayGeometry::IsPointVisible on shipped example rooms:
// from points on walls (where rays strike them, stored as floats as the ray-strike file keeps
// them, anywhere on a wall's plane, and a little off it) to receivers next to a wall, among the
// furniture and in the open, the verdict, length and vector must be the very same.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "calc/RayProcs.h"
#include "calc/ReceiverVisibility.h"
#include "calc/tests/ExampleRoomTest.h"

namespace telvo {
namespace {

class ReceiverVisibilityTest : public TExampleRoomTest {};

const TPt3D Directions[] = {{1, 0, 0},  {-1, 0, 0},    {0, 1, 0},      {0, -1, 0},     {0, 0, 1},
                            {0, 0, -1}, {0.6, 0.8, 0}, {-0.8, 0, 0.6}, {0, -0.6, -0.8}};

// The mean distance to the walls around P, or -1 where some direction meets no wall (P is
// outside the room or in a gap).
double MeanWallDistance(const TRayGeometry& G, const TPt3D& P) {
  double Sum = 0;
  for (const TPt3D& D : Directions) {
    TDoubleReflPath Hit;
    double Dist;
    if (!G.FindNextWallHit(-1, P, D, Hit, Dist)) return -1;
    Sum += Dist;
  }
  return Sum / std::size(Directions);
}

TEST_P(ReceiverVisibilityTest, GivesTheAnswersOfTheLineOfSight) {
  ASSERT_TRUE(Assigner.AssignRoom(false, true)) << ::testing::PrintToString(Rec->Texts());
  const TRayGeometry G = TRayGeometry::FromRoomModel();
  Random.seed(20261217);
  // Receivers: the most crowded and the most open of some points inside the room, and one 5 cm
  // in front of a wall.
  std::vector<TPt3D> Receivers;
  {
    TPt3D Crowded, Open;
    double Least = 1e300, Most = -1;
    for (int i = 0; i < 400; ++i) {
      const TPt3D P = Anywhere();
      const double d = MeanWallDistance(G, P);
      if (d < 0) continue;
      if (d < Least) {
        Least = d;
        Crowded = P;
      }
      if (d > Most) {
        Most = d;
        Open = P;
      }
    }
    ASSERT_GT(Most, 0);
    Receivers = {Crowded, Open};
    TDoubleReflPath Hit;
    double Dist;
    const TPt3D D = AnyDirection();
    ASSERT_TRUE(G.FindNextWallHit(-1, Open, D, Hit, Dist));
    Receivers.push_back(Hit.EndPt - D * 0.05);
  }
  // Too few sights to repay any cell: every sight is left to the line of sight itself.
  EXPECT_EQ(TReceiverVisibility(G, Receivers[0], 1000).ListFigures().Cells, 0);
  const int32_t Walls = G.WallCount();
  int64_t Blocked = 0, Listed = 0, Total = 0;
  for (const TPt3D& Receiver : Receivers) {
    const TReceiverVisibility Sight(G, Receiver);
    const TReceiverVisibility::TListFigures F = Sight.ListFigures();
    EXPECT_GT(F.Listed, 0);
    constexpr int Points = 1000000 / 3;
    for (int i = 0; i < Points; ++i) {
      TPt3D P;
      int32_t Skip = -1;
      const int Kind = i % 4;
      if (Kind <= 1) {
        // Where a ray strikes a wall, as the tracer finds it and as its file keeps it.
        TDoubleReflPath Hit;
        double Dist;
        if (!G.FindNextWallHit(-1, Anywhere(), AnyDirection(), Hit, Dist)) continue;
        P = Hit.EndPt;
        Skip = Hit.EndSurface;
        if (Kind == 1)
          P = TPt3D(static_cast<float>(P.x), static_cast<float>(P.y), static_cast<float>(P.z));
      } else {
        // Anywhere near a wall's box on its plane, on or off the wall; one in eight moved off
        // the plane, one in eight with another wall to skip.
        Skip = static_cast<int32_t>(Random() % static_cast<uint64_t>(Walls));
        const TSBOX3D& B = WallBoxes[static_cast<std::size_t>(Skip)];
        const TNormArr& N = WallNorms[static_cast<std::size_t>(Skip)];
        // The box widened by a fifth: on a sloping wall, points of its plane beyond its box still
        // lie on its grid.
        const auto Across = [&](float Lo, float Hi) {
          return Lo - 0.2 * (Hi - Lo) + 1.4 * Unit() * (Hi - Lo);
        };
        const double x = Across(B.min.x, B.max.x);
        const double y = Across(B.min.y, B.max.y);
        P = TPt3D(x, y, Across(B.min.z, B.max.z));
        const double d = N.A_ * P.x + N.B_ * P.y + N.C_ * P.z + N.D_;
        P = P - TPt3D(N) * d;
        if (Kind == 3 && i % 8 == 3) P = P + TPt3D(N) * (Unit() < 0.5 ? 1e-3 : -3e-5);
        if (Kind == 3 && i % 8 == 7)
          Skip = static_cast<int32_t>(Random() % static_cast<uint64_t>(Walls));
      }
      double Len1, Len2;
      TPt3D V1, V2;
      const bool Old = G.IsPointVisible(Skip, P, Receiver, Len1, V1);
      const bool New = Sight.IsVisible(Skip, P, Len2, V2);
      ++Total;
      Blocked += Old ? 0 : 1;
      Listed += Sight.ListLength(Skip, P) >= 0 ? 1 : 0;
      ASSERT_EQ(Old, New) << "skip " << Skip << " from " << P.x << ' ' << P.y << ' ' << P.z
                          << " to " << Receiver.x << ' ' << Receiver.y << ' ' << Receiver.z;
      ASSERT_EQ(Len1, Len2);
      ASSERT_EQ(V1.x, V2.x);
      ASSERT_EQ(V1.y, V2.y);
      ASSERT_EQ(V1.z, V2.z);
    }
  }
  // Both verdicts are represented (the door wall hides little), and most sights are answered by
  // the lists.
  EXPECT_GT(Blocked, Total / 1000);
  EXPECT_LT(Blocked, Total - Total / 20);
  EXPECT_GT(Listed, Total / 2);
}

// The measured seminar room with its furniture, a hall with balconies and a wall with a door
// opening.
INSTANTIATE_TEST_SUITE_P(ExampleRooms, ReceiverVisibilityTest,
                         ::testing::Values("SeminarRoom", "BalconyHall", "DoorWall"));

}  // namespace
}  // namespace telvo
