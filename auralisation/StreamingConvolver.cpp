/*
 * Convolves a live recording or a wave file with one or two impulse responses, block by block, and
 * plays the result. The device's callback pushes recorded frames into FIn and pops frames to play
 * from FOut; between them the worker in Run takes FN frames, lets ProcessBlock replace them with
 * the result and pushes them on. The first primary response fixes FN and FRate, so SetPrimary has
 * to precede Start. Settings, spectra and the open file are shared with the worker under FLock,
 * while gain, counters and closing flags are atomic.
 */
#include "auralisation/StreamingConvolver.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "audio/WaveObject.h"
#include "auralisation/FftwBuffers.h"

namespace telvo {

const char* const StreamingConvolutionInProgress = "Convolution process in progress.";
const char* const StreamingPlayingInput = "Playing input signal";
const char* const StreamingShutdownInProgress = "Convolver shutdown in progress.";
const char* const StreamingIncompatibleRate = "Incompatible sample rate - closing file!";

std::string StreamingResponseRateMessage(int32_t JobNo, int32_t Rate, int32_t FirstRate) {
  return fmt::format("Incompatible sample rate of job {} ({} Hz, the convolver runs at {} Hz)"
                     " - keeping the current response!",
                     JobNo, Rate, FirstRate);
}

// Gives the length of one block in seconds, for instance 88200 frames at 44100 Hz as 2.00 s; a
// rate of 0 gives 0.00 instead of a division by zero.
std::string StreamingFirstBlockStatus(int64_t N, int32_t SampleRate) {
  return fmt::format("Silence while reading first input block - duration: {:.2f} s",
                     SampleRate > 0 ? static_cast<double>(N) / SampleRate : 0.0);
}

// Response is emptied first and may be partly filled when reading throws, so it is to be used only
// after a true result.
bool ReadStreamingResponse(const std::string& FileName, TStreamingResponse& Response,
                           std::string& Error) {
  Response = {};
  std::error_code E;
  if (!std::filesystem::exists(FileName, E)) {
    Error = "The impulse response " + FileName + " does not exist.";
    return false;
  }
  try {
    TWAveObject Wave(FileName, TbfsBufferedFileStream::fmOpenRead);
    // These checks come before the buffers are sized, so a header without channels, rate or
    // samples never reaches the resize or the division below.
    if (!Wave.ReadHeader() || Wave.NChannels() < 1 || Wave.SampleRate() < 1 ||
        Wave.NSamples() < 1) {
      Error = "The impulse response " + FileName + " cannot be read.";
      return false;
    }
    if (!SampleRateIsUsable(Wave.SampleRate())) {
      Error = UnusableSampleRateMessage(FileName, Wave.SampleRate());
      return false;
    }
    if (!AttenuationFactorIsUsable(Wave.AttenuationFactor)) {
      Error = "The impulse response " + FileName + " has a damaged attenuation factor.";
      return false;
    }
    Response.SampleRate = Wave.SampleRate();
    const auto Samples = static_cast<size_t>(Wave.NSamples());
    Response.L.resize(Samples);
    Response.R.resize(Samples);
    // A silent response (factor 0) stays silent.
    const double Scale =
        Wave.AttenuationFactor == 0 ? 0.0 : 32767.0 / static_cast<double>(Wave.AttenuationFactor);
    const bool Stereo = Wave.NChannels() > 1;
    TOneSamplePerchannel Frame{};
    for (size_t n = 0; n < Samples; ++n) {
      Wave.ReadSample(Frame);
      Response.L[n] = static_cast<double>(Frame[0]) * Scale;
      // A mono response feeds the same channel to both ears.
      Response.R[n] = static_cast<double>(Frame[Stereo ? 1 : 0]) * Scale;
    }
  } catch (const std::exception& X) {
    Error = "The impulse response " + FileName + " cannot be read: " + X.what();
    return false;
  }
  return true;
}

// Number of blocks that make up about two seconds, at least 2: at 44100 Hz a block of 22050 frames
// gives 4, one of 4096 gives 88200 / 4096 = 21.5, rounded to 22. Start sizes the input ring with
// it.
int32_t StreamingQueuedBlocks(int32_t SampleRate, int64_t N) {
  if (N < 1) return 2;
  const auto B = static_cast<int32_t>(std::nearbyint(2.0 * SampleRate / static_cast<double>(N)));
  return std::max(2, B);
}

// Turns the gain in dB into a linear factor and lowers Gain itself when the block's peak would
// pass full scale. The caller compares Gain before and after to learn whether it was changed.
double StreamingBlockScale(double& Gain, double AttenuationIndB, double Peak) {
  auto Scale = [&] { return std::pow(10.0, (Gain + AttenuationIndB - 200) / 20) / StreamingInputScale; };
  double S = Scale();
  if (Peak > 0) {
    // The excess is rounded to 0.1 dB: a scaled peak of 2 is 6.02 dB, so a gain of 0 becomes -6.0.
    // A peak at or below full scale gives no positive excess and leaves the gain alone.
    const double Excess = std::nearbyint(20 * std::log10(S * Peak) * 10) / 10;
    if (Excess > 0) {
      // The gain box ends at -StreamingMaxGain: a lower gain could not be shown or kept.
      Gain = std::max(-StreamingMaxGain, Gain - Excess);
      S = Scale();
    }
  }
  return S;
}

// ---------------------------------------------------------------------------------------------
// TStreamingBlockConvolver

struct TStreamingBlockConvolver::TBuffers {
  // A real transform of 2N samples has N + 1 complex bins; the double length leaves room for the
  // whole convolution of two blocks of N.
  explicit TBuffers(int64_t N) : Time(2 * N), XL(N + 1), XR(N + 1), Y(N + 1) {}
  TFftwReal Time;
  TFftwComplex XL, XR, Y;
};

TStreamingBlockConvolver::TStreamingBlockConvolver(int64_t N)
    : FN(N),
      FBuffers(std::make_unique<TBuffers>(N)),
      FTailL(static_cast<size_t>(N)),
      FTailR(static_cast<size_t>(N)) {}

TStreamingBlockConvolver::~TStreamingBlockConvolver() = default;

// Transforms both ears of a response once, so that Process only has to multiply. It works in local
// buffers and not in FBuffers, so it does not disturb a block that the worker is convolving.
std::shared_ptr<const TStreamingBlockConvolver::TSpectra> TStreamingBlockConvolver::MakeSpectra(
    const TStreamingResponse& Response) const {
  const int64_t M = 2 * FN;
  const auto Bins = static_cast<size_t>(FN + 1);
  TFftwReal Time(M);
  TFftwComplex Spectrum(FN + 1);
  auto S = std::make_shared<TSpectra>();
  // The inverse plan too, so that the first block does not wait for the planner.
  FftwPlan(M, TFftwPlanKind::RealBackward);
  // FFTW's transforms are unnormalised: forward and back multiply by M. Dividing here once saves a
  // scaling pass in each block.
  const double InvM = 1.0 / static_cast<double>(M);
  for (auto [From, To] : {std::pair{&Response.L, &S->L}, std::pair{&Response.R, &S->R}}) {
    // A response longer than FN is cut to FN samples and a shorter one is padded with zeros. The
    // first primary response fits exactly, as it set FN.
    const int64_t Take = std::min<int64_t>(FN, static_cast<int64_t>(From->size()));
    std::fill(Time.Data(), Time.Data() + M, 0.0);
    std::copy_n(From->data(), Take, Time.Data());
    fftw_execute_dft_r2c(FftwPlan(M, TFftwPlanKind::RealForward), Time.Data(), Spectrum.Data());
    To->resize(Bins);
    for (size_t k = 0; k < Bins; ++k) (*To)[k] = Spectrum.Values()[k] * InvM;
  }
  return S;
}

// Overlap-add: each ear's block of 2N samples is split into N to play now, added to the tail kept
// from the previous block, and the rest, which becomes the next tail. Blocks must therefore come
// in order and from one thread, since FBuffers and the tails are changed.
void TStreamingBlockConvolver::Process(int Setting, const TSpectra& Primary,
                                       const TSpectra* Secondary, const double* InL,
                                       const double* InR, double* OutL, double* OutR) {
  const int64_t M = 2 * FN;
  const auto Bins = static_cast<size_t>(FN + 1);
  TBuffers& B = *FBuffers;
  // With the custom setting but no secondary response, the right input is ignored and the left one
  // alone goes through the primary response.
  const bool Right = (Setting == chSymmetric) || (Setting == chCustom && Secondary);
  auto Forward = [&](const double* In, TFftwComplex& X) {
    std::copy_n(In, FN, B.Time.Data());
    // The zeros keep the circular convolution of the FFT from wrapping the end of the result onto
    // its start.
    std::fill(B.Time.Data() + FN, B.Time.Data() + M, 0.0);
    fftw_execute_dft_r2c(FftwPlan(M, TFftwPlanKind::RealForward), B.Time.Data(), X.Data());
  };
  Forward(InL, B.XL);
  if (Right) Forward(InR, B.XR);
  const std::complex<double>* XL = B.XL.Values();
  const std::complex<double>* XR = B.XR.Values();
  std::complex<double>* Y = B.Y.Values();
  for (int Ear = 0; Ear < 2; ++Ear) {
    const auto& H = Ear == 0 ? Primary.L : Primary.R;
    // Y is filled anew for each ear, because the inverse real transform may overwrite its input;
    // XL and XR are kept for the second ear.
    for (size_t k = 0; k < Bins; ++k) Y[k] = XL[k] * H[k];
    if (Right) {
      // The right input reaches the left ear through the mirrored pair (symmetric) or through
      // the secondary response's own ear.
      const auto& H2 = Setting == chSymmetric ? (Ear == 0 ? Primary.R : Primary.L)
                                              : (Ear == 0 ? Secondary->L : Secondary->R);
      for (size_t k = 0; k < Bins; ++k) Y[k] += XR[k] * H2[k];
    }
    fftw_execute_dft_c2r(FftwPlan(M, TFftwPlanKind::RealBackward), B.Y.Data(), B.Time.Data());
    double* Out = Ear == 0 ? OutL : OutR;
    std::vector<double>& Tail = Ear == 0 ? FTailL : FTailR;
    const double* R = B.Time.Data();
    for (int64_t i = 0; i < FN; ++i) Out[i] = Tail[static_cast<size_t>(i)] + R[i];
    // Two blocks of N convolve to 2N - 1 samples, so N - 1 remain for the tail and its last entry
    // is zero. With N = 4 the samples 4, 5 and 6 are carried over.
    for (int64_t i = 0; i + 1 < FN; ++i) Tail[static_cast<size_t>(i)] = R[FN + i];
    Tail[static_cast<size_t>(FN - 1)] = 0;
  }
}

void TStreamingBlockConvolver::ClearTails() {
  std::fill(FTailL.begin(), FTailL.end(), 0.0);
  std::fill(FTailR.begin(), FTailR.end(), 0.0);
}

// ---------------------------------------------------------------------------------------------
// The ring buffers between the device's callback and the worker: one writer, one reader, no lock.

struct TStreamingConvolver::TRing {
  explicit TRing(int64_t Frames) : Data(static_cast<size_t>(2 * Frames)), Capacity(Frames) {}
  int64_t Available() const { return Head.load(std::memory_order_acquire) - Tail.load(std::memory_order_acquire); }
  // For the writer alone. Stores as many frames as fit and returns their number; the newest ones
  // that do not fit are left to the caller. A null From writes silence.
  int64_t Push(const float* From, int64_t Frames) {
    const int64_t H = Head.load(std::memory_order_relaxed);
    const int64_t T = Tail.load(std::memory_order_acquire);
    // Head and Tail only grow and are wrapped on access: with a capacity of 5, Head 7 and Tail 4,
    // three frames are queued and two more fit.
    Frames = std::min(Frames, Capacity - (H - T));
    for (int64_t i = 0; i < Frames; ++i) {
      const auto At = static_cast<size_t>(2 * ((H + i) % Capacity));
      Data[At] = From ? From[2 * i] : 0.0f;
      Data[At + 1] = From ? From[2 * i + 1] : 0.0f;
    }
    // Published after the samples are written, so that a reader that sees the new Head also sees
    // the data.
    Head.store(H + Frames, std::memory_order_release);
    return Frames;
  }
  // Into To, or discarded when To is null.
  int64_t Pop(float* To, int64_t Frames) {
    const int64_t T = Tail.load(std::memory_order_relaxed);
    const int64_t H = Head.load(std::memory_order_acquire);
    Frames = std::min(Frames, H - T);
    if (To)
      for (int64_t i = 0; i < Frames; ++i) {
        const auto At = static_cast<size_t>(2 * ((T + i) % Capacity));
        To[2 * i] = Data[At];
        To[2 * i + 1] = Data[At + 1];
      }
    // Released after the copy, so the writer cannot reuse these places while they are still being
    // read.
    Tail.store(T + Frames, std::memory_order_release);
    return Frames;
  }

  std::vector<float> Data;
  int64_t Capacity;
  std::atomic<int64_t> Head{0}, Tail{0};  // frames written and read since the start
};

// ---------------------------------------------------------------------------------------------
// TStreamingConvolver

TStreamingConvolver::TStreamingConvolver(TStreamingSetup Setup, TStreamingEvents Events)
    : FSetup(std::move(Setup)), FEvents(std::move(Events)) {
  FDither.store(FSetup.Dither);
  // A seed of 0 means that none was given, and the dither is built without one.
  FDitherObject = FSetup.DitherSeed
                      ? std::make_unique<TNoiseShapedDither>(2, FSetup.Dither, 32767, -32768, 32767,
                                                             FSetup.DitherSeed)
                      : std::make_unique<TNoiseShapedDither>(2, FSetup.Dither, 32767);
}

// The callback and the worker hold a pointer to this object, so both have to end before its
// members go.
TStreamingConvolver::~TStreamingConvolver() { Stop(); }

// The first call fixes block length and rate for the life of the object; later responses must have
// the same rate and are cut or padded to FN. The first call must be finished before Start, as FN
// and FRate are set without the lock.
std::string TStreamingConvolver::SetPrimary(const TStreamingResponse& Response, int32_t JobNo) {
  if (Response.L.empty() || Response.SampleRate < 1)
    return "The impulse response of job " + std::to_string(JobNo) + " holds no samples.";
  if (FN == 0) {
    FN = static_cast<int64_t>(Response.L.size());
    FRate = Response.SampleRate;
    FConvolver = std::make_unique<TStreamingBlockConvolver>(FN);
  } else if (Response.SampleRate != FRate) {
    return StreamingResponseRateMessage(JobNo, Response.SampleRate, FRate);
  }
  // The transforms run before the lock is taken, so the worker is not held up while a response is
  // prepared.
  auto Spectra = FConvolver->MakeSpectra(Response);
  const std::lock_guard Lock(FLock);
  FPrimary = std::move(Spectra);
  FPrimaryJob = JobNo;
  // The tails belong to the old response. They are only marked here, because the worker owns them
  // and clears them before its next block.
  FClearTails = true;
  return {};
}

std::string TStreamingConvolver::SetSecondary(const TStreamingResponse& Response, int32_t JobNo) {
  if (FN == 0) return "No primary response.";
  if (Response.L.empty() || Response.SampleRate < 1)
    return "The impulse response of job " + std::to_string(JobNo) + " holds no samples.";
  if (Response.SampleRate != FRate)
    return StreamingResponseRateMessage(JobNo, Response.SampleRate, FRate);
  auto Spectra = FConvolver->MakeSpectra(Response);
  const std::lock_guard Lock(FLock);
  FSecondary = std::move(Spectra);
  FSecondaryJob = JobNo;
  return {};
}

void TStreamingConvolver::ClearSecondary() {
  const std::lock_guard Lock(FLock);
  FSecondary.reset();
  FSecondaryJob = 0;
  // The custom setting needs both responses, so it falls back to mono when the second goes.
  if (FSetting == chCustom) FSetting = chMonoSource;
}

bool TStreamingConvolver::HasSecondary() const {
  const std::lock_guard Lock(FLock);
  return FSecondary != nullptr;
}

void TStreamingConvolver::SwapResponses() {
  const std::lock_guard Lock(FLock);
  if (!FSecondary) return;
  std::swap(FPrimary, FSecondary);
  std::swap(FPrimaryJob, FSecondaryJob);
}

// One block has to be recorded before it can be convolved, hence FN, and the cushion is added on
// top. Before Start the cushion is estimated as the larger of one device block and the set value,
// or a twentieth of a second when none is set: 2205 frames at 44100 Hz.
int64_t TStreamingConvolver::OutputLatencyFrames() const {
  return FN + (FCushion > 0 ? FCushion
                            : std::max<int64_t>(FSetup.FramesPerDeviceBlock,
                                                FSetup.CushionFrames > 0 ? FSetup.CushionFrames
                                                                         : FRate / 20));
}

// Builds the rings, opens the device, starts the worker and then the stream; an empty text means
// that it runs. The rings must exist before the device can call back.
std::string TStreamingConvolver::Start(const platform::TAudioDeviceFactory& Factory) {
  if (FN == 0) return "No impulse response - closing convolver!";
  FDevice = Factory ? Factory() : nullptr;
  if (!FDevice) return "No audio-out sound card - closing convolver!";
  // Fixes the cushion, so that OutputLatencyFrames reports the value in use from here on.
  FCushion = OutputLatencyFrames() - FN;
  const int64_t Block = std::max(1, FSetup.FramesPerDeviceBlock);
  // The output holds all the input may hold besides the cushion: after a stall of the worker
  // the recorded blocks it catches up on are played late, never dropped.
  const int64_t InFrames = (StreamingQueuedBlocks(FRate, FN) + 1) * FN + Block;
  FIn = std::make_unique<TRing>(InFrames);
  FOut = std::make_unique<TRing>(InFrames + FCushion + FN);
  platform::TAudioStreamParameters P;
  P.SampleRate = FRate;
  P.InputChannels = 2;
  P.OutputChannels = 2;
  P.Format = platform::TAudioSampleFormat::Int16;
  P.FramesPerBlock = static_cast<int>(Block);
  std::string Error =
      FDevice->Open(P, [this](const float* In, float* Out, int Frames) { Callback(In, Out, Frames); });
  if (!Error.empty()) {
    FDevice.reset();
    if (Error == platform::NoSoundOutputDevice) return "No audio-out sound card - closing convolver!";
    if (Error == platform::NoSoundInputDevice)
      return "No audio-in sound card - closing convolver!\n\r check that a cable is connected to "
             "the default input device.";
    return "Problem creating play handle - closing convolver!\n\r" + Error;
  }
  // Runs before the stream starts, so recorded frames find a reader from the first callback on.
  FWorker = std::jthread([this](std::stop_token Stop) { Run(Stop); });
  Error = FDevice->Start();
  if (!Error.empty()) {
    // The worker is already running and has to be joined, not just the device released.
    Stop();
    return "Start error - closing convolver!\n\r" + Error;
  }
  return {};
}

// True means that the window may close at once. Otherwise the worker is told to let the output run
// out and raises Drained when it has.
bool TStreamingConvolver::RequestClose() {
  if (!FDevice || !FDevice->IsActive() || FDrained.load()) return true;
  FClosing.store(true);
  return false;
}

// May be called again, as each part checks whether there is anything to end. It must not be called
// from an event handler, because those run on the worker and it would then wait for itself.
void TStreamingConvolver::Stop() {
  if (FDevice) {
    FDevice->Stop();
    FDevice->Close();
  }
  if (FWorker.joinable()) {
    FWorker.request_stop();
    FWorker.join();
  }
  FDevice.reset();
}

// Runs on the device's thread, so it takes no lock and does not wait: frames that do not fit are
// dropped and missing ones become silence, and either case is counted once per call.
void TStreamingConvolver::Callback(const float* In, float* Out, int Frames) {
  if (In && FIn->Push(In, Frames) < Frames) FOverruns.fetch_add(1);
  if (!Out) return;
  const int64_t Got = FOut->Pop(Out, Frames);
  std::fill(Out + 2 * Got, Out + 2 * static_cast<int64_t>(Frames), 0.0f);
  // An empty output is expected before the first block and while closing, so neither counts as an
  // underrun.
  if (Got < Frames && FOutputStarted.load() && !FClosing.load()) FUnderruns.fetch_add(1);
}

// The worker's loop. Each wait in it is a short sleep followed by a new look at the stop token and
// the closing flag, so that Stop and RequestClose take effect within milliseconds outside of a
// convolution.
void TStreamingConvolver::Run(std::stop_token Stop) {
  std::vector<float> Block(static_cast<size_t>(2 * FN));
  const std::vector<float> Cushion(static_cast<size_t>(2 * FCushion));
  using namespace std::chrono_literals;
  while (!Stop.stop_requested()) {
    if (FClosing.load()) {
      // Recorded blocks are no longer played; the window closes once the output has run out.
      FIn->Pop(nullptr, FIn->Available());
      // Only this thread fills FOut, so once it is empty it stays empty. FDrained makes sure that
      // the event is raised once.
      if (!FDrained.load() && FOut->Available() == 0) {
        FDrained.store(true);
        if (FEvents.Drained) FEvents.Drained();
      }
      std::this_thread::sleep_for(2ms);
      continue;
    }
    // Only this thread takes frames out, so the number can only grow and the Pop below gets a full
    // block.
    if (FIn->Available() < FN) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    FIn->Pop(Block.data(), FN);
    ProcessBlock(Block);
    // Closing may have been requested during the convolution; the block is then dropped, so that
    // the output can run out.
    if (FClosing.load()) continue;
    if (!FOutputStarted.load()) {
      // Silence ahead of the first block gives later blocks a margin: the worker may be late by up
      // to the cushion before the output runs dry.
      FOut->Push(Cushion.data(), FCushion);
      FOutputStarted.store(true);
    }
    // Pushes in parts while the ring is full, as the device frees room only while it plays.
    for (int64_t Done = 0; Done < FN && !Stop.stop_requested() && !FClosing.load();) {
      Done += FOut->Push(Block.data() + 2 * Done, FN - Done);
      if (Done < FN) std::this_thread::sleep_for(1ms);
    }
    FBlocksDone.fetch_add(1);
  }
}

// Called with FLock held, since it moves the file position and FFileLeft. Fills one block in
// 16-bit units, plain for listening and multiplied by StreamingInputScale for the convolver, and
// leaves zeros where the file gives nothing.
void TStreamingConvolver::ReadFileInput(int Setting, bool Listen, std::vector<double>& L,
                                        std::vector<double>& R, bool& Silent) {
  std::fill(L.begin(), L.end(), 0.0);
  std::fill(R.begin(), R.end(), 0.0);
  Silent = true;
  if (FPaused) return;
  if (FFileLeft == 0) {
    // At the end without repeat the blocks stay zero, so the tail of the last convolved block can
    // still sound.
    if (!FRepeat) return;
    FFile->SeekSample(0);
    FFileLeft = FFileSamples;
  }
  Silent = false;
  // The last block of a file is usually partial and its rest stays zero. A repeat starts with the
  // next block, so up to FN - 1 zero samples lie between two rounds.
  const int64_t Take = std::min(FN, FFileLeft);
  const int C = FFileChannels;
  TOneSamplePerchannel Frame{};
  for (int64_t n = 0; n < Take; ++n) {
    FFile->ReadSample(Frame);
    const auto i = static_cast<size_t>(n);
    if (Listen) {
      L[i] = std::nearbyint(static_cast<double>(Frame[0]) * 32767);
      R[i] = C > 1 ? std::nearbyint(static_cast<double>(Frame[1]) * 32767) : L[i];
    } else if (Setting != chMonoSource && C > 1) {
      L[i] = static_cast<double>(Frame[0]) * 32767 * StreamingInputScale;
      R[i] = static_cast<double>(Frame[1]) * 32767 * StreamingInputScale;
    } else {
      double Sum = 0;
      for (int c = 0; c < C; ++c) Sum += static_cast<double>(Frame[static_cast<size_t>(c)]);
      // The mean of the channels, with R left at zero: samples of 0.5 and 0.25 give 0.375 x 32767,
      // then the input scale.
      L[i] = Sum * 32767 / C * StreamingInputScale;
    }
  }
  FFileLeft -= Take;
}

void TStreamingConvolver::Report(const std::string& Status) {
  if (FEvents.Status) FEvents.Status(Status);
}

// Replaces the recorded frames in Block by the frames to play. While a file is open the
// recording's content is unused, but its arrival still sets the pace.
void TStreamingConvolver::ProcessBlock(std::vector<float>& Block) {
  const auto N = static_cast<size_t>(FN);
  thread_local std::vector<double> L, R, OutL, OutR;
  L.resize(N);
  R.resize(N);
  OutL.resize(N);
  OutR.resize(N);
  std::shared_ptr<const TStreamingBlockConvolver::TSpectra> Primary, Secondary;
  int Setting = chMonoSource;
  bool Listen = false, FirstBlock = false, FileOpen = false;
  int64_t Position = 0, Samples = 0;
  {
    // Everything that other threads can change is copied in one step, so the whole block uses one
    // consistent state. The shared pointers keep the spectra alive if a response is replaced
    // meanwhile.
    const std::lock_guard Lock(FLock);
    if (FClearTails) {
      FConvolver->ClearTails();
      FClearTails = false;
    }
    Primary = FPrimary;
    Secondary = FSecondary;
    Setting = FSetting;
    Listen = FListen;
    FileOpen = FFile != nullptr;
    if (FileOpen) {
      bool Silent = false;
      ReadFileInput(Setting, Listen, L, R, Silent);
      Position = FFileSamples - FFileLeft;
      Samples = FFileSamples;
    } else {
      // The device's 16-bit samples as the integers they are.
      for (size_t i = 0; i < N; ++i) {
        const double RecL = std::nearbyint(static_cast<double>(Block[2 * i]) * 32768);
        const double RecR = std::nearbyint(static_cast<double>(Block[2 * i + 1]) * 32768);
        // Listening comes before the pause: a paused recording is still heard, whereas a paused
        // file is silent in both modes.
        if (Listen) {
          L[i] = RecL;
          R[i] = RecR;
        } else if (FPaused) {
          L[i] = R[i] = 0;
        } else if (Setting == chMonoSource) {
          // Both microphones are averaged: 1000 and 3000 give 2000 times the input scale.
          L[i] = (RecL + RecR) * StreamingInputScale / 2;
          R[i] = 0;
        } else {
          L[i] = RecL * StreamingInputScale;
          R[i] = RecR * StreamingInputScale;
        }
      }
    }
    // The flag is kept while listening, so the status text appears with the first block that is
    // really convolved.
    if (!Listen) {
      FirstBlock = FFirstBlock;
      FFirstBlock = false;
    }
  }
  // Raised after the lock is released, so a handler can call methods that take FLock, such as
  // Seek.
  if (FileOpen && FEvents.Position) FEvents.Position(Position, Samples);

  // Whole decibels relative to full scale with a floor of -100, which silence gets as well: a peak
  // of 0.5 is -6.02 dB and shows as -6.
  auto Level = [](double Peak) {
    return Peak > 0 ? std::max(-100.0, std::nearbyint(20 * std::log10(Peak))) : -100.0;
  };
  auto Meter = [&](double PeakL, double PeakR) {
    TStreamingMeter M;
    {
      // ResetMax changes the held maxima from another thread, so they are updated under the lock;
      // the event gets a copy outside it.
      const std::lock_guard Lock(FLock);
      FMeter.Current = {Level(PeakL), Level(PeakR)};
      for (size_t c = 0; c < 2; ++c) FMeter.Max[c] = std::max(FMeter.Max[c], FMeter.Current[c]);
      M = FMeter;
    }
    if (FEvents.Meter) FEvents.Meter(M);
  };

  if (Listen) {
    double PeakL = 0, PeakR = 0;
    for (size_t i = 0; i < N; ++i) {
      // Input units are 16-bit integers here, so the limits are those of the output format. Gain
      // and dither are not applied when listening.
      const double QL = std::clamp(L[i], -32768.0, 32767.0);
      const double QR = std::clamp(R[i], -32768.0, 32767.0);
      PeakL = std::max(PeakL, std::abs(QL));
      PeakR = std::max(PeakR, std::abs(QR));
      Block[2 * i] = static_cast<float>(QL / 32768);
      Block[2 * i + 1] = static_cast<float>(QR / 32768);
    }
    Meter(PeakL / 32767, PeakR / 32767);
    Report(StreamingPlayingInput);
    return;
  }
  if (FirstBlock) Report(StreamingConvolutionInProgress);
  if (!Primary) {
    std::fill(Block.begin(), Block.end(), 0.0f);
    return;
  }
  // Runs without the lock, because this is the long part of a block and setters would otherwise
  // wait for it.
  FConvolver->Process(Setting, *Primary, Secondary.get(), L.data(), R.data(), OutL.data(),
                      OutR.data());

  double PeakL = 0, PeakR = 0;
  for (size_t i = 0; i < N; ++i) {
    PeakL = std::max(PeakL, std::abs(OutL[i]));
    PeakR = std::max(PeakR, std::abs(OutR[i]));
  }
  double Gain = FGain.load();
  const double Before = Gain;
  // The louder ear sets one common factor, which keeps the level difference between the ears.
  const double S = StreamingBlockScale(Gain, FSetup.BinauralAttenuationIndB, std::max(PeakL, PeakR));
  if (Gain != Before) {
    // The lowered gain is kept for the following blocks and is not raised again here, so one loud
    // passage also turns down what comes after it.
    FGain.store(Gain);
    if (FEvents.GainChanged) FEvents.GainChanged(Gain);
  }
  const bool Dither = FDither.load();
  TOneSamplePerchannel Frame{};
  TOneIntegerSamplePerchannel Quantised{};
  for (size_t i = 0; i < N; ++i) {
    Frame[0] = static_cast<float>(S * OutL[i]);
    Frame[1] = static_cast<float>(S * OutR[i]);
    FDitherObject->QuantizizeSampleAllowChangeInOtion(Frame, Dither, Quantised);
    // Dividing by 32768 maps the quantised integers onto floats without rounding, so a 16-bit
    // device can get the same integers back.
    Block[2 * i] = static_cast<float>(Quantised[0] / 32768.0);
    Block[2 * i + 1] = static_cast<float>(Quantised[1] / 32768.0);
  }
  // The meter shows the level after the gain but before dither and quantising.
  Meter(S * PeakL, S * PeakR);
}

// ---- the input

std::string TStreamingConvolver::OpenSignalFile(const std::string& FileName) {
  // The old file goes first, so a failed open leaves no file and the input returns to the
  // recording.
  CloseSignalFile();
  std::error_code E;
  if (!std::filesystem::exists(FileName, E)) {
    const std::lock_guard Lock(FLock);
    FSetting = chMonoSource;
    return "No open file";
  }
  std::unique_ptr<TWAveObject> Wave;
  try {
    Wave = std::make_unique<TWAveObject>(FileName, TbfsBufferedFileStream::fmOpenRead);
    if (!Wave->ReadHeader() || Wave->NChannels() < 1) return "Unsupported wave file format - closing file!";
  } catch (const std::exception&) {
    return "Unsupported wave file format - closing file!";
  }
  // There is no resampling, so only files at the rate of the first response are accepted.
  if (Wave->SampleRate() != FRate) return StreamingIncompatibleRate;
  // The file is opened and checked before the lock is taken, so the worker does not wait for the
  // disk; the members then change together.
  const std::lock_guard Lock(FLock);
  FFileChannels = Wave->NChannels();
  FFileSamples = FFileLeft = Wave->NSamples();
  FFileInfo = Wave->GetFileInfoString();
  FFile = std::move(Wave);
  FPaused = false;
  // One channel cannot feed two inputs, so the setting drops to mono, as SetChannelSetting would
  // do.
  if (FFileChannels == 1) FSetting = chMonoSource;
  return {};
}

void TStreamingConvolver::CloseSignalFile() {
  // Declared before the lock and therefore destroyed after it is released, so the worker is not
  // held up while the file is closed.
  std::unique_ptr<TWAveObject> Old;
  const std::lock_guard Lock(FLock);
  Old = std::move(FFile);
  FFileSamples = FFileLeft = 0;
  FFileChannels = 2;
  FFileInfo.clear();
}

bool TStreamingConvolver::SignalFileIsOpen() const {
  const std::lock_guard Lock(FLock);
  return FFile != nullptr;
}
int TStreamingConvolver::SignalChannels() const {
  const std::lock_guard Lock(FLock);
  return FFileChannels;
}
int64_t TStreamingConvolver::SignalSamples() const {
  const std::lock_guard Lock(FLock);
  return FFileSamples;
}
std::string TStreamingConvolver::SignalInfo() const {
  const std::lock_guard Lock(FLock);
  return FFileInfo;
}

// Returns the setting really used, so the caller can show it: values out of range, two inputs from
// a mono file and custom without a secondary response all become mono.
int TStreamingConvolver::SetChannelSetting(int Setting) {
  const std::lock_guard Lock(FLock);
  if (Setting < chMonoSource || Setting > chCustom) Setting = chMonoSource;
  if (Setting != chMonoSource && FFile && FFileChannels == 1) Setting = chMonoSource;
  if (Setting == chCustom && !FSecondary) Setting = chMonoSource;
  FSetting = Setting;
  return Setting;
}

int TStreamingConvolver::ChannelSetting() const {
  const std::lock_guard Lock(FLock);
  return FSetting;
}

bool TStreamingConvolver::Paused() const {
  const std::lock_guard Lock(FLock);
  return FPaused;
}

void TStreamingConvolver::SetPaused(bool Paused) {
  const std::lock_guard Lock(FLock);
  FPaused = Paused;
}

void TStreamingConvolver::TogglePause() {
  const std::lock_guard Lock(FLock);
  FPaused = !FPaused;
}

void TStreamingConvolver::Play() { Seek(0); }

// Ends a pause even when no file is open, which is how Play resumes a paused recording.
void TStreamingConvolver::Seek(int64_t Sample) {
  const std::lock_guard Lock(FLock);
  FPaused = false;
  if (!FFile) return;
  // A position past the end goes to the last sample, and an empty file to 0.
  Sample = std::clamp<int64_t>(Sample, 0, std::max<int64_t>(0, FFileSamples - 1));
  FFile->SeekSample(Sample);
  FFileLeft = FFileSamples - Sample;
}

void TStreamingConvolver::SetRepeat(bool On) {
  const std::lock_guard Lock(FLock);
  FRepeat = On;
}

void TStreamingConvolver::SetListenToInput(bool On) {
  const std::lock_guard Lock(FLock);
  // Setting the same value again must not cut the tails or repeat the status text.
  if (On == FListen) return;
  FListen = On;
  if (On)
    FClearTails = true;
  else
    FFirstBlock = true;
}

bool TStreamingConvolver::ListenToInput() const {
  const std::lock_guard Lock(FLock);
  return FListen;
}

void TStreamingConvolver::ResetMax() {
  const std::lock_guard Lock(FLock);
  // The same floor that ProcessBlock uses for silence, so the next block sets the maxima anew.
  FMeter.Max = {-100, -100};
}

}  // namespace telvo
