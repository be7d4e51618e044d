#pragma once
// The editor's main window: a multi-document frame whose documents are editor children. It opens
// files from the command line, from a later start's hand-over, from the open dialog, the recent
// files and dropped files; it saves with the Save as filter rules, inserts the statement
// templates, shows the caret, the keyword hint and the last error reported by Telvo, and hands a
// saved geometry file back to Telvo. Its editing commands (find and replace, indent, wrap, the
// colourings, auto replace, RTF copies) and the editor options are in MDIMainEditing.cpp.

#include <QColor>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>

#include <Qsci/qsciscintilla.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/TextEditor.h"
#include "notewell/AutoReplace.h"
#include "notewell/EditorSettings.h"
#include "notewell/FindReplace.h"
#include "notewell/Templates.h"

class QAction;
class QActionGroup;
class QDialog;
class QsciScintilla;
class QDockWidget;
class QTreeWidget;
class QLabel;
class QMenu;
class QTimer;

namespace telvo {
class TMRUFiles;
}

namespace telvo::notewell {

class TArrayDialogForm;
class TEditorForm;

// The multi-document area, which paints its empty background itself: a gradient from white to
// grey, and a plain grey strip as high as the tool bar at the bottom, with the logo above it.
class TClientArea : public QMdiArea {
  Q_OBJECT

 public:
  explicit TClientArea(QWidget* Parent = nullptr);
  std::function<int()> ToolBarHeight;
  // The maker's logo, drawn at the bottom left when its SHA-1 digest is LogoDigest; beside the
  // program unless set otherwise.
  std::string LogoFile;
  static constexpr const char* LogoFileName = "TelvoLogo_r105g105b105.bmp";
  static constexpr const char* LogoDigest = "D62640CDE8CDC84D9A159011288FE51A0684F422";

 protected:
  void paintEvent(QPaintEvent* Event) override;
};

class TMDIMain : public QMainWindow {
  Q_OBJECT

 public:
  // ArrayDialog: the array dialog of the run (made by the program start; kept between uses).
  explicit TMDIMain(TArrayDialogForm* ArrayDialog, QWidget* Parent = nullptr);
  ~TMDIMain() override;

  // Opens or focuses FileName and puts the caret at the position when both the line and the
  // column texts are whole numbers of 0 or more; Message then becomes the last error.
  void OpenFileAtPosition(const std::string& FileName, const std::string& LineText, int Count,
                          const std::string& Message, const std::string& ColumnText);
  // A command line handed over by a later start.
  void OpenFromCommandLine(const std::string& Text);
  // The program's own arguments (without the program), read once after the window exists.
  void OpenStartupArguments(const std::vector<std::string>& Arguments);

  TEditorForm* CreateEditorChild(const std::string& FileName, bool NewFile);
  TEditorForm* ActiveEditorChild() const;
  bool IsEditorChildActive() const { return ActiveEditorChild() != nullptr; }
  std::vector<TEditorForm*> EditorChildren() const;
  // The first child captioned exactly FileName, brought to the front; nullptr when none.
  TEditorForm* FocusChild(const std::string& FileName);
  // Opens FileName in a new child unless a child already holds it; AddToRecent as the caller says.
  void OpenOrFocus(const std::string& FileName, bool AddToRecent);

  // File commands.
  void actNewFileExecute();
  void NewActionExecute();
  void actOpenExecute();
  void actSaveExecute();
  void actSaveAsExecute();
  // Save as for Child; false when the user cancelled or the save failed.
  bool SaveChildAs(TEditorForm* Child);

  // Templates.
  void KeyWordMenuClick(const std::string& Keyword);
  void ArraySelectedBlock();
  void LayerAndColourKeyWordMenuClick();
  void Insertcolourcode1Click();
  void NewPArFileActionExecute();

  // Telvo and Formvale.
  void ErrorReportedActionExecute();
  void SaveAndReloadActionExecute();
  void OpenExtrusionModelerActionExecute();

  // Editing commands on the active child.
  void CopyAsRtf();
  void FindExecute();
  void SearchAgain();
  void ReplaceExecute();
  void IndentExecute(bool Unindent);
  void WordWrapExecute(bool On);
  void ShowNonPrintedExecute(bool On);
  void CollapseSelectedLinesExecute();
  void FullExpandExecute();
  // Gives the active child the colouring of that name ("Plain Text": none).
  void LexerMenuClick(const QString& Name);

  // Options.
  void EditorOptionsExecute();
  void SyntaxHighlightingExecute();
  void UserStylesExecute();
  void AutoReplaceExecute();
  void KeyMappingExecute();
  void LexerLibraryExecute();
  void LexerPropertiesExecute();
  // The lexer library was changed since it was read (asked about on exit).
  bool LexerLibraryChanged() const { return FLexerLibraryChanged; }
  const TEditorOptions& EditorOptions() const { return FOptions; }
  const std::vector<TStyleSetting>& StyleSettings() const { return FStyles; }
  const TAutoReplaceList& AutoReplaceList() const { return FAutoReplace; }

  // The syntax tree at the left: the ranges of the active child's text.
  QDockWidget* SyntaxTreePanel() const { return FTreePanel; }
  QTreeWidget* SyntaxTree() const { return FTree; }
  void FillSyntaxTree();
  // Selects the tree's node of the caret's range.
  void SynchronizeTree();

  // Incremental search in the active child: typed characters extend the text searched for.
  void IncrementalSearchExecute();
  bool IncrementalSearchRunning() const { return FIncSearch.Editor != nullptr; }
  // The status bar while it runs shows "Search for: " and the text; the panels return after.
  void SyntaxMemo1IncSearchChange();
  QString StatusMessage() const;

  void UpdateStatus();
  void ChildChanged();
  void AboutClick();

  const std::string& LastErrorString() const { return FLastErrorString; }
  QString StatusPanelText(int Panel) const;
  TMRUFiles& RecentFiles() { return *MRUFiles; }
  TArrayDialogForm& ArrayDialog() { return *FArrayDialog; }
  TClientArea* ClientArea() const { return FClientArea; }

  // What the dialogs and process starts do; tests put their own in place.
  std::function<std::vector<std::string>()> AskOpenFileNames;
  // The chosen save name for the proposal (folder, name, filter index); nullopt on Cancel.
  std::function<std::optional<std::string>(const std::string& Proposed, int FilterIndex)>
      AskSaveFileName;
  std::function<std::optional<QColor>()> AskColour;
  std::function<bool(TArrayDialogForm& Dialog)> ShowArrayDialog;
  // Checks the new-file items; false for none.
  std::function<bool(TNewFileItems& Items)> AskNewFileItems;
  // Shows a dialog of the editing commands modally and returns how it was closed.
  std::function<int(QDialog& Dialog)> RunDialog;
  TProgramLauncher Launcher;
  // Gives a room file to a running Telvo; False when none took it (then Telvo is started).
  std::function<bool(const std::string& RoomFile)> HandRoomToTelvo;

  // The settings folder and the files kept there.
  static std::string SettingsFolder();
  static std::string RecentFilesPath();
  static std::string AutoReplacePath();
  static std::string StylesPath();
  static std::string EditorOptionsPath();
  static std::string KeyMappingPath();
  static std::string LexerLibraryPath();

 protected:
  bool event(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void BuildMenus();
  void BuildSyntaxTree();
  void EndIncrementalSearch();
  void RunIncrementalSearch();
  void InsertText(const std::string& Text);
  QAction* AddAction(QMenu* Menu, const char* Caption, std::function<void()> Run,
                     const char* Shortcut = nullptr);
  void ApplicationActivate();
  std::string FirstFolder() const;
  void LoadSettings();
  void SaveSettings();
  void ApplyToAllEditors();
  // The Lexer menu anew from the lexer library.
  void FillLexerMenu();
  // The colourings of the open children made anew (only those named Only, when given).
  void RemakeLexers(const QString& Only = {});
  // Reads the lexer library file when there is one.
  void LoadLexerLibrary();
  // The search of the find and replace dialogs, on the active child.
  void RunSearchDialog(bool Replace);
  bool PrepareSearch(TTextSearch& Search, const TSearchOptions& Options);
  bool FindNext(QsciScintilla* Editor, const TSearchOptions& Options);
  void ReplaceNext(QsciScintilla* Editor);
  void ReplaceAll(QsciScintilla* Editor);
  void SearchNotFound();

  TClientArea* FClientArea;
  TArrayDialogForm* FArrayDialog;
  TMRUFiles* MRUFiles;
  QTimer* FStartTimer;
  std::vector<QLabel*> FPanels;
  std::string FLastErrorString;
  std::optional<std::chrono::steady_clock::time_point> FStartTime;
  TNoNameSet NoNameSet;
  std::vector<std::string> FStartArguments;
  TEditorOptions FOptions;
  std::vector<TStyleSetting> FStyles;
  TAutoReplaceList FAutoReplace;
  std::vector<TKeyBinding> FKeyBindings;
  // Settings files that were there but could not be read.
  std::vector<std::string> FUnreadSettings;
  struct TSearchState {
    std::string Pattern, Replacement;
    TSearchOptions Options;
  } FSearch;
  QAction* FWordWrapAction = nullptr;
  QAction* FShowNonPrintedAction = nullptr;
  QActionGroup* FLexerGroup = nullptr;
  QMenu* FLexerMenu = nullptr;
  QAction* FMRUItem = nullptr;
  // Where the caret was put for the last error: the message stays in the status bar until the
  // caret leaves that place.
  struct TErrorPlace {
    const TEditorForm* Child;
    int Line, Column;
  };
  std::optional<TErrorPlace> FErrorPlace;
  QDockWidget* FTreePanel = nullptr;
  QTreeWidget* FTree = nullptr;
  // The editor the tree shows (it may close meanwhile).
  QPointer<QsciScintilla> FTreeEditor;
  struct TIncSearch {
    QPointer<QsciScintilla> Editor;
    QString Text;
    long Origin = 0;
  } FIncSearch;
  // The find dialog's direction and case carry over to incremental search.
  bool FIncBackward = false;
  bool FIncCaseSensitive = false;
  bool FLexerLibraryChanged = false;
  bool FLexerLibraryRead = false;
};

}  // namespace telvo::notewell
