#pragma once
// Sound devices: the lists of the sound card's inputs and outputs, their sample rates and sample
// formats, and streams that play and record in blocks through a callback. A duplex stream starts
// its input and output in step. The devices of the sound card come from PortAudio; the loopback
// device of LoopbackAudio.h stands in for them wherever a test plays and records.
//
// The callback runs on the device's own thread: it may not block, wait for a lock held by a window
// or show a message. It sees samples at full scale 1, interleaved, whatever the device's format.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace telvo::platform {

// The format of the samples on the device's side; the stream converts to and from floats.
enum class TAudioSampleFormat : uint8_t { Float32, Int16, Int24, Int32 };

struct TAudioDeviceInfo {
  std::string Name;     // the name the set-up stores (WaveInDevice, WaveOutDevice)
  std::string HostApi;  // the sound system that offers it
  int MaxInputChannels = 0;
  int MaxOutputChannels = 0;
  double DefaultSampleRate = 0;
  bool IsDefaultInput = false;
  bool IsDefaultOutput = false;
};

// What Open answers when the sound card has no device of a direction, so that a caller can say
// which one is missing in its own words.
inline constexpr char NoSoundInputDevice[] = "No sound input device found.";
inline constexpr char NoSoundOutputDevice[] = "No sound output device found.";

struct TAudioStreamParameters {
  double SampleRate = 48000;
  int InputChannels = 0;   // 0: the stream only plays
  int OutputChannels = 0;  // 0: the stream only records
  TAudioSampleFormat Format = TAudioSampleFormat::Float32;
  int FramesPerBlock = 512;
};

// The range of a master volume and the size of its steps, dB.
struct TVolumeRange {
  double Min = -45, Max = 0, Step = 1;
};

// One block: In holds Frames frames of InputChannels recorded samples (null without input), Out
// is to be filled with Frames frames of OutputChannels samples (null without output).
using TAudioCallback = std::function<void(const float* In, float* Out, int Frames)>;

// A device that plays and records one stream at a time. Every operation but the callback runs on
// the caller's thread; Stop returns only when the callback no longer runs.
class TAudioDevice {
 public:
  virtual ~TAudioDevice() = default;
  virtual std::string Name() const = 0;
  // Opens the stream; an empty text on success, else why it could not be opened.
  virtual std::string Open(const TAudioStreamParameters& Parameters, TAudioCallback Callback) = 0;
  // Starts the open stream (input and output together); an empty text on success.
  virtual std::string Start() = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
  virtual bool IsActive() const = 0;
  // Frames handed to the callback since the stream started.
  virtual int64_t FramesDone() const = 0;
  // Whether the host offers a playback volume of its own. None of ours does: players scale their
  // samples themselves.
  virtual bool HasHostVolume() const { return false; }

  // The master volume of the playback side (Output) or the capture side, in dB, where the device
  // has one. Changes made outside the program are reported through the volume callback, from any
  // thread: at once where the device tells of them, else when PollMasterVolume looks.
  virtual bool HasMasterVolume(bool /*Output*/) const { return false; }
  virtual TVolumeRange MasterVolumeRange(bool /*Output*/) const { return {}; }
  virtual double MasterVolumeDb(bool /*Output*/) const { return 0; }
  virtual void SetMasterVolumeDb(bool /*Output*/, double /*Db*/) {}
  virtual void SetVolumeChangedCallback(std::function<void()> /*Callback*/) {}
  // Looks for outside changes of the master volumes (a sound card's mixer is read, not heard).
  virtual void PollMasterVolume() {}
};

// The sound card's devices as the sound system lists them now (empty when there is none).
std::vector<TAudioDeviceInfo> ListAudioDevices();
std::vector<std::string> AudioInputDeviceNames();
std::vector<std::string> AudioOutputDeviceNames();

// The rates among the usual ones (8 kHz to 192 kHz) at which the named device opens with these
// channels and format; an empty name means the default devices.
std::vector<double> SupportedSampleRates(const std::string& DeviceName, int InputChannels,
                                         int OutputChannels, TAudioSampleFormat Format);
// An empty text when the named device opens with these parameters, else why not.
std::string CheckAudioFormat(const std::string& DeviceName, const TAudioStreamParameters& Parameters);

// A device of the sound card: the one of that name for both directions, or the default input
// and output when the name is empty or no longer listed. Opening reports a missing device.
std::unique_ptr<TAudioDevice> OpenAudioDevice(const std::string& DeviceName);

// How a device that makes sound for the program is made; tests hand in a loopback device.
using TAudioDeviceFactory = std::function<std::unique_ptr<TAudioDevice>()>;

}  // namespace telvo::platform
