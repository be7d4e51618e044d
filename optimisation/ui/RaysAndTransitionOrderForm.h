#pragma once
// The study of the error against measurements over ray counts and transition orders: the checked
// jobs, the test option (late rays or early rays varied), the range of orders, the band range
// averaged, and a chart with one line per order over the ray counts. Start runs pass after pass,
// each on a worker that reports back through a queued call; Stop keeps the study in the room's
// study file, from which the next start (or the next window) goes on. Closing gives the room
// set-up back as it was when the window opened.

#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "optimisation/fitting/RaysAndTransitionOrderStudy.h"
#include "optimisation/ui/StudyWorker.h"

class QAction;
class QBarCategoryAxis;
class QChartView;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineSeries;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QValueAxis;

namespace telvo {

struct TRaysStudyHooks {
  // The bracket of the main window's runs (PrepareRun may refuse).
  std::function<bool()> PrepareRun;
  std::function<void()> AfterRun;
  // In place of tracing and responses (tests): one pass with the room set-up as the study set
  // it, on the worker.
  std::function<TPassStatus(const TRaysAndTransitionOrderStudy& Study, TPassResult& Result, std::string& Error)>
      Pass;
};

class TTestRaysAndTransitionOrderMultipleJobsForm : public QWidget {
  Q_OBJECT
 public:
  explicit TTestRaysAndTransitionOrderMultipleJobsForm(TRaysStudyHooks Hooks, QWidget* Parent = nullptr);
  ~TTestRaysAndTransitionOrderMultipleJobsForm() override;

  // The start and stop button.
  void CalculateButtonClick();
  void CopytoClipboard1Click();

  bool RunPrepared() const { return FRunPrepared; }
  bool CalculationInProgress() const { return FCalculationInProgress; }
  bool PassInWork() const { return FWorker.Busy(); }
  int32_t PassesDone() const { return FPassesDone; }
  const TRaysAndTransitionOrderStudy& Study() const { return *FStudy; }
  // The chart's title and subtitle as plain texts.
  const std::string& ChartTitle() const { return FTitle; }
  const std::string& ChartSubtitle() const { return FSubtitle; }
  // The line of transition order k (nullptr outside the range).
  QLineSeries* OrderSeries(int32_t k) const;

  QListWidget* JobCheckListBox = nullptr;
  QPushButton* CalculateSpeedButton = nullptr;
  QGroupBox* TestOptionRadioGroup = nullptr;
  std::array<QRadioButton*, 2> TestOptionRadios{};
  QSpinBox* MinTOAdvSpinEdit = nullptr;
  QSpinBox* MaxTOAdvSpinEdit = nullptr;
  QSpinBox* LateRaysAdvSpinEdit = nullptr;
  QLabel* LateRaysLabel = nullptr;
  QComboBox* FirstFrequencyComboBox = nullptr;
  QComboBox* LastFrequencyComboBox = nullptr;
  QLabel* TransitionOrderLabel = nullptr;
  QLabel* NumberOfEarlyRaysLabel = nullptr;
  QLabel* NumberOfLateRaysLabel = nullptr;
  QWidget* BottomPanel = nullptr;
  QChartView* TO_RaysChart_Chart = nullptr;
  QAction* CopytoClipboard1 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  std::array<QLabel*, 5> StatusPanels{};

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void BuildWindow();
  void FillJobList();
  std::vector<int32_t> CheckedJobs() const;
  void SettingsToControls();
  void ControlsToSettings();
  void EnableStudySettings(bool On);
  void SettingsChangedClick();
  void TestOptionRadioGroupClick();
  void TransitionOrderSpinChange(bool MinimumChanged);
  void FirstFrequencyComboBoxChange();
  void LoadSavedStudy();
  void CreateOrderSeries();
  void AddPoint(const TRayStudyPoint& P);
  // The ray counts stand upright along the axis when they do not fit side by side.
  void FitRayLabels();
  void ShowChartTitle();
  void StartStudy();
  void StopStudy();
  // The pass chain: the study's set-up for the next pass, then tracing and responses (or the
  // stand-in) on the worker.
  void StartPass();
  void RunStep(std::function<void()> Work, std::function<void()> Done);
  void TracingDone(bool Ok, const std::string& Error);
  void PassDone(TPassStatus Status, const TPassResult& Result, const std::string& Error);
  void ChainEnded();
  void ShowRayProgress();
  // While the rays that are missing are traced: the rays traced, the job, the time left.
  void ShowTraceProgress();
  void ShowStatus(const QString& Stage, const QString& Counts, const QString& Step);

  TRaysStudyHooks FHooks;
  std::unique_ptr<TRaysAndTransitionOrderStudy> FStudy;
  TStudyWorker FWorker;
  bool FRunPrepared = false;
  bool FRespond2Settings = false;
  bool FCalculationInProgress = false;
  bool FQuit = true;
  bool FCloseWhenIdle = false;
  int32_t FPassesDone = 0;
  std::string FTitle, FSubtitle;
  std::vector<QLineSeries*> FSeries;  // orders minimum .. maximum
  QBarCategoryAxis* FRayAxis = nullptr;
  QValueAxis* FErrorAxis = nullptr;
  QTimer* FProgressTimer = nullptr;
  std::shared_ptr<std::atomic<int64_t>> FRaysTraced = std::make_shared<std::atomic<int64_t>>(0);
  bool FTracingRays = false;
  std::chrono::steady_clock::time_point FTraceStart;
};

}  // namespace telvo
