#pragma once
// Turning the pieces of the cut grid squares into elements of the fitted mesh. A piece that holds
// a receiver becomes an element, and each of its extra vertices shows a receiver of the piece:
// the only one, else the nearest (for an outline corner, the nearest it can see past the
// piece's other outline edges). A piece without receivers that lies on the surface waits until
// a neighbouring element has given one of its vertices a receiver, then copies the nearest
// vertex's. Pieces off the surface are dropped, and so is a piece that keeps a square corner
// holding neither a receiver nor a crossing (it would point an element at a wrong vertex); those
// are counted. Also the small routines that store an element and size the tables.

#include <cstdint>
#include <vector>

#include "gridmaps/GridClipping.h"
#include "gridmaps/MeshTables.h"
#include "gridmaps/SurfaceOutline.h"

namespace telvo {

// Stores element Element of Mesh from Vertices (with RemoveRepeated, neighbours of the ring
// that coincide within 0.00001 on every axis are one vertex, the smaller number staying). An
// element whose chain is longer than MaxChainLength (0: no limit) is not stored and False is
// returned; the next element then takes the same number. With CheckSingleSource an element
// whose vertices all show one receiver is PolygonInPlaneColor, otherwise it is a Polygon.
bool AddMeshElement(int32_t ReceiversNo, int32_t Element, const TIntList& Vertices,
                    bool RemoveRepeated, float MaxChainLength, bool CheckSingleSource,
                    TMESHTABLES& Mesh);
// Sum of the 3-D distances between consecutive vertices, without the closing side.
float ElementChainLength(int32_t Element, const TMESHTABLES& Mesh);
// The vertex itself for a receiver, else the first receiver its list names (-1 for none yet).
int32_t NodalSourceOfVertex(int32_t Vertex, int32_t ReceiversNo, const TMESHTABLES& Mesh);
// The candidate nearest to Vertex in the surface frame, the first of equal ones; -1 when there
// is none nearer than 100000 m².
int32_t NearestVertex(int32_t Vertex, const TIntList& Candidates, const TMESHTABLES& Mesh);
// The segment between two vertices meets none of the outline edges EdgesToTest that are not in
// Excluded (sorted).
bool SegmentClearOfEdges(int32_t A, int32_t B, const TIntList& EdgesToTest,
                         const TIntList& Excluded, const std::vector<TBOX2D>& Boxes,
                         const std::vector<TEdge2D>& Edges, const TMESHTABLES& Mesh);
// The nearest candidate that Vertex sees, else the nearest one; -1 for no candidates.
int32_t NearestVisibleVertex(int32_t Vertex, const TIntList& Candidates,
                             const TIntList& EdgesToTest, const TMESHTABLES& Mesh,
                             const TIntList& Excluded, const std::vector<TBOX2D>& Boxes,
                             const std::vector<TEdge2D>& Edges);
// The first element of the list whose ring has A and B as neighbours; -1 when none.
int32_t FindElementWithEdge(int32_t A, int32_t B, const TIntList& Elements,
                            const TMESHTABLES& Mesh);

// The fitted mesh while it is built, with the tables kept per square.
struct TMeshBuild {
  int32_t ReceiversNo = 0;
  float MaxChainLength = 0;  // 10 receiver spacings
  TMESHTABLES Fitted;
  int32_t ElementNo = 0;  // number of the next element
  std::vector<TIntList> InitialElementsToElements;
  std::vector<TIntList> InitialElementsToReceivers;
  std::vector<TIntList> InitialElementsToReceiversCornersNo;
  TIntList ReceiverLessElements;
  std::vector<TIntList> ContactedElements;  // per receiver-less element
  int32_t DroppedPieces = 0;                // pieces left with a square corner that names no vertex
};

// A piece without receivers that lies on the surface, with the square it was cut from.
struct TReceiverLessPiece {
  TIntList Vertices;
  int32_t Square = 0;
};

// The vertices of one grid surface in the fitted mesh and its pieces without receivers.
struct TSurfaceFitting {
  const TSurfaceOutline* Outline = nullptr;
  const TSurfaceClipping* Clipping = nullptr;
  int32_t FirstCornerVertex = 0;    // vertex of outline corner 0
  int32_t FirstCrossingVertex = 0;  // vertex of crossing 0
  std::vector<TReceiverLessPiece> ReceiverLess;

  bool IsOutlineCorner(int32_t v) const {
    return v >= FirstCornerVertex && v < FirstCrossingVertex;
  }
  bool IsCrossing(int32_t v) const { return v >= FirstCrossingVertex; }
};

// Classifies the pieces of one square in index order: elements for the pieces with receivers,
// receiver-less pieces on the surface kept in Surface, the others dropped.
void ClassifySquarePieces(int32_t Square, std::vector<TGridPiece>& Pieces, TSurfaceFitting& Surface,
                          TMeshBuild& Build);
// Stores the surface's receiver-less pieces once their vertices have receivers to show.
void CompleteReceiverLessPieces(TSurfaceFitting& Surface, TMeshBuild& Build);

}  // namespace telvo
