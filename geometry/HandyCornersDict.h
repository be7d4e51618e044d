#pragma once
// Finds, for a 3-D point, a known corner within a small margin in constant time: points are
// hashed into cubic cells as wide as the margin, and a query looks at the point's cell and its 26
// neighbours. Used to merge coincident corners of the room model.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/Records.h"

namespace telvo {

class THandyCornersDict {
 public:
  explicit THandyCornersDict(float APointMargin);

  void Clear();
  // Raises EListError "Duplicates not allowed" when the cell or the number is already stored.
  void AddPointKnowingItIsNotThere(int32_t TelvoNo, const TSPt3D& Pt3D);
  // The lowest-numbered stored corner closer than the margin on every axis. When none is,
  // CornerNo and dist hold the last candidate tried (unchanged without candidates).
  bool isPt3DThere(const TSPt3D& probe, int32_t& CornerNo, float& dist);
  // Raises Exception when the number is not stored.
  TSPt3D GetPoint(int32_t PointNo) const;
  // Adds every corner of the listed walls not stored yet; in loop surfaces (DictOfLSurf) the
  // loop separator -30000 is skipped.
  void Build(const std::vector<int32_t>& ListOfWallsNo, const std::vector<TSPt3D>& CornerList,
             const std::vector<std::vector<int32_t>>& Surfaces,
             const std::vector<int32_t>& DictOfLSurf);
  // All stored numbers ascending; the list belongs to this object.
  const std::vector<int32_t>& getSortedListOfTelvoNo();

  int32_t FCount = 0;
  float PointMargin;
  float IntPtFactor;
  TIntPt3D TempTIntPt3D;

 private:
  struct TCellHash {
    std::size_t operator()(const TIntPt3D& P) const noexcept;
  };
  void Quantise(const TSPt3D& P);

  std::unordered_map<TIntPt3D, int32_t, TCellHash> DictOfTIntPt3DToCornerNo;
  std::vector<int32_t> OutputSortedListOfTelvoNo;
  std::vector<int32_t> ListOfNeigCornerNo;
  std::unordered_map<int32_t, TSPt3D> DictOfTelvoNoToTSPt3D;
};

}  // namespace telvo
