#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "auralisation/FilterDesign.h"

using namespace telvo;

namespace {

TEST(FilterHelpersTest, ShortTimeTransformFindsTheToneAndChecksItsArguments) {
  // A tone on bin 64 of a 1024-point frame: every full frame peaks there with the window's
  // coherent gain (a Hann window sums to (n - 1) / 2).
  const int32_t NFFT = 1024, Hop = 256;
  std::vector<double> Signal(8192);
  for (size_t n = 0; n < Signal.size(); ++n)
    Signal[n] = std::cos(2 * std::numbers::pi * 64.0 * static_cast<double>(n) / NFFT);
  TFrameColumns Magnitude, Phase;
  ComputeSTFT(Signal, Magnitude, Phase, Hop, NFFT);
  ASSERT_EQ(Magnitude.size(), 8192u / Hop);
  ASSERT_EQ(Magnitude[5].size(), static_cast<size_t>(NFFT / 2 + 1));
  const std::vector<double>& Column = Magnitude[10];
  const auto Peak = std::max_element(Column.begin(), Column.end()) - Column.begin();
  EXPECT_EQ(Peak, 64);
  EXPECT_NEAR(Column[64], (NFFT - 1) / 4.0, 1.0);

  struct TCase {
    int32_t Hop, NFFT;
    size_t Window;
    const char* Error;
  };
  for (const TCase& C : {TCase{3000, 4096, 0, "hopsize > nfft / 2"}, TCase{0, 512, 0, "hopsize <= 0"},
                         TCase{64, 256, 300, "nfft < w.length"}}) {
    try {
      ComputeSTFT(Signal, Magnitude, Phase, C.Hop, C.NFFT, std::vector<double>(C.Window, 1.0));
      ADD_FAILURE() << C.Error;
    } catch (const std::invalid_argument& E) {
      EXPECT_EQ(std::string(E.what()), C.Error);
    }
  }
  // The defaults: 4096 points and an eighth of them as hop.
  ComputeSTFT(Signal, Magnitude, Phase);
  EXPECT_EQ(Magnitude.size(), 8192u / 512);
  EXPECT_EQ(Magnitude[0].size(), 2049u);
}

TEST(FilterHelpersTest, FrameTransformsAndPhaseWrapping) {
  const std::vector<double> Frame{1, -2, 3, 0.5, 0, -1, 2, 4};
  const THalfSpectrum S = RealFFTOfFrame(Frame);
  ASSERT_EQ(S.size(), 5u);
  EXPECT_NEAR(S[0].real(), 7.5, 1e-12);
  const std::vector<double> Back = InverseRealFFTOfFrame(S);
  ASSERT_EQ(Back.size(), Frame.size());
  for (size_t n = 0; n < Frame.size(); ++n) EXPECT_NEAR(Back[n], Frame[n], 1e-12);

  const std::vector<double> W =
      WrapPhase({-0.1, 0.0, 2 * std::numbers::pi, 7.0, -7.0}, 2 * std::numbers::pi);
  const std::vector<double> Want{2 * std::numbers::pi - 0.1, 0.0, 0.0, 7.0 - 2 * std::numbers::pi,
                                 4 * std::numbers::pi - 7.0};
  for (size_t i = 0; i < W.size(); ++i) {
    EXPECT_NEAR(W[i], Want[i], 1e-12) << i;
    EXPECT_GE(W[i], 0.0);
    EXPECT_LT(W[i], 2 * std::numbers::pi);
  }
}

TEST(FilterHelpersTest, IntensityRetrievalKeepsLowContentAndLength) {
  // A plane wave at 500 Hz from 30 degrees: nothing above the band edge, so X and Y come back as
  // they were, delay removed; W stays; silent channels stay silent.
  const double Rate = 44100, Theta = std::numbers::pi / 6;
  const size_t N = 6000;
  std::vector<double> W(N), X(N), Y(N), Z(N, 0.0);
  for (size_t n = 0; n < N; ++n) {
    W[n] = std::sin(2 * std::numbers::pi * 500 * static_cast<double>(n) / Rate);
    X[n] = W[n] * std::cos(Theta);
    Y[n] = W[n] * std::sin(Theta);
  }
  const std::vector<double> W0 = W, X0 = X, Y0 = Y;
  RetrieveIntensityFromBFormat(W, X, Y, Z, 6880, Rate);
  EXPECT_EQ(W, W0);
  ASSERT_EQ(X.size(), N);
  ASSERT_EQ(Z.size(), N);
  for (size_t n = 500; n < N - 500; n += 97) {
    EXPECT_NEAR(X[n], X0[n], 0.03) << n;
    EXPECT_NEAR(Y[n], Y0[n], 0.03) << n;
    EXPECT_EQ(Z[n], 0.0);
  }
}

}  // namespace
