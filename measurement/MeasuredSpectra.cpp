/*
 * Turns a measured signal into the curves and axis limits that the spectral pages draw. The
 * frequency response and the cepstrum share one path: the signal is padded to a power of two,
 * transformed in one call and reduced to the range shown. The spectrogram instead cuts the signal
 * into overlapping windowed blocks and transforms them in batches, looking at the cancel flag and
 * reporting progress between them. The bar axis stands apart and works on finished parameter
 * values.
 */
#include "measurement/MeasuredSpectra.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "parameters/SpectralRoutines.h"

namespace telvo {
namespace {

int NextPow2(std::size_t N, int Least) {
  std::size_t P = static_cast<std::size_t>(Least);
  while (P < N) P *= 2;
  return static_cast<int>(P);
}

// The spectrum of Signal padded with zeros to L points (a power of two, at least 32).
TComplexMatrix PaddedSpectrum(const std::vector<double>& Signal, int& L) {
  L = NextPow2(Signal.size(), 32);
  TRealMatrix In = TRealMatrix::Zero(1, L);
  for (std::size_t i = 0; i < Signal.size(); ++i) In(0, static_cast<Eigen::Index>(i)) = Signal[i];
  TComplexMatrix Spec;
  ForwardRealFFT(Spec, In);
  return Spec;
}

}  // namespace

TSpectrumLines ComputeFrequencyResponse(const std::vector<double>& Signal, int SampleRate,
                                        bool Normalised) {
  TSpectrumLines Out;
  if (Signal.empty() || SampleRate <= 0) return Out;
  int L = 0;
  TComplexMatrix Spec = PaddedSpectrum(Signal, L);
  const Eigen::Index Bins = Spec.cols();
  TRealMatrix Mag(1, Bins);
  double Largest = 0;
  for (Eigen::Index k = 0; k < Bins; ++k) {
    Mag(0, k) = std::abs(Spec(0, k));
    Largest = std::max(Largest, Mag(0, k));
  }
  // Largest covers the bins below 16 Hz too, so with a strong low end the listed lines can all
  // stay under 0 dB. A silent signal is left undivided.
  if (Normalised && Largest > 0) Mag /= Largest;
  TRealMatrix Third, Octave;
  SmoothFractionalOctave(Third, Mag, 3, 16, SampleRate / 2.0, SampleRate, true);
  SmoothFractionalOctave(Octave, Mag, 1, 16, SampleRate / 2.0, SampleRate, true);
  const double Df = static_cast<double>(SampleRate) / L;
  auto Db = [](double V) { return static_cast<float>(V > 0 ? 20 * std::log10(V) : -300); };
  // Starts at the first bin at or above 16 Hz, which also leaves out bin 0. With 44100 Hz and L =
  // 1024, Df is about 43.07 Hz and the list starts at k = 1.
  for (Eigen::Index k = static_cast<Eigen::Index>(std::ceil(16 / Df)); k < Bins; ++k) {
    Out.Frequencies.push_back(static_cast<double>(k) * Df);
    Out.High.push_back(Db(Mag(0, k)));
    Out.Third.push_back(Db(Third(0, k)));
    Out.Octave.push_back(Db(Octave(0, k)));
  }
  return Out;
}

TCepstrum ComputeCepstrum(const std::vector<double>& Signal, int SampleRate) {
  TCepstrum Out;
  if (Signal.empty() || SampleRate <= 0) return Out;
  int L = 0;
  TComplexMatrix Spec = PaddedSpectrum(Signal, L);
  for (Eigen::Index k = 0; k < Spec.cols(); ++k)
    Spec(0, k) = std::log(std::max(std::abs(Spec(0, k)), 0.0001));
  TRealMatrix C;
  InverseRealFFT(C, Spec);
  const int From = static_cast<int>(std::ceil(0.0005 * SampleRate));
  // The spectrum fed to the inverse transform is real, so the values mirror about L / 2 and
  // nothing new lies beyond it. At 44100 Hz a long signal gives i = 23 to 1543; one of up to 32
  // samples has L / 2 = 16 and gives empty lists.
  const int To = std::min(static_cast<int>(0.035 * SampleRate), L / 2);
  for (int i = From; i <= To; ++i) {
    Out.TimesMs.push_back(1000.0 * i / SampleRate);
    Out.Values.push_back(C(0, i));
  }
  return Out;
}

std::optional<TSpectrogram> ComputeSpectrogram(const std::vector<double>& Signal, int SampleRate,
                                               const std::atomic<bool>& Cancel,
                                               const std::function<void(int Percent)>& Progress) {
  TSpectrogram S;
  const int B = SpectrogramBlock;
  const int Hop = std::max(1, static_cast<int>(std::lround(B * 0.02)));
  const int N = static_cast<int>(Signal.size());
  S.Bins = B / 2 + 1;
  // Hop is 20 samples (1024 x 0.02 = 20.48, rounded), so 44100 samples give 43076 / 20 + 1 = 2154
  // frames, and a rest shorter than one hop is dropped. A signal shorter than a block still gets
  // one frame, filled up with zeros.
  S.Frames = N >= B ? (N - B) / Hop + 1 : (N > 0 ? 1 : 0);
  S.TimeStep = static_cast<double>(Hop) / std::max(SampleRate, 1);
  S.FrequencyStep = static_cast<double>(SampleRate) / B;
  S.Values.assign(static_cast<std::size_t>(S.Frames) * static_cast<std::size_t>(S.Bins), 0.0f);
  std::vector<double> Window(static_cast<std::size_t>(B));
  for (int i = 0; i < B; ++i) Window[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (B - 1));
  constexpr int Batch = 256;
  TRealMatrix In(Batch, B);
  TComplexMatrix Out;
  auto Last = std::chrono::steady_clock::now();
  for (int F0 = 0; F0 < S.Frames; F0 += Batch) {
    // The flag is looked at once per batch, so a cancel can wait for up to 256 frames of work; the
    // frames done so far are then discarded.
    if (Cancel.load(std::memory_order_relaxed)) return std::nullopt;
    const int Count = std::min(Batch, S.Frames - F0);
    In.setZero();
    for (int f = 0; f < Count; ++f)
      for (int i = 0; i < B; ++i) {
        const int k = (F0 + f) * Hop + i;
        if (k < N) In(f, i) = Signal[static_cast<std::size_t>(k)] * Window[static_cast<std::size_t>(i)];
      }
    ForwardRealFFT(Out, In);
    for (int f = 0; f < Count; ++f)
      for (int k = 0; k < S.Bins; ++k) {
        const auto V = static_cast<float>(std::abs(Out(f, k)) * 2 / B);
        S.Values[static_cast<std::size_t>(F0 + f) * static_cast<std::size_t>(S.Bins) +
                 static_cast<std::size_t>(k)] = V;
        S.Peak = std::max(S.Peak, V);
      }
    const auto Now = std::chrono::steady_clock::now();
    if (Progress && Now - Last >= std::chrono::milliseconds(50)) {
      Last = Now;
      Progress(static_cast<int>(100LL * (F0 + Count) / std::max(S.Frames, 1)));
    }
  }
  if (Progress) Progress(100);
  return S;
}

TBarsAxis ParameterBarsAxis(const std::vector<double>& Values, bool UseYOrigin) {
  TBarsAxis A;
  double Lo = INFINITY, Hi = -INFINITY;
  for (const double V : Values)
    if (std::isfinite(V)) {
      Lo = std::min(Lo, V);
      Hi = std::max(Hi, V);
    }
  if (UseYOrigin || !std::isfinite(Lo)) {
    A.Automatic = true;
    A.Origin = 0;
    A.Min = std::isfinite(Lo) ? std::min(Lo, 0.0) : 0;
    A.Max = std::isfinite(Hi) ? std::max(Hi, 0.0) : 1;
    return A;
  }
  // Values from 1 to 3 give S = 2, an origin of 0.9 and a maximum of 3.1. Equal values still get a
  // span of 0.1. A spread over 30 is cut, so values more than 31.5 below the highest lie under the
  // origin.
  const double S = std::clamp(Hi - Lo, 0.1, 30.0);
  A.Origin = Hi - 1.05 * S;
  A.Min = A.Origin;
  A.Max = Hi + 0.05 * S;
  return A;
}

}  // namespace telvo
