#pragma once
// TDefineReflectorsForm, "Define Reflectors": the room's reflector surfaces chosen from its
// surfaces. Two grids, the surfaces not chosen and the chosen ones, rows moved between them; a
// companion "3D Define Reflectors" view in the upper half of the area highlights the surface of
// the current row and, on request, draws the chosen reflectors. Closing saves a changed list
// (erasing the coverage files it makes stale, after asking when there are any).

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QAction;
class QMdiArea;
class QSplitter;
class QTableWidget;
class QToolBar;

namespace telvo {

class TReflectorCoverageForm;

class TDefineReflectorsForm : public QWidget {
  Q_OBJECT

 public:
  explicit TDefineReflectorsForm(QMdiArea* Area, QWidget* Parent = nullptr);
  ~TDefineReflectorsForm() override;

  // The definition window to the lower half, its companion to the upper half (a closed companion
  // is made anew).
  void ArrangeWindows();
  // Moves the selected rows of the active grid to the other grid.
  void SelectReflectors();
  void DeselectReflectors();
  // Shows the chosen reflectors in the companion (or the bare room when unchecked).
  void ShowReflectors();
  // A surface picked in the companion: the search footers close and its row in either grid
  // becomes current.
  void FindPickedSurface(int32_t Surface);
  // "Search for surface": the search footer of the possible grid when that grid has the focus,
  // else that of the selected grid, with its edit box focused.
  void ShowSearchFooter();
  QWidget* SearchFooter(const QTableWidget* Grid) const;
  // The chosen surfaces (internal numbers) in ascending order.
  std::vector<int32_t> CollectSelection() const;
  // Saves a changed list; True when the room's list now holds it (or nothing changed).
  bool SaveIfChanged();

  TReflectorCoverageForm* Companion() const { return FCompanion; }
  QTableWidget* PossibleGrid = nullptr;
  QTableWidget* SelectedGrid = nullptr;
  QAction* ShowReflectorsAction = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void MakeCompanion();
  void AddRow(QTableWidget* Grid, int32_t Surface);
  void MoveRows(QTableWidget* From, QTableWidget* To);
  void Highlight(QTableWidget* Grid);
  static void FitNameAndLayerColumns(QTableWidget* Grid);
  void MarkActiveGrid(const QTableWidget* Active);
  static int32_t RowSurface(const QTableWidget* Grid, int Row);

  QMdiArea* FArea;
  QPointer<TReflectorCoverageForm> FCompanion;
  QSplitter* FSplit = nullptr;
  QToolBar* FTools = nullptr;
  bool FSaved = false;
};

// Opens the definition window, or brings the open one forward.
TDefineReflectorsForm* OpenDefineReflectorsWindow(QMdiArea* Area);

}  // namespace telvo
