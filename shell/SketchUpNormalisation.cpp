// The command that rewrites the room's geometry file in the plain form other modellers read, and
// brings the room's lists in line with the new surface numbers.

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <filesystem>
#include <string>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "geometry/SketchUpParFile.h"
#include "materials/SurfaceMaterials.h"
#include "platform/FileResolver.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "shell/MainWindow.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// Lets pending events run for a moment, so that closing windows and files settle.
void PauseProcessingEvents(int Milliseconds) {
  QEventLoop Loop;
  QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
  Loop.exec();
}

}  // namespace

void TMainForm::NormalizeFflesForImportIintoSketchupClick(bool Asking) {
  if (!RoomAssigned) return;
  if (Runs->GetnumberOfBusyRunners() >= 1) {
    ShowMessageDlg(Runs->NamingBusyRunWindows("Active processes!\r\n  please end these tasks before "
                                              "loading new room\r\n    (Press F1 for help!)"),
                   TMsgDlgType::mtInformation, mbOK, 1100);
    return;
  }
  if (Asking &&
      ShowMessageDlg("Making the parametric file compatible with Sketchup\n\r  will remove advanced "
                     "scripting Keywords from the par file such as:\n\r    Const, Var, For..End, "
                     "Mtranslate, MRotate etc.\n\r\n\rPress ABORT if you wish to create a backup "
                     "copy before proceeding!",
                     TMsgDlgType::mtConfirmation, mbOK | mbAbort, 0) != mrOk)
    return;
  PauseProcessingEvents(500);
  if (!PrepareRun(TPrepRun::prepCopyRoom)) {
    ShowMessageDlg("No room assigned - open the room to be converted ", TMsgDlgType::mtInformation,
                   mbOK, 0);
    return;
  }
  bool Written = false;
  try {
    Written = WriteSketchUpCompatibleParFile();
  } catch (const Exception&) {
    // The old file stays whole; the room is read again from it below.
    Written = false;
  }
  if (Written) {
    // The stored surface numbers follow the new numbering: internal number + 1.
    if (SourceList) SourceList->SubstituteNumbers();
    if (GridSurfacesList) GridSurfacesList->Save(true);
    if (ReflectorSurfacesList) ReflectorSurfacesList->Save(true);
    // Without a material file there is nothing to renumber (reading would erase the results).
    if (std::filesystem::exists(platform::ResolveFileName(RoomFileNameOfKind(TFiles::Mat, 0)))) {
      TSurfMatDB Materials;
      if (Materials.ReadFile()) Materials.SubstituteNumbers();
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(RoomBaseName));
  } else {
    ShowMessageDlg("Error Creating Sketchup compatible .par file.", TMsgDlgType::mtError, mbOK, 0);
  }
  AfterRun();
  PauseProcessingEvents(500);
  DeAssignRoom();
  PauseProcessingEvents(500);
  AssignRoom(true, true);
}

}  // namespace telvo
