#pragma once
// The geometry check of the assigned room: warped surfaces (corners too far from the surface's
// plane), overlapping surfaces (coplanar surfaces that share an area) and corners that double
// back on their neighbours. Each finding is one line of text that begins with "<" and one or two
// user surface numbers separated by "," and ">"; the window selects surfaces by that prefix.
// Reads the room model; main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

// The line shown when nothing was found.
extern const char* const NoGeometryErrorsText;

// Signed distance of P to the plane, in units of the plane's normal length.
float DistanceToPlane(const TPt3D& P, const TNormArr& Plane);

// Walls whose farthest corner lies more than Tolerance + 0.00001 m from the wall's plane.
void CheckWarpedSurfaces(float Tolerance, std::vector<std::string>& Findings);
// Pairs of coplanar surfaces (either orientation) whose boxes intersect by at least Margin along
// two axes and of which a sample point of the smaller lies inside both and more than Margin from
// every edge of the larger. The samples come from one generator seeded with OverlapCheckSeed for
// the whole check, so a room always gives the same findings.
inline constexpr uint32_t OverlapCheckSeed = 435039310;
inline constexpr int32_t OverlapSamplePoints = 5000;
void CheckOverlappingSurfaces(float Margin, std::vector<std::string>& Findings);
// Corners at which the outline turns straight back on itself (the closing edge is not tested).
void CheckDoubledBackCorners(std::vector<std::string>& Findings);
// The three checks with the tolerances of the room set-up; the one "no errors" line when none
// finds anything.
std::vector<std::string> CheckRoomGeometry();

// The internal numbers of the one or two surfaces a finding names; -1 where none.
struct TFindingSurfaces {
  int32_t Number1 = -1, Number2 = -1;
};
TFindingSurfaces FindingSurfaces(const std::string& Finding);

// The corner list of the two surfaces (internal numbers, -1 for none): per surface a heading
// "Corners in surface no. " + user number and one line per corner with its user number (or
// "Internal point ") and its coordinates; an empty line after the first surface's block.
std::vector<std::string> SurfaceCornerLines(int32_t Number1, int32_t Number2);

// What a click on line Line of the corner list marks: the internal surface and the corner's
// index in it, or (-1, -1) for a heading, an internal point or an empty line.
struct TCornerPick {
  int32_t Surface = -1, Corner = -1;
};
TCornerPick PickCornerLine(const std::vector<std::string>& Lines, int Line);

}  // namespace telvo
