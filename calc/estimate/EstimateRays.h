#pragma once
// What both reverberation estimates share: the room packed once for all their threads, the
// random-direction emitter of a source, and the loop that spreads a source's rays over all
// threads in fixed blocks and hands the blocks back in ray order.
//
// Each ray draws from random streams of its own (seeded from the emitter's and the reflection
// object's seeds and the ray's number), and the blocks are reduced one after the other in ray
// order, so an estimate gives the same numbers whatever the number of threads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/BandScattering.h"
#include "calc/RayProcs.h"
#include "calc/ReflDirObj.h"
#include "core/Records.h"

namespace telvo {

class TAbstractSendObj;
class TSourceList;

// The random-direction emitter of the source at SourceItemNo: random directions from the position
// of a point or array source; any other source its own emitter with as many rays as can be
// counted. nullptr for an unknown index.
std::unique_ptr<TAbstractSendObj> CreateRandomSendDirObj(const TSourceList& List, int SourceItemNo);

// What the estimates read of the assigned room and its set-up, packed when an estimate is made.
// Immutable afterwards: the room model may change during the run without touching it.
class TEstimateRoom {
 public:
  struct TWall {
    // The wall has an absorption row (a material other than the transparent one); rays that hit
    // a wall without one are lost.
    bool HasMaterial = false;
    int32_t MaterialRow = 0;
    float Area = 0;          // m²
    float Transparency = 0;  // fraction of the energy passed
    TPt3D AbsNormal;         // the absolute components of the unit normal
    TSFreqArr Absorption{};  // of its material, 0 without one
  };

  // Packs the assigned room: ray geometry, the walls' reflection data and absorption, the
  // room's derived values and the set-up values the estimates read.
  static std::shared_ptr<const TEstimateRoom> FromRoomModel();

  TEstimateRoom(const TEstimateRoom&) = delete;
  TEstimateRoom& operator=(const TEstimateRoom&) = delete;

  int32_t WallCount() const { return static_cast<int32_t>(Walls.size()); }

  TRayGeometry Geometry;
  TReflectionWalls ReflectionWalls;
  TReflectionScattering Scattering;
  std::vector<TWall> Walls;

  double SoundSpeed = 343;
  // Per band: an arrival over L metres is multiplied by 10^(AirAttenuation L).
  TSFreqArr AirAttenuation{};
  // Per band: area-weighted absorption of the walls with material.
  TSFreqArr MeanAbsorptionCoefficients{};
  float EffectiveWallArea = 0;  // m², total area less transparent parts
  int32_t AbsorbentMaterialRow = -1;
  float RoomDiagonal = 0;  // m, of the room's bounding box

  float RayLossAllowed = 0;  // %
  bool VolumeIsSetByUser = false;
  double UserDefinedVolume = 0;         // m³
  int32_t ImpulseResponseLength = 0;    // ms
  float ImpulseResponseResolution = 1;  // ms
  int32_t MaxReflectionOrder = 0;
  uint8_t DiffusionMethod = 1;
  // 1 or 2: the energy after a reflection depends on the angle of incidence.
  uint8_t AngularAbsorptionMethod = 0;

 private:
  TEstimateRoom() = default;
};

// What an estimate knows of its source, read on the calling thread when it is made.
struct TEstimateSource {
  // Reads the source at SourceItemNo of the assigned room's source list and makes Emitters
  // random-direction emitters of it (one for each block in work at a time).
  static TEstimateSource FromSourceList(int32_t SourceItemNo, int32_t Emitters);

  int32_t SourceNo = 0;    // item index in the list
  int32_t UserNumber = 0;  // the number the user sees and the files carry
  bool Known = false;      // the list has such a source
  bool InsideRoom = false;
  std::vector<std::unique_ptr<TAbstractSendObj>> Emitters;

  // "Source: <n> is located outside the room - correct source position!"
  std::string OutsideRoomText() const;
};

// The block slots in work at a time for the calling thread's task arena.
int32_t EstimateSlotCount();

// One slot of the block loop: a thread traces a block of rays into it, then the reduction reads
// it. A slot is used by one thread at a time.
class TRayBlockSlot {
 public:
  virtual ~TRayBlockSlot() = default;
  // Traces rays FirstRay .. FirstRay + Count - 1 (numbered from 0) into the slot, stopping early
  // when Cancel is set.
  virtual void TraceBlock(int64_t FirstRay, int32_t Count, const std::atomic<bool>& Cancel) = 0;

  int64_t FirstRay = 0;
  int32_t Count = 0;
};

// Traces blocks of RaysPerBlock rays (the last one shorter when MaxRays is reached) on all threads
// of the calling task arena, each in one of Slots, and passes the traced blocks to Reduce in ray
// order, one at a time. Stops when Reduce returns False, Cancel is set or MaxRays rays were given
// out; blocks traced beyond the stop are dropped.
void RunRayBlocks(const std::vector<TRayBlockSlot*>& Slots, int32_t RaysPerBlock, int64_t MaxRays,
                  const std::atomic<bool>& Cancel,
                  const std::function<bool(TRayBlockSlot&)>& Reduce);

// Starts ray Ray (from 0) of the source with user number SourceKey: points the emitter and the
// reflection object at the ray's own random streams and takes the ray's start point, direction
// and the wall it leaves from (-1 for none). False when there is no emitter or it has no more rays.
bool StartEstimateRay(TAbstractSendObj* Emitter, TReflDirObj& ReflDirObj, uint32_t SourceKey,
                      int64_t Ray, TPt3D& RayStart, TPt3D& RayDir, int32_t& StartSurface);

}  // namespace telvo
