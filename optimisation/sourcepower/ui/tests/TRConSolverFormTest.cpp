// The solver window: counts, progress, a close refused while problems run, cancel.

#include "optimisation/sourcepower/ui/TRConSolverForm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include "core/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace telvo {
namespace {

// Problems that end when the test lets them.
struct TSfGate {
  std::mutex Lock;
  std::condition_variable Changed;
  int32_t Released = 0;
  void Solve(int32_t k, TStateRec& Rec) {
    std::unique_lock L(Lock);
    // Problem k ends once Released exceeds k, so Release(3) frees problems 0, 1 and 2 and leaves
    // the others waiting.
    Changed.wait(L, [&] { return k < Released; });
    // A filled x marks a record whose problem ran; the test later finds it empty for the problem
    // that was never launched.
    Rec.x = {1.0};
  }
  void Release(int32_t n) {
    std::lock_guard L(Lock);
    Released = n;
    Changed.notify_all();
  }
};

TEST(TRConSolverForm, ShowsProgressRefusesToCloseAndCancels) {
  testing::EnsureApplication();
  TSfGate Gate;
  auto* W = new TThreaded_TRConSolver;
  W->setAttribute(Qt::WA_DeleteOnClose);
  W->NCores = 4;
  W->show();
  QSignalSpy Finished(W, &TThreaded_TRConSolver::SolverFinished);
  // Closing deletes W, so this spy is how the test learns that the window has gone; W must not be
  // used after that.
  QSignalSpy Gone(W, &QObject::destroyed);
  // The receiver reads the records when told of the end, before the window goes.
  TArrOfTStateRec Recs;
  QObject::connect(W, &TThreaded_TRConSolver::SolverFinished, W,
                   [&](bool) { Recs = W->ArrOfStateRecs(); });
  EXPECT_EQ(W->windowTitle(), "Source power solver");
  W->run(8, [&](int32_t k, TStateRec& Rec) { Gate.Solve(k, Rec); });
  EXPECT_EQ(W->TotalLauncheLabel->text(), "8");
  EXPECT_EQ(W->SolvedNoLabel->text(), "*");
  Gate.Release(3);
  EXPECT_TRUE(testing::WaitFor([&] { return W->SolvedNoLabel->text() == "3"; }, 5000));
  // 3 of 8 is 37.5 percent, shown rounded up.
  EXPECT_EQ(W->ProgressBar1->value(), 38);
  if (const QByteArray Folder = qgetenv("TELVO_SHOTS"); !Folder.isEmpty())
    W->grab().save(QString::fromUtf8(Folder) + "/sp-solver.png");
  // Three problems have ended and four wait at the gate, one for each of the 4 cores, which makes
  // 7 launched.
  EXPECT_TRUE(testing::WaitFor([&] { return W->launchedNoLabel->text() == "7"; }, 5000));
  EXPECT_LE(W->Batch().MaxRunning(), 4);
  EXPECT_FALSE(W->close());  // problems still run
  // Cancel has to come before the release: a worker freed first could launch problem 7, which the
  // checks below expect untouched.
  W->BitBtn1->click();
  Gate.Release(8);
  ASSERT_TRUE(testing::WaitFor([&] { return Finished.count() == 1; }, 5000));
  EXPECT_TRUE(Finished[0][0].toBool());  // cancelled
  ASSERT_EQ(Recs.size(), 8u);
  EXPECT_TRUE(Recs[6].Solved);
  EXPECT_TRUE(Recs[7].x.empty());  // never launched
  EXPECT_TRUE(testing::WaitFor([&] { return Gone.count() == 1; }, 5000));
}

TEST(TRConSolverForm, ZeroProblemsLeaveTheWindowClosable) {
  testing::EnsureApplication();
  TThreaded_TRConSolver W;
  QSignalSpy Finished(&W, &TThreaded_TRConSolver::SolverFinished);
  W.show();
  W.run(0, [](int32_t, TStateRec&) {});
  // Lets a queued end report, if there were one, arrive before the count is checked.
  QApplication::processEvents();
  EXPECT_EQ(Finished.count(), 0);
  EXPECT_TRUE(W.close());
}

}  // namespace
}  // namespace telvo
