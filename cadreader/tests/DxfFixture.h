/*
 * Builds DXF text in memory by appending code and value lines to one growing string. Each entity
 * method starts a record and returns the writer, so calls chain and later G or Pt calls add groups
 * to the entity started last. The finished text of one writer then goes into DxfDrawing, either as
 * the entities or as the body of a block, and comes back as a complete file. Nothing is checked on
 * the way, so callers can also write unusual or faulty records.
 */
#pragma once
// Small ASCII DXF drawings for the tests, written group by group as CAD programs write them.

#include <cstdio>
#include <string>
#include <vector>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"

namespace telvo::testing {

class TDxfWriter {
 public:
  TDxfWriter& G(int Code, const std::string& V) {
    T += std::to_string(Code) + "\n" + V + "\n";
    return *this;
  }
  TDxfWriter& G(int Code, double V) {
    char B[40];
    std::snprintf(B, sizeof B, "%.12g", V);
    return G(Code, std::string(B));
  }
  TDxfWriter& G(int Code, int V) { return G(Code, std::to_string(V)); }
  // The three coordinates go to codes ten apart: Pt(11, P) writes x as 11, y as 21 and z as 31.
  TDxfWriter& Pt(int Code, const TDxfPt3D& P) {
    return G(Code, P.x).G(Code + 10, P.y).G(Code + 20, P.z);
  }
  TDxfWriter& Start(const char* Type, const std::string& Layer = "0") {
    G(0, Type);
    if (!Layer.empty()) G(8, Layer);
    return *this;
  }

  TDxfWriter& Face(const std::vector<TDxfPt3D>& P, const std::string& Layer = "0") {
    Start("3DFACE", Layer);
    // A 3DFACE has four corners, so with three points the fourth repeats point 2, which makes a
    // triangle. P needs at least three points.
    for (int K = 0; K < 4; ++K) Pt(10 + K, P[static_cast<size_t>(K < int(P.size()) ? K : 2)]);
    return *this;
  }
  TDxfWriter& Line(const TDxfPt3D& A, const TDxfPt3D& B, double Thickness) {
    Start("LINE");
    if (Thickness != 0) G(39, Thickness);
    return Pt(10, A).Pt(11, B);
  }
  TDxfWriter& Arc(const TDxfPt3D& C, double R, double A1, double A2, double Thickness) {
    Start("ARC");
    if (Thickness != 0) G(39, Thickness);
    return Pt(10, C).G(40, R).G(50, A1).G(51, A2);
  }
  TDxfWriter& Circle(const TDxfPt3D& C, double R, double Thickness) {
    Start("CIRCLE");
    if (Thickness != 0) G(39, Thickness);
    return Pt(10, C).G(40, R);
  }
  TDxfWriter& Solid(const std::vector<TDxfPt3D>& P, double Thickness) {
    Start("SOLID");
    if (Thickness != 0) G(39, Thickness);
    // Unlike Face, this needs four points. They go out as given, and SOLID corners run in zigzag:
    // the third lies opposite the second, not next to it.
    for (int K = 0; K < 4; ++K) Pt(10 + K, P[static_cast<size_t>(K)]);
    return *this;
  }
  // An old-style POLYLINE with its VERTEX records; Faces (four vertex numbers each) for a
  // polyface mesh.
  TDxfWriter& Polyline(int Flags, const std::vector<TDxfPt3D>& V, int M = 0, int N = 0,
                       double Thickness = 0, const std::vector<int>& Faces = {}) {
    Start("POLYLINE").G(66, 1).Pt(10, {0, 0, 0}).G(70, Flags);
    if (Thickness != 0) G(39, Thickness);
    if (M || N) G(71, M).G(72, N);
    // The polyface bit is tested first, then mesh, then 3-D polyline, and the vertices get the
    // matching flag. Flags 49 (32 + 16 + 1) is a mesh, so its vertices get 64; Flags 9 (8 + 1)
    // gives 32.
    const int VertexFlag = Flags & 64 ? 192 : Flags & 16 ? 64 : Flags & 8 ? 32 : 0;
    for (const TDxfPt3D& P : V) Start("VERTEX").Pt(10, P).G(70, VertexFlag);
    // An incomplete group of four at the end of Faces is dropped.
    for (size_t F = 0; F + 3 < Faces.size(); F += 4) {
      Start("VERTEX").Pt(10, {0, 0, 0}).G(70, 128);
      // Vertex numbers count from 1 and a negative one hides its edge. Zero means no corner and is
      // left out: {1, -3, 4, 0} writes codes 71 to 73 only, a triangle.
      for (int K = 0; K < 4; ++K)
        if (Faces[F + static_cast<size_t>(K)] != 0) G(71 + K, Faces[F + static_cast<size_t>(K)]);
    }
    return Start("SEQEND");
  }
  // Widths: start and end width of every vertex (none: ConstWidth); Bulges: one per vertex.
  TDxfWriter& LwPolyline(const std::vector<TDxfPt3D>& V, bool Closed, double ConstWidth = 0,
                         double Thickness = 0, const std::vector<std::pair<double, double>>& Widths = {},
                         const std::vector<double>& Bulges = {}) {
    Start("LWPOLYLINE").G(90, int(V.size())).G(70, Closed ? 1 : 0);
    if (ConstWidth != 0) G(43, ConstWidth);
    if (Thickness != 0) G(39, Thickness);
    for (size_t K = 0; K < V.size(); ++K) {
      // The z of the points is not written, as an LWPOLYLINE vertex is flat. Width and bulge must
      // follow their own vertex's 10 and 20, since the reader assigns them to the vertex before
      // them.
      G(10, V[K].x).G(20, V[K].y);
      if (K < Widths.size()) G(40, Widths[K].first).G(41, Widths[K].second);
      if (K < Bulges.size()) G(42, Bulges[K]);
    }
    return *this;
  }
  TDxfWriter& Insert(const std::string& Block, const TDxfPt3D& P, const TDxfPt3D& Scale,
                     double Angle) {
    Start("INSERT").G(2, Block).Pt(10, P).G(41, Scale.x).G(42, Scale.y).G(43, Scale.z);
    return G(50, Angle);
  }
  std::string T;
};

struct TDxfLayer {
  std::string Name;
  bool Frozen = false;
};

// A whole drawing: header with $INSUNITS (left out when negative), layer table, blocks (each a
// name and its entities' text) and entities.
inline std::string DxfDrawing(const std::string& Entities, int InsUnits = 6,
                              const std::vector<TDxfLayer>& Layers = {},
                              const std::vector<std::pair<std::string, std::string>>& Blocks = {}) {
  TDxfWriter W;
  W.G(0, "SECTION").G(2, "HEADER").G(9, "$ACADVER").G(1, "AC1015");
  // Zero is still written, so a drawing that states no unit (0) and one that lacks the variable
  // (-1) can be tested apart.
  if (InsUnits >= 0) W.G(9, "$INSUNITS").G(70, InsUnits);
  W.G(0, "ENDSEC");
  W.G(0, "SECTION").G(2, "TABLES").G(0, "TABLE").G(2, "LAYER").G(70, int(Layers.size()));
  for (const TDxfLayer& L : Layers)
    W.G(0, "LAYER").G(2, L.Name).G(70, L.Frozen ? 1 : 0).G(62, 7).G(6, "CONTINUOUS");
  W.G(0, "ENDTAB").G(0, "ENDSEC");
  W.G(0, "SECTION").G(2, "BLOCKS");
  for (const auto& [Name, Text] : Blocks) {
    W.G(0, "BLOCK").G(8, "0").G(2, Name).G(70, 0).Pt(10, {0, 0, 0}).G(3, Name);
    W.T += Text;
    W.G(0, "ENDBLK").G(8, "0");
  }
  W.G(0, "ENDSEC");
  W.G(0, "SECTION").G(2, "ENTITIES");
  W.T += Entities;
  W.G(0, "ENDSEC").G(0, "EOF");
  return W.T;
}

// A box from (0,0,0) to (X,Y,Z) as six 3DFACEs.
inline std::string BoxOfFaces(double X, double Y, double Z) {
  TDxfWriter W;
  const TDxfPt3D C[8] = {{0, 0, 0}, {X, 0, 0}, {X, Y, 0}, {0, Y, 0},
                         {0, 0, Z}, {X, 0, Z}, {X, Y, Z}, {0, Y, Z}};
  // Corners 0 to 3 go round the bottom and 4 to 7 lie above them. With positive sizes each face
  // runs counter-clockwise seen from outside, so its normal points outward.
  const int F[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                       {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (const auto& Q : F) W.Face({C[Q[0]], C[Q[1]], C[Q[2]], C[Q[3]]});
  return W.T;
}

}  // namespace telvo::testing
