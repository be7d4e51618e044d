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
#include <cstdint>
#include <functional>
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

// One step of the scan over a text: a token, or a character no rule matched (Rule -1, style 0).
// Its result depends on the text before Reach only (TextEnd: on the rest of the text and where it
// ends), so a change at or after Reach leaves it as it is.
struct TStyleStep {
  std::uint32_t Start, End, Reach;
  std::int32_t Rule, Style;
};
inline constexpr std::uint32_t TextEnd = 0xFFFFFFFFu;

// The compiled rules of one lexer. The rules are tried in order at each position of the text; the
// first that matches a non-empty text there makes the token. Every match is limited in the work it
// may do (in proportion to the text it looks at): a rule that reaches its limit does not match.
// A text that is not valid UTF-8 is matched piece by piece: no rule matches an invalid byte or
// reaches over one.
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
  // How many bytes before a position its step may look at (lookbehinds, line starts, word bounds).
  std::size_t LookBehindBytes() const { return FLookBehindBytes; }

  struct TCompiled;
  class TScan;

 private:
  int WordStyle(std::string_view Word, int Style) const;

  TLexerDefinition FDefinition;
  std::vector<std::unique_ptr<TCompiled>> FRules;
  std::vector<int> FRuleStyle;
  // The word lists: whole words (upper case) and prefixes, each with the index of its list.
  std::vector<std::pair<std::string, int>> FWords, FPrefixes;
  std::vector<int> FListStyle;
  std::size_t FLookBehindBytes = 8;
  std::string FError;
};

// The positions of the bytes of Text that are not part of a valid UTF-8 character, in order.
std::vector<std::uint32_t> InvalidUtf8Bytes(std::string_view Text);

// The scan of one text: the text is checked for valid UTF-8 once (or its invalid bytes are given),
// then stepped through.
class TRuleStyler::TScan {
 public:
  TScan(const TRuleStyler& Styler, std::string_view Text);
  TScan(const TRuleStyler& Styler, std::string_view Text, std::vector<std::uint32_t> InvalidBytes);
  ~TScan();
  TScan(const TScan&) = delete;
  TScan& operator=(const TScan&) = delete;
  // The step at Pos (a position where the previous step ended, or 0).
  TStyleStep Step(std::size_t Pos);

 private:
  std::size_t Window(std::size_t X) const;

  const TRuleStyler& FStyler;
  std::string_view FText;
  std::vector<std::uint32_t> FInvalid;
  struct TMatch;
  std::unique_ptr<TMatch> FMatch;
  std::size_t FLineFrom = 0, FLineEnd = 0;  // the line end found last, searched from FLineFrom
};

// Where a text changed since it was last looked at: before Start it is the same; from EndNew on it
// is the old text from EndOld on.
struct TChangedSpan {
  bool Changed = false;
  std::size_t Start = 0, EndOld = 0, EndNew = 0;
  // The OldLength units at Pos (of the text as it is now) became NewLength units.
  void Replaced(std::size_t Pos, std::size_t OldLength, std::size_t NewLength);
  void Clear() { *this = {}; }
};

// The styling of a text that changes: the steps of the last styling are kept; after a change the
// text is styled again from the first step that looked at the changed text, until the steps meet
// those of the old text again (then the rest stays as it is), or, when the caller wants no more,
// up to a given position (the rest is styled on a later call). The many steps that a change
// replaces at once (a comment left open takes the rest of the text) are kept aside too, so that
// the change taken back (or the comment closed) meets them again.
class TIncrementalStyler {
 public:
  explicit TIncrementalStyler(const TRuleStyler& Styler) : FStyler(Styler) {}
  // OldLength bytes at Pos became NewLength bytes.
  void Replaced(std::size_t Pos, std::size_t OldLength, std::size_t NewLength);
  // The whole text is to be styled anew.
  void Reset() { FFresh = true; }
  // Styles the changed part of Text, at least up to Until (or the text's end). Returns the bytes
  // whose styles were worked out again: [first, second).
  std::pair<std::size_t, std::size_t> Restyle(std::string_view Text, std::size_t Until);
  // The styles before this position are those of the current text.
  std::size_t StyledEnd() const;
  // The styles of the bytes [From, To) (To at most StyledEnd()), one byte each.
  void Styles(std::size_t From, std::size_t To, char* Out) const;
  const std::vector<TStyleStep>& Steps() const { return FSteps; }

 private:
  const TRuleStyler& FStyler;
  bool FFresh = true;
  std::size_t FLength = 0;        // of the text as last styled, after the changes reported since
  TChangedSpan FChange;
  std::vector<TStyleStep> FSteps;  // [0, FValid): current; [FTail, end): of the old text
  std::vector<std::uint32_t> FMaxReach;  // the largest reach of the steps up to each, in [0, FValid)
  std::size_t FValid = 0, FTail = 0;
  std::vector<std::uint32_t> FInvalid;  // the invalid UTF-8 bytes of the text as last styled
  // Steps of an earlier text that a change replaced, and where the text changed since.
  std::vector<TStyleStep> FAside;
  std::vector<TStyleStep> FNew;  // the steps of a restyle, before they take their place
  TChangedSpan FAsideChange;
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

// The ranges of a text line by line, kept as lines change: after a change the lines are gone
// through again from the first changed one until the open ranges before a line are those of the
// old text again.
class TLineRanges {
 public:
  explicit TLineRanges(const TLexerDefinition& Definition) : FDefinition(Definition) {}
  // OldCount lines from Line (of the text as it is now) became NewCount lines.
  void Replaced(std::size_t Line, std::size_t OldCount, std::size_t NewCount);
  void Reset() { FFresh = true; }
  // Brings the lines up to date with a text of LineCount lines, LineText(I) being line I (without
  // its line end). Returns the lines whose data were worked out again: [first, second).
  std::pair<std::size_t, std::size_t> Update(std::size_t LineCount,
                                             const std::function<std::string_view(std::size_t)>& LineText);
  std::size_t Count() const { return FLines.size(); }
  // The ranges open before the line, and what the line does: +1 opens, -1 closes, with its rule.
  int Depth(std::size_t Line) const { return FLines[Line].Depth; }
  int Change(std::size_t Line) const { return FLines[Line].Change; }
  int Rule(std::size_t Line) const { return FLines[Line].Rule; }
  // The innermost closed range around Line whose rule Wanted accepts: its first and last line,
  // {-1, -1} when there is none.
  std::pair<int, int> Around(std::size_t Line, const std::function<bool(int Rule)>& Wanted) const;
  // The line that closes the range Line opens; -1 when nothing closes it.
  int Closing(std::size_t Line) const;

 private:
  struct TLine {
    int Depth, OpenBefore, OpenAfter;
    int Change, Rule;
  };
  int OpenId(const std::vector<bool>& Open);

  TLexerDefinition FDefinition;
  bool FFresh = true;
  TChangedSpan FChange;
  std::vector<TLine> FLines;
  std::vector<std::vector<bool>> FOpenStates;
};

}  // namespace telvo
