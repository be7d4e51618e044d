#include "notewell/ParLexer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <utility>

#include "core/TextHelpers.h"
#include "geometry/ReadGeometry.h"

namespace telvo::notewell {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsIdentStart(char C) { return std::isalpha(static_cast<unsigned char>(C)) || C == '_'; }
bool IsIdentChar(char C) { return IsIdentStart(C) || IsDigit(C); }
bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\f' || C == '\v'; }

// The operations on the coordinate system, coloured apart from the other statements.
constexpr std::array<const char*, 8> MatrixOperations = {
    "COORDSYS", "MPOP", "MRESET", "MROTATE", "MSCALE", "MTRANSLATE", "NUMBOFFSET", "SCALE"};

constexpr std::array<std::pair<const char*, TParStyle>, 14> ColourNames = {{
    {"BLUE", TParStyle::Blue},
    {"FUCHSIA", TParStyle::Fuchsia},
    {"GRAY", TParStyle::Gray},
    {"GREEN", TParStyle::Green},
    {"LIME", TParStyle::Lime},
    {"MAROON", TParStyle::Maroon},
    {"NAVY", TParStyle::Navy},
    {"OLIVE", TParStyle::Olive},
    {"PURPLE", TParStyle::Purple},
    {"SKYBLUE", TParStyle::SkyBlue},
    {"TEAL", TParStyle::Teal},
    {"WHITE", TParStyle::White},
    {"CREAM", TParStyle::Cream},
    {"MONEYGREEN", TParStyle::MoneyGreen},
}};

struct TKeywordTable {
  std::set<std::string, std::less<>> Exact;
  std::vector<std::string> Prefixes;
};

const TKeywordTable& StatementKeywords() {
  static const TKeywordTable Table = [] {
    TKeywordTable T;
    for (const TStatementEntry& E : DefaultStatementTable()) {
      if (E.Match == TKeywordMatch::Prefix)
        T.Prefixes.push_back(E.Keyword);
      else
        T.Exact.insert(E.Keyword);
    }
    return T;
  }();
  return Table;
}

bool IsMatrixOperation(const std::string& Upper) {
  return std::any_of(MatrixOperations.begin(), MatrixOperations.end(), [&](const char* M) {
    return Upper == M || (std::string_view(M) == "MROTATE" && Upper.starts_with(M));
  });
}

// Length of a number at Text[Pos] and whether it is a float: digits with a point and digits, or
// digits, an optional point, digits and an exponent. 0 when no number starts there.
std::size_t NumberLength(std::string_view Text, std::size_t Pos, bool& IsFloat) {
  const auto Digits = [&](std::size_t P) {
    std::size_t Q = P;
    while (Q < Text.size() && IsDigit(Text[Q])) ++Q;
    return Q - P;
  };
  const std::size_t Lead = Digits(Pos);
  if (Lead == 0) return 0;
  IsFloat = false;
  // With an exponent: at least two digits around an optional point.
  const auto Exponent = [&](std::size_t P) -> std::size_t {
    if (P >= Text.size() || (Text[P] != 'e' && Text[P] != 'E')) return 0;
    std::size_t Q = P + 1;
    if (Q < Text.size() && (Text[Q] == '+' || Text[Q] == '-')) ++Q;
    const std::size_t D = Digits(Q);
    return D == 0 ? 0 : Q + D - P;
  };
  std::size_t Mantissa = 0;
  if (Pos + Lead < Text.size() && Text[Pos + Lead] == '.') {
    const std::size_t Frac = Digits(Pos + Lead + 1);
    if (Frac > 0) Mantissa = Lead + 1 + Frac;
  } else if (Lead >= 2) {
    Mantissa = Lead;
  }
  if (Mantissa > 0) {
    if (const std::size_t E = Exponent(Pos + Mantissa); E > 0) {
      IsFloat = true;
      return Mantissa + E;
    }
  }
  if (Pos + Lead < Text.size() && Text[Pos + Lead] == '.' && Digits(Pos + Lead + 1) > 0) {
    IsFloat = true;
    return Lead + 1 + Digits(Pos + Lead + 1);
  }
  return Lead;
}

bool IsSymbol(char C) {
  static constexpr std::string_view Symbols = "/*,.;:()=<>+-[]";
  return Symbols.find(C) != std::string_view::npos;
}

// The first non-blank position of the line that starts at Pos.
std::size_t FirstNonBlank(std::string_view Text, std::size_t Pos) {
  while (Pos < Text.size() && IsSpace(Text[Pos])) ++Pos;
  return Pos;
}

}  // namespace

const char* ParStyleName(TParStyle Style) {
  static constexpr std::array<const char*, ParStyleCount> Names = {
      "Default",    "Comment", "Identifier", "Symbol",  "Number", "Reserved word",
      "Translations", "Implemention", "Blue", "Fuchsia", "Gray", "Green", "Lime", "Maroon",
      "Navy",       "Olive",   "Purple",     "SkyBlue", "Teal",   "White",  "Cream", "MoneyGreen"};
  return Names[static_cast<std::size_t>(Style)];
}

TParStyle WordStyle(std::string_view Word) {
  const std::string Upper = AsciiUpperCase(std::string(Word));
  const TKeywordTable& K = StatementKeywords();
  if (IsMatrixOperation(Upper)) return TParStyle::Translations;
  if (K.Exact.count(Upper) > 0 ||
      std::any_of(K.Prefixes.begin(), K.Prefixes.end(),
                  [&](const std::string& P) { return Upper.starts_with(P); }))
    return TParStyle::ReservedWord;
  for (const auto& [Name, Style] : ColourNames)
    if (Upper == Name) return Style;
  return TParStyle::Identifier;
}

bool StyleParText(std::string_view Text, bool StartsInComment, std::vector<TParStyle>& Styles) {
  Styles.assign(Text.size(), TParStyle::Default);
  const auto Paint = [&](std::size_t From, std::size_t To, TParStyle S) {
    std::fill(Styles.begin() + static_cast<std::ptrdiff_t>(From),
              Styles.begin() + static_cast<std::ptrdiff_t>(std::min(To, Text.size())), S);
  };
  const auto LineEnd = [&](std::size_t P) {
    const std::size_t E = Text.find('\n', P);
    return E == std::string_view::npos ? Text.size() : E;
  };
  // A "{" comment runs over line ends to "}" or to the end of the text.
  const auto LongComment = [&](std::size_t From) {
    const std::size_t Close = Text.find('}', From);
    const std::size_t End = Close == std::string_view::npos ? Text.size() : Close + 1;
    return End;
  };

  std::size_t Pos = 0;
  bool InComment = false;
  if (StartsInComment) {
    Pos = LongComment(0);
    Paint(0, Pos, TParStyle::Comment);
    InComment = Pos == Text.size() && (Text.empty() || Text.back() != '}');
  }
  bool AtLineStart = Pos == 0 || (Pos <= Text.size() && Text[Pos - 1] == '\n');
  while (Pos < Text.size()) {
    if (AtLineStart) {
      AtLineStart = false;
      const std::size_t First = FirstNonBlank(Text, Pos);
      if (First < Text.size()) {
        const char C = Text[First];
        if (C == ':' || C == '*' || C == '/') {
          const std::size_t E = LineEnd(First);
          Paint(Pos, E, TParStyle::Comment);
          Pos = E;
          continue;
        }
        if (Text.substr(First).starts_with("###")) {
          std::size_t E = First + 3;
          while (E < Text.size() && Text[E] == '.') ++E;
          Paint(First, E, TParStyle::Implementation);
          Pos = E;
          continue;
        }
      }
    }
    const char C = Text[Pos];
    if (C == '\n') {
      ++Pos;
      AtLineStart = true;
      continue;
    }
    if (IsIdentStart(C)) {
      std::size_t E = Pos + 1;
      while (E < Text.size() && IsIdentChar(Text[E])) ++E;
      Paint(Pos, E, WordStyle(Text.substr(Pos, E - Pos)));
      Pos = E;
      continue;
    }
    bool IsFloat = false;
    if (const std::size_t N = NumberLength(Text, Pos, IsFloat); N > 0) {
      Paint(Pos, Pos + N, TParStyle::Number);
      Pos += N;
      continue;
    }
    if (C == '{') {
      const std::size_t E = LongComment(Pos + 1);
      Paint(Pos, E, TParStyle::Comment);
      InComment = E == Text.size() && Text.back() != '}';
      Pos = E;
      if (Pos > 0 && Pos <= Text.size() && Text[Pos - 1] == '\n') AtLineStart = true;
      continue;
    }
    if (C == ';') {
      const std::size_t E = LineEnd(Pos);
      Paint(Pos, E, TParStyle::Comment);
      Pos = E;
      continue;
    }
    if (IsSymbol(C)) Styles[Pos] = TParStyle::Symbol;
    ++Pos;
  }
  return InComment;
}

int FoldChange(std::string_view Line, bool& InImplementation) {
  const std::size_t First = FirstNonBlank(Line, 0);
  if (Line.substr(First).starts_with("###")) {
    InImplementation = !InImplementation;
    return InImplementation ? 1 : -1;
  }
  std::size_t End = First;
  while (End < Line.size() && IsIdentChar(Line[End])) ++End;
  const std::string Word = AsciiUpperCase(std::string(Line.substr(First, End - First)));
  if (Word == "FOR" || Word == "BLOCKBEGIN") return 1;
  if (Word == "END" || Word == "BLOCKEND") return -1;
  return 0;
}

}  // namespace telvo::notewell
