#include "shell/RoomAssignment.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <filesystem>

#include "assignment/RoomArchive.h"
#include "audio/effects/ui/BufferEditorForm.h"
#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "core/ui/UiHelpers.h"
#include "platform/FileResolver.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "shell/InstanceHandOver.h"
#include "shell/RecentFiles.h"
#include "shell/RunBracketing.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

// Counts the nesting of open, assignment and de-assignment, which process events on the way.
class TBusyScope {
 public:
  explicit TBusyScope(int& Count) : FCount(Count) { ++FCount; }
  ~TBusyScope() { --FCount; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  int& FCount;
};

// The MDI children that hold the room's data: closed first when the room goes.
constexpr const char* RoomWindowClasses[] = {
    "TSourceListDlg", "TMaterialForm", "TDefineGridForm", "TDefineReflectorsForm",
    "TJobListForm",   "T_Form3d",      "TRenderForm3D"};

// A closed sub-window that is not deleted stays in the area hidden: it counts as closed.
QList<QMdiSubWindow*> OpenChildren(QMdiArea& Area) {
  QList<QMdiSubWindow*> Open;
  for (QMdiSubWindow* Sub : Area.subWindowList())
    if (!Sub->isHidden()) Open.push_back(Sub);
  return Open;
}

}  // namespace

std::string GeometryFilter() {
  const std::string S = FileExtOfKind(TFiles::Sur, 0);
  const std::string P = FileExtOfKind(TFiles::Parametric, 0);
  return "Geometry files (*" + S + ") and (*" + P + ")" + "|*" + S + ";*" + P;
}

// ---- TRoomAssignment ----------------------------------------------------------------------------

TRoomAssignment::TRoomAssignment(TRoomWindowHost& Host) : FHost(Host), FEngine(WindowHooks()) {}

// The windows went with the main window; what is left of the room goes with the engine.
TRoomAssignment::~TRoomAssignment() = default;

TAssignmentHooks TRoomAssignment::WindowHooks() {
  TAssignmentHooks H;
  H.Status = [this](const std::string& Text) { FHost.Status(Text); };
  H.ClaimRoom = [](const std::string& Key) {
    TInstanceHandOver* HandOver = ProgramHandOver();
    return !HandOver || HandOver->runInstanceHandOver(Key, false);
  };
  H.NameRoomCommands = [this] {
    FHost.NotesOnTheRoomCommand().setToolTip(QStringLiteral("Notes on the room"));
    FHost.NotesOnTheRoomCommand().setText(QStringLiteral("&Notes on the room"));
  };
  H.AddRecentFile = [this](const std::string& Key) {
    FHost.RecentFiles().Add(Key);
    FHost.RecentFiles().SaveToFile(MruFilePath());
  };
  H.DropRecentFilesWithoutRoom = [this] {
    if (RemoveRecentRoomsWithoutParFile(FHost.RecentFiles()))
      FHost.RecentFiles().SaveToFile(MruFilePath());
  };
  H.CreateView = [this] {
    FView = new T_Form3d();
    FViewWindow = ShowInMdiArea(&FHost.DocumentArea(), FView,
                                QSize(std::max(320, FHost.GetAvailableWidth() * 2 / 3),
                                      std::max(240, FHost.GetAvailableHeight() * 2 / 3)));
  };
  H.CloseView = [this] {
    if (FViewWindow) CloseChildWindow(FViewWindow);
  };
  H.EnableViewCommands = [this](bool WallsRead) {
    FHost.RunCommands().EnableViewCommands(WallsRead);
  };
  H.UpdateRoomSpec = [this] {
    if (FView) FView->UpdateRoomSpec();
  };
  H.ViewUpdated = [this] {
    if (FView) FView->View().Repaint();
  };
  H.CreateSnapShot = [this] {
    if (FView) FView->CreateSnapShot();
  };
  H.ResetRunners = [this] { FHost.RunCommands().ResetRunners(); };
  H.EnableControls = [this] { FHost.RunCommands().EnableControls(); };
  H.DisableControls = [this] { FHost.RunCommands().DisableControls(); };
  return H;
}

void TRoomAssignment::OpenRoomClick(TOpenRoomSender Sender) {
  if (Busy()) return;
  TBusyScope Scope(FBusy);
  // A window that only waits for the user holds its run until it closes: it closes with the room.
  if (FHost.RunCommands().GetnumberOfBusyRunners() > 0) {
    ShowMessageDlg(FHost.RunCommands().NamingBusyRunWindows(ActiveProcessesText),
                   TMsgDlgType::mtInformation, mbOK, 1100);
    return;
  }
  if (RoomAssigned && ShowMessageDlg("Finish room in memory and load new room ?",
                                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  if (Sender != TOpenRoomSender::None) {
    TFileDialogRequest Request;
    Request.InitialDir = FHost.RoomDialogInitialDir();
    Request.FileName = FHost.RoomDialogFileName();
    if (Sender == TOpenRoomSender::UnzipArchiveAction) {
      Request.DefaultExt = RoomArchiveExt;
      Request.Filter = "Telvo room archive|*.TelvoZipArchive;*.Zip";
      Request.Title = "Assign Room Archive to decompress";
    } else {
      const std::string S = FileExtOfKind(TFiles::Sur, 0);
      const std::string P = FileExtOfKind(TFiles::Parametric, 0);
      Request.Filter = GeometryFilter() + "|Surface files (*" + S + ")|*" + S +
                       "|Parametric files (*" + P + ")|*" + P;
      Request.Title = "Assign Room Name";
      Request.Preview = true;
      const std::string Ext = UpperCaseExtension(Request.FileName);
      if (Ext != ".SUR" && Ext != ".PAR") Request.FileName.clear();
    }
    // The room in memory stays until another is chosen: a cancelled dialog keeps it.
    if (!FHost.ExecuteFileDialog(Request)) {
      FHost.Status("");
      return;
    }
    FHost.RoomDialogFileName() = Request.FileName;
  }
  // A window that refuses to close keeps its room: nothing else may be opened then.
  if (!DeAssignRoom()) return;

  const std::string Name = FHost.RoomDialogFileName();
  const std::string Ext = UpperCaseExtension(Name);
  if (Ext == ".TELVOZIPARCHIVE" || Ext == ".ZIP")
    OpenArchivePath(Name);
  else
    OpenRoomPath(Name, Sender);
}

void TRoomAssignment::OpenRoomPath(const std::string& Name, TOpenRoomSender Sender) {
  const std::string Ext = UpperCaseExtension(Name);
  bool Found = false;
  if ((Ext == ".SUR" || Ext == ".PAR") && platform::FileExistsCI(Name)) {
    RoomBaseName = RoomKeyOfPath(platform::ResolveFileName(Name));
    Found = true;
  } else {
    RoomBaseName = platform::NormalizeSeparators(Name);
    Found = GeometryFileExists(RoomBaseName);
    if (!Found) {
      RoomBaseName = RoomKeyOfPath(Name);
      Found = GeometryFileExists(RoomBaseName);
    }
  }
  if (!Found) {
    ShowMessageDlg(InvalidRoomFileMessage(Name), TMsgDlgType::mtError, mbOK);
    return;
  }
  if (Sender == TOpenRoomSender::OpenAndRepairAction) {
    CleanRoomFiles();
    AssignRoom(true, true);
  } else {
    AssignRoom(false, true);
  }
}

void TRoomAssignment::OpenArchivePath(const std::string& Name) {
  TFileDialogRequest Request;
  Request.Save = true;
  Request.Title = "Extract to....indicate file name";
  Request.Filter = GeometryFilter();
  Request.FilterIndex = 0;
  Request.DefaultExt = "par";
  Request.FileName = RoomKeyOfPath(Name) + FileExtOfKind(TFiles::Parametric, 0);
  Request.InitialDir = fs::path(Name).parent_path().string();
  // The unpacking asks itself when the room is there already.
  Request.CallerAsksBeforeReplacing = true;
  if (!FHost.ExecuteFileDialog(Request)) {
    FHost.Status("");
    return;
  }

  std::string InternalName;
  UnpackRoomArchive(Name, Request.FileName, InternalName,
                    [this](const std::string& Text) { FHost.Status(Text); });
  // Unpacked: RoomBaseName is the new room. Otherwise the room that was open before comes back.
  if (RoomBaseName.empty()) {
    FHost.Status("");
    return;
  }
  CleanRoomFiles();
  AssignRoom(false, true);

  if (FileOfKindExists(TFiles::Afx, 0) &&
      ShowMessageDlg("This TelvoZipArchive contains an Audio effects file: \n\r  " +
                         RoomFileNameOfKind(TFiles::Afx, 0) + "\n\r" +
                         "  Create audio files needed for auralisations (this may take a while)?",
                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
    FHost.BringToFront();
    ProcessPendingMessages();
    TRunBracketing& Runs = FHost.RunCommands();
    OpenBufferEditor(
        &FHost.DocumentArea(), [&Runs] { return Runs.PrepareRun(TPrepRun::PrepRunNotARoom); },
        [&Runs] { Runs.AfterRun(); },
        platform::ResolveFileName(RoomFileNameOfKind(TFiles::Afx, 0)));
  }
}

void TRoomAssignment::MRUFilesClick(const std::string& AFileName) {
  FHost.RoomDialogFileName() = AFileName;
  OpenRoomClick(TOpenRoomSender::None);
  FHost.RoomDialogFileName() = RoomBaseName + RoomGeometryExt;
}

TRoomPreview TRoomAssignment::OpenRoomDialogPreview(const std::string& FileName) const {
  const TRoomPreview Preview = RoomPreview(FileName, FHost.RoomDialogFileName());
  if (!Preview.Caption.empty()) FHost.Status(Preview.Caption);
  return Preview;
}

bool TRoomAssignment::AssignRoom(bool ForceTableRebuild, bool ShowRoom) {
  TBusyScope Scope(FBusy);
  // The room still in memory goes first, with its windows.
  if (FEngine.HasRoom() && !DeAssignRoom()) return false;
  FViewWindow = nullptr;
  FView = nullptr;
  return FEngine.AssignRoom(ForceTableRebuild, ShowRoom);
}

bool TRoomAssignment::DeAssignRoom() {
  TBusyScope Scope(FBusy);
  QMdiArea& Area = FHost.DocumentArea();
  // Guarded before the first close: closing one window deletes others at once (the source list
  // takes its 3-D view and its open editor with it), and a bare pointer to them would dangle.
  const auto Guarded = [&Area] {
    QList<QPointer<QMdiSubWindow>> Children;
    for (QMdiSubWindow* Sub : OpenChildren(Area)) Children.push_back(Sub);
    return Children;
  };
  {
    const QList<QPointer<QMdiSubWindow>> Children = Guarded();
    for (auto It = Children.rbegin(); It != Children.rend(); ++It) {
      const QPointer<QMdiSubWindow>& Child = *It;
      if (!Child || Child->isHidden()) continue;
      for (const char* Class : RoomWindowClasses)
        if (IsWindowOfClass(Child->widget(), Class)) {
          CloseChildWindow(Child);
          break;
        }
    }
  }
  ProcessPendingMessages();
  {
    const QList<QPointer<QMdiSubWindow>> Children = Guarded();
    for (auto It = Children.rbegin(); It != Children.rend(); ++It) {
      const QPointer<QMdiSubWindow>& Child = *It;
      if (Child && !Child->isHidden()) CloseChildWindow(Child);
    }
  }
  ProcessPendingMessages();
  // A window that refuses (a running calculation's status window, say) keeps the room.
  if (!OpenChildren(Area).isEmpty()) return false;

  FEngine.DeAssignRoom();
  return true;
}

}  // namespace telvo
