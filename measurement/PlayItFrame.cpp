/*
 * Prepares a playable wave file from a measured response, convolves a dry signal with it on
 * request, and hands the result to a player. Play drives the work: it brings an ambisonic response
 * to the HRTF set's rate, calls Prepare when the prepared response is out of date, and then either
 * plays that response or matches the rates, convolves and rescales. The steps pass their results
 * on as files, with ImpulseRespFileName naming the current one. Whatever changes the prepared
 * response must clear ImpulseREsponseUpToDate, or Play reuses the old file.
 */
#include "measurement/PlayItFrame.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "auralisation/FirstOrderAmbisonics.h"
#include "auralisation/HRTFFiles.h"
#include "auralisation/HeadphoneFilter.h"
#include "auralisation/HeadphoneInverseFilter.h"
#include "auralisation/OfflineConvolution.h"
#include "auralisation/ReadPlainHRTF.h"
#include "core/Exceptions.h"
#include "jobs/WaveMatrix.h"
#include "measurement/Resample.h"
#include "parameters/SignalRoutines.h"
#include "setup/ExternalPrograms.h"
#include "setup/ProgramSetup.h"

namespace telvo {
namespace fs = std::filesystem;
namespace {

// Writes the channels (full scale 1) as 16-bit PCM with the attenuation factor and mask given.
void WriteChannels(const std::string& FileName, const std::vector<std::vector<double>>& Ch,
                   int32_t Rate, float Attenuation, uint32_t Mask) {
  // The samples go to a temporary name first, and the inner block destroys the wave object before
  // the rename, so a failed write leaves an existing FileName as it was. The length comes from the
  // first channel; the others must hold at least as many samples.
  const std::string Temporary = FileName + ".tmp";
  {
    TWAveObject W(Temporary, TWAveObject::fmCreate);
    const std::size_t N = Ch.empty() ? 0 : Ch[0].size();
    if (!W.WriteHeader(Rate, static_cast<int>(Ch.size()), static_cast<int64_t>(N), wav16bitPCM,
                       Attenuation, false, Mask))
      throw EWriteError(WaveWriteFailedMessage(FileName));
    TOneSamplePerchannel F{};
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t c = 0; c < Ch.size(); ++c)
        F[c] = static_cast<float>(std::clamp(Ch[c][i] * Attenuation, -1.0, 1.0));
      if (!W.WriteSample(F)) throw EWriteError(WaveWriteFailedMessage(FileName));
    }
    W.Commit();
  }
  fs::rename(Temporary, FileName);
}

// A whole wave file in memory. The samples may lie beyond 1: a stored 0.8 with an attenuation
// factor of 0.5 becomes 1.6.
struct TWave {
  std::vector<std::vector<double>> Ch;  // divided by the attenuation factor
  int32_t Rate = 0;
  float Attenuation = 1;
  uint32_t Mask = 0;
  TCalibRecord Calib;
};

TWave ReadWave(const std::string& FileName) {
  TWAveObject W(FileName, TWAveObject::fmOpenRead);
  if (!W.ReadHeader()) throw EReadError("Cannot read " + FileName);
  TWave Out;
  Out.Rate = W.SampleRate();
  Out.Attenuation = W.AttenuationFactor;
  Out.Mask = W.ChannelMask();
  Out.Calib = W.CalibRecord;
  const int C = W.NChannels();
  const auto N = static_cast<std::size_t>(W.NSamples());
  Out.Ch.assign(static_cast<std::size_t>(C), std::vector<double>(N));
  // A factor of 0 yields silence instead of a division by zero.
  const double Scale = Out.Attenuation != 0 ? 1.0 / Out.Attenuation : 0.0;
  TOneSamplePerchannel F{};
  for (std::size_t i = 0; i < N; ++i) {
    W.ReadSample(F);
    for (int c = 0; c < C; ++c) Out.Ch[static_cast<std::size_t>(c)][i] = F[c] * Scale;
  }
  return Out;
}

}  // namespace

// Cuts out the text between the two markers: "X_SRate44100_Oct_PPrHRTF" becomes
// "X_SRate44100_PPrHRTF". The second search starts behind the first marker's own underscore, so a
// name that is already plain comes back unchanged, as does one lacking either marker.
std::string PlainHRTFNameOf(const std::string& FilteredName) {
  const std::string From = "SRate44100_", To = "_PPrHRTF";
  const std::size_t A = FilteredName.find(From);
  if (A == std::string::npos) return FilteredName;
  const std::size_t B = FilteredName.find(To, A + From.size());
  if (B == std::string::npos) return FilteredName;
  return FilteredName.substr(0, A + From.size()) + FilteredName.substr(B + 1);
}

std::string PerUserTemporaryFolder() {
  // The program's data folder is the user's own; its "Temp" keeps the working files.
  const fs::path P = fs::path(GetCommonDataFolder()) / "Temp";
  // Both calls report through Ec, which is not looked at, so the path is returned even when the
  // folder could not be made; the trouble then shows at the first write into it.
  std::error_code Ec;
  fs::create_directories(P, Ec);
  fs::permissions(P, fs::perms::owner_all, fs::perm_options::replace, Ec);
  return P.string();
}

// The file is read completely before it is renamed ("a.wav" to "a.DELETE.wav"), and the converted
// samples are then written under the old name. A peak of 1.25 with an attenuation factor of 1
// gives a new factor of 0.8; with a factor of 0.5 the peak fits and the factor stays.
bool ConvertWaveFileRate(const std::string& FileName, int32_t Rate) {
  TWave In = ReadWave(FileName);
  if (In.Rate == Rate || Rate <= 0) return false;
  const std::string Copy = fs::path(FileName).replace_extension("DELETE.wav").string();
  std::error_code Ec;
  fs::remove(Copy, Ec);
  fs::rename(FileName, Copy);
  const double Factor = static_cast<double>(Rate) / In.Rate;
  for (auto& C : In.Ch) C = ResampleSignal(C, Factor);
  double Peak = 0;
  for (const auto& C : In.Ch)
    for (const double V : C) Peak = std::max(Peak, std::fabs(V));
  // The converted samples may overshoot full scale: the attenuation factor takes them back.
  const float Att = Peak * In.Attenuation > 1 ? static_cast<float>(1 / Peak) : In.Attenuation;
  WriteChannels(FileName, In.Ch, Rate, Att, In.Mask);
  fs::remove(Copy, Ec);
  return true;
}

void TShowWaveConvolution::SetImpulseResponseType(TMicroPhoneReceiver Type) {
  ImpulseREsponseUpToDate = false;
  StopExternalPlayer();
  FIRType = Type;
}

std::string TShowWaveConvolution::Name() const {
  return fs::path(FWaveFileNamePure).stem().string();
}

// Builds the file that ImpulseRespFileName names, by receiver type, and returns false with
// Out.Error set when an ambisonic response cannot be rendered. Read and write errors outside that
// branch leave as exceptions, which Play turns into the error text.
bool TShowWaveConvolution::Prepare(TOutcome& Out) {
  const std::string Folder = OutputFolder.empty() ? PerUserTemporaryFolder() : OutputFolder;
  const std::string Base = (fs::path(Folder) / Name()).string();
  TWave Shown = ReadWave(FWaveFileNamePure);
  switch (FIRType) {
    case mrOmni:
    case mrOmniAnd8:
      if (FIRType == mrOmni && Shown.Ch.size() == 1) {
        ImpulseRespFileName = FWaveFileNamePure;
      } else {
        ImpulseRespFileName = Base + "Mono" + ".wav";
        WriteChannels(ImpulseRespFileName, {Shown.Ch[0]}, Shown.Rate, 1, Shown.Mask);
      }
      break;
    case mrBinaural:
      ImpulseRespFileName = FWaveFileNamePure;
      break;
    case mrFirstOrderAmbisonics: {
      if (Shown.Ch.size() < 4) {
        Out.Error = "failed!";
        return false;
      }
      std::string Error;
      auto Set = TReadPlainHRTF::Create(HRTFFile, Error);
      if (!Set) {
        Out.Error = "HRTF file not found!";
        return false;
      }
      try {
        std::vector<double>& W = Shown.Ch[0];
        for (double& V : W) V *= std::numbers::sqrt2;
        const int32_t Predecay = Shown.Calib.PredecayInSamples;  // packed: copied, not bound
        const int Pre = std::max(Predecay, 0);
        const int N = static_cast<int>(W.size());
        int Peak = Pre;
        double PeakValue = 0;
        // The search skips the predecay and the last tenth of what follows it: with Pre = 0 and N
        // = 48001 it ends at 43200.
        FindPeakInRange(W, Pre, static_cast<int>(std::nearbyint(Pre + 0.9 * (N - Pre - 1))), Peak,
                        PeakValue);
        int Onset = Peak;
        FindResponseOnset(W, N, static_cast<int>(0.001 * Shown.Rate) + 1, Pre, Peak, PeakValue,
                          32768, -20, Onset);
        auto A = TFirstOrderAmbisonics::Create(W, Shown.Ch[1], Shown.Ch[2], Shown.Ch[3],
                                               Shown.Rate, Onset, Peak, true, Error);
        if (!A) {
          Out.Error = "failed!";
          return false;
        }
        auto Wrap = [](double Deg) { return std::remainder(Deg, 360.0); };
        // Taken before Rotate, so that the angles describe the measurement and not the chosen
        // orientation. Wrap brings the azimuth into -180 .. 180: a direct sound at 270 degrees
        // wraps to -90 and is stored as 90.
        OriginalAzimuth = -static_cast<int>(std::nearbyint(Wrap(A->AzimuthDirect() * 180 / M_PI)));
        OriginalElevation = -static_cast<int>(std::nearbyint(A->ElevationDirect() * 180 / M_PI));
        OriginalKnown = true;
        A->Rotate(Azimuth * M_PI / 180, Elevation * M_PI / 180);
        std::vector<double> L, Rt;
        A->BFormatToBinaural(*Set, L, Rt);
        // Both ears are divided by one common peak, which keeps the level difference between them:
        // peaks of 0.5 and 0.25 become 1 and 0.5.
        double Peak2 = 0;
        for (const double V : L) Peak2 = std::max(Peak2, std::fabs(V));
        for (const double V : Rt) Peak2 = std::max(Peak2, std::fabs(V));
        if (Peak2 > 0)
          for (auto* C : {&L, &Rt})
            for (double& V : *C) V /= Peak2;
        ImpulseRespFileName = Base + "Binaural" + ".wav";
        WriteChannels(ImpulseRespFileName, {L, Rt}, Shown.Rate, 1, Shown.Mask);
      } catch (const std::exception&) {
        Out.Error = "failed!";
        return false;
      }
      break;
    }
  }
  // Headphone equalisation of binaural responses: always of the response as handed over, into a
  // working file of the output folder.
  const int32_t SignalRate = GetWaveFileSampleRate(AnechoicFileName + ".wav");
  // A binaural measurement is equalised only when its rate equals the dry signal's; an ambisonic
  // rendering is equalised at either rate.
  if (!HeadphoneFile.empty() &&
      (FIRType == mrFirstOrderAmbisonics || (FIRType == mrBinaural && Shown.Rate == SignalRate))) {
    TWave B = ReadWave(ImpulseRespFileName);
    if (B.Ch.size() >= 2) {
      if (!fs::exists(HeadphoneInverseFilterName(HeadphoneFile)))
        MakeHeadphoneInverseFilterFile(HeadphoneFile);
      ApplyHeadphoneInverseFilter(B.Ch[0], B.Ch[1], HeadphoneFile);
      ImpulseRespFileName = Base + "Headphone" + ".wav";
      double Peak = 0;
      for (std::size_t c = 0; c < 2; ++c)
        for (const double V : B.Ch[c]) Peak = std::max(Peak, std::fabs(V) * B.Attenuation);
      // Peak is the level as it would be stored. With a largest value of 4 and a factor of 0.5 it
      // is 2, so the factor drops to 0.25 and that sample lands on 1.
      const float Att = Peak > 1 ? static_cast<float>(B.Attenuation / Peak) : B.Attenuation;
      WriteChannels(ImpulseRespFileName, {B.Ch[0], B.Ch[1]}, B.Rate, Att, B.Mask);
    }
  }
  return true;
}

TShowWaveConvolution::TOutcome TShowWaveConvolution::Play(bool Convolve) {
  TOutcome Out;
  StopExternalPlayer();
  if (FIRType == mrFirstOrderAmbisonics && !fs::exists(HRTFFile)) {
    Out.Error = "Selected HRTF not found!";
    return Out;
  }
  if (FWaveFileNamePure.empty()) {
    Out.Error = "no valid impulse response";
    return Out;
  }
  const std::string Folder = OutputFolder.empty() ? PerUserTemporaryFolder() : OutputFolder;
  const std::string Temp = (fs::path(Folder) / (Name() + "Convolution" + "temp" + ".wav")).string();
  const std::string Final = (fs::path(Folder) / (Name() + "Convolution" + ".wav")).string();
  try {
    if (FIRType == mrFirstOrderAmbisonics) {
      // The response has to be at the set's rate before Prepare renders it with the set, so this
      // step comes first.
      const int32_t HRTFRate = GetPlainHRTFSampleRate(HRTFFile);
      if (HRTFRate > 0 && ConvertWaveFileRate(FWaveFileNamePure, HRTFRate)) ++ConversionsDone;
    }
    if (!ImpulseREsponseUpToDate) {
      ImpulseREsponseUpToDate = true;
      if (!Prepare(Out)) {
        ImpulseREsponseUpToDate = false;
        return Out;
      }
    }
    ModeText = FIRType == mrBinaural || FIRType == mrFirstOrderAmbisonics ? "(binaural playback)"
                                                                           : "(mono playback)";
    auto PlayFile = [&](const std::string& F, const std::string& Title) {
      Out.Played = F;
      if (Player)
        Player(F, Title, ModeText);
      else
        PlayWaveFile(F, Title, ModeText);
    };
    if (!Convolve) {
      Out.Ok = true;
      PlayFile(ImpulseRespFileName, "Playing Impulse response");
      return Out;
    }
    const int32_t SignalRate = GetWaveFileSampleRate(AnechoicFileName + ".wav");
    // ImpulseRespFileName stays on the converted file, so the next Play finds equal rates and
    // skips the conversion until Prepare runs again or the signal's rate changes.
    if (SignalRate > 0 && SignalRate != GetWaveFileSampleRate(ImpulseRespFileName)) {
      // Never convert the measured response itself: a working copy takes the signal's rate.
      if (ImpulseRespFileName == FWaveFileNamePure) {
        const std::string Copy = (fs::path(Folder) / (Name() + "Rate" + ".wav")).string();
        fs::copy_file(ImpulseRespFileName, Copy, fs::copy_options::overwrite_existing);
        ImpulseRespFileName = Copy;
      }
      if (ConvertWaveFileRate(ImpulseRespFileName, SignalRate)) ++ConversionsDone;
    }
    TConvolutionRequest Q;
    Q.WaveInSignalFile = AnechoicFileName + ".wav";
    Q.WaveOutFileName = Temp;
    Q.BinauralFileName = ImpulseRespFileName;
    // Float samples can hold values beyond full scale until the gain below has been applied.
    Q.WaveOutFormat = wav32IEEEfloat;
    Q.ApplyFFTNormalization = true;
    const TConvolutionOutcome C = ConvolveSignalWithImpulseResponse(Q, {}, nullptr);
    if (!C.Ok) {
      Out.Error = C.ErrorString;
      return Out;
    }
    TWave T = ReadWave(Temp);
    // Takes MaxdB to 0 dB: 6 dB gives a gain of about 0.5, and -12 dB one of about 4.
    const double Gain = 1 / std::pow(10.0, C.MaxdB / 20);
    for (auto& Ch : T.Ch)
      for (double& V : Ch) V *= Gain;
    WriteChannels(Final, T.Ch, T.Rate, T.Attenuation, T.Mask);
    std::error_code Ec;
    fs::remove(Temp, Ec);
    Out.Ok = true;
    PlayFile(Final, "Playing Convolution");
  } catch (const std::exception& E) {
    Out.Error = E.what();
  }
  return Out;
}

}  // namespace telvo
