/*
 * Decides from the job list, the sources and the result files on disk which jobs need calculating,
 * and drives the host through the run. RunSelectedJob and RunAllJobs open with StartRun, have the
 * sources traced and enter the chain RunPointStep, RunMultiStep, RunGridStep, RunNextJob, which in
 * run-all mode leads back to RunPointStep. Multi-point and grid runs are only started here, and
 * the host resumes the chain through MultiPointEnded and GridEnded. Steps pass on no results: a
 * written result file is what makes the next due test say no. Once StartRun has succeeded,
 * FinishRun closes the run, whether it ended normally or was stopped.
 */
#include "jobs/run/JobRunSequence.h"

#include <filesystem>
#include <memory>

#include "calc/Readpck.h"
#include "core/ProgramVersion.h"
#include "core/TextHelpers.h"
#include "jobs/JobList.h"
#include "jobs/run/SinglePointRun.h"
#include "parameters/ParameterDefinitions.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

namespace fs = std::filesystem;

// A result counts as made when its file exists; neither content nor age is looked at. Deleting the
// file makes the response due again.
bool ResultExists(TFiles Kind, int32_t JobNo) {
  return fs::exists(RoomFileNameOfKind(Kind, JobNo));
}

bool HasActiveSource(int32_t JobNo) {
  // A negative index from FirstActiveSource means that no source is active for the job.
  return SourceList != nullptr && SourceList->FirstActiveSource(JobNo) >= 0;
}

bool SourcesCanRun(int32_t JobNo) {
  return SourceList != nullptr && SourceList->DirectivityAssignedAndInsideRoom(JobNo);
}

// The job asks for a grid, multi-point or single-point response in a column that is on.
bool JobHasWork(int32_t JobNo) {
  if (JobList == nullptr) return false;
  return (!JobList->GridColumnOff() && JobList->GetGridOn(JobNo)) ||
         (!JobList->MultiColumnOff() && JobList->GetMultiOn(JobNo)) ||
         (!JobList->SingleColumnOff() && JobList->GetPointReceiverNumb(JobNo) != 0);
}

bool DoBinaural() { return RoomSetup != nullptr && RoomSetup->AuralisationSetup.DoBinaural; }

// A list that does not exist counts as empty here and in GridSurfaceCount, so nothing is due for
// it.
int32_t ReceiverCount() { return ReceiverList != nullptr ? ReceiverList->Count() : 0; }

int32_t GridSurfaceCount() { return GridSurfacesList != nullptr ? GridSurfacesList->Count() : 0; }

// Reading the parameter definitions makes their file when the room has none yet, so that every
// calculation of the run reads the same definitions.
void TouchParameterDefinitions() {
  try {
    // The object is dropped at once; only the effect of reading the file matters.
    TTelvoParametersDefinitions Definitions(TParamParserState::ppsEdit,
                                            RoomFileNameOfKind(TFiles::PcEnergy, 0));
  } catch (const std::exception&) {
    // The calculations read the file again and say what is wrong with it.
  }
}

}  // namespace

TJobRunSequence::TJobRunSequence(TJobRunHost& AHost, TAuralisationRunner& AAuralisation)
    : Host(AHost), Aural(AAuralisation) {}

// ---- due tests ------------------------------------------------------------------------------

bool TJobRunSequence::BinauralFilesPresent() {
  // Without binaural output no file is needed. With it the HRTF file must exist, while the
  // headphone file is optional: an empty name means none is selected.
  if (!DoBinaural()) return true;
  if (!fs::exists(RunHRTFFileName())) return false;
  const std::string Headphone = RunHeadphoneFileName();
  return Headphone.empty() || fs::exists(Headphone);
}

// The JobList test must stay first because the later terms dereference it. Of the three response
// tests this one alone also asks for usable sources and binaural files; JobIsDue adds both for the
// others.
bool TJobRunSequence::SinglePointDue(int32_t JobNo) {
  return JobList != nullptr && HasActiveSource(JobNo) && SourcesCanRun(JobNo) &&
         JobList->GetPointReceiverNumb(JobNo) != 0 && !JobList->SingleColumnOff() &&
         !ResultExists(TFiles::ParEx, JobNo) && BinauralFilesPresent();
}

bool TJobRunSequence::MultiPointDue(int32_t JobNo) {
  return JobList != nullptr && HasActiveSource(JobNo) && ReceiverCount() > 0 &&
         JobList->GetMultiOn(JobNo) && !JobList->MultiColumnOff() &&
         !ResultExists(TFiles::MPtEx, JobNo);
}

bool TJobRunSequence::GridDue(int32_t JobNo) {
  return JobList != nullptr && HasActiveSource(JobNo) && JobList->GetGridOn(JobNo) &&
         !JobList->GridColumnOff() && !ResultExists(TFiles::GrdEx, JobNo) &&
         GridSurfaceCount() > 0;
}

// The source and binaural conditions hold for the job as a whole. With binaural output on and the
// HRTF file absent, a job that only wants a grid is not due either, although GridDue says yes.
bool TJobRunSequence::JobIsDue(int32_t JobNo) {
  return (SinglePointDue(JobNo) || MultiPointDue(JobNo) || GridDue(JobNo)) &&
         HasActiveSource(JobNo) && SourcesCanRun(JobNo) && BinauralFilesPresent();
}

std::string TJobRunSequence::ExplainWhyJobCannotRun(int32_t JobNo, int32_t& HelpContext) {
  bool Done = false;
  return ExplainWhyJobCannotRun(JobNo, HelpContext, Done);
}

// Tests the obstacles in a fixed order and reports the first one. A job with neither an active
// source nor a checked column is told about the source only. HelpContext stays 0 except for a
// missing source and a job without work, and Done becomes true only at the very end.
std::string TJobRunSequence::ExplainWhyJobCannotRun(int32_t JobNo, int32_t& HelpContext,
                                                    bool& Done) {
  const std::string n = std::to_string(JobNo);
  HelpContext = 0;
  Done = false;
  if (!HasActiveSource(JobNo)) {
    HelpContext = 75040;
    return "Cannot run job " + n + "!" + "\r\n" + "  no active sources!" + "\r\n" +
           "    (Press F1 for help!)";
  }
  if (!JobHasWork(JobNo)) {
    HelpContext = 1020;
    return "Cannot run job " + n + "!" + "\r\n" + "  job has not been activated - " +
           "'Grid' and " + "'Multi' option has not been checked!" + "\r\n" +
           " and 'Single Point Receiver' has not been selected!" + "\r\n\n\r" +
           "Remember also to check column header check marks!" + "\n\r\n\r" +
           " (Press F1 for help!)";
  }
  if (!SourcesCanRun(JobNo)) {
    // The files at fault by name, where a directivity file is the reason.
    const std::string Files = SourceList != nullptr ? SourceList->DirectivityProblems(JobNo) : "";
    return "Job " + n + " cannot run!" + "\r\n" +
           "  One of the activated point sources for this job;\r\n" +
           "    - has not been assigned a directivity file \r\n" +
           "    - that directivity file is not found or cannot be read.\r\n" +
           "\t\t - or the source is outside the room." + "\r\n" + Files +
           "  Please check the Sources in the 'Source receiver list'." + "\r\n" +
           "    (Press F1 for help!)";
  }
  const std::string Folder = SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  const std::string Binaural =
      "Cannot run the Single Point Response job " + n + "!" + "\r\n" +
      " The 'Auralisation setup|Create Binaural Impulse Response' option is turned on," + "\r\n";
  if (DoBinaural() && !fs::exists(RunHRTFFileName()))
    return Binaural + "   but the selected HRTF file: " + Folder + "/" + RunStrings.HRTFFile +
           ".hrtfEx3" + "\r\n" + "   was not found. Correct Auralisation setup";
  if (DoBinaural() && !RunHeadphoneFileName().empty() && !fs::exists(RunHeadphoneFileName()))
    return Binaural + "   but the selected headphone file: " + Folder + "/" +
           RunStrings.HeadPhoneFileName + "\r\n" + "   was not found. Correct Auralisation setup";
  // Reached when sources and files are in order but no result exists, for example with 'Multi'
  // checked and no receivers defined. If just one of the three result files exists, the job is
  // reported as done instead.
  if (!ResultExists(TFiles::ParEx, JobNo) && !ResultExists(TFiles::MPtEx, JobNo) &&
      !ResultExists(TFiles::GrdEx, JobNo))
    return "Job " + n + " cannot run - nothing to run!";
  // Nothing stands in the way and nothing is due: the job has been calculated. That is no fault.
  Done = true;
  return "Job " + n + " is done: its results are up to date." + "\r\n" +
         "  (A result that is missing may be switched off: check the column BLUE header" +
         " checkmarks, and that receivers/grids are defined)";
}

// ---- bracketing -------------------------------------------------------------------------------

bool TJobRunSequence::StartRun() {
  // The host is asked before anything is changed, so after a refusal there is nothing to undo and
  // FinishRun must not be called.
  if (!Host.PrepareRun()) return false;
  FRunning = true;
  // Emptying the set gives a job that stayed due in the last request a new turn in this one.
  FStepped.clear();
  FJobsStillDue.clear();
  Host.SetRunCommandsEnabled(false);
  return true;
}

void TJobRunSequence::FinishRun() {
  // Keeps AfterRun paired with a successful PrepareRun: a second call, or one without a run, does
  // nothing.
  if (!FRunning) return;
  FRunning = false;
  FJobTask = TJobTask::jtNone;
  FRunningJob = 0;
  Host.SetRunCommandsEnabled(true);
  Host.AfterRun();
}

std::string TJobRunSequence::NotificationTitle() const {
  return ProgramVersionText + " - " + ShortenPath(RoomBaseName, 40);
}

void TJobRunSequence::FinishWithNotification(const std::string& Text) {
  // The run is closed first, so the commands are enabled again by the time the notification
  // appears.
  FinishRun();
  Host.Notify(NotificationTitle(), Text);
}

// ---- the commands -----------------------------------------------------------------------------

void TJobRunSequence::RunSelectedJob(int32_t Row) {
  if (FRunning || Row < 1 || Row > LastRow) return;
  if (!StartRun()) return;
  // The set-up remembers that a calculation was started in it.
  if (RoomSetup != nullptr) {
    // Set before the due test, so the marker is saved even when the job turns out not to be
    // runnable.
    RoomSetup->RunMarker = true;
    SaveRoomSetupFile();
  }
  const int32_t JobNo = Host.JobOfRow(Row);
  if (!JobIsDue(JobNo)) {
    int32_t Help = 0;
    bool Done = false;
    const std::string Why = ExplainWhyJobCannotRun(JobNo, Help, Done);
    // Ends the run before the message, so the commands are not left disabled while it is shown.
    FinishRun();
    if (Done)
      Host.ShowInformation(Why);
    else
      Host.ShowError(Why, Help);
    return;
  }
  FJobTask = TJobTask::jtRayTracing;
  FRunningJob = JobNo;
  // False means cancelled or failed, and the host has already said why, so no message is added
  // here.
  if (!Host.TraceJobs({JobNo})) {
    FinishRun();
    return;
  }
  TouchParameterDefinitions();
  // Makes RunNextJob finish after this job instead of looking for the next due row.
  FRunAllMode = false;
  FJobListRowNumber = Row;
  // The chain keeps the run commands disabled until its last step has ended.
  RunPointStep(true, false);
}

void TJobRunSequence::RunAllJobs() {
  if (FRunning) return;
  // Afterwards row r shows job r, so the row loops below and the chain take the jobs in number
  // order.
  Host.SortByNumber();
  if (!StartRun()) return;
  std::vector<int32_t> TraceList;
  for (int32_t Row = 1; Row <= LastRow; ++Row) {
    const int32_t JobNo = Host.JobOfRow(Row);
    if (JobIsDue(JobNo)) TraceList.push_back(JobNo);
  }
  // Both answers describe the lists as they stand before tracing and the single points.
  // DoAllAuralisations asks again at the end of the chain.
  const bool ConvolutionDue = Aural.AnyConvolutionDue();
  const bool MixDue = Aural.AnyMixDue();
  if (TraceList.empty() && !ConvolutionDue && !MixDue) {
    FinishRun();
    // Jobs held back by a directivity file are not "done": say which file stops them.
    std::string Held;
    for (int32_t Row = 1; Row <= LastRow && SourceList != nullptr; ++Row) {
      const int32_t JobNo = Host.JobOfRow(Row);
      // Jobs that ask for nothing are left out, so an unused job with a bad directivity file does
      // not appear in the message.
      if (!JobHasWork(JobNo)) continue;
      if (const std::string Files = SourceList->DirectivityProblems(JobNo); !Files.empty())
        Held += "Job " + std::to_string(JobNo) + " cannot run:\r\n" + Files;
    }
    if (!Held.empty()) {
      Host.ShowError(Held + "Please check the Sources in the 'Source receiver list'.", 1020);
      return;
    }
    Host.ShowError(
        "All jobs done or;\r\n - no active job or no active sources!\r\n - no relevant "
        "auralisation setup was made or wave signal files not present.\r\n    To locate the exact "
        "reason try the 'Run single job' option\r\n    instead of the 'Run All Jobs' option.\r\n"
        "    (Press F1 for help!)",
        1020);
    return;
  }
  TouchParameterDefinitions();
  FRunAllMode = true;
  bool GoOn = true;
  // The list is empty when only convolutions or mixes are due; tracing is then skipped and GoOn
  // stays true.
  if (!TraceList.empty()) {
    FJobTask = TJobTask::jtRayTracing;
    GoOn = Host.TraceJobs(TraceList);
  }
  if (JobList != nullptr && !JobList->SingleColumnOff()) {
    if (GoOn && !TraceList.empty()) {
      std::vector<int32_t> Points;
      // The trace list also holds jobs that are due only for multi-point or grid. If jobs 2 and 5
      // were traced and job 5 wants just a grid, Points becomes {2}.
      for (const int32_t JobNo : TraceList)
        if (SinglePointDue(JobNo)) Points.push_back(JobNo);
      if (!Points.empty()) {
        FJobTask = TJobTask::jtPoint;
        GoOn = Host.RunSinglePoints(Points);
      }
    }
    bool Auralised = false;
    if (GoOn && ConvolutionDue) {
      FJobTask = TJobTask::jtConvolve;
      GoOn = Aural.RunDueConvolutions();
      Auralised = true;
    }
    if (GoOn && MixDue) {
      FJobTask = TJobTask::jtMixConvolves;
      GoOn = Aural.RunDueMixes();
      Auralised = true;
    }
    // Given only when a batch ran and none was stopped; the run itself may still go on with the
    // chain.
    if (GoOn && Auralised)
      Host.Notify(NotificationTitle(), "Telvo finished auralisation calculations!");
  }
  // A stopped batch ends the run here, before the chain and without a notification.
  if (!GoOn) {
    FinishRun();
    return;
  }
  for (int32_t Row = 1; Row <= LastRow; ++Row) {
    const int32_t JobNo = Host.JobOfRow(Row);
    // One due response is enough to start the chain. It searches again from row 1 and applies the
    // stricter JobIsDue to each row.
    if (MultiPointDue(JobNo) || GridDue(JobNo)) {
      RunPointStep(true, true);
      return;
    }
  }
  FinishWithNotification("Telvo finished 'Run all jobs'!");
}

bool TJobRunSequence::RunOneConvolution(int32_t ConvNo) {
  // Can be called alone or inside a run. It does not pass through StartRun, so alone it switches
  // only the run commands, and the old state decides at the end whether task and job number are
  // reset.
  const bool WasRunning = FRunning;
  Host.SetRunCommandsEnabled(false);
  FJobTask = TJobTask::jtConvolve;
  FRunningJob = ConvNo;
  // The response of the convolution's own job is made when it is missing.
  const int32_t JobNo = Aural.JobOfConvolution(ConvNo);
  // The point response is made only if it is missing, the job is due and a receiver is selected.
  // JobNo is 0 for a convolution number out of range, which the test for at least 1 keeps out.
  if (!Aural.ImpulseExists(ConvNo) && JobNo >= 1 && JobIsDue(JobNo) && JobList != nullptr &&
      JobList->GetPointReceiverNumb(JobNo) != 0) {
    FJobTask = TJobTask::jtPoint;
    FRunningJob = JobNo;
    if (Host.TraceJobs({JobNo}))
      Host.RunSinglePoint(JobNo, JobList->GetPointReceiverNumb(JobNo),
                          JobList->GetReceiverTowardsNumb(JobNo));
    FJobTask = TJobTask::jtConvolve;
    FRunningJob = ConvNo;
  }
  // The impulse response is looked for again, so a cancelled trace or a failed single point above
  // ends in False without a convolution.
  const bool Done = Aural.ImpulseExists(ConvNo) && Aural.Convolve(ConvNo);
  FJobTask = WasRunning ? FJobTask : TJobTask::jtNone;
  FRunningJob = WasRunning ? FRunningJob : 0;
  // Within a run the run commands stay disabled until the run has ended.
  if (!FRunning) Host.SetRunCommandsEnabled(true);
  return Done;
}

// ---- the chain --------------------------------------------------------------------------------

void TJobRunSequence::RunPointStep(bool GoOn, bool FromFirstRow) {
  if (!GoOn) {
    FinishRun();
    return;
  }
  if (FromFirstRow) FJobListRowNumber = 1;
  // Finds the next row to work on, starting at the current one. With jobs 3 and 8 due, the first
  // pass stops at row 3. The next pass starts at row 3 again, finds job 3 calculated and moves on
  // to row 8. If job 3 is still due, FStepped knows it, so it is noted in FJobsStillDue and passed
  // by; without that test the chain would repeat it forever.
  while (FJobListRowNumber <= LastRow) {
    const int32_t JobNo = Host.JobOfRow(FJobListRowNumber);
    if (JobIsDue(JobNo)) {
      if (FStepped.count(JobNo) == 0) break;
      // Its steps ran without a cancel and it is still due: it is not run again.
      FJobsStillDue.push_back(JobNo);
    }
    ++FJobListRowNumber;
  }
  // No row is left. The chain is walked once more with the row at 1001, where the row tests of the
  // multi and grid steps fail, so control drops through to RunNextJob and its closing work. The
  // job number is just the last one reached.
  if (FJobListRowNumber > LastRow) {
    const int32_t JobNo = FCurrentJobNumber;
    Host.Post([this, JobNo] { RunMultiStep(true, JobNo); });
    return;
  }
  const int32_t JobNo = Host.JobOfRow(FJobListRowNumber);
  FCurrentJobNumber = JobNo;
  // Entered before the steps run, so the job gets one turn per request whatever its steps achieve.
  FStepped.insert(JobNo);
  Host.RowReached(FJobListRowNumber, JobNo);
  // JobList needs no null test here: the loop stops only at a job that is due, and without a list
  // no job is.
  const int32_t Receiver = JobList->GetPointReceiverNumb(JobNo);
  // In a run of all jobs the batch has normally written this file already, and the step only
  // passes the job on.
  if (Receiver != 0 && !JobList->SingleColumnOff() && !ResultExists(TFiles::ParEx, JobNo)) {
    FJobTask = TJobTask::jtPoint;
    FRunningJob = JobNo;
    const bool Done =
        Host.RunSinglePoint(JobNo, Receiver, JobList->GetReceiverTowardsNumb(JobNo));
    // RunSinglePoint returns when the response has ended, so its outcome is handed on directly.
    // The next step is queued instead of called, which keeps the call stack flat over up to 1000
    // jobs.
    Host.Post([this, Done, JobNo] { RunMultiStep(Done, JobNo); });
  } else {
    Host.Post([this, JobNo] { RunMultiStep(true, JobNo); });
  }
}

void TJobRunSequence::RunMultiStep(bool GoOn, int32_t JobNo) {
  // GoOn reports the step before, so the cursor goes to the receiver column; the later steps
  // likewise name the column of the response that was stopped.
  if (!GoOn) {
    Host.StoppedAt(TJobGridColumn::Receiver);
    FinishRun();
    return;
  }
  FRunningJob = JobNo;
  // The row test comes first: past the last row JobNo is a job already handled, and nothing may
  // start for it.
  if (FJobListRowNumber <= LastRow && JobList->GetMultiOn(JobNo) && ReceiverCount() > 0 &&
      !JobList->MultiColumnOff() && !ResultExists(TFiles::MPtEx, JobNo)) {
    FJobTask = TJobTask::jtMulti;
    // The chain rests here with no step queued until the host calls MultiPointEnded; without that
    // call the run would stay open.
    Host.StartMultiPoint(JobNo);
    return;
  }
  RunGridStep(true, JobNo);
}

void TJobRunSequence::MultiPointEnded(bool GoOn, int32_t JobNo) {
  // Queued, so the host's end handling for this run has returned before the next response run can
  // start.
  Host.Post([this, GoOn, JobNo] { RunGridStep(GoOn, JobNo); });
}

void TJobRunSequence::RunGridStep(bool GoOn, int32_t JobNo) {
  if (!GoOn) {
    Host.StoppedAt(TJobGridColumn::Multi);
    FinishRun();
    return;
  }
  FRunningJob = JobNo;
  if (FJobListRowNumber <= LastRow && JobList->GetGridOn(JobNo) && GridSurfaceCount() > 0 &&
      !JobList->GridColumnOff() && !ResultExists(TFiles::GrdEx, JobNo)) {
    FJobTask = TJobTask::jtGrid;
    Host.StartGrid(JobNo);
    return;
  }
  // Called directly, because no response run was started that could resume the chain.
  RunNextJob(true, JobNo);
}

void TJobRunSequence::GridEnded(bool GoOn, int32_t JobNo) {
  Host.Post([this, GoOn, JobNo] { RunNextJob(GoOn, JobNo); });
}

void TJobRunSequence::RunNextJob(bool GoOn, int32_t JobNo) {
  if (!GoOn) {
    Host.StoppedAt(TJobGridColumn::Grid);
    FinishRun();
    return;
  }
  if (!FRunAllMode) {
    FinishWithNotification("Telvo finished running job " + std::to_string(JobNo) + "!");
    return;
  }
  // The row is not advanced here; RunPointStep moves past the job once it is calculated or has had
  // its turn.
  if (FJobListRowNumber <= LastRow) {
    Host.Post([this] { RunPointStep(true, false); });
    return;
  }
  DoAllAuralisations();
  FinishWithNotification("Telvo finished 'Run all jobs'!");
}

void TJobRunSequence::DoAllAuralisations() {
  // Asked afresh, because point responses made during the run can make more convolutions due.
  // Mixes are tested after the convolutions have run, and a stopped convolution batch skips them.
  if (Aural.AnyConvolutionDue()) {
    FJobTask = TJobTask::jtConvolve;
    if (!Aural.RunDueConvolutions()) return;
  }
  if (Aural.AnyMixDue()) {
    FJobTask = TJobTask::jtMixConvolves;
    Aural.RunDueMixes();
  }
}

}  // namespace telvo
