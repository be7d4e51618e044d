#pragma once
// What the sweep measurement window computes, without a window: the range and slope presets,
// the band labels, the share of sweep power per band with the suggested sweep length, the level
// meters, the "-3 dB" gain split between the sliders, the best hardware precision of a device,
// the input types with their meter labels, and the overload test of a measurement.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace telvo {

enum class TTransportState { tsIdle, tsPlaybackOnly, tsPlaybackAndRecord };

inline constexpr const char* OverloadMessage =
    "Measurement was canceled due to overload - please decrease input and/or output level!";
inline constexpr const char* VolumeChangedMessage =
    "Volume setting was change in Windows during measurement - measurement canceled!";

// The range presets and their bands (Hz); "Manual" has none.
struct TRangePreset {
  const char* Name;
  int Low, High;
};
inline constexpr std::array<TRangePreset, 5> RangePresets{{{"Full range", 16, 16000},
                                                           {"Full range (almost)", 31, 16000},
                                                           {"TELVO", 63, 8000},
                                                           {"ISO 3382-1", 125, 4000},
                                                           {"ISO 3382-3", 125, 8000}}};
// The preset whose range the sweep has, else "Manual".
std::string RangePresetOf(int Low, int High);
std::optional<TRangePreset> FindRangePreset(const std::string& Name);
// "Pink (Exponential)" (-3), "White (Linear)" (0) or "Manual".
std::string SlopePresetOf(double Slope);

inline constexpr std::array<int, 7> FirstBands{16, 31, 63, 125, 250, 500, 1000};
inline constexpr std::array<int, 5> LastBands{1000, 2000, 4000, 8000, 16000};
// "(begins at 44 Hz)", "(ends at 11314 Hz)".
std::string BeginsAtLabel(int Band);
std::string EndsAtLabel(int Band);
// Positions in the 11-band table 16 ... 16000 Hz, limited to the corrected bands 63 ... 8000.
int StartIdxOf(int FirstBandIndex);
int StopIdxOf(int LastBandIndex);

// The band centres of the corrections (62.5 ... 8000 Hz) and the least time per band.
inline constexpr std::array<double, 8> CorrectionCentres{62.5, 125, 250, 500, 1000, 2000, 4000, 8000};
inline constexpr double MinTimePerBand = 0.025;

// Per correction band (index 0 = 63 Hz) the share of the sweep's power within StartIdx..StopIdx
// (0 outside).
std::array<double, 8> PowerRatio(double Slope, int StartIdx, int StopIdx);
// The largest correction a band may take: Round(-10 lg share).
int MaxCorrection(double Share);

// Renormalises the corrections of the bands in range and limits each (more than one band) to at
// most -10 lg share - 1; returns the suggested sweep length (s), 0 with one band.
double SuggestedSweepLength(const std::array<double, 8>& Share, std::array<double, 8>& Corr,
                            int StartIdx, int StopIdx);
// The label under the corrections for a suggested length.
std::string SuggestedLengthLabel(double Seconds);

// What "Calculate from impulse response" takes from one measured response: the decay range of
// each correction band (index 0 = 63 Hz; minus infinity where none was found) and the slope and
// band corrections of the sweep it was measured with.
struct TMeasuredSweepFacts {
  std::array<double, 8> DecayRange{};
  double Slope = 0;
  std::array<double, 8> Corrections{};
};
struct TCorrectionsFromResponses {
  std::array<double, 8> Corrections{};  // 0 outside StartIdx..StopIdx
  bool Truncated = false;               // some band was limited by the sweep's duration
};
inline constexpr const char* CorrectionsTruncatedMessage =
    "The corrections were truncated. Consider a longer sweep.";
// The band corrections that would have given the responses an even decay range, for a sweep of
// the given slope, range and duration (s): per response its own power shares and corrections
// with the decay ranges renormalised over its shares, averaged, renormalised with the current
// shares and limited to what the sweep's duration allows. All zero without responses.
TCorrectionsFromResponses CorrectionsFromResponses(const std::vector<TMeasuredSweepFacts>& Responses,
                                                   double Slope, int StartIdx, int StopIdx,
                                                   double SweepSeconds);

// "-3 dB": the gain that brings the highest hold level to -3 dB, put on the output slider up to
// its maximum and the rest on the input slider up to its maximum. Nothing at or above -3 dB.
struct TSliderGains {
  double Output = 0, Input = 0;
};
TSliderGains MinusThreeDbGains(double HighestHold, double OutputPosition, double OutputMax,
                               double InputPosition, double InputMax);

// The level of the latest samples: 20 lg of the peak, -96 below 1e-10.
double MeterLevel(std::span<const float> Samples);
// The largest magnitude of the samples.
float LargestMagnitude(std::span<const float> Samples);
inline constexpr float OverloadLimit = 0.99f;

// The device's best precision among the names it offers (empty when none counts).
std::string SelectBestHardwarePrecision(const std::vector<std::string>& Offered);

// The four-channel recorder, told by its name.
bool IsFourChannelRecorder(const std::string& DeviceName);

inline constexpr std::array<const char*, 4> InputTypeNames{
    "Individual channels", "2 Channels: Omni + Figure 8", "2 Channels: Binaural",
    "4 Channels: Ambisonics FuMa"};
// The input types a device of Channels channels offers (indices into InputTypeNames).
std::vector<int> InputTypesFor(int Channels);
// The meter label of channel Channel (from 0) for input type Type.
std::string MeterLabel(int Type, int Channel);

}  // namespace telvo
