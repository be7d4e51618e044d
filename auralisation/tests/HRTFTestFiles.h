#pragma once
// Writes HRTF set files for the tests byte by byte, at the offsets the file layout gives, so
// that the readers are checked against the layout and not against their own serializers.

#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "core/LittleEndian.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {

struct THRTFTestSet {
  bool Symmetry = true;
  std::vector<int32_t> Azimuths{1, 3, 1};  // per elevation, below to above
  int32_t SampleRate = 44100;
  int32_t Points = 2;                                           // samples per unfiltered HRTF
  std::vector<int32_t> BandLengths{4, 3, 3, 3, 3, 3, 3, 3, 2};  // band-filtered file

  int32_t Filters() const {
    int32_t S = 0;
    for (int32_t N : Azimuths) S += N;
    return 2 * S;
  }
  int32_t FilteredLength() const {
    int32_t S = 0;
    for (int32_t N : BandLengths) S += N;
    return S;
  }
  // Sample S of filter F: tells the filter and the sample apart.
  static int16_t Value(int32_t F, int32_t S) { return static_cast<int16_t>(100 * F + S); }
};

inline void PutI32(std::vector<uint8_t>& B, size_t Offset, int32_t V) {
  PutLittleEndian<int32_t>(B.data() + Offset, V);
}
inline void AppendI32(std::vector<uint8_t>& B, int32_t V) {
  B.resize(B.size() + 4);
  PutI32(B, B.size() - 4, V);
}
inline void AppendI16(std::vector<uint8_t>& B, int16_t V) {
  B.resize(B.size() + 2);
  PutLittleEndian<int16_t>(B.data() + B.size() - 2, V);
}

inline std::vector<uint8_t> FilteredFileBytes(const THRTFTestSet& T) {
  std::vector<uint8_t> B(2116, 0);
  const int32_t L = T.FilteredLength();
  PutI32(B, 0, static_cast<int32_t>(T.Azimuths.size()));
  PutI32(B, 4, T.Filters());
  PutI32(B, 8, L);
  int32_t Offset = 0;
  for (size_t K = 0; K < 9; ++K) {
    PutI32(B, 12 + 4 * K, T.BandLengths[K]);
    PutI32(B, 48 + 4 * K, Offset);
    Offset += T.BandLengths[K];
  }
  PutI32(B, 84, T.SampleRate);
  PutLittleEndian<float>(B.data() + 88, 0.5f);
  PutLittleEndian<float>(B.data() + 92, 60.0f);
  B[96] = 10;
  PutI32(B, 100, T.Points);
  PutI32(B, 104, T.Filters() * L);
  B[108] = T.Symmetry ? 1 : 0;
  for (int32_t N : T.Azimuths) AppendI32(B, N);
  for (int32_t F = 0; F < T.Filters(); ++F)
    for (int32_t S = 0; S < L; ++S) AppendI16(B, THRTFTestSet::Value(F, S));
  return B;
}

inline std::vector<uint8_t> PlainFileBytes(const THRTFTestSet& T) {
  std::vector<uint8_t> B(2021, 0);
  PutI32(B, 0, static_cast<int32_t>(T.Azimuths.size()));
  PutI32(B, 4, T.Filters());
  PutI32(B, 8, T.SampleRate);
  PutI32(B, 12, T.Points);
  PutI32(B, 16, T.Filters() * T.Points);
  B[20] = T.Symmetry ? 1 : 0;
  for (int32_t N : T.Azimuths) AppendI32(B, N);
  for (int32_t F = 0; F < T.Filters(); ++F)
    for (int32_t S = 0; S < T.Points; ++S) AppendI16(B, THRTFTestSet::Value(F, S));
  for (int32_t S = 0; S < T.Points; ++S) AppendI16(B, static_cast<int16_t>(-1 - S));
  return B;
}

inline void WriteBytes(const std::string& FileName, const std::vector<uint8_t>& B) {
  std::ofstream Out(FileName, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
}

}  // namespace telvo::testing
