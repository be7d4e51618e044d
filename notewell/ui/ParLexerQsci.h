#pragma once
// The colouring of geometry statement files in the editor: the rules of notewell/ParLexer.h
// applied to the document, with the styles' colours and fonts, and fold levels for For..End,
// BlockBegin..BlockEnd and ### .. ### ranges.

#include <Qsci/qscilexercustom.h>

namespace telvo::notewell {

class TParLexer : public QsciLexerCustom {
  Q_OBJECT

 public:
  explicit TParLexer(QObject* Parent = nullptr);

  const char* language() const override;
  QString description(int Style) const override;
  void styleText(int Start, int End) override;

  QColor defaultColor(int Style) const override;
  QColor defaultPaper(int Style) const override;
  QFont defaultFont(int Style) const override;
  bool defaultEolFill(int Style) const override;
};

}  // namespace telvo::notewell
