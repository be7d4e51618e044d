#include "parameters/TelvoIIRFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace telvo {
namespace {

// The steady-state gain of the filter for a cosine of W radians per sample, measured on the
// filter's own output. N is a multiple of the cosine's period (W = 2 pi k / N), so the
// correlation has no leakage.
double MeasuredGain(TTelvoIIRFilter& F, double W) {
  constexpr int N = 4096;
  for (int n = 0; n < N; ++n) F.ProcessSample(std::cos(W * n));
  std::complex<double> In = 0, Out = 0;
  for (int n = N; n < 2 * N; ++n) {
    const double X = std::cos(W * n);
    const std::complex<double> E = std::polar(1.0, -W * n);
    In += X * E;
    Out += F.ProcessSample(X) * E;
  }
  return std::abs(Out / In);
}

TEST(TelvoIIRFilterTest, DesignedGainsAtTheDesignFrequencyAndTheEnds) {
  using enum TTelvoFilterType;
  const double W0 = 2 * std::numbers::pi * 256 / 4096;
  const double R = std::sqrt(0.5);
  struct TCase {
    TTelvoFilterType Type;
    double Gain, AtW0, AtDC, AtNyquist;
  } Cases[] = {
      {FilterTypeLowPass, 1, R, 1, 0},       {FilterTypeHighPass, 1, R, 0, 1},
      {FilterTypeLowShelf, 4, 2, 4, 1},      {FilterTypeHighShelf, 4, 2, 1, 4},
      {FilterTypeLowShelf, 0.25, 0.5, 0.25, 1},
      {FilterTypeBandPass, 1, 1, 0, 0},      {FilterTypeBandStop, 1, 0, 1, 1},
      {FilterTypePeakingNotch, 4, 4, 1, 1},  {FilterTypePeakingNotch, 0.25, 0.25, 1, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message()
                 << "type " << static_cast<int>(C.Type) << ", gain " << C.Gain);
    TTelvoParametricEQ Eq;
    Eq.UpdateCoefficients(W0, 2, C.Gain, C.Type);
    EXPECT_NEAR(MeasuredGain(Eq, W0), C.AtW0, 1e-9);
    EXPECT_NEAR(MeasuredGain(Eq, 0), C.AtDC, 1e-9);
    EXPECT_NEAR(MeasuredGain(Eq, std::numbers::pi), C.AtNyquist, 1e-9);
  }
}

TEST(TelvoIIRFilterTest, BandwidthFollowsQAndIsLimited) {
  // The band filters are designed from T = tan(Beta / 2) with Beta = W0 / Q.
  TTelvoParametricEQ Eq;
  const double W0 = std::numbers::pi / 4;
  Eq.UpdateCoefficients(W0, 0.5, 1, TTelvoFilterType::FilterTypeBandPass);
  // W0 / 0.5 = pi / 2 is below the limit.
  EXPECT_NEAR(Eq.B[0], std::tan(std::numbers::pi / 4), 1e-15);
  // So small a Q asks for more than the bilinear map allows: the band stops at 0.99 pi.
  Eq.UpdateCoefficients(W0, 0.1, 1, TTelvoFilterType::FilterTypeBandPass);
  const double T = std::tan(0.99 * std::numbers::pi / 2);
  EXPECT_NEAR(Eq.A[0], 1 + T, 1e-12 * T);
  Eq.UpdateCoefficients(W0, 0, 1, TTelvoFilterType::FilterTypeBandPass);
  EXPECT_NEAR(Eq.A[0], 1 + T, 1e-12 * T);
  EXPECT_TRUE(std::isfinite(Eq.ProcessSample(1)));
}

TEST(TelvoIIRFilterTest, ProcessSampleRunsTheDifferenceEquationAndUpdateClearsHistory) {
  TTelvoIIRFilter F;
  EXPECT_EQ(F.ProcessSample(3.5), 3.5);  // a new filter passes its input through
  F.B = {1, 0.5, 0.25};
  F.A = {2, -0.5, 0.25};
  F.X = F.Y = {0, 0, 0};
  // y0 = 1/2; y1 = (0.5 + 0.25) / 2; y2 = (0.25 + 0.5 y1 - 0.25 y0) / 2.
  const double Y0 = F.ProcessSample(1), Y1 = F.ProcessSample(0), Y2 = F.ProcessSample(0);
  EXPECT_DOUBLE_EQ(Y0, 0.5);
  EXPECT_DOUBLE_EQ(Y1, (0.5 + 0.5 * Y0) / 2);
  EXPECT_DOUBLE_EQ(Y2, (0.25 + 0.5 * Y1 - 0.25 * Y0) / 2);

  TTelvoParametricEQ Eq;
  Eq.UpdateCoefficients(0.3, 1, 2, TTelvoFilterType::FilterTypePeakingNotch);
  const double First = Eq.ProcessSample(1);
  Eq.ProcessSample(0.7);
  Eq.UpdateCoefficients(0.3, 1, 2, TTelvoFilterType::FilterTypePeakingNotch);
  EXPECT_EQ(Eq.ProcessSample(1), First);
  EXPECT_THROW(Eq.UpdateCoefficients(0.3, 1, -1, TTelvoFilterType::FilterTypeLowShelf),
               std::invalid_argument);
}

}  // namespace
}  // namespace telvo
