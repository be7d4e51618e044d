#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "geometry/PlaneGroups.h"
#include "geometry/ReadGeometry.h"
#include "geometry/WallGeometry.h"
#include "geometry/WallGraph.h"
#include "geometry/tests/ReaderTestSupport.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/WallTests.h"

using namespace telvo;
using telvo::testing::ReaderTest;

namespace {

// What the cube table and the materials leave in the room model before the graph is built:
// planes, areas, boxes and principal directions of the walls, one material for all and no
// transparency.
void PrepareWalls(int32_t Material = 1) {
  const int32_t Count = RoomData->LastWallIndex + 1;
  SizeWallArrays(Count);
  ComputeWallGeometry();
  WallMaterials.assign(static_cast<size_t>(Count), Material);
  WallTransparencies.assign(static_cast<size_t>(Count), 0);
  RoomData->AllWallsHaveMaterials = true;
  RoomData->SpeedOfSound = 343;
}

int32_t WallOf(int32_t UserSurface) { return SurfaceStringHash->GetTelvoNumber(UserSurface); }

std::vector<int32_t> UserCornersOf(int32_t UserSurface) {
  std::vector<int32_t> Numbers;
  for (int32_t C : WallCornerNumbers[static_cast<size_t>(WallOf(UserSurface))])
    Numbers.push_back(UserCornerNumbers->GetNumber(C));
  return Numbers;
}

// The outline pairs as user corner numbers, sorted.
std::vector<std::pair<int32_t, int32_t>> UserPairs(int32_t Cluster) {
  std::vector<std::pair<int32_t, int32_t>> Pairs;
  for (const TCornerPair& P : WallPairLists[static_cast<size_t>(Cluster)]) {
    EXPECT_LT(P.First, P.Second);
    const int32_t a = UserCornerNumbers->GetNumber(P.First);
    const int32_t b = UserCornerNumbers->GetNumber(P.Second);
    Pairs.push_back({std::min(a, b), std::max(a, b)});
  }
  std::sort(Pairs.begin(), Pairs.end());
  return Pairs;
}

// A room 4 x 3 x 2.5 whose floor is split at x = 2 into two halves (surfaces 1 and 2) that share
// the edge 9-10.
const std::vector<std::string> SplitFloorRoom{
    "Pt 1 0 0 0",     "Pt 2 4 0 0",       "Pt 3 4 3 0",   "Pt 4 0 3 0",     "Pt 5 0 0 2.5",
    "Pt 6 4 0 2.5",   "Pt 7 4 3 2.5",     "Pt 8 0 3 2.5", "Pt 9 2 0 0",     "Pt 10 2 3 0",
    "Surf 1 Floor",   "1 9 10 4",         "Surf 2 Floor", "9 2 3 10",       "Surf 3 Ceiling",
    "5 8 7 6",        "Surf 4 South",     "1 5 6 2",      "Surf 5 North",   "4 3 7 8",
    "Surf 6 West",    "1 4 8 5",          "Surf 7 East",  "2 6 7 3"};

// The same room with its floor in three pieces: 1 is the strip y = 0 .. 2, whose edge 10-9 does
// not list the corner 11 where the pieces 2 (x = 0 .. 2) and 9 (x = 2 .. 4) of the strip
// y = 2 .. 3 meet it.
const std::vector<std::string> ThreePieceFloorRoom{
    "Pt 1 0 0 0",   "Pt 2 4 0 0",     "Pt 3 4 3 0",     "Pt 4 0 3 0",   "Pt 5 0 0 2.5",
    "Pt 6 4 0 2.5", "Pt 7 4 3 2.5",   "Pt 8 0 3 2.5",   "Pt 9 0 2 0",   "Pt 10 4 2 0",
    "Pt 11 2 2 0",  "Pt 12 2 3 0",    "Surf 1 Floor",   "1 2 10 9",     "Surf 2 Floor",
    "9 11 12 4",    "Surf 9 Floor",   "11 10 3 12",     "Surf 3 Ceiling", "5 8 7 6",
    "Surf 4 South", "1 5 6 2",        "Surf 5 North",   "4 3 7 8",      "Surf 6 West",
    "1 4 8 5",      "Surf 7 East",    "2 6 7 3"};

// The same room with a partition standing on the split (surface 8).
std::vector<std::string> WithPartition() {
  std::vector<std::string> Lines = SplitFloorRoom;
  Lines.insert(Lines.end(), {"Pt 11 2 0 2.5", "Pt 12 2 3 2.5", "Surf 8 Partition", "9 10 12 11"});
  return Lines;
}

// A shoebox whose south wall (surface 4) has a window opening bridged into its outline from
// corner 1, and the window (surface 8) filling it.
const std::vector<std::string> WindowRoom{
    "Pt 1 0 0 0",          "Pt 2 4 0 0",         "Pt 3 4 3 0",          "Pt 4 0 3 0",
    "Pt 5 0 0 2.5",        "Pt 6 4 0 2.5",       "Pt 7 4 3 2.5",        "Pt 8 0 3 2.5",
    "Pt 21 1.5 0 0.5",     "Pt 22 2.5 0 0.5",    "Pt 23 2.5 0 2",       "Pt 24 1.5 0 2",
    "Surf 1 Floor",        "1 2 3 4",            "Surf 3 Ceiling",      "5 8 7 6",
    "Surf 4 South",        "1 21 22 23 24 21 1 5 6 2",                  "Surf 5 North",
    "4 3 7 8",             "Surf 6 West",        "1 4 8 5",             "Surf 7 East",
    "2 6 7 3",             "Surf 8 Window",      "21 24 23 22"};

class WallGraphTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    Model.Setup().InteriorMargin = 0.1f;
  }
  void Read(const std::vector<std::string>& Statements) {
    TReadGeometry R;
    ASSERT_TRUE(RunStatements(R, Statements)) << R.ErrorString;
  }
};

}  // namespace

// ---- plane groups and corner completion ----------------------------------------------------------

TEST(PlaneGroups, WallsJoinTheGroupOfANearPlaneFacingEitherWay) {
  const std::vector<TNormArr> Planes{
      {0, 0, 1, -3},        // 1: a new group
      {0, 0, 1, -3.0005},   // within the tolerance: group 1
      {0, 0, -1, 3.0008},   // facing the other way: group -1
      {0, 0, 1, -3.0025},   // more than one cell away: a new group
      {1, 0, 0, -2},        // another plane
      {0, 0, 1, -2.9989},   // across a cell border, 0.0011 away: group 1
      {0, 0, 1, std::nan("")},  // no plane: a group of its own
  };
  const std::vector<float> Areas{1, 3, 1, 1, 1, 1, 1};
  std::vector<int32_t> Walls{0, 1, 2, 3, 4, 5, 6};
  std::vector<int32_t> Groups;
  TPlaneGroupPlanes Mean;
  GroupSurfacesByPlane(Walls, Planes, Areas, 0.001, Groups, Mean);
  EXPECT_EQ(Groups, (std::vector<int32_t>{1, 1, -1, 2, 3, 1, 4}));
  ASSERT_EQ(Mean.size(), 4u);
  // Area-weighted over 1 x -3, 3 x -3.0005, 1 x -3.0008 (flipped) and 1 x -2.9989.
  EXPECT_NEAR(Mean[1].C_, 1, 1e-6);
  EXPECT_NEAR(Mean[1].D_, (-3 - 3 * 3.0005 - 3.0008 - 2.9989) / 6, 1e-5);
  EXPECT_NEAR(Mean[3].A_, 1, 1e-6);

  // A list of some walls gives one entry per listed wall, in list order.
  GroupSurfacesByPlane({4, 0}, Planes, Areas, 0.001, Groups, Mean);
  EXPECT_EQ(Groups, (std::vector<int32_t>{1, 2}));
}

TEST(PlaneGroups, PointsInsideASegment) {
  const TSPt3D A{0, 0, 0}, B{2, 0, 0};
  struct Case {
    TSPt3D Q;
    bool Inside;
  };
  const Case Cases[] = {
      {{1, 0, 0}, true},          {{1, 0.000005f, 0}, true}, {{1, 0.00002f, 0}, false},
      {{0, 0, 0}, false},         {{2, 0, 0}, false},        {{2.5f, 0, 0}, false},
      {{-0.5f, 0, 0}, false},     {{1.999f, 0, 0}, true},    {{0.000001f, 0, 0}, false},
  };
  for (const Case& C : Cases) {
    float Distance = 0;
    EXPECT_EQ(IsPointInsideSegment(A, B, C.Q, Distance, 0.00001f), C.Inside)
        << C.Q.x << " " << C.Q.y;
  }
  TAttachablePoint P{7, {1, -2, 3}, 0};
  P.getDist({0, 0, 0});
  EXPECT_FLOAT_EQ(P.dist, 6);
}

TEST(PlaneGroups, CompletionInsertsTheFarCornerOfAShorterCollinearEdge) {
  TRoomModel Model;
  // Wall 0 has the edge G-H (length 2) on y = 0, wall 1 below it the edge K-G (length 1).
  Corners = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}};
  RoomData->LastCornerIndex = 6;
  RoomData->LastWallIndex = 1;
  WallCornerNumbers = {{0, 1, 2, 3}, {0, 4, 5, 6}};
  AttachCornersOnListOfSurfaces({0, 1});
  EXPECT_EQ(WallCornerNumbers[0], (TWallCornerNumbers{0, 6, 1, 2, 3}));
  EXPECT_EQ(WallCornerNumbers[1], (TWallCornerNumbers{0, 4, 5, 6}));

  // A wall alone in its group keeps its list.
  WallCornerNumbers = {{0, 1, 2, 3}, {0, 4, 5, 6}};
  AttachCornersOnPlaneGroups({1, 2});
  EXPECT_EQ(WallCornerNumbers[0], (TWallCornerNumbers{0, 1, 2, 3}));
}

TEST(PlaneGroups, ACornerInsideTwoEdgesOfAWallIsNotInserted) {
  TRoomModel Model;
  // Wall 0: a square 4 x 4 with a hole bridged from G along G-K, so that it has the edges G-K
  // and K-G. Wall 1 (a sliver inside the hole's bridge corner) has the edges G-R and Q-G, with Q
  // on the bridge and R on the square's edge G-A.
  enum { G, A, B, C, K, H1, H2, H3, Q, R };
  Corners = {{0, 0, 0}, {4, 0, 0},   {4, 4, 0},     {0, 4, 0},   {1, 1, 0},
             {3, 1, 0}, {3, 3, 0},   {1, 3, 0},     {0.5f, 0.5f, 0}, {1, 0, 0}};
  RoomData->LastCornerIndex = 9;
  RoomData->LastWallIndex = 1;
  WallCornerNumbers = {{G, A, B, C, G, K, H3, H2, H1, K}, {G, R, Q}};
  AttachCornersOnListOfSurfaces({0, 1});
  EXPECT_EQ(WallCornerNumbers[0], (TWallCornerNumbers{G, R, A, B, C, G, K, H3, H2, H1, K}));
  EXPECT_EQ(WallCornerNumbers[1], (TWallCornerNumbers{G, R, Q}));
}

// ---- the graph -----------------------------------------------------------------------------------

TEST_F(WallGraphTest, AShoeboxHasNoClustersAndEveryWallKeepsItsOwnDimensions) {
  Read({"Box 1 4 3 2.5 TB"});
  PrepareWalls();
  const std::vector<TWallCornerNumbers> Before = WallCornerNumbers;
  BuildWallToWallConnections();
  EXPECT_EQ(WallCornerNumbers, Before);
  EXPECT_TRUE(SurfaceClusters.empty());
  EXPECT_TRUE(WallPairLists.empty());
  for (int32_t w = 0; w < 6; ++w) {
    SCOPED_TRACE(w);
    float Width, Length, F;
    GetWallDimensions(w, Width, Length, F);
    EXPECT_EQ(WallWidths[static_cast<size_t>(w)], Width);
    EXPECT_EQ(WallLengths[static_cast<size_t>(w)], Length);
    EXPECT_EQ(WallFourAreaByPerimeter[static_cast<size_t>(w)], F);
    EXPECT_EQ(WallToWallAreas[static_cast<size_t>(w)], WallAreas[static_cast<size_t>(w)]);
  }

  // Every wall of the box touches the four walls around it along a whole edge.
  std::vector<int32_t> Groups;
  TPlaneGroupPlanes Planes;
  GroupSurfacesByPlane({0, 1, 2, 3, 4, 5}, WallNorms, WallAreas, 0.001, Groups, Planes);
  TWToW Graph;
  Graph.construct(Groups, *BuildCornerToWallDictionary());
  for (const TSurfConnections& Item : Graph.Item) {
    EXPECT_EQ(Item.ListOfContactedWalls.size(), 4u) << Item.CurrentWall;
    for (size_t k = 0; k < Item.ListOfContactedWalls.size(); ++k) {
      EXPECT_EQ(Item.ListOfEdgesNoInContact[k].size(), 1u);
      EXPECT_FALSE(Item.isCoplanarToCurrentWall[k]);
      // Each edge is shared by exactly two walls, so nothing blocks it.
      EXPECT_TRUE(HasUnblockedSharedEdge(Graph, Item.CurrentWall, Item.ListOfContactedWalls[k]));
    }
  }
}

TEST_F(WallGraphTest, AFloorInPiecesBecomesOneClusterOnceItsCornerListsAreCompleted) {
  Read(ThreePieceFloorRoom);
  PrepareWalls();
  BuildWallToWallConnections();

  // The long edge of piece 1 gets the corner where the other two meet it; the walls standing on
  // the floor are in other planes and keep their lists.
  EXPECT_EQ(UserCornersOf(1), (std::vector<int32_t>{1, 2, 10, 11, 9}));
  EXPECT_EQ(UserCornersOf(2), (std::vector<int32_t>{9, 11, 12, 4}));
  EXPECT_EQ(UserCornersOf(5), (std::vector<int32_t>{4, 3, 7, 8}));
  EXPECT_EQ(UserCornersOf(6), (std::vector<int32_t>{1, 4, 8, 5}));

  const std::vector<int32_t> Floor{WallOf(1), WallOf(2), WallOf(9)};
  EXPECT_EQ(SurfaceClusters,
            (std::map<int32_t, int32_t>{{Floor[0], 0}, {Floor[1], 0}, {Floor[2], 0}}));
  ASSERT_EQ(WallPairLists.size(), 1u);
  EXPECT_EQ(UserPairs(0), (std::vector<std::pair<int32_t, int32_t>>{
                              {1, 2}, {1, 9}, {2, 10}, {3, 10}, {3, 12}, {4, 9}, {4, 12}}));
  for (int32_t w : Floor) {
    SCOPED_TRACE(w);
    EXPECT_FLOAT_EQ(WallToWallAreas[static_cast<size_t>(w)], 12);
    // The cluster is 4 x 3 with a perimeter of 14.
    EXPECT_FLOAT_EQ(WallFourAreaByPerimeter[static_cast<size_t>(w)], 48.0f / 14);
    EXPECT_FLOAT_EQ(WallWidths[static_cast<size_t>(w)], 3);
    EXPECT_FLOAT_EQ(WallLengths[static_cast<size_t>(w)], 4);
  }
  // Walls outside the cluster keep their own dimensions and area.
  const int32_t Ceiling = WallOf(3);
  float Width, Length, F;
  GetWallDimensions(Ceiling, Width, Length, F);
  EXPECT_EQ(WallWidths[static_cast<size_t>(Ceiling)], Width);
  EXPECT_FLOAT_EQ(WallToWallAreas[static_cast<size_t>(Ceiling)], 12);

  // A second build replaces the outputs instead of adding to them.
  BuildWallToWallConnections();
  EXPECT_EQ(SurfaceClusters.size(), 3u);
  ASSERT_EQ(WallPairLists.size(), 1u);
  EXPECT_EQ(WallPairLists[0].size(), 7u);
  EXPECT_EQ(UserCornersOf(1), (std::vector<int32_t>{1, 2, 10, 11, 9}));
}

TEST_F(WallGraphTest, MaterialsAndThirdWallsDecideWhetherCoplanarWallsJoin) {
  struct Case {
    const char* Name;
    bool Partition;
    int32_t EastMaterial, PartitionMaterial;
    float PartitionTransparency;
    bool Joined;
  };
  const Case Cases[] = {
      {"same material", false, 1, 1, 0, true},
      {"different materials", false, 2, 1, 0, false},
      {"opaque partition on the shared edge", true, 1, 1, 0, false},
      {"transparent partition material", true, 1, 0, 0, true},
      {"partly transparent partition", true, 1, 3, 0.5f, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Read(C.Partition ? WithPartition() : SplitFloorRoom);
    PrepareWalls();
    WallMaterials[static_cast<size_t>(WallOf(2))] = C.EastMaterial;
    if (C.Partition) {
      WallMaterials[static_cast<size_t>(WallOf(8))] = C.PartitionMaterial;
      WallTransparencies[static_cast<size_t>(WallOf(8))] = C.PartitionTransparency;
    }
    BuildWallToWallConnections();
    EXPECT_EQ(SurfaceClusters.size(), C.Joined ? 2u : 0u);
    EXPECT_EQ(WallPairLists.size(), C.Joined ? 1u : 0u);
    EXPECT_FLOAT_EQ(WallToWallAreas[static_cast<size_t>(WallOf(1))], C.Joined ? 12 : 6);
  }

  // The opaque partition is recorded as the wall that blocks the shared edge.
  Read(WithPartition());
  PrepareWalls();
  BuildWallToWallConnections();
  std::vector<int32_t> AllWalls(static_cast<size_t>(RoomData->LastWallIndex + 1));
  for (size_t w = 0; w < AllWalls.size(); ++w) AllWalls[w] = static_cast<int32_t>(w);
  std::vector<int32_t> Groups;
  TPlaneGroupPlanes Planes;
  GroupSurfacesByPlane(AllWalls, WallNorms, WallAreas, 0.001, Groups, Planes);
  TWToW Graph;
  Graph.construct(Groups, *BuildCornerToWallDictionary());
  for (const auto& [From, To] : {std::pair{WallOf(1), WallOf(2)}, std::pair{WallOf(2), WallOf(1)}}) {
    const TSurfConnections& Item = Graph.Item[static_cast<size_t>(From)];
    const int32_t k = Item.IndexOf(To);
    ASSERT_GE(k, 0);
    EXPECT_TRUE(Item.isCoplanarToCurrentWall[static_cast<size_t>(k)]);
    const std::vector<TEdgesNoInContact>& Edges = Item.ListOfEdgesNoInContact[static_cast<size_t>(k)];
    ASSERT_EQ(Edges.size(), 1u);
    EXPECT_TRUE(Edges[0].isEdgeBlockedBy3rdWall);
    ASSERT_TRUE(Edges[0].ListOfBlockingWallAndEdgeNo.has_value());
    ASSERT_EQ(Edges[0].ListOfBlockingWallAndEdgeNo->size(), 1u);
    EXPECT_EQ((*Edges[0].ListOfBlockingWallAndEdgeNo)[0].WallNo, WallOf(8));
    EXPECT_EQ((*Edges[0].ListOfBlockingWallAndEdgeNo)[0].EdgeNo, 0);  // 9-10 of the partition
    EXPECT_FALSE(HasUnblockedSharedEdge(Graph, From, To));
  }
}

TEST_F(WallGraphTest, AWindowInAWallJoinsItAndTheOutlineIsTheWallsOuterEdge) {
  Read(WindowRoom);
  PrepareWalls();
  const int32_t South = WallOf(4), Window = WallOf(8);
  EXPECT_FLOAT_EQ(WallAreas[static_cast<size_t>(South)], 10 - 1.5f);
  BuildWallToWallConnections();
  EXPECT_EQ(SurfaceClusters, (std::map<int32_t, int32_t>{{South, 0}, {Window, 0}}));
  // The bridge is walked both ways and the opening is shared: only the outer edge is left.
  EXPECT_EQ(UserPairs(0),
            (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {1, 5}, {2, 6}, {5, 6}}));
  EXPECT_FLOAT_EQ(WallToWallAreas[static_cast<size_t>(Window)], 10);
  EXPECT_FLOAT_EQ(WallFourAreaByPerimeter[static_cast<size_t>(South)], 40.0f / 13);
  EXPECT_FLOAT_EQ(WallWidths[static_cast<size_t>(Window)], 2.5f);
  EXPECT_FLOAT_EQ(WallLengths[static_cast<size_t>(Window)], 4);

  // A window of another material stays apart.
  Read(WindowRoom);
  PrepareWalls();
  WallMaterials[static_cast<size_t>(Window)] = 7;
  BuildWallToWallConnections();
  EXPECT_TRUE(SurfaceClusters.empty());
  EXPECT_FLOAT_EQ(WallToWallAreas[static_cast<size_t>(South)], 8.5f);
}

TEST_F(WallGraphTest, WallsThatShareOneCornerAreNotContacted) {
  Read({"Pt 1 0 0 0", "Pt 2 1 0 0", "Pt 3 1 1 0", "Pt 4 0 1 0", "Pt 5 2 1 0", "Pt 6 2 2 0",
        "Pt 7 1 2 0", "Surf 1", "1 2 3 4", "Surf 2", "3 5 6 7"});
  PrepareWalls();
  BuildWallToWallConnections();
  EXPECT_TRUE(SurfaceClusters.empty());
  TWToW Graph;
  Graph.construct({1, 1}, *BuildCornerToWallDictionary());
  EXPECT_TRUE(Graph.Item[0].ListOfContactedWalls.empty());
  EXPECT_TRUE(Graph.Item[1].ListOfContactedWalls.empty());
}

TEST_F(WallGraphTest, BandWeightsFollowTheInteriorMargin) {
  Read({"Box 1 4 3 2.5 TB"});
  PrepareWalls();
  BuildWallToWallConnections();
  // f = 343 / 0.2 = 1715 Hz.
  const TRoomData& D = *RoomData;
  const float Expected[9] = {0, 1, 1, 1, 1 - 500.0f / 1715, 1 - 1000.0f / 1715, 0, 0, 0};
  for (int b = 1; b <= 8; ++b) {
    EXPECT_NEAR(D.BandFraction[b], Expected[b], 1e-6) << b;
    EXPECT_NEAR(D.BandFractionComplement[b], 1 - Expected[b], 1e-6) << b;
  }
  EXPECT_EQ(D.BandFraction16k, 0.0f);
  EXPECT_EQ(D.BandFraction16kComplement, 1.0f);

  FreeWallToWallData();
  EXPECT_TRUE(SurfaceClusters.empty());
  EXPECT_TRUE(WallPairLists.empty());
  EXPECT_TRUE(WallToWallAreas.empty());
  EXPECT_TRUE(WallWidths.empty());
  EXPECT_TRUE(WallLengths.empty());
  EXPECT_TRUE(WallFourAreaByPerimeter.empty());
  // A build after the data was freed sizes the outputs again.
  BuildWallToWallConnections();
  EXPECT_EQ(WallWidths.size(), 6u);
}

TEST_F(WallGraphTest, AModelShorterThanItsWallCountIsRefused) {
  Read({"Box 1 4 3 2.5 TB"});
  PrepareWalls();
  WallMaterials.resize(3);
  EXPECT_THROW(BuildWallToWallConnections(), Exception);
}

TEST_F(WallGraphTest, TheGraphIsRebuiltAlikeFromTheGeometryCache) {
  std::vector<std::string> Lines = ThreePieceFloorRoom;
  Lines.insert(Lines.end(), {"Dome 100 8 1.5 360", "Cylinder 200 6 0.5 180 1 TB"});
  WritePar(Lines);
  struct TOutputs {
    std::vector<TWallCornerNumbers> CornerLists;
    std::map<int32_t, int32_t> Clusters;
    std::vector<TCornerPairList> Pairs;
    std::vector<float> Areas, Widths, Lengths, F;
  };
  const auto BuildFromFile = [&](TOutputs& Out) {
    TReadGeometry R;
    ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
    PrepareWalls();
    BuildWallToWallConnections();
    Out = {WallCornerNumbers, SurfaceClusters, WallPairLists, WallToWallAreas,
           WallWidths,        WallLengths,     WallFourAreaByPerimeter};
  };
  TOutputs FromText, FromCache;
  BuildFromFile(FromText);
  ASSERT_TRUE(std::filesystem::exists(RoomBaseName + ".BinaryEx4"));
  // Without the text the room can only come from the cache.
  std::filesystem::remove(RoomBaseName + ".Par");
  BuildFromFile(FromCache);
  EXPECT_EQ(RoomGeometryExt, ".Sur");
  EXPECT_EQ(FromCache.CornerLists, FromText.CornerLists);
  EXPECT_EQ(FromCache.Clusters, FromText.Clusters);
  EXPECT_EQ(FromCache.Pairs, FromText.Pairs);
  EXPECT_EQ(FromCache.Areas, FromText.Areas);
  EXPECT_EQ(FromCache.Widths, FromText.Widths);
  EXPECT_EQ(FromCache.Lengths, FromText.Lengths);
  EXPECT_EQ(FromCache.F, FromText.F);
  EXPECT_EQ(FromText.Clusters.size(), 3u);
}
