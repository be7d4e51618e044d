/*
 * Builds the editor window for one point source and carries its values between the fields, a
 * working copy and the stored source list. SetData makes the working copy PointSourceObj and fills
 * the fields. From then on an edit runs through NewPositionFieldExit, which reads the fields back
 * into the copy and redraws the attached views. Levels take a second path: LoadDirectivityLevels
 * fills FilePower and FileSpl from the directivity file, and RecalcPower combines them with gain
 * and equalization for display. The stored source changes only in CloseQuery, after confirmation.
 * HasBeenInitialized and isUpdatingMultipleFields hold back handlers while fields are written by
 * the program.
 */
#include "sources/ui/PointSourceEditDlg.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "calc/Readpck.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "jobs/JobList.h"
#include "core/TextHelpers.h"
#include "core/ui/QzrSpinEdit.h"
#include "gridmaps/ui/DirectSoundMap.h"
#include "gridmaps/ui/DirectSoundWindow.h"
#include "platform/FileResolver.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceSpectrum.h"
#include "sources/ui/DirectivityBalloonForm.h"
#include "sources/ui/GetXYZOffsetForm.h"
#include "sources/ui/LevelTable.h"
#include "sources/ui/RelativeToPointAlignExpertForm.h"
#include "sources/ui/SelectSpectrumOrEqForm.h"
#include "sources/ui/SourceEditView.h"
#include "core/ui/UiHelpers.h"
#include "views/ui/RenderForm3D.h"

namespace telvo {

namespace {

// Where the viewer of the common loudspeaker format is offered.

bool EndsWithCI(const std::string& S, const std::string& End) {
  // The length test must come first: with S shorter than End the unsigned subtraction would wrap
  // and substr would throw.
  return S.size() >= End.size() && AsciiLowerCase(S.substr(S.size() - End.size())) == AsciiLowerCase(End);
}

// Cuts after the last separator of either kind, so "Sub\A.So8" and "Sub/A.So8" both give "A.So8";
// a text without a separator comes back whole.
std::string FileNamePart(const std::string& T) {
  const auto Slash = T.find_last_of("\\/");
  return Slash == std::string::npos ? T : T.substr(Slash + 1);
}

}  // namespace

// Only the widgets are made here. There is no working copy until SetData runs, so nothing in the
// constructor may reach a method that uses PointSourceObj.
TPointSourceEditDlg::TPointSourceEditDlg(QWidget* Parent) : TSourceItemEditor(Parent) {
  setObjectName(QStringLiteral("TPointSourceEditDlg"));
  setWindowTitle(QStringLiteral("Point source Editor"));
  auto* Box = new QVBoxLayout(this);
  Box->setContentsMargins(2, 2, 2, 2);
  PageControl1 = new QTabWidget(this);
  Box->addWidget(PageControl1);
  auto* Page1 = new QWidget(PageControl1);
  PageControl1->addTab(Page1, QStringLiteral("Define point source"));
  BuildPage1(Page1);
  DirectPage = new T_3DSPL_Form(PageControl1);
  // This must stay the second tab, because PageChanged recognises the map page by index 1.
  PageControl1->addTab(DirectPage, QStringLiteral("3D Direct"));
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int Page) { PageChanged(Page); });
  resize(846, 430);
}

TPointSourceEditDlg::~TPointSourceEditDlg() = default;

// Gives 0 before SetData and again once CloseQuery has stored or dropped the working copy.
int32_t TPointSourceEditDlg::ItemNumber() const { return PointSourceObj ? PointSourceObj->Number : 0; }

void TPointSourceEditDlg::BuildPage1(QWidget* Page) {
  auto* Grid = new QGridLayout(Page);
  Grid->setContentsMargins(4, 4, 4, 4);

  auto* Top = new QHBoxLayout;
  Grid->addLayout(Top, 0, 0, 1, 10);
  Top->addWidget(new QLabel(QStringLiteral("Description"), Page));
  DescriptionAdvEdit = new QLineEdit(Page);
  Top->addWidget(DescriptionAdvEdit, 1);

  // Position and aiming.
  Grid->addWidget(NewPositionGroup(Page), 1, 0, 3, 3);
  auto* Aim = new QGroupBox(QStringLiteral("Aiming"), Page);
  auto* AimGrid = new QGridLayout(Aim);
  // Makes one angle field with a symmetric range: a Limit of 180 gives -180 to 180, a Limit of 90
  // gives -90 to 90. The initial value is set before the signal is connected, so it doesn't run
  // the handler.
  auto Angle = [this, Aim, AimGrid](const char* Caption, int Row, double Limit, double Initial) {
    auto* S = new TQzrSpinEdit(Aim);
    S->SetPrecision(3);
    S->SetValueUnit(QStringLiteral("\u00B0"));
    S->SetMaxValue(Limit == 180 ? 180 : 90);
    S->SetMinValue(-Limit);
    S->SetIncrement(1);
    S->SetPageIncrement(10);
    S->SetValue(Initial);
    AimGrid->addWidget(new QLabel(QString::fromLatin1(Caption), Aim), Row, 0);
    AimGrid->addWidget(S, Row, 1);
    connect(S, &TQzrSpinEdit::Changed, this, [this] {
      // Skips changes made while the fields are loaded or written as a group; otherwise ReadFields
      // would copy a half-updated set of angles into the working copy.
      if (HasBeenInitialized && !isUpdatingMultipleFields) NewPositionFieldExit();
    });
    return S;
  };
  AzimuthQzrSpinEdit = Angle("Azimuth", 0, 180, 0);
  ElevationQzrSpinEdit = Angle("Elevation", 1, 90, 0);
  RotationQzrSpinEdit = Angle("Rotation", 2, 90, 90);
  ReceiverComboBox = new QComboBox(Aim);
  ReceiverComboBox->setToolTip(QStringLiteral("Aim towards this receiver"));
  AimGrid->addWidget(ReceiverComboBox, 3, 0, 1, 2);
  auto* AimButton = new QPushButton(QStringLiteral("Aim source at this receiver"), Aim);
  AimButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
  AimGrid->addWidget(AimButton, 4, 0, 1, 2);
  connect(AimButton, &QPushButton::clicked, this, [this] { AimSourceAtReceiver(); });
  Grid->addWidget(Aim, 1, 3, 3, 3);

  // Directivity.
  auto* Dir = new QGroupBox(QStringLiteral("Directivity"), Page);
  auto* DirGrid = new QGridLayout(Dir);
  DirGrid->addWidget(new QLabel(QStringLiteral("Sub directory"), Dir), 0, 0);
  PathComboBox = new QComboBox(Dir);
  DirGrid->addWidget(PathComboBox, 0, 1, 1, 4);
  DirGrid->addWidget(new QLabel(QStringLiteral("File"), Dir), 1, 0);
  SourceTypeComboBox = new QComboBox(Dir);
  DirGrid->addWidget(SourceTypeComboBox, 1, 1, 1, 4);
  const char* Filters[] = {".So8", ".CF1", ".CF2", ".LOB"};
  const char* Hints[] = {"List .So8 directivity files", "List .CF1 directivity files", "List .CF2 directivity files",
                         "List  matching pairs of .lob+.spk directivity files (EASE 3 and EASE 4)"};
  for (int i = 0; i < 4; ++i) {
    auto* B = new QToolButton(Dir);
    B->setText(QString::fromLatin1(Filters[i]));
    B->setToolTip(QString::fromLatin1(Hints[i]));
    B->setCheckable(true);
    B->setChecked(true);
    // The position in FilterButtons is the family index that ListDirectivityFiles passes on, so
    // the order of Filters has to match the order expected there.
    FilterButtons[static_cast<std::size_t>(i)] = B;
    DirGrid->addWidget(B, 2, 1 + i);
    // Connected after setChecked, because toggled would otherwise call ListDirectivityFiles while
    // there is no working copy to read the file name from.
    connect(B, &QToolButton::toggled, this, [this] { ListDirectivityFiles(); });
  }
  RefLabel = new QLabel(Dir);
  NaturalLabel = new QLabel(Dir);
  DirGrid->addWidget(RefLabel, 3, 1, 1, 2);
  DirGrid->addWidget(NaturalLabel, 3, 3, 1, 2);
  CLFViewerButton = new QPushButton(QStringLiteral("Open Viewer for common loudspeaker format"), Dir);
  CLFViewerButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
  DirGrid->addWidget(CLFViewerButton, 4, 1, 1, 4);
  connect(CLFViewerButton, &QPushButton::clicked, this, [this] { OpenCLFViewer(); });
  const auto AddButton = [Dir, DirGrid](const char* Caption) {
    auto* B = new QPushButton(QString::fromLatin1(Caption), Dir);
    // rowCount is the first row not yet in use, so each button opens a new row below the last: the
    // first call gets row 5, since rows 0 to 4 are taken.
    DirGrid->addWidget(B, DirGrid->rowCount(), 1, 1, 4);
    return B;
  };
  ShowDirec3dButton = AddButton("Show directivity balloon");
  ShowDirec3dButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
  BitBtn1 = AddButton("EQ list");
  BitBtn1->setToolTip(QStringLiteral("Apply a predefined spectrum or set of attenuation factors"));
  connect(BitBtn1, &QPushButton::clicked, this, [this] { ApplySpectrumOrEqList(); });
  Z_UtilButton = AddButton("Align source coordinate");
  Z_UtilButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Z));
  connect(Z_UtilButton, &QPushButton::clicked, this, [this] { AlignEditorCoordinateToSurface(*this, "source"); });
  AlignRelativeButton = AddButton("Align source relative to another source or receiver");
  RenderButton = AddButton("3D OpenGL view from source");
  RenderButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_O));
  connect(RenderButton, &QPushButton::clicked, this, [this] { RenderActionExecute(); });
  connect(ShowDirec3dButton, &QPushButton::clicked, this, [this] { ShowDirectivityBalloonOfFile(); });
  connect(AlignRelativeButton, &QPushButton::clicked, this, [this] {
    RelativeToPointAlignExpertForm = new TRelativeToPointAlignExpertForm(this);
    RelativeToPointAlignExpertForm->FMessageHandle = this;
    // The align form gets a plain pointer to the working copy; ownership stays with this dialog,
    // and the pointer ends with the copy in CloseQuery.
    RelativeToPointAlignExpertForm->SetPointSourceObj(PointSourceObj.get());
    RelativeToPointAlignExpertForm->ShowFor(this);
  });
  Grid->addWidget(Dir, 1, 6, 3, 4);
  // The activated signal comes only from a choice by the user. Code that sets the index itself
  // must therefore update SubPath on its own, as FillPathComboBox and ApplySpectrumOrEqList do.
  connect(PathComboBox, &QComboBox::activated, this, [this](int Index) {
    // The first entry stands for the directivity directory itself, hence the empty SubPath.
    SubPath = Index > 0 ? PathComboBox->itemText(Index).toStdString() : std::string();
    // With no file selected, ListDirectivityFiles looks for the file name of the working copy
    // instead of the text left from the previous folder.
    SourceTypeComboBox->setCurrentIndex(-1);
    ListDirectivityFiles();
  });
  connect(SourceTypeComboBox, &QComboBox::activated, this, [this] { SourceTypeComboBoxExit(); });

  // The level table.
  auto* Table = new QGroupBox(QStringLiteral("Levels"), Page);
  auto* T = new QGridLayout(Table);
  T->setHorizontalSpacing(6);
  T->setVerticalSpacing(2);
  const char* Rows[] = {"", "Power from file", "Delay / Gain", "+ EQ", "Sound power", "SPL on axis at 10m"};
  for (int r = 0; r < 6; ++r) T->addWidget(new QLabel(QString::fromLatin1(Rows[r]), Table), r, 0);
  // Widgets count from 0 while the band arrays use 1 to 8 for the same octaves, so widget i always
  // belongs to band i + 1.
  for (int i = 0; i < 8; ++i) {
    auto* F = new QLabel(QString::number(OctaveBandFrequencies[i + 1]) + QStringLiteral(" Hz"), Table);
    F->setAlignment(Qt::AlignRight);
    F->setStyleSheet(QStringLiteral("color: blue"));
    T->addWidget(F, 0, 1 + i);
    const auto k = static_cast<std::size_t>(i);
    SoundPowerFile[k] = BandField(Table, Qt::black);
    T->addWidget(SoundPowerFile[k], 1, 1 + i);
    Equalization[k] = DbSpin(Table, 2, -200, 200, 0.1, QString());
    Equalization[k]->setFixedWidth(70);
    T->addWidget(Equalization[k], 3, 1 + i);
    // valueChanged also fires when the program sets a value, so writing all eight fields can run
    // RecalcPower up to eight times; that costs time but the last run sees the final values.
    connect(Equalization[k], &QDoubleSpinBox::valueChanged, this, [this] { RecalcPower(); });
    SoundPower[k] = BandField(Table, Qt::red);
    T->addWidget(SoundPower[k], 4, 1 + i);
    SplOnAxis[k] = BandField(Table, Qt::blue);
    T->addWidget(SplOnAxis[k], 5, 1 + i);
  }
  DelayAdvSpinEdit = DbSpin(Table, 1, 0, 10000, 10, QStringLiteral(" ms"));
  GaindBAdvSpinEdit = DbSpin(Table, 1, -200, 200, 1, QStringLiteral(" dB"));
  T->addWidget(DelayAdvSpinEdit, 2, 1, 1, 2);
  T->addWidget(new QLabel(QStringLiteral("+ Gain/octave"), Table), 2, 3, 1, 2);
  T->addWidget(GaindBAdvSpinEdit, 2, 5, 1, 2);
  connect(GaindBAdvSpinEdit, &QDoubleSpinBox::valueChanged, this, [this] { RecalcPower(); });
  // The delay doesn't enter the level calculation, so only the working copy and the views are
  // refreshed.
  connect(DelayAdvSpinEdit, &QDoubleSpinBox::valueChanged, this, [this] {
    if (HasBeenInitialized) NewPositionFieldExit();
  });
  Grid->addWidget(Table, 4, 0, 1, 8);

  auto* Totals = new QGroupBox(QStringLiteral("Totals"), Page);
  auto* TT = new QGridLayout(Totals);
  // The label pointers are passed by reference so that the lambda can set the dialog's own
  // members, which RecalcPower writes to later.
  auto Total = [Totals, TT](const char* Caption, int Row, QLabel*& Lin, QLabel*& A, const char* Colour) {
    TT->addWidget(new QLabel(QString::fromLatin1(Caption), Totals), Row, 0);
    Lin = new QLabel(Totals);
    A = new QLabel(Totals);
    Lin->setStyleSheet(QStringLiteral("color: %1").arg(QString::fromLatin1(Colour)));
    A->setStyleSheet(QStringLiteral("color: %1").arg(QString::fromLatin1(Colour)));
    TT->addWidget(Lin, Row, 1);
    TT->addWidget(A, Row, 2);
  };
  Total("Total power", 0, TotaldBAdvEditLabel, dBAAdvEditLabel, "red");
  Total("Total SPL at 10m", 1, TotalSPL_10mAdvEditLabel, TotalSPLA_10mAdvEditLabel, "blue");
  Total("Avr. octave SPL at 10m", 2, AverageSPL_10mAdvEditLabel, AverageSPLA_10mAdvEditLabel, "green");
  // The bars receive a function that reads Levels rather than a copy, so RecalcPower only has to
  // store new Levels and call update.
  PowerPaintBox = new TBandBars(Totals, Qt::red, [this] { return Levels.SoundPower; });
  SPLPaintBox = new TBandBars(Totals, Qt::blue, [this] { return Levels.SplOnAxis; });
  TT->addWidget(PowerPaintBox, 3, 0, 1, 3);
  TT->addWidget(SPLPaintBox, 4, 0, 1, 3);
  Grid->addWidget(Totals, 4, 8, 1, 2);
  UnableToReadSensitiviDataNotReadLabel = new QLabel(Page);
  UnableToReadSensitiviDataNotReadLabel->setStyleSheet(QStringLiteral("color: red"));
  Grid->addWidget(UnableToReadSensitiviDataNotReadLabel, 5, 0, 1, 10);
}

// ---- set-up ----------------------------------------------------------------------------------

void TPointSourceEditDlg::SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle,
                                  int32_t SourceNumber, bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles) {
  OwnerHandle = AOwnerHandle;
  _3DSourceHandle = A3dSourceHandle;
  SourceIsNew = ASourceIsNew;
  confOvrWriteFiles = AconfOvrWriteFiles;
  if (SourceIsNew) {
    PointSourceObj = TNumberedItemObj::createNew<TPointSourceObj>(SourceNumber);
  } else {
    // The cast gives null when the number is unknown or belongs to another kind of source. The
    // working copy then keeps its default values, and CloseQuery has no original to store into.
    OriginalPointSourceObj = dynamic_cast<TPointSourceObj*>(SourceList->GetItemWithThisNumber(SourceNumber));
    PointSourceObj = std::make_unique<TPointSourceObj>();
    if (OriginalPointSourceObj != nullptr) PointSourceObj->Assign(*OriginalPointSourceObj);
  }
  ReceiverComboBox->clear();
  for (int i = 0; i < ReceiverList->GetCount(); ++i)
    ReceiverComboBox->addItem(Q(ReceiverList->Receiver(i)->Description));
  ReceiverComboBox->setCurrentIndex(-1);
  ShowSourceInFields();
  RecalcPower();
  setWindowTitle(QStringLiteral("Point Source Editor, source: ") + QString::number(SourceNumber));
  DirectPage->ShownSource = SourceNumber;
  // Set only after every field shows the source. Earlier, a field handler would run ReadFields and
  // overwrite the working copy with values from fields not filled yet. The call after it makes the
  // first drawing that was held back until now.
  HasBeenInitialized = true;
  NewPositionFieldExit();
}

void TPointSourceEditDlg::ShowSourceInFields() {
  const TPointSourceObj& S = *PointSourceObj;
  DescriptionAdvEdit->setText(Q(S.Description));
  ShowPositionInFields(S.AbsPosition);
  isUpdatingMultipleFields = true;
  AzimuthQzrSpinEdit->SetValue(S.Azimuth);
  ElevationQzrSpinEdit->SetValue(S.Elevation);
  RotationQzrSpinEdit->SetValue(S.Rotation);
  isUpdatingMultipleFields = false;
  // Must run before ListDirectivityFiles, which builds the folder name from the SubPath set here.
  FillPathComboBox();
  DelayAdvSpinEdit->setValue(S.Delay);
  GaindBAdvSpinEdit->setValue(S.Gain);
  for (int i = 0; i < 8; ++i) Equalization[static_cast<std::size_t>(i)]->setValue(S.EQ[i + 1]);
  ListDirectivityFiles();
}

void TPointSourceEditDlg::FillPathComboBox() {
  std::vector<std::string> Folders;
  ListSubFoldersWithFiles(SetupStrings.DirectivityDirectory, ".*", Folders);
  PathComboBox->clear();
  for (const std::string& F : Folders) PathComboBox->addItem(Q(F));
  // The folder of the source is matched against the entries by running both through
  // DirectivityFolderPart. That function is given a file path, so a dummy file name "x" is
  // appended to each entry.
  const std::string Wanted = DirectivityFolderPart(PointSourceObj->SourceType);
  int Found = -1;
  for (int i = 0; i < PathComboBox->count(); ++i)
    if (DirectivityFolderPart(PathComboBox->itemText(i).toStdString() + "x") == Wanted) Found = i;
  if (Found < 0) {
    // Keeps everything before the file name, separator included: "Sub\A.So8" has 9 characters and
    // its file name 5, so the first 4, "Sub\", remain. Adding the unlisted folder keeps the
    // source's type intact when ReadFields rebuilds it from the fields.
    const std::string Folder = PointSourceObj->SourceType.substr(0, PointSourceObj->SourceType.size() -
                                                                        FileNamePart(PointSourceObj->SourceType).size());
    PathComboBox->addItem(Q(Folder));
    Found = PathComboBox->count() - 1;
  }
  PathComboBox->setCurrentIndex(Found);
  SubPath = PathComboBox->currentText().toStdString();
}

// ---- directivity -----------------------------------------------------------------------------

std::string TPointSourceEditDlg::DirectivityFullName() const {
  // SubPath is joined to the file name without a separator, so it must be empty or end with one:
  // "Sub/" and "A.So8" give "Sub/A.So8".
  return SetupStrings.DirectivityDirectory + "/" + SubPath + SourceTypeComboBox->currentText().toStdString();
}

void TPointSourceEditDlg::ListDirectivityFiles() {
  // Read before the box is cleared below, since clearing would lose the user's choice. With
  // nothing selected, the name stored in the working copy is used.
  const std::string Wanted = SourceTypeComboBox->currentIndex() >= 0 ? SourceTypeComboBox->currentText().toStdString()
                                                                     : FileNamePart(PointSourceObj->SourceType);
  const std::string Folder = platform::ResolveFileName(SetupStrings.DirectivityDirectory + "/" + SubPath);
  std::array<bool, 4> Families{};
  for (std::size_t k = 0; k < Families.size(); ++k) Families[k] = FilterButtons[k]->isChecked();
  SourceTypeComboBox->clear();
  for (const std::string& F : ListDirectivityFilesOfFamilies(Folder, Families)) SourceTypeComboBox->addItem(Q(F));
  int Found = -1;
  for (int i = 0; i < SourceTypeComboBox->count(); ++i)
    if (AsciiLowerCase(SourceTypeComboBox->itemText(i).toStdString()) == AsciiLowerCase(Wanted)) Found = i;
  // A wanted file that is filtered out or absent from the folder is added all the same. Switching
  // a filter off therefore can't replace the source's file by another; LoadDirectivityLevels marks
  // the entry if the file doesn't exist.
  if (Found < 0 && !Wanted.empty()) {
    SourceTypeComboBox->addItem(Q(Wanted));
    Found = SourceTypeComboBox->count() - 1;
  }
  SourceTypeComboBox->setCurrentIndex(Found);
  // Setting the index from code doesn't emit activated, so the handler is called directly to load
  // the levels of the selected file.
  SourceTypeComboBoxExit();
}

void TPointSourceEditDlg::SourceTypeComboBoxExit() {
  // The order matters: the old power is invalidated, the file's levels are loaded, and only then
  // can RecalcPower use them. The views come last and only after SetData has finished.
  PointSourceObj->InvalidateSourcePower();
  LoadDirectivityLevels();
  RecalcPower();
  const std::string File = SourceTypeComboBox->currentText().toStdString();
  CLFViewerButton->setVisible(EndsWithCI(File, ".CF1") || EndsWithCI(File, ".CF2"));
  PointSourceObj->DrawInfoUpdated = false;
  if (HasBeenInitialized) NewPositionFieldExit();
}

void TPointSourceEditDlg::LoadDirectivityLevels() {
  const std::string Full = DirectivityFullName();
  const bool Exists = SourceTypeComboBox->currentIndex() >= 0 && DirectivityFileExists(Full, true);
  QPalette P = SourceTypeComboBox->palette();
  // A missing file shows as a red field with its text in the normal background colour.
  P.setColor(QPalette::Base, Exists ? palette().color(QPalette::Base) : QColor(Qt::red));
  P.setColor(QPalette::Text, Exists ? QColor(Qt::black) : palette().color(QPalette::Base));
  SourceTypeComboBox->setPalette(P);
  TSFreqArr Power{}, OnAxis{};
  bool SensitivityOk = false, Natural = false;
  std::string Ref;
  UnableToReadSensitiviDataNotReadLabel->clear();
  // The file is parsed only if it exists. When it is missing or can't be read, all eight bands get
  // -99 as the mark for no level, so values of the file chosen before don't linger in the table.
  if (!Exists || !GetDirectivityFileLevels(platform::ResolveFileName(Full), Power, OnAxis, SensitivityOk, Natural, Ref)) {
    for (int i = 1; i <= 8; ++i) FilePower[i] = FileSpl[i] = -99;
    RefLabel->clear();
    NaturalLabel->clear();
  } else {
    for (int i = 1; i <= 8; ++i) PointSourceObj->Power[i] = Power[i];
    if (!SensitivityOk)
      UnableToReadSensitiviDataNotReadLabel->setText(
          QStringLiteral("*** File error: Unable to read sensitivity data - please provide sensitivity in EQ fields! ***"));
    NaturalLabel->setText(Natural ? QStringLiteral("Natural") : QStringLiteral("Elec/Mech"));
    NaturalLabel->setStyleSheet(Natural ? QStringLiteral("color: green") : QStringLiteral("color: blue"));
    for (int i = 1; i <= 8; ++i) {
      // Levels of -5000 or lower count as absent. A band with -6000 is shown and calculated as
      // -99, while the working copy's Power keeps the -6000 as read.
      const bool Missing = Power[i] <= -5000;
      FilePower[i] = Missing ? -99.0f : Power[i];
      FileSpl[i] = Missing ? -99.0f : OnAxis[i];
    }
    RefLabel->setText(Q(Ref));
  }
  for (int i = 0; i < 8; ++i) SoundPowerFile[static_cast<std::size_t>(i)]->setText(LevelText(FilePower[i + 1]));
}

void TPointSourceEditDlg::ShowDirectivityBalloonOfFile() {
  if (!_3DSourceHandle) return;
  const std::string Full = DirectivityFullName();
  if (!platform::FileExistsCI(Full)) {
    ShowMessageDlg("Directivity file not found:" + Full, TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  ShowDirectivityBalloon(platform::ResolveFileName(Full), window());
}

void TPointSourceEditDlg::ApplySpectrumOrEqList() {
  TSelectSpectrumOrEqForm Form(this);
  // Checked before exec because the form can already be cancelled once constructed; ReduceToValues
  // and the dialog are then skipped.
  if (Form.ModalResult() == mrCancel) return;
  Form.ReduceToValues();
  if (Form.exec() != QDialog::Accepted) return;
  // Writes the chosen values into the eight equalization fields. With 3 dB in a field and 2 dB
  // chosen, adding gives 5 and replacing gives 2.
  const auto SetEq = [this, &Form](bool Add) {
    for (int i = 0; i < 8; ++i) {
      QDoubleSpinBox* F = Equalization[static_cast<std::size_t>(i)];
      F->setValue((Add ? F->value() : 0.0) + static_cast<double>(Form.dBToAdd(i + 1)));
    }
  };
  if (Form.IsSpectrum()) {
    bool AllZero = true;
    // As the fields show it: an omni file's computed power is 0 only to rounding.
    for (QLineEdit* F : SoundPowerFile) AllZero = AllZero && F->text().toDouble() == 0;
    if (!AllZero) {
      // Any answer but Yes leaves here before a field has been touched, so the source stays as it
      // was.
      if (ShowMessageDlg("Assigning a spectrum to a source which is assigned a source directity file,\n\r"
                         "  having a sound power file different from 0 dB/octave.\n\r\n\r"
                         "Reset the directivity pattern to OMNI with sound power 0 dB/octave?",
                         TMsgDlgType::mtConfirmation, mbYesNo, 0) != mrYes)
        return;
      PathComboBox->setCurrentIndex(PathComboBox->count() > 0 ? 0 : -1);
      // Selecting the first folder from code doesn't run the handler of the box, so SubPath is
      // cleared by hand. The type is then set and the file selection removed, which makes
      // ListDirectivityFiles pick "Omni.So8" from the working copy.
      SubPath.clear();
      PointSourceObj->SourceType = "Omni.So8";
      SourceTypeComboBox->setCurrentIndex(-1);
      ListDirectivityFiles();
      // The gain applies to every octave, so a remaining value would shift the whole spectrum.
      GaindBAdvSpinEdit->setValue(0);
    }
    SetEq(false);
  } else {
    bool AllZero = true;
    for (QDoubleSpinBox* F : Equalization) AllZero = AllZero && F->value() == 0;
    // With all fields at zero, adding and replacing give the same result, so the question is
    // skipped.
    const bool Overwrite =
        AllZero || ShowMessageDlg("Equalization is not Zero do you wish to overwrite the equalization (YES)\n\r"
                                  "  or should selected attenuation be added to current equaliszation (NO)?",
                                  TMsgDlgType::mtConfirmation, mbYesNo, 0) == mrYes;
    SetEq(!Overwrite);
  }
  RecalcPower();
}

// Calculates from the fields and the levels last loaded from the file, not from the working copy,
// and writes only Levels and the display. It can therefore run during loading, before ReadFields
// is allowed.
void TPointSourceEditDlg::RecalcPower() {
  TFreqArr EQ{};
  for (int i = 0; i < 8; ++i) EQ[i + 1] = Equalization[static_cast<std::size_t>(i)]->value();
  // Without room data the air attenuation is zero in each band.
  const TSFreqArr Air = RoomData != nullptr ? RoomData->AirAttenuation : TSFreqArr{};
  // The namespace has to be written out; the plain name would find this method and hide the free
  // function.
  Levels = telvo::RecalcPower(GaindBAdvSpinEdit->value(), FilePower, FileSpl, EQ, Air, AWeightingTable);
  for (int i = 0; i < 8; ++i) {
    SoundPower[static_cast<std::size_t>(i)]->setText(LevelText(Levels.SoundPower[i + 1]));
    SplOnAxis[static_cast<std::size_t>(i)]->setText(LevelText(Levels.SplOnAxis[i + 1]));
  }
  TotaldBAdvEditLabel->setText(LevelText(Levels.TotalPower) + QStringLiteral(" dB"));
  dBAAdvEditLabel->setText(LevelText(Levels.TotalPowerA) + QStringLiteral(" dB(A)"));
  TotalSPL_10mAdvEditLabel->setText(LevelText(Levels.TotalSpl) + QStringLiteral(" dB"));
  TotalSPLA_10mAdvEditLabel->setText(LevelText(Levels.TotalSplA) + QStringLiteral(" dB(A)"));
  AverageSPL_10mAdvEditLabel->setText(LevelText(Levels.AverageSpl) + QStringLiteral(" dB"));
  AverageSPLA_10mAdvEditLabel->setText(LevelText(Levels.AverageSplA) + QStringLiteral(" dB(A)"));
  PowerPaintBox->update();
  SPLPaintBox->update();
}

// ---- fields and drawing ----------------------------------------------------------------------

void TPointSourceEditDlg::ReadFields() {
  TPointSourceObj& S = *PointSourceObj;
  const TPt3D P = FieldsPosition();
  TFreqArr EQ{};
  for (int i = 0; i < 8; ++i) EQ[i + 1] = Equalization[static_cast<std::size_t>(i)]->value();
  const std::string Type = SubPath + SourceTypeComboBox->currentText().toStdString();
  // The comparison has to come before the assignments below, which would make both sides equal.
  // Any difference that affects the sound marks the map on the second page as outdated; the
  // description is left out because it doesn't. Lengths are compared after rounding to user units,
  // and file names regardless of case.
  if (UserValueDiffers(S.AbsPosition.x, RoundToUserUnits(P.x)) ||
      UserValueDiffers(S.AbsPosition.y, RoundToUserUnits(P.y)) ||
      UserValueDiffers(S.AbsPosition.z, RoundToUserUnits(P.z)) || S.Azimuth != AzimuthQzrSpinEdit->Value() ||
      S.Elevation != ElevationQzrSpinEdit->Value() || S.Rotation != RotationQzrSpinEdit->Value() ||
      AsciiLowerCase(S.SourceType) != AsciiLowerCase(Type) || S.Delay != DelayAdvSpinEdit->value() ||
      S.Gain != GaindBAdvSpinEdit->value() || !(S.EQ == EQ))
    _3DSPL_isValid = false;
  S.Description = DescriptionAdvEdit->text().toStdString();
  AcceptUserLength(S.AbsPosition.x, RoundToUserUnits(P.x));
  AcceptUserLength(S.AbsPosition.y, RoundToUserUnits(P.y));
  AcceptUserLength(S.AbsPosition.z, RoundToUserUnits(P.z));
  S.Azimuth = AzimuthQzrSpinEdit->Value();
  S.Elevation = ElevationQzrSpinEdit->Value();
  S.Rotation = RotationQzrSpinEdit->Value();
  S.SourceType = Type;
  S.Delay = DelayAdvSpinEdit->value();
  S.Gain = GaindBAdvSpinEdit->value();
  S.EQ = EQ;
}

void TPointSourceEditDlg::NewPositionFieldExit() {
  // The working copy is gone after CloseQuery, and during a grouped update the fields don't belong
  // together yet.
  if (isUpdatingMultipleFields || !PointSourceObj) return;
  try {
    ReadFields();
    // Cleared before GetDrawInfo so that the drawing data is requested for the values just read.
    PointSourceObj->DrawInfoUpdated = false;
    const TPointSourceDrawInfo Info = PointSourceObj->GetDrawInfo();
    if (_3DRenderSourceHandle) _3DRenderSourceHandle->ViewFromPointItem(Info);
    if (_3DSourceHandle) _3DSourceHandle->EditPointSource(Info);
  } catch (const std::exception&) {
  }
}

void TPointSourceEditDlg::AimSourceAtReceiver() {
  const int r = ReceiverComboBox->currentIndex();
  // The index is -1 when no receiver is chosen. The upper bound covers a receiver list that has
  // become shorter since SetData filled the box.
  if (r < 0 || r >= ReceiverList->GetCount()) return;
  const TPt3D From = FieldsPosition();
  const TPt3D To = ReceiverList->Receiver(r)->AbsPosition;
  float Az = 0, El = 0;
  // The direction runs from the source to the receiver. The angles are treated as radians and
  // converted for the fields, so pi / 2 becomes 90 degrees.
  VectorToAngles(TPt3D(To.x - From.x, To.y - From.y, To.z - From.z), Az, El);
  isUpdatingMultipleFields = true;
  AzimuthQzrSpinEdit->SetValue(Az * 180 / std::numbers::pi);
  isUpdatingMultipleFields = false;
  ElevationQzrSpinEdit->SetValue(El * 180 / std::numbers::pi);
  // Clears the choice, so pressing the button again does nothing until a receiver is picked.
  ReceiverComboBox->setCurrentIndex(-1);
}

void TPointSourceEditDlg::OpenCLFViewer() {
  OpenCLFViewerFor(platform::ResolveFileName(DirectivityFullName()));
}

void TPointSourceEditDlg::PageChanged(int Page) {
  // A map that still matches the source is kept; only ReadFields makes it outdated, and only the
  // calculation below makes it valid again.
  if (Page != 1 || _3DSPL_isValid) return;
  ReadFields();
  if (_3DSPL_isValid) return;
  if (DirectivityFileExists(PointSourceObj->SourceType, false)) {
    // The map is calculated from the working copy, so it shows edits that haven't been stored yet.
    DirectPage->_3D_SPL->CalcGridWithThisSource(*PointSourceObj, DirectPage->ColorScaleAdvComboBox->currentText().toStdString());
    DirectPage->BandWidthComboBoxClick();
    _3DSPL_isValid = true;
  } else {
    // Going back to the first tab calls this method again with page 0, which returns at once.
    PageControl1->setCurrentIndex(0);
    SignalBeep("Point source needs a valid directivity!");
  }
}

void TPointSourceEditDlg::PrintForm() {
  // Only a map that is on screen and up to date is printed; on the definition page the call does
  // nothing.
  if (PageControl1->currentWidget() == DirectPage && _3DSPL_isValid) DirectPage->WMPrintForm();
}

// ---- closing ---------------------------------------------------------------------------------

bool TPointSourceEditDlg::CloseQuery() {
  // Refuses to close until SetData has finished, as there is nothing complete to store or report.
  if (!HasBeenInitialized) return false;
  // The closing work runs once. A later call returns here, before it could use the working copy
  // that has been released.
  if (ForceClose) return true;
  ForceClose = true;
  // Text still being typed in a field must be committed before ReadFields, or the last edit would
  // be lost.
  CommitFocusedField();
  ReadFields();
  SourceTypeComboBoxExit();
  // Kept separately because the working copy may be moved into the source list before the number
  // is reported.
  const int32_t Number = PointSourceObj->Number;
  int32_t Reported = Number;
  try {
    if (SourceIsNew) {
      // A new source is reported as 0 unless it is really added, so declining the question or an
      // exception tells the owner that no source came out of it.
      Reported = 0;
      if (SourceList->ConfirmOverwriteCalcAndResultFiles(MatrixKinds(), Number,
                                                         "Save new source: " + std::to_string(Number) + "?",
                                                         confOvrWriteFiles) == mrYes) {
        // Copied first, since the same call below hands over the object that holds the text.
        const std::string Description = PointSourceObj->Description;
        SourceList->AddNumberedItem(Description, std::move(PointSourceObj));
        if (RoomSetup != nullptr) ++RoomSetup->SourceVersion;
        SaveRoomSetupFile();
        Reported = Number;
      }
    } else if (OriginalPointSourceObj != nullptr) {
      auto Store = [this] {
        OriginalPointSourceObj->Assign(*PointSourceObj);
        if (RoomSetup != nullptr) ++RoomSetup->SourceVersion;
        SaveRoomSetupFile();
      };
      // The original still has its old values here, which is what lets the change be classified.
      // If the change isn't confirmed, Store doesn't run and the original stays as it was, but its
      // number is still reported.
      if (ConfirmSourceChange(ClassifyPointSourceChange(*OriginalPointSourceObj, *PointSourceObj), Number,
                              JobResultKinds, confOvrWriteFiles))
        Store();
    }
  } catch (const std::exception&) {
    Reported = 0;
  }
  // Released before the owner is told, so ItemNumber already gives 0 if it is asked during that
  // call.
  PointSourceObj.reset();
  if (OwnerHandle) OwnerHandle->SourceEditorClosed(Reported);
  return true;
}

}  // namespace telvo
