// Ray emitters: the golden-angle spiral, random point directions uniform over the sphere, line
// and surface sources, and the same rays again after a reset or in any order of rays.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "calc/ReflDirObj.h"
#include "core/Random.h"
#include "geometry/WallGeometry.h"
#include "room/RoomModel.h"
#include "room/tests/RoomTestSupport.h"
#include "sources/SendObj.h"

namespace telvo {
namespace {

struct TRay {
  TPt3D Start, Dir, Normal;
  bool Diffuse = false;
  int32_t Surface = -2;
  friend bool operator==(const TRay&, const TRay&) = default;
};

TRay Next(TAbstractSendObj& E) {
  TRay R;
  EXPECT_TRUE(E.GetNext(R.Start, R.Dir, R.Normal, R.Diffuse, R.Surface));
  return R;
}

// The density of directions within 0.2 rad of the eight cube-corner directions over that near
// the six face centres. 1 for directions uniform over the sphere; for points of the cube
// [-1, 1]^3 made unit 3^1.5 = 5.2 at the exact directions, about 3.4 averaged over the cones.
double CornerToFaceDensity(const std::function<TPt3D()>& Draw) {
  const double CosCone = std::cos(0.2), r3 = 1 / std::sqrt(3.0);
  int Corner = 0, Face = 0;
  for (int i = 0; i < 300000; ++i) {
    const TPt3D d = Draw();
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (std::max({ax, ay, az}) >= CosCone) ++Face;
    if ((ax + ay + az) * r3 >= CosCone) ++Corner;
  }
  return (Corner / 8.0) / (Face / 6.0);
}

TEST(SendObj, SpiralFollowsTheGoldenAngleFromTheTopDown) {
  constexpr int N = 1000;
  const TPt3D P(1, 2, 3);
  TPointSendObj E(N, P);
  std::vector<TRay> Rays;
  TRay R;
  while (E.GetNext(R.Start, R.Dir, R.Normal, R.Diffuse, R.Surface)) Rays.push_back(R);
  ASSERT_EQ(Rays.size(), std::size_t{N});
  const double Golden = (3 - std::sqrt(5.0)) * std::numbers::pi;
  for (int k : {0, 1, 2, 3, 10, 500, N - 1}) {
    SCOPED_TRACE(k);
    const TRay& Ray = Rays[static_cast<std::size_t>(k)];
    EXPECT_NEAR(Ray.Dir.z, 1 - (2.0 * k + 1) / N, 1e-12);
    EXPECT_NEAR(std::remainder(std::atan2(Ray.Dir.y, Ray.Dir.x) - k * Golden, 2 * std::numbers::pi),
                0, 1e-9);
    EXPECT_NEAR(VectorLength(Ray.Dir), 1, 1e-12);
    EXPECT_EQ(Ray.Start, P);
    EXPECT_EQ(Ray.Normal, Ray.Dir);
    EXPECT_FALSE(Ray.Diffuse);
    EXPECT_EQ(Ray.Surface, -1);
  }
  // Exhausted: False, and the outputs stay as they were.
  TRay Before = R;
  EXPECT_FALSE(E.GetNext(R.Start, R.Dir, R.Normal, R.Diffuse, R.Surface));
  EXPECT_EQ(R, Before);
  // A reset repeats the spiral exactly; a seek to any ray lands on it.
  E.ResetRays();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Next(E), Rays[static_cast<std::size_t>(k)]);
  for (int k : {N - 1, 7, 333}) {
    E.SeekRay(k, 0);
    const TRay S = Next(E);
    EXPECT_NEAR(Distance(S.Dir, Rays[static_cast<std::size_t>(k)].Dir), 0, 1e-12);
  }
}

TEST(SendObj, RandomPointDirectionsAreUniformOverTheSphere) {
  TPointRandomSendObj E(TPt3D(0, 0, 0));
  EXPECT_EQ(E.RaysRequested, 2147483647);
  auto Draw = [&] { return Next(E).Dir; };
  EXPECT_NEAR(CornerToFaceDensity(Draw), 1.0, 0.08);
  // The draw of a point in the cube made unit, as the spherical line lobe keeps it, fails the
  // same bound by far.
  TLineSendDir Cube(rtSpherical, TPt3D(0, 0, 1));
  EXPECT_GT(CornerToFaceDensity([&] { return Cube.GetDir(TPt3D(1, 0, 0)); }), 3.0);

  // On a sphere the height is uniform (Archimedes), and so is the azimuth.
  constexpr int N = 100000, Bins = 10;
  int Z[Bins] = {}, Az[Bins] = {};
  for (int i = 0; i < N; ++i) {
    const TRay R = Next(E);
    ASSERT_NEAR(VectorLength(R.Dir), 1, 1e-12);
    ++Z[std::min(static_cast<int>((R.Dir.z + 1) / 2 * Bins), Bins - 1)];
    const double a = std::atan2(R.Dir.y, R.Dir.x) + std::numbers::pi;
    ++Az[std::min(static_cast<int>(a / (2 * std::numbers::pi) * Bins), Bins - 1)];
  }
  const double Sigma = std::sqrt(N / Bins * 0.9);
  for (int b = 0; b < Bins; ++b) {
    EXPECT_NEAR(Z[b], N / Bins, 5 * Sigma);
    EXPECT_NEAR(Az[b], N / Bins, 5 * Sigma);
  }
}

// Two horizontal walls: 1 m x 1 m at z = 0 facing up, 1 m x 3 m at z = 2 facing down.
class SendRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = std::make_unique<TRoomModel>();
    testing::AddWall({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1, 0}, 0.01f);
    testing::AddWall({{2, 0, 2}, {3, 0, 2}, {3, 3, 2}, {2, 3, 2}}, {0, 0, -1, 2}, 0.01f);
    SizeWallArrays(2);
    ComputeWallFlatCornersAndAreas();
  }
  std::unique_ptr<TRoomModel> Model;
};

TEST_F(SendRoom, EveryEmitterRepeatsAfterResetAndPerRayInAnyOrder) {
  const TMultiSurfaces Both = {{0, OrientBoth}, {1, orientDefault}};
  std::vector<std::function<std::unique_ptr<TAbstractSendObj>()>> Makers = {
      [] { return std::make_unique<TPointSendObj>(50, TPt3D(1, 1, 1)); },
      [] { return std::make_unique<TPointRandomSendObj>(TPt3D(1, 1, 1)); },
      [] {
        return std::make_unique<TLineSendObj>(50, rtLambert, TPt3D(1, 1, 1), 2.0f, 30.0f, 10.0f);
      },
      [] {
        return std::make_unique<TLineSendObj>(50, rtSpherical, TPt3D(1, 1, 1), 2.0f, 0.0f, 90.0f);
      },
      [] { return std::make_unique<TSurfaceSendObj>(50, rtLambert, 1, false); },
      [&] { return std::make_unique<TMultiSurfaceSendObj>(50, rtSpherical, 2, Both); },
  };
  for (std::size_t m = 0; m < Makers.size(); ++m) {
    SCOPED_TRACE(m);
    auto A = Makers[m](), B = Makers[m]();
    std::vector<TRay> First;
    for (int i = 0; i < 20; ++i) First.push_back(Next(*A));
    A->ResetRays();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Next(*A), First[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Next(*B), First[static_cast<std::size_t>(i)]);
    // Per ray from its own stream: forwards on one object, backwards on another.
    std::vector<TRay> Forward(20), Backward(20);
    for (uint32_t Ray = 0; Ray < 20; ++Ray) {
      A->SeekRay(static_cast<int32_t>(Ray), RayStreamSeed(99, 3, 0, Ray));
      Forward[Ray] = Next(*A);
    }
    for (uint32_t Ray = 20; Ray-- > 0;) {
      B->SeekRay(static_cast<int32_t>(Ray), RayStreamSeed(99, 3, 0, Ray));
      Backward[Ray] = Next(*B);
    }
    EXPECT_EQ(Forward, Backward);
    for (const TRay& R : Forward) EXPECT_NEAR(VectorLength(R.Dir), 1, 1e-12);
  }
}

TEST(SendObj, LineRaysStartOnTheLineWithNormalsAcrossIt) {
  const TPt3D P(1, 2, 3);
  for (TRadiationType Type : {rtLambert, rtSpherical}) {
    TLineSendObj E(2000, Type, P, 4.0f, 45.0f, 30.0f);
    TPt3D Along;
    AnglesToVector(Along, static_cast<float>(std::numbers::pi / 4),
                   static_cast<float>(std::numbers::pi / 6));
    EXPECT_NEAR(Distance(E.SourceVector, Along), 0, 1e-6);
    for (int i = 0; i < 2000; ++i) {
      const TRay R = Next(E);
      const double t = DotProduct(R.Start - P, E.SourceVector);
      EXPECT_GE(t, 0);
      EXPECT_LE(t, 4.0);
      EXPECT_NEAR(Distance(P + E.SourceVector * t, R.Start), 0, 1e-12);
      EXPECT_NEAR(DotProduct(R.Normal, E.SourceVector), 0, 1e-12);
      EXPECT_NEAR(VectorLength(R.Normal), 1, 1e-12);
      if (Type == rtLambert) {
        EXPECT_GE(DotProduct(R.Dir, R.Normal), 0);
      }
      EXPECT_TRUE(R.Diffuse);
      EXPECT_EQ(R.Surface, -1);
    }
    TRay R;
    EXPECT_FALSE(E.GetNext(R.Start, R.Dir, R.Normal, R.Diffuse, R.Surface));
  }
}

TEST_F(SendRoom, SurfaceRaysLeaveTheRadiatingSideByArea) {
  struct Case {
    const char* Name;
    TMultiSurfaces Surfaces;
    double FirstShare;  // of the rays leaving wall 0
    double BackShare;   // of wall 0's rays leaving its back
  };
  const Case Cases[] = {
      {"one surface", {{1, orientInverted}}, 0.0, 0.0},
      {"areas 1 and 3", {{0, orientDefault}, {1, orientDefault}}, 0.25, 0.0},
      {"both sides count twice", {{0, OrientBoth}, {1, orientDefault}}, 0.4, 0.5},
  };
  constexpr int N = 10000;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMultiSurfaceSendObj E(N, rtLambert, static_cast<int32_t>(C.Surfaces.size()), C.Surfaces);
    int First = 0, Back = 0;
    for (int i = 0; i < N; ++i) {
      const TRay R = Next(E);
      ASSERT_TRUE(R.Surface == 0 || R.Surface == 1);
      const TPt3D WallNormal(WallNorms[static_cast<std::size_t>(R.Surface)]);
      // 1e-5 off the plane on the radiating side, inside the polygon, leaving that side.
      const TNormArr& Plane = WallNorms[static_cast<std::size_t>(R.Surface)];
      const double Off = NormalDotVector(Plane, R.Start) + Plane.D_;
      EXPECT_NEAR(Off, DotProduct(R.Normal, WallNormal) * 1e-5, 1e-9);
      EXPECT_GT(DotProduct(R.Dir, R.Normal), 0);
      EXPECT_TRUE(R.Diffuse);
      const TSPt3D Lo = WallBoxes[static_cast<std::size_t>(R.Surface)].min;
      EXPECT_GT(R.Start.x, Lo.x + 0.01);
      EXPECT_GT(R.Start.y, Lo.y + 0.01);
      if (R.Surface == 0) {
        ++First;
        if (R.Normal.z < 0) ++Back;
      } else {
        EXPECT_EQ(R.Normal, C.Surfaces.size() == 1 ? TPt3D(0, 0, 1) : TPt3D(0, 0, -1));
      }
    }
    EXPECT_NEAR(double(First) / N, C.FirstShare, 0.02);
    if (First > 0) {
      EXPECT_NEAR(double(Back) / First, C.BackShare, 0.04);
    }
  }
  // A needle of a wall that random points of its box (almost) never hit: both emitters give up
  // after a bounded number of tries and use the last candidate on the plane, unmoved.
  testing::AddWall({{4, 0, 1}, {9, 9, 1}, {9, 9.000001f, 1}}, {0, 0, 1, -1}, 0.01f);
  SizeWallArrays(3);
  ComputeWallFlatCornersAndAreas();
  TMultiSurfaceSendObj Needle(3, rtLambert, 1, {{2, orientDefault}});
  TSurfaceSendObj SingleNeedle(3, rtLambert, 2, false);
  for (TAbstractSendObj* E : std::initializer_list<TAbstractSendObj*>{&Needle, &SingleNeedle})
    for (int i = 0; i < 3; ++i) {
      const TRay R = Next(*E);
      EXPECT_EQ(R.Surface, 2);
      EXPECT_NEAR(R.Start.z, 1, 1e-6);
    }
  // The single-surface emitter: the wall's own number and the chosen normal.
  TSurfaceSendObj S(100, rtSpherical, 0, true);
  for (int i = 0; i < 100; ++i) {
    const TRay R = Next(S);
    EXPECT_EQ(R.Surface, 0);
    EXPECT_EQ(R.Normal, TPt3D(0, 0, -1));
    EXPECT_NEAR(R.Start.z, -1e-5, 1e-12);
    EXPECT_LT(R.Dir.z, 0);
  }
}

}  // namespace
}  // namespace telvo
