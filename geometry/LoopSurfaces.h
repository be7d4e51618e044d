#pragma once
// Loop surfaces: a plane surface given as an outer loop of corners and any number of holes. The
// bridging turns it into one closed corner list that runs around the outer loop and, over a
// doubled connecting edge, once around every hole. The toolkit beside it (orientation, normals,
// area, repeated corners, rotation, renumbering, point-to-edge distances) is shared with the
// surface pre-processing, the crossing sweeps and the wall-to-wall graph.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Records.h"

namespace telvo {

// One corner of a loop.
struct TSPt3DRec {
  TSPt3D Pt;
  int32_t lpn = -1;  // local number: dense 0..N-1 over all corners of one loop surface
  int32_t gpn = 0;   // global number: the corner's user number in the room
};
// The closing edge from the last corner back to the first is implied.
using TLoop = std::vector<TSPt3DRec>;

// An edge of a loop. The corner-number pair of the open-edge list is edgelist::TEdge.
struct TEdge {
  TSPt3DRec FirstPoint;
  TSPt3DRec SecondPoint;
};

enum class TOrientationOfPolygon : uint8_t { clockwise, counterclockwise, NotOrientable };

// How a hole corner connects to an edge of the outer loop: not examined yet, through the foot of
// its perpendicular inside the edge, or to the edge's first end point.
enum class TConnection : uint8_t { Unknown, Perpendicular, NoPerpendicular };

// Square tables indexed by (hole corner, first corner of an outer edge) local numbers. A row that
// was never written may be empty: it reads as -1 (distance) and Unknown (connection).
using TAofAofS = std::vector<std::vector<float>>;
using TAofAofTCon = std::vector<std::vector<TConnection>>;
// One list of integers per loop.
using TAofLofI = std::vector<std::vector<int32_t>>;

struct TValuePosition {
  int32_t Value = 0;
  int32_t Position = 0;
};

class TSortedListOfValuePosition {
 public:
  void AddItem(const TValuePosition& Item) { FItems.push_back(Item); }
  // Raises EListError for an index outside the list.
  TValuePosition GetItem(int32_t AnItemNo) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void Clear() { FItems.clear(); }
  // By Value ascending; equal values in no defined order.
  void SortListOfValuePositionByValue();

 private:
  std::vector<TValuePosition> FItems;
};

// Corners of a loop surface that differ by less than this on every axis (metres) are one corner
// to the reader; the room converters drop faces that need two such corners.
inline constexpr float CornerCoincideTolerance = 0.00001f;

// ---- vectors in single precision ----
float DotS(const TSPt3D& A, const TSPt3D& B);
TSPt3D CrossS(const TSPt3D& A, const TSPt3D& B);
float LengthS(const TSPt3D& A);

// ---- loops ----

// The cross product (p1 - p0) x (pi - p0) for i = 2, 3, ... that is first at least 1e-4 long,
// scaled to unit length; the zero vector when none is. Fewer than two corners raise EListError.
void LoopNormal(const std::vector<TSPt3D>& Loop, TSPt3D& Normal);
// The mean of the corner normals (incoming edge x outgoing edge) longer than 1e-5, unit length;
// the zero vector when fewer than three count.
void AveragedLoopNormal(const std::vector<TSPt3D>& Loop, TSPt3D& Normal);
float LoopArea(const std::vector<TSPt3D>& Loop);
// Seen from the positive end of the dominant axis of the loop's normal; S is minus twice the
// signed projected area.
TOrientationOfPolygon LoopOrientation(const std::vector<TSPt3D>& Loop, float& S);
// The new corner k is the old corner (k - Shift) modulo the count.
void RotateLoop(int32_t Shift, TLoop& Loop);
// Of neighbours (the loop taken as closed) that coincide within Tolerance on every axis, the one
// with the smaller global number stays.
void RemoveRepeatedLoopPoints(TLoop& Loop, float Tolerance);

// The distance of A from the line through B and C; -1 when B and C are closer than 1e-5.
float DistanceToLine(const TSPt3D& A, const TSPt3D& B, const TSPt3D& C);
// The foot of A on the line BC lies strictly between B and C.
bool ProjectsInsideSegment(const TSPt3D& A, const TSPt3D& B, const TSPt3D& C);
void ProjectOnLine(const TSPt3D& A, const TSPt3D& B, const TSPt3D& C, TSPt3D& P);
// Over the given rows and every column below ColumnCount that is examined and not in Used: the
// smallest distance; 100000 when there is none.
float SmallestConnectionDistance(const TAofLofI& LocalNumbers, const TAofAofS& Distances,
                                 const TAofAofTCon& Connections, const std::vector<int32_t>& Used,
                                 int32_t ColumnCount);

std::vector<TSPt3D> LoopPoints(const TLoop& Loop);
std::vector<int32_t> LoopLocalNumbers(const TLoop& Loop);
void LoopsLocalNumbers(const std::vector<TLoop>& Loops, TAofLofI& Numbers);
void LoopsGlobalNumbers(const std::vector<TLoop>& Loops, TAofLofI& Numbers);
std::vector<int32_t> JoinIntegerLists(const TAofLofI& Lists);
// Every number replaced by its rank (0-based) among all numbers of all lists.
void RankNumbers(const TAofLofI& Lists, TAofLofI& Ranks);
// Writes number k of list i into lpn of corner k of loop i; Largest is the greatest, 0 for none.
void SetLoopsLocalNumbers(const TAofLofI& Numbers, std::vector<TLoop>& Loops, int32_t& Largest);
// The greatest entry and the index of its first occurrence; -100000 (index unchanged) when none
// is above -100000.
void MaxOfIntegerList(const std::vector<int32_t>& List, int32_t& Value, int32_t& Index);
bool IntegerInList(int32_t Value, const std::vector<int32_t>& List);
bool FindIntegerInList(int32_t Value, const std::vector<int32_t>& List, int32_t& Index);

// ---- bridging ----

// Gives the bridge end at F, a point inside an outer edge: an existing corner near F or a new
// one. Fills Pt and gpn; False (error set by the caller's routine) stops the bridging.
using TBridgeCornerMaker = std::function<bool(const TSPt3D& F, TSPt3DRec& Corner)>;

// Loops[0] is the outer loop, the others holes; each loop has at least three corners, with Pt and
// gpn set. Orients the holes against the outer loop, numbers all corners, bridges the holes in
// one at a time by the shortest connection and gives the one loop that results. False only when
// MakeCorner failed.
bool MergeLoopsWithHoles(std::vector<TLoop> Loops, const TBridgeCornerMaker& MakeCorner,
                         TLoop& Result);

}  // namespace telvo
