#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/LexerLibrary.h"

using namespace telvo;

TEST(LexerLibrary, TheTextReadsBackAndRulesStyleTheText) {
  const std::string Text =
      "; a library\n[Demo]\nExtensions=dmo DM2\nProperty=fold|0\nStyle=Default|||\n"
      "Style=Word|#000080|InfoBackground|BT\nStyle=Digits|#0000ff||\nStyle=Key|#800000||B\n"
      "Token=Name|identifier|Word|[a-z]+\nToken=Number|integer|Digits|\\d+   # digits\n"
      "Words=Keys|Key|begin fin*\nRange=block|begin|end|Word|%s0|end\n";
  TLexerLibrary L;
  std::string Error;
  ASSERT_TRUE(ParseLexerLibrary(Text, L, Error)) << Error;
  ASSERT_EQ(L.Lexers.size(), 1u);
  const TLexerDefinition& D = L.Lexers[0];
  EXPECT_TRUE(D.HasExtension(".DMO"));
  EXPECT_EQ(D.Property("fold"), "0");
  EXPECT_TRUE(D.Styles[1].Bold && D.Styles[1].TitleCase && !D.Styles[1].Italic);
  TLexerLibrary Again;
  ASSERT_TRUE(ParseLexerLibrary(LexerLibraryText(L), Again, Error)) << Error;
  EXPECT_EQ(Again, L);

  // Blanks and "#" comments in expressions are ignored, case too; listed words restyle names.
  const TRuleStyler S(D);
  EXPECT_TRUE(S.Error().empty()) << S.Error();
  const std::vector<int> Styles = S.Styles("BEGIN ab 12 finish");
  const std::vector<int> Expected = {3, 3, 3, 3, 3, 0, 1, 1, 0, 2, 2, 0, 3, 3, 3, 3, 3, 3};
  EXPECT_EQ(Styles, Expected);
  const std::vector<TTextRange> R = TextRanges(D, "begin\n x\n  begin\n  end\nEND\nbegin\n");
  ASSERT_EQ(R.size(), 3u);
  EXPECT_EQ(R[0].First, 0);
  EXPECT_EQ(R[0].Last, 4);
  EXPECT_EQ(R[1].First, 2);
  EXPECT_EQ(R[1].Last, 3);
  EXPECT_EQ(R[2].Last, -1);
}

TEST(LexerLibrary, FaultsAreNamed) {
  struct TCase {
    const char* Text;
    const char* Error;
  };
  const TCase Cases[] = {
      {"Style=a|||\n", "Line 1: an entry before the first [lexer]"},
      {"[A]\nStyle=a|b\n", "Line 2: Style=name|fore|back|flags expected"},
      {"[A]\nToken=n|nonsense|s|x\n", "Line 2: unknown token kind nonsense"},
      {"[A]\nColour=red\n", "Line 2: unknown entry Colour"},
  };
  for (const TCase& C : Cases) {
    TLexerLibrary L;
    std::string Error;
    EXPECT_FALSE(ParseLexerLibrary(C.Text, L, Error)) << C.Text;
    EXPECT_EQ(Error, C.Error);
  }
  TLexerDefinition Bad;
  Bad.Tokens.push_back({"Broken", 2, "", "(unclosed"});
  EXPECT_NE(TRuleStyler(Bad).Error().find("Token rule Broken"), std::string::npos);
}

namespace {

// Rules like those of the geometry files: comments over lines and to the text's end, line
// comments after blank lines, markers at line starts, word lists, a lookbehind, a line start
// after a line end; and ranges.
TLexerDefinition TrickyLexer() {
  TLexerDefinition D;
  D.Name = "Tricky";
  for (const char* S : {"Default", "Comment", "Name", "Number", "Key", "Symbol", "Marker", "After digit", "Block"})
    D.Styles.push_back({S, "", "", false, false, false, false, false});
  D.Tokens = {{"After digit", 2, "After digit", R"((?<=\d)x+)"},
              {"Name", 2, "Name", R"([a-z_]\w*)"},
              {"Float", 6, "Number", R"(\d+ \.? \d+ e [\+\-]? \d+ | \d+ \. \d+)"},
              {"Integer", 5, "Number", R"(\d+)"},
              {"Long comment", 1, "Comment", R"((?s)\{.*?(\}|\z))"},
              {"Tail comment", 1, "Comment", R"(;.*$)"},
              {"Line comment", 1, "Comment", R"(^ \s* [:*/].*)"},
              {"Over a line end", 3, "Marker", R"(<\n^>)"},
              {"Symbol", 3, "Symbol", R"([/\*,\.;:\(\)=<>\+\-])"},
              {"Marker", 8, "Marker", R"(^ \s* \#\#\#\.*)"}};
  D.Words = {{"Keys", "Key", {"for", "end", "pt", "surf*"}}};
  D.Ranges = {{"for", "for", "end", "Block", "", "end"}, {"marker", "###", "###", "Marker", "", "###"}};
  return D;
}

std::string TrickyPiece(std::mt19937& Random) {
  static const char* const Parts[] = {"Pt 1 2 3", "{ open", "}", "; tail", "\n", "\r\n", "\n\n", "  // note",
                                      " ", "### x", "for i 1 3", "end", "1.5e-3", "2xx", "x", "surface",
                                      "é", "(", "*", "\xff", "\xc3", "9", "<", ">", "<\n>"};
  return Parts[Random() % std::size(Parts)];
}

std::vector<std::string_view> SplitLines(std::string_view Text) {
  std::vector<std::string_view> Lines;
  for (std::size_t B = 0;;) {
    const std::size_t E = Text.find('\n', B);
    Lines.push_back(Text.substr(B, E == std::string_view::npos ? std::string_view::npos : E - B));
    if (E == std::string_view::npos) return Lines;
    B = E + 1;
  }
}

}  // namespace

TEST(LexerLibrary, ChangedTextsAreRestyledAsAWholeTextWouldBe) {
  const TLexerDefinition D = TrickyLexer();
  const TRuleStyler Styler(D);
  ASSERT_TRUE(Styler.Error().empty()) << Styler.Error();
  std::mt19937 Random(2024);
  for (int Round = 0; Round < 40; ++Round) {
    std::string Text;
    for (int I = 0; I < 60; ++I) Text += TrickyPiece(Random);
    TIncrementalStyler Styling(Styler);
    TLineRanges Ranges(D);
    Styling.Restyle(Text, Text.size());
    for (int Edit = 0; Edit < 30; ++Edit) {
      // Typed or deleted at some place, as an editor reports it.
      const std::size_t Pos = Random() % (Text.size() + 1);
      const std::size_t Line = static_cast<std::size_t>(std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(Pos), '\n'));
      if (Random() % 3 == 0 && Pos < Text.size()) {
        const std::size_t N = std::min<std::size_t>(1 + Random() % 6, Text.size() - Pos);
        const auto Gone = static_cast<std::size_t>(std::count(Text.begin() + static_cast<std::ptrdiff_t>(Pos), Text.begin() + static_cast<std::ptrdiff_t>(Pos + N), '\n'));
        Text.erase(Pos, N);
        Styling.Replaced(Pos, N, 0);
        Ranges.Replaced(Line, 1 + Gone, 1);
      } else {
        const std::string Piece = TrickyPiece(Random);
        Text.insert(Pos, Piece);
        Styling.Replaced(Pos, 0, Piece.size());
        Ranges.Replaced(Line, 1, 1 + static_cast<std::size_t>(std::count(Piece.begin(), Piece.end(), '\n')));
      }
      if (Random() % 3 != 0) continue;
      // Sometimes only as far as a screen shows, then the rest.
      if (Random() % 2 == 0) {
        const std::size_t Until = Random() % (Text.size() + 1);
        Styling.Restyle(Text, Until);
        ASSERT_GE(Styling.StyledEnd(), Until);
      }
      Styling.Restyle(Text, Text.size());
      ASSERT_EQ(Styling.StyledEnd(), Text.size());
      std::string Got(Text.size(), '\0');
      Styling.Styles(0, Text.size(), Got.data());
      const std::vector<int> Whole = Styler.Styles(Text);
      ASSERT_EQ(std::vector<int>(Got.begin(), Got.end()), Whole) << "round " << Round << " edit " << Edit << ":\n" << Text;

      // The ranges: as worked out over the whole text.
      const std::vector<std::string_view> Lines = SplitLines(Text);
      Ranges.Update(Lines.size(), [&](std::size_t L) { return Lines[L]; });
      TLineRanges Fresh(D);
      Fresh.Update(Lines.size(), [&](std::size_t L) { return Lines[L]; });
      const std::vector<TTextRange> All = TextRanges(D, Text);
      for (std::size_t L = 0; L < Lines.size(); ++L) {
        ASSERT_EQ(Ranges.Depth(L), Fresh.Depth(L)) << L << ":\n" << Text;
        ASSERT_EQ(Ranges.Change(L), Fresh.Change(L)) << L << ":\n" << Text;
        // The innermost closed For range around each line.
        std::pair<int, int> Expected{-1, -1};
        for (const TTextRange& R : All)
          if (R.Rule == 0 && R.Last >= 0 && R.First <= static_cast<int>(L) && static_cast<int>(L) <= R.Last)
            Expected = {R.First, R.Last};
        ASSERT_EQ(Ranges.Around(L, [](int Rule) { return Rule == 0; }), Expected) << L << ":\n" << Text;
      }
    }
  }
}

namespace {

// One letter per byte: . default, c comment, i name, n number, k key word, s symbol, m marker,
// a after a digit, b block.
std::string StyleLetters(const TRuleStyler& Styler, std::string_view Text) {
  std::string L;
  for (int S : Styler.Styles(Text)) L += ".cinksmab"[S];
  return L;
}

}  // namespace

TEST(LexerLibrary, RulesSeeTheTextAroundTheirPlace) {
  const TRuleStyler Styler(TrickyLexer());
  struct TCase {
    const char* Text;
    const char* Styles;
  };
  const TCase Cases[] = {
      {"<\n>", "mmm"},                 // a line start right after a line end
      {"x<\n>2xx", "immmnaa"},         // and a lookbehind
      {"{ a\n b", "cccccc"},           // a comment left open runs to the text's end
      {"\n\n  // x", "cccccccc"},      // a line comment takes the blank lines before it
      {"a ;t\nfor", "i.cc.kkk"},       // to the line end only
      {"surface end", "kkkkkkk.kkk"},  // word lists, prefixes too
      {"\xc3\xa9" "1", "..n"},         // a character of two bytes
      // Bytes that are no UTF-8 match nothing, and no rule reaches over them.
      {"ab\xff" "cd", "ii.ii"},
      {"\xc3(", ".s"},
      {"{a\xff}", "cc.."},
  };
  for (const TCase& C : Cases) EXPECT_EQ(StyleLetters(Styler, C.Text), C.Styles) << C.Text;
}

TEST(LexerLibrary, ABacktrackingRuleGivesUpWithinItsLimit) {
  TLexerDefinition D;
  D.Styles = {{"Default", "", "", false, false, false, false, false}, {"Slow", "", "", false, false, false, false, false},
              {"Letter", "", "", false, false, false, false, false}};
  D.Tokens = {{"Slow", 2, "Slow", "(a|a)+$ | a+!"}, {"Letter", 2, "Letter", "a"}};
  const TRuleStyler Styler(D);
  // 2^60 ways to fail at the first place: the rule is given up (it took pcre2's own limit of ten
  // million steps, seconds, at each place), and the next rule styles the letters.
  const std::string Long = std::string(60, 'a') + "#";
  const std::vector<int> S = Styler.Styles(Long);
  EXPECT_EQ(std::count(S.begin(), S.begin() + 40, 2), 40);
  // A million ways: well beyond the work allowed for 21 characters; the rule does not match.
  const std::vector<int> Short = Styler.Styles(std::string(20, 'a') + "!");
  EXPECT_EQ(std::vector<int>(Short.begin(), Short.begin() + 3), (std::vector<int>{2, 2, 2}));
  // Where it needs little, it matches.
  EXPECT_EQ(Styler.Styles("aaa!"), (std::vector<int>{1, 1, 1, 1}));
}

TEST(LexerLibrary, ALongMatchIsNotCutShortByTheMatchersStack) {
  TLexerDefinition D;
  D.Styles = {{"Default", "", "", false, false, false, false, false}, {"Run", "", "", false, false, false, false, false},
              {"Letter", "", "", false, false, false, false, false}};
  // A group repeated many thousand times keeps a place to come back to for each time: more than
  // the compiled matcher's own stack holds, well within the work allowed.
  D.Tokens = {{"Run", 2, "Run", "(a|b)*c"}, {"Letter", 2, "Letter", "[ab]"}};
  const TRuleStyler Styler(D);
  std::string Text;
  for (int I = 0; I < 20000; ++I) Text += "ab";
  const std::vector<int> S = Styler.Styles(Text + "c\n" + Text);
  EXPECT_EQ(std::count(S.begin(), S.begin() + static_cast<std::ptrdiff_t>(Text.size() + 1), 1),
            static_cast<std::ptrdiff_t>(Text.size() + 1));
  EXPECT_EQ(S.back(), 2);
}

TEST(LexerLibrary, ABraceClosedOrTakenBackMeetsTheStylesItsCommentReplaced) {
  const TRuleStyler Styler(TrickyLexer());
  std::string Room;
  for (int I = 0; I < 300; ++I) Room += "for i 1 3\n Pt 1 2.5 3 ; tail\n x_" + std::to_string(I) + " = 2xx\nend\n";
  // The brace at the start of a line, a third into the room.
  const std::size_t At = Room.find("\nend", Room.size() / 3) + 1, Later = Room.size() / 2;
  // What follows the brace typed into the room: (position, bytes taken out, text put in).
  struct TEdit {
    std::size_t Pos, Gone;
    const char* Put;
  };
  const struct {
    const char* What;
    std::vector<TEdit> Edits;
    bool AllStyled;  // everything styled at once after the last edit
  } Cases[] = {
      {"taken back", {{At, 1, ""}}, true},
      {"closed after it", {{At + 1, 0, "}"}}, true},
      {"closed two lines on", {{At + 60, 0, "}"}}, true},
      {"typed into its comment, then taken back", {{Later, 0, "x"}, {At, 1, ""}}, false},
      {"typed into its comment, then closed before that", {{Later, 0, "Pt"}, {At + 20, 0, "}"}}, false},
  };
  for (const auto& C : Cases) {
    std::string Text = Room;
    TIncrementalStyler Styling(Styler);
    Styling.Restyle(Text, Text.size());
    Text.insert(At, "{");
    Styling.Replaced(At, 0, 1);
    Styling.Restyle(Text, At + 400);
    for (const TEdit& E : C.Edits) {
      Text.replace(E.Pos, E.Gone, E.Put);
      Styling.Replaced(E.Pos, E.Gone, std::strlen(E.Put));
      // As far as a screen shows: the rest is that of the text before the brace.
      Styling.Restyle(Text, E.Pos + 400);
    }
    if (C.AllStyled) {
      EXPECT_EQ(Styling.StyledEnd(), Text.size()) << C.What;
    }
    Styling.Restyle(Text, Text.size());
    std::string Got(Text.size(), '\0');
    Styling.Styles(0, Text.size(), Got.data());
    EXPECT_EQ(std::vector<int>(Got.begin(), Got.end()), Styler.Styles(Text)) << C.What;
  }
}
