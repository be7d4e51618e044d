/*
 * Builds the window for live convolution of a wave file or the sound card with one or two
 * responses, and turns its controls into calls on the one TStreamingConvolver it owns. The
 * convolver reports through callbacks that are queued to the window's thread, where status,
 * levels, gain and position are shown. AllocateBRIRFile has to come first: it loads the first
 * response, starts the stream and then fills the input lists. PrimaryBRIRNo and SecondaryBRIRNo
 * hold the jobs the convolver has accepted, so a refused choice can fall back on them. FFilling
 * marks list refills, which must not act like a choice by the user.
 */
#include "auralisation/ui/RealConvolverForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/WavePlayer.h"
#include "audio/WaveObject.h"
#include "auralisation/StreamingConvolver.h"
#include "auralisation/StreamingJobs.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/ui/QzrSpinEdit.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "views/ui/RenderForm3D.h"

namespace telvo {

// "Output level": the current and the highest level of each channel, -40 to 0 dB, the bars
// growing from -40 dB.
class TConvolverLevelMeter : public QWidget {
 public:
  explicit TConvolverLevelMeter(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("OutLevelChart"));
    setMinimumSize(170, 150);
  }
  // Stores the levels and only asks for a repaint. Qt merges pending updates, so a burst of
  // reports costs one paint.
  void SetLevels(const std::array<double, 2>& Current, const std::array<double, 2>& Max) {
    FCurrent = Current;
    FMax = Max;
    update();
  }
  // Index 0 is the left channel, 1 the right. The start value lies below the scale, so the bars
  // have no height until the first report.
  std::array<double, 2> FCurrent{-100, -100}, FMax{-100, -100};

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.fillRect(rect(), palette().window());
    P.setPen(palette().windowText().color());
    P.drawText(QRect(0, 0, width(), 16), Qt::AlignCenter, QStringLiteral("Output level"));
    const int Left = 34, Top = 40, Bottom = height() - 20, Right = width() - 6;
    // The legend: the current level in blue, the highest in red.
    P.fillRect(QRect(Left, 20, 10, 10), QColor(0, 128, 255));
    P.drawText(QRect(Left + 14, 17, 60, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Current"));
    P.fillRect(QRect(Left + 74, 20, 10, 10), QColor(255, 64, 64));
    P.drawText(QRect(Left + 88, 17, 40, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Max"));
    // Clamping keeps the bars inside the axes. At a height of 150, Top is 40 and Bottom 130: -20
    // dB gives F = 0.5 and y = 85, while -100 dB is drawn as -40 dB at y = 130.
    auto Y = [&](double dB) {
      const double F = (std::clamp(dB, -40.0, 0.0) + 40) / 40;
      return Bottom - static_cast<int>(std::lround(F * (Bottom - Top)));
    };
    for (int dB = -40; dB <= 0; dB += 10) {
      P.drawLine(Left - 3, Y(dB), Left, Y(dB));
      P.drawText(QRect(0, Y(dB) - 7, Left - 5, 14), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(dB));
    }
    P.drawText(QRect(0, Top - 18, Left, 14), Qt::AlignRight, QStringLiteral("dB"));
    P.drawLine(Left, Top, Left, Bottom);
    P.drawLine(Left, Bottom, Right, Bottom);
    // Each channel gets half the width, with a sixth of it free on both sides of its two bars. At
    // a width of 170 a slot is 65 wide and a bar 21: the left channel's bars start at x = 44 and
    // 65, the right one's at 109 and 130.
    const int Slot = (Right - Left) / 2;
    const std::array<const char*, 2> Names{"Left", "Right"};
    for (int c = 0; c < 2; ++c) {
      const int X = Left + c * Slot + Slot / 6;
      const int W = Slot / 3;
      P.fillRect(QRect(X, Y(FCurrent[static_cast<size_t>(c)]), W, Bottom - Y(FCurrent[static_cast<size_t>(c)])),
                 QColor(0, 128, 255));
      P.fillRect(QRect(X + W, Y(FMax[static_cast<size_t>(c)]), W, Bottom - Y(FMax[static_cast<size_t>(c)])),
                 QColor(255, 64, 64));
      P.drawText(QRect(Left + c * Slot, Bottom + 2, Slot, 16), Qt::AlignCenter, Names[static_cast<size_t>(c)]);
    }
  }
};

namespace {

// The parent owns the button and deletes it. The object name lets it be found from outside without
// a member for it.
QPushButton* Button(const char* Caption, QWidget* Parent, const char* Name) {
  auto* B = new QPushButton(QString::fromUtf8(Caption), Parent);
  B->setObjectName(QString::fromUtf8(Name));
  return B;
}

}  // namespace

// The order matters: the widgets get their first values, then the convolver is made, then the
// signals are connected. The handlers use FConvolver without a check, so no connection may come
// before it exists.
TRealConvolverForm::TRealConvolverForm(platform::TAudioDeviceFactory Factory,
                                       TRealConvolverHooks Hooks, QWidget* Parent)
    : QWidget(Parent), FFactory(std::move(Factory)), FHooks(std::move(Hooks)) {
  setObjectName(QStringLiteral("RealConvolverForm"));
  setWindowTitle(QString::fromStdString(StreamingCaption()));
  auto* Main = new QVBoxLayout(this);

  // ---- responses
  auto* Responses = new QGroupBox(QStringLiteral("Impulse responses"), this);
  auto* RG = new QGridLayout(Responses);
  HeadphoneLabel = new QLabel(Responses);
  FormatLabel = new QLabel(Responses);
  RG->addWidget(HeadphoneLabel, 0, 0, 1, 2);
  RG->addWidget(FormatLabel, 0, 2, 1, 2);
  RG->addWidget(new QLabel(QStringLiteral("Primary BRIR (left input):"), Responses), 1, 0);
  FirstChannelComboBox = new QComboBox(Responses);
  FirstChannelComboBox->setObjectName(QStringLiteral("FirstChannelComboBox"));
  FirstChannelComboBox->setMinimumWidth(326);
  RG->addWidget(FirstChannelComboBox, 1, 1);
  Primary3DButton = Button("3D", Responses, "Primary3DButton");
  PrimaryPointButton = Button("Single point", Responses, "PrimaryPointButton");
  RG->addWidget(Primary3DButton, 1, 2);
  RG->addWidget(PrimaryPointButton, 1, 3);
  RG->addWidget(new QLabel(QStringLiteral("Secondary BRIR (right input):"), Responses), 2, 0);
  SecondChannelComboBox = new QComboBox(Responses);
  SecondChannelComboBox->setObjectName(QStringLiteral("SecondChannelComboBox"));
  SecondChannelComboBox->setMinimumWidth(206);
  RG->addWidget(SecondChannelComboBox, 2, 1);
  Secondary3DButton = Button("3D", Responses, "Secondary3DButton");
  SecondaryPointButton = Button("Single point", Responses, "SecondaryPointButton");
  SwapButton = Button("Swap BRIRs", Responses, "SwapButton");
  RG->addWidget(Secondary3DButton, 2, 2);
  RG->addWidget(SecondaryPointButton, 2, 3);
  RG->addWidget(SwapButton, 3, 3);
  Main->addWidget(Responses);

  auto* Channels = new QGroupBox(QStringLiteral("Channels setting"), this);
  auto* CL = new QHBoxLayout(Channels);
  ChannelRadioGroup = new QButtonGroup(this);
  int Id = 0;
  // The ids run 0, 1, 2 in the order of the texts and go to SetChannelSetting unchanged. A new or
  // moved text must keep in step with the ch constants, which also serve as button ids further
  // down.
  for (const char* Text : {"Mono source", "2 channel symmetric (phantom stereo)",
                           "2 channel custom (secondary BRIR must be selected)"}) {
    auto* R = new QRadioButton(QString::fromUtf8(Text), Channels);
    ChannelRadioGroup->addButton(R, Id++);
    CL->addWidget(R);
  }
  ChannelRadioGroup->button(0)->setChecked(true);
  Main->addWidget(Channels);

  // ---- input
  auto* Input = new QGroupBox(QStringLiteral("Input"), this);
  auto* IL = new QGridLayout(Input);
  PathComboBox = new QComboBox(Input);
  PathComboBox->setObjectName(QStringLiteral("PathComboBox"));
  FileComboBox = new QComboBox(Input);
  FileComboBox->setObjectName(QStringLiteral("FileComboBox"));
  IL->addWidget(PathComboBox, 0, 0);
  IL->addWidget(FileComboBox, 0, 1);
  SoundcardGroup = new QGroupBox(QStringLiteral("Soundcard recording input"), Input);
  auto* SL = new QVBoxLayout(SoundcardGroup);
  SL->addWidget(new QLabel(QStringLiteral("The default recording device is convolved."), SoundcardGroup));
  IL->addWidget(SoundcardGroup, 1, 0, 1, 2);
  PlaybackGroup = new QGroupBox(QStringLiteral("Wave file playback"), Input);
  auto* PL = new QGridLayout(PlaybackGroup);
  FileLabel = new QLabel(QStringLiteral("No open file"), PlaybackGroup);
  FileInfoLabel = new QLabel(PlaybackGroup);
  FileInfoLabel->setWordWrap(true);
  PositionLabel = new QLabel(PlaybackGroup);
  TrackBar = new QSlider(Qt::Horizontal, PlaybackGroup);
  TrackBar->setObjectName(QStringLiteral("TrackBar"));
  auto* Play = Button("Play", PlaybackGroup, "PlayButton");
  auto* Pause = Button("Pause", PlaybackGroup, "PauseButton");
  auto* Back = Button("<<", PlaybackGroup, "BackButton");
  auto* Forward = Button(">>", PlaybackGroup, "ForwardButton");
  RepeatCheckBox = new QCheckBox(QStringLiteral("Repeat forever"), PlaybackGroup);
  PL->addWidget(FileLabel, 0, 0, 1, 5);
  PL->addWidget(TrackBar, 1, 0, 1, 5);
  PL->addWidget(Back, 2, 0);
  PL->addWidget(Play, 2, 1);
  PL->addWidget(Pause, 2, 2);
  PL->addWidget(Forward, 2, 3);
  PL->addWidget(RepeatCheckBox, 2, 4);
  PL->addWidget(PositionLabel, 3, 0, 1, 5);
  PL->addWidget(FileInfoLabel, 4, 0, 1, 5);
  IL->addWidget(PlaybackGroup, 2, 0, 1, 2);
  Main->addWidget(Input);

  // ---- output
  auto* Output = new QHBoxLayout;
  auto* Controls = new QVBoxLayout;
  ListenCheckBox = new QCheckBox(QStringLiteral("Listen to input signal"), this);
  DitherCheckBox = new QCheckBox(QStringLiteral("Dither and noise shaping"), this);
  auto* GainRow = new QHBoxLayout;
  GainRow->addWidget(new QLabel(QStringLiteral("Gain"), this));
  GaindBQzrSpinEdit = new TQzrSpinEdit(this);
  GaindBQzrSpinEdit->setObjectName(QStringLiteral("GaindBQzrSpinEdit"));
  GaindBQzrSpinEdit->SetPrecision(1);
  // The box shows the gain in use: the clip protection lowers it, never below the box's floor.
  GaindBQzrSpinEdit->SetMinValue(-StreamingMaxGain);
  GaindBQzrSpinEdit->SetMaxValue(StreamingMaxGain);
  GaindBQzrSpinEdit->SetIncrement(0.1);
  GaindBQzrSpinEdit->SetPageIncrement(1);
  GaindBQzrSpinEdit->SetValueUnit(QStringLiteral("dB"));
  GaindBQzrSpinEdit->SetValue(StreamingMaxGain);
  GainRow->addWidget(GaindBQzrSpinEdit, 1);
  MaximizeGainButton = Button("Maximize Gain", this, "MaximizeGainButton");
  GainRow->addWidget(MaximizeGainButton);
  Controls->addWidget(ListenCheckBox);
  Controls->addWidget(DitherCheckBox);
  Controls->addLayout(GainRow);
  Controls->addStretch(1);
  Output->addLayout(Controls, 1);
  OutLevelChart = new TConvolverLevelMeter(this);
  Output->addWidget(OutLevelChart);
  Main->addLayout(Output);

  auto* Status = new QHBoxLayout;
  StatusPanel = new QLabel(this);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  // A label does not paint its own background by default. Without this the yellow of a warning in
  // SetStatus would not show.
  StatusPanel->setAutoFillBackground(true);
  UnderrunPanel = new QLabel(QStringLiteral("Underruns: 0"), this);
  FirstBlockPanel = new QLabel(this);
  for (QLabel* L : {StatusPanel, UnderrunPanel, FirstBlockPanel}) L->setFrameShape(QFrame::Panel);
  Status->addWidget(StatusPanel, 2);
  Status->addWidget(UnderrunPanel, 1);
  Status->addWidget(FirstBlockPanel, 2);
  Main->addLayout(Status);

  // RoomSetup may be null. The window then works with 16 bit PCM as the format shown, an
  // attenuation of 0 dB and no dither.
  const TAuralisationSetup* A = RoomSetup ? &RoomSetup->AuralisationSetup : nullptr;
  HeadphoneLabel->setText(QStringLiteral("Headphone: ") +
                          QString::fromStdString(RunStrings.HeadPhoneFileName));
  HeadphoneLabel->setVisible(!StreamingSuperStereo());
  FormatLabel->setText(QStringLiteral("IR format: ") +
                       QString::fromUtf8(WaveFormatText(A ? A->WaveOutFormat : wav16bitPCM)));
  DitherCheckBox->setChecked(A && A->ApplyDither);

  TStreamingSetup Setup;
  Setup.BinauralAttenuationIndB = A ? A->WavWavBinauralAttenuationIndB : 0;
  Setup.Dither = DitherCheckBox->isChecked();
  TStreamingEvents Events;
  // The worker's reports reach the window through its event queue; they are dropped with it.
  Events.Status = [this](const std::string& Text) {
    // The text is copied into the queued call, because the reference may be gone by the time the
    // window's thread runs it.
    QMetaObject::invokeMethod(this, [this, T = QString::fromStdString(Text)] { SetStatus(T); },
                              Qt::QueuedConnection);
  };
  Events.Meter = [this](const TStreamingMeter& M) {
    QMetaObject::invokeMethod(this, [this, M] { ShowMeter(M); }, Qt::QueuedConnection);
  };
  Events.GainChanged = [this](double Gain) {
    QMetaObject::invokeMethod(this, [this, Gain] {
      // The convolver has already changed the gain itself. Unblocked, a Changed signal from the
      // box would send the value back through SetGain as if the user had typed it.
      const QSignalBlocker Block(GaindBQzrSpinEdit);
      GaindBQzrSpinEdit->SetValue(Gain);
    }, Qt::QueuedConnection);
  };
  Events.Position = [this](int64_t Position, int64_t Samples) {
    QMetaObject::invokeMethod(this, [this, Position, Samples] { ShowPosition(Position, Samples); },
                              Qt::QueuedConnection);
  };
  Events.Drained = [this] {
    // The second half of a delayed close: closeEvent refused while blocks were left, and this call
    // runs it again once they have been played.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
  };
  FConvolver = std::make_unique<TStreamingConvolver>(Setup, Events);

  // Clearing and filling a list also changes its current index. The flag holds back those changes
  // here and in the other list handlers below.
  connect(FirstChannelComboBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFilling) PrimaryChannelChanged();
  });
  connect(SecondChannelComboBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFilling) SecondChannelChanged();
  });
  // idClicked comes from clicks only, not from setChecked. ChannelsRadioGroupClick can therefore
  // check a button itself without being called again.
  connect(ChannelRadioGroup, &QButtonGroup::idClicked, this, [this](int S) { ChannelsRadioGroupClick(S); });
  connect(SwapButton, &QPushButton::clicked, this, [this] { SwapBRIRs(); });
  connect(Primary3DButton, &QPushButton::clicked, this, [this] { ShowJobIn3D(PrimaryBRIRNo); });
  connect(Secondary3DButton, &QPushButton::clicked, this, [this] { ShowJobIn3D(SecondaryBRIRNo); });
  connect(PrimaryPointButton, &QPushButton::clicked, this, [this] {
    if (FHooks.ShowPointResponse && PrimaryBRIRNo >= 1) FHooks.ShowPointResponse(PrimaryBRIRNo);
  });
  connect(SecondaryPointButton, &QPushButton::clicked, this, [this] {
    if (FHooks.ShowPointResponse && SecondaryBRIRNo >= 1) FHooks.ShowPointResponse(SecondaryBRIRNo);
  });
  connect(PathComboBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFilling) InputChoiceChanged();
  });
  connect(FileComboBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFilling) OpenSignalFile();
  });
  connect(Play, &QPushButton::clicked, this, [this] { PlayClick(); });
  connect(Pause, &QPushButton::clicked, this, [this] { PauseClick(); });
  connect(Back, &QPushButton::clicked, this, [this] { MoveTrackBar(-1); });
  connect(Forward, &QPushButton::clicked, this, [this] { MoveTrackBar(1); });
  // The playback keys act while the window is active.
  for (const auto& [Key, Action] :
       {std::pair<int, std::function<void()>>{Qt::Key_Return, [this] { PlayClick(); }},
        {Qt::Key_Enter, [this] { PlayClick(); }},  // the Enter of the number pad
        {Qt::Key_Space, [this] { PauseClick(); }},
        {Qt::Key_Left, [this] { MoveTrackBar(-1); }},
        {Qt::Key_Right, [this] { MoveTrackBar(1); }}}) {
    auto* S = new QShortcut(QKeySequence(Key), this);
    S->setContext(Qt::WindowShortcut);
    connect(S, &QShortcut::activated, this, Action);
  }
  // sliderMoved is not emitted by setValue, so the position updates of ShowPosition cause no seek.
  // The slider value is scaled to a sample index and held to the last one: with 1000 samples and a
  // range of 0 to 1000, value 500 gives sample 500 (499.5 rounded) and value 1000 gives 999.
  connect(TrackBar, &QSlider::sliderMoved, this, [this](int Value) {
    const int64_t Samples = FConvolver->SignalSamples();
    const int Range = std::max(1, TrackBar->maximum() - TrackBar->minimum());
    const auto Sample = std::min<int64_t>(
        Samples - 1, std::llround(static_cast<double>(Value) / Range * static_cast<double>(Samples - 1)));
    FConvolver->Seek(Sample);
  });
  connect(RepeatCheckBox, &QCheckBox::toggled, this, [this](bool On) { FConvolver->SetRepeat(On); });
  connect(ListenCheckBox, &QCheckBox::toggled, this,
          [this](bool On) { FConvolver->SetListenToInput(On); });
  connect(DitherCheckBox, &QCheckBox::toggled, this, [this](bool On) { FConvolver->SetDither(On); });
  connect(GaindBQzrSpinEdit, &TQzrSpinEdit::Changed, this,
          [this] { FConvolver->SetGain(GaindBQzrSpinEdit->Value()); });
  // The convolver is told directly too, so the gain is applied even when the box already stands at
  // its maximum and has no change to report.
  connect(MaximizeGainButton, &QPushButton::clicked, this, [this] {
    GaindBQzrSpinEdit->SetValue(StreamingMaxGain);
    FConvolver->SetGain(StreamingMaxGain);
    FConvolver->ResetMax();
  });
  // None of the events set above carries the underrun count, so it is polled ten times a second.
  // The timer belongs to the window and ends with it.
  auto* Timer = new QTimer(this);
  connect(Timer, &QTimer::timeout, this, [this] {
    UnderrunPanel->setText(QStringLiteral("Underruns: %1").arg(FConvolver->Underruns()));
  });
  Timer->start(100);
  ShowSecondaryButtons();
  resize(760, 640);
}

// The stream is stopped while the window is still whole, since the callbacks hold a pointer to it.
// This also covers a window that is deleted without being closed.
TRealConvolverForm::~TRealConvolverForm() {
  if (FConvolver) FConvolver->Stop();
}

// The colour is set on each call, so a plain message also takes away the yellow of an earlier
// warning.
void TRealConvolverForm::SetStatus(const QString& Text, bool Warning) {
  StatusPanel->setText(Text);
  QPalette P = StatusPanel->palette();
  P.setColor(QPalette::Window, Warning ? QColor(Qt::yellow) : palette().color(QPalette::Window));
  StatusPanel->setPalette(P);
}

void TRealConvolverForm::ShowMeter(const TStreamingMeter& Meter) {
  OutLevelChart->SetLevels(Meter.Current, Meter.Max);
}

void TRealConvolverForm::ShowPosition(int64_t Position, int64_t Samples) {
  // Sample counts become milliseconds: 441000 samples at 44100 Hz give 10000. The lower limit of 1
  // avoids a division by zero while no rate is known.
  const int Rate = std::max(1, FConvolver->SampleRate());
  PositionLabel->setText(QString::fromStdString(
      PlayerStatusText(Position * 1000 / Rate, Samples * 1000 / Rate)));
  // While the user drags the slider its handle is left alone, or the reports would pull it back. A
  // position beyond the int range of the slider leaves it at the end.
  if (!TrackBar->isSliderDown()) {
    const QSignalBlocker Block(TrackBar);
    TrackBar->setValue(static_cast<int>(std::min<int64_t>(Position, TrackBar->maximum())));
  }
}

// Compares the job numbers read from the entry texts and takes the first match. Without a match
// the selection stays as it is. The index change is signalled, so a caller that wants no reload
// must block the signals or set FFilling.
void TRealConvolverForm::SelectEntryOfJob(QComboBox* Combo, int32_t JobNo) {
  for (int i = 0; i < Combo->count(); ++i)
    if (JobNumberOfEntry(Combo->itemText(i).toStdString()) == JobNo) {
      Combo->setCurrentIndex(i);
      return;
    }
}

// With All false the list holds just the entries of the selected job. FFilling is false on return,
// so a caller with a refill of its own must set the flag after this call, as SwapBRIRs does.
void TRealConvolverForm::ListPrimary(bool All, int32_t Selected) {
  FFilling = true;
  FirstChannelComboBox->clear();
  for (const std::string& E : StreamingPrimaryEntries())
    if (All || JobNumberOfEntry(E) == Selected)
      FirstChannelComboBox->addItem(QString::fromStdString(E));
  SelectEntryOfJob(FirstChannelComboBox, Selected);
  FirstChannelComboBox->setToolTip(FirstChannelComboBox->currentText());
  FFilling = false;
}

// Error carries both kinds of failure: the text of a failed read and the convolver's refusal. An
// empty text from the convolver means that it took the response.
bool TRealConvolverForm::LoadResponse(int32_t JobNo, bool Secondary, std::string& Error) {
  TStreamingResponse R;
  if (!ReadStreamingResponse(StreamingResponseFileName(JobNo), R, Error)) return false;
  Error = Secondary ? FConvolver->SetSecondary(R, JobNo) : FConvolver->SetPrimary(R, JobNo);
  return Error.empty();
}

// Sets up the session for its first job: response, stream, then input. It returns false after
// showing the error if the response or the audio device fails.
bool TRealConvolverForm::AllocateBRIRFile(int32_t JobNo) {
  PrimaryBRIRNo = JobNo;
  ListPrimary(false, JobNo);
  std::string Error;
  if (!LoadResponse(JobNo, false, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    // The close waits for the event loop, so the window is not closed in the middle of this call.
    // FStarted is still false then, and closeEvent does not wait for the stream.
    QTimer::singleShot(0, this, [this] { close(); });
    return false;
  }
  FirstBlockPanel->setText(QString::fromStdString(
      StreamingFirstBlockStatus(FConvolver->BlockLength(), FConvolver->SampleRate())));
  // A factory given to the constructor takes precedence; otherwise the platform's own device is
  // opened.
  const std::string Started = FConvolver->Start(
      FFactory ? FFactory : platform::TAudioDeviceFactory([] { return platform::OpenAudioDevice(""); }));
  if (!Started.empty()) {
    ShowMessageDlg(Started, TMsgDlgType::mtError, mbOK);
    QTimer::singleShot(0, this, [this] { close(); });
    return false;
  }
  // From here on closeEvent has to ask the convolver before the window may go.
  FStarted = true;
  // The input: the sound card first, then the signal folder and its sub-folders with waves.
  FFilling = true;
  PathComboBox->clear();
  // This entry must stay first: InputChoiceChanged knows the sound card by its index, not by its
  // text. The entries after it carry their sub-folder as item data.
  PathComboBox->addItem(QStringLiteral("*Soundcard /recording input*"));
  PathComboBox->addItem(QStringLiteral("\\..root directory..\\"), QString());
  std::vector<std::string> Folders;
  ListSubFoldersWithFiles(SetupStrings.DefaultWaveSignalDir, ".wav", Folders);
  // An empty name would list the root directory a second time.
  for (const std::string& F : Folders)
    if (!F.empty()) PathComboBox->addItem(QString::fromStdString(F), QString::fromStdString(F));
  // Starts on the root directory rather than the sound card. The flag is still set, so the input
  // is opened once, by the direct call below.
  PathComboBox->setCurrentIndex(1);
  FFilling = false;
  InputChoiceChanged();
  return true;
}

// The refill in ListPrimary is silent, so the handler has to be called by hand to load the
// response.
void TRealConvolverForm::ChangeBRIR(int32_t JobNo) {
  ListPrimary(true, JobNo);
  PrimaryChannelChanged();
}

// Takes over the job selected in the first list. PrimaryBRIRNo changes only after the convolver
// has accepted the response, so until then it names the one to go back to.
void TRealConvolverForm::PrimaryChannelChanged() {
  // A list without a selection falls back to its first entry, blocked because this method is
  // already handling the change.
  if (FirstChannelComboBox->currentIndex() < 0 && FirstChannelComboBox->count() > 0) {
    const QSignalBlocker Block(FirstChannelComboBox);
    FirstChannelComboBox->setCurrentIndex(0);
  }
  const int32_t Job = JobNumberOfEntry(FirstChannelComboBox->currentText().toStdString());
  if (Job < 1) return;
  std::string Error;
  TStreamingResponse R;
  if (!ReadStreamingResponse(StreamingResponseFileName(Job), R, Error)) {
    SetStatus(QString::fromStdString(Error));
    SelectEntryOfJob(FirstChannelComboBox, PrimaryBRIRNo);
    return;
  }
  Error = FConvolver->SetPrimary(R, Job);
  if (!Error.empty()) {
    // Another rate would play at the wrong speed: the current response stays.
    SetStatus(QString::fromStdString(Error), true);
    SignalBeep(Error);
    // Without the block, going back to the former entry would run this method again and reload a
    // response that is still in place.
    const QSignalBlocker Block(FirstChannelComboBox);
    SelectEntryOfJob(FirstChannelComboBox, PrimaryBRIRNo);
    return;
  }
  PrimaryBRIRNo = Job;
  FirstChannelComboBox->setToolTip(FirstChannelComboBox->currentText());
  // The second response has to match the new first one and be a different job. With jobs 3 and 5
  // loaded, choosing 5 as primary clears the secondary and goes back to the mono setting.
  if (SecondaryBRIRNo >= 1 && (!StreamingJobsMatch(SecondaryBRIRNo, Job) || SecondaryBRIRNo == Job)) {
    SecondaryBRIRNo = 0;
    FConvolver->ClearSecondary();
    ChannelsRadioGroupClick(chMonoSource);
  }
  // The entries on offer depend on the primary job, so the list is built anew. The former entry is
  // found again by its text and kept only while a secondary is loaded; otherwise the first entry
  // is selected.
  FFilling = true;
  const QString Second = SecondChannelComboBox->currentText();
  SecondChannelComboBox->clear();
  for (const std::string& E : StreamingSecondaryEntries(Job))
    SecondChannelComboBox->addItem(QString::fromStdString(E));
  const int Kept = SecondChannelComboBox->findText(Second);
  SecondChannelComboBox->setCurrentIndex(SecondaryBRIRNo >= 1 && Kept >= 0 ? Kept : 0);
  FFilling = false;
  ShowSecondaryButtons();
}

// Loads a second response only for an entry with a job number, and not while a one-channel wave
// file is open. In every case the checked setting is then sent to the convolver again.
void TRealConvolverForm::SecondChannelChanged() {
  const int32_t Job = JobNumberOfEntry(SecondChannelComboBox->currentText().toStdString());
  if (Job < 1 || (FConvolver->SignalFileIsOpen() && FConvolver->SignalChannels() == 1)) {
    SecondChannelComboBox->setToolTip(QString());
  } else {
    std::string Error;
    if (LoadResponse(Job, true, Error)) {
      SecondaryBRIRNo = Job;
      SecondChannelComboBox->setToolTip(SecondChannelComboBox->currentText());
      // This only marks the button. The setting reaches the convolver through the call at the end
      // of the method.
      ChannelRadioGroup->button(chCustom)->setChecked(true);
    } else {
      SetStatus(QString::fromStdString(Error), true);
    }
  }
  ChannelsRadioGroupClick(ChannelRadioGroup->checkedId());
}

// The convolver decides: it returns the setting now in force, which may differ from the one asked
// for. If 2 is requested and 0 comes back, the mono button is checked again.
void TRealConvolverForm::ChannelsRadioGroupClick(int Setting) {
  const int Now = FConvolver->SetChannelSetting(Setting);
  ChannelRadioGroup->button(Now)->setChecked(true);
  ShowSecondaryButtons();
}

void TRealConvolverForm::ShowJobIn3D(int32_t JobNo) {
  // Does nothing for an unset job number or a job without its ParEx file.
  if (JobNo < 1 || !FileOfKindExists(TFiles::ParEx, JobNo)) return;
  // The 3-D window goes into the same MDI area as this one. Outside an MDI sub-window a null area
  // is passed.
  auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  ShowJobInRenderForm3D(Sub != nullptr ? Sub->mdiArea() : nullptr, JobNo);
}

// The buttons for the second response and the swap are shown only in the custom setting. Both
// lists then give up 75 pixels of minimum width to make room.
void TRealConvolverForm::ShowSecondaryButtons() {
  const bool Custom = FConvolver->ChannelSetting() == chCustom;
  for (QWidget* W : {static_cast<QWidget*>(Secondary3DButton), static_cast<QWidget*>(SecondaryPointButton),
                     static_cast<QWidget*>(SwapButton)})
    W->setVisible(Custom);
  FirstChannelComboBox->setMinimumWidth(Custom ? 251 : 326);
  SecondChannelComboBox->setMinimumWidth(Custom ? 131 : 206);
}

// Exchanges the loaded responses without reading a file. The job numbers are swapped with them,
// and both lists are refilled to match: 3 and 5 become 5 and 3, with the second list now built for
// job 5. FFilling keeps the refills from loading anything.
void TRealConvolverForm::SwapBRIRs() {
  if (SecondaryBRIRNo < 1) return;
  FConvolver->SwapResponses();
  std::swap(PrimaryBRIRNo, SecondaryBRIRNo);
  ListPrimary(true, PrimaryBRIRNo);
  FFilling = true;
  SecondChannelComboBox->clear();
  for (const std::string& E : StreamingSecondaryEntries(PrimaryBRIRNo))
    SecondChannelComboBox->addItem(QString::fromStdString(E));
  SelectEntryOfJob(SecondChannelComboBox, SecondaryBRIRNo);
  SecondChannelComboBox->setToolTip(SecondChannelComboBox->currentText());
  FFilling = false;
}

void TRealConvolverForm::InputChoiceChanged() {
  // An empty list has index -1 and counts as the sound card too.
  const bool Soundcard = PathComboBox->currentIndex() <= 0;
  FileComboBox->setVisible(!Soundcard);
  PlaybackGroup->setVisible(!Soundcard);
  SoundcardGroup->setVisible(Soundcard);
  if (Soundcard) {
    FConvolver->CloseSignalFile();
    FileLabel->setText(QStringLiteral("No open file"));
    PlaybackGroup->setEnabled(false);
    return;
  }
  FFilling = true;
  FileComboBox->clear();
  std::vector<std::string> Files;
  ListFolderFiles(SetupStrings.DefaultWaveSignalDir + "/" +
                      PathComboBox->currentData().toString().toStdString(),
                  "*.wav", true, true, Files);
  for (const std::string& F : Files) FileComboBox->addItem(QString::fromStdString(F));
  if (!Files.empty()) FileComboBox->setCurrentIndex(0);
  FFilling = false;
  OpenSignalFile();
  // Comes after the opening, so a newly chosen folder waits for Play. Choosing another file in the
  // list calls OpenSignalFile alone and does not pause.
  FConvolver->SetPaused(true);
}

// Closes the old file and disables the playback controls first, so each early return leaves the
// window without a signal. The channel setting is sent again on each way out, because the number
// of channels may have changed.
void TRealConvolverForm::OpenSignalFile() {
  FConvolver->CloseSignalFile();
  PlaybackGroup->setEnabled(false);
  FileLabel->setText(QStringLiteral("No open file"));
  if (FileComboBox->currentIndex() < 0) {
    ChannelsRadioGroupClick(chMonoSource);
    return;
  }
  // The list must hold the names without their extension, which is added here.
  const std::string Name = FileComboBox->currentText().toStdString() + ".wav";
  // The file name follows the item data directly, so a sub-folder has to bring its own closing
  // slash, as in "music/" and "a.wav".
  const std::string File = SetupStrings.DefaultWaveSignalDir + "/" +
                           PathComboBox->currentData().toString().toStdString() + Name;
  const std::string Refused = FConvolver->OpenSignalFile(File);
  if (!Refused.empty()) {
    SetStatus(QString::fromStdString(Refused));
    if (Refused == StreamingIncompatibleRate) SignalBeep(Refused);
    ChannelsRadioGroupClick(ChannelRadioGroup->checkedId());
    return;
  }
  // Keeps the label to 80 characters: a name of 95 is cut to 77 and gets three dots.
  FileLabel->setText(QStringLiteral("Wave file: ") +
                     QString::fromStdString(Name.size() > 80 ? Name.substr(0, 77) + "..." : Name));
  SetStatus(QString::fromUtf8(StreamingConvolutionInProgress));
  FileInfoLabel->setText(QStringLiteral("File info: ") +
                         QString::fromStdString(FConvolver->SignalInfo()));
  PlaybackGroup->setEnabled(true);
  PlaybackGroup->setVisible(true);
  const QSignalBlocker Block(TrackBar);
  // The slider counts in samples but holds an int. At 48000 Hz the cap is reached after about 12.4
  // hours.
  TrackBar->setRange(0, static_cast<int>(std::min<int64_t>(FConvolver->SignalSamples(), INT32_MAX)));
  TrackBar->setValue(0);
  ChannelsRadioGroupClick(ChannelRadioGroup->checkedId());
}

void TRealConvolverForm::PlayClick() { FConvolver->Play(); }

void TRealConvolverForm::PauseClick() { FConvolver->TogglePause(); }

// Moves by a tenth of the range. With 480000 samples the step is 48000; from 460000 a step forward
// would give 508000, past the end, so Play is called and the slider stays where it is. The same
// goes for a step back past the start.
void TRealConvolverForm::MoveTrackBar(int Direction) {
  const int Step = static_cast<int>(std::lround((TrackBar->maximum() - TrackBar->minimum()) / 10.0));
  const int To = TrackBar->value() + Direction * Step;
  if (To < TrackBar->minimum() || To > TrackBar->maximum()) {
    FConvolver->Play();
    return;
  }
  TrackBar->setValue(To);
  // setValue does not emit sliderMoved, so it is emitted here to reach the handler that seeks.
  emit TrackBar->sliderMoved(To);
}

// May run twice for one close. If RequestClose returns false the event is ignored, and the Drained
// event calls close() again later. A window whose stream never started skips the question and
// closes at once.
void TRealConvolverForm::closeEvent(QCloseEvent* Event) {
  if (FStarted && !FConvolver->RequestClose()) {
    // The stream still holds blocks: it plays them out, then the window closes by itself.
    SetStatus(QString::fromUtf8(StreamingShutdownInProgress), true);
    Event->ignore();
    return;
  }
  FConvolver->Stop();
  Event->accept();
}

}  // namespace telvo
