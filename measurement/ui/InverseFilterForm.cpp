/*
 * Turns a measured wave file into an inverse filter and copies the result into one of three
 * folders. LoadFilesBtnClick checks the file and records it, InverseFilterBtnClick hands it to a
 * designer window, DesignFinished receives the name of the written filter, and CopyClick installs
 * it. Each step opens the next through the enabled state of the buttons and through FileLoaded,
 * HeadphoneEQExecuted and SaveDialogFileName, which a new load resets. The designer answers
 * through a queued call, so its result arrives after control has gone back to the event loop.
 */
#include "measurement/ui/InverseFilterForm.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "audio/WaveObject.h"
#include "auralisation/ui/HeadphoneEQForm.h"
#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "measurement/ImpulseResponseTools.h"
#include "measurement/ui/ImpulseToolWindows.h"
#include "platform/FileResolver.h"
#include "setup/ProgramSetup.h"

namespace fs = std::filesystem;

namespace telvo {

std::function<std::string(const std::string&)> TInverseFilterForm::AskOpenFile;

TInverseFilterForm::TInverseFilterForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("InverseFilterForm"));
  setWindowTitle(QStringLiteral("Create Inverse Filter"));
  auto* Group = new QGroupBox(this);
  Group->setObjectName(QStringLiteral("SettingGroupBox"));
  auto* Column = new QVBoxLayout(Group);
  const auto Button = [Group, Column](const char* Name, const QString& Caption) {
    auto* B = new QPushButton(Caption, Group);
    B->setObjectName(QString::fromUtf8(Name));
    Column->addWidget(B);
    return B;
  };
  LoadFilesBtn = Button("LoadFilesBtn", QStringLiteral("Load Impulse Response (mono or stereo)"));
  InverseFilterBtn = Button("InverseFilterBtn", QStringLiteral("Create Inverse Filter"));
  const char* Names[] = {"CopyToInputInverseFiltersButton", "CopyToOutputInverseFiltersButton",
                         "CopyToHeadphoneInverseFiltersButton"};
  // T is both the index into Names and the target number of TargetFolder, so the two orders must
  // agree: button 1 copies to the output folder. The lambda takes T by value because the loop
  // variable is gone when the click comes.
  for (int T = 0; T < 3; ++T) {
    QPushButton* B =
        Button(Names[T], QString::fromStdString(InverseFilterCopyCaption(TargetFolder(T))));
    CopyButtons[static_cast<size_t>(T)] = B;
    connect(B, &QPushButton::clicked, this, [this, T] { CopyClick(T); });
  }
  // Never shown: the designer saves as it closes.
  SaveInverseFilter =
      Button("SaveInverseFilter", QStringLiteral("Save Inverse Filter and close plots"));
  SaveInverseFilter->setEnabled(false);
  SaveInverseFilter->hide();
  InverseFilterBtn->setEnabled(false);
  EnableCopyButtons(false);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Group);
  connect(LoadFilesBtn, &QPushButton::clicked, this, [this] { LoadFilesBtnClick(); });
  connect(InverseFilterBtn, &QPushButton::clicked, this, [this] { InverseFilterBtnClick(); });
}

std::string TInverseFilterForm::TargetFolder(int Target) const {
  switch (Target) {
    case 0:
      return GetMeasurementFiltersInputFolder();
    case 1:
      return GetMeasurementFiltersOutputFolder();
    default:
      return SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  }
}

void TInverseFilterForm::EnableCopyButtons(bool Enabled) {
  for (QPushButton* B : CopyButtons) B->setEnabled(Enabled);
}

// All earlier results are dropped before the dialog opens, so cancelling also forgets the previous
// file and filter. The create button may still be enabled then, which is why InverseFilterBtnClick
// tests FileLoaded itself.
void TInverseFilterForm::LoadFilesBtnClick() {
  SaveDialogFileName.clear();
  EnableCopyButtons(false);
  HeadphoneEQExecuted = false;
  FileLoaded = false;
  const std::string Folder = ToolMeasurementsFolder();
  const std::string Chosen =
      AskOpenFile ? AskOpenFile(Folder)
                  : QFileDialog::getOpenFileName(this, QStringLiteral("Select measurement file"),
                                                 QString::fromStdString(Folder),
                                                 QStringLiteral("Wave file (*.wav)"))
                        .toStdString();
  if (Chosen.empty()) return;
  const std::string File = platform::ResolveFileName(Chosen);
  if (!fs::is_regular_file(File)) return;
  try {
    TWAveObject W(File, TWAveObject::fmOpenRead);
    if (!W.ReadHeader()) throw EReadError("Cannot read the wave file " + File);
    Nsamples = W.NSamples();
    Nchannels = W.NChannels();
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  if (Nchannels >= 3) {
    ShowMessageDlg(InverseFilterChannelsMessage, TMsgDlgType::mtInformation, mbOK, 1100);
    return;
  }
  // Reached only with a readable header and fewer than three channels; the early returns above
  // leave FileLoaded false.
  WaveFileName = File;
  FileLoaded = true;
  InverseFilterBtn->setEnabled(true);
  OpenMeasuredResponse(File, std::string());
  BringToolToFront(this);
}

void TInverseFilterForm::InverseFilterBtnClick() {
  if (!FileLoaded) {
    ShowMessageDlg("You must load a .WAV file first", TMsgDlgType::mtInformation, mbOK, 1100);
    return;
  }
  if (!fs::is_regular_file(WaveFileName)) {
    ShowMessageDlg("Seems file is no longer present: " + WaveFileName, TMsgDlgType::mtError, mbOK);
    return;
  }
  // One load gives one designer: the button stays off until LoadFilesBtnClick accepts a file
  // again.
  InverseFilterBtn->setEnabled(false);
  auto* Designer = new THeadphoneEQForm(this);
  Designer->setWindowFlag(Qt::Window);
  // Answered after the designer's close has run, as a posted message would be.
  Designer->FDesignFinished = [Self = QPointer<TInverseFilterForm>(this)](const std::string& File) {
    if (Self)
      QMetaObject::invokeMethod(
          Self,
          [Self, File] {
            if (Self) Self->DesignFinished(File);
          },
          Qt::QueuedConnection);
  };
  try {
    Designer->loadWaveFileAndSettings(SaveFile_asWav, WaveFileName, this);
  } catch (const Exception& E) {
    // The designer has not been shown yet, so no closing will free it and it must be deleted here.
    delete Designer;
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  HeadphoneForm = Designer;
  HeadphoneEQExecuted = true;
  Designer->show();
}

void TInverseFilterForm::DesignFinished(const std::string& File) {
  // If another file was picked while the designer was open, the flag is false again and the late
  // answer is ignored. Otherwise the old filter would be offered for copying under the new file.
  if (!HeadphoneEQExecuted) return;
  SaveDialogFileName = File;
  HeadphoneForm = nullptr;  // it frees itself once closed
  // The designer has shown the filter already.
  if (!File.empty() && platform::FileExistsCI(File)) {
    EnableCopyButtons(true);
    BringToolToFront(this);
  }
}

void TInverseFilterForm::CopyClick(int Target) {
  // The buttons go off first and stay off after a successful copy or when the filter file has
  // vanished. Only a reported copy error turns them on again.
  EnableCopyButtons(false);
  if (!platform::FileExistsCI(SaveDialogFileName)) return;
  const std::string Error = CopyInverseFilter(SaveDialogFileName, TargetFolder(Target));
  if (Error.empty()) return;
  ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
  // Nothing was installed: the user may try another folder.
  EnableCopyButtons(true);
}

TInverseFilterForm* OpenInverseFilterWindow(QMdiArea* Area) {
  auto* Form = new TInverseFilterForm;
  ShowFixedChildWindow(Area, Form);
  return Form;
}

}  // namespace telvo
