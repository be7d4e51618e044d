/*
 * Shows the filter parameters and runs ConvertHRTFSet over a list of files, one at a time.
 * ConvertFrom acts as the loop: it starts a worker thread for one file, the worker posts its
 * result back to the GUI thread, and that posted call goes on with the next index. Widgets,
 * Converted and FRunning are handled here on the GUI thread, while the atomic Quitflag is the stop
 * signal both threads share. The names have to be set before OK is pressed, as an empty list
 * closes the window at once.
 */
#include "auralisation/ui/HRTFForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "auralisation/CreateFilteredHRTF.h"
#include "auralisation/ui/SpinEdits.h"
#include "core/ui/UiHelpers.h"
#include "platform/FileResolver.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

TQzrSpinEdit* Spin(QWidget* Parent, const char* Name, double Min, double Max, int Decimals, double Step,
                   double Page, double Value) {
  TQzrSpinEdit* S = MakeSpinEdit(Parent, Name, Min, Max, Decimals, Step, Page);
  S->SetValue(Value);
  return S;
}

}  // namespace

THTRF_Form::THTRF_Form(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("HTRF_Form"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Filter hrtf"));
  FilterGroup = new QGroupBox(QStringLiteral("Filter parameters"));
  AStopAdvSpinEdit = Spin(this, "AStopAdvSpinEdit", 10, 100, 2, 0.1, 1, 40);
  APassAdvSpinEdit = Spin(this, "APassAdvSpinEdit", 0.01, 20, 2, 0.1, 1, 0.5);
  BandOverLapAdvSpinEdit = Spin(this, "BandOverLapAdvSpinEdit", 5, 200, 0, 50, 500, 100);
  M_FactorAdvSpinEdit = Spin(this, "M_FactorAdvSpinEdit", 0, 9, 1, 0.1, 1, 3);
  ApplyEnhancementCheckBox = new QCheckBox(QStringLiteral("Apply  localization enhancement"));
  ApplyEnhancementCheckBox->setObjectName(QStringLiteral("ApplyEnhancementCheckBox"));
  MiniMizeColurationEffectsCheckBox =
      new QCheckBox(QStringLiteral("Minimize colouration effects (diffuse field approach)"));
  MiniMizeColurationEffectsCheckBox->setObjectName(QStringLiteral("MiniMizeColurationEffectsCheckBox"));
  MiniMizeColurationEffectsCheckBox->setChecked(true);
  auto* Form = new QFormLayout;
  Form->addRow(QStringLiteral("A(stop) [dB]"), AStopAdvSpinEdit);
  Form->addRow(QStringLiteral("A(pass) [dB]"), APassAdvSpinEdit);
  Form->addRow(QStringLiteral("Band overlap [%]"), BandOverLapAdvSpinEdit);
  auto* Enhancement = new QGroupBox(QStringLiteral("HRTF filtering for enhanced localization"));
  auto* EnhancementForm = new QFormLayout(Enhancement);
  EnhancementForm->addRow(QStringLiteral("M-factor"), M_FactorAdvSpinEdit);
  EnhancementForm->addRow(ApplyEnhancementCheckBox);
  EnhancementForm->addRow(MiniMizeColurationEffectsCheckBox);
  auto* GroupLayout = new QVBoxLayout(FilterGroup);
  GroupLayout->addLayout(Form);
  GroupLayout->addWidget(Enhancement);
  ProgressLabel = new QLabel;
  ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
  BitBtn1 = new QPushButton(QStringLiteral("OK"));
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FilterGroup);
  Main->addWidget(ProgressLabel);
  Main->addWidget(BitBtn1, 0, Qt::AlignRight);
  resize(420, 330);
  connect(BitBtn1, &QPushButton::clicked, this, &THTRF_Form::BitBtn1Click);
  // The start value was set before this connection exists, so its colour needs the direct call
  // that follows.
  connect(AStopAdvSpinEdit, &TQzrSpinEdit::Changed, this, &THTRF_Form::ColourAStop);
  ColourAStop();
}

// The flag goes up before the members are destroyed, so that a worker still converting can end
// early when the jthread member joins it. Worker is declared after Quitflag and is therefore
// joined while the flag still exists.
THTRF_Form::~THTRF_Form() { Quitflag = true; }

void THTRF_Form::SetHRTFInputFile(const std::vector<std::string>& Names) { FileNames = Names; }

void THTRF_Form::ColourAStop() {
  // The limit itself counts as high enough: 19.9 is coloured, 20 is white.
  const bool Low = AStopAdvSpinEdit->Value() < 20;
  const QColor Back = !Low ? QColor(Qt::white) : SetupParameters.UseYellow ? QColor(0, 255, 0) : QColor(Qt::red);
  QPalette P = AStopAdvSpinEdit->palette();
  P.setColor(QPalette::Base, Back);
  AStopAdvSpinEdit->setPalette(P);
  AStopAdvSpinEdit->setAutoFillBackground(true);
}

void THTRF_Form::BitBtn1Click() {
  // During a run a click only raises the flag. The posted result of the current file then brings
  // ConvertFrom to its closing branch.
  if (FRunning) {
    Quitflag = true;
    return;
  }
  Quitflag = false;
  ConvertFrom(0);
}

void THTRF_Form::ConvertFrom(size_t Index) {
  // Coming from a posted result, the previous worker has nothing left to do after posting, so this
  // wait is short.
  if (Worker.joinable()) Worker.join();
  while (Index < FileNames.size() && !platform::FileExistsCI(FileNames[Index])) ++Index;
  // Names that do not exist have been skipped without a message. Running out of names and a cancel
  // both end here.
  if (Index >= FileNames.size() || Quitflag) {
    // Must be false before the close below, because closeEvent refuses while a run is on.
    FRunning = false;
    Quitflag = true;
    // In the main window the sub-window closes with the form.
    auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (Sub != nullptr)
      Sub->close();
    else
      close();
    return;
  }
  const std::string File = platform::ResolveFileName(FileNames[Index]);
  setWindowTitle(QStringLiteral("Filtering: ") + QString::fromStdString(std::filesystem::path(File).filename().string()) +
                 QStringLiteral(" - Wait"));
  // The parameters are read again for each file, so locking the group keeps them the same for the
  // whole list.
  FilterGroup->setEnabled(false);
  BitBtn1->setText(QStringLiteral("Cancel"));
  FRunning = true;
  // The percentage has to fit one byte, and the limits 5 to 200 keep the cast within 0 to 255.
  // This and the next values are read here and captured by copy, as widgets may not be used from
  // the worker.
  const auto Overlap = static_cast<uint8_t>(std::clamp(BandOverLapAdvSpinEdit->Value(), 5.0, 200.0));
  const bool Enhance = ApplyEnhancementCheckBox->isChecked();
  const bool Diffuse = MiniMizeColurationEffectsCheckBox->isChecked();
  const auto MFactor = static_cast<float>(M_FactorAdvSpinEdit->Value());
  const auto AStop = static_cast<float>(AStopAdvSpinEdit->Value());
  const auto APass = static_cast<float>(APassAdvSpinEdit->Value());
  Worker = std::jthread([this, File, Overlap, Enhance, Diffuse, MFactor, AStop, APass, Index] {
    const THRTFConversion C = ConvertHRTFSet(
        File, Overlap, Enhance, APass, AStop, Diffuse, MFactor, Quitflag, [this](int32_t Done, int32_t Total) {
          // Progress is reported on the worker thread. The queued call moves the label update to
          // the GUI thread, and Qt drops it if the form is destroyed first.
          QMetaObject::invokeMethod(
              this, [this, Done, Total] { ProgressLabel->setText(QStringLiteral("%1 of %2").arg(Done).arg(Total)); },
              Qt::QueuedConnection);
        });
    // Posted as the worker's last act, after a cancel too; the raised flag then stops ConvertFrom
    // before it starts another file.
    QMetaObject::invokeMethod(
        this,
        [this, File, C, Index] {
          if (C.Converted) Converted.push_back(File);
          ShowHRTFConversionFailure(File, C);
          ConvertFrom(Index + 1);
        },
        Qt::QueuedConnection);
  });
}

void THTRF_Form::closeEvent(QCloseEvent* Event) {
  if (FRunning) {
    // The running conversion stops at its next poll; the window closes when it has.
    Quitflag = true;
    // Refusing the close keeps the form alive while the worker still uses it.
    Event->ignore();
    return;
  }
  Event->accept();
}

void OpenHRTFFilterWindow(QMdiArea* Area) {
  const QStringList Names = QFileDialog::getOpenFileNames(
      Area, QStringLiteral("Select ascii hrtf input file"),
      QString::fromStdString(platform::NormalizeSeparators(SetupStrings.DefaultDummyHeadAndHeadPhonesDir)),
      QStringLiteral("ascii hrtf (*.ascii_hrtf);;All files (*)"));
  // Cancelling the dialog gives an empty list, and no window is opened.
  if (Names.isEmpty()) return;
  std::vector<std::string> Files;
  for (const QString& N : Names) Files.push_back(N.toStdString());
  auto* Form = new THTRF_Form;
  Form->SetHRTFInputFile(Files);
  ShowInMdiArea(Area, Form);
}

}  // namespace telvo
