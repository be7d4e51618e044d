#pragma once
// The impulse-response tools of the measurement menu: the average of several measured responses
// (aligned on their peaks, in the time domain or as a power average of their spectra made
// minimum-phase), minimum-phase responses from one or two level spectra in text files, and the
// installing of a designed inverse filter in the folders where the measuring chain finds it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/WaveObject.h"

namespace telvo {

// ---- averaging -------------------------------------------------------------------------------

enum class TAveragingType : uint8_t { TimeDomain = 0, FrequencyDomain = 1 };

inline constexpr const char* NoAverageFilesMessage = "Please select at least one measurement file!";
inline constexpr const char* AverageChannelsMessage =
    "The measurement files must be up to 2 channels\r\n    (Press F1 for help!)";

// The first sample of a response where the larger of its two channels' peaks lies, less
// WindowMs before it (0 when that is before the start). A peak is the first sample of largest
// absolute value, so a negative excursion counts as much as a positive one.
int64_t AverageAlignmentStart(const std::vector<double>& Channel0,
                              const std::vector<double>& Channel1, double WindowMs,
                              int32_t SampleRate);
// The FFT length of the frequency-domain average of responses Length samples long: Length when
// it is a power of two, else the power of two not below it, at least 32.
int64_t FrequencyAverageLength(int64_t Length);

class TImpAverage {
 public:
  struct TLoadOutcome {
    std::vector<std::string> Loaded;  // the files read, in order
    std::string Refused;              // the message about files left out, empty when none was
  };
  // Reads and aligns Files, replacing any set loaded before. Missing and empty files are
  // skipped; a file whose sampling rate or channel count differs from the first one read is left
  // out and named in Refused. Raises EReadError for a file that is not a readable wave file.
  TLoadOutcome LoadFiles(const std::vector<std::string>& Files, double WindowMs);

  // The message that refuses the calculation, empty when the set can be averaged.
  std::string CheckCalculate() const;
  // The average of every channel (one vector for a mono set), samples at the files' scale.
  std::vector<std::vector<double>> Average(TAveragingType Type) const;
  // Averages and writes FileName: the samples scaled by one factor that brings the larger
  // channel peak to full scale, that factor stored as the attenuation factor so that readers get
  // the averaged values back. The frequency-domain average carries the first file's
  // calibration. Raises EWriteError.
  void WriteAverage(const std::string& FileName, TAveragingType Type) const;
  // The proposed result: the last file's folder and name without extension + "_average.wav".
  std::string DefaultOutputName() const;

  int NFiles = 0;  // files read in the last load
  int64_t DurationInSamplesMax = 0;
  // Per channel one row per file read, from its alignment start, zero-padded to the longest.
  std::array<std::vector<std::vector<double>>, 2> ReSampsSrcMat;
  int Nchannels = 0;
  int32_t SampleRate = 0;
  TTelvoWaveFormat TelvoWaveFormat = wav16bitPCM;
  // The first file's calibration.
  bool CalibRecordExists = false;
  TCalibRecord CalibRecord;
  std::string CommentString, CalibFileName, WaveInDevice, WaveOutDevice;
  std::string WaveFileName;  // the last file read
};

// ---- responses from spectra ------------------------------------------------------------------

inline constexpr const char* NoSpectrumMessage = "Please load at least one .txt spectrum file!";

struct TSpectrumPoint {
  double Frequency = 0;  // Hz
  double Level = 0;      // dB
};
using TSpectrum = std::vector<TSpectrumPoint>;

// The points of a spectrum text's lines: frequency and level as the first two words (tab, blank
// or no-break space between them, a decimal comma read as a point); lines where either does not
// convert are skipped.
TSpectrum ReadSpectrumLines(const std::vector<std::string>& Lines);
// 48000 Hz for a spectrum reaching 24 kHz, else 44100 Hz.
int32_t SpectrumSampleRate(const TSpectrum& Spectrum);
// The minimum-phase response of the spectrum's levels, before normalisation: 2 (d - 1) samples at
// SampleRate, where the bins of the d-bin grid (65536, more for longer spectra) take the level at
// their own frequency, interpolated linearly between points and held beyond the first and last.
std::vector<double> SpectrumToMinimumPhase(const TSpectrum& Spectrum, int32_t SampleRate);

struct TSpectrumResponse {
  int32_t SampleRate = 44100;
  std::vector<std::vector<double>> Channels;  // the louder channel peaks at 1
};
// One channel per spectrum (one or two), all at the rate of the highest-reaching spectrum, scaled
// together so that the levels between them are kept. Raises EReadError for an empty spectrum.
TSpectrumResponse MakeResponseFromSpectra(const std::vector<TSpectrum>& Spectra);
// Writes the response as a 16-bit wave file. Raises EWriteError.
void WriteSpectrumResponse(const std::string& FileName, const TSpectrumResponse& Response);

// ---- installing inverse filters --------------------------------------------------------------

inline constexpr const char* InverseFilterChannelsMessage =
    "The measurement file must be up to 2 channels\r\n (Press F1 for help!)";

// The caption of a copy button.
std::string InverseFilterCopyCaption(const std::string& Folder);
// Copies the designed filter into Folder (made when missing) under its own name; a file of that
// name there is replaced only once the copy is complete. Empty on success, else the message.
std::string CopyInverseFilter(const std::string& FilterFile, const std::string& Folder);

}  // namespace telvo
