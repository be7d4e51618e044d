// The tracing status window: it runs the trace on a thread of its own, shows the progress, shows
// the first failure once, and cancels only when the user confirms.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "calc/trace/tests/TraceTestRoom.h"
#include "calc/ui/CTStatus.h"
#include "core/TextHelpers.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

using testing::BoxWalls;
using testing::TTraceTestRoom;

class CTStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApplication(); }

  // A window whose clock moves on by two seconds at every look, so that every report updates.
  static std::unique_ptr<TCTStatus1> Window() {
    auto W = std::make_unique<TCTStatus1>();
    auto Now = std::make_shared<std::chrono::steady_clock::time_point>();
    W->Clock = [Now] { return *Now += std::chrono::seconds(2); };
    return W;
  }
};

TEST_F(CTStatusTest, TracesOnItsOwnThreadAndShowsTheProgress) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  RoomSetup->NumberOfRays = 3000;
  Room.AddPointSource(3, TPt3D(1.3, 1.7, 1.1));
  auto W = Window();
  QSignalSpy Finished(W.get(), &TCTStatus1::TracingFinished);
  W->TraceSources(1);
  EXPECT_FALSE(W->FinishedFlag);  // the call has returned while the run goes on
  EXPECT_EQ(W->windowTitle(), "Tracing Rays...");
  ASSERT_TRUE(Finished.wait(60000));
  EXPECT_TRUE(Finished.at(0).at(0).toBool());
  EXPECT_EQ(W->CurrentSourceInTrace->text(), "3");
  EXPECT_EQ(W->ThSourceInTrace->text(), "1");
  EXPECT_EQ(W->SourcesInTrace->text(), "1");
  EXPECT_EQ(W->ApproxRays->text(), "of 3000");
  EXPECT_EQ(W->RayNumberLAbel->text(), "3000");
  // Rays meeting a wall within 1e-5 m of a corner are lost even in a closed box.
  EXPECT_EQ(W->LostRays, SourceList->Source(0)->RaysLost);
  EXPECT_EQ(W->ListRaysLabel->text().toStdString(),
            "(lost: " + std::to_string(W->LostRays) + " = " +
                FloatToStrFixed(1, W->LostRays / 3000.0 * 100) + " %)");
  EXPECT_EQ(W->ProgressBar->value(), 100);
  EXPECT_NE(W->FreeDisk->text(), "*");
  EXPECT_TRUE(FileOfKindExists(TFiles::His, 3));
  EXPECT_TRUE(Room.Messages->Messages.empty());
  W->show();
  testing::SaveShot(W.get(), "tracing-status.png");
}

// Reports come many times a second; a trace of a second or two must still visibly move from its
// first report on, and its window must say that it has ended.
TEST_F(CTStatusTest, TheProgressMovesFromTheFirstReportAndTheEndIsShown) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  RoomSetup->NumberOfRays = 6400;  // 100 reports of a block each
  Room.AddPointSource(1, TPt3D(1.3, 1.7, 1.1));
  TCTStatus1 W;
  auto Now = std::make_shared<std::chrono::steady_clock::time_point>();
  W.Clock = [Now] { return *Now += std::chrono::milliseconds(20); };
  QSignalSpy Finished(&W, &TCTStatus1::TracingFinished);
  QSignalSpy Bar(W.ProgressBar, &QProgressBar::valueChanged);
  W.TraceSources(1);
  // Before any report the window already says what the run will do.
  EXPECT_EQ(W.SourcesInTrace->text(), "1");
  EXPECT_EQ(W.ApproxRays->text(), "of 6400");
  EXPECT_EQ(W.RayNumberLAbel->text(), "0");
  ASSERT_TRUE(Finished.wait(60000));
  ASSERT_TRUE(Finished.at(0).at(0).toBool());
  std::vector<int> Values;
  for (const QList<QVariant>& V : Bar) Values.push_back(V.at(0).toInt());
  ASSERT_GE(Values.size(), 3u);
  EXPECT_GT(Values[1], 0);
  EXPECT_LT(Values[1], 100);
  EXPECT_TRUE(std::is_sorted(Values.begin(), Values.end()));
  EXPECT_EQ(Values.back(), 100);
  EXPECT_NE(W.EstCalcTimeLabel->text(), "*");
  EXPECT_EQ(W.RemCalcTimeLabel->text().toStdString(), FormatDuration(0));
  EXPECT_EQ(W.RayNumberLAbel->text(), "6400");
  EXPECT_EQ(W.windowTitle(), "Tracing finished");
}

TEST_F(CTStatusTest, OfTwoFailingSourcesOnlyTheFirstTextIsShown) {
  TTraceTestRoom Room;
  testing::OpenAbsorbingBoxWithOpenTop(Room, 11, 2);
  auto W = Window();
  QSignalSpy Finished(W.get(), &TCTStatus1::TracingFinished);
  W->TraceSources(1);
  ASSERT_TRUE(Finished.wait(60000));
  EXPECT_FALSE(Finished.at(0).at(0).toBool());
  ASSERT_EQ(Room.Messages->Messages.size(), 1u);
  EXPECT_EQ(Room.Messages->Messages[0].Msg,
            "More than 10 % of rays lost while tracing source number 1, canceling calculations.");
  EXPECT_EQ(Room.Messages->Messages[0].DlgType, TMsgDlgType::mtError);
}

TEST_F(CTStatusTest, CancelAsksAndOnlyAConfirmedCancelStopsTheRunWithoutFileOrMessage) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  RoomSetup->NumberOfRays = 200000;
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand8;
  Room.AddPointSource(1, TPt3D(1.3, 1.7, 1.1));
  auto W = Window();
  W->show();
  QSignalSpy Finished(W.get(), &TCTStatus1::TracingFinished);
  W->TraceSources(1);
  Room.Messages->Answers = {mrNo, mrYes};
  W->CancelBtn->click();  // No: the run goes on
  EXPECT_TRUE(W->isVisible());
  EXPECT_TRUE(W->ContinueFlag);
  W->CancelBtn->click();  // Yes
  EXPECT_FALSE(W->isVisible());
  ASSERT_TRUE(Finished.wait(60000));
  EXPECT_FALSE(Finished.at(0).at(0).toBool());
  EXPECT_EQ(Room.Messages->Texts(),
            (std::vector<std::string>{"Cancel ray tracing", "Cancel ray tracing"}));
  EXPECT_EQ(W->windowTitle(), "Tracing cancelled");
  EXPECT_LT(W->ProgressBar->value(), 100);
  EXPECT_FALSE(FileOfKindExists(TFiles::His, 1));
  EXPECT_FALSE(FileOfKindExists(TFiles::IMSTree, 1));
}

// Each ray is traced once per band group: the total says how it comes about.
TEST_F(CTStatusTest, TheTotalOfSeveralBandGroupsNamesTheRaysAndTheGroups) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  RoomSetup->NumberOfRays = 1000;
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand2;
  Room.AddPointSource(1, TPt3D(1.3, 1.7, 1.1));
  auto W = Window();
  QSignalSpy Finished(W.get(), &TCTStatus1::TracingFinished);
  W->TraceSources(1);
  ASSERT_TRUE(Finished.wait(60000));
  EXPECT_EQ(W->ApproxRays->text(), "of 2000 (1000 rays x 2 band groups)");
  EXPECT_EQ(W->RayNumberLAbel->text(), "2000");
}

TEST_F(CTStatusTest, NothingToTraceFinishesAtOnceWithTrue) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(4, 4, 4));
  auto W = Window();
  QSignalSpy Finished(W.get(), &TCTStatus1::TracingFinished);
  W->TraceSources(1);  // the job has no source
  ASSERT_TRUE(Finished.wait(60000));
  EXPECT_TRUE(Finished.at(0).at(0).toBool());
  EXPECT_EQ(W->RayNumberLAbel->text(), "0");
  EXPECT_EQ(W->windowTitle(), "Tracing finished");
}

}  // namespace
}  // namespace telvo
