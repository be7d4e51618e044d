// The progress window of the source-to-source run: leave from the owner, the counts it shows,
// the matrix written when the run completes, none after a cancel, and the owner told when the
// run and the window are over.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <memory>

#include "calc/run/tests/ResponseRunRoom.h"
#include "calc/ui/SouToSouResponseForm.h"
#include "core/ui/tests/UiTestSupport.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using TSouToSouForm = TMultiThreadedSouToSouDirtyResponseForm;

class SouToSouResponseFormTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApplication(); }

  // A window whose clock moves on by two seconds at every look, so that every report shows.
  QPointer<TSouToSouForm> Window() {
    TSouToSouForm::TRunBracket Bracket;
    Bracket.PrepareRun = [this] { return Granted; };
    Bracket.AfterRun = [this] { ++AfterRuns; };
    auto* W = new TSouToSouForm(Bracket);
    auto Now = std::make_shared<std::chrono::steady_clock::time_point>();
    W->Clock = [Now] { return *Now += std::chrono::seconds(2); };
    return W;
  }

  bool Granted = true;
  int AfterRuns = 0;
};

TEST_F(SouToSouResponseFormTest, TheRunWritesTheMatrixTellsTheOwnerAndCloses) {
  testing::TResponseRunRoom Room;
  QPointer<TSouToSouForm> W = Window();
  QSignalSpy Finished(W.data(), &TSouToSouForm::SouToSouFinished);
  W->Runjob(AllSourcesJob);
  EXPECT_TRUE(W->NotFinished);  // the call has returned while the run goes on
  EXPECT_EQ(W->windowTitle(), "3D Matrix calculation");
  EXPECT_EQ(W->TotalReceiversLabel->text(), "4");
  EXPECT_EQ(W->TotalRays->text(), QString::number(4 * 300 * 2));
  W->close();  // refused while pairs run
  EXPECT_FALSE(W.isNull());
  EXPECT_EQ(AfterRuns, 0);
  ASSERT_TRUE(Finished.wait(60000));
  EXPECT_EQ(W->ReceiverLabel->text(), "4");
  EXPECT_EQ(W->RayNumberLAbel->text(), W->TotalRays->text());
  EXPECT_EQ(W->ProgressBar->value(), 100);
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::_3DMatrix, 0)));
  EXPECT_TRUE(Room.Messages->Messages.empty());
  EXPECT_EQ(AfterRuns, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(W.isNull());
}

TEST_F(SouToSouResponseFormTest, ACancelWritesNoMatrixButTheOwnerLearnsTheEnd) {
  testing::TResponseRunRoom Room;
  QPointer<TSouToSouForm> W = Window();
  QSignalSpy Finished(W.data(), &TSouToSouForm::SouToSouFinished);
  W->Runjob(1);
  EXPECT_EQ(W->windowTitle(), "3D Matrix calculation job 1");
  W->CancelBtn->click();
  ASSERT_TRUE(Finished.wait(60000));
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::_3DMatrix, 0)));
  EXPECT_EQ(AfterRuns, 1);
}

TEST_F(SouToSouResponseFormTest, ARefusedRunClosesTheWindowAndNoSourceStartsNothing) {
  testing::TResponseRunRoom Room;
  Granted = false;
  QPointer<TSouToSouForm> Refused = Window();
  Refused->Runjob(AllSourcesJob);
  EXPECT_FALSE(Refused->NotFinished);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Refused.isNull());
  EXPECT_EQ(AfterRuns, 0);

  // Job 7 has no source: nothing starts and the window stays open.
  Granted = true;
  QPointer<TSouToSouForm> Empty = Window();
  Empty->Runjob(7);
  EXPECT_FALSE(Empty->NotFinished);
  EXPECT_EQ(Empty->TotalReceiversLabel->text(), "0");
  QCoreApplication::processEvents();
  EXPECT_FALSE(Empty.isNull());
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::_3DMatrix, 0)));
  Empty->close();
  EXPECT_EQ(AfterRuns, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace telvo
