/*
 * Packs a growable string of bits into 64-bit words and lays typed values over it at any bit
 * offset. Every access ends in Get or Set, so a write past the end lengthens the string while a
 * read past the end throws. Integers and the exponents of reals pass through WriteUnsigned and
 * ReadUnsigned, bytes and text through Encode and Decode. PreserveSignBit changes the layout of
 * integer and real fields, so a field must be read under the same flag value it was written with.
 */
#include "optimisation/EncodedBits.h"

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/Exceptions.h"

namespace telvo {

void TBits::SetSize(int32_t NewSize) {
  if (NewSize < 0) throw std::out_of_range("bit string size " + std::to_string(NewSize));
  // Rounds up to whole words: 70 bits take 2 words, and the mask below then keeps the low 6 bits
  // of the second. A multiple of 64, zero included, has no partly used word to mask.
  FWords.resize((static_cast<std::size_t>(NewSize) + 63) / 64, 0);
  // Bits past the new end are cleared, so that growing again gives zeros.
  if (NewSize % 64 != 0) FWords.back() &= (uint64_t{1} << (NewSize % 64)) - 1;
  FSize = NewSize;
}

bool TBits::Get(int32_t Index) const {
  if (Index < 0 || Index >= FSize)
    throw std::out_of_range("bit index " + std::to_string(Index) + " out of range 0.." +
                            std::to_string(FSize - 1));
  return (FWords[static_cast<std::size_t>(Index) / 64] >> (Index % 64)) & 1;
}

void TBits::Set(int32_t Index, bool Value) {
  if (Index < 0) throw std::out_of_range("bit index " + std::to_string(Index));
  // Growing comes before the reference to the word is taken, because the resize may move the words
  // in memory.
  if (Index >= FSize) SetSize(Index + 1);
  uint64_t& W = FWords[static_cast<std::size_t>(Index) / 64];
  const uint64_t Mask = uint64_t{1} << (Index % 64);
  W = Value ? W | Mask : W & ~Mask;
}

void TVxEncodedBits::Encode(int32_t Offset, int32_t Len, uint8_t Value) {
  // The test on k comes before the shift, so a field longer than 8 bits gets zeros and the shift
  // count stays below 8.
  for (int32_t k = 0; k < Len; ++k) Set(Offset + k, k < 8 && ((Value >> k) & 1));
}

void TVxEncodedBits::Encode(int32_t Offset, int32_t Len, const uint8_t* Value, int32_t Size) {
  for (int32_t k = 0; k < Len; ++k) {
    const int32_t Byte = k / 8;
    if (Byte < Size) Set(Offset + k, (Value[Byte] >> (k % 8)) & 1);
    else Set(Offset + k, false);
  }
}

uint8_t TVxEncodedBits::Decode(int32_t Offset, int32_t Len) const {
  unsigned Result = 0;
  // Starts at the field's last bit, so a field longer than 8 bits yields its highest 8 bits, not
  // its lowest. Callers that want the low byte must pass a Len of at most 8.
  for (int32_t i = 0; i < Len && i < 8; ++i) Result = (Result << 1) | Get(Offset + Len - 1 - i);
  return static_cast<uint8_t>(Result);
}

uint8_t* TVxEncodedBits::Decode(int32_t Offset, int32_t Len, uint8_t* Value, int32_t Size) const {
  // Each byte asks for at most 8 bits, and the last one only for what is left: with Len 12 and
  // Size 2, byte 0 takes 8 bits and byte 1 takes 4, its high half being 0.
  for (int32_t i = 0; i < Size && 8 * i < Len; ++i)
    Value[i] = Decode(Offset + 8 * i, std::min(8, Len - 8 * i));
  return Value;
}

std::vector<uint8_t>& TVxEncodedBits::Decode(int32_t Offset, int32_t Len,
                                             std::vector<uint8_t>& Value) const {
  Decode(Offset, Len, Value.data(), static_cast<int32_t>(Value.size()));
  return Value;
}

std::vector<uint8_t> TVxEncodedBits::Decode(int32_t Offset, int32_t Len, int32_t Size) const {
  std::vector<uint8_t> Value(static_cast<std::size_t>(std::max(Size, 0)), 0);
  return Decode(Offset, Len, Value);
}

int32_t TVxEncodedBits::NumberOfOnes() const {
  int32_t N = 0;
  for (int32_t i = 0; i < Size(); ++i) N += Get(i);
  return N;
}

std::string TVxEncodedBits::GetAsBitString(int32_t Offset, int32_t Len) const {
  std::string S;
  S.reserve(static_cast<std::size_t>(std::max(Len, 0)));
  for (int32_t i = 0; i < Len; ++i) S += Get(Offset + i) ? '1' : '0';
  return S;
}

void TVxEncodedBits::SetAsBitString(int32_t Offset, int32_t Len, const std::string& Value) {
  for (int32_t i = 0; i < Len; ++i) {
    if (static_cast<std::size_t>(i) >= Value.size()) {
      Set(Offset + i, false);
      continue;
    }
    const char C = Value[static_cast<std::size_t>(i)];
    if (C != '0' && C != '1') throw Exception("Invalid Bit String Input");
    Set(Offset + i, C == '1');
  }
}

uint64_t TVxEncodedBits::ReadUnsigned(int32_t Offset, int32_t Len) const {
  uint64_t V = 0;
  // Runs from the highest bit down, so that the bit at Offset ends as the lowest. Of a field
  // longer than 64 bits only the first 64 are read; a Len of 0 gives 0.
  for (int32_t k = std::min(Len, 64) - 1; k >= 0; --k) V = (V << 1) | Get(Offset + k);
  return V;
}

void TVxEncodedBits::WriteUnsigned(int32_t Offset, int32_t Len, uint64_t Value, int32_t ValueBytes) {
  // ValueBytes bounds the shift as well as the value: positions from 8 * ValueBytes on are written
  // as 0 without shifting.
  for (int32_t k = 0; k < Len; ++k) Set(Offset + k, k < 8 * ValueBytes && ((Value >> k) & 1));
}

// Integers with a sign bit: the magnitude in the Len - 1 low bits, the sign in the last; the most
// negative value of a full-width field is written as it is and reads back from its lone sign bit.
void TVxEncodedBits::SetAsInteger(int32_t Offset, int32_t Len, int32_t Value) {
  if (!PreserveSignBit) {
    WriteUnsigned(Offset, Len, static_cast<uint32_t>(Value), 4);
    return;
  }
  uint32_t Magnitude = static_cast<uint32_t>(Value);
  // The negation is done in 64 bits because the lowest 32-bit value has no positive counterpart in
  // 32. In a longer field its magnitude 2^31 fits beside the sign and is stored like any other.
  if (Value < 0 && !(Value == std::numeric_limits<int32_t>::min() && Len == 32))
    Magnitude = static_cast<uint32_t>(-static_cast<int64_t>(Value));
  WriteUnsigned(Offset, Len, Magnitude, 4);
  // Must follow WriteUnsigned, which fills all Len bits, the sign position included. In an 8-bit
  // field -5 becomes 10100001, written from Offset upwards.
  if (Len > 0) Set(Offset + Len - 1, Value < 0);
}

int32_t TVxEncodedBits::GetAsInteger(int32_t Offset, int32_t Len) const {
  if (!PreserveSignBit) return static_cast<int32_t>(static_cast<uint32_t>(ReadUnsigned(Offset, std::min(Len, 32))));
  if (Len <= 0) return 0;
  const auto Magnitude = static_cast<uint32_t>(ReadUnsigned(Offset, std::min(Len - 1, 32)));
  if (!Get(Offset + Len - 1)) return static_cast<int32_t>(Magnitude);
  // A set sign over a zero magnitude stands for the most negative value, whatever the width of the
  // field.
  if (Magnitude == 0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(0u - Magnitude);
}

void TVxEncodedBits::SetAsInt64(int32_t Offset, int32_t Len, int64_t Value) {
  if (!PreserveSignBit) {
    WriteUnsigned(Offset, Len, static_cast<uint64_t>(Value), 8);
    return;
  }
  uint64_t Magnitude = static_cast<uint64_t>(Value);
  if (Value < 0 && !(Value == std::numeric_limits<int64_t>::min() && Len == 64))
    Magnitude = 0 - static_cast<uint64_t>(Value);
  WriteUnsigned(Offset, Len, Magnitude, 8);
  if (Len > 0) Set(Offset + Len - 1, Value < 0);
}

int64_t TVxEncodedBits::GetAsInt64(int32_t Offset, int32_t Len) const {
  if (!PreserveSignBit) return static_cast<int64_t>(ReadUnsigned(Offset, std::min(Len, 64)));
  if (Len <= 0) return 0;
  const uint64_t Magnitude = ReadUnsigned(Offset, std::min(Len - 1, 64));
  if (!Get(Offset + Len - 1)) return static_cast<int64_t>(Magnitude);
  // As in GetAsInteger, a lone sign bit is the most negative value and not a negative zero.
  if (Magnitude == 0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(0 - Magnitude);
}

uint8_t TVxEncodedBits::GetAsByte(int32_t Offset, int32_t Len) const {
  uint8_t B = 0;
  // Takes the first 8 bits of a longer field, unlike the two-argument Decode; an empty field
  // leaves the 0 set above.
  Decode(Offset, Len, &B, 1);
  return B;
}

namespace {

// The exponent's bias for E exponent bits.
int64_t Bias(int32_t E) { return E > 0 ? (int64_t{1} << (E - 1)) - 1 : 0; }

// The exponent field is unsigned whatever the sign flag says; the flag is restored on every way
// out.
class TSignFlagOff {
 public:
  // Keeps a reference to the flag, so the object must not outlive the bit string it belongs to.
  explicit TSignFlagOff(bool& Flag) : FFlag(Flag), FSaved(Flag) { FFlag = false; }
  ~TSignFlagOff() { FFlag = FSaved; }
  TSignFlagOff(const TSignFlagOff&) = delete;
  TSignFlagOff& operator=(const TSignFlagOff&) = delete;

 private:
  bool& FFlag;
  bool FSaved;
};

}  // namespace

void TVxEncodedBits::SetAsDouble(int32_t Offset, int32_t Len, double Value) {
  int32_t F = Offset, L = Len;
  int e = 0;
  // The fraction m has a magnitude from 0.5 to below 1, or is 0, so the first mantissa bit of a
  // nonzero finite value is 1. For 1.0 in 32 unsigned bits, m is 0.5 and e is 1, E is 8 and the
  // stored exponent is 1 + 127 = 128.
  const double m = std::frexp(Value, &e);
  if (PreserveSignBit) {
    Set(Offset, m < 0);
    ++F;
    --L;
  }
  const int32_t E = static_cast<int32_t>(std::floor(L * 0.25));
  {
    // With the flag on, SetAsInt64 would use the last exponent bit as a sign.
    TSignFlagOff Off(PreserveSignBit);
    SetAsInt64(F, E, e + Bias(E));
  }
  // Truncated, not rounded.
  double M = std::fabs(m);
  // Doubling moves the next binary digit in front of the point: 0.75 gives 1, 1, then zeros.
  for (int32_t i = F + E; i < F + L; ++i) {
    M *= 2;
    const bool One = M >= 1;
    if (One) M -= 1;
    Set(i, One);
  }
}

double TVxEncodedBits::GetAsDouble(int32_t Offset, int32_t Len) const {
  int32_t F = Offset, L = Len;
  bool Negative = false;
  if (PreserveSignBit) {
    Negative = Get(Offset);
    ++F;
    --L;
  }
  const int32_t E = static_cast<int32_t>(std::floor(L * 0.25));
  // ReadUnsigned ignores the sign flag, so this const method needs no switch around it.
  const auto X = static_cast<int64_t>(ReadUnsigned(F, std::min(E, 64)));
  double M = 0;
  // Works from the last mantissa bit to the first, halving each time: the bits 1, 1, 0 give 0,
  // then 0.5, then 0.75.
  for (int32_t i = F + L - 1; i >= F + E; --i) M = (M + Get(i)) / 2;
  const double V = std::ldexp(M, static_cast<int>(X - Bias(E)));
  return Negative ? -V : V;
}

std::string TVxEncodedBits::GetAsString(int32_t Offset, int32_t Len) const {
  const int32_t Bytes = (std::max(Len, 0) + 7) / 8;
  std::string S(static_cast<std::size_t>(Bytes), '\0');
  // Whole bytes are read, so a Len of 12 covers 16 bits, and all of them must exist or Get throws.
  Decode(Offset, 8 * Bytes, reinterpret_cast<uint8_t*>(S.data()), Bytes);
  return S;
}

void TVxEncodedBits::SetAsString(int32_t Offset, int32_t Len, const std::string& Value) {
  const int32_t Bytes = (std::max(Len, 0) + 7) / 8;
  std::string S = Value;
  S.resize(static_cast<std::size_t>(Bytes), '\0');
  Encode(Offset, 8 * Bytes, reinterpret_cast<const uint8_t*>(S.data()), Bytes);
}

}  // namespace telvo
