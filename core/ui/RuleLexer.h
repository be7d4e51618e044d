#pragma once
// A colouring of the editor component by the rules of a lexer definition (core/LexerLibrary.h):
// its token rules and word lists style the text, its ranges fold (unless its property "fold" is
// 0), the bounds of the innermost range around the caret whose style is "Current block" show in
// that style, and typing a line break behind an open range's start closes the range with its
// closing text. A change restyles the text from the first step of the styling that looked at the
// changed text until the styles and the open ranges are those of the text before again; the text
// after it is styled as the control shows it.

#include <Qsci/qscilexercustom.h>

#include <QByteArray>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/LexerLibrary.h"

class QsciScintilla;

namespace telvo {

class TRuleLexer : public QsciLexerCustom {
  Q_OBJECT

 public:
  TRuleLexer(const TLexerDefinition& Definition, QObject* Parent = nullptr);
  ~TRuleLexer() override;

  const char* language() const override;
  QString description(int Style) const override;
  void styleText(int Start, int End) override;
  void setEditor(QsciScintilla* Editor) override;

  QColor defaultColor(int Style) const override;
  QColor defaultPaper(int Style) const override;
  QFont defaultFont(int Style) const override;
  bool defaultEolFill(int Style) const override;

  const TLexerDefinition& Definition() const { return FStyler->Definition(); }
  // Hooks the colouring to its editor's caret and typing; SetEditorLexer does it.
  void Attach(QsciScintilla* Editor);
  // The styles shown in title case get it in the editor.
  void ApplyStyleCases(QsciScintilla* Editor) const;

 private:
  void CaretMoved(int Line);
  void CharAdded(int Character);
  void TextModified(int Position, int Type, int Length, int LinesAdded);
  std::string_view Text() const;
  // The ranges brought up to date, the fold levels of the lines that changed set.
  void UpdateRanges();
  // Sets the styles of [From, To) from the styling, the highlighted bounds over them.
  void Emit(std::size_t From, std::size_t To);
  std::pair<std::size_t, std::size_t> FirstWordOf(int Line) const;

  std::unique_ptr<TRuleStyler> FStyler;
  TIncrementalStyler FStyling;
  TLineRanges FRanges;
  QMetaObject::Connection FModified;
  QByteArray FName;
  bool FFold;
  int FHighlightStyle;
  int FCaretLine = -1;
  // The range whose bounds are highlighted: its first and last line.
  int FHighlightFirst = -1, FHighlightLast = -1;
  std::string FEmitted;  // the styles last given to the control, its memory kept for the next
};

// A colour of a lexer definition: "#rrggbb" or a system colour's name; Fallback when empty.
QColor LexerColour(const std::string& Text, const QColor& Fallback);

}  // namespace telvo
