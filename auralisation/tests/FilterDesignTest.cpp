#include "auralisation/FilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

using namespace telvo;

namespace {

// |H(f)| of a filter.
double Gain(const std::vector<double>& H, double F, double Rate) {
  std::complex<double> S = 0;
  for (size_t J = 0; J < H.size(); ++J)
    S += H[J] * std::polar(1.0, -2 * std::numbers::pi * F * static_cast<double>(J) / Rate);
  return std::abs(S);
}

TEST(FilterDesignTest, KaiserParameters) {
  EXPECT_DOUBLE_EQ(BesselI0(0), 1.0);
  EXPECT_NEAR(BesselI0(1), 1.2660658777520082, 1e-9);
  EXPECT_NEAR(BesselI0(5), 27.239871823604442, 1e-7);
  struct TCase {
    double APass, AStop, Width, Beta;
    int32_t N;
  };
  // 0.5 dB and 40 dB make A = 40 dB; at 25 Hz the estimate 3938.06 rounds to 3938 and becomes
  // 3939; an estimate that rounds to an odd 3939 gains two taps. A ripple of 3 dB and 10 dB
  // attenuation give A <= 21 dB: the rectangular window.
  const double OddWidth = (40 - 7.95) / 14.36 * 44100 / 3938.0;
  for (const TCase C : {TCase{0.5, 40, 25, 3.3953, 3939}, TCase{0.5, 40, OddWidth, 3.3953, 3941},
                        TCase{3, 10, 1000, 0, 0}, TCase{0.01, 80, 1000, 7.857, 0}}) {
    double Beta = -1;
    int32_t N = 0;
    KaiserWindowParameters(44100, C.APass, C.AStop, C.Width, Beta, N);
    EXPECT_NEAR(Beta, C.Beta, 5e-4) << C.Width;
    if (C.N > 0) {
      EXPECT_EQ(N, C.N) << C.Width;
    }
    EXPECT_EQ(N % 2, 1);
  }
  double Beta = 0;
  int32_t N = 0;
  EXPECT_THROW(KaiserWindowParameters(44100, 0.5, 40, 0, Beta, N), std::invalid_argument);

  // A low-pass passes below its cut-off and stops above it; its complement does the opposite.
  std::vector<double> Fir;
  DesignKaiserLowPassFir(44100, Fir, 500, 2000, 0.5, 40);
  EXPECT_EQ(Fir.size() % 2, 1u);
  for (double F : {0.0, 1000.0, 1700.0}) EXPECT_NEAR(Gain(Fir, F, 44100), 1, 0.03) << F;
  for (double F : {2300.0, 5000.0, 22050.0}) EXPECT_LT(Gain(Fir, F, 44100), 0.011) << F;
  InvertFirToHighPass(Fir);
  EXPECT_LT(Gain(Fir, 1000, 44100), 0.03);
  EXPECT_NEAR(Gain(Fir, 5000, 44100), 1, 0.011);
}

TEST(FilterDesignTest, OctaveBandsSplitAndSumToADelayedImpulse) {
  for (const uint8_t Overlap : {uint8_t{100}, uint8_t{50}}) {
    TOctFilters Filters;
    CreateOctaveBandFilters(44100, Overlap, Filters, 40, 0.5f);
    const size_t Longest = Filters[0].size();
    std::vector<double> Sum(Longest, 0.0);
    for (size_t K = 0; K < 9; ++K) {
      const std::vector<double>& H = Filters[K];
      ASSERT_EQ(H.size() % 2, 1u);
      ASSERT_LE(H.size(), Longest);
      // Linear phase: symmetric taps.
      for (size_t J = 0; J < H.size() / 2; ++J) EXPECT_NEAR(H[J], H[H.size() - 1 - J], 1e-15);
      const size_t Shift = (Longest - H.size()) / 2;
      for (size_t J = 0; J < H.size(); ++J) Sum[Shift + J] += H[J];
      // Each band passes its own octave and stops those two octaves away.
      const double Centre = 62.5 * std::pow(2.0, static_cast<double>(K));
      if (K >= 1 && K <= 7) {
        EXPECT_NEAR(Gain(H, Centre, 44100), 1, 0.06) << K;
      }
      if (K >= 2) {
        EXPECT_LT(Gain(H, Centre / 4, 44100), 0.03) << K;
      }
      if (K <= 6) {
        EXPECT_LT(Gain(H, Centre * 4, 44100), 0.03) << K;
      }
    }
    for (size_t J = 0; J < Longest; ++J)
      EXPECT_NEAR(Sum[J], J == (Longest - 1) / 2 ? 1.0 : 0.0, 1e-12) << J;
  }
  // The lengths at the settings of the default sets: the lowest band needs the most taps.
  TOctFilters Filters;
  CreateOctaveBandFilters(44100, 100, Filters, 40, 0.5f);
  std::vector<size_t> Lengths;
  for (const auto& F : Filters) Lengths.push_back(F.size());
  EXPECT_EQ(Lengths, (std::vector<size_t>{1577, 1577, 789, 397, 199, 101, 51, 27, 15}));

  // A negative attenuation means no filtering; 0 dB still designs filters.
  CreateOctaveBandFilters(44100, 100, Filters, -1, 0.5f);
  for (const auto& F : Filters) EXPECT_EQ(F, std::vector<double>{1.0});
  CreateOctaveBandFilters(44100, 100, Filters, 0, 0.5f);
  EXPECT_GT(Filters[0].size(), 1u);
  EXPECT_THROW(CreateOctaveBandFilters(44100, 0, Filters, 40, 0.5f), std::invalid_argument);
  FreeOctaveBandFilters(Filters);
  for (const auto& F : Filters) EXPECT_TRUE(F.empty());
}

}  // namespace
