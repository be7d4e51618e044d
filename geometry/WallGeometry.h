#pragma once
// The geometry of every wall from its corners: its plane, its box, its principal axis, its
// corners flattened on the principal plane with their edge slopes, its area, and the room's total
// wall area. The cube table of the calculation (calc/CubeTable.h) builds on these, adding the
// free margin around the model and the cube grid; the wall-graph tests and the benchmark use
// them alone.

#include <cstdint>

#include "core/Records.h"
#include "room/RoomModel.h"

namespace telvo {

// The plane of a closed polygon, P[0] .. P[LastIndex] with P[LastIndex + 1] = P[0]: the centre
// weighs each corner by the lengths of its two edges, and the normal sums the edge triangles
// around that centre. False for a polygon without area.
bool ComputeWallPlane(const TCornerArr& P, int32_t LastIndex, TNormArr& Plane);

// Signed distance of P from the plane: (A x + B y + C z + D) / |(A, B, C)|.
double PointPlaneDistance(const TPt3D& P, const TNormArr& Plane);

// WallBoxes from the corners and WallNorms of every wall: the box of the corners widened by the
// wall's warp (largest distance of a corner from its plane) + 0.01 m on all sides. Returns the
// largest warp of all walls (0 without walls).
double ComputeWallBoxes();
// WallPrincipalDirections (the axis of the largest normal component, ties to the lower axis),
// WallFlatCorners, WallEdgeSlopes, WallAreas and RoomData's TotalWallArea.
void ComputeWallFlatCornersAndAreas();
// Both of the above; sizes the per-wall arrays to the wall count.
void ComputeWallBoxesAndAreas();

// The planes (WallNorms) of every wall, then ComputeWallBoxesAndAreas. A wall without area
// raises telvo::Exception; the room assignment checks the walls and reports that itself.
void ComputeWallGeometry();

}  // namespace telvo
