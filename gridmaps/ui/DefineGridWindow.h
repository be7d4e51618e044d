#pragma once
// The "Define Grid" window: the room surfaces that may carry grid receivers and the ones chosen,
// their receiver heights and lattice axes, the receiver spacing, 50 named receiver groups and the
// auto-scaling settings of grid maps. It edits its own copy of the room's grid surfaces and
// previews it in a grid view beside itself; the room's list and file change only when it closes.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QMdiArea;
class QRadioButton;
class QSpinBox;
class QTableView;

namespace telvo {

class T_3DGridView;
class TGridSurfacesList;
class TGridSurfaceTableModel;
class TSearchFooter;

class TDefineGridForm : public QWidget {
  Q_OBJECT

 public:
  // Reads the room's grid surfaces file into the window's own list.
  explicit TDefineGridForm(QWidget* Parent = nullptr);
  ~TDefineGridForm() override;

  // The commands of the "Define grid" menu.
  void SelectSurfaces();
  void DeselectSurfaces();
  void AutoGridDetection();
  void ShowGrid();
  void NextGroup();
  void PreviousGroup();
  void DefineGroupsFromLayers();
  void AssignDefaultDistance();
  // The settings of the controls into the list's parameters.
  void StoreGridSettings();
  // Saves into the room when something changed (asking first when grid results become stale).
  bool SaveIfChanged();
  // The preview window: opened with this window and again when the user closed it.
  T_3DGridView* GridView();
  // This window over the lower half of the MDI area, its preview over the upper half (the preview
  // opened again when the user closed it).
  void ArrangeWindows();

  int32_t CurrentGroup() const;
  void SetCurrentGroup(int32_t Group);
  TGridSurfacesList& LocalList() { return *LocalGridSurfacesList; }
  QAction* Action(const QString& ObjectName) const;
  // The table the commands and the preview's highlight follow: it shows a mark at its current
  // row and a sunken frame; its current surface is highlighted in the preview.
  void SetActiveSurfaceGrid(QTableView* Table);
  QTableView* ActiveSurfaceGrid() const { return ActiveTable; }
  // "Search for surface": opens the active table's search footer and focuses its edit box.
  void ShowSearchFooter();
  void HideSearchFooters();
  // The next (or previous) row, after the current one and round the end, one of whose shown
  // cells contains Text (any case); it becomes current. False when no row does.
  bool FindSurface(QTableView* Table, const QString& Text, bool Forward, bool FromCurrent);
  TSearchFooter* SearchFooter(QTableView* Table) const;
  // A surface picked in the preview: its first Selected row (else its Room surfaces row) becomes
  // current and that table active; the search footers close.
  void HighlightSurfaceRow(int32_t Surface);
  QLineEdit* SearchEdit(QTableView* Table) const;

  QTableView* PossibleTable = nullptr;  // "Room surfaces"
  QTableView* SelectedTable = nullptr;  // "Selected surfaces"
  TGridSurfaceTableModel* PossibleModel = nullptr;
  TGridSurfaceTableModel* SelectedModel = nullptr;
  QDoubleSpinBox* ReceiverHeightSpin = nullptr;
  QDoubleSpinBox* ReceiverSpacingSpin = nullptr;
  QCheckBox* ExclusiveCheck = nullptr;
  QCheckBox* HorizontalCheck = nullptr;
  QCheckBox* VerticalXCheck = nullptr;
  QCheckBox* VerticalYCheck = nullptr;
  QRadioButton* AllSurfacesRadio = nullptr;
  QRadioButton* SelectedGroupRadio = nullptr;
  QComboBox* GroupCombo = nullptr;
  QLineEdit* GroupNameEdit = nullptr;
  QComboBox* FirstBandCombo = nullptr;
  QComboBox* LastBandCombo = nullptr;
  QSpinBox* MinPercentSpin = nullptr;
  QSpinBox* MaxPercentSpin = nullptr;
  QAction* ShowGridAction = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildControls();
  void BuildActions();
  void ShowGridSettings();
  void FillSurfaceGrids();
  void KillPreview();
  // Closes the source and receiver lists, which saves what they changed.
  static void CloseSourceListWindows();
  void GroupChanged();
  // Goes to Group; in "Selected group" mode shows its grid.
  void StepGroup(int32_t Group);
  void DisplayModeChanged();
  void BandChanged(bool FirstChanged);
  void HighlightCurrent(QTableView* Table);
  void RefreshRowMark(QTableView* Table);
  void AddSearchFooter(QTableView* Table);

  std::unique_ptr<TGridSurfacesList> LocalGridSurfacesList;
  QPointer<T_3DGridView> FGridView;
  QTableView* ActiveTable = nullptr;
  QString SearchString;
  int32_t DrawGridRefCount = 0;
  // The group "Copy group column" took, 0 before any.
  int32_t CopiedGroup = 0;
  bool FFilling = false;
};

// Opens the Define Grid window (or brings the open one to the front) in Area.
TDefineGridForm* OpenDefineGridWindow(QMdiArea* Area);
// Closes the open Define Grid window, so that its changes reach the room (nothing when none).
void CloseDefineGridWindows();

}  // namespace telvo
