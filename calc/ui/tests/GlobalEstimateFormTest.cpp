// The global estimate window on a shoebox, off screen: a run that is derived and shown, the
// stored result on reopening, band stepping and a source change during a run, a band without an
// estimate, and the ASCII export. TELVO_SHOTS=folder keeps pictures of the three pages there.

// The shared room includes TBB, which must come before any Qt header.
#include "calc/estimate/tests/EstimateTestRoom.h"

#include "calc/ui/GlobalEstimateForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QPointer>
#include <QImage>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/LittleEndian.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/tests/ChartTexts.h"
#include "core/ui/tests/UiTestSupport.h"
#include "report/ui/tests/PdfText.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo::testing {
namespace {

class GlobalEstimateForm : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    Room.OpenBox(TShoebox{}, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
    RoomSetup->ImpulseResponseLength = 1500;
    RoomSetup->ImpulseResponseResolution = 2;
  }
  TGlobalEstimateForm* Open() {
    auto* W = new TGlobalEstimateForm({[this] { return ++Prepared, true; }, [this] { ++After; }});
    W->resize(640, 520);
    W->show();
    return W;
  }
  // Runs until the first curve arrives, then derives the results and waits for them.
  void RunAndDerive(TGlobalEstimateForm* W, const char* ShotName = nullptr) {
    ASSERT_TRUE(WaitFor([&] { return W->Calculating && W->CurrentRay > 0; }));
    if (ShotName != nullptr) {
      QApplication::processEvents();
      Shot(W, ShotName);
    }
    Room.Messages->Answers.push_back(mrYes);  // "Derive results ?"
    W->RunOrDeriveBitBtn->click();
    ASSERT_TRUE(WaitFor([&] { return !W->Calculating; }));
  }
  static void Shot(QWidget* W, const char* Name) {
    const QByteArray Folder = qgetenv("TELVO_SHOTS");
    if (!Folder.isEmpty()) W->grab().save(QString::fromUtf8(Folder) + "/" + Name);
  }
  static void Close(TGlobalEstimateForm* W) {
    QPointer<TGlobalEstimateForm> P(W);
    W->close();
    WaitFor([&] { return P.isNull(); }, 5000);
  }

  TEstimateTestRoom Room;
  int Prepared = 0, After = 0;
};

TEST_F(GlobalEstimateForm, RunDeriveShowAndReopenWithTheStoredResult) {
  TGlobalEstimateForm* W = Open();
  ASSERT_TRUE(W->SourceIsOk);
  RunAndDerive(W, "estimate-running.png");
  EXPECT_EQ(W->RunOrDeriveBitBtn->text(), "ReCalculate");
  EXPECT_EQ(W->windowTitle(), "Global RT");
  ASSERT_EQ(W->Series1->count(), 8);
  EXPECT_GT(W->Series1->at(4), 0.5);
  EXPECT_TRUE(W->PageControl1->isTabVisible(1) && W->PageControl1->isTabVisible(2));
  EXPECT_EQ(WrappedChartTitleLines(W->RevTimesChart->chart()),
            QStringList{QString::fromStdString(StoredEstimateTitle(1, W->GlobalRtData.RayNumber))});
  EXPECT_EQ(W->Curves[4]->name().toStdString(), StoredCurveTitle(5, W->GlobalRtData.GlobalRT30[5]));
  const int32_t N = 750;
  EXPECT_EQ(std::filesystem::file_size(RoomFileNameOfKind(TFiles::Est, 1)), 84u + (N + 1u) * 32u);
  for (int Page = 0; Page < 3; ++Page) {
    W->PageControl1->setCurrentIndex(Page);
    QApplication::processEvents();
    Shot(W, Page == 0 ? "estimate-curves.png" : (Page == 1 ? "estimate-times.png" : "estimate-freepaths.png"));
  }
  // Two charts a page.
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string Pdf = Room.Dir / "Estimate.pdf";
  Printer.setOutputFileName(QString::fromStdString(Pdf));
  W->PrintChartsOn(Printer, {true, true, true, true});
  // Framed report pages: each chart in a band of its own, then the estimate's section.
  const std::string Text = testing::PdfText(Pdf);
  const int Pages = testing::PdfPageCount(Pdf);
  EXPECT_GE(Pages, 2);
  for (const char* T : {"TELVO", "Global Estimate Reverberation", "T30", "Source description", "Rays used",
                        "Estimated mean free path"})
    EXPECT_NE(Text.find(T), std::string::npos) << T;
  EXPECT_NE(Text.find("Page " + std::to_string(Pages)), std::string::npos);
  // The resonance of a free path read at a bar's centre.
  EXPECT_NE(W->FreePathClick(1.0).find("Corresponds to a resonance of"), std::string::npos);
  Close(W);
  EXPECT_EQ(Prepared, 1);
  EXPECT_EQ(After, 1);

  // Reopened, the stored result shows at once and nothing runs.
  W = Open();
  ASSERT_TRUE(WaitFor([&] { return W->HasBeenActivated && W->Series1->count() == 8; }));
  EXPECT_FALSE(W->Calculating);
  Close(W);
  EXPECT_EQ(Prepared, 2);
  EXPECT_EQ(After, 2);
}

// Printed right after the results are derived, while the curves page is still the one shown: the
// bar chart and the histogram, whose pages were never on screen, fill their band of the page with
// title, axes and lettering (not a blank band or a lone shape).
TEST_F(GlobalEstimateForm, ChartsOfPagesNeverShownPrintWhole) {
  TGlobalEstimateForm* W = Open();
  RunAndDerive(W);
  ASSERT_EQ(W->PageControl1->currentIndex(), 0);
  for (const int Chart : {1, 2}) {
    SCOPED_TRACE(Chart);
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string Pdf = Room.Dir / ("Unshown" + std::to_string(Chart) + ".pdf");
    Printer.setOutputFileName(QString::fromStdString(Pdf));
    std::vector<bool> Pages(4, false);
    Pages[static_cast<std::size_t>(Chart)] = true;
    W->PrintChartsOn(Printer, Pages);
    const std::string Png = Room.Dir / ("unshown" + std::to_string(Chart));
    const QImage Page = testing::PdfPageImage(Pdf, Png, 40, true);
    ASSERT_FALSE(Page.isNull());
    // Rows with ink in the chart's band, below the heading and above the middle of the page.
    const int H = Page.height();
    int Rows = 0;
    for (int y = H * 15 / 100; y < H / 2; ++y) {
      int Dark = 0;
      for (int x = 0; x < Page.width(); ++x) Dark += qGray(Page.pixel(x, y)) < 160 ? 1 : 0;
      Rows += Dark > 0 ? 1 : 0;
    }
    EXPECT_GT(Rows, H * 20 / 100);
  }
  Close(W);
}

// At the window's own size the running curves' entries show their T20 whole, no title is cut,
// and the free-path histogram counts its hits in whole numbers.
TEST_F(GlobalEstimateForm, AtItsOwnSizeEveryTextIsWholeAndHitsAreWholeNumbers) {
  auto* W = new TGlobalEstimateForm({[] { return true; }, [] {}});
  W->show();
  ASSERT_EQ(W->width(), 417);
  ASSERT_TRUE(WaitFor([&] { return W->Calculating && W->Curves[1]->name().startsWith("Ray: "); }));
  // Every text of a chart's scene whole; the running entries among them.
  const auto Whole = [](QChartView* V, const char* Must) {
    QApplication::processEvents();
    int Found = 0;
    for (const QString& T : VisibleSceneTexts(V->scene())) {
      EXPECT_FALSE(IsElided(T)) << T.toStdString();
      if (T.contains(QString::fromUtf8(Must))) ++Found;
    }
    return Found;
  };
  const int Running = Whole(W->RTCurvesChart, "T20=");
  EXPECT_GE(Running, 1);
  Shot(W, "estimate-own-size-running.png");
  RunAndDerive(W);
  W->PageControl1->setCurrentIndex(2);
  EXPECT_EQ(Whole(W->MFPChart, "Free path distribution. Mfp = "), 1);
  // The labels left of the plot, the hits axis's, are whole numbers.
  QChart* C = W->MFPChart->chart();
  int HitLabels = 0;
  for (QGraphicsItem* I : W->MFPChart->scene()->items()) {
    auto* T = dynamic_cast<QGraphicsTextItem*>(I);
    if (!T || !T->isVisible() || T->sceneBoundingRect().right() > C->plotArea().left()) continue;
    bool Number = false;
    T->toPlainText().toDouble(&Number);
    if (!Number) continue;
    ++HitLabels;
    EXPECT_FALSE(T->toPlainText().contains('.')) << T->toPlainText().toStdString();
  }
  EXPECT_GE(HitLabels, 2);
  Shot(W, "estimate-own-size-freepaths.png");
  W->PageControl1->setCurrentIndex(1);
  Whole(W->RevTimesChart, "Estimated global reverberation times");
  Shot(W, "estimate-own-size-times.png");
  W->PageControl1->setCurrentIndex(0);
  EXPECT_EQ(Whole(W->RTCurvesChart, "T30,"), 8);
  Close(W);
}

TEST_F(GlobalEstimateForm, BandsWrapAndASourceChangeStopsTheRunAndStartsTheNewSource) {
  Room.AddPointSource(2, {3, 3, 2});
  TGlobalEstimateForm* W = Open();
  ASSERT_TRUE(WaitFor([&] { return W->Calculating && W->CurrentRay > 0; }));
  for (int i = 0; i < 3; ++i) W->NextFrequencyBand();
  EXPECT_EQ(W->CurrentFrequencyBand, 8);
  W->NextFrequencyBand();
  EXPECT_EQ(W->CurrentFrequencyBand, 1);
  W->PreviousFrequencyBand();
  EXPECT_EQ(W->CurrentFrequencyBand, 8);
  for (QLineSeries* S : W->Curves) EXPECT_EQ(S->name(), "-");

  W->SourceComboBox1->setCurrentIndex(1);
  W->SourceComboBox1Change(1);
  EXPECT_TRUE(W->SourceHasChanged);
  ASSERT_TRUE(WaitFor([&] { return !W->SourceHasChanged && W->Calculating; }));
  EXPECT_TRUE(WrappedChartTitleLines(W->RTCurvesChart->chart()).join("").contains("(Source 2)"));
  RunAndDerive(W);
  EXPECT_FALSE(std::filesystem::exists(RoomFileNameOfKind(TFiles::Est, 1)));
  EXPECT_TRUE(std::filesystem::exists(RoomFileNameOfKind(TFiles::Est, 2)));
  Close(W);
  EXPECT_EQ(After, 1);
}

TEST_F(GlobalEstimateForm, BandWithoutT30GetsNullBarsAndACutShortFileRunsAgain) {
  TGlobalEstimateForm* W = Open();
  RunAndDerive(W);
  Close(W);
  const std::string Est = RoomFileNameOfKind(TFiles::Est, 1);
  {
    std::fstream F(Est, std::ios::in | std::ios::out | std::ios::binary);
    uint8_t Bytes[4];
    PutLittleEndian(Bytes, -std::numeric_limits<float>::infinity());
    F.seekp(52 + 2 * 4);  // T30 of 250 Hz
    F.write(reinterpret_cast<const char*>(Bytes), 4);
  }
  W = Open();
  ASSERT_TRUE(WaitFor([&] { return W->Series1->count() == 8; }));
  EXPECT_EQ(W->Series1->at(2), 0.0);
  EXPECT_TRUE(W->NullT30[3]);
  EXPECT_TRUE(W->RevTimesReadout(3, true).empty());
  EXPECT_TRUE(W->Curves[2]->name().startsWith("T30,250=*"));
  EXPECT_EQ(W->RevTimesReadout(5, true).rfind("T30 = ", 0), 0u);

  // The ASCII export, named in the room's folder.
  std::string Proposed;
  W->AskAsciiFileName = [&](const std::string& P) { return Proposed = P; };
  W->ASCIIoutput1Click();
  EXPECT_EQ(Proposed, RoomBaseName + ".00001.txt");
  std::ifstream In(Proposed);
  std::string First;
  std::getline(In, First);
  if (First.rfind("\xEF\xBB\xBF", 0) == 0) First.erase(0, 3);  // the text encoding's mark
  EXPECT_EQ(First.rfind("Global estimate results, source:", 0), 0u) << First;
  Close(W);

  // A file cut short by a changed response length is no stored result: the window runs anew.
  RoomSetup->ImpulseResponseLength = 1600;
  W = Open();
  ASSERT_TRUE(WaitFor([&] { return W->Calculating; }));
  bool Said = false;
  for (const std::string& T : Room.Messages->Texts()) Said = Said || T.find("other settings") != std::string::npos;
  EXPECT_TRUE(Said);
  Room.Messages->Answers.push_back(mrYes);  // "Cancel estimate reverberation ?"
  Close(W);
}

}  // namespace
}  // namespace telvo::testing
