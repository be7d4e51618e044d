/*
 * Turns one or two spectrum text files into an impulse response saved as a wave file. Loading a
 * side keeps its lines, its name and a flag in arrays indexed by side; removing it clears the flag
 * and the lines. The text is not parsed until CreateIRBtnClick, which reads the sides whose flag
 * is set, asks for a target, writes the response and shows it. The flag, not the stored name or
 * lines, decides whether a side takes part.
 */
#include "measurement/ui/IRFromSpectrumForm.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "measurement/ImpulseResponseTools.h"
#include "measurement/ui/ImpulseToolWindows.h"
#include "platform/FileResolver.h"

namespace fs = std::filesystem;

namespace telvo {

// Both hooks are static and shared by all instances. While one is empty the Qt dialog is used, so
// a test that sets a hook must also reset it.
std::function<std::string(const std::string&, const std::string&)> TIRFromSpectrumForm::AskOpenFile;
std::function<std::string(const std::string&)> TIRFromSpectrumForm::AskSaveFile;

TIRFromSpectrumForm::TIRFromSpectrumForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("IRFromSpectrumForm"));
  setWindowTitle(QStringLiteral("Create Impulse Response from Spectrum"));
  auto* Grid = new QGridLayout(this);
  // Builds the controls of one side over two grid rows. The pointers are taken by reference, so
  // the new widgets land directly in the members passed in; these must be filled before the
  // connect calls below use them.
  const auto Side = [this, Grid](int Row, const char* Name, const char* Caption, QPushButton*& Load,
                                 QPlainTextEdit*& Memo, QPushButton*& Remove,
                                 const char* RemoveName) {
    Load = new QPushButton(QString::fromUtf8(Caption), this);
    Load->setObjectName(QString::fromUtf8(Name));
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setFixedHeight(48);
    Memo->setMinimumWidth(380);
    Remove = new QPushButton(QStringLiteral("Remove File"), this);
    Remove->setObjectName(QString::fromUtf8(RemoveName));
    Grid->addWidget(Load, Row, 0, 1, 2);
    Grid->addWidget(Memo, Row + 1, 0);
    Grid->addWidget(Remove, Row + 1, 1, Qt::AlignTop);
  };
  // Each side takes two rows, so the left one fills rows 0 and 1, the right one rows 2 and 3, and
  // the create button follows in row 4.
  Side(0, "LoadLeftFileBtn", "Load mono or left (for 2 channels) spectrum text file (.txt)",
       LoadLeftFileBtn, LeftFileMemo, Button1, "Button1");
  Side(2, "LoadRightFileBtn", "Load right (for 2 channels) spectrum text file (.txt)",
       LoadRightFileBtn, RightFileMemo, Button2, "Button2");
  CreateIRBtn = new QPushButton(QStringLiteral("Create Impulse Response"), this);
  CreateIRBtn->setObjectName(QStringLiteral("CreateIRBtn"));
  Grid->addWidget(CreateIRBtn, 4, 0, 1, 2);
  connect(LoadLeftFileBtn, &QPushButton::clicked, this, [this] { LoadFileClick(0); });
  connect(LoadRightFileBtn, &QPushButton::clicked, this, [this] { LoadFileClick(1); });
  connect(Button1, &QPushButton::clicked, this, [this] { RemoveFileClick(0); });
  connect(Button2, &QPushButton::clicked, this, [this] { RemoveFileClick(1); });
  connect(CreateIRBtn, &QPushButton::clicked, this, [this] { CreateIRBtnClick(); });
}

void TIRFromSpectrumForm::LoadFileClick(int Side) {
  const std::string Folder = ToolMeasurementsFolder();
  const std::string Title =
      Side == 0 ? "Select Spectrum file (left/mono)" : "Select Spectrum file (right)";
  const std::string Chosen =
      AskOpenFile ? AskOpenFile(Folder, Title)
                  : QFileDialog::getOpenFileName(this, QString::fromStdString(Title),
                                                 QString::fromStdString(Folder),
                                                 QStringLiteral("Text file (*.txt);;All files (*)"))
                        .toStdString();
  // A cancel returns before any state is touched, so an earlier file of this side stays loaded.
  if (Chosen.empty()) return;
  const std::string File = platform::ResolveFileName(Chosen);
  if (!fs::is_regular_file(File)) return;
  const auto S = static_cast<size_t>(Side);
  ChanBool[S] = true;
  (Side == 0 ? LeftFileMemo : RightFileMemo)->appendPlainText(QString::fromStdString(File));
  // Binary mode hands the line ends to SplitLines just as they are in the file. The whole text is
  // kept in memory, so later changes to the file have no effect until it is loaded again.
  std::ifstream In(File, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  StringLists[S] = SplitLines(Text.str());
  // Only the last extension goes: data/hall.left.txt becomes data/hall.left, the base for the
  // proposed wave name.
  FileName[S] = (fs::path(File).parent_path() / fs::path(File).stem()).string();
}

void TIRFromSpectrumForm::RemoveFileClick(int Side) {
  const auto S = static_cast<size_t>(Side);
  (Side == 0 ? LeftFileMemo : RightFileMemo)->clear();
  // FileName keeps its old value, which does no harm because it is read only for sides whose flag
  // is set.
  ChanBool[S] = false;
  StringLists[S].clear();
}

void TIRFromSpectrumForm::CreateIRBtnClick() {
  if (!ChanBool[0] && !ChanBool[1]) {
    ShowMessageDlg(NoSpectrumMessage, TMsgDlgType::mtError, mbOK);
    return;
  }
  // A single loaded side gives a mono response, even when it is the right one.
  NChannels = ChanBool[0] && ChanBool[1] ? 2 : 1;
  std::vector<TSpectrum> Spectra;
  std::string First;
  // Left is taken before right, which fixes the channel order in Spectra. The first side in use
  // also supplies the proposed name, so the right file's name serves only when no left one is
  // loaded.
  for (size_t S = 0; S < 2; ++S) {
    if (!ChanBool[S]) continue;
    Spectra.push_back(ReadSpectrumLines(StringLists[S]));
    if (First.empty()) First = FileName[S];
    // Checked before the save dialog opens, so a text without usable lines stops the work before a
    // target is chosen.
    if (Spectra.back().empty()) {
      ShowMessageDlg("The spectrum file " + FileName[S] + " holds no line of frequency and level",
                     TMsgDlgType::mtError, mbOK);
      return;
    }
  }
  std::string Chosen = AskSaveFile ? AskSaveFile(First + ".wav")
                                   : QFileDialog::getSaveFileName(
                                         this, QString(), QString::fromStdString(First + ".wav"),
                                         QStringLiteral("Wave file (*.wav)"))
                                         .toStdString();
  if (Chosen.empty()) return;
  // Sets the extension whatever was typed: both result and result.txt become result.wav.
  NewWaveFileName = fs::path(Chosen).replace_extension(".wav").string();
  try {
    // Declared inside the try block so that the normal cursor is back before the handler shows its
    // message.
    TToolHourglass Hourglass;
    WriteSpectrumResponse(NewWaveFileName, MakeResponseFromSpectra(Spectra));
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  ShowOnlyMeasuredResponse(NewWaveFileName);
  // Must follow the call above: the raise is queued, so it happens after the new response window
  // has been asked for and would otherwise cover this form.
  BringToolToFront(this);
}

// The form is created without a parent and is deleted when its window closes, so the returned
// pointer is good only until then.
TIRFromSpectrumForm* OpenIRFromSpectrumWindow(QMdiArea* Area) {
  auto* Form = new TIRFromSpectrumForm;
  ShowFixedChildWindow(Area, Form);
  return Form;
}

}  // namespace telvo
