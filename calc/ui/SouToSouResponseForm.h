#pragma once
// The progress window of the source-to-source run, caption "3D Matrix calculation": rays read of
// all, pairs started of all, the estimated and remaining time, and a button that cancels. The
// window asks its owner for leave to run at creation (a refusal closes it), computes the pairs
// on a worker and returns at once; when the run is over it writes the room's matrix file
// (unless cancelled), tells its owner with SouToSouFinished and closes. A failed write is shown
// and the window stays until the user closes it. Closing is refused while pairs run; once it
// closes after leave was given, the owner is told that the run is over.

#include <QWidget>

#include <atomic>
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

class TSouToSouRun;

class TMultiThreadedSouToSouDirtyResponseForm : public QWidget {
  Q_OBJECT

 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  // What the owner does around the run: grant it (False refuses) and learn that it is over.
  struct TRunBracket {
    std::function<bool()> PrepareRun;
    std::function<void()> AfterRun;
  };

  explicit TMultiThreadedSouToSouDirtyResponseForm(TRunBracket ABracket = {},
                                                   QWidget* Parent = nullptr);
  ~TMultiThreadedSouToSouDirtyResponseForm() override;

  // Collects the sources taking part in AJobNo (AllSourcesJob: every point and array source)
  // and starts the run; returns at once. Ignored without leave or while a run goes.
  void Runjob(int32_t AJobNo);
  // The user's cancel: no new pair starts, running pairs stop at their next ray, no file.
  void CancelBtnClick();
  // Rays read by the pairs (main thread); the labels change at most once a second.
  void WMRaysTraced(int64_t Rays);

  std::vector<int32_t> ListOfSourceCounters;
  int32_t MaxSources = 0, MaxReceivers = 0;
  int32_t JobNo = 0;
  bool Quit = false;
  bool RunPrepared = false;
  bool NotFinished = false;
  int32_t NCores = 0;  // the run's threads (0: all); set before Runjob
  int64_t CurrentRay = 0, TotalRays2Do = 0;
  std::chrono::steady_clock::time_point StartTime, LastTime;
  // What the labels take as now (tests set a clock of their own).
  TClock Clock = [] { return std::chrono::steady_clock::now(); };
  // The run, until the window goes.
  const TSouToSouRun* Run() const { return FRun.get(); }

  QPushButton* CancelBtn = nullptr;
  QLabel* EstCalcTimeLabel = nullptr;
  QLabel* RemCalcTimeLabel = nullptr;
  QLabel* RayNumberLAbel = nullptr;
  QLabel* TotalRays = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* ReceiverLabel = nullptr;
  QLabel* TotalReceiversLabel = nullptr;

 signals:
  // The run is over (completed or cancelled); the matrix file exists when it completed.
  void SouToSouFinished();

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void ShowProgress(std::chrono::steady_clock::time_point Now);
  void RunFinished();

  TRunBracket FBracket;
  std::unique_ptr<TSouToSouRun> FRun;
  // What the workers report, taken up on the main thread.
  std::atomic<int64_t> FRaysPending{0};
  std::atomic<bool> FRaysPosted{false};
  std::atomic<int32_t> FPairsStarted{0};
  std::jthread FThread;
};

}  // namespace telvo
