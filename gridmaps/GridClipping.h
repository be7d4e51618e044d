#pragma once
// Cutting the squares of a grid surface along the surface's outline. The crossing search finds
// every point where an outline edge crosses a side of one of the surface's squares (a side that
// two squares share is tested once and listed for both). A square is then cut crossing pair by
// crossing pair: each step takes a crossing, finds the crossing where the outline leaves (or
// enters) the piece again, and splits the piece along the outline between the two. The pieces
// that lie on the surface become mesh elements (MeshElements.h).
//
// A piece is a counter-clockwise ring of entries: LocalCorner(k) for the square's corner k (0
// lower-left, 1 lower-right, 2 upper-right, 3 upper-left), any entry >= 0 a vertex of the fitted
// mesh. The corners are coded apart from vertex numbers, so that a mesh with fewer than four
// receivers cannot mistake an extra vertex for a corner.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gridmaps/CornerDictionary2D.h"
#include "gridmaps/MeshTables.h"
#include "gridmaps/SurfaceOutline.h"

namespace telvo {

constexpr int32_t LocalCorner(int32_t k) { return -1 - k; }
constexpr bool IsLocalCorner(int32_t Entry) { return Entry < 0; }
constexpr int32_t CornerOfEntry(int32_t Entry) { return -1 - Entry; }

struct TCrossingInfo {
  int32_t CrossingNo = 0;      // number within the surface, in the order found
  int32_t LoopNo = 0;          // the crossed outline edge's loop
  int32_t EdgeNoInLoopNo = 0;  // and its place in that loop
  // In a square's list the side (0 bottom, 1 right, 2 top, 3 left); in a piece's list the piece
  // edge (from entry k to entry k + 1).
  int32_t ElementFace = 0;
  bool isSurfaceEdgeLeavingInitialElementDomain = false;  // the side belongs to one square only
  int32_t InitialElement1 = 0;
  int32_t InitialElement2 = -1;  // -1 when the side has one square
};

struct TGridPiece {
  TIntList Vertices;
  std::vector<TCrossingInfo> Crossings;
  TIntList Indices;  // per crossing its index in the square's crossing list
};

// The cutting work of one grid surface.
struct TSurfaceClipping {
  std::vector<TSPt2D> CrossingPoints;       // per crossing number
  std::vector<TCrossingInfo> AllCrossings;  // per crossing number
  TIntList CornerVertices;                  // fitted-mesh vertex of every outline corner
  TIntList CrossingVertices;                // fitted-mesh vertex of every crossing
  std::unordered_map<int32_t, std::vector<TCrossingInfo>> SquareCrossings;
  // For the square being cut: the fitted-mesh vertex of the crossing that each corner coincides
  // with (-1: none), and whether two of its crossings coincide.
  std::array<int32_t, 4> CornerMap{-1, -1, -1, -1};
  bool RepeatedPoints = false;
};

// Margin within which crossings and square corners are one point.
inline constexpr float CrossingCornerMargin = 0.00005f;

// The crossings of the outline with the sides of the surface's squares (Squares: the square
// mesh, SurfaceSquares: the surface's squares in order). Fills CrossingPoints, AllCrossings and
// SquareCrossings.
void FindSurfaceCrossings(const TSurfaceOutline& Outline, const TMESHTABLES& Squares,
                          const TIntList& SurfaceSquares, TSurfaceClipping& Work);

// Empties the corner map and the repeated flag; then, when the square has an odd number of
// crossings, removes the crossings that coincide with a corner (mapping the corner to the
// crossing) or with an earlier crossing (setting the flag). A corner met twice raises
// EListError. The CrossingVertices must be set.
void CleanSquareCorners(int32_t Square, const TMESHTABLES& Squares, TSurfaceClipping& Work,
                        THandyCorners2DDict& Dict);

// Half the crossing count, halves to the even neighbour: the cutting steps of a square.
int32_t CuttingSteps(int32_t CrossingCount);

// The pieces of the square: piece 0 starts as the whole square with all its crossings, and each
// step makes piece step + 1. A step whose first crossing finds no partner ends the cutting.
std::vector<TGridPiece> CutSquare(int32_t Square, const TSurfaceOutline& Outline,
                                  const TMESHTABLES& Squares, const TMESHTABLES& Fitted,
                                  const TSurfaceClipping& Work);

// One cutting step: splits the first piece that still has crossings at its first crossing and
// that crossing's partner, fills piece Step + 1 and hands every remaining crossing to the piece
// that holds it. False when no piece has crossings or the first crossing has no partner.
bool SplitPieceAtCrossingPair(const TSurfaceOutline& Outline, const TSurfaceClipping& Work,
                              const TMESHTABLES& Squares, const TMESHTABLES& Fitted, int32_t Square,
                              const TBOX2D& Box, const std::vector<TCrossingInfo>& SquareCrossings,
                              int32_t Step, std::vector<TGridPiece>& Pieces);

}  // namespace telvo
