// The directivity balloon: level scaling, view steps and limits, bands, printing, and the window
// opened from the point source editor on a shipped loudspeaker file.

#include "sources/ui/DirectivityBalloon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/MessageDlg.h"
#include "core/ui/GraphicsExport.h"
#include "setup/ProgramSetup.h"
#include "core/ui/tests/UiTestSupport.h"
#include "sources/DirectivityFiles.h"
#include "sources/ui/DirectivityBalloonForm.h"
#include "testsupport/MetafileReaders.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

// A .So8 record whose level rises by Span dB from the lowest to the highest elevation.
std::unique_ptr<TDirectionalSourceData> Balloon(float Span) {
  auto D = std::make_unique<TDirectionalSourceData>();
  // The level depends on the elevation index alone: each azimuth and band holds the same curve.
  // With Span 12, index 0 gives 90 dB, index 9 gives 96 dB and index 18 gives 102 dB.
  for (int a = 0; a < So8AzimuthRows; ++a)
    for (int e = 0; e < So8ElevationPoints; ++e)
      for (int b = 0; b < So8Bands; ++b) D->DirData[a][e][b] = 90.0f + Span * static_cast<float>(e) / 18.0f;
  return D;
}

class DirectivityBalloonTest : public ::testing::Test {
 protected:
  // Qt needs a QApplication before the first widget is built. The tests build theirs in their
  // bodies, which run after SetUp.
  void SetUp() override { testing::EnsureApplication(); }
  void Shot(QWidget* W, const char* Name) {
    // A picture is written only when TELVO_SHOT_DIR names a folder; the outcome of the save does
    // not affect the test.
    const QByteArray Folder = qgetenv("TELVO_SHOT_DIR");
    if (!Folder.isEmpty()) W->grab().save(QString::fromUtf8(Folder) + QStringLiteral("/") + QString::fromLatin1(Name));
  }
  // GoogleTest builds a new fixture for each test, so each has its own recorder. The zoom loop
  // relies on this, as it runs only while no signal has been recorded.
  TMessageRecorder::Scope Rec;
};

TEST_F(DirectivityBalloonTest, LevelRangeSetsTheCentroidDistance) {
  struct TCase {
    float Span, Range, Centroid;
  } Cases[] = {{3, 40, 3}, {30, 10, 11}, {0, 40, 41}, {0.5f, 40, 41}, {30, 40, 30}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Span);
    T_3DDirectivity V;
    V.SetMaxRange(C.Range);
    ASSERT_TRUE(V.LoadDirectivityData(*Balloon(C.Span)));
    EXPECT_NEAR(V.CentroidDist, C.Centroid, 1e-3);
    // The zoom limits shrink as the balloon grows: distance 3 allows about 666.7 down to 33.3,
    // distance 41 about 48.8 down to 2.4.
    EXPECT_NEAR(V.MaxZoom, 32000.0 / (16 * V.CentroidDist), 1e-3);
    EXPECT_NEAR(V.MinZoom, V.MaxZoom / 20, 1e-6);
    // Within the range the lowest level shown is the data's minimum, else the maximum less the range.
    const float Lowest = C.Span >= 1 && C.Span <= C.Range + 1 ? 90.0f : 90.0f + C.Span - C.Centroid;
    // Span 30 in range 10 expects 90 + 30 - 11 = 109 dB; the flat balloon in range 40 expects 90 -
    // 41 = 49 dB.
    EXPECT_NEAR(V.MinLevelIndB, Lowest, 1e-3);
  }
}

TEST_F(DirectivityBalloonTest, ViewStepsLimitsAndBands) {
  T_3DDirectivity V;
  V.resize(600, 500);
  ASSERT_TRUE(V.LoadDirectivityData(*Balloon(12)));
  // Zooming in stops at the limit with its signal.
  int Steps = 0;
  // The cap of 200 steps ends the loop even if no signal comes; the assertion after it then fails
  // instead of the test hanging.
  while (Rec->Signals.empty() && Steps < 200) {
    V.ChangeView(cv_D_ZoomIn);
    ++Steps;
  }
  ASSERT_FALSE(Rec->Signals.empty());
  EXPECT_EQ(Rec->Signals.back().Text, "Max zoom!");
  EXPECT_GE(V.CurrViewParams.ZoomFactor, V.MaxZoom);
  // The factor may pass the limit, but by less than a ratio of 1.5: with a limit of 100, values
  // from 100 to just under 150 are accepted.
  EXPECT_LT(V.CurrViewParams.ZoomFactor / 1.5, V.MaxZoom);
  // Space four times passes front, top and side and returns to 30/30.
  const int Expected[4][2] = {{0, 0}, {0, 90}, {90, 0}, {30, 30}};
  for (const auto& E : Expected) {
    V.ChangeView(cv_ToggleView);
    EXPECT_EQ(V.CurrViewParams.ViewAzimuth, E[0]);
    EXPECT_EQ(V.CurrViewParams.ViewElevation, E[1]);
  }
  // From 30 degrees, twenty steps reach 90 if each turns at least 3 degrees. Further steps must
  // leave the elevation at 90, and the newest signal must be the elevation one, not the earlier
  // zoom one.
  for (int i = 0; i < 20; ++i) V.ChangeView(cv_D_RotateUp);
  EXPECT_EQ(V.CurrViewParams.ViewElevation, 90);
  EXPECT_EQ(Rec->Signals.back().Text, "Max. elevation!");
  // Bands count from 1 to 8 and wrap both ways: up from 8 is 1, down from 1 is 8. The 8000 Hz
  // caption relies on ending at band 8 again.
  V.SetCurrentBand(8);
  V.IncFreq();
  EXPECT_EQ(V.CurrentBand(), 1);
  V.DecFreq();
  EXPECT_EQ(V.CurrentBand(), 8);
  EXPECT_EQ(V.GetFrequencyCaption(), "8000 Hz");
  // The azimuth of 30 is left from the last toggled view and the elevation of 90 from the
  // rotation, so this check depends on the order of the steps above.
  EXPECT_EQ(V.GetAnglesCaption(), "Azimuth: 30\u00b0 Elevation: 90\u00b0");
}

TEST_F(DirectivityBalloonTest, ScaleOnlyInParallelProjectionAndPrintedPage) {
  T_3DDirectivity V;
  V.resize(600, 500);
  ASSERT_TRUE(V.LoadDirectivityData(*Balloon(20)));
  V.ChangeView(cv_D_Front);
  // The scale's label text shows only without perspective.
  const auto Navy = [&V] {
    const QImage I = V.grab().toImage();
    int Count = 0;
    // Only the top 60 rows are searched, and only for the exact navy. Blended edge pixels do not
    // count, nor does navy drawn further down.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < I.width(); ++x)
        if (I.pixelColor(x, y) == QColor(0, 0, 0x80)) ++Count;
    return Count;
  };
  EXPECT_GT(Navy(), 0);
  V.SetProjection(true);
  EXPECT_EQ(Navy(), 0);
  // Back to parallel projection before printing, because the page and metafile checks below look
  // for the scale.
  V.SetProjection(false);
  testing::TTempFolder Dir;
  ASSERT_TRUE(V.GPrint("Balloon page", Dir / "balloon.pdf"));
  QProcess P;
  P.start(QStringLiteral("pdftotext"), {QString::fromStdString(Dir / "balloon.pdf"), QStringLiteral("-")});
  // The wait also returns false when pdftotext could not be started, so the test needs that tool
  // installed.
  ASSERT_TRUE(P.waitForFinished(20000));
  const QString Text = QString::fromUtf8(P.readAllStandardOutput());
  EXPECT_TRUE(Text.contains(QStringLiteral("View orientation: Azimuth: 0")));
  EXPECT_TRUE(Text.contains(QStringLiteral("dB at 1 metre")));
  EXPECT_TRUE(Text.contains(QStringLiteral("Page 1"))) << "a framed report page with its foot";
  EXPECT_TRUE(Text.contains(QStringLiteral("Front")) || Text.contains(QStringLiteral("Left")));
  // The scale's level labels stand apart on the page.
  QProcess B;
  B.start(
      QStringLiteral("pdftotext"),
      {QStringLiteral("-bbox"), QString::fromStdString(Dir / "balloon.pdf"), QStringLiteral("-")});
  ASSERT_TRUE(B.waitForFinished(20000));
  const QString Boxes = QString::fromUtf8(B.readAllStandardOutput());
  // The captures are the left edge, top edge, right edge and text of a word. Only numbers with
  // exactly one decimal match, such as 90.0 or -12.5, so whole numbers like a page number are left
  // out.
  static const QRegularExpression Word(
      QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                     "yMax=\"[0-9.]+\">(-?[0-9]+\\.[0-9])</word>"));
  std::map<int, std::vector<std::pair<double, double>>> Rows;
  for (auto M = Word.globalMatch(Boxes); M.hasNext();) {
    const auto W = M.next();
    // Labels are grouped by their rounded top edge, so tops of 71.8 and 72.3 both fall in row 72.
    Rows[qRound(W.captured(2).toDouble())].emplace_back(W.captured(1).toDouble(),
                                                        W.captured(3).toDouble());
  }
  // Without any match the loop below would check nothing and pass.
  ASSERT_FALSE(Rows.empty()) << "the scale's labels";
  for (auto& [Y, Labels] : Rows) {
    // Sorted by left edge, each label needs comparing only with its left neighbour. Spans 100-118
    // and 118-136 may touch; 100-118 and 115-133 fail.
    std::sort(Labels.begin(), Labels.end());
    for (size_t i = 1; i < Labels.size(); ++i)
      EXPECT_LE(Labels[i - 1].second, Labels[i].first)
          << "labels at " << Labels[i - 1].first << " and " << Labels[i].first;
  }

  // The metafile choice exports a vector picture; the proposal is not the directivity file.
  V.FileName = Dir / "Speaker.So8";
  std::string Proposed;
  // The handler stands in for the save dialog: it keeps the offered name, puts in its own path and
  // returns true. It refers to locals of this test, so the previous handler must be back before
  // they go.
  const TGraphicsSaveDialog Previous = SetGraphicsSaveDialog([&](TGraphicsSaveRequest& R) {
    Proposed = R.FileName;
    R.FileName = Dir / "balloon.svg";
    return true;
  });
  const TSetupParameters Saved = SetupParameters;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphEMF;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
  // The result is kept and asserted only after the settings and handler are restored. A failing
  // ASSERT leaves the test at once and would pass the changed globals on to later tests.
  const bool Exported = V.MetaFileIt();
  SetupParameters = Saved;
  SetGraphicsSaveDialog(Previous);
  ASSERT_TRUE(Exported);
  EXPECT_EQ(Proposed.find(".So8"), std::string::npos);
  // Saved under the metafile choice's own extension, as a vector picture.
  const std::string Body = testing::MetafileAsSvg(
      Dir / ("balloon" + std::string(GraphicsFormatInfo(TGraphicsExchangeFormat::graphEMF).Extension)));
  EXPECT_NE(Body.find("dB at 1 metre"), std::string::npos) << Body;
}

TEST_F(DirectivityBalloonTest, CopyFromAChildWindowDescribesTheBalloonNotTheMainWindow) {
  QMainWindow Main;
  // The outer window has a title of its own, so a description taken from the wrong window shows up
  // in the last check.
  Main.setWindowTitle(QStringLiteral("Main frame title"));
  Main.setCentralWidget(new QMdiArea(&Main));
  Main.resize(900, 700);
  Main.show();
  QPointer<T_3DDirectivityForm> F =
      ShowDirectivityBalloon(std::string(TELVO_EXAMPLES) + "/DirFiles/Speaker.So8", &Main);
  ASSERT_FALSE(F.isNull());
  testing::TTempFolder Dir;
  const TGraphicsSaveDialog Previous = SetGraphicsSaveDialog([&](TGraphicsSaveRequest& R) {
    R.FileName = Dir / "copy.svg";
    return true;
  });
  const TSetupParameters Saved = SetupParameters;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphEMF;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
  // With graphdestFile set, this command writes a file through the handler above. The export has
  // to finish inside trigger(), as the settings are put back right after it.
  F->Action(QStringLiteral("Copy to clipboard"))->trigger();
  SetupParameters = Saved;
  SetGraphicsSaveDialog(Previous);
  // The metafile keeps the description in its header.
  const std::string Body = testing::EmfDescription(
      Dir / ("copy" + std::string(GraphicsFormatInfo(TGraphicsExchangeFormat::graphEMF).Extension)));
  EXPECT_NE(Body.find("Speaker.So8 at 1000 Hz"), std::string::npos) << Body;
  EXPECT_EQ(Body.find("Main frame title"), std::string::npos);
  // A QObject removes itself from its parent when deleted, so a form placed under Main is not
  // deleted again when Main goes out of scope.
  delete F.data();
}

TEST_F(DirectivityBalloonTest, WindowOnAShippedFileOnceAndAnUnreadableFileCloses) {
  const std::string File = std::string(TELVO_EXAMPLES) + "/DirFiles/Speaker.So8";
  QPointer<T_3DDirectivityForm> F = ShowDirectivityBalloon(File, nullptr);
  ASSERT_FALSE(F.isNull());
  EXPECT_EQ(F->windowTitle(), QStringLiteral("Speaker.So8 at 1000 HzAzimuth: 30\u00b0 Elevation: 30\u00b0"));
  EXPECT_EQ(F->RangeComboBox->currentText(), QStringLiteral("40 dB"));
  // The second open of the same file (another spelling) brings the first window forward.
  EXPECT_EQ(ShowDirectivityBalloon(std::string(TELVO_EXAMPLES) + "/DirFiles/SPEAKER.so8", nullptr), F.data());
  F->Action(QStringLiteral("Next Frequency Band"))->trigger();
  EXPECT_EQ(F->BandComboBox->currentText(), QStringLiteral("2000 Hz"));
  EXPECT_TRUE(F->windowTitle().contains(QStringLiteral("2000 Hz")));
  F->Action(QStringLiteral("Previous Frequency Band"))->trigger();
  F->show();
  // Lets pending layout and paint events run before the picture is taken.
  QApplication::processEvents();
  Shot(F, "balloon-speaker.png");
  F->close();
  QApplication::processEvents();

  testing::TTempFolder Dir;
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // it is opened below.
  std::ofstream(Dir / "Broken.So8", std::ios::binary) << "not a balloon";
  // Drops anything recorded while the shipped file was open, so that the count below covers the
  // broken file alone.
  Rec->Messages.clear();
  EXPECT_EQ(ShowDirectivityBalloon(Dir / "Broken.So8", nullptr), nullptr);
  // processEvents() does not carry out deletions queued by deleteLater() here, so they are
  // delivered explicitly. Otherwise a closed form could still be among the top-level widgets
  // searched at the end.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtError);
  for (QWidget* W : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<T_3DDirectivityForm*>(W), nullptr);
}

}  // namespace
}  // namespace telvo
