#pragma once
// Waiting loops on the main thread keep the windows alive by processing their pending events
// through the pump that the program installs. Engine code calls it without knowing the toolkit.

#include <functional>

namespace telvo {

// Pump processes pending events once; Terminating tells whether the program is closing.
void SetMessagePump(std::function<void()> Pump, std::function<bool()> Terminating);
void ProcessPendingMessages();
bool ApplicationTerminating();

}  // namespace telvo
