/*
 * Keeps numbered corner points in two maps, one from grid cell to number and one from number to
 * point, filled together so that a cell hit can be turned back into coordinates. Build clears both
 * and feeds the walls' corners through AddPointKnowingItIsNotThere; isPt3DThere and GetPoint then
 * read them. Quantise hands its cell over in the member TempTIntPt3D, so even a query changes the
 * object and calls on one instance must not overlap.
 */
#include "geometry/HandyCornersDict.h"

#include <algorithm>
#include <cmath>

#include "core/Exceptions.h"
#include "room/NumberLists.h"

namespace telvo {

// The margin must be above zero. PointMargin and IntPtFactor have to stay reciprocal, or the
// neighbour search no longer covers the margin.
THandyCornersDict::THandyCornersDict(float APointMargin)
    : PointMargin(APointMargin), IntPtFactor(1.0f / APointMargin) {}

std::size_t THandyCornersDict::TCellHash::operator()(const TIntPt3D& P) const noexcept {
  auto h = static_cast<uint64_t>(static_cast<uint32_t>(P.x)) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(static_cast<uint32_t>(P.y)) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
  h ^= static_cast<uint64_t>(static_cast<uint32_t>(P.z)) * 0x165667B19E3779F9ull + (h >> 31);
  return static_cast<std::size_t>(h);
}

// With a margin of 0.5 the factor is 2, so 1.2 falls in cell 2 and -0.2 in cell -1.
void THandyCornersDict::Quantise(const TSPt3D& P) {
  // Rounding down, so that cells do not double in width around zero.
  TempTIntPt3D = TIntPt3D{static_cast<int32_t>(std::floor(P.x * IntPtFactor)),
                          static_cast<int32_t>(std::floor(P.y * IntPtFactor)),
                          static_cast<int32_t>(std::floor(P.z * IntPtFactor))};
}

void THandyCornersDict::Clear() {
  DictOfTIntPt3DToCornerNo.clear();
  DictOfTelvoNoToTSPt3D.clear();
  OutputSortedListOfTelvoNo.clear();
  ListOfNeigCornerNo.clear();
  FCount = 0;
}

void THandyCornersDict::AddPointKnowingItIsNotThere(int32_t TelvoNo, const TSPt3D& Pt3D) {
  Quantise(Pt3D);
  // Both checks come before either insert, so a raise leaves the maps and FCount in step.
  if (DictOfTIntPt3DToCornerNo.contains(TempTIntPt3D) || DictOfTelvoNoToTSPt3D.contains(TelvoNo))
    throw EListError("Duplicates not allowed");
  DictOfTIntPt3DToCornerNo.emplace(TempTIntPt3D, TelvoNo);
  DictOfTelvoNoToTSPt3D.emplace(TelvoNo, Pt3D);
  ++FCount;
}

bool THandyCornersDict::isPt3DThere(const TSPt3D& probe, int32_t& CornerNo, float& dist) {
  Quantise(probe);
  const TIntPt3D Cell = TempTIntPt3D;
  ListOfNeigCornerNo.clear();
  // Two coordinates less than a margin apart lie in the same or adjacent cells, so one step each
  // way is enough.
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz) {
        const auto It =
            DictOfTIntPt3DToCornerNo.find(TIntPt3D{Cell.x + dx, Cell.y + dy, Cell.z + dz});
        if (It != DictOfTIntPt3DToCornerNo.end()) ListOfNeigCornerNo.push_back(It->second);
      }
  // Ascending order makes the lowest number win, whatever cell it was found in.
  std::sort(ListOfNeigCornerNo.begin(), ListOfNeigCornerNo.end());
  for (const int32_t No : ListOfNeigCornerNo) {
    const TSPt3D& P = DictOfTelvoNoToTSPt3D.at(No);
    CornerNo = No;
    dist = std::max({std::fabs(P.x - probe.x), std::fabs(P.y - probe.y), std::fabs(P.z - probe.z)});
    if (dist < PointMargin) return true;
  }
  return false;
}

TSPt3D THandyCornersDict::GetPoint(int32_t PointNo) const {
  const auto It = DictOfTelvoNoToTSPt3D.find(PointNo);
  if (It == DictOfTelvoNoToTSPt3D.end())
    throw Exception(
        "THandyCornersDict.GetPoint Warning : Requested PointNo is not a member of the class");
  return It->second;
}

void THandyCornersDict::Build(const std::vector<int32_t>& ListOfWallsNo,
                              const std::vector<TSPt3D>& CornerList,
                              const std::vector<std::vector<int32_t>>& Surfaces,
                              const std::vector<int32_t>& DictOfLSurf) {
  Clear();
  for (const int32_t Wall : ListOfWallsNo) {
    const bool Loop =
        std::find(DictOfLSurf.begin(), DictOfLSurf.end(), Wall) != DictOfLSurf.end();
    for (const int32_t Corner : Surfaces.at(static_cast<std::size_t>(Wall))) {
      // The separator is no index into CornerList; in a wall not listed as a loop surface it would
      // reach the at() below and throw.
      if (Loop && Corner == -30000) continue;
      if (DictOfTelvoNoToTSPt3D.contains(Corner)) continue;
      AddPointKnowingItIsNotThere(Corner, CornerList.at(static_cast<std::size_t>(Corner)));
    }
  }
}

const std::vector<int32_t>& THandyCornersDict::getSortedListOfTelvoNo() {
  OutputSortedListOfTelvoNo.clear();
  for (const auto& [No, Pt] : DictOfTelvoNoToTSPt3D) OutputSortedListOfTelvoNo.push_back(No);
  std::sort(OutputSortedListOfTelvoNo.begin(), OutputSortedListOfTelvoNo.end());
  return OutputSortedListOfTelvoNo;
}

}  // namespace telvo
