/*
 * Drives a job's response run from a progress window: Runjob prepares the run on the window's
 * thread and hands it to a worker, whose reports just raise atomic counters that a timer reads for
 * the labels. The worker ends by queuing RunFinished, which joins it, writes the results of a
 * completed run and passes to Finish, where the owner is told and the window closes. The
 * multi-point and grid windows differ in how they fill the run (PrepareRun) and which signal they
 * send (PostNextStep).
 */
#include "calc/ui/ThreadedResponseForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

#include "calc/RayProcs.h"
#include "calc/run/ResponseThreads.h"
#include "calc/ui/StatusBoxes.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/UiHelpers.h"
#include "gridmaps/GridReceiverPoints.h"
#include "jobs/JobList.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"

namespace telvo {

namespace {

// The source the job's receivers face (0: none).
int32_t ReceiverTowards(int32_t JobNo) {
  return JobList != nullptr ? JobList->GetReceiverTowardsNumb(JobNo) : 0;
}

}  // namespace

TNewThreadedResponseForm::TNewThreadedResponseForm(const QString& Caption, const QString& Kind,
                                                   QWidget* Parent)
    : QWidget(Parent, Qt::Window), FCaption(Caption), FKind(Kind) {
  setWindowTitle(Caption);
  const TResponseStatusControls C = AddResponseStatusControls(this);
  CancelBtn = C.CancelBtn;
  EstCalcTimeLabel = C.EstCalcTimeLabel;
  RemCalcTimeLabel = C.RemCalcTimeLabel;
  RayNumberLAbel = C.RayNumberLAbel;
  TotalRays = C.TotalRays;
  ProgressBar = C.ProgressBar;
  ReceiverLabel = C.ReceiverLabel;
  TotalReceiversLabel = C.TotalReceiversLabel;

  FTimer = new QTimer(this);
  FTimer->setInterval(StatusShowInterval);
  connect(FTimer, &QTimer::timeout, this, [this] { UpdateProgress(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  CentreOnMainWindow(this);
}

TNewThreadedResponseForm::~TNewThreadedResponseForm() {
  // Cancelled first, so that the join waits for the run to stop and not for all its rays; the
  // worker calls into FRun and this window until then.
  if (FRun) FRun->Cancel();
  if (FThread.joinable()) FThread.join();
}

void TNewThreadedResponseForm::Runjob(int32_t AJobNo) {
  if (NotFinished) return;
  setWindowTitle(FCaption + " job " + QString::number(AJobNo));
  // Set before PrepareRun, so that a second Runjob or a close arriving during the preparation is
  // refused. JobNo must be set by then too, as the PrepareRun overrides read it.
  NotFinished = true;
  JobNo = AJobNo;
  Quit = false;
  FPosted = false;
  FCurrentRay.store(0);
  FReceiversStarted.store(0);
  TResponseRunEvents Events;
  // Called while the run computes, so it touches an atomic and no widget; the timer shows the sum
  // later.
  Events.RaysRead = [this](int64_t Rays) { FCurrentRay.fetch_add(Rays); };
  Events.ReceiverStarted = [this](int32_t) { FReceiversStarted.fetch_add(1); };
  FRun = std::make_unique<TThreadedResponseRun>(std::move(Events), NCores);
  TResponseOutcome Outcome;
  bool Prepared = false;
  try {
    Prepared = PrepareRun(*FRun, Outcome);
  } catch (const std::exception& E) {
    Outcome = {TResponseStatus::rsFailed, E.what()};
  }
  if (!Prepared) {
    // Cleared first, or closeEvent would refuse the close in Finish. An outcome without text ends
    // the window silently. The owner gets True here, since the user cancelled nothing.
    NotFinished = false;
    if (!Outcome.Text.empty()) ShowMessageDlg(Outcome.Text, TMsgDlgType::mtError, mbOK);
    Finish(true);
    return;
  }
  MaxReceivers = FRun->MaxReceivers();
  TotalRays2Do = FRun->TotalRays2Do();
  TotalReceiversLabel->setText(QString::number(MaxReceivers));
  TotalRays->setText(QString::number(TotalRays2Do));
  StartTime = LastTime = Clock();
  // Shows the zero counts at once; with no ray read yet, both times stay at "*".
  ShowProgress(StartTime);
  FTimer->start();
  TThreadedResponseRun* R = FRun.get();
  FThread = std::jthread([this, R] {
    try {
      R->Run();
    } catch (...) {
      // The run's outcome is read on the window's thread; an escape only ends it early.
    }
    QMetaObject::invokeMethod(
        this, [this] { RunFinished(); }, Qt::QueuedConnection);
  });
}

void TNewThreadedResponseForm::CancelBtnClick() {
  // Quit is kept apart from the run's own state: a click after the last ray but before RunFinished
  // still counts as a cancel, and no file is written.
  Quit = true;
  if (FRun) FRun->Cancel();
}

void TNewThreadedResponseForm::UpdateProgress() {
  const auto Now = Clock();
  // A tick that comes early is dropped: after a display at 1000 ms, one at 1240 ms is skipped and
  // one at 1250 ms is shown.
  if (Now - LastTime < StatusShowInterval) return;
  ShowProgress(Now);
}

void TNewThreadedResponseForm::ShowProgress(std::chrono::steady_clock::time_point Now) {
  LastTime = Now;
  const int64_t CurrentRay = FCurrentRay.load();
  RayNumberLAbel->setText(QString::number(CurrentRay));
  ReceiverLabel->setText(QString::number(FReceiversStarted.load()));
  ShowStatusTimes(EstCalcTimeLabel, RemCalcTimeLabel, ProgressBar, Now - StartTime,
                  static_cast<double>(CurrentRay), static_cast<double>(TotalRays2Do));
}

void TNewThreadedResponseForm::RunFinished() {
  // The worker queued this call as its last act, so the join is short; after it the outcomes can
  // be read without a lock.
  if (FThread.joinable()) FThread.join();
  FTimer->stop();
  // The counts of the whole run, however short it was.
  ShowProgress(Clock());
  NotFinished = false;
  const bool Completed = !Quit && FRun && !FRun->Cancelled();
  ShowStatusEnd(this, RemCalcTimeLabel, ProgressBar, Completed,
                FKind + " of job " + QString::number(JobNo) +
                    (Completed ? QStringLiteral(" finished") : QStringLiteral(" cancelled")));
  if (Completed) {
    // The first receiver that failed says why, once; the others' results are written all the same.
    for (const TResponseOutcome& O : FRun->ReceiverOutcomes())
      if (O.Status == TResponseStatus::rsFailed) {
        ShowMessageDlg(O.Text, TMsgDlgType::mtError, mbOK);
        break;
      }
    std::string Error;
    // A failed write is shown, yet the owner is still told True, as the run itself was not
    // cancelled.
    if (!FRun->WriteResults(Error)) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
  }
  Finish(Completed);
}

void TNewThreadedResponseForm::Finish(bool Completed) {
  // The owner is told once per Runjob, which resets FPosted, and before close(), while the window
  // still exists.
  if (!FPosted) {
    FPosted = true;
    PostNextStep(Completed);
  }
  close();
}

void TNewThreadedResponseForm::closeEvent(QCloseEvent* Event) {
  // While workers run the window stays; it goes once they have ended.
  if (NotFinished) {
    Event->ignore();
    return;
  }
  Event->accept();
  // Deletion waits for the event loop, because close() is called from this object's own methods,
  // which are still running. The window must therefore be created with new.
  deleteLater();
}

// ---- Multi-point ----

TNewThreadedMultiResponseForm::TNewThreadedMultiResponseForm(QWidget* Parent)
    : TNewThreadedResponseForm("Multi point response in progress -", "Multi point response",
                               Parent) {
  setObjectName("NewThreadedMultiResponseForm");
}

bool TNewThreadedMultiResponseForm::PrepareRun(TThreadedResponseRun& ARun,
                                               TResponseOutcome& Outcome) {
  return ARun.PrepareMultiPoint(JobNo, ReceiverTowards(JobNo), Outcome);
}

void TNewThreadedMultiResponseForm::PostNextStep(bool Completed) {
  emit RunGridStep(Completed, JobNo);
}

// ---- Grid ----

TNewThreadedGridResponseForm::TNewThreadedGridResponseForm(QWidget* Parent)
    : TNewThreadedResponseForm("Grid point response in progress -", "Grid point response",
                               Parent) {
  setObjectName("NewThreadedGridResponseForm");
}

bool TNewThreadedGridResponseForm::PrepareRun(TThreadedResponseRun& ARun,
                                              TResponseOutcome& Outcome) {
  // Points set by the caller are kept. Those laid here stay in the list, so a later Runjob on this
  // window would use them again instead of laying new ones. With no grid surfaces the list stays
  // empty and PrepareGrid gets it that way.
  if (GridReceiverPointList.empty() && GridSurfacesList != nullptr &&
      GridSurfacesList->Count() > 0) {
    const TRayGeometry Geometry = TRayGeometry::FromRoomModel();
    TGridReceiverPointList Points;
    bool DirectSoundFound = false;
    Points.FindGridReceivers(false, JobNo, *GridSurfacesList, DirectSoundFound, &Geometry);
    GridReceiverPointList = Points.Positions();
  }
  return ARun.PrepareGrid(JobNo, ReceiverTowards(JobNo), GridReceiverPointList, Outcome);
}

void TNewThreadedGridResponseForm::PostNextStep(bool Completed) {
  emit RunNextJob(Completed, JobNo);
}

}  // namespace telvo
