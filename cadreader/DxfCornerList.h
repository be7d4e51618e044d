#pragma once
// The corner list of one import: points closer than the point margin become one corner, found
// through a grid of cells one margin wide. A corner's number is its position in the list.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"
#include "cadreader/ImportRecords.h"

namespace telvo::cadreader {

// The units of the library, by index: the names of the units dialog and metres per unit.
struct TUnitName {
  double Factor;
  const char* Name;
};
inline constexpr TUnitName UnitNames[] = {
    {1, "metres"},       {0.1, "decimetres"},  {0.01, "centimetres"}, {0.001, "millimetres"},
    {10, "decametres"},  {100, "hectometres"}, {1000, "kilometres"},  {0.0254, "inches"},
    {0.3048, "feet"},    {0.9144, "yards"},    {1609.344, "miles"}};

struct TIntPt3D {
  int32_t x = 0, y = 0, z = 0;
  bool operator==(const TIntPt3D&) const = default;
};

class TDxfCornerList {
 public:
  TDxfCornerList(double APointMargin, double AScaleFactor);

  int32_t Count() const { return static_cast<int32_t>(FPoints.size()); }
  bool Empty() const { return FPoints.empty(); }
  // The point times the scale factor when DoScale is set, then as AddPointInMetresIfNotThere.
  int32_t AddPointIfNotThere(const TDxfPt3D& APoint3D, bool DoScale);
  // The corner that stands for P (metres): the lowest-numbered corner within the margin of P,
  // else a new one.
  int32_t AddPointInMetresIfNotThere(const TDxfPt3D& P);
  const TDxfPt3D& GetPoint(int32_t PointNo) const { return FPoints[static_cast<size_t>(PointNo)]; }
  void SetPoint(int32_t PointNo, const TDxfPt3D& P) { FPoints[static_cast<size_t>(PointNo)] = P; }
  // Moves every corner that received distinct points to their mean; recomputes the box.
  void AverageMastersForFinalDxfCornerList();
  void ChangeCoordSys(TCoordSys CoordSys, bool InvertX, bool InvertY, bool InvertZ);
  void AdjustBy(const TDxfPt3D& V);
  double GetScaleFactor() const { return ScaleFactor; }
  const std::string& GetScaleFactorString() const { return ScaleFactorString; }
  float MaxAbsCoordinate() const;
  float LargestExtent(int& Axis) const;
  bool failure() const { return Ffailure; }
  // Once set it stays set; the first change shows a warning.
  void SetFailure(bool Value);

  TDxfBOX3D Aabb{};
  double PointMargin;
  double ScaleFactor;
  double PointMarginEquality = 0.0001;
  std::string ScaleFactorString;
  float IntPtfactor;

 private:
  struct TKeyHash {
    size_t operator()(const TIntPt3D& K) const {
      uint64_t H = static_cast<uint32_t>(K.x);
      H = H * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(K.y);
      H = H * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(K.z);
      return static_cast<size_t>(H ^ (H >> 29));
    }
  };
  void ResetBox();
  TIntPt3D KeyOf(const TDxfPt3D& P) const;

  std::vector<TDxfPt3D> FPoints;
  std::unordered_map<TIntPt3D, int32_t, TKeyHash> DictOfTIntPt3DToCornerNo;
  // The distinct points merged into a corner after the one that created it.
  std::unordered_map<int32_t, TCoordinatesArray> FExtraMasters;
  std::vector<int32_t> ListOfNeigCornerNo;
  bool Ffailure = false;
};

}  // namespace telvo::cadreader
