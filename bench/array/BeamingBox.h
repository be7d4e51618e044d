#pragma once
// The loudspeaker box of the array benchmarks: a directivity file that beams forward, 0 dB on its
// axis down to -20 dB behind it, in every band.

#include <cmath>
#include <stdexcept>
#include <string>

#include "sources/DirectivityFiles.h"

namespace telvo::bench {

inline void WriteBeamingBox(const std::string& FileName) {
  TDirectionalSourceData Data;
  Data.Header.RefDistance = 1;
  for (int A = 0; A < So8AzimuthRows; ++A)
    for (int E = 0; E < So8ElevationPoints; ++E) {
      const double Az = (A * 10 - 180) * 3.14159265358979 / 180;
      const double El = (E * 10 - 90) * 3.14159265358979 / 180;
      const double Cos = std::cos(El) * std::cos(Az);
      for (int B = 0; B < So8Bands; ++B)
        Data.DirData[A][E][B] = static_cast<float>(90 - 10 * (1 - Cos) * (1 + B / 8.0));
    }
  std::string Error;
  if (!WriteDirectionalSourceFile(FileName, Data, Error)) throw std::runtime_error(Error);
}

}  // namespace telvo::bench
