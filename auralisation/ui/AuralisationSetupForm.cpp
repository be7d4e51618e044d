/*
 * Moves the room's auralisation settings into controls and back, holding edits apart from the room
 * meanwhile. LoadSettings fills the controls from RoomSetup and RunStrings and copies the speaker
 * rig into TempSurroundSound; Settings later builds a complete record from the controls and that
 * copy. The chosen HRTF bank governs the headphone filter, so a change of bank refreshes the
 * headphone list and may drop the current filter. ConfirmAndSaveSettings hands the record on and
 * returns the answer, which decides whether closeEvent lets the window go and whether
 * SaveSpeakerRig writes its file. Several combo box positions are cast straight to enum values, so
 * the order of their entries must follow the enums.
 */
#include "auralisation/ui/AuralisationSetupForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

#include "audio/WaveObject.h"
#include "auralisation/HRTFFiles.h"
#include "auralisation/SpeakerRig.h"
#include "auralisation/ui/HeadphoneEQForm.h"
#include "auralisation/ui/SpeakerForm.h"
#include "calc/Readpck.h"
#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/ui/DropDownComboBox.h"
#include "auralisation/ui/SpinEdits.h"
#include "platform/FileResolver.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceFiles.h"

namespace telvo {

namespace {

namespace fs = std::filesystem;

// The position in this list is cast to TTelvoWaveFormat in Settings and back in LoadSettings. An
// entry inserted, removed or moved here without the same change in the enum would select another
// format.
const char* const WaveFormats[] = {"16 bit PCM",
                                   "24 bit PCM",
                                   "32 bit PCM (32 bit float 16 bit aligned!)",
                                   "32 bit IEEE float",
                                   "8 bit PCM, Extensible",
                                   "16 bit PCM, Extensible",
                                   "24 bit PCM, Extensible",
                                   "32 bit PCM, Extensible",
                                   "32 bit IEEEfloat, Extensible",
                                   "8 bit PCM"};
// Must equal the number of entries given to PhaseTypeComboBox. A stored method with this value or
// a higher one has no entry and is shown through the placeholder text instead.
constexpr int OfferedPhaseMethods = 3;

// Style sheet that marks a control whose file is missing, or the normalisation label while the
// option is off. The colour is looked up at each call, so a changed UseYellow shows the next time
// a control is marked.
QString InvalidStyle() {
  return SetupParameters.UseYellow ? QStringLiteral("background: lime") : QStringLiteral("background: red");
}

// Like Combo and Button below, creates the widget without a parent. The layout it is added to
// hands it to the group box, which then owns and deletes it.
QCheckBox* Check(const char* Name, const char* Caption) {
  auto* C = new QCheckBox(QString::fromUtf8(Caption));
  C->setObjectName(QString::fromUtf8(Name));
  return C;
}

// The entries keep the order of Items, and callers rely on that where the index stands for an enum
// value.
QComboBox* Combo(const char* Name, std::initializer_list<const char*> Items = {}) {
  auto* C = new QComboBox;
  C->setObjectName(QString::fromUtf8(Name));
  for (const char* I : Items) C->addItem(QString::fromUtf8(I));
  return C;
}

QPushButton* Button(const char* Name, const char* Caption) {
  auto* B = new QPushButton(QString::fromUtf8(Caption));
  B->setObjectName(QString::fromUtf8(Name));
  return B;
}

// Start folder of both rig file dialogs.
std::string DefaultFolder() { return platform::NormalizeSeparators(SetupStrings.RoomDirectory); }

}  // namespace

// Both hooks are empty by default, and then the real dialogs run. They are static and so shared by
// all windows: a test that sets one has to clear it again.
std::function<std::string(QWidget*, bool)> TAuralisationSetupForm::AskRigFile;
std::function<void(TSpeakerForm&)> TAuralisationSetupForm::RunSpeakerForm;

// Builds the four groups, connects the signals and only then loads the values. The combo boxes are
// connected through activated, which Qt emits for a user's choice but not for setCurrentIndex, so
// filling and selecting by code does not run the change handlers; code that needs them calls them
// itself.
TAuralisationSetupForm::TAuralisationSetupForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("AuralisationSetupForm"));
  setWindowTitle(QStringLiteral("Auralisation setup"));

  // Binaural.
  BinauralCheckBox = Check("BinauralCheckBox", "Create binaural impulse response file (.Jnn)");
  // Both lists are read from the folder again each time they drop down: banks and headphone
  // filters may have been made or copied there while the window is open.
  auto* Banks = new TDropDownComboBox;
  Banks->setObjectName(QStringLiteral("HRTFTypeComboBox"));
  Banks->OnDropDown = [this] { FillHRTFList(); };
  HRTFTypeComboBox = Banks;
  auto* Headphones = new TDropDownComboBox;
  Headphones->setObjectName(QStringLiteral("HeadphoneComboBox"));
  // Without an existing bank there is no sample rate to list filters for, so the entries stay as
  // they are instead of being cleared.
  Headphones->OnDropDown = [this] {
    if (platform::FileExistsCI(HRTFBankFileName(HRTFTypeComboBox->currentText().toStdString())))
      FillHeadphoneList();
  };
  HeadphoneComboBox = Headphones;
  FilterSpeedButton = new QToolButton;
  FilterSpeedButton->setObjectName(QStringLiteral("FilterSpeedButton"));
  FilterSpeedButton->setText(QStringLiteral("..."));
  FilterSpeedButton->setToolTip(QStringLiteral("Headphone filter design"));
  // The three entries stand for the phase method values 0 to 2; OfferedPhaseMethods has to change
  // with them.
  PhaseTypeComboBox = Combo("PhaseTypeComboBox", {"Random", "phase shift at surfaces /filterphase", "none /filterphase"});
  BinauralDCFilterCheckBox = Check("BinauralDCFilterCheckBox", "Low cut filter (10 Hz)");
  WavWavBinauralAttenuationAdvSpinEdit = MakeSpinEdit(this, "WavWavBinauralAttenuationAdvSpinEdit", -300, 300, 2, 1, 10);
  auto* Binaural = new QGroupBox(QStringLiteral("Binaural"));
  auto* BF = new QFormLayout(Binaural);
  BF->addRow(BinauralCheckBox);
  BF->addRow(QStringLiteral("HRTF filter bank"), HRTFTypeComboBox);
  // With the designer button shown the headphone choice is 29 pixels narrower than the bank's.
  auto* Phones = new QHBoxLayout;
  // Spacing 4 plus button width 25 makes up the 29 pixels. While the button is hidden the layout
  // gives that room back to the combo box, which has the only stretch.
  Phones->setSpacing(4);
  FilterSpeedButton->setFixedWidth(25);
  Phones->addWidget(HeadphoneComboBox, 1);
  Phones->addWidget(FilterSpeedButton);
  BF->addRow(QStringLiteral("Headphone filter"), Phones);
  BF->addRow(QStringLiteral("Phase"), PhaseTypeComboBox);
  BF->addRow(BinauralDCFilterCheckBox);
  BF->addRow(QStringLiteral("Overall Recording level [dB]"), WavWavBinauralAttenuationAdvSpinEdit);

  // B-format.
  DoBFormatCheckBox = Check("DoBFormatCheckBox", "Create impulse response (*.BFormat)");
  // The index is cast to TBFormatEncoding, so the entries must stay in the order of that enum.
  AmbisonicsEncodingComboBox = Combo("AmbisonicsEncodingComboBox",
                                     {"1. order ambisonics (WXYZ) FuMa ordering & scaling",
                                      "2. order ambisonics (ACN ordering)", "3. order ambisonics (ACN ordering)"});
  BformatSampleRateAdvSpinEdit = MakeSpinEdit(this, "BformatSampleRateAdvSpinEdit", 0, 96000, 0, 1, 1000);
  BFormatAStopAdvSpinEdit = MakeSpinEdit(this, "BFormatAStopAdvSpinEdit", 20, 100, 2, 1, 10);
  BFormatAPassAdvSpinEdit = MakeSpinEdit(this, "BFormatAPassAdvSpinEdit", 0.01, 20, 2, 1, 10);
  BForamtBandOverLapAdvSpinEdit = MakeSpinEdit(this, "BForamtBandOverLapAdvSpinEdit", 5, 100, 0, 1, 10);
  BFormatDCFilterCheckBox = Check("BFormatDCFilterCheckBox", "Low cut filter (10 Hz)");
  WavWavBFormatAttenuationAdvSpinEdit = MakeSpinEdit(this, "WavWavBFormatAttenuationAdvSpinEdit", -300, 300, 2, 1, 10);
  auto* BFormat = new QGroupBox(QStringLiteral("B-Format"));
  auto* FF = new QFormLayout(BFormat);
  FF->addRow(DoBFormatCheckBox);
  FF->addRow(QStringLiteral("Encoding"), AmbisonicsEncodingComboBox);
  FF->addRow(QStringLiteral("Sample rate [Hz]"), BformatSampleRateAdvSpinEdit);
  FF->addRow(QStringLiteral("A(stop) [dB]"), BFormatAStopAdvSpinEdit);
  FF->addRow(QStringLiteral("A(pass) [dB]"), BFormatAPassAdvSpinEdit);
  FF->addRow(QStringLiteral("Band overlap [%]"), BForamtBandOverLapAdvSpinEdit);
  FF->addRow(BFormatDCFilterCheckBox);
  FF->addRow(QStringLiteral("Overall recording level [dB]"), WavWavBFormatAttenuationAdvSpinEdit);

  // Surround.
  DoSurroundDecodingCheckBox = Check("DoSurroundDecodingCheckBox", "Create impulse response (.SurRoundnn)");
  CompensateSpeakerDelaysCheckBox = Check("CompensateSpeakerDelaysCheckBox", "Compensate speaker delays");
  ParametrisationCheckBox = Check("ParametrisationCheckBox", "Parametrization (2D)");
  WavWavSurroundAttenuationAdvSpinEdita = MakeSpinEdit(this, "WavWavSurroundAttenuationAdvSpinEdita", -300, 300, 2, 1, 10);
  QPushButton* DefineRig = Button("DefineSpeakerRigButton", "Define speaker rig");
  QPushButton* Defaults = Button("CopyProgramDefaults", "Use program defaults settings");
  QPushButton* MakeDefaults = Button("MakeSettingsProgramDefaultsButton1", "Make surround settings program defaults");
  QPushButton* FromFile = Button("Button1", "Get speaker rig from file");
  QPushButton* ToFile = Button("Button2", "Save speaker rig and make archive file");
  auto* Surround = new QGroupBox(QStringLiteral("Surround (2D)"));
  auto* SF = new QFormLayout(Surround);
  SF->addRow(DoSurroundDecodingCheckBox);
  SF->addRow(DefineRig);
  SF->addRow(CompensateSpeakerDelaysCheckBox);
  SF->addRow(ParametrisationCheckBox);
  SF->addRow(QStringLiteral("Overall recording level [dB]"), WavWavSurroundAttenuationAdvSpinEdita);
  SF->addRow(Defaults);
  SF->addRow(MakeDefaults);
  SF->addRow(FromFile);
  SF->addRow(ToFile);

  // Wave result files.
  WaveFormatComboBox = Combo("WaveFormatComboBox");
  for (const char* F : WaveFormats) WaveFormatComboBox->addItem(QString::fromUtf8(F));
  ApplyDitherCheckBox = Check("ApplyDitherCheckBox", " Apply dither and noise shaping");
  // The caption is left empty because the text sits in a label of its own, which
  // ColourFFTNormalizationLabel can colour without touching the box.
  ApplyFFTNormalizationCheckBox = Check("ApplyFFTNormalizationCheckBox", "");
  ApplyFFTNormalizationLabel = new QLabel(QStringLiteral("Apply FFT Normalization"));
  ApplyFFTNormalizationLabel->setObjectName(QStringLiteral("ApplyFFTNormalizationLabel"));
  ApplyFFTNormalizationLabel->setAutoFillBackground(true);
  QPushButton* Adjust = Button("Button3", "Adjust recording levels for max output");
  auto* Wave = new QGroupBox(QStringLiteral("Wave result file"));
  auto* WF = new QFormLayout(Wave);
  WF->addRow(QStringLiteral("Wave result file"), WaveFormatComboBox);
  WF->addRow(ApplyDitherCheckBox);
  auto* Norm = new QHBoxLayout;
  Norm->addWidget(ApplyFFTNormalizationCheckBox);
  Norm->addWidget(ApplyFFTNormalizationLabel, 1);
  WF->addRow(Norm);
  WF->addRow(Adjust);

  auto* Grid = new QGridLayout(this);
  Grid->addWidget(Binaural, 0, 0);
  Grid->addWidget(BFormat, 0, 1);
  Grid->addWidget(Surround, 1, 0);
  Grid->addWidget(Wave, 1, 1);
  resize(820, 640);

  connect(HRTFTypeComboBox, &QComboBox::activated, this, [this] { HRTFTypeComboBoxChange(); });
  connect(HeadphoneComboBox, &QComboBox::activated, this, [this] { HeadphoneComboBoxChange(); });
  connect(FilterSpeedButton, &QToolButton::clicked, this, [this] { OpenFilterDesign(); });
  connect(ApplyFFTNormalizationCheckBox, &QCheckBox::toggled, this, [this] { ColourFFTNormalizationLabel(); });
  connect(DefineRig, &QPushButton::clicked, this, [this] { DefineSpeakerRig(); });
  // Replaces the whole working copy, speakers included, by the program defaults. The room keeps
  // its own rig until the settings are stored.
  connect(Defaults, &QPushButton::clicked, this, [this] {
    TempSurroundSound = SetupParameters.AuralisationSetup.SurroundSound;
    ShowSurroundSettings();
  });
  // Unlike the other edits in this window, this one is written to the set-up file at once and does
  // not wait for closing. Any answer but yes leaves the defaults alone.
  connect(MakeDefaults, &QPushButton::clicked, this, [this] {
    if (ShowMessageDlg("Make these surround settings the defaults of Telvo?", TMsgDlgType::mtConfirmation,
                       mbYesNo) != mrYes)
      return;
    // Level and check marks come from the controls, because TempSurroundSound is not updated while
    // the user edits them; only the speakers and their number are current in the working copy.
    TSurroundSound& D = SetupParameters.AuralisationSetup.SurroundSound;
    D.WavWavSurroundAttenuationIndB = static_cast<float>(WavWavSurroundAttenuationAdvSpinEdita->Value());
    D.DoSurroundDelayCompensation = CompensateSpeakerDelaysCheckBox->isChecked();
    D.DoParametrization = ParametrisationCheckBox->isChecked();
    std::copy(std::begin(TempSurroundSound.Speakers), std::end(TempSurroundSound.Speakers), std::begin(D.Speakers));
    D.NumberOfSpeakers = TempSurroundSound.NumberOfSpeakers;
    WriteSetupFile();
  });
  connect(FromFile, &QPushButton::clicked, this, [this] { GetSpeakerRigFromFile(); });
  connect(ToFile, &QPushButton::clicked, this, [this] { SaveSpeakerRig(); });
  connect(Adjust, &QPushButton::clicked, this, [this] { AdjustRecordingLevels(); });

  // The banks are listed first because LoadSettings returns at once without a room, and the list
  // should be filled even then.
  FillHRTFList();
  LoadSettings();
}

TAuralisationSetupForm::~TAuralisationSetupForm() = default;

// Selects Text and adds it at the end if the list lacks it, so a stored name stays visible and is
// read back by Settings even when its file is gone. The empty text counts as an entry like any
// other.
void TAuralisationSetupForm::SelectText(QComboBox* Box, const std::string& Text) {
  const QString T = QString::fromStdString(Text);
  int I = Box->findText(T);
  if (I < 0) {
    Box->addItem(T);
    I = Box->count() - 1;
  }
  Box->setCurrentIndex(I);
}

// Lists the banks anew. The current name is saved before clear() discards it and is put back
// afterwards, even if its file has vanished. With no name to restore, Qt makes the first bank
// added to the empty list the current one.
void TAuralisationSetupForm::FillHRTFList() {
  const QString Current = HRTFTypeComboBox->currentText();
  HRTFTypeComboBox->clear();
  for (const std::string& N : ListHRTFBanks(SetupStrings.DefaultDummyHeadAndHeadPhonesDir))
    HRTFTypeComboBox->addItem(QString::fromStdString(N));
  if (!Current.isEmpty()) SelectText(HRTFTypeComboBox, Current.toStdString());
}

// Lists the headphone filters anew for the sample rate of the chosen bank. The empty entry for no
// filter always goes in first, and HRTFTypeComboBoxChange counts on finding it at index 0. With a
// missing bank only that entry and the previous choice remain.
void TAuralisationSetupForm::FillHeadphoneList() {
  const std::string Bank = HRTFBankFileName(HRTFTypeComboBox->currentText().toStdString());
  const QString Current = HeadphoneComboBox->currentText();
  HeadphoneComboBox->clear();
  HeadphoneComboBox->addItem(QString());
  if (platform::FileExistsCI(Bank))
    for (const std::string& N : ListHeadphoneFilters(SetupStrings.DefaultDummyHeadAndHeadPhonesDir,
                                                     GetFilteredHRTFSampleRate(platform::ResolveFileName(Bank))))
      HeadphoneComboBox->addItem(QString::fromStdString(N));
  SelectText(HeadphoneComboBox, Current.toStdString());
}

// Shows the stored settings. Without a room the controls keep the state the constructor gave them.
// Calling it again discards edits that are not stored yet.
void TAuralisationSetupForm::LoadSettings() {
  if (RoomSetup == nullptr) return;
  const TAuralisationSetup& A = RoomSetup->AuralisationSetup;
  SelectText(HRTFTypeComboBox, RunStrings.HRTFFile);
  // Needs the bank selected just before, since its sample rate determines the list. The stored
  // filter is selected afterwards because the refill only restores what the box showed earlier.
  FillHeadphoneList();
  SelectText(HeadphoneComboBox, RunStrings.HeadPhoneFileName);
  TempSurroundSound = A.SurroundSound;
  BinauralCheckBox->setChecked(A.DoBinaural);
  // Kept for Settings, which falls back on it while no entry is chosen. For example, a stored
  // value of 3 gives index -1 and the placeholder "(method 4)", and Settings returns 3 unchanged.
  StoredPhaseMethod = A.PhaseMethod;
  const int Phase = static_cast<int>(A.PhaseMethod);
  // A method the list does not offer shows as none chosen and stays unless another is picked.
  PhaseTypeComboBox->setPlaceholderText(QStringLiteral("(method %1)").arg(Phase + 1));
  PhaseTypeComboBox->setCurrentIndex(Phase < OfferedPhaseMethods ? Phase : -1);
  BinauralDCFilterCheckBox->setChecked(A.BinauralDCFilter);
  WavWavBinauralAttenuationAdvSpinEdit->SetValue(A.WavWavBinauralAttenuationIndB);
  DoBFormatCheckBox->setChecked(A.DoBFormat);
  AmbisonicsEncodingComboBox->setCurrentIndex(static_cast<int>(A.BFormatEncoding));
  BformatSampleRateAdvSpinEdit->SetValue(A.BFormatSamplerate);
  BFormatAStopAdvSpinEdit->SetValue(A.BFormatAStop);
  BFormatAPassAdvSpinEdit->SetValue(A.BFormatAPass);
  BForamtBandOverLapAdvSpinEdit->SetValue(A.BFormatBandOverlapInPercent);
  BFormatDCFilterCheckBox->setChecked(A.BFormatDCFilter);
  WavWavBFormatAttenuationAdvSpinEdit->SetValue(A.WavWavBFormatAttenuationIndB);
  DoSurroundDecodingCheckBox->setChecked(A.DoSurroundDecoding);
  ShowSurroundSettings();
  WaveFormatComboBox->setCurrentIndex(static_cast<int>(A.WaveOutFormat));
  ApplyDitherCheckBox->setChecked(A.ApplyDither);
  ApplyFFTNormalizationCheckBox->setChecked(A.ApplyFFTNormalization);
  // Called explicitly because toggled fires only when the state changes: a box that was unchecked
  // and stays unchecked would otherwise leave the label without its mark.
  ColourFFTNormalizationLabel();
  // Only marks the bank. The stored headphone filter is not compared with the bank's sample rate
  // here; that happens when the user picks a bank.
  HRTFTypeComboBox->setStyleSheet(
      platform::FileExistsCI(HRTFBankFileName(RunStrings.HRTFFile)) ? QString() : InvalidStyle());
  HeadphoneComboBoxChange();
}

// Copies the level and the two check marks from the working copy to the controls. The speakers
// have no control in this window, so they are seen only in the dialog of DefineSpeakerRig.
void TAuralisationSetupForm::ShowSurroundSettings() {
  WavWavSurroundAttenuationAdvSpinEdita->SetValue(TempSurroundSound.WavWavSurroundAttenuationIndB);
  CompensateSpeakerDelaysCheckBox->setChecked(TempSurroundSound.DoSurroundDelayCompensation);
  ParametrisationCheckBox->setChecked(TempSurroundSound.DoParametrization);
}

// Starts from the room's stored set-up, or from a default one without a room, and overwrites what
// the controls cover; fields without a control thus keep their stored values. The result is a
// copy, so calling this changes nothing in the room.
TAuralisationSettings TAuralisationSetupForm::Settings() {
  TAuralisationSettings S{RoomSetup != nullptr ? RoomSetup->AuralisationSetup : TAuralisationSetup{}, RunStrings};
  TAuralisationSetup& A = S.Setup;
  S.Run.HRTFFile = HRTFTypeComboBox->currentText().toStdString();
  S.Run.HeadPhoneFileName = HeadphoneComboBox->currentText().toStdString();
  A.DoBinaural = BinauralCheckBox->isChecked();
  const int Phase = PhaseTypeComboBox->currentIndex();
  A.PhaseMethod = Phase >= 0 ? static_cast<TAuralisationPhaseMethod>(Phase) : StoredPhaseMethod;
  A.BinauralDCFilter = BinauralDCFilterCheckBox->isChecked();
  A.WavWavBinauralAttenuationIndB = Level(playBinaural);
  A.DoBFormat = DoBFormatCheckBox->isChecked();
  // An empty selection has index -1, which is no valid enum value; max turns it into the first
  // entry. The wave format below is treated the same way.
  A.BFormatEncoding = static_cast<TBFormatEncoding>(std::max(AmbisonicsEncodingComboBox->currentIndex(), 0));
  A.BFormatSamplerate = static_cast<int32_t>(BformatSampleRateAdvSpinEdit->Value());
  A.BFormatAStop = static_cast<float>(BFormatAStopAdvSpinEdit->Value());
  A.BFormatAPass = static_cast<float>(BFormatAPassAdvSpinEdit->Value());
  A.BFormatBandOverlapInPercent = static_cast<int32_t>(BForamtBandOverLapAdvSpinEdit->Value());
  A.BFormatDCFilter = BFormatDCFilterCheckBox->isChecked();
  A.WavWavBFormatAttenuationIndB = Level(playBFormat);
  A.DoSurroundDecoding = DoSurroundDecodingCheckBox->isChecked();
  TSurroundSound& R = A.SurroundSound;
  // Only the fields edited here are replaced one by one, so anything else in the room's surround
  // record survives.
  std::copy(std::begin(TempSurroundSound.Speakers), std::end(TempSurroundSound.Speakers), std::begin(R.Speakers));
  R.NumberOfSpeakers = TempSurroundSound.NumberOfSpeakers;
  R.DoSurroundDelayCompensation = CompensateSpeakerDelaysCheckBox->isChecked();
  R.DoParametrization = ParametrisationCheckBox->isChecked();
  R.WavWavSurroundAttenuationIndB = Level(playSurRound);
  A.WaveOutFormat = static_cast<TTelvoWaveFormat>(std::max(WaveFormatComboBox->currentIndex(), 0));
  A.ApplyDither = ApplyDitherCheckBox->isChecked();
  A.ApplyFFTNormalization = ApplyFFTNormalizationCheckBox->isChecked();
  return S;
}

// Runs after the user picks a bank. A missing bank file is marked and everything else stays
// untouched, the headphone choice included.
void TAuralisationSetupForm::HRTFTypeComboBoxChange() {
  const std::string Bank = HRTFBankFileName(HRTFTypeComboBox->currentText().toStdString());
  if (!platform::FileExistsCI(Bank)) {
    HRTFTypeComboBox->setStyleSheet(InvalidStyle());
    return;
  }
  HRTFTypeComboBox->setStyleSheet(QString());
  // A headphone filter must have the sample rate of the bank. With a 48000 Hz bank, a 44100 Hz
  // filter is replaced by the empty entry at index 0. This has to precede FillHeadphoneList, which
  // restores the current name and would otherwise add the unsuitable filter to the new list again.
  const std::string Phones = HeadphoneFilterFileName(HeadphoneComboBox->currentText().toStdString());
  if (!HeadphoneComboBox->currentText().isEmpty() && platform::FileExistsCI(Phones) &&
      GetWaveFileSampleRate(platform::ResolveFileName(Phones)) !=
          GetFilteredHRTFSampleRate(platform::ResolveFileName(Bank)))
    HeadphoneComboBox->setCurrentIndex(0);
  FillHeadphoneList();
  HeadphoneComboBoxChange();
}

// Marks a named filter whose file is missing and shows the design button only for an existing one.
// Code that selects a filter by itself must call this, as the selection alone does not.
void TAuralisationSetupForm::HeadphoneComboBoxChange() {
  const QString Name = HeadphoneComboBox->currentText();
  const bool Exists = !Name.isEmpty() && platform::FileExistsCI(HeadphoneFilterFileName(Name.toStdString()));
  // An empty choice (no headphone filter) is allowed.
  HeadphoneComboBox->setStyleSheet(Exists || Name.isEmpty() ? QString() : InvalidStyle());
  FilterSpeedButton->setVisible(Exists);
}

void TAuralisationSetupForm::ColourFFTNormalizationLabel() {
  ApplyFFTNormalizationLabel->setStyleSheet(ApplyFFTNormalizationCheckBox->isChecked() ? QString() : InvalidStyle());
}

// Edits the speakers in a modal dialog that lives on the stack. SpeakerFormHandle lets closeEvent
// reach the dialog while it is open, and being a QPointer it becomes null by itself when the
// dialog is destroyed.
void TAuralisationSetupForm::DefineSpeakerRig() {
  TSpeakerForm Form(this);
  SpeakerFormHandle = &Form;
  Form.SetSpeakers(TempSurroundSound.Speakers, TempSurroundSound.NumberOfSpeakers);
  if (RunSpeakerForm) {
    RunSpeakerForm(Form);
    // No exec() has run on this path, so done() finishes the dialog with the accepted result.
    Form.done(QDialog::Accepted);
  } else {
    Form.exec();
  }
}

// Reads a rig file into the working copy, not into the room. An empty name means the choice was
// cancelled, and no file is read.
void TAuralisationSetupForm::GetSpeakerRigFromFile() {
  const std::string Name =
      AskRigFile ? AskRigFile(this, false)
                 : QFileDialog::getOpenFileName(this, QStringLiteral("Get speaker rig from file"),
                                                QString::fromStdString(DefaultFolder()),
                                                QStringLiteral("Speaker rig (*.SurroundSound)"))
                       .toStdString();
  if (!Name.empty()) {
    const std::string Error = ReadSpeakerRigFile(Name, TempSurroundSound);
    if (!Error.empty()) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
  }
  ShowSurroundSettings();
}

// The file is written from the room's set-up, not from the controls, so the settings have to be
// stored there first. Answering no or cancel therefore writes no rig file either. The window stays
// open in each case.
void TAuralisationSetupForm::SaveSpeakerRig() {
  const std::string Name =
      AskRigFile ? AskRigFile(this, true)
                 : QFileDialog::getSaveFileName(this, QStringLiteral("Save Speaker rig to file"),
                                                QString::fromStdString(DefaultFolder()),
                                                QStringLiteral("Speaker rig (*.SurroundSound)"))
                       .toStdString();
  if (Name.empty()) return;
  // Storing the settings makes results stale as closing does: they go after the same question.
  if (ConfirmAndSaveSettings() != mrYes || RoomSetup == nullptr) return;
  try {
    WriteSpeakerRigFile(Name, RoomSetup->AuralisationSetup.SurroundSound);
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
}

// Mode indexes the array directly and is not checked, so it must be 0 to 2. The order has to match
// TPlayBackMode: binaural, B-format, surround.
TQzrSpinEdit* TAuralisationSetupForm::LevelEdit(int Mode) const {
  TQzrSpinEdit* const Levels[] = {WavWavBinauralAttenuationAdvSpinEdit, WavWavBFormatAttenuationAdvSpinEdit,
                                  WavWavSurroundAttenuationAdvSpinEdita};
  return Levels[Mode];
}

// Returns the unrounded adjusted level as long as the field is within one display step of it,
// otherwise the field's value. With two decimals the step is 0.01: an adjusted -12.3456 shown as
// -12.35 differs by 0.0044 and comes back as -12.3456, while a typed -12.40 differs by 0.0544 and
// is returned as typed.
float TAuralisationSetupForm::Level(int Mode) {
  TQzrSpinEdit* E = LevelEdit(Mode);
  const double Shown = E->Value();
  const std::optional<float>& A = AdjustedLevels[static_cast<size_t>(Mode)];
  const double Step = std::pow(10.0, -E->Precision());
  return A && std::abs(Shown - *A) <= Step ? *A : static_cast<float>(Shown);
}

// Works once per window, and only if auralisation lists exist. Each mode's shown level goes in and
// is replaced by the adjusted one; a mode for which AdjustRecordingLevel returns false keeps its
// field and gets no entry in AdjustedLevels.
void TAuralisationSetupForm::AdjustRecordingLevels() {
  if (RecLevelsAdjusted || AuralisationLists == nullptr) return;
  for (int M = 0; M < PlayBackModeCount; ++M) {
    float Level = static_cast<float>(LevelEdit(M)->Value());
    if (!AdjustRecordingLevel(*AuralisationLists, static_cast<TPlayBackMode>(M), Level)) continue;
    AdjustedLevels[static_cast<size_t>(M)] = Level;
    LevelEdit(M)->SetValue(Level);
  }
  // Blocks a second run and is also passed on when the settings are confirmed. It is set even if
  // no mode was changed.
  RecLevelsAdjusted = true;
}

// Opens the designer for the selected filter without blocking this window. The file is checked
// again because it may have disappeared since the button was shown.
void TAuralisationSetupForm::OpenFilterDesign() {
  const std::string File = HeadphoneFilterFileName(HeadphoneComboBox->currentText().toStdString());
  if (!platform::FileExistsCI(File)) return;
  // Owned by this window as its parent, while the Window flag makes it appear as a separate
  // window.
  auto* Designer = new THeadphoneEQForm(this);
  Designer->setWindowFlag(Qt::Window);
  // The callback holds a QPointer instead of a bare this, so a call after this window is destroyed
  // does nothing.
  Designer->FInverseFileCreated = [Self = QPointer<TAuralisationSetupForm>(this)](const std::string& Name) {
    if (Self) Self->InverseFilterCreated(Name);
  };
  // Loading comes before show(), so a file that cannot be read never brings up an empty designer.
  // The designer is deleted here at once, since it would otherwise live on unseen until its parent
  // goes.
  try {
    Designer->loadWaveFileAndSettings(SaveFile_asInvEx, platform::ResolveFileName(File), this);
  } catch (const Exception& E) {
    delete Designer;
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  Designer->show();
}

// The box holds bare file names, which HeadphoneFilterFileName turns into paths, so the folder is
// cut off: "Filters/Phones.wav" becomes "Phones.wav". SelectText adds the new name if the list
// does not have it yet.
void TAuralisationSetupForm::InverseFilterCreated(const std::string& FileName) {
  SelectText(HeadphoneComboBox, fs::path(FileName).filename().string());
  HeadphoneComboBoxChange();
}

// S is a local copy that the call may alter, for instance by replacing names of missing files. The
// lambda lets the called function bring this window to the front.
int TAuralisationSetupForm::ConfirmAndSaveSettings() {
  TAuralisationSettings S = Settings();
  const int Answer = ConfirmAndSaveAuralisationSettings(S, RecLevelsAdjusted, [this] { raise(); });
  // The fallbacks of missing files show.
  SelectText(HRTFTypeComboBox, S.Run.HRTFFile);
  SelectText(HeadphoneComboBox, S.Run.HeadPhoneFileName);
  return Answer;
}

// Asks before closing. Only cancel keeps the window open; yes and no both let it go, and the job
// forms are refreshed after either.
void TAuralisationSetupForm::closeEvent(QCloseEvent* Event) {
  // Once a close has been accepted, later close events pass without a second question or another
  // save.
  if (Closed) {
    Event->accept();
    return;
  }
  // An open rig dialog is closed first, so it is not left up while the settings are read and the
  // question is asked.
  if (SpeakerFormHandle) SpeakerFormHandle->close();
  if (ConfirmAndSaveSettings() == mrCancel) {
    Event->ignore();
    return;
  }
  Closed = true;
  Event->accept();
  RefreshJobForms();
}

}  // namespace telvo
