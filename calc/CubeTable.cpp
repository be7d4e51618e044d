/*
 * Checks the room's walls, divides the room's box into a grid of cubes and lists for each cube the
 * walls found to pass through it. The functions work on the shared room globals, and each stage
 * reads what earlier ones left. CheckRoomSurfaces computes the wall planes, PrepareWallBoxes
 * shifts the model and widens the box, and PrepareFlatCornersAndCubeCounts picks the grid from
 * that box. Only then can BuildCubeTable lay out the grid and fill the lists.
 */
#include "calc/CubeTable.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/MessageDlg.h"
#include "geometry/WallGeometry.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/WallTests.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// The clamp turns an index of -1, no walls, into 0 before the cast to an unsigned type.
std::size_t WallTotal() {
  return static_cast<std::size_t>(std::max(RoomData->LastWallIndex + 1, 0));
}

constexpr int32_t MaxCubesPerAxis = 300;

}  // namespace

// Stops at the first bad wall with a message, so after False the planes of later walls have not
// been computed. The room can be used further only after True.
bool CheckRoomSurfaces() {
  const int32_t Walls = RoomData->LastWallIndex + 1;
  WallNorms.resize(WallTotal());
  TCornerArr P;
  for (int32_t w = 0; w < Walls; ++w) {
    int32_t Last = -1;
    GetWallCornerPoints(w, P, Last);
    const int32_t User = SurfaceStringHash->GetUserNumber(w);
    for (int32_t k = 0; k <= Last; ++k) {
      const TPt3D& A = P[static_cast<std::size_t>(k)];
      // Reads one entry past Last, where the first corner is expected again to close the outline.
      // For a wall of four corners k = 3 therefore compares points 4 and 1, as the message says.
      const TPt3D& B = P[static_cast<std::size_t>(k + 1)];
      if (A.x == B.x && A.y == B.y && A.z == B.z) {
        ShowMessageDlg("Surface: " + std::to_string(User) + ": point " + std::to_string(k + 1) +
                           " and " + std::to_string(k == Last ? 1 : k + 2) + " are equal. Check " +
                           RoomGeometryExt + " file." + "\r\n    (Press F1 for help!)",
                       TMsgDlgType::mtError, mbOK, 1110);
        return false;
      }
    }
    if (!ComputeWallPlane(P, Last, WallNorms[static_cast<std::size_t>(w)])) {
      ShowMessageDlg("Unable to estimate normalvector for surface " + std::to_string(User) +
                         "\r\nSurface holds no area !\r\n\r\nRemove surface from " +
                         RoomGeometryExt + " file or correct the surface !",
                     TMsgDlgType::mtError, mbOK, 1091);
      return false;
    }
  }
  return true;
}

// Widens the room box by s on both sides and moves corners, wall boxes and planes by +s on every
// axis, so internal coordinates from 0 to E become s to E + s within an extent of E + 2s. They
// have to move together, and each call moves the corners again.
void PrepareWallBoxes() {
  const double s = ComputeWallBoxes() + 0.02;
  TRoomData& R = *RoomData;
  R.RoomBoxMin = TPt3D(R.RoomBoxMin.x - s, R.RoomBoxMin.y - s, R.RoomBoxMin.z - s);
  R.RoomBoxMax = TPt3D(R.RoomBoxMax.x + s, R.RoomBoxMax.y + s, R.RoomBoxMax.z + s);
  const std::size_t CornerCount =
      std::min(Corners.size(), static_cast<std::size_t>(std::max(R.LastCornerIndex + 1, 0)));
  const float sf = static_cast<float>(s);
  for (std::size_t c = 0; c < CornerCount; ++c) {
    const TSPt3D P = Corners[c];
    Corners[c] = TSPt3D(P.x + sf, P.y + sf, P.z + sf);
  }
  for (TSBOX3D& B : WallBoxes) {
    B.min = TSPt3D(B.min.x + sf, B.min.y + sf, B.min.z + sf);
    B.max = TSPt3D(B.max.x + sf, B.max.y + sf, B.max.z + sf);
  }
  // Moving A x + B y + C z + D = 0 by s on each axis changes D alone. The plane x = 2 (A = 1, D =
  // -2) moved by 0.5 gets D = -2.5, that is x = 2.5.
  for (TNormArr& N : WallNorms) N.D_ -= s * (N.A_ + N.B_ + N.C_);
}

// Sizes the cubes by the walls: long outlines give few large cubes, short ones many small cubes.
// It needs the box already widened by PrepareWallBoxes, because the edges come from its extent.
void PrepareFlatCornersAndCubeCounts() {
  ComputeWallFlatCornersAndAreas();
  TRoomData& R = *RoomData;
  const std::size_t Walls = WallTotal();
  double Sum[3] = {0, 0, 0};
  TCornerArr P;
  for (std::size_t w = 0; w < Walls; ++w) {
    int32_t Last = -1;
    GetWallCornerPoints(static_cast<int32_t>(w), P, Last);
    for (int32_t j = 0; j <= Last; ++j) {
      const TPt3D& A = P[static_cast<std::size_t>(j)];
      const TPt3D& B = P[static_cast<std::size_t>(j + 1)];
      Sum[0] += std::fabs(B.x - A.x);
      Sum[1] += std::fabs(B.y - A.y);
      Sum[2] += std::fabs(B.z - A.z);
    }
  }
  const double Extent[3] = {R.RoomBoxMax.x - R.RoomBoxMin.x, R.RoomBoxMax.y - R.RoomBoxMin.y,
                            R.RoomBoxMax.z - R.RoomBoxMin.z};
  int32_t Largest = 1;
  for (int Axis = 0; Axis < 3; ++Axis) {
    const double g = Walls > 0 ? Sum[Axis] / static_cast<double>(Walls) *
                                     static_cast<double>(R.GeometryScale) * 0.2
                               : 0.0;
    // A mean of 10 per wall at scale 1 gives g = 2, and an extent of 21 then gets ceil(10.5) + 1 =
    // 12 cubes. The limit of 1e6 keeps the conversion to an integer in range, and an axis with
    // hardly any outline gets one cube.
    R.CubeCount[Axis] =
        g > 0.01 ? static_cast<int32_t>(std::min(std::ceil(Extent[Axis] / g) + 1, 1e6)) : 1;
    Largest = std::max(Largest, R.CubeCount[Axis]);
  }
  // One factor for the three axes keeps their proportions: 600, 300 and 1 become 300, 150 and 1,
  // the last only through the lower limit of 1.
  if (Largest > MaxCubesPerAxis)
    for (int Axis = 0; Axis < 3; ++Axis)
      R.CubeCount[Axis] = std::max<int32_t>(
          1, static_cast<int32_t>(std::nearbyint(static_cast<double>(R.CubeCount[Axis]) *
                                                 MaxCubesPerAxis / Largest)));
  // The cubes share the widened box evenly, so the grid from 0 to count x edge holds every
  // internal coordinate of the model.
  for (int Axis = 0; Axis < 3; ++Axis)
    R.CubeEdge[Axis] = std::max(Extent[Axis], 0.01) / R.CubeCount[Axis];
}

// Needs the inverses and last indices from SetupCubeGrid. Points outside the grid go to the
// nearest border cube, so the result is a valid index: with an inverse of 0.5 and last index 9, v
// = 25 gives 12 and is cut to 9. The negated test also sends a NaN to 0.
TIntPt3D CubeOfPoint(const TPt3D& P) {
  const TRoomData& R = *RoomData;
  const auto Index = [&](double v, int Axis) {
    const double t = std::trunc(v * R.CubeEdgeInverse[Axis]);
    if (!(t >= 0)) return 0;
    return static_cast<int32_t>(std::min<double>(t, R.CubeLastIndex[Axis]));
  };
  return {Index(P.x, 0), Index(P.y, 1), Index(P.z, 2)};
}

void BuildCubeCoordinates() {
  const TRoomData& R = *RoomData;
  CubeCoordinates.resize(static_cast<std::size_t>(R.CubeTotal));
  std::size_t k = 0;
  // x runs fastest and z slowest, so cube (1, 2, 3) of a 4 x 5 x 6 grid is entry 1 + 2 * 4 + 3 *
  // 20 = 69.
  for (int32_t iz = 0; iz < R.CubeCount.z; ++iz)
    for (int32_t iy = 0; iy < R.CubeCount.y; ++iy)
      for (int32_t ix = 0; ix < R.CubeCount.x; ++ix) CubeCoordinates[k++] = TIntPt3D{ix, iy, iz};
}

void SetupCubeGrid() {
  TRoomData& R = *RoomData;
  // With at most 300 cubes per axis the product is at most 27 million and fits 32 bits.
  R.CubeTotal = R.CubeCount.x * R.CubeCount.y * R.CubeCount.z;
  R.CubeStrideZ = R.CubeCount.x * R.CubeCount.y;
  std::vector<double>* Grids[3] = {&CubeGridX, &CubeGridY, &CubeGridZ};
  for (int Axis = 0; Axis < 3; ++Axis) {
    R.CubeEdgeInverse[Axis] = 1.0 / R.CubeEdge[Axis];
    R.CubeLastIndex[Axis] = R.CubeCount[Axis] - 1;
    std::vector<double>& G = *Grids[Axis];
    // One plane more than cubes, because the last cube also needs its upper face.
    G.resize(static_cast<std::size_t>(R.CubeCount[Axis]) + 1);
    for (std::size_t i = 0; i < G.size(); ++i) G[i] = static_cast<double>(i) * R.CubeEdge[Axis];
  }
  SizeCubeArrays(R.CubeTotal);
  BuildCubeCoordinates();
  // Build appends to these lists, so walls from an earlier build have to go first.
  for (auto& List : CubesWalls) List.clear();
}

void TCubeTableObj::Build() {
  RoomData->TotalWallArea = 0;
  SetupCubeGrid();
  // -1 is no wall number, so no cube counts as already taken by wall 0.
  FCubeMark.assign(static_cast<std::size_t>(RoomData->CubeTotal), -1);
  std::vector<int32_t> Cubes;
  double Total = 0;
  const int32_t Walls = static_cast<int32_t>(WallTotal());
  for (int32_t w = 0; w < Walls; ++w) {
    int32_t Last = -1;
    // Loads the member WallCorners, which WallArea reads; it has to come before that call.
    GetWallCornerPoints(w, WallCorners, Last);
    WallAreas[static_cast<std::size_t>(w)] = static_cast<float>(WallArea(w));
    Total += WallAreas[static_cast<std::size_t>(w)];
    CollectWallCubes(w, Cubes);
    // Walls are taken in ascending order and each once, so every list is sorted and free of
    // duplicates.
    for (int32_t c : Cubes) CubesWalls[static_cast<std::size_t>(c)].push_back(w);
  }
  RoomData->TotalWallArea = static_cast<float>(Total);
}

// Takes the outline's area as projected along the wall's principal axis and divides by the
// normal's component on that axis, which is right for a normal of length 1. A sum of 12 with C =
// 0.6 gives 12 / 1.2 = 10.
double TCubeTableObj::WallArea(int32_t Wall) const {
  const TNormArr& N = WallNorms[static_cast<std::size_t>(Wall)];
  const int32_t Axis = WallPrincipalDirections[static_cast<std::size_t>(Wall)];
  double Sum = 0;
  for (std::size_t j = 0; j + 1 < WallCorners.size(); ++j) {
    const TPt3D& A = WallCorners[j];
    const TPt3D& B = WallCorners[j + 1];
    if (Axis == 1)
      Sum += A.z * B.y - A.y * B.z;
    else if (Axis == 2)
      Sum += B.z * A.x - A.z * B.x;
    else
      Sum += B.y * A.x - A.y * B.x;
  }
  const double Component = Axis == 1 ? N.A_ : (Axis == 2 ? N.B_ : N.C_);
  return Component != 0 ? std::fabs(Sum / (2 * Component)) : 0.0;
}

// The mark holds the last wall that took the cube, so duplicates are found without searching Cubes
// and nothing is cleared between walls. FWall must be set beforehand.
void TCubeTableObj::AddCube(int32_t Cube, std::vector<int32_t>& Cubes) {
  int32_t& Mark = FCubeMark[static_cast<std::size_t>(Cube)];
  if (Mark == FWall) return;
  Mark = FWall;
  Cubes.push_back(Cube);
}

// Works in two passes. The first takes cubes with an edge that pierces the wall, the second
// follows the wall's outline. The second is needed for a small wall inside one cube, which crosses
// no cube edge at all.
void TCubeTableObj::CollectWallCubes(int32_t Wall, std::vector<int32_t>& Cubes) {
  Cubes.clear();
  if (FCubeMark.size() != static_cast<std::size_t>(RoomData->CubeTotal))
    FCubeMark.assign(static_cast<std::size_t>(RoomData->CubeTotal), -1);
  FWall = Wall;
  int32_t Last = -1;
  GetWallCornerPoints(Wall, WallCorners, Last);
  const TRoomData& R = *RoomData;
  const TNormArr& N = WallNorms[static_cast<std::size_t>(Wall)];
  const double Normal[3] = {N.A_, N.B_, N.C_};
  // Normal length times cube diagonal: a corner with a larger plane value lies further from the
  // plane than the cube reaches, so the plane misses the cube.
  const double Threshold = std::sqrt(N.A_ * N.A_ + N.B_ * N.B_ + N.C_ * N.C_) *
                           std::sqrt(R.CubeEdge.x * R.CubeEdge.x + R.CubeEdge.y * R.CubeEdge.y +
                                     R.CubeEdge.z * R.CubeEdge.z);
  const TSBOX3D& Box = WallBoxes[static_cast<std::size_t>(Wall)];
  const TIntPt3D Lo = CubeOfPoint(TPt3D(Box.min.x, Box.min.y, Box.min.z));
  const TIntPt3D Hi = CubeOfPoint(TPt3D(Box.max.x, Box.max.y, Box.max.z));
  // Corner k (0..7) of a cube lies at offsets x = bit 2, y = bit 1, z = bit 0; the twelve edges
  // as pairs of corners.
  static constexpr int Edges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                                       {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
  for (int32_t ix = Lo.x; ix <= Hi.x; ++ix)
    for (int32_t iy = Lo.y; iy <= Hi.y; ++iy)
      for (int32_t iz = Lo.z; iz <= Hi.z; ++iz) {
        TPt3D Corner[8];
        double V[8];
        for (int k = 0; k < 8; ++k) {
          Corner[k] = TPt3D(CubeGridX[static_cast<std::size_t>(ix + ((k >> 2) & 1))],
                            CubeGridY[static_cast<std::size_t>(iy + ((k >> 1) & 1))],
                            CubeGridZ[static_cast<std::size_t>(iz + (k & 1))]);
          V[k] = N.A_ * Corner[k].x + N.B_ * Corner[k].y + N.C_ * Corner[k].z + N.D_;
        }
        bool Cut = false, Decided = false, AnyPositive = false, AnyNegative = false;
        // The first decisive corner settles it: nearly on the plane means cut, beyond the
        // threshold means missed. Otherwise the plane cuts when corners lie on both sides.
        for (int k = 0; k < 8 && !Decided; ++k) {
          if (std::fabs(V[k]) < 1e-5) {
            Cut = Decided = true;
          } else if (std::fabs(V[k]) > Threshold) {
            Decided = true;
          } else {
            (V[k] >= 0 ? AnyPositive : AnyNegative) = true;
          }
        }
        if (!Decided) Cut = AnyPositive && AnyNegative;
        if (!Cut) continue;
        for (const auto& E : Edges) {
          const int a = E[0], b = E[1];
          if ((V[a] >= 0) == (V[b] >= 0)) continue;
          // The bit in which the two corner numbers differ names the axis: 1 and 5 differ by 4, so
          // that edge runs along x.
          const int Axis = (a ^ b) == 4 ? 0 : ((a ^ b) == 2 ? 1 : 2);
          TPt3D Q = Corner[a];
          // Solves V[a] + Normal * Step = 0, so V = -1 and a component of 0.5 give a step of 2.
          // The component cannot be 0, or both ends would have had the same value and been
          // skipped.
          const double Step = -V[a] / Normal[Axis];
          if (Axis == 0)
            Q.x += Step;
          else if (Axis == 1)
            Q.y += Step;
          else
            Q.z += Step;
          if (PointInsideWall(Q, Wall)) {
            // One pierced edge is enough to list the cube.
            AddCube(CubeIndex(ix, iy, iz), Cubes);
            break;
          }
        }
      }
  for (int32_t j = 0; j <= Last; ++j)
    WalkSegmentCubes(WallCorners[static_cast<std::size_t>(j)],
                     WallCorners[static_cast<std::size_t>(j + 1)], Cubes);
}

// Follows the segment from cube to cube by crossing the nearest face each time, and adds the cubes
// on the way.
void TCubeTableObj::WalkSegmentCubes(const TPt3D& A, const TPt3D& B, std::vector<int32_t>& Cubes) {
  const TRoomData& R = *RoomData;
  const TIntPt3D Target = CubeOfPoint(B);
  const TIntPt3D Start = CubeOfPoint(A);
  const double Len = Distance(A, B);
  if (Len > 0) {
    const TPt3D d = (B - A) / Len;
    const double Dir[3] = {d.x, d.y, d.z};
    const double P[3] = {A.x, A.y, A.z};
    int32_t Cur[3] = {Start.x, Start.y, Start.z};
    const int32_t Goal[3] = {Target.x, Target.y, Target.z};
    const std::vector<double>* Grids[3] = {&CubeGridX, &CubeGridY, &CubeGridZ};
    int State[3];  // 0 down, 1 not moving, 2 up
    double AbsDir[3], Inv[3] = {0, 0, 0}, Covered[3];
    for (int Axis = 0; Axis < 3; ++Axis) {
      AbsDir[Axis] = std::fabs(Dir[Axis]);
      // A direction this close to 0 counts as parallel to the faces; its distance of 1e20 below
      // keeps the axis from being chosen and avoids a division by 0.
      State[Axis] = AbsDir[Axis] < 1e-10 ? 1 : (Dir[Axis] >= 0 ? 2 : 0);
      if (State[Axis] != 1) Inv[Axis] = 1.0 / AbsDir[Axis];
      // Covered is measured in the direction of travel. With an edge of 2 and a point 0.5 above
      // the lower face, going up has covered 0.5 and going down 1.5.
      Covered[Axis] = P[Axis] - (*Grids[Axis])[static_cast<std::size_t>(Cur[Axis])];
      if (State[Axis] == 0) Covered[Axis] = R.CubeEdge[Axis] - Covered[Axis];
    }
    // Each step moves one index by one: never more steps than the grid is wide.
    int32_t Steps = R.CubeCount.x + R.CubeCount.y + R.CubeCount.z + 3;
    while ((Cur[0] != Goal[0] || Cur[1] != Goal[1] || Cur[2] != Goal[2]) && Steps-- > 0) {
      AddCube(CubeIndex(Cur[0], Cur[1], Cur[2]), Cubes);
      double t[3];
      for (int Axis = 0; Axis < 3; ++Axis)
        t[Axis] = State[Axis] == 1 ? 1e20 : (R.CubeEdge[Axis] - Covered[Axis]) * Inv[Axis];
      // On equal distances x goes before y and y before z, so a path through a cube corner takes
      // one axis at a time.
      int Axis = 0;
      if (t[1] < t[Axis]) Axis = 1;
      if (t[2] < t[Axis]) Axis = 2;
      if (State[Axis] == 0) {
        // Rounding can lead past the goal; the walk ends at the border instead of leaving the
        // grid.
        if (Cur[Axis] == 0) break;
        --Cur[Axis];
      } else {
        if (Cur[Axis] == R.CubeLastIndex[Axis]) break;
        ++Cur[Axis];
      }
      for (int Other = 0; Other < 3; ++Other)
        if (Other != Axis) Covered[Other] += t[Axis] * AbsDir[Other];
      // The new cube is entered at its face, so nothing of it is covered yet, whichever way the
      // path runs.
      Covered[Axis] = 0;
    }
  }
  // Added outside the loop, so the end cube is listed for a segment of no length and after an
  // early stop too.
  AddCube(CubeIndex(Target.x, Target.y, Target.z), Cubes);
}

// The table object holds only working data and can go; the cube lists and areas stay in the room
// globals.
void BuildCubeTable() {
  TCubeTableObj Table;
  Table.Build();
}

void FreeRoomTables() {
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<TFlatCorners>().swap(WallFlatCorners);
  std::vector<std::vector<double>>().swap(WallEdgeSlopes);
}

}  // namespace telvo
