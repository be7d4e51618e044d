/*
 * Checks the rules behind the result charts: which axis range fits a set of values, which
 * parameter or curve set comes next, and what the titles and click texts say. The axis functions
 * return a choice with a mode: fixed limits, an automatic axis with an origin, or keep what is
 * there when the values give no range. Values that are not available take no part.
 */
#include "results/ResultCharts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace telvo {
namespace {

constexpr float NA = -std::numeric_limits<float>::infinity();

// Builds a parameter with just the fields the axis rules look at here; the unit is fixed, as no
// case depends on it.
TNameUnitNDec Param(const std::string& Name, bool UseYOrigin, float GridMin = 0, float GridMax = 0) {
  TNameUnitNDec P;
  P.Name = Name;
  P._Unit = "dB";
  P.UseYOrigin = UseYOrigin;
  P.GridMin = GridMin;
  P.GridMax = GridMax;
  return P;
}

TEST(ResultCharts, FrequencyBarsAxis) {
  struct TCase {
    const char* What;
    std::vector<float> Values;
    TNameUnitNDec P;
    bool ListRange;
    TAxisMode Mode;
    double Min, Max;
  };
  // First case: 80 - 60 = 20 is the lower end, and 5 % of the span of 60 is 3, so the axis is 17
  // to 83. With a Y origin the lower end is 0, while the margin above still comes from the values:
  // 20 + 0.5.
  const std::vector<TCase> Cases = {
      // A 100 dB spread is cut to 60 dB below the largest value, plus 5 % margins.
      {"100 dB spread", {-20, 30, NA, 80}, Param("SPL", false), false, TAxisMode::Fixed, 17, 83},
      {"small spread", {10, 20}, Param("SPL", false), false, TAxisMode::Fixed, 9.5, 20.5},
      {"from the origin", {10, 20}, Param("T30", true), false, TAxisMode::Fixed, 0, 20.5},
      {"list range", {10, 20}, Param("C80", false, -5, 5), true, TAxisMode::Fixed, -5, 5},
      {"no list range for XI", {10, 20}, Param(" XI(T30)", false, -5, 5), true, TAxisMode::Fixed, 9.5, 20.5},
      {"one value", {7, 7, NA}, Param("SPL", false), false, TAxisMode::Keep, 0, 0},
      {"nothing available", {NA, NA}, Param("SPL", false), false, TAxisMode::Keep, 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const TAxisChoice A = FrequencyBarsAxis(C.Values, C.P, C.ListRange);
    EXPECT_EQ(A.Mode, C.Mode);
    // With Keep there are no limits to compare, so the zeros in those cases mean nothing.
    if (C.Mode == TAxisMode::Fixed) {
      EXPECT_NEAR(A.Min, C.Min, 1e-9);
      EXPECT_NEAR(A.Max, C.Max, 1e-9);
    }
  }
}

TEST(ResultCharts, BroadBandVersusDistanceAndStatisticsAxes) {
  // Equal bars everywhere start 0.105 below them.
  TAxisChoice A = BroadBandAxis({3, 3, NA}, Param("D50", false), false);
  EXPECT_EQ(A.Mode, TAxisMode::Automatic);
  // Equal values count as a span of 0.1, and 1.05 * 0.1 = 0.105. In the next case the span is 2,
  // so the origin is 3 - 2.1 = 0.9.
  EXPECT_NEAR(A.Origin, 3 - 0.105, 1e-9);
  EXPECT_NEAR(BroadBandAxis({1, 3}, Param("D50", false), false).Origin, 3 - 2.1, 1e-9);
  EXPECT_EQ(BroadBandAxis({1, 3}, Param("G", true), false).Origin, 0);
  A = BroadBandAxis({1, 3}, Param("G", true, -2, 9), true);
  EXPECT_EQ(A.Mode, TAxisMode::Fixed);
  EXPECT_EQ(A.Origin, -2);
  EXPECT_EQ(A.Max, 9);

  A = VersusDistanceAxis({2, 6, NA}, Param("SPL", false), false);
  // Both ends are reckoned from the largest value: 1.05 * 4 = 4.2 below it and 0.05 * 4 = 0.2
  // above it.
  EXPECT_NEAR(A.Min, 6 - 4.2, 1e-9);
  EXPECT_NEAR(A.Max, 6.2, 1e-9);
  A = VersusDistanceAxis({2, 6}, Param("T30", true), false);
  EXPECT_EQ(A.Min, 0);
  EXPECT_NEAR(A.Max, 6.2, 1e-9);
  A = VersusDistanceAxis({5, 5}, Param("SPL", false), false);
  // A span of 0.1 again, with 5 % on either side.
  EXPECT_NEAR(A.Max - A.Min, 0.11, 1e-9);

  EXPECT_EQ(StatisticsAxis({1, 2}, Param("C80", false), false).Mode, TAxisMode::Automatic);
  A = StatisticsAxis({1, NA, 4}, Param("T30", true), false);
  EXPECT_EQ(A.Mode, TAxisMode::Fixed);
  // The statistics axis ends exactly at the largest value, without a margin.
  EXPECT_EQ(A.Max, 4);
  EXPECT_EQ(StatisticsAxis({NA}, Param("T30", true), false).Mode, TAxisMode::Keep);
}

TEST(ResultCharts, NextParameterAndCurveSet) {
  const std::vector<bool> Off = {false, true, true, false};
  auto IsOff = [&](int i) { return Off[static_cast<std::size_t>(i)]; };
  // Parameters 1 and 2 are off and passed over; from 3 the search wraps round to 0.
  EXPECT_EQ(NextChartParameter(0, 4, 1, true, IsOff), 3);
  EXPECT_EQ(NextChartParameter(3, 4, 1, true, IsOff), 0);
  EXPECT_EQ(NextChartParameter(0, 4, -1, true, IsOff), 3);
  // With the fourth argument false, the parameters that are off are not skipped.
  EXPECT_EQ(NextChartParameter(0, 4, 1, false, IsOff), 1);
  // With everything off the search ends where it began and does not run for ever.
  EXPECT_EQ(NextChartParameter(2, 4, 1, true, [](int) { return true; }), 2);

  auto Run = [](int Set, bool HasSTI, bool Forward, int Steps) {
    std::vector<int> Seq;
    for (int i = 0; i < Steps; ++i) Seq.push_back(Set = NextDL2CurveSet(Set, HasSTI, Forward));
    return Seq;
  };
  // Set 2 is left out when there is no STI, in both directions, and the sets wrap round after 9.
  EXPECT_EQ(Run(0, false, true, 9), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 0}));
  EXPECT_EQ(Run(0, false, false, 9), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 1, 0}));
  EXPECT_EQ(Run(1, true, true, 2), (std::vector<int>{2, 3}));
}

TEST(ResultCharts, SpatialDecayCurveSetsAndClickTexts) {
  TDL2_STI_Curves C;
  C.DL2[4] = 4.25;
  C.DL2A8kHz = 6.5;
  C.LpA8kHz_S4m = 48;
  C.ComfortDistance = 2;
  DL2Entry E;
  E.SPLCurve[4] = -11;
  // Three different values, so that a mix-up of points, line and free field shows.
  E.DL2Curve[4] = -12;
  E.SPLFreeFieldCurve[4] = -13;
  E.SPL_A8KhzCurve = 40;
  C.DL2Array = {E, E};
  // Set 5 reads band 4, which is 500 Hz.
  const TDL2ChartSet S5 = DL2ChartSet(C, 5, "Simulated");
  ASSERT_EQ(S5.Points.size(), 2u);
  EXPECT_EQ(S5.Points[1], -11);
  EXPECT_EQ(S5.Line[0], -12);
  EXPECT_EQ(S5.FreeField[0], -13);
  EXPECT_EQ(S5.Title, std::vector<std::string>{"Simulated spatial decay, DL2 at 500 Hz = 4.25 dB"});
  EXPECT_EQ(S5.LeftAxisTitle, "Lp - Lw (dB)");
  // Set 2 is the A-weighted one. Its levels are absolute, so the axis title is Lp and not Lp - Lw,
  // and the title gets a second line.
  const TDL2ChartSet S2 = DL2ChartSet(C, 2, "Measured");
  EXPECT_EQ(S2.Points[0], 40);
  EXPECT_EQ(S2.Title, (std::vector<std::string>{"Measured spatial decay, D2,S = 6.50 dB",
                                                 "Lp,A,S, 4 m = 48.00 dB,rC = 2.00 metres"}));
  EXPECT_EQ(S2.LeftAxisTitle, "Lp (dB)");
  EXPECT_EQ(S2.LineTitle, "D2,S curve");

  EXPECT_EQ(BarClickText("R1", "SPL (dB)", 3.14159, "500"), "R1\r\n SPL (dB) = 3.14 at 500 Hz");
  // "A" in place of a frequency changes the ending of the text, so no "Hz" appears.
  EXPECT_EQ(BarClickText("Receiver: 2", "SPL (dB)", 60, "A"), "Receiver: 2\r\n SPL (dB) = 60.00 (A-weighted)");
  EXPECT_EQ(DL2ClickText("R1 at 2 m", "DL2 curve", -3), "R1 at 2 m\r\nDL2 curve = -3.00 dB");
}

}  // namespace
}  // namespace telvo
