/*
 * Builds a read-only table window, sizes it to its columns and exports its contents as tabbed text
 * or as a picture. A caller fixes the dimensions and titles with SetGridForm, then fills the cells
 * with SetCell, and ShowInMainWindow last hands the size reached by then to the window area.
 * Sizing and showing both find that area through MainArea, so they agree on where the window
 * belongs. The cell delegate reads the last-row colour from the form while painting.
 */
#include "parameters/ui/StringGridForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/ui/GraphicsExport.h"
#include "core/ui/UiHelpers.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// Cells drawn on a solid brush with the text centred, 2 pixels below the cell top; the last row
// in the window's last-row colour when one is set.
class TGridCellDelegate : public QStyledItemDelegate {
 public:
  // Keeps the form rather than its colour, so a colour set after construction counts at the next
  // paint. Created without a parent; the form's constructor gives it to the table.
  explicit TGridCellDelegate(const TStringGridForm* Form) : QStyledItemDelegate(nullptr), FForm(Form) {}
  // The base class is not called, so selection, focus frame and an item's own colours or alignment
  // do not show.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const bool LastRow = Index.row() == Index.model()->rowCount() - 1;
    const QColor Fill = LastRow && FForm->FLastRowColor.isValid() ? FForm->FLastRowColor
                                                                  : Option.palette.base().color();
    Painter->fillRect(Option.rect, Fill);
    const QRect R = Option.rect.adjusted(0, 2, 0, 0);
    Painter->drawText(R, Qt::AlignHCenter | Qt::AlignTop, Index.data().toString());
  }

 private:
  const TStringGridForm* FForm;
};

}  // namespace

// With a first column of 100, others of 60 and Cols 5, the wanted width is 100 + 60 * 8 = 580. A
// parent 1000 wide allows 900, so 580 stands; a parent 500 wide cuts it to 450.
int GridClientWidth(int FirstColWidth, int OtherColWidth, int Cols, int ParentWidth) {
  const int Wanted = FirstColWidth + OtherColWidth * (Cols + 3);
  return std::min(Wanted, static_cast<int>(std::lround(0.9 * ParentWidth)));
}

TStringGridForm::TStringGridForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  // Closing destroys the window, so a pointer kept by a caller is invalid afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(3, 3, 3, 3);
  StringGrid = new QTableWidget(this);
  // Without focus the table handles no keys itself, such as its own Ctrl+A for selecting all; they
  // are left to the window's actions.
  StringGrid->setFocusPolicy(Qt::NoFocus);
  StringGrid->horizontalHeader()->hide();
  StringGrid->verticalHeader()->hide();
  StringGrid->horizontalHeader()->setDefaultSectionSize(80);
  StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid->setItemDelegate(new TGridCellDelegate(this));
  // setItemDelegate does not take ownership; as a child of the table the delegate is deleted with
  // it.
  StringGrid->itemDelegate()->setParent(StringGrid);
  Layout->addWidget(StringGrid);

  StringGridMenu = new QMenu(this);
  CopyCellsToClipBoardAction = new QAction("Copy text tabulated text to clipboard", this);
  CopyCellsToClipBoardAction->setShortcut(QKeySequence("Ctrl+A"));
  connect(CopyCellsToClipBoardAction, &QAction::triggered, this, [this] { CopyCellsToClipBoard(); });
  CopyToClipboadAction = new QAction("Copy graphics to clipboard", this);
  CopyToClipboadAction->setToolTip("Copy to clipboard");
  CopyToClipboadAction->setShortcut(QKeySequence("Ctrl+C"));
  connect(CopyToClipboadAction, &QAction::triggered, this, [this] { CopyToClipboard(); });
  CloseAction = new QAction(this);
  CloseAction->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(CloseAction, &QAction::triggered, this, &QWidget::close);
  StringGridMenu->addAction(CopyCellsToClipBoardAction);
  StringGridMenu->addAction(CopyToClipboadAction);
  MenuBar = new QMenuBar(this);
  // Keeps the menu inside this window on platforms that would move it to a shared bar at the top
  // of the screen.
  MenuBar->setNativeMenuBar(false);
  MenuBar->addMenu(StringGridMenu);
  Layout->setMenuBar(MenuBar);
  // CloseAction is in no menu, so Esc works only because the action is added to the window here.
  addActions({CopyCellsToClipBoardAction, CopyToClipboadAction, CloseAction});
}

void TStringGridForm::SetGridForm(int FirstColWidth, int OtherColWidth, int Cols, int Rows,
                                  const std::string& Caption, const std::string& ShortTitleForMenu) {
  StringGridMenu->setTitle(QString::fromStdString(ShortTitleForMenu));
  setWindowTitle(QString::fromStdString(Caption));
  StringGrid->setRowCount(Rows);
  StringGrid->setColumnCount(Cols);
  if (Cols > 0) StringGrid->setColumnWidth(0, FirstColWidth);
  for (int c = 1; c < Cols; ++c) StringGrid->setColumnWidth(c, OtherColWidth);
  // The hidden vertical header still determines the row height.
  const int RowHeight = StringGrid->verticalHeader()->defaultSectionSize();
  // The window lives in the main window's window area: that is its parent's width.
  int ParentWidth = 0;
  if (const QMdiArea* Area = MainArea()) ParentWidth = Area->width();
  else if (parentWidget()) ParentWidth = parentWidget()->width();
  else if (const QScreen* S = QGuiApplication::primaryScreen()) ParentWidth = S->geometry().width();
  // The height leaves one row spare: 10 rows of 30 pixels give 330 plus the menu bar.
  resize(GridClientWidth(FirstColWidth, OtherColWidth, Cols, ParentWidth),
         RowHeight * (Rows + 1) + MenuBar->sizeHint().height());
  CentreOnMainWindow(this);
}

// Col and Row count from 0 and must lie within the size given to SetGridForm. The column comes
// first here, while the table's own calls take the row first.
void TStringGridForm::SetCell(int Col, int Row, const std::string& Text) {
  const QString T = QString::fromStdString(Text);
  StringGrid->setItem(Row, Col, new QTableWidgetItem(T));
  // Centred text wider than its cell would lose both ends.
  const int Needed = StringGrid->fontMetrics().horizontalAdvance(T) + 8;
  const int Width = StringGrid->columnWidth(Col);
  // A text needing 100 in a column of 80 widens the column and the window by 20. Columns do not
  // shrink again for shorter texts, and this growth is not held to the 0.9 limit.
  if (Needed > Width) {
    StringGrid->setColumnWidth(Col, Needed);
    resize(width() + Needed - Width, height());
  }
}

QMdiArea* TStringGridForm::MainArea() const {
  QMdiArea* Area = nullptr;
  // The nearest enclosing child window decides; the main window's central widget is asked only
  // when the parents lead to no area.
  for (QWidget* W = parentWidget(); W != nullptr && Area == nullptr; W = W->parentWidget())
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(W)) Area = Sub->mdiArea();
  if (Area == nullptr)
    if (auto* Main = qobject_cast<QMainWindow*>(MainWindowWidget())) Area = qobject_cast<QMdiArea*>(Main->centralWidget());
  return Area;
}

void TStringGridForm::ShowInMainWindow() {
  QMdiArea* Area = MainArea();
  if (Area == nullptr) {
    show();
    return;
  }
  // Centred in the main window's window area, as a table window opens on its own.
  if (QMdiSubWindow* Sub = ShowInMdiArea(Area, this, size()); Sub != nullptr && !Sub->isMaximized()) {
    // A window larger than the area gets a negative corner from this subtraction, so the position
    // is adjusted afterwards. A maximized window is left where it is.
    Sub->move(Area->viewport()->rect().center() - Sub->rect().center());
    KeepInsideMdiArea(Sub);
  }
}

std::string TStringGridForm::CellsAsTabText() const {
  std::string S;
  for (int r = 0; r < StringGrid->rowCount(); ++r) {
    for (int c = 0; c < StringGrid->columnCount(); ++c) {
      if (const QTableWidgetItem* Item = StringGrid->item(r, c)) S += Item->text().toStdString();
      // The tab is written for a cell without an item too, so later cells keep their column.
      S += '\t';
    }
    S += '\n';
  }
  return S;
}

void TStringGridForm::CopyCellsToClipBoard() {
  QApplication::clipboard()->setText(QString::fromStdString(CellsAsTabText()));
}

void TStringGridForm::CopyToClipboard() {
  const QSize Table = StringGrid->size();
  const std::string Caption = windowTitle().toStdString();
  // The whole base name: a picture saved to a file is proposed in the room's folder.
  TExchangeGraphics G(Table.width(), Table.height() + 30, SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, RoomBaseName, "", Caption, false);
  if (G.Ok) {
    QPainter& C = G.Canvas();
    C.fillRect(QRect(0, 0, Table.width(), Table.height() + 30), Qt::white);
    C.setPen(Qt::black);
    C.drawText(QRect(0, 0, Table.width(), 30), Qt::AlignLeft | Qt::AlignTop, windowTitle());
    C.drawPixmap(0, 30, StringGrid->grab());
  }
  G.Finish();
}

}  // namespace telvo
