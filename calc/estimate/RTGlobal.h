#pragma once
// The global reverberation estimate: T20 and T30 of the room as a whole from one source, without
// a receiver, from the decay of the total sound energy in the room. Every ray adds its current
// band energies to each time bin it passes through, so that a bin holds the energy still present
// in the room at that time; the decay curves in dB, corrected for the air's absorption and for
// the rays' truncation, give the times. Alongside, the estimate collects the mean free path and a
// histogram of the free path lengths. The results go to the source's ".Est" file and the
// histogram to its ".Mfp" file.
//
// The estimate is made on the main thread (it reads the room and the source list) and runs on any
// thread, its rays on all threads of that thread's task arena; its results depend on the number
// of rays only, not on the number of threads. With an angle-dependent absorption method the
// reflection factors come from the room model's wall tables while it runs: the room's materials
// must not change during an estimate.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/estimate/EstimateRays.h"
#include "calc/estimate/QEstObj.h"
#include "core/Records.h"

namespace telvo {

// The result; the first 84 bytes of the ".Est" file.
struct TGlobalRTData {
  double MeanFreePath = 1e20;  // m; 1e20 when no free path was counted
  double Volume = 0;           // always 0 from this estimate
  int32_t RayNumber = 0;       // rays started
  TSFreqArr GlobalRT20{};      // s, minus infinity when undefined
  TSFreqArr GlobalRT30{};

  friend bool operator==(const TGlobalRTData&, const TGlobalRTData&) = default;
};
inline constexpr std::size_t GlobalRTDataSize = 84;

// The decay curve of one band's energies E[0..L] in time bins of ResolutionMs: corrected for the
// air's absorption (Attenuation as the room data holds it) and for the energy beyond the last
// filled bin, in dB relative to bin 0; bins after the last filled one are -999.
void DecayCurve(std::vector<float>& E, float Attenuation, double ResolutionMs, double SoundSpeed);
// The first bin j < L (L + 1 bins) at which the curve lies more than dB below bin 0; 0 for none.
int32_t FindDecayCrossing(const std::vector<float>& E, double dB);
// Halves the free-path histogram's first Length bins (doubling Resolution) while Length is at
// least twice the largest count, then drops the empty bins at its end (keeping at least one).
void CompressFreePathHistogram(std::vector<int32_t>& Histogram, int32_t& Length, float& Resolution);

// The window runs it on a worker through TGlobalEstimateRun (GlobalEstimateRun.h).
class TRTGlobal {
 public:
  static constexpr int64_t RayLimit = 100000000;
  static constexpr int32_t RaysPerBlock = 64;
  static constexpr int32_t FirstCountedSegment = 3;
  static constexpr int32_t LastCountedSegment = 999;
  static constexpr int32_t StartHistogramLength = 4096;
  static constexpr int32_t HistogramEntries = 16384;

  // Every RayTimeModFactor rays (tuned to about one a second): the rays started, the T20 of
  // the band the caller shows in hundredths of a second (-1 when undefined) and that band's decay
  // curve in dB (valid during the call). On the thread that runs the estimate.
  using TProgress =
      std::function<void(int32_t RayNumber, int32_t T20, const std::vector<float>& Curve)>;

  // Reads the source at RunningSource (index into the source list) and the room's file names,
  // on the thread that owns the room model.
  TRTGlobal(std::shared_ptr<const TEstimateRoom> ARoom, int32_t RunningSource);
  ~TRTGlobal();
  TRTGlobal(const TRTGlobal&) = delete;
  TRTGlobal& operator=(const TRTGlobal&) = delete;

  // Runs until Finished is set or MaxRays rays were started, then derives the results and writes
  // the files. Quit stops it without files. CurrentBand (1..8) is the band the progress shows.
  TEstimateOutcome Run(const std::atomic<bool>& Quit, const std::atomic<bool>& Finished,
                       const std::atomic<int32_t>& CurrentBand, const TProgress& Progress,
                       int64_t MaxRays = RayLimit);

  std::shared_ptr<const TEstimateRoom> Room;
  float MaxLostRayFraction = 0;
  int32_t SourceNo = 0;
  int32_t LostRaysThisSource = 0;
  bool TooManyRaysLost = false;
  int32_t SumHistogramLength = 0;  // L: the bins are 0 .. L
  double MaxPathLength = 0;        // m
  // Per bin the eight band energies; after the run the decay in dB relative to bin 0.
  std::vector<double> RoomEnergy;
  TGlobalRTData GlobalRTData;
  double TotalPath = 0;  // m, of the counted free paths
  int64_t NFreePaths = 0;
  int32_t RayTimeModFactor = 10;
  float MFPResolutionInMetres = 0;
  int32_t MFPHistogramLength = StartHistogramLength;
  std::vector<int32_t> MFPHistogram;
  std::string EstFileName, MfpFileName;
  std::string ErrorString;

 private:
  struct TSlot;
  // The curve of band Band, in dB as DecayCurve makes it.
  std::vector<float> BandDecay(int32_t Band) const;
  bool WriteFiles();

  TEstimateSource FSource;
  std::vector<std::unique_ptr<TSlot>> FSlots;
};

}  // namespace telvo
