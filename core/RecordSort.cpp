#include "core/RecordSort.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Exceptions.h"

namespace telvo {

bool QuickSortRecords(void* Base, int BaseIndex, int ElemSize, const TRecordCompare& Compare, int Last,
                      int First) {
  if (ElemSize <= 0 || Last < First || !Compare) return false;

  const size_t Size = static_cast<size_t>(ElemSize);
  auto* Bytes = static_cast<uint8_t*>(Base);
  auto At = [&](int64_t i) { return Bytes + (i - BaseIndex) * static_cast<int64_t>(ElemSize); };
  std::vector<uint8_t> Pivot(Size), Swap(Size);

  // The larger part of every partition waits on the stack while the smaller one is sorted first,
  // so at most log2(n) + 1 ranges are ever pending, whatever the order of the records.
  constexpr int MaxPending = 64;
  std::pair<int64_t, int64_t> Pending[MaxPending];
  int Count = 0;
  Pending[Count++] = {First, Last};
  while (Count > 0) {
    auto [L, R] = Pending[--Count];
    while (L < R) {
      std::memcpy(Pivot.data(), At((L + R) / 2), Size);
      int64_t I = L, J = R;
      do {
        while (Compare(At(I), Pivot.data()) < 0) ++I;
        while (Compare(At(J), Pivot.data()) > 0) --J;
        if (I <= J) {
          if (I != J) {
            std::memcpy(Swap.data(), At(I), Size);
            std::memcpy(At(I), At(J), Size);
            std::memcpy(At(J), Swap.data(), Size);
          }
          ++I;
          --J;
        }
      } while (I <= J);
      // Now L..J and I..R remain to be sorted.
      if (J - L < R - I) {
        if (I < R) {
          if (Count == MaxPending) throw Exception("Stack Overflow in Quick Sort");
          Pending[Count++] = {I, R};
        }
        R = J;
      } else {
        if (L < J) {
          if (Count == MaxPending) throw Exception("Stack Overflow in Quick Sort");
          Pending[Count++] = {L, J};
        }
        L = I;
      }
    }
  }
  return true;
}

}  // namespace telvo
