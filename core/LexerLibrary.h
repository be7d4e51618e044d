#pragma once
// Colourings kept as data: a lexer is a list of styles, token rules (regular expressions tried in
// order at each position), word lists that restyle the identifiers they name, and ranges that a
// start word opens and an end word closes (for folding and the syntax tree). A lexer library is
// a plain text file of such lexers; the editor's colourings and the formula memos read theirs
// from one.
//
// The file: blank lines and lines starting with ";" are skipped; "[Name]" starts a lexer; the
// other lines are Key=Value, with the fields of a value separated by "|", the last field taking
// the rest of the line:
//   Extensions=par sur            LineComment=//          Property=fold|1
//   Style=Name|fore|back|flags    (colours "#rrggbb", a system colour name or empty; flags
//                                  B bold, I italic, U underline, T title case, E fill to line end)
//   Token=Name|kind|style|expression
//   Words=Name|style|word word pref*   (a word ending in "*" names every word it begins)
//   Range=Name|start|end|style|folded text|closing text

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvo {

struct TLexerStyleDef {
  std::string Name;
  std::string Fore, Back;
  bool Bold = false, Italic = false, Underline = false, TitleCase = false, EolFill = false;
  bool operator==(const TLexerStyleDef&) const = default;
};

// The kinds of tokens, numbered as the library files number them.
inline constexpr const char* TokenKindNames[] = {"unknown", "comment", "identifier", "symbol", "string",
                                                 "integer", "float",   "keyword",    "marker"};
inline constexpr int TokenKindCount = 9;

struct TTokenRule {
  std::string Name;
  int Kind = 0;  // index into TokenKindNames
  std::string Style;
  // Matched without regard to case; blanks and text from "#" to the line end are ignored.
  std::string Expression;
  bool operator==(const TTokenRule&) const = default;
};

struct TWordRule {
  std::string Name;
  std::string Style;
  std::vector<std::string> Words;
  bool operator==(const TWordRule&) const = default;
};

struct TRangeRule {
  std::string Name;
  std::string Start, End;  // first word of a line ("###" also as a line's beginning)
  std::string Style;
  std::string FoldedText;
  std::string ClosingText;  // typed to close an open range
  bool operator==(const TRangeRule&) const = default;
};

struct TLexerDefinition {
  std::string Name;
  std::vector<std::string> Extensions;  // without the point
  std::string LineComment;
  std::vector<TLexerStyleDef> Styles;
  std::vector<TTokenRule> Tokens;
  std::vector<TWordRule> Words;
  std::vector<TRangeRule> Ranges;
  std::vector<std::pair<std::string, std::string>> Properties;

  // The style's index; 0 for an unknown name.
  int StyleIndex(std::string_view StyleName) const;
  // The property's value; Default when it is not set.
  std::string Property(std::string_view Key, const std::string& Default = {}) const;
  void SetProperty(const std::string& Key, const std::string& Value);
  // Whether the extension (with or without the point) is one of the lexer's, without regard to case.
  bool HasExtension(std::string_view Extension) const;
  bool operator==(const TLexerDefinition&) const = default;
};

struct TLexerLibrary {
  std::vector<TLexerDefinition> Lexers;
  TLexerDefinition* Find(std::string_view Name);
  const TLexerDefinition* Find(std::string_view Name) const;
  bool operator==(const TLexerLibrary&) const = default;
};

std::string LexerLibraryText(const TLexerLibrary& Library);
// False with the line and its fault in Error; Library is then unchanged.
bool ParseLexerLibrary(const std::string& Text, TLexerLibrary& Library, std::string& Error);
bool ReadLexerLibrary(const std::string& FileName, TLexerLibrary& Library, std::string& Error);
// Written whole or not at all: the old file stays when writing fails.
bool WriteLexerLibrary(const std::string& FileName, const TLexerLibrary& Library, std::string& Error);

struct TLexerToken {
  std::size_t Start, Length;
  int Rule;   // index of the token rule
  int Style;  // index of the style, after the word lists
};

// The compiled rules of one lexer.
class TRuleStyler {
 public:
  explicit TRuleStyler(const TLexerDefinition& Definition);
  ~TRuleStyler();
  TRuleStyler(const TRuleStyler&) = delete;
  TRuleStyler& operator=(const TRuleStyler&) = delete;

  // Empty when every expression compiled; else the first rule's name and fault.
  const std::string& Error() const { return FError; }
  const TLexerDefinition& Definition() const { return FDefinition; }
  // The tokens of Text (UTF-8); text between them has style 0.
  std::vector<TLexerToken> Tokens(std::string_view Text) const;
  // One style index per byte.
  std::vector<int> Styles(std::string_view Text) const;

 private:
  struct TCompiled;
  TLexerDefinition FDefinition;
  std::vector<std::unique_ptr<TCompiled>> FRules;
  std::string FError;
};

// A range that a line opens (+1) or closes (-1), by the first word of the line; 0 for none.
// Open: per range rule, whether it is open (for ranges whose start and end are the same text).
struct TRangeChange {
  int Change = 0;
  int Rule = -1;
};
TRangeChange LineRangeChange(const TLexerDefinition& Definition, std::string_view Line,
                             std::vector<bool>& Open);

// One range of a text: its rule and its first and last line (Last -1 while it is not closed).
struct TTextRange {
  int Rule;
  int First, Last;
  int Depth;
};
std::vector<TTextRange> TextRanges(const TLexerDefinition& Definition, std::string_view Text);

}  // namespace telvo
