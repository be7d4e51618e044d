#pragma once
// Handing work to outside programs: the geometry file editor, started at the line of an error,
// and the external wave and B-format players named in the set-up.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "core/MessageDlg.h"

namespace telvo {

// The player started last; 0 when none runs under our control.
extern pid_t ExternalPlayerProcess;

// The editor's arguments: its program, the file, the line, the column (0 = none) and the message.
std::vector<std::string> EditorCommandLine(const std::string& FileName, int Line, int Column,
                                           const std::string& Message);
// Starts the editor without waiting and without reporting a failed start.
void StartTextEditor(const std::string& FileName, int Line, int Column, const std::string& Message);
// Offers to open FileName in the editor at Line and Column (asks first when Ask is set).
void AskToShowFileInEditor(const std::string& FileName, const std::string& Msg,
                           TMsgDlgType DlgType, int HelpCtx, int Line, int Column, bool Ask);

void StopExternalPlayer();
// True only when an external player process was started.
bool PlayWaveFile(const std::string& FileName, const std::string& Title1, const std::string& Title2);
bool PlayBFormatFile(const std::string& FileName);
void PlayWaveInPlayerWindow(const std::string& FileName, const std::string& Title1,
                            const std::string& Title2);

// The program's own player window, provided by the windows side.
struct TPlayerWindowHooks {
  std::function<void(const std::string& FileName, const std::string& Title)> Play;
  std::function<void()> CloseAll;  // closes every open player window
};
void SetPlayerWindowHooks(TPlayerWindowHooks Hooks);

// Starts a program with its arguments; replaceable so that tests can watch what is started.
using TProgramLauncher = std::function<bool(const std::vector<std::string>& Argv)>;
TProgramLauncher SetEditorLauncher(TProgramLauncher Launcher);

}  // namespace telvo
