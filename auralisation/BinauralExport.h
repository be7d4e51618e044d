#pragma once
// Two conversions of a job's binaural impulse response: the export as one "Sim" filter file per
// ear for outside convolution hardware (a short text header, then 32-bit integers at the 24-bit
// scale the header announces), and the conversion of a job's legacy response file into its
// playable wave response.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "core/Stream.h"

namespace telvo {

// Asks the attenuation of the export: the question, the lowest value allowed and the proposal;
// returns the value entered. The job window asks through the number-entry dialog.
using TAskAttenuation =
    std::function<double(const std::string& Caption, double Lower, double Proposed)>;

// The integer scale of the Sim files' samples (full scale 1 is 2^23, their 24-bit scale).
constexpr double SimSampleScale = 8388608.0;

// Writes one header line: the low byte of every UTF-16 unit of Text, then CR LF. Longer texts
// than 255 characters are written whole.
void WriteSimHeaderLine(TStream& Stream, const std::string& Text);

// The attenuation the export proposes for a wave of attenuation factor Attenuation:
// -ceil(20 lg(1 / Attenuation)) dB, raised to MinAttenuationIndB when that is larger.
double ProposedSimAttenuation(float Attenuation, float MinAttenuationIndB);

// Writes the job's two Sim files from its binaural wave response, unless both exist. False after
// a missing wave (with its message) or an overload (with its message; both files erased).
bool CreateBinauralSimFiles(int32_t JobNo, const std::string& Generator, const std::string& Comment,
                            float MinAttenuationIndB, const TAskAttenuation& Ask);

// The legacy response file: sample rate, signal count, largest magnitude and sample count (13
// bytes), then the samples as Singles, all signals of a sample together.
class TSingleResponseInOut {
 public:
  explicit TSingleResponseInOut(const std::string& FileName);
  // Reads the four header fields; throws EReadError for counts the file cannot hold.
  void ReadSignalHeader();
  // NumberOfSignals vectors of NSamples values.
  std::vector<std::vector<float>> ReadSignals();

  uint32_t SampleRate = 0;
  uint8_t NumberOfSignals = 0;
  float MaxSampleValue = 0;
  int32_t NSamples = 0;

 private:
  TMemoryStream FStream;
};

// Converts the job's legacy ".Binaural" response into its wave response (values brought to full
// scale 1; the attenuation factor 32767 / largest magnitude). Nothing when the legacy file is
// missing. A file that cannot be read, or an overload, shows its message and leaves no wave.
void CreatePlayableImpulseResponse(int32_t JobNo, TTelvoWaveFormat WaveOutFormat, bool ApplyDither);

}  // namespace telvo
