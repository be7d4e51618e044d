// The progress window of the single-point run: a run of two jobs reports each finished job and
// its end, ignores a close request while it works and closes itself afterwards; a run that cannot
// start says why once.

#include "jobs/ui/ResponseStatusWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "calc/trace/SourceTracing.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "jobs/run/tests/JobRunRoom.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

TEST(ResponseStatusWindow, RunsTheJobsOfAListAndClosesItselfAtTheEnd) {
  testing::EnsureApplication();
  testing::TRunRoom Room;
  TTracingRun Trace({}, 2);
  ASSERT_TRUE(Trace.TraceSourcesForListOfJobs({1, 2}));
  QPointer<TResponseStatusWindow> W = new TResponseStatusWindow();
  QSignalSpy Jobs(W.data(), &TResponseStatusWindow::JobFinished);
  QSignalSpy Ended(W.data(), &TResponseStatusWindow::RunFinished);
  W->MaxThreads = 2;
  W->show();
  W->DoSourcesForListOfJobs({1, 2, 3});
  EXPECT_EQ(W->windowTitle(), "Single Point responses");
  EXPECT_EQ(W->SourceGroupBox->title(), "Job progress");
  EXPECT_EQ(W->ProcerssingNoLabel->text(), "Processing job");
  EXPECT_EQ(W->SourcesInTrace->text(), "2");
  EXPECT_EQ(W->TotalRays->text(), "600");
  // A close request while the run works is ignored.
  if (W->NotFinished) {
    W->close();
    EXPECT_TRUE(W->isVisible());
  }
  ASSERT_TRUE(Ended.wait(60000));
  EXPECT_TRUE(Ended.at(0).at(0).toBool());
  EXPECT_EQ(Jobs.count(), 2);
  // Its last look says that the run has ended.
  ASSERT_FALSE(W.isNull());
  EXPECT_EQ(W->windowTitle(), "Single Point responses finished");
  EXPECT_EQ(W->ProgressBar->value(), 100);
  EXPECT_NE(W->RayNumberLAbel->text(), "*");
  EXPECT_NE(W->EstCalcTimeLabel->text(), "*");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(W.isNull());
  EXPECT_TRUE(std::filesystem::exists(RoomFileNameOfKind(TFiles::ParEx, 1)));
  EXPECT_TRUE(std::filesystem::exists(RoomFileNameOfKind(TFiles::ParEx, 2)));
}

TEST(ResponseStatusWindow, ARunThatCannotStartSaysWhyOnce) {
  testing::EnsureApplication();
  testing::TRunRoom Room;
  QPointer<TResponseStatusWindow> W = new TResponseStatusWindow();
  QSignalSpy Ended(W.data(), &TResponseStatusWindow::RunFinished);
  W->DoSources(0, 1, 0);
  ASSERT_EQ(Ended.count(), 1);
  EXPECT_FALSE(Ended.at(0).at(0).toBool());
  ASSERT_EQ(Room.Messages->Texts().size(), 1u);
  EXPECT_EQ(Room.Messages->Texts()[0], "There is no job 0.");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(W.isNull());
}

}  // namespace
}  // namespace telvo
