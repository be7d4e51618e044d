/*
 * Lists sound devices, checks which formats and rates they take, and runs streams on them through
 * PortAudio. Work with the library happens inside a TPaSession, held briefly by the query
 * functions and for its whole life by a TPortAudioDevice. Queries and Open() share the same
 * parameter check, so both resolve a device name in the same way. While a stream runs, PortAudio
 * calls the trampoline, which converts device samples to floats, calls the user's callback and
 * converts its output back. Errors are returned as text, with an empty string meaning success.
 */
#include "platform/AudioDevices.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/QuietStderr.h"

namespace telvo::platform {

namespace {

// PortAudio counts its own initialisations; the lock keeps two threads from setting it up or
// tearing it down at once.
std::mutex& SessionLock() {
  // Built on first use, so the lock is ready even when a session is created during static
  // initialisation.
  static std::mutex M;
  return M;
}

// Pairs one successful Pa_Initialize with one Pa_Terminate. Sessions may overlap, since PortAudio
// shuts down only when the last one ends. Check Ok() before calling the library.
class TPaSession {
 public:
  TPaSession() {
    std::lock_guard Lock(SessionLock());
    // The host APIs' probing lines stay out of the terminal.
    const TQuietStderr Quiet;
    FOk = Pa_Initialize() == paNoError;
  }
  ~TPaSession() {
    std::lock_guard Lock(SessionLock());
    const TQuietStderr Quiet;
    // A failed initialisation was not counted, so terminating it would take away another session's
    // count.
    if (FOk) Pa_Terminate();
  }
  TPaSession(const TPaSession&) = delete;
  TPaSession& operator=(const TPaSession&) = delete;
  bool Ok() const { return FOk; }

 private:
  bool FOk = false;
};

// The non-interleaved flag is not set, so channels alternate sample by sample in one buffer.
PaSampleFormat PaFormat(TAudioSampleFormat Format) {
  switch (Format) {
    case TAudioSampleFormat::Int16:
      return paInt16;
    case TAudioSampleFormat::Int24:
      return paInt24;
    case TAudioSampleFormat::Int32:
      return paInt32;
    case TAudioSampleFormat::Float32:
      break;
  }
  return paFloat32;
}

// Int24 is packed in three bytes, without a padding byte.
int BytesPerSample(TAudioSampleFormat Format) {
  switch (Format) {
    case TAudioSampleFormat::Int16:
      return 2;
    case TAudioSampleFormat::Int24:
      return 3;
    default:
      return 4;
  }
}

// The integer formats give 2 to the power of bits minus one, the size of the most negative sample.
double FullScale(TAudioSampleFormat Format) {
  switch (Format) {
    case TAudioSampleFormat::Int16:
      return 32768.0;
    case TAudioSampleFormat::Int24:
      return 8388608.0;
    case TAudioSampleFormat::Int32:
      return 2147483648.0;
    default:
      return 1.0;
  }
}

// Device samples to floats at full scale 1, and back with clipping.
void ToFloats(TAudioSampleFormat Format, const uint8_t* From, float* To, size_t N) {
  if (Format == TAudioSampleFormat::Float32) {
    std::memcpy(To, From, N * sizeof(float));
    return;
  }
  const int B = BytesPerSample(Format);
  for (size_t I = 0; I < N; ++I, From += B) {
    uint32_t U = 0;
    // Puts the sample together lowest byte first. For Int16, bytes 00 40 give 0x4000, shifted to
    // 0x40000000, and dividing by 2^31 yields 0.5.
    for (int K = 0; K < B; ++K) U |= static_cast<uint32_t>(From[K]) << (8 * K);
    U <<= 8 * (4 - B);  // the sample's sign in the top bit: full scale is now 2^31
    To[I] = static_cast<float>(static_cast<double>(static_cast<int32_t>(U)) / 2147483648.0);
  }
}

// The reverse of ToFloats. Only integer formats are clipped; Float32 samples are copied as they
// are, even beyond 1.
void FromFloats(TAudioSampleFormat Format, const float* From, uint8_t* To, size_t N) {
  if (Format == TAudioSampleFormat::Float32) {
    std::memcpy(To, From, N * sizeof(float));
    return;
  }
  const int B = BytesPerSample(Format);
  const double Scale = FullScale(Format);
  for (size_t I = 0; I < N; ++I, To += B) {
    // The positive end is one step short of full scale: for Int16, 1.0 gives 32768 and is clipped
    // to 32767, while -1.0 gives -32768 exactly.
    const double V = std::clamp(std::round(static_cast<double>(From[I]) * Scale), -Scale, Scale - 1);
    // Infinities were already clipped, but NaN passes through clamp, and converting it to an
    // integer is undefined, so it becomes silence.
    const auto U = static_cast<uint32_t>(static_cast<int32_t>(std::isfinite(V) ? V : 0.0));
    for (int K = 0; K < B; ++K) To[K] = static_cast<uint8_t>(U >> (8 * K));
  }
}

// Needs a running session. The match is exact, and when several devices share a name the lowest
// index wins.
PaDeviceIndex FindDevice(const std::string& Name) {
  const PaDeviceIndex N = Pa_GetDeviceCount();
  for (PaDeviceIndex I = 0; I < N; ++I) {
    const PaDeviceInfo* Info = Pa_GetDeviceInfo(I);
    if (Info && Info->name && Name == Info->name) return I;
  }
  return paNoDevice;
}

// The stream parameters of one direction; false when the device is missing.
bool DirectionParameters(const std::string& Name, bool Input, int Channels,
                         TAudioSampleFormat Format, PaStreamParameters& P) {
  PaDeviceIndex Device = Name.empty() ? paNoDevice : FindDevice(Name);
  // A name that is not found falls back to the default device, just like an empty name. The
  // function fails only when there is no default either.
  if (Device == paNoDevice) Device = Input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
  if (Device == paNoDevice) return false;
  const PaDeviceInfo* Info = Pa_GetDeviceInfo(Device);
  P = {};
  P.device = Device;
  P.channelCount = Channels;
  P.sampleFormat = PaFormat(Format);
  // Latency in seconds; 0.05 is used when PortAudio has no details for the device.
  P.suggestedLatency = Info ? (Input ? Info->defaultLowInputLatency : Info->defaultLowOutputLatency)
                            : 0.05;
  return true;
}

std::string PaText(PaError E) { return Pa_GetErrorText(E); }

// Both directions of a stream, or the reason why it cannot be opened.
std::string StreamParameters(const std::string& Name, const TAudioStreamParameters& Parameters,
                             PaStreamParameters& In, PaStreamParameters& Out) {
  // In and Out are filled only for directions that have channels; callers must pass a null pointer
  // to PortAudio for the other one.
  if (Parameters.InputChannels < 0 || Parameters.OutputChannels < 0 ||
      Parameters.InputChannels + Parameters.OutputChannels == 0)
    return "A sound stream needs at least one channel.";
  // Written as a negation so that a NaN rate is refused too.
  if (!(Parameters.SampleRate > 0) || Parameters.FramesPerBlock <= 0)
    return "Invalid sample rate or block length for the sound device.";
  if (Parameters.InputChannels > 0 &&
      !DirectionParameters(Name, true, Parameters.InputChannels, Parameters.Format, In))
    return NoSoundInputDevice;
  if (Parameters.OutputChannels > 0 &&
      !DirectionParameters(Name, false, Parameters.OutputChannels, Parameters.Format, Out))
    return NoSoundOutputDevice;
  return {};
}

// One stream on a named device: Open, then Start and Stop as often as needed, then Close. FStream
// is null whenever nothing is open, and the other methods rely on that.
class TPortAudioDevice final : public TAudioDevice {
 public:
  explicit TPortAudioDevice(std::string Name)
      : FName(std::move(Name)), FSession(std::make_shared<TPaSession>()) {}
  // The stream is closed here, before the members are destroyed, because releasing FSession may
  // shut PortAudio down.
  ~TPortAudioDevice() override { Close(); }

  std::string Name() const override { return FName; }

  std::string Open(const TAudioStreamParameters& Parameters, TAudioCallback Callback) override {
    // Reopening drops the old stream first, so a failed Open leaves the device closed rather than
    // on its former settings.
    Close();
    if (!FSession->Ok()) return "The sound system could not be started.";
    PaStreamParameters In{}, Out{};
    if (std::string Error = StreamParameters(FName, Parameters, In, Out); !Error.empty())
      return Error;
    // The trampoline reads these members on PortAudio's thread, so they are set before a stream
    // exists and are not changed while it is open.
    FParameters = Parameters;
    FCallback = std::move(Callback);
    const size_t Block = static_cast<size_t>(Parameters.FramesPerBlock);
    // Sized once for a full block, so the trampoline need not allocate: 256 frames of 2 channels
    // take 512 floats.
    FIn.assign(Block * static_cast<size_t>(Parameters.InputChannels), 0.0f);
    FOut.assign(Block * static_cast<size_t>(Parameters.OutputChannels), 0.0f);
    PaError E = paNoError;
    {
      const TQuietStderr Quiet;
      // PortAudio keeps the pointer to this object, which must therefore stay in place until
      // Close().
      E = Pa_OpenStream(
        &FStream, Parameters.InputChannels > 0 ? &In : nullptr,
        Parameters.OutputChannels > 0 ? &Out : nullptr, Parameters.SampleRate,
        static_cast<unsigned long>(Parameters.FramesPerBlock), paNoFlag, &TPortAudioDevice::Trampoline,
        this);
    }
    if (E != paNoError) {
      FStream = nullptr;
      return "The sound device could not be opened: " + PaText(E);
    }
    return {};
  }

  std::string Start() override {
    if (!FStream) return "No sound stream is open.";
    // Starting a running stream succeeds and leaves the frame count alone.
    if (Pa_IsStreamActive(FStream) == 1) return {};
    // Reset before the start, since the audio thread may add to the count before Pa_StartStream
    // returns.
    FFrames = 0;
    const PaError E = Pa_StartStream(FStream);
    return E == paNoError ? std::string() : "The sound device could not be started: " + PaText(E);
  }

  void Stop() override {
    // Pa_StopStream waits until the buffers already queued have played, so this call can block and
    // must not be made from the audio callback.
    if (FStream && Pa_IsStreamStopped(FStream) == 0) Pa_StopStream(FStream);
  }

  void Close() override {
    if (!FStream) return;
    Stop();
    Pa_CloseStream(FStream);
    FStream = nullptr;
  }

  bool IsActive() const override { return FStream && Pa_IsStreamActive(FStream) == 1; }
  int64_t FramesDone() const override { return FFrames.load(); }

 private:
  // Static because PortAudio takes a plain function pointer; the object comes back through User.
  // It runs on PortAudio's thread, so the user's callback must be quick and must not block.
  static int Trampoline(const void* Input, void* Output, unsigned long FrameCount,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* User) {
    auto& D = *static_cast<TPortAudioDevice*>(User);
    // FIn and FOut hold FramesPerBlock frames, so a longer block is cut to that length to stay
    // within them.
    const auto Frames = static_cast<int>(std::min<unsigned long>(
        FrameCount, static_cast<unsigned long>(D.FParameters.FramesPerBlock)));
    const size_t NIn = static_cast<size_t>(Frames) * static_cast<size_t>(D.FParameters.InputChannels);
    const size_t NOut = static_cast<size_t>(Frames) * static_cast<size_t>(D.FParameters.OutputChannels);
    // When PortAudio has no input to give, the callback gets silence instead of the previous
    // block.
    if (NIn > 0) {
      if (Input)
        ToFloats(D.FParameters.Format, static_cast<const uint8_t*>(Input), D.FIn.data(), NIn);
      else
        std::fill_n(D.FIn.begin(), NIn, 0.0f);
    }
    // Cleared first, so a callback that writes nothing produces silence and does not repeat old
    // sound.
    std::fill_n(D.FOut.begin(), NOut, 0.0f);
    // A direction without channels is passed as null.
    D.FCallback(NIn > 0 ? D.FIn.data() : nullptr, NOut > 0 ? D.FOut.data() : nullptr, Frames);
    if (NOut > 0 && Output) {
      FromFloats(D.FParameters.Format, D.FOut.data(), static_cast<uint8_t*>(Output), NOut);
      // A longer block than asked for (it does not happen with a fixed block) is left silent.
      const size_t Whole = FrameCount * static_cast<size_t>(D.FParameters.OutputChannels);
      const int B = BytesPerSample(D.FParameters.Format);
      // With 300 frames delivered for a block of 256, stereo Int16, Whole is 600 and NOut 512, so
      // 88 samples or 176 bytes are cleared from byte 1024 on. With equal lengths nothing is
      // cleared.
      std::memset(static_cast<uint8_t*>(Output) + NOut * B, 0, (Whole - NOut) * B);
    }
    D.FFrames += Frames;
    return paContinue;
  }

  std::string FName;
  std::shared_ptr<TPaSession> FSession;
  PaStream* FStream = nullptr;
  TAudioStreamParameters FParameters;
  TAudioCallback FCallback;
  std::vector<float> FIn, FOut;
  // Written by the audio thread and read by others, hence atomic. It counts the frames passed to
  // the callback since the last real start.
  std::atomic<int64_t> FFrames{0};
};

// The rates tried by SupportedSampleRates, in ascending order; a device's other rates are not
// reported.
constexpr double UsualRates[] = {8000,  11025, 16000, 22050,  32000,  44100,
                                 48000, 88200, 96000, 176400, 192000};

}  // namespace

std::vector<TAudioDeviceInfo> ListAudioDevices() {
  std::vector<TAudioDeviceInfo> List;
  // PortAudio gathers its devices when it is first initialised. If another session is already
  // open, for example in a TPortAudioDevice, newly plugged devices do not appear.
  TPaSession Session;
  if (!Session.Ok()) return List;
  const PaDeviceIndex N = Pa_GetDeviceCount();
  const PaDeviceIndex DefIn = Pa_GetDefaultInputDevice(), DefOut = Pa_GetDefaultOutputDevice();
  for (PaDeviceIndex I = 0; I < N; ++I) {
    const PaDeviceInfo* Info = Pa_GetDeviceInfo(I);
    if (!Info) continue;
    TAudioDeviceInfo D;
    // Copied into strings because the texts belong to PortAudio and are gone once the session
    // ends.
    D.Name = Info->name ? Info->name : "";
    const PaHostApiInfo* Host = Pa_GetHostApiInfo(Info->hostApi);
    D.HostApi = Host && Host->name ? Host->name : "";
    D.MaxInputChannels = Info->maxInputChannels;
    D.MaxOutputChannels = Info->maxOutputChannels;
    D.DefaultSampleRate = Info->defaultSampleRate;
    // With no default device DefIn is paNoDevice, a negative value that matches no index.
    D.IsDefaultInput = I == DefIn;
    D.IsDefaultOutput = I == DefOut;
    List.push_back(std::move(D));
  }
  return List;
}

std::vector<std::string> AudioInputDeviceNames() {
  std::vector<std::string> Names;
  // Keeps the order of the device list, and repeated names stay repeated.
  for (const auto& D : ListAudioDevices())
    if (D.MaxInputChannels > 0) Names.push_back(D.Name);
  return Names;
}

std::vector<std::string> AudioOutputDeviceNames() {
  std::vector<std::string> Names;
  for (const auto& D : ListAudioDevices())
    if (D.MaxOutputChannels > 0) Names.push_back(D.Name);
  return Names;
}

namespace {

// As CheckAudioFormat, inside a running session.
std::string CheckFormat(const std::string& DeviceName, const TAudioStreamParameters& Parameters) {
  PaStreamParameters In{}, Out{};
  if (std::string Error = StreamParameters(DeviceName, Parameters, In, Out); !Error.empty())
    return Error;
  // Asks without opening a stream. The block length is not part of the question; it was only
  // checked for being positive.
  const PaError E = Pa_IsFormatSupported(Parameters.InputChannels > 0 ? &In : nullptr,
                                         Parameters.OutputChannels > 0 ? &Out : nullptr,
                                         Parameters.SampleRate);
  return E == paFormatIsSupported ? std::string() : PaText(E);
}

}  // namespace

std::string CheckAudioFormat(const std::string& DeviceName, const TAudioStreamParameters& Parameters) {
  // Must outlive the check below, which itself starts no session.
  TPaSession Session;
  if (!Session.Ok()) return "The sound system could not be started.";
  return CheckFormat(DeviceName, Parameters);
}

std::vector<double> SupportedSampleRates(const std::string& DeviceName, int InputChannels,
                                         int OutputChannels, TAudioSampleFormat Format) {
  std::vector<double> Rates;
  // One session serves all the rates; calling CheckAudioFormat for each would initialise PortAudio
  // again every time.
  TPaSession Session;
  if (!Session.Ok()) return Rates;
  for (const double Rate : UsualRates) {
    // FramesPerBlock keeps its default, which must be positive or every rate would be refused.
    // Zero channels in both directions also give an empty list.
    TAudioStreamParameters P;
    P.SampleRate = Rate;
    P.InputChannels = InputChannels;
    P.OutputChannels = OutputChannels;
    P.Format = Format;
    if (CheckFormat(DeviceName, P).empty()) Rates.push_back(Rate);
  }
  return Rates;
}

// Starts a PortAudio session but opens no stream. An unknown name or a failed session is therefore
// not noticed until Open().
std::unique_ptr<TAudioDevice> OpenAudioDevice(const std::string& DeviceName) {
  return std::make_unique<TPortAudioDevice>(DeviceName);
}

}  // namespace telvo::platform
