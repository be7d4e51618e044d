#pragma once
// The job grid of the job window: a fixed header row over 1000 job rows (job number,
// description, the source the receivers look towards, grid and multi switches, the single-point
// receiver). The header holds the column switches as check boxes in the grid, multi and receiver
// columns, which react only to a click on the box; a click elsewhere on a header sorts by that
// column, descending first. The two list columns edit through drop-down lists that the window
// builds before each edit. A drag from a cell hands the cell's file to other programs.

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace telvo {

// The header of the job grid with its column switches.
class TJobGridHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit TJobGridHeader(QWidget* Parent = nullptr);

  // The sections with a check box, one bit each (the job grid's columns 3 to 5).
  uint32_t CheckBoxSections = 0x38;
  bool HasCheckBox(int Section) const {
    return Section >= 0 && Section < 32 && ((CheckBoxSections >> Section) & 1u) != 0;
  }
  bool Checked(int Section) const { return FChecked.at(static_cast<size_t>(Section)); }
  void SetChecked(int Section, bool Value);
  // Where the check box of a section is drawn, in header coordinates.
  QRect CheckBoxRect(int Section) const;

 signals:
  void CheckBoxClicked(int Section, bool Checked);

 protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  std::array<bool, 6> FChecked{};
  bool FOnBox = false;
};

// The drop-down editors of the towards-source and receiver columns.
class TJobGridDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The entries of a column's list (built before each edit); none: the cell is not edited.
  std::function<bool(int Row, int Column, QStringList& Items)> ListOf;
  // The entry chosen in a row's list cell.
  std::function<void(int Row, int Column, int Entry)> Chosen;

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                        const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model,
                    const QModelIndex& Index) const override;
};

class TJobGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit TJobGrid(QWidget* Parent = nullptr);

  TJobGridHeader* Header() const { return FHeader; }
  TJobGridDelegate* Delegate() const { return FDelegate; }
  // The job shown in a row (0-based), 0 when the row is outside the grid.
  int32_t JobOfRow(int Row) const;
  // The row (0-based) that shows a job, -1 when none.
  int RowOfJob(int32_t JobNo) const;
  // Sorts by a column, the header's indicator following.
  void SortBy(int Column, Qt::SortOrder Order);
  // Ends an open cell editor, handing its value over.
  void CommitEdit();
  // The user dragged a column border since the last automatic fit.
  bool ColumnDragged = false;

  // The file a drag from a cell hands over; empty: none.
  std::function<std::string(int Row, int Column)> DragFileOf;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

 private:
  void HeaderClicked(int Section);

  TJobGridHeader* FHeader = nullptr;
  TJobGridDelegate* FDelegate = nullptr;
  QPoint FDragStartPos;
  // The last sort: the header turns its own indicator round before it reports the click.
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::DescendingOrder;
};

}  // namespace telvo
