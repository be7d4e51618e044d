/*
 * Loads a measured impulse response and turns it into band curves, parameter texts, intensity
 * vectors and new wave files. LoadFile has to come first: it fills R with the scaled channels,
 * calibration gains, onset and end, and then Derive fills Results. The curve and text methods only
 * read that state, apart from the ambisonic object, which is made on first need and kept. The
 * manual onset and truncation commands change R, flag the touched bands in Results.UpdateBands and
 * set SaveEnabled, but leave the call of Derive to their caller. SaveResponse stores those manual
 * values in the calibration record of the file.
 */
#include "measurement/ShowWaveModel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>

#include "auralisation/FftConvolution.h"
#include "auralisation/FilterDesign.h"
#include "auralisation/FirstOrderAmbisonics.h"
#include "calc/DecayRoutines.h"
#include "core/Exceptions.h"
#include "core/TextHelpers.h"
#include "jobs/PointResponseView.h"
#include "measurement/CalibrationFiles.h"
#include "measurement/DecayAnalysis.h"
#include "measurement/MeasuredParametersFile.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/QuvFilters.h"
#include "parameters/SignalRoutines.h"
#include "parameters/ViewParameterSet.h"
#include "platform/FileResolver.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/ProgramSetup.h"

namespace telvo {
namespace fs = std::filesystem;
namespace {

// Converts a power to decibels: 0.01 gives -20. Zero, negative and NaN input gives -9990, a finite
// level that the chart code can lift to its floor.
double Lg(double X) { return X > 0 ? 10 * std::log10(X) : -9990.0; }

std::string Freq(int Band) { return std::to_string(OctaveBandFrequencies[Band]); }

// Bands above 8 (third-octave steps) have no analysis of their own: they show the broad band.
int AnalysedBand(int Band) { return Band >= 1 && Band <= 8 ? Band : 0; }

std::unique_ptr<TTelvoParametersDefinitions> MakeDefinitions(TParamParserState State,
                                                             const std::string& File) {
  return std::make_unique<TTelvoParametersDefinitions>(State, File);
}

}  // namespace

// Values that would break the analysis are replaced here: a resolution that is not positive
// becomes 1 ms, a noise window that is not positive becomes 10 ms, and a trigger level that is not
// below zero becomes -20 dB.
TShowWaveSettings TShowWaveSettings::Current(bool UseRoom) {
  TShowWaveSettings S;
  const TMeasurement& M = SetupParameters.Measurement;
  S.ResolutionMs = M.ImpulseResponseResolutionInMs > 0 ? M.ImpulseResponseResolutionInMs : 1;
  S.BackGroundNoise = M.BackGroundNoise;
  S.SourcePower = M.MeasurementSourcePower;
  S.NoiseFloorWindowLength = M.NoiseFloorWindowLength > 0 ? M.NoiseFloorWindowLength : 10;
  S.TriggerLevel = M.TriggerLevel < 0 ? M.TriggerLevel : -20;
  S.DecaySlopeRatioInPercent = M.DecaySlopeRatioInPercent;
  S.Normalize2TargetAirConditions = M.Normalize2TargetAirConditions;
  S.TargetTemperature = M.TargetConditionsTemperature;
  S.TargetRH = M.TargetConditionsRH;
  const char16_t Sep = SetupParameters.ASCIIseperator;
  // The separator is a UTF-16 unit. Only 1 to 127 fit unchanged into one char, so anything else
  // becomes a tab.
  S.Separator = Sep > 0 && Sep < 128 ? static_cast<char>(Sep) : '\t';
  if (UseRoom && RoomAssigned && RoomSetup != nullptr) {
    // A room without a resolution of its own keeps the program's value. Noise, temperature and
    // humidity are taken from the room as they are.
    if (RoomSetup->ImpulseResponseResolution > 0)
      S.ResolutionMs = RoomSetup->ImpulseResponseResolution;
    S.BackGroundNoise = RoomSetup->BackgroundNoise;
    S.TargetTemperature = RoomSetup->Temperature;
    S.TargetRH = RoomSetup->RelativeHumidity;
    S.RoomSettings = true;
  }
  return S;
}

// Reduces the samples From to To, both included, to a lowest and a highest value per column, so
// that a narrow peak stays visible however far the chart is zoomed out. A range of no more than
// two samples per column is returned unreduced.
std::vector<float> MinMaxEnvelope(const std::vector<float>& Y, std::size_t From, std::size_t To,
                                  std::size_t Columns) {
  std::vector<float> Out;
  if (Y.empty() || Columns == 0 || From > To) return Out;
  To = std::min(To, Y.size() - 1);
  const std::size_t N = To - From + 1;
  if (N <= 2 * Columns) return std::vector<float>(Y.begin() + From, Y.begin() + To + 1);
  Out.reserve(2 * Columns);
  for (std::size_t C = 0; C < Columns; ++C) {
    // Integer borders that share the samples out without gap or overlap: 10 samples in 3 columns
    // give 0..2, 3..5 and 6..9. Each column starts where the one before it ended.
    const std::size_t A = From + N * C / Columns, B = From + N * (C + 1) / Columns;
    const auto [Lo, Hi] = std::minmax_element(Y.begin() + A, Y.begin() + std::max(B, A + 1));
    Out.push_back(*Lo);
    Out.push_back(*Hi);
  }
  return Out;
}

// Counts the points inside the zoom window first, then lets ZoomedDecayRange pick the end points
// and the overload on chart points compute the time. Li and Lj are set only when a time is
// returned.
std::optional<double> ZoomedDecayTime(const std::vector<float>& Levels, double Step,
                                      double TimeMin, double TimeMax, double LevelMin,
                                      double LevelMax, double& Li, double& Lj) {
  // A zoom that shows fewer than two points gives no estimate.
  int Visible = 0;
  std::vector<TChartPoint> P(Levels.size());
  for (std::size_t k = 0; k < Levels.size(); ++k) {
    P[k] = {static_cast<double>(k) * Step, Levels[k]};
    if (P[k].x >= TimeMin && P[k].x <= TimeMax && P[k].y >= LevelMin && P[k].y <= LevelMax) ++Visible;
  }
  if (Visible < 2) return std::nullopt;
  int32_t First = 0, Last = 0;
  ZoomedDecayRange(P, TZoomWindow{TimeMin, TimeMax, LevelMin, LevelMax}, First, Last);
  const double T = telvo::ZoomedDecayTime(P, First, Last, Step);
  // The negated comparison also refuses a NaN.
  if (!(T > 0)) return std::nullopt;
  Li = P[static_cast<std::size_t>(First)].y;
  Lj = P[static_cast<std::size_t>(Last)].y;
  return T;
}

std::string ChannelName(TMicroPhoneReceiver Type, int Channel) {
  switch (Type) {
    case mrOmniAnd8:
      return Channel == 0 ? "Omni" : "Figure of 8";
    case mrBinaural:
      return Channel == 0 ? "Left" : "Right";
    case mrFirstOrderAmbisonics:
      // The clamp keeps the index on the four letters, so an odd channel number gives W or Z
      // instead of reading past the text.
      return std::string(1, "WXYZ"[std::clamp(Channel, 0, 3)]);
    default:
      return "Channel " + std::to_string(Channel + 1);
  }
}

TShowWaveModel::TShowWaveModel() = default;
TShowWaveModel::~TShowWaveModel() = default;

// Missing still takes over the file names, the gate and the settings, but leaves R with the
// earlier response. NoSamples replaces R with a response that has its type and record values but
// no channels. Only Loaded goes on to the onset search and Derive.
TShowWaveModel::TLoadResult TShowWaveModel::LoadFile(const std::string& WaveFile,
                                                     const std::string& ParameterFile, TGate Gate,
                                                     double AIMSRTime, float ASRDistance,
                                                     bool AIgnoreCalibration, bool StatisticsRoom,
                                                     const TShowWaveSettings& ASettings) {
  // A damaged file is refused before anything of the shown response changes.
  std::unique_ptr<TWAveObject> Opened;
  if (fs::exists(WaveFile)) {
    Opened = std::make_unique<TWAveObject>(WaveFile, TWAveObject::fmOpenRead);
    if (!Opened->ReadHeader()) throw EReadError("Cannot read the wave file " + WaveFile);
    // Times, bands and levels all rest on the rate and the attenuation.
    if (Opened->SampleRate() <= 0)
      throw EReadError("The wave file " + WaveFile + " has no sample rate above 0");
    if (!SampleRateIsUsable(Opened->SampleRate()))
      throw EReadError(UnusableSampleRateMessage(WaveFile, Opened->SampleRate()));
    if (!AttenuationFactorIsUsable(Opened->AttenuationFactor))
      throw EReadError("The wave file " + WaveFile + " has a damaged attenuation factor");
  }
  // The ambisonic object was made from the earlier channels, so it has to go. Clearing the failure
  // flag as well gives the new file its own attempt.
  FAmbisonics.reset();
  FAmbisonicsFailed = false;
  WaveFileName = WaveFile;
  RoomAcousticsParametersFile = ParameterFile;
  GateDirectSound = Gate;
  IMSRTime = AIMSRTime;
  SRDistance = ASRDistance;
  IgnoreCalibration = AIgnoreCalibration;
  DoStaticticsRoom = StatisticsRoom;
  Settings = ASettings;
  SingleBandBinWidthIndex = 3;
  if (!Opened) return TLoadResult::Missing;
  SaveEnabled = false;

  TWAveObject& W = *Opened;
  // The new response is built aside and moved into R once the samples are read, so R still belongs
  // to the earlier file until then.
  TMeasuredResponse Fresh;
  Fresh.FileName = WaveFile;
  Fresh.BinWidth = Settings.ResolutionMs * 0.001f;
  Fresh.BackGroundNoise = Settings.BackGroundNoise;
  Fresh.GateDirectSound = Gate;
  Fresh.IMSRTime = AIMSRTime;
  CalibRecordExists = W.CalibRecordExists;
  CalibRecord = W.CalibRecordExists ? W.CalibRecord : TCalibRecord{};
  const TCalibRecord& C = CalibRecord;
  // -1 means that no manual value is set, for the onset as for the truncation of each band. Sample
  // 0 is a valid manual onset, so 0 cannot serve as the mark.
  Fresh.Manual_t_Zero_SampleNo = CalibRecordExists ? C.Manual_t_Zero_SampleNo : -1;
  for (int b = 0; b <= 8; ++b)
    Fresh.IndexTruncManual[static_cast<std::size_t>(b)] =
        CalibRecordExists ? C.IndexTruncManual[b] : -1;
  if (C.FirstBandFreq > 0 || C.LastBandFreq > 0) {
    // Picks the octave band nearest on a logarithmic scale. 3000 Hz lies 0.58 octaves above 2000
    // and 0.42 below 4000, so it goes to the 4000 Hz band. The caller tests for a frequency above
    // 0, as the logarithm needs one.
    auto BandOf = [](int F) {
      int Best = 1;
      for (int b = 1; b <= 8; ++b)
        if (std::abs(std::log2(static_cast<double>(F) / OctaveBandFrequencies[b])) <
            std::abs(std::log2(static_cast<double>(F) / OctaveBandFrequencies[Best])))
          Best = b;
      return Best;
    };
    if (C.FirstBandFreq > 0) Fresh.FirstBand = BandOf(C.FirstBandFreq);
    if (C.LastBandFreq > 0) Fresh.LastBand = BandOf(C.LastBandFreq);
  }
  const int Samples = static_cast<int>(W.NSamples());
  NChannels = W.NChannels();
  const TMicroPhoneReceiver Type =
      ImpulseResponseTypeFromChannels(NChannels, ReceiverTypeDefault, UserDefinedReceiverType,
                                      R.IRType);
  NumberOfPlottedChannels = Type == mrOmni ? 1 : Type == mrFirstOrderAmbisonics ? 4 : 2;
  // Limits the plot to channels that exist. The inner maximum keeps the count at 1 even for a
  // header without channels.
  NumberOfPlottedChannels = std::min(NumberOfPlottedChannels, std::max(NChannels, 1));
  if (Samples <= 0 || NChannels <= 0) {
    R = Fresh;
    R.IRType = Type;
    return TLoadResult::NoSamples;
  }
  CalibFileName = W.CalibFileName;
  WaveInDevice = W.WaveInDevice;
  WaveOutDevice = W.WaveOutDevice;
  WaveInDeviceInverseFilter = W.WaveInDeviceInverseFilter;
  WaveOutDeviceInverseFilter = W.WaveOutDeviceInverseFilter;
  WaveComment = W.CommentString;
  WaveFormat = W.TelvoWaveFormat();
  ChannelMask = W.ChannelMask();
  AttenuationFactor = W.AttenuationFactor;
  // Half the integer range of the sample format: 16 bits give 2 to the power 15, or 32768. The
  // inner maximum keeps the exponent from going negative for a header that states 0 bits.
  BitsScale = std::ldexp(1.0, std::max(W.wBitsPerSample(), 1) - 1);
  const int Rate = W.SampleRate();
  std::vector<std::vector<double>> Channels(static_cast<std::size_t>(NChannels),
                                            std::vector<double>(static_cast<std::size_t>(Samples)));
  // Dividing by the attenuation factor brings the stored samples back to their measured size;
  // WritePureImpulseResponse multiplies by it again. A factor of 0 gives silence instead of
  // infinite values.
  const double Scale = AttenuationFactor != 0 ? 1.0 / AttenuationFactor : 0.0;
  TOneSamplePerchannel Frame{};
  for (int i = 0; i < Samples; ++i) {
    W.ReadSample(Frame);
    for (int c = 0; c < NChannels; ++c)
      Channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = Frame[c] * Scale;
  }
  SetMeasuredChannels(Channels, Rate, Type, Fresh);
  // Releases the sample buffer now, so that it does not add to the memory of the steps that
  // follow. A long response with several channels holds a lot of doubles.
  std::vector<std::vector<double>>().swap(Channels);
  // The record's reference levels count from 0 while the gain arrays are indexed by band, so band
  // 1 takes entry 0 and band 8 takes entry 7. The flag after the rate is set when the calibration
  // is to be ignored or the file has no record.
  MeasuredCalibrationGains(
      [&] {
        TFreqArr A;
        for (int b = 1; b <= 8; ++b) A[b] = C.SPLRefs[b - 1];
        return A;
      }(),
      [&] {
        TFreqArr A;
        for (int b = 1; b <= 8; ++b) A[b] = C.SPLFig8Refs[b - 1];
        return A;
      }(),
      C.CalibFigure8, Settings.SourcePower, Rate, AIgnoreCalibration || !CalibRecordExists,
      Fresh.pressureGainFactors, Fresh.pressureGainFactorsFig8);
  R = std::move(Fresh);
  MeasurementTemperature = C.MeasurementConditionsTemperature;
  MeasurementRH = C.MeasurementConditionsRH;
  MeasurementScaleFactor = C.MeasurementConditionsScaleFactor;
  // Works on R, so it has to follow the move above. It needs both the wish for normalized air
  // conditions and a record that states the conditions during the measurement.
  if (CalibRecordExists && C.AirConditionsDefinedAtMeasurement &&
      Settings.Normalize2TargetAirConditions)
    MeasuredAirCorrection(C.MeasurementConditionsTemperature, C.MeasurementConditionsRH,
                          C.MeasurementConditionsScaleFactor, Settings.TargetTemperature,
                          Settings.TargetRH, R);
  // Placed ahead of the onset search and the ambisonic object because both work from these
  // channels. It needs all four of them.
  if (IntensityRetrieval && R.IRType == mrFirstOrderAmbisonics && NChannels >= 4)
    RetrieveIntensityFromBFormat(R.ReSampsSrc[0], R.ReSampsSrc[1], R.ReSampsSrc[2],
                                 R.ReSampsSrc[3], 6880, Rate);
  // Has to precede the first call of Ambisonics(), which hands the onset and peak found here to
  // the new object.
  FindOnsetAndEnd();
  // The ambisonic object is made at once only when it realigns the channels; otherwise they
  // stay as read and the object (costly: it finds the direct sound) waits until it is needed.
  if (IsAmbisonic() && FrontAlign)
    if (const TFirstOrderAmbisonics* A = Ambisonics()) {
      // Channel 0 keeps its samples; the other three are replaced by the realigned ones, so the
      // curves and parameters derived below use them too.
      R.ReSampsSrc[1] = A->X;
      R.ReSampsSrc[2] = A->Y;
      R.ReSampsSrc[3] = A->Z;
    }
  // The definitions: the room's file, or the program's default set without a room.
  if (!FCalcDefs || !FViewDefs) {
    FCalcDefs = MakeDefinitions(TParamParserState::ppsCalculateExtended, ParameterFile);
    FViewDefs = MakeDefinitions(TParamParserState::ppsViewExtended, ParameterFile);
  }
  // Starts from empty results so that no band keeps a value of the file shown before.
  Results = TMeasuredResults{};
  Derive();
  return TLoadResult::Loaded;
}

// Makes the object on the first call and returns the kept one afterwards. A failed attempt is
// remembered, so repeated calls do not repeat the costly search. Callers have to expect null, both
// for other receiver types and after a failure. The object stays owned by the model, and the next
// LoadFile that gets past its checks destroys it, so the pointer must not be kept.
const TFirstOrderAmbisonics* TShowWaveModel::Ambisonics() const {
  if (!FAmbisonics && IsAmbisonic() && !FAmbisonicsFailed) {
    std::string Error;
    FAmbisonics = TFirstOrderAmbisonics::Create(R.ReSampsSrc[0], R.ReSampsSrc[1], R.ReSampsSrc[2],
                                                R.ReSampsSrc[3], R.SampleRate, R._t_Zero_SampleNo,
                                                R._peak_SampleNo, FrontAlign, Error);
    FAmbisonicsFailed = !FAmbisonics;
  }
  return FAmbisonics.get();
}

// The arguments are the model's own members passed by reference, so the assignments in LoadFile
// copy them onto themselves. When the file loads, manual onset and truncation times that were not
// saved are lost, because they are read from its record again.
TShowWaveModel::TLoadResult TShowWaveModel::Reload() {
  const int Band = FrequencyBand;
  const TLoadResult Result =
      LoadFile(WaveFileName, RoomAcousticsParametersFile, GateDirectSound, IMSRTime, SRDistance,
               IgnoreCalibration, DoStaticticsRoom, Settings);
  FrequencyBand = Band;
  return Result;
}

void TShowWaveModel::FindOnsetAndEnd() {
  // A gated response uses a fixed trigger of -20 dB, whatever the settings say.
  const double Trigger = GateDirectSound != GateNone ? -20 : Settings.TriggerLevel;
  const int32_t Predecay = CalibRecord.PredecayInSamples;  // a packed field: copied, not bound
  FindMeasuredOnsetAndEnd(R, Settings.NoiseFloorWindowLength, Trigger,
                          CalibRecordExists ? std::max(Predecay, 0) : 0, BitsScale);
}

// Does nothing before the definitions and samples exist, so it may be called early. Results is
// passed in with its UpdateBands flags, which the manual commands set.
void TShowWaveModel::Derive() {
  if (!FCalcDefs || !FViewDefs || R.NSamples <= 0) return;
  TMeasuredDerivationSettings S;
  S.DecaySlopeRatioInPercent = Settings.DecaySlopeRatioInPercent;
  S.MeasurementSourcePower = Settings.SourcePower;
  DeriveMeasuredParameters(R, *FCalcDefs, *FViewDefs, S, Results);
}

// Band 0 returns copies of the channels as they are held, without calibration gains. Bands 1 to 8
// are filtered and multiplied by the gain of their band. Channels must not exceed the number of
// channels in R.
std::vector<std::vector<double>> TShowWaveModel::BandSignals(int Channels, int Band) const {
  const auto N = static_cast<std::size_t>(Channels);
  if (Band == 0) return {R.ReSampsSrc.begin(), R.ReSampsSrc.begin() + Channels};
  std::size_t Length = 0;
  for (std::size_t c = 0; c < N; ++c) Length = std::max(Length, R.ReSampsSrc[c].size());
  // A gated signal ends abruptly, so its filtered version gets room to ring out, and lower bands
  // ring longer: 0.1 s for band 1, halved with each band. Band 4 gets 0.0125 s, which is 600
  // samples at 48 kHz.
  if (GateDirectSound != GateNone)
    Length += static_cast<std::size_t>(
        std::nearbyint(0.1 / std::ldexp(1.0, Band - 1) * R.SampleRate));
  std::vector<std::span<const double>> Src;
  for (std::size_t c = 0; c < N; ++c) Src.emplace_back(R.ReSampsSrc[c]);
  std::vector<std::vector<double>> Out(N, std::vector<double>(Length));
  // A band the sampling rate cannot hold (8 kHz at 22.05 kHz) has no signal, as it has no
  // parameters: silence rather than a filter that cannot be designed.
  if (!(R.SampleRate > 2 * std::sqrt(2.0) * OctaveBandFrequenciesExact[Band])) return Out;
  // The channels run side by side through the filter.
  BandFilterSignals(Src, Out, false, OctaveBandFrequenciesExact[Band], R.SampleRate);
  for (std::size_t c = 0; c < N; ++c) {
    double Gain = R.pressureGainFactors[Band];
    // The figure-of-eight channel has calibration values of its own; the omnidirectional one
    // beside it keeps the common gains.
    if (R.IRType == mrOmniAnd8 && c == 1) Gain = R.pressureGainFactorsFig8[Band];
    for (double& V : Out[c]) V *= Gain;
  }
  return Out;
}

// Builds what the single-band charts show: the raw pressure of each plotted channel, the raw
// level, and the binned decay curves of the first channel. Without samples it returns only the
// band number. C.Decay stays empty when no decay is found or not even one whole bin fits before
// the truncation. Otherwise it holds the measured, integrated and corrected curves in that order,
// which AddIntensityCurves relies on.
TBandCurves TShowWaveModel::BandCurves(int ShownBand) const {
  TBandCurves C;
  C.Band = ShownBand;
  const int Band = AnalysedBand(ShownBand);
  if (R.NSamples <= 0 || R.ReSampsSrc.empty()) return C;
  C.Suffix = Band == 0 ? " (broad band)" : " at " + Freq(Band) + "Hz";
  C.RawTitle = "Raw Impulse response" + C.Suffix;
  C.RawDecayTitle = "Raw decay curve" + C.Suffix;
  const double Rate = R.SampleRate;
  const int Plotted = std::min<int>(NumberOfPlottedChannels, static_cast<int>(R.ReSampsSrc.size()));
  const std::vector<std::vector<double>> Sig = BandSignals(Plotted, Band);
  const std::vector<double>& First = Sig[0];

  double P = 0;
  for (const double V : First) P = std::max(P, std::fabs(V));
  double Factor = 1;
  if (P > 1e-5) {
    // Scales the pressure by a power of ten so that the peak lands between about 3 and 32. A peak
    // of 0.05 has the logarithm -1.3, rounded to -1, so the exponent is -2, the factor 100, and
    // the chart shows 5 on an axis titled "p x E-2". A peak of 1e-5 or less counts as silence and
    // gets a fixed scale.
    C.Exponent = static_cast<int>(std::lround(std::log10(P))) - 1;
    Factor = std::pow(10.0, -C.Exponent);
    C.ValueAxisTitle = C.Exponent == 0 ? "p" : "p x E" + std::to_string(C.Exponent);
    C.MaxImpulseChart = P * Factor;
    C.PeakLevel = Lg(P * P);
    C.FloorLevel = C.PeakLevel - 150;
  } else {
    C.ValueAxisTitle = "p";
    C.MaxImpulseChart = 1;
    C.PeakLevel = 0;
    C.FloorLevel = -150;
  }
  C.Onset = Onset();
  const bool ManualOnset = R.Manual_t_Zero_SampleNo >= 0;
  const int ManualTrunc = R.IndexTruncManual[static_cast<std::size_t>(Band)];
  if (ManualOnset && ManualTrunc >= 0)
    C.ManualLine = "manual onset time - manual truncation time";
  else if (ManualOnset)
    C.ManualLine = "manual onset time";
  else if (ManualTrunc >= 0)
    C.ManualLine = "manual truncation time";

  // Puts time 0 at the onset: with the onset at sample 480 and 48 kHz the first sample lies at
  // -0.01 s.
  const double X0 = -C.Onset / Rate;
  for (int c = 0; c < Plotted; ++c) {
    TSeriesData S;
    S.Title = ChannelName(R.IRType, c);
    S.X0 = X0;
    S.DX = 1 / Rate;
    const auto& Src = Sig[static_cast<std::size_t>(c)];
    // The series has the length of the response, not of the filtered signal. The ring-out added
    // for a gated band is cut off here, and a shorter channel is filled up with zeros.
    S.Y.resize(static_cast<std::size_t>(R.NSamples));
    for (std::size_t i = 0; i < S.Y.size() && i < Src.size(); ++i)
      S.Y[i] = static_cast<float>(Src[i] * Factor);
    C.Raw.push_back(std::move(S));
  }
  // Only the first channel feeds the decay analysis. Its full filtered length is squared,
  // including the ring-out of a gated band.
  std::vector<float> Squared(First.size());
  for (std::size_t i = 0; i < First.size(); ++i) Squared[i] = static_cast<float>(First[i] * First[i]);
  C.RawDecay.Title = "E, Measured";
  C.RawDecay.X0 = X0;
  C.RawDecay.DX = 1 / Rate;
  C.RawDecay.Y.resize(static_cast<std::size_t>(R.NSamples));
  for (std::size_t i = 0; i < C.RawDecay.Y.size(); ++i) {
    const double L = Lg(Squared[i]);
    // Lifts everything below the floor to it, so that the -9990 of a silent sample does not
    // stretch the level axis.
    C.RawDecay.Y[i] = static_cast<float>(L <= C.FloorLevel ? C.FloorLevel : L);
  }

  // Truncation.
  int T = R.NSamples - 1;
  bool DecayOK = false, NoiseOK = false;
  float Noise = UndefinedResult;
  if (GateDirectSound != GateNone) {
    // The gate itself sets the end, so there is no search for decay or noise: 0.02 s at 48 kHz
    // ends 960 samples after the onset.
    T = C.Onset + static_cast<int>(std::nearbyint(Rate * IMSRTime));
    DecayOK = true;
  } else {
    // Starts at the last sample and is used only when the analysis reports a decay.
    int TruncAuto = T;
    AnalyseDecayOfSquaredResponse(Squared, R._peak_SampleNo, R.t_EndSamplesNo, R.SampleRate, Band,
                                  static_cast<float>(C.FloorLevel),
                                  Settings.DecaySlopeRatioInPercent, DecayOK, NoiseOK, TruncAuto,
                                  Noise);
    if (DecayOK) T = TruncAuto;
  }
  // A truncation set by hand outranks both the automatic one and the gate.
  if (ManualTrunc > 0) T = ManualTrunc;
  C.DecayFound = DecayOK;
  C.NoiseFound = NoiseOK;
  C.NoiseLevel = Noise;
  C.EndTime = (R.NSamples - 1 - C.Onset) / Rate;
  C.TruncationTitle = DecayOK ? "Truncation time" : "Estimated end of response";
  // Without a decay the mark stands at the manual truncation or, failing that, at the last sample;
  // the title above then calls it an estimated end.
  C.Truncation = DecayOK ? T : (ManualTrunc > 0 ? ManualTrunc : R.NSamples - 1);
  C.TruncationTime = (C.Truncation - C.Onset) / Rate;

  const double Bin = SingleBandBinWidth();
  // The bin width is rounded to whole microseconds before it is shown in milliseconds: 0.0025 s
  // gives 2.5 ms. The distance is the path of sound in that time at 344 m/s, here 0.86 metres.
  C.DecaySubTitle = "(time resolution: " + FloatToStrTrimmed(3, std::lround(Bin * 1e6) * 0.001) +
                    " ms (c x t = " + FloatToStrFixed(2, 344 * Bin) + " metres))";
  if (R.CorrectForAirAbs && Band > 0)
    C.SubFooter = "(normalized to Temperature = " + FloatToStrFixed(1, Settings.TargetTemperature) +
                  "°C, Humidity" + FloatToStrFixed(1, Settings.TargetRH) + " %)";
  if (DecayOK && T > C.Onset) {
    // Samples per bin, which need not be whole. At 44.1 kHz and 1 ms it is 44.1, so the bins start
    // at samples 0, 44, 88, 132 and bin 10 at 441. Multiplying anew for each bin keeps the
    // rounding from adding up over a long decay. Samples after the last whole bin are left out.
    const double s = Rate * Bin;
    const int n = static_cast<int>((T - C.Onset + 1) / s);
    if (n >= 1) {
      std::vector<double> E(static_cast<std::size_t>(n), 0.0);
      for (int k = 0; k < n; ++k) {
        const int A = C.Onset + static_cast<int>(k * s), B = C.Onset + static_cast<int>((k + 1) * s);
        for (int i = A; i < B && i < static_cast<int>(Squared.size()); ++i)
          E[static_cast<std::size_t>(k)] += Squared[static_cast<std::size_t>(i)];
        // Makes up for the air absorption by a gain that grows with the path the sound has covered
        // at bin k, which is k x 344 x Bin metres. The broad band has no single absorption value
        // and stays as it is.
        if (R.CorrectForAirAbs && Band > 0)
          E[static_cast<std::size_t>(k)] *=
              std::pow(10.0, k * R.AirAttenuationCorrection[Band] * 344 * Bin);
      }
      const float Floor = static_cast<float>(C.FloorLevel);
      auto Level = [Floor](double V) {
        const double L = Lg(V);
        return static_cast<float>(L <= Floor ? Floor : L);
      };
      TSeriesData Measured{"E, Measured", 0, Bin, {}};
      for (const double V : E) Measured.Y.push_back(Level(V));
      // The noise level is taken per sample, so its power is multiplied by the samples in a bin.
      // -60 dB with 48 samples per bin gives 1e-6 x 48 = 4.8e-5.
      const double NoisePerBin = NoiseOK ? std::pow(10.0, Noise / 10.0) * s : 0.0;
      TSeriesData Integrated{"E, Integrated", 0, Bin, std::vector<float>(E.size())};
      double Sum = 0;
      // Backward integration: each bin gets the energy from there to the truncation. Energies of
      // 4, 2 and 1 without noise give 7, 3 and 1. Bins below the noise count as 0 instead of
      // negative, so the curve cannot rise with time.
      for (int k = n - 1; k >= 0; --k) {
        Sum += std::max(E[static_cast<std::size_t>(k)] - NoisePerBin, 0.0);
        Integrated.Y[static_cast<std::size_t>(k)] = Level(Sum);
      }
      // A working copy: the integration gets the bin energies in it, and the corrected curve is
      // read back from it, while E stays unchanged.
      TDynSignalArr Corr(E.begin(), E.end());
      bool Correctable = true;
      double Missing = 0;
      const int TruncFromOnset = T - C.Onset;
      const float NoiseScale = TruncFromOnset > 0
                                   ? static_cast<float>(R.t_EndSamplesNo - TruncFromOnset) /
                                         static_cast<float>(TruncFromOnset)
                                   : 0.0f;
      BackwardIntegrateDecay(n - 1, n - 1, 1, Corr, GateDirectSound == GateNone,
                             static_cast<float>(NoisePerBin), NoiseScale, Correctable, Missing);
      TSeriesData Corrected{"E, Corrected", 0, Bin, {}};
      // The regression gets the levels without the chart floor, which would flatten the end of the
      // decay and lengthen the estimate. The chart series beside it is floored.
      TDynSignalArr CorrDb(Corr.size());
      for (std::size_t k = 0; k < Corr.size(); ++k) {
        CorrDb[k] = static_cast<float>(Lg(Corr[k]));
        Corrected.Y.push_back(Level(Corr[k]));
      }
      float NonLinearity = 0, T30 = UndefinedResult;
      // The reverberation time T30 is fitted over the range from 5 to 35 dB below the start.
      CalcDecayRegression(CorrDb, 0, n, NonLinearity, T30, static_cast<float>(Bin), 5, 35);
      C.T30 = T30;
      C.Decay = {std::move(Measured), std::move(Integrated), std::move(Corrected)};
      // The chart opens on the 60 dB below the start of the corrected curve, and its time axis
      // ends with the last whole bin.
      const float First0 = C.Decay[2].Y.empty() ? 0.0f : C.Decay[2].Y[0];
      C.LevelMax = First0;
      C.LevelMin = First0 - 60;
      C.TimeMax = n * Bin;
    }
  }
  // A decay without a usable T30 shows a dash instead of "nan" or "inf".
  std::string T30Text = std::isfinite(C.T30) ? TrimStr(FloatToStrFixedWidth(10, 2, C.T30)) : "-";
  C.DecayTitle = "Decay curves" + C.Suffix + " T(30) = " + T30Text + " seconds";
  return C;
}

// Appends two curves to the three that BandCurves made. Any other count is refused, which covers a
// band without decay as well as a second call on the same curves. The bins should come from
// IntensityBins for the same band and resolution, because curves and bins are matched by index.
void TShowWaveModel::AddIntensityCurves(TBandCurves& C, const TIntensityBins& I) const {
  if (C.Decay.size() != 3) return;
  const double Bin = SingleBandBinWidth();
  const auto Floor = static_cast<float>(C.FloorLevel);
  auto Level = [Floor](double V) {
    const double L = Lg(V);
    return static_cast<float>(L <= Floor ? Floor : L);
  };
  TSeriesData IM{"I, Measured", 0, Bin, {}}, II{"I, Integrated", 0, Bin, {}};
  // The intensity bins run to the end of the signal, the decay curves only to the truncation. The
  // shorter count keeps all five curves within the same time.
  const std::size_t Nb = std::min(I.Norm.size(), C.Decay[0].Y.size());
  // Norm holds lengths relative to the longest vector. That longest length is found again here so
  // that the measured curve can be shown as an absolute level.
  double Largest = 0;
  for (std::size_t k = 0; k < I.XYZ.size(); ++k)
    Largest = std::max(Largest, std::hypot(I.XYZ[k][0], I.XYZ[k][1], I.XYZ[k][2]));
  // The length of the vector sum from each bin to the end.
  std::array<double, 3> Acc{};
  std::vector<float> Tail(Nb);
  // Counting down inside the condition lets the unsigned index reach 0 without wrapping around.
  // The vectors are added with their directions, so sound from opposite sides cancels and the
  // curve may rise towards the end.
  for (std::size_t k = Nb; k-- > 0;) {
    for (std::size_t a = 0; a < 3; ++a) Acc[a] += I.XYZ[k][a];
    Tail[k] = Level(std::hypot(Acc[0], Acc[1], Acc[2]));
  }
  for (std::size_t k = 0; k < Nb; ++k) {
    IM.Y.push_back(Level(I.Norm[k] * Largest));
    II.Y.push_back(Tail[k]);
  }
  C.Decay.push_back(std::move(IM));
  C.Decay.push_back(std::move(II));
}

// Sums the three intensity components over bins that start at the onset, then derives the length
// of each vector relative to the longest. Without an ambisonic object, or with less than one whole
// bin after the onset, the result is empty. XYZ and Norm have the same size, which
// IntensityVectorAt depends on.
TShowWaveModel::TIntensityBins TShowWaveModel::IntensityBins(int Band) const {
  TIntensityBins Out;
  const TFirstOrderAmbisonics* A = Ambisonics();
  if (!A) return Out;
  std::vector<double> X, Y, Z;
  A->GetIntensityBand(AnalysedBand(Band), X, Y, Z);
  // Intensity is a product of two signals, each of which would carry the band gain, so the gain
  // enters squared. The broad band takes no gain, as in BandSignals.
  const double Gain = Band >= 1 && Band <= 8 ? std::pow(R.pressureGainFactors[Band], 2) : 1.0;
  const double s = R.SampleRate * SingleBandBinWidth();
  const int From = Onset();
  const int n = static_cast<int>((static_cast<double>(X.size()) - From) / s);
  if (n <= 0) return Out;
  Out.XYZ.assign(static_cast<std::size_t>(n), {0, 0, 0});
  for (int k = 0; k < n; ++k) {
    const int A = From + static_cast<int>(k * s), B = From + static_cast<int>((k + 1) * s);
    for (int i = std::max(A, 0); i < B && i < static_cast<int>(X.size()); ++i) {
      Out.XYZ[static_cast<std::size_t>(k)][0] += X[static_cast<std::size_t>(i)] * Gain;
      Out.XYZ[static_cast<std::size_t>(k)][1] += Y[static_cast<std::size_t>(i)] * Gain;
      Out.XYZ[static_cast<std::size_t>(k)][2] += Z[static_cast<std::size_t>(i)] * Gain;
    }
  }
  double Largest = 0;
  for (const auto& V : Out.XYZ) {
    Out.Norm.push_back(std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]));
    Largest = std::max(Largest, Out.Norm.back());
  }
  // A silent response keeps its zero lengths instead of being divided by 0.
  if (Largest > 0)
    for (double& V : Out.Norm) V /= Largest;
  // The first local peak, when it stands out against the first bin.
  int32_t Peak = 0;
  double Level = 0;
  // The peak has to be at least twice the first bin to count: with 0.3 in the first bin a peak of
  // 0.5 is passed over and one of 0.6 or more is taken. Otherwise FirstValid keeps its initial
  // value.
  if (Out.Norm.size() > 1 && FindIntensity(Out.Norm, 0, Peak, 3, Level, 1.0f) &&
      Out.Norm[static_cast<std::size_t>(Peak)] >= 2 * Out.Norm[0])
    Out.FirstValid = Peak;
  return Out;
}

// Turns one bin into an arrow in room coordinates whose length follows the level. There is no
// arrow for a bin outside the range, for a vector too short to have a direction, or when D is no
// longer than 0.1 and so gives no reliable orientation.
std::optional<std::array<double, 3>> TShowWaveModel::IntensityVectorAt(
    const TIntensityBins& Bins, int Bin, std::array<double, 3> D) const {
  if (Bin < 0 || static_cast<std::size_t>(Bin) >= Bins.XYZ.size()) return std::nullopt;
  const auto& V = Bins.XYZ[static_cast<std::size_t>(Bin)];
  const double Len = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
  if (Len <= 1e-10) return std::nullopt;
  const double DLen = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
  if (DLen <= 0.1) return std::nullopt;
  const double L = Bins.Norm[static_cast<std::size_t>(Bin)] > 0
                       ? 10 * std::log10(Bins.Norm[static_cast<std::size_t>(Bin)])
                       : -60;
  // The first two components change sign and the third does not. Dividing by Len first leaves only
  // the direction, since the length is set from the level below.
  const TPt3D P3 = IntensityToRoom(TPt3D(-V[0] / Len, -V[1] / Len, V[2] / Len), TPt3D(D[0], D[1], D[2]));
  std::array<double, 3> P{P3.x, P3.y, P3.z};
  // Maps levels of 0 to -60 dB onto lengths of 1 to 0. A relative length of 0.001 is -30 dB and
  // gives an arrow of half size; anything at or below -60 dB shrinks to a point.
  const double Scale = std::max(1 + L / 60, 0.0);
  for (double& X : P) X *= Scale;
  return P;
}

// Steps through the broad band, which is 0, and the bands up to the last, then starts over. With
// LastBand at 8, band 8 is followed by 0. In third-octave steps the last is 22, and BandCurves
// shows broad-band data for those above 8.
void TShowWaveModel::NextBand() {
  const int Last = ThirdOctaves ? 22 : R.LastBand;
  FrequencyBand = FrequencyBand >= Last ? 0 : FrequencyBand + 1;
}

void TShowWaveModel::PreviousBand() {
  const int Last = ThirdOctaves ? 22 : R.LastBand;
  FrequencyBand = FrequencyBand <= 0 ? Last : FrequencyBand - 1;
}

// Goes one entry back in the table of bin widths, and from entry 0 to the last one. Only the index
// changes, so curves made before keep their old width.
void TShowWaveModel::IncreaseResolution() {
  SingleBandBinWidthIndex = SingleBandBinWidthIndex <= 0
                                ? static_cast<int>(SingleBandResolutionsMs.size()) - 1
                                : SingleBandBinWidthIndex - 1;
}

void TShowWaveModel::DecreaseResolution() {
  SingleBandBinWidthIndex =
      (SingleBandBinWidthIndex + 1) % static_cast<int>(SingleBandResolutionsMs.size());
}

namespace {
// Flags the bands from FirstBand to LastBand as out of date after a change that concerns all of
// them. Derive hands the flags on with Results.
void MarkAll(TShowWaveModel& M) {
  for (int b = M.R.FirstBand; b <= M.R.LastBand; ++b)
    M.Results.UpdateBands[static_cast<std::size_t>(b)] = true;
}
}  // namespace

// Sets the onset to the sample picked in the chart or, with Snap, to the onset found just after
// it. A view of one point or less is refused, because it gives no usable position.
bool TShowWaveModel::ManualOnset(int Sample, bool Snap, int VisiblePoints) {
  if (VisiblePoints <= 1 || R.NSamples <= 0) return false;
  Sample = std::clamp(Sample, 0, R.NSamples - 1);
  R.Manual_t_Zero_SampleNo = Sample;
  const std::span<const double> S = R.ReSampsSrc[0];
  // The noise window in samples: 10 ms at 48 kHz gives 480, plus one.
  const int W = static_cast<int>(std::nearbyint(R.SampleRate * Settings.NoiseFloorWindowLength * 0.001)) + 1;
  // Without the snap the end search has no peak at hand: it gets 0, as the restore commands do.
  int Peak = Sample;
  double PeakValue = 0;
  if (Snap) {
    // The peak is looked for within a tenth of the visible points, so the reach follows the zoom:
    // 4800 visible points search 480 samples ahead. At least one sample is searched.
    FindPeakInRange(S, Sample, Sample + std::max(VisiblePoints / 10, 1), Peak, PeakValue);
    int NewOnset = Sample;
    FindResponseOnset(S, R.NSamples, W, Sample, Peak, PeakValue, BitsScale, Settings.TriggerLevel,
                      NewOnset);
    // The search may go back before the picked sample, but the onset is not allowed to.
    R.Manual_t_Zero_SampleNo = std::max(NewOnset, Sample);
    R._peak_SampleNo = Peak;
  }
  R._t_Zero_SampleNo = R.Manual_t_Zero_SampleNo;
  // Band truncations set by hand belonged to the old onset and go back to automatic. Entry 0, the
  // broad band, is not touched.
  for (int b = 1; b <= 8; ++b) R.IndexTruncManual[static_cast<std::size_t>(b)] = -1;
  int End = R.NSamples - 1;
  FindTruncationPoint(S, R.NSamples, W, Settings.NoiseFloorWindowLength, R._t_Zero_SampleNo, Peak,
                      PeakValue, BitsScale, End);
  R.t_EndSamplesNo = End;
  // Without Snap the peak is still that of the earlier onset and may now lie before the new one,
  // so it is moved up to it.
  if (R._peak_SampleNo < R._t_Zero_SampleNo) R._peak_SampleNo = R._t_Zero_SampleNo;
  MarkAll(*this);
  SaveEnabled = true;
  return true;
}

// A sample at or before the onset is refused, as nothing would be left to analyse. In the broad
// band the value is copied to each band from FirstBand to LastBand; in a single band only that
// band changes. Shown bands above 8 count as the broad band.
bool TShowWaveModel::ManualTruncation(int Sample) {
  if (Sample <= Onset()) return false;
  Sample = std::min(Sample, R.NSamples - 1);
  const int Band = AnalysedBand(FrequencyBand);
  R.IndexTruncManual[static_cast<std::size_t>(Band)] = Sample;
  if (Band == 0) {
    for (int b = R.FirstBand; b <= R.LastBand; ++b)
      R.IndexTruncManual[static_cast<std::size_t>(b)] = Sample;
    MarkAll(*this);
  } else {
    Results.UpdateBands[static_cast<std::size_t>(Band)] = true;
  }
  SaveEnabled = true;
  return true;
}

// Takes the whole recording as the response by storing a manual onset at sample 0 and manual
// truncations at the last sample. As manual values, they are written to the file by SaveResponse.
void TShowWaveModel::SelectCompleteSignal() {
  R.Manual_t_Zero_SampleNo = 0;
  R._t_Zero_SampleNo = 0;
  R.IndexTruncManual[0] = R.NSamples - 1;
  for (int b = R.FirstBand; b <= R.LastBand; ++b)
    R.IndexTruncManual[static_cast<std::size_t>(b)] = R.NSamples - 1;
  MarkAll(*this);
  SaveEnabled = true;
}

// Drops the manual truncations but keeps a manual onset. The end of the response is searched again
// from the onset in force, since an earlier manual onset may have moved it.
void TShowWaveModel::RestoreAutomaticTruncationTimes() {
  R.IndexTruncManual.fill(-1);
  if (!R.ReSampsSrc.empty()) {
    const int W =
        static_cast<int>(std::nearbyint(R.SampleRate * Settings.NoiseFloorWindowLength * 0.001)) + 1;
    int End = R.NSamples - 1;
    FindTruncationPoint(R.ReSampsSrc[0], R.NSamples, W, Settings.NoiseFloorWindowLength, Onset(),
                        R._peak_SampleNo, 0, BitsScale, End);
    R.t_EndSamplesNo = End;
  }
  MarkAll(*this);
  SaveEnabled = true;
}

// The order matters: the onset has to be found again first, because the search for the end starts
// from it.
void TShowWaveModel::RestoreAutomaticOnsetAndTruncationTimes() {
  R.Manual_t_Zero_SampleNo = -1;
  FindOnsetAndEnd();
  RestoreAutomaticTruncationTimes();
}

// Saves the whole response with the manual times now set, or with From at 0 or above only the
// samples From to To, both included. The samples are copied from the file instead of from R, so
// the scaling and realignment done on loading do not get into them. Returns the name really used.
std::string TShowWaveModel::SaveResponse(const std::string& ATarget, int From, int To) {
  std::string Target = ATarget;
  {
    const fs::path P(Target);
    std::string Ext = P.extension().string();
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), ::tolower);
    // Replaces any other extension, so "hall.txt" becomes "hall.wav". The comparison ignores case,
    // and "hall.WAV" stays as it is.
    if (Ext != ".wav") Target = fs::path(P).replace_extension(".wav").string();
  }
  const bool Crop = From >= 0;
  std::string Source = WaveFileName;
  std::error_code Ec;
  // Compares the files themselves instead of their names, so another spelling of the same path is
  // recognised. The old file is then moved aside and read from there.
  const bool Same = fs::exists(Target) && fs::equivalent(Target, WaveFileName, Ec);
  const std::string Old = WaveFileName + "old";
  if (Same) {
    fs::remove(Old, Ec);
    fs::rename(WaveFileName, Old, Ec);
    if (Ec) throw EWriteError("Cannot move " + WaveFileName + " aside: " + Ec.message());
    Source = Old;
  }
  try {
    TWAveObject In(Source, TWAveObject::fmOpenRead);
    if (!In.ReadHeader()) throw EReadError("Cannot read the wave file " + Source);
    const int64_t N = In.NSamples();
    // Both ends are kept inside the file, and the end cannot come before the start, so a crop
    // holds at least one sample when the file has any.
    const int64_t A = Crop ? std::clamp<int64_t>(From, 0, N - 1) : 0;
    const int64_t B = Crop ? std::clamp<int64_t>(To, A, N - 1) : N - 1;
    const std::string Temporary = Target + ".tmp";
    {
      // The inner block closes the temporary file before it is renamed, since Windows may refuse
      // to rename an open file.
      TWAveObject Out(Temporary, TWAveObject::fmCreate);
      Out.CalibRecordExists = true;
      Out.CalibRecord = CalibRecord;
      if (Crop) {
        // Positions in the record count from the start of the old file and would point to the
        // wrong samples after a crop: an onset at 1480 would be at 480 in a crop from 1000. They
        // are cleared, so the next load finds them anew.
        Out.CalibRecord.Manual_t_Zero_SampleNo = -1;
        Out.CalibRecord.PredecayInSamples = 0;
        for (int b = 0; b <= 8; ++b) Out.CalibRecord.IndexTruncManual[b] = -1;
      } else {
        Out.CalibRecord.Manual_t_Zero_SampleNo = R.Manual_t_Zero_SampleNo;
        for (int b = 0; b <= 8; ++b)
          Out.CalibRecord.IndexTruncManual[b] = R.IndexTruncManual[static_cast<std::size_t>(b)];
      }
      Out.CommentString = In.CommentString;
      Out.CalibFileName = In.CalibFileName;
      Out.WaveInDevice = In.WaveInDevice;
      Out.WaveOutDevice = In.WaveOutDevice;
      Out.WaveInDeviceInverseFilter = In.WaveInDeviceInverseFilter;
      Out.WaveOutDeviceInverseFilter = In.WaveOutDeviceInverseFilter;
      if (!Out.WriteHeader(In.SampleRate(), In.NChannels(), B - A + 1, In.TelvoWaveFormat(),
                           In.AttenuationFactor, false, In.ChannelMask()))
        throw EWriteError("Cannot write " + Target);
      TOneSamplePerchannel Frame{};
      In.SeekSample(A);
      for (int64_t i = A; i <= B; ++i) {
        In.ReadSample(Frame);
        if (!Out.WriteSample(Frame)) throw EWriteError("Cannot write " + Target);
      }
      Out.Commit();
    }
    fs::rename(Temporary, Target, Ec);
    if (Ec) throw EWriteError("Cannot write " + Target + ": " + Ec.message());
  } catch (...) {
    // In is already closed when the handler runs, so the original can get its name back before the
    // error goes on to the caller.
    if (Same) fs::rename(Old, WaveFileName, Ec);
    throw;
  }
  if (Same) fs::remove(Old, Ec);
  // A later Reload or DeleteFile acts on the saved file. Until then R still holds the response as
  // it was loaded, even after a crop.
  WaveFileName = Target;
  if (Crop) FrequencyBand = 0;
  return Target;
}

// Returns false when there is no file. The loaded response stays in memory and can still be shown,
// but saving is switched off.
bool TShowWaveModel::DeleteFile() {
  std::error_code Ec;
  if (!fs::exists(WaveFileName, Ec)) return false;
  fs::remove(WaveFileName, Ec);
  SaveEnabled = false;
  return true;
}

std::vector<std::string> TShowWaveModel::CreateAsciiParameterLines() const {
  if (!FViewDefs) return {};
  const TViewParameterSet View(*FViewDefs);
  TMeasuredBlockValues V;
  V.Separator = Settings.Separator;
  V.SourcePower = Settings.SourcePower;
  V.BackGroundNoise = R.BackGroundNoise;
  V.NChannels = NChannels;
  // The interaural correlation compares two channels, so a mono response leaves these values at
  // their defaults. It uses the truncation in Results, so Derive should have run since the last
  // change.
  if (NChannels >= 2) CalcBinauralIACC(R, Results.IndexTruncMax, V.IACCEarly, V.IACCLate, V.IACCTotal);
  return telvo::CreateAsciiParameterLines(View, Results, V);
}

namespace {
// The calibration file the wave names, looked up where the capture writes it: a file made for
// other devices still calibrates, but the notes warn about it. A damaged file counts as missing.
TMemoCalibration MemoCalibrationState(const std::string& Name, const std::string& InDevice,
                                      const std::string& OutDevice) {
  if (Name.empty()) return TMemoCalibration::NotFound;
  TCalibrationSettings File;
  try {
    if (!ReadCalibrationFile(platform::ResolveFileName(CalibrationsFolder() + "/" + Name), File))
      return TMemoCalibration::NotFound;
  } catch (const EReadError&) {
    return TMemoCalibration::NotFound;
  }
  // Both device names have to match exactly; one difference is enough for the warning.
  return File.InputDevice == InDevice && File.OutputDevice == OutDevice
             ? TMemoCalibration::Consistent
             : TMemoCalibration::Inconsistent;
}
}  // namespace

// FirstLineToPrint is set before the early return, so the caller gets a defined value even without
// definitions.
std::vector<std::string> TShowWaveModel::MemoLines(int& FirstLineToPrint) const {
  FirstLineToPrint = 0;
  if (!FViewDefs) return {};
  const TViewParameterSet View(*FViewDefs);
  TMeasuredMemoInputs In;
  In.SourcePower = Settings.SourcePower;
  In.TempFrom = MeasurementTemperature;
  In.RHFrom = MeasurementRH;
  In.ScaleFactor = MeasurementScaleFactor;
  In.TempTo = Settings.TargetTemperature;
  In.RHTo = Settings.TargetRH;
  // Only a calibration record holds the sweep length; 0 stands for not known.
  In.SweepLengthInSamples = CalibRecordExists ? CalibRecord.SweepLengthInSamples : 0;
  In.InputDevice = WaveInDevice;
  In.OutputDevice = WaveOutDevice;
  In.CalibrationFile = CalibFileName;
  In.Calibration = MemoCalibrationState(CalibFileName, WaveInDevice, WaveOutDevice);
  In.InputFilter = WaveInDeviceInverseFilter;
  In.OutputFilter = WaveOutDeviceInverseFilter;
  In.HasIACC = NChannels >= 2;
  if (In.HasIACC) CalcBinauralIACC(R, Results.IndexTruncMax, In.IACCEarly, In.IACCLate, In.IACCTotal);
  return FillParametersMemo(View, R, Results, In, FirstLineToPrint);
}

std::string TShowWaveModel::CaptionWarnings() const {
  if (!FViewDefs) return {};
  const TViewParameterSet View(*FViewDefs);
  return MeasuredCaptionWarnings(View, R, Results, CollectMemoFacts(View, Results.ParserResults));
}

// Writes the response without its noise tail. Each channel is split into octave bands, each band
// is cut at its own truncation time, and the bands are added up again. A single cut would either
// keep noise in the short bands or shorten the long ones. Returns false when there is nothing to
// write and raises EWriteError when writing fails.
bool TShowWaveModel::WritePureImpulseResponse(const std::string& FileName) const {
  if (R.NoSignal || R.NSamples <= 0) return false;
  const int O = Onset();
  // The longest truncation, counted from the onset and limited to the samples present. Len is the
  // last index and not the count, so Len + 1 samples are filtered and written.
  const int Len = Results.IndexTruncMax > 0 ? std::min(Results.IndexTruncMax, R.NSamples - 1 - O)
                                            : R.NSamples - 1 - O;
  if (Len < 1) return false;
  TOctFilters Filters;
  CreateOctaveBandFilters(R.SampleRate, 20, Filters, 40, 0.5f);
  const int Ch = static_cast<int>(R.ReSampsSrc.size());
  std::vector<std::vector<double>> Out(static_cast<std::size_t>(Ch),
                                       std::vector<double>(static_cast<std::size_t>(Len) + 1, 0.0));
  for (int c = 0; c < Ch; ++c) {
    const std::vector<double>& Src = R.ReSampsSrc[static_cast<std::size_t>(c)];
    // The stored samples (W of B-format was scaled by sqrt 2 on loading).
    const double Unscale = R.IRType == mrFirstOrderAmbisonics && c == 0 ? 1 / std::sqrt(2.0) : 1.0;
    const std::span<const double> Part(Src.data() + O, static_cast<std::size_t>(Len) + 1);
    // Bands 1..8 take the filters 0..7 of the bank (63 Hz and below, then 125 .. 8000 Hz); the
    // part above 8 kHz (filter 8) is cut at the 8 kHz truncation.
    for (int f = 0; f <= 8; ++f) {
      const int b = std::min(f + 1, 8);
      const std::vector<double>& Fir = Filters[static_cast<std::size_t>(f)];
      // Half the filter length is the delay of a symmetric filter: 101 coefficients give 50
      // samples. Reading the result D samples later puts the bands back in line with the onset and
      // each other before they are added.
      const int D = static_cast<int>(Fir.size() - 1) / 2;
      // Bands outside FirstBand to LastBand get a cut of 0 and are left out of the sum.
      const int Cut = b >= R.FirstBand && b <= R.LastBand
                          ? std::min(Results.Indextrunc[static_cast<std::size_t>(b)], Len)
                          : 0;
      if (Cut <= 0) continue;
      const std::vector<double> Banded = FftConvolve(Part, Fir);
      const double Ramp = f == 8 ? R.RampStepPerSampleBand9 : R.RampStepPerSample[b];
      for (int k = 0; k <= Cut; ++k) {
        double V = Banded[static_cast<std::size_t>(k + D)];
        if (R.CorrectForAirAbs && k > D) V *= std::pow(10.0, Ramp * (k - D));
        Out[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] += V * Unscale;
      }
    }
  }
  TWAveObject W(FileName, TWAveObject::fmCreate);
  if (!W.WriteHeader(R.SampleRate, Ch, Len + 1, WaveFormat, AttenuationFactor, false, ChannelMask))
    throw EWriteError("Cannot write " + FileName);
  TOneSamplePerchannel Frame{};
  for (int k = 0; k <= Len; ++k) {
    // Multiplying by the attenuation factor returns to the scale of the file, the reverse of
    // LoadFile. The clamp keeps a sum of bands or a raised tail from exceeding full scale.
    for (int c = 0; c < Ch; ++c)
      Frame[static_cast<std::size_t>(c)] = static_cast<float>(
          std::clamp(Out[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] * AttenuationFactor,
                     -1.0, 1.0));
    if (!W.WriteSample(Frame)) throw EWriteError("Cannot write " + FileName);
  }
  W.Commit();
  return true;
}

}  // namespace telvo
