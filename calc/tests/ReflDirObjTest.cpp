// Emission and reflection directions: the cosine law of Lambert scattering and of surface
// sources, specular and transmitted rays, and repeatable streams per ray.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "calc/BandScattering.h"
#include "calc/RayProcs.h"
#include "calc/ReflDirObj.h"
#include "core/Random.h"
#include "room/RoomModel.h"
#include "room/tests/RoomTestSupport.h"

namespace telvo {
namespace {

// The largest deviation, in standard errors, of ten equal bins of cos² of the angle between the
// drawn directions and Axis from their expected count: cos² is uniform exactly when the
// directions follow the cosine law over the hemisphere around Axis. Directions behind the
// hemisphere count as a gross deviation.
double CosineLawDeviation(const std::function<TPt3D()>& Draw, const TPt3D& Axis) {
  constexpr int N = 100000, Bins = 10;
  int Count[Bins] = {};
  for (int i = 0; i < N; ++i) {
    const TPt3D d = Draw();
    const double c = DotProduct(d, Axis);
    if (c < 0 || std::fabs(VectorLength(d) - 1) > 1e-9) return 1e9;
    ++Count[std::min(static_cast<int>(c * c * Bins), Bins - 1)];
  }
  const double Expected = double(N) / Bins, Sigma = std::sqrt(Expected * (1 - 1.0 / Bins));
  double Worst = 0;
  for (int b : Count) Worst = std::max(Worst, std::fabs(b - Expected) / Sigma);
  return Worst;
}

class ReflRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = std::make_unique<TRoomModel>();
    // A floor 4 m x 4 m at z = 0 facing up, and a wall at x = 0 facing +x.
    testing::AddWall({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {0, 0, 1, 0}, 0.01f);
    testing::AddWall({{0, 0, 0}, {0, 4, 0}, {0, 4, 3}, {0, 0, 3}}, {1, 0, 0, 0}, 0.01f);
    SizeWallArrays(2);
    RoomSetup->UniformScatterLimit = 0.5f;
  }

  // The reflection of IncidentDirection at the floor by a fresh object of the current room.
  struct TRun {
    TRayGeometry Geometry = TRayGeometry::FromRoomModel();
    TReflectionWalls Walls = TReflectionWalls::FromRoomModel();
    TReflectionScattering Scattering = TReflectionScattering::FromRoomModel();
  };
  static void Reflect(TReflDirObj& R, const TPt3D& v, TPt3D& Out, bool& Transmitted,
                      bool ForceDiffuse = true) {
    double Total = 0, Cos = v.z;
    TPt3D Start(2, 2, 0);
    int32_t Wall = 0;
    R.FindReflectedDirection(Total, Start, 3.0, v, Cos, Wall, Out, Transmitted, ForceDiffuse);
  }

  std::unique_ptr<TRoomModel> Model;
};

TEST_F(ReflRoom, FullScatterFollowsLambertUnlessTheUniformLimitIsOff) {
  const TPt3D v = TPt3D(1, 0.5, -1) / VectorLength(TPt3D(1, 0.5, -1));
  struct Case {
    float Limit;
    bool Lambert;
  };
  for (const Case C : {Case{0.5f, true}, Case{0.0f, false}}) {
    SCOPED_TRACE(C.Limit);
    RoomSetup->UniformScatterLimit = C.Limit;
    TRun Run;
    TReflDirObj R(2, Run.Geometry, Run.Walls, Run.Scattering);
    bool Transmitted = false;
    const double Dev = CosineLawDeviation(
        [&] {
          TPt3D d;
          Reflect(R, v, d, Transmitted);
          return d;
        },
        TPt3D(0, 0, 1));
    // Five standard errors: a fixed seed that a true cosine law passes, while polar angles
    // uniform in angle (too few grazing rays, too many steep ones) miss by far more.
    if (C.Lambert)
      EXPECT_LT(Dev, 5.0);
    else
      EXPECT_GT(Dev, 20.0);
  }
}

TEST_F(ReflRoom, SurfaceSourceLambertObeysTheCosineLawAndSphericalStaysInFront) {
  for (const TPt3D& Normal : {TPt3D(0, 0, 1), TPt3D(0, 0, -1)}) {
    TSurfaceSendDir Lambert(rtLambert, Normal, 0);
    EXPECT_LT(CosineLawDeviation([&] { return Lambert.GetDir(); }, Normal), 5.0);
    TSurfaceSendDir Spherical(rtSpherical, Normal, 0);
    const double Dev = CosineLawDeviation([&] { return Spherical.GetDir(); }, Normal);
    EXPECT_LT(Dev, 1e9) << "a direction behind the surface";
    EXPECT_GT(Dev, 5.0) << "the spherical lobe is not Lambert's";
  }
  // Across the wall at x = 0: tangents from its own principal axis.
  TSurfaceSendDir Side(rtLambert, TPt3D(1, 0, 0), 1);
  EXPECT_LT(CosineLawDeviation([&] { return Side.GetDir(); }, TPt3D(1, 0, 0)), 5.0);
}

TEST_F(ReflRoom, SpecularAndTransmittedRaysAreExact) {
  const TPt3D v(0.6, 0, -0.8), Mirror(0.6, 0, 0.8);
  struct Case {
    const char* Name;
    uint8_t Method;
    bool ForceDiffuse;
    float Transparency, Scattering;
    TPt3D Expected;
    bool Transmitted;
  };
  const Case Cases[] = {
      {"not diffuse: never transmits nor scatters", 2, false, 1.0f, 1.0f, Mirror, false},
      {"no scattering, method 1", 1, true, 0.0f, 0.0f, Mirror, false},
      {"method 0", 0, true, 0.0f, 1.0f, Mirror, false},
      {"fully transparent, method 0", 0, true, 1.0f, 0.0f, v, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    WallTransparencies[0] = C.Transparency;
    WallScattering[0] = C.Scattering;
    TRun Run;
    TReflDirObj R(C.Method, Run.Geometry, Run.Walls, Run.Scattering);
    for (int i = 0; i < 20; ++i) {
      TPt3D d;
      bool Transmitted = !C.Transmitted;
      Reflect(R, v, d, Transmitted, C.ForceDiffuse);
      EXPECT_EQ(Transmitted, C.Transmitted);
      EXPECT_NEAR(d.x, C.Expected.x, 1e-15);
      EXPECT_NEAR(d.y, C.Expected.y, 1e-15);
      EXPECT_NEAR(d.z, C.Expected.z, 1e-15);
    }
  }
}

TEST_F(ReflRoom, RaySeedsGiveTheSameDirectionsInAnyOrder) {
  WallScattering[0] = 0.4f;
  WallTransparencies[0] = 0.3f;
  TRun Run;
  const TPt3D v = TPt3D(1, 2, -2) / 3.0;
  // Three reflections per ray, rays taken forwards by one object and backwards by another.
  auto Trace = [&](TReflDirObj& R, uint32_t Ray) {
    R.SetSeed(RayStreamSeed(TReflDirObj::ClassSeed, 1, 0, Ray));
    std::vector<TPt3D> Out(3);
    for (TPt3D& d : Out) {
      bool Transmitted = false;
      Reflect(R, v, d, Transmitted);
    }
    return Out;
  };
  TReflDirObj A(1, Run.Geometry, Run.Walls, Run.Scattering);
  TReflDirObj B(1, Run.Geometry, Run.Walls, Run.Scattering);
  std::vector<std::vector<TPt3D>> Forward(8), Backward(8);
  for (uint32_t Ray = 0; Ray < 8; ++Ray) Forward[Ray] = Trace(A, Ray);
  for (uint32_t Ray = 8; Ray-- > 0;) Backward[Ray] = Trace(B, Ray);
  EXPECT_EQ(Forward, Backward);
  EXPECT_NE(Forward[0], Forward[1]);
  // Objects made alike start alike.
  TLineSendDir L1(rtLambert, TPt3D(0, 0, 2)), L2(rtLambert, TPt3D(0, 0, 2));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(L1.GetDir(TPt3D(1, 0, 0)), L2.GetDir(TPt3D(1, 0, 0)));
}

// The scattering of the band group in force: an object that reflected in one group and is then
// set to another, by InitFreq or by its members, scatters as a fresh object of that group.
TEST_F(ReflRoom, ABandGroupSetLaterScattersAsAFreshObjectOfThatGroup) {
  WallScattering[0] = 0.4f;
  TRun Run;
  const TPt3D v = TPt3D(1, 2, -2) / 3.0;
  const auto Directions = [&](TReflDirObj& R) {
    R.SetSeed(RayStreamSeed(TReflDirObj::ClassSeed, 1, 0, 5));
    std::vector<TPt3D> Out(4);
    for (TPt3D& d : Out) {
      bool Transmitted = false;
      Reflect(R, v, d, Transmitted);
    }
    return Out;
  };
  struct Case {
    TScatterBandOption Option;
    int32_t Group;
  };
  const Case Cases[] = {{TScatterBandOption::nsBand8, 0},
                        {TScatterBandOption::nsBand8, 7},
                        {TScatterBandOption::nsBand4, 2},
                        {TScatterBandOption::nsBand1, 0}};
  std::vector<std::vector<TPt3D>> Fresh;
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Option) * 10 + C.Group);
    TReflDirObj New(1, Run.Geometry, Run.Walls, Run.Scattering);
    New.InitFreq(C.Option, C.Group);
    Fresh.push_back(Directions(New));
    for (const bool ByMembers : {false, true}) {
      TReflDirObj Used(1, Run.Geometry, Run.Walls, Run.Scattering);
      Used.InitFreq(TScatterBandOption::nsBand2, 1);
      Directions(Used);
      if (ByMembers) {
        Used.LateScatterBandOption = C.Option;
        Used.CurrentScatterBand = C.Group;
      } else {
        Used.InitFreq(C.Option, C.Group);
      }
      EXPECT_EQ(Directions(Used), Fresh.back()) << (ByMembers ? "members" : "InitFreq");
    }
  }
  // The groups do scatter differently, so a stale group would show.
  EXPECT_NE(Fresh[0], Fresh[1]);
}

// The cosine and sine of the polar angle come without the arc cosine: per draw they are those of
// the angle drawn from the same random number, and directions built from them follow the old
// angles' distribution over cells of equal solid angle, with the same moments.
TEST(PolarAngles, CosineAndSineFollowTheDrawnAngle) {
  constexpr int N = 200000, CosBins = 10, PhiBins = 8;
  for (const float Limit : {0.5f, 0.0f}) {  // Lambert, then uniform in angle
    SCOPED_TRACE(Limit);
    TRayDirObj Old(7), New(7), Other(11);
    double Worst = 0;
    // Per cell (cos² θ, φ) the counts of the old angles from another stream and of the new
    // cosines; and the sums of cos θ and cos² θ.
    std::vector<double> CountOld(CosBins * PhiBins), CountNew(CosBins * PhiBins);
    double SumOld[2] = {}, SumNew[2] = {};
    const auto Cell = [](double c, double Phi) {
      return std::min(static_cast<int>(c * c * CosBins), CosBins - 1) * PhiBins +
             std::min(static_cast<int>(Phi / (2 * std::numbers::pi) * PhiBins), PhiBins - 1);
    };
    for (int i = 0; i < N; ++i) {
      const double Theta = Old.RandomPolarAngle(0.2f, Limit);
      double c, s;
      New.RandomPolarCosSin(0.2f, Limit, c, s);
      Worst = std::max({Worst, std::fabs(c - std::cos(Theta)), std::fabs(s - std::sin(Theta))});
      const double PhiNew = 2 * std::numbers::pi * New.Random();
      Old.Random();
      const double ThetaOther = Other.RandomPolarAngle(0.2f, Limit);
      const double PhiOther = 2 * std::numbers::pi * Other.Random();
      const double cOther = std::cos(ThetaOther);
      ++CountOld[static_cast<std::size_t>(Cell(cOther, PhiOther))];
      ++CountNew[static_cast<std::size_t>(Cell(c, PhiNew))];
      SumOld[0] += cOther, SumOld[1] += cOther * cOther;
      SumNew[0] += c, SumNew[1] += c * c;
    }
    EXPECT_LT(Worst, 1e-6);
    // Two samples of equal size: chi-square with cells - 1 = 79 degrees of freedom (mean 79,
    // standard deviation 12.6).
    double Chi = 0;
    for (std::size_t k = 0; k < CountOld.size(); ++k)
      if (CountOld[k] + CountNew[k] > 0)
        Chi += (CountOld[k] - CountNew[k]) * (CountOld[k] - CountNew[k]) /
               (CountOld[k] + CountNew[k]);
    EXPECT_LT(Chi, 79 + 5 * 12.6);
    // The moments within five standard errors of their difference (var cos θ < 0.1).
    const double Tolerance = 5 * std::sqrt(2 * 0.1 / N);
    EXPECT_NEAR(SumNew[0] / N, SumOld[0] / N, Tolerance);
    EXPECT_NEAR(SumNew[1] / N, SumOld[1] / N, Tolerance);
    if (Limit > 0) {
      EXPECT_NEAR(SumNew[0] / N, 2.0 / 3, Tolerance) << "the Lambert mean of cos";
    }
  }
}

}  // namespace
}  // namespace telvo
