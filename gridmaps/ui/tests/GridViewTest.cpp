// The grid window on a grid job run on an example room: loading the job's results, the
// read-outs of both maps against the result file, the pages and their statistics, job stepping,
// a result file that does not fit the grid, printing to PDF, the text exports, adding a grid point
// as a receiver, and the pictures of both maps.

#include "gridmaps/ui/GridView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPrinter>

#include <filesystem>
#include <string>

#include "calc/run/ResponseThreads.h"
#include "calc/run/tests/ResponseRunRoom.h"
#include "core/TextHelpers.h"
#include "gridmaps/ui/GridMap.h"
#include "gridmaps/ui/tests/TestApplication.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/ViewParameterSet.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomSetupRecord.h"
#include "room/RoomModel.h"
#include "setup/ColorScales.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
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

}  // namespace
}  // namespace telvo
