#include "measurement/SweepWindowModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace telvo;

TEST(SweepWindowModel, PresetsLabelsAndBands) {
  const auto Iso = FindRangePreset("ISO 3382-1");
  ASSERT_TRUE(Iso);
  EXPECT_EQ(Iso->Low, 125);
  EXPECT_EQ(Iso->High, 4000);
  EXPECT_EQ(RangePresetOf(63, 8000), "TELVO");
  EXPECT_EQ(RangePresetOf(63, 4000), "Manual");
  EXPECT_EQ(SlopePresetOf(-3), "Pink (Exponential)");
  EXPECT_EQ(SlopePresetOf(0.5), "Manual");
  EXPECT_EQ(EndsAtLabel(8000), "(ends at 11314 Hz)");
  EXPECT_EQ(BeginsAtLabel(63), "(begins at 45 Hz)");
  EXPECT_EQ(StartIdxOf(0), 2);  // 16 Hz: corrections begin at 63 Hz
  EXPECT_EQ(StopIdxOf(4), 9);   // 16000 Hz: corrections end at 8000 Hz
}

TEST(SweepWindowModel, PowerSharesAndSuggestedLength) {
  // Pink: equal shares; white: shares grow with the band centre.
  const auto Pink = PowerRatio(-3, 2, 9);
  for (double S : Pink) EXPECT_DOUBLE_EQ(S, 1.0 / 8);
  const auto White = PowerRatio(0, 3, 5);
  EXPECT_EQ(White[0], 0);
  EXPECT_NEAR(White[1] + White[2] + White[3], 1, 1e-12);
  EXPECT_NEAR(White[2] / White[1], 2, 1e-12);
  EXPECT_EQ(MaxCorrection(1.0 / 8), 9);

  std::array<double, 8> Corr{};
  const double T = SuggestedSweepLength(Pink, Corr, 2, 9);
  // Eight equal bands without corrections: each needs 0.025 s at 1/8 of the power.
  EXPECT_NEAR(T, 0.2, 1e-12);
  EXPECT_EQ(SuggestedLengthLabel(T), "Suggested sweep length greater than 0.2 s");
  EXPECT_EQ(SuggestedLengthLabel(81), "Caution! Large variations across bands!");
}

// Pink sweeps over 63 ... 8000 Hz (equal shares of 1/8): a band whose decay range is 10 dB short
// of the others gets the correction that lifts it, the whole staying at the sweep's power.
TEST(SweepWindowModel, CorrectionsFromMeasuredResponses) {
  const double Inf = std::numeric_limits<double>::infinity();
  TMeasuredSweepFacts R;
  R.Slope = -3;
  R.DecayRange.fill(60);
  R.DecayRange[0] = 50;
  const double Norm = 10 * std::log10((7e-6 + 1e-5) / 8);  // -56.73 dB
  auto Got = CorrectionsFromResponses({R}, -3, 2, 9, 20);
  EXPECT_FALSE(Got.Truncated);
  EXPECT_NEAR(Got.Corrections[0], -50 - Norm, 1e-9);
  EXPECT_NEAR(Got.Corrections[5], -60 - Norm, 1e-9);
  double Power = 0;
  for (double C : Got.Corrections) Power += std::pow(10.0, C / 10) / 8;
  EXPECT_NEAR(Power, 1, 1e-12);

  // The response's own corrections are taken out, its slope's shares put in, and responses are
  // averaged: the same response measured with +3 dB at 63 Hz and an even one give the mean.
  TMeasuredSweepFacts Even;
  Even.Slope = -3;
  Even.DecayRange.fill(60);
  TMeasuredSweepFacts Corrected = Even;
  Corrected.Corrections[0] = 6;
  Got = CorrectionsFromResponses({Even, Corrected}, -3, 2, 9, 20);
  const double Mean = 10 * std::log10((7 + std::pow(10.0, 0.3)) / 8);
  EXPECT_NEAR(Got.Corrections[0], 3 - Mean, 1e-9);
  EXPECT_NEAR(Got.Corrections[1], -Mean, 1e-9);

  // A band without a decay range keeps its share; bands out of range stay 0.
  TMeasuredSweepFacts Gap = Even;
  Gap.DecayRange[3] = -Inf;
  Got = CorrectionsFromResponses({Gap}, -3, 3, 9, 20);
  EXPECT_EQ(Got.Corrections[0], 0);
  for (std::size_t k = 1; k < 8; ++k) EXPECT_NEAR(Got.Corrections[k], 0, 1e-9) << k;

  // A short sweep cannot give a band 30 dB short of the others what it lacks.
  R.DecayRange[0] = 30;
  Got = CorrectionsFromResponses({R}, -3, 2, 9, 2);
  EXPECT_TRUE(Got.Truncated);
  EXPECT_NEAR(Got.Corrections[0], 10 * std::log10((0.025 + 2 - 0.2) / (2.0 / 8)), 1e-9);
  EXPECT_FALSE(CorrectionsFromResponses({}, -3, 2, 9, 2).Truncated);
}

TEST(SweepWindowModel, MetersGainsAndDevices) {
  // "-3 dB" at a hold of -20 dB adds 17 dB: the output slider to its maximum, the rest on input.
  const auto G = MinusThreeDbGains(-20, -10, 0, -20, 0);
  EXPECT_DOUBLE_EQ(G.Output + G.Input, 17);
  EXPECT_DOUBLE_EQ(G.Output, 10);
  EXPECT_DOUBLE_EQ(MinusThreeDbGains(-2, -10, 0, -20, 0).Output, 0);

  const std::vector<float> Quiet{1e-11f, -1e-12f};
  EXPECT_EQ(MeterLevel(Quiet), -96);
  const std::vector<float> Half{0.1f, -0.5f};
  EXPECT_NEAR(MeterLevel(Half), 20 * std::log10(0.5), 1e-6);

  EXPECT_EQ(SelectBestHardwarePrecision({"16bit", "32bit", "24bit"}), "24bit");
  EXPECT_EQ(SelectBestHardwarePrecision({"32bit", "32bit float"}), "32bit float");
  EXPECT_EQ(SelectBestHardwarePrecision({}), "");
  EXPECT_TRUE(IsFourChannelRecorder("Input (H3-VR) 2"));
  EXPECT_FALSE(IsFourChannelRecorder("Input (H3-VR 2)"));
  EXPECT_EQ(InputTypesFor(2), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(MeterLabel(0, 2), "In 3");
  EXPECT_EQ(MeterLabel(3, 3), "Z");
}
