/*
 * Builds Kaiser-windowed FIR filters, applies them to B-format channels, and converts signals to
 * and from short-time spectra. KaiserWindowParameters turns ripple, attenuation and transition
 * width into a window shape and an odd tap count, and KaiserLowPass computes the taps. Band-pass
 * and high-pass filters are then made by subtracting low-passes, which works because the odd
 * counts put every filter's centre on a tap. The frame transforms run shared plans from FftwPlan
 * on local buffers.
 */
#include "auralisation/FilterDesign.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>

#include "auralisation/FftConvolution.h"
#include "auralisation/FftwBuffers.h"

namespace telvo {

namespace {

// The Kaiser low-pass at CutOff with the window of shape Beta over N taps.
std::vector<double> KaiserLowPass(double SampleRate, double CutOff, double Beta, int32_t N) {
  constexpr double Pi = std::numbers::pi;
  std::vector<double> H(static_cast<size_t>(N));
  // An odd N makes G a whole number, so one tap has T = 0 exactly and takes the sinc's limit, 2
  // CutOff / SampleRate, instead of 0 / 0. A single tap has G = 0, which R must not divide by.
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
    // Squaring F makes Term ((X / 2)^K / K!)^2 without computing a factorial: for X = 2 the terms
    // are 1, 1, 0.25, 0.0278 and the sum approaches 2.28.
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
  // One window sets both ripples, so the stricter one decides: 0.5 dB gives DeltaP 0.0288 and 40
  // dB gives DeltaS 0.01, hence A = 40 and Beta about 3.40.
  const double A = -20 * std::log10(std::min(DeltaP, DeltaS));
  if (A > 50)
    Beta = 0.1102 * (A - 8.7);
  else if (A > 21)
    Beta = 0.5842 * std::pow(A - 21, 0.4) + 0.07886 * (A - 21);
  else
    Beta = 0;
  const double Estimate = (A - 7.95) / 14.36 * SampleRate / TransitionWidth + 1;
  // Written as a negation so that a NaN width is refused too; the 1e8 limit keeps the rounded
  // count within int32_t.
  if (!(TransitionWidth > 0) || !std::isfinite(Estimate) || Estimate > 1e8)
    throw std::invalid_argument("no Kaiser filter for a ripple of " + std::to_string(APass) +
                                " dB, an attenuation of " + std::to_string(AStop) +
                                " dB and a transition width of " + std::to_string(TransitionWidth) +
                                " Hz");
  // At 44.1 kHz with A = 40 and a width of 1000 Hz the estimate is 99.4, rounded to 99 and raised
  // to 101; an even 98 would become 99. The result is odd either way.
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
  // An odd count has an exact middle tap, which is the low-pass's delay; the unit impulse has to
  // sit there for the subtraction to leave a high-pass.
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
    // The centres run from 62.5 to 8000 Hz, so the first edge is 88.4 Hz; with BandOverLap 50 its
    // transition is 31.25 Hz wide, against 4000 Hz at the last edge.
    const double Centre = 62.5 * static_cast<double>(1 << I);
    DesignKaiserLowPassFir(SampleRate, LowPass[I], Centre * BandOverLap / 100.0,
                           std::numbers::sqrt2 * Centre, APass, AStop);
  }
  Filters[0] = LowPass[0];
  for (size_t K = 1; K < 8; ++K) {
    // LowPass[K - 1] is the longer; the shorter is centred within it.
    std::vector<double> Band = LowPass[K - 1];
    for (double& T : Band) T = -T;
    // Both counts are odd, so the difference halves exactly and the centres meet: for 101 and 51
    // taps Shift is 25, and the shorter one's middle, 25, lands on 50.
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

void RetrieveIntensityFromBFormat(std::vector<double>& W, std::vector<double>& X,
                                  std::vector<double>& Y, std::vector<double>& Z, double BandEdge,
                                  double SampleRate) {
  double Beta = 0;
  int32_t N = 0;
  // One Beta and N serve both low-passes, so their taps can be subtracted one by one, and Low,
  // Band and High share the same delay of N / 2 samples.
  KaiserWindowParameters(SampleRate, 0.5, 40, BandEdge / 2, Beta, N);
  const std::vector<double> Low = KaiserLowPass(SampleRate, BandEdge, Beta, N);
  std::vector<double> Band = KaiserLowPass(SampleRate, BandEdge / 2, Beta, N);
  for (size_t j = 0; j < Band.size(); ++j) Band[j] = Low[j] - Band[j];
  std::vector<double> High = Low;
  InvertFirToHighPass(High);
  auto Convolve = [](const std::vector<double>& A, const std::vector<double>& B) {
    return FftConvolve(std::span<const double>(A), std::span<const double>(B));
  };
  std::vector<double> Xb = Convolve(X, Band), Yb = Convolve(Y, Band), Zb = Convolve(Z, Band);
  // The four channels must be equally long: Yb and Zb are indexed by the length of Xb, and Wh
  // below by that of X.
  for (size_t n = 0; n < Xb.size(); ++n) {
    double U = 1 / std::sqrt(Xb[n] * Xb[n] + Yb[n] * Yb[n] + Zb[n] * Zb[n]);
    if (!std::isfinite(U)) U = 0;  // no intensity in the band: no direction
    Xb[n] *= U;
    Yb[n] *= U;
    Zb[n] *= U;
  }
  const std::vector<double> Wh = Convolve(W, High);
  const size_t Length = X.size();
  const size_t Delay = static_cast<size_t>(N / 2);
  for (auto [C, Cb] : {std::pair{&X, &Xb}, std::pair{&Y, &Yb}, std::pair{&Z, &Zb}}) {
    const std::vector<double> Cl = Convolve(*C, Low);
    std::vector<double> Out(Length, 0.0);
    for (size_t n = 0; n < Length && Delay + n < Cl.size(); ++n) {
      const size_t i = Delay + n;
      Out[n] = Cl[i] + (*Cb)[i] * Wh[i];
    }
    *C = std::move(Out);
  }
}

THalfSpectrum RealFFTOfFrame(const std::vector<double>& Frame) {
  const auto L = static_cast<int64_t>(Frame.size());
  // An odd length could not be undone: 8 and 9 samples both give 5 bins, and InverseRealFFTOfFrame
  // takes 5 bins as 8 samples.
  if (L < 2 || L % 2 != 0)
    throw std::invalid_argument("a frame of " + std::to_string(L) +
                                " samples: the length must be even and at least 2");
  TFftwReal In(L);
  TFftwComplex Out(L / 2 + 1);
  std::copy(Frame.begin(), Frame.end(), In.Data());
  fftw_execute_dft_r2c(FftwPlan(L, TFftwPlanKind::RealForward), In.Data(), Out.Data());
  return THalfSpectrum(Out.Values(), Out.Values() + L / 2 + 1);
}

std::vector<double> InverseRealFFTOfFrame(const THalfSpectrum& Spectrum) {
  const auto M = static_cast<int64_t>(Spectrum.size());
  const int64_t L = 2 * (M - 1);
  if (L < 2) throw std::invalid_argument("a half spectrum needs at least 2 bins");
  // The full spectrum by conjugate symmetry, then the complex inverse: its real part.
  TFftwComplex Full(L);
  std::complex<double>* F = Full.Values();
  for (int64_t k = 0; k < M; ++k) F[k] = Spectrum[static_cast<size_t>(k)];
  // For M = 5 and L = 8 this fills F[5], F[6] and F[7] from bins 3, 2 and 1.
  for (int64_t k = M; k < L; ++k) F[k] = std::conj(Spectrum[static_cast<size_t>(L - k)]);
  F[0] = F[0].real();
  F[L / 2] = F[L / 2].real();
  fftw_execute_dft(FftwPlan(L, TFftwPlanKind::ComplexBackward), Full.Data(), Full.Data());
  std::vector<double> Frame(static_cast<size_t>(L));
  for (int64_t n = 0; n < L; ++n) Frame[static_cast<size_t>(n)] = F[n].real() / static_cast<double>(L);
  return Frame;
}

void ComputeSTFT(const std::vector<double>& Signal, TFrameColumns& Magnitude, TFrameColumns& Phase,
                 int32_t Hop, int32_t NFFT, const std::vector<double>& Window) {
  // NFFT is settled first because the default hop is derived from it: 4096 gives 512.
  if (NFFT == -1) NFFT = 4096;
  if (Hop == -1) Hop = NFFT / 8;
  std::vector<double> Win = Window;
  if (Win.empty()) {
    Win.resize(static_cast<size_t>(std::max(NFFT, 0)));
    for (size_t j = 0; j < Win.size(); ++j)
      Win[j] = Win.size() < 2 ? 1.0
                              : 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(j) /
                                                     static_cast<double>(Win.size() - 1));
  }
  if (Hop <= 0) throw std::invalid_argument("hopsize <= 0");
  if (Hop > NFFT / 2.0) throw std::invalid_argument("hopsize > nfft / 2");
  const auto L = static_cast<int64_t>(Win.size());
  if (NFFT < L) throw std::invalid_argument("nfft < w.length");
  std::vector<double> Padded(static_cast<size_t>((L + 1) / 2), 0.0);
  Padded.insert(Padded.end(), Signal.begin(), Signal.end());
  Padded.insert(Padded.end(), static_cast<size_t>(L / 2), 0.0);
  // The padding adds L zeros in all, so this equals Signal.size() / Hop rounded down: 48000
  // samples at a hop of 512 give 93 frames, and a signal shorter than Hop gives none.
  const int64_t Frames = (static_cast<int64_t>(Padded.size()) - L) / Hop;
  const size_t Rows = static_cast<size_t>(NFFT / 2 + 1);
  Magnitude.assign(static_cast<size_t>(std::max<int64_t>(Frames, 0)), std::vector<double>(Rows, 0.0));
  Phase = Magnitude;
  std::vector<double> Frame(static_cast<size_t>(L));
  for (int64_t f = 0; f < Frames; ++f) {
    for (int64_t j = 0; j < L; ++j)
      Frame[static_cast<size_t>(j)] =
          Padded[static_cast<size_t>(f * Hop + j)] * Win[static_cast<size_t>(j)];
    const THalfSpectrum S = RealFFTOfFrame(Frame);
    for (size_t k = 0; k < S.size() && k < Rows; ++k) {
      Magnitude[static_cast<size_t>(f)][k] = std::abs(S[k]);
      Phase[static_cast<size_t>(f)][k] = std::arg(S[k]);
    }
  }
}

std::vector<double> WrapPhase(const std::vector<double>& Phase, double Period) {
  std::vector<double> Out(Phase.size());
  // The floor rounds down for negative values too: with Period 4, -1 becomes -1 + 4 = 3.
  for (size_t i = 0; i < Phase.size(); ++i)
    Out[i] = Phase[i] - Period * std::floor(Phase[i] / Period);
  return Out;
}

}  // namespace telvo
