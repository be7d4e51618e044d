// The pixel work of the interpolated map: the resolution within the pixel budget, the pixels a
// map covers, mean value interpolation (exact at vertices, the distance-weighted mean on edges,
// linear functions reproduced inside), the way back from a screen point to the room, and the
// raster with its holes and full-resolution tables.

#include "gridmaps/InterpolatedMap.h"

#include "gridmaps/GridMeshValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace telvo {
namespace {

TEST(InterpolatedMapTest, ResolutionWithinThePixelBudget) {
  using S = TGridScaling;
  struct TCase {
    S Scaling;
    int64_t N;
    float a;
  };
  const TCase Cases[] = {
      {S::gsAutoNorm, 300'000, 1},          {S::gsAutoSlow, 300'000, 1},
      {S::gsAutoFast, 300'000, 0.5F},       {S::gsAutoNorm, 300'001, 0.5F},
      {S::gsAutoSlow, 300'001, 1},          {S::gsAutoFast, 300'001, 1.0F / 3},
      {S::gsAutoNorm, 1'199'999, 1.0F / 3},  // N / 4 rounds to 300,000: k = 3
      {S::gsAutoSlow, 1'199'999, 0.5F},     {S::gsAutoFast, 1'199'999, 0.25F},
      {S::gsAutoFast, 7'000'000, 0.2F},     {S::gsAutoNorm, 8'000'000, 0.2F},
      {S::gsAutoSlow, 8'000'000, 0.25F},    {S::gsAutoFast, 8'000'000, 0.2F},
      {S::gs1, 9'000'000, 1},               {S::gs3, 10, 1.0F / 3},
  };
  for (const TCase& C : Cases)
    EXPECT_FLOAT_EQ(GridResolutionFactor(C.Scaling, C.N, false), C.a)
        << static_cast<int>(C.Scaling) << " " << C.N;
  EXPECT_FLOAT_EQ(GridResolutionFactor(TGridScaling::gs5, 9'000'000, true), 1);
}

TEST(InterpolatedMapTest, CoveredPixelsInsideTheBox) {
  const std::vector<TPoint> Square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<TPoint> Far{{50, 50}, {60, 50}, {60, 60}};
  EXPECT_EQ(CountElementPixels({Square}, {0, 0, 20, 20}), 100);
  EXPECT_EQ(CountElementPixels({Square, Square}, {0, 0, 20, 20}), 200);  // overlaps again
  EXPECT_EQ(CountElementPixels({Square}, {0, 0, 5, 20}), 50);
  EXPECT_EQ(CountElementPixels({Far}, {0, 0, 20, 20}), 0);
}

TEST(InterpolatedMapTest, MeanValueInterpolation) {
  const std::vector<TPoint> Square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<float> f{1, 3, 7, 5};
  EXPECT_FLOAT_EQ(InterpolateAtPixel({10, 10}, Square, f), 7);
  // On edge 0 at r0 = 3, r1 = 7: (r1 f0 + r0 f1) / (r0 + r1).
  EXPECT_FLOAT_EQ(InterpolateAtPixel({3, 0}, Square, f), (7 * 1 + 3 * 3) / 10.0F);
  // On the closing edge from (0, 10) to (0, 0).
  EXPECT_FLOAT_EQ(InterpolateAtPixel({0, 4}, Square, f), (4 * 5 + 6 * 1) / 10.0F);
  // A linear function is reproduced inside a convex polygon.
  const std::vector<TPoint> Penta{{0, 0}, {20, -3}, {28, 12}, {12, 25}, {-4, 14}};
  const auto Lin = [](double x, double y) { return 2 + 0.5 * x - 0.25 * y; };
  std::vector<float> g;
  for (const TPoint& v : Penta) g.push_back(static_cast<float>(Lin(v.X, v.Y)));
  for (const TPoint P : {TPoint{10, 10}, TPoint{3, 8}, TPoint{20, 5}, TPoint{12, 20}})
    EXPECT_NEAR(InterpolateAtPixel(P, Penta, g), Lin(P.X, P.Y), 1e-4) << P.X << "," << P.Y;
}

// Room points that are an affine image of the screen points: the way back must be that image.
TEST(InterpolatedMapTest, ScreenPointBackToTheRoom) {
  const auto Room = [](const TPoint& p) {
    return TSPt3D(0.1F * static_cast<float>(p.X) + 1, 2 - 0.05F * static_cast<float>(p.Y),
                  0.02F * static_cast<float>(p.X + p.Y));
  };
  const auto Expect = [&](const TSPt3D& R, const TPoint& P) {
    const TSPt3D E = Room(P);
    EXPECT_NEAR(R.x, E.x, 1e-4) << P.X << "," << P.Y;
    EXPECT_NEAR(R.y, E.y, 1e-4) << P.X << "," << P.Y;
    EXPECT_NEAR(R.z, E.z, 1e-4) << P.X << "," << P.Y;
  };
  const std::vector<TPoint> Tri{{0, 0}, {40, 0}, {10, 30}};
  std::vector<TSPt3D> TA;
  for (const TPoint& v : Tri) TA.push_back(Room(v));
  for (const TPoint P : {TPoint{10, 30}, TPoint{20, 0}, TPoint{15, 10}, TPoint{5, 5}}) {
    TSPt3D R;
    ASSERT_TRUE(ScreenToTrianglePoint(P, Tri, TA, R));
    Expect(R, P);
  }
  // A vertical side V1 V2 with P straight below V0.
  const std::vector<TPoint> Upright{{0, 0}, {20, -10}, {20, 30}};
  std::vector<TSPt3D> UA;
  for (const TPoint& v : Upright) UA.push_back(Room(v));
  TSPt3D R;
  ASSERT_TRUE(ScreenToTrianglePoint({10, 3}, Upright, UA, R));
  Expect(R, {10, 3});

  // A hexagon with a repeated vertex and the first repeated at the end.
  const std::vector<TPoint> Hex{{0, 0}, {20, 0}, {20, 0}, {30, 15}, {20, 30}, {0, 30}, {-10, 15}, {0, 0}};
  std::vector<TSPt3D> HA;
  for (const TPoint& v : Hex) HA.push_back(Room(v));
  for (const TPoint P : {TPoint{30, 15}, TPoint{10, 0}, TPoint{10, 15}, TPoint{3, 4}, TPoint{22, 20}}) {
    ASSERT_TRUE(ScreenToPolygonPoint(P, Hex, HA, R)) << P.X << "," << P.Y;
    Expect(R, P);
  }
}

TEST(InterpolatedMapTest, RasterWithHolesAndFullResolutionTables) {
  TInterpolatedRaster Raster;
  Raster.Reset(20, 10);
  const std::vector<TPoint> Square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<TPoint> Hole{{2, 2}, {4, 2}, {4, 4}, {2, 4}};
  Raster.PaintInterpolated(3, Square, {0, 10, 10, 0}, {Hole},
                           [](float v) { return static_cast<TColor>(std::lround(v * 10)); });
  Raster.MarkDontPaint(4, {{12, 0}, {16, 0}, {16, 4}, {12, 4}});
  EXPECT_EQ(Raster.ElementAt(5, 5), 3);
  EXPECT_TRUE(Raster.PaintedAt(5, 5));
  EXPECT_EQ(Raster.ColorAt(5, 5), 50U);
  EXPECT_EQ(Raster.ElementAt(3, 3), 3);  // in the hole: found, not painted
  EXPECT_FALSE(Raster.PaintedAt(3, 3));
  EXPECT_EQ(Raster.ElementAt(13, 1), 4);
  EXPECT_FALSE(Raster.PaintedAt(13, 1));
  EXPECT_EQ(Raster.ElementAt(18, 8), -1);
  Raster.PaintInPlaneColor(5, {{12, 6}, {16, 6}, {16, 10}, {12, 10}}, 77);
  EXPECT_EQ(Raster.ColorAt(14, 8), 77U);

  std::vector<int32_t> Element;
  std::vector<uint8_t> Painted;
  Raster.Expand(40, 20, 0.5F, Element, Painted);
  ASSERT_EQ(Element.size(), 800U);
  EXPECT_EQ(Element[10 * 40 + 10], 3);   // (10, 10) from (5, 5)
  EXPECT_EQ(Painted[6 * 40 + 6], 0);     // (6, 6) from the hole pixel (3, 3)
  EXPECT_EQ(Element[19 * 40 + 39], -1);  // clamped to the last scaled pixel
}

// One grid square (receivers 0..3 at its corners) cut into one element with an extra vertex 4
// showing receiver 2; one frequency parameter whose band 1 misses the receivers in Off.
TEST(InterpolatedMapTest, DeactivatedReceiversOfOneSquare) {
  TReducedMESHTABLES Mesh;
  Mesh.pv = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.9F, 1, 0}};
  Mesh.EToV = {{0, 1, 2, 4, 3}};
  Mesh.ElemToSimplex = {TElemSimplex::Polygon};
  Mesh.TakeNodalValuesFrom = {{2}};
  TTablesForDeactivatedReceiversPostProcess Tables;
  Tables.ElementsNo = 1;
  Tables.InitialElementsToReceivers = {{0, 1, 2, 3}};
  Tables.InitialElementsToElements = {{0}};
  struct TCase {
    std::vector<int32_t> Off;
    TElemSimplex Mode;
    std::vector<float> Nodes;  // band 1 at the five vertices
  };
  const float Inf = std::numeric_limits<float>::infinity();
  const TCase Cases[] = {
      {{}, TElemSimplex::Polygon, {10, 11, 12, 13, 12}},
      // Receiver 1 takes its nearest vertex with a value: 0 and 2 are equally near, 0 first.
      {{1}, TElemSimplex::Polygon, {10, 10, 12, 13, 12}},
      {{1, 2, 3}, TElemSimplex::PolygonInPlaneColor, {10, 10, 10, 10, 10}},
      {{0, 1, 2, 3}, TElemSimplex::DontPaint, {-Inf, -Inf, -Inf, -Inf, -Inf}},
  };
  for (const TCase& C : Cases) {
    const TReceiverValue Value = [&](int32_t r, int32_t, int32_t b) {
      if (b == 1 && std::find(C.Off.begin(), C.Off.end(), r) != C.Off.end()) return -Inf;
      return static_cast<float>(10 * b + r);
    };
    TNodalValues Nodes;
    TMESHARRAYS Arrays;
    FillNodalResults(Mesh, 4, 1, 0, Value, Nodes);
    PostProcessDeactivatedReceivers(Mesh, Tables, 4, 1, 0, Value, Mesh.pv, Nodes, Arrays);
    EXPECT_EQ(Arrays.ElemToSimplex(0, 0, 1), C.Mode) << C.Off.size();
    EXPECT_EQ(Arrays.ElemToSimplex(0, 0, 2), TElemSimplex::Polygon);
    if (C.Mode != TElemSimplex::DontPaint) {
      EXPECT_EQ(Arrays.ElemToDeactiveReceivers(0, 0, 1), C.Off);
      for (int32_t v = 0; v < 5; ++v)
        EXPECT_EQ(Nodes.Get(v, 0, 1), C.Nodes[static_cast<std::size_t>(v)]) << C.Off.size() << " " << v;
    }
    for (int32_t r = 0; r < 4; ++r)
      EXPECT_EQ(Arrays.isDeactivatedReceiver(r, 0, 1),
                std::find(C.Off.begin(), C.Off.end(), r) != C.Off.end());
  }
}

}  // namespace
}  // namespace telvo
