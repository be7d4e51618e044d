#include "parameters/QuvFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <stdexcept>

namespace telvo {
namespace {

// The level (dB) of the designed cascade at frequency F, at the rate it runs at.
double ResponseDb(const TOctaveBandDesign& D, double F) {
  const std::complex<long double> Z =
      std::polar(1.0L, -2 * std::numbers::pi_v<long double> * F / D.SampleRate);
  std::complex<long double> H = 1;
  for (const TBandSection& S : D.Sections) {
    std::complex<long double> Num = 0, Den = 0, Zk = 1;
    for (int k = 0; k < 5; ++k, Zk *= Z) {
      Num += S.B[k] * Zk;
      Den += S.A[k] * Zk;
    }
    H *= Num / Den;
  }
  return 20 * std::log10(static_cast<double>(std::abs(H)));
}

// The same for the second-order sections the filter runs.
double BiquadResponseDb(const TOctaveBandDesign& D, double F) {
  const std::complex<double> Z = std::polar(1.0, -2 * std::numbers::pi * F / double(D.SampleRate));
  std::complex<double> H = 1;
  for (const TBiquadSection& Q : D.Biquads)
    H *= (Q.B0 + Z * (Q.B1 + Z * Q.B2)) / (1.0 + Z * (Q.A1 + Z * Q.A2));
  return 20 * std::log10(std::abs(H));
}

TEST(QuvFiltersTest, OctaveBandsMeetPassAndStopBands) {
  for (double Rate : {44100.0, 48000.0})
    for (double Fc : {62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0}) {
      SCOPED_TRACE(::testing::Message() << Fc << " Hz at " << Rate << " Hz");
      const TOctaveBandDesign D = DesignOctaveBandFilter(Fc, Rate);
      const bool Low = Fc < 500;
      EXPECT_EQ(D.Butterworth, Low);
      EXPECT_EQ(D.Order, Low ? 4 : 3);
      EXPECT_EQ(D.Sections.size(), Low ? 3u : 2u);
      EXPECT_EQ(D.Decimation, Low ? static_cast<int>(500 / Fc) : 1);
      const double Nyquist = static_cast<double>(D.SampleRate) / 2;

      double PassMin = 1e9, PassMax = -1e9, StopMax = -1e9;
      constexpr int Steps = 500;
      for (int i = 0; i <= Steps; ++i) {
        const double R = ResponseDb(D, Fc * std::pow(2.0, -0.5 + double(i) / Steps));
        PassMin = std::min(PassMin, R);
        PassMax = std::max(PassMax, R);
        StopMax = std::max(StopMax, ResponseDb(D, 0.5 + (Fc / 8 - 0.5) * i / Steps));
        const double Upper = std::min(8 * Fc, Nyquist);
        StopMax = std::max(StopMax, ResponseDb(D, Upper + (Nyquist - Upper) * i / Steps));
      }
      // The sections that run have the designed response.
      for (double F : {Fc / 8, Fc / 2, Fc / std::sqrt(2.0), Fc, Fc * std::sqrt(2.0), 2 * Fc})
        if (F < Nyquist) {
          EXPECT_NEAR(BiquadResponseDb(D, F), ResponseDb(D, F), 1e-6) << F;
        }
      EXPECT_GE(PassMin, -0.2 - 1e-6);
      EXPECT_LE(PassMax, 1e-6);
      EXPECT_LE(StopMax, -50);

      // Every pole inside the unit circle: the impulse response dies away.
      std::vector<double> Impulse(1 << 16, 0.0), Out(1 << 16);
      Impulse[0] = 1;
      BandFilterSignal(Impulse, Out, true, Fc, Rate, 0.5);
      double Tail = 0;
      for (std::size_t i = Out.size() / 2; i < Out.size(); ++i) Tail = std::max(Tail, std::fabs(Out[i]));
      EXPECT_LT(Tail, 1e-12);
    }
}

// A sine of frequency F at Rate through BandFilterSignal: the amplitude of the steady middle part.
double SineGain(double F, double Fc, double Rate, bool Forward) {
  const int N = 1 << 15;
  std::vector<double> Src(N), Dst(N);
  for (int i = 0; i < N; ++i) Src[i] = std::sin(2 * std::numbers::pi * F * i / Rate);
  BandFilterSignal(Src, Dst, Forward, Fc, Rate, 0.5);
  double Peak = 0;
  for (int i = N / 2; i < 3 * N / 4; ++i) Peak = std::max(Peak, std::fabs(Dst[i]));
  return Peak;
}

TEST(QuvFiltersTest, BandFilterSignalPassesTheBandAndStopsOthers) {
  for (double Fc : {125.0, 250.0, 1000.0, 4000.0}) {
    SCOPED_TRACE(Fc);
    EXPECT_NEAR(SineGain(Fc, Fc, 48000, true), 1, 0.03);
    // Both passes: the ripple counts twice.
    EXPECT_NEAR(SineGain(Fc, Fc, 48000, false), 1, 0.06);
    EXPECT_LT(SineGain(Fc / 8, Fc, 48000, true), 0.004);
    EXPECT_LT(SineGain(std::min(8 * Fc, 20000.0), Fc, 48000, true), 0.004);
  }
}

TEST(QuvFiltersTest, TwoPassFilteringHasZeroPhase) {
  for (double Fc : {125.0, 1000.0}) {
    SCOPED_TRACE(Fc);
    const int N = 8192, Centre = 4096;
    std::vector<double> Src(N, 0.0), Dst(N);
    Src[Centre - 1] = Src[Centre + 1] = 0.5;
    Src[Centre] = 1;
    BandFilterSignal(Src, Dst, false, Fc, 48000, 0.5);
    // The response is symmetric about the pulse and largest there.
    const auto Peak = std::max_element(Dst.begin(), Dst.end(),
                                       [](double A, double B) { return std::fabs(A) < std::fabs(B); });
    // Low bands: the anti-alias low-pass runs once only, so its short delay (about 1 ms at
    // 48 kHz) remains.
    EXPECT_NEAR(double(Peak - Dst.begin()), Centre, Fc < 500 ? 50 : 0);
    if (Fc >= 500) {
      for (int k = 1; k < 200; ++k)
        EXPECT_NEAR(Dst[Centre - k], Dst[Centre + k], 1e-9 + 1e-6 * std::fabs(*Peak));
    }
    // Filtering forwards shifts the energy later.
    std::vector<double> Causal(N);
    BandFilterSignal(Src, Causal, true, Fc, 48000, 0.5);
    double Before = 0;
    for (int i = 0; i < Centre - 1; ++i) Before += Causal[i] * Causal[i];
    EXPECT_LT(Before, 1e-15);
  }
}

// Dst's length rules: a longer Src is cut, a shorter one padded with zeros (filtering backwards,
// the zeros come first in the result: they are appended to the time-reversed copy), on both the
// decimated (125 Hz) and the full-rate (1000 Hz) path, lengths not a multiple of the decimation.
TEST(QuvFiltersTest, DestinationLengthCutsOrPadsTheSource) {
  std::vector<double> Src(5003);
  for (std::size_t i = 0; i < Src.size(); ++i) Src[i] = std::sin(0.05 * double(i)) * std::exp(-1e-3 * double(i));
  for (double Fc : {125.0, 1000.0})
    for (bool Forward : {false, true})
      for (std::size_t Length : {std::size_t{0}, std::size_t{3}, std::size_t{2501}, std::size_t{7777}}) {
        SCOPED_TRACE(::testing::Message()
                     << Fc << " Hz, forward " << Forward << ", length " << Length);
        std::vector<double> Same(Length, 0.0);
        const std::size_t Copied = std::min(Length, Src.size());
        std::copy_n(Src.begin(), Copied, Same.begin() + (Forward ? 0 : std::ptrdiff_t(Length - Copied)));
        std::vector<double> Dst(Length), Expected(Length);
        BandFilterSignal(Src, Dst, Forward, Fc, 48000, 0.5);
        BandFilterSignal(Same, Expected, Forward, Fc, 48000, 0.5);
        EXPECT_EQ(Dst, Expected);
        if (Length > 100) {
          EXPECT_GT(*std::max_element(Dst.begin(), Dst.end()), 0);
        }
      }
}

// A measured-like response: a noisy exponential decay after a direct sound, over a noise floor.
std::vector<double> NoisyDecay(std::size_t N, double Rate, unsigned Seed) {
  std::vector<double> S(N);
  unsigned X = Seed;
  auto Noise = [&X] {  // uniform in -1..1, the same on every platform
    X = X * 1664525u + 1013904223u;
    return static_cast<double>(X) / 2147483648.0 - 1;
  };
  for (std::size_t i = 0; i < N; ++i) {
    const double t = static_cast<double>(i) / Rate - 0.01;
    S[i] = (t < 0 ? 0 : std::pow(10.0, -2 * t) * Noise() * 0.1) + 1e-4 * Noise();
  }
  S[static_cast<std::size_t>(0.01 * Rate)] += 1;
  return S;
}

// The filter runs in double precision as pole pairs; the designed fourth-order sections run in
// long double are the reference. Low bands lose the most digits: the full-rate band lowest in
// frequency (500 Hz) is the hard case, the decimated bands run at a rate where they lie higher.
TEST(QuvFiltersTest, DoublePrecisionSectionsMatchTheLongDoubleDesign) {
  for (double Rate : {44100.0, 48000.0})
    for (double Fc : {500.0, 1000.0, 8000.0})
      for (bool Forward : {false, true}) {
        SCOPED_TRACE(::testing::Message() << Fc << " Hz at " << Rate << " Hz, forward " << Forward);
        const std::vector<double> Src = NoisyDecay(std::size_t(Rate), Rate, 7);
        const TOctaveBandDesign D = DesignOctaveBandFilter(Fc, Rate);
        ASSERT_EQ(D.Decimation, 1);
        std::vector<long double> Ref(Src.begin(), Src.end());
        auto Run = [&](bool Backwards) {
          for (const TBandSection& S : D.Sections) {
            long double W[5] = {0, 0, 0, 0, 0};
            for (std::size_t t = 0; t < Ref.size(); ++t) {
              long double& X = Ref[Backwards ? Ref.size() - 1 - t : t];
              W[0] = X - S.A[1] * W[1] - S.A[2] * W[2] - S.A[3] * W[3] - S.A[4] * W[4];
              X = S.B[0] * W[0] + S.B[1] * W[1] + S.B[2] * W[2] + S.B[3] * W[3] + S.B[4] * W[4];
              for (int k = 4; k > 0; --k) W[k] = W[k - 1];
            }
          }
        };
        if (Forward) {
          Run(false);
        } else {
          std::reverse(Ref.begin(), Ref.end());
          Run(false);
          Run(true);
          std::reverse(Ref.begin(), Ref.end());
        }
        std::vector<double> Dst(Src.size());
        BandFilterSignal(Src, Dst, Forward, Fc, Rate, 0.5);
        double Peak = 0, Largest = 0;
        for (std::size_t i = 0; i < Dst.size(); ++i) {
          Peak = std::max(Peak, std::fabs(double(Ref[i])));
          Largest = std::max(Largest, std::fabs(Dst[i] - double(Ref[i])));
        }
        // Some 260 dB below the peak in fact; 200 dB leaves room for other compilers.
        EXPECT_LT(Largest, 1e-10 * Peak);
      }
}

// Channels filtered together give each the result it gets alone, for every number of lanes the
// filter uses (one, two, three or four side by side, and more than four), channels of different
// lengths cut or padded, on the decimated and the full-rate path.
TEST(QuvFiltersTest, ChannelsFilteredTogetherMatchEachAlone) {
  std::vector<std::vector<double>> Channels;
  for (unsigned c = 0; c < 6; ++c) Channels.push_back(NoisyDecay(3000 + 700 * c, 48000, c + 1));
  for (double Fc : {125.0, 1000.0})
    for (bool Forward : {false, true})
      for (std::size_t Count = 1; Count <= Channels.size(); ++Count) {
        SCOPED_TRACE(::testing::Message() << Fc << " Hz, forward " << Forward << ", " << Count);
        std::vector<std::span<const double>> Src(Channels.begin(),
                                                 Channels.begin() + std::ptrdiff_t(Count));
        std::vector<std::vector<double>> Dst(Count, std::vector<double>(4001));
        BandFilterSignals(Src, Dst, Forward, Fc, 48000);
        for (std::size_t c = 0; c < Count; ++c) {
          std::vector<double> Alone(4001);
          BandFilterSignal(Channels[c], Alone, Forward, Fc, 48000, 0.5);
          EXPECT_EQ(Dst[c], Alone) << "channel " << c;
        }
      }
  std::vector<std::span<const double>> Two{Channels[0], Channels[1]};
  std::vector<std::vector<double>> Uneven{std::vector<double>(10), std::vector<double>(11)};
  EXPECT_THROW(BandFilterSignals(Two, Uneven, true, 1000, 48000), std::invalid_argument);
  std::vector<std::vector<double>> One{std::vector<double>(10)};
  EXPECT_THROW(BandFilterSignals(Two, One, true, 1000, 48000), std::invalid_argument);
}

TEST(QuvFiltersTest, BadBandIsRefused) {
  std::vector<double> Src(16, 1.0), Dst(16);
  EXPECT_THROW(BandFilterSignal(Src, Dst, true, 20000, 44100, 0.5), std::invalid_argument);
  EXPECT_THROW(BandFilterSignal(Src, Dst, true, 0, 44100, 0.5), std::invalid_argument);
}

TEST(QuvFiltersTest, SmallHelpers) {
  struct Case {
    int N, Power, Exponent;
  };
  for (const Case C : {Case{-3, 2, 1}, Case{1, 2, 1}, Case{2, 2, 1}, Case{3, 4, 2},
                       Case{1024, 1024, 10}, Case{1025, 2048, 11}}) {
    int Exponent = 0;
    EXPECT_EQ(GetNextPowerOf2(C.N, Exponent), C.Power) << C.N;
    EXPECT_EQ(Exponent, C.Exponent) << C.N;
  }
  const std::vector<float> Src = {1, 2, 3, 4, 5};
  std::vector<float> Dst(3, 0);
  CopySingleRange(Src, 1, 3, Dst);
  EXPECT_EQ(Dst, (std::vector<float>{2, 3, 4}));
  CopySingleRange(Src, 3, 2, Dst);  // empty range: nothing
  EXPECT_EQ(Dst, (std::vector<float>{2, 3, 4}));
  EXPECT_THROW(CopySingleRange(Src, 0, 4, Dst), std::out_of_range);
  EXPECT_THROW(CopySingleRange(Src, 3, 5, Dst), std::out_of_range);
}

}  // namespace
}  // namespace telvo
