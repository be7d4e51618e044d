// The grid window on a grid job run on an example room: loading the job's results, the
// read-outs of both maps against the result file, the pages and their statistics, job stepping,
// a result file that does not fit the grid, printing to PDF, the text exports, adding a grid point
// as a receiver or source, the drags in the scale zone, and the pictures of both maps.

#include "gridmaps/ui/GridView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "calc/run/ResponseThreads.h"
#include "calc/run/tests/ResponseRunRoom.h"
#include "core/MathHelpers.h"
#include "core/TextHelpers.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/tests/ChartTexts.h"
#include "core/ui/tests/PictureProposal.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/WhenModalOpens.h"
#include "gridmaps/ui/GridMap.h"
#include "gridmaps/ui/tests/TestApplication.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/ViewParameterSet.h"
#include "report/ui/PrinterCanvas.h"
#include "report/ui/tests/PdfText.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomSetupRecord.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/ColorScales.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/MetafileReaders.h"
#include "views/ui/tests/PictureCompare.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// The floor of the 6 x 5 m box at 1.2 m with 2 m spacing: 3 x 3 grid points, run for job 1.
class GridViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultGridColorScale(SetupGridColorScale);
    Surfaces.FIsTelvo14Grid = false;
    Surfaces.Params.ReceiverSpacing = 2;
    Surfaces.AddtaggedRecord(TGridSurfacesList::NewGridRecord(0, TGridCoordSys::gridCoordZ, 1.2F));
    GridSurfacesList = &Surfaces;
    TGridReceiverPointList Points;
    bool DirectSound = false;
    Points.FindGridReceivers(false, 1, Surfaces, DirectSound);
    TThreadedResponseRun Run({}, 2);
    TResponseOutcome Outcome;
    ASSERT_TRUE(Run.PrepareGrid(1, 0, Points.Positions(), Outcome)) << Outcome.Text;
    Run.Run();
    std::string Error;
    ASSERT_TRUE(Run.WriteResults(Error)) << Error;
    Window.resize(700, 500);
    Window.show();
    QApplication::processEvents();
    Window.PrintDialog = [this](QWidget*) {
      auto P = std::make_unique<QPrinter>();
      P->setOutputFormat(QPrinter::PdfFormat);
      P->setOutputFileName(QString::fromStdString(Pdf));
      return P;
    };
    Window.PageSelection = [](const std::vector<std::string>& Boxes, const std::vector<bool>&) {
      return std::vector<bool>(Boxes.size(), true);
    };
  }
  void TearDown() override {
    GridSurfacesList = nullptr;
    SetupGridColorScale = SavedScale;
  }

  // The stored value of receiver r in the map's parameter and band.
  float FileValue(int32_t r) const {
    TTelvoParametersDefinitions Defs(TParamParserState::ppsViewCompact, RoomFileNameOfKind(TFiles::PcEnergy, 0));
    TViewParameterSet View(Defs);
    TParserResultsArr Records;
    std::vector<float> Min, Max;
    ReadGridResultFile(RoomFileNameOfKind(TFiles::GrdEx, 1), View, Records, Min, Max);
    return Records.at(static_cast<std::size_t>(r))
        .FreqParameterResult.at(static_cast<std::size_t>(Window._3DGrid->CurrentParam()))[Window._3DGrid->CurrentFreqBand()];
  }
  QPoint OnScreen(int32_t r) const {
    TGridReceiverPointList Points;
    bool DirectSound = false;
    Points.FindGridReceivers(false, 1, Surfaces, DirectSound);
    const TDevicePoint D = Window._3DGrid->WorldToDevicePoint(Points.GetPoint(r));
    return {D.X, D.Y};
  }

  testing::TGridTestApplication App;
  const TGridColorScaleEx SavedScale = SetupGridColorScale;
  testing::TResponseRunRoom Room;
  TGridSurfacesList Surfaces;
  T_3DGridView Window;
  std::string Pdf = RoomBaseName + "-grid.pdf";
};

TEST_F(GridViewTest, LoadsReadsOutStepsAndPrints) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  T_3DGrid& Map = *Window._3DGrid;
  EXPECT_EQ(Map.NumberOfReceivers, 9);
  EXPECT_TRUE(Map.isInterpolationGridOK);
  EXPECT_TRUE(Map.DrawInterpolatedGrid());
  EXPECT_EQ(Window.windowTitle().toStdString().substr(0, 7), "3D Grid");

  for (int i = 0; i < 2; ++i) Map.ChangeView(TViewOperation::cvZoomOut, Map.width() / 2, Map.height() / 2);
  // The interpolated map: on a receiver the cursor reads its room position and stored value.
  const QImage Interpolated = Map.Picture();
  const QPoint P = OnScreen(4);
  Map.MouseMoveInInterpolatedMap(P.x(), P.y());
  ASSERT_TRUE(Map.isCursorOnTopOfInterpolatedPoint) << Map.ReadOutBoxText;
  const std::string Value = TrimLeftStr(FormatFloatAligned(15, Map.NDecimals, 0, FileValue(4)));
  EXPECT_EQ(Map.ReadOutBoxText.rfind("Cursor at ", 0), 0U) << Map.ReadOutBoxText;
  EXPECT_NE(Map.ReadOutBoxText.find(" = " + Value + " "), std::string::npos) << Map.ReadOutBoxText << " " << Value;

  // The receivers map reads the receiver under the cursor.
  Map.SetDrawInterpolatedGrid(false);
  const QImage Receivers = Map.Picture();
  Map.MouseMoveInReceiversMap(P.x(), P.y());
  EXPECT_EQ(Map.CurrentReceiver, 4);
  EXPECT_EQ(Map.ReadOutBoxText.rfind("Receiver 5 at ", 0), 0U) << Map.ReadOutBoxText;
  EXPECT_NE(Map.ReadOutBoxText.find(" = " + Value + " "), std::string::npos) << Map.ReadOutBoxText;
  testing::ExpectLooksAsKeptPicture(Interpolated, "InterpolatedMap");
  testing::ExpectLooksAsKeptPicture(Receivers, "ReceiversMap");

  // The pages.
  Window.SetCurrentPage(T_3DGridView::pgDistribution);
  EXPECT_EQ(Window.LastDistribution.Values.size(), 9U);
  Window.SetCurrentPage(T_3DGridView::pgFractiles);
  EXPECT_EQ(Window.LastFractiles.Bands[4].Count, 9);
  EXPECT_EQ(Window.FractileChartExtraCaption, "");
  Window.FractileClicked("95 %", QPointF(5, 1.5));
  const std::string Click = Room.Messages->Texts().back();
  EXPECT_EQ(Click.rfind("95 % fractile \r\n", 0), 0U) << Click;
  EXPECT_EQ(Click.substr(Click.size() - 11), " at 1000 Hz") << Click;
  Window.SetCurrentPage(T_3DGridView::pgGrid);

  // Job stepping: job 3 has the same results; then only job 1 is left.
  const std::string Job3 = RoomFileNameOfKind(TFiles::GrdEx, 3);
  fs::copy_file(RoomFileNameOfKind(TFiles::GrdEx, 1), Job3);
  Window.StepJob(1);
  EXPECT_EQ(Window.JobNoDisplayed, 3);
  EXPECT_EQ(Map.NumberOfReceivers, 9);
  Window.StepJob(1);
  EXPECT_EQ(Window.JobNoDisplayed, 1);
  fs::remove(Job3);
  Window.StepJob(-1);
  EXPECT_EQ(Window.JobNoDisplayed, 1);
  ASSERT_FALSE(Room.Messages->Signals.empty());
  EXPECT_EQ(Room.Messages->Signals.back().Text, "Only One Job");

  // "Disable layers" takes the tick from "Set Layers" and the layers from the map.
  Window.Action("SetLayers")->setChecked(true);
  Map.SetUseLayersAndRepaint(true);
  Window.DisableLayers();
  EXPECT_FALSE(Window.Action("SetLayers")->isChecked());
  EXPECT_FALSE(Map.GetUseLayers());

  Window.WMPrintForm();
  EXPECT_TRUE(fs::exists(Pdf));
  EXPECT_GT(fs::file_size(Pdf), 1000U);
  // Framed report pages: the grid, the two charts and the calculation info.
  const std::string Text = testing::PdfText(Pdf);
  EXPECT_GE(testing::PdfPageCount(Pdf), 3);
  for (const char* T : {"Page 1", "Page 3", "Job number: 1", "Room conditions", "Grid response settings",
                        "Distance between receivers"})
    EXPECT_NE(Text.find(T), std::string::npos) << T;

  // The map's own print command prints the same calculation info after its map.
  const std::string MapPdf = RoomBaseName + "-map.pdf";
  const TReportPrintDialog Previous = SetReportPrintDialog([&](QWidget*, const QString&) {
    auto P = std::make_unique<QPrinter>();
    P->setOutputFormat(QPrinter::PdfFormat);
    P->setOutputFileName(QString::fromStdString(MapPdf));
    return P;
  });
  Map.SelectPages = [](const QStringList& Boxes, const std::vector<bool>&) {
    return std::vector<bool>(static_cast<std::size_t>(Boxes.size()), true);
  };
  Map.GPrint();
  SetReportPrintDialog(Previous);
  const std::string MapText = testing::PdfText(MapPdf);
  for (const char* T : {"Page 1", "Grid response settings", "Calculation parameters"})
    EXPECT_NE(MapText.find(T), std::string::npos) << T;
}

// A result file one byte short of the grid is refused with a message; nothing is shown.
TEST_F(GridViewTest, AResultFileThatDoesNotFitIsRefused) {
  const std::string Job4 = RoomFileNameOfKind(TFiles::GrdEx, 4);
  fs::copy_file(RoomFileNameOfKind(TFiles::GrdEx, 1), Job4);
  fs::resize_file(Job4, fs::file_size(Job4) - 1);
  EXPECT_FALSE(Window.LoadGrid(4, true));
  ASSERT_EQ(Room.Messages->Messages.size(), 1U);
  EXPECT_NE(Room.Messages->Messages[0].Msg.find(Job4), std::string::npos);
  EXPECT_EQ(Window._3DGrid->NumberOfReceivers, 0);
}

// Exports and a grid point added as a receiver: the second time it is refused.
TEST_F(GridViewTest, ExportsAndNewReceiver) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  std::string Written;
  Window.SaveName = [&](const std::string& Proposed) { return Written = Proposed; };
  Room.Messages->Answers = {mrNo, mrNo, mrNo};  // do not open the files in the editor
  ASSERT_TRUE(Window.ExportAllReceivers());
  EXPECT_NE(Written.find("00001AllGridReceiversForJob1.Txt"), std::string::npos) << Written;
  ASSERT_TRUE(Window.ExportDistribution());
  EXPECT_NE(Written.find("DistributionGraphForJob1.Txt"), std::string::npos);
  ASSERT_TRUE(Window.ExportFractiles());
  EXPECT_NE(testing::ReadTextFile(Written).find("Number of Octaves:\t8"), std::string::npos);

  T_3DGrid& Map = *Window._3DGrid;
  Map.SetDrawInterpolatedGrid(false);
  Map.Picture();
  const QPoint P = OnScreen(2);
  Map.MouseMoveInReceiversMap(P.x(), P.y());
  const int Before = ReceiverList->GetCount();
  Room.Messages->Messages.clear();
  Room.Messages->Answers = {mrYes};
  Map.AddReceiverToReceiverList();
  EXPECT_EQ(ReceiverList->GetCount(), Before + 1);
  Map.AddReceiverToReceiverList();
  EXPECT_EQ(ReceiverList->GetCount(), Before + 1);
  EXPECT_EQ(Room.Messages->Texts().back(), "This point has already been added as a receiver or source!");
}

// A grid point turned into a source from the menu is marked as used: the same point is refused
// as a second source of either kind, another point becomes an array source with its transducers.
TEST_F(GridViewTest, GridPointsBecomePointAndArraySourcesOnce) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  T_3DGrid& Map = *Window._3DGrid;
  Map.SetDrawInterpolatedGrid(false);
  Map.Picture();
  int Notices = 0;
  Map.OnSourcesChanged = [&Notices] { ++Notices; };
  const int Before = SourceList->GetCount();
  const auto Pick = [&](int32_t r) {
    const QPoint P = OnScreen(r);
    Map.MouseMoveInReceiversMap(P.x(), P.y());
    ASSERT_EQ(Map.CurrentReceiver, r);
  };
  Pick(2);
  Room.Messages->Messages.clear();
  Room.Messages->Answers = {mrYes};
  Window.Action("AddPointSource")->trigger();
  ASSERT_EQ(SourceList->GetCount(), Before + 1);
  EXPECT_EQ(Notices, 1);
  for (const char* Command : {"AddPointSource", "AddArraySource"}) {
    Window.Action(Command)->trigger();
    EXPECT_EQ(SourceList->GetCount(), Before + 1) << Command;
  }
  const std::vector<std::string> Refused = Room.Messages->Texts();
  ASSERT_EQ(Refused.size(), 3U);
  EXPECT_EQ(Refused[1], "This point has already been added as a source or receiver!");
  EXPECT_EQ(Refused[2], "This point has already been added as a source or receiver");

  // Another point as an array source; No keeps the list as it is, Yes adds it.
  Pick(6);
  Room.Messages->Messages.clear();
  Room.Messages->Answers = {mrNo, mrYes};
  Window.Action("AddArraySource")->trigger();
  EXPECT_EQ(SourceList->GetCount(), Before + 1);
  Window.Action("AddArraySource")->trigger();
  ASSERT_EQ(SourceList->GetCount(), Before + 2);
  EXPECT_EQ(Notices, 2);
  const std::vector<std::string> Asked = Room.Messages->Texts();
  ASSERT_EQ(Asked.size(), 2U);
  EXPECT_EQ(Asked[0].rfind("Save new array source ", 0), 0U) << Asked[0];
  EXPECT_EQ(Asked[1], Asked[0]);
  auto* Array = dynamic_cast<TArraySourceObj*>(SourceList->Item(SourceList->GetCount() - 1));
  ASSERT_NE(Array, nullptr);
  EXPECT_EQ(Array->Description, "Array Source defined from grid receiver: <7>");
  // Saved: the list read back from its file holds both new sources.
  EXPECT_EQ(TSourceList::Create()->GetCount(), Before + 2);
}

// The scale zone at the right: a downward left drag zooms to the dragged part, a click gives the
// automatic range back, a right drag shifts the range; a zero-anchored scale is clamped to start
// at 0 and reach at least 0.1 before its range is rounded.
TEST_F(GridViewTest, DragsInTheScaleZoneZoomAndShiftTheScale) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  T_3DGrid& Map = *Window._3DGrid;
  Map.IsYOrigin = false;
  const float Min0 = Map.MinValues, Max0 = Map.MaxValues, R = Max0 - Min0;
  ASSERT_GT(R, 0);
  const int X = Map.width() - 5;
  const float H = static_cast<float>(Map.height());
  const int Colours = static_cast<int>(Map.LocalGridColorScaleEx.Colors.size());
  const auto Drag = [&](Qt::MouseButton Button, int From, int To) {
    QTest::mousePress(&Map, Button, {}, QPoint(X, From));
    QTest::mouseMove(&Map, QPoint(X, To));
    QTest::mouseRelease(&Map, Button, {}, QPoint(X, To));
  };
  const auto ExpectRange = [&](float Min, float Max) {
    float Step = 0;
    NiceAxisRange(Min, Max, Step, Colours);
    EXPECT_FLOAT_EQ(Map.MinValues, Min);
    EXPECT_FLOAT_EQ(Map.MaxValues, Max);
  };

  const int Y1 = static_cast<int>(H / 4), Y2 = static_cast<int>(H / 2);
  Drag(Qt::LeftButton, Y1, Y2);
  const float ZoomMax = Max0 - Y1 * R / H;
  ExpectRange(ZoomMax - (Y2 - Y1) * R / H, ZoomMax);
  EXPECT_TRUE(Map.ZoomedScale);
  EXPECT_LT(Map.MaxValues - Map.MinValues, R);

  // While the left button drags, a rubber rectangle (drawn inverting) shows the part.
  Map.SetDrawInterpolatedGrid(false);
  const QImage Before = Map.grab().toImage();
  QTest::mousePress(&Map, Qt::LeftButton, {}, QPoint(X, Y1));
  QTest::mouseMove(&Map, QPoint(X - 30, Y2));
  const QImage During = Map.grab().toImage();
  const QPoint Inside(X - 15, (Y1 + Y2) / 2), Outside(X - 45, (Y1 + Y2) / 2);
  EXPECT_NE(During.pixelColor(Inside), Before.pixelColor(Inside));
  EXPECT_EQ(During.pixelColor(Outside), Before.pixelColor(Outside));
  QTest::mouseRelease(&Map, Qt::LeftButton, {}, QPoint(X - 30, Y2));

  Drag(Qt::LeftButton, Y2, Y2);
  EXPECT_FLOAT_EQ(Map.MinValues, Min0);
  EXPECT_FLOAT_EQ(Map.MaxValues, Max0);
  EXPECT_FALSE(Map.ZoomedScale);

  Drag(Qt::RightButton, Y2, Y1);
  const float Shift = (Y2 - Y1) / H * R;
  ExpectRange(Min0 - Shift, Max0 - Shift);

  Map.IsYOrigin = true;
  Map.MinValues = 0.02F;
  Map.MaxValues = 0.05F;
  // Shifted to about -0.01 .. 0.02: clamped to 0 .. 0.1 before the range is rounded.
  Drag(Qt::RightButton, static_cast<int>(H) - 1, 0);
  ExpectRange(0, 0.1F);
}

// Assigning the grid's average SPL as background noise asks before erasing the results it makes
// stale; No keeps the set-up as it was.
TEST_F(GridViewTest, AssigningTheAverageSPLAsksBeforeErasing) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  const TFreqArr Before = RoomSetup->BackgroundNoise;
  Room.Messages->Messages.clear();
  Room.Messages->Answers = {mrYes, mrNo};
  Window.AssignAverageSPL();
  const std::vector<std::string> Texts = Room.Messages->Texts();
  ASSERT_GE(Texts.size(), 2U);
  EXPECT_EQ(Texts[0], "Assign average background noise from this grid to room setup?");
  // The second question counts the files (the grid result file among them) with their size.
  EXPECT_NE(Texts[1].find("Result file"), std::string::npos) << Texts[1];
  EXPECT_EQ(RoomSetup->BackgroundNoise, Before);
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::GrdEx, 1)));
  Room.Messages->Answers = {mrYes, mrYes, mrYes};
  Window.AssignAverageSPL();
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::GrdEx, 1)));
  const TBandFractiles& Band = Window.LastFractiles.Bands[4];
  ASSERT_TRUE(Band.Average.has_value());
  EXPECT_FLOAT_EQ(static_cast<float>(RoomSetup->BackgroundNoise[5]), *Band.Average);
}

// The preview of a definition without receivers says so and shows an empty map; with the
// definition of the job it shows the 9 receivers.
TEST_F(GridViewTest, PreviewOfADefinition) {
  TGridSurfacesList Sparse;
  Sparse.Params.ReceiverSpacing = 100;
  Sparse.AddtaggedRecord(TGridSurfacesList::NewGridRecord(1, TGridCoordSys::gridCoordZ, 0.5F));
  Window.PreviewGrid(0, Sparse);
  ASSERT_EQ(Room.Messages->Messages.size(), 1U);
  EXPECT_EQ(Room.Messages->Messages[0].Msg,
            "No receivers found, \r\n\r\n  - no selected surfaces \r\n  - or receiver distance too big.");
  EXPECT_EQ(Window._3DGrid->NumberOfReceivers, 0);
  Window.PreviewGrid(0, Surfaces);
  EXPECT_EQ(Window._3DGrid->NumberOfReceivers, 9);
  EXPECT_EQ(Window.windowTitle().toStdString(), "3D Grid - define grid");
}

// The Grid menu's view items reach the map: the check items switch its options, the view-list
// items change the room's saved views; "Modelling options" is there only in the preview.
TEST_F(GridViewTest, GridMenuViewItemsDriveTheMap) {
  TViewList Views;
  TViewList* const SavedViews = ViewList;
  ViewList = &Views;
  T_3DGrid& Map = *Window._3DGrid;
  struct TCheckItem {
    const char* Name;
    std::function<bool()> State;
  };
  const TCheckItem Items[] = {{"ShowCoordinates", [&Map] { return Map.XYZ(); }},
                              {"DrawGeometryFirst", [&Map] { return Map.GetDrawGeometryFirst(); }},
                              {"ModellingOptions", [&Map] { return Map.GetShowCoords(); }}};
  Window.EnableModellingOptions(true);
  for (const TCheckItem& I : Items) {
    QAction* A = Window.Action(I.Name);
    ASSERT_NE(A, nullptr) << I.Name;
    const bool Before = I.State();
    A->trigger();
    EXPECT_NE(I.State(), Before) << I.Name;
    EXPECT_EQ(A->isChecked(), I.State()) << I.Name;
    A->trigger();
  }
  const int32_t Count = Views.Count();
  Window.Action("AddViewToList")->trigger();
  Window.Action("InsertViewFirst")->trigger();
  EXPECT_EQ(Views.Count(), Count + 2);
  Window.Action("DeleteViewFromList")->trigger();
  EXPECT_EQ(Views.Count(), Count + 1);
  Window.Action("ResetViewList")->trigger();
  EXPECT_EQ(Views.Count(), Count);
  ViewList = SavedViews;

  ASSERT_TRUE(Window.LoadGrid(1, true));
  EXPECT_FALSE(Window.Action("ModellingOptions")->isVisible());
  EXPECT_FALSE(Window.Action("ModellingOptions")->isEnabled());
}

// "Set Layers" opens the layer window beside the grid window; its boxes switch the room's layers
// and the map's use of them; unticking "Set Layers" closes it. A room without layers says so.
TEST_F(GridViewTest, SetLayersOpensTheLayerWindow) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  TLayerList Layers;
  TLayerList* const SavedLayers = LayerList;
  LayerList = &Layers;
  T_3DGrid& Map = *Window._3DGrid;
  QAction* SetLayers = Window.Action("SetLayers");
  SetLayers->trigger();
  auto* Form = Window.findChild<TSelectionsAdvGridForm*>();
  ASSERT_NE(Form, nullptr);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->windowTitle(), "Select active layers");
  EXPECT_EQ(Form->width(), 600);
  EXPECT_EQ(Form->UseSelectionsCheckBox->text(), "Use layers");
  ASSERT_EQ(Form->Grid->rowCount(), Layers.Count());
  EXPECT_TRUE(SetLayers->isChecked());
  EXPECT_TRUE(Map.GetUseLayers());
  // The only layer switched off leaves no surface: layers go off again.
  Form->Grid->item(0, 1)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Layers.GetLayerIsOn(0));
  EXPECT_FALSE(SetLayers->isChecked());
  EXPECT_FALSE(Map.GetUseLayers());
  Form->Grid->item(0, 1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(SetLayers->isChecked());
  EXPECT_TRUE(Map.GetUseLayers());
  Form->UseSelectionsCheckBox->click();
  EXPECT_FALSE(SetLayers->isChecked());
  EXPECT_FALSE(Map.GetUseLayers());
  Form->UseSelectionsCheckBox->click();
  EXPECT_TRUE(SetLayers->isChecked());
  // A second "Set Layers" takes the tick and closes the window.
  SetLayers->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Window.findChild<TSelectionsAdvGridForm*>(), nullptr);
  EXPECT_FALSE(Map.GetUseLayers());

  Layers.Clear();
  SetLayers->trigger();
  EXPECT_EQ(Room.Messages->Texts().back(), "No layers defined!");
  EXPECT_FALSE(SetLayers->isChecked());
  EXPECT_EQ(Window.findChild<TSelectionsAdvGridForm*>(), nullptr);
  LayerList = SavedLayers;
}

// "Print" asks which pages to print: the Grid page is proposed, "Calculation info" is not;
// ticking it prints the grid response settings after the map.
TEST_F(GridViewTest, PrintAsksWhichPagesToPrint) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  T_3DGridView Other;
  Other.PrintDialog = Window.PrintDialog;
  Other.resize(700, 500);
  Other.show();
  ASSERT_TRUE(Other.LoadGrid(1, true));
  std::vector<std::string> Offered;
  std::vector<bool> Proposed;
  testing::WhenModalOpens([&](QWidget* D) {
    auto* F = qobject_cast<TSelectionsForm*>(D);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->windowTitle(), "Select pages to print");
    for (QCheckBox* B : F->CheckBoxArray) {
      Offered.push_back(B->text().toStdString());
      Proposed.push_back(B->isChecked());
    }
    F->CheckBoxArray.back()->setChecked(true);
    F->BitBtn3->click();
  });
  Other.Action("Print")->trigger();
  EXPECT_EQ(Offered, (std::vector<std::string>{"Grid", "Distribution graph", "Fractiles and average",
                                               "Calculation info"}));
  EXPECT_EQ(Proposed, (std::vector<bool>{true, false, false, false}));
  const std::string Text = testing::PdfText(Pdf);
  for (const char* T : {"Page 2", "Grid response settings", "Distance between receivers"})
    EXPECT_NE(Text.find(T), std::string::npos) << T;
}

// The statistics pages: the fractiles' frequency axis names the bands and a click on a point
// reads out its band; the distribution has its subtitle, a percent step of 5 and a foot that
// the page shows whole.
// Printed from the Grid page, the two statistics charts whose pages were never shown are printed
// at the size they take on their page, not as the small pictures of unshown widgets.
TEST_F(GridViewTest, ChartsOfPagesNeverShownPrintAtTheirPageSize) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  ASSERT_EQ(Window.CurrentPage(), T_3DGridView::pgGrid);
  Window.WMPrintForm();
  ASSERT_TRUE(fs::exists(Pdf));
  // The map on page 1, the two charts after it.
  const std::string Images = testing::RunPdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QString::fromStdString(Pdf)});
  std::istringstream Lines(Images);
  std::string Line;
  int Charts = 0;
  while (std::getline(Lines, Line)) {
    std::istringstream Row(Line);
    int Page = 0, Num = 0, Width = 0, Height = 0;
    std::string Type;
    if (!(Row >> Page >> Num >> Type >> Width >> Height) || Page < 2 || Type != "image") continue;
    ++Charts;
    EXPECT_GE(Width, 600) << Line;
    EXPECT_GE(Height, 300) << Line;
  }
  EXPECT_EQ(Charts, 2) << Images;
}

TEST_F(GridViewTest, StatisticsPagesNameBandsJobAndFitTheirFoot) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  Window.SetCurrentPage(T_3DGridView::pgFractiles);
  QApplication::processEvents();
  QChart* Fractiles = Window.FractileChart->chart();
  auto* Bands = qobject_cast<QCategoryAxis*>(Fractiles->axes(Qt::Horizontal).value(0));
  ASSERT_NE(Bands, nullptr);
  EXPECT_EQ(Bands->titleText(), "Frequency (Hertz)");
  EXPECT_EQ(Bands->categoriesLabels(),
            (QStringList{"63", "125", "250", "500", "1000", "2000", "4000", "8000"}));
  EXPECT_TRUE(Fractiles->title().startsWith("<center>Fractiles and average<br>")) << Fractiles->title().toStdString();
  EXPECT_TRUE(Fractiles->title().contains(">Job 1 - all receivers<")) << Fractiles->title().toStdString();
  // A click on the 95 % series' 1000 Hz point.
  QLineSeries* Series95 = nullptr;
  for (auto* S : Fractiles->series())
    if (S->name() == "95 %") Series95 = qobject_cast<QLineSeries*>(S);
  ASSERT_NE(Series95, nullptr);
  const QPointF Point = Series95->at(4);
  ASSERT_EQ(Point.x(), 5);
  const QPoint At = Window.FractileChart->mapFromScene(Fractiles->mapToScene(Fractiles->mapToPosition(Point, Series95)));
  Room.Messages->Messages.clear();
  QTest::mouseClick(Window.FractileChart->viewport(), Qt::LeftButton, {}, At);
  ASSERT_FALSE(Room.Messages->Messages.empty());
  const std::string Click = Room.Messages->Texts().back();
  EXPECT_EQ(Click.rfind("95 % fractile \r\n", 0), 0U) << Click;
  EXPECT_EQ(Click.substr(Click.size() - 11), " at 1000 Hz") << Click;

  Window.SetCurrentPage(T_3DGridView::pgDistribution);
  QApplication::processEvents();
  QChart* Distribution = Window.DistributionChart->chart();
  EXPECT_TRUE(Distribution->title().startsWith("<center>Cumulative distribution function<br>"))
      << Distribution->title().toStdString();
  EXPECT_TRUE(Distribution->title().contains(">Job 1 - all receivers<")) << Distribution->title().toStdString();
  auto* Percent = qobject_cast<QValueAxis*>(Distribution->axes(Qt::Vertical).value(0));
  ASSERT_NE(Percent, nullptr);
  EXPECT_EQ(Percent->tickType(), QValueAxis::TicksDynamic);
  // A window 500 pixels high: the chart keeps room for its plot and labels below half the page.
  EXPECT_GE(Window.DistributionChart->height(), 260);
  EXPECT_GE(Distribution->plotArea().height(), 100);
  EXPECT_GE(Percent->tickInterval(), 10);  // too little room for steps of 5
  // The foot lines lie under the chart, not over it.
  EXPECT_GT(Window.DistributionFoot->geometry().top(), Window.DistributionChart->geometry().bottom());
  EXPECT_LE(Window.DistributionFoot->geometry().bottom(), Window.DistributionBlock->height());
  Window.resize(700, 1400);
  QApplication::processEvents();
  EXPECT_EQ(Percent->tickInterval(), 5);
  // The chart with its foot takes half the height of its page, at the top.
  const QWidget* Page = Window.DistributionBlock->parentWidget();
  EXPECT_EQ(Window.DistributionBlock->y(), 0);
  EXPECT_NEAR(Window.DistributionBlock->height(), Page->height() / 2.0, 1.0) << Page->height();
  EXPECT_TRUE(Window.DistributionBlock->isAncestorOf(Window.DistributionChart));
  EXPECT_TRUE(Window.DistributionBlock->isAncestorOf(Window.DistributionFoot));
  Window.resize(700, 900);
  QApplication::processEvents();
  EXPECT_NEAR(Window.DistributionBlock->height(), Page->height() / 2.0, 1.0) << Page->height();
  testing::SaveShot(&Window, "grid-distribution.png");
  // The foot neither widens the window nor runs out of it.
  EXPECT_EQ(Window.width(), 700);
  EXPECT_LE(Window.minimumSizeHint().width(), 700);
  const QLabel* Foot = Window.DistributionFoot;
  ASSERT_FALSE(Foot->text().isEmpty());
  const QRect Shown = QRect(Foot->mapTo(&Window, QPoint(0, 0)), Foot->size());
  EXPECT_TRUE(Window.rect().contains(Shown)) << Shown.width() << " in " << Window.width();
  const QFontMetrics M(Foot->font());
  const QRect Needed =
      M.boundingRect(QRect(0, 0, Foot->width(), 10000), Foot->wordWrap() ? Qt::TextWordWrap : 0, Foot->text());
  EXPECT_LE(Needed.width(), Foot->width());
  EXPECT_LE(Needed.height(), Foot->height());
}

// A chart's picture saved to a file is proposed under the room's name in the room's folder.
TEST_F(GridViewTest, APictureSavedToAFileIsProposedInTheRoomsFolder) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  Window.SetCurrentPage(T_3DGridView::pgDistribution);
  QApplication::processEvents();
  EXPECT_EQ(testing::ProposedPictureName([this] { Window.Action("DistCopy")->trigger(); }), RoomBaseName);
}

// A distribution rebuilt at the same size (zoom areas, parameter steps) keeps percent steps its
// labels have room for: none is cut to dots.
TEST_F(GridViewTest, RebuiltDistributionKeepsItsPercentLabelsWhole) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  Window.SetCurrentPage(T_3DGridView::pgDistribution);
  QApplication::processEvents();
  QChart* Distribution = Window.DistributionChart->chart();
  const auto Check = [&](const char* Command) {
    SCOPED_TRACE(Command);
    Window.Action(Command)->trigger();
    for (int k = 0; k < 3; ++k) QApplication::processEvents();
    auto* Percent = qobject_cast<QValueAxis*>(Distribution->axes(Qt::Vertical).value(0));
    ASSERT_NE(Percent, nullptr);
    const double Label = QFontMetrics(Percent->labelsFont()).height();
    EXPECT_GE(Distribution->plotArea().height() * Percent->tickInterval() / (Percent->max() - Percent->min()), Label);
    for (const QString& T : testing::VisibleSceneTexts(Window.DistributionChart->scene()))
      EXPECT_FALSE(testing::IsElided(T)) << T.toStdString();
  };
  for (const char* Command : {"ToggleZoom", "ToggleZoom", "ToggleZoom", "ToggleZoom", "DistNextParameter",
                              "DistPreviousParameter", "DistNextBand"})
    Check(Command);
}

// The statistics pages' own menu items as a user picks them: the zoom areas of the distribution
// in turn, a click on its curve, and "Toggle all fractiles", whose choice survives a rebuild.
TEST_F(GridViewTest, StatisticsMenusZoomClickAndToggle) {
  ASSERT_TRUE(Window.LoadGrid(1, true));
  Window.SetCurrentPage(T_3DGridView::pgDistribution);
  QApplication::processEvents();
  ASSERT_EQ(Window.MenuBar->actions().size(), 1);
  EXPECT_EQ(Window.MenuBar->actions().front()->text(), "Distribution graph");
  QChart* Distribution = Window.DistributionChart->chart();
  const auto Percent = [&] { return qobject_cast<QValueAxis*>(Distribution->axes(Qt::Vertical).value(0)); };
  const std::size_t n = Window.LastDistribution.Values.size();
  ASSERT_EQ(n, 9U);
  struct TZoom {
    double Min, Max;
  };
  const TZoom Zooms[] = {{10, 90}, {25, 75}, {100.0 / 9, 100}, {5, 95}};
  ASSERT_NE(Percent(), nullptr);
  EXPECT_DOUBLE_EQ(Percent()->min(), 5);
  EXPECT_DOUBLE_EQ(Percent()->max(), 95);
  for (const TZoom& Z : Zooms) {
    Window.Action("ToggleZoom")->trigger();
    EXPECT_NEAR(Percent()->min(), Z.Min, 1e-4);
    EXPECT_NEAR(Percent()->max(), Z.Max, 1e-4);
  }
  EXPECT_EQ(Window.DistributionGraphZoomOption, 1);

  // A click on the curve's middle point reads its value and percentage.
  Window.Action("ToggleZoom")->trigger();
  Window.Action("ToggleZoom")->trigger();
  Window.Action("ToggleZoom")->trigger();  // zoom 4: every point lies inside the axes
  QApplication::processEvents();
  auto* Curve = qobject_cast<QLineSeries*>(Distribution->series().value(0));
  ASSERT_NE(Curve, nullptr);
  const QPointF Point = Curve->at(4);
  const QPoint At =
      Window.DistributionChart->mapFromScene(Distribution->mapToScene(Distribution->mapToPosition(Point, Curve)));
  Room.Messages->Messages.clear();
  QTest::mouseClick(Window.DistributionChart->viewport(), Qt::LeftButton, {}, At);
  ASSERT_FALSE(Room.Messages->Messages.empty());
  const std::string Click = Room.Messages->Texts().back();
  EXPECT_EQ(Click.rfind("Cumulative distribution function\r\n ", 0), 0U) << Click;
  EXPECT_NE(Click.find(") = "), std::string::npos) << Click;
  EXPECT_EQ(Click.substr(Click.size() - 2), " %") << Click;
  // It opens at the click.
  const TMessageRequest& Shown = Room.Messages->Messages.back();
  const QPoint Clicked = Window.DistributionChart->viewport()->mapToGlobal(At);
  EXPECT_TRUE(Shown.HasPosition);
  EXPECT_NEAR(Shown.X, Clicked.x(), 2);
  EXPECT_NEAR(Shown.Y, Clicked.y(), 2);

  // "Copy to Clipboard" takes the foot lines with the chart (into a metafile here).
  const std::string Emf = RoomBaseName + "-distribution.emf";
  const TGraphicsSaveDialog PreviousDialog = SetGraphicsSaveDialog([&Emf](TGraphicsSaveRequest& R) {
    R.FileName = Emf;
    return true;
  });
  const TSetupParameters SavedSetup = SetupParameters;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphEMF;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
  Window.Action("DistCopy")->trigger();
  SetupParameters = SavedSetup;
  SetGraphicsSaveDialog(PreviousDialog);
  const std::string Svg = testing::MetafileAsSvg(Emf);
  EXPECT_NE(Svg.find("<image"), std::string::npos);  // the chart
  EXPECT_NE(Svg.find("X(95)-X(5) = "), std::string::npos);
  // The printed page gets the same picture: the foot lies under the chart.
  const QImage Printed = Window.DistributionPicture();
  EXPECT_GT(Printed.height(), Window.DistributionChart->height());
  if (const QByteArray Shots = qgetenv("TELVO_SHOTS"); !Shots.isEmpty())
    Printed.save(QString::fromUtf8(Shots) + "/grid-distribution-printed.png");
  bool Inked = false;
  for (int y = Window.DistributionChart->height(); y < Printed.height() && !Inked; ++y)
    for (int x = 0; x < Printed.width() && !Inked; ++x) Inked = qGray(Printed.pixel(x, y)) < 128;
  EXPECT_TRUE(Inked);

  Window.SetCurrentPage(T_3DGridView::pgFractiles);
  QApplication::processEvents();
  EXPECT_EQ(Window.MenuBar->actions().front()->text(), "Fractiles and average");
  QChart* Fractiles = Window.FractileChart->chart();
  ASSERT_EQ(Fractiles->series().size(), 8);
  // The level axis is labelled at round steps from 0 (one digit times a power of ten).
  auto* Level = qobject_cast<QValueAxis*>(Fractiles->axes(Qt::Vertical).value(0));
  ASSERT_NE(Level, nullptr);
  EXPECT_EQ(Level->tickType(), QValueAxis::TicksDynamic);
  EXPECT_EQ(Level->tickAnchor(), 0);
  const double Mantissa = Level->tickInterval() / std::pow(10.0, std::floor(std::log10(Level->tickInterval())));
  EXPECT_NEAR(Mantissa, std::round(Mantissa), 1e-4) << Level->tickInterval();
  Window.Action("ToggleFractiles")->trigger();
  for (auto* S : Fractiles->series()) EXPECT_FALSE(S->isVisible()) << S->name().toStdString();
  Window.Action("FracNextParameter")->trigger();
  ASSERT_EQ(Fractiles->series().size(), 8);
  for (auto* S : Fractiles->series()) EXPECT_FALSE(S->isVisible()) << S->name().toStdString();
  Window.Action("ToggleFractiles")->trigger();
  for (auto* S : Fractiles->series()) EXPECT_TRUE(S->isVisible()) << S->name().toStdString();
}

}  // namespace
}  // namespace telvo
