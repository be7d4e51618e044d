#pragma once
// The spectral pages of the measured-response window: the frequency response with third-octave
// and octave smoothing, the real cepstrum, the spectrogram (computed on a worker that a cancel
// flag stops) and the value axis of the parameter bars.

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "measurement/MeasuredExports.h"

namespace telvo {

// The spectrum of Signal (padded to the next power of two, at least 32 points) from 16 Hz to
// half the rate in dB: divided by its largest value when Normalised; the same smoothed over
// third octaves and octaves.
TSpectrumLines ComputeFrequencyResponse(const std::vector<double>& Signal, int SampleRate,
                                        bool Normalised);

// The real cepstrum of Signal (spectrum floor 0.0001) from 0.5 to 35 ms: times in ms, values.
struct TCepstrum {
  std::vector<double> TimesMs;
  std::vector<double> Values;
};
TCepstrum ComputeCepstrum(const std::vector<double>& Signal, int SampleRate);

// Magnitude spectra of blocks of 1024 samples with 98 % overlap, linear amplitude: Values holds
// Frames x Bins values, frame after frame.
struct TSpectrogram {
  int Frames = 0, Bins = 0;
  double TimeStep = 0, FrequencyStep = 0;  // s, Hz
  std::vector<float> Values;
  float Peak = 0;
  float At(int Frame, int Bin) const {
    return Values[static_cast<std::size_t>(Frame) * static_cast<std::size_t>(Bins) +
                  static_cast<std::size_t>(Bin)];
  }
};
inline constexpr int SpectrogramBlock = 1024;
// Empty when Cancel was set; Progress (may be empty) receives the percentage done, at most every
// 50 ms of work.
std::optional<TSpectrogram> ComputeSpectrogram(const std::vector<double>& Signal, int SampleRate,
                                               const std::atomic<bool>& Cancel,
                                               const std::function<void(int Percent)>& Progress);

// The value axis of one parameter's bars: with UseYOrigin the bars start at 0 on an automatic
// axis; otherwise the span max - min is kept within 0.1 .. 30, the bars start at max - 1.05 x span
// and the axis runs to max + 0.05 x span. Values of minus infinity are left out.
struct TBarsAxis {
  bool Automatic = false;
  double Origin = 0, Min = 0, Max = 1;
};
TBarsAxis ParameterBarsAxis(const std::vector<double>& Values, bool UseYOrigin);

}  // namespace telvo
