#pragma once
// The octave-band filter that splits a sampled impulse response into bands: Butterworth
// band-passes at a decimated rate for the low bands, Chebyshev band-passes for the others, all
// designed and run in long double. Also the small array helpers that go with it.

#include <span>
#include <vector>

namespace telvo {

// One stage of the band-pass cascade: numerator b0..b4 and denominator a0..a4 (a0 = 1).
struct TBandSection {
  long double B[5] = {1, 0, 0, 0, 0};
  long double A[5] = {1, 0, 0, 0, 0};
};

// The band-pass of one octave band as designed for a given rate: the sections in the order they
// run, the prototype's order, and the rate the sections run at after the low bands' decimation.
struct TOctaveBandDesign {
  bool Butterworth = false;
  int Order = 0;
  int Decimation = 1;
  long double SampleRate = 0;  // after decimation
  std::vector<TBandSection> Sections;
};

// Band-pass edges half an octave either side of the centre; stop band from CentreFrequency / 8
// and from min(8 x CentreFrequency, SampleRate / 2); 0.2 dB ripple, 50 dB stop-band attenuation.
TOctaveBandDesign DesignOctaveBandFilter(long double CentreFrequency, long double SampleRate);

// Filters Src into Dst (sized by the caller; Src is cut or padded with zeros to that length).
// Forward False filters twice, backwards and forwards, for a zero-phase result. EdgeOctaves is
// accepted for the callers' sake; the band edges are always half an octave.
void BandFilterSignal(std::span<const double> Src, std::vector<double>& Dst, bool Forward,
                      double CentreFrequency, double SampleRate, double EdgeOctaves);

// The smallest power of two not below N, at least 2, and its exponent.
int GetNextPowerOf2(int N, int& Exponent);

// Dst[0..] := Src[StartIndex..EndIndex]; nothing when EndIndex < StartIndex. Throws
// std::out_of_range when the range does not lie within Src or does not fit into Dst.
void CopySingleRange(std::span<const float> Src, int StartIndex, int EndIndex,
                     std::span<float> Dst);

}  // namespace telvo
