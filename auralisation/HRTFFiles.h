#pragma once
// The two binary HRTF set files: the band-filtered set (nine octave bands per filter) and the
// plain set (unfiltered filters and one diffuse-field average). Their headers, the checks that a
// file's header agrees with its size, the sample-rate probes and the direction-to-filter mapping
// that both readers share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

using TFilterNums = std::array<int32_t, 9>;
using TAzimuthResolution = std::vector<int32_t>;

#pragma pack(push, 1)
struct TFilterBankInfo {
  int32_t ElevationResolution = 0;
  int32_t NumbFilters = 0;
  int32_t BytesPerFilteredHTRF = 0;  // a count of samples, all nine bands
  TFilterNums FilterLengths{};
  TFilterNums BandOffset{};
  int32_t SampleRate = 0;
  float APass = 0;
  float AStop = 0;
  uint8_t BandOverLap = 0;
  uint8_t AlignByte[3] = {};
  int32_t PointsPerInputHRTFUsed = 0;
  int32_t FilterBankSize = 0;
  bool Symmetry = false;
  uint8_t AlignByteA[3] = {};
  int32_t PointsInHeadPhoneFilter = 0;
  uint8_t DymmyBytes[2000] = {};
};
struct TUnfilteredBankInfo {
  int32_t ElevationResolution = 0;
  int32_t NumbFilters = 0;
  int32_t SampleRate = 0;
  int32_t PointsPerInputHRTFUsed = 0;
  int32_t FilterBankSize = 0;
  bool Symmetry = false;
  uint8_t DymmyBytes[2000] = {};
};
#pragma pack(pop)
static_assert(sizeof(TFilterBankInfo) == 2116);
static_assert(offsetof(TFilterBankInfo, BandOffset) == 48);
static_assert(offsetof(TFilterBankInfo, SampleRate) == 84);
static_assert(offsetof(TFilterBankInfo, BandOverLap) == 96);
static_assert(offsetof(TFilterBankInfo, PointsPerInputHRTFUsed) == 100);
static_assert(offsetof(TFilterBankInfo, Symmetry) == 108);
static_assert(offsetof(TFilterBankInfo, DymmyBytes) == 116);
static_assert(sizeof(TUnfilteredBankInfo) == 2021);
static_assert(offsetof(TUnfilteredBankInfo, SampleRate) == 8);
static_assert(offsetof(TUnfilteredBankInfo, Symmetry) == 20);

constexpr int kFilterBankInfoSize = 2116;
constexpr int kUnfilteredBankInfoSize = 2021;

// Field-by-field little-endian serializers; Bytes holds at least the header's size.
TFilterBankInfo ReadFilterBankInfo(const uint8_t* Bytes);
void WriteFilterBankInfo(const TFilterBankInfo& Info, uint8_t* Bytes);
TUnfilteredBankInfo ReadUnfilteredBankInfo(const uint8_t* Bytes);
void WriteUnfilteredBankInfo(const TUnfilteredBankInfo& Info, uint8_t* Bytes);

// Reads the whole file into Bytes; an empty text on success, else the reason.
std::string ReadWholeHRTFFile(const std::string& FileName, std::vector<uint8_t>& Bytes);
// The text of a damaged HRTF file, Why saying what is wrong.
std::string DamagedHRTFText(const std::string& FileName, const std::string& Why);
// Count 16-bit little-endian samples from P as numbers (the caller has checked that the file
// holds them).
std::vector<double> ReadInt16Samples(const uint8_t* P, std::size_t Count);

// Reads and checks the azimuth counts that follow a header at Pos; NumbFilters must be twice
// their sum. Empty text when they agree with each other and with the file.
std::string ReadAzimuthCounts(const std::vector<uint8_t>& Bytes, int64_t Pos, int32_t Elevations,
                              int32_t NumbFilters, bool Symmetry, TAzimuthResolution& Counts,
                              std::vector<int32_t>& Offsets);

// The direction's first filter (in filters, not samples) and whether the ears are mirrored
// (left takes the first filter). Azimuth and elevation in radians.
void DirectionToFilter(float Azimuth, float Elevation, bool Symmetry,
                       const TAzimuthResolution& Counts, const std::vector<int32_t>& Offsets,
                       int32_t& FirstFilter, bool& LeftIsFirst);

// The header's SampleRate; 0 when the file is missing or shorter than the header.
int32_t GetFilteredHRTFSampleRate(const std::string& FileName);
int32_t GetPlainHRTFSampleRate(const std::string& FileName);

}  // namespace telvo
