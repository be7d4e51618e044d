/*
 * Lets the user load measured impulse responses and save their average as a new wave file. The
 * files and the arithmetic belong to the Average member; this form supplies the file names, the
 * time window and the averaging type, and reports what comes back. Files have to be loaded first,
 * because CalculateBtnClick asks Average whether it is ready before it offers a name. After a
 * successful save the result replaces the open response windows and the form closes itself.
 */
#include "measurement/ui/ImpAverageForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "auralisation/HeadphoneInverseFilter.h"
#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/QzrSpinEdit.h"
#include "measurement/ui/ImpulseToolWindows.h"

namespace fs = std::filesystem;

namespace telvo {

// Static hooks shared by all instances; while one is empty the Qt dialog is shown, so a test has
// to reset what it sets.
std::function<std::vector<std::string>(const std::string&)> TImpAverageForm::AskOpenFiles;
std::function<std::string(const std::string&)> TImpAverageForm::AskSaveFile;

TImpAverageForm::TImpAverageForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("ImpAverageForm"));
  setWindowTitle(QStringLiteral("Impulse response averaging"));
  auto* Settings = new QGroupBox(QStringLiteral("Settings"), this);
  auto* Grid = new QGridLayout(Settings);
  Grid->addWidget(new QLabel(QStringLiteral("Type of averaging"), Settings), 0, 0);
  TypeOfAvrCombox = new QComboBox(Settings);
  TypeOfAvrCombox->setObjectName(QStringLiteral("TypeOfAvrCombox"));
  // The order of these entries matters: CalculateBtnClick casts the chosen index straight to
  // TAveragingType, so a new or moved entry needs the matching enumerator value.
  TypeOfAvrCombox->addItems(
      {QStringLiteral("Time-domain Average"), QStringLiteral("Frequency-domain Average")});
  TypeOfAvrCombox->setCurrentIndex(1);
  Grid->addWidget(TypeOfAvrCombox, 0, 1, 1, 2);
  Grid->addWidget(new QLabel(QStringLiteral("Time window before peak"), Settings), 1, 0);
  WindowAdvSpinEdit = new TQzrSpinEdit(Settings);
  WindowAdvSpinEdit->setObjectName(QStringLiteral("WindowAdvSpinEdit"));
  WindowAdvSpinEdit->SetPrecision(1);
  // The minimum keeps the window above zero, so LoadFiles gets between 0.1 and 10000 milliseconds
  // from this control.
  WindowAdvSpinEdit->SetMinValue(0.1);
  WindowAdvSpinEdit->SetMaxValue(10000);
  WindowAdvSpinEdit->SetIncrement(0.1);
  WindowAdvSpinEdit->SetPageIncrement(10);
  WindowAdvSpinEdit->SetValue(50.0);
  Grid->addWidget(WindowAdvSpinEdit, 1, 1);
  Grid->addWidget(new QLabel(QStringLiteral("Milliseconds"), Settings), 1, 2);
  LoadFilesBtn = new QPushButton(QStringLiteral("Load impulse response files"), this);
  LoadFilesBtn->setObjectName(QStringLiteral("LoadFilesBtn"));
  CalculateBtn = new QPushButton(QStringLiteral("Calculate and Save"), this);
  CalculateBtn->setObjectName(QStringLiteral("CalculateBtn"));
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Settings);
  Layout->addWidget(LoadFilesBtn);
  Layout->addWidget(CalculateBtn);
  connect(LoadFilesBtn, &QPushButton::clicked, this, [this] { LoadFilesBtnClick(); });
  connect(CalculateBtn, &QPushButton::clicked, this, [this] { CalculateBtnClick(); });
}

void TImpAverageForm::LoadFilesBtnClick() {
  const std::string Folder = ToolMeasurementsFolder();
  std::vector<std::string> Files;
  if (AskOpenFiles) {
    Files = AskOpenFiles(Folder);
  } else {
    for (const QString& N : QFileDialog::getOpenFileNames(
             this, QStringLiteral("Select measurement file(s)"), QString::fromStdString(Folder),
             QStringLiteral("Wave file (*.wav)")))
      Files.push_back(N.toStdString());
  }
  // Cancelling leaves the responses loaded earlier untouched and the window open.
  if (Files.empty()) return;
  TImpAverage::TLoadOutcome Outcome;
  try {
    // The time window is handed over at loading; CalculateBtnClick does not read the control
    // again, so a new value counts only for a later load.
    Outcome = Average.LoadFiles(Files, WindowAdvSpinEdit->Value());
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  // One load can have both results: the accepted files are opened while the refused ones are
  // reported together in a single warning.
  for (const std::string& File : Outcome.Loaded) OpenMeasuredResponse(File, std::string());
  if (!Outcome.Refused.empty()) ShowMessageDlg(Outcome.Refused, TMsgDlgType::mtWarning, mbOK);
  // Comes last because the raise is queued and has to run after the response windows requested
  // above.
  BringToolToFront(this);
}

void TImpAverageForm::CalculateBtnClick() {
  // An empty text means the calculation may go ahead. Having no files is shown as an error, other
  // refusals as information, and in both cases the window stays open.
  const std::string Refusal = Average.CheckCalculate();
  if (!Refusal.empty()) {
    const bool NoFiles = Refusal == NoAverageFilesMessage;
    ShowMessageDlg(Refusal, NoFiles ? TMsgDlgType::mtError : TMsgDlgType::mtInformation, mbOK,
                   NoFiles ? 0 : 1100);
    return;
  }
  const auto Type = static_cast<TAveragingType>(TypeOfAvrCombox->currentIndex());
  const std::string Proposed = Average.DefaultOutputName();
  std::string Chosen =
      AskSaveFile ? AskSaveFile(Proposed)
                  : QFileDialog::getSaveFileName(this, QString(), QString::fromStdString(Proposed),
                                                 QStringLiteral("Wave file (*.wav)"))
                        .toStdString();
  if (Chosen.empty()) {
    // Unlike a cancel while loading, a cancel here closes the whole tool.
    CloseChildWindow(this);
    return;
  }
  // Compared in lower case, so Hall.WAV is kept as it is. Other names get the ending added rather
  // than replaced: mean.v2 becomes mean.v2.wav.
  if (AsciiLowerCase(fs::path(Chosen).extension().string()) != ".wav") Chosen += ".wav";
  try {
    // Lives only inside the try block, so the wait cursor is gone before an error message appears.
    TToolHourglass Hourglass;
    Average.WriteAverage(Chosen, Type);
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    // After a failed write the form stays open, so another name or averaging type can be tried.
    return;
  }
  NewWaveFileName = Chosen;
  ShowOnlyMeasuredResponse(NewWaveFileName);
  // Kept as the last step because the window is set to be deleted on closing; members should not
  // be used after it.
  CloseChildWindow(this);
}

// The form deletes itself on closing, so callers must not hold the pointer longer than the window
// is open.
TImpAverageForm* OpenImpAverageWindow(QMdiArea* Area) {
  auto* Form = new TImpAverageForm;
  ShowFixedChildWindow(Area, Form);
  return Form;
}

}  // namespace telvo
