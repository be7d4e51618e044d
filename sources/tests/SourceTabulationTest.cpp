// Tabulation over a grid: the points of the horizontal and projected grids, the item's own cell,
// the budget of copies, the room box, the drop onto the surfaces below, and the copies made.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "calc/RayProcs.h"
#include "sources/tests/PlatformRoom.h"
#include "core/MessageDlg.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/SourceTabulation.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

// The size check returns from this helper alone, so a wrong count never reaches the indexing
// below, while the calling test goes on with its next statement.
void ExpectPoints(const std::vector<TPt3D>& Got, const std::vector<TPt3D>& Want) {
  ASSERT_EQ(Got.size(), Want.size());
  for (std::size_t k = 0; k < Want.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(Got[k].x, Want[k].x, 1e-9);
    EXPECT_NEAR(Got[k].y, Want[k].y, 1e-9);
    EXPECT_NEAR(Got[k].z, Want[k].z, 1e-9);
  }
}

TEST(SourceTabulation, GridPointsOfTheHorizontalAndProjectedGrids) {
  const TPt3D O(5, 5, 2), Lo(0, 0, 0), Hi(20, 20, 10);
  const double t30 = std::tan(std::numbers::pi / 6), c30 = std::cos(std::numbers::pi / 6);
  struct Case {
    const char* Name;
    TTabulationSettings S;
    std::vector<TPt3D> Want;  // after O
  };
  // Values left out of the arguments, such as KeepRelativeHeight and DropHeight, stay at the
  // defaults of TTabulationSettings.
  const auto Set = [](int Nx, int Ny, int Ox, int Oy, double dx, double dy, double Az, double El, bool Proj) {
    TTabulationSettings S;
    S.Nx = Nx, S.Ny = Ny, S.NxOffset = Ox, S.NyOffset = Oy, S.dx = dx, S.dy = dy, S.Azimuth = Az,
    S.Elevation = El, S.Projected = Proj;
    return S;
  };
  // The expected order has y running fastest: two by two gives cells (0,1), (1,0), (1,1). An
  // offset of 1 puts the item in the second cell, so its neighbours lie at x = 4 and 6. The
  // horizontal grid keeps its spacing in plan and rises by tan 30 per metre; the projected one
  // measures it along the slope, so 2 m become 2 cos 30 across and 2 sin 30 = 1 up, from z = 2 to
  // 3. With spacing 8 the point at x = 13 stays and the one at 21 passes the box edge at 20.
  const Case Cases[] = {
      {"row of three", Set(3, 1, 0, 0, 1, 1, 0, 0, false), {{6, 5, 2}, {7, 5, 2}}},
      {"item in the middle", Set(3, 1, 1, 0, 1, 1, 0, 0, false), {{4, 5, 2}, {6, 5, 2}}},
      {"negative spacing", Set(3, 1, 0, 0, -1, 1, 0, 0, false), {{4, 5, 2}, {3, 5, 2}}},
      {"two by two", Set(2, 2, 0, 0, 1, 2, 0, 0, false), {{5, 7, 2}, {6, 5, 2}, {6, 7, 2}}},
      {"turned 90 degrees", Set(2, 1, 0, 0, 1, 1, 90, 0, false), {{5, 6, 2}}},
      {"horizontal grid rising 30 degrees", Set(3, 1, 1, 0, 1, 1, 0, 30, false),
       {{4, 5, 2 - t30}, {6, 5, 2 + t30}}},
      {"projected grid at 30 degrees", Set(2, 1, 0, 0, 2, 1, 0, 30, true), {{5 + 2 * c30, 5, 3}}},
      {"outside the room box", Set(3, 1, 0, 0, 8, 1, 0, 0, false), {{13, 5, 2}}},
      {"an empty grid", Set(0, 1, 0, 0, 1, 1, 0, 0, false), {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The item's own position comes first in every result, even for the empty grid, and its cell
    // is not repeated later.
    std::vector<TPt3D> Want{O};
    Want.insert(Want.end(), C.Want.begin(), C.Want.end());
    ExpectPoints(TabulationPoints(C.S, O, 1.2, 10000, Lo, Hi, nullptr), Want);
  }
}

TEST(SourceTabulation, TheBudgetCountsEveryCellAndLimitsTheCopies) {
  // Point and array sources share the same arithmetic, 1000 less the number given: 1000 - 995 = 5
  // and 1000 - 10 = 990. Receivers get 10000 here, although the same 995 is passed.
  EXPECT_EQ(MaxTabulationPoints(TEditType::edPoint, 995), 5);
  EXPECT_EQ(MaxTabulationPoints(TEditType::edArray, 10), 990);
  EXPECT_EQ(MaxTabulationPoints(TEditType::edReceiver, 995), 10000);
  TTabulationSettings S;
  S.Nx = 10, S.Ny = 10;
  const TPt3D O(1, 1, 1);
  // The budget of 5 does not include the item itself: 99 other cells are available, five are used,
  // and the item makes six.
  EXPECT_EQ(TabulationPoints(S, O, 1, 5, TPt3D(0, 0, 0), TPt3D(100, 100, 10), nullptr).size(), 6u);
  // Cells outside the room still use the budget: the first five lie below y = 0 and are lost.
  S.dy = -1;
  EXPECT_EQ(TabulationPoints(S, TPt3D(1, 0.5, 1), 1, 5, TPt3D(0, 0, 0), TPt3D(100, 100, 10), nullptr).size(), 1u);
}

TEST(SourceTabulation, ClosingMakesNothingForAnEmptyGridOrNoSpacing) {
  TTabulationSettings S;
  EXPECT_FALSE(TabulationMakesNothing(S));
  // One spacing other than zero is enough to make copies, so both must be zero here; an axis
  // without cells makes nothing whatever the spacing.
  S.dx = 0, S.dy = 0;
  EXPECT_TRUE(TabulationMakesNothing(S));
  S.dy = 0.5;
  EXPECT_FALSE(TabulationMakesNothing(S));
  S.Ny = 0;
  EXPECT_TRUE(TabulationMakesNothing(S));
  EXPECT_EQ(TabulationItemString(TEditType::edReceiver, 3), "receiver 3");
  EXPECT_EQ(TabulationItemString(TEditType::edPoint, 2), "point source 2");
  EXPECT_EQ(TabulationItemString(TEditType::edArray, 5), "array source 5");
  EXPECT_DOUBLE_EQ(TabulationElevationLimit(false), 60);
  EXPECT_DOUBLE_EQ(TabulationElevationLimit(true), 90);
}

using TabulationRoom = testing::PlatformRoom;

TEST_F(TabulationRoom, PointsKeepTheItemsHeightAboveTheSurfaceBelow) {
  // The floor lies at z = 0 and the platform's top at z = 1, so 1.5 over the platform is a height
  // of 0.5. At x = 12 no surface is found, and the marker value is returned instead of a height.
  EXPECT_NEAR(HeightAboveSurfaceBelow(*Geometry, Lo, TPt3D(3, 3, 1.2)), 1.2, 1e-6);
  EXPECT_NEAR(HeightAboveSurfaceBelow(*Geometry, Lo, TPt3D(7, 3, 1.5)), 0.5, 1e-6);
  EXPECT_DOUBLE_EQ(HeightAboveSurfaceBelow(*Geometry, Lo, TPt3D(12, 3, 2)), NoSurfaceBelowHeight);

  TTabulationSettings S;
  // Each point is dropped onto the surface below and then raised by the item's height of 1.2: 0 +
  // 1.2 over the floor, 1 + 1.2 = 2.2 over the platform.
  S.Nx = 5, S.dx = 1.5, S.KeepRelativeHeight = true;
  const TPt3D O(2, 3, 1.2);
  // x = 3.5 over the floor, 5, 6.5 and 8 over the platform.
  ExpectPoints(TabulationPoints(S, O, 1.2, 100, Lo, Hi, Geometry.get()),
               {O, {3.5, 3, 1.2}, {5, 3, 2.2}, {6.5, 3, 2.2}, {8, 3, 2.2}});
  // Without a surface below the item, every point is left out.
  EXPECT_EQ(TabulationPoints(S, O, NoSurfaceBelowHeight, 100, Lo, Hi, Geometry.get()).size(), 1u);
  // A drop that starts below the platform's top finds the floor; the drop height lifts the start.
  const TPt3D Low(2, 3, 0.3);
  S.Nx = 5, S.dx = 1.5;
  // Index 3 is the point at x = 6.5, over the platform. Starting at z = 0.3 the drop passes
  // beneath the top at z = 1 and lands on the floor, which gives 0 + 0.3.
  EXPECT_NEAR(TabulationPoints(S, Low, 0.3, 100, Lo, Hi, Geometry.get())[3].z, 0.3, 1e-6);
  // Now the drop starts at 0.3 + 1 = 1.3, above the top, and the result is 1 + 0.3 = 1.3. The drop
  // height moves only the start, not the height kept above the surface.
  S.DropHeight = 1;
  EXPECT_NEAR(TabulationPoints(S, Low, 0.3, 100, Lo, Hi, Geometry.get())[3].z, 1.3, 1e-6);
}

TEST(SourceTabulationCopies, CopiesTakeTheLowestFreeNumbersAndAreOffInEveryJob) {
  TSourceList Sources;
  TReceiverList Receivers;
  // AddTabulatedCopies takes no list, so it reaches these two through the global pointers; they
  // must be set before the first call.
  SourceList = &Sources;
  ReceiverList = &Receivers;
  // Number 3 is left free so that the copies have a gap to fill before they continue after 4.
  for (int32_t No : {1, 2, 4}) {
    auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(No);
    R->Description = "Seat";
    Receivers.AddNumberedItem("", std::move(R));
  }
  auto P = TNumberedItemObj::createNew<TPointSourceObj>(1);
  P->Description = "Stage";
  // The original is switched on in job 1, so that a copy found off there shows that the flag was
  // cleared and not merely carried over.
  P->Active[1] = true;
  P->Gain = 3;
  Sources.AddNumberedItem("", std::move(P));

  const std::vector<TPt3D> Points{{1, 1, 1}, {2, 1, 1}, {3, 1, 1}};
  // Three points give two copies, because the first point is the item's own place. They take
  // numbers 3 and 5.
  EXPECT_EQ(AddTabulatedCopies(TEditType::edReceiver, 2, Points), 2);
  ASSERT_EQ(Receivers.GetCount(), 5);
  EXPECT_EQ(Receivers.GetItemWithThisNumber(3)->Description, "Seat#1");
  // The suffix counts the copies and not the item numbers: number 5 is the second copy and stands
  // at the third point.
  EXPECT_EQ(Receivers.GetItemWithThisNumber(5)->Description, "Seat#2");
  EXPECT_DOUBLE_EQ(Receivers.Receiver(Receivers.GetItemNo(5))->AbsPosition.x, 3);

  EXPECT_EQ(AddTabulatedCopies(TEditType::edPoint, 1, Points), 2);
  ASSERT_EQ(Sources.GetCount(), 3);
  for (int32_t No : {2, 3}) {
    const auto* C = dynamic_cast<const TPointSourceObj*>(Sources.GetItemWithThisNumber(No));
    ASSERT_NE(C, nullptr);
    // Copy 2 stands at x = 2 with suffix #1, copy 3 at x = 3 with #2, so the loop number gives all
    // the expected values.
    EXPECT_EQ(C->Description, "Stage#" + std::to_string(No - 1));
    EXPECT_DOUBLE_EQ(C->AbsPosition.x, No);
    EXPECT_DOUBLE_EQ(C->Gain, 3);
    EXPECT_FALSE(C->Active[1]);
  }
  EXPECT_TRUE(Sources.Source(0)->Active[1]);
  // No source has number 9, so nothing is copied and the count is 0.
  EXPECT_EQ(AddTabulatedCopies(TEditType::edPoint, 9, Points), 0);
  // The lists are locals of this test, so the globals must not keep pointing at them after it
  // ends.
  SourceList = nullptr;
  ReceiverList = nullptr;
}

}  // namespace
}  // namespace telvo
