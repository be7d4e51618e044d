/*
 * Moves wall corners onto the planes of their walls and cuts self-crossing walls into simple
 * loops, working directly on the shared Corners and WallCornerNumbers. EliminateWarps runs the
 * whole sequence: merge coincident corners, relocate or split those off a plane, cut the
 * crossings, then drop corners that lie on top of each other. WallNorms must hold a plane for
 * every wall beforehand. Corners are only moved or appended and degenerate walls are emptied in
 * place, so existing corner and wall numbers stay valid throughout.
 */
#include "geometry/FlatModel.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "geometry/Crossings2D.h"
#include "geometry/HandyCornersDict.h"
#include "geometry/LoopSurfaces.h"
#include "geometry/PlaneGroups.h"
#include "room/RoomData.h"

namespace telvo {

namespace {

// Serves both as the margin for merging corners and as the largest distance at which a corner
// still counts as on a plane.
constexpr float OnPlaneTolerance = 0.00002f;

struct TD3 {
  double x = 0, y = 0, z = 0;
};
TD3 D3(const TSPt3D& P) { return {P.x, P.y, P.z}; }
TD3 Sub(const TD3& a, const TD3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TD3 CrossD(const TD3& a, const TD3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double LenD(const TD3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Drops the coordinate numbered Direction and keeps the other two in cyclic order (y z, z x, x y).
// LiftToPlane undoes this and depends on the same order.
TSPt2D Project(const TSPt3D& P, int32_t Direction) {
  if (Direction == 0) return TSPt2D{P.y, P.z};
  if (Direction == 1) return TSPt2D{P.z, P.x};
  return TSPt2D{P.x, P.y};
}

// Throws for a number outside Corners. The reference points into the vector, so it must not be
// used after a corner has been appended.
const TSPt3D& CornerAt(int32_t No) { return Corners.at(static_cast<std::size_t>(No)); }

// ---- the crossing repair ----

struct TRepairEdge {
  TEdge2D Edge;
  int32_t Principal = 0;  // 0: |dx| >= |dy|, 1: |dy| > |dx|
  // The line A x + B y + C = 0 through the edge, with (A, B) of length 1. All three stay 0 for an
  // edge of zero length.
  float A = 0, B = 0, C = 0;
};

TRepairEdge MakeEdge(const TSPt2D& P, const TSPt2D& Q) {
  TRepairEdge E;
  E.Edge.FirstPoint = P;
  E.Edge.SecondPoint = Q;
  const double dx = static_cast<double>(Q.x) - P.x, dy = static_cast<double>(Q.y) - P.y;
  // The longer extent decides which coordinate the line is later solved for, so that
  // IntersectEdgeLines divides by the larger of A and B.
  E.Principal = std::fabs(dy) > std::fabs(dx) ? 1 : 0;
  const double L = std::sqrt(dx * dx + dy * dy);
  if (L > 0) {
    E.A = static_cast<float>(-dy / L);
    E.B = static_cast<float>(dx / L);
    E.C = static_cast<float>((static_cast<double>(P.x) * Q.y - static_cast<double>(P.y) * Q.x) / L);
  }
  return E;
}

bool OnSegmentStrict2D(const TSPt2D& Pt, const TEdge2D& E) {
  // Copies: the packed points' fields may not be bound to references.
  const float ax = E.FirstPoint.x, ay = E.FirstPoint.y, bx = E.SecondPoint.x, by = E.SecondPoint.y;
  const float x = Pt.x, y = Pt.y;
  // An axis-parallel edge has no room strictly between its equal coordinates, so there the point
  // must match that coordinate exactly.
  const bool X = ax != bx ? (x > std::min(ax, bx) && x < std::max(ax, bx)) : x == ax;
  const bool Y = ay != by ? (y > std::min(ay, by) && y < std::max(ay, by)) : y == ay;
  return X && Y;
}

// Edges that only share an end never cross; an end of one inside the other does.
bool EdgesCrossInside2D(const TEdge2D& E1, const TEdge2D& E2) {
  const TSPt2D &p1 = E1.FirstPoint, &q1 = E1.SecondPoint, &p2 = E2.FirstPoint, &q2 = E2.SecondPoint;
  const int o1 = Orientation2D(p1, q1, p2), o2 = Orientation2D(p1, q1, q2);
  const int o3 = Orientation2D(p2, q2, p1), o4 = Orientation2D(p2, q2, q1);
  // Two edges sharing an end have a collinear end on both sides, which excludes them. With E1
  // (0,0)-(2,0) and E2 (1,0)-(1,1) only o1 is 2, so this touch inside E1 counts as a crossing.
  if (o1 != o2 && o3 != o4) return !((o1 == 2 || o2 == 2) && (o3 == 2 || o4 == 2));
  return (o1 == 2 && OnSegmentStrict2D(p2, E1)) || (o2 == 2 && OnSegmentStrict2D(q2, E1)) ||
         (o3 == 2 && OnSegmentStrict2D(p1, E2)) || (o4 == 2 && OnSegmentStrict2D(q1, E2));
}

// Each edge is tested on entry against those active at that moment, so a pair is examined only
// once, with the later edge first.
std::vector<TIntersection> FindSelfCrossings(const std::vector<TRepairEdge>& Edges) {
  struct TEnd {
    TSPt2D Pt;
    TEvent Event;
  };
  std::vector<TEnd> Ends;
  for (std::size_t i = 0; i < Edges.size(); ++i) {
    const TSPt2D &P = Edges[i].Edge.FirstPoint, &Q = Edges[i].Edge.SecondPoint;
    // On a vertical edge the lower end counts as left, so the edge enters before it leaves.
    const bool Left = P.x < Q.x || (P.x == Q.x && P.y <= Q.y);
    Ends.push_back({P, {static_cast<int32_t>(i), Left}});
    Ends.push_back({Q, {static_cast<int32_t>(i), !Left}});
  }
  std::stable_sort(Ends.begin(), Ends.end(), [](const TEnd& a, const TEnd& b) {
    if (a.Pt.x != b.Pt.x) return a.Pt.x < b.Pt.x;
    // Left ends come first at equal x, so that edges meeting only at this x are active together
    // and get tested.
    if (a.Event.isLeftMost != b.Event.isLeftMost) return a.Event.isLeftMost;
    return a.Pt.y < b.Pt.y;
  });
  std::vector<TIntersection> Pairs;
  std::vector<int32_t> Active;
  for (const TEnd& End : Ends) {
    const int32_t e = End.Event.EdgeNumber;
    if (End.Event.isLeftMost) {
      for (const int32_t a : Active)
        if (EdgesCrossInside2D(Edges[static_cast<std::size_t>(e)].Edge,
                               Edges[static_cast<std::size_t>(a)].Edge))
          Pairs.push_back({e, a});
      // The list stays ascending because the right end looks its edge up by binary search.
      Active.insert(std::lower_bound(Active.begin(), Active.end(), e), e);
    } else {
      const auto It = std::lower_bound(Active.begin(), Active.end(), e);
      if (It != Active.end() && *It == e) Active.erase(It);
    }
  }
  return Pairs;
}

// True for nearly parallel lines (no point).
bool IntersectEdgeLines(const TRepairEdge& E1, const TRepairEdge& E2, TSPt2D& Pt) {
  const auto Slope = [](const TRepairEdge& E, double& s, double& c) {
    if (E.Principal == 0) {  // y = s x + c
      s = -E.A / static_cast<double>(E.B);
      c = -E.C / static_cast<double>(E.B);
    } else {  // x = s y + c
      s = -E.B / static_cast<double>(E.A);
      c = -E.C / static_cast<double>(E.A);
    }
  };
  double s1 = 0, c1 = 0, s2 = 0, c2 = 0;
  Slope(E1, s1, c1);
  Slope(E2, s2, c2);
  // For y = s1 x + c1 and x = s2 y + c2 the lines are parallel when s1 * s2 is 1. Slopes 1 and
  // 0.9995 give 0.0005 and so count as parallel.
  const double Measure = E1.Principal == E2.Principal ? std::fabs(s1 - s2) : std::fabs(1 - s1 * s2);
  // Written as a negated comparison so that NaN, which an edge of zero length produces through 0 /
  // 0, also reports no point.
  if (!(Measure >= 0.001)) return true;
  double x = 0, y = 0;
  if (E1.Principal == 0 && E2.Principal == 0) {
    x = (c2 - c1) / (s1 - s2);
    y = s1 * x + c1;
  } else if (E1.Principal == 1 && E2.Principal == 1) {
    y = (c2 - c1) / (s1 - s2);
    x = s1 * y + c1;
  } else {
    // One y = s x + c, the other x = t y + d.
    const double sy = E1.Principal == 0 ? s1 : s2, cy = E1.Principal == 0 ? c1 : c2;
    const double tx = E1.Principal == 0 ? s2 : s1, dx = E1.Principal == 0 ? c2 : c1;
    // Putting x = tx y + dx into y = sy x + cy gives y (1 - sy tx) = sy dx + cy; the divisor is at
    // least 0.001 in size after the test above.
    y = (sy * dx + cy) / (1 - sy * tx);
    x = tx * y + dx;
  }
  Pt = TSPt2D{static_cast<float>(x), static_cast<float>(y)};
  return false;
}

bool IsNearEdgeEnd(const TSPt2D& Pt, const TEdge2D& E, float Tolerance) {
  for (const TSPt2D* End : {&E.FirstPoint, &E.SecondPoint})
    if (std::hypot(static_cast<double>(Pt.x) - End->x, static_cast<double>(Pt.y) - End->y) <
        Tolerance)
      return true;
  return false;
}

// Meets the endless lines, not the segments. True means that Pt was found, the opposite of the
// result of IntersectEdgeLines.
bool IntersectLines2D(const TEdge2D& E1, const TEdge2D& E2, TSPt2D& Pt) {
  const auto Vertical = [](const TEdge2D& E) {
    return std::fabs(E.FirstPoint.x - E.SecondPoint.x) < 0.0001f;
  };
  const auto Line = [](const TEdge2D& E, double& m, double& c) {
    m = (static_cast<double>(E.SecondPoint.y) - E.FirstPoint.y) /
        (static_cast<double>(E.SecondPoint.x) - E.FirstPoint.x);
    c = E.FirstPoint.y - m * E.FirstPoint.x;
  };
  const bool V1 = Vertical(E1), V2 = Vertical(E2);
  if (V1 && V2) return false;
  double m1 = 0, c1 = 0, m2 = 0, c2 = 0;
  // An upright line has no usable slope, so its x is put into the equation of the other line.
  if (V1 || V2) {
    const TEdge2D& V = V1 ? E1 : E2;
    Line(V1 ? E2 : E1, m2, c2);
    const double x = V.FirstPoint.x;
    Pt = TSPt2D{static_cast<float>(x), static_cast<float>(m2 * x + c2)};
    return true;
  }
  Line(E1, m1, c1);
  Line(E2, m2, c2);
  if (std::fabs(m1 - m2) < 0.0001) return false;
  const double x = (c2 - c1) / (m1 - m2);
  Pt = TSPt2D{static_cast<float>(x), static_cast<float>(c1 + m1 * x)};
  return true;
}

// Solves the plane equation for the coordinate that Project dropped. PolygonPlane picks Direction
// as the largest part of a unit normal, so the divisor is at least about 0.577 in size.
TSPt3D LiftToPlane(const TSPt2D& P, int32_t Direction, float A, float B, float C, float D) {
  if (Direction == 0) return TSPt3D{-(D + B * P.x + C * P.y) / A, P.x, P.y};
  if (Direction == 1) return TSPt3D{P.y, -(D + A * P.y + C * P.x) / B, P.x};
  return TSPt3D{P.x, P.y, -(D + A * P.x + B * P.y) / C};
}

bool PointInPolygon2D(int32_t Corner, const TWallCornerNumbers& Wall, int32_t Direction) {
  const TSPt2D p = Project(CornerAt(Corner), Direction);
  bool Inside = false;
  for (std::size_t i = 0, j = Wall.size() - 1; i < Wall.size(); j = i++) {
    const TSPt2D a = Project(CornerAt(Wall[i]), Direction), b = Project(CornerAt(Wall[j]), Direction);
    // Counts edges crossed to the right of p. Using >= for both ends counts a corner at the height
    // of p for only one of two edges passing through it, and skips level edges, for which the
    // division would be by zero.
    if ((p.y >= a.y) != (p.y >= b.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
      Inside = !Inside;
  }
  return Inside;
}

// One crossing as seen from one of its two edges. Each crossing is stored twice, once in the list
// of either edge, and the contacted edge number and position lead from one record to the other.
struct TIntersecPt {
  int32_t PtNo = 0;
  int32_t CurrentEdgeNo = 0, posInCurrentEdge = 0;
  int32_t ContactedEdgeNo = 0, posInContactedEdge = 0;
  TSPt2D Pt, FirstPtOfEdge;
};

// The simple loops of one self-crossing wall; false when the wall is to stay as it was.
bool SplitWall(const TWallCornerNumbers& Wall, std::vector<TWallCornerNumbers>& Loops) {
  int32_t Dir = 0;
  float A = 0, B = 0, C = 0, D = 0;
  if (!PolygonPlane(Wall, Dir, A, B, C, D)) return false;
  const std::size_t n = Wall.size();
  std::vector<TRepairEdge> Edges;
  for (std::size_t i = 0; i < n; ++i)
    Edges.push_back(MakeEdge(Project(CornerAt(Wall[i]), Dir), Project(CornerAt(Wall[(i + 1) % n]), Dir)));
  std::vector<TIntersection> Pairs;
  for (const TIntersection& P : FindSelfCrossings(Edges)) {
    const TRepairEdge &E1 = Edges[static_cast<std::size_t>(P.edge1)],
                      &E2 = Edges[static_cast<std::size_t>(P.edge2)];
    TSPt2D X;
    // Crossings at an end of either edge are mere touches and cut nothing off. X is only read when
    // the first call has found a point.
    if (IntersectEdgeLines(E1, E2, X) || IsNearEdgeEnd(X, E1.Edge, 0.0001f) ||
        IsNearEdgeEnd(X, E2.Edge, 0.0001f))
      continue;
    Pairs.push_back(P);
  }
  if (Pairs.empty()) return false;

  std::vector<std::vector<TIntersecPt>> Lists(n);
  for (const TIntersection& P : Pairs) {
    const TEdge2D &E1 = Edges[static_cast<std::size_t>(P.edge1)].Edge,
                  &E2 = Edges[static_cast<std::size_t>(P.edge2)].Edge;
    TSPt2D X;
    if (!IntersectLines2D(E1, E2, X)) continue;
    const TSPt3D Lifted = LiftToPlane(X, Dir, A, B, C, D);
    int32_t Nearest = -1;
    float Best = 1e30f;
    // Looks for a corner of this wall at the crossing, so that an existing number is used again
    // instead of adding a second corner at the same place.
    for (const int32_t c : Wall) {
      const TSPt3D& Q = CornerAt(c);
      const float d = std::sqrt((Q.x - Lifted.x) * (Q.x - Lifted.x) + (Q.y - Lifted.y) * (Q.y - Lifted.y) +
                                (Q.z - Lifted.z) * (Q.z - Lifted.z));
      if (d < Best) {
        Best = d;
        Nearest = c;
      }
    }
    int32_t PtNo = Nearest;
    if (Best < 0.00002f) {
      // Takes the exact position of the corner, so that the sorting below works with the place the
      // number stands for.
      X = Project(CornerAt(Nearest), Dir);
    } else {
      Corners.push_back(Lifted);
      RoomData->LastCornerIndex = static_cast<int32_t>(Corners.size()) - 1;
      PtNo = RoomData->LastCornerIndex;
    }
    Lists[static_cast<std::size_t>(P.edge1)].push_back({PtNo, P.edge1, 0, P.edge2, 0, X, E1.FirstPoint});
    Lists[static_cast<std::size_t>(P.edge2)].push_back({PtNo, P.edge2, 0, P.edge1, 0, X, E2.FirstPoint});
  }
  // Puts the crossings of each edge in the order met when walking from its first point. The larger
  // coordinate offset grows steadily along a straight edge: from (0,0), crossings at (1,0.5) and
  // (3,1.5) have keys 1 and 3.
  for (auto& L : Lists) {
    std::stable_sort(L.begin(), L.end(), [](const TIntersecPt& a, const TIntersecPt& b) {
      const auto Key = [](const TIntersecPt& I) {
        return std::max(std::fabs(I.Pt.x - I.FirstPtOfEdge.x), std::fabs(I.Pt.y - I.FirstPtOfEdge.y));
      };
      return Key(a) < Key(b);
    });
    for (std::size_t k = 0; k < L.size(); ++k) L[k].posInCurrentEdge = static_cast<int32_t>(k);
  }
  // Needs a pass of its own: a position in the other list is final only when all lists are sorted.
  for (auto& L : Lists)
    for (TIntersecPt& I : L) {
      const auto& Other = Lists[static_cast<std::size_t>(I.ContactedEdgeNo)];
      const auto It = std::find_if(Other.begin(), Other.end(),
                                   [&I](const TIntersecPt& O) { return O.PtNo == I.PtNo; });
      // Without its counterpart the walk could not change edges here, so the wall is left as it
      // was.
      if (It == Other.end()) return false;
      I.posInContactedEdge = static_cast<int32_t>(It - Other.begin());
    }

  // Walk: at every crossing turn onto the other edge.
  const std::set<int32_t> Own(Wall.begin(), Wall.end());
  std::set<std::size_t> Unvisited;
  for (std::size_t i = 0; i < n; ++i) Unvisited.insert(i);
  std::size_t Start = 0;
  // Every round walks one loop, edge i starting at corner i. For the bow-tie (0,0), (2,2), (2,0),
  // (0,2), edges 0 and 2 cross in X = (1,1). From corner 0 the walk turns at X onto edge 2, runs
  // to corner 3 and returns: 0, X, 3. The next round starts at corner 1 and gives 1, 2, X.
  while (!Unvisited.empty()) {
    TWallCornerNumbers Loop{Wall[Start]};
    Unvisited.erase(Start);
    std::size_t G = Start;
    std::size_t Steps = 0;
    while (true) {
      // Bounds the walk, which could otherwise circle between crossings without coming back to
      // Start.
      if (++Steps > 4 * n + 4 * Pairs.size() + 8) return false;
      const auto& LG = Lists[G];
      if (!LG.empty()) {
        const TIntersecPt& X = LG.front();
        std::size_t H = 0;
        int32_t k = 0;
        bool Add = true;
        // At a new crossing point the walk changes to the other edge and goes on from the position
        // of the crossing there.
        if (!Own.contains(X.PtNo)) {
          H = static_cast<std::size_t>(X.ContactedEdgeNo);
          k = X.posInContactedEdge;
        } else {
          // The crossing fell on a corner of the wall itself, so the walk stays on its edge. If
          // that corner is an end of this edge it is not added here, since the walk adds it as a
          // regular corner.
          H = G;
          k = X.posInCurrentEdge;
          Add = X.PtNo != Wall[G] && X.PtNo != Wall[(G + 1) % n];
        }
        int32_t Current = X.PtNo;
        // While the edge has a further crossing ahead, the walk goes to it and turns again; k is
        // then the position on the newly entered edge.
        while (k + 1 < static_cast<int32_t>(Lists[H].size())) {
          if (++Steps > 4 * n + 4 * Pairs.size() + 8) return false;
          if (Add) Loop.push_back(Current);
          const TIntersecPt& Next = Lists[H][static_cast<std::size_t>(k + 1)];
          Current = Next.PtNo;
          H = static_cast<std::size_t>(Next.ContactedEdgeNo);
          k = Next.posInContactedEdge;
          Add = true;
        }
        if (Add) Loop.push_back(Current);
        // No crossing is left before the end of H, so the walk arrives at the corner where the
        // next edge starts.
        G = (H + 1) % n;
      } else {
        G = (G + 1) % n;
      }
      if (G == Start) break;
      // A walk that comes back elsewhere than at its start has inconsistent crossing lists.
      if (!Unvisited.contains(G)) return false;
      Loop.push_back(Wall[G]);
      Unvisited.erase(G);
    }
    Loops.push_back(Loop);
    if (!Unvisited.empty()) Start = *Unvisited.begin();
  }

  // Loops lying inside another loop of the wall go.
  std::vector<bool> Kept(Loops.size(), true);
  // Goes from the last loop to the first and tests one corner of each. Loops before l are still
  // undecided and all count as possible containers; those after l count only if they were kept.
  for (std::size_t l = Loops.size(); l-- > 0;) {
    if (Loops.size() < 2) break;
    bool Inside = false;
    for (std::size_t o = 0; o < l && !Inside; ++o)
      Inside = PointInPolygon2D(Loops[l].front(), Loops[o], Dir);
    for (std::size_t o = l + 1; o < Loops.size() && !Inside; ++o)
      Inside = Kept[o] && PointInPolygon2D(Loops[l].front(), Loops[o], Dir);
    if (Inside) Kept[l] = false;
  }
  std::vector<TWallCornerNumbers> Remaining;
  for (std::size_t l = 0; l < Loops.size(); ++l)
    if (Kept[l]) Remaining.push_back(Loops[l]);
  Loops = std::move(Remaining);
  return !Loops.empty();
}

// ---- warp elimination ----

float PlaneDistance(const TNormArr& N, const TSPt3D& P) {
  // This is a distance only as long as (A_, B_, C_) has length 1; ProjectOnPlane relies on the
  // same.
  return std::fabs(static_cast<float>(N.A_) * P.x + static_cast<float>(N.B_) * P.y +
                   static_cast<float>(N.C_) * P.z + static_cast<float>(N.D_));
}
TSPt3D ProjectOnPlane(const TNormArr& N, const TSPt3D& P) {
  const float s = static_cast<float>(N.A_) * P.x + static_cast<float>(N.B_) * P.y +
                  static_cast<float>(N.C_) * P.z + static_cast<float>(N.D_);
  return TSPt3D{P.x - s * static_cast<float>(N.A_), P.y - s * static_cast<float>(N.B_),
                P.z - s * static_cast<float>(N.C_)};
}
TPlane3D Plane(const TNormArr& N) {
  return TPlane3D{TSPt3D{static_cast<float>(N.A_), static_cast<float>(N.B_), static_cast<float>(N.C_)},
                  static_cast<float>(N.D_)};
}

// Keeps LastCornerIndex in step with Corners and may move the vector's storage, so references to
// corners end here.
int32_t AppendCorner(const TSPt3D& P) {
  Corners.push_back(P);
  RoomData->LastCornerIndex = static_cast<int32_t>(Corners.size()) - 1;
  return RoomData->LastCornerIndex;
}

void ReplaceCornerInWall(TWallCornerNumbers& Wall, int32_t Old, int32_t New) {
  std::replace(Wall.begin(), Wall.end(), Old, New);
}

const TNormArr& NormOf(int32_t Wall) { return WallNorms.at(static_cast<std::size_t>(Wall)); }

bool OnAllPlanes(const TSPt3D& P, const std::set<int32_t>& Walls) {
  return std::all_of(Walls.begin(), Walls.end(),
                     [&P](int32_t w) { return PlaneDistance(NormOf(w), P) <= OnPlaneTolerance; });
}

// Fallback for a corner that no single point on the planes' intersection could replace. It tries
// the mean of the projections on one plane per group and, if that misses a wall, splits the corner
// by group.
void RelocateCornerByMeanProjection(int32_t C, const TSPt3D& P, const std::vector<int32_t>& Groups,
                                    const std::set<int32_t>& Walls,
                                    const std::vector<int32_t>& Reps,
                                    std::map<int32_t, TSPt3D>& NewPositions) {
  TSPt3D M{0, 0, 0};
  for (const int32_t r : Reps) M = M + ProjectOnPlane(NormOf(r), P);
  const float k = 1.0f / static_cast<float>(Reps.size());
  M = TSPt3D{M.x * k, M.y * k, M.z * k};
  // The mean lies on every wall's plane, so the walls can go on sharing corner C and no gap opens.
  if (OnAllPlanes(M, Walls)) {
    NewPositions[C] = M;
    return;
  }
  const auto Group = [&Groups](int32_t w) { return std::abs(Groups.at(static_cast<std::size_t>(w))); };
  for (std::size_t r = 0; r < Reps.size(); ++r) {
    const int32_t Rep = Reps[r];
    const TSPt3D Pos = ProjectOnPlane(NormOf(Rep), P);
    int32_t Shared = C;
    // The first group keeps the number C and only moves it. Each further group gets an appended
    // corner, so with three groups C is joined by at least two new ones.
    if (r == 0) {
      NewPositions[C] = Pos;
    } else {
      Shared = AppendCorner(Pos);
      ReplaceCornerInWall(WallCornerNumbers[static_cast<std::size_t>(Rep)], C, Shared);
    }
    for (const int32_t w : Walls) {
      if (w == Rep || Group(w) != Group(Rep)) continue;
      TWallCornerNumbers& Wall = WallCornerNumbers[static_cast<std::size_t>(w)];
      // Walls of the same group share the group's corner if it fits their own plane as well;
      // otherwise the wall gets a corner projected on its own plane.
      if (PlaneDistance(NormOf(w), Pos) <= OnPlaneTolerance) {
        if (Shared != C) ReplaceCornerInWall(Wall, C, Shared);
      } else {
        ReplaceCornerInWall(Wall, C, AppendCorner(ProjectOnPlane(NormOf(w), P)));
      }
    }
  }
}

}  // namespace

bool PolygonPlane(const TWallCornerNumbers& Wall, int32_t& Direction, float& A, float& B, float& C,
                  float& D) {
  const std::size_t n = Wall.size();
  if (n < 3) return false;
  TD3 Sum, LastNormal;
  int Count = 0;
  const auto At = [&](std::size_t i) { return D3(CornerAt(Wall[i % n])); };
  // Visits every corner once, for n = 4 in the order 3, 0, 1, 2. The order matters only for
  // LastNormal, which ends as the normal at corner n - 2.
  std::vector<std::size_t> Order{n - 1, 0};
  for (std::size_t i = 1; i + 1 < n; ++i) Order.push_back(i);
  for (const std::size_t v : Order) {
    // Cross product of the sides to the previous and the next corner. For the square (0,0), (1,0),
    // (1,1), (0,1) each is (0,0,-1), so the normal points away from a viewer who sees the corners
    // run counter-clockwise.
    const TD3 N = CrossD(Sub(At(v + n - 1), At(v)), Sub(At(v + 1), At(v)));
    LastNormal = N;
    // Corners on an almost straight line give no reliable direction and are not counted; at least
    // three others are needed for a plane.
    if (LenD(N) > 0.0001) {
      Sum = TD3{Sum.x + N.x, Sum.y + N.y, Sum.z + N.z};
      ++Count;
    }
  }
  // Opposite turns can cancel out. The bow-tie (0,0), (2,2), (2,0), (0,2) has the z parts -4, 4,
  // 4, -4 with sum 0, so the normal at corner 2, with z = 4, is used.
  if (LenD(Sum) < 0.00002) Sum = LastNormal;
  if (Count < 3) return false;
  const double L = LenD(Sum);
  if (L == 0) return false;
  const TD3 Nn{Sum.x / L, Sum.y / L, Sum.z / L};
  const double ax = std::fabs(Nn.x), ay = std::fabs(Nn.y), az = std::fabs(Nn.z);
  // The coordinate with the largest normal part is dropped, which keeps the projection from
  // collapsing to a line; ties prefer z, then y. The outputs are written from here on only, so a
  // false result leaves them untouched.
  Direction = az >= std::max(ax, ay) ? 2 : (ay >= ax ? 1 : 0);
  TD3 Mean;
  for (std::size_t i = 0; i < n; ++i) {
    const TD3 P = At(i);
    Mean = TD3{Mean.x + P.x / static_cast<double>(n), Mean.y + P.y / static_cast<double>(n),
               Mean.z + P.z / static_cast<double>(n)};
  }
  A = static_cast<float>(Nn.x);
  B = static_cast<float>(Nn.y);
  C = static_cast<float>(Nn.z);
  // Puts the plane through the mean of the corners, which spreads the deviation of a warped wall.
  D = static_cast<float>(-(Mean.x * Nn.x + Mean.y * Nn.y + Mean.z * Nn.z));
  return true;
}

TCutWallMap reviseSelfCrossingsInFlatModel() {
  TCutWallMap Cut;
  // Further loops wait here because appending to WallCornerNumbers in the first pass could move
  // its storage and invalidate the reference Wall.
  std::vector<std::pair<int32_t, TWallCornerNumbers>> Held;
  const std::size_t WallCount = WallCornerNumbers.size();
  for (std::size_t w = 0; w < WallCount; ++w) {
    TWallCornerNumbers& Wall = WallCornerNumbers[w];
    int32_t Dir = 0;
    float A = 0, B = 0, C = 0, D = 0;
    if (Wall.size() < 3 || !PolygonPlane(Wall, Dir, A, B, C, D)) {
      // The wall is emptied, not erased, so that the numbers of the walls after it do not shift.
      Wall.clear();
      continue;
    }
    // A wall that uses a corner number twice is left alone; the walk in SplitWall identifies
    // crossings by corner number.
    if (std::set<int32_t>(Wall.begin(), Wall.end()).size() != Wall.size()) continue;
    std::vector<TWallCornerNumbers> Loops;
    if (!SplitWall(Wall, Loops)) continue;
    // The first loop takes over the number of the wall, the others are appended.
    Wall = Loops.front();
    for (std::size_t l = 1; l < Loops.size(); ++l) Held.emplace_back(static_cast<int32_t>(w), Loops[l]);
  }
  for (auto& [Source, Loop] : Held) {
    int32_t Dir = 0;
    float A = 0, B = 0, C = 0, D = 0;
    if (Loop.size() < 3 || !PolygonPlane(Loop, Dir, A, B, C, D)) continue;
    WallCornerNumbers.push_back(Loop);
    // Records where an appended wall came from: if wall 3 of 10 falls into two loops, the second
    // becomes wall 10 and Cut[10] is 3.
    Cut[static_cast<int32_t>(WallCornerNumbers.size()) - 1] = Source;
  }
  return Cut;
}

void RemoveRepeatedCorners(TWallCornerNumbers& Wall) {
  // Runs backwards so that erasing does not shift entries still to be checked. 5, 5, 7, 5 becomes
  // 5, 7, 5, and the test of the ends then leaves 5, 7.
  for (std::size_t i = Wall.size(); i-- > 1;)
    if (Wall.size() > 1 && Wall[i] == Wall[i - 1]) Wall.erase(Wall.begin() + static_cast<std::ptrdiff_t>(i));
  if (Wall.size() > 1 && Wall.back() == Wall.front()) Wall.pop_back();
}

// The first corner met at a place is kept, and only kept corners enter the dictionary, so a
// duplicate does not lead to another duplicate. Just the wall lists change; the duplicates stay in
// Corners.
void MergeCoincidentCorners(float Margin) {
  THandyCornersDict Dict(Margin);
  std::map<int32_t, int32_t> Duplicates;
  for (std::size_t c = 0; c < Corners.size(); ++c) {
    int32_t Found = -1;
    float Dist = 0;
    if (Dict.isPt3DThere(Corners[c], Found, Dist)) Duplicates[static_cast<int32_t>(c)] = Found;
    else Dict.AddPointKnowingItIsNotThere(static_cast<int32_t>(c), Corners[c]);
  }
  if (Duplicates.empty()) return;
  for (TWallCornerNumbers& Wall : WallCornerNumbers) {
    bool Marked = false;
    for (int32_t& c : Wall) {
      const auto It = Duplicates.find(c);
      if (It == Duplicates.end()) continue;
      c = It->second;
      Marked = true;
    }
    if (Marked) RemoveRepeatedCorners(Wall);
  }
}

bool EliminateWarps(TCutWallMap& CutWalls) {
  // Must come first: only walls that use the same corner number are collected together in
  // CornerWalls and moved as one.
  MergeCoincidentCorners(OnPlaneTolerance);
  const auto WallCount = static_cast<int32_t>(WallCornerNumbers.size());
  std::vector<int32_t> AllWalls(static_cast<std::size_t>(WallCount));
  for (int32_t w = 0; w < WallCount; ++w) AllWalls[static_cast<std::size_t>(w)] = w;
  std::map<int32_t, std::set<int32_t>> Warped;  // wall -> corners off its plane
  std::map<int32_t, std::set<int32_t>> CornerWalls;
  for (const int32_t w : AllWalls)
    for (const int32_t c : WallCornerNumbers[static_cast<std::size_t>(w)]) {
      CornerWalls[c].insert(w);
      if (PlaneDistance(NormOf(w), CornerAt(c)) > OnPlaneTolerance) Warped[w].insert(c);
    }
  std::vector<int32_t> Groups;
  TPlaneGroupPlanes GroupPlanes;
  std::vector<float> Areas = WallAreas;
  // Gives every wall an area, 1 where none is known, in a copy that leaves WallAreas unchanged.
  Areas.resize(std::max(Areas.size(), static_cast<std::size_t>(WallCount)), 1.0f);
  GroupSurfacesByPlane(AllWalls, WallNorms, Areas, OnPlaneTolerance, Groups, GroupPlanes);
  // The sign of a group number is ignored, so walls of group 2 and group -2 are treated as lying
  // in one plane.
  const auto Group = [&Groups](int32_t w) { return std::abs(Groups.at(static_cast<std::size_t>(w))); };

  std::map<int32_t, TSPt3D> NewPositions;
  for (const auto& [C, Walls] : CornerWalls) {
    // A corner within tolerance of all its walls' planes keeps its place.
    if (std::none_of(Walls.begin(), Walls.end(), [&, C = C](int32_t w) {
          const auto It = Warped.find(w);
          return It != Warped.end() && It->second.contains(C);
        }))
      continue;
    // A copy, because AppendCorner can move the storage of Corners while P is still needed.
    const TSPt3D P = CornerAt(C);
    // One wall stands for each plane group at this corner, the lowest-numbered since the set is
    // ascending. Their number decides whether a plane, a line or a point is the target.
    std::vector<int32_t> Reps;
    std::set<int32_t> Seen;
    for (const int32_t w : Walls)
      if (Seen.insert(Group(w)).second) Reps.push_back(w);
    const std::size_t j = Reps.size();
    // With a single plane the corner drops straight onto it. A wall of the group whose own plane
    // is still too far from that spot gets a separate corner.
    if (j == 1) {
      const TSPt3D Moved = ProjectOnPlane(NormOf(Reps[0]), P);
      NewPositions[C] = Moved;
      if (Walls.size() >= 2)
        for (const int32_t w : Walls)
          if (w != Reps[0] && PlaneDistance(NormOf(w), Moved) > OnPlaneTolerance)
            ReplaceCornerInWall(WallCornerNumbers[static_cast<std::size_t>(w)], C,
                                AppendCorner(ProjectOnPlane(NormOf(w), P)));
      continue;
    }
    bool Taken = false;
    TSPt3D Moved;
    if (j == 2) {
      const TPlane3D P1 = Plane(NormOf(Reps[0])), P2 = Plane(NormOf(Reps[1]));
      const TSPt3D Dirn = CrossS(P1.Normal, P2.Normal);
      TSPt3D Origin;
      // A third plane through the origin, at right angles to the common line, picks one point on
      // that line. The determinant is the squared length of Dirn, so for unit normals planes less
      // than about 1.3 degrees apart fail here.
      if (IntersectThreePlanes(P1, P2, TPlane3D{Dirn, 0}, Origin)) {
        // Goes along the line to the point nearest to P; dividing by the squared length is needed
        // because Dirn is not normalised.
        const float t = DotS(P - Origin, Dirn) / DotS(Dirn, Dirn);
        Moved = Origin + TSPt3D{Dirn.x * t, Dirn.y * t, Dirn.z * t};
        Taken = true;
      }
    } else if (j == 3) {
      Taken = IntersectThreePlanes(Plane(NormOf(Reps[0])), Plane(NormOf(Reps[1])),
                                   Plane(NormOf(Reps[2])), Moved);
    }
    // Planes at a small angle can meet far from the corner, so a move above 0.1 is refused, as is
    // a point off any wall's plane. Four or more groups also end in the fallback, since Taken is
    // still false.
    if (Taken && LengthS(Moved - P) <= 0.1f && OnAllPlanes(Moved, Walls)) NewPositions[C] = Moved;
    else RelocateCornerByMeanProjection(C, P, Groups, Walls, Reps, NewPositions);
  }
  for (const auto& [C, Pos] : NewPositions) Corners[static_cast<std::size_t>(C)] = Pos;

  // Has to follow the moves, since shifted corners change where edges cross.
  CutWalls = reviseSelfCrossingsInFlatModel();

  // Corners on top of the one kept before them go.
  for (TWallCornerNumbers& Wall : WallCornerNumbers) {
    if (Wall.empty()) continue;
    const auto Close = [](int32_t a, int32_t b) { return LengthS(CornerAt(a) - CornerAt(b)) < 0.00005f; };
    // Each corner is compared with the last one kept, not with its neighbour. For corners at 0,
    // 0.00004 and 0.00008 on a line the second goes, but the third stays.
    TWallCornerNumbers Kept{Wall.front()};
    for (std::size_t i = 1; i < Wall.size(); ++i)
      if (!Close(Wall[i], Kept.back())) Kept.push_back(Wall[i]);
    if (Kept.size() > 1 && Close(Kept.back(), Kept.front())) Kept.pop_back();
    if (Kept.size() == Wall.size()) continue;
    if (Kept.size() < 3) Wall.clear();
    else Wall = Kept;
  }
  return true;
}

}  // namespace telvo
