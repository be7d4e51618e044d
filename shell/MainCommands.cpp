// The main window's commands behind its menus: the window arrangement, another instance, the
// print command, erasing the room's calculation, result and wave files or the whole room, the
// shipped documents and the help, the folders shown in the desktop's file manager, the room's
// SketchUp model and the import of an old material library.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QScreen>
#include <QToolBar>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "auralisation/AuralisationLists.h"
#include "calc/ui/GlobalEstimateForm.h"
#include "calc/ui/QEstForm.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "report/ui/ReportPrinter.h"
#include "core/ui/MdiArrangement.h"
#include "core/ui/MessageDialogs.h"
#include "core/ui/SmallForms.h"
#include "gridmaps/ui/DirectSoundWindow.h"
#include "gridmaps/ui/GridMatrixView.h"
#include "gridmaps/ui/GridView.h"
#include "jobs/ui/JobListForm.h"
#include "jobs/ui/PointResponseWindow.h"
#include "materials/MaterialLibrary.h"
#include "materials/ui/Material3DForm.h"
#include "materials/ui/MaterialForm.h"
#include "platform/FileResolver.h"
#include "platform/Folders.h"
#include "room/RoomModel.h"
#include "setup/ExternalPrograms.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "results/ui/ParametersWindow.h"
#include "optimisation/sourcepower/ui/SourcePowerEstimateForm.h"
#include "sources/ui/ArraySourceEditDlg.h"
#include "sources/ui/DirectivityBalloonForm.h"
#include "sources/ui/FrequencyForm.h"
#include "sources/ui/PointSourceEditDlg.h"
#include "sources/ui/SourceEditView.h"
#include "measurement/ui/ShowWaveForm.h"
#include "shell/MainWindow.h"
#include "shell/ProgramDocuments.h"
#include "shell/RecentFiles.h"
#include "sources/SourceLists.h"
#include "views/ui/DebugGeometryForm.h"
#include "views/ui/ItraceForm.h"
#include "views/ui/ReflectorCoverageForm.h"
#include "views/ui/RenderForm3D.h"
#include "views/ui/RippleTankForm.h"
#include "views/ui/RoomGeometryWindow.h"
#include "views/ui/RoomWindows.h"
#include "views/ui/SourceReceiverWindow.h"

namespace telvo {

namespace fs = std::filesystem;

// ---- windows ------------------------------------------------------------------------------------

void TMainForm::CloseAll1Click() {
  // A window that only waits for the user (a study not calculating) holds its run until it
  // closes: it closes with the others.
  if (Runs->GetnumberOfBusyRunners() > 0) {
    // While a run still calculates, nothing closes at all, not even the idle windows. The text
    // goes through Runs first, and the method ends after the message.
    ShowMessageDlg(Runs->NamingBusyRunWindows("Active processes!\r\n  please end these tasks closing "
                                              "all windows.\r\n    (Press F1 for help!)"),
                   TMsgDlgType::mtInformation, mbOK, 1100);
    return;
  }
  // With no room assigned the question is skipped and DeAssignRoom runs straight away. With one
  // assigned, only a Yes leads there; No leaves the windows and the room as they are.
  if (!RoomAssigned ||
      ShowMessageDlg("Finish room in memory?", TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
    DeAssignRoom();
}

// subWindowList returns a copy, so the walk is not upset when a window leaves the area during the
// loop. Its default order is the order of creation; going backwards closes the newest window
// first.
void TMainForm::Closenoneacctivewindows1Click() {
  const QList<QMdiSubWindow*> Children = MdiArea->subWindowList();
  for (auto It = Children.rbegin(); It != Children.rend(); ++It) CloseChildWindow(*It);
}

void TMainForm::TileChildren(bool Horizontal) {
  TileMdiChildren(MdiArea, Horizontal ? Qt::Horizontal : Qt::Vertical);
}

// A checkable item switches its state before it reports the click, so isChecked is already the new
// state here: checked hides the tool bar, unchecked shows it.
void TMainForm::Fullscreen1Click() { ToolBar1->setVisible(!Fullscreen1->isChecked()); }

// Works as a toggle on the screen that holds the window. On a screen 1920 wide whose left edge is
// 0, Half is 960: a frame that starts at 960 goes to the full screen, and one that starts anywhere
// else goes to the right half. Screen.left() is added so that the same works on a second screen,
// where 1920 + 960 gives 2880.
void TMainForm::ArrangeRightActionExecute() {
  const QRect Screen = screen()->geometry();
  const int Half = Screen.width() / 2;
  if (frameGeometry().left() == Screen.left() + Half) {
    move(Screen.topLeft());
    resize(Screen.width(), Screen.height());
  } else {
    move(Screen.left() + Half, Screen.top());
    resize(Half, Screen.height());
  }
  // Raised in the order of creation, so the newest child ends on top.
  for (QMdiSubWindow* Child : MdiArea->subWindowList()) Child->raise();
}

void TMainForm::TelvoInstanceActionExecute() {
  // Without an installed launcher the command does nothing. The launcher gets the path of the
  // executable that is running now, so the other instance is the same program.
  if (InstanceLauncher) InstanceLauncher({QCoreApplication::applicationFilePath().toStdString()});
}

// Prints the current child window. The casts below are tried in order and the first that fits
// wins, so a class derived from another one in the chain has to stand before it. A window of a
// class that is not in the chain prints nothing and gives no message; a new printable window needs
// its own branch.
void TMainForm::Printform1Click() {
  // One report at a time: a second print command while pages are being made only beeps.
  if (ReportIsPrinting()) {
    SignalBeep("Busy - wait!");
    return;
  }
  QMdiSubWindow* Child = MdiArea->currentSubWindow();
  if (!Child) return;
  // Every window that prints makes framed report pages of its own choice of pages.
  if (auto* View = qobject_cast<T_Form3d*>(Child->widget()))
    View->PrintForm();
  else if (auto* Sources = qobject_cast<T_3DSourceView*>(Child->widget()))
    Sources->PrintForm();
  else if (auto* Billiard = qobject_cast<T_FormRippleTank3d*>(Child->widget()))
    Billiard->PrintForm();
  else if (auto* Direct = qobject_cast<T_3DSPL_Form*>(Child->widget()))
    Direct->WMPrintForm();
  else if (auto* Debug = qobject_cast<TDebugGeometryForm*>(Child->widget()))
    Debug->PrintForm();
  else if (auto* Notes = qobject_cast<TTextForm*>(Child->widget()))
    Notes->PrintForm();
  else if (auto* Estimate = qobject_cast<TGlobalEstimateForm*>(Child->widget()))
    Estimate->PrintPages();
  else if (auto* Point = qobject_cast<TPointRespForm*>(Child->widget()))
    Point->WMPrintForm();
  else if (auto* Measured = qobject_cast<TShowWaveForm*>(Child->widget()))
    Measured->PrintForm();
  else if (auto* Grid = qobject_cast<T_3DGridView*>(Child->widget()))
    Grid->WMPrintForm();
  else if (auto* Results = qobject_cast<TParameters*>(Child->widget()))
    Results->WMPrintForm();
  else if (auto* Quick = qobject_cast<TQRvForm*>(Child->widget()))
    Quick->Print();
  else if (auto* Powers = qobject_cast<TSourcePowerEstimateForm*>(Child->widget()))
    Powers->PrintForm();
  else if (auto* Materials = qobject_cast<T_3DMatForm*>(Child->widget()))
    Materials->PrintForm();
  else if (auto* Editing = qobject_cast<T_3DSourceEditView*>(Child->widget()))
    Editing->PrintForm();
  else if (auto* Lines = qobject_cast<TDebugForm*>(Child->widget()))
    Lines->PrintForm();
  else if (auto* List = qobject_cast<TMaterialForm*>(Child->widget()))
    List->PrintForm();
  else if (auto* Walk = qobject_cast<TRenderForm3D*>(Child->widget()))
    Walk->PrintForm();
  else if (auto* Rays = qobject_cast<TItraceForm*>(Child->widget()))
    Rays->PrintForm();
  else if (auto* Coverage = qobject_cast<TReflectorCoverageForm*>(Child->widget()))
    Coverage->PrintForm();
  else if (auto* Matrix = qobject_cast<T_3DGridMatrixView*>(Child->widget()))
    Matrix->WMPrintForm();
  else if (auto* Array = qobject_cast<TArraySourceEditDlg*>(Child->widget()))
    Array->PrintForm();
  else if (auto* PointEditor = qobject_cast<TPointSourceEditDlg*>(Child->widget()))
    PointEditor->PrintForm();
  else if (auto* Balloon = qobject_cast<T_3DDirectivityForm*>(Child->widget()))
    Balloon->PrintForm();
  else if (auto* Frequency = qobject_cast<TFrequencyForm*>(Child->widget()))
    Frequency->PrintForm();
  // Asks for a repaint of the area behind the children. It is reached whether or not a branch
  // printed, and the painting itself waits for the event loop.
  MdiArea->viewport()->update();
}

// ---- the room's files ---------------------------------------------------------------------------

void TMainForm::EraseCalculationAndResultFiles(const SetOfTFiles& Kinds) {
  // The erasing is the source list's work, so without a room or its source list there is nothing
  // to call. The delete commands that name a set of file kinds all come through here; wave files
  // and the whole room have handlers of their own.
  if (!RoomAssigned || !SourceList) return;
  SourceList->ConfirmOverwriteCalcAndResultFiles(Kinds, 0, "Erase files ?",
                                                 TconfOvrWriteFiles::confOnFileErase);
}

// Collects the numbered wave files first and erases them only after a Yes, so that the question
// can give their exact count.
void TMainForm::Wavefiles1Click() {
  // Comes before everything else, so that no player is still using a file that is about to be
  // erased.
  StopExternalPlayer();
  if (RoomBaseName.empty()) return;
  using enum TFiles;
  // One folder object answers all the look-ups below, which are 3 kinds with 300 numbers and 3
  // kinds with 1000, so 3900 in all.
  const TRoomFolder Folder(RoomBaseName);
  std::vector<std::string> Files;
  for (TFiles Kind : {ConvBinauralWavResult, CombBinauralWavResult, ConvBFormatWavResult,
                      CombBFormatWavResult, ConvSurRoundWavResult, CombSurRoundWavResult}) {
    // The three Comb kinds are numbered up to 300, the three Conv kinds up to 1000.
    const bool Mix = Kind == CombBinauralWavResult || Kind == CombBFormatWavResult ||
                     Kind == CombSurRoundWavResult;
    // The loop does not stop at the first number without a file, so gaps are allowed: with files 1
    // and 7 present, both are found.
    for (int n = 1; n <= (Mix ? 300 : 1000); ++n)
      if (std::string File = Folder.FindFirst(FileExtOfKind(Kind, n)); !File.empty())
        Files.push_back(std::move(File));
  }
  if (Files.empty()) return;
  if (ShowMessageDlg("Erase " + std::to_string(Files.size()) + " wave files?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  // No result is looked at, so a file that cannot be erased does not keep the others from going.
  for (const std::string& File : Files) EraseFileQuiet(File);
  // The stored output levels belonged to the erased files.
  if (AuralisationLists != nullptr) {
    AuralisationLists->ResetOutLevels();
    // Saved at once, or the stored list would still carry the levels of files that are gone.
    AuralisationLists->SaveFile();
  }
  UpDateJobForm();
}

void TMainForm::Allfiles1Click() {
  if (!RoomAssigned || RoomBaseName.empty()) return;
  // A copy, because RoomBaseName is global and need not survive DeAssignRoom. It is put back
  // before the files are erased.
  const std::string Key = RoomBaseName;
  // Only the last part of the path is shown: for "/rooms/Hall" the question names "Hall".
  if (ShowMessageDlg("Erase ALL " + fs::path(Key).filename().string() + " files? " + "\r\n" +
                         "(including geometry file)",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  // A window that will not close keeps the room in memory, and so its files.
  if (!DeAssignRoom()) return;
  // Lets waiting events run before the erasing starts, so that the windows just closed can finish
  // their own work first.
  DelayProcessingMessages(500);
  Status("Erasing files ...please wait!");
  // EraseRoomFiles takes only the kinds and no room name, so the name kept in Key has to be back
  // in place before the call.
  RoomBaseName = Key;
  EraseRoomFiles(AllFileKinds);
  // A copy of the list, since Remove changes the original during the loop. The entry goes only
  // when neither geometry file, Sur nor Parametric, exists any more: a room whose geometry could
  // not be erased can still be opened and stays listed.
  const std::vector<std::string> Recent = MRUFiles->Files();
  for (auto It = Recent.rbegin(); It != Recent.rend(); ++It)
    if (*It == Key && !platform::FileExistsCI(Key + FileExtOfKind(TFiles::Sur, 0)) &&
        !platform::FileExistsCI(Key + FileExtOfKind(TFiles::Parametric, 0)))
      MRUFiles->Remove(*It);
  Status("");
}

void TMainForm::UpDateJobForm() { UpdateJobForms(MdiArea); }

// ---- documents and help -------------------------------------------------------------------------

void TMainForm::Quickstartguide1Click() { ShowQuickStartGuide(); }

void TMainForm::Viewmanual1Click() {
  // No manual ships yet: the command shows the Quick Start Guide, which says what Telvo does.
  if (platform::FileExistsCI(ProgramDocumentPath(ManualFileName)))
    OpenProgramDocument(ManualFileName);
  else
    ShowQuickStartGuide();
}

void TMainForm::QuickReferenceCardActionExecute() { ShowQuickReferenceCard(); }

void TMainForm::ContentsClick() {
  // No help file ships: the introduction is the program's own Quick Start Guide.
  ShowQuickStartGuide();
}

// Passes F1 to the child window as a key press and shows the general help when nobody there makes
// use of it. sendEvent works at once, so a child that hands the key back calls this method again
// while the first call is still inside sendEvent; HandingOverF1 tells the two calls apart.
void TMainForm::ContextHelp1Click() {
  // The F1 handed to a child and passed back by it reaches this short-cut again: the child has no
  // help of its own.
  if (HandingOverF1) {
    // Only noted here. The outer call reads the flag after sendEvent returns; sending the key
    // again from here would never end.
    F1CameBack = true;
    return;
  }
  QMdiSubWindow* Child = MdiArea->currentSubWindow();
  // Without a current child the newest one is taken, the last in the order of creation.
  if (!Child && !MdiArea->subWindowList().isEmpty()) Child = MdiArea->subWindowList().back();
  if (!Child) {
    ContentsClick();
    return;
  }
  // The child's own F1: its context help.
  QWidget* Target = Child->widget() ? Child->widget() : Child;
  // focusWidget names the child that last had the focus inside Target, even when a menu or another
  // window holds it now, so the help fits the field the user was in.
  if (QWidget* Focus = Target->focusWidget()) Target = Focus;
  QKeyEvent Press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QKeyEvent Release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
  HandingOverF1 = true;
  F1CameBack = false;
  const bool Taken = QCoreApplication::sendEvent(Target, &Press);
  // The release follows the press even if the press was not taken, so that no widget is left with
  // a key that seems held down.
  QCoreApplication::sendEvent(Target, &Release);
  HandingOverF1 = false;
  // Two signs that the child has no help: no widget accepted the key, or it came back through the
  // short-cut.
  if (!Taken || F1CameBack) ContentsClick();
}

// ---- folders and programs -----------------------------------------------------------------------

void TMainForm::ExploreFolder(const std::string& Folder) {
  // A folder that cannot be shown is not reported.
  if (!Folder.empty()) OpenUrl(QUrl::fromLocalFile(QString::fromStdString(Folder)));
}

// Three sources in turn: the folder of the room, the folder the open dialog last used, then the
// room folder of the setup. A base name "/rooms/Hall" gives "/rooms"; a base name without a folder
// gives an empty text and falls through to the other two.
std::string TMainForm::CurrentRoomFolder() const {
  std::string Folder;
  if (!RoomBaseName.empty())
    Folder = fs::path(RoomBaseName + RoomGeometryExt).parent_path().string();
  // No room yet: where the open dialog starts.
  if (Folder.empty())
    Folder =
        OpenRoomDialogInitialDir.empty() ? SetupStrings.RoomDirectory : OpenRoomDialogInitialDir;
  return Folder;
}

void TMainForm::Explorecurrentroomdirectory1Click() { ExploreFolder(CurrentRoomFolder()); }

void TMainForm::Showwavefiles1Click() {
  const std::string Folder = CurrentRoomFolder();
  std::vector<std::string> Waves;
  // The pattern takes in every wave file of the folder, not just those that belong to the current
  // room.
  ListFolderFilesSorted(Folder, "*.wav", true, Waves);
  if (Waves.empty()) {
    ShowMessageDlg(
        "No .wav files have been created yet! Wave files are created in a single point "
        "response calculation and in offline convolution",
        TMsgDlgType::mtInformation, mbOK, 1100);
    return;
  }
  ExploreFolder(Folder);
}

void TMainForm::SketchupActionExecute() {
  if (!FileOfKindExists(TFiles::Skp, 0)) return;
  const std::string Model = platform::ResolveFileName(RoomFileNameOfKind(TFiles::Skp, 0));
  // A false result means that the desktop could not open the model, most likely because no program
  // is registered for it.
  if (!OpenUrl(QUrl::fromLocalFile(QString::fromStdString(Model))))
    ShowMessageDlg("Unable to open Sketchup!\r\n  Sketchup may not be installed on your system.",
                   TMsgDlgType::mtError, mbOK);
}

void TMainForm::ImportoldmaterialLibrary1Click() {
  const std::string M = SetupStrings.MaterialDirectory;
  if (ShowMessageDlg("This operation will overwrite the existing material library continue anyway?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  // FileName works both ways: it goes in as the suggested name and comes out as the file chosen.
  TFileDialogRequest Request;
  Request.Title = "Select Material Library File";
  Request.Filter = "Material Library|*.Lib";
  Request.FileName = "Material.lib";
  Request.InitialDir = platform::ProgramFolder();
  if (!ExecuteFileDialog(Request)) return;
  // Refuses a folder or a name that does not exist, before anything has been backed up or
  // replaced.
  if (!fs::is_regular_file(Request.FileName)) {
    ShowMessageDlg("No legal file selected", TMsgDlgType::mtError, mbOK);
    return;
  }
  const std::string Library = M + "/" + ConvertedMaterialLibraryName;
  const std::string Backup = Library + ".bak";
  // On a first import there is no library yet, so both the notice and the backup are skipped.
  if (platform::FileExistsCI(Library)) {
    ShowMessageDlg("The current material library:\r\n " + Library + "\r\n" +
                       " will be replaced by the imported library." + "\r\n" +
                       " a backup is created:" + "\r\n" + " " + Backup,
                   TMsgDlgType::mtInformation, mbOK);
    // Without its backup the library the user has is not given up.
    if (!CopyFileTo(platform::ResolveFileName(Library), Backup)) {
      ShowMessageDlg(
          "The backup " + Backup + " could not be written: the material library was left as it is.",
          TMsgDlgType::mtError, mbOK);
      return;
    }
  }
  // Success needs both: the import reports it, and the library is really found at the path worked
  // out above. The import gets just the source file, so this check ties it to the expected target.
  if (ImportOldMaterialLibrary(Request.FileName) && platform::FileExistsCI(Library))
    ShowMessageDlg(Library + " has been created", TMsgDlgType::mtInformation, mbOK);
  else
    ShowMessageDlg(Library + " has not been created", TMsgDlgType::mtError, mbOK);
}

}  // namespace telvo
