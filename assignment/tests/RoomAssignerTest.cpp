// Every example room opened and closed through the engine alone: the stages in their order, the
// model after assignment (without and with materials) and nothing of it after de-assignment; and
// rooms that fail halfway keep what was read until the next room, but leave no file.

#include "assignment/RoomAssigner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "assignment/RoomFiles.h"
#include "assignment/tests/AssignmentTestSupport.h"
#include "calc/Readpck.h"
#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "jobs/JobList.h"
#include "materials/RoomMaterialFile.h"
#include "parameters/ResultFileConversion.h"
#include "room/CornerDictionary.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Folder))
    Names.insert(Entry.path().filename().string());
  return Names;
}

// One material (row 1, 20 % absorption in every band) on every wall of the assigned room.
void WriteOneMaterialForAllWalls() {
  TRoomMaterialFile File;
  for (int32_t w = 0; w <= RoomData->LastWallIndex; ++w) {
    TSurfMatIndexRecordEx Rec;
    Rec.SurfNumb = SurfaceStringHash->GetUserNumber(w);
    Rec.Index = 1;
    File.Records.push_back(Rec);
  }
  TRoomMaterialFileMaterial Material;
  Material.MaterialNo = 1;
  for (int b = 1; b <= 8; ++b) Material.AbsCoeffs[b] = 0.2f;
  Material.Text = "Test material";
  File.Materials.push_back(Material);
  TFileStream F(RoomFileNameOfKind(TFiles::Mat, 0), TFileStream::fmCreate);
  WriteRoomMaterialFile(F, File);
}

class RoomAssignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ViewList = &Views;
    RoomBaseName.clear();
    // Opening writes working files beside a room: the examples are opened from a copy.
    for (const auto& Entry : fs::directory_iterator(TELVO_EXAMPLES)) {
      const std::string Ext = Entry.path().extension().string();
      if (Ext == ".Par" || Ext == ".Sur") Rooms.push_back(Dir / Entry.path().stem().string());
      if (Ext == ".Par" || Ext == ".Sur" || Ext == ".PcS" || Ext == ".PcR")
        fs::copy_file(Entry.path(), Dir / Entry.path().filename().string());
    }
    std::sort(Rooms.begin(), Rooms.end());
    // Every hook notes its call, so that the order of the stages shows.
    TAssignmentHooks& H = Assigner.Hooks;
    H.Status = [this](const std::string& Text) { Trace.push_back("Status " + Text); };
    H.ClaimRoom = [this](const std::string& Key) {
      Trace.push_back("ClaimRoom " + Key);
      return true;
    };
    const auto Note = [this](const char* Name) { return [this, Name] { Trace.push_back(Name); }; };
    H.NameRoomCommands = Note("NameRoomCommands");
    H.AddRecentFile = [this](const std::string& Key) { Trace.push_back("AddRecentFile " + Key); };
    H.DropRecentFilesWithoutRoom = Note("DropRecentFilesWithoutRoom");
    H.CreateView = Note("CreateView");
    H.CloseView = Note("CloseView");
    H.EnableViewCommands = [this](bool WallsRead) {
      Trace.push_back(std::string("EnableViewCommands ") + (WallsRead ? "walls" : "corners"));
    };
    H.UpdateRoomSpec = Note("UpdateRoomSpec");
    H.ViewUpdated = Note("ViewUpdated");
    H.CreateSnapShot = Note("CreateSnapShot");
    H.ResetRunners = Note("ResetRunners");
    H.EnableControls = Note("EnableControls");
    H.DisableControls = Note("DisableControls");
  }
  void TearDown() override {
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
  }

  bool Assign(const std::string& Key, bool ShowRoom = true) {
    RoomBaseName = Key;
    Trace.clear();
    return Assigner.AssignRoom(false, ShowRoom);
  }

  // Nothing of a room is left in memory.
  static void ExpectNoModel() {
    EXPECT_FALSE(RoomAssigned);
    EXPECT_EQ(RoomData, nullptr) << "the record from before the room is back";
    EXPECT_EQ(RoomSetup, nullptr);
    EXPECT_TRUE(Corners.empty() && WallCornerNumbers.empty() && WallMaterials.empty());
    EXPECT_TRUE(CubesWalls.empty() && InteriorExteriorFlags.empty() && WallFlatCorners.empty());
    EXPECT_TRUE(MaterialAbsorption.empty() && WallToWallAreas.empty() && WallWidths.empty());
    EXPECT_EQ(LayerList, nullptr);
    EXPECT_EQ(OpenGLViewList, nullptr);
    EXPECT_EQ(ReflectorSurfacesList, nullptr);
    EXPECT_EQ(GridSurfacesList, nullptr);
    EXPECT_EQ(JobList, nullptr);
  }

  testing::TTempFolder Dir{"telvo-assign"};
  testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  TViewList Views;
  TRoomAssigner Assigner;
  std::vector<std::string> Rooms;
  std::vector<std::string> Trace;
};

TEST_F(RoomAssignerTest, TheStagesComeInTheirOrder) {
  const std::string Key = Dir / "Shoebox";
  const std::string Short = ShortenPath(Key, 60);
  ASSERT_TRUE(Assign(Key));
  EXPECT_EQ(Trace, (std::vector<std::string>{
                       "Status Loading room file  -  " + Short, "ClaimRoom " + Key,
                       "NameRoomCommands", "AddRecentFile " + Key, "CreateView", "ResetRunners",
                       "Status Preparing geometry for: " + Short,
                       "Status Reading materials for: " + Short, "UpdateRoomSpec", "EnableControls",
                       "Status Building /loading list of free surfaces for: " + Short,
                       "ViewUpdated", "CreateSnapShot", "Status "}));

  // The next room frees this one first.
  ASSERT_TRUE(Assign(Dir / "FanHall"));
  ASSERT_GE(Trace.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(Trace.begin(), Trace.begin() + 3),
            (std::vector<std::string>{"Status Clearing memory - wait.....", "DisableControls",
                                      "Status "}));

  // Without a view: no cube table, no materials, no commands; but assigned.
  ASSERT_TRUE(Assign(Key, false));
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "CreateView"), 0);
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "EnableControls"), 0);
  EXPECT_TRUE(RoomAssigned);
  EXPECT_TRUE(CubesWalls.empty());
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();
}

TEST_F(RoomAssignerTest, EveryExampleRoomOpensWithAndWithoutMaterialsAndGoes) {
  ASSERT_GE(Rooms.size(), 7u);
  for (const std::string& Key : Rooms) {
    SCOPED_TRACE(Key);
    ASSERT_TRUE(Assign(Key)) << ::testing::PrintToString(Rec->Texts());
    ASSERT_TRUE(RoomAssigned);
    const auto Walls = static_cast<std::size_t>(RoomData->LastWallIndex + 1);
    ASSERT_GT(Walls, 0u);
    EXPECT_EQ(WallCornerNumbers.size(), Walls);
    EXPECT_EQ(Corners.size(), static_cast<std::size_t>(RoomData->LastCornerIndex + 1));
    EXPECT_EQ(WallNorms.size(), Walls);
    EXPECT_GT(std::accumulate(WallAreas.begin(), WallAreas.end(), 0.0), 0.0);
    // The cube table: every wall in at least one cube, and the calculation files beside the
    // room (set-up, surface table, interior/exterior flags).
    ASSERT_EQ(CubesWalls.size(), static_cast<std::size_t>(RoomData->CubeTotal));
    std::vector<int> Seen(Walls, 0);
    for (const auto& List : CubesWalls)
      for (int32_t w : List) Seen[static_cast<std::size_t>(w)] = 1;
    EXPECT_EQ(std::accumulate(Seen.begin(), Seen.end(), std::size_t{0}), Walls);
    EXPECT_EQ(InteriorExteriorFlags.size(), Walls);
    for (TFiles Kind : {TFiles::Pck, TFiles::Tab, TFiles::InteriorExterior})
      EXPECT_TRUE(FileOfKindExists(Kind, 0)) << FileExtOfKind(Kind, 0);
    EXPECT_NE(RoomSetup, nullptr);
    EXPECT_NE(LayerList, nullptr);
    EXPECT_NE(GridSurfacesList, nullptr);
    // No material file: the walls are there without materials.
    EXPECT_EQ(WallMaterials, std::vector<int32_t>(Walls, NoMaterial));
    EXPECT_FALSE(RoomData->AllWallsHaveMaterials);

    // With one: every wall has it, the absorption and the wall-to-wall graph are there.
    WriteOneMaterialForAllWalls();
    ASSERT_TRUE(Assign(Key));
    EXPECT_EQ(WallMaterials, std::vector<int32_t>(Walls, 1));
    EXPECT_TRUE(RoomData->AllWallsHaveMaterials);
    EXPECT_EQ(MaterialAbsorption.size(), 1u);
    EXPECT_GT(RoomData->AbsorbingArea, 0.0f);
    EXPECT_EQ(WallToWallAreas.size(), Walls);
    EXPECT_EQ(WallWidths.size(), Walls);

    Assigner.DeAssignRoom();
    ExpectNoModel();
    EXPECT_TRUE(fs::exists(Key + RoomGeometryExt)) << "a room's own files stay";
  }
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();
}

TEST_F(RoomAssignerTest, EveryExampleRoomOpensWithItsSourcesAndReceiversInside) {
  for (const std::string& Key : Rooms) {
    SCOPED_TRACE(Key);
    ASSERT_TRUE(Assign(Key)) << ::testing::PrintToString(Rec->Texts());
    ASSERT_NE(SourceList, nullptr);
    ASSERT_NE(ReceiverList, nullptr);
    const bool Small = Key.ends_with("Shoebox") || Key.ends_with("ShoeboxOld") ||
                       Key.ends_with("DoorWall");
    const bool Measured = Key.ends_with("SeminarRoom");
    // Besides its own sources, a room whose sources are not omnidirectional has an omni source
    // at the talker, alone in the job after the others (the measured room's loudspeakers and
    // the door-wall room's source are omnidirectional).
    const bool AddedOmni = !Measured && !Key.ends_with("DoorWall");
    const int Own = Small ? 1 : 2;
    EXPECT_EQ(SourceList->GetCount(), Own + (AddedOmni ? 1 : 0));
    EXPECT_EQ(ReceiverList->GetCount(), Small ? 2 : 5);
    // Job 1 has the first source, job 2 every own source; the measured seminar room has one job
    // per loudspeaker.
    for (int I = 0; I < SourceList->GetCount(); ++I)
      EXPECT_TRUE(SourceList->InsideRoom(I)) << SourceList->GetDescriptionString(I);
    for (int I = 0; I < std::min(Own, SourceList->GetCount()); ++I)
      EXPECT_TRUE(SourceList->IsActive(1, I) == (I == 0) &&
                  SourceList->IsActive(2, I) == (!Measured || I == 1));
    if (AddedOmni && SourceList->GetCount() == Own + 1) {
      const int32_t OmniJob = Own > 1 ? 4 : 3;
      TFreqArr Power;
      EXPECT_TRUE(SourceList->IsOnlyActivePointSourceSourceThisType(OmniJob, Power, "Omni"));
      for (int32_t Job = 1; Job < OmniJob; ++Job) EXPECT_FALSE(SourceList->IsActive(Job, Own)) << Job;
      const auto* Talker = dynamic_cast<const TPointSourceObj*>(SourceList->Item(0));
      const auto* Omni = dynamic_cast<const TPointSourceObj*>(SourceList->Item(Own));
      ASSERT_TRUE(Talker != nullptr && Omni != nullptr);
      EXPECT_EQ(Omni->SourceType, "Omni.So8");
      EXPECT_EQ(Omni->AbsPosition.x, Talker->AbsPosition.x);
      EXPECT_EQ(Omni->AbsPosition.y, Talker->AbsPosition.y);
      EXPECT_EQ(Omni->AbsPosition.z, Talker->AbsPosition.z);
    }
    for (int I = 0; I < ReceiverList->GetCount(); ++I)
      EXPECT_TRUE(ReceiverList->InsideRoom(I)) << ReceiverList->GetDescriptionString(I);
    Assigner.DeAssignRoom();
    EXPECT_EQ(SourceList, nullptr);
    EXPECT_EQ(ReceiverList, nullptr);
  }
}

TEST_F(RoomAssignerTest, TheJobListIsMadeWithTheRoomKeptInItsFileAndFreed) {
  const std::string Key = Dir / "Shoebox";
  ASSERT_TRUE(Assign(Key)) << ::testing::PrintToString(Rec->Texts());
  ASSERT_NE(JobList, nullptr);
  EXPECT_TRUE(fs::exists(Key + ".PcJ"));
  EXPECT_TRUE(JobList->SetJobDescr(3, "Front row"));
  Assigner.DeAssignRoom();
  EXPECT_EQ(JobList, nullptr);
  ASSERT_TRUE(Assign(Key));
  ASSERT_NE(JobList, nullptr);
  EXPECT_EQ(JobList->GetJobDescr(3), "Front row");
  EXPECT_EQ(JobList->GetJobDescr(4), "No description");
}

// A room from version 10 whose cube table is missing: the table is built anew, and its old
// single-point, multi-point and grid results become the current files instead of being erased
// with the stale results.
TEST_F(RoomAssignerTest, AnOlderRoomWithoutItsTableKeepsItsConvertedResults) {
  const std::string Key = Dir / "Shoebox";
  ASSERT_TRUE(Assign(Key));
  const int Receivers = ReceiverList->Count();
  RoomSetup->Version = 10.0f;
  ASSERT_TRUE(SaveRoomSetupFile());
  Assigner.DeAssignRoom();
  fs::remove(RoomFileNameOfKind(TFiles::Tab, 0));
  const std::vector<uint8_t> Point(OldPointRecordSize, 0), Grid(2 * OldGridRecordSize, 0);
  testing::WriteBinaryFile(RoomFileNameOfKind(TFiles::ParOld, 1), Point);
  testing::WriteBinaryFile(RoomFileNameOfKind(TFiles::MPtOld, 2),
                           std::vector<uint8_t>(static_cast<std::size_t>(Receivers) * OldPointRecordSize, 0));
  testing::WriteBinaryFile(RoomFileNameOfKind(TFiles::GrdOld, 3), Grid);
  testing::WriteBinaryFile(RoomFileNameOfKind(TFiles::ParEx, 4), Point);  // stale: goes

  Rec->Messages.clear();
  Rec->Answers = {mrYes};  // to "This room was generated in Telvo 10."
  ASSERT_TRUE(Assign(Key)) << ::testing::PrintToString(Rec->Texts());
  ASSERT_EQ(Rec->Texts().size(), 1u) << ::testing::PrintToString(Rec->Texts());
  EXPECT_TRUE(Rec->Texts()[0].starts_with("This room was generated in Telvo 10."));
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::Tab, 0)));
  for (const auto& [Old, New, Job] : {std::tuple{TFiles::ParOld, TFiles::ParEx, 1},
                                     std::tuple{TFiles::MPtOld, TFiles::MPtEx, 2},
                                     std::tuple{TFiles::GrdOld, TFiles::GrdEx, 3}}) {
    EXPECT_FALSE(fs::exists(RoomFileNameOfKind(Old, Job))) << Job;
    EXPECT_TRUE(fs::exists(RoomFileNameOfKind(New, Job))) << Job;
  }
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::ParEx, 4)));
  EXPECT_TRUE(FileOfKindExists(TFiles::PcEnergy, 0));
}

TEST_F(RoomAssignerTest, ADamagedSourceListFailsTheRoomAndStaysAsItWas) {
  const std::string Key = Rooms.front();
  const std::string File = Key + ".PcS";
  std::vector<uint8_t> Bytes = testing::ReadBinaryFile(File);
  Bytes.resize(Bytes.size() - 30);  // the class table is cut
  testing::WriteBinaryFile(File, Bytes);
  EXPECT_FALSE(Assign(Key));
  ExpectNoModel();
  EXPECT_EQ(SourceList, nullptr);
  EXPECT_EQ(testing::ReadBinaryFile(File), Bytes);
  ASSERT_FALSE(Rec->Texts().empty());
  EXPECT_TRUE(Rec->Texts().back().starts_with("Unable to read the source and receiver lists of "));
}

TEST_F(RoomAssignerTest, TheStatisticsRoomIsNotShownNorRememberedAndGoesWithItsFiles) {
  // Erased files go to the trash of the data folder.
  fs::create_directory(Dir / "data");
  testing::TEnvScope Data("XDG_DATA_HOME", Dir / "data");
  const std::string Statistics = StatisticsRoomBaseName();
  fs::copy_file(Dir / "Shoebox.Par", Statistics + ".Par");
  ASSERT_TRUE(Assign(Statistics));
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "CreateView"), 0);
  EXPECT_TRUE(std::none_of(Trace.begin(), Trace.end(),
                           [](const std::string& T) { return T.starts_with("AddRecentFile"); }));
  Trace.clear();
  Assigner.DeAssignRoom();
  EXPECT_FALSE(fs::exists(Statistics + ".Par"));
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "DropRecentFilesWithoutRoom"), 1);
  EXPECT_TRUE(fs::exists(Dir / "Shoebox.Par"));
}

TEST_F(RoomAssignerTest, ARoomThatFailsHalfwayKeepsWhatWasReadUntilTheNextRoom) {
  const std::vector<testing::TFaultyRoom> Cases =
      testing::FaultyShoeboxes(testing::ReadTextFile(Dir / "Shoebox.Par"));
  // The geometry that breaks on its fourth surface keeps its corners and the three whole walls
  // before it, and turns the view commands on; the one whose surface check fails keeps all it
  // read with the view made before the check.
  struct TKept {
    std::size_t Walls;
    std::ptrdiff_t ViewCommands;
  };
  const std::vector<TKept> Kept = {{3, 1}, {6, 0}};
  ASSERT_EQ(Cases.size(), Kept.size());
  for (std::size_t i = 0; i < Cases.size(); ++i) {
    const auto& Case = Cases[i];
    SCOPED_TRACE(Case.Name);
    const std::string Key = Dir / Case.Name;
    testing::WriteTextFile(Key + ".Par", Case.Text);
    const std::set<std::string> Files = FilesIn(Dir.Path());
    const std::size_t Before = Rec->Texts().size();
    Rec->Answers = {mrNo};  // not into the editor
    EXPECT_FALSE(Assign(Key));
    ASSERT_GT(Rec->Texts().size(), Before);
    EXPECT_NE(Rec->Texts()[Before].find(Case.Message), std::string::npos) << Rec->Texts()[Before];
    EXPECT_FALSE(RoomAssigned);
    EXPECT_TRUE(Assigner.HasRoom());
    ASSERT_NE(RoomData, nullptr);
    EXPECT_GE(RoomData->LastCornerIndex, 7) << "the corners read";
    EXPECT_EQ(WallCornerNumbers.size(), Kept[i].Walls);
    EXPECT_EQ(static_cast<std::size_t>(RoomData->LastWallIndex + 1), Kept[i].Walls);
    for (const TWallCornerNumbers& Wall : WallCornerNumbers) EXPECT_EQ(Wall.size(), 4u);
    EXPECT_EQ(WallMaterials.size(), Kept[i].Walls) << "the per-wall arrays fit what is shown";
    EXPECT_EQ(WallAreas.size(), Kept[i].Walls);
    EXPECT_GT(RoomData->RoomDiagonal, 20.0f) << "the view frames what was read";
    EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "EnableViewCommands walls"),
              Kept[i].ViewCommands);
    EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "CreateView"), 1);
    EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "CloseView"), 0);
    EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "CreateSnapShot"), 0);
    EXPECT_EQ(FilesIn(Dir.Path()), Files) << "no cache, picture or view file beside it";
    EXPECT_EQ(Trace.back(), "Status ");
  }

  // The next room frees what was kept before it is read.
  EXPECT_TRUE(Assign(Dir / "Shoebox"));
  EXPECT_NE(std::find(Trace.begin(), Trace.end(), "Status Clearing memory - wait....."),
            Trace.end());
  EXPECT_EQ(WallCornerNumbers.size(), 6u);
  EXPECT_EQ(WallMaterials.size(), 6u);

  // What was kept goes with the de-assignment.
  Rec->Answers = {mrNo};
  EXPECT_FALSE(Assign(Dir / Cases[0].Name));
  EXPECT_TRUE(Assigner.HasRoom());
  Assigner.DeAssignRoom();
  ExpectNoModel();

  // A geometry without corners has nothing to show.
  testing::WriteTextFile(Dir / "Empty.Par", "Empty room\n#\n###\n");
  Rec->Answers = {mrNo};
  EXPECT_FALSE(Assign(Dir / "Empty"));
  ExpectNoModel();
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "CreateView"), 0);

  // A room that another program holds is not this one's to open.
  Assigner.Hooks.ClaimRoom = [](const std::string&) { return false; };
  EXPECT_FALSE(Assign(Dir / "Shoebox"));
  ExpectNoModel();
}

}  // namespace
}  // namespace telvo
