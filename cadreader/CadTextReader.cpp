// The corner-and-plane text file (".CAD"): numbered corners after "%CORNERS", named surfaces
// given by corner numbers after "%PLANES". Every surface becomes a raw face or polygon on the
// layer of its name; any error stops the import and offers the file in the editor at its line.

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "cadreader/ReadDxf.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "platform/TextCodec.h"

namespace telvo::cadreader {

namespace {

// The words of a line: runs of characters other than tab and blank. Bytes of multi-byte
// characters are never delimiters, so the split works on the bytes.
void SplitWords(const std::string& S, std::vector<std::string_view>& Words) {
  Words.clear();
  size_t I = 0;
  while (I < S.size()) {
    while (I < S.size() && (S[I] == ' ' || S[I] == '\t')) ++I;
    const size_t Start = I;
    while (I < S.size() && S[I] != ' ' && S[I] != '\t') ++I;
    if (I > Start) Words.emplace_back(S.data() + Start, I - Start);
  }
}

// A whole word as a signed decimal integer or as a real number with a decimal point, whatever
// the locale.
bool WordToInt(std::string_view W, int32_t& V) {
  if (W.size() > 1 && W[0] == '+') W.remove_prefix(1);
  const auto R = std::from_chars(W.data(), W.data() + W.size(), V);
  return R.ec == std::errc() && R.ptr == W.data() + W.size();
}

bool WordToDouble(std::string_view W, double& V) {
  if (W.size() > 1 && W[0] == '+') W.remove_prefix(1);
  const auto R = std::from_chars(W.data(), W.data() + W.size(), V);
  return R.ec == std::errc() && R.ptr == W.data() + W.size() && std::isfinite(V);
}

struct TCATTPoint {
  int32_t CornerNumber = 0;
  double x = 0, y = 0, z = 0;
};

}  // namespace

bool TReadDxf::ReadCADFile() {
  const std::string& FileName = Opt.DxfFileName;
  std::ifstream In(FileName, std::ios::binary);
  std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // UTF-8 where the file is well-formed UTF-8, else the ANSI code page.
  const std::vector<std::string> Lines = SplitLines(platform::TextFileBytesToUtf8(Bytes));
  const TCharSet Delims = MakeCharSet("\t ");
  const int32_t LineCount = static_cast<int32_t>(Lines.size());

  auto Fail = [&](const std::string& Msg, int32_t Line) {
    SetCanceled();
    AskToShowFileInEditor(FileName, Msg, TMsgDlgType::mtError, 0, Line, 1, true);
    return false;
  };
  auto ErrorAt = [&](bool Blank, int32_t Line, const std::string& Text) {
    return std::string("Error reading CAD file:") + (Blank ? " " : "") + "\r\n  " + FileName +
           " at line " + std::to_string(Line) + "\r\n\r\n  " + Text;
  };

  int32_t L = 0;  // lines read so far = the number of the line just read
  // The corner section.
  for (;;) {
    if (L >= LineCount)
      return Fail("%CORNERS section not found in .CAD file!", LineCount);
    if (AsciiUpperCase(Lines[static_cast<size_t>(L++)]) == "%CORNERS") break;
  }
  std::vector<TCATTPoint> Points;
  std::vector<std::string_view> W;
  bool PlanesFound = false;
  while (L < LineCount) {
    const std::string& S = Lines[static_cast<size_t>(L++)];
    if (AsciiUpperCase(S) == "%PLANES") {
      PlanesFound = true;
      break;
    }
    SplitWords(S, W);
    if (W.empty()) continue;
    if (W.size() != 4)
      return Fail("Coordinate definition should contain 4 values <Number><X><Y><Z> .", L);
    TCATTPoint P;
    if (!WordToInt(W[0], P.CornerNumber))
      return Fail("Invalid corner number: " + std::string(W[0]), L);
    if (!WordToDouble(W[1], P.x) || !WordToDouble(W[2], P.y) || !WordToDouble(W[3], P.z))
      return Fail("Invalid coordinate in corner " + std::to_string(P.CornerNumber) + "!", L);
    Points.push_back(P);
  }
  if (!PlanesFound || L >= LineCount) return true;

  std::unordered_map<int32_t, size_t> ByNumber;  // the first definition of a number wins
  for (size_t I = 0; I < Points.size(); ++I) ByNumber.emplace(Points[I].CornerNumber, I);

  // The surface section.
  bool Ended = false;
  while (L < LineCount) {
    const std::string& Ref = Lines[static_cast<size_t>(L++)];
    SplitWords(Ref, W);
    if (W.empty()) continue;
    if (!Ref.empty() && Ref[0] == '%') {
      Ended = true;
      break;
    }
    int32_t SurfaceNumber = 0;
    if (!WordToInt(W[0], SurfaceNumber))
      return Fail("Invalid surface reference: " + std::string(W[0]), L);
    const std::string Name = DeleteFirstWord(Ref, Delims);
    if (L >= LineCount) break;
    const std::string& List = Lines[static_cast<size_t>(L++)];
    SplitWords(List, W);
    const size_t Words = W.size();
    if (Words < 3) continue;
    TCoordinatesArray Pts;
    for (const std::string_view Word : W) {
      int32_t Number = 0;
      // A word that is not a whole number refers to no corner.
      const auto It = WordToInt(Word, Number) ? ByNumber.find(Number) : ByNumber.end();
      if (It == ByNumber.end()) {
        return Fail(Words <= 4 ? ErrorAt(false, L, "Invalid corner reference: " + std::string(Word))
                               : ErrorAt(true, L, "Invalid Corner reference: " + std::string(Word)),
                    L);
      }
      const TCATTPoint& P = Points[It->second];
      Pts.push_back({P.x, P.y, P.z});
    }
    if (Words <= 4) {
      AddRawFaceFromList(Pts, Name, true);
    } else {
      AddRawPolygonFromList(Pts, Name, true);
    }
  }
  if (!Ended)
    return Fail(ErrorAt(true, L,
                        "No surface references in file or invalid termination of surface "
                        "section."),
                L);
  return true;
}

}  // namespace telvo::cadreader
