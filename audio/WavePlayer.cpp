/*
 * Plays a whole wave file from memory: Load reads it into interleaved floats and opens an output
 * device, whose thread then calls Render to fill block after block. The window's thread steers
 * Render through atomics and no lock guards the samples, so they must stay unchanged while a
 * device is open. A seek is posted in FSeekTo and taken by Render, which reports back through
 * FPosition and clears FPlaying at the end. Play does nothing until Load has succeeded, because
 * FDevice is set only then.
 */
#include "audio/WavePlayer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include "audio/WaveObject.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"

namespace telvo {

namespace {

constexpr uint16_t ReadShared = TWAveObject::fmOpenRead | TWAveObject::fmShareDenyWrite;
// More samples than this (1 GB of floats) are not loaded for playing.
constexpr int64_t MaxPlayerSamples = int64_t{1} << 28;
constexpr int PlayerBlockFrames = 512;

// Tests' answer to the question of an output device; empty: the sound system's.
std::function<bool()> SoundOutputLookUp;

}  // namespace

bool SoundOutputDeviceFound() {
  if (SoundOutputLookUp) return SoundOutputLookUp();
  return !platform::AudioOutputDeviceNames().empty();
}

// The swap leaves the previous look-up in the parameter, so a test can pass the returned value
// back in to undo its change.
std::function<bool()> SetSoundOutputLookUp(std::function<bool()> LookUp) {
  std::swap(SoundOutputLookUp, LookUp);
  return LookUp;
}

bool SoundOutputReady(bool OutsidePlayer) {
  if (OutsidePlayer || SoundOutputDeviceFound()) return true;
  ShowMessageDlg(platform::NoSoundOutputDevice, TMsgDlgType::mtError, mbOK);
  return false;
}

// Volume 8000 gives 10^(-1) = 0.1, that is -20 dB. Volume 0 gives 10^(-5), very quiet but not
// zero; full muting comes from FSilent.
double PlayerVolumeToGain(int Volume) {
  return std::pow(10.0, (std::clamp(Volume, 0, PlayerFullVolume) - PlayerFullVolume) / 2000.0);
}

// The -1 for a missing file has magnitude 1, so DenormalizeGainIndB turns it into 0 dB and Load
// can go on to its own message.
float PlayerAttenuationFactor(const std::string& FileName) {
  std::error_code Ec;
  if (!std::filesystem::exists(FileName, Ec)) return -1;
  TWAveObject Wave(FileName, ReadShared);
  if (!Wave.ReadHeader()) throw std::runtime_error("Unable to read the wave file " + FileName);
  return Wave.AttenuationFactor < -30 ? 1.0f : Wave.AttenuationFactor;
}

// A factor of 0.5 gives 20 lg 2 = 6.02 dB and one of 2 gives -6.02 dB; the sign of the factor has
// no effect.
float DenormalizeGainIndB(float Factor) {
  return static_cast<float>(20.0 * std::log10(1.0 / std::fabs(static_cast<double>(Factor))));
}

int DenormalizeUnits(float GainIndB) { return static_cast<int>(std::lround(GainIndB * 100.0)); }

int PlayerWindowWidth(float GainIndB) {
  if (GainIndB == 0) return 477;
  return GainIndB > 0 ? 973 : 778;
}

std::string PlayerStatusText(int64_t PositionMs, int64_t DurationMs) {
  return "Position: " + SecondsToMinSecHundredths(static_cast<float>(PositionMs) / 1000.0f) +
         " Duration: " + SecondsToMinSecHundredths(static_cast<float>(DurationMs) / 1000.0f);
}

TWavePlayer::TWavePlayer(platform::TAudioDeviceFactory DeviceFactory)
    : FDeviceFactory(std::move(DeviceFactory)) {}

TWavePlayer::~TWavePlayer() { Clear(); }

void TWavePlayer::Clear() {
  FPlaying = false;
  // The device is closed before the samples are released, because its thread reads them in Render.
  if (FDevice) FDevice->Close();
  FDevice.reset();
  FSamples.clear();
  FSamples.shrink_to_fit();
  FChannels = 0;
  FSampleRate = 0;
  FPosition = 0;
  FRenderPosition = 0;
  FSeekTo = -1;
  FSilent = false;
}

TPlayerLoad TWavePlayer::Load(const std::string& FileName) {
  Clear();
  FFileName = FileName;
  TPlayerLoad Result;
  float Factor = -1;
  try {
    Factor = PlayerAttenuationFactor(FileName);
  } catch (const std::exception& E) {
    Result.Message = E.what();
    return Result;
  }
  Result.GainIndB = DenormalizeGainIndB(Factor);
  if (!std::isfinite(Result.GainIndB)) {
    // A silent point response is stored with the factor 0; there is no level to restore.
    Result.GainIndB = 0;
    Result.Silent = true;
    FSilent = true;
    Result.Message = "The wave file " + FileName +
                     " holds only silence (its level factor is 0); it is played silently.";
  }
  std::error_code Ec;
  // A file may itself hold the factor -1, so the value alone does not prove that the file is
  // missing.
  if (Factor == -1 && !std::filesystem::exists(FileName, Ec)) {
    Result.Message = "Unable to play " + FileName + ": the file does not exist.";
    return Result;
  }
  try {
    TWAveObject Wave(FileName, ReadShared);
    if (!Wave.ReadHeader()) throw std::runtime_error("Unable to read the wave file " + FileName);
    const int64_t N = Wave.NSamples();
    const int C = Wave.NChannels();
    // The limit counts the samples of all channels together: a stereo file may have 2^27 frames,
    // about 46 minutes at 48 kHz.
    if (C <= 0 || Wave.SampleRate() <= 0 || N < 0 || N * C > MaxPlayerSamples)
      throw std::runtime_error("The wave file " + FileName + " is too long or has no sound to play.");
    // Reading goes into a local vector, so the members are filled only after the last frame was
    // read without an error.
    std::vector<float> Samples(static_cast<size_t>(N * C));
    TOneSamplePerchannel Frame{};
    for (int64_t I = 0; I < N; ++I) {
      Wave.ReadSample(Frame);
      std::copy_n(Frame.begin(), C, Samples.begin() + I * C);
    }
    FSamples = std::move(Samples);
    FChannels = C;
    FSampleRate = Wave.SampleRate();
  } catch (const std::exception& E) {
    Clear();
    Result.Message = E.what();
    return Result;
  }
  // Without a device the file stays loaded: its length is still shown, it just cannot sound.
  auto Device = FDeviceFactory ? FDeviceFactory() : nullptr;
  if (!Device) {
    Result.Message = std::string(platform::NoSoundOutputDevice) + " " + FileName + " cannot be played.";
    return Result;
  }
  platform::TAudioStreamParameters P;
  P.SampleRate = FSampleRate;
  P.OutputChannels = FChannels;
  P.FramesPerBlock = PlayerBlockFrames;
  // The samples, channel count and rate are in place before Open, since the callback needs them.
  // It holds this object's address, so the device must be closed before the object goes, which the
  // destructor does through Clear.
  if (std::string Error = Device->Open(P, [this](const float*, float* Out, int Frames) {
        Render(Out, Frames);
      });
      !Error.empty()) {
    Result.Message = "The sound output device cannot play " + FileName + ": " + Error;
    return Result;
  }
  FDevice = std::move(Device);
  Result.Ok = true;
  return Result;
}

// Each frame is either copied with the gain or written as silence, so all Count frames are filled.
// The gain is taken once, so a volume change is heard from the next block on.
void TWavePlayer::Render(float* Out, int Count) {
  const int64_t N = Frames();
  const size_t C = static_cast<size_t>(FChannels);
  const float Gain = FSilent ? 0.0f : FGain.load();
  int64_t Pos = FRenderPosition;
  // The exchange takes the request and clears it in one atomic step, so a seek posted right after
  // it is kept for later.
  if (const int64_t To = FSeekTo.exchange(-1); To >= 0) Pos = To;
  for (int F = 0; F < Count; ++F, Out += C) {
    if (FPlaying.load() && Pos >= N) {
      // Play may post its seek to 0 and set FPlaying after the check before this loop; without
      // this second look the old end position would stop the playback at once.
      if (const int64_t To = FSeekTo.exchange(-1); To >= 0) {
        Pos = To;  // asked for just now, with the restart at the end
      } else if (FRepeat.load() && N > 0) {
        Pos = 0;
      } else {
        // The position is in place before the player reports that it stopped.
        FPosition = Pos;
        FPlaying = false;
      }
    }
    if (!FPlaying.load() || Pos >= N) {
      std::fill_n(Out, C, 0.0f);
      continue;
    }
    const float* In = FSamples.data() + Pos * static_cast<int64_t>(C);
    for (size_t K = 0; K < C; ++K) Out[K] = In[K] * Gain;
    ++Pos;
  }
  FRenderPosition = Pos;
  // A seek asked for meanwhile shows its own position until the next block takes it.
  if (FSeekTo.load() < 0) FPosition = Pos;
}

// The seek is posted before FPlaying is set, so that Render, finding the player playing at the
// end, also finds the new position. Pause leaves the device running, hence the test before Start.
void TWavePlayer::Play() {
  if (!FDevice) return;
  if (FPosition.load() >= Frames()) SeekFrames(0);
  FPlaying = true;
  if (!FDevice->IsActive()) FDevice->Start();
}

void TWavePlayer::Pause() { FPlaying = false; }

void TWavePlayer::Back() {
  const int64_t Step = std::llrint(static_cast<double>(DurationMs()) / 10.0);
  SetPositionMs(std::max<int64_t>(PositionMs() - Step, 0));
  Play();
}

// With 50 s of sound the step is 5 s: from 47 s the target of 52 s lies past the end and becomes
// 0. A target of exactly 50 s is the end itself, from which Play also restarts.
void TWavePlayer::Forward() {
  const int64_t Step = std::llrint(static_cast<double>(DurationMs()) / 10.0);
  const int64_t To = PositionMs() + Step;
  SetPositionMs(To > DurationMs() ? 0 : To);
  Play();
}

void TWavePlayer::SetRepeat(bool Repeat) {
  FRepeat = Repeat;
  if (Repeat && FPosition.load() >= Frames()) SeekFrames(0);
}

int64_t TWavePlayer::PositionMs() const {
  return FSampleRate > 0 ? FPosition.load() * 1000 / FSampleRate : 0;
}

int64_t TWavePlayer::DurationMs() const { return FSampleRate > 0 ? Frames() * 1000 / FSampleRate : 0; }

void TWavePlayer::SetPositionMs(int64_t Ms) {
  if (FSampleRate <= 0) return;
  const int64_t F = std::llround(static_cast<double>(Ms) * FSampleRate / 1000.0);
  SeekFrames(std::clamp<int64_t>(F, 0, Frames()));
}

// FPosition is set here too, so that the window and Play see the new position although Render has
// not taken the request yet.
void TWavePlayer::SeekFrames(int64_t Frame) {
  FPosition = Frame;
  FSeekTo = Frame;
}

void TWavePlayer::SetVolume(int Volume) {
  FVolume = std::clamp(Volume, 0, PlayerFullVolume);
  FGain = static_cast<float>(PlayerVolumeToGain(FVolume));
}

// At volume 9800 a raise by 602 units wants 10402, is cut to 10000 and returns true. The 64-bit
// sum cannot overflow.
bool TWavePlayer::RaiseVolume(int Units) {
  const int64_t Wanted = int64_t{FVolume} + Units;
  SetVolume(static_cast<int>(std::clamp<int64_t>(Wanted, 0, PlayerFullVolume)));
  return Wanted > PlayerFullVolume;
}

TWavePlayer::TCopyResult TWavePlayer::CopyTo(const std::string& Dest,
                                             const std::function<bool()>& Confirm) const {
  std::error_code Ec;
  // This comparison comes before the erase below, which would otherwise delete the source itself;
  // equivalent also recognises the same file under another path.
  if (Dest.empty() || Dest == FFileName || std::filesystem::equivalent(Dest, FFileName, Ec))
    return TCopyResult::SameFile;
  if (std::filesystem::exists(Dest, Ec)) {
    if (!Confirm || !Confirm()) return TCopyResult::Kept;
    EraseFileQuiet(Dest);
  }
  return CopyFileTo(FFileName, Dest) ? TCopyResult::Copied : TCopyResult::Failed;
}

}  // namespace telvo
