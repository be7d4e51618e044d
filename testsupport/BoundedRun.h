#pragma once
// Runs a piece of work in a child process with a bound on what it may allocate and on its time,
// for the mutation tests of readers: a damaged file must end in a result or a message, never in
// an allocation of gigabytes or a run of minutes. The child's address space may grow by at most
// the given bytes beyond the parent's; a failed allocation there, or the time running out, ends
// the child at once, so that a reader cannot quietly turn it into a message of its own. Under
// AddressSanitizer such an allocation aborts the child instead (signal 6).

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <string>

namespace telvo::testing {

struct TBoundedOutcome {
  // What went wrong, empty when the work ended well.
  std::string Failure;
  bool Ok() const { return Failure.empty(); }
};

// Exit code of a child whose allocation went beyond its bound.
inline constexpr int BoundedRunOutOfMemory = 97;

inline size_t AddressSpaceInUse() {
  std::ifstream In("/proc/self/statm");
  size_t Pages = 0;
  In >> Pages;
  return Pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Tells the parent what the child works on now (a failure names the last such note) and gives
// that piece of work the whole time again.
using TBoundedNote = std::function<void(const std::string&)>;

// Work returns an empty text when all went well, else what went wrong. Each piece of work that
// Work announces through its note may take Seconds.
inline TBoundedOutcome RunBounded(const std::function<std::string(const TBoundedNote&)>& Work,
                                  size_t MaxExtraBytes, unsigned Seconds) {
  TBoundedOutcome Outcome;
  int Pipe[2];
  if (pipe(Pipe) != 0) {
    Outcome.Failure = "no pipe to a child process";
    return Outcome;
  }
  std::fflush(nullptr);
  const size_t Limit = AddressSpaceInUse() + MaxExtraBytes;
  const pid_t Child = fork();
  if (Child < 0) {
    close(Pipe[0]);
    close(Pipe[1]);
    Outcome.Failure = "no child process could be started";
    return Outcome;
  }
  if (Child == 0) {
    close(Pipe[0]);
    const int Out = Pipe[1];
    auto Say = [Out](const std::string& Text) {
      const std::string Line = Text + "\n";
      for (size_t Done = 0; Done < Line.size();) {
        const ssize_t N = write(Out, Line.data() + Done, Line.size() - Done);
        if (N <= 0) break;
        Done += static_cast<size_t>(N);
      }
    };
    const rlimit L{static_cast<rlim_t>(Limit), static_cast<rlim_t>(Limit)};
    setrlimit(RLIMIT_AS, &L);
    std::set_new_handler([] { _exit(BoundedRunOutOfMemory); });
    alarm(Seconds);
    std::string Failure;
    try {
      Failure = Work([&](const std::string& Text) {
        alarm(Seconds);
        Say("note " + Text);
      });
    } catch (const std::exception& E) {
      Failure = std::string("an exception escaped: ") + E.what();
    } catch (...) {
      Failure = "an exception escaped";
    }
    if (!Failure.empty()) Say("fail " + Failure);
    _exit(Failure.empty() ? 0 : 1);
  }
  close(Pipe[1]);
  std::string Said;
  char Buffer[4096];
  for (;;) {
    const ssize_t N = read(Pipe[0], Buffer, sizeof Buffer);
    if (N > 0) Said.append(Buffer, static_cast<size_t>(N));
    else if (N == 0 || errno != EINTR) break;
  }
  close(Pipe[0]);
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  // The last note, and the child's own failure when it gave one.
  std::string LastNote, Failure;
  for (size_t At = 0; At < Said.size();) {
    const size_t End = std::min(Said.find('\n', At), Said.size());
    const std::string Line = Said.substr(At, End - At);
    if (Line.rfind("note ", 0) == 0) LastNote = Line.substr(5);
    if (Line.rfind("fail ", 0) == 0) Failure = Line.substr(5);
    At = End + 1;
  }
  const std::string While = LastNote.empty() ? "" : " (" + LastNote + ")";
  if (WIFEXITED(Status)) {
    const int Code = WEXITSTATUS(Status);
    if (Code == BoundedRunOutOfMemory)
      Outcome.Failure = "allocated more than " + std::to_string(MaxExtraBytes >> 20) + " MB" + While;
    else if (Code != 0)
      Outcome.Failure = (Failure.empty() ? "ended with code " + std::to_string(Code) : Failure) + While;
  } else if (WIFSIGNALED(Status)) {
    Outcome.Failure = (WTERMSIG(Status) == SIGALRM
                           ? "ran longer than " + std::to_string(Seconds) + " s"
                           : "ended by signal " + std::to_string(WTERMSIG(Status))) +
                      While;
  }
  return Outcome;
}

}  // namespace telvo::testing
