#pragma once
// The ray geometry of every calculation: walking a ray through the cube table, crossing wall
// planes, the nearest wall hit, mirror images, the line of sight and the check of specular
// image-source paths.
//
// A run works on its own TRayGeometry: at its start the room model's walls, planes, flat corners,
// materials and cube table are packed into contiguous arrays that all its threads share read-only,
// so the inner loops touch no global, allocate nothing and may run on any number of threads. The
// room model may change afterwards without touching the run.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Records.h"

namespace telvo {

// The state of a ray walking from cube to cube.
struct TCubeWalk {
  double ExitDistance[3] = {0, 0, 0};  // ray parameter to the next face per axis (1e20: none)
  int32_t CubeX = 0, CubeY = 0, CubeZ = 0;
  int32_t Cube = 0;
  double Covered[3] = {0, 0, 0};  // covered inside the current cube, from the face entered
  int32_t ExitAxis = 0;           // 1 x, 2 y, 3 z
  bool Active = false;
  double AbsDir[3] = {0, 0, 0};
  double InvAbsDir[3] = {0, 0, 0};
  uint8_t AxisState[3] = {1, 1, 1};  // 0 decreasing, 1 not moving, 2 increasing
};

// A wall hit: EndSurface -1 for none; CosIncidence = wall normal . ray direction (signed).
struct TDoubleReflPath {
  int32_t EndSurface = -1;
  TPt3D EndPt;
  bool WasTransmitted = false;
  double CosIncidence = 0;
};

// One reflection of a specular path.
struct TDiffractionData {
  int32_t WallNum = -1;
  double CosInc = 0;
  TPt3D HitPt;
  double WallRecDistance = 0;
};
using TDiffractionPath = std::array<TDiffractionData, 11>;
// The reflecting walls of an image source, entries 1 .. N - 1 from the source on.
using TReflWallList = std::vector<int32_t>;

// What FindNextWallHit gives when nothing is hit.
inline constexpr double NoHitDistance = 4000.0;

class TRayGeometry {
 public:
  // Packs the assigned room: planes, boxes, flat corners, slopes, principal axes, the cube grid
  // and lists, and which walls rays pass (material 0, transparent). With AllWallsCount no wall
  // is passed (as the interior/exterior analysis needs).
  static TRayGeometry FromRoomModel(bool AllWallsCount = false);

  int32_t WallCount() const { return static_cast<int32_t>(FPlanes.size()); }

  // ---- cube walk ----
  void InitRayWalk(TCubeWalk& Walk, const TPt3D& Start, const TPt3D& Dir) const;
  bool NextRayCube(TCubeWalk& Walk, int32_t& Cube) const;
  // P within the cube's bounds, faces included.
  bool PointInCube(const TPt3D& P, int32_t Cube) const;
  int32_t CubeOfPoint(const TPt3D& P) const;

  // ---- planes ----
  double IntersectRayWithWallPlane(const TPt3D& Start, const TPt3D& Dir, int32_t Wall,
                                   TPt3D& P) const;
  double ReflectPointInWallPlane(const TPt3D& P, int32_t Wall, TPt3D& Q) const;
  void MirrorPointInWallPlane(const TPt3D& P, int32_t Wall, TPt3D& Q, double d) const;
  TPt3D Normal(int32_t Wall) const;
  bool PointInsideWall(const TPt3D& P, int32_t Wall) const;

  // ---- rays ----
  bool FindNextWallHit(int32_t SkipWall, const TPt3D& Start, const TPt3D& Dir, TDoubleReflPath& Hit,
                       double& Dist) const;
  void FindSurfaceAlongAxis(int32_t Axis, TPt3D& P, TPt3D Dir, TDoubleReflPath& Hit) const;
  // The line of sight searches the wall hierarchy (a sight crosses many empty cubes, where the
  // hierarchy skips whole stretches); IsPointVisibleByCubes walks the cube table instead and
  // finds the same walls, apart from ties at a wall's edge. It stays as the reference the
  // hierarchy is checked against.
  bool IsPointVisible(int32_t SkipWall, const TPt3D& A, const TPt3D& B, double& Len,
                      TPt3D& V) const;
  bool IsPointVisibleByCubes(int32_t SkipWall, const TPt3D& A, const TPt3D& B, double& Len,
                             TPt3D& V) const;
  bool IsReflectionPointClear(int32_t Wall, const TPt3D& P, const TPt3D& Prev) const;
  bool TraceSpecularPath(const TPt3D& Start, TPt3D Dir, const TReflWallList& Walls, int32_t N,
                         int32_t MaxHits, double& Dist, bool CheckSource, const TPt3D& SourcePos,
                         TPt3D& SourceDir, TDiffractionPath& DiffData) const;
  bool TraceImageSourcePath(const TPt3D& Receiver, const TPt3D& Dir, int32_t N, int32_t MaxHits,
                            const TReflWallList& Walls, const TPt3D& SourcePos, TPt3D& SourceDir,
                            TDiffractionPath& DiffData) const;
  // The side of Wall that Dir points to reaches the open within Margin metres.
  bool EscapesWithinMargin(int32_t Wall, const TPt3D& Start, const TPt3D& Dir, double Margin) const;

 private:
  friend class TReceiverVisibility;
  struct TPlane {
    double A, B, C, D;
  };
  struct TBox {
    float Min[3], Max[3];
  };
  // A line of sight: its unit direction and length, and along its principal axis where it
  // starts, where B lies and the direction's component.
  struct TSight {
    TPt3D Dir;
    double Len, Origin, Target, Along;
  };
  struct TCrossing {
    int32_t Wall;
    double T;
    TPt3D P;
  };
  // A node of the wall hierarchy: the boxes of its two children (per axis, child 0 then 1), and
  // per child either its node (Count 0) or Count walls from FNodeWalls[Child] on. An empty
  // child has a box no ray enters.
  struct TNode {
    double Lo[3][2], Hi[3][2];
    int32_t Child[2], Count[2];
  };
  // A ray in the hierarchy: its start and direction, per axis the inverse of its component (tiny
  // components clamped) and the start times it, and the wall it leaves.
  struct THierarchyRay {
    TPt3D Start, Dir;
    double Inv[3], StartInv[3];
    bool Up[3];
    int32_t SkipWall;
  };
  // PointInsideWall and CubeOfPoint inlined into the inner loops of RayProcs.cpp (defined
  // there only), where the calls cost more than the tests.
  bool InsideWall(const TPt3D& P, int32_t Wall) const;
  int32_t CubeOf(const TPt3D& P) const;
  // The same with the cube's indices per axis in I.
  int32_t CubeOf(const TPt3D& P, int32_t* I) const;
  static THierarchyRay MakeHierarchyRay(const TPt3D& Start, const TPt3D& Dir, int32_t SkipWall);
  void BuildHierarchy();
  // The ray parameters where the ray enters the boxes of the node's children within [0, Limit];
  // +inf for a box it does not enter.
  static void EnterChildren(const TNode& N, const THierarchyRay& R, double Limit, double* Enter);
  // Some wall is crossed within (1e-10, Len).
  bool HierarchyBlocked(const THierarchyRay& R, double Len) const;
  // The wall's plane crossing as the cube walks reckon it, when past 1e-10.
  bool WallCrossed(int32_t Wall, const THierarchyRay& R, double& T, TPt3D& P) const;
  // V := B - A, Len := |V|; true when the sight is free without a search: B is A, or there is no
  // cube table.
  bool SightWithoutSearch(const TPt3D& A, const TPt3D& B, double& Len, TPt3D& V) const;
  // The walks of IsPointVisibleByCubes from A: the exact one (true: visible) and the quick one (1
  // visible, 0 blocked, -1 undecided).
  bool ExactSight(int32_t SkipWall, const TPt3D& A, const TSight& Sight) const;
  int QuickSight(int32_t SkipWall, const TPt3D& A, const TSight& Sight) const;
  // A wall of the cube at Index that rays do not pass blocks the sight.
  bool SightBlockedInCube(int32_t Cube, const int32_t* Index, int32_t SkipWall, const TPt3D& A,
                          const TSight& Sight, TCrossing& Last) const;
  std::vector<TPlane> FPlanes;
  std::vector<TBox> FBoxes;
  std::vector<uint8_t> FAxis;        // principal axis 1..3
  std::vector<uint8_t> FPassed;      // 1: rays pass the wall
  std::vector<uint32_t> FFlatStart;  // per wall, its first flat corner; WallCount + 1 entries
  std::vector<double> FFlatU, FFlatV, FSlopes;
  std::vector<uint32_t> FCubeStart;  // per cube, its first wall in FCubeWalls; CubeTotal + 1
  std::vector<int32_t> FCubeWalls;
  std::vector<double> FGrid[3];
  std::vector<int32_t> FCubeCoords;  // per cube ix, iy, iz
  // Cube ix, iy, iz is cube ix + iy FCount[0] + iz FStrideZ of a grid of FCount[0] x FCount[1] x
  // FCount[2] cubes: its indices are those CubeOf finds.
  bool FPlainGrid = false;
  // One bit per cube: it holds a wall that rays do not pass. The walks of FindNextWallHit and
  // IsPointVisible look at the other cubes no further.
  std::vector<uint64_t> FCubeFilled;
  // The walls that rays do not pass in a bounding-volume hierarchy; node 0 is the root.
  std::vector<TNode> FNodes;
  std::vector<int32_t> FNodeWalls;
  int32_t FCount[3] = {1, 1, 1};
  int32_t FLast[3] = {0, 0, 0};
  int32_t FStrideZ = 1;
  double FEdge[3] = {1, 1, 1};
  double FInvEdge[3] = {1, 1, 1};
};

// Inline: every reflection of a ray mirrors its direction once or twice.
inline void TRayGeometry::MirrorPointInWallPlane(const TPt3D& P, int32_t Wall, TPt3D& Q,
                                                 double d) const {
  const TPlane& N = FPlanes[static_cast<std::size_t>(Wall)];
  Q = TPt3D(P.x - 2 * d * N.A, P.y - 2 * d * N.B, P.z - 2 * d * N.C);
}

// Point P's distance from the line through Q along D.
double PointLineDistance(const TPt3D& P, const TPt3D& Q, const TPt3D& D);

}  // namespace telvo
