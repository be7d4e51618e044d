/*
 * Carries out editor commands on a QScintilla control: fonts, colours and keys, hiding lines,
 * replacing abbreviations while typing, and RTF of the selection. SetEditorLexer puts a colouring
 * in place and then applies options and styles to it. User ranges are kept nowhere but in the
 * control: markers on their first and last lines are paired up by UserRanges on each call, so
 * ranges follow the text as it is edited. Hiding leaves the first line in view, and the caret is
 * moved there beforehand.
 */
#include "notewell/ui/EditorCommands.h"

#include <QFont>
#include <QPalette>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

#include "notewell/RtfExport.h"
#include "notewell/ui/Lexers.h"
#include "core/ui/RuleLexer.h"

namespace telvo::notewell {

namespace {

using Sci = QsciScintillaBase;

// Style numbers a colouring may use; the numbers 32 to 39 are the text control's own.
constexpr int MaxLexerStyle = 127;

}  // namespace

// Fixes the overload that takes numbers. SendScintilla also has overloads for pointers, and a
// literal 0 passed directly could match more than one of them.
long SendSci(QsciScintilla* E, unsigned int Msg, unsigned long W, long L) {
  return E->SendScintilla(Msg, W, L);
}

// Reads the palette on each call, so these defaults follow the desktop's colours, apart from the
// fixed background of the current line.
std::vector<TStyleSetting> DefaultUserStyles() {
  const QPalette P;
  return {
      {"", CurrentLineStyle, RgbOf(P.color(QPalette::WindowText)), {245, 236, 255}, false, false, false},
      {"", MarkedBlockStyle, RgbOf(P.color(QPalette::HighlightedText)),
       RgbOf(P.color(QPalette::Highlight)), false, false, false},
      {"", LineNumbersStyle, RgbOf(P.color(QPalette::ButtonText)), RgbOf(P.color(QPalette::Button)),
       false, false, false},
  };
}

// A lexer gives an empty description for a style number it does not use, which is how the used
// ones are found. The result carries the look the lexer has now, including changes already made to
// it.
std::vector<TLexerStyle> LexerStyles(const QsciLexer& Lexer) {
  std::vector<TLexerStyle> Styles;
  for (int S = 0; S <= MaxLexerStyle; ++S) {
    const QString Name = Lexer.description(S);
    if (Name.isEmpty()) continue;
    const QFont F = Lexer.font(S);
    Styles.push_back({S,
                      {Lexer.language(), Name.toStdString(), RgbOf(Lexer.color(S)),
                       RgbOf(Lexer.paper(S)), F.bold(), F.italic(), F.underline()}});
  }
  return Styles;
}

void ApplyEditorOptions(QsciScintilla* E, const TEditorOptions& O) {
  QFont Font(QString::fromStdString(O.FontName));
  Font.setStyleHint(QFont::Monospace);
  Font.setPointSize(O.FontSize);
  // With a lexer in place the control takes its fonts from the lexer's styles, so each is changed
  // there. Only family and size are replaced; bold, italic and underline of the style survive.
  if (QsciLexer* Lexer = E->lexer()) {
    for (const TLexerStyle& S : LexerStyles(*Lexer)) {
      QFont F = Lexer->font(S.Number);
      F.setFamily(Font.family());
      F.setStyleHint(QFont::Monospace);
      F.setPointSize(O.FontSize);
      Lexer->setFont(F, S.Number);
    }
    Lexer->setDefaultFont(Font);
  } else {
    E->setFont(Font);
  }
  E->setMarginsFont(Font);
  E->setTabWidth(O.TabWidth);
  E->setWrapMode(O.WordWrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
  E->setWhitespaceVisibility(O.ShowWhitespace ? QsciScintilla::WsVisible
                                              : QsciScintilla::WsInvisible);
  E->setEolVisibility(O.ShowWhitespace);
  E->setAutoIndent(O.AutoIndent);
  // Width 0 hides the line number margin.
  E->setMarginWidth(0, O.LineNumbers ? 40 : 0);
}

// Lexer styles without a setting keep the look they have, so returning one to its default takes a
// fresh lexer, which SetEditorLexer makes when Remake is set. The editor's own styles do fall back
// to their defaults here.
void ApplyStyleSettings(QsciScintilla* E, const std::vector<TStyleSetting>& Styles) {
  if (QsciLexer* Lexer = E->lexer()) {
    for (const TLexerStyle& S : LexerStyles(*Lexer)) {
      const TStyleSetting* Own = FindStyleSetting(Styles, Lexer->language(), S.Setting.Style);
      if (!Own) continue;
      Lexer->setColor(QColorOf(Own->Text), S.Number);
      Lexer->setPaper(QColorOf(Own->Background), S.Number);
      QFont F = Lexer->font(S.Number);
      F.setBold(Own->Bold);
      F.setItalic(Own->Italic);
      F.setUnderline(Own->Underline);
      Lexer->setFont(F, S.Number);
    }
  }
  for (const TStyleSetting& Default : DefaultUserStyles()) {
    const TStyleSetting* Own = FindStyleSetting(Styles, "", Default.Style);
    const TStyleSetting& S = Own ? *Own : Default;
    if (S.Style == CurrentLineStyle) {
      E->setCaretLineBackgroundColor(QColorOf(S.Background));
    } else if (S.Style == MarkedBlockStyle) {
      E->setSelectionForegroundColor(QColorOf(S.Text));
      E->setSelectionBackgroundColor(QColorOf(S.Background));
    } else if (S.Style == LineNumbersStyle) {
      E->setMarginsForegroundColor(QColorOf(S.Text));
      E->setMarginsBackgroundColor(QColorOf(S.Background));
    }
  }
  ApplyLexerProperties(E);
}

void SetEditorLexer(QsciScintilla* E, const QString& Name, const TEditorOptions& Options,
                    const std::vector<TStyleSetting>& Styles, bool Remake) {
  QsciLexer* Old = E->lexer();
  // Returning here also skips the options and styles below; to change only those, the Apply
  // functions have to be called directly.
  if (Old && LexerName(Old) == Name && !Remake) return;
  // The old colouring belongs to the editor; it goes once the new one is in place.
  QsciLexer* New = MakeLexer(Name, E);
  E->setLexer(New);
  delete Old;
  if (auto* Rules = qobject_cast<TRuleLexer*>(New)) Rules->Attach(E);
  ApplyEditorOptions(E, Options);
  ApplyStyleSettings(E, Styles);
}

// Commands without a binding in the list keep their keys, and bindings for unknown commands are
// passed over. A key the control cannot bind becomes 0, which removes the key.
void ApplyKeyBindings(QsciScintilla* E, const std::vector<TKeyBinding>& Bindings) {
  for (QsciCommand* C : E->standardCommands()->commands())
    for (const TKeyBinding& B : Bindings)
      if (B.Command == static_cast<int>(C->command())) {
        C->setKey(QsciCommand::validKey(B.Key) ? B.Key : 0);
        C->setAlternateKey(QsciCommand::validKey(B.AlternateKey) ? B.AlternateKey : 0);
      }
}

std::vector<TKeyBinding> CurrentKeyBindings(QsciScintilla* E) {
  std::vector<TKeyBinding> Bindings;
  for (const QsciCommand* C : E->standardCommands()->commands())
    Bindings.push_back({static_cast<int>(C->command()), C->key(), C->alternateKey()});
  return Bindings;
}

void IndentSelectedLines(QsciScintilla* E, bool Unindent) {
  int L1 = 0, I1 = 0, L2 = 0, I2 = 0;
  E->getSelection(&L1, &I1, &L2, &I2);
  // getSelection gives -1 when nothing is selected; the caret's line is then the one to indent.
  if (L1 < 0) {
    E->getCursorPosition(&L1, &I1);
    L2 = L1;
  } else if (L2 > L1 && I2 == 0) {
    --L2;
  }
  // Groups the lines into one step, so a single undo takes back the whole indent.
  E->beginUndoAction();
  for (int L = L1; L <= L2; ++L) Unindent ? E->unindent(L) : E->indent(L);
  E->endUndoAction();
}

bool CollapseSelectedLines(QsciScintilla* E) {
  int L1 = 0, I1 = 0, L2 = 0, I2 = 0;
  E->getSelection(&L1, &I1, &L2, &I2);
  if (L1 < 0) return false;
  if (L2 > L1 && I2 == 0) --L2;
  if (L2 <= L1) return false;
  // Drops the selection and puts the caret on the line that stays visible, before the lines below
  // it are hidden.
  E->setCursorPosition(L1, 0);
  SendSci(E, Sci::SCI_HIDELINES, static_cast<unsigned long>(L1 + 1), L2);
  E->markerAdd(L1, CollapsedMarker);
  return true;
}

void ExpandCollapsedLines(QsciScintilla* E, int Line) {
  if (!(E->markersAtLine(Line) & (1u << CollapsedMarker))) return;
  int Last = Line + 1;
  while (Last < E->lines() && !SendSci(E, Sci::SCI_GETLINEVISIBLE, static_cast<unsigned long>(Last)))
    ++Last;
  if (Last > Line + 1) SendSci(E, Sci::SCI_SHOWLINES, static_cast<unsigned long>(Line + 1), Last - 1);
  E->markerDelete(Line, CollapsedMarker);
}

void ShowAllLines(QsciScintilla* E) {
  SendSci(E, Sci::SCI_SHOWLINES, 0, std::max(0, E->lines() - 1));
  E->markerDeleteAll(CollapsedMarker);
}

std::vector<TUserRange> UserRanges(QsciScintilla* E) {
  std::vector<TUserRange> Ranges;
  std::vector<std::size_t> Open;
  const unsigned Start = 1u << UserRangeStartMarker, End = 1u << UserRangeEndMarker;
  for (int L = 0; L < E->lines(); ++L) {
    const unsigned M = E->markersAtLine(L);
    if (M & Start) {
      Ranges.push_back({L, -1, false});
      Open.push_back(Ranges.size() - 1);
    }
    if ((M & End) && !Open.empty()) {
      TUserRange& R = Ranges[Open.back()];
      Open.pop_back();
      R.Last = L;
      // Whether a range is collapsed is read from the line after its first, not from the marker,
      // so it also holds after ShowAllLines.
      R.Collapsed = R.Last > R.First && !SendSci(E, Sci::SCI_GETLINEVISIBLE, static_cast<unsigned long>(R.First + 1));
    }
  }
  // Starts that never met an end still have Last at -1 and are dropped; an end without a start was
  // passed over above.
  std::erase_if(Ranges, [](const TUserRange& R) { return R.Last < 0; });
  return Ranges;
}

std::optional<TUserRange> UserRangeAtCaret(QsciScintilla* E) {
  int Line = 0, Index = 0;
  E->getCursorPosition(&Line, &Index);
  std::optional<TUserRange> Found;
  for (const TUserRange& R : UserRanges(E))
    if (R.First <= Line && Line <= R.Last) Found = R;
  return Found;
}

bool MakeUserRange(QsciScintilla* E) {
  int L1 = 0, I1 = 0, L2 = 0, I2 = 0;
  E->getSelection(&L1, &I1, &L2, &I2);
  if (L1 < 0) return false;
  if (L2 > L1 && I2 == 0) --L2;
  // A range needs at least two lines, since its first line stays in view and there must be
  // something to hide.
  if (L2 <= L1) return false;
  E->markerAdd(L1, UserRangeStartMarker);
  E->markerAdd(L2, UserRangeEndMarker);
  E->setCursorPosition(L1, 0);
  return true;
}

namespace {

void Collapse(QsciScintilla* E, const TUserRange& R) {
  SendSci(E, Sci::SCI_HIDELINES, static_cast<unsigned long>(R.First + 1), R.Last);
  E->markerAdd(R.First, CollapsedMarker);
}

void Expand(QsciScintilla* E, const TUserRange& R) {
  SendSci(E, Sci::SCI_SHOWLINES, static_cast<unsigned long>(R.First + 1), R.Last);
  E->markerDelete(R.First, CollapsedMarker);
}

}  // namespace

void RemoveUserRange(QsciScintilla* E) {
  const std::optional<TUserRange> R = UserRangeAtCaret(E);
  if (!R) return;
  // Shows the lines while the range is still known; once its markers are gone, the range commands
  // could no longer find the hidden lines.
  Expand(E, *R);
  E->markerDelete(R->First, UserRangeStartMarker);
  E->markerDelete(R->Last, UserRangeEndMarker);
}

void CollapseUserRange(QsciScintilla* E) {
  if (const std::optional<TUserRange> R = UserRangeAtCaret(E)) {
    E->setCursorPosition(R->First, 0);
    Collapse(E, *R);
  }
}

void ExpandUserRange(QsciScintilla* E) {
  if (const std::optional<TUserRange> R = UserRangeAtCaret(E)) Expand(E, *R);
}

void CollapseOrExpandAllUserRanges(QsciScintilla* E) {
  const std::vector<TUserRange> Ranges = UserRanges(E);
  // One open range is enough to collapse them all; only when every range is collapsed are they all
  // expanded.
  const bool AnyOpen = std::any_of(Ranges.begin(), Ranges.end(), [](const TUserRange& R) { return !R.Collapsed; });
  if (AnyOpen) {
    int Line = 0, Index = 0;
    E->getCursorPosition(&Line, &Index);
    // The caret out of the lines that go out of sight.
    for (const TUserRange& R : Ranges)
      if (R.First < Line && Line <= R.Last) Line = R.First;
    E->setCursorPosition(Line, 0);
  }
  for (auto It = Ranges.rbegin(); It != Ranges.rend(); ++It) AnyOpen ? Collapse(E, *It) : Expand(E, *It);
}

// Meant to be called after a character has gone into the text. Only an ASCII word separator ends
// an abbreviation, so other characters return at once.
void AutoReplaceTyped(QsciScintilla* E, const TAutoReplaceList& List, int Typed) {
  if (Typed <= 0 || Typed >= 0x80 || !IsWordSeparator(static_cast<char>(Typed))) return;
  // A line end of two characters is reported twice: act on its last.
  if (Typed == '\r' && E->eolMode() != QsciScintilla::EolMac) return;
  const long Pos = SendSci(E, Sci::SCI_GETCURRENTPOS);
  long Line = SendSci(E, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(Pos));
  // The caret stands behind the typed separator, which is one byte long, so the word ends one
  // position earlier. After a line end the caret is already on the next line, and the word is at
  // the end of the line above.
  long End = Pos - 1;
  if (Typed == '\n' || Typed == '\r') {
    if (Line == 0) return;
    --Line;
    End = SendSci(E, Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(Line));
  }
  const long LineStart = SendSci(E, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(Line));
  if (End < LineStart) return;
  // Positions in the control count bytes, not characters, so the line is cut as UTF-8 and the
  // found start can be added to LineStart directly.
  const QByteArray Bytes = E->text(static_cast<int>(Line)).toUtf8().left(End - LineStart);
  const auto R = AutoReplacementBefore(List, std::string_view(Bytes.constData(), Bytes.size()));
  if (!R) return;
  const long Start = LineStart + static_cast<long>(R->Start);
  // Replacing through the target changes the word without selecting it, and the separator behind
  // it is left as typed.
  SendSci(E, Sci::SCI_SETTARGETSTART, static_cast<unsigned long>(Start));
  SendSci(E, Sci::SCI_SETTARGETEND, static_cast<unsigned long>(Start + static_cast<long>(R->Length)));
  E->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(R->Text.size()),
                   R->Text.c_str());
}

std::string SelectionAsRtf(QsciScintilla* E) {
  long From = SendSci(E, Sci::SCI_GETSELECTIONSTART);
  long To = SendSci(E, Sci::SCI_GETSELECTIONEND);
  const QByteArray All = E->text().toUtf8();
  // Without a selection the whole text is exported.
  if (From == To) {
    From = 0;
    To = All.size();
  }
  // The control colours text as it comes into view, so parts not yet shown may have no styles.
  // This styles the whole text before the styles are read.
  SendSci(E, Sci::SCI_COLOURISE, 0, -1);
  std::vector<uint8_t> Styles;
  int MaxStyle = 0;
  // Collects one style for each byte, so that Styles has the same length and indexes as the text
  // passed on below.
  for (long P = From; P < To; ++P) {
    const int S = static_cast<int>(SendSci(E, Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(P)));
    Styles.push_back(static_cast<uint8_t>(S));
    MaxStyle = std::max(MaxStyle, S & 0xFF);
  }
  std::vector<TRtfStyle> Table(static_cast<std::size_t>(MaxStyle) + 1);
  const QsciLexer* Lexer = E->lexer();
  for (int S = 0; S <= MaxStyle; ++S) {
    TRtfStyle& R = Table[static_cast<std::size_t>(S)];
    const QFont F = Lexer ? Lexer->font(S) : E->font();
    R.FontName = F.family().toStdString();
    // pointSize() is -1 for a font sized in pixels; 10 points are used then.
    R.PointSize = F.pointSize() > 0 ? F.pointSize() : 10;
    R.Bold = F.bold();
    R.Italic = F.italic();
    R.Underline = F.underline();
    R.Text = RgbOf(Lexer ? Lexer->color(S) : E->color());
    R.Background = RgbOf(Lexer ? Lexer->paper(S) : E->paper());
  }
  return StyledTextToRtf(std::string_view(All.constData() + From, static_cast<std::size_t>(To - From)),
                         Styles, Table);
}

}  // namespace telvo::notewell
