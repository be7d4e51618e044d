#include "geometry/Crossings2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/MessageDlg.h"

namespace telvo {
namespace {

TSPt2D P2(float x, float y) { return TSPt2D{x, y}; }
TEdge2D E2(float x1, float y1, float x2, float y2) {
  TEdge2D E;
  E.FirstPoint = P2(x1, y1);
  E.SecondPoint = P2(x2, y2);
  return E;
}

TEST(Crossings2D, SegmentsMeet) {
  EXPECT_TRUE(EdgesIntersect2D(E2(0, 0, 2, 0), E2(2, 0, 2, 2)));   // a shared end
  EXPECT_TRUE(EdgesIntersect2D(E2(0, 0, 2, 2), E2(0, 2, 2, 0)));   // a proper crossing
  EXPECT_TRUE(EdgesIntersect2D(E2(0, 0, 2, 0), E2(1, 0, 3, 0)));   // collinear overlap
  EXPECT_FALSE(EdgesIntersect2D(E2(0, 0, 1, 0), E2(2, 0, 3, 0)));  // collinear apart
  EXPECT_FALSE(EdgesIntersect2D(E2(0, 0, 1, 0), E2(0, 1, 1, 1)));  // parallel
  EXPECT_EQ(Orientation2D(P2(0, 0), P2(1, 0), P2(2, 0)), 2);
}

TEST(Crossings2D, TwinSweepPairsOppositeEdges) {
  std::vector<int32_t> Unpaired;
  auto Pairs = FindTwinEdges2D({E2(0, 0, 1, 0), E2(1, 0, 0, 0)}, Unpaired);
  ASSERT_EQ(Pairs.size(), 1U);
  EXPECT_EQ(Pairs[0].edge1, 1);  // the edge met second names the pair
  EXPECT_EQ(Pairs[0].edge2, 0);
  EXPECT_TRUE(Unpaired.empty());

  EXPECT_TRUE(FindTwinEdges2D({E2(0, 0, 1, 0), E2(0, 0, 1, 0)}, Unpaired).empty());
  EXPECT_EQ(Unpaired.size(), 2U);

  // Only within the tolerance, and then only by the tolerant sweep.
  const std::vector<TEdge2D> Near = {E2(0, 0, 1, 0), E2(1.00004f, 0, 0, 0)};
  EXPECT_TRUE(FindTwinEdges2D(Near, Unpaired).empty());
  EXPECT_EQ(FindTwinEdges2DWithTolerance(Near, Unpaired, 0.0001f).size(), 1U);
  EXPECT_TRUE(FindTwinEdges2DWithTolerance(Near, Unpaired, 0.00001f).empty());

  // Two squares sharing one side: one pair, six outer edges in the order of their right ends.
  const std::vector<TEdge2D> Squares = {E2(0, 0, 1, 0), E2(1, 0, 1, 1), E2(1, 1, 0, 1),
                                        E2(0, 1, 0, 0), E2(1, 0, 2, 0), E2(2, 0, 2, 1),
                                        E2(2, 1, 1, 1), E2(1, 1, 1, 0)};
  Pairs = FindTwinEdges2D(Squares, Unpaired);
  ASSERT_EQ(Pairs.size(), 1U);
  EXPECT_EQ(std::min(Pairs[0].edge1, Pairs[0].edge2), 1);
  EXPECT_EQ(std::max(Pairs[0].edge1, Pairs[0].edge2), 7);
  EXPECT_EQ(Unpaired.size(), 6U);
  // A square given once has no twins.
  EXPECT_TRUE(FindTwinEdges2D({Squares.begin(), Squares.begin() + 4}, Unpaired).empty());
  EXPECT_EQ(Unpaired.size(), 4U);
}

TEST(Crossings2D, SweepEventsOrder) {
  // The vertical edge's first point is its left end; left ends come first at equal x.
  const std::vector<TEvent> Events = BuildSweepEvents({E2(1, 0, 2, 0), E2(0, 0, 1, 0), E2(3, 1, 3, 0)});
  ASSERT_EQ(Events.size(), 6U);
  EXPECT_EQ(Events[1].EdgeNumber, 0);
  EXPECT_TRUE(Events[1].isLeftMost);
  EXPECT_EQ(Events[2].EdgeNumber, 1);
  EXPECT_FALSE(Events[2].isLeftMost);
  EXPECT_EQ(Events[4].EdgeNumber, 2);
  EXPECT_TRUE(Events[4].isLeftMost);
}

TEST(Crossings2D, TruncateDecimals) {
  EXPECT_FLOAT_EQ(TruncateDecimals(3, 1.23456f), 1.234f);
  EXPECT_FLOAT_EQ(TruncateDecimals(3, -1.23456f), -1.234f);
}

TEST(Crossings2D, InteriorPointOfPolygon) {
  float X = -1, Y = -1;
  uint8_t Error = 9;
  const std::vector<TSPt2D> Triangle = {P2(0, 0), P2(4, 0), P2(0, 3), P2(0, 0)};
  InteriorPointOfPolygon2D(Triangle, 4, X, Error, Y);
  ASSERT_EQ(Error, 0);
  EXPECT_NEAR(X, 1, 1e-5);
  EXPECT_NEAR(Y, 1, 1e-5);
  InteriorPointOfPolygon2D(Triangle, 3, X, Error, Y);
  EXPECT_EQ(Error, 1);
  InteriorPointOfPolygon2D({P2(0, 0), P2(4, 0), P2(0, 3), P2(1, 1)}, 4, X, Error, Y);
  EXPECT_EQ(Error, 2);
  // Three corners on a line: no inside point.
  InteriorPointOfPolygon2D({P2(0, 0), P2(1, 0), P2(2, 0), P2(0, 0)}, 4, X, Error, Y);
  EXPECT_EQ(Error, 3);
  // A concave L whose second corner is reflex: the point lies inside the L.
  const std::vector<TSPt2D> L = {P2(0, 0), P2(2, 0), P2(2, 1), P2(1, 1),
                                 P2(1, 2), P2(0, 2), P2(0, 0)};
  InteriorPointOfPolygon2D(L, 7, X, Error, Y);
  ASSERT_EQ(Error, 0);
  EXPECT_TRUE((X > 0 && X < 2 && Y > 0 && Y < 1) || (X > 0 && X < 1 && Y > 0 && Y < 2));
}

TEST(Crossings2D, PrincipalAxisBox) {
  const TPrincipalAxisBox Box =
      PrincipalAxisBox({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}});
  EXPECT_NEAR(Box.Sizes[0], 0, 1e-5);
  EXPECT_NEAR(Box.Sizes[1], 1, 1e-5);
  EXPECT_NEAR(Box.Sizes[2], 2, 1e-5);
  EXPECT_NEAR(std::fabs(Box.Edges[2].x), 2, 1e-5);
  // The corner is one of the four points.
  EXPECT_NEAR(Box.Corner.z, 0, 1e-5);
  EXPECT_NEAR(std::fabs(Box.Corner.x - 1), 1, 1e-5);
  EXPECT_NEAR(std::fabs(Box.Corner.y - 0.5f), 0.5f, 1e-5);

  const TPrincipalAxisBox Line = PrincipalAxisBox({{0, 0, 0}, {1, 1, 1}, {3, 3, 3}});
  EXPECT_NEAR(Line.Sizes[0], 0, 1e-4);
  EXPECT_NEAR(Line.Sizes[1], 0, 1e-4);
  EXPECT_NEAR(Line.Sizes[2], 3 * std::sqrt(3.0f), 1e-4);
}

}  // namespace
}  // namespace telvo
