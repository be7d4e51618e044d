#pragma once
// Bounded access to the bytes of a directivity file. These files come from users and other
// programs, so every reader loads the whole file (up to a size no directivity file comes near),
// asks Fits before it touches a range, and reads the little-endian values field by field.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

// Larger than any directivity, balloon, phase or face file; a bigger file is refused before
// anything is allocated for it.
inline constexpr int64_t MaxDirectivityFileSize = 16 * 1024 * 1024;

class TByteView {
 public:
  TByteView() = default;
  TByteView(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  explicit TByteView(const std::vector<uint8_t>& Bytes) : FData(Bytes.data()), FSize(Bytes.size()) {}

  size_t Size() const { return FSize; }
  const uint8_t* Data() const { return FData; }
  // True when Count bytes from Offset lie inside the view; safe against overflow of the sum.
  bool Fits(size_t Offset, size_t Count) const { return Offset <= FSize && Count <= FSize - Offset; }
  // The bytes from Offset on (empty when Offset is beyond the end).
  TByteView From(size_t Offset) const {
    return Offset <= FSize ? TByteView(FData + Offset, FSize - Offset) : TByteView();
  }

  // The readers below expect a range that Fits.
  uint8_t U8(size_t At) const { return FData[At]; }
  int16_t I16(size_t At) const { return static_cast<int16_t>(Get(At, 2)); }
  int32_t I32(size_t At) const { return static_cast<int32_t>(static_cast<uint32_t>(Get(At, 4))); }
  float F32(size_t At) const { return std::bit_cast<float>(static_cast<uint32_t>(Get(At, 4))); }

 private:
  uint64_t Get(size_t At, size_t Count) const {
    uint64_t V = 0;
    for (size_t I = 0; I < Count; ++I) V |= static_cast<uint64_t>(FData[At + I]) << (8 * I);
    return V;
  }
  const uint8_t* FData = nullptr;
  size_t FSize = 0;
};

// Little-endian values written at given offsets of a buffer that is large enough.
class TByteSink {
 public:
  explicit TByteSink(std::vector<uint8_t>& Bytes) : FBytes(Bytes) {}
  void U8(size_t At, uint8_t V) { FBytes[At] = V; }
  void I16(size_t At, int16_t V) { Put(At, static_cast<uint16_t>(V), 2); }
  void I32(size_t At, int32_t V) { Put(At, static_cast<uint32_t>(V), 4); }
  void F32(size_t At, float V) { Put(At, std::bit_cast<uint32_t>(V), 4); }

 private:
  void Put(size_t At, uint64_t V, size_t Count) {
    for (size_t I = 0; I < Count; ++I) FBytes[At + I] = static_cast<uint8_t>(V >> (8 * I));
  }
  std::vector<uint8_t>& FBytes;
};

// Reads the whole file (the name is resolved without regard to case). False with a text for
// the user when it cannot be opened or read, or is larger than MaxSize.
bool LoadDirectivityBytes(const std::string& FileName, std::vector<uint8_t>& Bytes,
                          std::string& Error, int64_t MaxSize = MaxDirectivityFileSize);
// Writes Bytes as the whole file through a temporary name; False with a text when it fails.
bool SaveDirectivityBytes(const std::string& FileName, const std::vector<uint8_t>& Bytes,
                          std::string& Error);

// The file name's extension with its dot, upper-cased ("" when it has none).
std::string UpperExtension(const std::string& FileName);
// FileName with its extension (if any) replaced by NewExt (given with its dot).
std::string WithExtension(const std::string& FileName, const std::string& NewExt);

}  // namespace telvo
