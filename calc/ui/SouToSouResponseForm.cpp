/*
 * Runs the source-to-source calculation on a worker thread while its window shows the progress.
 * The constructor asks the bracket for leave, Runjob prepares the run and starts the worker, and
 * the run's reports come back through atomics and queued calls, so that labels and plain members
 * change on the window's thread. RunFinished, queued as the worker's last act, joins it, writes
 * the matrix of a completed run and closes the window. closeEvent then tells the owner that the
 * leave it gave has ended.
 */
#include "calc/ui/SouToSouResponseForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include <exception>

#include "calc/run/SouToSouRun.h"
#include "calc/ui/StatusBoxes.h"
#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "sources/Sourcedf.h"

namespace telvo {

TMultiThreadedSouToSouDirtyResponseForm::TMultiThreadedSouToSouDirtyResponseForm(
    TRunBracket ABracket, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FBracket(std::move(ABracket)) {
  setObjectName("MultiThreadedSouToSouDirtyResponseForm");
  setWindowTitle("3D Matrix calculation");
  const TResponseStatusControls C = AddResponseStatusControls(this);
  CancelBtn = C.CancelBtn;
  EstCalcTimeLabel = C.EstCalcTimeLabel;
  RemCalcTimeLabel = C.RemCalcTimeLabel;
  RayNumberLAbel = C.RayNumberLAbel;
  TotalRays = C.TotalRays;
  ProgressBar = C.ProgressBar;
  ReceiverLabel = C.ReceiverLabel;
  TotalReceiversLabel = C.TotalReceiversLabel;
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  CentreOnMainWindow(this);

  // An owner that sets no PrepareRun gives leave by default.
  RunPrepared = !FBracket.PrepareRun || FBracket.PrepareRun();
  // Refused: the window goes once its creator has returned.
  if (!RunPrepared) QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

TMultiThreadedSouToSouDirtyResponseForm::~TMultiThreadedSouToSouDirtyResponseForm() {
  // Cancel comes before the join, so that destruction waits for the run to stop and not for it to
  // complete. The worker uses FRun and this window until it ends.
  if (FRun) FRun->Cancel();
  if (FThread.joinable()) FThread.join();
}

void TMultiThreadedSouToSouDirtyResponseForm::Runjob(int32_t AJobNo) {
  if (!RunPrepared || NotFinished) return;
  JobNo = AJobNo;
  if (AJobNo != AllSourcesJob) setWindowTitle(windowTitle() + " job " + QString::number(AJobNo));
  TSouToSouRunEvents Events;
  Events.PairStarted = [this](int32_t, int32_t) { FPairsStarted.fetch_add(1); };
  // One queued message at a time carries whatever the pairs read meanwhile.
  Events.RaysRead = [this](int64_t Rays) {
    FRaysPending.fetch_add(Rays);
    if (!FRaysPosted.exchange(true))
      QMetaObject::invokeMethod(
          this,
          [this] {
            // The flag is cleared before the count is taken: rays added in between are either in
            // this exchange or post a message of their own. In the other order they could find the
            // flag still set and stay unposted until a later report.
            FRaysPosted.store(false);
            WMRaysTraced(FRaysPending.exchange(0));
          },
          Qt::QueuedConnection);
  };
  FRun = std::make_unique<TSouToSouRun>(std::move(Events), NCores);
  TResponseOutcome Outcome;
  bool Prepared = false;
  try {
    Prepared = FRun->Prepare(AJobNo, Outcome);
  } catch (const std::exception& E) {
    Outcome = {TResponseStatus::rsFailed, E.what()};
  }
  if (!Prepared) {
    ShowMessageDlg(Outcome.Text, TMsgDlgType::mtError, mbOK);
    return;
  }
  ListOfSourceCounters = FRun->ListOfSourceCounters();
  MaxSources = MaxReceivers = FRun->MaxSources();
  // Multiplied in 64 bits: 4 sources show 16, but 50000 would give 2500000000, more than int32_t
  // holds.
  TotalReceiversLabel->setText(QString::number(int64_t{MaxSources} * MaxSources));
  // Without a source taking part nothing starts; the window stays until the user closes it.
  if (MaxSources == 0) return;
  Quit = false;
  NotFinished = true;
  CurrentRay = 0;
  FPairsStarted.store(0);
  TotalRays2Do = FRun->TotalRays2Do();
  TotalRays->setText(QString::number(TotalRays2Do));
  StartTime = LastTime = Clock();
  TSouToSouRun* R = FRun.get();
  FThread = std::jthread([this, R] {
    try {
      R->Run();
    } catch (...) {
      // The outcome is read on the window's thread; an escape only ends the run early.
    }
    QMetaObject::invokeMethod(this, [this] { RunFinished(); }, Qt::QueuedConnection);
  });
}

void TMultiThreadedSouToSouDirtyResponseForm::CancelBtnClick() {
  Quit = true;
  if (FRun) FRun->Cancel();
}

void TMultiThreadedSouToSouDirtyResponseForm::WMRaysTraced(int64_t Rays) {
  CurrentRay += Rays;
  const auto Now = Clock();
  if (Now - LastTime > std::chrono::seconds(1)) ShowProgress(Now);
}

void TMultiThreadedSouToSouDirtyResponseForm::ShowProgress(std::chrono::steady_clock::time_point Now) {
  LastTime = Now;
  RayNumberLAbel->setText(QString::number(CurrentRay));
  ReceiverLabel->setText(QString::number(FPairsStarted.load()));
  // The times are scaled from the rays read so far: 200 of 1000 rays after 10 s give 50 s
  // estimated, 40 s remaining and a bar at 20 %.
  ShowStatusTimes(EstCalcTimeLabel, RemCalcTimeLabel, ProgressBar, Now - StartTime,
                  static_cast<double>(CurrentRay), static_cast<double>(TotalRays2Do));
}

void TMultiThreadedSouToSouDirtyResponseForm::RunFinished() {
  if (FThread.joinable()) FThread.join();
  // Rays whose message is still queued count as well.
  CurrentRay += FRaysPending.exchange(0);
  ShowProgress(Clock());
  // closeEvent refuses while this is set, so it must be cleared before the close() below.
  NotFinished = false;
  const bool Completed = !Quit && FRun && !FRun->Cancelled();
  ShowStatusEnd(this, RemCalcTimeLabel, ProgressBar, Completed,
                Completed ? QStringLiteral("3D Matrix calculation finished")
                          : QStringLiteral("3D Matrix calculation cancelled"));
  if (Completed) {
    for (const TResponseOutcome& O : FRun->PairOutcomes())
      if (O.Status == TResponseStatus::rsFailed) {
        ShowMessageDlg(O.Text, TMsgDlgType::mtError, mbOK);
        break;
      }
    std::string Error;
    if (!FRun->WriteMatrix(Error)) {
      // The partial file is gone; the window stays so that the user sees what happened.
      ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
      // Leaving here skips SouToSouFinished, so the owner does not take the matrix as written;
      // AfterRun still follows when the user closes the window.
      return;
    }
  }
  emit SouToSouFinished();
  close();
}

void TMultiThreadedSouToSouDirtyResponseForm::closeEvent(QCloseEvent* Event) {
  if (NotFinished) {
    Event->ignore();
    return;
  }
  Event->accept();
  if (RunPrepared && FBracket.AfterRun) {
    // Cleared before the call, so that a further close event cannot report the end twice and
    // Runjob is ignored from here on. After a refusal it was never set, and AfterRun is not
    // called.
    RunPrepared = false;
    FBracket.AfterRun();
  }
  deleteLater();
}

}  // namespace telvo
