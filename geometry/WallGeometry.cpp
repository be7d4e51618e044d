/*
 * Derives the plane, bounding box, flattened corners, edge slopes and area of the room's walls and
 * stores them in global arrays indexed by wall number. Planes come first: the boxes measure warp
 * against WallNorms, and the flattening picks its axis from them. The full pass therefore fills
 * WallNorms before it runs the box and area steps, which can also run alone once the planes stand.
 * Each step fetches the corners afresh and resizes the arrays it writes.
 */
#include "geometry/WallGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "room/RoomData.h"

namespace telvo {

namespace {

size_t WallCount() {
  if (RoomData == nullptr) throw Exception("The room model is not ready for its wall geometry");
  // LastWallIndex is the highest index in use, so 4 gives 5 walls and -1 gives none; the clamp
  // stops a lower value from becoming a huge size_t.
  return static_cast<size_t>(std::max(RoomData->LastWallIndex + 1, 0));
}

}  // namespace

bool ComputeWallPlane(const TCornerArr& P, int32_t LastIndex, TNormArr& Plane) {
  if (LastIndex < 0) return false;
  const auto Len = [](const TPt3D& A, const TPt3D& B) {
    return std::sqrt((A.x - B.x) * (A.x - B.x) + (A.y - B.y) * (A.y - B.y) +
                     (A.z - B.z) * (A.z - B.z));
  };
  const int32_t m = LastIndex;
  TPt3D C;
  double Weights = 0;
  for (int32_t j = 0; j <= m; ++j) {
    const TPt3D& Before =
        j == 0 ? P[static_cast<std::size_t>(m)] : P[static_cast<std::size_t>(j - 1)];
    // Weighting by edge length keeps a run of closely spaced corners from pulling the centre to
    // their side. The closing copy at P[m + 1] serves the last corner without wrapping the index.
    const double w = Len(Before, P[static_cast<std::size_t>(j)]) +
                     Len(P[static_cast<std::size_t>(j)], P[static_cast<std::size_t>(j + 1)]);
    C.x += w * P[static_cast<std::size_t>(j)].x;
    C.y += w * P[static_cast<std::size_t>(j)].y;
    C.z += w * P[static_cast<std::size_t>(j)].z;
    Weights += w;
  }
  // Written as a negation so that NaN fails as well as coinciding corners; Plane is left
  // untouched.
  if (!(Weights > 0)) return false;
  C.x /= Weights;
  C.y /= Weights;
  C.z /= Weights;
  TPt3D N;
  for (int32_t j = 0; j <= m; ++j) {
    const TPt3D& A = P[static_cast<std::size_t>(j)];
    const TPt3D& B = P[static_cast<std::size_t>(j + 1)];
    const TPt3D a(A.x - C.x, A.y - C.y, A.z - C.z), b(B.x - C.x, B.y - C.y, B.z - C.z);
    const TPt3D T(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    const double Dot = N.x * T.x + N.y * T.y + N.z * T.z;
    // Each triangle is flipped to agree with the sum so far, so opposite windings add up instead
    // of cancelling. N starts at zero, which makes the first s -1: the unit square (0,0), (1,0),
    // (1,1), (0,1) at z = 0 gives T.z = 0.5 four times and ends with N.z = -2, a normal of (0, 0,
    // -1).
    const double s = Dot <= 0 ? -1.0 : 1.0;
    N.x += s * T.x;
    N.y += s * T.y;
    N.z += s * T.z;
  }
  const double L = std::sqrt(N.x * N.x + N.y * N.y + N.z * N.z);
  if (!(L > 0)) return false;
  Plane.A_ = N.x / L;
  Plane.B_ = N.y / L;
  Plane.C_ = N.z / L;
  Plane.D_ = -(Plane.A_ * C.x + Plane.B_ * C.y + Plane.C_ * C.z);
  return true;
}

double PointPlaneDistance(const TPt3D& P, const TNormArr& N) {
  const double Len = std::sqrt(N.A_ * N.A_ + N.B_ * N.B_ + N.C_ * N.C_);
  return (N.A_ * P.x + N.B_ * P.y + N.C_ * P.z + N.D_) / Len;
}

double ComputeWallBoxes() {
  const std::size_t n = WallCount();
  WallBoxes.resize(n);
  WallNorms.resize(n);
  double LargestWarp = 0;
  TCornerArr P;
  for (std::size_t w = 0; w < n; ++w) {
    int32_t Last = -1;
    GetWallCornerPoints(static_cast<int32_t>(w), P, Last);
    TPt3D Min(1e30, 1e30, 1e30), Max(-1e30, -1e30, -1e30);
    double Warp = 0;
    for (int32_t j = 0; j <= Last; ++j) {
      const TPt3D& Q = P[static_cast<std::size_t>(j)];
      Min = TPt3D(std::min(Min.x, Q.x), std::min(Min.y, Q.y), std::min(Min.z, Q.z));
      Max = TPt3D(std::max(Max.x, Q.x), std::max(Max.y, Q.y), std::max(Max.z, Q.z));
      Warp = std::max(Warp, std::fabs(PointPlaneDistance(Q, WallNorms[w])));
    }
    // A zero normal with a non-zero D_ divides to infinity, which would spoil both the box and the
    // returned maximum.
    if (!std::isfinite(Warp)) Warp = 0;
    LargestWarp = std::max(LargestWarp, Warp);
    // The fixed 0.01 gives flat, axis-parallel walls some thickness: a level floor at z = 0 gets a
    // box from -0.01 to 0.01.
    const double Widen = Warp + 0.01;
    WallBoxes[w].min = TSPt3D(static_cast<float>(Min.x - Widen), static_cast<float>(Min.y - Widen),
                              static_cast<float>(Min.z - Widen));
    WallBoxes[w].max = TSPt3D(static_cast<float>(Max.x + Widen), static_cast<float>(Max.y + Widen),
                              static_cast<float>(Max.z + Widen));
  }
  return LargestWarp;
}

void ComputeWallFlatCornersAndAreas() {
  const std::size_t n = WallCount();
  WallPrincipalDirections.resize(n);
  WallFlatCorners.assign(n, {});
  WallEdgeSlopes.assign(n, {});
  WallAreas.resize(n);
  WallNorms.resize(n);
  double Total = 0;
  TCornerArr P;
  for (std::size_t w = 0; w < n; ++w) {
    int32_t Last = -1;
    GetWallCornerPoints(static_cast<int32_t>(w), P, Last);
    const TNormArr& N = WallNorms[w];
    const double a = std::fabs(N.A_), b = std::fabs(N.B_), c = std::fabs(N.C_);
    const int32_t Axis = (a >= b && a >= c) ? 1 : (b >= c ? 2 : 3);
    WallPrincipalDirections[w] = Axis;
    TFlatCorners& Flat = WallFlatCorners[w];
    for (const TPt3D& Q : P)
      Flat.push_back(Axis == 1 ? TDPt2D{Q.y, Q.z}
                               : (Axis == 2 ? TDPt2D{Q.x, Q.z} : TDPt2D{Q.x, Q.y}));
    std::vector<double>& Slopes = WallEdgeSlopes[w];
    for (std::size_t j = 0; Flat.size() >= 2 && j < Flat.size(); ++j) {
      const TDPt2D& Cur = Flat[j];
      // Flat ends with the closing copy of its first corner, so the corner before index 0 is the
      // last but one entry. A slope is the change in x per unit of y, with 0 standing in for edges
      // of constant y.
      const TDPt2D& Prev = j == 0 ? Flat[Flat.size() - 2] : Flat[j - 1];
      const double dv = Prev.y - Cur.y;
      Slopes.push_back(dv != 0 ? (Prev.x - Cur.x) / dv : 0.0);
    }
    double Sum = 0;
    for (std::size_t j = 0; j + 1 < Flat.size(); ++j)
      Sum += Flat[j].x * Flat[j + 1].y - Flat[j + 1].x * Flat[j].y;
    const double Component = Axis == 1 ? a : (Axis == 2 ? b : c);
    // Sum is twice the projected area by the shoelace formula; dividing by the normal's component
    // along the dropped axis restores the true area. A wall tilted by 45 degrees with a projection
    // of 1 gives 1 / 0.7071 = 1.414.
    WallAreas[w] = Component > 0 ? static_cast<float>(std::fabs(Sum / (2 * Component))) : 0.0f;
    Total += WallAreas[w];
  }
  RoomData->TotalWallArea = static_cast<float>(Total);
}

void ComputeWallBoxesAndAreas() {
  ComputeWallBoxes();
  ComputeWallFlatCornersAndAreas();
}

void ComputeWallGeometry() {
  const std::size_t n = WallCount();
  WallNorms.resize(n);
  for (std::size_t w = 0; w < n; ++w) {
    TCornerArr P;
    int32_t Last = -1;
    GetWallCornerPoints(static_cast<int32_t>(w), P, Last);
    // The first wall that fails ends the pass, with the planes of lower-numbered walls already
    // replaced but boxes and areas not yet touched.
    if (!ComputeWallPlane(P, Last, WallNorms[w]))
      throw Exception("Wall " + std::to_string(w) + " holds no area");
  }
  ComputeWallBoxesAndAreas();
}

}  // namespace telvo
