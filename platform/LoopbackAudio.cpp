/*
 * Simulates a sound device whose microphone hears what the callback plays, convolved with a room
 * response and mixed with noise. Open checks and stores the parameters, Start resets the recording
 * and starts a thread, and Run loops there through callback, output gain, RoomBlock, input gain
 * and recording. FLock guards the running flag, the frame count and the recording between that
 * thread and its callers. The tails and the noise state belong to the thread alone while it runs.
 */
#include "platform/LoopbackAudio.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace telvo::platform {

namespace {

// SplitMix64: the noise needs a seedable sequence and nothing more.
double NextUniform(uint64_t& State) {
  uint64_t Z = (State += 0x9E3779B97F4A7C15ull);
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
  Z ^= Z >> 31;
  // The top 53 bits fill a double's mantissa, which gives values from 0 up to but not including 1.
  return static_cast<double>(Z >> 11) * 0x1.0p-53;
}

}  // namespace

// For example {1, 2} with {1, 0.5} gives {1, 2.5, 1}.
std::vector<double> DirectConvolve(std::span<const double> A, std::span<const double> B) {
  // Two empty inputs would make the size below 0 + 0 - 1, which wraps around.
  if (A.empty() || B.empty()) return {};
  std::vector<double> Y(A.size() + B.size() - 1, 0.0);
  for (size_t I = 0; I < A.size(); ++I) {
    if (A[I] == 0) continue;
    for (size_t K = 0; K < B.size(); ++K) Y[I + K] += A[I] * B[K];
  }
  return Y;
}

TLoopbackAudioDevice::TLoopbackAudioDevice(TLoopbackRoom Room, bool RealTime)
    : FRoom(std::move(Room)), FRealTime(RealTime) {
  if (!FRoom.Convolve) FRoom.Convolve = DirectConvolve;
}

TLoopbackAudioDevice::~TLoopbackAudioDevice() { Close(); }

std::string TLoopbackAudioDevice::Open(const TAudioStreamParameters& Parameters,
                                       TAudioCallback Callback) {
  // An earlier stream ends first, even when the new parameters are then refused.
  Close();
  if (Parameters.InputChannels < 0 || Parameters.OutputChannels < 0 ||
      Parameters.InputChannels + Parameters.OutputChannels == 0)
    return "A sound stream needs at least one channel.";
  if (!(Parameters.SampleRate > 0) || Parameters.FramesPerBlock <= 0)
    return "Invalid sample rate or block length for the sound device.";
  FParameters = Parameters;
  FCallback = std::move(Callback);
  FOpen = true;
  return {};
}

std::string TLoopbackAudioDevice::Start() {
  if (!FOpen) return "No sound stream is open.";
  // A second start while the thread runs succeeds and leaves the recording as it is.
  if (FThread.joinable()) return {};
  const int Channels = FParameters.InputChannels > 0 ? FParameters.InputChannels
                                                     : FParameters.OutputChannels;
  {
    std::lock_guard Lock(FLock);
    FRunning = true;
    FFrames = 0;
    FRecording.assign(static_cast<size_t>(Channels), {});
  }
  // No thread runs yet, so the tails and the noise state need no lock. Seeding here gives every
  // start the same noise sequence.
  FTails.assign(static_cast<size_t>(Channels), {});
  FNoiseState = FRoom.NoiseSeed;
  FThread = std::thread([this] { Run(); });
  return {};
}

void TLoopbackAudioDevice::Stop() {
  {
    // Cleared under the lock so that WaitForFrames cannot test the flag and then miss the wake-up.
    std::lock_guard Lock(FLock);
    FRunning = false;
  }
  FProgress.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TLoopbackAudioDevice::Close() {
  Stop();
  FOpen = false;
  FCallback = nullptr;
}

bool TLoopbackAudioDevice::IsActive() const {
  std::lock_guard Lock(FLock);
  return FRunning;
}

int64_t TLoopbackAudioDevice::FramesDone() const {
  std::lock_guard Lock(FLock);
  return FFrames;
}

std::vector<std::vector<float>> TLoopbackAudioDevice::Recording() const {
  std::lock_guard Lock(FLock);
  return FRecording;
}

bool TLoopbackAudioDevice::WaitForFrames(int64_t Frames, int TimeoutMs) const {
  std::unique_lock Lock(FLock);
  FProgress.wait_for(Lock, std::chrono::milliseconds(TimeoutMs),
                     [&] { return FFrames >= Frames || !FRunning; });
  // The wait also ends on a stop or a timeout, so the count decides.
  return FFrames >= Frames;
}

void TLoopbackAudioDevice::RoomBlock(const std::vector<float>& Played, std::vector<float>& Picked) {
  const size_t Block = static_cast<size_t>(FParameters.FramesPerBlock);
  const size_t OutCh = static_cast<size_t>(FParameters.OutputChannels);
  const size_t Channels = FTails.size();
  // Such noise has an RMS of a / sqrt(3), so an RMS of 0.1 needs an a of about 0.173.
  const double NoiseAmplitude = FRoom.NoiseRms * std::sqrt(3.0);  // uniform in [-a, a]
  std::vector<double> X(Block);
  static const std::vector<double> Wire{1.0};
  for (size_t C = 0; C < Channels; ++C) {
    std::vector<double>& Tail = FTails[C];
    if (OutCh > 0) {
      // With two outputs the third recorded channel takes min(2, 1) = 1, the last output.
      const size_t From = std::min(C, OutCh - 1);
      for (size_t I = 0; I < Block; ++I) X[I] = Played[I * OutCh + From];
      const std::vector<double>& H =
          FRoom.Responses.empty() ? Wire : FRoom.Responses[std::min(C, FRoom.Responses.size() - 1)];
      const std::vector<double> Y = FRoom.Convolve(X, H);
      // Overlap-add: a block of 4 through a response of 3 gives 6 samples, of which 4 are picked
      // now and 2 stay to be added to the next block.
      if (Tail.size() < Y.size()) Tail.resize(Y.size(), 0.0);
      for (size_t I = 0; I < Y.size(); ++I) Tail[I] += Y[I];
    }
    // Without outputs nothing was added above, and the tail still has to cover a whole block.
    if (Tail.size() < Block) Tail.resize(Block, 0.0);
    for (size_t I = 0; I < Block; ++I) {
      double V = Tail[I];
      if (NoiseAmplitude > 0) V += NoiseAmplitude * (2 * NextUniform(FNoiseState) - 1);
      Picked[I * Channels + C] = static_cast<float>(V);
    }
    Tail.erase(Tail.begin(), Tail.begin() + static_cast<std::ptrdiff_t>(Block));
  }
}

double TLoopbackAudioDevice::MasterVolumeDb(bool Output) const {
  return Output ? FOutputDb.load() : FInputDb.load();
}

void TLoopbackAudioDevice::SetMasterVolumeDb(bool Output, double Db) {
  const TVolumeRange Range = MasterVolumeRange(Output);
  Db = std::clamp(Db, Range.Min, Range.Max);
  (Output ? FOutputDb : FInputDb).store(Db);
  std::function<void()> Changed;
  {
    // The callback is copied here and called after the lock is released, so it may itself call
    // SetVolumeChangedCallback.
    std::lock_guard Lock(FVolumeLock);
    Changed = FVolumeChanged;
  }
  if (Changed) Changed();
}

void TLoopbackAudioDevice::SetVolumeChangedCallback(std::function<void()> Callback) {
  std::lock_guard Lock(FVolumeLock);
  FVolumeChanged = std::move(Callback);
}

void TLoopbackAudioDevice::Run() {
  const size_t Block = static_cast<size_t>(FParameters.FramesPerBlock);
  const size_t InCh = static_cast<size_t>(FParameters.InputChannels);
  const size_t OutCh = static_cast<size_t>(FParameters.OutputChannels);
  const size_t Channels = FTails.size();
  std::vector<float> In(Block * InCh, 0.0f), Out(Block * OutCh), Picked(Block * Channels);
  const auto Begin = std::chrono::steady_clock::now();
  for (int64_t Done = 0;;) {
    {
      std::lock_guard Lock(FLock);
      // The flag is looked at once per block, so Stop waits for the block in progress.
      if (!FRunning) break;
    }
    std::fill(Out.begin(), Out.end(), 0.0f);
    FCallback(InCh > 0 ? In.data() : nullptr, OutCh > 0 ? Out.data() : nullptr,
              static_cast<int>(Block));
    // 0 dB gives a factor of 1 and -20 dB one of 0.1. The volume is read once per block, so a
    // change applies from the next block.
    const auto OutGain = static_cast<float>(std::pow(10.0, FOutputDb.load() / 20));
    for (float& V : Out) V *= OutGain;
    RoomBlock(Out, Picked);
    const auto InGain = static_cast<float>(std::pow(10.0, FInputDb.load() / 20));
    for (float& V : Picked) V *= InGain;
    if (InCh > 0) In = Picked;  // the callback hears this block with the next one
    Done += static_cast<int64_t>(Block);
    {
      std::lock_guard Lock(FLock);
      for (size_t C = 0; C < Channels; ++C) {
        std::vector<float>& R = FRecording[C];
        // Past the limit samples are dropped, while FFrames goes on counting.
        for (size_t I = 0; I < Block && static_cast<int64_t>(R.size()) < FMaxRecorded; ++I)
          R.push_back(Picked[I * Channels + C]);
      }
      FFrames = Done;
    }
    FProgress.notify_all();
    // Each deadline is counted from Begin, so late wake-ups do not add up: blocks of 480 frames at
    // 48000 Hz end at 10 ms, 20 ms and so on.
    if (FRealTime)
      std::this_thread::sleep_until(
          Begin + std::chrono::duration<double>(static_cast<double>(Done) / FParameters.SampleRate));
  }
}

}  // namespace telvo::platform
