#pragma once
// Damages binary files the way a broken disk, a cut transfer or a careless tool would: flipped
// bits, overwritten bytes, counts and sizes set to awkward values, bytes inserted, removed or cut
// off at the end. A fixed generator and our own reductions, so that a seed gives the same damaged
// files on every machine.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace telvo::testing {

class TByteMutator {
 public:
  explicit TByteMutator(uint32_t Seed) : FRandom(Seed) {}

  // A number in 0 .. N-1 (0 for N = 0).
  size_t Below(size_t N) { return N == 0 ? 0 : static_cast<size_t>(FRandom() % N); }

  // One damage at a random place of Bytes.
  void Mutate(std::vector<uint8_t>& Bytes) {
    if (Bytes.empty()) {
      Bytes.push_back(static_cast<uint8_t>(FRandom()));
      return;
    }
    const size_t At = Below(Bytes.size());
    switch (Below(7)) {
      case 0:  // one bit
        Bytes[At] ^= static_cast<uint8_t>(1u << Below(8));
        break;
      case 1:  // one byte
        Bytes[At] = static_cast<uint8_t>(FRandom());
        break;
      case 2: {  // a 32-bit little-endian count or size set to an awkward value
        static constexpr uint32_t Awkward[] = {0,          1,          0x7F,       0x80,
                                               0xFF,       0x7FFF,     0x8000,     0xFFFF,
                                               0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
        const uint32_t V = Awkward[Below(std::size(Awkward))];
        for (size_t I = 0; I < 4 && At + I < Bytes.size(); ++I)
          Bytes[At + I] = static_cast<uint8_t>(V >> (8 * I));
        break;
      }
      case 3:  // bytes inserted
        Bytes.insert(Bytes.begin() + static_cast<std::ptrdiff_t>(At), 1 + Below(8),
                     static_cast<uint8_t>(FRandom()));
        break;
      case 4: {  // bytes removed
        const size_t N = std::min(Bytes.size() - At, 1 + Below(8));
        Bytes.erase(Bytes.begin() + static_cast<std::ptrdiff_t>(At),
                    Bytes.begin() + static_cast<std::ptrdiff_t>(At + N));
        break;
      }
      case 5:  // cut off
        Bytes.resize(At);
        break;
      default: {  // a run copied from elsewhere in the file
        const size_t From = Below(Bytes.size());
        const size_t N = std::min({Bytes.size() - From, Bytes.size() - At, 1 + Below(16)});
        std::memmove(Bytes.data() + At, Bytes.data() + From, N);
        break;
      }
    }
  }

  // Count damages in a row, Count in 1 .. MaxCount.
  void MutateSome(std::vector<uint8_t>& Bytes, size_t MaxCount = 3) {
    const size_t Count = 1 + Below(MaxCount);
    for (size_t I = 0; I < Count; ++I) Mutate(Bytes);
  }

 private:
  std::mt19937 FRandom;
};

}  // namespace telvo::testing
