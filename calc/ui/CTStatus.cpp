/*
 * Runs a ray trace on a worker thread while a window shows its progress and lets the user cancel
 * it. Start prepares the run on the window's thread and hands it to FThread; reports and the final
 * result come back as queued calls, so the counters and labels are changed on the window's thread
 * and need no lock. FinishedFlag bars a second start, ContinueFlag makes closing ask first, and
 * WasCanceled remembers a confirmed cancel. RunFinished joins the thread before the flags allow
 * another run, and TracingFinished tells the listeners how it ended.
 */
#include "calc/ui/CTStatus.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <filesystem>

#include "calc/trace/SourceTracing.h"
#include "calc/ui/StatusBoxes.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/UiHelpers.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"
#include "sources/SourceLists.h"

namespace telvo {

TCTStatus1::TCTStatus1(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName("CTStatus1");
  CancelBtn = new QPushButton("Cancel", this);
  CurrentSourceInTrace = StatusValueLabel(this);
  ThSourceInTrace = StatusValueLabel(this);
  SourcesInTrace = StatusValueLabel(this);
  RayNumberLAbel = StatusValueLabel(this);
  ApproxRays = StatusValueLabel(this);
  ListRaysLabel = StatusValueLabel(this);
  EstCalcTimeLabel = StatusValueLabel(this);
  RemCalcTimeLabel = StatusValueLabel(this);
  FreeDisk = StatusValueLabel(this);
  EstDiskReq = StatusValueLabel(this);
  ProgressBar = StatusProgressBar(this);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(
      StatusGroup("Sources",
            {{new QLabel("Tracing Source:", this), CurrentSourceInTrace, new QLabel("( ", this),
              ThSourceInTrace, new QLabel("of ", this), SourcesInTrace, new QLabel(")", this)}},
            this));
  Layout->addWidget(
      StatusGroup("Late rays",
            {{new QLabel("Ray number:", this), RayNumberLAbel, ApproxRays, ListRaysLabel}}, this));
  Layout->addWidget(TimeStatusGroup(EstCalcTimeLabel, RemCalcTimeLabel, this));
  Layout->addWidget(StatusGroup("Disk",
                          {{new QLabel("Free disk  space:", this), FreeDisk},
                           {new QLabel("Estimated Requirement:", this), EstDiskReq}},
                          this));
  Layout->addWidget(ProgressBar);
  AddCancelRow(Layout, CancelBtn);

  // Cancel closes the window, which asks first; only a confirmed cancel counts as one.
  connect(CancelBtn, &QPushButton::clicked, this, [this] { close(); });
  CentreOnMainWindow(this);
}

// The worker uses both this window and the run, so it must end before either goes. Cancelling
// comes first: the join would otherwise wait for the whole trace.
TCTStatus1::~TCTStatus1() {
  if (FRun) FRun->CancelTracing();
  if (FThread.joinable()) FThread.join();
}

void TCTStatus1::TraceSources(int32_t AJobNo) { Start({AJobNo}); }

void TCTStatus1::TraceSourcesForListOfJobs(const std::vector<int32_t>& ListOfJobs) {
  Start(ListOfJobs);
}

void TCTStatus1::Start(const std::vector<int32_t>& ListOfJobs) {
  // A call during a run is dropped without a signal. Past this line the earlier thread is already
  // joined, so replacing FRun below cannot pull the run from under it.
  if (!FinishedFlag) return;
  FinishedFlag = false;
  ContinueFlag = true;
  WasCanceled = false;
  initStatus = true;
  TotalRaysInTrace = CurrentRayNumber = LostRays = 0;
  ThSou = 0;
  setWindowTitle("Tracing Rays...");
  // The run's reports come from its threads; each becomes a queued call on this window.
  TTracingEvents Events;
  Events.SourceStarted = [this](int32_t Item) {
    QMetaObject::invokeMethod(
        this, [this, Item] { SourceStarted(Item); }, Qt::QueuedConnection);
  };
  Events.RaysTraced = [this](int32_t Lost, int32_t Rays) {
    QMetaObject::invokeMethod(
        this, [this, Lost, Rays] { RaysTraced(Lost, Rays); }, Qt::QueuedConnection);
  };
  FRun = std::make_unique<TTracingRun>(std::move(Events), MaxThreads);
  TTracingRun* Run = FRun.get();
  // What the run reads of the room and the source list it reads here, on the window's thread.
  try {
    Run->PrepareForListOfJobs(ListOfJobs);
  } catch (const std::exception& E) {
    // No thread exists yet, so RunFinished will not come: the flags are reset and the signal sent
    // here, or the window would refuse every later start.
    ContinueFlag = false;
    FinishedFlag = true;
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    emit TracingFinished(false);
    return;
  }
  // What the run will do is known now: shown before its first report.
  FProgressShown = false;
  // Needs the prepared run, whose source and ray totals it reads, and comes before the thread so
  // that the clock starts with the trace.
  BeginStatus();
  RayNumberLAbel->setText(QStringLiteral("0"));
  FThread = std::jthread([this, Run] {
    bool Result = false;
    try {
      Result = Run->Run();
    } catch (...) {
      // An exception that left the thread's function would end the program; here it becomes a
      // failed result, and RunFinished is still queued.
      Result = false;
    }
    QMetaObject::invokeMethod(
        this, [this, Result] { RunFinished(Result); }, Qt::QueuedConnection);
  });
}

// Takes the item's place in the source list and shows the user's own number for it. ThSou counts
// the start reports, so it gives how many sources have begun, not the item's position.
void TCTStatus1::SourceStarted(int32_t SourceItemNo) {
  CurrSourceUserNo = SourceList != nullptr ? SourceList->GetUserNo(SourceItemNo) : 0;
  CurrentSourceInTrace->setText(QString::number(CurrSourceUserNo));
  ++ThSou;
  ThSourceInTrace->setText(QString::number(ThSou));
}

// Lost and Rays are what was added since the previous report, not running totals, so each report
// must be counted exactly once.
void TCTStatus1::RaysTraced(int32_t Lost, int32_t Rays) {
  LostRays += Lost;
  CurrentRayNumber += Rays;
  UpDateRayTimeAndDisk();
}

void TCTStatus1::BeginStatus() {
  StartTime = LastTime = Clock();
  if (FRun) {
    NumberOfSourcesToTrace = FRun->NumberOfSourcesToTrace();
    TotalRaysInTrace = FRun->TotalRaysInTrace();
  }
  SourcesInTrace->setText(QString::number(NumberOfSourcesToTrace));
  // With several band groups each ray is traced once per group: the total says so, or the
  // user who set 20,000 rays reads "of 40000" without a reason.
  const int32_t Groups = FRun ? FRun->BandGroupsInTrace() : 1;
  // With 40000 rays in 2 groups the text is "of 40000 (20000 rays x 2 band groups)".
  QString Total = "of " + QString::number(TotalRaysInTrace);
  if (Groups > 1)
    Total += " (" + QString::number(TotalRaysInTrace / Groups) + " rays x " + QString::number(Groups) +
             " band groups)";
  ApproxRays->setText(Total);
  initStatus = false;
}

void TCTStatus1::UpDateRayTimeAndDisk() {
  if (initStatus) BeginStatus();
  const auto Now = Clock();
  // Waiting a second before the first display left a trace of a second or two at 0 % and "*"
  // from start to end: the first report shows at once.
  if (RayDiskTimeModFactor == 0 || CurrentRayNumber % RayDiskTimeModFactor != 0 ||
      (FProgressShown && Now - LastTime < StatusShowInterval))
    return;
  ShowProgress(Now);
}

void TCTStatus1::ShowProgress(std::chrono::steady_clock::time_point Now) {
  FProgressShown = true;
  LastTime = Now;
  const int64_t Records = FRun ? FRun->TotalDataReady() : 0;
  RayNumberLAbel->setText(QString::number(CurrentRayNumber));
  const double T = static_cast<double>(TotalRaysInTrace);
  const double C = static_cast<double>(CurrentRayNumber);
  // The ray count is already shown; the rest divides by C, so it waits until at least one ray is
  // counted.
  if (C <= 0 || T <= 0) return;
  ShowStatusTimes(EstCalcTimeLabel, RemCalcTimeLabel, ProgressBar, Now - StartTime, C, T);
  ListRaysLabel->setText(Q("(lost: " + std::to_string(LostRays) + " = " +
                           FloatToStrFixed(1, LostRays / C * 100) + " %)"));
  // The drive that holds the ray-strike file of the source in work.
  const std::string Folder =
      std::filesystem::path(RoomFileNameOfKind(TFiles::His, CurrSourceUserNo))
          .parent_path()
          .string();
  int64_t Free = 0, Total = 0;
  GetDiskSpace(Folder, Free, Total);
  // Bytes per ray so far, times the rays left, plus a reserve of 1000000. With 1000000 records
  // after 5000 of 20000 rays: 21000000 / 5000 = 4200 bytes a ray, times 15000 is 63000000, so
  // 64000000 are needed. The max keeps a count beyond the total from making the estimate negative.
  const double Needed = Records * 21.0 / C * std::max(T - C, 0.0) + 1000000;
  FreeDisk->setText(Q(FormatByteSize(Free)));
  EstDiskReq->setText(Q(FormatByteSize(Needed)));
  QPalette P = FreeDisk->palette();
  // The user's first interface colour is the attention colour.
  P.setColor(QPalette::WindowText,
             Needed > Free ? ToQColor(GUIColors.InfoFont) : palette().color(QPalette::WindowText));
  FreeDisk->setPalette(P);
}

// Inside an MDI area the frame around this widget is what must be moved and activated; otherwise
// the window itself is centred on its screen. Updates stay off meanwhile, so the moves are not
// painted one by one.
void TCTStatus1::BringToFront() {
  auto* Frame = qobject_cast<QMdiSubWindow*>(parentWidget());
  QWidget* Shown = Frame != nullptr ? static_cast<QWidget*>(Frame) : this;
  Shown->setUpdatesEnabled(false);
  Shown->showNormal();
  if (Frame != nullptr) {
    if (QMdiArea* Area = Frame->mdiArea()) {
      // A frame of 400 x 300 in a viewport of 1000 x 800 goes to (499 - 199, 399 - 149) = (300,
      // 250).
      Frame->move(Area->viewport()->rect().center() - Frame->rect().center());
      Area->setActiveSubWindow(Frame);
    }
  } else if (const QScreen* S = screen() != nullptr ? screen() : QGuiApplication::primaryScreen()) {
    move(S->availableGeometry().center() - rect().center());
  }
  Shown->setUpdatesEnabled(true);
  Shown->raise();
  activateWindow();
}

// Only asks the run to stop; the end still arrives through RunFinished. With ContinueFlag cleared,
// a later close goes through without the question.
void TCTStatus1::CancelTracing() {
  if (FRun) FRun->CancelTracing();
  ContinueFlag = false;
}

void TCTStatus1::closeEvent(QCloseEvent* Event) {
  if (ContinueFlag && !FinishedFlag &&
      ShowMessageDlg("Cancel ray tracing", TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
    WasCanceled = true;
    CancelTracing();
  }
  // Tested again because a confirmed cancel has just cleared ContinueFlag; after any other answer
  // the window stays open while the run goes on.
  if (ContinueFlag && !FinishedFlag) {
    Event->ignore();
    return;
  }
  Event->accept();
  // During a run the window is only closed, not deleted, because the worker still queues calls to
  // it.
  if (FinishedFlag) deleteLater();
}

void TCTStatus1::RunFinished(bool Result) {
  if (FThread.joinable()) FThread.join();
  ContinueFlag = false;
  FinishedFlag = true;
  // A run may complete before the cancel reaches it; the user's confirmed cancel still counts.
  if (WasCanceled) Result = false;
  // The last reports since the previous display, and the end where the user looks.
  if (CurrentRayNumber > 0) ShowProgress(Clock());
  ShowStatusEnd(this, RemCalcTimeLabel, ProgressBar, Result,
                Result ? QStringLiteral("Tracing finished")
                       : WasCanceled ? QStringLiteral("Tracing cancelled")
                                     : QStringLiteral("Tracing stopped"));
  // The first failing source's text, once; a cancelled run says nothing.
  if (!Result && FRun && !FRun->ErrorText().empty())
    ShowMessageDlg(FRun->ErrorText(), TMsgDlgType::mtError, mbOK);
  // Sent last, with the thread joined and FinishedFlag set, so a listener may start the next run
  // at once.
  emit TracingFinished(Result);
}

}  // namespace telvo
