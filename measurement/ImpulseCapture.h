#pragma once
// Turning the recordings of a sweep measurement into impulse responses: deconvolution with the
// inverse sweep, the inverse filters of the measuring chain, optional resampling, peak and onset
// of the direct sound, the check that a response was captured, the cut around the onset, and the
// 16-bit wave file with the calibration record. Runs without a window: the caller supplies the
// file names (the save dialog) and shows the outcome's message.

#include <functional>
#include <string>
#include <vector>

#include "measurement/SweepSignal.h"

namespace telvo {

inline constexpr const char* CaptureFailedMessage =
    "Unable to capture an impulse response - check input!";

struct TCaptureSettings {
  std::string InputTypeName;        // as the sweep window names it
  bool IndividualChannels = false;  // one file per channel
  // Output files forced to ForcedRate (only with a scale factor other than 1).
  bool ForceOutputRate = false;
  double ForcedRate = 44100;
  double ScaleFactor = 1;  // of the window's measurement conditions
  double Temperature = 20;
  double RelativeHumidity = 50;
  bool AirConditionsDefined = false;
  int32_t FirstBandFreq = 63;
  int32_t LastBandFreq = 8000;
  // The inverse-filter files of the chain (full names; a missing file means no correction) and
  // the names the set-up keeps for them.
  std::string OutputFilterFile;
  std::string InputFilterFile;
  std::string WaveOutDeviceInverseFilter;
  std::string WaveInDeviceInverseFilter;
  std::string ActiveWaveInDevice;
  std::string ActiveWaveOutDevice;
  // Calibration: the file (full name) and its set-up name; applied only with Calibration set.
  std::string CalibrationFile;
  std::string CalibrationFileName;
  bool Calibration = false;
  double ExternalGain = 0;     // dB
  double CurrentSweepGain = 0;  // dB, output and input sliders below their maxima
  int32_t ReceiverTypeNo = 0;
  // The room's base name (empty without a room) and its parameter-definition file.
  std::string RoomBaseName;
  std::string ParameterFile;
  std::string Folder;  // where the save dialog starts
};

// The settings that come from the program's set-up: external gain, microphone type, the
// chain's inverse filters ("MeasurementFilters" folders, ".wav") and the calibration file in the
// folder "Calibrations" of the common data folder; the rest keeps its defaults.
TCaptureSettings CaptureSettingsFromSetup();

// Per channel the deconvolved response with its peak and onset.
struct TCapturedChannel {
  std::vector<double> Response;
  double Peak = 0;
  int PeakIndex = 0;
  int Onset = 0;
  bool Valid = false;
};

struct TCaptureResult {
  std::vector<TCapturedChannel> Channels;
  double Phi = 1;   // resampling factor
  double Rate = 0;  // rate of the responses
};

// Deconvolves, corrects, resamples and checks every recorded channel. Raises on a filter file that
// cannot be read.
TCaptureResult CaptureImpulseResponses(const std::vector<std::vector<double>>& Recordings,
                                       const TTveSignalSweep& Sweep,
                                       const TCaptureSettings& Settings);

// The save dialog: title, default name and folder in, the chosen name out (empty: cancelled).
using TChooseSaveFile = std::function<std::string(
    const std::string& Title, const std::string& DefaultName, const std::string& Folder)>;

struct TCaptureOutcome {
  std::vector<std::string> SavedFiles;
  std::string Message;  // an error for the caller to show, empty when none
  std::string Error;    // why the capture ended early (not shown), empty when it did not
};

// The whole capture: every valid response is saved (one file per channel for individual
// channels, each judged on its own; else one file with all channels when channel 0 is valid) and
// shown in a measured-response window. Exceptions (a file that cannot be written) end it.
TCaptureOutcome CaptureAndSaveImpulseResponses(const std::vector<std::vector<double>>& Recordings,
                                               const TTveSignalSweep& Sweep,
                                               const TCaptureSettings& Settings,
                                               const TChooseSaveFile& ChooseFile);

}  // namespace telvo
