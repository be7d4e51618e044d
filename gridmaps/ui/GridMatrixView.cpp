/*
 * Shows one set of source-to-source results as a 3-D map and as a colour grid, with a single map
 * widget as the common state. The map holds the current parameter, band, scale and source, and the
 * grid, the scale box and the label in the corner are all filled by asking it. Loading goes from
 * the file to ParserResultsArr, then to the map and last to the grid; a menu command changes the
 * map first and then has the Matrix page refreshed. Page changes do nothing while the map has no
 * sources, so the map must be given its sources before the pages are turned. Chart rows, counters
 * and source-list indices are three different numberings, converted where they meet.
 */
#include "gridmaps/ui/GridMatrixView.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/UiHelpers.h"
#include "gridmaps/GridTextFiles.h"
#include "gridmaps/SouToSouMatrix.h"
#include "gridmaps/ui/GridMatrixMap.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/ViewParameterSet.h"
#include "report/ui/PrinterCanvas.h"
#include "report/ui/ReportPrinter.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/Sourcedf.h"

namespace telvo {

namespace {

QString MatrixQ(const std::string& S) { return QString::fromStdString(S); }

// The object name matters as much as the text, because Action finds the entry by it. F hangs on
// triggered, which a user's click emits but setChecked does not, so code can set a check mark
// without running the command. For a checkable entry the mark has already flipped when F runs.
QAction* AddMatrixAction(QMenu* Menu, const QString& Text, const QString& Name,
                         const std::function<void()>& F, bool Checkable = false) {
  QAction* A = Menu->addAction(Text);
  A->setObjectName(Name);
  A->setCheckable(Checkable);
  QObject::connect(A, &QAction::triggered, Menu, [F] { F(); });
  return A;
}

// The box beside the matrix chart that the colour scale is painted into.
class TMatrixScaleBox : public QWidget {
 public:
  std::function<void(QPainter&, const QRect&)> OnPaint;
  using QWidget::QWidget;

 protected:
  // The white ground is laid first, so the scale is drawn on a clean box each time; without an
  // OnPaint the box stays white.
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.fillRect(rect(), Qt::white);
    if (OnPaint) OnPaint(P, rect());
  }
};

// Used as the label's left position and again, on both sides, when the panel's width is worked
// out.
constexpr int LabelLeftOffset = 8;

}  // namespace

// Builds the widgets first, then the parameter objects, then the menus, whose commands keep a
// pointer to the map. The window starts with its job entries and Matrix page hidden;
// LoadMatrixData brings them back.
T_3DGridMatrixView::T_3DGridMatrixView(QWidget* Parent) : QWidget(Parent) {
  setObjectName("T_3DGridMatrixView");
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  MenuBar = new QMenuBar(this);
  Layout->setMenuBar(MenuBar);
  PageControl1 = new QTabWidget(this);
  KeepToShownTabs(PageControl1);
  Layout->addWidget(PageControl1);
  for (const char* Caption : {"3DMatrix", "Matrix", "3DDiagonal (self response)"}) {
    auto* Page = new QWidget(PageControl1);
    auto* L = new QHBoxLayout(Page);
    L->setContentsMargins(0, 0, 0, 0);
    PageControl1->addTab(Page, Caption);
    MapPages.push_back(Page);
  }
  // One map serves both 3-D pages. It starts on the first, and PageChanged moves it to the page
  // being shown.
  _3DGridmatrix = new T_3DGridMatrix(MapPages[pgOffDiagonal]);
  MapPages[pgOffDiagonal]->layout()->addWidget(_3DGridmatrix);
  _3DGridmatrix->OwnerCaption = [this] { return Caption(); };
  _3DGridmatrix->FitRoomAtFirstSize = true;

  // The Matrix page: the chart with the label panel in its bottom left corner, the scale beside.
  MatrixChart = new TColourGrid(MapPages[pgMatrix]);
  MatrixChart->ShowLegend = false;
  MatrixChart->CellLines = true;
  MatrixChart->LeftAxisTitle = "Signal Source";
  MatrixChart->TopAxisTitle = "Receiver Source";
  MatrixChart->RightAxisTitle = "Receiver";
  // Without tracking, Qt reports mouse moves only while a button is held, and the label could not
  // follow a hovering mouse.
  MatrixChart->setMouseTracking(true);
  MatrixChart->installEventFilter(this);
  auto* Box = new TMatrixScaleBox(MapPages[pgMatrix]);
  Box->OnPaint = [this](QPainter& P, const QRect& R) { PaintScale(P, R); };
  MatrixPaintBox = Box;
  MapPages[pgMatrix]->layout()->addWidget(MatrixChart);
  MapPages[pgMatrix]->layout()->addWidget(MatrixPaintBox);
  // The panel is a child of the chart but in no layout, so it has to be moved by hand whenever the
  // chart's or its own height changes.
  LeftBottomPanel = new QWidget(MatrixChart);
  LeftBottomPanel->setAutoFillBackground(true);
  LeftBottomLabel = new QLabel(LeftBottomPanel);
  LeftBottomLabel->move(LabelLeftOffset, 2);
  LeftBottomPanel->setBackgroundRole(QPalette::Button);
  // 413 is also the least width MatrixMouseMove gives the panel.
  LeftBottomPanel->resize(413, LeftBottomLabel->sizeHint().height() + 4);
  // Connected after the tabs are added, since adding the first tab already changes the current
  // page.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageChanged(); });

  // The definitions must exist before the view set, which is constructed from them. They are also
  // declared first in the class, so they are destroyed after it.
  TelvoParametersDefinitions = std::make_unique<TTelvoParametersDefinitions>(
      TParamParserState::ppsViewExtended, TParametersDefinitions::RoomFileName());
  ViewParameterSet = std::make_unique<TViewParameterSet>(*TelvoParametersDefinitions);

  // The three questions to the user are replaceable functions; a caller may put its own in their
  // place, and an emptied one is treated as cancelled or, for the page choice, as the boxes
  // checked beforehand.
  PrintDialog = [this](QWidget* P) {
    return RunReportPrintDialog(P, windowTitle());
  };
  PageSelection = [this](const std::vector<std::string>& Boxes, const std::vector<bool>& Checked) {
    return AskPagesToPrint(this, Boxes, Checked);
  };
  SaveName = [this](const std::string& Proposed) {
    return GetSaveFileNameAskingNothing(this, "Save grid parameters as.....", MatrixQ(Proposed))
        .toStdString();
  };
  BuildMenus();
  // These two calls look up actions by name and use the result unchecked, so BuildMenus has to
  // come first.
  EnableJobMenus(false);
  EnableMatrixPage(false);
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight);
  else
    resize(900, 640);
  UpdateCaption();
}

// Defined here because the header only forward-declares the types held by unique_ptr, and
// destroying them needs their full definitions.
T_3DGridMatrixView::~T_3DGridMatrixView() = default;

// Searches all descendants of the window, which reaches entries in submenus too. The result is
// null for an unknown name, so a renamed entry must be renamed at each place that asks for it.
QAction* T_3DGridMatrixView::Action(const QString& ObjectName) const {
  return findChild<QAction*>(ObjectName);
}

// Creates both menus but puts only the first into the bar; PageChanged swaps them. Both belong to
// the window, so they outlive being taken out of the bar.
void T_3DGridMatrixView::BuildMenus() {
  SouToSou3DMenu = new QMenu("3DMatrix", this);
  SouToSou3DMenu->menuAction()->setObjectName("_3DViewMenu");
  QMenu* Params = SouToSou3DMenu->addMenu("Parameters");
  Params->menuAction()->setObjectName("ParametersMenu");
  T_3DGridMatrix* M = _3DGridmatrix;
  AddMatrixAction(Params, "Next Parameter", "NextParameter", [this, M] { M->IncParam(); ParametersChanged(); });
  AddMatrixAction(Params, "Previous Parameter", "PreviousParameter", [this, M] { M->DecParam(); ParametersChanged(); });
  AddMatrixAction(Params, "Next frequency band", "NextBand", [this, M] { M->IncFreq(); ParametersChanged(); });
  AddMatrixAction(Params, "Previous frequency band", "PreviousBand", [this, M] { M->DecFreq(); ParametersChanged(); });
  QAction* Sep = SouToSou3DMenu->addSeparator();
  Sep->setObjectName("ParametersSeparator");
  // Two entries, one per menu, stand for the same setting. From names the one clicked; its new
  // state is copied to both, then given to the map, and the Matrix page follows because the scale
  // may have changed.
  const auto Optimize = [this, M](const char* From) {
    const bool On = Action(From)->isChecked();
    Action("OptimizeScale")->setChecked(On);
    Action("MatrixOptimizeScale")->setChecked(On);
    M->SetOptimizeScaleForBand(On);
    ParametersChanged();
  };
  AddMatrixAction(SouToSou3DMenu, "Optimize scale for selected Band", "OptimizeScale",
                  [Optimize] { Optimize("OptimizeScale"); }, true);
  AddMatrixAction(SouToSou3DMenu, "ASCII output Source to Sources  parameters", "ASCIIMatrix",
                  [this] { ExportMatrixText(); });
  // The object name is the text without its spaces, so changing a command's text changes the name
  // it is found by. The middle of the map is passed as the point of the operation, as a menu click
  // has no useful mouse position.
  for (const TMapViewCommand& O : MapViewCommands()) {
    const TViewOperation Op = O.Op;
    AddMatrixAction(SouToSou3DMenu, O.Text, QString(O.Text).remove(' '), [this, M, Op] {
      M->ChangeView(Op, M->width() / 2, M->height() / 2);
      M->Repaint();
      UpdateCaption();
    });
  }
  AddMatrixAction(SouToSou3DMenu, "Small steps", "SmallSteps",
                  [this, M] { M->SetSmallSteps(Action("SmallSteps")->isChecked()); }, true);
  AddMatrixAction(SouToSou3DMenu, "Perspective", "Perspective", [this, M] {
    M->SetProjection(Action("Perspective")->isChecked());
    M->Repaint();
  }, true);
  AddMatrixAction(SouToSou3DMenu, "Show coordinate system", "ShowCoordinates",
                  [this, M] { M->SetXYZ(Action("ShowCoordinates")->isChecked()); }, true);
  AddMatrixAction(SouToSou3DMenu, "Draw geometry first", "DrawGeometryFirst",
                  [this, M] { M->SetDrawGeometryFirst(Action("DrawGeometryFirst")->isChecked()); }, true);
  SouToSou3DMenu->addSeparator();
  AddMapViewListActions(SouToSou3DMenu, M, [this] { UpdateCaption(); });
  AddMatrixAction(SouToSou3DMenu, "Modelling options", "ModellingOptions", [] {});
  QAction* ModSep = SouToSou3DMenu->addSeparator();
  ModSep->setObjectName("ModellingSeparator");
  AddMatrixAction(SouToSou3DMenu, "Increase job number", "IncreaseJob", [] {});
  AddMatrixAction(SouToSou3DMenu, "Decrease job number", "DecreaseJob", [] {});
  AddMatrixAction(SouToSou3DMenu, "Toggle Interior/Exterior", "ToggleInteriorExterior", [this, M] {
    // Steps through the four combinations of two flags. Modes 0, 1, 2 and 3 give true/true,
    // true/false, false/true and false/false, so the first click from 0 passes true and false, and
    // the fourth returns to true/true.
    ShowinteriorExteriorMode = (ShowinteriorExteriorMode + 1) % 4;
    M->ShowInteriorExteriorModeAndRepaint(ShowinteriorExteriorMode < 2,
                                          ShowinteriorExteriorMode % 2 == 0);
  });
  // "Set Layers" opens (or raises) the layer window; only the window's boxes change the map.
  AddMatrixAction(SouToSou3DMenu, "Set Layers", "SetLayers", [this] {
    // The click has just flipped the mark, so choosing the entry while it is checked would clear
    // it; setting it again keeps it checked.
    Action("SetLayers")->setChecked(true);
    Layers->Open();
  }, true);
  AddMatrixAction(SouToSou3DMenu, "Disable layers", "DisableLayers", [this, M] {
    Action("SetLayers")->setChecked(false);
    Layers->Close();
    M->SetUseLayersAndRepaint(false);
  });
  AddMatrixAction(SouToSou3DMenu, "Copy to clipboard", "CopyMap", [M] { M->MetaFileIt(); });
  AddMatrixAction(SouToSou3DMenu, "Print", "Print", [this] { WMPrintForm(); });

  MatrixMenu = new QMenu("Matrix", this);
  AddMatrixAction(MatrixMenu, "Next parameter", "MatrixNextParameter", [this, M] { M->IncParam(); ParametersChanged(); });
  AddMatrixAction(MatrixMenu, "Previous parameter", "MatrixPreviousParameter", [this, M] { M->DecParam(); ParametersChanged(); });
  AddMatrixAction(MatrixMenu, "Next frequency", "MatrixNextBand", [this, M] { M->IncFreq(); ParametersChanged(); });
  AddMatrixAction(MatrixMenu, "Previous frequency", "MatrixPreviousBand", [this, M] { M->DecFreq(); ParametersChanged(); });
  AddMatrixAction(MatrixMenu, "Optimize scale for selected Band", "MatrixOptimizeScale",
                  [Optimize] { Optimize("MatrixOptimizeScale"); }, true);
  AddMatrixAction(MatrixMenu, "ASCII output Source to Sources  parameters", "MatrixASCII",
                  [this] { ExportMatrixText(); });
  AddMatrixAction(MatrixMenu, "Copy to clipboard", "MatrixCopy", [this] { CopyMatrixPicture(); });
  AddMatrixAction(MatrixMenu, "Print", "MatrixPrint", [this] { WMPrintForm(); });
  MenuBar->addMenu(SouToSou3DMenu);
  Action("OptimizeScale")->setChecked(M->OptimizeScaleForBand());
  Action("SmallSteps")->setChecked(M->GetSmallSteps());
  Action("Perspective")->setChecked(M->GetProjection());
  // Made last, since it is handed the "SetLayers" action, which must already exist.
  Layers = std::make_unique<TMapLayerSelection>(this, Action("SetLayers"), M);
}

void T_3DGridMatrixView::EnableJobMenus(bool Value) {
  for (const char* Name : {"SetLayers", "DisableLayers", "ToggleInteriorExterior", "ParametersMenu",
                           "ParametersSeparator", "IncreaseJob", "DecreaseJob"}) {
    Action(Name)->setEnabled(Value);
    Action(Name)->setVisible(Value);
  }
}

// Shares the Parameters entries with EnableJobMenus, so whichever of the two runs last decides
// whether they show.
void T_3DGridMatrixView::EnableMatrixPage(bool Value) {
  for (const char* Name : {"ParametersMenu", "ParametersSeparator"}) {
    Action(Name)->setEnabled(Value);
    Action(Name)->setVisible(Value);
  }
  PageControl1->setTabEnabled(pgMatrix, Value);
  PageControl1->setTabVisible(pgMatrix, Value);
}

std::string T_3DGridMatrixView::Caption() const {
  return FormName + _3DGridmatrix->GetAnglesCaption();
}

void T_3DGridMatrixView::UpdateCaption() { setWindowTitle(MatrixQ(Caption())); }

// The order is: read the file, give the map its sources, set the menus, work out the ranges, turn
// the pages, and only then hand over the results and fill the chart. A missing file returns
// without a message, an unreadable or unfitting one with the reader's message.
bool T_3DGridMatrixView::LoadMatrixData(int32_t JobNo) {
  const std::string FileName = RoomFileNameOfKind(TFiles::_3DMatrix, 0);
  if (!std::filesystem::exists(FileName)) return false;
  // The number of sources in the job fixes the expected size: 5 sources mean a 5 x 5 matrix.
  const auto n = static_cast<int32_t>(SourceToSourceCounters(JobNo).size());
  try {
    ParserResultsArr = ReadSourceToSourceMatrixFile(FileName, *ViewParameterSet, n);
  } catch (const Exception& E) {
    // The file belongs to other sources or parameters: nothing of it is shown.
    ParserResultsArr.clear();
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return false;
  }
  // Has to precede the page changes below, because PageChanged returns at once while
  // ActivePointSourcesNo is 0.
  _3DGridmatrix->InitGridMatrixVariables(JobNo);
  EnableJobMenus(true);
  _3DGridmatrix->ChangeJobNo(JobNo);
  JobNoDisplayed = JobNo;
  // Undoes part of EnableJobMenus(true): with all sources taken together there is no job to step
  // from.
  if (JobNo == AllSourcesJob)
    for (const char* Name : {"IncreaseJob", "DecreaseJob"}) {
      Action(Name)->setEnabled(false);
      Action(Name)->setVisible(false);
    }
  for (const char* Name : {"ModellingOptions", "ModellingSeparator"}) {
    Action(Name)->setEnabled(false);
    Action(Name)->setVisible(false);
  }
  // Comes after EnableJobMenus so that job 0 ends up without the Parameters entries and the Matrix
  // tab.
  EnableMatrixPage(JobNoDisplayed != 0);
  const TGridResponseParams Defaults;
  // Without a surface list the default scaling bands and percentages are used.
  const TGridResponseParams& P = GridSurfacesList != nullptr ? GridSurfacesList->Params : Defaults;
  GetPercentileRanges(ParserResultsArr, P.AutoScalingFirstBand, P.AutoScalingLastBand,
                      P.AutoScalingMinPercentage, P.AutoScalingMaxPercentage, MinArr, MaxArr);
  _3DGridmatrix->SetDisplayMode(TDisplayMode::OffDiagonal);
  // Setting the page already shown emits no signal. Going to the diagonal page and back makes
  // PageChanged run even when the first page was current, which places the map and fills the menu
  // bar.
  PageControl1->setCurrentIndex(pgDiagonal);
  PageControl1->setCurrentIndex(pgOffDiagonal);
  // The maxima go before the minima here, the reverse of their order in GetPercentileRanges.
  _3DGridmatrix->InitGridMatrix(ParserResultsArr, TelvoParametersDefinitions.get(),
                                ViewParameterSet.get(), MaxArr, MinArr);
  // These strings size the scale box and the label panel, so that their widths need not change
  // with each parameter.
  _3DGridmatrix->getLongestParamAndUnitStringCombination(AParamString, AUnitString);
  FillMatrixChart();
  UpdateCaption();
  return true;
}

void T_3DGridMatrixView::ScaleData() {
  _3DGridmatrix->ScaleData();
  _3DGridmatrix->Repaint();
}

// Runs after the map has taken the new parameter, band or scale, as both the box and the chart
// read it from there. The box is only queued for painting; the chart is refilled at once.
void T_3DGridMatrixView::ParametersChanged() {
  MatrixPaintBox->update();
  FillMatrixChart();
}

void T_3DGridMatrixView::PaintScale(QPainter& Painter, const QRect& Box) {
  if (_3DGridmatrix->ActivePointSourcesNo == 0) return;
  Painter.setFont(_3DGridmatrix->font());
  // The width is set once, at the first painting after LoadMatrixData has supplied the strings.
  // The sample text stands for a long value, band and unit.
  if (!isPaintBoxWidthFixed && !AParamString.empty()) {
    const QFontMetrics M(Painter.font());
    MatrixPaintBox->setFixedWidth(M.horizontalAdvance(
        MatrixQ(AParamString + " " + AUnitString + " at 8000 Hz >= 8888 " + "XXXX")));
    isPaintBoxWidthFixed = true;
  }
  // The scale takes the right edge of a drawing whose middle is the box's middle.
  Painter.save();
  Painter.translate(Box.topLeft());
  _3DGridmatrix->DrawScaleFreqAndPar(Painter, static_cast<float>(Box.width()) / 2,
                                     static_cast<float>(Box.height()) / 2);
  Painter.restore();
}

// Takes everything from the map's present state, so it must be called again after any change of
// parameter, band or scale. The chart receives its own copies of the values and the palette.
void T_3DGridMatrixView::FillMatrixChart() {
  T_3DGridMatrix& M = *_3DGridmatrix;
  const int32_t n = M.ActivePointSourcesNo;
  const float Min = M.MinValues, Max = M.MaxValues;
  // A palette of 1000 steps over the map's scale, each with the map's colour.
  std::vector<QColor> Palette;
  // Each step's colour is taken at its middle. With Min 0 and Max 1000 the step is 1, and entry 0
  // has the colour of 0.5, entry 250 that of 250.5.
  const float a = (Max - Min) / 1000;
  for (int k = 0; k < 1000; ++k)
    Palette.push_back(ColourOf(M.MapColorFromFloat(Min + a / 2 + static_cast<float>(k) * a)));
  MatrixChart->Palette = [Palette, Min, a](double V) {
    // On that scale 250.7 gives entry 250, while 1000 gives 1000 and is held to 999; values beyond
    // the scale get an end colour. A scale of no width has a = 0 and uses entry 0, avoiding a
    // division by zero.
    const int k = a > 0 ? static_cast<int>(std::floor((V - Min) / a)) : 0;
    return Palette[static_cast<std::size_t>(std::clamp(k, 0, 999))];
  };
  // Column r is the receiver source, row n - 1 - s the signal source: source 1's row on top.
  std::vector<float> Values(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
  // Results run source by source, chart values column by column from the bottom row. With n = 3,
  // signal source 0 at receiver 1 is read from entry 0 x 3 + 1 = 1 and stored at 1 x 3 + 2 = 5.
  for (int32_t s = 0; s < n; ++s)
    for (int32_t r = 0; r < n; ++r) {
      bool InScale = false;
      const float V = M.GetValue(s * n + r, M.CurrentParam(), M.CurrentFreqBand(), InScale);
      // An entry reported as not in scale is charted as 0; the stored results keep their value.
      Values[static_cast<std::size_t>(r * n + (n - 1 - s))] = InScale ? V : 0.0f;
    }
  MatrixChart->SetData(n, n, std::move(Values), 0, 1, 0, 1);
  MatrixChart->SetColourRange(Min, Max);
  // Labels show the place in the room's source list plus one, not the counter: if the matrix holds
  // list indices 0 and 3, the columns read 1 and 4. The map is captured by reference, as it lives
  // as long as the window.
  MatrixChart->ColumnLabel = [&M](int c) {
    return QString::number(M.getSourceCounterFromSourceNo(c) + 1);
  };
  MatrixChart->RowLabel = [&M, n](int v) {
    return QString::number(M.getSourceCounterFromSourceNo(n - 1 - v) + 1);
  };
  // MatrixMouseMove does nothing while the mouse stays on one cell, so a change of parameter or
  // band has to renew the label from here.
  if (CurrentPage() == pgMatrix && SouNoMouseOnTop >= 0)
    LeftBottomLabel->setText(MatrixQ(M.BottomLeftLegendText(SouNoMouseOnTop * n + RecNoMouseOnTop)));
  LeftBottomPanel->move(0, MatrixChart->height() - LeftBottomPanel->height());
}

int T_3DGridMatrixView::CurrentPage() const { return PageControl1->currentIndex(); }
void T_3DGridMatrixView::SetCurrentPage(int Page) { PageControl1->setCurrentIndex(Page); }

// Runs from the tab widget's signal, so only when the page really changes. It sets the menu, the
// map's mode and, for the 3-D pages, the map's place.
void T_3DGridMatrixView::PageChanged() {
  if (_3DGridmatrix->ActivePointSourcesNo == 0) return;
  MenuBar->clear();
  const int Page = CurrentPage();
  if (Page == pgMatrix) {
    MenuBar->addMenu(MatrixMenu);
    _3DGridmatrix->SetDisplayMode(TDisplayMode::FullMatrix);
    FillMatrixChart();
    return;
  }
  SouToSou3DMenu->setTitle(PageControl1->tabText(Page));
  // Adding the map to this page's layout takes it away from the other page. Qt hides a widget that
  // gets a new parent, hence the show that follows.
  MapPages[static_cast<std::size_t>(Page)]->layout()->addWidget(_3DGridmatrix);
  _3DGridmatrix->show();
  _3DGridmatrix->SetDisplayMode(Page == pgDiagonal ? TDisplayMode::Diagonal
                                                   : TDisplayMode::OffDiagonal);
  MenuBar->addMenu(SouToSou3DMenu);
}

// Turns the point into a signal and receiver counter, both -1 off the grid, and rebuilds the label
// only when the pair differs from the last one.
void T_3DGridMatrixView::MatrixMouseMove(const QPoint& Point) {
  const int32_t n = _3DGridmatrix->ActivePointSourcesNo;
  int Column = -1, Row = -1;
  isCursorOnTopOfColorGrid = n > 0 && MatrixChart->CellAt(Point, Column, Row);
  RecNoMouseOnTop = isCursorOnTopOfColorGrid ? Column : -1;
  // Rows count from the bottom while source 0 is on top: with n = 4, chart row 3 is signal source
  // 0.
  SouNoMouseOnTop = isCursorOnTopOfColorGrid ? n - 1 - Row : -1;
  if (SouNoMouseOnTop == OldSouNoMouseOnTop && RecNoMouseOnTop == OldRecNoMouseOnTop) return;
  if (isCursorOnTopOfColorGrid) {
    LeftBottomLabel->setFont(_3DGridmatrix->font());
    const QFontMetrics M(LeftBottomLabel->font());
    const int Sample = M.horizontalAdvance(
        MatrixQ("Source   8 to Source   8    -    " + AParamString + " = 8888 " + AUnitString +
                " at 8000 Hz"));
    // Wide enough for a sample label with the longest parameter and unit. A sample of 400 pixels
    // gives 400 + 16 + 10 = 426; one of 300 gives 326 and is raised to 413.
    LeftBottomPanel->resize(std::max(413, Sample + 2 * LabelLeftOffset + 10),
                            M.height() + 4);
    // Black under the pointed cell's label, light text on it.
    QPalette Black = LeftBottomPanel->palette();
    Black.setColor(QPalette::Window, Qt::black);
    Black.setColor(QPalette::WindowText, Qt::white);
    LeftBottomPanel->setPalette(Black);
    LeftBottomPanel->setBackgroundRole(QPalette::Window);
    LeftBottomLabel->setForegroundRole(QPalette::WindowText);
    LeftBottomLabel->setText(
        MatrixQ(_3DGridmatrix->BottomLeftLegendText(SouNoMouseOnTop * n + RecNoMouseOnTop)));
    // The label is in no layout, so it does not grow with its text by itself.
    LeftBottomLabel->adjustSize();
  } else {
    LeftBottomPanel->setPalette(QPalette());
    LeftBottomPanel->setBackgroundRole(QPalette::Button);
    LeftBottomLabel->setForegroundRole(QPalette::WindowText);
    LeftBottomLabel->clear();
  }
  LeftBottomPanel->move(0, MatrixChart->height() - LeftBottomPanel->height());
  OldSouNoMouseOnTop = SouNoMouseOnTop;
  OldRecNoMouseOnTop = RecNoMouseOnTop;
}

// Opens the clicked pair on the map: a cell on the diagonal goes to the self response page,
// another to the off-diagonal page. The signal source becomes current and the map's cursor goes to
// the receiver's position.
void T_3DGridMatrixView::MatrixDoubleClick(const QPoint& Point) {
  // Brings the pointed pair up to date for this very point, even if no mouse move came before the
  // click.
  MatrixMouseMove(Point);
  if (SouNoMouseOnTop < 0) return;
  const int32_t Row = SouNoMouseOnTop, Column = RecNoMouseOnTop;
  SetCurrentPage(Row == Column ? pgDiagonal : pgOffDiagonal);
  // Row and CurrentSourceNo are counters, but SetCurrentSourceNo takes a source-list index, so the
  // counter is converted first.
  if (Row != _3DGridmatrix->CurrentSourceNo())
    _3DGridmatrix->SetCurrentSourceNo(_3DGridmatrix->getSourceCounterFromSourceNo(Row));
  const auto& L = _3DGridmatrix->ListOfSourceNoAndTspt3D;
  for (const auto& [k, P] : L)
    if (k == Column) _3DGridmatrix->SetCursorPosition(P);
}

// Watches the chart without consuming its events; they go on to the chart's own handling. A resize
// moves the panel back to the bottom left corner.
bool T_3DGridMatrixView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == MatrixChart) {
    if (Event->type() == QEvent::MouseMove)
      MatrixMouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
    else if (Event->type() == QEvent::MouseButtonDblClick)
      MatrixDoubleClick(static_cast<QMouseEvent*>(Event)->position().toPoint());
    else if (Event->type() == QEvent::Resize)
      LeftBottomPanel->move(0, MatrixChart->height() - LeftBottomPanel->height());
  }
  return QWidget::eventFilter(Watched, Event);
}

bool T_3DGridMatrixView::ExportMatrixText() {
  // An empty name means cancelled. The default dialog does not ask about an existing file, so that
  // question follows here, and any answer but yes leaves the file alone.
  const std::string Name = SaveName ? SaveName(ProposeExportName("3DMatrix")) : std::string();
  if (Name.empty()) return false;
  if (std::filesystem::exists(Name) &&
      ShowMessageDlg(Name + ", already exists...overwrite ?", TMsgDlgType::mtConfirmation,
                     mbYesNo) != mrYes)
    return false;
  // Written from the stored results rather than the chart, where entries out of scale have become
  // 0.
  const std::vector<std::string> Lines =
      SouToSouExportLines(_3DGridmatrix->ListOfSourceCounters, ParserResultsArr, *ViewParameterSet,
                          static_cast<char>(SetupParameters.ASCIIseperator));
  std::string Error;
  if (!SaveExportLines(Name, Lines, GetTextEncoding(), Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return false;
  }
  AskToShowFileInEditor(Name, Name + " has been created.", TMsgDlgType::mtInformation, 0, 0, 0,
                        true);
  return true;
}

QImage T_3DGridMatrixView::MatrixPagePicture() {
  // Refilled first so that the picture shows the map's present parameter, band and scale.
  FillMatrixChart();
  const QSize C = MatrixChart->size(), S = MatrixPaintBox->size();
  // Chart and scale stand side by side: 700 x 500 and 160 x 480 give a picture of 860 x 500, with
  // the remainder left white.
  QImage Image(C.width() + S.width(), std::max(C.height(), S.height()), QImage::Format_RGB32);
  Image.fill(Qt::white);
  QPainter P(&Image);
  MatrixChart->Render(P, QRect(QPoint(0, 0), C));
  P.setFont(_3DGridmatrix->font());
  PaintScale(P, QRect(QPoint(C.width(), 0), S));
  return Image;
}

void T_3DGridMatrixView::CopyMatrixPicture() {
  const QImage Picture = MatrixPagePicture();
  // The whole base name: a picture saved to a file is proposed in the room's folder.
  TExchangeGraphics G(Picture.width(), Picture.height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, RoomBaseName, "",
                      windowTitle().toStdString(), false);
  // Drawing needs a canvas that was opened successfully; Finish is called in either case.
  if (G.Ok) G.Canvas().drawImage(0, 0, Picture);
  G.Finish();
}

// Both questions come before any page is turned, so cancelling leaves the window as it was. After
// printing, the window is on the first page, whichever page was shown before.
void T_3DGridMatrixView::WMPrintForm() {
  const std::vector<std::string> Boxes{"3DMatrix", "Matrix", "3DDiagonal (self response)"};
  const std::vector<bool> Checked{CurrentPage() == pgOffDiagonal, CurrentPage() == pgMatrix,
                                  CurrentPage() == pgDiagonal};
  std::unique_ptr<QPrinter> Printer = PrintDialog ? PrintDialog(this) : nullptr;
  if (!Printer) return;
  const std::vector<bool> Chosen = PageSelection ? PageSelection(Boxes, Checked) : Checked;
  if (std::none_of(Chosen.begin(), Chosen.end(), [](bool b) { return b; })) return;
  TReportPrinter Report(std::move(Printer), JobNoDisplayed, true);
  if (!Report.PrintIt()) return;
  // A choice shorter than the list of boxes counts as unchecked for the rest.
  const auto Is = [&](std::size_t Box) { return Chosen.size() > Box && Chosen[Box]; };
  if (Is(0)) {
    SetCurrentPage(pgOffDiagonal);
    // The mode is set explicitly because SetCurrentPage triggers PageChanged only when the page
    // differs from the current one.
    _3DGridmatrix->SetDisplayMode(TDisplayMode::OffDiagonal);
    _3DGridmatrix->PrintOn(Report);
  }
  if (Is(1)) {
    SetCurrentPage(pgMatrix);
    Report.PrintPicture(MatrixPagePicture());
  }
  if (Is(2)) {
    SetCurrentPage(pgDiagonal);
    _3DGridmatrix->SetDisplayMode(TDisplayMode::Diagonal);
    _3DGridmatrix->PrintOn(Report);
  }
  SetCurrentPage(pgOffDiagonal);
  _3DGridmatrix->SetDisplayMode(TDisplayMode::OffDiagonal);
  // Gives the map the widget's own size and resolution again after printing, before it is
  // repainted on the screen.
  _3DGridmatrix->SetDeviceAsScreen(_3DGridmatrix->width(), _3DGridmatrix->height(),
                                   _3DGridmatrix->logicalDpiX(), _3DGridmatrix->logicalDpiY());
  _3DGridmatrix->Repaint();
}

void T_3DGridMatrixView::closeEvent(QCloseEvent* Event) {
  // A disabled widget receives no mouse or keyboard input, so the map takes no more commands once
  // closing has begun.
  _3DGridmatrix->setEnabled(false);
  QWidget::closeEvent(Event);
}

}  // namespace telvo
