#pragma once
// Kaiser-window FIR design: the low-pass, its high-pass complement and the nine-band octave filter
// bank that splits HRTFs and measured responses into the octave bands of the calculation; the
// restoration of high-frequency direction in first-order B-format responses; and the short-time
// Fourier transform with the frame helpers of the phase vocoder.

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace telvo {

// The nine FIR filters of the octave filter bank: band 0 holds 62.5 Hz and below, bands 1..7 the
// octaves of 125 Hz .. 8 kHz, band 8 16 kHz and above. Every filter is linear-phase with an odd
// number of taps, so its delay is (taps - 1) / 2 samples; band 0 is the longest.
using TOctFilters = std::array<std::vector<double>, 9>;

// I0(X), the zeroth-order modified Bessel function of the first kind (power series).
double BesselI0(double X);

// The Kaiser window's shape Beta and its odd tap count N for a pass-band ripple APass (dB), a
// stop-band attenuation AStop (dB) and a transition width TransitionWidth (Hz) at SampleRate.
// Throws std::invalid_argument when the width is not positive or the count would not fit.
void KaiserWindowParameters(double SampleRate, double APass, double AStop, double TransitionWidth,
                            double& Beta, int32_t& N);

// A Kaiser-windowed sinc low-pass at CutOff Hz, sized to the tap count of
// KaiserWindowParameters.
void DesignKaiserLowPassFir(double SampleRate, std::vector<double>& Fir, double TransitionWidth,
                            double CutOff, double APass, double AStop);

// The complementary high-pass, in place: every tap negated, 1 added to the middle tap.
void InvertFirToHighPass(std::vector<double>& Fir);

// Fills the nine filters. The band edges are sqrt(2) x 62.5 .. 8000 Hz; the transition at an
// edge is BandOverLap percent of the band centre below it. Filter 0 is the low-pass at the first
// edge, filter k the difference of the low-passes at edges k and k - 1 (the shorter centred in
// the longer), filter 8 the high-pass complement of the last low-pass; so the nine sum to a
// delayed unit impulse. With AStop negative every filter is the single tap 1 (no filtering).
// Throws std::invalid_argument for a BandOverLap of 0 (a transition of no width).
void CreateOctaveBandFilters(int32_t SampleRate, uint8_t BandOverLap, TOctFilters& Filters,
                             float AStop, float APass);

// Empties the nine filters.
void FreeOctaveBandFilters(TOctFilters& Filters);

// Gives the X, Y and Z channels of a first-order B-format response directional detail above
// BandEdge Hz: below it they keep their own content; above it W's content is steered along the
// unit direction of the intensity in the octave below BandEdge, sample by sample. The filter
// delay is removed, so every channel keeps its length; W is not changed.
void RetrieveIntensityFromBFormat(std::vector<double>& W, std::vector<double>& X,
                                  std::vector<double>& Y, std::vector<double>& Z, double BandEdge,
                                  double SampleRate);

// A spectrum of L / 2 + 1 bins.
using THalfSpectrum = std::vector<std::complex<double>>;
// The columns of a short-time transform, one per frame, each of NFFT / 2 + 1 values.
using TFrameColumns = std::vector<std::vector<double>>;

// The half spectrum of a real frame of even length L (unscaled).
THalfSpectrum RealFFTOfFrame(const std::vector<double>& Frame);
// The real frame of 2 (m - 1) samples whose half spectrum has the m bins given, scaled by 1 / n
// so that it undoes RealFFTOfFrame.
std::vector<double> InverseRealFFTOfFrame(const THalfSpectrum& Spectrum);

// Magnitude and phase of the short-time transform of Signal. Hop -1: NFFT / 8; NFFT -1: 4096;
// an empty Window: a symmetric Hann window of NFFT points. The signal is padded with
// (L + 1) div 2 zeros in front and L div 2 behind (L the window length); frame f starts at
// f x Hop. A window shorter than NFFT gives frames of its own length, whose L / 2 + 1 bins fill
// the top of each column. Throws std::invalid_argument "hopsize <= 0", "hopsize > nfft / 2" or
// "nfft < w.length".
void ComputeSTFT(const std::vector<double>& Signal, TFrameColumns& Magnitude, TFrameColumns& Phase,
                 int32_t Hop = -1, int32_t NFFT = -1, const std::vector<double>& Window = {});

// X - Period floor(X / Period) for every value: in [0, Period).
std::vector<double> WrapPhase(const std::vector<double>& Phase, double Period);

}  // namespace telvo
