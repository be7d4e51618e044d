// The solver batch: how many problems run at once, cancel, failures and the progress per cent.

#include "optimisation/sourcepower/SourcePowerSolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace telvo {
namespace {

// Problems that hold until the test releases them, counting how many run at once.
struct TSpGate {
  std::mutex Lock;
  // Shared by solves waiting for their release and by the test waiting for starts, so each change
  // wakes all waiters; waking just one could reach the wrong side.
  std::condition_variable Changed;
  int32_t Released = 0;  // problems 0 .. Released−1 may end
  int32_t Running = 0;
  int32_t Started = 0;

  // Runs on the batch's worker threads. It announces its start before blocking, and the wait gives
  // up the lock, so other problems can enter while this one is held.
  void Solve(int32_t k, TStateRec& Rec) {
    std::unique_lock L(Lock);
    ++Running;
    ++Started;
    Changed.notify_all();
    Changed.wait(L, [&] { return k < Released; });
    --Running;
    Rec.x = {double(k)};
    Rec.niter = k + 1;
  }
  // The limit also covers problems that start later: after Release(8) they pass straight through.
  void Release(int32_t n) {
    std::lock_guard L(Lock);
    Released = n;
    Changed.notify_all();
  }
  // Started only grows, so a start that happened before this call is counted too.
  void WaitStarted(int32_t n) {
    std::unique_lock L(Lock);
    Changed.wait(L, [&] { return Started >= n; });
  }
};

TEST(SourcePowerSolverBatch, RunsAtMostNCoresAtOnce) {
  // One core count lies below the 8 problems and one above, so the expected peaks are 4 and 8.
  for (const int32_t Cores : {4, 16}) {
    // Declared ahead of the batch so that it is destroyed after it: the batch's destructor waits
    // for workers that still use the gate.
    TSpGate Gate;
    TTRConSolverBatch Batch;
    Batch.Run(
        8, [&](int32_t k, TStateRec& Rec) { Gate.Solve(k, Rec); }, Cores);
    // While the gate is shut no solve can end, so no successor starts and the launch count read
    // next is stable.
    Gate.WaitStarted(std::min(Cores, 8));
    EXPECT_EQ(Batch.LaunchedProblemNo(), std::min(Cores, 8));
    Gate.Release(8);
    Batch.Wait();
    EXPECT_EQ(Batch.LaunchedProblemNo(), 8);
    EXPECT_EQ(Batch.SolvedProblemNo(), 8);
    EXPECT_EQ(Batch.MaxRunning(), std::min(Cores, 8));
    for (int32_t k = 0; k < 8; ++k) {
      EXPECT_TRUE(Batch.ArrOfStateRecs()[k].Solved);
      // Shows that problem k wrote into record k, whatever order the solves ended in.
      EXPECT_EQ(Batch.ArrOfStateRecs()[k].niter, k + 1);
    }
  }
}

TEST(SourcePowerSolverBatch, CancelAfterFiveLaunchesStartsNoMore) {
  TSpGate Gate;
  TTRConSolverBatch Batch;
  // Atomic because the callback sets them on a worker thread.
  std::atomic<int> Finished{0};
  std::atomic<bool> WasCancelled{false};
  Batch.OnFinished = [&](bool Cancelled) {
    WasCancelled = Cancelled;
    ++Finished;
  };
  Batch.Run(
      8, [&](int32_t k, TStateRec& Rec) { Gate.Solve(k, Rec); }, 4);
  Gate.Release(1);  // problem 0 ends and problem 4 starts: 5 launched
  Gate.WaitStarted(5);
  EXPECT_EQ(Batch.LaunchedProblemNo(), 5);
  // Has to precede the full release, since otherwise the ending solves would launch problems 5 to
  // 7. The four solves still held finish normally, which gives 5 solved.
  Batch.Cancel();
  Gate.Release(8);
  Batch.Wait();
  EXPECT_EQ(Batch.LaunchedProblemNo(), 5);
  EXPECT_EQ(Batch.SolvedProblemNo(), 5);
  EXPECT_EQ(Finished.load(), 1);
  EXPECT_TRUE(WasCancelled.load());
  for (int32_t k = 5; k < 8; ++k) {
    EXPECT_FALSE(Batch.ArrOfStateRecs()[k].Solved);
    EXPECT_TRUE(Batch.ArrOfStateRecs()[k].x.empty());
  }
}

TEST(SourcePowerSolverBatch, FailedSolveKeepsItsErrorAndOthersGoOn) {
  TTRConSolverBatch Batch;
  // Starts as true, so a false afterwards proves that the callback ran and reported no cancel.
  std::atomic<bool> WasCancelled{true};
  Batch.OnFinished = [&](bool Cancelled) { WasCancelled = Cancelled; };
  Batch.Run(
      8,
      [](int32_t k, TStateRec& Rec) {
        Rec.x = {1.0};
        if (k == 2) throw std::runtime_error("singular matrix");
      },
      3);
  Batch.Wait();
  EXPECT_FALSE(WasCancelled.load());
  // A failed problem does not count as solved: 8 - 1 = 7.
  EXPECT_EQ(Batch.SolvedProblemNo(), 7);
  const TStateRec& Failed = Batch.ArrOfStateRecs()[2];
  EXPECT_FALSE(Failed.Solved);
  // The solve had already filled x before it threw, so the batch must discard the partial result.
  EXPECT_TRUE(Failed.x.empty());
  EXPECT_EQ(Failed.ErrorText, "singular matrix");
  EXPECT_TRUE(Batch.ArrOfStateRecs()[3].Solved);
}

TEST(SourcePowerSolverBatch, ZeroProblemsReportNoEnd) {
  TTRConSolverBatch Batch;
  bool Finished = false;
  Batch.OnFinished = [&](bool) { Finished = true; };
  Batch.Run(
      0, [](int32_t, TStateRec&) {}, 4);
  Batch.Wait();
  EXPECT_FALSE(Finished);
  EXPECT_FALSE(Batch.NotFinished());
  EXPECT_EQ(Batch.LaunchedProblemNo(), 0);
}

TEST(SourcePowerSolverBatch, SolvedPercentRoundsHalfToEven) {
  EXPECT_EQ(SolvedPercent(3, 8), 38);  // 37.5
  // Rounding halves upwards would give 13 here, while 37.5 above goes to 38 under either rule.
  EXPECT_EQ(SolvedPercent(1, 8), 12);  // 12.5
  EXPECT_EQ(SolvedPercent(8, 8), 100);
  // A maximum of zero yields 0 per cent instead of a division by zero.
  EXPECT_EQ(SolvedPercent(0, 0), 0);
}

}  // namespace
}  // namespace telvo
