// Reading and writing the calibration files of the measuring chain.

#include "measurement/CalibrationFiles.h"

#include <cmath>
#include <filesystem>

#include "core/Exceptions.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "setup/ProgramSetup.h"

namespace telvo {

// A failure to create the folder goes into Ec and raises nothing; the path is returned all the
// same, so the error shows up later, when a file in it is opened.
std::string CalibrationsFolder() {
  const std::string Folder = GetCommonDataFolder() + "/Calibrations";
  std::error_code Ec;
  std::filesystem::create_directories(Folder, Ec);
  return Folder;
}


namespace {

// One block is 8 doubles of 8 bytes, 64 bytes in all; the offsets in both layouts rest on this
// size.
void WriteBands(TStream& F, const TBandAdjustments& Bands) {
  for (const double V : Bands) F.WriteValue<double>(V);
}

// A band value that is no finite number would spread into every calibrated level.
TBandAdjustments ReadBands(TStream& F, const std::string& FileName) {
  TBandAdjustments Bands{};
  for (double& V : Bands) {
    V = F.ReadValue<double>();
    if (!std::isfinite(V))
      throw EReadError("The calibration file \"" + FileName +
                       "\" is not compatible (old version) or corrupted: a band value is not a "
                       "number.");
  }
  return Bands;
}

// Older files simply stop early, so the readers use this test to tell which optional parts are
// present. It must be asked exactly between two parts.
bool AtEnd(TStream& F) { return F.Position() >= F.Size(); }

// Both layouts begin with a block of adjustments and continue at offset 512. False when the file
// does not exist.
bool ReadHead(const std::string& FileName, TMemoryStream& F, TBandAdjustments& FirstBlock) {
  if (!std::filesystem::is_regular_file(FileName)) return false;
  F.LoadFromFile(FileName);
  FirstBlock = ReadBands(F, FileName);
  // The calibration file reaches 512 with eight copies of its 64-byte block, the two-step file
  // with one block and 448 zero bytes. Copies two to eight are therefore never read.
  F.SetPosition(512);
  return true;
}

void ReadNamePair(TStream& F, std::string& Input, std::string& Output) {
  Input = ReadUnicodeString(F);
  Output = ReadUnicodeString(F);
}

}  // namespace

TBandAdjustments DefaultSPLAdjustments() {
  TBandAdjustments Bands{};
  for (int k = 0; k < 8; ++k) Bands[k] = -3.0 * k;
  return Bands;
}

std::string ChangeCalibrationExtension(const std::string& FileName, const std::string& Extension) {
  const size_t Slash = FileName.find_last_of('/');
  // A dot counts only inside the file-name part. In "/a.b/tone" the last dot is at 2 and the name
  // starts at 5, so the extension is appended instead of cutting the path at the folder.
  const size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
  const size_t Dot = FileName.find_last_of('.');
  if (Dot != std::string::npos && Dot >= NameStart) return FileName.substr(0, Dot) + Extension;
  return FileName + Extension;
}

void WriteCalibrationFile(const std::string& FileName, const TCalibrationSettings& S) {
  TMemoryStream F;
  // Eight equal copies fill the 512 bytes that ReadHead skips over; changing their number would
  // shift the device names away from where they are read.
  for (int Copy = 0; Copy < 8; ++Copy) WriteBands(F, S.SPLAdjustments);
  WriteUnicodeString(F, S.InputDevice);
  WriteUnicodeString(F, S.OutputDevice);
  // From here on the order must stay as ReadCalibrationFile expects it: two flag bytes, the
  // figure-of-eight block, then the filter names.
  F.WriteValue<uint8_t>(S.GCalib ? 1 : 0);
  F.WriteValue<uint8_t>(S.Fig8 ? 1 : 0);
  WriteBands(F, S.Fig8Adjustments);
  WriteUnicodeString(F, S.InputFilter);
  WriteUnicodeString(F, S.OutputFilter);
  F.SaveToFile(ChangeCalibrationExtension(FileName, ".Calibration"));
}

bool ReadCalibrationFile(const std::string& FileName, TCalibrationSettings& Settings) {
  TMemoryStream F;
  // Reading works on a copy that replaces Settings after the last read, so an exception halfway
  // changes nothing. Starting from the caller's values also keeps those an older file does not
  // hold.
  TCalibrationSettings S = Settings;
  if (!ReadHead(FileName, F, S.SPLAdjustments)) {
    Settings.GCalib = false;
    Settings.Fig8 = false;
    Settings.SPLAdjustments = DefaultSPLAdjustments();
    Settings.Fig8Adjustments = {};
    return false;
  }
  ReadNamePair(F, S.InputDevice, S.OutputDevice);
  if (AtEnd(F)) {
    S.GCalib = true;
  } else {
    S.GCalib = F.ReadValue<uint8_t>() != 0;
    S.Fig8 = F.ReadValue<uint8_t>() != 0;
    S.Fig8Adjustments = ReadBands(F, FileName);
    if (AtEnd(F)) {
      S.InputFilter.clear();
      S.OutputFilter.clear();
    } else {
      ReadNamePair(F, S.InputFilter, S.OutputFilter);
    }
  }
  Settings = std::move(S);
  return true;
}

void WriteTwoStepCalibrationFile(const std::string& FileName, const TTwoStepCalibration& D) {
  TMemoryStream F;
  WriteBands(F, D.Block1);
  // 64 bytes of Block1 plus 448 zeros put Block2 at offset 512, where ReadHead leaves the
  // position.
  const std::vector<uint8_t> Zeros(448, 0);
  F.WriteBuffer(Zeros.data(), static_cast<int64_t>(Zeros.size()));
  WriteBands(F, D.Block2);
  WriteUnicodeString(F, D.InputDevice);
  WriteUnicodeString(F, D.OutputDevice);
  WriteUnicodeString(F, D.InputFilter);
  WriteUnicodeString(F, D.OutputFilter);
  F.SaveToFile(ChangeCalibrationExtension(FileName, ".2StCalibration"));
}

bool ReadTwoStepCalibrationFile(const std::string& FileName, TTwoStepCalibration& Data) {
  TMemoryStream F;
  // Filled as a copy for the same reason as in ReadCalibrationFile: Data changes only after the
  // whole file was read.
  TTwoStepCalibration D = Data;
  if (!ReadHead(FileName, F, D.Block1)) {
    Data.Block1 = {};
    Data.Block2 = {};
    return false;
  }
  D.Block2 = ReadBands(F, FileName);
  ReadNamePair(F, D.InputDevice, D.OutputDevice);
  if (!AtEnd(F)) ReadNamePair(F, D.InputFilter, D.OutputFilter);
  Data = std::move(D);
  return true;
}

}  // namespace telvo
