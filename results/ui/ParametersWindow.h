#pragma once
// TParameters: the window that shows the results of one multi-point job on ten pages: a 3-D
// view of the room whose receivers can be picked (with the receiver check list and the receiver
// groups), the parameter notebook, the frequency and broad-band parameter bars, a parameter
// against distance, the statistics over the receivers, the spatial decay and STI curves, the
// noise control (each source's contribution at each receiver) and the comparison with measured
// values. It reloads whenever the receivers shown change, keeps the on/off state of the
// noise-control sources in the job's source-activity file and prints chosen pages.
//
// The computations live in results/ (ResultCharts, NoiseControl, ReceiverGroups); this window
// fills the charts from them.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/ViewParameterSet.h"

class QAction;
class QChartView;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPagedPaintDevice;
class QPushButton;
class QTabWidget;
class QValueAxis;

namespace telvo {

class T_3DClickableRec;
class TBarChart;
class TParametersMemo;
struct TComparisonTable;
struct TMeasuredCharts;

enum class TMeasuredGraph : uint8_t { measuredGraphBoth, measuredGraphReceiver, measuredGraphFrequency };

class TParameters : public QWidget {
  Q_OBJECT

 public:
  // The pages in index order.
  enum TPage : int {
    pg3D,
    pgNotebook,
    pgBars1,
    pgBars2,
    pgVersusDistance,
    pgStatistics,
    pgDL2,
    pgSTI,
    pgNoiseControl,
    pgMeasured,
    PageCount
  };

  // Runs a print dialog for a document titled Title: the device to print on, or nullptr when
  // the user cancelled.
  using TPrintDialog = std::function<std::unique_ptr<QPagedPaintDevice>(QWidget* Parent, const QString& Title)>;
  // Asks which of the boxes (captions, checked, enabled) to print; False when cancelled.
  struct TPrintChoice {
    QString Caption;
    bool Checked = false;
    bool Enabled = true;
  };
  using TPageSelection = std::function<bool(QWidget* Parent, std::vector<TPrintChoice>& Boxes)>;

  explicit TParameters(QWidget* Parent = nullptr);
  ~TParameters() override;

  // Loads the job and rebuilds every page; nothing when AJobNo <= 0 or the results are current.
  void LoadMultiPointParameters(int AJobNo, bool UserSelectedGroup);
  void PageControl1Change();
  // The messages the window handles.
  bool WMPrintForm();
  void WMJobFilesErased(int JobNo);
  void WMReceiverClicked(int ReceiverIndex);

  // Fill routines of the charts.
  void BuildParametersChart();
  void SetParametersChart3D();
  void BuildFrequencyIndependentChart();
  void UpdateParametersVersusDistanceChart();
  void BuildStatisticsChart();
  void UpdateDL2AndSTICharts();
  void UpdateSourceEnergyChart();
  void UpdateSourceSPLChart();
  void SetSourceSPLChart3D();

  // The page "Simulated versus Measured and Targets".
  void UpdateMeasuredCharts();
  void ArrangeMeasuredCharts();
  void ShowMeasuredFrequencyTable();
  void ShowMeasuredReceiverTable();
  // The other measured chart's value axis takes the range of this chart's (after a zoom, a scroll
  // or an undone zoom).
  void CopyAxisRange(QChartView* From);
  // A right click: the chart's zoom undone and its value axis back to the drawn range.
  void MeasuredUndoZoom(QChartView* Chart);
  // The parameter text file of the job: with Batch the job window's file, written without
  // dialog or question, else the file chosen in the save dialog. The name written; empty when
  // nothing was.
  std::string AsciiOutClick(bool Batch);
  // The spatial-decay curves of the curve set shown, and the noise control's levels per source.
  std::string ASCIIoutput3Click();
  std::string ASCIIoutputNoiseControlMenuItemClick();
  // The active page's charts as one picture (to the clipboard or a file, as the set-up says), or
  // the notebook's text.
  void Copytoclipboard1Click();
  // The 3-D view as a picture, as wide as the set-up's window width when one is set.
  void Copytoclipboard3Click();
  // The save dialog of the text exports (folder, proposed name): the chosen file, empty when
  // cancelled. Tests replace it.
  std::function<std::string(QWidget* Parent, const std::string& Folder, const std::string& Proposal)>
      AsciiSaveDialog;

  // Receivers and groups.
  void ReceiverGroupsRadioGroupClick();
  void ReceiversCheckListBoxClickCheck();
  void ReceiverGroupButtonClick(bool LinkToJob);
  void SelectReceiverGroup(int ItemIndex);

  // Noise control.
  void SetAllSources(int Mode);  // 1 on, 0 off, -1 inverted
  void SetSingleSourceMode(bool On);
  void SourceEnergySelectReceiver(int Step);
  // Switches source series s on or off as a click on its list line does.
  void ToggleSourceSeries(int SeriesIndex);

  QAction* Action(const QString& ObjectName) const;
  bool PageVisible(int Page) const;
  int CurrentPage() const;
  void SetCurrentPage(int Page);

  int JobNoDisplayed = 0;
  TPrintDialog PrintDialog;
  TPageSelection PageSelection;

  // Controls (public for the menus of the main window and for tests).
  // The parameters' warnings (values that could not be derived), above the pages.
  QLabel* WarningLine = nullptr;
  QTabWidget* PageControl1 = nullptr;
  T_3DClickableRec* _3DSourcesDefined = nullptr;
  QListWidget* ReceiversCheckListBox = nullptr;
  QListWidget* ReceiverGroupsRadioGroup = nullptr;
  QPushButton* ReceiverGroupButton = nullptr;
  QPushButton* ReceiverJobEqualGroupButton = nullptr;
  QWidget* ActivateReceiversPanel = nullptr;
  TParametersMemo* ParametersMemo = nullptr;
  QPushButton* ISOButton = nullptr;
  QPushButton* StatisticsWButton = nullptr;
  QPushButton* StatisticsFButton = nullptr;
  TBarChart* ParametersChart = nullptr;
  TBarChart* FrequencyIndependentChart = nullptr;
  QChartView* ParametersVersusDistanceChart = nullptr;
  QChartView* StatisticsChart = nullptr;
  QChartView* DL2Chart = nullptr;
  QChartView* STIChart = nullptr;
  QListWidget* SourceEnergyChartListBox = nullptr;
  TBarChart* SourceEnergyChart = nullptr;
  TBarChart* SourceSPLChart = nullptr;
  QChartView* MeasuredParameterAtAFrequencyChart = nullptr;
  QChartView* MeasuredParameterAtAReceiverChart = nullptr;

  // State the Parts name.
  int CurrentGraphParam = 0;
  int CurrentStatisticsChartParam = 0;
  int CurrentDL2ChartBand = 2;
  int CurrentParameterVersusDistanceParameter = 0;
  int CurrentMeasuredParameter = 0;
  int CurrentFrequencyIndependentParameter = 0;
  int CurrentMeasuredBand = 5;
  int CurrentMeasuredReceiver = 0;
  int CurrentParamReceiver = 1;
  int SourceEnergyReceiver = 1;
  int SourceCount = 0;
  TSourceEnergyArray SourceEnergyArray;
  std::vector<bool> KeepActiveSources;
  std::string ActiveReceiversString;
  TMeasuredGraph MeasuredGraph = TMeasuredGraph::measuredGraphBoth;
  bool MultiPointParameters_OK = false;
  bool HasBeenLoadedBefore = false;
  int AngleStep = 10, ZoomStep = 10, TranslateStep = 50;
  void SetSmallSteps(bool Value);

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildPages();
  void BuildMenus();
  void BuildMeasuredMenu();
  void MoveChartsOffMeasuredOff();
  static QValueAxis* MeasuredValueAxis(QChartView* Chart);
  void SetStatisticsSeriesForMode();
  // The save dialog of the text exports with the overwrite question; empty when nothing is to be
  // written.
  std::string ChooseExportFile(int JobDigits);
  void ShowComparisonTable(const TComparisonTable& Table, int Cols);
  QAction* AddAction(QMenu* Menu, const QString& Name, const QString& Caption, std::function<void()> Do,
                     bool Checkable = false);
  void ScrollNotebookTo(int Line);
  void UncheckReceiversAtSources();
  void CopyActiveReceiversTo3DView();
  bool MeasuredMode() const;
  const TNameUnitNDec* FrequencyParameter(int p) const;
  const TNameUnitNDec* CrossParameter(int c) const;
  void MoveBarChartView(TBarChart* Chart, int Move);
  void ShowClickMessage(const std::string& Text, QPoint GlobalPos);
  void LoadSourceEnergies();
  void SaveSourceActivity();
  std::vector<int32_t> SourceSeriesNumbers() const;
  std::string SelectedReceiverUserNumber(int HeldReceiver) const;

  std::unique_ptr<TTelvoParametersDefinitions> FDefinitions;
  std::unique_ptr<TViewParameterSet> FView;
  std::shared_ptr<const TMeasuredCharts> FMeasuredCharts;  // what the measured page shows
  bool FCopyingAxisRange = false;
  QMenuBar* FMenuBar = nullptr;
  std::vector<QMenu*> FPageMenus;
  std::vector<QWidget*> FPages;
  bool FSmallSteps = false;
  bool FSingleSourceMode = false;
  bool FInCheckHandler = false;
};

}  // namespace telvo
