/*
 * Feeds the styles and line ranges of a lexer definition to a QScintilla editor. An insertion or
 * deletion is only noted in FStyling and FRanges; restyling waits until the control calls
 * styleText, which also renews the ranges and fold levels and sends the styles. Caret moves shift
 * the highlight on the words that bound a range, and a typed line break can add a closing line.
 * setEditor resets this state for a new text, and Attach adds the caret and typing signals.
 * Offsets are bytes of the control's buffer.
 */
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

// The byte range of the first word of a line.
std::pair<std::size_t, std::size_t> FirstWordBytes(std::string_view Text, std::size_t LineStart) {
  // Blanks and tabs in front are skipped: "  begin x" at 0 gives {2, 7}. A blank line gives an
  // empty range, B equal to E.
  std::size_t B = LineStart;
  while (B < Text.size() && (Text[B] == ' ' || Text[B] == '\t')) ++B;
  std::size_t E = B;
  while (E < Text.size() && Text[E] != ' ' && Text[E] != '\t' && Text[E] != '\r' && Text[E] != '\n') ++E;
  return {B, E};
}

}  // namespace

// Text with "#" is a valid colour or the fallback; other text is tried as a system colour first
// and as a Qt colour name such as "red" last. "Window" gives the palette's Base, the background of
// text fields.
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

// FStyling is built on *FStyler, so FStyler must stay declared before it in the class.
TRuleLexer::TRuleLexer(const TLexerDefinition& Definition, QObject* Parent)
    : QsciLexerCustom(Parent),
      FStyler(std::make_unique<TRuleStyler>(Definition)),
      FStyling(*FStyler),
      FRanges(Definition),
      FName(QByteArray::fromStdString(Definition.Name)),
      FFold(Definition.Property("fold", "1") != "0"),
      FHighlightStyle(Definition.StyleIndex(CurrentBlockStyleName)) {}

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

// Camel case alters only the display, not the text. The other styles are set to mixed, so that
// none keeps a case set earlier.
void TRuleLexer::ApplyStyleCases(QsciScintilla* Editor) const {
  const auto& S = Definition().Styles;
  for (std::size_t I = 0; I < S.size(); ++I)
    Editor->SendScintilla(Sci::SCI_STYLESETCASE, static_cast<unsigned long>(I),
                          static_cast<long>(S[I].TitleCase ? Sci::SC_CASE_CAMEL : Sci::SC_CASE_MIXED));
}

void TRuleLexer::setEditor(QsciScintilla* Editor) {
  QsciLexerCustom::setEditor(Editor);
  // Drops the link to the earlier editor's changes, which would otherwise be booked against the
  // new text.
  disconnect(FModified);
  // A new text: styled anew when the control asks.
  FStyling.Reset();
  FRanges.Reset();
  FHighlightFirst = FHighlightLast = -1;
  if (Editor)
    FModified = connect(Editor, &QsciScintillaBase::SCN_MODIFIED, this,
                        [this](int Position, int Type, const char*, int Length, int LinesAdded, int, int, int, int,
                               int) { TextModified(Position, Type, Length, LinesAdded); });
}

void TRuleLexer::Attach(QsciScintilla* Editor) {
  connect(Editor, &QsciScintilla::cursorPositionChanged, this, [this](int Line, int) { CaretMoved(Line); });
  connect(Editor, &QsciScintillaBase::SCN_CHARADDED, this, [this](int C) { CharAdded(C); });
  ApplyStyleCases(Editor);
}

void TRuleLexer::TextModified(int Position, int Type, int Length, int LinesAdded) {
  const bool Inserted = (Type & Sci::SC_MOD_INSERTTEXT) != 0, Deleted = (Type & Sci::SC_MOD_DELETETEXT) != 0;
  QsciScintilla* Ed = editor();
  // Style and fold level changes raise the same signal, among them those this class makes itself;
  // they leave the text as it is.
  if (!Ed || (!Inserted && !Deleted) || Position < 0 || Length < 0) return;
  const auto Pos = static_cast<std::size_t>(Position), Bytes = static_cast<std::size_t>(Length);
  const auto Line = static_cast<int>(Ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(Pos)));
  const auto L = static_cast<std::size_t>(Line);
  if (Inserted) {
    FStyling.Replaced(Pos, 0, Bytes);
    FRanges.Replaced(L, 1, 1 + static_cast<std::size_t>(std::max(0, LinesAdded)));
  } else {
    FStyling.Replaced(Pos, Bytes, 0);
    FRanges.Replaced(L, 1 + static_cast<std::size_t>(std::max(0, -LinesAdded)), 1);
  }
  // The highlighted bounds move with their lines.
  for (int* H : {&FHighlightFirst, &FHighlightLast})
    if (*H > Line) *H = std::max(Line, *H + LinesAdded);
}

// Needs an editor. The view points into the control's buffer and must not be kept past the next
// change of the text.
std::string_view TRuleLexer::Text() const {
  QsciScintilla* Ed = editor();
  const auto Length = static_cast<std::size_t>(Ed->SendScintilla(Sci::SCI_GETLENGTH));
  if (Length == 0) return {};
  // The control's own bytes, without a copy.
  return {static_cast<const char*>(Ed->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER)), Length};
}

void TRuleLexer::UpdateRanges() {
  QsciScintilla* Ed = editor();
  const std::string_view T = Text();
  const auto Lines = static_cast<std::size_t>(Ed->SendScintilla(Sci::SCI_GETLINECOUNT));
  // The callback hands out a line without its line end. The result is the half-open span of lines
  // whose fold levels are to be set again.
  const auto [First, Last] = FRanges.Update(Lines, [&](std::size_t L) {
    const auto B = static_cast<std::size_t>(Ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(L)));
    const auto E = static_cast<std::size_t>(Ed->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(L)));
    return B < E ? T.substr(B, E - B) : std::string_view();
  });
  // Fold levels: a line that opens a range is a fold header one level above its contents.
  for (std::size_t L = First; L < Last; ++L) {
    int Level = Sci::SC_FOLDLEVELBASE;
    if (FFold) {
      Level += FRanges.Depth(L);
      if (FRanges.Change(L) > 0) Level |= Sci::SC_FOLDLEVELHEADERFLAG;
    }
    Ed->SendScintilla(Sci::SCI_SETFOLDLEVEL, static_cast<unsigned long>(L), static_cast<long>(Level));
  }
}

std::pair<std::size_t, std::size_t> TRuleLexer::FirstWordOf(int Line) const {
  QsciScintilla* Ed = editor();
  // An unset bound is -1 and ends here too; {0, 0} is an empty range, so callers find no word to
  // style.
  if (!Ed || Line < 0 || Line >= static_cast<int>(Ed->SendScintilla(Sci::SCI_GETLINECOUNT))) return {0, 0};
  const auto Start = static_cast<std::size_t>(Ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(Line)));
  return FirstWordBytes(Text(), Start);
}

void TRuleLexer::Emit(std::size_t From, std::size_t To) {
  if (From >= To) return;
  std::string& Styles = FEmitted;
  Styles.resize(To - From);
  FStyling.Styles(From, To, Styles.data());
  if (FHighlightStyle != 0)
    for (int L : {FHighlightFirst, FHighlightLast}) {
      const auto [B, E] = FirstWordOf(L);
      // Clipped to the span being sent: for 100..110 and a word at 105..115 only bytes 105 to 109,
      // entries 5 to 9, change.
      for (std::size_t I = std::max(B, From); I < std::min(E, To); ++I) Styles[I - From] = static_cast<char>(FHighlightStyle);
    }
  startStyling(static_cast<int>(From));
  // Writing the styles also moves the control's styled end to To, which CaretMoved has to undo.
  editor()->SendScintilla(Sci::SCI_SETSTYLINGEX, static_cast<unsigned long>(To - From), Styles.data());
}

void TRuleLexer::CaretMoved(int Line) {
  QsciScintilla* Ed = editor();
  if (!Ed) return;
  FCaretLine = Line;
  UpdateRanges();
  const TLexerDefinition& D = Definition();
  const auto [First, Last] = FRanges.Around(static_cast<std::size_t>(std::max(0, Line)), [&](int Rule) {
    return Rule >= 0 && D.Ranges[static_cast<std::size_t>(Rule)].Style == CurrentBlockStyleName;
  });
  if (First == FHighlightFirst && Last == FHighlightLast) return;
  const int Old[] = {FHighlightFirst, FHighlightLast};
  // Set before the loop, because Emit reads the bounds: the old words then get their plain styles
  // back and the new ones the highlight.
  FHighlightFirst = First;
  FHighlightLast = Last;
  // The text is styled already, so the control would not ask again: the bounds' words are
  // restyled where they are styled; elsewhere the styling to come shows them.
  const auto Styled = static_cast<std::size_t>(Ed->SendScintilla(Sci::SCI_GETENDSTYLED));
  // Beyond either end the styles are not settled, so a word has to lie wholly in front of both.
  const std::size_t Clean = std::min(Styled, FStyling.StyledEnd());
  for (int L : {Old[0], Old[1], First, Last}) {
    const auto [B, E] = FirstWordOf(L);
    if (B < E && E <= Clean) Emit(B, E);
  }
  // Emit left the styled end at the last word sent; without this the control would ask for the
  // text after it once more.
  startStyling(static_cast<int>(Styled));
}

// Runs with the break already in the text, so the opening line lies above the caret's. With "
// begin" there and the closing text "end", a break and "  end" go in after the new line, and the
// caret stays between the two.
void TRuleLexer::CharAdded(int Character) {
  QsciScintilla* Ed = editor();
  if (!Ed || (Character != '\n' && Character != '\r')) return;
  int Line = 0, Index = 0;
  Ed->getCursorPosition(&Line, &Index);
  if (Line < 1) return;
  // A CR LF line end arrives as two characters: act on the second.
  if (Character == '\r' && Ed->eolMode() == QsciScintilla::EolWindows) return;
  const TLexerDefinition& D = Definition();
  UpdateRanges();
  // A range that the line above opens and nothing closes.
  const auto Opening = static_cast<std::size_t>(Line - 1);
  if (Opening >= FRanges.Count() || FRanges.Change(Opening) <= 0 || FRanges.Closing(Opening) >= 0) return;
  const TRangeRule& Rule = D.Ranges[static_cast<std::size_t>(FRanges.Rule(Opening))];
  // Where start and end are the same text, an opening cannot be told from a closing.
  if (Rule.ClosingText.empty() || Rule.Start == Rule.End) return;
  // The closing line below the new one, as far in as the range's start.
  const QString OpeningText = Ed->text(Line - 1);
  int N = 0;
  while (N < OpeningText.size() && (OpeningText[N] == u' ' || OpeningText[N] == u'\t')) ++N;
  const QString Indent = OpeningText.left(N);
  const QString Eol = Ed->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                      : Ed->eolMode() == QsciScintilla::EolMac   ? QStringLiteral("\r")
                                                                 : QStringLiteral("\n");
  // The insertion goes behind what the break carried down to the new line but in front of that
  // line's own end; the last line of the text has none.
  const QString Rest = Ed->text(Line);
  Ed->insertAt(Eol + Indent + QString::fromStdString(Rule.ClosingText), Line,
               static_cast<int>(Rest.size() - (Rest.endsWith(Eol) ? Eol.size() : 0)));
  Ed->setCursorPosition(Line, Index);
}

void TRuleLexer::styleText(int Start, int End) {
  QsciScintilla* Ed = editor();
  if (!Ed) return;
  const std::string_view T = Text();
  const std::size_t Size = T.size();
  const std::size_t From = std::min<std::size_t>(Size, static_cast<std::size_t>(std::max(0, Start)));
  const std::size_t Until = std::min<std::size_t>(Size, static_cast<std::size_t>(std::max(0, End)));
  // The changed text restyled (at least as far as the control asks), the rest as it was. The
  // control gets what it asks for and what was restyled before it; it asks for the rest (a
  // comment left open styled to the text's end, say) when it shows it.
  const std::size_t A = FStyling.Restyle(T, Until).first;
  UpdateRanges();
  // If 200..300 is asked for and the restyling began at 150, 150..300 is sent, because the control
  // may hold old styles from 150 on.
  Emit(std::min(From, A), std::min(Until, FStyling.StyledEnd()));
}

}  // namespace telvo
