#pragma once
// Design of the inverse filter of a headphone (or measuring-chain) impulse response: a slice of
// the response, its spectrum, a regularised inverse that neither fills deep dips nor boosts bands
// far below the response's maximum, made minimum-phase. Saved beside the response as ".invEx1"
// with its two settings in ".ini"; ApplyHeadphoneInverseFilter (HeadphoneFilter.h) uses it.

#include <cstdint>
#include <functional>
#include <string>

#include "parameters/SpectralRoutines.h"

namespace telvo {

enum TSaveFile : uint8_t { SaveFile_asInvEx, SaveFile_asWav };

// The filter length for a sample rate: the smallest power of two of at least 1024 samples and at
// least Fs / 40 (25 ms), 2048 at 44.1 and 48 kHz.
int32_t HeadphoneFilterLength(double Fs);

class THeadphoneEQ {
 public:
  std::string Filename;  // path and name of the response without extension
  std::string FileExt;   // its extension with the point
  TRealMatrix ImpulseResponse;
  TRealMatrix ImpulseResponseSlice;
  TComplexMatrix FrequencyResponse;
  TRealMatrix InverseImpulseResponse;
  TComplexMatrix InverseFrequencyResponse;
  double Fs = 0;
  int32_t FFTStartInSamples = 0;
  int32_t FFTLengthInSamples = 1024;
  double FFTLengthInSeconds = 0;
  int32_t ImpulseResponseLengthInSamples = 0;
  int32_t Channels = 0;
  bool HasBeenUpdated = false;  // the settings were changed or computed automatically
  // Told the response's new name (target + FileExt) after every save, when set.
  std::function<void(const std::string&)> InverseFileCreated;

  // Reads the response (raises EReadError for a file it cannot read), then the settings from
  // Filename + ".ini" when that exists, else the automatic settings; and designs the filter.
  // True when the settings came from the ini file.
  bool LoadWaveFileAndSettings(const std::string& ResponseFileName);
  // The start at the earliest channel onset, the length of HeadphoneFilterLength.
  void AutomaticSettings();
  // From Filename + ".ini" (start default 1, length default 1024; a length that is no power of
  // two from 16 to 2^20 samples and a negative start take the defaults). False without the file.
  bool SettingsFromIniFile();
  void SetFilterLength(int32_t Length);
  // Sets the start; a start behind the response's peak (of Channel) is moved onto the peak.
  void SetStart(int32_t Start, int32_t Channel);
  // Slice, spectrum, regularised inverse and minimum-phase inverse response.
  void Compute();
  // Writes the inverse (scaled by 1 / sqrt of the largest channel energy, peak-normalised) to
  // Target + ".invEx1" or Target + ".wav", copies the response to Target + FileExt when Target is
  // another name, and writes the ini file for Target. Returns the wave written; in wave mode it
  // is shown in a measured-response window.
  std::string Save(const std::string& Target, TSaveFile Mode);
  void WriteIniFile() const;
  // Where the inverse-file mode saves: the response's name in the dummy-head and headphone
  // folder (the response's own folder when none is set), without extension.
  std::string InverseFileTarget() const;
};

// Designs and saves the inverse filter of a response as its window does on closing, without
// interaction: false (and nothing made) when the response file does not exist. The ".invEx1"
// goes into the dummy-head and headphone folder (the response's own folder when none is set);
// an existing one is kept when the ini file's settings were used.
bool MakeHeadphoneInverseFilterFile(const std::string& FileName);

// The measured-response window opens a wave file through this hook, which it installs; the
// engines that end by showing a response call OpenMeasuredResponse. ParameterFile is the room's
// parameter-definition file, empty without a room. False when no window has installed the hook.
using TMeasuredResponseOpener =
    std::function<void(const std::string& WaveFile, const std::string& ParameterFile)>;
void SetMeasuredResponseOpener(TMeasuredResponseOpener Opener);
bool OpenMeasuredResponse(const std::string& WaveFile, const std::string& ParameterFile);

}  // namespace telvo
