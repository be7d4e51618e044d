#pragma once
// The quick reverberation estimate: a short random-direction trace from one source, without any
// receiver, that counts for every wall how many rays arrived at each of its sides and collects the
// free path lengths. From these it derives the mean free path, the actively exposed area, the
// volume and six reverberation times per octave band (Sabine, Eyring and Arau-Puchades, each
// weighted by the exposed area and by the hits). The trace stops by itself when the statistics
// have settled, or in the user-controlled mode when the user asks for the results. The hit counts,
// mean free path, volume and ray count go to the source's ".Quick" file, from which the results
// can be derived again without tracing.
//
// The estimate is made on the main thread (it reads the room and the source list) and runs on any
// thread, its rays on all threads of that thread's task arena; its results do not depend on the
// number of threads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/estimate/EstimateRays.h"
#include "core/Records.h"

namespace telvo {

// The counted ray arrivals at one wall: Front those whose signed cosine (wall normal . incident
// direction) is positive or not a number, Back the others. Never below zero.
struct THit {
  int32_t Back = 0;
  int32_t Front = 0;
};
using TLongWallArr = std::vector<THit>;

// A time of 0 is undefined because the mean absorption reached 1; minus infinity is undefined
// because nothing absorbs (shown as a missing value).
struct TQuickRTResult {
  TSFreqArr TSab{};                // Sabine, classic (s)
  TSFreqArr TEyr{};                // Eyring, classic (s)
  TSFreqArr ModTSab{};             // Sabine, modified (s)
  TSFreqArr ModTEyr{};             // Eyring, modified (s)
  TSFreqArr TArauPuchades{};       // Arau-Puchades, classic (s)
  TSFreqArr ModTArauPuchades{};    // Arau-Puchades, modified (s)
  double MeanFreePath = 0;         // m
  double EstimatedRoomVolume = 0;  // m³, from the mean free path
  int32_t RayNumber = 0;           // rays started so far

  friend bool operator==(const TQuickRTResult&, const TQuickRTResult&) = default;
};

// 0 when neither side was hit; 1 when one side was hit, or both but one more than a thousand
// times as often as the other; 2 when both sides were hit in comparable numbers.
int32_t HitExposure(int32_t Front, int32_t Back);

// Adds the air's absorption to each band's time that is defined and above 0.01 s.
void ApplyAirAbsorptionToRT(const TEstimateRoom& Room, TSFreqArr& T);

// The six reverberation times from the hit counts of the room's walls, for volume Volume (m³).
// MeanHitAbsorption gets the hit-weighted mean absorption per band; ArauPuchadesProducts (when
// given) the exposure-weighted product of the classic Arau-Puchades time, the room's new value.
// When one axis has no hits at all, Result, MeanHitAbsorption and the products stay as they were.
void ComputeQuickRT(const TEstimateRoom& Room, const TLongWallArr& HitsOnWall,
                    TQuickRTResult& Result, TSFreqArr& MeanHitAbsorption, double Volume,
                    TSFreqArr* ArauPuchadesProducts = nullptr);

// The source's ".Quick" file: the hit counts of walls 0 .. WallCount - 1 (Back, Front), then the
// mean free path, the estimated volume and the ray count, little-endian.
std::string QuickFileName(int32_t SourceUserNumber);
bool WriteQuickFile(const std::string& FileName, const TLongWallArr& HitsOnWall,
                    const TQuickRTResult& Result, std::string& Error);
// Reads a file written for a room of WallCount walls; False (with Error) for a missing file or
// one of another size.
bool ReadQuickFile(const std::string& FileName, int32_t WallCount, TLongWallArr& HitsOnWall,
                   TQuickRTResult& Result, std::string& Error);

// How an estimate ended.
enum class TEstimateOutcome : uint8_t {
  Finished,         // results complete, files written
  Cancelled,        // the caller's quit flag; no file
  SourceOutside,    // no ray traced; no file
  TooManyRaysLost,  // no file
  NoMoreRays,       // the emitter gave no more rays before the end; no file
  FileNotWritten    // results complete, a file could not be written
};

// The quick estimate window (calc/ui/QEstForm.h) runs it on a worker thread and shows the results
// of every check and ErrorString. Not yet: ArauPuchadesProducts kept in the room data.
class TQuickEst {
 public:
  static constexpr int32_t FirstCheckInterval = 25;
  static constexpr int32_t MinCountedSegment = 3;  // the first three segments of a ray count not
  static constexpr int32_t MinSegments = 24;       // segments a ray always flies
  static constexpr int32_t MaxSegments = 2000;
  static constexpr double MinStrength = 1e-4;

  // At every check: the current results (on the thread that runs the estimate).
  using TProgress = std::function<void(const TQuickRTResult&)>;

  // Reads the source at RunningSource (index into the source list) and the room's file name, on
  // the thread that owns the room model.
  TQuickEst(std::shared_ptr<const TEstimateRoom> ARoom, int32_t RunningSource);
  ~TQuickEst();
  TQuickEst(const TQuickEst&) = delete;
  TQuickEst& operator=(const TQuickEst&) = delete;

  // Runs the estimate. Quit stops it (no file). With CustomRun set at the start the estimate runs
  // until CustomRun is cleared (user-controlled mode); otherwise until it has converged. At most
  // MaxRays rays are started. ErrorString says why when the outcome is an error.
  TEstimateOutcome Run(const std::atomic<bool>& Quit, const std::atomic<bool>* CustomRun,
                       const TProgress& Progress, int64_t MaxRays = INT32_MAX);

  std::shared_ptr<const TEstimateRoom> Room;
  float MaxLostRayFraction = 0;
  bool CalcDone = false;
  bool ToManyRaysLost = false;
  int32_t SourceNo = 0;
  int32_t NFreePaths = 0;
  double SumFreePath = 0;  // m
  double SumSqPath = 0;    // m²
  int32_t LostRaysThisSource = 0;
  TQuickRTResult QuickRTResult;
  TLongWallArr HitsOnWall;
  // The hit-weighted mean absorption of the last check.
  TSFreqArr MeanHitAbsorption{};
  // The exposure-weighted Arau-Puchades products of the last check; the caller stores them in
  // the room data.
  TSFreqArr ArauPuchadesProducts{};
  // The rays between checks (tuned in the user-controlled mode).
  int32_t CheckInterval = FirstCheckInterval;
  std::string FileName;
  std::string ErrorString;

 private:
  struct TSlot;
  struct TRayResult;
  // One ray's counts added to the totals, in ray order; False when the estimate is done.
  bool AddRay(const TSlot& Slot, const TRayResult& Ray);
  // The check after every CheckInterval rays.
  void Check();

  TEstimateSource FSource;
  std::vector<std::unique_ptr<TSlot>> FSlots;
  bool FCustomRun = false;
  const std::atomic<bool>* FCustomRunFlag = nullptr;
  const TProgress* FProgress = nullptr;
  float FPreviousD = 1;
  float FD = 1;
  TSFreqArr FPreviousAbsorption{};
  int32_t FPathMark = 0;
  int32_t FAbsorptionMark = 0;
  int64_t FStartTicks = 0;
  int64_t FLastTuningTicks = 0;
};

}  // namespace telvo
