#pragma once
// "Simple Media Player": the program's own window for playing a wave file. It shows the gain that
// restores the level of a normalised file and applies it to the volume, plays, pauses, steps a
// tenth of the file back and forward, repeats on request, copies the file elsewhere and shows its
// folder in the file manager. The window is made hidden, shown by whoever asks it to play, and
// goes when it is closed.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "audio/WavePlayer.h"

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QStatusBar;
class QTimer;

namespace telvo {

class TFormPlayWin : public QWidget {
  Q_OBJECT

 public:
  // Plays through the devices DeviceFactory makes.
  explicit TFormPlayWin(platform::TAudioDeviceFactory DeviceFactory, QWidget* Parent = nullptr);
  ~TFormPlayWin() override;

  void PlayWave(const std::string& FileName, const std::string& Title);
  // Copies the file to Dest, asking before an existing file is replaced.
  void SaveFileTo(const std::string& Dest);

  TWavePlayer& Player() { return *FPlayer; }
  const std::string& WavFileName() const { return FPlayer->FileName(); }

  // Chooses the destination of a copy, starting from Proposal; empty when cancelled. A file
  // dialog unless replaced.
  std::function<std::string(const std::string& Proposal)> ChooseSaveFile;
  // Shows a folder in the desktop's file manager; the desktop's default unless replaced.
  std::function<void(const std::string& Folder)> ShowFolder;

  float GainIndB() const { return FGainIndB; }
  // Centres the window's frame on the screen under the mouse, title bar included.
  void PlaceOnScreen();

  QSlider* TrackBar = nullptr;
  QStatusBar* StatusBar = nullptr;
  QSlider* SoundLevel = nullptr;
  QPushButton* DenormalizeButton = nullptr;
  QLabel* WarningLabel = nullptr;
  QCheckBox* RepeatCheckBox = nullptr;
  QAction* PlayAction = nullptr;
  QAction* PauseAction = nullptr;
  QAction* BackAction = nullptr;
  QAction* ForwardAction = nullptr;
  QAction* SaveFileToAction1 = nullptr;
  QAction* OpenExplorerAction = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void Denormalize();
  void ShowPosition();
  void SaveFileToDestination();
  void ShowFileInFileManager();

  std::unique_ptr<TWavePlayer> FPlayer;
  QTimer* FTimer = nullptr;
  float FGainIndB = 0;
  std::string FLoadMessage;  // why the file last loaded cannot play, if it cannot
};

// Makes the set-up's "play" commands open this window on the set-up's output device.
void InstallPlayerWindow();

}  // namespace telvo
