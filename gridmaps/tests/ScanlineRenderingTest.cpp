// The pixel runs of screen polygons: half-open rows and columns, a vertex where an edge rises and
// the next falls, a star drawn in one stroke, bounds, and polygons far larger than the screen.

#include "gridmaps/ScanlineRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace telvo {
namespace {

TRangeList Runs(const std::vector<TPoint>& P, int32_t Y) {
  TRangeList R;
  GetScanlineRanges(P, Y, R);
  return R;
}

TEST(ScanlineRenderingTest, RunsOfTrianglesAndEmptyPolygons) {
  // Horizontal top edge from (0, 0) to (10, 0), apex below at (5, 10).
  const std::vector<TPoint> Down{{0, 0}, {10, 0}, {5, 10}};
  // Apex on top at (5, 0): the rising and the falling edge meet there.
  const std::vector<TPoint> Up{{0, 10}, {5, 0}, {10, 10}};
  struct TCase {
    const std::vector<TPoint>* Polygon;
    int32_t Y;
    TRangeList Want;
  };
  const TCase Cases[] = {
      {&Down, 0, {{0, 10}}},  // the top row is in, its right end pixel out
      {&Down, 5, {{2, 6}}},   // crossings 2.5 and 7.5 round to 2 and 8
      {&Down, 10, {}},        // the bottom vertex row is out
      {&Down, -1, {}},
      {&Up, 0, {{5, 0}}},  // two crossings at one x: an empty run, no stray pixel
      {&Up, 5, {{2, 6}}},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Runs(*C.Polygon, C.Y), C.Want) << "row " << C.Y;
  EXPECT_FALSE(PointInPolygon(Up, {5, 0}));
  EXPECT_TRUE(PointInPolygon(Down, {9, 0}));
  EXPECT_FALSE(PointInPolygon(Down, {10, 0}));
  EXPECT_TRUE(Runs({}, 0).empty());
}

// A five-pointed star drawn in one stroke: its centre is covered twice and is inside, one run
// across the middle row.
TEST(ScanlineRenderingTest, StarFillsItsCentre) {
  std::vector<TPoint> Star;
  for (const int k : {0, 2, 4, 1, 3}) {
    const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * k / 5;
    Star.push_back({static_cast<int32_t>(std::lround(100 + 100 * std::cos(a))),
                    static_cast<int32_t>(std::lround(100 + 100 * std::sin(a)))});
  }
  EXPECT_TRUE(PointInPolygon(Star, {100, 100}));
  const TRangeList Middle = Runs(Star, 100);
  ASSERT_EQ(Middle.size(), 1U);
  EXPECT_LT(Middle[0].X, 100);
  EXPECT_GT(Middle[0].X + Middle[0].Count, 100);
  // Near the top only the point's own narrow run.
  EXPECT_EQ(Runs(Star, 10).size(), 1U);
}

TEST(ScanlineRenderingTest, BoundsAndPolygonsLargerThanTheScreen) {
  TRect R;
  PolygonBounds({{3, 4}}, R);
  EXPECT_EQ(R, (TRect{3, 4, 4, 5}));
  PolygonBounds({{3, 4}, {-2, 9}, {7, 1}}, R);
  EXPECT_EQ(R, (TRect{-2, 1, 8, 10}));
  PolygonBounds({}, R);
  EXPECT_EQ(R, TRect{});
  // A zoomed-in mesh element: coordinates far off the screen, a run wider than 16 bits.
  const std::vector<TPoint> Huge{
      {-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}};
  EXPECT_EQ(Runs(Huge, 0), (TRangeList{{-100000, 200000}}));
  EXPECT_TRUE(PointInPolygon(Huge, {99999, 5}));
}

}  // namespace
}  // namespace telvo
