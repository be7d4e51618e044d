#pragma once
// Drawing order of grid receivers and mesh elements: each item's distance to a point far away
// along the view direction, sorted ascending; the maps draw the items in that order.
// TSortRecByDeepthList holds receivers, TSortElementsByDeepthList mesh elements; they behave
// alike. Callers add the items in number order and read the numbers back in drawing order.

#include <cstdint>
#include <vector>

#include "core/Records.h"

namespace telvo {

struct TDepthItem {
  int32_t No = 0;
  double Distance = 0;
};

class TDepthList {
 public:
  // FarAwayPoint := the room's half extents + 1,000,000 x ViewNormal.
  explicit TDepthList(const TPt3D& ViewNormal);

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void Clear() { FItems.clear(); }
  const std::vector<TDepthItem>& Items() const { return FItems; }

  TSPt3D FarAwayPoint;

 protected:
  // Appends an item numbered by the count before it, at P's distance to FarAwayPoint.
  void Add(const TSPt3D& P);
  int32_t No(int32_t AnItemNo) const { return FItems.at(static_cast<std::size_t>(AnItemNo)).No; }
  // Ascending distance; equal distances keep their order of adding.
  void Sort();

 private:
  std::vector<TDepthItem> FItems;
};

class TSortRecByDeepthList : public TDepthList {
 public:
  using TDepthList::TDepthList;
  void AddRecDistance(const TSPt3D& RecPt) { Add(RecPt); }
  int32_t GetRecNo(int32_t AnItemNo) const { return No(AnItemNo); }
  void SortRecByDeepth() { Sort(); }
};

class TSortElementsByDeepthList : public TDepthList {
 public:
  using TDepthList::TDepthList;
  void AddElementDistance(const TSPt3D& ElemPt) { Add(ElemPt); }
  int32_t GetElementNo(int32_t AnItemNo) const { return No(AnItemNo); }
  void SortElementsByDeepth() { Sort(); }
};

}  // namespace telvo
