#pragma once
// T_3DGridView: the window that shows the grid response of one job. Its "Grid" page holds the
// colour map (T_3DGrid), its "Distribution graph" page the cumulative distribution of the map's
// parameter and band over the receivers, its "Fractiles and average" page seven fractiles and
// the average of one parameter per band. It loads a job's grid results (refusing a result file
// that does not fit the grid), steps between the jobs that have grid results, prints chosen
// pages and writes the text exports. Without a job it is the preview of the grid definition.

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gridmaps/GridReceiverPoints.h"
#include "gridmaps/GridStatistics.h"
#include "parameters/ParameterDerivation.h"

class QAbstractSeries;
class QAction;
class QPointF;
class QChart;
class QChartView;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;
class QPrinter;
class QRect;
class QTabWidget;

namespace telvo {

class T_3DGrid;
class TGridSurfacesList;
class TMapLayerSelection;
class TTelvoParametersDefinitions;
class TViewParameterSet;

class T_3DGridView : public QWidget {
  Q_OBJECT

 public:
  // A map needs room: the window opens at a size that shows the map and its colour scale, not
  // at the few pixels its controls alone would ask for.
  QSize sizeHint() const override;
  enum TPage : int { pgGrid, pgDistribution, pgFractiles };

  // Asks for the printer to print on (nullptr: cancelled); a PDF printer in tests.
  using TPrintDialog = std::function<std::unique_ptr<QPrinter>(QWidget* Parent)>;
  // Asks which boxes to print (captions, checked); empty or all unchecked: nothing.
  using TPageSelection =
      std::function<std::vector<bool>(const std::vector<std::string>& Boxes, const std::vector<bool>& Checked)>;
  // Asks for the name of a text export, proposing one; empty: cancelled.
  using TSaveName = std::function<std::string(const std::string& Proposed)>;

  explicit T_3DGridView(QWidget* Parent = nullptr);
  ~T_3DGridView() override;

  // Loads and shows the grid map of job JobNo; False (reported) when its results cannot be used.
  bool LoadGrid(int32_t JobNo, bool ComputeGridMESH);
  void ScaleData();
  void DrawDistribution();
  void DrawFractiles();
  // The preview of a grid definition (no job): the receivers List lays, of group Group (0: all).
  void PreviewGrid(int32_t Group, const TGridSurfacesList& List);
  // Ends the preview: the view shows the room alone.
  void KillGrid();
  // Marks the surface (internal number; -1: none) in the view.
  void HighlightSurface(int32_t Surface);
  // Job stepping: Step +1 or -1.
  void StepJob(int32_t Step);
  // Printing with the page choice ("Select pages to print").
  void WMPrintForm();
  void WMJobFilesErased(int32_t JobNo);
  // The three text exports; False when nothing was written.
  bool ExportAllReceivers();
  bool ExportDistribution();
  bool ExportFractiles();
  // "Assign average SPL to background noise in room setup".
  void AssignAverageSPL();
  void DisableLayers();
  // "Modelling options" (the view's corner coordinates): offered only by the grid definition's
  // preview; a job hides it.
  void EnableModellingOptions(bool Value);
  // The chart of the page as a picture, through the set-up's graphics exchange.
  void CopyChart(QChartView* Chart);
  // The distribution chart with its foot lines under it, on white: what is copied and printed.
  QImage DistributionPicture() const;
  void PaintDistribution(QPainter& Painter, const QRect& Target) const;
  int DistributionFootHeight(int Width) const;
  static constexpr int FootMargin = 6;
  // The read-outs of a click into the distribution curve and into a fractile series.
  // At: the click on the screen, where the read-out opens.
  void DistributionClicked(const QPointF& Point, std::optional<QPoint> At = std::nullopt);
  void FractileClicked(const QString& SeriesTitle, const QPointF& Point, std::optional<QPoint> At = std::nullopt);
  void SetCurrentPage(int Page);
  int CurrentPage() const;
  QAction* Action(const QString& ObjectName) const;
  std::string Caption() const;

  T_3DGrid* _3DGrid = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QChartView* DistributionChart = nullptr;
  QChartView* FractileChart = nullptr;
  QLabel* DistributionFoot = nullptr;
  QWidget* DistributionBlock = nullptr;  // the chart with its foot: the upper half of the page
  QMenuBar* MenuBar = nullptr;

  int32_t JobNoDisplayed = 0;
  int32_t CurrentFractileParam = 0;
  int32_t DistributionGraphZoomOption = 1;
  int32_t ShowinteriorExteriorMode = 0;
  std::string FractileChartExtraCaption;
  // The distribution chart's title without its subtitle.
  std::string DistributionTitle;
  std::string FormName = "3D Grid";
  TParserResultsArr ParserResultsArr;
  std::vector<float> MinArr, MaxArr;
  TGridDistribution LastDistribution;
  TFractileTable LastFractiles;

  TPrintDialog PrintDialog;
  TPageSelection PageSelection;
  TSaveName SaveName;

 private:
  void BuildMenus();
  void EnableJobMenus(bool Value);
  void EnableResultPages(bool Value);
  void PageChanged();
  void UpdateCaption();
  // The charts' second title line: the job and the receivers shown.
  std::string ChartSubtitle() const;
  void SetChartTitle(QChart* Chart, const std::string& Title) const;
  bool AskOverwrite(const std::string& FileName) const;
  bool WriteExport(const std::string& Stem, const std::vector<std::string>& Lines);
  // A chart's size on its page, also when that page was never shown.
  QSize ChartSizeOnItsPage(const QChartView* Chart) const;
  static QPoint ScreenPointOf(QChartView* View, QAbstractSeries* Series, const QPointF& Value);
  static void ShowReadOut(const std::string& Text, std::optional<QPoint> At);

  std::unique_ptr<TTelvoParametersDefinitions> TelvoParametersDefinitions;
  std::unique_ptr<TViewParameterSet> ViewParameterSet;
  // The room's grid surfaces (the program's list, or one read from the room's file).
  std::unique_ptr<TGridSurfacesList> FOwnSurfaces;
  const TGridSurfacesList* FSurfaces = nullptr;
  std::unique_ptr<TGridReceiverPointList> GridReceiverPointList;
  std::unique_ptr<TMapLayerSelection> Layers;
  QMenu* GridMenu = nullptr;
  QMenu* DistributionGraphsMenu = nullptr;
  QMenu* FractileMenu = nullptr;
};

}  // namespace telvo
