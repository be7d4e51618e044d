#pragma once
// Starting and stopping outside programs with argument lists (never through a shell).

#include <string>
#include <sys/types.h>
#include <vector>

namespace telvo::platform {

// Starts Argv[0] (looked up on PATH when it has no "/") with the arguments Argv[1..]. With
// NewProcessGroup the child leads a process group of its own, so that it can be stopped with
// everything it started. Returns the process id, or -1 when the start failed.
pid_t StartProcess(const std::vector<std::string>& Argv, bool NewProcessGroup);

// Starts a program that nobody waits for; it is reaped in the background when it ends.
bool StartDetachedProcess(const std::vector<std::string>& Argv);

// True when the process has ended (it is then reaped); waits at most TimeoutMs (0 = just look).
bool WaitForProcess(pid_t Pid, int TimeoutMs);

// Asks the process (and its group, when it leads one) to end.
void TerminateProcess(pid_t Pid);

// True when Program is an existing executable file, or a name found on PATH.
bool ProgramExists(const std::string& Program);

// Splits a command text into words: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(const std::string& Command);

}  // namespace telvo::platform
