#pragma once
// Bit strings for the genetic algorithm: a growable bit vector, and on it the typed fields
// (integers, reals, Booleans, bytes, text) that genes read and write at any bit offset.

#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

// A resizable array of bits. Writing at or past the end grows it (new bits 0); reading outside
// 0 .. Size() - 1 throws std::out_of_range.
class TBits {
 public:
  int32_t Size() const { return FSize; }
  // Sets the number of bits; bits added are 0.
  void SetSize(int32_t NewSize);
  bool Get(int32_t Index) const;
  void Set(int32_t Index, bool Value);
  bool operator[](int32_t Index) const { return Get(Index); }

 private:
  std::vector<uint64_t> FWords;
  int32_t FSize = 0;
};

// A bit string with encoders and decoders per value type. A field is Len bits from Offset; the
// least significant bit of a value lies at the field's first position, bytes in little-endian
// order. With PreserveSignBit every typed field keeps one bit for the sign: the last bit of an
// integer field, the first of a real one.
class TVxEncodedBits : public TBits {
 public:
  TVxEncodedBits() = default;
  virtual ~TVxEncodedBits() = default;
  TVxEncodedBits(const TVxEncodedBits&) = default;
  TVxEncodedBits& operator=(const TVxEncodedBits&) = default;

  bool PreserveSignBit = false;

  // Size, every bit and the sign flag of Source.
  virtual void Assign(const TVxEncodedBits& Source) { *this = Source; }

  // Len bits (at most 8 meaningful) of Value: bit k to Offset + k.
  void Encode(int32_t Offset, int32_t Len, uint8_t Value);
  // Byte i to Offset + 8i; a field longer than the bytes is filled with 0 bits, a shorter one
  // leaves the high bytes unwritten.
  void Encode(int32_t Offset, int32_t Len, const uint8_t* Value, int32_t Size);
  void Encode(int32_t Offset, int32_t Len, const std::vector<uint8_t>& Value) {
    Encode(Offset, Len, Value.data(), static_cast<int32_t>(Value.size()));
  }
  // At most 8 bits from Offset + Len - 1 downwards, most significant first.
  uint8_t Decode(int32_t Offset, int32_t Len) const;
  // Fills byte i with the field's bits from Offset + 8i until the field or Size bytes end; the
  // bytes beyond stay as they are.
  uint8_t* Decode(int32_t Offset, int32_t Len, uint8_t* Value, int32_t Size) const;
  std::vector<uint8_t>& Decode(int32_t Offset, int32_t Len, std::vector<uint8_t>& Value) const;
  // Size zero bytes filled as above.
  std::vector<uint8_t> Decode(int32_t Offset, int32_t Len, int32_t Size) const;

  int32_t NumberOfOnes() const;
  int32_t NumberOfZeros() const { return Size() - NumberOfOnes(); }

  // One character '1' or '0' per bit, the first for Offset.
  std::string GetAsBitString(int32_t Offset, int32_t Len) const;
  // Bit Offset + i takes character i; a shorter text clears the rest of the field; any other
  // character throws "Invalid Bit String Input" after the bits before it were written.
  void SetAsBitString(int32_t Offset, int32_t Len, const std::string& Value);
  virtual std::string ToBitString() const { return GetAsBitString(0, Size()); }
  std::string ToString() const { return ToBitString(); }

  int32_t GetAsInteger(int32_t Offset, int32_t Len) const;
  void SetAsInteger(int32_t Offset, int32_t Len, int32_t Value);
  int64_t GetAsInt64(int32_t Offset, int32_t Len) const;
  void SetAsInt64(int32_t Offset, int32_t Len, int64_t Value);
  bool GetAsBoolean(int32_t Offset, int32_t Len) const { return GetAsInteger(Offset, Len) != 0; }
  void SetAsBoolean(int32_t Offset, int32_t Len, bool Value) { SetAsInteger(Offset, Len, Value ? 1 : 0); }
  uint8_t GetAsByte(int32_t Offset, int32_t Len) const;
  void SetAsByte(int32_t Offset, int32_t Len, uint8_t Value) { Encode(Offset, Len, &Value, 1); }
  // Reals: an exponent of floor(L / 4) bits with bias 2^(E-1) - 1, then a truncated mantissa
  // without hidden bit, most significant first (L: the field less its sign bit).
  float GetAsFloat(int32_t Offset, int32_t Len) const { return static_cast<float>(GetAsDouble(Offset, Len)); }
  void SetAsFloat(int32_t Offset, int32_t Len, float Value) { SetAsDouble(Offset, Len, Value); }
  double GetAsDouble(int32_t Offset, int32_t Len) const;
  void SetAsDouble(int32_t Offset, int32_t Len, double Value);
  // Single-byte text of ceil(Len / 8) bytes (a longer text is cut, a shorter one padded with 0).
  std::string GetAsString(int32_t Offset, int32_t Len) const;
  void SetAsString(int32_t Offset, int32_t Len, const std::string& Value);

 private:
  uint64_t ReadUnsigned(int32_t Offset, int32_t Len) const;
  void WriteUnsigned(int32_t Offset, int32_t Len, uint64_t Value, int32_t ValueBytes);
};

}  // namespace telvo
