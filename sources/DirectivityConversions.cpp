/*
 * Works on So8 directivity data: sums a level grid into band powers, prints it as text, widens
 * six-band records to eight bands and writes marked copies. The file routines load all bytes
 * through LoadDirectivityBytes and check the size before they decode or change anything. Most
 * failures are shown in a message box, but TranslateSixToEightBands only returns false.
 * ConfirmSo8OutputName settles the output name with the user and may change it.
 */
#include "room/RoomData.h"
#include "sources/DirectivityConversions.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "sources/DirectivityBytes.h"

namespace telvo {

namespace {

std::string Upper(const std::string& S) { return AsciiUpperCase(S); }

}  // namespace

// Integrates energy over the sphere at the reference distance: each grid level becomes energy, is
// multiplied by the area of its patch, and the sum goes back to dB. The patches add up to the full
// 4 pi, so 0 dB in all directions at 1 m gives about 10.99 dB. Entries outside bands 1 to 8 stay
// 0.
TSFreqArr CalcBandPowers(const TDirectionalSourceData& Data) {
  const double Rad = std::numbers::pi / 180;
  const double R2 = static_cast<double>(Data.Header.RefDistance) * Data.Header.RefDistance;
  TSFreqArr Power{};
  for (int B = 1; B <= 8; ++B) {
    double P = 0;
    for (int E = 0; E < So8ElevationPoints; ++E) {
      const double El = (-90 + 10 * E) * Rad;
      // The poles stand for the cap of 5 degrees round them.
      const double T2 = (E == 0 || E == 18) ? std::numbers::pi / 2 : El + 5 * Rad;
      // Both poles use the angles of the upper cap, since the lower one has the same area.
      const double T1 = (E == 0 || E == 18) ? std::numbers::pi / 2 - 5 * Rad : El - 5 * Rad;
      // Solid angle of one patch, 10 degrees wide in azimuth: about 0.0304 at the equator, but
      // 0.00066 at a pole, where the 36 azimuth entries share the cap.
      const double Zone = 2 * std::numbers::pi / 36 * (std::sin(T2) - std::sin(T1));
      for (int A = 0; A < 36; ++A) P += DBToEnergy(GridLevel(Data, A, E, B)) * R2 * Zone;
    }
    Power[B] = static_cast<float>(10 * Log10OrFloor(P));
  }
  return Power;
}

bool ExportSo8AsText(const std::string& InputFile, const std::string& OutputFile,
                     const std::string& Separator) {
  std::error_code Ec;
  const auto Size = std::filesystem::file_size(platform::ResolveFileName(InputFile), Ec);
  // When the size cannot be read, 0 is used, so a missing file is reported as one of the wrong
  // size.
  const uint32_t Low = Ec ? 0 : static_cast<uint32_t>(Size);
  if (Low != DirectionalSourceDataSize) {
    ShowMessageDlg("Input file is not the expected size. (" + std::to_string(Low) + " <> 22576)",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  std::vector<uint8_t> Bytes;
  std::string Error;
  // The size is checked again on the loaded bytes because the decoder gets a bare pointer and no
  // length.
  if (!LoadDirectivityBytes(InputFile, Bytes, Error) || Bytes.size() != DirectionalSourceDataSize) {
    ShowMessageDlg("Error reading input file " + InputFile, TMsgDlgType::mtError, mbOK);
    return false;
  }
  TDirectionalSourceData D{};
  DeserializeDirectionalSourceData(Bytes.data(), D);
  std::ofstream Out(platform::ResolveFileNameForWriting(OutputFile), std::ios::binary | std::ios::trunc);
  if (!Out) {
    ShowMessageDlg("Error creating " + OutputFile, TMsgDlgType::mtError, mbOK);
    return false;
  }
  // Refers the levels to 1 m by spherical spreading: a reference distance of 10 m adds 20 dB.
  const double Shift = 20 * Log10OrFloor(D.Header.RefDistance);
  Out << "Full set of polar plots as contained in " << InputFile << "\r\n";
  for (int B = 1; B <= 8; ++B) {
    Out << ": " << OctaveBandFrequencies[B] << " Hz\r\n";
    for (int M = 0; M < 36; ++M) {
      const int A = MeridianToAzimuthIndex(M);
      // Each row is one meridian, from elevation +90 (index 18) down to -90 (index 0). Separator
      // stands only between values, while a tab follows each one.
      for (int E = 18; E >= 0; --E)
        Out << (E < 18 ? Separator : "") << FloatToStrFixedPrec(6, 2, GridLevel(D, A, E, B) + Shift)
            << '\t';
      Out << "\r\n";
    }
  }
  Out.close();
  // Closing flushes the buffer, so a write that fails late still shows in the stream state and
  // gives false.
  return static_cast<bool>(Out);
}

bool TranslateSixToEightBands(const std::string& OldFile, const std::string& OutputFolder,
                              std::string& Written) {
  std::vector<uint8_t> Bytes;
  std::string Error;
  // A longer file is accepted and its extra bytes are ignored; a shorter one would make the fixed
  // offsets below read past the end.
  if (!LoadDirectivityBytes(OldFile, Bytes, Error) || Bytes.size() < SixBandRecordSize) return false;
  const TByteView In(Bytes);
  TDirectionalSourceData D{};
  std::memcpy(D.Header.Name, Bytes.data(), 9);
  // The first byte is the length of the 8 characters after it; limiting it keeps a damaged length
  // inside the name.
  D.Header.Name[0] = std::min<uint8_t>(D.Header.Name[0], 8);
  D.Header.RefDistance = In.F32(10);
  // Old band o (0 .. 5: 125 .. 4000 Hz) is our band o + 2; 63 Hz copies 125 Hz, 8000 Hz 4000 Hz.
  auto OldBand = [](int B) { return std::clamp(B - 2, 0, 5); };
  for (int B = 1; B <= 8; ++B) {
    // The old record holds six floats per table, hence the steps of 24 bytes from 14 to 38 and
    // from 38 to the grid at 62. In the grid, azimuth 1, elevation 2 and old band 2 lie at 62 +
    // 456 + 48 + 8 = 574.
    const size_t O = static_cast<size_t>(OldBand(B));
    D.Header.Power[B] = In.F32(14 + 4 * O);
    D.Header.SPLOnAxisAt10m[B] = In.F32(38 + 4 * O);
    for (size_t A = 0; A < 37; ++A)
      for (size_t E = 0; E < 19; ++E) D.DirData[A][E][B - 1] = In.F32(62 + 456 * A + 24 * E + 4 * O);
  }
  // Written is set before the write, so it names a path even when writing fails; the return value
  // decides.
  Written = OutputFolder + "/" + std::filesystem::path(WithExtension(OldFile, ".So8")).filename().string();
  return WriteDirectionalSourceFile(Written, D, Error);
}

// A missing, unreadable or unwritable file is skipped and the rest go on, whereas a wrong
// extension ends the whole run. The copies made until then are still returned.
std::vector<std::string> MarkSo8FilesAsNatural(const std::vector<std::string>& Files) {
  std::vector<std::string> Copies;
  for (const std::string& File : Files) {
    if (!platform::FileExistsCI(File)) {
      ShowMessageDlg("Illegal file name", TMsgDlgType::mtError, mbOK);
      continue;
    }
    if (UpperExtension(File) != ".SO8") {
      ShowMessageDlg("An Illegal file type was selected!", TMsgDlgType::mtError, mbOK);
      break;
    }
    std::vector<uint8_t> Bytes;
    std::string Error;
    if (!LoadDirectivityBytes(File, Bytes, Error) || Bytes.size() < DirectionalSourceDataSize) {
      ShowMessageDlg(Error.empty() ? "Error reading input file " + File : Error, TMsgDlgType::mtError, mbOK);
      continue;
    }
    // Anything after the record is dropped, so the copy has exactly the record size.
    Bytes.resize(DirectionalSourceDataSize);
    Bytes[10] = 1;
    // The input file stays as it was, because "Horn.So8" is written as "Horn_NATURAL.So8".
    const std::string Copy = WithExtension(File, "") + "_NATURAL.So8";
    if (!SaveDirectivityBytes(Copy, Bytes, Error)) {
      ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
      continue;
    }
    Copies.push_back(Copy);
  }
  return Copies;
}

bool ConfirmSo8OutputName(std::string& FileName, const std::string& Folder,
                          const std::string& OverwriteQuestion) {
  if (platform::FileExistsCI(FileName) &&
      ShowMessageDlg(OverwriteQuestion, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return false;
  if (UpperExtension(FileName) != ".SO8") {
    ShowMessageDlg("Error illegal extension for output file !", TMsgDlgType::mtError, mbOK);
    return false;
  }
  // Folders compare without case, as the user sees them; the name stays as chosen.
  const std::filesystem::path Path(FileName);
  const std::string Dir = Path.parent_path().lexically_normal().string();
  const std::string Home = std::filesystem::path(Folder).lexically_normal().string();
  // Trailing slashes and case are removed from both sides, so "/Data/So8/" equals "/data/so8"; a
  // lone "/" is kept.
  auto Trimmed = [](std::string S) {
    while (S.size() > 1 && S.back() == '/') S.pop_back();
    return Upper(S);
  };
  // Answering No does not cancel: FileName is moved to Folder under the same name and the result
  // is still true, so callers must go on with the changed FileName.
  if (Trimmed(Dir) != Trimmed(Home) &&
      ShowMessageDlg("Save Directivity file to: " + FileName +
                         " (Yes) or to your default directivity file directory (No)",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    FileName = Folder + "/" + Path.filename().string();
  return true;
}

}  // namespace telvo
