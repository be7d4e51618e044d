#include "notewell/FindReplace.h"

#include <algorithm>
#include <regex>

#include "notewell/AutoReplace.h"

namespace telvo::notewell {

struct TTextSearch::TRegex {
  std::regex Expression;
};

namespace {

char FoldCase(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

bool IsWholeWord(std::string_view Text, TTextMatch M) {
  if (M.Length == 0) return false;
  const bool StartOk = M.Start == 0 || IsWordSeparator(Text[M.Start - 1]) ||
                       IsWordSeparator(Text[M.Start]);
  const std::size_t End = M.Start + M.Length;
  const bool EndOk = End >= Text.size() || IsWordSeparator(Text[End]) ||
                     IsWordSeparator(Text[End - 1]);
  return StartOk && EndOk;
}

}  // namespace

bool TTextSearch::Prepare(const std::string& Pattern, const TSearchOptions& Options,
                          std::string& Error) {
  if (Pattern.empty()) {
    Error = "Nothing to search for";
    return false;
  }
  FPattern = Pattern;
  FOptions = Options;
  FRegex.reset();
  if (Options.RegularExpression) {
    auto Flags = std::regex::ECMAScript;
    if (!Options.CaseSensitive) Flags |= std::regex::icase;
    try {
      FRegex = std::make_shared<const TRegex>(TRegex{std::regex(Pattern, Flags)});
    } catch (const std::regex_error& E) {
      Error = "Invalid regular expression \"" + Pattern + "\": " + E.what();
      return false;
    }
  }
  return true;
}

std::vector<TTextMatch> TTextSearch::Matches(std::string_view Text, std::size_t Begin,
                                             std::size_t End) const {
  std::vector<TTextMatch> Found;
  End = std::min(End, Text.size());
  if (Begin > End) return Found;
  const auto Keep = [&](TTextMatch M) {
    if (!FOptions.WholeWords || IsWholeWord(Text, M)) Found.push_back(M);
  };
  if (FRegex) {
    // Line by line, so that "^" and "$" mean the line's start and end, CR LF or LF alike.
    std::size_t LineStart = Begin;
    while (LineStart <= End) {
      // The empty rest behind the text's last line end is no line of its own.
      if (LineStart == Text.size() && LineStart > Begin && Text[LineStart - 1] == '\n') break;
      std::size_t LineEnd = Text.find('\n', LineStart);
      if (LineEnd == std::string_view::npos || LineEnd > End) LineEnd = End;
      std::size_t ContentEnd = LineEnd;
      if (ContentEnd > LineStart && Text[ContentEnd - 1] == '\r' && ContentEnd < Text.size() &&
          Text[ContentEnd] == '\n')
        --ContentEnd;
      auto Flags = std::regex_constants::match_default;
      // A scope that begins inside a line does not begin a line.
      if (LineStart > 0 && Text[LineStart - 1] != '\n') Flags |= std::regex_constants::match_prev_avail;
      const char* First = Text.data() + LineStart;
      const char* Last = Text.data() + ContentEnd;
      for (std::cregex_iterator It(First, Last, FRegex->Expression, Flags), Stop; It != Stop; ++It)
        Keep({static_cast<std::size_t>(It->position(0)) + LineStart,
              static_cast<std::size_t>(It->length(0))});
      if (LineEnd >= End) break;
      LineStart = LineEnd + 1;
    }
    return Found;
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
    const TTextMatch M{static_cast<std::size_t>(It - Text.begin()), FPattern.size()};
    if (!FOptions.WholeWords || IsWholeWord(Text, M)) {
      Found.push_back(M);
      Pos = M.Start + M.Length;
    } else {
      Pos = M.Start + 1;
    }
  }
  return Found;
}

std::optional<TTextMatch> TTextSearch::Next(std::string_view Text, std::size_t Begin,
                                            std::size_t End, std::size_t From) const {
  const std::vector<TTextMatch> All = Matches(Text, Begin, End);
  if (FOptions.Backward) {
    for (auto It = All.rbegin(); It != All.rend(); ++It)
      if (It->Start + It->Length <= From && !(It->Length == 0 && It->Start == From)) return *It;
    return std::nullopt;
  }
  for (const TTextMatch& M : All)
    if (M.Start >= From) return M;
  return std::nullopt;
}

std::string TTextSearch::ReplacementFor(std::string_view Text, TTextMatch M,
                                        const std::string& Replacement) const {
  if (!FRegex) return Replacement;
  std::cmatch Match;
  const char* First = Text.data() + M.Start;
  auto Flags = std::regex_constants::match_continuous;
  if (M.Start > 0 && Text[M.Start - 1] != '\n') Flags |= std::regex_constants::match_prev_avail;
  // The same match again, so that its groups are known.
  std::size_t LineEnd = Text.find('\n', M.Start);
  if (LineEnd == std::string_view::npos) LineEnd = Text.size();
  if (LineEnd > M.Start && Text[LineEnd - 1] == '\r' && LineEnd < Text.size()) --LineEnd;
  if (!std::regex_search(First, Text.data() + LineEnd, Match, FRegex->Expression, Flags))
    return Replacement;
  return Match.format(Replacement);
}

int ReplaceAllMatches(std::string& Text, std::size_t Begin, std::size_t End,
                      const TTextSearch& Search, const std::string& Replacement) {
  const std::vector<TTextMatch> Found = Search.Matches(Text, Begin, End);
  if (Found.empty()) return 0;
  std::string Result;
  Result.reserve(Text.size());
  std::size_t Pos = 0;
  for (const TTextMatch& M : Found) {
    Result.append(Text, Pos, M.Start - Pos);
    Result += Search.ReplacementFor(Text, M, Replacement);
    Pos = M.Start + M.Length;
  }
  Result.append(Text, Pos, std::string::npos);
  Text = std::move(Result);
  return static_cast<int>(Found.size());
}

}  // namespace telvo::notewell
