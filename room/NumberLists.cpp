/*
 * Stores integers and 3-D points in growable vectors and turns a bad index into an EListError
 * before the vector is touched. Get, Put, Delete, Insert and TPointList::Items test the index
 * first and share IndexError to raise it. InsertNumberIfNotThere builds on ItemNo and Add to keep
 * a sorted list sorted without adding a duplicate.
 */
#include "room/NumberLists.h"

#include <algorithm>
#include <string>

namespace telvo {

namespace {

[[noreturn]] void IndexError(int32_t Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

}  // namespace

int32_t TNumberList::Add(int32_t Number) {
  FItems.push_back(Number);
  return Count() - 1;
}

void TNumberList::Insert(int32_t Index, int32_t Number) {
  // Index == Count() is allowed here, unlike in Get, and appends.
  if (Index < 0 || Index > Count()) IndexError(Index);
  FItems.insert(FItems.begin() + Index, Number);
}

int32_t TNumberList::Get(int32_t ItemNo) const {
  if (ItemNo < 0 || ItemNo >= Count()) IndexError(ItemNo);
  return FItems[static_cast<size_t>(ItemNo)];
}

void TNumberList::Put(int32_t ItemNo, int32_t Number) {
  if (ItemNo < 0 || ItemNo >= Count()) IndexError(ItemNo);
  FItems[static_cast<size_t>(ItemNo)] = Number;
}

void TNumberList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  FItems.erase(FItems.begin() + Index);
}

int32_t TNumberList::ItemNo(int32_t Number) const {
  const auto It = std::find(FItems.begin(), FItems.end(), Number);
  return It == FItems.end() ? -1 : static_cast<int32_t>(It - FItems.begin());
}

int32_t TNumberList::InsertNumberIfNotThere(int32_t Number) {
  // A number already in the list stays where it is, so the list keeps its ascending order.
  const int32_t Present = ItemNo(Number);
  if (Present >= 0) return Present;
  if (FItems.empty() || Number < FItems.front()) {
    FItems.insert(FItems.begin(), Number);
    return 0;
  }
  // Number goes into the first gap whose neighbours enclose it: 7 into 2, 5, 9 fails at i = 1 and
  // lands at i = 2.
  for (int32_t i = 1; i < Count(); ++i) {
    if (FItems[static_cast<size_t>(i - 1)] < Number && Number < FItems[static_cast<size_t>(i)]) {
      FItems.insert(FItems.begin() + i, Number);
      return i;
    }
  }
  // Reached when no gap fits, as for a number above the last element.
  return Add(Number);
}

void TPointList::AddPoint(const TSPt3D& APoint3D) {
  FItems.push_back(std::make_unique<TSPt3D>(APoint3D));
}

TSPt3D* TPointList::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

}  // namespace telvo
