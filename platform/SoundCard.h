#pragma once
// The sound card beyond its streams: which hardware device a listed device is, the precisions
// it takes when the program has it alone (exclusive mode), the master volumes of its mixer in
// dB, and input and output on two different cards in one run.
//
// Exclusive mode opens the card's hardware device ("hw:C,D") with one of its own sample
// formats; shared mode plays and records through the sound server, which mixes the streams of
// every program in floats. The calls into alsa-lib sit behind TSoundCardApi so that the choices
// made from their answers can be tested without a card.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AudioDevices.h"

namespace telvo::platform {

// One side (playback or capture) of a simple mixer element.
struct TMixerSide {
  bool HasVolume = false;
  bool HasSwitch = false;  // a mute switch
  bool HasDb = false;      // the volume steps are known in dB
  long MinRaw = 0, MaxRaw = 0;
  double MinDb = 0, MaxDb = 0;  // the lowest step may be the mute value (below MuteDb)
};

struct TMixerElement {
  std::string Name;
  unsigned Index = 0;
  TMixerSide Playback, Capture;
  const TMixerSide& Side(bool Output) const { return Output ? Playback : Capture; }
};

// dB values at or below this stand for "muted" (alsa-lib's -99999.99 dB).
inline constexpr double MuteDb = -9999;

// The simple mixer of one card. Element numbers are positions in Elements().
class TMixerBackend {
 public:
  virtual ~TMixerBackend() = default;
  virtual std::vector<TMixerElement> Elements() = 0;
  // The level of the element's first channel, dB.
  virtual double Db(int Element, bool Output) = 0;
  // The level of a raw step, dB.
  virtual double DbOfRaw(int Element, bool Output, long Raw) = 0;
  // Sets every channel to the step at or below Db.
  virtual void SetDb(int Element, bool Output, double Db) = 0;
  virtual void Unmute(int Element, bool Output) = 0;
  // Takes in what changed outside the program since the last call.
  virtual void HandleEvents() = 0;
};

// The alsa-lib calls of this layer.
class TSoundCardApi {
 public:
  virtual ~TSoundCardApi() = default;
  // The sample formats the hardware device ("hw:C,D") takes in that direction, among the four
  // the program knows; empty when it cannot be opened (absent, or held by another program).
  virtual std::vector<TAudioSampleFormat> HardwareFormats(const std::string& Pcm, bool Capture) = 0;
  // The simple mixer of a card ("hw:C", or "default" for the sound server's); null when there
  // is none.
  virtual std::unique_ptr<TMixerBackend> OpenMixer(const std::string& Card) = 0;
  // The rates at which the listed device opens in that direction with these channels and
  // format (PortAudio's answer); empty when not known.
  virtual std::vector<double> SampleRates(const std::string& Device, int Channels, TAudioSampleFormat Format,
                                          bool Capture) = 0;
};

// The real one, on alsa-lib.
std::shared_ptr<TSoundCardApi> AlsaSoundCardApi();

// ---- the choices made from the answers ----

// "16bit", "24bit", "32bit", "32bit float".
std::string PrecisionName(TAudioSampleFormat Format);
std::optional<TAudioSampleFormat> PrecisionFormat(const std::string& Name);
std::vector<std::string> PrecisionNames(const std::vector<TAudioSampleFormat>& Formats);

// The hardware device of a listed name that ends in "(hw:C,D)": "hw:C,D"; empty for the
// sound server's and other plugin devices.
std::string HardwareDeviceOf(const std::string& DeviceName);
// The mixer that governs the device: "hw:C" for a hardware device, else the sound server's.
std::string MixerCardOf(const std::string& DeviceName);
// The device through which shared mode plays and records: the sound server's, among the names
// listed ("pulse", "pipewire", then "default"); empty when none is listed.
std::string SoundServerDevice(const std::vector<std::string>& Listed);

// The element that acts as the master volume of a side: among those with a volume in dB the
// first of the usual master names, else the first one; -1 when none has one.
int ChooseMixerElement(const std::vector<TMixerElement>& Elements, bool Output);

// The slider range of an element's side: from the lowest audible step (the one above the mute
// step when the lowest is mute) to the highest, in steps of one raw step's dB.
TVolumeRange MixerVolumeRange(TMixerBackend& Mixer, int Element, bool Output);

// The master volume of one side of a card: levels in dB, and the changes made outside the
// program found when Poll() is called (the window's display timer calls it every 200 ms).
class TMasterVolume {
 public:
  TMasterVolume(std::unique_ptr<TMixerBackend> Mixer, bool Output);
  bool Available() const { return FElement >= 0; }
  const std::string& ElementName() const { return FName; }
  TVolumeRange Range() const { return FRange; }
  double Db() const { return FLast; }
  // Sets the level; Db() is then what the card took (its nearest step at or below).
  void SetDb(double Db);
  void Unmute();
  // True when the level moved by more than 0.001 dB since it was last seen.
  bool Poll();

 private:
  std::unique_ptr<TMixerBackend> FMixer;
  bool FOutput;
  int FElement = -1;
  std::string FName;
  TVolumeRange FRange;
  double FLast = 0;
};

// One direction of a run: the listed device, and whether it is to be had alone with a format
// of its own.
struct TSoundCardChoice {
  std::string Name;
  bool Exclusive = false;
  TAudioSampleFormat Format = TAudioSampleFormat::Float32;
};

// What a run opens: one duplex stream when both directions go to the same device with the
// same format, else one stream per direction.
struct TDevicePairing {
  std::string InputDevice, OutputDevice;  // the devices the streams open
  bool Duplex = false;
};
// Shared directions go through the sound server (when one is listed).
TDevicePairing PairDevices(const TSoundCardChoice& Input, const TSoundCardChoice& Output,
                           const std::vector<std::string>& Listed);

// The rate an input device records at for a run at Rate: Rate itself when the device takes it
// (or its rates are not known), else the last of its rates above Rate, else its last rate.
double InputHardwareRate(double Rate, const std::vector<double>& Supported);
// The log line of an input recorded at another rate than the run's.
std::string ResamplingInputLine(double HardwareRate, double Rate);
// The rate the input of a run at Rate records at when OpenSoundCard opens it with InputChannels:
// Rate when both directions share one stream.
double InputRateOfRun(const TSoundCardChoice& Input, const TSoundCardChoice& Output, int InputChannels,
                      double Rate, TSoundCardApi& Api, const std::vector<std::string>& Listed);

// Converts interleaved blocks recorded at one rate to another as they come, keeping its state
// from block to block (a sinc converter of libsamplerate that passes 97 % of the band).
class TInputResampler {
 public:
  // Throws when libsamplerate cannot make the converter.
  TInputResampler(int Channels, double FromRate, double ToRate, int FramesPerBlock);
  ~TInputResampler();
  TInputResampler(const TInputResampler&) = delete;
  TInputResampler& operator=(const TInputResampler&) = delete;
  // Converts Frames frames and hands what is ready to Sink (nothing while the filter fills).
  void Process(const float* In, int Frames, const std::function<void(const float*, int)>& Sink);

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// How a stream device of a name is made (OpenAudioDevice for the sound card).
using TNamedDeviceFactory = std::function<std::unique_ptr<TAudioDevice>(const std::string& Name)>;

// The device of a run with the master volumes of the cards it uses. Api and Factory default to
// alsa-lib and PortAudio; Listed to the devices listed now.
std::unique_ptr<TAudioDevice> OpenSoundCard(const TSoundCardChoice& Input, const TSoundCardChoice& Output,
                                            std::shared_ptr<TSoundCardApi> Api = nullptr,
                                            TNamedDeviceFactory Factory = nullptr,
                                            std::optional<std::vector<std::string>> Listed = std::nullopt);

}  // namespace telvo::platform
