#include "calc/ReceiverVisibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace telvo {

namespace {

// How far a cell reaches beyond its nominal bounds, and half of it, how far a point may lie off
// its wall's plane and still count as on the cell. Far above the rounding of strike points
// stored as floats and of any crossing computed along a sight, so that every crossing that
// counts lies well inside a cell's pyramid widened by twice this.
constexpr double Margin = 1e-4;

// A half-space n . x <= h.
struct THalfSpace {
  double N[3], H;
};

// The boxes of the walls that may block, widened as the wall hierarchy widens them.
struct TBlockerBox {
  double Lo[3], Hi[3];
};

// The least value of n . x over the box exceeds h: the box lies wholly outside the half-space.
bool Outside(const THalfSpace& S, const TBlockerBox& B) {
  double Least = 0;
  for (int a = 0; a < 3; ++a) Least += S.N[a] * (S.N[a] >= 0 ? B.Lo[a] : B.Hi[a]);
  return Least > S.H;
}

double Dot(const double* N, const TPt3D& P) { return N[0] * P.x + N[1] * P.y + N[2] * P.z; }

// Two doubles, one per blocker: GCC and Clang compile the arithmetic on them into the machine's
// vector instructions, each lane rounded as the same scalar operation would be.
typedef double TPair __attribute__((vector_size(16)));
typedef int64_t TMask __attribute__((vector_size(16)));

}  // namespace

TReceiverVisibility::TReceiverVisibility(const TRayGeometry& G, const TPt3D& Receiver,
                                         double Sights, double CellSize, int32_t MaxCells,
                                         int32_t MaxList)
    : FGeometry(G), FReceiver(Receiver) {
  const int32_t Count = G.WallCount();
  FGrids.resize(static_cast<std::size_t>(Count));
  // A sight search happens only with a cube table; without one every sight is free anyway.
  if (G.FCubeStart.size() <= 1) return;
  std::vector<int32_t> Blockers;
  for (int32_t w = 0; w < Count; ++w) {
    const std::size_t u = static_cast<std::size_t>(w);
    if (!G.FPassed[u] && G.FFlatStart[u] != G.FFlatStart[u + 1]) Blockers.push_back(w);
  }
  // A cell takes about a microsecond to build, a sight answered by a list saves some 50 ns: the
  // cells are kept to one per SightsPerCell sights to come, and none at all where that would not
  // give each wall a few.
  constexpr double SightsPerCell = 50;
  double Area = 0;
  int32_t Gridded = 0;
  for (int32_t w = 0; w < Count; ++w) {
    const std::size_t u = static_cast<std::size_t>(w);
    if (G.FFlatStart[u + 1] - G.FFlatStart[u] < 3) continue;
    const auto U = std::minmax_element(G.FFlatU.begin() + G.FFlatStart[u],
                                       G.FFlatU.begin() + G.FFlatStart[u + 1]);
    const auto V = std::minmax_element(G.FFlatV.begin() + G.FFlatStart[u],
                                       G.FFlatV.begin() + G.FFlatStart[u + 1]);
    Area += (*U.second - *U.first) * (*V.second - *V.first);
    ++Gridded;
  }
  const double Budget = Sights / SightsPerCell - Gridded;
  if (!(Budget >= 2.0 * Gridded)) return;
  const double Size = std::max(CellSize, std::sqrt(Area / Budget));
  for (int32_t w = 0; w < Count; ++w) BuildWall(w, Size, MaxCells, MaxList, Blockers);
  BuildBlockers();
}

void TReceiverVisibility::BuildBlockers() {
  const TRayGeometry& G = FGeometry;
  std::vector<uint32_t> Entry(static_cast<std::size_t>(G.WallCount()), LeftToHierarchy);
  for (uint32_t& Item : FLists) {
    const std::size_t w = Item;
    if (Entry[w] == LeftToHierarchy) {
      Entry[w] = static_cast<uint32_t>(FBlockers.size());
      const TRayGeometry::TPlane& Pl = G.FPlanes[w];
      const TRayGeometry::TBox& Box = G.FBoxes[w];
      const uint8_t Axis = G.FAxis[w];
      TBlocker B{Pl.A, Pl.B, Pl.C, Pl.D, {}, {}, 0, 0, 0, 0};
      for (int a = 0; a < 3; ++a) {
        B.Lo[a] = Box.Min[a];
        B.Hi[a] = Box.Max[a];
      }
      B.U = Axis == 1 ? 1 : 0;
      B.V = Axis == 3 ? 1 : 2;
      const std::size_t First = G.FFlatStart[w], End = G.FFlatStart[w + 1];
      B.FirstEdge = static_cast<uint32_t>(FEdges.size());
      B.Edges = static_cast<uint32_t>(End - First);
      for (std::size_t i = First, Previous = End - 1; i < End; Previous = i, ++i)
        FEdges.push_back({G.FFlatV[i], G.FFlatV[Previous], G.FFlatU[i], G.FSlopes[i]});
      FBlockers.push_back(B);
    }
    Item = Entry[w];
  }
  if (FBlockers.size() <= ShortIndices) {
    FShortLists.assign(FLists.begin(), FLists.end());
    std::vector<uint32_t>().swap(FLists);
  }
}

void TReceiverVisibility::BuildWall(int32_t Wall, double CellSize, int32_t MaxCells,
                                    int32_t MaxList, const std::vector<int32_t>& Blockers) {
  const TRayGeometry& G = FGeometry;
  const std::size_t w = static_cast<std::size_t>(Wall);
  const std::size_t First = G.FFlatStart[w], End = G.FFlatStart[w + 1];
  if (End - First < 3) return;
  const TRayGeometry::TPlane& Pl = G.FPlanes[w];
  const double Length = std::sqrt(Pl.A * Pl.A + Pl.B * Pl.B + Pl.C * Pl.C);
  const uint8_t Axis = G.FAxis[w];
  const double AlongAxis = Axis == 1 ? Pl.A : (Axis == 2 ? Pl.B : Pl.C);
  if (!(Length > 0) || !(std::fabs(AlongAxis) >= 0.1 * Length)) return;
  // A receiver in (or next to) the wall's plane makes a flat pyramid: left to the hierarchy.
  const double Height =
      (Pl.A * FReceiver.x + Pl.B * FReceiver.y + Pl.C * FReceiver.z + Pl.D) / Length;
  if (!(std::fabs(Height) >= 1e-3)) return;
  TGrid Grid;
  Grid.A = Pl.A;
  Grid.B = Pl.B;
  Grid.C = Pl.C;
  Grid.D = Pl.D;
  Grid.U0 = Grid.V0 = std::numeric_limits<double>::max();
  Grid.U1 = Grid.V1 = -std::numeric_limits<double>::max();
  for (std::size_t i = First; i < End; ++i) {
    Grid.U0 = std::min(Grid.U0, G.FFlatU[i]);
    Grid.U1 = std::max(Grid.U1, G.FFlatU[i]);
    Grid.V0 = std::min(Grid.V0, G.FFlatV[i]);
    Grid.V1 = std::max(Grid.V1, G.FFlatV[i]);
  }
  const double Eu = Grid.U1 - Grid.U0, Ev = Grid.V1 - Grid.V0;
  if (!(Eu >= 1e-6 && Ev >= 1e-6)) return;
  const auto Cells = [&](double Extent) {
    return static_cast<int32_t>(
        std::clamp(std::ceil(Extent / CellSize), 1.0, static_cast<double>(MaxCells)));
  };
  Grid.Nu = Cells(Eu);
  Grid.Nv = Cells(Ev);
  Grid.InvDu = Grid.Nu / Eu;
  Grid.InvDv = Grid.Nv / Ev;
  Grid.Axis = Axis;
  // |plane(P)| / |component along the axis| is P's distance from the plane along the axis.
  Grid.Tolerance = 0.5 * Margin * std::fabs(AlongAxis);
  Grid.FirstCell = static_cast<uint32_t>(FCells.size());
  const double Du = Eu / Grid.Nu, Dv = Ev / Grid.Nv;
  // The point of the plane at (u, v).
  const auto Lift = [&](double u, double v) {
    if (Axis == 1) return TPt3D(-(Pl.B * u + Pl.C * v + Pl.D) / Pl.A, u, v);
    if (Axis == 2) return TPt3D(u, -(Pl.A * u + Pl.C * v + Pl.D) / Pl.B, v);
    return TPt3D(u, v, -(Pl.A * u + Pl.B * v + Pl.D) / Pl.C);
  };
  const TPt3D& R = FReceiver;
  // The walls whose boxes meet the box of the receiver and the whole grid, widened: the cells'
  // pyramids lie inside it. (On a sloping wall the grid's corners may lie outside the wall's
  // own box.)
  double Lo[3] = {R.x, R.y, R.z}, Hi[3] = {R.x, R.y, R.z};
  for (const TPt3D& P :
       {Lift(Grid.U0 - Margin, Grid.V0 - Margin), Lift(Grid.U1 + Margin, Grid.V0 - Margin),
        Lift(Grid.U1 + Margin, Grid.V1 + Margin), Lift(Grid.U0 - Margin, Grid.V1 + Margin)}) {
    const double X[3] = {P.x, P.y, P.z};
    for (int a = 0; a < 3; ++a) {
      Lo[a] = std::min(Lo[a], X[a]);
      Hi[a] = std::max(Hi[a], X[a]);
    }
  }
  for (int a = 0; a < 3; ++a) {
    Lo[a] -= 4 * Margin + 1e-6 * (1 + std::fabs(Lo[a]));
    Hi[a] += 4 * Margin + 1e-6 * (1 + std::fabs(Hi[a]));
  }
  std::vector<int32_t> Near;
  std::vector<TBlockerBox> NearBoxes;
  for (const int32_t b : Blockers) {
    if (b == Wall) continue;
    const TRayGeometry::TBox& Box = G.FBoxes[static_cast<std::size_t>(b)];
    TBlockerBox X;
    bool Meets = true;
    for (int a = 0; a < 3; ++a) {
      X.Lo[a] = Box.Min[a] - 1e-6 * (1 + std::fabs(static_cast<double>(Box.Min[a])));
      X.Hi[a] = Box.Max[a] + 1e-6 * (1 + std::fabs(static_cast<double>(Box.Max[a])));
      Meets = Meets && X.Lo[a] <= Hi[a] && X.Hi[a] >= Lo[a];
    }
    if (!Meets) continue;
    Near.push_back(b);
    NearBoxes.push_back(X);
  }
  const double Shift = 2 * Margin;
  std::vector<int32_t> List;
  for (int32_t j = 0; j < Grid.Nv; ++j)
    for (int32_t i = 0; i < Grid.Nu; ++i) {
      const double ua = Grid.U0 + i * Du - Margin, ub = Grid.U0 + (i + 1) * Du + Margin;
      const double va = Grid.V0 + j * Dv - Margin, vb = Grid.V0 + (j + 1) * Dv + Margin;
      const std::array<TPt3D, 4> C = {Lift(ua, va), Lift(ub, va), Lift(ub, vb), Lift(ua, vb)};
      // The pyramid from the receiver over the cell: its four sides and the wall's plane beyond
      // the cell, each moved outward by Shift; and its bounding box, widened alike.
      std::array<THalfSpace, 5> Sides;
      bool Sound = true;
      for (std::size_t k = 0; k < 4; ++k) {
        const TPt3D& P = C[k];
        const TPt3D& Q = C[(k + 1) % 4];
        const TPt3D& Other = C[(k + 2) % 4];
        TPt3D N;
        CrossProduct(P - R, Q - R, N);
        // A side too flat to tell the inside from the outside leaves the cell to the hierarchy.
        const double Inward = NormalizeInPlace(N) ? DotProduct(N, Other - R) : 0.0;
        if (!(std::fabs(Inward) > 1e-9)) {
          Sound = false;
          break;
        }
        if (Inward > 0) N = -N;
        THalfSpace& S = Sides[k];
        S.N[0] = N.x;
        S.N[1] = N.y;
        S.N[2] = N.z;
        S.H = std::max({Dot(S.N, R), Dot(S.N, P), Dot(S.N, Q)}) + Shift;
      }
      FCells.push_back({0, LeftToHierarchy});
      if (!Sound) continue;
      // Beyond the wall's plane, seen from the receiver.
      const double s = Height > 0 ? 1.0 : -1.0;
      Sides[4] = {{-s * Pl.A / Length, -s * Pl.B / Length, -s * Pl.C / Length},
                  s * Pl.D / Length + Shift};
      double BLo[3] = {R.x, R.y, R.z}, BHi[3] = {R.x, R.y, R.z};
      for (const TPt3D& P : C) {
        const double X[3] = {P.x, P.y, P.z};
        for (int a = 0; a < 3; ++a) {
          BLo[a] = std::min(BLo[a], X[a]);
          BHi[a] = std::max(BHi[a], X[a]);
        }
      }
      for (int a = 0; a < 3; ++a) {
        BLo[a] -= Shift;
        BHi[a] += Shift;
      }
      List.clear();
      for (std::size_t k = 0; k < Near.size(); ++k) {
        const TBlockerBox& X = NearBoxes[k];
        if (X.Lo[0] > BHi[0] || X.Hi[0] < BLo[0] || X.Lo[1] > BHi[1] || X.Hi[1] < BLo[1] ||
            X.Lo[2] > BHi[2] || X.Hi[2] < BLo[2])
          continue;
        bool Apart = false;
        for (const THalfSpace& S : Sides) Apart = Apart || Outside(S, X);
        // The pyramid wholly on one side of the wall's plane: no sight crosses it.
        const TRayGeometry::TPlane& Q = G.FPlanes[static_cast<std::size_t>(Near[k])];
        const double Room = Shift * std::sqrt(Q.A * Q.A + Q.B * Q.B + Q.C * Q.C);
        int Above = 0, Below = 0;
        for (const TPt3D* P : {&R, &C[0], &C[1], &C[2], &C[3]}) {
          const double d = Q.A * P->x + Q.B * P->y + Q.C * P->z + Q.D;
          Above += d > Room ? 1 : 0;
          Below += d < -Room ? 1 : 0;
        }
        Apart = Apart || Above == 5 || Below == 5;
        if (!Apart) List.push_back(Near[k]);
      }
      if (List.size() > static_cast<std::size_t>(MaxList)) continue;
      FCells.back() = {static_cast<uint32_t>(FLists.size()), static_cast<uint32_t>(List.size())};
      FLists.insert(FLists.end(), List.begin(), List.end());
    }
  FGrids[w] = Grid;
}

inline const TReceiverVisibility::TCell* TReceiverVisibility::CellOf(int32_t Wall,
                                                                     const TPt3D& P) const {
  if (Wall < 0 || static_cast<std::size_t>(Wall) >= FGrids.size()) return nullptr;
  const std::size_t w = static_cast<std::size_t>(Wall);
  const TGrid& Grid = FGrids[w];
  if (Grid.Nu == 0) return nullptr;
  if (!(std::fabs(Grid.A * P.x + Grid.B * P.y + Grid.C * P.z + Grid.D) <= Grid.Tolerance))
    return nullptr;
  const double u = Grid.Axis == 1 ? P.y : P.x;
  const double v = Grid.Axis == 3 ? P.y : P.z;
  // A point a little outside the bounds still lies in the widened border cell.
  constexpr double Reach = 0.5 * Margin;
  if (!(u >= Grid.U0 - Reach && u <= Grid.U1 + Reach && v >= Grid.V0 - Reach &&
        v <= Grid.V1 + Reach))
    return nullptr;
  const int32_t i =
      std::min(static_cast<int32_t>(std::max((u - Grid.U0) * Grid.InvDu, 0.0)), Grid.Nu - 1);
  const int32_t j =
      std::min(static_cast<int32_t>(std::max((v - Grid.V0) * Grid.InvDv, 0.0)), Grid.Nv - 1);
  const TCell& C = FCells[Grid.FirstCell + static_cast<uint32_t>(j * Grid.Nu + i)];
  return C.Count == LeftToHierarchy ? nullptr : &C;
}

inline bool TReceiverVisibility::InsideEdges(const TBlocker& W, const double* X) const {
  const double u = X[W.U], v = X[W.V];
  bool Inside = false;
  for (const TEdge *E = FEdges.data() + W.FirstEdge, *End = E + W.Edges; E != End; ++E)
    if ((E->V <= v) != (E->PreviousV <= v) && u < E->U + E->Slope * (v - E->V)) Inside = !Inside;
  return Inside;
}

// The tests of TRayGeometry::WallCrossed, of T < Len and of PointInsideWall's box, each with the
// same arithmetic, so a blocker crosses the sight exactly when the hierarchy finds its wall
// crossed. They are worked out for two blockers at a time, their verdicts combined without
// branches; only a crossing inside a blocker's box goes on to the test of its edges. An odd last
// blocker is tested twice.
template <typename TIndex>
inline bool TReceiverVisibility::ListBlocks(const TIndex* List, uint32_t Count, const TPt3D& Start,
                                            const TPt3D& Dir, double Len) const {
  const TBlocker* Blockers = FBlockers.data();
  for (uint32_t k = 0; k < Count; k += 2) {
    const TBlocker& W0 = Blockers[List[k]];
    const TBlocker& W1 = Blockers[List[k + 1 < Count ? k + 1 : k]];
    const TPair A = {W0.A, W1.A}, B = {W0.B, W1.B}, C = {W0.C, W1.C}, D = {W0.D, W1.D};
    const TPair Den = A * Dir.x + B * Dir.y + C * Dir.z;
    const TPair Num = -(A * Start.x + B * Start.y + C * Start.z + D);
    const TPair T = Num / Den;
    // The crossing is the start itself within 1e-5 of it: S + 0 * D compares as S does.
    const TPair Step = reinterpret_cast<TPair>((T > 1e-5) & reinterpret_cast<TMask>(T));
    const TPair X0 = Start.x + Step * Dir.x, X1 = Start.y + Step * Dir.y,
                X2 = Start.z + Step * Dir.z;
    // Not |Den| < 1e-5, and T within (1e-10, Len). WallCrossed also rules out Num and Den of
    // other signs, which T > 1e-10 does here: with Den not zero, T is positive only for a
    // nonzero Num of Den's sign.
    const TMask Crossed = ((Den >= 1e-5) | (Den <= -1e-5)) & (T > 1e-10) & (T < Len);
    const TPair Lo0 = {W0.Lo[0], W1.Lo[0]}, Lo1 = {W0.Lo[1], W1.Lo[1]}, Lo2 = {W0.Lo[2], W1.Lo[2]};
    const TPair Hi0 = {W0.Hi[0], W1.Hi[0]}, Hi1 = {W0.Hi[1], W1.Hi[1]}, Hi2 = {W0.Hi[2], W1.Hi[2]};
    const TMask Hit =
        Crossed & (Lo0 < X0) & (X0 < Hi0) & (Lo1 < X1) & (X1 < Hi1) & (Lo2 < X2) & (X2 < Hi2);
    if ((Hit[0] | Hit[1]) == 0) continue;
    const double P0[3] = {X0[0], X1[0], X2[0]}, P1[3] = {X0[1], X1[1], X2[1]};
    if ((Hit[0] != 0 && InsideEdges(W0, P0)) || (Hit[1] != 0 && InsideEdges(W1, P1))) return true;
  }
  return false;
}

bool TReceiverVisibility::IsVisible(int32_t SkipWall, const TPt3D& P, double& Len, TPt3D& V) const {
  const TCell* C = CellOf(SkipWall, P);
  if (C == nullptr) return FGeometry.IsPointVisible(SkipWall, P, FReceiver, Len, V);
  // SightWithoutSearch, here inline; with cells there is a cube table.
  V = FReceiver - P;
  Len = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
  if (Len <= 1e-5) {
    V = TPt3D();
    return true;
  }
  if (C->Count == 0) return true;
  // The sight's direction as IsPointVisible makes it.
  if (FBlockers.size() <= ShortIndices)
    return !ListBlocks(FShortLists.data() + C->First, C->Count, P, V / Len, Len);
  return !ListBlocks(FLists.data() + C->First, C->Count, P, V / Len, Len);
}

int32_t TReceiverVisibility::ListLength(int32_t Wall, const TPt3D& P) const {
  const TCell* C = CellOf(Wall, P);
  return C == nullptr ? -1 : static_cast<int32_t>(C->Count);
}

TReceiverVisibility::TListFigures TReceiverVisibility::ListFigures() const {
  TListFigures F;
  for (const TCell& C : FCells) {
    ++F.Cells;
    if (C.Count == LeftToHierarchy) {
      ++F.LeftOver;
      continue;
    }
    ++F.Listed;
    F.Total += C.Count;
    F.Longest = std::max<int64_t>(F.Longest, C.Count);
  }
  return F;
}

}  // namespace telvo
