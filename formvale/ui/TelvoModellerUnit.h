#pragma once
// The modeller's main window: the plan drawing on the left, the surface, point and layer tables
// and the option boxes on the right, the File, Edit and Help menus. It holds one extrusion model
// and its project file name, and hands the extruded room to Telvo.

#include <QDialog>
#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "core/ui/MRUFiles.h"
#include "formvale/ExtrusionModel.h"
#include "formvale/GeometryExport.h"
#include "formvale/PlanEditing.h"
#include "formvale/PlanView.h"
#include "formvale/SurfaceTools.h"

class QAction;
class QMenu;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPainter;
class QTableView;

namespace telvo::formvale {

class TForm1;

class TModellerTableModel;

// The current row of a table (-1: none), and moving the current cell.
int CurrentRow(const QTableView* T);
void SetCurrentCell(QTableView* T, int Row, int Col);

// The layer drop-down's items: each layer's number from 1, a blank and its name.
QStringList SurfaceLayerStringList(const TExtrusionModel& Model);

// The drawing area: paints the plan through the main window.
class TPlanBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPlanBox(TForm1* Form);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  TForm1* FForm;
  bool FEndsDoubleClick = false;  // the next release ends a double click
};

// The keys and mouse buttons held, as the gestures tell them apart.
struct TShiftState {
  bool Shift = false, Ctrl = false, Alt = false;
  bool Left = false, Right = false, Middle = false;
  bool operator==(const TShiftState&) const = default;
  static TShiftState Of(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons);
};

// What the number dialog asks.
struct TNumberQuestion {
  std::string Caption;
  double Value = 0;
  double Min = 0;
  double Max = 0;
  double Step = 1;
  double PageStep = 1;
  int Decimals = 2;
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
  // The number dialog: the number confirmed with OK, nothing when it was closed otherwise.
  std::function<std::optional<double>(const TNumberQuestion&)> AskNumber;
  // The picture open dialog: the chosen file, empty when cancelled.
  std::function<std::string()> RunPictureDialog;
  // The print dialog: true to print on Printer (set up by the dialog).
  std::function<bool(class QPrinter& Printer)> RunPrintDialog;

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

  // Mouse editing of the plan (positions in drawing-area pixels).
  TSnapOptions SnapOptions() const;
  double PixelToMetresX(int Pixel, int ExcludedSurface, bool Snap) const;
  double PixelToMetresY(int Pixel, int ExcludedSurface, bool Snap) const;
  void SetInEditMode(bool Value);
  void PaintBoxMouseDown(QPoint Pos, TShiftState Shift);
  void PaintBoxMouseMove(QPoint Pos, TShiftState Shift);
  void PaintBoxMouseUp(QPoint Pos, Qt::MouseButton Button, TShiftState Shift);
  void PaintBoxDblClick(QPoint Pos);
  // One wheel step at Pos; false when it was left unhandled.
  bool FormMouseWheel(QPoint Pos, int Delta);
  // Repaints the drawing, which also removes the rubber band.
  void Repaint();

  // Tables.
  void SelectSurfaceRow(int Row);
  void SelectPointRow(int Row);
  void SurfaceRowChanged(int Row);
  void SurfaceAdvStringGridEditCellDone(int Row, int Col, const QString& Text);
  void SurfaceAdvStringGridCheckBoxClick(int Row, int Col, bool Checked);
  void PointAdvStringGridEditCellDone(int Row, int Col, const QString& Text);
  void PointAdvStringGridCheckBoxClick(int Row, int Col, bool Checked);
  void LayerAdvStringGridCheckBoxClick(int Row, int Col, bool Checked);
  void LayerAdvStringGridEditCellDone(int Row, int Col, const QString& Text);
  void CrossSectionRadioGroupClick();
  void RelativeHeightActionExecute();
  void AddLayerActionExecute();
  void DeleteLayerActionExecute();
  // The colour dialog for the layer of layer-table row Row (from 0); nothing without a row.
  void SelectColorActionExecute(int Row);
  void ResizeEditorPanels();

  // Surface tools.
  bool ConfirmSurfaceUnlocked(bool Flag);
  void AddSurfaceButtonClick();
  void DeleteSurfaceButtonClick();
  void DeletePointClick();
  void CreateScaledCopy(double Factor);
  void CopySurfaceButtonClick();
  void CreateScaledCopyClick();
  void MirrorActionExecute();
  void MirrorCopyActionExecute();
  void RotateSurfaceActionExecute();
  void ExplodeActionExecute();
  void CircleActionExecute();
  void MoveActionExecute(TNudge Direction);
  void ProtectSurfaceActionExecute();

  // Background picture.
  void loadBackgroundDrawingClick();
  bool LoadPictureFile();
  void StartBackgroundScaling();
  void LockBackgroundDrawingClick();
  void MakeBackgroundDrawingLighterClick();
  void ReloadLoadImageClick();
  void RemoveBackgrounddrawingClick();
  bool PictureLoaded() const { return !Image.isNull(); }
  bool PictureLocked() const;

  // Window commands.
  void print1Click();
  void Copyformtoclipboard1Click();

  // Mouse state.
  QPoint LastMousePt, StartMousePt;
  TShiftState StartShift;
  int N1Selected = 0, N2Selected = 0;
  double TempPtX = 0, TempPtY = 0;  // the rubber band's end in metres
  bool LinesToHide = false;         // a rubber band is shown
  bool RelativeHeight = true;
  TDrawingLockCount DrawingLockCount = TDrawingLockCount::dlcNone;
  QImage Image;  // the background picture
  std::array<QLabel*, 4> StatusPanels{};

  TPlanBox* PaintBox = nullptr;
  QTableView* SurfaceAdvStringGrid = nullptr;
  QTableView* PointAdvStringGrid = nullptr;
  QTableView* LayerAdvStringGrid = nullptr;
  TModellerTableModel* SurfaceModel = nullptr;
  TModellerTableModel* PointModel = nullptr;
  TModellerTableModel* LayerModel = nullptr;
  int PointGridSurface = 1;  // the surface row whose points the point table shows
  QButtonGroup* CrossSectionRadioGroup = nullptr;
  QCheckBox* UseLayersCheckBox = nullptr;
  QCheckBox* SnapToGridCheckBox = nullptr;
  QCheckBox* SnapToCoordsCheckBox = nullptr;
  QCheckBox* OrthoCheckBox = nullptr;
  QCheckBox* LockPointsCheckBox = nullptr;
  QCheckBox* SelectAllObjectsOnLayerCheckBox = nullptr;
  QCheckBox* LockHVCheckBox = nullptr;
  QDoubleSpinBox* SnapSizeXAdvSpinEdit = nullptr;
  QDoubleSpinBox* SnapSizeYAdvSpinEdit = nullptr;
  QComboBox* UnitComboBox = nullptr;
  QButtonGroup* PointKeyWordRadioGroup = nullptr;
  QButtonGroup* SurfKeyWordRadioGroup = nullptr;
  QButtonGroup* MirrorRadioGroup = nullptr;
  QDoubleSpinBox* GridSpacingXAdvSpinEdit = nullptr;
  QDoubleSpinBox* GridSpacingYAdvSpinEdit = nullptr;
  QDoubleSpinBox* HMirrorDistAdvSpinEdit = nullptr;
  QDoubleSpinBox* VMirrorDistAdvSpinEdit = nullptr;
  QWidget* SurfaceEditorBox = nullptr;
  QWidget* PointEditorBox = nullptr;
  QWidget* LayersBox = nullptr;
  QAction* FullLoadAction = nullptr;
  QAction* DefineLayerAction = nullptr;
  QAction* DeleteLayerAction = nullptr;
  QAction* RelativeHeightAction = nullptr;
  QAction* InEditModeAction = nullptr;
  QAction* ExplodeAction = nullptr;
  QAction* MRUMenuItem = nullptr;
  // The background picture's items, hidden until a picture is loaded.
  QAction* VisibleBackgroundAction = nullptr;
  QAction* LighterAction = nullptr;
  QAction* ReloadImageAction = nullptr;
  QAction* LockBackgroundAction = nullptr;
  QAction* RemoveBackgroundAction = nullptr;
  // Every action by its object name, for tests and the tool bars.
  QAction* Action(const char* Name) const;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  // Any key pressed in the window, in whichever of its controls, shows "Mouse:" in the third panel.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // Coming back to the window drops a rubber band left from before and redoes the layout.
  void changeEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  bool FStartViewPlaced = false;  // the first show has placed the start view for the drawing area's size
  bool FGridFitOnShow = false;    // a project read before the first show also has its grid fitted then

 private:
  void BuildMenus();
  // The tool bars of the surface and layer boxes and the point box's "Delete point" button, with
  // every command's picture.
  void BuildToolBars();
  void BuildEditMenu(QMenu* Edit);
  void BuildBackgroundMenu(QMenu* File);
  void SetUpTableEditing();
  // A table over a model of ours; Kind 0 surfaces, 1 points of the shown surface, 2 layers.
  QTableView* MakeTable(QWidget* Owner, const char* Name, TModellerTableModel*& Model, int Kind);
  // Marks the selected point's number in the point table.
  void RefreshPointMarks();
  void UpdateExplodeVisible(int Surface);
  void SetPictureItems(bool Visible);
  // Forgets the picture and hides its items.
  void DropPicture();
  void ShowMousePosition(QPoint Pos);
  std::optional<double> RunNumberDialog(const TNumberQuestion& Question);

  QWidget* BuildEditorColumn();
  void ModelChanged();
  std::string AskFileName(bool Save);
  TExportOptions ExportOptions() const;
  std::string MruFilePath() const;

  THandOverGate FGate;
  std::string FLastExportText;
};

}  // namespace telvo::formvale
