#pragma once
// Collision detection of the OpenGL walk-through: a box the size of a standing person around the
// eye is tested against every solid wall of the room, in the frame the camera works in (GL axis
// order, centred on the room, turned by the model rotation). The walls are prepared once per
// applied view; a test is then one pass over the walls, most rejected by their bounding boxes.

#include <cstdint>
#include <vector>

#include "core/Records.h"

namespace telvo {

// The camera box: 0.15 m above the eye, 1.7 m below, 0.6 m wide.
inline constexpr float CameraManAabbHeightUp = 0.15f;
inline constexpr float CameraManAabbHeightDown = 1.7f;
inline constexpr float CameraManAabbXOYHalfSide = 0.3f;
inline constexpr float CameraManAabbInvDz = 1.0f / 1.85f;
inline constexpr float CameraManAabbInvDx = 1.0f / 0.6f;

// The plane through a closed polygon (P.front() repeated at the end); False when the points
// give no normal (all on a line, or one point).
bool PolygonPlane(const std::vector<TPt3D>& P, TNormArr& Plane);
// On every axis A.max >= B.min and A.min <= B.max: touching counts.
bool AabbOverlap(const TSBOX3D& A, const TSBOX3D& B);

class TWalkCollision {
 public:
  // The box around the eye (centred frame, room order), in GL order.
  static TSBOX3D CameraBoxAt(const TPt3D& Eye);

  // Transforms every corner of the room into the camera's frame (Rotation: the 3 x 3 model
  // rotation, row by row) and prepares the wall boxes, planes and outlines.
  void BuildCollisionGeometry(const double Rotation[9]);
  // The first wall in wall order that stops the box, -1 when none. UseLayers: walls on layers
  // that are off never stop it.
  int32_t CollidingWall(const TSBOX3D& Box, bool UseLayers) const;
  bool Collides(const TSBOX3D& Box, bool UseLayers) const { return CollidingWall(Box, UseLayers) >= 0; }

  bool WallIntersectsBox(int32_t Wall, const TSBOX3D& Box) const;
  bool PointInWallPolygon(const TPt3D& Q, int32_t Wall) const;
  int32_t WallCount() const { return static_cast<int32_t>(FWalls.size()); }

 private:
  struct TWallData {
    TSBOX3D Aabb;
    bool IsNormalOK = false;
    TNormArr Norm;
    int PD = 0;  // 0 x, 1 y, 2 z: the axis closest to the normal
    TFlatCorners FlatCorners;
    std::vector<double> InvSlopes;
  };
  // The two coordinates of Q that remain when the principal axis is dropped.
  static TDPt2D Flat(const TPt3D& Q, int PD);
  std::vector<TWallData> FWalls;
};

}  // namespace telvo
