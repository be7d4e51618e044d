/*
 * Holds the energy intervals and the acoustic parameters of a room and moves them to and from a
 * binary file. The file has two parts in a fixed order: the definitions, then the display settings
 * of the same records without counts of their own. The base class handles intervals and frequency
 * parameters, and the derived class appends wide-band and boolean parameters to each part. Loading
 * takes the room's file, else the program default, else a built-in set. Flags noted while reading
 * definitions pair the display blocks with their records, so definitions must be read first. For
 * calculation the interval limits are also turned into sorted time tables.
 */
#include "parameters/ParameterDefinitions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "core/MathHelpers.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "setup/ColorScales.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {

// NameOf uses the numeric value of a type as the index into these tables, so their order must
// follow the enumerations.
const std::array<const char*, EnergyTypeCount> EnergyTypeNames = {
    "Omni",      "Figure8y",  "Figure8x",  "Figure8z",   "Figure8yC",  "Figure8xC", "Figure8zC",
    "Figure8yI", "Figure8xI", "Figure8zI", "Figure8yCI", "Figure8xCI", "Figure8zCI"};
const std::array<const char*, ParameterTypeCount> ParameterTypeNames = {
    "Reverberation", "T(30)",          "SPL", "Centre time", "Formula", "Dietsch",
    "MTI",           "MTI(corrected)", "G",   "G(early)",    "G(late)", "Lj"};
const std::array<const char*, CrossParameterTypeCount> CrossParameterTypeNames = {
    "Formula",      "STI",          "STI_Female",          "STI_Male",
    "RASTI",        "STI_expected", "Density_reflections", "STIPA",
    "Arrival_early"};
const std::array<const char*, BooleanParameterTypeCount> BooleanParameterTypeNames = {
    "Direct_sound", "Diffracted Sound", "Decay_truncation"};

namespace {

// Outside the calculate and view states a file may hold types this program does not know; their
// name is empty.
template <std::size_t N, typename E>
const char* NameOf(const std::array<const char*, N>& Names, E Value) {
  // The cast to an unsigned type lets one comparison cover the range: a value of N or more gives
  // the empty name.
  const auto I = static_cast<std::size_t>(Value);
  return I < N ? Names[I] : "";
}

}  // namespace

const char* EnergyTypeName(TEnergyType T) { return NameOf(EnergyTypeNames, T); }
const char* ParameterTypeName(TParameterType T) { return NameOf(ParameterTypeNames, T); }
const char* CrossParameterTypeName(TCrossParameterType T) {
  return NameOf(CrossParameterTypeNames, T);
}
const char* BooleanParameterTypeName(TBooleanParameterType T) {
  return NameOf(BooleanParameterTypeNames, T);
}

namespace {

// The tag that the current layout begins with; files without it have the older layout, whose
// display part holds no colour scales.
constexpr std::array<uint8_t, 16> PcEFormatTag = {0x71, 0x80, 0x9A, 0x30, 0xDD, 0x7D, 0x11, 0x45,
                                                  0x93, 0x7B, 0xC6, 0x5F, 0x33, 0x5B, 0xD6, 0x2F};

// The fixed part of a frequency or cross parameter after its two strings.
#pragma pack(push, 1)
struct TParameterArraysBlock {
  // The two blocks serve as maps of the file: the code takes sizes and offsets from them and
  // converts each field separately. Packing matters, since with the usual 4-byte alignment this
  // block would grow from 90 to 92 bytes.
  float SingleArray[10];
  int32_t IntegerArray[10];
  uint8_t BooleanArray[8];
  uint8_t RequiereCalibration;
  uint8_t MeasuredOff;
};
// The fixed part of the display settings of a frequency or cross parameter.
struct TVisualParBlock {
  // A single byte in front of a 4-byte integer: without packing DecInDisplay would move from
  // offset 1 to 4 and every later field with it.
  uint8_t Visible;
  int32_t DecInDisplay;
  float Jnd;
  uint8_t JndInPercent;
  uint8_t UseYOrigin;
  float GridMax;
  float GridMin;
  uint8_t ManualScale;
};
#pragma pack(pop)
// 40 + 40 + 8 + 1 + 1 bytes. A change to the struct that would alter the file layout fails to
// compile here.
static_assert(sizeof(TParameterArraysBlock) == 90);
static_assert(offsetof(TParameterArraysBlock, IntegerArray) == 40 &&
              offsetof(TParameterArraysBlock, BooleanArray) == 80 &&
              offsetof(TParameterArraysBlock, RequiereCalibration) == 88 &&
              offsetof(TParameterArraysBlock, MeasuredOff) == 89);
// 1 + 4 + 4 + 1 + 1 + 4 + 4 + 1 bytes.
static_assert(sizeof(TVisualParBlock) == 20);
static_assert(offsetof(TVisualParBlock, DecInDisplay) == 1 && offsetof(TVisualParBlock, Jnd) == 5 &&
              offsetof(TVisualParBlock, JndInPercent) == 9 &&
              offsetof(TVisualParBlock, UseYOrigin) == 10 &&
              offsetof(TVisualParBlock, GridMax) == 11 &&
              offsetof(TVisualParBlock, GridMin) == 15 &&
              offsetof(TVisualParBlock, ManualScale) == 19);

// The smallest number of bytes that one record of each list takes in the file: counts are checked
// against the bytes left before anything is allocated.
constexpr int64_t MinEnergyRecordSize = 4 + 4 + 4;
// The type byte, at least 4 bytes for each of the two strings, and the block of 90: 99 bytes.
constexpr int64_t MinParameterRecordSize = 1 + 4 + 4 + sizeof(TParameterArraysBlock);
// The type byte and at least 4 bytes for the name. The other strings of a boolean parameter are in
// the display part.
constexpr int64_t MinBooleanRecordSize = 1 + 4;

// Reads a record count and refuses one that the rest of the file cannot hold. Ten frequency
// parameters need at least 990 bytes, so with 500 left the count 10 raises EReadError. The product
// is formed in 64 bits, because a large count times 99 would overflow 32 bits.
int32_t ReadCount(TStream& F, int64_t MinRecordSize, const char* What) {
  const auto N = F.ReadValue<int32_t>();
  const int64_t Left = F.Size() - F.Position();
  if (N < 0 || static_cast<int64_t>(N) * MinRecordSize > Left)
    throw EReadError(std::string("Invalid number of ") + What + ": " + std::to_string(N));
  return N;
}

void WriteCount(TStream& F, std::size_t N) { F.WriteValue<int32_t>(static_cast<int32_t>(N)); }

uint8_t ReadByte(TStream& F) { return F.ReadValue<uint8_t>(); }
void WriteByte(TStream& F, uint8_t B) { F.WriteValue<uint8_t>(B); }
// Any byte other than 0 reads as true, while WriteBool writes 1.
bool ReadBool(TStream& F) { return ReadByte(F) != 0; }
void WriteBool(TStream& F, bool B) { WriteByte(F, B ? 1 : 0); }

// Goes through a byte buffer, so that the value in the file is little-endian whatever the byte
// order of the machine.
float ReadSingle(TStream& F) {
  std::array<uint8_t, 4> B{};
  F.ReadBuffer(B.data(), 4);
  return GetLittleEndian<float>(B.data());
}
void WriteSingle(TStream& F, float V) {
  std::array<uint8_t, 4> B{};
  PutLittleEndian(B.data(), V);
  F.WriteBuffer(B.data(), 4);
}

// The part that frequency and cross parameters share, from Name to MeasuredOff.
template <typename TParam>
void ReadParameterBody(TStream& F, TParam& P) {
  // The order of reading must mirror WriteParameterBody: the two strings of variable length, then
  // the fixed block in one piece.
  P.Name = ReadUnicodeString(F);
  P.Formula = ReadUnicodeString(F);
  std::array<uint8_t, sizeof(TParameterArraysBlock)> B{};
  F.ReadBuffer(B.data(), static_cast<int64_t>(B.size()));
  for (std::size_t I = 0; I < 10; ++I) {
    // The elements lie 4 bytes apart from the start of their array: SingleArray[3] is at offset 12
    // and IntegerArray[3] at 40 + 12 = 52.
    P.SingleArray[I] =
        GetLittleEndian<float>(&B[offsetof(TParameterArraysBlock, SingleArray) + 4 * I]);
    P.IntegerArray[I] =
        GetLittleEndian<int32_t>(&B[offsetof(TParameterArraysBlock, IntegerArray) + 4 * I]);
  }
  for (std::size_t I = 0; I < 8; ++I)
    P.BooleanArray[I] = B[offsetof(TParameterArraysBlock, BooleanArray) + I] != 0;
  P.RequiereCalibration = B[offsetof(TParameterArraysBlock, RequiereCalibration)] != 0;
  P.MeasuredOff = B[offsetof(TParameterArraysBlock, MeasuredOff)] != 0;
}

template <typename TParam>
void WriteParameterBody(TStream& F, const TParam& P) {
  // Counterpart of ReadParameterBody; a change to the order here needs the same change there.
  WriteUnicodeString(F, P.Name);
  WriteUnicodeString(F, P.Formula);
  std::array<uint8_t, sizeof(TParameterArraysBlock)> B{};
  for (std::size_t I = 0; I < 10; ++I) {
    PutLittleEndian(&B[offsetof(TParameterArraysBlock, SingleArray) + 4 * I], P.SingleArray[I]);
    PutLittleEndian(&B[offsetof(TParameterArraysBlock, IntegerArray) + 4 * I], P.IntegerArray[I]);
  }
  for (std::size_t I = 0; I < 8; ++I)
    B[offsetof(TParameterArraysBlock, BooleanArray) + I] = P.BooleanArray[I] ? 1 : 0;
  B[offsetof(TParameterArraysBlock, RequiereCalibration)] = P.RequiereCalibration ? 1 : 0;
  B[offsetof(TParameterArraysBlock, MeasuredOff)] = P.MeasuredOff ? 1 : 0;
  F.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
}

// A list of typed records: the count, then the records, each read by ReadOne, which returns its
// type byte. With DropUnknown, records of a type beyond TypeCount are read and left out; Kept
// tells per stored record whether it is in List.
template <typename TRecord, typename TReadOne>
void ReadTypedList(TStream& F, int64_t MinRecordSize, const char* What, int TypeCount,
                   bool DropUnknown, std::vector<TRecord>& List, std::vector<bool>& Kept,
                   TReadOne ReadOne) {
  // Both lists are emptied first, so loading again replaces the old records and flags.
  List.clear();
  Kept.clear();
  const int32_t N = ReadCount(F, MinRecordSize, What);
  List.reserve(static_cast<std::size_t>(N));
  for (int32_t I = 0; I < N; ++I) {
    TRecord R;
    // The whole record is read before its type is judged, which leaves the stream at the start of
    // the next record even when this one is dropped.
    const int Type = ReadOne(F, R);
    const bool Keep = !DropUnknown || Type < TypeCount;
    // One flag for each record in the file, dropped or not. ReadVisualPars relies on this count,
    // because the display part has none.
    Kept.push_back(Keep);
    if (Keep) List.push_back(std::move(R));
  }
}

// The display part of one frequency or cross parameter: the fixed block, the colour scale (in
// tagged files only), the unit and the description.
void ReadVisualPar(TStream& F, bool WithGridScale, TVisualPar& V, std::string& AUnit,
                   std::string& Description) {
  // The fields are picked out of the buffer by offset, so the unaligned integers and floats of the
  // packed block need no direct access.
  std::array<uint8_t, sizeof(TVisualParBlock)> B{};
  F.ReadBuffer(B.data(), static_cast<int64_t>(B.size()));
  V.Visible = B[offsetof(TVisualParBlock, Visible)] != 0;
  V.DecInDisplay = GetLittleEndian<int32_t>(&B[offsetof(TVisualParBlock, DecInDisplay)]);
  V.Jnd = GetLittleEndian<float>(&B[offsetof(TVisualParBlock, Jnd)]);
  V.JndInPercent = B[offsetof(TVisualParBlock, JndInPercent)] != 0;
  V.UseYOrigin = B[offsetof(TVisualParBlock, UseYOrigin)] != 0;
  V.GridMax = GetLittleEndian<float>(&B[offsetof(TVisualParBlock, GridMax)]);
  V.GridMin = GetLittleEndian<float>(&B[offsetof(TVisualParBlock, GridMin)]);
  V.ManualScale = B[offsetof(TVisualParBlock, ManualScale)] != 0;
  // Older files have no bytes for the scale here. Reading one anyway would consume the unit string
  // and shift everything after it, so the scale is reset instead.
  if (WithGridScale)
    ReadGridColorScale(F, V.GridColorScaleEx);
  else
    ResetGridColorScale(V.GridColorScaleEx);
  AUnit = ReadUnicodeString(F);
  Description = ReadUnicodeString(F);
}

void WriteVisualPar(TStream& F, const TVisualPar& V, const std::string& AUnit,
                    const std::string& Description) {
  // Counterpart of ReadVisualPar.
  std::array<uint8_t, sizeof(TVisualParBlock)> B{};
  B[offsetof(TVisualParBlock, Visible)] = V.Visible ? 1 : 0;
  PutLittleEndian(&B[offsetof(TVisualParBlock, DecInDisplay)], V.DecInDisplay);
  PutLittleEndian(&B[offsetof(TVisualParBlock, Jnd)], V.Jnd);
  B[offsetof(TVisualParBlock, JndInPercent)] = V.JndInPercent ? 1 : 0;
  B[offsetof(TVisualParBlock, UseYOrigin)] = V.UseYOrigin ? 1 : 0;
  PutLittleEndian(&B[offsetof(TVisualParBlock, GridMax)], V.GridMax);
  PutLittleEndian(&B[offsetof(TVisualParBlock, GridMin)], V.GridMin);
  B[offsetof(TVisualParBlock, ManualScale)] = V.ManualScale ? 1 : 0;
  F.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
  // Written without a condition, which is correct because WriteDefinitions puts the tag of the
  // current layout at the start.
  WriteGridColorScale(F, V.GridColorScaleEx);
  WriteUnicodeString(F, AUnit);
  WriteUnicodeString(F, Description);
}

// The display part of a list. Stored records that were dropped on reading (Kept false) still
// have their block in the file: it is read and skipped, so that the others keep their own.
template <typename TParam>
void ReadVisualPars(TStream& F, bool WithGridScale, const std::vector<bool>& Kept,
                    std::vector<TParam>& List) {
  // Next counts the kept records. With flags true, false, true the first block goes to List[0],
  // the second to Skipped and the third to List[1].
  std::size_t Next = 0;
  for (const bool K : Kept) {
    TParam Skipped;
    TParam& P = K && Next < List.size() ? List[Next++] : Skipped;
    ReadVisualPar(F, WithGridScale, P.VisualPar, P.AUnit, P.Description);
  }
}

// Key of a breakpoint: hundredths of a millisecond, the largest integer for +infinity.
constexpr int32_t InfiniteTimeKey = INT32_MAX;
// Integer keys make times comparable without rounding noise: 80 ms gives 8000, and 80.001 ms gives
// 8000 as well, so the two count as the same limit.
int32_t TimeKey(float TimeMs) {
  const double X = std::nearbyint(static_cast<double>(TimeMs) * 100.0);
  // Times too large for a key (and NaN) count as the end of the response.
  if (!(X < static_cast<double>(InfiniteTimeKey))) return InfiniteTimeKey;
  // Converting a double outside the range of int32_t is undefined in C++, so very negative times,
  // including -infinity, are clamped before the cast.
  if (X <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(X);
}

// The sign is tested before the cast, which would turn -1 into a huge unsigned value.
template <typename TList>
bool ValidIndex(const TList& List, int I) {
  return I >= 0 && static_cast<std::size_t>(I) < List.size();
}

// The entry after AfterThisItem becomes a copy of it; the later entries move up one place.
template <typename TList>
typename TList::value_type* InsertClone(TList& List, int AfterThisItem) {
  // An index outside the list changes nothing and gives a null pointer, which the callers must
  // test for.
  if (!ValidIndex(List, AfterThisItem)) return nullptr;
  const typename TList::value_type Copy = List[static_cast<std::size_t>(AfterThisItem)];
  // Cloning entry 2 puts the copy at index 3. The pointer returned is valid only until the list
  // changes again, since a vector may move its elements.
  const auto It = List.insert(List.begin() + AfterThisItem + 1, Copy);
  return &*It;
}

template <typename TList>
void DeleteEntry(TList& List, int ThisItem) {
  // An index outside the list is ignored.
  if (ValidIndex(List, ThisItem)) List.erase(List.begin() + ThisItem);
}

}  // namespace

// ---- TParametersDefinitions ----

TParametersDefinitions::TParametersDefinitions(TParamParserState AParamParserState,
                                               const std::string& FileName)
    : ParamParserState(AParamParserState) {
  // While this constructor runs the object is not yet of a derived class, so a call from here
  // cannot reach overrides. A derived class uses the deferring constructor below and loads from
  // its own constructor body.
  LoadOrCreate(FileName);
}

// Leaves the lists unread: whoever uses this constructor has to call LoadOrCreate afterwards.
TParametersDefinitions::TParametersDefinitions(TParamParserState AParamParserState, TDeferLoading)
    : ParamParserState(AParamParserState) {}

TParametersDefinitions::~TParametersDefinitions() = default;

// Without a room the name is empty, which LoadOrCreate takes as a request for the program default.
std::string TParametersDefinitions::RoomFileName() {
  return RoomBaseName.empty() ? std::string() : RoomFileNameOfKind(TFiles::PcEnergy, 0);
}

std::string TParametersDefinitions::DefaultFileName() {
  return GetCommonDataFolder() + RoomAcousticsParametersFolderName() + "/Telvo" +
         FileExtOfKind(TFiles::PcEnergy, 0);
}

void TParametersDefinitions::LoadOrCreate(const std::string& FileName) {
  FileIncludesGridScales = false;
  // A file that exists but is damaged raises an error from LoadFromFile; there is no fallback to
  // the default, which would hide the loss of the room's own settings.
  if (!FileName.empty() && platform::FileExistsCI(FileName)) {
    LoadFromFile(FileName);
  } else {
    const std::string Default = DefaultFileName();
    if (platform::FileExistsCI(Default)) {
      LoadFromFile(Default);
      // The room gets its own copy of the program default.
      if (!FileName.empty())
        CopyFileTo(platform::ResolveFileName(Default),
                   platform::ResolveFileNameForWriting(FileName));
    } else {
      // Neither file exists: the built-in set is created with all predefined members and saved at
      // once. With a room name only the room's file is written, not the program default.
      Init(TSetOfTPredefinedParams::All());
      SaveToFile(FileName.empty() ? Default : FileName);
    }
  }
  // The view states evaluate no formulas here and get no parser.
  if (MakesParsers()) Parser = std::make_unique<TMyCostumParser>();
  // Needs the intervals, so it comes after all three ways of obtaining them.
  if (ParamParserState == TParamParserState::ppsCalculateExtended ||
      ParamParserState == TParamParserState::ppsCalculateCompact)
    BuildEnergyTimes();
}

// The calculate states stop after the definitions, and the display fields of their records are not
// filled from the file.
bool TParametersDefinitions::ReadsDisplayPart() const {
  return ParamParserState == TParamParserState::ppsEdit ||
         ParamParserState == TParamParserState::ppsViewExtended ||
         ParamParserState == TParamParserState::ppsViewCompact;
}

bool TParametersDefinitions::MakesParsers() const {
  return ParamParserState == TParamParserState::ppsEdit ||
         ParamParserState == TParamParserState::ppsCalculateExtended ||
         ParamParserState == TParamParserState::ppsCalculateCompact;
}

void TParametersDefinitions::LoadFromFile(const std::string& FileName) {
  // The file is small: it is read at once, so no other program can change it half-way.
  const std::string Name = platform::ResolveFileName(FileName);
  // Both parts are read from this one stream, the display part starting where ReadDefinitions
  // stopped.
  TMemoryStream F;
  F.LoadFromFile(Name);  // a file that cannot be opened says so itself
  try {
    ReadDefinitions(F);
    if (ReadsDisplayPart()) ReadDisplaySettings(F);
  } catch (const EReadError& E) {
    // Adds the file name, which the low-level readers do not know, and keeps their text as the
    // last line.
    throw EReadError("The parameter definition file \"" + Name +
                     "\" is damaged or incomplete and cannot be read.\n" + E.what());
  }
}

void TParametersDefinitions::SaveToFile(const std::string& FileName) {
  // The file is composed in memory first, so an error while composing leaves the existing file
  // untouched.
  TMemoryStream F;
  WriteDefinitions(F);
  WriteDisplaySettings(F);
  std::string Error;
  const std::string Name = platform::ResolveFileNameForWriting(FileName);
  // The program default may be the first file in its folder.
  std::error_code Ignored;
  // A failure here is not reported on its own: if the folder is missing, the replacement below
  // fails and raises the error.
  std::filesystem::create_directories(std::filesystem::path(Name).parent_path(), Ignored);
  if (ReplaceFileAtomically(Name, F.Bytes(), Error) != TReplaceFileResult::Replaced)
    throw EWriteError("The parameter definition file \"" + Name + "\" cannot be written.\n" +
                      Error);
}

void TParametersDefinitions::ReadDefinitions(TStream& F) {
  // Tagged only when the tag is followed by at least as many bytes again.
  FileIncludesGridScales = false;
  // The tag has 16 bytes, so at least 32 must be left; a shorter file is taken as the older
  // layout.
  if (F.Size() - F.Position() >= 2 * static_cast<int64_t>(PcEFormatTag.size())) {
    std::array<uint8_t, 16> Got{};
    F.ReadBuffer(Got.data(), 16);
    FileIncludesGridScales = SameBytes(Got.data(), PcEFormatTag.data(), 16);
    // Without a tag these 16 bytes are already data, beginning with the count of the first
    // interval list, so the position goes back.
    if (!FileIncludesGridScales) F.Seek(-16, TSeekOrigin::soCurrent);
  }

  // One list for each energy type, in array order and without a type byte: the position in the
  // file alone tells which type a list belongs to.
  for (TEnergyArray& List : Energy) {
    List.clear();
    const int32_t N = ReadCount(F, MinEnergyRecordSize, "energy intervals");
    List.reserve(static_cast<std::size_t>(N));
    for (int32_t I = 0; I < N; ++I) {
      TEnergy E;
      E.TimeStart = ReadSingle(F);
      E.TimeStop = ReadSingle(F);
      E.Name = ReadUnicodeString(F);
      List.push_back(std::move(E));
    }
  }

  // In the edit state records of unknown type are left out of the list; in the other states they
  // stay, with a type value beyond the known ones.
  ReadTypedList(F, MinParameterRecordSize, "frequency parameters", ParameterTypeCount,
                ParamParserState == TParamParserState::ppsEdit, RoomAcouParameterArray,
                FKeptParameters, [](TStream& S, TRoomAcouParameter& P) {
                  const uint8_t Type = ReadByte(S);
                  P.ParameterType = static_cast<TParameterType>(Type);
                  ReadParameterBody(S, P);
                  return Type;
                });
}

void TParametersDefinitions::ReadDisplaySettings(TStream& F) {
  // Depends on the layout flag and the kept flags that ReadDefinitions set for the same file.
  ReadVisualPars(F, FileIncludesGridScales, FKeptParameters, RoomAcouParameterArray);
}

void TParametersDefinitions::WriteDefinitions(TStream& F) {
  F.WriteBuffer(PcEFormatTag.data(), static_cast<int64_t>(PcEFormatTag.size()));
  // What is written now has colour scales, so the flag must no longer describe an older file that
  // was loaded before.
  FileIncludesGridScales = true;
  for (const TEnergyArray& List : Energy) {
    WriteCount(F, List.size());
    for (const TEnergy& E : List) {
      WriteSingle(F, E.TimeStart);
      WriteSingle(F, E.TimeStop);
      WriteUnicodeString(F, E.Name);
    }
  }
  // The only count for these records; their display blocks later follow in the same order without
  // one.
  WriteCount(F, RoomAcouParameterArray.size());
  for (const TRoomAcouParameter& P : RoomAcouParameterArray) {
    WriteByte(F, static_cast<uint8_t>(P.ParameterType));
    WriteParameterBody(F, P);
  }
}

void TParametersDefinitions::WriteDisplaySettings(TStream& F) {
  for (const TRoomAcouParameter& P : RoomAcouParameterArray)
    WriteVisualPar(F, P.VisualPar, P.AUnit, P.Description);
}

void TParametersDefinitions::AddEnergyClone(TEnergyType EnergyTypes, int AfterthisItem) {
  TEnergy* E = InsertClone(EnergyOf(EnergyTypes), AfterthisItem);
  // An interval open to the end gets a finite clone: 80 ms to infinity is copied as 80 to 81 ms.
  // Finite intervals are copied unchanged.
  if (E != nullptr && std::isinf(E->TimeStop) && E->TimeStop > 0) E->TimeStop = E->TimeStart + 1;
}

void TParametersDefinitions::DeleteEnergy(TEnergyType EnergyType, int ThisItem) {
  DeleteEntry(EnergyOf(EnergyType), ThisItem);
}

void TParametersDefinitions::AddRoomAcouParameterClone(int AfterThisItem) {
  TRoomAcouParameter* P = InsertClone(RoomAcouParameterArray, AfterThisItem);
  if (P == nullptr) return;
  // The clone is shown even when the parameter it was copied from is hidden.
  P->VisualPar.Visible = true;
  // A type without a free formula may occur only once: the clone gets a type that has one.
  switch (P->ParameterType) {
    case TParameterType::ptT30:
      // Only the type and the name change here; formula, arrays, unit and description remain those
      // of the original.
      P->ParameterType = TParameterType::ptReverberation;
      P->Name = "New_FrequencyReverberationParameter";
      break;
    case TParameterType::ptSPL:
    case TParameterType::ptG:
    case TParameterType::ptG_early:
    case TParameterType::ptG_late:
      P->ParameterType = TParameterType::ptFormula;
      P->Name = "New_FrequencyFormulaParameter";
      break;
    default:
      break;
  }
}

void TParametersDefinitions::DeleteRoomAcouParameter(int ThisItem) {
  DeleteEntry(RoomAcouParameterArray, ThisItem);
}

// Turns the interval limits of each energy type into a sorted table of distinct times and gives
// each interval its two positions in it. Intervals 0 to 80 ms and 80 ms to infinity give the keys
// 0, 8000 and the infinite key, the times 0, 0.08 and infinity, and the index pairs 0, 1 and 1, 2.
void TParametersDefinitions::BuildEnergyTimes() {
  for (std::size_t K = 0; K < Energy.size(); ++K) {
    TEnergyArray& List = Energy[K];
    // Time 0 and the end of the response are in every table, so an empty interval list still gives
    // two times.
    std::vector<int32_t> Keys = {0, InfiniteTimeKey};
    const auto Add = [&Keys](float T) {
      const int32_t Key = TimeKey(T);
      // Duplicates are found by key, so limits that round to the same hundredth of a millisecond
      // share one table entry.
      if (std::find(Keys.begin(), Keys.end(), Key) == Keys.end()) Keys.push_back(Key);
    };
    for (const TEnergy& E : List) {
      Add(E.TimeStart);
      Add(E.TimeStop);
    }
    // The binary search in IndexOf needs ascending keys, so the indexes are taken after sorting.
    std::sort(Keys.begin(), Keys.end());
    std::vector<float>& Times = EnergyTimes[K];
    Times.resize(Keys.size());
    // The table is in seconds while the intervals are in milliseconds: key 8000 is 80 ms and
    // becomes 0.08.
    for (std::size_t J = 0; J < Keys.size(); ++J)
      Times[J] = Keys[J] == InfiniteTimeKey
                     ? std::numeric_limits<float>::infinity()
                     : static_cast<float>(static_cast<double>(Keys[J]) * 0.001 / 100.0);
    // Each limit was added as a key above, so the search finds exactly its own entry and not just
    // the next larger one.
    const auto IndexOf = [&Keys](float T) {
      return static_cast<int32_t>(std::lower_bound(Keys.begin(), Keys.end(), TimeKey(T)) -
                                  Keys.begin());
    };
    for (TEnergy& E : List) {
      E.IndexStart = IndexOf(E.TimeStart);
      E.IndexStop = IndexOf(E.TimeStop);
    }
  }
}

// ---- TTelvoParametersDefinitions ----

TTelvoParametersDefinitions::TTelvoParametersDefinitions(TParamParserState AParamParserState,
                                                         const std::string& FileName,
                                                         bool AValidCalibration)
    : TTelvoParametersDefinitions(AParamParserState, AValidCalibration, TDeferLoading{}) {
  // Runs after the delegated constructor has initialised the members of this class, so the loading
  // covers its lists too.
  LoadOrCreate(FileName);
}

// Passes the deferral on to the base class, which must not load while this part of the object does
// not exist yet.
TTelvoParametersDefinitions::TTelvoParametersDefinitions(TParamParserState AParamParserState,
                                                         bool AValidCalibration, TDeferLoading)
    : TParametersDefinitions(AParamParserState, TDeferLoading{}),
      ValidCalibration(AValidCalibration),
      // The fixed-pitch fonts the program chooses on this platform all have the per-mille sign.
      PromilleStr("\u2030") {}

TTelvoParametersDefinitions::~TTelvoParametersDefinitions() = default;

void TTelvoParametersDefinitions::LoadOrCreate(const std::string& FileName) {
  TParametersDefinitions::LoadOrCreate(FileName);
  // Wide-band formulas get a parser of their own, separate from the one the base class has just
  // made.
  if (MakesParsers()) CrossParser = std::make_unique<TMyCostumParser>();
}

void TTelvoParametersDefinitions::ReadDefinitions(TStream& F) {
  // The base part comes first in the file and also sets the layout flag, so it has to be read
  // before the lists below.
  TParametersDefinitions::ReadDefinitions(F);
  const bool Edit = ParamParserState == TParamParserState::ppsEdit;

  // The body has the same layout as that of a frequency parameter; only the type byte belongs to
  // another enumeration.
  ReadTypedList(F, MinParameterRecordSize, "wide band parameters", CrossParameterTypeCount, Edit,
                RoomAcouCrossParameterArray, FKeptCrossParameters,
                [](TStream& S, TRoomAcouCrossParameter& P) {
                  const uint8_t Type = ReadByte(S);
                  P.CrossParameterType = static_cast<TCrossParameterType>(Type);
                  ReadParameterBody(S, P);
                  return Type;
                });
  // A boolean record consists of just type and name here; visibility and texts follow in the
  // display part.
  ReadTypedList(F, MinBooleanRecordSize, "boolean parameters", BooleanParameterTypeCount, Edit,
                RoomAcouBooleanParameterArray, FKeptBooleanParameters,
                [](TStream& S, TRoomAcouBooleanParameter& P) {
                  const uint8_t Type = ReadByte(S);
                  P.BooleanParameterType = static_cast<TBooleanParameterType>(Type);
                  P.Name = ReadUnicodeString(S);
                  return Type;
                });
}

void TTelvoParametersDefinitions::ReadDisplaySettings(TStream& F) {
  // The display blocks follow the order of the definitions: frequency, wide-band, boolean.
  TParametersDefinitions::ReadDisplaySettings(F);
  ReadVisualPars(F, FileIncludesGridScales, FKeptCrossParameters, RoomAcouCrossParameterArray);
  // Pairs blocks with kept records as ReadVisualPars does, but the layout differs: a visibility
  // byte and three strings, with the text for false before the one for true.
  std::size_t Next = 0;
  for (const bool K : FKeptBooleanParameters) {
    TRoomAcouBooleanParameter Skipped;
    TRoomAcouBooleanParameter& P = K && Next < RoomAcouBooleanParameterArray.size()
                                       ? RoomAcouBooleanParameterArray[Next++]
                                       : Skipped;
    P.Visible = ReadBool(F);
    P.FALSEString = ReadUnicodeString(F);
    P.TRUEString = ReadUnicodeString(F);
    P.Description = ReadUnicodeString(F);
  }
}

void TTelvoParametersDefinitions::WriteDefinitions(TStream& F) {
  // The base class writes the tag and the first lists, so it must run before anything is added
  // here.
  TParametersDefinitions::WriteDefinitions(F);
  WriteCount(F, RoomAcouCrossParameterArray.size());
  for (const TRoomAcouCrossParameter& P : RoomAcouCrossParameterArray) {
    WriteByte(F, static_cast<uint8_t>(P.CrossParameterType));
    WriteParameterBody(F, P);
  }
  WriteCount(F, RoomAcouBooleanParameterArray.size());
  for (const TRoomAcouBooleanParameter& P : RoomAcouBooleanParameterArray) {
    WriteByte(F, static_cast<uint8_t>(P.BooleanParameterType));
    WriteUnicodeString(F, P.Name);
  }
}

void TTelvoParametersDefinitions::WriteDisplaySettings(TStream& F) {
  // Same order as ReadDisplaySettings; with no counts in this part, a swapped list would be read
  // into the wrong records.
  TParametersDefinitions::WriteDisplaySettings(F);
  for (const TRoomAcouCrossParameter& P : RoomAcouCrossParameterArray)
    WriteVisualPar(F, P.VisualPar, P.AUnit, P.Description);
  // One block for each boolean record written by WriteDefinitions, so the list must not change
  // between the two calls.
  for (const TRoomAcouBooleanParameter& P : RoomAcouBooleanParameterArray) {
    WriteBool(F, P.Visible);
    WriteUnicodeString(F, P.FALSEString);
    WriteUnicodeString(F, P.TRUEString);
    WriteUnicodeString(F, P.Description);
  }
}

void TTelvoParametersDefinitions::AddRoomAcouCrossParameterClone(int AfterThisItem) {
  TRoomAcouCrossParameter* P = InsertClone(RoomAcouCrossParameterArray, AfterThisItem);
  if (P == nullptr) return;
  P->VisualPar.Visible = true;
  // Every type except the formula type turns into a formula with a new name, whereas a cloned
  // formula keeps its type and its name.
  if (P->CrossParameterType != TCrossParameterType::cptFormula) {
    P->CrossParameterType = TCrossParameterType::cptFormula;
    P->Name = "New_Wide_Band_Paramter";
  }
}

// An index outside the list is ignored, as in the other delete methods.
void TTelvoParametersDefinitions::DeleteRoomAcouCrossParameter(int ThisItem) {
  DeleteEntry(RoomAcouCrossParameterArray, ThisItem);
}

}  // namespace telvo
