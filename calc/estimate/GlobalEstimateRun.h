#pragma once
// One global estimate of a source on a worker thread, for the window that shows it: the window
// sets the band it shows, asks for the results (Finished) or stops the run (Quit) through the
// flags the estimate polls, and hears of progress and the end through callbacks that run on the
// worker (the window turns them into queued signals).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calc/estimate/RTGlobal.h"

namespace telvo {

class TGlobalEstimateRun {
 public:
  // On the worker: rays started, the shown band's T20 in hundredths of a second (negative when
  // undefined) in the low 16 bits, and that band's decay in dB per time step.
  using TProgress = std::function<void(int32_t Ray, int32_t T20, std::vector<float> Curve)>;
  // On the worker, once, as its last act.
  using TDone = std::function<void(TEstimateOutcome Outcome, std::string Error)>;

  TGlobalEstimateRun() = default;
  // Stops a run that is still going and waits for it.
  ~TGlobalEstimateRun();
  TGlobalEstimateRun(const TGlobalEstimateRun&) = delete;
  TGlobalEstimateRun& operator=(const TGlobalEstimateRun&) = delete;

  // Packs the room and the source at SourceIndex (on the calling thread, which owns the room
  // model) and starts the estimate; waits first for a run that is ending.
  void Start(int32_t SourceIndex, TProgress Progress, TDone Done,
             int64_t MaxRays = TRTGlobal::RayLimit);
  // Waits for the worker (after its Done).
  void Join();
  bool Started() const { return FWorker.joinable(); }

  std::atomic<bool> Quit{false}, Finished{false};
  std::atomic<int32_t> CurrentBand{5};

 private:
  std::unique_ptr<TRTGlobal> FEstimate;
  std::jthread FWorker;
};

}  // namespace telvo
