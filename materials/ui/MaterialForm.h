#pragma once
// TMaterialForm ("Material list"): the window in which the user gives the room's surfaces their
// materials, scattering coefficients, transparencies and wall kinds. The surfaces are listed on
// the left, the material library on the right, each with a strip of its eight absorption
// coefficients and a small absorption picture; the companion "3D Materials" window shows the
// room and highlights the current surface. What the commands do lives in TMaterialTable
// (materials/table/MaterialTable.h); nothing reaches the room until the edits are saved.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calc/ui/QEstForm.h"
#include "core/ui/SelectionDialogs.h"
#include "materials/ui/Material3DForm.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QSplitter;
class QTableView;
class QTableWidget;
class QToolButton;

namespace telvo {

class TAbsorptionPicture;
class TDefineMaterialForm;
class TLibraryGridModel;
class TMaterialTable;
class TSurfaceGridModel;

class TMaterialForm : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and reads the library and the room's assignment; when either cannot be
  // read the window closes itself right after creation (Opened() is False).
  explicit TMaterialForm(QWidget* Parent = nullptr);
  ~TMaterialForm() override;

  bool Opened() const { return FOpened; }
  TMaterialTable& Table() { return *FTable; }
  T_3DMatForm* ThreeDWindow() const { return F3D; }
  QAction* Action(const QString& ObjectName) const;

  // The table's messages.
  // A surface picked in the 3-D window: its row becomes current (selection cleared).
  void HighlightSurface(int32_t Surface);
  // This window over the lower half of the free area, the 3-D window (made again when it is
  // gone) over the upper half.
  void Arrange();
  void MaterialLibraryChanged(int32_t LibNo);
  void LibraryMaterialEdited(int32_t LibNo);
  void LayersChanged();

  // The commands.
  void AssignMaterial();
  void GlobalReplacement(bool ByLayer);
  void AssignMaterialToAllSurfaces();
  void RepeatScattering();
  void RepeatTransparency();
  void RepeatWallKind();
  void ScatteringToAllSurfaces();
  void ToggleLibraries();
  void ToggleInteriorExterior();
  void SetLayers();
  void DisableLayers();
  void SearchByName();
  void DeleteMaterial();
  void ReloadLibrary();
  void ShowDifferences();
  // False when the user dismissed the question (nothing was written).
  bool Save();
  void AsciiOutput();
  // The main window's print command: the list saved and read afresh, then the materials report.
  void PrintForm();
  // The transmission data of the current surface, the absorption limits and the material list
  // archive, each in its modal dialog.
  void EditTransmissionData();
  void LimitAbsorption();
  void MaterialListArchive();
  void CopyAbsorptionPicture();
  // The shown materials written, the quick estimate window on them (none without sources).
  void QuickEstimate();
  TQRvForm* QuickEstimateWindow() const { return FQuickEst; }
  // The main window's bracket of every estimate run from here.
  TQuickEstHooks QuickEstimateHooks;
  // The material definition dialog on the current library material (not on 0, 1 and 2).
  void AddMaterial();
  void EditMaterial();
  TDefineMaterialForm* DefineMaterialDialog() const;

  // Grids and what they show, for the window's handlers and for tests.
  QTableView* SurfaceGrid() const { return SurfAdvStringGrid; }
  QTableView* LibraryGrid() const { return MatLibAdvStringGrid; }
  QTableWidget* RoomAbsGrid() const { return RoomAbsAdvStringGrid; }
  QTableWidget* LibraryAbsGrid() const { return MatLibAbsCoeffAdvStringGrid; }
  QLineEdit* SurfaceSearchEdit() const { return FSurfaceSearch; }
  QLineEdit* LibrarySearchEdit() const { return FLibrarySearch; }
  QToolButton* NarrowDownToolButton() const { return FNarrow; }
  QLabel* LibraryLabel() const { return FLibraryLabel; }
  QLabel* AreaLabel() const { return FAreaLabel; }
  QLabel* SelectedAreaLabel() const { return FSelectedAreaLabel; }
  QGroupBox* RoomMatGroupBox() const { return FRoomMatGroupBox; }
  TSelectionsAdvGridForm* SelectionsAdvGridForm() const { return FLayerForm; }
  int CurrentRow() const;
  void SetCurrentRow(int Row);
  int CurrentLibraryItem() const;
  void SetCurrentLibraryItem(int Item);
  int32_t CurrentSurface() const;

  // The file name the ASCII export writes to: asked in a save dialog that starts at Proposed;
  // empty when the user cancelled. Tests replace it.
  std::function<std::string(const std::string& Proposed)> AskExportFileName;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildControls();
  void FitNameAndLayerColumns();
  // The material caption of the surface side, cut to the box's width (whole in the hint).
  void SetRoomMatCaption(const QString& Caption);
  void BuildActions();
  void RefreshSurfaces();
  void RefreshLibrary();
  void FillLibraryList();
  void ShowCurrentSurface();
  void ShowCurrentLibraryMaterial();
  void UpdateAreas();
  void SetLibrarySideActive(bool Library);
  void ApplyNarrowing();
  void FindLibrary(const QString& Text);
  void AfterRowCommand(int NextRow);
  std::vector<int> SelectedRows() const;
  void LayerSelectionChanged();
  void RoomCoefficientEdited(int Column);
  void CreateThreeDWindow();
  // The area this window sits in (none outside one).
  QMdiArea* OwnArea() const;
  void ConnectDefineMaterial();
  void OpenDefineMaterial(bool Edit);

  std::unique_ptr<TMaterialTable> FTable;
  TSurfaceGridModel* FSurfaceModel = nullptr;
  TLibraryGridModel* FLibraryModel = nullptr;
  QTableView* SurfAdvStringGrid = nullptr;
  QTableView* MatLibAdvStringGrid = nullptr;
  QTableWidget* RoomAbsAdvStringGrid = nullptr;
  QTableWidget* MatLibAbsCoeffAdvStringGrid = nullptr;
  TAbsorptionPicture* SurfMatPaintBox = nullptr;
  TAbsorptionPicture* MaterialLibPaintBox = nullptr;
  QSplitter* FSplitter = nullptr;
  QWidget* FSurfacePanel = nullptr;
  QWidget* FLibraryPanel = nullptr;
  QWidget* FSurfaceSearchBar = nullptr;
  QWidget* FLibrarySearchBar = nullptr;
  QLineEdit* FSurfaceSearch = nullptr;
  QLineEdit* FLibrarySearch = nullptr;
  QLineEdit* FDescription = nullptr;
  QToolButton* FNarrow = nullptr;
  QLabel* FLibraryLabel = nullptr;
  QLabel* FAreaLabel = nullptr;
  QLabel* FSelectedAreaLabel = nullptr;
  QLabel* FTransmissionLabel = nullptr;
  QGroupBox* FRoomMatGroupBox = nullptr;
  QPointer<T_3DMatForm> F3D;
  QPointer<TSelectionsAdvGridForm> FLayerForm;
  QPointer<TDefineMaterialForm> FDefineForm;
  QPointer<TQRvForm> FQuickEst;
  std::map<QString, QAction*> FActions;
  bool FOpened = false;
  bool IAmAboutToClose = false;
  bool FFilling = false;
  bool FLibrarySide = false;
};

// Opens the material list in Area (or brings the open one to the front); its quick estimates run
// inside QuickEstimateHooks.
TMaterialForm* OpenMaterialWindow(QMdiArea* Area, TQuickEstHooks QuickEstimateHooks = {});
// Closes the open material list, as its own close command does (it may ask about saving), so
// that a calculation reads the materials as saved.
void CloseMaterialWindows();

}  // namespace telvo
