#pragma once
// TPointRespForm: the window that shows the single-point response of one job from its result
// files, page by page: the parameters as octave-band bars, the parameter text, the decay curves
// (all bands, one band with its energy and intensity curves, build-up) with the intensity cursor
// and hedgehog shown in the reflection-path view beside the chart, and the 3-D reflection paths.
// Each page brings its own menu. The path view is one widget that moves between the pages that
// show it. What the pages show is computed in jobs/PointResponseView.h.

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "jobs/EarlyReflsDisplay.h"
#include "jobs/PointResponseView.h"

class QAction;
class QChart;
class QChartView;
class QHBoxLayout;
class QLabel;
class QLineSeries;
class QMenu;
class QTabWidget;
class QTimer;
class QToolButton;
class QValueAxis;
class QVBoxLayout;

namespace telvo {

class T_3DReflectionPaths;
class TBarChart;
class TParametersMemo;
class TTelvoParametersDefinitions;
class TViewParameterSet;

class TPointRespForm : public QMainWindow {
  Q_OBJECT

 public:
  // The pages in their index order.
  enum TPage : int {
    pgParameterChart,
    pgPointParameters,
    pgDecayCurves,
    pgDecayRoses,
    pgReflectionDensity,
    pgReflectogram,
    pgReflectionPaths,
    pgBRIR,
    pgDDC,
    pgDietsch,
    pgLineSpectrum,
    pgSynthesizedSpectrum,
    PageCount
  };

  explicit TPointRespForm(QWidget* Parent = nullptr);
  ~TPointRespForm() override;

  // Shows job AJobNo; called once after creation.
  void LoadPointResponseData(int32_t AJobNo);
  // The job's result files are about to be erased: the window of that job closes.
  void JobFilesErased(int32_t JobNo);

  // ---- pages ----
  void SetParametersChart();
  void LoadDecayCurves();
  void SetPage(int Page);
  int ActivePage() const;
  bool PageShown(int Page) const;    // has a tab
  bool PageEnabled(int Page) const;  // built

  // ---- decay page ----
  // The chart's axes moved to this window (a zoom or scroll), and back to the loaded ranges.
  void DecayZoom(double XMin, double XMax, double YMin, double YMax);
  void DecayUndoZoom();
  // A click on point Index of decay series Series; FromChart: snapping to peaks applies.
  void DecayCurvesChartClickSeries(int Series, int32_t Index, bool FromChart);
  void SharedDecayCurvesDisplayClick();
  void BuildHedgeHog();
  bool GetIntensityPointerVector(int32_t& Index, TPt3D& Vector, double& LevelDb);
  void ArrangeSharedPathView();
  QString DecayTitle() const;

  // ---- state ----
  double LastHedgeHogUpdateTime = 0;
  int32_t DecayReduceIndex = 0;
  int32_t LengthDecayReduceModTable = 6;
  int32_t FirstValidIntensityIndex = 0;
  int32_t CurrentIntensityIndex = 0;
  float MaxIntensityValue = 0;
  TDecayCurveTypeInDisplay DecayCurveTypeInDisplay = TDecayCurveTypeInDisplay::dctAllFreq;
  std::vector<TPt3D> IntensityXYZ;
  std::vector<double> IntensityNorm;
  int32_t ShowinteriorExteriorMode = 0;
  int32_t CurrentGraphParam = 0;
  int32_t CurrentDecayCurveBand = 5;
  double ShortestSRTime = 0;
  int32_t JobNoDisplayed = 0;
  TDecayCurves DecayCurves;  // the curves as last loaded

  // ---- controls ----
  // The parameters' warnings (values that could not be derived), above the pages.
  QLabel* WarningLine = nullptr;
  QTabWidget* PageControl1 = nullptr;
  TBarChart* ParametersChart = nullptr;
  TParametersMemo* ParametersMemo = nullptr;
  QChartView* DecayCurvesChart = nullptr;
  QToolButton* DecayToggleButton = nullptr;
  T_3DReflectionPaths* _3DReflectionPaths = nullptr;
  QLineSeries* SelectedDecayVolumeSeries = nullptr;
  QTimer* HedgeHogUpdateTimer = nullptr;
  TEarlyReflsForTeeChartDisplay EarlyReflsForTeeChartDisplay;

  // Menus and the items that the pages read.
  std::array<QMenu*, PageCount> PageMenus{};
  QAction* MinMaxFromListItem = nullptr;
  QAction* RelativeTimeAxisItem = nullptr;
  QAction* Toggle3DGeometryItem = nullptr;
  QAction* PeakDetectionItem = nullptr;
  QAction* ShowHedgehogItem = nullptr;
  QAction* SmallStepsItem = nullptr;
  QAction* ProjectionItem = nullptr;
  QAction* ShowCoordinateSystemItem = nullptr;
  QAction* ShowImageSourcesItem = nullptr;
  std::array<QAction*, 3> ReflectionModeItems{};  // F7, F8, F9

  // Menu commands (public so that the tests drive them as the menus do).
  void NextParameter();
  void PreviousParameter();
  void NextFrequencyBand();
  void PreviousFrequencyBand();
  void ToggleDecayCurves();
  void ToggleRelativeTimeAxis();
  void IncreaseResolution();
  void DecreaseResolution();
  void SelectNextIntensityPeak();
  void SelectPreviousIntensityPeak();
  void SelectFirstIntensityPeak();
  void TogglePeakDetection();
  void ToggleShowHedgehog();
  void PlayImpulseResponse();
  void CopyChartToClipboard();

 protected:
  // A right click on the decay chart undoes its zoom.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateMenus();
  QMenu* AddPageMenu(TPage Page, const char* Title);
  void PageControl1Change(int Page);
  void LoadDecayChart();
  void FillDecayChart();
  void OnDecayAxesChanged();
  void HedgeHogTimerTick();
  void SetCursorSeries();
  double BlockSeconds() const;
  double BlockTime(int32_t Block) const;
  TDecayCurveInput DecayInput() const;
  void SetReflectionMode(TReflectionMode Mode);

  std::unique_ptr<TTelvoParametersDefinitions> Definitions;
  std::unique_ptr<TViewParameterSet> View;
  std::array<QWidget*, PageCount> Pages{};
  QHBoxLayout* DecayLayout = nullptr;
  QVBoxLayout* PathLayout = nullptr;
  QValueAxis* DecayAxisX = nullptr;
  QValueAxis* DecayAxisY = nullptr;
  bool FLoadingDecay = false;
};

}  // namespace telvo
