// Mouse editing without a window: snapping to the grid, to existing coordinates and to the mirror
// line; picking the nearest point; inserting and moving points and surfaces; the zoom limits;
// the tables' headings and the height column.

#include <gtest/gtest.h>

#include "formvale/PlanEditing.h"
#include "formvale/tests/TestModels.h"

namespace telvo::formvale {
namespace {

using testing::MakeSurface;

// 10 pixels a metre, the metre origin at the bottom-left corner of a 400 x 300 area.
TPlanView TenPixelsAMetre() {
  TPlanView V;
  V.OneCMInPixelsX = V.OneCMInPixelsY = 10;
  V.Width = 400;
  V.Height = 300;
  return V;
}

TEST(PlanEditingTest, SnappingTakesTheNearestOfGridCoordinatesAndMirrorLine) {
  TExtrusionModel M;
  M.Surfaces = {MakeSurface("A", {{1.13f, 2.07f}, {3, 2.07f}})};
  const TPlanView V = TenPixelsAMetre();
  struct TCase {
    const char* Name;
    TSnapOptions O;
    int32_t Px;
    double Expected;
  };
  TSnapOptions GridOnly;
  GridOnly.SnapToCoords = false;
  TSnapOptions Both;
  TSnapOptions ZeroGrid;
  ZeroGrid.SnapSizeX = 0;
  TSnapOptions CoordsOnly;
  CoordsOnly.SnapToGrid = false;
  TSnapOptions Mirror = CoordsOnly;
  Mirror.VMirrorDist = 1.7;
  TSnapOptions MirrorOtherItem = Mirror;
  MirrorOtherItem.MirrorItem = 1;
  const TCase Cases[] = {
      {"grid alone", GridOnly, 12, 1.25},          // 1.2 m -> 1.25
      {"grid beats a farther point", Both, 14, 1.5},  // 1.4: grid 1.5 (0.1) against 1.13 (0.27)
      {"point beats a farther grid", Both, 11, 1.13}, // 1.1: 1.13 (0.03) against 1.0 (0.1)
      {"a zero grid snaps to nothing", ZeroGrid, 11, 1.1},
      {"coordinates alone", CoordsOnly, 20, 1.13},
      {"the mirror line is a candidate", Mirror, 17, 1.7},
      {"only for its own axis", MirrorOtherItem, 17, 1.13},
  };
  for (const TCase& C : Cases)
    EXPECT_NEAR(PixelToMetresX(M, V, C.Px, -1, true, C.O), C.Expected, 1e-6) << C.Name;

  // Clicking exactly on an existing coordinate keeps it: distance 0 beats the grid.
  const int32_t OnPoint = V.MetresToPixelX(3);
  EXPECT_NEAR(PixelToMetresX(M, V, OnPoint, -1, true, Both), 3, 1e-6);
  // The axes snap apart; the vertical one reads y of the points.
  EXPECT_NEAR(PixelToMetresY(M, V, V.MetresToPixelY(2.1), -1, true, CoordsOnly), 2.07, 1e-6);
  // An excluded surface and surfaces on inactive layers are not snapped to (the mirror line at 0
  // is all that is left); no snap: plain.
  EXPECT_NEAR(PixelToMetresX(M, V, 11, 0, true, CoordsOnly), 0, 1e-9);
  EXPECT_NEAR(PixelToMetresX(M, V, 11, -1, false, Both), 1.1, 1e-9);
  M.Layers[0].Info.Active = 0;
  EXPECT_NEAR(PixelToMetresX(M, V, 11, -1, true, CoordsOnly), 0, 1e-9);
  // Plan copies are candidates too.
  M.Layers[0].Info.Active = 1;
  M.Surfaces[0].Properties.N1 = 2;
  M.Surfaces[0].Properties.d1 = 5;
  EXPECT_NEAR(PixelToMetresX(M, V, 61, -1, true, CoordsOnly), 6.13, 1e-5);
}

TEST(PlanEditingTest, APressPicksTheNearestPointAndPrefersTheSelectedSurface) {
  TExtrusionModel M;
  M.Surfaces = {MakeSurface("A", {{0, 0}, {10, 0}}), MakeSurface("B", {{10, 0}, {20, 5}})};
  const TPlanView V = TenPixelsAMetre();
  // (10, 0) is on both surfaces: the first found wins, unless the selected surface has it.
  TPickedPoint P = PickOnPress(M, V, 0, 101, 300);
  EXPECT_EQ(P.Surface, 0);
  EXPECT_EQ(P.Point, 1);
  P = PickOnPress(M, V, 1, 101, 300);
  EXPECT_EQ(P.Surface, 1);
  EXPECT_EQ(P.Point, 0);
  // A plan copy is found with its indices.
  M.Surfaces[1].Properties.N2 = 3;
  M.Surfaces[1].Properties.d2 = 10;
  P = PickOnPress(M, V, 0, 200, 300 - 250);
  EXPECT_EQ(P.Surface, 1);
  EXPECT_EQ(P.Point, 1);
  EXPECT_EQ(P.N2, 2);
  // Nothing within the search distance.
  EXPECT_EQ(NearestPoint(M, V, 4000, -4000).Surface, -1);
}

TEST(PlanEditingTest, InsertingMovingAndOrthoSnap) {
  TSurface S = MakeSurface("A", {{0, 0}, {4, 0}, {4, 3}});
  // Equal to the last point: not inserted; equal to another point: inserted after the selected.
  EXPECT_EQ(InsertPoint(S, 0, 4, 3), -1);
  EXPECT_EQ(InsertPoint(S, 0, 4, 0), 1);
  ASSERT_EQ(S.Points.size(), 4u);
  EXPECT_EQ(S.Points[1].x, 4);
  EXPECT_EQ(InsertPoint(S, 3, 1, 1), 4);
  TSurface Empty;
  EXPECT_EQ(InsertPoint(Empty, 0, 2, 2), 0);

  // Lock equal points moves coincident points on active layers only.
  TExtrusionModel M;
  M.AddDefaultLayer();
  M.AddDefaultLayer();
  M.Layers[2].Info.Active = 0;
  M.Surfaces = {MakeSurface("A", {{0, 0}, {4, 0}}, 0, 0), MakeSurface("B", {{4, 0}, {4, 3}}, 0, 1),
                MakeSurface("C", {{4, 0}, {8, 0}}, 0, 2)};
  MovePoint(M, 0, 1, 5, 1, true);
  EXPECT_EQ(M.Surfaces[1].Points[0].x, 5);
  EXPECT_EQ(M.Surfaces[1].Points[0].y, 1);
  EXPECT_EQ(M.Surfaces[2].Points[0].x, 4);
  MovePoint(M, 0, 0, -1, 0, false);
  EXPECT_EQ(M.Surfaces[0].Points[0].x, -1);

  // Moving a surface, alone or with its layer.
  M.Surfaces[1].Properties.LayerNo = 0;
  MoveSurfaceBy(M, 0, 1, 0, false);
  EXPECT_EQ(M.Surfaces[0].Points[0].x, 0);
  EXPECT_EQ(M.Surfaces[1].Points[0].x, 5);
  MoveSurfaceBy(M, 0, 0, 2, true);
  EXPECT_EQ(M.Surfaces[1].Points[0].y, 3);
  EXPECT_EQ(M.Surfaces[2].Points[0].y, 0);

  int32_t X = 110, Y = 95;
  OrthoSnap(100, 100, X, Y);  // nearer the row
  EXPECT_EQ(Y, 100);
  EXPECT_EQ(X, 110);
  X = 103, Y = 140;
  OrthoSnap(100, 100, X, Y);
  EXPECT_EQ(X, 100);
  EXPECT_EQ(Y, 140);
}

TEST(PlanEditingTest, ZoomStopsAtItsLimitsAndKeepsThePointUnderTheCursor) {
  TPlanView V = TenPixelsAMetre();
  V.PixelOffSetX = 20;
  V.PixelOffSetY = -30;
  const double Mx = V.PixelToMetresX(200), My = V.PixelToMetresY(150);
  ASSERT_TRUE(WheelZoom(V, 200, 150, 120));
  EXPECT_FLOAT_EQ(V.Scale, 1.05f);
  EXPECT_NEAR(V.PixelToMetresX(200), Mx, 0.1);
  EXPECT_NEAR(V.PixelToMetresY(150), My, 0.1);
  EXPECT_FALSE(WheelZoom(V, 0, 150, 120));  // on the border: not in the area

  V.Scale = 0.019f;
  const TPlanView Before = V;
  EXPECT_FALSE(WheelZoom(V, 200, 150, -120));
  EXPECT_EQ(V.Scale, Before.Scale);
  EXPECT_EQ(V.PixelOffSetX, Before.PixelOffSetX);
  V.Scale = 0.02f;
  ASSERT_TRUE(WheelZoom(V, 200, 150, -120));
  EXPECT_NEAR(V.Scale, 0.019, 0.0001);
  V.Scale = 50.01f;
  EXPECT_FALSE(WheelZoom(V, 200, 150, 120));

  // Dragging: right zooms in, down zooms out; at 50 and 0.02 the view stays.
  V.Scale = 1;
  ASSERT_TRUE(DragZoom(V, 100, 100, 150, 100, 100, 100, 500));
  EXPECT_FLOAT_EQ(V.Scale, 1.7f);
  ASSERT_TRUE(DragZoom(V, 100, 100, 100, 150, 100, 100, 500));
  EXPECT_NEAR(V.Scale, 1.0, 1e-6);
  V.Scale = 50;
  const TPlanView AtMax = V;
  EXPECT_FALSE(DragZoom(V, 100, 100, 150, 100, 100, 100, 500));
  EXPECT_EQ(V.PixelOffSetX, AtMax.PixelOffSetX);
  EXPECT_EQ(V.PixelOffSetY, AtMax.PixelOffSetY);
  V.Scale = 0.02f;
  EXPECT_FALSE(DragZoom(V, 100, 100, 100, 150, 100, 100, 500));
}

TEST(PlanEditingTest, HeadingsFollowThePlaneAndTheKindOfHeights) {
  const auto Xz = SurfaceHeadings(mpXZ, false);
  EXPECT_EQ((std::vector<std::string>(Xz.begin() + 3, Xz.begin() + 13)),
            (std::vector<std::string>{"Y1", "Y2", "Bottom", "Top", "NX", "DistX", "NZ", "DistZ", "NY", "DistY"}));
  const auto Xy = SurfaceHeadings(mpXY, true);
  EXPECT_EQ(Xy[3], "Z");
  EXPECT_EQ(Xy[4], "\u0394Z");
  EXPECT_EQ(Xy[7], "NX");
  const auto Yz = SurfaceHeadings(mpYZ, false);
  EXPECT_EQ(Yz[3], "X1");
  EXPECT_EQ(Yz[7], "NY");
  EXPECT_EQ(Yz[12], "DistX");
  EXPECT_EQ(PointHeadings(mpYZ)[1], "Y");
  EXPECT_EQ(AxisPrefixes(mpXZ)[1], "Z = ");

  // Typing 5 with extrusion 2: 5 relative, 3 absolute; the column shows 5 either way.
  for (const bool Relative : {true, false}) {
    TProperties P;
    P.Extrusion = 2;
    SetHeightFromColumn(P, 5, Relative);
    EXPECT_EQ(P.Height, Relative ? 5 : 3);
    EXPECT_EQ(HeightColumnValue(P, Relative), 5);
  }
}

}  // namespace
}  // namespace telvo::formvale
