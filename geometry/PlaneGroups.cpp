// Plane groups of the room's walls and the completion of the corner lists of coplanar walls.

#include "geometry/PlaneGroups.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <unordered_map>

#include "core/Exceptions.h"
#include "geometry/LoopSurfaces.h"
#include "room/RoomModel.h"

namespace telvo {

namespace {

// ---- plane grouping ----------------------------------------------------------------------------

struct TKeyHash {
  // Each component is xored in and then multiplied, so the same four numbers in another order
  // generally give another hash. The cast to uint32_t keeps a negative component from filling the
  // upper half of H with sign bits, and the final shift folds high bits into the low ones.
  size_t operator()(const TNormArrInt& K) const noexcept {
    uint64_t H = 1469598103934665603ull;
    for (int32_t V : {K.A_, K.B_, K.C_, K.D_}) {
      H ^= static_cast<uint32_t>(V);
      H *= 1099511628211ull;
    }
    return static_cast<size_t>(H ^ (H >> 29));
  }
};
struct TKeyEqual {
  // Exact equality on purpose: the tolerance comes from FindNearGroup probing the neighbouring
  // cells, not from the map's comparison.
  bool operator()(const TNormArrInt& A, const TNormArrInt& B) const noexcept {
    return A.A_ == B.A_ && A.B_ == B.B_ && A.C_ == B.C_ && A.D_ == B.D_;
  }
};

// Kept inside the Integer range with room for the neighbour offsets and for negation.
int32_t KeyOf(double Coefficient, double Tolerance) {
  // The limit is 2147483645, so a key plus or minus 1 and a negated key still fit in int32_t. A
  // NaN would pass through clamp unchanged, so the caller must sort out planes that are not finite
  // first.
  constexpr double Limit = std::numeric_limits<int32_t>::max() - 2;
  // Floor, not truncation, keeps the cells equally wide on both sides of zero: with tolerance
  // 0.01, 0.025 falls in cell 2 and -0.025 in cell -3.
  const double K = std::floor(Coefficient / Tolerance);
  return static_cast<int32_t>(std::clamp(K, -Limit, Limit));
}

// A group's number is its index in the group list plus 1, which leaves 0 free for "no group" and
// the sign free for the facing.
struct TGroup {
  TNormArr Plane;  // of the largest member, facing the way of the group
  double Area = 0;
  std::vector<size_t> Members;  // indices into the wall list
};

// All four coefficients change sign together, so the result holds the same points and only faces
// the other way.
TNormArr Negated(const TNormArr& P) { return {-P.A_, -P.B_, -P.C_, -P.D_}; }

double LargestDifference(const TNormArr& P, const TNormArr& Q) {
  return std::max({std::fabs(P.A_ - Q.A_), std::fabs(P.B_ - Q.B_), std::fabs(P.C_ - Q.C_),
                   std::fabs(P.D_ - Q.D_)});
}

using TCellMap = std::unordered_map<TNormArrInt, int32_t, TKeyHash, TKeyEqual>;

// The group of the nearest plane among the 81 cells around Key; 0 for none.
int32_t FindNearGroup(const TCellMap& Cells, const std::vector<TGroup>& Groups,
                      const TNormArrInt& Key, const TNormArr& Plane) {
  // Groups are visited cell by cell and the comparison is strict, so of two equally near planes
  // the first visited wins. A plane that differs by 100000 or more in a coefficient is not taken,
  // even when clamped keys put it in a neighbouring cell.
  int32_t Best = 0;
  double BestDifference = 100000;
  for (int32_t a = -1; a <= 1; ++a)
    for (int32_t b = -1; b <= 1; ++b)
      for (int32_t c = -1; c <= 1; ++c)
        for (int32_t d = -1; d <= 1; ++d) {
          // Planes in adjacent cells can differ by nearly two tolerances per coefficient: with
          // tolerance 0.01, 0.0001 lies in cell 0 and 0.0199 in cell 1, and the two still meet
          // here.
          const auto It = Cells.find({Key.A_ + a, Key.B_ + b, Key.C_ + c, Key.D_ + d});
          if (It == Cells.end()) continue;
          // The cell was chosen by the group's founder, but the distance is measured to the plane
          // of its largest member so far. Map values are group numbers, hence the -1.
          const double Difference =
              LargestDifference(Plane, Groups[static_cast<size_t>(It->second - 1)].Plane);
          if (Difference < BestDifference) {
            BestDifference = Difference;
            Best = It->second;
          }
        }
  return Best;
}

bool IsFinitePlane(const TNormArr& P) {
  return std::isfinite(P.A_) && std::isfinite(P.B_) && std::isfinite(P.C_) &&
         std::isfinite(P.D_);
}

template <typename T>
const T& WallEntry(const std::vector<T>& Array, int32_t Wall, const char* Name) {
  if (Wall < 0 || static_cast<size_t>(Wall) >= Array.size())
    throw Exception(std::string("Wall ") + std::to_string(Wall) + " is not in " + Name);
  return Array[static_cast<size_t>(Wall)];
}

// ---- corner completion -------------------------------------------------------------------------

const TSPt3D& CornerAt(int32_t Corner) {
  // Throws instead of returning a default, so a bad corner number stops the work before it can
  // shape a wall.
  if (Corner < 0 || static_cast<size_t>(Corner) >= Corners.size())
    throw Exception("Corner " + std::to_string(Corner) + " is not in the room model");
  return Corners[static_cast<size_t>(Corner)];
}

bool SortedContains(const std::vector<int32_t>& Sorted, int32_t Value) {
  return std::binary_search(Sorted.begin(), Sorted.end(), Value);
}

// Keeps the list ascending and free of duplicates, which SortedContains relies on for its binary
// search.
void SortedInsert(std::vector<int32_t>& Sorted, int32_t Value) {
  const auto It = std::lower_bound(Sorted.begin(), Sorted.end(), Value);
  if (It == Sorted.end() || *It != Value) Sorted.insert(It, Value);
}

// An edge end at a corner: the wall (index in the group), the edge and the edge's other corner.
struct TEdgeAtCorner {
  // Edge e of a wall runs from entry e of its corner list to entry e + 1, and the last edge closes
  // back to entry 0. Each edge gives two of these records, one per end.
  int32_t Corner;
  int32_t Wall;
  int32_t Edge;
  int32_t OtherEnd;
};

// Working state of one wall during the completion. CornerSet holds the same corners as the wall's
// list in the room model, sorted for lookup, and must grow with every insertion there.
struct TGroupWall {
  int32_t Wall = 0;
  std::vector<int32_t> CornerSet;  // sorted
  std::vector<int32_t> Rejected;   // sorted
  // Per edge, the points found inside it during the pass.
  std::map<int32_t, std::vector<TAttachablePoint>> Found;
};

constexpr float AttachTolerance = 0.00001f;

}  // namespace

void TAttachablePoint::getDist(const TSPt3D& FirstPtOfEdge) {
  // Along a straight segment this sum grows in proportion to the true distance, so no square root
  // is needed: from the origin, (3,4,0) and (6,8,0) give 7 and 14 where the distances are 5 and
  // 10.
  dist = std::fabs(pt.x - FirstPtOfEdge.x) + std::fabs(pt.y - FirstPtOfEdge.y) +
         std::fabs(pt.z - FirstPtOfEdge.z);
}

// Works in two passes: the first assigns each wall to the nearest existing group or founds one,
// the second averages the planes. The outcome depends on the order of Walls, because groups are
// founded as walls arrive and a group's cell stays where its founder put it.
void GroupSurfacesByPlane(const std::vector<int32_t>& Walls, const std::vector<TNormArr>& Norms,
                          const std::vector<float>& Areas, double Tolerance,
                          std::vector<int32_t>& Groups, TPlaneGroupPlanes& GroupPlanes) {
  // Written as a negation so that a NaN tolerance is refused too; KeyOf divides by this value.
  if (!(Tolerance > 0)) throw Exception("The plane tolerance must be positive");
  Groups.assign(Walls.size(), 0);
  GroupPlanes.clear();
  std::vector<TGroup> GroupList;
  TCellMap Cells;
  Cells.reserve(Walls.size());

  for (size_t I = 0; I < Walls.size(); ++I) {
    const int32_t Wall = Walls[I];
    const TNormArr& Plane = WallEntry(Norms, Wall, "the wall planes");
    const double Area = WallEntry(Areas, Wall, "the wall areas");
    if (!IsFinitePlane(Plane)) {
      // No plane to compare: a group of its own, which no other wall can find.
      GroupList.push_back({Plane, Area, {I}});
      Groups[I] = static_cast<int32_t>(GroupList.size());
      continue;
    }
    const TNormArrInt Key{KeyOf(Plane.A_, Tolerance), KeyOf(Plane.B_, Tolerance),
                          KeyOf(Plane.C_, Tolerance), KeyOf(Plane.D_, Tolerance)};
    int32_t Group = FindNearGroup(Cells, GroupList, Key, Plane);
    TNormArr Facing = Plane;
    if (Group == 0) {
      // The negated key can lie one cell beside the key of the negated plane: 0.025 at tolerance
      // 0.01 has key 2, so -2 here, while floor(-2.5) is -3. The search one cell to each side
      // still reaches it.
      const TNormArrInt Flipped{-Key.A_, -Key.B_, -Key.C_, -Key.D_};
      Facing = Negated(Plane);
      // The minus sign records that the wall faces against the group; a result of 0 stays 0 and
      // leads to a new group below.
      Group = -FindNearGroup(Cells, GroupList, Flipped, Facing);
    }
    if (Group == 0) {
      // Members starts empty because the code after this block adds the wall, for new and existing
      // groups alike.
      GroupList.push_back({Plane, Area, {}});
      Group = static_cast<int32_t>(GroupList.size());
      Cells.emplace(Key, Group);
    }
    TGroup& G = GroupList[static_cast<size_t>(std::abs(Group) - 1)];
    G.Members.push_back(I);
    // The group's plane follows its largest wall, turned to the group's facing, so that later
    // walls are compared with the most significant one. On equal areas the earlier wall stays.
    if (Area > G.Area) {
      G.Area = Area;
      G.Plane = Facing;
    }
    Groups[I] = Group;
  }

  for (size_t GroupIndex = 0; GroupIndex < GroupList.size(); ++GroupIndex) {
    const TGroup& G = GroupList[GroupIndex];
    float A = 0, B = 0, C = 0, D = 0, Sum = 0;
    for (size_t I : G.Members) {
      const TNormArr& P = Norms[static_cast<size_t>(Walls[I])];
      // A wall facing against the group is flipped before averaging, otherwise opposite normals
      // would cancel. With areas 3 and 1 and D_ of 2 and -2.02, the second one flipped, the mean
      // is (6 + 2.02) / 4 = 2.005.
      const float S = Groups[I] < 0 ? -1.0f : 1.0f;
      const float W = Areas[static_cast<size_t>(Walls[I])];
      A += S * W * static_cast<float>(P.A_);
      B += S * W * static_cast<float>(P.B_);
      C += S * W * static_cast<float>(P.C_);
      D += S * W * static_cast<float>(P.D_);
      Sum += W;
    }
    TNormArrSingle Mean;
    if (Sum > 0) {
      Mean = {A / Sum, B / Sum, C / Sum, D / Sum};
      // The mean of slightly different unit normals is shorter than 1. D_ is divided by the same
      // length as the normal, since scaling only the normal would move the plane.
      const float Length = std::sqrt(Mean.A_ * Mean.A_ + Mean.B_ * Mean.B_ + Mean.C_ * Mean.C_);
      if (Length > 0) Mean = {Mean.A_ / Length, Mean.B_ / Length, Mean.C_ / Length, Mean.D_ / Length};
    } else {
      // Walls without area give no weights: the group keeps the plane of its first member.
      Mean = {static_cast<float>(G.Plane.A_), static_cast<float>(G.Plane.B_),
              static_cast<float>(G.Plane.C_), static_cast<float>(G.Plane.D_)};
    }
    GroupPlanes[static_cast<int32_t>(GroupIndex) + 1] = Mean;
  }
}

bool IsPointInsideSegment(const TSPt3D& A, const TSPt3D& B, const TSPt3D& Q, float& Distance,
                          float Tolerance) {
  // Set before the early return, so a point beyond the ends of the segment leaves -1.
  Distance = -1;
  const TSPt3D V = B - A;
  const TSPt3D W = Q - A;
  // The projection of Q onto the edge, times the edge length: 0 at A and LengthSquared at B. For
  // an edge from 0 to 2 on the x axis and Q at x = 0.5, a is 1 out of 4. The margins keep out the
  // end points themselves and also refuse an edge of zero length, where a is 0.
  const float a = W.x * V.x + W.y * V.y + W.z * V.z;
  const float LengthSquared = V.x * V.x + V.y * V.y + V.z * V.z;
  if (a < 0.00001f || a > LengthSquared - 0.00001f) return false;
  float D = DistanceToLine(Q, A, B);
  // A negative result gives no usable distance, so the distance to the middle of the edge takes
  // its place.
  if (D < 0) D = DistanceS(Q, (A + B) * 0.5f);
  Distance = D;
  return D < Tolerance;
}

// Runs passes until one finds nothing, because an inserted corner splits an edge and so creates a
// new shared corner from which further points can be found. It ends because each found corner goes
// into the wall's CornerSet or Rejected list, and both are excluded from later tests.
void AttachCornersOnListOfSurfaces(const std::vector<int32_t>& Walls) {
  if (Walls.size() < 2) return;
  std::vector<TGroupWall> Group(Walls.size());
  for (size_t I = 0; I < Walls.size(); ++I) {
    TGroupWall& G = Group[I];
    G.Wall = Walls[I];
    G.CornerSet = WallEntry(WallCornerNumbers, G.Wall, "the wall corner lists");
    std::sort(G.CornerSet.begin(), G.CornerSet.end());
    G.CornerSet.erase(std::unique(G.CornerSet.begin(), G.CornerSet.end()), G.CornerSet.end());
    // Called only for its exception: all corner numbers are checked before the first list is
    // changed.
    for (int32_t C : G.CornerSet) CornerAt(C);
  }

  std::vector<TEdgeAtCorner> Ends;
  for (;;) {
    // Every edge end at every corner, grouped by corner.
    Ends.clear();
    for (size_t I = 0; I < Group.size(); ++I) {
      const TWallCornerNumbers& Numbers = WallCornerNumbers[static_cast<size_t>(Group[I].Wall)];
      const int32_t n = static_cast<int32_t>(Numbers.size());
      for (int32_t e = 0; e < n; ++e) {
        const int32_t s = Numbers[static_cast<size_t>(e)];
        const int32_t t = Numbers[static_cast<size_t>((e + 1) % n)];
        Ends.push_back({s, static_cast<int32_t>(I), e, t});
        Ends.push_back({t, static_cast<int32_t>(I), e, s});
      }
    }
    // Brings the ends at one corner together. Wall and edge break ties, so the order of discovery
    // does not depend on the sort algorithm.
    std::sort(Ends.begin(), Ends.end(), [](const TEdgeAtCorner& X, const TEdgeAtCorner& Y) {
      if (X.Corner != Y.Corner) return X.Corner < Y.Corner;
      if (X.Wall != Y.Wall) return X.Wall < Y.Wall;
      return X.Edge < Y.Edge;
    });

    bool FoundPoint = false;
    // Tests corner P on edge Edge of group wall W; a corner is recorded once per edge and pass.
    const auto TryAttach = [&](int32_t P, int32_t W, int32_t Edge) {
      TGroupWall& G = Group[static_cast<size_t>(W)];
      // A wall must not receive a corner twice, nor one already rejected as ambiguous.
      if (SortedContains(G.CornerSet, P) || SortedContains(G.Rejected, P)) return;
      const TWallCornerNumbers& Numbers = WallCornerNumbers[static_cast<size_t>(G.Wall)];
      const size_t n = Numbers.size();
      const TSPt3D& First = CornerAt(Numbers[static_cast<size_t>(Edge)]);
      const TSPt3D& Second = CornerAt(Numbers[(static_cast<size_t>(Edge) + 1) % n]);
      TAttachablePoint Point{P, CornerAt(P), 0};
      float Distance = 0;
      if (!IsPointInsideSegment(First, Second, Point.pt, Distance, AttachTolerance)) return;
      // Looked up only after the point has passed the test: operator[] creates the entry, and an
      // empty Found later means that the wall has nothing to insert.
      std::vector<TAttachablePoint>& OnEdge = G.Found[Edge];
      for (const TAttachablePoint& Known : OnEdge)
        if (Known.cornerNo == P) return;
      Point.getDist(First);
      OnEdge.push_back(Point);
      FoundPoint = true;
    };

    for (size_t Start = 0; Start < Ends.size();) {
      size_t Stop = Start;
      while (Stop < Ends.size() && Ends[Stop].Corner == Ends[Start].Corner) ++Stop;
      // Tries the far end of each edge on the other wall's edge. If one wall has edge 1-3 and
      // another has 1-2 with corner 2 on that line, corner 2 goes into edge 1-3. The lists stay
      // unchanged during this loop, so the edge numbers in Ends remain valid.
      for (size_t y = Start; y < Stop; ++y)
        for (size_t u = y + 1; u < Stop; ++u) {
          const TEdgeAtCorner& Y = Ends[y];
          const TEdgeAtCorner& U = Ends[u];
          if (Y.Wall == U.Wall) continue;
          TryAttach(Y.OtherEnd, U.Wall, U.Edge);
          TryAttach(U.OtherEnd, Y.Wall, Y.Edge);
        }
      Start = Stop;
    }
    if (!FoundPoint) break;

    for (TGroupWall& G : Group) {
      if (G.Found.empty()) continue;
      // A corner inside two edges of the wall cannot belong to both: it is left out for good.
      std::unordered_map<int32_t, int32_t> EdgeOfCorner;
      std::vector<int32_t> Twice;
      for (const auto& [Edge, Points] : G.Found)
        for (const TAttachablePoint& P : Points) {
          const auto [It, New] = EdgeOfCorner.emplace(P.cornerNo, Edge);
          if (!New && It->second != Edge) Twice.push_back(P.cornerNo);
        }
      // All rejections are recorded before any insertion, so that such a corner is dropped from
      // both edges and not just from the second.
      for (int32_t C : Twice) SortedInsert(G.Rejected, C);

      TWallCornerNumbers& Numbers = WallCornerNumbers[static_cast<size_t>(G.Wall)];
      // From the last edge to the first, so that the positions of the others stay valid.
      for (auto It = G.Found.rbegin(); It != G.Found.rend(); ++It) {
        std::vector<TAttachablePoint>& Points = It->second;
        std::stable_sort(Points.begin(), Points.end(),
                         [](const TAttachablePoint& A, const TAttachablePoint& B) {
                           return A.dist < B.dist;
                         });
        std::vector<int32_t> Insert;
        for (const TAttachablePoint& P : Points)
          if (!SortedContains(G.Rejected, P.cornerNo)) Insert.push_back(P.cornerNo);
        // New corners go right after the edge's first corner, nearest first: 2 found in edge 0 of
        // 1 3 5 gives 1 2 3 5. For the last edge the position is the end of the list.
        Numbers.insert(Numbers.begin() + It->first + 1, Insert.begin(), Insert.end());
        for (int32_t C : Insert) SortedInsert(G.CornerSet, C);
      }
      // The edge numbers used as keys are out of date once corners are inserted; the next pass
      // collects afresh.
      G.Found.clear();
    }
  }
}

void AttachCornersOnPlaneGroups(const std::vector<int32_t>& WallRelaxedIntPlanes) {
  // The absolute value brings together walls that face either way, since they lie in the same
  // plane. The index into the input is the wall number.
  std::map<int32_t, std::vector<int32_t>> Members;
  for (size_t Wall = 0; Wall < WallRelaxedIntPlanes.size(); ++Wall)
    Members[std::abs(WallRelaxedIntPlanes[Wall])].push_back(static_cast<int32_t>(Wall));
  for (const auto& [Group, Walls] : Members)
    if (Walls.size() >= 2) AttachCornersOnListOfSurfaces(Walls);
}

}  // namespace telvo
