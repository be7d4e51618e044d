#pragma once
// The audio effects of the effects editor: gain, change of duration, phase vocoder, chorus,
// spectrumizer, amplitude modulation and a one-band equaliser. Audio is a matrix with one row per
// channel; DSP never changes its input and returns a new matrix with as many rows. Each effect
// holds its parameters as spin-edit values (value, limits, step, decimals) so that the editor's
// pages and the batch files set them alike, and the limits keep DSP's inputs in range.
//
// Most effects have a fixed and a random mode: in the random mode they draw their values from a
// range at every DSP call, so that one input gives many different outputs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Random.h"
#include "parameters/SpectralRoutines.h"  // TRealMatrix
#include "parameters/TelvoIIRFilter.h"

namespace telvo {

enum class TFxKind : uint8_t {
  Gain,
  ExtendDuration,
  PhaseVocoder,
  Chorus,
  Spectrumizer,
  AmplitudeModulation,
  OneBandEQ
};

// Which mode shows a parameter on the effect's page.
enum class TFxShow : uint8_t { Always, Fixed, Random, Hidden };

// One spin edit or combo box of an effect. Spin values are kept within Min..Max as the control
// keeps them; a combo box (Items not empty) holds the index of its selected item in Value.
struct TFxParam {
  std::string Name;     // the control's name
  std::string Group;    // the box or panel caption it sits in
  std::string Caption;  // its label
  std::string Unit;
  double Min = -1.7976931348623157e308;
  double Max = 1.7976931348623157e308;
  double Step = 1;
  int Decimals = 2;
  double Value = 0;
  TFxShow Show = TFxShow::Always;
  std::vector<std::string> Items;

  // Limited to Min..Max (combo boxes: to the item indices).
  void Set(double V);
  bool IsCombo() const { return !Items.empty(); }
  // The selected item's text; empty for a spin value.
  std::string ItemText() const;
};

// The global seed of the effects whose generators do not start from a fixed seed (gain, chorus,
// spectrumizer, amplitude modulation): read at their creation.
uint32_t FxGlobalSeed();
void SetFxGlobalSeed(uint32_t Seed);

class TFxEffect {
 public:
  explicit TFxEffect(TFxKind Kind, uint32_t Seed);
  virtual ~TFxEffect() = default;
  TFxEffect(const TFxEffect&) = delete;
  TFxEffect& operator=(const TFxEffect&) = delete;

  TFxKind Kind() const { return FKind; }
  // The page caption ("Gain", "Change Duration", ...).
  std::string Caption() const;
  // Effects without modes ignore SetDoRandom.
  bool HasModes() const;
  virtual void SetDoRandom(bool DoRandom) { FDoRandom = DoRandom; }
  bool DoRandom() const { return FDoRandom; }

  virtual TRealMatrix DSP(const TRealMatrix& InputMatrix, double Fs) = 0;

  std::vector<TFxParam*> Params() { return FParams; }
  // The parameter of that control name; throws std::out_of_range for an unknown one.
  TFxParam& Param(const std::string& Name);

  TRandomGenerator RandomGenerator;
  // The last level drawn or read: a factor for gain, percent for amplitude modulation.
  double ParamLevel = 0;

 protected:
  TFxParam& Add(TFxParam P);
  double Uniform(double Lo, double Hi) { return Lo + (Hi - Lo) * RandomGenerator.Next(); }
  bool FDoRandom = false;

 private:
  TFxKind FKind;
  std::vector<std::unique_ptr<TFxParam>> FOwned;
  std::vector<TFxParam*> FParams;
};

// A new effect of Kind in the mode it is created with (gain random, the others random or without
// modes). InputDuration (seconds) starts the final duration of a change of duration.
std::unique_ptr<TFxEffect> CreateFxEffect(TFxKind Kind, double InputDuration = 0);

class TFxGain : public TFxEffect {
 public:
  TFxGain();
  TRealMatrix DSP(const TRealMatrix& InputMatrix, double Fs) override;
  void SetDoRandom(bool DoRandom) override;
  // A gain kept in its fixed mode whatever SetDoRandom asks (a batch file's fixed level).
  bool LockedFixed = false;
  TFxParam &GainValue, &GainFrom, &GainTo;
};

class TFxExtendDuration : public TFxEffect {
 public:
  explicit TFxExtendDuration(double Position);
  TRealMatrix DSP(const TRealMatrix& InputMatrix, double Fs) override;
  // True: the output starts at a random point of the input.
  bool DoRandomStart = true;
  TFxParam &FadeIO, &SilenceValue, &MinuttesDuration, &SecondsDuration;
};

class TFxPhaseVocoder : public TFxEffect {
 public:
  TFxPhaseVocoder();
  TRealMatrix DSP(const TRealMatrix& InputMatrix, double Fs) override;
  // One channel: Speed a speed factor, Pitch a frequency factor, Overlap hops per frame.
  static std::vector<double> TimePitch(const std::vector<double>& InputVector, double Fs,
                                       double Speed, double Pitch, int NFFT, int Overlap);
  // Keeps each range ordered after its lower (From) or upper (To) end was changed.
  void OrderRanges(const TFxParam& Changed);
  TFxParam &SpeedValue, &SpeedFrom, &SpeedTo, &PitchValue, &PitchFrom, &PitchTo;
};

class TFxChorus : public TFxEffect {
 public:
  TFxChorus();
  TRealMatrix DSP(const TRealMatrix& InputMatrix, double Fs) override;
  // One channel: the delayed copy of X (M + Round(CentralDelay ms) samples), Delay and
  // CentralDelay in ms, DepthFraction of the delay, Frequency of the modulation in Hz.
  std::vector<double> ModulateDelayLine(const std::vector<double>& X, double Fs, double Delay,
                                        double CentralDelay, double DepthFraction,
                                        double Frequency);
  TFxParam &Delay, &Depth, &Freq, &MaxDelay, &MaxDepth, &MaxFreq;
};

class TFxSpectrumizer : public TFxEffect {
 public:
  TFxSpectrumizer();
  TRealMatrix DSP(const TRealMatrix& InputMatrix, double Fs) override;
  // One channel filtered with a new random spectrum; the spectrum is kept for the chart.
  std::vector<double> FilterWithRandomSpectrum(const std::vector<double>& X, double Fs);
  // The last curve: frequency (Hz) and level (dB) per bin.
  std::vector<double> ChartFrequency, ChartLevel;
  TFxParam &SpectralFluctuation, &PointsPerOctave, &SpectrumLength;
};

// The control points of a random spectrum of Length bins with at most PointsPerOctave points per
// octave.
int SpectrumizerPointCount(int Length, int PointsPerOctave);

class TFxAmplitudeModulation : public TFxEffect {
 public:
  TFxAmplitudeModulation();
  TRealMatrix DSP(const TRealMatrix& InputMatrix, double Fs) override;
  void SetDoRandom(bool) override { FDoRandom = true; }
  TFxParam &GainPrcFrom, &GainPrcTo, &Period, &PeriodFrom, &PeriodTo;
};

class TFxOneBandEQ : public TFxEffect {
 public:
  TFxOneBandEQ();
  TRealMatrix DSP(const TRealMatrix& InputMatrix, double Fs) override;
  TTelvoParametricEQ Filter;
  TFxParam &Frequency, &QFactor, &GainDb, &FilterTypeIndex;
};

// A natural cubic spline through Y at the abscissas 0, 1, .., n - 1, evaluated at X (the end
// pieces extended beyond the ends). One value: constant; two: a straight line.
std::vector<double> CubicSplineAt(const std::vector<double>& Y, const std::vector<double>& X);

}  // namespace telvo
