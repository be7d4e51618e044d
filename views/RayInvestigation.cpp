/*
 * Steps an interactive ray tracer and keeps the read-outs in line with the points on display. The
 * tracer reports through TDisplay, which updates the owner's read-outs and forwards the points to
 * the view. Stepping back moves only the view's focus and the read-outs, so stored points can be
 * replayed from WallNumberList without the tracer. RayInProgress decides whether the next tracer
 * step starts a ray or continues one.
 */
#include "views/RayInvestigation.h"

#include <algorithm>
#include <exception>

#include "calc/trace/RayTracer.h"
#include "room/CornerDictionary.h"

namespace telvo {

class TRayInvestigation::TDisplay final : public TRayDisplay {
 public:
  explicit TDisplay(TRayInvestigation& AOwner) : Owner(AOwner) {}
  void RayStarted(const TSPt3D& Start, int32_t RayNumber) override {
    Owner.RayNum = RayNumber;
    Owner.View.NewRay(Start);
    Owner.WallNumberList.clear();
  }
  void RayStrike(const TSPt3D& Point, int32_t EndSurface, double PathLength,
                 int32_t /*ReflNum*/) override {
    Owner.SurfaceText = SurfaceReadOut(EndSurface);
    Owner.Distance = PathLength;
    // Metres over metres per second, times 1000 for ms: 34.3 m at 343 m/s is 100 ms.
    Owner.TimeMs = PathLength / Owner.SoundSpeed * 1000;
    Owner.View.AddHitPoint(Point);
    Owner.WallNumberList.push_back(EndSurface);
    // Each shown point its own number (a lost ray's last point and the far face of a double
    // panel too), so that the read-out stays with the view's focus when stepping.
    Owner.ReflNum = static_cast<int32_t>(Owner.WallNumberList.size());
  }
  void RayEnded() override { Owner.View.EndRay(); }

 private:
  TRayInvestigation& Owner;
};

std::string TRayInvestigation::SurfaceReadOut(int32_t Surface) {
  if (Surface < 0) return "None";
  const int32_t User = SurfaceStringHash != nullptr ? SurfaceStringHash->GetUserNumber(Surface) : -1;
  return std::to_string(User >= 0 ? User : Surface + 1);
}

TRayInvestigation::TRayInvestigation(TRayTraceView& AView, std::shared_ptr<const TTraceRoom> ARoom,
                                     TRayInvestigationSettings S)
    : View(AView), Room(std::move(ARoom)), Display(std::make_unique<TDisplay>(*this)) {
  // The inner max keeps the upper bound at 1 or more, since clamp needs ordered bounds. With 1000
  // rays a request for 1500 becomes 1000.
  StartAtRay = std::clamp(S.StartAtRay, 1, std::max(S.Rays, 1));
  SoundSpeed = Room->SoundSpeed > 0 ? Room->SoundSpeed : 343;
  // The tracer gets a raw pointer to Display, which is declared before Tracer and so is destroyed
  // after it.
  Tracer = std::make_unique<TInvestigateTraceRaysObj>(
      Display.get(), *Room, S.DiffusionMethod, S.Rays, S.ImpulseResponseLength, S.MaxReflections,
      S.SourceNo, -S.MaxDampingdB, StartAtRay);
  RayNum = StartAtRay;
}

TRayInvestigation::~TRayInvestigation() = default;

void TRayInvestigation::ShowStoredSurface() {
  // ReflNum counts from 1, the list from 0; an index past the end leaves the text empty.
  const std::size_t At = static_cast<std::size_t>(std::max(ReflNum - 1, 0));
  SurfaceText = At < WallNumberList.size() ? SurfaceReadOut(WallNumberList[At]) : std::string();
  TimeMs = Distance / SoundSpeed * 1000;
}

void TRayInvestigation::ReplayOne() {
  --BackSteps;
  // The view returns the length of the segment its focus moved over, so Distance follows without
  // the tracer.
  const float L = View.StepForward();
  ++ReflNum;
  Distance += L;
  ShowStoredSurface();
}

void TRayInvestigation::ReplayStored() {
  while (BackSteps > 1) ReplayOne();
}

bool TRayInvestigation::Step(bool Start) {
  try {
    RayInProgress = Start ? Tracer->StartTraceOneRay() : Tracer->RayFlight();
  } catch (const std::exception& E) {
    // The ray in flight is given up; the next step starts the next ray.
    LastError = E.what();
    ++ErrorCount;
    RayInProgress = false;
    return !Start;
  }
  return RayInProgress;
}

bool TRayInvestigation::SingleForward() {
  if (BackSteps >= 2) {
    ReplayOne();
    return true;
  }
  if (RayInProgress) {
    Step(false);
    return true;
  }
  if (!Step(true)) return false;
  Step(false);
  return true;
}

void TRayInvestigation::SingleBack() {
  if (ReflNum <= 1) return;
  ++BackSteps;
  const float L = View.BackStep();
  --ReflNum;
  Distance -= L;
  ShowStoredSurface();
}

bool TRayInvestigation::StartRayIfIdle() {
  if (RayInProgress) return true;
  return Step(true);
}

TRayInvestigation::TBatch TRayInvestigation::RunBatch(bool FreeRun, int32_t MaxSteps) {
  for (int32_t i = 0; i < MaxSteps; ++i) {
    if (!RayInProgress) {
      if (!FreeRun) return TBatch::RayDone;
      if (!Step(true)) return TBatch::NoMoreRays;
      // Starting a ray uses up one of MaxSteps: from idle, a limit of 3 allows a start and two
      // further steps.
      continue;
    }
    Step(false);
  }
  // Catches a single ray that ended on the very last step.
  return !FreeRun && !RayInProgress ? TBatch::RayDone : TBatch::Going;
}

void TRayInvestigation::StopTrace() {
  if (Tracer != nullptr) Tracer->StopTraceOneSource();
  RayInProgress = false;
}

}  // namespace telvo
