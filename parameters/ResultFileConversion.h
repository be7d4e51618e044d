#pragma once
// Result files of rooms saved before file version 11: the old single-point (".P"), multi-point
// (".M"), grid (".G") and measured (".Measured") files of each job become the current ".PEx",
// ".MEx", ".GEx" and ".MeasuredEx" files, and the room gets a parameter definition file (".PcE")
// whose parameters are the ones the old records held, so that the converted results read back.
//
// Every new file is complete on the disk (written under a temporary name and renamed) before its
// old file is erased; an old file that cannot be read whole, or whose new file cannot be written,
// stays where it is and is named in the outcome.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parameters/ParameterDerivation.h"

namespace telvo {

// Rooms below this file version keep their job results in the old layouts.
constexpr int32_t ResultFileVersion11 = 11;

constexpr int OldPointRecordSize = 364;
constexpr int OldGridRecordSize = 180;
constexpr int OldMeasuredRecordSize = 365;
constexpr int OldResultRows = 11;

// One unpacked old record: 11 rows of 8 bands (EDT, T(30), SPL, C(80), D(50), Ts, LF(80),
// Dietsch, IACCe, IACCl, LG80*; the first value of the last row is LjAvr), SPL(A), STI and the
// three facts of point records (grid records have none).
struct TOldResultRecord {
  std::array<std::array<float, 8>, OldResultRows> Rows{};
  float SPL_A = 0;
  float STI = 0;
  std::array<bool, 3> Booleans{};  // in the new order: bytes 362, 361, 363
};

// A stored value below -1e20 marks a missing one.
bool OldValueMissing(float Value);

TOldResultRecord DecodeOldPointRecord(const uint8_t* Bytes);  // 364 bytes
TOldResultRecord DecodeOldGridRecord(const uint8_t* Bytes);   // 180 bytes
// The record in the current layout: 10 rows, SPL(A), STI, LjAvr and the three facts (point), or
// 8 rows and the three values (grid). Missing values become minus infinity.
TParserResults ConvertOldPointRecord(const TOldResultRecord& Old);
TParserResults ConvertOldGridRecord(const TOldResultRecord& Old);
// One old measured record (365 bytes) as the lines of the measured-results text.
std::vector<std::string> ConvertOldMeasuredRecord(const uint8_t* Bytes);

// The definition set the converted results are written with: EDT, T30 (without its decay
// non-linearity display), Ts, SPL, D50, C80, LF80, Lj, SPL(A), STI and LjAvr.
std::unique_ptr<TTelvoParametersDefinitions> MakeVersion11Definitions();

struct TResultConversionOutcome {
  bool Converted = false;            // a point, multi-point or grid file was converted
  std::vector<std::string> Problems;  // one text per file that was left as it was
};

// Converts the assigned room's old result files of jobs 1..1000 (RoomBaseName). ReceiverCount is
// the number of receivers of the room's list: the records of an old multi-point file. Nothing
// happens for FileVersion 11 and above.
TResultConversionOutcome ConvertOldResultFiles(int32_t FileVersion, int ReceiverCount);

}  // namespace telvo
