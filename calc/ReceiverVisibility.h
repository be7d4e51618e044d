#pragma once
// The line of sight from points on walls to one fixed receiver, as the response run tests it for
// every strike of every ray. Built once per receiver, it keeps per wall a grid of cells over the
// wall's flat corners and per cell the walls that could block any sight from the cell to the
// receiver: those whose box is not wholly outside the pyramid from the receiver over the cell
// (widened by a margin far above the rounding of any crossing). A sight from a point of the cell
// then tests only these walls, with the arithmetic of TRayGeometry::IsPointVisible, and so gives
// its very answer: a wall outside the list cannot hold a crossing of the sight. Sights from
// elsewhere (no wall, a point off its wall's plane or grid, a cell with a long list, a receiver in
// the wall's plane) are left to IsPointVisible.
//
// Read-only after construction: any number of threads may test sights at once.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "calc/RayProcs.h"
#include "core/Records.h"

namespace telvo {

class TReceiverVisibility {
 public:
  // Cells of about CellSize metres a side, at most MaxCells along either side of a wall; a cell
  // whose list holds more than MaxList walls is left to IsPointVisible. Sights: about how many
  // sights will be tested; the cells are made coarser, or left out, where too few sights would
  // repay building them.
  TReceiverVisibility(const TRayGeometry& G, const TPt3D& Receiver,
                      double Sights = std::numeric_limits<double>::infinity(),
                      double CellSize = 0.25, int32_t MaxCells = 128, int32_t MaxList = 48);

  // G.IsPointVisible(SkipWall, P, Receiver, Len, V), the same answer, Len and V.
  bool IsVisible(int32_t SkipWall, const TPt3D& P, double& Len, TPt3D& V) const;

  const TPt3D& Receiver() const { return FReceiver; }
  // The length of the list that answers a sight from P skipping Wall; -1 when the sight is left
  // to IsPointVisible.
  int32_t ListLength(int32_t Wall, const TPt3D& P) const;

  // For the benchmark: the cells with a list, their lists' total length and the longest list;
  // the cells left to IsPointVisible.
  struct TListFigures {
    int64_t Cells = 0, Listed = 0, Total = 0, Longest = 0, LeftOver = 0;
  };
  TListFigures ListFigures() const;

 private:
  // The grid of one wall over the bounds of its flat corners (u, v as PointInsideWall has them).
  struct TGrid {
    double A = 0, B = 0, C = 0, D = 0;  // the wall's plane
    double U0 = 0, V0 = 0, U1 = 0, V1 = 0, InvDu = 0, InvDv = 0;
    double Tolerance = 0;    // a point this far off the wall's plane, or nearer, counts as on it
    int32_t Nu = 0, Nv = 0;  // Nu 0: the wall has no grid
    uint32_t FirstCell = 0;
    uint8_t Axis = 0;
  };
  struct TCell {
    uint32_t First, Count;
  };
  // A wall that some list holds, laid out for the test of a sight: its plane, its box as
  // PointInsideWall tests it, which coordinates of a point are its u and v, and its edges, each
  // from the corner before to its own corner, from FEdges[FirstEdge] on.
  struct TBlocker {
    double A, B, C, D;
    double Lo[3], Hi[3];
    uint32_t FirstEdge, Edges;
    uint8_t U, V;
  };
  struct TEdge {
    double V, PreviousV, U, Slope;
  };
  static constexpr uint32_t LeftToHierarchy = 0xffffffffu;
  // Up to this many blockers the lists hold 16-bit entries: half the memory to read.
  static constexpr std::size_t ShortIndices = 65536;

  // The cell of Wall that holds P, or null when P is not on a cell with a list.
  const TCell* CellOf(int32_t Wall, const TPt3D& P) const;
  // One of the blockers is crossed by the sight from Start along Dir within (1e-10, Len) inside
  // its wall, each tested with the arithmetic of the wall hierarchy's leaves.
  template <typename TIndex>
  bool ListBlocks(const TIndex* List, uint32_t Count, const TPt3D& Start, const TPt3D& Dir,
                  double Len) const;
  // The crossing X (x, y, z) lies inside the blocker's edges, even-odd as PointInsideWall has it.
  bool InsideEdges(const TBlocker& W, const double* X) const;
  void BuildWall(int32_t Wall, double CellSize, int32_t MaxCells, int32_t MaxList,
                 const std::vector<int32_t>& Blockers);
  // Turns the lists' walls into entries of FBlockers.
  void BuildBlockers();

  const TRayGeometry& FGeometry;
  TPt3D FReceiver;
  std::vector<TGrid> FGrids;
  std::vector<TCell> FCells;
  std::vector<uint32_t> FLists;       // per cell with a list, its blockers (walls while building)
  std::vector<uint16_t> FShortLists;  // FLists instead, with up to ShortIndices blockers
  std::vector<TBlocker> FBlockers;
  std::vector<TEdge> FEdges;
};

}  // namespace telvo
