/*
 * Finds and replaces text, either literally or by PCRE2 regular expressions. Prepare stores the
 * pattern and must have returned true before a search; whether it left a compiled expression in
 * FRegex decides which way Matches and ReplacementFor go. Matches lists the hits of a range in
 * ascending order, Next picks one from that list, and ReplaceAllMatches rebuilds the text from it,
 * so single and global searches agree on what a hit is. Positions and lengths are byte offsets
 * into the UTF-8 text.
 */
#include "notewell/FindReplace.h"

// Must stand before the include: it makes the plain pcre2_ names mean the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

#include "notewell/AutoReplace.h"

namespace telvo::notewell {

namespace {

struct TCodeDeleter {
  void operator()(pcre2_code* C) const { pcre2_code_free(C); }
};
struct TMatchDataDeleter {
  void operator()(pcre2_match_data* D) const { pcre2_match_data_free(D); }
};
struct TMatchContextDeleter {
  void operator()(pcre2_match_context* C) const { pcre2_match_context_free(C); }
};
struct TCompileContextDeleter {
  void operator()(pcre2_compile_context* C) const { pcre2_compile_context_free(C); }
};

// How much work one match may take before the matcher gives up.
constexpr uint32_t MatchLimit = 10'000'000;
// Bounds nested backtracking. Exceeding either limit makes pcre2_match return an error, which
// Matches reports as a search given up.
constexpr uint32_t DepthLimit = 100'000;

std::string PcreMessage(int Code) {
  PCRE2_UCHAR Text[256];
  pcre2_get_error_message(Code, Text, sizeof Text);
  return reinterpret_cast<const char*>(Text);
}

// Folds ASCII letters only. Bytes of multi-byte characters stay as they are, so a plain hit is
// always as long as the pattern.
char FoldCase(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

bool IsWholeWord(std::string_view Text, const TTextMatch& M) {
  // An empty match is never a word; this also makes the reads of Text[M.Start] and Text[End - 1]
  // below valid.
  if (M.Length == 0) return false;
  // A side is a word border when the character outside or the one just inside the match is a
  // separator, so a pattern that itself begins with a separator passes whatever stands before it.
  const bool StartOk = M.Start == 0 || IsWordSeparator(Text[M.Start - 1]) ||
                       IsWordSeparator(Text[M.Start]);
  const std::size_t End = M.Start + M.Length;
  const bool EndOk = End >= Text.size() || IsWordSeparator(Text[End]) ||
                     IsWordSeparator(Text[End - 1]);
  return StartOk && EndOk;
}

// The byte after the character at Pos (a line end of CR LF counts as one).
std::size_t NextCharacter(std::string_view Text, std::size_t Pos) {
  if (Pos + 1 < Text.size() && Text[Pos] == '\r' && Text[Pos + 1] == '\n') return Pos + 2;
  // Steps over UTF-8 continuation bytes (80 to BF): from the start of C3 A4 it goes on by 2, not
  // into the middle of the character.
  ++Pos;
  while (Pos < Text.size() && (static_cast<unsigned char>(Text[Pos]) & 0xC0) == 0x80) ++Pos;
  return Pos;
}

}  // namespace

struct TTextSearch::TRegex {
  std::unique_ptr<pcre2_code, TCodeDeleter> Code;
  std::unique_ptr<pcre2_match_context, TMatchContextDeleter> Context;
};

bool TTextSearch::Prepare(const std::string& Pattern, const TSearchOptions& Options,
                          std::string& Error) {
  // An empty pattern is refused because the plain search would find it at the same place again and
  // again without moving on.
  if (Pattern.empty()) {
    Error = "Nothing to search for";
    return false;
  }
  FPattern = Pattern;
  FOptions = Options;
  // Drops the previous expression first; otherwise a plain search prepared after a regular one
  // would still run the old expression.
  FRegex.reset();
  if (!Options.RegularExpression) return true;
  std::unique_ptr<pcre2_compile_context, TCompileContextDeleter> Compile(
      pcre2_compile_context_create(nullptr));
  // Lines end in CR LF, LF or CR alike.
  pcre2_set_newline(Compile.get(), PCRE2_NEWLINE_ANYCRLF);
  // Reads pattern and text as UTF-8 with Unicode character classes, lets "^" and "$" match at each
  // line, and keeps invalid bytes in the text from failing the search.
  uint32_t Flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_MULTILINE;
  if (!Options.CaseSensitive) Flags |= PCRE2_CASELESS;
  int Code = 0;
  PCRE2_SIZE Offset = 0;
  auto R = std::make_shared<TRegex>();
  R->Code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(), Flags,
                              &Code, &Offset, Compile.get()));
  if (!R->Code) {
    Error = "Invalid regular expression \"" + Pattern + "\" at character " +
            std::to_string(Offset + 1) + ": " + PcreMessage(Code);
    return false;
  }
  R->Context.reset(pcre2_match_context_create(nullptr));
  pcre2_set_match_limit(R->Context.get(), MatchLimit);
  pcre2_set_depth_limit(R->Context.get(), DepthLimit);
  FRegex = std::move(R);
  return true;
}

bool TTextSearch::Matches(std::string_view Text, std::size_t Begin, std::size_t End,
                          std::vector<TTextMatch>& Found, std::string& Error) const {
  Found.clear();
  // End may lie beyond the text, so npos can stand for "to the end". A Begin behind it is no
  // error, just no hits.
  End = std::min(End, Text.size());
  if (Begin > End) return true;
  const auto Keep = [&](const TTextMatch& M) {
    if (!FOptions.WholeWords || IsWholeWord(Text, M)) Found.push_back(M);
  };
  if (FRegex) {
    std::unique_ptr<pcre2_match_data, TMatchDataDeleter> Data(
        pcre2_match_data_create_from_pattern(FRegex->Code.get(), nullptr));
    // The subject ends at the range's end; the text before the range is seen by look-behinds and
    // "^", so a range that begins inside a line does not begin a line.
    const auto* Subject = reinterpret_cast<PCRE2_SPTR>(Text.data());
    std::size_t Pos = Begin;
    // Pos may equal End, so that an empty match at the end of the range, such as "$", is still
    // found.
    while (Pos <= End) {
      const int Rc = pcre2_match(FRegex->Code.get(), Subject, End, Pos, 0, Data.get(),
                                 FRegex->Context.get());
      if (Rc == PCRE2_ERROR_NOMATCH) break;
      if (Rc < 0) {
        Error = "The search for \"" + FPattern + "\" was given up: " + PcreMessage(Rc);
        Found.clear();
        return false;
      }
      const PCRE2_SIZE* Vector = pcre2_get_ovector_pointer(Data.get());
      TTextMatch M{Vector[0], Vector[1] - Vector[0], {}};
      // Rc is the highest group that took part, plus one. For (a)|(b)|(c) on "b" it is 3: group 1
      // is stored as npos, group 2 as a hit, and group 3 is not in Groups at all.
      for (int G = 1; G < Rc; ++G) {
        const PCRE2_SIZE S = Vector[2 * G], E = Vector[2 * G + 1];
        M.Groups.emplace_back(S == PCRE2_UNSET ? std::string::npos : S,
                              S == PCRE2_UNSET ? 0 : E - S);
      }
      Keep(M);
      // After an empty match the search goes on one character further.
      Pos = M.Length > 0 ? M.Start + M.Length : NextCharacter(Text, M.Start);
      if (M.Length == 0 && M.Start >= End) break;
    }
    return true;
  }
  const auto Equal = [this](char A, char B) {
    return FOptions.CaseSensitive ? A == B : FoldCase(A) == FoldCase(B);
  };
  std::size_t Pos = Begin;
  while (Pos + FPattern.size() <= End) {
    const auto It = std::search(Text.begin() + static_cast<std::ptrdiff_t>(Pos),
                                Text.begin() + static_cast<std::ptrdiff_t>(End), FPattern.begin(),
                                FPattern.end(), Equal);
    if (It == Text.begin() + static_cast<std::ptrdiff_t>(End)) break;
    const TTextMatch M{static_cast<std::size_t>(It - Text.begin()), FPattern.size(), {}};
    if (!FOptions.WholeWords || IsWholeWord(Text, M)) {
      Found.push_back(M);
      Pos = M.Start + M.Length;
    } else {
      // Goes on by one byte only, as a rejected hit may overlap a good one: in "ba a a" the
      // pattern "a a" fails as a word at 1 but is found at 3.
      Pos = M.Start + 1;
    }
  }
  return true;
}

bool TTextSearch::Next(std::string_view Text, std::size_t Begin, std::size_t End,
                       std::size_t From, std::optional<TTextMatch>& Match,
                       std::string& Error) const {
  Match.reset();
  std::vector<TTextMatch> All;
  // Lists the whole range and then chooses, instead of starting at From, so hits never overlap
  // differently from a replace all. True with an empty Match means nothing found; false means the
  // search was given up.
  if (!Matches(Text, Begin, End, All, Error)) return false;
  if (FOptions.Backward) {
    for (auto It = All.rbegin(); It != All.rend(); ++It)
      if (It->Start + It->Length <= From && !(It->Length == 0 && It->Start == From)) {
        Match = *It;
        break;
      }
    return true;
  }
  for (const TTextMatch& M : All)
    if (M.Start >= From) {
      Match = M;
      break;
    }
  return true;
}

std::string TTextSearch::ReplacementFor(std::string_view Text, const TTextMatch& M,
                                        const std::string& Replacement) const {
  // After a plain search the replacement is taken literally, "$" included.
  if (!FRegex) return Replacement;
  const auto Group = [&](std::size_t N) -> std::string_view {
    if (N == 0) return Text.substr(M.Start, M.Length);
    // A group that is absent or took no part gives empty text, not an error.
    if (N > M.Groups.size() || M.Groups[N - 1].first == std::string::npos) return {};
    return Text.substr(M.Groups[N - 1].first, M.Groups[N - 1].second);
  };
  const auto IsDigit = [](char C) { return C >= '0' && C <= '9'; };
  std::string Out;
  for (std::size_t I = 0; I < Replacement.size(); ++I) {
    const char C = Replacement[I];
    if (C != '$' || I + 1 == Replacement.size()) {
      Out += C;
      continue;
    }
    const char D = Replacement[I + 1];
    if (D == '$') {
      Out += '$';
      ++I;
    } else if (D == '&') {
      Out += Group(0);
      ++I;
    } else if (IsDigit(D)) {
      // Takes a single digit: "$12" is group 1 followed by "2", while group 12 is written "${12}".
      Out += Group(static_cast<std::size_t>(D - '0'));
      ++I;
    } else if (D == '{') {
      const std::size_t Close = Replacement.find('}', I + 2);
      const std::string Digits =
          Close == std::string::npos ? std::string() : Replacement.substr(I + 2, Close - I - 2);
      // Three digits at most keep stoi within range. For anything else in the braces, or without a
      // closing one, the "$" is copied and the rest follows as ordinary text.
      if (!Digits.empty() && Digits.size() <= 3 && std::all_of(Digits.begin(), Digits.end(), IsDigit)) {
        Out += Group(static_cast<std::size_t>(std::stoi(Digits)));
        I = Close;
      } else {
        Out += C;
      }
    } else {
      Out += C;
    }
  }
  return Out;
}

int ReplaceAllMatches(std::string& Text, std::size_t Begin, std::size_t End,
                      const TTextSearch& Search, const std::string& Replacement,
                      std::string& Error) {
  std::vector<TTextMatch> Found;
  // Returns -1 on failure and 0 without hits, with Text unchanged in both cases.
  if (!Search.Matches(Text, Begin, End, Found, Error)) return -1;
  if (Found.empty()) return 0;
  std::string Result;
  Result.reserve(Text.size());
  std::size_t Pos = 0;
  // The hits are offsets into the old Text, so the result is built apart: replacing [0-9] in
  // "a1b2" by "<$&>" appends "a", "<1>", "b", "<2>".
  for (const TTextMatch& M : Found) {
    Result.append(Text, Pos, M.Start - Pos);
    Result += Search.ReplacementFor(Text, M, Replacement);
    Pos = M.Start + M.Length;
  }
  // Copies the rest of the text, including everything behind End.
  Result.append(Text, Pos, std::string::npos);
  Text = std::move(Result);
  return static_cast<int>(Found.size());
}

}  // namespace telvo::notewell
