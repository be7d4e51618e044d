/*
 * Opens the sound device of a run from an input and an output choice. OpenSoundCard resolves both
 * device names with PairDevices, opens and unmutes a mixer for each side and puts all of it into a
 * TSoundCardDevice. Its Open makes either one stream or two, and with two a TInputResampler
 * converts the recorded blocks when the input card cannot run at the wanted rate. TMasterVolume
 * finds the control that governs one side and tells changes made elsewhere from its own. The small
 * functions before it translate format names, device names and mixer cards.
 */
#include "platform/SoundCard.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <samplerate.h>

namespace telvo::platform {

std::string PrecisionName(TAudioSampleFormat Format) {
  switch (Format) {
    case TAudioSampleFormat::Int16:
      return "16bit";
    case TAudioSampleFormat::Int24:
      return "24bit";
    case TAudioSampleFormat::Int32:
      return "32bit";
    case TAudioSampleFormat::Float32:
      break;
  }
  return "32bit float";
}

// Compares with PrecisionName's own texts, so the two stay inverse to each other. The match is
// exact, and a new format has to be added to this list too.
std::optional<TAudioSampleFormat> PrecisionFormat(const std::string& Name) {
  for (const auto F : {TAudioSampleFormat::Int16, TAudioSampleFormat::Int24, TAudioSampleFormat::Int32,
                       TAudioSampleFormat::Float32})
    if (PrecisionName(F) == Name) return F;
  return std::nullopt;
}

std::vector<std::string> PrecisionNames(const std::vector<TAudioSampleFormat>& Formats) {
  std::vector<std::string> Names;
  for (const auto F : Formats) Names.push_back(PrecisionName(F));
  return Names;
}

std::string HardwareDeviceOf(const std::string& DeviceName) {
  // "... (hw:C,D)" at the end of the name, C and D numbers.
  const std::size_t End = DeviceName.find_last_not_of(" \t");
  if (End == std::string::npos || DeviceName[End] != ')') return {};
  const std::size_t Open = DeviceName.rfind('(', End);
  if (Open == std::string::npos) return {};
  const std::string Inner = DeviceName.substr(Open + 1, End - Open - 1);
  const std::size_t Comma = Inner.find(',');
  const auto Digits = [](const std::string& T) {
    return !T.empty() && std::all_of(T.begin(), T.end(), [](char C) { return C >= '0' && C <= '9'; });
  };
  // The tests run from left to right: the comma's position is known to be valid before substr uses
  // it. "hw:1,0" passes, while "hw:1", "plughw:1,0" and "hw:1,0,0" do not.
  if (Inner.rfind("hw:", 0) != 0 || Comma == std::string::npos || !Digits(Inner.substr(3, Comma - 3)) ||
      !Digits(Inner.substr(Comma + 1)))
    return {};
  return Inner;
}

// "USB Audio (hw:1,0)" gives "hw:1", the card without its device number. A name without a hardware
// address, such as "pulse", gives "default".
std::string MixerCardOf(const std::string& DeviceName) {
  const std::string Hw = HardwareDeviceOf(DeviceName);
  return Hw.empty() ? std::string("default") : Hw.substr(0, Hw.find(','));
}

std::string SoundServerDevice(const std::vector<std::string>& Listed) {
  // The order here decides, not the order of Listed, and names must match exactly.
  for (const char* Name : {"pulse", "pipewire", "default"})
    if (std::find(Listed.begin(), Listed.end(), Name) != Listed.end()) return Name;
  return {};
}

int ChooseMixerElement(const std::vector<TMixerElement>& Elements, bool Output) {
  // The names cards and sound servers give the volume that governs the whole side.
  static const std::array<const char*, 5> PlaybackNames{"Master", "PCM", "Speaker", "Headphone", "Front"};
  static const std::array<const char*, 5> CaptureNames{"Capture", "Mic", "Mic Capture", "Input", "Line"};
  const auto Usable = [&](const TMixerElement& E) {
    const TMixerSide& S = E.Side(Output);
    // Without a dB scale or with a single raw value there is no range to set.
    return S.HasVolume && S.HasDb && S.MaxRaw > S.MinRaw;
  };
  // Names are the outer loop, so a usable "Master" wins even when "PCM" is listed before it.
  for (const char* Name : Output ? PlaybackNames : CaptureNames)
    for (std::size_t I = 0; I < Elements.size(); ++I)
      if (Elements[I].Name == Name && Elements[I].Index == 0 && Usable(Elements[I])) return static_cast<int>(I);
  // With no known name the first usable element serves, whatever its index.
  for (std::size_t I = 0; I < Elements.size(); ++I)
    if (Usable(Elements[I])) return static_cast<int>(I);
  return -1;
}

TVolumeRange MixerVolumeRange(TMixerBackend& Mixer, int Element, bool Output) {
  // Element has to be a valid index: at() throws for the -1 that ChooseMixerElement returns when
  // it finds nothing.
  const TMixerSide S = Mixer.Elements().at(static_cast<std::size_t>(Element)).Side(Output);
  long Low = S.MinRaw;
  double MinDb = S.MinDb;
  // A lowest raw value that means mute would stretch the range far down, so the range starts one
  // raw step higher. With raw values 0 to 64, raw 1 at -63 dB and the top at 0 dB, 63 steps remain
  // and Step is 1 dB. A control with only two raw values keeps both.
  if (MinDb <= MuteDb && S.MaxRaw > S.MinRaw + 1) {
    ++Low;
    MinDb = Mixer.DbOfRaw(Element, Output, Low);
  }
  TVolumeRange R;
  R.Min = MinDb;
  R.Max = S.MaxDb;
  const double Steps = static_cast<double>(S.MaxRaw - Low);
  R.Step = Steps > 0 && R.Max > R.Min ? (R.Max - R.Min) / Steps : 1;
  return R;
}

TMasterVolume::TMasterVolume(std::unique_ptr<TMixerBackend> Mixer, bool Output)
    : FMixer(std::move(Mixer)), FOutput(Output) {
  // Without a mixer or a usable element the constructor ends early, and no name, range or level is
  // read.
  if (!FMixer) return;
  const auto Elements = FMixer->Elements();
  FElement = ChooseMixerElement(Elements, Output);
  if (FElement < 0) return;
  FName = Elements[static_cast<std::size_t>(FElement)].Name;
  FRange = MixerVolumeRange(*FMixer, FElement, Output);
  // The level at the start is what Poll compares with first. A muted control may lie below the
  // range and then counts as its minimum.
  FLast = std::clamp(FMixer->Db(FElement, Output), FRange.Min, FRange.Max);
}

void TMasterVolume::SetDb(double Db) {
  if (!Available()) return;
  FMixer->SetDb(FElement, FOutput, std::clamp(Db, FRange.Min, FRange.Max));
  // The card's own step is what is set: the program's change is no change from outside.
  FLast = std::clamp(FMixer->Db(FElement, FOutput), FRange.Min, FRange.Max);
}

void TMasterVolume::Unmute() {
  if (Available()) FMixer->Unmute(FElement, FOutput);
}

bool TMasterVolume::Poll() {
  if (!Available()) return false;
  // Pending mixer events are handled before the level is read.
  FMixer->HandleEvents();
  const double Now = std::clamp(FMixer->Db(FElement, FOutput), FRange.Min, FRange.Max);
  // FLast moves only when a change is reported, so several tiny steps still add up to one. Changes
  // below FRange.Min are not seen, since both values are clamped.
  if (std::fabs(Now - FLast) <= 0.001) return false;
  FLast = Now;
  return true;
}

TDevicePairing PairDevices(const TSoundCardChoice& Input, const TSoundCardChoice& Output,
                           const std::vector<std::string>& Listed) {
  const std::string Server = SoundServerDevice(Listed);
  const auto Resolve = [&](const TSoundCardChoice& C) {
    // An exclusive choice keeps its own device; otherwise the sound server takes over if one is
    // listed.
    return C.Exclusive || Server.empty() ? C.Name : Server;
  };
  TDevicePairing P;
  P.InputDevice = Resolve(Input);
  P.OutputDevice = Resolve(Output);
  // One stream has one device and one format, so both must agree. Two shared choices with "pulse"
  // listed both become "pulse" and are duplex if their formats are equal.
  P.Duplex = P.InputDevice == P.OutputDevice && Input.Format == Output.Format;
  return P;
}

double InputHardwareRate(double Rate, const std::vector<double>& Supported) {
  // With no rates listed, or with Rate among them, the input records at Rate and needs no
  // conversion.
  if (Supported.empty() || std::find(Supported.begin(), Supported.end(), Rate) != Supported.end()) return Rate;
  double Above = 0;
  for (const double R : Supported)
    if (R > Rate) Above = R;
  return Above > 0 ? Above : Supported.back();
}

std::string ResamplingInputLine(double HardwareRate, double Rate) {
  const auto Text = [](double R) {
    std::ostringstream S;
    // The default of six digits would print 2822400 as 2.8224e+06.
    S.precision(15);
    S << R;
    return S.str();
  };
  return "Resampling input from " + Text(HardwareRate) + " Hz to " + Text(Rate) + " Hz";
}

double InputRateOfRun(const TSoundCardChoice& Input, const TSoundCardChoice& Output, int InputChannels,
                      double Rate, TSoundCardApi& Api, const std::vector<std::string>& Listed) {
  const TDevicePairing P = PairDevices(Input, Output, Listed);
  // A duplex stream has one rate for both sides, and without input channels there is nothing to
  // record, so the card is not asked.
  if (P.Duplex || InputChannels <= 0) return Rate;
  return InputHardwareRate(Rate, Api.SampleRates(P.InputDevice, InputChannels, Input.Format, true));
}

// Owns the libsamplerate converter and the output buffer, which is kept between blocks so that
// blocks of the usual size need no allocation.
struct TInputResampler::TState {
  SRC_STATE* Src = nullptr;
  int Channels = 1;
  double Ratio = 1;
  std::vector<float> Out;
  ~TState() {
    if (Src) src_delete(Src);
  }
};

TInputResampler::TInputResampler(int Channels, double FromRate, double ToRate, int FramesPerBlock)
    : FState(std::make_unique<TState>()) {
  int Error = 0;
  FState->Src = src_new(SRC_SINC_BEST_QUALITY, Channels, &Error);
  if (!FState->Src) throw std::runtime_error(std::string("Resampling input failed: ") + src_strerror(Error));
  FState->Channels = Channels;
  // libsamplerate wants output rate over input rate: 48000 to 44100 Hz gives 0.91875. A block of
  // 1024 frames then needs 941 frames, plus the 256 spare ones.
  FState->Ratio = ToRate / FromRate;
  // Room for a block and the frames the filter may hold back; larger blocks grow it once.
  const auto Frames = static_cast<std::size_t>(std::ceil(std::max(FramesPerBlock, 64) * FState->Ratio)) + 256;
  FState->Out.resize(Frames * static_cast<std::size_t>(Channels));
}

TInputResampler::~TInputResampler() = default;

void TInputResampler::Process(const float* In, int Frames, const std::function<void(const float*, int)>& Sink) {
  TState& S = *FState;
  const auto Needed = (static_cast<std::size_t>(std::ceil(Frames * S.Ratio)) + 256) * static_cast<std::size_t>(S.Channels);
  if (S.Out.size() < Needed) S.Out.resize(Needed);
  SRC_DATA D{};
  D.data_in = In;
  D.input_frames = Frames;
  D.src_ratio = S.Ratio;
  // More input follows, so the converter keeps its filter state from one block to the next.
  D.end_of_input = 0;
  // The converter may leave input for a second round when its output is full.
  while (D.input_frames > 0) {
    D.data_out = S.Out.data();
    // Out is sized in single samples, while the converter counts frames.
    D.output_frames = static_cast<long>(S.Out.size()) / S.Channels;
    if (src_process(S.Src, &D) != 0) return;
    // Sink gets a pointer into Out, which the next round overwrites, so it must use or copy the
    // samples before it returns.
    if (D.output_frames_gen > 0) Sink(S.Out.data(), static_cast<int>(D.output_frames_gen));
    // A round that neither takes nor gives a frame would repeat without end.
    if (D.input_frames_used == 0 && D.output_frames_gen == 0) return;
    D.data_in += D.input_frames_used * S.Channels;
    D.input_frames -= D.input_frames_used;
  }
}

namespace {

// A run's device: one duplex stream or one stream per direction, and the master volume of the
// mixer that governs each direction.
class TSoundCardDevice final : public TAudioDevice {
 public:
  TSoundCardDevice(std::string Name, TDevicePairing Pairing, TAudioSampleFormat InputFormat,
                   TAudioSampleFormat OutputFormat, TNamedDeviceFactory Factory, std::shared_ptr<TSoundCardApi> Api,
                   std::unique_ptr<TMasterVolume> OutputVolume, std::unique_ptr<TMasterVolume> InputVolume)
      : FName(std::move(Name)),
        FPairing(std::move(Pairing)),
        FInputFormat(InputFormat),
        FOutputFormat(OutputFormat),
        FFactory(std::move(Factory)),
        FApi(std::move(Api)),
        FOutputVolume(std::move(OutputVolume)),
        FInputVolume(std::move(InputVolume)) {}
  ~TSoundCardDevice() override { Close(); }

  std::string Name() const override { return FName; }

  std::string Open(const TAudioStreamParameters& Parameters, TAudioCallback Callback) override {
    Close();
    // Two streams are needed only when both directions are used and cannot share one. A run in a
    // single direction takes the short path below.
    const bool Split = !FPairing.Duplex && Parameters.InputChannels > 0 && Parameters.OutputChannels > 0;
    if (!Split) {
      TAudioStreamParameters P = Parameters;
      // In a duplex pairing both formats are equal, so the output's format suits the input as
      // well.
      P.Format = Parameters.OutputChannels > 0 ? FOutputFormat : FInputFormat;
      FMain = FFactory(Parameters.OutputChannels > 0 ? FPairing.OutputDevice : FPairing.InputDevice);
      return FMain->Open(P, std::move(Callback));
    }
    // Two cards run on two clocks: each stream hands the callback its own side only, and the
    // callback keeps the two sides apart.
    FCallback = std::move(Callback);
    TAudioStreamParameters Out = Parameters, In = Parameters;
    Out.InputChannels = 0;
    Out.Format = FOutputFormat;
    In.OutputChannels = 0;
    In.Format = FInputFormat;
    // An input card that cannot record at the run's rate records at one of its own, converted
    // block by block.
    In.SampleRate = InputHardwareRate(
        Parameters.SampleRate, FApi->SampleRates(FPairing.InputDevice, In.InputChannels, FInputFormat, true));
    if (In.SampleRate != Parameters.SampleRate) {
      // The resampler's constructor reports failure by throwing, while Open reports it as a text.
      try {
        FResampler = std::make_unique<TInputResampler>(In.InputChannels, In.SampleRate, Parameters.SampleRate,
                                                       In.FramesPerBlock);
      } catch (const std::exception& E) {
        return E.what();
      }
    }
    FMain = FFactory(FPairing.OutputDevice);
    FInput = FFactory(FPairing.InputDevice);
    // The lambdas capture this and reach FCallback and FResampler through it, so both are set
    // before any stream is opened.
    if (std::string E = FMain->Open(Out, [this](const float*, float* O, int F) { FCallback(nullptr, O, F); });
        !E.empty())
      return E;
    if (FResampler)
      return FInput->Open(In, [this](const float* I, float*, int F) {
        // The converter decides how many frames come out, so N may differ from the block length,
        // and one input block may reach the callback in several parts or not at all.
        FResampler->Process(I, F, [this](const float* R, int N) { FCallback(R, nullptr, N); });
      });
    return FInput->Open(In, [this](const float* I, float*, int F) { FCallback(I, nullptr, F); });
  }

  std::string Start() override {
    if (!FMain) return "No sound stream is open.";
    // The input first: the first played block is then recorded.
    if (FInput)
      if (std::string E = FInput->Start(); !E.empty()) return E;
    return FMain->Start();
  }
  void Stop() override {
    if (FMain) FMain->Stop();
    if (FInput) FInput->Stop();
  }
  void Close() override {
    // Both streams are closed before the resampler goes, because the input stream's lambda uses
    // it.
    if (FMain) FMain->Close();
    if (FInput) FInput->Close();
    FMain.reset();
    FInput.reset();
    FResampler.reset();
  }
  // With two streams the output stream alone stands for the run, here and in FramesDone.
  bool IsActive() const override { return FMain && FMain->IsActive(); }
  int64_t FramesDone() const override { return FMain ? FMain->FramesDone() : 0; }

  bool HasMasterVolume(bool Output) const override {
    const auto& V = Output ? FOutputVolume : FInputVolume;
    return V && V->Available();
  }
  TVolumeRange MasterVolumeRange(bool Output) const override {
    return HasMasterVolume(Output) ? (Output ? FOutputVolume : FInputVolume)->Range() : TVolumeRange{};
  }
  double MasterVolumeDb(bool Output) const override {
    return HasMasterVolume(Output) ? (Output ? FOutputVolume : FInputVolume)->Db() : 0;
  }
  void SetMasterVolumeDb(bool Output, double Db) override {
    if (!HasMasterVolume(Output)) return;
    (Output ? FOutputVolume : FInputVolume)->SetDb(Db);
  }
  void SetVolumeChangedCallback(std::function<void()> Callback) override {
    std::lock_guard Lock(FVolumeLock);
    FVolumeChanged = std::move(Callback);
  }
  void PollMasterVolume() override {
    bool Changed = false;
    // Both sides are polled even if the first has changed, and two changes still lead to one
    // callback.
    for (auto* V : {FOutputVolume.get(), FInputVolume.get()})
      if (V) Changed |= V->Poll();
    if (!Changed) return;
    // The callback runs under this lock, so a thread that replaces it waits until a call in
    // progress has returned.
    std::lock_guard Lock(FVolumeLock);
    if (FVolumeChanged) FVolumeChanged();
  }

 private:
  std::string FName;
  TDevicePairing FPairing;
  TAudioSampleFormat FInputFormat, FOutputFormat;
  TNamedDeviceFactory FFactory;
  std::shared_ptr<TSoundCardApi> FApi;
  std::unique_ptr<TAudioDevice> FMain, FInput;  // FInput only when the directions are apart
  std::unique_ptr<TInputResampler> FResampler;   // only when FInput records at another rate
  TAudioCallback FCallback;
  std::unique_ptr<TMasterVolume> FOutputVolume, FInputVolume;
  std::mutex FVolumeLock;
  std::function<void()> FVolumeChanged;
};

std::vector<std::string> ListedNames() {
  std::vector<std::string> Names;
  for (const auto& D : ListAudioDevices()) Names.push_back(D.Name);
  return Names;
}

}  // namespace

std::unique_ptr<TAudioDevice> OpenSoundCard(const TSoundCardChoice& Input, const TSoundCardChoice& Output,
                                            std::shared_ptr<TSoundCardApi> Api, TNamedDeviceFactory Factory,
                                            std::optional<std::vector<std::string>> Listed) {
  if (!Api) Api = AlsaSoundCardApi();
  if (!Factory) Factory = [](const std::string& Name) { return OpenAudioDevice(Name); };
  // A list that is given but empty is used as it is and means no sound server; the devices are
  // listed only when none is given.
  const std::vector<std::string> Names = Listed ? *Listed : ListedNames();
  TDevicePairing P = PairDevices(Input, Output, Names);
  // Each direction's volume is the mixer of the card (or sound server) it really goes through.
  auto Volume = [&](const std::string& Device, bool Out) {
    // Each side opens a mixer of its own, even when both lead to the same card.
    return std::make_unique<TMasterVolume>(Api->OpenMixer(MixerCardOf(Device)), Out);
  };
  auto OutVolume = Volume(P.OutputDevice, true);
  auto InVolume = Volume(P.InputDevice, false);
  OutVolume->Unmute();
  InVolume->Unmute();
  // The name is built before P is moved into the device below.
  const std::string Name = P.Duplex ? P.OutputDevice : P.InputDevice + " / " + P.OutputDevice;
  return std::make_unique<TSoundCardDevice>(Name, std::move(P), Input.Format, Output.Format,
                                            std::move(Factory), std::move(Api), std::move(OutVolume),
                                            std::move(InVolume));
}

}  // namespace telvo::platform
