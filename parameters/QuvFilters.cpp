#include "parameters/QuvFilters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace telvo {

namespace {

using Ext = long double;

// Below this centre frequency the bands are filtered at a reduced rate, where Butterworth
// sections stay well conditioned.
constexpr Ext DecimatedBandsBelow = 500;

// Anti-alias low-pass ahead of the decimation: two biquads, -3 dB near 0.019 x the rate.
const TBandSection DecimationLowPass[2] = {
    {{4e-6L, 8e-6L, 4e-6L, 0, 0}, {1, -1.940347L, 0.952715L, 0, 0}},
    {{1, 2, 1, 0, 0}, {1, -1.884144L, 0.889349L, 0, 0}}};

// One section in direct form II over Signal, from cleared delay lines. A second-order section
// leaves out the products with its zero coefficients: they shorten the recursion that bounds
// the speed, and adding a zero changes no value (at most the sign of a zero result). The
// fourth-order sections of the band-passes have zero odd numerator terms (EvenNumerator): every
// long-double coefficient is a slow load from memory, so those two are left out too.
template <int Order, bool EvenNumerator, typename It>
void FilterThroughSection(It Begin, It End, const TBandSection& S) {
  Ext W1 = 0, W2 = 0;
  [[maybe_unused]] Ext W3 = 0, W4 = 0;
  for (It P = Begin; P != End; ++P) {
    Ext& X = *P;
    if constexpr (Order == 4) {
      const Ext W = X - S.A[1] * W1 - S.A[2] * W2 - S.A[3] * W3 - S.A[4] * W4;
      if constexpr (EvenNumerator) X = S.B[0] * W + S.B[2] * W2 + S.B[4] * W4;
      else X = S.B[0] * W + S.B[1] * W1 + S.B[2] * W2 + S.B[3] * W3 + S.B[4] * W4;
      W4 = W3;
      W3 = W2;
      W2 = W1;
      W1 = W;
    } else {
      const Ext W = X - S.A[1] * W1 - S.A[2] * W2;
      X = S.B[0] * W + S.B[1] * W1 + S.B[2] * W2;
      W2 = W1;
      W1 = W;
    }
  }
}

// Runs the values from Begin to End through the sections in order.
template <typename It>
void FilterThroughSections(It Begin, It End, std::span<const TBandSection> Sections) {
  for (const TBandSection& S : Sections) {
    if (S.A[3] != 0 || S.A[4] != 0 || S.B[3] != 0 || S.B[4] != 0) {
      if (S.B[1] == 0 && S.B[3] == 0) FilterThroughSection<4, true>(Begin, End, S);
      else FilterThroughSection<4, false>(Begin, End, S);
    } else if (S.A[1] != 0 || S.A[2] != 0 || S.B[1] != 0 || S.B[2] != 0) {
      FilterThroughSection<2, false>(Begin, End, S);
    } else if (S.B[0] != 1) {
      // A gain alone (the first section of an even order).
      for (It P = Begin; P != End; ++P) *P = S.B[0] * *P;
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
  }
  return D;
}

void BandFilterSignal(std::span<const double> Src, std::vector<double>& Dst, bool Forward,
                      double CentreFrequency, double SampleRate, double /*EdgeOctaves*/) {
  const TOctaveBandDesign Design = DesignOctaveBandFilter(CentreFrequency, SampleRate);
  const std::size_t Length = Dst.size();
  const std::size_t Copied = std::min(Length, Src.size());
  const auto M = static_cast<std::size_t>(Design.Decimation);
  // One long-double buffer, of the length the band filter runs at, filled without clearing it
  // first: on long responses the allocations and copies cost a good part of the filtering.
  std::vector<Ext> Work;
  if (M > 1) {
    // The anti-alias low-pass (second-order sections) runs over the whole input, but only the
    // sums of M of its outputs are kept.
    Work.resize(Length / M);
    Ext V1[2] = {0, 0}, V2[2] = {0, 0};
    std::size_t i = 0;
    for (std::size_t k = 0; k < Work.size(); ++k) {
      Ext Sum = 0;
      for (std::size_t j = 0; j < M; ++j, ++i) {
        Ext X = i < Copied ? static_cast<Ext>(Forward ? Src[i] : Src[Copied - 1 - i]) : 0;
        for (int s = 0; s < 2; ++s) {
          const TBandSection& S = DecimationLowPass[s];
          const Ext W = X - S.A[1] * V1[s] - S.A[2] * V2[s];
          X = S.B[0] * W + S.B[1] * V1[s] + S.B[2] * V2[s];
          V2[s] = V1[s];
          V1[s] = W;
        }
        Sum += X;
      }
      Work[k] = Sum;
    }
  } else {
    Work.reserve(Length);
    if (Forward) Work.assign(Src.begin(), Src.begin() + static_cast<std::ptrdiff_t>(Copied));
    else Work.assign(Src.rbegin() + static_cast<std::ptrdiff_t>(Src.size() - Copied), Src.rend());
    Work.resize(Length, 0);
  }

  FilterThroughSections(Work.begin(), Work.end(), Design.Sections);
  // The second pass runs from the end, in place; the values are turned round only where they
  // are read (an extra sweep over the long-double buffer costs as much as a short section).
  if (!Forward) FilterThroughSections(Work.rbegin(), Work.rend(), Design.Sections);
  auto At = [&](std::size_t i) -> Ext { return Forward ? Work[i] : Work[Work.size() - 1 - i]; };

  if (M > 1) {
    // Back to the input rate by linear interpolation; past the last decimated sample its value
    // holds.
    std::vector<Ext> Frac(M);
    for (std::size_t r = 0; r < M; ++r) Frac[r] = static_cast<Ext>(r) / static_cast<Ext>(M);
    const Ext MExt = static_cast<Ext>(M);
    const std::size_t Last = Work.empty() ? 0 : Work.size() - 1;
    const std::size_t Interpolated = std::min(Length, Last * M);
    for (std::size_t j = 0, i = 0; j < Interpolated; ++i)
      for (std::size_t r = 0; r < M; ++r, ++j)
        Dst[j] = static_cast<double>((At(i) + (At(i + 1) - At(i)) * Frac[r]) / MExt);
    const Ext Held = Work.empty() ? 0 : At(Last);
    for (std::size_t j = Interpolated; j < Length; ++j) Dst[j] = static_cast<double>(Held / MExt);
  } else {
    for (std::size_t j = 0; j < Length; ++j) Dst[j] = static_cast<double>(At(j));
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
