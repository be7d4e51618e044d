/*
 * Lets the user choose a signal, an output folder, an HRTF set, a headphone filter and a listener
 * orientation, and plays the signal, the response or their convolution. The widgets hold the
 * choices; UpdateEngine copies them one way into Engine, which does the calculation. Changes of
 * set, headphone, folder or angle call Engine.Invalidate before UpdateEngine. A gauge click only
 * sets the spin box, whose change signal then moves the needle and updates the engine. Lists are
 * refilled with their signals blocked, so that a refill does not look like a choice by the user.
 */
#include "measurement/ui/ShowWaveConvolutionFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/WavePlayer.h"
#include "auralisation/AuralisationSetupChanges.h"
#include "auralisation/HRTFFiles.h"
#include "auralisation/ui/HeadphoneEQForm.h"
#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/DropDownComboBox.h"
#include "core/ui/UiHelpers.h"
#include "platform/NaturalCompare.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/ExternalPrograms.h"
#include "setup/ProgramSetup.h"

namespace telvo {
namespace fs = std::filesystem;

// ---- gauge ----------------------------------------------------------------------------------------

TAngleGauge::TAngleGauge(bool FullCircle, QWidget* Parent) : QWidget(Parent), FFull(FullCircle) {
  setFixedSize(64, 64);
}

void TAngleGauge::SetAngle(double Degrees) {
  FAngle = Degrees;
  update();
}

void TAngleGauge::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  const QRectF R = QRectF(rect()).adjusted(4, 4, -4, -4);
  P.setPen(QPen(Qt::darkGray, 2));
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 0 to 180
  // * 16 draws the upper half.
  if (FFull) P.drawEllipse(R);
  else P.drawArc(R, 0, 180 * 16);
  const QPointF C = R.center();
  // With the fixed size of 64 the rectangle is 56 wide, so the needle is 56 / 2 - 2 = 26 pixels
  // long and ends just inside the rim.
  const double L = R.width() / 2 - 2;
  P.setPen(QPen(Qt::red, 2));
  P.drawLine(C, C + L * NeedleDirection());
}

QPointF TAngleGauge::NeedleDirection() const {
  // The needle points where a click sets the angle (screen y downwards). Azimuth: a click's
  // angle is atan2(y, x) + 180, so 0 lies to the left and +90 at the top. Elevation: the upper
  // half circle, +90 to the left, 0 at the top, -90 to the right.
  const double A = FAngle * M_PI / 180;
  // At 90 degrees this is cos(-90) = 0 and sin(-90) = -1, a needle pointing straight up. It must
  // stay the inverse of the formula in AzimuthGaugeClick, or the needle would jump away from the
  // clicked point.
  if (FFull) return {std::cos(A - M_PI), std::sin(A - M_PI)};
  return {-std::sin(A), -std::cos(A)};
}

void TAngleGauge::mousePressEvent(QMouseEvent* Event) {
  const QPointF C = QRectF(rect()).center();
  // The offset is taken from the centre with y growing downwards, the same convention that both
  // gauge click handlers use in their atan2 calls.
  emit Clicked(Event->position().x() - C.x(), Event->position().y() - C.y());
}

// ---- frame ----------------------------------------------------------------------------------------

namespace {
// Removes all trailing separators of either kind, so "Signals//" becomes "Signals". A path made of
// separators alone becomes empty.
std::string Stripped(const std::string& S) {
  std::string R = S;
  while (!R.empty() && (R.back() == '/' || R.back() == '\\')) R.pop_back();
  return R;
}
}  // namespace

TShowWaveConvolutionFrame::TShowWaveConvolutionFrame(QWidget* Parent) : QWidget(Parent) {
  auto* Layout = new QVBoxLayout(this);
  InputGroup = new QGroupBox(QStringLiteral("Input signal"));
  auto* IL = new QFormLayout(InputGroup);
  PathComboBox = new QComboBox;
  FileComboBox = new QComboBox;
  IL->addRow(QStringLiteral("Signal source /directory"), PathComboBox);
  IL->addRow(QStringLiteral("Signal file"), FileComboBox);
  Layout->addWidget(InputGroup);

  ConvolutionGroup = new QGroupBox(QStringLiteral("Convolution"));
  auto* CL = new QVBoxLayout(ConvolutionGroup);
  auto* FolderRow = new QHBoxLayout;
  WaveFileFolderCombo = new QComboBox;
  WaveFileFolderCombo->setObjectName(QStringLiteral("WaveFileFolderCombo"));
  FolderButton = new QToolButton;
  FolderButton->setText(QStringLiteral("..."));
  FolderRow->addWidget(new QLabel(QStringLiteral("Wave file output folder ")));
  FolderRow->addWidget(WaveFileFolderCombo, 1);
  FolderRow->addWidget(FolderButton);
  CL->addLayout(FolderRow);
  auto* Buttons = new QHBoxLayout;
  PlayInputButton = new QPushButton(QStringLiteral("Play Input Signal"));
  PlayConvolutionButton = new QPushButton(QStringLiteral("Play Convolution"));
  PlayResponseButton = new QPushButton(QStringLiteral("Play impulse response"));
  Buttons->addWidget(PlayInputButton);
  Buttons->addWidget(PlayConvolutionButton);
  Buttons->addWidget(PlayResponseButton);
  CL->addLayout(Buttons);
  Layout->addWidget(ConvolutionGroup);

  BinauralGroup = new QGroupBox(QStringLiteral("Binaural syntesis"));
  auto* BL = new QFormLayout(BinauralGroup);
  // Both lists are read from the folder again each time they drop down, as in the auralisation
  // set-up: sets and headphone filters may have been made there meanwhile.
  auto* Sets = new TDropDownComboBox;
  Sets->OnDropDown = [this] { ListHRTFs(); };
  HRTFTypeComboBox = Sets;
  auto* Headphones = new TDropDownComboBox;
  // The headphone list depends on the sample rate of the chosen set. When that set's file is gone
  // the list is left as it is instead of being emptied.
  Headphones->OnDropDown = [this] {
    if (fs::exists(PlainHRTFFile())) ListHeadphones();
  };
  HeadphoneComboBox = Headphones;
  FilterDesignButton = new QPushButton(QStringLiteral("Headphone filter design"));
  auto* HRow = new QHBoxLayout;
  HRow->addWidget(HeadphoneComboBox, 1);
  HRow->addWidget(FilterDesignButton);
  BL->addRow(QStringLiteral("HRTF"), HRTFTypeComboBox);
  BL->addRow(QStringLiteral("Headphone"), HRow);
  Layout->addWidget(BinauralGroup);

  OrientationGroup = new QGroupBox(QStringLiteral("Listener orientation"));
  auto* OL = new QGridLayout(OrientationGroup);
  AzimuthSpinEdit = new QDoubleSpinBox;
  AzimuthSpinEdit->setRange(-180, 180);
  AzimuthSpinEdit->setDecimals(0);
  AzimuthSpinEdit->setSingleStep(1);
  ElevationSpinEdit = new QDoubleSpinBox;
  ElevationSpinEdit->setRange(-90, 90);
  ElevationSpinEdit->setDecimals(0);
  ElevationSpinEdit->setSingleStep(1);
  AzimuthGauge = new TAngleGauge(true);
  ElevationGauge = new TAngleGauge(false);
  AlignButton = new QPushButton(QStringLiteral("Align angles to front (0,0)"));
  // Has no caption and stays hidden until PlayResponse learns the original orientation from the
  // engine.
  DirectSoundButton = new QPushButton;
  DirectSoundButton->hide();
  OL->addWidget(new QLabel(QStringLiteral("Azimuth")), 0, 0);
  OL->addWidget(AzimuthSpinEdit, 0, 1);
  OL->addWidget(AzimuthGauge, 0, 2);
  OL->addWidget(new QLabel(QStringLiteral("Elevation (degrees)")), 1, 0);
  OL->addWidget(ElevationSpinEdit, 1, 1);
  OL->addWidget(ElevationGauge, 1, 2);
  OL->addWidget(AlignButton, 2, 0, 1, 2);
  OL->addWidget(DirectSoundButton, 3, 0, 1, 3);
  Layout->addWidget(OrientationGroup);
  Layout->addStretch(1);

  // Headphone and HRTF: the room's run strings when their files exist, else the set-up's.
  ListHRTFs();
  // A name that is not in the list leaves the selection untouched, so the calls below can be
  // chained from the weakest preference to the strongest.
  auto Choose = [](QComboBox* Combo, const std::string& Name) {
    const int I = Combo->findText(QString::fromStdString(Name));
    if (I >= 0) Combo->setCurrentIndex(I);
  };
  const std::string RoomHRTF = RoomAssigned ? RunStrings.HRTFFile : std::string();
  const std::string RoomPhone = RoomAssigned ? RunStrings.HeadPhoneFileName : std::string();
  // The set-up's choice goes first and the room's second, so the room wins where its set is listed
  // and the set-up remains the fallback. The set must be settled before ListHeadphones runs,
  // because that filters by the set's rate.
  Choose(HRTFTypeComboBox, fs::path(PlainHRTFNameOf(SetupStrings.HRTFFile)).stem().string());
  if (!RoomHRTF.empty()) Choose(HRTFTypeComboBox, fs::path(PlainHRTFNameOf(RoomHRTF)).stem().string());
  // The headphone filters at the chosen set's rate.
  ListHeadphones();
  Choose(HeadphoneComboBox, SetupStrings.HeadPhoneFileName);
  if (!RoomPhone.empty()) Choose(HeadphoneComboBox, RoomPhone);
  ListSignalFolders();
  // The output-folder history, newest first; folders gone are dropped and the temporary folder
  // is chosen.
  const std::string Temp = PerUserTemporaryFolder();
  QSettings Ini(QString::fromStdString(IniFileName()), QSettings::IniFormat);
  const QStringList History = Ini.value(QStringLiteral("WaveFileFolderCombo/Folders")).toStringList();
  // Folders that no longer exist and repeated ones are skipped, and at most 12 are taken over, the
  // same limit that SaveFolderHistory applies.
  for (const QString& F : History)
    if (fs::is_directory(F.toStdString()) && WaveFileFolderCombo->findText(F) < 0 &&
        WaveFileFolderCombo->count() < 12)
      WaveFileFolderCombo->addItem(F);
  SelectComboText(QString::fromStdString(Temp), WaveFileFolderCombo, true);
  Engine.OutputFolder = Temp;

  // The connections are made after the lists are filled, so the start-up choices trigger none of
  // these handlers. The UpdateEngine call at the end of the constructor passes them on together.
  connect(PathComboBox, &QComboBox::currentIndexChanged, this, [this] { ListSignalFiles(); });
  connect(FileComboBox, &QComboBox::currentIndexChanged, this, [this] { UpdateEngine(); });
  // Another set: a chosen headphone filter of another rate no longer fits it.
  connect(HRTFTypeComboBox, &QComboBox::currentIndexChanged, this, [this] {
    const std::string Set = PlainHRTFFile();
    const std::string Phone = HeadphoneComboBox->currentText().isEmpty()
                                  ? std::string()
                                  : (fs::path(Stripped(SetupStrings.DefaultDummyHeadAndHeadPhonesDir)) /
                                     HeadphoneComboBox->currentText().toStdString()).string();
    // Both files must exist before their rates are read and compared. Entry 0 is the empty one
    // that ListHeadphones puts first, meaning no headphone filter.
    if (fs::exists(Set) && !Phone.empty() && fs::exists(Phone) &&
        GetWaveFileSampleRate(Phone) != GetPlainHRTFSampleRate(Set))
      HeadphoneComboBox->setCurrentIndex(0);
  });
  for (QComboBox* C : {HRTFTypeComboBox, HeadphoneComboBox, WaveFileFolderCombo})
    connect(C, &QComboBox::currentIndexChanged, this, [this] {
      Engine.Invalidate();
      UpdateEngine();
    });
  // A sound still playing belongs to the old orientation, so it is stopped as soon as the angle
  // changes. The elevation handler below does the same.
  connect(AzimuthSpinEdit, &QDoubleSpinBox::valueChanged, this, [this](double V) {
    Engine.Invalidate();
    StopExternalPlayer();
    AzimuthGauge->SetAngle(V);
    UpdateEngine();
  });
  connect(ElevationSpinEdit, &QDoubleSpinBox::valueChanged, this, [this](double V) {
    Engine.Invalidate();
    StopExternalPlayer();
    ElevationGauge->SetAngle(V);
    UpdateEngine();
  });
  connect(AzimuthGauge, &TAngleGauge::Clicked, this, &TShowWaveConvolutionFrame::AzimuthGaugeClick);
  connect(ElevationGauge, &TAngleGauge::Clicked, this, &TShowWaveConvolutionFrame::ElevationGaugeClick);
  connect(AlignButton, &QPushButton::clicked, this, [this] {
    AzimuthSpinEdit->setValue(0);
    ElevationSpinEdit->setValue(0);
  });
  // Setting the spin boxes is enough: their change signals turn the gauges and update the engine.
  // A box that already has the value sends no signal, and nothing needs updating for it.
  connect(DirectSoundButton, &QPushButton::clicked, this, [this] {
    AzimuthSpinEdit->setValue(Engine.OriginalAzimuth);
    ElevationSpinEdit->setValue(Engine.OriginalElevation);
  });
  connect(FolderButton, &QToolButton::clicked, this, [this] {
    const QString F = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Locate: Wave file output folder "), WaveFileFolderCombo->currentText());
    if (!F.isEmpty()) SelectComboText(F, WaveFileFolderCombo, true);
  });
  connect(FilterDesignButton, &QPushButton::clicked, this, [this] {
    // The designer saves the chosen headphone file's inverse filter; the new name comes back.
    if (Engine.HeadphoneFile.empty() || !fs::exists(Engine.HeadphoneFile)) return;
    auto* Designer = new THeadphoneEQForm(this);
    Designer->setWindowFlag(Qt::Window);
    Designer->FInverseFileCreated = [Self = QPointer<TShowWaveConvolutionFrame>(this)](const std::string& N) {
      if (Self) Self->InverseFilterCreated(N);
    };
    try {
      Designer->loadWaveFileAndSettings(SaveFile_asInvEx, Engine.HeadphoneFile, this);
    } catch (const Exception& E) {
      // It was never shown, so it is deleted here instead of lingering as a hidden child until the
      // frame goes.
      delete Designer;
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
      return;
    }
    Designer->show();
  });
  connect(PlayInputButton, &QPushButton::clicked, this, [this] { PlayInputSignal(); });
  connect(PlayResponseButton, &QPushButton::clicked, this, [this] { PlayResponse(false); });
  connect(PlayConvolutionButton, &QPushButton::clicked, this, [this] { PlayResponse(true); });
  AzimuthGauge->SetAngle(0);
  ElevationGauge->SetAngle(0);
  UpdateEngine();
  resize(width(), 307);
}

// The combo box can still be read here, because child widgets are destroyed later, in the
// destructor of the QWidget base.
TShowWaveConvolutionFrame::~TShowWaveConvolutionFrame() { SaveFolderHistory(); }

std::string TShowWaveConvolutionFrame::IniFileName() const {
  return (fs::path(PerUserTemporaryFolder()) / "TShowWaveConvolutionFrame.iniTelvo").string();
}

void TShowWaveConvolutionFrame::SaveFolderHistory() const {
  QStringList Folders;
  // The chosen folder first.
  Folders << WaveFileFolderCombo->currentText();
  for (int i = 0; i < WaveFileFolderCombo->count() && Folders.size() < 12; ++i)
    if (!Folders.contains(WaveFileFolderCombo->itemText(i))) Folders << WaveFileFolderCombo->itemText(i);
  QSettings Ini(QString::fromStdString(IniFileName()), QSettings::IniFormat);
  Ini.setValue(QStringLiteral("WaveFileFolderCombo/Folders"), Folders);
}

namespace {

// Signal folders and files in the order a file manager shows them ("Take2" before "Take10").
bool NaturalLess(const std::string& A, const std::string& B) {
  return platform::CompareNatural(A, B) < 0;
}

}  // namespace

void TShowWaveConvolutionFrame::ListSignalFolders() {
  // Signals are blocked because each clear and insertion could change the current index and list
  // the files again. ListSignalFiles is called once at the end instead.
  PathComboBox->blockSignals(true);
  PathComboBox->clear();
  // The positions matter: entry 0 is empty, entry 1 is the root, and sub-folders start at 2.
  // ListSignalFiles and UpdateEngine take the text as a path only for an index above 1.
  PathComboBox->addItem(QString());
  PathComboBox->addItem(QStringLiteral("\\..root directory..\\"));
  const std::string Root = Stripped(SetupStrings.DefaultWaveSignalDir);
  std::error_code Ec;
  std::vector<std::string> Sub;
  // The error-code forms of the calls are used so that a missing or unreadable folder does not
  // throw. Without a root folder the two fixed entries are all that is listed.
  if (!Root.empty() && fs::is_directory(Root, Ec))
    for (auto It = fs::recursive_directory_iterator(Root, Ec); !Ec && It != fs::recursive_directory_iterator(); It.increment(Ec))
      if (It->is_directory()) {
        bool HasWave = false;
        for (const auto& F : fs::directory_iterator(It->path(), Ec))
          if (F.is_regular_file() && AsciiUpperCase(F.path().extension().string()) == ".WAV") HasWave = true;
        // Only folders that directly contain a wave file are listed; deeper ones are visited by
        // the recursion in their own right. Below a root S, the folder S/Music/Take2 appears as
        // "Music/Take2/".
        if (HasWave) Sub.push_back(fs::relative(It->path(), Root).generic_string() + "/");
      }
  std::sort(Sub.begin(), Sub.end(), NaturalLess);
  for (const std::string& S : Sub) PathComboBox->addItem(QString::fromStdString(S));
  PathComboBox->setCurrentIndex(1);
  PathComboBox->blockSignals(false);
  ListSignalFiles();
}

void TShowWaveConvolutionFrame::ListSignalFiles() {
  FileComboBox->blockSignals(true);
  FileComboBox->clear();
  FileComboBox->setVisible(PathComboBox->currentIndex() != 0);
  const std::string Root = Stripped(SetupStrings.DefaultWaveSignalDir);
  const std::string Sub = PathComboBox->currentIndex() > 1 ? PathComboBox->currentText().toStdString() : "";
  std::vector<std::string> Names;
  std::error_code Ec;
  // The extension is compared without regard to case and then left out of the list. UpdateEngine
  // therefore stores a name without extension, and PlayInputSignal adds ".wav" again.
  for (const auto& F : fs::directory_iterator(fs::path(Root) / Sub, Ec))
    if (F.is_regular_file() && AsciiUpperCase(F.path().extension().string()) == ".WAV")
      Names.push_back(F.path().stem().string());
  std::sort(Names.begin(), Names.end(), NaturalLess);
  for (const std::string& N : Names) FileComboBox->addItem(QString::fromStdString(N));
  // Index -1 marks an empty folder, for which UpdateEngine gives the engine an empty signal name.
  FileComboBox->setCurrentIndex(Names.empty() ? -1 : 0);
  FileComboBox->blockSignals(false);
  UpdateEngine();
}

// The path is built from the displayed name without a check. With no set selected it is just the
// extension inside the folder, so callers test that the file exists before reading it.
std::string TShowWaveConvolutionFrame::PlainHRTFFile() const {
  return (fs::path(Stripped(SetupStrings.DefaultDummyHeadAndHeadPhonesDir)) /
          (HRTFTypeComboBox->currentText().toStdString() + ".plainhrtf"))
      .string();
}

void TShowWaveConvolutionFrame::ListHRTFs() {
  const QString Current = HRTFTypeComboBox->currentText();
  // Without the blocker, opening the drop-down list would invalidate the engine's result although
  // the user has chosen nothing. The blocker lifts itself when the method ends.
  const QSignalBlocker Quiet(HRTFTypeComboBox);
  HRTFTypeComboBox->clear();
  std::error_code Ec;
  std::vector<std::string> Names;
  for (const auto& F : fs::directory_iterator(Stripped(SetupStrings.DefaultDummyHeadAndHeadPhonesDir), Ec))
    if (F.is_regular_file() && F.path().extension() == ".plainhrtf") Names.push_back(F.path().stem().string());
  std::sort(Names.begin(), Names.end());
  for (const std::string& N : Names) HRTFTypeComboBox->addItem(QString::fromStdString(N));
  if (!Current.isEmpty()) SelectComboText(Current, HRTFTypeComboBox, true);
}

void TShowWaveConvolutionFrame::ListHeadphones() {
  // An empty first entry (no headphone filter), then the filters at the chosen set's rate.
  const QString Current = HeadphoneComboBox->currentText();
  const QSignalBlocker Quiet(HeadphoneComboBox);
  HeadphoneComboBox->clear();
  HeadphoneComboBox->addItem(QString());
  const std::string Set = PlainHRTFFile();
  // When the set's file is missing there is no rate to filter by, and only the empty entry remains
  // before the earlier choice is selected again.
  if (fs::exists(Set))
    for (const std::string& N : ListHeadphoneFilters(SetupStrings.DefaultDummyHeadAndHeadPhonesDir,
                                                     GetPlainHRTFSampleRate(Set)))
      HeadphoneComboBox->addItem(QString::fromStdString(N));
  SelectComboText(Current, HeadphoneComboBox, true);
}

// Copies the state of the controls into the engine without calling Invalidate; handlers whose
// change makes a result outdated do that themselves first.
void TShowWaveConvolutionFrame::UpdateEngine() {
  const std::string Root = Stripped(SetupStrings.DefaultWaveSignalDir);
  const std::string Sub = PathComboBox->currentIndex() > 1 ? PathComboBox->currentText().toStdString() : "";
  // For the root "S", the sub-folder "Take2/" and the file "a" this gives "S/Take2/a", still
  // without the extension.
  Engine.AnechoicFileName = FileComboBox->currentIndex() >= 0
                                ? (fs::path(Root) / Sub / FileComboBox->currentText().toStdString()).string()
                                : std::string();
  Engine.OutputFolder = WaveFileFolderCombo->currentText().toStdString();
  const std::string Dir = Stripped(SetupStrings.DefaultDummyHeadAndHeadPhonesDir);
  Engine.HRTFFile = (fs::path(Dir) / (HRTFTypeComboBox->currentText().toStdString() + ".plainhrtf")).string();
  Engine.HeadphoneFile = HeadphoneComboBox->currentText().isEmpty()
                             ? std::string()
                             : (fs::path(Dir) / HeadphoneComboBox->currentText().toStdString()).string();
  // The spin boxes have no decimals, so the cast cuts nothing off.
  Engine.Azimuth = static_cast<int>(AzimuthSpinEdit->value());
  Engine.Elevation = static_cast<int>(ElevationSpinEdit->value());
  // A missing file shows in the invalid-input colour.
  const QString Bad = SetupParameters.UseYellow ? QStringLiteral("background: lime") : QStringLiteral("background: red");
  HRTFTypeComboBox->setStyleSheet(fs::exists(Engine.HRTFFile) ? QString() : Bad);
  // An empty name means no headphone filter, which is a valid choice and is not coloured.
  HeadphoneComboBox->setStyleSheet(Engine.HeadphoneFile.empty() || fs::exists(Engine.HeadphoneFile) ? QString() : Bad);
}

// The orientation controls are shown only for first-order ambisonics; the HRTF and headphone
// choice is shown for that and for binaural responses, and hidden for the other types.
void TShowWaveConvolutionFrame::SetImpulseResponseType(TMicroPhoneReceiver Type) {
  Engine.SetImpulseResponseType(Type);
  const bool BFormat = Type == mrFirstOrderAmbisonics, Binaural = Type == mrBinaural;
  BinauralGroup->setVisible(BFormat || Binaural);
  BinauralGroup->setEnabled(BFormat || Binaural);
  OrientationGroup->setVisible(BFormat);
  AlignButton->setVisible(BFormat);
  BinauralGroup->setMinimumHeight(BFormat ? 77 : Binaural ? 47 : 0);
  // Measured after the groups have been shown or hidden, since NeededHeight counts only those not
  // hidden. The cap of 640 keeps the frame from demanding more height than that.
  if (BFormat) setMinimumHeight(std::min(640, NeededHeight()));
}

int TShowWaveConvolutionFrame::NeededHeight() const {
  int H = 0;
  // isHidden tells whether a group was hidden explicitly. isVisible would be false for every group
  // while the window is not on the screen yet, and the sum would be 0.
  for (const QGroupBox* G : {InputGroup, ConvolutionGroup, BinauralGroup, OrientationGroup})
    if (!G->isHidden()) H += G->sizeHint().height() + 6;
  return H;
}

void TShowWaveConvolutionFrame::PlayInputSignal() {
  if (!SoundOutputReady(!SetupStrings.WavePlayerString.empty())) return;
  StopExternalPlayer();
  // A player set in the engine takes the place of the normal wave player and gets the same
  // arguments.
  if (Engine.Player) Engine.Player(Engine.AnechoicFileName + ".wav", "Playing Input Signal", "dr");
  else PlayWaveFile(Engine.AnechoicFileName + ".wav", "Playing Input Signal", "dr");
}

void TShowWaveConvolutionFrame::PlayResponse(bool Convolve) {
  // Nothing is worked out for a result nobody can hear.
  if (!SoundOutputReady(!SetupStrings.WavePlayerString.empty())) return;
  // Takes over the state of the controls once more, so the calculation does not depend on a change
  // signal having come through.
  UpdateEngine();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Both buttons are off while the engine works and come back before any message is shown, as does
  // the normal cursor.
  PlayConvolutionButton->setEnabled(false);
  PlayResponseButton->setEnabled(false);
  const TShowWaveConvolution::TOutcome O = Engine.Play(Convolve);
  PlayConvolutionButton->setEnabled(true);
  PlayResponseButton->setEnabled(true);
  QApplication::restoreOverrideCursor();
  // The button gets its caption from the two angles, and its click handler reads the same two
  // engine fields.
  if (Engine.OriginalKnown) {
    DirectSoundButton->setText(QStringLiteral("Set original orientation of microphone (%1, %2)")
                                   .arg(Engine.OriginalAzimuth)
                                   .arg(Engine.OriginalElevation));
    DirectSoundButton->show();
  }
  // These two texts must match the engine's messages exactly; they give a beep, while other errors
  // open a message box.
  if (O.Error == "Selected HRTF not found!" || O.Error == "no valid impulse response")
    SignalBeep(O.Error);
  else if (!O.Error.empty())
    ShowMessageDlg(O.Error, TMsgDlgType::mtError, mbOK);
}

void TShowWaveConvolutionFrame::AzimuthGaugeClick(double X, double Y) {
  // A click straight above the centre, (0, -20), gives -90 + 180 = 90. One at (-20, 20) gives 135
  // + 180 = 315, which the next line wraps to -45, inside the spin box range of -180 to 180.
  double A = std::atan2(Y, X) * 180 / M_PI + 180;
  A = std::remainder(A, 360.0);
  AzimuthSpinEdit->setValue(std::round(A));
}

// For a click at (-20, -20) atan2 gives -135 degrees, and adding 180 makes 45, halfway between the
// top at 0 and the left end at 90.
void TShowWaveConvolutionFrame::ElevationGaugeClick(double X, double Y) {
  if (X > 0) return;
  // Wrapped, so that a click straight above the centre is 0 whatever the sign of a zero offset.
  const double A = std::remainder(std::atan2(X, Y) * 180 / M_PI + (Y <= 0 ? 180 : -180), 360.0);
  // The gauge shows no more than its half circle.
  ElevationGauge->SetAngle(std::clamp(A, -90.0, 90.0));
  // The rounded value passes through the spin box, which holds it within -90 to 90 and, if it
  // changes, turns the needle to the whole degree.
  ElevationSpinEdit->setValue(std::round(A));
}

void TShowWaveConvolutionFrame::InverseFilterCreated(const std::string& FileName) {
  // The list holds bare file names and UpdateEngine puts the folder in front, so the path is cut
  // off first. A changed selection then runs the same handlers as a choice by the user.
  SelectComboText(QString::fromStdString(fs::path(FileName).filename().string()), HeadphoneComboBox, true);
}

}  // namespace telvo
