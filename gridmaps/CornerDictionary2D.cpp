/*
 * Keeps two maps in step: one from a grid cell to a point number, one from the number to the
 * coordinates. Adding and probing both go through Pt2DToTempTIntPt2D, which leaves the cell in a
 * scratch member. A probe therefore changes the object too, and one dictionary cannot serve
 * several threads at once.
 */
#include "gridmaps/CornerDictionary2D.h"

#include <algorithm>
#include <cmath>

#include "core/Exceptions.h"
#include "room/NumberLists.h"

namespace telvo {

// With a margin of 0.00005 the factor is about 20000, so x = 0.00012 gives 2.4 and falls in cell
// 2.
THandyCorners2DDict::THandyCorners2DDict(float APointMargin)
    : PointMargin(APointMargin), IntPtFactor(1.0f / APointMargin) {}

void THandyCorners2DDict::Clear() {
  DictOfTIntPt2DToCornerNo.clear();
  DictOfTelvoNoToTSPt2D.clear();
  ListOfNeigCornerNo.clear();
  FCount = 0;
}

bool THandyCorners2DDict::Pt2DToTempTIntPt2D(const TSPt2D& p) {
  // Rounding down, not towards zero, keeps the cells equally wide: -0.3 goes to cell -1, where
  // truncation would merge it with cell 0.
  const double cx = std::floor(static_cast<double>(p.x * IntPtFactor));
  const double cy = std::floor(static_cast<double>(p.y * IntPtFactor));
  // One cell of room to each side for the neighbourhood of a probe.
  constexpr double Limit = 2.0e9;
  // Written as a negated "less than" so that NaN, which fails any comparison, is refused as well.
  if (!(std::fabs(cx) < Limit && std::fabs(cy) < Limit)) return false;
  TempTIntPt2D = {static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
  return true;
}

float THandyCorners2DDict::Pt2DDistance(const TSPt2D& p, const TSPt2D& q) {
  return std::max(std::fabs(p.x - q.x), std::fabs(p.y - q.y));
}

void THandyCorners2DDict::AddPointKnowingItIsNotThere(int32_t TelvoNo, const TSPt2D& Pt2D) {
  if (!Pt2DToTempTIntPt2D(Pt2D)) throw EListError("Point outside the corner dictionary's range");
  // Both checks come before the first insertion, so a refused point cannot leave the maps out of
  // step.
  if (DictOfTIntPt2DToCornerNo.contains(TempTIntPt2D) || DictOfTelvoNoToTSPt2D.contains(TelvoNo))
    throw EListError("Duplicates not allowed");
  DictOfTIntPt2DToCornerNo.emplace(TempTIntPt2D, TelvoNo);
  DictOfTelvoNoToTSPt2D.emplace(TelvoNo, Pt2D);
  ++FCount;
}

bool THandyCorners2DDict::isPt2DThere(const TSPt2D& probe, int32_t& CornerNo, float& dist) {
  ListOfNeigCornerNo.clear();
  if (!Pt2DToTempTIntPt2D(probe)) return false;
  const TIntPt2D C = TempTIntPt2D;
  for (int32_t dx = -1; dx <= 1; ++dx)
    for (int32_t dy = -1; dy <= 1; ++dy) {
      const auto It = DictOfTIntPt2DToCornerNo.find({C.x + dx, C.y + dy});
      if (It != DictOfTIntPt2DToCornerNo.end()) ListOfNeigCornerNo.push_back(It->second);
    }
  // Cells are visited by position, so sorting is what makes the smallest number win.
  std::sort(ListOfNeigCornerNo.begin(), ListOfNeigCornerNo.end());
  for (const int32_t No : ListOfNeigCornerNo) {
    CornerNo = No;
    dist = Pt2DDistance(probe, GetPoint(No));
    if (dist < PointMargin) return true;
  }
  return false;
}

TSPt2D THandyCorners2DDict::GetPoint(int32_t PointNo) const {
  const auto It = DictOfTelvoNoToTSPt2D.find(PointNo);
  if (It == DictOfTelvoNoToTSPt2D.end())
    throw Exception(
        "THandyCornersDict.GetPoint Warning : Requested PointNo is not a member of the class");
  return It->second;
}

}  // namespace telvo
