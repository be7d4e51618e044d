// The plan view's arithmetic: metres to pixels and back, surface colours, the rows of extrusion
// bars and the fit of the view.

#include "formvale/PlanView.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "formvale/tests/TestModels.h"

namespace telvo::formvale {
namespace {

TEST(PlanViewTest, MetresAndPixelsMapBothWays) {
  TPlanView V;
  V.Scale = 2;
  V.OneCMInPixelsX = 38;
  V.OneCMInPixelsY = 37;
  V.PixelOffSetX = 100;
  V.PixelOffSetY = -300;
  V.Height = 600;
  EXPECT_EQ(V.MetresToPixelX(1.5), 214);
  EXPECT_EQ(V.MetresToPixelX(-1), 24);
  EXPECT_EQ(V.MetresToPixelY(0), 300);
  EXPECT_EQ(V.MetresToPixelY(1), 226);  // the metre y axis points up
  EXPECT_DOUBLE_EQ(V.PixelToMetresX(214), 1.5);
  EXPECT_DOUBLE_EQ(V.PixelToMetresY(226), 1.0);
  V.Scale = 0.25f;
  V.OneCMInPixelsX = 38;
  EXPECT_EQ(V.MetresToPixelX(1), 110);  // 9.5 rounds to even
  EXPECT_EQ(V.MetresToPixelX(3), 128);  // 28.5 as well
}

// Offsets and pixels far apart (a picture placed near the end of the pixel range) are converted
// without the pixel sums overflowing; metres beyond the pixel range give its ends.
TEST(PlanViewTest, FarPixelsAndMetresStayInRange) {
  TPlanView V;
  V.OneCMInPixelsX = 40;
  V.OneCMInPixelsY = 40;
  V.PixelOffSetX = INT32_MIN + 10;
  V.PixelOffSetY = INT32_MIN + 10;
  V.Height = 600;
  EXPECT_DOUBLE_EQ(V.PixelToMetresX(1000), (1000.0 - (INT32_MIN + 10.0)) / 40);
  EXPECT_DOUBLE_EQ(V.PixelToMetresY(1000), (600.0 + (INT32_MIN + 10.0) - 1000) / 40);
  EXPECT_EQ(V.MetresToPixelX(-1e9), INT32_MIN);
  EXPECT_EQ(V.MetresToPixelY(-1e9), INT32_MAX);
  V.PixelOffSetX = INT32_MAX - 10;
  EXPECT_EQ(V.MetresToPixelX(1), INT32_MAX);
  EXPECT_EQ(Rnd(1e12), INT32_MAX);
  EXPECT_EQ(Rnd(-1e12), INT32_MIN);
}

TEST(PlanViewTest, WithoutLayersSurfaceEightTakesTheColourOfSurfaceOne) {
  TExtrusionModel M;
  M.Surfaces.resize(9);
  M.UseLayers = false;
  EXPECT_EQ(SurfaceColor(M, 7), SurfaceColor(M, 0));
  EXPECT_EQ(SurfaceColor(M, 6), LayerColours[6].Color);
  M.UseLayers = true;
  M.AddDefaultLayer();
  M.Surfaces[3].Properties.LayerNo = 1;
  EXPECT_EQ(SurfaceColor(M, 3), LayerColours[1].Color);
  EXPECT_EQ(SurfaceColor(M, 7), LayerColours[0].Color);
}

TEST(PlanViewTest, AtMostElevenBarRows) {
  EXPECT_EQ(BarRows(10, 30).First, 5);
  EXPECT_EQ(BarRows(10, 30).Last, 15);
  EXPECT_EQ(BarRows(10, 30).Count(), 11);
  EXPECT_EQ(BarRows(0, 30).Count(), 6);
  EXPECT_EQ(BarRows(29, 30).Count(), 6);
  EXPECT_EQ(BarRows(0, 1).Count(), 1);
  for (int32_t S = 0; S < 40; ++S) EXPECT_LE(BarRows(S, 40).Count(), 11);
}

TEST(PlanViewTest, AnEmptyModelSitsAtItsPlanesOriginWithScaleOne) {
  const struct {
    int32_t Plane;
    int32_t X, Y;
  } Cases[] = {{mpYZ, 400, -38}, {mpXY, 38, -301}, {mpXZ, 38, -38}};
  for (const auto& C : Cases) {
    TExtrusionModel M;
    M.Plane = C.Plane;
    M.Surfaces = {testing::MakeSurface("Snap", {{3, 3}})};
    M.Layers[0].Info.Active = 0;  // an inactive layer's points do not count
    TPlanView V;
    V.Scale = 3;
    V.Width = 800;
    V.Height = 603;
    float Grid = 1;
    AutoScaleDrawing(M, false, V, true, Grid);
    EXPECT_EQ(V.Scale, 1);
    EXPECT_EQ(V.PixelOffSetX, C.X) << C.Plane;
    EXPECT_EQ(V.PixelOffSetY, C.Y) << C.Plane;
    EXPECT_EQ(Grid, 1);
  }
}

TEST(PlanViewTest, TheFitCentresTheModel) {
  TExtrusionModel M = testing::WorkedExample();  // 0..4 by 0..3, extrusion 0..2.5
  TPlanView V;
  V.Width = 760;
  V.Height = 570;
  float Grid = 1;
  AutoScaleDrawing(M, false, V, false, Grid);
  EXPECT_FLOAT_EQ(V.Scale, 0.9f * 5);  // 760 / 38 / 4 = 5, 570 / 38 / 3 = 5
  EXPECT_EQ(V.MetresToPixelX(2), 380);
  EXPECT_EQ(V.MetresToPixelY(1.5), 285);
}

}  // namespace
}  // namespace telvo::formvale
