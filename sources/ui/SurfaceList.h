#pragma once
// The surface lists of the surface and multi-surface source editors: a table of room surfaces
// (number, internal number, name, layer in its colour, orientation, area) that sorts by a click
// on a column header, lets several rows be chosen where asked, and finds surfaces by name through
// a search field shown on demand.

#include <QAbstractTableModel>
#include <QWidget>

#include <vector>

#include "sources/LineSurfaceEditing.h"

class QLineEdit;
class QTableView;

namespace telvo {

class TSurfaceListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { colNumber, colItemNo, colDescription, colLayer, colOrientation, colArea };
  TSurfaceListModel(std::vector<TColumn> Columns, QObject* Parent = nullptr);

  void SetRows(std::vector<TSurfaceRow> Rows);
  const std::vector<TSurfaceRow>& Rows() const { return FRows; }
  const TSurfaceRow& Row(int R) const { return FRows[static_cast<std::size_t>(R)]; }
  void AppendRows(const std::vector<TSurfaceRow>& Rows);
  // Takes the rows out and returns them in list order.
  std::vector<TSurfaceRow> TakeRows(std::vector<int> Rows);
  void SetOrientation(int R, TNormalOrientation Orientation);
  int RowOfWall(int32_t Wall) const;
  int ColumnOf(TColumn Column) const;
  TColumn ColumnAt(int Column) const { return FColumns[static_cast<std::size_t>(Column)]; }
  // The row marked with the row arrow, -1 for none.
  void SetArrowRow(int R);
  // Sorts again by the last column and direction asked for (nothing before the first).
  void Resort() { sort(SortColumn, SortOrder); }

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  void sort(int Column, Qt::SortOrder Order) override;

  int SortColumn = -1;
  Qt::SortOrder SortOrder = Qt::AscendingOrder;

 private:
  std::vector<TColumn> FColumns;
  std::vector<TSurfaceRow> FRows;
  int FArrowRow = -1;
};

class TSurfaceList : public QWidget {
  Q_OBJECT

 public:
  TSurfaceList(std::vector<TSurfaceListModel::TColumn> Columns, bool MultiRow, QWidget* Parent = nullptr);

  int CurrentRow() const;
  void SetCurrentRow(int R);
  // The chosen rows, ascending; the current row when none is chosen.
  std::vector<int> ChosenRows() const;
  // Shows the search field and puts the cursor in it.
  void ShowSearch();
  void HideSearch();
  // The next row from the current one (itself when From is 0) whose name holds the text,
  // without regard to case; wraps around. False when no row holds it.
  bool FindSurface(const QString& Text, int From);

  TSurfaceListModel* Model = nullptr;
  QTableView* Table = nullptr;
  QLineEdit* SearchEdit = nullptr;

 signals:
  void CurrentRowChanged(int Row);
  void Entered();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  bool IsNameColumn(int Column) const;
  void FitNameColumns();

  bool FScrollPending = false;  // the current row is to be scrolled into view once shown
};

}  // namespace telvo
