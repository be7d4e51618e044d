#pragma once
// The walls of the room Telvo has opened, measured: each wall's area by its polygon's vector
// area, whether it lies level, and the volume by the divergence theorem over the walls' fans.

#include <cmath>
#include <cstddef>
#include <vector>

#include "room/RoomModel.h"

namespace telvo::formvale::testing {

struct TRoomMeasures {
  std::vector<double> Areas;
  std::vector<bool> Level;  // floor or ceiling
  double Volume = 0;
};

inline TRoomMeasures MeasureOpenedRoom() {
  TRoomMeasures M;
  for (const auto& Wall : WallCornerNumbers) {
    const auto At = [&](std::size_t K) -> const auto& { return Corners[static_cast<std::size_t>(Wall[K % Wall.size()])]; };
    double Nx = 0, Ny = 0, Nz = 0;
    for (std::size_t K = 0; K < Wall.size(); ++K) {
      const auto& A = At(K);
      const auto& B = At(K + 1);
      Nx += (double(A.y) - B.y) * (double(A.z) + B.z);
      Ny += (double(A.z) - B.z) * (double(A.x) + B.x);
      Nz += (double(A.x) - B.x) * (double(A.y) + B.y);
    }
    const double Area = std::sqrt(Nx * Nx + Ny * Ny + Nz * Nz) / 2;
    M.Areas.push_back(Area);
    M.Level.push_back(std::abs(Nz) / 2 > Area - 1e-6);
    const auto& P0 = At(0);
    for (std::size_t K = 1; K + 1 < Wall.size(); ++K) {
      const auto& P1 = At(K);
      const auto& P2 = At(K + 1);
      M.Volume += (double(P0.x) * (double(P1.y) * P2.z - double(P1.z) * P2.y) -
                   double(P0.y) * (double(P1.x) * P2.z - double(P1.z) * P2.x) +
                   double(P0.z) * (double(P1.x) * P2.y - double(P1.y) * P2.x)) /
                  6;
    }
  }
  M.Volume = std::abs(M.Volume);
  return M;
}

}  // namespace telvo::formvale::testing
