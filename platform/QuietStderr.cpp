/*
 * Points the error descriptor at /dev/null from constructor to destructor and holds a recursive
 * lock meanwhile, so a guard must end on the thread that made it.
 */
#include "platform/QuietStderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace telvo::platform {

namespace {

// Nested or concurrent guards restore the stream in turn.
std::recursive_mutex& StderrLock() {
  static std::recursive_mutex M;
  return M;
}

bool DebugAsked() {
  const char* Value = std::getenv("TELVO_AUDIO_DEBUG");
  return Value != nullptr && *Value != '\0' && std::strcmp(Value, "0") != 0;
}

}  // namespace

TQuietStderr::TQuietStderr() {
  if (DebugAsked()) return;
  StderrLock().lock();
  std::fflush(stderr);
  const int Saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  const int Null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (Saved >= 0 && Null >= 0 && ::dup2(Null, STDERR_FILENO) >= 0) {
    FSaved = Saved;
  } else if (Saved >= 0) {
    ::close(Saved);
  }
  if (Null >= 0) ::close(Null);
  // Without a redirection the lock is released here, because the destructor returns early when
  // FSaved is negative.
  if (FSaved < 0) StderrLock().unlock();
}

TQuietStderr::~TQuietStderr() {
  if (FSaved < 0) return;
  // Text still buffered belongs to the quiet stretch and goes to /dev/null.
  std::fflush(stderr);
  ::dup2(FSaved, STDERR_FILENO);
  ::close(FSaved);
  StderrLock().unlock();
}

}  // namespace telvo::platform
