#pragma once
// T_3DSPL_Form: the window that shows the direct sound of one job on the room's receiver grid:
// the map (T_3DSPL) above a panel with the choice of parameter (level or arrival time), frequency,
// weighting, band width and colour scale, and the menu "3D_Direct" with the view, receiver-cursor
// and export commands. The job window opens it from its "3D Direct sound" command.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QGroupBox;
class QMenu;
class QMenuBar;
class QPrinter;
class QRadioButton;

namespace telvo {

class T_3DSPL;

class T_3DSPL_Form : public QWidget {
  Q_OBJECT

 public:
  // Asks for the name of the text export, proposing one; empty: cancelled.
  using TSaveName = std::function<std::string(const std::string& Proposed)>;
  // Asks for the printer to print on (nullptr: cancelled); a PDF printer in tests.
  using TPrintDialog = std::function<std::unique_ptr<QPrinter>(QWidget* Parent)>;

  explicit T_3DSPL_Form(QWidget* Parent = nullptr);
  ~T_3DSPL_Form() override;

  void CalcGridJob(int32_t AJobNo);
  // The main window's print command.
  void WMPrintForm();
  // Closes the window when its job's result files are about to be erased.
  void WMJobFilesErased(int32_t JobNo);
  // "ASCII output all grid parameters"; False when nothing was written.
  bool ExportAllReceivers();
  QAction* Action(const QString& ObjectName) const;

  // The panel's choices, as a click on them applies them.
  void FrequencyComboBoxClick();
  void WeightingComboBoxClick();
  void BandWidthComboBoxClick();
  void ParamneterRadioGroupClick();
  void ColorScaleChange();

  int32_t CurrentBand = 5;
  int32_t FirstMapBand = 5, LastMapBand = 5;
  bool AWeighting = false;
  T_3DSPL* _3D_SPL = nullptr;
  QWidget* BottomPanel = nullptr;
  QGroupBox* ParamneterRadioGroup = nullptr;
  QRadioButton* LevelRadio = nullptr;
  QRadioButton* ArrivalRadio = nullptr;
  QGroupBox* FreqGroupBox = nullptr;
  QComboBox* FrequencyComboBox = nullptr;
  QComboBox* WeightingComboBox = nullptr;
  QComboBox* BandWidthComboBox = nullptr;
  QComboBox* ColorScaleAdvComboBox = nullptr;
  QMenuBar* MenuBar = nullptr;
  QMenu* DirectMenu = nullptr;
  TSaveName SaveName;
  // Set where the window is a source editor's page: the text export is named after that source.
  int32_t ShownSource = 0;
  TPrintDialog PrintDialog;

 protected:
  void wheelEvent(QWheelEvent* Event) override;

 private:
  void BuildPanel();
  void BuildMenu();
  void ToggleParameter();
};

}  // namespace telvo
