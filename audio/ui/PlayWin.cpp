/*
 * Puts a window around one wave player: buttons, sliders and the check box call the player, and a
 * timer reads its position back into the track bar and status line. PlayWave loads a file, applies
 * its gain, sets the window width and starts playing, and it keeps the load message so that later
 * clicks can repeat it. The hooks installed at the end open a new window for each file and close
 * the visible ones. A window deletes itself once closed, so it must be created with new.
 */
#include "audio/ui/PlayWin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "platform/Folders.h"
#include "setup/ExternalPrograms.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

// The button takes its text and enabled state from the action, so disabling the action also greys
// out the button.
QToolButton* ActionButton(QAction* Action, QWidget* Parent) {
  auto* B = new QToolButton(Parent);
  B->setDefaultAction(Action);
  B->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return B;
}

}  // namespace

TFormPlayWin::TFormPlayWin(platform::TAudioDeviceFactory DeviceFactory, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FPlayer(std::make_unique<TWavePlayer>(std::move(DeviceFactory))) {
  // Qt deletes the window after an accepted close, so pointers to it must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Simple Media Player");

  PlayAction = new QAction("Play", this);
  PauseAction = new QAction("Pause", this);
  BackAction = new QAction("Back", this);
  ForwardAction = new QAction("Forward", this);
  SaveFileToAction1 = new QAction("Save wave file to other destination", this);
  OpenExplorerAction = new QAction("Show wave file in file manager", this);
  // Stays disabled until PlayWave finds that the name is a regular file.
  OpenExplorerAction->setEnabled(false);

  TrackBar = new QSlider(Qt::Horizontal, this);
  // The scale is in milliseconds and stays empty until PlayWave knows the duration.
  TrackBar->setRange(0, 0);
  SoundLevel = new QSlider(Qt::Horizontal, this);
  SoundLevel->setRange(0, PlayerFullVolume);
  // Set before valueChanged is connected, so this first value is not sent back to the player.
  SoundLevel->setValue(FPlayer->Volume());
  DenormalizeButton = new QPushButton("0.00", this);
  WarningLabel = new QLabel("Volume normalization to 0 dB applied", this);
  WarningLabel->setVisible(false);
  RepeatCheckBox = new QCheckBox("Repeat forever", this);
  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);

  // Rows short enough for the narrowest width the file may ask for (477 pixels): the transport
  // and the copy commands, the volume, the denormalisation and its warning each on a row.
  auto* Buttons = new QHBoxLayout;
  for (QAction* A : {PlayAction, PauseAction, BackAction, ForwardAction})
    Buttons->addWidget(ActionButton(A, this));
  Buttons->addWidget(RepeatCheckBox);
  Buttons->addStretch();
  auto* FileButtons = new QHBoxLayout;
  FileButtons->addWidget(ActionButton(SaveFileToAction1, this));
  FileButtons->addWidget(ActionButton(OpenExplorerAction, this));
  FileButtons->addStretch();

  auto* Level = new QHBoxLayout;
  Level->addWidget(new QLabel("Volume", this));
  Level->addWidget(SoundLevel, 1);
  auto* Gain = new QHBoxLayout;
  Gain->addWidget(new QLabel("Denormalize according to wave file", this));
  Gain->addWidget(DenormalizeButton);
  Gain->addWidget(new QLabel("dB", this));
  Gain->addStretch();

  auto* Main = new QVBoxLayout(this);
  Main->addWidget(TrackBar);
  Main->addLayout(Buttons);
  Main->addLayout(FileButtons);
  Main->addLayout(Level);
  Main->addLayout(Gain);
  Main->addWidget(WarningLabel);
  Main->addWidget(StatusBar);

  // What plays says again why it cannot, rather than nothing.
  const auto Playing = [this](void (TWavePlayer::*Step)()) {
    // The inner function copies Step, because it runs long after the outer call has returned. With
    // nothing loaded, the kept message is shown instead of the step; a silent file also has a
    // message, but it is loaded and so plays.
    return [this, Step] {
      if (!FPlayer->Loaded() && !FLoadMessage.empty()) {
        ShowMessageDlg(FLoadMessage, TMsgDlgType::mtError, mbOK);
        return;
      }
      (FPlayer.get()->*Step)();
    };
  };
  connect(PlayAction, &QAction::triggered, this, Playing(&TWavePlayer::Play));
  connect(PauseAction, &QAction::triggered, this, [this] { FPlayer->Pause(); });
  connect(BackAction, &QAction::triggered, this, Playing(&TWavePlayer::Back));
  connect(ForwardAction, &QAction::triggered, this, Playing(&TWavePlayer::Forward));
  connect(SaveFileToAction1, &QAction::triggered, this, [this] { SaveFileToDestination(); });
  connect(OpenExplorerAction, &QAction::triggered, this, [this] { ShowFileInFileManager(); });
  // The clicked signal comes from the user's action and not from setChecked.
  connect(RepeatCheckBox, &QCheckBox::clicked, this, [this](bool On) { FPlayer->SetRepeat(On); });
  connect(DenormalizeButton, &QPushButton::clicked, this, [this] { Denormalize(); });
  // This also fires when Denormalize moves the slider; the player then just gets back the volume
  // it already has.
  connect(SoundLevel, &QSlider::valueChanged, this, [this](int V) { FPlayer->SetVolume(V); });
  // sliderMoved fires only while the user drags. With valueChanged, each timer update of the bar
  // would seek the player.
  connect(TrackBar, &QSlider::sliderMoved, this, [this](int Ms) { FPlayer->SetPositionMs(Ms); });

  FTimer = new QTimer(this);
  FTimer->setInterval(100);
  connect(FTimer, &QTimer::timeout, this, [this] { ShowPosition(); });
  FTimer->start();
  // The window shows itself only when asked to play.
  setVisible(false);
}

TFormPlayWin::~TFormPlayWin() = default;

// The order matters: gain, width and duration all come from the load, so it runs first. Play is
// called even after a failed load, where the player does nothing.
void TFormPlayWin::PlayWave(const std::string& FileName, const std::string& Title) {
  setWindowTitle(QString::fromStdString(Title));
  const TPlayerLoad Load = FPlayer->Load(FileName);
  // Overwritten on each load, so an old error does not linger after a good one.
  FLoadMessage = Load.Message;
  if (!Load.Message.empty())
    ShowMessageDlg(Load.Message, Load.Ok ? TMsgDlgType::mtInformation : TMsgDlgType::mtError, mbOK);
  FGainIndB = Load.GainIndB;
  DenormalizeButton->setText(QString::fromStdString(FloatToStrFixed(2, FGainIndB)));
  Denormalize();
  resize(PlayerWindowWidth(FGainIndB), height());
  // With an error code, a missing or unreadable path gives false instead of an exception.
  std::error_code Ec;
  OpenExplorerAction->setEnabled(std::filesystem::is_regular_file(FileName, Ec));
  FPlayer->Play();
  // The slider takes an int, which holds about 24 days in milliseconds.
  TrackBar->setMaximum(static_cast<int>(FPlayer->DurationMs()));
  ShowPosition();
}

// Adds the file's gain to the current volume, so each click adds it again. With 6.02 dB, 9000
// becomes 9602, and the next click stops at the full 10000 and shows the warning. A new window
// starts at full volume, so a positive gain is limited at once.
void TFormPlayWin::Denormalize() {
  const bool Limited = FPlayer->RaiseVolume(DenormalizeUnits(FGainIndB));
  SoundLevel->setValue(FPlayer->Volume());
  // Also hides an earlier warning when this change fits.
  WarningLabel->setVisible(Limited);
}

void TFormPlayWin::ShowPosition() {
  const int64_t Position = FPlayer->PositionMs();
  // While the user holds the handle, the timer must not pull it away from the mouse. The status
  // line goes on updating.
  if (!TrackBar->isSliderDown()) TrackBar->setValue(static_cast<int>(Position));
  StatusBar->showMessage(QString::fromStdString(PlayerStatusText(Position, FPlayer->DurationMs())));
}

void TFormPlayWin::SaveFileToDestination() {
  // Proposes the same file name in the documents folder, so /music/a.wav becomes a.wav there.
  const std::string Proposal = platform::DocumentsFolder() + "/" +
                               std::filesystem::path(WavFileName()).filename().string();
  std::string Dest;
  // When set, this function replaces the dialog; an empty answer cancels, just as closing the
  // dialog does.
  if (ChooseSaveFile) {
    Dest = ChooseSaveFile(Proposal);
  } else {
    QFileDialog Dialog(this, "Save copy of wave file to...", QString::fromStdString(Proposal));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setDefaultSuffix("Wav");
    // SaveFileTo asks before replacing a file, so the dialog's own question would be a second one.
    Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty())
      Dest = Dialog.selectedFiles().front().toStdString();
  }
  if (!Dest.empty()) SaveFileTo(Dest);
}

void TFormPlayWin::ShowFileInFileManager() {
  const std::string Folder = std::filesystem::path(WavFileName()).parent_path().string();
  // A bare file name has no parent folder, so there is nothing to show.
  if (Folder.empty()) return;
  if (ShowFolder) {
    ShowFolder(Folder);
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Folder))))
    ShowMessageDlg("No file manager could show the folder " + Folder, TMsgDlgType::mtError, mbOK);
}

void TFormPlayWin::PlaceOnScreen() {
  // Placed by its frame, so that the title bar stays on the screen whatever size the file asked.
  QScreen* Screen = QGuiApplication::screenAt(QCursor::pos());
  // screenAt gives null when the pointer is on no screen. If there is no primary screen either,
  // the window stays where it is.
  if (!Screen) Screen = QGuiApplication::primaryScreen();
  if (!Screen) return;
  const QRect Area = Screen->availableGeometry();
  // Takes the larger of the framed and the plain size in each direction.
  const QSize Size = frameGeometry().size().expandedTo(size());
  // Centres the window: 973 pixels in an area of 1920 start 473 from its left. A window larger
  // than the area would give a negative offset, so the limit of 0 keeps its top left corner
  // visible.
  const int X = Area.left() + std::max(0, (Area.width() - Size.width()) / 2);
  const int Y = Area.top() + std::max(0, (Area.height() - Size.height()) / 2);
  move(X, Y);
}

void TFormPlayWin::SaveFileTo(const std::string& Dest) {
  // A copy that fails is not reported: the user sees no new file.
  FPlayer->CopyTo(Dest, [&] {
    // CopyTo asks this only when another file is already at Dest. Anything but Yes keeps that
    // file.
    return ShowMessageDlg("Destination file: " + Dest + " already exists - overwrite it?",
                          TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
  });
}

void TFormPlayWin::closeEvent(QCloseEvent* Event) {
  // The timer stops first, so no tick reads the player after it is cleared. Clearing here ends
  // playback at once, as the deletion itself comes later from the event loop.
  FTimer->stop();
  FPlayer->Clear();
  Event->accept();
}

void InstallPlayerWindow() {
  SetPlayerWindowHooks(
      {[](const std::string& FileName, const std::string& Title) {
         // Has no parent and is not stored anywhere, so several players can be open, each deleting
         // itself on close.
         auto* Window =
             new TFormPlayWin([] { return platform::OpenAudioDevice(SetupStrings.WaveOutDevice); });
         // Sized by the file first, then placed and shown.
         Window->PlayWave(FileName, Title);
         // adjustSize fits the height to the contents but changes the width too, so the width for
         // the gain is set again. Placing comes after that, because centring needs the final size.
         Window->adjustSize();
         Window->resize(PlayerWindowWidth(Window->GainIndB()), Window->height());
         Window->PlaceOnScreen();
         Window->show();
       },
       [] {
         // Closing only schedules the deletion, so the pointers in this list stay valid during the
         // loop. The visibility test skips windows that are already closed but not yet deleted.
         for (QWidget* W : QApplication::topLevelWidgets())
           if (auto* Player = qobject_cast<TFormPlayWin*>(W); Player && Player->isVisible())
             Player->close();
       }});
}

}  // namespace telvo
