#pragma once
// The single-point run: the point responses of a list of jobs, one task per job, all jobs in
// parallel, each with its own calculation (so the files do not depend on the order or the number
// of threads). With binaural output the band-filtered HRTF set is loaded once before the tasks
// start and freed when they have ended. It shows nothing: progress goes to the events (called
// from the workers), the outcome goes back to the caller, which shows it.
//
// The owner's thread prepares the run (it reads the job list, the source and receiver lists and
// the room model); Run then works on a thread of the caller's choosing. Cancel is read by every
// calculation at its next poll; a cancelled job writes nothing, jobs finished before keep their
// files.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/point/PointResponse.h"

namespace telvo {

// What the run reports while it works; every member may be left empty. Called from the workers.
struct TSinglePointEvents {
  // A job's calculation begins.
  std::function<void(int32_t JobNo)> JobStarted;
  // A job's calculation ended with all its files written.
  std::function<void(int32_t JobNo)> JobFinished;
  // Rays read since the previous report of a job.
  std::function<void(int32_t Rays)> RaysRead;
  // A source's arrivals begin (its item index in the source list); single-job runs only.
  std::function<void(int32_t SourceItemNo)> SourceStarted;
};

class TSinglePointRun {
 public:
  // MaxThreads 0: as many threads as the program may use.
  explicit TSinglePointRun(TSinglePointEvents AEvents = {}, int32_t AMaxThreads = 0);
  ~TSinglePointRun();
  TSinglePointRun(const TSinglePointRun&) = delete;
  TSinglePointRun& operator=(const TSinglePointRun&) = delete;

  // The jobs of the list, in list order, that have a point receiver and no parameter file yet,
  // each with its own receiver and the source it faces. True unless cancelled or failed.
  bool DoSourcesForListOfJobs(const std::vector<int32_t>& ListOfJobs);
  // One job (AJobNo >= 1) with the given receiver and point of interest. True unless cancelled
  // or failed.
  bool DoSources(int32_t AJobNo, int32_t AReceiverNo, int32_t APointOfInterestNo);

  // The two halves of the calls above, for a caller that runs the calculations on a thread of
  // its own. Prepare belongs to the thread that owns the room: it loads the HRTF set when the
  // set-up asks for binaural output and packs every job; False, with ErrorText saying why, when
  // the run cannot start (nothing is calculated then).
  bool PrepareListOfJobs(const std::vector<int32_t>& ListOfJobs);
  bool PrepareJob(int32_t AJobNo, int32_t AReceiverNo, int32_t APointOfInterestNo);
  // Calculates the prepared jobs, on any thread; frees the HRTF set at the end.
  bool Run();

  // From any thread: every calculation stops at its next poll and writes nothing.
  void Cancel() { FUserQuit.store(true); }
  bool Cancelled() const { return FUserQuit.load(); }

  // Known after the preparation.
  int32_t Tasks() const { return static_cast<int32_t>(FJobs.size()); }
  int64_t TotalRaysInTrace() const { return FTotalRaysInTrace; }
  bool MultiJob() const { return FMultiJob; }
  // The text of the first failing job in list order (empty: none failed); valid after Run.
  const std::string& ErrorText() const { return FErrorText; }
  // The jobs whose calculation ended with their files written, in list order.
  const std::vector<int32_t>& FinishedJobs() const { return FFinished; }
  // Where each prepared job's time went, in list order; valid after Run.
  const std::vector<TPointTimings>& Timings() const { return FTimings; }

  TSinglePointEvents Events;

 private:
  bool LoadHRTF();
  void ReleaseHRTF();

  int32_t FMaxThreads;
  bool FMultiJob = false;
  bool FOwnsHRTF = false;
  std::atomic<bool> FUserQuit{false};
  int64_t FTotalRaysInTrace = 0;
  std::vector<std::unique_ptr<TPointRespObject::TJob>> FJobs;
  std::vector<int32_t> FFinished;
  std::vector<TPointTimings> FTimings;
  std::string FErrorText;
};

// The HRTF set file of the run: the set-up folder, the run's HRTF name and ".hrtfEx3".
std::string RunHRTFFileName();
// The run's headphone response file, empty when none is named.
std::string RunHeadphoneFileName();

}  // namespace telvo
