// The editing commands and the editor options of the main window: find and replace, Copy As RTF,
// indenting, word wrap, non-printed characters, collapsing lines, the colourings, and the dialogs
// of the Options menu with the settings files they keep.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMimeData>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/MessageDlg.h"
#include "notewell/ui/EditingDialogs.h"
#include "notewell/ui/EditorCommands.h"
#include "notewell/ui/EditorForm.h"
#include "notewell/ui/LexerDialogs.h"
#include "notewell/ui/Lexers.h"
#include "core/ui/RuleLexer.h"
#include "notewell/ui/MDIMain.h"

namespace telvo::notewell {

namespace {


// The range that a search covers and where it starts.
struct TSearchRange {
  // Byte offsets into the UTF-8 text, with End just behind the last byte covered. From always lies
  // between Begin and End: a forward search goes up from it, a backward one goes down.
  std::size_t Begin, End, From;
};

// For a text of 100 bytes with bytes 20 to 30 selected: under SelectedOnly the range is 20 to 30,
// searched from 20 forwards or from 30 backwards. With neither SelectedOnly nor EntireScope it is
// 0 to 100, searched from 30 forwards or from 20 backwards, so that a match that is still selected
// is not found again. SelectedOnly has no effect when nothing is selected.
TSearchRange SearchRange(QsciScintilla* E, std::size_t Length, const TSearchOptions& O) {
  const auto SelStart = static_cast<std::size_t>(SendSci(E, QsciScintillaBase::SCI_GETSELECTIONSTART));
  const auto SelEnd = static_cast<std::size_t>(SendSci(E, QsciScintillaBase::SCI_GETSELECTIONEND));
  TSearchRange R{0, Length, 0};
  if (O.SelectedOnly && SelStart != SelEnd) {
    R.Begin = SelStart;
    R.End = SelEnd;
  }
  // Within a selection the search always covers all of it.
  if (O.EntireScope || (O.SelectedOnly && SelStart != SelEnd))
    R.From = O.Backward ? R.End : R.Begin;
  else
    R.From = std::clamp(O.Backward ? SelStart : SelEnd, R.Begin, R.End);
  return R;
}

}  // namespace

// Settings.

void TMDIMain::LoadSettings() {
  // Missing files leave the built-in settings. A file that is there but cannot be read is not
  // written over when the window closes: what the user kept in it stays.
  FUnreadSettings.clear();
  // Take runs only after a successful read, so a file that is absent or fails leaves its member as
  // it was. The path of one that fails is kept for SaveSettings, which passes over it.
  const auto Read = [this](const std::string& Path, const std::function<void(const std::string&)>& Take) {
    std::error_code Ec;
    if (!std::filesystem::exists(Path, Ec)) return;
    std::string Text, Error;
    if (ReadSettingsFile(Path, Text, Error))
      Take(Text);
    else
      FUnreadSettings.push_back(Path);
  };
  Read(AutoReplacePath(), [this](const std::string& Text) { FAutoReplace.SetText(Text); });
  Read(StylesPath(), [this](const std::string& Text) { FStyles = ParseStyleSettings(Text); });
  Read(EditorOptionsPath(), [this](const std::string& Text) { FOptions = ParseEditorOptions(Text); });
  Read(KeyMappingPath(), [this](const std::string& Text) { FKeyBindings = ParseKeyBindings(Text); });
}

// Failures are gathered instead of stopping at the first, so that one file that cannot be written
// does not keep the others from being saved and the user sees a single message.
void TMDIMain::SaveSettings() {
  std::string Failed;
  const auto Write = [&](const std::string& Path, const std::string& Text) {
    // The paths are compared as plain strings, so LoadSettings and SaveSettings must get them from
    // the same functions.
    if (std::find(FUnreadSettings.begin(), FUnreadSettings.end(), Path) != FUnreadSettings.end())
      return;
    std::string Error;
    if (!WriteSettingsFile(Path, Text, Error)) Failed += "\r\n" + Error;
  };
  Write(AutoReplacePath(), FAutoReplace.Text());
  Write(StylesPath(), StyleSettingsText(FStyles));
  Write(EditorOptionsPath(), EditorOptionsText(FOptions));
  // Only a mapping the user made is kept: the text control's own keys need no file.
  if (!FKeyBindings.empty()) Write(KeyMappingPath(), KeyBindingsText(FKeyBindings));
  if (!Failed.empty())
    ShowMessageDlg("The editor settings could not be saved:" + Failed, TMsgDlgType::mtWarning, mbOK, 0);
}

// The dialogs that change FOptions or FStyles call this to bring the open editors in line.
// ChildChanged runs once, after the last editor has its settings, and also when no editor is open.
void TMDIMain::ApplyToAllEditors() {
  for (TEditorForm* C : EditorChildren()) {
    ApplyEditorOptions(C->Editor, FOptions);
    ApplyStyleSettings(C->Editor, FStyles);
  }
  ChildChanged();
}

// Editing.

void TMDIMain::CopyAsRtf() {
  TEditorForm* C = ActiveEditorChild();
  if (!C) return;
  QsciScintilla* E = C->Editor;
  // Created without a parent and not deleted here: the clipboard takes ownership in setMimeData.
  auto* Data = new QMimeData;
  const QByteArray Rtf = QByteArray::fromStdString(SelectionAsRtf(E));
  // The same bytes go in under both names in use for RTF, because a program that pastes may ask
  // for just one of them.
  Data->setData(QStringLiteral("text/rtf"), Rtf);
  Data->setData(QStringLiteral("application/rtf"), Rtf);
  // For programs that take plain text only. Without a selection this is the whole document.
  Data->setText(E->hasSelectedText() ? E->selectedText() : E->text());
  QApplication::clipboard()->setMimeData(Data);
}

void TMDIMain::IndentExecute(bool Unindent) {
  if (TEditorForm* C = ActiveEditorChild()) IndentSelectedLines(C->Editor, Unindent);
}

// Changes the active editor alone and leaves FOptions as it is, so the choice is not part of what
// SaveSettings writes.
void TMDIMain::WordWrapExecute(bool On) {
  if (TEditorForm* C = ActiveEditorChild())
    C->Editor->setWrapMode(On ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
  ChildChanged();
}

void TMDIMain::ShowNonPrintedExecute(bool On) {
  if (TEditorForm* C = ActiveEditorChild()) {
    // Blanks and line ends are two separate settings of the text control, so both have to follow
    // On.
    C->Editor->setWhitespaceVisibility(On ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    C->Editor->setEolVisibility(On);
  }
  ChildChanged();
}

void TMDIMain::CollapseSelectedLinesExecute() {
  if (TEditorForm* C = ActiveEditorChild()) CollapseSelectedLines(C->Editor);
}

void TMDIMain::FullExpandExecute() {
  TEditorForm* C = ActiveEditorChild();
  if (!C) return;
  QsciScintilla* E = C->Editor;
  // foldAll toggles: collapse first so that the second call opens every range.
  E->foldAll(true);
  E->foldAll(true);
  ShowAllLines(E);
}

void TMDIMain::LexerMenuClick(const QString& Name) {
  if (TEditorForm* C = ActiveEditorChild()) SetEditorLexer(C->Editor, Name, FOptions, FStyles);
  ChildChanged();
}

// Find and replace.

void TMDIMain::FindExecute() { RunSearchDialog(false); }

void TMDIMain::ReplaceExecute() { RunSearchDialog(true); }

void TMDIMain::SearchAgain() {
  TEditorForm* C = ActiveEditorChild();
  if (!C) return;
  if (FSearch.Pattern.empty()) {
    RunSearchDialog(false);
    return;
  }
  // Again from the caret over the whole text: the selection is the last match by now.
  TSearchOptions O = FSearch.Options;
  // These are cleared in a copy, so the dialog still shows the user's own choice next time. With
  // SelectedOnly left on, the search would be shut inside the last match; with EntireScope it
  // would start from the same end each time and keep finding the same match.
  O.SelectedOnly = false;
  O.EntireScope = false;
  FindNext(C->Editor, O);
}

// Cancel leaves FSearch untouched. Otherwise FSearch is filled before the chosen action starts,
// because PrepareSearch and the two replace methods take the pattern and the replacement from
// there and not from the dialog.
void TMDIMain::RunSearchDialog(bool Replace) {
  TEditorForm* C = ActiveEditorChild();
  if (!C) return;
  QsciScintilla* E = C->Editor;
  TFindReplaceDialog Dialog(Replace, this);
  // A selection within one line is what the user wants to find.
  const QString Selected = E->selectedText();
  // With no selection, or one that holds a line break, the last pattern is offered again.
  Dialog.FindEdit->setText(!Selected.isEmpty() && !Selected.contains(u'\n') && !Selected.contains(u'\r')
                               ? Selected
                               : QString::fromStdString(FSearch.Pattern));
  Dialog.FindEdit->selectAll();
  if (Dialog.ReplaceEdit) Dialog.ReplaceEdit->setText(QString::fromStdString(FSearch.Replacement));
  TSearchOptions Shown = FSearch.Options;
  // Text selected over several lines is the scope of the search.
  Shown.SelectedOnly = Selected.contains(u'\n');
  Dialog.SetOptions(Shown);
  const int Result = RunDialog(Dialog);
  if (Result == QDialog::Rejected) return;
  FSearch.Pattern = Dialog.FindEdit->text().toStdString();
  // A dialog without this field leaves the last replacement text in place for the next replace.
  if (Dialog.ReplaceEdit) FSearch.Replacement = Dialog.ReplaceEdit->text().toStdString();
  FSearch.Options = Dialog.Options();
  // Incremental search goes the dialog's way, with its case.
  FIncBackward = FSearch.Options.Backward;
  FIncCaseSensitive = FSearch.Options.CaseSensitive;
  switch (Result) {
    case TFindReplaceDialog::FindResult: FindNext(E, FSearch.Options); break;
    case TFindReplaceDialog::ReplaceResult: ReplaceNext(E); break;
    case TFindReplaceDialog::ReplaceAllResult: ReplaceAll(E); break;
    default: break;
  }
}

// Shows the error itself, so callers only have to return on false. The pattern comes from FSearch
// but the options from the caller, since SearchAgain passes a changed copy.
bool TMDIMain::PrepareSearch(TTextSearch& Search, const TSearchOptions& Options) {
  std::string Error;
  if (Search.Prepare(FSearch.Pattern, Options, Error)) return true;
  ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK, 0);
  return false;
}

void TMDIMain::SearchNotFound() {
  ShowMessageDlg("Search string '" + FSearch.Pattern + "' not found", TMsgDlgType::mtInformation,
                 mbOK, 0);
}

bool TMDIMain::FindNext(QsciScintilla* E, const TSearchOptions& Options) {
  TTextSearch Search;
  if (!PrepareSearch(Search, Options)) return false;
  // Match offsets count UTF-8 bytes and are handed to the control as positions, which needs the
  // control to hold its text as UTF-8 too. An "é" before the match counts as 2 here, while a
  // QString index would count it as 1. Text only points into Bytes, so Bytes has to outlive it.
  const QByteArray Bytes = E->text().toUtf8();
  const std::string_view Text(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
  const TSearchRange R = SearchRange(E, Text.size(), Options);
  std::optional<TTextMatch> M;
  std::string Error;
  // False means that the search itself failed; true with an empty M means that it ran and found
  // nothing. The two cases get different messages.
  if (!Search.Next(Text, R.Begin, R.End, R.From, M, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK, 0);
    return false;
  }
  if (!M) {
    SearchNotFound();
    return false;
  }
  // The selection also records where to go on: after a match at 20 to 25, SearchRange starts the
  // next search at 25 forwards or at 20 backwards.
  SendSci(E, QsciScintillaBase::SCI_SETSEL, M->Start, static_cast<long>(M->Start + M->Length));
  SendSci(E, QsciScintillaBase::SCI_SCROLLCARET);
  return true;
}

void TMDIMain::ReplaceNext(QsciScintilla* E) {
  TTextSearch Search;
  if (!PrepareSearch(Search, FSearch.Options)) return;
  const QByteArray Bytes = E->text().toUtf8();
  const std::string_view Text(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
  const TSearchRange R = SearchRange(E, Text.size(), FSearch.Options);
  std::optional<TTextMatch> M;
  std::string Error;
  if (!Search.Next(Text, R.Begin, R.End, R.From, M, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  if (!M) {
    SearchNotFound();
    return;
  }
  // Worked out before the control is changed, because the offsets in M belong to the text that was
  // searched. SCI_REPLACETARGET inserts what it gets literally, so the replacement has to be in
  // its final form here.
  const std::string New = Search.ReplacementFor(Text, *M, FSearch.Replacement);
  SendSci(E, QsciScintillaBase::SCI_SETTARGETSTART, M->Start);
  SendSci(E, QsciScintillaBase::SCI_SETTARGETEND, static_cast<long>(M->Start + M->Length));
  E->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(New.size()),
                   New.c_str());
  // The replaced text stays selected, so that the next search goes on behind it.
  SendSci(E, QsciScintillaBase::SCI_SETSEL, M->Start, static_cast<long>(M->Start + New.size()));
  SendSci(E, QsciScintillaBase::SCI_SCROLLCARET);
}

// The matches are replaced in a copy, and the changed stretch is written back in one go. An error
// or a search without a match returns before the control is touched, so the document and its undo
// history stay as they were.
void TMDIMain::ReplaceAll(QsciScintilla* E) {
  TTextSearch Search;
  if (!PrepareSearch(Search, FSearch.Options)) return;
  const QByteArray Bytes = E->text().toUtf8();
  std::string Text(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
  const TSearchRange R = SearchRange(E, Text.size(), FSearch.Options);
  // From the caret to the end of the scope (backward: from its start to the caret).
  const std::size_t Begin = FSearch.Options.Backward ? R.Begin : R.From;
  const std::size_t End = FSearch.Options.Backward ? R.From : R.End;
  std::string Error;
  const int Count = ReplaceAllMatches(Text, Begin, End, Search, FSearch.Replacement, Error);
  if (Count < 0) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  if (Count == 0) {
    SearchNotFound();
    return;
  }
  // One undo step for all of them, and the text outside the range untouched.
  const std::size_t NewEnd = End + Text.size() - static_cast<std::size_t>(Bytes.size());
  const std::string Part = Text.substr(Begin, NewEnd - Begin);
  SendSci(E, QsciScintillaBase::SCI_SETTARGETSTART, Begin);
  // The old End, not NewEnd: the control still holds the text from before the replacements.
  SendSci(E, QsciScintillaBase::SCI_SETTARGETEND, static_cast<long>(End));
  E->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(Part.size()),
                   Part.c_str());
  ShowMessageDlg(Count == 1 ? std::string("1 occurrence replaced.")
                            : std::to_string(Count) + " occurrences replaced.",
                 TMsgDlgType::mtInformation, mbOK, 0);
}

// Options.

void TMDIMain::EditorOptionsExecute() {
  TEditorOptionsDialog Dialog(FOptions, this);
  if (RunDialog(Dialog) != QDialog::Accepted) return;
  FOptions = Dialog.Options();
  ApplyToAllEditors();
}

void TMDIMain::SyntaxHighlightingExecute() {
  // The styles of the active child's colouring, else those of the geometry files.
  TEditorForm* C = ActiveEditorChild();
  QsciLexer* Lexer = C ? C->Editor->lexer() : nullptr;
  std::unique_ptr<QsciLexer> Own;
  if (!Lexer) {
    // Reached with no open child or with one that has no lexer. This lexer has no parent, so Own
    // deletes it; a lexer taken from an editor must not go into Own, as the editor goes on using
    // it.
    Own.reset(MakeLexer(LexerNames().front(), nullptr));
    Lexer = Own.get();
  }
  std::vector<TStyleSetting> Styles;
  for (const TLexerStyle& S : LexerStyles(*Lexer)) {
    // A setting in FStyles wins over the lexer's own, so the dialog opens with what the user chose
    // before.
    const TStyleSetting* Set = FindStyleSetting(FStyles, S.Setting.Lexer, S.Setting.Style);
    Styles.push_back(Set ? *Set : S.Setting);
  }
  TStylesDialog Dialog(QStringLiteral("Syntax-Highlighting: ") + LexerName(Lexer), Styles, true, this);
  if (RunDialog(Dialog) != QDialog::Accepted) return;
  // Merged in one by one instead of replacing FStyles, which also holds the styles of other lexers
  // and the user styles.
  for (const TStyleSetting& S : Dialog.Styles()) SetStyleSetting(FStyles, S);
  ApplyToAllEditors();
}

void TMDIMain::UserStylesExecute() {
  std::vector<TStyleSetting> Styles;
  for (const TStyleSetting& D : DefaultUserStyles()) {
    // User styles belong to no lexer and are filed under the empty lexer name.
    const TStyleSetting* Set = FindStyleSetting(FStyles, "", D.Style);
    Styles.push_back(Set ? *Set : D);
  }
  TStylesDialog Dialog(QStringLiteral("User Styles"), Styles, false, this);
  if (RunDialog(Dialog) != QDialog::Accepted) return;
  for (const TStyleSetting& S : Dialog.Styles()) SetStyleSetting(FStyles, S);
  ApplyToAllEditors();
}

void TMDIMain::AutoReplaceExecute() {
  TAutoReplaceDialog Dialog(FAutoReplace, this);
  if (RunDialog(Dialog) != QDialog::Accepted) return;
  FAutoReplace.SetEntries(Dialog.Entries());
}

void TMDIMain::KeyMappingExecute() {
  // The commands as the active child has them, else as a new text control has them.
  TEditorForm* C = ActiveEditorChild();
  std::unique_ptr<QsciScintilla> Own;
  QsciScintilla* E = C ? C->Editor : nullptr;
  if (!E) {
    Own = std::make_unique<QsciScintilla>();
    // Without this the dialog would show the control's built-in keys in place of the user's
    // mapping whenever no child is open.
    ApplyKeyBindings(Own.get(), FKeyBindings);
    E = Own.get();
  }
  std::vector<TKeyMappingDialog::TCommand> Commands;
  const std::vector<TKeyBinding> Current = CurrentKeyBindings(E);
  const QList<QsciCommand*>& List = E->standardCommands()->commands();
  // The two lists are matched by index, so CurrentKeyBindings must return one binding for each
  // standard command, in the order of this list.
  for (int I = 0; I < List.size(); ++I)
    Commands.push_back({List[I]->description(), Current[static_cast<std::size_t>(I)]});
  TKeyMappingDialog Dialog(Commands, this);
  if (RunDialog(Dialog) != QDialog::Accepted) return;
  FKeyBindings = Dialog.Bindings();
  // Each text control has a command set of its own, so the new keys have to be given to every open
  // editor.
  for (TEditorForm* Child : EditorChildren()) ApplyKeyBindings(Child->Editor, FKeyBindings);
}

}  // namespace telvo::notewell

namespace telvo::notewell {

void TMDIMain::LexerLibraryExecute() {
  TLexerLibraryDialog Dialog(LexerLibrary(), this);
  if (RunDialog(Dialog) != QDialog::Accepted) return;
  // A reference into Dialog, so it is valid only as long as the dialog exists.
  const TLexerLibrary& Changed = Dialog.Library();
  // OK without a change ends here: the library is not marked as changed and no lexer is remade.
  if (Changed == LexerLibrary()) return;
  SetLexerLibrary(Changed);
  FLexerLibraryChanged = true;
  FillLexerMenu();
  RemakeLexers();
}

namespace {

// A text the text control writes into a buffer of the length it first reports.
QByteArray SciText(QsciScintilla* E, unsigned int Msg, const char* Key = nullptr) {
  // With a null buffer the control only reports the length, which does not count the closing null
  // byte. For a text of 5 bytes the buffer gets 6, and truncate then takes the last one off again.
  // Without a Key the message is sent in its form that takes no name.
  const long Length = Key ? E->SendScintilla(Msg, Key, static_cast<const char*>(nullptr))
                          : E->SendScintilla(Msg, 0UL, static_cast<void*>(nullptr));
  if (Length <= 0) return {};
  QByteArray Buffer(static_cast<int>(Length) + 1, '\0');
  if (Key)
    E->SendScintilla(Msg, Key, Buffer.data());
  else
    E->SendScintilla(Msg, 0UL, static_cast<void*>(Buffer.data()));
  Buffer.truncate(static_cast<int>(Length));
  return Buffer;
}

}  // namespace

void TMDIMain::LexerPropertiesExecute() {
  TEditorForm* C = ActiveEditorChild();
  if (!C || !C->Editor->lexer()) return;
  QsciScintilla* E = C->Editor;
  const QString Name = LexerName(E->lexer());
  // A copy, so that Cancel leaves the library in use unchanged. D points into this copy, and its
  // changes take effect only through SetLexerLibrary below.
  TLexerLibrary Library = LexerLibrary();
  TLexerDefinition* D = Library.Find(Name.toStdString());
  if (!D) return;
  std::vector<TLexerPropertiesDialog::TProperty> Properties;
  if (qobject_cast<TRuleLexer*>(E->lexer())) {
    // For a rule lexer the list comes from the definition. "fold" is put first even when the
    // definition does not have it, then shown as 1, and the loop leaves it out so that it does not
    // appear twice.
    Properties.push_back({"fold", "Fold the lexer's ranges: 1 yes, 0 no", D->Property("fold", "1")});
    for (const auto& [Key, Value] : D->Properties)
      if (Key != "fold") Properties.push_back({Key, "", Value});
  } else {
    // The text control's lexer names its own properties.
    for (const QByteArray& Key : SciText(E, QsciScintillaBase::SCI_PROPERTYNAMES).split('\n')) {
      if (Key.isEmpty()) continue;
      const QByteArray Description = SciText(E, QsciScintillaBase::SCI_DESCRIBEPROPERTY, Key.constData());
      // What the control currently uses serves as the fallback: a value stored in the definition
      // is shown before it.
      const QByteArray Value = SciText(E, QsciScintillaBase::SCI_GETPROPERTY, Key.constData());
      Properties.push_back({Key.toStdString(), Description.toStdString(),
                            D->Property(Key.toStdString(), Value.toStdString())});
    }
  }
  TLexerPropertiesDialog Dialog(Name, Properties, this);
  if (RunDialog(Dialog) != QDialog::Accepted) return;
  const auto Values = Dialog.Values();
  // Values and Properties are matched by index. A value is stored if the user changed it or if the
  // definition already had one; a value that merely came from the control and was left alone stays
  // out of the definition.
  for (std::size_t I = 0; I < Values.size() && I < Properties.size(); ++I)
    if (Values[I].second != Properties[I].Value || !D->Property(Values[I].first).empty())
      D->SetProperty(Values[I].first, Values[I].second);
  if (Library == LexerLibrary()) return;
  SetLexerLibrary(Library);
  FLexerLibraryChanged = true;
  // Every open child of that colouring.
  RemakeLexers(Name);
}

}  // namespace telvo::notewell
