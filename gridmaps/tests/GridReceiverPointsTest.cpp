// The grid receivers of shoebox rooms: the lattice and its origin in both layouts, the heights
// that put points outside the room, the source-distance test, the neighbour tables, the cells and
// slopes, the depth order, and the same lattice on any number of threads.

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <memory>
#include <vector>

#include "calc/tests/PolygonRoom.h"
#include "geometry/WallGeometry.h"
#include "gridmaps/DepthLists.h"
#include "gridmaps/GridReceiverPoints.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace telvo {
namespace {

using testing::TPolygon;

// A shoebox L x W x H from the origin (walls: floor, ceiling, x = 0, x = L, y = 0, y = W) with
// extra walls, planes, boxes (0.01 m wider than the walls) and flat corners as the room has them.
class GridRoom : public ::testing::Test {
 protected:
  void Open(double L, double W, double H, const std::vector<TPolygon>& Extra = {},
            bool WithFloor = true) {
    std::vector<TPolygon> Walls = testing::BoxWalls(L, W, H);
    if (!WithFloor) Walls.erase(Walls.begin());
    Walls.insert(Walls.end(), Extra.begin(), Extra.end());
    testing::FillRoomWithPolygons(Model, Walls);
    ComputeWallGeometry();
    RoomData->SpeedOfSound = 344;
  }
  // A list in the current layout with spacing s and one record per (wall, axis, height).
  void Grid(double s, std::initializer_list<std::tuple<int32_t, TGridCoordSys, float>> Records,
            bool OlderLayout = false) {
    List.Clear();
    List.FIsTelvo14Grid = OlderLayout;
    List.Params.ReceiverSpacing = s;
    for (const auto& [Wall, Axis, Height] : Records)
      List.AddtaggedRecord(TGridSurfacesList::NewGridRecord(Wall, Axis, Height));
  }
  int32_t Find(TGridReceiverPointList& Points, int32_t JobNo = 0) {
    bool Direct = false;
    return Points.FindGridReceivers(false, JobNo, List, Direct);
  }

  void TearDown() override { SourceList = nullptr; }

  std::unique_ptr<TRoomModel> Model;
  TGridSurfacesList List;
};

constexpr auto AxisZ = TGridCoordSys::gridCoordZ;
constexpr auto AxisX = TGridCoordSys::gridCoordX;
constexpr auto AxisY = TGridCoordSys::gridCoordY;

// Counted by hand: the floor's box runs from -0.01 to L + 0.01 (and W + 0.01), the lattice from
// that corner minus s/2. s = 2 in 10 x 8: x = 0.99 .. 8.99 (5), y = 0.99 .. 6.99 (4). s = 1.2:
// x = 0.59 .. 8.99 (8), y = 0.59 .. 7.79 (7).
TEST_F(GridRoom, ShoeboxFloorAtReceiverHeightMatchesTheHandCount) {
  struct TCase {
    double s;
    int Columns, Rows;
    double First;
  };
  for (const TCase& C : {TCase{2.0, 5, 4, 0.99}, TCase{1.2, 8, 7, 0.59}}) {
    SCOPED_TRACE(C.s);
    Open(10, 8, 3);
    Grid(C.s, {{0, AxisZ, 1.2f}});
    TGridReceiverPointList Points;
    ASSERT_EQ(Find(Points), C.Columns * C.Rows);
    EXPECT_TRUE(Points.ReceiversFound);
    for (int i = 0; i < C.Columns; ++i)
      for (int j = 0; j < C.Rows; ++j) {
        const int32_t r = i * C.Rows + j;  // outer x, inner y
        const TSPt3D P = Points.GetPoint(r);
        EXPECT_NEAR(P.x, C.First + i * C.s, 1e-4);
        EXPECT_NEAR(P.y, C.First + j * C.s, 1e-4);
        EXPECT_NEAR(P.z, 1.2, 1e-5);
        EXPECT_EQ(Points.GetSurfNumber(r), 0);
        EXPECT_EQ(Points.GetItemRecordNumber(r), 0);
      }
    // A list is filled once.
    EXPECT_EQ(Find(Points), 0);
    EXPECT_EQ(Points.Count(), C.Columns * C.Rows);
  }
}

TEST_F(GridRoom, OriginHeightAndEmptyListFacts) {
  // The older layout centres the lattice in the records' common box: 10.3 m with s = 2 starts
  // at min + 0.15 + 0.01 - 1 = min - 0.84, so points fall at 1.16, 3.16 .. 9.16.
  Open(10.3, 6, 3);
  WallBoxes[0].min.x = 0;
  WallBoxes[0].max.x = 10.3f;
  Grid(2, {{0, AxisZ, 1.2f}}, true);
  TGridReceiverPointList Older;
  ASSERT_GT(Find(Older), 0);
  std::vector<float> Xs;
  for (const TGridReceiverPoint& P : Older.Items())
    if (Xs.empty() || P.Point.x != Xs.back()) Xs.push_back(P.Point.x);
  ASSERT_EQ(Xs.size(), 5U);
  for (std::size_t i = 0; i < Xs.size(); ++i) EXPECT_NEAR(Xs[i], 1.16 + 2.0 * i, 1e-4);

  struct THeight {
    float Height;
    bool Points;
  };
  // Heights across the floor that leave the room (0..3 m) give no points.
  for (const THeight& H : {THeight{-0.5f, false}, THeight{3.5f, false}, THeight{2.9f, true}}) {
    SCOPED_TRACE(H.Height);
    Grid(2, {{0, AxisZ, H.Height}});
    TGridReceiverPointList Points;
    EXPECT_EQ(Find(Points) > 0, H.Points);
  }

  Grid(2, {});
  TGridReceiverPointList None;
  EXPECT_EQ(Find(None), 0);
  EXPECT_FALSE(None.ReceiversFound);
}

// A point closer than 0.1 m of sound travel to an active source of the job: absent from the
// plain finder, present but invalid with the mesh; every point valid without a job.
TEST_F(GridRoom, SourceDistanceTestAtOneTenthOfAMetre) {
  Open(10, 8, 3);
  Grid(2, {{0, AxisZ, 1.2f}});
  struct TCase {
    double Above;
    bool Valid;
  };
  for (const TCase& C : {TCase{0.09, false}, TCase{0.11, true}}) {
    SCOPED_TRACE(C.Above);
    TSourceList Sources;
    auto Source = TNumberedItemObj::createNew<TPointSourceObj>(1);
    Source->AbsPosition = TPt3D(0.99, 0.99, 1.2 + C.Above);  // above the first point
    Source->Active[1] = true;
    Sources.AddNumberedItem("", std::move(Source));
    SourceList = &Sources;

    TGridReceiverPointList Plain, Mesh, NoJob;
    bool Direct = false;
    EXPECT_EQ(Plain.FindGridReceivers(false, 1, List, Direct), C.Valid ? 20 : 19);
    EXPECT_TRUE(Direct);
    TConnectivityTable T4;
    TConnectivityTable8Neig T8;
    ASSERT_EQ(Mesh.FindGridReceiversWithMesh(false, 1, List, Direct, T4, T8), 20);
    EXPECT_EQ(Mesh.isValid(0), C.Valid);
    EXPECT_TRUE(Mesh.isValid(1));
    // The valid points of the mesh are the plain finder's, in order.
    std::vector<TSPt3D> Valid;
    for (const TGridReceiverPoint& P : Mesh.Items())
      if (P.Valid) Valid.push_back(P.Point);
    ASSERT_EQ(Valid.size(), static_cast<std::size_t>(Plain.Count()));
    for (std::size_t i = 0; i < Valid.size(); ++i)
      EXPECT_EQ(Valid[i].y, Plain.GetPoint(static_cast<int32_t>(i)).y);
    ASSERT_EQ(NoJob.FindGridReceiversWithMesh(false, 0, List, Direct, T4, T8), 20);
    for (const TGridReceiverPoint& P : NoJob.Items()) EXPECT_TRUE(P.Valid);
    EXPECT_FALSE(Direct);
  }
}

// Slots (du, dv): 1 (0,-1), 2 (+1,0), 3 (0,+1), 4 (-1,0); 8-table 5 (+1,-1), 6 (+1,+1),
// 7 (-1,+1), 8 (-1,-1); the receiver itself where there is no point.
TEST_F(GridRoom, NeighbourTablesOnAFullLatticeAndAcrossTwoRecords) {
  // The floor in two coplanar halves, x 0..6 (wall 6) and x 6..10 (wall 7).
  Open(10, 8, 3,
       {{{0, 0, 0}, {6, 0, 0}, {6, 8, 0}, {0, 8, 0}},
        {{6, 0, 0}, {10, 0, 0}, {10, 8, 0}, {6, 8, 0}}},
       false);
  Grid(2, {{5, AxisZ, 1.2f}, {6, AxisZ, 1.2f}});
  TGridReceiverPointList Points;
  TConnectivityTable T4;
  TConnectivityTable8Neig T8;
  bool Direct = false;
  ASSERT_EQ(Points.FindGridReceiversWithMesh(false, 0, List, Direct, T4, T8), 20);
  ASSERT_EQ(T4.size(), 20U);
  ASSERT_EQ(T8.size(), 20U);
  // Record 0 holds columns x = 0.99, 2.99, 4.99; record 1 columns 6.99, 8.99; 4 rows each.
  const auto Number = [](int i, int j) -> int32_t {
    if (j < 0 || j > 3 || i < 0 || i > 4) return -1;
    return i * 4 + j;
  };
  const auto Record = [](int i) { return i < 3 ? 0 : 1; };
  const int Du[9] = {0, 0, 1, 0, -1, 1, 1, -1, -1};
  const int Dv[9] = {0, -1, 0, 1, 0, -1, 1, 1, -1};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) {
      const int32_t r = Number(i, j);
      EXPECT_EQ(Points.GetItemRecordNumber(r), Record(i));
      for (int Slot = 1; Slot <= 8; ++Slot) {
        int32_t Want = Number(i + Du[Slot], j + Dv[Slot]);
        if (Want < 0 || Record(i + Du[Slot]) != Record(i)) Want = r;
        EXPECT_EQ(T8[static_cast<std::size_t>(r)][Slot], Want) << "point " << r << " slot " << Slot;
        if (Slot <= 4) {
          EXPECT_EQ(T4[static_cast<std::size_t>(r)][Slot], Want);
        }
      }
      EXPECT_EQ(T4[static_cast<std::size_t>(r)][5], r);
      EXPECT_EQ(T4[static_cast<std::size_t>(r)][6], r);
    }
  FreeConnectivityTable(T4);
  FreeConnectivityTable8Neig(T8);
  EXPECT_TRUE(T4.empty() && T8.empty());
}

// Past the limit a finder stops at the first point too many, as if scanning one point after the
// other: the column it stopped in is not linked.
TEST_F(GridRoom, TooManyPointsStopAtTheLimit) {
  EXPECT_EQ(TGridReceiverPointList::MaxGridReceivers, 10'000'000);
  Open(10, 8, 3);
  Grid(2, {{0, AxisZ, 1.2f}});  // 5 columns of 4
  TGridReceiverPointList Points, All;
  Points.ReceiverLimit = 9;
  TConnectivityTable T4;
  TConnectivityTable8Neig T8;
  bool Direct = false;
  EXPECT_EQ(Points.FindGridReceiversWithMesh(false, 0, List, Direct, T4, T8), 10);
  EXPECT_FALSE(Points.ReceiversFound);
  ASSERT_EQ(T8.size(), 10U);
  ASSERT_EQ(Find(All), 20);
  for (int32_t r = 0; r < 10; ++r) EXPECT_EQ(Points.GetPoint(r).y, All.GetPoint(r).y);
  EXPECT_EQ(T8[0][2], 4);  // columns 0 and 1 are linked
  EXPECT_EQ(T8[4][2], 4);  // column 2 is not
  EXPECT_EQ(T8[8][3], 8);
  EXPECT_EQ(T8[9][1], 9);
}

TEST_F(GridRoom, LatticeDoesNotDependOnTheThreadCount) {
  Open(10, 8, 3);
  Grid(0.05, {{0, AxisZ, 1.2f}, {2, AxisX, 0.5f}, {4, AxisY, 0.7f}});
  std::vector<std::vector<TGridReceiverPoint>> Results;
  std::vector<TConnectivityTable8Neig> Tables;
  for (const int Threads : {1, 4}) {
    tbb::task_arena Arena(Threads);
    Arena.execute([&] {
      TGridReceiverPointList Points;
      TConnectivityTable T4;
      TConnectivityTable8Neig T8;
      bool Direct = false;
      Points.FindGridReceiversWithMesh(false, 0, List, Direct, T4, T8);
      Results.push_back(Points.Items());
      Tables.push_back(T8);
    });
  }
  ASSERT_GT(Results[0].size(), 30000U);
  ASSERT_EQ(Results[0].size(), Results[1].size());
  for (std::size_t i = 0; i < Results[0].size(); ++i) {
    const TGridReceiverPoint &A = Results[0][i], &B = Results[1][i];
    ASSERT_TRUE(A.Point.x == B.Point.x && A.Point.y == B.Point.y && A.Point.z == B.Point.z &&
                A.ItemRecordNumber == B.ItemRecordNumber)
        << i;
  }
  EXPECT_TRUE(Tables[0] == Tables[1]);
}

// Slopes from the plane of each axis, and the cells they tilt: corners in the order of the
// table, the x-axis cells turning the other way.
TEST_F(GridRoom, SlopesAndCells) {
  TRoomModel Room;
  WallNorms = {{-0.1, 0.2, 1, 0}, {1, 0.5, 0.25, 0}, {0.3, 1, -0.4, 0}};
  WallBoxes.resize(3);
  Grid(2, {{0, AxisZ, 0}, {1, AxisX, 0}, {2, AxisY, 0}});
  CalcGridSurfaceSlopes(List);
  EXPECT_DOUBLE_EQ(GridSurfaceValuesX[0], 0.1);
  EXPECT_DOUBLE_EQ(GridSurfaceValuesY[0], -0.2);
  EXPECT_DOUBLE_EQ(GridSurfaceValuesY[1], -0.5);
  EXPECT_DOUBLE_EQ(GridSurfaceValuesZ[1], -0.25);
  EXPECT_DOUBLE_EQ(GridSurfaceValuesX[2], -0.3);
  EXPECT_DOUBLE_EQ(GridSurfaceValuesZ[2], 0.4);

  TGridReceiverPointList Points;
  Points.AddPoint({5, 5, 5}, 0, 0);
  Points.AddPoint({5, 5, 5}, 1, 1);
  Points.AddPoint({5, 5, 5}, 2, 2);
  Points.AddPoint({5, 5, 5}, 9, 0);  // no record on surface 9
  const TReceiversCornersArray Cells = Points.CalcRectSquareArray(List, 5);
  ASSERT_EQ(Cells.size(), 5U);
  const auto Near = [](const TSPt3D& P, double x, double y, double z) {
    return std::fabs(P.x - x) < 1e-5 && std::fabs(P.y - y) < 1e-5 && std::fabs(P.z - z) < 1e-5;
  };
  // z across: e = 1, X = 0.1, Y = -0.2; x across: Y = -0.5, Z = -0.25; y across: X = -0.3,
  // Z = 0.4.
  const double Want[3][4][3] = {
      {{4, 4, 5.1}, {6, 4, 5.3}, {6, 6, 4.9}, {4, 6, 4.7}},
      {{5.75, 4, 4}, {5.25, 4, 6}, {4.25, 6, 6}, {4.75, 6, 4}},
      {{4, 4.9, 4}, {6, 4.3, 4}, {6, 5.1, 6}, {4, 5.7, 6}},
  };
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 4; ++c)
      EXPECT_TRUE(Near(Cells[r][c], Want[r][c][0], Want[r][c][1], Want[r][c][2]))
          << "cell " << r << " corner " << c;
  for (int r : {3, 4})
    for (const TSPt3D& C : Cells[static_cast<std::size_t>(r)]) EXPECT_TRUE(Near(C, 0, 0, 0));
}

TEST(DepthListTest, ItemsSortByDistanceToTheFarPoint) {
  TRoomModel Room;
  RoomData->HalfExtent = {5, 4, 1.5f};
  TSortRecByDeepthList List(TPt3D(0, 0, 1));
  EXPECT_FLOAT_EQ(List.FarAwayPoint.z, 1.5f + 1e6f);
  for (const float z : {1.0f, 3.0f, 2.0f, 3.0f}) List.AddRecDistance({5, 4, z});
  List.SortRecByDeepth();
  std::vector<int32_t> Order;
  for (int32_t i = 0; i < List.Count(); ++i) Order.push_back(List.GetRecNo(i));
  EXPECT_EQ(Order, (std::vector<int32_t>{1, 3, 2, 0}));
}

}  // namespace
}  // namespace telvo
