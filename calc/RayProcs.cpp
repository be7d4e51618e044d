#include "calc/RayProcs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {

namespace {

constexpr double Far = 1e20;

// The crossing of the ray with the plane A x + B y + C z + D = 0: its ray parameter t, and P :=
// Start + t Dir when t > 1e-5, else Start (P at minus infinity for a ray along the plane).
inline double PlaneCrossing(double A, double B, double C, double D, const TPt3D& Start,
                            const TPt3D& Dir, TPt3D& P) {
  const double Den = A * Dir.x + B * Dir.y + C * Dir.z;
  if (std::fabs(Den) < 1e-5) {
    const double Inf = -std::numeric_limits<double>::infinity();
    P = TPt3D(Inf, Inf, Inf);
    return 0;
  }
  const double t = -(A * Start.x + B * Start.y + C * Start.z + D) / Den;
  P = t > 1e-5 ? TPt3D(Start.x + t * Dir.x, Start.y + t * Dir.y, Start.z + t * Dir.z) : Start;
  return t;
}

// PlaneCrossing for a search that takes only crossings ahead of Start: a crossing behind it (or
// along the plane) gives 0, told by the signs before the division; one ahead gives the same t
// and P.
inline double AheadCrossing(double A, double B, double C, double D, const TPt3D& Start,
                            const TPt3D& Dir, TPt3D& P) {
  const double Den = A * Dir.x + B * Dir.y + C * Dir.z;
  const double Num = -(A * Start.x + B * Start.y + C * Start.z + D);
  if (std::fabs(Den) < 1e-5 || !(Num > 0 ? Den > 0 : Num < 0 && Den < 0)) return 0;
  const double t = Num / Den;
  P = t > 1e-5 ? TPt3D(Start.x + t * Dir.x, Start.y + t * Dir.y, Start.z + t * Dir.z) : Start;
  return t;
}

}  // namespace

TRayGeometry TRayGeometry::FromRoomModel(bool AllWallsCount) {
  TRayGeometry G;
  const TRoomData& R = *RoomData;
  const std::size_t Walls = static_cast<std::size_t>(std::max(R.LastWallIndex + 1, 0));
  G.FPlanes.resize(Walls);
  G.FBoxes.resize(Walls);
  G.FAxis.resize(Walls);
  G.FPassed.assign(Walls, 0);
  G.FFlatStart.assign(Walls + 1, 0);
  for (std::size_t w = 0; w < Walls; ++w) {
    const TNormArr& N = WallNorms[w];
    G.FPlanes[w] = {N.A_, N.B_, N.C_, N.D_};
    const TSBOX3D& B = WallBoxes[w];
    G.FBoxes[w] = {{B.min.x, B.min.y, B.min.z}, {B.max.x, B.max.y, B.max.z}};
    G.FAxis[w] = static_cast<uint8_t>(WallPrincipalDirections[w]);
    if (!AllWallsCount && w < WallMaterials.size() && WallMaterials[w] == TransparentMaterial)
      G.FPassed[w] = 1;
    // The corners without the repeated first one, each with the slope of the edge before it.
    const TFlatCorners& Flat = WallFlatCorners[w];
    const std::size_t n =
        Flat.size() >= 2 ? std::min(Flat.size() - 1, WallEdgeSlopes[w].size()) : 0;
    for (std::size_t j = 0; j < n; ++j) {
      G.FFlatU.push_back(Flat[j].x);
      G.FFlatV.push_back(Flat[j].y);
      G.FSlopes.push_back(WallEdgeSlopes[w][j]);
    }
    G.FFlatStart[w + 1] = static_cast<uint32_t>(G.FFlatU.size());
  }
  for (int Axis = 0; Axis < 3; ++Axis) {
    G.FCount[Axis] = R.CubeCount[Axis];
    G.FLast[Axis] = R.CubeLastIndex[Axis];
    G.FEdge[Axis] = R.CubeEdge[Axis];
    G.FInvEdge[Axis] = R.CubeEdgeInverse[Axis];
  }
  G.FGrid[0] = CubeGridX;
  G.FGrid[1] = CubeGridY;
  G.FGrid[2] = CubeGridZ;
  G.FStrideZ = R.CubeStrideZ;
  G.FCubeStart.assign(CubesWalls.size() + 1, 0);
  std::size_t Total = 0;
  for (const auto& L : CubesWalls) Total += L.size();
  G.FCubeWalls.reserve(Total);
  for (std::size_t c = 0; c < CubesWalls.size(); ++c) {
    G.FCubeWalls.insert(G.FCubeWalls.end(), CubesWalls[c].begin(), CubesWalls[c].end());
    G.FCubeStart[c + 1] = static_cast<uint32_t>(G.FCubeWalls.size());
  }
  G.FCubeCoords.resize(3 * CubesWalls.size());
  for (std::size_t c = 0; c < CubesWalls.size(); ++c) {
    const int32_t iz = static_cast<int32_t>(c) / std::max(G.FStrideZ, 1);
    const int32_t Rest = static_cast<int32_t>(c) - iz * G.FStrideZ;
    G.FCubeCoords[3 * c] = Rest % std::max(G.FCount[0], 1);
    G.FCubeCoords[3 * c + 1] = Rest / std::max(G.FCount[0], 1);
    G.FCubeCoords[3 * c + 2] = iz;
  }
  G.FPlainGrid = G.FStrideZ == G.FCount[0] * G.FCount[1] &&
                 static_cast<std::size_t>(G.FStrideZ) * static_cast<std::size_t>(G.FCount[2]) ==
                     CubesWalls.size();
  for (int Axis = 0; Axis < 3; ++Axis)
    G.FPlainGrid = G.FPlainGrid && G.FLast[Axis] == G.FCount[Axis] - 1 && G.FCount[Axis] > 0;
  G.FCubeFilled.assign((CubesWalls.size() + 63) / 64, 0);
  for (std::size_t c = 0; c < CubesWalls.size(); ++c)
    for (const int32_t w : CubesWalls[c])
      if (w >= 0 && static_cast<std::size_t>(w) < Walls && !G.FPassed[static_cast<std::size_t>(w)])
        G.FCubeFilled[c / 64] |= uint64_t{1} << (c % 64);
  G.BuildHierarchy();
  return G;
}

int32_t TRayGeometry::CubeOfPoint(const TPt3D& P) const { return CubeOf(P); }

inline int32_t TRayGeometry::CubeOf(const TPt3D& P, int32_t* I) const {
  const double V[3] = {P.x, P.y, P.z};
  for (int Axis = 0; Axis < 3; ++Axis) {
    const double t = std::trunc(V[Axis] * FInvEdge[Axis]);
    I[Axis] = t >= 0 ? static_cast<int32_t>(std::min<double>(t, FLast[Axis])) : 0;
  }
  return I[0] + I[1] * FCount[0] + I[2] * FStrideZ;
}

inline int32_t TRayGeometry::CubeOf(const TPt3D& P) const {
  int32_t I[3];
  return CubeOf(P, I);
}

void TRayGeometry::InitRayWalk(TCubeWalk& Walk, const TPt3D& Start, const TPt3D& Dir) const {
  Walk.Active = !FCubeStart.empty() && FCubeStart.size() > 1;
  const double D[3] = {Dir.x, Dir.y, Dir.z};
  const double S[3] = {Start.x, Start.y, Start.z};
  Walk.Cube = CubeOfPoint(Start);
  const int32_t* C = &FCubeCoords[3 * static_cast<std::size_t>(Walk.Cube)];
  Walk.CubeX = C[0];
  Walk.CubeY = C[1];
  Walk.CubeZ = C[2];
  for (int Axis = 0; Axis < 3; ++Axis) {
    Walk.AbsDir[Axis] = std::fabs(D[Axis]);
    Walk.AxisState[Axis] = Walk.AbsDir[Axis] < 1e-10 ? 1 : (D[Axis] >= 0 ? 2 : 0);
    Walk.InvAbsDir[Axis] = Walk.AxisState[Axis] == 1 ? 0 : 1.0 / Walk.AbsDir[Axis];
    Walk.Covered[Axis] = S[Axis] - FGrid[Axis][static_cast<std::size_t>(C[Axis])];
    if (Walk.AxisState[Axis] == 0) Walk.Covered[Axis] = FEdge[Axis] - Walk.Covered[Axis];
  }
}

bool TRayGeometry::NextRayCube(TCubeWalk& Walk, int32_t& Cube) const {
  if (!Walk.Active) return false;
  Cube = Walk.Cube;
  for (int Axis = 0; Axis < 3; ++Axis)
    Walk.ExitDistance[Axis] =
        Walk.AxisState[Axis] == 1 ? Far : (FEdge[Axis] - Walk.Covered[Axis]) * Walk.InvAbsDir[Axis];
  const double* E = Walk.ExitDistance;
  int Axis;
  if (E[0] < E[1] && E[0] < E[2])
    Axis = 0;
  else if (E[1] <= E[0] && E[1] < E[2])
    Axis = 1;
  else
    Axis = 2;
  Walk.ExitAxis = Axis + 1;
  int32_t* Index[3] = {&Walk.CubeX, &Walk.CubeY, &Walk.CubeZ};
  if (Walk.AxisState[Axis] == 0) {
    if (*Index[Axis] == 0)
      Walk.Active = false;
    else
      --*Index[Axis];
  } else {
    if (*Index[Axis] == FLast[Axis])
      Walk.Active = false;
    else
      ++*Index[Axis];
  }
  for (int Other = 0; Other < 3; ++Other)
    if (Other != Axis) Walk.Covered[Other] += E[Axis] * Walk.AbsDir[Other];
  Walk.Covered[Axis] = 0;
  Walk.Cube = Walk.CubeX + Walk.CubeY * FCount[0] + Walk.CubeZ * FStrideZ;
  return true;
}

bool TRayGeometry::PointInCube(const TPt3D& P, int32_t Cube) const {
  const int32_t* C = &FCubeCoords[3 * static_cast<std::size_t>(Cube)];
  const double V[3] = {P.x, P.y, P.z};
  for (int Axis = 0; Axis < 3; ++Axis) {
    const std::size_t i = static_cast<std::size_t>(C[Axis]);
    if (!(FGrid[Axis][i] <= V[Axis] && V[Axis] <= FGrid[Axis][i + 1])) return false;
  }
  return true;
}

TPt3D TRayGeometry::Normal(int32_t Wall) const {
  const TPlane& N = FPlanes[static_cast<std::size_t>(Wall)];
  return {N.A, N.B, N.C};
}

double TRayGeometry::IntersectRayWithWallPlane(const TPt3D& Start, const TPt3D& Dir, int32_t Wall,
                                               TPt3D& P) const {
  const TPlane& N = FPlanes[static_cast<std::size_t>(Wall)];
  return PlaneCrossing(N.A, N.B, N.C, N.D, Start, Dir, P);
}

double TRayGeometry::ReflectPointInWallPlane(const TPt3D& P, int32_t Wall, TPt3D& Q) const {
  const TPlane& N = FPlanes[static_cast<std::size_t>(Wall)];
  const double d = N.A * P.x + N.B * P.y + N.C * P.z + N.D;
  Q = TPt3D(P.x - 2 * d * N.A, P.y - 2 * d * N.B, P.z - 2 * d * N.C);
  return -d;
}

bool TRayGeometry::PointInsideWall(const TPt3D& P, int32_t Wall) const {
  return InsideWall(P, Wall);
}

inline bool TRayGeometry::InsideWall(const TPt3D& P, int32_t Wall) const {
  const std::size_t w = static_cast<std::size_t>(Wall);
  const TBox& B = FBoxes[w];
  // The six comparisons and the edges' parity are taken without a branch each: which way they
  // go follows no pattern that a branch would learn.
  if (!((B.Min[0] < P.x) & (P.x < B.Max[0]) & (B.Min[1] < P.y) & (P.y < B.Max[1]) &
        (B.Min[2] < P.z) & (P.z < B.Max[2])))
    return false;
  const uint8_t Axis = FAxis[w];
  const double u = Axis == 1 ? P.y : P.x;
  const double v = Axis == 3 ? P.y : P.z;
  const std::size_t First = FFlatStart[w], End = FFlatStart[w + 1];
  if (End == First) return false;
  // Even-odd over the edges, each edge from the corner before to this one.
  bool Inside = false;
  std::size_t Previous = End - 1;
  for (std::size_t i = First; i < End; Previous = i, ++i) {
    const double Cv = FFlatV[i];
    Inside ^= ((Cv <= v) != (FFlatV[Previous] <= v)) & (u < FFlatU[i] + FSlopes[i] * (v - Cv));
  }
  return Inside;
}

bool TRayGeometry::FindNextWallHit(int32_t SkipWall, const TPt3D& Start, const TPt3D& Dir,
                                   TDoubleReflPath& Hit, double& Dist) const {
  // The inner loop of every trace. The cubes on the ray's way are visited in the order that
  // InitRayWalk and NextRayCube give, ties broken alike; the next face crossing of each axis is
  // kept as a ray parameter from the start, one cube width added per step, which is cheaper than
  // working it out afresh from the distance covered in every cube. Cubes without walls that rays
  // meet are passed at once; in the others the walls are tested as NearestInCube tests them.
  const TPt3D From = Start;
  const TPt3D Along = Dir;
  double Limit = NoHitDistance;
  int32_t Found = -1;
  TPt3D FoundPt;
  TCrossing Last{SkipWall, 0, {}};
  if (FCubeStart.size() > 1) {
    const double D[3] = {Along.x, Along.y, Along.z};
    const double S[3] = {From.x, From.y, From.z};
    int32_t Index[3], StepBy[3], LastIndex[3];
    int32_t Cube = CubeOf(From, Index);
    // The cube's indices come with the cube, without a look-up, when the grid is numbered plainly.
    if (!FPlainGrid)
      for (int Axis = 0; Axis < 3; ++Axis)
        Index[Axis] =
            FCubeCoords[3 * static_cast<std::size_t>(Cube) + static_cast<std::size_t>(Axis)];
    double Next[3], Width[3];
    for (int Axis = 0; Axis < 3; ++Axis) {
      const double AbsDir = std::fabs(D[Axis]);
      const bool Still = AbsDir < 1e-10;
      const bool Down = !Still && !(D[Axis] >= 0);
      const double InvAbsDir = Still ? 0 : 1.0 / AbsDir;
      double Covered = S[Axis] - FGrid[Axis][static_cast<std::size_t>(Index[Axis])];
      if (Down) Covered = FEdge[Axis] - Covered;
      Next[Axis] = Still ? Far : (FEdge[Axis] - Covered) * InvAbsDir;
      Width[Axis] = FEdge[Axis] * InvAbsDir;
      StepBy[Axis] = Down ? -1 : 1;
      LastIndex[Axis] = Down ? 0 : FLast[Axis];
    }
    int32_t ix = Index[0], iy = Index[1], iz = Index[2];
    double nx = Next[0], ny = Next[1], nz = Next[2];
    const int32_t StepX = StepBy[0], StepY = StepBy[1] * FCount[0], StepZ = StepBy[2] * FStrideZ;
    const uint64_t* Filled = FCubeFilled.data();
    const int32_t* Walls = FCubeWalls.data();
    for (;;) {
      if ((Filled[static_cast<uint32_t>(Cube) >> 6] >> (static_cast<uint32_t>(Cube) & 63)) & 1) {
        const std::size_t c = static_cast<std::size_t>(Cube);
        const double Lo0 = FGrid[0][static_cast<std::size_t>(ix)];
        const double Hi0 = FGrid[0][static_cast<std::size_t>(ix) + 1];
        const double Lo1 = FGrid[1][static_cast<std::size_t>(iy)];
        const double Hi1 = FGrid[1][static_cast<std::size_t>(iy) + 1];
        const double Lo2 = FGrid[2][static_cast<std::size_t>(iz)];
        const double Hi2 = FGrid[2][static_cast<std::size_t>(iz) + 1];
        for (uint32_t k = FCubeStart[c], End = FCubeStart[c + 1]; k != End; ++k) {
          const int32_t w = Walls[k];
          if (w == SkipWall || FPassed[static_cast<std::size_t>(w)]) continue;
          // A wall met in consecutive cubes keeps its crossing.
          if (w != Last.Wall) {
            const TPlane& N = FPlanes[static_cast<std::size_t>(w)];
            Last.T = AheadCrossing(N.A, N.B, N.C, N.D, From, Along, Last.P);
            Last.Wall = w;
          }
          const TPt3D& P = Last.P;
          // The crossing counts when it lies in this cube (faces included) and inside the wall.
          // (A crossing behind the start leaves P as it was; its T of 0 fails the test.)
          if (((Last.T > 1e-10) & (Last.T < Limit) & (Lo0 <= P.x) & (P.x <= Hi0) & (Lo1 <= P.y) &
               (P.y <= Hi1) & (Lo2 <= P.z) & (P.z <= Hi2)) &&
              InsideWall(P, w)) {
            Limit = Last.T;
            Found = w;
            FoundPt = P;
          }
        }
        // The walk stops after the first cube that produced a hit.
        if (Found >= 0) break;
      }
      // Leave through the nearest face: x when strictly nearest, y when not farther than x and
      // strictly nearer than z, else z. A step out of the grid ends the walk.
      if (nx < ny && nx < nz) {
        if (ix == LastIndex[0]) break;
        ix += StepBy[0];
        Cube += StepX;
        nx += Width[0];
      } else if (ny <= nx && ny < nz) {
        if (iy == LastIndex[1]) break;
        iy += StepBy[1];
        Cube += StepY;
        ny += Width[1];
      } else {
        if (iz == LastIndex[2]) break;
        iz += StepBy[2];
        Cube += StepZ;
        nz += Width[2];
      }
    }
  }
  Hit.WasTransmitted = false;
  if (Found < 0) {
    Hit.EndSurface = -1;
    Hit.EndPt = TPt3D(From.x + Along.x, From.y + Along.y, From.z + Along.z);
    Hit.CosIncidence = 0;
    Dist = NoHitDistance;
    return false;
  }
  Dist = Limit;
  Hit.EndSurface = Found;
  Hit.EndPt = FoundPt;
  const TPlane& N = FPlanes[static_cast<std::size_t>(Found)];
  Hit.CosIncidence = N.A * Along.x + N.B * Along.y + N.C * Along.z;
  return true;
}

void TRayGeometry::FindSurfaceAlongAxis(int32_t Axis, TPt3D& P, TPt3D Dir,
                                        TDoubleReflPath& Hit) const {
  double Dist = 0;
  if (FindNextWallHit(-1, P, Dir, Hit, Dist)) return;
  double* Component = Axis == 0 ? &Dir.x : (Axis == 1 ? &Dir.y : &Dir.z);
  const double Original = *Component;
  *Component = -Original;
  if (FindNextWallHit(-1, P, Dir, Hit, Dist)) {
    const double Sign = *Component >= 0 ? 1.0 : -1.0;
    double* Coordinate = Axis == 0 ? &P.x : (Axis == 1 ? &P.y : &P.z);
    const double HitCoordinate = Axis == 0 ? Hit.EndPt.x : (Axis == 1 ? Hit.EndPt.y : Hit.EndPt.z);
    *Coordinate = HitCoordinate + 0.01 * Sign;
  }
  *Component = Original;
  FindNextWallHit(-1, P, Dir, Hit, Dist);
}

bool TRayGeometry::SightWithoutSearch(const TPt3D& A, const TPt3D& B, double& Len,
                                      TPt3D& V) const {
  V = B - A;
  Len = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
  if (Len <= 1e-5) {
    V = TPt3D();
    return true;
  }
  return FCubeStart.size() <= 1;
}

bool TRayGeometry::IsPointVisible(int32_t SkipWall, const TPt3D& A, const TPt3D& B, double& Len,
                                  TPt3D& V) const {
  return SightWithoutSearch(A, B, Len, V) ||
         !HierarchyBlocked(MakeHierarchyRay(A, V / Len, SkipWall), Len);
}

bool TRayGeometry::IsPointVisibleByCubes(int32_t SkipWall, const TPt3D& A, const TPt3D& B,
                                         double& Len, TPt3D& V) const {
  if (SightWithoutSearch(A, B, Len, V)) return true;
  TSight Sight;
  Sight.Dir = V / Len;
  Sight.Len = Len;
  const TPt3D& Dir = Sight.Dir;
  const double Ad[3] = {std::fabs(Dir.x), std::fabs(Dir.y), std::fabs(Dir.z)};
  const int Principal = (Ad[0] > Ad[1] && Ad[0] > Ad[2]) ? 0 : (Ad[1] > Ad[2] ? 1 : 2);
  Sight.Target = Principal == 0 ? B.x : (Principal == 1 ? B.y : B.z);
  Sight.Origin = Principal == 0 ? A.x : (Principal == 1 ? A.y : A.z);
  Sight.Along = Principal == 0 ? Dir.x : (Principal == 1 ? Dir.y : Dir.z);
  const int Quick = QuickSight(SkipWall, A, Sight);
  return Quick >= 0 ? Quick == 1 : ExactSight(SkipWall, A, Sight);
}

bool TRayGeometry::SightBlockedInCube(int32_t Cube, const int32_t* Index, int32_t SkipWall,
                                      const TPt3D& A, const TSight& Sight, TCrossing& Last) const {
  const std::size_t c = static_cast<std::size_t>(Cube);
  const double Lo0 = FGrid[0][static_cast<std::size_t>(Index[0])];
  const double Hi0 = FGrid[0][static_cast<std::size_t>(Index[0]) + 1];
  const double Lo1 = FGrid[1][static_cast<std::size_t>(Index[1])];
  const double Hi1 = FGrid[1][static_cast<std::size_t>(Index[1]) + 1];
  const double Lo2 = FGrid[2][static_cast<std::size_t>(Index[2])];
  const double Hi2 = FGrid[2][static_cast<std::size_t>(Index[2]) + 1];
  const int32_t* Walls = FCubeWalls.data();
  for (uint32_t k = FCubeStart[c], End = FCubeStart[c + 1]; k != End; ++k) {
    const int32_t w = Walls[k];
    if (w == SkipWall || FPassed[static_cast<std::size_t>(w)]) continue;
    // A wall met in consecutive cubes keeps its crossing.
    if (w != Last.Wall) {
      const TPlane& N = FPlanes[static_cast<std::size_t>(w)];
      Last.T = PlaneCrossing(N.A, N.B, N.C, N.D, A, Sight.Dir, Last.P);
      Last.Wall = w;
    }
    const TPt3D& P = Last.P;
    if (Last.T > 1e-10 && Last.T < Sight.Len && Lo0 <= P.x && P.x <= Hi0 && Lo1 <= P.y &&
        P.y <= Hi1 && Lo2 <= P.z && P.z <= Hi2 && InsideWall(P, w))
      return true;
  }
  return false;
}

int TRayGeometry::QuickSight(int32_t SkipWall, const TPt3D& A, const TSight& Sight) const {
  // The walk of ExactSight with the next face crossing of each axis kept as a ray parameter
  // from A, one cube width added per step, which is cheaper. It gives up (-1) at a step where
  // the nearest two faces are so close that the two ways of reckoning might choose differently
  // (both stray from the true crossings by far less than the margin); everywhere else it takes
  // the same steps, and so meets the same cubes and tests them alike. It leaves lines nearly
  // parallel to a grid plane, where the exact walk's reckoning strays further, to that walk.
  // 1 visible, 0 blocked.
  const double D[3] = {Sight.Dir.x, Sight.Dir.y, Sight.Dir.z};
  const double S[3] = {A.x, A.y, A.z};
  int32_t Cube = CubeOfPoint(A);
  int32_t Index[3], StepBy[3], LastIndex[3];
  double Next[3], Width[3];
  int32_t Up[3];
  bool Still[3];
  for (int Axis = 0; Axis < 3; ++Axis) {
    Index[Axis] = FCubeCoords[3 * static_cast<std::size_t>(Cube) + static_cast<std::size_t>(Axis)];
    const double AbsDir = std::fabs(D[Axis]);
    Still[Axis] = AbsDir < 1e-10;
    if (!Still[Axis] && AbsDir < 1e-4) return -1;
    const bool Down = !Still[Axis] && !(D[Axis] >= 0);
    const double InvAbsDir = Still[Axis] ? 0 : 1.0 / AbsDir;
    double Covered = S[Axis] - FGrid[Axis][static_cast<std::size_t>(Index[Axis])];
    if (Down) Covered = FEdge[Axis] - Covered;
    Next[Axis] = Still[Axis] ? Far : (FEdge[Axis] - Covered) * InvAbsDir;
    Width[Axis] = FEdge[Axis] * InvAbsDir;
    StepBy[Axis] = Down ? -1 : 1;
    LastIndex[Axis] = Down ? 0 : FLast[Axis];
    // The face the line leaves a cube through, as ExactSight has it.
    Up[Axis] = D[Axis] > 0 ? 1 : 0;
  }
  const double* GridX = FGrid[0].data();
  const double* GridY = FGrid[1].data();
  const double* GridZ = FGrid[2].data();
  int32_t ix = Index[0], iy = Index[1], iz = Index[2];
  double nx = Next[0], ny = Next[1], nz = Next[2];
  constexpr double Infinite = std::numeric_limits<double>::infinity();
  const int32_t StepX = StepBy[0], StepY = StepBy[1] * FCount[0], StepZ = StepBy[2] * FStrideZ;
  const int32_t UpX = Up[0], UpY = Up[1], UpZ = Up[2];
  const uint64_t* Filled = FCubeFilled.data();
  const double Origin = Sight.Origin, Along = Sight.Along, Target = Sight.Target;
  // Before the ray parameter Early the line cannot have passed B: the exact test of ExactSight
  // is only made once the kept parameter of the nearest face comes close to it.
  const double Reach = (Target - Origin) / Along;
  const double Early =
      Reach - 1e-6 * (1 + std::fabs(Reach) + std::fabs(Origin) + std::fabs(Target));
  TCrossing Last{SkipWall, 0, {}};
  for (;;) {
    // The choice of ExactSight, given up when not clear-cut.
    int Axis;
    double Nearest, Second;
    if (nx < ny && nx < nz) {
      Axis = 0;
      Nearest = nx;
      Second = std::min(ny, nz);
    } else if (ny <= nx && ny < nz) {
      Axis = 1;
      Nearest = ny;
      Second = std::min(nx, nz);
    } else {
      Axis = 2;
      Nearest = nz;
      Second = std::min(nx, ny);
    }
    if (!(Second - Nearest > 1e-7 * (1 + std::fabs(Nearest)))) return -1;
    const uint32_t h = static_cast<uint32_t>(Cube);
    if ((Filled[h >> 6] >> (h & 63)) & 1) {
      const int32_t Here[3] = {ix, iy, iz};
      if (SightBlockedInCube(Cube, Here, SkipWall, A, Sight, Last)) return 0;
    }
    if (!(Nearest < Early)) {
      const double lx =
          Still[0] ? Infinite : (GridX[static_cast<std::size_t>(ix + UpX)] - S[0]) / D[0];
      const double ly =
          Still[1] ? Infinite : (GridY[static_cast<std::size_t>(iy + UpY)] - S[1]) / D[1];
      const double lz =
          Still[2] ? Infinite : (GridZ[static_cast<std::size_t>(iz + UpZ)] - S[2]) / D[2];
      const double Leaves = Origin + Along * std::min(std::min(lx, ly), lz);
      if (Along >= 0 ? Leaves >= Target : Leaves <= Target) return 1;
    }
    // A step out of the grid ends the walk.
    if (Axis == 0) {
      if (ix == LastIndex[0]) return 1;
      ix += StepBy[0];
      Cube += StepX;
      nx += Width[0];
    } else if (Axis == 1) {
      if (iy == LastIndex[1]) return 1;
      iy += StepBy[1];
      Cube += StepY;
      ny += Width[1];
    } else {
      if (iz == LastIndex[2]) return 1;
      iz += StepBy[2];
      Cube += StepZ;
      nz += Width[2];
    }
  }
}

bool TRayGeometry::ExactSight(int32_t SkipWall, const TPt3D& A, const TSight& Sight) const {
  // The cubes are visited in the order of InitRayWalk and NextRayCube, each step taken with their
  // arithmetic. A cube is blocked when one of its walls that rays do not pass is crossed between
  // 1e-10 and Len inside the cube (faces included); cubes without such walls are passed at once.
  // The walk stops after the first cube where the line, leaving it, has passed B along the
  // principal axis: it is the line's own position that counts, not the cube's, since a line that
  // reaches B's column of cubes early still climbs through the cubes above before it gets to B.
  // Where the line leaves the cube is kept per axis and worked out afresh only for the axis
  // stepped along.
  const double D[3] = {Sight.Dir.x, Sight.Dir.y, Sight.Dir.z};
  const double S[3] = {A.x, A.y, A.z};
  int32_t Cube = CubeOfPoint(A);
  int32_t Index[3];
  double AbsDir[3], InvAbsDir[3], Covered[3], Leave[3];
  uint8_t State[3];
  for (int Axis = 0; Axis < 3; ++Axis) {
    Index[Axis] = FCubeCoords[3 * static_cast<std::size_t>(Cube) + static_cast<std::size_t>(Axis)];
    AbsDir[Axis] = std::fabs(D[Axis]);
    State[Axis] = AbsDir[Axis] < 1e-10 ? 1 : (D[Axis] >= 0 ? 2 : 0);
    InvAbsDir[Axis] = State[Axis] == 1 ? 0 : 1.0 / AbsDir[Axis];
    Covered[Axis] = S[Axis] - FGrid[Axis][static_cast<std::size_t>(Index[Axis])];
    if (State[Axis] == 0) Covered[Axis] = FEdge[Axis] - Covered[Axis];
  }
  // The ray parameter where the line leaves the cube at Index through the face of Axis.
  const auto LeaveAt = [&](int Axis) {
    if (State[Axis] == 1) return std::numeric_limits<double>::infinity();
    const std::size_t i = static_cast<std::size_t>(Index[Axis]);
    const double Face = D[Axis] > 0 ? FGrid[Axis][i + 1] : FGrid[Axis][i];
    return (Face - S[Axis]) / D[Axis];
  };
  for (int Axis = 0; Axis < 3; ++Axis) Leave[Axis] = LeaveAt(Axis);
  const uint64_t* Filled = FCubeFilled.data();
  TCrossing Last{SkipWall, 0, {}};
  for (;;) {
    // The step to the next cube, as NextRayCube takes it.
    double E[3];
    for (int a = 0; a < 3; ++a) E[a] = State[a] == 1 ? Far : (FEdge[a] - Covered[a]) * InvAbsDir[a];
    int Axis;
    if (E[0] < E[1] && E[0] < E[2])
      Axis = 0;
    else if (E[1] <= E[0] && E[1] < E[2])
      Axis = 1;
    else
      Axis = 2;
    for (int Other = 0; Other < 3; ++Other)
      if (Other != Axis) Covered[Other] += E[Axis] * AbsDir[Other];
    Covered[Axis] = 0;
    const uint32_t h = static_cast<uint32_t>(Cube);
    if (((Filled[h >> 6] >> (h & 63)) & 1) &&
        SightBlockedInCube(Cube, Index, SkipWall, A, Sight, Last))
      return false;
    const double Leaves =
        Sight.Origin + Sight.Along * std::min(std::min(Leave[0], Leave[1]), Leave[2]);
    if (Sight.Along >= 0 ? Leaves >= Sight.Target : Leaves <= Sight.Target) return true;
    // A step out of the grid ends the walk.
    if (State[Axis] == 0) {
      if (Index[Axis] == 0) return true;
      --Index[Axis];
    } else {
      if (Index[Axis] == FLast[Axis]) return true;
      ++Index[Axis];
    }
    Leave[Axis] = LeaveAt(Axis);
    Cube = Index[0] + Index[1] * FCount[0] + Index[2] * FStrideZ;
  }
}

bool TRayGeometry::IsReflectionPointClear(int32_t Wall, const TPt3D& P, const TPt3D& Prev) const {
  TPt3D Dir = Prev - P;
  const double L = std::sqrt(Dir.x * Dir.x + Dir.y * Dir.y + Dir.z * Dir.z);
  if (!(L > 0)) return true;
  Dir = Dir / L;
  const int32_t Cube = CubeOfPoint(P);
  const TPlane& Own = FPlanes[static_cast<std::size_t>(Wall)];
  for (uint32_t k = FCubeStart[static_cast<std::size_t>(Cube)];
       k < FCubeStart[static_cast<std::size_t>(Cube) + 1]; ++k) {
    const int32_t e = FCubeWalls[k];
    if (e == Wall || FPassed[static_cast<std::size_t>(e)]) continue;
    const TPlane& N = FPlanes[static_cast<std::size_t>(e)];
    if (std::fabs(N.A * Dir.x + N.B * Dir.y + N.C * Dir.z) < 1e-5) continue;
    TPt3D Q;
    const double t = IntersectRayWithWallPlane(P, Dir, e, Q);
    if (std::fabs(t) < 1e-10 && std::fabs(N.A * Own.A + N.B * Own.B + N.C * Own.C) < 0.1 &&
        PointInCube(P, Cube) && PointInsideWall(P, e))
      return false;
  }
  return true;
}

bool TRayGeometry::TraceSpecularPath(const TPt3D& Start, TPt3D Dir, const TReflWallList& Walls,
                                     int32_t N, int32_t MaxHits, double& Dist, bool CheckSource,
                                     const TPt3D& SourcePos, TPt3D& SourceDir,
                                     TDiffractionPath& DiffData) const {
  if (N < 2 || N > static_cast<int32_t>(DiffData.size()) ||
      static_cast<std::size_t>(N) > Walls.size())
    return false;
  TPt3D Current = Start;
  int32_t Skip = -1;
  int32_t Hits = 0;
  for (int32_t k = N;; --k) {
    TDoubleReflPath Hit;
    FindNextWallHit(Skip, Current, Dir, Hit, Dist);
    const int32_t Wall = Walls[static_cast<std::size_t>(k - 1)];
    if (Dist < 1e-5 || Hit.EndSurface != Wall || !IsReflectionPointClear(Wall, Hit.EndPt, Current))
      return false;
    DiffData[static_cast<std::size_t>(k - 1)] = {Wall, std::fabs(Hit.CosIncidence), Hit.EndPt,
                                                 Dist};
    Current = Hit.EndPt;
    MirrorPointInWallPlane(Dir, Wall, Dir, Hit.CosIncidence);
    Skip = Wall;
    if (++Hits >= MaxHits) return true;
    if (k == 2) {
      if (!CheckSource) return true;
      const TPt3D Back = -Dir;
      TDoubleReflPath SourceHit;
      FindNextWallHit(-1, SourcePos, Back, SourceHit, Dist);
      if (SourceHit.EndSurface != Walls[1] || Dist < 1e-5 ||
          PointLineDistance(SourcePos, Current, Back) > 0.1 ||
          !IsReflectionPointClear(Walls[1], Current, SourcePos))
        return false;
      SourceDir = Back;
      DiffData[0].WallRecDistance = Dist;
      return true;
    }
  }
}

bool TRayGeometry::TraceImageSourcePath(const TPt3D& Receiver, const TPt3D& Dir, int32_t N,
                                        int32_t MaxHits, const TReflWallList& Walls,
                                        const TPt3D& SourcePos, TPt3D& SourceDir,
                                        TDiffractionPath& DiffData) const {
  double Dist = 0;
  return TraceSpecularPath(Receiver, -Dir, Walls, N, MaxHits, Dist, true, SourcePos, SourceDir,
                           DiffData);
}

bool TRayGeometry::EscapesWithinMargin(int32_t Wall, const TPt3D& Start, const TPt3D& Dir,
                                       double Margin) const {
  double Total = 0;
  TPt3D Current = Start;
  int32_t Skip = Wall;
  // Each hit moves on by at least 1e-5 m, so the margin bounds the loop; the count is a guard.
  for (int Guard = 0; Guard < 1000000; ++Guard) {
    TDoubleReflPath Hit;
    double Dist = 0;
    if (!FindNextWallHit(Skip, Current, Dir, Hit, Dist)) return Total <= Margin;
    if (Dist < 1e-5) return false;
    Total += Dist;
    if (Total > Margin) return false;
    Current = Hit.EndPt;
    Skip = Hit.EndSurface;
  }
  return false;
}

double PointLineDistance(const TPt3D& P, const TPt3D& Q, const TPt3D& D) {
  const TPt3D a = P - Q;
  const TPt3D c(a.y * D.z - a.z * D.y, a.z * D.x - a.x * D.z, a.x * D.y - a.y * D.x);
  return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) /
         std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
}

}  // namespace telvo
