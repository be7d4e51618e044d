#pragma once
// Writes a converted HRTF set: the band-filtered file (every response convolved with the nine
// octave-band filters) and the plain file (the responses and the average response). Both are
// written to temporary names and renamed only when complete, so a cancelled or failed run leaves
// no half-written file and keeps any earlier files of the same names.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "auralisation/AsciiHRTFSet.h"
#include "auralisation/HRTFFiles.h"

namespace telvo {

using TOctFilters = std::array<std::vector<float>, 9>;

struct THRTFSetToWrite {
  const TAsciiHRTFSet* Set = nullptr;  // symmetry, rate, elevations and azimuth counts
  int32_t Pu = 0;                      // samples per response
  std::vector<float> Responses;        // NF x Pu, in filter order
  std::vector<float> Average;          // Pu
  float APass = 0, AStop = 0;
  uint8_t BandOverLap = 0;
};

// Empty text on success; else the reason, with neither file changed. Quit is polled per response.
std::string WriteHRTFSetFiles(const THRTFSetToWrite& S, const TOctFilters& Filters,
                              const std::string& FilteredName, const std::string& PlainName,
                              const std::atomic<bool>& Quit);

}  // namespace telvo
