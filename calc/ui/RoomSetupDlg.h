#pragma once
// TRoomSetupTabbedNotebookDlg, the "Room setup" window: edits the room's calculation set-up on two
// pages, marks settings outside the recommended range, offers three suggested set-ups, totals the
// background noise (with the NC curves), and on closing asks the source list about the files the
// edit makes stale before it saves.

#include <QWidget>

#include <array>
#include <functional>

#include "core/Records.h"
#include "room/RoomSetupRecord.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QMdiArea;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QAbstractButton;
class QSpinBox;
class QWidget;
class QChart;

namespace telvo {

class TRoomSetupTabbedNotebookDlg : public QWidget {
  Q_OBJECT

 public:
  // OpenQuickEstimate opens the quick estimate window for this set-up (none: not offered).
  explicit TRoomSetupTabbedNotebookDlg(std::function<void(TRoomSetupTabbedNotebookDlg*)>
                                           AOpenQuickEstimate = {},
                                       QWidget* Parent = nullptr);

  void TransferToForm();
  // The set-up as the window shows it (lengths back in metres).
  TRoomSetupRecord FormRecord() const;
  void SetRedColor();
  void CalcSTIPower();
  // Closes after the question about stale files: True when the window may close.
  bool ConsistencyCheck();

  void Suggest(int Kind);  // 0 Survey, 1 Precision, 2 Engineering
  void NCApplyClick();
  void NCAdjust(float Step);
  void SpeedButton1Click();
  // The longest reverberation time (s) a quick estimate found.
  void QuickEstimateLength(float T);

  float NCAdjustment = 0;

  QSpinBox* ImpLengthAdvSpinEdit = nullptr;
  QLabel* UpdatedByQuickLabel = nullptr;
  QSpinBox* NumberOfRaysAdvSpinEdit = nullptr;
  QLabel* SurgestLateLabel = nullptr;
  QDoubleSpinBox* RayLossInPercentAllowedAdvSpinEdit = nullptr;
  QComboBox* UpperLowFrequencyComboBox = nullptr;
  QComboBox* AbsorptionMethodTypeComboBox = nullptr;
  QCheckBox* ScreenDiffractionCheckBox = nullptr;
  QDoubleSpinBox* UniformScatterAdvSpinEdit = nullptr;
  QCheckBox* ObliqueLambertCheckBox = nullptr;
  QButtonGroup* DiffusionRadioGroup = nullptr;
  QWidget* DiffusionBox = nullptr;
  QComboBox* DiffractionSurfacesComboBox = nullptr;
  QSpinBox* KeyDiffractionFreqAdvSpinEdit = nullptr;
  QDoubleSpinBox* InteriorAdvSpinEdit = nullptr;
  QSpinBox* MaxRefleAdvSpinEdit = nullptr;
  QDoubleSpinBox* HistogramTimeStepAdvSpinEdit = nullptr;
  QDoubleSpinBox* MinReceiverWallDistanceAdvSpinEdit = nullptr;
  QComboBox* LateRaysScatterBandsComboBox = nullptr;
  QSpinBox* TrOrderAdvSpinEdit = nullptr;
  QCheckBox* NumberOfEarlyRaysCheckBox = nullptr;
  QSpinBox* NumberOfIMSRaysAdvSpinEdit = nullptr;
  QSpinBox* NEarlyScatterRaysAdvSpinEdit = nullptr;
  QComboBox* EarlyRaysScatterBandsComboBox = nullptr;
  QDoubleSpinBox* MaxWarpAdvSpinEdit = nullptr;
  QDoubleSpinBox* MaxWallOverLapAdvSpinEdit = nullptr;
  QCheckBox* DisableAirCAbsorptionCheckBox = nullptr;
  QWidget* AirPanel = nullptr;
  QDoubleSpinBox* TemperatureAdvSpinEdit = nullptr;
  QLabel* FarenheitLabel = nullptr;
  QDoubleSpinBox* RHAdvSpinEdit = nullptr;
  std::array<QDoubleSpinBox*, 8> BackGroundNoiseAdvSpinEdit{};
  QLabel* TotaldBLabel = nullptr;
  QLabel* dBALabel = nullptr;
  QComboBox* NCCurveComboBox = nullptr;
  QPushButton* SurveyButton = nullptr;
  QPushButton* PrecisionButton = nullptr;
  QPushButton* EngineeringButton = nullptr;
  QAbstractButton* QuickEstimateButton = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void SetEarlyRaysFromCheckBox();
  void DiffusionChanged();
  std::function<void(TRoomSetupTabbedNotebookDlg*)> FOpenQuickEstimate;
  QChart* FNoiseChart = nullptr;
  QLineSeries* FNoiseSeries = nullptr;
  bool FLoading = false;
};

// Opens the window in Area (or brings the open one to front).
TRoomSetupTabbedNotebookDlg* OpenRoomSetupDlg(
    QMdiArea* Area, std::function<void(TRoomSetupTabbedNotebookDlg*)> OpenQuickEstimate = {});

}  // namespace telvo
