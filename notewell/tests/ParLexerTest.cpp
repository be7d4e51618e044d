/*
 * Checks the colouring and folding of geometry files and the rule-driven styler behind them. Small
 * texts are compared letter by letter with expected styles, and the reader's own statement table
 * is run through WordStyle so that the two cannot drift apart. The last test compares TRuleStyler
 * with EarlierStyles, a slow and simple reference that applies the same lexer definition, on
 * example rooms, formulas and random texts. A difference there means that the faster styler
 * changed a colour.
 */
#include <gtest/gtest.h>

// Must stand before the include: pcre2.h uses it to map the generic names such as pcre2_match to
// the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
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
  // InComment goes in as the state left by the text before and comes out as the state at the end
  // of this one, so a caller can chain texts.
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
  // Spaces count as bytes too, so both strings of a case have the same length. In "1e5" just the 1
  // is a number and "e5" an identifier, while "12e5" and "1.5E-2" are numbers throughout; a minus
  // before a number is a symbol of its own.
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
  // The line end inside the open comment is coloured as comment as well, hence six letters c for
  // "{open" and its line feed.
  EXPECT_EQ(Letters("Pt {open\n", InComment), "kk.cccccc");
  EXPECT_TRUE(InComment);
  EXPECT_EQ(Letters("still} 5", InComment), "cccccc.n");
  EXPECT_FALSE(InComment);
}

TEST(NotewellColouring, EveryStatementOfTheReaderIsAKeyword) {
  for (const TStatementEntry& E : DefaultStatementTable()) {
    // A prefix entry has to match longer words too, so it is tried with an X added; the other
    // entries are tried as they are.
    const std::string Word = E.Match == TKeywordMatch::Prefix ? E.Keyword + "X" : E.Keyword;
    const TParStyle S = WordStyle(Word);
    EXPECT_TRUE(S == TParStyle::ReservedWord || S == TParStyle::Translations) << Word;
  }
  EXPECT_EQ(WordStyle("mtranslate"), TParStyle::Translations);
  EXPECT_EQ(WordStyle("Corner"), TParStyle::Identifier);
}

TEST(NotewellColouring, FoldRanges) {
  // InImpl carries over from call to call: the first "###" opens a range and sets it, the second
  // closes the range and clears it. The changes below add up to 0, as they must for a balanced
  // text.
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

namespace {

// The colouring as it was before it was made incremental, kept to compare with: every rule matched
// against the whole text at each position, the text checked for UTF-8 by every match.
std::vector<int> EarlierStyles(const TLexerDefinition& D, std::string_view Text) {
  std::vector<pcre2_code*> Codes;
  pcre2_compile_context* Context = pcre2_compile_context_create(nullptr);
  // Makes "^" and "$" in multiline mode take CR, LF and CR LF as line ends, whatever default PCRE2
  // was built with.
  pcre2_set_newline(Context, PCRE2_NEWLINE_ANYCRLF);
  for (const TTokenRule& R : D.Tokens) {
    int Code = 0;
    PCRE2_SIZE Offset = 0;
    // An expression that does not compile gives a null entry. It is kept so that Codes and
    // D.Tokens share their indexes, and is passed over when matching.
    Codes.push_back(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R.Expression.data()), R.Expression.size(),
                                  PCRE2_CASELESS | PCRE2_EXTENDED | PCRE2_MULTILINE | PCRE2_UTF |
                                      PCRE2_MATCH_INVALID_UTF,
                                  &Code, &Offset, Context));
  }
  pcre2_compile_context_free(Context);
  const auto Same = [](std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
             // The casts matter: toupper is undefined for negative values, which bytes beyond
             // ASCII have where char is signed.
             return std::toupper(static_cast<unsigned char>(X)) == std::toupper(static_cast<unsigned char>(Y));
           });
  };
  std::vector<int> Styles(Text.size(), 0);
  const auto Subject = reinterpret_cast<PCRE2_SPTR>(Text.data());
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    bool Found = false;
    // Rules are tried in the order of the definition and the first that matches at Pos wins, even
    // if a later one would match more.
    for (std::size_t I = 0; I < Codes.size() && !Found; ++I) {
      if (!Codes[I]) continue;
      pcre2_match_data* Data = pcre2_match_data_create_from_pattern(Codes[I], nullptr);
      // The whole text is passed with a start offset, not cut off at Pos, so that "^" and
      // lookbehind still see what stands before. PCRE2_ANCHORED allows a match at Pos only, not
      // further on.
      const int Rc = pcre2_match(Codes[I], Subject, Text.size(), Pos, PCRE2_ANCHORED, Data, nullptr);
      // Copied out before the match data is freed; the value is used only when Rc reports a match.
      const PCRE2_SIZE End = pcre2_get_ovector_pointer(Data)[1];
      pcre2_match_data_free(Data);
      // An empty match counts as none, otherwise Pos would stay put and the loop would not end.
      if (Rc <= 0 || End <= Pos) continue;
      int Style = D.StyleIndex(D.Tokens[I].Style);
      // Only tokens of these two kinds are looked up in the word lists. The first list that holds
      // the word replaces the rule's style; a word in no list keeps it.
      if (D.Tokens[I].Kind == 2 || D.Tokens[I].Kind == 7) {
        const std::string_view Word = Text.substr(Pos, End - Pos);
        bool Listed = false;
        for (const TWordRule& W : D.Words) {
          for (const std::string& Entry : W.Words) {
            // A star at the end makes an entry a prefix: "ab*" would match "ABC". A lone "*" is an
            // ordinary word, since its prefix would be empty and match everything.
            const bool Prefix = Entry.size() > 1 && Entry.back() == '*';
            const std::string_view E = Prefix ? std::string_view(Entry).substr(0, Entry.size() - 1) : Entry;
            if (Prefix ? (Word.size() >= E.size() && Same(Word.substr(0, E.size()), E)) : Same(Word, E)) {
              Style = D.StyleIndex(W.Style);
              Listed = true;
              break;
            }
          }
          if (Listed) break;
        }
      }
      std::fill(Styles.begin() + static_cast<std::ptrdiff_t>(Pos), Styles.begin() + static_cast<std::ptrdiff_t>(End), Style);
      Pos = End;
      Found = true;
    }
    if (!Found) {
      ++Pos;
      while (Pos < Text.size() && (static_cast<unsigned char>(Text[Pos]) & 0xC0) == 0x80) ++Pos;
    }
  }
  for (pcre2_code* C : Codes) pcre2_code_free(C);
  return Styles;
}

std::string FileText(const std::filesystem::path& P) {
  // Binary mode keeps CR LF as two bytes on every platform. A file that cannot be opened gives an
  // empty text, which the caller has to check.
  std::ifstream In(P, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// Texts made of pieces that stress the rules: comments over lines, blank lines before line
// comments, markers, numbers, names, line ends of every kind, characters of several bytes.
std::string PiecedText(std::mt19937& Random, std::size_t Pieces) {
  static const char* const Parts[] = {
      "Pt 1 2 3", "{ open", "}", "; tail", "\n", "\r\n", "\r", "\n\n", "  // note", "//", " ", "\t",
      "### impl", "###", "for i 1 3", "End", "BlockBegin", "BlockEnd", "1.5e-3", "12e5", ".5", "x_1",
      "MRotateZ", "Navy", "Surf", "*", ":", "/", "(", ")", "=", "+", "-", "é", "Ä1", "€", "(a+b)*2",
      "sqrt(C_80)", "^", ",", "1..2", "e", "_"};
  std::string T;
  // The remainder is used instead of a standard distribution, whose results may differ between
  // libraries; mt19937 itself gives the same numbers everywhere for the same seed.
  for (std::size_t I = 0; I < Pieces; ++I) T += Parts[Random() % std::size(Parts)];
  return T;
}

}  // namespace

TEST(NotewellColouring, TheShippedRoomsAndFormulasKeepTheirColours) {
  const std::filesystem::path Source = std::filesystem::path(TELVO_EXAMPLES).parent_path();
  const TRuleStyler Par(BuiltInParDefinition());
  std::vector<std::filesystem::path> Rooms = {Source / "geometry" / "tests" / "data" / "CacheRoom.Par"};
  for (const auto& E : std::filesystem::directory_iterator(TELVO_EXAMPLES))
    if (E.path().extension() == ".Par") Rooms.push_back(E.path());
  // Keeps the test from passing on a nearly empty folder: the fixed room and at least seven from
  // the examples are needed.
  ASSERT_GE(Rooms.size(), 8u);
  for (const auto& Room : Rooms) {
    const std::string Text = FileText(Room);
    ASSERT_FALSE(Text.empty()) << Room;
    EXPECT_EQ(Par.Styles(Text), EarlierStyles(BuiltInParDefinition(), Text)) << Room;
  }

  TLexerLibrary Formulas;
  std::string Error;
  ASSERT_TRUE(ReadLexerLibrary((Source / "parameters" / "TelvoFormulaExpressions.LXL").string(), Formulas, Error)) << Error;
  const TLexerDefinition& Expressions = *Formulas.Find("Expressions");
  const TRuleStyler Formula(Expressions);
  // The empty text is a case of its own: both sides must return no styles at all.
  for (const char* Text : {"C_80+(1.5e-3)", "10*log10(E_50/E_inf)", "max(T30, .5e2)^2 - x_1/(y+2)", ""})
    EXPECT_EQ(Formula.Styles(Text), EarlierStyles(Expressions, Text)) << Text;

  // Made-up texts, both lexers.
  std::mt19937 Random(127);
  for (int I = 0; I < 300; ++I) {
    // Between 1 and 120 pieces, so that short texts with a marker or open comment at their very
    // end occur as well as long ones.
    const std::string Text = PiecedText(Random, 1 + Random() % 120);
    // Stops at the first difference and prints the text. One styler serves all texts, so anything
    // it wrongly kept from the text before would show up here.
    ASSERT_EQ(Par.Styles(Text), EarlierStyles(BuiltInParDefinition(), Text)) << Text;
    ASSERT_EQ(Formula.Styles(Text), EarlierStyles(Expressions, Text)) << Text;
  }
}
