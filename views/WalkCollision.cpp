/*
 * Turns the room's walls into boxes, planes and flat outlines, and tells whether a person-sized
 * box around the eye touches one of them. BuildCollisionGeometry fills FWalls, which the tests
 * then read; it has to run before them and again after a change of corners, walls or model
 * rotation, since the walls are stored already turned. CollidingWall discards walls by layer,
 * solidity and bounding box first; then WallIntersectsBox cuts the box edges with the wall's plane
 * and hands the hits to PointInWallPolygon.
 */
#include "views/WalkCollision.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "views/WalkThroughScene.h"

namespace telvo {

namespace {
double AxisOf(const TPt3D& P, int Axis) { return Axis == 0 ? P.x : (Axis == 1 ? P.y : P.z); }
float AxisOf(const TSPt3D& P, int Axis) { return Axis == 0 ? P.x : (Axis == 1 ? P.y : P.z); }
void SetAxis(TPt3D& P, int Axis, double V) { (Axis == 0 ? P.x : (Axis == 1 ? P.y : P.z)) = V; }
}  // namespace

// Weights the corners by the lengths of their two edges, so that many close corners on one side
// hardly pull the centre, then sums the cross products of the triangles around it. The sign of the
// normal does not follow the winding; the tests here do not depend on it.
bool PolygonPlane(const std::vector<TPt3D>& P, TNormArr& Plane) {
  // The closing point repeats the first: n distinct points.
  const std::size_t n = P.size() > 1 ? P.size() - 1 : P.size();
  if (n == 0) return false;
  TPt3D G{};
  double Sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const TPt3D& Prev = P[(i + n - 1) % n];
    const TPt3D& Next = P[(i + 1) % n];
    const double w = VectorLength(P[i] - Prev) + VectorLength(P[i] - Next);
    G = G + w * P[i];
    Sum += w;
  }
  if (!(Sum > 0)) return false;
  G = G / Sum;
  TPt3D N{};
  for (std::size_t i = 0; i < n; ++i) {
    TPt3D c;
    CrossProduct(P[i] - G, P[(i + 1) % n] - G, c);
    // A triangle that turns the other way, as at a notch in the outline, is flipped to agree with
    // the sum so far instead of cancelling it.
    N = DotProduct(N, c) <= 0 ? N - c : N + c;
  }
  const double L = VectorLength(N);
  if (!(L > 0)) return false;
  N = N / L;
  Plane = {N.x, N.y, N.z, -DotProduct(N, G)};
  return true;
}

bool AabbOverlap(const TSBOX3D& A, const TSBOX3D& B) {
  for (int k = 0; k < 3; ++k)
    if (AxisOf(A.max, k) < AxisOf(B.min, k) || AxisOf(A.min, k) > AxisOf(B.max, k)) return false;
  return true;
}

TSBOX3D TWalkCollision::CameraBoxAt(const TPt3D& Eye) {
  const auto F = [](double V) { return static_cast<float>(V); };
  TSBOX3D B;
  // Room (x, y, z) becomes GL (y, z, x): an eye at room (1, 2, 1.7) gives x 1.7 to 2.3, y 0 to
  // 1.85 and z 0.7 to 1.3.
  B.min = {F(Eye.y) - CameraManAabbXOYHalfSide, F(Eye.z) - CameraManAabbHeightDown,
           F(Eye.x) - CameraManAabbXOYHalfSide};
  B.max = {F(Eye.y) + CameraManAabbXOYHalfSide, F(Eye.z) + CameraManAabbHeightUp,
           F(Eye.x) + CameraManAabbXOYHalfSide};
  return B;
}

TDPt2D TWalkCollision::Flat(const TPt3D& Q, int PD) {
  switch (PD) {
    case 0: return {Q.y, Q.z};
    case 1: return {Q.x, Q.z};
    default: return {Q.x, Q.y};
  }
}

void TWalkCollision::BuildCollisionGeometry(const double R[9]) {
  const TPt3D Half = ToGLOrder(WalkRoomCentre());
  TPt3D m{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
          std::numeric_limits<double>::max()};
  for (const TSPt3D& c : Corners) {
    TPt3D g;
    SPt3DToPt3D(c, g);
    g = ToGLOrder(g);
    m = {std::min(m.x, g.x), std::min(m.y, g.y), std::min(m.z, g.z)};
  }
  // Brings the lowest corner to -Half, wherever the stored corners start: with a lowest x of 2 and
  // a half size of 5 the offset is -7, and 2 becomes -5.
  const TPt3D Offset = Corners.empty() ? -Half : -(m + Half);
  // Every corner once, then the walls read them by number.
  std::vector<TPt3D> Trans(Corners.size());
  for (std::size_t k = 0; k < Corners.size(); ++k) {
    TPt3D g;
    SPt3DToPt3D(Corners[k], g);
    g = ToGLOrder(g) + Offset;
    Trans[k] = {R[0] * g.x + R[1] * g.y + R[2] * g.z, R[3] * g.x + R[4] * g.y + R[5] * g.z,
                R[6] * g.x + R[7] * g.y + R[8] * g.z};
    // The corner dictionary holds single precision.
    Trans[k] = {static_cast<float>(Trans[k].x), static_cast<float>(Trans[k].y),
                static_cast<float>(Trans[k].z)};
  }
  // One entry per wall, even for a wall without usable corners, so that an index into FWalls stays
  // the wall number.
  FWalls.assign(WallCornerNumbers.size(), TWallData{});
  for (std::size_t i = 0; i < WallCornerNumbers.size(); ++i) {
    TWallData& W = FWalls[i];
    std::vector<TPt3D> P;
    for (int32_t c : WallCornerNumbers[i])
      if (c >= 0 && static_cast<std::size_t>(c) < Trans.size()) P.push_back(Trans[static_cast<std::size_t>(c)]);
    if (P.empty()) {
      W.Aabb = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};  // overlaps nothing
      continue;
    }
    TPt3D Lo = P[0], Hi = P[0];
    for (const TPt3D& q : P) {
      Lo = {std::min(Lo.x, q.x), std::min(Lo.y, q.y), std::min(Lo.z, q.z)};
      Hi = {std::max(Hi.x, q.x), std::max(Hi.y, q.y), std::max(Hi.z, q.z)};
    }
    W.Aabb = {TSPt3D(Lo), TSPt3D(Hi)};
    P.push_back(P.front());
    W.IsNormalOK = PolygonPlane(P, W.Norm);
    if (!W.IsNormalOK) continue;
    // Dropping the axis with the largest normal component keeps the flat outline from collapsing
    // to a line. A normal (0.6, 0, 0.8) gives PD 2; on a tie the later axis wins.
    const double A = std::fabs(W.Norm.A_), B = std::fabs(W.Norm.B_), C = std::fabs(W.Norm.C_);
    W.PD = B >= A ? 1 : 0;
    if (C >= (W.PD == 1 ? B : A)) W.PD = 2;
    for (const TPt3D& q : P) W.FlatCorners.push_back(Flat(q, W.PD));
    const std::size_t n = P.size() - 1;
    W.InvSlopes.resize(n + 1);
    for (std::size_t k = 0; k < n; ++k) {
      const TDPt2D& a = W.FlatCorners[k];
      const TDPt2D& p = W.FlatCorners[k == 0 ? n - 1 : k - 1];
      // An edge with equal y values divides by zero here; the result is not used, because
      // PointInWallPolygon skips edges whose ends lie on the same side of the point.
      W.InvSlopes[k] = (p.x - a.x) / (p.y - a.y);
    }
    W.InvSlopes[n] = W.InvSlopes[0];
  }
}

// Needs a wall with IsNormalOK: for the others FlatCorners is empty and size() - 1 would wrap
// round.
bool TWalkCollision::PointInWallPolygon(const TPt3D& Q, int32_t Wall) const {
  const TWallData& W = FWalls[static_cast<std::size_t>(Wall)];
  const TDPt2D q = Flat(Q, W.PD);
  const std::size_t n = W.FlatCorners.size() - 1;
  bool Odd = false;
  for (std::size_t k = 0; k < n; ++k) {
    const TDPt2D& a = W.FlatCorners[k];
    const TDPt2D& p = W.FlatCorners[k == 0 ? n - 1 : k - 1];
    // Counts the edges to the right of the point; an odd count means inside. Using >= at both ends
    // makes a corner level with the point count for one of two edges passing through it, not both.
    if ((q.y >= a.y) != (q.y >= p.y) && q.x < (q.y - a.y) * W.InvSlopes[k] + a.x) Odd = !Odd;
  }
  return Odd;
}

bool TWalkCollision::WallIntersectsBox(int32_t Wall, const TSBOX3D& Box) const {
  const TWallData& W = FWalls[static_cast<std::size_t>(Wall)];
  // Without a plane there is nothing finer to test, so the overlap of the bounding boxes found by
  // CollidingWall decides.
  if (!W.IsNormalOK) return true;
  const double N[3] = {W.Norm.A_, W.Norm.B_, W.Norm.C_};
  const TPt3D Lo(Box.min.x, Box.min.y, Box.min.z), Hi(Box.max.x, Box.max.y, Box.max.z);
  double Min = std::numeric_limits<double>::max(), Max = -Min;
  for (int c = 0; c < 8; ++c) {
    const TPt3D K((c & 1) ? Hi.x : Lo.x, (c & 2) ? Hi.y : Lo.y, (c & 4) ? Hi.z : Lo.z);
    const double v = N[0] * K.x + N[1] * K.y + N[2] * K.z + W.Norm.D_;
    Min = std::min(Min, v);
    Max = std::max(Max, v);
  }
  // Equal signs at the eight corners mean that the box lies on one side of the plane. A product of
  // 0, a corner touching the plane, goes on to the edge test.
  if (Min * Max > 0) return false;
  // The 12 edges: along axis a, the other two axes at their bounds.
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    for (int e = 0; e < 4; ++e) {
      TPt3D Q;
      SetAxis(Q, b, (e & 1) ? AxisOf(Hi, b) : AxisOf(Lo, b));
      SetAxis(Q, c, (e & 2) ? AxisOf(Hi, c) : AxisOf(Lo, c));
      // Solves the plane equation for the coordinate along the edge: for the plane z = 1, N is (0,
      // 0, 1) and D_ is -1, so a vertical edge gives t = 1.
      const double t = -(N[b] * AxisOf(Q, b) + N[c] * AxisOf(Q, c) + W.Norm.D_) / N[a];
      // An edge parallel to the plane gives an infinite or undefined value: no point.
      if (!(t >= AxisOf(Lo, a) && t <= AxisOf(Hi, a))) continue;
      SetAxis(Q, a, t);
      if (PointInWallPolygon(Q, Wall)) return true;
    }
  }
  return false;
}

int32_t TWalkCollision::CollidingWall(const TSBOX3D& Box, bool UseLayers) const {
  for (std::size_t i = 0; i < FWalls.size(); ++i) {
    const int32_t Wall = static_cast<int32_t>(i);
    if (UseLayers && !WalkWallLayerIsOn(Wall)) continue;
    if (!WalkWallIsSolid(Wall)) continue;
    if (!AabbOverlap(Box, FWalls[i].Aabb)) continue;
    if (WallIntersectsBox(Wall, Box)) return Wall;
  }
  return -1;
}

}  // namespace telvo
