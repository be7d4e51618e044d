/*
 * Runs the common part of the source editors: the level fields, the powers worked out from them,
 * and the storing on close. A derived editor builds its window with NewSurfaceFrame and
 * NewLevelGroup, takes a working copy with TakeSource and shows it with ShowLevelsInFields. From
 * then on each change of gain or EQ goes through RecalcPower, which reads the fields and leaves
 * the copy alone. CloseQuery has the derived editor store its fields into the copy, and then adds
 * that to the list or assigns it to the listed source.
 */
#include "sources/ui/LevelSourceEditor.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "calc/Readpck.h"
#include "core/MessageDlg.h"
#include "core/ui/QzrSpinEdit.h"
#include "jobs/JobList.h"
#include "room/AcousticHelpers.h"
#include "room/RoomSetupRecord.h"
#include "sources/ui/LevelTable.h"
#include "sources/ui/SelectSpectrumOrEqForm.h"
#include "sources/ui/SourceEditView.h"

namespace telvo {

TLevelSourceEditor::TLevelSourceEditor(QWidget* Parent) : TSourceItemEditor(Parent) {}

TLevelSourceEditor::~TLevelSourceEditor() = default;

// Has to run before TakeSource, which looks at SourceIsNew to choose between a new object and a
// copy.
void TLevelSourceEditor::KeepHandles(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle,
                                     bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles) {
  OwnerHandle = AOwnerHandle;
  _3DSourceHandle = A3dSourceHandle;
  SourceIsNew = ASourceIsNew;
  confOvrWriteFiles = AconfOvrWriteFiles;
}

// The inherited position fields are hidden, not deleted, so PositionFields still points to live
// widgets. Bar and Menu are handed back through the references for the caller to add its commands.
QVBoxLayout* TLevelSourceEditor::NewSurfaceFrame(const QString& MenuCaption, QMenuBar*& Bar, QMenu*& Menu) {
  for (TQzrSpinEdit* F : PositionFields) F->hide();
  auto* Box = new QVBoxLayout(this);
  Box->setContentsMargins(4, 2, 4, 4);
  Box->setSpacing(2);
  Bar = new QMenuBar(this);
  Box->setMenuBar(Bar);
  Menu = Bar->addMenu(MenuCaption);
  return Box;
}

// In the grid, row 0 holds the settings, row 1 the frequencies, row 2 the EQ, row 3 the powers and
// row 4 the bars. Captions are in column 0, the eight bands in columns 1 to 8 and the totals in
// column 9.
QWidget* TLevelSourceEditor::NewLevelGroup(QWidget* Parent, const QString& PerUnitCaption) {
  auto* Group = new QGroupBox(QStringLiteral("Levels"), Parent);
  auto* T = new QGridLayout(Group);
  T->setHorizontalSpacing(6);
  T->setVerticalSpacing(2);

  T->addWidget(new QLabel(QStringLiteral("Radiation type"), Group), 0, 0);
  RadiationTypeComboBox = new QComboBox(Group);
  RadiationTypeComboBox->addItems({QStringLiteral("Lambert"), QStringLiteral("Spherical")});
  T->addWidget(RadiationTypeComboBox, 0, 1, 1, 2);
  T->addWidget(new QLabel(QStringLiteral("Delay"), Group), 0, 3);
  DelayAdvSpinEdit = DbSpin(Group, 1, 0, 10000, 10, QStringLiteral(" ms"));
  T->addWidget(DelayAdvSpinEdit, 0, 4, 1, 2);
  T->addWidget(new QLabel(QStringLiteral("+ Gain/octave"), Group), 0, 6);
  GaindBAdvSpinEdit = DbSpin(Group, 1, -200, 200, 1, QStringLiteral(" dB"));
  T->addWidget(GaindBAdvSpinEdit, 0, 7, 1, 2);
  connect(GaindBAdvSpinEdit, &QDoubleSpinBox::valueChanged, this, [this] { RecalcPower(); });

  T->addWidget(new QLabel(QStringLiteral("+ EQ"), Group), 2, 0);
  T->addWidget(new QLabel(QStringLiteral("= Sound Power"), Group), 3, 0);
  for (int i = 0; i < 8; ++i) {
    // Widget arrays count the bands from 0, while the band tables and EQ count from 1, so widget 0
    // belongs to band 1 and widget 7 to band 8.
    const auto k = static_cast<std::size_t>(i);
    auto* F = new QLabel(QString::number(OctaveBandFrequencies[i + 1]), Group);
    F->setAlignment(Qt::AlignRight);
    F->setStyleSheet(QStringLiteral("color: blue"));
    T->addWidget(F, 1, 1 + i);
    Equalization[k] = DbSpin(Group, 2, -200, 200, 0.1, QString());
    Equalization[k]->setFixedWidth(70);
    T->addWidget(Equalization[k], 2, 1 + i);
    connect(Equalization[k], &QDoubleSpinBox::valueChanged, this, [this] { RecalcPower(); });
    SoundPower[k] = BandField(Group, Qt::red);
    SoundPower[k]->setFocusPolicy(Qt::NoFocus);
    T->addWidget(SoundPower[k], 3, 1 + i);
  }
  // The bar graph is given a function instead of values, so RecalcPower has only to renew Levels
  // and ask for a repaint.
  PowerPaintBox = new TBandBars(Group, Qt::red, [this] { return Levels.SoundPower; });
  T->addWidget(PowerPaintBox, 4, 1, 1, 8);

  auto* Totals = new QGridLayout;
  GainPerUnitLabel = new QLabel(PerUnitCaption, Group);
  Totals->addWidget(GainPerUnitLabel, 0, 0);
  GainPerUnitAdvEdit = BandField(Group, Qt::black);
  Totals->addWidget(GainPerUnitAdvEdit, 0, 1);
  Totals->addWidget(new QLabel(QStringLiteral("Total power"), Group), 1, 0);
  TotaldBAdvEdit = BandField(Group, Qt::red);
  Totals->addWidget(TotaldBAdvEdit, 1, 1);
  Totals->addWidget(new QLabel(QStringLiteral("dB"), Group), 1, 2);
  dBAAdvEdit = BandField(Group, Qt::red);
  Totals->addWidget(dBAAdvEdit, 2, 1);
  Totals->addWidget(new QLabel(QStringLiteral("dB(A)"), Group), 2, 2);
  BitBtn1 = new QPushButton(QStringLiteral("EQ list"), Group);
  BitBtn1->setToolTip(QStringLiteral("Apply a predefined spectrum or set of attenuation factors"));
  Totals->addWidget(BitBtn1, 3, 0, 1, 3);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { ApplySpectrumOrEqList(); });
  T->addLayout(Totals, 1, 9, 4, 1);
  return Group;
}

// SourceObj must be set. The closing RecalcPower is needed because a spin box sends no signal when
// its value stays the same: a source matching what the boxes already show would otherwise leave
// the power fields stale.
void TLevelSourceEditor::ShowLevelsInFields() {
  const TAbstractSourceObj& S = *SourceObj;
  DescriptionAdvEdit->setText(QString::fromStdString(S.Description));
  DelayAdvSpinEdit->setValue(S.Delay);
  GaindBAdvSpinEdit->setValue(S.Gain);
  for (int i = 0; i < 8; ++i) Equalization[static_cast<std::size_t>(i)]->setValue(S.EQ[i + 1]);
  RecalcPower();
}

// Writes to the working copy alone; the listed source does not change before CloseQuery.
void TLevelSourceEditor::LevelsFromFields() {
  TAbstractSourceObj& S = *SourceObj;
  S.Description = DescriptionAdvEdit->text().toStdString();
  S.Delay = DelayAdvSpinEdit->value();
  S.Gain = GaindBAdvSpinEdit->value();
  for (int i = 0; i < 8; ++i) S.EQ[i + 1] = Equalization[static_cast<std::size_t>(i)]->value();
}

// Works from the fields, so the powers follow typing before anything is stored. It does nothing
// while there is no working copy, which is the case before one is taken and again after the close.
void TLevelSourceEditor::RecalcPower() {
  if (!SourceObj) return;
  TFreqArr EQ{};
  for (int i = 0; i < 8; ++i) EQ[i + 1] = Equalization[static_cast<std::size_t>(i)]->value();
  // Spread() comes from the derived editor as a level: 100 m² would be 10 lg 100 = 20 dB.
  Levels = RecalcBandLevels(GaindBAdvSpinEdit->value(), EQ, AWeightingTable, Spread());
  for (int i = 0; i < 8; ++i) SoundPower[static_cast<std::size_t>(i)]->setText(LevelText(Levels.SoundPower[i + 1]));
  GainPerUnitAdvEdit->setText(LevelText(Levels.GainPerUnit));
  TotaldBAdvEdit->setText(LevelText(Levels.TotalPower));
  dBAAdvEdit->setText(LevelText(Levels.TotalPowerA));
  PowerPaintBox->update();
}

void TLevelSourceEditor::ApplySpectrumOrEqList() {
  TSelectSpectrumOrEqForm Form(this);
  // The form can already be cancelled once constructed, and then it is not shown at all.
  if (Form.ModalResult() == mrCancel) return;
  if (Form.exec() != QDialog::Accepted) return;
  const bool Spectrum = Form.IsSpectrum();
  for (int i = 0; i < 8; ++i) {
    QDoubleSpinBox* F = Equalization[static_cast<std::size_t>(i)];
    // With 3 dB in a field and 2.5 dB in the list, a spectrum gives 2.5 and a gain set gives 5.5.
    F->setValue((Spectrum ? 0.0 : F->value()) + static_cast<double>(Form.dBToAdd(i + 1)));
  }
  if (Spectrum) GaindBAdvSpinEdit->setValue(0);
  RecalcPower();
}

SetOfTFiles TLevelSourceEditor::LevelChangeKinds() const { return JobResultKinds; }

// Refuses to close until data has been set. After that the first call stores and reports, and
// later calls return true at once.
bool TLevelSourceEditor::CloseQuery() {
  if (!DataIsSet) return false;
  if (ForceClose) return true;
  // Set before anything else happens, so a second close request during the question below cannot
  // store the source twice.
  ForceClose = true;
  // A value still being typed must be in its field before StoreFields reads it.
  CommitFocusedField();
  // Read now, because SourceObj is empty once a new source has moved into the list.
  const int32_t Number = SourceObj->Number;
  int32_t Reported = Number;
  try {
    StoreFields();
    const auto Store = [this] {
      if (RoomSetup != nullptr) ++RoomSetup->SourceVersion;
      // The setup file is saved before the list is touched, so an exception here leaves the
      // sources as they were.
      SaveRoomSetupFile();
      if (SourceIsNew) {
        // Copied first because the order in which arguments are evaluated is not fixed, and
        // SourceObj may be moved from before its description is read.
        const std::string Description = SourceObj->Description;
        SourceList->AddNumberedItem(Description, std::move(SourceObj));
      } else {
        // Assigning in place keeps the listed object itself, so pointers to it stay valid.
        OriginalSourceObj->Assign(*SourceObj);
      }
    };
    // A new source skips the question. A changed one is stored only if its original was found and
    // the question is answered in favour; otherwise the edits are dropped and the editor still
    // closes.
    if (SourceIsNew || (OriginalSourceObj != nullptr &&
                        ConfirmSourceChange(Classify(), Number, LevelChangeKinds(), confOvrWriteFiles)))
      Store();
  } catch (const std::exception&) {
    // The exception ends here and the owner is told 0 instead of the source's number.
    Reported = 0;
  }
  // The copy goes before the owner is told, so ItemNumber() already gives 0 while
  // SourceEditorClosed runs.
  SourceObj.reset();
  if (_3DSourceHandle) _3DSourceHandle->SetSurfacePickHandle({});
  if (OwnerHandle) OwnerHandle->SourceEditorClosed(Reported);
  return true;
}

}  // namespace telvo
