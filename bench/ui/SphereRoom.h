/*
 * Builds a sphere in the room model, first the corners ring by ring, then the quadrilaterals that
 * refer to them by index. Those indices count from 0, so the shared corner list must be empty
 * beforehand.
 */
#pragma once
// The generated room of the window benchmarks: a sphere of Rings x Segments quadrilaterals.

#include <cmath>
#include <vector>

#include "core/Records.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo::bench {

inline void MakeSphereRoom(TRoomModel& Model, int Rings, int Segments, double Radius) {
  TRoomData& D = Model.Data();
  D.RoomBoxMin = TPt3D(-Radius, -Radius, -Radius);
  D.RoomBoxMax = TPt3D(Radius, Radius, Radius);
  D.RoomDiagonal = static_cast<float>(2 * Radius * std::sqrt(3.0));
  D.HalfExtent = {static_cast<float>(Radius), static_cast<float>(Radius), static_cast<float>(Radius)};
  const double Pi = 3.14159265358979323846;
  for (int r = 0; r <= Rings; ++r)
    for (int s = 0; s < Segments; ++s) {
      // At r = 0 the sine is zero, so that ring's corners coincide at the pole and its
      // quadrilaterals have two equal corners.
      const double Th = Pi * r / Rings, Ph = 2 * Pi * s / Segments;
      Corners.push_back(TSPt3D(static_cast<float>(Radius + Radius * std::sin(Th) * std::cos(Ph)),
                               static_cast<float>(Radius + Radius * std::sin(Th) * std::sin(Ph)),
                               static_cast<float>(Radius + Radius * std::cos(Th))));
      // The size is read after the push, so user numbers start at 1 while indices start at 0.
      UserCornerNumbers->AddNumber(static_cast<int32_t>(Corners.size()));
    }
  std::vector<TWallCornerNumbers> Walls;
  for (int r = 0; r < Rings; ++r)
    for (int s = 0; s < Segments; ++s) {
      // Closes the ring: with 100 segments, s = 99 gives s1 = 0.
      const int s1 = (s + 1) % Segments;
      Walls.push_back({r * Segments + s, r * Segments + s1, (r + 1) * Segments + s1,
                       (r + 1) * Segments + s});
    }
  SizeWallArrays(static_cast<int32_t>(Walls.size()));
  WallCornerNumbers = std::move(Walls);
  // Counted from the filled list, because Walls has been moved from.
  D.LastWallIndex = static_cast<int32_t>(WallCornerNumbers.size()) - 1;
  D.LastCornerIndex = static_cast<int32_t>(Corners.size()) - 1;
}

}  // namespace telvo::bench
