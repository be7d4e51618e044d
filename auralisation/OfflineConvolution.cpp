/*
 * Convolves a dry signal with a multi-channel response block by block and writes the sum as a wave
 * file. The single run checks its inputs, transforms the response once, then loops over groups of
 * blocks: reading is sequential, the transforms run in parallel, and overlap-adding and writing
 * are sequential again in block order. An output guard erases the file unless the run reaches its
 * final commit, so each early return or exception leaves none. The batch entry point runs many
 * such convolutions as parallel tasks. A separate part measures the signal's A-weighted level and
 * caches the resulting gains, which a run can apply as an extra factor.
 */
#include "auralisation/OfflineConvolution.h"

#include <fftw3.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <complex>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "auralisation/FftwBuffers.h"
#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "room/AcousticHelpers.h"
#include "setup/FileKinds.h"

namespace telvo {

const char* const ConvolutionDiskSpaceMessage =
    "Cancelling convolution process due to insufficient disk space !";
const char* const ConvolutionOverloadMessage = "Cancelling convolution process due to overload!";

std::string ConvolutionRateMismatchMessage(const std::string& ImpulseFile, int32_t ImpulseRate,
                                           const std::string& SignalFile, int32_t SignalRate) {
  return "Cancelling convolution process due to sampling rate mismatch! Binaural filterbank (" +
         ImpulseFile + ")sampled at     " + std::to_string(ImpulseRate) + " Hz\r\n" +
         " but inputsignal     (" + SignalFile + ")was sampled at " + std::to_string(SignalRate) +
         " Hz";
}

std::string WaveWriteFailedMessage(const std::string& FileName) {
  return "Could not write " + FileName + " - the disk is probably full.";
}

// Overload test of the convolution loop. NaN and infinity never fit, which also turns a broken sum
// into an overload.
bool SampleFitsWaveFormat(double Value, TTelvoWaveFormat Format) {
  if (!std::isfinite(Value)) return false;
  const int Bits = WaveFormatBits(Format);
  const double Scale = WaveFormatWriteScale(Format);
  // Only the formats marked as float take this way; 32-bit integers go through the range test
  // below.
  if (Scale == 1.0 && Bits == 32 && (Format == wav32IEEEfloat || Format == wavExtensible32IEEEfloat))
    return std::fabs(Value) <= FLT_MAX;
  const double High = std::ldexp(1.0, Bits - 1) - 1;
  const double Q = Value * Scale;
  // Half a step beyond either end still rounds to a storable integer. With 16 bits High is 32767,
  // so Q may lie from -32768.5 to 32767.5.
  return Q <= High + 0.5 && Q >= -High - 1.5;
}

namespace {

using TComplex = std::complex<double>;

// Starts at 2, so 0 and 1 also give 2 and half of the result is at least 1. 5 gives 8, and 8 stays
// 8.
int64_t NextPowerOfTwo(int64_t AtLeast) {
  int64_t N = 2;
  while (N < AtLeast) N *= 2;
  return N;
}

// The peak of the output as the runners show it.
float LevelOfPeak(double Peak) {
  // Peak is at the 16-bit scale: 32767 gives 0 dB and 3276.7 gives -20 dB. A peak of 0 has no
  // logarithm and is shown as -999.
  const double Power = (Peak / 32767) * (Peak / 32767);
  return Power > 0 ? static_cast<float>(10 * std::log10(Power)) : -999.0f;
}

// A new output wave file: closed and erased again unless the run completes.
class TOutputWave {
 public:
  explicit TOutputWave(std::string FileName) : FName(std::move(FileName)) {}
  // Runs on every way out of a convolution. It erases the name even when Create was never called,
  // so a refused run also removes an earlier output.
  ~TOutputWave() {
    if (!FKeep) Discard();
  }
  TOutputWave(const TOutputWave&) = delete;
  TOutputWave& operator=(const TOutputWave&) = delete;

  TWAveObject& Create() {
    Wave = std::make_unique<TWAveObject>(FName, TbfsBufferedFileStream::fmCreate);
    return *Wave;
  }
  // Writes the last page; False when it does not reach the disk.
  bool Finish() {
    try {
      // The commit comes first, while its exception can still be caught here. FKeep is then still
      // false, and the destructor erases the incomplete file.
      if (Wave) Wave->Commit();
      Wave.reset();
      FKeep = true;
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  void Discard() {
    try {
      // Closed before erasing, because some platforms refuse to delete an open file.
      Wave.reset();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the file goes anyway
    }
    EraseFileQuiet(FName);
  }
  std::unique_ptr<TWAveObject> Wave;

 private:
  std::string FName;
  bool FKeep = false;
};

// One sample of every channel: the channel ChannelToUse, or the mean for -1, at the 16-bit scale.
double InputValue(const TOneSamplePerchannel& Frame, int32_t ChannelToUse, int Channels,
                  double V) {
  // V is the reciprocal of the signal's attenuation factor and restores the original level. A
  // non-negative channel must be below the channel count, which the convolution checks before its
  // first read.
  if (ChannelToUse >= 0) return Frame[static_cast<size_t>(ChannelToUse)] * 32767.0 * V;
  double Sum = 0;
  for (int c = 0; c < Channels; ++c) Sum += Frame[static_cast<size_t>(c)] * 32767.0;
  return Sum / Channels * V;
}

// The impulse spectra, one per channel pair, and the transforms of one block.
class TBlockConvolver {
 public:
  // Each spectrum must hold N values. Run only reads the members and allocates its own buffers, so
  // several blocks can use one convolver at once.
  TBlockConvolver(int64_t N, std::vector<std::vector<TComplex>> Spectra)
      : FN(N), FSpectra(std::move(Spectra)) {}

  // The linear convolution of Block (K real values, zeros behind) with every pair: Out[p] gets
  // N complex values, the real part for channel 2p, the imaginary part for channel 2p + 1.
  void Run(const std::vector<double>& Block, std::vector<std::vector<TComplex>>& Out) const {
    const int64_t N = FN;
    TFftwReal Real(N);
    TFftwComplex Half(N / 2 + 1), Full(N), Time(N);
    // The part behind the block must be zero. Block and response each hold at most N / 2 samples,
    // so their linear convolution has at most N - 1 and does not wrap around in the circular
    // transform.
    std::fill_n(Real.Data(), N, 0.0);
    std::copy(Block.begin(), Block.end(), Real.Data());
    fftw_execute_dft_r2c(FftwPlan(N, TFftwPlanKind::RealForward), Real.Data(), Half.Data());
    // The real block's full spectrum, scaled by 1 / N.
    const double InvN = 1.0 / static_cast<double>(N);
    TComplex* X = Full.Values();
    const TComplex* H = Half.Values();
    for (int64_t k = 0; k <= N / 2; ++k) X[k] = H[k] * InvN;
    // The spectrum of real input is conjugate symmetric, so the upper half is mirrored from the
    // lower: with N = 8, bin 5 is the conjugate of bin 3.
    for (int64_t k = N / 2 + 1; k < N; ++k) X[k] = std::conj(H[N - k]) * InvN;
    Out.resize(FSpectra.size());
    for (size_t p = 0; p < FSpectra.size(); ++p) {
      TComplex* Y = Time.Values();
      const TComplex* S = FSpectra[p].data();
      // The response pair was packed as first channel plus i times second. The signal is real, so
      // the product keeps both convolutions apart as real and imaginary part after the inverse
      // transform.
      for (int64_t k = 0; k < N; ++k) Y[k] = S[k] * X[k];
      fftw_execute_dft(FftwPlan(N, TFftwPlanKind::ComplexBackward), Time.Data(), Time.Data());
      Out[p].resize(static_cast<size_t>(N));
      // FFTW does not normalise, so one 1 / N would give the plain convolution. Together with the
      // factors on the signal and the response spectra there are three, leaving 1 / N² that the
      // gains of the caller have to reckon with.
      for (int64_t n = 0; n < N; ++n) Out[p][static_cast<size_t>(n)] = Y[n] * InvN;
    }
  }

 private:
  int64_t FN;
  std::vector<std::vector<TComplex>> FSpectra;
};

// Blocks transformed at once: enough to keep the cores busy, few enough to bound the memory. The
// count does not depend on the number of threads, and every block is transformed on its own, so
// the output is the same however many threads share the work.
size_t BlocksPerGroup(int64_t N, size_t Pairs) {
  // 16 bytes is one complex double. With N = 1048576 and 3 pairs a block takes 48 MiB, so 256 MiB
  // hold 5 blocks; with N = 262144 and one pair 64 would fit and the limit of 16 applies.
  const int64_t BytesPerBlock = N * 16 * static_cast<int64_t>(Pairs);
  return static_cast<size_t>(std::clamp<int64_t>((int64_t{256} << 20) / BytesPerBlock, 1, 16));
}

}  // namespace

// 100000 response samples need 200000 and get 262144, which makes signal blocks of 131072.
int64_t ConvolutionFftLength(int64_t ImpulseSamples) { return NextPowerOfTwo(2 * ImpulseSamples); }

int64_t ConvolutionBytesNeeded(int64_t SignalSamples, int64_t ImpulseSamples, int Channels,
                               TTelvoWaveFormat WaveOutFormat) {
  // Counts one frame more than the linear convolution has. For 44100 samples each in 16-bit stereo
  // this is 88200 * 2 * 2 + 1000000 = 1352800 bytes.
  return (SignalSamples + ImpulseSamples) * (WaveFormatBits(WaveOutFormat) / 8) * Channels + 1000000;
}

// All checks come before the output is created, and each refusal returns with ErrorString set.
// Only a successful Finish lets the file stay.
TConvolutionOutcome ConvolveSignalWithImpulseResponse(const TConvolutionRequest& Request,
                                                      const TConvolutionProgress& Progress,
                                                      const std::atomic<bool>* Cancel) {
  TConvolutionOutcome Result;
  TOutputWave Output(Request.WaveOutFileName);
  // Below any magnitude, so that even a first value of 0 counts as a peak and sets MaxdB.
  double Peak = -99999;
  auto SendLevel = [&] {
    if (Progress.Level) Progress.Level(Result.MaxdB);
  };
  double G = 1;
  // This opens the signal on its own and throws on an unsupported file, so such a run can end in
  // an exception before the header checks below.
  if (Request.DoInputCalibration)
    G = GetInputCalibrationGain(Request.WaveInSignalFile, Request.ChannelToUse, Result.Notice);

  TWAveObject Signal(Request.WaveInSignalFile, TbfsBufferedFileStream::fmOpenRead);
  TWAveObject Impulse(Request.BinauralFileName, TbfsBufferedFileStream::fmOpenRead);
  // A rate of no sound card or a damaged attenuation factor would turn every sample into
  // nonsense.
  const bool Headers = Signal.ReadHeader() && Impulse.ReadHeader();
  for (const auto& [Wave, Name] : {std::pair{&Signal, &Request.WaveInSignalFile},
                                   std::pair{&Impulse, &Request.BinauralFileName}})
    if (Headers && !SampleRateIsUsable(Wave->SampleRate())) {
      Result.ErrorString = "Cancelling convolution process - " +
                           UnusableSampleRateMessage(*Name, Wave->SampleRate());
      return Result;
    }
  if (!Headers || !AttenuationFactorIsUsable(Signal.AttenuationFactor) ||
      !AttenuationFactorIsUsable(Impulse.AttenuationFactor)) {
    Result.ErrorString = "Cancelling convolution process - unsupported wave file format.";
    return Result;
  }
  if (Signal.SampleRate() != Impulse.SampleRate()) {
    Result.ErrorString =
        ConvolutionRateMismatchMessage(Request.BinauralFileName, Impulse.SampleRate(),
                                       Request.WaveInSignalFile, Signal.SampleRate());
    return Result;
  }
  const int64_t SignalSamples = Signal.NSamples();
  const int64_t ImpulseSamples = Impulse.NSamples();
  const int Channels = Impulse.NChannels();
  // Later steps rely on this: at least one channel gives at least one pair, without which the
  // group size would divide by zero.
  if (SignalSamples < 1 || ImpulseSamples < 1 || Channels < 1 || Signal.NChannels() < 1) {
    Result.ErrorString = "Cancelling convolution process - the input signal or the impulse "
                         "response holds no samples.";
    return Result;
  }
  // Keeps the frame index in InputValue in range. Negative values pass and select the mean.
  if (Request.ChannelToUse >= Signal.NChannels()) {
    Result.ErrorString = "Cancelling convolution process - the input signal has no channel " +
                         std::to_string(Request.ChannelToUse + 1) + ".";
    return Result;
  }
  // The space the output takes in its own sample format.
  const int64_t Needed =
      ConvolutionBytesNeeded(SignalSamples, ImpulseSamples, Channels, Request.WaveOutFormat);
  int64_t FreeBytes = 0, TotalBytes = 0;
  GetDiskSpace(Request.WaveOutFileName, FreeBytes, TotalBytes);
  if (Needed >= FreeBytes) {
    Result.ErrorString = ConvolutionDiskSpaceMessage;
    return Result;
  }

  auto WriteFailed = [&] {
    Result.ErrorString = WaveWriteFailedMessage(Request.WaveOutFileName);
    return Result;
  };
  // Has to be settled before the gains below, which divide by this factor.
  if (Impulse.AttenuationFactor == 0) {
    // A silent response gives a silent recording of one sample.
    TWAveObject& Out = Output.Create();
    TOneSamplePerchannel Zero{};
    if (!Out.WriteHeader(Impulse.SampleRate(), Channels, 1, Request.WaveOutFormat, 1,
                         Request.ApplyDither, Impulse.ChannelMask()) ||
        !Out.WriteSample(Zero) || !Output.Finish())
      return WriteFailed();
    Result.Ok = true;
    return Result;
  }

  const int64_t N = ConvolutionFftLength(ImpulseSamples);
  // K is both the block length and the length of the tail carried to the next block. It is never
  // smaller than the response, so a block's result reaches into the following block at most.
  const int64_t K = N / 2;
  // Rounded up: 3 channels make 2 pairs, the last with an empty imaginary part.
  const size_t Pairs = static_cast<size_t>((Channels + 1) / 2);
  const double A = Impulse.AttenuationFactor;
  // S1 is in S2 and, inverted, in Gout, so it cancels in the output. What remains of the
  // response's attenuation factor is one division by A.
  const double S1 = (1.0 / (32767.0 * A)) * 32000000.0 * static_cast<double>(N) / 176400.0;
  double S2 = 32767.0 * S1 / A;
  // Without this the output level falls with 1 / N², as the block transform leaves that factor.
  // Multiplying by R² makes it the same for all lengths: N = 65536 gives R = 0.25 and a factor of
  // 1/16, matching a run with N = 262144.
  if (Request.ApplyFFTNormalization) {
    const double R = static_cast<double>(N) / 262144.0;
    S2 *= R * R;
  }
  std::vector<std::vector<TComplex>> Spectra(Pairs, std::vector<TComplex>(static_cast<size_t>(N)));
  {
    TOneSamplePerchannel Frame{};
    // Fills only the start of each spectrum buffer; the rest keeps its initial zeros, the padding
    // the linear convolution needs.
    for (int64_t n = 0; n < ImpulseSamples; ++n) {
      Impulse.ReadSample(Frame);
      for (size_t p = 0; p < Pairs; ++p) {
        const int c = static_cast<int>(2 * p);
        const double Im = c + 1 < Channels ? Frame[static_cast<size_t>(c + 1)] : 0.0;
        Spectra[p][static_cast<size_t>(n)] = TComplex(Frame[static_cast<size_t>(c)], Im) * S2;
      }
    }
    const double InvN = 1.0 / static_cast<double>(N);
    for (auto& S : Spectra) {
      TFftwComplex Buf(N);
      std::copy(S.begin(), S.end(), Buf.Values());
      fftw_execute_dft(FftwPlan(N, TFftwPlanKind::ComplexForward), Buf.Data(), Buf.Data());
      for (int64_t k = 0; k < N; ++k) S[static_cast<size_t>(k)] = Buf.Values()[k] * InvN;
    }
  }
  const TBlockConvolver Convolver(N, std::move(Spectra));
  // The decibel terms are summed and turned into an amplitude factor. With both request levels at
  // 0 the sum is 16.74 dB, a factor of about 6.87; 20 dB more multiplies it by 10.
  const double Gout = (1.0 / S1) *
                      std::sqrt(std::pow(10.0, (static_cast<double>(Request.WavWavAttenuationIndB) -
                                                200 + Request.LevelAdjustmentIndB + 216.74) /
                                                   10)) *
                      32767.0 * G;
  const int64_t L = SignalSamples + ImpulseSamples - 1;
  TWAveObject& Out = Output.Create();
  if (!Out.WriteHeader(Impulse.SampleRate(), Channels, L, Request.WaveOutFormat, 1,
                       Request.ApplyDither, Impulse.ChannelMask()))
    return WriteFailed();
  // A silent signal (factor 0) stays silent.
  const double V = Signal.AttenuationFactor == 0 ? 0.0 : 1.0 / Signal.AttenuationFactor;
  // Rounded up, so the last block may be short. 300000 signal samples with K = 131072 make 3
  // blocks, the last with 37856 samples.
  const int64_t Blocks = (SignalSamples + K - 1) / K;
  const size_t Group = BlocksPerGroup(N, Pairs);
  const int SignalChannels = Signal.NChannels();

  // The second half of the previous block's result, per pair. It starts as zeros because nothing
  // precedes the first block.
  std::vector<std::vector<TComplex>> Tails(Pairs, std::vector<TComplex>(static_cast<size_t>(K)));
  std::vector<std::vector<double>> Inputs;
  std::vector<std::vector<std::vector<TComplex>>> Outputs;
  int64_t Read = 0;
  TOneSamplePerchannel Frame{};
  TOneSamplePerchannel OutFrame{};
  // After an overload nothing more is written, but the whole output is still measured: the peak
  // that the run reports is the one the recording level has to be lowered by.
  bool Overloaded = false;
  // The loop stops sending levels once a sample overloads, so the final peak, measured to the end
  // of the signal, is reported here.
  auto OverloadOutcome = [&] {
    SendLevel();
    Result.ErrorString = ConvolutionOverloadMessage;
    SendLevel();
    return Result;
  };
  for (int64_t First = 1; First <= Blocks; First += static_cast<int64_t>(Group)) {
    // Leaves the loop before the next group is read; the check behind the loop then turns this
    // into the cancel result.
    if (Cancel && Cancel->load()) break;
    const int64_t Last = std::min<int64_t>(Blocks, First + static_cast<int64_t>(Group) - 1);
    const size_t Count = static_cast<size_t>(Last - First + 1);
    Inputs.assign(Count, {});
    // The signal is one sequential stream, so its blocks are read here in order, before the
    // parallel part.
    for (size_t i = 0; i < Count; ++i) {
      const int64_t Take = std::min(K, SignalSamples - Read);
      Inputs[i].resize(static_cast<size_t>(Take));
      for (int64_t n = 0; n < Take; ++n) {
        Signal.ReadSample(Frame);
        Inputs[i][static_cast<size_t>(n)] =
            InputValue(Frame, Request.ChannelToUse, SignalChannels, V);
      }
      Read += Take;
    }
    Outputs.resize(Count);
    // Each task writes only its own Outputs entry and the convolver is constant, so no lock is
    // needed. The call returns when the whole group is done.
    tbb::parallel_for(size_t{0}, Count,
                      [&](size_t i) { Convolver.Run(Inputs[i], Outputs[i]); });

    for (size_t i = 0; i < Count; ++i) {
      const int64_t b = First + static_cast<int64_t>(i);
      if (Progress.Block)
        Progress.Block(static_cast<int32_t>(Blocks), static_cast<int32_t>(b));
      // The last block also writes what rings on after the signal. With 300000 signal and 100000
      // response samples L is 399999, so the third block writes 399999 - 262144 = 137855 samples,
      // 6783 more than K.
      const int64_t OutCount = b < Blocks ? K : L - (Blocks - 1) * K;
      for (int64_t n = 0; n < OutCount; ++n) {
        for (size_t p = 0; p < Pairs; ++p) {
          TComplex Y = Outputs[i][p][static_cast<size_t>(n)];
          // The tail holds K values; samples beyond that occur only in the last block and have
          // nothing to add.
          if (n < K) Y += Tails[p][static_cast<size_t>(n)];
          const int c = static_cast<int>(2 * p);
          // Stops after the real part when an odd channel count leaves the last pair without a
          // second channel.
          for (int Half = 0; Half < 2 && c + Half < Channels; ++Half) {
            const double Value = (Half == 0 ? Y.real() : Y.imag()) * Gout;
            if (std::fabs(Value) > Peak) {
              Peak = std::fabs(Value);
              Result.MaxdB = LevelOfPeak(Peak);
            }
            const double Sample = Value / 32767.0;
            // Tested in double precision, before the conversion to float. The flag is never reset,
            // and it also stops the frame in which it was set from being written.
            if (!SampleFitsWaveFormat(Sample, Request.WaveOutFormat)) Overloaded = true;
            OutFrame[static_cast<size_t>(c + Half)] = static_cast<float>(Sample);
          }
        }
        if (!Overloaded && !Out.WriteSample(OutFrame)) return WriteFailed();
      }
      // Replaces the old tail only after it was added above. It goes on after an overload, as the
      // peak of the later blocks depends on it.
      for (size_t p = 0; p < Pairs; ++p)
        std::copy_n(Outputs[i][p].begin() + K, K, Tails[p].begin());
      if (!Overloaded) SendLevel();
      if (Cancel && Cancel->load()) {
        Result.MaxdB = -99;
        return Result;
      }
    }
  }
  // Also catches a cancel that arrives after the last block's check: a fully computed output is
  // dropped as well.
  if (Cancel && Cancel->load()) {
    Result.MaxdB = -99;
    return Result;
  }
  // Must come before Finish, which would keep the truncated file.
  if (Overloaded) return OverloadOutcome();
  if (!Output.Finish()) return WriteFailed();
  Result.Ok = true;
  return Result;
}

std::vector<TConvolutionOutcome> ConvolveSignalsWithImpulseResponses(
    const std::vector<TConvolutionRequest>& Requests, const std::atomic<bool>* Cancel) {
  std::vector<TConvolutionOutcome> Outcomes(Requests.size());
  // An exception that left a task would make TBB cancel the remaining ones and rethrow to the
  // caller, so it is caught per request. Each task writes only its own outcome.
  tbb::parallel_for(size_t{0}, Requests.size(), [&](size_t i) {
    try {
      Outcomes[i] = ConvolveSignalWithImpulseResponse(Requests[i], {}, Cancel);
    } catch (const std::exception& E) {
      Outcomes[i] = TConvolutionOutcome{};
      Outcomes[i].ErrorString = E.what();
    }
  });
  return Outcomes;
}

// ---- input calibration ----------------------------------------------------------------------

std::string InputCalibrationFileName(const std::string& FileName) {
  const size_t Slash = FileName.find_last_of('/');
  const size_t Dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/sig" becomes "a.b/sig.cal", while
  // "a/sig.wav" becomes "a/sig.cal".
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
    return FileName + ".cal";
  return FileName.substr(0, Dot) + ".cal";
}

namespace {

// What identifies the signal a cache was made from.
struct TSignalKey {
  int64_t Size = 0;
  int64_t Time = 0;
};

// Size and modification time stand in for the content, so checking a cache does not need the
// samples.
TSignalKey SignalKey(const std::string& FileName) {
  return {GetFileSizeByName(FileName),
          std::chrono::duration_cast<std::chrono::nanoseconds>(
              FileDateTime(FileName).time_since_epoch())
              .count()};
}

// The cached gains when the cache belongs to this very signal; empty otherwise.
std::vector<float> ReadCalibrationCache(const std::string& CalFile, const TSignalKey& Key) {
  std::vector<uint8_t> Bytes;
  try {
    TMemoryStream M;
    M.LoadFromFile(CalFile);
    Bytes = M.Bytes();
  } catch (const std::exception&) {
    // A cache that cannot be loaded counts as absent, and the caller measures the signal.
    return {};
  }
  // The layout is the gains as floats, then size and time with 8 bytes each. At least two gains
  // are needed, the mean and one channel; a stereo signal has three, so 28 bytes.
  if (Bytes.size() < 16 + 8 || (Bytes.size() - 16) % 4 != 0) return {};
  const size_t Count = (Bytes.size() - 16) / 4;
  TMemoryStream M(std::move(Bytes));
  std::vector<float> Gains(Count);
  for (float& Gv : Gains) Gv = M.ReadValue<float>();
  const auto Size = M.ReadValue<int64_t>();
  const auto Time = M.ReadValue<int64_t>();
  if (Size != Key.Size || Time != Key.Time) return {};
  return Gains;
}

// The A-weighted mean square per sample of the channel mean (index 0) and of every channel.
std::vector<double> AWeightedMeanSquares(TWAveObject& Wave) {
  const int C = Wave.NChannels();
  const int64_t S = Wave.NSamples();
  const int32_t Fs = Wave.SampleRate();
  // Signals under a minute are transformed in one piece, longer ones in pieces of at least a
  // minute. At 44100 Hz that is 2646000 samples, rounded up to 4194304.
  const int64_t L = S < 60 * static_cast<int64_t>(Fs) ? NextPowerOfTwo(S)
                                                      : NextPowerOfTwo(60 * static_cast<int64_t>(Fs));
  const int64_t Bins = L / 2 + 1;
  std::vector<double> Weight(static_cast<size_t>(Bins), 0.0);
  // Bin 0 keeps weight 0, so a constant offset does not count. The weights are power factors,
  // hence the division by 10.
  for (int64_t v = 1; v < Bins; ++v)
    Weight[static_cast<size_t>(v)] = std::pow(
        10.0, AWeighting(static_cast<float>(static_cast<double>(v) * Fs / static_cast<double>(L))) /
                  10.0);
  // With one channel the mean is the channel itself, so a single row serves both.
  const size_t Rows = C == 1 ? 1 : static_cast<size_t>(C) + 1;
  std::vector<double> Energy(Rows, 0.0);
  TFftwReal Real(L);
  TFftwComplex Half(Bins);
  std::vector<std::vector<double>> Block(Rows, std::vector<double>(static_cast<size_t>(L)));
  TOneSamplePerchannel Frame{};
  const fftw_plan Plan = FftwPlan(L, TFftwPlanKind::RealForward);
  for (int64_t Done = 0; Done < S; Done += L) {
    // The last piece is usually shorter than L and would otherwise keep samples of the piece
    // before.
    for (auto& B : Block) std::fill(B.begin(), B.end(), 0.0);
    const int64_t Take = std::min(L, S - Done);
    for (int64_t n = 0; n < Take; ++n) {
      Wave.ReadSample(Frame);
      double Sum = 0;
      for (int c = 0; c < C; ++c) Sum += Frame[static_cast<size_t>(c)];
      Block[0][static_cast<size_t>(n)] = Sum / C;
      if (Rows > 1)
        for (int c = 0; c < C; ++c)
          Block[static_cast<size_t>(c) + 1][static_cast<size_t>(n)] = Frame[static_cast<size_t>(c)];
    }
    for (size_t r = 0; r < Rows; ++r) {
      std::copy(Block[r].begin(), Block[r].end(), Real.Data());
      fftw_execute_dft_r2c(Plan, Real.Data(), Half.Data());
      // Parseval over the half spectrum: every bin but 0 and L/2 stands for two.
      double Sum = 0;
      for (int64_t v = 1; v < Bins; ++v)
        Sum += std::norm(Half.Values()[v]) * Weight[static_cast<size_t>(v)] * (v == L / 2 ? 1 : 2);
      // The unnormalised transform makes the sum L times the energy of the piece. Energies add up
      // over the pieces.
      Energy[r] += Sum / static_cast<double>(L);
    }
  }
  // Divided by the real sample count, so the zero padding does not lower the mean.
  for (double& E : Energy) E /= static_cast<double>(S);
  return Energy;
}

}  // namespace

float GetInputCalibrationGain(const std::string& FileName, int32_t Channel, std::string& Notice) {
  Notice.clear();
  const std::string CalFile = InputCalibrationFileName(FileName);
  // Taken before the samples are read. If the signal's size or time changes during the
  // measurement, the stored key no longer matches and the next call measures again.
  const TSignalKey Key = SignalKey(FileName);
  // Gains are stored with the mean first: -1 becomes index 0, channel 0 becomes index 1.
  const size_t Index = static_cast<size_t>(std::max(Channel, -1) + 1);
  std::vector<float> Gains = ReadCalibrationCache(CalFile, Key);
  if (Index < Gains.size()) return Gains[Index];

  TWAveObject Wave(FileName, TbfsBufferedFileStream::fmOpenRead);
  if (!Wave.ReadHeader() || Wave.NChannels() < 1 || Wave.NSamples() < 1 ||
      !SampleRateIsUsable(Wave.SampleRate()) ||
      !AttenuationFactorIsUsable(Wave.AttenuationFactor))
    throw std::runtime_error("Error reading wave file header - unsupported file format! (" +
                             FileName + ")");
  const std::vector<double> MeanSquares = AWeightedMeanSquares(Wave);
  const int C = Wave.NChannels();
  Gains.assign(static_cast<size_t>(C) + 1, 1.0f);
  bool Silent = false;
  for (size_t i = 0; i < Gains.size(); ++i) {
    // A mono signal has one measured row, which fills both the mean's and the channel's gain.
    const double Ms = MeanSquares[MeanSquares.size() == 1 ? 0 : i];
    const double Rms = std::sqrt(Ms) / Wave.AttenuationFactor;
    // Written as a negation so that NaN is caught too, as from 0 / 0 with an attenuation factor of
    // 0. The gain then keeps its preset 1.
    if (!(Rms > 0) || !std::isfinite(Rms)) {
      Silent = Silent || i == Index;
      continue;
    }
    // An rms of 0.01024 gives a gain of 2.
    Gains[i] = static_cast<float>(InputCalibrationRms / Rms);
  }
  if (Silent) {
    // Nothing to level: the signal keeps its level, and the cache is not written so that the
    // remark comes again.
    Notice = "The input signal " + FileName +
             " is silent - its level is not adjusted by the input calibration.";
    return 1.0f;
  }
  TMemoryStream M;
  // The order of gains, size and time must match ReadCalibrationCache.
  for (const float Gv : Gains) M.WriteValue<float>(Gv);
  M.WriteValue<int64_t>(Key.Size);
  M.WriteValue<int64_t>(Key.Time);
  std::string Error;
  // The result is ignored on purpose of the return value: without a stored cache the gain is still
  // right and is only measured again next time.
  ReplaceFileAtomically(CalFile, M.Bytes(), Error);
  return Index < Gains.size() ? Gains[Index] : 1.0f;
}

}  // namespace telvo
