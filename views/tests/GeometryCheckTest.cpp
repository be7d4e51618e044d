// The geometry check on small rooms of our own, put into the room model as the geometry reader
// puts them and given the wall tables of room assignment (boxes with the free margin, principal
// axes, flat corners, areas).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "calc/CubeTable.h"
#include "calc/tests/PolygonRoom.h"
#include "core/MessageDlg.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "views/GeometryCheck.h"

namespace telvo {
namespace {

using testing::TPolygon;

class GeometryCheck : public ::testing::Test {
 protected:
  void Open(const std::vector<TPolygon>& Walls) {
    testing::FillRoomWithPolygons(Model, Walls);
    for (std::size_t c = 0; c < Corners.size(); ++c)
      UserCornerNumbers->AddNumber(static_cast<int32_t>(c) + 101);
    WallMaterials.assign(Walls.size(), 1);
    ASSERT_TRUE(CheckRoomSurfaces());
    PrepareWallBoxes();
    PrepareFlatCornersAndCubeCounts();
  }
  // User coordinates of a point given relative to the internal origin of a room without warp
  // (the free margin is 0.02 m).
  static TPt3D User(double x, double y, double z) { return {x - 0.02, y - 0.02, z - 0.02}; }

  TMessageRecorder::Scope Messages;
  std::unique_ptr<TRoomModel> Model;
};

std::vector<TPolygon> Box() { return testing::BoxWalls(4, 3, 2.5); }

TEST_F(GeometryCheck, CleanRoomGivesTheOneNoErrorsLineThatSelectsNothing) {
  Open(Box());
  const std::vector<std::string> F = CheckRoomGeometry();
  ASSERT_EQ(F.size(), 1u);
  EXPECT_EQ(F[0], "No errors detected!\r\n  - no warped surfaces.\r\n  - no overlapping surface.");
  const TFindingSurfaces S = FindingSurfaces(F[0]);
  EXPECT_EQ(S.Number1, -1);
  EXPECT_EQ(S.Number2, -1);
}

TEST_F(GeometryCheck, WarpIsReportedOnlyBeyondTheToleranceAndItsMargin) {
  constexpr float W = 0.01f;
  struct TCase {
    float Lift;
    bool Reported;
  };
  for (const TCase& C : {TCase{W + 0.00001f, false}, TCase{W + 0.00002f, true}, TCase{W, false}}) {
    Open(Box());
    // The floor's plane is z = 0 and one of its corners lies Lift above it.
    for (int32_t c : WallCornerNumbers[0]) Corners[static_cast<std::size_t>(c)].z = 0;
    Corners[static_cast<std::size_t>(WallCornerNumbers[0][2])].z = C.Lift;
    WallNorms[0] = TNormArr{0, 0, 1, 0};
    WallMaterials[0] = 0;
    std::vector<std::string> F;
    CheckWarpedSurfaces(W, F);
    if (!C.Reported) {
      EXPECT_TRUE(F.empty()) << C.Lift;
      continue;
    }
    ASSERT_EQ(F.size(), 1u) << C.Lift;
    EXPECT_EQ(F[0],
              "<1>Warning: Surface 1 unacceptably warped (10.0 mm) - Note surface deactivated "
              "/assigned material 0 or material not assigned.");
    EXPECT_EQ(FindingSurfaces(F[0]).Number1, 0);
  }
}

TEST_F(GeometryCheck, OverlapsNeedTheSamePlaneAndASharedArea) {
  struct TCase {
    const char* Name;
    std::vector<TPolygon> Extra;
    std::vector<std::string> Findings;
  };
  const std::vector<TCase> Cases = {
      // A patch on the floor, wound the other way: the same plane seen from the other side.
      {"opposite normals",
       {{{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}}},
       {"<7,1>Warning: Surface number 7 overlaps Surface number 1"}},
      {"same normals",
       {{{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}},
       {"<7,1>Warning: Surface number 7 overlaps Surface number 1"}},
      // Two triangles in the plane y = 1 that share only their diagonal: their boxes coincide,
      // so the samples decide.
      {"touching along an edge",
       {{{1, 1, 0.5}, {3, 1, 0.5}, {3, 1, 2}}, {{1, 1, 0.5}, {3, 1, 2}, {1, 1, 2}}},
       {}},
      // Two surfaces on the mirror planes 0.6 x +- 0.8 y - 1.8 = 0 (internal coordinates), which
      // cross along x = 3, y = 0: same magnitudes, same outline seen along y, different planes.
      {"crossing on mirror planes",
       {{User(2, 0.75, 1), User(4, -0.75, 1), User(4, -0.75, 2), User(2, 0.75, 2)},
        {User(2, -0.75, 1), User(2, -0.75, 2), User(4, 0.75, 2), User(4, 0.75, 1)}},
       {}},
  };
  for (const TCase& C : Cases) {
    std::vector<TPolygon> Walls = Box();
    Walls.insert(Walls.end(), C.Extra.begin(), C.Extra.end());
    Open(Walls);
    if (std::string(C.Name) == "crossing on mirror planes") {
      const TNormArr &P = WallNorms[6], &Q = WallNorms[7];
      ASSERT_NEAR(std::fabs(P.A_), std::fabs(Q.A_), 1e-6);
      ASSERT_NEAR(std::fabs(P.B_), std::fabs(Q.B_), 1e-6);
      ASSERT_NEAR(std::fabs(P.D_), std::fabs(Q.D_), 1e-5);
      ASSERT_GT(std::fabs(P.B_), 0.5);
    }
    std::vector<std::string> F;
    CheckOverlappingSurfaces(0.05f, F);
    EXPECT_EQ(F, C.Findings) << C.Name;
  }
}

TEST_F(GeometryCheck, OverlapNotesASurfaceWithoutMaterialAndNamesBothSurfaces) {
  std::vector<TPolygon> Walls = Box();
  Walls.push_back({{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}});
  Open(Walls);
  WallMaterials[6] = NoMaterial;
  const std::vector<std::string> F = CheckRoomGeometry();
  ASSERT_EQ(F.size(), 1u);
  EXPECT_EQ(F[0],
            "<7,1>Warning: Surface number 7 overlaps Surface number 1 - Note! surface "
            "deactivated /assigned material 0.");
  const TFindingSurfaces S = FindingSurfaces(F[0]);
  EXPECT_EQ(S.Number1, 6);
  EXPECT_EQ(S.Number2, 0);
}

TEST_F(GeometryCheck, OnlyCornersThatTurnBackAreReported) {
  // Oblique outlines in the plane z = 1: the third corner lies back on the first edge, or
  // straight on beyond the second corner.
  const TPt3D P0(1.1, 1.3, 1), Dir(0.37, 0.61, 0);
  const TPolygon Back = {P0, P0 + Dir * 2.9, P0 + Dir * 1.3, {0.5, 2.9, 1}};
  const TPolygon Straight = {P0, P0 + Dir * 1.3, P0 + Dir * 2.9, {0.5, 2.9, 1}};
  for (const bool Doubled : {true, false}) {
    std::vector<TPolygon> Walls = Box();
    Walls.push_back(Doubled ? Back : Straight);
    Open(Walls);
    std::vector<std::string> F;
    CheckDoubledBackCorners(F);
    if (!Doubled) {
      EXPECT_TRUE(F.empty());
      continue;
    }
    // Surface 7's corners are 24 .. 27 internally, 125 .. 128 for the user.
    ASSERT_EQ(F.size(), 1u);
    EXPECT_EQ(F[0],
              "<7> Warning: Surface 7, Point number 126 not needed - might hinder proper OpenGL "
              "rendering!\r\n   0. point in surface)");
  }
}

TEST_F(GeometryCheck, CornerListNamesCornersAndClicksFindTheirSurface) {
  std::vector<TPolygon> Walls = Box();
  Walls.push_back({{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}});
  Open(Walls);
  // The last corner of surface 7 is one the reader made itself.
  UserCornerNumbers->DictOfTelvoNoToUserNo[27] = TelvoInternalPointLimit + 5;
  const std::vector<std::string> L = SurfaceCornerLines(6, 0);
  ASSERT_EQ(L.size(), 1u + 4 + 1 + 1 + 4);
  EXPECT_EQ(L[0], "Corners in surface no. 7");
  EXPECT_EQ(L[1].rfind("125  (x,y,z) = (1.00", 0), 0u) << L[1];
  EXPECT_EQ(L[4].rfind("Internal point (x,y,z) = (2.00", 0), 0u) << L[4];
  EXPECT_EQ(L[5], "");
  EXPECT_EQ(L[6], "Corners in surface no. 1");
  struct TCase {
    int Line, Surface, Corner;
  };
  for (const TCase& C : {TCase{0, -1, -1}, TCase{2, 6, 1}, TCase{4, -1, -1}, TCase{5, -1, -1},
                         TCase{7, 0, 0}, TCase{10, 0, 3}}) {
    const TCornerPick P = PickCornerLine(L, C.Line);
    EXPECT_EQ(P.Surface, C.Surface) << C.Line;
    EXPECT_EQ(P.Corner, C.Corner) << C.Line;
  }
  // Without a first surface the empty line still separates the blocks.
  EXPECT_EQ(SurfaceCornerLines(-1, 0).front(), "");
}

}  // namespace
}  // namespace telvo
