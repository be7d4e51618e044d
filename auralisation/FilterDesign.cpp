#include "auralisation/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace telvo {

namespace {

// The Kaiser low-pass at CutOff with the window of shape Beta over N taps.
std::vector<double> KaiserLowPass(double SampleRate, double CutOff, double Beta, int32_t N) {
  constexpr double Pi = std::numbers::pi;
  std::vector<double> H(static_cast<size_t>(N));
  const double G = (N - 1) / 2.0;
  const double I0Beta = BesselI0(Beta);
  for (int32_t J = 0; J < N; ++J) {
    const double R = G > 0 ? (J - G) / G : 0.0;
    const double W = BesselI0(Beta * std::sqrt(std::max(0.0, 1 - R * R))) / I0Beta;
    const double T = J - G;
    H[static_cast<size_t>(J)] = T == 0 ? 2 * CutOff * W / SampleRate
                                       : std::sin(2 * Pi * CutOff * T / SampleRate) * W / (T * Pi);
  }
  return H;
}

}  // namespace

double BesselI0(double X) {
  double Sum = 1, Term = 1;
  for (int K = 1; K < 1000; ++K) {
    const double F = X / (2.0 * K);
    Term *= F * F;
    Sum += Term;
    if (Term <= 1e-10 * Sum) break;
  }
  return Sum;
}

void KaiserWindowParameters(double SampleRate, double APass, double AStop, double TransitionWidth,
                            double& Beta, int32_t& N) {
  const double P = std::pow(10.0, APass / 20);
  const double DeltaP = (P - 1) / (P + 1);
  const double DeltaS = std::pow(10.0, -AStop / 20);
  const double A = -20 * std::log10(std::min(DeltaP, DeltaS));
  if (A > 50)
    Beta = 0.1102 * (A - 8.7);
  else if (A > 21)
    Beta = 0.5842 * std::pow(A - 21, 0.4) + 0.07886 * (A - 21);
  else
    Beta = 0;
  const double Estimate = (A - 7.95) / 14.36 * SampleRate / TransitionWidth + 1;
  if (!(TransitionWidth > 0) || !std::isfinite(Estimate) || Estimate > 1e8)
    throw std::invalid_argument("no Kaiser filter for a ripple of " + std::to_string(APass) +
                                " dB, an attenuation of " + std::to_string(AStop) +
                                " dB and a transition width of " + std::to_string(TransitionWidth) +
                                " Hz");
  N = static_cast<int32_t>(std::nearbyint(std::max(Estimate, 0.0)));
  // An odd estimate still gains two taps.
  N += N % 2 != 0 ? 2 : 1;
}

void DesignKaiserLowPassFir(double SampleRate, std::vector<double>& Fir, double TransitionWidth,
                            double CutOff, double APass, double AStop) {
  double Beta = 0;
  int32_t N = 0;
  KaiserWindowParameters(SampleRate, APass, AStop, TransitionWidth, Beta, N);
  Fir = KaiserLowPass(SampleRate, CutOff, Beta, N);
}

void InvertFirToHighPass(std::vector<double>& Fir) {
  if (Fir.empty()) return;
  for (double& T : Fir) T = -T;
  Fir[(Fir.size() - 1) / 2] += 1;
}

void CreateOctaveBandFilters(int32_t SampleRate, uint8_t BandOverLap, TOctFilters& Filters,
                             float AStop, float APass) {
  if (AStop < 0) {
    for (auto& F : Filters) F.assign(1, 1.0);
    return;
  }
  if (BandOverLap == 0)
    throw std::invalid_argument("the octave bands need an overlap of at least 1 percent");
  // The low-pass at each edge, each over the tap count of its own transition width; lower edges
  // have narrower transitions and so longer filters.
  std::array<std::vector<double>, 8> LowPass;
  for (size_t I = 0; I < 8; ++I) {
    const double Centre = 62.5 * static_cast<double>(1 << I);
    DesignKaiserLowPassFir(SampleRate, LowPass[I], Centre * BandOverLap / 100.0,
                           std::numbers::sqrt2 * Centre, APass, AStop);
  }
  Filters[0] = LowPass[0];
  for (size_t K = 1; K < 8; ++K) {
    // LowPass[K - 1] is the longer; the shorter is centred within it.
    std::vector<double> Band = LowPass[K - 1];
    for (double& T : Band) T = -T;
    const size_t Shift = (LowPass[K - 1].size() - LowPass[K].size()) / 2;
    for (size_t J = 0; J < LowPass[K].size(); ++J) Band[Shift + J] += LowPass[K][J];
    Filters[K] = std::move(Band);
  }
  Filters[8] = LowPass[7];
  InvertFirToHighPass(Filters[8]);
}

void FreeOctaveBandFilters(TOctFilters& Filters) {
  for (auto& F : Filters) std::vector<double>().swap(F);
}

}  // namespace telvo
