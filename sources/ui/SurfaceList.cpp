/*
 * Shows room surfaces in a table whose columns the caller picks, and lets the user sort, select,
 * search by name and change the orientation in place. The model owns the rows as plain values and
 * maps view columns to fields through its column list; the widget adds the view, header clicks,
 * search field and column widths. A new orientation runs from the drop-down through setData to
 * SetOrientation, which tells the view what changed. Rows are addressed by position, so a row
 * number held across a sort or a removal goes stale; RowOfWall finds a surface again by its wall
 * number.
 */
#include "sources/ui/SurfaceList.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

namespace {

// Indexed by TColumn, so the order here must match that enum.
const char* const Headers[] = {"Number", "Item no", "Description", "Layer", "Orientation", "Area < m\u00B2>"};

QString LayerName(int32_t Layer) {
  // Without a layer list the name is empty, and a sort by layer then finds the rows equal and
  // keeps their order.
  return LayerList != nullptr ? QString::fromStdString(LayerList->Strings(Layer)) : QString();
}

// The orientation cell: a drop-down of the three orientations; the cell keeps the index.
class TOrientationDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* C = new QComboBox(Parent);
    // The item order must follow the values of TNormalOrientation, because setEditorData and
    // setModelData use the combo index as the orientation itself.
    for (TNormalOrientation O : {orientDefault, orientInverted, OrientBoth})
      C->addItem(QString::fromLatin1(OrientationName(O)));
    // Commits a pick at once instead of waiting for the editor to close. The activated signal
    // comes from a user's choice and not from setCurrentIndex, so loading the editor writes
    // nothing back. The const_cast is needed because createEditor is const while the signal is
    // not.
    connect(C, &QComboBox::activated, this, [this, C] { emit const_cast<TOrientationDelegate*>(this)->commitData(C); });
    return C;
  }
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    static_cast<QComboBox*>(Editor)->setCurrentIndex(Index.data(Qt::EditRole).toInt());
  }
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override {
    Model->setData(Index, static_cast<QComboBox*>(Editor)->currentIndex(), Qt::EditRole);
  }
};

}  // namespace

// ---- the model -------------------------------------------------------------------------------

TSurfaceListModel::TSurfaceListModel(std::vector<TColumn> Columns, QObject* Parent)
    : QAbstractTableModel(Parent), FColumns(std::move(Columns)) {}

// The reset makes the view drop its selection and current row, and the arrow goes too, since its
// number referred to the old rows. The new rows keep the order given; Resort brings back the last
// chosen sort.
void TSurfaceListModel::SetRows(std::vector<TSurfaceRow> Rows) {
  beginResetModel();
  FRows = std::move(Rows);
  FArrowRow = -1;
  endResetModel();
}

void TSurfaceListModel::AppendRows(const std::vector<TSurfaceRow>& Rows) {
  // An empty insert would announce a last row before the first, which Qt does not allow. With 3
  // rows present and 2 added, rows 3 to 4 are announced.
  if (Rows.empty()) return;
  const int First = rowCount();
  beginInsertRows(QModelIndex(), First, First + static_cast<int>(Rows.size()) - 1);
  FRows.insert(FRows.end(), Rows.begin(), Rows.end());
  endInsertRows();
}

// Duplicates and numbers out of range are dropped. For {4, 1, 4} the list becomes {1, 4}; rows 1
// and 4 are copied in that order, then removed as 4 and 1.
std::vector<TSurfaceRow> TSurfaceListModel::TakeRows(std::vector<int> Rows) {
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  std::vector<TSurfaceRow> Taken;
  for (int R : Rows)
    if (R >= 0 && R < rowCount()) Taken.push_back(FRows[static_cast<std::size_t>(R)]);
  // Removal runs from the highest row down, so the lower numbers still point at the right rows
  // after each erase.
  for (auto It = Rows.rbegin(); It != Rows.rend(); ++It) {
    if (*It < 0 || *It >= rowCount()) continue;
    beginRemoveRows(QModelIndex(), *It, *It);
    FRows.erase(FRows.begin() + *It);
    endRemoveRows();
  }
  return Taken;
}

void TSurfaceListModel::SetOrientation(int R, TNormalOrientation Orientation) {
  if (R < 0 || R >= rowCount()) return;
  FRows[static_cast<std::size_t>(R)].Orientation = Orientation;
  // The value is stored even when the list has no orientation column; there is then no cell to
  // refresh.
  const int c = ColumnOf(colOrientation);
  if (c >= 0) emit dataChanged(index(R, c), index(R, c));
}

int TSurfaceListModel::RowOfWall(int32_t Wall) const {
  for (std::size_t r = 0; r < FRows.size(); ++r)
    if (FRows[r].Wall == Wall) return static_cast<int>(r);
  return -1;
}

int TSurfaceListModel::ColumnOf(TColumn Column) const {
  const auto It = std::find(FColumns.begin(), FColumns.end(), Column);
  return It == FColumns.end() ? -1 : static_cast<int>(It - FColumns.begin());
}

// The new row is stored before the signals go out, because the view answers them by asking
// headerData again. Both the old and the new row are announced, so the old arrow is erased.
void TSurfaceListModel::SetArrowRow(int R) {
  const int Old = FArrowRow;
  FArrowRow = R;
  if (Old >= 0 && Old < rowCount()) emit headerDataChanged(Qt::Vertical, Old, Old);
  if (R >= 0 && R < rowCount()) emit headerDataChanged(Qt::Vertical, R, R);
}

int TSurfaceListModel::rowCount(const QModelIndex& Parent) const {
  // Cells have no children in a flat table, so a valid parent gives 0.
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSurfaceListModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TSurfaceListModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const TSurfaceRow& R = Row(Index.row());
  const TColumn C = ColumnAt(Index.column());
  switch (Role) {
    case Qt::DisplayRole:
      switch (C) {
        case colNumber:
          return R.UserNo;
        case colItemNo:
          return R.Wall;
        case colDescription:
          return QString::fromStdString(R.Name);
        case colLayer:
          return LayerName(R.Layer);
        case colOrientation:
          return QString::fromLatin1(OrientationName(R.Orientation));
        case colArea:
          return QString::fromStdString(fmt::format("{:.2f}", R.Area));
      }
      return {};
    case Qt::EditRole:
      // Orientation is edited as its number, which the drop-down takes as its index; the other
      // columns hand out their display value.
      return C == colOrientation ? QVariant(static_cast<int>(R.Orientation)) : data(Index, Qt::DisplayRole);
    case Qt::TextAlignmentRole:
      if (C == colNumber || C == colItemNo || C == colArea) return int(Qt::AlignRight | Qt::AlignVCenter);
      if (C == colOrientation) return int(Qt::AlignCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
      // The layer number is checked against the list before its colour is asked for; outside it
      // the cell keeps the view's own colours.
      if (C == colLayer && LayerList != nullptr && R.Layer >= 0 && R.Layer < LayerList->Count())
        return ColourOf(LayerList->GetColor(R.Layer));
      return {};
    case Qt::ForegroundRole:
      if (C == colLayer && LayerList != nullptr && R.Layer >= 0 && R.Layer < LayerList->Count())
        return ColourOf(ContrastTextColor(LayerList->GetColor(R.Layer)));
      return {};
    default:
      return {};
  }
}

QVariant TSurfaceListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return {};
  if (Orientation == Qt::Vertical) return Section == FArrowRow ? QStringLiteral("\u25B6") : QString();
  if (Section < 0 || Section >= columnCount()) return {};
  return QString::fromUtf8(Headers[ColumnAt(Section)]);
}

Qt::ItemFlags TSurfaceListModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags F = QAbstractTableModel::flags(Index);
  // Makes orientation the one editable column, in step with setData, which refuses the rest.
  if (Index.isValid() && ColumnAt(Index.column()) == colOrientation) F |= Qt::ItemIsEditable;
  return F;
}

bool TSurfaceListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::EditRole || !Index.isValid() || ColumnAt(Index.column()) != colOrientation) return false;
  const int V = Value.toInt();
  // A combo box without a choice reports -1, which must not be cast to an orientation.
  if (V < 0 || V > 2) return false;
  SetOrientation(Index.row(), static_cast<TNormalOrientation>(V));
  return true;
}

void TSurfaceListModel::sort(int Column, Qt::SortOrder Order) {
  // Stored before the early return, so a sort asked for while the list is empty still takes effect
  // when Resort is called after filling it. A Column of -1 means no sort yet.
  SortColumn = Column;
  SortOrder = Order;
  if (Column < 0 || Column >= columnCount() || FRows.empty()) return;
  const TColumn C = ColumnAt(Column);
  const auto Less = [C](const TSurfaceRow& A, const TSurfaceRow& B) {
    switch (C) {
      case colNumber:
        return A.UserNo < B.UserNo;
      case colItemNo:
        return A.Wall < B.Wall;
      case colDescription:
        return QString::fromStdString(A.Name).compare(QString::fromStdString(B.Name), Qt::CaseInsensitive) < 0;
      case colLayer:
        return LayerName(A.Layer).compare(LayerName(B.Layer), Qt::CaseInsensitive) < 0;
      case colOrientation:
        return A.Orientation < B.Orientation;
      case colArea:
        return A.Area < B.Area;
    }
    return false;
  };
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The persistent indexes must be remapped between this signal and layoutChanged, or the
  // selection would stay at its old positions and mark other surfaces.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> Perm(FRows.size());
  std::iota(Perm.begin(), Perm.end(), 0);
  // Sorts row numbers instead of rows, so the moves are known afterwards. Descending swaps the
  // arguments instead of negating the result, which keeps the ordering strict and leaves equal
  // rows in their present order in both directions.
  std::stable_sort(Perm.begin(), Perm.end(), [&](int a, int b) {
    const TSurfaceRow &A = FRows[static_cast<std::size_t>(a)], &B = FRows[static_cast<std::size_t>(b)];
    return Order == Qt::AscendingOrder ? Less(A, B) : Less(B, A);
  });
  std::vector<TSurfaceRow> Sorted;
  // NewRow is the inverse of Perm: Perm gives the old row at a new place, NewRow the new place of
  // an old row. Areas 30, 10, 20 ascending give Perm {1, 2, 0} and NewRow {2, 0, 1}, so the
  // surface of row 0 moves to row 2.
  std::vector<int> NewRow(FRows.size());
  for (std::size_t i = 0; i < Perm.size(); ++i) {
    Sorted.push_back(FRows[static_cast<std::size_t>(Perm[i])]);
    NewRow[static_cast<std::size_t>(Perm[i])] = static_cast<int>(i);
  }
  // The chosen and current rows follow their surfaces.
  const QModelIndexList Old = persistentIndexList();
  QModelIndexList New;
  for (const QModelIndex& I : Old) New << index(NewRow[static_cast<std::size_t>(I.row())], I.column());
  changePersistentIndexList(Old, New);
  // The arrow is a plain number, not a persistent index, so it has to be moved by hand.
  if (FArrowRow >= 0 && FArrowRow < rowCount()) FArrowRow = NewRow[static_cast<std::size_t>(FArrowRow)];
  FRows = std::move(Sorted);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  QApplication::restoreOverrideCursor();
}

// ---- the list --------------------------------------------------------------------------------

TSurfaceList::TSurfaceList(std::vector<TSurfaceListModel::TColumn> Columns, bool MultiRow, QWidget* Parent)
    : QWidget(Parent) {
  auto* Box = new QVBoxLayout(this);
  Box->setContentsMargins(0, 0, 0, 0);
  Box->setSpacing(2);
  Model = new TSurfaceListModel(std::move(Columns), this);
  Table = new QTableView(this);
  Table->setModel(Model);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(MultiRow ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  Table->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                         QAbstractItemView::SelectedClicked);
  Table->setAlternatingRowColors(false);
  Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
  Table->verticalHeader()->setMinimumWidth(16);
  Table->horizontalHeader()->setSectionsClickable(true);
  Table->horizontalHeader()->setSortIndicatorShown(true);
  // Section -1 shows no sort mark until a heading is clicked, as the rows start in the order they
  // were given.
  Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  const int Orientation = Model->ColumnOf(TSurfaceListModel::colOrientation);
  if (Orientation >= 0) Table->setItemDelegateForColumn(Orientation, new TOrientationDelegate(Table));
  const int ItemNo = Model->ColumnOf(TSurfaceListModel::colItemNo);
  if (ItemNo >= 0) Table->setColumnHidden(ItemNo, true);
  QHeaderView* H = Table->horizontalHeader();
  H->setStretchLastSection(false);
  H->setMinimumSectionSize(40);
  for (int c = 0; c < Model->columnCount(); ++c) {
    const TSurfaceListModel::TColumn C = Model->ColumnAt(c);
    if (!IsNameColumn(c)) Table->setColumnWidth(c, C == TSurfaceListModel::colNumber ? 64 : 76);
  }
  FitColumnsToHeadings(Table);
  // Comes after the other widths are set, because the name columns share what those leave over.
  FitNameColumns();
  Box->addWidget(Table, 1);
  SearchEdit = new QLineEdit(this);
  SearchEdit->setPlaceholderText(QStringLiteral("Search for surface name"));
  SearchEdit->setClearButtonEnabled(true);
  SearchEdit->hide();
  Box->addWidget(SearchEdit);

  // A second click on the same heading turns ascending into descending; a different heading starts
  // ascending.
  connect(Table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int Column) {
    const Qt::SortOrder Order = Column == Model->SortColumn && Model->SortOrder == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    Table->horizontalHeader()->setSortIndicator(Column, Order);
    Model->sort(Column, Order);
  });
  connect(Table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Current) { emit CurrentRowChanged(Current.isValid() ? Current.row() : -1); });
  // While typing, the search starts at the current row itself, so a longer text that still fits
  // does not jump ahead. Return starts one row further on.
  connect(SearchEdit, &QLineEdit::textEdited, this, [this](const QString& Text) { FindSurface(Text, 0); });
  connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { FindSurface(SearchEdit->text(), 1); });
  Table->installEventFilter(this);
  SearchEdit->installEventFilter(this);
}

bool TSurfaceList::IsNameColumn(int Column) const {
  const TSurfaceListModel::TColumn C = Model->ColumnAt(Column);
  return C == TSurfaceListModel::colDescription || C == TSurfaceListModel::colLayer;
}

void TSurfaceList::FitNameColumns() {
  // The names (and layers) share equally what the other columns and the scroll bar leave, each
  // at least 100 pixels wide (the list then scrolls sideways).
  int Other = 2 * Table->frameWidth() + Table->verticalScrollBar()->sizeHint().width() + 5;
  if (!Table->verticalHeader()->isHidden()) Other += Table->verticalHeader()->width();
  int Names = 0;
  for (int c = 0; c < Model->columnCount(); ++c) {
    if (IsNameColumn(c)) ++Names;
    else if (!Table->isColumnHidden(c)) Other += Table->columnWidth(c);
  }
  if (Names == 0) return;
  // With a width of 500, 240 taken by the rest and two name columns, each gets 130; at a width of
  // 300 the share would be 30 and the minimum of 100 applies.
  const int Share = std::max(100, (Table->width() - Other) / Names);
  for (int c = 0; c < Model->columnCount(); ++c)
    if (IsNameColumn(c)) Table->setColumnWidth(c, Share);
}

bool TSurfaceList::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusIn && Watched == Table) emit Entered();
  if (Event->type() == QEvent::Resize && Watched == Table) {
    FitNameColumns();
    if (FScrollPending && Table->isVisible()) {
      FScrollPending = false;
      // After the view has laid out its new size.
      QMetaObject::invokeMethod(
          this, [this] { Table->scrollTo(Table->currentIndex(), QAbstractItemView::PositionAtCenter); },
          Qt::QueuedConnection);
    }
  }
  if (Event->type() == QEvent::KeyPress && Watched == SearchEdit) {
    const auto* K = static_cast<QKeyEvent*>(Event);
    // Returning true keeps Escape from travelling on to the parent, where it could close a dialog.
    // Focus goes back to the table because the hidden field cannot keep it.
    if (K->key() == Qt::Key_Escape) {
      HideSearch();
      Table->setFocus();
      return true;
    }
    if (K->key() == Qt::Key_F3 || K->key() == Qt::Key_Down) {
      FindSurface(SearchEdit->text(), 1);
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

int TSurfaceList::CurrentRow() const {
  const QModelIndex I = Table->currentIndex();
  return I.isValid() ? I.row() : -1;
}

void TSurfaceList::SetCurrentRow(int R) {
  // Also covers an empty list, so callers may ask for row 0 without checking.
  if (R < 0 || R >= Model->rowCount()) return;
  const QModelIndex I = Model->index(R, 0);
  Table->selectionModel()->setCurrentIndex(I, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  Table->scrollTo(I);
  // A list not shown yet has no rows on the screen to scroll by: the row is brought into view
  // once the list has its size.
  FScrollPending = !Table->isVisible();
}

std::vector<int> TSurfaceList::ChosenRows() const {
  std::vector<int> Rows;
  // selectedRows comes in no promised order, hence the sort below.
  for (const QModelIndex& I : Table->selectionModel()->selectedRows()) Rows.push_back(I.row());
  if (Rows.empty() && CurrentRow() >= 0) Rows.push_back(CurrentRow());
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

void TSurfaceList::ShowSearch() {
  // Shown first, since a hidden field cannot take the focus; selecting the text lets typing
  // replace the last search.
  SearchEdit->show();
  SearchEdit->setFocus();
  SearchEdit->selectAll();
}

void TSurfaceList::HideSearch() { SearchEdit->hide(); }

bool TSurfaceList::FindSurface(const QString& Text, int From) {
  const int n = Model->rowCount();
  if (Text.isEmpty() || n == 0) return false;
  // With no current row the count starts from row 0. For 5 rows, current row 4 and From 1, Start
  // is 5 and the rows tried are 0, 1, 2, 3, 4, so the current row comes last and is found again if
  // it is the sole match.
  const int Start = std::max(CurrentRow(), 0) + From;
  for (int k = 0; k < n; ++k) {
    const int r = (Start + k) % n;
    if (QString::fromStdString(Model->Row(r).Name).contains(Text, Qt::CaseInsensitive)) {
      SetCurrentRow(r);
      return true;
    }
  }
  return false;
}

}  // namespace telvo
