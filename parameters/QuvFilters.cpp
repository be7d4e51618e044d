#include "parameters/QuvFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace telvo {

namespace {

using Ext = long double;

// Below this centre frequency the bands are filtered at a reduced rate, where Butterworth
// sections stay well conditioned.
constexpr Ext DecimatedBandsBelow = 500;

// Anti-alias low-pass ahead of the decimation: two biquads, -3 dB near 0.019 x the rate.
constexpr TBiquadSection DecimationLowPass[2] = {{4e-6, 8e-6, 4e-6, -1.940347, 0.952715},
                                                 {1, 2, 1, -1.884144, 0.889349}};

// Up to this many channels run side by side, as the lanes of one vector.
constexpr std::size_t MaxLanes = 4;
using Lanes2 = double __attribute__((vector_size(2 * sizeof(double))));
using Lanes4 = double __attribute__((vector_size(4 * sizeof(double))));

// Values below the smallest normal double are taken as zero while the filter runs: a decay into
// digital silence otherwise ends in subnormal numbers, which the processor handles a hundred
// times slower, and they are far below anything a response holds.
class TFlushSubnormals {
 public:
#if defined(__SSE2__)
  TFlushSubnormals() : Saved(_mm_getcsr()) { _mm_setcsr(Saved | 0x8040); }  // FTZ | DAZ
  ~TFlushSubnormals() { _mm_setcsr(Saved); }
  TFlushSubnormals(const TFlushSubnormals&) = delete;
  TFlushSubnormals& operator=(const TFlushSubnormals&) = delete;

 private:
  unsigned Saved;
#endif
};

// Runs the N values at P, P + Step, ... through the NB sections Q in transposed direct form II,
// from cleared states, all sections in one sweep: their recursions overlap in the processor
// instead of waiting one on another.
template <typename V, int NB>
void RunBiquads(V* P, std::size_t N, std::ptrdiff_t Step, const TBiquadSection* Q) {
  V S1[NB], S2[NB];
  for (int k = 0; k < NB; ++k) S1[k] = S2[k] = V{};
  for (std::size_t n = 0; n < N; ++n, P += Step) {
    V X = *P;
    for (int k = 0; k < NB; ++k) {
      const V Y = Q[k].B0 * X + S1[k];
      S1[k] = Q[k].B1 * X - Q[k].A1 * Y + S2[k];
      S2[k] = Q[k].B2 * X - Q[k].A2 * Y;
      X = Y;
    }
    *P = X;
  }
}

// All sections of Q over the N values from P in steps of Step, at most four in one sweep.
template <typename V>
void RunSections(V* P, std::size_t N, std::ptrdiff_t Step, std::span<const TBiquadSection> Q) {
  for (std::size_t k = 0; k < Q.size(); k += 4) {
    const TBiquadSection* First = Q.data() + k;
    switch (std::min<std::size_t>(Q.size() - k, 4)) {
      case 1: RunBiquads<V, 1>(P, N, Step, First); break;
      case 2: RunBiquads<V, 2>(P, N, Step, First); break;
      case 3: RunBiquads<V, 3>(P, N, Step, First); break;
      default: RunBiquads<V, 4>(P, N, Step, First); break;
    }
  }
}

// Lane c of a vector (or the value itself).
template <typename V>
double Lane(const V& X, std::size_t c) {
  if constexpr (std::is_same_v<V, double>) return X;
  else return X[c];
}
template <typename V>
void SetLane(V& X, std::size_t c, double Value) {
  if constexpr (std::is_same_v<V, double>) X = Value;
  else X[c] = Value;
}

// BandFilterSignals for L channels, as the lanes of V (which has at least L).
template <typename V, std::size_t L>
void FilterLanes(std::span<const std::span<const double>> Src, std::span<std::vector<double>> Dst,
                 bool Forward, const TOctaveBandDesign& Design) {
  constexpr std::size_t Width = sizeof(V) / sizeof(double);
  static_assert(L >= 1 && L <= Width);
  const std::size_t Length = Dst[0].size();
  const auto M = static_cast<std::size_t>(Design.Decimation);
  // The input at full rate, turned round for a zero-phase result, cut or padded with zeros.
  // Every value is written below, so the buffer is not cleared first.
  auto Work = std::make_unique_for_overwrite<V[]>(Length);
  std::size_t Size = Length;
  std::array<const double*, Width> First{};  // of each channel, in the order read
  std::array<std::size_t, Width> Copied{};
  const std::ptrdiff_t Step = Forward ? 1 : -1;
  std::size_t Common = Length;
  for (std::size_t c = 0; c < Width; ++c) {
    // Lanes without a channel repeat the first one; their results are not used.
    const std::span<const double> S = Src[c < L ? c : 0];
    Copied[c] = std::min(Length, S.size());
    Common = std::min(Common, Copied[c]);
    First[c] = Forward || Copied[c] == 0 ? S.data() : S.data() + Copied[c] - 1;
  }
  auto Value = [&](std::size_t c, std::size_t i) {
    return First[c][Step * static_cast<std::ptrdiff_t>(i)];
  };
  for (std::size_t i = 0; i < Common; ++i) {
    V X;
    for (std::size_t c = 0; c < Width; ++c) SetLane(X, c, Value(c, i));
    Work[i] = X;
  }
  for (std::size_t i = Common; i < Length; ++i) {
    V X{};
    for (std::size_t c = 0; c < L; ++c)
      if (i < Copied[c]) SetLane(X, c, Value(c, i));
    Work[i] = X;
  }
  if (M > 1) {
    // The anti-alias low-pass runs over the whole input, but only the sums of M of its outputs
    // are kept.
    RunSections(Work.get(), Length, 1, DecimationLowPass);
    Size = Length / M;
    for (std::size_t k = 0, i = 0; k < Size; ++k) {
      V Sum{};
      for (std::size_t j = 0; j < M; ++j, ++i) Sum += Work[i];
      Work[k] = Sum;
    }
  }

  RunSections(Work.get(), Size, 1, Design.Biquads);
  // The second pass runs from the end, in place; the values are turned round only where they
  // are read.
  if (!Forward && Size > 0) RunSections(Work.get() + Size - 1, Size, -1, Design.Biquads);
  auto At = [&](std::size_t i) -> const V& { return Work[Forward ? i : Size - 1 - i]; };
  std::array<double*, L> Out;
  for (std::size_t c = 0; c < L; ++c) Out[c] = Dst[c].data();

  if (M > 1) {
    // Back to the input rate by linear interpolation; past the last decimated sample its value
    // holds.
    const double MD = static_cast<double>(M);
    const std::size_t Last = Size == 0 ? 0 : Size - 1;
    const std::size_t Interpolated = std::min(Length, Last * M);
    for (std::size_t j = 0, i = 0; j < Interpolated; ++i) {
      const V A = At(i), B = At(i + 1);
      for (std::size_t r = 0; r < M; ++r, ++j) {
        const V Y = (A + (B - A) * (static_cast<double>(r) / MD)) / MD;
        for (std::size_t c = 0; c < L; ++c) Out[c][j] = Lane(Y, c);
      }
    }
    for (std::size_t c = 0; c < L; ++c)
      std::fill(Out[c] + Interpolated, Out[c] + Length, Size == 0 ? 0 : Lane(At(Last), c) / MD);
  } else {
    for (std::size_t j = 0; j < Length; ++j) {
      const V& Y = At(j);
      for (std::size_t c = 0; c < L; ++c) Out[c][j] = Lane(Y, c);
    }
  }
}

}  // namespace

TOctaveBandDesign DesignOctaveBandFilter(long double CentreFrequency, long double SampleRate) {
  if (!(CentreFrequency > 0) || !(SampleRate > 2 * std::sqrt(2.0L) * CentreFrequency))
    throw std::invalid_argument("octave band filter: centre frequency " +
                                std::to_string(static_cast<double>(CentreFrequency)) +
                                " Hz does not fit a sampling rate of " +
                                std::to_string(static_cast<double>(SampleRate)) + " Hz");
  TOctaveBandDesign D;
  D.Butterworth = CentreFrequency < DecimatedBandsBelow;
  if (D.Butterworth) D.Decimation = static_cast<int>(std::floor(DecimatedBandsBelow / CentreFrequency));
  D.SampleRate = SampleRate / D.Decimation;

  const Ext Pi = std::numbers::pi_v<Ext>;
  const Ext EpsP = std::sqrt(std::pow(10.0L, 0.2L / 10) - 1);
  const Ext EpsS = std::sqrt(std::pow(10.0L, 50.0L / 10) - 1);
  auto Omega = [&](Ext F) { return 2 * Pi * F / D.SampleRate; };
  const Ext W1 = Omega(CentreFrequency / std::sqrt(2.0L));
  const Ext W2 = Omega(CentreFrequency * std::sqrt(2.0L));
  const Ext WS1 = Omega(CentreFrequency / 8);
  const Ext WS2 = Omega(std::min(8 * CentreFrequency, D.SampleRate / 2));
  // The band-pass maps onto the low-pass prototype by Omega = (Alpha - cos w) / sin w, with
  // Alpha = cos w0 of the band's geometric centre. (Its reciprocal gives sections with the same
  // magnitude on the unit circle but poles outside it: a filter that diverges.)
  const Ext Alpha = std::sin(W1 + W2) / (std::sin(W1) + std::sin(W2));
  auto Prototype = [&](Ext W) { return std::fabs((Alpha - std::cos(W)) / std::sin(W)); };
  const Ext OmegaP = Prototype(W2);
  const Ext OmegaS = std::min(Prototype(WS1), Prototype(WS2));
  Ext K;
  if (D.Butterworth) {
    D.Order = static_cast<int>(std::ceil(std::log10(EpsS / EpsP) / std::log10(OmegaS / OmegaP)));
    K = OmegaP / std::pow(EpsP, 1.0L / D.Order);
  } else {
    D.Order = static_cast<int>(std::ceil(std::acosh(EpsS / EpsP) / std::acosh(OmegaS / OmegaP)));
    K = OmegaP * std::sinh(std::asinh(1 / EpsP) / D.Order);
  }

  TBandSection First;
  if (D.Order % 2 == 1) {
    const Ext G = K / (1 + K);
    First.B[0] = G;
    First.B[2] = -G;
    First.A[1] = -2 * Alpha / (1 + K);
    First.A[2] = (1 - K) / (1 + K);
  } else if (!D.Butterworth) {
    // An even Chebyshev prototype peaks at 1 + ripple; this brings its top to 0 dB.
    First.B[0] = std::sqrt(1 / (1 + EpsP * EpsP));
  }
  D.Sections.push_back(First);
  // A section of the prototype with the pole p becomes a band-pass section with the poles z of
  // (1 - p) z^2 - 2 Alpha z + (1 + p) = 0; each z and its conjugate make one second-order part.
  using Complex = std::complex<Ext>;
  auto PolePair = [&](Complex Z, Ext Gain) {
    TBiquadSection Q;
    Q.B0 = static_cast<double>(Gain);
    Q.B2 = static_cast<double>(-Gain);
    Q.A1 = static_cast<double>(-2 * Z.real());
    Q.A2 = static_cast<double>(std::norm(Z));
    return Q;
  };
  if (D.Order % 2 == 1) {
    TBiquadSection Q;
    Q.B0 = static_cast<double>(First.B[0]);
    Q.B2 = static_cast<double>(First.B[2]);
    Q.A1 = static_cast<double>(First.A[1]);
    Q.A2 = static_cast<double>(First.A[2]);
    D.Biquads.push_back(Q);
  }
  // The gain of an even Chebyshev prototype goes into the first section.
  Ext PendingGain = D.Order % 2 == 1 ? 1 : First.B[0];
  for (int i = 1; i <= D.Order / 2; ++i) {
    const Ext Theta = Pi * (D.Order - 1 + 2 * i) / (2 * D.Order);
    const Ext KCos = K * std::cos(Theta);
    Ext Q2 = K * K;
    if (!D.Butterworth) Q2 += std::pow(OmegaP * std::sin(Theta), 2);
    const Ext Den = 1 - 2 * KCos + Q2;
    const Ext G = Q2 / Den;
    TBandSection S;
    S.B[0] = G;
    S.B[2] = -2 * G;
    S.B[4] = G;
    S.A[1] = 4 * Alpha * (KCos - 1) / Den;
    S.A[2] = 2 * (1 + 2 * Alpha * Alpha - Q2) / Den;
    S.A[3] = -4 * Alpha * (KCos + 1) / Den;
    S.A[4] = (1 + 2 * KCos + Q2) / Den;
    D.Sections.push_back(S);
    const Complex P(KCos, std::sqrt(std::max<Ext>(Q2 - KCos * KCos, 0)));
    const Complex Root = std::sqrt(Alpha * Alpha - (Ext(1) - P * P));
    D.Biquads.push_back(PolePair((Alpha + Root) / (Ext(1) - P), G * PendingGain));
    D.Biquads.push_back(PolePair((Alpha - Root) / (Ext(1) - P), 1));
    PendingGain = 1;
  }
  return D;
}

void BandFilterSignal(std::span<const double> Src, std::vector<double>& Dst, bool Forward,
                      double CentreFrequency, double SampleRate, double /*EdgeOctaves*/) {
  BandFilterSignals(std::span<const std::span<const double>>(&Src, 1),
                    std::span<std::vector<double>>(&Dst, 1), Forward, CentreFrequency,
                    SampleRate);
}

void BandFilterSignals(std::span<const std::span<const double>> Src,
                       std::span<std::vector<double>> Dst, bool Forward, double CentreFrequency,
                       double SampleRate) {
  if (Src.size() != Dst.size())
    throw std::invalid_argument("band filter: " + std::to_string(Src.size()) + " inputs, " +
                                std::to_string(Dst.size()) + " outputs");
  const TOctaveBandDesign Design = DesignOctaveBandFilter(CentreFrequency, SampleRate);
  if (Dst.empty()) return;
  for (const std::vector<double>& D : Dst)
    if (D.size() != Dst[0].size())
      throw std::invalid_argument("band filter: outputs of different lengths");
  [[maybe_unused]] const TFlushSubnormals Flush;
  for (std::size_t c = 0; c < Src.size(); c += MaxLanes) {
    const std::size_t n = std::min(MaxLanes, Src.size() - c);
    const auto S = Src.subspan(c, n);
    const auto D = Dst.subspan(c, n);
    switch (n) {
      case 1: FilterLanes<double, 1>(S, D, Forward, Design); break;
      case 2: FilterLanes<Lanes2, 2>(S, D, Forward, Design); break;
      case 3: FilterLanes<Lanes4, 3>(S, D, Forward, Design); break;
      default: FilterLanes<Lanes4, 4>(S, D, Forward, Design); break;
    }
  }
}

int GetNextPowerOf2(int N, int& Exponent) {
  Exponent = 1;
  int P = 2;
  while (P < N) {
    if (P > (1 << 29)) throw std::overflow_error("no power of two of type int reaches " + std::to_string(N));
    P *= 2;
    ++Exponent;
  }
  return P;
}

void CopySingleRange(std::span<const float> Src, int StartIndex, int EndIndex,
                     std::span<float> Dst) {
  if (EndIndex < StartIndex) return;
  if (StartIndex < 0 || static_cast<std::size_t>(EndIndex) >= Src.size() ||
      static_cast<std::size_t>(EndIndex - StartIndex + 1) > Dst.size())
    throw std::out_of_range("copy of values " + std::to_string(StartIndex) + ".." +
                            std::to_string(EndIndex) + " from " + std::to_string(Src.size()) +
                            " into " + std::to_string(Dst.size()));
  std::copy(Src.begin() + StartIndex, Src.begin() + EndIndex + 1, Dst.begin());
}

}  // namespace telvo
