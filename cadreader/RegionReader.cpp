// Hatched areas and mesh entities of drawings, and the compilation of loop surfaces (outlines
// with holes) into surfaces.

#include <cmath>

#include "cadreader/ReadDxf.h"
#include "cadreader/RegionSurfaces.h"

namespace telvo::cadreader {

void TReadDxf::TranslateHatch(const TCadEntity& E) {
  // Each hatch is read whole, so every one is finished, also two in a row and the last of a
  // drawing.
  if (E.HasSpline) {
    ++HatchesWithSplines;
    return;
  }
  const TDxfPt3D Normal =
      FCADParams.ConvertMatrixCurrentInsertToWCS(E.Extrusion) - FCADParams.ConvertMatrixCurrentInsertToWCS({0, 0, 0});
  TRegionSurfaces Region(FLayerName, Normal, Opt.AcceptablePointMargin, ScaleFactor);
  TCoordinatesArray World;
  for (const std::vector<TDxfPt3D>& Piece : E.Pieces) {
    World.clear();
    for (const TDxfPt3D& P : Piece) World.push_back(ToWorld(P));
    if (World.size() == 2)
      Region.AddEdge(World[0], World[1]);
    else
      Region.AddPolyLine(World);
  }
  Region.FinishRegion();
  // The region's corner list has already turned the points into metres.
  for (const TLSurf& S : Region.ListOfLoopSurfaces) {
    if (S.LoopsNo() == 1) {
      if (S.ListOfLoops[0].size() < 5)
        AddRawFaceFromList(S.ListOfLoops[0], FLayerName, false);
      else
        AddRawPolygonFromList(S.ListOfLoops[0], FLayerName, false);
    } else if (S.LoopsNo() > 1) {
      AddLoopSurfaceFromRegion(S.ListOfLoops, FLayerName, false);
    }
  }
}

void TReadDxf::TranslateMeshEntity(const TCadEntity& E) {
  TCoordinatesArray V;
  V.reserve(E.Points.size());
  for (const TDxfPt3D& P : E.Points) {
    const TDxfPt3D W = ToWorld(P);
    V.push_back({static_cast<float>(W.x), static_cast<float>(W.y), static_cast<float>(W.z)});
  }
  const std::vector<int32_t>& F = E.MeshFaces;
  TCoordinatesArray Tri(3);
  auto Vertex = [&V](int32_t I, TDxfPt3D& P) {
    if (I < 0 || static_cast<size_t>(I) >= V.size()) return false;
    P = V[static_cast<size_t>(I)];
    return true;
  };
  for (size_t K = 0; K < F.size();) {
    const int32_t C = F[K++];
    if (C <= 0 || static_cast<size_t>(C) > F.size() - K) break;
    // Faces of more than three corners are cut into triangles around their first corner.
    for (int32_t T = 1; T + 1 < C; ++T)
      if (Vertex(F[K], Tri[0]) && Vertex(F[K + static_cast<size_t>(T)], Tri[1]) &&
          Vertex(F[K + static_cast<size_t>(T) + 1], Tri[2]))
        AddRawFaceFromList(Tri, FLayerName, true);
    K += static_cast<size_t>(C);
  }
}

void TReadDxf::AddLoopSurfaceFromRegion(const std::vector<TCoordinatesArray>& Loops,
                                        const std::string& LayerName, bool DoScale) {
  TRawLSurf S;
  S.LoopsPts = Loops;
  S.LayerNo = DbleDictOfLayerNameLayerNo.getLayerNo(LayerName);
  AddRawLSurf(DoScale, std::move(S));
}

void TReadDxf::AddRawLSurf(bool DoScale, TRawLSurf RawLSurf) {
  RawLSurf.UniqueTagNo = NextUniqueTagNo();
  RawLSurf.DoScale = DoScale;
  RawLSurfs.push_back(std::move(RawLSurf));
}

void TReadDxf::CompileRawLoopSurfaces() {
  if (RawLSurfs.empty()) return;
  SendStatusString("Compiling raw LoopSurfaces!", 0);
  const int32_t Before = IndexedPolygons.Count();
  TDxfCornerList& L = *DxfCornerList;
  for (const TRawLSurf& Raw : RawLSurfs) {
    if (Canceled()) break;
    TIndexedPolygon P;
    std::vector<TCornerNumberArr> Loops;
    int32_t LastKept = -1;
    bool Discard = false;
    for (size_t LoopNo = 0; LoopNo < Raw.LoopsPts.size(); ++LoopNo) {
      const TCoordinatesArray& Pts = Raw.LoopsPts[LoopNo];
      const bool IsOuter = LoopNo == 0;
      TCornerNumberArr C;
      for (const TDxfPt3D& Q : Pts) {
        const int32_t N = L.AddPointIfNotThere(Q, Raw.DoScale);
        if (N == LastKept) continue;
        LastKept = N;
        C.push_back(N);
        if (IsOuter) P.OriginalPoints.push_back(Raw.DoScale ? Q * L.GetScaleFactor() : Q);
      }
      if (C.size() > 1 && C.back() == C.front()) {
        C.pop_back();
        if (IsOuter) P.OriginalPoints.pop_back();
      }
      if (C.size() < 3) {
        // A loop without any point spoils its surface, but only that one: the surfaces after it
        // are still compiled.
        if (Pts.empty()) {
          Discard = true;
          break;
        }
        continue;
      }
      Loops.push_back(std::move(C));
    }
    if (Discard || Loops.empty()) continue;
    P.LayerNo = Raw.LayerNo;
    P.UniqueTagNo = Raw.UniqueTagNo;
    if (Loops.size() == 1) {
      P.isLSurf = false;
      P.CornerNumberArr = std::move(Loops[0]);
    } else {
      P.isLSurf = true;
      P.ArrOfCornerNumberArr = std::move(Loops);
    }
    IndexedPolygons.AddPolygon(std::move(P));
  }
  ReportString += " - " + std::to_string(IndexedPolygons.Count() - Before) + " of these were valid.";
}

}  // namespace telvo::cadreader
