#pragma once
// Small lists: Integers (point lists of the geometry reader, surface lists) and 3-D points.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Exceptions.h"
#include "core/Records.h"

namespace telvo {

// A look-up in one of the number lists or maps failed ("Item not found", an index out of bounds).
class EListError : public Exception {
 public:
  using Exception::Exception;
};

class TNumberList {
 public:
  TNumberList() = default;
  virtual ~TNumberList() = default;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Index of the new element.
  int32_t Add(int32_t Number);
  // Index errors raise EListError "List index out of bounds (<index>)".
  void Insert(int32_t Index, int32_t Number);
  int32_t Get(int32_t ItemNo) const;
  void Put(int32_t ItemNo, int32_t Number);
  void ChangeNumber(int32_t ItemNo, int32_t NewNumber) { Put(ItemNo, NewNumber); }
  void Delete(int32_t Index);
  virtual void Clear() { FItems.clear(); }
  // Index of the first occurrence, -1 when absent.
  int32_t ItemNo(int32_t Number) const;
  // On a list kept in ascending order: inserts Number at its place and returns its index.
  int32_t InsertNumberIfNotThere(int32_t Number);

  int32_t operator[](int32_t Index) const { return Get(Index); }
  const std::vector<int32_t>& Items() const { return FItems; }
  std::vector<int32_t>::const_iterator begin() const { return FItems.begin(); }
  std::vector<int32_t>::const_iterator end() const { return FItems.end(); }

 private:
  std::vector<int32_t> FItems;
};

// Owns heap copies of its points, so that a point's address stays valid while the list grows.
class TPointList {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void AddPoint(const TSPt3D& APoint3D);
  // Index errors raise EListError "List index out of bounds (<index>)".
  TSPt3D* Items(int32_t Index) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TSPt3D>> FItems;
};

}  // namespace telvo
