#pragma once
// What the measured-response window shows and changes, without a window: loading a measured
// wave (channels, microphone type, gains, air correction, onset and end), the curves of one band
// (raw response, raw decay, measured, integrated and corrected decay, intensity), the manual onset
// and truncation edits, saving and cropping the file, the zoomed decay estimate and the stepping
// through bands and resolutions. The window draws what this computes and forwards the clicks.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "measurement/MeasuredResponse.h"

namespace telvo {

class TFirstOrderAmbisonics;
class TTelvoParametersDefinitions;

// The settings a load takes from the program set-up (and from the room set-up when a room is
// open and the response is not one of the statistics room).
struct TShowWaveSettings {
  float ResolutionMs = 1;  // time resolution of the derivation's histograms
  alignas(8) TFreqArr BackGroundNoise{};
  alignas(8) TFreqArr SourcePower{};
  int NoiseFloorWindowLength = 10;  // ms
  float TriggerLevel = -20;         // dB
  float DecaySlopeRatioInPercent = 0;
  bool Normalize2TargetAirConditions = false;
  double TargetTemperature = 20, TargetRH = 50;
  char Separator = '\t';
  bool RoomSettings = false;  // the values above came from the open room
  // The current set-up; with UseRoom and an open room, its resolution, noise and air conditions.
  static TShowWaveSettings Current(bool UseRoom);
};

// A drawn series of equally spaced points: point i lies at X0 + i x DX.
struct TSeriesData {
  std::string Title;
  double X0 = 0, DX = 1;
  std::vector<float> Y;
  double X(std::size_t I) const { return X0 + static_cast<double>(I) * DX; }
};

// The smallest and largest value of each of Columns equal slices of Y[From..To]: what a chart of
// that many pixel columns can show of a long series (2 x Columns points, min then max).
std::vector<float> MinMaxEnvelope(const std::vector<float>& Y, std::size_t From, std::size_t To,
                                  std::size_t Columns);

// The resolutions of the single-band decay chart (ms); index 3 is 1 ms.
inline constexpr std::array<double, 9> SingleBandResolutionsMs{0.1, 0.2, 0.5, 1,  2,
                                                               5,   10,  20,  50};

// The curves of one band as the three single-band charts draw them.
struct TBandCurves {
  int Band = 0;
  std::string Suffix;  // " (broad band)" or " at 1000Hz"
  std::string RawTitle, RawDecayTitle, DecayTitle, DecaySubTitle, SubFooter;
  std::string ManualLine;  // "manual onset time", "manual truncation time", both, or empty
  std::string ValueAxisTitle;  // "p x E-3", "p"
  int Exponent = 0;
  double MaxImpulseChart = 1;
  double PeakLevel = 0, FloorLevel = -150;  // Lp and F (dB)
  std::vector<TSeriesData> Raw;  // one per plotted channel, time from the onset
  TSeriesData RawDecay;          // "E, Measured" of the raw decay chart
  int Onset = 0, Truncation = 0;  // sample numbers
  bool DecayFound = false, NoiseFound = false;
  float NoiseLevel = UndefinedResult;
  double TruncationTime = 0, EndTime = 0;  // s from the onset
  std::string TruncationTitle;             // "Truncation time" or "Estimated end of response"
  // "E, Measured", "E, Integrated", "E, Corrected", and with AddIntensityCurves for first-order
  // ambisonics "I, Measured", "I, Integrated" (time 0 at the onset, one point per bin).
  std::vector<TSeriesData> Decay;
  float T30 = UndefinedResult;
  double LevelMin = -60, LevelMax = 0, TimeMax = 0;
};

// The decay time of the visible part of a decay curve (levels in dB, one point per Step
// seconds): from the first point in the time range at or above LevelMin (moved on to the first
// point at or below LevelMax when above it) to the first point at or below LevelMin, at or beyond
// TimeMax, or the last point. More than 25 points: a least-squares line, T = -60 / slope; 1 to
// 25: the difference of the end points (the point responses' routines). Empty when T is not
// positive or fewer than two points are shown. Li and Lj receive the levels at the two ends.
// ZoomedDecayLine (jobs/PointResponseView.h) writes the title line.
std::optional<double> ZoomedDecayTime(const std::vector<float>& Levels, double Step,
                                      double TimeMin, double TimeMax, double LevelMin,
                                      double LevelMax, double& Li, double& Lj);

class TShowWaveModel {
 public:
  TShowWaveModel();
  ~TShowWaveModel();
  TShowWaveModel(const TShowWaveModel&) = delete;
  TShowWaveModel& operator=(const TShowWaveModel&) = delete;

  enum class TLoadResult { Missing, NoSamples, Loaded };
  // Loads and analyses the file (the derivation included). A missing file changes nothing.
  // Raises EReadError for a file that cannot be read.
  TLoadResult LoadFile(const std::string& WaveFileName, const std::string& ParameterFile,
                       TGate Gate, double IMSRTime, float SRDistance, bool IgnoreCalibration,
                       bool StatisticsRoom, const TShowWaveSettings& Settings);
  // The same file with the same arguments (after a type change, saving, cropping).
  TLoadResult Reload();
  // Derives the parameters of the bands marked in Results.UpdateBands.
  void Derive();

  // The curves of Band (0 broad band, 1..8; a third-octave step above 8 shows the broad band).
  TBandCurves BandCurves(int Band) const;
  TBandCurves CurrentBandCurves() const { return BandCurves(FrequencyBand); }
  // "Next frequency band", "Previous frequency band", "Broad band".
  void NextBand();
  void PreviousBand();
  void BroadBand() { FrequencyBand = 0; }
  // "Increase resolution" / "Decrease resolution" (wrapping through the table).
  void IncreaseResolution();
  void DecreaseResolution();
  double SingleBandBinWidth() const {
    return SingleBandResolutionsMs[static_cast<std::size_t>(SingleBandBinWidthIndex)] * 0.001;
  }

  // A click with "Manual onset time" at Sample; Snap: "Onset snap window" with VisiblePoints
  // points shown. False when the chart shows one point or less (ignored).
  bool ManualOnset(int Sample, bool Snap, int VisiblePoints);
  // A click with "Manual truncation time": False (nothing changed) at or before the onset.
  bool ManualTruncation(int Sample);
  void SelectCompleteSignal();
  void RestoreAutomaticTruncationTimes();
  void RestoreAutomaticOnsetAndTruncationTimes();
  // The onset in use (manual or automatic).
  int Onset() const {
    return R.Manual_t_Zero_SampleNo >= 0 ? R.Manual_t_Zero_SampleNo : R._t_Zero_SampleNo;
  }

  // "Save impulse response" (From < 0: the whole file with the manual settings) or "Crop Impulse
  // Response" (samples From..To, manual settings cleared) to Target (given the extension ".wav").
  // Saving over the current file moves it to its name + "old" first and deletes that afterwards.
  // Returns the name written. Raises EWriteError / EReadError.
  std::string SaveResponse(const std::string& Target, int From = -1, int To = -1);

  // "Delete this impulse response file": False when the file is gone.
  bool DeleteFile();

  // A first-order ambisonic response of four channels or more.
  bool IsAmbisonic() const { return R.IRType == mrFirstOrderAmbisonics && R.ReSampsSrc.size() > 3; }
  // Its ambisonic object, made on first use (null for other responses). Front-aligned responses
  // make it while loading, since it realigns their channels.
  const TFirstOrderAmbisonics* Ambisonics() const;
  // Intensity of the current band per bin, as the decay chart computed it last.
  struct TIntensityBins {
    std::vector<std::array<double, 3>> XYZ;
    std::vector<double> Norm;  // normalised to the largest
    int FirstValid = 0;
  };
  TIntensityBins IntensityBins(int Band) const;
  // Adds the intensity curves to the decay curves of a band (only the decay page needs them:
  // the band filtering of four channels is the costly part of a band step).
  void AddIntensityCurves(TBandCurves& Curves, const TIntensityBins& Bins) const;
  // The pointer vector of a bin in room co-ordinates (Direction: receiver - source, or (1,0,0));
  // empty for a bin without intensity or a direction not longer than 0.1.
  std::optional<std::array<double, 3>> IntensityVectorAt(const TIntensityBins& Bins, int Bin,
                                                         std::array<double, 3> Direction) const;

  // The parameter block of the measured-data file for this response.
  std::vector<std::string> CreateAsciiParameterLines() const;
  // The lines of the "Energy parameters" page.
  std::vector<std::string> MemoLines(int& FirstLineToPrint) const;
  std::string CaptionWarnings() const;
  // The definitions in the view state (for the parameter bars).
  const TTelvoParametersDefinitions* ViewDefinitions() const { return FViewDefs.get(); }

  // Writes the "pure" response (onset .. onset + IndexTruncMax, band-cut at each band's
  // truncation) to FileName. False when the response has no signal.
  bool WritePureImpulseResponse(const std::string& FileName) const;

  // ---- state (the fields of the window) ----
  std::string WaveFileName, RoomAcousticsParametersFile;
  TGate GateDirectSound = GateNone;
  double IMSRTime = 0;
  float SRDistance = 0;
  bool IgnoreCalibration = false, DoStaticticsRoom = false;
  TShowWaveSettings Settings;
  TMeasuredResponse R;
  TMeasuredResults Results;
  int NChannels = 0;
  double BitsScale = 32768;
  bool ReceiverTypeDefault = true;
  TMicroPhoneReceiver UserDefinedReceiverType = mrOmni;
  int NumberOfPlottedChannels = 1;
  bool FrontAlign = false, IntensityRetrieval = false;
  bool SaveEnabled = false;
  int FrequencyBand = 0;
  bool ThirdOctaves = false;
  int SingleBandBinWidthIndex = 3;
  // From the wave file.
  TCalibRecord CalibRecord;
  bool CalibRecordExists = false;
  std::string CalibFileName, WaveInDevice, WaveOutDevice, WaveInDeviceInverseFilter,
      WaveOutDeviceInverseFilter, WaveComment;
  TTelvoWaveFormat WaveFormat = wav16bitPCM;
  uint32_t ChannelMask = 0;
  float AttenuationFactor = 1;
  double MeasurementTemperature = 0, MeasurementRH = 0, MeasurementScaleFactor = 1;

 private:
  void FindOnsetAndEnd();
  // The first Channels channels in Band (0: as they are), calibrated.
  std::vector<std::vector<double>> BandSignals(int Channels, int Band) const;
  mutable std::unique_ptr<TFirstOrderAmbisonics> FAmbisonics;
  mutable bool FAmbisonicsFailed = false;
  std::unique_ptr<TTelvoParametersDefinitions> FCalcDefs, FViewDefs;
};

// The channel names of a microphone type, for the series titles.
std::string ChannelName(TMicroPhoneReceiver Type, int Channel);

}  // namespace telvo
