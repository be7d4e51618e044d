/*
 * Builds the working outline of one grid surface from its wall's flat corner list and answers 2-D
 * geometry questions about it. PrepareSurfaceOutline drives the work: it chains the corners into
 * edges, turns the chain to its start edge, cuts out the bridge edges, splits the rest into loops,
 * and last adds boxes and lifted corners. Edges, Corners, Positions, EdgeBoxes and Corners3D share
 * one index, so a step that moves or drops an edge must come before the lists derived from it.
 * WallFlatCorners and WallNorms are read as shared room data and must be filled beforehand.
 */
#include "gridmaps/SurfaceOutline.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/Exceptions.h"
#include "room/RoomModel.h"

namespace telvo {

namespace {

// Exact comparison without tolerance: corners that differ in the last bit count as a break in the
// chain.
bool SamePoint(const TSPt2D& A, const TSPt2D& B) { return A.x == B.x && A.y == B.y; }

}  // namespace

// Adds the smallest multiple of N that lifts a negative A to zero or above: for A = -7, N = 3 that
// is 3 * 3, giving 2. N must be positive.
int32_t PositiveMod(int32_t A, int32_t N) {
  if (A < 0) A += N * ((-A + N - 1) / N);
  return A % N;
}

TSPt2D PointInGridFrame(const TSPt3D& P, TGridCoordSys Axis) {
  switch (Axis) {
    case TGridCoordSys::gridCoordX:
      return MakePt2D(P.y, P.z);
    case TGridCoordSys::gridCoordY:
      return MakePt2D(P.x, P.z);
    case TGridCoordSys::gridCoordZ:
      break;
  }
  return MakePt2D(P.x, P.y);
}

// Solves the plane equation A x + B y + C z + D = 0 for the coordinate that Axis drops, then adds
// Height. The order of u and v must match PointInGridFrame. A floor with C = 1, D = 0 and Height
// 1.2 gives z = 1.2. An invalid Wall makes at() throw.
void LiftPoint2DToSurface(const TSPt2D& Point2D, int32_t Wall, TGridCoordSys Axis, TSPt3D& Point3D,
                          float Height, const TSPt3D& Reference) {
  const TNormArr& N = WallNorms.at(static_cast<std::size_t>(Wall));
  const long double u = Point2D.x, v = Point2D.y;
  switch (Axis) {
    case TGridCoordSys::gridCoordX:
      Point3D =
          TSPt3D(N.A_ == 0 ? Reference.x
                           : static_cast<float>(Height + (-N.D_ - N.B_ * u - N.C_ * v) / N.A_),
                 Point2D.x, Point2D.y);
      break;
    case TGridCoordSys::gridCoordY:
      Point3D =
          TSPt3D(Point2D.x,
                 N.B_ == 0 ? Reference.y
                           : static_cast<float>(Height + (-N.D_ - N.A_ * u - N.C_ * v) / N.B_),
                 Point2D.y);
      break;
    case TGridCoordSys::gridCoordZ:
      Point3D =
          TSPt3D(Point2D.x, Point2D.y,
                 N.C_ == 0 ? Reference.z
                           : static_cast<float>(Height + (-N.D_ - N.A_ * u - N.B_ * v) / N.C_));
      break;
  }
}

// Appends without clearing, so Points3D must come in empty if its indices are to match Points2D.
void LiftPoints2DToSurface(const std::vector<TSPt2D>& Points2D, int32_t Wall, TGridCoordSys Axis,
                           std::vector<TSPt3D>& Points3D, float Height, const TSPt3D& Reference) {
  for (const TSPt2D& P : Points2D) {
    TSPt3D Q;
    LiftPoint2DToSurface(P, Wall, Axis, Q, Height, Reference);
    Points3D.push_back(Q);
  }
}

TBOX2D EdgeBox2D(const TEdge2D& Edge) {
  TBOX2D B;
  B.min = MakePt2D(std::fmin(Edge.FirstPoint.x, Edge.SecondPoint.x),
                   std::fmin(Edge.FirstPoint.y, Edge.SecondPoint.y));
  B.max = MakePt2D(std::fmax(Edge.FirstPoint.x, Edge.SecondPoint.x),
                   std::fmax(Edge.FirstPoint.y, Edge.SecondPoint.y));
  return B;
}

void EdgeBoxes2D(const std::vector<TEdge2D>& Edges, std::vector<TBOX2D>& Boxes) {
  for (const TEdge2D& E : Edges) Boxes.push_back(EdgeBox2D(E));
}

// An empty polygon returns a default-constructed box, as there is no first point to start the
// limits from.
TBOX2D PolygonBox2D(const std::vector<TSPt2D>& Polygon) {
  TBOX2D B;
  if (Polygon.empty()) return B;
  B.min = B.max = Polygon.front();
  for (const TSPt2D& P : Polygon) {
    B.min = MakePt2D(std::fmin(B.min.x, P.x), std::fmin(B.min.y, P.y));
    B.max = MakePt2D(std::fmax(B.max.x, P.x), std::fmax(B.max.y, P.y));
  }
  return B;
}

// Inclusive limits matter here because a horizontal or vertical edge has a box of zero height or
// width, which still has to meet its neighbours.
bool BoxesOverlap2D(const TBOX2D& A, const TBOX2D& B) {
  return A.min.x <= B.max.x && B.min.x <= A.max.x && A.min.y <= B.max.y && B.min.y <= A.max.y;
}

// Works on the infinite lines, so the crossing may lie beyond either edge's ends. Point is left
// untouched when the result is false.
bool LineIntersection2D(const TEdge2D& Edge1, const TEdge2D& Edge2, TSPt2D& Point) {
  struct TLine {
    bool Vertical;
    long double x, m, c;
  };
  const auto LineOf = [](const TEdge2D& E) {
    const long double x1 = E.FirstPoint.x, y1 = E.FirstPoint.y;
    const long double x2 = E.SecondPoint.x, y2 = E.SecondPoint.y;
    // A nearly vertical edge would give a huge or infinite slope, so it is kept as x = constant
    // instead of y = m x + c.
    if (std::fabs(x1 - x2) < 0.0001L) return TLine{true, x1, 0, 0};
    const long double m = (y2 - y1) / (x2 - x1);
    return TLine{false, x1, m, y1 - m * x1};
  };
  const TLine L1 = LineOf(Edge1), L2 = LineOf(Edge2);
  long double x = 0, y = 0;
  if (L1.Vertical && L2.Vertical) return false;
  if (L1.Vertical || L2.Vertical) {
    const TLine& V = L1.Vertical ? L1 : L2;
    const TLine& S = L1.Vertical ? L2 : L1;
    x = V.x;
    y = S.m * x + S.c;
  } else {
    if (std::fabs(L1.m - L2.m) < 0.0001L) return false;
    // Equating both lines gives x: y = x and y = -x + 2 meet at (2 - 0) / (1 + 1) = 1.
    x = (L2.c - L1.c) / (L1.m - L2.m);
    y = L1.c + L1.m * x;
  }
  Point = MakePt2D(static_cast<float>(x), static_cast<float>(y));
  return true;
}

bool PointNearSegment2D(const TSPt2D& Point, const TSPt2D& A, const TSPt2D& B, float Tolerance) {
  if (Point.x < std::fmin(A.x, B.x) - Tolerance || Point.x > std::fmax(A.x, B.x) + Tolerance ||
      Point.y < std::fmin(A.y, B.y) - Tolerance || Point.y > std::fmax(A.y, B.y) + Tolerance)
    return false;
  const long double px = Point.x, py = Point.y;
  // The cross product equals the distance from the line times the segment's length, so the
  // accepted distance shrinks with length: Tolerance 0.01 on a segment 4 long admits less than
  // 0.0025.
  return std::fabs((px - A.x) * (py - B.y) - (py - A.y) * (px - B.x)) < Tolerance;
}

bool PointInPolygon2D(const TSPt2D& Point, const std::vector<TSPt2D>& Polygon, const TBOX2D& Box) {
  if (Point.x < Box.min.x || Point.x > Box.max.x || Point.y < Box.min.y || Point.y > Box.max.y)
    return false;
  bool Inside = false;
  const std::size_t n = Polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const TSPt2D &Pi = Polygon[i], &Pj = Polygon[j];
    // Counts the edges crossed to the right of the point. The half-open test in y counts a corner
    // shared by a rising and a falling pair consistently and skips horizontal edges, which also
    // keeps the divisor from being zero.
    if ((Point.y >= Pi.y) != (Point.y >= Pj.y) &&
        Point.x < (static_cast<long double>(Pj.x) - Pi.x) * (Point.y - Pi.y) / (Pj.y - Pi.y) + Pi.x)
      Inside = !Inside;
  }
  return Inside;
}

// Holes are tested before the outer loop, and a hit in one settles the answer. LoopPolygons and
// LoopBoxes need HoleCount + 1 entries, or at() throws.
bool PointInSurface2D(const TSPt2D& Point, const TArrOfTListOfTSPt2D& LoopPolygons,
                      int32_t HoleCount, const std::vector<TBOX2D>& LoopBoxes) {
  const TBOX2D& Outer = LoopBoxes.at(0);
  if (Point.x < Outer.min.x || Point.x > Outer.max.x || Point.y < Outer.min.y ||
      Point.y > Outer.max.y)
    return false;
  for (int32_t h = 1; h <= HoleCount; ++h)
    if (PointInPolygon2D(Point, LoopPolygons.at(static_cast<std::size_t>(h)),
                         LoopBoxes.at(static_cast<std::size_t>(h))))
      return false;
  return PointInPolygon2D(Point, LoopPolygons.at(0), Outer);
}

bool FindOutlineStartEdge(const TSPt2D& Point2D, const TCell2D& Cell, int32_t& EdgeIndex,
                          const std::vector<TEdge2D>& Edges) {
  TEdge2D Probe;
  Probe.FirstPoint = Point2D;
  // Twice the midpoint of the cell's left side minus the point: one cell to the left.
  Probe.SecondPoint =
      MakePt2D(Cell[0].x + Cell[3].x - Point2D.x, Cell[0].y + Cell[3].y - Point2D.y);
  const TBOX2D ProbeBox = EdgeBox2D(Probe);
  // Best holds a squared distance, so crossings more than about 316 away are ignored. On a tie the
  // earlier edge stays, and EdgeIndex keeps the caller's value when nothing is found.
  long double Best = 100000;
  bool Found = false;
  for (std::size_t e = 0; e < Edges.size(); ++e) {
    if (!BoxesOverlap2D(ProbeBox, EdgeBox2D(Edges[e])) || !EdgesIntersect2D(Edges[e], Probe))
      continue;
    TSPt2D X;
    if (!LineIntersection2D(Edges[e], Probe, X)) continue;
    const long double dx = static_cast<long double>(X.x) - Point2D.x;
    const long double dy = static_cast<long double>(X.y) - Point2D.y;
    if (dx * dx + dy * dy < Best) {
      Best = dx * dx + dy * dy;
      EdgeIndex = static_cast<int32_t>(e);
      Found = true;
    }
  }
  return Found;
}

void SplitOutlineIntoLoops(bool SingleLoop, const std::vector<TEdge2D>& Edges, int32_t& LoopCount,
                           TArrOfTListOfTSPt2D& LoopPolygons,
                           std::vector<TLoopNoAndEdgeNo>& PositionOfCorners,
                           TArrOfTListOfInt& LoopEdges) {
  LoopPolygons.clear();
  LoopEdges.clear();
  PositionOfCorners.assign(Edges.size(), {});
  const auto Join = [&](std::size_t k, int32_t Loop) {
    const auto L = static_cast<std::size_t>(Loop);
    if (L >= LoopEdges.size()) {
      LoopEdges.resize(L + 1);
      LoopPolygons.resize(L + 1);
    }
    // The place in the loop is the loop's size before the edge is added, so this must precede the
    // push below.
    PositionOfCorners[k] = {Loop, static_cast<int32_t>(LoopEdges[L].size())};
    LoopPolygons[L].push_back(Edges[k].FirstPoint);
    LoopEdges[L].push_back(static_cast<int32_t>(k));
  };
  LoopCount = Edges.empty() ? 0 : 1;
  if (SingleLoop) {
    for (std::size_t k = 0; k < Edges.size(); ++k) Join(k, 0);
    return;
  }
  int32_t Current = 0;
  std::vector<std::pair<TSPt2D, int32_t>> Stack;
  for (std::size_t k = 0; k + 1 < Edges.size(); ++k) {
    Join(k, Current);
    const TSPt2D& End = Edges[k].SecondPoint;
    const TSPt2D& Next = Edges[k + 1].FirstPoint;
    if (SamePoint(End, Next)) continue;
    // With outer edge A-B, hole P-Q-R-P, then B-C and C-A, the jump from B to P stores (B, loop 0)
    // and opens loop 1. The jump from P back to B matches the stored point and resumes loop 0.
    if (Current != 0 && !Stack.empty() && SamePoint(Next, Stack.back().first)) {
      Current = Stack.back().second;
      Stack.pop_back();
    } else {
      Stack.emplace_back(End, Current);
      Current = LoopCount++;
    }
  }
  // The last edge has no successor to compare with, so the loop above leaves it out and it joins
  // the current loop here.
  if (!Edges.empty()) Join(Edges.size() - 1, Current);
  LoopEdges.resize(static_cast<std::size_t>(LoopCount));
  LoopPolygons.resize(static_cast<std::size_t>(LoopCount));
}

void PrepareSurfaceOutline(int32_t Wall, TGridCoordSys Axis, float Height, const TSPt2D& FirstUV,
                           const TCell2D& FirstCell, const TSPt3D& First3D,
                           TSurfaceOutline& Outline) {
  Outline = TSurfaceOutline();
  if (Wall < 0 || static_cast<std::size_t>(Wall) >= WallFlatCorners.size() ||
      WallFlatCorners[static_cast<std::size_t>(Wall)].size() < 4)
    throw Exception("Surface " + std::to_string(Wall) + " has no outline to fit the grid to");
  const TFlatCorners& Flat = WallFlatCorners[static_cast<std::size_t>(Wall)];
  // Each edge runs to the next list entry and none is added to close the chain, so the list must
  // repeat its first corner at the end; four entries give three edges.
  for (std::size_t k = 0; k + 1 < Flat.size(); ++k) {
    TEdge2D E;
    E.FirstPoint = MakePt2D(static_cast<float>(Flat[k].x), static_cast<float>(Flat[k].y));
    E.SecondPoint = MakePt2D(static_cast<float>(Flat[k + 1].x), static_cast<float>(Flat[k + 1].y));
    Outline.Edges.push_back(E);
    Outline.Corners.push_back(E.FirstPoint);
  }
  int32_t Start = 0;
  if (FindOutlineStartEdge(FirstUV, FirstCell, Start, Outline.Edges)) {
    // Shifting by -Start brings edge Start to position 0; with Start = 2 of 5, edge 1 goes to
    // position 4. Corners turn by the same amount so that edge k still starts at corner k.
    RotateEdgeList(-Start, Outline.Edges);
    RotatePointList(-Start, Outline.Corners);
  }
  std::vector<int32_t> Unpaired;
  const std::vector<TIntersection> Bridges = FindTwinEdges2D(Outline.Edges, Unpaired);
  if (!Bridges.empty()) {
    std::vector<int32_t> Gone;
    for (const TIntersection& B : Bridges) {
      Gone.push_back(B.edge1);
      Gone.push_back(B.edge2);
    }
    // Erasing from the highest index down keeps the remaining indices valid: removing 2 before 5
    // would move the old edge 5 to position 4.
    std::sort(Gone.begin(), Gone.end(), std::greater<>());
    for (const int32_t g : Gone) {
      Outline.Edges.erase(Outline.Edges.begin() + g);
      Outline.Corners.erase(Outline.Corners.begin() + g);
    }
  }
  SplitOutlineIntoLoops(Bridges.empty(), Outline.Edges, Outline.LoopCount, Outline.LoopPolygons,
                        Outline.Positions, Outline.LoopEdges);
  // Reached when every edge was removed as part of a bridge pair, leaving no outer loop.
  if (Outline.LoopCount == 0)
    throw Exception("Surface " + std::to_string(Wall) + " has no outline to fit the grid to");
  for (const std::vector<TSPt2D>& Polygon : Outline.LoopPolygons)
    Outline.LoopBoxes.push_back(PolygonBox2D(Polygon));
  // Boxes and lifted corners are made only now, after turning and erasing, so that they line up
  // with the final edges.
  EdgeBoxes2D(Outline.Edges, Outline.EdgeBoxes);
  LiftPoints2DToSurface(Outline.Corners, Wall, Axis, Outline.Corners3D, Height, First3D);
}

}  // namespace telvo
