#pragma once
// The program set-up: folders, device and file names, and one block of numeric settings,
// loaded at start and kept for the whole run.

#include <cstdint>

namespace telvo {

// Not yet: the whole stored set-up record with its file, defaults and folders; these are the
// fields that the helpers read.
struct TSetupParameters {
  char16_t LongDimensionUnitName[21] = u"metres";
  char16_t ShortDimensionUnitName[21] = u"m";
  double DimmensionUnitSize = 1.0;
  bool SilentBeep = false;
};

extern TSetupParameters SetupParameters;

}  // namespace telvo
