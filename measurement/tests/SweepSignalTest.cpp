#include "measurement/SweepSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "auralisation/FftConvolution.h"
#include "core/Exceptions.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TTempFolder;

namespace {

// The first sample from which the sweep's zero crossings come at least as fast as Frequency.
int TimeOfFrequency(const std::vector<double>& X, double Fs, double Frequency) {
  int Last = -1;
  for (int i = 1; i < static_cast<int>(X.size()); ++i)
    if ((X[i - 1] < 0) != (X[i] < 0)) {
      if (Last >= 0 && (i - Last) <= Fs / (2 * Frequency)) return i;
      Last = i;
    }
  return -1;
}

// A sweep that plays samples of its own, none of them 0, so that every played sample shows.
class TMarkedSweep : public TTveSignalSweep {
 public:
  void Mark() {
    for (size_t i = 0; i < FSequence.size(); ++i) FSequence[i] = 1 + static_cast<double>(i);
  }
};

}  // namespace

TEST(SweepSignalTest, DefaultsAndDirtyFlag) {
  TTveSignalSweep S;
  EXPECT_EQ(S.SlopeIndB(), -3);
  EXPECT_EQ(S.StartFrequency(), 63);
  EXPECT_EQ(S.StopFrequency(), 8000);
  EXPECT_EQ(S.SweepLengthInMS(), 1000);
  EXPECT_EQ(S.PreSilenceLengthInMS(), 50);
  EXPECT_EQ(S.EscapeTimeInMs(), 500);
  EXPECT_EQ(S.PostSilenceLengthInMS(), 1000);
  EXPECT_EQ(S.ExtraIOLatencyInMS(), 1000);
  EXPECT_EQ(S.ScaleFactor(), 1);
  EXPECT_EQ(S.StatusText,
            "Idle - Press \"Test\" to check audio settings or \"Start\" to do a measurement");
  S.SetSampleRate(48000);
  S.CreateSweep();
  EXPECT_FALSE(S.IsDirty());
  EXPECT_EQ(S.SweepLength(), 48000);
  EXPECT_EQ(S.PreSilenceLength(), 2400);
  S.SetSlopeIndB(-3);
  S.SetSpectrumCorr(3, 0);
  EXPECT_FALSE(S.IsDirty());
  S.SetSpectrumCorr(3, 1);
  EXPECT_TRUE(S.IsDirty());
}

TEST(SweepSignalTest, SweepAndInverseGiveAnImpulseWithEqualTimePerOctave) {
  TTveSignalSweep S;
  S.SetSampleRate(44100);
  S.CreateSweep();
  const auto& X = S.Sequence();
  const auto& Y = S.InvSequence();
  ASSERT_EQ(X.size(), 44100U);
  ASSERT_EQ(Y.size(), 44100U);
  const auto Peak = [](const std::vector<double>& V) {
    return std::max(-*std::min_element(V.begin(), V.end()), *std::max_element(V.begin(), V.end()));
  };
  EXPECT_DOUBLE_EQ(Peak(X), 1);
  EXPECT_DOUBLE_EQ(Peak(Y), 1);
  EXPECT_GT(S.IRScale(), 0);
  // The convolution is an impulse at N - 1, far above everything a few ms away from it.
  const auto C = FftConvolve(X, Y);
  size_t Top = 0;
  for (size_t i = 0; i < C.size(); ++i)
    if (std::fabs(C[i]) > std::fabs(C[Top])) Top = i;
  EXPECT_NEAR(static_cast<double>(Top), 44099.0, 2.0);
  double Far = 0;
  for (size_t i = 0; i < C.size(); ++i)
    if (i + 2205 < Top || i > Top + 2205) Far = std::max(Far, std::fabs(C[i]));
  EXPECT_LT(20 * std::log10(Far / std::fabs(C[Top])), -50);
  // At -3 dB per octave every octave takes the same time.
  std::vector<int> T;
  for (const double F : {250.0, 500.0, 1000.0, 2000.0}) T.push_back(TimeOfFrequency(X, 44100, F));
  const double Octave = (T[3] - T[0]) / 3.0;
  EXPECT_GT(Octave, 44100 * 0.8 / 8);
  for (size_t i = 1; i < T.size(); ++i) EXPECT_NEAR(T[i] - T[i - 1], Octave, 0.08 * Octave) << i;
}

TEST(SweepSignalTest, CorrectionsAreLimitedAndOnlyBandsInRangeCount) {
  TTveSignalSweep Plain;
  Plain.SetSampleRate(44100);
  Plain.SetStartFrequency(125);
  Plain.SetStopFrequency(4000);
  Plain.CreateSweep();
  // A correction at 63 Hz lies outside 125..4000 Hz: nothing changes.
  TTveSignalSweep Outside;
  Outside.SetSampleRate(44100);
  Outside.SetStartFrequency(125);
  Outside.SetStopFrequency(4000);
  Outside.SetSpectrumCorr(1, 12);
  Outside.CreateSweep();
  EXPECT_EQ(Outside.Sequence(), Plain.Sequence());
  EXPECT_EQ(Outside.SpectrumCorr(1), 12);
  // 60 dB more in one band than the plateau can give: limited, and the limit is written back.
  TTveSignalSweep Big;
  Big.SetSampleRate(44100);
  Big.SetStartFrequency(16);
  Big.SetStopFrequency(16000);
  Big.SetSpectrumCorr(5, 60);
  Big.CreateSweep();
  EXPECT_LT(Big.SpectrumCorr(5), 60);
  EXPECT_GT(Big.SpectrumCorr(5), 0);
  EXPECT_LT(Big.SpectrumCorr(1), 0);  // 16 Hz counts as the 63 Hz band: renormalised
  EXPECT_LT(Big.SpectrumCorr(8), 0);  // 16000 Hz as the 8000 Hz band
}

// The sweep proper starts where its fade-in (a tenth of the sweep) ends; what rings before it is
// faded in from silence.
TEST(SweepSignalTest, SweepStartsWhereItsFadeInEnds) {
  for (const double Fs : {8000.0, 44100.0}) {
    SCOPED_TRACE(Fs);
    TTveSignalSweep S;
    S.SetSampleRate(Fs);
    S.CreateSweep();
    const auto& X = S.Sequence();
    const int N = static_cast<int>(X.size());
    const int FadeIn = (N + 9) / 10;
    EXPECT_EQ(X[0], 0.0);
    int Start = 0;
    while (Start < N && std::fabs(X[Start]) < 0.5) ++Start;
    EXPECT_GE(Start, FadeIn);
    EXPECT_LT(Start, FadeIn + N / 125);
    // The first half of the fade-in holds almost nothing of what rings before the start.
    double First = 0, Second = 0;
    for (int i = 0; i < FadeIn; ++i) (i < FadeIn / 2 ? First : Second) += X[i] * X[i];
    EXPECT_LT(First, 0.015 * Second);
  }
}

// Silence before the sweep in whole blocks, the sweep without its last sample, and silence after
// it; a sweep of whole blocks (4096 samples) ends in a block of its own.
TEST(SweepSignalTest, BlockDelivery) {
  for (const float Ms : {500.0f, 512.0f}) {
    SCOPED_TRACE(Ms);
    TMarkedSweep S;
    S.SetSampleRate(8000);
    S.SetBlockLength(256);
    S.SetSweepLengthInMS(Ms);
    S.SetEscapeTimeInMs(100);
    S.SetPostSilenceLengthInMS(200);
    S.SetExtraIOLatencyInMS(100);
    S.CreateSweep();
    S.Mark();
    const int N = S.SweepLength();
    EXPECT_EQ(S.CurrentIndex(), -(800 / 256 + 1) * 256);
    int Starts = 0;
    S.OnSweepStart = [&] { ++Starts; };
    std::vector<float> Block, Played;
    int Blocks = 0;
    while (!S.DeliverNextBlock(Block)) {
      Played.insert(Played.end(), Block.begin(), Block.end());
      ASSERT_LT(++Blocks, 1000);
    }
    EXPECT_EQ(Starts, 1);
    EXPECT_EQ(S.CurrentIndex(), -1);
    EXPECT_EQ(S.StatusPosition, 0);
    const int Lead = 4 * 256;
    ASSERT_GE(static_cast<int>(Played.size()), Lead + N + 1600 + 800);
    for (int i = 0; i < Lead; ++i) ASSERT_EQ(Played[i], 0.0F);
    for (int i = 0; i < N - 1; ++i)
      ASSERT_EQ(Played[Lead + i], static_cast<float>(S.Sequence()[i]));
    // The last sample is not played: silence from there on.
    for (size_t i = Lead + N - 1; i < Played.size(); ++i) ASSERT_EQ(Played[i], 0.0F) << i;
    if (Ms != 500) continue;
    // Continuous: the sweep repeats without end.
    S.Continuous = true;
    S.CreateSweep();
    EXPECT_EQ(S.CurrentIndex(), 0);
    for (int i = 0; i < 200; ++i) ASSERT_FALSE(S.DeliverNextBlock(Block));
    EXPECT_EQ(S.StatusText, "Playing test sweep");
  }
}

TEST(SweepSignalTest, SettingsFile) {
  TTempFolder Dir;
  {
    TTveSignalSweep S;
    S.LoadSweepSettings(Dir.Path());
    S.SetSlopeIndB(0);
    S.SetSampleRate(96000);
    S.SetStopFrequency(4000);
  }
  TTveSignalSweep R;
  R.LoadSweepSettings(Dir.Path());
  EXPECT_EQ(R.SlopeIndB(), 0);
  EXPECT_EQ(R.SampleRate(), 96000);
  EXPECT_EQ(R.StopFrequency(), 4000);
  std::ofstream(Dir / "Sweep.settingsEx165") << "TOtherThing\nSlopeIndB=1\n";
  TTveSignalSweep Bad;
  try {
    Bad.LoadSweepSettings(Dir.Path());
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_STREQ(E.what(), "Data format type missmatch: TOtherThing <> TTveSignalSweep");
  }
}
