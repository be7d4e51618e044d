#include "calc/trace/CompleteTrace.h"

#include <oneapi/tbb/parallel_pipeline.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/FileHelpers.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "sources/SendObj.h"
#include "sources/SourceLists.h"

namespace telvo {

std::mutex TraceResultLock;

namespace {
const char* const DiskErrorText = "Error Writing to disk, canceling calculations.";
}  // namespace

// One block in work: the rays Count from First of band group Group, traced by the slot's own
// tracer with the slot's own emitter into the tracer's record buffer.
struct TCompleteTraceRaysObj::TSlot {
  TSlot(const TTraceRoom& Room, double MaxPathLength, std::unique_ptr<TAbstractSendObj> AEmitter)
      : Emitter(std::move(AEmitter)), Rays(Room, MaxPathLength, Room.MaxReflectionOrder) {
    Rays.SendObj = Emitter.get();
  }
  std::unique_ptr<TAbstractSendObj> Emitter;
  TCalculationRays Rays;
  int32_t Group = 0, First = 0, Count = 0;
  int32_t Started = 0;    // rays started
  bool Complete = false;  // every ray of the block was traced
};

TCompleteTraceRaysObj::TCompleteTraceRaysObj(std::shared_ptr<const TTraceRoom> ARoom,
                                             int32_t RunningSource, int32_t Slots)
    : FRoom(std::move(ARoom)) {
  const TTraceRoom& R = *FRoom;
  MaxLostRayFraction = R.RayLossAllowed * 0.01f;
  FMaxPathLength = R.ImpulseResponseLength * 0.001 * R.SoundSpeed;
  SourceNo = RunningSource;
  if (SourceList != nullptr) {
    HisFileNo = SourceList->GetUserNo(RunningSource);
    FPointSource = SourceList->IsAPointSource(RunningSource);
    FPosition = SourceList->GetRelSourcePosition(RunningSource);
    FDelay = SourceList->GetDelay(RunningSource);
    if (FPointSource) FTreeEmitter = SourceList->CreateSendDirObj(RunningSource, R.TreeRoom.Rays);
  }
  for (int32_t i = 0; i < std::max(Slots, 1); ++i) {
    std::unique_ptr<TAbstractSendObj> E;
    if (SourceList != nullptr) E = SourceList->CreateSendDirObj(RunningSource, R.NumberOfRays);
    FSlots.push_back(std::make_unique<TSlot>(R, FMaxPathLength, std::move(E)));
    FSlots.back()->Rays.SourceNo = RunningSource;
  }
  FFileName = RayStrikeFileName(HisFileNo);
  FTempName = FFileName + ".tmp";
}

TCompleteTraceRaysObj::~TCompleteTraceRaysObj() = default;

void TCompleteTraceRaysObj::StartTraceOneSource(const std::atomic<bool>& Cancel) {
  RayNumber = LostRaysThisSource = FligthsThisSource = 0;
  PathThisSource = 0;
  // A source without an emitter would leave an empty file that passes for a trace.
  if (FSlots.empty() || FSlots.front()->Emitter == nullptr) {
    FStartFailed = true;
    ErrorString =
        "Source number " + std::to_string(HisFileNo) + " sends no rays, canceling calculations.";
    return;
  }
  if (FPointSource) {
    TImageTreeSource Source;
    Source.SourceItemNo = SourceNo;
    Source.UserNo = HisFileNo;
    Source.Position = FPosition;
    TAbstractSendObj* E = FTreeEmitter.get();
    if (E != nullptr)
      Source.NextRay = [E](TPt3D& Start, TPt3D& Dir, int32_t& Origin) {
        TPt3D Normal;
        bool Diffuse = false;
        return E->GetNext(Start, Dir, Normal, Diffuse, Origin);
      };
    const TTraceRoom& R = *FRoom;
    const TImageTree Tree(
        Source, static_cast<float>((R.ImpulseResponseLength * 0.001 - FDelay) * R.SoundSpeed),
        R.TreeRoom, &Cancel);
    if (Tree.Outcome().Status == TImageTreeStatus::itFailed) {
      FStartFailed = true;
      ErrorString = Tree.Outcome().Text;
      return;
    }
  }
  // The file is written block by block straight from the blocks' buffers, and not flushed to
  // the disk before it takes its name: it is a calculation file that a new trace makes again, and
  // a flush of some hundred megabytes would hold up every trace.
  try {
    FFile = std::make_unique<TFileStream>(FTempName, TFileStream::fmCreate);
  } catch (const std::exception&) {
    DiskOk = false;
    FDiskOk = false;
  }
}

void TCompleteTraceRaysObj::TraceBlock(TSlot& Slot, const std::atomic<bool>& Cancel) const {
  TCalculationRays& T = Slot.Rays;
  T.Records.clear();
  T.LostRaysThisSource = T.FligthsThisSource = 0;
  T.PathThisSource = 0;
  T.Segments = 0;
  T.InitFreq(FRoom->LateRaysScatterBands, Slot.Group);
  Slot.Started = 0;
  Slot.Complete = false;
  const uint32_t Key = static_cast<uint32_t>(HisFileNo);
  for (int32_t i = 0; i < Slot.Count; ++i) {
    // Polled per ray: a cancelled source stops after the ray in flight.
    if (Cancel.load(std::memory_order_relaxed)) return;
    T.SeekRay(Key, Slot.Group, Slot.First + i);
    if (!T.StartTraceOneRay()) break;
    ++Slot.Started;
    while (T.RayFlight()) {}
  }
  Slot.Complete = true;
}

void TCompleteTraceRaysObj::AppendBlock(const TSlot& Slot, const TRaysTracedEvent& Progress) {
  if (!Slot.Complete || !FDiskOk) return;
  const TCalculationRays& T = Slot.Rays;
  const int64_t Bytes = static_cast<int64_t>(T.Records.size());
  if (FFile == nullptr || FFile->Write(T.Records.data(), Bytes) != Bytes) {
    FDiskOk = false;
    return;
  }
  TotalDataReady += static_cast<int64_t>(T.Records.size() / ReflPathSize);
  // The statistics add up block by block in ray order, whatever the thread count.
  RayNumber = Slot.First + Slot.Started;
  LostRaysThisSource += T.LostRaysThisSource;
  FligthsThisSource += T.FligthsThisSource;
  PathThisSource += T.PathThisSource;
  Segments += T.Segments;
  if (Progress) Progress(T.LostRaysThisSource, Slot.Started);
}

void TCompleteTraceRaysObj::TraceRays(const std::atomic<bool>& Cancel,
                                      const TRaysTracedEvent& Progress) {
  if (FStartFailed || !FDiskOk) return;
  const int32_t Groups = ScatterBandGroups(FRoom->LateRaysScatterBands);
  const int32_t Rays = std::max(FRoom->NumberOfRays, 0);
  const int32_t BlocksPerGroup = (Rays + RaysPerBlock - 1) / RaysPerBlock;
  const int64_t Blocks = static_cast<int64_t>(Groups) * BlocksPerGroup;
  int64_t Next = 0;
  // The slots not in work; the pipeline never holds more blocks than there are slots.
  std::vector<TSlot*> Free;
  for (auto it = FSlots.rbegin(); it != FSlots.rend(); ++it) Free.push_back(it->get());
  std::mutex FreeLock;
  // In ray order: the next block takes a free slot.
  const auto NextBlock = [&](tbb::flow_control& Flow) -> TSlot* {
    if (Next >= Blocks || Cancel.load() || !FDiskOk) {
      Flow.stop();
      return nullptr;
    }
    TSlot* S;
    {
      const std::lock_guard<std::mutex> Lock(FreeLock);
      S = Free.back();
      Free.pop_back();
    }
    S->Group = static_cast<int32_t>(Next / BlocksPerGroup);
    S->First = static_cast<int32_t>(Next % BlocksPerGroup) * RaysPerBlock;
    S->Count = std::min(RaysPerBlock, Rays - S->First);
    ++Next;
    return S;
  };
  // On any thread.
  const auto Trace = [&](TSlot* S) {
    TraceBlock(*S, Cancel);
    return S;
  };
  // In ray order again: the block goes to the file and its slot is free.
  const auto Append = [&](TSlot* S) {
    AppendBlock(*S, Progress);
    const std::lock_guard<std::mutex> Lock(FreeLock);
    Free.push_back(S);
  };
  tbb::parallel_pipeline(
      FSlots.size(), tbb::make_filter<void, TSlot*>(tbb::filter_mode::serial_in_order, NextBlock) &
                         tbb::make_filter<TSlot*, TSlot*>(tbb::filter_mode::parallel, Trace) &
                         tbb::make_filter<TSlot*, void>(tbb::filter_mode::serial_in_order, Append));
  if (!FDiskOk) DiskOk = false;
}

bool TCompleteTraceRaysObj::StopTraceOneSource(bool Quit) {
  FSlots.clear();
  FTreeEmitter.reset();
  FFile.reset();
  if (!FDiskOk) DiskOk = false;
  if (FStartFailed) {
    CancelOperation();
    return false;
  }
  const int32_t Groups = ScatterBandGroups(FRoom->LateRaysScatterBands);
  const bool LostOk = RayNumber <= 10 || static_cast<double>(LostRaysThisSource) /
                                                 (static_cast<double>(RayNumber) * Groups) <=
                                             MaxLostRayFraction;
  if (!Quit && DiskOk && LostOk) {
    if (std::rename(FTempName.c_str(), FFileName.c_str()) == 0) {
      if (SourceList != nullptr) {
        const std::lock_guard<std::mutex> Lock(TraceResultLock);
        // A source without rays has no flights: its mean free path stays 0.
        SourceList->SetTraceResult(
            SourceNo, RayNumber, LostRaysThisSource, FligthsThisSource,
            FligthsThisSource > 0 ? static_cast<float>(PathThisSource / FligthsThisSource) : 0.0f);
      }
      return true;
    }
    DiskOk = false;
  }
  CancelOperation();
  if (!DiskOk)
    ErrorString = DiskErrorText;
  else if (!Quit)
    ErrorString = "More than " +
                  LostRayLimitText(FRoom->RayLossAllowed) +
                  " % of rays lost while tracing source number " + std::to_string(HisFileNo) +
                  ", canceling calculations.";
  return false;
}

void TCompleteTraceRaysObj::CancelOperation() {
  FFile.reset();
  EraseFileQuiet(FTempName);
  EraseFileQuiet(FFileName);
  EraseFileQuiet(TImageTree::FileName(HisFileNo));
}

}  // namespace telvo
