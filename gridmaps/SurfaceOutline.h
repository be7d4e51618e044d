#pragma once
// The outline of a grid surface in the surface's grid frame (u, v): its wall's corners in the
// principal plane as a chain of edges that starts where the first receiver looks left, with the
// doubled bridge edges of its holes taken out and the chain split into loops (loop 0 the outer
// boundary, the others holes), the boxes of loops and edges, and the corners lifted back onto the
// wall's plane at the grid height. Also the small 2-D routines of the mesh fitting: lifting,
// point in polygon and in surface, line crossings, point near a segment, boxes and rotation.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "gridmaps/Edges2D.h"
#include "room/GridSurfaceLists.h"

namespace telvo {

struct TLoopNoAndEdgeNo {
  int32_t LoopNo = 0;
  int32_t EdgeNo = 0;  // position of the edge within its loop
};

using TArrOfTListOfInt = std::vector<std::vector<int32_t>>;
using TArrOfTListOfTSPt2D = std::vector<std::vector<TSPt2D>>;
// The four corners of a receiver's cell in (u, v): lower-left, lower-right, upper-right,
// upper-left.
using TCell2D = std::array<TSPt2D, 4>;

struct TSurfaceOutline {
  std::vector<TEdge2D> Edges;               // outline edges; edge k starts at corner k
  std::vector<TSPt2D> Corners;              // outline corners
  std::vector<TLoopNoAndEdgeNo> Positions;  // per outline edge its loop and place in it
  int32_t LoopCount = 0;
  TArrOfTListOfInt LoopEdges;        // per loop its outline edge numbers in order
  TArrOfTListOfTSPt2D LoopPolygons;  // per loop the first points of its edges
  std::vector<TBOX2D> LoopBoxes;
  std::vector<TBOX2D> EdgeBoxes;
  std::vector<TSPt3D> Corners3D;  // the corners lifted onto the wall's plane at the grid height
};

// The outline of the grid item on Wall (axis and height of the item), prepared for the receiver
// that comes first on it: FirstUV and FirstCell its position and cell in (u, v), First3D its
// room position. Raises telvo::Exception when the wall has no outline of at least three corners.
void PrepareSurfaceOutline(int32_t Wall, TGridCoordSys Axis, float Height, const TSPt2D& FirstUV,
                           const TCell2D& FirstCell, const TSPt3D& First3D,
                           TSurfaceOutline& Outline);

// The point of the wall's plane at (u, v), moved by Height along the axis; when the plane is
// parallel to the axis, the reference point's coordinate along the axis.
void LiftPoint2DToSurface(const TSPt2D& Point2D, int32_t Wall, TGridCoordSys Axis, TSPt3D& Point3D,
                          float Height, const TSPt3D& Reference);
void LiftPoints2DToSurface(const std::vector<TSPt2D>& Points2D, int32_t Wall, TGridCoordSys Axis,
                           std::vector<TSPt3D>& Points3D, float Height, const TSPt3D& Reference);

// A point of the surface frame.
inline TSPt2D MakePt2D(float u, float v) {
  TSPt2D P;
  P.x = u;
  P.y = v;
  return P;
}

// The (u, v) of a room point in the frame of Axis (the axis dropped).
TSPt2D PointInGridFrame(const TSPt3D& P, TGridCoordSys Axis);

// The edge nearest to Point that the segment from Point one cell to the left crosses.
bool FindOutlineStartEdge(const TSPt2D& Point2D, const TCell2D& Cell, int32_t& EdgeIndex,
                          const std::vector<TEdge2D>& Edges);

// A modulo N, never negative.
int32_t PositiveMod(int32_t A, int32_t N);
// Item k moves to position PositiveMod(k + Shift, Count).
template <typename T>
void RotateList(int32_t Shift, std::vector<T>& Items) {
  const auto n = static_cast<int32_t>(Items.size());
  if (n == 0) return;
  std::vector<T> Rotated(Items.size());
  for (int32_t k = 0; k < n; ++k)
    Rotated[static_cast<std::size_t>(PositiveMod(k + Shift, n))] =
        Items[static_cast<std::size_t>(k)];
  Items = std::move(Rotated);
}
inline void RotateEdgeList(int32_t Shift, std::vector<TEdge2D>& Edges) { RotateList(Shift, Edges); }
inline void RotatePointList(int32_t Shift, std::vector<TSPt2D>& Points) {
  RotateList(Shift, Points);
}

// Splits the chain into loops: a new loop begins where an edge does not start at the end of the
// one before, and a loop resumes where the chain comes back to the point at which it was left.
void SplitOutlineIntoLoops(bool SingleLoop, const std::vector<TEdge2D>& Edges, int32_t& LoopCount,
                           TArrOfTListOfTSPt2D& LoopPolygons,
                           std::vector<TLoopNoAndEdgeNo>& PositionOfCorners,
                           TArrOfTListOfInt& LoopEdges);

TBOX2D EdgeBox2D(const TEdge2D& Edge);
void EdgeBoxes2D(const std::vector<TEdge2D>& Edges, std::vector<TBOX2D>& Boxes);
TBOX2D PolygonBox2D(const std::vector<TSPt2D>& Polygon);
// Inclusive overlap of two boxes.
bool BoxesOverlap2D(const TBOX2D& A, const TBOX2D& B);

// Even-odd test, False outside the box (inclusive limits).
bool PointInPolygon2D(const TSPt2D& Point, const std::vector<TSPt2D>& Polygon, const TBOX2D& Box);
// Inside loop 0 and in none of loops 1 .. HoleCount.
bool PointInSurface2D(const TSPt2D& Point, const TArrOfTListOfTSPt2D& LoopPolygons,
                      int32_t HoleCount, const std::vector<TBOX2D>& LoopBoxes);

// The crossing of the two edges' lines; False for two vertical or two (nearly) parallel lines.
bool LineIntersection2D(const TEdge2D& Edge1, const TEdge2D& Edge2, TSPt2D& Point);

// Point lies within Tolerance of the segment's box and of its line (cross-product measure).
bool PointNearSegment2D(const TSPt2D& Point, const TSPt2D& A, const TSPt2D& B, float Tolerance);

}  // namespace telvo
