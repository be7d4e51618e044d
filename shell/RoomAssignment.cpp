#include "shell/RoomAssignment.h"

#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "core/FileHelpers.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"
#include "room/GridSurfaceLists.h"
#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "core/TextHelpers.h"
#include "room/ViewLists.h"
#include "geometry/EdgeList.h"
#include "geometry/ReadGeometry.h"
#include "geometry/WallGeometry.h"
#include "geometry/WallGraph.h"
#include "materials/RoomMaterials.h"
#include "platform/FileResolver.h"
#include "shell/InstanceHandOver.h"
#include "shell/MainWindow.h"
#include "shell/RecentFiles.h"
#include "shell/RoomArchive.h"
#include "core/ProgramVersion.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* ActiveProcessesText =
    "Active processes!\r\n  please end these tasks before loading new room\r\n    (Press F1 for "
    "help!)";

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

std::string AsciiLower(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return S;
}

std::string UpperExt(const std::string& Path) {
  const std::string P = platform::NormalizeSeparators(Path);
  const std::size_t Slash = P.rfind('/');
  const std::size_t Dot = P.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
  std::string Ext = P.substr(Dot);
  for (char& C : Ext)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Ext;
}

bool GeometryFileExists(const std::string& Base) {
  return platform::FileExistsCI(Base + FileExtOfKind(TFiles::Sur, 0)) ||
         platform::FileExistsCI(Base + FileExtOfKind(TFiles::Parametric, 0));
}

std::string ShortRoomPath() { return ShortenPath(RoomBaseName, 60); }

std::string GeometryFilter() {
  const std::string S = FileExtOfKind(TFiles::Sur, 0);
  const std::string P = FileExtOfKind(TFiles::Parametric, 0);
  return "Geometry files (*" + S + ") and (*" + P + ")" + "|*" + S + ";*" + P;
}

// ---- Stand-ins of the calculation core ---------------------------------------------------------
// Not yet: the calculation core (surface check, room set-up file, surface and cube tables,
// interior/exterior analysis). These stand-ins give the later stages a room model they can work
// on: planes, boxes, areas, principal axes and flat corners of every wall, and one space cube
// that holds all walls. Nothing is cached or erased.

// Not yet: the surface-table digest of the calculation core; the table always counts as stale.
struct TTableState {
  bool Current = false;
};

TTableState IsSurfaceTableCurrent(bool& ForceTableRebuild, std::string& Digest) {
  (void)ForceTableRebuild;
  const std::string Par = RoomFileNameOfKind(TFiles::Parametric, 0);
  const std::string Sur = RoomFileNameOfKind(TFiles::Sur, 0);
  Digest = FileSHA1Hex(platform::ResolveFileName(platform::FileExistsCI(Par) ? Par : Sur));
  return {};
}

// Not yet: CheckRoomSurfaces of the calculation core; this one makes the same two checks and
// stores the planes (ComputeWallPlane of the wall geometry).
bool CheckRoomSurfaces() {
  const int32_t Walls = RoomData->LastWallIndex + 1;
  WallNorms.resize(static_cast<std::size_t>(std::max(Walls, 0)));
  for (int32_t w = 0; w < Walls; ++w) {
    TCornerArr P;
    int32_t Last = -1;
    GetWallCornerPoints(w, P, Last);
    const int32_t User = SurfaceStringHash->GetUserNumber(w);
    for (int32_t k = 0; k <= Last; ++k) {
      const TPt3D& A = P[static_cast<std::size_t>(k)];
      const TPt3D& B = P[static_cast<std::size_t>(k + 1)];
      if (A.x == B.x && A.y == B.y && A.z == B.z) {
        ShowMessageDlg("Surface: " + std::to_string(User) + ": point " + std::to_string(k + 1) +
                           " and " + std::to_string(k == Last ? 1 : k + 2) + " are equal. Check " +
                           RoomGeometryExt + " file." + "\r\n    (Press F1 for help!)",
                       TMsgDlgType::mtError, mbOK, 1110);
        return false;
      }
    }
    if (!ComputeWallPlane(P, Last, WallNorms[static_cast<std::size_t>(w)])) {
      ShowMessageDlg("Unable to estimate normalvector for surface " + std::to_string(User) +
                         "\r\nSurface holds no area !\r\n\r\nRemove surface from " +
                         RoomGeometryExt + " file or correct the surface !",
                     TMsgDlgType::mtError, mbOK, 1091);
      return false;
    }
  }
  return true;
}

// Not yet: LoadRoomSetupFile of the calculation core (the room's set-up file and the version
// questions). The room gets the default set-up, nothing is read or written.
bool LoadRoomSetupFile(int32_t& StoredVersion, bool& ForceTableRebuild) {
  (void)ForceTableRebuild;
  TRoomSetupRecord& S = *RoomSetup;
  S.Temperature = 20.0f;
  S.RelativeHumidity = 50.0f;
  S.MaxWarp = 0.01f;
  S.MaxWallOverlap = 0.05f;
  S.InteriorMargin = 0.1f;
  S.ImpulseResponseResolution = 1.0f;
  S.ImpulseResponseLength = 2000;
  S.Version = static_cast<float>(ProgramVersion);
  StoredVersion = static_cast<int32_t>(std::nearbyint(ProgramVersion));
  UpdateSoundSpeedAndAirAbsorption();
  RoomData->TotalWallArea = 0;
  RoomData->AbsorbingArea = 0;
  return true;
}

// Not yet: PrepareRoomTables of the calculation core (the surface table file and the cube grid).
// The per-wall boxes, principal axes, flat corners, edge slopes and areas come from the wall
// geometry; one space cube over the whole room holds every wall.
bool PrepareRoomTables(const TTableState& State, bool ForceTableRebuild,
                       const std::string& Digest) {
  (void)State;
  (void)ForceTableRebuild;
  (void)Digest;
  ComputeWallBoxesAndAreas();
  const int32_t Walls = RoomData->LastWallIndex + 1;

  TRoomData& R = *RoomData;
  R.CubeCount = {1, 1, 1};
  R.CubeTotal = 1;
  R.CubeStrideZ = 1;
  R.CubeLastIndex = {0, 0, 0};
  for (int Axis = 0; Axis < 3; ++Axis) {
    const double Edge = std::max(R.RoomExtent[Axis] + 0.04, 0.01);
    R.CubeEdge[Axis] = Edge;
    R.CubeEdgeInverse[Axis] = 1.0 / Edge;
  }
  CubeGridX = {0.0, R.CubeEdge.x};
  CubeGridY = {0.0, R.CubeEdge.y};
  CubeGridZ = {0.0, R.CubeEdge.z};
  SizeCubeArrays(1);
  CubeCoordinates[0] = TIntPt3D{0, 0, 0};
  CubesWalls[0].clear();
  for (int32_t w = 0; w < Walls; ++w) CubesWalls[0].push_back(w);
  return true;
}

// Not yet: FreeRoomTables of the calculation core.
void FreeRoomTables() {
  std::vector<TFlatCorners>().swap(WallFlatCorners);
  std::vector<std::vector<double>>().swap(WallEdgeSlopes);
}

// Not yet: the interior/exterior analysis of the calculation core; every surface counts as
// interior.
void BuildInteriorExteriorFlags(bool) {
  InteriorExteriorFlags.assign(static_cast<std::size_t>(std::max(RoomData->LastWallIndex + 1, 0)),
                               0);
  CornerInteriorExteriorFlags.assign(
      static_cast<std::size_t>(std::max(RoomData->LastCornerIndex + 1, 0)), 0);
}

void FreeInteriorExteriorFlags() {
  std::vector<uint8_t>().swap(InteriorExteriorFlags);
  std::vector<uint8_t>().swap(CornerInteriorExteriorFlags);
}

// Not yet: ConvertResultFilesToVersion11 of the jobs subsystem (old result files of jobs
// 1..1000 are not converted).
void ConvertResultFilesToVersion11(int32_t StoredVersion) { (void)StoredVersion; }

// The job files that a room without a parameter-definition file cannot keep.
SetOfTFiles JobResultFileKinds() {
  SetOfTFiles Kinds = SetOfTFiles::Range(TFiles::Ene, TFiles::MPtEx);
  Kinds.Include(TFiles::MSource);
  Kinds = Kinds + SetOfTFiles::Range(TFiles::ParOld, TFiles::WavBRIR);
  return Kinds;
}

// The MDI children that hold the room's data: closed first when the room goes.
constexpr const char* RoomWindowClasses[] = {
    "TSourceListDlg", "TMaterialForm", "TDefineGridForm", "TDefineReflectorsForm",
    "TJobListForm",   "T_Form3d",      "TRenderForm3D"};

// The names in the room's folder, in lower case: one listing instead of a look-up per file.
std::set<std::string> LowerCaseNamesBeside(const std::string& Base) {
  std::set<std::string> Names;
  std::error_code Ec;
  for (auto It = fs::directory_iterator(fs::path(Base).parent_path(), Ec);
       !Ec && It != fs::directory_iterator(); It.increment(Ec))
    Names.insert(AsciiLower(It->path().filename().string()));
  return Names;
}

// The room's working files that an assignment may write (every kind without a number but the
// geometry itself), and which of them were there before it began: a failed assignment takes
// away what it wrote, and only that.
class TWorkingFilesBefore {
 public:
  TWorkingFilesBefore() : FExisting(Present()) {}

  void EraseNewFiles() const {
    const SetOfTFiles Now = Present();
    for (int K = 0; K < FileKindCount; ++K) {
      const auto Kind = static_cast<TFiles>(K);
      if (Now.Contains(Kind) && !FExisting.Contains(Kind)) EraseFileOfKind(Kind, 0);
    }
  }

 private:
  static SetOfTFiles Present() {
    const std::set<std::string> Names = LowerCaseNamesBeside(RoomBaseName);
    const std::string Stem = AsciiLower(fs::path(RoomBaseName).filename().string());
    SetOfTFiles Found;
    for (int K = 0; K < FileKindCount; ++K) {
      const auto Kind = static_cast<TFiles>(K);
      const std::string Ending = FileExtOfKind(Kind, 0);
      const bool Numbered = Ending != FileExtOfKind(Kind, 1);
      if (Ending.empty() || Numbered || Kind == TFiles::Sur || Kind == TFiles::Parametric) continue;
      if (Names.count(Stem + AsciiLower(Ending)) > 0) Found.Include(Kind);
    }
    return Found;
  }

  SetOfTFiles FExisting;
};

// A closed sub-window that is not deleted stays in the area hidden: it counts as closed.
QList<QMdiSubWindow*> OpenChildren(QMdiArea* Area) {
  QList<QMdiSubWindow*> Open;
  for (QMdiSubWindow* Sub : Area->subWindowList())
    if (!Sub->isHidden()) Open.push_back(Sub);
  return Open;
}

}  // namespace

std::string StatisticsRoomBaseName() {
  return platform::NormalizeSeparators(QDir::tempPath().toStdString()) + "/Statistics";
}

bool IsStatisticsRoom(const std::string& BaseName) {
  return platform::NormalizeSeparators(BaseName) == StatisticsRoomBaseName();
}

// ---- TRoomAssignment ----------------------------------------------------------------------------

TRoomAssignment::TRoomAssignment(TMainForm& Main) : FMain(Main) {}

TRoomAssignment::~TRoomAssignment() {
  // The windows went with the main window; what is left of the room goes now.
  if (FModel || RoomAssigned) FreeRoom();
}

void TRoomAssignment::OpenRoomClick(TOpenRoomSender Sender) {
  if (Busy()) return;
  TBusyScope Scope(FBusy);
  if (FMain.GetnumberOfRunners() > 0) {
    ShowMessageDlg(ActiveProcessesText, TMsgDlgType::mtInformation, mbOK, 1100);
    return;
  }
  if (RoomAssigned && ShowMessageDlg("Finish room in memory and load new room ?",
                                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  // A window that refuses to close keeps its room: nothing else may be opened then.
  if (!DeAssignRoom()) return;

  if (Sender != TOpenRoomSender::None) {
    TFileDialogRequest Request;
    Request.InitialDir = FMain.OpenRoomDialogInitialDir;
    Request.FileName = FMain.OpenRoomDialogFileName;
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
      const std::string Ext = UpperExt(Request.FileName);
      if (Ext != ".SUR" && Ext != ".PAR") Request.FileName.clear();
    }
    if (!FMain.ExecuteFileDialog(Request)) {
      FMain.Status("");
      return;
    }
    FMain.OpenRoomDialogFileName = Request.FileName;
  }

  const std::string Name = FMain.OpenRoomDialogFileName;
  const std::string Ext = UpperExt(Name);
  if (Ext == ".TELVOZIPARCHIVE" || Ext == ".ZIP")
    OpenArchivePath(Name);
  else
    OpenRoomPath(Name, Sender);
}

void TRoomAssignment::OpenRoomPath(const std::string& Name, TOpenRoomSender Sender) {
  const std::string Ext = UpperExt(Name);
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
    ShowMessageDlg(InvalidRoomFileNameText, TMsgDlgType::mtError, mbOK);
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
  if (!FMain.ExecuteFileDialog(Request)) {
    FMain.Status("");
    return;
  }

  std::string InternalName;
  UnpackRoomArchive(Name, Request.FileName, InternalName,
                    [this](const std::string& Text) { FMain.Status(Text); });
  // Unpacked: RoomBaseName is the new room. Otherwise the room that was open before comes back.
  if (RoomBaseName.empty()) {
    FMain.Status("");
    return;
  }
  CleanRoomFiles();
  AssignRoom(false, true);

  if (FileOfKindExists(TFiles::Afx, 0) &&
      ShowMessageDlg("This TelvoZipArchive contains an Audio effects file: \n\r  " +
                         RoomFileNameOfKind(TFiles::Afx, 0) + "\n\r" +
                         "  Create audio files needed for auralisations (this may take a while)?",
                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
    FMain.raise();
    FMain.activateWindow();
    ProcessPendingMessages();
    // Not yet: the audio effects window of the measurement tools, which runs the batch file.
    SendTextToMainForm("The audio effects batch " + RoomFileNameOfKind(TFiles::Afx, 0) +
                       " cannot be run: the audio effects window is not available");
  }
}

void TRoomAssignment::MRUFilesClick(const std::string& AFileName) {
  FMain.OpenRoomDialogFileName = AFileName;
  OpenRoomClick(TOpenRoomSender::None);
  FMain.OpenRoomDialogFileName = RoomBaseName + RoomGeometryExt;
}

TRoomPreview TRoomAssignment::OpenRoomDialogPreview(const std::string& FileName) const {
  TRoomPreview Preview;
  const std::string Saved = RoomBaseName;
  std::string Prefix;
  std::string Base;
  if (platform::FileExistsCI(FileName)) {
    Base = RoomKeyOfPath(FileName);
    Prefix = "Preview of first room in folder: ";
  } else {
    Base = RoomKeyOfPath(FMain.OpenRoomDialogFileName);
    Prefix = "Assign room: ";
  }
  RoomBaseName = Base;
  std::string Geometry;
  for (TFiles Kind : {TFiles::Parametric, TFiles::Sur})
    if (Geometry.empty() && FileOfKindExists(Kind, 0))
      Geometry = platform::ResolveFileName(RoomFileNameOfKind(Kind, 0));
  if (!Geometry.empty()) {
    // One listing of the folder instead of 9000 look-ups.
    const std::set<std::string> Names = LowerCaseNamesBeside(Base);
    const std::string Stem = AsciiLower(fs::path(Base).filename().string());
    const auto Has = [&](TFiles Kind, int Job) {
      return Names.count(Stem + AsciiLower(FileExtOfKind(Kind, Job))) > 0;
    };
    int k = 0, j = 0, i = 0, l = 0;
    for (int Job = 1; Job <= MaxFileNumber; ++Job) {
      k += Has(TFiles::Ely, Job);
      j += Has(TFiles::MPtEx, Job);
      i += Has(TFiles::GrdEx, Job);
      for (int Kind = static_cast<int>(TFiles::ConvBinauralWavResult);
           Kind <= static_cast<int>(TFiles::CombSurRoundWavResult); ++Kind)
        l += Has(static_cast<TFiles>(Kind), Job);
    }
    std::string Summary;
    if (k > 0) Summary += "Single Point: " + std::to_string(k) + ", ";
    if (j > 0) Summary += "Multi Point: " + std::to_string(j) + ", ";
    if (i > 0) Summary += "Grids: " + std::to_string(i) + ", ";
    if (l > 0) Summary += "Waves: " + std::to_string(l);
    if (!Summary.empty()) Summary = ", " + Summary;
    Preview.Caption = Prefix + fs::path(Geometry).filename().string() + Summary;
    FMain.Status(Preview.Caption);
    if (FileOfKindExists(TFiles::SnapShot, 0))
      Preview.Snapshot = platform::ResolveFileName(RoomFileNameOfKind(TFiles::SnapShot, 0));
  }
  RoomBaseName = Saved;
  return Preview;
}

bool TRoomAssignment::AssignRoom(bool ForceTableRebuild, bool ShowRoom) {
  TBusyScope Scope(FBusy);
  // The room still in memory goes first.
  if ((FModel || RoomAssigned) && !DeAssignRoom()) return false;

  if (!CheckDestinationFolder(fs::path(RoomBaseName).parent_path().string())) return false;
  const std::string Short = ShortRoomPath();
  FMain.Status("Loading room file  -  " + Short);

  const TWorkingFilesBefore Before;
  QPointer<QMdiSubWindow> ViewWindow;
  // A room that fails leaves nothing behind: no window shows the part that was read (the
  // caption says no room is assigned), the model goes, and no working file written for it stays
  // beside it.
  const auto Fail = [&] {
    if (ViewWindow) CloseChildWindow(ViewWindow);
    FreeRoom();
    Before.EraseNewFiles();
    FMain.Status("");
    return false;
  };

  FModel = std::make_unique<TRoomModel>();
  RoomAssigned = false;
  RoomData->EdgeListBuilt = false;
  RoomData->TransmissionDataAllocated = false;
  RoomData->AllWallsHaveMaterials = false;

  TReadGeometry Reader;
  // The room becomes this instance's; when another instance holds it, that one gets it.
  if (TInstanceHandOver* HandOver = ProgramHandOver())
    if (!HandOver->runInstanceHandOver(RoomBaseName, false)) return Fail();

  FMain.Actions.NotesOnTheRoomAction->setToolTip(QStringLiteral("Notes on the room"));
  FMain.Actions.NotesOnTheRoomAction->setText(QStringLiteral("&Notes on the room"));

  std::string Digest;
  const TTableState TableState = IsSurfaceTableCurrent(ForceTableRebuild, Digest);
  LayerList = new TLayerList();

  bool Read = false;
  try {
    Read = Reader.ReadFile();
  } catch (const std::exception& E) {
    // A file that breaks while it is loaded: the read fails like any other.
    ShowMessageDlg(
        std::string("Unable to read the geometry of ") + RoomBaseName + ":\r\n" + E.what(),
        TMsgDlgType::mtError, mbOK);
  }
  if (!Read) return Fail();

  const bool Statistics = IsStatisticsRoom(RoomBaseName);
  if (!Statistics) {
    FMain.MRUFiles->Add(RoomBaseName);
    FMain.MRUFiles->SaveToFile(MruFilePath());
  }

  SizeWallArrays(RoomData->LastWallIndex + 1);
  ViewList->Init(true);

  T_Form3d* View = nullptr;
  if (ShowRoom && !Statistics) {
    ViewList->Read();
    View = new T_Form3d();
    ViewWindow = FMain.MdiArea->addSubWindow(View);
    ViewWindow->setAttribute(Qt::WA_DeleteOnClose);
    ViewWindow->resize(std::max(320, FMain.GetAvailableWidth() * 2 / 3),
                       std::max(240, FMain.GetAvailableHeight() * 2 / 3));
    ViewWindow->show();
  }

  if (!CheckRoomSurfaces()) return Fail();
  RoomAssigned = true;
  FMain.Runs->ResetRunners();
  int32_t StoredVersion = 0;
  if (!LoadRoomSetupFile(StoredVersion, ForceTableRebuild)) return Fail();

  // Not yet: the source and receiver lists (source model), the job list (jobs) and the
  // auralisation lists (auralisation); they stay empty (nullptr) until those subsystems exist.
  OpenGLViewList = new TOpenGLViewList();
  ReflectorSurfacesList = new TReflectorSurfacesList();
  ProcessPendingMessages();
  FMain.Status("Preparing geometry for: " + Short);

  if (View) {
    if (!PrepareRoomTables(TableState, ForceTableRebuild, Digest)) return Fail();
    ConvertResultFilesToVersion11(StoredVersion);
    // Not yet: TSourceList.EraseTelvoFiles (it also stops the player and lets the windows go
    // of the files); the room's files are erased directly.
    if (!FileOfKindExists(TFiles::PcEnergy, 0)) EraseRoomFiles(JobResultFileKinds());
    ProcessPendingMessages();
    FMain.Status("Reading materials for: " + Short);
    BuildInteriorExteriorFlags(false);
    View->UpdateRoomSpec();
    if (AssignRoomMaterials(true)) {
      FMain.EnableControls();
      FMain.Status("Building /loading list of free surfaces for: " + Short);
      View->update();
    }
  } else {
    RoomAssigned = true;
  }

  if (View && !FileOfKindExists(TFiles::SnapShot, 0)) View->CreateSnapShot();
  GridSurfacesList = new TGridSurfacesList();
  FMain.Status("");
  return RoomAssigned;
}

bool TRoomAssignment::DeAssignRoom() {
  TBusyScope Scope(FBusy);
  QMdiArea* Area = FMain.MdiArea;
  {
    const QList<QMdiSubWindow*> Children = Area->subWindowList();
    for (auto It = Children.rbegin(); It != Children.rend(); ++It) {
      QPointer<QMdiSubWindow> Child(*It);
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
    const QList<QMdiSubWindow*> Children = OpenChildren(Area);
    for (auto It = Children.rbegin(); It != Children.rend(); ++It) {
      QPointer<QMdiSubWindow> Child(*It);
      if (Child && !Child->isHidden()) CloseChildWindow(Child);
    }
  }
  ProcessPendingMessages();
  // A window that refuses (a running calculation's status window, say) keeps the room.
  if (!OpenChildren(Area).isEmpty()) return false;

  FMain.Status("Clearing memory - wait.....");
  FMain.DisableControls();
  const bool Statistics = RoomAssigned && IsStatisticsRoom(RoomBaseName);
  if (FModel || RoomAssigned) FreeRoom();
  if (Statistics) {
    EraseRoomFiles(AllFileKinds);
    if (RemoveRecentRoomsWithoutParFile(*FMain.MRUFiles)) FMain.MRUFiles->SaveToFile(MruFilePath());
  }
  FMain.Status("");
  return true;
}

void TRoomAssignment::FreeRoomObjects() {
  delete OpenGLViewList;
  OpenGLViewList = nullptr;
  delete LayerList;
  LayerList = nullptr;
  // Not yet: SourceList, ReceiverList, JobList and AuralisationLists are freed here once their
  // subsystems make them.
  delete ReflectorSurfacesList;
  ReflectorSurfacesList = nullptr;
  delete GridSurfacesList;
  GridSurfacesList = nullptr;
}

void TRoomAssignment::FreeRoom() {
  FreeWallToWallData();
  FreeInteriorExteriorFlags();
  if (ViewList) ViewList->Init(false);
  FreeRoomTables();
  FreeRoomObjects();
  ClearUniqueEdgeList();
  FreeRoomTransmissionData();
  // The model's arrays, dictionaries and set-up record go with it; RoomData is the main
  // window's record again.
  FModel.reset();
  RoomAssigned = false;
}

// ---- T_Form3d (stand-in) ----------------------------------------------------------------------

T_Form3d::T_Form3d(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Form3d"));
  setWindowTitle(QStringLiteral("3D View"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(160, 120);
}

void T_Form3d::UpdateRoomSpec() {
  FRoomPresent = true;
  update();
}

void T_Form3d::DrawRoom(QPainter& Painter, int Width, int Height) const {
  Painter.fillRect(0, 0, Width, Height, Qt::white);
  if (!RoomData || Corners.empty()) return;
  // Seen from the lower corner of the room, a little from above.
  const double Az = 35.0 * 3.14159265358979 / 180, El = 25.0 * 3.14159265358979 / 180;
  const double ca = std::cos(Az), sa = std::sin(Az), ce = std::cos(El), se = std::sin(El);
  std::vector<QPointF> Projected(Corners.size());
  double MinX = 1e300, MaxX = -1e300, MinY = 1e300, MaxY = -1e300;
  for (std::size_t i = 0; i < Corners.size(); ++i) {
    const TSPt3D& C = Corners[i];
    const double X = C.x * ca - C.y * sa;
    const double Depth = C.x * sa + C.y * ca;
    const double Y = C.z * ce - Depth * se;
    Projected[i] = QPointF(X, -Y);
    MinX = std::min(MinX, X);
    MaxX = std::max(MaxX, X);
    MinY = std::min(MinY, -Y);
    MaxY = std::max(MaxY, -Y);
  }
  const double Margin = 12;
  const double Scale = std::min((Width - 2 * Margin) / std::max(MaxX - MinX, 1e-9),
                                (Height - 2 * Margin) / std::max(MaxY - MinY, 1e-9));
  const double OffX = (Width - (MaxX - MinX) * Scale) / 2,
               OffY = (Height - (MaxY - MinY) * Scale) / 2;
  const auto Map = [&](std::size_t i) {
    return QPointF(OffX + (Projected[i].x() - MinX) * Scale,
                   OffY + (Projected[i].y() - MinY) * Scale);
  };
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(QPen(QColor(0, 0, 0), 1));
  Painter.setBrush(QColor(96, 153, 209, 40));
  for (const TWallCornerNumbers& Wall : WallCornerNumbers) {
    QPolygonF Polygon;
    for (const int32_t c : Wall)
      if (c >= 0 && static_cast<std::size_t>(c) < Corners.size())
        Polygon << Map(static_cast<std::size_t>(c));
    if (Polygon.size() >= 2) Painter.drawPolygon(Polygon);
  }
  if (!FRoomPresent) return;
  // The open edges, where the model leaks.
  try {
    BuildUniqueEdgeList();
  } catch (const std::exception& E) {
    SendTextToMainForm(E.what());
  }
  const TColor Edge = GUIColors.UniqueEdgesColour;
  const QColor EdgeColour = (Edge & clSystemColor) != 0
                                ? QColor(Qt::red)
                                : QColor(Edge & 0xFF, (Edge >> 8) & 0xFF, (Edge >> 16) & 0xFF);
  Painter.setPen(QPen(EdgeColour, 2, Qt::DashDotLine));
  for (const edgelist::TEdge& E : UniqueEdges) {
    if (E.a == E.b) continue;  // the mark of a closed room
    if (E.a < 0 || E.b < 0 || static_cast<std::size_t>(E.a) >= Corners.size() ||
        static_cast<std::size_t>(E.b) >= Corners.size())
      continue;
    Painter.drawLine(Map(static_cast<std::size_t>(E.a)), Map(static_cast<std::size_t>(E.b)));
  }
}

void T_Form3d::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  DrawRoom(Painter, width(), height());
}

void T_Form3d::CreateSnapShot() {
  QImage Image(185, 282, QImage::Format_RGB32);
  {
    QPainter Painter(&Image);
    DrawRoom(Painter, Image.width(), Image.height());
  }
  const std::string FileName =
      platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::SnapShot, 0));
  if (!Image.save(QString::fromStdString(FileName), "JPG"))
    SendTextToMainForm("Cannot save the room's snapshot " + FileName);
}

}  // namespace telvo
