/*
 * Turns the pieces of a hatched area's boundary into surfaces, each an outline with its holes.
 * Edges and polylines are merged into numbered corners and chained into one open outline, which
 * moves to the closed list as soon as its ends meet. After the last piece FinishRegion must be
 * called: it settles the corners, then nests the closed outlines by testing points in a plane
 * projection. The caller reads the result from ListOfLoopSurfaces, in coordinates that are already
 * scaled.
 */
#include "cadreader/RegionSurfaces.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace telvo::cadreader {

namespace {

struct TPt2D {
  double x, y;
};

// Even-odd test: each edge crossed by the ray from P towards larger x flips the answer. The box
// check first rejects distant points, and also stops an empty polygon before Poly.size() - 1 could
// wrap.
bool PointInProjectedPolygon(const TPt2D& P, const std::vector<TPt2D>& Poly) {
  double MinX = 100000, MinY = 100000, MaxX = -100000, MaxY = -100000;
  for (const TPt2D& Q : Poly) {
    MinX = std::min(MinX, Q.x);
    MinY = std::min(MinY, Q.y);
    MaxX = std::max(MaxX, Q.x);
    MaxY = std::max(MaxY, Q.y);
  }
  if (P.x < MinX || P.x > MaxX || P.y < MinY || P.y > MaxY) return false;
  bool Inside = false;
  for (size_t I = 0, J = Poly.size() - 1; I < Poly.size(); J = I++) {
    const TPt2D& A = Poly[I];
    const TPt2D& B = Poly[J];
    // The differing >= results guarantee that A.y and B.y differ, so the division is never by
    // zero, and a vertex at the ray's height is not counted twice where the outline passes through
    // it.
    if ((P.y >= A.y) != (P.y >= B.y) && P.x < A.x + (P.y - A.y) * (B.x - A.x) / (B.y - A.y))
      Inside = !Inside;
  }
  return Inside;
}

}  // namespace

// Stores coordinates, not corner numbers, because the numbers mean nothing outside this region's
// own corner list.
void TLSurf::AddLoopFromListOfCorners(const std::vector<int32_t>& Corners, const TDxfCornerList& L) {
  TCoordinatesArray Loop;
  Loop.reserve(Corners.size());
  for (int32_t C : Corners) Loop.push_back(L.GetPoint(C));
  ListOfLoops.push_back(std::move(Loop));
}

TRegionSurfaces::TRegionSurfaces(std::string LayerName_, const TDxfPt3D& normal_,
                                 double APointMargin, double AScaleFactor)
    : LayerName(std::move(LayerName_)), CornerList(APointMargin, AScaleFactor), normal(normal_) {}

// The repeated end corner is dropped, so 4,7,9,4 is stored as 4,7,9. A chain such as 4,7,4 leaves
// two corners and is discarded, yet the chain is still emptied for the next outline.
void TRegionSurfaces::CloseCurrentPolygonIfClosed() {
  std::vector<int32_t>& C = CurrentPolygonToBeClosed;
  if (C.size() < 2 || C.front() != C.back()) return;
  C.pop_back();
  if (C.size() >= 3) ListOfClosedPolygons.push_back(C);
  C.clear();
}

void TRegionSurfaces::AddEdge(const TDxfPt3D& PA, const TDxfPt3D& PB) {
  const int32_t A = CornerList.AddPointIfNotThere(PA, true);
  const int32_t B = CornerList.AddPointIfNotThere(PB, true);
  std::vector<int32_t>& C = CurrentPolygonToBeClosed;
  // Both ends merged into one corner; adding it would put a repeated number in the chain.
  if (A == B) return;
  if (C.empty()) {
    C = {A, B};
  } else if (C.back() == A) {
    C.push_back(B);
  } else if (C.back() == B) {
    C.push_back(A);
  } else if (C.front() == A) {
    C.insert(C.begin(), B);
  } else if (C.front() == B) {
    C.insert(C.begin(), A);
  } else {
    return;
  }
  CloseCurrentPolygonIfClosed();
}

// The piece may join either end of the chain in either direction, and the shared corner is
// skipped. With chain 1,2,3 the piece 5,4,3 is appended reversed, giving 1,2,3,4,5.
void TRegionSurfaces::AddPolyLine(const TCoordinatesArray& Points) {
  if (Points.size() < 2) return;
  std::vector<int32_t> P;
  for (const TDxfPt3D& Q : Points) {
    const int32_t N = CornerList.AddPointIfNotThere(Q, true);
    if (P.empty() || P.back() != N) P.push_back(N);
  }
  if (P.size() < 2) return;
  std::vector<int32_t>& C = CurrentPolygonToBeClosed;
  if (C.empty()) {
    C = P;
  } else if (P.front() == C.back()) {
    C.insert(C.end(), P.begin() + 1, P.end());
  } else if (P.back() == C.back()) {
    C.insert(C.end(), P.rbegin() + 1, P.rend());
  } else if (P.front() == C.front()) {
    C.insert(C.begin(), P.rbegin(), P.rend() - 1);
  } else if (P.back() == C.front()) {
    C.insert(C.begin(), P.begin(), P.end() - 1);
  } else {
    return;
  }
  CloseCurrentPolygonIfClosed();
}

void TRegionSurfaces::FinishRegion() {
  // Must precede every GetPoint below, so that the loops are built from the final corner
  // positions.
  CornerList.AverageMastersForFinalDxfCornerList();
  CurrentPolygonToBeClosed.clear();
  if (ListOfClosedPolygons.empty()) return;
  if (ListOfClosedPolygons.size() == 1) {
    TLSurf S;
    S.AddLoopFromListOfCorners(ListOfClosedPolygons[0], CornerList);
    ListOfLoopSurfaces.push_back(std::move(S));
    return;
  }
  BuildLoopSurfaces();
}

void TRegionSurfaces::BuildLoopSurfaces() {
  // The plane the region is seen in: the axis its normal leans on most is dropped.
  const double Ax = std::fabs(normal.x), Ay = std::fabs(normal.y), Az = std::fabs(normal.z);
  int Principal = 2;
  if (Ay >= Ax)
    Principal = Ay <= Az ? 2 : 1;
  else
    Principal = Ax <= Az ? 2 : 0;
  // Dropping the dominant axis keeps the outlines from collapsing to a line: a normal of (0.1,
  // -0.9, 0.3) drops y and gives (z, x).
  auto Project = [Principal](const TDxfPt3D& P) -> TPt2D {
    switch (Principal) {
      case 0: return {P.y, P.z};
      case 1: return {P.z, P.x};
      default: return {P.x, P.y};
    }
  };
  const size_t N = ListOfClosedPolygons.size();
  std::vector<std::vector<TPt2D>> Projected(N);
  // Counts corners over all outlines; a count of 1 marks a corner that no other outline shares.
  std::unordered_map<int32_t, int> Occurrences;
  for (size_t R = 0; R < N; ++R)
    for (int32_t C : ListOfClosedPolygons[R]) {
      Projected[R].push_back(Project(CornerList.GetPoint(C)));
      ++Occurrences[C];
    }
  // A test point lies on no other outline, so it is strictly inside or outside each of them. An
  // outline without such a corner cannot be placed and is left out.
  std::vector<bool> HasTestPoint(N, false);
  std::vector<TPt2D> TestPoint(N);
  for (size_t R = 0; R < N; ++R) {
    const auto& Poly = ListOfClosedPolygons[R];
    for (size_t K = 0; K < Poly.size(); ++K)
      if (Occurrences[Poly[K]] == 1) {
        HasTestPoint[R] = true;
        TestPoint[R] = Projected[R][K];
        break;
      }
  }
  std::vector<TOuterLoop> Outer;
  std::vector<bool> IsOuter(N, false), IsInner(N, false);
  for (size_t R = 0; R < N; ++R) {
    if (!HasTestPoint[R]) continue;
    TOuterLoop O;
    O.LoopNo = static_cast<int32_t>(R);
    for (size_t I = 0; I < N; ++I) {
      if (I == R || !HasTestPoint[I]) continue;
      // Collects loops at any depth: if A holds B and B holds C, A lists both B and C.
      if (PointInProjectedPolygon(TestPoint[I], Projected[R]))
        O.ListOfInnerLoopNos.push_back(static_cast<int32_t>(I));
    }
    if (O.ListOfInnerLoopNos.empty()) continue;
    IsOuter[R] = true;
    for (int32_t I : O.ListOfInnerLoopNos) IsInner[static_cast<size_t>(I)] = true;
    Outer.push_back(std::move(O));
  }
  // An outer loop that lies inside another is a hole with islands: the islands lie two levels deep
  // and are no holes of the outermost loop.
  std::vector<bool> TwoDeep(N, false);
  // Needs IsInner complete for all loops, hence a separate pass. In the example B is also inner,
  // so C is marked and A keeps only B.
  for (TOuterLoop& X : Outer) {
    X.isOuterLoopAlsoInner = IsInner[static_cast<size_t>(X.LoopNo)];
    if (X.isOuterLoopAlsoInner)
      for (int32_t I : X.ListOfInnerLoopNos) TwoDeep[static_cast<size_t>(I)] = true;
  }
  for (TOuterLoop& X : Outer) {
    if (X.isOuterLoopAlsoInner) continue;
    std::erase_if(X.ListOfInnerLoopNos, [&TwoDeep](int32_t I) { return TwoDeep[static_cast<size_t>(I)]; });
  }
  for (size_t R = 0; R < N; ++R)
    if (HasTestPoint[R] && !IsOuter[R] && !IsInner[R]) {
      TOuterLoop O;
      O.LoopNo = static_cast<int32_t>(R);
      Outer.push_back(std::move(O));
    }
  for (const TOuterLoop& X : Outer) {
    if (X.isOuterLoopAlsoInner) continue;
    TLSurf S;
    // The outline goes in first, since CompileRawLoopSurfaces takes loop 0 as the outer one.
    S.AddLoopFromListOfCorners(ListOfClosedPolygons[static_cast<size_t>(X.LoopNo)], CornerList);
    for (int32_t I : X.ListOfInnerLoopNos)
      S.AddLoopFromListOfCorners(ListOfClosedPolygons[static_cast<size_t>(I)], CornerList);
    ListOfLoopSurfaces.push_back(std::move(S));
  }
}

}  // namespace telvo::cadreader
