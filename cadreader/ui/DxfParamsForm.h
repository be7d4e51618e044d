#pragma once
// Telvo's CAD import dialog: the options for turning one drawing or mesh into a ".Par" room
// file, and the call into the Plangate library, which runs the import on this thread and reports
// its progress, the unit it settled on and its end through callbacks. The library is loaded by
// its absolute path beside the program (never through a search path) for each import, and freed
// again before the OK handler returns.

#include <QDialog>

#include <cstdint>
#include <string>

#include "cadreader/DxfParamsOptions.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;

namespace telvo {

// The library file the dialog loads (an absolute path); by default "libplangate.so" in the
// program's folder. Tests point it elsewhere.
std::string PlangateLibraryFile();
void SetPlangateLibraryFile(const std::string& FileName);

class TDxfParamsForm : public QDialog {
  Q_OBJECT

 public:
  // The options are kept in OptionsFolder + "/DxfParamsForm.ini".
  explicit TDxfParamsForm(const std::string& OptionsFolder, QWidget* Parent = nullptr);
  ~TDxfParamsForm() override;

  // The drawing to read and the ".Par" file to write; applies the preset of the drawing's kind.
  void SetData(const std::string& AInputFileAsDxf, const std::string& AOutPutFileAsSur);

  // The OK / Cancel button: as OK starts the import, as Cancel cancels it.
  void BitBtn1Click();
  bool ButtonIsCancel() const { return FButtonIsCancel; }

  // What the library reports during the call.
  void WMStatusString(int Progress, const std::string& Text);
  void WMFinished();
  void WMCheckEnforceUnitsAndChangeCustomUnits(int UnitIndex);

  // The options as the controls hold them, and into the controls.
  TDxfParamsOptions OptionsFromControls() const;
  void OptionsToControls(const TDxfParamsOptions& O);
  // The box as the dialog passes it: each axis ordered in the spin edits first.
  TDxfBOX3D OrderedBox();
  // The metres per drawing unit of the selected unit.
  double ScaleFactor() const;

  // Set by the Cancel button or by the library; its address goes to the library.
  uint8_t Canceled = 0;
  std::string InputFileAsDxf, OutPutFileAsSur;

  QWidget* GeneralPanelPanel = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QComboBox* UnitComboBox = nullptr;
  QCheckBox* EnforceUnitsCheckBox = nullptr;
  QSpinBox* NCyliderAdvEdit = nullptr;
  QGroupBox* EntitiesGroupBox = nullptr;
  QCheckBox* ExcludeFrozenLayersCheckBox = nullptr;
  QGroupBox* DXFGroupBox = nullptr;
  QCheckBox* _3DPolyCheckBox = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QCheckBox* GlueSurfacesCheckBox = nullptr;
  QCheckBox* DontAllowSubtractivePolyFaceCheckBox = nullptr;
  QGroupBox* UpperCaseLayerNamesGroupBox = nullptr;
  QCheckBox* UpperCaseLayerNamesCheckBox = nullptr;
  QCheckBox* RemoveUnusedPointsCheckBox = nullptr;
  QCheckBox* SketchUpCompatibleParFileCheckBox = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QDoubleSpinBox* PointMarginAdvSpinEdit = nullptr;
  QDoubleSpinBox* MaxWarpAdvSpinEdit = nullptr;
  QGroupBox* CoordinateSystemGroupBox = nullptr;
  QComboBox* dxfCenterOrigioComboBox = nullptr;
  QComboBox* dxfCoordinateSystemComboBox = nullptr;
  QCheckBox* InvertXAxisCheckBox = nullptr;
  QCheckBox* InvertYAxisCheckBox = nullptr;
  QCheckBox* InvertZAxisCheckBox = nullptr;
  QPushButton* Button1 = nullptr;
  QGroupBox* ClippingGroupBox = nullptr;
  QCheckBox* BoxClippingCheckBox = nullptr;
  QDoubleSpinBox* MinXAdvSpinEdit = nullptr;
  QDoubleSpinBox* MinYAdvSpinEdit = nullptr;
  QDoubleSpinBox* MinZAdvSpinEdit = nullptr;
  QDoubleSpinBox* MaxXAdvSpinEdit = nullptr;
  QDoubleSpinBox* MaxYAdvSpinEdit = nullptr;
  QDoubleSpinBox* MaxZAdvSpinEdit = nullptr;
  QLabel* StatusLabel = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* BitBtn1 = nullptr;

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SetButtonKind(bool Cancel);
  void RunImport();
  // A request to close: acted on once the OK handler has returned.
  void RequestClose();
  bool FormCloseQuery();
  void SaveOptions();
  void LockUnits();

  std::string FOptionsFile;
  bool FButtonIsCancel = false;
  bool FInImport = false;        // the OK handler (and the library call) is running
  bool FCloseRequested = false;  // a close came while it ran
  bool FClosing = false;
  int FKind = 0;
  std::string oldExcludeFrozenLayersCheckBoxCaption;
  int olddxfCoordinateSystemComboBoxItemIndex = 0;
  bool oldInvertYAxisCheckBoxChecked = false;
};

}  // namespace telvo
