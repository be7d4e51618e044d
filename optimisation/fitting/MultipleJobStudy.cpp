/*
 * Recomputes the point responses of several jobs and condenses the gap between simulated and
 * reference parameters into a mean error and a norm per octave band. PrepareStudy checks the jobs
 * and reads the reference data, TraceMissingRays and PrepareResponses ready the rays and one
 * response run per job, and RunPass then repeats those runs with new absorption rows. Runs,
 * reference data and simulated records share the job's position in FJobs as their index. FQuit
 * carries a cancel into the work, and FCancelLock guards the trace and the runs that Cancel
 * reaches from another thread.
 */
#include "optimisation/fitting/MultipleJobStudy.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>

#include "calc/run/ResponseThreads.h"
#include "calc/trace/SourceTracing.h"
#include "core/TextHelpers.h"
#include "jobs/JobList.h"
#include "materials/RoomMaterialFile.h"
#include "parameters/MeasuredData.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/ViewParameterSet.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

bool Missing(float V) { return std::isinf(V) && V < 0; }

// The non-linearity rows (" XI(...)") have no meaningful just-noticeable difference.
bool NeverCounts(const TNameUnitNDec& P) { return P.Name.compare(0, 4, " XI(") == 0; }

// A record with fewer parameters than the view reads as undefined there, so the sums pass over it.
// The band j is not checked.
float At(const TParserResults& R, std::size_t i, int j) {
  return i < R.FreqParameterResult.size() ? R.FreqParameterResult[i][j] : UndefinedResult;
}

// The error in JNDs of the difference Deviation at the reference value Reference.
double JndError(const TNameUnitNDec& P, double Deviation, double Reference) {
  // Jnd is a divisor in both branches, so the callers leave out parameters where it is 0. With Jnd
  // 5 in percent, a deviation of 0.1 at reference 2 gives 0.1 * 20 / 2 = 1 JND; with an absolute
  // Jnd of 2, a deviation of 3 gives 1.5.
  return P.JndInPercent ? Deviation * (100.0 / P.Jnd) / Reference : Deviation / P.Jnd;
}

}  // namespace

// ---- Error sums ----

void TPassErrorSums::Reset() {
  N_JNDsSummed.fill(0);
  SumJNDsThisItteration.Fill(0);
  JND_max.Fill(0);
}

void TPassErrorSums::AddMeasured(const std::vector<TNameUnitNDec>& Params,
                                 const TParserResultsArr& Simulated,
                                 const TParserResultsArr& Measured) {
  // Signed totals over this job's receivers, where errors of opposite sign cancel. Receivers at +1
  // and -1 JND bring the norm 10 + 10 + 0 = 20, two at +1 bring 10 + 10 + 20 = 40, though the mean
  // error is 1 in both cases.
  std::vector<TFreqArr> Signed(Params.size(), TFreqArr{});
  for (auto& D : Signed) D.Fill(0);
  for (std::size_t r = 0; r < Simulated.size() && r < Measured.size(); ++r)
    for (std::size_t i = 0; i < Params.size(); ++i) {
      const TNameUnitNDec& P = Params[i];
      if (NeverCounts(P) || P.MeasuredOff || P.Jnd == 0) continue;
      for (int j = 1; j <= 8; ++j) {
        const float m = At(Measured[r], i, j), s = At(Simulated[r], i, j);
        // A pair with a gap on either side is not counted in N, so it neither raises nor lowers
        // the mean.
        if (Missing(m) || Missing(s)) continue;
        const double d = JndError(P, static_cast<double>(m) - s, m);
        const double e = std::fabs(d);
        ++N_JNDsSummed[static_cast<std::size_t>(j)];
        SumJNDsThisItteration[j] += e;
        JND_max[j] += 10 * e;
        Signed[i][j] += d;
      }
    }
  for (std::size_t i = 0; i < Params.size(); ++i)
    for (int j = 1; j <= 8; ++j) JND_max[j] += 10 * std::fabs(Signed[i][j]);
}

void TPassErrorSums::AddTargets(const std::vector<TNameUnitNDec>& Params,
                                const TParserResultsArr& Simulated, const TParserResults& Lo,
                                const TParserResults& Hi) {
  std::vector<TFreqArr> Signed(Params.size(), TFreqArr{});
  for (auto& D : Signed) D.Fill(0);
  for (const TParserResults& S : Simulated)
    for (std::size_t i = 0; i < Params.size(); ++i) {
      const TNameUnitNDec& P = Params[i];
      if (NeverCounts(P) || P.Jnd == 0) continue;
      for (int j = 1; j <= 8; ++j) {
        const float lo = At(Lo, i, j), hi = At(Hi, i, j), s = At(S, i, j);
        if (Missing(lo) || Missing(hi) || Missing(s)) continue;
        // Inside the range the deviation stays 0, yet the value is counted below and so lowers the
        // mean. For lo 1.0, hi 1.2 and Jnd 5 percent, a simulated 0.9 gives 0.1 * 20 / 1.0 = 2
        // JND.
        double Deviation = 0, Reference = 1;
        if (lo > s) {
          Deviation = static_cast<double>(lo) - s;
          Reference = lo;
        } else if (s > hi) {
          Deviation = static_cast<double>(s) - hi;
          Reference = hi;
        }
        const double e = std::fabs(JndError(P, Deviation, Reference));
        ++N_JNDsSummed[static_cast<std::size_t>(j)];
        SumJNDsThisItteration[j] += e;
        JND_max[j] += 10 * e;
        // The signed part is measured from the middle of the range, so a value inside it but off
        // centre still raises the norm. In the same example the centre is 1.1, and 0.9 adds 0.2 *
        // 20 / 1.1, about 3.6 JND.
        const double c = (static_cast<double>(lo) + hi) / 2;
        Signed[i][j] += JndError(P, c - s, c);
      }
    }
  for (std::size_t i = 0; i < Params.size(); ++i)
    for (int j = 1; j <= 8; ++j) JND_max[j] += 10 * std::fabs(Signed[i][j]);
}

void TPassErrorSums::Finish(TFreqArr& AverageError, TFreqArr& Norm) const {
  for (int j = 1; j <= 8; ++j) {
    const int32_t N = N_JNDsSummed[static_cast<std::size_t>(j)];
    // Negative infinity tells a band without terms from one that matches perfectly, which gives 0.
    AverageError[j] =
        N > 0 ? SumJNDsThisItteration[j] / N : -std::numeric_limits<double>::infinity();
    Norm[j] = N > 0 ? JND_max[j] / N : JND_max[j];
  }
}

std::array<std::string, 4> TraceProgressTexts(int64_t Traced, int64_t Total, int32_t Job, double ElapsedDays,
                                              int& Percent) {
  std::array<std::string, 4> T;
  T[0] = "Receiver independent ray tracing";
  T[1] = "Tracing rays: " + std::to_string(Traced) + " of " + std::to_string(Total);
  T[2] = "Job: " + std::to_string(Job);
  // Assumes a steady pace: 25 of 100 rays after 10 minutes leave 10 * 75 / 25 = 30 minutes. Before
  // the first ray there is no pace to go by, and the time is 0.
  const double Left = Traced > 0 ? ElapsedDays * static_cast<double>(std::max<int64_t>(0, Total - Traced)) /
                                       static_cast<double>(Traced)
                                 : 0.0;
  T[3] = "Remaining time (h:m:s): " + FormatDuration(Left);
  Percent = Total > 0 ? static_cast<int>(std::lround(
                            std::min(1.0, static_cast<double>(Traced) / static_cast<double>(Total)) * 100))
                      : 0;
  return T;
}

std::string FitnessFileDescr(TErrorMethod Method) {
  return Method == TErrorMethod::onTargets ? "targets" : "measurement results";
}

std::string NoJobsAvailableText(TErrorMethod Method) {
  return "No jobs available - probably no " + FitnessFileDescr(Method) +
         " have been added to a multi point calculation of a job!";
}

// ---- The study ----

TMultipleJobStudy::TMultipleJobStudy(TStudyEvents AEvents, int32_t AMaxThreads)
    : Events(std::move(AEvents)), FMaxThreads(AMaxThreads) {}

// Defined here, where the response run and the definitions are complete types; the header only
// declares them, and unique_ptr needs the full type to delete.
TMultipleJobStudy::~TMultipleJobStudy() = default;

std::vector<TOfferedJob> TMultipleJobStudy::OfferJobs(TErrorMethod Method) {
  std::vector<TOfferedJob> Jobs;
  if (!SourceList) return Jobs;
  const bool Targets = FileOfKindExists(TFiles::Targets, 0);
  bool AnyChecked = false;
  for (int32_t Job = 1; Job <= MaxJobs; ++Job) {
    if (SourceList->ActiveSourcesThisJob(Job) <= 0) continue;
    if (Method == TErrorMethod::onTargets ? !Targets : !FileOfKindExists(TFiles::MeasuredEx, Job))
      continue;
    TOfferedJob O;
    O.JobNo = Job;
    O.Text = IntToStrWidth(Job, 3) + " " + (JobList ? JobList->GetJobDescr(Job) : std::string());
    O.Checked = JobList && JobList->GetMultiOn(Job);
    AnyChecked = AnyChecked || O.Checked;
    Jobs.push_back(std::move(O));
  }
  if (!AnyChecked && !Jobs.empty()) Jobs.front().Checked = true;
  return Jobs;
}

int32_t TMultipleJobStudy::ParametersInUse(std::string* StatusText) {
  try {
    // Built afresh on each call and in the compact view, whereas PrepareStudy uses the extended
    // one. An exception ends in the catch below, with 0 as the count.
    const TTelvoParametersDefinitions Defs(TParamParserState::ppsViewCompact,
                                           RoomFileNameOfKind(TFiles::PcEnergy, 0));
    const TViewParameterSet View(Defs);
    const auto& A = View.ViewRoomAcouParameterArray;
    if (StatusText) {
      *StatusText = "Parameters(" + std::to_string(A.size()) + "): ";
      for (std::size_t i = 0; i < A.size(); ++i) *StatusText += (i ? ", " : "") + A[i].Name;
    }
    return static_cast<int32_t>(A.size());
  } catch (const std::exception& E) {
    if (StatusText) *StatusText = E.what();
    return 0;
  }
}

bool TMultipleJobStudy::PrepareStudy(const std::vector<int32_t>& Jobs, std::string& Message) {
  // Clears a cancel left from an earlier study; no other method does.
  FQuit.store(false);
  {
    const std::lock_guard<std::mutex> Lock(FCancelLock);
    FRuns.clear();
  }
  FMeasured.clear();
  FWritten.clear();
  FJobs = Jobs;
  if (FJobs.empty()) {
    Message = NoJobsAvailableText(ErrorMethod);
    return false;
  }
  // Without receivers no response would run and the study would wait for ever.
  FReceivers = ReceiverList ? ReceiverList->GetCount() : 0;
  if (FReceivers <= 0) {
    Message = "No receiver is defined in the room!";
    return false;
  }
  for (const int32_t Job : FJobs)
    if (!SourceList || SourceList->FirstActiveSource(Job) < 0 ||
        !SourceList->DirectivityAssignedAndInsideRoom(Job)) {
      Message = "Unable to run calculations for selected job " + std::to_string(Job) + "\n\r" +
                " -either job contains no active sources" + "\n\r" +
                " -or no valid directivity file assigned to one of the active sources in the job";
      return false;
    }
  try {
    // The definitions are first built in the edit state and dropped at once, so an exception from
    // that step stops the study before the extended view is made.
    const std::string FileName = RoomFileNameOfKind(TFiles::PcEnergy, 0);
    { const TTelvoParametersDefinitions Edit(TParamParserState::ppsEdit, FileName); }
    FDefinitions =
        std::make_unique<TTelvoParametersDefinitions>(TParamParserState::ppsViewExtended, FileName);
    FView = std::make_unique<TViewParameterSet>(*FDefinitions);
  } catch (const std::exception& E) {
    Message = E.what();
    return false;
  }
  // The reference data are read once: they do not change during a study.
  std::vector<int> All(static_cast<std::size_t>(FReceivers));
  for (int r = 0; r < FReceivers; ++r) All[static_cast<std::size_t>(r)] = r;
  const std::vector<bool> Flags(static_cast<std::size_t>(FReceivers), true);
  // Limits that no target fills stay undefined, and AddTargets passes over them.
  FView->AllocAndInitRecord(FLo, UndefinedResult);
  FView->AllocAndInitRecord(FHi, UndefinedResult);
  if (ErrorMethod == TErrorMethod::onTargets) ReadParameterTargets(*FView, FLo, FHi);
  for (const int32_t Job : FJobs) {
    TParserResultsArr M(static_cast<std::size_t>(FReceivers));
    for (TParserResults& R : M) FView->AllocAndInitRecord(R, UndefinedResult);
    if (ErrorMethod == TErrorMethod::onMeasurements)
      ReadMeasuredParameters(
          *FView, Job, [](int32_t UserNumber) { return ReceiverList->GetItemNo(UserNumber); },
          Flags, M, All);
    // Pushed for target studies too, with undefined values, so that FMeasured keeps one entry per
    // job in the order of FJobs.
    FMeasured.push_back(std::move(M));
  }
  return true;
}

bool TMultipleJobStudy::TraceMissingRays(std::string& Error) {
  // The job each source is traced for: the first listed job it sounds in.
  std::vector<int32_t> JobOfSource(SourceList ? static_cast<std::size_t>(SourceList->Count()) : 0, 0);
  for (std::size_t Item = 0; Item < JobOfSource.size(); ++Item)
    for (const int32_t Job : FJobs)
      if (SourceList->IsActive(Job, static_cast<int>(Item))) {
        JobOfSource[Item] = Job;
        break;
      }
  FTracingJob.store(0);
  TTracingRun Trace({[this, JobOfSource](int32_t Item) {
                       if (Item >= 0 && static_cast<std::size_t>(Item) < JobOfSource.size())
                         FTracingJob.store(JobOfSource[static_cast<std::size_t>(Item)]);
                     },
                     [this](int32_t, int32_t Rays) {
                       if (Events.RaysTraced) Events.RaysTraced(Rays);
                     }},
                    FMaxThreads);
  {
    const std::lock_guard<std::mutex> Lock(FCancelLock);
    // Published before the flag is read, while Cancel sets the flag before it takes the lock. A
    // cancel is thus either seen here or finds FTracing set; the other order could lose it.
    FTracing = &Trace;
    if (FQuit.load()) Trace.CancelTracing();
  }
  Trace.PrepareForListOfJobs(FJobs);
  FRaysToTrace.store(Trace.TotalRaysInTrace());
  const bool Ok = Trace.Run();
  {
    // Trace is a local object, so the pointer has to be withdrawn under the lock before it goes
    // out of scope, or Cancel could call into a destroyed trace.
    const std::lock_guard<std::mutex> Lock(FCancelLock);
    FTracing = nullptr;
  }
  Error = Ok ? std::string() : Trace.ErrorText();
  return Ok && !FQuit.load();
}

bool TMultipleJobStudy::PrepareResponses(std::string& Error) {
  {
    const std::lock_guard<std::mutex> Lock(FCancelLock);
    FRuns.clear();
  }
  for (const int32_t Job : FJobs) {
    auto Run = std::make_unique<TThreadedResponseRun>(TResponseRunEvents{{},
                                                                         [this](int64_t Rays) {
                                                                           if (Events.RaysRead)
                                                                             Events.RaysRead(Rays);
                                                                         }},
                                                      FMaxThreads);
    TResponseOutcome Outcome;
    const int32_t Towards = JobList ? JobList->GetReceiverTowardsNumb(Job) : 0;
    // Packing runs outside the lock so that Cancel does not wait for it. The run is not in FRuns
    // yet, so a cancel meanwhile takes effect through FQuit when RunPass begins.
    const bool Prepared = Run->PrepareMultiPoint(Job, Towards, Outcome);
    const std::lock_guard<std::mutex> Lock(FCancelLock);
    if (!Prepared) {
      Error = Outcome.Text;
      // Dropping the runs already packed makes the sizes differ, and RunPass then refuses to
      // start.
      FRuns.clear();
      return false;
    }
    FRuns.push_back(std::move(Run));
  }
  return true;
}

int64_t TMultipleJobStudy::RaysPerPass() const {
  int64_t Rays = 0;
  for (const auto& R : FRuns) Rays += R->TotalRays2Do();
  return Rays;
}

TPassStatus TMultipleJobStudy::RunPass(const std::vector<TSFreqArr>& Absorption,
                                       TPassResult& Result, std::string& Error) {
  if (FRuns.size() != FJobs.size() || !FView) {
    Error = "The study was not prepared.";
    return TPassStatus::psFailed;
  }
  TPassErrorSums Sums;
  Sums.Reset();
  FSimulated.assign(FRuns.size(), {});
  for (std::size_t k = 0; k < FRuns.size(); ++k) {
    if (FQuit.load()) return TPassStatus::psCancelled;
    TThreadedResponseRun& Run = *FRuns[k];
    Run.RepeatWithMaterialAbsorption(Absorption);
    // Asked again after the run was made ready, so a cancel that came in meanwhile is passed on to
    // the run before it starts.
    if (FQuit.load()) Run.Cancel();
    const TResponseOutcome Outcome = Run.Run();
    // FQuit also discards a run that finished before the cancel reached it. Result is left as it
    // was, since only Finish fills it.
    if (Outcome.Status == TResponseStatus::rsCancelled || FQuit.load())
      return TPassStatus::psCancelled;
    if (Outcome.Status == TResponseStatus::rsFailed) {
      Error = Outcome.Text;
      return TPassStatus::psFailed;
    }
    const std::string FileName = RoomFileNameOfKind(TFiles::MPtEx, FJobs[k]);
    std::string WriteError;
    if (WriteMultiPointResultFile(FileName, *Run.Definitions(), Run.RecParserResultsArr(),
                                  WriteError))
      FWritten.push_back(FileName);
    // The comparison reads the records as the file holds them, through the view.
    TParserResultsArr Simulated(Run.RecParserResultsArr().size());
    // Starts undefined, so a receiver without results adds no terms instead of counting as zeros.
    for (std::size_t r = 0; r < Simulated.size(); ++r) {
      FView->AllocAndInitRecord(Simulated[r], UndefinedResult);
      if (!Run.RecParserResultsArr()[r].FreqParameterResult.empty())
        FView->ReadViewParameterSet(Run.RecParserResultsArr()[r], Simulated[r]);
    }
    // The sums run on over the jobs, so the mean weighs each compared value alike: a job with 10
    // receivers counts for more than one with 2.
    if (ErrorMethod == TErrorMethod::onTargets)
      Sums.AddTargets(FView->ViewRoomAcouParameterArray, Simulated, FLo, FHi);
    else
      Sums.AddMeasured(FView->ViewRoomAcouParameterArray, Simulated, FMeasured[k]);
    FSimulated[k] = std::move(Simulated);
  }
  Sums.Finish(Result.AverageError, Result.Norm);
  return TPassStatus::psDone;
}

void TMultipleJobStudy::ResetPass() {
  if (SourceList) SourceList->EraseTelvoFiles(JobResultFileKinds, 0);
  FWritten.clear();
}

void TMultipleJobStudy::EraseWrittenResults() {
  std::error_code Ignored;
  // The error_code overload reports instead of throwing, so a file that cannot be removed does not
  // keep the rest from being erased.
  for (const std::string& Name : FWritten) std::filesystem::remove(Name, Ignored);
  FWritten.clear();
}

void TMultipleJobStudy::Cancel() {
  // Stays set until the next PrepareStudy, so a pass started later ends as cancelled before its
  // first job.
  FQuit.store(true);
  const std::lock_guard<std::mutex> Lock(FCancelLock);
  if (FTracing != nullptr) FTracing->CancelTracing();
  for (const auto& R : FRuns) R->Cancel();
}

}  // namespace telvo
