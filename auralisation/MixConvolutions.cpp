/*
 * Sums wave files into one output file, one sample of each channel at a time. The inputs are
 * opened and compared with the first one, their delays become start samples, and the disk space is
 * checked before the output is created. From then on the exits go through one closing step, which
 * either commits the file or erases it. The inputs are read strictly forwards, so the loop has to
 * visit every output sample in order, even when nothing is written any more.
 */
#include "auralisation/MixConvolutions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>

#include "auralisation/OfflineConvolution.h"
#include "core/FileHelpers.h"

namespace telvo {

const char* const MixOverloadMessage = "Cancelling mixing process due to overload !";

std::string MixDiskSpaceMessage(const std::string& OutFileName) {
  return "Insufficient disk space - could not create " + OutFileName;
}

std::string MixNoEntriesMessage(const std::string& OutFileName) {
  return "No convolutions are selected for the mix - could not create " + OutFileName;
}

std::string MixMissingInputMessage(const std::string& InputFileName) {
  return "The convolution " + InputFileName + " has not been made - the mix could not be created.";
}

std::string MixFormatMismatchMessage(const std::string& First, const std::string& Other) {
  return "Cannot mix " + Other + " with " + First +
         ": their sample rates, channel counts or channel layouts differ.";
}

// At 48000 Hz, delays of 0.5 and -0.25 s give 24000 and -12000; subtracting the smallest leaves
// 36000 and 0, so negative delays are allowed.
std::vector<int64_t> MixStartSamples(int32_t Rate, const std::vector<float>& DelaysInSec) {
  std::vector<int64_t> Starts;
  Starts.reserve(DelaysInSec.size());
  for (const float Delay : DelaysInSec)
    Starts.push_back(static_cast<int64_t>(std::nearbyint(static_cast<float>(Rate) * Delay)));
  if (!Starts.empty()) {
    const int64_t First = *std::min_element(Starts.begin(), Starts.end());
    for (int64_t& S : Starts) S -= First;
  }
  return Starts;
}

TMixOutcome MixWaveFiles(const std::vector<TMixInput>& Inputs, const std::string& OutFileName,
                         TTelvoWaveFormat WaveOutFormat, bool ApplyDither,
                         const TMixProgress& Progress, const std::atomic<bool>* Cancel) {
  TMixOutcome Result;
  if (Inputs.empty()) {
    Result.ErrorString = MixNoEntriesMessage(OutFileName);
    return Result;
  }
  std::vector<std::unique_ptr<TWAveObject>> Waves;
  for (const TMixInput& In : Inputs) {
    // With the error code the check does not throw: a path that cannot be examined counts as
    // missing.
    std::error_code Ec;
    if (!std::filesystem::is_regular_file(In.FileName, Ec)) {
      Result.ErrorString = MixMissingInputMessage(In.FileName);
      return Result;
    }
    Waves.push_back(std::make_unique<TWAveObject>(In.FileName, TbfsBufferedFileStream::fmOpenRead));
    if (!Waves.back()->ReadHeader()) {
      Result.ErrorString = "Error reading wave file header - unsupported file format! (" +
                           In.FileName + ")";
      return Result;
    }
  }
  const TWAveObject& First = *Waves.front();
  const int32_t Rate = First.SampleRate();
  const int Channels = First.NChannels();
  // Comparing each input with the first is enough to make all equal, so one rate, channel count
  // and mask describe the output.
  for (size_t i = 1; i < Waves.size(); ++i)
    if (Waves[i]->SampleRate() != Rate || Waves[i]->NChannels() != Channels ||
        Waves[i]->ChannelMask() != First.ChannelMask()) {
      Result.ErrorString = MixFormatMismatchMessage(Inputs.front().FileName, Inputs[i].FileName);
      return Result;
    }
  std::vector<float> Delays;
  for (const TMixInput& In : Inputs) Delays.push_back(In.DelayInSec);
  const std::vector<int64_t> Start = MixStartSamples(Rate, Delays);
  std::vector<int64_t> End(Inputs.size());
  std::vector<double> Gain(Inputs.size());
  // End is inclusive: 100 samples from start 50 end at 149, and the output gets Last + 1 = 150
  // samples. An empty input at start 0 ends at -1, is never read, and alone leaves Last negative.
  int64_t Last = -1;
  for (size_t i = 0; i < Inputs.size(); ++i) {
    End[i] = Start[i] + Waves[i]->NSamples() - 1;
    Last = std::max(Last, End[i]);
    // The level is a power ratio, its root the amplitude factor: 20 dB gives sqrt(100) = 10.
    Gain[i] = std::sqrt(std::pow(10.0, Inputs[i].LevelIndB / 10.0));
  }
  if (Last < 0) {
    Result.ErrorString = MixNoEntriesMessage(OutFileName);
    return Result;
  }
  // Sample data plus a margin of 1000000 bytes: 48000 samples in two channels of 16 bits need
  // 192000 + 1000000 bytes.
  const int64_t Needed = (Last + 1) * (WaveFormatBits(WaveOutFormat) / 8) * Channels + 1000000;
  int64_t FreeBytes = 0, TotalBytes = 0;
  GetDiskSpace(OutFileName, FreeBytes, TotalBytes);
  if (Needed >= FreeBytes) {
    Result.ErrorString = MixDiskSpaceMessage(OutFileName);
    return Result;
  }

  bool Complete = false;
  std::unique_ptr<TWAveObject> Out;
  // Commit comes first, since its failure turns a success into an error; Out is then released so
  // that the file is closed before it is erased. ErrorString is otherwise left alone, which is why
  // a cancel ends with an empty one.
  auto Finish = [&](bool Ok) {
    try {
      if (Ok && Out) Out->Commit();
    } catch (const std::exception&) {
      Ok = false;
      Result.ErrorString = WaveWriteFailedMessage(OutFileName);
    }
    Out.reset();
    if (!Ok) EraseFileQuiet(OutFileName);
    Result.Ok = Ok;
    return Result;
  };
  try {
    Out = std::make_unique<TWAveObject>(OutFileName, TbfsBufferedFileStream::fmCreate);
    if (!Out->WriteHeader(Rate, Channels, Last + 1, WaveOutFormat, 1, ApplyDither,
                          First.ChannelMask())) {
      Result.ErrorString = WaveWriteFailedMessage(OutFileName);
      return Finish(false);
    }
    if (Progress.Started) Progress.Started(Last);
    double Peak = -99999;
    int64_t Interval = 1000;
    const auto T0 = std::chrono::steady_clock::now();
    TOneSamplePerchannel In{}, Sum{};
    // After an overload nothing more is written, but the whole mix is still measured: the peak
    // it reports is the one the recording level has to be lowered by.
    bool Overloaded = false;
    for (int64_t n = 0; n <= Last; ++n) {
      if (n % 1000 == 0 && Cancel && Cancel->load()) {
        return Finish(false);
      }
      if (n % Interval == 0) {
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
        if ((t > 1 || t < 0.5) && t > 0) {
          // Samples per second so far become the reporting interval: 1000 samples in 0.01 s give
          // 100000. A rate of 0, as at n = 0, is refused because Interval is a divisor.
          const auto R = static_cast<int64_t>(std::nearbyint(static_cast<double>(n) / t));
          if (R > 0) Interval = R;
        }
        if (Progress.Progress) Progress.Progress(n);
      }
      std::fill_n(Sum.begin(), Channels, 0.0f);
      for (size_t i = 0; i < Inputs.size(); ++i) {
        // Skipped without reading: one read for each n from Start to End keeps the file position
        // at n - Start[i] without seeking.
        if (n < Start[i] || n > End[i]) continue;
        Waves[i]->ReadSample(In);
        for (int c = 0; c < Channels; ++c) {
          const auto ci = static_cast<size_t>(c);
          Sum[ci] = static_cast<float>(Sum[ci] + Gain[i] * In[ci]);
          if (std::fabs(Sum[ci]) > Peak) {
            Peak = std::fabs(Sum[ci]);
            const double Power = static_cast<double>(Sum[ci]) * Sum[ci];
            // A sum of 0.5 has the power 0.25, or -6.02 dB. Silence gets -999 because the
            // logarithm of 0 is not finite; Peak starts below zero so that even a silent first
            // sample sets MaxdB.
            Result.MaxdB = Power > 0 ? static_cast<float>(10 * std::log10(Power)) : -999.0f;
            if (Progress.Level) Progress.Level(Result.MaxdB);
          }
        }
      }
      bool Fits = true;
      for (int c = 0; c < Channels; ++c)
        Fits = Fits && SampleFitsWaveFormat(Sum[static_cast<size_t>(c)], WaveOutFormat);
      // Once set it stays set: later samples that fit are not written either, as the file would
      // have a gap.
      Overloaded = Overloaded || !Fits;
      if (Overloaded) continue;
      if (!Out->WriteSample(Sum)) {
        Result.ErrorString = WaveWriteFailedMessage(OutFileName);
        return Finish(false);
      }
    }
    if (Overloaded) {
      Result.ErrorString = MixOverloadMessage;
      if (Progress.Level) Progress.Level(Result.MaxdB);
      return Finish(false);
    }
    Complete = true;
  } catch (...) {
    // Removes the partial file before the exception goes on to the caller.
    Finish(false);
    throw;
  }
  return Finish(Complete);
}

}  // namespace telvo
