#pragma once
// Values at byte offsets of a file's bytes, for the tests that check where a writer puts them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace telvo::testing {

using Bytes = std::vector<uint8_t>;

template <typename T>
T Get(const Bytes& B, size_t At) {
  T V{};
  std::memcpy(&V, B.data() + At, sizeof V);
  return V;
}
template <typename T>
void Set(Bytes& B, size_t At, T V) {
  std::memcpy(B.data() + At, &V, sizeof V);
}

}  // namespace telvo::testing
