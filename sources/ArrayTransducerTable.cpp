/*
 * Maps table cells to transducer fields and back for an array source, and carries out the row
 * commands, sorting, file listing and change comparison around that table. Rows count from 1 and
 * the vector from 0, so row access is checked by IsDataRow and then uses Row - 1. A typed number
 * passes TransducerCellRange and ParseDecimal and is clamped before it reaches its field. Commands
 * that add, remove, paste, scale or reorder transducers end in TransducersChanged, which brings
 * the count and the relative coordinates in line with the vector.
 */
#include "sources/ArrayTransducerTable.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/PointCoord.h"
#include "core/RecordSort.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "room/AcousticHelpers.h"
#include "setup/ProgramSetup.h"
#include "sources/ComplexDirectivity.h"
#include "sources/DirectivityFiles.h"

namespace telvo {

namespace {

// Indexed by the tc column numbers, so the order here must follow the enum. The bands between
// tcEq63 and tcEq8000 have no enumerators and rely on their place alone.
constexpr const char* Headers[TransducerColumnCount] = {
    "Transducer", "Comment", "Sub Path", "Directivity", "X",     "Y",      "Z",      "Azimuth",
    "Elevation",  "Rotation", "Invert Phase", "Delay (ms)", "Gain", "Eq63", "Eq125", "Eq250",
    "Eq500",      "Eq1000",  "Eq2000", "Eq4000", "Eq8000", "Part"};

// Row 0 is the header: with 3 transducers, rows 1 to 3 pass while 0 and 4 fail.
bool IsDataRow(const TArraySourceObj& A, int Row) {
  return Row >= 1 && Row <= static_cast<int>(A.ArrayTransducerArray.size());
}


// The numeric field of a column (angles, delay, gain, bands); nullptr for the others.
double* NumericField(TArrayTransducer& T, int Column) {
  // Band levels are floats and the position is a vector, so neither can be handed out as a double
  // pointer. Both end in the default branch, and callers deal with those columns before they come
  // here.
  switch (Column) {
    case tcAzimuth: return &T.Azimuth;
    case tcElevation: return &T.Elevation;
    case tcRotation: return &T.Rotation;
    case tcDelay: return &T.Delay;
    case tcGain: return &T.Gain;
    default: return nullptr;
  }
}

bool EndsWithCI(const std::string& S, const std::string& End) {
  // The size test comes first because the subtraction is unsigned and would wrap round for a name
  // shorter than the ending.
  return S.size() >= End.size() && AsciiLowerCase(S.substr(S.size() - End.size())) == AsciiLowerCase(End);
}

std::string ChangeExtension(const std::string& Name, const std::string& Ext) {
  const auto Dot = Name.find_last_of('.');
  const auto Slash = Name.find_last_of("\\/");
  // A dot left of the last slash belongs to a folder: "v1.2\horn" gets the extension appended,
  // while "v1.2\horn.CF2" has its own replaced.
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return Name + Ext;
  return Name.substr(0, Dot) + Ext;
}

// NumberOfTransducers is stored apart from the vector's size, so a change to the vector has to end
// here or the two drift apart. The count is set first so that the coordinate set-up meets a
// matching one.
void TransducersChanged(TArraySourceObj& A) {
  A.NumberOfTransducers = static_cast<int32_t>(A.ArrayTransducerArray.size());
  A.DrawInfoUpdated = false;
  A.InitRelativeArrayTransducerCoords();
}

}  // namespace

const char* TransducerColumnHeader(int Column) {
  return Column >= 0 && Column < TransducerColumnCount ? Headers[Column] : "";
}

// Value is written only on success, so the caller's old value survives a bad text. "1 234,5" gives
// 1234.5 because inner blanks are dropped too, but "1.234,5" turns into a text with two points and
// is refused.
bool ParseDecimal(const std::string& Text, double& Value) {
  std::string S;
  for (char C : Text)
    if (C != ' ' && C != '\t') S += C == ',' ? '.' : C;
  if (S.empty()) return false;
  // from_chars does not accept a leading plus sign.
  if (S.front() == '+') S.erase(0, 1);
  const char* End = S.data() + S.size();
  double V = 0;
  const auto R = std::from_chars(S.data(), End, V);
  // from_chars stops at the first character that does not fit and still reports success, so "12x"
  // is caught only by the end test. It also reads "inf" and "nan", which isfinite turns away.
  if (R.ec != std::errc() || R.ptr != End || !std::isfinite(V)) return false;
  Value = V;
  return true;
}

// The slash stays with the folder, so folder part plus file part gives SourceType back unchanged:
// "Horns\A.CF2" splits into "Horns\" and "A.CF2". Without a slash the folder is empty.
std::string TransducerFolderPart(const std::string& SourceType) {
  const auto Slash = SourceType.find_last_of("\\/");
  return Slash == std::string::npos ? std::string() : SourceType.substr(0, Slash + 1);
}

std::string TransducerFilePart(const std::string& SourceType) {
  return SourceType.substr(TransducerFolderPart(SourceType).size());
}

std::string TransducerCellText(const TArraySourceObj& A, int Row, int Column) {
  if (!IsDataRow(A, Row)) return {};
  const TArrayTransducer& T = A.ArrayTransducerArray[static_cast<size_t>(Row - 1)];
  if (Column == tcNumber) return std::to_string(Row);
  if (Column == tcComment) return T.Description;
  if (Column == tcSubPath) return TransducerFolderPart(T.SourceType);
  if (Column == tcDirectivity) return TransducerFilePart(T.SourceType);
  if (Column >= tcX && Column <= tcZ) {
    // A negative precision would make fmt throw, hence the floor at 0. The width d + 2 leaves room
    // for one digit and the point: with d = 2, 1.5 becomes "1.50".
    const int d = std::max(0, static_cast<int>(DimensionDecimals()));
    return fmt::format("{:{}.{}f}", RoundToUserUnits(PointCoord(T.Position, Column - tcX)), d + 2, d);
  }
  if (Column == tcInvertPhase) return {};
  if (Column == tcPart) return fmt::format("({}/{})", T.CLFPartNo, T.CLFPartMax);
  // Angles, delay, gain and bands come here; a column outside the table would read "0.00".
  return fmt::format("{:.2f}", TransducerCellValue(A, Row, Column));
}

double TransducerCellValue(const TArraySourceObj& A, int Row, int Column) {
  if (!IsDataRow(A, Row)) return 0;
  // The cast only lets NumericField serve reading as well as writing; nothing is changed through
  // it here.
  auto& T = const_cast<TArrayTransducer&>(A.ArrayTransducerArray[static_cast<size_t>(Row - 1)]);
  if (Column >= tcX && Column <= tcZ) return RoundToUserUnits(PointCoord(T.Position, Column - tcX));
  // EQ is used from index 1 for the 63 Hz column, so column 17 (Eq1000) reads EQ[17 - 13 + 1] =
  // EQ[5].
  if (Column >= tcEq63 && Column <= tcEq8000) return T.EQ[Column - tcEq63 + 1];
  if (double* F = NumericField(T, Column)) return *F;
  return 0;
}

// SetTransducerCell clamps typed values to these limits, so widening a range here also widens what
// can be typed. R is left untouched when the result is false.
bool TransducerCellRange(int Column, TCellRange& R) {
  if (Column >= tcX && Column <= tcZ) {
    R = {-1000000000, 1000000000, RoundToUserUnits(0.1), 10 * RoundToUserUnits(0.1),
         std::max(0, static_cast<int>(DimensionDecimals()))};
    // A 0.1 m step can round to 0 in the user's unit, and a spin editor would then stand still.
    if (R.Step <= 0) R.Step = 1, R.Page = 10;
  } else if (Column == tcAzimuth) {
    R = {-180, 180, 1, 10, 3};
  } else if (Column == tcElevation || Column == tcRotation) {
    R = {-90, 90, 1, 10, 3};
  } else if (Column == tcDelay) {
    R = {-200, 200, 0.1, 1, 3};
  } else if (Column == tcGain || (Column >= tcEq63 && Column <= tcEq8000)) {
    R = {-200, 200, 1, 10, 3};
  } else {
    return false;
  }
  return true;
}

void ReadTransducerCF2Data(TArraySourceObj& A, int Index) {
  TArrayTransducer& T = A.ArrayTransducerArray[static_cast<size_t>(Index)];
  // Set before reading, so the flag and part numbers of the previously chosen file cannot linger
  // when the new one has no filter or cannot be read.
  T.CLFFilter = false;
  T.CLFPartNo = 1;
  T.CLFPartMax = 1;
  const std::string Full = DirectivityFilePath(T.SourceType);
  bool HasFilter = false;
  TTransducerInfo Info{};
  std::string Warning;
  if (ReadCF2TransducerFilter(platform::ResolveFileName(Full), HasFilter, A.NumberOfSubBands, T.Filter, Info,
                              Warning)) {
    T.PhaseCF2 = false;
    T.CLFFilter = HasFilter;
    if (HasFilter) {
      // The transducer information: the part's position offset (three singles at 0), its text,
      // then the part number and count (32-bit words at 268 and 272).
      auto U32 = [&Info](size_t At) {
        // Puts four bytes together lowest first, whatever the byte order of the host: 2, 0, 0, 0
        // gives 2.
        return static_cast<uint32_t>(Info[At]) | static_cast<uint32_t>(Info[At + 1]) << 8 |
               static_cast<uint32_t>(Info[At + 2]) << 16 | static_cast<uint32_t>(Info[At + 3]) << 24;
      };
      auto F32 = [&U32](size_t At) { return std::bit_cast<float>(U32(At)); };
      // The offset is taken with its signs turned, so 0.5 in the file becomes -0.5. This replaces
      // any position typed earlier for the transducer.
      T.Position = {-F32(0), -F32(4), -F32(8)};
      T.CLFPartNo = U32(268);
      T.CLFPartMax = U32(272);
    }
  } else {
    T.PhaseCF2 = platform::FileExistsCI(ChangeExtension(Full, ".phaseCF2"));
  }
  // A filter kind the calculation cannot use: the user learns it when choosing the file.
  if (!Warning.empty()) ShowMessageDlg(Warning, TMsgDlgType::mtWarning, mbOK);
}

// Text, path and check-box columns are finished in the switch. The others go on to the numeric
// part, where TransducerCellRange turns away columns without a number, such as tcNumber and
// tcPart.
bool SetTransducerCell(TArraySourceObj& A, int Row, int Column, const std::string& Text) {
  if (!IsDataRow(A, Row)) return false;
  TArrayTransducer& T = A.ArrayTransducerArray[static_cast<size_t>(Row - 1)];
  switch (Column) {
    case tcComment:
      if (T.Description == Text) return false;
      T.Description = Text;
      return true;
    case tcSubPath: {
      std::string Folder = Text;
      // The path is split again at its last slash, so without one "Horns" and "A.CF2" would merge
      // into the file name "HornsA.CF2".
      if (!Folder.empty() && Folder.back() != '\\' && Folder.back() != '/') Folder += '\\';
      const std::string New = Folder + TransducerFilePart(T.SourceType);
      if (New == T.SourceType) return false;
      T.SourceType = New;
      A.DrawInfoUpdated = false;
      return true;
    }
    case tcDirectivity: {
      const std::string New = TransducerFolderPart(T.SourceType) + Text;
      // An empty name is refused, because it would leave only a folder in SourceType.
      if (New == T.SourceType || Text.empty()) return false;
      T.SourceType = New;
      // Has to follow the assignment above, since it builds the file path from SourceType.
      ReadTransducerCF2Data(A, Row - 1);
      A.DrawInfoUpdated = false;
      return true;
    }
    case tcInvertPhase: {
      const bool On = Text == "1" || AsciiLowerCase(Text) == "true";
      if (On == T.InvertPhase) return false;
      T.InvertPhase = On;
      return true;
    }
    default:
      break;
  }
  double V = 0;
  TCellRange R;
  if (!TransducerCellRange(Column, R) || !ParseDecimal(Text, V)) return false;
  // A value outside the range is pulled to the limit, not refused: an azimuth of 270 becomes 180.
  V = std::clamp(V, R.Min, R.Max);
  if (Column >= tcX && Column <= tcZ) {
    double Metres = PointCoord(T.Position, Column - tcX);
    // Metres goes in with the old length, and only an accepted new one is written back to the
    // position.
    if (!AcceptUserLength(Metres, V)) return false;
    SetPointCoord(T.Position, Column - tcX, Metres);
    A.DrawInfoUpdated = false;
    return true;
  }
  if (Column >= tcEq63 && Column <= tcEq8000) {
    float& E = T.EQ[Column - tcEq63 + 1];
    // The typed value is narrowed before comparing. A double 0.1 never equals the stored float
    // 0.1, so retyping it would otherwise count as a change.
    if (E == static_cast<float>(V)) return false;
    E = static_cast<float>(V);
    return true;
  }
  double* F = NumericField(T, Column);
  // F cannot be null here: once position and bands have returned, the columns with a range are
  // exactly those NumericField knows. A new column with a range therefore needs an entry there
  // too.
  if (*F == V) return false;
  *F = V;
  // Of the columns left at this point, only the three angles are at or below tcRotation; delay and
  // gain leave the flag alone.
  if (Column <= tcRotation) A.DrawInfoUpdated = false;
  return true;
}

int SortTransducers(TArraySourceObj& A, int Selected) {
  std::vector<TArrayTransducer>& Ts = A.ArrayTransducerArray;
  // An absolute array, or one with fewer than two transducers, keeps both its order and its
  // heights; the shift of z below is skipped as well.
  if (A.ArrayCoordSys == aAbsolute || Ts.size() < 2) return Selected;
  const bool HaveSelected = Selected >= 0 && Selected < static_cast<int>(Ts.size());
  // An index means nothing once the records have moved, so the selected transducer is found again
  // by its GUID.
  const TGUID Remembered = HaveSelected ? Ts[static_cast<size_t>(Selected)].GUID : TGUID{};
  // The record sort moves fixed-size records; it orders indices, which gives the same permutation
  // as sorting the records themselves.
  std::vector<int32_t> Order(Ts.size());
  for (size_t i = 0; i < Order.size(); ++i) Order[i] = static_cast<int32_t>(i);
  // Builds a comparison for one axis. L and R point to indices in Order and the positions are
  // looked up in Ts, so Ts must stay as it is until all three sorts are done.
  const auto By = [&Ts](int Axis, bool Descending) {
    return [&Ts, Axis, Descending](const void* L, const void* R) {
      const double a = PointCoord(Ts[static_cast<size_t>(*static_cast<const int32_t*>(L))].Position, Axis);
      const double b = PointCoord(Ts[static_cast<size_t>(*static_cast<const int32_t*>(R))].Position, Axis);
      const int c = a < b ? -1 : a > b ? 1 : 0;
      return Descending ? -c : c;
    };
  };
  const int Last = static_cast<int>(Order.size()) - 1;
  // The last pass, by height, decides the order. As the sort is not stable, equal heights need not
  // stay in x or y order, and changing the passes can change how such ties come out.
  QuickSortRecords(Order.data(), 0, sizeof(int32_t), By(0, false), Last, 0);
  QuickSortRecords(Order.data(), 0, sizeof(int32_t), By(1, false), Last, 0);
  QuickSortRecords(Order.data(), 0, sizeof(int32_t), By(2, true), Last, 0);
  std::vector<TArrayTransducer> Sorted;
  Sorted.reserve(Ts.size());
  for (int32_t i : Order) Sorted.push_back(std::move(Ts[static_cast<size_t>(i)]));
  Ts = std::move(Sorted);
  // After sorting, the front is the highest and the back the lowest. Heights 3, 2, 1 become 2, 1,
  // 0 for a standing array and 0, -1, -2 for a hanging one.
  const double Ref = A.ArrayCoordSys == aStanding ? Ts.back().Position.z : Ts.front().Position.z;
  for (TArrayTransducer& T : Ts) T.Position.z -= Ref;
  TransducersChanged(A);
  if (!HaveSelected) return Selected;
  for (size_t i = 0; i < Ts.size(); ++i)
    if (std::memcmp(&Ts[i].GUID, &Remembered, sizeof(TGUID)) == 0) return static_cast<int>(i);
  return Selected;
}

// A standing array that already has transducers grows at index 0, so row 1 is selected. Otherwise
// the new one goes to the end and its row equals the new size.
int AddTransducerRow(TArraySourceObj& A) {
  if (A.ArrayCoordSys == aStanding && !A.ArrayTransducerArray.empty()) {
    A.AddTransducer(0);
    TransducersChanged(A);
    return 1;
  }
  A.AddTransducer(static_cast<int>(A.ArrayTransducerArray.size()));
  TransducersChanged(A);
  return static_cast<int>(A.ArrayTransducerArray.size());
}

int InsertTransducerRow(TArraySourceObj& A, int Row) {
  // A row outside the data, such as the header, turns the insertion into an ordinary add.
  if (!IsDataRow(A, Row)) return AddTransducerRow(A);
  A.AddTransducer(Row - 1);
  TransducersChanged(A);
  return Row;
}

int DeleteTransducerRow(TArraySourceObj& A, int Row) {
  if (IsDataRow(A, Row)) A.RemoveTransducer(Row - 1);
  // The array is not left empty, and the clamp below needs an upper limit of at least 1.
  if (A.ArrayTransducerArray.empty()) A.AddTransducer(-1);
  TransducersChanged(A);
  // Selects the row above the deleted one: 2 after deleting row 3, and 1 after deleting row 1.
  return std::clamp(Row - 1, 1, static_cast<int>(A.ArrayTransducerArray.size()));
}

bool PasteTransducerRow(TArraySourceObj& A, int From, int To) {
  if (!IsDataRow(A, From) || !IsDataRow(A, To) || From == To) return false;
  TArrayTransducer& T = A.ArrayTransducerArray[static_cast<size_t>(To - 1)];
  // SortTransducers returns the first transducer with the remembered GUID, so two rows sharing one
  // could move the selection to the wrong row.
  const TGUID Keep = T.GUID;
  T = A.ArrayTransducerArray[static_cast<size_t>(From - 1)];
  // The copy stays a transducer of its own for the re-ordering.
  T.GUID = Keep;
  TransducersChanged(A);
  return true;
}

bool PasteTransducerColumn(TArraySourceObj& A, int From, int To, int Column) {
  if (!IsDataRow(A, From) || !IsDataRow(A, To) || From == To) return false;
  const TArrayTransducer& S = A.ArrayTransducerArray[static_cast<size_t>(From - 1)];
  TArrayTransducer& T = A.ArrayTransducerArray[static_cast<size_t>(To - 1)];
  if (Column == tcComment) {
    T.Description = S.Description;
  } else if (Column == tcSubPath || Column == tcDirectivity) {
    // Both path columns live in SourceType, so pasting either one copies folder and file together.
    T.SourceType = S.SourceType;
  } else if (Column >= tcX && Column <= tcZ) {
    SetPointCoord(T.Position, Column - tcX, PointCoord(S.Position, Column - tcX));
  } else if (Column == tcInvertPhase) {
    T.InvertPhase = S.InvertPhase;
  } else if (Column >= tcEq63 && Column <= tcEq8000) {
    T.EQ[Column - tcEq63 + 1] = S.EQ[Column - tcEq63 + 1];
  } else if (double* F = NumericField(T, Column)) {
    *F = *NumericField(const_cast<TArrayTransducer&>(S), Column);
  } else {
    return false;
  }
  TransducersChanged(A);
  return true;
}

// Scales about the origin of the positions: a factor of 2 moves 0.5 to 1, and a factor of 0 puts
// all transducers on one point, which no later scaling can undo.
void ScaleTransducers(TArraySourceObj& A, double Factor) {
  for (TArrayTransducer& T : A.ArrayTransducerArray) T.Position = T.Position * Factor;
  TransducersChanged(A);
}

std::vector<std::string> ListTransducerFiles(const std::string& Folder, const TTransducerFileKinds& Kinds) {
  struct TKind {
    const char* Ext;
    bool On;
    int64_t Size;  // > 0 exact, < 0 at least -Size
  };
  // With -33888 a .SoCF1Tab file of 40000 bytes is listed and one of 30000 is not, while a .So8
  // file must have exactly 22576 bytes.
  const TKind List[] = {{".So8", Kinds.So8, 22576},       {".SoCF1Tab", Kinds.So8, -33888},
                        {".SoCF2Tab", Kinds.So8, -334128}, {".CF1", Kinds.CF1, -33792},
                        {".CF2", Kinds.CF2, -334032}};
  std::vector<std::string> Files;
  std::error_code Ec;
  // A folder that cannot be opened sets Ec and gives an end iterator, so the list comes out empty
  // instead of an exception being thrown.
  for (const auto& E : std::filesystem::directory_iterator(platform::ResolveFileName(Folder), Ec)) {
    if (!E.is_regular_file(Ec)) continue;
    const std::string Name = E.path().filename().string();
    const auto Size = static_cast<int64_t>(E.file_size(Ec));
    for (const TKind& K : List)
      if (K.On && EndsWithCI(Name, K.Ext) && (K.Size > 0 ? Size == K.Size : Size >= -K.Size)) {
        Files.push_back(Name);
        break;
      }
  }
  // CompareStringsLogical takes the list and two indices, so indices are sorted and the names
  // picked afterwards. Files must not change in between.
  std::vector<int> Order(Files.size());
  for (size_t i = 0; i < Order.size(); ++i) Order[i] = static_cast<int>(i);
  std::sort(Order.begin(), Order.end(), [&Files](int a, int b) { return CompareStringsLogical(Files, a, b) < 0; });
  std::vector<std::string> Sorted;
  for (int i : Order) Sorted.push_back(Files[static_cast<size_t>(i)]);
  return Sorted;
}

std::vector<std::string> ListTransducerFolders() {
  std::vector<std::string> Folders;
  ListSubFoldersWithFiles(SetupStrings.DirectivityDirectory, ".*", Folders);
  // The empty name must come first; it is added only when the listing does not already begin with
  // it.
  if (Folders.empty() || !Folders.front().empty()) Folders.insert(Folders.begin(), std::string());
  return Folders;
}

TCellWarning TransducerCellWarning(const TArraySourceObj& A, int Row, int Column) {
  if (!IsDataRow(A, Row)) return TCellWarning::None;
  const TArrayTransducer& T = A.ArrayTransducerArray[static_cast<size_t>(Row - 1)];
  if (Column == tcSubPath) {
    std::string Folder = TransducerFolderPart(T.SourceType);
    std::replace(Folder.begin(), Folder.end(), '\\', '/');
    return platform::DirectoryExistsCI(SetupStrings.DirectivityDirectory + "/" + Folder) ? TCellWarning::None
                                                                                          : TCellWarning::Missing;
  }
  if (Column != tcDirectivity) return TCellWarning::None;
  // A missing file is reported before the kind of file is looked at, so Table is given only for
  // files that exist.
  if (!DirectivityFileExists(T.SourceType, false)) return TCellWarning::Missing;
  const std::string Full = platform::ResolveFileName(DirectivityFilePath(T.SourceType));
  const std::string Name = TransducerFilePart(T.SourceType);
  if (Name.size() >= 9 && Name.substr(Name.size() - 9) == ".SoCF2Tab" && !HasCF2PhaseData(Full) && T.PhaseCF2 &&
      !platform::FileExistsCI(ChangeExtension(Full, ".phaseCF2")))
    return TCellWarning::Missing;
  if (EndsWithCI(Name, ".SoCF1Tab") || EndsWithCI(Name, ".SoCF2Tab")) return TCellWarning::Table;
  return TCellWarning::None;
}

bool CLFViewerOffered(const TArraySourceObj& A, int Row) {
  return IsDataRow(A, Row) &&
         !EndsWithCI(A.ArrayTransducerArray[static_cast<size_t>(Row - 1)].SourceType, ".SO8");
}

int FirstTransducerWithoutFile(const TArraySourceObj& A) {
  for (size_t i = 0; i < A.ArrayTransducerArray.size(); ++i)
    if (!DirectivityFileExists(A.ArrayTransducerArray[i].SourceType, false)) return static_cast<int>(i);
  // Results count from 0, so a caller that selects a table row has to add 1.
  return -1;
}

// Transducers are compared by place, so swapping two unlike ones counts as a change. Moving a file
// from "A\x.CF2" to "B\x.CF2" gives only StoreOnly, because the file part is the same.
TPointSourceChange CompareTransducers(const TArraySourceObj& Stored, const TArraySourceObj& Edited) {
  const auto& S = Stored.ArrayTransducerArray;
  const auto& E = Edited.ArrayTransducerArray;
  if (S.size() != E.size() || Stored.NumberOfTransducers != Edited.NumberOfTransducers)
    return TPointSourceChange::Other;
  bool Described = false;
  for (size_t i = 0; i < S.size(); ++i) {
    const TArrayTransducer &a = S[i], &b = E[i];
    if (a.Gain != b.Gain || !(a.Position == b.Position) || a.Azimuth != b.Azimuth || a.Elevation != b.Elevation ||
        a.Rotation != b.Rotation || TransducerFilePart(a.SourceType) != TransducerFilePart(b.SourceType) ||
        a.InvertPhase != b.InvertPhase || a.Delay != b.Delay || a.FirstBand != b.FirstBand ||
        a.LastBand != b.LastBand || !(a.EQ == b.EQ) || a.DummyData != b.DummyData || a.Filter != b.Filter)
      return TPointSourceChange::Other;
    Described = Described || a.Description != b.Description ||
                TransducerFolderPart(a.SourceType) != TransducerFolderPart(b.SourceType);
  }
  return Described ? TPointSourceChange::StoreOnly : TPointSourceChange::None;
}

TPointSourceChange ClassifyArraySourceChange(const TArraySourceObj& S, const TArraySourceObj& E) {
  // The mounting point is tested first, so Position may hide further changes; it does not mean
  // that the rest is equal.
  if (UserValueDiffers(S.AbsPosition.x, RoundToUserUnits(E.AbsPosition.x)) ||
      UserValueDiffers(S.AbsPosition.y, RoundToUserUnits(E.AbsPosition.y)) ||
      UserValueDiffers(S.AbsPosition.z, RoundToUserUnits(E.AbsPosition.z)))
    return TPointSourceChange::Position;
  const TPointSourceChange Transducers = CompareTransducers(S, E);
  if (S.Delay != E.Delay || S.Gain != E.Gain || !(S.CoordSysOffSet == E.CoordSysOffSet) ||
      S.ArrayCoordSys != E.ArrayCoordSys || S.Azimuth != E.Azimuth || S.Elevation != E.Elevation ||
      S.Rotation != E.Rotation || !(S.EQ == E.EQ) || Transducers == TPointSourceChange::Other)
    return TPointSourceChange::Other;
  if (S.Description != E.Description || Transducers == TPointSourceChange::StoreOnly)
    return TPointSourceChange::StoreOnly;
  return TPointSourceChange::None;
}

}  // namespace telvo
