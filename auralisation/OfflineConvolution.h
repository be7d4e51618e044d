#pragma once
// The offline convolution: one dry signal (one channel or the mean of all) convolved with a
// multi-channel impulse response (binaural, B-format, surround) into a wave file with the
// response's channels, by FFT overlap-add with two response channels packed into one complex
// spectrum. Also the input-level calibration that levels a dry signal by its A-weighted rms,
// cached beside the signal, and the sample checks the auralisation writers share.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/WaveObject.h"

namespace telvo {

// What a convolution tells its owner while it runs (any thread; either may be empty).
struct TConvolutionProgress {
  // Before each block: the number of blocks and this block's number from 1.
  std::function<void(int32_t Blocks, int32_t Block)> Block;
  // After each block and on overload: the running peak level in dB.
  std::function<void(float MaxdB)> Level;
};

// One convolution as the runners hand it over.
struct TConvolutionRequest {
  std::string WaveInSignalFile;
  int32_t ChannelToUse = -1;  // 0-based; -1 the mean of all channels
  std::string WaveOutFileName;
  std::string BinauralFileName;  // the impulse response
  float LevelAdjustmentIndB = 0;
  bool ApplyDither = false;
  TTelvoWaveFormat WaveOutFormat = wav16bitPCM;
  float WavWavAttenuationIndB = 0;
  bool DoInputCalibration = false;
  bool ApplyFFTNormalization = false;
};

// What a convolution gives back. ErrorString is empty after success and after a cancel; Notice
// holds a remark the caller shows even after success (a silent signal left uncalibrated).
struct TConvolutionOutcome {
  bool Ok = false;
  float MaxdB = -99;
  std::string ErrorString;
  std::string Notice;
};

// The messages of refused and failed runs.
std::string ConvolutionRateMismatchMessage(const std::string& ImpulseFile, int32_t ImpulseRate,
                                           const std::string& SignalFile, int32_t SignalRate);
extern const char* const ConvolutionDiskSpaceMessage;
extern const char* const ConvolutionOverloadMessage;
// A write that failed although the sample fitted: the disk is full or the file went away.
std::string WaveWriteFailedMessage(const std::string& FileName);

// The FFT length of a response: the smallest power of two, at least 2, that holds twice its
// samples. Half of it is the block length of the signal.
int64_t ConvolutionFftLength(int64_t ImpulseSamples);

// The free space a convolution asks for: the output's samples in the output format, and a
// megabyte to spare.
int64_t ConvolutionBytesNeeded(int64_t SignalSamples, int64_t ImpulseSamples, int Channels,
                               TTelvoWaveFormat WaveOutFormat);

// Makes the wave file of Request. The output is complete when the result is True; otherwise it
// does not exist (also when a file of its name was there before). Cancel (may be nullptr) is read
// after every block. Files that cannot be opened raise the wave object's exception.
TConvolutionOutcome ConvolveSignalWithImpulseResponse(const TConvolutionRequest& Request,
                                                      const TConvolutionProgress& Progress,
                                                      const std::atomic<bool>* Cancel);

// Runs the requests at once on the task pool, one task per request; Outcomes[i] belongs to
// Requests[i]. An exception of one request becomes its ErrorString.
std::vector<TConvolutionOutcome> ConvolveSignalsWithImpulseResponses(
    const std::vector<TConvolutionRequest>& Requests, const std::atomic<bool>* Cancel);

// The gain that levels the signal's channel (0-based, -1 the channel mean) to the calibration
// level, A-weighted. The gains of all channels are cached in FileName with ".cal" for its
// extension together with the signal's size and time; a cache of another signal (or without
// them) is computed anew. A silent signal gets 1 and Notice says so; otherwise Notice is empty.
float GetInputCalibrationGain(const std::string& FileName, int32_t Channel, std::string& Notice);
// The name of the cache file of a signal.
std::string InputCalibrationFileName(const std::string& FileName);
// The A-weighted rms of full scale 1 a calibrated signal is brought to.
constexpr double InputCalibrationRms = 0.02048;

// True when Value, a sample at full scale 1, is stored by Format without clipping.
bool SampleFitsWaveFormat(double Value, TTelvoWaveFormat Format);

}  // namespace telvo
