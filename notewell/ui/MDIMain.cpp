/*
 * Runs the editor's main window: a frame of child windows, one per file, with menus, tool bar,
 * status panels and syntax tree. Files arrive from the Open dialog, the recent list, a drop, the
 * startup arguments or a later start's command line, and end up in CreateEditorChild unless a
 * child already shows them. Commands act on the child that ActiveEditorChild finds when they run,
 * and caret or text changes come back through UpdateStatus. A child's window title holds its file
 * name, and both searching for open files and saving rely on that. Settings are written only once
 * closeEvent can no longer be cancelled.
 */
#include "notewell/ui/MDIMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMdiSubWindow>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/MdiArrangement.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/UiHelpers.h"
#include "notewell/CommandLine.h"
#include "notewell/EditorFiles.h"
#include "notewell/FileFilters.h"
#include "notewell/ParLexer.h"
#include "notewell/Version.h"
#include "notewell/ui/EditorCommands.h"
#include "notewell/ui/EditorDialogs.h"
#include "notewell/ui/EditorForm.h"
#include "notewell/ui/EditorToolBarIcons.h"
#include "notewell/ui/Lexers.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "shell/InstanceHandOver.h"
#include "shell/ProgramDocuments.h"
#include "setup/FileKinds.h"
#include "shell/RecentFiles.h"

namespace telvo::notewell {

namespace fs = std::filesystem;

namespace {

// Index into FPanels: the fourth panel, the one that takes the spare width. Keyword hints, command
// hints and the last error share it, so whichever is written last is seen.
constexpr int HintPanel = 3;

// Qt wants patterns separated by blanks and in brackets after the description. "Rooms" with
// "*.par;*.sur" becomes "Rooms (*.par *.sur)"; a description that already ends in that bracket is
// returned as it is, so the list is not shown twice.
QString QtFilter(const TFileFilter& F) {
  QString Patterns = QString::fromStdString(F.Pattern);
  Patterns.replace(u';', u' ');
  const QString Description = QString::fromStdString(F.Description);
  if (Description.endsWith(QStringLiteral("(") + Patterns + QStringLiteral(")"))) return Description;
  return Description + QStringLiteral(" (") + Patterns + QStringLiteral(")");
}

QStringList QtFilters(const std::vector<TFileFilter>& Filters) {
  QStringList L;
  for (const TFileFilter& F : Filters) L << QtFilter(F);
  return L;
}

// A program beside this one, else the one on PATH.
std::string SiblingProgram(const std::string& Name) {
  // The folder and the name are joined without a separator, so ProgramFolder has to end in one.
  const std::string Beside = platform::ProgramFolder() + Name;
  return platform::ProgramExists(Beside) ? Beside : Name;
}

// The error code overload makes an unreadable path count as missing instead of throwing. Folders
// and the empty name are no files either.
bool FileExists(const std::string& Name) {
  std::error_code Ec;
  return !Name.empty() && fs::is_regular_file(Name, Ec);
}

// A name that Save can use as it is: a file with a folder, not a new untitled one.
bool NeedsSaveAs(const std::string& FileName) {
  // "NoName3.Par" matches in any case, and "Untitled" is caught because it is not absolute. A
  // saved "/home/rooms/noname3.par" passes, since the whole path is compared and starts with a
  // slash.
  return AsciiUpperCase(FileName).starts_with("NONAME") || !fs::path(FileName).is_absolute();
}

}  // namespace

TClientArea::TClientArea(QWidget* Parent)
    : QMdiArea(Parent), LogoFile(platform::ProgramFolder() + LogoFileName) {
  // Scrolling paints the whole background anew.
  const auto Repaint = [this] { viewport()->update(); };
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, Repaint);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, Repaint);
}

void TClientArea::paintEvent(QPaintEvent* /*Event*/) {
  // The whole area each time, so the gradient never scrolls with the children.
  QPainter P(viewport());
  // From top to bottom: the gradient, the logo, then a strip as high as the tool bar. With H 800,
  // T 40 and a logo 100 high, the gradient covers 0 to 660, grey fills the 140 below it, and the
  // logo is drawn at 660, leaving 40 grey beneath.
  const int W = viewport()->width();
  const int H = viewport()->height();
  // The function is unset until the main window's constructor assigns it; the strip then has no
  // height.
  const int T = ToolBarHeight ? ToolBarHeight() : 0;
  // The maker's logo only when it is the expected picture, not any file of that name.
  QImage Logo;
  if (!LogoFile.empty() && FileSHA1Hex(LogoFile) == LogoDigest) Logo.load(QString::fromStdString(LogoFile));
  // A missing or different logo file leaves the picture null, so the gradient reaches down to the
  // strip.
  const int h = Logo.isNull() ? 0 : Logo.height();
  const TRgb White{255, 255, 255}, Grey{105, 105, 105};
  for (const TGradientBand& B : GradientBands(White, Grey, 0, H - T - h))
    P.fillRect(QRect(0, B.Top, W, B.Bottom - B.Top), QColor(B.Red, B.Green, B.Blue));
  P.fillRect(QRect(0, H - T - h, W, T + h), QColor(105, 105, 105));
  if (!Logo.isNull()) P.drawImage(QPoint(0, H - T - h), Logo);
}

// The order of the steps below matters: settings and the built-in library come before the menus
// that show them, the tree before the View menu, and the first ChildChanged after everything it
// updates.
TMDIMain::TMDIMain(TArrayDialogForm* ArrayDialog, QWidget* Parent)
    : QMainWindow(Parent),
      FClientArea(new TClientArea(this)),
      FArrayDialog(ArrayDialog),
      MRUFiles(new TMRUFiles(this)),
      FStartTimer(new QTimer(this)) {
  setObjectName(QStringLiteral("MDIMain"));
  setWindowTitle(QString::fromStdString(EditorTitle()));
  setCentralWidget(FClientArea);
  // Without this Qt sends the window no drag or drop events.
  setAcceptDrops(true);
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    setGeometry(Screen->availableGeometry());

  // Dialogs and program starts go through function members, so a caller can put its own in place
  // of these defaults. They are called without a check and must not be empty, except
  // HandRoomToTelvo: if that one is empty, a new Telvo is started.
  Launcher = [](const std::vector<std::string>& Argv) {
    return platform::StartDetachedProcess(Argv);
  };
  HandRoomToTelvo = [](const std::string& RoomFile) { return HandRoomToRunningTelvo(RoomFile); };
  AskOpenFileNames = [this] {
    std::vector<std::string> Names;
    QFileDialog Dialog(this, QStringLiteral("Assign file to edit"), QString::fromStdString(FirstFolder()),
                       QtFilters(OpenFileFilters()).join(QStringLiteral(";;")));
    Dialog.setFileMode(QFileDialog::ExistingFiles);
    Dialog.setDefaultSuffix(QStringLiteral("Par"));
    // The room's picture beside the file list.
    AddPicturePreview(Dialog, OpenDialogPreviewPicture);
    // Cancel returns the empty list, so actOpenExecute opens nothing.
    if (Dialog.exec() != QDialog::Accepted) return Names;
    for (const QString& N : Dialog.selectedFiles()) Names.push_back(N.toStdString());
    return Names;
  };
  // Asks for a file name, starting from Proposed and the filter at FilterIndex in SaveFileFilters.
  // An empty result means the user cancelled, and SaveChildAs then saves nothing.
  AskSaveFileName = [this](const std::string& Proposed,
                           int FilterIndex) -> std::optional<std::string> {
    QFileDialog Dialog(this, QStringLiteral("Save file"));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The handler below changes the file name and suffix while the dialog is open, which Qt's own
    // dialog supports.
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList Filters = QtFilters(SaveFileFilters());
    Dialog.setNameFilters(Filters);
    Dialog.selectNameFilter(Filters.value(FilterIndex));
    const fs::path P(Proposed);
    if (P.has_parent_path()) Dialog.setDirectory(QString::fromStdString(P.parent_path().string()));
    Dialog.selectFile(QString::fromStdString(P.filename().string()));
    // Choosing another file type adapts the name already typed. The position in Filters also
    // serves as the index into SaveFileFilters, because QtFilters keeps the order and makes
    // exactly one entry per filter.
    connect(&Dialog, &QFileDialog::filterSelected, &Dialog, [&Dialog, Filters](const QString& F) {
      const int I = static_cast<int>(Filters.indexOf(F));
      if (I < 0) return;
      const QStringList Selected = Dialog.selectedFiles();
      const std::string Current = Selected.isEmpty() ? std::string() : Selected.first().toStdString();
      std::string Suffix;
      const std::string Name = NameForFilter(SaveFileFilters()[static_cast<std::size_t>(I)], Current, Suffix);
      Dialog.setDefaultSuffix(QString::fromStdString(Suffix));
      Dialog.selectFile(QString::fromStdString(Name));
    });
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Dialog.selectedFiles().first().toStdString();
  };
  AskColour = [this]() -> std::optional<QColor> {
    const QColor C = QColorDialog::getColor(Qt::white, this);
    if (!C.isValid()) return std::nullopt;
    return C;
  };
  ShowArrayDialog = [](TArrayDialogForm& Dialog) {
    Dialog.exec();
    return true;
  };
  AskNewFileItems = [this](TNewFileItems& Items) {
    TSelectionsForm Form(this);
    Form.setWindowTitle(QStringLiteral("Template: Items to include in the .par file."));
    const auto& Captions = NewFileItemCaptions();
    Form.SetNumberOfCheckBoxes(static_cast<int>(Captions.size()));
    for (std::size_t I = 0; I < Captions.size(); ++I)
      Form.CheckBoxArray[I]->setText(QString::fromStdString(Captions[I]));
    Form.SetWidth(500);
    Form.exec();
    // The pointers must stand in the order of NewFileItemCaptions, and there must be one for each
    // caption: a new caption needs a new entry here at the same position. The boxes are read
    // however the form was closed.
    bool* Flags[] = {&Items.DefaultLayers, &Items.NumbOffSet, &Items.MReset,
                     &Items.MTranslate,    &Items.Unit,       &Items.CoordSys};
    for (std::size_t I = 0; I < Captions.size(); ++I)
      *Flags[I] = Form.CheckBoxArray[I]->isChecked();
    return Form.AnySelected();
  };

  RunDialog = [](QDialog& Dialog) { return Dialog.exec(); };

  // Every window starts from the built-in colourings; the library file is read when it shows.
  SetLexerLibrary(BuiltInLexerLibrary());
  LoadSettings();
  // Must run before BuildMenus, which takes the tree panel's own show and hide action into the
  // View menu.
  BuildSyntaxTree();
  BuildMenus();

  // The panels show, in this order, the caret position, the modified state, insert or overwrite,
  // and the hint. Only the one of width 50 gets a stretch factor, so it grows with the window
  // while the other three keep their size.
  for (int Width : {100, 100, 100, 50}) {
    auto* Panel = new QLabel(this);
    Panel->setMinimumWidth(Width);
    statusBar()->addWidget(Panel, Width == 50 ? 1 : 0);
    FPanels.push_back(Panel);
  }

  // Recent files: entries whose file is gone are dropped.
  if (FileExists(RecentFilesPath())) MRUFiles->LoadFromFile(RecentFilesPath());
  // Runs from the end, because removing an entry moves up those behind it: going forward, the
  // entry after a removed one would be skipped. The name is copied so that it outlives its entry.
  for (int I = MRUFiles->Count() - 1; I >= 0; --I) {
    const std::string Name = MRUFiles->Files()[static_cast<std::size_t>(I)];
    if (!FileExists(Name)) MRUFiles->Remove(Name);
  }
  // A file that is already open is brought to the front instead of being opened twice.
  MRUFiles->OnClick = [this](TMRUFiles*, const std::string& FileName) {
    if (!FocusChild(FileName)) CreateEditorChild(FileName, false);
  };

  // W is null when no child is active any more, for example after the last one closed;
  // ChildChanged must run then too, to disable the Lexer menu. A child that becomes active also
  // checks whether its file changed on disk.
  connect(FClientArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* W) {
    ChildChanged();
    if (W) {
      if (auto* Child = qobject_cast<TEditorForm*>(W->widget())) Child->CheckFileChanged();
    }
  });
  // Coming back from another program is the moment when the active file may have been changed
  // there.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState S) {
    if (S == Qt::ApplicationActive) ApplicationActivate();
  });
  // Read at each paint rather than stored, so the background follows the bar's current height;
  // without a bar it is 0.
  FClientArea->ToolBarHeight = [this] {
    const auto Bars = findChildren<QToolBar*>();
    return Bars.isEmpty() ? 0 : Bars.first()->height();
  };

  // Opening the startup file waits for this timer, so it happens from the running event loop and
  // not while the window is still being set up. OpenStartupArguments stores the arguments and
  // starts it.
  FStartTimer->setSingleShot(true);
  FStartTimer->setInterval(50);
  connect(FStartTimer, &QTimer::timeout, this, [this] {
    const TOpenRequest R = StartupOpenRequest(FStartArguments);
    OpenFileAtPosition(R.FileName, R.LineText, R.Count, R.Message, R.ColumnText);
  });
  // Sets the state for an empty frame: Lexer menu and Save are disabled.
  ChildChanged();
}

TMDIMain::~TMDIMain() {
  // Closing the children while the window goes activates others: nothing of this window may
  // answer by then.
  disconnect(FClientArea, nullptr, this, nullptr);
  disconnect(qApp, nullptr, this, nullptr);
}

// The paths below all lie in this folder. It may not exist yet on a first run; closeEvent creates
// it before anything is written.
std::string TMDIMain::SettingsFolder() { return platform::CommonAppDataFolder(); }

std::string TMDIMain::RecentFilesPath() { return SettingsFolder() + "/Notewell.mru"; }

std::string TMDIMain::AutoReplacePath() { return SettingsFolder() + "/Notewell.ari"; }

std::string TMDIMain::StylesPath() { return SettingsFolder() + "/Notewell.ecs"; }

std::string TMDIMain::EditorOptionsPath() { return SettingsFolder() + "/Notewell.options"; }

std::string TMDIMain::KeyMappingPath() { return SettingsFolder() + "/Notewell.keys"; }

std::string TMDIMain::LexerLibraryPath() { return SettingsFolder() + "/" + LexerLibraryFileName; }

// Where file dialogs start: the folder of the first recent file, else the user's "rooms" folder if
// there is one, else the documents folder. SaveChildAs also places files without a folder here.
std::string TMDIMain::FirstFolder() const {
  if (MRUFiles->Count() > 0) return fs::path(MRUFiles->Files().front()).parent_path().string();
  const std::string Rooms = platform::UserFolder() + "rooms";
  std::error_code Ec;
  return fs::is_directory(Rooms, Ec) ? Rooms : platform::DocumentsFolder();
}

// Adds a command to Menu, which owns it. The checked state that triggered sends along is dropped,
// so commands that need it, like word wrap, are connected by hand. Shortcut may be nullptr for
// none.
QAction* TMDIMain::AddAction(QMenu* Menu, const char* Caption, std::function<void()> Run,
                             const char* Shortcut) {
  QAction* A = Menu->addAction(QString::fromUtf8(Caption));
  if (Shortcut) A->setShortcut(QKeySequence(QString::fromLatin1(Shortcut)));
  connect(A, &QAction::triggered, this, [Run = std::move(Run)] { Run(); });
  return A;
}

// Creates each command once as a menu action, then lets the tool bar share the same actions, so
// enabling or checking one shows in both places. The tool bar's icons are matched by object name,
// which is why the names are given before GiveEditorToolBarIcons is called.
void TMDIMain::BuildMenus() {
  // Wraps an editor command so that the child is looked up at the click, not now while there is
  // none. Without an active child the command does nothing.
  const auto OnEditor = [this](std::function<void(QsciScintilla*)> F) {
    return [this, F = std::move(F)] {
      if (TEditorForm* C = ActiveEditorChild()) F(C->Editor);
    };
  };

  QMenu* File = menuBar()->addMenu(QStringLiteral("File"));
  QAction* New = AddAction(File, "&New", [this] { actNewFileExecute(); }, "Ctrl+N");
  QAction* Open = AddAction(File, "&Open ...", [this] { actOpenExecute(); }, "Ctrl+O");
  QAction* Save = AddAction(File, "&Save", [this] { actSaveExecute(); }, "Ctrl+S");
  // UpdateStatus finds the action by this name to enable and disable it, and the icon table uses
  // the same name.
  Save->setObjectName(QStringLiteral("actSave"));
  AddAction(File, "S&ave as ...", [this] { actSaveAsExecute(); });
  AddAction(File, "E&xit", [this] { close(); });
  File->addSeparator();
  FMRUItem = AddAction(File, "Clear most recently used files", [this] { MRUFiles->Clear(); });
  MRUFiles->SetMenuItem(FMRUItem);

  QMenu* Edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  QAction* Undo = AddAction(Edit, "&Undo", OnEditor([](QsciScintilla* E) { E->undo(); }), "Ctrl+Z");
  QAction* Redo = AddAction(Edit, "&Redo", OnEditor([](QsciScintilla* E) { E->redo(); }), "Ctrl+Y");
  QAction* Copy = AddAction(Edit, "&Copy", OnEditor([](QsciScintilla* E) { E->copy(); }));
  QAction* Cut = AddAction(Edit, "Cu&t", OnEditor([](QsciScintilla* E) { E->cut(); }));
  QAction* Paste = AddAction(Edit, "&Paste", OnEditor([](QsciScintilla* E) { E->paste(); }));
  QAction* Delete =
      AddAction(Edit, "&Delete", OnEditor([](QsciScintilla* E) { E->removeSelectedText(); }));
  AddAction(Edit, "Copy As RTF", [this] { CopyAsRtf(); });
  QAction* Find = AddAction(Edit, "&Find...", [this] { FindExecute(); }, "Ctrl+F");
  AddAction(Edit, "Search Again", [this] { SearchAgain(); }, "F3");
  QAction* Replace = AddAction(Edit, "&Replace ...", [this] { ReplaceExecute(); }, "Ctrl+R");
  AddAction(Edit, "Select &All", OnEditor([](QsciScintilla* E) { E->selectAll(); }), "Ctrl+A");
  AddAction(Edit, "Incremental search", [this] { IncrementalSearchExecute(); }, "Ctrl+I")
      ->setObjectName(QStringLiteral("IncrementalSearchAction"));

  QMenu* View = menuBar()->addMenu(QStringLiteral("View"));
  AddAction(View, "Full Expand", [this] { FullExpandExecute(); });
  AddAction(View, "Full Collapse", OnEditor([](QsciScintilla* E) { E->foldAll(true); }));
  AddAction(View, "Collapse Selected Lines", [this] { CollapseSelectedLinesExecute(); });
  AddAction(View, "Synchronize Tree", [this] { SynchronizeTree(); });
  QAction* ShowTree = FTreePanel->toggleViewAction();
  ShowTree->setText(QStringLiteral("Syntax Tree"));
  View->addAction(ShowTree);

  QMenu* Keyword = menuBar()->addMenu(QStringLiteral("Keyword"));
  // Items naming the same submenu share one menu. The map gives a null pointer for a name not seen
  // before, and the reference lets the new menu be stored right in the map, so submenus appear in
  // the order of their first item.
  std::map<std::string, QMenu*> Submenus;
  for (const TKeywordMenuItem& Item : KeywordMenuItems()) {
    QMenu* Menu = Keyword;
    if (*Item.Submenu) {
      QMenu*& Sub = Submenus[Item.Submenu];
      if (!Sub) Sub = Keyword->addMenu(QString::fromUtf8(Item.Submenu));
      Menu = Sub;
    }
    // Copied into a string of its own, which the action's lambda keeps for later clicks.
    const std::string Text = Item.Keyword;
    AddAction(Menu, Item.Caption, [this, Text] { KeyWordMenuClick(Text); });
  }
  Keyword->addSeparator();
  AddAction(Keyword, "Array selected block", [this] { ArraySelectedBlock(); });
  AddAction(Keyword, "Layer and colour", [this] { LayerAndColourKeyWordMenuClick(); });

  FLexerMenu = menuBar()->addMenu(QStringLiteral("Lexer"));
  // Must exist before FillLexerMenu, which empties and refills it.
  FLexerGroup = new QActionGroup(this);
  FillLexerMenu();

  QMenu* Options = menuBar()->addMenu(QStringLiteral("Options"));
  AddAction(Options, "&Editor Options", [this] { EditorOptionsExecute(); });
  AddAction(Options, "&Syntax-Highlighting", [this] { SyntaxHighlightingExecute(); });
  AddAction(Options, "&Lexer Properties", [this] { LexerPropertiesExecute(); });
  AddAction(Options, "&Lexer Library", [this] { LexerLibraryExecute(); });
  AddAction(Options, "&Key Mapping", [this] { KeyMappingExecute(); });
  AddAction(Options, "&User Styles", [this] { UserStylesExecute(); });
  AddAction(Options, "&Auto Replace", [this] { AutoReplaceExecute(); });

  QMenu* Tools = menuBar()->addMenu(QStringLiteral("Tools"));
  AddAction(Tools, "Insert colour code", [this] { Insertcolourcode1Click(); });

  QMenu* Window = menuBar()->addMenu(QStringLiteral("Window"));
  AddAction(Window, "&Cascade", [this] { FClientArea->cascadeSubWindows(); });
  AddAction(Window, "Tile &Horizontally", [this] { TileMdiChildren(FClientArea, Qt::Horizontal); });
  AddAction(Window, "&Tile Vertically", [this] { TileMdiChildren(FClientArea, Qt::Vertical); });
  AddAction(Window, "&Minimize All", [this] {
    for (QMdiSubWindow* W : FClientArea->subWindowList()) W->showMinimized();
  });
  AddAction(Window, "&Arrange", [this] { ArrangeMinimizedMdiChildren(FClientArea); });

  QMenu* Help = menuBar()->addMenu(QStringLiteral("Help"));
  // There is no help file yet: the help commands show the Quick Start Guide.
  QAction* Contents = AddAction(Help, "&Contents", [] { ShowQuickStartGuide(); });
  AddAction(Help, "Topic lookup", [] { ShowQuickStartGuide(); }, "F1");
  AddAction(Help, "About ...", [this] { AboutClick(); });

  // This menu and the Editing menu are not added to the menu bar. They only own actions that
  // appear on the tool bar, and the window deletes them.
  QMenu* Telvo = new QMenu(QStringLiteral("TelvoSpecific"), this);
  QAction* NewPar = AddAction(Telvo, "New Parametric file", [this] { NewPArFileActionExecute(); });
  QAction* Formvale =
      AddAction(Telvo, "Open Formvale", [this] { OpenExtrusionModelerActionExecute(); });
  QAction* LastError = AddAction(Telvo, "Show last error reported by Telvo",
                                 [this] { ErrorReportedActionExecute(); });
  QAction* Reload =
      AddAction(Telvo, "Save and reload in Telvo", [this] { SaveAndReloadActionExecute(); });

  // Commands of the tool bar only.
  QMenu* Editing = new QMenu(QStringLiteral("Editing"), this);
  QAction* Unindent = AddAction(Editing, "Unindent", [this] { IndentExecute(true); });
  QAction* Indent = AddAction(Editing, "Indent", [this] { IndentExecute(false); });
  FWordWrapAction = Editing->addAction(QStringLiteral("Word wrap"));
  FShowNonPrintedAction = Editing->addAction(QStringLiteral("Show non printed characters"));
  for (QAction* A : {FWordWrapAction, FShowNonPrintedAction}) A->setCheckable(true);
  // The counterpart of OnEditor for the range commands, which are passed as plain function
  // pointers.
  const auto OnRange = [this](void (*F)(QsciScintilla*)) {
    return [this, F] {
      if (TEditorForm* C = ActiveEditorChild()) F(C->Editor);
    };
  };
  QAction* RangeMake = AddAction(Editing, "Make user range from selection",
                                 OnRange([](QsciScintilla* E) { MakeUserRange(E); }));
  QAction* RangeRemove = AddAction(Editing, "Remove user range", OnRange(RemoveUserRange));
  QAction* RangeCollapse = AddAction(Editing, "Collapse user range", OnRange(CollapseUserRange));
  QAction* RangeExpand = AddAction(Editing, "Expand user range", OnRange(ExpandUserRange));
  QAction* RangeAll =
      AddAction(Editing, "Collapse or expand all user ranges", OnRange(CollapseOrExpandAllUserRanges));
  // Shown as the tool bar has them, without a command behind them.
  QAction* Preview = Editing->addAction(QStringLiteral("Preview..."));
  QAction* Print = Editing->addAction(QStringLiteral("&Print"));
  QAction* IncSearchButton = Editing->addAction(QStringLiteral("Incremental Search"));
  for (QAction* A : {Preview, Print, IncSearchButton}) A->setEnabled(false);
  // Connected to triggered, not toggled: ChildChanged sets the check marks to match the active
  // child, and that must not run the command.
  connect(FWordWrapAction, &QAction::triggered, this, [this](bool On) { WordWrapExecute(On); });
  connect(FShowNonPrintedAction, &QAction::triggered, this,
          [this](bool On) { ShowNonPrintedExecute(On); });

  const std::pair<QAction*, const char*> Named[] = {
      {NewPar, "NewParFileAction"}, {New, "actNewFile"},         {Formvale, "OpenFormvaleAction"},
      {Open, "actOpen"},            {Undo, "actUndo"},           {Redo, "actRedo"},
      {Copy, "actCopy"},            {Cut, "actCut"},             {Paste, "actPaste"},
      {Delete, "actDelete"},        {Unindent, "actUnindent"},   {Indent, "actIndent"},
      {Find, "actFind"},            {Replace, "actReplace"},     {FWordWrapAction, "actWordWrap"},
      {FShowNonPrintedAction, "actShowNonPrinted"},              {Contents, "actHelpContents"},
      {LastError, "ErrorReportedAction"},                        {Reload, "SaveAndReloadAction"},
      {Preview, "actPreview"}, {Print, "actPrint"}, {IncSearchButton, "actIncrementalSearch"},
      {RangeMake, "actUserRangeMake"}, {RangeRemove, "actUserRangeRemove"},
      {RangeCollapse, "actUserRangeCollapse"}, {RangeExpand, "actUserRangeExpand"},
      {RangeAll, "actUserRangeAll"}};
  for (const auto& [A, Name] : Named) A->setObjectName(QString::fromLatin1(Name));

  QToolBar* Bar = addToolBar(QStringLiteral("Tools"));
  Bar->setObjectName(QStringLiteral("ToolBar"));
  for (QAction* A : {NewPar, New, Formvale, Open, Save, Preview, Print})
    Bar->addAction(A);
  Bar->addSeparator();
  for (QAction* A : {Undo, Redo, Copy, Cut, Paste, Delete}) Bar->addAction(A);
  Bar->addSeparator();
  for (QAction* A : {Unindent, Indent, Find, Replace, IncSearchButton, FWordWrapAction,
                     FShowNonPrintedAction})
    Bar->addAction(A);
  Bar->addSeparator();
  for (QAction* A : {RangeMake, RangeRemove, RangeCollapse, RangeExpand, RangeAll}) Bar->addAction(A);
  Bar->addSeparator();
  for (QAction* A : {Contents, LastError, Reload}) Bar->addAction(A);
  GiveEditorToolBarIcons(Bar);
  // Every command's hint: its caption, shown in the hint panel while the pointer is on it.
  for (QAction* A : findChildren<QAction*>())
    if (A->statusTip().isEmpty() && !A->text().isEmpty()) A->setStatusTip(QString(A->text()).remove(QLatin1Char('&')));
  // Needs the actions' tips and so follows the loop above. That loop removes the "&" that marks
  // the access key, turning "S&ave as ..." into "Save as ...".
  for (QToolButton* B : Bar->findChildren<QToolButton*>())
    if (B->defaultAction()) B->setStatusTip(B->defaultAction()->statusTip());
}

// Returning true ends the event here, so QMainWindow does not show the tip as a status bar
// message. When the pointer leaves a command Qt sends an empty tip, which clears the panel.
bool TMDIMain::event(QEvent* Event) {
  // Hints go to the hint panel, not over the whole status bar (which holds a running search).
  if (Event->type() == QEvent::StatusTip) {
    FPanels[HintPanel]->setText(static_cast<QStatusTipEvent*>(Event)->tip());
    return true;
  }
  return QMainWindow::event(Event);
}

// Qt reports no active child while the main window itself is not active, for instance behind a
// dialog. The current child is used then, so commands and the startup file still find their
// editor. The result is nullptr if there is no child.
TEditorForm* TMDIMain::ActiveEditorChild() const {
  QMdiSubWindow* W = FClientArea->activeSubWindow();
  if (!W) W = FClientArea->currentSubWindow();
  return W ? qobject_cast<TEditorForm*>(W->widget()) : nullptr;
}

std::vector<TEditorForm*> TMDIMain::EditorChildren() const {
  std::vector<TEditorForm*> Children;
  for (QMdiSubWindow* W : FClientArea->subWindowList())
    if (auto* C = qobject_cast<TEditorForm*>(W->widget())) Children.push_back(C);
  return Children;
}

// Opens FileName in a new child and makes it the active one. A file that does not exist is not an
// error: the child becomes a new file of that name. Returns nullptr only if an existing file
// cannot be loaded. It does not look for a child that already shows the file; callers do that with
// FocusChild.
TEditorForm* TMDIMain::CreateEditorChild(const std::string& FileName, bool NewFile) {
  auto* Child = new TEditorForm;
  Child->OnSaveAs = [this](TEditorForm* C) { return SaveChildAs(C); };
  Child->OnCaretMoved = [this] { UpdateStatus(); };
  if (NewFile || !FileExists(FileName))
    Child->MakeNewFile(FileName);
  else if (!Child->LoadFromFile(FileName)) {
    // The child has no parent until it is placed in the frame, so nothing else would delete it.
    delete Child;
    return nullptr;
  }
  // The colouring of the file's type, the editor options and the user's colours.
  SetEditorLexer(Child->Editor, LexerNameForFile(FileName), FOptions, FStyles);
  ApplyKeyBindings(Child->Editor, FKeyBindings);
  QsciScintilla* Editor = Child->Editor;
  // FAutoReplace is read at each typed character, so changes to the replacement list apply to
  // children that are already open.
  connect(Editor, &QsciScintillaBase::SCN_CHARADDED, this,
          [this, Editor](int Typed) { AutoReplaceTyped(Editor, FAutoReplace, Typed); });
  Child->OnEditorOptions = [this] { EditorOptionsExecute(); };
  Child->OnSyntaxHighlighting = [this] { SyntaxHighlightingExecute(); };
  // More than decoration: FocusChild compares this title with file names, and Save writes to the
  // name it holds.
  Child->setWindowTitle(QString::fromStdString(FileName));
  connect(Child->Editor, &QsciScintilla::cursorPositionChanged, this, [this] { UpdateStatus(); });
  connect(Child->Editor, &QsciScintilla::textChanged, this, [this] { UpdateStatus(); });
  connect(Child->Editor, &QsciScintilla::modificationChanged, this, [this] { UpdateStatus(); });
  // Three quarters of the frame's area (at least room for a screenful of lines), as the frame's
  // layout alone gives a child only a few pixels.
  const QSize Area = FClientArea->viewport()->size();
  // A frame of 1600 by 900 gives a child of 1200 by 675. One of 800 by 500 would give 600 by 375,
  // so the minimum of 640 by 400 applies.
  QMdiSubWindow* Sub = ShowInMdiArea(
      FClientArea, Child,
      QSize(std::max(Area.width() * 3 / 4, 640), std::max(Area.height() * 3 / 4, 400)));
  FClientArea->setActiveSubWindow(Sub);
  Child->Editor->setFocus();
  UpdateStatus();
  return Child;
}

// Activates the child whose title equals FileName, or returns nullptr. The text is compared
// exactly, so the same file reached by a different path is not recognised.
TEditorForm* TMDIMain::FocusChild(const std::string& FileName) {
  for (QMdiSubWindow* W : FClientArea->subWindowList()) {
    auto* C = qobject_cast<TEditorForm*>(W->widget());
    if (C && C->windowTitle().toStdString() == FileName) {
      FClientArea->setActiveSubWindow(W);
      C->Editor->setFocus();
      return C;
    }
  }
  return nullptr;
}

// A file that is already open is only brought forward; its place in the recent list stays. Dropped
// files pass false and do not enter the list.
void TMDIMain::OpenOrFocus(const std::string& FileName, bool AddToRecent) {
  if (FocusChild(FileName)) return;
  if (AddToRecent) MRUFiles->Add(FileName);
  CreateEditorChild(FileName, false);
}

// Only stores the arguments; the file opens when the timer set up in the constructor fires.
void TMDIMain::OpenStartupArguments(const std::vector<std::string>& Arguments) {
  FStartArguments = Arguments;
  FStartTimer->start();
}

// Serves both the startup arguments and command lines handed over later. It opens or focuses the
// file if it exists, then places the caret if the request names a position. With a position,
// Message is kept as the last error and shown in the hint panel.
void TMDIMain::OpenFileAtPosition(const std::string& FileName, const std::string& LineText,
                                  int Count, const std::string& Message,
                                  const std::string& ColumnText) {
  FStartTimer->stop();
  if (FileExists(FileName)) OpenOrFocus(FileName, true);
  TOpenRequest R;
  R.FileName = FileName;
  R.LineText = LineText;
  R.ColumnText = ColumnText;
  R.Count = Count;
  bool Positioned = false;
  if (const std::optional<TCaretPosition> Caret = RequestedCaret(R)) {
    // Only in the file that was asked for, not in whichever child happens to be active.
    TEditorForm* Child = ActiveEditorChild();
    if (Child && Child->FileName() == FileName) {
      FLastErrorString = Message;
      // Moving the caret triggers UpdateStatus, which compares the caret with this place and keeps
      // the error message on show while they agree.
      FErrorPlace = TErrorPlace{Child, Caret->Line, Caret->Column};
      Child->SetCaret(Caret->Line, Caret->Column);
      Positioned = true;
    }
  }
  // Has to come before the message is shown, since it may write a keyword hint into the same
  // panel.
  UpdateStatus();
  // The message of the error the caret stands on.
  if (Positioned) ErrorReportedActionExecute();
}

void TMDIMain::OpenFromCommandLine(const std::string& Text) {
  const TOpenRequest R = HandedOverOpenRequest(Text);
  OpenFileAtPosition(R.FileName, R.LineText, R.Count, R.Message, R.ColumnText);
  // The window comes to the front even if the request opened nothing, so the user's second start
  // always has a visible effect.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TMDIMain::actNewFileExecute() { CreateEditorChild("Untitled", true); }

void TMDIMain::NewActionExecute() {
  CreateEditorChild("NONAME" + std::to_string(TakeNoNameNumber(NoNameSet)), true);
}

void TMDIMain::actOpenExecute() {
  for (const std::string& Name : AskOpenFileNames()) OpenOrFocus(Name, true);
}

// A new file goes through Save as; an existing one is written straight to the name in its title.
void TMDIMain::actSaveExecute() {
  TEditorForm* C = ActiveEditorChild();
  if (!C) return;
  if (NeedsSaveAs(C->FileName()))
    SaveChildAs(C);
  else
    C->SaveToFile(C->windowTitle().toStdString());
}

void TMDIMain::actSaveAsExecute() {
  if (TEditorForm* C = ActiveEditorChild()) SaveChildAs(C);
}

// Asks for a name and saves the child under it. Returns false if the user cancels or the write
// fails, and closeEvent then keeps the window open.
bool TMDIMain::SaveChildAs(TEditorForm* Child) {
  const auto& Filters = SaveFileFilters();
  int Index = 0;
  std::string Extension;
  const bool Found = SelectFilterByExtension(Filters, Child->FileName(), Index, Extension);
  std::string Proposed = Child->FileName();
  // A new file has no folder, so "Untitled" is proposed inside FirstFolder.
  if (!fs::path(Proposed).is_absolute()) Proposed = FirstFolder() + "/" + Proposed;
  const std::optional<std::string> Chosen = AskSaveFileName(Proposed, Index);
  if (!Chosen) return false;
  if (!Found) SelectFilterByExtension(Filters, *Chosen, Index, Extension);
  const std::string Name = ChangeFileExt(*Chosen, Extension);
  // Title and recent list change only after a successful write, so a failed one leaves the child
  // under its old name.
  if (!Child->SaveToFile(Name)) return false;
  Child->setWindowTitle(QString::fromStdString(Name));
  MRUFiles->Add(Name);
  UpdateStatus();
  return true;
}

// Replaces the selection, or inserts at the caret if nothing is selected. Without an active child
// the text is dropped.
void TMDIMain::InsertText(const std::string& Text) {
  if (TEditorForm* C = ActiveEditorChild())
    C->Editor->replaceSelectedText(QString::fromStdString(Text));
}

void TMDIMain::KeyWordMenuClick(const std::string& Keyword) { InsertText(Keyword + "\t"); }

// Repeats the selected lines as the array dialog's settings say. The work happens on a copy of the
// lines, so the editor stays untouched until the result is ready and an early return changes
// nothing.
void TMDIMain::ArraySelectedBlock() {
  TEditorForm* C = ActiveEditorChild();
  if (!C) return;
  setUpdatesEnabled(false);
  // The destructor turns painting back on at every way out of the method; a return without it
  // would leave the window frozen.
  struct TResume {
    TMDIMain* W;
    ~TResume() { W->setUpdatesEnabled(true); }
  } Resume{this};
  QsciScintilla* E = C->Editor;
  if (!E->hasSelectedText()) {
    ShowMessageDlg(NoBlockSelectedText, TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  ShowArrayDialog(*FArrayDialog);
  int F = 0, FIndex = 0, L = 0, LIndex = 0;
  E->getSelection(&F, &FIndex, &L, &LIndex);
  std::vector<std::string> Lines;
  // Whole lines are taken even if the selection starts or ends inside one. With F 2 and L 4, Lines
  // gets three entries and the block passed on is 0 to 2. The line ends are cut off here and put
  // back when the text is joined.
  for (int I = F; I <= L; ++I) {
    std::string Line = E->text(I).toStdString();
    while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.pop_back();
    Lines.push_back(Line);
  }
  // Must be read before ArraySelectedLines rewrites Lines: the selection below covers the old text
  // and needs the length of its last line.
  const std::size_t LastLength = Lines.back().size();
  if (ArraySelectedLines(Lines, 0, L - F, FArrayDialog->Settings()) ==
      TArrayResult::NothingToRepeat) {
    ShowMessageDlg(NoCountAboveOneText, TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  std::string Text;
  // No line end follows the last line, because the replaced selection stops before the old one,
  // which remains in the editor.
  for (std::size_t I = 0; I < Lines.size(); ++I) Text += (I ? "\r\n" : "") + Lines[I];
  // Groups the replacement so that a single Undo brings the old block back.
  E->beginUndoAction();
  E->setSelection(F, 0, L, static_cast<int>(LastLength));
  E->replaceSelectedText(QString::fromStdString(Text));
  E->endUndoAction();
}

void TMDIMain::LayerAndColourKeyWordMenuClick() {
  // Checked before the colour dialog opens, so the user is not asked for a colour that has nowhere
  // to go.
  if (!IsEditorChildActive()) return;
  const std::optional<QColor> C = AskColour();
  if (!C) return;
  // QColor gives each part as 0 to 255, so the casts lose nothing.
  InsertText(LayerBlockText(static_cast<uint8_t>(C->red()), static_cast<uint8_t>(C->green()),
                            static_cast<uint8_t>(C->blue())));
}

void TMDIMain::Insertcolourcode1Click() {
  const std::optional<QColor> C = AskColour();
  if (!C || !ActiveEditorChild()) return;
  InsertText(ColourCodeText(static_cast<uint8_t>(C->red()), static_cast<uint8_t>(C->green()),
                            static_cast<uint8_t>(C->blue())));
}

// Creates a numbered NONAME file and fills it from the template. The numbers come from the same
// set as in NewActionExecute. The name has no folder and starts with NONAME, so the first Save
// asks for a real one.
void TMDIMain::NewPArFileActionExecute() {
  const int N = TakeNoNameNumber(NoNameSet);
  TEditorForm* C = CreateEditorChild("NONAME" + std::to_string(N) + ".Par", true);
  if (!C) return;
  TNewFileItems Items;
  // The returned flag is not used: with no box ticked the file still gets the text made for an
  // empty choice.
  AskNewFileItems(Items);
  C->Editor->setText(QString::fromStdString(NewParametricFileText(Items)));
  C->SetCaret(1, 0);
}

void TMDIMain::ErrorReportedActionExecute() {
  FPanels[HintPanel]->setText(QString::fromStdString(
      FLastErrorString.empty() ? std::string("No errors reported from Telvo.")
                               : "Last error: " + FLastErrorString));
}

// Saves the active file and passes it to Telvo. A new file must be saved first, and cancelling
// that ends the command. For other files the user may answer No, and Telvo then gets the file as
// it is on disk.
void TMDIMain::SaveAndReloadActionExecute() {
  const auto Now = std::chrono::steady_clock::now();
  // Ignores a press within three seconds of the last one that counted. An ignored press does not
  // restart the wait: of presses at 0, 2 and 4 seconds, the first and third run. The steady clock
  // is not affected when the system time is changed.
  if (FStartTime && Now - *FStartTime < std::chrono::seconds(3)) return;
  FStartTime = Now;
  TEditorForm* C = ActiveEditorChild();
  if (!C) return;
  if (AsciiUpperCase(C->FileName()).starts_with("NONAME")) {
    if (!SaveChildAs(C)) return;
  } else if (ShowMessageDlg("Save file before loading in Telvo?\r\n\r\n - ALL RESULTS WILL BE LOST!!!",
                            TMsgDlgType::mtWarning, mbYes | mbNo, 0) == mrYes) {
    if (!C->SaveToFile(C->FileName())) return;
    // The saved library goes; on No the child keeps its unsaved edits.
    if (AsciiUpperCase(fs::path(C->FileName()).filename().string()) == "MATERIAL.LI8") {
      // Set before closing, so that the child goes without asking about its text.
      C->CloseWithoutQuestion = true;
      if (QWidget* Sub = C->parentWidget()) Sub->close();
    }
  }
  const std::string FileName = C->FileName();
  // Only these two types are handed on, in any case. Other files, the material library among them,
  // are finished once saved.
  const std::string Ext = AsciiUpperCase(fs::path(FileName).extension().string());
  if (Ext != ".PAR" && Ext != ".SUR") return;
  // The running Telvo reloads the room; only without one does a Telvo start.
  if (!HandRoomToTelvo || !HandRoomToTelvo(FileName)) Launcher({SiblingProgram("telvo"), FileName});
}

void TMDIMain::OpenExtrusionModelerActionExecute() { Launcher({SiblingProgram("formvale")}); }

void TMDIMain::AboutClick() {
  TMdiAbout About(this);
  RunDialog(About);
}

// at() throws for a panel number out of range, negative ones included, since the cast makes them
// very large.
QString TMDIMain::StatusPanelText(int Panel) const { return FPanels.at(static_cast<std::size_t>(Panel))->text(); }

// Refreshes the Save action and the status panels from the active child. It runs on each caret
// move, text change and change of the modified state. Without a child only Save is updated, and
// the panels keep their last text.
void TMDIMain::UpdateStatus() {
  TEditorForm* C = ActiveEditorChild();
  if (QAction* Save = findChild<QAction*>(QStringLiteral("actSave")))
    Save->setEnabled(C && C->Editor->isModified());
  if (!C) return;
  const auto [Line, Column] = C->GetCaretLineAndColumn();
  FPanels[0]->setText(QStringLiteral("  %1: %2").arg(Column + 1).arg(Line + 1));
  FPanels[1]->setText(C->Editor->isModified() ? QStringLiteral("Modified") : QString());
  FPanels[2]->setText(C->Editor->overwriteMode() ? QStringLiteral("Overwrite")
                                                 : QStringLiteral("Insert"));
  // While the caret stands where the reported error is, the message takes the place of the keyword
  // hint.
  if (FErrorPlace && FErrorPlace->Child == C && FErrorPlace->Line == Line &&
      FErrorPlace->Column == Column) {
    ErrorReportedActionExecute();
    return;
  }
  // Once the caret has left the place it is forgotten, so coming back shows the normal hint. The
  // message itself stays in FLastErrorString for the menu command.
  FErrorPlace.reset();
  FPanels[HintPanel]->setText(QString::fromStdString(KeywordHint(C->CaretLineText())));
}

// Brings menu, toggles, tree and status in line with the active child. It runs whenever another
// child becomes active and after lexers were remade. The tree is not filled again while it already
// shows the same editor.
void TMDIMain::ChildChanged() {
  TEditorForm* C = ActiveEditorChild();
  // The Lexer menu and the toggles show the active child's state.
  FLexerMenu->setEnabled(C != nullptr);
  if (C) {
    const QString Name = LexerName(C->Editor->lexer());
    for (QAction* A : FLexerGroup->actions()) A->setChecked(A->text() == Name);
    FWordWrapAction->setChecked(C->Editor->wrapMode() != QsciScintilla::WrapNone);
    FShowNonPrintedAction->setChecked(C->Editor->whitespaceVisibility() !=
                                      QsciScintilla::WsInvisible);
  }
  // The tree shows the active child.
  if (!C || C->Editor != FTreeEditor) FillSyntaxTree();
  UpdateStatus();
}

// Looks at the active child only; the others are checked when they are activated.
void TMDIMain::ApplicationActivate() {
  if (TEditorForm* C = ActiveEditorChild()) C->CheckFileChanged();
}

// Asks about each modified child, then about a changed lexer library. Cancel, or a save that
// fails, at any of these points keeps the window open and skips everything after it. Files already
// saved by then stay saved.
void TMDIMain::closeEvent(QCloseEvent* Event) {
  for (TEditorForm* C : EditorChildren()) {
    if (!C->Editor->isModified()) continue;
    const int Answer = ShowMessageDlg("Save changes to " + C->windowTitle().toStdString() + "?",
                                      TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0);
    if (Answer == mrCancel) {
      Event->ignore();
      return;
    }
    if (Answer == mrYes) {
      const bool Saved = NeedsSaveAs(C->FileName()) ? SaveChildAs(C)
                                                     : C->SaveToFile(C->windowTitle().toStdString());
      // A save that did not happen keeps the window open, and the text with it.
      if (!Saved) {
        Event->ignore();
        return;
      }
    }
  }
  // The lexer library, recent files and settings below go into this folder, so it has to exist
  // first. An error is not reported here; a library that cannot be written is reported by its own
  // write.
  std::error_code Ec;
  fs::create_directories(SettingsFolder(), Ec);
  if (FLexerLibraryChanged) {
    const int Answer = ShowMessageDlg("Save changes to NotewellLexLib.lxl?", TMsgDlgType::mtConfirmation,
                                      mbYes | mbNo | mbCancel, 0);
    if (Answer == mrCancel) {
      Event->ignore();
      return;
    }
    if (Answer == mrYes) {
      std::string Error;
      // A library that cannot be written keeps the window open: the changes are not lost.
      if (!WriteLexerLibrary(LexerLibraryPath(), LexerLibrary(), Error)) {
        ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK, 0);
        Event->ignore();
        return;
      }
    }
    // Reached after both Yes and No, so the question is settled and does not come again.
    FLexerLibraryChanged = false;
  }
  // Set only when no question can stop the closing any more. Set earlier, a Cancel would leave
  // children in an open window that no longer ask about their text.
  for (TEditorForm* C : EditorChildren()) C->CloseWithoutQuestion = true;
  MRUFiles->SaveToFile(RecentFilesPath());
  SaveSettings();
  Event->accept();
}

void TMDIMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // A window can be shown many times, for example after being minimized, but the file is read only
  // the first time.
  if (!FLexerLibraryRead) LoadLexerLibrary();
}

void TMDIMain::LoadLexerLibrary() {
  // Set before the reading, so neither a failure nor another show event while the error message is
  // open starts a second attempt.
  FLexerLibraryRead = true;
  // Without a file the built-in library stays in use.
  if (!FileExists(LexerLibraryPath())) return;
  // Read into a local library, so a damaged file leaves the current one as it was.
  TLexerLibrary Library;
  std::string Error;
  if (!ReadLexerLibrary(LexerLibraryPath(), Library, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  // The library must be in place first, since both steps after it read from it: the menu its
  // names, the open children their rules.
  SetLexerLibrary(Library);
  FillLexerMenu();
  RemakeLexers();
}

void TMDIMain::FillLexerMenu() {
  // Deleting an action also takes it out of the menu and the group. The loop runs over the list
  // that actions() returned, which these removals do not change.
  for (QAction* A : FLexerGroup->actions()) delete A;
  for (const QString& Name : LexerNames()) {
    QAction* A = FLexerMenu->addAction(Name);
    A->setCheckable(true);
    FLexerGroup->addAction(A);
    connect(A, &QAction::triggered, this, [this, Name] { LexerMenuClick(Name); });
  }
}

// Gives the open children new lexers after the library or its options changed. An empty Only means
// every child with a colouring; otherwise just those whose colouring has that name.
void TMDIMain::RemakeLexers(const QString& Only) {
  for (TEditorForm* C : EditorChildren()) {
    const QString Name = LexerName(C->Editor->lexer());
    if (Name == QLatin1String(PlainTextLexerName) || (!Only.isEmpty() && Name != Only)) continue;
    // A colouring the library no longer has leaves plain text.
    SetEditorLexer(C->Editor, Name, FOptions, FStyles, true);
  }
  // A child may have ended up as plain text, so the check mark in the Lexer menu is set again.
  ChildChanged();
}

void TMDIMain::dragEnterEvent(QDragEnterEvent* Event) {
  // Without this acceptance Qt would send no drop event for the files.
  if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TMDIMain::dropEvent(QDropEvent* Event) {
  for (const QUrl& Url : Event->mimeData()->urls()) {
    // Web addresses and the like have no file to open and are passed over; the other items of the
    // same drop still open.
    if (!Url.isLocalFile()) continue;
    OpenOrFocus(Url.toLocalFile().toStdString(), false);
  }
  Event->acceptProposedAction();
  if (isMinimized()) showNormal();
  raise();
}

}  // namespace telvo::notewell
