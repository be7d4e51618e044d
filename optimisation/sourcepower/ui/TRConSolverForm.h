#pragma once
// The "Source power solver" window: runs a batch of constrained problems on worker threads (at
// most one per core), shows how many were launched and solved, and offers Cancel, which stops
// the launching of further problems. When every launched problem has ended it says so with
// SolverFinished (the records are still there to read) and then closes. It refuses to close while
// a problem runs.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "optimisation/sourcepower/SourcePowerSolver.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace telvo {

class TThreaded_TRConSolver : public QWidget {
  Q_OBJECT

 public:
  explicit TThreaded_TRConSolver(QWidget* Parent = nullptr);
  ~TThreaded_TRConSolver() override;

  // Starts the problems and returns at once; Solve(k, Rec) solves problem k on a worker thread.
  void run(int32_t MaxProblemNo, TTRConSolverBatch::TSolveFunction Solve);
  void CancelButtonClick();

  // The processors the batch may use (set before run; 0: all).
  int32_t NCores = 0;
  bool NotFinished() const { return FBatch->NotFinished(); }
  bool Quit() const { return FBatch->Quit(); }
  const TArrOfTStateRec& ArrOfStateRecs() const { return FBatch->ArrOfStateRecs(); }
  const TTRConSolverBatch& Batch() const { return *FBatch; }

  QLabel* launchedNoLabel = nullptr;
  QLabel* TotalLauncheLabel = nullptr;
  QLabel* SolvedNoLabel = nullptr;
  QLabel* TotalSolvedLabel = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

 signals:
  // Every launched problem has ended; Cancelled when the user cancelled.
  void SolverFinished(bool Cancelled);

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void ShowCounts();
  void Finished(bool Cancelled);

  std::unique_ptr<TTRConSolverBatch> FBatch;
  bool FRunning = false;
};

}  // namespace telvo
