/*
 * Lets the user edit the program setup on eight tabs and keeps or drops the result when the dialog
 * closes. The constructor builds the pages, copies the current setup and fills the fields through
 * TransferToForm; from then on the handlers keep dependent fields in step, with signals blocked
 * while lists are refilled. Picked colours stay on their buttons and the edited grid scale in
 * TempGridColorScaleEx until they are collected. closeEvent and done both lead to FormClose, which
 * asks once and then runs TransferFromForm and the file writers, or puts the copied setup back.
 */
#include "shell/DefaultSettingsDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/WaveObject.h"
#include "auralisation/HRTFFiles.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/ui/ColorButton.h"
#include "core/ui/UiHelpers.h"
#include "setup/ColorScales.h"
#include "setup/DefaultSettings.h"
#include "setup/GUIColors.h"
#include "setup/UpdateCheck.h"
#include "shell/MainWindow.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

// The folders each path list remembers.
constexpr int MaxFolderHistory = 12;

// Index 0 is band 1 (63 Hz) and index 7 is band 8 (8000 Hz); the setup stores band numbers, so the
// transfers add or subtract 1.
constexpr std::array<int, 8> BandFrequencies = {63, 125, 250, 500, 1000, 2000, 4000, 8000};

// One row of the Paths page. The pointer to member lets both transfers handle the folders in a
// loop, and Section serves as the history key and as the combo's object name.
struct TFolderList {
  const char* Caption;
  const char* Section;  // its history's section
  std::string TSetupStrings::*Field;
};
// The position in this table is also the index into FolderCombos and the argument of
// FolderButtonClick.
const std::array<TFolderList, 6> FolderLists = {{
    {"Room folder ", "RoomDirectory", &TSetupStrings::RoomDirectory},
    {"Materials folder", "MaterialDirectory", &TSetupStrings::MaterialDirectory},
    {"Directivity folder", "DirectivityDirectory", &TSetupStrings::DirectivityDirectory},
    {"Dummy head and headphones folder", "DummyHeadAndHeadPhonesDirectory",
     &TSetupStrings::DefaultDummyHeadAndHeadPhonesDir},
    {"Wave folder", "WaveSignalDirectory", &TSetupStrings::DefaultWaveSignalDir},
    {"Measurement folder", "MeasurementsDirectory", &TSetupStrings::MeasurementsDirectory},
}};
// Position of the dummy head row in FolderLists. It must move with that row, because the HRTF and
// headphone lists are read from this combo's folder.
constexpr int DummyHeadList = 3;

struct TPlayer {
  const char* Caption;
  std::string TSetupStrings::*Field;
};
const std::array<TPlayer, 3> Players = {{{"Binaural player", &TSetupStrings::WavePlayerString},
                                         {"BFormat player", &TSetupStrings::BFormatPlayerString},
                                         {"Surround player",
                                          &TSetupStrings::SurroundWavePlayerString}}};

// The order must follow TGraphicsExchangeFormat: the combo's index is cast to that type and back.
// An entry put in the middle would change the meaning of setups already stored.
const std::array<std::pair<const char*, const char*>, 8> GraphicsFormats = {{
    {"Enhanced Meta Files", ".emf"},
    {"Windows Meta Files", ".wmf"},
    {"Bitmap Files", ".bmp"},
    {"Joint Picture Experts Group", ".jpg"},
    {"Graphics Interchange Format", ".gif"},
    {"Portable Network Graphics", ".png"},
    {"ZSoft - PC Paintbrush", ".pcx"},
    {"Tagged image file format", ".tif"},
}};

// The setup stores the character, not the index, so the transfers search this table and its order
// matters for display only. The same holds for ASCIISeparators.
const std::array<std::pair<const char*, char16_t>, 3> DecimalSeparators = {
    {{"Decimal point", u'.'}, {"Decimal comma", u','}, {"Regional setting", u'*'}}};
const std::array<std::pair<const char*, char16_t>, 5> ASCIISeparators = {{{"SPACE (ASCII code 32)", u' '},
                                                                          {"TAB (ASCII code 9)", u'\t'},
                                                                          {"Semicolon (;)", u';'},
                                                                          {"Comma (,)", u','},
                                                                          {"Colon (:)", u':'}}};

std::string S(const QString& Q) { return Q.toStdString(); }

// Reads up to the first zero or 20 characters, so a name that fills the array is handled even if
// its last element is not zero.
QString FromUnitName(const char16_t (&Name)[21]) {
  size_t N = 0;
  while (N < 20 && Name[N]) ++N;
  return QString::fromUtf16(Name, static_cast<qsizetype>(N));
}

// Cuts the text to 20 UTF-16 units, which leaves the last of the 21 elements as the terminator.
// The array is cleared first, or the tail of a longer old name would remain behind a shorter one.
void ToUnitName(const QString& Text, char16_t (&Name)[21]) {
  const std::u16string U = Text.left(20).toStdU16String();
  std::fill(std::begin(Name), std::end(Name), u'\0');
  std::copy(U.begin(), U.end(), Name);
}

// Red goes into the lowest byte, then green, then blue: red 255, green 128, blue 0 gives 0x0080FF.
// Alpha is dropped.
TColor FromQColor(const QColor& C) {
  return static_cast<TColor>(C.red()) | static_cast<TColor>(C.green()) << 8 |
         static_cast<TColor>(C.blue()) << 16;
}

void SetButtonColour(TColorButton* B, TColor C) {
  // The property keeps the number exactly as given, so that ButtonColour can return a desktop
  // colour as its kind and not as the shade it happens to show now.
  B->setProperty("Colour", static_cast<uint>(C));
  // A desktop colour's number is only its kind: text and hover follow the colour it shows.
  const QColor Shown = ToQColor(C);
  const TColor ShownValue = FromQColor(Shown);
  B->SetBackColor(Shown);
  B->SetForeColor(ToQColor(ContrastTextColor(ShownValue)));
  B->SetHoverColor(ToQColor(HighlightColor(ShownValue)));
}

TColor ButtonColour(const TColorButton* B) { return B->property("Colour").toUInt(); }

// The spin box has no parent yet; the layout row it is put into gives it one. Its range also
// limits values set by code: a stored value outside it shows as the nearest limit and is saved as
// that.
QSpinBox* IntSpin(int Min, int Max) {
  auto* E = new QSpinBox;
  E->setRange(Min, Max);
  return E;
}

// The decimals are set before the range because the limits are rounded to them. Values are rounded
// too: with two decimals 0.054 becomes 0.05, and that is what the transfer back reads.
QDoubleSpinBox* FloatSpin(double Min, double Max, int Decimals) {
  auto* E = new QDoubleSpinBox;
  E->setDecimals(Decimals);
  E->setRange(Min, Max);
  return E;
}

// Paints the edited colour scale.
class TScalePreview : public QWidget {
 public:
  // Keeps a reference, not a copy, so the scale must outlive the widget and be changed in place.
  // The widget does not notice a change by itself; SetColourScale calls update() after each one.
  explicit TScalePreview(const TGridColorScaleEx& Scale) : FScale(Scale) {
    setMinimumSize(300, 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.fillRect(rect(), palette().color(QPalette::Button));
    // With no colours the loop does not run and the button background remains, so there is no
    // division by zero.
    const int N = static_cast<int>(FScale.Colors.size());
    for (int I = 0; I < N; ++I) {
      // Each stripe ends where the next begins, because both edges come from the same formula.
      // With 7 colours on 300 pixels the first edges are 0, 43 and 86, so rounding leaves no gap.
      const int X1 = static_cast<int>(std::nearbyint(static_cast<double>(I) * width() / N));
      const int X2 = static_cast<int>(std::nearbyint(static_cast<double>(I + 1) * width() / N));
      P.fillRect(X1, 0, X2 - X1, height(), ToQColor(FScale.Colors[static_cast<size_t>(I)]));
    }
  }

 private:
  const TGridColorScaleEx& FScale;
};

// Days counts from 1899-12-30, with the time of day as the fraction: 0.5 adds 43200 seconds.
// Rounding to whole seconds absorbs fractions that binary numbers cannot hold exactly.
QString DateTimeOf(double Days) {
  const QDateTime T = QDateTime(QDate(1899, 12, 30), QTime(0, 0))
                          .addSecs(static_cast<qint64>(std::llround(Days * 86400.0)));
  return T.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Where a dialog of size Dialog goes beside Button: to its right, or to its left when the
// button's centre lies in the right half of the screen; level with its top, or with its bottom
// when the centre lies in the lower half.
QPoint BesideButton(const QRect& Button, const QSize& Dialog, const QRect& Screen) {
  // On a screen 1920 wide that starts at 0, a button from 1500 to 1599 has its centre at 1549,
  // beyond 960, so a dialog 400 wide starts at 1100. QRect's right() and bottom() name the last
  // pixel inside, hence the + 1 below.
  const QPoint Centre = Button.center();
  const int X = Centre.x() > Screen.left() + Screen.width() / 2 ? Button.left() - Dialog.width()
                                                                 : Button.right() + 1;
  const int Y = Centre.y() > Screen.top() + Screen.height() / 2 ? Button.bottom() + 1 - Dialog.height()
                                                                 : Button.top();
  return {X, Y};
}

}  // namespace

// Both the tab captions and the names ShowPage looks for. The build methods use fixed positions in
// this list, and the constructor adds the pages in the same order.
const std::array<const char*, 8> TDefaultSettingsDlg::PageNames = {
    "Paths",         "Auralisation",       "Graphics exchange",      "Printer options",
    "Grid settings", "Measurement setup", "User interface colours", "Other settings"};

// The file, folder and colour dialogs are kept as function objects, and the handlers call them
// through these members. The pages must be built before the first transfer, which touches fields
// on each of them.
TDefaultSettingsDlg::TDefaultSettingsDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("DefaultSettingsDlg"));
  setWindowTitle(QStringLiteral("Program setup"));
  ChooseFolder = [this](const std::string& Title, const std::string& Start) {
    return S(QFileDialog::getExistingDirectory(this, Q(Title), Q(Start)));
  };
  ChooseProgram = [this](const std::string& Start) {
    return S(QFileDialog::getOpenFileName(this, QStringLiteral("Application"), Q(Start)));
  };
  ChooseColor = [this](QColor& Colour) {
    QColorDialog Dialog(Colour, this);
    Dialog.adjustSize();
    // Once it is on the screen (and has its size) it moves beside the button clicked.
    QTimer::singleShot(0, &Dialog, [this, &Dialog] {
      // Runs from the event loop that exec() starts below, so Dialog still exists although it is
      // captured by reference. Dialog is also the timer's context: if it went first, the call
      // would not come.
      const QScreen* Screen = Dialog.screen() ? Dialog.screen() : QGuiApplication::primaryScreen();
      if (Screen != nullptr && ColorButtonRect.isValid())
        Dialog.move(BesideButton(ColorButtonRect, Dialog.frameGeometry().size(), Screen->geometry()));
    });
    // On cancel or an invalid colour the caller's Colour stays as it was, and false tells
    // ColorDialogClick to change no button.
    if (Dialog.exec() != QDialog::Accepted || !Dialog.selectedColor().isValid()) return false;
    Colour = Dialog.selectedColor();
    return true;
  };
  // A cancelled file dialog gives an empty name, which both callers take as "do nothing".
  ChooseColourFile = [this](bool Save) {
    const QString Filter = QStringLiteral("Telvo User interface colors (*.TelvoGUI_Colors)");
    const QString Folder = Q(GetCommonDataFolder());
    return S(Save ? QFileDialog::getSaveFileName(this, QString(), Folder, Filter)
                  : QFileDialog::getOpenFileName(this, QString(), Folder, Filter));
  };

  auto* Layout = new QVBoxLayout(this);
  PageControl = new QTabWidget;
  Layout->addWidget(PageControl);
  BuildPaths();
  BuildAuralisation();
  BuildGraphics();
  BuildPrinter();
  BuildGrid();
  BuildMeasurement();
  BuildColours();
  BuildOther();
  auto* Close = new QPushButton(QStringLiteral("Close"));
  connect(Close, &QPushButton::clicked, this, [this] { close(); });
  auto* Bottom = new QHBoxLayout;
  Bottom->addStretch();
  Bottom->addWidget(Close);
  Layout->addLayout(Bottom);

  // Taken before the fields are filled and any handler can run; FormClose puts this copy back when
  // the user declines to save.
  OldSetupParams = SetupParameters;
  ShowUpdateState();
  TransferToForm();
  PageControl->setCurrentIndex(0);

  resize(980, 700);
  // A dialog wider or higher than nine tenths of the free screen area is set to 95 percent of it:
  // on 1000 pixels the width of 980 exceeds 900 and becomes 950.
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    const QRect A = Screen->availableGeometry();
    if (width() > A.width() * 9 / 10) resize(A.width() * 95 / 100, height());
    if (height() > A.height() * 9 / 10) resize(width(), A.height() * 95 / 100);
  }
}

TDefaultSettingsDlg::~TDefaultSettingsDlg() = default;

// Compares the tab captions, so a name that is not in PageNames leaves the current page open.
void TDefaultSettingsDlg::ShowPage(const std::string& Name) {
  for (int I = 0; I < PageControl->count(); ++I)
    if (S(PageControl->tabText(I)) == Name) PageControl->setCurrentIndex(I);
}

// ---- pages ---------------------------------------------------------------------------------

void TDefaultSettingsDlg::BuildPaths() {
  auto* Page = new QWidget;
  auto* Form = new QFormLayout(Page);
  for (size_t I = 0; I < FolderLists.size(); ++I) {
    auto* Combo = new QComboBox;
    // Editable, so that a folder can be typed that is not in the history; the transfer back reads
    // the text and not the selected item.
    Combo->setEditable(true);
    Combo->setObjectName(QString::fromLatin1(FolderLists[I].Section));
    Combo->setMinimumWidth(500);
    auto* Button = new QToolButton;
    Button->setText(QStringLiteral("..."));
    connect(Button, &QToolButton::clicked, this, [this, I] { FolderButtonClick(static_cast<int>(I)); });
    auto* Row = new QHBoxLayout;
    Row->addWidget(Combo, 1);
    Row->addWidget(Button);
    Form->addRow(QString::fromLatin1(FolderLists[I].Caption), Row);
    FolderCombos[I] = Combo;
  }
  // The handler reads the HRTF and headphone combos, which BuildAuralisation makes later. This
  // combo's text must therefore stay unchanged until the pages are complete; TransferToForm fills
  // it with signals blocked and then calls the handler itself.
  connect(FolderCombos[DummyHeadList], &QComboBox::currentTextChanged, this,
          [this] { DummyHeadAndHeadPhonesDirectoryChange(); });
  PageControl->addTab(Page, QString::fromLatin1(PageNames[0]));
}

void TDefaultSettingsDlg::BuildAuralisation() {
  auto* Page = new QWidget;
  auto* Form = new QFormLayout(Page);
  for (size_t I = 0; I < Players.size(); ++I) {
    PlayerEdits[I] = new QLineEdit;
    auto* Button = new QToolButton;
    Button->setText(QStringLiteral("..."));
    connect(Button, &QToolButton::clicked, this, [this, I] { PlayerButtonClick(static_cast<int>(I)); });
    auto* Row = new QHBoxLayout;
    Row->addWidget(PlayerEdits[I], 1);
    Row->addWidget(Button);
    Form->addRow(QString::fromLatin1(Players[I].Caption), Row);
  }
  DoBFormatCheckBox = new QCheckBox(QStringLiteral("Create B-Format response"));
  Form->addRow(DoBFormatCheckBox);
  Form->addRow(QStringLiteral("Sample rate"), BFormatSampleRate = IntSpin(5, 44100));
  Form->addRow(QStringLiteral("A(stop) (dB)"), BFormatAStop = FloatSpin(0.1, 100, 2));
  Form->addRow(QStringLiteral("A(pass) (dB)"), BFormatAPass = FloatSpin(0.1, 20, 2));
  Form->addRow(QStringLiteral("Band overlap (%)"), BandOverlap = IntSpin(5, 100));
  HRTFTypeComboBox = new QComboBox;
  HRTFTypeComboBox->setEditable(true);
  HeadphoneComboBox = new QComboBox;
  HeadphoneComboBox->setEditable(true);
  Form->addRow(QStringLiteral("HRTF (filtered)"), HRTFTypeComboBox);
  Form->addRow(QStringLiteral("Headphone"), HeadphoneComboBox);
  // Both combos are editable, and currentTextChanged covers typing as well as picking, so the
  // checks run at each keystroke.
  connect(HRTFTypeComboBox, &QComboBox::currentTextChanged, this, [this] { HRTFTypeComboBoxChange(); });
  connect(HeadphoneComboBox, &QComboBox::currentTextChanged, this, [this] { HeadphoneComboBoxChange(); });
  PageControl->addTab(Page, QString::fromLatin1(PageNames[1]));
}

void TDefaultSettingsDlg::BuildGraphics() {
  auto* Page = new QWidget;
  auto* Form = new QFormLayout(Page);
  FormatComboBox = new QComboBox;
  for (const auto& [Name, Ext] : GraphicsFormats)
    FormatComboBox->addItem(QString::fromLatin1(Name) + " (*" + QString::fromLatin1(Ext) + ")");
  Form->addRow(QStringLiteral("Format"), FormatComboBox);
  DestinationComboBox = new QComboBox;
  // The two entries stand in the order of TGraphicsDestination, since the index is cast to it. The
  // window types below depend on the order of their text table in the same way.
  DestinationComboBox->addItems({QStringLiteral("Graphics file"), QStringLiteral("Windows clipboard")});
  Form->addRow(QStringLiteral("Destination"), DestinationComboBox);
  GifWindowTypeComboBox = new QComboBox;
  for (const char* T : GIFWindowTypeTexts) GifWindowTypeComboBox->addItem(QString::fromLatin1(T));
  Form->addRow(QStringLiteral("Window type to capture"), GifWindowTypeComboBox);
  Form->addRow(QStringLiteral("Max. images in sequence"), MaxImages = IntSpin(10, 5000));
  Form->addRow(QStringLiteral("Max. GIF size (MB)"), MaxMegaBytes = FloatSpin(1, 1000, 1));
  Form->addRow(QStringLiteral("Time between timer capture (ms)"), SequenceInterval = IntSpin(10, 10000));
  Form->addRow(InfiniteLoop = new QCheckBox(QStringLiteral("Infinite loop")));
  Form->addRow(CreateHTMLPage = new QCheckBox(QStringLiteral("Create HTML page for animated GIF")));
  Form->addRow(AddComments = new QCheckBox(QStringLiteral("Include comments (captions)")));
  Form->addRow(QStringLiteral("Delay between single images (ms)"), DelayPerFrame = IntSpin(1, 10000));
  Form->addRow(UseResizing = new QCheckBox(QStringLiteral("Image resizing")));
  Form->addRow(QStringLiteral("Width (pixels)"), GifWidth = IntSpin(50, 10000));
  Form->addRow(UseUserSpecMDIDimensions =
                   new QCheckBox(QStringLiteral("User defined graphics width and  heights")));
  Form->addRow(QStringLiteral("Graphics width (pixels)"), UserSpecMDIWidth = IntSpin(100, 10000));
  Form->addRow(QStringLiteral("Graphics height (pixels)"), UserSpecMDIHeight = IntSpin(100, 10000));
  PageControl->addTab(Page, QString::fromLatin1(PageNames[2]));
}

void TDefaultSettingsDlg::BuildPrinter() {
  auto* Page = new QWidget;
  auto* Form = new QFormLayout(Page);
  Form->addRow(ForceBlackAndWhite =
                   new QCheckBox(QStringLiteral("Force 3D grids to be printed in black and white")));
  LowFreqComboBox = new QComboBox;
  HighFreqComboBox = new QComboBox;
  for (int F : BandFrequencies) {
    LowFreqComboBox->addItem(QString::number(F));
    HighFreqComboBox->addItem(QString::number(F));
  }
  Form->addRow(QStringLiteral("From (Hz)"), LowFreqComboBox);
  Form->addRow(QStringLiteral("to (Hz)"), HighFreqComboBox);
  // activated comes from a choice by the user and not from setCurrentIndex. The two handlers can
  // therefore move each other's combo without calling each other in turn.
  connect(LowFreqComboBox, &QComboBox::activated, this, [this] { LowFreqComboBoxChange(); });
  connect(HighFreqComboBox, &QComboBox::activated, this, [this] { HighFreqComboBoxChange(); });
  Form->addRow(QStringLiteral("Pen width (units)"), PenWidth = IntSpin(1, 10));
  // Same order as the margin arrays M in TransferToForm and TransferFromForm; the three must
  // change together.
  const char* MarginNames[] = {"Left (cm)", "Right (cm)", "Top (cm)", "Button (cm)"};
  for (size_t I = 0; I < 4; ++I)
    Form->addRow(QString::fromLatin1(MarginNames[I]), Margins[I] = FloatSpin(0.1, 5.0, 1));
  PageControl->addTab(Page, QString::fromLatin1(PageNames[3]));
}

void TDefaultSettingsDlg::BuildGrid() {
  auto* Page = new QWidget;
  auto* Form = new QFormLayout(Page);
  // The upper limit of 100 matches the cap that TransferFromForm puts on MaxColorsInGrid.
  Form->addRow(QStringLiteral("Colours in scale"), NumberOfColorsInScale = IntSpin(3, 100));
  Form->addRow(SmoothColors = new QCheckBox(QStringLiteral("Smooth colour transitions")));
  ColorScaleFileComboBox = new QComboBox;
  Form->addRow(QStringLiteral("Colour scale file name"), ColorScaleFileComboBox);
  Form->addRow(InvertColorsInScale = new QCheckBox(QStringLiteral("Invert colours")));
  // The preview refers to the member that SetColourScale overwrites, so the edited scale needs no
  // second copy.
  ColorScalePaintBox = new TScalePreview(TempGridColorScaleEx);
  Form->addRow(ColorScalePaintBox);
  auto* Save = new QPushButton(
      QStringLiteral("Save colour file (.clr) with currently selected number of colours"));
  Form->addRow(Save);
  GridScalingComboBox = new QComboBox;
  for (const char* T : GridScalingTexts) GridScalingComboBox->addItem(QString::fromLatin1(T));
  Form->addRow(QStringLiteral("Resolution"), GridScalingComboBox);
  // Picking a file loads a new base scale, while the count, smoothing and inversion below only
  // derive the edited scale again from the base already loaded.
  connect(ColorScaleFileComboBox, &QComboBox::activated, this, [this] { ColorScaleFileComboBoxChange(); });
  connect(NumberOfColorsInScale, &QSpinBox::valueChanged, this, [this] { SetColourScale(); });
  connect(SmoothColors, &QCheckBox::toggled, this, [this] { SetColourScale(); });
  connect(InvertColorsInScale, &QCheckBox::toggled, this, [this] { SetColourScale(); });
  connect(Save, &QPushButton::clicked, this, [this] { SaveColourFileClick(); });
  PageControl->addTab(Page, QString::fromLatin1(PageNames[4]));
}

void TDefaultSettingsDlg::BuildMeasurement() {
  auto* Page = new QWidget;
  auto* Layout = new QVBoxLayout(Page);
  auto* Receiver = new QGroupBox(QStringLiteral("Receiver type"));
  auto* ReceiverLayout = new QHBoxLayout(Receiver);
  ReceiverTypeComboBox = new QComboBox;
  ReceiverTypeComboBox->addItems({QStringLiteral("1 Channel: Omni"),
                                  QStringLiteral("2 Channels: Omni + Figure 8"),
                                  QStringLiteral("2 Channels: Binaural"),
                                  QStringLiteral("4 Channels: First Order Ambisonics")});
  ReceiverLayout->addWidget(ReceiverTypeComboBox);
  // Hidden, but still filled and read back by the transfers, so the stored receiver type survives
  // a save.
  Receiver->hide();
  Layout->addWidget(Receiver);
  auto* Form = new QFormLayout;
  Form->addRow(QStringLiteral("Noise floor window length (ms)"), NoiseFloorWindowLength = IntSpin(5, 1000));
  Form->addRow(QStringLiteral("Trigger level (dB)"), TriggerLevel = FloatSpin(-60, -5, 1));
  DecaySlopeRatio = FloatSpin(10, 500, 1);
  DecaySlopeRatio->setEnabled(false);
  DecaySlopeRatio->hide();
  Form->addRow(QStringLiteral("Impulse response resolution (ms)"),
               ImpulseResponseResolution = FloatSpin(0.05, 50, 2));
  Form->addRow(QStringLiteral("Gain (dB)"), ExternalGain = FloatSpin(-60, 60, 2));
  Layout->addLayout(Form);

  auto* Spectra = new QGroupBox(QStringLiteral("Source Power Spectrum"));
  auto* Grid = new QGridLayout(Spectra);
  Grid->addWidget(new QLabel(QStringLiteral("Sound power (dB)")), 1, 0);
  Grid->addWidget(new QLabel(QStringLiteral("Background noise (dB)")), 2, 0);
  // Column 0 holds the row captions, so band index B stands in column B + 1: the 63 Hz fields are
  // in column 1, the 8000 Hz fields in column 8.
  for (int B = 0; B < 8; ++B) {
    auto* Label = new QLabel(QString::number(BandFrequencies[static_cast<size_t>(B)]));
    Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label->setStyleSheet(QStringLiteral("color: blue"));
    Grid->addWidget(Label, 0, B + 1);
    MeasurementSourcePower[static_cast<size_t>(B)] = FloatSpin(-200, 200, 2);
    BackGroundNoise[static_cast<size_t>(B)] = FloatSpin(-999.9, 200, 1);
    Grid->addWidget(MeasurementSourcePower[static_cast<size_t>(B)], 1, B + 1);
    Grid->addWidget(BackGroundNoise[static_cast<size_t>(B)], 2, B + 1);
  }
  auto* Buttons = new QHBoxLayout;
  auto* Reset = new QPushButton(QStringLiteral("Reset to Zero"));
  auto* G = new QPushButton(QStringLiteral("G -ISO 3382-1"));
  auto* Speech = new QPushButton(QStringLiteral("Speech - ISO 3382-3"));
  for (QPushButton* Btn : {Reset, G, Speech}) Buttons->addWidget(Btn);
  Buttons->addStretch();
  // Spans nine columns, the captions and the eight bands, so that the buttons do not widen a
  // single band column.
  Grid->addLayout(Buttons, 3, 0, 1, 9);
  connect(Reset, &QPushButton::clicked, this, [this] { ResetSpectrumClick(); });
  connect(G, &QPushButton::clicked, this, [this] { ResetSpectrumClick(); });
  connect(Speech, &QPushButton::clicked, this, [this] { SpeechSpectrumClick(); });
  Layout->addWidget(Spectra);

  auto* Conditions = new QGroupBox(QStringLiteral("Measurement conditions"));
  auto* CForm = new QFormLayout(Conditions);
  MeasurementFahrenheit = new QLabel;
  auto* TRow = new QHBoxLayout;
  TRow->addWidget(MeasurementTemperature = FloatSpin(-1000, 1000, 1));
  TRow->addWidget(MeasurementFahrenheit);
  CForm->addRow(QStringLiteral("Temperature (\u00B0C)"), TRow);
  CForm->addRow(QStringLiteral("Relative humidity (%)"), MeasurementRH = FloatSpin(0, 100, 1));
  CForm->addRow(QStringLiteral("Scale factor"), MeasurementScaleFactor = FloatSpin(0, 100, 2));
  // Like the receiver type, these values are not shown but still pass through both transfers
  // unchanged by the user.
  Conditions->hide();
  Layout->addWidget(Conditions);
  auto* Target = new QGroupBox(QStringLiteral("Target conditions"));
  auto* TForm = new QFormLayout(Target);
  TargetFahrenheit = new QLabel;
  auto* Row = new QHBoxLayout;
  Row->addWidget(TargetTemperature = FloatSpin(-1000, 1000, 1));
  Row->addWidget(TargetFahrenheit);
  TForm->addRow(QStringLiteral("Temperature (\u00B0C)"), Row);
  TForm->addRow(QStringLiteral("Relative humidity (%)"), TargetRH = FloatSpin(0, 100, 1));
  Layout->addWidget(Target);
  Layout->addWidget(Normalize2Target =
                        new QCheckBox(QStringLiteral("Normalize measurements to target conditions ")));
  Layout->addWidget(ShowUncalibrated = new QCheckBox(QStringLiteral("Show uncalibrated parameters")));
  Layout->addStretch();
  // The labels follow changes of the value only. TransferToForm sets their first text itself,
  // because setting a value that the field already has emits nothing.
  connect(MeasurementTemperature, &QDoubleSpinBox::valueChanged, this,
          [this](double C) { MeasurementFahrenheit->setText(Q(FahrenheitText(C))); });
  connect(TargetTemperature, &QDoubleSpinBox::valueChanged, this,
          [this](double C) { TargetFahrenheit->setText(Q(FahrenheitText(C))); });
  PageControl->addTab(Page, QString::fromLatin1(PageNames[5]));
}

void TDefaultSettingsDlg::BuildColours() {
  auto* Scroll = new QScrollArea;
  Scroll->setWidgetResizable(true);
  ColourPage = Scroll;
  // The rows follow the page's width: no colour button hides beyond its right edge.
  Scroll->viewport()->installEventFilter(this);
  auto* Page = new QWidget;
  auto* Layout = new QVBoxLayout(Page);
  auto* Mode = new QGroupBox(QStringLiteral("Change colour"));
  auto* ModeLayout = new QGridLayout(Mode);
  auto* One = new QRadioButton(QStringLiteral("Button clicked"));
  One->setChecked(true);
  ChangeAllWithColour = new QRadioButton(QStringLiteral("All buttons with colour of button clicked"));
  ModeLayout->addWidget(One, 0, 0);
  ModeLayout->addWidget(ChangeAllWithColour, 0, 1, 1, 2);
  auto* Factory = new QPushButton(QStringLiteral("Factory default"));
  auto* SaveColours = new QPushButton(QStringLiteral("Save colours to file"));
  auto* LoadColours = new QPushButton(QStringLiteral("Load colours from file"));
  int Column = 0;
  for (QPushButton* B : {Factory, SaveColours, LoadColours}) ModeLayout->addWidget(B, 1, Column++);
  Layout->addWidget(Mode);
  connect(Factory, &QPushButton::clicked, this, [this] { FactoryDefaultButtonClick(); });
  connect(SaveColours, &QPushButton::clicked, this, [this] { SaveColoursClick(); });
  connect(LoadColours, &QPushButton::clicked, this, [this] { LoadColoursClick(); });

  QGroupBox* Group = nullptr;
  // A new box starts whenever the group name differs from the one before. Entries of one group
  // must therefore stand together in GUIColorButtons(), or a second box with the same title
  // appears.
  for (const TGUIColorButton& Def : GUIColorButtons()) {
    if (!Group || Group->title() != QString::fromUtf8(Def.Group)) {
      Group = new QGroupBox(QString::fromUtf8(Def.Group));
      Layout->addWidget(Group);
      FColourGroups.push_back({new QGridLayout(Group), {}});
    }
    // A caption's "&" is text, not a keyboard-shortcut mark.
    auto* Button = new TColorButton(
        QString::fromUtf8(Def.Caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The offset ties the button to its colour: ShowGUIColors and CollectGUIColors use it to read
    // and write that field of the interface colours.
    Button->setProperty("Offset", Def.Offset);
    FColourGroups.back().second.push_back(Button);
    ColorButtons.push_back(Button);
    connect(Button, &QPushButton::clicked, this, [this, Button] { ColorDialogClick(Button); });
  }
  Layout->addStretch();
  // A first arrangement for an assumed width of 800, since the page has no real size yet. The
  // viewport's first resize to another width replaces it.
  LayoutColorButtons(4 * 200);
  Scroll->setWidget(Page);
  PageControl->addTab(Scroll, QString::fromLatin1(PageNames[6]));
}

// Arranges each group in as many equal columns as fit into Width. Groups are worked out
// separately, so one with short captions may get more columns than its neighbour.
void TDefaultSettingsDlg::LayoutColorButtons(int Width) {
  // Resize events that change only the height end here, which spares taking every button out of
  // its grid and putting it back.
  if (Width == FColourColumnsWidth) return;
  FColourColumnsWidth = Width;
  for (auto& [Grid, Buttons] : FColourGroups) {
    if (Buttons.empty()) continue;
    int Widest = 0;
    for (const TColorButton* B : Buttons) Widest = std::max(Widest, B->sizeHint().width());
    const QMargins M = Grid->contentsMargins();
    // The group's frame and margins and the page's own margins around the rows.
    const int Free = Width - M.left() - M.right() - 40;
    const int Step = Widest + std::max(0, Grid->horizontalSpacing());
    // N columns need N widths but only N - 1 gaps, so one gap is added to the free width before
    // dividing. With 738 free, buttons 150 wide and gaps of 6, (738 + 6) / 156 gives 4 columns.
    // The clamp keeps at least one column and no more than there are buttons.
    const int Columns = std::clamp(Step > 0 ? (Free + Grid->horizontalSpacing()) / Step : 1, 1,
                                   static_cast<int>(Buttons.size()));
    for (TColorButton* B : Buttons) Grid->removeWidget(B);
    // A QGridLayout does not forget columns once used. Without this reset, columns left empty by a
    // narrower page would go on claiming their share of the width.
    for (int C = 0; C < Grid->columnCount(); ++C) Grid->setColumnStretch(C, 0);
    for (std::size_t I = 0; I < Buttons.size(); ++I)
      Grid->addWidget(Buttons[I], static_cast<int>(I) / Columns, static_cast<int>(I) % Columns);
    for (int C = 0; C < Columns; ++C) Grid->setColumnStretch(C, 1);
  }
}

// Watches the viewport and not the dialog, because the viewport's width is what the rows really
// have, without a scroll bar. The event is passed on in any case, so the scroll area still handles
// its own resize.
bool TDefaultSettingsDlg::eventFilter(QObject* Watched, QEvent* Event) {
  if (ColourPage != nullptr && Watched == ColourPage->viewport() && Event->type() == QEvent::Resize)
    LayoutColorButtons(static_cast<QResizeEvent*>(Event)->size().width());
  return QDialog::eventFilter(Watched, Event);
}

void TDefaultSettingsDlg::BuildOther() {
  auto* Page = new QWidget;
  auto* Form = new QFormLayout(Page);
  Form->addRow(SilentBeep = new QCheckBox(QStringLiteral("Use silent beeps")));
  Form->addRow(UseYellow = new QCheckBox(
                   QStringLiteral("Use yellow instead of red colour (for the colour blind)")));
  Form->addRow(SortMeasuredByDistance = new QCheckBox(QStringLiteral(
                   "Multi point response - order receivers by distance in Measured versus "
                   "Simulated graph ")));
  DecimalSeparatorComboBox = new QComboBox;
  for (const auto& [Text, C] : DecimalSeparators) DecimalSeparatorComboBox->addItem(QString::fromLatin1(Text));
  Form->addRow(QStringLiteral("Decimal separator"), DecimalSeparatorComboBox);
  ASCIISeparatorComboBox = new QComboBox;
  for (const auto& [Text, C] : ASCIISeparators) ASCIISeparatorComboBox->addItem(QString::fromLatin1(Text));
  Form->addRow(QStringLiteral("Separator for text export"), ASCIISeparatorComboBox);
  TextEncodingComboBox = new QComboBox;
  for (const char* T : TelvoTextEncodingTexts) TextEncodingComboBox->addItem(QString::fromLatin1(T));
  Form->addRow(QStringLiteral("Text encoding"), TextEncodingComboBox);
  DimensionUnitComboBox = new QComboBox;
  for (const TMetricUnit& U : MetricUnits) DimensionUnitComboBox->addItem(QString::fromLatin1(U.LongName));
  // Position 6 is the custom unit; DimensionUnitComboBoxChange tests for the same number.
  DimensionUnitComboBox->setItemText(6, QStringLiteral("custom"));
  Form->addRow(QStringLiteral("Dimension units"), DimensionUnitComboBox);
  DimensionUnitGroup = new QGroupBox(QStringLiteral("Predefined unit"));
  auto* UnitForm = new QFormLayout(DimensionUnitGroup);
  UnitForm->addRow(QStringLiteral("Size (m)"), UnitSize = new QLineEdit);
  UnitForm->addRow(QStringLiteral("Name"), LongUnitName = new QLineEdit);
  UnitForm->addRow(QStringLiteral("Short name"), ShortUnitName = new QLineEdit);
  // The same limit as in ToUnitName, so what the user can type is stored without being cut.
  LongUnitName->setMaxLength(20);
  ShortUnitName->setMaxLength(20);
  Form->addRow(DimensionUnitGroup);
  connect(DimensionUnitComboBox, &QComboBox::activated, this, [this] { DimensionUnitComboBoxChange(); });

  auto* Updates = new QGroupBox(QStringLiteral("Software updates"));
  auto* UForm = new QFormLayout(Updates);
  UForm->addRow(NotifyUpdates = new QCheckBox(QStringLiteral("Notify about software updates")));
  CheckEveryComboBox = new QComboBox;
  // The positions are what CheckEveryDays and CheckEveryIndex convert to and from days, so the
  // order of the texts must not change alone.
  CheckEveryComboBox->addItems({QStringLiteral("Day"), QStringLiteral("Week"),
                                QStringLiteral("Month"), QStringLiteral("Never")});
  // Week is shown when no update state can be read; otherwise ShowUpdateState selects the stored
  // interval.
  CheckEveryComboBox->setCurrentIndex(1);
  UForm->addRow(QStringLiteral("Check every"), CheckEveryComboBox);
  CheckNowButton = new QPushButton(QStringLiteral("Check now"));
  LastCheckedLabel = new QLabel;
  UForm->addRow(CheckNowButton, LastCheckedLabel);
  Form->addRow(Updates);
  // activated and not currentIndexChanged: showing the stored interval must not write the state
  // file again.
  connect(CheckEveryComboBox, &QComboBox::activated, this, [this] { CheckEveryComboBoxChange(); });
  connect(CheckNowButton, &QPushButton::clicked, this, [this] { CheckNowButtonClick(); });
  PageControl->addTab(Page, QString::fromLatin1(PageNames[7]));
}

// ---- transfer ------------------------------------------------------------------------------

void TDefaultSettingsDlg::TransferToForm() {
  const TSetupParameters& P = SetupParameters;
  QSettings History(Q(GetCommonDataFolder() + "/DefaultSettingsDlg.iniTelvo"),
                    QSettings::IniFormat);
  for (size_t I = 0; I < FolderLists.size(); ++I) {
    const std::string Folder = SetupStrings.*FolderLists[I].Field;
    std::error_code Ec;
    // Made before the history is filtered, so that the folder from the setup exists by then. A
    // failure is ignored, and the name is still selected below.
    if (!Folder.empty()) fs::create_directories(Folder, Ec);
    QComboBox* Combo = FolderCombos[I];
    // Clearing and filling would otherwise report a text change at each step, and for the dummy
    // head list each one would read the HRTF folder again.
    const QSignalBlocker Block(Combo);
    Combo->clear();
    Combo->addItems(History.value(QString::fromLatin1(FolderLists[I].Section) + "/Folders")
                        .toStringList()
                        .mid(0, MaxFolderHistory));
    RemoveMissingFolders(Combo);
    SelectComboText(Q(Folder), Combo, true);
  }
  for (size_t I = 0; I < Players.size(); ++I) PlayerEdits[I]->setText(Q(SetupStrings.*Players[I].Field));
  const TAuralisationSetup& A = P.AuralisationSetup;
  DoBFormatCheckBox->setChecked(A.DoBFormat);
  BFormatSampleRate->setValue(A.BFormatSamplerate);
  BFormatAStop->setValue(A.BFormatAStop);
  BFormatAPass->setValue(A.BFormatAPass);
  BandOverlap->setValue(A.BFormatBandOverlapInPercent);

  FormatComboBox->setCurrentIndex(static_cast<int>(P.GraphicsExchangeFormat));
  DestinationComboBox->setCurrentIndex(static_cast<int>(P.GraphicsDestination));
  const TAnimatedGifParameters& G = P.AnimatedGifParameters;
  GifWindowTypeComboBox->setCurrentIndex(static_cast<int>(G.GifWindowType));
  MaxImages->setValue(G.MaxImagesInGIF);
  MaxMegaBytes->setValue(G.MaxMegaBytesInGIF);
  SequenceInterval->setValue(G.SequenceInterval);
  InfiniteLoop->setChecked(G.InfiniteLoop);
  CreateHTMLPage->setChecked(G.CreateHTMLPage);
  AddComments->setChecked(G.AddComments);
  DelayPerFrame->setValue(G.DelayPerFrameInMs);
  UseResizing->setChecked(G.UseResizing);
  GifWidth->setValue(G.WidthOfGifAnimation);
  UseUserSpecMDIDimensions->setChecked(P.UseUserSpecMDIDimensions);
  UserSpecMDIWidth->setValue(P.UserSpecMDIWidth);
  UserSpecMDIHeight->setValue(P.UserSpecMDIHeight);

  ForceBlackAndWhite->setChecked(P.ForceBlackAndWhitePrinting);
  // Bands 1 to 8 become positions 0 to 7. The clamp keeps a stored number outside that range from
  // emptying the combo: 0 shows as 63 Hz and 9 as 8000 Hz.
  LowFreqComboBox->setCurrentIndex(std::clamp(P.FirstBandToPrint - 1, 0, 7));
  HighFreqComboBox->setCurrentIndex(std::clamp(P.LastBandToPrint - 1, 0, 7));
  PenWidth->setValue(P.PenWidth);
  const float M[] = {P.LeftMargin, P.RightMargin, P.TopMargin, P.ButtonMargin};
  for (size_t I = 0; I < 4; ++I) Margins[I]->setValue(M[I]);

  {
    // Setting the count and the smoothing one by one would derive the edited scale from half-set
    // fields. It is derived once, by the SetColourScale call near the end.
    const QSignalBlocker B1(NumberOfColorsInScale), B2(SmoothColors), B3(ColorScaleFileComboBox);
    ColorScaleFileComboBox->clear();
    std::vector<std::string> Scales;
    ListFolderFilesSorted(GetCommonDataFolder(), "*.clr", true, Scales);
    ColorScaleFileComboBox->addItem(QStringLiteral("Geography"));
    for (const std::string& Name : Scales) ColorScaleFileComboBox->addItem(Q(Name));
    // A scale without a name counts as "Geography", the entry that is in the list even when the
    // folder holds no colour files.
    SelectComboText(Q(GridColorScale.Name.empty() ? "Geography" : GridColorScale.Name),
                    ColorScaleFileComboBox, true);
    NumberOfColorsInScale->setValue(static_cast<int>(GridColorScale.Colors.size()));
    SmoothColors->setChecked(P.ColorScale.SmoothColor);
  }
  GridScalingComboBox->setCurrentIndex(static_cast<int>(P.GridScaling));

  const TMeasurement& Me = P.Measurement;
  ReceiverTypeComboBox->setCurrentIndex(static_cast<int>(Me.MicroPhoneReceiver));
  NoiseFloorWindowLength->setValue(Me.NoiseFloorWindowLength);
  TriggerLevel->setValue(Me.TriggerLevel);
  DecaySlopeRatio->setValue(Me.DecaySlopeRatioInPercent);
  // The fields count from 0, the band arrays from band 1 (63 Hz).
  for (int B = 1; B <= 8; ++B) {
    MeasurementSourcePower[static_cast<size_t>(B - 1)]->setValue(Me.MeasurementSourcePower[B]);
    BackGroundNoise[static_cast<size_t>(B - 1)]->setValue(Me.BackGroundNoise[B]);
  }
  ImpulseResponseResolution->setValue(Me.ImpulseResponseResolutionInMs);
  ExternalGain->setValue(Me.ExternalGain);
  MeasurementTemperature->setValue(Me.MeasurementConditionsTemperature);
  MeasurementRH->setValue(Me.MeasurementConditionsRH);
  MeasurementScaleFactor->setValue(Me.MeasurementConditionsScaleFactor);
  TargetTemperature->setValue(Me.TargetConditionsTemperature);
  TargetRH->setValue(Me.TargetConditionsRH);
  MeasurementFahrenheit->setText(Q(FahrenheitText(MeasurementTemperature->value())));
  TargetFahrenheit->setText(Q(FahrenheitText(TargetTemperature->value())));
  Normalize2Target->setChecked(Me.Normalize2TargetAirConditions);
  ShowUncalibrated->setChecked(Me.ShowUncalibratedParameters);

  SilentBeep->setChecked(P.SilentBeep);
  UseYellow->setChecked(P.UseYellow);
  SortMeasuredByDistance->setChecked(P.SortMeasuredByDistance);
  // No selection to begin with: a stored character that the table lacks leaves the combo empty,
  // and TransferFromForm then keeps that character. The text separator below works the same way.
  DecimalSeparatorComboBox->setCurrentIndex(-1);
  for (size_t I = 0; I < DecimalSeparators.size(); ++I)
    if (DecimalSeparators[I].second == P.ProgramDecimalSeperator)
      DecimalSeparatorComboBox->setCurrentIndex(static_cast<int>(I));
  ASCIISeparatorComboBox->setCurrentIndex(-1);
  for (size_t I = 0; I < ASCIISeparators.size(); ++I)
    if (ASCIISeparators[I].second == P.ASCIIseperator)
      ASCIISeparatorComboBox->setCurrentIndex(static_cast<int>(I));
  TextEncodingComboBox->setCurrentIndex(static_cast<int>(P.TelvoTextEncoding));
  DimensionUnitComboBox->setCurrentIndex(static_cast<int>(P.SelectedDimensionType));
  NotifyUpdates->setChecked(!P.DontShowUpdates);

  // Setting an index from code does not emit activated, so the dependent fields are brought up to
  // date by direct calls.
  DimensionUnitComboBoxChange();
  SetColourScale();
  DummyHeadAndHeadPhonesDirectoryChange();
  {
    // The names go in after the lists were rebuilt for the folder. Both are set before either
    // check runs; otherwise the new HRTF name would be checked against the headphone shown before.
    const QSignalBlocker B1(HRTFTypeComboBox), B2(HeadphoneComboBox);
    HRTFTypeComboBox->setCurrentText(Q(SetupStrings.HRTFFile));
    HeadphoneComboBox->setCurrentText(Q(SetupStrings.HeadPhoneFileName));
  }
  // In this order, because the HRTF check may clear a headphone of another sample rate, and the
  // headphone check then has to judge the final name.
  HRTFTypeComboBoxChange();
  HeadphoneComboBoxChange();
  ShowGUIColors();
}

void TDefaultSettingsDlg::TransferFromForm() {
  // Changes the setup in memory only; FormClose writes the file afterwards. Enumerations are cast
  // straight from the combo positions, the reverse of TransferToForm.
  TSetupParameters& P = SetupParameters;
  for (size_t I = 0; I < FolderLists.size(); ++I)
    SetupStrings.*FolderLists[I].Field = S(FolderCombos[I]->currentText());
  for (size_t I = 0; I < Players.size(); ++I) SetupStrings.*Players[I].Field = S(PlayerEdits[I]->text());
  SetupStrings.HRTFFile = S(HRTFTypeComboBox->currentText());
  SetupStrings.HeadPhoneFileName = S(HeadphoneComboBox->currentText());
  TAuralisationSetup& A = P.AuralisationSetup;
  A.DoBFormat = DoBFormatCheckBox->isChecked();
  A.BFormatSamplerate = BFormatSampleRate->value();
  A.BFormatAStop = static_cast<float>(BFormatAStop->value());
  A.BFormatAPass = static_cast<float>(BFormatAPass->value());
  A.BFormatBandOverlapInPercent = BandOverlap->value();

  P.GraphicsExchangeFormat = static_cast<TGraphicsExchangeFormat>(FormatComboBox->currentIndex());
  P.GraphicsDestination = static_cast<TGraphicsDestination>(DestinationComboBox->currentIndex());
  TAnimatedGifParameters& G = P.AnimatedGifParameters;
  G.GifWindowType = static_cast<TGIFWindowType>(GifWindowTypeComboBox->currentIndex());
  G.MaxImagesInGIF = MaxImages->value();
  G.MaxMegaBytesInGIF = static_cast<float>(MaxMegaBytes->value());
  G.SequenceInterval = SequenceInterval->value();
  G.InfiniteLoop = InfiniteLoop->isChecked();
  G.CreateHTMLPage = CreateHTMLPage->isChecked();
  G.AddComments = AddComments->isChecked();
  G.DelayPerFrameInMs = DelayPerFrame->value();
  G.UseResizing = UseResizing->isChecked();
  G.WidthOfGifAnimation = GifWidth->value();
  P.UseUserSpecMDIDimensions = UseUserSpecMDIDimensions->isChecked();
  P.UserSpecMDIWidth = UserSpecMDIWidth->value();
  P.UserSpecMDIHeight = UserSpecMDIHeight->value();

  P.ForceBlackAndWhitePrinting = ForceBlackAndWhite->isChecked();
  // Back from position to band number: position 0 is stored as band 1.
  P.FirstBandToPrint = static_cast<uint8_t>(LowFreqComboBox->currentIndex() + 1);
  P.LastBandToPrint = static_cast<uint8_t>(HighFreqComboBox->currentIndex() + 1);
  P.PenWidth = PenWidth->value();
  float* M[] = {&P.LeftMargin, &P.RightMargin, &P.TopMargin, &P.ButtonMargin};
  for (size_t I = 0; I < 4; ++I) *M[I] = static_cast<float>(Margins[I]->value());

  P.ColorScale.MaxColorsInGrid = std::min(NumberOfColorsInScale->value(), 100);
  P.ColorScale.SmoothColor = SmoothColors->isChecked();
  // The derived scale, with its colour count, inversion and smoothing applied, becomes the scale
  // of the program.
  GridColorScale = TempGridColorScaleEx;
  P.GridScaling = static_cast<TGridScaling>(GridScalingComboBox->currentIndex());

  TMeasurement& Me = P.Measurement;
  Me.MicroPhoneReceiver = static_cast<TMicroPhoneReceiver>(ReceiverTypeComboBox->currentIndex());
  Me.NoiseFloorWindowLength = NoiseFloorWindowLength->value();
  Me.TriggerLevel = static_cast<float>(TriggerLevel->value());
  Me.DecaySlopeRatioInPercent = static_cast<float>(DecaySlopeRatio->value());
  for (int B = 1; B <= 8; ++B) {
    Me.MeasurementSourcePower[B] = MeasurementSourcePower[static_cast<size_t>(B - 1)]->value();
    Me.BackGroundNoise[B] = BackGroundNoise[static_cast<size_t>(B - 1)]->value();
  }
  Me.ImpulseResponseResolutionInMs = static_cast<float>(ImpulseResponseResolution->value());
  Me.ExternalGain = static_cast<float>(ExternalGain->value());
  Me.MeasurementConditionsTemperature = MeasurementTemperature->value();
  Me.MeasurementConditionsRH = MeasurementRH->value();
  Me.MeasurementConditionsScaleFactor = MeasurementScaleFactor->value();
  Me.TargetConditionsTemperature = TargetTemperature->value();
  Me.TargetConditionsRH = TargetRH->value();
  Me.Normalize2TargetAirConditions = Normalize2Target->isChecked();
  Me.ShowUncalibratedParameters = ShowUncalibrated->isChecked();

  P.SilentBeep = SilentBeep->isChecked();
  P.UseYellow = UseYellow->isChecked();
  P.SortMeasuredByDistance = SortMeasuredByDistance->isChecked();
  // A combo without a selection has index -1, which must not reach the table; the stored separator
  // is then kept.
  if (const int I = DecimalSeparatorComboBox->currentIndex(); I >= 0)
    P.ProgramDecimalSeperator = DecimalSeparators[static_cast<size_t>(I)].second;
  if (const int I = ASCIISeparatorComboBox->currentIndex(); I >= 0)
    P.ASCIIseperator = ASCIISeparators[static_cast<size_t>(I)].second;
  P.TelvoTextEncoding = static_cast<TTelvoTextEncoding>(TextEncodingComboBox->currentIndex());
  P.SelectedDimensionType = static_cast<TMetricScaleType>(DimensionUnitComboBox->currentIndex());
  bool Ok = false;
  const double Size = UnitSize->text().toDouble(&Ok);
  if (Ok && Size > 0) P.DimmensionUnitSize = Size;
  // The fields show the names of predefined units too, so these are stored with the setup just
  // like custom ones.
  ToUnitName(LongUnitName->text(), P.LongDimensionUnitName);
  ToUnitName(ShortUnitName->text(), P.ShortDimensionUnitName);
  P.DontShowUpdates = !NotifyUpdates->isChecked();
}

void TDefaultSettingsDlg::SaveFolderHistories() {
  QSettings History(Q(GetCommonDataFolder() + "/DefaultSettingsDlg.iniTelvo"),
                    QSettings::IniFormat);
  for (size_t I = 0; I < FolderLists.size(); ++I) {
    QComboBox* Combo = FolderCombos[I];
    QStringList Folders;
    // The folder in use goes first and the older ones follow without repeats: with A, B, C in the
    // list and C in use, C, A, B is stored. The limit of 12 drops the oldest names at the end.
    if (!Combo->currentText().isEmpty()) Folders << Combo->currentText();
    for (int K = 0; K < Combo->count() && Folders.size() < MaxFolderHistory; ++K)
      if (!Combo->itemText(K).isEmpty() && !Folders.contains(Combo->itemText(K)))
        Folders << Combo->itemText(K);
    History.setValue(QString::fromLatin1(FolderLists[I].Section) + "/Folders", Folders);
  }
}

// ---- handlers ------------------------------------------------------------------------------

void TDefaultSettingsDlg::FolderButtonClick(int List) {
  QComboBox* Combo = FolderCombos[static_cast<size_t>(List)];
  const std::string Chosen =
      ChooseFolder("Select: " + std::string(FolderLists[static_cast<size_t>(List)].Caption),
                   S(Combo->currentText()));
  // An empty name means the dialog was cancelled; the list and the current folder stay as they
  // are.
  if (Chosen.empty()) return;
  // Newest first.
  const int Existing = Combo->findText(Q(Chosen));
  // Removing the old entry before the insertion moves a known folder to the top instead of listing
  // it twice.
  if (Existing >= 0) Combo->removeItem(Existing);
  Combo->insertItem(0, Q(Chosen));
  Combo->setCurrentIndex(0);
}

void TDefaultSettingsDlg::PlayerButtonClick(int Player) {
  QLineEdit* Edit = PlayerEdits[static_cast<size_t>(Player)];
  const std::string Chosen = ChooseProgram(S(Edit->text()));
  std::error_code Ec;
  // A player is a program: a file that may be run.
  const auto Perms = fs::status(Chosen, Ec).permissions();
  // For a path that does not exist, status() reports perms::unknown, in which the execute bits are
  // set. The test for a regular file below is therefore needed as well; a choice that fails leaves
  // the field unchanged.
  const bool Runnable = (Perms & (fs::perms::owner_exec | fs::perms::group_exec |
                                  fs::perms::others_exec)) != fs::perms::none;
  if (!Chosen.empty() && fs::is_regular_file(Chosen, Ec) && Runnable) Edit->setText(Q(Chosen));
}

void TDefaultSettingsDlg::LowFreqComboBoxChange() {
  // The last argument tells which end the user moved: true for the lower one, so the upper band is
  // the one that gives way. First and Last are passed as variables because the corrected positions
  // come back in them.
  int First = LowFreqComboBox->currentIndex(), Last = HighFreqComboBox->currentIndex();
  if (CorrectBandsToPrint(First, Last, true)) {
    HighFreqComboBox->setCurrentIndex(Last);
    SignalBeep("The upper band follows the lower band.");
  }
}

void TDefaultSettingsDlg::HighFreqComboBoxChange() {
  // The mirror of LowFreqComboBoxChange: with false the upper band stands and the lower one is
  // moved.
  int First = LowFreqComboBox->currentIndex(), Last = HighFreqComboBox->currentIndex();
  if (CorrectBandsToPrint(First, Last, false)) {
    LowFreqComboBox->setCurrentIndex(First);
    SignalBeep("The lower band follows the upper band.");
  }
}

void TDefaultSettingsDlg::SpeechSpectrumClick() {
  // Fills only the sound power row; the background noise stays as entered.
  for (size_t B = 0; B < 8; ++B) MeasurementSourcePower[B]->setValue(SpeechSpectrumISO3382_3[B]);
}

void TDefaultSettingsDlg::ResetSpectrumClick() {
  // Serves both the "Reset to Zero" and the "G" button, as each sets the sound power to 0 dB in
  // the eight bands.
  for (QDoubleSpinBox* E : MeasurementSourcePower) E->setValue(0);
}

void TDefaultSettingsDlg::DummyHeadAndHeadPhonesDirectoryChange() {
  const QString Folder = FolderCombos[DummyHeadList]->currentText();
  // Kept because clear() also empties the edit text. It is put back even when the new folder has
  // no such set, and the check below then marks it.
  const QString HRTF = HRTFTypeComboBox->currentText();
  {
    const QSignalBlocker Block(HRTFTypeComboBox);
    HRTFTypeComboBox->clear();
    for (const std::string& Name : HRTFChoices(S(Folder))) HRTFTypeComboBox->addItem(Q(Name));
    HRTFTypeComboBox->setCurrentText(HRTF);
  }
  HRTFTypeComboBoxChange();
  // HRTFTypeComboBoxChange refills the headphone list with signals blocked, so the headphone's own
  // check has to be called here.
  HeadphoneComboBoxChange();
}

void TDefaultSettingsDlg::HRTFTypeComboBoxChange() {
  const std::string Folder = S(FolderCombos[DummyHeadList]->currentText());
  // The combo shows the name without extension: "Head" in folder "/data" is looked up as
  // "/data/Head.hrtfEx3".
  const std::string HRTFFile = (fs::path(Folder) / (S(HRTFTypeComboBox->currentText()) + ".hrtfEx3")).string();
  const int32_t Rate = GetFilteredHRTFSampleRate(HRTFFile);
  const QString Headphone = HeadphoneComboBox->currentText();
  // The choices depend on the sample rate of the HRTF set. The function that reads a wave file's
  // rate is passed in, so HeadphoneChoices can compare files without knowing their format.
  const std::vector<std::string> Choices =
      HeadphoneChoices(Folder, S(HRTFTypeComboBox->currentText()), Rate,
                       [](const std::string& F) { return GetWaveFileSampleRate(F); });
  std::error_code Ec;
  const bool Exists = fs::is_regular_file(HRTFFile, Ec);
  {
    const QSignalBlocker Block(HeadphoneComboBox);
    HeadphoneComboBox->clear();
    for (const std::string& C : Choices) HeadphoneComboBox->addItem(Q(C));
    HeadphoneComboBox->setCurrentText(Headphone);
    // A headphone filter of another rate does not go with this set.
    const std::string Chosen = (fs::path(Folder) / S(Headphone)).string();
    // Cleared only when both files exist and their rates differ, for instance a 48000 Hz filter
    // with a 44100 Hz set. A headphone name without a file is left for HeadphoneComboBoxChange to
    // mark.
    if (Exists && !Headphone.isEmpty() && fs::is_regular_file(Chosen, Ec) &&
        GetWaveFileSampleRate(Chosen) != Rate)
      HeadphoneComboBox->setCurrentText(QString());
  }
  const QColor Warning = ToQColor(GUIColors.Warning);
  // An empty style sheet takes the warning colours away again once the name fits a file. The text
  // colour is chosen for contrast, as the user can change the warning colour.
  HRTFTypeComboBox->setStyleSheet(Exists ? QString()
                                         : QStringLiteral("QComboBox { background: %1; color: %2 }")
                                               .arg(Warning.name(),
                                                    ToQColor(ContrastTextColor(GUIColors.Warning)).name()));
}

void TDefaultSettingsDlg::HeadphoneComboBoxChange() {
  const std::string Folder = S(FolderCombos[DummyHeadList]->currentText());
  const QString Name = HeadphoneComboBox->currentText();
  std::error_code Ec;
  // An empty name means that no headphone is chosen and gets no warning; the test also keeps the
  // folder itself from being looked up as a file.
  const bool Exists = !Name.isEmpty() && fs::is_regular_file(fs::path(Folder) / S(Name), Ec);
  HeadphoneComboBox->setStyleSheet(
      Exists || Name.isEmpty()
          ? QString()
          : QStringLiteral("QComboBox { background: %1 }").arg(ToQColor(GUIColors.Warning).name()));
}

void TDefaultSettingsDlg::ColorScaleFileComboBoxChange() {
  const std::string Name = S(ColorScaleFileComboBox->currentText());
  // GridColorScale is the base from which the edited scale is derived. When the chosen scale
  // cannot be used, the combo goes back to "Geography".
  if (!ChooseColorScale(Name, GridColorScale)) {
    const QSignalBlocker Block(ColorScaleFileComboBox);
    SelectComboText(QStringLiteral("Geography"), ColorScaleFileComboBox, true);
  }
  {
    // The count and the smoothing come from the new scale. They are set with signals blocked, so
    // that the edited scale is derived once, by the call below, from matching values.
    const QSignalBlocker B1(NumberOfColorsInScale), B2(SmoothColors);
    NumberOfColorsInScale->setValue(static_cast<int>(GridColorScale.Colors.size()));
    SmoothColors->setChecked(GridColorScale.SmoothColor);
  }
  SetColourScale();
}

void TDefaultSettingsDlg::SetColourScale() {
  // Derived from the untouched base each time and not from the last result. Inverting twice gives
  // the old order back, and going from 100 colours to 3 and up again loses nothing.
  TempGridColorScaleEx = EditedColorScale(GridColorScale, NumberOfColorsInScale->value(),
                                          InvertColorsInScale->isChecked(),
                                          SmoothColors->isChecked());
  ColorScalePaintBox->update();
}

void TDefaultSettingsDlg::SaveColourFileClick() {
  const std::string Name = SaveEditedColorScale(TempGridColorScaleEx);
  // An empty name means that no file was written, so there is nothing to offer for editing.
  if (Name.empty()) return;
  if (ShowMessageDlg("Color file: " + Name + " has been created.\r\n  edit the file?",
                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
    StartTextEditor(Name, -1, -1, "");
}

void TDefaultSettingsDlg::ShowGUIColors() {
  // Overwrites what the buttons hold, so colours picked but not yet collected are replaced by
  // those in GUIColors.
  for (TColorButton* B : ColorButtons) SetButtonColour(B, GUIColorAt(B->property("Offset").toInt()));
}

void TDefaultSettingsDlg::CollectGUIColors() {
  // The counterpart of ShowGUIColors: until it runs, a picked colour exists only as a property of
  // its button.
  for (TColorButton* B : ColorButtons) SetGUIColorAt(B->property("Offset").toInt(), ButtonColour(B));
}

void TDefaultSettingsDlg::ColorDialogClick(TColorButton* Button) {
  // In screen coordinates, and set before ChooseColor is called, which places its dialog beside
  // this rectangle.
  ColorButtonRect = QRect(Button->mapToGlobal(QPoint(0, 0)), Button->size());
  // Copied before the loop below, which also changes the clicked button. Stored numbers are
  // compared, so a desktop colour and a fixed colour that look alike are not changed together.
  const TColor Old = ButtonColour(Button);
  QColor Colour = ToQColor(Old);
  if (!ChooseColor(Colour)) return;
  const TColor New = FromQColor(Colour);
  if (ChangeAllWithColour->isChecked()) {
    for (TColorButton* B : ColorButtons)
      if (ButtonColour(B) == Old) SetButtonColour(B, New);
  } else {
    SetButtonColour(Button, New);
  }
}

void TDefaultSettingsDlg::FactoryDefaultButtonClick() {
  if (ShowMessageDlg("Restore factory defaults for user interface colours?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  // The defaults go into GUIColors first, as ShowGUIColors fills the buttons from there.
  SetDefaultGUIColors(GUIColors);
  ShowGUIColors();
}

void TDefaultSettingsDlg::SaveColoursClick() {
  const std::string Name = ChooseColourFile(true);
  if (Name.empty()) return;
  // CollectGUIColors can write only to GUIColors. The current colours are therefore set aside and
  // put back, so that saving to a file does not recolour the program.
  const TGUIColors Current = GUIColors;
  CollectGUIColors();
  const TGUIColors Collected = GUIColors;
  GUIColors = Current;
  // A typed extension is replaced and not extended: "blue.txt" becomes "blue.TelvoGUI_Colors",
  // which the filter of the load dialog finds again.
  if (!SaveGUIColors(Collected, fs::path(Name).replace_extension(".TelvoGUI_Colors").string()))
    ShowMessageDlg("Cannot write " + Name, TMsgDlgType::mtError, mbOK);
}

void TDefaultSettingsDlg::LoadColoursClick() {
  const std::string Name = ChooseColourFile(false);
  if (Name.empty()) return;
  // The buttons are refreshed only after a successful load; on failure they keep the colours
  // picked so far.
  if (LoadGUIColors(Name))
    ShowGUIColors();
  else
    ShowMessageDlg("Cannot read " + Name, TMsgDlgType::mtError, mbOK);
}

void TDefaultSettingsDlg::DimensionUnitComboBoxChange() {
  // A combo without a selection (-1) is treated as the first unit, which keeps the index into
  // MetricUnits valid.
  const int I = std::max(DimensionUnitComboBox->currentIndex(), 0);
  const bool Custom = I == 6;
  for (QLineEdit* E : {UnitSize, LongUnitName, ShortUnitName}) E->setReadOnly(!Custom);
  DimensionUnitGroup->setTitle(Custom ? QStringLiteral("Custom unit") : QStringLiteral("Predefined unit"));
  if (Custom) {
    UnitSize->setText(QString::number(SetupParameters.DimmensionUnitSize, 'g', 15));
    LongUnitName->setText(FromUnitName(SetupParameters.LongDimensionUnitName));
    ShortUnitName->setText(FromUnitName(SetupParameters.ShortDimensionUnitName));
  } else {
    const TMetricUnit& U = MetricUnits[static_cast<size_t>(I)];
    UnitSize->setText(QString::number(U.Size, 'g', 15));
    LongUnitName->setText(QString::fromLatin1(U.LongName));
    ShortUnitName->setText(QString::fromLatin1(U.ShortName));
  }
}

void TDefaultSettingsDlg::CheckEveryComboBoxChange() {
  TUpdateState State;
  // The interval lives in the update state file and not in the setup, so it is stored at once.
  // Without a readable state there is no record to change. The other values are written back as
  // read, so the date of the next check stays.
  if (!ReadUpdateState(State)) return;
  State.IntervalDays = CheckEveryDays(CheckEveryComboBox->currentIndex());
  WriteUpdateState(State);
}

void TDefaultSettingsDlg::ShowUpdateState() {
  TUpdateState State;
  if (!ReadUpdateState(State)) {
    LastCheckedLabel->setText(
        QStringLiteral("Unable to connect to internetinternet - no update has been made yet."));
    CheckNowButton->setText(QStringLiteral("Check now"));
    return;
  }
  CheckEveryComboBox->setCurrentIndex(CheckEveryIndex(State.IntervalDays));
  bool Newer = false;
  try {
    // The version comes from a file, and a part that is not a number, as in "17.x", makes the
    // comparison throw. Such a version counts as not newer, so the dialog still opens.
    Newer = IsNewerServiceRelease(SplitVersionText(State.Version), ProgramVersionParts());
  } catch (const std::exception&) {
  }
  CheckNowButton->setText(Newer ? QStringLiteral("Update available") : QStringLiteral("Check now"));
  LastCheckedLabel->setText(QStringLiteral("Last time checked: ") + DateTimeOf(State.LastCheck));
}

void TDefaultSettingsDlg::CheckNowButtonClick() {
  TMainForm* Main = MainForm();
  if (!Main) return;
  // The check may end after the dialog has closed. The pointer then turns null and the callback
  // returns without touching a deleted object.
  QPointer<TDefaultSettingsDlg> Self(this);
  // Disabled until the callback runs, so a second click cannot start another check meanwhile. The
  // test for the main window comes first, since without it no callback would enable the button
  // again.
  CheckNowButton->setEnabled(false);
  Main->CheckForUpdates(true, [Self] {
    if (!Self) return;
    Self->CheckNowButton->setEnabled(true);
    TUpdateState State;
    if (!ReadUpdateState(State)) {
      Self->LastCheckedLabel->setText(
          QStringLiteral("Unable to connect to internet - no update has been made yet."));
      Self->CheckNowButton->setText(QStringLiteral("Check now"));
      return;
    }
    bool Newer = false;
    try {
      Newer = IsNewerServiceRelease(SplitVersionText(State.Version), ProgramVersionParts());
    } catch (const std::exception&) {
    }
    // Says "Up to date" where ShowUpdateState says "Check now", because the user has just asked
    // and needs an answer.
    Self->CheckNowButton->setText(Newer ? QStringLiteral("Update available")
                                        : QStringLiteral("Up to date"));
    Self->LastCheckedLabel->setText(QStringLiteral("Last time checked: ") +
                                    DateTimeOf(State.LastCheck));
  });
}

// ---- closing -------------------------------------------------------------------------------

void TDefaultSettingsDlg::FormClose() {
  if (FClosed) return;
  // Set before the question is shown: the message box runs its own event loop, and another close
  // arriving there must not ask again.
  FClosed = true;
  // The histories are kept whatever the answer is, as they are a help for choosing and not part of
  // the setup.
  SaveFolderHistories();
  if (ShowMessageDlg("Save new default values ?", TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
    // The fields must reach SetupParameters before the file is written, and the button colours
    // must reach GUIColors before theirs is.
    TransferFromForm();
    WriteSetupFile();
    CollectGUIColors();
    SaveGUIColors(GUIColors, GetGUIColorsFileName());
  } else {
    SetupParameters = OldSetupParams;
  }
}

void TDefaultSettingsDlg::closeEvent(QCloseEvent* Event) {
  // Runs before the base class, whose closeEvent rejects a visible dialog and so arrives in
  // done(). FClosed turns that second call into nothing.
  FormClose();
  Event->accept();
  QDialog::closeEvent(Event);
}

// Escape comes this way without a close event, so the question has to be asked here too.
void TDefaultSettingsDlg::done(int Result) {
  FormClose();
  QDialog::done(Result);
}

}  // namespace telvo
