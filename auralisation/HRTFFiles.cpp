/*
 * Turns the bytes of the two HRTF set files into headers, azimuth tables and samples, and picks
 * the filter pair that serves a direction. A buffer filled by ReadWholeHRTFFile can go to a header
 * reader and then to ReadAzimuthCounts, whose Counts and Offsets are what DirectionToFilter takes.
 * DirectionToFilter does not check these tables again, so they must have passed ReadAzimuthCounts
 * first. File failures come back as a text or as a rate of 0 and not as exceptions, and no state
 * is kept between calls.
 */
#include "auralisation/HRTFFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/BufferedStream.h"
#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "core/MathHelpers.h"

namespace telvo {

namespace {

// No bounds check is made here: B must hold at least Offset + sizeof(T) bytes.
template <typename T>
T Get(const uint8_t* B, int Offset) {
  return GetLittleEndian<T>(B + Offset);
}
template <typename T>
void Put(uint8_t* B, int Offset, T V) {
  PutLittleEndian<T>(B + Offset, V);
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4. X must
// fit in 32 bits.
int32_t RoundToInt(double X) { return static_cast<int32_t>(std::nearbyint(X)); }

// Reads no more than the header, so probing a large set stays cheap. A failure to open or read
// gives 0, which a caller cannot tell from a stored rate of 0.
int32_t ReadSampleRateProbe(const std::string& FileName, int HeaderSize, int Offset) {
  std::vector<uint8_t> Bytes;
  try {
    if (GetFileSizeByName(FileName) < HeaderSize) return 0;
    TbfsBufferedFileStream S(
        FileName, HeaderSize,
        TbfsBufferedFileStream::fmOpenRead | TbfsBufferedFileStream::fmShareDenyWrite);
    Bytes.resize(static_cast<size_t>(HeaderSize));
    if (S.Read(Bytes.data(), HeaderSize) != HeaderSize) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  return Get<int32_t>(Bytes.data(), Offset);
}

}  // namespace

// One loop fills two separate tables: FilterLengths lies in bytes 12 to 47 and BandOffset in bytes
// 48 to 83. The offsets must stay in step with WriteFilterBankInfo.
TFilterBankInfo ReadFilterBankInfo(const uint8_t* B) {
  TFilterBankInfo I;
  I.ElevationResolution = Get<int32_t>(B, 0);
  I.NumbFilters = Get<int32_t>(B, 4);
  I.BytesPerFilteredHTRF = Get<int32_t>(B, 8);
  for (int K = 0; K < 9; ++K) {
    I.FilterLengths[K] = Get<int32_t>(B, 12 + 4 * K);
    I.BandOffset[K] = Get<int32_t>(B, 48 + 4 * K);
  }
  I.SampleRate = Get<int32_t>(B, 84);
  I.APass = Get<float>(B, 88);
  I.AStop = Get<float>(B, 92);
  I.BandOverLap = B[96];
  std::memcpy(I.AlignByte, B + 97, 3);
  I.PointsPerInputHRTFUsed = Get<int32_t>(B, 100);
  I.FilterBankSize = Get<int32_t>(B, 104);
  I.Symmetry = B[108] != 0;
  std::memcpy(I.AlignByteA, B + 109, 3);
  I.PointsInHeadPhoneFilter = Get<int32_t>(B, 112);
  std::memcpy(I.DymmyBytes, B + 116, sizeof I.DymmyBytes);
  return I;
}

// Fills all 2116 bytes, padding included, so nothing that was in B before survives. Symmetry is
// stored as 1, whatever nonzero byte it was read from.
void WriteFilterBankInfo(const TFilterBankInfo& I, uint8_t* B) {
  Put<int32_t>(B, 0, I.ElevationResolution);
  Put<int32_t>(B, 4, I.NumbFilters);
  Put<int32_t>(B, 8, I.BytesPerFilteredHTRF);
  for (int K = 0; K < 9; ++K) {
    Put<int32_t>(B, 12 + 4 * K, I.FilterLengths[K]);
    Put<int32_t>(B, 48 + 4 * K, I.BandOffset[K]);
  }
  Put<int32_t>(B, 84, I.SampleRate);
  Put<float>(B, 88, I.APass);
  Put<float>(B, 92, I.AStop);
  B[96] = I.BandOverLap;
  std::memcpy(B + 97, I.AlignByte, 3);
  Put<int32_t>(B, 100, I.PointsPerInputHRTFUsed);
  Put<int32_t>(B, 104, I.FilterBankSize);
  B[108] = I.Symmetry ? 1 : 0;
  std::memcpy(B + 109, I.AlignByteA, 3);
  Put<int32_t>(B, 112, I.PointsInHeadPhoneFilter);
  std::memcpy(B + 116, I.DymmyBytes, sizeof I.DymmyBytes);
}

// This header has no padding after Symmetry: the reserved bytes start at the odd offset 21.
TUnfilteredBankInfo ReadUnfilteredBankInfo(const uint8_t* B) {
  TUnfilteredBankInfo I;
  I.ElevationResolution = Get<int32_t>(B, 0);
  I.NumbFilters = Get<int32_t>(B, 4);
  I.SampleRate = Get<int32_t>(B, 8);
  I.PointsPerInputHRTFUsed = Get<int32_t>(B, 12);
  I.FilterBankSize = Get<int32_t>(B, 16);
  I.Symmetry = B[20] != 0;
  std::memcpy(I.DymmyBytes, B + 21, sizeof I.DymmyBytes);
  return I;
}

void WriteUnfilteredBankInfo(const TUnfilteredBankInfo& I, uint8_t* B) {
  Put<int32_t>(B, 0, I.ElevationResolution);
  Put<int32_t>(B, 4, I.NumbFilters);
  Put<int32_t>(B, 8, I.SampleRate);
  Put<int32_t>(B, 12, I.PointsPerInputHRTFUsed);
  Put<int32_t>(B, 16, I.FilterBankSize);
  B[20] = I.Symmetry ? 1 : 0;
  std::memcpy(B + 21, I.DymmyBytes, sizeof I.DymmyBytes);
}

std::string ReadWholeHRTFFile(const std::string& FileName, std::vector<uint8_t>& Bytes) {
  Bytes.clear();
  try {
    bool Ok = false;
    // Ok is not looked at, because the floor of 1024 gives a usable buffer even when the cluster
    // size comes back as zero.
    const int Cluster = std::max(1024, GetClusterSize(FileName, Ok));
    TbfsBufferedFileStream S(
        FileName, Cluster,
        TbfsBufferedFileStream::fmOpenRead | TbfsBufferedFileStream::fmShareDenyWrite);
    const int64_t Size = S.Size();
    Bytes.resize(static_cast<size_t>(Size));
    // An empty file skips the read and counts as success with empty Bytes, so the size must be
    // compared with the header size before a header is read from them.
    if (Size > 0 && S.Read(Bytes.data(), Size) != Size) {
      Bytes.clear();
      return "The HRTF file " + FileName + " could not be read.";
    }
  } catch (const std::exception& E) {
    Bytes.clear();
    return "The HRTF file " + FileName + " could not be opened: " + E.what();
  }
  return {};
}

std::string ReadAzimuthCounts(const std::vector<uint8_t>& Bytes, int64_t Pos, int32_t Elevations,
                              int32_t NumbFilters, bool Symmetry, TAzimuthResolution& Counts,
                              std::vector<int32_t>& Offsets) {
  if (Elevations < 1) return "its number of elevations is not positive";
  // The sum is formed in 64 bits, so a huge elevation count from a damaged header cannot overflow
  // and slip past the test.
  if (Pos + 4 * static_cast<int64_t>(Elevations) > static_cast<int64_t>(Bytes.size()))
    return "it is shorter than its azimuth table";
  Counts.assign(static_cast<size_t>(Elevations), 0);
  Offsets.assign(static_cast<size_t>(Elevations), 0);
  int64_t Sum = 0;
  for (int32_t E = 0; E < Elevations; ++E) {
    const int32_t N = Get<int32_t>(Bytes.data(), static_cast<int>(Pos + 4 * E));
    const bool Pole = E == 0 || E == Elevations - 1;
    // A full set's azimuth step is 360 / (n - 1); one azimuth is only possible at a pole.
    if (N < 1 || (!Symmetry && !Pole && N < 2))
      return "elevation " + std::to_string(E) + " has an impossible number of azimuths";
    Counts[static_cast<size_t>(E)] = N;
    // Each azimuth has two filters, hence the factor 2: counts 1, 4, 1 give offsets 0, 2, 10 and
    // need NumbFilters = 12. The cast cannot overflow, since the loop goes on only while 2 * Sum
    // is at most NumbFilters.
    Offsets[static_cast<size_t>(E)] = static_cast<int32_t>(2 * Sum);
    Sum += N;
    // Leaves the remaining counts at 0; the comparison after the loop then reports the mismatch.
    if (2 * Sum > NumbFilters) break;
  }
  if (2 * Sum != NumbFilters) return "its number of filters does not match its azimuth table";
  return {};
}

// Rounds to the nearest elevation row, then to the nearest azimuth in it. For a symmetric set with
// counts 1, 4, 1, elevation 0 and azimuth -120 degrees give row 1 and index 2, so FirstFilter = 2
// + 2 * 2 = 6 with LeftIsFirst true.
void DirectionToFilter(float Azimuth, float Elevation, bool Symmetry,
                       const TAzimuthResolution& Counts, const std::vector<int32_t>& Offsets,
                       int32_t& FirstFilter, bool& LeftIsFirst) {
  constexpr double Pi = std::numbers::pi;
  const int32_t ER = static_cast<int32_t>(Counts.size());
  const double El = std::isfinite(Elevation) ? Elevation : 0.0;
  // Maps -pi/2 to row 0 and +pi/2 to row ER - 1. Clamping before rounding keeps the conversion to
  // an integer in range for steep angles.
  int32_t E =
      RoundToInt(std::clamp((Pi / 2 + El) * (ER - 1) / Pi, 0.0, static_cast<double>(ER - 1)));
  E = std::clamp(E, 0, ER - 1);
  float Az = std::isfinite(Azimuth) ? WrapAngleRadSingle(Azimuth) : 0.0f;
  const int32_t N = Counts[static_cast<size_t>(E)];
  const bool Pole = E == 0 || E == ER - 1;
  int32_t A = 0;  // azimuth index
  LeftIsFirst = false;
  if (Symmetry) {
    LeftIsFirst = Az < 0;
    // A symmetric set spans only half a turn, so the step is pi / (N - 1) and the sign of the
    // azimuth is dropped; LeftIsFirst carries the side instead.
    if (!Pole) A = std::abs(RoundToInt((N - 1) * static_cast<double>(Az) / Pi));
  } else if (!Pole) {
    double AzD = Az;
    if (AzD < 0) AzD += 2 * Pi;
    // Beyond the last half step the nearest direction is the front again. With N = 13 the step is
    // 30 degrees, so 350 degrees becomes 0 and takes index 0. N is at least 2 here because
    // ReadAzimuthCounts refuses less away from the poles.
    if (AzD > 2 * Pi - Pi / (N - 1)) AzD = 0;
    A = std::abs(RoundToInt((N - 1) * AzD / (2 * Pi)));
  }
  A = std::min(A, N - 1);
  FirstFilter = Offsets[static_cast<size_t>(E)] + 2 * A;
}

// The byte offset, 84 here and 8 for the plain set, must match the place where the header readers
// find SampleRate.
int32_t GetFilteredHRTFSampleRate(const std::string& FileName) {
  return ReadSampleRateProbe(FileName, kFilterBankInfoSize, 84);
}

int32_t GetPlainHRTFSampleRate(const std::string& FileName) {
  return ReadSampleRateProbe(FileName, kUnfilteredBankInfoSize, 8);
}

std::string DamagedHRTFText(const std::string& FileName, const std::string& Why) {
  return "The HRTF file " + FileName + " is damaged: " + Why + ".";
}

// The samples keep their integer scale, -32768 to 32767; they are not divided by full scale.
std::vector<double> ReadInt16Samples(const uint8_t* P, std::size_t Count) {
  std::vector<double> Samples(Count);
  for (std::size_t K = 0; K < Count; ++K) Samples[K] = GetLittleEndian<int16_t>(P + 2 * K);
  return Samples;
}

}  // namespace telvo
