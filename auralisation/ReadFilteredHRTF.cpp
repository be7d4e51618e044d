/*
 * Loads a bank of 16-bit filter samples into memory and turns a direction into start positions in
 * it. Create reads the whole file, checks the header, derives the azimuth tables and then converts
 * the samples, so each step relies on sizes the earlier one has accepted. SetFilterIndexes reads
 * those tables and the header but changes nothing in the object. The two responses of a direction
 * lie next to each other in the bank.
 */
#include "auralisation/ReadFilteredHRTF.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/LittleEndian.h"

namespace telvo {

std::unique_ptr<TReadFilteredHRTF> ReadFilteredHRTF;

namespace {

std::string CheckHeader(const TFilterBankInfo& I, int64_t FileSize) {
  if (I.ElevationResolution < 1) return "its number of elevations is not positive";
  if (I.SampleRate <= 0) return "its sample rate is not positive";
  if (I.PointsPerInputHRTFUsed < 1) return "its HRTF length is not positive";
  int64_t Sum = 0;
  // Bands must lie end to end: with lengths 400 and 300, band 1 has to start at 400 and band 2 at
  // 700.
  for (int K = 0; K < 9; ++K) {
    if (I.FilterLengths[K] < 1)
      return "the length of band " + std::to_string(K) + " is not positive";
    if (I.BandOffset[K] != Sum) return "the start of band " + std::to_string(K) + " is wrong";
    Sum += I.FilterLengths[K];
  }
  if (Sum != I.BytesPerFilteredHTRF) return "its filter length is not the sum of its band lengths";
  if (I.NumbFilters < 2 || I.NumbFilters % 2 != 0) return "its number of filters is wrong";
  // The product is formed in 64 bits, so an oversized header cannot wrap round to a matching size.
  if (static_cast<int64_t>(I.NumbFilters) * I.BytesPerFilteredHTRF != I.FilterBankSize)
    return "its bank size does not match its filters";
  // Four bytes per elevation count and two per sample; extra bytes at the end are accepted.
  const int64_t Needed = kFilterBankInfoSize + 4 * static_cast<int64_t>(I.ElevationResolution) +
                         2 * static_cast<int64_t>(I.FilterBankSize);
  if (FileSize < Needed) return "it is shorter than its header promises";
  return {};
}

}  // namespace

std::unique_ptr<TReadFilteredHRTF> TReadFilteredHRTF::Create(const std::string& FileName,
                                                             std::string& ErrorText) {
  std::vector<uint8_t> Bytes;
  ErrorText = ReadWholeHRTFFile(FileName, Bytes);
  if (!ErrorText.empty()) return nullptr;
  auto Fail = [&](const std::string& Why) {
    ErrorText = DamagedHRTFText(FileName, Why);
    return nullptr;
  };
  if (Bytes.size() < static_cast<size_t>(kFilterBankInfoSize))
    return Fail("it is shorter than its header");
  auto R = std::make_unique<TReadFilteredHRTF>();
  R->FilterBankInfo = ReadFilterBankInfo(Bytes.data());
  const TFilterBankInfo& I = R->FilterBankInfo;
  if (std::string Why = CheckHeader(I, static_cast<int64_t>(Bytes.size())); !Why.empty())
    return Fail(Why);
  // Runs after CheckHeader, which has established that the file is long enough for the table of
  // counts.
  if (std::string Why =
          ReadAzimuthCounts(Bytes, kFilterBankInfoSize, I.ElevationResolution, I.NumbFilters,
                            I.Symmetry, R->AzimuthResolution, R->AzimuthOffset);
      !Why.empty())
    return Fail(Why);
  const uint8_t* P =
      Bytes.data() + kFilterBankInfoSize + 4 * static_cast<size_t>(I.ElevationResolution);
  // Some hundred megabytes: converted on every thread, each touching its own pages first.
  R->FilterBank.resize(static_cast<size_t>(I.FilterBankSize));
  // Chunks have a grain of 65536 samples. They don't overlap, so the writes need no lock.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, R->FilterBank.size(), size_t{1} << 16),
                    [&](const tbb::blocked_range<size_t>& Range) {
                      for (size_t K = Range.begin(); K < Range.end(); ++K)
                        R->FilterBank[K] = GetLittleEndian<int16_t>(P + 2 * K);
                    });
  // Half the length difference to band 0: lengths 1000 and 600 give a shift of 200, and band 0
  // itself gets 0.
  for (int K = 0; K < 9; ++K) R->BandShift[K] = (I.FilterLengths[0] - I.FilterLengths[K]) / 2;
  return R;
}

void TReadFilteredHRTF::SetFilterIndexes(float Azimuth, float Elevation,
                                         TFilterNums& FilterStartIndexLeftEar,
                                         TFilterNums& FilterStartIndexRightEar) const {
  int32_t First = 0;
  bool LeftIsFirst = false;
  DirectionToFilter(Azimuth, Elevation, FilterBankInfo.Symmetry, AzimuthResolution, AzimuthOffset,
                    First, LeftIsFirst);
  const int32_t L = FilterBankInfo.BytesPerFilteredHTRF;
  // First counts whole filters. With First 6 and L 1000, band 0 starts at 6000 for one ear and
  // 7000 for the other; LeftIsFirst decides which is which.
  const int32_t Base = First * L;
  for (int K = 0; K < 9; ++K) {
    const int32_t A = Base + FilterBankInfo.BandOffset[K];
    const int32_t B = A + L;
    FilterStartIndexLeftEar[K] = LeftIsFirst ? A : B;
    FilterStartIndexRightEar[K] = LeftIsFirst ? B : A;
  }
}

}  // namespace telvo
