// The surface tools, the layer commands and the background picture's arithmetic on the worked
// examples: mirrors, copies, rotation, explosion, circles, nudges, deleting layers (never the
// last one) and fitting, scaling and lightening the picture.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "formvale/SurfaceTools.h"
#include "formvale/tests/TestModels.h"

namespace telvo::formvale {
namespace {

using testing::MakeSurface;
using TXY = std::vector<std::pair<float, float>>;

void ExpectCoords(const TSurface& S, const TXY& Expected) {
  // A failed size check leaves just this helper, not the calling test, but it comes before the
  // loop, which would otherwise read past the shorter list.
  ASSERT_EQ(S.Points.size(), Expected.size());
  for (std::size_t I = 0; I < Expected.size(); ++I) {
    EXPECT_NEAR(S.Points[I].x, Expected[I].first, 1e-5) << I;
    EXPECT_NEAR(S.Points[I].y, Expected[I].second, 1e-5) << I;
  }
}

TEST(SurfaceToolsTest, MirrorAndMirroredCopy) {
  TSurface S = MakeSurface("Half", {{0, 0}, {2, 0}, {2, 3}});
  S.Points[1].ExtrusionSurface = 0;
  // The mirror line is x = 0 and the selected point is 0. The result starts after the selected
  // point, wraps round to it, then goes back with x' = -x: (2, 0), (2, 3), (0, 0), then mirrored
  // (0, 0), (-2, 3), (-2, 0).
  MirrorSurface(S, 0, false, 0, 0);
  ExpectCoords(S, {{2, 0}, {2, 3}, {0, 0}, {0, 0}, {-2, 3}, {-2, 0}});
  EXPECT_EQ(S.Points[0].ExtrusionSurface, 0);  // kept in the first half, set in the second
  EXPECT_EQ(S.Points[5].ExtrusionSurface, 1);

  TSurface H = MakeSurface("Half", {{0, 1}, {2, 1}});
  // Point 1 is the last one, so the order starts at point 0. Across y = 3 a y of 1 becomes 2 * 3 -
  // 1 = 5, and the mirrored half runs backwards so that the outline closes without crossing
  // itself.
  MirrorSurface(H, 1, true, 3, 0);
  ExpectCoords(H, {{0, 1}, {2, 1}, {2, 5}, {0, 5}});

  TExtrusionModel M;
  M.Surfaces = {MakeSurface("A", {{1, 0}, {2, 0}, {2, 1}}), MakeSurface("B", {{9, 9}, {8, 8}})};
  M.Surfaces[0].Properties.N1 = 3;
  M.Surfaces[0].Properties.d1 = 2;
  M.Surfaces[0].Properties.N2 = 2;
  M.Surfaces[0].Properties.d2 = 4;
  M.Surfaces[0].Properties.Locked = 1;
  // Across x = 5, x' = 10 - x: 1 becomes 9 and 2 becomes 8. The spacing d1 changes sign with its
  // three repeats, as they must run away from the line on its other side.
  ASSERT_EQ(CreateMirroredCopy(M, 0, false, 0, 5), 1);
  ASSERT_EQ(M.Surfaces.size(), 3u);
  EXPECT_EQ(M.Surfaces[2].Description, "B");  // inserted after the original
  const TProperties& C = M.Surfaces[1].Properties;
  EXPECT_EQ(C.d1, -2);
  EXPECT_EQ(C.d2, 4);  // the other axis keeps its repeats
  EXPECT_EQ(C.Locked, 1);
  ExpectCoords(M.Surfaces[1], {{9, 0}, {8, 0}, {8, 1}});
  // A surface with fewer than two points is not copied.
  M.Surfaces[2].Points.resize(1);
  EXPECT_EQ(CreateMirroredCopy(M, 2, true, 0, 0), -1);
}

// The copy's repeats run away from the mirror line along the mirror's axis only: each case's
// points and spacings worked out by hand from y' = 2H - y, x' = 2V - x.
TEST(SurfaceToolsTest, MirroredCopyTurnsOnlyTheRepeatsAcrossItsLine) {
  // H and V are both passed, but one of them counts: with the line at y = 0.5, V = 7 must leave x
  // alone, and y' = 1 - y turns 0 into 1. Where the turned axis has one repeat, its spacing keeps
  // its sign, as there is nothing to turn.
  const struct {
    const char* Name;
    bool Horizontal;
    double H, V;
    int32_t N1, N2;
    TXY Points;
    float d1, d2;
  } Cases[] = {
      {"Horizontal at 3", true, 3, 0, 3, 2, {{1, 6}, {2, 6}, {2, 5}}, 2, -4},
      {"Horizontal, one row", true, 3, 0, 3, 1, {{1, 6}, {2, 6}, {2, 5}}, 2, 4},
      {"Horizontal at 0.5", true, 0.5, 7, 1, 4, {{1, 1}, {2, 1}, {2, 0}}, 2, -4},
      {"Vertical at 5", false, 0, 5, 3, 2, {{9, 0}, {8, 0}, {8, 1}}, -2, 4},
      {"Vertical, one column", false, 0, 5, 1, 2, {{9, 0}, {8, 0}, {8, 1}}, 2, 4},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TExtrusionModel M;
    M.Surfaces = {MakeSurface("A", {{1, 0}, {2, 0}, {2, 1}})};
    TProperties& P = M.Surfaces[0].Properties;
    P.N1 = C.N1, P.d1 = 2, P.N2 = C.N2, P.d2 = 4, P.N3 = 2, P.d3 = 1.5f;
    ASSERT_EQ(CreateMirroredCopy(M, 0, C.Horizontal, C.H, C.V), 1);
    const TProperties& Copy = M.Surfaces[1].Properties;
    ExpectCoords(M.Surfaces[1], C.Points);
    EXPECT_EQ(Copy.d1, C.d1);
    EXPECT_EQ(Copy.d2, C.d2);
    EXPECT_EQ(Copy.d3, 1.5f);
    EXPECT_EQ(Copy.N1, C.N1);
    EXPECT_EQ(Copy.N2, C.N2);
    ExpectCoords(M.Surfaces[0], {{1, 0}, {2, 0}, {2, 1}});  // the original stays
  }
}

TEST(SurfaceToolsTest, ScaledCopiesAreUnprotectedAndMovedBySnapSteps) {
  TExtrusionModel M;
  M.Surfaces = {MakeSurface("A", {{0, 0}, {2, 0}, {2, 2}})};
  M.Surfaces[0].Properties.Locked = 1;
  M.Surfaces[0].Properties.Height = 3;
  ASSERT_EQ(CreateScaledCopy(M, 0, 1, 1, 0.25, 0.5), 1);
  EXPECT_EQ(M.Surfaces[1].Properties.Locked, 0);
  EXPECT_EQ(M.Surfaces[1].Properties.Height, 3);
  ExpectCoords(M.Surfaces[1], {{0.25f, 0.5f}, {2.25f, 0.5f}, {2.25f, 2.5f}});
  // Scaled by 2 about the selected point (2, 0).
  ASSERT_EQ(CreateScaledCopy(M, 0, 1, 2, 0, 0), 1);
  // The new copy again goes in right after surface 0 and pushes the first copy to index 2, so
  // index 1 is read here too.
  ExpectCoords(M.Surfaces[1], {{-2, 0}, {2, 0}, {2, 4}});
  EXPECT_EQ(M.Surfaces.size(), 3u);
}

TEST(SurfaceToolsTest, RotateExplodeAndNudge) {
  TSurface S = MakeSurface("A", {{1, 1}, {2, 1}, {1, 0}});
  // Turning is counter clockwise about point 0, which stays: (2, 1) lies 1 to its right and ends 1
  // above it at (1, 2); (1, 0) lies 1 below and ends 1 to its right at (2, 1).
  RotateSurface(S, 0, 90);
  ExpectCoords(S, {{1, 1}, {1, 2}, {2, 1}});

  TExtrusionModel M;
  M.Surfaces = {MakeSurface("A", {{0, 0}, {1, 0}, {1, 1}}), MakeSurface("Next", {{5, 5}, {6, 6}})};
  TProperties& P = M.Surfaces[0].Properties;
  P.N1 = 2, P.N3 = 3, P.d1 = 4, P.d3 = 2.5f, P.Extrusion = 1;
  ASSERT_TRUE(ExplodeSurface(M, 0));
  ASSERT_EQ(M.Surfaces.size(), 7u);
  // 2 * 1 * 3 repeats give six surfaces, with the third axis running fastest: extrusions 1, 1 +
  // 2.5 and 1 + 5 at x = 0, then the same three at x = 4.
  const float Extrusions[] = {1, 3.5f, 6, 1, 3.5f, 6};
  for (std::size_t K = 0; K < 6; ++K) {
    const TProperties& E = M.Surfaces[K].Properties;
    EXPECT_EQ(E.Extrusion, Extrusions[K]) << K;
    EXPECT_EQ(E.N1 * E.N2 * E.N3, 1);
    EXPECT_EQ(E.d1, 1);
    EXPECT_EQ(M.Surfaces[K].Points[0].x, K < 3 ? 0 : 4) << K;
  }
  EXPECT_EQ(M.Surfaces[6].Description, "Next");
  EXPECT_FALSE(ExplodeSurface(M, 0));

  // Nudging snaps first: 0.1 goes to the grid's 0, then one step of 0.25 left.
  TExtrusionModel N;
  N.Surfaces = {MakeSurface("A", {{0.1f, 0.1f}, {1.1f, 0.1f}})};
  TPlanView V;
  V.OneCMInPixelsX = V.OneCMInPixelsY = 100;
  V.Width = V.Height = 500;
  TSnapOptions O;
  O.SnapToCoords = false;
  NudgeSurface(N, V, 0, TNudge::Left, O);
  // The second point moves by the same -0.35 as the first, from 1.1 to 0.75, and is not snapped by
  // itself; y stays off the grid until a vertical nudge.
  ExpectCoords(N.Surfaces[0], {{-0.25f, 0.1f}, {0.75f, 0.1f}});
  NudgeSurface(N, V, 0, TNudge::Up, O);
  ExpectCoords(N.Surfaces[0], {{-0.25f, 0.25f}, {0.75f, 0.25f}});
}

TEST(SurfaceToolsTest, CirclesEllipsesAndTheirInstructions) {
  TSurface C = MakeSurface("C", {{0, 0}, {0, 2}});
  ASSERT_TRUE(IsCircleInput(C));
  MakeCircle(C, 4);
  // Point 1 is the centre and point 2 gives both the radius 2 and the start; the four points lie
  // 90 degrees apart, counter clockwise from (0, 2).
  ExpectCoords(C, {{0, 2}, {-2, 0}, {0, -2}, {2, 0}});

  TSurface E = MakeSurface("E", {{0, 0}, {3, 0}, {0, 1}});
  ASSERT_TRUE(IsCircleInput(E));
  MakeCircle(E, 4);
  ExpectCoords(E, {{3, 0}, {0, 1}, {-3, 0}, {0, -1}});

  // A lone point, four points and two points that coincide, which give no radius, must be refused.
  for (const TXY& Bad : {TXY{{1, 1}}, TXY{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, TXY{{1, 1}, {1, 1}}}) {
    TSurface S;
    for (auto [X, Y] : Bad) S.Points.push_back({X, Y});
    EXPECT_FALSE(IsCircleInput(S)) << S.Points.size();
  }
  EXPECT_NE(CircleInstructionsText.find("    Radius2 = B = Dist(P1,P3)"), std::string::npos);
}

TEST(SurfaceToolsTest, DeletingALayerRemovesItsSurfacesButNeverTheLastLayer) {
  TExtrusionModel M;
  M.AddDefaultLayer();
  M.AddDefaultLayer();
  M.CurrentLayer = 2;
  M.Surfaces = {MakeSurface("a", {{0, 0}, {1, 0}}, 0, 0), MakeSurface("b", {{0, 0}, {1, 0}}, 0, 1),
                MakeSurface("c", {{0, 0}, {1, 0}}, 0, 2), MakeSurface("d", {{0, 0}, {1, 0}}, 0, 1),
                MakeSurface("e", {{0, 0}, {1, 0}}, 0, 2)};
  EXPECT_EQ(SurfacesOnLayer(M, 1), 2);
  DeleteLayer(M, 1);
  ASSERT_EQ(M.Surfaces.size(), 3u);
  EXPECT_EQ(M.Surfaces[0].Description + M.Surfaces[1].Description + M.Surfaces[2].Description, "ace");
  // Index 1 is now "c", which was on layer 2: surfaces above the deleted layer move down by one
  // number to stay with their layer.
  EXPECT_EQ(M.Surfaces[1].Properties.LayerNo, 1);
  EXPECT_EQ(M.Layers.size(), 2u);
  EXPECT_EQ(M.CurrentLayer, 0);  // 2 was beyond the last layer

  // A lone surface is kept and moves off its deleted layer.
  TExtrusionModel L;
  L.AddDefaultLayer();
  L.Surfaces = {MakeSurface("lone", {{0, 0}, {1, 0}}, 0, 1)};
  DeleteLayer(L, 1);
  ASSERT_EQ(L.Surfaces.size(), 1u);
  EXPECT_EQ(L.Surfaces[0].Properties.LayerNo, 0);
  EXPECT_EQ(L.Surfaces[0].Points.size(), 2u);

  // The last layer goes: the default layer comes back.
  DeleteLayer(L, 0);
  ASSERT_EQ(L.Layers.size(), 1u);
  EXPECT_EQ(L.Layers[0].Name, "Blue layer");
  EXPECT_EQ(L.Surfaces[0].Properties.LayerNo, 0);

  // All surfaces on the deleted layer: one empty surface is left.
  TExtrusionModel A;
  A.Surfaces = {MakeSurface("x", {{0, 0}, {1, 0}}), MakeSurface("y", {{0, 0}, {1, 0}})};
  DeleteLayer(A, 0);
  ASSERT_EQ(A.Surfaces.size(), 1u);
  EXPECT_TRUE(A.Surfaces[0].Points.empty());
  EXPECT_EQ(A.Layers.size(), 1u);
}

TEST(SurfaceToolsTest, NewAndCurrentLayersTakeAnEmptySelectedSurface) {
  TExtrusionModel M;
  // The model starts with one surface without points, so the new layer, on becoming current, takes
  // that surface along and gives it its name.
  AddLayer(M, 0);
  EXPECT_EQ(M.Layers[1].Name, "Green layer");
  EXPECT_EQ(M.CurrentLayer, 1);
  EXPECT_EQ(M.Surfaces[0].Properties.LayerNo, 1);
  EXPECT_EQ(M.Surfaces[0].Description, "Green layer");
  M.Layers[0].Info.Active = 0;
  M.Surfaces[0].Points = MakeSurface("", {{0, 0}, {1, 1}}).Points;
  SetCurrentLayer(M, 0, 0);
  EXPECT_EQ(M.Layers[0].Info.Active, 1);
  EXPECT_EQ(M.Surfaces[0].Properties.LayerNo, 1);  // a drawn surface stays
}

TEST(SurfaceToolsTest, PictureFittingScalingAndLightening) {
  // The width governs: 90 % of 800 is 720, half of that gives the height 360, and centring leaves
  // margins of 40 and 170.
  EXPECT_EQ(FitPicture(2000, 1000, 800, 700), (std::array<int32_t, 4>{40, 170, 760, 530}));
  // Smaller than the area: enlarged to 90 % of the governing (here vertical) axis.
  const auto Small = FitPicture(100, 100, 800, 700);
  EXPECT_EQ(Small[3] - Small[1], 630);
  EXPECT_NEAR(ScaleFromSecondPoint(300, 38, 10), 0.789, 0.001);
  EXPECT_NEAR(ScaleFromSecondPoint(-300, 38, 10), 0.789, 0.001);
  EXPECT_EQ(LighterValue(0), 62);
  // 62 is the result for 0, so this shows a second lightening of black; white drops to 253 instead
  // of staying at 255.
  EXPECT_EQ(LighterValue(62), 109);
  EXPECT_EQ(LighterValue(255), 253);

  TPlanView V;
  V.OneCMInPixelsX = V.OneCMInPixelsY = 10;
  V.Width = 800;
  V.Height = 700;
  V.PixelOffSetX = 40;
  // The offset puts metre 0 on the picture's lower edge, row 700 - 170 = 530. The top edge is then
  // (530 - 170) / 10 = 36 m up and the right edge (760 - 40) / 10 = 72 m across.
  V.PixelOffSetY = 530 - 700;
  TDrawingInfo D;
  D.InitDrawingPixels[0] = 40, D.InitDrawingPixels[1] = 170, D.InitDrawingPixels[2] = 760, D.InitDrawingPixels[3] = 530;
  UpdateDrawingRectInMetres(D, V);
  EXPECT_FLOAT_EQ(D.X1InMetres, 0);
  EXPECT_FLOAT_EQ(D.X2InMetres, 72);
  EXPECT_FLOAT_EQ(D.Y1InMetres, 36);
  EXPECT_FLOAT_EQ(D.Y2InMetres, 0);
}

}  // namespace
}  // namespace telvo::formvale
