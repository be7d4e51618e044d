// The main window's syntax tree and incremental search.

#include <QDockWidget>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTreeWidget>

#include <Qsci/qsciscintilla.h>

#include "notewell/ui/EditorCommands.h"
#include "notewell/ui/EditorForm.h"
#include "notewell/ui/MDIMain.h"

namespace telvo::notewell {

namespace {

using Sci = QsciScintillaBase;

}  // namespace

// Syntax tree.

void TMDIMain::BuildSyntaxTree() {
  FTreePanel = new QDockWidget(QStringLiteral("Syntax tree"), this);
  // QMainWindow needs the object name to recognise the panel when it saves and restores the window
  // layout.
  FTreePanel->setObjectName(QStringLiteral("SyntaxTreePanel"));
  FTree = new QTreeWidget(FTreePanel);
  FTree->setHeaderHidden(true);
  FTreePanel->setWidget(FTree);
  addDockWidget(Qt::LeftDockWidgetArea, FTreePanel);
  // Hidden at start: the View menu shows it.
  FTreePanel->hide();
  // FillSyntaxTree leaves the tree empty while the panel is hidden, so it has to be filled at the
  // moment the panel appears.
  connect(FTreePanel, &QDockWidget::visibilityChanged, this, [this](bool Visible) {
    if (Visible) FillSyntaxTree();
  });
  // A click on a node puts the caret on its first line.
  connect(FTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Item) {
    // FTreeEditor is the editor the tree was filled from. It becomes null when that editor is
    // destroyed, while the nodes may still be there to click.
    if (!FTreeEditor || !Item) return;
    const int Line = Item->data(0, Qt::UserRole).toInt();
    // Opens any fold that hides the line before the caret is put there.
    FTreeEditor->ensureLineVisible(Line);
    FTreeEditor->setCursorPosition(Line, 0);
    FTreeEditor->setFocus();
  });
}

void TMDIMain::FillSyntaxTree() {
  TEditorForm* C = ActiveEditorChild();
  QsciScintilla* E = C ? C->Editor : nullptr;
  // The tree follows the text of one editor at a time: the old connection is cut before the new
  // one is made, or typing in an editor no longer shown would rebuild the tree as well.
  if (E != FTreeEditor.data()) {
    if (FTreeEditor) disconnect(FTreeEditor, &QsciScintilla::textChanged, this, nullptr);
    FTreeEditor = E;
    if (E)
      connect(E, &QsciScintilla::textChanged, this, [this] {
        if (FTreePanel->isVisible()) FillSyntaxTree();
      });
  }
  FTree->clear();
  if (!E || !FTreePanel->isVisible()) return;
  // The ranges are the lexer's foldable ranges (For loops, blocks and the like): every fold
  // header line is a node below the header whose range holds it.
  const int Lines = E->lines();
  // Fold levels are set while the text is styled, and the control styles only as far as it needs
  // for display. Styling everything up to the end (-1) makes the levels below valid for all lines.
  E->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
  std::vector<std::pair<QTreeWidgetItem*, int>> Open;  // node and its range's last line
  for (int L = 0; L < Lines; ++L) {
    const long Level = E->SendScintilla(Sci::SCI_GETFOLDLEVEL, static_cast<unsigned long>(L));
    if (!(Level & Sci::SC_FOLDLEVELHEADERFLAG)) continue;
    while (!Open.empty() && Open.back().second < L) Open.pop_back();
    const long Last = E->SendScintilla(Sci::SCI_GETLASTCHILD, static_cast<unsigned long>(L), -1L);
    auto* Item = Open.empty() ? new QTreeWidgetItem(FTree) : new QTreeWidgetItem(Open.back().first);
    Item->setText(0, E->text(L).trimmed());
    // The zero-based first and last lines are kept with the node: the click handler uses the
    // first, SynchronizeTree both.
    Item->setData(0, Qt::UserRole, L);
    Item->setData(0, Qt::UserRole + 1, static_cast<int>(Last));
    Open.emplace_back(Item, static_cast<int>(Last));
  }
  FTree->expandAll();
}

void TMDIMain::SynchronizeTree() {
  if (!FTreePanel->isVisible()) FTreePanel->show();
  FillSyntaxTree();
  TEditorForm* C = ActiveEditorChild();
  if (!C) return;
  int Line = 0, Index = 0;
  C->Editor->getCursorPosition(&Line, &Index);
  // The innermost node whose range holds the caret line.
  QTreeWidgetItem* Found = nullptr;
  for (QTreeWidgetItemIterator It(FTree); *It; ++It) {
    const int First = (*It)->data(0, Qt::UserRole).toInt();
    const int Last = (*It)->data(0, Qt::UserRole + 1).toInt();
    if (First <= Line && Line <= Last) Found = *It;
  }
  FTree->setCurrentItem(Found);
  if (Found) FTree->scrollToItem(Found);
}

// Incremental search.

void TMDIMain::IncrementalSearchExecute() {
  TEditorForm* C = ActiveEditorChild();
  if (!C) return;
  // A search still running has to give back its event filter before FIncSearch is filled anew.
  EndIncrementalSearch();
  FIncSearch.Editor = C->Editor;
  FIncSearch.Text.clear();
  // Every search of this run starts from this byte position, however far the selection has moved
  // meanwhile.
  FIncSearch.Origin = C->Editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
  C->Editor->installEventFilter(this);
  C->Editor->setFocus();
  SyntaxMemo1IncSearchChange();
}

void TMDIMain::SyntaxMemo1IncSearchChange() {
  if (FIncSearch.Editor)
    statusBar()->showMessage(QStringLiteral("Search for: ") + FIncSearch.Text);
  else
    statusBar()->clearMessage();
}

QString TMDIMain::StatusMessage() const { return statusBar()->currentMessage(); }

void TMDIMain::EndIncrementalSearch() {
  if (!FIncSearch.Editor) {
    // Its editor closed while it ran.
    if (!FIncSearch.Text.isEmpty() || !StatusMessage().isEmpty()) {
      FIncSearch = TIncSearch{};
      SyntaxMemo1IncSearchChange();
    }
    return;
  }
  // Has to come before the reset, which drops the pointer to the editor.
  FIncSearch.Editor->removeEventFilter(this);
  FIncSearch = TIncSearch{};
  SyntaxMemo1IncSearchChange();
}

// Runs again from Origin after each change of the text, so a shorter text can bring back an
// earlier match. With Origin 10, "a" may select 15 and "ab" 40; Backspace then returns to 15. An
// empty text puts the caret back at Origin. FIncSearch.Editor must not be null here.
void TMDIMain::RunIncrementalSearch() {
  QsciScintilla* E = FIncSearch.Editor;
  const long Origin = FIncSearch.Origin;
  if (FIncSearch.Text.isEmpty()) {
    E->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(Origin), Origin);
    return;
  }
  const QByteArray Pattern = FIncSearch.Text.toUtf8();
  const long Length = E->SendScintilla(Sci::SCI_GETLENGTH);
  // From where the search began: forwards to the end or backwards to the start.
  E->SendScintilla(Sci::SCI_SETTARGETSTART, static_cast<unsigned long>(Origin));
  // A target whose end lies before its start makes the control search backwards, so 0 is enough to
  // turn the direction.
  E->SendScintilla(Sci::SCI_SETTARGETEND, static_cast<unsigned long>(FIncBackward ? 0 : Length));
  E->SendScintilla(Sci::SCI_SETSEARCHFLAGS, FIncCaseSensitive ? static_cast<unsigned long>(Sci::SCFIND_MATCHCASE) : 0UL);
  const long Found = E->SendScintilla(Sci::SCI_SEARCHINTARGET, static_cast<unsigned long>(Pattern.size()),
                                      Pattern.constData());
  // Without a match the last selection stays, and so does the typed text in the status bar.
  if (Found < 0) return;
  // A successful search moves the target onto the match, so its end is the end of the match.
  const long End = E->SendScintilla(Sci::SCI_GETTARGETEND);
  E->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(Found), End);
  E->SendScintilla(Sci::SCI_SCROLLCARET);
}

// While a search runs, typed characters and Backspace are taken from the editor and change the
// search text instead of the document. True means that the key is used up; false lets the editor
// handle it as usual.
bool TMDIMain::eventFilter(QObject* Watched, QEvent* Event) {
  if (!FIncSearch.Editor || Watched != FIncSearch.Editor.data()) return QMainWindow::eventFilter(Watched, Event);
  if (Event->type() == QEvent::FocusOut || Event->type() == QEvent::MouseButtonPress) {
    EndIncrementalSearch();
    return false;
  }
  if (Event->type() != QEvent::KeyPress) return false;
  auto* Key = static_cast<QKeyEvent*>(Event);
  if (Key->key() == Qt::Key_Escape || Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
    EndIncrementalSearch();
    return true;
  }
  if (Key->key() == Qt::Key_Backspace) {
    // Does nothing to a text that is already empty, so Backspace never reaches the document during
    // a search.
    FIncSearch.Text.chop(1);
    RunIncrementalSearch();
    SyntaxMemo1IncSearchChange();
    return true;
  }
  const QString Typed = Key->text();
  const bool Printable = !Typed.isEmpty() && Typed.at(0).isPrint() &&
                         !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (!Printable) {
    // Any other key ends the search and does its own work.
    EndIncrementalSearch();
    return false;
  }
  FIncSearch.Text += Typed;
  RunIncrementalSearch();
  SyntaxMemo1IncSearchChange();
  return true;
}

}  // namespace telvo::notewell
