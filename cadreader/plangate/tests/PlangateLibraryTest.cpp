// The Plangate library as its callers use it: loaded by dlopen, called through its C header, its
// geometry file read by Telvo's own geometry reader; and the converter program end to end.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"
#include "cadreader/plangate/tests/PlangateTestLibrary.h"
#include "cadreader/tests/DxfFixture.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "geometry/ReadGeometry.h"
#include "geometry/WallGeometry.h"
#include "platform/Process.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::BoxOfFaces;
using telvo::testing::DxfDrawing;
using telvo::testing::ReadTextFile;
using telvo::testing::TDxfWriter;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

namespace {

// An L-shaped room 2.5 m high: floor (0,0) (6,0) (6,3) (3,3) (3,5) (0,5), every surface listed
// counter-clockwise as seen from inside.
std::string LShapedRoom() {
  // Corner I + 1 lies on the floor and corner I + 7 straight above it, so adding 6 to a floor
  // number gives its ceiling corner.
  const double X[] = {0, 6, 6, 3, 3, 0}, Y[] = {0, 0, 3, 3, 5, 5};
  std::string T = "%CORNERS\n";
  for (int I = 0; I < 6; ++I) {
    T += std::to_string(I + 1) + "\t" + std::to_string(X[I]) + " " + std::to_string(Y[I]) + " 0\n";
    T += std::to_string(I + 7) + " " + std::to_string(X[I]) + " " + std::to_string(Y[I]) + " 2.5\n";
  }
  // The ceiling repeats the floor's outline in reverse, because it is seen from below.
  T += "%PLANES\n1 Floor\n1 2 3 4 5 6\n2 Ceiling\n7 12 11 10 9 8\n";
  for (int I = 0; I < 6; ++I) {
    // B is the next corner round the floor and wraps at the end: for I = 5, A is 6 and B is 1.
    // Going up at A and down at B turns the wall inwards: the first one, 1 7 8 2, faces positive
    // y.
    const int A = I + 1, B = (I + 1) % 6 + 1;
    T += std::to_string(3 + I) + " Walls\n" + std::to_string(A) + " " + std::to_string(A + 6) +
         " " + std::to_string(B + 6) + " " + std::to_string(B) + "\n";
  }
  return T + "%END\n";
}

// What one run reported through its hooks, and how they are to react. Cancel points at the
// caller's flag and is set by Run; CancelAt is the start of the status text at which that flag is
// raised, and no text means no cancelling. A fresh object per run keeps the counts separate.
struct TCalls {
  std::vector<std::string> Statuses;
  std::vector<std::string> Questions;
  std::vector<std::vector<std::string>> Started;
  int Finished = 0;
  int32_t Answer = plangateAnswerNo;
  uint8_t* Cancel = nullptr;
  std::string CancelAt;
};

// The hooks are plain C function pointers, so the lambdas capture nothing and reach C through
// UserData. C must therefore outlive the call that uses the returned table.
TPlangateCallbacks Hooks(TCalls& C) {
  TPlangateCallbacks H{};
  H.UserData = &C;
  H.StatusString = [](void* U, int32_t, const char* Text) {
    auto& C = *static_cast<TCalls*>(U);
    C.Statuses.push_back(Text);
    // rfind with position 0 tries only the start of the text, which makes this a test for a
    // prefix.
    if (!C.CancelAt.empty() && C.Statuses.back().rfind(C.CancelAt, 0) == 0) *C.Cancel = 1;
  };
  H.Finished = [](void* U) { ++static_cast<TCalls*>(U)->Finished; };
  H.Question = [](void* U, const char* Text, int32_t, uint32_t) {
    auto& C = *static_cast<TCalls*>(U);
    C.Questions.push_back(Text);
    return C.Answer;
  };
  H.StartProgram = [](void* U, const char* const* Argv, int32_t Argc) {
    // Copies the arguments into strings, so the record does not depend on the caller's array after
    // the hook returns.
    static_cast<TCalls*>(U)->Started.emplace_back(Argv, Argv + Argc);
  };
  return H;
}

class PlangateLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion in SetUp keeps the test body from running, so no test calls through a
    // null pointer.
    ASSERT_NE(Handle, nullptr) << dlerror();
    ASSERT_NE(Invoke, nullptr);
  }
  void Run(const std::string& In, const std::string& Out, TCalls& C, uint8_t& Canceled) {
    C.Cancel = &Canceled;
    const TPlangateCallbacks H = Hooks(C);
    // The values equal the converter's defaults: scale 1, warp and margin 0.01, 48 segments per
    // circle, every switch off and the origin left alone.
    Invoke(In.c_str(), Out.c_str(), 1, 0.01, 0.01, 0, 0, 48, 0, 0, 0, 0, 0, dxfOrigoNone, csXYZ,
           0, 0, 0, 0, TDxfBOX3D{}, 0, &Canceled, &H);
  }

  TTempFolder Dir{"telvo-plangate"};
  telvo::testing::TPlangateTestLibrary Library;
  // Handle and Invoke are initialised from Library, and members are built in the order of
  // declaration, so Library has to stay above them.
  void* const Handle = Library.Handle;
  TPlangateInvokeDxfReader Invoke = Library.Invoke;
};

}  // namespace

TEST_F(PlangateLibraryTest, OnlyTheExportIsVisible) {
  // The mangled name spells out the parameter types of ShowMessageDlg. When that signature
  // changes, this text must change too, or the test would look for a symbol that exists nowhere.
  EXPECT_EQ(dlsym(Handle, "_ZN5telvo14ShowMessageDlgERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEENS_11TMsgDlgTypeEji"), nullptr);
}

// What Telvo's geometry reader makes of a written room: corners, surfaces, the areas of floor
// (top below 0.1 m), ceiling (bottom above Height - 0.1 m) and walls, and the volume.
struct TRoomFigures {
  int32_t Corners = 0, Walls = 0;
  double Floor = 0, Ceiling = 0, WallArea = 0, Volume = 0;
};

TRoomFigures ReadBack(const std::filesystem::path& Dir, const std::string& Base, double Height) {
  TRoomFigures F;
  TRoomModel Model;
  TLayerList Layers;
  TLayerList* SavedLayers = LayerList;
  // The reader works on globals, which point at this function's own objects only while it reads.
  LayerList = &Layers;
  const std::string SavedBase = RoomBaseName, SavedExt = RoomGeometryExt;
  RoomBaseName = Dir / Base;
  RoomGeometryExt = ".Par";
  TMessageRecorder::Scope Rec;
  TReadGeometry R;
  const bool Ok = R.ReadFile();
  // The globals are put back before the result is looked at, so the early return for a failed read
  // cannot leave LayerList pointing at the local Layers.
  RoomBaseName = SavedBase;
  RoomGeometryExt = SavedExt;
  LayerList = SavedLayers;
  EXPECT_TRUE(Ok) << R.ErrorString << "\n" << ReadTextFile(Dir / (Base + ".Par"));
  if (!Ok) return F;
  // RoomData keeps the last index, not a count, hence the 1 added here and below.
  F.Corners = RoomData->LastCornerIndex + 1;
  F.Walls = RoomData->LastWallIndex + 1;
  ComputeWallGeometry();
  for (int32_t W = 0; W < F.Walls; ++W) {
    const TWallCornerNumbers& Wall = WallCornerNumbers[static_cast<size_t>(W)];
    const double Area = WallAreas[static_cast<size_t>(W)];
    // The divergence theorem: a third of the sum of area times the plane's distance from the
    // origin, the normals all facing the same side.
    F.Volume -= Area * PointPlaneDistance(TPt3D(0, 0, 0), WallNorms[static_cast<size_t>(W)]);
    double MinZ = 1e9, MaxZ = -1e9;
    for (int32_t K : Wall) {
      MinZ = std::min(MinZ, double(Corners[static_cast<size_t>(K)].z));
      MaxZ = std::max(MaxZ, double(Corners[static_cast<size_t>(K)].z));
    }
    // A surface is sorted by its whole height range. With Height 2.5 a floor ends at 0, a ceiling
    // starts at 2.5, above the limit of 2.4, and a wall from 0 to 2.5 meets neither test.
    if (MaxZ < 0.1)
      F.Floor += Area;
    else if (MinZ > Height - 0.1)
      F.Ceiling += Area;
    else
      F.WallArea += Area;
  }
  // The sign depends on which side the normals face, so it is dropped. For the 4 x 3 x 2.5 box
  // with a corner at the origin, three faces have distance 0 and the others give 12 * 2.5, 7.5 * 4
  // and 10 * 3, in sum 90, a third of which is 30.
  F.Volume = std::fabs(F.Volume) / 3;
  return F;
}

TEST_F(PlangateLibraryTest, LShapedRoomReadsInTelvo) {
  WriteTextFile(Dir / "L.CAD", LShapedRoom());
  TCalls C;
  uint8_t Canceled = 0;
  Run(Dir / "L.CAD", Dir / "Room.Par", C, Canceled);
  ASSERT_EQ(Canceled, 0) << ::testing::PrintToString(C.Questions);
  EXPECT_EQ(C.Finished, 1);
  EXPECT_TRUE(C.Questions.empty());
  const TRoomFigures F = ReadBack(Dir / "", "Room", 2.5);
  // Six corners below and six above; a floor, a ceiling and six walls.
  EXPECT_EQ(F.Corners, 12);
  EXPECT_EQ(F.Walls, 8);
  // The L is 6 x 3 plus 3 x 2, so 24. Its outline is 22 m long, which at 2.5 m height gives 55 of
  // wall, and 24 * 2.5 gives the volume of 60.
  EXPECT_NEAR(F.Floor, 24, 1e-4);
  EXPECT_NEAR(F.Ceiling, 24, 1e-4);
  EXPECT_NEAR(F.WallArea, 55, 1e-4);
  EXPECT_NEAR(F.Volume, 60, 1e-4);
}

TEST_F(PlangateLibraryTest, DxfRoomsOfFacesAndMeshesReadInTelvo) {
  // One room 4 x 3 x 2.5 m drawn three ways: 3DFACEs, one polyface mesh, polygon meshes (the
  // walls one mesh closed around, floor and ceiling one each).
  const TDxfPt3D P[8] = {{0, 0, 0},   {4, 0, 0},   {4, 3, 0},   {0, 3, 0},
                         {0, 0, 2.5}, {4, 0, 2.5}, {4, 3, 2.5}, {0, 3, 2.5}};
  // Flag 64 marks a polyface mesh in DXF: eight vertices, then six faces of four vertex numbers
  // each, counted from 1.
  TDxfWriter PolyFace;
  PolyFace.Polyline(64, std::vector<TDxfPt3D>(P, P + 8), 8, 6, 0,
                    {1, 4, 3, 2, 5, 6, 7, 8, 1, 2, 6, 5, 2, 3, 7, 6, 3, 4, 8, 7, 4, 1, 5, 8});
  TDxfWriter Meshes;
  // Flag 48 is a polygon mesh (16) closed in its second direction (32), so the two rows of four
  // points join their last column to the first and make four walls. The 2 x 2 meshes list points
  // row by row, not round the outline: P[0], P[3] and then P[1], P[2].
  Meshes.Polyline(48, {P[0], P[1], P[2], P[3], P[4], P[5], P[6], P[7]}, 2, 4)
      .Polyline(16, {P[0], P[3], P[1], P[2]}, 2, 2)
      .Polyline(16, {P[4], P[5], P[7], P[6]}, 2, 2);
  const std::pair<const char*, std::string> Drawings[] = {
      {"Faces", BoxOfFaces(4, 3, 2.5)}, {"PolyFace", PolyFace.T}, {"Meshes", Meshes.T}};
  for (const auto& [Name, Entities] : Drawings) {
    WriteTextFile(Dir / (std::string(Name) + ".dxf"), DxfDrawing(Entities, 6));
    TCalls C;
    uint8_t Canceled = 0;
    Run(Dir / (std::string(Name) + ".dxf"), Dir / (std::string(Name) + ".Par"), C, Canceled);
    ASSERT_EQ(Canceled, 0) << Name << ::testing::PrintToString(C.Questions);
    EXPECT_EQ(C.Finished, 1);
    const TRoomFigures F = ReadBack(Dir / "", Name, 2.5);
    // The meshes bring 16 vertices, so 8 corners also show that points at the same place were
    // merged.
    EXPECT_EQ(F.Corners, 8) << Name;
    EXPECT_EQ(F.Walls, 6) << Name;
    EXPECT_NEAR(F.Floor, 12, 1e-4) << Name;
    EXPECT_NEAR(F.Ceiling, 12, 1e-4) << Name;
    EXPECT_NEAR(F.WallArea, 35, 1e-4) << Name;
    EXPECT_NEAR(F.Volume, 30, 1e-4) << Name;
  }
}

TEST_F(PlangateLibraryTest, ErrorsCancelAndTheEditorThroughTheHooks) {
  WriteTextFile(Dir / "Bad.CAD", "%CORNERS\n1 0 0 0\n5 1,5 2 3\n");
  TCalls C;
  // Yes accepts the offer to open the editor, which is what leads to the StartProgram call checked
  // below.
  C.Answer = plangateAnswerYes;
  uint8_t Canceled = 0;
  Run(Dir / "Bad.CAD", Dir / "Out.Par", C, Canceled);
  EXPECT_EQ(Canceled, 1);
  EXPECT_EQ(C.Finished, 1);
  EXPECT_FALSE(std::filesystem::exists(Dir / "Out.Par"));
  ASSERT_EQ(C.Questions.size(), 1u);
  EXPECT_EQ(C.Questions[0].rfind("Invalid coordinate in corner 5!", 0), 0u);
  ASSERT_EQ(C.Started.size(), 1u);
  ASSERT_GE(C.Started[0].size(), 4u);
  EXPECT_EQ(C.Started[0][1], Dir / "Bad.CAD");
  EXPECT_EQ(C.Started[0][2], "3");
  EXPECT_EQ(C.Started[0][3], "1");

  // Cancel from the status callback: the end still comes, no file.
  WriteTextFile(Dir / "L.CAD", LShapedRoom());
  TCalls Cancel;
  Cancel.CancelAt = "Compiling raw surfaces";
  // The previous run left the flag at 1, and the same variable goes into the next call, so it is
  // cleared first.
  Canceled = 0;
  Run(Dir / "L.CAD", Dir / "Out.Par", Cancel, Canceled);
  EXPECT_EQ(Canceled, 1);
  EXPECT_EQ(Cancel.Finished, 1);
  EXPECT_TRUE(Cancel.Questions.empty());
  EXPECT_FALSE(std::filesystem::exists(Dir / "Out.Par"));

  // An unwritable target: a message, the flag, the end; nothing crosses the interface.
  TCalls Unwritable;
  Canceled = 0;
  Run(Dir / "L.CAD", Dir / "no/such/folder/Out.Par", Unwritable, Canceled);
  EXPECT_EQ(Canceled, 1);
  EXPECT_EQ(Unwritable.Finished, 1);
  EXPECT_EQ(Unwritable.Questions.size(), 1u);
}

TEST_F(PlangateLibraryTest, ConverterExitsZeroOnlyWhenTheFileWasWritten) {
  WriteTextFile(Dir / "L.CAD", LShapedRoom());
  WriteTextFile(Dir / "Bad.CAD", "%CORNERS\n1 0 0\n");
  // Runs the converter and waits for it. A program that did not exit by itself gives -1, so a
  // crash cannot pass for one of the statuses 0, 1 and 2.
  auto Convert = [](const std::vector<std::string>& Args) {
    std::vector<std::string> Argv{PLANGATE_CONVERT};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    const pid_t Pid = platform::StartProcess(Argv, false);
    int Status = 0;
    waitpid(Pid, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  };
  EXPECT_EQ(Convert({Dir / "L.CAD", Dir / "L.Par"}), 0);
  // The surface name Walls from the input has become a layer name in the written file.
  EXPECT_NE(ReadTextFile(Dir / "L.Par").find("Layer\t\"Walls\""), std::string::npos);
  EXPECT_EQ(Convert({Dir / "Bad.CAD", Dir / "Bad.Par"}), 1);
  EXPECT_FALSE(std::filesystem::exists(Dir / "Bad.Par"));
  EXPECT_EQ(Convert({"--margin", "x", Dir / "L.CAD", Dir / "M.Par"}), 2);
  // An origin is one of 0 to 4; a circle's count below 5 stands for the library's 48.
  for (const char* Origin : {"5", "2.7", "-1"}) {
    EXPECT_EQ(Convert({"--origin", Origin, Dir / "L.CAD", Dir / "O.Par"}), 2) << Origin;
    EXPECT_FALSE(std::filesystem::exists(Dir / "O.Par")) << Origin;
  }
  EXPECT_EQ(Convert({"--origin", "4", Dir / "L.CAD", Dir / "O.Par"}), 0);
  EXPECT_EQ(Convert({"--circle", "-3", Dir / "L.CAD", Dir / "C.Par"}), 0);

  // A drawing without units needs --unit; a size warning is printed and the factor kept.
  WriteTextFile(Dir / "NoUnits.dxf", DxfDrawing(BoxOfFaces(400, 300, 250), 0));
  // The unit question cannot be answered in the converter, so the run ends with status 1, not the
  // 2 of a wrong command line.
  EXPECT_EQ(Convert({Dir / "NoUnits.dxf", Dir / "N.Par"}), 1);
  EXPECT_FALSE(std::filesystem::exists(Dir / "N.Par"));
  EXPECT_EQ(Convert({"--unit", "centimetres", Dir / "NoUnits.dxf", Dir / "N.Par"}), 0);
  // 400, 300 and 250 centimetres times 0.01 are 4, 3 and 2.5; read as metres below, the same
  // drawing keeps its numbers.
  EXPECT_NE(ReadTextFile(Dir / "N.Par").find("\t4\t3\t2.5\r\n"), std::string::npos);
  EXPECT_EQ(Convert({"--unit", "metres", Dir / "NoUnits.dxf", Dir / "Big.Par"}), 0);
  EXPECT_NE(ReadTextFile(Dir / "Big.Par").find("\t400\t300\t250\r\n"), std::string::npos);
  EXPECT_EQ(Convert({"--unit", "parsecs", Dir / "NoUnits.dxf", Dir / "P.Par"}), 2);
}

// The converter's user has no dialog: its messages say what to type, and a file that holds no
// drawing is named as such rather than asked for its units.
TEST_F(PlangateLibraryTest, ConverterMessagesSpeakToTheCommandLine) {
  const std::string Err = Dir / "err.txt";
  // Collects the output of every run for the check at the end of the test.
  std::string All;
  auto Messages = [&](const std::vector<std::string>& Args) {
    std::vector<std::string> Argv{PLANGATE_CONVERT};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    // The pointers lead into the strings of Argv, so they are taken only once Argv is complete;
    // growing it later could move the strings. The list must end with a null pointer.
    std::vector<char*> Raw;
    for (std::string& A : Argv) Raw.push_back(A.data());
    Raw.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // Descriptor 2 is the child's error output. O_TRUNC empties the file first, so each run's text
    // stands alone in it.
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t Pid = 0;
    EXPECT_EQ(posix_spawn(&Pid, Raw[0], &Actions, nullptr, Raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    int Status = 0;
    waitpid(Pid, &Status, 0);
    // The file is read only after the wait, when the converter has written all it will write.
    const std::string Printed = ReadTextFile(Err);
    All += Printed;
    return Printed;
  };
  WriteTextFile(Dir / "NoUnits.dxf", DxfDrawing(BoxOfFaces(400, 300, 250), 0));
  std::string Text = Messages({Dir / "NoUnits.dxf", Dir / "N.Par"});
  EXPECT_NE(Text.find("INPUT FILE CONTAINS NO UNITS INFORMATION!"), std::string::npos) << Text;
  EXPECT_NE(Text.find("with --unit"), std::string::npos) << Text;
  // The size warning of a drawing read in too small a unit.
  WriteTextFile(Dir / "Huge.dxf", DxfDrawing(BoxOfFaces(4000, 300, 250), 0));
  Text = Messages({"--unit", "metres", Dir / "Huge.dxf", Dir / "Big.Par"});
  EXPECT_NE(Text.find("MODEL IS TOO LARGE!"), std::string::npos) << Text;
  // This is the converter's replacement text on one line, so the check covers the rewording as
  // well as the warning.
  EXPECT_NE(Text.find("To change it, convert again with --unit"), std::string::npos) << Text;
  for (const std::string& File : {std::string("Empty.dxf"), std::string("Words.dxf")}) {
    WriteTextFile(Dir / File, File == "Empty.dxf" ? "" : "these are words, not a drawing\n");
    Text = Messages({Dir / File, Dir / "E.Par"});
    EXPECT_NE(Text.find("holds no drawing: it is empty or is not an ASCII DXF file."),
              std::string::npos) << Text;
    EXPECT_EQ(Text.find("UNITS"), std::string::npos) << Text;
    EXPECT_FALSE(std::filesystem::exists(Dir / "E.Par"));
  }
  WriteTextFile(Dir / "L.CAD", LShapedRoom());
  for (const char* Origin : {"5", "2.7"}) {
    Text = Messages({"--origin", Origin, Dir / "L.CAD", Dir / "O.Par"});
    EXPECT_NE(Text.find("plangate-convert: --origin needs 0, 1, 2, 3 or 4\n"), std::string::npos) << Text;
  }
  // No message of the runs above may still speak of a button or carry a carriage return, which
  // checks the whole chain of replacements in the converter.
  for (const char* Line : {"OK button", "\r"})
    EXPECT_EQ(All.find(Line), std::string::npos) << Line;
}
