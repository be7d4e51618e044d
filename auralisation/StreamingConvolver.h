#pragma once
// The streaming convolver: a live signal, the sound card's input or a dry signal file, convolved
// block by block with a job's binaural (or two-speaker surround) response and played at once.
// The block length N is the first response's length, so the first output comes after N / rate.
//
// One duplex stream of the audio layer (two channels, 16 bits, the response's rate) runs with
// small device blocks; its callback only moves frames through two ring buffers. A worker thread
// gathers N recorded frames, builds the input block (recorded or read from the file), convolves
// it by overlap-add on FFTs of 2N (the responses' spectra made once per loaded response, one
// forward transform per input channel, one inverse per ear), applies gain and clip protection,
// quantises to 16 bits through the noise-shaped dither and queues the block for playing. Blocks
// are processed one at a time in arrival order. Meters, status texts and the gain that the clip
// protection lowers go to the owner through the events, from the worker's thread.

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioDevices.h"

namespace telvo {

class TWAveObject;
class TNoiseShapedDither;

// The input scale F of the design: inputs are multiplied by it, the output divided again.
constexpr double StreamingInputScale = 976.5923;
// The gain the window starts with and "Maximize Gain" sets; the clip protection lowers it.
constexpr double StreamingMaxGain = 200;

// "Channels setting".
enum TStreamingChannels : int { chMonoSource = 0, chSymmetric = 1, chCustom = 2 };

// Status texts and messages of the convolver.
extern const char* const StreamingConvolutionInProgress;  // "Convolution process in progress."
extern const char* const StreamingPlayingInput;           // "Playing input signal"
extern const char* const StreamingShutdownInProgress;     // "Convolver shutdown in progress."
extern const char* const StreamingIncompatibleRate;       // "Incompatible sample rate - closing file!"
// A later response whose rate differs from the first one's.
std::string StreamingResponseRateMessage(int32_t JobNo, int32_t Rate, int32_t FirstRate);
// "Silence while reading first input block - duration: 1.50 s".
std::string StreamingFirstBlockStatus(int64_t N, int32_t SampleRate);

// A response as the convolver holds it: sample x 32767 / the file's attenuation factor, left
// ear (or speaker) and right.
struct TStreamingResponse {
  int32_t SampleRate = 0;
  std::vector<double> L, R;
};
// Reads a response file; False with Error set when it is missing or cannot be read.
bool ReadStreamingResponse(const std::string& FileName, TStreamingResponse& Response,
                           std::string& Error);

// The recording blocks the design queues: the larger of 2 and 2 x rate / N, rounded.
int32_t StreamingQueuedBlocks(int32_t SampleRate, int64_t N);

// Step 6: the output scale of a block whose larger ear peak is Peak. When the peak would pass
// full scale, Gain comes down by the excess (rounded to 0.1 dB), not below -StreamingMaxGain,
// and the scale with it.
double StreamingBlockScale(double& Gain, double AttenuationIndB, double Peak);

// Overlap-add convolution of blocks of N samples with responses of N samples, on FFTs of 2N.
// The tail of each block (its samples N .. 2N - 2) is added to the next block's output.
class TStreamingBlockConvolver {
 public:
  // The spectra of one response pair, made once per loaded response (with the 1 / 2N of the
  // inverse transform folded in).
  struct TSpectra {
    std::vector<std::complex<double>> L, R;
  };

  explicit TStreamingBlockConvolver(int64_t N);
  ~TStreamingBlockConvolver();
  TStreamingBlockConvolver(const TStreamingBlockConvolver&) = delete;
  TStreamingBlockConvolver& operator=(const TStreamingBlockConvolver&) = delete;

  int64_t N() const { return FN; }
  // A response padded with zeros, or cut, to N.
  std::shared_ptr<const TSpectra> MakeSpectra(const TStreamingResponse& Response) const;
  // One block: InL (and InR in settings 1 and 2) hold N samples; OutL and OutR get N samples.
  // Setting 0: left input with the primary pair; 1 adds the right input with the primary pair
  // mirrored; 2 adds the right input with the secondary pair.
  void Process(int Setting, const TSpectra& Primary, const TSpectra* Secondary, const double* InL,
               const double* InR, double* OutL, double* OutR);
  // Drops the running tails.
  void ClearTails();

 private:
  struct TBuffers;
  int64_t FN;
  std::unique_ptr<TBuffers> FBuffers;
  std::vector<double> FTailL, FTailR;
};

// What the meters show: per channel the block's level and the highest so far, whole dB.
struct TStreamingMeter {
  std::array<double, 2> Current{-100, -100};
  std::array<double, 2> Max{-100, -100};
};

// What the worker tells the owner (from its own thread; any may be empty).
struct TStreamingEvents {
  std::function<void(const std::string&)> Status;
  std::function<void(const TStreamingMeter&)> Meter;
  std::function<void(double Gain)> GainChanged;
  // The file's position after a block, and its length, in samples.
  std::function<void(int64_t Position, int64_t Samples)> Position;
  // After a close request: everything queued has been played.
  std::function<void()> Drained;
};

struct TStreamingSetup {
  double BinauralAttenuationIndB = 0;  // A of the room set-up
  bool Dither = true;
  int FramesPerDeviceBlock = 256;
  // Silence played before the first block, so that later blocks arrive before the output runs
  // dry although each takes a moment to compute; at least one device block.
  int CushionFrames = 0;  // 0: a twentieth of a second
  std::optional<uint32_t> DitherSeed;  // repeatable noise, for tests
};

class TStreamingConvolver {
 public:
  TStreamingConvolver(TStreamingSetup Setup, TStreamingEvents Events);
  ~TStreamingConvolver();
  TStreamingConvolver(const TStreamingConvolver&) = delete;
  TStreamingConvolver& operator=(const TStreamingConvolver&) = delete;

  // ---- responses (the first one fixes N and the rate for the convolver's life)
  // Empty on success; else the status text of the refusal, the current response kept.
  std::string SetPrimary(const TStreamingResponse& Response, int32_t JobNo);
  std::string SetSecondary(const TStreamingResponse& Response, int32_t JobNo);
  void ClearSecondary();
  bool HasSecondary() const;
  void SwapResponses();
  int64_t BlockLength() const { return FN; }
  int32_t SampleRate() const { return FRate; }

  // ---- the stream
  // Opens and starts the duplex stream on the device the factory makes; empty on success, else
  // the message that closes the convolver.
  std::string Start(const platform::TAudioDeviceFactory& Factory);
  // Asks to close: True when nothing is queued (the owner closes now); else the worker stops
  // taking blocks, the queued output plays out and Drained follows.
  bool RequestClose();
  bool CloseRequested() const { return FClosing.load(); }
  // Stops the worker and the stream at once.
  void Stop();
  int64_t Underruns() const { return FUnderruns.load(); }
  int64_t BlocksDone() const { return FBlocksDone.load(); }
  // The delay from a recorded frame to its convolution's first output, in frames, without the
  // device's own latency: N plus the cushion.
  int64_t OutputLatencyFrames() const;

  // ---- the input
  // Opens a signal file for input (closing the open one). Empty on success; else the status
  // text: a file of another rate gives StreamingIncompatibleRate and is closed.
  std::string OpenSignalFile(const std::string& FileName);
  void CloseSignalFile();
  bool SignalFileIsOpen() const;
  int SignalChannels() const;
  int64_t SignalSamples() const;
  std::string SignalInfo() const;
  // Settings 1 and 2 fall back to 0 with a mono file open, 2 also without a secondary response;
  // returns the setting in force.
  int SetChannelSetting(int Setting);
  int ChannelSetting() const;
  void SetGain(double Gain) { FGain.store(Gain); }
  double Gain() const { return FGain.load(); }
  void SetDither(bool On) { FDither.store(On); }
  bool Dither() const { return FDither.load(); }
  bool Paused() const;
  void SetPaused(bool Paused);
  void TogglePause();
  // Unpauses and restarts the file from its start.
  void Play();
  // Unpauses and continues the file at Sample.
  void Seek(int64_t Sample);
  void SetRepeat(bool On);
  void SetListenToInput(bool On);
  bool ListenToInput() const;
  // Clears the meters' highest values.
  void ResetMax();

 private:
  struct TRing;
  void Callback(const float* In, float* Out, int Frames);
  void Run(std::stop_token Stop);
  void ProcessBlock(std::vector<float>& Block);
  void ReadFileInput(int Setting, bool Listen, std::vector<double>& L, std::vector<double>& R,
                     bool& Silent);
  void Report(const std::string& Status);

  TStreamingSetup FSetup;
  TStreamingEvents FEvents;
  int64_t FN = 0;
  int32_t FRate = 0;

  // Guarded by FLock: what the owner changes between blocks. Held by the worker only while it
  // takes a block's settings and reads the file, never while it convolves.
  mutable std::mutex FLock;
  std::shared_ptr<const TStreamingBlockConvolver::TSpectra> FPrimary, FSecondary;
  int32_t FPrimaryJob = -1, FSecondaryJob = 0;
  int FSetting = chMonoSource;
  bool FPaused = true;
  bool FRepeat = false;
  bool FListen = false;
  bool FClearTails = false;
  bool FFirstBlock = true;  // no convolved block since start or since listening ended
  std::unique_ptr<TWAveObject> FFile;
  int FFileChannels = 2;
  int64_t FFileSamples = 0;
  int64_t FFileLeft = 0;
  std::string FFileInfo;
  TStreamingMeter FMeter;

  std::unique_ptr<TStreamingBlockConvolver> FConvolver;  // the worker's
  std::unique_ptr<TNoiseShapedDither> FDitherObject;     // the worker's
  std::unique_ptr<platform::TAudioDevice> FDevice;
  std::unique_ptr<TRing> FIn, FOut;
  std::atomic<double> FGain{StreamingMaxGain};
  std::atomic<bool> FDither{true};
  std::atomic<bool> FClosing{false};
  std::atomic<bool> FOutputStarted{false};
  std::atomic<bool> FDrained{false};
  std::atomic<int64_t> FUnderruns{0}, FOverruns{0}, FBlocksDone{0};
  int64_t FCushion = 0;
  std::jthread FWorker;
};

}  // namespace telvo
