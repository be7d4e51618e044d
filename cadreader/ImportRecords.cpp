/*
 * Implements the lists that an import fills and sorts, the numbering of layer names, and the
 * vector geometry used by steps such as gluing. Faces and surfaces refer to corners by number, and
 * to layers by the numbers the dictionary hands out. The record of used corners is a snapshot: it
 * has to be rebuilt after the surfaces change, before it is queried again.
 */
#include "cadreader/ImportRecords.h"

#include <algorithm>
#include <cmath>

#include "core/TextHelpers.h"

namespace telvo::cadreader {

void TIndexedPolygonsList::Clear() {
  Items.clear();
  FActive.clear();
}

// Builds one flag per corner number, growing the array as needed: corners 2 and 5 leave six
// entries with two set. Negative numbers are passed over. isLSurf decides which of a surface's two
// corner arrays is read.
void TIndexedPolygonsList::CreateDictOfActivePointNo() {
  FActive.clear();
  auto Mark = [this](const TCornerNumberArr& Loop) {
    for (int32_t C : Loop) {
      if (C < 0) continue;
      if (static_cast<size_t>(C) >= FActive.size()) FActive.resize(static_cast<size_t>(C) + 1);
      FActive[static_cast<size_t>(C)] = true;
    }
  };
  for (const TIndexedPolygon& P : Items) {
    if (P.isLSurf) {
      for (const TCornerNumberArr& Loop : P.ArrOfCornerNumberArr) Mark(Loop);
    } else {
      Mark(P.CornerNumberArr);
    }
  }
}

bool TIndexedPolygonsList::PointIsActive(int32_t PointNo) const {
  return PointNo >= 0 && static_cast<size_t>(PointNo) < FActive.size() &&
         FActive[static_cast<size_t>(PointNo)];
}

void TIndexedPolygonsList::SortByLayerAndTag() {
  // The sort is stable, so surfaces equal in layer and tag keep the order in which they were
  // added.
  std::stable_sort(Items.begin(), Items.end(),
                   [](const TIndexedPolygon& A, const TIndexedPolygon& B) {
                     if (A.LayerNo != B.LayerNo) return A.LayerNo < B.LayerNo;
                     return A.UniqueTagNo < B.UniqueTagNo;
                   });
}

void TDxfSurfaceNumberAndCornerList::AddNumberAndPointNumbers(const T3DFaceInfo& Face, int32_t Pt1,
                                                              int32_t Pt2, int32_t Pt3,
                                                              int32_t Pt4, float AnArea,
                                                              double Scale) {
  TLayerNumberAnd3or4Points R;
  R.LayerNo = Face.LayerNo;
  R.UniqueTagNo = Face.UniqueTagNo;
  R.IsPFace = Face.IsPFace;
  R.PtNo1 = Pt1;
  R.PtNo2 = Pt2;
  R.PtNo3 = Pt3;
  R.PtNo4 = Pt4;
  R.Area = AnArea;
  // Pt4 of -1 marks a triangle, so the face's fourth point is not stored.
  const int N = Pt4 == -1 ? 3 : 4;
  for (int I = 0; I < N; ++I)
    R.OriginalPoints.push_back(Face.DoScale ? Face.Points[I] * Scale : Face.Points[I]);
  Items.push_back(std::move(R));
}

// Gluing works on runs of equal LayerNo and takes its seeds in list order; this order gives each
// layer a single run that begins with its largest face.
void TDxfSurfaceNumberAndCornerList::SortByAreaAndLayer() {
  std::stable_sort(Items.begin(), Items.end(),
                   [](const TLayerNumberAnd3or4Points& A, const TLayerNumberAnd3or4Points& B) {
                     if (A.LayerNo != B.LayerNo) return A.LayerNo < B.LayerNo;
                     return A.Area > B.Area;
                   });
}

int32_t TDoubleDictOfLayerNameAndNo::getLayerNo(const std::string& LayerName) {
  const auto It = DictOfLayerNameToLayerNo.find(LayerName);
  if (It != DictOfLayerNameToLayerNo.end()) return It->second;
  // The counter starts at -1, so the first name gets 0 and each number is also the name's index in
  // the vector. Both must grow together.
  ++LayerCounter;
  DictOfLayerNameToLayerNo.emplace(LayerName, LayerCounter);
  DictOfLayerNoToLayerName.push_back(CaseSensitive ? AsciiUpperCase(LayerName) : LayerName);
  return LayerCounter;
}

bool TDoubleDictOfLayerNameAndNo::getLayerName(int32_t LayerNo, std::string& LayerName) const {
  if (LayerNo < 0 || static_cast<size_t>(LayerNo) >= DictOfLayerNoToLayerName.size()) return false;
  LayerName = DictOfLayerNoToLayerName[static_cast<size_t>(LayerNo)];
  return true;
}

double DotProduct(const TDxfPt3D& A, const TDxfPt3D& B) { return A.x * B.x + A.y * B.y + A.z * B.z; }

TDxfPt3D CrossProduct(const TDxfPt3D& A, const TDxfPt3D& B) {
  return {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}

double VectorLength(const TDxfPt3D& V) { return std::sqrt(DotProduct(V, V)); }

double Distance(const TDxfPt3D& A, const TDxfPt3D& B) { return VectorLength(B - A); }

void FootAndDistanceToLine(const TDxfPt3D& P, const TDxfPt3D& A, const TDxfPt3D& B,
                           TDxfPt3D& Foot, double& Dist) {
  const TDxfPt3D U = (B - A) * (1.0 / VectorLength(B - A));
  Dist = VectorLength(CrossProduct(P - A, U));
  const double AP = Distance(A, P);
  // When P - A is perpendicular to the line, rounding can make the difference slightly negative;
  // without the limit the root would be NaN.
  double S = std::sqrt(std::max(0.0, AP * AP - Dist * Dist));
  Foot = A + U * S;
  // The root has no sign, so the foot is first tried towards B. For A (0,0,0), B (10,0,0) and P
  // (-3,4,0), AP is 5, Dist 4 and S 3; the foot (3,0,0) is about 7.2 from P, farther than A
  // itself, so S becomes -3.
  if (Distance(Foot, P) > AP) {
    S = -S;
    Foot = A + U * S;
  }
}

// The line has no ends here: a caller that needs P between A and B must test that itself, as
// RepairJunctions does. Accepting NaN lets StraightenGluedPolygon remove a spike whose two
// neighbours are the same corner.
bool IsPointOnLine(const TDxfPt3D& A, const TDxfPt3D& B, double Tolerance, const TDxfPt3D& P) {
  TDxfPt3D Foot;
  double Dist = 0;
  FootAndDistanceToLine(P, A, B, Foot, Dist);
  return std::isnan(Dist) || Dist <= Tolerance;
}

}  // namespace telvo::cadreader
