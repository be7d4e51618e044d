/*
 * Runs a calculation on its own thread and shows its progress in a window. DoSources and
 * DoSourcesForListOfJobs each create a run and prepare it on the calling thread; Start then fills
 * in the run's event handlers and launches the thread. The reports come back through the event
 * loop and move the counters, and the last queued call, Finished, joins the thread, tells the
 * listeners and closes the window. NotFinished spans the time from Start to Finished: while it is
 * set, a new run is refused and a close request has no effect.
 */
#include "jobs/ui/ResponseStatusWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

#include "calc/ui/StatusBoxes.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/UiHelpers.h"
#include "jobs/run/SinglePointRun.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"

namespace telvo {

TResponseStatusWindow::TResponseStatusWindow(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName("ResponseStatus");
  CancelBtn = new QPushButton("Cancel", this);
  ProcerssingNoLabel = new QLabel("Processing Source:", this);
  CurrentSourceInTrace = StatusValueLabel(this);
  ThSourceInTrace = StatusValueLabel(this);
  SourcesInTrace = StatusValueLabel(this);
  RayNumberLAbel = StatusValueLabel(this);
  TotalRays = StatusValueLabel(this);
  EstCalcTimeLabel = StatusValueLabel(this);
  RemCalcTimeLabel = StatusValueLabel(this);
  ProgressBar = StatusProgressBar(this);

  auto* Layout = new QVBoxLayout(this);
  SourceGroupBox = StatusGroup("Source progress",
                               {{ProcerssingNoLabel, CurrentSourceInTrace, new QLabel("( ", this),
                                 ThSourceInTrace, new QLabel("of ", this), SourcesInTrace,
                                 new QLabel(")", this)}},
                               this);
  Layout->addWidget(SourceGroupBox);
  Layout->addWidget(StatusGroup(
      "Rays", {{new QLabel("Ray number:", this), RayNumberLAbel, new QLabel("of ", this), TotalRays}},
      this));
  Layout->addWidget(TimeStatusGroup(EstCalcTimeLabel, RemCalcTimeLabel, this));
  Layout->addWidget(ProgressBar);
  AddCancelRow(Layout, CancelBtn);

  // Cancelling only asks the run to stop. The window stays open until the thread has returned and
  // Finished arrives, which reads UserQuit to tell a cancelled run from a failed one.
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    UserQuit = true;
    if (FRun) FRun->Cancel();
  });
  CentreOnMainWindow(this);
}

// The order matters: without Cancel first, the join would wait for the whole calculation. The join
// must happen here because the thread uses this window and the run, which must both outlive it.
TResponseStatusWindow::~TResponseStatusWindow() {
  if (FRun) FRun->Cancel();
  if (FThread.joinable()) FThread.join();
}

void TResponseStatusWindow::DoSourcesForListOfJobs(const std::vector<int32_t>& ListOfJobs) {
  // Going on would replace FRun while the thread still works on the old object through a raw
  // pointer.
  if (NotFinished) return;
  MultiJob = true;
  setWindowTitle("Single Point responses");
  SourceGroupBox->setTitle("Job progress");
  ProcerssingNoLabel->setText("Processing job");
  // The run starts with empty event handlers; Start assigns them once the preparation has
  // succeeded.
  FRun = std::make_unique<TSinglePointRun>(TSinglePointEvents{}, MaxThreads);
  bool Prepared = false;
  try {
    Prepared = FRun->PrepareListOfJobs(ListOfJobs);
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    // No thread has started yet, so NotFinished is still false and close() gets through
    // closeEvent.
    emit RunFinished(false);
    close();
    return;
  }
  Start(Prepared);
}

void TResponseStatusWindow::DoSources(int32_t AJobNo, int32_t AReceiverNo,
                                      int32_t APointOfInterestNo) {
  if (NotFinished) return;
  MultiJob = false;
  setWindowTitle("Single Point response status, job " + QString::number(AJobNo));
  SourceGroupBox->setTitle("Processing sources in job " + QString::number(AJobNo));
  FRun = std::make_unique<TSinglePointRun>(TSinglePointEvents{}, MaxThreads);
  bool Prepared = false;
  try {
    Prepared = FRun->PrepareJob(AJobNo, AReceiverNo, APointOfInterestNo);
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    emit RunFinished(false);
    close();
    return;
  }
  // For one job the total shown is its number of sources; for a list, Start shows the number of
  // tasks instead. Rays only receives the second result, as the ray total is taken from the run.
  if (Prepared && SourceList != nullptr) {
    int32_t Sources = 0, Rays = 0;
    SourceList->SourcesAndRaysThisJob(AJobNo, Sources, Rays);
    SourcesInTrace->setText(QString::number(Sources));
  }
  Start(Prepared);
}

// Common end of both entry points. An unprepared run is reported as RunFinished(false) and the
// window closes; a message appears only if the run left an error text. Otherwise the counters are
// reset before the thread can send its first report.
void TResponseStatusWindow::Start(bool Prepared) {
  if (!Prepared) {
    if (!FRun->ErrorText().empty())
      ShowMessageDlg(FRun->ErrorText(), TMsgDlgType::mtError, mbOK);
    emit RunFinished(false);
    close();
    return;
  }
  NotFinished = true;
  UserQuit = false;
  CurrentRayNumber = 0;
  FracSource = 0;
  TotalRaysInTrace = FRun->TotalRaysInTrace();
  TotalRays->setText(QString::number(TotalRaysInTrace));
  RayNumberLAbel->setText(QStringLiteral("0"));
  if (MultiJob) SourcesInTrace->setText(QString::number(FRun->Tasks()));
  StartTime = LastTime = Clock();
  // The run's reports come from its threads; each becomes a queued call on this window, with
  // the values copied.
  TSinglePointEvents& Events = FRun->Events;
  Events.JobStarted = [this](int32_t Job) {
    QMetaObject::invokeMethod(this, [this, Job] { JobStarted(Job); }, Qt::QueuedConnection);
  };
  Events.JobFinished = [this](int32_t Job) {
    QMetaObject::invokeMethod(this, [this, Job] { emit JobFinished(Job); }, Qt::QueuedConnection);
  };
  Events.RaysRead = [this](int32_t Rays) {
    QMetaObject::invokeMethod(this, [this, Rays] { RaysRead(Rays); }, Qt::QueuedConnection);
  };
  Events.SourceStarted = [this](int32_t Item) {
    QMetaObject::invokeMethod(this, [this, Item] { SourceStarted(Item); }, Qt::QueuedConnection);
  };
  // The thread gets a plain pointer while FRun keeps the ownership. This holds because FRun is not
  // replaced while NotFinished is set, and the destructor joins before the members go.
  TSinglePointRun* Run = FRun.get();
  FThread = std::jthread([this, Run] {
    bool Result = false;
    // An exception leaving the thread function would end the program, so it is turned into a
    // failed result.
    try {
      Result = Run->Run();
    } catch (...) {
      Result = false;
    }
    // Queued as the thread's last act: widgets may be touched only on the window's thread, and the
    // reports posted earlier are handled before this one.
    QMetaObject::invokeMethod(this, [this, Result] { Finished(Result); }, Qt::QueuedConnection);
  });
}

// Both start events are connected in either mode; MultiJob decides which of them moves the shared
// labels. The second number counts starts and is not the place in the list: if job 7 starts before
// job 3 in a run of two tasks, the labels read 7 (1 of 2), then 3 (2 of 2).
void TResponseStatusWindow::JobStarted(int32_t JobNo) {
  if (!MultiJob) return;
  CurrentSourceInTrace->setText(QString::number(JobNo));
  ThSourceInTrace->setText(QString::number(++FracSource));
}

void TResponseStatusWindow::SourceStarted(int32_t SourceItemNo) {
  if (MultiJob) return;
  CurrentSourceInTrace->setText(
      QString::number(SourceList != nullptr ? SourceList->GetUserNo(SourceItemNo) : 0));
  ThSourceInTrace->setText(QString::number(++FracSource));
}

// Rays is the number done since the previous report, not a running total: reports of 100 and 150
// bring the label to 250. The times are worked out from the elapsed time and the share of rays
// done.
void TResponseStatusWindow::RaysRead(int32_t Rays) {
  CurrentRayNumber += Rays;
  RayNumberLAbel->setText(QString::number(CurrentRayNumber));
  ShowStatusTimes(EstCalcTimeLabel, RemCalcTimeLabel, ProgressBar, Clock() - StartTime,
                  static_cast<double>(CurrentRayNumber), static_cast<double>(TotalRaysInTrace));
}

void TResponseStatusWindow::closeEvent(QCloseEvent* Event) {
  // The window closes itself when the run has ended.
  if (NotFinished) {
    Event->ignore();
    return;
  }
  Event->accept();
  // The window deletes itself once closed, so it must be created with new, and its owner must not
  // use the pointer after control is back in the event loop.
  deleteLater();
}

// The join is short, since queuing this call was the thread's last step. NotFinished has to be
// cleared before close(), or closeEvent would ignore the request. A cancel click turns even a
// completed run into a false result.
void TResponseStatusWindow::Finished(bool Result) {
  if (FThread.joinable()) FThread.join();
  NotFinished = false;
  if (UserQuit) Result = false;
  ShowStatusEnd(this, RemCalcTimeLabel, ProgressBar, Result,
                Result ? QStringLiteral("Single Point responses finished")
                       : UserQuit ? QStringLiteral("Single Point responses cancelled")
                                  : QStringLiteral("Single Point responses stopped"));
  // The first failing job's text, once; a cancelled run says nothing.
  if (!Result && !UserQuit && FRun && !FRun->ErrorText().empty())
    ShowMessageDlg(FRun->ErrorText(), TMsgDlgType::mtError, mbOK);
  emit RunFinished(Result);
  close();
}

}  // namespace telvo
