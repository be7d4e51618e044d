// The statistics of a grid map: fractiles, the cumulative distribution with its zoom areas and
// summary, the per-band fractile table with its receiver-count caption and value axis, the text
// exports, the click read-outs and the background noise from the band averages.

#include "gridmaps/GridStatistics.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <vector>

#include "parameters/ViewParameterSet.h"

namespace telvo {
namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();

// Sorted value i of n, counted from 0, is given 100 (i + 1) / n percent. A fractile p inverts
// this: it is read at position p n / 100 - 1 and interpolated linearly between the two
// neighbouring values. X holds 5, 10, 25, 50, 75, 90 and 95 % in that order, so X[3] is the median
// and X[6] the 95 % value.
TEST(GridStatisticsTest, FractilesOfThreeValues) {
  const TGridDistribution D = MakeGridDistribution({30, 10, 20});
  ASSERT_TRUE(D.Available());
  EXPECT_EQ(D.Values, (std::vector<float>{10, 20, 30}));
  // The input is unsorted on purpose: Values comes back ascending, and Percent belongs to that
  // order.
  EXPECT_NEAR(D.Percent[0], 100.0 / 3, 1e-4);
  EXPECT_FLOAT_EQ(D.Percent[2], 100);
  EXPECT_FLOAT_EQ(D.X[0], 10);             // 5 %: the position is clamped at the first value
  EXPECT_NEAR(D.X[6], 20 * 0.15 + 30 * 0.85, 1e-4);  // 95 %: x = 1.85
  EXPECT_NEAR(D.X[3], 15, 1e-4);           // 50 %: x = 0.5
  EXPECT_FLOAT_EQ(D.Mean, 20);
  EXPECT_FLOAT_EQ(D.Min, 10);
  EXPECT_FLOAT_EQ(D.Max, 30);
}

TEST(GridStatisticsTest, ZoomAreasAndFootText) {
  // With the values 1..20 the fractiles fall on whole positions: 5 % is at 0.05 * 20 - 1 = 0,
  // value 1, and 95 % at position 18, value 19.
  std::vector<float> Twenty(20);
  std::iota(Twenty.begin(), Twenty.end(), 1.0F);
  const TGridDistribution D = MakeGridDistribution(Twenty);
  struct TCase {
    int32_t Zoom;
    float PMin, PMax, VMin, VMax;
  };
  // Zooms 1 to 3 pair fractiles symmetric about the median; zoom 4 runs up to 100 % and spans the
  // whole value range.
  const TCase Cases[] = {{1, 5, 95, D.X[0], D.X[6]},
                         {2, 10, 90, D.X[1], D.X[5]},
                         {3, 25, 75, D.X[2], D.X[4]},
                         {4, 5, 100, 1, 20}};
  for (const TCase& C : Cases) {
    const TDistributionAxes A = DistributionAxes(D, C.Zoom);
    EXPECT_FLOAT_EQ(A.PercentMin, C.PMin) << C.Zoom;
    EXPECT_FLOAT_EQ(A.PercentMax, C.PMax) << C.Zoom;
    EXPECT_FLOAT_EQ(A.ValueMin, C.VMin) << C.Zoom;
    EXPECT_FLOAT_EQ(A.ValueMax, C.VMax) << C.Zoom;
  }
  // For {1, 2, 4} the 90 % position is 0.9 * 3 - 1 = 1.7, giving 2 + 0.7 * 2 = 3.4; the 25 %
  // position is negative and clamps to the value 1. The last argument sets one decimal.
  const std::vector<std::string> Foot = DistributionFootLines(MakeGridDistribution({1, 2, 4}), 1);
  ASSERT_EQ(Foot.size(), 2U);
  EXPECT_EQ(Foot[0],
            "X(5,95) = (1.0, 3.7)  X(10,90) = (1.0, 3.4)  X(25,75) = (1.0, 2.5)  X(50) = (1.5)"
            "  Average = 2.3  Min = 1.0  Max = 4.0");
  EXPECT_EQ(Foot[1], "X(95)-X(5) = 2.7  X(90)-X(10) = 2.4  X(75)-X(25) = 1.5");
  // A single value is as insufficient as none: both give one message line instead of two lines of
  // figures.
  for (const std::vector<float>& Few : {std::vector<float>{}, std::vector<float>{4}})
    EXPECT_EQ(DistributionFootLines(MakeGridDistribution(Few), 1),
              std::vector<std::string>{"Graph not available - insufficient number of data points!"});
}

// Band b holds b values 1..b, band 3 none: counts differ, band 3 has neither fractiles nor
// average, band 1 has an average but no fractiles.
TEST(GridStatisticsTest, FractileTableCaptionAxisAndNoise) {
  // The callback gets band numbers from 1 to 8, while Bands is indexed from 0, so Bands[2] is band
  // 3.
  const TFractileTable T = MakeFractileTable([](int32_t b) {
    std::vector<float> V;
    if (b != 3)
      for (int32_t i = 1; i <= b; ++i) V.push_back(static_cast<float>(i));
    return V;
  });
  EXPECT_FALSE(T.Bands[0].HasFractiles);
  ASSERT_TRUE(T.Bands[0].Average.has_value());
  EXPECT_FALSE(T.Bands[2].HasFractiles);
  EXPECT_FALSE(T.Bands[2].Average.has_value());
  EXPECT_TRUE(T.Bands[1].HasFractiles);
  // Bands 2, 4, 5, 6, 7 and 8 have two values or more.
  EXPECT_EQ(T.BandsWithFractiles(), 6);
  EXPECT_EQ(T.MinCount, 0);
  EXPECT_EQ(T.MaxCount, 8);
  EXPECT_EQ(FractileExtraCaption(T, 8), " (Between 0 and 8 of 8 receivers included)");
  // Equal counts in all bands shorten the caption to one number, and it vanishes once that count
  // equals the total.
  const TFractileTable Same = MakeFractileTable([](int32_t) { return std::vector<float>{1, 2, 3}; });
  EXPECT_EQ(FractileExtraCaption(Same, 5), " (3 of 5 receivers included)");
  EXPECT_EQ(FractileExtraCaption(Same, 3), "");

  // Only band 2 starts at -100; in the others the product is zero. Every band has its 95 %
  // fractile at 10 + 0.85 * 10 = 18.5.
  const TFractileTable Wide =
      MakeFractileTable([](int32_t b) { return std::vector<float>{-100.0F * (b == 2), 10, 20}; });
  struct TCase {
    bool Manual, Origin;
    const TFractileTable& Table;
    float Min, Max;
  };
  // For {1, 2, 3} this is 2 + 0.85 = 2.85.
  const float Top = Same.Largest95;
  // A manual scale wins over the origin flag. Otherwise the top is the largest 95 % fractile, and
  // the bottom is 0 with the origin flag or else the smallest 5 % fractile, but no more than 60
  // below the top: Wide starts at 18.5 - 60 = -41.5, not at -100.
  const TCase Cases[] = {{true, true, Same, -5, 50},
                         {false, true, Same, 0, Top},
                         {false, false, Same, 1, Top},
                         {false, false, Wide, Wide.Largest95 - 60, Wide.Largest95}};
  for (const TCase& C : Cases) {
    TNameUnitNDec P;
    P.ManualScale = C.Manual;
    P.UseYOrigin = C.Origin;
    P.GridMin = -5;
    P.GridMax = 50;
    float Min = 0, Max = 0;
    FractileAxisRange(C.Table, P, Min, Max);
    EXPECT_FLOAT_EQ(Min, C.Min);
    EXPECT_FLOAT_EQ(Max, C.Max);
  }

  // An infinite average and a band without values become -99; the others stay.
  const TFractileTable Noise = MakeFractileTable([](int32_t b) {
    if (b == 4) return std::vector<float>{40, Inf};
    if (b == 6) return std::vector<float>{};
    // The average is b + 1, a small whole number, so the exact comparison of floats below holds.
    return std::vector<float>{static_cast<float>(b), static_cast<float>(b + 2)};
  });
  const std::array<float, 8> N = BackgroundNoiseFromAverages(Noise);
  EXPECT_EQ(N, (std::array<float, 8>{2, 3, 4, -99, 6, -99, 8, 9}));
}

TEST(GridStatisticsTest, ExportsAndReadOuts) {
  // Sorted, the two samples 1 and 2 lie at 50 and 100 %.
  const TGridDistribution D = MakeGridDistribution({2, 1});
  const std::vector<std::string> Dist = DistributionExportLines(D, "Hall", "SPL", " (dB)", " at 1000 Hz", ';');
  EXPECT_EQ(Dist, (std::vector<std::string>{"Room file: Hall", "Number of samples:\t2",
                                            "Cumulative distribution function (%), SPL (dB) at 1000 Hz",
                                            " \t", "SPL (dB);(%)\t", "1.0000000;50.0000000\t",
                                            "2.0000000;100.0000000\t"}));
  // Only band 1 has fractiles, so the export has a single data row, for 63 Hz, and counts one
  // octave.
  const TFractileTable T = MakeFractileTable([](int32_t b) {
    return b == 1 ? std::vector<float>{1, 3} : std::vector<float>{};
  });
  const std::vector<std::string> Frac = FractileExportLines(T, "Hall", "SPL", "dB", ';');
  ASSERT_EQ(Frac.size(), 6U);
  EXPECT_EQ(Frac[1], "Number of Octaves:\t1");
  EXPECT_EQ(Frac[2], "Fractiles, SPL (dB)");
  EXPECT_EQ(Frac[4], "Band (Hz);5 (%);10 (%);25 (%);50 (%);75 (%);90 (%);95 (%);Average\t");
  EXPECT_EQ(Frac[5].substr(0, 13), "63;1.0000000;");
  // The row ends with the average (1 + 3) / 2, followed by one more separator and a tab.
  EXPECT_EQ(Frac[5].substr(Frac[5].size() - 12), ";2.0000000;\t");

  // The band label picks the ending: a number is written as a frequency in Hz, "A" as a weighting.
  // Values here have two decimals, in the distribution text three.
  const std::string Click = FractileClickText("95 %", "SPL (dB)", 71.234, "1000");
  EXPECT_EQ(Click, "95 % fractile \r\n SPL (dB) = 71.23 at 1000 Hz");
  EXPECT_EQ(FractileClickText("Avr.", "SPL (dB)", 1, "A"), "Avr. fractile \r\n SPL (dB) = 1.00 (A-weighted)");
  EXPECT_EQ(DistributionClickText("Cumulative distribution function", "SPL", 70.5, 50),
            "Cumulative distribution function\r\n SPL\r\nX(70.500) = 50.000 %");
}

}  // namespace
}  // namespace telvo
