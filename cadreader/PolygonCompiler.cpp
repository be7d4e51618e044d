// Polygons of five or more points become surfaces: their points are merged into corners, outlines
// without a plane are dropped, and an outline that crosses itself is found by testing its edges
// in the plane of its principal direction.

#include <algorithm>
#include <cmath>
#include <set>

#include "cadreader/ReadDxf.h"

namespace telvo::cadreader {

namespace {

struct TSPt2D {
  float x = 0, y = 0;
};

// The projection that drops the principal axis (0 x, 1 y, 2 z).
TSPt2D Project(const TDxfPt3D& P, int Axis) {
  switch (Axis) {
    case 0: return {static_cast<float>(P.y), static_cast<float>(P.z)};
    case 1: return {static_cast<float>(P.z), static_cast<float>(P.x)};
    default: return {static_cast<float>(P.x), static_cast<float>(P.y)};
  }
}

int Orientation2D(TSPt2D A, TSPt2D B, TSPt2D C) {
  const float V = (B.y - A.y) * (C.x - B.x) - (B.x - A.x) * (C.y - B.y);
  return V > 0 ? 1 : (V < 0 ? 2 : 0);
}

// P lies on segment A-B: strictly inside its extent, equality counting along an axis in which the
// segment has no extent.
bool OnSegment2D(TSPt2D A, TSPt2D B, TSPt2D P) {
  auto Within = [](float Lo, float Hi, float V) {
    if (Lo > Hi) std::swap(Lo, Hi);
    return Lo == Hi ? V == Lo : (V > Lo && V < Hi);
  };
  return Within(A.x, B.x, P.x) && Within(A.y, B.y, P.y);
}

bool SegmentsIntersect2D(TSPt2D P1, TSPt2D Q1, TSPt2D P2, TSPt2D Q2) {
  const int O1 = Orientation2D(P1, Q1, P2), O2 = Orientation2D(P1, Q1, Q2);
  const int O3 = Orientation2D(P2, Q2, P1), O4 = Orientation2D(P2, Q2, Q1);
  if (O1 != O2 && O3 != O4) return !((O1 == 0 || O2 == 0) && (O3 == 0 || O4 == 0));
  return (O1 == 0 && OnSegment2D(P1, Q1, P2)) || (O2 == 0 && OnSegment2D(P1, Q1, Q2)) ||
         (O3 == 0 && OnSegment2D(P2, Q2, P1)) || (O4 == 0 && OnSegment2D(P2, Q2, Q1));
}

// An edge's line in slope form: y = M x + K when the edge runs more along x, else x = M y + K.
struct TSlopeLine {
  bool AlongY = false;
  double M = 0, K = 0;
};

TSlopeLine SlopeLine(TSPt2D P, TSPt2D Q) {
  const float Dx = Q.x - P.x, Dy = Q.y - P.y;
  const float Len = std::sqrt(Dx * Dx + Dy * Dy);
  const float A = -Dy / Len, B = Dx / Len, C = (P.x * Q.y - P.y * Q.x) / Len;
  if (std::fabs(Dy) > std::fabs(Dx)) return {true, -double(B) / A, -double(C) / A};
  return {false, -double(A) / B, -double(C) / B};
}

// The meeting point of the lines of two edges; false when they are parallel (in the measure of
// their slope forms) or meet within 0.0001 of an end of either edge, so that edges that only
// touch are not split.
bool ProperCrossing(TSPt2D A1, TSPt2D A2, TSPt2D B1, TSPt2D B2) {
  if ((A1.x == A2.x && A1.y == A2.y) || (B1.x == B2.x && B1.y == B2.y)) return false;
  TSlopeLine L1 = SlopeLine(A1, A2), L2 = SlopeLine(B1, B2);
  double X, Y;
  if (L1.AlongY == L2.AlongY) {
    if (!(std::fabs(L1.M - L2.M) >= 0.001)) return false;
    const double T = (L2.K - L1.K) / (L1.M - L2.M);
    const double U = L1.M * T + L1.K;
    X = L1.AlongY ? U : T;
    Y = L1.AlongY ? T : U;
  } else {
    if (L1.AlongY) std::swap(L1, L2);  // L1: y = M x + K; L2: x = M y + K
    if (!(std::fabs(1 - L1.M * L2.M) >= 0.001)) return false;
    X = (L2.M * L1.K + L2.K) / (1 - L1.M * L2.M);
    Y = L1.M * X + L1.K;
  }
  auto Near = [X, Y](TSPt2D P) { return std::hypot(X - P.x, Y - P.y) < 0.0001; };
  return !(Near(A1) || Near(A2) || Near(B1) || Near(B2));
}

// The meeting point of two edges' lines (y = m x + k; an edge less than 0.0001 wide is vertical).
bool LineIntersection2D(TSPt2D P1, TSPt2D Q1, TSPt2D P2, TSPt2D Q2, double& X, double& Y) {
  const bool V1 = std::fabs(P1.x - Q1.x) < 0.0001, V2 = std::fabs(P2.x - Q2.x) < 0.0001;
  if (V1 && V2) return false;
  auto Slope = [](TSPt2D P, TSPt2D Q, double& M, double& K) {
    M = (double(Q.y) - P.y) / (double(Q.x) - P.x);
    K = P.y - M * P.x;
  };
  double M1 = 0, K1 = 0, M2 = 0, K2 = 0;
  if (V1) {
    Slope(P2, Q2, M2, K2);
    X = P1.x;
    Y = M2 * X + K2;
    return true;
  }
  Slope(P1, Q1, M1, K1);
  if (V2) {
    X = P2.x;
    Y = M1 * X + K1;
    return true;
  }
  Slope(P2, Q2, M2, K2);
  if (std::fabs(M1 - M2) < 0.0001) return false;
  X = (K2 - K1) / (M1 - M2);
  Y = M1 * X + K1;
  return true;
}

// Point P inside the loop (both projected): an odd number of edges crossed to the right.
bool PointInPolygon2D(TSPt2D P, const std::vector<TSPt2D>& Loop) {
  bool Inside = false;
  for (size_t I = 0, J = Loop.size() - 1; I < Loop.size(); J = I++) {
    const TSPt2D A = Loop[I], B = Loop[J];
    if ((P.y >= A.y) != (P.y >= B.y) && P.x < A.x + (P.y - A.y) * (B.x - A.x) / (B.y - A.y))
      Inside = !Inside;
  }
  return Inside;
}

// One crossing as seen from one of its two edges.
struct TIntersecPt {
  int32_t PtNo = 0;
  int32_t ContactedEdgeNo = 0;
  size_t posInContactedEdge = 0;
  float Key = 0;  // the larger of |dx| and |dy| from the edge's first point
};

// The pairs of edges that the sweep over their ends tests and finds crossing.
std::vector<std::pair<size_t, size_t>> FindEdgeIntersections(const std::vector<TSPt2D>& V) {
  const size_t N = V.size();
  struct TEvent {
    TSPt2D Pt;
    size_t Edge;
    bool IsLeft;
  };
  std::vector<TEvent> Events;
  for (size_t E = 0; E < N; ++E) {
    const TSPt2D P = V[E], Q = V[(E + 1) % N];
    const float Dx = Q.x - P.x, Dy = Q.y - P.y;
    const bool SecondIsLeft = Dx < 0 || (Dx == 0 && Dy < 0);
    Events.push_back({SecondIsLeft ? Q : P, E, true});
    Events.push_back({SecondIsLeft ? P : Q, E, false});
  }
  std::sort(Events.begin(), Events.end(), [](const TEvent& A, const TEvent& B) {
    if (A.Pt.x != B.Pt.x) return A.Pt.x < B.Pt.x;
    if (A.IsLeft != B.IsLeft) return A.IsLeft;
    return A.Pt.y < B.Pt.y;
  });
  std::vector<size_t> Active;  // ascending edge numbers; never pruned
  std::vector<std::pair<size_t, size_t>> Pairs;
  auto Crosses = [&](size_t A, size_t B) {
    return SegmentsIntersect2D(V[A], V[(A + 1) % N], V[B], V[(B + 1) % N]);
  };
  for (const TEvent& Ev : Events) {
    const size_t E = Ev.Edge;
    if (Ev.IsLeft) {
      for (size_t Other : Active)
        if (Crosses(E, Other)) Pairs.emplace_back(E, Other);
      Active.insert(std::lower_bound(Active.begin(), Active.end(), E), E);
    } else {
      for (size_t Other : Active) {
        const bool Known = std::any_of(Pairs.begin(), Pairs.end(), [&](const auto& P) {
          return (P.first == E && P.second == Other) || (P.first == Other && P.second == E);
        });
        if (!Known && Crosses(E, Other)) Pairs.emplace_back(E, Other);
      }
    }
  }
  return Pairs;
}

// Splits the outline at its crossings into simple loops: the walk turns onto the crossing edge
// at every crossing. False when the walk does not come round (inconsistent crossings).
bool SplitPolygon(TDxfCornerList& L, const TCornerNumberArr& C, const std::vector<TSPt2D>& V2,
                  const std::vector<std::pair<size_t, size_t>>& Pairs, int Axis,
                  const TNormArr& Plane, std::vector<TCornerNumberArr>& Loops) {
  const size_t N = C.size();
  std::vector<std::vector<TIntersecPt>> OnEdge(N);
  for (const auto& [E1, E2] : Pairs) {
    double X = 0, Y = 0;
    if (!LineIntersection2D(V2[E1], V2[(E1 + 1) % N], V2[E2], V2[(E2 + 1) % N], X, Y))
      return false;
    // The point of the plane whose projection is (X, Y).
    TDxfPt3D Q;
    switch (Axis) {
      case 0: Q = {-(Plane.B_ * X + Plane.C_ * Y + Plane.D_) / Plane.A_, X, Y}; break;
      case 1: Q = {Y, -(Plane.A_ * Y + Plane.C_ * X + Plane.D_) / Plane.B_, X}; break;
      default: Q = {X, Y, -(Plane.A_ * X + Plane.B_ * Y + Plane.D_) / Plane.C_}; break;
    }
    if (!std::isfinite(Q.x) || !std::isfinite(Q.y) || !std::isfinite(Q.z)) return false;
    const int32_t Corner = L.AddPointInMetresIfNotThere(Q);
    auto Key = [&](size_t E) {
      return std::max(std::fabs(float(X) - V2[E].x), std::fabs(float(Y) - V2[E].y));
    };
    OnEdge[E1].push_back({Corner, static_cast<int32_t>(E2), 0, Key(E1)});
    OnEdge[E2].push_back({Corner, static_cast<int32_t>(E1), 0, Key(E2)});
  }
  for (auto& List : OnEdge)
    std::stable_sort(List.begin(), List.end(),
                     [](const TIntersecPt& A, const TIntersecPt& B) { return A.Key < B.Key; });
  for (auto& List : OnEdge)
    for (TIntersecPt& R : List) {
      const auto& Other = OnEdge[static_cast<size_t>(R.ContactedEdgeNo)];
      const auto It = std::find_if(Other.begin(), Other.end(),
                                   [&](const TIntersecPt& O) { return O.PtNo == R.PtNo; });
      if (It == Other.end()) return false;
      R.posInContactedEdge = static_cast<size_t>(It - Other.begin());
    }

  std::set<size_t> Unused;
  for (size_t I = 0; I < N; ++I) Unused.insert(I);
  const std::set<int32_t> Own(C.begin(), C.end());
  size_t Steps = 0;
  const size_t MaxSteps = 4 * (N + 2 * Pairs.size()) + 16;
  size_t S = 0;
  while (!Unused.empty()) {
    TCornerNumberArr Loop{C[S]};
    Unused.erase(S);
    size_t T = S;
    for (;;) {
      if (++Steps > MaxSteps) return false;
      if (!OnEdge[T].empty()) {
        const TIntersecPt& First = OnEdge[T][0];
        size_t B, A;
        if (Own.count(First.PtNo)) {
          B = T;
          A = 0;
          if (First.PtNo != C[T] && First.PtNo != C[(T + 1) % N]) Loop.push_back(First.PtNo);
        } else {
          B = static_cast<size_t>(First.ContactedEdgeNo);
          A = First.posInContactedEdge;
          Loop.push_back(First.PtNo);
        }
        while (A + 1 < OnEdge[B].size()) {
          if (++Steps > MaxSteps) return false;
          const TIntersecPt& Next = OnEdge[B][A + 1];
          Loop.push_back(Next.PtNo);
          B = static_cast<size_t>(Next.ContactedEdgeNo);
          A = Next.posInContactedEdge;
        }
        T = (B + 1) % N;
      } else {
        T = (T + 1) % N;
      }
      if (T == S) break;
      Loop.push_back(C[T]);
      Unused.erase(T);
    }
    Loops.push_back(std::move(Loop));
    if (!Unused.empty()) S = *Unused.begin();
  }
  return true;
}

}  // namespace

void TReadDxf::CompilePolygons() {
  if (RawPolygons.empty()) return;
  SendStatusString("Compiling raw polygons!", 0);
  for (const TRawPolygon& Raw : RawPolygons) {
    if (Canceled()) break;
    if (Raw.Pts.size() > 2) CompileOnePolygon(Raw);
  }
  ReportString += " - " + std::to_string(IndexedPolygons.Count()) + " of these were valid.";
}

void TReadDxf::CompileOnePolygon(const TRawPolygon& Raw) {
  TDxfCornerList& L = *DxfCornerList;
  TIndexedPolygon P;
  P.LayerNo = Raw.LayerNo;
  P.UniqueTagNo = Raw.UniqueTagNo;
  for (const TDxfPt3D& Q : Raw.Pts) {
    const int32_t C = L.AddPointIfNotThere(Q, Raw.DoScale);
    if (!P.CornerNumberArr.empty() && P.CornerNumberArr.back() == C) continue;
    P.CornerNumberArr.push_back(C);
    P.OriginalPoints.push_back(Raw.DoScale ? Q * L.ScaleFactor : Q);
  }
  TCornerNumberArr& C = P.CornerNumberArr;
  if (C.size() > 1 && C.back() == C.front()) C.pop_back();
  if (C.size() < 3) return;

  // The plane: the mean of the corners' cross products that are not degenerate.
  const size_t N = C.size();
  TDxfPt3D Sum{0, 0, 0}, Centroid{0, 0, 0};
  int Kept = 0;
  for (size_t I = 0; I < N; ++I) {
    const TDxfPt3D& V = L.GetPoint(C[I]);
    const TDxfPt3D Cr = CrossProduct(L.GetPoint(C[(I + N - 1) % N]) - V, L.GetPoint(C[(I + 1) % N]) - V);
    Centroid = Centroid + V;
    if (VectorLength(Cr) > 0.0001) {
      Sum = Sum + Cr;
      ++Kept;
    }
  }
  if (Kept < 3) return;
  const TDxfPt3D Mean = Sum * (1.0 / Kept);
  const float Len = static_cast<float>(VectorLength(Mean));
  if (!(Len > 0)) return;
  const TDxfPt3D Nrm = Mean * (1.0 / Len);
  const double Ax = std::fabs(Nrm.x), Ay = std::fabs(Nrm.y), Az = std::fabs(Nrm.z);
  int Axis;
  if (Ay >= Ax)
    Axis = Ay <= Az ? 2 : 1;
  else
    Axis = Ax <= Az ? 2 : 0;
  Centroid = Centroid * (1.0 / static_cast<double>(N));
  P.OriginalPlaneCoeff = {Nrm.x, Nrm.y, Nrm.z, -DotProduct(Nrm, Centroid), false};

  // Self-crossings: the pairs of edges that properly cross.
  std::vector<TSPt2D> V2(N);
  for (size_t I = 0; I < N; ++I) V2[I] = Project(L.GetPoint(C[I]), Axis);
  std::vector<std::pair<size_t, size_t>> Pairs;
  for (const auto& [E1, E2] : FindEdgeIntersections(V2))
    if (ProperCrossing(V2[E1], V2[(E1 + 1) % N], V2[E2], V2[(E2 + 1) % N]))
      Pairs.emplace_back(E1, E2);
  if (Pairs.empty()) {
    IndexedPolygons.AddPolygon(std::move(P));
    return;
  }
  std::vector<TCornerNumberArr> Loops;
  bool Split = false;
  try {
    Split = SplitPolygon(L, C, V2, Pairs, Axis, P.OriginalPlaneCoeff, Loops);
  } catch (const std::exception&) {
    Split = false;
  }
  if (!Split) {
    IndexedPolygons.AddPolygon(std::move(P));  // kept whole when the split fails
    return;
  }
  // A loop whose first corner lies inside another loop still present goes.
  for (size_t I = Loops.size(); Loops.size() > 1 && I-- > 0;) {
    const TSPt2D First = Project(L.GetPoint(Loops[I][0]), Axis);
    for (size_t J = 0; J < Loops.size(); ++J) {
      if (J == I) continue;
      std::vector<TSPt2D> Other;
      for (int32_t K : Loops[J]) Other.push_back(Project(L.GetPoint(K), Axis));
      if (PointInPolygon2D(First, Other)) {
        Loops.erase(Loops.begin() + static_cast<std::ptrdiff_t>(I));
        break;
      }
    }
  }
  for (TCornerNumberArr& Loop : Loops) {
    TIndexedPolygon Part;
    Part.LayerNo = P.LayerNo;
    Part.UniqueTagNo = P.UniqueTagNo;
    Part.OriginalPlaneCoeff = P.OriginalPlaneCoeff;
    Part.CornerNumberArr = std::move(Loop);
    IndexedPolygons.AddPolygon(std::move(Part));
  }
}


}  // namespace telvo::cadreader
