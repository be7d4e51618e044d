// What the point-response window computes without a window: the block-factor count, the
// parameter-bar axis rules, the decay curves of an energy file with a known decay, the zoomed
// decay-time estimate, the intensity stepping and frame, and the reflection paths with their
// image sources and stepping in a shoebox whose walls are known planes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "jobs/PointResponseView.h"

namespace telvo {
namespace {

constexpr float NegInf = -std::numeric_limits<float>::infinity();

TEST(PointResponseView, BlockFactorsFollowTheResolution) {
  EXPECT_EQ(LengthDecayReduceModTableFor(1), 6);
  EXPECT_EQ(LengthDecayReduceModTableFor(0.1), 9);
  EXPECT_EQ(LengthDecayReduceModTableFor(10), 3);
  EXPECT_EQ(LengthDecayReduceModTableFor(0.5), 7);  // 6.9
  EXPECT_EQ(DecayReduceModTable[5], 50);
}

TEST(PointResponseView, ParameterBarAxisRules) {
  TNameUnitNDec P;
  P.Name = "C(80)";
  P.GridMin = -5;
  P.GridMax = 15;
  const std::array<float, 8> Null = {NegInf, NegInf, NegInf, NegInf, NegInf, NegInf, NegInf, NegInf};
  TParameterBarAxis A = ParameterBarAxis(Null, P, false);
  EXPECT_FALSE(A.Automatic);
  EXPECT_NEAR(A.Max - A.Min, 0.11, 1e-6);  // span held at 0.1, plus 5 % on each side

  const std::array<float, 8> Wide = {10, 20, 30, 40, 50, 60, 55, 45};  // 50 dB apart
  A = ParameterBarAxis(Wide, P, false);
  EXPECT_FLOAT_EQ(A.Origin, 60 - 1.05f * 30);
  EXPECT_FLOAT_EQ(A.Max, 60 + 0.05f * 30);
  EXPECT_FALSE(A.UseOrigin);

  P.UseYOrigin = true;
  A = ParameterBarAxis(Wide, P, false);
  EXPECT_TRUE(A.Automatic && A.UseOrigin && A.Origin == 0);

  // The grid range applies when ticked, except to names beginning with "XI(" exactly.
  P.UseYOrigin = false;
  for (const auto& [Name, Grid] : {std::pair{"XI(1)", false}, {" XI(2)", false}, {"xi(1)", true}}) {
    P.Name = Name;
    A = ParameterBarAxis(Wide, P, true);
    EXPECT_EQ(A.Min == -5 && A.Max == 15, Grid) << Name;
  }
  P._Unit = "dB";
  EXPECT_EQ(ParameterBarTitle(P), "xi(1) (dB)");
  EXPECT_EQ(ParameterBarClickText("C(80) (dB)", 1.234f, 500), "C(80) (dB) = 1.23 at 500 Hz");
}

// An energy file of 301 slots of 1 ms whose band b decays by 60 dB in b / 4 s from 0 dB; the
// intensity points along +x with the energy.
TEnergyHistograms Decaying(bool WithIntensity) {
  TEnergyHistograms E;
  E.ShortestSRTime = 0.01;
  for (int k = 0; k <= 300; ++k) {
    TBandSingles L{}, X{}, Z{};
    for (int b = 1; b <= 8; ++b) {
      L[b - 1] = static_cast<float>(-60.0 * k * 0.001 / (b / 4.0));
      X[b - 1] = static_cast<float>(std::pow(10.0, L[b - 1] / 10));
    }
    E.Log10EnergyHistogram.push_back(L);
    E.SumEnergyHistogram.push_back(L);
    E.CorrectedEnergyHistogram.push_back(L);
    if (WithIntensity) {
      E.X.push_back(X);
      E.Y.push_back(Z);
      E.Z.push_back(Z);
    }
  }
  return E;
}

TEST(PointResponseView, DecayCurvesOfAKnownDecay) {
  TDecayCurveInput In;
  In.Mode = TDecayCurveTypeInDisplay::dctSelectedFreq;
  In.Band = 5;
  In.BlockFactor = 50;
  In.SpeedOfSound = 340;
  const TDecayCurves C = MakeDecayCurves(Decaying(true), In);
  ASSERT_EQ(C.Series.size(), 5u);
  EXPECT_EQ(C.Series[0].Title, "E, Simulated");
  EXPECT_EQ(C.Series[4].Title, "I, Integrated");
  const auto& S = C.Series[0].Points;
  ASSERT_EQ(S.size(), 6u);  // 301 slots: six whole blocks, the last partial one adds no point
  for (size_t j = 0; j < S.size(); ++j) EXPECT_NEAR(S[j].x, 0.05 * j - 0.01, 1e-12);
  EXPECT_EQ(C.Title, "Decay curves at 1000 Hz");
  EXPECT_EQ(C.SubTitle, "(time resolution: 50 ms (c x t = 17.00 metres))");
  EXPECT_EQ(C.BottomTitle, "Time (seconds rel. direct sound)");
  ASSERT_EQ(C.IntensityXYZ.size(), 7u);  // ceil(301 / 50)
  EXPECT_EQ(C.IntensityXYZ[6].x, 0);
  EXPECT_DOUBLE_EQ(C.IntensityNorm[0], 1);
  // The intensity falls from the first block on: the first block is the first peak.
  EXPECT_EQ(C.FirstValidIntensityIndex, 0);

  In.RelativeTimeAxis = false;
  In.Mode = TDecayCurveTypeInDisplay::dctAllFreq;
  const TDecayCurves A = MakeDecayCurves(Decaying(false), In);
  EXPECT_EQ(A.BottomTitle, "Time (seconds)");
  ASSERT_EQ(A.Series.size(), 8u);
  EXPECT_DOUBLE_EQ(A.Series[0].Points[0].x, 0.0005);
  EXPECT_DOUBLE_EQ(A.BottomMax, 0.3);
  // The slowest band (8: 60 dB in 2 s) holds the maximum: it never falls 60 dB below the top,
  // so the axis reaches down to its last value.
  EXPECT_FLOAT_EQ(static_cast<float>(A.LeftMin), static_cast<float>(-60.0 * 0.3 / 2));
  EXPECT_TRUE(A.IntensityXYZ.empty());

  // Build-up: the energy lost since the start, relative to the first level; nothing is lost in
  // the first slot (log of 0), nearly all of band 1 by 0.3 s.
  In.Mode = TDecayCurveTypeInDisplay::dctDecayBuildUp;
  const TDecayCurves B = MakeDecayCurves(Decaying(false), In);
  EXPECT_EQ(B.Title, "Sound built-up curves");
  EXPECT_EQ(B.Series[0].Title, "63 Hz");
  EXPECT_DOUBLE_EQ(B.Series[0].Points[0].y, -9990);
  EXPECT_NEAR(B.Series[0].Points.back().y, 0, 1e-4);
  EXPECT_NEAR(B.LeftMin, 10 * std::log10(1 - std::pow(10.0, -0.024)), 1e-4);  // slot 2, band 1
  EXPECT_EQ(B.LeftMax, 1);
}

TEST(PointResponseView, ZoomedDecayEstimate) {
  // 60 dB per second in points 0.01 s apart, with one point off the line.
  std::vector<TChartPoint> P;
  for (int k = 0; k < 60; ++k) P.push_back({k * 0.01, -0.6 * k});
  P[40].y += 3;
  int32_t i = 0, d = 0;
  ZoomedDecayRange(P, {0.045, 0.455, -30, -2}, i, d);
  EXPECT_EQ(i, 5);   // the first point of the window, below its top
  EXPECT_EQ(d, 46);  // the first point right of the window's edge
  // Above 25 steps the least-squares slope: the offset point moves it slightly.
  const double T = ZoomedDecayTime(P, i, d, 0.01);
  EXPECT_GT(std::abs(T - 1.0), 1e-4);
  EXPECT_NEAR(T, 1.0, 0.02);
  P[40].y -= 3;
  EXPECT_NEAR(ZoomedDecayTime(P, i, d, 0.01), 1.0, 1e-9);
  // 25 steps or fewer: the two end points alone.
  P[20].y += 3;
  EXPECT_NEAR(ZoomedDecayTime(P, 0, 25, 0.01), 1.0, 1e-9);
  // A flat part gives no estimate.
  std::vector<TChartPoint> Flat(40, TChartPoint{0, -10});
  EXPECT_EQ(ZoomedDecayTime(Flat, 0, 10, 0.01), 0);
  EXPECT_EQ(ZoomedDecayTime(Flat, 0, 30, 0.01), 0);
  EXPECT_EQ(ZoomedDecayLine(-3, -27.5, 1.234), "Zoomed decay T(-3, -27.5)=1.23 s");
}

TEST(PointResponseView, FindIntensitySteps) {
  struct TCase {
    std::vector<double> A;
    int32_t First, Index;
    uint8_t Mode;
    bool Found;
    int32_t Result;
  };
  const std::vector<double> Peaks = {0.2, 0.5, 0.3, 0.1, 0.4, 1.0, 0.6, 0.2};
  const TCase Cases[] = {
      {{0.5, 1, 0, 1, 0.5}, 0, 2, 0, true, 1},  // nearest present: the lower of two at distance 1
      {Peaks, 0, 2, 3, true, 5},                // down to the valley at 3, up to the peak at 5
      {Peaks, 0, 4, 4, true, 0},                // back over the valley at 3; a walk that
                                                // reaches block 0 ends there
      {Peaks, 0, 6, 4, true, 5},                // backwards from 6 the level first rises: 5
      {Peaks, 0, 0, 4, false, 0},               // mode 4 at block 0: not found, unchanged
      {{0.4, 0, 0.3}, 0, 1, 2, true, 0},        // mode 2 from block 1 finds block 0
      {{0.4, 0, 0.3}, 0, 1, 1, true, 2},
      {Peaks, 4, 1, 1, true, 4},                // raised to FirstIndex
      {{}, 0, 0, 0, false, 0},
  };
  for (const TCase& C : Cases) {
    int32_t Index = C.Index;
    double L = 99;
    EXPECT_EQ(FindIntensity(C.A, C.First, Index, C.Mode, L, 10), C.Found) << int(C.Mode);
    EXPECT_EQ(Index, C.Result) << int(C.Mode) << " from " << C.Index;
    if (!C.A.empty() && (C.Found || Index != C.Index)) {
      EXPECT_DOUBLE_EQ(L, 10 * std::log10(10 * C.A[static_cast<size_t>(Index)]));
    }
  }
}

TEST(PointResponseView, IntensityFrameTurnsTowardsTheSource) {
  const auto Near = [](const TPt3D& A, const TPt3D& B) {
    return std::abs(A.x - B.x) < 1e-6 && std::abs(A.y - B.y) < 1e-6 && std::abs(A.z - B.z) < 1e-6;
  };
  // Without a towards-source the first axis is -x of the room.
  EXPECT_TRUE(Near(IntensityToRoom({1, 0, 0}, {-1, 0, 0}), {-1, 0, 0}));
  EXPECT_TRUE(Near(IntensityToRoom({0, 1, 0}, {-1, 0, 0}), {0, -1, 0}));
  EXPECT_TRUE(Near(IntensityToRoom({1, 0, 0}, {0, 2, 0}), {0, 1, 0}));
  EXPECT_TRUE(Near(IntensityToRoom({0, 0, 1}, {0, 2, 0}), {0, 0, 1}));
}

// A 6 x 4 x 3 m box: walls 0..5 are x = 0, x = 6, y = 0, y = 4, z = 0, z = 3.
TWallPlanes BoxPlanes() {
  static const double Level[6] = {0, 6, 0, 4, 0, 3};
  TWallPlanes W;
  W.Normal = [](int32_t Wall) {
    TPt3D N;
    (Wall / 2 == 0 ? N.x : Wall / 2 == 1 ? N.y : N.z) = 1;
    return N;
  };
  W.Intersect = [](const TPt3D& S, const TPt3D& D, int32_t Wall, TPt3D& P) {
    const double s[3] = {S.x, S.y, S.z}, d[3] = {D.x, D.y, D.z};
    const int a = Wall / 2;
    const double t = (Level[Wall] - s[a]) / d[a];
    P = TPt3D(S.x + t * D.x, S.y + t * D.y, S.z + t * D.z);
    return t;
  };
  return W;
}

TFullEarlyReflDataWithSourceAndDiffData Refl(TPt3D Dir, std::vector<int32_t> Walls, float Time) {
  TFullEarlyReflDataWithSourceAndDiffData R;
  const double L = std::sqrt(Dir.x * Dir.x + Dir.y * Dir.y + Dir.z * Dir.z);
  R.Refl.RadiatedDir = TSPt3D(static_cast<float>(Dir.x / L), static_cast<float>(Dir.y / L),
                              static_cast<float>(Dir.z / L));
  R.Refl.Order = static_cast<uint8_t>(Walls.size());
  R.Refl.Time = Time;
  for (size_t k = 0; k < Walls.size(); ++k) R.Walls[k] = Walls[k];
  R.UserSourceNum = 7;
  return R;
}

TEST(PointResponseView, PathsEndInTheirImageSources) {
  const TPt3D S(1, 1, 1), Rc(3, 1, 1);
  // Floor: image source (1, 1, -1). Floor then ceiling: the source mirrored in both, (1, 1, 7),
  // reached by leaving the source along (1, 0, -3).
  struct TCase {
    TPt3D Dir;
    std::vector<int32_t> Walls;
    TPt3D Image;
  };
  for (const TCase& C : {TCase{{1, 0, -1}, {4}, {1, 1, -1}}, TCase{{1, 0, -3}, {4, 5}, {1, 1, 7}}}) {
    const TReflectionPath P = BuildReflectionPath(Refl(C.Dir, C.Walls, 0.08f), 3, S, Rc, 0.006, BoxPlanes());
    const double L = std::sqrt((Rc.x - C.Image.x) * (Rc.x - C.Image.x) + (Rc.z - C.Image.z) * (Rc.z - C.Image.z));
    const size_t o = C.Walls.size();
    EXPECT_NEAR(P.SumReflPathLength[o + 1], L, 1e-5);
    EXPECT_NEAR(P.IMS.Pt.x, C.Image.x, 1e-5);
    EXPECT_NEAR(P.IMS.Pt.y, C.Image.y, 1e-5);
    EXPECT_NEAR(P.IMS.Pt.z, C.Image.z, 1e-5);
    EXPECT_EQ(P.ReflSurfaces[1], C.Walls[0]);
    EXPECT_EQ(P.ReflSurfaces[0], -1);
    EXPECT_TRUE(P.IMS.DelayMoreThan50Ms);
    EXPECT_EQ(P.IMS.IdNo, 3);
  }
  const TReflectionPath P = BuildReflectionPath(Refl({1, 0, -1}, {4}, 0.01f), 0, S, Rc, 0.006, BoxPlanes());
  EXPECT_FALSE(P.IMS.DelayMoreThan50Ms);
  using TLines = std::vector<std::pair<std::string, std::string>>;
  const auto UserNo = [](int32_t Wall) { return Wall + 1; };
  EXPECT_EQ(PathBoxLines(P, -1, 0, 343, "m", false, UserNo),
            (TLines{{"Source:", "7"}, {"Surface:", "*Source*"}, {"Refl.: ", ""},
                    {"Path <m>: ", "0.00"}, {"Time <ms>: ", "0 (0)"}}));
  EXPECT_EQ(PathBoxLines(P, 0, 0.002, 343, "m", false, UserNo)[1].second, "5");
  const TLines Last = PathBoxLines(P, 1, 0.002, 2 * std::sqrt(2.0) / 0.01, "m", true, UserNo);
  EXPECT_EQ(Last, (TLines{{"Source:", "7"}, {"Path <m>: ", "2.83"}, {"Time <ms>: ", "10 (8)"}}));
}

TEST(PointResponseView, SteppingThroughAllPaths) {
  TReflectionStepper St;
  St.ReflCount = 2;
  St.OrderOf = [](int32_t i) { return i; };  // the direct sound, then a first-order path
  St.SetMode(TReflectionMode::rmAllReflections);
  EXPECT_EQ(St.Current(), 1);
  EXPECT_EQ(St.CurrentReflOrder, 1);
  EXPECT_TRUE(St.ShowDiffraction);
  // Back from the diffraction lines hides them without moving.
  EXPECT_FALSE(St.Back(false));
  EXPECT_FALSE(St.ShowDiffraction);
  EXPECT_EQ(St.CurrentReflOrder, 1);
  std::vector<std::pair<int32_t, int32_t>> Seen;
  while (St.Back(false)) Seen.emplace_back(St.Current(), St.CurrentReflOrder);
  EXPECT_EQ(Seen, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {1, -1}, {0, -1}}));
  EXPECT_EQ(St.Signal, OriginOfPathText);
  Seen.clear();
  while (St.Forward(false)) Seen.emplace_back(St.Current(), St.CurrentReflOrder);
  EXPECT_EQ(Seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {1, 1}}));
  // Past the last path: first the diffraction lines (no signal), then the end.
  EXPECT_TRUE(St.Signal.empty());
  EXPECT_TRUE(St.ShowDiffraction);
  EXPECT_FALSE(St.Forward(false));
  EXPECT_EQ(St.Signal, EndOfPathText);

  // Whole paths at a time through the reflectogram's list.
  TReflectionStepper L;
  L.ReflCount = 5;
  L.DisplayList = {1, 4};
  L.OrderOf = [](int32_t i) { return i == 4 ? 2 : 1; };
  L.SetMode(TReflectionMode::rmSelectedReflections);
  EXPECT_EQ(L.Current(), 4);
  EXPECT_FALSE(L.ShowDiffraction);
  EXPECT_TRUE(L.Back(true));
  EXPECT_EQ(L.Current(), 4);
  EXPECT_TRUE(L.Back(true));
  EXPECT_EQ(L.Current(), 1);
  EXPECT_EQ(L.CurrentReflOrder, -1);
  EXPECT_FALSE(L.Back(true));
  EXPECT_EQ(L.Signal, OriginOfPathText);
}

TEST(PointResponseView, TimeScales) {
  bool Force = false;
  for (const auto& [Res, First, Forced] :
       {std::tuple{0.0005f, 0.002f, false}, {0.0001f, 0.002f, false}, {0.005f, 0.005f, true},
        {0.0003f, 0.0021f, true}, {0.001f, 0.002f, false}}) {
    const std::vector<float> S = IntensityTimeSteps(Res, 1.0f, Force);
    ASSERT_FALSE(S.empty());
    EXPECT_NEAR(S[0], First, 1e-7) << Res;
    EXPECT_EQ(Force, Forced) << Res;
    EXPECT_LE(S.size(), 11u);
  }
  float Step = 1;
  int32_t N = 0;
  ReflectogramTimeSteps(0.01, 0.0105, Step, N);  // all within 1 ms
  EXPECT_EQ(Step, 0);
  EXPECT_EQ(N, 1);
  ReflectogramTimeSteps(0.01, 0.09, Step, N);
  EXPECT_GT(Step, 0);
  EXPECT_LE(N, 11);
  EXPECT_GE(N * Step, 0.08f);
  EXPECT_EQ(TimeClassOf(TIntensityTimeScale::itsMusic, 0.05).Label, "20-80 ms");
  EXPECT_EQ(TimeClassOf(TIntensityTimeScale::itsSpeech, 0.01).ColourIndex, 2);
  EXPECT_EQ(TimeClassOf(TIntensityTimeScale::itsStudio, 1.0).Index, 3);
  EXPECT_EQ(AutoIntensityColourIndex({0.002f, 0.004f, 0.008f}, 0.005), 2);
  EXPECT_EQ(AutoIntensityColourIndex({0.002f, 0.004f, 0.008f}, 0.001), 1);
}

}  // namespace
}  // namespace telvo
