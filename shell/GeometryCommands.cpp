// The main window's commands that move geometry in and out: the CAD import through the CAD
// import dialog and Plangate, the exports of the room (CAD and GEO texts, DXF, VRML), and the
// files dropped on the window.

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cadreader/ReadDxf.h"
#include "cadreader/ui/DxfParamsForm.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "geometry/RoomExports.h"
#include "platform/FileResolver.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "shell/InstanceHandOver.h"
#include "shell/MainWindow.h"

namespace telvo {

namespace {

// Goes into the import's questions and messages only. What the import accepts is decided by the
// Accepted table in ImportDXFfiles1Click, so a new kind has to be added in both places.
const char* const CadKinds = "DXF, DWG, 3DS, STL, OBJ, PLY, CAD, STEP or IGES";

// Changes only the bytes a to z, so the length stays the same and the bytes of UTF-8 letters are
// left alone. Callers rely on that when they cut an extension off a name by the size of its
// upper-case form.
std::string UpperCase(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

// The extension of a file name (with its dot), taken from the name part only; empty when none.
std::string ExtensionOf(const std::string& Name) {
  // Searching for the dot and the slash together keeps a dot in a folder name from counting:
  // "plans.v2/hall" finds the slash and gives an empty string, while "plans.v2/hall.dxf" gives
  // ".dxf".
  const size_t Dot = Name.find_last_of("./");
  return Dot == std::string::npos || Name[Dot] != '.' ? std::string() : Name.substr(Dot);
}

// True means stop: the user has been told that there is no room, and the caller only has to
// return.
bool NoRoomToExport() {
  if (RoomAssigned) return false;
  ShowMessageDlg("No room assigned - open the room to be converted ", TMsgDlgType::mtInformation,
                 mbOK);
  return true;
}

// A wave that an auralisation wrote for the room: its name less ".wav" ends in the extension of
// one of the six wave-result kinds with a job number.
bool IsRoomResultWave(const std::string& File) {
  // For "hall.abc12.wav" Base is "hall.abc12" and Ext is ".ABC12". Digits then moves back from 6
  // to 4, so the job number is 12.
  const std::string Base = File.substr(0, File.size() - ExtensionOf(File).size());
  const std::string Ext = UpperCase(ExtensionOf(Base));
  size_t Digits = Ext.size();
  while (Digits > 0 && Ext[Digits - 1] >= '0' && Ext[Digits - 1] <= '9') --Digits;
  // Without digits at the end there is no job number, which also covers an empty Ext. More than
  // nine digits are turned down because std::stoi would throw on a number too large for an int;
  // 999999999 still fits.
  if (Digits == Ext.size() || Ext.size() - Digits > 9) return false;
  const int Job = std::stoi(Ext.substr(Digits));
  // The extension is built anew for each kind and compared whole, so the naming rule stays in
  // FileExtOfKind. The loop needs the six kinds to stand next to each other in TFiles.
  for (int K = static_cast<int>(TFiles::ConvBinauralWavResult);
       K <= static_cast<int>(TFiles::CombSurRoundWavResult); ++K)
    if (UpperCase(FileExtOfKind(static_cast<TFiles>(K), Job)) == Ext + ".WAV") return true;
  return false;
}

}  // namespace

// Takes a drawing through to an assigned room: pick the drawing, claim the room name, choose the
// parametric file, convert in the dialog, assign the result. With FromMenu false no drawing is
// asked for and OpenDXFDialogFileName must already hold it, as DropFiles sees to. Each refusal or
// cancelled step simply returns.
void TMainForm::ImportDXFfiles1Click(bool FromMenu) {
  if (Runs->GetnumberOfBusyRunners() > 0) {
    ShowMessageDlg(Runs->NamingBusyRunWindows(
                       std::string("Active processes please end these tasks before importing ") +
                       CadKinds + " room model\r\n    (Press F1 for help!)"),
                   TMsgDlgType::mtInformation, mbOK, 1100);
    return;
  }
  if (RoomAssigned &&
      ShowMessageDlg(std::string("Finish room in memory and create surface file from ") + CadKinds +
                         " input ?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  // False ends the import here, before a drawing has been chosen.
  if (!DeAssignRoom()) return;
  if (FromMenu) {
    TFileDialogRequest Open;
    Open.Title = std::string("Select ") + CadKinds + " file...";
    Open.Filter =
        "All room import files (dxf,dwg,3ds,stl,obj,ply,cad,step,iges)|*.dxf;*.dwg;*.3ds;*.stl;"
        "*.obj;*.ply;*.cad;*.step;*.stp;*.iges;*.igs|Drawing exchange files (dxf)|*.dxf|Drawing "
        "files (dwg)|*.dwg|3D Studio (3ds)|*.3ds|Stereo Lithography files (stl)|*.stl|WaveFront "
        "OBJ files (obj)|*.obj|Stanford triangle format (ply)|*.ply|CATT's cad format "
        "(cad)|*.cad|STEP file (step)|*.step;*.stp|IGES files "
        "(iges)|*.iges;*.igs";
    Open.InitialDir = OpenDXFDialogInitialDir;
    Open.FileName = OpenDXFDialogFileName;
    if (!ExecuteFileDialog(Open)) return;
    // Kept in members so that the next import opens at the same folder and file.
    OpenDXFDialogFileName = Open.FileName;
    OpenDXFDialogInitialDir = QFileInfo(QString::fromStdString(Open.FileName)).absolutePath().toStdString();
  }
  const std::string Drawing = OpenDXFDialogFileName;
  static const std::vector<std::string> Accepted = {".CAD", ".DXF", ".DWG", ".STL", ".3DS", ".OBJ",
                                                    ".PLY", ".STEP", ".IGS", ".STP", ".IGES"};
  const std::string Ext = UpperCase(ExtensionOf(Drawing));
  if (Ext.empty() || std::find(Accepted.begin(), Accepted.end(), Ext) == Accepted.end()) {
    ShowMessageDlg("Invalid extension of file: " + Drawing +
                       "\r\n  file must have extension .DXF, .DWG, .3DS, .STL, .OBJ, .PLY, .CAD, "
                       ".STEP, .STP, .IGES or .IGS",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  // Said before anything is asked or erased: no room file is given up for a drawing that cannot
  // be read.
  if (Ext == ".DWG") {
    ShowMessageDlg("Cannot import " + Drawing + ":\r\n  " + cadreader::DwgNotReadableMessage,
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  // Ext is the upper-case copy, but only its length counts here, and that equals the length in
  // Drawing. This first base name, the drawing's own, is what the hand-over is asked about; the
  // save dialog may change it below.
  RoomBaseName = Drawing.substr(0, Drawing.size() - Ext.size());
  TInstanceHandOver* HandOver = ProgramHandOver();
  // Read before runInstanceHandOver, which may change the key held, so that GiveBack has the
  // earlier one to return to. Without a hand-over object the whole step is skipped.
  const std::string EarlierKey = HandOver ? HandOver->HeldKey() : std::string();
  if (HandOver && !HandOver->runInstanceHandOver(RoomBaseName, false)) return;
  // An import that stops without a room (a dialog cancelled, nothing converted) gives the key
  // back: another Telvo importing a drawing of the same name would hand it to this one and end.
  struct TGiveBackKey {
    TInstanceHandOver* HandOver;
    // A reference is enough because EarlierKey is declared before GiveBack and so outlives it.
    const std::string& Key;
    ~TGiveBackKey() {
      // Runs at every return below and at the normal end. RoomAssigned is looked at only then, so
      // an import that did produce a room keeps its new key.
      if (HandOver && !RoomAssigned) HandOver->ReturnToKey(Key);
    }
  } GiveBack{HandOver, EarlierKey};

  const std::string P = FileExtOfKind(TFiles::Parametric, 0);
  TFileDialogRequest Save;
  Save.Save = true;
  Save.Title = "Save parametric file as...";
  const QFileInfo Current(QString::fromStdString(RoomBaseName));
  // The folder used last may have been removed or never set; the room folder from the set-up then
  // takes its place.
  Save.InitialDir = std::filesystem::is_directory(SaveDXFAsSurDialogInitialDir)
                        ? SaveDXFAsSurDialogInitialDir
                        : SetupStrings.RoomDirectory;
  Save.FileName = Current.fileName().toStdString() + P;
  Save.Filter = "Parametric files (*" + P + ")|*" + P;
  Save.DefaultExt = P;
  // An existing room file is asked about below.
  Save.CallerAsksBeforeReplacing = true;
  if (!ExecuteFileDialog(Save)) return;
  SaveDXFAsSurDialogInitialDir = QFileInfo(QString::fromStdString(Save.FileName)).absolutePath().toStdString();
  // From here the room is named after the file chosen, no longer after the drawing. Whatever
  // extension was typed is cut off and P put on again, so ParFile always ends in P.
  RoomBaseName = Save.FileName.substr(0, Save.FileName.size() - ExtensionOf(Save.FileName).size());
  const std::string ParFile = RoomBaseName + P;
  if (std::filesystem::exists(ParFile) &&
      ShowMessageDlg(ParFile + " already exists, overwrite ?", TMsgDlgType::mtConfirmation,
                     mbYesNo) != mrYes)
    return;
  // Has to come before the dialog: the test for ParFile after it takes the file's presence as the
  // sign that something was converted, and a file left from an earlier room would pass for a
  // result.
  EraseRoomFiles({TFiles::Parametric, TFiles::Bin, TFiles::Pcv, TFiles::PcvOGL});

  bool SketchUp = false;
  {
    TDxfParamsForm Form(GetCommonDataFolder());
    Form.SetData(Drawing, ParFile);
    // DxfDialogRunner, when set, takes the place of the modal exec and drives the form itself.
    if (DxfDialogRunner)
      DxfDialogRunner(Form);
    else
      Form.exec();
    // Read while the form still exists; it is destroyed at the end of this block, before the room
    // is assigned.
    SketchUp = Form.SketchUpCompatibleParFileCheckBox->isChecked();
  }
  QCoreApplication::processEvents();
  // Nothing was converted or the dialog was cancelled, so no room is assigned and GiveBack returns
  // the key.
  if (!std::filesystem::exists(ParFile)) return;
  AssignRoom(true, !SketchUp);
  // RoomAssigned is tested again since AssignRoom may end without a room, and the normalizing
  // needs one.
  if (SketchUp && RoomAssigned) NormalizeFflesForImportIintoSketchupClick(false);
}

void TMainForm::ExportTelvoroomtoCADformatCATTformat1Click() {
  if (NoRoomToExport()) return;
  // The export goes beside the room's own files under the same base name, without asking for a
  // name. The separator between the values comes from the set-up.
  const std::string File = RoomBaseName + ".CAD";
  WriteRoomCadFile(File, SetupParameters.ASCIIseperator);
  AskToShowFileInEditor(File, RoomBaseName + ".CAD has been created.",
                        TMsgDlgType::mtConfirmation, 0, -1, -1, true);
}

void TMainForm::ExportTelvoroomtoGEOgeometryformatCATTformat1Click() {
  if (NoRoomToExport()) return;
  const std::string File = RoomBaseName + ".geo";
  WriteRoomGeoFile(File, SetupParameters.ASCIIseperator);
  AskToShowFileInEditor(File, RoomBaseName + ".geo has been created.",
                        TMsgDlgType::mtConfirmation, 0, -1, -1, true);
}

void TMainForm::ExportTelvoRoomToDXFFileClick() {
  if (NoRoomToExport()) return;
  const std::string File = RoomBaseName + ".DXF";
  // The writer returns a summary of what it exported, from which DxfExportMessage makes the text
  // shown to the user.
  const TDxfExportSummary Summary = WriteRoomDxfFile(File);
  ShowMessageDlg(DxfExportMessage(File, Summary), TMsgDlgType::mtInformation, mbOK);
}

void TMainForm::ExporttoVRMLfile1Click() {
  if (!RoomAssigned) {
    ShowMessageDlg("No room assigned - nothing to export", TMsgDlgType::mtError, mbOK);
    return;
  }
  ExportRoomToVRML(RoomBaseName + ".wrl");
}

// Handles dropped files one by one, by extension: a drawing is imported, an archive or a room is
// opened, waves go to the measurement side and directivity files to their view. OpenNothingYet
// allows one main action per drop, and WavesNotLoaded lets the waves be loaded once, as a group.
void TMainForm::DropFiles(const std::vector<std::string>& Files) {
  // The message boxes and processEvents below let further events in, so new drops are held off
  // until this one is done. Again sets the flag back on every way out.
  AcceptDrag = false;
  struct TAcceptAgain {
    bool& Flag;
    ~TAcceptAgain() { Flag = true; }
  } Again{AcceptDrag};
  const int N = static_cast<int>(Files.size());
  if (N == 0) return;
  int L = N;
  // With 14 files, Yes handles the first 10, No all 14, and Cancel none.
  if (N >= 11) {
    const int Answer = ShowMessageDlg(
        std::to_string(N) + " files were dropped on Telvo - limit files to open to 10 of those?",
        TMsgDlgType::mtConfirmation, mbYesNoCancel);
    if (Answer == mrYes) L = 10;
    else if (Answer != mrNo) return;
  }
  bool OpenNothingYet = true, WavesNotLoaded = true;
  static const char* const CadExtensions[] = {"DXF", "DWG", "STL", "3DS",  "OBJ", "PLY",
                                              "CAD", "STEP", "STP", "IGES", "IGS"};
  static const char* const DirectivityExtensions[] = {".So8", ".SoCF1Tab", ".SoCF2Tab",
                                                      ".CF1", ".CF2",      ".LOB"};
  // Gathers the waves of the drop in one go, leaving out results that an auralisation wrote. The
  // loop calls it at the first suitable wave, and WavesNotLoaded keeps later ones from loading the
  // same list again.
  const auto LoadWaves = [&] {
    std::vector<std::string> Waves;
    for (const std::string& W : Files)
      if (std::filesystem::exists(W) && UpperCase(ExtensionOf(W)) == ".WAV" && !IsRoomResultWave(W))
        Waves.push_back(W);
    if (Waves.empty()) return;
    // The handler gets the whole list at once; without one, a signal is sent for each wave.
    if (LoadMeasuredResponses) {
      LoadMeasuredResponses(Waves);
    } else {
      for (const std::string& W : Waves) emit OpenMeasuredResponse(QString::fromStdString(W));
    }
  };
  for (int I = 0; I < L; ++I) {
    const std::string& F = Files[static_cast<size_t>(I)];
    const std::string Dotted = ExtensionOf(F);
    // Missing files are passed over, as are names without an extension or with a bare dot at the
    // end.
    if (!std::filesystem::exists(F) || Dotted.size() < 2) continue;
    const std::string X = UpperCase(Dotted.substr(1));
    const std::string B = F.substr(0, F.size() - Dotted.size());
    if (OpenNothingYet &&
        std::find(std::begin(CadExtensions), std::end(CadExtensions), X) != std::end(CadExtensions)) {
      OpenDXFDialogFileName = F;
      ImportDXFfiles1Click(false);
      // Cleared even if the import was cancelled, so a second drawing in the same drop does not
      // start another import.
      OpenNothingYet = false;
      continue;
    }
    if (X == "TELVOZIPARCHIVE" && OpenNothingYet) {
      OpenRoomDialogFileName = B + ".TelvoZipArchive";
      OpenRoomClick(TOpenRoomSender::None);
      OpenNothingYet = false;
      continue;
    }
    std::string K = B;
    // A result wave carries two extensions: "hall.abc12.wav" gives B "hall.abc12" and K "hall",
    // the name its room would have. A plain "hall.wav" gives "hall" as well.
    if (X == "WAV") K = B.substr(0, B.size() - ExtensionOf(B).size());
    const std::string& WaveDir = SetupStrings.DefaultWaveSignalDir;
    // A test on the beginning of the text: files under the default wave folder are signals, not
    // part of a room, and are skipped.
    if (!WaveDir.empty() && K.rfind(WaveDir, 0) == 0) continue;
    std::string Room;
    // A wave of the room already open is not matched with its room file. Room then stays empty, so
    // the wave is loaded without the question below and the room is not opened again.
    const bool OwnWave = X == "WAV" && RoomAssigned &&
                         K.substr(0, K.size() - ExtensionOf(K).size()) == RoomBaseName;
    if (!OwnWave) {
      // The room as saved, in any letter case ("hall.PAR").
      for (const char* Ext : {".Par", ".Sur"})
        if (platform::FileExistsCI(K + Ext)) {
          Room = platform::ResolveFileName(K + Ext);
          break;
        }
    }
    if (!Room.empty()) {
      // Yes stands for the button "Wave file(s)": clearing OpenNothingYet skips opening the room
      // and leads on to LoadWaves. Any other answer opens the room.
      if (OpenNothingYet && X == "WAV" &&
          MessageDlgCustomButtons("?Open wave file(s) in measurement window or load associated room",
                                  TMsgDlgType::mtConfirmation, mbYes | mbNo, "?Signal(s) or room",
                                  {"Wave file(s)", "Room"}) == mrYes)
        OpenNothingYet = false;
      if (OpenNothingYet) {
        OpenRoomDialogFileName = Room;
        OpenRoomClick(TOpenRoomSender::None);
        // Opening a room ends the drop; the files after this one are not looked at.
        return;
      }
      if (X == "WAV" && !IsRoomResultWave(F) && WavesNotLoaded) {
        WavesNotLoaded = false;
        OpenNothingYet = false;
        LoadWaves();
      }
    } else if (WavesNotLoaded && X == "WAV") {
      if (!IsRoomResultWave(F)) {
        WavesNotLoaded = false;
        OpenNothingYet = false;
        LoadWaves();
      }
    } else {
      // The table's entries start with a dot and are in mixed case, while X is upper case without
      // the dot, hence D + 1 and UpperCase.
      for (const char* D : DirectivityExtensions)
        if (X == UpperCase(D + 1)) {
          if (OpenDirectivityView) OpenDirectivityView(F);
        }
    }
    QCoreApplication::processEvents();
  }
}

}  // namespace telvo
