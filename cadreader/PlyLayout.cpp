#include "cadreader/PlyLayout.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace telvo::cadreader {

namespace {

constexpr const char* DamagedHeader = "damaged PLY header";
// The mesh library reads a count of 32 bits.
constexpr uint64_t MaxCount = 0xFFFFFFFFull;

enum class TPlyFormat { Ascii, LittleEndian, BigEndian };

struct TPlyScalar {
  int Size = 0;
  char Kind = 'i';  // 'i' signed, 'u' unsigned, 'f' floating point
};

struct TPlyProperty {
  bool List = false;
  TPlyScalar Count;  // lists: the type of the count
  TPlyScalar Item;   // the value, or each value of a list
};

struct TPlyElement {
  std::string Name;
  uint64_t Count = 0;
  std::vector<TPlyProperty> Properties;
};

bool ScalarType(const std::string& Word, TPlyScalar& T) {
  static const struct {
    const char* Name;
    int Size;
    char Kind;
  } Types[] = {{"char", 1, 'i'},    {"int8", 1, 'i'},    {"uchar", 1, 'u'},   {"uint8", 1, 'u'},
               {"short", 2, 'i'},   {"int16", 2, 'i'},   {"ushort", 2, 'u'},  {"uint16", 2, 'u'},
               {"int", 4, 'i'},     {"int32", 4, 'i'},   {"uint", 4, 'u'},    {"uint32", 4, 'u'},
               {"float", 4, 'f'},   {"float32", 4, 'f'}, {"double", 8, 'f'},  {"float64", 8, 'f'}};
  for (const auto& E : Types)
    if (Word == E.Name) {
      T = {E.Size, E.Kind};
      return true;
    }
  return false;
}

// A count as the mesh library takes it: converted to 32 bits without sign, so that -1 becomes
// 4294967295. Values beyond 32 bits, and those that are no number, count as the largest.
uint64_t CountAs32Bits(long double V) {
  if (!std::isfinite(V)) return MaxCount;
  V = std::trunc(V);
  if (V < 0) V += 4294967296.0L;
  if (V < 0 || V > static_cast<long double>(MaxCount)) return MaxCount;
  return static_cast<uint64_t>(V);
}

std::string Many(uint64_t N, const std::string& Name) {
  return std::to_string(N) + " " + Name + " element" + (N == 1 ? "" : "s");
}

std::string TooManyElements(const TPlyElement& E, size_t Left) {
  return "the header announces " + Many(E.Count, E.Name) + ", more than the " +
         std::to_string(Left) + " bytes after it can hold";
}

std::string EndsEarly(const TPlyElement& E) {
  return "the file ends before its " + Many(E.Count, E.Name);
}

std::string LongList(uint64_t N, const TPlyElement& E) {
  return "a list of " + std::to_string(N) + " values in a " + E.Name +
         " element is longer than the rest of the file";
}

// The values of one line of an ASCII body; the check has made sure that blanks and tabs are the
// only separators the line holds.
class TWords {
 public:
  explicit TWords(std::string_view Line) : FLine(Line) {}
  bool Next(std::string_view& Word) {
    while (FAt < FLine.size() && (FLine[FAt] == ' ' || FLine[FAt] == '\t')) ++FAt;
    if (FAt >= FLine.size()) return false;
    const size_t From = FAt;
    while (FAt < FLine.size() && FLine[FAt] != ' ' && FLine[FAt] != '\t') ++FAt;
    Word = FLine.substr(From, FAt - From);
    return true;
  }
  size_t Left() const { return FLine.size() - FAt; }

 private:
  std::string_view FLine;
  size_t FAt = 0;
};

// A list count in an ASCII body; a word that is no number is read as 0, as the library does.
uint64_t AsciiCount(std::string_view Word, const TPlyScalar& T) {
  const std::string W(Word);
  char* End = nullptr;
  long double V = 0;
  if (T.Kind == 'f') {
    V = std::strtold(W.c_str(), &End);
  } else {
    errno = 0;
    const long long L = std::strtoll(W.c_str(), &End, 10);
    V = errno == ERANGE ? static_cast<long double>(MaxCount) : static_cast<long double>(L);
  }
  if (End == W.c_str()) return 0;
  return CountAs32Bits(V);
}

std::string LineProblem(const TPlyElement& E, bool More) {
  return "a line of a " + E.Name + " element holds " + (More ? "more" : "fewer") +
         " values than the header gives it";
}

// Characters that separate lines or values otherwise in the mesh library than here: where the
// two would read a file differently, the check could pass what the library then reads wrongly.
bool OddControl(char C) {
  const auto U = static_cast<unsigned char>(C);
  return U < 0x20 && C != '\t' && C != '\n' && C != '\r';
}

// The mesh library reads an ASCII body one element to a line, leaving out the rest of the line:
// the check takes the lines the same way, each holding exactly the values of its element.
std::string CheckAsciiBody(const std::vector<TPlyElement>& Elements, std::string_view Body) {
  size_t At = 0;
  const auto NextLine = [&](std::string_view& Line) {
    if (At >= Body.size()) return false;
    const size_t End = Body.find('\n', At);
    const size_t Stop = End == std::string_view::npos ? Body.size() : End;
    Line = Body.substr(At, Stop - At);
    At = End == std::string_view::npos ? Body.size() : End + 1;
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    return true;
  };
  std::string_view Line, W;
  for (const TPlyElement& E : Elements) {
    // Every value takes at least one character and one blank or line end after it (the last one
    // may end the file without it); an element without values still takes a line.
    const size_t Left = Body.size() - At;
    const uint64_t Least = std::max<uint64_t>(1, 2 * E.Properties.size());
    if (E.Count > (Left + 1) / Least) return TooManyElements(E, Left);
    for (uint64_t I = 0; I < E.Count; ++I) {
      if (!NextLine(Line)) return EndsEarly(E);
      // A backslash at a line's end joins the next line to it in the library.
      if (std::any_of(Line.begin(), Line.end(), [](char C) { return C == '\r' || C == '\\' || OddControl(C); }))
        return "a line of a " + E.Name + " element holds characters that are no values";
      TWords Words(Line);
      for (const TPlyProperty& P : E.Properties) {
        if (!Words.Next(W)) return LineProblem(E, false);
        if (!P.List) continue;
        const uint64_t N = AsciiCount(W, P.Count);
        if (N > (Words.Left() + 1) / 2)
          return "a list of " + std::to_string(N) + " values in a " + E.Name + " element is longer than its line";
        for (uint64_t K = 0; K < N; ++K)
          if (!Words.Next(W)) return LineProblem(E, false);
      }
      if (Words.Next(W)) return LineProblem(E, true);
    }
  }
  return {};
}

uint64_t BinaryCount(const unsigned char* At, const TPlyScalar& T, bool BigEndian) {
  uint64_t Raw = 0;
  for (int K = 0; K < T.Size; ++K) {
    const int Byte = BigEndian ? K : T.Size - 1 - K;
    Raw = (Raw << 8) | At[Byte];
  }
  if (T.Kind == 'u') return CountAs32Bits(static_cast<long double>(Raw));
  if (T.Kind == 'i') {
    const int Bits = 8 * T.Size;
    const int64_t Signed = Bits == 64 ? static_cast<int64_t>(Raw)
                           : (Raw & (uint64_t{1} << (Bits - 1))) != 0
                               ? static_cast<int64_t>(Raw) - (int64_t{1} << Bits)
                               : static_cast<int64_t>(Raw);
    return CountAs32Bits(static_cast<long double>(Signed));
  }
  if (T.Size == 4) {
    const auto Bits32 = static_cast<uint32_t>(Raw);
    float F = 0;
    std::memcpy(&F, &Bits32, 4);
    return CountAs32Bits(F);
  }
  double D = 0;
  std::memcpy(&D, &Raw, 8);
  return CountAs32Bits(D);
}

std::string CheckBinaryBody(const std::vector<TPlyElement>& Elements, std::string_view Body,
                            bool BigEndian) {
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Body.data());
  size_t At = 0;
  for (const TPlyElement& E : Elements) {
    uint64_t Least = 0;
    for (const TPlyProperty& P : E.Properties)
      Least += static_cast<uint64_t>(P.List ? P.Count.Size : P.Item.Size);
    const size_t Left = Body.size() - At;
    if (E.Count > Left / std::max<uint64_t>(1, Least)) return TooManyElements(E, Left);
    for (uint64_t I = 0; I < E.Count; ++I)
      for (const TPlyProperty& P : E.Properties) {
        if (!P.List) {
          if (Body.size() - At < static_cast<size_t>(P.Item.Size)) return EndsEarly(E);
          At += static_cast<size_t>(P.Item.Size);
          continue;
        }
        if (Body.size() - At < static_cast<size_t>(P.Count.Size)) return EndsEarly(E);
        const uint64_t N = BinaryCount(Bytes + At, P.Count, BigEndian);
        At += static_cast<size_t>(P.Count.Size);
        if (N > (Body.size() - At) / static_cast<uint64_t>(P.Item.Size)) return LongList(N, E);
        At += static_cast<size_t>(N) * static_cast<size_t>(P.Item.Size);
      }
  }
  return {};
}

}  // namespace

std::string PlyLayoutProblem(std::string_view Bytes) {
  size_t At = 0;
  auto NextLine = [&](std::string& Line) {
    if (At >= Bytes.size()) return false;
    const size_t End = Bytes.find('\n', At);
    const size_t Stop = End == std::string_view::npos ? Bytes.size() : End;
    Line.assign(Bytes.substr(At, Stop - At));
    At = End == std::string_view::npos ? Bytes.size() : End + 1;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return true;
  };
  std::string Line;
  // The library takes the magic word in any letter case, and passes over a line end before it;
  // the check reads only what it reads the same way, so a file that opens otherwise is refused.
  const auto IsMagic = [](const std::string& L) {
    return L.size() >= 3 && std::tolower(static_cast<unsigned char>(L[0])) == 'p' &&
           std::tolower(static_cast<unsigned char>(L[1])) == 'l' &&
           std::tolower(static_cast<unsigned char>(L[2])) == 'y';
  };
  if (!NextLine(Line) || !IsMagic(Line)) return DamagedHeader;
  bool HasFormat = false;
  TPlyFormat Format = TPlyFormat::Ascii;
  std::vector<TPlyElement> Elements;
  // The header ends within its first 10000 lines; a longer one is taken as damaged.
  for (int Lines = 0;; ++Lines) {
    if (Lines >= 10000 || !NextLine(Line)) return DamagedHeader;
    // Words split by blanks and tabs alone, as the library splits them: "end_header" followed by
    // a vertical tab is no end of the header to it.
    if (std::any_of(Line.begin(), Line.end(), [](char C) { return C == '\r' || OddControl(C); }))
      return DamagedHeader;
    std::istringstream S(Line);
    std::string Key;
    S >> Key;
    if (Key == "end_header") break;
    if (Key == "comment" || Key == "obj_info") continue;
    if (Key == "format") {
      std::string Word;
      S >> Word;
      if (Word == "ascii") Format = TPlyFormat::Ascii;
      else if (Word == "binary_little_endian") Format = TPlyFormat::LittleEndian;
      else if (Word == "binary_big_endian") Format = TPlyFormat::BigEndian;
      else return DamagedHeader;
      HasFormat = true;
    } else if (Key == "element") {
      TPlyElement E;
      std::string Count;
      if (!(S >> E.Name >> Count) || Count.size() > 10 ||
          !std::all_of(Count.begin(), Count.end(), [](unsigned char C) { return std::isdigit(C); }))
        return DamagedHeader;
      E.Count = std::stoull(Count);
      if (E.Count > MaxCount) return DamagedHeader;
      Elements.push_back(std::move(E));
    } else if (Key == "property") {
      if (Elements.empty()) return DamagedHeader;
      TPlyProperty P;
      std::string Type;
      if (!(S >> Type)) return DamagedHeader;
      if (Type == "list") {
        std::string CountType, ItemType;
        P.List = true;
        if (!(S >> CountType >> ItemType) || !ScalarType(CountType, P.Count) ||
            !ScalarType(ItemType, P.Item))
          return DamagedHeader;
      } else if (!ScalarType(Type, P.Item)) {
        return DamagedHeader;
      }
      Elements.back().Properties.push_back(P);
    } else {
      return DamagedHeader;
    }
  }
  if (!HasFormat) return DamagedHeader;
  const std::string_view Body = Bytes.substr(At);
  return Format == TPlyFormat::Ascii ? CheckAsciiBody(Elements, Body)
                                     : CheckBinaryBody(Elements, Body, Format == TPlyFormat::BigEndian);
}

}  // namespace telvo::cadreader
