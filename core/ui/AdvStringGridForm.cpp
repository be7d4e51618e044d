/*
 * Shows a table window over an item model that starts with 17 columns and no rows. SetCell grows
 * the model when an index lies beyond it, and each change of size, text or last-row colour ends in
 * Restyle, which fills empty places with items and sets alignment, italics and background anew.
 * The context menu puts SelectionText or AllText on the clipboard.
 */
#include "core/ui/AdvStringGridForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <map>

namespace telvo {

TAdvStringGridForm::TAdvStringGridForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("AdvStringGridForm"));
  setWindowTitle(QStringLiteral("AdvStringGridForm"));
  // Closing the window deletes it, so a pointer kept by the creator is invalid from then on.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(3, 3, 3, 3);
  FModel = new QStandardItemModel(0, 17, this);
  AdvStringGrid1 = new QTableView(this);
  AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
  AdvStringGrid1->setModel(FModel);
  AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AdvStringGrid1->horizontalHeader()->setDefaultSectionSize(90);
  AdvStringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  Layout->addWidget(AdvStringGrid1);
  StringGridMenu = new QMenu(this);
  StringGridMenu->setObjectName(QStringLiteral("StringGridMenu"));
  connect(StringGridMenu->addAction(QStringLiteral("Copy")), &QAction::triggered, this,
          [this] { QApplication::clipboard()->setText(SelectionText()); });
  connect(StringGridMenu->addAction(QStringLiteral("Copy all")), &QAction::triggered, this,
          [this] { QApplication::clipboard()->setText(AllText()); });
  connect(AdvStringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    StringGridMenu->popup(AdvStringGrid1->viewport()->mapToGlobal(At));
  });
  // 17 * 90 / 2 is 765 pixels, about half of the 17 columns at 90 pixels each; the view scrolls to
  // the rest.
  resize(17 * 90 / 2, 300);
}

void TAdvStringGridForm::SetRowCount(int Rows) {
  FModel->setRowCount(Rows);
  Restyle();
}
void TAdvStringGridForm::SetColCount(int Cols) {
  FModel->setColumnCount(Cols);
  Restyle();
}
int TAdvStringGridForm::RowCount() const { return FModel->rowCount(); }
int TAdvStringGridForm::ColCount() const { return FModel->columnCount(); }

void TAdvStringGridForm::SetCell(int Col, int Row, const QString& Text) {
  if (Row >= FModel->rowCount()) FModel->setRowCount(Row + 1);
  if (Col >= FModel->columnCount()) FModel->setColumnCount(Col + 1);
  // The model owns the item and deletes the one it replaces, and the old formatting goes with it;
  // the Restyle below gives the new item its own.
  auto* Item = new QStandardItem(Text);
  FModel->setItem(Row, Col, Item);
  Restyle();
}

void TAdvStringGridForm::SetFloat(int Col, int Row, double Value) {
  SetCell(Col, Row, QString::fromStdString(fmt::format("{:.2f}", Value)));
}

QString TAdvStringGridForm::Cell(int Col, int Row) const {
  const QStandardItem* Item = FModel->item(Row, Col);
  return Item ? Item->text() : QString();
}

void TAdvStringGridForm::MergeCells(int Col, int Row, int Cols, int Rows) {
  // setSpan takes the row before the column, the reverse of this class. A span belongs to the view
  // only: AllText still lists the texts of the covered cells.
  AdvStringGrid1->setSpan(Row, Col, Rows, Cols);
}

void TAdvStringGridForm::SetLastRowColor(std::optional<QColor> Colour) {
  FLastRowColor = Colour;
  Restyle();
}

// Every cell read-only, aligned and styled as the table asks.
void TAdvStringGridForm::Restyle() {
  const int Rows = FModel->rowCount();
  for (int R = 0; R < Rows; ++R)
    for (int C = 0; C < FModel->columnCount(); ++C) {
      QStandardItem* Item = FModel->item(R, C);
      if (!Item) {
        Item = new QStandardItem;
        FModel->setItem(R, C, Item);
      }
      Item->setEditable(false);
      Item->setTextAlignment(C == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      QFont Font = Item->font();
      Font.setItalic(R == 1);
      Item->setFont(Font);
      // The last row moves when rows are added, so the other rows get an empty brush, which wipes
      // the colour off a former last row.
      if (R == Rows - 1 && FLastRowColor)
        Item->setBackground(*FLastRowColor);
      else
        Item->setBackground(QBrush());
    }
}

QString TAdvStringGridForm::SelectionText() const {
  // The nested maps sort by row and column, whatever the order of selection. Cells left out leave
  // no gap: with columns 0 and 2 selected, a line holds two texts and one tab.
  std::map<int, std::map<int, QString>> Cells;
  for (const QModelIndex& I : AdvStringGrid1->selectionModel()->selectedIndexes())
    Cells[I.row()][I.column()] = I.data().toString();
  QStringList Lines;
  for (const auto& [Row, Cols] : Cells) {
    QStringList Texts;
    for (const auto& [Col, Text] : Cols) Texts << Text;
    Lines << Texts.join('\t');
  }
  return Lines.join('\n');
}

QString TAdvStringGridForm::AllText() const {
  QStringList Lines;
  for (int R = 0; R < FModel->rowCount(); ++R) {
    QStringList Texts;
    for (int C = 0; C < FModel->columnCount(); ++C) Texts << Cell(C, R);
    Lines << Texts.join('\t');
  }
  return Lines.join('\n');
}

}  // namespace telvo
