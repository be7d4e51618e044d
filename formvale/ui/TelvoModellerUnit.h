#pragma once
// The modeller's main window: the plan drawing on the left, the surface, point and layer tables
// and the option boxes on the right, the File, Edit and Help menus. It holds one extrusion model
// and its project file name, and hands the extruded room to Telvo.

#include <QDialog>
#include <QMainWindow>
#include <QWidget>

#include <functional>
#include <string>

#include "core/ui/MRUFiles.h"
#include "formvale/ExtrusionModel.h"
#include "formvale/GeometryExport.h"
#include "formvale/PlanView.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPainter;
class QTableWidget;

namespace telvo::formvale {

class TForm1;

// The drawing area: paints the plan through the main window.
class TPlanBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPlanBox(TForm1* Form);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TForm1* FForm;
};

// The about window.
class TForm2 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* Parent = nullptr);
};

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  // The file dialogs; a test replaces them. Save tells which; FileName comes back chosen, empty
  // when cancelled.
  std::function<std::string(bool Save)> RunFileDialog;
  // How Telvo is started (a test records it).
  TStartProgram StartProgram;

  TExtrusionModel Model;
  TPlanView View;
  bool HasBeenModified = false;
  bool FInEditMode = true;
  std::string ProjectFileName;  // the save dialog's file name
  TMRUFiles MRUfiles;

  // File commands.
  bool Clearworkspace1Click();
  void Open1Click();
  void Save1Click(bool SaveAs);
  void Saveandreset1Click();
  void PrewievActionExecute();
  // Runs the export and puts its text on the clipboard; returns the text.
  std::string CopySurfacesToClipBoardButtonClick();
  void WriteKsxFile();
  // Reads FileName into the model and refreshes the window; false when it was not read.
  bool ReadKsxFile(const std::string& FileName);
  void OpenFromCommandLine(const std::string& FileName);
  void Draw1Click();
  void AutoScaleDrawing(bool AdjustGrid);
  void Help1Click();
  void AboutMenuClick();

  void UpdateCaption();
  void FillLayerGrid();
  void FillSurfaceGrid();
  void FillPointGrid(int SurfaceRow);
  bool HasUnsavedChanges() const;
  int SelectedSurface() const;
  int SelectedPoint() const;
  bool IsSurfaceRowSelected(int Row) const;

  void DrawModel(QPainter& Canvas);
  void DrawSurfaces(QPainter& Canvas);

  TPlanBox* PaintBox = nullptr;
  QTableWidget* SurfaceAdvStringGrid = nullptr;
  QTableWidget* PointAdvStringGrid = nullptr;
  QTableWidget* LayerAdvStringGrid = nullptr;
  QButtonGroup* CrossSectionRadioGroup = nullptr;
  QCheckBox* UseLayersCheckBox = nullptr;
  QCheckBox* SnapToExistingCheckBox = nullptr;
  QComboBox* UnitComboBox = nullptr;
  QButtonGroup* PointKeyWordRadioGroup = nullptr;
  QButtonGroup* SurfKeyWordRadioGroup = nullptr;
  QButtonGroup* MirrorRadioGroup = nullptr;
  QDoubleSpinBox* GridSpacingXAdvSpinEdit = nullptr;
  QDoubleSpinBox* GridSpacingYAdvSpinEdit = nullptr;
  QDoubleSpinBox* HMirrorDistAdvSpinEdit = nullptr;
  QDoubleSpinBox* VMirrorDistAdvSpinEdit = nullptr;
  QAction* FullLoadAction = nullptr;
  QAction* DefineLayerAction = nullptr;
  QAction* MRUMenuItem = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void BuildMenus();
  QWidget* BuildEditorColumn();
  void ModelChanged();
  std::string AskFileName(bool Save);
  TExportOptions ExportOptions() const;
  std::string MruFilePath() const;

  THandOverGate FGate;
  std::string FLastExportText;
};

}  // namespace telvo::formvale
