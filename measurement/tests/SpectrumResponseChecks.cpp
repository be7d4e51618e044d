// The minimum-phase response made from a level spectrum keeps the levels of the spectrum,
// interpolated linearly in dB between its points: between 0 dB at 1 kHz and -20 dB at 2 kHz the
// level at f is -20 (f - 1000) / 1000 dB, so 1.1 kHz lies at -2 dB and 1.9 kHz at -18 dB. The
// response's spectrum is read back with a plain DFT at single bins.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "measurement/ImpulseResponseTools.h"

namespace telvo {
namespace {

// |X(m)| of x by the DFT sum, the phase reduced modulo the length for accuracy.
double DftMagnitude(const std::vector<double>& x, int64_t m) {
  const auto N = static_cast<int64_t>(x.size());
  std::complex<double> Sum = 0;
  for (int64_t n = 0; n < N; ++n)
    Sum += x[static_cast<std::size_t>(n)] *
           std::polar(1.0, -2 * std::numbers::pi * static_cast<double>((m * n) % N) / N);
  return std::abs(Sum);
}

TEST(SpectrumResponseLevels, LevelsBetweenPointsAreInterpolatedInDecibels) {
  const TSpectrum Spectrum{{20, 0}, {1000, 0}, {2000, -20}, {20000, -20}};
  const int32_t Rate = SpectrumSampleRate(Spectrum);
  ASSERT_EQ(Rate, 44100);
  const std::vector<double> x = SpectrumToMinimumPhase(Spectrum, Rate);
  const auto N = static_cast<int64_t>(x.size());
  ASSERT_EQ(N, 2 * (65536 - 1));
  const auto Bin = [&](double f) { return static_cast<int64_t>(std::llround(f * N / Rate)); };
  const auto LevelAt = [&](int64_t m) { return 20 * std::log10(DftMagnitude(x, m)); };
  const double Reference = LevelAt(Bin(500));  // 0 dB in the spectrum
  for (const double f : {1100.0, 1500.0, 1900.0, 5000.0}) {
    SCOPED_TRACE(f);
    const int64_t m = Bin(f);
    const double fm = static_cast<double>(m) * Rate / N;
    const double Expected = fm < 2000 ? -20 * (fm - 1000) / 1000 : -20;
    EXPECT_NEAR(LevelAt(m) - Reference, Expected, 0.2);
  }
}

}  // namespace
}  // namespace telvo
