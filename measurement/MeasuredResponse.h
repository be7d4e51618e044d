#pragma once
// A measured impulse response as the measured-response window analyses it: its channels with the
// microphone type, the calibration gains, the air-absorption correction and the onset, and the
// derivation of the parameter set per octave band from it, with the same decay routines as the
// calculation (band filtering, truncation at the noise floor, energy histogram, Schroeder
// integration, regression). Nothing here shows a message: the warnings come back as text for the
// caller to put in front of the window caption.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/SpeechIntelligibility.h"
#include "core/Records.h"
#include "parameters/ParameterDerivation.h"

namespace telvo {

class TViewParameterSet;

// Band-indexed arrays of the analysis: 0 the broad band, 1..8 the octave bands 63..8000 Hz.
using TMeasuredBandInts = std::array<int, 9>;

// Direct-sound gate of the analysis: none, or only the first IMSRTime seconds from the onset of
// the first channel (one channel) or of the first two channels (two channels).
enum TGate { GateNone, Gate1Channel, Gate2Channel };

// The band arrays are packed records; the members below are aligned so that their values may be
// bound to references.

struct TMeasuredResponse {
  std::string FileName;
  // One vector per channel, at full scale 1, already divided by the attenuation factor.
  std::vector<std::vector<double>> ReSampsSrc;
  int NSamples = 0;
  int SampleRate = 0;
  TMicroPhoneReceiver IRType{};  // omni
  alignas(8) TFreqArr pressureGainFactors{};
  alignas(8) TFreqArr pressureGainFactorsFig8{};
  float BinWidth = 0.001f;                // s, time resolution of the energy histograms
  alignas(8) TFreqArr BackGroundNoise{};  // dB per band
  bool CorrectForAirAbs = false;
  alignas(8) TFreqArr AirAttenuationCorrection{};  // lg of energy per metre, per band
  alignas(8) TSFreqArr RampStepPerSample{};
  float RampStepPerSampleBand9 = 0;  // the same above 8 kHz (16 kHz)
  int FirstBand = 1, LastBand = 8;
  TGate GateDirectSound = GateNone;
  double IMSRTime = 0;  // s, gate length
  int _peak_SampleNo = 0, _t_Zero_SampleNo = 0, t_EndSamplesNo = 0;
  int Manual_t_Zero_SampleNo = -1;
  TMeasuredBandInts IndexTruncManual{-1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool EarlyPeaks = false, NoSignal = false;
};

// Settings of the program set-up that the derivation uses.
struct TMeasuredDerivationSettings {
  float DecaySlopeRatioInPercent = 0;
  alignas(8) TFreqArr MeasurementSourcePower{};
};

struct TMeasuredResults {
  // Bands whose parameters must be derived again (0 the broad band, unused); the derivation
  // clears the ones it derives and keeps the values of the others.
  std::array<bool, 9> UpdateBands{true, true, true, true, true, true, true, true, true};
  // The values of the parameter set in the view layout of the view definitions.
  TParserResults ParserResults;
  TMeasuredBandInts Indextrunc{};  // per band: truncation as a length from the onset
  int IndexTruncBroad = 0, IndexTruncMax = 0;
  alignas(8) TSFreqArr Peak2Noise{}, FDecayRange{}, FSPL{}, FT30{}, SPL2Noise{}, NoiseLevel{};
  // Gated levels of the second channel and the difference of the first to it (plus infinity
  // when only one channel is gated).
  alignas(8) TSFreqArr FSPL_Chan2{}, DeltaFSPL{};
  std::array<bool, 9> DecayFound{}, NoiseFound{};
  alignas(8) TSFreqArr ResponseLength{};  // s
  float Distortion2NoiseBroad = UndefinedResult;
  // The integrated decay of each band in dB, one point per bin (bands 1..8 at index 0..7), and
  // the title of its curve.
  std::array<std::vector<float>, 8> DecayCurves;
  std::array<std::string, 8> CurveTitles;
  // What a later derivation of some bands needs of the others: the band values in the
  // calculate layout before the formulas, the energy histograms, the modulation tables, the
  // missing energies and the floor levels (dB).
  bool Derived = false;
  TParserResults CalcResults;
  std::array<std::vector<float>, 8> Histograms;
  TModulationTable MTF{};
  // The level (dB) of the squared samples each band's modulation sums were taken of.
  alignas(8) TSFreqArr MTFLevel{};
  alignas(8) TFreqArr MissingEnergy{};
  alignas(8) TSFreqArr FloorLevels{};
};

// Derives the parameters of the bands FirstBand..LastBand marked in Results.UpdateBands (all of
// them when nothing was derived into Results before); nothing when none is marked. With a gate
// only the band levels of the gated direct sound are derived. CalcDefinitions must be in the
// state ppsCalculateExtended (energy times built), ViewDefinitions in a view state of the same
// set. Results not derived stay minus infinity.
void DeriveMeasuredParameters(const TMeasuredResponse& R,
                              const TTelvoParametersDefinitions& CalcDefinitions,
                              const TTelvoParametersDefinitions& ViewDefinitions,
                              const TMeasuredDerivationSettings& Settings,
                              TMeasuredResults& Results);

// Early (first 80 ms), late and total interaural cross-correlation per band of a binaural
// response (its first two channels), from the onset over IndexTruncMax samples. Bands that
// cannot be computed stay minus infinity.
void CalcBinauralIACC(const TMeasuredResponse& R, int IndexTruncMax, TSFreqArr& IACC_Early,
                      TSFreqArr& IACC_Late, TSFreqArr& IACC_Total);

// What the parameter rows of the memo found: values not derived and the largest XI value.
struct TMeasuredMemoFacts {
  int NParmasNotDerived = 0;
  float MaxXIValue = UndefinedResult;
  int MaxXIValueBand = 0;
  float MaxReverberation = UndefinedResult;  // largest value of a parameter in seconds
};
TMeasuredMemoFacts CollectMemoFacts(const TViewParameterSet& View,
                                    const TParserResults& ViewResults);

// What the "Energy parameters" page shows besides the derivation's results.
enum class TMemoCalibration { NotFound, Consistent, Inconsistent };
struct TMeasuredMemoInputs {
  alignas(8) TFreqArr SourcePower{};
  // Air conditions at the measurement (temperature, humidity, scale factor) and the target ones.
  double TempFrom = 0, RHFrom = 0, ScaleFactor = 1, TempTo = 0, RHTo = 0;
  int SweepLengthInSamples = 0;  // 0: not known
  std::string InputDevice, OutputDevice;
  std::string CalibrationFile;
  TMemoCalibration Calibration = TMemoCalibration::NotFound;
  std::string InputFilter, OutputFilter;
  bool HasIACC = false;  // binaural responses
  alignas(8) TSFreqArr IACCEarly{}, IACCLate{}, IACCTotal{};
};

// The lines of the "Energy parameters" page; FirstLineToPrint receives the number of lines
// before the acquisition details.
std::vector<std::string> FillParametersMemo(const TViewParameterSet& View,
                                            const TMeasuredResponse& R,
                                            const TMeasuredResults& Results,
                                            const TMeasuredMemoInputs& In, int& FirstLineToPrint);

// The warnings put in front of the window caption (empty when there is none).
std::string MeasuredCaptionWarnings(const TViewParameterSet& View, const TMeasuredResponse& R,
                                    const TMeasuredResults& Results,
                                    const TMeasuredMemoFacts& Facts);

// ---- Loading ----

// The microphone type of a response of NChannels channels: with TypeDefault one channel is
// omni, two omni and figure-of-eight, four first-order ambisonics, any other count keeps
// Current; without it the user's type.
TMicroPhoneReceiver ImpulseResponseTypeFromChannels(int NChannels, bool TypeDefault,
                                                    TMicroPhoneReceiver UserDefined,
                                                    TMicroPhoneReceiver Current);

// The calibration gains of bands 1..8, k = 44100 / SampleRate: both k when calibration is
// ignored; else 10^((SPLRefs + SourcePower) / 20) x k, the figure-of-eight gain scaled further by
// 10^(SPLFig8Refs / 20) when the record calibrates that channel.
void MeasuredCalibrationGains(const TFreqArr& SPLRefs, const TFreqArr& SPLFig8Refs,
                              bool CalibFigure8, const TFreqArr& SourcePower, int SampleRate,
                              bool IgnoreCalibration, TFreqArr& Gains, TFreqArr& GainsFig8);

// Air-absorption normalisation from the conditions at the measurement (TempMeasured, RHMeasured,
// ScaleFactor) to the target conditions: the correction per band and its ramp per sample.
void MeasuredAirCorrection(double TempMeasured, double RHMeasured, double ScaleFactor,
                           double TempTarget, double RHTarget, TMeasuredResponse& R);

// The channels of a wave file (rows of the matrix) into R at SampleRate, with the microphone
// type; the W channel of a first-order ambisonic response is scaled by sqrt 2.
void SetMeasuredChannels(const std::vector<std::vector<double>>& Channels, int SampleRate,
                         TMicroPhoneReceiver Type, TMeasuredResponse& R);

// Onset, peak and end of the response on the first channel. WindowMs: the noise-floor window of
// the measurement settings; TriggerLevel (dB, negative) the onset trigger; BitsScale the full
// scale count of the recording.
void FindMeasuredOnsetAndEnd(TMeasuredResponse& R, double WindowMs, double TriggerLevel,
                             int PredecayInSamples, double BitsScale);

// The receiver user number that a wave-file name points to: the last run of decimal digits in
// the name without its extension (the last four characters); -1 when there is none.
int ReceiverNumberFromWaveName(const std::string& FileName);

}  // namespace telvo
