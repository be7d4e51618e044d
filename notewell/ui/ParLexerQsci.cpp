/*
 * Colours and folds a text in a QScintilla control. What each byte means and where ranges open and
 * close is decided by StyleParText and FoldChange; styleText runs both over the whole text and
 * passes the results on as style runs and fold levels. The default methods tell the control how
 * each style number looks. Those numbers are the values of TParStyle, the same ones that styleText
 * sends, so both sides depend on that enumeration.
 */
#include "notewell/ui/ParLexerQsci.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPalette>

#include <Qsci/qsciscintilla.h>

#include <string_view>
#include <vector>

#include "notewell/ParLexer.h"

namespace telvo::notewell {

namespace {

// A number outside the enumeration is treated as Default, so the methods below can be asked about
// any style number.
TParStyle StyleOf(int Style) {
  return Style >= 0 && Style < ParStyleCount ? static_cast<TParStyle>(Style) : TParStyle::Default;
}

// The colour of a colour-name style.
QColor NamedColour(TParStyle S) {
  switch (S) {
    case TParStyle::Blue: return QColor(0, 0, 255);
    case TParStyle::Fuchsia: return QColor(255, 0, 255);
    case TParStyle::Gray: return QColor(128, 128, 128);
    case TParStyle::Green: return QColor(0, 128, 0);
    case TParStyle::Lime: return QColor(0, 255, 0);
    case TParStyle::Maroon: return QColor(128, 0, 0);
    case TParStyle::Navy: return QColor(0, 0, 128);
    case TParStyle::Olive: return QColor(128, 128, 0);
    case TParStyle::Purple: return QColor(128, 0, 128);
    case TParStyle::SkyBlue: return QColor(166, 202, 240);
    case TParStyle::Teal: return QColor(0, 128, 128);
    case TParStyle::MoneyGreen: return QColor(192, 220, 192);
    // An invalid colour. White and Cream have no entry above, which is why defaultPaper deals with
    // them before it comes here.
    default: return QColor();
  }
}

// Relies on the order of the enumeration: every style from Blue onwards counts as a colour name. A
// style added behind Blue needs an entry in NamedColour or its own case in defaultPaper.
bool IsColourName(TParStyle S) { return S >= TParStyle::Blue; }

}  // namespace

TParLexer::TParLexer(QObject* Parent) : QsciLexerCustom(Parent) {}

const char* TParLexer::language() const { return "Telvo par format"; }

QString TParLexer::description(int Style) const {
  // An empty description tells QScintilla that the lexer has no such style.
  if (Style < 0 || Style >= ParStyleCount) return {};
  return QString::fromLatin1(ParStyleName(StyleOf(Style)));
}

QColor TParLexer::defaultColor(int Style) const {
  const TParStyle S = StyleOf(Style);
  const QColor WindowText = QPalette().color(QPalette::WindowText);
  switch (S) {
    case TParStyle::Symbol: return Qt::black;
    case TParStyle::Number: return QColor(0, 0, 255);
    case TParStyle::Identifier: return QColor(0, 128, 0);
    case TParStyle::ReservedWord: return QColor(0, 0, 128);
    case TParStyle::Comment: return QColor(255, 0, 0);
    case TParStyle::Translations: return Qt::black;
    case TParStyle::Blue:
    case TParStyle::Maroon:
    case TParStyle::Navy:
    case TParStyle::Purple:
    case TParStyle::White: return Qt::white;
    case TParStyle::Cream: return QColor(255, 251, 240);
    case TParStyle::MoneyGreen: return Qt::black;
    default: return WindowText;
  }
}

QColor TParLexer::defaultPaper(int Style) const {
  const TParStyle S = StyleOf(Style);
  // These two show their colour in the letters, on black paper, while the other colour names show
  // it as the paper.
  if (S == TParStyle::White || S == TParStyle::Cream) return Qt::black;
  if (IsColourName(S)) return NamedColour(S);
  if (S == TParStyle::Implementation) return QPalette().color(QPalette::Inactive, QPalette::Window);
  if (S == TParStyle::Translations) return QPalette().color(QPalette::ToolTipBase);
  return QPalette().color(QPalette::Base);
}

QFont TParLexer::defaultFont(int Style) const {
  const TParStyle S = StyleOf(Style);
  QFont F(QStringLiteral("Courier New"));
  F.setStyleHint(QFont::Monospace);
  // 13 pixels on a 96 dpi screen. The "###" markers are not made larger: the text control gives
  // every line the height of its largest style.
  F.setPointSize(10);
  F.setBold(S == TParStyle::Symbol || S == TParStyle::Number || S == TParStyle::ReservedWord ||
            S == TParStyle::Translations || S == TParStyle::Implementation || IsColourName(S));
  F.setItalic(S == TParStyle::Comment);
  F.setUnderline(S == TParStyle::White || S == TParStyle::Cream);
  return F;
}

bool TParLexer::defaultEolFill(int Style) const {
  // Carries the paper colour on from the line end to the right edge, so these lines appear as full
  // bars.
  return StyleOf(Style) == TParStyle::Implementation;
}

void TParLexer::styleText(int /*Start*/, int /*End*/) {
  QsciScintilla* Ed = editor();
  if (!Ed) return;
  // The whole document: a "{" comment may reach over any number of lines, and geometry files
  // are small enough.
  const QByteArray Bytes = Ed->text().toUtf8();
  const std::string_view Text(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
  std::vector<TParStyle> Styles;
  // Needs one entry per byte of Text, because setStyling counts bytes of the control's text.
  StyleParText(Text, false, Styles);
  startStyling(0);
  std::size_t Pos = 0;
  while (Pos < Styles.size()) {
    // Equal neighbours are sent as one run: five bytes styled A A A B B become one call for 3
    // bytes and one for 2.
    std::size_t End = Pos + 1;
    while (End < Styles.size() && Styles[End] == Styles[Pos]) ++End;
    setStyling(static_cast<int>(End - Pos), static_cast<int>(Styles[Pos]));
    Pos = End;
  }

  // Fold levels: a line that opens a range is a fold header one level above its contents.
  bool InImplementation = false;
  // Depth and InImplementation carry over from line to line, so the lines have to be taken in
  // order from the first.
  int Depth = 0;
  int Line = 0;
  std::size_t LineStart = 0;
  while (LineStart <= Text.size()) {
    std::size_t LineEnd = Text.find('\n', LineStart);
    if (LineEnd == std::string_view::npos) LineEnd = Text.size();
    const int Change = FoldChange(Text.substr(LineStart, LineEnd - LineStart), InImplementation);
    // The level uses the depth before this line's change. Changes of +1, 0 and -1 give depths 0
    // (header), 1 and 1, so the closing line still belongs to the range, and the next line is back
    // at 0.
    int Level = QsciScintillaBase::SC_FOLDLEVELBASE + Depth;
    if (Change > 0) Level |= QsciScintillaBase::SC_FOLDLEVELHEADERFLAG;
    Ed->SendScintilla(QsciScintillaBase::SCI_SETFOLDLEVEL, static_cast<unsigned long>(Line),
                      static_cast<long>(Level));
    // A closing line without an open range would otherwise take the depth below zero and the level
    // below the base.
    Depth = std::max(0, Depth + Change);
    ++Line;
    if (LineEnd == Text.size()) break;
    LineStart = LineEnd + 1;
  }
}

}  // namespace telvo::notewell
