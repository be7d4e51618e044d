#pragma once
// The progress windows of the multi-point and the grid responses of a job: rays read of all, the
// receivers started of all, the estimated and remaining calculation time, and a button that
// cancels. The window prepares the run on its own thread, computes it on a worker and returns at
// once; when the run is over it writes the job's result files (unless cancelled), shows a failure
// once, closes, and tells its owner with RunGridStep (multi-point) or RunNextJob (grid) whether
// the run completed. It never waits for the run, except when destroyed while the run still goes:
// then it cancels and waits.

#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/Records.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace telvo {

class TThreadedResponseRun;
struct TResponseOutcome;

class TNewThreadedResponseForm : public QWidget {
  Q_OBJECT

 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  ~TNewThreadedResponseForm() override;

  // Starts the job's run and returns at once. Ignored while a run goes.
  virtual void Runjob(int32_t AJobNo);
  // The user's cancel: running receivers stop at their next ray, no file is written.
  void CancelBtnClick();
  // The progress display: at once when the run starts, then at most every StatusShowInterval (a
  // timer calls it while the run goes).
  void UpdateProgress();

  int32_t JobNo = 0;
  int32_t MaxReceivers = 0;
  bool Quit = false;
  bool NotFinished = false;
  int64_t TotalRays2Do = 0;
  std::chrono::steady_clock::time_point LastTime, StartTime;
  // The run's threads (0: all); set before Runjob.
  int32_t NCores = 0;
  // What the display takes as now (tests set a clock of their own).
  TClock Clock = [] { return std::chrono::steady_clock::now(); };
  // The finished run, until the window goes (its result slots, for a caller that wants them).
  const TThreadedResponseRun* Run() const { return FRun.get(); }

  QPushButton* CancelBtn = nullptr;
  QLabel* EstCalcTimeLabel = nullptr;
  QLabel* RemCalcTimeLabel = nullptr;
  QLabel* RayNumberLAbel = nullptr;
  QLabel* TotalRays = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* ReceiverLabel = nullptr;
  QLabel* TotalReceiversLabel = nullptr;

 signals:
  // The run is over and the window closes: Completed is False when it was cancelled.
  void RunGridStep(bool Completed, int32_t JobNo);
  void RunNextJob(bool Completed, int32_t JobNo);

 protected:
  // Caption while it runs; Kind names the run in the caption of its end.
  TNewThreadedResponseForm(const QString& Caption, const QString& Kind, QWidget* Parent);
  // Reads the receivers of the job into the run; False with the outcome's text when it cannot.
  virtual bool PrepareRun(TThreadedResponseRun& ARun, TResponseOutcome& Outcome) = 0;
  // Tells the owner that the window is done.
  virtual void PostNextStep(bool Completed) = 0;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void RunFinished();
  void Finish(bool Completed);
  void ShowProgress(std::chrono::steady_clock::time_point Now);

  QString FCaption, FKind;
  std::unique_ptr<TThreadedResponseRun> FRun;
  std::atomic<int64_t> FCurrentRay{0};
  std::atomic<int32_t> FReceiversStarted{0};
  QTimer* FTimer = nullptr;
  bool FPosted = false;
  std::jthread FThread;
};

class TNewThreadedMultiResponseForm : public TNewThreadedResponseForm {
  Q_OBJECT
 public:
  explicit TNewThreadedMultiResponseForm(QWidget* Parent = nullptr);

 protected:
  bool PrepareRun(TThreadedResponseRun& ARun, TResponseOutcome& Outcome) override;
  void PostNextStep(bool Completed) override;
};

class TNewThreadedGridResponseForm : public TNewThreadedResponseForm {
  Q_OBJECT
 public:
  explicit TNewThreadedGridResponseForm(QWidget* Parent = nullptr);

  // The grid receiver points (relative positions). When the caller sets none before Runjob,
  // the run lays them over the room's grid surfaces for the job.
  std::vector<TSPt3D> GridReceiverPointList;

 protected:
  bool PrepareRun(TThreadedResponseRun& ARun, TResponseOutcome& Outcome) override;
  void PostNextStep(bool Completed) override;
};

}  // namespace telvo
