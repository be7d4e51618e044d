#pragma once
// Writes a converted HRTF set: the band-filtered file (every response convolved with the nine
// octave-band filters) and the plain file (the responses and the average response). Each file
// is replaced only when complete, so a cancelled or failed run leaves no half-written file and
// keeps any earlier files of the same names.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "auralisation/AsciiHRTFSet.h"
#include "auralisation/FilterDesign.h"
#include "auralisation/HRTFFiles.h"

namespace telvo {

// Told before each response of a set is band-filtered: the responses done so far and all of them.
using THRTFProgress = std::function<void(int32_t Done, int32_t Total)>;

struct THRTFSetToWrite {
  const TAsciiHRTFSet* Set = nullptr;  // symmetry, rate, elevations and azimuth counts
  int32_t Pu = 0;                      // samples per response
  std::vector<float> Responses;        // NF x Pu, in filter order
  std::vector<float> Average;          // Pu
  float APass = 0, AStop = 0;
  uint8_t BandOverLap = 0;
};

// Empty text on success; else the reason. Quit is polled and BeforeResponse (when given) called
// before each response is band-filtered, with the number of responses done and of all. The plain file is written first: the band-filtered file,
// which tells that a set has been converted, appears only when both are complete.
std::string WriteHRTFSetFiles(const THRTFSetToWrite& S, const TOctFilters& Filters,
                              const std::string& FilteredName, const std::string& PlainName,
                              const std::atomic<bool>& Quit,
                              const THRTFProgress& BeforeResponse = {});

}  // namespace telvo
