#pragma once
// Studies over several jobs at once: the point responses of the checked jobs are computed again
// pass by pass and the simulated room-acoustics parameters compared with the jobs' measured ones
// (or the room's targets), giving one error per octave band in just-noticeable differences.
//
// The study belongs to the thread that owns the room: it lists the jobs, checks them, packs every
// job's response run once (after tracing the rays that are missing, once per study) and erases
// results. A pass (RunPass) may run on a worker: it computes every receiver of every job with the
// material rows it is given (the room model's own table is never written), writes each job's
// multi-point result file and adds the job's errors. Nothing here shows a message: texts go back
// to the caller.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Records.h"
#include "parameters/ParameterDerivation.h"
#include "parameters/ViewParameterSet.h"

namespace telvo {

class TThreadedResponseRun;
class TTelvoParametersDefinitions;
class TTracingRun;
class TViewParameterSet;

enum class TErrorMethod : uint8_t { onMeasurements, onTargets };

// A job the study offers: its number, the list text ("  3 description") and whether it starts
// checked.
struct TOfferedJob {
  int32_t JobNo = 0;
  std::string Text;
  bool Checked = false;
};

// The error sums of one pass, band by band (1..8).
struct TPassErrorSums {
  std::array<int32_t, 9> N_JNDsSummed{};
  alignas(double) TFreqArr SumJNDsThisItteration{};
  alignas(double) TFreqArr JND_max{};

  void Reset();
  // Adds one job's comparison over the view's frequency parameters Params. Simulated, Measured:
  // one view record per receiver (a missing
  // value is UndefinedResult). Parameters whose caption begins with " XI(" never count, nor do
  // those the definitions mark as not measured.
  void AddMeasured(const std::vector<TNameUnitNDec>& Params, const TParserResultsArr& Simulated,
                   const TParserResultsArr& Measured);
  // The same against the room's target ranges Lo..Hi.
  void AddTargets(const std::vector<TNameUnitNDec>& Params, const TParserResultsArr& Simulated,
                  const TParserResults& Lo, const TParserResults& Hi);
  // The pass's mean absolute error and norm per band: a band without terms gives negative
  // infinity and a norm of 0.
  void Finish(TFreqArr& AverageError, TFreqArr& Norm) const;
};

// "measurement results" or "targets": the words for the reference data in messages.
std::string FitnessFileDescr(TErrorMethod Method);
// The message when no job can be offered.
std::string NoJobsAvailableText(TErrorMethod Method);

struct TStudyEvents {
  // Rays traced (tracing workers) and rays read by the responses (response workers).
  std::function<void(int64_t Rays)> RaysTraced;
  std::function<void(int64_t Rays)> RaysRead;
};

// The status texts while the rays that are missing are traced: "Receiver independent ray
// tracing", "Tracing rays: " Traced " of " Total, "Job: " Job and the remaining time, with the
// percentage done, ElapsedDays after the tracing began.
std::array<std::string, 4> TraceProgressTexts(int64_t Traced, int64_t Total, int32_t Job, double ElapsedDays,
                                              int& Percent);

struct TPassResult {
  alignas(double) TFreqArr AverageError{};
  alignas(double) TFreqArr Norm{};
};

enum class TPassStatus : uint8_t { psDone, psCancelled, psFailed };

class TMultipleJobStudy {
 public:
  // MaxThreads 0: as many threads as the machine has.
  explicit TMultipleJobStudy(TStudyEvents AEvents = {}, int32_t AMaxThreads = 0);
  virtual ~TMultipleJobStudy();
  TMultipleJobStudy(const TMultipleJobStudy&) = delete;
  TMultipleJobStudy& operator=(const TMultipleJobStudy&) = delete;

  // The jobs 1..1000 with an active source and reference data (the job's measured-data file, or
  // the room's target file): checked where the job's MultiOn is set, else the first one.
  static std::vector<TOfferedJob> OfferJobs(TErrorMethod Method);

  TErrorMethod ErrorMethod = TErrorMethod::onMeasurements;

  // Owner's thread: checks the jobs and reads the parameter definitions. False, with Message
  // saying why, when the study cannot start: no job, a room without receivers, a job without
  // active sources or with a directivity missing, or definitions that cannot be read.
  bool PrepareStudy(const std::vector<int32_t>& Jobs, std::string& Message);
  // Any thread: traces the sources of the jobs that lack their ray-strike files (each once).
  // False, with Error (empty when cancelled), when a trace failed or was cancelled. The rays go
  // to Events.RaysTraced as they are done.
  bool TraceMissingRays(std::string& Error);
  // Any thread, while the rays are traced: the rays to trace in all (every ray once per late-ray
  // band group, over all sources to trace) and the job of the source whose trace began last (the
  // first listed job it sounds in; 0 before the first).
  int64_t RaysToTrace() const { return FRaysToTrace.load(); }
  int32_t TracingJob() const { return FTracingJob.load(); }
  // Owner's thread, after tracing: packs every job's response run. False with Error.
  bool PrepareResponses(std::string& Error);
  // Any thread: one pass over the jobs with the room's material rows replaced by Absorption
  // (empty: the room's own). Each job's multi-point result file is written as it ends. On
  // psFailed Error says why.
  TPassStatus RunPass(const std::vector<TSFreqArr>& Absorption, TPassResult& Result,
                      std::string& Error);
  // Owner's thread: erases the job results of the room (not the rays) as before each pass.
  virtual void ResetPass();
  // Owner's thread: erases the result files the study wrote (a pass that was interrupted leaves
  // results of coefficients that no file holds).
  void EraseWrittenResults();
  // Any thread.
  void Cancel();
  bool Cancelled() const { return FQuit.load(); }

  const std::vector<int32_t>& ListOfJobsToRun() const { return FJobs; }
  // Number of visible frequency parameters and the status text "Parameters(n): a, b, ..."
  static int32_t ParametersInUse(std::string* StatusText = nullptr);
  // Rays the responses of one pass read (all jobs).
  int64_t RaysPerPass() const;
  int32_t Receivers() const { return FReceivers; }
  // The view the comparisons use (after PrepareStudy) and the simulated view records of every
  // job of the last pass, per receiver.
  const TViewParameterSet& View() const { return *FView; }
  const std::vector<TParserResultsArr>& LastSimulated() const { return FSimulated; }
  const std::vector<TParserResultsArr>& Measured() const { return FMeasured; }

  TStudyEvents Events;

 private:
  int32_t FMaxThreads;
  std::atomic<bool> FQuit{false};
  std::vector<int32_t> FJobs;
  int32_t FReceivers = 0;
  std::unique_ptr<TTelvoParametersDefinitions> FDefinitions;  // extended view
  std::unique_ptr<TViewParameterSet> FView;
  std::vector<std::unique_ptr<TThreadedResponseRun>> FRuns;  // one per job
  TParserResults FLo, FHi;                                   // the room's targets
  std::vector<TParserResultsArr> FMeasured;                  // per job
  std::vector<TParserResultsArr> FSimulated;                 // per job, of the last pass
  std::vector<std::string> FWritten;
  // What Cancel reaches from another thread: the trace in work and the response runs. The worker
  // changes them only under FCancelLock, so a cancel never meets a trace that has just ended.
  std::mutex FCancelLock;
  TTracingRun* FTracing = nullptr;
  std::atomic<int64_t> FRaysToTrace{0};
  std::atomic<int32_t> FTracingJob{0};
};

}  // namespace telvo
