/*
 * Shows the receiver grid of a job as a 3D map, with one page for the cumulative distribution and
 * one for fractiles and averages per band, and exports, copies and prints them. LoadGrid finds the
 * receivers, reads the job's results and hands both to _3DGrid, which from then on holds the
 * current parameter, band and receiver group. DrawDistribution and DrawFractiles rebuild their
 * charts from that state and keep the numbers for the exports. Menu entries are looked up by
 * object name, so a name given in BuildMenus must match its uses elsewhere. Job 0 stands for a
 * grid still being defined, without result pages.
 */
#include "gridmaps/ui/GridView.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QChildEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "calc/Readpck.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/MathHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/GraphicsExport.h"
#include "gridmaps/GridJobResults.h"
#include "gridmaps/GridMesh.h"
#include "gridmaps/GridTextFiles.h"
#include "gridmaps/ui/GridMap.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ViewParameterSet.h"
#include "report/ui/PrinterCanvas.h"
#include "report/ui/ReportPrinter.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

// Colours of the seven fractile series, the average and the distribution curve.
const QColor SeriesColours[9] = {QColor(0, 0, 128), QColor(128, 128, 0), QColor(0, 128, 0),
                                 QColor(128, 0, 0), QColor(0, 0, 255),   QColor(255, 0, 0),
                                 QColor(128, 0, 128), QColor(0, 128, 128), QColor(255, 0, 0)};

// Name is what Action() searches for later. Qt toggles a checkable entry before it sends
// triggered, so F reads the new state with isChecked(). A setChecked() from code sends no
// triggered and therefore does not run F.
QAction* AddAction(QMenu* Menu, const QString& Text, const QString& Name, const std::function<void()>& F,
                   bool Checkable = false) {
  QAction* A = Menu->addAction(Text);
  A->setObjectName(Name);
  A->setCheckable(Checkable);
  QObject::connect(A, &QAction::triggered, Menu, [F] { F(); });
  return A;
}

// The distribution page: its one child, the chart with its foot lines, takes the upper half of
// the page (never less than the child needs); the lower half stays empty.
class TUpperHalfPage : public QWidget {
 public:
  using QWidget::QWidget;
  // The page has no layout of its own, so it has to pass on what its child needs.
  QSize minimumSizeHint() const override {
    auto* Child = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return Child ? Child->minimumSizeHint() : QSize();
  }

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    PlaceChild();
  }
  void childEvent(QChildEvent* Event) override {
    QWidget::childEvent(Event);
    // When ChildAdded arrives the child is still under construction, so only the event filter is
    // installed here. Placing it waits for ChildPolished, when its layout can be measured.
    if (Event->type() == QEvent::ChildAdded && Event->child()->isWidgetType()) Event->child()->installEventFilter(this);
    if (Event->type() == QEvent::ChildPolished) PlaceChild();
  }
  // A new foot text asks the child for another layout: the height it needs may have changed.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // The event is only watched: the base call lets it go on to the child, which still does its
    // own layout.
    if (Event->type() == QEvent::LayoutRequest && Watched->parent() == this) PlaceChild();
    return QWidget::eventFilter(Watched, Event);
  }

 private:
  void PlaceChild() {
    auto* Child = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!Child) return;
    // With a need of 330, a page 900 high gives the child 450, and a page 500 high gives it 330
    // instead of 250.
    Child->setGeometry(0, 0, width(), std::max(height() / 2, Needed(*Child)));
  }
  // What the child needs at this width: its parts' least heights, wrapped text as it wraps here.
  int Needed(const QWidget& Child) const {
    // The size hint does not know how often a text wraps at the present width, so the parts are
    // also added up one by one and the larger result counts.
    int Need = Child.minimumSizeHint().height();
    const QLayout* L = Child.layout();
    if (!L) return Need;
    const QMargins M = L->contentsMargins();
    const int Inner = width() - M.left() - M.right();
    int Sum = M.top() + M.bottom();
    int Parts = 0;
    for (int i = 0; i < L->count(); ++i) {
      const QWidget* W = L->itemAt(i)->widget();
      // Spacers and hidden parts take no share, nor do they bring a spacing with them.
      if (!W || W->isHidden()) continue;
      Sum += W->hasHeightForWidth() ? W->heightForWidth(Inner)
                                    : std::max(W->minimumHeight(), W->minimumSizeHint().height());
      // Spacing lies only between parts: two visible parts add it once.
      if (Parts++ > 0) Sum += L->spacing();
    }
    return std::max(Need, Sum);
  }
};

}  // namespace

// The order of the steps matters: the grid and the parameter sets come first, then the menus,
// whose marks are read from the grid, and last the calls that look menu entries up by name.
T_3DGridView::T_3DGridView(QWidget* Parent) : QWidget(Parent) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  MenuBar = new QMenuBar(this);
  Layout->setMenuBar(MenuBar);
  PageControl1 = new QTabWidget(this);
  KeepToShownTabs(PageControl1);
  Layout->addWidget(PageControl1);
  _3DGrid = new T_3DGrid(PageControl1);
  PageControl1->addTab(_3DGrid, "Grid");
  auto* DistPage = new TUpperHalfPage(PageControl1);
  DistributionBlock = new QWidget(DistPage);
  auto* BlockLayout = new QVBoxLayout(DistributionBlock);
  DistributionChart = new QChartView(new QChart(), DistributionBlock);
  // Half of a small window's page would leave the plot no room for its axis labels.
  DistributionChart->setMinimumHeight(260);
  DistributionFoot = new QLabel(DistributionBlock);
  // The foot's two long lines break where the window is narrower than they are.
  DistributionFoot->setWordWrap(true);
  BlockLayout->addWidget(DistributionChart, 1);
  BlockLayout->addWidget(DistributionFoot);
  PageControl1->addTab(DistPage, "Distribution graph");
  FractileChart = new QChartView(new QChart(), PageControl1);
  PageControl1->addTab(FractileChart, "Fractiles and average");
  // Connected after the pages are in: adding the first tab already changes the current index, at a
  // time when the menus do not exist yet.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageChanged(); });

  TelvoParametersDefinitions = std::make_unique<TTelvoParametersDefinitions>(
      TParamParserState::ppsViewCompact, TParametersDefinitions::RoomFileName());
  // Built on the definitions, so these must exist first. The grid gets plain pointers to both
  // objects, while this view keeps the ownership.
  ViewParameterSet = std::make_unique<TViewParameterSet>(*TelvoParametersDefinitions);
  _3DGrid->TelvoParametersDefinitions = TelvoParametersDefinitions.get();
  _3DGrid->ViewParameterSet = ViewParameterSet.get();
  // A function rather than a text, so the grid gets the caption as it is at the moment of asking.
  _3DGrid->OwnerCaption = [this] { return Caption(); };

  // The three dialogs are held as functions and can be replaced. WMPrintForm copes with an empty
  // PrintDialog or PageSelection, but SaveName is called without a test and must stay set.
  PrintDialog = [this](QWidget* P) {
    return RunReportPrintDialog(P, QString::fromStdString(ReportJobTitle(JobNoDisplayed)));
  };
  PageSelection = [this](const std::vector<std::string>& Boxes, const std::vector<bool>& Checked) {
    return AskPagesToPrint(this, Boxes, Checked);
  };
  SaveName = [this](const std::string& Proposed) {
    return GetSaveFileNameAskingNothing(this, "Save grid parameters as.....", Q(Proposed))
        .toStdString();
  };
  BuildMenus();
  // A new view starts without a job: the entries and pages that need one stay hidden until
  // LoadGrid shows them.
  EnableJobMenus(false);
  EnableResultPages(false);
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight);
  UpdateCaption();
}

// Defined here because the types behind the unique_ptr members must be complete where they are
// destroyed.
T_3DGridView::~T_3DGridView() = default;

// At least 760 by 540, each direction taken on its own.
QSize T_3DGridView::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(760, 540)); }

// Searches the menus at any depth and gives null for an unknown name. The callers here use the
// result without a test, so a renamed entry needs its lookups changed too.
QAction* T_3DGridView::Action(const QString& ObjectName) const { return findChild<QAction*>(ObjectName); }

// Builds the menus of all three pages once; only the grid's goes into the bar here, and
// PageChanged swaps them later. Entries that occur in two menus get different object names, such
// as NextParameter and DistNextParameter, because a lookup finds just one.
void T_3DGridView::BuildMenus() {
  GridMenu = new QMenu("3D_Grid", this);
  QMenu* Params = GridMenu->addMenu("Parameters");
  Params->menuAction()->setObjectName("ParametersMenu");
  AddAction(Params, "Next Parameter", "NextParameter", [this] { _3DGrid->IncParam(); DrawDistribution(); });
  AddAction(Params, "Previous Parameter", "PreviousParameter", [this] { _3DGrid->DecParam(); DrawDistribution(); });
  // The distribution also depends on the band but is not redrawn here: PageChanged does that when
  // its page is opened.
  AddAction(GridMenu, "Next frequency band", "NextBand", [this] { _3DGrid->IncFreq(); });
  AddAction(GridMenu, "Previous frequency band", "PreviousBand", [this] { _3DGrid->DecFreq(); });
  AddAction(GridMenu, "Optimize scale for selected Band", "OptimizeScale", [this] {
    _3DGrid->SetOptimizeScaleForBand(Action("OptimizeScale")->isChecked());
  }, true);
  // The title names the group and both charts are made from the active receivers, so all three
  // follow a change of group. The actions keep copies of this function, as the local one ends with
  // BuildMenus.
  const auto Group = [this](bool Next) {
    Next ? _3DGrid->IncReceiverGroup() : _3DGrid->DecReceiverGroup();
    UpdateCaption();
    DrawDistribution();
    DrawFractiles();
  };
  AddAction(GridMenu, "Next receiver group", "NextGroup", [Group] { Group(true); });
  AddAction(GridMenu, "Previous receiver group", "PreviousGroup", [Group] { Group(false); });
  AddAction(GridMenu, "ASCII output all grid parameters", "ASCIIAll", [this] { ExportAllReceivers(); });
  QMenu* Add = GridMenu->addMenu("Grid cursor (add point to...)");
  AddAction(Add, "as a receiver to the Receiver List", "AddReceiver", [this] { _3DGrid->AddReceiverToReceiverList(); });
  AddAction(Add, "as Point Source to the Source List", "AddPointSource",
            [this] { _3DGrid->AddPointSourceToSourceList(); });
  AddAction(Add, "as an Array Source to the Source List", "AddArraySource",
            [this] { _3DGrid->AddArraySourceToSourceList(); });
  for (const TMapViewCommand& O : MapViewCommands()) {
    // Copied out of the loop's entry, since the action runs long after the loop has ended.
    const TViewOperation Op = O.Op;
    AddAction(GridMenu, O.Text, QString(O.Text).remove(' '), [this, Op] {
      // A menu command has no mouse position, so the view changes about the middle of the map.
      _3DGrid->ChangeView(Op, _3DGrid->width() / 2, _3DGrid->height() / 2);
      _3DGrid->Repaint();
      UpdateCaption();
    });
  }
  AddAction(GridMenu, "Small steps", "SmallSteps", [this] { _3DGrid->SetSmallSteps(Action("SmallSteps")->isChecked()); }, true);
  AddAction(GridMenu, "Perspective", "Perspective", [this] {
    _3DGrid->SetProjection(Action("Perspective")->isChecked());
    _3DGrid->Repaint();
  }, true);
  AddAction(GridMenu, "Show coordinate system", "ShowCoordinates",
            [this] { _3DGrid->SetXYZ(Action("ShowCoordinates")->isChecked()); }, true);
  AddAction(GridMenu, "Draw geometry first", "DrawGeometryFirst",
            [this] { _3DGrid->SetDrawGeometryFirst(Action("DrawGeometryFirst")->isChecked()); }, true);
  AddAction(GridMenu, "Show sources", "ShowSources", [this] {
    _3DGrid->ChangeFDoDrawSources(Action("ShowSources")->isChecked());
    _3DGrid->Repaint();
  }, true);
  AddAction(GridMenu, "Lines in grid", "LinesInGrid", [this] { _3DGrid->SetSeperatedReceivers(Action("LinesInGrid")->isChecked()); }, true);
  GridMenu->addSeparator();
  AddMapViewListActions(GridMenu, _3DGrid, [this] { UpdateCaption(); });
  // The separator gets a name so that EnableModellingOptions can hide it together with its entry.
  GridMenu->addSeparator()->setObjectName("ModellingSeparator");
  AddAction(GridMenu, "Modelling options", "ModellingOptions",
            [this] { _3DGrid->SetShowCoords(Action("ModellingOptions")->isChecked()); }, true);
  AddAction(GridMenu, "Increase job number", "IncreaseJob", [this] { StepJob(1); });
  AddAction(GridMenu, "Decrease job number", "DecreaseJob", [this] { StepJob(-1); });
  AddAction(GridMenu, "Toggle Interior/Exterior", "ToggleInteriorExterior", [this] {
    // Steps through the four combinations of two flags: mode 0 gives true and true, 1 true and
    // false, 2 false and true, 3 false and false, then 0 again.
    ShowinteriorExteriorMode = (ShowinteriorExteriorMode + 1) % 4;
    _3DGrid->ShowInteriorExteriorModeAndRepaint(ShowinteriorExteriorMode < 2, ShowinteriorExteriorMode % 2 == 0);
  });
  AddAction(GridMenu, "Set Layers", "SetLayers", [this] {
    const bool On = Action("SetLayers")->isChecked();
    _3DGrid->SetUseLayersAndRepaint(On);
    On ? Layers->Open() : Layers->Close();
  }, true);
  AddAction(GridMenu, "Disable layers", "DisableLayers", [this] { DisableLayers(); });
  AddAction(GridMenu, "Interpolate grid", "InterpolateGrid", [this] {
    // The grid's state decides, not the mark that Qt has just toggled: the mark is set afterwards
    // from what the grid reports.
    _3DGrid->SetDrawInterpolatedGrid(!_3DGrid->DrawInterpolatedGrid());
    Action("InterpolateGrid")->setChecked(_3DGrid->DrawInterpolatedGrid());
  }, true);
  AddAction(GridMenu, "Copy to clipboard", "CopyMap", [this] { _3DGrid->MetaFileIt(); });
  AddAction(GridMenu, "Print", "Print", [this] { WMPrintForm(); });

  DistributionGraphsMenu = new QMenu("Distribution graph", this);
  AddAction(DistributionGraphsMenu, "Next Parameter", "DistNextParameter", [this] { _3DGrid->IncParam(); DrawDistribution(); });
  AddAction(DistributionGraphsMenu, "Previous Parameter", "DistPreviousParameter", [this] { _3DGrid->DecParam(); DrawDistribution(); });
  AddAction(DistributionGraphsMenu, "Next frequency band", "DistNextBand", [this] { _3DGrid->IncFreq(); DrawDistribution(); });
  AddAction(DistributionGraphsMenu, "Previous frequency band", "DistPreviousBand", [this] { _3DGrid->DecFreq(); DrawDistribution(); });
  AddAction(DistributionGraphsMenu, "Toggle default zoom area", "ToggleZoom", [this] {
    // Runs from 1 to 4 and round again: 1 % 4 + 1 is 2, and 4 % 4 + 1 is 1.
    DistributionGraphZoomOption = DistributionGraphZoomOption % 4 + 1;
    DrawDistribution();
  });
  AddAction(DistributionGraphsMenu, "Copy to Clipboard", "DistCopy", [this] { CopyChart(DistributionChart); });
  AddAction(DistributionGraphsMenu, "ASCII Output", "DistASCII", [this] { ExportDistribution(); });

  FractileMenu = new QMenu("Fractiles and average", this);
  // The fractile page steps its own parameter, apart from the one of the grid.
  const auto StepFractile = [this](int32_t Step) {
    const int32_t n = std::max(1, _3DGrid->ViewParameterCount());
    // Adding n before the second remainder keeps a step back from 0 in range: with n = 5, -1 % 5
    // is -1, and (-1 + 5) % 5 is 4. The lower bound of 1 on n avoids a division by zero.
    CurrentFractileParam = ((CurrentFractileParam + Step) % n + n) % n;
    DrawFractiles();
  };
  AddAction(FractileMenu, "Next Parameter", "FracNextParameter", [StepFractile] { StepFractile(1); });
  AddAction(FractileMenu, "Previous Parameter", "FracPreviousParameter", [StepFractile] { StepFractile(-1); });
  AddAction(FractileMenu, "Toggle all fractiles", "ToggleFractiles", [this] {
    const auto S = FractileChart->chart()->series();
    if (S.isEmpty()) return;
    // The first series decides for all, so a mixed state ends uniform. DrawFractiles carries the
    // visibility over to the series it makes anew.
    const bool Show = !S.first()->isVisible();
    for (auto* x : S) x->setVisible(Show);
  });
  AddAction(FractileMenu, "Assign average SPL to background noise in room setup", "AssignSPL",
            [this] { AssignAverageSPL(); });
  AddAction(FractileMenu, "Copy to Clipboard", "FracCopy", [this] { CopyChart(FractileChart); });
  AddAction(FractileMenu, "ASCII Output", "FracASCII", [this] { ExportFractiles(); });
  MenuBar->addMenu(GridMenu);
  // The marks start from the grid's own settings; setting them here runs none of the handlers.
  Action("InterpolateGrid")->setChecked(_3DGrid->DrawInterpolatedGrid());
  Action("SmallSteps")->setChecked(_3DGrid->GetSmallSteps());
  Action("Perspective")->setChecked(_3DGrid->GetProjection());
  Action("ShowSources")->setChecked(_3DGrid->DoDrawSources());
  Action("ShowCoordinates")->setChecked(_3DGrid->XYZ());
  Action("DrawGeometryFirst")->setChecked(_3DGrid->GetDrawGeometryFirst());
  Action("ModellingOptions")->setChecked(_3DGrid->GetShowCoords());
  // Needs the SetLayers entry and so comes after the menus. The handlers above that use Layers run
  // only when an entry is chosen, by which time it exists.
  Layers = std::make_unique<TMapLayerSelection>(this, Action("SetLayers"), _3DGrid);
  EnableModellingOptions(false);
}

void T_3DGridView::EnableModellingOptions(bool Value) {
  for (const char* Name : {"ModellingOptions", "ModellingSeparator"}) {
    Action(Name)->setEnabled(Value);
    Action(Name)->setVisible(Value);
  }
}

// ParametersMenu is also switched by EnableResultPages. LoadGrid calls that one later, so for job
// 0 the parameter entries end up hidden although this call has shown them.
void T_3DGridView::EnableJobMenus(bool Value) {
  for (const char* Name : {"SetLayers", "DisableLayers", "ToggleInteriorExterior", "ShowSources", "InterpolateGrid",
                           "ParametersMenu", "IncreaseJob", "DecreaseJob"}) {
    Action(Name)->setEnabled(Value);
    Action(Name)->setVisible(Value);
  }
}

// Switches everything that needs calculated results: the parameter entries and the two chart
// pages.
void T_3DGridView::EnableResultPages(bool Value) {
  Action("ParametersMenu")->setEnabled(Value);
  Action("ParametersMenu")->setVisible(Value);
  PageControl1->setTabEnabled(pgDistribution, Value);
  PageControl1->setTabVisible(pgDistribution, Value);
  PageControl1->setTabEnabled(pgFractiles, Value);
  PageControl1->setTabVisible(pgFractiles, Value);
}

int T_3DGridView::CurrentPage() const { return PageControl1->currentIndex(); }
void T_3DGridView::SetCurrentPage(int Page) { PageControl1->setCurrentIndex(Page); }

void T_3DGridView::PageChanged() {
  // Without receivers the menu bar stays as it is and no chart is drawn.
  if (_3DGrid->NumberOfReceivers == 0) return;
  // Only takes the menus out of the bar. They belong to this view and are put back when their page
  // is shown.
  MenuBar->clear();
  const int Page = CurrentPage();
  MenuBar->addMenu(Page == pgGrid ? GridMenu : Page == pgDistribution ? DistributionGraphsMenu : FractileMenu);
  // Drawn on opening, so that the chart takes in parameter, band or group changes made on another
  // page.
  if (Page == pgDistribution) DrawDistribution();
  if (Page == pgFractiles) DrawFractiles();
}

// For job 3 with group 0 the end reads " - Job 3 - all receivers."; a non-zero group is named
// instead if a surface list is there. Job 0 stops at " - define grid".
std::string T_3DGridView::Caption() const {
  std::string C = FormName + _3DGrid->GetAnglesCaption();
  if (JobNoDisplayed == 0) return C + " - define grid";
  C += " - Job " + std::to_string(JobNoDisplayed);
  if (_3DGrid->ReceiverGroup() != 0 && FSurfaces)
    return C + " - group: " + FSurfaces->GetGroupString(_3DGrid->ReceiverGroup());
  return C + " - all receivers.";
}

void T_3DGridView::UpdateCaption() { setWindowTitle(Q(Caption())); }

// Loads the grid and results of a job. ComputeGridMESH false keeps the mesh tables already in
// _3DGrid, as StepJob wants. Returns false, with the grid dropped, if the results cannot be read.
bool T_3DGridView::LoadGrid(int32_t JobNo, bool ComputeGridMESH) {
  EnableJobMenus(true);
  _3DGrid->SetDrawGrid(true);
  _3DGrid->ChangeJobNo(JobNo);
  JobNoDisplayed = _3DGrid->FJobNumber;
  if (JobNoDisplayed != 0) _3DGrid->StartInterpolatedDrawing();
  EnableModellingOptions(false);
  // Comes after EnableJobMenus, since both switch the parameter entries and the last call counts.
  EnableResultPages(JobNoDisplayed != 0);
  // The program's surface list is used where there is one; otherwise this view makes and owns a
  // list. FSurfaces itself is only a pointer to one of the two.
  if (telvo::GridSurfacesList != nullptr) {
    FSurfaces = telvo::GridSurfacesList;
  } else {
    FOwnSurfaces = std::make_unique<TGridSurfacesList>();
    FSurfaces = FOwnSurfaces.get();
  }
  GridReceiverPointList = std::make_unique<TGridReceiverPointList>();
  TConnectivityTable T4;
  TConnectivityTable8Neig T8;
  bool DirectSound = false;
  GridReceiverPointList->FindGridReceiversWithMesh(false, JobNo, *FSurfaces, DirectSound, T4, T8);
  CalcGridSurfaceSlopes(*FSurfaces);
  if (ComputeGridMESH) {
    // Set first and lowered by an exception: a failed mesh is noted in this flag, and the load
    // goes on with the receivers and their results.
    _3DGrid->isInterpolationGridOK = true;
    try {
      BuildGridMesh(*GridReceiverPointList, *FSurfaces, T8, _3DGrid->ReducedMESHTABLES,
                    _3DGrid->TABLESForDeacRecPP, _3DGrid->offendingSurfaceUserNo);
    } catch (const std::exception&) {
      _3DGrid->isInterpolationGridOK = false;
    }
  }
  // Freed only here because the mesh is built from T8. The catch above makes sure that a failed
  // mesh gets here too.
  FreeConnectivityTable(T4);
  FreeConnectivityTable8Neig(T8);
  TGridJobResults Results;
  std::string Error;
  if (!LoadGridJobResults(RoomFileNameOfKind(TFiles::GrdEx, JobNo), *ViewParameterSet, *GridReceiverPointList,
                          FSurfaces->Params, Results, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    // The menus and pages were already switched for a job with results, so a failed read has to
    // drop the grid and hide the result pages again.
    _3DGrid->KillGrid();
    EnableResultPages(false);
    UpdateCaption();
    return false;
  }
  ParserResultsArr = std::move(Results.Points);
  MinArr = std::move(Results.MinArr);
  MaxArr = std::move(Results.MaxArr);
  SetCurrentPage(pgGrid);
  _3DGrid->InitGridAndMeshGrid(0, FSurfaces, GridReceiverPointList.get(), ParserResultsArr, MinArr,
                               MaxArr);
  Action("InterpolateGrid")->setChecked(_3DGrid->DrawInterpolatedGrid());
  // Called directly because setting the page that is already shown sends no signal, and the menu
  // bar must be right in that case too. By now the grid has its receivers, which PageChanged asks
  // for.
  PageChanged();
  UpdateCaption();
  return true;
}

void T_3DGridView::ScaleData() { _3DGrid->ScaleData(); }

// Shows the receivers that List would give, for job 0 and without results: the three empty arrays
// stand for the values and their limits. The two messages do not end the preview; the grid is set
// up afterwards with whatever the new list holds.
void T_3DGridView::PreviewGrid(int32_t Group, const TGridSurfacesList& List) {
  _3DGrid->SetDrawGrid(true);
  _3DGrid->HighLightedSurface1(-1);
  // The grid lets go of its data while its former receiver list still exists; the next line
  // deletes that list.
  _3DGrid->FreeGrid(false);
  GridReceiverPointList = std::make_unique<TGridReceiverPointList>();
  bool DirectSound = false;
  const int32_t Found = GridReceiverPointList->FindGridReceivers(false, 0, List, DirectSound);
  if (Found > TGridReceiverPointList::MaxGridReceivers)
    ShowMessageDlg("Distance between receivers too small, too many receivers\r\nUnable to display.",
                   TMsgDlgType::mtError, mbOK);
  else if (GridReceiverPointList->Count() == 0)
    ShowMessageDlg("No receivers found, \r\n\r\n  - no selected surfaces \r\n  - or receiver distance too big.",
                   TMsgDlgType::mtError, mbOK);
  _3DGrid->InitGrid(Group, &List, GridReceiverPointList.get(), {}, {}, {});
  UpdateCaption();
}

void T_3DGridView::KillGrid() {
  _3DGrid->KillGrid();
  UpdateCaption();
}

void T_3DGridView::HighlightSurface(int32_t Surface) { _3DGrid->HighLightedSurface1(Surface); }

// Goes to the next job, up or down, that has a grid result file. Does nothing while a grid is
// being defined. Getting the present number back means there is no other such job, which is told
// by a beep.
void T_3DGridView::StepJob(int32_t Step) {
  if (JobNoDisplayed <= 0) return;
  const int32_t Next = NextJobWithGridResults(JobNoDisplayed, Step, [](int32_t j) {
    return FileOfKindExists(TFiles::GrdEx, j);
  });
  if (Next == JobNoDisplayed) {
    SignalBeep("Only One Job");
    return;
  }
  // Keeps the mesh tables, which is why LoadGrid below is told not to build them again.
  _3DGrid->FreeGridKeepMESHdata();
  _3DGrid->Initiallize();
  LoadGrid(Next, false);
}

// Rebuilds the chart from scratch for the grid's current parameter, band and group, and leaves the
// numbers in LastDistribution for ExportDistribution.
void T_3DGridView::DrawDistribution() {
  if (_3DGrid->NumberOfReceivers == 0) return;
  const int32_t Param = _3DGrid->CurrentParam();
  // A parameter that does not depend on frequency has its values under band 1.
  const int32_t Band = _3DGrid->IsFrequencyParameter(Param) ? _3DGrid->CurrentFreqBand() : 1;
  LastDistribution = MakeGridDistribution(ActiveValidValues(*_3DGrid, Param, Band));
  const TGridDistribution& D = LastDistribution;
  QChart* Chart = DistributionChart->chart();
  Chart->removeAllSeries();
  // removeAxis gives the axis back to the caller, so it has to be deleted here. The series need no
  // such step, as removeAllSeries deletes them.
  for (auto* A : Chart->axes()) {
    Chart->removeAxis(A);
    delete A;
  }
  auto* Curve = new QLineSeries();
  Curve->setColor(SeriesColours[8]);
  for (std::size_t i = 0; i < D.Values.size(); ++i) Curve->append(D.Values[i], D.Percent[i]);
  // The captured curve stays valid for as long as this can run: deleting the curve at the next
  // redraw also ends its connection.
  connect(Curve, &QLineSeries::clicked, this, [this, Curve](const QPointF& P) {
    DistributionClicked(P, ScreenPointOf(DistributionChart, Curve, P));
  });
  Chart->addSeries(Curve);
  auto* X = new QValueAxis();
  auto* Y = new QValueAxis();
  X->setTitleText(Q(_3DGrid->ParamString + " " + _3DGrid->UnitString + _3DGrid->FrequencyString()));
  Y->setTitleText("Percent");
  const TDistributionAxes A = DistributionAxes(D, DistributionGraphZoomOption);
  // Without valid values there are no limits to set, and the axes keep their default ranges.
  if (D.Available()) {
    X->setRange(A.ValueMin, A.ValueMax);
    Y->setRange(A.PercentMin, A.PercentMax);
  }
  // Steps of 5 %; where the chart is too low for their labels, steps of 10 or 25 (labels that
  // do not fit would be cut to dots).
  Y->setTickType(QValueAxis::TicksDynamic);
  Y->setTickAnchor(0);
  Y->setLabelFormat("%g");
  const auto FitSteps = [Y](const QRectF& Plot) {
    const double Label = QFontMetrics(Y->labelsFont()).height() + 4;
    // The height in pixels of 5 % on the axis. With 0 to 100 % on 200 pixels that is 10; a label
    // needing 17 does not fit, but 2 * 10 does, so the step is 10. On 120 pixels 2 * 6 is too
    // little as well and the step is 25. The tiny lower limit prevents a division by zero.
    const double Step5 = Plot.height() * 5 / std::max(1e-9, Y->max() - Y->min());
    Y->setTickInterval(Step5 >= Label ? 5 : 2 * Step5 >= Label ? 10 : 25);
  };
  // Tied to Y, so the connection ends when the next redraw deletes this axis.
  connect(Chart, &QChart::plotAreaChanged, Y, FitSteps);
  Chart->addAxis(X, Qt::AlignBottom);
  Chart->addAxis(Y, Qt::AlignLeft);
  // A rebuild at the same size changes no plot area: the new axis gets its steps from the
  // present one (before the chart was ever laid out, the area that comes then decides).
  FitSteps(Chart->plotArea());
  // A series can be attached only when it and the axis are both in the chart, hence after
  // addSeries and addAxis.
  Curve->attachAxis(X);
  Curve->attachAxis(Y);
  Chart->legend()->hide();
  std::string Title = "Cumulative distribution function";
  const auto n = static_cast<int32_t>(D.Values.size());
  // Receivers outside the active, valid values are missing from the curve; the title then says so,
  // as in "(95 of 100 receivers included)".
  if (n < _3DGrid->NumberOfReceivers)
    Title += " (" + std::to_string(n) + " of " + std::to_string(_3DGrid->NumberOfReceivers) + " receivers included)";
  // Kept without the subtitle for the read-out of a clicked point.
  DistributionTitle = Title;
  SetChartTitle(Chart, Title);
  std::string Foot;
  for (const std::string& L : DistributionFootLines(D, _3DGrid->NDecimals)) Foot += (Foot.empty() ? "" : "\n") + L;
  DistributionFoot->setText(Q(Foot));
}

// Rebuilds the chart with one line for each fractile and one for the average over the 8 bands, for
// this page's own parameter. LastFractiles keeps the numbers for ExportFractiles and
// AssignAverageSPL.
void T_3DGridView::DrawFractiles() {
  if (_3DGrid->NumberOfReceivers == 0 || !ViewParameterSet) return;
  const auto& Params = ViewParameterSet->ViewRoomAcouParameterArray;
  if (Params.empty()) return;
  // Keeps the index usable if the list of visible parameters is shorter than at the last draw.
  CurrentFractileParam = std::clamp<int32_t>(CurrentFractileParam, 0, static_cast<int32_t>(Params.size()) - 1);
  const TNameUnitNDec& P = Params[static_cast<std::size_t>(CurrentFractileParam)];
  LastFractiles = MakeFractileTable([&](int32_t b) { return ActiveValidValues(*_3DGrid, CurrentFractileParam, b); });
  const TFractileTable& T = LastFractiles;
  FractileChartExtraCaption = FractileExtraCaption(T, _3DGrid->NumberOfReceivers);
  QChart* Chart = FractileChart->chart();
  // The lines are made anew below, so which ones were hidden is noted first, by position.
  std::vector<bool> Visible;
  for (auto* S : Chart->series()) Visible.push_back(S->isVisible());
  Chart->removeAllSeries();
  for (auto* A : Chart->axes()) {
    Chart->removeAxis(A);
    delete A;
  }
  // The points lie at the band numbers; the axis names their bands.
  auto* X = new QCategoryAxis();
  for (int32_t b = 1; b <= 8; ++b) X->append(Q(GridBandLabels[static_cast<std::size_t>(b - 1)]), b);
  X->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  auto* Y = new QValueAxis();
  X->setTitleText("Frequency (Hertz)");
  X->setRange(1, 8);
  Y->setTitleText(Q(P.Name + (P._Unit.empty() ? "" : " (" + P._Unit + ")")));
  Chart->addAxis(X, Qt::AlignBottom);
  Chart->addAxis(Y, Qt::AlignLeft);
  // Runs one step past the percentages: that last step is the average, which takes the colour
  // after those of the fractiles.
  for (std::size_t k = 0; k <= GridFractilePercentages.size(); ++k) {
    auto* S = new QLineSeries();
    const bool Average = k == GridFractilePercentages.size();
    S->setName(Average ? "Avr." : QString::number(GridFractilePercentages[k]) + " %");
    QPen Pen(SeriesColours[k]);
    if (!Average && (k == 1 || k == 3 || k == 5)) Pen.setStyle(Qt::DotLine);
    S->setPen(Pen);
    for (int32_t b = 1; b <= 8; ++b) {
      const TBandFractiles& B = T.Bands[static_cast<std::size_t>(b - 1)];
      // A band without a value gets no point, and the line runs straight on: without band 4, band
      // 3 is joined to band 5.
      if (Average ? B.Average.has_value() : B.HasFractiles)
        S->append(b, Average ? *B.Average : B.X[k]);
    }
    Chart->addSeries(S);
    connect(S, &QLineSeries::clicked, this,
            [this, S](const QPointF& Pt) { FractileClicked(S->name(), Pt, ScreenPointOf(FractileChart, S, Pt)); });
    S->attachAxis(X);
    S->attachAxis(Y);
    // At the first draw nothing has been noted, and every line stays visible.
    if (k < Visible.size()) S->setVisible(Visible[k]);
  }
  if (T.AnyFractiles) {
    float Min = 0, Max = 1;
    FractileAxisRange(T, P, Min, Max);
    Y->setRange(Min, Max);
    // Labels on round values of the range, not on its fifths (0.57, 1.14, ...).
    float Lo = Min, Hi = Max, Step = 1;
    // Only Step is used: the axis keeps Min and Max, and the anchor at 0 puts the labels on
    // multiples of Step.
    NiceAxisRange(Lo, Hi, Step, 5);
    Y->setTickType(QValueAxis::TicksDynamic);
    Y->setTickAnchor(0);
    Y->setTickInterval(Step);
    Y->setLabelFormat("%g");
  }
  SetChartTitle(Chart, "Fractiles and average" + FractileChartExtraCaption);
  Chart->legend()->show();
}

// Unlike the window title, this leaves out the form name and the angles. It falls back to "all
// receivers" when there is no surface list to name the group.
std::string T_3DGridView::ChartSubtitle() const {
  const std::string Job = "Job " + std::to_string(JobNoDisplayed);
  if (_3DGrid->ReceiverGroup() == 0 || FSurfaces == nullptr) return Job + " - all receivers";
  return Job + " - group: " + FSurfaces->GetGroupString(_3DGrid->ReceiverGroup());
}

// The title is given as HTML, so both texts are escaped: a "<" or "&" in a group name would
// otherwise be read as markup.
void T_3DGridView::SetChartTitle(QChart* Chart, const std::string& Title) const {
  // The subtitle goes under the title in a 10-point font.
  Chart->setTitle("<center>" + Q(Title).toHtmlEscaped() + "<br><span style=\"font-size:10pt\">" +
                  Q(ChartSubtitle()).toHtmlEscaped() + "</span></center>");
}

// True when the file may be written: at once if it does not exist, otherwise only after a Yes.
bool T_3DGridView::AskOverwrite(const std::string& FileName) const {
  return !std::filesystem::exists(FileName) ||
         ShowMessageDlg(FileName + ", already exists...overwrite ?", TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

// The common way of the chart exports: ask for a name, confirm an overwrite, write, then offer the
// file in the editor. False means that nothing was asked for, the overwrite was declined or the
// write failed.
bool T_3DGridView::WriteExport(const std::string& Stem, const std::vector<std::string>& Lines) {
  const std::string Name = SaveName(ProposeGridExportName(Stem, JobNoDisplayed));
  if (Name.empty() || !AskOverwrite(Name)) return false;
  std::string Error;
  if (!SaveExportLines(Name, Lines, TTextEncoding::ASCII, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return false;
  }
  AskToShowFileInEditor(Name, Name + " has been created.", TMsgDlgType::mtInformation, 0, 0, 0, true);
  return true;
}

bool T_3DGridView::ExportAllReceivers() {
  const std::string Name = SaveName(ProposeGridExportName("AllGridReceiversForJob", JobNoDisplayed));
  if (Name.empty() || !AskOverwrite(Name)) return false;
  // The grid writes this file itself, so only the questions are the same as in WriteExport.
  return _3DGrid->WriteASCIIFileForAllGridReceiverReceivers(Name);
}

bool T_3DGridView::ExportDistribution() {
  // Drawn again first so that the exported numbers belong to the present parameter, band and
  // group, even if the page has not been open since they changed.
  DrawDistribution();
  const std::string Base = std::filesystem::path(RoomBaseName).filename().string();
  return WriteExport("DistributionGraphForJob",
                     DistributionExportLines(LastDistribution, Base, _3DGrid->ParamString, _3DGrid->UnitString,
                                             _3DGrid->FrequencyString(), static_cast<char>(SetupParameters.ASCIIseperator)));
}

bool T_3DGridView::ExportFractiles() {
  // Brings LastFractiles up to date before it is written out.
  DrawFractiles();
  if (!ViewParameterSet || ViewParameterSet->ViewRoomAcouParameterArray.empty()) return false;
  const TNameUnitNDec& P = ViewParameterSet->ViewRoomAcouParameterArray[static_cast<std::size_t>(CurrentFractileParam)];
  const std::string Base = std::filesystem::path(RoomBaseName).filename().string();
  return WriteExport("FractilesForJob", FractileExportLines(LastFractiles, Base, P.Name, P._Unit,
                                                            static_cast<char>(SetupParameters.ASCIIseperator)));
}

// Takes the average SPL per band of this grid as the room's background noise. Each question can
// still end it without a change to the set-up; only after the last one is the noise stored and
// saved.
void T_3DGridView::AssignAverageSPL() {
  const auto& Params = ViewParameterSet->ViewRoomAcouParameterArray;
  // Stays -1 when SPL is not among the visible parameters, and nothing can be assigned then.
  int32_t Spl = -1;
  for (std::size_t i = 0; i < Params.size(); ++i)
    if (Params[i].Name == "SPL") Spl = static_cast<int32_t>(i);
  if (Spl < 0) {
    ShowMessageDlg("SPL is not in the list of visible room acoustics parameters!\n\r  it needs to be activated in "
                   "the Define room acoustics parameters display.",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  // Switches the fractile chart to SPL, so that the averages asked about are on it and
  // LastFractiles holds them for the assignment below.
  CurrentFractileParam = Spl;
  DrawFractiles();
  if (ShowMessageDlg("Assign average background noise from this grid to room setup?", TMsgDlgType::mtConfirmation,
                     mbYesNo) != mrYes)
    return;
  SetOfTFiles Kinds;
  // The file kinds are picked by their position in TFiles, 37 to 61 without 51, so a change in the
  // order of that enumeration changes which files are meant.
  for (int K = 37; K <= 61; ++K)
    if (K != 51) Kinds.Include(static_cast<TFiles>(K));
  // The new noise makes every job's results stale: the number and size of the files go into the
  // question, and No leaves the set-up as it was.
  if (SourceList &&
      SourceList->ConfirmOverwriteCalcAndResultFiles(Kinds, 0, "The background noise of the room set-up changes.",
                                                     TconfOvrWriteFiles::confOnAnyChange) != mrYes)
    return;
  const std::array<float, 8> Noise = BackgroundNoiseFromAverages(LastFractiles);
  if (RoomSetup)
    for (int b = 1; b <= 8; ++b) RoomSetup->BackgroundNoise[b] = Noise[static_cast<std::size_t>(b - 1)];
  SaveRoomSetupFile();
}

void T_3DGridView::CopyChart(QChartView* Chart) {
  // The whole base name: a picture saved to a file is proposed in the room's folder.
  const std::string& Name = RoomBaseName;
  // The distribution's foot lines belong to its chart: they go with it.
  const bool WithFoot = Chart == DistributionChart;
  const QSize Size(Chart->width(), Chart->height() + (WithFoot ? DistributionFootHeight(Chart->width()) : 0));
  TExchangeGraphics G(Size.width(), Size.height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, Name, "", windowTitle().toStdString(), false);
  // Painting depends on G.Ok, but Finish is called in either case.
  if (G.Ok) {
    G.Canvas().fillRect(QRect(QPoint(0, 0), Size), Qt::white);
    if (WithFoot)
      PaintDistribution(G.Canvas(), QRect(QPoint(0, 0), Size));
    else
      PaintChart(Chart, G.Canvas(), QRect(QPoint(0, 0), Size));
  }
  G.Finish();
}

// The height of the foot text, wrapped to Width, with a margin above and below. An empty text
// takes no room at all. The 100000 is just a height that the wrapped text does not reach.
int T_3DGridView::DistributionFootHeight(int Width) const {
  if (DistributionFoot->text().isEmpty()) return 0;
  const QFontMetrics M(DistributionFoot->font());
  return M.boundingRect(QRect(0, 0, std::max(1, Width - 2 * FootMargin), 100000), Qt::TextWordWrap,
                        DistributionFoot->text())
             .height() +
         2 * FootMargin;
}

void T_3DGridView::PaintDistribution(QPainter& Painter, const QRect& Target) const {
  // The foot gets at most half of the target, so the chart always keeps the other half. Of a
  // target 300 high with a foot of 40, the chart gets 260.
  const int Foot = std::min(DistributionFootHeight(Target.width()), Target.height() / 2);
  Painter.fillRect(Target, Qt::white);
  PaintChart(DistributionChart, Painter, Target.adjusted(0, 0, 0, -Foot));
  if (Foot == 0) return;
  // The painter belongs to the caller, so its pen and font are put back afterwards.
  Painter.save();
  Painter.setPen(Qt::black);
  Painter.setFont(DistributionFoot->font());
  // QRect::bottom() is the last row inside, so one is added: for rows 0 to 299 and a foot of 40
  // the foot starts at 260, directly below the chart.
  Painter.drawText(QRect(Target.left() + FootMargin, Target.bottom() + 1 - Foot + FootMargin,
                         Target.width() - 2 * FootMargin, Foot - 2 * FootMargin),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, DistributionFoot->text());
  Painter.restore();
}

// The size at which a chart is drawn for printing. A chart that was laid out keeps its own; one
// smaller than 200 by 150 counts as never shown.
QSize T_3DGridView::ChartSizeOnItsPage(const QChartView* Chart) const {
  if (Chart->width() >= 200 && Chart->height() >= 150) return Chart->size();
  // A page that was never shown has not laid its chart out: the size it takes there (the
  // distribution the upper half of the page).
  const QWidget* Shown = PageControl1->currentWidget();
  const QSize Page = Shown ? Shown->size() : QSize();
  const int Height = Chart == DistributionChart ? Page.height() / 2 : Page.height();
  // With a page of 800 by 700 the distribution gets 800 by 350 and the fractiles 800 by 700. The
  // result is never below 600 by 300, even without a current page.
  return QSize(std::max(600, Page.width()), std::max(300, Height));
}

QImage T_3DGridView::DistributionPicture() const {
  const QSize Chart = ChartSizeOnItsPage(DistributionChart);
  const int W = Chart.width();
  // The foot's height is added to the chart's, and PaintDistribution takes it off again. The chart
  // so keeps its full size, as long as the foot is not higher than the chart.
  QImage Picture(W, Chart.height() + DistributionFootHeight(W), QImage::Format_RGB32);
  Picture.fill(Qt::white);
  QPainter P(&Picture);
  PaintDistribution(P, Picture.rect());
  return Picture;
}

void T_3DGridView::DistributionClicked(const QPointF& Point, std::optional<QPoint> At) {
  QChart* Chart = DistributionChart->chart();
  const auto Axes = Chart->axes(Qt::Horizontal);
  // The axis title already holds the parameter, its unit and the frequency, so the read-out takes
  // its text from there.
  const std::string Bottom = Axes.isEmpty() ? std::string() : Axes.first()->titleText().toStdString();
  ShowReadOut(DistributionClickText(DistributionTitle, Bottom, Point.x(), Point.y()), At);
}

void T_3DGridView::FractileClicked(const QString& SeriesTitle, const QPointF& Point, std::optional<QPoint> At) {
  const auto Axes = FractileChart->chart()->axes(Qt::Vertical);
  const std::string Left = Axes.isEmpty() ? std::string() : Axes.first()->titleText().toStdString();
  // A click on a line between two points goes to the nearer band: 3.4 gives band 3. The clamp
  // keeps the index into the labels valid at both ends of the axis.
  const int Band = std::clamp(static_cast<int>(std::lround(Point.x())), 1, 8);
  ShowReadOut(FractileClickText(SeriesTitle.toStdString(), Left, Point.y(), GridBandLabels[static_cast<std::size_t>(Band - 1)]),
              At);
}

// Goes from the value to the chart, the scene, the view and then the screen. The last step starts
// at the viewport because mapFromScene gives viewport coordinates.
QPoint T_3DGridView::ScreenPointOf(QChartView* View, QAbstractSeries* Series, const QPointF& Value) {
  QChart* Chart = View->chart();
  return View->viewport()->mapToGlobal(View->mapFromScene(Chart->mapToScene(Chart->mapToPosition(Value, Series))));
}

void T_3DGridView::ShowReadOut(const std::string& Text, std::optional<QPoint> At) {
  // The read-out opens where the chart was clicked.
  if (At) ShowMessageDlgPos(Text, TMsgDlgType::mtInformation, mbOK, At->x(), At->y());
  else ShowMessageDlg(Text, TMsgDlgType::mtInformation, mbOK);
}

void T_3DGridView::DisableLayers() {
  // Taking the mark away does not run the entry's handler, so closing the selection and repainting
  // without layers are done here as well.
  Action("SetLayers")->setChecked(false);
  Layers->Close();
  _3DGrid->SetUseLayersAndRepaint(false);
}

// Asks for a printer and then for the parts to print. No printer or no chosen part ends it before
// the report is made.
void T_3DGridView::WMPrintForm() {
  std::unique_ptr<QPrinter> Printer = PrintDialog ? PrintDialog(this) : nullptr;
  if (!Printer) return;
  const std::vector<std::string> Boxes{"Grid", "Distribution graph", "Fractiles and average", "Calculation info"};
  // The page now shown is ticked beforehand. Without a PageSelection function it is also what gets
  // printed, so on the grid page that is the grid alone.
  const std::vector<bool> Checked{CurrentPage() == pgGrid, CurrentPage() == pgDistribution,
                                  CurrentPage() == pgFractiles, false};
  const std::vector<bool> Chosen = PageSelection ? PageSelection(Boxes, Checked) : Checked;
  if (std::none_of(Chosen.begin(), Chosen.end(), [](bool b) { return b; })) return;
  TReportPrinter Report(std::move(Printer), JobNoDisplayed, true);
  if (!Report.PrintIt()) return;
  // An answer shorter than the list of boxes counts as not ticked for the rest.
  const auto Is = [&](std::size_t Box) { return Chosen.size() > Box && Chosen[Box]; };
  if (Is(0)) _3DGrid->PrintOn(Report);
  if (Is(1)) {
    // The page may never have been opened, or not since the last change, so the chart is brought
    // up to date before it is pictured.
    DrawDistribution();
    Report.PrintPicture(DistributionPicture());
  }
  if (Is(2)) {
    DrawFractiles();
    QImage Picture(ChartSizeOnItsPage(FractileChart), QImage::Format_RGB32);
    Picture.fill(Qt::white);
    {
      // The inner block ends the painter before the picture is handed to the report.
      QPainter P(&Picture);
      PaintChart(FractileChart, P, Picture.rect());
    }
    Report.PrintPicture(Picture);
  }
  if (Is(3)) {
    Report->PrintSourceInfo();
    Report->PrintRoomAndTraceInfo();
    Report->PrintGridRespInfo();
  }
}

// Closes the view when the files of the job it shows are erased, because it would go on showing
// results that no longer exist. Other jobs leave it open.
void T_3DGridView::WMJobFilesErased(int32_t JobNo) {
  if (JobNo == JobNoDisplayed) close();
}

}  // namespace telvo
