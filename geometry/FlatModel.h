#pragma once
// Makes the assigned room's model flat wall by wall before it is written as a plain statement
// file: coincident corners merged, corners off their walls' planes moved onto them (or split
// where the planes cannot all be met), self-crossing walls cut into simple ones, and corners on
// top of their predecessor dropped. Works on the room-model globals; main thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "core/Records.h"
#include "room/RoomModel.h"

namespace telvo {

// Appended wall -> the wall it was cut from.
using TCutWallMap = std::map<int32_t, int32_t>;

// The plane of a polygon of the room's corners from its vertex normals; Direction 0, 1, 2 for
// the dominant axis x, y, z. False with fewer than three usable vertex normals.
bool PolygonPlane(const TWallCornerNumbers& Wall, int32_t& Direction, float& A, float& B, float& C,
                  float& D);
// Cuts every self-crossing wall into simple loops: the first replaces the wall, the others are
// appended. Walls with fewer than three corners or no plane are emptied.
TCutWallMap reviseSelfCrossingsInFlatModel();
// Gives every corner closer than Margin to a lower-numbered one that number in all walls.
void MergeCoincidentCorners(float Margin);
// Drops corner numbers equal to their predecessor, and a last one equal to the first.
void RemoveRepeatedCorners(TWallCornerNumbers& Wall);
// The whole repair; always true.
bool EliminateWarps(TCutWallMap& CutWalls);

}  // namespace telvo
