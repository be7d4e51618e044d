/*
 * Shows the sources and receivers of the room in two sortable grids and runs the commands that
 * create, edit, copy, delete, import and repair them. Rows can be sorted, so a command reads the
 * user number from the grid row and has the list turn it into an index before touching an item. A
 * command that changes an item works on the global list first, then saves it, refills the grid and
 * tells the 3-D view. One editor is open at a time: OpenEditor switches the commands off and wires
 * picks in the view to the editor, and the editor's closing report switches them on again.
 * FFilling marks changes made by the code itself, so that the grid signals do not treat them as
 * the user's.
 */
#include "sources/ui/SourceListDlg.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/ui/UiHelpers.h"
#include "calc/RayProcs.h"
#include "jobs/HaasDelays.h"
#include "jobs/JobList.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/GUIColors.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceEditing.h"
#include "sources/SourceFiles.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/SouRecScript.h"
#include "sources/SourceGroupEditing.h"
#include "sources/ui/ArraySourceEditDlg.h"
#include "sources/ui/HAASForm.h"
#include "sources/ui/LineSourceEditDlg.h"
#include "sources/ui/MultiSurfaceSourceEditDlg.h"
#include "sources/ui/PointSourceEditDlg.h"
#include "sources/ui/ReceiverEditDlg.h"
#include "sources/ui/SurfaceSourceEditDlg.h"
#include "sources/ui/SourceEditView.h"
#include "sources/ui/SourceMacroDlg.h"
#include "sources/ui/TabSourceForm.h"
#include "views/ui/SourcesEdit.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

namespace {

constexpr int PowerColumn = 4;
// The band powers travel in the cell under a role of their own; the cell text stays empty, so the
// base class paints the background and selection but no words under the bars.
constexpr int PowerRole = Qt::UserRole + 1;

// The eight band powers of a source row as blue bars on the dialog's scale.
class TPowerBarDelegate : public QStyledItemDelegate {
 public:
  TPowerBarDelegate(const TSourceListDlg& Dlg, QObject* Parent) : QStyledItemDelegate(Parent), FDlg(Dlg) {}
  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::paint(P, Option, Index);
    // A cell without exactly eight values is left as the base class painted it.
    const QVariantList Powers = Index.data(PowerRole).toList();
    if (Powers.size() != 8) return;
    const QRect R = Option.rect;
    // Whole pixels per bar: a cell 87 wide gives 87 / 8 = 10 for each bar, and the 7 pixels over
    // stay free at the right edge.
    const int w = R.width() / 8;
    P->save();
    P->setPen(Qt::black);
    P->setBrush(Qt::blue);
    for (int i = 0; i < 8; ++i) {
      // The scale is read from the dialog at paint time, so a new scale needs a repaint but no
      // refill of the cells.
      const int h = SpectrumBarHeight(R.height(), Powers[i].toDouble(), FDlg.MinSpectrum, FDlg.MaxSpectrum);
      if (h > 0) P->drawRect(R.left() + w * i, R.bottom() - h, w, h);
    }
    P->restore();
  }

 private:
  // A reference, not a copy: the delegate must not paint after the dialog is gone. It is a child
  // of the source grid, which itself lives inside the dialog.
  const TSourceListDlg& FDlg;
};

// Builds an empty grid with whole-row, multiple selection. The edit triggers set here open a cell
// only if its own flags allow editing, so the cell flags decide which columns can be typed into.
QTableWidget* NewGrid(QWidget* Parent, const QStringList& Headers, const std::vector<int>& Widths) {
  auto* G = new QTableWidget(0, static_cast<int>(Headers.size()), Parent);
  G->setHorizontalHeaderLabels(Headers);
  G->verticalHeader()->hide();
  G->setSelectionBehavior(QAbstractItemView::SelectRows);
  G->setSelectionMode(QAbstractItemView::ExtendedSelection);
  G->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  G->verticalHeader()->setDefaultSectionSize(22);
  for (int c = 0; c < static_cast<int>(Widths.size()); ++c) G->setColumnWidth(c, Widths[static_cast<std::size_t>(c)]);
  // The design widths, widened where this system's header font needs more for the caption.
  FitColumnsToHeadings(G);
  // The last column takes the rest of the width by default; the constructor turns this off again
  // for both lists, where TDescriptionColumnsFit sets the widths.
  G->horizontalHeader()->setStretchLastSection(true);
  return G;
}

// Must differ from PowerRole, since both are stored through the same setData of a cell.
constexpr int SortRole = Qt::UserRole + 2;

// A cell that sorts by its number where it shows one ("10" after "9"), else by its text.
class TSortCell : public QTableWidgetItem {
 public:
  using QTableWidgetItem::QTableWidgetItem;
  bool operator<(const QTableWidgetItem& Other) const override {
    // Numbers are compared only when both cells carry one; a mixed pair falls back to the text. By
    // text "10" would come before "9", by the stored values 9 comes before 10.
    const QVariant A = data(SortRole), B = Other.data(SortRole);
    if (A.isValid() && B.isValid()) return A.toDouble() < B.toDouble();
    return text().localeAwareCompare(Other.text()) < 0;
  }
};

// Makes a selectable cell that is read-only unless Editable is set. The caller passes it to
// setItem, which gives it to the grid, and the grid deletes it when the cell is replaced.
QTableWidgetItem* Cell(const QString& Text, Qt::Alignment Align, bool Editable = false) {
  auto* It = new TSortCell(Text);
  It->setTextAlignment(Align | Qt::AlignVCenter);
  Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (Editable) F |= Qt::ItemIsEditable;
  It->setFlags(F);
  return It;
}

QTableWidgetItem* NumberCell(const QString& Text, double Value, Qt::Alignment Align) {
  QTableWidgetItem* It = Cell(Text, Align);
  // The sort value is kept apart from the text, so rows are ordered by the number passed in and
  // not by its formatted, rounded form.
  It->setData(SortRole, Value);
  return It;
}

// A click on a heading sorts by that column: descending the first time, reversed on every
// further click of the same heading.
void SortOnHeadingClick(QTableWidget* G) {
  // Sorting is done by hand on a click instead of by the grid's automatic sorting. With automatic
  // sorting a setItem in the middle of a fill could move the row, and the following cells would
  // land in another item's row.
  QHeaderView* H = G->horizontalHeader();
  H->setSectionsClickable(true);
  H->setSortIndicator(-1, Qt::DescendingOrder);  // no column sorted yet: the rows stay in list order
  for (int c = 0; c < G->columnCount(); ++c)
    if (QTableWidgetItem* It = G->horizontalHeaderItem(c)) It->setData(Qt::InitialSortOrderRole, Qt::DescendingOrder);
  // The header has turned its indicator before it reports the click.
  QObject::connect(H, &QHeaderView::sectionClicked, G, [G, H](int Column) {
    // Showing the indicator also serves as the mark that the user has sorted; ReapplySort tests it
    // and leaves the list order alone until then.
    H->setSortIndicatorShown(true);
    G->sortItems(Column, H->sortIndicatorOrder());
  });
}

// After a refill the rows are in list order again: the user's sort is applied anew.
void ReapplySort(QTableWidget* G) {
  const QHeaderView* H = G->horizontalHeader();
  if (H->isSortIndicatorShown()) G->sortItems(H->sortIndicatorSection(), H->sortIndicatorOrder());
}

void ColourRow(QTableWidget* G, int Row, bool Warning) {
  // Nothing has to be reset for a normal row, because each refill puts new cells with default
  // colours in place.
  if (!Warning) return;
  const QColor Back = ColourOf(GUIColors.Warning), Text = ColourOf(ContrastTextColor(GUIColors.Warning));
  // Starts at column 1, so the number cell keeps its normal colours even in a warning row.
  for (int c = 1; c < G->columnCount(); ++c)
    if (QTableWidgetItem* It = G->item(Row, c)) {
      It->setBackground(Back);
      It->setForeground(Text);
    }
}

// On every resize of a list the description column takes what the other columns and the scroll
// bar leave: in the source list it shares that with the type information (each at least 188
// pixels, the list then scrolls sideways), in the receiver list it takes it all (at least as
// wide as the X column).
class TDescriptionColumnsFit : public QObject {
 public:
  // The grid is the parent, so the filter is deleted with it and the constructor of the dialog
  // need not keep the pointer.
  TDescriptionColumnsFit(QTableWidget* Grid, bool Sources) : QObject(Grid), FGrid(Grid), FSources(Sources) {
    Grid->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // The active grid's thicker frame changes the room inside as a resize does.
    if (Watched == FGrid && (Event->type() == QEvent::Resize || Event->type() == QEvent::StyleChange)) Fit();
    // The event goes on to the grid in every case; the filter just adjusts widths beside it.
    return false;
  }

 private:
  void Fit() {
    // The width the vertical scroll bar would need is set aside even while it is hidden, so the
    // columns do not have to change when it appears.
    const int ScrollBar = FGrid->verticalScrollBar()->sizeHint().width();
    int Others = 0;
    // The fixed columns: number, gain, delay and power in the source list; number, X, Y and Z in
    // the receiver list.
    for (int c : {0, 2, 3, 4}) Others += FGrid->columnWidth(c);
    // Inside the frame, so that the columns fit beside a shown scroll bar without a sideways one.
    const int Left = FGrid->width() - 2 * FGrid->frameWidth() - Others - ScrollBar;
    if (FSources) {
      // With a grid 1000 wide, a frame of 1, a scroll bar of 16 and the design widths 64 + 81 + 50
      // + 87 = 282, Left is 700 and both columns get 348. With Left at 300 the half would be 148,
      // so the floor of 188 applies.
      const int W = std::max(188, Left / 2 - 2);
      FGrid->setColumnWidth(1, W);
      FGrid->setColumnWidth(5, W);
    } else {
      // With the same grid and fixed columns of 64 + 3 * 81 = 307, Left is 675 and the description
      // gets 670.
      FGrid->setColumnWidth(1, std::max(FGrid->columnWidth(2), Left - 5));
    }
  }

  QTableWidget* FGrid;
  bool FSources;
};

}  // namespace

// The editor of a source's kind; nullptr for a kind without one.
TSourceItemEditor* SourceEditorFor(const TNumberedItemObj* Item) {
  // The tests go by the object's real class. A null Item fails each cast and also ends in nullptr,
  // so a number that finds no source is handled like a kind without an editor. The dialog returned
  // has no parent yet: the caller must open it or delete it.
  if (dynamic_cast<const TPointSourceObj*>(Item) != nullptr) return new TPointSourceEditDlg;
  if (dynamic_cast<const TLineSourceObj*>(Item) != nullptr) return new TLineSourceEditDlg;
  if (dynamic_cast<const TSurfaceSourceObj*>(Item) != nullptr) return new TSurfaceSourceEditDlg;
  if (dynamic_cast<const TMultiSurfaceSourceObj*>(Item) != nullptr) return new TMultiSurfaceSourceEditDlg;
  if (dynamic_cast<const TArraySourceObj*>(Item) != nullptr) return new TArraySourceEditDlg;
  return nullptr;
}

TSourceListDlg::TSourceListDlg(QMdiArea* Area, QWidget* Parent) : QWidget(Parent), FArea(Area) {
  setObjectName(QStringLiteral("TSourceListDlg"));
  // An accepted close destroys the dialog, so closeEvent has to finish everything that reports
  // back to the list before it accepts.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Source-Receiver List"));
  auto* Box = new QVBoxLayout(this);
  Box->setContentsMargins(0, 0, 0, 0);
  Box->setSpacing(0);
  FMenuBar = new QMenuBar(this);
  Box->setMenuBar(FMenuBar);
  FToolBar = new QToolBar(this);
  Box->addWidget(FToolBar);
  QMenu* M = FMenuBar->addMenu(QStringLiteral("Source-Receiver lists"));
  // Registers one command: the action is stored in FActions under its name, put in the menu and
  // the tool bar, and returned so that single ones can be hidden or taken out afterwards. The
  // names are the keys by which Action finds them later, odd spellings included.
  auto Add = [this, M](const char* Name, const char* Caption, const QKeySequence& Key, auto Handler) {
    QAction* A = AddNamedMenuItem(this, FActions, M, Name, Caption, Key);
    connect(A, &QAction::triggered, this, Handler);
    FToolBar->addAction(A);
    return A;
  };
  Add("NewPointSourceAction", "New Point source", QKeySequence(Qt::CTRL | Qt::Key_P), [this] { NewPointSource(); });
  Add("NewArraySourceAction", "New array source", QKeySequence(), [this] {
    // The array command has its guard here in the handler and not in a method of its own;
    // NewListItem therefore reaches it by triggering the action.
    if (!EditingSourceReceiver && OkToAddSource(*SourceList, SourceNumber))
      OpenEditor(new TArraySourceEditDlg, SourceNumber, true, false);
  });
  Add("NewLineSourceAction", "New Line Source", QKeySequence(Qt::CTRL | Qt::Key_L), [this] { NewLineSource(); });
  Add("NewMultiSurfaceSourceAction", "New multi surface source", QKeySequence(Qt::CTRL | Qt::Key_M),
      [this] { NewMultiSurfaceSource(); });
  // Surface sources are edited and copied here, not created.
  QAction* Surface = Add("NewSurfaceSourceAction", "New Surface Source", QKeySequence(Qt::CTRL | Qt::Key_S),
                         [this] { NewSurfaceSource(); });
  // Neither the menu nor the tool bar shows it, and the action is also disabled below.
  // SetCommandsEnabled leaves this name out of its list, so closing an editor does not switch it
  // on.
  Surface->setVisible(false);
  Add("NewReceiverAction", "New Receiver", QKeySequence(Qt::CTRL | Qt::Key_R), [this] { NewReceiver(); });
  M->addSeparator();
  Add("EditSourceReceiverAction", "Edit Source or Receiver", QKeySequence(Qt::CTRL | Qt::Key_Insert),
      [this] { EditSourceReceiver(); });
  QAction* Copy = Add("CopySourceRecieverAction", "Copy source/receiver", QKeySequence(Qt::ALT | Qt::Key_C),
                      [this] { CopySourceReceiver(); });
  Copy->setToolTip(QStringLiteral("Make a copy of a source or a receiver"));
  Add("DeleteSourceReceiverAction", "Delete Source or Receiver", QKeySequence(Qt::CTRL | Qt::Key_Delete),
      [this] { DeleteSourceReceiver(); });
  QAction* Toggle = Add("ToggleSourceONOFFAction", "Toggle Source ON / OFF", QKeySequence(Qt::CTRL | Qt::Key_Space),
                        [this] { ToggleSourceONOFF(false); });
  // Only its short-cut: a hidden action would not answer it.
  M->removeAction(Toggle);
  FToolBar->removeAction(Toggle);
  QAction* ToggleAll = Add("ToggleALLSourceONOFFAction", "Toggle ALL Source ON / OFF",
                           QKeySequence(Qt::ALT | Qt::Key_Space), [this] { ToggleSourceONOFF(true); });
  ToggleAll->setVisible(false);
  M->addSeparator();
  // The script dialogs propose the room's own script file.
  const auto ScriptDialog = [this](bool Save) {
    const QString Proposed = QString::fromStdString(RoomBaseName + ".SouRecScript");
    const QString Filter = QStringLiteral("Source Receiver script Files (*.SouRecScript)");
    QFileDialog D(this, Save ? QStringLiteral("Export Source Receiver Script") : QStringLiteral("Import Source Receiver Script"),
                  Proposed, Filter);
    D.setDefaultSuffix(QStringLiteral("SouRecScript"));
    D.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    D.setOption(QFileDialog::DontConfirmOverwrite);  // the export asks itself
    D.selectFile(Proposed);
    // A cancelled dialog and an empty selection both come back as an empty string, which both
    // callers take as "do nothing with a file".
    return D.exec() == QDialog::Accepted && !D.selectedFiles().isEmpty() ? D.selectedFiles().first().toStdString()
                                                                        : std::string();
  };
  Add("ImportSouRecScriptAction", "Import Source Receiver Script", QKeySequence(Qt::ALT | Qt::Key_I), [this, ScriptDialog] {
    const std::string File = ScriptDialog(false);
    // After a cancelled import the lists are unchanged, so just the power scale is computed and
    // the bars repainted.
    if (!File.empty()) ImportScriptFile(File);
    else CalculateJobPowerAnddisplay();
  });
  Add("ExportSouRecScriptAction", "Export Source Receiver Script", QKeySequence(Qt::ALT | Qt::Key_E), [this, ScriptDialog] {
    const std::string File = ScriptDialog(true);
    if (!File.empty()) ExportScriptFile(File);
  });
  Add("ImportMultipleArraySourcesInXMLAction", "Import multiple array sources in XML", QKeySequence(Qt::CTRL | Qt::Key_X), [this] {
    const QStringList Files = QFileDialog::getOpenFileNames(this, QStringLiteral("Import multiple array sources in XML"),
                                                            QString::fromStdString(RoomBaseName),
                                                            QStringLiteral("Array XML import (*.xml)"));
    std::vector<std::string> Names;
    for (const QString& F : Files) Names.push_back(F.toStdString());
    // A cancelled file dialog gives no names, and the import is then not started.
    if (!Names.empty()) ImportArrayXmlFiles(Names);
  });
  M->addSeparator();
  Add("CalclateHAASAction", "Calculate HAAS delays and levels", QKeySequence(Qt::CTRL | Qt::Key_H),
      [this] { CalculateHaasDelays(); });
  Add("ArrayOfPointOrArraySourcesAction", "Tabulate selected source or receiver", QKeySequence(Qt::ALT | Qt::Key_A),
      [this] { TabulateSourceOrReceiver(); });
  Add("SourceMacroAction", "Source group editor", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { RunSourceMacro(); });
  Add("RepairBrokenDirLinksAction", "Repair broken directivity links", QKeySequence(Qt::ALT | Qt::Key_R),
      [this] { RepairBrokenDirLinks(); });

  auto* Split = new QSplitter(Qt::Vertical, this);
  Box->addWidget(Split, 1);
  SourceAdvStringGrid = NewGrid(Split,
                                {QStringLiteral("No"), QStringLiteral("Source description"), QStringLiteral("Gain/octave"),
                                 QStringLiteral("Delay"), QStringLiteral("Sound power"),
                                 QStringLiteral("Type specific information")},
                                {64, 188, 81, 50, 87, 413});
  SourceAdvStringGrid->setObjectName(QStringLiteral("SourceAdvStringGrid"));
  // The bars are drawn for this one column; the others use the grid's standard drawing.
  SourceAdvStringGrid->setItemDelegateForColumn(PowerColumn, new TPowerBarDelegate(*this, SourceAdvStringGrid));
  ReceiverAdvStringGrid = NewGrid(Split,
                                  {QStringLiteral("No"), QStringLiteral("Receiver description"), QStringLiteral("X"),
                                   QStringLiteral("Y"), QStringLiteral("Z")},
                                  {64, 300, 81, 81, 81});
  ReceiverAdvStringGrid->setObjectName(QStringLiteral("ReceiverAdvStringGrid"));
  // The descriptions (and the source's type information) take the width that is left.
  SourceAdvStringGrid->horizontalHeader()->setStretchLastSection(false);
  // Left on, the stretch would fight with the widths that TDescriptionColumnsFit sets on a resize.
  ReceiverAdvStringGrid->horizontalHeader()->setStretchLastSection(false);
  new TDescriptionColumnsFit(SourceAdvStringGrid, true);
  new TDescriptionColumnsFit(ReceiverAdvStringGrid, false);
  for (QTableWidget* G : {SourceAdvStringGrid, ReceiverAdvStringGrid}) {
    // A click in the grid that was not active changes its current cell before the click is
    // reported, and the handler below ignores that change because the grid is not yet FActiveGrid.
    // The click therefore activates the grid first and then passes the row to the view itself.
    connect(G, &QTableWidget::cellClicked, this, [this, G] {
      ActivateGrid(G);
      RowSelected(G);
    });
    connect(G, &QTableWidget::currentCellChanged, this, [this, G](int Row, int, int Previous) {
      // Serves moves with the keyboard in the active grid. Moves within a row, the loss of the
      // current row (-1) and changes made by the code under FFilling do not reach the view.
      if (!FFilling && Row >= 0 && Row != Previous && G == FActiveGrid) RowSelected(G);
    });
    connect(G, &QTableWidget::cellDoubleClicked, this, [this, G](int, int Column) {
      // The description column edits in place; elsewhere a double click opens the editor.
      if (Column != 1 || EditingSourceReceiver) GridDoubleClick(G);
    });
    connect(G, &QTableWidget::itemChanged, this, [this, G](QTableWidgetItem* It) {
      // Colours, flags and refills report a change too; only a description typed by the user may
      // be stored, else a refill would save the list once per cell.
      if (FFilling || It->column() != 1) return;
      // The row cannot serve as list index once the user has sorted: the number shown in the row
      // is read and the list looks up its index.
      const int32_t No = NumberInRow(G, It->row());
      if (G == SourceAdvStringGrid) {
        SourceList->SetDescription(SourceList->GetItemNo(No), It->text().toStdString());
        SourceList->Save();
      } else {
        ReceiverList->SetDescription(ReceiverList->GetItemNo(No), It->text().toStdString());
        ReceiverList->Save();
      }
    });
    SortOnHeadingClick(G);
  }
  // Surface sources are edited and copied here but not created.
  Surface->setEnabled(false);

  // The active grid must be set before anything else asks for it, and the view must exist before
  // the first source can be shown as selected in it.
  ActivateGrid(SourceAdvStringGrid);
  CreateEditView();
  FillReceiverGrid();
  FillSourceGrid();
  if (SourceAdvStringGrid->currentRow() >= 0 && _3DHandle)
    _3DHandle->SelectEditSource(NumberInRow(SourceAdvStringGrid, SourceAdvStringGrid->currentRow()));
  CalculateJobPowerAnddisplay();
  EditingSourceReceiver = false;
  // The single toggle waits until the first editor has closed.
  Toggle->setEnabled(false);
  resize(980, 360);
}

TSourceListDlg::~TSourceListDlg() = default;

QAction* TSourceListDlg::Action(const QString& ObjectName) const { return FindNamedAction(FActions, ObjectName); }

void TSourceListDlg::CreateEditView() {
  // Also used by ArrangeWindows when the view has been closed meanwhile, so everything the view
  // needs from the list has to be wired here and not in the constructor.
  auto* View = new T_3DSourceEditView;
  _3DHandle = View;
  T_3DSourcesEdit& V = View->View();
  // The connections are direct: a command given in the view runs to its end in the list before the
  // view goes on. A queued call could act on an index that is no longer right.
  connect(&V, &T_3DSourcesEdit::EditSourceReceiver, this, [this](int Kind, int Index) { EditListItem(Kind, Index); },
          Qt::DirectConnection);
  connect(&V, &T_3DSourcesEdit::NewSourceReceiver, this, [this](int Kind) { NewListItem(Kind); },
          Qt::DirectConnection);
  connect(&V, &T_3DSourcesEdit::SourceReceiverAction, this,
          [this](int Command, int Code) { ListItemCommand(Command, Code); }, Qt::DirectConnection);
  connect(&V, &T_3DSourcesEdit::SelectSourceReceiverRow, this, [this](int Code) { SelectListItem(Code); },
          Qt::DirectConnection);
  View->ShowJob(0);
  ShowInMdiArea(FArea, View);
}

// ---- grids -----------------------------------------------------------------------------------

void TSourceListDlg::ActivateGrid(QTableWidget* Grid) {
  // FActiveGrid decides what Edit, Copy and Delete work on. The thicker border shows it to the
  // user and, as a style change, makes the width filter fit the columns again.
  FActiveGrid = Grid;
  for (QTableWidget* G : {SourceAdvStringGrid, ReceiverAdvStringGrid}) {
    G->setStyleSheet(G == Grid ? QStringLiteral("QTableWidget { border: 3px solid palette(highlight); }")
                               : QString());
  }
  // The constructor calls this before the window is shown, when there is nothing to focus yet.
  if (isVisible()) Grid->setFocus();
}

int32_t TSourceListDlg::NumberInRow(QTableWidget* Grid, int Row) const {
  // Row -1 (no current row) and a row without a cell both give 0, the value this class uses for
  // "no item".
  const QTableWidgetItem* It = Row >= 0 ? Grid->item(Row, 0) : nullptr;
  return It ? It->text().toInt() : 0;
}

int TSourceListDlg::RowOfNumber(QTableWidget* Grid, int32_t Number) const {
  // A search through the rows, needed because sorting separates row and list order; -1 when the
  // number is not shown.
  for (int r = 0; r < Grid->rowCount(); ++r)
    if (NumberInRow(Grid, r) == Number) return r;
  return -1;
}

void TSourceListDlg::SelectRow(QTableWidget* Grid, int Row) {
  // The current cell moves without a word to the 3-D view. A caller that wants the view to follow
  // must tell it afterwards, as SelectListItem does with RowSelected.
  FFilling = true;
  Grid->setCurrentCell(Row, 0);
  FFilling = false;
}

void TSourceListDlg::RowSelected(QTableWidget* Grid) {
  if (!_3DHandle || Grid->currentRow() < 0) return;
  // The view is given the user number, not the row, and nothing at all when it is closed or no row
  // is current.
  const int32_t No = NumberInRow(Grid, Grid->currentRow());
  if (Grid == SourceAdvStringGrid)
    _3DHandle->SelectEditSource(No);
  else
    _3DHandle->SelectEditReceiver(No);
}

void TSourceListDlg::FillSourceGrid() {
  QTableWidget* G = SourceAdvStringGrid;
  // Each cell set below would otherwise run the itemChanged handler, and the moving current cell
  // would select items in the view.
  FFilling = true;
  // What is remembered is the row position, not the number. Callers that need a particular item
  // current after a refill look it up with RowOfNumber.
  const int Current = G->currentRow();
  G->clearSelection();
  G->setRowCount(SourceList != nullptr ? SourceList->GetCount() : 0);
  for (int i = 0; i < G->rowCount(); ++i) {
    TAbstractSourceObj* S = SourceList->Source(i);
    G->setItem(i, 0, NumberCell(QString::number(S->Number), S->Number, Qt::AlignLeft));
    // The description can be typed into only if no editor is open at the time of the fill. This is
    // why SetCommandsEnabled has to run before a refill, not after it.
    G->setItem(i, 1, Cell(Q(S->Description), Qt::AlignLeft, !EditingSourceReceiver));
    G->setItem(i, 2, NumberCell(Q(fmt::format("{:.2f}", S->Gain)), S->Gain, Qt::AlignRight));
    G->setItem(i, 3, NumberCell(Q(fmt::format("{:.2f}", S->Delay)), S->Delay, Qt::AlignRight));
    auto* Bars = Cell(QString(), Qt::AlignLeft);
    const TFreqArr P = S->GetTotalSourcePower();
    QVariantList Powers;
    // The frequency array is read from 1 to 8, while the list handed to the paint delegate starts
    // at 0.
    for (int b = 1; b <= 8; ++b) Powers << P[b];
    Bars->setData(PowerRole, Powers);
    G->setItem(i, PowerColumn, Bars);
    G->setItem(i, 5, Cell(Q(S->GetSpecificString()), Qt::AlignLeft));
    ColourRow(G, i, !SourceList->DirectivityAssignedAndInsideRoom(-i));
  }
  // The sort comes after the rows are complete and before the current row is restored; a sort
  // afterwards would carry the current cell away with its item.
  ReapplySort(G);
  // When rows were deleted the old position may no longer exist; the choice of a neighbour is then
  // left to AfterDeletion.
  if (Current >= 0 && Current < G->rowCount()) G->setCurrentCell(Current, 0);
  FFilling = false;
}

void TSourceListDlg::FillReceiverGrid() {
  QTableWidget* G = ReceiverAdvStringGrid;
  FFilling = true;
  const int Current = G->currentRow();
  G->clearSelection();
  G->setRowCount(ReceiverList != nullptr ? ReceiverList->GetCount() : 0);
  const int Decimals = DimensionDecimals();
  for (int i = 0; i < G->rowCount(); ++i) {
    const TReceiverPositionObj* R = ReceiverList->Receiver(i);
    G->setItem(i, 0, NumberCell(QString::number(R->Number), R->Number, Qt::AlignLeft));
    G->setItem(i, 1, Cell(Q(R->Description), Qt::AlignLeft, !EditingSourceReceiver));
    const double V[3] = {R->AbsPosition.x, R->AbsPosition.y, R->AbsPosition.z};
    for (int c = 0; c < 3; ++c) {
      // The cell sorts by the same rounded value it shows, in the user's length unit, so rows that
      // look equal also count as equal.
      const double Shown = RoundToUserUnits(V[c]);
      G->setItem(i, 2 + c, NumberCell(Q(fmt::format("{:.{}f}", Shown, Decimals)), Shown, Qt::AlignRight));
    }
    ColourRow(G, i, !ReceiverList->InsideRoom(i));
  }
  ReapplySort(G);
  if (Current >= 0 && Current < G->rowCount()) G->setCurrentCell(Current, 0);
  FFilling = false;
}

void TSourceListDlg::CalculateJobPowerAnddisplay() {
  // Sets the common scale of all bars from the whole list. The delegate reads it while painting,
  // so a repaint of the viewport is enough.
  if (SourceList != nullptr) SpectrumScale(*SourceList, MinSpectrum, MaxSpectrum);
  SourceAdvStringGrid->viewport()->update();
}

// ---- windows ---------------------------------------------------------------------------------

void TSourceListDlg::ArrangeWindows() {
  QWidget* Frame = FrameOf(this);
  const QRect Area = FreeArea(this);
  const int H = Area.height(), W = Area.width();
  Frame->showNormal();
  // The list takes the lower half of the free area over its full width. With a height of 800 it
  // starts 399 below the top and is 400 high.
  Frame->setGeometry(Area.left(), Area.top() + H - H / 2 - 1, W, H - H / 2);
  Frame->raise();
  // A view that is gone or cannot be brought forward is replaced by a new one, and the open editor
  // is raised last so that it ends up on top.
  if (!_3DHandle || !_3DHandle->BringToFront()) {
    CreateEditView();
    _3DHandle->BringToFront();
  }
  if (SourceReceiverHandle) SourceReceiverHandle->BringToFront();
}

void TSourceListDlg::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  // The event comes for gaining and for losing activation; the grids are refilled only on gaining
  // it.
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TSourceListDlg::FormActivate() {
  // Refilled on each activation, so changes made to the lists in other windows show up. An open
  // editor is raised again, because activating the list would otherwise leave it behind.
  FillSourceGrid();
  FillReceiverGrid();
  if (SourceReceiverHandle) SourceReceiverHandle->BringToFront();
}

void TSourceListDlg::closeEvent(QCloseEvent* Event) {
  // The Haas dialog and the group editor work on the list: they are closed first.
  if (HAASForm || SourceMacroDlg) {
    // The close is refused here and the blocking window is brought forward before the message, so
    // that the user sees what has to be closed.
    Event->ignore();
    QWidget* Open = HAASForm ? static_cast<QWidget*>(HAASForm.data()) : static_cast<QWidget*>(SourceMacroDlg.data());
    Open->raise();
    Open->activateWindow();
    ShowMessageDlg(HAASForm ? "Source list can not close before closing Haas dialog!"
                            : "Source list can not close before closing the source group editor!",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  if (TabSourceForm) CloseFrame(TabSourceForm);
  if (SourceReceiverHandle) {
    ArrangeWindows();
    if (_3DHandle) CloseFrame(_3DHandle);
    // Lets the closing of the view be worked off before the editor is asked; the handle is tested
    // again below, because the editor may have gone in the meantime.
    QApplication::processEvents();
    // The editor's close query runs: it may ask and store.
    if (SourceReceiverHandle) CloseFrame(SourceReceiverHandle);
    // The editor reports to SourceEditorClosed or ReceiverEditorClosed of this object, so its
    // closing is worked off while the list still exists.
    QApplication::processEvents();
  } else if (_3DHandle) {
    CloseFrame(_3DHandle);
  }
  Event->accept();
}

void TSourceListDlg::SourcesChanged() {
  // First the rest of the program is told, then the list's own 3-D view, if it is open.
  NotifySourcesChanged();
  if (_3DHandle) _3DHandle->SourcesChanged();
}

// ---- editing state ---------------------------------------------------------------------------

void TSourceListDlg::SetCommandsEnabled(bool Enabled) {
  // The receiver grid is switched off as a whole, while the source grid stays enabled: it can
  // still be clicked and scrolled with an editor open, but not typed into.
  ReceiverAdvStringGrid->setEnabled(Enabled);
  // The descriptions are edited in the grid only while no editor is open.
  SourceAdvStringGrid->setEditTriggers(Enabled ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                               : QAbstractItemView::NoEditTriggers);
  // Each name must be one registered in the constructor, since the result of Action is used
  // without a test. A new command that must not run beside an open editor belongs in this list.
  for (const char* Name : {"NewPointSourceAction", "NewArraySourceAction", "NewLineSourceAction",
                           "NewMultiSurfaceSourceAction", "RepairBrokenDirLinksAction", "EditSourceReceiverAction",
                           "DeleteSourceReceiverAction", "ToggleSourceONOFFAction", "NewReceiverAction",
                           "CopySourceRecieverAction", "ImportSouRecScriptAction", "ExportSouRecScriptAction",
                           "ImportMultipleArraySourcesInXMLAction", "CalclateHAASAction",
                           "ArrayOfPointOrArraySourcesAction", "SourceMacroAction"})
    Action(QString::fromLatin1(Name))->setEnabled(Enabled);
  // The XML import is also out of sight while an editor is open.
  Action(QStringLiteral("ImportMultipleArraySourcesInXMLAction"))->setVisible(Enabled);
  // The flag that the commands and the grid fills test; it is kept as the exact opposite of the
  // state of the commands.
  EditingSourceReceiver = !Enabled;
}

void TSourceListDlg::GridDoubleClick(QTableWidget* Grid) {
  // With an editor open, a double click brings the windows back into order and the editor to the
  // front instead of opening a second one.
  if (EditingSourceReceiver) {
    ArrangeWindows();
    return;
  }
  ActivateGrid(Grid);
  EditSourceReceiver();
}

void TSourceListDlg::OpenEditor(TSourceItemEditor* Editor, int32_t Number, bool IsNew, bool Receiver) {
  // The commands go off before the editor exists as a window, so nothing started while it is being
  // set up can open another. They come back when the editor reports its closing.
  SetCommandsEnabled(false);
  SourceReceiverHandle = Editor;
  if (_3DHandle)
    _3DHandle->SetEditorHandle([E = QPointer<TSourceItemEditor>(Editor)](int Axis, const TPt3D& P) {
      if (E) E->PositionPicked(Axis, P);
    });
  // Receiver must be true exactly for a TReceiverEditDlg, because that cast is not checked. The
  // source editors are told apart by their class: point and array first, the others through their
  // common TLevelSourceEditor.
  if (Receiver)
    static_cast<TReceiverEditDlg*>(Editor)->SetData(this, _3DHandle, Number, IsNew);
  else if (auto* Point = dynamic_cast<TPointSourceEditDlg*>(Editor))
    Point->SetData(this, _3DHandle, Number, IsNew, TconfOvrWriteFiles::confOnFileErase);
  else if (auto* Array = dynamic_cast<TArraySourceEditDlg*>(Editor))
    Array->SetData(this, _3DHandle, Number, IsNew, TconfOvrWriteFiles::confOnFileErase);
  else if (auto* Levels = dynamic_cast<TLevelSourceEditor*>(Editor))
    Levels->SetData(this, _3DHandle, Number, IsNew, TconfOvrWriteFiles::confOnFileErase);
  // Shown after SetData, so the editor appears with its item already filled in; BringToFront then
  // moves it to its place.
  ShowInMdiArea(FArea, Editor);
  Editor->BringToFront();
}

void TSourceListDlg::OpenItemEditor() {
  QTableWidget* G = FActiveGrid;
  // Both lists need a current row; an empty list or no row ends in the beep at the bottom.
  if (G == SourceAdvStringGrid && SourceList->GetCount() > 0 && G->currentRow() >= 0) {
    const int32_t No = NumberInRow(G, G->currentRow());
    TSourceItemEditor* Editor = SourceEditorFor(SourceList->GetItemWithThisNumber(No));
    // Left before OpenEditor is called, so the commands are still enabled and the list needs no
    // repair.
    if (Editor == nullptr) {
      SignalBeep("This kind of source cannot be edited yet");
      return;
    }
    OpenEditor(Editor, No, false, false);
  } else if (G == ReceiverAdvStringGrid && ReceiverList->GetCount() > 0 && G->currentRow() >= 0) {
    OpenEditor(new TReceiverEditDlg, NumberInRow(G, G->currentRow()), false, true);
  } else {
    SignalBeep("Nothing to edit - select a source or a receiver!");
  }
}

// ---- commands --------------------------------------------------------------------------------

void TSourceListDlg::NewPointSource() {
  // The editing flag is tested first: while an editor is open, OkToAddSource is not called and so
  // cannot put a question to the user. Only after both tests is SourceNumber used for the new
  // source.
  if (EditingSourceReceiver || !OkToAddSource(*SourceList, SourceNumber)) return;
  OpenEditor(new TPointSourceEditDlg, SourceNumber, true, false);
}

void TSourceListDlg::NewLineSource() {
  if (EditingSourceReceiver || !OkToAddSource(*SourceList, SourceNumber)) return;
  OpenEditor(new TLineSourceEditDlg, SourceNumber, true, false);
}

void TSourceListDlg::NewSurfaceSource() {
  if (EditingSourceReceiver || !OkToAddSource(*SourceList, SourceNumber)) return;
  OpenEditor(new TSurfaceSourceEditDlg, SourceNumber, true, false);
}

void TSourceListDlg::NewMultiSurfaceSource() {
  if (EditingSourceReceiver || !OkToAddSource(*SourceList, SourceNumber)) return;
  OpenEditor(new TMultiSurfaceSourceEditDlg, SourceNumber, true, false);
}

void TSourceListDlg::NewReceiver() {
  if (EditingSourceReceiver) return;
  int32_t Number = 1;
  // Starts from 1 and lets the list put the number to use into the variable. The receiver is new,
  // so the editor and not this method decides whether it is kept.
  ReceiverList->GetUserNumberToAdd(Number);
  OpenEditor(new TReceiverEditDlg, Number, true, true);
}

void TSourceListDlg::EditSourceReceiver() {
  if (!EditingSourceReceiver) OpenItemEditor();
}

void TSourceListDlg::CopySourceReceiver() {
  if (EditingSourceReceiver) return;
  QTableWidget* G = FActiveGrid;
  if (G == SourceAdvStringGrid) {
    // OkToAddSource stands last, so the user is asked nothing when there is no source to copy.
    if (SourceList->GetCount() == 0 || G->currentRow() < 0 || !OkToAddSource(*SourceList, SourceNumber)) return;
    const int Index = SourceList->GetItemNo(NumberInRow(G, G->currentRow()));
    // The editor is made before the copy, so a kind that cannot be edited leaves no copy behind in
    // the list.
    TSourceItemEditor* Editor = SourceEditorFor(SourceList->Source(Index));
    if (Editor == nullptr) {
      SignalBeep("This kind of source cannot be edited yet");
      return;
    }
    SetCommandsEnabled(false);
    if (AddSourceCopy(*SourceList, Index, SourceNumber) == nullptr) {
      // The editor was never shown and has no owner, so it is deleted here; the commands are then
      // switched on again, since no closing report will do it.
      delete Editor;
      SetCommandsEnabled(true);
      return;
    }
    SourceList->Save();
    FillSourceGrid();
    // The copy's row is looked up by number: with a sort in force it need not be the last one.
    SelectRow(G, RowOfNumber(G, SourceNumber));
    // Opened as an existing item, not a new one, because the copy is already in the saved list.
    OpenEditor(Editor, SourceNumber, false, false);
  } else if (G == ReceiverAdvStringGrid && ReceiverList->GetCount() > 0 && G->currentRow() >= 0) {
    SetCommandsEnabled(false);
    const int32_t Original = NumberInRow(G, G->currentRow());
    if (SourceList->ConfirmOverwriteCalcAndResultFiles(MultiResultKinds, 0,
                                                       "Add copy of receiver " + std::to_string(Original) + "?",
                                                       TconfOvrWriteFiles::confOnFileErase) != mrYes) {
      // Any answer but Yes has to undo the switch-off above, since no editor opens that would do
      // it on closing.
      SetCommandsEnabled(true);
      return;
    }
    int32_t Number = 1;
    ReceiverList->GetUserNumberToAdd(Number);
    AddReceiverCopy(*ReceiverList, ReceiverList->GetItemNo(Original), Number);
    ReceiverList->Save();
    FillReceiverGrid();
    SelectRow(G, RowOfNumber(G, Number));
    OpenEditor(new TReceiverEditDlg, Number, false, true);
  }
}

// Picks the row to stand on after a deletion and tells the view itself, since SelectRow is silent.
// It must run after the refill, because it compares the old row with the new row count.
void TSourceListDlg::AfterDeletion(QTableWidget* Grid, int OldRow, bool Several) {
  const bool Sources = Grid == SourceAdvStringGrid;
  auto Select = [this, Sources](int32_t No) {
    if (!_3DHandle) return;
    if (Sources)
      _3DHandle->SelectEditSource(No);
    else
      _3DHandle->SelectEditReceiver(No);
  };
  // The item below the deleted one has moved up: with row 2 of five rows deleted, row 2 now shows
  // the former row 3.
  if (OldRow < Grid->rowCount()) {
    SelectRow(Grid, OldRow);
    Select(NumberInRow(Grid, OldRow));
  } else if ((Several && Grid->rowCount() == 0) || (!Several && OldRow < 1)) {
    // Nothing is left to select, and the view is told so with number 0.
    Select(0);
  } else {
    // The end of the list was deleted. A single row 4 of five goes to row 3; rows 3 and 4 deleted
    // together leave three rows, and the last, row 2, is taken.
    const int Row = Several ? Grid->rowCount() - 1 : OldRow - 1;
    SelectRow(Grid, Row);
    Select(NumberInRow(Grid, Row));
  }
}

void TSourceListDlg::DeleteSourceReceiver() {
  if (EditingSourceReceiver) return;
  QTableWidget* G = FActiveGrid;
  QList<int> Rows;
  if (G != nullptr)
    for (const QModelIndex& I : G->selectionModel()->selectedRows()) Rows << I.row();
  // The selection comes in the order of the user's clicks or Qt's ranges; sorted, the front is the
  // topmost row, where the cursor goes afterwards.
  std::sort(Rows.begin(), Rows.end());
  if (G == SourceAdvStringGrid) {
    if (G->rowCount() == 0 || G->currentRow() < 0) {
      SignalBeep("No sources to delete!");
      return;
    }
    // With at most one selected row the current row counts, even if the selection is empty.
    const int OldRow = Rows.size() > 1 ? Rows.front() : G->currentRow();
    bool Deleted = false;
    if (Rows.size() > 1) {
      if (ShowMessageDlg("Delete " + std::to_string(Rows.size()) +
                             " sources and erase all results based on these sources?\n\r\n\r"
                             "  some convolutions and mixes may be deleted and reset as a consequence!",
                         TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
        // The numbers are taken from the grid before the list changes. Indexes move up with each
        // deletion, so every pass asks the list anew: with numbers 1, 2, 3 at 0, 1, 2, number 2 is
        // at index 0 once 1 is gone.
        std::vector<int32_t> Numbers;
        for (int r : Rows) Numbers.push_back(NumberInRow(G, r));
        for (int32_t No : Numbers) {
          // The files belong to the user number, so they are erased for the number while the
          // source is still in the list.
          SourceList->EraseTelvoFiles(SourceCalcKinds() + AllResultKinds(), No);
          SourceList->DeleteIdx(SourceList->GetItemNo(No));
          if (JobList != nullptr) JobList->InvalidateSource(No);
        }
        if (JobList != nullptr) JobList->SaveFile();
        SourceList->Save();
        FillSourceGrid();
        Deleted = true;
      }
    } else {
      const int32_t No = NumberInRow(G, G->currentRow());
      // A single source has its question asked by the list, which gets the kinds of files
      // concerned. Answered with anything but Yes, the source and the jobs stay as they are.
      if (SourceList->ConfirmOverwriteCalcAndResultFiles(SourceCalcKinds() + AllResultKinds(), No,
                                                         "Delete source " + std::to_string(No) + "?",
                                                         TconfOvrWriteFiles::confOnAnyChange) == mrYes) {
        if (JobList != nullptr) {
          JobList->InvalidateSource(No);
          JobList->SaveFile();
        }
        SourceList->DeleteIdx(SourceList->GetItemNo(No));
        SourceList->Save();
        FillSourceGrid();
        Deleted = true;
      }
    }
    if (Deleted) {
      // The order matters: the grid is refilled by now, then the cursor is placed, and the job
      // windows and the view follow with the shortened list.
      AfterDeletion(G, OldRow, Rows.size() > 1);
      RefreshJobForms();
      SourcesChanged();
    }
    CalculateJobPowerAnddisplay();
  } else if (G == ReceiverAdvStringGrid) {
    if (G->rowCount() == 0 || G->currentRow() < 0) {
      SignalBeep("No receivers to delete!");
      return;
    }
    if (Rows.size() <= 1) {
      const int OldRow = G->currentRow();
      const int32_t No = NumberInRow(G, OldRow);
      // Without a job list there is nothing to ask and the receiver goes at once; with one, its
      // answer decides.
      if (JobList == nullptr || JobList->ConfirmOverWriteReceiver(No, true)) {
        ReceiverList->DeleteIdx(ReceiverList->GetItemNo(No));
        ReceiverList->Save();
        FillReceiverGrid();
        AfterDeletion(G, OldRow, false);
        SourcesChanged();
      }
    } else if (ShowMessageDlg("Delete multiple receivers?\n\r ALL point response results will be deleted!",
                              TMsgDlgType::mtInformation, mbYesNo) == mrYes) {
      // Called with 0 in place of a source number, matching the question's warning that all point
      // response results go.
      SourceList->EraseTelvoFiles(PointResultKinds + MultiResultKinds, 0);
      std::vector<int32_t> Numbers;
      for (int r : Rows) Numbers.push_back(NumberInRow(G, r));
      // Each receiver can still be refused by the job list; a refused one stays while the others
      // are deleted. The list is saved once, after the loop.
      for (int32_t No : Numbers)
        if (JobList == nullptr || JobList->ConfirmOverWriteReceiver(No, true))
          ReceiverList->DeleteIdx(ReceiverList->GetItemNo(No));
      ReceiverList->Save();
      FillReceiverGrid();
      AfterDeletion(G, Rows.front(), true);
      SourcesChanged();
    }
  }
}

void TSourceListDlg::ToggleSourceONOFF(bool AllSources) {
  if (SourceList->GetCount() == 0) {
    SignalBeep("No sources to activate /deactivate");
    return;
  }
  QTableWidget* G = SourceAdvStringGrid;
  // Works on the source grid even when the receivers are active. With no current row (-1) the
  // first source is taken; the empty list was ruled out above.
  const int Row = std::max(0, G->currentRow());
  SourceList->ToggleSourceONOFFThisJob(SourceList->GetItemNo(NumberInRow(G, Row)),
                                       RoomSetup != nullptr ? RoomSetup->CurrentJob : 0, AllSources);
  if (_3DHandle) _3DHandle->EditDone();
  SourceList->Save();
  CalculateJobPowerAnddisplay();
  RefreshJobForms();
}

void TSourceListDlg::ImportScriptFile(const std::string& FileName) {
  ImportSouRecScript(FileName);
  // A script can hold sources and receivers, so both grids are refilled before the view and the
  // power scale follow.
  FillSourceGrid();
  FillReceiverGrid();
  SourcesChanged();
  CalculateJobPowerAnddisplay();
}

void TSourceListDlg::ExportScriptFile(const std::string& FileName) {
  ExportSouRecScript(FileName);
  // The export may end without a file, so the text editor is started only if the file is there
  // afterwards.
  if (std::filesystem::exists(FileName)) StartTextEditor(FileName, -1, -1, "");
}

// Each file that reads as an array becomes a new array source; a file that does not read (its
// reader has said why) adds nothing, and the list is saved only when something was added.
void TSourceListDlg::ImportArrayXmlFiles(const std::vector<std::string>& FileNames) {
  bool Added = false;
  for (const std::string& File : FileNames) {
    if (!std::filesystem::exists(File)) continue;
    // Tested before each file, so a batch is cut off at the limit: with 998 sources and five
    // files, two are added, the third brings the message, and the two are still saved below.
    if (SourceList->GetCount() >= 1000) {
      ShowMessageDlg("Can't add more than " + std::to_string(1000) + " sources", TMsgDlgType::mtInformation, mbOK);
      break;
    }
    int32_t Number = 1;
    // Fetched anew for each file, because the array added in the pass before already holds its
    // number.
    SourceList->GetUserNumberToAdd(Number);
    auto Array = std::make_unique<TArraySourceObj>();
    Array->Number = Number;
    // The array is dropped here if the file does not read, and its number is free for the next
    // file.
    if (!Array->XMLReadNodeFile(File)) continue;
    if (RoomData) {
      // A position outside the room box goes to the middle of the box on that axis.
      const TPt3D Lo = RoomData->RoomBoxMin, Hi = RoomData->RoomBoxMax;
      TPt3D& P = Array->AbsPosition;
      // Each axis is tested alone and the limits count as inside: with a box from 0 to 10, x = 12
      // becomes 5 while x = 10 stays, and y and z are not touched by it.
      if (P.x < Lo.x || P.x > Hi.x) P.x = (Lo.x + Hi.x) / 2;
      if (P.y < Lo.y || P.y > Hi.y) P.y = (Lo.y + Hi.y) / 2;
      if (P.z < Lo.z || P.z > Hi.z) P.z = (Lo.z + Hi.z) / 2;
      // Called after the position is settled, so that the transducer coordinates fit the array's
      // final place.
      Array->InitRelativeArrayTransducerCoords();
    }
    // The list takes over the array here; the pointer is empty afterwards and must not be used.
    SourceList->AddNumberedItem("", std::move(Array));
    Added = true;
  }
  if (!Added) return;
  SourceList->Save();
  FillSourceGrid();
  SourcesChanged();
  // The refill is silent towards the view, so the current source is selected there once more.
  if (_3DHandle && SourceAdvStringGrid->currentRow() >= 0)
    _3DHandle->SelectEditSource(NumberInRow(SourceAdvStringGrid, SourceAdvStringGrid->currentRow()));
}

void TSourceListDlg::RepairBrokenDirLinks() {
  if (SourceList->GetCount() == 0) return;
  const std::string Folder = SetupStrings.DirectivityDirectory;
  if (ShowMessageDlg(
          "Repair broken directivity paths?\r\n  -  Telvo will try to locate the directivity links which appears to "
          "be broken (marked as red in the source list)\r\n  -  the directory " +
              Folder +
              " and it subdirectories will be searched for the specific file name\r\n  -  if /when the file is "
              "located first time, the directory information will be updated to match the one found!\r\n  -  if a "
              "filename is used for different directivity patterns (e.g. two different loudspeaker brands) -\r\n  -  "
              "there is a risk of incorrect directory linkage - PLEASE check that links found are correct!",
          TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  bool Changed = false;
  auto Repair = [&Folder, &Changed](std::string& Reference) {
    // Empty references and those whose file is found are left alone, so a repair run does not
    // change working links.
    if (Reference.empty() || DirectivityFileExists(Reference, false)) return;
    // Both kinds of slash are accepted, as references may hold either: "Brand\Box.clf" and
    // "Brand/Box.clf" both give "Box.clf". A reference without a slash is the file name itself.
    const auto Slash = Reference.find_last_of("\\/");
    const std::string Name = Slash == std::string::npos ? Reference : Reference.substr(Slash + 1);
    const std::string Found = FindFileInTree(Folder, Name);
    if (Found.empty()) return;
    // The reference is stored relative to the directivity folder, with forward slashes: a file
    // found at "Dirs/Brand/Box.clf" under the folder "Dirs" is kept as "Brand/Box.clf".
    std::string Rel = std::filesystem::path(Found).lexically_relative(Folder).generic_string();
    if (!Rel.empty() && Rel.front() == '/') Rel.erase(0, 1);
    Reference = Rel;
    Changed = true;
  };
  for (int i = 0; i < SourceList->GetCount(); ++i) {
    // Point sources hold one reference and arrays one per transducer; other kinds are passed over.
    if (auto* P = dynamic_cast<TPointSourceObj*>(SourceList->Source(i))) {
      Repair(P->SourceType);
      P->InvalidateSourcePower();
    } else if (auto* A = dynamic_cast<TArraySourceObj*>(SourceList->Source(i))) {
      for (TArrayTransducer& T : A->ArrayTransducerArray) Repair(T.SourceType);
    }
  }
  if (Changed) {
    SourceList->Save();
    FillSourceGrid();
  } else {
    ShowMessageDlg("No broken links were found nor repaired - no changes made to the source list!",
                   TMsgDlgType::mtInformation, mbOK);
  }
}

// ---- what the editors and the view say -------------------------------------------------------

void TSourceListDlg::SourceEditorClosed(int32_t Number) {
  // During a group run the commands stay as they are and the grid is not refilled for each hidden
  // editor.
  if (FGroupRunning) {
    // One of the group editor's hidden editors: the group action refills and saves at its end.
    SourceReceiverHandle = nullptr;
    if (Number > 0) SourceList->Save();
    return;
  }
  // Must come before the refill, which makes the descriptions editable only when no editor is
  // open.
  SetCommandsEnabled(true);
  SourceReceiverHandle = nullptr;
  // A number of 0 or less means the editor kept nothing: the list is neither refilled nor saved,
  // and the cursor goes to the first row.
  if (Number <= 0) {
    if (SourceAdvStringGrid->rowCount() > 0) SelectRow(SourceAdvStringGrid, 0);
  } else {
    FillSourceGrid();
    SourceList->Save();
  }
  CalculateJobPowerAnddisplay();
}

void TSourceListDlg::ReceiverEditorClosed(int32_t Number) {
  SetCommandsEnabled(true);
  SourceReceiverHandle = nullptr;
  QTableWidget* G = ReceiverAdvStringGrid;
  if (Number <= 0) {
    if (G->rowCount() > 0) SelectRow(G, 0);
  } else {
    FillReceiverGrid();
    // The refill restores the old row position, so the receiver just edited is looked up by its
    // number and made current.
    const int Row = RowOfNumber(G, Number);
    if (Row >= 0) SelectRow(G, Row);
    ReceiverList->Save();
  }
  // The view is told in both cases, whether the receiver was kept or not.
  if (_3DHandle) _3DHandle->EditDone();
}

// Turns an index of the list, as the view knows it, into the selected row of the right grid: Kind
// 0 is a source, 1 a receiver. False means the command must not run, as for an index out of range
// or an item the grid does not show.
bool TSourceListDlg::SelectForCommand(int Kind, int Index) {
  if (Kind != 0 && Kind != 1) return false;
  QTableWidget* G = Kind == 0 ? SourceAdvStringGrid : ReceiverAdvStringGrid;
  ActivateGrid(G);
  const TNumberedItemList* List = Kind == 0 ? static_cast<TNumberedItemList*>(SourceList)
                                            : static_cast<TNumberedItemList*>(ReceiverList);
  if (Index < 0 || Index >= List->GetCount()) return false;
  const int Row = RowOfNumber(G, List->GetUserNo(Index));
  if (Row < 0) return false;
  SelectRow(G, Row);
  // Exactly one row may stay selected. DeleteSourceReceiver counts the selected rows, and marks
  // left over from before would turn the deletion of one item into that of several.
  G->clearSelection();
  G->selectRow(Row);
  return true;
}

void TSourceListDlg::EditListItem(int Kind, int Index) {
  if (SelectForCommand(Kind, Index)) EditSourceReceiver();
}

void TSourceListDlg::CopyListItem(int Kind, int Index) {
  if (SelectForCommand(Kind, Index)) CopySourceReceiver();
}

void TSourceListDlg::DeleteListItem(int Kind, int Index) {
  if (SelectForCommand(Kind, Index)) DeleteSourceReceiver();
}

void TSourceListDlg::ListItemCommand(int Command, int32_t Code) {
  // The code says whether a source or a receiver is meant and gives its list index; the command is
  // 0 for edit, 1 for copy and 2 for delete, and other values do nothing.
  const TItemCodeItem I = DecodeItemCode(Code);
  const int Kind = I.Receiver ? 1 : 0;
  if (Command == 0) EditListItem(Kind, I.ListIndex);
  if (Command == 1) CopyListItem(Kind, I.ListIndex);
  if (Command == 2) DeleteListItem(Kind, I.ListIndex);
}

void TSourceListDlg::NewListItem(int Kind) {
  // These kinds are numbered differently from those of SelectForCommand: 1 is a receiver, 2 a
  // point, 3 an array, 4 a line and 5 a multi surface source. The grid is activated first, so the
  // commands that follow refer to the right list.
  if (Kind == 1) {
    ActivateGrid(ReceiverAdvStringGrid);
    NewReceiver();
  } else if (Kind == 2) {
    ActivateGrid(SourceAdvStringGrid);
    NewPointSource();
  } else if (Kind == 4) {
    ActivateGrid(SourceAdvStringGrid);
    NewLineSource();
  } else if (Kind == 5) {
    ActivateGrid(SourceAdvStringGrid);
    NewMultiSurfaceSource();
  } else if (Kind == 3) {
    ActivateGrid(SourceAdvStringGrid);
    // Triggering obeys the enabled state of the action, so nothing happens while an editor is
    // open.
    Action(QStringLiteral("NewArraySourceAction"))->trigger();
  }
}

void TSourceListDlg::SelectListItem(int32_t Code) {
  const TItemCodeItem I = DecodeItemCode(Code);
  // Both grids lose their marks first, so a selection never spans sources and receivers.
  SourceAdvStringGrid->clearSelection();
  ReceiverAdvStringGrid->clearSelection();
  QTableWidget* G = I.Receiver ? ReceiverAdvStringGrid : SourceAdvStringGrid;
  const TNumberedItemList* List = I.Receiver ? static_cast<TNumberedItemList*>(ReceiverList)
                                             : static_cast<TNumberedItemList*>(SourceList);
  // The receiver grid is disabled while an editor is open; a receiver picked then clears the marks
  // but does not become active.
  if (!G->isEnabled()) return;
  ActivateGrid(G);
  if (I.ListIndex < 0 || I.ListIndex >= List->GetCount()) return;
  const int Row = RowOfNumber(G, List->GetUserNo(I.ListIndex));
  if (Row < 0) return;
  SelectRow(G, Row);
  G->selectRow(Row);
  // SelectRow keeps silent, so the view is told here which item is now selected.
  RowSelected(G);
}

TSourceListDlg* OpenSourceListDlg(QMdiArea* Area) {
  if (Area != nullptr)
    for (QMdiSubWindow* Sub : Area->subWindowList())
      if (auto* Open = qobject_cast<TSourceListDlg*>(Sub->widget())) {
        // An area holds one list: a list already open in it is restored and arranged instead of
        // making a second one.
        Sub->showNormal();
        Open->ArrangeWindows();
        return Open;
      }
  auto* Dlg = new TSourceListDlg(Area);
  ShowInMdiArea(Area, Dlg);
  // Arranging moves the frame around the dialog, so the dialog must have been put in the area
  // before.
  Dlg->ArrangeWindows();
  if (Area != nullptr)
    QObject::connect(Area, &QMdiArea::subWindowActivated, Dlg, [Dlg](QMdiSubWindow* W) {
      // The dialog is the context of the connection, which therefore ends with it. The signal
      // comes with a null window when no window in the area is active any more.
      if (W != nullptr && W->widget() == Dlg) Dlg->FormActivate();
    });
  return Dlg;
}

}  // namespace telvo
