#pragma once
// The run sequence of a room's jobs: "Run single job" and "Run All Jobs" of the job window. The
// work has five kinds, always in this order: ray tracing of the sources the jobs use, the
// single-point responses, the convolutions and mixes of the auralisation lists, then the
// multi-point and grid responses job by job. Tracing, single points, convolutions and mixes run
// as one batch each; the multi-point and grid responses run as a chain of queued steps (point
// step, multi step, grid step, next job), each starting at most one response run, whose end
// queues the next step. A cancelled step ends the chain: nothing further starts and no
// notification is given.
//
// The sequence is a state machine without windows: the host (the job window, or a test) runs
// the batches, starts the response runs, queues the steps and shows messages. Everything here
// runs on the host's thread; the due tests look at the result files each time.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace telvo {

enum class TJobTask : uint8_t {
  jtNone,
  jtRayTracing,
  jtPoint,
  jtMulti,
  jtGrid,
  jtConvolve,
  jtMixConvolves
};

// The columns of the job grid, for the cursor after a stop.
enum class TJobGridColumn : uint8_t { Receiver, Multi, Grid };

// The convolutions and mixes of the auralisation lists, as the run sequence needs them. The
// default stands for a room without auralisation lists: nothing is ever due.
class TAuralisationRunner {
 public:
  virtual ~TAuralisationRunner() = default;
  // A convolution or mix is due in any active play-back mode.
  virtual bool AnyConvolutionDue() { return false; }
  virtual bool AnyMixDue() { return false; }
  // The batches of Run All Jobs: every due convolution (every due mix) of every active format.
  // False when cancelled or failed.
  virtual bool RunDueConvolutions() { return true; }
  virtual bool RunDueMixes() { return true; }
  // What a single convolution needs.
  virtual int32_t JobOfConvolution(int32_t /*ConvNo*/) { return 0; }
  virtual bool ImpulseExists(int32_t /*ConvNo*/) { return false; }
  virtual bool Convolve(int32_t /*ConvNo*/) { return false; }
};

// What the job window does for the sequence.
class TJobRunHost {
 public:
  virtual ~TJobRunHost() = default;
  // The main window's bracket of every run (it may refuse, for example when materials are
  // missing).
  virtual bool PrepareRun() = 0;
  virtual void AfterRun() = 0;
  // The run commands ("Run All Jobs", "Run single job", the play-back toggle).
  virtual void SetRunCommandsEnabled(bool Enabled) = 0;
  // The job shown in a row of the job grid (rows 1..1000); sorted by number, row r shows job r.
  virtual int32_t JobOfRow(int32_t Row) const { return Row; }
  // Sorts the grids by their number column, so that row r shows job r.
  virtual void SortByNumber() {}
  // Queues a step of the chain; it runs after the current step has returned.
  virtual void Post(std::function<void()> Step) = 0;

  // The batches; each returns False when it was cancelled or failed (and has said why).
  virtual bool TraceJobs(const std::vector<int32_t>& Jobs) = 0;
  virtual bool RunSinglePoints(const std::vector<int32_t>& Jobs) = 0;
  virtual bool RunSinglePoint(int32_t JobNo, int32_t ReceiverNo, int32_t TowardsNo) = 0;
  // Starts a job's multi-point (grid) response run; when the run ends the host calls
  // TJobRunSequence::MultiPointEnded (GridEnded) with GoOn False when it was cancelled.
  virtual void StartMultiPoint(int32_t JobNo) = 0;
  virtual void StartGrid(int32_t JobNo) = 0;

  // Messages: an error with an OK button (help context 0: none), and the notification at the
  // end of a run (title and text).
  virtual void ShowError(const std::string& Text, int32_t HelpContext) = 0;
  // A message that reports no fault (a job whose results are up to date).
  virtual void ShowInformation(const std::string& Text) { ShowError(Text, 0); }
  virtual void Notify(const std::string& Title, const std::string& Text) = 0;
  // Where the window stands; none of these is needed for the run itself.
  virtual void RowReached(int32_t /*Row*/, int32_t /*JobNo*/) {}
  virtual void StoppedAt(TJobGridColumn /*Column*/) {}
};

class TJobRunSequence {
 public:
  TJobRunSequence(TJobRunHost& AHost, TAuralisationRunner& AAuralisation);

  // "Run single job" on the jobs page, for the job in a row of the job grid.
  void RunSelectedJob(int32_t Row);
  // "Run All Jobs".
  void RunAllJobs();
  // A single convolution: its job's response is made first when it is missing and the job is
  // due. False when nothing could be convolved.
  bool RunOneConvolution(int32_t ConvNo);

  // The end of a response run that StartMultiPoint / StartGrid started.
  void MultiPointEnded(bool GoOn, int32_t JobNo);
  void GridEnded(bool GoOn, int32_t JobNo);

  // The due tests.
  static bool SinglePointDue(int32_t JobNo);
  static bool MultiPointDue(int32_t JobNo);
  static bool GridDue(int32_t JobNo);
  static bool JobIsDue(int32_t JobNo);
  // The binaural output's files (HRTF set, headphone response) exist or are not needed.
  static bool BinauralFilesPresent();
  // Why a job cannot run, as the user is told, with its help context.
  static std::string ExplainWhyJobCannotRun(int32_t JobNo, int32_t& HelpContext);
  // The same; Done tells that nothing is wrong: the job's results are all there already.
  static std::string ExplainWhyJobCannotRun(int32_t JobNo, int32_t& HelpContext, bool& Done);

  // The title of the notification at the end of a run.
  std::string NotificationTitle() const;

  bool Running() const { return FRunning; }
  TJobTask JobTask() const { return FJobTask; }
  int32_t RunningJob() const { return FRunningJob; }
  int32_t JobListRowNumber() const { return FJobListRowNumber; }
  bool RunAllMode() const { return FRunAllMode; }
  // Jobs that were still due after their steps ran without a cancel (each is run once per
  // request and then passed by).
  const std::vector<int32_t>& JobsStillDue() const { return FJobsStillDue; }

  static constexpr int32_t LastRow = 1000;

 private:
  bool StartRun();
  void FinishRun();
  void FinishWithNotification(const std::string& Text);

  // The chain.
  void RunPointStep(bool GoOn, bool FromFirstRow);
  void RunMultiStep(bool GoOn, int32_t JobNo);
  void RunGridStep(bool GoOn, int32_t JobNo);
  void RunNextJob(bool GoOn, int32_t JobNo);
  void DoAllAuralisations();

  TJobRunHost& Host;
  TAuralisationRunner& Aural;
  bool FRunning = false;
  bool FRunAllMode = false;
  TJobTask FJobTask = TJobTask::jtNone;
  int32_t FRunningJob = 0;
  int32_t FJobListRowNumber = 1;
  int32_t FCurrentJobNumber = 0;
  // The jobs whose steps the chain has run in this request.
  std::set<int32_t> FStepped;
  std::vector<int32_t> FJobsStillDue;
};

}  // namespace telvo
