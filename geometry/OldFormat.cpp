// The older corner-and-surface format ".Sur": a corner section and a surface section, each
// opened by a line that begins with "#" and closed by a line that begins with "###".

#include "geometry/OldFormat.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/Points.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// A whole number written plainly: an optional sign and decimal digits that fit an Integer.
// BadPosition is the 1-based position of the first character that does not fit.
bool ParseWholeNumber(const std::string& Word, int32_t& Value, size_t& BadPosition) {
  // The sign is stepped over once, so a second one, as in "--5", stops the digit loop at position
  // 2.
  size_t I = 0;
  if (I < Word.size() && (Word[I] == '+' || Word[I] == '-')) ++I;
  const bool Negative = !Word.empty() && Word[0] == '-';
  // No digit follows: an empty word reports position 1, a lone "-" position 2. Value stays
  // untouched on every failure.
  if (I >= Word.size()) {
    BadPosition = I + 1;
    return false;
  }
  int64_t V = 0;
  for (; I < Word.size(); ++I) {
    const char C = Word[I];
    if (C < '0' || C > '9') {
      BadPosition = I + 1;
      return false;
    }
    V = V * 10 + (C - '0');
    // Testing after each digit keeps V far below the 64-bit limit however long the word is. The
    // extra 1 admits -2147483648, while 2147483648 fails at its tenth character.
    if (V > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + (Negative ? 1 : 0)) {
      BadPosition = I + 1;
      return false;
    }
  }
  // The sign is applied in 64 bits, because 2147483648 has no 32-bit form before it is negated.
  Value = static_cast<int32_t>(Negative ? -V : V);
  return true;
}

bool ParseWholeNumber(const std::string& Word, int32_t& Value) {
  size_t BadPosition = 0;
  return ParseWholeNumber(Word, Value, BadPosition);
}

// A real with a decimal point (never a comma), optionally with an exponent; finite as a Single.
bool ParseCoordinate(const std::string& Word, float& Value) {
  // The word is scanned by hand first because from_chars alone would also take "inf" and "nan" and
  // would stop quietly before trailing characters.
  size_t I = 0;
  if (I < Word.size() && (Word[I] == '+' || Word[I] == '-')) ++I;
  size_t Digits = 0;
  while (I < Word.size() && Word[I] >= '0' && Word[I] <= '9') ++I, ++Digits;
  if (I < Word.size() && Word[I] == '.') {
    ++I;
    while (I < Word.size() && Word[I] >= '0' && Word[I] <= '9') ++I, ++Digits;
  }
  // Digits counts both sides of the point, so "5." and ".5" pass while "." and "-" do not.
  if (Digits == 0) return false;
  if (I < Word.size() && (Word[I] == 'e' || Word[I] == 'E')) {
    ++I;
    if (I < Word.size() && (Word[I] == '+' || Word[I] == '-')) ++I;
    size_t ExpDigits = 0;
    while (I < Word.size() && Word[I] >= '0' && Word[I] <= '9') ++I, ++ExpDigits;
    if (ExpDigits == 0) return false;
  }
  if (I != Word.size()) return false;
  // from_chars takes no leading plus and reads the same on every locale.
  const size_t Start = Word[0] == '+' ? 1 : 0;
  double D = 0;
  const auto [Ptr, Ec] = std::from_chars(Word.data() + Start, Word.data() + Word.size(), D);
  // A number outside the range of a double, such as 1e400, ends here with an error code.
  if (Ec != std::errc() || Ptr != Word.data() + Word.size()) return false;
  Value = static_cast<float>(D);
  // 1e39 fits a double but not a Single, so finiteness is tested after the narrowing.
  return std::isfinite(Value);
}

}  // namespace

bool ReadSurCorners(TReadGeometry& R) {
  // -1 stands for no corners; the limit test below takes the index plus one as the count so far.
  RoomData->LastCornerIndex = -1;
  // ReadSurSurfaces does not reset the line number or the comment state, so it carries on from
  // where this section ended.
  R.FileLineNumber = 0;
  R.LongComment = false;
  if (!R.SkipToStartMark()) {
    R.SetErrorAtLine("Missing stopmark (#) in " + RoomGeometryExt, 1115);
    return false;
  }
  for (;;) {
    std::string Line;
    bool IsEndMark = false;
    if (!R.NextStatementLine(Line, IsEndMark)) {
      R.SetErrorAtLine("unexpected end of file in line", 10040);
      return false;
    }
    // Only the end mark ends the section successfully; running out of lines is an error, even
    // after complete corners.
    if (IsEndMark) return true;
    const std::vector<std::string> Words = SplitStatementWords(Line);
    if (Words.size() != 4) {
      R.SetErrorAtLine(
          "A corner definition should contain 4 values,\r\nfollowing the format "
          "<PointNo><x-coord><y-coord><z-coord>.",
          0);
      return false;
    }
    int32_t Number = 0;
    size_t BadPosition = 0;
    if (!ParseWholeNumber(Words[0], Number, BadPosition)) {
      // The position counts within the word, not the line: "12a" gives 3.
      R.SetErrorAtLine("Format error in corner number.\r\nSubstring at position " +
                           std::to_string(BadPosition) + " is not an Integer number.",
                       10040);
      return false;
    }
    // ParseWholeNumber accepts zero and negative numbers, so the lower bound needs its own test.
    if (Number <= 0) {
      R.SetErrorAtLine("Corner number outside [1-2147483647]", 10130);
      return false;
    }
    if (RoomData->LastCornerIndex + 1 >= MaxRoomCorners) {
      R.SetError("Room in " + RoomGeometryExt + " file contains too many corners in : max " +
                     std::to_string(MaxRoomCorners),
                 10130);
      return false;
    }
    float C[3] = {0, 0, 0};
    // All three coordinates are parsed before the number is registered, so a malformed line leaves
    // neither a number nor a corner behind.
    for (int I = 0; I < 3; ++I)
      if (!ParseCoordinate(Words[static_cast<size_t>(I) + 1], C[I])) {
        R.SetErrorAtLine("Format error in coordinates.", 10040);
        return false;
      }
    // Registering comes before appending, so a refused number never gets a corner.
    if (!UserCornerNumbers->AddNumber(Number)) {
      R.SetErrorAtLine("Point number: " + std::to_string(Number) + " repeated!", 0);
      return false;
    }
    AppendCorner(TSPt3D(C[0], C[1], C[2]));
  }
}

bool ReadSurSurfaces(TReadGeometry& R) {
  if (!R.SkipToStartMark()) {
    R.SetErrorAtLine("Missing stopmark (#).", 10040);
    return false;
  }
  const char* const UnexpectedEnd = "Error reading surfaces: unexpected end of file.";
  // Each pass takes two statement lines: number and name, then the corner count with its corner
  // numbers.
  for (;;) {
    std::string Line;
    bool IsEndMark = false;
    if (!R.NextStatementLine(Line, IsEndMark)) {
      R.SetErrorAtLine(UnexpectedEnd, 10040);
      return false;
    }
    // The end mark is accepted only here, between surfaces; after a header line it is an error.
    if (IsEndMark) return true;
    // A line of no-break spaces only has no words.
    const std::vector<std::string> Words = SplitStatementWords(Line);
    int32_t Number = 0;
    // Preset for a line without words, where the parser is not called and sets no position.
    size_t BadPosition = 1;
    if (Words.empty() || !ParseWholeNumber(Words[0], Number, BadPosition)) {
      R.SetErrorAtLine("Format error in surface number, at position " + std::to_string(BadPosition),
                       10100);
      return false;
    }
    // The name must be taken now, since the next read reuses Line.
    const std::string Name = TextAfterFirstWord(Line);

    if (!R.NextStatementLine(Line, IsEndMark)) {
      R.SetErrorAtLine(UnexpectedEnd, 10040);
      return false;
    }
    if (IsEndMark) {
      R.SetErrorAtLine("Error reading surfaces, list of corners expected.", 10100);
      return false;
    }
    const std::vector<std::string> List = SplitStatementWords(Line);
    int32_t Count = 0;
    if (List.empty() || !ParseWholeNumber(List[0], Count)) {
      R.SetErrorAtLine("Format error in number of corners.", 10100);
      return false;
    }
    if (Count > MaxSurfaceCorners) {
      R.SetErrorAtLine("Surface " + std::to_string(Number) + ": more than " +
                           std::to_string(MaxSurfaceCorners) + " corners requested",
                       10100);
      return false;
    }
    // The count itself is one of the words: "3 10 11 12" has four. A negative count also fails
    // here, as the list has at least one word, so the vector below never gets a negative size.
    if (static_cast<int64_t>(List.size()) != static_cast<int64_t>(Count) + 1) {
      R.SetError(std::to_string(Count) + " corners expected in surface, " +
                     std::to_string(List.size() - 1) + " found. ",
                 10100);
      return false;
    }
    std::vector<int32_t> References(static_cast<size_t>(Count));
    for (int32_t I = 0; I < Count; ++I)
      if (!ParseWholeNumber(List[static_cast<size_t>(I) + 1], References[static_cast<size_t>(I)])) {
        R.SetErrorAtLine("Format error in corner " + std::to_string(I + 1), 10040);
        return false;
      }
    // A surface needs an area: fewer than three corners would give it no plane.
    if (Count < 3) {
      R.SetErrorAtLine("A surface definition must contain at least 3 different corner references",
                       10130);
      return false;
    }
    if (!AddSurface(R, Number, Name, References)) return false;
  }
}

}  // namespace telvo
