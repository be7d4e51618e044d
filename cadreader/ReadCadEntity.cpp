// The entities of a drawing become raw faces and polygons: which entities are read, and the
// faces that each kind gives. Points stay in drawing units; inside a block insert they are taken
// to world coordinates by the insert's matrix.

#include <cmath>

#include "cadreader/ReadDxf.h"
#include "core/MessageDlg.h"

namespace telvo::cadreader {

const char* const DwgNotReadableMessage =
    "DWG drawings cannot be read on this system: save the drawing as DXF and import that file.";
const char* const BinaryDxfNotReadableMessage =
    "Binary DXF drawings cannot be read on this system: save the drawing as ASCII DXF and import "
    "that file.";

namespace {

// A zero vector stays zero, so the width offset across a segment without length vanishes instead
// of becoming NaN.
TDxfPt3D UnitVector(const TDxfPt3D& V) {
  const double L = VectorLength(V);
  return L > 0 ? V * (1 / L) : TDxfPt3D{0, 0, 0};
}

// Halves to even, as the point lists are halved.
size_t HalfCount(size_t Count) {
  // With the default rounding mode 5 gives 2 (2.5 goes down) and 7 gives 4 (3.5 goes up); integer
  // division would give 3 for 7.
  return static_cast<size_t>(std::nearbyint(static_cast<double>(Count) / 2));
}

}  // namespace

TDxfPt3D TReadDxf::ToWorld(const TDxfPt3D& P) const {
  return FCADParams.InInsert ? FCADParams.ConvertMatrixCurrentInsertToWCS(P) : P;
}

// Inside an insert both ends of the extrusion are transformed and subtracted, which cancels the
// insert's displacement and keeps its rotation and scale. Transforming the vector alone would add
// the displacement to it.
TDxfPt3D TReadDxf::ExtrusionVector(const TDxfPt3D& P0, const TDxfPt3D& Direction,
                                   double Thickness) const {
  if (!FCADParams.InInsert) return Direction * Thickness;
  return ToWorld(P0 + Direction * Thickness) - ToWorld(P0);
}

// Measured along the insert's own x axis: an x scale of 3 makes a width of 2 into 6, whatever the
// y and z scales are.
double TReadDxf::WidthInWorld(double W) const {
  return VectorLength(ToWorld({W, 0, 0}) - ToWorld({0, 0, 0}));
}

// Takes points already in world coordinates and uses the layer held in FLayerName, so
// ReadCADEntity must have set that name first. The face is marked for scaling, which happens later
// when its corners are compiled.
void TReadDxf::AddFace(const TDxfPt3D& A, const TDxfPt3D& B, const TDxfPt3D& C,
                       const TDxfPt3D& D) {
  T3DFaceInfo F;
  F.Points[0] = A;
  F.Points[1] = B;
  F.Points[2] = C;
  F.Points[3] = D;
  F.LayerNo = DbleDictOfLayerNameLayerNo.getLayerNo(FLayerName);
  AddRaw3DFace(false, true, F, NextUniqueTagNo());
}

// The result is true only for ACIS bodies other than REGION; the translated kinds give false, so
// it does not tell whether faces were made.
bool TReadDxf::ReadCADEntity(const TCadEntity& E) {
  FLayerName.clear();
  if (E.HasLayer) {
    FLayerName = E.Layer;
    // Tested ahead of the switch, so ACIS bodies on frozen layers are not counted among the unread
    // ones either.
    if (Opt.ExcludeFrozenLayers && DxfDrawing && DxfDrawing->LayerFrozen(E.Layer)) return false;
  }
  switch (E.Kind) {
    case TCadEntityKind::Circle: TranslateCircle(E); break;
    case TCadEntityKind::PolygonMesh: TranslatePolygonMesh(E); break;
    case TCadEntityKind::PolyFaceMesh: TranslatePolyFaceMesh(E); break;
    case TCadEntityKind::Polyline: TranslatePolyline(E); break;
    case TCadEntityKind::Line: TranslateLine(E); break;
    case TCadEntityKind::Face3D: Translate3DFace(E); break;
    case TCadEntityKind::Solid: TranslateSolid(E); break;
    case TCadEntityKind::AcisBody:
      // REGION entities hold their outlines as ACIS data too, which cannot be read here.
      ++AcisEntities[E.TypeName];
      return E.TypeName != "REGION";
    case TCadEntityKind::Hatch: TranslateHatch(E); break;
    case TCadEntityKind::Mesh: TranslateMeshEntity(E); break;
    default: break;  // splines, texts
  }
  return false;
}

// With a thickness the first half of the points is raised into walls; without one, a closed
// outline becomes a flat polygon if DoFlatPolyLine is set, and an open one gives nothing.
void TReadDxf::TranslateCircle(const TCadEntity& E) {
  const bool Closed = E.Closed;
  ListOfPolyPoints_WCS.clear();
  if (E.Thickness != 0) {
    size_t M = HalfCount(E.Points.size());
    // A closed outline drops one more point, as the closing wall leads back to P[0]: 10 points
    // halve to 5, M becomes 4, and three walls in the loop plus the closing one follow.
    if (Closed && M > 0) --M;
    if (M == 0) return;
    for (size_t K = 0; K < M; ++K) ListOfPolyPoints_WCS.push_back(ToWorld(E.Points[K]));
    const TDxfPt3D Ex = ExtrusionVector(E.Points[0], E.Extrusion, E.Thickness);
    const TCoordinatesArray& P = ListOfPolyPoints_WCS;
    for (size_t K = 1; K < M; ++K) AddFace(P[K - 1], P[K], P[K] + Ex, P[K - 1] + Ex);
    if (Closed) AddFace(P[M - 1], P[0], P[0] + Ex, P[M - 1] + Ex);
    return;
  }
  if (Opt.DoFlatPolyLine && Closed && E.Points.size() > 1) {
    for (size_t K = 0; K + 1 < E.Points.size(); ++K)
      ListOfPolyPoints_WCS.push_back(ToWorld(E.Points[K]));
    AddRawPolygonFromList(ListOfPolyPoints_WCS, FLayerName, true);
  }
}

void TReadDxf::TranslatePolyline(const TCadEntity& E) {
  const bool Thick = E.Thickness != 0;
  const size_t NP = Thick ? HalfCount(E.Points.size()) : E.Points.size();
  const size_t NO = Thick ? HalfCount(E.Outline.size()) : E.Outline.size();
  if (NP == 0) return;
  ListOfPolyPoints_WCS.clear();
  ListOfArrows_WCS.clear();
  for (size_t K = 0; K < NP; ++K) ListOfPolyPoints_WCS.push_back(ToWorld(E.Points[K]));
  for (size_t K = 0; K < NO; ++K) ListOfArrows_WCS.push_back(ToWorld(E.Outline[K]));
  const TCoordinatesArray& P = ListOfPolyPoints_WCS;
  const TCoordinatesArray& A = ListOfArrows_WCS;
  const size_t N = P.size();
  // A flat polyline still needs a direction for HalfWidth, so it takes thickness 1; its faces
  // never have Ex added.
  const TDxfPt3D Ex = ExtrusionVector(E.Points[0], E.Extrusion, Thick ? E.Thickness : 1);
  // A negative thickness turns Ex round; turning it back here keeps the plus and minus sides of
  // HalfWidth the same for both signs.
  const TDxfPt3D ExSide = E.Thickness < 0 ? Ex * -1 : Ex;
  const bool Closed = E.Closed;
  // Half the width W across direction D, at right angles to the extrusion.
  auto HalfWidth = [&](const TDxfPt3D& D, double W) {
    return UnitVector(CrossProduct(D, ExSide)) * (WidthInWorld(W) / 2);
  };
  auto Wall = [&](const TDxfPt3D& Q0, const TDxfPt3D& Q1) { AddFace(Q0, Q1, Q1 + Ex, Q0 + Ex); };
  // A0 to A1 runs along one side of the segment, A2 to A3 back along the other. A thick band gets
  // a base, a top and two long sides; its ends stay open for the caps and joint faces.
  auto Band = [&](const TDxfPt3D& A0, const TDxfPt3D& A1, const TDxfPt3D& A2, const TDxfPt3D& A3) {
    AddFace(A0, A1, A2, A3);
    if (!Thick) return;
    AddFace(A0 + Ex, A1 + Ex, A2 + Ex, A3 + Ex);
    AddFace(A0, A0 + Ex, A1 + Ex, A1);
    AddFace(A2, A2 + Ex, A3 + Ex, A3);
  };
  auto StartCap = [&](double W) {
    if (N < 2 || W == 0) return;
    const TDxfPt3D H = HalfWidth(P[1] - P[0], W);
    AddFace(P[0] + H, P[0] - H, P[0] - H + Ex, P[0] + H + Ex);
  };
  auto EndCap = [&](double W) {
    if (N < 2 || W == 0) return;
    const TDxfPt3D& Q = P[N - 1];
    const TDxfPt3D H = HalfWidth(Q - P[N - 2], W);
    AddFace(Q - H, Q + H, Q + H + Ex, Q - H + Ex);
  };

  if (A.empty()) {
    if (!Thick) {
      const bool EndsMeet = N > 1 && Distance(P[0], P[N - 1]) < 1e-5;
      if (Opt.DoFlatPolyLine && (Closed || EndsMeet)) AddRawPolygonFromList(P, FLayerName, true);
      return;
    }
    for (size_t K = 1; K < N; ++K) Wall(P[K - 1], P[K]);
    if (Closed) Wall(P[N - 1], P[0]);
    return;
  }

  // Each segment needs four outline corners: four points with 16 corners give 4 segments when
  // closed and 3 when open.
  const size_t Segments = std::min(N < 2 ? 0 : Closed ? N : N - 1, A.size() / 4);
  if (E.GlobalWidth != 0) {
    for (size_t S = 0; S < Segments; ++S) Band(A[4 * S], A[4 * S + 1], A[4 * S + 2], A[4 * S + 3]);
    if (Thick && !Closed) {
      StartCap(E.GlobalWidth);
      EndCap(E.GlobalWidth);
    }
    return;
  }

  auto Sw = [&](size_t K) { return K < E.StartWidths.size() ? E.StartWidths[K] : 0.0; };
  auto Ew = [&](size_t K) { return K < E.EndWidths.size() ? E.EndWidths[K] : 0.0; };
  for (size_t S = 0; S < Segments; ++S) {
    const size_t K = S, Next = (S + 1) % N;
    const double W0 = Sw(K), W1 = Ew(K);
    const bool Last = S + 1 == Segments;
    const TDxfPt3D D = P[Next] - P[K];
    TDxfPt3D A0, A1, A2, A3;
    // Each end of the band takes one of three shapes: a width of zero shrinks it to the vertex, a
    // neighbour without width there makes it square to this segment, and otherwise the corners
    // come from the outline.
    if (W0 == 0) {
      A0 = A3 = P[K];
    } else if (K == 0 ? (!Closed || Ew(N - 1) == 0) : Ew(K - 1) == 0) {
      const TDxfPt3D H = HalfWidth(D, W0);
      A0 = P[K] + H;
      A3 = P[K] - H;
    } else {
      A0 = A[4 * S];
      A3 = A[4 * S + 3];
    }
    if (W1 == 0) {
      A1 = A2 = P[Next];
    } else if (Sw(Next) == 0 || (Last && !Closed)) {
      const TDxfPt3D H = HalfWidth(D, W1);
      A1 = P[Next] + H;
      A2 = P[Next] - H;
    } else {
      A1 = A[4 * S + 1];
      A2 = A[4 * S + 2];
    }
    if (W0 == 0 && W1 == 0) {
      if (Thick) AddFace(P[K], P[K] + Ex, P[Next] + Ex, P[Next]);
    } else {
      Band(A0, A1, A2, A3);
    }
    // The face across a joint is made by the segment that ends there, or from the next segment's
    // direction when only that one has width. The end of an open polyline is left to EndCap.
    if (Thick && !(Last && !Closed)) {
      if (W1 != 0) {
        AddFace(A1, A2, A2 + Ex, A1 + Ex);
      } else if (Sw(Next) != 0) {
        const TDxfPt3D H = HalfWidth(P[(Next + 1) % N] - P[Next], Sw(Next));
        const TDxfPt3D& V = P[Next];
        AddFace(V + H, V - H, V - H + Ex, V + H + Ex);
      }
    }
  }
  if (Thick && !Closed) {
    StartCap(Sw(0));
    if (Segments > 0) EndCap(Ew(Segments - 1));
  }
}

void TReadDxf::TranslatePolygonMesh(const TCadEntity& E) {
  const int64_t M = E.M, N = E.N;
  // M rows of N points must be present: 3 by 4 needs 12. Open, that mesh gives 6 faces; closing N
  // adds 2, closing M adds 3, and closing both adds one more, 12 in all.
  if (M < 1 || N < 1 || M * N > static_cast<int64_t>(E.Points.size())) return;
  auto Pt = [&](int64_t I, int64_t J) { return ToWorld(E.Points[static_cast<size_t>(I * N + J)]); };
  for (int64_t I = 0; I + 1 < M; ++I) {
    for (int64_t J = 0; J + 1 < N; ++J) AddFace(Pt(I, J), Pt(I, J + 1), Pt(I + 1, J + 1), Pt(I + 1, J));
    if (E.NClosed) AddFace(Pt(I, N - 1), Pt(I, 0), Pt(I + 1, 0), Pt(I + 1, N - 1));
  }
  if (E.MClosed) {
    for (int64_t J = 0; J + 1 < N; ++J) AddFace(Pt(M - 1, J), Pt(M - 1, J + 1), Pt(0, J + 1), Pt(0, J));
    if (E.NClosed) AddFace(Pt(M - 1, N - 1), Pt(M - 1, 0), Pt(0, 0), Pt(0, N - 1));
  }
}

void TReadDxf::TranslatePolyFaceMesh(const TCadEntity& E) {
  const std::vector<int32_t>& L = E.FaceIndices;
  const int64_t Count = static_cast<int64_t>(E.Points.size());
  size_t Next = 0;
  while (Next < L.size()) {
    TDxfPt3D V[4];
    int Got = 0;
    while (Got < 4 && Next < L.size()) {
      // Indices count from 1 and a negative sign only marks an invisible edge, so 1, -2, 3, 0
      // reads points 0, 1 and 2, and the 0 ends the face. Widening before the absolute value keeps
      // the lowest 32-bit number from overflowing.
      const int64_t Index = std::llabs(static_cast<int64_t>(L[Next++])) - 1;
      if (Index < 0 || Index >= Count) break;
      V[Got++] = ToWorld(E.Points[static_cast<size_t>(Index)]);
    }
    // A triangle is passed on with its first corner doubled; CompileRaw3DFace drops the double and
    // keeps the other three.
    if (Got == 3) AddFace(V[0], V[0], V[1], V[2]);
    if (Got == 4) AddFace(V[0], V[1], V[2], V[3]);
  }
}

void TReadDxf::Translate3DFace(const TCadEntity& E) {
  if (E.Points.size() < 4) return;
  AddFace(ToWorld(E.Points[0]), ToWorld(E.Points[1]), ToWorld(E.Points[2]), ToWorld(E.Points[3]));
}

void TReadDxf::TranslateSolid(const TCadEntity& E) {
  if (E.Points.size() < 4) return;
  const TDxfPt3D C0 = ToWorld(E.Points[0]), C1 = ToWorld(E.Points[1]), C2 = ToWorld(E.Points[2]),
                 C3 = ToWorld(E.Points[3]);
  // The corners of a solid are stored in zigzag order, so the last two change places to walk round
  // the outline; in stored order the face would cross itself.
  AddFace(C0, C1, C3, C2);
  if (E.Thickness == 0) return;
  const TDxfPt3D Ex = ExtrusionVector(E.Points[0], E.Extrusion, E.Thickness);
  AddFace(C0, C1, C1 + Ex, C0 + Ex);
  AddFace(C1, C3, C3 + Ex, C1 + Ex);
  AddFace(C3, C2, C2 + Ex, C3 + Ex);
  AddFace(C2, C0, C0 + Ex, C2 + Ex);
  AddFace(C0 + Ex, C1 + Ex, C3 + Ex, C2 + Ex);
}

void TReadDxf::TranslateLine(const TCadEntity& E) {
  if (E.Thickness == 0 || E.Points.size() < 2) return;
  const TDxfPt3D P0 = ToWorld(E.Points[0]), P1 = ToWorld(E.Points[1]);
  const TDxfPt3D Ex = ExtrusionVector(E.Points[0], E.Extrusion, E.Thickness);
  AddFace(P0, P1, P1 + Ex, P0 + Ex);
}

}  // namespace telvo::cadreader
