#pragma once
// The tracing run: before a job is calculated, every source it needs must have its ray-strike and
// image-source files. The run finds the sources of a list of jobs that still lack their ray-strike
// file and traces each with its own calculation trace, one task per source, the rays of each
// source again spread over all threads. It shows nothing: progress goes to the events (called from
// the tracing threads), and the outcome (result, the first failing source's text) goes back to the
// caller, which shows it. A window drives it from a thread of its own and cancels it through
// CancelTracing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calc/trace/CompleteTrace.h"

namespace telvo {

// What the run reports while it works; both may be left empty. Called from the tracing threads.
struct TTracingEvents {
  // A source's trace begins (its item index in the source list).
  std::function<void(int32_t SourceItemNo)> SourceStarted;
  // Rays finished since the previous report and the lost ones among them.
  TRaysTracedEvent RaysTraced;
};

// One source's trace, run by one task.
class TSourceTracer {
 public:
  explicit TSourceTracer(int32_t aSourceItemNo) : SourceItemNo(aSourceItemNo) {}

  // Runs the source's trace: the image-source tree, then the rays of every band group, then the
  // judgement. Canceled tells afterwards that it did not succeed, ErrorString why (empty when it
  // was cancelled). Nothing escapes: an error of any kind ends the source like a failure.
  void DoTrace(const TTracingEvents& Events);
  // Records written by the trace while it runs (0 before and after).
  int64_t TotalDataReady() const;

  int32_t UpdateFactor = 1;  // not used
  int32_t SourceItemNo;
  // Set to cancel: every loop of the trace polls it (a continue flag turned round).
  std::atomic<bool> CancelFlag{false};
  bool Canceled = false;
  // Made by the run before the task starts (it reads the source list); used by DoTrace only.
  std::unique_ptr<TCompleteTraceRaysObj> TraceObject;
  std::string ErrorString;

 private:
  std::atomic<bool> FRunning{false};
};

class TTracingRun {
 public:
  // MaxThreads 0: as many threads as the machine has.
  explicit TTracingRun(TTracingEvents AEvents = {}, int32_t AMaxThreads = 0);
  ~TTracingRun();
  TTracingRun(const TTracingRun&) = delete;
  TTracingRun& operator=(const TTracingRun&) = delete;

  // Traces for one job.
  bool TraceSources(int32_t AJobNo);
  // True when every source that the jobs need has been traced successfully or needed no trace;
  // False when one failed or the run was cancelled.
  bool TraceSourcesForListOfJobs(const std::vector<int32_t>& ListOfJobs);
  // The same for the sources at these list indexes (those that still lack their ray-strike file).
  bool TraceSourceItems(const std::vector<int32_t>& SourceItems);

  // The two halves of the calls above, for a caller that runs the traces on a thread of its own:
  // the preparation lists the sources and reads what their traces need of the room and the
  // source list (so it belongs to the thread that owns them); Run traces them on any thread.
  void PrepareForListOfJobs(const std::vector<int32_t>& ListOfJobs);
  void PrepareSourceItems(const std::vector<int32_t>& SourceItems);
  bool Run();

  // From any thread: every source stops after its rays in flight and leaves no file.
  void CancelTracing();
  bool Cancelled() const { return FCancelFlag.load(); }

  // Known once the run has listed its sources (any thread may read them).
  int32_t NumberOfSourcesToTrace() const { return FNumberOfSourcesToTrace.load(); }
  int64_t TotalRaysInTrace() const { return FTotalRaysInTrace.load(); }
  // Every ray is traced once per late-ray band group: the total counts those traces.
  int32_t BandGroupsInTrace() const { return FBandGroupsInTrace.load(); }
  // The records written by the sources in work.
  int64_t TotalDataReady() const;
  // The text of the first failing source in list order (empty: none, or only cancelled); for the
  // caller to show once. Valid after the run.
  const std::string& ErrorText() const { return FErrorText; }
  // The wall searches (ray segments) of the finished sources, for speed measurements.
  int64_t Segments() const { return FSegments; }

  TTracingEvents Events;

 private:
  int32_t Threads() const;

  int32_t FMaxThreads;
  std::atomic<bool> FCancelFlag{false};
  std::atomic<int32_t> FNumberOfSourcesToTrace{0};
  std::atomic<int64_t> FTotalRaysInTrace{0};
  std::atomic<int32_t> FBandGroupsInTrace{1};
  mutable std::mutex FTracersLock;
  std::vector<std::unique_ptr<TSourceTracer>> FTracers;
  std::string FErrorText;
  int64_t FSegments = 0;
};

}  // namespace telvo
