#pragma once
// What the "3D Investigate Rays" window does without its widgets: it drives the interactive tracer
// (calc/trace/RayTracer.h) one reflection, one ray or a batch of reflections at a time, keeps the
// read-outs (ray, reflection, surface, distance, time) and the surfaces of the current ray, and
// replays points the user stepped back over. The tracer's events go to a view.
//
// Nothing here waits or processes events: a window runs free runs and single rays as batches
// from a timer, so Stop, Abort and closing act between batches.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

class TTraceRoom;
class TInvestigateTraceRaysObj;

// The display the investigation feeds (the window's 3-D view).
class TRayTraceView {
 public:
  virtual ~TRayTraceView() = default;
  virtual void NewRay(const TSPt3D& P) = 0;
  virtual void AddHitPoint(const TSPt3D& P) = 0;
  virtual void EndRay() = 0;
  virtual float BackStep() = 0;
  virtual float StepForward() = 0;
};

struct TRayInvestigationSettings {
  int32_t SourceNo = 0;  // index in the source list
  int32_t Rays = 1000;
  int32_t MaxReflections = 100;
  int32_t ImpulseResponseLength = 2000;  // ms
  uint8_t DiffusionMethod = 1;           // 0 none, 1 the walls' scattering, 2 full scatter
  float MaxDampingdB = 99;
  int32_t StartAtRay = 1;
};

class TRayInvestigation {
 public:
  // Creates the tracer (the first ray shown is StartAtRay, lowered to Rays when above it).
  TRayInvestigation(TRayTraceView& AView, std::shared_ptr<const TTraceRoom> ARoom,
                    TRayInvestigationSettings ASettings);
  ~TRayInvestigation();
  TRayInvestigation(const TRayInvestigation&) = delete;
  TRayInvestigation& operator=(const TRayInvestigation&) = delete;

  // "Single Forward": replays a stored point while at least two back steps are pending, else
  // traces one reflection (starting a new ray when none is in progress, which shows its start and
  // first hit). False when no ray was left to start: the trace must end.
  bool SingleForward();
  // "Single Back": ignored while the reflection read-out is 1 or less.
  void SingleBack();
  // Replays stored points while more than one back step is pending ("Single ray", "Free run").
  void ReplayStored();
  // Starts the next ray when none is in progress; False when the source has no more rays.
  bool StartRayIfIdle();

  enum class TBatch { Going, RayDone, NoMoreRays };
  // Up to MaxSteps tracer steps. A single ray (FreeRun False) stops at the end of the current ray
  // (RayDone); a free run starts ray after ray until the source has none left (NoMoreRays). An
  // error of one step is kept in LastError and the run goes on, so it always stays stoppable.
  TBatch RunBatch(bool FreeRun, int32_t MaxSteps);
  // Ends the tracer's source (frees its emitter).
  void StopTrace();

  // Read-outs.
  int32_t RayNum = 0;
  int32_t ReflNum = 0;
  std::string SurfaceText;
  double Distance = 0;  // metres from the source
  double TimeMs = 0;

  std::vector<int32_t> WallNumberList;  // surfaces hit by the current ray (-1 none)
  int32_t BackSteps = 0;
  bool RayInProgress = false;
  int32_t StartAtRay = 1;
  std::string LastError;
  int64_t ErrorCount = 0;

  // "None" for a negative surface, else its user number.
  static std::string SurfaceReadOut(int32_t Surface);

 private:
  class TDisplay;
  void ReplayOne();
  void ShowStoredSurface();
  bool Step(bool Start);

  TRayTraceView& View;
  std::shared_ptr<const TTraceRoom> Room;
  std::unique_ptr<TDisplay> Display;
  std::unique_ptr<TInvestigateTraceRaysObj> Tracer;
  double SoundSpeed = 343;
};

}  // namespace telvo
