#pragma once
// The material library: lists of materials (a library number, a name, eight octave-band
// absorption coefficients and, for materials made with the wall-construction calculator, its
// formula text), the ".Li8" library file with its reader, writer and checks, the name search,
// the web links that names carry, and the conversion of old six-band libraries.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

// The fixed materials that every library holds first.
constexpr int32_t TransparentMaterialNo = 0;
constexpr int32_t TotallyAbsorbentMaterialNo = 1;
constexpr int32_t TotallyReflectiveMaterialNo = 2;
constexpr int32_t MaxMaterialNo = 2147483647;

// Separates a calculated material's name from its formula text in a material text.
inline constexpr char MaterialCalculatorMarker[] = "{Material Calculator. Do not edit manually!}";
// The global library in the material folder (looked up without regard to case) and the name
// under which a converted old library is written.
inline constexpr char GlobalMaterialLibraryName[] = "MATERIAL.LI8";
inline constexpr char ConvertedMaterialLibraryName[] = "Material.Li8";

// The global library of the set-up's material folder.
std::string GlobalMaterialLibraryPath();

struct TLibMaterial {
  int32_t MaterialNo = 0;
  TSFreqArr AbsCoeffs{};  // 63 .. 8000 Hz, each 0..1
  std::string Formula;    // empty for a material typed in directly
};

// Splits a material text into the name and the formula at the calculator marker: the name is
// what stands before the character ahead of the marker (trimmed when TrimName is set), the
// formula what follows the marker and the one character after it. Without the marker the whole
// text is the name.
void SplitMaterialText(const std::string& MatText, bool TrimName, std::string& Name,
                       std::string& Formula);

// A list of materials: one name per line with its material record, kept in ascending library
// number order by its users (names may repeat). Positions ("ItemNo") count from 0.
class TMaterialStringList {
 public:
  TMaterialStringList() = default;
  virtual ~TMaterialStringList() = default;
  TMaterialStringList(const TMaterialStringList&) = delete;
  TMaterialStringList& operator=(const TMaterialStringList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // The name at a position; raises Exception for a position outside the list.
  const std::string& Strings(int ItemNo) const;
  void SetStrings(int ItemNo, const std::string& Name);
  TLibMaterial& Objects(int ItemNo);
  const TLibMaterial& Objects(int ItemNo) const;
  void Delete(int ItemNo);
  void Clear() { FItems.clear(); }

  // Appends a material under its trimmed name (the formula split off the text); returns its
  // position.
  int AddStringMatNumberAndAbsCoeff(const std::string& AMatComment, int32_t AMaterialNumber,
                                    const TSFreqArr& ASetOfAbsCoeffs);
  // As Add, but before the first item with a greater number; returns the position.
  int InsertStringMatNumberAndAbsCoeff(const std::string& AMatComment, int32_t AMaterialNumber,
                                       const TSFreqArr& ASetOfAbsCoeffs);
  // Replaces name (not trimmed), formula and coefficients of the first item with that number;
  // False when there is none.
  bool ChangeStringAndAbsCoeff(int32_t MaterialLibraryNumber, const std::string& AMatComment,
                               const TSFreqArr& ASetOfAbsCoeffs);

  // The position of the first item with the number, -1 when absent.
  int GetItemNumber(int32_t MatLibNo) const;
  int32_t GetMatLibNumber(int ItemNo) const;
  bool DoesLibraryNumberExist(int32_t ALibNumber) const { return GetItemNumber(ALibNumber) >= 0; }
  TSFreqArr GetAbsCoeffs(int ItemNo) const;
  // False, with AbsCoeff unchanged, when no item has the number.
  bool GetAbsCoeffsForLibId(int32_t LibNo, TSFreqArr& AbsCoeff) const;
  // BandNo 1..8 (63 .. 8000 Hz).
  float GetOneAbsCoeff(int ItemNo, int BandNo) const;
  void SetOneAbsCoeff(int ItemNo, int BandNo, float AbsCoeff);
  // Empty when the position does not exist.
  std::string GetFormula(int ItemNo) const;
  bool GetFormulaForLibId(int32_t LibNo, std::string& FormulaString) const;
  // The material text as files hold it: the name, or name, TAB, marker, ";" and the formula.
  std::string GetMatFileString(int LibItemNo) const;

  // Ascending library numbers; items with equal numbers keep their order.
  void SortByMaterialNo();

 protected:
  struct TItem {
    std::string Name;
    std::unique_ptr<TLibMaterial> Material;  // on the heap, so its address survives list changes
  };
  void CheckIndex(int ItemNo) const;
  int InsertItem(int Position, std::string Name, int32_t Number, const TSFreqArr& Coeffs,
                 std::string Formula);

  std::vector<TItem> FItems;
};

// The coefficients as a library file keeps them: each written with 5 decimals and read back.
TSFreqArr AtLibraryPrecision(const TSFreqArr& Coeffs);
// Whether a library file writes the two sets of coefficients alike, so that a material that went
// through the file once is still the same material.
bool SameAtLibraryPrecision(const TSFreqArr& A, const TSFreqArr& B);

// A material library with its file.
class TMaterialLibStringList : public TMaterialStringList {
 public:
  std::string MatLibPathAndName;
  int32_t LineNumber = 0;  // 1-based line last taken by the reader, for its messages

  // Clears the list and reads the library (any text encoding with a byte-order mark; without
  // one UTF-8 when the bytes are valid UTF-8, else Windows-1252), checks it and sorts it by
  // number. False after exactly one message, the list holding what was read so far.
  bool ReadLibaryFromFile(const std::string& FullMatFileName);
  // Writes the list to MatLibPathAndName (UTF-8 with a byte-order mark, CR LF). The file is
  // replaced only when the whole library was written; a value that cannot be written or a file
  // error gives one message, leaves the old file as it was, and returns False.
  bool WriteLibaryFile();
  // The number for a material added after position MatItem: the first number of a gap after
  // it, else one above the last number (or the lowest free number above 2 when that would
  // pass the largest number); -1 when no number is free.
  int32_t GetNextFreeLibraryNumber(int MatItem) const;
  // The link of the first "HREF=" (any case) in the name: the text between the first pair of
  // double quotes after it. False without "HREF=". With Show the link is opened (OpenWebLink).
  bool GetHTTP(int ItemNumber, std::string& httpString, bool Show) const;
  // Asks for a search text (InputQuery of core/MessageDlg.h, pre-filled with SearchString, which
  // becomes the answer) and returns FindNextNumberThisString's result; CurrentNumber when the
  // answer is empty or the question was cancelled.
  int GetNextNumberThisString(int CurrentNumber, std::string& SearchString) const;
  // Matches Pattern (a regular expression, letter case ignored, an empty match not counting)
  // against the names, first from position CurrentNumber to the end, then from the first
  // position up to CurrentNumber - 2; returns the matching position + 1, or CurrentNumber when
  // nothing matches. A bad pattern gives a message and CurrentNumber.
  int FindNextNumberThisString(int CurrentNumber, const std::string& Pattern) const;
};

// Converts an old library (per material a number line and a line of six coefficients for
// 125 .. 4000 Hz) into ConvertedMaterialLibraryName in the set-up's material folder: 63 Hz takes
// the 125 Hz value, 8000 Hz the 4000 Hz value. The new file replaces the old one only when the
// whole conversion succeeded. False after one message.
bool ImportOldMaterialLibrary(const std::string& FileName);

// ---- Hooks that the windows side installs ----

// Opens a web address in the user's browser; True when it was started.
using TWebLinkOpener = std::function<bool(const std::string& Url)>;
// Installs the opener; returns the old one. Without one, links cannot be opened.
TWebLinkOpener SetWebLinkOpener(TWebLinkOpener Opener);

// True for an absolute http or https address with a host name (or bracketed IP address), an
// optional port, and no blanks or control characters.
bool IsWebAddress(const std::string& Url);
// Opens a link taken from a library: an http or https address as it is; a link without any
// scheme as "http://" + link, then "https://" + link. Anything else (other schemes, files,
// paths) is refused with a message. "Unable to open: " + link when no attempt started.
bool OpenWebLink(const std::string& Link);

}  // namespace telvo
