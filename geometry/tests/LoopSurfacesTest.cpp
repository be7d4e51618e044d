// The loop toolkit and the bridging of holes into their outer loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "geometry/LoopSurfaces.h"
#include "room/NumberLists.h"

using namespace telvo;

namespace {

std::vector<TSPt3D> Pts(std::initializer_list<TSPt3D> P) { return P; }

TLoop MakeLoop(const std::vector<TSPt3D>& Points, int32_t FirstGpn) {
  TLoop Loop;
  for (const TSPt3D& P : Points) Loop.push_back({P, -1, FirstGpn++});
  return Loop;
}

std::vector<int32_t> Gpns(const TLoop& Loop) {
  std::vector<int32_t> G;
  for (const TSPt3DRec& P : Loop) G.push_back(P.gpn);
  return G;
}

// Half the length of the sum of p(i) x p(i+1), in double: the area of a plane loop, also of one
// whose holes are bridged in (the doubled edges cancel).
double VectorArea(const TLoop& Loop) {
  double X = 0, Y = 0, Z = 0;
  for (size_t I = 0; I < Loop.size(); ++I) {
    const TSPt3D& A = Loop[I].Pt;
    const TSPt3D& B = Loop[(I + 1) % Loop.size()].Pt;
    X += double(A.y) * B.z - double(A.z) * B.y;
    Y += double(A.z) * B.x - double(A.x) * B.z;
    Z += double(A.x) * B.y - double(A.y) * B.x;
  }
  return 0.5 * std::sqrt(X * X + Y * Y + Z * Z);
}

const std::vector<TSPt3D> UnitSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

}  // namespace

TEST(LoopTools, OrientationNormalAndArea) {
  struct Case {
    const char* Name;
    std::vector<TSPt3D> Loop;
    TOrientationOfPolygon Orientation;
    float S;
  };
  using O = TOrientationOfPolygon;
  const Case Cases[] = {
      {"square", UnitSquare, O::counterclockwise, -2},
      {"square reversed", Pts({{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}), O::clockwise, 2},
      // Tested on (z, y) across x, on (x, z) across y.
      {"plane x = 0", Pts({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}), O::counterclockwise, -2},
      {"plane y = 0", Pts({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}), O::clockwise, 2},
      // |nx| = |ny|: the x axis wins the tie.
      {"diagonal plane", Pts({{0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 0, 1}}), O::counterclockwise,
       -2},
      // No normal: the x axis test on a loop in z = 0 gives 0, clockwise.
      {"on a line", Pts({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), O::clockwise, 0},
  };
  for (const Case& C : Cases) {
    float S = 99;
    EXPECT_EQ(LoopOrientation(C.Loop, S), C.Orientation) << C.Name;
    EXPECT_FLOAT_EQ(S, C.S) << C.Name;
  }
  TSPt3D N;
  LoopNormal(UnitSquare, N);
  EXPECT_EQ(N, TSPt3D(0, 0, 1));
  EXPECT_FLOAT_EQ(LoopArea(UnitSquare), 1);
  EXPECT_FLOAT_EQ(LoopArea(Pts({{0, 0, 0}, {4, 0, 0}, {4, 0, 3}})), 6);
  LoopNormal(Pts({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), N);
  EXPECT_EQ(N, TSPt3D(0, 0, 0));
  EXPECT_FLOAT_EQ(LoopArea(Pts({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}})), 0);
  // The first two corners nearly coincide with the third: the next corner gives the normal.
  LoopNormal(Pts({{0, 0, 0}, {1, 0, 0}, {2, 0.00001f, 0}, {0, 0, -2}}), N);
  EXPECT_EQ(N, TSPt3D(0, 1, 0));

  AveragedLoopNormal(Pts({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}}), N);
  EXPECT_NEAR(N.z, 1, 1e-6);
  AveragedLoopNormal(Pts({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), N);
  EXPECT_EQ(N, TSPt3D(0, 0, 0));

  float S = 0;
  EXPECT_THROW(LoopOrientation(Pts({{0, 0, 0}}), S), EListError);
  EXPECT_THROW(LoopArea({}), EListError);
}

TEST(LoopTools, RepeatedCornersAndRotation) {
  // A' lies 0.0005 from A and has the smaller global number: it stays.
  TLoop L = {{{0, 0, 0}, -1, 5}, {{0.0005f, 0, 0}, -1, 2}, {{1, 0, 0}, -1, 7}, {{1, 1, 0}, -1, 8}};
  RemoveRepeatedLoopPoints(L, 0.001f);
  EXPECT_EQ(Gpns(L), (std::vector<int32_t>{2, 7, 8}));

  // A run of three shrinks to the smallest number; a last corner on the first goes.
  L = {{{0, 0, 0}, -1, 1}, {{5, 0, 0}, -1, 9}, {{5, 0, 0}, -1, 4},
       {{5, 0, 0}, -1, 6}, {{5, 5, 0}, -1, 3}, {{0, 0, 0}, -1, 2}};
  RemoveRepeatedLoopPoints(L, 0.001f);
  EXPECT_EQ(Gpns(L), (std::vector<int32_t>{1, 4, 3}));
  // Exactly the tolerance apart is not a repeat.
  L = {{{0, 0, 0}, -1, 1}, {{0.5f, 0, 0}, -1, 2}, {{1, 1, 0}, -1, 3}};
  RemoveRepeatedLoopPoints(L, 0.5f);
  EXPECT_EQ(L.size(), 3u);

  const TLoop Abc = MakeLoop(Pts({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), 1);
  struct Case {
    int32_t Shift;
    std::vector<int32_t> Order;
  };
  for (const Case& C :
       {Case{1, {3, 1, 2}}, Case{-1, {2, 3, 1}}, Case{3, {1, 2, 3}}, Case{-7, {2, 3, 1}}}) {
    TLoop R = Abc;
    RotateLoop(C.Shift, R);
    EXPECT_EQ(Gpns(R), C.Order) << C.Shift;
  }
  TLoop Empty;
  RotateLoop(2, Empty);
  RemoveRepeatedLoopPoints(Empty, 1);
  EXPECT_TRUE(Empty.empty());
}

TEST(LoopTools, NumberLists) {
  TAofLofI Ranks;
  RankNumbers({{7, 3}, {12, 5}}, Ranks);
  EXPECT_EQ(Ranks, (TAofLofI{{2, 0}, {3, 1}}));
  RankNumbers({{4, 4}, {}, {-1}}, Ranks);
  ASSERT_EQ(Ranks.size(), 3u);
  EXPECT_EQ(Ranks[2], (std::vector<int32_t>{0}));
  EXPECT_TRUE(Ranks[1].empty());
  EXPECT_EQ(Ranks[0][0] + Ranks[0][1], 3);  // 1 and 2 in some order

  std::vector<TLoop> Loops = {MakeLoop(UnitSquare, 10), MakeLoop(UnitSquare, 3)};
  TAofLofI Global;
  LoopsGlobalNumbers(Loops, Global);
  EXPECT_EQ(Global, (TAofLofI{{10, 11, 12, 13}, {3, 4, 5, 6}}));
  int32_t Largest = -1;
  RankNumbers(Global, Ranks);
  SetLoopsLocalNumbers(Ranks, Loops, Largest);
  EXPECT_EQ(Largest, 7);
  TAofLofI Local;
  LoopsLocalNumbers(Loops, Local);
  EXPECT_EQ(Local, (TAofLofI{{4, 5, 6, 7}, {0, 1, 2, 3}}));
  EXPECT_EQ(JoinIntegerLists(Local), (std::vector<int32_t>{4, 5, 6, 7, 0, 1, 2, 3}));
  std::vector<TLoop> None;
  SetLoopsLocalNumbers({}, None, Largest);
  EXPECT_EQ(Largest, 0);

  int32_t Value = 0, Index = 42;
  MaxOfIntegerList({}, Value, Index);
  EXPECT_EQ(Value, -100000);
  EXPECT_EQ(Index, 42);
  MaxOfIntegerList({3, 9, 1, 9}, Value, Index);
  EXPECT_EQ(Value, 9);
  EXPECT_EQ(Index, 1);
  EXPECT_TRUE(IntegerInList(1, {3, 9, 1}));
  EXPECT_FALSE(IntegerInList(2, {3, 9, 1}));
  EXPECT_TRUE(FindIntegerInList(9, {3, 9, 1, 9}, Index));
  EXPECT_EQ(Index, 1);
  EXPECT_FALSE(FindIntegerInList(5, {}, Index));

  TSortedListOfValuePosition List;
  List.AddItem({5, 0});
  List.AddItem({-2, 1});
  List.SortListOfValuePositionByValue();
  EXPECT_EQ(List.GetItem(0).Position, 1);
  EXPECT_THROW(List.GetItem(2), EListError);
}

TEST(LoopTools, DistancesAndProjections) {
  const TSPt3D B(0, 0, 0), C(4, 0, 0);
  EXPECT_FLOAT_EQ(DistanceToLine({1, 3, 0}, B, C), 3);
  EXPECT_FLOAT_EQ(DistanceToLine({9, 0, 2}, B, C), 2);  // the line, not the segment
  EXPECT_EQ(DistanceToLine({1, 3, 0}, B, {0.000001f, 0, 0}), -1);
  EXPECT_TRUE(ProjectsInsideSegment({1, 3, 0}, B, C));
  EXPECT_FALSE(ProjectsInsideSegment({0, 3, 0}, B, C));  // the foot on B
  EXPECT_FALSE(ProjectsInsideSegment({4, 3, 0}, B, C));  // the foot on C
  EXPECT_FALSE(ProjectsInsideSegment({5, 1, 0}, B, C));
  TSPt3D P;
  ProjectOnLine({1, 3, 7}, B, C, P);
  EXPECT_EQ(P, TSPt3D(1, 0, 0));

  EXPECT_EQ(SmallestConnectionDistance({{0, 1}}, {}, {}, {}, 5), 100000);
  TAofAofS Dist = {{-1, 4, 2, 1}, {3, 7}};
  TAofAofTCon Con = {{TConnection::Unknown, TConnection::Perpendicular,
                      TConnection::NoPerpendicular, TConnection::Perpendicular},
                     {TConnection::Perpendicular, TConnection::Unknown}};
  EXPECT_EQ(SmallestConnectionDistance({{0}, {1}}, Dist, Con, {}, 4), 1);
  EXPECT_EQ(SmallestConnectionDistance({{0}, {1}}, Dist, Con, {3}, 4), 2);
  EXPECT_EQ(SmallestConnectionDistance({{0}, {1}}, Dist, Con, {2, 3}, 4), 3);
  EXPECT_EQ(SmallestConnectionDistance({{0}}, Dist, Con, {}, 3), 2);  // columns below the count
  EXPECT_EQ(SmallestConnectionDistance({{5, -1}}, Dist, Con, {}, 4), 100000);
}

// ---- bridging ---------------------------------------------------------------------------------

namespace {

struct TCornerRecorder {
  std::vector<TSPt3D> Made;
  int32_t Next = 1000;
  TBridgeCornerMaker Maker() {
    return [this](const TSPt3D& F, TSPt3DRec& Corner) {
      Made.push_back(F);
      Corner.Pt = F;
      Corner.gpn = Next++;
      return true;
    };
  }
};

const std::vector<TSPt3D> Outer10 = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

}  // namespace

TEST(LoopBridging, OneLoopStaysAsItIs) {
  TCornerRecorder Rec;
  TLoop Result;
  ASSERT_TRUE(MergeLoopsWithHoles({MakeLoop(Outer10, 7)}, Rec.Maker(), Result));
  EXPECT_EQ(Gpns(Result), (std::vector<int32_t>{7, 8, 9, 10}));
  EXPECT_TRUE(Rec.Made.empty());
}

TEST(LoopBridging, BridgeEndOnAnOuterCorner) {
  // The foot of the nearest hole corner lies 0.0005 past the outer corner 2 at (5, 0): the
  // bridge ends on that corner and no corner is made. The hole is clockwise and stays so.
  const TLoop Outer = MakeLoop(Pts({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}), 1);
  const TLoop Hole = MakeLoop(Pts({{5.0005f, 1, 0}, {5.0005f, 3, 0}, {7, 3, 0}, {7, 1, 0}}), 11);
  TCornerRecorder Rec;
  TLoop Result;
  ASSERT_TRUE(MergeLoopsWithHoles({Outer, Hole}, Rec.Maker(), Result));
  EXPECT_TRUE(Rec.Made.empty());
  EXPECT_EQ(Gpns(Result), (std::vector<int32_t>{2, 3, 4, 5, 1, 2, 11, 12, 13, 14, 11}));
  EXPECT_NEAR(VectorArea(Result), 100 - 1.9995 * 2, 1e-3);
}

TEST(LoopBridging, HoleOnAnOuterCornerIsJoinedThere) {
  // The hole's first corner is the outer corner (0, 0) itself: joined at once; the repeated
  // corners of the bridge go again.
  const TLoop Hole = MakeLoop(Pts({{0, 0, 0}, {2, 1, 0}, {1, 2, 0}}), 21);
  TCornerRecorder Rec;
  TLoop Result;
  ASSERT_TRUE(MergeLoopsWithHoles({MakeLoop(Outer10, 1), Hole}, Rec.Maker(), Result));
  EXPECT_TRUE(Rec.Made.empty());
  // The hole ran the same way as the outline and was reversed: 21 23 22.
  EXPECT_EQ(Gpns(Result), (std::vector<int32_t>{1, 2, 3, 4, 1, 23, 22}));
  EXPECT_NEAR(VectorArea(Result), 100 - 1.5, 1e-4);
}

TEST(LoopBridging, TwoHolesEachBridgedOnce) {
  // A wall 8 x 3 in the plane y = 0 with a door and a window, as a room file writes it.
  const TLoop Outer = MakeLoop(Pts({{0, 0, 0}, {0, 0, 3}, {8, 0, 3}, {8, 0, 0}}), 1);
  const TLoop Door = MakeLoop(Pts({{3, 0, 0.1f}, {3, 0, 2.2f}, {4, 0, 2.2f}, {4, 0, 0.1f}}), 11);
  const TLoop Window = MakeLoop(Pts({{7, 0, 1}, {7, 0, 2.2f}, {5.5f, 0, 2.2f}, {5.5f, 0, 1}}), 21);
  TCornerRecorder Rec;
  TLoop Result;
  ASSERT_TRUE(MergeLoopsWithHoles({Outer, Door, Window}, Rec.Maker(), Result));
  EXPECT_NEAR(VectorArea(Result), 24 - 2.1 - 1.8, 1e-4);
  // The door runs like the outline and is reversed (14 13 12 11); its corner 14 hangs 0.1 over
  // the floor edge, nearer than anything else, and is bridged first to a new corner 1000 at its
  // foot. The window's top corner 22 is then 0.8 under the ceiling edge: new corner 1001. The
  // outline starts at the first bridge end.
  ASSERT_EQ(Rec.Made.size(), 2u);
  EXPECT_EQ(Rec.Made[0], TSPt3D(4, 0, 0));
  EXPECT_EQ(Rec.Made[1], TSPt3D(7, 0, 3));
  EXPECT_EQ(Gpns(Result), (std::vector<int32_t>{1000, 1, 2, 1001, 22, 23, 24, 21, 22, 1001, 3, 4,
                                                1000, 14, 13, 12, 11, 14}));
}

TEST(LoopBridging, LargeLoopsAndBadPointsStayInBounds) {
  // An outline of 6000 corners and two holes of 50: the merged loop has more corners than any
  // corner list may hold, and the caches grow with it.
  std::vector<TSPt3D> Circle, Small1, Small2;
  for (int I = 0; I < 6000; ++I) {
    const double A = 2 * std::numbers::pi * I / 6000;
    Circle.emplace_back(static_cast<float>(10 * std::cos(A)), static_cast<float>(10 * std::sin(A)),
                        0);
  }
  for (int I = 0; I < 50; ++I) {
    const double A = 2 * std::numbers::pi * I / 50;
    Small1.emplace_back(static_cast<float>(3 + std::cos(A)), static_cast<float>(std::sin(A)), 0);
    Small2.emplace_back(static_cast<float>(-3 + std::cos(A)), static_cast<float>(std::sin(A)), 0);
  }
  TCornerRecorder Rec;
  TLoop Result;
  ASSERT_TRUE(
      MergeLoopsWithHoles({MakeLoop(Circle, 1), MakeLoop(Small1, 10001), MakeLoop(Small2, 20001)},
                          Rec.Maker(), Result));
  EXPECT_GE(Result.size(), 6100u);
  const double OuterArea = 3000 * 100 * std::sin(2 * std::numbers::pi / 6000);
  const double HoleArea = 25 * std::sin(2 * std::numbers::pi / 50);
  EXPECT_NEAR(VectorArea(Result), OuterArea - 2 * HoleArea, 0.01);

  // Corners that are not numbers give no distances: the holes are still bridged, in order.
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const TLoop Bad = MakeLoop(Pts({{NaN, 1, 0}, {NaN, 2, 0}, {NaN, 2, 0}}), 50);
  ASSERT_TRUE(MergeLoopsWithHoles({MakeLoop(Outer10, 1), Bad, Bad}, Rec.Maker(), Result));
  EXPECT_EQ(Result.size(), 4u + 2 * (3 + 2));

  // A corner maker that fails stops the bridging.
  const TLoop Hole = MakeLoop(Pts({{1, 4, 0}, {3, 4, 0}, {3, 6, 0}}), 11);
  EXPECT_FALSE(MergeLoopsWithHoles(
      {MakeLoop(Outer10, 1), Hole}, [](const TSPt3D&, TSPt3DRec&) { return false; }, Result));
}
