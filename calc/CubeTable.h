#pragma once
// The cube table: the room's box divided into a grid of space cubes, each listing the walls whose
// polygon passes through it, so that a ray is tested only against the walls of the cubes on its
// way. Also the surface check of a newly read geometry and the preparation of the per-wall
// tables (boxes, planes moved by the free margin, flat corners, areas) that the table needs.

#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "room/RoomModel.h"

namespace telvo {

// Every wall: no two consecutive corners equal and a plane that can be computed (stored in
// WallNorms). Shows the reason and returns False at the first wall that fails.
bool CheckRoomSurfaces();

// Wall boxes with their warp, then a free margin of (largest warp + 0.02 m) around the model:
// RoomBoxMin/Max widen by it, every corner, wall box and plane moves by it along each axis.
void PrepareWallBoxes();
// Principal axes, flat corners, edge slopes and areas of every wall, and the cube counts per
// axis from the mean edge lengths and the CubeFactor (at most 300 cubes along any axis).
void PrepareFlatCornersAndCubeCounts();

// The cube of an internal point, each index kept within the grid.
TIntPt3D CubeOfPoint(const TPt3D& P);

// Builds the cube table of the walls in memory.
class TCubeTableObj {
 public:
  TCubeTableObj() = default;
  void Build();
  // The cubes that the wall's polygon passes through, each once, in the order found.
  void CollectWallCubes(int32_t Wall, std::vector<int32_t>& Cubes);
  // The area of the polygon in WallCorners (the first corner repeated at the end).
  double WallArea(int32_t Wall) const;

  TCornerArr WallCorners;

 private:
  void AddCube(int32_t Cube, std::vector<int32_t>& Cubes);
  // Every cube that the segment A B passes through, B's last.
  void WalkSegmentCubes(const TPt3D& A, const TPt3D& B, std::vector<int32_t>& Cubes);
  std::vector<int32_t> FCubeMark;  // per cube the last wall that added it, so each counts once
  int32_t FWall = -1;
};

// The grid of the cube counts and edges of RoomData: CubeTotal, CubeStrideZ, CubeLastIndex,
// CubeEdgeInverse, the grid lines, CubeCoordinates and empty CubesWalls.
void SetupCubeGrid();
void BuildCubeCoordinates();
void BuildCubeTable();
// Frees what the tables hold per wall (called when the room is de-assigned).
void FreeRoomTables();

}  // namespace telvo
