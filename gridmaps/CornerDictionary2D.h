#pragma once
// A tolerant dictionary of numbered 2-D points: a probe finds a stored point closer than the
// margin (in the larger of its two coordinate differences) in constant time. Points are binned in
// square cells of side margin, at most one point per cell, and a probe looks at its own cell and
// the eight around it. The mesh fitting uses it with a margin of 0.00005 m to recognise crossings
// that coincide with the corners of a grid square or with each other.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/Records.h"

namespace telvo {

struct TIntPt2D {
  int32_t x = 0, y = 0;
  friend constexpr bool operator==(const TIntPt2D&, const TIntPt2D&) = default;
};

class THandyCorners2DDict {
 public:
  explicit THandyCorners2DDict(float APointMargin);

  void Clear();
  int32_t Count() const { return FCount; }
  float Margin() const { return PointMargin; }

  // Enters the point under the number. A cell that already holds a point, or a number already
  // used, raises EListError and adds nothing; so does a point too far out to be binned.
  void AddPointKnowingItIsNotThere(int32_t TelvoNo, const TSPt2D& Pt2D);
  // True when a stored point lies closer than the margin to the probe; of several, the one with
  // the smallest number. CornerNo and dist hold the last number examined and its distance, also
  // when the result is False; they are left alone when no point is stored around the probe.
  bool isPt2DThere(const TSPt2D& probe, int32_t& CornerNo, float& dist);
  // Raises telvo::Exception for a number that is not stored.
  TSPt2D GetPoint(int32_t PointNo) const;
  bool isTelvoNoThere(int32_t TelvoNo) const { return DictOfTelvoNoToTSPt2D.contains(TelvoNo); }

 private:
  struct TCellHash {
    std::size_t operator()(const TIntPt2D& C) const noexcept {
      return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(C.x)) << 32) |
                                   static_cast<uint32_t>(C.y));
    }
  };

  // False when the point is not finite or its cell does not fit the integer range.
  bool Pt2DToTempTIntPt2D(const TSPt2D& p);
  static float Pt2DDistance(const TSPt2D& p, const TSPt2D& q);

  int32_t FCount = 0;
  float PointMargin;
  float IntPtFactor;
  TIntPt2D TempTIntPt2D;
  std::unordered_map<TIntPt2D, int32_t, TCellHash> DictOfTIntPt2DToCornerNo;
  std::vector<int32_t> ListOfNeigCornerNo;
  std::unordered_map<int32_t, TSPt2D> DictOfTelvoNoToTSPt2D;
};

}  // namespace telvo
