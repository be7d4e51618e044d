/*
 * Job by job, old binary result files are read into memory, cut into fixed-size records, unpacked
 * into TOldResultRecord, put into the current parameter order and written in the new format.
 * ConvertOldResultFiles drives this and ConvertFile keeps the same order for the four kinds of
 * file: read, convert, check completeness, and only then erase. The definition set is saved before
 * the results, and the row orders here must agree with the parameter order it is built with.
 * Failures of single files are gathered in one shared outcome, so one bad file does not stop the
 * others.
 */
#include "parameters/ResultFileConversion.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "core/TextHelpers.h"
#include "parameters/ParameterResultFiles.h"
#include "platform/FileResolver.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

constexpr float NegInf = -std::numeric_limits<float>::infinity();

float SingleAt(const uint8_t* Bytes, int Offset) { return GetLittleEndian<float>(Bytes + Offset); }

float Known(float V) { return OldValueMissing(V) ? NegInf : V; }

// The eight old bands go to slots 1 to 8 of the new row, so old band 0 lands in slot 1; slot 0
// keeps its initial value.
TSFreqArr RowOf(const TOldResultRecord& Old, int Row) {
  TSFreqArr R{};
  for (int B = 0; B < 8; ++B) R[B + 1] = Old.Rows[Row][B];
  return R;
}

TSFreqArr Undefined() {
  TSFreqArr R{};
  R.Fill(NegInf);
  return R;
}

// The old rows in the order of the new frequency results; -1 is a result the old file lacks.
constexpr std::array<int, 10> PointRowOrder = {0, -1, 1, -1, 5, 2, 4, 3, 6, -1};
// The position alone ties a row to its parameter, so this order must follow the Init list in
// TVersion11Definitions: old row 5 (Ts) comes third, and the closing -1 is Lj. The point order
// above has one more empty place after EDT and one after T(30).
constexpr std::array<int, 8> GridRowOrder = {0, 1, 5, 2, 4, 3, 6, -1};

// Point and grid records share this code and differ in the length of Order and in the facts, which
// are left empty for grids.
template <std::size_t N>
TParserResults Convert(const TOldResultRecord& Old, const std::array<int, N>& Order,
                       bool WithBooleans) {
  TParserResults R;
  for (int Row : Order) R.FreqParameterResult.push_back(Row < 0 ? Undefined() : RowOf(Old, Row));
  // The order is that of the three single values in the definition set. Known is needed here
  // because SPL_A and STI lie outside Rows; applying it again to a value that is already minus
  // infinity changes nothing.
  R.CrossParameterResult = {Known(Old.SPL_A), Known(Old.STI), Known(Old.Rows[10][0])};
  if (WithBooleans)
    R.BooleanParameterResult.assign(Old.Booleans.begin(), Old.Booleans.end());
  return R;
}

// The whole file; False when it cannot be opened or read.
bool ReadWholeFile(const std::string& FileName, std::vector<uint8_t>& Bytes) {
  std::ifstream In(platform::ResolveFileName(FileName), std::ios::binary);
  if (!In) return false;
  Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad();
}

// Converts one old file into its new one. Convert makes the new file from the old bytes and
// returns False with a reason when it cannot; Whole starts as whether the old bytes are complete
// records, and Convert may clear it (a file with fewer records than it should hold). The old file
// goes only when it was read whole and its successor is on the disk.
template <typename TConvert>
void ConvertFile(TFiles OldKind, int Job, TResultConversionOutcome& Outcome, int RecordSize,
                 TConvert&& ConvertBytes) {
  // A job without this kind of file is normal and is not reported as a problem.
  if (!FileOfKindExists(OldKind, Job)) return;
  const std::string OldName = RoomFileNameOfKind(OldKind, Job);
  std::vector<uint8_t> Bytes;
  if (!ReadWholeFile(OldName, Bytes)) {
    Outcome.Problems.push_back("Unable to read " + OldName + ": it is left as it was.");
    return;
  }
  // An empty file does not count as whole. With 364-byte records, 728 bytes are two whole records,
  // while 730 bytes leave Whole false.
  bool Whole = !Bytes.empty() && Bytes.size() % static_cast<std::size_t>(RecordSize) == 0;
  std::string Error;
  if (!ConvertBytes(Bytes, Error, Whole)) {
    Outcome.Problems.push_back("Unable to convert " + OldName + ": " + Error);
    return;
  }
  // The new file has been written by now, but the old one still holds bytes or records that did
  // not fit the expected layout, so it must not be erased.
  if (!Whole) {
    Outcome.Problems.push_back(OldName +
                               " is incomplete: what could be read was converted and the old "
                               "file is left as it was.");
    return;
  }
  if (!EraseFileOfKind(OldKind, Job))
    Outcome.Problems.push_back("Unable to erase the converted file " + OldName + ".");
}

}  // namespace

// Minus infinity counts as missing too, so a value already passed through Known is still
// recognised.
bool OldValueMissing(float Value) { return static_cast<double>(Value) < -1e20; }

// The rows take 11 x 8 x 4 = 352 bytes and the two single values follow them. Byte 360 is not
// read, and a fact is true for any nonzero byte. There is no length check: the caller must supply
// a full record.
TOldResultRecord DecodeOldPointRecord(const uint8_t* Bytes) {
  TOldResultRecord R;
  for (int Row = 0; Row < OldResultRows; ++Row)
    for (int B = 0; B < 8; ++B) R.Rows[Row][B] = SingleAt(Bytes, (Row * 8 + B) * 4);
  R.SPL_A = SingleAt(Bytes, 352);
  R.STI = SingleAt(Bytes, 356);
  R.Booleans = {Bytes[362] != 0, Bytes[361] != 0, Bytes[363] != 0};
  return R;
}

// Grid values are 16-bit integers, each row with its own divisor: 1850 in row 0 becomes 1.85, and
// 13000 in row 4 becomes 0.65. The rows fill 11 x 8 x 2 = 176 bytes, so the single values start at
// 176.
TOldResultRecord DecodeOldGridRecord(const uint8_t* Bytes) {
  static constexpr std::array<float, OldResultRows> Scales = {1000, 1000, 10,    100,   20000, 10,
                                                              20000, 100, 20000, 20000, 10};
  TOldResultRecord R;
  for (int Row = 0; Row < OldResultRows; ++Row)
    for (int B = 0; B < 8; ++B)
      R.Rows[Row][B] = GetLittleEndian<int16_t>(Bytes + (Row * 8 + B) * 2) / Scales[Row];
  R.SPL_A = GetLittleEndian<int16_t>(Bytes + 176) / 10.0f;
  R.STI = GetLittleEndian<int16_t>(Bytes + 178) / 2000.0f;
  return R;
}

// Works on a copy, so the caller's record keeps its original markers.
TParserResults ConvertOldPointRecord(const TOldResultRecord& Old) {
  TOldResultRecord Clean = Old;
  for (auto& Row : Clean.Rows)
    for (float& V : Row) V = Known(V);
  return Convert(Clean, PointRowOrder, true);
}

// The rows need no pass through Known: a 16-bit value divided by at least 10 cannot go below
// -3276.8, far above the missing mark.
TParserResults ConvertOldGridRecord(const TOldResultRecord& Old) {
  return Convert(Old, GridRowOrder, false);
}

// The values lie as in a point record but 5 bytes further on, after the receiver number and one
// byte that is not read. That is why SPL(A) is at 5 + 352 = 357 and LjAvr, the first value of row
// 10, at 5 + 320 = 325.
std::vector<std::string> ConvertOldMeasuredRecord(const uint8_t* Bytes) {
  static constexpr std::array<const char*, 7> RowNames = {"EDT", "T(30)", "SPL",   "C(80)",
                                                          "D(50)", "Ts",  "LF(80)"};
  const auto Value = [](float V) { return FloatToStrFixed(4, V); };
  std::vector<std::string> Lines;
  Lines.push_back("Receiver\t" + std::to_string(GetLittleEndian<int32_t>(Bytes)));
  for (int Row = 0; Row < 7; ++Row) {
    std::string Line = std::string(RowNames[Row]) + "\t";
    for (int B = 0; B < 8; ++B) {
      const float V = SingleAt(Bytes, 5 + (Row * 8 + B) * 4);
      Line += (OldValueMissing(V) ? std::string("-") : Value(V)) + "\t";
    }
    Lines.push_back(Line);
  }
  const std::array<std::pair<const char*, int>, 3> Singles = {
      {{"SPL(A)", 357}, {"STI", 361}, {"LjAvr", 325}}};
  for (const auto& [Name, Offset] : Singles) {
    const float V = SingleAt(Bytes, Offset);
    // A missing band keeps its column as a dash, whereas a missing single value drops its whole
    // line.
    if (!OldValueMissing(V)) Lines.push_back(std::string(Name) + "\t" + Value(V));
  }
  // The empty line separates this receiver from the next once the records are joined.
  Lines.emplace_back();
  return Lines;
}

namespace {

// A set made from the built-in parameters alone, without reading or writing any file.
class TVersion11Definitions : public TTelvoParametersDefinitions {
 public:
  TVersion11Definitions() : TTelvoParametersDefinitions(TParamParserState::ppsEdit, false, {}) {
    using P = TPredefinedParams;
    Init({P::pdEDT, P::pdT30, P::pdTs, P::pdSPL, P::pdD50, P::pdC80, P::pdLF80, P::pdLj,
          P::pdSPL_A, P::pdSTI, P::pdLjAvr});
    // Must come after Init, because it changes a setting of the parameters Init puts in place.
    for (TRoomAcouParameter& Parameter : RoomAcouParameterArray)
      if (Parameter.ParameterType == TParameterType::ptT30) Parameter.BooleanArray[0] = false;
  }
};

}  // namespace

std::unique_ptr<TTelvoParametersDefinitions> MakeVersion11Definitions() {
  return std::make_unique<TVersion11Definitions>();
}

TResultConversionOutcome ConvertOldResultFiles(int32_t FileVersion, int ReceiverCount) {
  TResultConversionOutcome Outcome;
  if (FileVersion >= ResultFileVersion11) return Outcome;
  bool AnyResults = false;
  // Measured files are not looked for, since they become plain text that does not use the
  // definitions.
  for (int Job = 1; Job <= MaxFileNumber && !AnyResults; ++Job)
    AnyResults = FileOfKindExists(TFiles::ParOld, Job) || FileOfKindExists(TFiles::MPtOld, Job) ||
                 FileOfKindExists(TFiles::GrdOld, Job);
  const std::unique_ptr<TTelvoParametersDefinitions> Definitions = MakeVersion11Definitions();
  // The definitions first: results written without them could not be read.
  if (AnyResults) {
    try {
      Definitions->SaveToFile(RoomFileNameOfKind(TFiles::PcEnergy, 0));
    } catch (const std::exception& E) {
      // Returning here leaves the old files of every job untouched, the measured ones included.
      Outcome.Problems.push_back(std::string("The old result files were not converted: ") +
                                 E.what());
      return Outcome;
    }
  }

  const auto WriteRecords = [&](TFiles NewKind, int Job, const TParserResultsArr& Records,
                                bool Grid, std::string& Error) {
    const std::string Name = RoomFileNameOfKind(NewKind, Job);
    return Grid ? WriteGridResultFile(Name, *Definitions, Records, Error)
                : WriteMultiPointResultFile(Name, *Definitions, Records, Error);
  };
  // Bytes after the last full record are ignored: 800 bytes at a size of 364 give two records and
  // leave 72 unread.
  const auto Records = [](const std::vector<uint8_t>& Bytes, int Size, std::size_t Limit,
                          bool Grid) {
    TParserResultsArr Out;
    for (std::size_t At = 0; At + Size <= Bytes.size() && Out.size() < Limit; At += Size)
      Out.push_back(Grid ? ConvertOldGridRecord(DecodeOldGridRecord(Bytes.data() + At))
                         : ConvertOldPointRecord(DecodeOldPointRecord(Bytes.data() + At)));
    return Out;
  };

  for (int Job = 1; Job <= MaxFileNumber; ++Job) {
    ConvertFile(TFiles::ParOld, Job, Outcome, OldPointRecordSize,
                [&](const std::vector<uint8_t>& Bytes, std::string& Error, bool& Whole) {
                  // A single-point file must be exactly one record. Two records would pass the
                  // multiple-of-size test, so this clears Whole: the first record is converted and
                  // the old file stays.
                  Whole = Whole && Bytes.size() == OldPointRecordSize;
                  if (Bytes.size() < OldPointRecordSize) {
                    Error = "the file holds no whole record; it is left as it was.";
                    return false;
                  }
                  return WriteRecords(TFiles::ParEx, Job,
                                      Records(Bytes, OldPointRecordSize, 1, false), false, Error);
                });
    ConvertFile(TFiles::MeasuredOld, Job, Outcome, OldMeasuredRecordSize,
                [&](const std::vector<uint8_t>& Bytes, std::string& Error, bool&) {
                  std::string Text;
                  for (std::size_t At = 0; At + OldMeasuredRecordSize <= Bytes.size();
                       At += OldMeasuredRecordSize)
                    for (const std::string& Line : ConvertOldMeasuredRecord(Bytes.data() + At))
                      Text += Line + "\r\n";
                  // Any result other than Replaced counts as failure, which keeps the old file.
                  return ReplaceFileAtomically(RoomFileNameOfKind(TFiles::MeasuredEx, Job), Text,
                                               Error) == TReplaceFileResult::Replaced;
                });
    // A multi-point file holds one record per receiver of the list; receivers it lacks are
    // written as not calculated.
    ConvertFile(TFiles::MPtOld, Job, Outcome, OldPointRecordSize,
                [&](const std::vector<uint8_t>& Bytes, std::string& Error, bool& Whole) {
                  const auto Wanted = static_cast<std::size_t>(std::max(ReceiverCount, 0));
                  TParserResultsArr R = Records(Bytes, OldPointRecordSize, Wanted, false);
                  // Must be tested before the resize hides the shortage. With 3 records for 5
                  // receivers, Whole becomes false, two default records are added and the old file
                  // is kept.
                  Whole = Whole && R.size() == Wanted;
                  R.resize(Wanted);
                  return WriteRecords(TFiles::MPtEx, Job, R, false, Error);
                });
    ConvertFile(TFiles::GrdOld, Job, Outcome, OldGridRecordSize,
                [&](const std::vector<uint8_t>& Bytes, std::string& Error, bool&) {
                  // Bytes.size() as the limit means no limit, as each record takes 180 bytes.
                  return WriteRecords(TFiles::GrdEx, Job,
                                      Records(Bytes, OldGridRecordSize, Bytes.size(), true), true,
                                      Error);
                });
  }
  Outcome.Converted = AnyResults;
  return Outcome;
}

}  // namespace telvo
