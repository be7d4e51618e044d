#pragma once
// The excitation of an impulse-response measurement: a sine sweep built in the frequency domain
// with an adjustable spectral slope, frequency range and per-octave-band corrections, silence
// before and after it, and the matching inverse sweep with which a recording is deconvolved.
// Also the scale factor that turns the deconvolution into a calibrated impulse response, and the
// block-by-block delivery to an audio output. The settings persist in "Sweep.settingsEx165".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace telvo {

class TTveSignalSweep {
 public:
  TTveSignalSweep();
  // Saves the settings into the folder given to LoadSweepSettings (when one was given).
  ~TTveSignalSweep();
  TTveSignalSweep(const TTveSignalSweep&) = delete;
  TTveSignalSweep& operator=(const TTveSignalSweep&) = delete;

  static constexpr const char* SettingsFileName = "Sweep.settingsEx165";

  // Remembers the folder; reads "Sweep.settingsEx165" from it when it exists. A file of another
  // kind raises EReadError with "Data format type missmatch: " and the stored name.
  void LoadSweepSettings(const std::string& FolderName);
  // Writes the settings file into the remembered folder; raises EWriteError when it cannot.
  void SaveSweepSettings() const;

  void SetDefaultStatus();
  // Rebuilds lengths, sweep, inverse sweep and IRScale when a setting changed; always resets the
  // delivery position. Set the sampling frequency, the settings and Continuous first.
  void CreateSweep();
  // Fills Block (BlockLength samples) with the next block; true when the signal has ended.
  bool DeliverNextBlock(std::vector<float>& Block);

  // Settings (stored). A setter marks the sweep dirty only when the value changes.
  float SlopeIndB() const { return FSlopeIndB; }
  void SetSlopeIndB(float V) { SetValue(FSlopeIndB, V); }
  float StartFrequency() const { return FStartFrequency; }
  void SetStartFrequency(float V) { SetValue(FStartFrequency, V); }
  float StopFrequency() const { return FStopFrequency; }
  void SetStopFrequency(float V) { SetValue(FStopFrequency, V); }
  float SweepLengthInMS() const { return FSweepLengthInMS; }
  void SetSweepLengthInMS(float V) { SetValue(FSweepLengthInMS, V); }
  float PreSilenceLengthInMS() const { return FPreSilenceLengthInMS; }
  void SetPreSilenceLengthInMS(float V) { SetValue(FPreSilenceLengthInMS, V); }
  float EscapeTimeInMs() const { return FEscapeTimeInMs; }
  void SetEscapeTimeInMs(float V) { SetValue(FEscapeTimeInMs, V); }
  float PostSilenceLengthInMS() const { return FPostSilenceLengthInMS; }
  void SetPostSilenceLengthInMS(float V) { SetValue(FPostSilenceLengthInMS, V); }
  float ScaleFactor() const { return FScaleFactor; }
  void SetScaleFactor(float V) { SetValue(FScaleFactor, V); }
  float ExtraIOLatencyInMS() const { return FExtraIOLatencyInMS; }
  void SetExtraIOLatencyInMS(float V) { SetValue(FExtraIOLatencyInMS, V); }
  double SampleRate() const { return FSampleRate; }
  void SetSampleRate(double V) { SetValue(FSampleRate, V); }
  int32_t BlockLength() const { return FBlockLength; }
  void SetBlockLength(int32_t V) { FBlockLength = V > 0 ? V : 1; }
  bool Continuous = false;

  // Band corrections in dB, Index 1 = 63 Hz .. 8 = 8000 Hz (9 is kept but never used).
  float SpectrumCorr(int Index) const;
  void SetSpectrumCorr(int Index, float Value);

  double IRScale() const { return F_IRScale; }
  int32_t SweepLength() const { return FSweepLength; }
  int32_t EscapeTimeLength() const { return FEscapeTimeLength; }
  int32_t PreSilenceLength() const { return FPreSilenceLength; }
  int32_t PostSilenceLength() const { return FPostSilenceLength; }
  int32_t ExtraIOLatency() const { return FExtraIOLatency; }
  int32_t CurrentIndex() const { return FCurrentSweepIndex; }
  bool IsDirty() const { return SweepIsDirty; }

  const std::vector<double>& Sequence() const { return FSequence; }
  const std::vector<double>& InvSequence() const { return FInvSequenceDouble; }

  std::function<void()> OnSweepStart;
  std::string StatusText;
  int32_t StatusPosition = 0;

 protected:
  // The samples that are played (SweepLength of them); CreateSweep replaces them when a setting
  // changed.
  std::vector<double> FSequence;

 private:
  template <typename T>
  void SetValue(T& Field, T V) {
    if (Field != V) {
      Field = V;
      SweepIsDirty = true;
    }
  }
  void Synthesise();

  bool NotifyOnStart = false;
  int32_t FCurrentSweepIndex = -1;
  int32_t FSweepLength = 0;
  int32_t FEscapeTimeLength = 0;
  int32_t FPreSilenceLength = 0;
  int32_t FPostSilenceLength = 0;
  int32_t FExtraIOLatency = 0;
  bool SweepIsDirty = true;
  float FSlopeIndB = -3;
  float FStartFrequency = 63;
  float FStopFrequency = 8000;
  float FSweepLengthInMS = 1000;
  float FEscapeTimeInMs = 500;
  float FPreSilenceLengthInMS = 50;
  float FPostSilenceLengthInMS = 1000;
  float FExtraIOLatencyInMS = 1000;
  float FScaleFactor = 1;
  double FSampleRate = 44100;
  int32_t FBlockLength = 4096;
  double F_IRScale = 1;
  std::string FolderName;
  float FSpectrumCorr[9] = {};
  std::vector<double> FInvSequenceDouble;
};

// The cubic spline through (X[i], Y[i]), X rising, with natural ends, at Value; Value outside
// X[0]..X[n-1] takes the end value.
double NaturalCubicSpline(const std::vector<double>& X, const std::vector<double>& Y, double Value);

}  // namespace telvo
