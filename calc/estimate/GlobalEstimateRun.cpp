/*
 * Runs one estimate at a time on a worker thread, which uses the estimate object and the shared
 * flags until Join has seen it end.
 */
#include "calc/estimate/GlobalEstimateRun.h"

#include <utility>

#include "calc/estimate/EstimateRays.h"

namespace telvo {

TGlobalEstimateRun::~TGlobalEstimateRun() {
  // Quit comes before the join, which would otherwise wait for the estimate to end by itself.
  Quit = true;
  Join();
}

void TGlobalEstimateRun::Join() {
  if (FWorker.joinable()) FWorker.join();
  FEstimate.reset();
}

void TGlobalEstimateRun::Start(int32_t SourceIndex, TProgress Progress, TDone Done,
                               int64_t MaxRays) {
  // An earlier worker still uses the flags and the estimate, so they are replaced only after it
  // has ended.
  Join();
  Quit = false;
  Finished = false;
  FEstimate = std::make_unique<TRTGlobal>(TEstimateRoom::FromRoomModel(), SourceIndex);
  FWorker = std::jthread([this, Progress = std::move(Progress), Done = std::move(Done), MaxRays] {
    TRTGlobal& E = *FEstimate;
    const TEstimateOutcome Outcome = E.Run(
        Quit, Finished, CurrentBand,
        [&Progress](int32_t Ray, int32_t T20, const std::vector<float>& Curve) {
          if (Progress) Progress(Ray, T20, Curve);
        },
        MaxRays);
    if (Done) Done(Outcome, E.ErrorString);
  });
}

}  // namespace telvo
