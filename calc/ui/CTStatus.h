#pragma once
// The status window of the tracing run: which source is traced, how many rays are done and lost,
// the estimated and remaining calculation time, the free disk space against the space the rest
// of the trace needs, and a button that cancels.
//
// The run works on a thread of its own; the window starts it and returns at once, turns its
// reports into queued calls on the window's thread, shows the first report at once and then
// keeps the display moving, and when the run is over shows its end (the full bar and a caption
// that says how it ended) and says so with TracingFinished (after showing the text of the first
// failing source, once). The window never waits for the
// run, except when it is destroyed while the run still goes: then it cancels and waits.

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace telvo {

class TTracingRun;

class TCTStatus1 : public QWidget {
  Q_OBJECT

 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  explicit TCTStatus1(QWidget* Parent = nullptr);
  ~TCTStatus1() override;

  // Starts tracing the sources that one job, or a list of jobs, still needs and returns at once.
  // TracingFinished follows, with True when every needed source was traced (or none needed it);
  // False when a source failed or the user cancelled. Ignored while a run goes.
  void TraceSources(int32_t AJobNo);
  void TraceSourcesForListOfJobs(const std::vector<int32_t>& ListOfJobs);

  // The progress display: BeginStatus when the run starts, the labels at the first report and
  // then at most every StatusShowInterval.
  void UpDateRayTimeAndDisk();
  void BeginStatus();
  // Centres the window on the screen, or in the main window's area when it is a child there, and
  // brings it to the front in its normal state.
  void BringToFront();
  // Every source stops after its rays in flight and leaves no file.
  void CancelTracing();

  bool WasCanceled = false;
  bool initStatus = true;
  bool ContinueFlag = true;
  bool FinishedFlag = true;  // the window may be freed
  std::chrono::steady_clock::time_point LastTime, StartTime;
  uint32_t RayDiskTimeModFactor = 1;
  int64_t TotalRaysInTrace = 0;
  int64_t CurrentRayNumber = 0;
  int64_t LostRays = 0;
  int32_t ThSou = 0;
  int32_t CurrSourceUserNo = 0;
  int32_t NumberOfSourcesToTrace = 0;
  // The run's threads (0: all); set before a run starts.
  int32_t MaxThreads = 0;
  // What the display takes as now (tests set a clock of their own).
  TClock Clock = [] { return std::chrono::steady_clock::now(); };

  QPushButton* CancelBtn = nullptr;
  QLabel* CurrentSourceInTrace = nullptr;
  QLabel* ThSourceInTrace = nullptr;
  QLabel* SourcesInTrace = nullptr;
  QLabel* RayNumberLAbel = nullptr;
  QLabel* ApproxRays = nullptr;
  QLabel* ListRaysLabel = nullptr;
  QLabel* EstCalcTimeLabel = nullptr;
  QLabel* RemCalcTimeLabel = nullptr;
  QLabel* FreeDisk = nullptr;
  QLabel* EstDiskReq = nullptr;
  QProgressBar* ProgressBar = nullptr;

 signals:
  void TracingFinished(bool Result);

 protected:
  // While the run goes, asks "Cancel ray tracing" and closes only once it is cancelled.
  void closeEvent(QCloseEvent* Event) override;

 private:
  void Start(const std::vector<int32_t>& ListOfJobs);
  void SourceStarted(int32_t SourceItemNo);
  void RaysTraced(int32_t Lost, int32_t Rays);
  void RunFinished(bool Result);
  void ShowProgress(std::chrono::steady_clock::time_point Now);

  bool FProgressShown = false;
  std::unique_ptr<TTracingRun> FRun;
  std::jthread FThread;
};

}  // namespace telvo
