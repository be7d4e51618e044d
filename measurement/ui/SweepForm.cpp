/*
 * Runs a sweep measurement from one window: the controls are copied into FSweep, a device plays it
 * and records the input, and the recording is turned into saved impulse responses. FTransportState
 * separates idle, test playback and measurement, and the stream stays open in the idle state so
 * that the meters move. AudioCallback shares atomics, the ring and FStore with the window and
 * posts queued calls instead of touching widgets. The device must therefore be closed before the
 * buffers or the sweep change. FUpdating tells several change handlers that the code, not the
 * user, is setting a control.
 */
#include "measurement/ui/SweepForm.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "audio/WaveObject.h"
#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "measurement/CalibrationFiles.h"
#include "measurement/ShowWaveModel.h"
#include "measurement/ui/SweepFormParts.h"
#include "platform/LoopbackAudio.h"
#include "platform/NaturalCompare.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace fs = std::filesystem;

namespace telvo {

using namespace sweepform;

// These hooks are static, so they hold for every sweep window. An unset file chooser falls back to
// the Qt dialog and unset sound card hooks to the platform's own; the loopback appears in the
// device lists only when LoopbackFactory is set.
std::function<std::unique_ptr<platform::TLoopbackAudioDevice>()> TSweepForm::LoopbackFactory;
TChooseSaveFile TSweepForm::ChooseSaveFile;
std::function<std::vector<std::string>(const std::string&)> TSweepForm::ChooseResponseFiles;
TSweepForm::TSoundCards TSweepForm::SoundCards;

namespace {

// The loopback's microphone has as many channels as the four-channel recorder.
constexpr int LoopbackChannels = 4;
const char* const WarningStyle = "background-color: #ffd27f;";

// Returns the names without extension. The folder is created if absent, and one that cannot be
// opened gives an empty list instead of an exception. The extension is compared in lower case, so
// "A.WAV" is listed too.
std::vector<std::string> WaveNamesIn(const std::string& Folder) {
  std::vector<std::string> Names;
  std::error_code Ec;
  fs::create_directories(Folder, Ec);
  for (const auto& E : fs::directory_iterator(Folder, Ec)) {
    std::string Ext = E.path().extension().string();
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), ::tolower);
    if (Ext == ".wav") Names.push_back(E.path().stem().string());
  }
  // Natural order puts "Filter2" before "Filter10", which plain string order would not.
  std::sort(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) {
    return platform::CompareNatural(A, B) < 0;
  });
  return Names;
}

// A name that is not in the list is added, so a stored setting stays visible even when it is not
// among the standard entries. An empty name finds the blank entry if the list has one.
void SelectOrAdd(QComboBox* List, const std::string& Name) {
  const QString Text = QString::fromStdString(Name);
  int I = List->findText(Text);
  if (I < 0) {
    List->addItem(Text);
    I = List->count() - 1;
  }
  List->setCurrentIndex(I);
}

// The loopback of users: TELVO_LOOPBACK_RESPONSE names the response wave it plays into.
std::unique_ptr<platform::TLoopbackAudioDevice> UserLoopback(const std::string& Wave) {
  platform::TLoopbackRoom Room;
  try {
    TWAveObject W(Wave, TWAveObject::fmOpenRead);
    // Thrown inside the try block so that the handler below adds the file name to the message.
    if (!W.ReadHeader()) throw EReadError("its header cannot be read");
    // One response per channel of the wave; the frames are then split over them, and the whole
    // file is held in memory.
    Room.Responses.assign(static_cast<std::size_t>(W.NChannels()), {});
    TOneSamplePerchannel Frame{};
    for (int64_t i = 0; i < W.NSamples(); ++i) {
      W.ReadSample(Frame);
      for (int c = 0; c < W.NChannels(); ++c)
        Room.Responses[static_cast<std::size_t>(c)].push_back(Frame[static_cast<std::size_t>(c)]);
    }
  } catch (const std::exception& E) {
    throw EReadError("The loopback response " + Wave + " cannot be read: " + E.what());
  }
  // An RMS of 1e-4 lies 80 dB below an amplitude of 1: 20 * log10(1e-4) = -80.
  Room.NoiseRms = 1e-4;
  return std::make_unique<platform::TLoopbackAudioDevice>(std::move(Room), true);
}

}  // namespace

TSweepForm::TSweepForm(QWidget* Parent) : QWidget(Parent) {
  // Qt deletes the window once it is closed, so nobody else may delete it or keep using the
  // pointer after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Measure impulse response (sinusoidal sweep)"));
  // A factory set beforehand wins over the environment variable. The name is copied into the
  // lambda because the static factory outlives this constructor, and the wave is read only when a
  // device is opened.
  if (!LoopbackFactory) {
    if (const char* Wave = std::getenv("TELVO_LOOPBACK_RESPONSE"); Wave && *Wave) {
      const std::string File = Wave;
      LoopbackFactory = [File] { return UserLoopback(File); };
    }
  }
  BuildControls();
  // The lists and boxes are filled below with this flag up, so that handlers that check it do not
  // act on half-filled controls.
  FUpdating = true;
  FillFilterLists();
  const auto& M = SetupParameters.Measurement;
  TemperatureSpinEdit->setValue(M.MeasurementConditionsTemperature);
  HumiditySpinEdit->setValue(M.MeasurementConditionsRH);
  AirConditionsCheckBox->setChecked(M.AirConditionsDEfinedAtMeasurement || ScaleModel());
  {
    std::error_code Ec;
    fs::create_directories(SetupStrings.MeasurementsDirectory, Ec);
  }
  FillCalibrationList();
  // A failure is shown and the window still opens: the controls then take whatever values FSweep
  // holds.
  try {
    FSweep.LoadSweepSettings(GetCommonDataFolder());
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
  SlopeSpinEdit->setValue(FSweep.SlopeIndB());
  SelectOrAdd(LowFreqComboBox, std::to_string(std::lround(FSweep.StartFrequency())));
  SelectOrAdd(HighFreqComboBox, std::to_string(std::lround(FSweep.StopFrequency())));
  SweepDurationSpinEdit->setValue(static_cast<int>(FSweep.SweepLengthInMS()));
  SilenceBeforeSpinEdit->setValue(static_cast<int>(FSweep.PreSilenceLengthInMS()));
  EscapeTimeSpinEdit->setValue(static_cast<int>(FSweep.EscapeTimeInMs()));
  SilenceAfterSpinEdit->setValue(static_cast<int>(FSweep.PostSilenceLengthInMS()));
  for (int k = 0; k < 8; ++k)
    CorrectionSpinEdits[static_cast<std::size_t>(k)]->setValue(
        static_cast<int>(std::lround(FSweep.SpectrumCorr(k + 1))));
  // The preset names are worked out from the loaded numbers, so the preset boxes agree with the
  // slope and frequencies set above.
  SlopePresetComboBox->setCurrentText(QString::fromStdString(SlopePresetOf(FSweep.SlopeIndB())));
  RangePresetComboBox->setCurrentText(QString::fromStdString(RangePresetOf(
      static_cast<int>(std::lround(FSweep.StartFrequency())),
      static_cast<int>(std::lround(FSweep.StopFrequency())))));
  FUpdating = false;
  // FillDeviceComboBox blocks the lists' signals, so the two change handlers are called by hand
  // below. The output comes first: no device exists yet, so its rate list is ready when the input
  // handler opens the stream.
  FillDeviceComboBox(InputDeviceComboBox, SetupStrings.WaveInDevice);
  FillDeviceComboBox(OutputDeviceComboBox, SetupStrings.WaveOutDevice);
  OutputDeviceComboBoxChange();
  InputDeviceComboBoxChange();
  SlopeChange();
  RangePresetChange();
  SetTransportState(TTransportState::tsIdle);
}

// The stream must end before the members go, since its callback works on this object.
TSweepForm::~TSweepForm() { CloseDevice(); }

// Points into the device owned by FDevice; null while a sound card is used or no device could be
// made.
platform::TLoopbackAudioDevice* TSweepForm::Loopback() const { return FLoopback; }

// ---- lists -----------------------------------------------------------------------------------

void TSweepForm::FillFilterLists() {
  // Each row ties a list to its folder and its stored choice, so both filter lists are filled
  // alike: a blank entry for no filter, the waves found, then the stored name even if its file is
  // gone.
  for (auto [List, Folder, Wanted] :
       {std::tuple{OutPutFilterComboBox, GetMeasurementFiltersOutputFolder(), SetupStrings.WaveOutDeviceInverseFilter},
        std::tuple{InPutFilterComboBox, GetMeasurementFiltersInputFolder(), SetupStrings.WaveInDeviceInverseFilter}}) {
    List->clear();
    List->addItem(QString());
    for (const auto& N : WaveNamesIn(Folder)) List->addItem(QString::fromStdString(N));
    SelectOrAdd(List, Wanted);
  }
}

// The names keep their extension, because the chosen text is appended to the calibration folder to
// form the path. The extension is matched with its exact case, and a folder that cannot be opened
// leaves the blank entry and the stored name.
void TSweepForm::FillCalibrationList() {
  CalibrationFileComboBox->clear();
  CalibrationFileComboBox->addItem(QString());
  std::vector<std::string> Names;
  std::error_code Ec;
  for (const auto& E : fs::directory_iterator(CalibrationsFolder(), Ec))
    if (E.path().extension() == ".Calibration") Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) {
    return platform::CompareNatural(A, B) < 0;
  });
  for (const auto& N : Names) CalibrationFileComboBox->addItem(QString::fromStdString(N));
  SelectOrAdd(CalibrationFileComboBox, SetupStrings.CalibrationFile);
}

std::vector<platform::TAudioDeviceInfo> TSweepForm::ListDevices() const {
  return SoundCards.List ? SoundCards.List() : platform::ListAudioDevices();
}

// As with ListDevices, a hook takes the place of the platform's sound card interface when it is
// set.
std::shared_ptr<platform::TSoundCardApi> TSweepForm::SoundCardApi() const {
  return SoundCards.Api ? SoundCards.Api : platform::AlsaSoundCardApi();
}

std::vector<std::string> TSweepForm::ListedNames() const {
  std::vector<std::string> Names;
  for (const auto& D : ListDevices()) Names.push_back(D.Name);
  return Names;
}

// A precision name without a matching format falls back to 32-bit float. FInExclusive and
// FInPrecision come from InputDeviceComboBoxChange, so that handler must have run for the device
// named here.
platform::TSoundCardChoice TSweepForm::InputChoice(const std::string& Name) const {
  return {Name, FInExclusive, platform::PrecisionFormat(FInPrecision).value_or(platform::TAudioSampleFormat::Float32)};
}

// The output is shared and in floats whatever the input uses.
platform::TSoundCardChoice TSweepForm::OutputChoice(const std::string& Name) const {
  return {Name, false, platform::TAudioSampleFormat::Float32};
}

// A device is listed for a direction only if it has at least one channel that way. The loopback
// serves both directions and comes last.
std::vector<std::string> TSweepForm::DeviceNames(bool Input) const {
  std::vector<std::string> Names;
  for (const auto& D : ListDevices())
    if ((Input ? D.MaxInputChannels : D.MaxOutputChannels) > 0) Names.push_back(D.Name);
  if (LoopbackFactory) Names.push_back(LoopbackDeviceName);
  return Names;
}

// Selects the wanted device, ignoring case, or the first one when it is not found. Signals are
// blocked, so the caller has to run the change handler itself; with no devices nothing is
// selected.
void TSweepForm::FillDeviceComboBox(QComboBox* List, const std::string& Wanted) {
  const QSignalBlocker Block(List);
  List->clear();
  for (const auto& N : DeviceNames(List == InputDeviceComboBox))
    List->addItem(QString::fromStdString(N));
  for (int i = 0; i < List->count(); ++i)
    if (platform::SameNameIgnoringCase(List->itemText(i).toStdString(), Wanted)) {
      List->setCurrentIndex(i);
      return;
    }
  if (List->count() > 0) List->setCurrentIndex(0);
}

// ---- devices ---------------------------------------------------------------------------------

void TSweepForm::CloseDevice() {
  if (FDevice) {
    FDevice->SetVolumeChangedCallback(nullptr);
    FDevice->Stop();
    FDevice->Close();
  }
}

// Types 1 and 2 record two channels and type 3 four. The other types take the spin box, with at
// least one channel.
int TSweepForm::MeasuredChannels() const {
  const int Type = InputTypeComboBox->currentIndex();
  if (Type == 1 || Type == 2) return 2;
  if (Type == 3) return 4;
  return std::max(1, NInputChannelsSpinEdit->value());
}

// Called for each block of the stream, in idle state too. Out holds one channel; In holds
// FChannels interleaved channels, so sample c of frame i is In[i * Ch + c]. It must not wait for
// the window or touch its widgets.
void TSweepForm::AudioCallback(const float* In, float* Out, int Frames) {
  const int Ch = FChannels;
  if (Out) {
    // Silence first: the output then stays quiet when nothing plays, after the end, and in the
    // part of a block that the sweep does not fill.
    std::fill(Out, Out + Frames, 0.0f);
    if (FPlaying && !FEnded) {
      const bool Ended = FSweep.DeliverNextBlock(FBlock);
      FStatusPosition = FSweep.StatusPosition;
      // The lock is only tried, so the audio never waits for the window. If the timer holds it,
      // the text is brought up to date by a later block.
      if (FStatusLock.try_lock()) {
        FStatusText = FSweep.StatusText;
        FStatusLock.unlock();
      }
      // Frames and the sweep's block may differ in length; the smaller counts, so neither buffer
      // is overrun.
      const int N = std::min<int>(Frames, static_cast<int>(FBlock.size()));
      if (!Ended)
        for (int i = 0; i < N; ++i) Out[i] = static_cast<float>(FBlock[static_cast<std::size_t>(i)] * FOutputScale);
      // The exchange lets the end be reported once, however many blocks follow. The call is queued
      // because CoreAudioOutStop closes the device, which must not happen from within its own
      // callback.
      if (Ended && FTransportState == TTransportState::tsPlaybackAndRecord && !FStopReported.exchange(true)) {
        FEnded = true;
        QMetaObject::invokeMethod(this, [this] { CoreAudioOutStop(); }, Qt::QueuedConnection);
      }
    }
  }
  if (!In) return;
  if (FPlaying && FTransportState == TTransportState::tsPlaybackAndRecord && !FEnded) {
    // The peak is taken over all channels of the block: one overloaded channel is enough to cancel
    // the measurement.
    float Peak = 0;
    for (int i = 0; i < Frames * Ch; ++i) Peak = std::max(Peak, std::fabs(In[i]));
    if (Peak > OverloadLimit && !FOverload.exchange(true))
      QMetaObject::invokeMethod(this, [this] {
        // The state is checked again when the queued call runs, since the run may have been
        // stopped meanwhile. A cancellation already pending keeps its own message.
        if (FTransportState != TTransportState::tsPlaybackAndRecord || CancelMeasurementTimer->isActive()) return;
        CancelMessage = OverloadMessage;
        CancelMeasurementTimer->start();
      }, Qt::QueuedConnection);
    if (FRecording) {
      // Frames beyond the length of FStore are dropped. FStored is set after the samples are
      // written, so it counts complete frames and CoreAudioOutStop can cut the recording to it.
      int64_t Pos = FStored.load();
      for (int i = 0; i < Frames && Pos < static_cast<int64_t>(FStore[0].size()); ++i, ++Pos)
        for (int c = 0; c < Ch; ++c)
          FStore[static_cast<std::size_t>(c)][static_cast<std::size_t>(Pos)] = In[i * Ch + c];
      FStored = Pos;
    }
  }
  // The meters: the latest frames in a ring the display timer reads, and each channel's peak
  // since the timer last took it, so that no frame between two readings escapes the meter.
  int64_t Pos = FRingPos.load();
  for (int i = 0; i < Frames; ++i, ++Pos)
    for (int c = 0; c < Ch; ++c)
      FRing[static_cast<std::size_t>(c)][Pos % RingFrames].store(In[i * Ch + c], std::memory_order_relaxed);
  FRingPos = Pos;
  for (int c = 0; c < Ch && c < static_cast<int>(FPeaks.size()); ++c) {
    float P = 0;
    for (int i = 0; i < Frames; ++i) P = std::max(P, std::fabs(In[i * Ch + c]));
    std::atomic<float>& Held = *FPeaks[static_cast<std::size_t>(c)];
    float Old = Held.load(std::memory_order_relaxed);
    // The timer may reset the peak to 0 between the load and the store. A failed exchange puts the
    // current value into Old, and the loop tries again until the held peak is at least P.
    while (P > Old && !Held.compare_exchange_weak(Old, P, std::memory_order_relaxed)) {
    }
  }
}

// Replaces the device by a new one for the names and channels now chosen, and starts it.
// ShowErrors governs the message for a device that cannot be made; errors from opening or starting
// the stream go to the log. FOpenErrorShown lets StartIO avoid a second message.
bool TSweepForm::OpenDevice(bool ShowErrors) {
  FOpenErrorShown = false;
  CloseDevice();
  // The old device is destroyed before the new one is made, as both may need the same card.
  // FLoopback pointed into it and is cleared with it.
  FDevice.reset();
  FLoopback = nullptr;
  const std::string OutName = OutputDeviceComboBox->currentText().toStdString();
  const std::string InName = InputDeviceComboBox->currentText().toStdString();
  if (OutName.empty() || InName.empty()) return false;
  try {
    // The loopback cannot be paired with a sound card: if either list names it, it serves as both
    // input and output.
    if (OutName == LoopbackDeviceName || InName == LoopbackDeviceName) {
      auto L = LoopbackFactory();
      // Every run opens a new loopback: it takes the sliders' levels, as a card keeps the
      // levels of its mixer from one stream to the next.
      L->SetMasterVolumeDb(true, OutputLevelSlider->value() / double(SliderScale));
      L->SetMasterVolumeDb(false, InputLevelSlider->value() / double(SliderScale));
      FLoopback = L.get();
      FDevice = std::move(L);
    } else {
      // The input and the output may be two cards: the device then runs a stream on each.
      FDevice = platform::OpenSoundCard(InputChoice(InName), OutputChoice(OutName), SoundCardApi(),
                                        SoundCards.Factory, ListedNames());
    }
  } catch (const std::exception& E) {
    if (ShowErrors) ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    FOpenErrorShown = ShowErrors;
    return false;
  }
  // The channel count, rings and peaks must be ready before Start, because the callback indexes
  // them from its first block.
  FChannels = MeasuredChannels();
  FRing.clear();
  FPeaks.clear();
  for (int c = 0; c < FChannels; ++c) {
    // Atomics can be neither copied nor moved, so the vectors hold pointers to them.
    FRing.push_back(std::make_unique<std::atomic<float>[]>(RingFrames));
    for (int64_t i = 0; i < RingFrames; ++i) FRing.back()[i].store(0.0f);
    FPeaks.push_back(std::make_unique<std::atomic<float>>(0.0f));
  }
  FRingPos = 0;
  platform::TAudioStreamParameters P;
  P.SampleRate = OutputRateComboBox->currentText().toDouble();
  // An empty or unreadable rate converts to 0 and is replaced by 48000.
  if (P.SampleRate <= 0) P.SampleRate = 48000;
  P.InputChannels = FChannels;
  P.OutputChannels = 1;
  // The same length as the sweep's blocks, so that one callback plays one block.
  P.FramesPerBlock = FSweep.BlockLength();
  std::string Error = FDevice->Open(P, [this](const float* In, float* Out, int Frames) {
    AudioCallback(In, Out, Frames);
  });
  if (Error.empty()) {
    // The notice is passed on as a queued call, because its handler moves sliders.
    FDevice->SetVolumeChangedCallback([this] {
      QMetaObject::invokeMethod(this, [this] { VolumeChangedInWindows(); }, Qt::QueuedConnection);
    });
    Error = FDevice->Start();
  }
  if (!Error.empty()) {
    Log(Error);
    return false;
  }
  return true;
}

// Rebuilds the list of rates for the chosen device, stores the choice and, when idle, opens the
// device anew. During a run the device is left alone.
void TSweepForm::OutputDeviceComboBoxChange() {
  const std::string Name = OutputDeviceComboBox->currentText().toStdString();
  if (Name.empty()) return;
  {
    const QSignalBlocker Block(OutputRateComboBox);
    const QString Previous = OutputRateComboBox->currentText();
    OutputRateComboBox->clear();
    std::vector<double> Rates{44100, 48000};
    if (Name != LoopbackDeviceName) {
      Rates = platform::SupportedSampleRates(Name, 0, 1, platform::TAudioSampleFormat::Float32);
      if (Rates.empty()) Rates = {48000};
    }
    for (double R : Rates) OutputRateComboBox->addItem(QString::number(R));
    // The earlier rate is kept if the new device has it. Otherwise findText gives -1 and the first
    // entry is taken: 96000 before, with 44100 and 48000 now offered, becomes 44100.
    const int I = OutputRateComboBox->findText(Previous.isEmpty() ? QStringLiteral("48000") : Previous);
    OutputRateComboBox->setCurrentIndex(std::max(0, I));
  }
  SetupStrings.WaveOutDevice = Name;
  WriteSetupFile();
  if (FDevice && FTransportState == TTransportState::tsIdle) {
    // The output slider governs the new device's mixer from now on.
    OpenDevice();
    SetupVolumeSliders();
    ApplySliderVolume(true);
    SetTransportState(TTransportState::tsIdle);
  }
  CalibrationFileComboBoxChange();
}

// Works out what the chosen input can do (channels, precision, exclusive or shared), offers the
// matching input types and opens the device. The precision has to be settled before OpenDevice,
// which reads it through InputChoice.
void TSweepForm::InputDeviceComboBoxChange() {
  if (InputDeviceComboBox->currentIndex() < 0 && InputDeviceComboBox->count() > 0)
    InputDeviceComboBox->setCurrentIndex(0);
  const std::string Name = InputDeviceComboBox->currentText().toStdString();
  if (Name.empty()) return;
  int Channels = LoopbackChannels;
  FInExclusive = false;
  FInPrecision = "32bit float";
  if (Name != LoopbackDeviceName) {
    Channels = 1;
    for (const auto& D : ListDevices())
      if (D.Name == Name) Channels = std::max(1, D.MaxInputChannels);
    // Exclusive mode needs the card's hardware device and a precision of its own; a device of
    // the sound server, or a card another program holds, records shared (in floats).
    if (AudioInExclusive) {
      FInPrecision = SelectBestHardwarePrecision(platform::PrecisionNames(
          SoundCardApi()->HardwareFormats(platform::HardwareDeviceOf(Name), true)));
      // An empty answer means that no precision for exclusive use was found, so the input falls
      // back to shared floats.
      FInExclusive = !FInPrecision.empty();
      if (!FInExclusive) FInPrecision = "32bit float";
    }
  }
  const bool Zoom = IsFourChannelRecorder(Name);
  // Clearing and refilling the list would run its handler for each step; it is called once below
  // instead, when the list is complete.
  FUpdating = true;
  NInputChannelsSpinEdit->setRange(1, Channels);
  InputTypeComboBox->clear();
  // MeasuredChannels and the meters take the index in this list as the input type. The offered
  // types must therefore keep the order of InputTypeNames without gaps.
  for (int T : InputTypesFor(Channels)) InputTypeComboBox->addItem(QString::fromUtf8(InputTypeNames[static_cast<std::size_t>(T)]));
  InputTypeComboBox->setCurrentIndex(Zoom && Channels >= 4 ? 3 : 0);
  FUpdating = false;
  InputTypeComboBoxChange();
  SetupStrings.WaveInDevice = Name;
  WriteSetupFile();
  // The input runs from now on, so that the meters show levels.
  OpenDevice();
  SetupVolumeSliders();
  const bool InputMixer = FDevice && FDevice->HasMasterVolume(false);
  // The slider is of use only if the card has an input mixer; for the four-channel recorder it
  // stays locked even then.
  InputLevelSlider->setEnabled(InputMixer && !Zoom);
  if (Zoom && InputMixer) {
    // The recorder's level is set on the recorder: the card's input stays at its top.
    InputLevelSlider->setValue(InputLevelSlider->maximum());
    ApplySliderVolume(false);
  }
  ApplySliderVolume(true);
  SignalTimer->start();
  CalibrationFileComboBoxChange();
}

// The types with a fixed channel count hide the spin box and set it themselves; the others show it
// and start at one channel. Its signals are blocked, so the meters are rebuilt once, at the end.
void TSweepForm::InputTypeComboBoxChange() {
  if (FUpdating) return;
  const int Type = InputTypeComboBox->currentIndex();
  const QSignalBlocker Block(NInputChannelsSpinEdit);
  if (Type == 1 || Type == 2 || Type == 3) {
    NInputChannelsSpinEdit->setValue(Type == 3 ? 4 : 2);
    NInputChannelsSpinEdit->setEnabled(false);
    NInputChannelsSpinEdit->setVisible(false);
  } else {
    NInputChannelsSpinEdit->setValue(1);
    NInputChannelsSpinEdit->setEnabled(true);
    NInputChannelsSpinEdit->setVisible(true);
  }
  SetupLevelMeters();
}

// Sizes the bars, labels and level lists to the channel count. SignalTimerTimer reads the lists by
// channel number, so they must be rebuilt together.
void TSweepForm::SetupLevelMeters() {
  const int N = MeasuredChannels();
  const int Type = InputTypeComboBox->currentIndex();
  HoldSet->remove(0, HoldSet->count());
  MaxSet->remove(0, MaxSet->count());
  QStringList Labels;
  for (int c = 0; c < N; ++c) {
    HoldSet->append(0);
    MaxSet->append(0);
    Labels << QString::fromStdString(MeterLabel(Type, c));
  }
  if (auto* Axis = qobject_cast<QBarCategoryAxis*>(LevelChart->axes(Qt::Horizontal).value(0))) {
    Axis->clear();
    Axis->append(Labels);
  }
  HoldMaxLevelMeter.assign(static_cast<std::size_t>(N), -96.0f);
  MaxLevelMeter.assign(static_cast<std::size_t>(N), -96.0f);
  // An idle stream opened for another channel count is opened again to match. StartIO calls this
  // after leaving the idle state, so no stream is opened there just to be closed.
  if (FDevice && N != FChannels && FTransportState == TTransportState::tsIdle) OpenDevice();
}

void TSweepForm::ResetHoldLevels() {
  std::fill(HoldMaxLevelMeter.begin(), HoldMaxLevelMeter.end(), -96.0f);
}

// Takes range, step and present level from the card's mixer. The sliders hold whole numbers, dB
// times SliderScale, so each value is divided by SliderScale to get dB. Signals are blocked so
// that reading the level is not taken for a user's change.
void TSweepForm::SetupVolumeSliders() {
  for (auto [Slider, Output] : {std::pair{OutputLevelSlider, true}, std::pair{InputLevelSlider, false}}) {
    const QSignalBlocker Block(Slider);
    if (FDevice && FDevice->HasMasterVolume(Output)) {
      const platform::TVolumeRange R = FDevice->MasterVolumeRange(Output);
      Slider->setRange(static_cast<int>(std::lround(R.Min * SliderScale)), static_cast<int>(std::lround(R.Max * SliderScale)));
      Slider->setSingleStep(std::max(1, static_cast<int>(std::lround(R.Step * SliderScale))));
      Slider->setPageStep(Slider->singleStep());
      Slider->setValue(static_cast<int>(std::lround(FDevice->MasterVolumeDb(Output) * SliderScale)));
    } else {
      // Without a mixer the output slider scales the sweep and the input has no level.
      Slider->setRange(-45 * SliderScale, 0);
      Slider->setSingleStep(3 * SliderScale);
      Slider->setPageStep(3 * SliderScale);
      Slider->setValue(0);
    }
    (Output ? OutputLevelLabel : InputLevelLabel)->setText(QString::asprintf("%g dB", Slider->value() / double(SliderScale)));
  }
}

// With a mixer the level goes to the card and the sweep is played unscaled. Without one the output
// slider scales the samples, and the input slider changes nothing but its label.
void TSweepForm::ApplySliderVolume(bool Output) {
  QSlider* Slider = Output ? OutputLevelSlider : InputLevelSlider;
  double Db = Slider->value() / double(SliderScale);
  if (FDevice && FDevice->HasMasterVolume(Output)) {
    FDevice->SetMasterVolumeDb(Output, Db);
    if (Output) FOutputScale = 1;
    // The slider shows the card's step, so that the level it took is not taken for a change
    // made outside.
    Db = FDevice->MasterVolumeDb(Output);
    const QSignalBlocker Block(Slider);
    Slider->setValue(static_cast<int>(std::lround(Db * SliderScale)));
  } else if (Output) {
    // Attenuation is measured from the top of the slider: at -6 dB with a maximum of 0 the factor
    // is 10^(-6/20), about 0.5; at the top it is 1.
    FOutputScale = std::pow(10.0, (Db - OutputLevelSlider->maximum() / double(SliderScale)) / 20);
  }
  (Output ? OutputLevelLabel : InputLevelLabel)->setText(QString::asprintf("%g dB", Db));
  // Peaks held at the old level no longer apply, and MinusThreeDbClick works out its gains from
  // them.
  ResetHoldLevels();
}

// Brings the sliders in line with a mixer changed elsewhere. Differences up to 0.001 dB are
// ignored as rounding. A change during a measurement cancels it, since the level would differ
// between parts of the recording.
void TSweepForm::VolumeChangedInWindows() {
  // The call comes queued, so it can arrive when no device is left.
  if (!FDevice) return;
  bool Moved = false;
  for (auto [Slider, Output] : {std::pair{OutputLevelSlider, true}, std::pair{InputLevelSlider, false}}) {
    if (!FDevice->HasMasterVolume(Output)) continue;
    const double Level = FDevice->MasterVolumeDb(Output);
    if (std::fabs(Slider->value() / double(SliderScale) - Level) > 0.001) {
      const QSignalBlocker Block(Slider);
      Slider->setValue(static_cast<int>(std::lround(Level * SliderScale)));
      (Output ? OutputLevelLabel : InputLevelLabel)->setText(QString::asprintf("%g dB", Level));
      Moved = true;
    }
  }
  if (Moved && FTransportState == TTransportState::tsPlaybackAndRecord &&
      !CancelMeasurementTimer->isActive()) {
    CancelMessage = VolumeChangedMessage;
    CancelMeasurementTimer->start();
  }
}

// The loudest held channel decides. Both slider positions and their maxima go into the
// calculation, which returns a change in dB for each side; two zeros leave everything as it is.
void TSweepForm::MinusThreeDbClick() {
  if (HoldMaxLevelMeter.empty()) return;
  const double H = *std::max_element(HoldMaxLevelMeter.begin(), HoldMaxLevelMeter.end());
  const auto G = MinusThreeDbGains(H, OutputLevelSlider->value() / double(SliderScale),
                                   OutputLevelSlider->maximum() / double(SliderScale),
                                   InputLevelSlider->value() / double(SliderScale),
                                   InputLevelSlider->maximum() / double(SliderScale));
  if (G.Output == 0 && G.Input == 0) return;
  OutputLevelSlider->setValue(OutputLevelSlider->value() + static_cast<int>(std::lround(G.Output * SliderScale)));
  // A locked input slider, as for the four-channel recorder, keeps its value.
  if (InputLevelSlider->isEnabled())
    InputLevelSlider->setValue(InputLevelSlider->value() + static_cast<int>(std::lround(G.Input * SliderScale)));
  ApplySliderVolume(true);
  ApplySliderVolume(false);
}

// ---- calibration ----------------------------------------------------------------------------

void TSweepForm::CalibrationFileComboBoxChange() {
  if (FUpdating) return;
  SetupStrings.CalibrationFile = CalibrationFileComboBox->currentText().toStdString();
  WriteSetupFile();
  TCalibrationSettings C;
  Calibration = false;
  if (!SetupStrings.CalibrationFile.empty()) {
    try {
      Calibration = ReadCalibrationFile(CalibrationsFolder() + "/" + SetupStrings.CalibrationFile, C);
    } catch (const std::exception& E) {
      Log(E.what());
    }
  }
  // One row per list that a calibration fixes; Setup points at the stored setting, so that
  // selecting an entry below also updates it.
  struct TItem {
    QComboBox* List;
    std::string Name;
    std::string* Setup;
    const char* Hint;
  };
  const TItem Items[] = {
      {InputDeviceComboBox, C.InputDevice, &SetupStrings.WaveInDevice, "Input device in Calibration file not found: "},
      {OutputDeviceComboBox, C.OutputDevice, &SetupStrings.WaveOutDevice, "Output device in Calibration file not found: "},
      {InPutFilterComboBox, C.InputFilter, &SetupStrings.WaveInDeviceInverseFilter, "Inverse input filter in Calibration file not found: "},
      {OutPutFilterComboBox, C.OutputFilter, &SetupStrings.WaveOutDeviceInverseFilter, "Inverse output filter in Calibration file not found: "}};
  bool Missing = false;
  bool DeviceChanged = false;
  for (const TItem& I : Items) {
    const bool Idle = FTransportState == TTransportState::tsIdle;
    if (!Calibration) {
      I.List->setEnabled(Idle);
      I.List->setToolTip(QString());
      I.List->setStyleSheet(QString());
      I.List->setProperty("telvoLocked", false);
      continue;
    }
    // MatchFixedString compares whole names without regard to case.
    const int Index = I.List->findText(QString::fromStdString(I.Name), Qt::MatchFixedString);
    if (Index >= 0) {
      if (I.List->currentIndex() != Index) {
        // Blocked because the handlers run after the loop, when both devices are in place, and not
        // once per list.
        const QSignalBlocker Block(I.List);
        I.List->setCurrentIndex(Index);
        DeviceChanged |= I.List == InputDeviceComboBox || I.List == OutputDeviceComboBox;
      }
      *I.Setup = I.List->currentText().toStdString();
      I.List->setEnabled(false);
      // SetTransportState reads this property, so that a list fixed by the calibration is not
      // enabled again when a run ends.
      I.List->setProperty("telvoLocked", true);
      I.List->setToolTip(QStringLiteral("Defined by Calibration file can't be changed!"));
      I.List->setStyleSheet(QString());
    } else {
      Missing = true;
      I.List->setEnabled(Idle);
      I.List->setProperty("telvoLocked", false);
      I.List->setToolTip(QString::fromStdString(I.Hint + I.Name));
      I.List->setStyleSheet(QString::fromUtf8(WarningStyle));
    }
  }
  // The loop may have changed the stored devices and filters, so the setup is written again.
  if (Calibration) WriteSetupFile();
  CalibrationFileComboBox->setStyleSheet(Missing ? QString::fromUtf8(WarningStyle) : QString());
  CalibrationWarningLabel->setText(
      Missing ? QStringLiteral("Devices or filters used for calibration is not matching those available - hover mouse over marked fields for details!")
              : QString());
  if (DeviceChanged) {
    FUpdating = true;  // the device handlers must not come back here
    OutputDeviceComboBoxChange();
    InputDeviceComboBoxChange();
    FUpdating = false;
  }
}

// ---- sweep settings --------------------------------------------------------------------------

void TSweepForm::SlopeChange() {
  const QString P = SlopePresetComboBox->currentText();
  FUpdating = true;
  if (P == QStringLiteral("Pink (Exponential)")) SlopeSpinEdit->setValue(-3);
  else if (P == QStringLiteral("White (Linear)")) SlopeSpinEdit->setValue(0);
  FUpdating = false;
  SlopeSpinEdit->setEnabled(P == QStringLiteral("Manual") && FTransportState == TTransportState::tsIdle);
  CalculatePowerRatio();
}

// A preset sets both limits and locks them. Without one, the frequencies held by FSweep are shown
// and can be edited while idle.
void TSweepForm::RangePresetChange() {
  const auto Preset = FindRangePreset(RangePresetComboBox->currentText().toStdString());
  FUpdating = true;
  if (Preset) {
    LowFreqComboBox->setCurrentText(QString::number(Preset->Low));
    HighFreqComboBox->setCurrentText(QString::number(Preset->High));
  } else {
    // Takes the first entry not below the start frequency: for a start of 100 and entries 63, 125
    // and 250 this is 125. The stop frequency below needs an exact entry, or the selection stays.
    for (int i = 0; i < LowFreqComboBox->count(); ++i)
      if (LowFreqComboBox->itemText(i).toInt() >= std::lround(FSweep.StartFrequency())) {
        LowFreqComboBox->setCurrentIndex(i);
        break;
      }
    const int I = HighFreqComboBox->findText(QString::number(std::lround(FSweep.StopFrequency())));
    if (I >= 0) HighFreqComboBox->setCurrentIndex(I);
  }
  FUpdating = false;
  const bool Manual = !Preset && FTransportState == TTransportState::tsIdle;
  LowFreqComboBox->setEnabled(Manual);
  HighFreqComboBox->setEnabled(Manual);
  BandChange();
}

void TSweepForm::BandChange() {
  if (FUpdating) return;
  const int Low = LowFreqComboBox->currentText().toInt();
  const int High = HighFreqComboBox->currentText().toInt();
  BeginsAtLabel->setText(QString::fromStdString(telvo::BeginsAtLabel(Low)));
  EndsAtLabel->setText(QString::fromStdString(telvo::EndsAtLabel(High)));
  // The band limits come from the positions in the lists, not from the frequencies, so the entries
  // must keep the order StartIdxOf and StopIdxOf expect.
  StartIdx = StartIdxOf(LowFreqComboBox->currentIndex());
  StopIdx = StopIdxOf(HighFreqComboBox->currentIndex());
  const bool Idle = FTransportState == TTransportState::tsIdle;
  FUpdating = true;
  for (int k = 0; k < 8; ++k) {
    // Box k belongs to band k + 2. With StartIdx 3 and StopIdx 8, boxes 1 to 6 are enabled and
    // boxes 0 and 7 are set to 0, so bands outside the sweep carry no correction.
    const int Band = k + 2;
    const bool On = Band >= StartIdx && Band <= StopIdx;
    QSpinBox* C = CorrectionSpinEdits[static_cast<std::size_t>(k)];
    C->setEnabled(On && Idle);
    if (!On) C->setValue(0);
  }
  FUpdating = false;
  CalculatePowerRatio();
}

// FShare holds each band's share for the slope and band limits in use. BandChange and SlopeChange
// end here, so the suggested time and the limits of the corrections follow both.
void TSweepForm::CalculatePowerRatio() {
  FShare = PowerRatio(SlopeSpinEdit->value(), StartIdx, StopIdx);
  UpdateSuggestedTime();
  FUpdating = true;
  for (int b = StartIdx; b <= StopIdx; ++b) {
    const auto k = static_cast<std::size_t>(b - 2);
    // Lowering a maximum also lowers a larger value in the box, which signals a change; hence
    // FUpdating around the loop.
    CorrectionSpinEdits[k]->setMaximum(MaxCorrection(FShare[k]));
  }
  FUpdating = false;
}

void TSweepForm::UpdateSuggestedTime() {
  // At least two bands are needed; with fewer the label keeps its last text.
  if (StopIdx - StartIdx < 1) return;
  std::array<double, 8> Corr{};
  for (int b = StartIdx; b <= StopIdx; ++b) {
    const auto k = static_cast<std::size_t>(b - 2);
    Corr[k] = CorrectionSpinEdits[k]->value();
  }
  const double T = SuggestedSweepLength(FShare, Corr, StartIdx, StopIdx);
  SuggestedLabel->setText(QString::fromStdString(SuggestedLengthLabel(T)));
}

// Derives the band corrections from responses already measured. Files that cannot be loaded are
// passed over, and if none is usable the boxes keep their values.
void TSweepForm::CorrectionFromIRButtonClick() {
  const std::string Folder = FLastSavedFolder.empty() ? SetupStrings.MeasurementsDirectory : FLastSavedFolder;
  std::vector<std::string> Files;
  if (ChooseResponseFiles) {
    Files = ChooseResponseFiles(Folder);
  } else {
    for (const QString& F : QFileDialog::getOpenFileNames(this, QStringLiteral("Select impulse response file"),
                                                          QString::fromStdString(Folder),
                                                          QStringLiteral("Uncompressed WAVE (*.wav)")))
      Files.push_back(F.toStdString());
  }
  if (Files.empty()) return;
  // Each response is analysed as the measured-response window would, without showing it.
  std::vector<TMeasuredSweepFacts> Facts;
  // Read once, so that all files are analysed with the same settings.
  const TShowWaveSettings Settings = TShowWaveSettings::Current(false);
  for (const std::string& File : Files) {
    TShowWaveModel Model;
    try {
      if (Model.LoadFile(File, "", GateNone, 0, 0, false, false, Settings) !=
          TShowWaveModel::TLoadResult::Loaded)
        continue;
    } catch (const std::exception& E) {
      ShowMessageDlg(File + ": " + E.what(), TMsgDlgType::mtError, mbOK);
      continue;
    }
    TMeasuredSweepFacts F;
    for (std::size_t k = 0; k < 8; ++k) {
      // The decay ranges in the results are offset by one from the corrections: band k of the
      // facts is entry k + 1 there but entry k in the calibration record.
      F.DecayRange[k] = Model.Results.FDecayRange[k + 1];
      F.Corrections[k] = Model.CalibRecord.SweepBandCorrection[k];
    }
    F.Slope = Model.CalibRecord.SweepSlope;
    Facts.push_back(F);
  }
  if (Facts.empty()) return;
  // The duration box counts milliseconds and the calculation takes seconds: 5000 becomes 5.0.
  const TCorrectionsFromResponses C = CorrectionsFromResponses(
      Facts, SlopeSpinEdit->value(), StartIdx, StopIdx, SweepDurationSpinEdit->value() / 1000.0);
  FUpdating = true;
  // Boxes outside the band range are disabled and keep the 0 that BandChange gave them.
  for (std::size_t k = 0; k < 8; ++k)
    if (CorrectionSpinEdits[k]->isEnabled())
      CorrectionSpinEdits[k]->setValue(static_cast<int>(std::lround(C.Corrections[k])));
  FUpdating = false;
  UpdateSuggestedTime();
  if (C.Truncated) ShowMessageDlg(CorrectionsTruncatedMessage, TMsgDlgType::mtWarning, mbOK);
}

// ---- runs ------------------------------------------------------------------------------------

void TSweepForm::SetTransportState(TTransportState State) {
  FTransportState = State;
  if (!FDevice || !FDevice->IsActive()) FSweep.SetDefaultStatus();
  const bool Idle = State == TTransportState::tsIdle;
  TestButton->setEnabled(Idle);
  StartButton->setEnabled(Idle);
  StopButton->setEnabled(!Idle);
  for (QSlider* S : {OutputLevelSlider, InputLevelSlider})
    if (auto* Level = dynamic_cast<sweepform::TLevelSlider*>(S)) Level->SetIdle(Idle);
  // The levels can be adjusted during test playback but not during a measurement, where a change
  // would cancel the run.
  OutputLevelSlider->setEnabled(State != TTransportState::tsPlaybackAndRecord);
  InputLevelSlider->setEnabled(State != TTransportState::tsPlaybackAndRecord && FDevice &&
                               FDevice->HasMasterVolume(false) &&
                               !IsFourChannelRecorder(InputDeviceComboBox->currentText().toStdString()));
  for (QWidget* W : std::initializer_list<QWidget*>{
           InputTypeComboBox, NInputChannelsSpinEdit, OutputRateComboBox,
           CalibrationFileComboBox, RangePresetComboBox, SlopePresetComboBox,
           SweepDurationSpinEdit, SilenceBeforeSpinEdit, EscapeTimeSpinEdit, SilenceAfterSpinEdit,
           TemperatureSpinEdit, HumiditySpinEdit, ResetCorrectionButton,
           CorrectionFromIRButton,
           InputSetupButton, OutputSetupButton})
    W->setEnabled(Idle);
  for (QComboBox* L : {InputDeviceComboBox, OutputDeviceComboBox, InPutFilterComboBox, OutPutFilterComboBox})
    L->setEnabled(Idle && !L->property("telvoLocked").toBool());
  // A scale model is always measured in the air conditions of the day.
  AirConditionsCheckBox->setEnabled(Idle && !ScaleModel());
  // In the idle state the preset handlers decide which frequency, slope and correction boxes are
  // open; simply enabling all of them would also free those a preset fixes.
  if (Idle) {
    RangePresetChange();
    SlopeChange();
  } else {
    for (QWidget* W : std::initializer_list<QWidget*>{LowFreqComboBox, HighFreqComboBox, SlopeSpinEdit})
      W->setEnabled(false);
    for (QSpinBox* C : CorrectionSpinEdits) C->setEnabled(false);
  }
}

// A factor of 1 is full size, and 0 or less counts as not set; StartIO passes 1 to the sweep in
// that case.
bool TSweepForm::ScaleModel() {
  const double Scale = SetupParameters.Measurement.MeasurementConditionsScaleFactor;
  return Scale > 0 && Scale != 1;
}

void TSweepForm::Log(const std::string& Line) { LogMemo->appendPlainText(QString::fromStdString(Line)); }

void TSweepForm::TestButtonClick() {
  if (InputDeviceComboBox->currentIndex() < 0 || OutputDeviceComboBox->currentIndex() < 0) {
    ShowMessageDlg("Please select an audio input as well as an output device!\n\r in right panel of this window.",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  // Set before StartIO, which reads the state to tell an endless test from a recorded measurement.
  SetTransportState(TTransportState::tsPlaybackOnly);
  StartIO();
}

void TSweepForm::StartButtonClick() {
  if (InputDeviceComboBox->currentIndex() < 0 || OutputDeviceComboBox->currentIndex() < 0) {
    ShowMessageDlg("Please select an input as well as an output device!\n\r in right panel of this window.",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  SetTransportState(TTransportState::tsPlaybackAndRecord);
  StartIO();
}

// Prepares and starts a run in the state its caller has set: checks the devices, copies the
// controls into FSweep, makes room for the recording, logs the conditions and opens the stream.
// Each failure goes through Fail, which brings the window back to idle.
void TSweepForm::StartIO() {
  SetupLevelMeters();
  LogMemo->clear();
  // The run stops with its message (none when the device's own error was shown); the meters
  // run on without a second message about the same device.
  const auto Fail = [this](const std::string& Msg) {
    CloseDevice();
    FPlaying = false;
    SetTransportState(TTransportState::tsIdle);
    if (!Msg.empty()) ShowMessageDlg(Msg, TMsgDlgType::mtError, mbOK);
    OpenDevice(false);
  };
  // The devices are listed afresh, since one may have gone after the combo boxes were filled.
  const auto Ins = DeviceNames(true), Outs = DeviceNames(false);
  if (Ins.empty()) return Fail("No input devices were detected!");
  if (InputDeviceComboBox->currentIndex() < 0) return Fail("No input device selected!");
  if (Outs.empty()) return Fail("No output devices were detected!");
  if (OutputDeviceComboBox->currentIndex() < 0) return Fail("No output device selected!");
  const auto Listed = [](const std::vector<std::string>& Names, const std::string& N) {
    return std::any_of(Names.begin(), Names.end(), [&](const std::string& X) {
      return platform::SameNameIgnoringCase(X, N);
    });
  };
  ActiveWaveInDevice = InputDeviceComboBox->currentText().toStdString();
  ActiveWaveOutDevice = OutputDeviceComboBox->currentText().toStdString();
  if (!Listed(Ins, ActiveWaveInDevice))
    return Fail("An audio input device has been connected or disconned!\n\r select audio input device.");
  if (!Listed(Outs, ActiveWaveOutDevice))
    return Fail("An audio output device has been connected or disconned!\n\r select audio output device.");
  // The idle stream must stop here: its callback uses FSweep, FStore and FChannels, which are all
  // changed below.
  CloseDevice();

  const bool Test = FTransportState == TTransportState::tsPlaybackOnly;
  FSweep.SetSampleRate(OutputRateComboBox->currentText().toDouble());
  FSweep.SetSlopeIndB(static_cast<float>(SlopeSpinEdit->value()));
  FSweep.SetStartFrequency(LowFreqComboBox->currentText().toFloat());
  FSweep.SetStopFrequency(HighFreqComboBox->currentText().toFloat());
  FSweep.SetSweepLengthInMS(static_cast<float>(SweepDurationSpinEdit->value()));
  FSweep.SetPreSilenceLengthInMS(static_cast<float>(SilenceBeforeSpinEdit->value()));
  FSweep.SetEscapeTimeInMs(static_cast<float>(EscapeTimeSpinEdit->value()));
  FSweep.SetPostSilenceLengthInMS(static_cast<float>(SilenceAfterSpinEdit->value()));
  const double Scale = SetupParameters.Measurement.MeasurementConditionsScaleFactor;
  FSweep.SetScaleFactor(static_cast<float>(Scale > 0 ? Scale : 1));
  for (int k = 0; k < 8; ++k)
    FSweep.SetSpectrumCorr(k + 1, CorrectionSpinEdits[static_cast<std::size_t>(k)]->isEnabled() || !Test
                                      ? static_cast<float>(CorrectionSpinEdits[static_cast<std::size_t>(k)]->value())
                                      : 0.0f);
  FSweep.SetBlockLength(1024);
  FSweep.Continuous = Test;
  // Comes after the settings, and before the sizes below, which are taken from the finished
  // sequence.
  FSweep.CreateSweep();
  FRecording = false;
  FSweep.OnSweepStart = [this] { FRecording = true; };  // the input is kept from the sweep's start
  // Marks left by the last run are cleared; with FStopReported still set, the end of this run
  // would not be reported.
  FEnded = false;
  FStopReported = false;
  FOverload = false;
  FChannels = MeasuredChannels();
  // Room for the whole run, allocated now so that the callback need not allocate: sequence,
  // silence after it, extra latency and four blocks to spare, 4096 frames at a block length of
  // 1024. A test records nothing and gets one frame.
  const auto Frames = static_cast<std::size_t>(FSweep.Sequence().size()) +
                      static_cast<std::size_t>(FSweep.PostSilenceLength() + FSweep.ExtraIOLatency()) +
                      4 * static_cast<std::size_t>(FSweep.BlockLength());
  FStore.assign(static_cast<std::size_t>(FChannels), std::vector<double>(Test ? 1 : Frames, 0.0));
  FStored = 0;

  Log("Audio input: " + ActiveWaveInDevice);
  Log(std::string("  ") + (FInExclusive ? "Exclusive mode" : "Shared mode") + ", bit depth = " + FInPrecision);
  if (ActiveWaveInDevice != LoopbackDeviceName && ActiveWaveOutDevice != LoopbackDeviceName) {
    // The same choice as the device makes when it opens (an input card without the rate).
    const double Rate = FSweep.SampleRate();
    const double Hardware = platform::InputRateOfRun(InputChoice(ActiveWaveInDevice), OutputChoice(ActiveWaveOutDevice),
                                                     FChannels, Rate, *SoundCardApi(), ListedNames());
    if (Hardware != Rate) Log(platform::ResamplingInputLine(Hardware, Rate));
  }
  Log("Audio output: " + ActiveWaveOutDevice);
  Log("  Shared mode, bit depth = 32bit float");
  TCalibrationSettings C;
  bool Found = false;
  // The calibration file is read again for this run; an error counts as not found. Differing
  // devices only bring a warning, and the calibration stays in use.
  try {
    Found = !SetupStrings.CalibrationFile.empty() &&
            ReadCalibrationFile(CalibrationsFolder() + "/" + SetupStrings.CalibrationFile, C);
  } catch (const std::exception&) {
  }
  Calibration = Found;
  if (Found) {
    const bool InSame = platform::SameNameIgnoringCase(C.InputDevice, ActiveWaveInDevice);
    const bool OutSame = platform::SameNameIgnoringCase(C.OutputDevice, ActiveWaveOutDevice);
    if (InSame && OutSame) {
      Log("Calibration file: " + SetupStrings.CalibrationFile);
    } else {
      Log("WARNING! Calibration file: \"" + SetupStrings.CalibrationFile +
          "\" not consistent with selected audio devices - calibration derived, but it is incorrect if I/O devices have been changed.");
      if (!OutSame) Log("   " + ActiveWaveOutDevice + " <> " + C.OutputDevice);
      if (!InSame) Log("  " + ActiveWaveInDevice + " <> " + C.InputDevice);
    }
  } else {
    Log("WARNING! Calibration file: " +
        (SetupStrings.CalibrationFile.empty() ? std::string() : "\"" + SetupStrings.CalibrationFile + "\"") +
        " not found - no calibration applied.");
  }
  // Must be set before OpenDevice, because the callback starts inside it and plays the sweep only
  // with this flag up.
  FPlaying = true;
  if (!OpenDevice()) return Fail(FOpenErrorShown ? std::string() : "Output format not supported");
}

// Ends a test or abandons a measurement; what was recorded is thrown away. The device closes
// first, as its callback writes into FStore.
void TSweepForm::StopButtonClick() {
  CancelMeasurementTimer->stop();
  CloseDevice();
  FPlaying = false;
  FStore.clear();
  FStored = 0;
  SetTransportState(TTransportState::tsIdle);
  OpenDevice();  // the meters keep running
}

void TSweepForm::CancelMeasurementTimerTimer() {
  CancelMeasurementTimer->stop();
  // The run is stopped before the message appears, so it does not go on while the dialog waits for
  // an answer.
  StopButtonClick();
  ShowMessageDlg(CancelMessage, TMsgDlgType::mtError, mbOK);
}

void TSweepForm::SignalTimerTimer() {
  // A card's mixer does not call: changes made outside are looked for here.
  if (FDevice) FDevice->PollMasterVolume();
  if (!FRing.empty() && FDevice && FDevice->IsActive()) {
    const int64_t End = FRingPos.load();
    // Until MeterFrames frames have come in, just those present are read: with End at 300 and a
    // larger MeterFrames, frames 0 to 299.
    const int64_t N = std::min<int64_t>(MeterFrames, End);
    std::vector<float> Latest(static_cast<std::size_t>(N));
    // The rings follow the open stream and the level lists the chosen input type; the loop ends at
    // the shorter of the two.
    for (std::size_t c = 0; c < FRing.size() && c < HoldMaxLevelMeter.size(); ++c) {
      for (int64_t i = 0; i < N; ++i)
        Latest[static_cast<std::size_t>(i)] = FRing[c][(End - N + i) % RingFrames].load(std::memory_order_relaxed);
      // The latest frames, and every frame since the last reading: the hold then shows the
      // peak the overload test compares with its limit.
      float Since = c < FPeaks.size() ? FPeaks[c]->exchange(0.0f, std::memory_order_relaxed) : 0.0f;
      for (const float V : Latest) Since = std::max(Since, std::fabs(V));
      const auto Level = static_cast<float>(MeterLevel(std::span<const float>(&Since, 1)));
      MaxLevelMeter[c] = Level;
      HoldMaxLevelMeter[c] = std::max(HoldMaxLevelMeter[c], Level);
      if (static_cast<int>(c) < MaxSet->count()) {
        // Adding MeterFloorDb turns a level in dB into a bar height above the meter's floor.
        MaxSet->replace(static_cast<int>(c), Level + MeterFloorDb);
        HoldSet->replace(static_cast<int>(c), HoldMaxLevelMeter[c] + MeterFloorDb);
      }
    }
  }
  const bool Idle = FTransportState == TTransportState::tsIdle;
  ProgressBar->setValue(Idle ? 0 : std::clamp(FStatusPosition.load(), 0, 100));
  std::string Status;
  if (!Idle) {
    // Held just for the copy; the callback skips its update of the text meanwhile.
    std::lock_guard Lock(FStatusLock);
    Status = FStatusText;
  }
  StatusLabel->setText(QString::fromStdString(Status));
}

// Takes over when the sweep has ended: closes the stream, moves the recording out and has the
// responses calculated and saved. Being queued, it can arrive after the user has stopped the run,
// and then does nothing.
void TSweepForm::CoreAudioOutStop() {
  if (FTransportState != TTransportState::tsPlaybackAndRecord) return;
  CloseDevice();
  FPlaying = false;
  SetTransportState(TTransportState::tsIdle);
  std::vector<std::vector<double>> Recordings = std::move(FStore);
  // FStore was sized with room to spare; each channel is cut to the frames really stored, so the
  // unused zeros at the end are not analysed.
  for (auto& R : Recordings) R.resize(static_cast<std::size_t>(FStored.load()));
  FStored = 0;

  TCaptureSettings S = CaptureSettingsFromSetup();
  S.InputTypeName = InputTypeComboBox->currentText().toStdString();
  S.IndividualChannels = InputTypeComboBox->currentIndex() == 0;
  S.Temperature = TemperatureSpinEdit->value();
  S.RelativeHumidity = HumiditySpinEdit->value();
  S.AirConditionsDefined = AirConditionsCheckBox->isChecked();
  S.ForceOutputRate = ScaleModel();
  S.FirstBandFreq = LowFreqComboBox->currentText().toInt();
  S.LastBandFreq = HighFreqComboBox->currentText().toInt();
  S.ActiveWaveInDevice = ActiveWaveInDevice;
  S.ActiveWaveOutDevice = ActiveWaveOutDevice;
  S.Calibration = Calibration;
  // The distance of both sliders from their tops, added in dB: output 6 dB down and input 3 dB
  // down give -9.
  S.CurrentSweepGain = static_cast<float>(
      (OutputLevelSlider->value() - OutputLevelSlider->maximum()) / double(SliderScale) +
      (InputLevelSlider->value() - InputLevelSlider->maximum()) / double(SliderScale));
  // Without an assigned room both fields stay at what the setup gave.
  if (RoomAssigned) {
    S.RoomBaseName = RoomBaseName;
    S.ParameterFile = RoomFileNameOfKind(TFiles::PcEnergy, 0);
  }
  S.Folder = SetupStrings.MeasurementsDirectory;
  // The Qt dialog returns an empty string when it is cancelled, and that is passed on as the name.
  const TChooseSaveFile Choose = ChooseSaveFile ? ChooseSaveFile
      : TChooseSaveFile([this](const std::string& Title, const std::string& Name, const std::string& Folder) {
          return QFileDialog::getSaveFileName(this, QString::fromStdString(Title),
                                              QString::fromStdString(Folder + "/" + Name),
                                              QStringLiteral("Uncompressed WAVE (*.wav)"))
              .toStdString();
        });
  const TCaptureOutcome Outcome = CaptureAndSaveImpulseResponses(Recordings, FSweep, S, Choose);
  // Remembered so that the choice of responses for corrections opens where the last one was saved.
  if (!Outcome.SavedFiles.empty())
    FLastSavedFolder = std::filesystem::path(Outcome.SavedFiles.back()).parent_path().string();
  if (!Outcome.Error.empty()) Log(Outcome.Error);
  // The meters run again before the message is shown, and not only after the user has closed it.
  OpenDevice();
  if (!Outcome.Message.empty()) ShowMessageDlg(Outcome.Message, TMsgDlgType::mtError, mbOK);
}

void TSweepForm::closeEvent(QCloseEvent* Event) {
  // The timers stop first, so that neither the meters nor a pending cancellation acts on the
  // window while it closes.
  SignalTimer->stop();
  CancelMeasurementTimer->stop();
  CloseDevice();
  Event->accept();
}

// The window deletes itself on closing, so the returned pointer is not owned and ends with it.
// Without a main window, or one without a child area, Area stays null.
TSweepForm* OpenSweepForm() {
  auto* W = new TSweepForm;
  QMdiArea* Area = nullptr;
  if (QWidget* Main = MainWindowWidget()) Area = Main->findChild<QMdiArea*>();
  ShowInMdiArea(Area, W);
  return W;
}

}  // namespace telvo
