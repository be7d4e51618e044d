/*
 * Prepares and drives the block-wise tracing of rays for an estimate. FromRoomModel and
 * FromSourceList gather the global room and source data into objects of their own, which come
 * before any tracing. RunRayBlocks then cycles a fixed set of slots through a pipeline that
 * numbers the rays, traces blocks in parallel and reduces them in ray order. StartEstimateRay
 * seeds each ray from its source key and ray number, so the seeds do not depend on the slot or
 * block that traces it.
 */
#include "calc/estimate/EstimateRays.h"

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/Random.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "sources/SendObj.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace telvo {

// Point sources get a random sender built from their relative position; other kinds create their
// own sender. An item number without a source gives null, which StartEstimateRay answers with
// false.
std::unique_ptr<TAbstractSendObj> CreateRandomSendDirObj(const TSourceList& List,
                                                         int SourceItemNo) {
  const TAbstractSourceObj* S = List.Source(SourceItemNo);
  if (S == nullptr) return nullptr;
  if (const auto* P = dynamic_cast<const TAPointSourceObj*>(S))
    return std::make_unique<TPointRandomSendObj>(P->GetRelPosition());
  return S->CreateSendDirObj(std::numeric_limits<int32_t>::max());
}

// ---- TEstimateRoom ---------------------------------------------------------------------------

std::shared_ptr<const TEstimateRoom> TEstimateRoom::FromRoomModel() {
  // Filled through a non-const pointer and returned as const, so those who share the room can only
  // read it.
  std::shared_ptr<TEstimateRoom> R(new TEstimateRoom());
  R->Geometry = TRayGeometry::FromRoomModel();
  R->ReflectionWalls = TReflectionWalls::FromRoomModel();
  R->Scattering = TReflectionScattering::FromRoomModel();
  const std::size_t Count = static_cast<std::size_t>(R->Geometry.WallCount());
  R->Walls.resize(Count);
  for (std::size_t w = 0; w < Count; ++w) {
    TWall& W = R->Walls[w];
    const int32_t Wall = static_cast<int32_t>(w);
    if (const TSFreqArr* A = WallMaterialAbsorption(Wall)) {
      W.HasMaterial = true;
      W.Absorption = *A;
    }
    // The global lists may be shorter than the geometry's wall count; a wall beyond the end of a
    // list keeps the default for that field.
    if (w < WallMaterials.size()) W.MaterialRow = WallMaterials[w];
    if (w < WallAreas.size()) W.Area = WallAreas[w];
    if (w < WallTransparencies.size()) W.Transparency = WallTransparencies[w];
    const TPt3D N = R->Geometry.Normal(Wall);
    W.AbsNormal = TPt3D(std::fabs(N.x), std::fabs(N.y), std::fabs(N.z));
  }
  // RoomData has to exist before this call. RoomSetup may be null, and the settings taken from it
  // then keep their defaults.
  const TRoomData& D = *RoomData;
  R->SoundSpeed = D.SpeedOfSound;
  R->AirAttenuation = D.AirAttenuation;
  R->MeanAbsorptionCoefficients = D.MeanAbsorption;
  R->EffectiveWallArea = D.AbsorbingArea;
  R->AbsorbentMaterialRow = D.MarkedMaterialRow;
  R->RoomDiagonal = D.RoomDiagonal;
  if (RoomSetup != nullptr) {
    const TRoomSetupRecord& S = *RoomSetup;
    R->RayLossAllowed = S.RayLossAllowed;
    R->VolumeIsSetByUser = S.VolumeIsSetByUser;
    R->UserDefinedVolume = S.UserDefinedVolume;
    R->ImpulseResponseLength = S.ImpulseResponseLength;
    R->ImpulseResponseResolution = S.ImpulseResponseResolution;
    R->MaxReflectionOrder = S.MaxReflectionOrder;
    R->DiffusionMethod = S.DiffusionMethod;
    R->AngularAbsorptionMethod = S.AngularAbsorptionMethod;
  }
  return R;
}

// ---- TEstimateSource -------------------------------------------------------------------------

TEstimateSource TEstimateSource::FromSourceList(int32_t SourceItemNo, int32_t Emitters) {
  TEstimateSource S;
  S.SourceNo = SourceItemNo;
  // Both early returns come before Known is set, so a caller has to check Known before using the
  // other fields.
  if (SourceList == nullptr) return S;
  const TAbstractSourceObj* Source = SourceList->Source(SourceItemNo);
  if (Source == nullptr) return S;
  S.Known = true;
  S.UserNumber = Source->Number;
  S.InsideRoom = SourceList->InsideRoom(SourceItemNo);
  // SeekRay positions a sender that GetNext then reads, so tracers running at the same time each
  // need their own. A count of zero or less creates none.
  for (int32_t i = 0; i < Emitters; ++i)
    S.Emitters.push_back(CreateRandomSendDirObj(*SourceList, SourceItemNo));
  return S;
}

std::string TEstimateSource::OutsideRoomText() const {
  return "Source: " + std::to_string(UserNumber) +
         " is located outside the room - correct source position!";
}

// ---- the block loop --------------------------------------------------------------------------

int32_t EstimateSlotCount() { return 2 * std::max(1, tbb::this_task_arena::max_concurrency()); }

void RunRayBlocks(const std::vector<TRayBlockSlot*>& Slots, int32_t RaysPerBlock, int64_t MaxRays,
                  const std::atomic<bool>& Cancel,
                  const std::function<bool(TRayBlockSlot&)>& Reduce) {
  if (Slots.empty() || RaysPerBlock <= 0) return;
  // Filled in reverse because slots are taken from the back: the first block gets Slots[0].
  std::vector<TRayBlockSlot*> Free(Slots.rbegin(), Slots.rend());
  std::mutex FreeLock;  // the first and the last stage run at the same time
  std::atomic<bool> Stop{false};
  int64_t NextRay = 0;
  // The token limit equals the slot count, and the last stage gives its slot back before its token
  // ends, so the first stage finds a free slot whenever it may run.
  tbb::parallel_pipeline(
      Slots.size(),
      tbb::make_filter<void, TRayBlockSlot*>(
          tbb::filter_mode::serial_in_order,
          [&](tbb::flow_control& Flow) -> TRayBlockSlot* {
            TRayBlockSlot* S = nullptr;
            {
              std::lock_guard<std::mutex> Guard(FreeLock);
              if (!Free.empty()) {
                S = Free.back();
                Free.pop_back();
              }
            }
            if (S == nullptr || Stop.load() || Cancel.load() || NextRay >= MaxRays) {
              Flow.stop();
              return nullptr;
            }
            S->FirstRay = NextRay;
            // With 2500 rays in blocks of 1000, the blocks start at 0, 1000 and 2000 and the last
            // one holds 500. The minimum is taken in 64 bits, so the narrowing cannot overflow.
            S->Count = static_cast<int32_t>(std::min<int64_t>(RaysPerBlock, MaxRays - NextRay));
            NextRay += S->Count;
            return S;
          }) &
          tbb::make_filter<TRayBlockSlot*, TRayBlockSlot*>(tbb::filter_mode::parallel,
                                                           [&](TRayBlockSlot* S) {
                                                             // After a stop or cancel, blocks already under way
                                                             // pass through untraced, so that their slots still
                                                             // reach the last stage. TraceBlock gets Cancel as
                                                             // well, to be able to end within a block.
                                                             if (!Stop.load() && !Cancel.load())
                                                               S->TraceBlock(S->FirstRay, S->Count,
                                                                             Cancel);
                                                             return S;
                                                           }) &
          tbb::make_filter<TRayBlockSlot*, void>(
              tbb::filter_mode::serial_in_order, [&](TRayBlockSlot* S) {
                // Blocks arrive in ray order whichever finishes tracing first, so an accumulated
                // result does not depend on thread timing. When Reduce returns false, later blocks
                // are dropped even if already traced.
                if (!Stop.load() && !Cancel.load() && !Reduce(*S)) Stop.store(true);
                std::lock_guard<std::mutex> Guard(FreeLock);
                // From here the first stage may reuse the slot, so Reduce must have taken what it
                // needs from it.
                Free.push_back(S);
              }));
}

bool StartEstimateRay(TAbstractSendObj* Emitter, TReflDirObj& ReflDirObj, uint32_t SourceKey,
                      int64_t Ray, TPt3D& RayStart, TPt3D& RayDir, int32_t& StartSurface) {
  if (Emitter == nullptr) return false;
  // The seeds use the low 32 bits of the ray number, while the position passed to SeekRay stays at
  // 2147483647 for larger numbers.
  const uint32_t R = static_cast<uint32_t>(Ray);
  Emitter->SeekRay(
      static_cast<int32_t>(std::min<int64_t>(Ray, std::numeric_limits<int32_t>::max())),
      RayStreamSeed(TAbstractSendObj::ClassSeed, SourceKey, 0, R));
  // Reseeded for every ray, and with a class seed of its own, so the reflection directions do not
  // continue from the ray traced before.
  ReflDirObj.SetSeed(RayStreamSeed(TReflDirObj::ClassSeed, SourceKey, 0, R));
  // GetNext requires these two, but their values are dropped. StartSurface is preset to -1 in case
  // the sender leaves it alone.
  TPt3D Normal;
  bool IsDiffuse = false;
  StartSurface = -1;
  return Emitter->GetNext(RayStart, RayDir, Normal, IsDiffuse, StartSurface);
}

}  // namespace telvo
