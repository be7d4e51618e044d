#pragma once
// The geometry of every wall from its corners: its plane, its box, its principal axis, its
// corners flattened on the principal plane with their edge slopes, its area, and the room's total
// wall area. The room assignment, the wall-graph tests and the benchmark all start from this.
//
// Not yet: the cube table of the calculation core will own this (with the warp of each wall in
// its box, the margin around the model, the surface table file and the cube grid); until then
// the boxes are widened by 0.01 m only and nothing is cached.

#include <cstdint>

#include "core/Records.h"
#include "room/RoomModel.h"

namespace telvo {

// The plane of a closed polygon, P[0] .. P[LastIndex] with P[LastIndex + 1] = P[0]: the centre
// weighs each corner by the lengths of its two edges, and the normal sums the edge triangles
// around that centre. False for a polygon without area.
bool ComputeWallPlane(const TCornerArr& P, int32_t LastIndex, TNormArr& Plane);

// From the corners and WallNorms of every wall: WallBoxes (widened by 0.01 m),
// WallPrincipalDirections, WallFlatCorners, WallEdgeSlopes, WallAreas and RoomData's
// TotalWallArea. Sizes those arrays to the wall count.
void ComputeWallBoxesAndAreas();

// The planes (WallNorms) of every wall, then ComputeWallBoxesAndAreas. A wall without area
// raises telvo::Exception; the room assignment checks the walls and reports that itself.
void ComputeWallGeometry();

}  // namespace telvo
