/*
 * Sends each debug line either to an installed sink or, when TELVO_DEBUG asks for it, to standard
 * error, under one mutex.
 */
#include "platform/DebugLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace telvo::platform {

namespace {

std::mutex& DebugLogLock() {
  static std::mutex M;
  return M;
}

TDebugLogSink& CurrentDebugSink() {
  static TDebugLogSink Sink;
  return Sink;
}

bool DebugLogWanted() {
  const char* Value = std::getenv("TELVO_DEBUG");
  return Value != nullptr && *Value != '\0' && std::strcmp(Value, "0") != 0;
}

}  // namespace

void DebugLog(std::string_view Text) {
  const std::string Line(Text);
  std::lock_guard Lock(DebugLogLock());
  if (CurrentDebugSink()) {
    // The sink runs with the lock held, so it must not call DebugLog or SetDebugLogSink itself:
    // the mutex is not recursive.
    CurrentDebugSink()(Line);
    return;
  }
  if (DebugLogWanted()) std::fprintf(stderr, "telvo: %s\n", Line.c_str());
}

TDebugLogSink SetDebugLogSink(TDebugLogSink Sink) {
  std::lock_guard Lock(DebugLogLock());
  return std::exchange(CurrentDebugSink(), std::move(Sink));
}

}  // namespace telvo::platform
