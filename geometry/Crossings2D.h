#pragma once
// Plane edges of polygons projected to two dimensions: whether two segments meet, the sweep that
// pairs every edge with its twin running the other way along the same segment (two neighbouring
// faces share an inner edge in opposite directions, so the unpaired edges are the boundary), a
// point strictly inside a polygon, and the box along a point set's principal axes.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Records.h"

namespace telvo {

enum class TLeftMostEdgePoint : uint8_t { FirstPoint, SecondPoint };

struct TEdge2D {
  TSPt2D FirstPoint;
  TSPt2D SecondPoint;
  // Kept for the callers; the sweep decides afresh which end lies left.
  TLeftMostEdgePoint LeftMostEdgePoint = TLeftMostEdgePoint::FirstPoint;
  int32_t EdgeNumber = 0;
};

// One end of an edge in the sweep: the edge's position in the swept list.
struct TEvent {
  int32_t EdgeNumber = 0;
  bool isLeftMost = false;
};

// Two edge positions of one pair found by a sweep.
struct TIntersection {
  int32_t edge1 = 0;
  int32_t edge2 = 0;
};

// 2 for collinear points, 0 for v > 0 and 1 for v < 0, with
// v = (q.y - p.y)(r.x - q.x) - (q.x - p.x)(r.y - q.y) taken in single precision.
int Orientation2D(const TSPt2D& p, const TSPt2D& q, const TSPt2D& r);
// The point lies in the box of the edge's ends, bounds included.
bool OnSegment2D(const TSPt2D& Point, const TEdge2D& Edge);
// The segments cross or touch (also at a shared end); collinear ones meet where they overlap.
bool EdgesIntersect2D(const TEdge2D& A, const TEdge2D& B);
bool EdgesAreReversed2D(const TEdge2D& A, const TEdge2D& B);
bool EdgesAreReversedWithTolerance2D(const TEdge2D& A, const TEdge2D& B, float Tolerance);

// The end events sorted by x, left ends before right ends at equal x.
std::vector<TEvent> BuildSweepEvents(const std::vector<TEdge2D>& Edges);
// Pairs (the later-met edge first) in the order found; Unpaired gets the edges that met no twin
// while they were active, in the order of their right ends.
std::vector<TIntersection> FindTwinEdges2D(const std::vector<TEdge2D>& Edges,
                                           std::vector<int32_t>& Unpaired);
// The same with the events taken from coordinates cut to three decimals and the ends compared
// within Tolerance.
std::vector<TIntersection> FindTwinEdges2DWithTolerance(const std::vector<TEdge2D>& Edges,
                                                        std::vector<int32_t>& Unpaired,
                                                        float Tolerance);

// The value cut toward zero after Digits decimals.
float TruncateDecimals(int Digits, float Value);

// A point strictly inside a closed polygon (Count entries, the first repeated last): the incentre
// of its first ear. Error: 0 done (X and Y written), 1 fewer than four entries, 2 not closed
// (tolerance 0.00001), 3 no ear.
void InteriorPointOfPolygon2D(const std::vector<TSPt2D>& Polygon, int32_t Count, float& X,
                              uint8_t& Error, float& Y);

struct TCovarianceSums {
  double Sxx = 0, Syy = 0, Szz = 0, Sxy = 0, Sxz = 0, Syz = 0;
};
TCovarianceSums CovarianceSums(const std::vector<TSPt3D>& Points, const TSPt3D& Centre);
// The third axis belongs to the largest eigenvalue; the signs are free.
void PrincipalAxes(const TCovarianceSums& Sums, TSPt3D& Axis1, TSPt3D& Axis2, TSPt3D& Axis3);

// A plane n . x + d = 0.
struct TPlane3D {
  TSPt3D Normal;
  float d = 0;
};
// False when the normals' determinant is below 5e-4 in magnitude.
bool IntersectThreePlanes(const TPlane3D& P1, const TPlane3D& P2, const TPlane3D& P3,
                          TSPt3D& Point);

struct TPrincipalAxisBox {
  std::array<float, 3> Sizes{};
  TSPt3D Corner;
  std::array<TSPt3D, 3> Edges{};  // each axis times its size
};
// Shows "PCABBox with problems" when the corner cannot be found (it is then left at the origin).
TPrincipalAxisBox PrincipalAxisBox(const std::vector<TSPt3D>& Points);

}  // namespace telvo
