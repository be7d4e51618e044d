// The wall-to-wall connection graph: shared edges between walls, clusters of coplanar walls of
// one material, their outlines and dimensions, and the per-band weights of the room.

#include "geometry/WallGraph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <string>
#include <utility>

#include "core/Exceptions.h"
#include "geometry/PlaneGroups.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/WallTests.h"

namespace telvo {

namespace {

// Planes that agree this closely are one plane to the graph.
constexpr double PlaneTolerance = 0.001;

size_t WallCountOfModel() {
  if (RoomData == nullptr) throw Exception("The room model is not ready for its wall graph");
  return static_cast<size_t>(std::max(RoomData->LastWallIndex + 1, 0));
}

template <typename T>
void RequireWalls(const std::vector<T>& Array, size_t Walls, const char* Name) {
  // Longer arrays pass; just the size is checked, not whether the entries were filled in.
  if (Array.size() < Walls)
    throw Exception(std::string("The room model has no ") + Name + " for every wall");
}

const TSPt3D& CornerAt(int32_t Corner) {
  // The sign is tested first because a negative number cast to size_t would turn into a large
  // index.
  if (Corner < 0 || static_cast<size_t>(Corner) >= Corners.size())
    throw Exception("Corner " + std::to_string(Corner) + " is not in the room model");
  return Corners[static_cast<size_t>(Corner)];
}

// One corner of wall W at position p that wall X also has, at position q.
struct TContact {
  int32_t W, X, p, q;
};

// The shared edges of W with X from the corners they share (sorted by W's position): for each
// edge i of W whose two ends both lie on X next to each other, X's edge between them.
std::vector<TEdgesNoInContact> SharedEdges(const TContact* First, const TContact* Last,
                                           int32_t WallCorners, int32_t ContactedCorners) {
  std::vector<TEdgesNoInContact> Edges;
  const int32_t LastOfX = ContactedCorners - 1;
  // Finds the contacts at one position of W by binary search. This works because the range holds a
  // single pair of walls, sorted by p. A position that X does not touch gives an empty range.
  const auto AtPosition = [First, Last](int32_t p) {
    const TContact* Lo = std::lower_bound(
        First, Last, p, [](const TContact& C, int32_t Value) { return C.p < Value; });
    const TContact* Hi = std::upper_bound(
        Lo, Last, p, [](int32_t Value, const TContact& C) { return Value < C.p; });
    return std::make_pair(Lo, Hi);
  };
  for (const TContact* S = First; S != Last;) {
    const int32_t i = S->p;
    const auto [SLo, SHi] = AtPosition(i);
    // The modulo closes the polygon: in a wall of 4 corners, edge 3 runs from position 3 back to
    // 0. Both ends are ranges, not single contacts, because X may list the same corner at more
    // than one position.
    const auto [ELo, EHi] = AtPosition((i + 1) % WallCorners);
    for (const TContact* s = SLo; s != SHi; ++s)
      for (const TContact* e = ELo; e != EHi; ++e) {
        // An edge of X carries the number of its starting position, whichever way W walks along
        // it. Positions 2 then 1 give edge 1, as do 1 then 2. In a wall of 4 corners the pair 0
        // and 3 is the closing edge, number 3, in either order; 0 and 2 are not neighbours and
        // give none.
        const int32_t d = s->q, f = e->q;
        int32_t Edge = -1;
        if (f + 1 == d)
          Edge = f;
        else if (d + 1 == f)
          Edge = d;
        else if (d == 0 && f == LastOfX)
          Edge = f;
        else if (f == 0 && d == LastOfX)
          Edge = d;
        if (Edge >= 0) Edges.push_back({Edge, i, false, std::nullopt});
      }
    S = SHi;
  }
  return Edges;
}

void AddContactedWall(TSurfConnections& Item, int32_t Wall, std::vector<TEdgesNoInContact> Edges) {
  // The index is the list's size before the push, so the dictionary and both lists stay in step.
  // Each wall may be added just once, since emplace keeps the first index.
  Item.DictOfContactedWalls.emplace(Wall, static_cast<int32_t>(Item.ListOfContactedWalls.size()));
  Item.ListOfContactedWalls.push_back(Wall);
  Item.ListOfEdgesNoInContact.push_back(std::move(Edges));
}

// An opaque wall along a shared edge separates the two walls there.
void MarkEdgesBlockedByThirdWalls(TWToW& Graph, int32_t W) {
  TSurfConnections& Item = Graph.Item[static_cast<size_t>(W)];
  const size_t Count = Item.ListOfContactedWalls.size();

  // The opaque contacted walls by W's edge number: (index of the wall, the wall's own edge), in
  // the order of the contacted walls and of their edges.
  std::map<int32_t, std::vector<std::pair<size_t, int32_t>>> OpaqueAtEdge;
  for (size_t t = 0; t < Count; ++t) {
    const size_t T = static_cast<size_t>(Item.ListOfContactedWalls[t]);
    // A wall counts as opaque only if both tests agree: its material is not the transparent one
    // and its transparency is exactly 0. Others never enter the map and so block nothing.
    if (WallMaterials[T] == TransparentMaterial || WallTransparencies[T] != 0) continue;
    for (const TEdgesNoInContact& E : Item.ListOfEdgesNoInContact[t])
      OpaqueAtEdge[E.CurrentWallEdgeNo].push_back({t, E.ContactedWallEdgeNo});
  }

  for (size_t k = 0; k < Count; ++k) {
    const int32_t X = Item.ListOfContactedWalls[k];
    std::vector<TEdgesNoInContact>& Edges = Item.ListOfEdgesNoInContact[k];
    if (X < W) {
      // The pair was marked from X's side; W's edges stand in the same order there.
      const TSurfConnections& Other = Graph.Item[static_cast<size_t>(X)];
      const int32_t j = Other.IndexOf(W);
      if (j < 0) continue;
      const std::vector<TEdgesNoInContact>& Mirror =
          Other.ListOfEdgesNoInContact[static_cast<size_t>(j)];
      for (size_t e = 0; e < Edges.size() && e < Mirror.size(); ++e) {
        // The result can be copied as it stands, because a blocking entry names the third wall and
        // that wall's own edge, which read the same from either side of the pair.
        Edges[e].isEdgeBlockedBy3rdWall = Mirror[e].isEdgeBlockedBy3rdWall;
        Edges[e].ListOfBlockingWallAndEdgeNo = Mirror[e].ListOfBlockingWallAndEdgeNo;
      }
      continue;
    }
    for (TEdgesNoInContact& E : Edges) {
      const auto It = OpaqueAtEdge.find(E.CurrentWallEdgeNo);
      if (It == OpaqueAtEdge.end()) continue;
      std::vector<TWallAndEdgeNo> Blocking;
      // Count is one past the last valid index, so it matches no wall on the first pass.
      // Remembering a single index is enough to drop repeats, since the entries of one wall stand
      // together in the map's lists.
      size_t Previous = Count;
      for (const auto& [t, TheirEdge] : It->second) {
        // The wall at k cannot block its own contact. If opaque walls 1, 2 and 3 meet wall 0 along
        // one edge, the contact of 0 with 1 is blocked by 2 and 3; with wall 1 alone there,
        // nothing blocks it.
        if (t == k || t == Previous) continue;  // the first such edge of each wall only
        Previous = t;
        Blocking.push_back({Item.ListOfContactedWalls[t], TheirEdge});
      }
      if (!Blocking.empty()) {
        E.isEdgeBlockedBy3rdWall = true;
        E.ListOfBlockingWallAndEdgeNo = std::move(Blocking);
      }
    }
  }
}

// Tells whether W and its k-th contacted wall belong to one surface; k indexes W's contact lists
// and is not a wall number. The coplanar flags and edge marks must both be filled in by then.
bool Joinable(const TWToW& Graph, int32_t W, size_t k) {
  const TSurfConnections& Item = Graph.Item[static_cast<size_t>(W)];
  const int32_t X = Item.ListOfContactedWalls[k];
  return Item.isCoplanarToCurrentWall[k] &&
         WallMaterials[static_cast<size_t>(W)] == WallMaterials[static_cast<size_t>(X)] &&
         HasUnblockedSharedEdge(Graph, W, X);
}

}  // namespace

// ---- the graph -------------------------------------------------------------------------------

int32_t TSurfConnections::IndexOf(int32_t Wall) const {
  const auto It = DictOfContactedWalls.find(Wall);
  return It == DictOfContactedWalls.end() ? -1 : It->second;
}

TWToW::TWToW() : TWToW(static_cast<int32_t>(WallCountOfModel())) {}

TWToW::TWToW(int32_t WallCount) : Item(static_cast<size_t>(std::max(WallCount, 0))) {
  for (size_t W = 0; W < Item.size(); ++W) Item[W].CurrentWall = static_cast<int32_t>(W);
}

// Walls and positions are visited in ascending order, so each corner's occurrences come out
// sorted. Corner 7 at position 0 of wall 2 and position 3 of wall 5 yields {2, 0}, {5, 3}. The
// result is a snapshot: corner lists changed later need a new dictionary.
std::unique_ptr<TCornerToWallDictionary> BuildCornerToWallDictionary() {
  const size_t Walls = WallCountOfModel();
  RequireWalls(WallCornerNumbers, Walls, "corner list");
  auto Dict = std::make_unique<TCornerToWallDictionary>();
  for (size_t W = 0; W < Walls; ++W) {
    const TWallCornerNumbers& Numbers = WallCornerNumbers[W];
    for (size_t p = 0; p < Numbers.size(); ++p)
      (*Dict)[Numbers[p]].push_back({static_cast<int32_t>(W), static_cast<int32_t>(p)});
  }
  return Dict;
}

// Works in stages that depend on each other: corner contacts, shared edges, coplanar flags, then
// blocked edges. Run it on a newly made graph, because contacts are appended to the lists already
// in Item.
void TWToW::construct(const std::vector<int32_t>& WallRelaxedIntPlanes,
                      const TCornerToWallDictionary& DictCornerTelvoNumbersToWallAndCorner) {
  const size_t Walls = Item.size();
  RequireWalls(WallCornerNumbers, Walls, "corner list");
  RequireWalls(WallRelaxedIntPlanes, Walls, "plane group");
  RequireWalls(WallMaterials, Walls, "material");
  RequireWalls(WallTransparencies, Walls, "transparency");

  // Every pair of occurrences of one corner in two different walls, seen from both walls.
  std::vector<TContact> Contacts;
  for (const auto& [Corner, Occurrences] : DictCornerTelvoNumbersToWallAndCorner)
    for (const TWallAndCornerNo& A : Occurrences)
      for (const TWallAndCornerNo& B : Occurrences)
        if (A.WallNo != B.WallNo) {
          // Checking A alone is enough, since both loops cover the same list and every B also
          // takes its turn as A. A corner held once by each of 3 walls gives 3 * 2 = 6 contacts.
          if (A.WallNo < 0 || static_cast<size_t>(A.WallNo) >= Walls)
            throw Exception("Wall " + std::to_string(A.WallNo) + " is not in the wall graph");
          Contacts.push_back({A.WallNo, B.WallNo, A.CornerNo, B.CornerNo});
        }
  // The dictionary has no defined order, so sorting makes the graph repeatable. It also gathers
  // each pair of walls into one run, puts the run of the lower wall first, and gives SharedEdges
  // the order by p that its search needs.
  std::sort(Contacts.begin(), Contacts.end(), [](const TContact& A, const TContact& B) {
    if (A.W != B.W) return A.W < B.W;
    if (A.X != B.X) return A.X < B.X;
    if (A.p != B.p) return A.p < B.p;
    return A.q < B.q;
  });

  // Shared edges, found from the lower-numbered wall of each pair and mirrored to the other.
  for (size_t Start = 0; Start < Contacts.size();) {
    size_t Stop = Start;
    while (Stop < Contacts.size() && Contacts[Stop].W == Contacts[Start].W &&
           Contacts[Stop].X == Contacts[Start].X)
      ++Stop;
    const int32_t W = Contacts[Start].W, X = Contacts[Start].X;
    TSurfConnections& Current = Item[static_cast<size_t>(W)];
    // An edge has two ends, so a pair with a single common corner cannot share one.
    if (Stop - Start >= 2) {
      if (W < X) {
        std::vector<TEdgesNoInContact> Edges = SharedEdges(
            Contacts.data() + Start, Contacts.data() + Stop,
            static_cast<int32_t>(WallCornerNumbers[static_cast<size_t>(W)].size()),
            static_cast<int32_t>(WallCornerNumbers[static_cast<size_t>(X)].size()));
        if (!Edges.empty()) AddContactedWall(Current, X, std::move(Edges));
      } else {
        // The run for X and W came earlier, as X is the lower number and the contacts are sorted
        // by W. If it found no edge, IndexOf gives -1 and this side stays empty too, which keeps
        // the graph symmetric.
        const TSurfConnections& Other = Item[static_cast<size_t>(X)];
        const int32_t j = Other.IndexOf(W);
        if (j >= 0) {
          std::vector<TEdgesNoInContact> Edges;
          for (const TEdgesNoInContact& E : Other.ListOfEdgesNoInContact[static_cast<size_t>(j)])
            Edges.push_back({E.CurrentWallEdgeNo, E.ContactedWallEdgeNo, false, std::nullopt});
          AddContactedWall(Current, X, std::move(Edges));
        }
      }
    }
    Start = Stop;
  }

  for (size_t W = 0; W < Walls; ++W) {
    TSurfConnections& Current = Item[W];
    Current.isCoplanarToCurrentWall.clear();
    for (int32_t X : Current.ListOfContactedWalls)
      Current.isCoplanarToCurrentWall.push_back(
          std::abs(WallRelaxedIntPlanes[W]) ==
          std::abs(WallRelaxedIntPlanes[static_cast<size_t>(X)]));
  }

  // Must come last and in ascending order, as each call reads complete contact lists and the marks
  // of lower-numbered walls.
  for (size_t W = 0; W < Walls; ++W) MarkEdgesBlockedByThirdWalls(*this, static_cast<int32_t>(W));
}

bool HasUnblockedSharedEdge(const TWToW& Graph, int32_t Wall, int32_t ContactedWall) {
  // An unknown wall or a pair without contact answers false, so callers need not check first.
  if (Wall < 0 || static_cast<size_t>(Wall) >= Graph.Item.size()) return false;
  const TSurfConnections& Item = Graph.Item[static_cast<size_t>(Wall)];
  const int32_t k = Item.IndexOf(ContactedWall);
  if (k < 0) return false;
  for (const TEdgesNoInContact& E : Item.ListOfEdgesNoInContact[static_cast<size_t>(k)])
    if (!E.isEdgeBlockedBy3rdWall) return true;
  return false;
}

// Grows each cluster from the lowest wall not yet taken that has a joinable neighbour. Walls
// without one get no cluster and stay out of WallToCluster, which later code uses to tell them
// apart. Although const for the graph, the method writes the global WallToWallAreas.
void TWToW::FindSurfaceClusters(TClusterList& Clusters, TWallToCluster& WallToCluster) const {
  const size_t Walls = Item.size();
  RequireWalls(WallAreas, Walls, "area");
  Clusters.clear();
  WallToCluster.clear();
  std::vector<int32_t> ClusterOf(Walls, -1);
  for (size_t W = 0; W < Walls; ++W) {
    if (ClusterOf[W] >= 0) continue;
    const TSurfConnections& Current = Item[W];
    int32_t Partner = -1;
    for (size_t k = 0; k < Current.ListOfContactedWalls.size(); ++k) {
      const int32_t X = Current.ListOfContactedWalls[k];
      if (ClusterOf[static_cast<size_t>(X)] < 0 && Joinable(*this, static_cast<int32_t>(W), k)) {
        Partner = X;
        break;
      }
    }
    if (Partner < 0) continue;

    const int32_t Cluster = static_cast<int32_t>(Clusters.size());
    Clusters.push_back({static_cast<int32_t>(W), Partner});
    // Walls are marked the moment they join, before their own neighbours are searched, so none can
    // enter the list twice.
    ClusterOf[W] = ClusterOf[static_cast<size_t>(Partner)] = Cluster;
    // Breadth first: the members in the order they joined.
    for (size_t m = 0; m < Clusters.back().size(); ++m) {
      // Copied by value, because the push_back below may move the list's storage. The loop rereads
      // the size and so also visits walls added on the way.
      const int32_t Member = Clusters.back()[m];
      const TSurfConnections& Connections = Item[static_cast<size_t>(Member)];
      for (size_t k = 0; k < Connections.ListOfContactedWalls.size(); ++k) {
        const int32_t Y = Connections.ListOfContactedWalls[k];
        if (ClusterOf[static_cast<size_t>(Y)] >= 0 || !Joinable(*this, Member, k)) continue;
        ClusterOf[static_cast<size_t>(Y)] = Cluster;
        Clusters.back().push_back(Y);
      }
    }
  }

  if (WallToWallAreas.size() < Walls) WallToWallAreas.resize(Walls);
  // Every wall starts with its own area; members of a cluster then all receive the sum. Members of
  // 2, 3 and 5 each get 10.
  for (size_t W = 0; W < Walls; ++W) WallToWallAreas[W] = WallAreas[W];
  for (size_t c = 0; c < Clusters.size(); ++c) {
    double Area = 0;
    for (int32_t Member : Clusters[c]) {
      Area += WallAreas[static_cast<size_t>(Member)];
      WallToCluster[Member] = static_cast<int32_t>(c);
    }
    for (int32_t Member : Clusters[c]) WallToWallAreas[static_cast<size_t>(Member)] =
        static_cast<float>(Area);
  }
}

float ClusterBoundary(int32_t ClusterNo, const TWToW& Graph, const TClusterList& Clusters,
                      const TWallToCluster& WallToCluster) {
  if (ClusterNo < 0 || static_cast<size_t>(ClusterNo) >= Clusters.size() ||
      static_cast<size_t>(ClusterNo) >= WallPairLists.size())
    throw Exception("Cluster " + std::to_string(ClusterNo) + " is not in the wall graph");
  const auto InCluster = [&](int32_t Wall) {
    const auto It = WallToCluster.find(Wall);
    return It != WallToCluster.end() && It->second == ClusterNo;
  };

  // A pair met twice (an edge walked both ways) is no part of the outline.
  std::set<std::pair<int32_t, int32_t>> Outline;
  for (int32_t Member : Clusters[static_cast<size_t>(ClusterNo)]) {
    const TSurfConnections& Item = Graph.Item[static_cast<size_t>(Member)];
    // Edges between two members are left out even when a third wall blocks them, because only
    // membership is tested here. The edges are numbered for this member, so the set is built anew
    // for each one.
    std::set<int32_t> Internal;
    for (size_t k = 0; k < Item.ListOfContactedWalls.size(); ++k)
      if (InCluster(Item.ListOfContactedWalls[k]))
        for (const TEdgesNoInContact& E : Item.ListOfEdgesNoInContact[k])
          Internal.insert(E.CurrentWallEdgeNo);
    const TWallCornerNumbers& Numbers = WallCornerNumbers[static_cast<size_t>(Member)];
    const size_t n = Numbers.size();
    for (size_t i = 0; i < n; ++i) {
      if (Internal.contains(static_cast<int32_t>(i))) continue;
      const int32_t a = Numbers[i], b = Numbers[(i + 1) % n];
      // Ordering the two corners makes the direction of travel irrelevant: 4 to 9 and 9 to 4 both
      // become {4, 9}, and the second meeting removes the pair. This catches common edges that the
      // contact lists do not hold.
      const std::pair<int32_t, int32_t> Pair{std::min(a, b), std::max(a, b)};
      if (!Outline.insert(Pair).second) Outline.erase(Pair);
    }
  }

  float Perimeter = 0;
  TCornerPairList& Pairs = WallPairLists[static_cast<size_t>(ClusterNo)];
  // The set yields pairs by corner number, not as a walk around the outline, so neighbouring
  // entries need not connect.
  for (const auto& [First, Second] : Outline) {
    Perimeter += DistanceS(CornerAt(First), CornerAt(Second));
    Pairs.push_back({First, Second});
  }
  return Perimeter;
}

void TWToW::ComputeWallDimensions(const TClusterList& Clusters,
                                  const TWallToCluster& WallToCluster) const {
  const size_t Walls = Item.size();
  RequireWalls(WallNorms, Walls, "plane");
  RequireWalls(WallPrincipalDirections, Walls, "principal direction");
  RequireWalls(WallToWallAreas, Walls, "cluster area");
  if (WallWidths.size() < Walls) WallWidths.resize(Walls);
  if (WallLengths.size() < Walls) WallLengths.resize(Walls);
  if (WallFourAreaByPerimeter.size() < Walls) WallFourAreaByPerimeter.resize(Walls);

  struct TDimensions {
    bool Done = false;
    float Width = 0, Length = 0, FourAreaByPerimeter = 0;
  };
  std::vector<TDimensions> OfCluster(Clusters.size());

  for (size_t W = 0; W < Walls; ++W) {
    const int32_t Wall = static_cast<int32_t>(W);
    const auto It = WallToCluster.find(Wall);
    if (It == WallToCluster.end()) {
      // A wall outside any cluster is measured alone; the rest of the loop handles shared
      // surfaces.
      GetWallDimensions(Wall, WallWidths[W], WallLengths[W], WallFourAreaByPerimeter[W]);
      continue;
    }
    TDimensions& D = OfCluster[static_cast<size_t>(It->second)];
    // The lowest-numbered member computes the dimensions and the others reuse them. This also
    // matters for WallPairLists, since a second ClusterBoundary call would append the same outline
    // again.
    if (!D.Done) {
      D.Done = true;
      double Min[3] = {1e30, 1e30, 1e30}, Max[3] = {-1e30, -1e30, -1e30};
      for (int32_t Member : Clusters[static_cast<size_t>(It->second)])
        for (int32_t Corner : WallCornerNumbers[static_cast<size_t>(Member)]) {
          const TSPt3D& P = CornerAt(Corner);
          const double V[3] = {P.x, P.y, P.z};
          for (int a = 0; a < 3; ++a) {
            Min[a] = std::min(Min[a], V[a]);
            Max[a] = std::max(Max[a], V[a]);
          }
        }
      const double Perimeter = ClusterBoundary(It->second, *this, Clusters, WallToCluster);
      const double Area = WallToWallAreas[W];
      // Four times area over perimeter: a 6 by 2 rectangle gives 4 * 12 / 16 = 3, and a square
      // gives its own side.
      const double F = Perimeter > 0 ? 4 * Area / Perimeter : 0.0;

      const TNormArr& N = WallNorms[W];
      const double n[3] = {N.A_, N.B_, N.C_};
      const int32_t Direction = WallPrincipalDirections[W];
      // p is the principal axis as a zero-based index, q and r the other two. The normal's
      // component along p is the largest, so the divisors below stay above zero for any real
      // plane.
      const int p = Direction == 1 ? 0 : (Direction == 2 ? 1 : 2);
      const int q = p == 0 ? 1 : 0;
      const int r = p == 2 ? 1 : 2;
      const double Extent[3] = {Max[0] - Min[0], Max[1] - Min[1], Max[2] - Min[2]};
      // Turns the box extent along an axis into a length measured within the sloping plane. For a
      // normal of (0, 0.707, 0.707) with extents 4 in x and 3 in z, d1 is 4 / 1 = 4 and d2 is 3 /
      // 0.707 = 4.24.
      const double d1 = Extent[q] / std::sqrt(n[p] * n[p] + n[r] * n[r]);
      const double d2 = Extent[r] / std::sqrt(n[p] * n[p] + n[q] * n[q]);
      const double Larger = std::max(d1, d2);
      // A cluster without extent across its plane takes the width its perimeter gives.
      double Width = Larger > 0 ? Area / Larger : F;
      // A plain rectangle is never cut here, as its short side cannot exceed F. The cap takes
      // effect for outlines whose perimeter is long for their area, and gives 0 when there is no
      // perimeter.
      if (Width > F) Width = F;
      D.Width = static_cast<float>(Width);
      D.FourAreaByPerimeter = static_cast<float>(F);
      // Length follows from the area, so width times length still gives the area after the cap. A
      // width near zero would blow up the division, so the side of a square of equal area is used
      // instead.
      D.Length = D.Width >= 0.00001f ? static_cast<float>(Area / D.Width)
                                     : static_cast<float>(std::sqrt(Area));
    }
    WallWidths[W] = D.Width;
    WallLengths[W] = D.Length;
    WallFourAreaByPerimeter[W] = D.FourAreaByPerimeter;
  }
}

// ---- the build -------------------------------------------------------------------------------

void BuildWallToWallConnections() {
  // All inputs are checked before the first step that changes the model, so a short array raises
  // its exception with the corner lists and earlier outputs intact.
  const size_t Walls = WallCountOfModel();
  RequireWalls(WallCornerNumbers, Walls, "corner list");
  RequireWalls(WallNorms, Walls, "plane");
  RequireWalls(WallAreas, Walls, "area");
  RequireWalls(WallBoxes, Walls, "box");
  RequireWalls(WallPrincipalDirections, Walls, "principal direction");
  RequireWalls(WallMaterials, Walls, "material");
  RequireWalls(WallTransparencies, Walls, "transparency");

  std::vector<int32_t> AllWalls(Walls);
  for (size_t W = 0; W < Walls; ++W) AllWalls[W] = static_cast<int32_t>(W);
  std::vector<int32_t> WallRelaxedIntPlanes;
  TPlaneGroupPlanes GroupPlanes;
  GroupSurfacesByPlane(AllWalls, WallNorms, WallAreas, PlaneTolerance, WallRelaxedIntPlanes,
                       GroupPlanes);
  // Must precede the dictionary below, which records positions in the corner lists that this call
  // changes. Edges match only between neighbouring corners, so a corner lying midway along a
  // coplanar neighbour's edge has to be in that neighbour's list as well.
  AttachCornersOnPlaneGroups(WallRelaxedIntPlanes);

  TWToW Graph(static_cast<int32_t>(Walls));
  {
    // Needed only while the graph is built; the inner block frees it before the clusters are
    // formed.
    const std::unique_ptr<TCornerToWallDictionary> Dict = BuildCornerToWallDictionary();
    Graph.construct(WallRelaxedIntPlanes, *Dict);
  }
  TClusterList Clusters;
  TWallToCluster WallToCluster;
  Graph.FindSurfaceClusters(Clusters, WallToCluster);
  SurfaceClusters = WallToCluster;

  WallPairLists.clear();
  // Clearing first is essential: resize alone would keep old pairs, and ClusterBoundary appends to
  // what it finds. It also rejects a cluster number without a list here.
  WallPairLists.resize(Clusters.size());
  SetBandFractions();
  // Runs after the clusters are found, since it reads the summed areas that FindSurfaceClusters
  // leaves in WallToWallAreas.
  Graph.ComputeWallDimensions(Clusters, WallToCluster);
}

void FreeWallToWallData() {
  SurfaceClusters.clear();
  // Swapping with an empty temporary gives the memory back, whereas clear would keep a vector's
  // capacity. The map above releases its nodes on clear.
  std::vector<TCornerPairList>().swap(WallPairLists);
  std::vector<float>().swap(WallToWallAreas);
  std::vector<float>().swap(WallWidths);
  std::vector<float>().swap(WallLengths);
  std::vector<float>().swap(WallFourAreaByPerimeter);
}

}  // namespace telvo
