// Gluing: triangles of one layer that share an edge and lie in one plane grow, seed by seed, into
// one polygon per wall. The first fitting candidate in face-list order is always the one absorbed;
// candidates are found through the faces that touch the polygon's corners instead of by rescanning
// the whole layer, and the polygon's plane is kept until the polygon changes.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <unordered_map>

#include "cadreader/ReadDxf.h"
#include "core/MessagePump.h"

namespace telvo::cadreader {

namespace {

constexpr size_t MaxGluedCorners = 5000;

class TGluedPolygon {
 public:
  TGluedPolygon(const TDxfCornerList& L, std::vector<int32_t>& Count, double Warp)
      : FL(L), FCount(Count), FWarp(Warp) {}
  ~TGluedPolygon() {
    for (int32_t C : P) --FCount[static_cast<size_t>(C)];
  }
  TGluedPolygon(const TGluedPolygon&) = delete;
  TGluedPolygon& operator=(const TGluedPolygon&) = delete;

  TCornerNumberArr P;

  void Assign(std::initializer_list<int32_t> C) {
    for (int32_t X : C) Push(X);
  }
  void Push(int32_t C) {
    P.push_back(C);
    ++FCount[static_cast<size_t>(C)];
    FPlaneValid = false;
  }
  void Insert(size_t At, int32_t C) {
    P.insert(P.begin() + static_cast<std::ptrdiff_t>(At), C);
    ++FCount[static_cast<size_t>(C)];
    FPlaneValid = false;
  }
  void Erase(size_t At) {
    --FCount[static_cast<size_t>(P[At])];
    P.erase(P.begin() + static_cast<std::ptrdiff_t>(At));
    FPlaneValid = false;
  }
  // The polygon as the walk leaves it after S steps: corner S first.
  void Rotate(size_t S) {
    std::rotate(P.begin(), P.begin() + static_cast<std::ptrdiff_t>(S % P.size()), P.end());
  }
  bool Holds(int32_t C) const { return FCount[static_cast<size_t>(C)] > 0; }
  int Shared(int32_t A, int32_t B, int32_t C) const { return Holds(A) + Holds(B) + Holds(C); }

  bool PointOnGluedPlane(int32_t Corner) {
    if (!FPlaneValid) ComputePlane();
    const TDxfPt3D& Q = FL.GetPoint(Corner);
    return std::fabs(DotProduct(FN, Q) - FNM) < FWarp;
  }

 private:
  // The plane is computed in one pass over the corners and one over their triples; the
  // arithmetic is written out because it runs once for every absorbed triangle.
  void ComputePlane() {
    const size_t N = P.size();
    FPts.resize(N);
    for (size_t I = 0; I < N; ++I) FPts[I] = FL.GetPoint(P[I]);
    FTriples.resize(N);
    TDxfPt3D Ref{0, 0, 0};
    double Best = -1;
    for (size_t I = 0, I1 = 1 % N, I2 = 2 % N; I < N; ++I) {
      const TDxfPt3D& A = FPts[I];
      const TDxfPt3D& B = FPts[I1];
      const TDxfPt3D& C = FPts[I2];
      I1 = I2;
      I2 = I2 + 1 == N ? 0 : I2 + 1;
      const double Ux = A.x - B.x, Uy = A.y - B.y, Uz = A.z - B.z;
      const double Vx = C.x - B.x, Vy = C.y - B.y, Vz = C.z - B.z;
      const TDxfPt3D X{Uy * Vz - Uz * Vy, Uz * Vx - Ux * Vz, Ux * Vy - Uy * Vx};
      FTriples[I] = X;
      const double Len2 = X.x * X.x + X.y * X.y + X.z * X.z;
      if (Len2 > Best) {
        Best = Len2;
        Ref = X;
      }
    }
    TDxfPt3D Lo = FPts[0], Hi = FPts[0];
    for (const TDxfPt3D& Q : FPts) {
      Lo = {std::min(Lo.x, Q.x), std::min(Lo.y, Q.y), std::min(Lo.z, Q.z)};
      Hi = {std::max(Hi.x, Q.x), std::max(Hi.y, Q.y), std::max(Hi.z, Q.z)};
    }
    const double Ex = Hi.x - Lo.x, Ey = Hi.y - Lo.y, Ez = Hi.z - Lo.z;
    int Axis = 0;
    if (Ey >= Ex) Axis = 1;
    if (Ez >= std::max(Ex, Ey)) Axis = 2;
    auto Coord = [Axis](const TDxfPt3D& Q) { return Axis == 0 ? Q.x : Axis == 1 ? Q.y : Q.z; };
    size_t IMin = 0, IMax = 0;
    for (size_t I = 1; I < N; ++I) {
      if (Coord(FPts[I]) < Coord(FPts[IMin])) IMin = I;
      if (Coord(FPts[I]) > Coord(FPts[IMax])) IMax = I;
    }
    const TDxfPt3D M = (FPts[IMin] + FPts[IMax]) * 0.5;
    double Sx = 0, Sy = 0, Sz = 0;
    for (const TDxfPt3D& X : FTriples) {
      const double Sign = X.x * Ref.x + X.y * Ref.y + X.z * Ref.z > 0 ? 1 : -1;
      Sx += Sign * X.x;
      Sy += Sign * X.y;
      Sz += Sign * X.z;
    }
    const double Len = std::sqrt(Sx * Sx + Sy * Sy + Sz * Sz);
    FN = Len > 0 ? TDxfPt3D{Sx / Len, Sy / Len, Sz / Len} : TDxfPt3D{0, 0, 0};
    FNM = DotProduct(FN, M);
    FPlaneValid = true;
  }

  const TDxfCornerList& FL;
  std::vector<int32_t>& FCount;
  double FWarp;
  bool FPlaneValid = false;
  TDxfPt3D FN{0, 0, 0};
  double FNM = 0;
  std::vector<TDxfPt3D> FPts, FTriples;  // scratch of the plane
};

TDxfPt3D FaceNormal(const TDxfCornerList& L, const TLayerNumberAnd3or4Points& F) {
  const TDxfPt3D P2 = L.GetPoint(F.PtNo2);
  return CrossProduct(L.GetPoint(F.PtNo1) - P2, L.GetPoint(F.PtNo3) - P2);
}

// One walk around the polygon for the candidate triangle (A, B, C) sharing K corners: the rule
// that applies first, carried out. False when none applies (the polygon is left as it was).
bool AbsorbTriangle(TGluedPolygon& G, int K, int32_t P1, int32_t P2, int32_t P3) {
  const size_t N = G.P.size();
  for (size_t S = 0; S < N; ++S) {
    const int32_t D0 = G.P[S], D1 = G.P[(S + 1) % N], D2 = G.P[(S + 2) % N];
    // Rules only ever apply on an edge that starts at a corner of the triangle.
    if (D0 != P1 && D0 != P2 && D0 != P3) continue;
    enum { None, RemoveD1, InsertP1, InsertP2, InsertP3 } Rule = None;
    if (K == 3) {
      if (D1 == P2) {
        if ((D0 == P1 && D2 == P3) || (D0 == P3 && D2 == P1))
          Rule = RemoveD1;
        else if (D0 == P1)
          Rule = InsertP3;
      } else if (D0 == P2 && D1 == P1) {
        Rule = InsertP3;
      } else if (D0 == P2 && D1 == P3) {
        Rule = InsertP1;
      } else if ((D0 == P3 && D1 == P1) || (D0 == P1 && D1 == P3)) {
        Rule = InsertP2;
      }
    } else {
      auto Edge = [D0, D1](int32_t A, int32_t B) {
        return (D0 == A && D1 == B) || (D0 == B && D1 == A);
      };
      if (Edge(P1, P2) && G.PointOnGluedPlane(P3))
        Rule = InsertP3;
      else if (Edge(P2, P3) && G.PointOnGluedPlane(P1))
        Rule = InsertP1;
      else if (Edge(P1, P3) && G.PointOnGluedPlane(P2))
        Rule = InsertP2;
    }
    if (Rule == None) continue;
    // The walk rotates the polygon once per step: it ends with the rule's edge in front.
    G.Rotate(S);
    switch (Rule) {
      case RemoveD1: G.Erase(1); break;
      case InsertP1: G.Insert(1, P1); break;
      case InsertP2: G.Insert(1, P2); break;
      case InsertP3: G.Insert(1, P3); break;
      case None: break;
    }
    return true;
  }
  return false;
}

}  // namespace

void TReadDxf::GlueCoplanarSurfaces() {
  auto& Items = DxfSurfaceNumberAndCornerList.Items;
  const TDxfCornerList& L = *DxfCornerList;
  const int32_t Total = static_cast<int32_t>(Items.size());
  std::vector<bool> Absorbed(Items.size(), false);
  int32_t Left = Total;
  std::vector<int32_t> CornerCount(static_cast<size_t>(L.Count()), 0);
  // The faces of the current layer run that touch each corner, in face-list order.
  std::vector<std::vector<int32_t>> FacesAt(static_cast<size_t>(L.Count()));
  auto Corners = [&Items](int32_t F) {
    const TLayerNumberAnd3or4Points& X = Items[static_cast<size_t>(F)];
    return std::array<int32_t, 3>{X.PtNo1, X.PtNo2, X.PtNo3};
  };
  using TClock = std::chrono::steady_clock;
  TClock::time_point LastEvents{};
  int32_t RunStart = 0, RunEnd = 0;
  std::string LayerName;
  for (int32_t Q = 0; Q < Total && !Canceled(); ++Q) {
    if (Absorbed[static_cast<size_t>(Q)]) continue;
    const TLayerNumberAnd3or4Points& Seed = Items[static_cast<size_t>(Q)];
    if (Q + 1 >= RunEnd) {
      for (int32_t F = RunStart; F < RunEnd; ++F)
        for (int32_t C : Corners(F)) FacesAt[static_cast<size_t>(C)].clear();
      RunStart = RunEnd = Q + 1;
      while (RunEnd < Total && Items[static_cast<size_t>(RunEnd)].LayerNo == Seed.LayerNo) ++RunEnd;
      for (int32_t F = Q + 1; F < RunEnd; ++F)
        for (int32_t C : Corners(F)) FacesAt[static_cast<size_t>(C)].push_back(F);
      DbleDictOfLayerNameLayerNo.getLayerName(Seed.LayerNo, LayerName);
    }
    // Status texts and the caller's events at most every 50 ms: a big mesh has many seeds.
    const TClock::time_point Now = TClock::now();
    if (Now - LastEvents >= std::chrono::milliseconds(50)) {
      LastEvents = Now;
      SendStatusString("Gluing surface " + std::to_string(Q + 1) + " on layer: " + LayerName,
                       static_cast<int32_t>(
                           std::nearbyint(double(Total - Left) / double(Total) * 100)));
      if (Canceled()) break;
    }

    TGluedPolygon G(L, CornerCount, Opt.AcceptableWarp);
    std::set<int32_t> Candidates;
    auto Touch = [&](int32_t C) {
      for (int32_t F : FacesAt[static_cast<size_t>(C)])
        if (F > Q && !Absorbed[static_cast<size_t>(F)]) Candidates.insert(F);
    };
    G.Assign({Seed.PtNo1, Seed.PtNo2, Seed.PtNo3});
    for (int32_t C : G.P) Touch(C);
    const TDxfPt3D SeedNormal = FaceNormal(L, Seed);
    bool Grew = true;
    while (Grew && G.P.size() < MaxGluedCorners && !Canceled()) {
      Grew = false;
      for (auto It = Candidates.begin(); It != Candidates.end();) {
        const int32_t F = *It;
        if (Absorbed[static_cast<size_t>(F)]) {
          It = Candidates.erase(It);
          continue;
        }
        const TLayerNumberAnd3or4Points& Cand = Items[static_cast<size_t>(F)];
        const int K = G.Shared(Cand.PtNo1, Cand.PtNo2, Cand.PtNo3);
        if (K < 2 || (Cand.UniqueTagNo == Seed.UniqueTagNo &&
                      DotProduct(FaceNormal(L, Cand), SeedNormal) < 0) ||
            !AbsorbTriangle(G, K, Cand.PtNo1, Cand.PtNo2, Cand.PtNo3)) {
          ++It;
          continue;
        }
        Absorbed[static_cast<size_t>(F)] = true;
        --Left;
        Candidates.erase(It);
        for (int32_t C : Corners(F)) Touch(C);
        Grew = true;
        break;
      }
      if (TClock::now() - LastEvents >= std::chrono::milliseconds(50)) {
        ProcessPendingMessages();
        LastEvents = TClock::now();
      }
    }
    TCornerNumberArr Poly = G.P;
    StraightenGluedPolygon(Poly);
    if (Poly.size() < 3) continue;
    if (Poly.size() > 4) RepairJunctions(Poly);
    TIndexedPolygon S;
    S.LayerNo = Seed.LayerNo;
    S.UniqueTagNo = Seed.UniqueTagNo;
    S.CornerNumberArr = std::move(Poly);
    IndexedPolygons.AddPolygon(std::move(S));
  }
  // The absorbed triangles leave the face list; the seeds stay.
  size_t W = 0;
  for (size_t I = 0; I < Items.size(); ++I)
    if (!Absorbed[I]) MoveDown(Items, W++, I);
  Items.resize(W);
}

void TReadDxf::StraightenGluedPolygon(TCornerNumberArr& P) const {
  const TDxfCornerList& L = *DxfCornerList;
  std::unordered_map<int32_t, int32_t> Count;
  for (int32_t C : P) ++Count[C];
  bool Removed = true;
  while (Removed) {
    Removed = false;
    for (size_t I = 0; P.size() > 2 && I < P.size(); ++I) {
      const size_t N = P.size(), Mid = (I + 1) % N;
      if (!IsPointOnLine(L.GetPoint(P[I]), L.GetPoint(P[(I + 2) % N]), Opt.AcceptableWarp,
                         L.GetPoint(P[Mid])))
        continue;
      // Where the outline touches itself the corner is kept (on larger outlines).
      const int32_t Occurs = Count[P[Mid]] - (P[I] == P[Mid] ? 1 : 0);
      if (Occurs > 1 && N >= 8) continue;
      --Count[P[Mid]];
      P.erase(P.begin() + static_cast<std::ptrdiff_t>(Mid));
      Removed = true;
    }
  }
}

void TReadDxf::RepairJunctions(TCornerNumberArr& P) const {
  const TDxfCornerList& L = *DxfCornerList;
  const double Warp = Opt.AcceptableWarp;
  for (size_t I = 0; I < P.size(); ++I) {
    const int32_t C = P[I];
    const TDxfPt3D Q = L.GetPoint(C);
    for (size_t J = 0; J < P.size(); ++J) {
      const int32_t A = P[J], B = P[(J + 1) % P.size()];
      if (A == C || B == C) continue;
      const TDxfPt3D PA = L.GetPoint(A), PB = L.GetPoint(B);
      const TDxfPt3D D = PB - PA;
      const double Len2 = DotProduct(D, D);
      if (!(Len2 > 0)) continue;
      const double T = DotProduct(Q - PA, D) / Len2;
      if (!(T > 0 && T < 1) || !IsPointOnLine(PA, PB, Warp, Q)) continue;
      P.insert(P.begin() + static_cast<std::ptrdiff_t>(J + 1), C);
      if (J + 1 <= I) ++I;
      ++J;  // the inserted position is passed over
    }
  }
}

}  // namespace telvo::cadreader
