/*
 * Runs the directivity commands in two layers. RunDirectivityTool() asks for the files and passes
 * the chosen names on; the command functions above it check those names, call the converters,
 * report the outcome in message boxes and open a balloon window or a plot editor. A cancelled
 * dialog is passed on as an empty list or an empty string, not as an error.
 */
#include "sources/ui/DirectivityTools.h"

#include <QFileDialog>

#include <filesystem>

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "platform/FileResolver.h"
#include "setup/ProgramSetup.h"
#include "sources/AsciiDirectivity.h"
#include "sources/ClfImport.h"
#include "sources/DirectivityBytes.h"
#include "sources/DirectivityConversions.h"
#include "sources/ui/DirectivityBalloonForm.h"
#include "sources/ui/EqAndLossForm.h"
#include "sources/ui/PolarPlotsForm.h"

namespace telvo {

namespace {

// A name pattern in the three spellings users give the extension: *.SO8, *.so8, *.So8.
QString AnyCase(const QString& Pattern) {
  // Index 2 is the first letter after "*.", so "*.CF1" becomes "*.CF1 *.cf1 *.Cf1". The size check
  // keeps a pattern without an extension letter from being indexed past its end.
  const QString Lower = Pattern.toLower();
  QString Title = Lower;
  if (Title.size() > 2) Title[2] = Title[2].toUpper();
  return Pattern.toUpper() + QLatin1Char(' ') + Lower + QLatin1Char(' ') + Title;
}

QString DirectivityFolder() { return QString::fromStdString(SetupStrings.DirectivityDirectory); }

// Returns an empty list on cancel; callers that use the first entry test for that beforehand.
std::vector<std::string> OpenFiles(QWidget* Owner, const QString& Title, const QString& Filter,
                                   bool Multiple, const QString& Name = QString()) {
  QFileDialog Dialog(Owner, Title, DirectivityFolder(), Filter);
  Dialog.setFileMode(Multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!Name.isEmpty()) Dialog.selectFile(Name);
  std::vector<std::string> Files;
  if (Dialog.exec() == QDialog::Accepted)
    for (const QString& F : Dialog.selectedFiles()) Files.push_back(F.toStdString());
  return Files;
}

std::string SaveFile(QWidget* Owner, const QString& Title, const QString& Filter, const QString& Suffix,
                     const QString& Proposal) {
  QFileDialog Dialog(Owner, Title, Proposal, Filter);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setDefaultSuffix(Suffix);
  // The commands see to the question about an existing file themselves, so the dialog's own
  // question would put it to the user twice.
  Dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  return Dialog.selectedFiles().first().toStdString();
}

const QString So8Filter = QStringLiteral("Directivity files for TELVO (%1)").arg(AnyCase(QStringLiteral("*.SO8")));
const QString OpenFilter = QStringLiteral("Directivity files for Telvo (%1 %2 %3 %4)")
                               .arg(AnyCase(QStringLiteral("*.SO8")), AnyCase(QStringLiteral("*.CF1")),
                                    AnyCase(QStringLiteral("*.CF2")), AnyCase(QStringLiteral("*.Lob")));

}  // namespace

TPolarPlotsForm* OpenPlotEditor(QWidget* Owner, const std::string& File) {
  auto* Editor = new TPolarPlotsForm(Owner);
  // An empty name skips loading and gives a blank editor. Loading comes before show(), so an
  // editor whose file fails never appears on the screen.
  if (!File.empty() && !Editor->LoadDirectivity(File)) {
    Editor->DirectivityIsDone = true;  // nothing to save
    Editor->close();
    return nullptr;
  }
  Editor->show();
  KeepOnScreen(Editor);
  return Editor;
}

TPolarPlotsForm* EditDirectivityPlot(const std::string& File, QWidget* Owner) {
  if (!platform::FileExistsCI(File)) {
    ShowMessageDlg("Illegal file name", TMsgDlgType::mtError, mbOK);
    return nullptr;
  }
  // The extension is compared in upper case, so .so8 and .So8 pass as well. The existence check
  // comes first, so a missing file of a wrong type is reported as a bad name.
  if (UpperExtension(File) != ".SO8") {
    ShowMessageDlg("Illegal file type!", TMsgDlgType::mtError, mbOK);
    return nullptr;
  }
  return OpenPlotEditor(Owner, File);
}

bool ExportSo8AsTextCommand(const std::string& Input, const std::string& Output) {
  // Any answer but Yes leaves the existing file alone and returns false without an error message,
  // so false can also mean that the user declined.
  if (platform::FileExistsCI(Output) &&
      ShowMessageDlg("Specified out-put file already exists - overwrite ?", TMsgDlgType::mtConfirmation,
                     mbYesNo) != mrYes)
    return false;
  if (!ExportSo8AsText(Input, Output, " ")) {
    ShowMessageDlg("Error creating ASCII output !", TMsgDlgType::mtError, mbOK);
    return false;
  }
  ShowMessageDlg("ASCII output  saved in: \r\n" + Output, TMsgDlgType::mtInformation, mbOK);
  return true;
}

bool ImportAsciiCommand(const std::string& Input, std::string Output, QWidget* Owner) {
  if (!ConfirmSo8OutputName(Output, SetupStrings.DirectivityDirectory,
                            "Specified out-put file already exists - overwrite ?"))
    return false;
  // EqAndLossDialogOver() hands over a function, not finished values: the dialog opens only when
  // the converter calls it with the powers to show. Output is used here as ConfirmSo8OutputName()
  // left it.
  if (!ConvertAsciiDirectivityText(Input, Output, EqAndLossDialogOver(Owner))) {
    ShowMessageDlg("Error creating directivity file !", TMsgDlgType::mtError, mbOK);
    return false;
  }
  ShowMessageDlg("Directivity file generated: \r\n" + Output, TMsgDlgType::mtInformation, mbOK);
  // The outcome of the view is ignored, so the import counts as done even if the balloon cannot be
  // opened.
  ShowDirectivityBalloon(Output, Owner);
  return true;
}

void ViewDirectivityFiles(const std::vector<std::string>& Files, QWidget* Owner) {
  for (const std::string& File : Files) {
    if (!platform::FileExistsCI(File)) {
      ShowMessageDlg("Illegal file name", TMsgDlgType::mtError, mbOK);
      // One bad name does not stop the files after it.
      continue;
    }
    // The resolved name is what the window stores and compares, so a later request that resolves
    // to the same name finds the open window.
    ShowDirectivityBalloon(platform::ResolveFileName(File), Owner);
  }
}

bool TranslateSixBandsCommand(const std::string& File, QWidget* Owner) {
  if (!platform::FileExistsCI(File)) {
    ShowMessageDlg("Illegal file name", TMsgDlgType::mtError, mbOK);
    return false;
  }
  std::string Written;
  // Written receives the name of the new file, which the view below needs.
  if (!TranslateSixToEightBands(File, SetupStrings.DirectivityDirectory, Written)) {
    ShowMessageDlg(File + " Error during translation !", TMsgDlgType::mtError, mbOK);
    return false;
  }
  ShowMessageDlg(File + " has  been succesfully translated !", TMsgDlgType::mtInformation, mbOK);
  ShowDirectivityBalloon(Written, Owner);
  return true;
}

void RunDirectivityTool(TDirectivityTool Tool, QWidget* Owner) {
  switch (Tool) {
    case TDirectivityTool::NewPlot:
      OpenPlotEditor(Owner);
      return;
    case TDirectivityTool::EditPlot:
      // The single-file dialog gives at most one name, so the loop also serves as the test for
      // cancel. The range-for keeps the returned list alive until the loop ends.
      for (const std::string& F :
           OpenFiles(Owner, QString(), QStringLiteral("Telvo native directivity file format (.So8) (%1)")
                                           .arg(AnyCase(QStringLiteral("*.So8"))),
                     false))
        EditDirectivityPlot(F, Owner);
      return;
    case TDirectivityTool::ExportText: {
      const auto In = OpenFiles(Owner, QString(), OpenFilter, false, QStringLiteral("*.So8"));
      if (In.empty()) return;
      // Proposes the input's own path with the new extension, so the text lands beside its source
      // unless the user chooses another place.
      const std::string Out = SaveFile(
          Owner, QStringLiteral("Save directivity ASCII file as"),
          QStringLiteral("Directivity files in ASCII format (*.ASC_DirectivityFilesAsASCII)"),
          QStringLiteral("ASC_DirectivityFilesAsASCII"),
          QString::fromStdString(WithExtension(In[0], ".ASC_DirectivityFilesAsASCII")));
      if (!Out.empty()) ExportSo8AsTextCommand(In[0], Out);
      return;
    }
    case TDirectivityTool::ImportAscii: {
      const auto In = OpenFiles(Owner, QStringLiteral("Select ASCII input"),
                                QStringLiteral("Default Source directivity input files (*)"), false);
      if (In.empty()) return;
      const std::string Proposal =
          SetupStrings.DirectivityDirectory + "/" +
          std::filesystem::path(WithExtension(In[0], ".SO8")).filename().string();
      const std::string Out = SaveFile(Owner, QStringLiteral("Save directivity file as"), So8Filter,
                                       QStringLiteral("SO8"), QString::fromStdString(Proposal));
      if (!Out.empty()) ImportAsciiCommand(In[0], Out, Owner);
      return;
    }
    case TDirectivityTool::ImportClf:
      // There is no test for cancel here: the converter is then called with an empty list.
      ConvertClfTextFiles(OpenFiles(Owner, QString(),
                                    QStringLiteral("Tabulated Common loudspeaker format files CLF1 and CLF2 (%1)")
                                        .arg(AnyCase(QStringLiteral("*.tab"))),
                                    true));
      return;
    case TDirectivityTool::View3D:
      ViewDirectivityFiles(OpenFiles(Owner, QString(), OpenFilter, true), Owner);
      return;
    case TDirectivityTool::MarkNatural:
      MarkSo8FilesAsNatural(OpenFiles(Owner, QStringLiteral("Select the So8 directivity to be marked as natural"),
                                      QStringLiteral("TELVO So8 directivity files (%1)").arg(AnyCase(QStringLiteral("*.SO8"))),
                                      true));
      return;
    case TDirectivityTool::TranslateSixBands: {
      const auto In = OpenFiles(Owner, QStringLiteral("Select old directivity file"),
                                QStringLiteral("Old directivity files (%1)").arg(AnyCase(QStringLiteral("*.SOU"))),
                                false);
      if (!In.empty()) TranslateSixBandsCommand(In[0], Owner);
      return;
    }
  }
}

}  // namespace telvo
