#pragma once
// The loopback device: a sound device of our own that plays into a simulated room and records
// what a microphone there picks up. Every recorded channel is the played channel of the same
// number (the last one when there are fewer) convolved with the room's response of that channel,
// plus white noise of a given level. It needs no sound card, so every test that plays or records
// runs on it.
//
// Its thread asks the callback for one block after another, at the stream's real pace or as fast
// as it can. The microphone's signal is kept from the start of the stream (Recording); the
// callback receives it one block late, as a real device delivers its input after a latency.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioDevices.h"

namespace telvo::platform {

// A convolver of a block with a response: A.size() + B.size() - 1 samples.
using TBlockConvolver =
    std::function<std::vector<double>(std::span<const double> A, std::span<const double> B)>;

struct TLoopbackRoom {
  // The room's impulse response per recorded channel; one response serves all channels, none is a
  // plain wire.
  std::vector<std::vector<double>> Responses;
  double NoiseRms = 0;  // the noise's RMS value at full scale 1; 0 switches it off
  uint32_t NoiseSeed = 1;
  // The convolution of each block; the direct sum when empty. Callers with an FFT convolution
  // hand it in for long responses.
  TBlockConvolver Convolve;
};

class TLoopbackAudioDevice final : public TAudioDevice {
 public:
  // RealTime: blocks at the pace of the sample rate; else as fast as the callback allows.
  explicit TLoopbackAudioDevice(TLoopbackRoom Room, bool RealTime = false);
  ~TLoopbackAudioDevice() override;
  TLoopbackAudioDevice(const TLoopbackAudioDevice&) = delete;
  TLoopbackAudioDevice& operator=(const TLoopbackAudioDevice&) = delete;

  std::string Name() const override { return "Loopback"; }
  std::string Open(const TAudioStreamParameters& Parameters, TAudioCallback Callback) override;
  std::string Start() override;
  void Stop() override;
  void Close() override;
  bool IsActive() const override;
  int64_t FramesDone() const override;

  // A master volume on each side: the played samples are scaled by the output volume, the picked
  // ones by the input volume. Range -45 ... 0 dB in steps of 1 dB; both start at 0 dB.
  bool HasMasterVolume(bool) const override { return true; }
  TVolumeRange MasterVolumeRange(bool) const override { return {}; }
  double MasterVolumeDb(bool Output) const override;
  void SetMasterVolumeDb(bool Output, double Db) override;
  void SetVolumeChangedCallback(std::function<void()> Callback) override;

  // What the microphone picked up since the last start, one vector per input channel (with no
  // input channels, one per output channel). At most MaxRecordedFrames are kept.
  std::vector<std::vector<float>> Recording() const;
  void SetMaxRecordedFrames(int64_t Frames) {
    std::lock_guard Lock(FLock);
    FMaxRecorded = Frames;
  }
  // Waits until the stream has done at least Frames frames; false when it stopped or the time ran
  // out first.
  bool WaitForFrames(int64_t Frames, int TimeoutMs) const;
  // The parameters the stream was opened with.
  const TAudioStreamParameters& Parameters() const { return FParameters; }

 private:
  void Run();
  void RoomBlock(const std::vector<float>& Played, std::vector<float>& Picked);

  TLoopbackRoom FRoom;
  bool FRealTime;
  TAudioStreamParameters FParameters;
  TAudioCallback FCallback;
  bool FOpen = false;
  std::thread FThread;
  mutable std::mutex FLock;
  mutable std::condition_variable FProgress;
  bool FRunning = false;
  int64_t FFrames = 0;
  int64_t FMaxRecorded = int64_t{1} << 22;
  std::vector<std::vector<float>> FRecording;
  std::vector<std::vector<double>> FTails;  // per recorded channel the response still to come
  uint64_t FNoiseState = 0;
  std::atomic<double> FOutputDb{0}, FInputDb{0};
  std::mutex FVolumeLock;  // guards the callback, never held while the stream thread waits
  std::function<void()> FVolumeChanged;
};

// The direct sum of A convolved with B.
std::vector<double> DirectConvolve(std::span<const double> A, std::span<const double> B);

}  // namespace telvo::platform
