/*
 * Keeps two callbacks in globals and forwards to them; without a pump, pumping does nothing, and
 * without a terminating callback the answer is false.
 */
#include "core/MessagePump.h"

#include <utility>

namespace telvo {

namespace {
std::function<void()> CurrentPump;
std::function<bool()> CurrentTerminating;
}  // namespace

void SetMessagePump(std::function<void()> Pump, std::function<bool()> Terminating) {
  CurrentPump = std::move(Pump);
  CurrentTerminating = std::move(Terminating);
}

void ProcessPendingMessages() {
  if (CurrentPump) CurrentPump();
}

bool ApplicationTerminating() { return CurrentTerminating && CurrentTerminating(); }

}  // namespace telvo
