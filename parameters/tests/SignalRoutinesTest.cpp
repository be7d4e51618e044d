#include "parameters/SignalRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace telvo {
namespace {

constexpr double Rate = 48000;

// Uniform noise in [-Amplitude, Amplitude] from a fixed seed (xorshift32).
std::vector<double> Noise(int Length, double Amplitude, std::uint32_t Seed) {
  std::vector<double> S(Length);
  for (double& X : S) {
    Seed ^= Seed << 13;
    Seed ^= Seed >> 17;
    Seed ^= Seed << 5;
    X = Amplitude * (2.0 * Seed / 4294967296.0 - 1);
  }
  return S;
}

// A response over a noise floor: silence or noise until Start, a rise of two samples to the peak
// 1 at Start + 2, then an exponential decay of time constant Tau samples with a noisy sign.
std::vector<double> Response(int Length, int Start, double NoiseAmplitude, double Tau = 400) {
  std::vector<double> S = Noise(Length, NoiseAmplitude, 7);
  const std::vector<double> Sign = Noise(Length, 1, 99);
  S[Start] += 0.3;
  S[Start + 1] += 0.6;
  for (int i = Start + 2; i < Length; ++i)
    S[i] += std::exp(-(i - Start - 2) / Tau) * (i == Start + 2 || Sign[i] > 0 ? 1 : -1);
  return S;
}

TEST(SignalRoutinesTest, FindPeakInRange) {
  const std::vector<double> S = {0, -3, 2, 3, -1};
  struct TCase {
    int From, To, Index;
    double Value;
  } Cases[] = {{0, 4, 1, 3}, {2, 4, 3, 3}, {-5, 100, 1, 3}, {4, 4, 4, 1}, {3, 2, -7, -7}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.From << ".." << C.To);
    int Index = -7;
    double Value = -7;
    FindPeakInRange(S, C.From, C.To, Index, Value);
    EXPECT_EQ(Index, C.Index);
    EXPECT_EQ(Value, C.Value);
  }
}

TEST(SignalRoutinesTest, FindResponseOnsetFindsTheStartOfTheDirectSound) {
  const int Length = 9600, Start = 3000, Window = 48;
  int Onset = -1;
  // Over a measurable noise floor.
  std::vector<double> S = Response(Length, Start, 2e-3);
  EXPECT_TRUE(FindResponseOnset(S, Length, Window, 0, Start + 2, 1, 32768, -20, Onset));
  EXPECT_EQ(Onset, Start - 1);
  // A click before the onset but earlier than MinIndex's search reaches does not count.
  S[1500] = 0.5;
  for (int MinIndex : {0, 500}) {
    EXPECT_TRUE(FindResponseOnset(S, Length, Window, MinIndex, Start + 2, 1, 32768, -20, Onset));
    EXPECT_EQ(Onset, Start - 1) << MinIndex;
  }
  // Digital silence ahead of the sound: the quantisation floor of a 24-bit recording stands in
  // for the noise, and there is no measurable noise floor.
  S = Response(Length, Start, 0);
  EXPECT_FALSE(FindResponseOnset(S, Length, Window, 0, Start + 2, 1, 1 << 23, -20, Onset));
  EXPECT_EQ(Onset, Start - 1);
  // Too short for a noise window: searched forward from the start.
  EXPECT_FALSE(FindResponseOnset(S, Window + 10, Window, 0, 20, 1, 32768, -20, Onset));
  EXPECT_EQ(Onset, 0);
  EXPECT_THROW(FindResponseOnset(S, Length, Window, 0, Length, 1, 32768, -20, Onset),
               std::out_of_range);
}

TEST(SignalRoutinesTest, FindOnsetsOfSignalsRowByRow) {
  const int Length = 9600;
  TRealMatrix Signals(2, Length);
  for (int r = 0; r < 2; ++r) {
    const std::vector<double> S = Response(Length, 1000 + 2000 * r, 2e-3);
    Signals.row(r) = Eigen::Map<const Eigen::RowVectorXd>(S.data(), Length);
  }
  Signals.row(1) *= -0.5;
  Eigen::VectorXd Peaks;
  Eigen::VectorXi Onsets;
  FindOnsetsOfSignals(Signals, Peaks, Onsets, -20, Rate);
  // The peaks are the rise's top with the noise on it.
  EXPECT_EQ(Peaks, Eigen::Vector2d(Signals(0, 1002), -Signals(1, 3002)));
  EXPECT_EQ(Onsets, Eigen::Vector2i(999, 2999));
}

TEST(SignalRoutinesTest, FindTruncationPointStopsAtANewEventAfterTheDecay) {
  const int Length = 48000, Start = 2000, Window = 480, Event = 30000;
  int End = -1;
  std::vector<double> S = Response(Length, Start, 1e-3);
  // A decay into steady noise is usable to the end.
  FindTruncationPoint(S, Length, Window, 50, Start - 1, Start + 2, 1, 32768, End);
  EXPECT_EQ(End, Length - 1);
  // A second sound after the decay has reached the noise ends the response where it enters.
  S[Event] += 0.3;
  FindTruncationPoint(S, Length, Window, 50, Start - 1, Start + 2, 1, 32768, End);
  EXPECT_EQ(End, Event);
  // No room for a window after the peak.
  FindTruncationPoint(S, Length, Window, 50, Start - 1, Length - Window - 10, 1, 32768, End);
  EXPECT_EQ(End, Length - 1);
}

TEST(SignalRoutinesTest, CalcIACC) {
  const int Length = 4800;
  std::vector<double> Left(Length, 0.0);
  const std::vector<double> Burst = Noise(1000, 1, 3);
  std::copy(Burst.begin(), Burst.end(), Left.begin() + 1000);
  auto Delayed = [&](int Delay, double Gain) {
    std::vector<double> R(Length, 0.0);
    for (int i = Delay; i < Length; ++i) R[i] = Gain * Left[i - Delay];
    return R;
  };
  // Within the 1 ms lag window (48 samples) a delayed, scaled or inverted copy correlates fully.
  for (int Delay : {0, 24, 48})
    for (double Gain : {1.0, 0.5, -1.0}) {
      SCOPED_TRACE(::testing::Message() << Delay << " samples, gain " << Gain);
      EXPECT_NEAR(CalcIACC(Left, Delayed(Delay, Gain), 0, 0, 0.08, Rate, Length), 1, 1e-12);
    }
  EXPECT_NEAR(CalcIACC(Delayed(30, 1), Left, 0, 0, 0.08, Rate, Length), 1, 1e-12);
  // Beyond it only the chance correlation of the noise remains.
  EXPECT_LT(CalcIACC(Left, Delayed(96, 1), 0, 0, 0.08, Rate, Length), 0.2);
  // A window past the end is narrowed to the signal; one without energy gives 0.
  EXPECT_NEAR(CalcIACC(Left, Left, 500, 0, 10, Rate, Length), 1, 1e-12);
  EXPECT_EQ(CalcIACC(Left, Left, 2500, 0, 10, Rate, Length), 0);
  EXPECT_EQ(CalcIACC(Left, Left, Length, 0, 10, Rate, Length), 0);
}

}  // namespace
}  // namespace telvo
