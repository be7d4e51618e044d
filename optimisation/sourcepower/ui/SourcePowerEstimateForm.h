#pragma once
// The "Source power estimation" window. The user picks a job with active sources and measured
// levels and presses "Calculate": the window has the job's sources traced and its per-source
// receiver levels computed when they are missing, reads them, leaves out the sources and
// receivers without response, solves the eight band problems in the "Source power solver"
// window and shows the estimated powers with their margins and the measured against the
// predicted receiver levels. On closing after a calculation it offers to write the powers into
// the sources. Its second use, WriteAddedSimulSPLForGivenPowers, writes the levels the present
// powers give at every receiver as a measurement file, and the powers as a text file.
//
// It cannot close while a tracing, response or solver run that it started goes on; every end
// of a run gives the sources back the gain and EQ they had before it.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "optimisation/sourcepower/SourcePowerSession.h"

class QChart;
class QChartView;
class QCloseEvent;
class QComboBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QScatterSeries;
class QTabWidget;
class QAction;

namespace telvo {

class T_3DClickableSou;
class TCTStatus1;
class TErrorBars;
class TNewThreadedMultiResponseForm;
class TThreaded_TRConSolver;

class TSourcePowerEstimateForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSourcePowerEstimateForm(QWidget* Parent = nullptr);
  ~TSourcePowerEstimateForm() override;

  void CalculateButtonClick();
  void WriteAddedSimulSPLForGivenPowers(int32_t JobCounter);
  void ActivateJobsComboBoxOnChange();
  // The response run of the job ended (Completed False: cancelled).
  void RunGridStep(bool Completed, int32_t JobNo);
  // The solver window has ended all bands.
  void SolverFinished(bool Cancelled);
  // The room's files are released or erased: close without asking.
  void ReleaseFiles();
  void Arrange();
  // The main window's print command: this window has no printout.
  void PrintForm();

  void NextFreqBand(bool Forward);
  void NextReceiver(bool Forward);
  void NextSource(bool Forward);
  void AsciiOutClick();
  void CopyToClipboardClick();
  void ShowPage(int Index);

  // The main window's bracket of a run (PrepareRun may refuse).
  std::function<bool()> PrepareRun;
  std::function<void()> AfterRun;
  // Threads of the solver (0: all processors).
  int32_t NCores = 0;

  TSourcePowerSession Session;
  std::vector<TSpJobItem> JobItems;
  bool AfterRunPending = false, IsClosing = false, CalculationInProgress = false;
  bool SomethingComputed = false, IsComputingAddedSPLs = false, DoSensitivityAnalysis = false;
  int32_t JobNo = -1, JobNoComputed = -2, AddedSPLsJobNo = 0;
  double minYRangeForAutoScale = 2.0;
  int32_t FCurrentFreqBand = 5, FCurrentRCounter = 0, FCurrentSCounter = 0;

  QComboBox* ActiveJobsComboBox = nullptr;
  QPushButton* CalculateSpeedButton = nullptr;
  QTabWidget* AdvPageControl1 = nullptr;
  QMenuBar* MenuBar = nullptr;
  T_3DClickableSou* _3DSources = nullptr;
  QChartView *OneSourcechart = nullptr, *AllSourcesChart = nullptr;
  QChartView *OneReceiverchart = nullptr, *AllReceiversChart = nullptr;
  QMenu *AllReceiversOrSourcesMenu = nullptr, *OneReceiverMenu = nullptr;
  QMenu *OneSourceMenu = nullptr, *_3DSouRecViewMenu = nullptr;
  TErrorBars *AllSourcesBars = nullptr, *OneSourceBars = nullptr;
  QPointer<TThreaded_TRConSolver> Threaded_TRConSolver;

  // Tab pages, in order.
  enum TPage { pg3D, pgOneSource, pgAllSources, pgOneReceiver, pgAllReceivers };

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildMenus();
  QChartView* NewChart(const char* Bottom, const char* Left);
  void StartRuns();
  void TracingFinished(bool Result);
  void StartResponseOrRead();
  void EstimatePowersThreaded();
  void SetUpResultViews();
  void HideBlockedInView();
  void DrawPage(int Page);
  void DrawLevels(QChartView* View, const QString& Title, const std::vector<double>& X,
                  const std::vector<double>& Measured, const std::vector<double>& Predicted,
                  const QStringList& Labels);
  void DrawPowers(QChartView* View, TErrorBars* Bars, const QString& Title,
                  const std::vector<double>& X, const std::vector<double>& Estimate,
                  const std::vector<double>& Original, const std::vector<double>& Plus,
                  const std::vector<double>& Minus, const QStringList& Labels);
  void CloseForm();
  bool RunGoing() const;

  QPointer<TCTStatus1> FTracer;
  QPointer<TNewThreadedMultiResponseForm> FResponse;
};

}  // namespace telvo
