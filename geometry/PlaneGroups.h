#pragma once
// Two geometric preparations of the assigned room's walls: grouping walls whose planes agree
// within a tolerance, and completing the corner lists of coplanar walls so that walls meeting
// along a line share the corners of that line.
//
// Main thread only; the completion changes WallCornerNumbers of the room model for every later
// user.

#include <cstdint>
#include <map>
#include <vector>

#include "core/Records.h"

namespace telvo {

// A corner found inside another wall's edge, with its distance from that edge's first corner.
struct TAttachablePoint {
  int32_t cornerNo = 0;
  TSPt3D pt;
  float dist = 0;
  // A city-block distance: it only orders points that lie on one segment.
  void getDist(const TSPt3D& FirstPtOfEdge);
};

// Plane group number -> the group's mean plane.
using TPlaneGroupPlanes = std::map<int32_t, TNormArrSingle>;

// Puts the listed walls into plane groups numbered from 1. Groups gets one entry per listed wall,
// in list order: the group number, negative when the wall faces against the group's first
// member. Norms and Areas are indexed by wall number. GroupPlanes gets each group's
// area-weighted mean plane, normalised. A wall whose plane is not finite (a wall without extent)
// gets a group of its own.
void GroupSurfacesByPlane(const std::vector<int32_t>& Walls, const std::vector<TNormArr>& Norms,
                          const std::vector<float>& Areas, double Tolerance,
                          std::vector<int32_t>& Groups, TPlaneGroupPlanes& GroupPlanes);

// Runs AttachCornersOnListOfSurfaces on every plane group of two or more walls; the signed group
// numbers are one per wall, in wall order.
void AttachCornersOnPlaneGroups(const std::vector<int32_t>& WallRelaxedIntPlanes);

// Inserts into the corner lists of the listed (coplanar) walls every corner of a neighbouring
// wall that lies inside one of their edges next to a corner the two share. A corner that lies
// inside two edges of the same wall is never inserted into that wall.
void AttachCornersOnListOfSurfaces(const std::vector<int32_t>& Walls);

// Q lies strictly between A and B and nearer than Tolerance to the line AB. Distance gets Q's
// distance from the line when Q lies between A and B, else -1.
bool IsPointInsideSegment(const TSPt3D& A, const TSPt3D& B, const TSPt3D& Q, float& Distance,
                          float Tolerance);

}  // namespace telvo
