#pragma once
// The main window's commands that depend on the room, and the bracketing of every long run.
// The room commands are switched on when a room is assigned and off when it goes. Every run of
// any subsystem (calculations, measurements, copies, batch jobs) is bracketed by PrepareRun and
// AfterRun: PrepareRun keeps the computer awake, closes the tool windows whose data the run reads
// or writes, refuses a room whose surfaces lack materials, switches off the commands that could
// change the room and counts the run; AfterRun undoes it when the last run ends. The open and
// hand-over commands refuse to replace the room while runs are counted.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMdiArea;
class QMdiSubWindow;

namespace telvo {

// The kinds of run, in this order.
enum class TPrepRun : uint8_t {
  prepRunOther,
  preprunMaterial,
  preprunSourcesReceivers,
  PrepRunJobs,
  preprunGenetics,
  preprunTestRays,
  prepEstimateSourcePowers,
  prepCopyRoom,
  PrepRunNotARoom,
  prepRunRoomSetup
};

// The main window's actions and the menu items that the room and the runs switch, with the
// captions, hints and short-cuts of the main menu. Owned by the QObject passed to Create.
struct TMainActions {
  // Files
  QAction* OpenRoomAction = nullptr;
  QAction* OpenAndRepairAction = nullptr;
  QAction* ExitAction = nullptr;
  QAction* PrintAction = nullptr;
  QAction* CopyFilesAction = nullptr;
  QAction* CreateArchiveAction = nullptr;
  QAction* UnzipArchiveAction = nullptr;
  QAction* DeleteCalculationFilesAction = nullptr;
  QAction* DeleteCalculationAndResultFilesAction = nullptr;
  QAction* DeleteAllFilesAction = nullptr;
  QAction* ImportDXFFileAction = nullptr;
  QAction* OpenEditorAction = nullptr;
  QAction* TelvoInstanceAction = nullptr;
  QAction* SketchupAction = nullptr;
  // Tools
  QAction* WarpAndOverlapAction = nullptr;
  QAction* SourceReceiverListAction = nullptr;
  QAction* MaterialAction = nullptr;
  QAction* RoomSetupAction = nullptr;
  QAction* DefineGridAction = nullptr;
  QAction* DefineReflectorSurfacesAction = nullptr;
  QAction* NotesOnTheRoomAction = nullptr;
  QAction* CalculateReflectorCoverageAction = nullptr;
  QAction* GlobalEstimateAction = nullptr;
  QAction* JobListAction = nullptr;
  QAction* View3DAction = nullptr;
  QAction* View3DSouRecAction = nullptr;
  QAction* InvestigateTraceRaysAction = nullptr;
  QAction* RoomInformationAction = nullptr;
  QAction* OpenGlAction = nullptr;
  QAction* _3DBillardAction = nullptr;
  QAction* AuralisationSetupAction = nullptr;
  QAction* SetGraphicsOptionsAction = nullptr;
  QAction* AddAnimatedGIFImageAction = nullptr;
  QAction* SaveGIFAnimationAndBeginANewAction = nullptr;
  QAction* GIFSequenceAction = nullptr;
  QAction* OpenGifEditAction = nullptr;
  QAction* MatrixAction = nullptr;
  QAction* DefineRoomAcousticsParametersAction = nullptr;
  QAction* UpdateInfoAction = nullptr;
  QAction* LoadImpulseResponseAction = nullptr;
  QAction* MeasureIRSweepAction = nullptr;
  QAction* GeneticAlgorithmAction = nullptr;
  QAction* TestTransitionOrderAndRaysAction = nullptr;
  QAction* EstimateSourcePoversAction = nullptr;
  QAction* VideoTutorialsAction = nullptr;
  QAction* ArrangeRightAction = nullptr;  // run only where a caller executes it
  QAction* CaptureMDIContentsAction = nullptr;
  // Help
  QAction* QuickStartGuideAction = nullptr;
  QAction* PaperManualAction = nullptr;
  QAction* QuickReferenceCardAction = nullptr;
  // Menu items switched with the room
  QAction* ImportsettingfromanotherroomMenuItem = nullptr;
  QAction* InvestigateSimulationParametersAction = nullptr;  // the Tools menu's item
  QAction* SinglePointResultsMenuItem = nullptr;
  QAction* Gridresults1MenuItem = nullptr;
  QAction* MultiresultsMenuItem = nullptr;
  QAction* QuickGlobalEstimateresultsMenuItem = nullptr;
  QAction* Showwavefiles1 = nullptr;
  QAction* BugWindow = nullptr;

  // Makes every action above, owned by Owner, in the state the main window starts with.
  void Create(QObject* Owner);
};

// A command whose window or program does not exist yet: it stays off whatever the room and the
// runs do, so that nothing offers a command that would do nothing. The main window marks them
// where it connects the commands to their handlers.
bool IsCommandNotYetAvailable(const QAction* Action);
void MarkCommandNotYetAvailable(QAction* Action);

// Asks the system to stay awake while runs go (Request) and lets it sleep again (Release); the
// requests are counted and only the first and the last one reach the system. The default asks
// systemd-logind through "systemd-inhibit" when that program is there; tests install their own.
using TKeepAwakeHandler = std::function<void(bool StayAwake)>;
TKeepAwakeHandler SetKeepAwakeHandler(TKeepAwakeHandler Handler);
void RequestKeepAwake();
void ReleaseKeepAwake();

// The class of a tool window: the name of its class in namespace telvo ("TMaterialForm").
bool IsWindowOfClass(const QWidget* Window, const char* ClassName);
// Sends the child's window a close request and processes pending events; False when it refused.
bool CloseChildWindow(QMdiSubWindow* Child);

// Who holds a counted run: its window (set once the window exists), named by its caption where
// the user is told which tasks run, and, for a window that holds its run from its opening to its
// closing, whether it is only waiting for the user.
struct TRunHolder {
  QPointer<QWidget> Window;
  std::function<bool()> Idle;
};
using TRunHolderRef = std::shared_ptr<TRunHolder>;

class TRunBracketing : public QObject {
  Q_OBJECT

 public:
  TRunBracketing(QMdiArea* Area, TMainActions& Actions, QObject* Parent = nullptr);

  // True when the run may start; the caller then runs and calls AfterRun once at the end.
  // False: the caller neither runs nor calls AfterRun. Every run kind is counted, also
  // PrepRunNotARoom (which closes and switches off nothing), so that AfterRun stays balanced.
  // Holder, when given, names the run's window.
  bool PrepareRun(TPrepRun K, TRunHolderRef Holder = nullptr);
  // Ends one run (of Holder, when given); the last one switches the commands back on (those that
  // need a room only while one is assigned). An AfterRun without a run is noted in the bug
  // window and ignored.
  void AfterRun(const TRunHolderRef& Holder = nullptr);
  int GetnumberOfRunners() const { return FNumberOfRunners; }
  // The counted runs that are at work: all but those whose window waits for the user.
  int GetnumberOfBusyRunners() const;
  // The captions of the windows of those runs, each once, in the order the runs began.
  std::vector<std::string> BusyRunWindowCaptions() const;
  // Text, a message that runs keep something from being done, with those captions named before
  // its last line (the help hint).
  std::string NamingBusyRunWindows(const std::string& Text) const;
  // Room assignment starts the count afresh.
  void ResetRunners();

  // The room commands on (a room is assigned) and off.
  void EnableControls();
  void DisableControls();
  // The 3-D view command on, and the OpenGL command with it when walls were read: a room whose
  // geometry failed to read can be looked at as far as it was read.
  void EnableViewCommands(bool WallsRead);

  // The moment the last run ended.
  std::chrono::system_clock::time_point LastNoRunStartTime{};
  // Lays the tool bar out after commands appeared or went.
  std::function<void()> AdjustToolBarWidth;

 private:
  void RestoreCommandsAfterRuns();
  void CloseConflictingWindows(TPrepRun K);

  QMdiArea* FArea;
  TMainActions& FActions;
  int FNumberOfRunners = 0;
  // One entry per counted run (nullptr: a run without a holder).
  std::vector<TRunHolderRef> FHolders;
};

}  // namespace telvo
