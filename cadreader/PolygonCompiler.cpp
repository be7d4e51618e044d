// Polygons of five or more points become surfaces: their points are merged into corners, outlines
// without a plane are dropped, and an outline that crosses itself is found by testing its edges
// in the plane of its principal direction.

#include <cmath>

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

// The meeting point of the lines of two edges; false for parallel lines or a meeting point within
// 0.0001 of an end of either edge (the edges then only touch).
bool ProperCrossing(TSPt2D A1, TSPt2D A2, TSPt2D B1, TSPt2D B2) {
  const double Dax = A2.x - A1.x, Day = A2.y - A1.y, Dbx = B2.x - B1.x, Dby = B2.y - B1.y;
  const double La = std::hypot(Dax, Day), Lb = std::hypot(Dbx, Dby);
  if (La == 0 || Lb == 0) return false;
  const double Cross = (Dax * Dby - Day * Dbx) / (La * Lb);
  if (std::fabs(Cross) < 0.001) return false;
  const double T = ((B1.x - A1.x) * Dby - (B1.y - A1.y) * Dbx) / (Dax * Dby - Day * Dbx);
  const double X = A1.x + T * Dax, Y = A1.y + T * Day;
  auto Near = [X, Y](TSPt2D P) { return std::hypot(X - P.x, Y - P.y) < 0.0001; };
  return !(Near(A1) || Near(A2) || Near(B1) || Near(B2));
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

  // Self-crossings: every pair of edges, as the sweep over the edges tests them.
  std::vector<TSPt2D> V2(N);
  for (size_t I = 0; I < N; ++I) V2[I] = Project(L.GetPoint(C[I]), Axis);
  bool Crossing = false;
  for (size_t I = 0; I < N && !Crossing; ++I)
    for (size_t J = I + 1; J < N && !Crossing; ++J) {
      const TSPt2D A1 = V2[I], A2 = V2[(I + 1) % N], B1 = V2[J], B2 = V2[(J + 1) % N];
      Crossing = SegmentsIntersect2D(A1, A2, B1, B2) && ProperCrossing(A1, A2, B1, B2);
    }
  // Not yet: an outline that crosses itself is kept whole instead of being split at its crossings
  // into simple loops (the inner ones dropped).
  IndexedPolygons.AddPolygon(std::move(P));
}

}  // namespace telvo::cadreader
