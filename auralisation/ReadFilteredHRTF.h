#pragma once
// A band-filtered HRTF set (".hrtfEx3") loaded whole: for a direction, where each ear's nine
// band-filtered responses start in the bank. Read-only once loaded, so many tasks may share one.

#include <memory>
#include <string>
#include <vector>

#include "auralisation/HRTFFiles.h"
#include "core/DefaultInitAllocator.h"

namespace telvo {

class TReadFilteredHRTF {
 public:
  // Loads FileName. On failure returns null and sets ErrorText; the file's header is checked
  // against its size before anything is sized from it.
  static std::unique_ptr<TReadFilteredHRTF> Create(const std::string& FileName,
                                                   std::string& ErrorText);

  // Per band, the index in FilterBank where each ear's response starts (directions in radians).
  void SetFilterIndexes(float Azimuth, float Elevation, TFilterNums& FilterStartIndexLeftEar,
                        TFilterNums& FilterStartIndexRightEar) const;

  TFilterNums BandShift{};
  TFilterBankInfo FilterBankInfo;
  TSampleBank FilterBank;
  TAzimuthResolution AzimuthResolution;
  TAzimuthResolution AzimuthOffset;
};

// The set of the running single-point calculation, shared read-only by its tasks.
extern std::unique_ptr<TReadFilteredHRTF> ReadFilteredHRTF;

}  // namespace telvo
