// The source-to-source matrix window and its map: the Matrix page's cells, labels and double
// clicks, the hover labels over the saved drawing, the optimised self-response scale, the text
// export, the printed pages and a matrix file that no longer fits the sources.

#include "gridmaps/ui/GridMatrixView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QTableWidget>
#include <QTabWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "calc/run/SouToSouRun.h"
#include "calc/run/tests/ResponseRunRoom.h"
#include "calc/trace/SourceTracing.h"
#include "core/TextHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/tests/PictureProposal.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/TextRecorder.h"
#include "core/ui/tests/WhenModalOpens.h"
#include "gridmaps/GridMapBase.h"
#include "gridmaps/ui/GridMatrixMap.h"
#include "gridmaps/ui/tests/TestApplication.h"
#include "report/ui/tests/PdfText.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/ColorScales.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/Sourcedf.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class GridMatrixViewTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaultGridColorScale(SetupGridColorScale); }
  void TearDown() override { SetupGridColorScale = SavedScale; }
  // The matrix of the room's sources, as the run writes it.
  void WriteMatrix() {
    TSouToSouRun Run({}, 4);
    TResponseOutcome Outcome;
    ASSERT_TRUE(Run.Prepare(AllSourcesJob, Outcome)) << Outcome.Text;
    ASSERT_EQ(Run.Run().Status, TResponseStatus::rsDerived);
    std::string Error;
    ASSERT_TRUE(Run.WriteMatrix(Error)) << Error;
  }
  void AddThirdSource() {
    Room.AddPointSource(3, TPt3D(2.5, 4.0, 1.6));
    TTracingRun Trace({}, 2);
    ASSERT_TRUE(Trace.TraceSources(1)) << Trace.ErrorText();
  }
  void Open() {
    Window.resize(900, 640);
    Window.show();
    QApplication::processEvents();
    Window.PrintDialog = [this](QWidget*) {
      auto P = std::make_unique<QPrinter>();
      P->setOutputFormat(QPrinter::PdfFormat);
      P->setOutputFileName(QString::fromStdString(Pdf));
      return P;
    };
  }
  // The middle of cell (row from the top, column) of the Matrix page.
  QPoint CellCentre(int Row, int Column, int n) const {
    const QRect P = Window.MatrixChart->PlotArea();
    return {P.left() + P.width() * (2 * Column + 1) / (2 * n),
            P.top() + P.height() * (2 * Row + 1) / (2 * n)};
  }
  static void MoveMouse(QWidget* W, const QPoint& At) {
    QMouseEvent E(QEvent::MouseMove, QPointF(At), W->mapToGlobal(QPointF(At)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
  }

  testing::TGridTestApplication App;
  const TGridColorScaleEx SavedScale = SetupGridColorScale;
  testing::TResponseRunRoom Room;
  T_3DGridMatrixView Window;
  std::string Pdf = RoomBaseName + "-matrix.pdf";
};

TEST_F(GridMatrixViewTest, ThreeSourcesShowNineCellsWithLabelsAndDoubleClicks) {
  AddThirdSource();
  WriteMatrix();
  Open();
  ASSERT_TRUE(Window.LoadMatrixData(AllSourcesJob));
  EXPECT_EQ(Window.CurrentPage(), T_3DGridMatrixView::pgOffDiagonal);
  EXPECT_FALSE(Window.Action("IncreaseJob")->isVisible());
  testing::SaveShot(&Window, "matrix-3dmatrix.png");

  Window.SetCurrentPage(T_3DGridMatrixView::pgMatrix);
  QApplication::processEvents();
  EXPECT_EQ(Window._3DGridmatrix->DisplayMode(), TDisplayMode::FullMatrix);
  EXPECT_EQ(Window.MatrixChart->Columns() * Window.MatrixChart->Rows(), 9);
  // Source 1's row is on top; both numbers right-aligned in three characters.
  Window.MatrixMouseMove(CellCentre(0, 2, 3));
  EXPECT_EQ(Window.LeftBottomLabel->text().toStdString().substr(0, 24), "Source   1 to Source   3");
  EXPECT_EQ(Window.MatrixChart->RowLabel(2), "1");
  Window.MatrixMouseMove(CellCentre(1, 1, 3));
  const QString Middle = Window.LeftBottomLabel->text();
  EXPECT_TRUE(Middle.startsWith("Source   2 to Source   2    -    SPL = ")) << Middle.toStdString();
  EXPECT_TRUE(Middle.endsWith(" at 1000 Hz")) << Middle.toStdString();
  EXPECT_GE(Window.LeftBottomPanel->width(), 413);
  // Over a cell the label's panel is black, off the cells button-face again.
  const auto PanelColour = [this] {
    return Window.LeftBottomPanel->grab().toImage().pixelColor(Window.LeftBottomPanel->width() - 3, 1);
  };
  EXPECT_EQ(PanelColour(), QColor(Qt::black));
  testing::SaveShot(&Window, "matrix-matrix.png");
  Window.MatrixMouseMove(QPoint(1, 1));
  EXPECT_TRUE(Window.LeftBottomLabel->text().isEmpty());
  EXPECT_EQ(PanelColour(), Window.palette().color(QPalette::Button));

  // A diagonal cell opens the self responses; another makes its row's source current.
  Window.MatrixDoubleClick(CellCentre(1, 1, 3));
  EXPECT_EQ(Window.CurrentPage(), T_3DGridMatrixView::pgDiagonal);
  EXPECT_EQ(Window._3DGridmatrix->DisplayMode(), TDisplayMode::Diagonal);
  EXPECT_EQ(Window.PageControl1->tabText(Window.CurrentPage()), "3DDiagonal (self response)");
  testing::SaveShot(&Window, "matrix-diagonal.png");
  Window.SetCurrentPage(T_3DGridMatrixView::pgMatrix);
  Window.MatrixDoubleClick(CellCentre(2, 0, 3));
  EXPECT_EQ(Window.CurrentPage(), T_3DGridMatrixView::pgOffDiagonal);
  EXPECT_EQ(Window._3DGridmatrix->CurrentSourceNo(), 2);

  // Printing the two map pages: the report holds both and ends on the first page.
  Window.PageSelection = [](const std::vector<std::string>& Boxes, const std::vector<bool>&) {
    EXPECT_EQ(Boxes, (std::vector<std::string>{"3DMatrix", "Matrix", "3DDiagonal (self response)"}));
    return std::vector<bool>{true, true, false};
  };
  Window.WMPrintForm();
  ASSERT_TRUE(fs::exists(Pdf));
  EXPECT_GE(testing::PdfPageCount(Pdf), 2);
  EXPECT_NE(testing::PdfText(Pdf).find("Source to source response"), std::string::npos);
  EXPECT_EQ(Window.CurrentPage(), T_3DGridMatrixView::pgOffDiagonal);
  EXPECT_EQ(Window._3DGridmatrix->DisplayMode(), TDisplayMode::OffDiagonal);
}

// "Print" asks which pages to print; the Matrix page alone prints the cells in the colours the
// window shows them and the colour scale beside them.
TEST_F(GridMatrixViewTest, ThePrintedMatrixPageShowsTheCellColoursAndTheScale) {
  AddThirdSource();
  WriteMatrix();
  Open();
  ASSERT_TRUE(Window.LoadMatrixData(AllSourcesJob));
  Window.SetCurrentPage(T_3DGridMatrixView::pgMatrix);
  QApplication::processEvents();
  const QImage Live = Window.MatrixChart->grab().toImage();
  std::vector<QColor> Cells;
  for (int Row = 0; Row < 3; ++Row)
    for (int Column = 0; Column < 3; ++Column) Cells.push_back(Live.pixelColor(CellCentre(Row, Column, 3)));
  const auto Near = [](const QColor& A, const QColor& B, int Within) {
    return std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) + std::abs(A.blue() - B.blue()) <= Within;
  };
  // The scale's vivid colours that no cell shows: only the scale can print them.
  std::vector<QColor> ScaleOnly;
  for (const TColor C : Window._3DGridmatrix->LocalGridColorScaleEx.Colors) {
    const QColor Q = ColourOf(C);
    if (Q.hsvSaturation() > 100 && Q.value() > 100 &&
        std::none_of(Cells.begin(), Cells.end(), [&](const QColor& Cell) { return Near(Q, Cell, 90); }))
      ScaleOnly.push_back(Q);
  }
  ASSERT_FALSE(ScaleOnly.empty());
  Window.SetCurrentPage(T_3DGridMatrixView::pgOffDiagonal);

  std::vector<std::string> Offered;
  testing::WhenModalOpens([&Offered](QWidget* D) {
    auto* F = qobject_cast<TSelectionsForm*>(D);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->windowTitle(), "Select pages to print");
    for (QCheckBox* B : F->CheckBoxArray) Offered.push_back(B->text().toStdString());
    ASSERT_EQ(F->CheckBoxArray.size(), 3U);
    EXPECT_TRUE(F->CheckBoxArray[0]->isChecked());  // the page shown
    F->CheckBoxArray[0]->setChecked(false);
    F->CheckBoxArray[1]->setChecked(true);
    F->BitBtn3->click();
  });
  Window.Action("Print")->trigger();
  EXPECT_EQ(Offered, (std::vector<std::string>{"3DMatrix", "Matrix", "3DDiagonal (self response)"}));
  ASSERT_EQ(testing::PdfPageCount(Pdf), 1);
  const std::string Png = RoomBaseName + "-matrixpage";
  const QImage Page = testing::PdfPageImage(Pdf, Png, 72);
  ASSERT_FALSE(Page.isNull());
  const auto Pixels = [&Page, &Near](const QColor& C) {
    int n = 0;
    for (int y = 0; y < Page.height(); ++y)
      for (int x = 0; x < Page.width(); ++x) n += Near(Page.pixelColor(x, y), C, 12) ? 1 : 0;
    return n;
  };
  // Every cell's colour fills a block of the page, and the scale's colours stand beside them.
  for (const QColor& C : Cells) EXPECT_GT(Pixels(C), 400) << C.name().toStdString();
  for (const QColor& C : ScaleOnly) EXPECT_GT(Pixels(C), 10) << C.name().toStdString();
}

TEST_F(GridMatrixViewTest, HoverLabelsComeOverTheSavedDrawingOnTallViewsOnly) {
  AddThirdSource();
  WriteMatrix();
  Open();
  ASSERT_TRUE(Window.LoadMatrixData(AllSourcesJob));
  T_3DGridMatrix& Map = *Window._3DGridmatrix;
  Map.setMouseTracking(true);
  (void)Map.grab();
  const auto Disk = [&](int32_t Counter) {
    for (const auto& [k, P] : Map.ListOfSourceNoAndTspt3D)
      if (k == Counter) {
        const TDevicePoint D = Map.WorldToDevicePoint(P);
        return QPoint(D.X, D.Y);
      }
    return QPoint();
  };
  const int32_t Drawings = Map.FullDrawings;
  MoveMouse(&Map, Disk(1));
  EXPECT_EQ(Map.CursorInsideDiskSourceNo, 1);
  EXPECT_EQ(Map.ShownLabel().substr(0, 24), "Source   1 to Source   2");
  (void)Map.grab();
  EXPECT_EQ(Map.FullDrawings, Drawings) << "a hover redrew the map";
  // The current source's own symbol has no label in OffDiagonal.
  MoveMouse(&Map, Disk(0));
  EXPECT_TRUE(Map.ShownLabel().empty());

  // Diagonal, optimised: the scale spans the 5 % and 95 % fractiles of the three self responses.
  Map.SetDisplayMode(TDisplayMode::Diagonal);
  Map.SetOptimizeScaleForBand(true);
  const std::vector<float> Values = Map.ScaledValues();
  ASSERT_EQ(Values.size(), 3u);
  // Of three values the 5 % fractile is the least, the 95 % one 85 % of the way from the middle
  // value to the greatest.
  EXPECT_FLOAT_EQ(Map.OptimizedMin, Values[0]);
  EXPECT_FLOAT_EQ(Map.OptimizedMax, Values[1] + 0.85f * (Values[2] - Values[1]));
  EXPECT_LT(Map.MinValues, Map.MaxValues);
  MoveMouse(&Map, Disk(2));
  EXPECT_EQ(Map.ShownLabel().substr(0, 24), "Source   3 to Source   3");

  // A view 150 pixels high shows no label.
  Map.setMaximumHeight(150);
  QApplication::processEvents();
  ASSERT_LE(Map.height(), 150);
  (void)Map.grab();
  MoveMouse(&Map, Disk(2));
  EXPECT_TRUE(Map.ShownLabel().empty());
  // Double clicks do nothing outside OffDiagonal.
  Map.MouseDblClick();
  EXPECT_EQ(Map.CurrentSourceNo(), 0);
  EXPECT_THROW(Map.SetCurrentSourceNo(9), std::out_of_range);
}

TEST_F(GridMatrixViewTest, TheTextExportOfTwoSourcesHasFourPairs) {
  WriteMatrix();
  Open();
  ASSERT_TRUE(Window.LoadMatrixData(AllSourcesJob));
  const std::string Name = RoomBaseName + ".00001" + "3DMatrix.Txt";
  Window.SaveName = [&](const std::string& Proposed) {
    EXPECT_EQ(Proposed, Name);
    return Proposed;
  };
  ASSERT_TRUE(Window.ExportMatrixText());
  const std::string Text = testing::ReadTextFile(Name);
  EXPECT_NE(Text.find(std::string(70, '_') +
                      "\r\nSource to source Matrix, in total 4 sources to source calculations\r\n" +
                      std::string(70, '_') + "\r\n\r\n"),
            std::string::npos)
      << Text.substr(0, 300);
  std::size_t Pairs = 0;
  for (std::size_t At = Text.find("Source source:"); At != std::string::npos;
       At = Text.find("Source source:", At + 1))
    ++Pairs;
  EXPECT_EQ(Pairs, 4u);
  EXPECT_NE(Text.find("Source source:1 to Receiver source: 1\r\nDistance in metres:\t0.000\r\n"),
            std::string::npos);
  EXPECT_EQ(Text.find("IACC"), std::string::npos);
}

// The Matrix page names its right axis "Receiver", and its picture saved to a file is proposed
// under the room's name in the room's folder.
TEST_F(GridMatrixViewTest, TheMatrixPageNamesItsRightAxisAndProposesTheRoomsFolder) {
  WriteMatrix();
  Open();
  ASSERT_TRUE(Window.LoadMatrixData(AllSourcesJob));
  Window.SetCurrentPage(T_3DGridMatrixView::pgMatrix);
  QApplication::processEvents();
  const auto Texts = testing::TTextRecorder::TextsOf(Window.MatrixChart);
  const testing::TDrawnText* Right = testing::TTextRecorder::Find(Texts, "Receiver");
  ASSERT_NE(Right, nullptr);
  EXPECT_NEAR(Right->Angle, 90, 1e-6);
  EXPECT_GT(Right->At.x(), Window.MatrixChart->PlotArea().right());
  EXPECT_EQ(testing::ProposedPictureName([this] { Window.Action("MatrixCopy")->trigger(); }), RoomBaseName);
}

TEST_F(GridMatrixViewTest, AMatrixOfThreeSourcesOpenedWithTwoMustBeRecalculated) {
  AddThirdSource();
  WriteMatrix();
  Room.Sources->DeleteIdx(2);
  Open();
  EXPECT_FALSE(Window.LoadMatrixData(AllSourcesJob));
  ASSERT_EQ(Room.Messages->Messages.size(), 1u);
  EXPECT_NE(Room.Messages->Messages[0].Msg.find("must be recalculated"), std::string::npos)
      << Room.Messages->Messages[0].Msg;
  EXPECT_TRUE(Window.ParserResultsArr.empty());
  EXPECT_EQ(Window._3DGridmatrix->ActivePointSourcesNo, 0);
  EXPECT_FALSE(Window.PageControl1->isTabVisible(T_3DGridMatrixView::pgMatrix));
}

// The 3-D pages' menu keeps the room's saved views, and "Set Layers" opens the layer window
// whose boxes decide the map's use of layers.
TEST_F(GridMatrixViewTest, ViewListAndLayerCommandsReachTheRoom) {
  WriteMatrix();
  Open();
  ASSERT_TRUE(Window.LoadMatrixData(AllSourcesJob));
  TViewList Views;
  TViewList* const SavedViews = ViewList;
  ViewList = &Views;
  const int32_t Count = Views.Count();
  Window.Action("AddViewToList")->trigger();
  Window.Action("InsertViewFirst")->trigger();
  EXPECT_EQ(Views.Count(), Count + 2);
  Window.Action("DeleteViewFromList")->trigger();
  EXPECT_EQ(Views.Count(), Count + 1);
  Window.Action("ResetViewList")->trigger();
  EXPECT_EQ(Views.Count(), Count);
  ViewList = SavedViews;

  TLayerList Layers;
  TLayerList* const SavedLayers = LayerList;
  LayerList = &Layers;
  QAction* SetLayers = Window.Action("SetLayers");
  SetLayers->trigger();
  auto* Form = Window.findChild<TSelectionsAdvGridForm*>();
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->windowTitle(), "Select active layers");
  EXPECT_EQ(Form->width(), 600);
  EXPECT_TRUE(SetLayers->isChecked());
  EXPECT_TRUE(Window._3DGridmatrix->GetUseLayers());
  Form->UseSelectionsCheckBox->click();
  EXPECT_FALSE(SetLayers->isChecked());
  EXPECT_FALSE(Window._3DGridmatrix->GetUseLayers());
  // "Set Layers" again brings the open window back; its tick follows the window.
  SetLayers->trigger();
  EXPECT_EQ(Window.findChildren<TSelectionsAdvGridForm*>().size(), 1);
  Form->UseSelectionsCheckBox->click();
  EXPECT_TRUE(SetLayers->isChecked());
  EXPECT_TRUE(Window._3DGridmatrix->GetUseLayers());
  Window.Action("DisableLayers")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(Window._3DGridmatrix->GetUseLayers());
  EXPECT_EQ(Window.findChild<TSelectionsAdvGridForm*>(), nullptr);
  LayerList = SavedLayers;
}

}  // namespace
}  // namespace telvo
