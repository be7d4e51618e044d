#pragma once
// The "Genetic material optimizer": the checked jobs, the settings of the genetic algorithm, the
// material table (starting coefficients, search ranges, bands to fit, best and current values)
// and the charts of the error per generation, the original and best fitness per band and the
// seconds since each band last improved. Start runs a fitting pass after pass: each pass runs on
// a worker and reports back through a queued call, which starts the next one; Stop cancels the
// pass in work. Closing after a fitting offers to write the table into the room's material file.

#include <QStringList>
#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "optimisation/fitting/GeneticMaterialFit.h"
#include "optimisation/fitting/GeneticMaterialTable.h"
#include "optimisation/fitting/MultipleJobStudy.h"
#include "optimisation/ui/StudyWorker.h"

class QBarSet;
class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QTableWidget;
class QValueAxis;

namespace telvo {

// What the main window does for the window: the bracket of its run (PrepareRun may refuse).
struct TGeneticMaterialsHooks {
  std::function<bool()> PrepareRun;
  std::function<void()> AfterRun;
};

class TTestGeneticMaterialsMultipleJobsForm : public QWidget {
  Q_OBJECT
 public:
  explicit TTestGeneticMaterialsMultipleJobsForm(TGeneticMaterialsHooks Hooks,
                                                 QWidget* Parent = nullptr);
  ~TTestGeneticMaterialsMultipleJobsForm() override;

  // The start and stop button.
  void CalculateButtonClick();
  void RestoreCoefficientsButtonClick();
  void CopyRangeButtonClick();
  void ErrorMethodRadioGroupClick();

  bool RunPrepared() const { return FRunPrepared; }
  bool CalculationInProgress() const { return FCalculationInProgress; }
  bool PassInWork() const { return FWorker.Busy(); }
  int32_t PassesDone() const { return FPassesDone; }
  const TGeneticMaterialTable& Table() const { return FTable; }
  TGeneticMaterialFit& Fit() { return FFit; }

  QListWidget* JobCheckListBox = nullptr;
  QPushButton* CalculateSpeedButton = nullptr;
  QComboBox* CrossOverMethodComboBox = nullptr;
  QComboBox* BandEvaluationComboBox = nullptr;
  QComboBox* cbSelectionMethod = nullptr;
  QComboBox* IndividualsPerMaterialComboBox = nullptr;
  QComboBox* TotalMinimumIndividualsComboBox = nullptr;
  QDoubleSpinBox* Crossover_ProbabilityAdvSpinEdit = nullptr;
  QDoubleSpinBox* Inversion_ProbabilityAdvSpinEdit = nullptr;
  QDoubleSpinBox* Mutation_ProbabilityAdvSpinEdit = nullptr;
  QDoubleSpinBox* ElitistPercentAdvSpinEdit = nullptr;
  QSpinBox* SeedSpinEdit = nullptr;
  QWidget* ErrorMethodRadioGroup = nullptr;
  QRadioButton* MeasurementsRadio = nullptr;
  QRadioButton* TargetsRadio = nullptr;
  QLineEdit* NewMaterialDescriptionAdvEdit = nullptr;
  QPushButton* CopyRangeButton = nullptr;
  QPushButton* UpdateFitnBtn = nullptr;
  QPushButton* RestoreCoefficientsButton = nullptr;
  QTableWidget* MatTable = nullptr;
  std::array<QCheckBox*, 9> BandCheckBoxes{};
  QChartView* ErrorChart = nullptr;
  std::array<QLineSeries*, 9> ErrorSeries{};
  QChartView* BestFitnessChart = nullptr;
  QBarSet* OrigFitnessSet = nullptr;
  QBarSet* BestFitnessSet = nullptr;
  QChartView* LastErrorUpdateChart = nullptr;
  QBarSet* SecondsSet = nullptr;
  QChartView* AbsorptionRangechart = nullptr;
  QCheckBox* AutoScaleCheckBox = nullptr;
  QProgressBar* ProgressBar = nullptr;
  std::array<QLabel*, 5> StatusPanels{};

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildWindow();
  void FillJobList();
  void ShowTable();
  // The range chart of a row, with the search range being typed when there is one.
  void ShowMaterialRange(int Row, std::optional<int> TypedRange = std::nullopt);
  void MatTableResize();
  void SetSettingsEnabled(bool Enabled);
  void StartFitting();
  void StopFitting();
  // The study's steps: tracing on a worker, then pass after pass.
  void RunOnWorker(std::function<void()> Work, std::function<void()> Done);
  void TracingDone(bool Ok, const std::string& Error);
  void StudyNextJob();
  void PassDone(TPassStatus Status, const TPassResult& Result, const std::string& Error);
  void ShowPass();
  void ShowPointLabels();
  void ShowStatus(const QString& Stage, const QString& Counts, const QString& Step);
  // The rays of the generation read so far, their total and the time left (every 0.75 s).
  void ShowRayProgress();
  // While the rays that are missing are traced: the rays traced, the job, the time left.
  void ShowTraceProgress();
  void CountGenerationRays();

  TGeneticMaterialsHooks FHooks;
  TGeneticMaterialTable FTable;
  TGeneticMaterialFit FFit{FTable};
  std::unique_ptr<TMultipleJobStudy> FStudy;
  TStudyWorker FWorker;
  bool FRunPrepared = false;
  bool FCalculationInProgress = false;
  bool FQuit = true;
  bool FHasBeenRunning = false;
  bool FTargetsExist = false;
  bool FCloseWhenIdle = false;
  int32_t FPassesDone = 0;
  int32_t FPointCount = 0;
  // The label of each point along the error chart: generation / individual.
  QStringList FPointLabels;
  int FLabelsWidth = 0;  // plot width the labels were thinned for
  int32_t FSelectedRow = 0;
  std::shared_ptr<std::atomic<int64_t>> FRaysRead = std::make_shared<std::atomic<int64_t>>(0);
  std::shared_ptr<std::atomic<int64_t>> FRaysTraced = std::make_shared<std::atomic<int64_t>>(0);
  bool FTracingRays = false;
  std::chrono::steady_clock::time_point FTraceStart;
  int64_t FTotalRaysInTrace = 0;
  std::chrono::steady_clock::time_point FStartTime;
  QTimer* FProgressTimer = nullptr;
  std::string FParameterText;
  int32_t FParametersInUse = 0;
};

}  // namespace telvo
