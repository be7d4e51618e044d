#pragma once
// "Global RT": runs and shows the global reverberation estimate of one source. While the estimate
// runs (on a worker) the energy-curve page shows the decay of the shown band, the eight latest
// curves in rotation; once derived, or when the source has a stored result, the window shows
// the estimated T30 and T20 per band as bars, the eight decay curves and the free-path histogram.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/estimate/GlobalEstimateResults.h"
#include "calc/estimate/GlobalEstimateRun.h"

class QAreaSeries;
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QComboBox;
class QLineSeries;
class QPagedPaintDevice;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTimer;
class QValueAxis;
class QBarCategoryAxis;

namespace telvo {

class TReportPrinter;

// What the main window does for the estimate: the bracket of its run (PrepareRun may refuse).
struct TGlobalEstimateHooks {
  std::function<bool()> PrepareRun;
  std::function<void()> AfterRun;
};

class TGlobalEstimateForm : public QWidget {
  Q_OBJECT

 public:
  explicit TGlobalEstimateForm(TGlobalEstimateHooks Hooks, QWidget* Parent = nullptr);
  ~TGlobalEstimateForm() override;

  // The commands.
  void ShowOrRun(bool ForceRun);
  void RunOrDeriveBitBtnClick();
  void SourceComboBox1Change(int Index);
  void NextFrequencyBand();
  void PreviousFrequencyBand();
  void Copytoclipboard1Click();
  void ASCIIoutput1Click();
  // The main window's print command: the chosen pages on a printer the user chooses.
  void PrintPages();
  // The pages chosen (energy curves, reverberation times, free paths) drawn on Printer.
  void PrintChartsOn(QPagedPaintDevice& Printer, const std::vector<bool>& Pages);
  void PrintChartsOn(TReportPrinter& Report, const std::vector<bool>& Pages);
  // A click on a bar of the reverberation times or on the free-path histogram at X (user unit).
  std::string RevTimesReadout(int Band, bool T30) const;
  std::string FreePathClick(double X) const;

  // The ASCII export's file dialog: the proposed full name in, the chosen one out (empty: none).
  std::function<std::string(const std::string& Proposed)> AskAsciiFileName;

  // What the window shows; for the window's handlers and for tests.
  bool PrePareIsOk = false, SourceIsOk = false, HasBeenActivated = false, Calculating = false;
  bool SourceHasChanged = false;
  TGlobalRTData GlobalRtData;
  TGlobalEstimateResult Stored;
  int32_t SumHistogramLength = 0;
  int32_t CurrentFrequencyBand = 5;
  int32_t CurrenctGraphForDisplay = 0;
  int32_t CurrentRay = 0;
  std::vector<bool> NullT30, NullT20;

  QComboBox* SourceComboBox1 = nullptr;
  QPushButton* RunOrDeriveBitBtn = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget *EnergyCurvesTabSheet = nullptr, *EstimatedRevTimesTabSheet = nullptr,
          *MFPTabSheet = nullptr;
  QChartView *RTCurvesChart = nullptr, *RevTimesChart = nullptr, *MFPChart = nullptr;
  std::vector<QLineSeries*> Curves;
  QBarSet *Series1 = nullptr, *Series2 = nullptr;
  QAreaSeries* Series3 = nullptr;
  QTimer* CloseTimer = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void FillSourceList();
  void ClearCurves();
  void AddRunningCurve(int32_t Ray, int32_t T20, const std::vector<float>& Curve);
  void RunFinished(TEstimateOutcome Outcome, const std::string& Error);
  void ShowStored();
  void SetResultPagesVisible(bool Visible);
  int32_t SourceIndex() const;
  int32_t SourceUserNumber() const;
  QChartView* ActiveChart() const;

  TGlobalEstimateHooks FHooks;
  std::unique_ptr<TGlobalEstimateRun> FRun;
  QValueAxis *FCurveTime = nullptr, *FCurveLevel = nullptr, *FFreePathX = nullptr,
             *FFreePathHits = nullptr;
  QBarCategoryAxis* FBands = nullptr;
  QBarSeries* FBars = nullptr;
  bool FAfterRunDone = false;
};

}  // namespace telvo
