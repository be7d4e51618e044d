#pragma once
// The records and lists that every step of a CAD import works on: the raw faces and polygons that
// the readers collect, the compiled faces and surfaces that the writer turns into the geometry
// file, the layer-name dictionary and the small vector helpers. The corner list has its own unit.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"

namespace telvo::cadreader {

using TCornerNumberArr = std::vector<int32_t>;
using TCoordinatesArray = std::vector<TDxfPt3D>;

// One raw face of three or four points (a triangle repeats its third point).
struct T3DFaceInfo {
  TDxfPt3D Points[4]{};
  int32_t UniqueTagNo = 0;
  bool IsPFace = false;
  int32_t LayerNo = 0;  // negative: skipped
  bool DoScale = false;  // the points are in drawing units
};

// A flat outline of five or more points, uncompiled.
struct TRawPolygon {
  TCoordinatesArray Pts;
  int32_t UniqueTagNo = 0;
  int32_t LayerNo = 0;
  bool DoScale = false;
};

// A loop surface, uncompiled: the outer loop first, the holes after it.
struct TRawLSurf {
  std::vector<TCoordinatesArray> LoopsPts;
  int32_t UniqueTagNo = 0;
  int32_t LayerNo = 0;
  bool DoScale = false;
};

// The plane A x + B y + C z + D = 0.
struct TNormArr {
  double A_ = 0, B_ = 0, C_ = 0, D_ = 0;
  bool NeedsToFlipTheNormal = false;
};

// One compiled surface as the writer writes it.
struct TIndexedPolygon {
  TCornerNumberArr CornerNumberArr;                 // a plain surface
  std::vector<TCornerNumberArr> ArrOfCornerNumberArr;  // a loop surface, outer loop first
  int64_t UniqueTagNo = 0;
  int32_t LayerNo = 0;
  bool isLSurf = false;
  TCoordinatesArray OriginalPoints;
  TNormArr OriginalPlaneCoeff;
};

// One compiled face of three or four corners; PtNo4 is -1 for a triangle.
struct TLayerNumberAnd3or4Points {
  int32_t LayerNo = 0;
  int32_t UniqueTagNo = 0;
  bool IsPFace = false;
  int32_t PtNo1 = -1, PtNo2 = -1, PtNo3 = -1, PtNo4 = -1;
  TCoordinatesArray OriginalPoints;
  float Area = 0;
};

// The compiled surfaces.
class TIndexedPolygonsList {
 public:
  std::vector<TIndexedPolygon> Items;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  void AddPolygon(TIndexedPolygon Polygon) { Items.push_back(std::move(Polygon)); }
  void Delete(int32_t Index) { Items.erase(Items.begin() + Index); }
  void Clear();
  // The set of corners used by at least one surface.
  void CreateDictOfActivePointNo();
  bool PointIsActive(int32_t PointNo) const;
  // Layer ascending, within a layer by the producing entity's tag. Compared as a pair: a key that
  // folds the layer into the tag overflows from layer 215 on.
  void SortByLayerAndTag();

 private:
  std::vector<bool> FActive;
};

// The compiled faces of three and four corners.
class TDxfSurfaceNumberAndCornerList {
 public:
  std::vector<TLayerNumberAnd3or4Points> Items;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  void AddNumberAndPointNumbers(const T3DFaceInfo& Face, int32_t Pt1, int32_t Pt2, int32_t Pt3,
                                int32_t Pt4, float AnArea, double Scale);
  void Clear() { Items.clear(); }
  // Layer ascending, within a layer the larger faces first.
  void SortByAreaAndLayer();
};

// Layer names and their numbers, in order of first use.
class TDoubleDictOfLayerNameAndNo {
 public:
  explicit TDoubleDictOfLayerNameAndNo(bool ACaseSensitive) : CaseSensitive(ACaseSensitive) {}
  // The number of LayerName; an unknown name gets the next number. With CaseSensitive set the
  // name is kept for writing in upper case.
  int32_t getLayerNo(const std::string& LayerName);
  // False for an unknown number; LayerName is then left as it was.
  bool getLayerName(int32_t LayerNo, std::string& LayerName) const;
  int32_t LayerCounter = -1;
  bool CaseSensitive;

 private:
  std::unordered_map<std::string, int32_t> DictOfLayerNameToLayerNo;
  std::vector<std::string> DictOfLayerNoToLayerName;
};

// Moves item From to To while a list is compacted; an item that stays in place is left alone
// (moving a record onto itself would empty its arrays).
template <class T>
void MoveDown(std::vector<T>& Items, size_t To, size_t From) {
  if (To != From) Items[To] = std::move(Items[From]);
}

// ---- Vector helpers on TDxfPt3D ----
inline TDxfPt3D operator-(const TDxfPt3D& A, const TDxfPt3D& B) {
  return {A.x - B.x, A.y - B.y, A.z - B.z};
}
inline TDxfPt3D operator+(const TDxfPt3D& A, const TDxfPt3D& B) {
  return {A.x + B.x, A.y + B.y, A.z + B.z};
}
inline TDxfPt3D operator*(const TDxfPt3D& A, double S) { return {A.x * S, A.y * S, A.z * S}; }
double DotProduct(const TDxfPt3D& A, const TDxfPt3D& B);
TDxfPt3D CrossProduct(const TDxfPt3D& A, const TDxfPt3D& B);
double VectorLength(const TDxfPt3D& V);
double Distance(const TDxfPt3D& A, const TDxfPt3D& B);
// The distance of P from the infinite line through A and B (NaN when A and B coincide), and the
// foot of the perpendicular.
void FootAndDistanceToLine(const TDxfPt3D& P, const TDxfPt3D& A, const TDxfPt3D& B,
                           TDxfPt3D& Foot, double& Dist);
// P lies within Tolerance of the line through A and B (also when A and B coincide).
bool IsPointOnLine(const TDxfPt3D& A, const TDxfPt3D& B, double Tolerance, const TDxfPt3D& P);

}  // namespace telvo::cadreader
