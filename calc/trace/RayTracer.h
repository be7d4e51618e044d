#pragma once
// The ray tracer: follows the rays of one source through the room, wall hit by wall hit, until
// each ray dies, and hands every event to a reporting layer. The calculation rays write every
// strike as a ray-strike record (calc/trace/RayStrikeFile.h); the interactive tracer reports every
// ray start, strike and end to a display that draws the rays.
//
// Everything a trace reads of the room is packed once into a TTraceRoom that all its threads
// share read-only. A ray's random numbers come from streams of its own (seeded from the classes'
// fixed seeds and the ray's source, band group and number), so a ray takes the same path whichever
// thread traces it and whatever rays that thread traced before.

#include <cstdint>
#include <memory>
#include <vector>

#include "calc/BandScattering.h"
#include "calc/ImageTree.h"
#include "calc/RayProcs.h"
#include "calc/ReflDirObj.h"
#include "calc/trace/RayStrikeFile.h"
#include "core/Records.h"
#include "room/RoomSetupRecord.h"

namespace telvo {

class TAbstractSendObj;

// The band groups of a scatter-band option: 1, 2, 4 or 8.
int32_t ScatterBandGroups(TScatterBandOption Option);

// What a trace reads of the assigned room and its set-up, packed when the run starts. Immutable
// afterwards: the room model may change during the run without touching it.
class TTraceRoom {
 public:
  // Packs the assigned room: ray geometry, the walls' reflection data, the size-dependent
  // scattering, the fully absorbing walls, the material absorption and the set-up values.
  static std::shared_ptr<const TTraceRoom> FromRoomModel();

  TTraceRoom(const TTraceRoom&) = delete;
  TTraceRoom& operator=(const TTraceRoom&) = delete;

  TRayGeometry Geometry;
  TReflectionWalls Walls;
  TReflectionScattering Scattering;
  TImageTreeRoom TreeRoom;  // refers to Geometry
  // Per wall: 1 when its material is the fully absorbing one (rays end there).
  std::vector<uint8_t> Absorbent;
  // Per wall, the absorption of its material per band (0 without material).
  std::vector<TSFreqArr> Absorption;

  uint8_t DiffusionMethod = 1;
  TScatterBandOption LateRaysScatterBands = TScatterBandOption::nsBand1;
  int32_t NumberOfRays = 0;           // per band group
  int32_t MaxReflectionOrder = 0;     // largest number of reflections of one ray
  int32_t ImpulseResponseLength = 0;  // ms
  int32_t TransitionOrder = 0;
  float RayLossAllowed = 0;  // %
  double SoundSpeed = 343;
  // The cube grid's extent per axis (cube count x cube edge).
  TPt3D GridExtent;

 private:
  TTraceRoom() = default;
};

// The state of the ray in flight and the operations that both tracers share. A tracer gets its
// rays from an emitter that it does not own and is used by one thread.
class TTraceRaysObj {
 public:
  TTraceRaysObj(const TTraceRoom& ARoom, uint8_t ADiffusionMethod);
  virtual ~TTraceRaysObj() = default;
  TTraceRaysObj(const TTraceRaysObj&) = delete;
  TTraceRaysObj& operator=(const TTraceRaysObj&) = delete;

  // The common start of a ray: the emitter's next ray into DRayStrike (start point and the wall it
  // leaves from), RayDir and SourceNormal. False when the emitter has no more rays.
  virtual bool StartTraceOneRay();
  // One segment of the ray; False when the ray has ended.
  virtual bool RayFlight() = 0;
  virtual void ReportRayFlight() = 0;
  virtual void ReportLostRay() = 0;
  // True while the ray goes on after its hit: a wall was hit, it is not of the fully absorbing
  // material, the path is shorter than MaxPathLength and ReflNum is within MaxNumberOfRefls.
  virtual bool StopRayCriterion();
  virtual void ReportEndRay() = 0;

  const TTraceRoom& Room;
  TAbstractSendObj* SendObj = nullptr;
  std::unique_ptr<TReflDirObj> ReflDirObj;
  int32_t LostRaysThisSource = 0;
  int32_t LateOrder = 0;  // the set-up's transition order; kept, not used by the tracing
  int32_t SourceNo = 0;   // item index in the source list
  TDoubleReflPath DRayStrike;
  double ThisPathLength = 0;
  double MaxPathLength = 0;  // m
  double PathLength = 0;
  int32_t MaxNumberOfRefls = 0;
  int32_t RaysRequested = 0;
  int32_t RayNumber = 0;
  int32_t FligthsThisSource = 0;
  double PathThisSource = 0;
  TPt3D RayDir;
  int32_t ReflNum = 0;
  TPt3D ReflDir;
  TPt3D SourceNormal;
  bool IsDiffuse = true;
  bool RayTransMitted = false;
};

// The calculation rays of one stretch of a source's rays: each ray's records go into Records, in
// the file's layout. A source's rays are split into such stretches, traced on any thread and
// appended to the file in ray order.
class TCalculationRays final : public TTraceRaysObj {
 public:
  // Rays up to AMaxPathLength metres and AMaxNumberOfRefls reflections.
  TCalculationRays(const TTraceRoom& ARoom, double AMaxPathLength, int32_t AMaxNumberOfRefls);

  // Band group Group of Option: its scattering applies to the following rays.
  void InitFreq(TScatterBandOption Option, int32_t Group);
  // The next ray is ray RayIndex (from 0) of the group: the emitter and the reflections draw from
  // the streams that belong to the source (SourceKey), the group and that ray.
  void SeekRay(uint32_t SourceKey, int32_t Group, int32_t RayIndex);
  // Writes the normal and start records (after the common start).
  bool StartTraceOneRay() override;
  bool RayFlight() override;
  void ReportRayFlight() override;
  void ReportLostRay() override;
  void ReportEndRay() override;
  void ReportTerminationRayFlight();

  // The ray's records so far; the caller takes them and clears the buffer.
  std::vector<uint8_t> Records;
  int64_t Segments = 0;  // wall searches made (ray segments)

 private:
  void WriteRayStrike(int32_t EndSurface, const TPt3D& EndPt, bool WasTransmitted, double Cos);
};

// What the interactive tracer reports; the display draws the rays. Calls come from the tracer's
// thread, which waits until each call returns.
class TRayDisplay {
 public:
  virtual ~TRayDisplay() = default;
  // A ray starts at Start (only rays numbered at least SkipRaysUpTo are reported).
  virtual void RayStarted(const TSPt3D& Start, int32_t RayNumber) = 0;
  // The ray reached Point: a wall strike (EndSurface the wall) or, for a lost ray, a point well
  // outside the model.
  virtual void RayStrike(const TSPt3D& Point, int32_t EndSurface, double PathLength,
                         int32_t ReflNum) = 0;
  virtual void RayEnded() = 0;
};

// The interactive tracer: one source's rays, one at a time on the calling thread, every start,
// strike and end reported to a display, each ray followed until its energy in every band has
// fallen to MinStrength.
class TInvestigateTraceRaysObj final : public TTraceRaysObj {
 public:
  // AMaxPathLength in ms; AMinStrengthdB the energy level (dB) below which a ray is not followed.
  // The source's emitter comes from the source list; with ASkipRaysUpTo above 1 the first ray
  // started is ray ASkipRaysUpTo. Each ray draws from streams of its own (the source's user
  // number and the ray's), so it takes the same path whichever ray the run started at.
  TInvestigateTraceRaysObj(TRayDisplay* ADisplay, const TTraceRoom& ARoom, uint8_t ADiffusionMethod,
                           int32_t ARaysRequested, int32_t AMaxPathLength,
                           int32_t AMaxNumberOfRefls, int32_t ARunningSource, float AMinStrengthdB,
                           int32_t ASkipRaysUpTo);
  ~TInvestigateTraceRaysObj() override;

  bool StartTraceOneRay() override;
  bool RayFlight() override;
  void ReportRayFlight() override;
  void ReportLostRay() override;
  bool StopRayCriterion() override;
  void ReportEndRay() override;
  // Frees the emitter.
  void StopTraceOneSource();

  TRayDisplay* Display;
  TSFreqArr Strength{};  // the ray's energy per band, 1 at its start
  double MinStrength = 0;
  int32_t SkipRaysUpTo = 0;
  uint32_t SourceKey = 0;  // the source's user number: selects its rays' streams

 private:
  std::unique_ptr<TAbstractSendObj> FSendObj;
};

}  // namespace telvo
