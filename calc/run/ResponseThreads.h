#pragma once
// The multi-point and grid responses of a job: one receiver response per receiver of the room's
// receiver list (or per grid point), all derived parameters kept in one result slot per receiver
// and, when the run completes, written into the job's result files (".MEx" with the source
// energies in ".MSource" for the receiver list, ".GEx" for a grid).
//
// The owner's thread prepares the run (it reads the room, the set-up, the source and receiver
// lists and the parameter definitions into one immutable pack); Run then computes every receiver
// on a thread of the caller's choosing and shows nothing: progress goes to the events (called
// from the workers), the outcome goes back to the caller, which shows it and writes the files.
// Receivers are spread over as many threads as the machine has; each receiver's late rays are
// again split into blocks over the same threads. Every receiver's result depends only on its own
// calculation, so the files are the same for any number of threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/response/ReceiverResponse.h"
#include "core/Records.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterDerivation.h"
#include "parameters/ParameterResultFiles.h"

namespace telvo {

// What the run reports while it works; both may be left empty. Called from the worker threads.
struct TResponseRunEvents {
  // A receiver's calculation begins (its index in the run).
  std::function<void(int32_t Receiver)> ReceiverStarted;
  // Rays read since the previous report of that receiver.
  std::function<void(int64_t Rays)> RaysRead;
};

// One receiver's calculation: the values a worker needs, set before it starts.
class TResponseThread {
 public:
  void SetBeforeResume(const std::atomic<bool>* APtrUserQuit, const TPt3D& ARelReceiverPosition,
                       int32_t ARelPointOfInterestNo, TParserResults* APtrParserResults,
                       TSourceEnergyArray* ASourceEnergyArray);
  // Computes the response with Derivation (one per worker, reused) and copies the derived
  // parameters into the result slot; a receiver that is not derived leaves its slot untouched.
  TResponseOutcome Execute(const std::shared_ptr<const TResponseRun>& Run,
                           TParameterDerivation& Derivation,
                           const std::function<void(int32_t Rays)>& RaysRead) const;

  const std::atomic<bool>* PtrUserQuit = nullptr;
  // A source's response at its own position: no direct sound.
  bool ExcludeDirectSound = false;
  TPt3D RelReceiverPosition;
  int32_t RelPointOfInterestNo = 0;
  TParserResults* PtrParserResults = nullptr;
  TSourceEnergyArray* SourceEnergyArray = nullptr;  // may be null
};

// The rays one receiver reads of one source of Pack: the rays of a band group times the groups.
int64_t RaysPerReceiverAndSource(const TResponseRun& Pack);

// Works through items 0..Count-1 on Lanes lanes inside a task arena of Threads threads: each
// lane takes the next item from one counter and computes it with a derivation of its own,
// until the items are done or Quit is set. Starting (may be empty) is told of each item as it
// is taken, in the items' order. rsCancelled when Quit stopped it; rsFailed when a lane could
// not start.
TResponseOutcome RunResponsesInLanes(
    int32_t Threads, int32_t Lanes, std::size_t Count, const std::atomic<bool>& Quit,
    const TTelvoParametersDefinitions& Definitions,
    const std::function<void(std::size_t Item)>& Starting,
    const std::function<void(TParameterDerivation& Derivation, std::size_t Item)>& Compute);

class TThreadedResponseRun {
 public:
  // The memory all responses in work may take together: a run keeps fewer receivers in work
  // than it has threads when each takes more than its share.
  static constexpr std::size_t MemoryBudget = 3'500'000'000;
  // A grid of more points than this is refused.
  static constexpr int64_t MaxGridPoints = 10'000'000;

  // MaxThreads 0: as many threads as the machine has.
  explicit TThreadedResponseRun(TResponseRunEvents AEvents = {}, int32_t AMaxThreads = 0);
  ~TThreadedResponseRun();
  TThreadedResponseRun(const TThreadedResponseRun&) = delete;
  TThreadedResponseRun& operator=(const TThreadedResponseRun&) = delete;

  // On the thread that owns the room: the receivers of the room's receiver list, facing the
  // source with user number ReceiverTowards (0: none), with per receiver one source-energy entry
  // per active source of the job. False, with Outcome.Text saying why, when the job cannot run.
  bool PrepareMultiPoint(int32_t AJobNo, int32_t ReceiverTowards, TResponseOutcome& Outcome);
  // The same for grid points (relative positions), without source energies.
  bool PrepareGrid(int32_t AJobNo, int32_t ReceiverTowards, const std::vector<TSPt3D>& Points,
                   TResponseOutcome& Outcome);

  // On the owner's thread, for a study that runs a prepared job again and again: the next Run
  // computes with the room's material rows replaced by Absorption (empty: as prepared), from
  // fresh result slots and a clear cancel flag. The room model's table is not touched.
  void RepeatWithMaterialAbsorption(const std::vector<TSFreqArr>& Absorption);

  // Computes every receiver, on any thread. rsCancelled when the cancel flag stopped it;
  // rsDerived otherwise (also when single receivers were not derived: see Outcomes).
  TResponseOutcome Run();
  // From any thread: running receivers stop at their next ray, no new one starts.
  void Cancel() { FQuit.store(true); }
  bool Cancelled() const { return FQuit.load(); }

  // On the owner's thread after Run: the job's result files, through a temporary name. Nothing
  // is written after a cancel. False, with Error saying why, when a file could not be written
  // (it does not exist then).
  bool WriteResults(std::string& Error) const;
  // The files WriteResults writes.
  std::vector<std::string> ResultFileNames() const;

  bool IsGrid() const { return FGrid; }
  int32_t JobNo() const { return FJobNo; }
  int32_t MaxReceivers() const { return static_cast<int32_t>(FPositions.size()); }
  // Receivers x rays per band group x band groups x active sources.
  int64_t TotalRays2Do() const { return FTotalRays2Do; }
  // The threads the run uses and the receivers it keeps in work at once.
  int32_t Threads() const;
  int32_t ReceiversInWork() const;

  const TParserResultsArr& RecParserResultsArr() const { return FResults; }
  const std::vector<TSourceEnergyArray>& ReceiverSourceEnergyArray() const { return FEnergies; }
  const std::vector<TResponseOutcome>& ReceiverOutcomes() const { return FOutcomes; }
  const std::shared_ptr<const TTelvoParametersDefinitions>& Definitions() const {
    return FDefinitions;
  }

  TResponseRunEvents Events;

 private:
  bool Prepare(int32_t AJobNo, int32_t ReceiverTowards, TParamParserState State,
               TResponseOutcome& Outcome);

  int32_t FMaxThreads;
  bool FGrid = false;
  int32_t FJobNo = 0;
  int32_t FReceiverTowards = 0;
  int64_t FTotalRays2Do = 0;
  std::atomic<bool> FQuit{false};
  std::shared_ptr<const TResponseRun> FPack;
  std::shared_ptr<const TResponseRun> FPreparedPack;  // as prepared, before any substitution
  std::shared_ptr<const TTelvoParametersDefinitions> FDefinitions;
  std::vector<TPt3D> FPositions;
  TParserResultsArr FResults;
  std::vector<TSourceEnergyArray> FEnergies;
  std::vector<TResponseOutcome> FOutcomes;
};

}  // namespace telvo
