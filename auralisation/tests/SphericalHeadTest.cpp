#include "auralisation/SphericalHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "auralisation/AsciiHRTFSet.h"
#include "parameters/SpectralRoutines.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

// When a response first reaches a fifth of its peak, in samples between two samples.
double OnsetSample(const std::vector<double>& H) {
  double Peak = 0;
  for (double V : H) Peak = std::max(Peak, std::fabs(V));
  const double Level = 0.2 * Peak;
  for (size_t I = 1; I < H.size(); ++I)
    if (std::fabs(H[I]) >= Level)
      return static_cast<double>(I) - 1 +
             (Level - std::fabs(H[I - 1])) / (std::fabs(H[I]) - std::fabs(H[I - 1]));
  return -1;
}

// The spectrum of a response (zero-padded to 4096 samples).
std::vector<std::complex<double>> Spectrum(const std::vector<double>& H) {
  TRealMatrix Padded = TRealMatrix::Zero(1, 4096);
  std::copy(H.begin(), H.end(), Padded.data());
  TComplexMatrix S;
  ForwardRealFFT(S, Padded);
  return {S.data(), S.data() + S.size()};
}

// Energy of a spectrum between two frequencies, in dB.
double BandLevel(const std::vector<std::complex<double>>& S, double Rate, double Low, double High) {
  double E = 0;
  for (size_t B = 0; B < S.size(); ++B) {
    const double F = Rate * static_cast<double>(B) / 4096;
    if (F >= Low && F < High) E += std::norm(S[B]);
  }
  return 10 * std::log10(E);
}

TEST(SphericalHeadTest, SurfacePressureLimits) {
  // Low frequencies pass the head unchanged, and the phase follows the low-frequency limit
  // of the series, 1.5 ka cos(theta) of advance.
  EXPECT_NEAR(std::abs(SphereSurfacePressure(1e-4, 0.3)), 1.0, 1e-6);
  for (double C : {1.0, 0.5, -1.0}) {
    const std::complex<double> P = SphereSurfacePressure(0.01, C);
    EXPECT_NEAR(std::arg(P), 1.5 * 0.01 * C, 2e-5) << C;
  }
  // At high frequencies the facing point sees the pressure doubled (reflection from a plane).
  EXPECT_NEAR(std::abs(SphereSurfacePressure(60, 1.0)), 2.0, 0.05);
  // Deep in the shadow the pressure is small; behind the sphere the waves that crept round it
  // meet again in the bright spot.
  const double Shadow = std::abs(SphereSurfacePressure(30, std::cos(150 * std::numbers::pi / 180)));
  EXPECT_LT(Shadow, 0.35);
  EXPECT_GT(std::abs(SphereSurfacePressure(30, -1.0)), 2 * Shadow);
}

TEST(SphericalHeadTest, LateralSourceGivesWoodworthsDelayAndTheShadow) {
  const TSphericalHead Head;
  const double AOverC = Head.Radius / Head.SoundSpeed;
  for (const double Azimuth : {90.0, 45.0, 30.0}) {
    std::vector<double> Left, Right;
    SphericalHeadResponses(Head, Azimuth, 0, Left, Right);
    // The source is on the right: the right ear hears it first and, above a few kHz, louder.
    const double Theta = Azimuth * std::numbers::pi / 180;
    const double Woodworth = AOverC * (Theta + std::sin(Theta));
    const double Itd = (OnsetSample(Left) - OnsetSample(Right)) / Head.SampleRate;
    EXPECT_NEAR(Itd, Woodworth, 0.1 * Woodworth) << Azimuth;
    const auto L = Spectrum(Left), R = Spectrum(Right);
    const double Ild =
        BandLevel(R, Head.SampleRate, 4000, 16000) - BandLevel(L, Head.SampleRate, 4000, 16000);
    // Less at 90 degrees, where the far ear sits in the bright spot behind the head.
    EXPECT_GT(Ild, 5.0) << Azimuth;
    // Low frequencies bend round the head: hardly any level difference, and the phase delay of
    // the low-frequency limit, 3 a / c sin(theta).
    const size_t B = 20;  // 215 Hz
    EXPECT_NEAR(std::abs(R[B]) / std::abs(L[B]), 1.0, 0.05) << Azimuth;
    const double Phase = std::arg(R[B] / L[B]);
    const double LowItd =
        Phase / (2 * std::numbers::pi * Head.SampleRate * static_cast<double>(B) / 4096);
    EXPECT_NEAR(LowItd, 3 * AOverC * std::sin(Theta), 0.05 * 3 * AOverC * std::sin(Theta))
        << Azimuth;
  }
  // A source in the median plane reaches both ears alike; one in front and its mirror behind the
  // interaural axis give the same responses (a sphere has no front-back cue).
  std::vector<double> L0, R0, L1, R1;
  SphericalHeadResponses(Head, 0, 20, L0, R0);
  EXPECT_EQ(L0, R0);
  SphericalHeadResponses(Head, 30, 0, L0, R0);
  SphericalHeadResponses(Head, 150, 0, L1, R1);
  for (size_t I = 0; I < L0.size(); ++I) EXPECT_NEAR(L0[I], L1[I], 1e-12);
}

TEST(SphericalHeadTest, TextSetReadsBack) {
  TTempFolder Folder{"telvo-sphere"};
  const TSphericalHead Head;
  const std::string Name = Folder / "head.ascii_hrtf";
  ASSERT_EQ(WriteSphericalHeadSet(Name, Head, 30), "");
  TAsciiHRTFSet Set;
  TAsciiHRTFReadError Error;
  ASSERT_TRUE(ReadAsciiHRTFSet(Name, Set, Error)) << Error.Message;
  EXPECT_TRUE(Set.Symmetry);
  EXPECT_EQ(Set.SampleRate, 44100);
  EXPECT_EQ(Set.PointsPerHRTF, 200);
  EXPECT_EQ(Set.AzDiv, (std::vector<int32_t>{1, 7, 7, 7, 7, 7, 1}));
  // Elevation 2 (-30 degrees), azimuth 3 (90 degrees): channel 0 the left ear, 1 the right.
  std::vector<double> Left, Right;
  SphericalHeadResponses(Head, 90, -30, Left, Right);
  const size_t First = (2 * (1 + 7 + 3)) * 200;
  for (size_t I = 0; I < 200; ++I) {
    EXPECT_NEAR(Set.Values[First + I], Left[I], 1e-6);
    EXPECT_NEAR(Set.Values[First + 200 + I], Right[I], 1e-6);
  }
  EXPECT_NE(WriteSphericalHeadSet(Name, Head, 7), "");
}

}  // namespace
