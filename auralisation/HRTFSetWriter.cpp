/*
 * Builds both HRTF set files in memory from one set of responses and then replaces them on disk.
 * The layout is checked first, each response is filtered into nine bands by FFT, and the peaks of
 * both data sets then fix the 16-bit scaling. Each file consists of a header, the azimuth counts
 * and the samples, in the order ReadAzimuthCounts expects. Nothing is written until both buffers
 * are complete, so a cancellation or a bad value found on the way leaves the disk alone.
 */
#include "auralisation/HRTFSetWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "parameters/QuvFilters.h"
#include "parameters/SpectralRoutines.h"

namespace telvo {

namespace {

// Grows the buffer first and then writes into its last four bytes, so values land directly behind
// what is already there.
void AppendI32(std::vector<uint8_t>& B, int32_t V) {
  B.resize(B.size() + 4);
  PutLittleEndian<int32_t>(B.data() + B.size() - 4, V);
}

// Values times Factor, rounded, clipped to the 16-bit range.
void AppendScaled(std::vector<uint8_t>& B, const std::vector<float>& Values, double Factor) {
  size_t Pos = B.size();
  B.resize(Pos + 2 * Values.size());
  for (float V : Values) {
    // The clip comes before the cast because a value outside the 16-bit range would not survive
    // the conversion to int16_t.
    const double R = std::clamp(std::nearbyint(V * Factor), -32768.0, 32767.0);
    PutLittleEndian<int16_t>(B.data() + Pos, static_cast<int16_t>(R));
    Pos += 2;
  }
}

// The largest magnitude; not a number when any value is not a finite number.
double LargestMagnitude(const std::vector<float>& V) {
  double M = 0;
  for (float X : V) {
    // Needs its own test: std::max(M, NaN) returns M, so a NaN would otherwise go unnoticed.
    if (!std::isfinite(X)) return std::nan("");
    M = std::max(M, std::fabs(static_cast<double>(X)));
  }
  return M;
}

}  // namespace

std::string WriteHRTFSetFiles(const THRTFSetToWrite& S, const TOctFilters& Filters,
                              const std::string& FilteredName, const std::string& PlainName,
                              const std::atomic<bool>& Quit,
                              const THRTFProgress& BeforeResponse) {
  // S.Set must not be null; it is used before anything is checked.
  const TAsciiHRTFSet& Set = *S.Set;
  const int32_t NF = Set.NumberOfResponses();
  const size_t Pu = static_cast<size_t>(S.Pu);
  if (S.Pu < 1 || S.Responses.size() != static_cast<size_t>(NF) * Pu || S.Average.size() != Pu)
    return "The HRTF set's responses do not match its layout.";
  for (const auto& F : Filters)
    if (F.empty()) return "An octave-band filter is empty.";

  TFilterBankInfo Info;
  Info.ElevationResolution = Set.ElevDiv;
  int32_t Offset = 0, Longest = 0;
  for (size_t K = 0; K < 9; ++K) {
    // A full convolution of n and Pu samples has n + Pu - 1: a filter of 100 and a response of 64
    // give 163. BandOffset is the running sum of these lengths, so the bands lie without gaps.
    Info.FilterLengths[K] = static_cast<int32_t>(Filters[K].size() + Pu - 1);
    Info.BandOffset[K] = Offset;
    Offset += Info.FilterLengths[K];
    Longest = std::max(Longest, Info.FilterLengths[K]);
  }
  // The product is tested in 64 bits because FilterBankSize below holds it in 32.
  if (static_cast<int64_t>(NF) * Offset > INT32_MAX)
    return "The HRTF set is too large for a band-filtered set file.";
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

  // Band filtering: the full convolution of each band's filter with each response, through one
  // FFT length that holds the longest band without wrapping round.
  int Exponent = 0;
  const int32_t M = GetNextPowerOf2(Longest, Exponent);
  TRealMatrix Padded = TRealMatrix::Zero(9, M);
  // Copying through the row pointer relies on the matrix being stored row by row. The rest of each
  // row stays zero as padding.
  for (Eigen::Index K = 0; K < 9; ++K)
    std::copy(Filters[K].begin(), Filters[K].end(), Padded.row(K).data());
  TComplexMatrix FilterSpectra, Spectrum;
  ForwardRealFFT(FilterSpectra, Padded);
  // Each pass overwrites only the first Pu samples, so the zeros set here serve as padding for all
  // responses.
  TRealMatrix Response = TRealMatrix::Zero(1, M), Bands;
  std::vector<float> Bank(static_cast<size_t>(Info.FilterBankSize), 0.0f);
  for (int32_t F = 0; F < NF; ++F) {
    if (Quit.load()) return "The conversion was cancelled.";
    if (BeforeResponse) BeforeResponse(F, NF);
    const float* H = S.Responses.data() + static_cast<size_t>(F) * Pu;
    std::copy(H, H + Pu, Response.data());
    ForwardRealFFT(Spectrum, Response);
    // Multiplies the spectrum of one response into all nine filter spectra at once, which saves
    // transforming the response again for each band.
    const TComplexMatrix Product = FilterSpectra.array().rowwise() * Spectrum.row(0).array();
    InverseRealFFT(Bands, Product);
    for (Eigen::Index K = 0; K < 9; ++K) {
      // Responses follow one another in blocks of Offset samples, with the bands inside: with
      // Offset 1000, the band at 300 of response 2 starts at 2300. Only FilterLengths[K] of the M
      // samples are kept.
      float* Out = Bank.data() + static_cast<size_t>(F) * static_cast<size_t>(Offset) +
                   static_cast<size_t>(Info.BandOffset[K]);
      for (int32_t I = 0; I < Info.FilterLengths[K]; ++I) Out[I] = static_cast<float>(Bands(K, I));
    }
  }
  const double Mp = LargestMagnitude(S.Responses), Mb = LargestMagnitude(Bank);
  if (std::isnan(Mp) || std::isnan(Mb) || std::isnan(LargestMagnitude(S.Average)))
    return "The HRTF set gave values that are not numbers; it cannot be written.";
  // Both peaks are divisors below, so zero has to be refused here.
  if (Mp == 0 || Mb == 0) return "All responses of the HRTF set are zero; it cannot be scaled.";

  std::vector<uint8_t> Plain(kUnfilteredBankInfoSize, 0);
  TUnfilteredBankInfo PlainInfo;
  PlainInfo.ElevationResolution = Set.ElevDiv;
  PlainInfo.NumbFilters = NF;
  PlainInfo.SampleRate = Set.SampleRate;
  PlainInfo.PointsPerInputHRTFUsed = S.Pu;
  // Fits in 32 bits: each of the nine bands is at least Pu long, so this is smaller than the
  // product already checked.
  PlainInfo.FilterBankSize = NF * S.Pu;
  PlainInfo.Symmetry = Set.Symmetry;
  WriteUnfilteredBankInfo(PlainInfo, Plain.data());
  for (int32_t N : Set.AzDiv) AppendI32(Plain, N);
  AppendScaled(Plain, S.Responses, 32767 / Mp);
  // Uses the peak of the responses and not that of the average, which keeps their relative level.
  // With Mp = 0.5 the factor is 65534, and an average sample of 0.1 is stored as 6553.
  AppendScaled(Plain, S.Average, 32767 / Mp);

  std::vector<uint8_t> Filtered(kFilterBankInfoSize, 0);
  WriteFilterBankInfo(Info, Filtered.data());
  for (int32_t N : Set.AzDiv) AppendI32(Filtered, N);
  AppendScaled(Filtered, Bank, 32767 / Mb);
  // Swapping with an empty vector frees the memory at once, which clear() would not do.
  std::vector<float>().swap(Bank);

  // This is the last poll; once the writing has begun, Quit is no longer looked at.
  if (Quit.load()) return "The conversion was cancelled.";
  std::string Error;
  // If the plain file fails, the || stops there and the band-filtered file is not touched.
  if (ReplaceFileAtomically(PlainName, Plain, Error) != TReplaceFileResult::Replaced ||
      ReplaceFileAtomically(FilteredName, Filtered, Error) != TReplaceFileResult::Replaced)
    return "The HRTF set could not be written: " + Error;
  return {};
}

}  // namespace telvo
