#pragma once
// A read-only table window: a child window with a grid whose cells the creator fills (texts,
// numbers shown with two decimals, spans) and nobody edits. Column 0 is left-aligned, the rest
// centred, row 1 in italics, and the last row may be drawn on a colour of its own. The context
// menu copies the selected cells or the whole table as tab-separated text.

#include <QColor>
#include <QWidget>

#include <optional>

class QMenu;
class QStandardItemModel;
class QTableView;

namespace telvo {

class TAdvStringGridForm : public QWidget {
  Q_OBJECT

 public:
  explicit TAdvStringGridForm(QWidget* Parent = nullptr);

  void SetRowCount(int Rows);
  void SetColCount(int Cols);
  int RowCount() const;
  int ColCount() const;
  void SetCell(int Col, int Row, const QString& Text);
  void SetFloat(int Col, int Row, double Value);  // "%.2f"
  QString Cell(int Col, int Row) const;
  void MergeCells(int Col, int Row, int Cols, int Rows);
  // The colour of the last row; nullopt: none.
  void SetLastRowColor(std::optional<QColor> Colour);

  // The selected cells, or every cell, as lines of tab-separated texts.
  QString SelectionText() const;
  QString AllText() const;

  QTableView* AdvStringGrid1 = nullptr;
  QMenu* StringGridMenu = nullptr;

 private:
  void Restyle();

  QStandardItemModel* FModel = nullptr;
  std::optional<QColor> FLastRowColor;
};

}  // namespace telvo
