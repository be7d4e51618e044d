#pragma once
// The routines that make calibration files from measured responses: an SPL calibration with a
// 94 dB calibrator, diffuse-field and free-field calibrations in one step or in two steps (the
// second leaving an intermediate file for a later in-situ correction), the in-situ correction and
// the figure-of-eight calibration. Each routine loads the chosen responses (their band levels and
// reverberation times, and the chain they were measured with), checks that one chain measured
// them all, shows a result table and writes the calibration. The dialogs (files, numbers, the
// free-field geometry, the table) come in through TCalibrationDialogs, questions and messages
// through the message helper, so the routines run in tests without a window.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measurement/CalibrationFiles.h"
#include "measurement/MeasuredResponse.h"

namespace telvo {

inline constexpr const char* DevicesDifferMessage =
    "Different audio devices were used in the selected input files - no calibration file created.";
inline constexpr const char* DevicesDifferMessage2 =
    "Different audio devices were used in the selected input files - no calibration  file created.";
inline constexpr const char* DevicesOrFiltersDifferMessage =
    "Different audio devices or different inverse filters were used in the selected input files - "
    "no calibration  file created.";
inline constexpr const char* InvalidBandsMessage =
    "Some values for measured SPL were invalid - some bands not calibrated/or all measurements not "
    "used for calibration";
inline constexpr const char* SetActiveCalibrationQuestion = "Set active calibration file to:";

// The direct-sound gate of a free-field measurement: the delay of the floor reflection behind the
// direct sound (source and receiver at heights Hs and Hr, Distance apart), less 10 %, since the
// gate runs from the onset of the direct sound.
double FreeFieldGateTime(double Hs, double Hr, double Distance, double SpeedOfSound = 344);
// The gate of near-source measurements: heights and distance of 1 m.
double NearSourceGateTime(double SpeedOfSound = 344);

// Per band the mean and standard deviation of the valid (finite) values; a band without any has
// the mean minus infinity.
struct TBandStatistics {
  TBandAdjustments Mean{};
  TBandAdjustments Std{};
};
// Energetic mean 10 lg(sum 10^(L/10) / n) with the deviation from it.
TBandStatistics EnergeticBandMeans(const std::vector<TBandAdjustments>& Levels);
// Arithmetic mean of reverberation times; the deviation sums only values above 0.
TBandStatistics ArithmeticBandMeans(const std::vector<TBandAdjustments>& Times);

bool HasInvalidBand(const TBandAdjustments& Values);
// Every finite value := 0 (what an invalid band does to the array it is found in).
void ZeroFiniteValues(TBandAdjustments& Values);

// The adjustments of the routines from the band means. A band whose inputs are not finite gets 0.
TBandAdjustments SPL94Adjustments(double Mean1000);
TBandAdjustments DiffuseFieldAdjustments(double Volume, const TBandAdjustments& SPL,
                                         const TBandAdjustments& T30);
TBandAdjustments FreeFieldAdjustments(double Distance, const TBandAdjustments& SPL);
// A - (N2 - N1) where A - N1 is finite.
TBandAdjustments InSituAdjustments(const TBandAdjustments& A, const TBandAdjustments& N1,
                                   const TBandAdjustments& N2);
// How a table shows adjustments: the uncalibrated defaults (0, -3, ...) added back.
TBandAdjustments ShownAdjustments(const TBandAdjustments& Adjustments);

// One measured response as a routine sees it.
struct TCalibrationResponse {
  std::string FileName;
  int NChannels = 0;
  TBandAdjustments SPL{}, SPLChan2{}, DeltaSPL{}, T30{};
  std::string InputDevice, OutputDevice, InputFilter, OutputFilter;
  std::string Why;  // why no band has a level, when none has
};
// Loads and analyses a wave file as the hidden measured-response window does (no parameter
// definitions). Raises EReadError for a file that cannot be read.
TCalibrationResponse LoadCalibrationResponse(const std::string& FileName, double Distance,
                                             TGate Gate, double GateTime);

// The chain a set of responses was measured with.
struct TChainNames {
  std::string InputDevice, OutputDevice, InputFilter, OutputFilter;
};
TChainNames ChainOf(const TCalibrationResponse& R);
// Same devices (ignoring case), and with CompareFilters the same inverse filters.
bool SameChain(const TChainNames& A, const TChainNames& B, bool CompareFilters);

// A result table as the routines show it.
struct TCalibrationTable {
  std::string Caption;
  std::vector<std::string> Header;
  std::vector<std::vector<std::string>> Rows;
  bool LastRowGrey = false;
  // A table of bands over two sub-columns (the figure-of-eight table): Header names each band
  // once, over the first of its two columns; SubHeader names the sub-columns; the rows listed in
  // MergedRows hold one value per band across both.
  std::vector<std::string> SubHeader;
  std::vector<std::size_t> MergedRows;
};

// What the routines ask of the windows. A cancelled dialog returns empty.
struct TCalibrationDialogs {
  std::function<std::vector<std::string>(const std::string& Title, const std::string& Folder)>
      ChooseWaveFiles;
  std::function<std::optional<double>(const std::string& Caption, double Min, double Max,
                                      double Default)>
      AskNumber;
  // Source height, receiver height, distance (m).
  std::function<std::optional<std::array<double, 3>>()> AskFreeFieldGeometry;
  std::function<std::string(const std::string& Title, const std::string& Filter,
                            const std::string& Folder, const std::string& DefaultExt)>
      ChooseOpenFile;
  std::function<std::string(const std::string& Title, const std::string& Filter,
                            const std::string& Folder)>
      ChooseSaveFile;
  std::function<void(const TCalibrationTable&)> ShowTable;
  // Yes to the activation question: the sweep windows close, so that they reopen with the file.
  std::function<void()> CloseSweepWindows;
};

// The main window's calibration state that the routines keep between steps.
struct TCalibrationState {
  TBandAdjustments SPLAdjustments = DefaultSPLAdjustments();
  TBandAdjustments SPLadjFig8{};
  bool GCalibBoolean = false, Fig8CalibBoolean = false, ValidCalibration = false;
  std::string CalibFileName;
  int NChannels = 0;
};

// The menu commands. Each returns the file it wrote (empty when none).
std::string SPLCalibrationRoutine(TCalibrationState& S, const TCalibrationDialogs& D);
std::string DiffuseFieldOneStep(TCalibrationState& S, const TCalibrationDialogs& D);
std::string DiffuseFieldTwoStep(TCalibrationState& S, const TCalibrationDialogs& D);
std::string FreeFieldOneStep(TCalibrationState& S, const TCalibrationDialogs& D);
std::string FreeFieldTwoStep(TCalibrationState& S, const TCalibrationDialogs& D);
std::string InSituCorrection(TCalibrationState& S, const TCalibrationDialogs& D);
std::string FigureOf8Calibration(TCalibrationState& S, const TCalibrationDialogs& D);

}  // namespace telvo
