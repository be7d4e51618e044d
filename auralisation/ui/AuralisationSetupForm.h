#pragma once
// "Auralisation setup": the room's auralisation formats, the HRTF bank and headphone filter,
// phase method, low-cut filters, B-format filter bank, loudspeaker rig, wave format, dither, FFT
// normalisation and recording levels. Nothing takes effect until the window closes; then the
// stale files are erased after one question and the room's set-up is stored and saved
// (ConfirmAndSaveAuralisationSettings).

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "auralisation/AuralisationSetupChanges.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace telvo {

class TQzrSpinEdit;
class TSpeakerForm;

class TAuralisationSetupForm : public QWidget {
  Q_OBJECT

 public:
  explicit TAuralisationSetupForm(QWidget* Parent = nullptr);
  ~TAuralisationSetupForm() override;

  void LoadSettings();
  void ShowSurroundSettings();
  // The settings as the controls show them.
  TAuralisationSettings Settings();
  // mrYes (stored and saved), mrNo (closed without storing) or mrCancel (stays open).
  int ConfirmAndSaveSettings();
  void AdjustRecordingLevels();
  void GetSpeakerRigFromFile();
  void SaveSpeakerRig();
  void DefineSpeakerRig();
  void OpenFilterDesign();
  void InverseFilterCreated(const std::string& FileName);

  // The rig file to read (Save false) or write; empty: cancelled. Tests set it.
  static std::function<std::string(QWidget* Parent, bool Save)> AskRigFile;
  // Runs the rig dialog modally; tests set it to drive the dialog.
  static std::function<void(TSpeakerForm& Form)> RunSpeakerForm;

  TSurroundSound TempSurroundSound;
  bool RecLevelsAdjusted = false;
  QPointer<TSpeakerForm> SpeakerFormHandle;

  QCheckBox *BinauralCheckBox = nullptr, *BinauralDCFilterCheckBox = nullptr, *DoBFormatCheckBox = nullptr,
            *BFormatDCFilterCheckBox = nullptr, *DoSurroundDecodingCheckBox = nullptr,
            *CompensateSpeakerDelaysCheckBox = nullptr, *ParametrisationCheckBox = nullptr,
            *ApplyDitherCheckBox = nullptr, *ApplyFFTNormalizationCheckBox = nullptr;
  QComboBox *HRTFTypeComboBox = nullptr, *HeadphoneComboBox = nullptr, *PhaseTypeComboBox = nullptr,
            *AmbisonicsEncodingComboBox = nullptr, *WaveFormatComboBox = nullptr;
  TQzrSpinEdit *WavWavBinauralAttenuationAdvSpinEdit = nullptr, *BformatSampleRateAdvSpinEdit = nullptr,
               *BFormatAStopAdvSpinEdit = nullptr, *BFormatAPassAdvSpinEdit = nullptr,
               *BForamtBandOverLapAdvSpinEdit = nullptr, *WavWavBFormatAttenuationAdvSpinEdit = nullptr,
               *WavWavSurroundAttenuationAdvSpinEdita = nullptr;
  QLabel* ApplyFFTNormalizationLabel = nullptr;
  QToolButton* FilterSpeedButton = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void FillHRTFList();
  void FillHeadphoneList();
  void HRTFTypeComboBoxChange();
  void HeadphoneComboBoxChange();
  void ColourFFTNormalizationLabel();
  void SelectText(QComboBox* Box, const std::string& Text);
  // The recording level of Mode: the exact adjusted level while its field still shows it.
  float Level(int Mode);
  TQzrSpinEdit* LevelEdit(int Mode) const;

  // The stored phase method when the list does not offer it (the fourth or fifth value).
  TAuralisationPhaseMethod StoredPhaseMethod = TAuralisationPhaseMethod::auralPhaseRandom;
  bool Closed = false;
  // The levels set by the adjustment, finer than their fields show.
  std::array<std::optional<float>, PlayBackModeCount> AdjustedLevels;
};

}  // namespace telvo
