/*
 * Counts the runs in progress and keeps the main window's commands in step with them and with the
 * assigned room. PrepareRun closes windows that would disturb the run, switches commands off and
 * records a holder; AfterRun removes the holder, and the end of the last run switches the commands
 * on again. Each counted run also holds one keep-awake request, so a successful PrepareRun needs
 * exactly one AfterRun, unless ResetRunners has dropped the count in between. Commands are
 * switched through Enable, which leaves those marked as not yet available off. Whether a room is
 * assigned decides which commands remain after a run.
 */
#include "shell/RunBracketing.h"

#include <QAction>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// The action is a child of Owner and is deleted with it. A null or empty Hint sets nothing, in
// which case Qt uses the caption for the tool tip; a null Shortcut leaves the action without a
// key.
QAction* MakeAction(QObject* Owner, const char* Name, const char* Caption, const char* Hint,
                    const char* Shortcut = nullptr) {
  auto* A = new QAction(QString::fromUtf8(Caption), Owner);
  A->setObjectName(QString::fromUtf8(Name));
  if (Hint && *Hint) {
    A->setToolTip(QString::fromUtf8(Hint));
    A->setStatusTip(QString::fromUtf8(Hint));
  }
  if (Shortcut) A->setShortcut(QKeySequence(QString::fromUtf8(Shortcut)));
  return A;
}

// Marks the commands that wait for their windows.
constexpr const char* NotYetProperty = "telvoNotYet";

// Switching off works on every action in the list, switching on skips the marked ones. Callers can
// therefore pass whole groups without knowing which commands have no window yet. Null entries are
// passed over.
void Enable(const std::vector<QAction*>& Actions, bool On) {
  for (QAction* A : Actions)
    if (A) A->setEnabled(On && !IsCommandNotYetAvailable(A));
}

// Visibility is independent of the not-yet mark, so a marked command can be shown and still be
// greyed.
void Show(const std::vector<QAction*>& Actions, bool On) {
  for (QAction* A : Actions)
    if (A) A->setVisible(On);
}

// The commands that work on the assigned room: on when a room is assigned, off when it goes.
std::vector<QAction*> RoomCommands(const TMainActions& A) {
  // EnableControls and DisableControls share this list, so a new command that needs a room belongs
  // here to be switched both ways. CopyFilesAction is left out on purpose of use: without a room,
  // copying asks for one by name. SketchupAction is handled apart, as it also depends on a file.
  return {A.CreateArchiveAction,
          A.ImportsettingfromanotherroomMenuItem,
          A.RoomInformationAction,
          A.View3DAction,
          A.View3DSouRecAction,
          A.InvestigateTraceRaysAction,
          A.GlobalEstimateAction,
          A._3DBillardAction,
          A.DefineGridAction,
          A.InvestigateSimulationParametersAction,
          A.MatrixAction,
          A.EstimateSourcePoversAction,
          A.WarpAndOverlapAction,
          A.MaterialAction,
          A.RoomSetupAction,
          A.SourceReceiverListAction,
          A.OpenGlAction,
          A.NotesOnTheRoomAction,
          A.JobListAction,
          A.DeleteCalculationFilesAction,
          A.DeleteCalculationAndResultFilesAction,
          A.DeleteAllFilesAction,
          A.GeneticAlgorithmAction,
          A.TestTransitionOrderAndRaysAction,
          A.DefineReflectorSurfacesAction,
          A.CalculateReflectorCoverageAction,
          A.AuralisationSetupAction};
}

// ---- keep awake ---------------------------------------------------------------------------------

// Holds a systemd-logind inhibitor while its "cat" reads from us: closing the pipe ends cat, and
// with it the inhibitor, without a signal to anyone.
class TInhibitor {
 public:
  void Set(bool On) {
    if (On) {
      // A second request while the process lives changes nothing. FProcess turns null by itself
      // when the process object is deleted, so after a failure the next request starts a new one.
      if (FProcess) return;
      const QString Program = QStandardPaths::findExecutable(QStringLiteral("systemd-inhibit"));
      // Without systemd-inhibit on the path the run goes on, and the machine is simply not kept
      // awake.
      if (Program.isEmpty()) return;
      // The object has no parent and deletes itself. Both signals are needed for that: a process
      // that fails to start emits errorOccurred but not finished.
      FProcess = new QProcess();
      FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      QObject::connect(FProcess.data(), &QProcess::finished, FProcess.data(),
                       &QObject::deleteLater);
      QObject::connect(FProcess.data(), &QProcess::errorOccurred, FProcess.data(),
                       &QObject::deleteLater);
      FProcess->start(Program, {QStringLiteral("--what=idle:sleep"), QStringLiteral("--who=Telvo"),
                                QStringLiteral("--why=A calculation is running"),
                                QStringLiteral("--mode=block"), QStringLiteral("cat")});
    } else if (FProcess) {
      FProcess->closeWriteChannel();
      // Forgotten at once, though the process may take a moment to end. A request that comes in
      // this gap then starts its own inhibitor and does not rely on one that is about to go.
      FProcess = nullptr;
    }
  }

 private:
  QPointer<QProcess> FProcess;
};

// Returned by reference so that SetKeepAwakeHandler can replace it. The statics are built on first
// use; the inhibitor inside the default handler comes into being only when that handler is first
// called.
TKeepAwakeHandler& KeepAwakeHandler() {
  static TKeepAwakeHandler Handler = [](bool On) {
    static TInhibitor Inhibitor;
    Inhibitor.Set(On);
  };
  return Handler;
}

// The number of open requests. The handler hears only of the first and the last: two overlapping
// runs take the count through 1 (on), 2, 1 and 0 (off).
int KeepAwakeRequests = 0;

}  // namespace

// Gives back the former handler so that the caller can restore it; an empty handler switches the
// mechanism off. The new handler is not told of requests that are already open, so exchange it
// while there are none. Otherwise the old one never gets its "off".
TKeepAwakeHandler SetKeepAwakeHandler(TKeepAwakeHandler Handler) {
  TKeepAwakeHandler Previous = std::move(KeepAwakeHandler());
  KeepAwakeHandler() = std::move(Handler);
  return Previous;
}

void RequestKeepAwake() {
  // The count rises even when the handler is empty, so that the matching release still balances.
  if (KeepAwakeRequests++ == 0 && KeepAwakeHandler()) KeepAwakeHandler()(true);
}

void ReleaseKeepAwake() {
  // A release too many is ignored. If the count fell to -1, the next request would not find 0 and
  // would fail to switch keep-awake on.
  if (KeepAwakeRequests == 0) return;
  if (--KeepAwakeRequests == 0 && KeepAwakeHandler()) KeepAwakeHandler()(false);
}

// ---- actions ------------------------------------------------------------------------------------

void TMainActions::Create(QObject* Owner) {
  // Builds the commands and sets their state for a program without a room. Each object name
  // repeats the name of its member, so an action can be looked up by that name. A new shortcut
  // must differ from those in use here, because Qt treats one key on two enabled actions of a
  // window as ambiguous and triggers neither.
  OpenRoomAction = MakeAction(Owner, "OpenRoomAction", "&Open Room", "Open Room", "Ctrl+O");
  OpenAndRepairAction =
      MakeAction(Owner, "OpenAndRepairAction", "Open room in safe mode ", "Open and repair");
  ExitAction = MakeAction(Owner, "ExitAction", "&Exit TELVO", "Shuts down TELVO");
  PrintAction = MakeAction(Owner, "PrintAction", "&Print form",
                           "Prints the selected form (Window) - if its printable");
  CopyFilesAction = MakeAction(Owner, "CopyFilesAction", "&Copy Files", "Copy files");
  CreateArchiveAction = MakeAction(Owner, "CreateArchiveAction", "Create &Archieve",
                                   "Creates a compressed archive of the room into one single file");
  UnzipArchiveAction =
      MakeAction(Owner, "UnzipArchiveAction", "&Unzip Archive", "Unzip compressed room");
  DeleteCalculationFilesAction =
      MakeAction(Owner, "DeleteCalculationFilesAction", "Delete Calclation Files",
                 "Removes file used for speeding up calculation");
  DeleteCalculationAndResultFilesAction =
      MakeAction(Owner, "DeleteCalculationAndResultFilesAction",
                 "Delete calculation and result files", "Minimizes the room");
  DeleteAllFilesAction =
      MakeAction(Owner, "DeleteAllFilesAction", "All files", "Removes the room completely");
  ImportDXFFileAction = MakeAction(Owner, "ImportDXFFileAction", "Import &DXF file",
                                   "Creates and loads a room from Drawing eXchange Format file");
  OpenEditorAction =
      MakeAction(Owner, "OpenEditorAction", "Open Notewell", "Open the Telvo editor ");
  TelvoInstanceAction = MakeAction(Owner, "TelvoInstanceAction", "Create yet an instance of Telvo",
                                   "create yet an instance of Telvo");
  SketchupAction =
      MakeAction(Owner, "SketchupAction", "Open room in Sketchup", "Open room in Sketchup");

  WarpAndOverlapAction = MakeAction(Owner, "WarpAndOverlapAction", "3D Geometry debugger",
                                    "3D Geometry debugger", "Ctrl+Shift+W");
  SourceReceiverListAction = MakeAction(Owner, "SourceReceiverListAction", "&Source Receiver List",
                                        "Source Receiver List", "Ctrl+Shift+S");
  MaterialAction =
      MakeAction(Owner, "MaterialAction", "&Material List", "Material List", "Ctrl+Shift+M");
  RoomSetupAction =
      MakeAction(Owner, "RoomSetupAction", "Room setup", "Room Setup", "Ctrl+Shift+P");
  DefineGridAction =
      MakeAction(Owner, "DefineGridAction", "Define &grid", "Define grid", "Ctrl+Shift+G");
  DefineReflectorSurfacesAction =
      MakeAction(Owner, "DefineReflectorSurfacesAction", "De&fine reflector surfaces",
                 "Define reflector surfaces", "Ctrl+Shift+F");
  NotesOnTheRoomAction = MakeAction(Owner, "NotesOnTheRoomAction", "&Notes on the room",
                                    "Notes on the room", "Ctrl+Shift+N");
  CalculateReflectorCoverageAction =
      MakeAction(Owner, "CalculateReflectorCoverageAction", "3D Reflector coverage",
                 "3D Reflector coverage", "Ctrl+Shift+C");
  GlobalEstimateAction = MakeAction(Owner, "GlobalEstimateAction", "&Global estimate",
                                    "Global Estimate", "Ctrl+Shift+E");
  JobListAction = MakeAction(Owner, "JobListAction", "&Job list", "Job list", "Ctrl+Shift+J");
  View3DAction = MakeAction(Owner, "View3DAction", "&3D View", "3D View", "Ctrl+Shift+3");
  View3DSouRecAction = MakeAction(Owner, "View3DSouRecAction", "3D Source Receiver &View",
                                  "3D Source Receiver View", "Ctrl+Shift+V");
  InvestigateTraceRaysAction =
      MakeAction(Owner, "InvestigateTraceRaysAction", "&3D Investigate Rays", "3D Investigate Rays",
                 "Ctrl+Shift+I");
  RoomInformationAction = MakeAction(Owner, "RoomInformationAction", "&Room Information",
                                     "Room Information", "Ctrl+Shift+R");
  OpenGlAction = MakeAction(Owner, "OpenGlAction", "3D OpenGL", "3D OpenGL ", "Ctrl+Shift+O");
  _3DBillardAction =
      MakeAction(Owner, "_3DBillardAction", "3D_Billard", "3DBillard", "Ctrl+Shift+B");
  AuralisationSetupAction = MakeAction(Owner, "AuralisationSetupAction", "&Auralisation setup",
                                       "Auralisation setup", "Ctrl+Shift+A");
  SetGraphicsOptionsAction = MakeAction(Owner, "SetGraphicsOptionsAction", "Set graphics options",
                                        "Set graphic exchange options", "Ctrl+Shift+H");
  AddAnimatedGIFImageAction =
      MakeAction(Owner, "AddAnimatedGIFImageAction", "Add frame to current GIF animation",
                 "Add frame to current animated GIF", "Ctrl+Shift+Ins");
  SaveGIFAnimationAndBeginANewAction = MakeAction(
      Owner, "SaveGIFAnimationAndBeginANewAction", "Insert new GIF film (Save GIF /begin new)",
      "Insert new GIF film (Save current GIF animation and start a new one)", "Ctrl+Shift+End");
  GIFSequenceAction = MakeAction(Owner, "GIFSequenceAction", "Add GIF Sequence",
                                 "Add sequence of frames to GIF animation", "Ctrl+Shift+Return");
  OpenGifEditAction =
      MakeAction(Owner, "OpenGifEditAction", "Open GIF editor", "Open Telvo GIF workshop");
  MatrixAction =
      MakeAction(Owner, "MatrixAction", "3DMatrix", "3DMatrix - source to source ", "Ctrl+Shift+X");
  DefineRoomAcousticsParametersAction =
      MakeAction(Owner, "DefineRoomAcousticsParametersAction", "Room acoustic parameter list",
                 "Room acoustic parameter list", "Ctrl+Shift+T");
  UpdateInfoAction = MakeAction(Owner, "UpdateInfoAction", "Service update or upgrade available",
                                "Service update or upgrade available");
  LoadImpulseResponseAction =
      MakeAction(Owner, "LoadImpulseResponseAction", "Load impulse response",
                 "load impulse response", "Ctrl+Shift+L");
  MeasureIRSweepAction = MakeAction(Owner, "MeasureIRSweepAction", "Measure IR (sinusoidal sweep)",
                                    "Measure impulse response (Sine sweep)", "Ctrl+Shift+D");
  GeneticAlgorithmAction = MakeAction(Owner, "GeneticAlgorithmAction", "& Genetic Algorithm",
                                      "Genetic material optimizer", "Ctrl+Shift+Q");
  TestTransitionOrderAndRaysAction =
      MakeAction(Owner, "TestTransitionOrderAndRaysAction", "Test transition order and rays", "");
  EstimateSourcePoversAction =
      MakeAction(Owner, "EstimateSourcePoversAction", "Estimate source power",
                 "Estimate source power", "Ctrl+Shift+Z");
  VideoTutorialsAction = MakeAction(Owner, "VideoTutorialsAction", "Video tutorials",
                                    "Video tutorials", "Ctrl+Shift+F1");
  ArrangeRightAction = MakeAction(Owner, "ArrangeRightAction", "", "Toggle Right /Full");
  CaptureMDIContentsAction = MakeAction(Owner, "CaptureMDIContentsAction",
                                        "Capture window contents", "", "Ctrl+Shift+Alt+M");
  QuickStartGuideAction =
      MakeAction(Owner, "QuickStartGuideAction", "Quick start guide", "", "Ctrl+F1");
  // The menu shows this one as the manual.
  PaperManualAction = MakeAction(Owner, "PaperManualAction", "Quick start guide", "", "Shift+F1");
  QuickReferenceCardAction = MakeAction(Owner, "QuickReferenceCardAction",
                                        "Quick reference card (Common shortcuts etc.)", "", "F2");

  ImportsettingfromanotherroomMenuItem = MakeAction(Owner, "ImportsettingfromanotherroomMenuItem",
                                                    "Import settings from another room", "");
  InvestigateSimulationParametersAction = MakeAction(Owner, "InvestigateSimulationParametersAction",
                                                     "Investigation of simulation parameters", "");
  SinglePointResultsMenuItem =
      MakeAction(Owner, "SinglePointResultsMenuItem", "Single Point /Auralisation Results", "");
  Gridresults1MenuItem = MakeAction(Owner, "Gridresults1MenuItem", "Grid results", "");
  MultiresultsMenuItem = MakeAction(Owner, "MultiresultsMenuItem", "Multi results", "");
  QuickGlobalEstimateresultsMenuItem =
      MakeAction(Owner, "QuickGlobalEstimateresultsMenuItem", "Quick /Global Estimate results", "");
  Showwavefiles1 = MakeAction(Owner, "Showwavefiles1", "Show wave files", "");
  BugWindow = MakeAction(Owner, "BugWindow", "Bug Window", "", "Ctrl+Shift+U");

  // As the form starts: these wait for a room, a run's end or a file beside the program.
  Enable({SketchupAction, TestTransitionOrderAndRaysAction, UpdateInfoAction, Showwavefiles1},
         false);
  // Disabled and hidden are separate states. TestTransitionOrderAndRaysAction starts greyed but
  // visible, BugWindow hidden but not greyed.
  Show({SketchupAction, UpdateInfoAction, Showwavefiles1, BugWindow}, false);
}

// An action that was never marked has no such property; Qt then returns an invalid value, which
// reads as false. Null is answered with false too.
bool IsCommandNotYetAvailable(const QAction* Action) {
  return Action && Action->property(NotYetProperty).toBool();
}

// The mark is what keeps the command off later, since Enable looks at it each time; disabling
// alone would last only until the next Enable with On set. Action must not be null.
void MarkCommandNotYetAvailable(QAction* Action) {
  Action->setProperty(NotYetProperty, true);
  Action->setEnabled(false);
}

// ---- windows ------------------------------------------------------------------------------------

bool IsWindowOfClass(const QWidget* Window, const char* ClassName) {
  if (!Window) return false;
  // Qt compares with the full class name, namespace included, and also accepts base classes.
  // Callers pass the bare name. A misspelled name causes no error and just never matches, so the
  // strings have to follow any renaming of a window class.
  return Window->inherits((std::string("telvo::") + ClassName).c_str());
}

// True when the window is gone or no longer visible, and for a null Child. Closing may delete the
// window, either at once or while the pending messages are handled, so after close() only Guard
// may be asked, not Child.
bool CloseChildWindow(QMdiSubWindow* Child) {
  if (!Child) return true;
  QPointer<QMdiSubWindow> Guard(Child);
  const bool Closed = Child->close();
  ProcessPendingMessages();
  return Closed || !Guard || !Guard->isVisible();
}

// ---- TRunBracketing -----------------------------------------------------------------------------

TRunBracketing::TRunBracketing(QMdiArea* Area, TMainActions& Actions, QObject* Parent)
    : QObject(Parent), FArea(Area), FActions(Actions) {}

// Closes the editors whose contents the run depends on, except the one that belongs to the run
// itself. With preprunMaterial, for example, the material window stays while the source list and
// the room setup close.
void TRunBracketing::CloseConflictingWindows(TPrepRun K) {
  using enum TPrepRun;
  // Guarded before the first close: closing one window may delete others at once (a window's
  // companion views close with it).
  std::vector<QPointer<QMdiSubWindow>> Children;
  for (QMdiSubWindow* Sub : FArea->subWindowList()) Children.emplace_back(Sub);
  for (auto It = Children.rbegin(); It != Children.rend(); ++It) {
    QMdiSubWindow* Child = *It;
    // Null here means that an earlier close in this loop took the window with it.
    if (!Child) continue;
    const QWidget* W = Child->widget();
    const auto Is = [W](const char* Name) { return IsWindowOfClass(W, Name); };
    const bool Genetics = Is("TTestGeneticMaterialsMultipleJobsForm");
    const bool TestRays = Is("TTestRaysAndTransitionOrderMultipleJobsForm");
    const bool Jobs = Is("TJobListForm");
    // Read by row: the first three windows stay for their own kind of run, the next four close for
    // every kind, and the rest keep the multiple-job windows apart. With PrepRunJobs the genetics
    // and test-ray windows close and the job list stays. A subwindow without a widget matches
    // nothing and is left open.
    const bool Close = (Is("TSourceListDlg") && K != preprunSourcesReceivers) ||
                       (Is("TMaterialForm") && K != preprunMaterial) ||
                       (Is("TRoomSetupTabbedNotebookDlg") && K != prepRunRoomSetup) ||
                       Is("TDefineGridForm") || Is("TDefineReflectorsForm") ||
                       Is("TRoomAcousticsParametersForm") || Is("TAuralisationSetupForm") ||
                       (K == prepEstimateSourcePowers && (Genetics || TestRays || Jobs)) ||
                       (K != prepEstimateSourcePowers && Is("TSourcePowerEstimateForm")) ||
                       (K == PrepRunJobs && (Genetics || TestRays)) ||
                       (K == preprunTestRays && (Genetics || Jobs)) ||
                       (K == preprunGenetics && (TestRays || Jobs));
    // A window that refuses stays open; the run starts anyway.
    if (Close) CloseChildWindow(Child);
  }
}

// Opens a run: True means it is counted and must be ended with AfterRun, False that nothing is
// counted. Holder identifies the run for that later call and may be null.
bool TRunBracketing::PrepareRun(TPrepRun K, TRunHolderRef Holder) {
  using enum TPrepRun;
  // Requested before the checks, so a refusal below has to release it again. For a counted run the
  // release comes from AfterRun or ResetRunners.
  RequestKeepAwake();
  // Such a run leaves windows and commands alone, but it still delays the return of the commands
  // when it outlasts a run of the room.
  if (K == PrepRunNotARoom) {
    // Nothing of the room is touched, but the run is counted like every other.
    ++FNumberOfRunners;
    FHolders.push_back(std::move(Holder));
    return true;
  }
  CloseConflictingWindows(K);
  // A copy reads files and needs no materials. For the other kinds, missing room data counts as
  // missing materials. The windows closed above stay closed after a refusal.
  if (K != prepCopyRoom && !(RoomData && RoomData->AllWallsHaveMaterials)) {
    ShowMessageDlg("Materials not assigned to all surfaces!", TMsgDlgType::mtError, mbOK);
    ReleaseKeepAwake();
    return false;
  }
  const TMainActions& A = FActions;
  // A run started for the materials keeps the material command on, in line with its window staying
  // open above.
  if (K != preprunMaterial) Enable({A.MaterialAction}, false);
  // Whatever is switched off here must also stand in RestoreCommandsAfterRuns, or it would remain
  // off after the run until a room is assigned.
  Enable(
      {A.RoomSetupAction, A.SourceReceiverListAction, A.DefineGridAction,
       A.DefineReflectorSurfacesAction, A.AuralisationSetupAction,
       A.DefineRoomAcousticsParametersAction, A.CopyFilesAction, A.CreateArchiveAction,
       A.UnzipArchiveAction, A.DeleteCalculationFilesAction,
       A.DeleteCalculationAndResultFilesAction, A.DeleteAllFilesAction, A.MatrixAction,
       A.GeneticAlgorithmAction, A.EstimateSourcePoversAction, A.TestTransitionOrderAndRaysAction},
      false);
  // These three kinds close the job list window, so its command goes off as well. Other kinds
  // leave it as it is: if an earlier run switched it off, it stays off until the last run ends.
  if (K == preprunGenetics || K == preprunTestRays || K == prepEstimateSourcePowers)
    Enable({A.JobListAction}, false);
  ++FNumberOfRunners;
  FHolders.push_back(std::move(Holder));
  return true;
}

namespace {

// The order of the tests protects the call: Idle is asked only if there is a holder, its window
// exists and a function has been set. In any other case the run counts as busy.
bool HolderIsIdle(const TRunHolderRef& H) { return H && H->Window && H->Idle && H->Idle(); }

}  // namespace

// Counted runs less the idle ones: three runs with one idle window give 2. A run without a holder
// cannot show that it is idle and counts as busy.
int TRunBracketing::GetnumberOfBusyRunners() const {
  int Idle = 0;
  for (const TRunHolderRef& H : FHolders) Idle += HolderIsIdle(H);
  return std::max(0, FNumberOfRunners - Idle);
}

std::vector<std::string> TRunBracketing::BusyRunWindowCaptions() const {
  std::vector<std::string> Captions;
  for (const TRunHolderRef& H : FHolders) {
    if (!H || !H->Window || HolderIsIdle(H)) continue;
    std::string Caption = H->Window->windowTitle().toStdString();
    // Several runs may share one window or one title; each title is listed once, in the order the
    // runs were started.
    if (Caption.empty() || std::find(Captions.begin(), Captions.end(), Caption) != Captions.end())
      continue;
    Captions.push_back(std::move(Caption));
  }
  return Captions;
}

// What the end of the last run gives back: the commands that runs switch off.
void TRunBracketing::RestoreCommandsAfterRuns() {
  // Switches on more than any single run switches off, since runs of different kinds may have
  // overlapped. Commands marked as not yet available stay off through Enable.
  const TMainActions& A = FActions;
  Enable({A.JobListAction, A.MatrixAction, A.EstimateSourcePoversAction, A.GlobalEstimateAction,
          A.MaterialAction, A.RoomSetupAction, A.SourceReceiverListAction, A.DefineGridAction,
          A.GeneticAlgorithmAction, A.TestTransitionOrderAndRaysAction,
          A.DefineReflectorSurfacesAction, A.AuralisationSetupAction,
          A.DefineRoomAcousticsParametersAction, A.CopyFilesAction, A.CreateArchiveAction,
          A.UnzipArchiveAction, A.DeleteCalculationFilesAction,
          A.DeleteCalculationAndResultFilesAction, A.DeleteAllFilesAction},
         true);
  Show({A.GeneticAlgorithmAction}, true);
  // A run without a room (an audio batch) must not leave the room commands on.
  if (!RoomAssigned) DisableControls();
  LastNoRunStartTime = std::chrono::system_clock::now();
}

// Adds the titles of the busy windows to a refusal text, placed before its closing help line. With
// no titles to name, Text comes back unchanged.
std::string TRunBracketing::NamingBusyRunWindows(const std::string& Text) const {
  const std::vector<std::string> Windows = BusyRunWindowCaptions();
  if (Windows.empty()) return Text;
  std::string Named = "\r\n  Running in:";
  for (const std::string& Caption : Windows) Named += "\r\n    \"" + Caption + "\"";
  // Has to match the end of the message character by character, line break and blanks included, as
  // ActiveProcessesText does. A text without this line gets the names at its end.
  const std::string Hint = "\r\n    (Press F1 for help!)";
  const size_t At = Text.rfind(Hint);
  return At == std::string::npos ? Text + Named : Text.substr(0, At) + Named + Text.substr(At);
}

void TRunBracketing::AfterRun(const TRunHolderRef& Holder) {
  // The end of a run that ResetRunners has already dropped arrives here. Returning early keeps the
  // count from going negative and avoids releasing a keep-awake request that belongs to nobody.
  if (FNumberOfRunners <= 0) {
    SendTextToMainForm("AfterRun called without a run");
    return;
  }
  // The holder's own entry, else one without a holder, else the latest.
  auto It = std::find(FHolders.begin(), FHolders.end(), Holder);
  // The fallbacks make sure that one entry goes for each run that ends, as long as there are any,
  // so the list does not outgrow the count. A null Holder finds an entry without a holder in the
  // first search already.
  if (It == FHolders.end()) It = std::find(FHolders.begin(), FHolders.end(), nullptr);
  if (It == FHolders.end() && !FHolders.empty()) It = std::prev(FHolders.end());
  if (It != FHolders.end()) FHolders.erase(It);
  // Only the last run gives the commands back. With two runs counted, the first end finds 2 and
  // leaves them off; the second finds 1 and restores them before the count drops to 0.
  if (FNumberOfRunners == 1) RestoreCommandsAfterRuns();
  --FNumberOfRunners;
  ReleaseKeepAwake();
  if (AdjustToolBarWidth) AdjustToolBarWidth();
}

// Drops all counted runs when a room is assigned, whether or not their ends have arrived. With
// nothing counted it only empties the holder list.
void TRunBracketing::ResetRunners() {
  if (FNumberOfRunners > 0) {
    SendTextToMainForm("A room was assigned while " + std::to_string(FNumberOfRunners) +
                       " run(s) were counted");
    // The runs' own ends will find nothing counted, so their commands come back here.
    RestoreCommandsAfterRuns();
  }
  // Step by step instead of a plain reset to 0, because each counted run holds a keep-awake
  // request of its own that has to be released.
  while (FNumberOfRunners > 0) {
    --FNumberOfRunners;
    ReleaseKeepAwake();
  }
  FHolders.clear();
}

// Puts the commands into the state for an assigned room. The run count is not looked at, so a call
// in the middle of a run would bring back commands that PrepareRun had switched off.
void TRunBracketing::EnableControls() {
  const TMainActions& A = FActions;
  // Not yet: a test that some program opens SketchUp models (the desktop's file associations);
  // the model beside the room is enough to offer the command.
  const bool Sketchup = FileOfKindExists(TFiles::Skp, 0);
  Enable({A.SketchupAction}, Sketchup);
  Show({A.SketchupAction}, Sketchup);
  Show({A.DefineReflectorSurfacesAction, A.CalculateReflectorCoverageAction,
        A.AuralisationSetupAction, A.SinglePointResultsMenuItem},
       true);
  Enable({A.SinglePointResultsMenuItem}, true);
  Enable(RoomCommands(A), true);
  Show({A.Gridresults1MenuItem, A.MultiresultsMenuItem, A.QuickGlobalEstimateresultsMenuItem},
       true);
  Show({A.Showwavefiles1}, false);
  if (AdjustToolBarWidth) AdjustToolBarWidth();
}

// Switches on the two view commands alone, without the rest of the room commands. The 3-D view
// does not depend on WallsRead, while the OpenGL view is on only if it is true.
void TRunBracketing::EnableViewCommands(bool WallsRead) {
  Enable({FActions.View3DAction}, true);
  Enable({FActions.OpenGlAction}, WallsRead);
  if (AdjustToolBarWidth) AdjustToolBarWidth();
}

// Puts the commands into the state without a room; it sets fixed states, so calling it twice does
// no harm. It is not the exact reverse of EnableControls: the reflector and auralisation commands
// are greyed here but stay visible, while the result menus disappear.
void TRunBracketing::DisableControls() {
  const TMainActions& A = FActions;
  Enable({A.SketchupAction}, false);
  Show({A.SketchupAction}, false);
  Enable(RoomCommands(A), false);
  Show({A.Gridresults1MenuItem, A.MultiresultsMenuItem, A.SinglePointResultsMenuItem,
        A.QuickGlobalEstimateresultsMenuItem},
       false);
  if (AdjustToolBarWidth) AdjustToolBarWidth();
}

}  // namespace telvo
