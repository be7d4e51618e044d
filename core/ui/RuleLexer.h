#pragma once
// A colouring of the editor component by the rules of a lexer definition (core/LexerLibrary.h):
// its token rules and word lists style the text, its ranges fold (unless its property "fold" is
// 0), the bounds of the innermost range around the caret whose style is "Current block" show in
// that style, and typing a line break behind an open range's start closes the range with its
// closing text.

#include <Qsci/qscilexercustom.h>

#include <QByteArray>

#include <memory>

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

  std::unique_ptr<TRuleStyler> FStyler;
  QByteArray FName;
  int FCaretLine = -1;
  // The range whose bounds are highlighted: its first and last line.
  int FHighlightFirst = -1, FHighlightLast = -1;
};

// A colour of a lexer definition: "#rrggbb" or a system colour's name; Fallback when empty.
QColor LexerColour(const std::string& Text, const QColor& Fallback);

}  // namespace telvo
