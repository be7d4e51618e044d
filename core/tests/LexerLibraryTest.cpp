#include <gtest/gtest.h>

#include <string>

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
