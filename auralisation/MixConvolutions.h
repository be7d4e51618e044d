#pragma once
// The mix of several convolution results of one receiver into one wave file: each input with
// its own level and delay, summed sample by sample in one sequential pass over the output, so
// that memory does not grow with the lengths of the files.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/WaveObject.h"

namespace telvo {

// One used entry of a mix.
struct TMixInput {
  std::string FileName;  // the convolution result
  float LevelIndB = 0;
  float DelayInSec = 0;
};

// What a mix tells its owner while it runs (any thread; each may be empty).
struct TMixProgress {
  std::function<void(int64_t LastSample)> Started;  // after the file is made
  std::function<void(int64_t Sample)> Progress;     // about once a second
  std::function<void(float MaxdB)> Level;           // when the peak rises, and on overload
};

// The outcome; ErrorString is empty after success and after a cancel.
struct TMixOutcome {
  bool Ok = false;
  float MaxdB = -99;
  std::string ErrorString;
};

extern const char* const MixOverloadMessage;
std::string MixDiskSpaceMessage(const std::string& OutFileName);
std::string MixNoEntriesMessage(const std::string& OutFileName);
std::string MixMissingInputMessage(const std::string& InputFileName);
std::string MixFormatMismatchMessage(const std::string& First, const std::string& Other);

// The first output sample of each input after the delays: Rate x delay rounded to the nearest
// sample (ties to even), shifted so that the earliest input starts at 0.
std::vector<int64_t> MixStartSamples(int32_t Rate, const std::vector<float>& DelaysInSec);

// Mixes Inputs into OutFileName in WaveOutFormat. The file is complete when the result is Ok;
// otherwise it does not exist. Cancel (may be nullptr) is read every 1000 samples.
TMixOutcome MixWaveFiles(const std::vector<TMixInput>& Inputs, const std::string& OutFileName,
                         TTelvoWaveFormat WaveOutFormat, bool ApplyDither,
                         const TMixProgress& Progress, const std::atomic<bool>* Cancel);

}  // namespace telvo
