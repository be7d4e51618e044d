#pragma once
// Tests decide whether the sound card has an output device: the play commands ask through
// SoundOutputDeviceFound, which the scope answers until it ends.

#include <functional>

#include "audio/WavePlayer.h"

namespace telvo::testing {

class TSoundOutputScope {
 public:
  explicit TSoundOutputScope(bool Found)
      : FSaved(SetSoundOutputLookUp([Found] { return Found; })) {}
  ~TSoundOutputScope() { SetSoundOutputLookUp(FSaved); }
  TSoundOutputScope(const TSoundOutputScope&) = delete;
  TSoundOutputScope& operator=(const TSoundOutputScope&) = delete;

 private:
  std::function<bool()> FSaved;
};

}  // namespace telvo::testing
