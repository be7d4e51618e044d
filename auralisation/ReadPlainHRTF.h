#pragma once
// A plain HRTF set (".plainhrtf") loaded whole: the unfiltered filters and the diffuse-field
// average. SetFilterIndexes writes the object's own index fields, so one thread at a time.

#include <memory>
#include <string>
#include <vector>

#include "auralisation/HRTFFiles.h"

namespace telvo {

class TReadPlainHRTF {
 public:
  // Loads FileName. On failure returns null and sets ErrorText; the file's header is checked
  // against its size before anything is sized from it.
  static std::unique_ptr<TReadPlainHRTF> Create(const std::string& FileName,
                                                std::string& ErrorText);

  // Sets FilterStartIndexLeftEar and FilterStartIndexRightEar for a direction in radians.
  void SetFilterIndexes(float Azimuth, float Elevation);

  TUnfilteredBankInfo UnfilteredBankInfo;
  std::vector<double> FilterBank;
  std::vector<double> AverageHRTF;
  int32_t FilterStartIndexLeftEar = 0;
  int32_t FilterStartIndexRightEar = 0;
  TAzimuthResolution AzimuthResolution;
  TAzimuthResolution AzimuthOffset;
};

}  // namespace telvo
