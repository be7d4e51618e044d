#pragma once
// The calibration of the measuring chain: per octave band (63 .. 8000 Hz) the dB adjustments that
// tie the digital level of a measured response to sound pressure level, with the devices and
// inverse filters for which they hold. Two binary files hold it: the calibration file
// (".Calibration") and the intermediate file of a two-step calibration (".2StCalibration"),
// both in the folder "Calibrations" of the common data folder.

#include <array>
#include <string>

namespace telvo {

using TBandAdjustments = std::array<double, 8>;

struct TCalibrationSettings {
  bool GCalib = false;  // the adjustments come from a level calibration
  bool Fig8 = false;    // figure-of-eight adjustments are present
  std::string OutputFilter;
  std::string InputFilter;
  std::string OutputDevice;
  std::string InputDevice;
  TBandAdjustments Fig8Adjustments{};
  TBandAdjustments SPLAdjustments{};
};

struct TTwoStepCalibration {
  TBandAdjustments Block1{};  // adjustments found in step 1, dB
  TBandAdjustments Block2{};  // band levels measured near the source in step 2, dB
  std::string OutputFilter;
  std::string InputFilter;
  std::string OutputDevice;
  std::string InputDevice;
};

// The folder "Calibrations" of the common data folder, where every calibration file lives;
// created when missing.
std::string CalibrationsFolder();

// The adjustments of a chain without calibration: 0, -3, ..., -21 dB.
TBandAdjustments DefaultSPLAdjustments();

// FileName with the extension of its file-name part (from its last ".") replaced by Extension,
// or Extension appended when it has none.
std::string ChangeCalibrationExtension(const std::string& FileName, const std::string& Extension);

// Writes the calibration file (the extension becomes ".Calibration"); raises on a write failure.
void WriteCalibrationFile(const std::string& FileName, const TCalibrationSettings& Settings);

// True when the file exists, and Settings then holds it; files written before the flags (a level
// calibration; figure-of-eight part left as it was) and before the filter names (both empty) are
// read too. A missing file gives false, both flags false, the default adjustments and zero
// figure-of-eight adjustments; the names are left as they were. A file shorter than its fixed
// part, or with a band adjustment that is no finite number, raises EReadError and leaves
// Settings as it was.
bool ReadCalibrationFile(const std::string& FileName, TCalibrationSettings& Settings);

// The two-step file (the extension becomes ".2StCalibration").
void WriteTwoStepCalibrationFile(const std::string& FileName, const TTwoStepCalibration& Data);
// True when the file exists; a missing file gives false and both blocks zero. Filter names
// missing at the end of the file are left as they were. A band value that is no finite number
// raises EReadError and leaves Data as it was.
bool ReadTwoStepCalibrationFile(const std::string& FileName, TTwoStepCalibration& Data);

}  // namespace telvo
