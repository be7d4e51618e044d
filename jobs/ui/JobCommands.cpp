// The commands of the job window: its actions in the menu "Job list" and on the tool bar, and
// what they do besides running (result windows, playing, distance, attenuation factors, exports,
// copy and paste of rows, resetting rows, switching the sources of jobs, repairing signal links,
// search).

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "auralisation/AuralisationLists.h"
#include "auralisation/BinauralExport.h"
#include "auralisation/ui/AttenuationDialog.h"
#include "auralisation/ui/RealConvolverForm.h"
#include "core/ProgramVersion.h"
#include "core/MessageDlg.h"
#include "core/FileHelpers.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "core/ui/SearchFooter.h"
#include "gridmaps/ui/DirectSoundWindow.h"
#include "gridmaps/ui/GridView.h"
#include "jobs/JobList.h"
#include "jobs/ui/JobGrid.h"
#include "jobs/ui/JobListForm.h"
#include "jobs/ui/JobListLayout.h"
#include "jobs/ui/PointResponseWindow.h"
#include "results/ui/ParametersWindow.h"
#include "room/AcousticHelpers.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "views/ui/RenderForm3D.h"

namespace telvo {

namespace {

namespace fs = std::filesystem;

// Any answer other than Yes counts as a refusal.
bool Confirmed(const std::string& Text) {
  return ShowMessageDlg(Text, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

// The program's default number format: the shortest text with 15 significant digits.
std::string DefaultNumberText(double X) { return fmt::format("{:.15g}", X); }

}  // namespace

void TJobListForm::CreateActions() {
  // Creates an action, stores it in the variable passed by reference and connects its handler.
  // This window is the parent and deletes the actions, so the members only point to them.
  const auto Make = [this](QAction*& A, const char* Name, const char* Caption,
                           const QKeySequence& Key, auto Handler) {
    A = new QAction(QString::fromUtf8(Caption), this);
    A->setObjectName(QString::fromUtf8(Name));
    A->setShortcut(Key);
    // The keys work only while the focus is in this window or one of its children, which lets
    // other windows use the same keys for themselves. For this the action has to be added to the
    // window, as the next line does.
    A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(A);
    connect(A, &QAction::triggered, this, Handler);
    return A;
  };
  // A menu item that opens a new window with the handler of an action.
  const auto NewDisplay = [&Make](const char* Name, const char* Caption, const QKeySequence& Key,
                                  auto Handler) {
    // No member keeps these actions. The local pointer is enough, because the window owns the
    // action and the caller puts the returned pointer into the menu.
    QAction* A = nullptr;
    return Make(A, Name, Caption, Key, Handler);
  };
  using K = QKeySequence;
  Make(RunSelectedJobAction, "RunSelectedJobAction", "Run single job", K(Qt::ALT | Qt::Key_R),
       &TJobListForm::RunSelectedJobButtonClick);
  Make(RunAllJobsAction, "RunAllJobsAction", "Run All Jobs", K(Qt::ALT | Qt::Key_A),
       &TJobListForm::RunAllJobsButtonClick);
  Make(ViewSinglePointResponseAction, "ViewSinglePointResponseAction",
       "View Single Point response", K(Qt::ALT | Qt::Key_P), [this] { PointRespBitBtnClick(false); });
  QAction* PointNew = NewDisplay("ViewSinglePointNewDisplay",
                                 "View Single point response (open new display)",
                                 K(Qt::SHIFT | Qt::ALT | Qt::Key_P), [this] { PointRespBitBtnClick(true); });
  Make(ViewMultiPointResponseAction, "ViewMultiPointResponseAction", "View Multi point response",
       K(Qt::ALT | Qt::Key_M), [this] { MultiPointRespBitBtnClick(false); });
  QAction* MultiNew = NewDisplay("ViewMultiPointNewDisplay", "View Multi point (open new display)",
                                 K(Qt::SHIFT | Qt::ALT | Qt::Key_M),
                                 [this] { MultiPointRespBitBtnClick(true); });
  Make(ViewGridResponseAction, "ViewGridResponseAction", "View Grid response",
       K(Qt::ALT | Qt::Key_G), [this] { GridRespBitBtnClick(false); });
  QAction* GridNew = NewDisplay("ViewGridNewDisplay", "View Grid response (open new display)",
                                K(Qt::SHIFT | Qt::ALT | Qt::Key_G), [this] { GridRespBitBtnClick(true); });
  Make(CalculateDirectSoundAction, "CalculateDirectSoundAction", "3D Direct sound",
       K(Qt::ALT | Qt::Key_D), &TJobListForm::CalculateDirectSoundActionExecute);
  Make(PlaySinglePointImpulseResponseAction, "PlaySinglePointImpulseResponseAction",
       "Play single point Impulse response", K(Qt::CTRL | Qt::Key_I),
       &TJobListForm::Playsinglepointimpulseresponse1Click);
  Make(CreateBinauralSimFilesAction, "CreateBinauralSimFilesAction",
       "Create binaural sim files (LAKE DSP)", K(Qt::ALT | Qt::Key_L),
       &TJobListForm::CreateBinauralSimFilesActionExecute);
  Make(RealConvolutionAction, "RealConvolutionAction", "Streaming convolution",
       K(Qt::ALT | Qt::Key_C), &TJobListForm::ToolButton9Click);
  Make(CalculateDistanceAction, "CalculateDistanceAction",
       "Calculate distance Rptws-> Single Point Receiver", K(Qt::CTRL | Qt::Key_D),
       &TJobListForm::CalculateDistanceActionExecute);
  Make(ExtractAttenuationFActorsFromImpulseResponsesAction1,
       "ExtractAttenuationFActorsFromImpulseResponsesAction1",
       "Extract attenuation factors for IR's and save in file", K(Qt::ALT | Qt::Key_X),
       &TJobListForm::ExtractAttenuationFActorsFromImpulseResponsesAction1Execute);
  ExtractAttenuationFActorsFromImpulseResponsesAction1->setIconText(
      QStringLiteral("Extract attenuation factors for IR's"));
  Make(ExportASCIIparameters_for_all_Multi_Point_jobsAction,
       "ExportASCIIparameters_for_all_Multi_Point_jobsAction",
       "Export ASCII parameters for all Multi Point jobs", K(),
       &TJobListForm::ExportASCIIparameters_for_all_Multi_Point_jobsActionExecute);
  Make(CopyFirstActiveSourceDescriptionToJobDescriptionAction,
       "CopyFirstActiveSourceDescriptionToJobDescriptionAction",
       "Copy description of first active source in job to job description", K(),
       &TJobListForm::CopyFirstActiveSourceDescriptionToJobDescriptionActionExecute);
  Make(OpenGLAction, "OpenGLAction", "3D OpenGL", K(Qt::ALT | Qt::Key_O),
       [this] { OpenGLActionExecute(false); });
  QAction* OpenGLNew = NewDisplay("OpenGLNewWindow", "3D OpenGL (open new window)",
                                  K(Qt::SHIFT | Qt::ALT | Qt::Key_O), [this] { OpenGLActionExecute(true); });
  Make(PlayResultWaveAction, "PlayResultWaveAction", "Play Result Wave", K(Qt::ALT | Qt::Key_S),
       &TJobListForm::PlayResultWaveActionExecute);
  Make(ToggleTabsAction, "ToggleTabsAction", "Toggle job and auralization tabsheets",
       K(Qt::ALT | Qt::Key_T), &TJobListForm::ToggleTabsActionExecute);
  Make(ToggleBlayBackModeAction, "ToggleBlayBackModeAction", "Toggle Binaural /BFormat mode",
       K(Qt::ALT | Qt::Key_B), &TJobListForm::ToggleBlayBackModeActionExecute);
  ToggleBlayBackModeAction->setVisible(false);
  ToggleBlayBackModeAction->setEnabled(false);
  Make(ToggleAuralisationDisplaysAction, "ToggleAuralisationDisplaysAction",
       AuralisationDisplayHint(13), K(), &TJobListForm::ToggleAuralisationDisplaysActionExecute);
  Make(AuralisationExpertAction, "AuralisationExpertAction",
       "Multi source/signal auralisation expert", K(),
       &TJobListForm::AuralisationExpertActionExecute);
  Make(CopyRowAction, "CopyRowAction", "Copy row", K(Qt::CTRL | Qt::Key_C),
       &TJobListForm::CopyRowActionExecute);
  Make(PasteColumnAction, "PasteColumnAction", "Paste column", K(Qt::ALT | Qt::Key_V),
       [this] { PasteColumnActionExecute(false); });
  Make(PasteRowAction, "PasteRowAction", "Paste row (all columns)", K(Qt::CTRL | Qt::Key_V),
       [this] { PasteColumnActionExecute(true); });
  Make(SearchAction, "Search1", "Search", K(Qt::Key_F3), &TJobListForm::Search1Click);
  Make(ToggleAllSourcesONOFFAction, "ToggleAllSourcesONOFFAction", "Toggle all sources ON / OFF",
       K(Qt::ALT | Qt::Key_Space), &TJobListForm::ToggleAllSourcesONOFFActionExecute);
  Make(ToggleSelectedSourcesAction, "ToggleSelectedReceiversMenu", "Toggle selected sources",
       K(Qt::CTRL | Qt::Key_Space), &TJobListForm::ToggleSelectedReceiversMenuClick);
  Make(DeactivateAllSourcesForAllJobsAction, "DeactivateAllSourcesForAllJobsAction",
       "Deactivate all sources for all jobs", K(),
       &TJobListForm::DeactivateAllSourcesForAllJobsActionExecute);
  Make(DeActivarteAllSourcesForJobAction, "DeActivarteAllSourcesForJobAction",
       "Deactivate all sources for selected job(s)", K(),
       &TJobListForm::DeactivateallsourcesforselectedjobClick);
  Make(RepairBrokenWaveFileLinksAction, "RepairBrokenWaveFileLinksAction",
       "Repair broken wave file links", K(Qt::CTRL | Qt::Key_L),
       &TJobListForm::RepairBrokenWavLinksToolButtonClick);
  Make(DeleteAction, "DeleteAction", "Delete", K(Qt::Key_Delete), &TJobListForm::DeleteActionExecute);
  DeleteAction->setToolTip(QStringLiteral("Delete selected settings"));
  Make(OpenAllSinglePointJobsAction, "OpenAllSinglePointJobsAction", "Open all single point jobs",
       K(Qt::SHIFT | Qt::CTRL | Qt::ALT | Qt::Key_P),
       &TJobListForm::OpenAllSinglePointJobsActionExecute);
  // The auralisation page's commands are hidden on the jobs page.
  for (QAction* A : {PlayResultWaveAction, RepairBrokenWaveFileLinksAction,
                     ToggleAuralisationDisplaysAction, AuralisationExpertAction}) {
    A->setVisible(false);
    A->setEnabled(false);
  }

  JobListMenu = MainMenu->addMenu(QStringLiteral("Job list"));
  // A null pointer in the list stands for a separator. QWidget has no addSeparator, so the target
  // is cast to a menu or a tool bar, and only the cast that fits adds one.
  const auto AddAll = [](QWidget* To, std::initializer_list<QAction*> Actions) {
    for (QAction* A : Actions) {
      if (A == nullptr) {
        if (auto* M = qobject_cast<QMenu*>(To)) M->addSeparator();
        if (auto* T = qobject_cast<QToolBar*>(To)) T->addSeparator();
      } else {
        To->addAction(A);
      }
    }
  };
  AddAll(JobListMenu,
         {RunSelectedJobAction, RunAllJobsAction, nullptr, ToggleAllSourcesONOFFAction,
          ToggleSelectedSourcesAction, DeactivateAllSourcesForAllJobsAction,
          DeActivarteAllSourcesForJobAction});
  // This separator is kept in a member, which the null entries of AddAll cannot provide. That is
  // why the menu is filled in two calls.
  FSourceSeparator = JobListMenu->addSeparator();
  AddAll(JobListMenu,
         {ViewSinglePointResponseAction, PointNew,
          ViewMultiPointResponseAction, MultiNew, ViewGridResponseAction, GridNew,
          CalculateDirectSoundAction, PlaySinglePointImpulseResponseAction,
          CreateBinauralSimFilesAction, RealConvolutionAction, CalculateDistanceAction,
          ExtractAttenuationFActorsFromImpulseResponsesAction1,
          ExportASCIIparameters_for_all_Multi_Point_jobsAction,
          CopyFirstActiveSourceDescriptionToJobDescriptionAction, nullptr, OpenGLAction,
          OpenGLNew, nullptr, PlayResultWaveAction, nullptr, ToggleTabsAction,
          ToggleBlayBackModeAction, nullptr, CopyRowAction, PasteColumnAction, PasteRowAction,
          SearchAction});
  // The tool bar gets the same action objects as the menu, so enabling, hiding or renaming an
  // action shows in both places.
  AddAll(ToolBar, {RunSelectedJobAction, RunAllJobsAction, ViewSinglePointResponseAction,
                   ViewMultiPointResponseAction, ViewGridResponseAction,
                   CalculateDirectSoundAction, PlaySinglePointImpulseResponseAction,
                   RealConvolutionAction, OpenGLAction, PlayResultWaveAction,
                   ToggleBlayBackModeAction, RepairBrokenWaveFileLinksAction,
                   ToggleAuralisationDisplaysAction, AuralisationExpertAction, DeleteAction});
}

// Commands call this first, so that a value still in a cell editor reaches the lists before they
// are read. It handles pending events, so callers should read the selection after it and not
// before.
void TJobListForm::CommitEdits() {
  // The focused control may be the cell editor, which goes with the edit.
  const QPointer<QWidget> Active = focusWidget();
  JobListAdvStringGrid->CommitEdit();
  // The grids of the auralisation page may still be null, unlike the job grid, which is used
  // without a test.
  for (TJobGrid* G : {ConvolveAdvStringGrid, CombineConvolvedAdvStringGrid, WavInCombAdvStringGrid})
    if (G != nullptr) G->CommitEdit();
  QCoreApplication::processEvents();
  // The widget may have been destroyed with the editor or while events were handled. The QPointer
  // is then null, and the focus stays where it has gone.
  if (Active != nullptr && Active->isVisible()) Active->setFocus();
}

std::string TJobListForm::ImpulseFileOfJob(int32_t JobNo) const {
  // An empty name means that there is no impulse response in the current play-back mode; otherwise
  // the file kind of that mode decides the name.
  if (AuralisationLists == nullptr || !AuralisationLists->ImpulseExists(JobNo)) return {};
  return RoomFileNameOfKind(PlayBackKinds(AuralisationLists->PlayBackMode()).Impulse, JobNo);
}

// ---- runs -----------------------------------------------------------------------------------------

void TJobListForm::RunSelectedJobButtonClick() {
  CommitEdits();
  // The one action serves both pages. On the auralisation page the method called here does its own
  // PrepareRun and AfterRun.
  if (AuralisationPageShowing()) {
    RunSelectedOnAuralisationPage();
    return;
  }
  if (AuralisationLists != nullptr) AuralisationLists->InitActiveModes();
  const int Row = JobListAdvStringGrid->currentRow();
  FSequence.RunSelectedJob(Row < 0 ? 1 : Row + 1);
}

void TJobListForm::RunAllJobsButtonClick() {
  CommitEdits();
  // A refusal has to stop everything here, before the modes are set up; AfterRun is called only
  // for a run that was prepared.
  if (!PrepareRun()) return;
  if (AuralisationLists != nullptr) AuralisationLists->InitActiveModes();
  FSequence.RunAllJobs();
  AfterRun();
}

// ---- result windows -------------------------------------------------------------------------------

void TJobListForm::PointRespBitBtnClick(bool NewDisplay) {
  // The job comes from whichever page is on show: on the auralisation page it is the one behind
  // the selected convolution or mix entry.
  const int32_t JobNo = AuralisationPageShowing() ? AuralisationCommandJob() : SelectedJob();
  if (JobNo < 1) {
    SignalBeep("Select calculated Single Point response");
    return;
  }
  // While a run goes only another job's response (or any outside the single points of Run All
  // Jobs) may be looked at.
  if (FSequence.Running()) {
    const bool PointPhase = FSequence.JobTask() == TJobTask::jtPoint ||
                            FSequence.JobTask() == TJobTask::jtRayTracing;
    // In Run All Jobs all responses are held back during ray tracing and single points, whichever
    // job is asked for. In other runs only the running job is: while job 3 runs, job 5 can be
    // opened. A refusal is silent.
    if (FSequence.RunAllMode() ? PointPhase : FSequence.RunningJob() == JobNo) return;
  }
  ShowPointResponseOfJob(JobNo, NewDisplay);
}

void TJobListForm::ShowPointResponseOfJob(int32_t JobNo, bool NewDisplay) {
  // A job without a calculated single point response opens nothing and gives no message.
  // OpenAllSinglePointJobsActionExecute relies on this when it goes through all rows.
  if (!fs::exists(RoomFileNameOfKind(TFiles::ParEx, JobNo))) return;
  bool Shown = false;
  if (!NewDisplay)
    for (QWidget* W : QApplication::allWidgets())
      if (auto* Open = qobject_cast<TPointRespForm*>(W); Open && Open->JobNoDisplayed == JobNo) {
        // Inside the window area a form sits in a frame, and it is the frame that has to be
        // restored and raised. A form without a parent is its own frame.
        QWidget* Frame = Open->parentWidget() != nullptr ? Open->parentWidget() : Open;
        Frame->showNormal();
        Frame->raise();
        Shown = true;
      }
  if (Shown) return;
  auto* Form = new TPointRespForm();
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Form->LoadPointResponseData(JobNo);
  ShowInArea(Form);
}

void TJobListForm::MultiPointRespBitBtnClick(bool NewDisplay) {
  const int32_t JobNo = SelectedJob();
  // Blocks only while the multi point calculation of this very job is going on. Other jobs can be
  // looked at during a run.
  if (ReceiverList == nullptr || ReceiverList->GetCount() == 0 ||
      (FSequence.JobTask() == TJobTask::jtMulti && FSequence.RunningJob() == JobNo)) {
    SignalBeep("No receiver defined or calculations in progress!");
    return;
  }
  if (!fs::exists(RoomFileNameOfKind(TFiles::MPtEx, JobNo))) return;
  if (!NewDisplay)
    for (QWidget* W : QApplication::allWidgets())
      if (auto* Open = qobject_cast<TParameters*>(W); Open && Open->JobNoDisplayed == JobNo) {
        QWidget* Frame = Open->parentWidget() != nullptr ? Open->parentWidget() : Open;
        Frame->showNormal();
        Frame->raise();
        return;
      }
  auto* Form = new TParameters();
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Form->LoadMultiPointParameters(JobNo, false);
  ShowInArea(Form);
}

void TJobListForm::GridRespBitBtnClick(bool NewDisplay) {
  const int32_t JobNo = SelectedJob();
  // The running job is refused because its grid file is still being made. The number is tested
  // before the file name is built from it.
  if ((FSequence.JobTask() == TJobTask::jtGrid && FSequence.RunningJob() == JobNo) ||
      JobNo < 1 || !fs::exists(RoomFileNameOfKind(TFiles::GrdEx, JobNo))) {
    SignalBeep("Select calculated Grid response!");
    return;
  }
  if (!NewDisplay)
    for (QWidget* W : QApplication::allWidgets())
      if (auto* Open = qobject_cast<T_3DGridView*>(W); Open && Open->JobNoDisplayed == JobNo) {
        QWidget* Frame = Open->parentWidget() != nullptr ? Open->parentWidget() : Open;
        Frame->showNormal();
        Frame->raise();
        return;
      }
  auto* Form = new T_3DGridView();
  Form->setAttribute(Qt::WA_DeleteOnClose);
  if (!Form->LoadGrid(JobNo, true)) {
    // The form was never shown, so it will not be closed and its delete-on-close attribute does
    // not take effect. It has to be deleted by hand.
    delete Form;
    return;
  }
  ShowInArea(Form);
}

void TJobListForm::OpenAllSinglePointJobsActionExecute() {
  TJobGrid* G = JobListAdvStringGrid;
  const int Previous = G->currentRow();
  // The command for one response reads its job from the selection, so the current row is moved
  // through the grid. Each job gets a new window, even if one is already open for it.
  for (int R = 0; R < G->rowCount(); ++R) {
    G->setCurrentCell(R, std::max(0, G->currentColumn()));
    PointRespBitBtnClick(true);
  }
  // Puts the cursor back where it was; with no current row before (-1), it ends on the first row.
  G->setCurrentCell(std::max(0, Previous), std::max(0, G->currentColumn()));
}

void TJobListForm::CalculateDirectSoundActionExecute() {
  CommitEdits();
  const int32_t JobNo = SelectedJob();
  if (JobNo < 1) return;
  auto* Form = new T_3DSPL_Form();
  Form->setAttribute(Qt::WA_DeleteOnClose);
  // The window is shown before the calculation starts, unlike the result windows, which load their
  // data first.
  ShowInArea(Form);
  Form->CalcGridJob(JobNo);
}

void TJobListForm::OpenGLActionExecute(bool NewWindow) {
  CommitEdits();
  const int32_t JobNo = SelectedJob();
  // The area is reached through the sub window around this form. If the form stands alone, Area
  // stays null and is passed on as such.
  auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  QMdiArea* Area = Sub != nullptr ? Sub->mdiArea() : nullptr;
  if (NewWindow)
    OpenRenderForm3D(Area, JobNo);
  else
    ShowJobInRenderForm3D(Area, JobNo);
}

// ---- playing ------------------------------------------------------------------------------------

void TJobListForm::Playsinglepointimpulseresponse1Click() {
  CommitEdits();
  const int32_t JobNo = AuralisationPageShowing() ? AuralisationCommandJob() : SelectedJob();
  // Run All Jobs blocks playing only during the single points, any other run only for the job that
  // is running. While job 3 runs by itself, the response of job 5 can be played.
  const bool Busy = FSequence.Running() &&
                    !(FSequence.RunAllMode() ? FSequence.JobTask() != TJobTask::jtPoint
                                             : FSequence.RunningJob() != JobNo);
  // Without a device to play through, that is what the user hears of first.
  if (AuralisationLists != nullptr && !AuralisationLists->PlayerReady(false)) return;
  // One message covers all the cases: no job, no lists, no response yet, or a response that is
  // being calculated.
  if (JobNo < 1 || AuralisationLists == nullptr || !AuralisationLists->ImpulseExists(JobNo) ||
      Busy) {
    ShowMessageDlg("Select job /impulse response to play!\r\n  and make sure that the single point "
                   "response has been calculated.",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  AuralisationLists->PlayImpulse(JobNo);
}

void TJobListForm::ToolButton9Click() {
  const TAuralisationSetup* A = RoomSetup != nullptr ? &RoomSetup->AuralisationSetup : nullptr;
  // Streaming needs a response with two channels: a binaural one, or surround decoding set to
  // exactly 2 speakers. A room without a setup record counts as having neither.
  if (A == nullptr || !(A->DoBinaural || (A->DoSurroundDecoding && A->SurroundSound.NumberOfSpeakers == 2))) {
    ShowMessageDlg("To use streaming convolution, \r\n  the 'Auralisation setup|Create binaural "
                   "impulse response' option\r\n  or Create 2D Surround sound impulse response, "
                   "using only 2 selected speakers (super stereo)\r\n  needs to be turned ON.\r\n  "
                   "- and then the selected Single point response must be calculated!",
                   TMsgDlgType::mtInformation, mbOK);
    return;
  }
  CommitEdits();
  const int32_t JobNo = SelectedJob();
  if (AuralisationLists == nullptr || !AuralisationLists->ImpulseExists(JobNo)) {
    // A beep alone tells the user nothing: say what is missing.
    ShowMessageDlg("Impulse response not found - calculate job!\r\n  Streaming convolution needs the "
                   "selected job's single point response.",
                   TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // An open streaming window takes the job; else a new one opens on it.
  if (TRealConvolverForm* Open = FirstRealConvolver()) {
    Open->ChangeBRIR(JobNo);
    QWidget* Frame = Open->parentWidget() != nullptr ? Open->parentWidget() : Open;
    Frame->showNormal();
    Frame->raise();
    return;
  }
  // The streaming window opens point responses through this call. It captures the job window,
  // which has to exist for as long as the call may be made.
  TRealConvolverHooks Hooks;
  Hooks.ShowPointResponse = [this](int32_t Job) { ShowPointResponseOfJob(Job, false); };
  auto* Form = new TRealConvolverForm({}, Hooks);
  Form->setAttribute(Qt::WA_DeleteOnClose);
  ShowInArea(Form);
  Form->AllocateBRIRFile(JobNo);
}

TRealConvolverForm* TJobListForm::FirstRealConvolver() {
  // Hidden forms are passed over. The order of allWidgets is not defined, so with several
  // streaming windows open it is not fixed which one takes the job.
  for (QWidget* W : QApplication::allWidgets())
    if (auto* F = qobject_cast<TRealConvolverForm*>(W); F && F->isVisible()) return F;
  return nullptr;
}

// ---- measures and exports -------------------------------------------------------------------------

void TJobListForm::CalculateDistanceActionExecute() {
  const int32_t JobNo = SelectedJob();
  // 0 means that nothing is chosen. It also covers a missing list or job, so all these cases end
  // as index -1 below and get the same message.
  const int32_t Towards = JobList != nullptr && JobNo >= 1 ? JobList->GetReceiverTowardsNumb(JobNo) : 0;
  const int32_t Receiver = JobList != nullptr && JobNo >= 1 ? JobList->GetPointReceiverNumb(JobNo) : 0;
  // The job holds the numbers of the source and the receiver, while the lists are read by index,
  // so both are translated first.
  const int SourceIndex = SourceList != nullptr && Towards != 0 ? SourceList->GetItemNo(Towards) : -1;
  const int ReceiverIndex =
      ReceiverList != nullptr && Receiver != 0 ? ReceiverList->GetItemNo(Receiver) : -1;
  if (SourceIndex < 0 || ReceiverIndex < 0) {
    ShowMessageDlg("To calculate distance for a job, following must be selected:\n\r  'Receiver "
                   "pointing towards source'\n\r  'Single point response receiver'",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  const TPt3D P = SourceList->GetRelSourcePosition(SourceIndex);
  TPt3D R;
  ReceiverList->GetRelReceiverPosition(ReceiverIndex, R);
  const int Decimals = DimensionDecimals();
  const auto Length = [Decimals](double Metres) {
    return FloatToStrFixed(Decimals, RoundToUserUnits(Metres));
  };
  const std::string Unit = GetLongDimensionUnitName();
  // The distance is taken from the coordinates in metres, and only the text is rounded to the
  // user's units. Differences of 3, 4 and 0 m give 5 m. With rounded values on show, the last
  // digit may differ from a calculation by hand.
  const double D = std::sqrt((R.x - P.x) * (R.x - P.x) + (R.y - P.y) * (R.y - P.y) +
                             (R.z - P.z) * (R.z - P.z));
  ShowMessageDlg("Distance information:\r\n\n\r\tSingle point response receiver  : " +
                     ReceiverList->GetDescriptionString(ReceiverIndex) + "\n\r" +
                     "\tReceiver pointing towards source: " +
                     SourceList->GetShortDescriptionString(SourceIndex) + "\n\r\n\r" +
                     "\tDelta(X,Y,Z) = (" + Length(R.x - P.x) + "; " + Length(R.y - P.y) + "; " +
                     Length(R.z - P.z) + ") " + Unit + "\n\r\n\r" + "\tDistance  = " + Length(D) +
                     " " + Unit,
                 TMsgDlgType::mtInformation, mbOK);
}

void TJobListForm::ExtractAttenuationFActorsFromImpulseResponsesAction1Execute() {
  std::string Text = "Auralisation scale factors exported from JobList: " +
                     windowTitle().toStdString() + "\r\n\r\n" +
                     "Impulse response wave files are normalized to 100% by Telvo in order to "
                     "achieve optimum resolution even when signal is quantized into e.g. 16 bit\r\n"
                     "When listening to convolved results from within Telvo appropriate scaling is "
                     "included (denormalisation)!\r\n"
                     "When performing convolutions outside Telvo, impulse response wave files "
                     "should be denormalized manually by either:\r\n"
                     "1) Dividing by the attenuation factors listed below.\r\n"
                     "2) Changing the level according to the dB values below\r\n"
                     "Format <Impulse response fFile name> <Attenuation factor to divide by> "
                     "<change in dB>\r\n";
  int Found = 0;
  // The test for the lists is part of the loop condition, so without lists no job is visited and
  // the message for nothing found follows.
  for (int32_t JobNo = 1; AuralisationLists != nullptr && JobNo <= MaxJobs; ++JobNo) {
    std::string Name;
    const float A = AuralisationLists->GetImpulseAttn(JobNo, Name);
    // Written as a negation so that a value that is not a number is passed over too, along with 0
    // and negative ones.
    if (!(A > 0)) continue;
    ++Found;
    // The level change undoes the attenuation factor: dividing by 2 is the same as -20 * log10(2),
    // about -6.02 dB, and a factor of 0.5 gives about +6.02 dB.
    Text += Name + "\t" + DefaultNumberText(A) + "\t" + DefaultNumberText(-20 * std::log10(A)) + "\r\n";
  }
  if (Found == 0) {
    ShowMessageDlg("No IR files found thus no attenuation factors were exported!",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  std::string FileName = (fs::path(RoomBaseName).parent_path() / "AttenuationFactors.txt").string();
  // If SaveTextDialog is set, it takes the place of the file dialog and decides whether to go on.
  // The lambda is called on the spot, and only in the other case.
  const bool Ok = SaveTextDialog ? SaveTextDialog(FileName) : [&] {
    const QString Name = QFileDialog::getSaveFileName(
        this, QString(), QString::fromStdString(FileName), QStringLiteral("text file (*.TXT *.txt)"));
    if (Name.isEmpty()) return false;
    FileName = Name.toStdString();
    // An extension is added only when the user typed none: "factors" becomes "factors.TXT", while
    // "factors.csv" is kept.
    if (fs::path(FileName).extension().empty()) FileName += ".TXT";
    return true;
  }();
  if (!Ok) return;
  {
    // The block closes the stream before the file is offered in the editor. Binary mode keeps the
    // line ends exactly as they were put into the text.
    std::ofstream F(FileName, std::ios::binary | std::ios::trunc);
    F << EncodeText(Text, GetTextEncoding());
    if (!F) {
      ShowMessageDlg("Could not write " + FileName + ".", TMsgDlgType::mtError, mbOK);
      return;
    }
  }
  AskToShowFileInEditor(FileName,
                        "Text file containing scale factors for impulse response files has been "
                        "generated.",
                        TMsgDlgType::mtConfirmation, 0, -1, -1, true);
}

void TJobListForm::ExportASCIIparameters_for_all_Multi_Point_jobsActionExecute() {
  TJobGrid* G = JobListAdvStringGrid;
  G->Header()->setSortIndicatorShown(true);
  // Sorted by its first column in ascending order, the grid has job JobNo in row JobNo - 1. The
  // setCurrentCell in the loop depends on this.
  G->SortBy(0, Qt::AscendingOrder);
  std::string Lines;
  int n = 0;
  for (int32_t JobNo = 1; JobNo <= MaxJobs; ++JobNo) {
    if (!fs::exists(RoomFileNameOfKind(TFiles::MPtEx, JobNo))) continue;
    G->setCurrentCell(JobNo - 1, std::max(0, G->currentColumn()));
    // The job's results window writes the file and closes itself.
    auto* Window = new TParameters;
    Window->LoadMultiPointParameters(JobNo, false);
    const bool Written = !Window->AsciiOutClick(true).empty();
    // A window that wrote nothing is still open and is closed here, and its job is neither counted
    // nor listed in the message.
    if (!Written) {
      Window->close();
      continue;
    }
    ++n;
    Lines += "\n\r   " + RoomBaseName + ".Job" + IntToStrZero(JobNo, 4) + "Batch.txt";
  }
  if (n == 0) return;
  const std::string s = n == 1 ? "" : "s";
  ShowMessageDlg("ASCII Textfile" + s + " for " + std::to_string(n) + " job" + s +
                     " has been created.\n\r" + "The file(s) are given the name" + s + ":" + Lines,
                 TMsgDlgType::mtInformation, mbOK);
}

void TJobListForm::CreateBinauralSimFilesActionExecute() {
  const int32_t JobNo = SelectedJob();
  if (JobNo < 1 || RoomSetup == nullptr) return;
  CreateBinauralSimFiles(JobNo, ProgramVersionText,
                         "Binaural filter for an outside convolution processor",
                         RoomSetup->AuralisationSetup.SimWavAttenuationIndB,
                         AskAttenuationByDialog(this));
}

// ---- copy, paste and reset ----------------------------------------------------------------------

void TJobListForm::CopyRowActionExecute() {
  if (AuralisationPageShowing()) {
    CopyAuralisationRow();
    return;
  }
  const int32_t JobNo = SelectedJob();
  // A row without a job leaves the earlier copy in place.
  if (JobNo >= 1) JobListJobToCopy = JobNo;
}

void TJobListForm::PasteColumnActionExecute(bool WholeRow) {
  if (AuralisationPageShowing()) {
    PasteAuralisationRow(WholeRow);
    return;
  }
  if (JobList == nullptr || JobListJobToCopy < 1) return;
  CommitEdits();
  const int32_t From = JobListJobToCopy;
  const int Column = JobListAdvStringGrid->currentColumn();
  // The record is copied before anything is set. The selected rows may include the source row
  // itself, and the values to paste must stay the same through the whole loop.
  const TJobRec Source = JobList->Jobs[From];
  bool Ok = true;
  // Unlike on the auralisation page, the paste goes to all selected rows. With the cursor in
  // column 4 and WholeRow false, each of them gets only the multi point switch.
  for (const int Row : SelectedRows()) {
    const int32_t To = JobListAdvStringGrid->JobOfRow(Row);
    if (To < 1) continue;
    // Each field after the first only while the one before it was taken.
    const auto Field = [&](int C, const std::function<bool()>& Set) {
      if (Ok && (WholeRow || Column == C)) Ok = Set();
    };
    Field(1, [&] { return JobList->SetJobDescr(To, Source.JobDescr); });
    Field(2, [&] { return JobList->SetReceiverTowardsNumb(To, Source.ReceiverTowards); });
    Field(3, [&] { return JobList->SetGridOn(To, Source.GridOn); });
    Field(4, [&] { return JobList->SetMultiOn(To, Source.MultiOn); });
    Field(5, [&] { return JobList->SetPointReceiver(To, Source.PointReceiver); });
    FFilling = true;
    FillJobRow(Row, To);
    FFilling = false;
    // The check comes after the row has been filled again, so the row where a setter refused shows
    // what was taken. Rows before it keep their new values, and rows after it are not touched.
    if (!Ok) break;
  }
  ShowJobSources(SelectedJob());
}

void TJobListForm::DeleteActionExecute() {
  if (AuralisationPageShowing()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ResetAuralisationRows();
    // Queued, so that the form is rebuilt only after this command has returned to the event loop,
    // and not while the grid is still in use here.
    QMetaObject::invokeMethod(this, [this] { UpdateJobForm(); }, Qt::QueuedConnection);
    QApplication::restoreOverrideCursor();
    return;
  }
  if (JobList == nullptr) return;
  const std::vector<int> Rows = SelectedRows();
  if (Rows.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (Confirmed("Reset the selected " + std::to_string(Rows.size()) +
                " jobs and erase results?" + "\n\r\n\r" +
                "  some convolutions and mixes may be deleted and reset as a consequence!")) {
    for (const int Row : Rows) {
      const int32_t JobNo = JobListAdvStringGrid->JobOfRow(Row);
      JobList->ResetJob(JobNo);
      // The sources are switched off job by job, but the source list is saved once, after the
      // loop.
      if (SourceList != nullptr) SourceList->DeactivateAllSourcesForJobs(JobNo);
    }
    if (SourceList != nullptr) SourceList->Save();
    JobListAdvStringGrid->clearSelection();
    // The convolutions and mixes are cleaned only when all jobs have been reset, so that one pass
    // sees the final state of the job list.
    if (AuralisationLists != nullptr) AuralisationLists->CleanList();
    JobListAdvStringGrid->setCurrentCell(Rows.front(), std::max(0, JobListAdvStringGrid->currentColumn()));
  }
  QMetaObject::invokeMethod(this, [this] { UpdateJobForm(); }, Qt::QueuedConnection);
  QApplication::restoreOverrideCursor();
}

// ---- sources of jobs ------------------------------------------------------------------------------

void TJobListForm::ToggleAllSourcesONOFFActionExecute() {
  const int Item = ActiveSourcesCheckListBox->currentRow();
  const int32_t JobNo = SelectedJob();
  if (Item < 0 || JobNo < 1 || SourceList == nullptr) return;
  // The sources of a job must not change while it is being calculated, as the result would belong
  // to neither the old nor the new choice.
  if (JobIsRunning(JobNo)) {
    SignalBeep("Job calculation in progress - changes not allowed!");
    return;
  }
  SourceList->ToggleSourceONOFFThisJob(Item, JobNo, true);
  ShowJobSources(JobNo);
  JobListAdvStringGrid->viewport()->update();
  ActiveSourcesCheckListBox->setFocus();
}

void TJobListForm::ToggleSelectedReceiversMenuClick() {
  QListWidgetItem* Focused = ActiveSourcesCheckListBox->currentItem();
  const int32_t JobNo = SelectedJob();
  if (Focused == nullptr || JobNo < 1 || SourceList == nullptr) return;
  if (JobIsRunning(JobNo)) {
    SignalBeep("Job calculation in progress - changes not allowed!");
    return;
  }
  // The focused source decides for all selected ones: they all take the opposite of its state. If
  // it is off, the whole selection ends up on, whatever the others were.
  const bool On = Focused->checkState() != Qt::Checked;
  for (int I = 0; I < ActiveSourcesCheckListBox->count(); ++I)
    if (ActiveSourcesCheckListBox->item(I)->isSelected() && SourceList->IsActive(JobNo, I) != On)
      SourceList->ToggleSourceONOFFThisJob(I, JobNo, false);
  ShowJobSources(JobNo);
  JobListAdvStringGrid->viewport()->update();
  ActiveSourcesCheckListBox->setFocus();
}

void TJobListForm::DeactivateAllSourcesForAllJobsActionExecute() {
  if (SourceList == nullptr ||
      !Confirmed("Deactivate sources for all jobs?\n\r  (all job results will be deleted)"))
    return;
  // The job number 0 stands for all jobs here; other callers pass the number of one job.
  SourceList->DeactivateAllSourcesForJobs(0);
  SourceList->Save();
  ShowJobSources(SelectedJob());
}

void TJobListForm::DeactivateallsourcesforselectedjobClick() {
  if (SourceList == nullptr ||
      !Confirmed("Deactivate all sources for selected Job(s)?\n\r  (all results for job will be deleted)"))
    return;
  for (const int Row : SelectedRows()) {
    SourceList->DeactivateAllSourcesForJobs(JobListAdvStringGrid->JobOfRow(Row));
    SourceList->Save();
  }
  ShowJobSources(SelectedJob());
}

void TJobListForm::CopyFirstActiveSourceDescriptionToJobDescriptionActionExecute() {
  if (SourceList == nullptr || JobList == nullptr ||
      !Confirmed("Assign description of first active source in job to the job description "
                 "field.\n\n (will only do this for jobs where there is only one active source)"))
    return;
  for (int32_t JobNo = 1; JobNo <= MaxJobs; ++JobNo)
    if (SourceList->ActiveSourcesThisJob(JobNo) == 1)
      JobList->SetJobDescr(JobNo,
                           SourceList->GetShortDescriptionString(SourceList->FirstActiveSource(JobNo)));
  JobList->SaveFile();
  UpdateJobForm();
}

// ---- signal links, search and pages ---------------------------------------------------------------

void TJobListForm::RepairBrokenWavLinksToolButtonClick() {
  TAuralisationListsObject* L = AuralisationLists;
  const std::string Root = SetupStrings.DefaultWaveSignalDir;
  if (L == nullptr ||
      !Confirmed("Repair broken wave paths?\r\n  -  Telvo will try to locate the directivity links "
                 "which appears to be broken (marked as red in the source list)\r\n  -  the "
                 "directory " + Root +
                 " and it subdirectories will be searched for the specific file name (with the "
                 "given length an number of channels)" + "\r\n" +
                 "  -  if /when the file is located first time, the directory information will be "
                 "updated to match the one found!" + "\r\n" +
                 "  -  if a filename is used for different wave file in another directory -" +
                 "\r\n" +
                 "  -  there is a small risk of incorrect file linkage - please check that links "
                 "found are correct!"))
    return;
  int Changed = 0;
  for (int32_t ConvNo = 1; ConvNo <= MaxConvolves; ++ConvNo) {
    const std::string Name = L->GetInputSignalFileName(ConvNo);
    // Only broken links are of interest: rows without a signal and those whose file is in its
    // place are passed over.
    if (Name == NoSignalName || Name.empty() || fs::exists(L->InputSignalFullName(ConvNo))) continue;
    // The list holds the name without its extension, so it is added for the search. One file is
    // returned per name; if the test below rejects it, the link stays broken.
    const std::string Found = FindFileInTree(Root, Name + ".wav");
    if (Found.empty()) continue;
    int32_t Channels = 0;
    float Seconds = 0;
    // A file of the same name is taken only when it is the same signal as far as the header tells.
    if (!ReadWaveFileLengthAndChannels(Found, Channels, Seconds) ||
        Seconds != L->ConvolvesArray[ConvNo].SignalLengthInSec ||
        Channels != L->ConvolvesArray[ConvNo].ChannelsAvailable)
      continue;
    // The list stores the directory relative to the signal directory, with forward slashes and one
    // at the end: a file in "a/b" below Root gives "a/b/". A file directly in Root gives ".",
    // which is stored as an empty path.
    std::string Sub = fs::relative(fs::path(Found).parent_path(), Root).generic_string();
    Sub = Sub == "." ? "" : Sub + "/";
    L->SetInputSignalFilePath(ConvNo, Sub);
    ++Changed;
  }
  // Without a change the list is neither saved nor shown again.
  if (Changed == 0) {
    ShowMessageDlg("No broken links were found nor repaired - no changes made to the convolve list!",
                   TMsgDlgType::mtInformation, mbOK);
    return;
  }
  L->SaveFile();
  FillConvolveGrid();
}

void TJobListForm::Search1Click() {
  // The search goes through the job grid only, so its page is brought up before the search bar
  // opens.
  PageControl->setCurrentWidget(JobsTabSheet);
  SearchBar->Open();
}

bool TJobListForm::FindJobRow(const QString& Text, bool Forward, bool FromCurrent) {
  TJobGrid* G = JobListAdvStringGrid;
  const int Rows = G->rowCount();
  if (Text.isEmpty() || Rows == 0) return false;
  const int Start = std::max(0, G->currentRow());
  // Step 0 tests the current row itself, which suits a text still being typed; step 1 goes on to
  // the next match. The last step, Rows, comes back to the starting row, so a match found only
  // there still counts.
  for (int Step = FromCurrent ? 0 : 1; Step <= Rows; ++Step) {
    // Wraps around in both directions. The remainder of a negative number is negative in C++, so
    // Rows is added before the second one: with 10 rows, going back 3 from row 1 gives -2, then 8,
    // which is row 8.
    const int R = ((Forward ? Start + Step : Start - Step) % Rows + Rows) % Rows;
    for (int C = 0; C < G->columnCount(); ++C)
      if (const QTableWidgetItem* I = G->item(R, C);
          I != nullptr && I->text().contains(Text, Qt::CaseInsensitive)) {
        // The cell with the match becomes the current one, and the next search starts from its
        // row. Within a row the leftmost match wins, in both directions.
        G->setCurrentCell(R, C);
        G->scrollToItem(I);
        return true;
      }
  }
  SignalBeep(fmt::format("\"{}\" not found", Text.toStdString()));
  return false;
}

void TJobListForm::ToggleTabsActionExecute() {
  // A hidden auralisation tab cannot be switched to, but the way back from that page to the jobs
  // stays open.
  if (!PageControl->isTabVisible(1) && !AuralisationPageShowing()) return;
  SwitchPage(true);
}

}  // namespace telvo
