#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/ReadGeometry.h"
#include "notewell/ParLexer.h"

using namespace telvo;
using namespace telvo::notewell;

namespace {

// One letter per byte: . default, c comment, i identifier, s symbol, n number, k keyword,
// t matrix operation, h "###" marker, B a colour name.
std::string Letters(const std::string& Text, bool& InComment) {
  std::vector<TParStyle> Styles;
  InComment = StyleParText(Text, InComment, Styles);
  std::string L;
  for (TParStyle S : Styles) {
    switch (S) {
      case TParStyle::Default: L += '.'; break;
      case TParStyle::Comment: L += 'c'; break;
      case TParStyle::Identifier: L += 'i'; break;
      case TParStyle::Symbol: L += 's'; break;
      case TParStyle::Number: L += 'n'; break;
      case TParStyle::ReservedWord: L += 'k'; break;
      case TParStyle::Translations: L += 't'; break;
      case TParStyle::Implementation: L += 'h'; break;
      default: L += 'B'; break;
    }
  }
  return L;
}

}  // namespace

TEST(NotewellColouring, KeywordsNumbersAndComments) {
  struct TCase {
    const char* Text;
    const char* Styles;
  };
  const TCase Cases[] = {
      {"Pt 12 1.5 -2e3 x1", "kk.nn.nnn.snii.ii"},
      {"surf 3 ; wall", "kkkk.n.cccccc"},
      {"  // note 12", "cccccccccccc"},
      {"*****", "ccccc"},
      {"MRotateZ 90", "tttttttt.nn"},
      {"Layer \"a\" Blue", "kkkkk..i..BBBB"},
      {"### x", "hhh.i"},
      {"for i 1 10", "kkk.i.n.nn"},
      {"1e5 12e5 1.5E-2", "nii.nnnn.nnnnnn"},
      {"a {note\n 3} 4", "i.ccccccccc.n"},
      {"ElevSurf2 1", "kkkkkkkkk.n"},
  };
  for (const TCase& C : Cases) {
    bool InComment = false;
    EXPECT_EQ(Letters(C.Text, InComment), C.Styles) << C.Text;
    EXPECT_FALSE(InComment) << C.Text;
  }
  // A "{" comment left open runs on into the next text.
  bool InComment = false;
  EXPECT_EQ(Letters("Pt {open\n", InComment), "kk.cccccc");
  EXPECT_TRUE(InComment);
  EXPECT_EQ(Letters("still} 5", InComment), "cccccc.n");
  EXPECT_FALSE(InComment);
}

TEST(NotewellColouring, EveryStatementOfTheReaderIsAKeyword) {
  for (const TStatementEntry& E : DefaultStatementTable()) {
    const std::string Word = E.Match == TKeywordMatch::Prefix ? E.Keyword + "X" : E.Keyword;
    const TParStyle S = WordStyle(Word);
    EXPECT_TRUE(S == TParStyle::ReservedWord || S == TParStyle::Translations) << Word;
  }
  EXPECT_EQ(WordStyle("mtranslate"), TParStyle::Translations);
  EXPECT_EQ(WordStyle("Corner"), TParStyle::Identifier);
}

TEST(NotewellColouring, FoldRanges) {
  bool InImpl = false;
  EXPECT_EQ(FoldChange("###", InImpl), 1);
  EXPECT_EQ(FoldChange("\tBlockBegin x", InImpl), 1);
  EXPECT_EQ(FoldChange("for i 1 2", InImpl), 1);
  EXPECT_EQ(FoldChange("  End", InImpl), -1);
  EXPECT_EQ(FoldChange("Pt 1 0 0 0", InImpl), 0);
  EXPECT_EQ(FoldChange("BlockEnd", InImpl), -1);
  EXPECT_EQ(FoldChange("###", InImpl), -1);
  EXPECT_FALSE(InImpl);
}
