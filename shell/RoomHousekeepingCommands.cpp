// The File menu's housekeeping of a room's files: copying and archiving (through the copy window),
// renaming, tidying a folder tree, and importing settings from another room.

#include <QCoreApplication>
#include <QPointer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assignment/RoomArchive.h"
#include "assignment/RoomFiles.h"
#include "assignment/RoomHousekeeping.h"
#include "assignment/SettingsImport.h"
#include "assignment/ui/CopyForm.h"
#include "auralisation/AuralisationLists.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/ui/SelectDirectoryDlg.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/UiHelpers.h"
#include "jobs/JobList.h"
#include "platform/FileResolver.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/ProgramSetup.h"
#include "shell/InstanceHandOver.h"
#include "shell/MainWindow.h"
#include "shell/RecentFiles.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

// Cuts just the last extension: "Rooms/Hall.v2.Par" becomes "Rooms/Hall.v2". A base name that has
// lost its extension already must not go through here again, since "Hall.v2" would then shrink to
// "Hall" and name another room.
std::string NormalizedWithoutExtension(const std::string& File) {
  fs::path P(platform::NormalizeSeparators(File));
  P.replace_extension();
  return P.string();
}

// A name without a folder part gives an empty string.
std::string FolderOf(const std::string& File) {
  return fs::path(platform::NormalizeSeparators(File)).parent_path().string();
}

// The room's files must not move or go while a run (a copy above all) still reads them.
bool RunsRefuse(const TMainForm& Main, const char* What) {
  // One counted run is enough to refuse. The callers ask this before anything else, so a refusal
  // leaves the room, its name and its files as they were.
  if (Main.GetnumberOfRunners() < 1) return false;
  ShowMessageDlg(std::string("Active processes!\r\n  please end these tasks before ") + What +
                     "\r\n    (Press F1 for help!)",
                 TMsgDlgType::mtInformation, mbOK, 1100);
  return true;
}

// Base carries no extension. One of the two geometry files is enough; a base with nothing but
// result files beside it does not count as a room.
bool GeometryExists(const std::string& Base) {
  return platform::FileExistsCI(Base + FileExtOfKind(TFiles::Sur, 0)) ||
         platform::FileExistsCI(Base + FileExtOfKind(TFiles::Parametric, 0));
}

}  // namespace

// Every list of the room that an archive holds, written from memory; the reflector and grid
// surfaces with their plain surface numbers. A list that cannot be written is reported by its
// writer and the archive then holds the file as it was.
void TMainForm::SaveRoomListsForArchive() {
  // Lists that do not exist are skipped, so this can run whichever of them the room has.
  if (SourceList) SourceList->Save();
  if (ReceiverList) ReceiverList->Save();
  // The job list reports its failure by throwing. It is caught here so that the lists below are
  // still written, and so that the caller goes on to the copy window or to GiveUp; an exception
  // passing through would leave the run counted and the commands switched off.
  try {
    if (JobList) JobList->SaveFile();
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
  if (AuralisationLists) AuralisationLists->SaveFile();
  if (OpenGLViewList) OpenGLViewList->Save();
  if (ReflectorSurfacesList) ReflectorSurfacesList->Save(false);
  if (GridSurfacesList) GridSurfacesList->Save(false);
}

// Asks for source and destination, prepares the destination and hands the copying to a TCopyForm.
// The run is opened before the save dialog, so from PrepareRun on each way out has to give it
// back: GiveUp does so for the early returns, the window's end callback for the rest.
void TMainForm::CopyFilesMenuItemClick(bool Zip) {
  // The room to copy: the assigned one, else one the user names. The copy keeps this name for
  // its whole run, whatever room is opened meanwhile.
  std::string Source;
  std::string InitialDir;
  if (RoomAssigned) {
    Source = RoomBaseName;
    InitialDir = FolderOf(RoomBaseName);
  } else {
    InitialDir = SetupStrings.RoomDirectory;
    TFileDialogRequest Open;
    Open.Title = Zip ? "Create archieve files from...indicate geometry file name"
                     : "Copy files from...indicate geometry file name";
    Open.Filter = GeometryFilter();
    Open.InitialDir = SetupStrings.RoomDirectory;
    Open.FileName = OpenRoomDialogFileName;
    if (!ExecuteFileDialog(Open)) return;
    Source = NormalizedWithoutExtension(Open.FileName);
    // No run is counted yet at this point, so a plain return leaves nothing to undo.
    if (!GeometryExists(Source)) return;
  }
  // The run is the copy window's once it is open.
  auto Holder = std::make_shared<TRunHolder>();
  // A refused run has not been counted, hence no AfterRun here. Holder is passed as a copy and
  // kept, because the same holder must be given to AfterRun later to find this run's entry.
  if (!Runs->PrepareRun(TPrepRun::prepCopyRoom, Holder)) return;

  TFileDialogRequest Save;
  Save.Save = true;
  Save.InitialDir = InitialDir;
  Save.FilterIndex = 1;
  // An existing archive or room is asked about below.
  Save.CallerAsksBeforeReplacing = true;
  const std::string SourceName = fs::path(Source).filename().string();
  if (Zip) {
    Save.DefaultExt = RoomArchiveExt;
    Save.Filter = std::string("Telvo room archive|") + RoomArchiveExt;
    Save.Title = "Compress files to....indicate archive name";
    Save.FileName = SourceName + RoomArchiveExt;
  } else {
    // With both geometry files present the ".Sur" name is proposed. The extension serves the
    // dialog alone; it is cut off again when the destination base is formed below.
    const std::string Ext = platform::FileExistsCI(Source + FileExtOfKind(TFiles::Sur, 0))
                                ? FileExtOfKind(TFiles::Sur, 0)
                                : FileExtOfKind(TFiles::Parametric, 0);
    Save.DefaultExt = Ext;
    Save.Filter = GeometryFilter();
    Save.Title = "Copy files to....geometry file name";
    Save.FileName = SourceName + Ext;
  }
  // Undoes PrepareRun and brings the room caption back. Holder is captured by value, so the entry
  // it names is still the right one when this is called.
  const auto GiveUp = [this, Holder] {
    Runs->AfterRun(Holder);
    Status("");
  };
  // The order matters: FileName holds the user's choice only after the dialog was accepted, so the
  // folder check must come second.
  if (!ExecuteFileDialog(Save) || !CheckDestinationFolder(FolderOf(Save.FileName))) {
    GiveUp();
    return;
  }
  const std::string D = NormalizedWithoutExtension(Save.FileName);
  if (Zip) {
    // The lists in memory go to their files first, so that the archive holds what is shown.
    if (RoomAssigned) SaveRoomListsForArchive();
    // The old archive is replaced only when the new one is complete.
    if (platform::FileExistsCI(D + RoomArchiveExt) &&
        ShowMessageDlg(D + RoomArchiveExt + " already exists, overwrite?",
                       TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
      GiveUp();
      return;
    }
  } else {
    // This test has to stand before the clean-up below. If the destination were the source,
    // EraseRoomFilesAt would delete the very files that are about to be copied.
    if (SameRoomBase(D, Source)) {
      ShowMessageDlg("Illegal operaton, can't copy fileset to itself", TMsgDlgType::mtError, mbOK);
      GiveUp();
      return;
    }
    if (GeometryExists(D)) {
      if (ShowMessageDlg(D + " already exists, overwrite?", TMsgDlgType::mtConfirmation,
                         mbYesNo) != mrYes) {
        GiveUp();
        return;
      }
      Status("Cleaning up destination ... please wait!");
      // Files of every kind in AllFileKinds go, not just the geometry, so that results of the old
      // room do not end up beside the new one. This happens before the copy starts, whereas an old
      // archive stays until the new one is complete.
      EraseRoomFilesAt(D, AllFileKinds);
    }
  }
  // The run bracket lasts until the copy ends: the room commands stay off meanwhile.
  QPointer<TMainForm> Self(this);
  // The source list is handed over only for the assigned room, because it describes that room and
  // not one picked from disk. The callback captures its values by copy, as it runs long after this
  // method has returned.
  auto* Form = new TCopyForm(this, RoomAssigned ? SourceList : nullptr, Source,
                             [Self, D, Zip, Holder](TCopyEnd How) {
                               if (!Self) return;
                               // Must come before CopyFinished. The copy run switched
                               // MaterialAction off, and CopyFinished reads that command to choose
                               // its question; opening the copied room would also meet a run still
                               // counted.
                               Self->Runs->AfterRun(Holder);
                               Self->Status("");
                               // An archive, or a copy that did not finish, ends without a
                               // question, as there is no new room to load.
                               if (!Zip && How == TCopyEnd::Finished) Self->CopyFinished(D);
                             });
  Holder->Window = Form;
  Form->SetDestination(D, Zip);
  ShowInMdiArea(MdiArea, Form);
  Status("");
}

// With a room in use here, the copy is opened in a second instance; otherwise the user is asked
// whether to load it into this one.
void TMainForm::CopyFinished(const std::string& D) {
  if (RoomAssigned && Actions.MaterialAction->isEnabled()) {
    const bool Keep = ShowMessageDlg("Keep instance with existing room: " + RoomBaseName + "?",
                                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
    // The new instance starts whatever the answer was. Keep only decides whether this window
    // closes afterwards, and the launch comes first because the close may end the program.
    if (InstanceLauncher)
      InstanceLauncher({QCoreApplication::applicationFilePath().toStdString(), D + RoomGeometryExt});
    if (!Keep) close();
  } else if (ShowMessageDlg("Load " + D + " into memory ?", TMsgDlgType::mtConfirmation,
                            mbYesNo) == mrYes) {
    // TOpenRoomSender::None runs no dialog and takes the name from here, so it has to be complete
    // with its extension. When both geometry files exist, ".Sur" is taken.
    OpenRoomDialogFileName = D + (platform::FileExistsCI(D + FileExtOfKind(TFiles::Sur, 0))
                                      ? FileExtOfKind(TFiles::Sur, 0)
                                      : FileExtOfKind(TFiles::Parametric, 0));
    OpenRoomClick(TOpenRoomSender::None);
  }
  Status("");
}

// RenameRoom is given the new name only, so the room to rename has to stand in RoomBaseName.
// Without a room in memory the picked name is put there for the duration of the call and the
// former value restored at the end.
void TMainForm::RenameFilesMenuClick() {
  if (RunsRefuse(*this, "renaming the room")) return;
  const bool HadRoom = RoomAssigned;
  const std::string KeptBase = RoomBaseName;
  if (!HadRoom) {
    TFileDialogRequest Open;
    Open.Title = "Select room to rename...";
    Open.Filter = GeometryFilter();
    Open.InitialDir = SetupStrings.RoomDirectory;
    Open.FileName = OpenRoomDialogFileName;
    if (!ExecuteFileDialog(Open)) return;
    RoomBaseName = NormalizedWithoutExtension(Open.FileName);
  }
  std::string Text = fs::path(RoomBaseName).filename().string();
  if (InputQuery("Type new room name!", "", Text, 255) && !Text.empty()) {
    // Copied before the call, because the recent files need the old name after the rename has
    // taken place.
    const std::string Old = RoomBaseName;
    std::string N;
    switch (RenameRoom(Text, N)) {
      case TRenameOutcome::Exists:
        ShowMessageDlg(RenameExistsText(N), TMsgDlgType::mtError, mbOK);
        break;
      case TRenameOutcome::Renamed:
        // A room renamed on disk alone leaves the recent files, the dialog names and the hand-over
        // as they are.
        if (HadRoom) {
          // The list holds room keys; saved at once, so a stale entry never comes back.
          MRUFiles->Remove(Old);
          MRUFiles->Add(N);
          MRUFiles->SaveToFile(MruFilePath());
          OpenRoomDialogFileName = N;
          CopyToSaveDialogFileName = N + FileExtOfKind(TFiles::Parametric, 0);
          if (TInstanceHandOver* HandOver = ProgramHandOver()) HandOver->runInstanceHandOver(N, false);
        }
        break;
      case TRenameOutcome::Empty:
        break;
    }
  }
  // Without a room in memory, none is named afterwards either.
  if (!HadRoom) RoomBaseName = KeptBase;
  Status("");
}

void TMainForm::Cleandisk1Click() {
  if (RunsRefuse(*this, "tidying a directory")) return;
  // The room goes before any question is asked, since the scan may erase files that belong to it.
  // A cancel further down therefore leaves no room assigned.
  if (!DeAssignRoom() || RoomAssigned) return;
  if (ShowMessageDlg("Before proceeding, please make sure that no Telvo calculations are in progress!",
                     TMsgDlgType::mtConfirmation, mbOK | mbAbort) != mrOk)
    return;
  // The positions match the captions below and the arguments of TidyKinds: calculation, backup,
  // fast load and wave result files. Reordering one means reordering all three.
  std::vector<bool> Checked = {true, true, false, false};
  if (!AskSelections(this, QStringLiteral("Select Telvo file types to erase.."), 300,
                     {QStringLiteral("Calculation files"), QStringLiteral("Backup files"),
                      QStringLiteral("Fast load files"), QStringLiteral("Wave result files")},
                     Checked))
    return;
  // Asked only when one of the last two boxes is ticked; with the ticks as proposed, this question
  // does not appear.
  if ((Checked[2] || Checked[3]) &&
      ShowMessageDlg("You have selected to erase fast load files auralization results!\r\n  - if "
                     "proceeding ALL such files will be erased from the directory chosen in a "
                     "moment.",
                     TMsgDlgType::mtConfirmation, mbOK | mbAbort) != mrOk)
    return;
  TSelectDirectoryDlg Dlg(this);
  Dlg.setWindowTitle(QStringLiteral("Directory to scan for obsolete or expendable files..."));
  Dlg.SetDirectory(QString::fromStdString(SetupStrings.RoomDirectory));
  if (Dlg.exec() != QDialog::Accepted) return;
  Status("Lengthy process, scanning for files associated to Telvo geometries which will/may be "
         "erased!");
  TidyFolderTree(Dlg.Directory().toStdString(),
                 TidyKinds(Checked[0], Checked[1], Checked[2], Checked[3]));
  Status("");
}

void TMainForm::ImportsettingfromanotherroomMenuItemClick() {
  if (RunsRefuse(*this, "importing settings")) return;
  // The name of the current room, kept because RoomBaseName is set from it again before the
  // overwrite question and before the room is assigned anew.
  const std::string C = RoomBaseName;
  const std::string S = FileExtOfKind(TFiles::Sur, 0);
  const std::string P = FileExtOfKind(TFiles::Parametric, 0);
  TFileDialogRequest Open;
  Open.Filter = GeometryFilter() + "|Surface files (*" + S + ")|*" + S + "|Parametric files (*" +
                P + ")|*" + P;
  Open.Title = "Select room from which settings should be imported";
  Open.InitialDir = OpenRoomDialogInitialDir;
  Open.FileName = OpenRoomDialogFileName;
  const std::string Ext = UpperCaseExtension(Open.FileName);
  // The last opened name may be of another kind, such as an archive. It is then no fitting
  // proposal for a dialog that lists geometry files. The comparison is in capitals, so ".Par" and
  // ".par" both pass.
  if (Ext != ".SUR" && Ext != ".PAR") Open.FileName.clear();
  if (!ExecuteFileDialog(Open)) return;
  const std::string I = NormalizedWithoutExtension(Open.FileName);
  if (SameRoomBase(I, C)) {
    ShowMessageDlg("Can't import settings - current room and import room are identical!",
                   TMsgDlgType::mtError, mbOK);
    Status("");
    return;
  }
  const auto& Captions = SettingsGroupCaptions();
  QStringList Texts;
  for (const char* Caption : Captions) Texts << QString::fromUtf8(Caption);
  const TSettingsGroups& Defaults = SettingsGroupDefaults();
  std::vector<bool> Checked(Defaults.begin(), Defaults.end());
  TSettingsGroups Groups{};
  bool Any = false;
  // The assignment stands left of the "||" so that it runs for each group. The other way round,
  // ticks of {false, true, true} would set Any at the second group and leave the third one unset.
  // A cancelled dialog skips the loop, so Any stays false and the message below covers both cases.
  if (AskSelections(this, QStringLiteral("Setups to import"), 300, Texts, Checked))
    for (size_t G = 0; G < Groups.size(); ++G) Any = (Groups[G] = Checked[G]) || Any;
  if (!Any) {
    ShowMessageDlg("Import was canceled or nothing selected for import!", TMsgDlgType::mtError,
                   mbOK);
    Status("");
    return;
  }
  RoomBaseName = C;
  // The groups chosen decide which calculation and result files become out of date. An answer
  // other than Yes, or a missing source list, ends the import with nothing copied.
  if (!SourceList ||
      SourceList->ConfirmOverwriteCalcAndResultFiles(SettingsImportEraseKinds(Groups), 0,
                                                     "Save changes to room-setup ?",
                                                     TconfOvrWriteFiles::confOnFileErase) != mrYes) {
    Status("");
    return;
  }
  // A window that will not close keeps the room in memory, so nothing is copied under it.
  if (!DeAssignRoom()) {
    Status("");
    return;
  }
  // Runs while the room is out of memory, so that the assignment below reads the imported files.
  const std::vector<std::string> Failed = ImportSettingFiles(C, I, Groups);
  RoomBaseName = C;
  // The room comes back even when some files could not be copied; the failures are reported after
  // it has been assigned.
  AssignRoom(false, true);
  if (!Failed.empty())
    ShowMessageDlg(SettingsNotCopiedText(Failed), TMsgDlgType::mtError, mbOK);
  Status("");
}

}  // namespace telvo
