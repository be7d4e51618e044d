#pragma once
// The progress window of the single-point run: which job (or, for one job, which source) is in
// work, how many rays are done, the estimated and remaining calculation time, and a button that
// cancels every calculation of the run.
//
// The run works on a thread of its own; the window starts it and returns at once, turns its
// reports into queued calls on the window's thread, says with JobFinished when a job's files are
// written and with RunFinished when the run is over (after showing its end and the first failure,
// once), then closes itself. A close request during the run is ignored.

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QCloseEvent;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace telvo {

class TSinglePointRun;

class TResponseStatusWindow : public QWidget {
  Q_OBJECT

 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  explicit TResponseStatusWindow(QWidget* Parent = nullptr);
  ~TResponseStatusWindow() override;

  // The jobs of the list that have a point receiver and no parameter file, in parallel.
  void DoSourcesForListOfJobs(const std::vector<int32_t>& ListOfJobs);
  // One job with its receiver and the source it faces.
  void DoSources(int32_t AJobNo, int32_t AReceiverNo, int32_t APointOfInterestNo);

  bool NotFinished = false;
  bool MultiJob = false;
  bool UserQuit = false;
  int64_t CurrentRayNumber = 0;
  int64_t TotalRaysInTrace = 0;
  int32_t FracSource = 0;
  std::chrono::steady_clock::time_point LastTime, StartTime;
  // The run's threads (0: all); set before a run starts.
  int32_t MaxThreads = 0;
  // What the display takes as now (tests set a clock of their own).
  TClock Clock = [] { return std::chrono::steady_clock::now(); };

  QPushButton* CancelBtn = nullptr;
  QGroupBox* SourceGroupBox = nullptr;
  QLabel* ProcerssingNoLabel = nullptr;
  QLabel* CurrentSourceInTrace = nullptr;
  QLabel* ThSourceInTrace = nullptr;
  QLabel* SourcesInTrace = nullptr;
  QLabel* RayNumberLAbel = nullptr;
  QLabel* TotalRays = nullptr;
  QLabel* EstCalcTimeLabel = nullptr;
  QLabel* RemCalcTimeLabel = nullptr;
  QProgressBar* ProgressBar = nullptr;

 signals:
  // A job's calculation ended with its files written.
  void JobFinished(int32_t JobNo);
  // The run is over: True unless it was cancelled or failed.
  void RunFinished(bool Result);

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void Start(bool Prepared);
  void JobStarted(int32_t JobNo);
  void SourceStarted(int32_t SourceItemNo);
  void RaysRead(int32_t Rays);
  void Finished(bool Result);

  std::unique_ptr<TSinglePointRun> FRun;
  std::jthread FThread;
};

}  // namespace telvo
