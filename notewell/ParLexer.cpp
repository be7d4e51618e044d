/*
 * Colours geometry statement texts and finds their folds, working from one definition that is
 * built in code on first use. MakeParDefinition puts together the styles, token rules, word lists
 * and ranges; BuiltInParDefinition keeps the result for the styler, the folding and the built-in
 * library. StyleParText turns the styler's tokens into one style per byte, while WordStyle judges
 * a single word from the keyword tables without the styler. StyleParText and FoldChange both
 * report a state that the caller hands back with the next piece of text, so pieces have to be
 * taken in order.
 */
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

// The operations on the coordinate system, coloured apart from the other statements.
constexpr std::array<const char*, 8> MatrixOperations = {
    "COORDSYS", "MPOP", "MRESET", "MROTATE", "MSCALE", "MTRANSLATE", "NUMBOFFSET", "SCALE"};

// The names are in upper case because WordStyle compares them with an upper-cased word.
// MakeParDefinition also makes a word list from each entry.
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

// Splits the reader's statement table by how an entry matches: Exact needs the whole word,
// Prefixes only its beginning. Matrix operations are not filtered out, so a caller that tells them
// apart must test for them first, as WordStyle does.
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

// Expects the word in upper case. Only MROTATE also matches as a prefix: MROTATEX counts, MSCALEX
// does not.
bool IsMatrixOperation(const std::string& Upper) {
  return std::any_of(MatrixOperations.begin(), MatrixOperations.end(), [&](const char* M) {
    return Upper == M || (std::string_view(M) == "MROTATE" && Upper.starts_with(M));
  });
}

// The built-in definition: the token rules, word lists, ranges and styles of the colouring.
TLexerDefinition MakeParDefinition() {
  TLexerDefinition D;
  D.Name = ParLexerName;
  D.Extensions = {"par"};
  D.LineComment = "//";
  D.SetProperty("fold", "1");
  // Each letter of Flags switches on one attribute, so "BT" gives bold and title case and an empty
  // string gives none.
  const auto Style = [&](const char* Name, const char* Fore, const char* Back, const char* Flags) {
    TLexerStyleDef S;
    S.Name = Name;
    S.Fore = Fore;
    S.Back = Back;
    for (const char* F = Flags; *F; ++F) {
      S.Bold |= *F == 'B';
      S.Italic |= *F == 'I';
      S.Underline |= *F == 'U';
      S.TitleCase |= *F == 'T';
      S.EolFill |= *F == 'E';
    }
    D.Styles.push_back(S);
  };
  // In the order of TParStyle.
  Style("Default", "", "", "");
  Style("Comment", "#ff0000", "", "I");
  Style("Identifier", "#008000", "", "");
  Style("Symbol", "#000000", "", "B");
  Style("Number", "#0000ff", "", "B");
  Style("Reserved word", "#000080", "", "BT");
  Style("Translations", "#000000", "InfoBackground", "B");
  Style("Implemention", "", "InactiveCaption", "BE");
  Style("Blue", "#ffffff", "#0000ff", "B");
  Style("Fuchsia", "", "#ff00ff", "B");
  Style("Gray", "", "#808080", "B");
  Style("Green", "", "#008000", "B");
  Style("Lime", "", "#00ff00", "B");
  Style("Maroon", "#ffffff", "#800000", "B");
  Style("Navy", "#ffffff", "#000080", "B");
  Style("Olive", "", "#808000", "B");
  Style("Purple", "#ffffff", "#800080", "B");
  Style("SkyBlue", "", "#a6caf0", "B");
  Style("Teal", "", "#008080", "B");
  Style("White", "#ffffff", "#000000", "BU");
  Style("Cream", "#fffbf0", "#000000", "BU");
  Style("MoneyGreen", "#000000", "#c0dcc0", "B");
  Style("Current block", "#800000", "#d6fecb", "B");
  Style("UserBlocksForLineFolding", "", "ButtonFace", "");

  // The third field repeats the name of a style listed above. StyleParText recognises an
  // unfinished brace comment by the rule name "Comment LONG", so renaming that rule means changing
  // the comparison there too.
  D.Tokens = {
      {"Any name", 2, "Identifier", R"([a-z_]\w*)"},
      {"Float", 6, "Number", R"(\d+ \.? \d+ e [\+\-]? \d+ | \d+ \. \d+)"},
      {"Integer", 5, "Number", R"(\d+)"},
      {"Comment LONG", 1, "Comment", R"((?s)\{.*?(\}|\z))"},
      {"Comment - tailing;", 1, "Comment", R"(;.*$)"},
      {"Comment initial /", 1, "Comment", R"(^ \s* [:*/].*)"},
      {"Symbol", 3, "Symbol", R"([/\*,\.;:\(\)=<>\+\-\[\]>])"},
      {"#", 8, "Implemention", R"(^ \s* \#\#\#\.*)"},
  };

  // The statement keywords: the reader's own, so the colouring knows every statement it runs.
  TWordRule Keys{"Key words", "Reserved word",
                 {"BlockBegin", "BlockEnd", "BoundingBox", "Box", "Cone", "const", "CountPt",
                  "CountSurf", "Cylinder", "Cylinder2", "Debug", "DebugIsOn", "Dome", "Dome2",
                  "ElevSurf", "end", "for", "Layer", "LSurf", "MPt", "MSurf", "Pt", "RevSurf",
                  "Surf", "Unit", "Var"}};
  for (const TStatementEntry& E : DefaultStatementTable()) {
    // These go into the "Matrix operations" list below and would otherwise stand in two lists with
    // different styles.
    if (IsMatrixOperation(E.Keyword)) continue;
    const std::string Word = E.Match == TKeywordMatch::Prefix ? E.Keyword + "*" : E.Keyword;
    // The comparison ignores case, so a table entry "BOX" is not added beside the "Box" already
    // listed. A prefix entry is compared with its star and counts as a different word from the
    // same name without one.
    const bool Known = std::any_of(Keys.Words.begin(), Keys.Words.end(), [&](const std::string& W) {
      return AsciiUpperCase(W) == AsciiUpperCase(Word);
    });
    if (!Known) Keys.Words.push_back(Word);
  }
  D.Words.push_back(Keys);
  D.Words.push_back({"Matrix operations", "Translations",
                     {"CoordSys", "MPop", "MReset", "MRotate*", "MScale", "MTranslate",
                      "NumbOffset", "Scale"}});
  // One word list per colour: the style's name serves as the list's name, its style and its only
  // word.
  for (const auto& [Name, S] : ColourNames) {
    const std::string Proper = ParStyleName(S);
    D.Words.push_back({Proper, Proper, {Proper}});
  }
  // The "###" range must stay last, because FoldChange reads and writes its open state through the
  // last flag.
  D.Ranges = {{"for", "for", "end", "Current block", "%s0 %s-1 %s-2 %s-3...", "end"},
              {"blockbegin", "BlockBegin", "BlockEnd", "UserBlocksForLineFolding",
               "%s0 %s-1 %s-2 ...", "blockend"},
              {"ImpementationBlockBegin", "###", "###", "Implemention", "%s0 %s-1 ...", "###"}};
  return D;
}

const TRuleStyler& BuiltInStyler() {
  static const TRuleStyler Styler(BuiltInParDefinition());
  return Styler;
}

}  // namespace

// The index is not checked, so Style must be a declared enumerator. The names repeat those given
// to the styles in MakeParDefinition, in the same order; a rename or a new style has to be made in
// both and in the enumeration.
const char* ParStyleName(TParStyle Style) {
  static constexpr std::array<const char*, ParStyleCount> Names = {
      "Default",    "Comment", "Identifier", "Symbol",  "Number", "Reserved word",
      "Translations", "Implemention", "Blue", "Fuchsia", "Gray", "Green", "Lime", "Maroon",
      "Navy",       "Olive",   "Purple",     "SkyBlue", "Teal",   "White",  "Cream", "MoneyGreen",
      "Current block", "UserBlocksForLineFolding"};
  return Names[static_cast<std::size_t>(Style)];
}

TParStyle WordStyle(std::string_view Word) {
  const std::string Upper = AsciiUpperCase(std::string(Word));
  const TKeywordTable& K = StatementKeywords();
  // Tested before the keywords because the statement table may hold the same words: "mrotatex"
  // becomes "MROTATEX" and gets Translations here, whatever the table says.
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
  // Inside a "{" comment the text reads as if the brace stood before it.
  std::string Buffer;
  Buffer.reserve(Text.size() + 1);
  if (StartsInComment) Buffer.push_back('{');
  Buffer.append(Text);
  const std::vector<TLexerToken> Tokens = BuiltInStyler().Tokens(Buffer);
  // Positions in Buffer are one higher than in Text when the brace was added: for the text "a} b"
  // the buffer is "{a} b", and its byte 1 is byte 0 of Text.
  const std::size_t Skip = StartsInComment ? 1 : 0;
  // Bytes that no token covers keep this style.
  Styles.assign(Text.size(), TParStyle::Default);
  // Starting at Skip leaves out the added brace, which has no place in Styles; without it I - Skip
  // would wrap below zero. The cast relies on the definition's styles being in the order of
  // TParStyle.
  for (const TLexerToken& T : Tokens)
    for (std::size_t I = std::max(T.Start, Skip); I < T.Start + T.Length; ++I)
      Styles[I - Skip] = static_cast<TParStyle>(T.Style);
  if (Tokens.empty()) return false;
  const TLexerToken& Last = Tokens.back();
  const std::string& Rule = BuiltInParDefinition().Tokens[static_cast<std::size_t>(Last.Rule)].Name;
  // The comment is still open when its token reaches the end of the buffer without a closing
  // brace: "{abc" gives true, "{abc}" gives false. An empty text inside a comment leaves just the
  // added brace in the buffer, so the state carries over an empty line.
  return Rule == "Comment LONG" && Last.Start + Last.Length == Buffer.size() && Buffer.back() != '}';
}

// Only the "###" state passes from line to line; the flags of the other ranges start as false on
// each call. Lines must therefore be given from top to bottom with the same InImplementation
// variable.
int FoldChange(std::string_view Line, bool& InImplementation) {
  std::vector<bool> Open(BuiltInParDefinition().Ranges.size(), false);
  Open.back() = InImplementation;
  const TRangeChange C = LineRangeChange(BuiltInParDefinition(), Line, Open);
  InImplementation = Open.back();
  return C.Change;
}

// Built on the first call and kept until the program ends, so references to it stay valid.
// MakeParDefinition must not call this function, as it would enter the initialisation of D a
// second time.
const TLexerDefinition& BuiltInParDefinition() {
  static const TLexerDefinition D = MakeParDefinition();
  return D;
}

// Returns a new library on each call, with a copy of the par definition. Changing the result does
// not alter what StyleParText and FoldChange use.
TLexerLibrary BuiltInLexerLibrary() {
  TLexerLibrary L;
  L.Lexers.push_back(BuiltInParDefinition());
  TLexerDefinition Sur;
  Sur.Name = SurLexerName;
  Sur.Extensions = {"sur"};
  Sur.Styles.push_back({"Default", "", "", false, false, false, false, false});
  L.Lexers.push_back(Sur);
  // The stock colourings: their rules are the text control's; their extensions and properties
  // are kept here.
  for (const auto& [Name, Extensions] :
       {std::pair<const char*, std::vector<std::string>>{"XML", {"xml"}},
        {"HTML", {"htm", "html"}},
        {"Batch", {"bat", "cmd"}}}) {
    TLexerDefinition D;
    D.Name = Name;
    D.Extensions = Extensions;
    L.Lexers.push_back(D);
  }
  return L;
}

}  // namespace telvo::notewell
