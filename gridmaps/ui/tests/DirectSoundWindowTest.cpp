// The direct-sound window on a 6 x 5 m box split by a wall at x = 4, with two omni sources in the
// left part and the floor as a grid surface: the job map and its file, the refused job, the band
// ranges of the panel, arrival time against level, the wheel over the panel, receiver groups,
// drags on the colour strip, the text export and its proposed names, new receivers and sources
// from the grid (with the notice after they are in the list), the one-source map, printing and
// closing when the job's files go.
//
// TELVO_SHOT_DIR=folder writes a picture of the window there.

#include "gridmaps/ui/DirectSoundWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "calc/trace/tests/TraceTestRoom.h"
#include "gridmaps/ui/DirectSoundMap.h"
#include "gridmaps/ui/tests/TestApplication.h"
#include "jobs/JobList.h"
#include "report/ui/tests/PdfText.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/ColorScales.h"
#include "setup/FileKinds.h"
#include "setup/GridColorScale.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceFiles.h"
#include "sources/SourceLists.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::BoxWalls;

class DirectSoundWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    std::vector<testing::TQuad> Walls = BoxWalls(6, 5, 3);
    Walls.push_back({{4, 0, 0}, {4, 5, 0}, {4, 5, 3}, {4, 0, 3}});
    Room.Open(Walls);
    RoomData->AllWallsHaveMaterials = true;
    RoomData->SpeedOfSound = 343;
    Room.AddPointSource(1, TPt3D(1.5, 2.2, 1.4));
    Room.AddPointSource(2, TPt3D(3.1, 3.9, 2.2)).Delay = 4;
    ReceiverList = &Receivers;
    Jobs = std::make_unique<TJobListObject>();
    JobList = Jobs.get();
    Surfaces.Params.ReceiverSpacing = 1;
    Surfaces.AddtaggedRecord(TGridSurfacesList::NewGridRecord(0, TGridCoordSys::gridCoordZ, 1.2F));
    GridSurfacesList = &Surfaces;
    SetupParameters.ASCIIseperator = u';';
    Window = std::make_unique<T_3DSPL_Form>();
    Window->resize(819, 480);
    Window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    Window.reset();
    GridSurfacesList = nullptr;
    JobList = nullptr;
    Jobs.reset();
    ReceiverList = nullptr;
    SetupStrings.DirectivityDirectory = SavedDirectivity;
    SetupParameters.ASCIIseperator = SavedSeparator;
  }

  T_3DSPL& Map() { return *Window->_3D_SPL; }
  // The stored index of the first receiver beyond the wall.
  int32_t HiddenReceiver() {
    for (int32_t r = 0; r < Map().NumberOfReceivers; ++r)
      if (Map().GridReceiverPointList->GetPoint(r).x > 4) return r;
    return -1;
  }
  void Choose(QComboBox* Box, int Index) {
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
  }

  testing::TGridTestApplication App;
  const std::string SavedDirectivity = SetupStrings.DirectivityDirectory;
  const char16_t SavedSeparator = SetupParameters.ASCIIseperator;
  testing::TTraceTestRoom Room{"telvo-direct-window"};
  TReceiverList Receivers;
  std::unique_ptr<TJobListObject> Jobs;
  TGridSurfacesList Surfaces;
  std::unique_ptr<T_3DSPL_Form> Window;
};

TEST_F(DirectSoundWindowTest, JobMapWritesItsFileAndLeavesHiddenCellsUndrawn) {
  Window->CalcGridJob(1);
  EXPECT_EQ(Window->windowTitle().toStdString(), "3D Direct Sound - job 1");
  ASSERT_TRUE(Map().DrawIt);
  ASSERT_GT(Map().NumberOfReceivers, 10);
  EXPECT_TRUE(Map().isEnabled());
  EXPECT_EQ(fs::file_size(RoomFileNameOfKind(TFiles::SPLDirect, 1)),
            static_cast<std::uintmax_t>(Map().NumberOfReceivers) * 36);
  EXPECT_NE(Map().CellColour(0), clNone);
  const int32_t Hidden = HiddenReceiver();
  ASSERT_GE(Hidden, 0);
  EXPECT_EQ(Map().CellColour(Hidden), clNone);
  EXPECT_EQ(Map().ReceiverSPLs[static_cast<std::size_t>(Hidden)][0], -std::numeric_limits<float>::infinity());
  // The read-out of the receiver under the cursor.
  Map().CurrentReceiver = 0;
  EXPECT_EQ(Map().ReadOutText().rfind("Receiver 1 at (x,y,z) = (", 0), 0u);
  EXPECT_NE(Map().ReadOutText().find(" - SPL(Lin)= "), std::string::npos);

  const QImage Picture = Window->grab().toImage();
  if (const char* Dir = std::getenv("TELVO_SHOT_DIR")) {
    Map().CurrentReceiver = 12;
    for (int i = 0; i < 3; ++i) Map().ChangeView(TViewOperation::cvZoomOut, Map().width() / 2, Map().height() / 2);
    Map().Repaint();
    QApplication::processEvents();
    Window->grab().save(QString::fromStdString(std::string(Dir) + "/direct-sound.png"));
  }
  EXPECT_FALSE(Picture.isNull());
}

TEST_F(DirectSoundWindowTest, AJobWithoutActivePointSourcesShowsTheErrorTexts) {
  Window->CalcGridJob(5);
  EXPECT_FALSE(Map().DrawIt);
  EXPECT_TRUE(Map().InvalidSourceConfiguration);
  EXPECT_TRUE(Map().isEnabled());
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::SPLDirect, 5)));
}

TEST_F(DirectSoundWindowTest, BandWidthsAtTheEdgesAndArrivalTimeAgainstLevel) {
  Window->CalcGridJob(1);
  // The parameter group shows its whole caption, however wide the font sets it.
  EXPECT_GE(Window->ParamneterRadioGroup->contentsRect().width(),
            Window->LevelRadio->sizeHint().width());
  Choose(Window->FrequencyComboBox, 0);
  Choose(Window->BandWidthComboBox, 2);  // "3 Octaves" at 63 Hz
  EXPECT_EQ(Map().FFirstMapBand, 1);
  EXPECT_EQ(Map().FLastMapBand, 3);
  Choose(Window->FrequencyComboBox, 7);
  Choose(Window->BandWidthComboBox, 1);  // "2 Octave" at 8000 Hz
  EXPECT_EQ(Map().FFirstMapBand, 7);
  EXPECT_EQ(Map().FLastMapBand, 8);
  Choose(Window->WeightingComboBox, 1);
  EXPECT_TRUE(Map().FAWeighting);
  const float LevelMax = Map().MaxValues;

  Window->ArrivalRadio->setChecked(true);
  Window->ParamneterRadioGroupClick();
  EXPECT_TRUE(Window->FreqGroupBox->isHidden());
  EXPECT_EQ(Map().FFirstMapBand, 0);
  EXPECT_TRUE(Map().IsYOrigin);
  EXPECT_GE(Map().MinValues, 0);
  EXPECT_NE(Map().ReadOutText().find(" - Arrival(direct)= "), std::string::npos);

  Window->LevelRadio->setChecked(true);
  Window->ParamneterRadioGroupClick();
  EXPECT_FALSE(Window->FreqGroupBox->isHidden());
  EXPECT_EQ(Map().FFirstMapBand, 7);
  EXPECT_EQ(Map().FLastMapBand, 8);
  EXPECT_TRUE(Map().FAWeighting);
  EXPECT_EQ(Map().MaxValues, LevelMax);
}

TEST_F(DirectSoundWindowTest, WheelZoomsOnlyAboveThePanel) {
  Window->CalcGridJob(1);
  const float Zoom = Map().CurrViewParams.ZoomFactor;
  const auto Wheel = [&](QWidget* Target, QPoint At) {
    QWheelEvent E(QPointF(At), QPointF(Target->mapToGlobal(At)), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &E);
  };
  Wheel(Window->BottomPanel, QPoint(400, 30));
  EXPECT_EQ(Map().CurrViewParams.ZoomFactor, Zoom);
  Wheel(Window.get(), Map().mapTo(Window.get(), QPoint(300, 150)));
  EXPECT_GT(Map().CurrViewParams.ZoomFactor, Zoom);
}

TEST_F(DirectSoundWindowTest, ReceiverGroupsWrapAndDragsOnTheStripSetTheRange) {
  Window->CalcGridJob(1);
  Map().SetReceiverGroup(50);
  Map().IncReceiverGroup();
  EXPECT_EQ(Map().ReceiverGroup(), 0);
  Map().DecReceiverGroup();
  EXPECT_EQ(Map().ReceiverGroup(), 50);
  EXPECT_FALSE(Map().ReceiverIsActive(0));  // the floor is in no group
  Map().SetReceiverGroup(0);

  const float AutoMin = Map().MinValues, AutoMax = Map().MaxValues;
  const int x = Map().width() - 5;
  QTest::mousePress(&Map(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 100));
  QTest::mouseMove(&Map(), QPoint(x, 200));
  QTest::mouseRelease(&Map(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 200));
  EXPECT_TRUE(Map().MinValues != AutoMin || Map().MaxValues != AutoMax);
  // A left drag upward gives the automatic range back.
  QTest::mousePress(&Map(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 200));
  QTest::mouseRelease(&Map(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 100));
  EXPECT_EQ(Map().MinValues, AutoMin);
  EXPECT_EQ(Map().MaxValues, AutoMax);
}

TEST_F(DirectSoundWindowTest, ExportProposesTheNextFreeNameAndWritesEveryReceiver) {
  Window->CalcGridJob(1);
  std::vector<std::string> Proposed;
  Window->SaveName = [&](const std::string& P) {
    Proposed.push_back(P);
    return P;
  };
  ASSERT_TRUE(Window->ExportAllReceivers());
  ASSERT_TRUE(Window->ExportAllReceivers());
  ASSERT_EQ(Proposed.size(), 2u);
  EXPECT_EQ(Proposed[0], RoomBaseName + ".00001AllGridReceiversForJob1.Txt");
  EXPECT_EQ(Proposed[1], RoomBaseName + ".00002AllGridReceiversForJob1.Txt");
  std::ifstream In(Proposed[0]);
  std::vector<std::string> Lines;
  for (std::string L; std::getline(In, L);) Lines.push_back(L.substr(0, L.find('\r')));
  ASSERT_EQ(Lines.size(), 2 + 3 * static_cast<std::size_t>(Map().NumberOfReceivers));
  EXPECT_EQ(Lines[0], "3D Direct Sound for job 1");
  EXPECT_EQ(Lines[1], "Direct_SPL;63;125;250;500;1000;2000;4000;8000");
  const auto Hidden = static_cast<std::size_t>(HiddenReceiver());
  EXPECT_EQ(Lines[2 + 3 * Hidden], "Grid receiver " + std::to_string(Hidden + 1));
  EXPECT_EQ(Lines[4 + 3 * Hidden], ";-9990.00;-9990.00;-9990.00;-9990.00;-9990.00;-9990.00;-9990.00;-9990.00");
}

TEST_F(DirectSoundWindowTest, AGridPointBecomesAReceiverOnlyWhenTheJobListAgrees) {
  Window->CalcGridJob(1);
  Map().CurrentReceiver = 3;
  // A multi-point result uses every receiver: the job list asks before it goes.
  const std::string Result = RoomFileNameOfKind(TFiles::MPtEx, 2);
  std::ofstream(Result) << "x";
  TMessageRecorder& Rec = *Room.Messages;
  Rec.Answers = {mrNo};
  Map().AddReceiverToReceiverList();
  EXPECT_EQ(Receivers.GetCount(), 0);
  ASSERT_FALSE(Rec.Messages.empty());
  EXPECT_NE(Rec.Messages.back().Msg.find("Save receiver ?"), std::string::npos);
  Rec.Answers = {mrYes};
  Map().AddReceiverToReceiverList();
  ASSERT_EQ(Receivers.GetCount(), 1);
  EXPECT_FALSE(fs::exists(Result));
  EXPECT_EQ(dynamic_cast<TReceiverPositionObj*>(Receivers.AtIndex(0))->Description,
            "Receiver defined from grid receiver: <4>");
  EXPECT_EQ(Rec.Signals.back().Text, "Receiver added to Receiver List as receiver: 1");
}

TEST_F(DirectSoundWindowTest, ASourceFromTheGridIsInTheListWhenTheNoticeComes) {
  Window->CalcGridJob(1);
  Map().CurrentReceiver = 2;
  std::vector<int> CountsAtNotice;
  TSourceFileWindowHooks Hooks;
  Hooks.SourcesChanged = [&] { CountsAtNotice.push_back(SourceList->GetCount()); };
  TSourceFileWindowHooks Before = SetSourceFileWindowHooks(Hooks);
  TMessageRecorder& Rec = *Room.Messages;
  Rec.Answers = {mrYes, mrNo, mrYes};
  Map().AddPointSourceToSourceList();
  Map().AddArraySourceToSourceList();  // answered No: nothing
  Map().AddArraySourceToSourceList();
  SetSourceFileWindowHooks(std::move(Before));
  EXPECT_EQ(CountsAtNotice, (std::vector<int>{3, 4}));
  EXPECT_EQ(SourceList->GetUserNo(2), 3);
  EXPECT_EQ(Rec.Signals.back().Text, "Array source added to Source List as source: 4");
  EXPECT_NE(Rec.Texts().front().find("Save new point source ?"), std::string::npos);
}

TEST_F(DirectSoundWindowTest, OneSourceMapNeedsNoEditorAndRefusesASourceOutsideTheRoom) {
  auto* Source = dynamic_cast<TPointSourceObj*>(SourceList->AtIndex(1));
  ASSERT_NE(Source, nullptr);
  T_3DSPL View;
  View.resize(600, 400);
  View.CalcGridWithThisSource(*Source, "");
  ASSERT_TRUE(View.DrawIt);
  EXPECT_EQ(View.FJobNumber, -2);
  EXPECT_EQ(View.EditSourceReceiverType, TSourceReceiverTypes::Point);
  const TSFreqArr0& First = View.ReceiverSPLs[0];
  const TSPt3D P = View.GridReceiverPointList->GetPoint(0);
  const TPt3D S = Source->GetRelPosition();
  const double d = std::sqrt((P.x - S.x) * (P.x - S.x) + (P.y - S.y) * (P.y - S.y) + (P.z - S.z) * (P.z - S.z));
  EXPECT_NEAR(First[0], d / 343 * 1000 + 4, 1e-3);
  std::string Path;
  View.WriteASCIIFileForAllGridReceiverReceivers(Path = RoomBaseName + "-one.txt");
  std::ifstream In(Path);
  std::string Line;
  std::getline(In, Line);
  EXPECT_EQ(Line.substr(0, Line.find('\r')), "3D Direct Sound for source 2");

  Source->AbsPosition = TPt3D(9, 2, 1);
  T_3DSPL Outside;
  Outside.CalcGridWithThisSource(*Source, "");
  EXPECT_FALSE(Outside.DrawIt);
  EXPECT_TRUE(Outside.InvalidSourceConfiguration);
}

TEST_F(DirectSoundWindowTest, PrintsToPdfAndClosesWhenItsJobFilesGo) {
  Window->CalcGridJob(1);
  const std::string Pdf = RoomBaseName + "-direct.pdf";
  Window->PrintDialog = [&](QWidget*) {
    auto P = std::make_unique<QPrinter>();
    P->setOutputFormat(QPrinter::PdfFormat);
    P->setOutputFileName(QString::fromStdString(Pdf));
    return P;
  };
  Window->WMPrintForm();
  ASSERT_TRUE(fs::exists(Pdf));
  EXPECT_GT(fs::file_size(Pdf), 1000u);
  const std::string Text = testing::PdfText(Pdf);
  for (const char* T : {"TELVO", "Room: ", "Page 1"}) EXPECT_NE(Text.find(T), std::string::npos) << T;
  Window->WMJobFilesErased(2);
  EXPECT_TRUE(Window->isVisible());
  Window->WMJobFilesErased(1);
  EXPECT_FALSE(Window->isVisible());
}

// A word of the printed page with its box in points (pdftotext -bbox).
struct TPrintedWord {
  std::string Text;
  double Left, Top, Right, Bottom;
};

std::vector<TPrintedWord> PrintedWords(const std::string& Pdf) {
  const std::string Html = testing::RunPdfTool(
      QStringLiteral("pdftotext"),
      {QStringLiteral("-bbox"), QString::fromStdString(Pdf), QStringLiteral("-")});
  std::vector<TPrintedWord> Words;
  const QRegularExpression Word(
      QStringLiteral("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" "
                     "yMax=\"([-0-9.]+)\">([^<]*)</word>"));
  for (auto It = Word.globalMatch(QString::fromStdString(Html)); It.hasNext();) {
    const auto M = It.next();
    Words.push_back({M.captured(5).toStdString(), M.captured(1).toDouble(),
                     M.captured(2).toDouble(), M.captured(3).toDouble(), M.captured(4).toDouble()});
  }
  return Words;
}

// A job the map cannot show prints its error texts within the page's width.
TEST_F(DirectSoundWindowTest, PrintedErrorTextsStayOnThePage) {
  Window->CalcGridJob(5);
  ASSERT_TRUE(Map().InvalidSourceConfiguration);
  const std::string Pdf = RoomBaseName + "-errors.pdf";
  Window->PrintDialog = [&](QWidget*) {
    auto P = std::make_unique<QPrinter>(QPrinter::HighResolution);
    P->setOutputFormat(QPrinter::PdfFormat);
    P->setPageSize(QPageSize(QPageSize::A4));
    P->setOutputFileName(QString::fromStdString(Pdf));
    return P;
  };
  Window->WMPrintForm();
  ASSERT_TRUE(fs::exists(Pdf));
  if (const char* Dir = std::getenv("TELVO_SHOT_DIR"))
    fs::copy_file(Pdf, std::string(Dir) + "/direct-sound-errors.pdf", fs::copy_options::overwrite_existing);
  const std::vector<TPrintedWord> Words = PrintedWords(Pdf);
  bool Last = false;
  for (const TPrintedWord& W : Words) {
    EXPECT_LT(W.Right, 582) << W.Text;  // within the frame of an A4 page, as the head
    Last = Last || W.Text == "reopen";
  }
  EXPECT_TRUE(Last);
}

// The printed colour strip: its values are right of the room drawing and do not overlap the title
// or each other, and the strip runs down the whole height of the drawing on the page (it is drawn
// in the printer's pixels, not in the window's).
TEST_F(DirectSoundWindowTest, PrintedColourStripKeepsItsProportionsAndItsTextsApart) {
  Window->CalcGridJob(1);
  Map().SetReceiverGroup(50);  // no cells: the strip is the only colour at the page's right edge
  const std::string Pdf = RoomBaseName + "-strip.pdf";
  Window->PrintDialog = [&](QWidget*) {
    auto P = std::make_unique<QPrinter>(QPrinter::HighResolution);
    P->setOutputFormat(QPrinter::PdfFormat);
    P->setOutputFileName(QString::fromStdString(Pdf));
    return P;
  };
  Window->WMPrintForm();
  ASSERT_TRUE(fs::exists(Pdf));

  // The strip's values carry one decimal; the title is "SPL(Lin)  (dB) at 1000 Hz".
  const QRegularExpression Value(QStringLiteral("^-?[0-9]+\\.[0-9]$"));
  std::vector<TPrintedWord> Legend;
  for (const TPrintedWord& W : PrintedWords(Pdf))
    if (Value.match(QString::fromStdString(W.Text)).hasMatch() || W.Text == "SPL(Lin)" ||
        W.Text == "(dB)" || W.Text == "1000" || W.Text == "Hz")
      Legend.push_back(W);
  EXPECT_GE(Legend.size(), 8u);  // a title cut off at the edge or texts run together lose words
  for (std::size_t i = 0; i < Legend.size(); ++i)
    for (std::size_t j = i + 1; j < Legend.size(); ++j) {
      const TPrintedWord &A = Legend[i], &B = Legend[j];
      const bool Apart =
          A.Right <= B.Left || B.Right <= A.Left || A.Bottom <= B.Top || B.Bottom <= A.Top;
      EXPECT_TRUE(Apart) << A.Text << " overlaps " << B.Text;
    }
  double Top = 1e9, Bottom = -1e9, ValuesRight = 0;
  for (const TPrintedWord& W : Legend) {
    Top = std::min(Top, W.Top);
    Bottom = std::max(Bottom, W.Bottom);
    ValuesRight = std::max(ValuesRight, W.Right);
  }

  // Right of its values the strip is the only saturated colour: measure its rows at 72 dpi (one
  // pixel a point, as the word boxes).
  const std::string Png = RoomBaseName + "-strip";
  testing::RunPdfTool(
      QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
       QStringLiteral("-singlefile"), QString::fromStdString(Pdf), QString::fromStdString(Png)});
  const QImage Page(QString::fromStdString(Png + ".png"));
  ASSERT_FALSE(Page.isNull());
  int First = -1, Last = -1;
  for (int y = 0; y < Page.height(); ++y) {
    bool Coloured = false;
    for (int x = static_cast<int>(ValuesRight) + 2; x < Page.width() && !Coloured; ++x)
      Coloured = Page.pixelColor(x, y).hsvSaturation() > 100;
    if (!Coloured) continue;
    if (First < 0) First = y;
    Last = y;
  }
  ASSERT_GE(First, 0);
  const double Strip = Last - First + 1;
  // Values stand every two text lines down the strip, so they span about its height.
  EXPECT_GT(Strip, 0.8 * (Bottom - Top)) << Strip << " against " << Bottom - Top;
  // The view is printed across the page's writable width (most of the page's width) with the
  // window's proportions, and the strip is as high as the view.
  const double Expected = Page.width() * static_cast<double>(Map().height()) / Map().width();
  EXPECT_GT(Strip, 0.75 * Expected) << Strip << " against " << Expected;
  EXPECT_LT(Strip, 1.05 * Expected) << Strip << " against " << Expected;
}

}  // namespace
}  // namespace telvo
