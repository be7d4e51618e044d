#include "audio/effects/FxEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace telvo {
namespace {

// A stereo test signal: two sines with a little of the other channel's tone.
TRealMatrix TwoTones(Eigen::Index Samples, double Fs) {
  TRealMatrix M(2, Samples);
  for (Eigen::Index K = 0; K < Samples; ++K) {
    const double T = double(K) / Fs;
    M(0, K) = 0.5 * std::sin(2 * std::numbers::pi * 440 * T) +
              0.1 * std::sin(2 * std::numbers::pi * 97 * T);
    M(1, K) = 0.3 * std::sin(2 * std::numbers::pi * 1000 * T);
  }
  return M;
}

double Rms(const TRealMatrix& M, Eigen::Index R, Eigen::Index From, Eigen::Index To) {
  double S = 0;
  for (Eigen::Index K = From; K < To; ++K) S += M(R, K) * M(R, K);
  return std::sqrt(S / double(To - From));
}

TEST(FxGain, FixedLevelScalesEverySampleAndZeroKeepsTheInput) {
  const TRealMatrix In = TwoTones(1000, 8000);
  TFxGain Gain;
  Gain.SetDoRandom(false);
  EXPECT_EQ(Gain.DSP(In, 8000), In);
  Gain.GainValue.Set(6);
  EXPECT_TRUE(Gain.DSP(In, 8000).isApprox(In * std::pow(10.0, 0.3)));
  // The spin edit's limits hold.
  Gain.GainValue.Set(80);
  EXPECT_EQ(Gain.GainValue.Value, 50);
}

TEST(FxGain, RandomModeDrawsWithinItsRangeAndALockedGainStaysFixed) {
  const TRealMatrix In = TwoTones(100, 8000);
  TFxGain Gain;  // random as created
  ASSERT_TRUE(Gain.DoRandom());
  double Lo = 1e9, Hi = -1e9;
  for (int I = 0; I < 50; ++I) {
    Gain.DSP(In, 8000);
    const double Db = 20 * std::log10(Gain.ParamLevel);
    Lo = std::min(Lo, Db);
    Hi = std::max(Hi, Db);
  }
  EXPECT_GE(Lo, -3.0);
  EXPECT_LE(Hi, 3.0);
  EXPECT_GT(Hi - Lo, 1.0);
  Gain.LockedFixed = true;
  Gain.SetDoRandom(true);
  EXPECT_FALSE(Gain.DoRandom());
}

TEST(FxSpectrumizer, ControlPointCount) {
  // 128 with 6 per octave: o halves to 64, 32, 16, 8, 4.
  EXPECT_EQ(SpectrumizerPointCount(128, 6), 30);
  EXPECT_EQ(SpectrumizerPointCount(256, 3), 21);
  EXPECT_EQ(SpectrumizerPointCount(128, 1), 7);
  EXPECT_EQ(SpectrumizerPointCount(4096, 6), 6 * 10);
}

TEST(FxSpectrumizer, OutputIsTheConvolutionLengthAndEachCallDrawsANewCurve) {
  const TRealMatrix In = TwoTones(4000, 44100);
  TFxSpectrumizer S;
  S.SpectrumLength.Set(0);   // 128
  S.PointsPerOctave.Set(5);  // 6
  const TRealMatrix A = S.DSP(In, 44100);
  const std::vector<double> ChartA = S.ChartLevel;
  const TRealMatrix B = S.DSP(In, 44100);
  ASSERT_EQ(A.rows(), 2);
  EXPECT_EQ(A.cols(), 4000 + 127 - 1);
  EXPECT_EQ(S.ChartLevel.size(), 128u);
  EXPECT_NE(ChartA, S.ChartLevel);
  EXPECT_FALSE(A.isApprox(B));
  EXPECT_TRUE(A.allFinite());
}

TEST(FxExtendDuration, StartsFromTheInputDuration) {
  TFxExtendDuration D(125.0);
  EXPECT_EQ(D.MinuttesDuration.Value, 2);
  EXPECT_EQ(D.SecondsDuration.Value, 5);
}

// A ramp input makes every repetition and its seams visible.
TRealMatrix Ramp(Eigen::Index C) {
  TRealMatrix In(1, C);
  for (Eigen::Index K = 0; K < C; ++K) In(0, K) = double(K + 1) / double(C);
  return In;
}

// A change of duration without a random start.
std::unique_ptr<TFxExtendDuration> Duration(double Silence, double Fade, double Minutes,
                                            double Seconds) {
  auto D = std::make_unique<TFxExtendDuration>(0);
  D->DoRandomStart = false;
  D->SilenceValue.Set(Silence);
  D->FadeIO.Set(Fade);
  D->MinuttesDuration.Set(Minutes);
  D->SecondsDuration.Set(Seconds);
  return D;
}

TEST(FxExtendDuration, OverlapBeyondHalfTheInputOverlapsByHalf) {
  const double Fs = 1000;
  auto Dp = Duration(-5, 0, 0, 4);  // 5000 samples, far beyond half of 1000
  TFxExtendDuration& D = *Dp;
  const TRealMatrix Out = D.DSP(Ramp(1000), Fs);
  ASSERT_EQ(Out.cols(), 4000);
  // Repetitions every C - C div 2 = 500 samples once the second one has begun.
  for (Eigen::Index K = 500; K + 500 < 4000; ++K)
    ASSERT_NEAR(Out(0, K), Out(0, K + 500), 1e-12) << K;
  EXPECT_GT(std::fabs(Out(0, 600) - Out(0, 850)), 0.05);
}

TEST(FxExtendDuration, WithoutRandomStartBeginsAtZeroAndRepeatsItsSilences) {
  const double Fs = 1000;
  const TRealMatrix In = Ramp(300);
  auto Dp = Duration(1, 0.2, 0, 5);
  TFxExtendDuration& D = *Dp;
  const TRealMatrix A = D.DSP(In, Fs);
  D.DSP(In, Fs);  // draws further, then the next call starts again from seed 23
  const TRealMatrix B = D.DSP(In, Fs);
  EXPECT_EQ(A, B);
  // No fade-in: the output begins with the input itself.
  EXPECT_EQ(A.leftCols(300), In);
  // The fade-out ends at 0 over the last 200 samples.
  EXPECT_NEAR(A(0, 4999), 0.0, 1e-3);
}

TEST(FxExtendDuration, FadesApplyOnlyWhenShorterThanHalfTheOutput) {
  const TRealMatrix In = TRealMatrix::Ones(1, 1000);
  struct TCase {
    double Fade;
    bool Faded;
  } Cases[] = {{0, false}, {0.5, false}, {0.6, false}, {0.2, true}};
  for (const TCase& C : Cases) {
    auto Dp = Duration(0, C.Fade, 0, 1);
    TFxExtendDuration& D = *Dp;
    const TRealMatrix Out = D.DSP(In, 1000);
    EXPECT_EQ(Out(0, 999) < 0.5, C.Faded) << C.Fade;
  }
}

TEST(FxExtendDuration, AnHourFromAFewSamples) {
  // 360,000 repetitions: the buffer must not grow (and be copied) with each of them.
  auto Dp = Duration(0, 0, 60, 0);
  TFxExtendDuration& D = *Dp;
  const TRealMatrix Out = D.DSP(Ramp(10), 1000);
  ASSERT_EQ(Out.cols(), 3600000);
  EXPECT_EQ(Out(0, 3599999), 1.0);
  EXPECT_EQ(Out(0, 3599990), 0.1);
}

TEST(FxExtendDuration, RandomStartFadesIn) {
  auto Dp = Duration(0, 0.1, 0, 2);
  TFxExtendDuration& D = *Dp;
  D.DoRandomStart = true;
  const TRealMatrix Out = D.DSP(TRealMatrix::Ones(1, 1000), 1000);
  EXPECT_EQ(Out.cols(), 2000);
  EXPECT_NEAR(Out(0, 0), 0.0, 1e-12);  // the random start is after sample 0 with seed 23
}

TEST(FxChorus, AddsTheCentralDelayInSamples) {
  const double Fs = 44100;
  const TRealMatrix In = TwoTones(20000, Fs);
  TFxChorus Fixed;
  Fixed.SetDoRandom(false);
  EXPECT_EQ(Fixed.DSP(In, Fs).cols(), 20000 + 1102);  // Round(25 ms x 44.1) = Round(1102.5), even
  TFxChorus Random;
  Random.MaxDelay.Set(300);
  const TRealMatrix Out = Random.DSP(In, Fs);
  EXPECT_EQ(Out.cols(), 20000 + 39690);  // 3 sigma = 900 ms
  EXPECT_TRUE(Out.allFinite());
}

TEST(FxChorus, DelaysOfNoneOrAWholeNumberOfSamplesStayInsideTheLine) {
  TFxChorus C;
  std::vector<double> X(200);
  for (size_t K = 0; K < X.size(); ++K) X[K] = double(K + 1);
  // A delay of 0 ms is kept at one sample.
  const std::vector<double> Zero = C.ModulateDelayLine(X, 1000, 0, 10, 0, 5);
  EXPECT_EQ(Zero.size(), 210u);
  EXPECT_EQ(Zero[0], X[10]);  // one sample of delay reads the newest sample
  // Exactly 10 samples everywhere: the largest delay is a whole number.
  const std::vector<double> Whole = C.ModulateDelayLine(X, 1000, 10, 10, 0, 5);
  ASSERT_EQ(Whole.size(), 210u);
  for (size_t K = 0; K + 1 < Whole.size(); ++K) {
    // The line is read at i - 1 and i: 10 samples read the sample 9 back.
    const double Expect = K + 1 < X.size() ? X[K + 1] : 0.0;
    ASSERT_EQ(Whole[K], Expect) << K;
  }
}

TEST(FxPhaseVocoder, SpeedOneAndNoPitchKeepLengthAndRms) {
  const double Fs = 44100;
  const TRealMatrix In = TwoTones(44100, Fs);
  TFxPhaseVocoder V;
  V.SetDoRandom(false);
  const TRealMatrix Out = V.DSP(In, Fs);
  EXPECT_NEAR(double(Out.cols()), 44100.0, 2048.0);
  EXPECT_NEAR(Rms(Out, 0, 0, Out.cols()), Rms(In, 0, 0, In.cols()), 1e-9);
  // Away from the edges the signal comes back.
  double Err = 0;
  for (Eigen::Index K = 4000; K < 40000; ++K) Err = std::max(Err, std::fabs(Out(0, K) - In(0, K)));
  EXPECT_LT(Err, 0.05);
  // So it does at both ends, where fewer frames overlap, and in a signal of a few frames (the
  // output ends with the last whole hop).
  for (const Eigen::Index Length : {Eigen::Index(44100), Eigen::Index(3000)}) {
    const TRealMatrix Part = In.leftCols(Length);
    const TRealMatrix Back = V.DSP(Part, Fs);
    ASSERT_GT(Back.cols(), Length - 2048);
    ASSERT_LE(Back.cols(), Length);
    const Eigen::Index N = Back.cols();
    double EndErr = 0;
    for (Eigen::Index K = 0; K < N; ++K)
      if (K < 600 || K >= N - 600) EndErr = std::max(EndErr, std::fabs(Back(0, K) - Part(0, K)));
    EXPECT_LT(EndErr, 0.05) << Length;
  }
}

TEST(FxPhaseVocoder, LengthFollowsTheSpeedAndPitchKeepsIt) {
  const double Fs = 22050;
  const TRealMatrix In = TwoTones(22050, Fs);
  struct TCase {
    double Speed, Pitch, Length;
  } Cases[] = {{2, 0, 11025}, {0.5, 0, 44100}, {1, 3, 22050}, {1.2, 3, 18375}};
  for (const TCase& C : Cases) {
    TFxPhaseVocoder V;
    V.SetDoRandom(false);
    V.SpeedValue.Set(C.Speed);
    V.PitchValue.Set(C.Pitch);
    const TRealMatrix Out = V.DSP(In, Fs);
    EXPECT_NEAR(double(Out.cols()), C.Length, 0.05 * C.Length + 2048) << C.Speed << " " << C.Pitch;
    EXPECT_TRUE(Out.allFinite());
  }
}

TEST(FxPhaseVocoder, RangesStayOrdered) {
  TFxPhaseVocoder V;
  V.SpeedFrom.Set(1.5);
  V.OrderRanges(V.SpeedFrom);
  EXPECT_EQ(V.SpeedTo.Value, 1.5);
  V.PitchTo.Set(-5);
  V.OrderRanges(V.PitchTo);
  EXPECT_EQ(V.PitchFrom.Value, -5);
}

TEST(FxAmplitudeModulation, ShortSignalsAndLevelsStayInRange) {
  TFxAmplitudeModulation A;
  A.SetDoRandom(false);  // always random
  EXPECT_TRUE(A.DoRandom());
  // Shorter than the shortest period, and so short that the smoothing window is no sample.
  for (Eigen::Index M : {Eigen::Index(10), Eigen::Index(1000)}) {
    const TRealMatrix In = TRealMatrix::Ones(2, M);
    const TRealMatrix Out = A.DSP(In, 8000);
    ASSERT_EQ(Out.cols(), M);
    EXPECT_TRUE(Out.allFinite());
    EXPECT_LE(Out.maxCoeff(), std::sqrt(1 + A.ParamLevel / 100) + 1e-6);
    EXPECT_GE(Out.minCoeff(), std::sqrt(1 - A.ParamLevel / 100) - 1e-6);
  }
}

TEST(FxOneBandEQ, PeakingWithNoGainPassesTheSignal) {
  const TRealMatrix In = TwoTones(500, 8000);
  TFxOneBandEQ E;
  E.FilterTypeIndex.Set(6);
  EXPECT_TRUE(E.DSP(In, 8000).isApprox(In, 1e-9));
  E.FilterTypeIndex.Set(0);  // low-pass at 1 kHz takes the 1 kHz tone down by 3 dB
  const TRealMatrix Out = E.DSP(In, 8000);
  EXPECT_LT(Rms(Out, 1, 250, 500), Rms(In, 1, 250, 500));
}

TEST(FxSpline, PassesThroughItsPoints) {
  const std::vector<double> Y{0, 1, -1, 0.5};
  const std::vector<double> At = CubicSplineAt(Y, {0, 1, 2, 3, 1.5});
  for (size_t I = 0; I < 4; ++I) EXPECT_NEAR(At[I], Y[I], 1e-12);
  EXPECT_EQ(CubicSplineAt({2}, {0.5, 7})[1], 2.0);
}

}  // namespace
}  // namespace telvo
