/*
 * Selects the sources whose ray-strike file is missing, builds a tracer for each and runs them as
 * parallel tasks in an arena of limited size. Preparation has to come before Run, since it fills
 * the tracer list that Run works through, evaluates and empties. Cancelling goes through atomic
 * flags, and FTracersLock guards the list against threads that cancel or poll while it is filled
 * or cleared.
 */
#include "calc/trace/SourceTracing.h"

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <exception>

#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

// ---- TSourceTracer ---------------------------------------------------------------------------

void TSourceTracer::DoTrace(const TTracingEvents& Events) {
  Canceled = false;
  // A source that never ran has not succeeded either.
  if (CancelFlag.load() || TraceObject == nullptr) {
    Canceled = true;
    return;
  }
  TCompleteTraceRaysObj& T = *TraceObject;
  FRunning = true;
  // An error of any kind ends the source like a failure, and leaves no file behind either.
  const auto BrokenOff = [&](std::string Text) {
    ErrorString = std::move(Text);
    Canceled = true;
    // A second exception must not escape from the handler: it would leave FRunning set and pass
    // into the task group.
    try {
      T.CancelOperation();
    } catch (...) {}
  };
  try {
    if (Events.SourceStarted) Events.SourceStarted(SourceItemNo);
    T.StartTraceOneSource(CancelFlag);
    T.TraceRays(CancelFlag, Events.RaysTraced);
    // Called after a cancel as well, with the flag telling it so; a false result marks the source
    // as not succeeded.
    Canceled = !T.StopTraceOneSource(CancelFlag.load());
    ErrorString = T.ErrorString;
  } catch (const std::exception& E) {
    BrokenOff(E.what());
  } catch (...) {
    BrokenOff("Unknown error while tracing source number " + std::to_string(T.HisFileNo) + ".");
  }
  FRunning = false;
}

int64_t TSourceTracer::TotalDataReady() const {
  return FRunning.load() && TraceObject != nullptr ? TraceObject->TotalDataReady.load() : 0;
}

// ---- TTracingRun -----------------------------------------------------------------------------

TTracingRun::TTracingRun(TTracingEvents AEvents, int32_t AMaxThreads)
    : Events(std::move(AEvents)), FMaxThreads(AMaxThreads) {}

TTracingRun::~TTracingRun() = default;

bool TTracingRun::TraceSources(int32_t AJobNo) { return TraceSourcesForListOfJobs({AJobNo}); }

bool TTracingRun::TraceSourcesForListOfJobs(const std::vector<int32_t>& ListOfJobs) {
  PrepareForListOfJobs(ListOfJobs);
  return Run();
}

bool TTracingRun::TraceSourceItems(const std::vector<int32_t>& SourceItems) {
  PrepareSourceItems(SourceItems);
  return Run();
}

void TTracingRun::PrepareForListOfJobs(const std::vector<int32_t>& ListOfJobs) {
  std::vector<int32_t> Items;
  if (SourceList != nullptr) SourceList->ListOfSourcesToTraceForListOfJobs(ListOfJobs, Items);
  PrepareSourceItems(Items);
}

void TTracingRun::PrepareSourceItems(const std::vector<int32_t>& SourceItems) {
  FErrorText.clear();
  FSegments = 0;
  FTotalRaysInTrace = 0;
  FBandGroupsInTrace = 1;
  // Counts all listed sources, including those skipped below because their file exists; the ray
  // total covers only the traced ones.
  FNumberOfSourcesToTrace = static_cast<int32_t>(SourceItems.size());
  if (SourceList == nullptr) return;
  // Two blocks per thread keep every thread busy while the file takes the finished ones.
  const int32_t Slots = 2 * Threads();
  std::shared_ptr<const TTraceRoom> Room;
  const std::lock_guard<std::mutex> Lock(FTracersLock);
  FTracers.clear();
  for (const int32_t Item : SourceItems) {
    if (FileOfKindExists(TFiles::His, SourceList->GetUserNo(Item))) continue;
    // Built at the first source that needs it and shared by all tracers; no room is read when
    // nothing is to be traced.
    if (Room == nullptr) Room = TTraceRoom::FromRoomModel();
    auto Tracer = std::make_unique<TSourceTracer>(Item);
    Tracer->TraceObject = std::make_unique<TCompleteTraceRaysObj>(Room, Item, Slots);
    // CancelTracing sets FCancelFlag before it takes the lock, so a cancel is either seen here or
    // finds the new tracer in the list.
    if (FCancelFlag) Tracer->CancelFlag = true;
    const int32_t Groups = ScatterBandGroups(Room->LateRaysScatterBands);
    FBandGroupsInTrace = Groups;
    // 4 groups of 1000 rays add 4000; the cast makes the product 64 bits wide.
    FTotalRaysInTrace += static_cast<int64_t>(Groups) * Room->NumberOfRays;
    FTracers.push_back(std::move(Tracer));
  }
}

int32_t TTracingRun::Threads() const {
  return FMaxThreads > 0 ? FMaxThreads : tbb::info::default_concurrency();
}

bool TTracingRun::Run() {
  if (FTracers.empty()) return !FCancelFlag.load();
  tbb::task_arena Arena(Threads());
  Arena.execute([&] {
    if (FTracers.size() == 1) {
      FTracers.front()->DoTrace(Events);
      return;
    }
    tbb::task_group Tasks;
    for (const auto& Tracer : FTracers) {
      TSourceTracer* T = Tracer.get();
      Tasks.run([this, T] { T->DoTrace(Events); });
    }
    // The results below are plain members, readable only once every task has ended.
    Tasks.wait();
  });

  bool Result = true;
  for (const auto& T : FTracers) {
    if (T->Canceled) {
      Result = false;
      // Walks in list order, not in order of finishing; a cancelled source with an empty text
      // leaves room for a later one's error.
      if (FErrorText.empty()) FErrorText = T->ErrorString;
    }
    FSegments += T->TraceObject->Segments;
  }
  {
    // Another thread may be walking the list in CancelTracing or TotalDataReady.
    const std::lock_guard<std::mutex> Lock(FTracersLock);
    FTracers.clear();
  }
  // Nothing resets FCancelFlag, so a cancelled run object reports false from then on.
  return Result && !FCancelFlag.load();
}

void TTracingRun::CancelTracing() {
  FCancelFlag = true;
  const std::lock_guard<std::mutex> Lock(FTracersLock);
  for (const auto& T : FTracers) T->CancelFlag = true;
}

// A finished source adds 0, so the sum can fall while others still run.
int64_t TTracingRun::TotalDataReady() const {
  const std::lock_guard<std::mutex> Lock(FTracersLock);
  int64_t Sum = 0;
  for (const auto& T : FTracers) Sum += T->TotalDataReady();
  return Sum;
}

}  // namespace telvo
