#pragma once
// The layouts of a job's point-response result files, one reader and one writer per kind, so
// that the calculation that writes them and the windows that read them agree byte for byte.
// Readers check every count and size against the file and raise EReadError on a mismatch.
// The wave responses go through the wave-file object (jobs/WaveMatrix.h) and the early
// reflections through their list (jobs/EarlyReflsList.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "core/Stream.h"

namespace telvo {

using TBandSingles = std::array<float, 8>;  // bands 1..8 at 0..7

#pragma pack(push, 1)
// Packed for the layout, aligned for the Singles inside: every field lies at a multiple of 4.
// Stage support (dB); 99.0 in all three of a band without energy within 10 ms.
struct alignas(4) TSTRecord {
  TBandSingles STearly{};
  TBandSingles STlate{};
  TBandSingles STtotal{};
};
// Interaural cross-correlation coefficients 0..1.
struct alignas(4) TIACCRecord {
  TBandSingles Early{};
  TBandSingles Late{};
  TBandSingles total{};
};
#pragma pack(pop)
static_assert(sizeof(TSTRecord) == 96 && offsetof(TSTRecord, STlate) == 32 &&
              offsetof(TSTRecord, STtotal) == 64);
static_assert(sizeof(TIACCRecord) == 96 && offsetof(TIACCRecord, Late) == 32 &&
              offsetof(TIACCRecord, total) == 64);

// ---- whole files ---------------------------------------------------------------------------
// Writes a result file whole or not at all: Write fills the bytes, which take the file's name
// only when all of them are on the disk, so a failed write leaves no half-written file (and an
// older file of that name as it was). Raises EWriteError naming the file.
void WritePointResultFile(const std::string& FileName, const std::function<void(TStream&)>& Write);
// Hands the whole file (its name looked up without regard to case) to Read. Raises EReadError
// with the file's name and the reason when it cannot be opened or Read refuses it.
void ReadPointResultFile(const std::string& FileName, const std::function<void(TStream&)>& Read);

// The number of histogram bins is not in the energy and density files: their readers take it
// from the file's size, or check it against the response's bin count when the caller knows it.
constexpr int64_t AnyBinCount = -1;

// ---- diffraction lines --------------------------------------------------------------------
using TDiffractionLines = std::vector<std::vector<TSurfSPt3D>>;
// Raises EWriteError for an empty list: the file is only written with at least one line.
void WriteDiffractionLines(TStream& F, const TDiffractionLines& Lines);
TDiffractionLines ReadDiffractionLines(TStream& F);

// ---- parameters ----------------------------------------------------------------------------
struct TParExResult {
  std::vector<TBandSingles> FrequencyParameters;
  std::vector<float> CrossParameters;
  std::vector<bool> BooleanParameters;
};
// The band block's marker: the Single minus infinity.
constexpr uint32_t ParExMarkerBits = 0xFF800000u;
void WriteParEx(TStream& F, const TParExResult& R);
// The counts come from the room's parameter definitions; the file must hold exactly that much
// and every band block must carry its two markers.
TParExResult ReadParEx(TStream& F, int32_t FrequencyCount, int32_t CrossCount,
                       int32_t BooleanCount);

// ---- decay roses ---------------------------------------------------------------------------
constexpr int32_t DecayRoseSliceLimitCount = 6;
constexpr int32_t DecayRoseSlices = 7;
constexpr int32_t DecayRoseValues = 8 * DecayRoseSlices * 360;  // 20160
constexpr int64_t DecayRoseFileSize = 4 + 4 * DecayRoseSliceLimitCount + 2 * 4 * DecayRoseValues;
static_assert(DecayRoseFileSize == 161308);
// Seconds after the direct sound at which the roses' time slices 0..5 end (slice 6 has no end).
inline constexpr std::array<double, DecayRoseSliceLimitCount> DecayRoseSliceLimits = {
    0.005, 0.03, 0.05, 0.08, 0.1, 2.5};
// The same as the file stores them.
constexpr std::array<float, DecayRoseSliceLimitCount> DecayRoseFileSliceLimits() {
  std::array<float, DecayRoseSliceLimitCount> L{};
  for (size_t I = 0; I < L.size(); ++I) L[I] = static_cast<float>(DecayRoseSliceLimits[I]);
  return L;
}
struct TDecayRoses {
  std::array<float, DecayRoseSliceLimitCount> SliceLimits = DecayRoseFileSliceLimits();
  // Band 1..8 outermost, slice 0..6, degree 0..359 innermost.
  std::vector<float> Azimuth = std::vector<float>(DecayRoseValues, 0.0f);
  std::vector<float> Elevation = std::vector<float>(DecayRoseValues, 0.0f);
  // Band 1..8, Slice 0..6, Degree 0..359.
  static size_t Index(int Band, int Slice, int Degree) {
    return static_cast<size_t>(((Band - 1) * DecayRoseSlices + Slice) * 360 + Degree);
  }
};
void WriteDecayRoses(TStream& F, const TDecayRoses& R);
TDecayRoses ReadDecayRoses(TStream& F);

// ---- Dietsch curves ------------------------------------------------------------------------
struct TDietschCurves {
  float Step = 0;  // s
  std::vector<TBandSingles> Points;
};
void WriteDietschCurves(TStream& F, const TDietschCurves& C);
TDietschCurves ReadDietschCurves(TStream& F);

// ---- energy histograms ---------------------------------------------------------------------
constexpr int64_t EnergyHeaderSize = 64;
constexpr int64_t EnergyBinSize = 6 * 32;  // one record in each of the six blocks
struct TEnergyHistograms {
  double ShortestSRTime = 0;
  double FirstLate = 0;
  double LastEarly = 0;
  std::array<int32_t, 10> Last{};  // 1..8 used
  // H records each, bin 0 first.
  std::vector<TBandSingles> Log10EnergyHistogram;
  std::vector<TBandSingles> SumEnergyHistogram;
  std::vector<TBandSingles> CorrectedEnergyHistogram;
  std::vector<TBandSingles> X, Y, Z;
};
// Raises EWriteError when the six blocks differ in length.
void WriteEnergyHistograms(TStream& F, const TEnergyHistograms& E);
TEnergyHistograms ReadEnergyHistograms(TStream& F, int64_t Bins = AnyBinCount);

// ---- reflection density --------------------------------------------------------------------
// Arrivals per bin: 0 direct sound and image sources, 1 early scatter, 2 late reflections,
// 3 screen diffraction (0 in the older untagged files).
using TDensityBin = std::array<int32_t, 4>;
void WriteReflectionDensity(TStream& F, const std::vector<TDensityBin>& Bins);
// At least one bin, and no negative count.
std::vector<TDensityBin> ReadReflectionDensity(TStream& F, int64_t Bins = AnyBinCount);

// ---- stage support and IACC ----------------------------------------------------------------
void WriteSTRecord(TStream& F, const TSTRecord& R);
TSTRecord ReadSTRecord(TStream& F);
void WriteIACCRecord(TStream& F, const TIACCRecord& R);
TIACCRecord ReadIACCRecord(TStream& F);

}  // namespace telvo
