/*
 * Runs numbered solves on worker threads, at most FNCores at once. Run starts the first ones; a
 * worker whose solve has ended stores its record and starts a successor on the freed core, until
 * none is left or Cancel was called. Counters, records and launches are guarded by FLock, while
 * the callbacks run outside it, so that they can call the counter methods. Wait returns after
 * OnFinished has come back.
 */
#include "optimisation/sourcepower/SourcePowerSolver.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "optimisation/constrained/ConstrainedOptimiser.h"

namespace telvo {

// ObjectiveFunction is dereferenced here and must not be null.
void SolveTRConProblem(const TTRConProblem& P, TStateRec& Rec) {
  const constrained::Tstate State = constrained::minimizeTrustRegionConstr(
      *P.ObjectiveFunction, P.x0, P.EQConstraint, P.INEQConstraint, P.xtol, P.gtol, P.barrier_tol,
      P.maxIter, P.Init_constraint_penalty, P.Init_TR_radius, P.Init_barrier_param,
      P.Init_barrier_tol, P.FactMethod);
  Rec.niter = State.niter;
  Rec.nfev = State.nfev;
  Rec.fmin = State.fun;
  Rec.termination_message = State.termination_message;
  Rec.x.assign(State.x.data(), State.x.data() + State.x.size());
  Rec.Solved = true;
}

// Halves round to the even number in the default rounding mode: 1 of 8 gives 12, 3 of 8 gives 38.
int32_t SolvedPercent(int32_t Solved, int32_t Max) {
  if (Max <= 0) return 0;
  const double P = std::nearbyint(100.0 * Solved / Max);
  return static_cast<int32_t>(std::clamp(P, 0.0, 100.0));
}

TTRConSolverBatch::~TTRConSolverBatch() {
  Cancel();
  Wait();
  for (auto& T : FThreads)
    if (T.joinable()) T.join();
}

// Keeps a bare pointer to the caller's elements, so the vector must stay alive and unchanged until
// the run has ended.
void TTRConSolverBatch::Run(const std::vector<TTRConProblem>& Problems, int32_t NCores) {
  const TTRConProblem* Data = Problems.data();
  Run(
      static_cast<int32_t>(Problems.size()),
      [Data](int32_t k, TStateRec& Rec) { SolveTRConProblem(Data[k], Rec); }, NCores);
}

void TTRConSolverBatch::Run(int32_t MaxProblemNo, TSolveFunction Solve, int32_t NCores) {
  int32_t Launched = 0;
  {
    std::lock_guard Lock(FLock);
    if (FNotFinished) return;  // one run per batch at a time
    for (auto& T : FThreads)
      if (T.joinable()) T.join();
    FSolve = std::move(Solve);
    FMaxProblemNo = std::max(MaxProblemNo, 0);
    FStateRecs.assign(static_cast<size_t>(FMaxProblemNo), TStateRec{});
    FThreads.clear();
    FThreads.resize(static_cast<size_t>(FMaxProblemNo));
    FNCores = NCores > 0 ? NCores
                         : std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
    FQuit = false;
    FLaunched = FSolved = FRunning = FMaxRunning = 0;
    // An empty run counts as finished at once: Wait does not block and OnFinished is not called.
    FNotFinished = FMaxProblemNo > 0;
    while (FLaunched < FMaxProblemNo && FLaunched < FNCores) LaunchNextProblem();
    Launched = FLaunched;
  }
  if (Launched > 0 && OnLaunched) OnLaunched(Launched);
}

// The caller must hold FLock.
void TTRConSolverBatch::LaunchNextProblem() {
  const int32_t k = FLaunched;
  ++FRunning;
  FMaxRunning = std::max(FMaxRunning, FRunning);
  FLaunched = k + 1;
  FThreads[static_cast<size_t>(k)] = std::thread([this, k] { Worker(k); });
}

void TTRConSolverBatch::Worker(int32_t k) {
  TStateRec Rec;
  bool Solved = false;
  try {
    FSolve(k, Rec);
    Solved = true;
  } catch (const std::exception& E) {
    // A solve that throws may have filled the record in part, so the record starts anew.
    Rec = TStateRec{};
    Rec.ErrorText = E.what();
  } catch (...) {
    Rec = TStateRec{};
    Rec.ErrorText = "unknown error";
  }
  Rec.Solved = Solved;
  int32_t SolvedNo = 0, Launched = 0;
  bool Last = false;
  {
    std::lock_guard Lock(FLock);
    FStateRecs[static_cast<size_t>(k)] = std::move(Rec);
    if (Solved) SolvedNo = ++FSolved;
    --FRunning;  // this solve is over: its successor takes its core
    if (FLaunched < FMaxProblemNo && !FQuit) {
      LaunchNextProblem();
      Launched = FLaunched;
    }
    // The count is 0 only when no successor was started, so exactly one worker ends the run.
    Last = FRunning == 0;
  }
  if (SolvedNo > 0 && OnProblemSolved) OnProblemSolved(SolvedNo);
  if (Launched > 0 && OnLaunched) OnLaunched(Launched);
  if (!Last) return;
  // Runs before FNotFinished is cleared, so a Wait inside this callback would never return.
  if (OnFinished) OnFinished(FQuit.load());
  {
    std::lock_guard Lock(FLock);
    FNotFinished = false;
  }
  FEnded.notify_all();
}

// Solves already running go on to their end; the flag just stops further launches.
void TTRConSolverBatch::Cancel() { FQuit = true; }

void TTRConSolverBatch::Wait() {
  std::unique_lock Lock(FLock);
  FEnded.wait(Lock, [this] { return !FNotFinished; });
}

int32_t TTRConSolverBatch::LaunchedProblemNo() const {
  std::lock_guard Lock(FLock);
  return FLaunched;
}
int32_t TTRConSolverBatch::SolvedProblemNo() const {
  std::lock_guard Lock(FLock);
  return FSolved;
}
bool TTRConSolverBatch::NotFinished() const {
  std::lock_guard Lock(FLock);
  return FNotFinished;
}
int32_t TTRConSolverBatch::MaxRunning() const {
  std::lock_guard Lock(FLock);
  return FMaxRunning;
}

}  // namespace telvo
