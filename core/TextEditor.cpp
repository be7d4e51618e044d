/*
 * Starts an external text editor on a file, at a line and column, and passes it a message.
 * AskToShowFileInEditor may ask the user first and then goes through StartTextEditor, which builds
 * the argument list with EditorCommandLine. The start itself runs through the one launcher held in
 * EditorLauncher, so replacing it affects later starts from here.
 */
#include "core/TextEditor.h"

#include <filesystem>

#include "platform/Folders.h"
#include "platform/Process.h"

namespace telvo {

namespace {

TProgramLauncher EditorLauncher = [](const std::vector<std::string>& Argv) {
  return platform::StartDetachedProcess(Argv);
};

}  // namespace

std::vector<std::string> EditorCommandLine(const std::string& FileName, int Line, int Column,
                                           const std::string& Message) {
  // The editor is installed beside this program; else it is looked up on PATH.
  std::string Editor = platform::ProgramFolder() + "notewell";
  if (!platform::ProgramExists(Editor)) Editor = "notewell";
  return {Editor, FileName, std::to_string(Line), std::to_string(Column), Message};
}

void StartTextEditor(const std::string& FileName, int Line, int Column, const std::string& Message) {
  EditorLauncher(EditorCommandLine(FileName, Line, Column, Message));
}

TProgramLauncher SetEditorLauncher(TProgramLauncher Launcher) {
  std::swap(EditorLauncher, Launcher);
  // After the swap the parameter holds the previous launcher, so the caller can put it back later.
  return Launcher;
}

void AskToShowFileInEditor(const std::string& FileName, const std::string& Msg,
                           TMsgDlgType DlgType, int HelpCtx, int Line, int Column, bool Ask) {
  // The editor gets the message as one line.
  std::string EditorMsg = Msg;
  for (char& C : EditorMsg) {
    if (C == '\n') C = '|';
    if (C == '\r') C = ' ';
  }
  // A file that does not exist ends the offer without a message, even with Ask off.
  if (!std::filesystem::exists(FileName)) return;
  std::string Question = Msg + "\r\n\r\n Show file in Notewell?";
  if (HelpCtx > 0) Question += "\r\n\r\n (Press F1 for help!)";
  if (!Ask || ShowMessageDlg(Question, DlgType, mbYes | mbNo, HelpCtx) == mrYes)
    StartTextEditor(FileName, Line, Column, EditorMsg);
}

}  // namespace telvo
