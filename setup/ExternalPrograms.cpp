#include "setup/ExternalPrograms.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "core/FileHelpers.h"
#include "core/MessagePump.h"
#include "core/TextHelpers.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "setup/ProgramSetup.h"

namespace telvo {

pid_t ExternalPlayerProcess = 0;

namespace {

TPlayerWindowHooks PlayerWindowHooks;

// Waits for the process to end while the windows stay alive; false when the time ran out.
bool WaitPumping(pid_t Pid, int TimeoutMs) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    if (platform::WaitForProcess(Pid, 1)) return true;
    ProcessPendingMessages();
    if (std::chrono::steady_clock::now() >= End) return false;
  }
}

// The set-up names a player as an existing program file (blanks in its path and all), or as a
// program and its arguments; the file to play is appended as the last argument. Empty when no
// such program exists.
std::vector<std::string> PlayerCommand(const std::string& Setting) {
  const std::string Whole = TrimStr(Setting);
  if (platform::ProgramExists(Whole)) return {Whole};
  std::vector<std::string> Argv = platform::SplitCommandLine(Setting);
  if (Argv.empty() || !platform::ProgramExists(Argv[0])) return {};
  return Argv;
}

bool StartPlayer(std::vector<std::string> Argv) {
  ExternalPlayerProcess = platform::StartProcess(Argv, true);
  if (ExternalPlayerProcess < 0) ExternalPlayerProcess = 0;
  return ExternalPlayerProcess > 0;
}

}  // namespace

void SetPlayerWindowHooks(TPlayerWindowHooks Hooks) { PlayerWindowHooks = std::move(Hooks); }

void StopExternalPlayer() {
  if (ExternalPlayerProcess > 0 &&
      (!SetupStrings.WavePlayerString.empty() || !SetupStrings.BFormatPlayerString.empty())) {
    if (!WaitPumping(ExternalPlayerProcess, 10000)) {
      platform::TerminateProcess(ExternalPlayerProcess);
      // A player that ignores the request to end is killed after a grace period.
      if (!WaitPumping(ExternalPlayerProcess, 2000)) {
        ::kill(-ExternalPlayerProcess, SIGKILL);
        ::kill(ExternalPlayerProcess, SIGKILL);
        WaitPumping(ExternalPlayerProcess, 2000);
      }
    }
  } else if (PlayerWindowHooks.CloseAll) {
    PlayerWindowHooks.CloseAll();
    ProcessPendingMessages();
  }
  ExternalPlayerProcess = 0;
}

void PlayWaveInPlayerWindow(const std::string& FileName, const std::string& Title1,
                            const std::string& Title2) {
  StopExternalPlayer();
  // A caption of one part has no dash hanging after it.
  const std::string Title = Title2.empty() ? Title1 : Title1.empty() ? Title2 : Title1 + " - " + Title2;
  if (PlayerWindowHooks.Play) PlayerWindowHooks.Play(FileName, Title);
}

bool PlayWaveFile(const std::string& FileName, const std::string& Title1, const std::string& Title2) {
  try {
    // Only the file's own state counts here: there is no process-wide pending file error.
    if (FileIsInUse(FileName)) return false;
    if (SetupStrings.WavePlayerString.empty()) {
      PlayWaveInPlayerWindow(FileName, Title1, Title2);
      return false;
    }
    StopExternalPlayer();
    std::vector<std::string> Argv = PlayerCommand(SetupStrings.WavePlayerString);
    if (Argv.empty()) {
      // Else the desktop's own choice of program for the file.
      if (!platform::ProgramExists("xdg-open")) {
        SignalBeep("");
        ShowMessageDlg(
            "Unable to locate Wave-player.\r\n  specify valid wave-player at the 'Options|Program "
            "setup|Auralisation page'!",
            TMsgDlgType::mtError, mbOK);
        return false;
      }
      Argv = {"xdg-open"};
    }
    Argv.push_back(FileName);
    return StartPlayer(std::move(Argv));
  } catch (...) {
    return false;
  }
}

bool PlayBFormatFile(const std::string& FileName) {
  try {
    std::vector<std::string> Argv = PlayerCommand(SetupStrings.BFormatPlayerString);
    if (!Argv.empty()) {
      StopExternalPlayer();
      Argv.push_back(FileName);
      return StartPlayer(std::move(Argv));
    }
    ShowMessageDlg(
        "External BFormat player not found - unable to play file - check Options|Program Setup",
        TMsgDlgType::mtError, mbOK);
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace telvo
