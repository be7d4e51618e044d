/*
 * Checks where the decay analysis cuts a squared response off, using synthetic decays whose
 * meeting point with the noise is known by calculation. DecayInNoise builds the values and Analyse
 * runs the analysis on an inclusive index range, collecting its outputs in a TResult. Further
 * cases cover ranges that are too short, noise alone and a decay that never reaches a noise floor.
 * The last test covers the line fit and the band level.
 */
#include "measurement/DecayAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/Exceptions.h"

using namespace telvo;

namespace {

constexpr int AnalysisRate = 44100;

// Squared samples of an exponential decay (DecayRate dB/s from 0 dB) in Gaussian noise of
// NoiseDb, with a little rest of silence before the peak at sample 0.
std::vector<float> DecayInNoise(double DecayRate, double NoiseDb, double Seconds, uint32_t Seed) {
  // A fixed seed repeats the values on one platform, but normal_distribution may differ between
  // standard libraries, so the tolerances must not be tuned to one sequence.
  std::mt19937 Gen(Seed);
  std::normal_distribution<double> G(0, 1);
  // Divided by 20 because this is an amplitude that is squared later: -50 dB gives 0.00316, a
  // power of 1e-5.
  const double Noise = std::pow(10.0, NoiseDb / 20);
  std::vector<float> V(static_cast<size_t>(Seconds * AnalysisRate));
  for (size_t i = 0; i < V.size(); ++i) {
    const double t = static_cast<double>(i) / AnalysisRate;
    const double S = std::pow(10.0, -DecayRate * t / 20) * G(Gen) + Noise * G(Gen);
    V[i] = static_cast<float>(S * S);
  }
  // Set after the loop to replace the random value. Analyse derives its level argument from the
  // same 2, so change both together.
  V[0] = 2;  // the peak
  return V;
}

// The -7 values are ones the analysis would not produce in these tests, so finding them afterwards
// shows that an output was not written.
struct TResult {
  bool Ran = false, DecayOK = false, NoiseFloorOK = false;
  int Truncation = -7;
  float Noise = -7;
};

TResult Analyse(const std::vector<float>& V, int First, int Last, int Band) {
  TResult R;
  R.Ran =
      AnalyseDecayOfSquaredResponse(V, First, Last, AnalysisRate, Band, 10 * std::log10(2.0F) - 150,
                                    140, R.DecayOK, R.NoiseFloorOK, R.Truncation, R.Noise);
  return R;
}

}  // namespace

TEST(DecayAnalysisTest, TruncatesWhereTheDecayMeetsTheNoise) {
  const struct {
    double DecayRate, NoiseDb;
  } Cases[] = {{60, -50}, {30, -45}, {120, -60}, {60, -35}};
  for (const auto& C : Cases) {
    const auto V = DecayInNoise(C.DecayRate, C.NoiseDb, 3.0, 7);
    const TResult R = Analyse(V, 0, static_cast<int>(V.size()) - 1, 0);
    SCOPED_TRACE(::testing::Message() << C.DecayRate << " dB/s, noise " << C.NoiseDb << " dB");
    ASSERT_TRUE(R.Ran);
    EXPECT_TRUE(R.DecayOK);
    EXPECT_TRUE(R.NoiseFloorOK);
    // Decay power equals noise power at -NoiseDb / DecayRate seconds.
    const double Crossing = -C.NoiseDb / C.DecayRate;
    // For 60 dB/s and -50 dB the crossing is at 0.833 s, with a tolerance of 0.052 s.
    EXPECT_NEAR(R.Truncation / static_cast<double>(AnalysisRate), Crossing, 0.05 * Crossing + 0.01);
    EXPECT_NEAR(R.Noise, C.NoiseDb, 1.0);
  }
}

TEST(DecayAnalysisTest, RangesTooShortForTheAnalysis) {
  const auto V = DecayInNoise(60, -50, 0.1, 1);
  TResult R = Analyse(V, 10, 13, 0);  // four samples: runs
  EXPECT_TRUE(R.Ran);
  R = Analyse(V, 10, 12, 0);  // three samples
  EXPECT_FALSE(R.Ran);
  EXPECT_FALSE(R.NoiseFloorOK);
  // Less than two 10 ms intervals: the outputs stay untouched.
  R = Analyse(V, 0, 800, 0);
  // The range holds 801 values, fewer than two intervals of 441. The analysis still reports that
  // it ran.
  EXPECT_TRUE(R.Ran);
  EXPECT_FALSE(R.DecayOK);
  EXPECT_TRUE(R.NoiseFloorOK);
  EXPECT_EQ(R.Truncation, -7);
  EXPECT_EQ(R.Noise, -7);
  // A range outside the values is refused.
  R = Analyse(V, 0, static_cast<int>(V.size()), 0);
  // The last index is inclusive, so V.size() is already one past the end.
  EXPECT_FALSE(R.Ran);
}

TEST(DecayAnalysisTest, NoiseOnlyHasNoDecay) {
  auto V = DecayInNoise(60, -20, 1.0, 3);
  // Replaces all but the peak by a level that repeats every seven samples and varies by about 0.25
  // dB, so there is no slope to find.
  for (size_t i = 1; i < V.size(); ++i) V[i] = static_cast<float>(0.01 * (1 + (i % 7) * 0.01));
  const TResult R = Analyse(V, 0, static_cast<int>(V.size()) - 1, 0);
  EXPECT_TRUE(R.Ran);
  EXPECT_FALSE(R.DecayOK);
  EXPECT_FALSE(R.NoiseFloorOK);
  EXPECT_EQ(R.Truncation, 0);
}

TEST(DecayAnalysisTest, DecayWithoutNoiseFloorEndsAtTheBandsLastIndex) {
  // The decay falls 80 dB in 2 s and stays far above noise at -200 dB.
  const auto V = DecayInNoise(40, -200, 2.0, 5);
  const int N = static_cast<int>(V.size());
  for (const int Band : {0, 1, 8}) {
    const TResult R = Analyse(V, 0, N - 1, Band);
    // The allowance halves with each band: for N = 88200 it is 2305 samples in band 1 and 18 in
    // band 8.
    const int Allowance = Band == 0 ? 0 : static_cast<int>(std::nearbyint(0.052267 * N / (1 << Band)));
    EXPECT_TRUE(R.Ran) << Band;
    EXPECT_FALSE(R.NoiseFloorOK) << Band;
    EXPECT_EQ(R.Truncation, N - 1 - Allowance) << Band;
    EXPECT_FLOAT_EQ(R.Noise, 10 * std::log10(2.0F) - 150) << Band;
  }
}

TEST(DecayAnalysisTest, LeastSquaresLineFit) {
  long double A = 0, B = 0, R = 0;
  const std::vector<double> X = {0, 1, 2, 3}, Y = {1, 3, 5, 7};
  LeastSquaresLineFit(X, Y, A, B, R);
  EXPECT_NEAR(static_cast<double>(A), 1, 1e-12);
  EXPECT_NEAR(static_cast<double>(B), 2, 1e-12);
  EXPECT_NEAR(static_cast<double>(R), 1, 1e-12);
  // A single point gives a level line through it, with a slope of 0 and a correlation of 1.
  LeastSquaresLineFit(std::vector<double>{4}, std::vector<double>{9}, A, B, R);
  EXPECT_EQ(A, 9);
  EXPECT_EQ(B, 0);
  EXPECT_EQ(R, 1);
  try {
    LeastSquaresLineFit(std::vector<double>{2, 2}, std::vector<double>{1, 3}, A, B, R);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "LeastSquares() Error - X Values cannot all be the same");
  }
  EXPECT_THROW(LeastSquaresLineFit(X, std::vector<double>{1, 2}, A, B, R), Exception);
  float Level = 0;
  BandLevelOfRange(std::vector<float>{1, 2, 3, 4}, 1, 2, Level);
  // Both ends count and the values are summed, not averaged: 2 + 3 = 5, or 6.99 dB.
  EXPECT_NEAR(Level, 10 * std::log10(5.0), 1e-5);
}
