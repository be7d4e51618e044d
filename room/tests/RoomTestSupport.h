#pragma once
// What the tests of the core and of the subsystems above it share: walls added to the room
// model by hand, band spectra, and a scoped change of the silent-beep set-up flag.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/Records.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"

namespace telvo::testing {

// Adds a wall over Points (in order around it) with the given plane to the room model: its
// corners and corner numbers, plane, box widened by Margin on every side, area (Newell's
// formula) and principal direction. Returns its wall number.
inline int32_t AddWall(const std::vector<TSPt3D>& Points, const TNormArr& Normal,
                       float Margin = 0) {
  TWallCornerNumbers Numbers;
  TSBOX3D Box{Points.front(), Points.front()};
  TPt3D Newell;
  for (std::size_t i = 0; i < Points.size(); ++i) {
    const TSPt3D& P = Points[i];
    const TSPt3D& Q = Points[(i + 1) % Points.size()];
    Numbers.push_back(static_cast<int32_t>(Corners.size()));
    Corners.push_back(P);
    Box.min = {std::min(Box.min.x, P.x), std::min(Box.min.y, P.y), std::min(Box.min.z, P.z)};
    Box.max = {std::max(Box.max.x, P.x), std::max(Box.max.y, P.y), std::max(Box.max.z, P.z)};
    Newell.x += (static_cast<double>(P.y) - Q.y) * (static_cast<double>(P.z) + Q.z);
    Newell.y += (static_cast<double>(P.z) - Q.z) * (static_cast<double>(P.x) + Q.x);
    Newell.z += (static_cast<double>(P.x) - Q.x) * (static_cast<double>(P.y) + Q.y);
  }
  Box.min = Box.min - TSPt3D(Margin, Margin, Margin);
  Box.max = Box.max + TSPt3D(Margin, Margin, Margin);
  const double a = std::fabs(Normal.A_), b = std::fabs(Normal.B_), c = std::fabs(Normal.C_);
  WallCornerNumbers.push_back(Numbers);
  WallNorms.push_back(Normal);
  WallBoxes.push_back(Box);
  WallAreas.push_back(static_cast<float>(VectorLength(Newell) / 2));
  WallPrincipalDirections.push_back(a >= b && a >= c ? 1 : (b >= c ? 2 : 3));
  RoomData->LastWallIndex = static_cast<int32_t>(WallCornerNumbers.size()) - 1;
  RoomData->LastCornerIndex = static_cast<int32_t>(Corners.size()) - 1;
  return RoomData->LastWallIndex;
}

// A band spectrum from its values, band 1 upwards; band 0 and the bands not given are zero.
inline TSFreqArr Bands(std::initializer_list<float> Values) {
  TSFreqArr A{};
  int Band = 1;
  for (const float V : Values) A[Band++] = V;
  return A;
}

// The same value in every band.
inline TSFreqArr Flat(float Alpha) {
  TSFreqArr A{};
  A.Fill(Alpha);
  return A;
}

}  // namespace telvo::testing
