// The crossing repair near corners and edge ends: a crossing that falls on a corner of the wall
// reuses that corner and is passed without turning; a crossing within 0.0001 of an edge's end is
// no crossing, whichever of the two edges owns that end. All walls lie in the plane z = 0.

#include "geometry/FlatModel.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/tests/ReaderTestSupport.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {
namespace {

class CrossingRepairChecks : public telvo::testing::ReaderTest {};

TEST_F(CrossingRepairChecks, CrossingsOnACornerOrNearAnEdgeEnd) {
  struct TCase {
    const char* Name;
    std::vector<TSPt3D> Points;
    TWallCornerNumbers After;
  };
  const TCase Cases[] = {
      // Edges 0 (0,0)-(4,4) and 2 (4,0)-(0,4) cross at (2,2), where corner 5 lies (a spike from
      // (-1,2) to (2,2) and back to (-1,1)). The crossing takes corner 5: no new corner, the walk
      // passes it on both edges without turning, and the wall stays one loop.
      {"crossing on a corner",
       {{0, 0, 0}, {4, 4, 0}, {4, 0, 0}, {0, 4, 0}, {-1, 2, 0}, {2, 2, 0}, {-1, 1, 0}},
       {0, 5, 1, 2, 5, 3, 4, 5, 6}},
      // Corner 3 pokes 0.00005 below edge 0 (y = 0): edges 2 and 3 cross edge 0 about 0.000056
      // from their shared end, the end of the edge whose left end comes later in the sweep.
      {"near the end of the later edge",
       {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, -0.00005f, 0}, {0, 4, 0}},
       {0, 1, 2, 3, 4}},
      // Corner 3 pokes 0.00005 left of edge 4 (x = 0): edge 2 crosses it near corner 3, the end
      // of the edge whose left end comes first.
      {"near the end of the earlier edge",
       {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {-0.00005f, 2, 0}, {0, 4, 0}},
       {0, 1, 2, 3, 4}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Corners.assign(C.Points.begin(), C.Points.end());
    RoomData->LastCornerIndex = static_cast<int32_t>(Corners.size()) - 1;
    TWallCornerNumbers Wall;
    for (int32_t c = 0; c < static_cast<int32_t>(C.Points.size()); ++c) Wall.push_back(c);
    WallCornerNumbers = {Wall};
    const TCutWallMap Cut = reviseSelfCrossingsInFlatModel();
    EXPECT_TRUE(Cut.empty());
    ASSERT_EQ(WallCornerNumbers.size(), 1U);
    EXPECT_EQ(WallCornerNumbers[0], C.After);
    EXPECT_EQ(Corners.size(), C.Points.size()) << "no corner is added";
  }
}

}  // namespace
}  // namespace telvo
