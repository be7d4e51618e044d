/*
 * Calculates single-point responses, for one job or for a list of jobs side by side, with the HRTF
 * set loaded when binaural output is on. A prepare method fills FJobs and the ray total, then Run
 * calculates what is there and gathers the outcomes; DoSources and DoSourcesForListOfJobs join the
 * two. The HRTF set is shared through the global ReadFilteredHRTF, and FOwnsHRTF records whether
 * this object loaded it and so must release it. The two file name functions also serve the due
 * tests of the run sequence.
 */
#include "jobs/run/SinglePointRun.h"

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <filesystem>

#include "auralisation/HeadphoneFilter.h"
#include "auralisation/HeadphoneInverseFilter.h"
#include "auralisation/ReadFilteredHRTF.h"
#include "jobs/JobList.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// The late rays are traced once per scatter band group.
int32_t LateScatterFactor() {
  if (RoomSetup == nullptr) return 1;
  // The enumeration's value is used as a power of two: value 0 gives 1 trace and value 2 gives 4.
  return 1 << static_cast<int>(RoomSetup->LateRaysScatterBands);
}

bool DoBinaural() { return RoomSetup != nullptr && RoomSetup->AuralisationSetup.DoBinaural; }

}  // namespace

std::string RunHRTFFileName() {
  // The HRTF name is stored without its extension, which is added here; the headphone name below
  // already carries its own.
  return SetupStrings.DefaultDummyHeadAndHeadPhonesDir + "/" + RunStrings.HRTFFile + ".hrtfEx3";
}

std::string RunHeadphoneFileName() {
  // Returns an empty name rather than the bare folder, because callers test for empty to learn
  // that no headphone is selected.
  if (RunStrings.HeadPhoneFileName.empty()) return {};
  return SetupStrings.DefaultDummyHeadAndHeadPhonesDir + "/" + RunStrings.HeadPhoneFileName;
}

TSinglePointRun::TSinglePointRun(TSinglePointEvents AEvents, int32_t AMaxThreads)
    : Events(std::move(AEvents)), FMaxThreads(AMaxThreads) {}

TSinglePointRun::~TSinglePointRun() { ReleaseHRTF(); }

// Returns true when binaural output is off or the set is in memory. Otherwise it loads the set and
// sees to the headphone's inverse filter; on failure FErrorText holds the reason.
bool TSinglePointRun::LoadHRTF() {
  if (!DoBinaural()) return true;
  if (ReadFilteredHRTF != nullptr) return true;  // a run in progress has loaded it
  std::string Error;
  ReadFilteredHRTF = TReadFilteredHRTF::Create(RunHRTFFileName(), Error);
  if (ReadFilteredHRTF == nullptr) {
    FErrorText = Error.empty() ? "Cannot read the HRTF set " + RunHRTFFileName() : Error;
    return false;
  }
  // Set before the filter is designed, so that the set is still released by the destructor if the
  // design throws.
  FOwnsHRTF = true;
  // A headphone response without its inverse filter beside it gets one designed now.
  const std::string Headphone = RunHeadphoneFileName();
  if (!Headphone.empty() && !std::filesystem::exists(HeadphoneInverseFilterName(Headphone))) {
    try {
      MakeHeadphoneInverseFilterFile(Headphone);
    } catch (const std::exception& E) {
      FErrorText = E.what();
      return false;
    }
  }
  return true;
}

void TSinglePointRun::ReleaseHRTF() {
  // Resets the global only if this object loaded it; another run may still be using a set it
  // loaded itself. Repeated calls do no harm.
  if (FOwnsHRTF) ReadFilteredHRTF.reset();
  FOwnsHRTF = false;
}

// Prepares all listed jobs or none: the first one that fails empties FJobs and releases the HRTF
// set. Job numbers outside 1..1000, jobs without a receiver and jobs with an existing result are
// skipped silently, so an empty FJobs with a True result is possible and Run then has nothing to
// calculate.
bool TSinglePointRun::PrepareListOfJobs(const std::vector<int32_t>& ListOfJobs) {
  FMultiJob = true;
  FJobs.clear();
  FTotalRaysInTrace = 0;
  FErrorText.clear();
  if (JobList == nullptr || SourceList == nullptr) {
    FErrorText = "No room is assigned.";
    return false;
  }
  if (!LoadHRTF()) return false;
  for (const int32_t JobNo : ListOfJobs) {
    if (JobNo < 1 || JobNo > 1000) continue;
    const int32_t Receiver = JobList->GetPointReceiverNumb(JobNo);
    if (Receiver == 0 || std::filesystem::exists(RoomFileNameOfKind(TFiles::ParEx, JobNo)))
      continue;
    auto Job = std::make_unique<TPointRespObject::TJob>();
    TResponseOutcome Outcome;
    if (!TPointRespObject::PrepareJob(JobNo, Receiver, JobList->GetReceiverTowardsNumb(JobNo), *Job,
                                      Outcome)) {
      FErrorText = Outcome.Text;
      FJobs.clear();
      ReleaseHRTF();
      return false;
    }
    int32_t Sources = 0, Rays = 0;
    SourceList->SourcesAndRaysThisJob(JobNo, Sources, Rays);
    FTotalRaysInTrace += Rays;
    FJobs.push_back(std::move(Job));
  }
  // Applied once to the sum: jobs with 1000 and 2000 rays and a factor of 4 give 12000.
  FTotalRaysInTrace *= LateScatterFactor();
  return true;
}

// Unlike the list version, this one does not look for an existing result file, so the job is
// prepared again even if it has one.
bool TSinglePointRun::PrepareJob(int32_t AJobNo, int32_t AReceiverNo, int32_t APointOfInterestNo) {
  // A job number below 1 never stands for "every job": each job has its own receiver.
  FMultiJob = false;
  FJobs.clear();
  FTotalRaysInTrace = 0;
  FErrorText.clear();
  if (AJobNo < 1 || AJobNo > 1000) {
    FErrorText = "There is no job " + std::to_string(AJobNo) + ".";
    return false;
  }
  if (!LoadHRTF()) return false;
  auto Job = std::make_unique<TPointRespObject::TJob>();
  TResponseOutcome Outcome;
  if (!TPointRespObject::PrepareJob(AJobNo, AReceiverNo, APointOfInterestNo, *Job, Outcome)) {
    FErrorText = Outcome.Text;
    ReleaseHRTF();
    return false;
  }
  if (SourceList != nullptr) {
    int32_t Sources = 0, Rays = 0;
    SourceList->SourcesAndRaysThisJob(AJobNo, Sources, Rays);
    // Widened before multiplying: 600 million rays times 4 is 2.4 billion, more than 32 signed
    // bits hold.
    FTotalRaysInTrace = static_cast<int64_t>(Rays) * LateScatterFactor();
  }
  FJobs.push_back(std::move(Job));
  return true;
}

bool TSinglePointRun::Run() {
  FFinished.clear();
  // Both vectors get their full size before any task starts. Each task writes only to its own
  // index, so no lock is needed and nothing is moved in memory under a running job.
  std::vector<TResponseOutcome> Outcomes(FJobs.size());
  FTimings.assign(FJobs.size(), TPointTimings{});
  // Runs on the arena's threads, so with several jobs the event handlers can be called at the same
  // time. SourceStarted is passed on only for a run prepared by PrepareJob.
  auto Calculate = [&](std::size_t i) {
    const TPointRespObject::TJob& Job = *FJobs[i];
    if (Events.JobStarted) Events.JobStarted(Job.JobNo);
    Outcomes[i] = TPointRespObject::Calculate(
        Job, &FUserQuit, Events.RaysRead, FMultiJob ? nullptr : Events.SourceStarted, &FTimings[i]);
    if (Outcomes[i].Status == TResponseStatus::rsDerived && !FUserQuit.load() && Events.JobFinished)
      Events.JobFinished(Job.JobNo);
  };
  if (!FJobs.empty()) {
    // A single job spreads its own work over the run's threads; several run side by side.
    tbb::task_arena Arena(FMaxThreads > 0 ? FMaxThreads : tbb::info::default_concurrency());
    Arena.execute([&] {
      if (FJobs.size() == 1) {
        Calculate(0);
        return;
      }
      tbb::task_group Tasks;
      // The index is captured by value because the loop moves on before the task runs. The
      // references stay valid, since Tasks.wait returns before the locals go.
      for (std::size_t i = 0; i < FJobs.size(); ++i) Tasks.run([&, i] { Calculate(i); });
      Tasks.wait();
    });
  }
  ReleaseHRTF();
  bool Failed = false;
  // Goes through the outcomes in list order after all tasks have ended, so the error kept is that
  // of the first failed job in the list, not the first in time. A cancelled job gives no error
  // text, and derived jobs are listed as finished even when the run was cancelled.
  for (std::size_t i = 0; i < FJobs.size(); ++i) {
    const TResponseOutcome& O = Outcomes[i];
    if (O.Status == TResponseStatus::rsDerived) {
      FFinished.push_back(FJobs[i]->JobNo);
    } else if (O.Status != TResponseStatus::rsCancelled && FErrorText.empty()) {
      // A receiver outside the room or one that nothing reached is not derived either: the job
      // stays due, and says why.
      FErrorText = O.Text.empty() ? "Job " + std::to_string(FJobs[i]->JobNo) +
                                        ": the point response could not be derived."
                                  : O.Text;
      Failed = true;
    }
  }
  return !FUserQuit.load() && !Failed;
}

bool TSinglePointRun::DoSourcesForListOfJobs(const std::vector<int32_t>& ListOfJobs) {
  // Run is skipped when preparing fails, and FErrorText then still holds the reason.
  return PrepareListOfJobs(ListOfJobs) && Run();
}

bool TSinglePointRun::DoSources(int32_t AJobNo, int32_t AReceiverNo, int32_t APointOfInterestNo) {
  return PrepareJob(AJobNo, AReceiverNo, APointOfInterestNo) && Run();
}

}  // namespace telvo
