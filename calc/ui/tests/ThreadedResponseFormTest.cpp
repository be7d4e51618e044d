// The progress windows of the multi-point and grid responses: the run goes on a worker while the
// window shows it, the result files are written when it completes, a cancel writes none, and the
// owner learns in every case whether the run completed.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <memory>

#include "calc/run/ResponseThreads.h"
#include "calc/run/tests/ResponseRunRoom.h"
#include "calc/ui/ThreadedResponseForm.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class ThreadedResponseFormTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApplication(); }

  // A window whose clock moves on by a second at every look, so that every update shows.
  template <class TForm>
  static QPointer<TForm> Window() {
    auto* W = new TForm();
    auto Now = std::make_shared<std::chrono::steady_clock::time_point>();
    W->Clock = [Now] { return *Now += std::chrono::seconds(1); };
    return W;
  }
};

TEST_F(ThreadedResponseFormTest, MultiPointRunsOnAWorkerWritesItsFilesAndTellsTheOwner) {
  testing::TResponseRunRoom Room;
  QPointer<TNewThreadedMultiResponseForm> W = Window<TNewThreadedMultiResponseForm>();
  QSignalSpy Step(W.data(), &TNewThreadedResponseForm::RunGridStep);
  W->Runjob(1);
  EXPECT_TRUE(W->NotFinished);  // the call has returned while the run goes on
  EXPECT_EQ(W->windowTitle(), "Multi point response in progress - job 1");
  EXPECT_EQ(W->TotalReceiversLabel->text(), "3");
  EXPECT_EQ(W->TotalRays->text(), QString::number(3 * 300 * 2 * 2));
  ASSERT_TRUE(Step.wait(60000));
  EXPECT_TRUE(Step.at(0).at(0).toBool());
  EXPECT_EQ(Step.at(0).at(1).toInt(), 1);
  EXPECT_EQ(W->ReceiverLabel->text(), "3");
  EXPECT_GT(W->ProgressBar->value(), 0);
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::MPtEx, 1)));
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::MSource, 1)));
  EXPECT_TRUE(Room.Messages->Messages.empty());
  // The window frees itself once it has closed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(W.isNull());
}

// A run shorter than the display interval still shows everything it did, and that it ended.
TEST_F(ThreadedResponseFormTest, AShortRunShowsItsWholeCountAndItsEnd) {
  testing::TResponseRunRoom Room;
  auto* W = new TNewThreadedMultiResponseForm();
  W->Clock = [] { return std::chrono::steady_clock::time_point{}; };  // no time passes
  QPointer<TNewThreadedMultiResponseForm> Guard(W);
  QSignalSpy Step(W, &TNewThreadedResponseForm::RunGridStep);
  W->Runjob(1);
  EXPECT_EQ(W->RayNumberLAbel->text(), "0");  // shown before the first report
  ASSERT_TRUE(Step.wait(60000));
  ASSERT_TRUE(Step.at(0).at(0).toBool());
  ASSERT_FALSE(Guard.isNull());
  EXPECT_GT(W->RayNumberLAbel->text().toInt(), 0);
  EXPECT_EQ(W->ReceiverLabel->text(), "3");
  EXPECT_EQ(W->ProgressBar->value(), 100);
  EXPECT_EQ(W->windowTitle(), "Multi point response of job 1 finished");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Guard.isNull());
}

TEST_F(ThreadedResponseFormTest, CancelWritesNoFileAndTellsTheOwnerTheRunDidNotComplete) {
  testing::TResponseRunRoom Room;
  QPointer<TNewThreadedMultiResponseForm> W = Window<TNewThreadedMultiResponseForm>();
  QSignalSpy Step(W.data(), &TNewThreadedResponseForm::RunGridStep);
  W->Runjob(1);
  W->CancelBtn->click();
  ASSERT_TRUE(Step.wait(60000));
  EXPECT_FALSE(Step.at(0).at(0).toBool());
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::MPtEx, 1)));
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::MSource, 1)));
  EXPECT_TRUE(Room.Messages->Messages.empty());
}

TEST_F(ThreadedResponseFormTest, AGridWithoutPointsSaysSoAndTheJobListGoesOn) {
  testing::TResponseRunRoom Room;
  QPointer<TNewThreadedGridResponseForm> W = Window<TNewThreadedGridResponseForm>();
  QSignalSpy Next(W.data(), &TNewThreadedResponseForm::RunNextJob);
  W->Runjob(1);
  ASSERT_EQ(Next.count(), 1);
  EXPECT_TRUE(Next.at(0).at(0).toBool());
  ASSERT_EQ(Room.Messages->Messages.size(), 1u);
  EXPECT_EQ(Room.Messages->Messages[0].Msg,
            "No grid-receivers found, \r\n\r\n  - no selected surfaces \r\n  - or grid-receiver "
            "distance too big.");
  EXPECT_EQ(Room.Messages->Messages[0].DlgType, TMsgDlgType::mtError);
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::GrdEx, 1)));
}

// Without points from the caller the run lays them over the room's grid surfaces: the floor of
// the 6 x 5 m box at 1.2 m with 2 m spacing carries 3 x 3 points.
TEST_F(ThreadedResponseFormTest, AGridRunFindsItsPointsOnTheGridSurfaces) {
  testing::TResponseRunRoom Room;
  TGridSurfacesList Surfaces;
  Surfaces.FIsTelvo14Grid = false;
  Surfaces.Params.ReceiverSpacing = 2;
  Surfaces.AddtaggedRecord(TGridSurfacesList::NewGridRecord(0, TGridCoordSys::gridCoordZ, 1.2f));
  GridSurfacesList = &Surfaces;
  QPointer<TNewThreadedGridResponseForm> W = Window<TNewThreadedGridResponseForm>();
  QSignalSpy Next(W.data(), &TNewThreadedResponseForm::RunNextJob);
  W->Runjob(1);
  GridSurfacesList = nullptr;  // the points are found before Runjob returns
  EXPECT_EQ(W->TotalReceiversLabel->text(), "9");
  ASSERT_TRUE(Next.count() == 1 || Next.wait(60000));
  EXPECT_TRUE(Next.at(0).at(0).toBool());
  EXPECT_TRUE(Room.Messages->Messages.empty());
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::GrdEx, 1)));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace telvo
