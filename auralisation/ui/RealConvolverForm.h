#pragma once
// "Streaming convolution": plays the sound card's input or a dry signal file convolved with a
// job's binaural response as it comes. The work is the streaming convolver's
// (auralisation/StreamingConvolver.h); the window chooses the responses and the input, shows the
// meters and the status, and closes once the stream has played what it holds.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/AudioDevices.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

namespace telvo {

class TQzrSpinEdit;
class TStreamingConvolver;
struct TStreamingMeter;
class TConvolverLevelMeter;

// What the job window does for the convolver's job buttons.
struct TRealConvolverHooks {
  std::function<void(int32_t JobNo)> ShowPointResponse;
};

class TRealConvolverForm : public QWidget {
  Q_OBJECT

 public:
  // Devices come from Factory; none: the default input and output of the sound card.
  explicit TRealConvolverForm(platform::TAudioDeviceFactory Factory = {},
                              TRealConvolverHooks Hooks = {}, QWidget* Parent = nullptr);
  ~TRealConvolverForm() override;

  // Called once after creation: the job's response fixes the block length and the rate, the
  // stream starts. False when it could not start (the window then closes itself).
  bool AllocateBRIRFile(int32_t JobNo);
  // An open window is handed another job.
  void ChangeBRIR(int32_t JobNo);

  int32_t PrimaryBRIRNo = -1;
  int32_t SecondaryBRIRNo = -1;
  TStreamingConvolver* Convolver() const { return FConvolver.get(); }

  QComboBox* FirstChannelComboBox = nullptr;
  QComboBox* SecondChannelComboBox = nullptr;
  QPushButton* SwapButton = nullptr;
  QPushButton* Primary3DButton = nullptr;
  QPushButton* PrimaryPointButton = nullptr;
  QPushButton* Secondary3DButton = nullptr;
  QPushButton* SecondaryPointButton = nullptr;
  QButtonGroup* ChannelRadioGroup = nullptr;
  QComboBox* PathComboBox = nullptr;
  QComboBox* FileComboBox = nullptr;
  QGroupBox* SoundcardGroup = nullptr;
  QGroupBox* PlaybackGroup = nullptr;
  QSlider* TrackBar = nullptr;
  QCheckBox* RepeatCheckBox = nullptr;
  QCheckBox* ListenCheckBox = nullptr;
  QCheckBox* DitherCheckBox = nullptr;
  TQzrSpinEdit* GaindBQzrSpinEdit = nullptr;
  QPushButton* MaximizeGainButton = nullptr;
  TConvolverLevelMeter* OutLevelChart = nullptr;
  QLabel* FileLabel = nullptr;
  QLabel* FileInfoLabel = nullptr;
  QLabel* PositionLabel = nullptr;
  QLabel* HeadphoneLabel = nullptr;
  QLabel* FormatLabel = nullptr;
  QLabel* StatusPanel = nullptr;      // status texts
  QLabel* UnderrunPanel = nullptr;    // underruns of the output
  QLabel* FirstBlockPanel = nullptr;  // the latency of the first block

  // The user's commands, also for tests.
  void PrimaryChannelChanged();
  void SecondChannelChanged();
  void ChannelsRadioGroupClick(int Setting);
  void SwapBRIRs();
  void InputChoiceChanged();
  void OpenSignalFile();
  void PlayClick();
  void PauseClick();
  void MoveTrackBar(int Direction);
  // A job's "3D" button: the walk-through of the job, once its point response is calculated.
  void ShowJobIn3D(int32_t JobNo);

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void SetStatus(const QString& Text, bool Warning = false);
  void ShowMeter(const TStreamingMeter& Meter);
  void ShowPosition(int64_t Position, int64_t Samples);
  void ShowSecondaryButtons();
  void ListPrimary(bool All, int32_t Selected);
  bool LoadResponse(int32_t JobNo, bool Secondary, std::string& Error);
  void SelectEntryOfJob(QComboBox* Combo, int32_t JobNo);

  platform::TAudioDeviceFactory FFactory;
  TRealConvolverHooks FHooks;
  std::unique_ptr<TStreamingConvolver> FConvolver;
  bool FFilling = false;
  bool FStarted = false;
};

}  // namespace telvo
