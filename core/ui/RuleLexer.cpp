#include "core/ui/RuleLexer.h"

#include <QColor>
#include <QFont>
#include <QPalette>

#include <Qsci/qsciscintilla.h>

#include <string_view>
#include <vector>

namespace telvo {

namespace {

using Sci = QsciScintillaBase;

constexpr const char* CurrentBlockStyleName = "Current block";

struct TByteText {
  QByteArray Bytes;
  std::string_view View() const { return {Bytes.constData(), static_cast<std::size_t>(Bytes.size())}; }
};

// The byte range of the first word of a line.
std::pair<std::size_t, std::size_t> FirstWordBytes(std::string_view Text, std::size_t LineStart) {
  std::size_t B = LineStart;
  while (B < Text.size() && (Text[B] == ' ' || Text[B] == '\t')) ++B;
  std::size_t E = B;
  while (E < Text.size() && Text[E] != ' ' && Text[E] != '\t' && Text[E] != '\r' && Text[E] != '\n') ++E;
  return {B, E};
}

}  // namespace

QColor LexerColour(const std::string& Text, const QColor& Fallback) {
  if (Text.empty()) return Fallback;
  if (Text.front() == '#') {
    const QColor C(QString::fromStdString(Text));
    return C.isValid() ? C : Fallback;
  }
  const QPalette P;
  if (Text == "WindowText") return P.color(QPalette::WindowText);
  if (Text == "Window") return P.color(QPalette::Base);
  if (Text == "InfoBackground") return P.color(QPalette::ToolTipBase);
  if (Text == "InactiveCaption") return P.color(QPalette::Inactive, QPalette::Window);
  if (Text == "ButtonFace") return P.color(QPalette::Button);
  if (Text == "Highlight") return P.color(QPalette::Highlight);
  if (Text == "HighlightText") return P.color(QPalette::HighlightedText);
  const QColor C(QString::fromStdString(Text));
  return C.isValid() ? C : Fallback;
}

TRuleLexer::TRuleLexer(const TLexerDefinition& Definition, QObject* Parent)
    : QsciLexerCustom(Parent),
      FStyler(std::make_unique<TRuleStyler>(Definition)),
      FName(QByteArray::fromStdString(Definition.Name)) {}

TRuleLexer::~TRuleLexer() = default;

const char* TRuleLexer::language() const { return FName.constData(); }

QString TRuleLexer::description(int Style) const {
  const auto& S = Definition().Styles;
  if (Style < 0 || Style >= static_cast<int>(S.size())) return {};
  return QString::fromStdString(S[static_cast<std::size_t>(Style)].Name);
}

QColor TRuleLexer::defaultColor(int Style) const {
  const QColor Text = QPalette().color(QPalette::WindowText);
  const auto& S = Definition().Styles;
  if (Style < 0 || Style >= static_cast<int>(S.size())) return Text;
  return LexerColour(S[static_cast<std::size_t>(Style)].Fore, Text);
}

QColor TRuleLexer::defaultPaper(int Style) const {
  const QColor Base = QPalette().color(QPalette::Base);
  const auto& S = Definition().Styles;
  if (Style < 0 || Style >= static_cast<int>(S.size())) return Base;
  return LexerColour(S[static_cast<std::size_t>(Style)].Back, Base);
}

QFont TRuleLexer::defaultFont(int Style) const {
  QFont F(QStringLiteral("Courier New"));
  F.setStyleHint(QFont::Monospace);
  // 13 pixels on a 96 dpi screen. Larger styles are not made larger: the text control gives
  // every line the height of its largest style.
  F.setPointSize(10);
  const auto& S = Definition().Styles;
  if (Style >= 0 && Style < static_cast<int>(S.size())) {
    const TLexerStyleDef& D = S[static_cast<std::size_t>(Style)];
    F.setBold(D.Bold);
    F.setItalic(D.Italic);
    F.setUnderline(D.Underline);
  }
  return F;
}

bool TRuleLexer::defaultEolFill(int Style) const {
  const auto& S = Definition().Styles;
  return Style >= 0 && Style < static_cast<int>(S.size()) && S[static_cast<std::size_t>(Style)].EolFill;
}

void TRuleLexer::ApplyStyleCases(QsciScintilla* Editor) const {
  const auto& S = Definition().Styles;
  for (std::size_t I = 0; I < S.size(); ++I)
    Editor->SendScintilla(Sci::SCI_STYLESETCASE, static_cast<unsigned long>(I),
                          static_cast<long>(S[I].TitleCase ? Sci::SC_CASE_CAMEL : Sci::SC_CASE_MIXED));
}

void TRuleLexer::Attach(QsciScintilla* Editor) {
  connect(Editor, &QsciScintilla::cursorPositionChanged, this, [this](int Line, int) { CaretMoved(Line); });
  connect(Editor, &QsciScintillaBase::SCN_CHARADDED, this, [this](int C) { CharAdded(C); });
  ApplyStyleCases(Editor);
}

void TRuleLexer::CaretMoved(int Line) {
  QsciScintilla* Ed = editor();
  if (!Ed) return;
  FCaretLine = Line;
  const TByteText T{Ed->text().toUtf8()};
  int First = -1, Last = -1;
  const TLexerDefinition& D = Definition();
  for (const TTextRange& R : TextRanges(D, T.View())) {
    if (D.Ranges[static_cast<std::size_t>(R.Rule)].Style != CurrentBlockStyleName) continue;
    // The innermost range around the caret: later ones in the list lie inside earlier ones.
    if (R.Last >= 0 && R.First <= Line && Line <= R.Last) {
      First = R.First;
      Last = R.Last;
    }
  }
  if (First == FHighlightFirst && Last == FHighlightLast) return;
  FHighlightFirst = First;
  FHighlightLast = Last;
  // The text is styled already, so the control would not ask again.
  styleText(0, Ed->length());
}

void TRuleLexer::CharAdded(int Character) {
  QsciScintilla* Ed = editor();
  if (!Ed || (Character != '\n' && Character != '\r')) return;
  int Line = 0, Index = 0;
  Ed->getCursorPosition(&Line, &Index);
  if (Line < 1) return;
  // A CR LF line end arrives as two characters: act on the second.
  if (Character == '\r' && Ed->eolMode() == QsciScintilla::EolWindows) return;
  const TLexerDefinition& D = Definition();
  const TByteText T{Ed->text().toUtf8()};
  for (const TTextRange& R : TextRanges(D, T.View())) {
    if (R.First != Line - 1 || R.Last >= 0) continue;
    const TRangeRule& Rule = D.Ranges[static_cast<std::size_t>(R.Rule)];
    if (Rule.ClosingText.empty() || Rule.Start == Rule.End) return;
    // The closing line below the new one, as far in as the range's start.
    const QString Opening = Ed->text(Line - 1);
    int N = 0;
    while (N < Opening.size() && (Opening[N] == u' ' || Opening[N] == u'\t')) ++N;
    const QString Indent = Opening.left(N);
    const QString Eol = Ed->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                        : Ed->eolMode() == QsciScintilla::EolMac   ? QStringLiteral("\r")
                                                                   : QStringLiteral("\n");
    const QString Rest = Ed->text(Line);
    Ed->insertAt(Eol + Indent + QString::fromStdString(Rule.ClosingText), Line,
                 static_cast<int>(Rest.size() - (Rest.endsWith(Eol) ? Eol.size() : 0)));
    Ed->setCursorPosition(Line, Index);
    return;
  }
}

void TRuleLexer::styleText(int /*Start*/, int /*End*/) {
  QsciScintilla* Ed = editor();
  if (!Ed) return;
  // The whole document: a comment may reach over any number of lines, and the files are small.
  const TByteText T{Ed->text().toUtf8()};
  const std::string_view Text = T.View();
  std::vector<int> Styles = FStyler->Styles(Text);
  const TLexerDefinition& D = Definition();

  // Line starts, for the fold levels and the highlighted bounds.
  std::vector<std::size_t> LineStarts{0};
  for (std::size_t I = 0; I < Text.size(); ++I)
    if (Text[I] == '\n') LineStarts.push_back(I + 1);
  const int Highlight = D.StyleIndex(CurrentBlockStyleName);
  for (int L : {FHighlightFirst, FHighlightLast}) {
    if (L < 0 || L >= static_cast<int>(LineStarts.size()) || Highlight == 0) continue;
    const auto [B, E] = FirstWordBytes(Text, LineStarts[static_cast<std::size_t>(L)]);
    for (std::size_t I = B; I < E; ++I) Styles[I] = Highlight;
  }

  startStyling(0);
  std::size_t Pos = 0;
  while (Pos < Styles.size()) {
    std::size_t End = Pos + 1;
    while (End < Styles.size() && Styles[End] == Styles[Pos]) ++End;
    setStyling(static_cast<int>(End - Pos), Styles[Pos]);
    Pos = End;
  }

  // Fold levels: a line that opens a range is a fold header one level above its contents.
  const bool Fold = D.Property("fold", "1") != "0";
  std::vector<bool> Open;
  int Depth = 0;
  for (std::size_t Line = 0; Line < LineStarts.size(); ++Line) {
    const std::size_t B = LineStarts[Line];
    const std::size_t E = Line + 1 < LineStarts.size() ? LineStarts[Line + 1] - 1 : Text.size();
    const int Change = Fold ? LineRangeChange(D, Text.substr(B, E - B), Open).Change : 0;
    int Level = Sci::SC_FOLDLEVELBASE + Depth;
    if (Change > 0) Level |= Sci::SC_FOLDLEVELHEADERFLAG;
    Ed->SendScintilla(Sci::SCI_SETFOLDLEVEL, static_cast<unsigned long>(Line), static_cast<long>(Level));
    Depth = std::max(0, Depth + Change);
  }
}

}  // namespace telvo
