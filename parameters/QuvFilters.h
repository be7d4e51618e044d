#pragma once
// The octave-band filter that splits a sampled impulse response into bands: Butterworth
// band-passes at a decimated rate for the low bands, Chebyshev band-passes for the others,
// designed in long double and run in double as second-order sections. Also the small array
// helpers that go with it.

#include <span>
#include <vector>

namespace telvo {

// One stage of the band-pass cascade: numerator b0..b4 and denominator a0..a4 (a0 = 1).
struct TBandSection {
  long double B[5] = {1, 0, 0, 0, 0};
  long double A[5] = {1, 0, 0, 0, 0};
};

// One second-order section: y = B0 x + B1 x[-1] + B2 x[-2] - A1 y[-1] - A2 y[-2].
struct TBiquadSection {
  double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
};

// The band-pass of one octave band as designed for a given rate: the sections in the order they
// run, the prototype's order, and the rate the sections run at after the low bands' decimation.
struct TOctaveBandDesign {
  bool Butterworth = false;
  int Order = 0;
  int Decimation = 1;
  long double SampleRate = 0;  // after decimation
  std::vector<TBandSection> Sections;
  // The same cascade as the filter runs it: each fourth-order section split into its two pole
  // pairs (a fourth-order direct form loses too many digits in double when the band lies low),
  // a lone gain folded into the first section.
  std::vector<TBiquadSection> Biquads;
};

// Band-pass edges half an octave either side of the centre; stop band from CentreFrequency / 8
// and from min(8 x CentreFrequency, SampleRate / 2); 0.2 dB ripple, 50 dB stop-band attenuation.
TOctaveBandDesign DesignOctaveBandFilter(long double CentreFrequency, long double SampleRate);

// Filters Src into Dst (sized by the caller; Src is cut or padded with zeros to that length).
// Forward False filters twice, backwards and forwards, for a zero-phase result. EdgeOctaves is
// accepted for the callers' sake; the band edges are always half an octave.
void BandFilterSignal(std::span<const double> Src, std::vector<double>& Dst, bool Forward,
                      double CentreFrequency, double SampleRate, double EdgeOctaves);

// BandFilterSignal on several channels at once, each Src[c] into Dst[c] (all Dst of one size):
// the channels run side by side through the same sections, which takes little more time than
// one of them. Each channel's result is the one BandFilterSignal gives it.
void BandFilterSignals(std::span<const std::span<const double>> Src,
                       std::span<std::vector<double>> Dst, bool Forward, double CentreFrequency,
                       double SampleRate);

// The smallest power of two not below N, at least 2, and its exponent.
int GetNextPowerOf2(int N, int& Exponent);

// Dst[0..] := Src[StartIndex..EndIndex]; nothing when EndIndex < StartIndex. Throws
// std::out_of_range when the range does not lie within Src or does not fit into Dst.
void CopySingleRange(std::span<const float> Src, int StartIndex, int EndIndex,
                     std::span<float> Dst);

}  // namespace telvo
