#pragma once
// What the tests of the core share.

#include "core/MessageDlg.h"

namespace telvo::testing {

// Makes messages silent (or sounding) for the life of the object, as the user's set-up would.
class SilentBeepGuard {
 public:
  explicit SilentBeepGuard(bool Value)
      : FOld(SetSilentBeepSource(Value ? +[] { return true; } : +[] { return false; })) {}
  ~SilentBeepGuard() { SetSilentBeepSource(FOld); }
  SilentBeepGuard(const SilentBeepGuard&) = delete;
  SilentBeepGuard& operator=(const SilentBeepGuard&) = delete;

 private:
  TSilentBeepSource FOld;
};

}  // namespace telvo::testing
