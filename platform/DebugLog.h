#pragma once
// The program's debug log: notices meant for a developer, never for the user (a numeric fallback
// taken, an unusual path through a computation). Lines go to the standard error stream when
// TELVO_DEBUG is set to anything but "" or "0"; a sink installed by a test sees every line.
// Safe to call from any thread.

#include <functional>
#include <string>
#include <string_view>

namespace telvo::platform {

void DebugLog(std::string_view Text);

// Replaces the receiver of the log's lines (an empty function restores the default) and returns
// the previous one.
using TDebugLogSink = std::function<void(const std::string&)>;
TDebugLogSink SetDebugLogSink(TDebugLogSink Sink);

}  // namespace telvo::platform
