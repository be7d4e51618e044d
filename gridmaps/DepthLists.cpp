/*
 * Ranks points by their distance from a viewpoint so remote that its distance spheres are nearly
 * flat, which makes the order one of depth along the view normal.
 */
#include "gridmaps/DepthLists.h"

#include <algorithm>
#include <cmath>

#include "room/RoomData.h"

namespace telvo {

TDepthList::TDepthList(const TPt3D& ViewNormal) {
  constexpr double Far = 1'000'000.0;
  TPt3D Half;
  if (RoomData != nullptr)
    Half = TPt3D(RoomData->HalfExtent.x, RoomData->HalfExtent.y, RoomData->HalfExtent.z);
  FarAwayPoint = TSPt3D(
      TPt3D(Half.x + Far * ViewNormal.x, Half.y + Far * ViewNormal.y, Half.z + Far * ViewNormal.z));
}

void TDepthList::Add(const TSPt3D& P) {
  // Widened before subtracting: near 1,000,000 neighbouring floats lie 0.0625 apart, so float
  // differences would lose small depth steps.
  const double dx = static_cast<double>(P.x) - FarAwayPoint.x;
  const double dy = static_cast<double>(P.y) - FarAwayPoint.y;
  const double dz = static_cast<double>(P.z) - FarAwayPoint.z;
  FItems.push_back({Count(), std::sqrt(dx * dx + dy * dy + dz * dz)});
}

void TDepthList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const TDepthItem& A, const TDepthItem& B) {
    return A.Distance < B.Distance;
  });
}

}  // namespace telvo
