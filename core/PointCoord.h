#pragma once
// A point's coordinate by axis (0 x, 1 y, 2 z), by value: TPt3D is packed, so a double of one
// inside a file record may lie misaligned and is never bound to a double&.

#include "core/Records.h"

namespace telvo {

constexpr double PointCoord(const TPt3D& P, int Axis) {
  return Axis == 0 ? P.x : (Axis == 1 ? P.y : P.z);
}

constexpr void SetPointCoord(TPt3D& P, int Axis, double V) {
  if (Axis == 0)
    P.x = V;
  else if (Axis == 1)
    P.y = V;
  else
    P.z = V;
}

}  // namespace telvo
