#pragma once
// The main window of Telvo: the multi-document parent from which every tool window is opened and
// every run is bracketed. It owns the room's open and assignment (shell/RoomAssignment.h, which
// reaches the window only through TRoomWindowHost), the command enabling and run count
// (shell/RunBracketing.h), the recent files, the bug window, the status caption that long
// operations name their stages in, and the painted background of the document area. Window
// messages of other windows reach it as queued signals.

#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/FileHelpers.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "shell/RoomAssignment.h"
#include "shell/RunBracketing.h"

class QLabel;
class QMenu;
class QPainter;
class QPixmap;
class QTimer;
class QToolBar;

namespace telvo {

class TBugWindowHost;
class TDxfParamsForm;
class TGifFilm;
struct TUpdateControl;
class TMRUFiles;
class TSourcePowerEstimateForm;
class TViewList;
struct TRoomData;

// The document area: a gradient from white at the top to (96, 153, 209) at the bottom in 256
// bands, the logo "TelvoLogo_r096g153b209.bmp" of the program folder (when it is there) in the
// lower left corner and the bottom strip in the gradient's last colour.
class TMDIClient : public QMdiArea {
  Q_OBJECT

 public:
  explicit TMDIClient(QWidget* Parent = nullptr);
  ~TMDIClient() override;

  // Paints the background of a client area Width x Height.
  void PaintBackground(QPainter& Painter, int Width, int Height) const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  mutable bool FLogoLoaded = false;
  mutable std::unique_ptr<QPixmap> FLogo;
};

// The notice file and the markers in the common data folder.
std::string NoticeFileName();         // "/MenusEx2.ujx"
std::string VersionMarkerFileName();  // "/TELVO.Version" + the version with three decimals
std::string WelcomeMarkerFileName();  // "/WelcomeDialogShownOnce.txt"

// Where the notice file is fetched from: the update server's address, a setting of the update
// check. Empty (the default): nothing is fetched and the notice file is used as it is.
void SetNoticeFileAddress(const std::string& Url);
const std::string& NoticeFileAddress();

class TMainForm : public QMainWindow, public TRoomWindowHost {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;

  // The caption: a non-empty text as it is; empty, the room caption. The application title
  // follows it.
  void Status(const std::string& WhatsGoingOnStr) override;
  // The caption of the room in memory (or of no room).
  std::string RoomCaption() const;

  // The room hand-over receiver: opens RoomFile (a room file or archive that exists) and comes to
  // the front; an empty name only brings the window to the front.
  void ToFront(const std::string& RoomFile);

  // First activation (the notice, the welcome, the default filters) and every later activation
  // (the update check, once). The first activation waits until the window is on the screen, so
  // that its messages and the seconds of writing the default HRTF sets (shown in a progress
  // window) happen in front of the program, not of an empty screen.
  void FormActivate();

  // Runs and commands.
  bool PrepareRun(TPrepRun K) { return Runs->PrepareRun(K); }
  void AfterRun() { Runs->AfterRun(); }
  int GetnumberOfRunners() const { return Runs->GetnumberOfRunners(); }
  void EnableControls() { Runs->EnableControls(); }
  void DisableControls() { Runs->DisableControls(); }

  // The room.
  void OpenRoomClick(TOpenRoomSender Sender) { Rooms->OpenRoomClick(Sender); }
  void MRUFilesClick(const std::string& AFileName) { Rooms->MRUFilesClick(AFileName); }
  bool AssignRoom(bool ForceTableRebuild, bool ShowRoom) {
    return Rooms->AssignRoom(ForceTableRebuild, ShowRoom);
  }
  bool DeAssignRoom() { return Rooms->DeAssignRoom(); }

  // The help commands: the Quick Start Guide (Ctrl+F1) and the manual (Shift+F1).
  void Quickstartguide1Click();
  void Viewmanual1Click();
  // The quick reference card (F2); "Help - introduction": the Quick Start Guide, as no help file
  // ships; context help (F1): the active child's own help, else the introduction.
  void QuickReferenceCardActionExecute();
  void ContentsClick();
  void ContextHelp1Click();

  // The window arrangement: the children one above the other (horizontal) or side by side; the
  // tool bar hidden while "Hide toolbar" is checked; the main window toggled between the right
  // half of the screen and the whole screen.
  void TileChildren(bool Horizontal);
  void Fullscreen1Click();
  void ArrangeRightActionExecute();
  // Another instance of the program, not waited for; a failed start is not reported.
  void TelvoInstanceActionExecute();
  // The active child prints itself.
  void Printform1Click();

  // The room's files: calculation and result files of the kinds (asked first, as the source
  // list asks), the wave results of the auralisation, and the whole room.
  void EraseCalculationAndResultFiles(const SetOfTFiles& Kinds);
  void Wavefiles1Click();
  void Allfiles1Click();
  // Rewrites the room's ".Par" file as flat, plain statements and renumbers the room's lists to
  // match; Asking: the user confirms first (the menu item asks, the CAD import does not).
  void NormalizeFflesForImportIintoSketchupClick(bool Asking);
  // The job-list windows read their files again.
  void UpDateJobForm();

  // The source-to-source matrix ("3DMatrix", shell/MatrixCommands.cpp): a stored matrix is shown
  // at once; else the point sources are checked, those without ray files traced, and the matrix
  // calculated, whose end opens the matrix view. The source-power estimation window: one, raised
  // when open.
  void MatrixToolButtonClick();
  void SourcePowersEstimateButtonClick();
  // A source-power window with the main window's run bracket, not yet shown.
  TSourcePowerEstimateForm* NewSourcePowerEstimateForm();

  // Geometry in and out (shell/GeometryCommands.cpp): a drawing or mesh becomes a new room
  // (FromMenu: the open dialog asks; otherwise OpenDXFDialogFileName names the drawing); the
  // room is exported as a CAD or GEO text, a DXF drawing or a VRML world; files dropped on the
  // window are opened by kind.
  void ImportDXFfiles1Click(bool FromMenu);
  void ExportTelvoroomtoCADformatCATTformat1Click();
  void ExportTelvoroomtoGEOgeometryformatCATTformat1Click();
  void ExportTelvoRoomToDXFFileClick();
  void ExporttoVRMLfile1Click();
  void DropFiles(const std::vector<std::string>& Files);
  std::string OpenDXFDialogFileName;
  std::string SaveDXFAsSurDialogInitialDir;
  // Runs the CAD import dialog (modally; tests replace it) and returns its result.
  std::function<int(TDxfParamsForm& Form)> DxfDialogRunner;
  // What dropped wave files and directivity files open.
  std::function<void(const std::vector<std::string>& WaveFiles)> LoadMeasuredResponses;
  std::function<void(const std::string& File)> OpenDirectivityView;

  // Folders and files shown by the desktop: a folder of the set-up, the room's folder, the
  // room's SketchUp model.
  void ExploreFolder(const std::string& Folder);
  void Explorecurrentroomdirectory1Click();
  // The room folder in the file manager when it holds wave files; else a message says how they
  // are made.
  void Showwavefiles1Click();
  // The room's folder; without a room, where the room-open dialog starts.
  std::string CurrentRoomFolder() const;
  void SketchupActionExecute();
  // Converts a library of the old format into the material folder's library, keeping a backup.
  void ImportoldmaterialLibrary1Click();

  // The housekeeping of a room's files: copy (or archive, Zip) under a new name, rename, tidy a
  // folder tree, and take settings over from another room.
  void CopyFilesMenuItemClick(bool Zip);
  void SaveRoomListsForArchive();
  void RenameFilesMenuClick();
  void Cleandisk1Click();
  void ImportsettingfromanotherroomMenuItemClick();
  // A finished copy D: another instance on it, or it becomes the room in memory, as the user says.
  void CopyFinished(const std::string& D);

  // "Program setup", at the graphics exchange page for "Set graphics options".
  void DefaultSettingsClick(bool GraphicsPage);

  // The check for a service release: quiet at the first activation, interactive from the update
  // button and the set-up dialog; the fetch runs off this thread and Done follows the check.
  void CheckForUpdates(bool Interactive, std::function<void()> Done = {});
  void ShowUpdateAvailable();
  void ShowUpdateNotice(const TUpdateControl& Control);
  void UpdateInfoActionExecute();
  int NumberOfInstances = 0;

  // The GIF film of the program's windows: started with the window, saved when it closes or on
  // request; frames are pictures of our own windows (the main window, the active child with its
  // frame, or the child's contents), added one at a time or by the timer of a sequence.
  void StartGifFilm();
  void SaveGifFilm();
  void AddGifAnimationClick();
  void GIFSequenceActionExecute();
  void GIFTimerTimer();
  // Stops a running sequence; its button shows its own picture again.
  void StopGifSequence();
  void SaveGIFAnimationandbeginnew1Click();
  // The active child as a picture export of the set-up's format and destination.
  void CaptureMDIContentsActionExecute();
  // Starts the GIF editor "Glidwin" of the program folder (when it is there) on the film saved
  // last, when that file exists; nothing waits for it and a failed start says nothing.
  void OpenGifEditActionExecute();
  std::unique_ptr<TGifFilm> GifImage;
  TAnimatedGifParameters CurrentAnimatedGifParameters;
  std::string GifSaveDialogFileName;

  // The space that child windows size themselves to.
  int GetAvailableWidth() const override;
  int GetAvailableHeight() const override;

  // Runs a file dialog of the room commands (the replaceable runner, else a Qt dialog).
  bool ExecuteFileDialog(TFileDialogRequest& Request) override;

  // The rest of what the room commands use of the window.
  std::string& RoomDialogFileName() override { return OpenRoomDialogFileName; }
  const std::string& RoomDialogInitialDir() const override { return OpenRoomDialogInitialDir; }
  QMdiArea& DocumentArea() override { return *MdiArea; }
  TRunBracketing& RunCommands() override { return *Runs; }
  TMRUFiles& RecentFiles() override { return *MRUFiles; }
  QAction& NotesOnTheRoomCommand() override { return *Actions.NotesOnTheRoomAction; }
  void BringToFront() override;

  TMDIClient* MdiArea = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QLabel* FreeDiskLabel = nullptr;
  QLabel* BytesLabel = nullptr;
  QTimer* BytesTimer = nullptr;
  QTimer* GIFTimer = nullptr;
  QAction* ClearMostRecentUsedList = nullptr;  // the recent files follow this menu item
  TMainActions Actions;
  TRunBracketing* Runs = nullptr;
  std::unique_ptr<TRoomAssignment> Rooms;
  TMRUFiles* MRUFiles = nullptr;
  TBugWindowHost* Bugs = nullptr;

  // The open and export dialogs' current name and folders.
  std::string OpenRoomDialogFileName;
  std::string OpenRoomDialogInitialDir;
  std::string OpenDXFDialogInitialDir;
  std::string CopyToSaveDialogFileName;
  // Replaces the Qt file dialogs (tests answer with it).
  TFileDialogRunner FileDialogRunner;
  // Starts a program that nobody waits for (tests replace it).
  std::function<bool(const std::vector<std::string>& Argv)> InstanceLauncher;
  // How long a tool tip stays, in milliseconds.
  static constexpr int HintHidePause = 7000;
  // Reads the free and total bytes of the file system that holds a folder; the low-disk warning
  // asks it every ten seconds (tests give it their own figures).
  std::function<void(const std::string& Folder, int64_t& FreeBytes, int64_t& TotalBytes)>
      DiskSpaceReader = GetDiskSpace;
  // The menu items that are not actions of their own, by their names ("Cleandisk1").
  QAction* MenuItem(const std::string& Name) const;
  QAction* Fullscreen1 = nullptr;

  // Fields of the window.
  int GifIndex = 1;
  // The sequence button's own picture while its running frames are shown.
  QIcon GifSequenceIcon;
  std::string MajorNewVersionBroadCastWebAddress;
  std::vector<std::string> KillStringList;  // the notice file's lines until the first activation
  int WaveStatisticsJobNumber = 0;
  bool AcceptDrag = true;
  // Context help is handing F1 to a child; the key came back to the main window's short-cut.
  bool HandingOverF1 = false;
  bool F1CameBack = false;
  std::chrono::system_clock::time_point StartTime{};
  std::chrono::system_clock::time_point LastShowWave{};
  bool BusyAddingPictureAnimatedGIF = false;
  bool FirstActivation = true;
  bool ManualIsLoaded = false;
  bool UpdateCheckPending = true;

 signals:
  // The caption changed (every Status).
  void CaptionChanged(const QString& Caption);
  // Posted by the source-to-source run when its matrix is written.
  void SouToSouFinished();
  // Asks for a "Measured response" window on a wave file.
  void OpenMeasuredResponse(const QString& WaveFileName);

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  void FormCreate();
  bool FormCloseQuery();
  void FormClose();
  void LoadNoticeFile();
  void ShowWelcome();
  void ReadNotice();
  // The default HRTF filter files that the first activation makes from the shipped HRTF sets.
  void CreateDefaultHRTFFilters();
  void BuildMenus();
  void BytesTimerTimer();
  void AddGifFrame(bool Sequence);
  void HandleSouToSouFinished();
  // Every child window of the class restored and brought to the front; False when none is open.
  bool RaiseChildren(const char* ClassName);
  void StartMatrixCalculation();
  void HandleOpenMeasuredResponse(const QString& WaveFileName);

  // The user agreed to leave, but a window stays open for a moment (a run told to stop closes
  // its window once it has stopped): the program closes when the last child window has gone,
  // without asking again, as long as that happens within a few seconds. A later Exit of the
  // user's asks as ever.
  void LeaveOnceChildrenClose();
  bool LeaveAgreed() const;

  void ThreeDSpeedButtonClick();
  void CloseAll1Click();
  void Closenoneacctivewindows1Click();

  std::unique_ptr<TRoomData> FRoomData;
  std::unique_ptr<TViewList> FViewList;
  bool FActivating = false;
  std::chrono::steady_clock::time_point FLeaveAgreedUntil{};
  QTimer* FLeaveTimer = nullptr;
  bool FClosingAsAgreed = false;
};

// The program's main window while it exists (nullptr before and after).
TMainForm* MainForm();

}  // namespace telvo
