// Impulse responses from the recordings of a sweep measurement.

#include "measurement/ImpulseCapture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include <tbb/parallel_for.h>

#include "audio/WaveObject.h"
#include "auralisation/FftConvolution.h"
#include "auralisation/HeadphoneInverseFilter.h"
#include "core/Exceptions.h"
#include "measurement/CalibrationFiles.h"
#include "measurement/Resample.h"
#include "parameters/SignalRoutines.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

// Rounds to the nearest integer in the default rounding mode, where ties go to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double X) { return static_cast<int>(std::nearbyint(X)); }

std::string DefaultResponseName(const TCaptureSettings& S) {
  namespace fs = std::filesystem;
  std::string Base = "Impulse response file";
  if (!S.RoomBaseName.empty()) {
    const std::string Room = fs::path(S.RoomBaseName).filename().string();
    if (Room != "Statistics") Base = Room;
  }
  for (int n = 0;; ++n) {
    const std::string Name = Base + ".ImpRespFile" + std::to_string(n) + ".wav";
    if (!fs::exists(fs::path(S.Folder) / Name)) return Name;
  }
}

// The calibration record and the names that go with it into every saved response.
struct TResponseRecord {
  TCalibRecord CalibRecord;
  std::string CalibFileName;
  std::string WaveInDevice;
  std::string WaveOutDevice;
  std::string WaveInDeviceInverseFilter;
  std::string WaveOutDeviceInverseFilter;
};

// Writes samples A..B of the channels, times Gain, with the calibration record.
void WriteResponseFile(const std::string& FileName, const std::vector<const TCapturedChannel*>& Ch,
                       int A, int B, double Gain, double Rate, float Attenuation,
                       const TResponseRecord& Template) {
  // The samples go to a neighbouring file first, so an older response under FileName stays intact
  // until the new one is complete.
  const std::string Temporary = FileName + ".tmp";
  try {
    TWAveObject W(Temporary, TWAveObject::fmCreate);
    W.CalibRecordExists = true;
    W.CalibRecord = Template.CalibRecord;
    W.CalibFileName = Template.CalibFileName;
    W.WaveInDevice = Template.WaveInDevice;
    W.WaveOutDevice = Template.WaveOutDevice;
    W.WaveInDeviceInverseFilter = Template.WaveInDeviceInverseFilter;
    W.WaveOutDeviceInverseFilter = Template.WaveOutDeviceInverseFilter;
    W.CommentString.clear();
    // The header announces the number of frames that follow.
    if (!W.WriteHeader(RoundEven(Rate), static_cast<int>(Ch.size()), int64_t{B} - A + 1,
                       wav16bitPCM, Attenuation, false, 0))
      throw EWriteError("The header of " + FileName + " was refused");
    // Entries beyond the file's channels keep the zeros set here.
    TOneSamplePerchannel Frame{};
    for (int s = A; s <= B; ++s) {
      for (size_t j = 0; j < Ch.size(); ++j) {
        const auto& R = Ch[j]->Response;
        // The range A..B comes from the first channel, so a channel with a shorter response is
        // filled up with zeros instead of being read past its end.
        Frame[j] = s < static_cast<int>(R.size()) ? static_cast<float>(R[s] * Gain) : 0.0F;
      }
      if (!W.WriteSample(Frame)) throw EWriteError("Cannot write " + FileName);
    }
    // W goes out of scope with the try block, both here and when an exception is thrown, so the
    // file object is gone before the file is renamed or removed.
    W.Commit();
  } catch (...) {
    std::error_code Ec;
    std::filesystem::remove(Temporary, Ec);
    throw;
  }
  std::error_code Ec;
  std::filesystem::rename(Temporary, FileName, Ec);
  if (Ec) throw EWriteError("Cannot write " + FileName + ": " + Ec.message());
}

}  // namespace

TCaptureSettings CaptureSettingsFromSetup() {
  TCaptureSettings S;
  const auto& M = SetupParameters.Measurement;
  S.ExternalGain = M.ExternalGain;
  S.ReceiverTypeNo = static_cast<int32_t>(M.MicroPhoneReceiver);
  S.Temperature = M.MeasurementConditionsTemperature;
  S.RelativeHumidity = M.MeasurementConditionsRH;
  // A scale factor of 0 or below is not taken over. The default of 1 stays, which keeps the later
  // division by it valid.
  if (M.MeasurementConditionsScaleFactor > 0) S.ScaleFactor = M.MeasurementConditionsScaleFactor;
  S.AirConditionsDefined = M.AirConditionsDEfinedAtMeasurement;
  S.WaveOutDeviceInverseFilter = SetupStrings.WaveOutDeviceInverseFilter;
  S.WaveInDeviceInverseFilter = SetupStrings.WaveInDeviceInverseFilter;
  if (!S.WaveOutDeviceInverseFilter.empty())
    S.OutputFilterFile =
        GetMeasurementFiltersOutputFolder() + "/" + S.WaveOutDeviceInverseFilter + ".wav";
  if (!S.WaveInDeviceInverseFilter.empty())
    S.InputFilterFile = GetMeasurementFiltersInputFolder() + "/" + S.WaveInDeviceInverseFilter + ".wav";
  S.ActiveWaveInDevice = SetupStrings.WaveInDevice;
  S.ActiveWaveOutDevice = SetupStrings.WaveOutDevice;
  S.CalibrationFileName = SetupStrings.CalibrationFile;
  if (!S.CalibrationFileName.empty())
    S.CalibrationFile = CalibrationsFolder() + "/" + S.CalibrationFileName;
  return S;
}

TCaptureResult CaptureImpulseResponses(const std::vector<std::vector<double>>& Recordings,
                                       const TTveSignalSweep& Sweep,
                                       const TCaptureSettings& Settings) {
  TCaptureResult Result;
  const double InputRate = Sweep.SampleRate();
  // The correction of the measuring chain.
  const std::vector<double> OutFilter = ReadFilterFileAtRate(Settings.OutputFilterFile, InputRate);
  const std::vector<double> InFilter = ReadFilterFileAtRate(Settings.InputFilterFile, InputRate);
  std::vector<double> Correction;
  // Two filters in series act like their convolution, so each channel needs one filtering step.
  // With a single filter that one is used, and with none Correction stays empty and the step is
  // skipped.
  if (!OutFilter.empty() && !InFilter.empty()) Correction = FftConvolve(OutFilter, InFilter);
  else Correction = OutFilter.empty() ? InFilter : OutFilter;

  Result.Phi = 1;
  Result.Rate = InputRate;
  if (Settings.ForceOutputRate && Settings.ScaleFactor != 1 && Settings.ScaleFactor > 0 &&
      InputRate > 0) {
    // Phi converts sample counts at the input rate into counts of the saved response. With 48000
    // Hz in, 44100 Hz forced and scale factor 10 it is 0.091875, so 48000 samples become 4410.
    Result.Phi = Settings.ForcedRate / InputRate / Settings.ScaleFactor;
    Result.Rate = Settings.ForcedRate;
  }
  const int Pre = Sweep.PreSilenceLength();
  // Convolving with the inverse sweep delays the response by about the sweep length. Dropping U
  // samples, and not the full length, leaves the pre-silence in front: with a length of 100000 and
  // a pre-silence of 10000, U is 90000 and sample 100000 lands at index 10000, where the peak
  // search starts.
  const int U = std::max(0, Sweep.SweepLength() - Pre);
  // The channels are deconvolved side by side, each on its own: the inverse sweep's spectrum is
  // made once for all of them.
  size_t Longest = 0;
  for (const auto& Rec : Recordings) Longest = std::max(Longest, Rec.size());
  std::optional<TFftKernel> Inverse;
  // The kernel is laid out for the longest recording so that all channels can share it. Without
  // recordings or inverse sweep it stays empty, and the channels then end with no response and
  // Valid false.
  if (Longest > 0 && !Sweep.InvSequence().empty()) Inverse.emplace(Sweep.InvSequence(), Longest);
  // The elements must exist before the loop starts: each task writes to its own one, so no lock is
  // needed. Phi and Rate are set earlier because the tasks read them.
  Result.Channels.resize(Recordings.size());
  tbb::parallel_for(size_t(0), Recordings.size(), [&](size_t c) {
    TCapturedChannel& Ch = Result.Channels[c];
    const std::vector<double> C = Inverse ? Inverse->Convolve(Recordings[c]) : std::vector<double>();
    if (static_cast<int>(C.size()) > U) {
      Ch.Response.resize(C.size() - static_cast<size_t>(U));
      // The sign is turned here and turned back in the saved samples by the negative gain L in
      // CaptureAndSaveImpulseResponses. Changing one of the two alone would invert the polarity of
      // the files.
      for (size_t i = U; i < C.size(); ++i) Ch.Response[i - U] = -C[i];
    }
    if (!Correction.empty() && !Ch.Response.empty())
      Ch.Response = FftConvolve(Ch.Response, Correction);
    // Resampling has to follow the correction, because the filter files were read at the input
    // rate.
    if (Result.Phi != 1) Ch.Response = ResampleSignal(Ch.Response, Result.Phi);
    const int Length = static_cast<int>(Ch.Response.size());
    FindPeakInRange(Ch.Response, RoundEven(Pre * Result.Phi), Length - 1, Ch.PeakIndex, Ch.Peak);
    // A silent or non-finite response keeps Onset 0 and Valid false, and the division by the peak
    // below is never done with 0.
    if (Ch.Peak > 0 && std::isfinite(Ch.Peak)) {
      // 50 ms in samples, 2400 at 48000 Hz; the onset search begins that far ahead of the peak,
      // but not before sample 0.
      const int W = RoundEven(0.05 * Result.Rate);
      FindResponseOnset(Ch.Response, Length, W, std::max(Ch.PeakIndex - W, 0), Ch.PeakIndex,
                        Ch.Peak, 225 / Ch.Peak, -20, Ch.Onset);
      const auto [Min, Max] = std::minmax_element(Ch.Response.begin(), Ch.Response.end());
      // The peak was searched from the end of the pre-silence onwards, while this looks at the
      // whole response. A larger sample ahead of that point, say -0.8 against a peak of 0.5, means
      // that no proper direct sound was found.
      Ch.Valid = Ch.Peak >= std::max(std::fabs(*Min), *Max);
    }
  });
  return Result;
}

TCaptureOutcome CaptureAndSaveImpulseResponses(const std::vector<std::vector<double>>& Recordings,
                                               const TTveSignalSweep& Sweep,
                                               const TCaptureSettings& Settings,
                                               const TChooseSaveFile& ChooseFile) {
  TCaptureOutcome Outcome;
  try {
    // The file lists below hold pointers into R.Channels, so R has to stay alive and unchanged
    // until the last file is written.
    const TCaptureResult R = CaptureImpulseResponses(Recordings, Sweep, Settings);
    if (R.Channels.empty()) return Outcome;
    // Individual channels are judged one by one; the other types by channel 0.
    std::vector<std::vector<const TCapturedChannel*>> Files;
    if (Settings.IndividualChannels) {
      // One failed channel sets the message but does not keep the valid ones from being saved.
      for (const auto& Ch : R.Channels)
        if (Ch.Valid) Files.push_back({&Ch});
        else Outcome.Message = CaptureFailedMessage;
    } else if (R.Channels.front().Valid) {
      // Once channel 0 is valid the others go into the file whatever their own Valid says.
      Files.emplace_back();
      for (const auto& Ch : R.Channels) Files.back().push_back(&Ch);
    } else {
      Outcome.Message = CaptureFailedMessage;
    }

    const double Phi = R.Phi;
    for (size_t v = 0; v < Files.size(); ++v) {
      const auto& Ch = Files[v];
      std::string Title = "Save impulse response (" + Settings.InputTypeName + ")";
      // The numbers count the files to be saved, not the recorded inputs: with one of three
      // channels invalid the titles read 1/2 and 2/2.
      if (Settings.IndividualChannels)
        Title += " - Channel: " + std::to_string(v + 1) + "/" + std::to_string(Files.size());
      double P = 0;
      // The largest peak sets one gain for the whole file, which keeps the balance between
      // channels: peaks of 0.5 and 0.25 are stored as 1 and 0.5. P is above 0 because a valid
      // channel is among them.
      for (const auto* C : Ch) P = std::max(P, C->Peak);
      // The first channel's onset cuts all channels at the same place, so time differences between
      // them survive.
      const int O = Ch.front()->Onset;
      const double L = -1 / P;
      // Both ends are included and kept within the response. With onset 12000, pre-silence 10000,
      // post-silence 48000 and Phi 1, samples 2000 to 60000 are written, which makes 58001 frames.
      const int A = std::max(O - RoundEven(Sweep.PreSilenceLength() * Phi), 0);
      const int B = std::min(static_cast<int>(Ch.front()->Response.size()) - 1,
                             O + RoundEven(Sweep.PostSilenceLength() * Phi));

      std::string Chosen = ChooseFile ? ChooseFile(Title, DefaultResponseName(Settings), Settings.Folder)
                                      : std::string();
      // An empty name skips this file alone; the next one is still offered.
      if (Chosen.empty()) continue;
      Chosen = std::filesystem::path(Chosen).replace_extension(".wav").string();

      TCalibrationSettings Cal;
      ReadCalibrationFile(Settings.CalibrationFile, Cal);
      TResponseRecord Template;
      TCalibRecord& Rec = Template.CalibRecord;
      // Without calibration the four values used below are overwritten from a second settings
      // object, so those of the calibration file do not reach the record.
      if (Settings.Calibration) {
        Template.CalibFileName = Settings.CalibrationFileName;
      } else {
        Template.CalibFileName.clear();
        TCalibrationSettings Missing;
        ReadCalibrationFile(std::string(), Missing);
        Cal.SPLAdjustments = Missing.SPLAdjustments;
        Cal.Fig8Adjustments = Missing.Fig8Adjustments;
        Cal.GCalib = Missing.GCalib;
        Cal.Fig8 = Missing.Fig8;
        Rec.Dummy = 0;
      }
      Rec.ExternalGainAtMeasurement = static_cast<float>(Settings.ExternalGain);
      for (int k = 0; k < 8; ++k) {
        Rec.SPLRefs[k] = Cal.SPLAdjustments[k];
        Rec.SPLFig8Refs[k] = Cal.Fig8Adjustments[k];
        Rec.SweepBandCorrection[k] = Sweep.SpectrumCorr(k + 1);
      }
      Rec.CalibG = Cal.GCalib;
      Rec.CalibFigure8 = Cal.Fig8;
      Template.WaveInDevice = Settings.ActiveWaveInDevice;
      Template.WaveOutDevice = Settings.ActiveWaveOutDevice;
      Template.WaveInDeviceInverseFilter = Settings.WaveInDeviceInverseFilter;
      Template.WaveOutDeviceInverseFilter = Settings.WaveOutDeviceInverseFilter;
      Rec.ReceiverTypeNo = Settings.ReceiverTypeNo;
      // Lengths are stored in samples of the saved response, hence the factor Phi.
      Rec.SweepLengthInSamples = RoundEven(Sweep.SweepLength() * Phi);
      Rec.PredecayInSamples = RoundEven(Sweep.PreSilenceLength() * Phi);
      Rec.CurrentSweepGain = static_cast<float>(Settings.CurrentSweepGain);
      Rec.SweepSlope = Sweep.SlopeIndB();
      Rec.MeasurementConditionsTemperature = Settings.Temperature;
      Rec.MeasurementConditionsRH = Settings.RelativeHumidity;
      Rec.MeasurementConditionsScaleFactor = Settings.ScaleFactor;
      Rec.AirConditionsDefinedAtMeasurement = Settings.AirConditionsDefined;
      Rec.FirstBandFreq = Settings.FirstBandFreq;
      Rec.LastBandFreq = Settings.LastBandFreq;
      // Both gains turn from dB into factors: 20 dB and -20 dB give 10 x 0.1 = 1. L is part of the
      // product, so dividing a stored sample by this factor, as TImpAverage::LoadFiles does,
      // cancels the normalisation together with its sign.
      const auto Attenuation = static_cast<float>(std::pow(10.0, Settings.ExternalGain / 20) *
                                                  std::pow(10.0, Settings.CurrentSweepGain / 20) *
                                                  L / Sweep.IRScale());
      WriteResponseFile(Chosen, Ch, A, B, L, R.Rate, Attenuation, Template);
      // Entered right after writing, so the file stays listed even if opening its window or a
      // later file raises.
      Outcome.SavedFiles.push_back(Chosen);
      // The measured-response window shows each response (its opener is installed by the main
      // window).
      OpenMeasuredResponse(Chosen, Settings.ParameterFile);
    }
  } catch (const std::exception& E) {
    // A capture that fails ends without a message; the reason is kept for the log.
    Outcome.Error = E.what();
  }
  return Outcome;
}

}  // namespace telvo
