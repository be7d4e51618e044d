#pragma once
// One arrival at a receiver, as the receiver response books it and as the early-reflection file
// keeps it (its first 64 bytes): time, band strengths, direction in the receiver's frame, order,
// ray and the direction the source radiated it in.

#include <cstddef>
#include <cstdint>

#include "core/Records.h"

namespace telvo {

struct TReflData {
  float Time = 0;                       // s from the start of the response
  alignas(float) TSFreqArr Strength{};  // bands 1..8
  float Azimuth = 0;                    // radians, receiver frame
  float Elevation = 0;                  // radians, receiver frame
  uint8_t Order = 0;  // reflection order; 0 for the direct, scattered and diffracted sound
  uint8_t AlignByte[3] = {};
  int32_t RayNum = 0;  // the ray of a late or scattered arrival; -1 for image sources and diffraction
  alignas(float) TSPt3D RadiatedDir;  // the direction in which the source radiated this sound
};
static_assert(sizeof(TReflData) == 64 && offsetof(TReflData, Strength) == 4 &&
              offsetof(TReflData, Azimuth) == 36 && offsetof(TReflData, Elevation) == 40 &&
              offsetof(TReflData, Order) == 44 && offsetof(TReflData, RayNum) == 48 &&
              offsetof(TReflData, RadiatedDir) == 52);

}  // namespace telvo
