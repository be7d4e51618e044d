/*
 * Starts child processes with posix_spawnp, waits for them and signals them. Whoever calls
 * StartProcess has to reap the child, for instance with WaitForProcess, while StartDetachedProcess
 * leaves that to a thread of its own. SplitCommandLine and ProgramExists prepare a start: one
 * makes an argument list from a text, the other looks the program up.
 */
#include "platform/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace telvo::platform {

pid_t StartProcess(const std::vector<std::string>& Argv, bool NewProcessGroup) {
  if (Argv.empty() || Argv[0].empty()) return -1;
  std::vector<char*> Args;
  Args.reserve(Argv.size() + 1);
  for (const auto& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  // posix_spawnp finds the end of the list by this null; the strings still belong to Argv.
  Args.push_back(nullptr);

  posix_spawnattr_t Attr;
  posix_spawnattr_init(&Attr);
  // Blocked and ignored signals are inherited by a new program, so the child gets an empty mask
  // and the default SIGPIPE and SIGCHLD.
  short Flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (NewProcessGroup) {
    Flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child's own pid its group id, which TerminateProcess looks for.
    posix_spawnattr_setpgroup(&Attr, 0);
  }
  sigset_t Empty, Defaults;
  sigemptyset(&Empty);
  sigemptyset(&Defaults);
  sigaddset(&Defaults, SIGPIPE);
  sigaddset(&Defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&Attr, &Empty);
  posix_spawnattr_setsigdefault(&Attr, &Defaults);
  posix_spawnattr_setflags(&Attr, Flags);

  pid_t Pid = -1;
  const int Rc = posix_spawnp(&Pid, Args[0], nullptr, &Attr, Args.data(), environ);
  posix_spawnattr_destroy(&Attr);
  return Rc == 0 ? Pid : -1;
}

bool StartDetachedProcess(const std::vector<std::string>& Argv) {
  const pid_t Pid = StartProcess(Argv, true);
  if (Pid <= 0) return false;
  std::thread([Pid] {
    int Status;
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool WaitForProcess(pid_t Pid, int TimeoutMs) {
  if (Pid <= 0) return true;
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    int Status;
    const pid_t R = waitpid(Pid, &Status, WNOHANG);
    // ECHILD means there is no such child to wait for, as after an earlier reaping, so it counts
    // as ended.
    if (R == Pid || (R < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= End) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TerminateProcess(pid_t Pid) {
  if (Pid <= 0) return;
  // A negative pid signals the group of that number, which exists for certain only when the
  // process leads it.
  if (getpgid(Pid) == Pid)
    kill(-Pid, SIGTERM);
  else
    kill(Pid, SIGTERM);
}

bool ProgramExists(const std::string& Program) {
  if (Program.empty()) return false;
  auto IsExecutable = [](const std::string& Path) {
    struct stat St;
    return stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode) && access(Path.c_str(), X_OK) == 0;
  };
  if (Program.find('/') != std::string::npos) return IsExecutable(Program);
  const char* Path = std::getenv("PATH");
  if (!Path) return false;
  std::string Dirs = Path;
  size_t Start = 0;
  while (Start <= Dirs.size()) {
    const size_t End = Dirs.find(':', Start);
    const std::string Dir = Dirs.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    if (!Dir.empty() && IsExecutable(Dir + "/" + Program)) return true;
    if (End == std::string::npos) break;
    Start = End + 1;
  }
  return false;
}

std::vector<std::string> SplitCommandLine(const std::string& Command) {
  std::vector<std::string> Words;
  std::string Word;
  bool InQuotes = false, HaveWord = false;
  for (char C : Command) {
    if (C == '"') {
      InQuotes = !InQuotes;
      // A quote begins a word even with nothing inside, so a "" b gives three words, the second
      // one empty.
      HaveWord = true;
    } else if ((C == ' ' || C == '\t') && !InQuotes) {
      if (HaveWord) Words.push_back(Word);
      Word.clear();
      HaveWord = false;
    } else {
      Word += C;
      HaveWord = true;
    }
  }
  if (HaveWord) Words.push_back(Word);
  return Words;
}

}  // namespace telvo::platform
