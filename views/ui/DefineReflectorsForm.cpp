/*
 * Splits the room's surfaces between two tables, reflectors and the rest, while a separate 3-D
 * window follows the current row. Rows carry the internal surface number in a hidden column, and
 * moving, highlighting, picking and saving work by that number, since sorting changes row
 * positions. The constructor builds the widgets, makes the companion and then fills both tables
 * from the room's list. Afterwards the tables hold the working state: the room's list is replaced
 * when a changed selection is saved on closing. The companion can be closed on its own, so it is
 * held by a guarded pointer and made again when needed.
 */
#include "views/ui/DefineReflectorsForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QLineEdit>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "room/CornerDictionary.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "views/ui/RayViewMenu.h"
#include "views/ui/ReflCoverage3D.h"
#include "views/ui/ReflectorCoverageForm.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

namespace {
// Both grids come from here so that their columns agree: AddRow writes and RowSurface reads by
// fixed column index, whichever grid is passed.
QTableWidget* NewSurfaceGrid(QWidget* Parent, const char* Name, int LayerWidth) {
  auto* G = new QTableWidget(0, 5, Parent);
  G->setObjectName(QString::fromLatin1(Name));
  G->setHorizontalHeaderLabels({QStringLiteral("Number"), QStringLiteral("Item no"),
                                QStringLiteral("Description"), QStringLiteral("Layer"),
                                QStringLiteral("Area < m²>")});
  // Column 1 holds the internal surface number. It is hidden from the user but remains the key by
  // which a row is identified, so it must stay filled and at this index.
  G->setColumnHidden(1, true);
  G->setSelectionBehavior(QAbstractItemView::SelectRows);
  G->setSelectionMode(QAbstractItemView::ExtendedSelection);
  G->setEditTriggers(QAbstractItemView::NoEditTriggers);
  G->verticalHeader()->hide();
  G->setColumnWidth(0, 64);
  G->setColumnWidth(2, 350);
  G->setColumnWidth(3, LayerWidth);
  G->setColumnWidth(4, 75);
  // Rows stand in internal surface order until the user sorts by a heading.
  G->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
  // Turning sorting on sorts at once by the indicator set above, and from then on rows move
  // whenever a cell of the sort column is written.
  G->setSortingEnabled(true);
  return G;
}

// Columns that must sort as numbers get an empty text here and have their display value set by the
// caller.
QTableWidgetItem* Cell(const QString& Text, Qt::Alignment Align) {
  auto* I = new QTableWidgetItem(Text);
  I->setTextAlignment(Align | Qt::AlignVCenter);
  return I;
}
}  // namespace

TDefineReflectorsForm::TDefineReflectorsForm(QMdiArea* Area, QWidget* Parent)
    : QWidget(Parent), FArea(Area) {
  setObjectName(QStringLiteral("DefineReflectorsForm"));
  setWindowTitle(QStringLiteral("Define Reflectors"));
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  auto* Bar = new QMenuBar(this);
  Outer->setMenuBar(Bar);
  QMenu* M = Bar->addMenu(QStringLiteral("Define reflector surfaces"));
  QAction* Select = AddRayMenuItem(M, "SelectReflectorSurfaceAction", "Select Reflector Surface", QKeySequence(Qt::Key_Insert));
  QAction* Deselect = AddRayMenuItem(M, "DeselectReflectorSurfaceAction", "Deselect reflector surface", QKeySequence(Qt::Key_Delete));
  ShowReflectorsAction = AddRayMenuItem(M, "ShowReflectorsAction", "Show reflectors", QKeySequence(Qt::CTRL | Qt::Key_R));
  ShowReflectorsAction->setCheckable(true);
  QAction* Search = AddRayMenuItem(M, "SearchAction", "Search for surface", QKeySequence(Qt::Key_F3));
  // Replaces the single key given at creation, so F3 has to be repeated in the list beside Ctrl+F.
  Search->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_F)});
  // The actions are attached to the form as well as to its menu, so their shortcuts belong to this
  // window too.
  for (QAction* A : M->actions()) addAction(A);

  auto* Row = new QHBoxLayout;
  Outer->addLayout(Row, 1);
  auto* Split = new QSplitter(this);
  auto* PossiblePanel = new QGroupBox(QStringLiteral("Room surfaces"), Split);
  auto* PL = new QVBoxLayout(PossiblePanel);
  PossibleGrid = NewSurfaceGrid(PossiblePanel, "PossibleAdvStringGrid", 75);
  PL->addWidget(PossibleGrid);
  auto* Tools = new QToolBar(Split);
  Tools->setObjectName(QStringLiteral("ToolBar2"));
  Tools->setOrientation(Qt::Vertical);
  // A narrow bar of pictures between the grids; the captions show as hints.
  Tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  Select->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  Deselect->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
  ShowReflectorsAction->setIcon(
      QIcon::fromTheme(QStringLiteral("view-visible"), style()->standardIcon(QStyle::SP_DesktopIcon)));
  Search->setIcon(
      QIcon::fromTheme(QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_FileDialogContentsView)));
  Tools->addAction(Select);
  Tools->addAction(Deselect);
  Tools->addAction(ShowReflectorsAction);
  Tools->addAction(Search);
  auto* SelectedPanel = new QGroupBox(QStringLiteral("Selected surfaces"), Split);
  auto* SL = new QVBoxLayout(SelectedPanel);
  SelectedGrid = NewSurfaceGrid(SelectedPanel, "SelectedAdvStringGrid", 78);
  SL->addWidget(SelectedGrid);
  Row->addWidget(Split);
  // resizeEvent uses both pointers without a null check, so they are set before the form gets its
  // size at the end of the constructor.
  FSplit = Split;
  FTools = Tools;
  AddTableSearchFooter(PossibleGrid, QStringLiteral("PossibleSearchFooter"), nullptr);
  AddTableSearchFooter(SelectedGrid, QStringLiteral("SelectedSearchFooter"), nullptr);

  connect(Select, &QAction::triggered, this, &TDefineReflectorsForm::SelectReflectors);
  connect(Deselect, &QAction::triggered, this, &TDefineReflectorsForm::DeselectReflectors);
  connect(ShowReflectorsAction, &QAction::triggered, this, &TDefineReflectorsForm::ShowReflectors);
  connect(Search, &QAction::triggered, this, &TDefineReflectorsForm::ShowSearchFooter);
  // Two ways lead to a highlight: the current cell changes inside a grid, or a grid gains the
  // focus with its current cell unchanged. The second is caught by the event filter.
  for (QTableWidget* G : {PossibleGrid, SelectedGrid}) {
    connect(G, &QTableWidget::currentCellChanged, this, [this, G] { Highlight(G); });
    G->installEventFilter(this);
  }

  // Made before the rows are added, so that the first current cell set below already has a view to
  // highlight in.
  MakeCompanion();

  // The room's list: its rows go to the selected grid, the other surfaces to the possible grid.
  const std::set<int32_t> Chosen =
      ReflectorSurfacesList != nullptr
          ? std::set<int32_t>(ReflectorSurfacesList->begin(), ReflectorSurfacesList->end())
          : std::set<int32_t>();
  // Surfaces are numbered from 0, so a last index of 5 gives 6 surfaces, 0 to 5. Without room data
  // the count is 0 and both grids stay empty.
  const int32_t Walls = RoomData != nullptr ? RoomData->LastWallIndex + 1 : 0;
  // AddRow fills a new row cell by cell by its row number. With sorting on, writing the sort
  // column could move the row and the remaining cells would land in another one.
  PossibleGrid->setSortingEnabled(false);
  SelectedGrid->setSortingEnabled(false);
  for (int32_t w = 0; w < Walls; ++w) AddRow(Chosen.count(w) != 0 ? SelectedGrid : PossibleGrid, w);
  PossibleGrid->setSortingEnabled(true);
  SelectedGrid->setSortingEnabled(true);
  // An existing selection is what the user starts from; with none, the start is in the room
  // surfaces.
  QTableWidget* Active = SelectedGrid->rowCount() > 0 ? SelectedGrid : PossibleGrid;
  if (Active->rowCount() > 0) Active->setCurrentCell(0, 0);
  Active->setFocus();
  MarkActiveGrid(Active);
  Highlight(Active);
  resize(1077, 436);
}

// The companion is a window of its own, not a child, and its pick callback points at this form, so
// it is closed here. The pointer is null if the user closed it earlier. Inside an MDI area the
// frame around it has to be closed, not just its content.
TDefineReflectorsForm::~TDefineReflectorsForm() {
  if (FCompanion != nullptr) {
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(FCompanion->parentWidget())) Sub->close();
    else FCompanion->close();
  }
}

// Called by the constructor and again by ShowReflectors and ArrangeWindows once the companion has
// gone. Deletion on close is what turns the guarded pointer null and lets those callers notice.
void TDefineReflectorsForm::MakeCompanion() {
  FCompanion = new TReflectorCoverageForm(true);
  FCompanion->setAttribute(Qt::WA_DeleteOnClose);
  FCompanion->View().isModellingOptionAvailable = true;
  FCompanion->OnSurfacePicked = [this](int32_t Surface) { FindPickedSurface(Surface); };
  FCompanion->ShowReflectors(std::nullopt);
  if (FArea != nullptr) ShowInMdiArea(FArea, FCompanion);
  else FCompanion->show();
}

void TDefineReflectorsForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // The selected side takes half of the width and the tool bar; the room surfaces the rest.
  const int Bar = FTools->sizeHint().width();
  // Three panes have two handles between them. With a width of 1077, a bar of 30 and handles of 5,
  // the selected side gets (1077 + 30) / 2 = 553 and the room surfaces 1077 - 10 - 30 - 553 = 484.
  // In a very narrow window the latter stops at 0.
  const int Handles = 2 * FSplit->handleWidth();
  const int Selected = (width() + Bar) / 2;
  FSplit->setSizes({std::max(width() - Handles - Bar - Selected, 0), Bar, Selected});
}

// Watches the two grids and passes the events on to the base class, so the grids still handle
// their own resizing and focus.
bool TDefineReflectorsForm::eventFilter(QObject* Watched, QEvent* Event) {
  auto* G = qobject_cast<QTableWidget*>(Watched);
  if (G != nullptr && (G == PossibleGrid || G == SelectedGrid)) {
    if (Event->type() == QEvent::Resize) FitNameAndLayerColumns(G);
    // Entering a grid makes it the active one and shows its current surface in the companion.
    if (Event->type() == QEvent::FocusIn) {
      MarkActiveGrid(G);
      Highlight(G);
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TDefineReflectorsForm::MarkActiveGrid(const QTableWidget* Active) {
  // The active side's panel is shaded, as in the material list.
  for (QTableWidget* G : {PossibleGrid, SelectedGrid}) {
    QWidget* Panel = G->parentWidget();
    QPalette P = Panel->palette();
    // Colours are taken from the application's palette, not from the panel's own, which may still
    // hold the shade of an earlier call. The grid that is not active thereby returns to the plain
    // window colour.
    P.setColor(QPalette::Window, QApplication::palette().color(G == Active ? QPalette::Midlight : QPalette::Window));
    Panel->setAutoFillBackground(true);
    Panel->setPalette(P);
  }
}

void TDefineReflectorsForm::FitNameAndLayerColumns(QTableWidget* Grid) {
  // The name and the layer share what the number and the area leave, so that the area stays in
  // sight.
  const int Share = std::max(
      (Grid->width() - Grid->columnWidth(0) - Grid->columnWidth(4) - VertScrollBarWidth(Grid) - 5) / 2, 100);
  // A grid 600 wide with columns of 64 and 75 and a scroll bar of 17 leaves (600 - 64 - 75 - 17 -
  // 5) / 2 = 219 for each. Neither column goes below 100, even if the row then becomes wider than
  // the grid.
  Grid->setColumnWidth(2, Share);
  Grid->setColumnWidth(3, Share);
}

// Appends one row for an internal surface number. The caller must have switched sorting off, as
// the constructor and MoveRows do, because the row index r has to stay valid until the last cell
// is set.
void TDefineReflectorsForm::AddRow(QTableWidget* Grid, int32_t Surface) {
  const int r = Grid->rowCount();
  Grid->insertRow(r);
  const TSurfaceRecord Rec =
      SurfaceStringHash != nullptr ? SurfaceStringHash->GetSurfaceRecord(Surface) : TSurfaceRecord{};
  std::string Name;
  try {
    if (SurfaceStringHash != nullptr) Name = SurfaceStringHash->GetSurfaceComment(Surface);
  } catch (const std::exception&) {
    // A surface without a name keeps an empty description.
  }
  auto* Number = Cell(QString(), Qt::AlignRight);
  // Stored as an integer, so that sorting puts 9 before 10; as text, 10 would come first.
  Number->setData(Qt::DisplayRole, Rec.SurfaceNo);
  Grid->setItem(r, 0, Number);
  auto* Item = Cell(QString(), Qt::AlignRight);
  Item->setData(Qt::DisplayRole, Surface);
  Grid->setItem(r, 1, Item);
  Grid->setItem(r, 2, Cell(QString::fromStdString(Name), Qt::AlignLeft));
  auto* Layer = Cell(QString(), Qt::AlignLeft);
  // A layer number outside the list leaves the cell blank and uncoloured.
  if (LayerList != nullptr && Rec.LayerNo >= 0 && Rec.LayerNo < LayerList->Count()) {
    Layer->setText(QString::fromStdString(LayerList->Strings(Rec.LayerNo)));
    const TColor C = LayerList->GetLayerRecord(Rec.LayerNo).LayerColour;
    // clNone means that the layer has no colour, and the cell keeps the grid's own. Otherwise the
    // text takes a colour that contrasts with the background.
    if (C != clNone) {
      Layer->setBackground(ColourOf(C));
      Layer->setForeground(ColourOf(ContrastTextColor(C)));
    }
  }
  Grid->setItem(r, 3, Layer);
  // A surface without an entry in the area table is shown with 0.00. A negative number would
  // become a huge index in the cast and end in the same branch.
  const double Area =
      static_cast<std::size_t>(Surface) < WallAreas.size() ? WallAreas[static_cast<std::size_t>(Surface)] : 0.0;
  Grid->setItem(r, 4, Cell(QString::number(Area, 'f', 2), Qt::AlignRight));
}

// Gives -1 for no current row or an unfilled cell; Highlight relies on this to leave the companion
// alone.
int32_t TDefineReflectorsForm::RowSurface(const QTableWidget* Grid, int Row) {
  const QTableWidgetItem* I = Row >= 0 ? Grid->item(Row, 1) : nullptr;
  return I != nullptr ? I->data(Qt::DisplayRole).toInt() : -1;
}

void TDefineReflectorsForm::Highlight(QTableWidget* Grid) {
  const int32_t S = RowSurface(Grid, Grid->currentRow());
  if (S >= 0 && FCompanion != nullptr) FCompanion->HighlightSurface(S);
}

// Copies the selected rows to the other grid by surface number, then removes them here, so a
// surface stands in one grid at a time. Cells are built afresh by AddRow, not carried over.
// Nothing happens without a selection.
void TDefineReflectorsForm::MoveRows(QTableWidget* From, QTableWidget* To) {
  std::vector<int> Rows;
  for (const QModelIndex& I : From->selectionModel()->selectedRows()) Rows.push_back(I.row());
  if (From->rowCount() == 0 || Rows.empty()) return;
  // Read before the removal, which shifts the current row.
  const int Old = From->currentRow();
  To->setSortingEnabled(false);
  for (int r : Rows) AddRow(To, RowSurface(From, r));
  To->setSortingEnabled(true);
  // Descending order keeps the remaining numbers valid: of rows 2 and 5, removing 5 first leaves 2
  // where it was, while the reverse would turn 5 into 4.
  std::sort(Rows.rbegin(), Rows.rend());
  for (int r : Rows) From->removeRow(r);
  if (ShowReflectorsAction->isChecked()) ShowReflectors();
  QTableWidget* Active = From->rowCount() == 0 ? To : From;
  if (Active == From) {
    const int Moved = static_cast<int>(Rows.size());
    // Keeps the cursor near its old place. With 10 rows, the cursor on 9 and rows 7 to 9 moved, 7
    // rows remain and 9 - 3 = 6 is the new last row. With the cursor on 2 and 7 rows left, it
    // stays on 2.
    const int Row = Old < From->rowCount() ? Old : (Old > 1 ? std::max(Old - Moved, 0) : 0);
    From->setCurrentCell(std::min(Row, From->rowCount() - 1), 0);
  } else if (To->rowCount() > 0 && To->currentRow() < 0) {
    To->setCurrentCell(0, 0);
  }
  Active->setFocus();
  MarkActiveGrid(Active);
  // Called outright because the grid may already have had the focus and its current cell may not
  // have changed, in which case no event would do it.
  Highlight(Active);
}

void TDefineReflectorsForm::SelectReflectors() { MoveRows(PossibleGrid, SelectedGrid); }
void TDefineReflectorsForm::DeselectReflectors() { MoveRows(SelectedGrid, PossibleGrid); }

std::vector<int32_t> TDefineReflectorsForm::CollectSelection() const {
  std::vector<int32_t> Out;
  for (int r = 0; r < SelectedGrid->rowCount(); ++r) Out.push_back(RowSurface(SelectedGrid, r));
  // The grid's order depends on the column the user sorted by. Ascending numbers let SaveIfChanged
  // compare element by element, so sorting alone does not count as a change.
  std::sort(Out.begin(), Out.end());
  return Out;
}

void TDefineReflectorsForm::ShowReflectors() {
  if (FCompanion == nullptr) MakeCompanion();
  // A checkable action has already switched when it reports being triggered, so this reads the new
  // state.
  if (!ShowReflectorsAction->isChecked()) {
    FCompanion->ShowReflectors(std::nullopt);
    return;
  }
  if (SelectedGrid->rowCount() == 0) {
    SignalBeep("Please select at least one reflector surface!");
    return;
  }
  FCompanion->ShowReflectors(CollectSelection());
}

QWidget* TDefineReflectorsForm::SearchFooter(const QTableWidget* Grid) const {
  return findChild<QWidget*>(Grid == PossibleGrid ? QStringLiteral("PossibleSearchFooter")
                                                  : QStringLiteral("SelectedSearchFooter"));
}

void TDefineReflectorsForm::ShowSearchFooter() {
  QTableWidget* Grid = focusWidget() == PossibleGrid ? PossibleGrid : SelectedGrid;
  QWidget* Footer = SearchFooter(Grid);
  Footer->show();
  // The old search text is selected, so typing replaces it.
  if (auto* Edit = Footer->findChild<QLineEdit*>(QStringLiteral("SearchEdit"))) {
    Edit->selectAll();
    Edit->setFocus();
  }
}

// A surface found in neither grid only closes the footers.
void TDefineReflectorsForm::FindPickedSurface(int32_t Surface) {
  for (QTableWidget* G : {PossibleGrid, SelectedGrid}) SearchFooter(G)->hide();
  for (QTableWidget* G : {SelectedGrid, PossibleGrid})
    for (int r = 0; r < G->rowCount(); ++r)
      if (RowSurface(G, r) == Surface) {
        G->setFocus();
        G->setCurrentCell(r, 0);
        // Selecting the row as well makes it the one that the select and deselect commands will
        // move.
        G->selectRow(r);
        return;
      }
}

bool TDefineReflectorsForm::SaveIfChanged() {
  const std::vector<int32_t> List = CollectSelection();
  const std::vector<int32_t> Room =
      ReflectorSurfacesList != nullptr ? ReflectorSurfacesList->Items() : std::vector<int32_t>();
  if (List == Room || SourceList == nullptr) return true;
  const int Answer = SourceList->ConfirmOverwriteCalcAndResultFiles(
      {TFiles::Ill}, 0, "Save changes to reflector-setup ?", TconfOvrWriteFiles::confOnFileErase);
  // Any answer but Yes leaves the room's list as it was.
  if (Answer != mrYes) return false;
  // Saving works on a temporary list, emptied first so that it holds just the chosen surfaces. The
  // room's list is exchanged only after a successful save, so a failure keeps the old one.
  // Deleting a null list, when the room had none, does nothing.
  auto Saved = std::make_unique<TReflectorSurfacesList>();
  Saved->Clear();
  for (int32_t S : List) Saved->Add(S);
  if (!Saved->Save(false)) return false;
  delete ReflectorSurfacesList;
  ReflectorSurfacesList = new TReflectorSurfacesList();
  return true;
}

void TDefineReflectorsForm::ArrangeWindows() {
  if (FCompanion == nullptr) MakeCompanion();
  const QRect A = FArea != nullptr ? FArea->viewport()->rect() : QRect(0, 0, 1200, 800);
  const int Upper = A.height() / 2;
  // Inside an MDI area the frame is what has to be moved, not the form in it. It is restored
  // first, so that a maximised or minimised window takes the given rectangle.
  const auto Place = [](QWidget* W, const QRect& R) {
    QWidget* Frame = qobject_cast<QMdiSubWindow*>(W->parentWidget()) != nullptr ? W->parentWidget() : W;
    Frame->showNormal();
    Frame->setGeometry(R);
    Frame->raise();
  };
  Place(FCompanion, QRect(0, 0, A.width(), Upper));
  // The top works out as Upper - 1: with a height of 801, Upper is 400 and this window starts at
  // 399 with a height of 401, overlapping the companion by one row.
  Place(this, QRect(0, A.height() - (A.height() - Upper) - 1, A.width(), A.height() - Upper));
}

// FSaved limits the question to the first close event. The window closes whatever the answer, so a
// No drops the changes.
void TDefineReflectorsForm::closeEvent(QCloseEvent* Event) {
  if (!FSaved) {
    SaveIfChanged();
    FSaved = true;
  }
  Event->accept();
}

// One definition window per area: an open one is arranged and activated, not duplicated.
TDefineReflectorsForm* OpenDefineReflectorsWindow(QMdiArea* Area) {
  if (Area != nullptr)
    for (QMdiSubWindow* Sub : Area->subWindowList())
      if (auto* W = qobject_cast<TDefineReflectorsForm*>(Sub->widget())) {
        W->ArrangeWindows();
        Area->setActiveSubWindow(Sub);
        return W;
      }
  auto* W = new TDefineReflectorsForm(Area);
  W->setAttribute(Qt::WA_DeleteOnClose);
  ShowInMdiArea(Area, W);
  // Has to follow ShowInMdiArea, since ArrangeWindows looks for the frame that the form gets
  // there.
  W->ArrangeWindows();
  return W;
}

}  // namespace telvo
