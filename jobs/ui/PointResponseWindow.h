#pragma once
// TPointRespForm: the window that shows the single-point response of one job from its result
// files, page by page: the parameters as octave-band bars, the parameter text, the decay curves
// (all bands, one band with its energy and intensity curves, build-up) with the intensity cursor
// and hedgehog shown in the reflection-path view beside the chart, the decay roses, the
// reflection density, the reflectogram of the early reflections with their direction roses, the
// 3-D reflection paths, the binaural impulse response, the dynamic diffusivity and Dietsch echo
// curves and the line and band spectra. Each page brings its own menu. The path view is one
// widget that moves between the pages that show it. The window prints chosen pages and exports
// the parameters, energy curves, early reflections and binaural response as text. What the
// pages show is computed in jobs/PointResponseView.h and jobs/PointResponsePages.h; the pages
// beyond the first ones live in PointResponseReflectogram.cpp, PointResponseCurvePages.cpp and
// PointResponsePrint.cpp.

#include <QMainWindow>
#include <QPointF>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "jobs/EarlyReflsDisplay.h"
#include "jobs/PointResponsePages.h"
#include "jobs/PointResponseView.h"

class QAction;
class QChart;
class QChartView;
class QHBoxLayout;
class QLabel;
class QLineSeries;
class QMenu;
class QPagedPaintDevice;
class QScatterSeries;
class QTabWidget;
class QTimer;
class QToolButton;
class QValueAxis;
class QVBoxLayout;

namespace telvo {

class T_3DReflectionPaths;
class TBarChart;
class TParametersMemo;
class TPolarRoseChart;
class TVolumeBars;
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

  // Runs a print dialog for a document titled Title: the device to print on, or nullptr when
  // the user cancelled. Asks which pages to print (captions, checked, enabled); False when
  // cancelled. Asks for the name of an export, proposing Proposed ("" cancels).
  using TPrintDialog = std::function<std::unique_ptr<QPagedPaintDevice>(QWidget* Parent, const QString& Title)>;
  using TPageSelection = std::function<bool(QWidget* Parent, const QStringList& Captions, std::vector<bool>& Checked,
                                            const std::vector<bool>& Enabled)>;
  using TSaveName = std::function<std::string(QWidget* Parent, const std::string& Proposed)>;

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
  // A click on point Index of decay series Series; FromChart: snapping to peaks applies. A click
  // on another chart's series (the reflection density) gives its point's time as PointX.
  void DecayCurvesChartClickSeries(int Series, int32_t Index, bool FromChart, std::optional<double> PointX = std::nullopt);
  void SharedDecayCurvesDisplayClick();
  void BuildHedgeHog();
  bool GetIntensityPointerVector(int32_t& Index, TPt3D& Vector, double& LevelDb);
  void ArrangeSharedPathView();
  QString DecayTitle() const;

  TViewParameterSet& ViewParameters() { return *View; }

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
  double DensityShortestSRTime = 0;  // ShortestSRTime when the density bars were placed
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

  // ---- reflectogram page ----
  void FillReflectogram();
  void FillReflectionRoses(bool ForceUnZoom);
  void ShowSelectedReflection();
  void ChangeReflectogramBand();
  // The reflectogram zoomed or scrolled to this window, and its zoom undone.
  void ReflectogramZoom(double XMin, double XMax, double YMin, double YMax);
  void ReflectogramUndoZoom();
  void ReflectogramBarClick(int Bar);
  void RoseClick(bool Azimuth, int Point);
  void BandBarClick(int Band0);
  void NextReflectogramBand();
  void PreviousReflectogramBand();
  // Steps the selection (one of the display object's Select... functions).
  void StepReflection(bool (TEarlyReflsForTeeChartDisplay::*Step)());
  void ToggleReflectogramRelativeTimeAxis();
  void ShowReflectionsIn3D(TReflectionMode Mode);
  void ToggleReflectogram3DGeometry();
  QString ReflectogramSubTitle() const;
  int32_t CurrentReflGramBand = 5;
  QWidget* ReflectogramPanel = nullptr;
  QChartView* ReflectogramChart = nullptr;
  TVolumeBars* ReflectogramSeries = nullptr;
  QScatterSeries* ReflectogramPointSeries = nullptr;
  TPolarRoseChart* AzimuthChart = nullptr;
  TPolarRoseChart* ElevationChart = nullptr;
  TBarChart* FrequencyChart = nullptr;
  QToolButton* ReflToggleButton = nullptr;
  QAction* ReflRelativeTimeAxisItem = nullptr;
  QAction* ReflToggle3DGeometryItem = nullptr;
  QValueAxis* ReflAxisX = nullptr;
  QValueAxis* ReflAxisY = nullptr;

  // ---- decay roses page ----
  void LoadDecayRoses();
  void DecayRoseLegendClick(int Series, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);
  int32_t DecayRosesSmoothResolutionIndex = 1;
  int32_t CurrentDecayRoseBand = 5;
  TPolarRoseChart* DecayAzimuthChart = nullptr;
  TPolarRoseChart* DecayElevationChart = nullptr;

  // ---- reflection density, Dietsch and diffusivity pages ----
  void LoadReflectionDensity();
  void LoadDietschCurves();
  void LoadDiffusivityCurves();
  void ShowDiffusivityGrid();
  std::array<float, 8> DiffusionNonLinaretyParameter{};
  TBarChart* DensityChart = nullptr;
  QChartView* DietschChart = nullptr;
  QChartView* DynamicDiffusionCurveChart = nullptr;
  QAction* AbscissaInDbItem = nullptr;
  QAction* DiffusionInPercentItem = nullptr;
  TDiffusivityCurves Diffusivity;

  // ---- spectrum pages ----
  void LoadSpectrum();
  void ToggleBandWidth(bool Up);
  void ToggleLogarithmicFrequencyAxis();
  TSubOctaveBands CurrentSubBand = subBands48;
  QChartView* LineSpectrumChart = nullptr;
  TBarChart* BandSpectrumChart = nullptr;
  QAction* LogarithmicFrequencyItem = nullptr;

  // ---- binaural page ----
  void LoadBRIR();
  bool BRIRIsLoaded = false;
  QChartView* BRIR_L_Chart = nullptr;
  QChartView* BRIR_R_Chart = nullptr;

  // ---- printing and text exports ----
  // Prints the chosen pages; False when nothing was printed.
  bool WMPrintForm();
  void ASCIIoutput1Click();  // the binaural response
  enum class TExport { Parameters, EnergyCurves, EarlyReflections };
  void ASCIIoutputClick(TExport Kind);
  bool IsPrinting = false;
  TPrintDialog PrintDialog;
  TPageSelection PageSelection;
  TSaveName SaveName;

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
  void BuildReflectogramPage();
  void BuildCurvePages();
  void CreateCurvePageMenus();
  void CreateReflectogramMenu();
  void PrintPage(int Box, QPainter& P, const QRect& Area);
  void ReportReadError(const std::string& Text);
  bool AskOverwrite(const std::string& FileName) const;
  void Announce(const std::string& FileName) const;
  void CopyBRIRAxes(QChartView* From, QChartView* To);
  bool FCopyingAxes = false;
  bool FFillingReflectogram = false;
  QPointF FReflPress;
  QHBoxLayout* ReflLayout = nullptr;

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
