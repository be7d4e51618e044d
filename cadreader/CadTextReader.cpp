// The corner-and-plane text file (".CAD"): numbered corners after "%CORNERS", named surfaces
// given by corner numbers after "%PLANES". Every surface becomes a raw face or polygon on the
// layer of its name; any error stops the import and offers the file in the editor at its line.

#include <cmath>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "cadreader/ReadDxf.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "platform/TextCodec.h"

namespace telvo::cadreader {

namespace {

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
  bool PlanesFound = false;
  while (L < LineCount) {
    const std::string& S = Lines[static_cast<size_t>(L++)];
    if (AsciiUpperCase(S) == "%PLANES") {
      PlanesFound = true;
      break;
    }
    const int Words = WordCount(S, Delims);
    if (Words == 0) continue;
    if (Words != 4)
      return Fail("Coordinate definition should contain 4 values <Number><X><Y><Z> .", L);
    TCATTPoint P;
    int Code = 0;
    if (!ExtractWordInt(1, S, Delims, P.CornerNumber, Code))
      return Fail("Invalid corner number: " + ExtractWord(1, S, Delims), L);
    if (!ExtractWordDouble(2, S, Delims, P.x) || !ExtractWordDouble(3, S, Delims, P.y) ||
        !ExtractWordDouble(4, S, Delims, P.z) || !std::isfinite(P.x) || !std::isfinite(P.y) ||
        !std::isfinite(P.z))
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
    if (WordCount(Ref, Delims) == 0) continue;
    if (!Ref.empty() && Ref[0] == '%') {
      Ended = true;
      break;
    }
    int32_t SurfaceNumber = 0;
    int Code = 0;
    if (!ExtractWordInt(1, Ref, Delims, SurfaceNumber, Code))
      return Fail("Invalid surface reference: " + ExtractWord(1, Ref, Delims), L);
    const std::string Name = DeleteFirstWord(Ref, Delims);
    if (L >= LineCount) break;
    const std::string& List = Lines[static_cast<size_t>(L++)];
    const int Words = WordCount(List, Delims);
    if (Words < 3) continue;
    TCoordinatesArray Pts;
    for (int W = 1; W <= Words; ++W) {
      int32_t Number = 0;
      const bool IsInt = ExtractWordInt(W, List, Delims, Number, Code);
      const auto It = IsInt ? ByNumber.find(Number) : ByNumber.end();
      if (It == ByNumber.end()) {
        return Fail(Words <= 4 ? ErrorAt(false, L, "Invalid corner reference: " +
                                                       ExtractWord(W, List, Delims))
                               : ErrorAt(true, L, "Invalid Corner reference: " +
                                                      ExtractWord(W, List, Delims)),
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
