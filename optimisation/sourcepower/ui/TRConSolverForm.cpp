/*
 * Builds a progress window around a solver batch and keeps it in step with the worker threads. The
 * batch's callbacks post queued calls to the window, so the counts change on the window's own
 * thread. After run() starts the batch, each report makes ShowCounts() read the batch's counters
 * afresh, and the end report leads to Finished(), which waits for the workers, announces the end
 * and closes the window.
 */
#include "optimisation/sourcepower/ui/TRConSolverForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace telvo {

TThreaded_TRConSolver::TThreaded_TRConSolver(QWidget* Parent)
    : QWidget(Parent), FBatch(std::make_unique<TTRConSolverBatch>()) {
  setObjectName(QStringLiteral("Threaded_TRConSolver"));
  setWindowTitle(QStringLiteral("Source power solver"));
  auto* Layout = new QVBoxLayout(this);
  auto* Group = new QGroupBox(QStringLiteral("Optimization Problems"), this);
  auto* Grid = new QGridLayout(Group);
  // Number and Total are references to the member pointers, so each call sets two of the label
  // members. They show an asterisk until a count is known.
  const auto Row = [&](int r, const char* Caption, QLabel*& Number, QLabel*& Total) {
    Grid->addWidget(new QLabel(QString::fromLatin1(Caption), Group), r, 0);
    Number = new QLabel(QStringLiteral("*"), Group);
    Grid->addWidget(Number, r, 1, Qt::AlignRight);
    Grid->addWidget(new QLabel(QStringLiteral("of"), Group), r, 2);
    Total = new QLabel(QStringLiteral("*"), Group);
    Grid->addWidget(Total, r, 3, Qt::AlignRight);
  };
  Row(0, "Launched", launchedNoLabel, TotalLauncheLabel);
  Row(1, "Solved", SolvedNoLabel, TotalSolvedLabel);
  Layout->addWidget(Group);
  BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
  Layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  Layout->addWidget(ProgressBar1);
  connect(BitBtn1, &QPushButton::clicked, this, &TThreaded_TRConSolver::CancelButtonClick);
  resize(363, 180);
  // Reports come from the workers: each becomes a queued call on this window's thread.
  FBatch->OnLaunched = [this](int32_t) {
    QMetaObject::invokeMethod(
        this, [this] { ShowCounts(); }, Qt::QueuedConnection);
  };
  // Both reports share one handler, which drops its argument: ShowCounts() reads the counters when
  // it runs, so calls that queue up still show current figures.
  FBatch->OnProblemSolved = FBatch->OnLaunched;
  FBatch->OnFinished = [this](bool Cancelled) {
    QMetaObject::invokeMethod(
        this, [this, Cancelled] { Finished(Cancelled); }, Qt::QueuedConnection);
  };
}

TThreaded_TRConSolver::~TThreaded_TRConSolver() {
  // The workers end before the window's parts go.
  FBatch.reset();
}

void TThreaded_TRConSolver::run(int32_t MaxProblemNo, TTRConSolverBatch::TSolveFunction Solve) {
  if (FRunning) return;
  // With 0 problems the flag stays false, or closeEvent() would refuse to close the window.
  FRunning = MaxProblemNo > 0;
  TotalLauncheLabel->setText(QString::number(MaxProblemNo));
  TotalSolvedLabel->setText(QString::number(MaxProblemNo));
  launchedNoLabel->setText(QStringLiteral("0"));
  FBatch->Run(MaxProblemNo, std::move(Solve), NCores);
}

void TThreaded_TRConSolver::CancelButtonClick() { FBatch->Cancel(); }

void TThreaded_TRConSolver::ShowCounts() {
  launchedNoLabel->setText(QString::number(FBatch->LaunchedProblemNo()));
  const int32_t Solved = FBatch->SolvedProblemNo();
  if (Solved > 0) SolvedNoLabel->setText(QString::number(Solved));
  ProgressBar1->setValue(SolvedPercent(Solved, FBatch->MaxProblemNo()));
}

void TThreaded_TRConSolver::Finished(bool Cancelled) {
  FBatch->Wait();  // the last worker is past its report
  // Must be cleared before close(), because closeEvent() ignores the event while it is set.
  FRunning = false;
  ShowCounts();
  // Comes before close(), which may lead to the window's deletion, so that receivers can still
  // read the records.
  emit SolverFinished(Cancelled);
  close();
}

void TThreaded_TRConSolver::closeEvent(QCloseEvent* Event) {
  if (FRunning) {
    Event->ignore();
    return;
  }
  QWidget::closeEvent(Event);
}

}  // namespace telvo
