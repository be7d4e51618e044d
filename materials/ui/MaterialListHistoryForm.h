#pragma once
// TMaterialListHistoryForm ("Material archive for Material list "): the modal dialog that lists
// the room's earlier material lists with their descriptions and dates, lets the user rename or
// delete them, and restores one as the room's material file (the current one taking its place in
// the archive). The result is OK when the room's material file may have changed. What the
// commands do lives in TMaterialHistory (materials/table/MaterialHistory.h).

#include <QDialog>

#include <string>

#include "materials/table/MaterialHistory.h"

class QPushButton;
class QTableWidget;

namespace telvo {

class TMaterialListHistoryForm : public QDialog {
  Q_OBJECT

 public:
  // Reads the archive; without history the dialog closes as soon as it runs.
  explicit TMaterialListHistoryForm(QWidget* Parent = nullptr);

  // The description of the room's current material file: set before showing, swapped by a
  // restore.
  std::string CurrentMaterialListDescription;
  const TMaterialHistory& History() const { return FHistory; }

  void Restore();
  void Delete();

  QTableWidget* HistoryFileListAdvStringGrid = nullptr;
  QPushButton* BitBtn1 = nullptr;       // OK - restore materials
  QPushButton* CancelBitBtn = nullptr;
  QPushButton* BitBtn2 = nullptr;       // Delete

 public slots:
  // Writes the list back (descriptions edited in the grid survive a Cancel too).
  void done(int Result) override;

 private:
  void FillGrid();
  void CloseSoon();

  TMaterialHistory FHistory;
  bool FFilling = false;
};

}  // namespace telvo
