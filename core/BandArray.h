#pragma once
// A fixed array indexed Low..High, stored without padding, for the per-band records whose
// indices follow the band numbers (1..8 for 63..8000 Hz, 0 for an extra value ahead of them).

#include <cstddef>

namespace telvo {

#pragma pack(push, 1)
template <typename T, int Low, int High>
struct TIndexedArray {
  static_assert(High >= Low);
  static constexpr int LowIndex = Low;
  static constexpr int HighIndex = High;
  static constexpr std::size_t Count = static_cast<std::size_t>(High - Low + 1);

  T Values[Count];

  constexpr T& operator[](int Index) { return Values[Index - Low]; }
  constexpr const T& operator[](int Index) const { return Values[Index - Low]; }
  constexpr T* begin() { return Values; }
  constexpr T* end() { return Values + Count; }
  constexpr const T* begin() const { return Values; }
  constexpr const T* end() const { return Values + Count; }
  constexpr void Fill(const T& V) {
    for (auto& X : Values) X = V;
  }
  friend constexpr bool operator==(const TIndexedArray& A, const TIndexedArray& B) {
    for (std::size_t i = 0; i < Count; ++i)
      if (!(A.Values[i] == B.Values[i])) return false;
    return true;
  }
};
#pragma pack(pop)

}  // namespace telvo
