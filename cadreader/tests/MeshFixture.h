#pragma once
// Rooms as triangle meshes for the tests: the L-shaped room (floor 24 m², walls 55 m², 60 m³)
// and boxes, written as OBJ, PLY and STL files; and a reader of written geometry files that
// gives each surface's area and the room's volume.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"

namespace telvo::testing {

struct TMeshTri {
  TDxfPt3D P[3];
  std::string Material;
};

// Outward-facing triangles of a prism over the counter-clockwise outline Base from z = 0 to H.
// Floor and ceiling are given as triangles of the outline's corners (CapTris, indices into Base).
inline std::vector<TMeshTri> Prism(const std::vector<TDxfPt3D>& Base, double H,
                                   const std::vector<std::array<int, 3>>& CapTris,
                                   const std::string& WallMat, const std::string& FloorMat) {
  std::vector<TMeshTri> T;
  auto Up = [H](TDxfPt3D P) { return TDxfPt3D{P.x, P.y, H}; };
  for (const auto& C : CapTris) {
    const TDxfPt3D A = Base[size_t(C[0])], B = Base[size_t(C[1])], D = Base[size_t(C[2])];
    T.push_back({{A, D, B}, FloorMat});
    T.push_back({{Up(A), Up(B), Up(D)}, FloorMat});
  }
  for (size_t I = 0; I < Base.size(); ++I) {
    const TDxfPt3D P = Base[I], Q = Base[(I + 1) % Base.size()];
    T.push_back({{P, Q, Up(Q)}, WallMat});
    T.push_back({{P, Up(Q), Up(P)}, WallMat});
  }
  return T;
}

inline std::vector<TMeshTri> LShapedRoom(const std::string& WallMat = "wall",
                                         const std::string& FloorMat = "floor") {
  return Prism({{0, 0, 0}, {6, 0, 0}, {6, 3, 0}, {3, 3, 0}, {3, 5, 0}, {0, 5, 0}}, 2.5,
               {{0, 1, 2}, {0, 2, 3}, {0, 3, 5}, {3, 4, 5}}, WallMat, FloorMat);
}

inline std::vector<TMeshTri> Box(double X, double Y, double Z, const std::string& Mat = "box") {
  return Prism({{0, 0, 0}, {X, 0, 0}, {X, Y, 0}, {0, Y, 0}}, Z, {{0, 1, 2}, {0, 2, 3}}, Mat, Mat);
}

inline std::string ObjText(const std::vector<TMeshTri>& T) {
  std::ostringstream S;
  S.precision(12);
  S << "# room\n";
  for (const TMeshTri& M : T)
    for (const TDxfPt3D& P : M.P) S << "v " << P.x << " " << P.y << " " << P.z << "\n";
  std::string Mat;
  for (size_t I = 0; I < T.size(); ++I) {
    if (T[I].Material != Mat) S << "usemtl " << (Mat = T[I].Material) << "\n";
    S << "f " << 3 * I + 1 << " " << 3 * I + 2 << " " << 3 * I + 3 << "\n";
  }
  return S.str();
}

inline std::string PlyText(const std::vector<TMeshTri>& T) {
  std::ostringstream S;
  S.precision(12);
  S << "ply\nformat ascii 1.0\nelement vertex " << 3 * T.size()
    << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << T.size()
    << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const TMeshTri& M : T)
    for (const TDxfPt3D& P : M.P) S << P.x << " " << P.y << " " << P.z << "\n";
  for (size_t I = 0; I < T.size(); ++I) S << "3 " << 3 * I << " " << 3 * I + 1 << " " << 3 * I + 2 << "\n";
  return S.str();
}

inline std::vector<uint8_t> BinaryStl(const std::vector<TMeshTri>& T) {
  std::vector<uint8_t> B(84 + 50 * T.size(), 0);
  const uint32_t N = static_cast<uint32_t>(T.size());
  std::memcpy(B.data() + 80, &N, 4);
  for (size_t I = 0; I < T.size(); ++I)
    for (size_t K = 0; K < 3; ++K) {
      const TDxfPt3D& P = T[I].P[K];
      const float F[3] = {float(P.x), float(P.y), float(P.z)};
      std::memcpy(B.data() + 84 + 50 * I + 12 + 12 * K, F, 12);  // after the zero normal
    }
  return B;
}

// A written geometry file: corners, and per surface its layer, corner loops and area (holes
// subtracted).
struct TParRoom {
  std::map<int, TDxfPt3D> Pts;
  struct TSurf {
    std::string Layer;
    std::vector<std::vector<int>> Loops;
    double Area = 0;
  };
  std::vector<TSurf> Surfs;
  double Volume = 0;
};

inline TDxfPt3D NewellNormal(const std::vector<TDxfPt3D>& L) {
  TDxfPt3D N{0, 0, 0};
  for (size_t I = 0; I < L.size(); ++I) {
    const TDxfPt3D& A = L[I];
    const TDxfPt3D& B = L[(I + 1) % L.size()];
    N.x += (A.y - B.y) * (A.z + B.z);
    N.y += (A.z - B.z) * (A.x + B.x);
    N.z += (A.x - B.x) * (A.y + B.y);
  }
  return {N.x / 2, N.y / 2, N.z / 2};
}

inline TParRoom ParseParRoom(const std::string& Text) {
  TParRoom R;
  std::istringstream In(Text);
  std::string Line;
  int LoopsLeft = 0;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    std::istringstream L(Line);
    std::string Key;
    L >> Key;
    if (Key == "Pt") {
      int N;
      TDxfPt3D P;
      L >> N >> P.x >> P.y >> P.z;
      R.Pts[N] = P;
    } else if (Key == "Surf" || Key == "LSurf") {
      int No;
      TParRoom::TSurf S;
      L >> No;
      LoopsLeft = 1;
      if (Key == "LSurf") L >> LoopsLeft;
      L >> S.Layer;
      R.Surfs.push_back(S);
    } else if (LoopsLeft > 0 && !Line.empty() && Line[0] == '\t') {
      std::istringstream C(Line);
      std::vector<int> Loop;
      for (int N; C >> N;) Loop.push_back(N);
      R.Surfs.back().Loops.push_back(Loop);
      --LoopsLeft;
    }
  }
  // Volume by the divergence theorem: each loop's signed area vector against a point on it.
  double V = 0;
  for (TParRoom::TSurf& S : R.Surfs) {
    TDxfPt3D Outer{0, 0, 0};
    for (size_t K = 0; K < S.Loops.size(); ++K) {
      std::vector<TDxfPt3D> P;
      for (int N : S.Loops[K]) P.push_back(R.Pts[N]);
      const TDxfPt3D A = NewellNormal(P);
      const double Len = std::sqrt(A.x * A.x + A.y * A.y + A.z * A.z);
      if (K == 0) Outer = A;
      const double Sign = K == 0 || A.x * Outer.x + A.y * Outer.y + A.z * Outer.z > 0 ? 1 : -1;
      S.Area += K == 0 ? Len : -Len;
      V += Sign * (K == 0 ? 1 : -1) * (A.x * P[0].x + A.y * P[0].y + A.z * P[0].z) / 3;
    }
  }
  R.Volume = std::fabs(V);
  return R;
}

}  // namespace telvo::testing
