#include "measurement/SweepWindowModel.h"

#include <gtest/gtest.h>

#include <cmath>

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
