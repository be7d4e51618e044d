// The wall construction against closed forms: mass law, Helmholtz resonators, the random-incidence
// integral by a fine quadrature of the test's own, the list operations and the octave export.

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "core/MessageDlg.h"
#include "materials/walls/tests/WallTestHelpers.h"

namespace telvo {
namespace {

using namespace wall_tests;

// Restores normal incidence after a test that changed the angle.
struct TAngleScope {
  // The incidence angle lives in parameters shared by all constructions, so the scope must open
  // before the construction whose layers are to see the angle.
  explicit TAngleScope(double Degrees) { ImpCalcParameters().SetIncidenceAngleDeg(Degrees); }
  // Runs even when a failing ASSERT leaves the test early. It sets 0 and not the previous angle,
  // so an inner scope would also end the angle of an outer one.
  ~TAngleScope() { ImpCalcParameters().SetIncidenceAngleDeg(0); }
};

// The root of F between Lo and Hi by bisection (F changes sign there).
double Root(const std::function<double(double)>& F, double Lo, double Hi) {
  // Each step keeps the half in which the sign changes; 200 halvings shrink the bracket to the
  // resolution of a double. Without a sign change the result would simply drift to an end of the
  // bracket.
  for (int Step = 0; Step < 200; ++Step) {
    const double Mid = 0.5 * (Lo + Hi);
    (F(Lo) < 0) == (F(Mid) < 0) ? Lo = Mid : Hi = Mid;
  }
  return 0.5 * (Lo + Hi);
}

// The frequency of the largest absorption below Limit.
double PeakFrequency(const TWallConstruction& W, double Limit) {
  const TRealVector& a = W.AbsorptionCoefficient;
  const TRealVector& f = Grid().FrequencyVector;
  std::size_t Best = 0;
  // Relies on ascending frequencies: the scan stops at the first one not below Limit. Equal maxima
  // keep the lower frequency, and a Limit below the whole grid returns its first frequency.
  for (std::size_t i = 0; i < a.size() && f[i] < Limit; ++i)
    if (a[i] > a[Best]) Best = i;
  return f[Best];
}

std::unique_ptr<TLayer> AirGap(const TWallConstruction& W, double L) {
  return std::make_unique<TMediumLayer>(W.ApparentAngle, 1.204, C0(), mAir, L, "gap");
}

TEST(WallConstruction, MassLawOfALimpMembraneOnOpenAir) {
  TWallConstruction W;
  W.SetBacking(bAir);
  W.AddLayer(std::make_unique<TMembrane>(0, 800, 0.001, "foil"));
  for (int i : {0, 300, 935}) {
    // The surface mass is 800 * 0.001 = 0.8 kg/m2. With open air behind, zs = 1 + j omega m / Z0,
    // and 1 - |R|^2 becomes the expression below. At index 300, about 262 Hz, omega m / (2 Z0) is
    // 1.59 and the absorption 0.28; sound passing through counts as absorbed.
    const double wm = 2 * std::numbers::pi * Grid().FrequencyVector[i] * 0.8;
    EXPECT_NEAR(W.AbsorptionCoefficient[i], 1 / (1 + std::pow(wm / (2 * Z0()), 2)), 1e-12);
  }
}

TEST(WallConstruction, HelmholtzResonatorsPeakAtTheirResonance) {
  const double L = 0.05;
  // The first resonance lies below the gap's quarter-wave frequency.
  const double QuarterWave = C0() / (4 * L);
  auto Cot = [](double x) { return 1 / std::tan(x); };
  {  // A perforated panel over an air gap.
    const double D = 0.005, phi = 0.04, d = 0.003;
    // The end correction of one face: with sqrt(phi) = 0.2 the bracket is 0.7098 and delta about
    // 1.39 mm. Both faces count, so the air moving in a hole is d + 2 delta = 5.79 mm long.
    const double delta =
        (1 - 1.47 * std::sqrt(phi) + 0.47 * std::pow(phi, 1.5)) * std::numbers::pi * D / 8;
    TWallConstruction W;
    // Layers are added from the wall outwards, so the gap has to go in before the panel that
    // covers it.
    W.AddLayer(AirGap(W, L));
    auto Panel = std::make_unique<TSimplePerforatedPlate>(D, phi, d, "panel");
    Panel->SetFabricResistance(phi * Z0());  // a clear peak: about matched resistance
    W.AddLayer(std::move(Panel));
    // The resonance is where the mass reactance of the panel cancels the stiffness of the gap,
    // here near 608 Hz. The bracket ends below the pole of the cotangent at c / (2L) = 3432 Hz, so
    // the function rises through zero just once in it.
    const double f = Root(
        [&](double f) {
          const double w = 2 * std::numbers::pi * f;
          return w * 1.204 * (d + 2 * delta) / phi - Z0() * Cot(w * L / C0());
        },
        50, 3000);
    // PeakFrequency can only return grid points, which lie 2^(1/117), or about 0.6 percent, apart.
    // The 1 percent tolerance leaves room for that.
    EXPECT_NEAR(PeakFrequency(W, QuarterWave) / f, 1, 0.01) << f;
  }
  {  // A resistive membrane over an air gap.
    // The mass per area of the membrane below, 400 kg/m3 times 1 mm. The lighter gap cover of the
    // two would resonate higher; this one comes out near 414 Hz.
    const double m = 0.4;
    TWallConstruction W;
    W.AddLayer(AirGap(W, L));
    W.AddLayer(std::make_unique<TMembrane>(300, 400, 0.001, "membrane"));
    const double f = Root(
        [&](double f) {
          const double w = 2 * std::numbers::pi * f;
          return w * m - Z0() * Cot(w * L / C0());
        },
        50, 3000);
    EXPECT_NEAR(PeakFrequency(W, QuarterWave) / f, 1, 0.01) << f;
  }
}

TEST(WallConstruction, InfinitePanelAtAnAngle) {
  TAngleScope Angle(30);
  TWallConstruction W;
  W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 8000, 0.08, "wool"));
  W.CalculateRadiationImpedance();
  for (int i = 0; i < Grid().FrequencyCount; ++i) {
    // For an infinite panel the radiation impedance is real, 1 / cos(30 degrees) = 1.1547. The
    // revised absorption then has no imaginary part to correct for and must equal the classic one.
    ASSERT_NEAR(std::abs(W.RadiationImpedance[i] - 1 / std::cos(std::numbers::pi / 6)), 0, 1e-14);
    ASSERT_NEAR(W.RevisedAbsCoeff[i], W.AbsorptionCoefficient[i], 1e-12);
    // g, their ratio, is 1 within the quadrature.
    ASSERT_NEAR(W.StatisticalAbsorptionCoefficient[i] / W.PhysicalAbsorptionCoefficient2[i], 1, 1e-13);
  }
}

TEST(WallConstruction, NormalIncidenceReflectionFactor) {
  TWallConstruction W;
  W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 20000, 0.03, "wool"));
  for (int i : {10, 500, 900}) {
    const TComplex zs = W.SurfaceImpedance[i];
    EXPECT_NEAR(std::abs(W.ReflectionFactor[i] - (zs - 1.0) / (zs + 1.0)), 0, 1e-14);
  }
}

// The five layers of the benchmark, from the wall outwards.
void FiveLayers(TWallConstruction& W) {
  W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 9000, 0.05, "wool"));
  W.AddLayer(AirGap(W, 0.03));
  W.AddLayer(std::make_unique<TPerforatedPlate>(0.006, 0.03, 0.03, 0.012, "plate"));
  // The membrane takes the panel's size and the infinite flag when it is built, so a caller who
  // wants a finite panel sets them on W before calling FiveLayers.
  W.AddLayer(std::make_unique<TStiffMembrane>(W.ApparentAngle, W.IsInfinite, W.PanelLength(),
                                              W.PanelWidth(), 900, 3e9, 0.3, 0.02, 0.002, "membrane"));
  W.AddLayer(std::make_unique<TPorousFacing>(0.9, 100, 40000, 1.1, 0.001, "facing"));
}

TEST(WallConstruction, RandomIncidenceEqualsTheAngleIntegral) {
  for (bool Five : {false, true}) {
    SCOPED_TRACE(Five ? "five layers" : "porous layer");
    TWallConstruction W;
    if (Five)
      FiveLayers(W);
    else
      W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 15000, 0.06, "wool"));
    // A copy taken at normal incidence, before the loop below recalculates W at other angles.
    const TRealVector Diffuse = W.StatisticalAbsorptionCoefficient;
    // 2 * integral of alpha(theta) sin cos over [0, pi/2] by the midpoint rule, the absorption
    // at each angle from the construction's own update at that incidence.
    const int Steps = 600;
    TRealVector Sum(Diffuse.size(), 0.0);
    for (int s = 0; s < Steps; ++s) {
      // Midpoints run from 0.075 to 89.925 degrees, so the sum never touches 90 degrees, where 1 /
      // cos(theta) has no finite value.
      const double Theta = (s + 0.5) * (std::numbers::pi / 2) / Steps;
      ImpCalcParameters().SetIncidenceAngleDeg(Theta * 180 / std::numbers::pi);
      // Changing the shared angle alone does not refresh W; this call brings its absorption to the
      // new incidence before it is read.
      W.CalculateRadiationImpedance();
      for (std::size_t i = 0; i < Sum.size(); ++i)
        Sum[i] += 2 * W.AbsorptionCoefficient[i] * std::sin(Theta) * std::cos(Theta) *
                  (std::numbers::pi / 2) / Steps;
    }
    // Reset before the assertions, because a failing ASSERT returns from the test and would leave
    // the last angle set for whatever runs next. The second pass also has to start from normal
    // incidence.
    ImpCalcParameters().SetIncidenceAngleDeg(0);
    for (std::size_t i = 0; i < Sum.size(); i += 5) ASSERT_NEAR(Diffuse[i], Sum[i], 0.005) << i;
  }
}

TEST(WallConstruction, ResultsDoNotDependOnTheThreadCount) {
  auto Run = [](int Threads) {
    // The arena caps the threads that parallel work started inside it may use. The construction is
    // built and calculated within execute so that all of its work falls under the cap.
    tbb::task_arena Arena(Threads);
    TRealVector R;
    Arena.execute([&] {
      TWallConstruction W;
      W.SetPanelLength(1.2);
      W.IsInfinite = false;
      W.SetPanelWidth(0.6);
      FiveLayers(W);
      R = W.RevisedStatisticalAbsCoeff;
      R.insert(R.end(), W.PhysicalAbsorptionCoefficient2.begin(), W.PhysicalAbsorptionCoefficient2.end());
    });
    return R;
  };
  // Exact equality is intended: floating-point sums depend on the order of addition, so the
  // results match bit for bit only if that order does not vary with the number of threads.
  EXPECT_EQ(Run(1), Run(8));
}

TEST(WallConstruction, ListOperations) {
  TWallConstruction W;
  W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 10000, 0.05, "wool"));
  W.AddLayer(AirGap(W, 0.1));
  W.AddLayer(std::make_unique<TMembrane>(0, 500, 0.001, "foil"));
  EXPECT_DOUBLE_EQ(W.TotalThickness(), 0.151);
  const TRealVector Before = W.RevisedStatisticalAbsCoeff;
  // Moving a layer onto its own place must leave the results exactly as they were, while the real
  // move below changes them.
  W.MoveLayer(1, 1);
  EXPECT_EQ(W.RevisedStatisticalAbsCoeff, Before);
  W.MoveLayer(0, 1);
  EXPECT_EQ(W.Layer(1).Name(), "wool");
  EXPECT_NE(W.RevisedStatisticalAbsCoeff, Before);
  W.ReplaceLayer(2, std::make_unique<TMembrane>(0, 500, 0.003, "thicker"));
  EXPECT_DOUBLE_EQ(W.TotalThickness(), 0.153);
  W.DeleteLayer(0);
  EXPECT_EQ(W.NLayers(), 2);
  // Two layers are left, so index 2 is the first invalid one.
  EXPECT_THROW(W.DeleteLayer(2), std::out_of_range);
  EXPECT_THROW(W.MoveLayer(0, 5), std::out_of_range);
  W.SetBacking(bAir);
  W.SetPanelLength(1.2);
  // Emptying removes the layers but keeps the backing and the panel length set just before. The
  // surface impedance then reads 0, even with open air as backing.
  W.EmptyConstruction();
  EXPECT_EQ(W.NLayers(), 0);
  EXPECT_EQ(W.TotalThickness(), 0);
  EXPECT_EQ(W.Backing(), bAir);
  EXPECT_EQ(W.PanelLength(), 1.2);
  EXPECT_TRUE(W.IsInfinite);
  EXPECT_EQ(W.SurfaceImpedance[100], 0.0);
}

TEST(WallConstruction, LumpedLayersOnARigidWallGiveInfiniteImpedance) {
  TWallConstruction W;
  W.AddLayer(std::make_unique<TMembrane>(100, 500, 0.001, "foil"));
  // A lumped layer has no depth that could be compressed, and the rigid wall lets nothing move, so
  // pressure over velocity has no finite value. The check accepts infinity and NaN alike.
  EXPECT_FALSE(std::isfinite(std::abs(W.SurfaceImpedance[300])));
}

// One run of the export: the octave values put in, the replies given to the message boxes, and the
// values, flag and texts that must come out. Texts are compared in order and in full.
struct TExportCase {
  std::vector<double> Bands;  // the first bands; the rest 0.5
  std::vector<int> Answers;
  std::vector<float> Expected;
  bool ExportOK;
  std::vector<std::string> Texts;
};

TEST(WallConstruction, ExportDiffuseAbsCoeffsChecksValues) {
  const std::string Question = "Absorption values below 0.01. Change them to 0.01?";
  const std::string Negative = "Negative values have been truncated to 0.";
  const std::string High = "Some high absorption values have been truncated to 1.";
  // With mrNo, 1.3 is cut to 1 and -0.02 to 0, and both notes appear. With mrYes, -0.02 becomes
  // 0.01, so the negative note is dropped but its line break stays. Two low bands raise one
  // question only. mrCancel zeroes every checked band, even the acceptable 0.2.
  const std::vector<TExportCase> Cases = {
      {{1.3, -0.02}, {mrNo}, {1, 0}, true, {Question, Negative + "\n" + High}},
      {{1.3, -0.02}, {mrYes}, {1, 0.01f}, true, {Question, "\n" + High}},
      {{0.005, 0.005}, {mrYes}, {0.01f, 0.01f}, true, {Question}},
      {{0.2, 0.005}, {mrCancel}, {0, 0}, false, {Question}},
  };
  TWallConstruction W;
  W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 10000, 0.05, "wool"));
  for (const TExportCase& C : Cases) {
    TMessageRecorder::Scope Recorder;
    Recorder->Answers.assign(C.Answers.begin(), C.Answers.end());
    // The averages are overwritten by hand, so the checks see these values and not those of the
    // wool layer. 0.5 triggers no message.
    W.RevisedStatisticalAbsCoeff_OctAvg.assign(8, 0.5);
    for (std::size_t k = 0; k < C.Bands.size(); ++k) W.RevisedStatisticalAbsCoeff_OctAvg[k] = C.Bands[k];
    bool OK = true;
    const TSFreqArr R = W.ExportDiffuseAbsCoeffs(true, OK);
    EXPECT_EQ(OK, C.ExportOK);
    // The exported array counts bands from 1, so octave average k is found at k + 1.
    for (std::size_t k = 0; k < C.Expected.size(); ++k) EXPECT_FLOAT_EQ(R[static_cast<int>(k) + 1], C.Expected[k]);
    EXPECT_FLOAT_EQ(R[8], C.ExportOK ? 0.5f : 0.0f);
    EXPECT_EQ(Recorder->Texts(), C.Texts);
  }
  // Unchecked: the values as they are, ExportOK untouched.
  W.RevisedStatisticalAbsCoeff_OctAvg.assign(8, 1.7);
  bool OK = false;
  EXPECT_FLOAT_EQ(W.ExportDiffuseAbsCoeffs(false, OK)[3], 1.7f);
  EXPECT_FALSE(OK);
}

}  // namespace
}  // namespace telvo
