#pragma once
// The colouring rules of geometry statement files (".par"): which characters of a text are
// numbers, comments, symbols, statement keywords, matrix operations, colour names and the "###"
// markers. The statement keywords are the reader's own, so the colouring knows every statement
// the reader runs. Also the folding ranges: For..End, BlockBegin..BlockEnd and ### .. ###.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/LexerLibrary.h"

namespace telvo::notewell {

enum class TParStyle : uint8_t {
  Default,
  Comment,
  Identifier,
  Symbol,
  Number,
  ReservedWord,
  Translations,
  Implementation,  // the "###" marker
  // The colour names, each in its own colour.
  Blue,
  Fuchsia,
  Gray,
  Green,
  Lime,
  Maroon,
  Navy,
  Olive,
  Purple,
  SkyBlue,
  Teal,
  White,
  Cream,
  MoneyGreen,
  // The bounds of a For range while the caret is inside it.
  CurrentBlock,
  // A BlockBegin range.
  UserBlocks,
};
inline constexpr int ParStyleCount = static_cast<int>(TParStyle::UserBlocks) + 1;

inline constexpr const char* ParLexerName = "Telvo par format";
inline constexpr const char* SurLexerName = "Telvo sur format";
// The file the editor keeps every lexer's rules and styles in, in its settings folder.
inline constexpr const char* LexerLibraryFileName = "NotewellLexLib.LXL";

// The built-in definition of the geometry statement files' colouring, and the built-in library:
// it, the surface files' (no rules) and the stock colourings' extensions and properties.
const TLexerDefinition& BuiltInParDefinition();
TLexerLibrary BuiltInLexerLibrary();

// The style's name as the lexer lists it ("Reserved word", "Number", "Blue", ...).
const char* ParStyleName(TParStyle Style);

// The style of a word: a statement keyword, a matrix operation, a colour name or a plain name.
TParStyle WordStyle(std::string_view Word);

// Styles Text (UTF-8) byte by byte. StartsInComment: the text begins inside a "{" comment.
// Returns whether the text ends inside one.
bool StyleParText(std::string_view Text, bool StartsInComment, std::vector<TParStyle>& Styles);

// The change of the fold depth that a line brings: +1 when it opens a For or BlockBegin range,
// -1 when it closes one with End or BlockEnd; a "###" marker line opens a range when
// InImplementation is false and closes it otherwise, and flips InImplementation.
int FoldChange(std::string_view Line, bool& InImplementation);

}  // namespace telvo::notewell
