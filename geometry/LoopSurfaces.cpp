// Loop surfaces: the loop toolkit and the bridging of holes into their outer loop.

#include "geometry/LoopSurfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "room/NumberLists.h"

namespace telvo {

TValuePosition TSortedListOfValuePosition::GetItem(int32_t AnItemNo) const {
  if (AnItemNo < 0 || AnItemNo >= Count())
    throw EListError("List index out of bounds (" + std::to_string(AnItemNo) + ")");
  return FItems[static_cast<size_t>(AnItemNo)];
}

void TSortedListOfValuePosition::SortListOfValuePositionByValue() {
  // Stable, so that equal values keep a reproducible order.
  std::stable_sort(
      FItems.begin(), FItems.end(),
      [](const TValuePosition& A, const TValuePosition& B) { return A.Value < B.Value; });
}

// ---- vectors --------------------------------------------------------------------------------

float DotS(const TSPt3D& A, const TSPt3D& B) {
  const float Xx = A.x * B.x;
  const float Yy = A.y * B.y;
  const float Zz = A.z * B.z;
  return Xx + Yy + Zz;
}

TSPt3D CrossS(const TSPt3D& A, const TSPt3D& B) {
  return {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}

float LengthS(const TSPt3D& A) { return std::sqrt(DotS(A, A)); }

namespace {

// Raises the list error for index 1, so LoopNormal, and through it LoopArea and LoopOrientation,
// cannot be given a loop of fewer than two corners.
void RequireTwoCorners(const std::vector<TSPt3D>& Loop) {
  if (Loop.size() < 2) throw EListError("List index out of bounds (1)");
}

// Divides without a check, so callers must first make sure that the length is not zero.
TSPt3D UnitS(const TSPt3D& V) {
  const float L = LengthS(V);
  return {V.x / L, V.y / L, V.z / L};
}

}  // namespace

// ---- loops --------------------------------------------------------------------------------

void LoopNormal(const std::vector<TSPt3D>& Loop, TSPt3D& Normal) {
  RequireTwoCorners(Loop);
  const TSPt3D P0 = Loop[0];
  const TSPt3D Edge = Loop[1] - P0;
  // Takes the first corner that is clearly off the line of the first edge. For (0,0,0), (1,0,0),
  // (2,0,0), (1,1,0) the third corner gives a zero product and the fourth gives (0,0,1). The sign
  // depends on which side of that edge the corner lies, so LoopArea and LoopOrientation use
  // magnitudes only. A loop with all corners on one line ends with the zero vector.
  for (size_t I = 2; I < Loop.size(); ++I) {
    const TSPt3D C = CrossS(Edge, Loop[I] - P0);
    if (LengthS(C) >= 1e-4f) {
      Normal = UnitS(C);
      return;
    }
  }
  Normal = TSPt3D(0, 0, 0);
}

// Sums the cross products of the two edges at each corner without normalising them, so long edges
// weigh more than short ones. Nearly straight corners are left out, and with fewer than three
// usable corners, or products that cancel, Normal stays zero.
void AveragedLoopNormal(const std::vector<TSPt3D>& Loop, TSPt3D& Normal) {
  Normal = TSPt3D(0, 0, 0);
  const size_t N = Loop.size();
  if (N == 0) return;
  TSPt3D Sum(0, 0, 0);
  int Count = 0;
  const auto AddCorner = [&](size_t I) {
    const TSPt3D& Prev = Loop[(I + N - 1) % N];
    const TSPt3D& Next = Loop[(I + 1) % N];
    const TSPt3D C = CrossS(Loop[I] - Prev, Next - Loop[I]);
    if (LengthS(C) > 1e-5f) {
      Sum = Sum + C;
      ++Count;
    }
  };
  AddCorner(N - 1);
  // With a single corner N - 1 is also 0, and the guard keeps it from being added twice.
  if (N > 1) AddCorner(0);
  for (size_t I = 1; I + 1 < N; ++I) AddCorner(I);
  if (Count < 3) return;
  const TSPt3D Mean = Sum / static_cast<float>(Count);
  if (LengthS(Mean) > 0) Normal = UnitS(Mean);
}

// Projects the sum of the corner cross products on the unit normal and halves it. For the unit
// square (0,0), (1,0), (1,1), (0,1) in the xy plane the sum is (0,0,-2) and the area 1; the
// absolute value removes the sign that comes from the running direction. Without a normal the area
// is 0.
float LoopArea(const std::vector<TSPt3D>& Loop) {
  TSPt3D Normal;
  LoopNormal(Loop, Normal);
  TSPt3D Sum(0, 0, 0);
  for (size_t I = 0; I < Loop.size(); ++I)
    Sum = Sum + CrossS(Loop[I], Loop[(I + Loop.size() - 1) % Loop.size()]);
  return 0.5f * std::fabs(DotS(Normal, Sum));
}

TOrientationOfPolygon LoopOrientation(const std::vector<TSPt3D>& Loop, float& S) {
  TSPt3D N;
  LoopNormal(Loop, N);
  const float Ax = std::fabs(N.x), Ay = std::fabs(N.y), Az = std::fabs(N.z);
  // (u, v) across the dominant axis; ties go to the earlier axis.
  float TSPt3D::*U = &TSPt3D::y;
  float TSPt3D::*V = &TSPt3D::x;
  if (Ax >= Ay && Ax >= Az) {
    U = &TSPt3D::z;
    V = &TSPt3D::y;
  } else if (Ay >= Ax && Ay >= Az) {
    U = &TSPt3D::x;
    V = &TSPt3D::z;
  }
  // S becomes twice the signed area in (u, v). The axes are swapped against the usual right-handed
  // pair, which is why a negative S means counterclockwise: the unit square (0,0), (1,0), (1,1),
  // (0,1) in xy has u = y and v = x and gives -2. A zero S counts as clockwise.
  S = 0;
  for (size_t I = 0; I < Loop.size(); ++I) {
    const TSPt3D& A = Loop[I];
    const TSPt3D& B = Loop[(I + 1) % Loop.size()];
    S += A.*U * (B.*V) - A.*V * (B.*U);
  }
  return S < 0 ? TOrientationOfPolygon::counterclockwise : TOrientationOfPolygon::clockwise;
}

// A positive Shift moves corners to higher indices, a negative one brings later corners forward:
// with five corners and Shift -2, index 0 receives old corner 2. The second modulo is needed
// because the C++ remainder of a negative number is not positive.
void RotateLoop(int32_t Shift, TLoop& Loop) {
  const int64_t N = static_cast<int64_t>(Loop.size());
  if (N == 0) return;
  TLoop Rotated(Loop.size());
  for (int64_t K = 0; K < N; ++K) {
    const int64_t From = ((K - Shift) % N + N) % N;
    Rotated[static_cast<size_t>(K)] = Loop[static_cast<size_t>(From)];
  }
  Loop = std::move(Rotated);
}

void RemoveRepeatedLoopPoints(TLoop& Loop, float Tolerance) {
  const auto Coincide = [Tolerance](const TSPt3DRec& A, const TSPt3DRec& B) {
    return std::fabs(A.Pt.x - B.Pt.x) < Tolerance && std::fabs(A.Pt.y - B.Pt.y) < Tolerance &&
           std::fabs(A.Pt.z - B.Pt.z) < Tolerance;
  };
  // Walks backwards so that an erase does not disturb the pairs still to be compared. Three
  // coincident corners with gpn 7, 3, 5 first lose the 5, then the 7, and the 3 remains.
  for (size_t C = Loop.size() > 0 ? Loop.size() - 1 : 0; C >= 1; --C) {
    if (C >= Loop.size()) continue;
    if (!Coincide(Loop[C], Loop[C - 1])) continue;
    // The corner with the smaller global number stays.
    if (Loop[C - 1].gpn >= Loop[C].gpn)
      Loop.erase(Loop.begin() + static_cast<std::ptrdiff_t>(C - 1));
    else
      Loop.erase(Loop.begin() + static_cast<std::ptrdiff_t>(C));
  }
  // The last and first corners are neighbours too, but the walk above does not compare them.
  if (Loop.size() >= 2 && Coincide(Loop.back(), Loop.front())) {
    if (Loop.back().gpn < Loop.front().gpn)
      Loop.erase(Loop.begin());
    else
      Loop.pop_back();
  }
}

// Twice the triangle's area over its base, which is the distance to the endless line through B and
// C and not to the segment. For A (0,3,0), B (0,0,0), C (4,0,0) this is 12 / 4 = 3. The value -1
// marks an edge too short to define a line.
float DistanceToLine(const TSPt3D& A, const TSPt3D& B, const TSPt3D& C) {
  const float Base = LengthS(C - B);
  if (Base < 1e-5f) return -1;
  return LengthS(CrossS(A - B, A - C)) / Base;
}

// Strict on both sides: a foot exactly on B or C counts as outside, and MergeLoopsWithHoles then
// connects corner to corner.
bool ProjectsInsideSegment(const TSPt3D& A, const TSPt3D& B, const TSPt3D& C) {
  const TSPt3D Edge = C - B;
  return DotS(Edge, A - B) > 0 && DotS(Edge, A - C) < 0;
}

// B and C must differ, as the squared edge length is the divisor. T is not clamped, so P can lie
// beyond the segment unless ProjectsInsideSegment held first.
void ProjectOnLine(const TSPt3D& A, const TSPt3D& B, const TSPt3D& C, TSPt3D& P) {
  const TSPt3D Edge = C - B;
  const float T = DotS(A - B, Edge) / DotS(Edge, Edge);
  P = B + Edge * T;
}

// Rows are the local numbers of the remaining holes' corners, columns those of the outer loop's
// corners. The result is 100000 when no entry qualifies.
float SmallestConnectionDistance(const TAofLofI& LocalNumbers, const TAofAofS& Distances,
                                 const TAofAofTCon& Connections, const std::vector<int32_t>& Used,
                                 int32_t ColumnCount) {
  float Smallest = 100000;
  for (const std::vector<int32_t>& List : LocalNumbers)
    for (int32_t Row : List) {
      if (Row < 0 || static_cast<size_t>(Row) >= Connections.size() ||
          static_cast<size_t>(Row) >= Distances.size())
        continue;
      const std::vector<TConnection>& ConRow = Connections[static_cast<size_t>(Row)];
      const std::vector<float>& DistRow = Distances[static_cast<size_t>(Row)];
      const size_t Columns =
          std::min({static_cast<size_t>(std::max(ColumnCount, 0)), ConRow.size(), DistRow.size()});
      for (size_t Col = 0; Col < Columns; ++Col) {
        // An unknown connection holds at most a distance to the endless line, which may be shorter
        // than any bridge that can be built there.
        if (ConRow[Col] == TConnection::Unknown) continue;
        if (IntegerInList(static_cast<int32_t>(Col), Used)) continue;
        Smallest = std::min(Smallest, DistRow[Col]);
      }
    }
  return Smallest;
}

std::vector<TSPt3D> LoopPoints(const TLoop& Loop) {
  std::vector<TSPt3D> Points;
  Points.reserve(Loop.size());
  for (const TSPt3DRec& P : Loop) Points.push_back(P.Pt);
  return Points;
}

std::vector<int32_t> LoopLocalNumbers(const TLoop& Loop) {
  std::vector<int32_t> Numbers;
  Numbers.reserve(Loop.size());
  for (const TSPt3DRec& P : Loop) Numbers.push_back(P.lpn);
  return Numbers;
}

void LoopsLocalNumbers(const std::vector<TLoop>& Loops, TAofLofI& Numbers) {
  Numbers.clear();
  for (const TLoop& L : Loops) Numbers.push_back(LoopLocalNumbers(L));
}

void LoopsGlobalNumbers(const std::vector<TLoop>& Loops, TAofLofI& Numbers) {
  Numbers.clear();
  for (const TLoop& L : Loops) {
    std::vector<int32_t> G;
    G.reserve(L.size());
    for (const TSPt3DRec& P : L) G.push_back(P.gpn);
    Numbers.push_back(std::move(G));
  }
}

std::vector<int32_t> JoinIntegerLists(const TAofLofI& Lists) {
  std::vector<int32_t> All;
  for (const std::vector<int32_t>& L : Lists) All.insert(All.end(), L.begin(), L.end());
  return All;
}

// Replaces each number by its place in the ascending order of all lists together, keeping the
// shape of the lists. Equal numbers get different ranks in list order, so the ranks have no gaps
// or repeats: {30, 10}, {20, 10} becomes {3, 0}, {2, 1}.
void RankNumbers(const TAofLofI& Lists, TAofLofI& Ranks) {
  const std::vector<int32_t> All = JoinIntegerLists(Lists);
  TSortedListOfValuePosition Sorted;
  for (size_t I = 0; I < All.size(); ++I) Sorted.AddItem({All[I], static_cast<int32_t>(I)});
  Sorted.SortListOfValuePositionByValue();
  std::vector<int32_t> RankAt(All.size());
  for (int32_t R = 0; R < Sorted.Count(); ++R)
    RankAt[static_cast<size_t>(Sorted.GetItem(R).Position)] = R;
  Ranks.clear();
  size_t Pos = 0;
  for (const std::vector<int32_t>& L : Lists) {
    Ranks.emplace_back(RankAt.begin() + static_cast<std::ptrdiff_t>(Pos),
                       RankAt.begin() + static_cast<std::ptrdiff_t>(Pos + L.size()));
    Pos += L.size();
  }
}

// Writes only where both a number and a corner exist. Largest is the highest number written, or 0
// if there was none; MergeLoopsWithHoles counts on from it for new corners.
void SetLoopsLocalNumbers(const TAofLofI& Numbers, std::vector<TLoop>& Loops, int32_t& Largest) {
  bool Any = false;
  Largest = 0;
  for (size_t I = 0; I < Numbers.size() && I < Loops.size(); ++I)
    for (size_t K = 0; K < Numbers[I].size() && K < Loops[I].size(); ++K) {
      const int32_t N = Numbers[I][K];
      Loops[I][K].lpn = N;
      Largest = Any ? std::max(Largest, N) : N;
      Any = true;
    }
  if (!Any) Largest = 0;
}

// The first of equal maxima wins. Index is left untouched for an empty list or when no value
// exceeds -100000, so the caller has to preset it.
void MaxOfIntegerList(const std::vector<int32_t>& List, int32_t& Value, int32_t& Index) {
  Value = -100000;
  for (size_t I = 0; I < List.size(); ++I)
    if (List[I] > Value) {
      Value = List[I];
      Index = static_cast<int32_t>(I);
    }
}

bool IntegerInList(int32_t Value, const std::vector<int32_t>& List) {
  return std::find(List.begin(), List.end(), Value) != List.end();
}

// Reports the first occurrence; Index keeps its old value when the result is false.
bool FindIntegerInList(int32_t Value, const std::vector<int32_t>& List, int32_t& Index) {
  const auto It = std::find(List.begin(), List.end(), Value);
  if (It == List.end()) return false;
  Index = static_cast<int32_t>(It - List.begin());
  return true;
}

// ---- bridging --------------------------------------------------------------------------------

namespace {

// A perpendicular foot this near to an end of its edge uses that existing corner, so that no tiny
// edge is created.
constexpr float BridgeEndTolerance = 0.001f;

bool Coincide(const TSPt3D& A, const TSPt3D& B, float Tolerance) {
  return std::fabs(A.x - B.x) < Tolerance && std::fabs(A.y - B.y) < Tolerance &&
         std::fabs(A.z - B.z) < Tolerance;
}

// Reversing a loop swaps its direction, while NotOrientable stays as it is.
TOrientationOfPolygon Flipped(TOrientationOfPolygon O) {
  switch (O) {
    case TOrientationOfPolygon::clockwise:
      return TOrientationOfPolygon::counterclockwise;
    case TOrientationOfPolygon::counterclockwise:
      return TOrientationOfPolygon::clockwise;
    default:
      return O;
  }
}

// The loop from index Start once around.
TLoop FromIndexAround(const TLoop& Loop, size_t Start) {
  TLoop Result;
  Result.reserve(Loop.size());
  for (size_t I = 0; I < Loop.size(); ++I) Result.push_back(Loop[(Start + I) % Loop.size()]);
  return Result;
}

// The distance and connection caches, indexed by local numbers. Rows are made when first written,
// so a room of many loop corners does not pay for the whole square table; an index beyond the
// planned side grows the table instead of overrunning it.
class TBridgeCaches {
 public:
  explicit TBridgeCaches(size_t Side) : Distances(Side), Connections(Side), FSide(Side) {}

  float Distance(int32_t Row, int32_t Col) const {
    const auto R = static_cast<size_t>(Row), C = static_cast<size_t>(Col);
    // The value -1 means not computed yet, and the search below tests for exactly this number.
    if (Row < 0 || Col < 0 || R >= Distances.size() || C >= Distances[R].size()) return -1;
    return Distances[R][C];
  }
  TConnection Connection(int32_t Row, int32_t Col) const {
    const auto R = static_cast<size_t>(Row), C = static_cast<size_t>(Col);
    if (Row < 0 || Col < 0 || R >= Connections.size() || C >= Connections[R].size())
      return TConnection::Unknown;
    return Connections[R][C];
  }
  void SetDistance(int32_t Row, int32_t Col, float D) {
    if (Row < 0 || Col < 0) return;
    Cell(Distances, Row, Col, -1.0f) = D;
  }
  void SetConnection(int32_t Row, int32_t Col, TConnection C) {
    if (Row < 0 || Col < 0) return;
    Cell(Connections, Row, Col, TConnection::Unknown) = C;
  }
  // Every row's entry for edges that start at Col back to not examined.
  void ForgetConnectionsOfEdge(int32_t Col) {
    if (Col < 0) return;
    for (std::vector<TConnection>& Row : Connections)
      if (static_cast<size_t>(Col) < Row.size())
        Row[static_cast<size_t>(Col)] = TConnection::Unknown;
  }

  TAofAofS Distances;
  TAofAofTCon Connections;

 private:
  template <typename T>
  T& Cell(std::vector<std::vector<T>>& Table, int32_t Row, int32_t Col, T Empty) {
    const auto R = static_cast<size_t>(Row), C = static_cast<size_t>(Col);
    if (R >= Table.size()) Table.resize(R + 1);
    std::vector<T>& Line = Table[R];
    // The first write widens the row to the planned side and fills it with the empty value, so
    // columns not yet written still read as not examined.
    if (C >= Line.size()) Line.resize(std::max(FSide, C + 1), Empty);
    return Line[C];
  }
  size_t FSide;
};

struct TBridgeChoice {
  size_t Hole = 0;  // index into the remaining holes
  size_t J = 0;     // the edge M[J] -> M[J + 1]
  size_t K = 0;     // the corner of the hole
  TConnection Connection = TConnection::NoPerpendicular;
};

}  // namespace

// Joins the holes to the outer loop Loops[0] one at a time, nearest first, by a bridge walked once
// in each direction, until a single loop remains. Loops is taken by value because it is reversed,
// renumbered and emptied on the way. False is returned only when MakeCorner fails, and Result is
// then empty; an empty outer loop gives true with an empty Result.
bool MergeLoopsWithHoles(std::vector<TLoop> Loops, const TBridgeCornerMaker& MakeCorner,
                         TLoop& Result) {
  Result.clear();
  if (Loops.empty()) return true;

  // Holes run against the outer loop.
  std::vector<TOrientationOfPolygon> Orientation(Loops.size(),
                                                 TOrientationOfPolygon::NotOrientable);
  for (size_t I = 0; I < Loops.size(); ++I) {
    float S = 0;
    if (Loops[I].size() >= 2) Orientation[I] = LoopOrientation(LoopPoints(Loops[I]), S);
  }
  // With opposite directions the merged loop encloses the outer area less the holes: a 4 by 4
  // square with a 1 by 1 hole gives 15, as the two passes over the bridge cancel.
  for (size_t I = 1; I < Loops.size(); ++I)
    if (Orientation[I] == Orientation[0]) {
      std::reverse(Loops[I].begin(), Loops[I].end());
      Orientation[I] = Flipped(Orientation[I]);
    }

  // Dense local numbers in the order of the global numbers.
  TAofLofI Global, Ranks;
  LoopsGlobalNumbers(Loops, Global);
  RankNumbers(Global, Ranks);
  int32_t U = 0;
  SetLoopsLocalNumbers(Ranks, Loops, U);

  if (Loops.size() == 1) {
    Result = std::move(Loops[0]);
    return true;
  }

  TLoop M = std::move(Loops[0]);
  std::vector<TLoop> Holes;
  for (size_t I = 1; I < Loops.size(); ++I)
    if (!Loops[I].empty()) Holes.push_back(std::move(Loops[I]));
  if (M.empty()) return true;
  // Each hole adds at most three local numbers: a new bridge end, its copy and the copy of the
  // hole's corner. Two squares have ranks 0 to 7, so U is 7, and with one hole the side is 7 + 3 +
  // 1 = 11 for indices 0 to 10.
  TBridgeCaches Caches(static_cast<size_t>(U) + 3 * Holes.size() + 1);
  std::vector<int32_t> Used;  // kept sorted
  const auto AddUsed = [&Used](int32_t N) {
    const auto It = std::lower_bound(Used.begin(), Used.end(), N);
    if (It == Used.end() || *It != N) Used.insert(It, N);
  };
  const auto IsUsed = [&Used](int32_t N) {
    return std::binary_search(Used.begin(), Used.end(), N);
  };

  // One search over every remaining hole, edge of M and hole corner. The nearest candidate
  // strictly below Bound wins; a corner on an outer corner is joined to it at once.
  const auto Search = [&](float Bound, bool SkipUsed, TBridgeChoice& Choice) {
    bool Found = false;
    float B = Bound;
    for (size_t H = 0; H < Holes.size(); ++H) {
      const TLoop& Hole = Holes[H];
      for (size_t J = 0; J < M.size(); ++J) {
        const TSPt3DRec& L = M[J];
        const TSPt3DRec& Next = M[(J + 1) % M.size()];
        for (size_t K = 0; K < Hole.size(); ++K) {
          const TSPt3DRec& Corner = Hole[K];
          if (Coincide(Corner.Pt, L.Pt, CornerCoincideTolerance)) {
            Caches.SetConnection(Corner.lpn, L.lpn, TConnection::NoPerpendicular);
            Caches.SetDistance(Corner.lpn, L.lpn, 0);
            Choice = {H, J, K, TConnection::NoPerpendicular};
            return true;
          }
          float D = Caches.Distance(Corner.lpn, L.lpn);
          TConnection Con = Caches.Connection(Corner.lpn, L.lpn);
          if (D == -1) {
            D = DistanceToLine(Corner.Pt, L.Pt, Next.Pt);
            if (D < 0) {
              // An edge too short to have a direction: the corner connects to its start.
              Con = TConnection::NoPerpendicular;
              D = LengthS(Corner.Pt - L.Pt);
              Caches.SetConnection(Corner.lpn, L.lpn, Con);
            }
            Caches.SetDistance(Corner.lpn, L.lpn, D);
          }
          // The distance to the endless line is never more than the true distance to the edge, so
          // a candidate can be dropped here before its projection is tested.
          if (!(D < B)) continue;
          if (Con == TConnection::Unknown) {
            if (ProjectsInsideSegment(Corner.Pt, L.Pt, Next.Pt)) {
              Con = TConnection::Perpendicular;
            } else {
              Con = TConnection::NoPerpendicular;
              D = LengthS(Corner.Pt - L.Pt);
              Caches.SetDistance(Corner.lpn, L.lpn, D);
            }
            Caches.SetConnection(Corner.lpn, L.lpn, Con);
          }
          // The distance may just have grown from the line to the corner, so it has to be compared
          // with the bound again.
          if (!(D < B)) continue;
          // Keeps a second corner-to-corner bridge off a corner that already carries one;
          // perpendicular bridges to its edge are still allowed.
          if (SkipUsed && Con == TConnection::NoPerpendicular && IsUsed(L.lpn)) continue;
          Choice = {H, J, K, Con};
          B = D;
          Found = true;
        }
      }
    }
    return Found;
  };

  bool FirstRound = true;
  int32_t Remembered = 0;
  while (!Holes.empty()) {
    float Bound = 100000;
    if (!FirstRound) {
      TAofLofI Remaining;
      for (const TLoop& Hole : Holes) Remaining.push_back(LoopLocalNumbers(Hole));
      // The margin lets the strict comparison in Search accept the very entry that set the bound.
      // Column U is outside the count, but it belongs to the latest copy of a hole corner, which
      // is in Used anyway.
      Bound = SmallestConnectionDistance(Remaining, Caches.Distances, Caches.Connections, Used, U) +
              0.001f;
    }
    TBridgeChoice Choice;
    // When nothing beats the bound, the nearest hole is bridged without it; a degenerate
    // geometry (distances that are not numbers) still bridges the first hole at the first
    // corner, so that every round makes progress.
    const float NoBound = std::numeric_limits<float>::infinity();
    // The searches run in turn only while nothing is found, and the last one also lets corners in
    // Used take another bridge.
    if (!Search(Bound, true, Choice) && !Search(NoBound, true, Choice) &&
        !Search(NoBound, false, Choice))
      Choice = {0, 0, 0, TConnection::NoPerpendicular};

    const TLoop Hole = std::move(Holes[Choice.Hole]);
    Holes.erase(Holes.begin() + static_cast<std::ptrdiff_t>(Choice.Hole));
    const TSPt3DRec L = M[Choice.J];
    const size_t NextIndex = (Choice.J + 1) % M.size();
    const TSPt3DRec Next = M[NextIndex];
    const TSPt3DRec K = Hole[Choice.K];

    TLoop NewLoop;
    NewLoop.reserve(M.size() + Hole.size() + 3);
    TSPt3DRec BridgeEnd = L;
    if (Choice.Connection == TConnection::Perpendicular) {
      AddUsed(K.lpn);
      TSPt3D F;
      ProjectOnLine(K.Pt, L.Pt, Next.Pt, F);
      if (Coincide(F, L.Pt, BridgeEndTolerance)) {
        BridgeEnd = L;
        NewLoop = FromIndexAround(M, Choice.J);
      } else if (Coincide(F, Next.Pt, BridgeEndTolerance)) {
        BridgeEnd = Next;
        NewLoop = FromIndexAround(M, NextIndex);
      } else {
        if (!MakeCorner(F, BridgeEnd)) return false;
        // Numbered after the callback, so that the new corner gets its own cache column whatever
        // MakeCorner stored there.
        BridgeEnd.lpn = ++U;
        NewLoop.push_back(BridgeEnd);
        // The new corner takes the place between L and Next: the loop starts with it, goes on from
        // Next and ends at L.
        const TLoop Rest = FromIndexAround(M, NextIndex);
        NewLoop.insert(NewLoop.end(), Rest.begin(), Rest.end());
        // The edge from L now ends at the new corner, so a projection that fell inside may fall
        // outside. The cached distances can stay, because the shortened edge lies on the same
        // line.
        Caches.ForgetConnectionsOfEdge(L.lpn);
      }
      TSPt3DRec Copy = BridgeEnd;
      // The copy keeps the global number but needs its own local one, because it starts a
      // different edge, the one leading to the hole.
      Copy.lpn = ++U;
      NewLoop.push_back(Copy);
    } else {
      AddUsed(K.lpn);
      AddUsed(L.lpn);
      NewLoop = FromIndexAround(M, Choice.J);
      TSPt3DRec Copy = L;
      Copy.lpn = ++U;
      AddUsed(Copy.lpn);
      NewLoop.push_back(Copy);
    }
    const TLoop HoleFromK = FromIndexAround(Hole, Choice.K);
    // The order is now bridge end, outer loop, copy of the bridge end, K, rest of the hole, copy
    // of K. The step from the copy to K is the bridge out, and the wrap from the last corner to
    // the first is the way back.
    NewLoop.insert(NewLoop.end(), HoleFromK.begin(), HoleFromK.end());
    TSPt3DRec CopyOfK = K;
    CopyOfK.lpn = ++U;
    AddUsed(CopyOfK.lpn);
    NewLoop.push_back(CopyOfK);

    M = std::move(NewLoop);
    if (FirstRound) {
      // Only the first bridge decides where the result starts: at its end if it was perpendicular,
      // otherwise at local number 0, the corner ranked lowest by global number.
      Remembered = Choice.Connection == TConnection::Perpendicular ? BridgeEnd.lpn : 0;
      FirstRound = false;
    }
  }

  // A hole corner lying on an outer corner leaves coincident neighbours at both ends of its
  // bridge, and these are dropped here. Copies that are not neighbours stay, as the loop has to
  // pass them twice.
  RemoveRepeatedLoopPoints(M, CornerCoincideTolerance);
  for (size_t I = 0; I < M.size(); ++I)
    if (M[I].lpn == Remembered) {
      RotateLoop(-static_cast<int32_t>(I), M);
      break;
    }
  Result = std::move(M);
  return true;
}

}  // namespace telvo
