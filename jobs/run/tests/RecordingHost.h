/*
 * Implements the host interface a job run sequence calls, appending a line of text to Steps for
 * most calls so a test can compare the order of events. Trace and single-point calls return their
 * result directly, while multi-point and grid calls report back through Sequence before they
 * return. Work handed to Post waits in Queue until the test calls Drain.
 */
#pragma once
// The job window's part in the run sequence, for tests: every step is run at once with the real
// tracing, single-point and multi-point runs (two threads each) and noted; a step can be
// cancelled while it works.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "calc/run/ResponseThreads.h"
#include "calc/trace/SourceTracing.h"
#include "jobs/JobList.h"
#include "jobs/run/JobRunSequence.h"
#include "jobs/run/SinglePointRun.h"
#include "room/RoomModel.h"

namespace telvo::testing {

// Gives {1, 2, 5} as "1,2,5"; an empty list gives an empty string, so the noted step then ends in
// a space.
inline std::string Joined(const std::vector<int32_t>& Jobs) {
  std::string S;
  for (const int32_t J : Jobs) S += (S.empty() ? "" : ",") + std::to_string(J);
  return S;
}

// The job window's part, done at once with the real runs; every step is noted. CancelIn names
// a step that is cancelled while it works.
class TRecordingHost : public TJobRunHost {
 public:
  bool PrepareRun() override {
    Steps.push_back("prepare");
    return true;
  }
  void AfterRun() override { Steps.push_back("after"); }
  void SetRunCommandsEnabled(bool Enabled) override {
    CommandsEnabled = Enabled;
    Steps.push_back(Enabled ? "enabled" : "disabled");
  }
  // Without a RowJobs mapping a row stands for the job of the same number: row 3 is job 3.
  int32_t JobOfRow(int32_t Row) const override { return RowJobs ? RowJobs(Row) : Row; }
  void Post(std::function<void()> Step) override { Queue.push_back(std::move(Step)); }

  bool TraceJobs(const std::vector<int32_t>& Jobs) override {
    Steps.push_back("trace " + Joined(Jobs));
    // The callback needs the run it is passed to, which doesn't exist yet; Self is captured by
    // reference and set before the run starts.
    TTracingRun* Self = nullptr;
    TTracingRun Run({{},
                     [&](int32_t, int32_t) {
                       if (CancelIn == "trace") Self->CancelTracing();
                     }},
                    2);
    Self = &Run;
    return Run.TraceSourcesForListOfJobs(Jobs);
  }
  bool RunSinglePoints(const std::vector<int32_t>& Jobs) override {
    Steps.push_back("points " + Joined(Jobs));
    return RunPoints([&](TSinglePointRun& R) { return R.DoSourcesForListOfJobs(Jobs); });
  }
  bool RunSinglePoint(int32_t JobNo, int32_t ReceiverNo, int32_t TowardsNo) override {
    Steps.push_back("point " + std::to_string(JobNo));
    return RunPoints([&](TSinglePointRun& R) { return R.DoSources(JobNo, ReceiverNo, TowardsNo); });
  }
  void StartMultiPoint(int32_t JobNo) override {
    Steps.push_back("multi " + std::to_string(JobNo));
    TThreadedResponseRun* Self = nullptr;
    TThreadedResponseRun Run({{},
                              [&](int64_t) {
                                if (CancelIn == "multi") Self->Cancel();
                              }},
                             2);
    Self = &Run;
    TResponseOutcome Outcome;
    bool GoOn = Run.PrepareMultiPoint(JobNo, JobList->GetReceiverTowardsNumb(JobNo), Outcome);
    std::string Error;
    // Short-circuiting keeps the order: a failed preparation skips the run, and a cancelled run
    // writes no results. The sequence is told the outcome in every case.
    GoOn = GoOn && Run.Run().Status != TResponseStatus::rsCancelled && Run.WriteResults(Error);
    Sequence->MultiPointEnded(GoOn, JobNo);
  }
  // Nothing is calculated here; the grid counts as finished successfully at once.
  void StartGrid(int32_t JobNo) override {
    Steps.push_back("grid " + std::to_string(JobNo));
    Sequence->GridEnded(true, JobNo);
  }
  void ShowError(const std::string& Text, int32_t HelpContext) override {
    Steps.push_back("error " + std::to_string(HelpContext) + " " + Text);
  }
  void ShowInformation(const std::string& Text) override { Steps.push_back("information " + Text); }
  void Notify(const std::string&, const std::string& Text) override {
    Steps.push_back("notify " + Text);
  }

  // Runs the queued steps, as the window's message loop does.
  void Drain() {
    while (!Queue.empty()) {
      // The step is moved out and removed before it runs, because it may post further steps; those
      // are run in this same loop.
      auto Step = std::move(Queue.front());
      Queue.pop_front();
      Step();
    }
  }

  std::vector<std::string> Steps;
  std::deque<std::function<void()>> Queue;
  // Compared with "trace", "points" and "multi"; "points" also covers RunSinglePoint, though that
  // is noted as "point".
  std::string CancelIn;
  std::function<int32_t(int32_t)> RowJobs;
  bool CommandsEnabled = true;
  // Not owned; must be set before StartMultiPoint or StartGrid is called.
  TJobRunSequence* Sequence = nullptr;

 private:
  bool RunPoints(const std::function<bool(TSinglePointRun&)>& Work) {
    TSinglePointRun* Self = nullptr;
    TSinglePointEvents Events;
    Events.RaysRead = [&](int32_t) {
      if (CancelIn == "points") Self->Cancel();
    };
    TSinglePointRun Run(Events, 2);
    Self = &Run;
    const bool Done = Work(Run);
    // A cancelled run also returns false, so only a failure without cancellation is noted with its
    // error text.
    if (!Done && !Run.Cancelled()) Steps.push_back("failed " + Run.ErrorText());
    return Done;
  }
};

}  // namespace telvo::testing
