#include "calc/DecayRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace telvo {
namespace {

// The energy per bin of an exponential decay of reverberation time T (decay constant 13.82 / T),
// each bin holding the exact integral over its interval, so the Schroeder curve is exact at the
// bin edges and the closed forms hold without discretisation error.
TDynSignalArr ExponentialHistogram(double T, double Step, int Bins) {
  const double K = 13.82 / T;
  TDynSignalArr H(static_cast<std::size_t>(Bins));
  for (int i = 0; i < Bins; ++i)
    H[static_cast<std::size_t>(i)] =
        static_cast<float>(std::exp(-K * i * Step) * (1 - std::exp(-K * Step)) / K);
  return H;
}

TDynSignalArr ToDecibels(const TDynSignalArr& Curve) {
  TDynSignalArr Db(Curve.size());
  for (std::size_t i = 0; i < Curve.size(); ++i) Db[i] = 10 * std::log10(Curve[i]);
  return Db;
}

TEST(DecayRoutinesTest, ExponentialDecayMeetsClosedForms) {
  constexpr double Step = 0.0005;
  struct Case {
    double T;
  };
  for (const Case C : {Case{0.4}, Case{0.8}, Case{1.5}, Case{3.0}}) {
    SCOPED_TRACE(::testing::Message() << "T = " << C.T);
    const int Bins = static_cast<int>(1.6 * C.T / Step);  // down to about -96 dB
    TDynSignalArr Curve = ExponentialHistogram(C.T, Step, Bins);
    bool Correctable = false;
    double Missing = -1;
    BackwardIntegrateDecay(Bins - 1, Bins - 1, 1, Curve, true, 0, 0, Correctable, Missing);
    EXPECT_TRUE(Correctable);
    EXPECT_LT(Missing, 1e-8 * Curve[0]);

    const TDynSignalArr Db = ToDecibels(Curve);
    struct Range {
      const char* Name;
      float Level1, Level2;
    };
    for (const Range R : {Range{"EDT", 0, 10}, Range{"T20", 5, 25}, Range{"T30", 5, 35}}) {
      float Xi = 0, T = 0;
      CalcDecayRegression(Db, 0, Bins, Xi, T, static_cast<float>(Step), R.Level1, R.Level2);
      EXPECT_NEAR(T, C.T, 0.002 * C.T) << R.Name;
      EXPECT_GE(Xi, 0) << R.Name;
      EXPECT_LT(Xi, 0.05) << R.Name;  // per mille
    }

    // Clarity, definition and centre time follow from the integrated curve alone.
    const double S0 = Curve[0];
    const double S50 = Curve[static_cast<std::size_t>(std::lround(0.05 / Step))];
    const double S80 = Curve[static_cast<std::size_t>(std::lround(0.08 / Step))];
    EXPECT_NEAR(10 * std::log10((S0 - S80) / S80),
                10 * std::log10(std::exp(13.82 * 0.08 / C.T) - 1), 0.005);
    EXPECT_NEAR((S0 - S50) / S0, 1 - std::exp(-13.82 * 0.05 / C.T), 1e-5);
    double Moment = S0 / 2;  // bin centres
    for (int i = 1; i < Bins; ++i) Moment += Curve[static_cast<std::size_t>(i)];
    EXPECT_NEAR(Moment * Step / S0, C.T / 13.82, 1e-4 * C.T);
  }
}

TEST(DecayRoutinesTest, TruncatedDecayIsExtendedByTheEstimatedTail) {
  constexpr double Step = 0.001, T = 1.0;
  const int Full = 2000, Last = 500;  // cut at about -35 dB
  const TDynSignalArr Whole = ExponentialHistogram(T, Step, Full);
  double Total = 0, Kept = 0;
  for (int i = 0; i < Full; ++i) Total += Whole[static_cast<std::size_t>(i)];
  for (int i = 0; i <= Last; ++i) Kept += Whole[static_cast<std::size_t>(i)];

  TDynSignalArr Curve(Whole.begin(), Whole.begin() + 1000);
  bool Correctable = false;
  double Missing = 0;
  BackwardIntegrateDecay(Last, 999, 1, Curve, true, 0, 0, Correctable, Missing);
  ASSERT_TRUE(Correctable);
  // The estimate recovers most of the cut-off tail, never more than it.
  EXPECT_GT(Missing, 0.5 * (Total - Kept));
  EXPECT_LT(Missing, Total - Kept);
  EXPECT_NEAR(Curve[0], Kept + Missing, 1e-6 * Curve[0]);
  // The extension keeps falling from the estimated tail on.
  for (int j = Last + 1; j < 1000; ++j)
    EXPECT_LT(Curve[static_cast<std::size_t>(j)], Curve[static_cast<std::size_t>(j - 1)]);
  EXPECT_NEAR(Curve[Last], Whole[Last] + Missing, 1e-6 * Curve[Last]);

  // Without the estimate nothing is added and nothing after Last is touched.
  TDynSignalArr Plain(Whole.begin(), Whole.begin() + 1000);
  BackwardIntegrateDecay(Last, 999, 1, Plain, false, 0, 0, Correctable, Missing);
  EXPECT_FALSE(Correctable);
  EXPECT_EQ(Missing, 0);
  EXPECT_NEAR(Plain[0], Kept, 1e-6 * Kept);
  EXPECT_EQ(Plain[Last + 1], Whole[Last + 1]);
}

TEST(DecayRoutinesTest, TailCannotBeEstimated) {
  bool Correctable = true;
  double Missing = 1;
  // Too short a curve: the quarter-length window is under ten blocks (Round(37 / 4) = 9), or
  // under ten times the smallest block.
  struct Case {
    int Last, MinBlock;
  };
  for (const Case C : {Case{37, 1}, Case{400, 11}}) {
    TDynSignalArr Short = ExponentialHistogram(0.5, 0.001, C.Last + 1);
    BackwardIntegrateDecay(C.Last, C.Last, C.MinBlock, Short, true, 0, 0, Correctable, Missing);
    EXPECT_FALSE(Correctable) << C.Last;
    EXPECT_EQ(Missing, 0) << C.Last;
  }
  // A response that has ended before its last half: nothing left to extrapolate from.
  TDynSignalArr Ended(400, 0.0f);
  Ended[0] = Ended[1] = 1;
  BackwardIntegrateDecay(399, 399, 1, Ended, true, 0, 0, Correctable, Missing);
  EXPECT_FALSE(Correctable);
  EXPECT_EQ(Missing, 0);
  EXPECT_FLOAT_EQ(Ended[0], 2);

  TDynSignalArr Empty;
  EXPECT_THROW(BackwardIntegrateDecay(0, 0, 1, Empty, true, 0, 0, Correctable, Missing),
               std::invalid_argument);
}

TEST(DecayRoutinesTest, SteadyNoiseIsTakenOutOfAMeasuredDecay) {
  // A decay over a steady floor of 1e-6 per bin; removing the floor leaves a straight decay.
  constexpr double Step = 0.001, T = 0.5;
  const int Bins = 600;
  TDynSignalArr H = ExponentialHistogram(T, Step, Bins);
  const float Floor = 1e-9f;
  for (float& V : H) V += Floor;
  bool Correctable = false;
  double Missing = 0;
  BackwardIntegrateDecay(Bins - 1, Bins - 1, 1, H, false, Floor, 1, Correctable, Missing);
  float Xi = 0, T30 = 0;
  CalcDecayRegression(ToDecibels(H), 0, Bins, Xi, T30, static_cast<float>(Step), 5, 35);
  EXPECT_NEAR(T30, T, 0.01 * T);
}

TEST(DecayRoutinesTest, RegressionFailures) {
  float Xi = 0, T = 0;
  // Never falls by Level2: the second crossing stays at 0.
  const TDynSignalArr Shallow = {0, -1, -2, -3, -4, -5, -6, -7, -8, -9};
  CalcDecayRegression(Shallow, 0, 10, Xi, T, 0.01f, 2, 35);
  EXPECT_EQ(T, -INFINITY);
  EXPECT_EQ(Xi, -INFINITY);
  // A flat curve never crosses at all.
  CalcDecayRegression(TDynSignalArr(50, -3.0f), 0, 50, Xi, T, 0.01f, 5, 35);
  EXPECT_EQ(T, -INFINITY);

  float Position = -1;
  FindLevelCrossing(Shallow, 3, 10, Position, 2.5f);
  EXPECT_FLOAT_EQ(Position, 5.5f);
  FindLevelCrossing(Shallow, 10, 10, Position, 1);
  EXPECT_EQ(Position, 0);
}

TEST(DecayRoutinesTest, DietschEcho) {
  constexpr float Step = 0.001f;
  float BlockTime = 0;
  int Length = 0;
  TDynSignalArr Curve;
  // Fewer than two 9-ms blocks after the direct sound.
  const TDynSignalArr Short(18, 1.0f);
  EXPECT_EQ(CalcDietschEcho(Short, BlockTime, Length, Curve, true, Step, 0.01f), -INFINITY);
  EXPECT_EQ(Length, 1);
  EXPECT_FLOAT_EQ(BlockTime, 0.009f);

  // A smooth decay against the same decay with a late reflection at 150 ms of three times the
  // energy of the first block.
  TDynSignalArr Smooth = ExponentialHistogram(0.6, Step, 500);
  TDynSignalArr Echo = Smooth;
  Echo[150] += 27 * Echo[0];
  const float SmoothValue = CalcDietschEcho(Smooth, BlockTime, Length, Curve, true, Step, 0);
  EXPECT_EQ(Length, 55);
  EXPECT_EQ(Curve.size(), 55u);
  const float EchoValue = CalcDietschEcho(Echo, BlockTime, Length, Curve, true, Step, 0);
  EXPECT_GT(SmoothValue, 0);
  EXPECT_GT(EchoValue, 2.5 * SmoothValue);
  // The curve peaks at the echo's block.
  std::size_t Peak = 0;
  for (std::size_t i = 1; i < Curve.size(); ++i)
    if (Curve[i] > Curve[Peak]) Peak = i;
  EXPECT_EQ(Peak, 150u / 9);
  EXPECT_FLOAT_EQ(Curve[Peak], EchoValue);
}

}  // namespace
}  // namespace telvo
