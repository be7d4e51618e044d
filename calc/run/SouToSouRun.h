#pragma once
// The source-to-source run of a room: for every ordered pair of point sources taking part (a
// source with itself included) the response of the signal source alone at the position of the
// receiver source, derived into one parameter set per pair, and the room's matrix file
// (".3DMatrix") written from them when the run completes.
//
// Each signal source gets its own packed run (its job is the negative list index, which makes
// that source the only active one); each pair is one receiver response of that pack. A pair of a
// source with itself leaves out the direct sound. Pairs start in order (signal source outer,
// receiver source inner), at most as many at once as the run has threads; a pair's own late
// rays are again split over the threads. Every pair depends only on its own calculation, so the
// matrix is the same for any number of threads.
//
// The owner's thread prepares the run and writes the file; Run may go on any thread and shows
// nothing: progress goes to the events (called from the workers), the outcome to the caller.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/response/ReceiverResponse.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterDerivation.h"

namespace telvo {

// Called from the workers; each may be left empty.
struct TSouToSouRunEvents {
  // A pair begins or has ended (counters of the signal and the receiver source).
  std::function<void(int32_t Signal, int32_t Receiver)> PairStarted;
  std::function<void(int32_t Signal, int32_t Receiver)> PairEnded;
  // Rays read since the previous report of that pair.
  std::function<void(int64_t Rays)> RaysRead;
};

class TSouToSouRun {
 public:
  // MaxThreads 0: as many threads as the machine has.
  explicit TSouToSouRun(TSouToSouRunEvents AEvents = {}, int32_t AMaxThreads = 0);
  ~TSouToSouRun();
  TSouToSouRun(const TSouToSouRun&) = delete;
  TSouToSouRun& operator=(const TSouToSouRun&) = delete;

  // On the thread that owns the room: the sources taking part in AJobNo (AllSourcesJob: every
  // point and array source of the list) with a packed run per source. False, with Outcome.Text
  // saying why, when the definitions or a source cannot be read. No source taking part is no
  // failure: the run then has no pair.
  bool Prepare(int32_t AJobNo, TResponseOutcome& Outcome);

  // Computes every pair. rsCancelled when the cancel flag stopped it; rsFailed when a worker
  // could not start; rsDerived otherwise (single pairs that were not derived: see PairOutcomes).
  TResponseOutcome Run();
  // From any thread: running pairs stop at their next ray, no new pair starts.
  void Cancel() { FQuit.store(true); }
  bool Cancelled() const { return FQuit.load(); }

  // On the owner's thread after Run: the matrix file, through a temporary name. Nothing is
  // written after a cancel or without pairs (False, Error empty). False, with Error saying why,
  // when it could not be written: the file does not exist then.
  bool WriteMatrix(std::string& Error) const;
  static std::string MatrixFileName();

  int32_t JobNo() const { return FJobNo; }
  // n: the sources taking part, by their source-list indexes.
  const std::vector<int32_t>& ListOfSourceCounters() const { return FCounters; }
  int32_t MaxSources() const { return static_cast<int32_t>(FCounters.size()); }
  // n x n x the rays of one response.
  int64_t TotalRays2Do() const { return FTotalRays2Do; }
  int32_t Threads() const;
  // The pairs kept in work at once: no more than the threads, the pairs and the memory allow.
  int32_t PairsInWork() const;

  // [signal][receiver]: the parameters of each pair (empty when not derived).
  const TParserResultsArrOfArr& RecParserResultsArrOfArr() const { return FResults; }
  // Entry s x n + r.
  const std::vector<TResponseOutcome>& PairOutcomes() const { return FOutcomes; }
  const std::shared_ptr<const TTelvoParametersDefinitions>& Definitions() const {
    return FDefinitions;
  }

  TSouToSouRunEvents Events;

 private:
  int32_t FMaxThreads;
  int32_t FJobNo = 0;
  int64_t FTotalRays2Do = 0;
  std::atomic<bool> FQuit{false};
  std::vector<int32_t> FCounters;
  std::vector<std::shared_ptr<const TResponseRun>> FPacks;  // per signal source
  std::vector<int32_t> FUserNos;
  std::vector<TPt3D> FPositions;
  std::shared_ptr<const TTelvoParametersDefinitions> FDefinitions;
  TParserResultsArrOfArr FResults;
  std::vector<TResponseOutcome> FOutcomes;
};

}  // namespace telvo
