/*
 * Builds a job table whose header can carry check boxes, whose cells can open drop-down lists, and
 * whose cells can be dragged out as files. The header tells a click on a box from a click on a
 * section, and only the latter reaches the grid's sorting. The delegate asks the ListOf callback
 * for the entries of a list and reports the pick through Chosen instead of writing to the model.
 * Column 0 holds the job number, which ties a row to its job however the rows are sorted.
 */
#include "jobs/ui/JobGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QUrl>

#include <filesystem>

namespace telvo {

// ---- header -------------------------------------------------------------------------------------

TJobGridHeader::TJobGridHeader(QWidget* Parent) : QHeaderView(Qt::Horizontal, Parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
}

// Emits no CheckBoxClicked, so setting a box from code does not notify listeners; only the mouse
// handler does that.
void TJobGridHeader::SetChecked(int Section, bool Value) {
  FChecked.at(static_cast<size_t>(Section)) = Value;
  viewport()->update();
}

// Painting and hit testing both use this rectangle, so the drawn box and the clickable area stay
// the same. The box sits 3 pixels from the section's left edge and is centred vertically: a 13
// pixel box in a 24 pixel header starts at y = (24 - 13) / 2 = 5.
QRect TJobGridHeader::CheckBoxRect(int Section) const {
  QStyleOptionButton O;
  const QRect Box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &O, this);
  const int X = sectionViewportPosition(Section) + 3;
  return {X, (height() - Box.height()) / 2, Box.width(), Box.height()};
}

void TJobGridHeader::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const {
  Painter->save();
  // The base class paints first, since its background would otherwise cover the box.
  QHeaderView::paintSection(Painter, Rect, LogicalIndex);
  Painter->restore();
  if (!HasCheckBox(LogicalIndex)) return;
  QStyleOptionButton O;
  O.rect = CheckBoxRect(LogicalIndex);
  O.state = QStyle::State_Enabled | (Checked(LogicalIndex) ? QStyle::State_On : QStyle::State_Off);
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &O, Painter, this);
}

void TJobGridHeader::mousePressEvent(QMouseEvent* Event) {
  const int Section = logicalIndexAt(Event->position().toPoint());
  // Set anew on every press, and read by the release handler to decide whether the base class sees
  // that release.
  FOnBox = Event->button() == Qt::LeftButton && HasCheckBox(Section) &&
           CheckBoxRect(Section).contains(Event->position().toPoint());
  if (FOnBox) {
    SetChecked(Section, !Checked(Section));
    emit CheckBoxClicked(Section, Checked(Section));
    return;
  }
  QHeaderView::mousePressEvent(Event);
}

void TJobGridHeader::mouseReleaseEvent(QMouseEvent* Event) {
  // The release of a click on a box is no click on the section (which would sort).
  if (FOnBox) {
    FOnBox = false;
    return;
  }
  QHeaderView::mouseReleaseEvent(Event);
}

// ---- drop-down editors --------------------------------------------------------------------------

QWidget* TJobGridDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                        const QModelIndex& Index) const {
  if (Index.column() != 2 && Index.column() != 5)
    return QStyledItemDelegate::createEditor(Parent, Option, Index);
  QStringList Items;
  // Returning null means that no editor opens for this cell.
  if (!ListOf || !ListOf(Index.row(), Index.column(), Items)) return nullptr;
  auto* Combo = new QComboBox(Parent);
  Combo->addItems(Items);
  return Combo;
}

void TJobGridDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  if (auto* Combo = qobject_cast<QComboBox*>(Editor)) {
    // findText gives -1 for a text that is not in the list; max turns that into 0, the first
    // entry.
    Combo->setCurrentIndex(std::max(0, Combo->findText(Index.data().toString())));
    return;
  }
  QStyledItemDelegate::setEditorData(Editor, Index);
}

void TJobGridDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model,
                                    const QModelIndex& Index) const {
  if (auto* Combo = qobject_cast<QComboBox*>(Editor)) {
    // The window sets the job through the job list and shows the stored value.
    if (Chosen) Chosen(Index.row(), Index.column(), Combo->currentIndex());
    return;
  }
  QStyledItemDelegate::setModelData(Editor, Model, Index);
}

// ---- grid -----------------------------------------------------------------------------------------

TJobGrid::TJobGrid(QWidget* Parent) : QTableWidget(Parent) {
  FHeader = new TJobGridHeader(this);
  setHorizontalHeader(FHeader);
  FDelegate = new TJobGridDelegate(this);
  setItemDelegate(FDelegate);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setWordWrap(false);
  connect(FHeader, &QHeaderView::sectionClicked, this, &TJobGrid::HeaderClicked);
  connect(FHeader, &QHeaderView::sectionResized, this, [this] {
    // A held left button marks a resize as done by the user; resizes from code without it leave
    // the flag alone.
    if (QApplication::mouseButtons() & Qt::LeftButton) ColumnDragged = true;
  });
}

// Gives 0 for a row out of range, a missing item or a text that is not a number.
int32_t TJobGrid::JobOfRow(int Row) const {
  const QTableWidgetItem* I = Row >= 0 && Row < rowCount() ? item(Row, 0) : nullptr;
  return I != nullptr ? I->data(Qt::DisplayRole).toInt() : 0;
}

// Searches row by row because sorting moves jobs; the result holds only until the rows change
// again.
int TJobGrid::RowOfJob(int32_t JobNo) const {
  for (int R = 0; R < rowCount(); ++R)
    if (JobOfRow(R) == JobNo) return R;
  return -1;
}

void TJobGrid::CommitEdit() {
  if (state() != EditingState) return;
  if (QWidget* Editor = indexWidget(currentIndex())) {
    // Commits before closing, or the input would be lost. For a drop-down this runs the delegate's
    // setModelData and so Chosen.
    commitData(Editor);
    closeEditor(Editor, QAbstractItemDelegate::NoHint);
  }
}

void TJobGrid::SortBy(int Column, Qt::SortOrder Order) {
  sortItems(Column, Order);
  FHeader->setSortIndicator(Column, Order);
  FSortColumn = Column;
  FSortOrder = Order;
}

void TJobGrid::HeaderClicked(int Section) {
  // A new column starts descending, and further clicks on it alternate: column 3 goes descending,
  // ascending, descending, then column 4 starts descending. A hidden indicator also counts as a
  // new column.
  const bool Same = FHeader->isSortIndicatorShown() && FSortColumn == Section;
  Qt::SortOrder Order = Qt::DescendingOrder;
  if (Same) Order = FSortOrder == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
  FHeader->setSortIndicatorShown(true);
  SortBy(Section, Order);
}

void TJobGrid::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) FDragStartPos = Event->position().toPoint();
  QTableWidget::mousePressEvent(Event);
}

void TJobGrid::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint P = Event->position().toPoint();
  // A drag needs more than 4 pixels on one axis: a move of (4, 4) does not start it, (5, 0) does.
  if ((Event->buttons() & Qt::LeftButton) && DragFileOf &&
      ((P - FDragStartPos).manhattanLength() > 0) &&
      (std::abs(P.x() - FDragStartPos.x()) > 4 || std::abs(P.y() - FDragStartPos.y()) > 4)) {
    // Looks up the cell where the button went down, as the pointer may already be over another
    // one.
    const QModelIndex Index = indexAt(FDragStartPos);
    const std::string File = Index.isValid() ? DragFileOf(Index.row(), Index.column()) : "";
    if (!File.empty() && std::filesystem::exists(File)) {
      auto* Data = new QMimeData;
      Data->setUrls({QUrl::fromLocalFile(QString::fromStdString(File))});
      auto* Drag = new QDrag(this);
      Drag->setMimeData(Data);
      // Blocks until the drop or cancel. Without an existing file, the move goes to the base class
      // as usual.
      Drag->exec(Qt::CopyAction);
      return;
    }
  }
  QTableWidget::mouseMoveEvent(Event);
}

}  // namespace telvo
