#include "auralisation/HRTFSetWriter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/LittleEndian.h"

namespace telvo {

namespace {

void AppendI32(std::vector<uint8_t>& B, int32_t V) {
  B.resize(B.size() + 4);
  PutLittleEndian<int32_t>(B.data() + B.size() - 4, V);
}

// Values times Factor, rounded, clipped to the 16-bit range.
void AppendScaled(std::vector<uint8_t>& B, const std::vector<float>& Values, double Factor) {
  size_t Pos = B.size();
  B.resize(Pos + 2 * Values.size());
  for (float V : Values) {
    const double R = std::clamp(std::nearbyint(V * Factor), -32768.0, 32767.0);
    PutLittleEndian<int16_t>(B.data() + Pos, static_cast<int16_t>(R));
    Pos += 2;
  }
}

double LargestMagnitude(const std::vector<float>& V) {
  double M = 0;
  for (float X : V) M = std::max(M, std::fabs(static_cast<double>(X)));
  return M;
}

// Writes Bytes to Temp; on failure nothing of it stays.
bool WriteTemp(const std::string& Temp, const std::vector<uint8_t>& Bytes) {
  {
    std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
    Out.close();
    if (Out) return true;
  }
  std::error_code Ec;
  std::filesystem::remove(Temp, Ec);
  return false;
}

}  // namespace

std::string WriteHRTFSetFiles(const THRTFSetToWrite& S, const TOctFilters& Filters,
                              const std::string& FilteredName, const std::string& PlainName,
                              const std::atomic<bool>& Quit) {
  const TAsciiHRTFSet& Set = *S.Set;
  const int32_t NF = Set.NumberOfResponses();
  const size_t Pu = static_cast<size_t>(S.Pu);
  if (S.Pu < 1 || S.Responses.size() != static_cast<size_t>(NF) * Pu || S.Average.size() != Pu)
    return "The HRTF set's responses do not match its layout.";
  for (const auto& F : Filters)
    if (F.empty()) return "An octave-band filter is empty.";

  TFilterBankInfo Info;
  Info.ElevationResolution = Set.ElevDiv;
  int32_t Offset = 0;
  for (size_t K = 0; K < 9; ++K) {
    Info.FilterLengths[K] = static_cast<int32_t>(Filters[K].size() + Pu - 1);
    Info.BandOffset[K] = Offset;
    Offset += Info.FilterLengths[K];
  }
  Info.BytesPerFilteredHTRF = Offset;
  Info.NumbFilters = NF;
  Info.FilterBankSize = NF * Offset;
  Info.SampleRate = Set.SampleRate;
  Info.APass = S.APass;
  Info.AStop = S.AStop;
  Info.BandOverLap = S.BandOverLap;
  Info.PointsPerInputHRTFUsed = S.Pu;
  Info.Symmetry = Set.Symmetry;
  Info.PointsInHeadPhoneFilter = Set.PointsInHeadPhoneFilter;

  // Band filtering: the full convolution of each band's filter with each response.
  std::vector<float> Bank(static_cast<size_t>(Info.FilterBankSize), 0.0f);
  for (int32_t F = 0; F < NF; ++F) {
    if (Quit.load()) return "The conversion was cancelled.";
    const float* H = S.Responses.data() + static_cast<size_t>(F) * Pu;
    for (size_t K = 0; K < 9; ++K) {
      float* Out = Bank.data() + static_cast<size_t>(F) * static_cast<size_t>(Offset) +
                   static_cast<size_t>(Info.BandOffset[K]);
      const std::vector<float>& B = Filters[K];
      for (size_t I = 0; I < Pu; ++I)
        for (size_t T = 0; T < B.size(); ++T) Out[I + T] += H[I] * B[T];
    }
  }
  const double Mp = LargestMagnitude(S.Responses), Mb = LargestMagnitude(Bank);
  if (Mp == 0 || Mb == 0) return "All responses of the HRTF set are zero; it cannot be scaled.";

  std::vector<uint8_t> Plain(kUnfilteredBankInfoSize, 0);
  TUnfilteredBankInfo PlainInfo;
  PlainInfo.ElevationResolution = Set.ElevDiv;
  PlainInfo.NumbFilters = NF;
  PlainInfo.SampleRate = Set.SampleRate;
  PlainInfo.PointsPerInputHRTFUsed = S.Pu;
  PlainInfo.FilterBankSize = NF * S.Pu;
  PlainInfo.Symmetry = Set.Symmetry;
  WriteUnfilteredBankInfo(PlainInfo, Plain.data());
  for (int32_t N : Set.AzDiv) AppendI32(Plain, N);
  AppendScaled(Plain, S.Responses, 32767 / Mp);
  AppendScaled(Plain, S.Average, 32767 / Mp);

  std::vector<uint8_t> Filtered(kFilterBankInfoSize, 0);
  WriteFilterBankInfo(Info, Filtered.data());
  for (int32_t N : Set.AzDiv) AppendI32(Filtered, N);
  AppendScaled(Filtered, Bank, 32767 / Mb);

  if (Quit.load()) return "The conversion was cancelled.";
  // Both files complete under temporary names first, so that the pair is replaced together.
  const std::string FilteredTemp = FilteredName + ".tmp", PlainTemp = PlainName + ".tmp";
  std::error_code Ec;
  if (!WriteTemp(FilteredTemp, Filtered))
    return "The file " + FilteredName + " could not be written.";
  if (!WriteTemp(PlainTemp, Plain)) {
    std::filesystem::remove(FilteredTemp, Ec);
    return "The file " + PlainName + " could not be written.";
  }
  std::filesystem::rename(FilteredTemp, FilteredName, Ec);
  if (!Ec) std::filesystem::rename(PlainTemp, PlainName, Ec);
  if (Ec) {
    std::filesystem::remove(FilteredTemp, Ec);
    std::filesystem::remove(PlainTemp, Ec);
    return "The files " + FilteredName + " and " + PlainName + " could not be written.";
  }
  return {};
}

}  // namespace telvo
