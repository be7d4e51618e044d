#include <gtest/gtest.h>

#include <string>

#include "notewell/FindReplace.h"

using namespace telvo::notewell;

namespace {

TTextSearch Prepared(const std::string& Pattern, const TSearchOptions& Options) {
  TTextSearch S;
  std::string Error;
  EXPECT_TRUE(S.Prepare(Pattern, Options, Error)) << Error;
  return S;
}

// ReplaceAllMatches for a search that the matcher does not give up on.
int ReplaceAll(std::string& Text, std::size_t Begin, std::size_t End, const TTextSearch& Search,
               const std::string& Replacement) {
  std::string Error;
  const int Count = ReplaceAllMatches(Text, Begin, End, Search, Replacement, Error);
  EXPECT_GE(Count, 0) << Error;
  return Count;
}

std::optional<TTextMatch> NextMatch(const TTextSearch& Search, std::string_view Text,
                                    std::size_t Begin, std::size_t End, std::size_t From) {
  std::optional<TTextMatch> M;
  std::string Error;
  EXPECT_TRUE(Search.Next(Text, Begin, End, From, M, Error)) << Error;
  return M;
}

}  // namespace

TEST(NotewellReplace, ReplaceAllWithTheDialogsOptions) {
  const std::string Text = "Pt 1\r\npt 2\r\nPtCounter 3\r\n";
  TSearchOptions Any;
  TSearchOptions Case;
  Case.CaseSensitive = true;
  TSearchOptions Whole;
  Whole.WholeWords = true;
  TSearchOptions Regex;
  Regex.RegularExpression = true;
  TSearchOptions RegexCase = Regex;
  RegexCase.CaseSensitive = true;
  struct TCase {
    const char* Name;
    std::string Pattern, Replacement;
    TSearchOptions Options;
    int Count;
    std::string Result;
  };
  const TCase Cases[] = {
      {"any case", "pt", "MPt", Any, 3, "MPt 1\r\nMPt 2\r\nMPtCounter 3\r\n"},
      {"with case", "Pt", "MPt", Case, 2, "MPt 1\r\npt 2\r\nMPtCounter 3\r\n"},
      {"whole words", "pt", "MPt", Whole, 2, "MPt 1\r\nMPt 2\r\nPtCounter 3\r\n"},
      // "^" and "$" are the line's ends although lines end in CR LF; groups fill the replacement.
      {"expression", "^pt (\\d)$", "Pt $1 0", Regex, 2, "Pt 1 0\r\nPt 2 0\r\nPtCounter 3\r\n"},
      {"expression with case", "^pt", "Pt", RegexCase, 1, "Pt 1\r\nPt 2\r\nPtCounter 3\r\n"},
      {"empty matches", "^", "; ", Regex, 3, "; Pt 1\r\n; pt 2\r\n; PtCounter 3\r\n"},
      {"groups by name and number", "(P)(t) (\\d)", "${3}$2$1 $& $$ $9", RegexCase, 1,
       "1tP Pt 1 $ \r\npt 2\r\nPtCounter 3\r\n"},
      {"nothing found", "Surf", "x", Any, 0, Text},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string T = Text;
    EXPECT_EQ(ReplaceAll(T, 0, T.size(), Prepared(C.Pattern, C.Options), C.Replacement),
              C.Count);
    EXPECT_EQ(T, C.Result);
  }

  // Within a selection: the second line only ("pt 2"), and a scope that begins inside a line is
  // no line start for "^".
  std::string T = Text;
  EXPECT_EQ(ReplaceAll(T, 6, 12, Prepared("pt", Any), "Surf"), 1);
  EXPECT_EQ(T, "Pt 1\r\nSurf 2\r\nPtCounter 3\r\n");
  T = Text;
  EXPECT_EQ(ReplaceAll(T, 1, T.size(), Prepared("^p", Regex), "x"), 2);
  EXPECT_EQ(T, "Pt 1\r\nxt 2\r\nxtCounter 3\r\n");
  // A replacement that holds the pattern is not searched again.
  T = "ab ab";
  EXPECT_EQ(ReplaceAll(T, 0, T.size(), Prepared("ab", Any), "abab"), 2);
  EXPECT_EQ(T, "abab abab");

  TTextSearch Bad;
  std::string Error;
  EXPECT_FALSE(Bad.Prepare("(", Regex, Error));
  EXPECT_NE(Error.find("("), std::string::npos);
  EXPECT_FALSE(Bad.Prepare("", Any, Error));

  // A pattern that would take for ever is given up and reported; the text stays as it was.
  std::string Long(40, 'a');
  const std::string Before = Long;
  Error.clear();
  EXPECT_EQ(ReplaceAllMatches(Long, 0, Long.size(), Prepared("(a+)+[bc]", Regex), "b", Error), -1);
  EXPECT_FALSE(Error.empty());
  EXPECT_EQ(Long, Before);
}

TEST(NotewellReplace, FindsForwardAndBackwardFromTheCaret) {
  const std::string Text = "ab ab ab";
  TSearchOptions Forward;
  TSearchOptions Backward;
  Backward.Backward = true;
  const TTextSearch F = Prepared("ab", Forward);
  const TTextSearch B = Prepared("ab", Backward);
  EXPECT_EQ(NextMatch(F, Text, 0, Text.size(), 0), (TTextMatch{0, 2, {}}));
  EXPECT_EQ(NextMatch(F, Text, 0, Text.size(), 1), (TTextMatch{3, 2, {}}));
  EXPECT_EQ(NextMatch(F, Text, 0, Text.size(), 7), std::nullopt);
  EXPECT_EQ(NextMatch(B, Text, 0, Text.size(), 8), (TTextMatch{6, 2, {}}));
  EXPECT_EQ(NextMatch(B, Text, 0, Text.size(), 7), (TTextMatch{3, 2, {}}));
  EXPECT_EQ(NextMatch(B, Text, 0, Text.size(), 1), std::nullopt);
  // The scope limits the search.
  EXPECT_EQ(NextMatch(F, Text, 0, 4, 1), std::nullopt);
}
