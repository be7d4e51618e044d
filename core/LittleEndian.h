#pragma once
// Numbers in little-endian bytes, the order every binary file of the program keeps them in,
// whatever the machine's own order.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace telvo {

// Writes V into Out[0 .. sizeof V - 1], lowest byte first; floating-point values by their bits.
template <typename T>
requires std::is_arithmetic_v<T>
inline void PutLittleEndian(uint8_t* Out, T V) {
  using U =
      std::conditional_t<sizeof(T) == 8, uint64_t,
                         std::conditional_t<sizeof(T) == 4, uint32_t,
                                            std::conditional_t<sizeof(T) == 2, uint16_t, uint8_t>>>;
  const U Bits = std::bit_cast<U>(V);
  for (std::size_t I = 0; I < sizeof(T); ++I) Out[I] = static_cast<uint8_t>(Bits >> (8 * I));
}

// Reads a T from In[0 .. sizeof(T) - 1], lowest byte first.
template <typename T>
requires std::is_arithmetic_v<T>
inline T GetLittleEndian(const uint8_t* In) {
  using U =
      std::conditional_t<sizeof(T) == 8, uint64_t,
                         std::conditional_t<sizeof(T) == 4, uint32_t,
                                            std::conditional_t<sizeof(T) == 2, uint16_t, uint8_t>>>;
  U Bits = 0;
  for (std::size_t I = 0; I < sizeof(T); ++I)
    Bits |= static_cast<U>(static_cast<U>(In[I]) << (8 * I));
  return std::bit_cast<T>(Bits);
}

}  // namespace telvo
