// The mesh fitted to the grid receivers of test rooms: a rectangular floor, an L-shaped surface,
// a surface with a bridged hole and a sloped wall gridded along its principal axis. The elements
// must tile each surface (their areas add up to the surface's), name only existing vertices,
// and give every extra vertex a receiver to show; a surface that cannot be fitted is named.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "calc/tests/PolygonRoom.h"
#include "core/Exceptions.h"
#include "geometry/WallGeometry.h"
#include "gridmaps/GridMesh.h"
#include "gridmaps/GridReceiverPoints.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {
namespace {

using testing::TPolygon;

constexpr auto Z = TGridCoordSys::gridCoordZ;
constexpr auto X = TGridCoordSys::gridCoordX;
constexpr auto Y = TGridCoordSys::gridCoordY;

// Area of a plane 3-D polygon (Newell's vector area).
double PolygonArea(const std::vector<TSPt3D>& P) {
  double nx = 0, ny = 0, nz = 0;
  for (std::size_t i = 0; i < P.size(); ++i) {
    const TSPt3D& a = P[i];
    const TSPt3D& b = P[(i + 1) % P.size()];
    nx += (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.z) + b.z);
    ny += (static_cast<double>(a.z) - b.z) * (static_cast<double>(a.x) + b.x);
    nz += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
  }
  return 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
}

// A 10 x 8 x 3 shoebox (walls 0 floor .. 5) with extra walls from number 6 on.
class GridMeshRoom : public ::testing::Test {
 protected:
  void Open(const std::vector<TPolygon>& Extra) {
    std::vector<TPolygon> Walls = testing::BoxWalls(10, 8, 3);
    Walls.insert(Walls.end(), Extra.begin(), Extra.end());
    testing::FillRoomWithPolygons(Model, Walls);
    ComputeWallGeometry();
    RoomData->SpeedOfSound = 344;
  }
  void Grid(double s, std::initializer_list<std::tuple<int32_t, TGridCoordSys, float>> Records) {
    List.Clear();
    List.FIsTelvo14Grid = false;
    List.Params.ReceiverSpacing = s;
    for (const auto& [Wall, Axis, Height] : Records)
      List.AddtaggedRecord(TGridSurfacesList::NewGridRecord(Wall, Axis, Height));
  }
  // Finds the receivers with their neighbour table.
  void FindReceivers() {
    bool Direct = false;
    TConnectivityTable Table4;
    ASSERT_GT(Points.FindGridReceiversWithMesh(false, 0, List, Direct, Table4, Table8), 0);
  }
  // Fits the mesh; the pieces dropped for a corner without vertex are returned.
  int32_t Fit() { return BuildGridMesh(Points, List, Table8, Reduced, Tables, Offending); }

  // The elements of every item name existing vertices, their areas add up to the expected
  // surface areas (0.1 %), every vertex of an element shows a receiver, and the cross tables
  // agree with the elements.
  void ExpectTiling(const std::vector<double>& Areas) {
    const auto ReceiversNo = Points.Count();
    const auto Elements = static_cast<int32_t>(Reduced.EToV.size());
    ASSERT_EQ(Reduced.ElementToNSurface.size(), Reduced.EToV.size());
    ASSERT_EQ(Reduced.TakeNodalValuesFrom.size(),
              Reduced.pv.size() - static_cast<std::size_t>(ReceiversNo));
    std::vector<double> Sum(Areas.size(), 0.0);
    std::size_t WithReceivers = 0;
    for (int32_t e = 0; e < Elements; ++e) {
      std::vector<TSPt3D> Ring;
      for (const int32_t v : Reduced.EToV[static_cast<std::size_t>(e)]) {
        ASSERT_GE(v, 0);
        ASSERT_LT(static_cast<std::size_t>(v), Reduced.pv.size());
        Ring.push_back(Reduced.pv[static_cast<std::size_t>(v)]);
        if (v >= ReceiversNo) {
          const TIntList& From =
              Reduced.TakeNodalValuesFrom[static_cast<std::size_t>(v - ReceiversNo)];
          ASSERT_EQ(From.size(), 1U) << "vertex " << v;
          EXPECT_GE(From[0], 0);
          EXPECT_LT(From[0], ReceiversNo);
        }
      }
      Sum.at(static_cast<std::size_t>(Reduced.ElementToNSurface[static_cast<std::size_t>(e)])) +=
          PolygonArea(Ring);
      WithReceivers += Tables.ElementsToReceivers[static_cast<std::size_t>(e)].size();
    }
    for (std::size_t i = 0; i < Areas.size(); ++i)
      EXPECT_NEAR(Sum[i], Areas[i], Areas[i] * 0.001) << "surface item " << i;
    std::size_t FromReceivers = 0;
    for (const TIntList& L : Tables.ReceiversToElements) FromReceivers += L.size();
    EXPECT_EQ(FromReceivers, WithReceivers);
    EXPECT_EQ(Tables.ElementsNo, Elements);
    EXPECT_EQ(Tables.ElementsContactedByReceiverLessElements.size(),
              Tables.ReceiverLessElements.size());
  }

  std::unique_ptr<TRoomModel> Model;
  TGridSurfacesList List;
  TGridReceiverPointList Points;
  TConnectivityTable8Neig Table8;
  TReducedMESHTABLES Reduced;
  TTablesForDeactivatedReceiversPostProcess Tables;
  int32_t Offending = 12345;
};

// An L of 6 x 3 plus 3 x 4 m at z = 1, and a plane at z = 2 from (1, 1) to (9, 7) with a
// 2 x 2 m hole, bridged from the outer corner (1, 1).
const TPolygon LShape = {{0, 0, 1}, {6, 0, 1}, {6, 3, 1}, {3, 3, 1}, {3, 7, 1}, {0, 7, 1}};
const TPolygon WithHole = {{1, 1, 2}, {9, 1, 2}, {9, 7, 2}, {1, 7, 2}, {1, 1, 2},
                           {4, 3, 2}, {4, 5, 2}, {6, 5, 2}, {6, 3, 2}, {4, 3, 2}};
// A 6 x 4 m plane at z = 1 with two slots 0.1 m wide cut in from its right side, 0.3 m apart:
// the strip between them holds no receiver, so its pieces take their values from neighbours.
const TPolygon TwoSlots = {{0, 0, 1},     {6, 0, 1},   {6, 1.7, 1}, {3.2, 1.7, 1},
                           {3.2, 1.8, 1}, {6, 1.8, 1}, {6, 2.1, 1}, {3.2, 2.1, 1},
                           {3.2, 2.2, 1}, {6, 2.2, 1}, {6, 4, 1},   {0, 4, 1}};
// A wall leaning 1 m over its 2.6 m height, 7 m long: its normal is nearest to x.
const TPolygon Sloped = {{2, 0.5, 0.2}, {2, 7.5, 0.2}, {3, 7.5, 2.8}, {3, 0.5, 2.8}};

TEST_F(GridMeshRoom, SurfacesAreTiledByTheirElements) {
  struct TCase {
    const char* Name;
    double s;
    float Height;
    TGridCoordSys Axis;
    int32_t BoxWall;       // a wall of the shoebox, when Wall is nullptr
    const TPolygon* Wall;  // an extra wall
    double Area;
  };
  const TCase Cases[] = {{"rectangle", 1.0, 1.2f, Z, 0, nullptr, 80.0},
                         {"side wall", 0.8, 0.5f, Y, 4, nullptr, 30.0},
                         {"L-shape", 0.7, 0.5f, Z, 6, &LShape, 30.0},
                         {"bridged hole", 0.6, 0.3f, Z, 6, &WithHole, 44.0},
                         {"strip between slots", 1.0, 0.5f, Z, 6, &TwoSlots, 23.44},
                         {"sloped wall", 0.5, 0.5f, X, 6, &Sloped, 7.0 * std::sqrt(1 + 2.6 * 2.6)}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Open(C.Wall ? std::vector<TPolygon>{*C.Wall} : std::vector<TPolygon>{});
    Grid(C.s, {{C.BoxWall, C.Axis, C.Height}});
    Points = TGridReceiverPointList();
    FindReceivers();
    EXPECT_EQ(Fit(), 0);
    EXPECT_EQ(Offending, C.BoxWall + 1);
    ExpectTiling({C.Area});
  }
}

TEST_F(GridMeshRoom, SeveralSurfacesKeepTheirOwnElements) {
  Open({LShape, WithHole});
  Grid(0.8, {{6, Z, 0.5f}, {0, Z, 1.2f}, {7, Z, 0.3f}});
  FindReceivers();
  EXPECT_EQ(Fit(), 0);
  EXPECT_EQ(Offending, 8);  // the last surface fitted
  ExpectTiling({30.0, 80.0, 44.0});
}

TEST_F(GridMeshRoom, OneReceiverMakesFourSquares) {
  // A 1.5 m square with s = 2: the lattice puts one receiver on it, 0.99 m from its corner.
  Open({{{4, 4, 1}, {5.5, 4, 1}, {5.5, 5.5, 1}, {4, 5.5, 1}}});
  Grid(2.0, {{6, Z, 0.4f}});
  FindReceivers();
  ASSERT_EQ(Points.Count(), 1);
  EXPECT_EQ(Fit(), 0);
  EXPECT_EQ(Tables.InitialElementsNo, 4);
  ExpectTiling({2.25});
  // Every element shows the one receiver alone.
  for (const TElemSimplex S : Reduced.ElemToSimplex)
    EXPECT_EQ(S, TElemSimplex::PolygonInPlaneColor);
}

TEST_F(GridMeshRoom, AFailureNamesTheSurfaceInWork) {
  Open({LShape});
  Grid(1.0, {{0, Z, 1.2f}, {6, Z, 0.5f}});
  FindReceivers();
  // The second surface has lost its outline after the receivers were laid.
  WallFlatCorners[6].clear();
  EXPECT_THROW(Fit(), Exception);
  EXPECT_EQ(Offending, 7);

  // No receivers: the fitting fails before any surface is named.
  TGridReceiverPointList None;
  TConnectivityTable8Neig NoTable;
  EXPECT_THROW(BuildGridMesh(None, List, NoTable, Reduced, Tables, Offending), Exception);
  EXPECT_EQ(Offending, -1);
}

}  // namespace
}  // namespace telvo
