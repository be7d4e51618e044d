#pragma once
// Plane edges and the small 2-D routines that the mesh fitting runs on them: whether two segments
// meet, the pairs of edges that run along one segment in opposite directions (the doubled bridge
// edges of a surface with holes, the sides shared by two grid squares), and a point strictly
// inside a polygon.

#include <cstdint>
#include <vector>

#include "core/Records.h"

namespace telvo {

struct TEdge2D {
  TSPt2D FirstPoint;
  TSPt2D SecondPoint;
  TSPt2D LeftMostEdgePoint;
  int32_t EdgeNumber = 0;
};

// Two edge numbers of one pair.
struct TIntersection {
  int32_t edge1 = 0;
  int32_t edge2 = 0;
};

// True when the two segments cross or touch; collinear segments meet when their ranges overlap.
bool EdgesIntersect2D(const TEdge2D& Edge1, const TEdge2D& Edge2);

// The pairs of edges whose end points are exactly each other's, in opposite order, by ascending
// second edge; every edge is in one pair at most. Unpaired gets the other edges, ascending.
std::vector<TIntersection> FindTwinEdges2D(const std::vector<TEdge2D>& Edges,
                                           std::vector<int32_t>& Unpaired);
// The same with the end points cut to three decimals and then compared within Tolerance (which
// must be below 0.001, so that the cut values have to be equal).
std::vector<TIntersection> FindTwinEdges2DWithTolerance(const std::vector<TEdge2D>& Edges,
                                                        std::vector<int32_t>& Unpaired,
                                                        float Tolerance);

// A point strictly inside a closed polygon (Count entries, the first repeated last): the centre
// of the circle inscribed in its first ear. Error: 0 done (X and Y written), 1 fewer than four
// entries, 2 the polygon is not closed (tolerance 0.00001), 3 no ear.
void InteriorPointOfPolygon2D(const std::vector<TSPt2D>& Polygon, int32_t Count, float& X,
                              uint8_t& Error, float& Y);

}  // namespace telvo
