/*
 * Keeps a material library in memory and moves it between a text file and a sorted list. The
 * reader decodes the file, takes the non-blank lines in pairs (number with name, then eight
 * coefficients), appends each material, checks the fixed materials and repeated numbers, and sorts
 * last. The writer turns the same list back into such lines, after checking that each can be read
 * again, and replaces the file in one go. It writes to the path that the reader stored. The import
 * of the old six-band layout works from file to file without touching a list, and links found in
 * material names go through a replaceable opener.
 */
#include "materials/MaterialLibrary.h"

// Has to stand ahead of the include: it makes the generic pcre2 names mean the 8-bit library,
// which takes the UTF-8 bytes of std::string as they are.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

constexpr char CRLF[] = "\r\n";

// Words of a library line: TAB, blank and no-break space.
const TCharSet& LibraryDelims() {
  // Built at the first call and then shared by reference. The bytes C2 A0 are the UTF-8 form of
  // the no-break space.
  static const TCharSet Set = MakeCharSet("\t \xC2\xA0");
  return Set;
}
// The old layout knew no no-break space.
const TCharSet& OldLibraryDelims() {
  static const TCharSet Set = MakeCharSet("\t ");
  return Set;
}

// The one opener shared by SetWebLinkOpener and OpenWebLink. It is empty until one is set, so it
// has to be tested before the call.
TWebLinkOpener& LinkOpener() {
  static TWebLinkOpener Opener;
  return Opener;
}

// ---- Files as text ----

bool ReadAllBytes(const std::string& FileName, std::string& Bytes) {
  std::error_code Ec;
  // A missing file or a directory ends here with false; the error code overload keeps a file
  // system error from being thrown.
  if (!fs::is_regular_file(FileName, Ec)) return false;
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return false;
  // An empty file counts as read. Both callers then find no materials in it and report that
  // themselves.
  Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad();
}

// The text of a file: by its byte-order mark, else UTF-8 when it is valid UTF-8 (as editors on
// this system write it), else the ANSI code page.
std::string DecodeText(const std::string& Bytes) {
  std::string Text = platform::TextFileBytesToUtf8(Bytes);
  // Broken sequences after a UTF-8 mark become U+FFFD, so that everything downstream sees valid
  // UTF-8.
  if (!platform::IsValidUtf8(Text)) Text = platform::Utf16ToUtf8(platform::Utf8ToUtf16(Text));
  return Text;
}

// ---- Text details ----

size_t Utf8CharLength(unsigned char Lead) {
  // The high bits of the first byte give the length: C2 gives 2, E2 gives 3. A byte that cannot
  // start a character counts as 1, so a caller still moves on.
  if (Lead < 0x80) return 1;
  if ((Lead & 0xE0) == 0xC0) return 2;
  if ((Lead & 0xF0) == 0xE0) return 3;
  if ((Lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Changes a to z only. Multi-byte characters and the length stay as they are, so a position found
// in the result also holds in the original, which GetHTTP relies on.
std::string AsciiUpper(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

// Plain comparisons instead of std::isalnum: the result does not depend on the locale, and bytes
// of non-ASCII letters do not count.
bool IsAlnum(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// A host name of dot-separated labels of letters, digits and inner hyphens.
bool IsHostName(const std::string& Host) {
  if (Host.empty()) return false;
  size_t Start = 0;
  while (true) {
    size_t End = Host.find('.', Start);
    if (End == std::string::npos) End = Host.size();
    // An empty label: this refuses a leading dot, two dots in a row and a trailing dot. After a
    // trailing dot Start equals the size, and so does End.
    if (End == Start) return false;
    if (!IsAlnum(Host[Start]) || !IsAlnum(Host[End - 1])) return false;
    for (size_t i = Start; i < End; ++i)
      if (!IsAlnum(Host[i]) && Host[i] != '-') return false;
    if (End == Host.size()) return true;
    Start = End + 1;
  }
}

// The limit of five digits comes before std::stoi, which would throw on a number too large for
// int. 65535 passes; 65536 and an empty text do not.
bool IsPort(const std::string& Port) {
  if (Port.empty() || Port.size() > 5) return false;
  if (!std::all_of(Port.begin(), Port.end(), IsDigit)) return false;
  return std::stoi(Port) <= 65535;
}

// "scheme:" at the start, other than a host followed by a port number ("example.org:8080/").
bool HasScheme(const std::string& Link) {
  const size_t Colon = Link.find(':');
  if (Colon == std::string::npos || Colon == 0) return false;
  if (!((Link[0] >= 'a' && Link[0] <= 'z') || (Link[0] >= 'A' && Link[0] <= 'Z'))) return false;
  // A dot is allowed in a scheme, so a host name passes this loop as well. Only the look at what
  // follows the colon tells the two apart.
  for (size_t i = 1; i < Colon; ++i)
    if (!IsAlnum(Link[i]) && Link[i] != '+' && Link[i] != '-' && Link[i] != '.') return false;
  size_t End = Colon + 1;
  while (End < Link.size() && IsDigit(Link[End])) ++End;
  // Digits that run to the end or to a slash are a port, so "host:8080/" has no scheme. In
  // "mailto:someone" no digit follows the colon, which makes it a scheme.
  const bool PortFollows = End > Colon + 1 && (End == Link.size() || Link[End] == '/');
  return !PortFollows;
}

// Coefficients go to the file with 5 decimals and always with a decimal point.
std::string CoefficientText(float Value) {
  // Comparing, checking and writing coefficients all go through this text. Two values with the
  // same text are therefore the same value once saved.
  std::string S = FloatToStrFixedPrec(7, 5, static_cast<double>(Value));
  const char Sep = DecimalSeparator();
  if (Sep != '.') std::replace(S.begin(), S.end(), Sep, '.');
  std::replace(S.begin(), S.end(), ',', '.');
  return S;
}

// These deleters let unique_ptr release the PCRE2 objects on each return path of the search.
struct TPcre2CodeFree {
  void operator()(pcre2_code* P) const { pcre2_code_free(P); }
};
struct TPcre2MatchDataFree {
  void operator()(pcre2_match_data* P) const { pcre2_match_data_free(P); }
};
struct TPcre2MatchContextFree {
  void operator()(pcre2_match_context* P) const { pcre2_match_context_free(P); }
};

}  // namespace

// Takes each band through its file text and back, giving the value a saved and reloaded library
// would hold: 0.123456 becomes 0.12346. A band whose text does not read back as a number keeps its
// value.
TSFreqArr AtLibraryPrecision(const TSFreqArr& Coeffs) {
  TSFreqArr Out = Coeffs;
  for (int Band = 1; Band <= 8; ++Band) {
    float Back = 0;
    if (ExtractWordSingle(1, CoefficientText(Coeffs[Band]), LibraryDelims(), Back)) Out[Band] = Back;
  }
  return Out;
}

// Compares the file texts, not the floats: 0.123456 and 0.123459 are both written as 0.12346 and
// count as the same.
bool SameAtLibraryPrecision(const TSFreqArr& A, const TSFreqArr& B) {
  for (int Band = 1; Band <= 8; ++Band)
    if (CoefficientText(A[Band]) != CoefficientText(B[Band])) return false;
  return true;
}

// The directory is taken from the setup at each call, so the setup has to be loaded before, and a
// change to it shows at the next call.
std::string GlobalMaterialLibraryPath() {
  return platform::ResolveFileName((fs::path(SetupStrings.MaterialDirectory) / GlobalMaterialLibraryName).string());
}

// Takes apart what GetMatFileString joins: name, TAB, marker, ";", formula. Without a marker the
// whole text is the name and the formula is cleared, so an old formula does not survive. TrimName
// = false keeps the blanks around the name as they were given.
void SplitMaterialText(const std::string& MatText, bool TrimName, std::string& Name, std::string& Formula) {
  const size_t Pos = MatText.find(MaterialCalculatorMarker);
  if (Pos == std::string::npos) {
    Name = TrimName ? TrimStr(MatText) : MatText;
    Formula.clear();
    return;
  }
  // The separator ahead of the marker (a TAB as written) and the one after it (";") are
  // dropped whole, also when they are not single bytes.
  size_t NameEnd = Pos;
  // Steps back over one whole character: bytes of the form 10xxxxxx continue a character, so the
  // loop goes on to its first byte. With a no-break space (C2 A0) it lands on A0, moves to C2, and
  // the name ends ahead of it. With the marker at the very start the name is empty.
  if (NameEnd > 0) {
    --NameEnd;
    while (NameEnd > 0 && (static_cast<unsigned char>(MatText[NameEnd]) & 0xC0) == 0x80) --NameEnd;
  }
  Name = MatText.substr(0, NameEnd);
  if (TrimName) Name = TrimStr(Name);
  // sizeof counts the closing zero of the marker, hence the - 1.
  size_t FormulaStart = Pos + sizeof(MaterialCalculatorMarker) - 1;
  if (FormulaStart < MatText.size())
    FormulaStart += Utf8CharLength(static_cast<unsigned char>(MatText[FormulaStart]));
  // The start can lie at or past the end when nothing follows the separator or its last character
  // is cut off; the formula is then empty, and substr is not called with a position it would throw
  // on.
  Formula = FormulaStart < MatText.size() ? MatText.substr(FormulaStart) : std::string();
}

// ---------------------------------------------------------------------------------------------
// TMaterialStringList

void TMaterialStringList::CheckIndex(int ItemNo) const {
  if (ItemNo < 0 || ItemNo >= Count()) throw Exception(fmt::format("List index out of bounds ({})", ItemNo));
}

// The reference points into the list itself. Adding, deleting or sorting items can make it
// invalid.
const std::string& TMaterialStringList::Strings(int ItemNo) const {
  CheckIndex(ItemNo);
  return FItems[static_cast<size_t>(ItemNo)].Name;
}

// Replaces the name alone and does not look for a marker in it; the formula stays. Use
// ChangeStringAndAbsCoeff for a text that carries both.
void TMaterialStringList::SetStrings(int ItemNo, const std::string& Name) {
  CheckIndex(ItemNo);
  FItems[static_cast<size_t>(ItemNo)].Name = Name;
}

// The material is held through a pointer, so this reference survives inserting and sorting and
// ends only when its item is removed.
TLibMaterial& TMaterialStringList::Objects(int ItemNo) {
  CheckIndex(ItemNo);
  return *FItems[static_cast<size_t>(ItemNo)].Material;
}

const TLibMaterial& TMaterialStringList::Objects(int ItemNo) const {
  CheckIndex(ItemNo);
  return *FItems[static_cast<size_t>(ItemNo)].Material;
}

void TMaterialStringList::Delete(int ItemNo) {
  CheckIndex(ItemNo);
  FItems.erase(FItems.begin() + ItemNo);
}

// Position has to lie in 0 .. Count(), where Count() appends. The two methods below work out such
// a position; no check is made here.
int TMaterialStringList::InsertItem(int Position, std::string Name, int32_t Number, const TSFreqArr& Coeffs,
                                    std::string Formula) {
  auto M = std::make_unique<TLibMaterial>();
  M->MaterialNo = Number;
  M->AbsCoeffs = Coeffs;
  M->Formula = std::move(Formula);
  FItems.insert(FItems.begin() + Position, TItem{std::move(Name), std::move(M)});
  return Position;
}

// Appends whatever the number is. The reader uses it to keep the order of the file for its checks
// and sorts afterwards.
int TMaterialStringList::AddStringMatNumberAndAbsCoeff(const std::string& AMatComment, int32_t AMaterialNumber,
                                                       const TSFreqArr& ASetOfAbsCoeffs) {
  std::string Name, Formula;
  SplitMaterialText(AMatComment, true, Name, Formula);
  return InsertItem(Count(), std::move(Name), AMaterialNumber, ASetOfAbsCoeffs, std::move(Formula));
}

// Expects a list in ascending order and keeps it so: the material goes ahead of the first greater
// number. Into 0, 1, 2, 10 the number 5 goes to index 3. An equal number goes behind those already
// there, so duplicates are not refused here.
int TMaterialStringList::InsertStringMatNumberAndAbsCoeff(const std::string& AMatComment, int32_t AMaterialNumber,
                                                          const TSFreqArr& ASetOfAbsCoeffs) {
  std::string Name, Formula;
  SplitMaterialText(AMatComment, true, Name, Formula);
  int Position = Count();
  if (Count() > 0 && AMaterialNumber <= FItems.back().Material->MaterialNo) {
    for (int i = 0; i < Count(); ++i)
      if (FItems[static_cast<size_t>(i)].Material->MaterialNo > AMaterialNumber) {
        Position = i;
        break;
      }
  }
  return InsertItem(Position, std::move(Name), AMaterialNumber, ASetOfAbsCoeffs, std::move(Formula));
}

bool TMaterialStringList::ChangeStringAndAbsCoeff(int32_t MaterialLibraryNumber, const std::string& AMatComment,
                                                  const TSFreqArr& ASetOfAbsCoeffs) {
  const int i = GetItemNumber(MaterialLibraryNumber);
  if (i < 0) return false;
  TItem& Item = FItems[static_cast<size_t>(i)];
  // The name is not trimmed here, unlike when adding. A text without a marker also removes the
  // formula the material had.
  SplitMaterialText(AMatComment, false, Item.Name, Item.Material->Formula);
  Item.Material->AbsCoeffs = ASetOfAbsCoeffs;
  return true;
}

int TMaterialStringList::GetItemNumber(int32_t MatLibNo) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)].Material->MaterialNo == MatLibNo) return i;
  return -1;
}

int32_t TMaterialStringList::GetMatLibNumber(int ItemNo) const { return Objects(ItemNo).MaterialNo; }

TSFreqArr TMaterialStringList::GetAbsCoeffs(int ItemNo) const { return Objects(ItemNo).AbsCoeffs; }

// AbsCoeff is left untouched when the number is unknown, so the result has to be looked at first.
bool TMaterialStringList::GetAbsCoeffsForLibId(int32_t LibNo, TSFreqArr& AbsCoeff) const {
  const int i = GetItemNumber(LibNo);
  if (i < 0) return false;
  AbsCoeff = Objects(i).AbsCoeffs;
  return true;
}

float TMaterialStringList::GetOneAbsCoeff(int ItemNo, int BandNo) const {
  if (BandNo < 1 || BandNo > 8) throw Exception(fmt::format("Band number out of range ({})", BandNo));
  return Objects(ItemNo).AbsCoeffs[BandNo];
}

// The value itself is not checked here. WriteLibaryFile refuses to save one that lies outside 0 ..
// 1 when written out.
void TMaterialStringList::SetOneAbsCoeff(int ItemNo, int BandNo, float AbsCoeff) {
  if (BandNo < 1 || BandNo > 8) throw Exception(fmt::format("Band number out of range ({})", BandNo));
  Objects(ItemNo).AbsCoeffs[BandNo] = AbsCoeff;
}

// An index outside the list gives an empty formula here, where the other getters by index throw.
std::string TMaterialStringList::GetFormula(int ItemNo) const {
  if (ItemNo < 0 || ItemNo >= Count()) return {};
  return Objects(ItemNo).Formula;
}

// True with an empty string means that the material exists but has no formula; false means that
// there is no such material.
bool TMaterialStringList::GetFormulaForLibId(int32_t LibNo, std::string& FormulaString) const {
  const int i = GetItemNumber(LibNo);
  if (i < 0) return false;
  FormulaString = Objects(i).Formula;
  return true;
}

// The separators matter: SplitMaterialText drops exactly one character on either side of the
// marker, here the TAB and the ";".
std::string TMaterialStringList::GetMatFileString(int LibItemNo) const {
  CheckIndex(LibItemNo);
  const TItem& Item = FItems[static_cast<size_t>(LibItemNo)];
  if (Item.Material->Formula.empty()) return Item.Name;
  return Item.Name + "\t" + MaterialCalculatorMarker + ";" + Item.Material->Formula;
}

// InsertStringMatNumberAndAbsCoeff and GetNextFreeLibraryNumber count on this order. The sort is
// stable, so equal numbers keep their places among themselves.
void TMaterialStringList::SortByMaterialNo() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const TItem& A, const TItem& B) {
    return A.Material->MaterialNo < B.Material->MaterialNo;
  });
}

// ---------------------------------------------------------------------------------------------
// TMaterialLibStringList

bool TMaterialLibStringList::ReadLibaryFromFile(const std::string& FullMatFileName) {
  // The old contents go first, so a failed read does not bring them back. After an error further
  // down, the list holds the materials read up to then; only a result of true means a complete,
  // checked and sorted library.
  Clear();
  // The path is stored as given, not resolved, because the writer resolves it in its own way for
  // writing.
  MatLibPathAndName = FullMatFileName;
  LineNumber = 0;
  const std::string FileName = platform::ResolveFileName(FullMatFileName);
  std::error_code Ec;
  if (!fs::exists(FileName, Ec)) {
    ShowMessageDlg("Material library (" + MatLibPathAndName + ") not found.", TMsgDlgType::mtError, mbOK);
    return false;
  }
  std::string Bytes;
  if (!ReadAllBytes(FileName, Bytes)) {
    ShowMessageDlg("Material library (" + MatLibPathAndName + ") could not be read.", TMsgDlgType::mtError, mbOK);
    return false;
  }
  const std::vector<std::string> Lines = SplitLines(DecodeText(Bytes));
  Bytes.clear();

  // Offers the file in the editor with the message; line errors point at their line.
  auto LineError = [&](const std::string& Msg) {
    AskToShowFileInEditor(FileName, Msg, TMsgDlgType::mtError, 0, LineNumber, 1, true);
    return false;
  };
  auto LibraryError = [&](const std::string& Msg, int HelpCtx) {
    AskToShowFileInEditor(FileName, Msg, TMsgDlgType::mtError, HelpCtx, -1, -1, true);
    return false;
  };

  size_t Next = 0;
  auto TakeNonBlankLine = [&](std::string& Line) {
    while (Next < Lines.size()) {
      const std::string& L = Lines[Next++];
      if (TrimStr(L).empty()) continue;
      LineNumber = static_cast<int32_t>(Next);
      Line = TrimLeftStr(L);
      return true;
    }
    return false;
  };

  const TCharSet& Delims = LibraryDelims();
  const std::string Where = " in " + MatLibPathAndName + ":" + CRLF + "[";
  std::string NumberLine, CoeffLine;
  while (TakeNonBlankLine(NumberLine)) {
    int64_t Number = 0;
    int Code = 0;
    // Read as 64 bits so that a number too large for 32, such as 3000000000, gets the message
    // about the range and not the one about integers.
    if (!ExtractWordInt64(1, NumberLine, Delims, Number, Code))
      return LineError("Error reading material number in line " + std::to_string(LineNumber) + Where + NumberLine +
                       "]" + CRLF + "The value is not an integer.");
    if (Number < 0 || Number > MaxMaterialNo)
      return LineError("Error in line " + std::to_string(LineNumber) + Where + NumberLine + "]" + CRLF +
                       "Material number outside [0-" + std::to_string(MaxMaterialNo) + "].");
    const std::string MatText = DeleteFirstWord(NumberLine, Delims);
    if (!TakeNonBlankLine(CoeffLine))
      return LineError("Error in line " + std::to_string(LineNumber) + Where + NumberLine + "]" + CRLF +
                       "Abs. coefficients are missing.");
    TSFreqArr Coeffs{};
    for (int i = 1; i <= 8; ++i) {
      float V = 0;
      if (!ExtractWordSingle(i, CoeffLine, Delims, V))
        return LineError("Error in line " + std::to_string(LineNumber) + Where + CoeffLine + "]" + CRLF + "The " +
                         std::to_string(i) + ". abs. coeff. is not floating point.");
      // Written as a negation so that a NaN, which fails both comparisons, is refused too.
      if (!(V >= 0 && V <= 1))
        return LineError("Error in line " + std::to_string(LineNumber) + Where + CoeffLine + "]" + CRLF +
                         std::to_string(i) + ". " + "Absorption coefficient outside [0-1]." + CRLF +
                         " (the value is " + FloatToStrFixed(5, V) + ")");
      Coeffs[i] = V;
    }
    AddStringMatNumberAndAbsCoeff(MatText, static_cast<int32_t>(Number), Coeffs);
  }

  // The fixed materials are looked up by their numbers: the file need not hold them in order.
  if (FItems.empty()) return LibraryError("Material library (" + MatLibPathAndName + ") holds no materials.", 0);
  // Looks at the order of the file, as the sort comes later: material 0 has to be the first in the
  // file, while materials 1 and 2 may stand anywhere.
  if (FItems[0].Material->MaterialNo != TransparentMaterialNo)
    return LibraryError("Entry 0 in library is not material 0 (transparent)", 10020);
  const int Absorbent = GetItemNumber(TotallyAbsorbentMaterialNo);
  // The test for a missing material has to come first, since Objects(-1) would throw. Comparing
  // with 1.0f exactly is sound because 1 has an exact float value.
  if (Absorbent < 0 || !std::all_of(Objects(Absorbent).AbsCoeffs.begin(), Objects(Absorbent).AbsCoeffs.end(),
                                    [](float V) { return V == 1.0f; }))
    return LibraryError("Material 1 in library is not 100% absorbent", 10030);
  const int Reflective = GetItemNumber(TotallyReflectiveMaterialNo);
  if (Reflective < 0 || std::any_of(Objects(Reflective).AbsCoeffs.begin(), Objects(Reflective).AbsCoeffs.end(),
                                    [](float V) { return V > 0.0f; }))
    return LibraryError("Material 2 in library is not 100% reflective", 0);
  // All uses are counted before the second pass, so the message names the first repeated number in
  // file order.
  std::map<int32_t, int> Uses;
  for (const TItem& Item : FItems) ++Uses[Item.Material->MaterialNo];
  for (const TItem& Item : FItems)
    if (Uses[Item.Material->MaterialNo] > 1)
      return LibraryError("Material type " + std::to_string(Item.Material->MaterialNo) + " in " + MatLibPathAndName +
                              " is repeated",
                          0);

  SortByMaterialNo();
  return true;
}

bool TMaterialLibStringList::WriteLibaryFile() {
  auto Refuse = [&](int ItemNo, const std::string& Reason) {
    ShowMessageDlg("Unable to save the material library " + MatLibPathAndName + ":" + CRLF + "Material " +
                       std::to_string(GetMatLibNumber(ItemNo)) + " (" + Strings(ItemNo) + ") " + Reason + "." + CRLF +
                       "The library file was not changed.",
                   TMsgDlgType::mtError, mbOK);
    return false;
  };

  // Everything is checked before the file is touched: a library that could not be read back
  // would lose every material in it.
  std::map<int32_t, int> Uses;
  for (const TItem& Item : FItems) ++Uses[Item.Material->MaterialNo];
  // The UTF-8 byte-order mark, by which DecodeText recognises the encoding at the next reading.
  std::string Out = "\xEF\xBB\xBF";
  for (int i = 0; i < Count(); ++i) {
    const TLibMaterial& M = Objects(i);
    if (M.MaterialNo < 0) return Refuse(i, "has a negative number");
    if (Uses[M.MaterialNo] > 1) return Refuse(i, "has a number that another material has too");
    const std::string Text = GetMatFileString(i);
    // A line break would split the number line in two, and the reader would take the second part
    // for the coefficients.
    if (Text.find_first_of("\r\n") != std::string::npos) return Refuse(i, "has a line break in its name or formula");
    Out += std::to_string(M.MaterialNo) + "\t" + Text + CRLF;
    for (int Band = 1; Band <= 8; ++Band) {
      const std::string S = CoefficientText(M.AbsCoeffs[Band]);
      float Back = 0;
      // The written text is checked, not the float: 1.000001 is written as 1.00000 and passes,
      // while 1.00001 is refused. A NaN is refused as well.
      if (!ExtractWordSingle(1, S, LibraryDelims(), Back) || !(Back >= 0 && Back <= 1))
        return Refuse(i, "has the " + std::to_string(Band) + ". absorption coefficient " + S + ", outside [0-1]");
      Out += "\t" + S;
    }
    Out += CRLF;
    // The blank line only separates the materials for the eye; the reader skips it.
    Out += CRLF;
  }
  std::string Error;
  if (ReplaceFileAtomically(platform::ResolveFileNameForWriting(MatLibPathAndName), Out, Error) !=
      TReplaceFileResult::Replaced) {
    ShowMessageDlg("Unable to save the material library " + MatLibPathAndName + ":" + CRLF + Error + CRLF +
                       "The library file was not changed.",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

// Suggests a number for a material to be put behind MatItem. With 0, 1, 2, 10, 20 and MatItem 3
// there is room behind 10, giving 11. For the last item, an index outside the list or no gap it is
// the last number plus one, here 21. An empty list gives 0, the number the first material must
// have.
int32_t TMaterialLibStringList::GetNextFreeLibraryNumber(int MatItem) const {
  if (FItems.empty()) return 0;
  // Kept in 64 bits so that adding one to the largest 32-bit number does not overflow.
  const int64_t Last = GetMatLibNumber(Count() - 1);
  int64_t Result = Last + 1;
  if (MatItem >= 0 && MatItem < Count() - 1) {
    const int64_t Here = GetMatLibNumber(MatItem);
    if (static_cast<int64_t>(GetMatLibNumber(MatItem + 1)) - Here > 1) Result = Here + 1;
  }
  if (Result >= 0 && Result <= MaxMaterialNo && !DoesLibraryNumberExist(static_cast<int32_t>(Result)))
    return static_cast<int32_t>(Result);
  // Past the largest number (or in a list out of order): the lowest free number above the
  // fixed materials.
  std::vector<int32_t> Numbers;
  for (const TItem& Item : FItems) Numbers.push_back(Item.Material->MaterialNo);
  std::sort(Numbers.begin(), Numbers.end());
  int64_t Candidate = TotallyReflectiveMaterialNo + 1;
  for (const int32_t N : Numbers) {
    // Numbers below the candidate, repeated ones included, are passed over. With 0, 1, 2, 3, 4, 7
    // the candidate goes from 3 to 5, and 7 ends the loop, leaving 5.
    if (N < Candidate) continue;
    if (N > Candidate) break;
    ++Candidate;
  }
  // -1 tells the caller that no number is left.
  return Candidate <= MaxMaterialNo ? static_cast<int32_t>(Candidate) : -1;
}

// True means that the name holds HREF=, not that a link was found: without a pair of quotes
// httpString comes back empty, and Show then leads to the message of OpenWebLink. Letter case does
// not matter, so href="x" gives x.
bool TMaterialLibStringList::GetHTTP(int ItemNumber, std::string& httpString, bool Show) const {
  if (ItemNumber < 0 || ItemNumber >= Count()) return false;
  const std::string& Name = Strings(ItemNumber);
  const size_t Pos = AsciiUpper(Name).find("HREF=");
  if (Pos == std::string::npos) return false;
  httpString.clear();
  const size_t Open = Name.find('"', Pos + 5);
  if (Open != std::string::npos) {
    const size_t Close = Name.find('"', Open + 1);
    if (Close != std::string::npos) httpString = Name.substr(Open + 1, Close - Open - 1);
  }
  if (Show) OpenWebLink(httpString);
  return true;
}

int TMaterialLibStringList::GetNextNumberThisString(int CurrentNumber, std::string& SearchString) const {
  std::string Text = SearchString;
  // Cancelling leaves SearchString as it was, while confirming an empty text clears it. Neither
  // moves the current position.
  if (!InputQuery("Material name to search for (or a part of it)", "", Text, 255)) return CurrentNumber;
  // Kept as typed: upper-casing a pattern would change its escapes (\d to \D); the search
  // ignores letter case instead.
  SearchString = Text;
  if (Text.empty()) return CurrentNumber;
  return FindNextNumberThisString(CurrentNumber, Text);
}

// CurrentNumber and the result count items from 1, with 0 for a start ahead of the first. The
// search begins behind the current item and wraps round. CurrentNumber comes back unchanged when
// nothing matches or the pattern is wrong.
int TMaterialLibStringList::FindNextNumberThisString(int CurrentNumber, const std::string& Pattern) const {
  int ErrorCode = 0;
  PCRE2_SIZE ErrorOffset = 0;
  std::unique_ptr<pcre2_code, TPcre2CodeFree> Code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(),
                    PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &ErrorCode, &ErrorOffset, nullptr));
  if (!Code) {
    PCRE2_UCHAR Buffer[256];
    // Without a text for the error code the message goes out with an empty reason.
    if (pcre2_get_error_message(ErrorCode, Buffer, sizeof Buffer) < 0) Buffer[0] = 0;
    ShowMessageDlg(BadSearchPatternMessage(Pattern, reinterpret_cast<const char*>(Buffer),
                                           static_cast<int64_t>(ErrorOffset)),
                   TMsgDlgType::mtError, mbOK);
    return CurrentNumber;
  }
  std::unique_ptr<pcre2_match_data, TPcre2MatchDataFree> Data(
      pcre2_match_data_create_from_pattern(Code.get(), nullptr));
  std::unique_ptr<pcre2_match_context, TPcre2MatchContextFree> Context(pcre2_match_context_create(nullptr));
  // PCRE2 returns null here when memory runs out; the search then ends without a hit.
  if (!Data || !Context) return CurrentNumber;
  // A pattern that backtracks without end gives up on that name instead of hanging the window.
  pcre2_set_match_limit(Context.get(), 1000000);
  pcre2_set_depth_limit(Context.get(), 100000);

  // PCRE2_NOTEMPTY keeps a pattern that can match nothing at all, such as x*, from hitting each
  // name.
  auto Matches = [&](int i) {
    const std::string& Name = FItems[static_cast<size_t>(i)].Name;
    // Errors (a name that is not valid UTF-8, a match limit) count as no match.
    return pcre2_match(Code.get(), reinterpret_cast<PCRE2_SPTR>(Name.data()), Name.size(), 0, PCRE2_NOTEMPTY,
                       Data.get(), Context.get()) >= 0;
  };
  // The item counted as CurrentNumber has index CurrentNumber - 1, so this starts one behind it.
  // With five items and CurrentNumber 3 it tries the indexes 3 and 4, and the loop below 0 and 1;
  // the current item itself is left out.
  for (int i = std::max(CurrentNumber, 0); i < Count(); ++i)
    if (Matches(i)) return i + 1;
  for (int i = 0; i <= CurrentNumber - 2 && i < Count(); ++i)
    if (Matches(i)) return i + 1;
  return CurrentNumber;
}

// ---------------------------------------------------------------------------------------------
// The old six-band layout

bool ImportOldMaterialLibrary(const std::string& FileName) {
  auto Fail = [](const std::string& Msg) {
    ShowMessageDlg(Msg, TMsgDlgType::mtError, mbOK);
    return false;
  };
  std::string Bytes;
  if (!ReadAllBytes(platform::ResolveFileName(FileName), Bytes)) return Fail("Error reading line 1 in " + FileName);
  // Worked on as UTF-8 and turned back into code page 1252 when written.
  const std::vector<std::string> Lines = SplitLines(platform::Cp1252ToUtf8(Bytes));
  const TCharSet& Delims = OldLibraryDelims();

  std::string Out;
  int LineCount = 0;
  int Materials = 0;
  size_t Next = 0;
  while (Next < Lines.size()) {
    const std::string& NumberLine = Lines[Next++];
    ++LineCount;
    if (TrimStr(NumberLine).empty()) continue;  // a blank line at the end is not a material
    int32_t Number = 0;
    int Code = 0;
    if (!ExtractWordInt(1, NumberLine, Delims, Number, Code))
      return Fail("Error reading material number at line " + std::to_string(LineCount) + " in " + FileName +
                  " no integer value found.");
    if (Number < 0 || Number > 99999)
      return Fail("Material number outside [0-99999]. Found at line " + std::to_string(LineCount) + " in " + FileName);
    Out += IntToStrBlank(Number, 10) + "     " + TrimStr(DeleteFirstWord(NumberLine, Delims)) + CRLF;

    // The coefficients have to be on the very next line; blank lines are skipped only ahead of a
    // number line. If the file ends here, the empty text fails at the first value with the usual
    // message.
    const std::string CoeffLine = Next < Lines.size() ? Lines[Next] : std::string();
    ++Next;
    ++LineCount;
    float V[6] = {};
    for (int i = 0; i < 6; ++i) {
      if (!ExtractWordSingle(i + 1, CoeffLine, Delims, V[i]))
        return Fail("Error reading abs. coeff. at line " + std::to_string(LineCount) + " in " + FileName + " " +
                    std::to_string(i + 1) + ". value is not floating point value.");
      if (!(V[i] >= 0 && V[i] <= 1))
        return Fail("Absorption coefficient outside [0-1]. Found in line " + std::to_string(LineCount) + " in " +
                    FileName);
    }
    // The old layout had no 63 Hz and 8000 Hz bands: the neighbouring bands stand in.
    Out += "     ";
    // The values 0.1 0.2 0.3 0.4 0.5 0.6 become 0.1 0.1 0.2 0.3 0.4 0.5 0.6 0.6. Each takes ten
    // columns, which keeps blanks between them.
    for (const float C : {V[0], V[0], V[1], V[2], V[3], V[4], V[5], V[5]})
      Out += fmt::format("{:10.4f}", static_cast<double>(C));
    Out += CRLF;
    ++Materials;
  }
  // Nothing has been written up to here, so a bad source file leaves an earlier converted library
  // as it was.
  if (Materials == 0) return Fail("No materials found in " + FileName);

  const std::string Target = (fs::path(SetupStrings.MaterialDirectory) / ConvertedMaterialLibraryName).string();
  std::string Error;
  if (ReplaceFileAtomically(platform::ResolveFileNameForWriting(Target),
                            platform::Utf8ToCp1252(Out), Error) != TReplaceFileResult::Replaced)
    return Fail("Unable to write " + Target + ":" + CRLF + Error);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Hooks and links

TWebLinkOpener SetWebLinkOpener(TWebLinkOpener Opener) {
  // Hands back the previous opener so that the caller can put it back later. With an empty one
  // set, OpenWebLink shows its message and returns false.
  TWebLinkOpener Old = std::move(LinkOpener());
  LinkOpener() = std::move(Opener);
  return Old;
}

bool IsWebAddress(const std::string& Url) {
  for (const char C : Url) {
    const auto U = static_cast<unsigned char>(C);
    // Refuses blanks, control characters, quotes, angle brackets and backslashes anywhere in the
    // address. Bytes of non-ASCII characters pass here, but IsHostName refuses them in the host.
    if (U <= 0x20 || U == 0x7F || C == '"' || C == '<' || C == '>' || C == '\\') return false;
  }
  const std::string Prefix = AsciiUpper(Url.substr(0, 8));
  size_t Start;
  if (Prefix.rfind("HTTP://", 0) == 0)
    Start = 7;
  else if (Prefix.rfind("HTTPS://", 0) == 0)
    Start = 8;
  else
    return false;
  const size_t End = Url.find_first_of("/?#", Start);
  const std::string Authority = Url.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
  // User names in a link only serve to disguise the host.
  if (Authority.empty() || Authority.find('@') != std::string::npos) return false;
  std::string Host, Port;
  bool HasPort = false;
  if (Authority[0] == '[') {
    const size_t Close = Authority.find(']');
    // An IPv6 address in brackets. The shortest, [::], has its closing bracket at index 3. Only
    // the characters are checked, not the grouping.
    if (Close == std::string::npos || Close < 3) return false;
    for (size_t i = 1; i < Close; ++i) {
      const char C = Authority[i];
      if (!IsDigit(C) && !((C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F')) && C != ':' && C != '.') return false;
    }
    if (Close + 1 < Authority.size()) {
      if (Authority[Close + 1] != ':') return false;
      HasPort = true;
      Port = Authority.substr(Close + 2);
    }
    return !HasPort || IsPort(Port);
  }
  const size_t Colon = Authority.find(':');
  Host = Authority.substr(0, Colon);
  if (Colon != std::string::npos) {
    // HasPort tells "no port" from "a colon with nothing behind it"; the latter is refused because
    // IsPort does not take an empty text.
    HasPort = true;
    // A second colon ends up in Port and fails there, as it is not a digit.
    Port = Authority.substr(Colon + 1);
  }
  return IsHostName(Host) && (!HasPort || IsPort(Port));
}

bool OpenWebLink(const std::string& Link) {
  std::vector<std::string> Tries;
  if (IsWebAddress(Link)) {
    Tries.push_back(Link);
  } else if (!HasScheme(Link)) {
    // A link without a scheme is tried with both, http first. One with another scheme, such as
    // mailto:, adds no try and ends in the message below.
    for (const char* Scheme : {"http://", "https://"})
      if (IsWebAddress(Scheme + Link)) Tries.push_back(Scheme + Link);
  }
  // Library files come from anywhere: a link may only ever start a web browser.
  if (Tries.empty()) {
    ShowMessageDlg("Unable to open: " + Link + CRLF + "Only web addresses (http:// or https://) are opened.",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  const TWebLinkOpener& Opener = LinkOpener();
  for (const std::string& Url : Tries)
    if (Opener && Opener(Url)) return true;
  ShowMessageDlg("Unable to open: " + Link, TMsgDlgType::mtError, mbOK);
  return false;
}

}  // namespace telvo
