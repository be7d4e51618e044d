#pragma once
// The geometry-file editor, started at the line of an error: every reader of a text file offers
// to show a faulty file there.

#include <functional>
#include <string>
#include <vector>

#include "core/MessageDlg.h"

namespace telvo {

// The editor's arguments: its program, the file, the line, the column (0 = none) and the message.
std::vector<std::string> EditorCommandLine(const std::string& FileName, int Line, int Column,
                                           const std::string& Message);
// Starts the editor without waiting and without reporting a failed start.
void StartTextEditor(const std::string& FileName, int Line, int Column, const std::string& Message);
// Offers to open FileName in the editor at Line and Column (asks first when Ask is set).
void AskToShowFileInEditor(const std::string& FileName, const std::string& Msg,
                           TMsgDlgType DlgType, int HelpCtx, int Line, int Column, bool Ask);

// Starts a program with its arguments; replaceable so that tests can watch what is started.
using TProgramLauncher = std::function<bool(const std::vector<std::string>& Argv)>;
TProgramLauncher SetEditorLauncher(TProgramLauncher Launcher);

}  // namespace telvo
