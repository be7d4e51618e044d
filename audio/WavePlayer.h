#pragma once
// The engine of the program's own wave player: it loads a wave file, plays it through a sound
// device, pauses, seeks, repeats, and restores the level of a file that was normalised when it was
// written. The volume runs from 0 to 10000, 10000 being full level and each unit 0.01 dB of
// attenuation; the devices offer no volume of their own, so the player scales its samples.
// A file's attenuation factor f asks for a gain of 20 lg(1/|f|) dB, which the player adds to the
// volume (up to full level) when the user asks for it.
//
// Every operation runs on the caller's (window's) thread; the device's thread only reads the
// samples and the shared position, gain and flags.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioDevices.h"

namespace telvo {

constexpr int PlayerFullVolume = 10000;

// The linear factor of a volume: 10^((Volume - 10000) / 2000).
double PlayerVolumeToGain(int Volume);
// The attenuation factor in the file's header, -1 when the file does not exist, 1 when the header
// holds one below -30; throws the wave object's error for a file it cannot open or read.
float PlayerAttenuationFactor(const std::string& FileName);
// 20 lg(1/|Factor|) dB; infinite for a factor of 0.
float DenormalizeGainIndB(float Factor);
// The volume units of a gain: the gain shown with two decimals, times 100, rounded.
int DenormalizeUnits(float GainIndB);
// The window's width for a gain: 477 at 0 dB, 973 above, 778 below.
int PlayerWindowWidth(float GainIndB);
// "Position: m:ss'hh Duration: m:ss'hh".
std::string PlayerStatusText(int64_t PositionMs, int64_t DurationMs);

// Whether the sound card offers a device to play through. The sound system is asked each time,
// so that a device plugged in since counts.
bool SoundOutputDeviceFound();
// Replaces the sound system's answer to SoundOutputDeviceFound (nullptr gives it back); returns
// the look-up it replaces. For tests.
std::function<bool()> SetSoundOutputLookUp(std::function<bool()> LookUp);
// What a play command does first: unless an outside player plays the file (OutsidePlayer), a
// missing output device is said ("No sound output device found.", an error) and the answer is
// false.
bool SoundOutputReady(bool OutsidePlayer = false);

struct TPlayerLoad {
  bool Ok = false;
  float GainIndB = 0;      // what the denormalise button shows and adds
  bool Silent = false;     // the file's factor was 0: it plays silently
  std::string Message;     // a text to show the user (an error, or why the file plays silently)
};

class TWavePlayer {
 public:
  explicit TWavePlayer(platform::TAudioDeviceFactory DeviceFactory);
  ~TWavePlayer();
  TWavePlayer(const TWavePlayer&) = delete;
  TWavePlayer& operator=(const TWavePlayer&) = delete;

  // Stops what plays, loads the file and opens the device for it. A missing file loads as nothing
  // to play at 0 dB, with the device's or the file's error in Message.
  TPlayerLoad Load(const std::string& FileName);
  // Stops playing and releases the file and the device.
  void Clear();

  const std::string& FileName() const { return FFileName; }
  bool Loaded() const { return FDevice != nullptr; }
  int SampleRate() const { return FSampleRate; }
  int Channels() const { return FChannels; }
  int64_t Frames() const { return static_cast<int64_t>(FSamples.size()) / std::max(FChannels, 1); }

  // From the start again when the position is at or past the end.
  void Play();
  void Pause();
  bool Playing() const { return FPlaying.load(); }
  // A tenth of the duration back (not before 0) or forward (to 0 past the end), then play.
  void Back();
  void Forward();
  // Ticking it with the position at or past the end goes back to 0. While it is ticked, the end
  // of the file goes on from its start.
  void SetRepeat(bool Repeat);
  bool Repeat() const { return FRepeat.load(); }

  int64_t PositionMs() const;
  int64_t DurationMs() const;
  void SetPositionMs(int64_t Ms);
  int64_t PositionFrames() const { return FPosition.load(); }

  int Volume() const { return FVolume; }
  void SetVolume(int Volume);
  // Adds Units to the volume, at most to full level; true when the limit cut the raise.
  bool RaiseVolume(int Units);

  // Copies the file to Dest. Confirm is asked whether an existing destination may be replaced.
  enum class TCopyResult { SameFile, Copied, Kept, Failed };
  TCopyResult CopyTo(const std::string& Dest, const std::function<bool()>& Confirm) const;

 private:
  void Render(float* Out, int Count);
  void SeekFrames(int64_t Frame);

  platform::TAudioDeviceFactory FDeviceFactory;
  std::unique_ptr<platform::TAudioDevice> FDevice;
  std::string FFileName;
  std::vector<float> FSamples;  // interleaved, at full scale 1
  int FChannels = 0;
  int FSampleRate = 0;
  int FVolume = PlayerFullVolume;
  bool FSilent = false;
  std::atomic<float> FGain{1.0f};
  std::atomic<int64_t> FPosition{0};  // as shown; the device's thread keeps it up to date
  std::atomic<int64_t> FSeekTo{-1};   // a position the window asked for, -1 for none
  int64_t FRenderPosition = 0;        // the device thread's own
  std::atomic<bool> FPlaying{false};
  std::atomic<bool> FRepeat{false};
};

}  // namespace telvo
