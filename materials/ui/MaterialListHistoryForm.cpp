/*
 * Shows the room's archived material lists in a grid and turns the user's edits, deletes and
 * restores into calls on FHistory. Grid row r stands for entry r of FHistory.Entries, so FillGrid
 * must run again whenever entries go away. Edited descriptions go straight into the entries and
 * reach the disk in done(), which every button that ends the dialog passes through.
 */
#include "materials/ui/MaterialListHistoryForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

// Table items are editable by default, so every column but the description gets its items from
// here.
QTableWidgetItem* ReadOnlyItem(const QString& Text) {
  auto* It = new QTableWidgetItem(Text);
  It->setFlags(It->flags() & ~Qt::ItemIsEditable);
  return It;
}

}  // namespace

TMaterialListHistoryForm::TMaterialListHistoryForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Material archive for Material list "));
  resize(720, 320);
  auto* Main = new QVBoxLayout(this);
  HistoryFileListAdvStringGrid = new QTableWidget(0, 5, this);
  HistoryFileListAdvStringGrid->setHorizontalHeaderLabels(
      {QStringLiteral("#"), QStringLiteral("Description"), QStringLiteral("Date, time and day"),
       QStringLiteral("File number"), QStringLiteral("Time as double")});
  HistoryFileListAdvStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  HistoryFileListAdvStringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  HistoryFileListAdvStringGrid->verticalHeader()->hide();
  HistoryFileListAdvStringGrid->setColumnHidden(3, true);
  HistoryFileListAdvStringGrid->setColumnHidden(4, true);
  HistoryFileListAdvStringGrid->setColumnWidth(0, 40);
  HistoryFileListAdvStringGrid->setColumnWidth(2, 240);
  HistoryFileListAdvStringGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  Main->addWidget(HistoryFileListAdvStringGrid, 1);
  auto* Buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton(QStringLiteral("OK - restore materials"), this);
  CancelBitBtn = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn2 = new QPushButton(QStringLiteral("Delete"), this);
  Buttons->addWidget(BitBtn1);
  Buttons->addWidget(CancelBitBtn);
  Buttons->addStretch(1);
  Buttons->addWidget(BitBtn2);
  Main->addLayout(Buttons);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { Restore(); });
  connect(CancelBitBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn2, &QPushButton::clicked, this, [this] { Delete(); });
  // setItem raises this signal as well. FFilling keeps FillGrid from writing its own texts back
  // into the entries, and the row check protects the index.
  connect(HistoryFileListAdvStringGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* It) {
    if (FFilling || It->column() != 1 || It->row() >= static_cast<int>(FHistory.Entries.size())) return;
    FHistory.Entries[static_cast<size_t>(It->row())].Description = It->text().toStdString();
  });

  FHistory.Load();
  FillGrid();
  // exec() has not started yet, so a direct reject() here would be lost and the empty dialog would
  // still open.
  if (FHistory.Entries.empty()) CloseSoon();
}

void TMaterialListHistoryForm::FillGrid() {
  FFilling = true;
  QTableWidget* G = HistoryFileListAdvStringGrid;
  const auto Now = std::chrono::system_clock::now();
  G->setRowCount(static_cast<int>(FHistory.Entries.size()));
  for (int r = 0; r < G->rowCount(); ++r) {
    const TMaterialHistoryEntry& E = FHistory.Entries[static_cast<size_t>(r)];
    const QString When = Q(HistoryDateTimeText(E.Time));
    G->setItem(r, 0, ReadOnlyItem(QString::number(r + 1)));
    G->setItem(r, 1, new QTableWidgetItem(Q(E.Description)));
    // The day note is computed against the one Now taken above, so all rows agree on the day.
    // Hidden column 4 keeps the date without the note.
    G->setItem(r, 2, ReadOnlyItem(When + Q(HistoryDayNote(E.Time, Now))));
    G->setItem(r, 3, ReadOnlyItem(QString::number(E.Number)));
    G->setItem(r, 4, ReadOnlyItem(When));
  }
  // The last entry becomes current, which gives Restore and Delete a row to work on without a
  // click.
  if (G->rowCount() > 0) G->setCurrentCell(G->rowCount() - 1, 1);
  FFilling = false;
}

void TMaterialListHistoryForm::CloseSoon() {
  // The zero timer fires once an event loop runs, which is the dialog's own after exec(). With
  // this as its context it is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, this, [this] { reject(); });
}

void TMaterialListHistoryForm::Restore() {
  const int Row = HistoryFileListAdvStringGrid->currentRow();
  if (FHistory.Entries.empty() || Row < 0) return;
  // Declined ends as Accepted too, so the caller reads the material file again in both cases. The
  // description is passed along because a restore swaps it with the entry's.
  switch (FHistory.Restore(Row, CurrentMaterialListDescription)) {
    case TRestoreResult::Restored:
    case TRestoreResult::Declined:
      done(QDialog::Accepted);
      break;
    case TRestoreResult::Missing:
    case TRestoreResult::Failed:
      // Nothing changed: the material list need not read the file again.
      done(QDialog::Rejected);
      break;
  }
}

void TMaterialListHistoryForm::Delete() {
  const int Row = HistoryFileListAdvStringGrid->currentRow();
  // A Delete that returns false leaves the entries and the grid as they were.
  if (Row < 0 || !FHistory.Delete(Row)) return;
  FillGrid();
  if (FHistory.Entries.empty()) CloseSoon();
}

// reject() ends up here as well, so Cancel and Escape also save the descriptions.
void TMaterialListHistoryForm::done(int Result) {
  FHistory.Save();
  QDialog::done(Result);
}

}  // namespace telvo
