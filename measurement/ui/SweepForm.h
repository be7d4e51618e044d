#pragma once
// "Measure impulse response (sinusoidal sweep)": the window in which the user chooses the sound
// devices, the input channels and their meaning, the inverse filters, the calibration file, the
// air conditions and the sweep, watches the input levels, plays the sweep in a loop ("Test") or
// measures once ("Start"). When the sweep of a measurement has ended the recording goes to the
// capture (measurement/ImpulseCapture.h), which saves the responses and opens them.
//
// The device thread only fills and empties buffers and sets flags; everything else happens on
// the window's thread, in the 200 ms display timer and the 100 ms cancel timer.

#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "measurement/ImpulseCapture.h"
#include "measurement/SweepSignal.h"
#include "measurement/SweepWindowModel.h"
#include "platform/AudioDevices.h"
#include "platform/SoundCard.h"

class QBarSet;
class QChart;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace telvo {

namespace platform {
class TLoopbackAudioDevice;
}

inline constexpr const char* LoopbackDeviceName = "Loopback";
// The level meters' floor, in dB below full scale: their bars rise from it, so each holds the
// height of its level above the floor.
inline constexpr double MeterFloorDb = 96;

class TSweepForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSweepForm(QWidget* Parent = nullptr);
  ~TSweepForm() override;

  // The loopback device, listed as "Loopback" when set: tests set it, and the program sets it
  // when TELVO_LOOPBACK_RESPONSE names a response wave to play into.
  static std::function<std::unique_ptr<platform::TLoopbackAudioDevice>()> LoopbackFactory;
  // The save dialog of a captured response; a file dialog when empty.
  static TChooseSaveFile ChooseSaveFile;
  // The open dialog of "Calculate from impulse response" (the folder proposed); a file dialog
  // when empty.
  static std::function<std::vector<std::string>(const std::string& Folder)> ChooseResponseFiles;
  // The sound card as the window sees it: the devices listed, alsa-lib and the streams of a
  // named device. Tests hand in a made-up card; empty members mean the real ones.
  struct TSoundCards {
    std::function<std::vector<platform::TAudioDeviceInfo>()> List;
    std::shared_ptr<platform::TSoundCardApi> Api;
    platform::TNamedDeviceFactory Factory;
  };
  static TSoundCards SoundCards;
  // The loopback device of the running window (null for a sound card), for tests.
  platform::TLoopbackAudioDevice* Loopback() const;

  TTransportState TransportState() const { return FTransportState.load(); }
  std::vector<float> HoldMaxLevelMeter;
  std::vector<float> MaxLevelMeter;
  std::string CancelMessage;
  bool Calibration = false;
  // Exclusive mode wanted for the input (the output always plays through the sound server, as
  // the other programs' sounds do).
  bool AudioInExclusive = true;

  // ---- controls ----
  QComboBox *InputDeviceComboBox, *OutputDeviceComboBox, *InputTypeComboBox;
  QSpinBox* NInputChannelsSpinEdit;
  QComboBox *InPutFilterComboBox, *OutPutFilterComboBox, *CalibrationFileComboBox;
  QComboBox* OutputRateComboBox;
  QLabel* CalibrationWarningLabel;
  QPushButton *InputSetupButton, *OutputSetupButton;
  QComboBox *RangePresetComboBox, *LowFreqComboBox, *HighFreqComboBox, *SlopePresetComboBox;
  QDoubleSpinBox* SlopeSpinEdit;
  QLabel *BeginsAtLabel, *EndsAtLabel, *SuggestedLabel;
  std::array<QSpinBox*, 8> CorrectionSpinEdits{};
  QPushButton *CorrectionFromIRButton, *ResetCorrectionButton;
  QSpinBox *SweepDurationSpinEdit, *SilenceBeforeSpinEdit, *EscapeTimeSpinEdit, *SilenceAfterSpinEdit;
  QDoubleSpinBox *TemperatureSpinEdit, *HumiditySpinEdit;
  QLabel* FahrenheitLabel;
  QCheckBox* AirConditionsCheckBox;
  QSlider *InputLevelSlider, *OutputLevelSlider;
  QLabel *InputLevelLabel, *OutputLevelLabel;
  QPushButton *MinusThreeDbButton, *TestButton, *StartButton, *StopButton;
  QProgressBar* ProgressBar;
  QLabel* StatusLabel;
  QPlainTextEdit* LogMemo;
  QChart* LevelChart;
  QBarSet *HoldSet, *MaxSet;
  QTimer *SignalTimer, *CancelMeasurementTimer;

  // ---- handlers (the buttons' and lists' own) ----
  void TestButtonClick();
  void StartButtonClick();
  void StopButtonClick();
  void MinusThreeDbClick();
  void CorrectionFromIRButtonClick();
  void InputDeviceComboBoxChange();
  void OutputDeviceComboBoxChange();
  void CalibrationFileComboBoxChange();
  void SignalTimerTimer();
  void CancelMeasurementTimerTimer();
  void VolumeChangedInWindows();

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildControls();
  void FillFilterLists();
  void FillCalibrationList();
  void FillDeviceComboBox(QComboBox* List, const std::string& Wanted);
  std::vector<std::string> DeviceNames(bool Input) const;
  std::vector<platform::TAudioDeviceInfo> ListDevices() const;
  std::shared_ptr<platform::TSoundCardApi> SoundCardApi() const;
  std::vector<std::string> ListedNames() const;
  platform::TSoundCardChoice InputChoice(const std::string& Name) const;
  platform::TSoundCardChoice OutputChoice(const std::string& Name) const;
  void SetupVolumeSliders();
  void InputTypeComboBoxChange();
  void SetupLevelMeters();
  void ResetHoldLevels();
  void SetTransportState(TTransportState State);
  // A scale factor other than 1: the air conditions are kept and the responses are saved at the
  // forced output rate.
  static bool ScaleModel();
  void StartIO();
  // Opens the chosen devices and starts the input; ShowErrors: a device that cannot be opened
  // says why (FOpenErrorShown then tells that it did).
  bool OpenDevice(bool ShowErrors = true);
  void CloseDevice();
  void RangePresetChange();
  void BandChange();
  void SlopeChange();
  void CalculatePowerRatio();
  void UpdateSuggestedTime();
  void ApplySliderVolume(bool Output);
  void CoreAudioOutStop();
  int MeasuredChannels() const;
  void Log(const std::string& Line);
  void AudioCallback(const float* In, float* Out, int Frames);

  TTveSignalSweep FSweep;
  std::atomic<TTransportState> FTransportState{TTransportState::tsIdle};
  std::unique_ptr<platform::TAudioDevice> FDevice;
  platform::TLoopbackAudioDevice* FLoopback = nullptr;
  bool FOpenErrorShown = false;
  std::string ActiveWaveInDevice, ActiveWaveOutDevice;
  std::array<double, 8> FShare{};
  int StartIdx = 2, StopIdx = 9;
  std::string FLastSavedFolder;  // of the last response saved here
  bool FUpdating = false;
  // The input device's mode and precision, chosen with the device.
  bool FInExclusive = false;
  std::string FInPrecision = "32bit float";

  // What the device thread shares with the window.
  int FChannels = 1;
  // The stream of a run plays the sweep; the stream that only feeds the meters plays silence.
  std::atomic<bool> FPlaying{false};
  std::atomic<bool> FRecording{false}, FEnded{false}, FStopReported{false};
  std::atomic<bool> FOverload{false};
  std::vector<std::vector<double>> FStore;  // whole recording of a measurement, per channel
  std::atomic<int64_t> FStored{0};
  static constexpr int MeterFrames = 1204;
  std::vector<std::unique_ptr<std::atomic<float>[]>> FRing;  // the latest input, per channel
  static constexpr int64_t RingFrames = 8192;
  std::atomic<int64_t> FRingPos{0};
  std::vector<std::unique_ptr<std::atomic<float>>> FPeaks;  // per channel, since the last reading
  std::vector<float> FBlock;
  std::atomic<double> FOutputScale{1};  // without a mixer the output slider scales the sweep
  std::mutex FStatusLock;  // the device thread only tries it
  std::string FStatusText;
  std::atomic<int> FStatusPosition{0};
};

// Opens the window in the main window's child area.
TSweepForm* OpenSweepForm();

}  // namespace telvo
