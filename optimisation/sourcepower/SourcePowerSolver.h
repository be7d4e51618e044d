#pragma once
// Runs a batch of constrained problems, each on a worker thread of its own and never more at once
// than a given number of cores: as a problem ends, the next one starts. Cancel stops only the
// launching of further problems; a running solve finishes. Each problem's outcome goes into its
// own record; an exception of a solve is caught there with its text, so the caller can name the
// problems that failed. Progress and the end are reported through callbacks that run on the
// workers' threads (a window turns them into queued signals); Wait blocks until the end for
// callers without a window.

#include <Eigen/Dense>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "optimisation/constrained/ObjectiveFunctions.h"
#include "optimisation/constrained/Projections.h"

namespace telvo {

// The outcome of one problem. A problem never launched, or whose solve failed, has an empty x.
struct TStateRec {
  int32_t niter = 0;
  int32_t nfev = 0;
  double fmin = 0.0;
  std::string termination_message;
  std::vector<double> x;
  bool Solved = false;
  std::string ErrorText;  // the failed solve's message; empty otherwise
};
using TArrOfTStateRec = std::vector<TStateRec>;

// One problem for the constrained optimiser: its objects stay the caller's and must outlive the
// batch; constraints may be null.
struct TTRConProblem {
  constrained::TObjectiveFunction* ObjectiveFunction = nullptr;
  constrained::TConstraintFunction* EQConstraint = nullptr;
  constrained::TConstraintFunction* INEQConstraint = nullptr;
  Eigen::VectorXd x0;
  double xtol = 1e-8, gtol = 1e-8, barrier_tol = 1e-8;
  double Init_constraint_penalty = 1.0, Init_TR_radius = 1.0;
  double Init_barrier_param = 0.1, Init_barrier_tol = 0.1;
  int32_t maxIter = 25000;
  constrained::TProjectionMethod FactMethod = constrained::TProjectionMethod::None;
};

// Solves one problem into its record (the solver object's Solve); exceptions reach the caller.
void SolveTRConProblem(const TTRConProblem& Problem, TStateRec& Rec);

// The progress bar's per cent of Solved of Max, rounded half to even and held within 0..100.
int32_t SolvedPercent(int32_t Solved, int32_t Max);

class TTRConSolverBatch {
 public:
  // Solves problem k into Rec; the default solves Problems[k].
  using TSolveFunction = std::function<void(int32_t k, TStateRec& Rec)>;

  TTRConSolverBatch() = default;
  TTRConSolverBatch(const TTRConSolverBatch&) = delete;
  TTRConSolverBatch& operator=(const TTRConSolverBatch&) = delete;
  // Cancels and waits for the running solves.
  ~TTRConSolverBatch();

  // Starts MaxProblemNo problems on at most NCores threads (0: the number of processors) and
  // returns at once. With no problem nothing starts and no end is reported.
  void Run(int32_t MaxProblemNo, TSolveFunction Solve, int32_t NCores = 0);
  // The constrained problems; they stay the caller's until the end.
  void Run(const std::vector<TTRConProblem>& Problems, int32_t NCores = 0);
  // Launches no further problem.
  void Cancel();
  // Blocks until every launched problem has ended (at once when none was).
  void Wait();

  int32_t MaxProblemNo() const { return FMaxProblemNo; }
  int32_t LaunchedProblemNo() const;
  int32_t SolvedProblemNo() const;
  int32_t NCores() const { return FNCores; }
  bool Quit() const { return FQuit.load(); }
  bool NotFinished() const;
  // The most problems that ran at the same time.
  int32_t MaxRunning() const;
  // The records, one per problem; read them after the end.
  const TArrOfTStateRec& ArrOfStateRecs() const { return FStateRecs; }

  // Called on a worker thread, never under the batch's lock.
  std::function<void(int32_t Launched)> OnLaunched;
  std::function<void(int32_t Solved)> OnProblemSolved;
  // Once, after the last running problem ended: Cancelled when the user cancelled.
  std::function<void(bool Cancelled)> OnFinished;

 private:
  void LaunchNextProblem();  // under FLock
  void Worker(int32_t k);

  TSolveFunction FSolve;
  TArrOfTStateRec FStateRecs;
  std::vector<std::thread> FThreads;
  mutable std::mutex FLock;
  std::condition_variable FEnded;
  std::atomic<bool> FQuit{false};
  int32_t FMaxProblemNo = 0, FLaunched = 0, FSolved = 0, FRunning = 0, FMaxRunning = 0;
  int32_t FNCores = 0;
  bool FNotFinished = false;
};

}  // namespace telvo
