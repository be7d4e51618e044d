// The main window's source-to-source matrix command and its source-power command. The matrix
// command shows a stored matrix at once; otherwise it checks the point sources, lets the tracing
// status window trace the sources that lack their ray files and then starts the matrix
// calculation, whose end opens the matrix view. The tracing and the calculation run on their
// windows' threads: the command returns at once, and the tracing's run bracket ends when the
// tracing window reports its end.

#include <QAction>
#include <QEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSize>

#include <memory>

#include "calc/ui/CTStatus.h"
#include "calc/ui/SouToSouResponseForm.h"
#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "gridmaps/ui/GridMatrixView.h"
#include "optimisation/sourcepower/ui/SourcePowerEstimateForm.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "shell/MainWindow.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace telvo {

namespace {

// Keeps the frame of the matrix command's tracing window while the run goes: closing it asks the
// window, which offers to cancel, and the frame goes only once the run has reported its end, so
// that the room stays while the tracing threads wind down and the run bracket is always ended.
class TMatrixTracingFrameGuard : public QObject {
 public:
  TMatrixTracingFrameGuard(QMdiSubWindow* Frame, TCTStatus1* Tracer)
      : QObject(Frame), FTracer(Tracer) {
    Frame->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() != QEvent::Close || !FTracer || FTracer->FinishedFlag) return false;
    FTracer->close();
    // A confirmed cancel has hidden the window; it shows how the run ends.
    if (!FTracer->FinishedFlag) FTracer->show();
    Event->ignore();
    return true;
  }

 private:
  QPointer<TCTStatus1> FTracer;
};

}  // namespace

bool TMainForm::RaiseChildren(const char* ClassName) {
  bool Any = false;
  for (QMdiSubWindow* Sub : MdiArea->subWindowList())
    if (IsWindowOfClass(Sub->widget(), ClassName)) {
      Sub->showNormal();
      MdiArea->setActiveSubWindow(Sub);
      Sub->raise();
      Any = true;
    }
  return Any;
}

void TMainForm::MatrixToolButtonClick() {
  if (!RoomAssigned || SourceList == nullptr) return;
  int32_t PointSources = 0;
  for (int I = 0; I < SourceList->GetCount(); ++I)
    PointSources += SourceList->IsAPointSource(I) ? 1 : 0;
  // The pair closes the windows that conflict with a run and tells whether the room can run.
  const bool RoomCanRun = Runs->PrepareRun(TPrepRun::prepRunOther);
  if (RoomCanRun) Runs->AfterRun();
  if (PointSources < 2) {
    ShowMessageDlg("There must be at least 2 active point sources!", TMsgDlgType::mtError, mbOK);
    return;
  }
  // A stored matrix is shown as it is, also when the sources changed since.
  if (FileOfKindExists(TFiles::_3DMatrix, 0)) {
    HandleSouToSouFinished();
    return;
  }
  // The refusal has said why; tracing and calculating would only refuse again.
  if (!RoomCanRun) return;
  // The job list lets go of the sources; one that is running refuses, and the command ends.
  const QList<QMdiSubWindow*> Children = MdiArea->subWindowList();
  for (auto It = Children.rbegin(); It != Children.rend(); ++It)
    if (IsWindowOfClass((*It)->widget(), "TJobListForm")) {
      if (!CloseChildWindow(*It)) return;
      break;
    }
  if (!SourceList->DirectivityAssignedAndInsideRoom(AllSourcesJob)) {
    ShowMessageDlg(
        "Matrix tool cannot run!\r\n  One of the point sources defined in the room;\r\n    - has "
        "not been assigned a directivity file \r\n    - that directivity file is not "
        "found.\r\n\t\t - or the source is outside the room.\r\n  Or something is being "
        "calculated in the joblist.\r\n  Please check the Sources in the 'Source receiver "
        "list'.\r\n    (Press F1 for help!)",
        TMsgDlgType::mtError, mbOK);
    return;
  }
  // A tracing under way is brought to the front, centred, not started again.
  bool Tracing = false;
  for (QMdiSubWindow* Sub : MdiArea->subWindowList())
    if (auto* Tracer = qobject_cast<TCTStatus1*>(Sub->widget())) {
      Tracer->BringToFront();
      Tracing = true;
    }
  if (Tracing) return;
  auto Holder = std::make_shared<TRunHolder>();
  if (!SourceList->AnyThingToTraceThisJob(AllSourcesJob) ||
      !Runs->PrepareRun(TPrepRun::prepRunOther, Holder)) {
    StartMatrixCalculation();
    return;
  }
  Actions.JobListAction->setEnabled(false);
  auto* Tracer = new TCTStatus1();
  Holder->Window = Tracer;
  QPointer<QMdiSubWindow> Sub = ShowInMdiArea(MdiArea, Tracer);
  new TMatrixTracingFrameGuard(Sub, Tracer);
  // The run stays bracketed until the window reports its end; a failed or cancelled tracing
  // calculates nothing.
  connect(Tracer, &TCTStatus1::TracingFinished, this, [this, Sub, Holder](bool Ok) {
    if (Sub) Sub->close();
    Runs->AfterRun(Holder);
    if (Ok) StartMatrixCalculation();
  });
  Tracer->TraceSources(AllSourcesJob);
}

void TMainForm::StartMatrixCalculation() {
  if (RaiseChildren("TMultiThreadedSouToSouDirtyResponseForm")) return;
  auto Holder = std::make_shared<TRunHolder>();
  auto* Calculation = new TMultiThreadedSouToSouDirtyResponseForm(
      {[this, Holder] { return Runs->PrepareRun(TPrepRun::prepRunOther, Holder); },
       [this, Holder] { Runs->AfterRun(Holder); }});
  Holder->Window = Calculation;
  // A refused run closes the window by itself.
  if (!Calculation->RunPrepared) return;
  connect(Calculation, &TMultiThreadedSouToSouDirtyResponseForm::SouToSouFinished, this,
          &TMainForm::SouToSouFinished);
  QMdiSubWindow* Sub = ShowInMdiArea(MdiArea, Calculation);
  // The window closes itself when the run is over; its frame goes with it.
  connect(Calculation, &QObject::destroyed, Sub, &QMdiSubWindow::close, Qt::QueuedConnection);
  Calculation->Runjob(AllSourcesJob);
}

void TMainForm::HandleSouToSouFinished() {
  if (!FileOfKindExists(TFiles::_3DMatrix, 0)) return;
  if (RaiseChildren("T_3DGridMatrixView")) return;
  auto* View = new T_3DGridMatrixView();
  QPointer<QMdiSubWindow> Sub = ShowInMdiArea(MdiArea, View, QSize(900, 640));
  // A file that no longer fits the point sources is refused with the view's own message.
  if (!View->LoadMatrixData(AllSourcesJob) && Sub) Sub->close();
}

TSourcePowerEstimateForm* TMainForm::NewSourcePowerEstimateForm() {
  auto* W = new TSourcePowerEstimateForm;
  auto Holder = std::make_shared<TRunHolder>(TRunHolder{W, {}});
  W->PrepareRun = [this, Holder] {
    return Runs->PrepareRun(TPrepRun::prepEstimateSourcePowers, Holder);
  };
  W->AfterRun = [this, Holder] { Runs->AfterRun(Holder); };
  return W;
}

void TMainForm::SourcePowersEstimateButtonClick() {
  if (RaiseChildren("TSourcePowerEstimateForm")) return;
  ShowInMdiArea(MdiArea, NewSourcePowerEstimateForm());
}

}  // namespace telvo
