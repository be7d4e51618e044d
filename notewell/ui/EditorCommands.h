#pragma once
// What the editor's commands do to one text control: the editor options and the user's style
// colours applied to it, indenting and unindenting the selected lines, collapsing them, auto
// replace as a word separator is typed, and the selection copied as RTF.

#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "notewell/AutoReplace.h"
#include "notewell/EditorSettings.h"

class QsciLexer;
class QsciScintilla;

namespace telvo::notewell {

inline TRgb RgbOf(const QColor& C) {
  return {static_cast<uint8_t>(C.red()), static_cast<uint8_t>(C.green()),
          static_cast<uint8_t>(C.blue())};
}
inline QColor QColorOf(TRgb C) { return QColor(C.Red, C.Green, C.Blue); }
// A message to the text control.
long SendSci(QsciScintilla* Editor, unsigned int Msg, unsigned long W = 0, long L = 0);

// The editor's own styles (not the colouring's): the caret line, the selection and the margin.
inline constexpr const char* CurrentLineStyle = "Current Line";
inline constexpr const char* MarkedBlockStyle = "Marked block (selection)";
inline constexpr const char* LineNumbersStyle = "Line numbers";
// Their built-in look.
std::vector<TStyleSetting> DefaultUserStyles();

// One style of a colouring as it looks now: its number and its setting.
struct TLexerStyle {
  int Number;
  TStyleSetting Setting;
};
// Every style that the colouring names, in number order.
std::vector<TLexerStyle> LexerStyles(const QsciLexer& Lexer);

// Font, tab width, wrap, visible white space, indent and line numbers; the colouring's fonts get
// the options' family and size and keep their bold, italic and underline.
void ApplyEditorOptions(QsciScintilla* Editor, const TEditorOptions& Options);
// The user's colours of the editor's colouring styles and of the editor's own styles.
void ApplyStyleSettings(QsciScintilla* Editor, const std::vector<TStyleSetting>& Styles);
// Gives the editor the colouring of that name ("Plain Text": none), with the options and styles;
// Remake makes it anew also when the editor has it (after the lexer library changed).
void SetEditorLexer(QsciScintilla* Editor, const QString& Name, const TEditorOptions& Options,
                    const std::vector<TStyleSetting>& Styles, bool Remake = false);

// The user's keys of the text control's commands; commands without an entry keep theirs.
void ApplyKeyBindings(QsciScintilla* Editor, const std::vector<TKeyBinding>& Bindings);
// The keys of every command of the text control, as they are now.
std::vector<TKeyBinding> CurrentKeyBindings(QsciScintilla* Editor);

// Indents (or unindents) every line that the selection touches, or the caret line without one, as
// one undo step; a selection that ends at the start of a line leaves that line alone.
void IndentSelectedLines(QsciScintilla* Editor, bool Unindent);

// Hides the selected lines below the first, which shows a mark; a click on the mark, or
// ShowAllLines, shows them again. False when the selection holds less than two lines.
bool CollapseSelectedLines(QsciScintilla* Editor);
void ShowAllLines(QsciScintilla* Editor);
// Shows the lines that were collapsed below Line (the line with the mark).
void ExpandCollapsedLines(QsciScintilla* Editor, int Line);
// The mark of collapsed lines (a marker number above the ten bookmarks).
inline constexpr int CollapsedMarker = 10;

// User ranges: lines the user made into a range from a selection, marked in the gutter at their
// first and last line (the marks move with the text), folded and unfolded through the text
// control's line hiding.
inline constexpr int UserRangeStartMarker = 11;
inline constexpr int UserRangeEndMarker = 12;
struct TUserRange {
  int First, Last;
  bool Collapsed;
};
// The ranges in the order of their first lines.
std::vector<TUserRange> UserRanges(QsciScintilla* Editor);
// The innermost range around the caret line; nullopt without one.
std::optional<TUserRange> UserRangeAtCaret(QsciScintilla* Editor);
// A range of the selected lines; false when the selection holds less than two lines.
bool MakeUserRange(QsciScintilla* Editor);
void RemoveUserRange(QsciScintilla* Editor);
void CollapseUserRange(QsciScintilla* Editor);
void ExpandUserRange(QsciScintilla* Editor);
// Collapses every range while any is open, else opens them all.
void CollapseOrExpandAllUserRanges(QsciScintilla* Editor);

// Auto replace after the character Typed was added at the caret.
void AutoReplaceTyped(QsciScintilla* Editor, const TAutoReplaceList& List, int Typed);

// The selection (or the whole text without one) as RTF in the fonts and colours of its styles.
std::string SelectionAsRtf(QsciScintilla* Editor);

}  // namespace telvo::notewell
