/*
 * Loads a set of unfiltered responses and their average as doubles, and finds the pair of
 * responses for a direction. Create goes through the file in its stored order: header, azimuth
 * counts, bank, average. SetFilterIndexes then uses the tables built by Create and leaves its
 * answer in the object, where the next call overwrites it.
 */
#include "auralisation/ReadPlainHRTF.h"


namespace telvo {

namespace {

std::string CheckHeader(const TUnfilteredBankInfo& I, int64_t FileSize) {
  if (I.ElevationResolution < 1) return "its number of elevations is not positive";
  if (I.SampleRate <= 0) return "its sample rate is not positive";
  if (I.PointsPerInputHRTFUsed < 1) return "its HRTF length is not positive";
  if (I.NumbFilters < 2 || I.NumbFilters % 2 != 0) return "its number of filters is wrong";
  if (static_cast<int64_t>(I.NumbFilters) * I.PointsPerInputHRTFUsed != I.FilterBankSize)
    return "its bank size does not match its filters";
  // The average is one more response after the bank: 4 filters of 256 points need 2 * (1024 + 256)
  // = 2560 bytes beyond the header and the counts.
  const int64_t Needed = kUnfilteredBankInfoSize + 4 * static_cast<int64_t>(I.ElevationResolution) +
                         2 * (static_cast<int64_t>(I.FilterBankSize) + I.PointsPerInputHRTFUsed);
  if (FileSize < Needed) return "it is shorter than its header promises";
  return {};
}

}  // namespace

std::unique_ptr<TReadPlainHRTF> TReadPlainHRTF::Create(const std::string& FileName,
                                                       std::string& ErrorText) {
  std::vector<uint8_t> Bytes;
  ErrorText = ReadWholeHRTFFile(FileName, Bytes);
  if (!ErrorText.empty()) return nullptr;
  // Returns a null pointer, so a failing step can set the text and leave Create in one statement.
  auto Fail = [&](const std::string& Why) {
    ErrorText = DamagedHRTFText(FileName, Why);
    return nullptr;
  };
  if (Bytes.size() < static_cast<size_t>(kUnfilteredBankInfoSize))
    return Fail("it is shorter than its header");
  auto R = std::make_unique<TReadPlainHRTF>();
  R->UnfilteredBankInfo = ReadUnfilteredBankInfo(Bytes.data());
  const TUnfilteredBankInfo& I = R->UnfilteredBankInfo;
  // Must precede the steps below, which use the header's numbers as sizes and offsets.
  if (std::string Why = CheckHeader(I, static_cast<int64_t>(Bytes.size())); !Why.empty())
    return Fail(Why);
  if (std::string Why =
          ReadAzimuthCounts(Bytes, kUnfilteredBankInfoSize, I.ElevationResolution, I.NumbFilters,
                            I.Symmetry, R->AzimuthResolution, R->AzimuthOffset);
      !Why.empty())
    return Fail(Why);
  const uint8_t* P =
      Bytes.data() + kUnfilteredBankInfoSize + 4 * static_cast<size_t>(I.ElevationResolution);
  R->FilterBank = ReadInt16Samples(P, static_cast<size_t>(I.FilterBankSize));
  // Two bytes per sample read, which puts P at the start of the average.
  P += 2 * R->FilterBank.size();
  R->AverageHRTF = ReadInt16Samples(P, static_cast<size_t>(I.PointsPerInputHRTFUsed));
  return R;
}

void TReadPlainHRTF::SetFilterIndexes(float Azimuth, float Elevation) {
  int32_t First = 0;
  bool LeftIsFirst = false;
  DirectionToFilter(Azimuth, Elevation, UnfilteredBankInfo.Symmetry, AzimuthResolution,
                    AzimuthOffset, First, LeftIsFirst);
  const int32_t L = UnfilteredBankInfo.PointsPerInputHRTFUsed;
  // The pair occupies 2 * L samples from A: with First 2 and L 256, the ears start at 512 and 768.
  const int32_t A = First * L;
  FilterStartIndexLeftEar = LeftIsFirst ? A : A + L;
  FilterStartIndexRightEar = LeftIsFirst ? A + L : A;
}

}  // namespace telvo
