#pragma once
// "Program setup": the tabbed editor of the program set-up (folders, players, auralisation,
// graphics exchange and GIF films, printing, the grid colour scale, measurement, user-interface
// colours and the other settings). Closing asks whether to save; No puts every setting back.

#include <QDialog>
#include <QRect>

#include <array>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "setup/GridColorScale.h"
#include "setup/ProgramSetup.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;

namespace telvo {

class TColorButton;

class TDefaultSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TDefaultSettingsDlg(QWidget* Parent = nullptr);
  ~TDefaultSettingsDlg() override;

  // The pages, in order.
  static const std::array<const char*, 8> PageNames;
  void ShowPage(const std::string& Name);

  void TransferToForm();
  void TransferFromForm();
  void SetColourScale();
  void ShowGUIColors();
  void CollectGUIColors();

  // The buttons' and lists' handlers, as the user reaches them.
  void FolderButtonClick(int List);
  void PlayerButtonClick(int Player);
  void LowFreqComboBoxChange();
  void HighFreqComboBoxChange();
  void SpeechSpectrumClick();
  void ResetSpectrumClick();
  void HRTFTypeComboBoxChange();
  void HeadphoneComboBoxChange();
  void DummyHeadAndHeadPhonesDirectoryChange();
  void ColorScaleFileComboBoxChange();
  void SaveColourFileClick();
  void ColorDialogClick(TColorButton* Button);
  void FactoryDefaultButtonClick();
  void SaveColoursClick();
  void LoadColoursClick();
  void DimensionUnitComboBoxChange();
  void CheckEveryComboBoxChange();
  void CheckNowButtonClick();
  void ShowUpdateState();

  // What the dialogs of the buttons answer (tests replace them): a folder (empty: cancelled), a
  // program file, a colour (False: cancelled), a colour file to save or load.
  std::function<std::string(const std::string& Title, const std::string& Start)> ChooseFolder;
  std::function<std::string(const std::string& Start)> ChooseProgram;
  std::function<bool(QColor& Colour)> ChooseColor;
  // The screen rectangle of the colour button clicked last; the colour dialog opens beside it.
  QRect ColorButtonRect;
  std::function<std::string(bool Save)> ChooseColourFile;

  // The controls.
  QTabWidget* PageControl = nullptr;
  std::array<QComboBox*, 6> FolderCombos{};
  std::array<QLineEdit*, 3> PlayerEdits{};
  QCheckBox* DoBFormatCheckBox = nullptr;
  QSpinBox* BFormatSampleRate = nullptr;
  QDoubleSpinBox* BFormatAStop = nullptr;
  QDoubleSpinBox* BFormatAPass = nullptr;
  QSpinBox* BandOverlap = nullptr;
  QComboBox* HRTFTypeComboBox = nullptr;
  QComboBox* HeadphoneComboBox = nullptr;
  QComboBox* FormatComboBox = nullptr;
  QComboBox* DestinationComboBox = nullptr;
  QComboBox* GifWindowTypeComboBox = nullptr;
  QSpinBox* MaxImages = nullptr;
  QDoubleSpinBox* MaxMegaBytes = nullptr;
  QSpinBox* SequenceInterval = nullptr;
  QCheckBox* InfiniteLoop = nullptr;
  QCheckBox* CreateHTMLPage = nullptr;
  QCheckBox* AddComments = nullptr;
  QSpinBox* DelayPerFrame = nullptr;
  QCheckBox* UseResizing = nullptr;
  QSpinBox* GifWidth = nullptr;
  QCheckBox* UseUserSpecMDIDimensions = nullptr;
  QSpinBox* UserSpecMDIWidth = nullptr;
  QSpinBox* UserSpecMDIHeight = nullptr;
  QCheckBox* ForceBlackAndWhite = nullptr;
  QComboBox* LowFreqComboBox = nullptr;
  QComboBox* HighFreqComboBox = nullptr;
  QSpinBox* PenWidth = nullptr;
  std::array<QDoubleSpinBox*, 4> Margins{};
  QSpinBox* NumberOfColorsInScale = nullptr;
  QCheckBox* SmoothColors = nullptr;
  QComboBox* ColorScaleFileComboBox = nullptr;
  QCheckBox* InvertColorsInScale = nullptr;
  QWidget* ColorScalePaintBox = nullptr;
  QComboBox* GridScalingComboBox = nullptr;
  QComboBox* ReceiverTypeComboBox = nullptr;
  QSpinBox* NoiseFloorWindowLength = nullptr;
  QDoubleSpinBox* TriggerLevel = nullptr;
  QDoubleSpinBox* DecaySlopeRatio = nullptr;
  std::array<QDoubleSpinBox*, 8> MeasurementSourcePower{};
  std::array<QDoubleSpinBox*, 8> BackGroundNoise{};
  QDoubleSpinBox* ImpulseResponseResolution = nullptr;
  QDoubleSpinBox* ExternalGain = nullptr;
  QDoubleSpinBox* MeasurementTemperature = nullptr;
  QDoubleSpinBox* MeasurementRH = nullptr;
  QDoubleSpinBox* MeasurementScaleFactor = nullptr;
  QDoubleSpinBox* TargetTemperature = nullptr;
  QDoubleSpinBox* TargetRH = nullptr;
  QLabel* MeasurementFahrenheit = nullptr;
  QLabel* TargetFahrenheit = nullptr;
  QCheckBox* Normalize2Target = nullptr;
  QCheckBox* ShowUncalibrated = nullptr;
  std::vector<TColorButton*> ColorButtons;
  // The scroll area of the colour page; its buttons are laid out in rows as wide as it is.
  QScrollArea* ColourPage = nullptr;
  // Places the colour buttons of every group in as many columns as fit Width.
  void LayoutColorButtons(int Width);
  QRadioButton* ChangeAllWithColour = nullptr;
  QCheckBox* SilentBeep = nullptr;
  QCheckBox* UseYellow = nullptr;
  QCheckBox* SortMeasuredByDistance = nullptr;
  QComboBox* DecimalSeparatorComboBox = nullptr;
  QComboBox* ASCIISeparatorComboBox = nullptr;
  QComboBox* TextEncodingComboBox = nullptr;
  QComboBox* DimensionUnitComboBox = nullptr;
  QGroupBox* DimensionUnitGroup = nullptr;
  QLineEdit* UnitSize = nullptr;
  QLineEdit* LongUnitName = nullptr;
  QLineEdit* ShortUnitName = nullptr;
  QCheckBox* NotifyUpdates = nullptr;
  QComboBox* CheckEveryComboBox = nullptr;
  QPushButton* CheckNowButton = nullptr;
  QLabel* LastCheckedLabel = nullptr;

  TSetupParameters OldSetupParams;
  TGridColorScaleEx TempGridColorScaleEx;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void done(int Result) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildPaths();
  void BuildAuralisation();
  void BuildGraphics();
  void BuildPrinter();
  void BuildGrid();
  void BuildMeasurement();
  void BuildColours();
  void BuildOther();
  void SaveFolderHistories();
  void FormClose();
  bool FClosed = false;
  // The colour groups with their buttons in table order, and the column count laid out last.
  std::vector<std::pair<QGridLayout*, std::vector<TColorButton*>>> FColourGroups;
  int FColourColumnsWidth = -1;
};

}  // namespace telvo
