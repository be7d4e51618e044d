// The set-up file, the cube table with its file, the ray routines and the interior/exterior
// flags, on rooms built corner by corner.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "calc/CubeTable.h"
#include "calc/InteriorExterior.h"
#include "calc/RayProcs.h"
#include "calc/Readpck.h"
#include "calc/Readtab.h"
#include "calc/tests/PolygonRoom.h"
#include "core/MessageDlg.h"
#include "core/ProgramVersion.h"
#include "core/Stream.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using Quad = std::vector<TPt3D>;

// A room model of the given polygons (internal coordinates, all >= 0), its files in a temporary
// folder, and a recorder for the questions.
class CalcRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    RoomBaseName = Dir / "Room";
    RoomGeometryExt = ".Par";
    std::ofstream(RoomBaseName + ".Par") << "geometry\n";
  }
  void TearDown() override { RoomBaseName.clear(); }

  // Walls in internal coordinates; the room box is the box of their corners.
  void Make(const std::vector<Quad>& Walls) {
    testing::FillRoomWithPolygons(Model, Walls);
    WallMaterials.assign(Walls.size(), NoMaterial);
  }

  // Surface check, set-up file and tables as room assignment runs them.
  void Open(const std::vector<Quad>& Walls) {
    ASSERT_TRUE(testing::OpenPolygonRoom(Model, Walls, false,
                                         [&] { WallMaterials.assign(Walls.size(), NoMaterial); }));
  }

  testing::TTempFolder Dir{"telvo-calc"};
  std::unique_ptr<TRoomModel> Model;
  TMessageRecorder::Scope Rec;
};

std::vector<Quad> Shoebox(double L, double W, double H) { return testing::BoxWalls(L, W, H); }

template <typename T>
T At(const std::vector<uint8_t>& B, std::size_t Pos) {
  T V;
  std::memcpy(&V, B.data() + Pos, sizeof V);
  return V;
}

std::vector<uint8_t> FileBytes(const std::string& Name) {
  TMemoryStream M;
  M.LoadFromFile(Name);
  return M.Bytes();
}

void WriteBytes(const std::string& Name, const std::vector<uint8_t>& B) {
  TMemoryStream M(B);
  M.SaveToFile(Name);
}

TEST_F(CalcRoom, SetUpRecordLiesAtItsOffsetsAndRoundTrips) {
  Make(Shoebox(2, 2, 2));
  SetDefaultRoomSetup();
  RunStrings = {"Phones.wav", "Head"};
  ASSERT_TRUE(SaveRoomSetupFile());
  const std::vector<uint8_t> B = FileBytes(RoomBaseName + ".Pck");
  ASSERT_EQ(B.size(), 7496u + 4 + 2 * 10 + 4 + 2 * 4);
  EXPECT_EQ(At<float>(B, 0), 20.0f);
  EXPECT_EQ(At<float>(B, 4), 50.0f);
  EXPECT_EQ(At<double>(B, 16), 1.0);
  EXPECT_EQ(B[29], 1);
  EXPECT_EQ(At<float>(B, 67), static_cast<float>(ProgramVersion));
  EXPECT_EQ(At<int32_t>(B, 76), 1);
  EXPECT_EQ(B[92], 1);
  EXPECT_EQ(At<int32_t>(B, 100), 1000);
  EXPECT_EQ(At<int32_t>(B, 104), 10000);
  EXPECT_EQ(At<int32_t>(B, 112), 3);
  EXPECT_EQ(At<float>(B, 920), 1.0f);
  EXPECT_EQ(At<int32_t>(B, 925), 50);
  EXPECT_EQ(At<float>(B, 929), 0.1f);
  EXPECT_EQ(At<int32_t>(B, 933), 9);
  EXPECT_EQ(At<float>(B, 937), 10.0f);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(At<double>(B, 1032 + 8 * b), -999.0);
  EXPECT_EQ(At<int32_t>(B, 1096), 5);
  EXPECT_EQ(At<float>(B, 1104), 0.5f);
  EXPECT_EQ(B[1108], 1);
  EXPECT_EQ(B[1109], 1);
  EXPECT_EQ(At<int32_t>(B, 1110), 707);
  EXPECT_EQ(At<float>(B, 1114), 0.1f);
  EXPECT_EQ(B[3567], 1);
  EXPECT_EQ(B[3568], 2);
  EXPECT_EQ(At<int32_t>(B, 7496), 10) << "the headphone name follows the record";

  // Bytes to record to bytes: the same, reserved stretches included.
  std::array<uint8_t, RoomSetupRecordSize> Raw{};
  for (std::size_t i = 0; i < Raw.size(); ++i) Raw[i] = B[i];
  Raw[500] = 0x5A;  // inside a reserved stretch
  TRoomSetupRecord R;
  RoomSetupFromBytes(Raw, R);
  EXPECT_EQ(RoomSetupToBytes(R), Raw);
}

TEST_F(CalcRoom, SetUpFileLoadRepairsAndAsksAboutOtherVersions) {
  struct Case {
    float Version;
    const char* Question;  // start of the warning, empty for none
    bool Rewritten;
  };
  const Case Cases[] = {
      {16.10f, "This room was generated in Telvo 16.", true},
      {16.60f, "This room was generated in Telvo 16.", true},  // older major though Round = 17
      {17.10f, "", false},
      {17.60f, "", false},  // same major, not newer
      {18.0f, "This room has been loaded into Telvo 18.", true},
  };
  ASSERT_EQ(VersionMajor, 17u);
  ASSERT_EQ(VersionMinor, 10u);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Version);
    Make(Shoebox(2, 2, 2));
    SetDefaultRoomSetup();
    RoomSetup->Version = C.Version;
    RoomSetup->RayLossAllowed = 50;
    RoomSetup->CurrentJob = 0;
    RoomSetup->KeyDiffractionFrequency = 0;
    ASSERT_TRUE(SaveRoomSetupFile());
    const auto Before = FileBytes(RoomBaseName + ".Pck");
    Rec->Messages.clear();
    Rec->Answers = {mrYes};
    int32_t Stored = 0;
    bool Older = false;
    ASSERT_TRUE(LoadRoomSetupFile(Stored, Older));
    if (*C.Question) {
      ASSERT_EQ(Rec->Messages.size(), 1u);
      EXPECT_EQ(Rec->Messages[0].Msg.rfind(C.Question, 0), 0u) << Rec->Messages[0].Msg;
    } else {
      EXPECT_TRUE(Rec->Messages.empty());
    }
    EXPECT_EQ(Older, C.Version < 17.05f);
    EXPECT_EQ(FileBytes(RoomBaseName + ".Pck") != Before, C.Rewritten);
    if (C.Rewritten) {
      EXPECT_EQ(RoomSetup->Version, static_cast<float>(ProgramVersion));
    }
    EXPECT_EQ(RoomSetup->RayLossAllowed, C.Version < 16.12f ? 10.0f : 50.0f);
    EXPECT_EQ(RoomSetup->CurrentJob, 1);
    EXPECT_EQ(RoomSetup->KeyDiffractionFrequency, 707);
    EXPECT_EQ(RoomSetup->DetailedSpectrumLimit, 0);
    // No to the warning refuses the room.
    Rec->Answers = {mrNo};
    if (*C.Question && C.Version < 17) {
      RoomSetup->Version = C.Version;
      ASSERT_TRUE(SaveRoomSetupFile());
      EXPECT_FALSE(LoadRoomSetupFile(Stored, Older));
    }
  }
}

// Values that no program writes are repaired silently to their defaults; the air values derived
// from them stay numbers.
TEST_F(CalcRoom, SetUpFileRepairsDamagedCountsAndAirValues) {
  const float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Damage;
    std::function<bool()> Repaired;
  };
  const auto PutI32 = [](std::vector<uint8_t>& B, std::size_t At, int32_t V) {
    std::memcpy(B.data() + At, &V, 4);
  };
  const auto PutF32 = [](std::vector<uint8_t>& B, std::size_t At, float V) {
    std::memcpy(B.data() + At, &V, 4);
  };
  const TCase Cases[] = {
      {"negative rays", [&](auto& B) { PutI32(B, 100, -5); },
       [] { return RoomSetup->NumberOfRays == 1000 && RoomSetup->SpareNumberOfRays == 1000; }},
      {"negative reflection order", [&](auto& B) { PutI32(B, 104, -1); },
       [] { return RoomSetup->MaxReflectionOrder == 10000; }},
      {"negative transition order", [&](auto& B) { PutI32(B, 112, -1); },
       [] { return RoomSetup->TransitionOrder == 3; }},
      {"transition order above 10", [&](auto& B) { PutI32(B, 112, 11); },
       [] { return RoomSetup->TransitionOrder == 3; }},
      {"negative early rays", [&](auto& B) { PutI32(B, 116, -2); },
       [] { return RoomSetup->NumberOfEarlyRays == 1000; }},
      {"infinite temperature", [&](auto& B) { PutF32(B, 0, Inf); },
       [] { return RoomSetup->Temperature == 20.0f; }},
      {"humidity no number", [&](auto& B) { PutF32(B, 4, NaN); },
       [] { return RoomSetup->RelativeHumidity == 50.0f; }},
      {"volume no number",
       [](auto& B) {
         const double V = std::numeric_limits<double>::quiet_NaN();
         std::memcpy(B.data() + 16, &V, 8);
       },
       [] { return RoomSetup->UserDefinedVolume == 1.0; }},
      {"resolution no number", [&](auto& B) { PutF32(B, 920, NaN); },
       [] { return RoomSetup->ImpulseResponseResolution == 1.0f; }},
      {"resolution 0", [&](auto& B) { PutF32(B, 920, 0); },
       [] { return RoomSetup->ImpulseResponseResolution == 1.0f; }},
      {"negative resolution", [&](auto& B) { PutF32(B, 920, -2); },
       [] { return RoomSetup->ImpulseResponseResolution == 1.0f; }},
      {"infinite resolution", [&](auto& B) { PutF32(B, 920, Inf); },
       [] { return RoomSetup->ImpulseResponseResolution == 1.0f; }},
      {"lost-ray limit no number", [&](auto& B) { PutF32(B, 937, NaN); },
       [] { return RoomSetup->RayLossAllowed == 10.0f; }},
      {"interior margin no number", [&](auto& B) { PutF32(B, 929, NaN); },
       [] { return RoomSetup->InteriorMargin == 0.1f; }},
  };
  Make(Shoebox(2, 2, 2));
  SetDefaultRoomSetup();
  ASSERT_TRUE(SaveRoomSetupFile());
  const std::string Pck = RoomBaseName + ".Pck";
  const auto Good = FileBytes(Pck);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    auto B = Good;
    C.Damage(B);
    WriteBytes(Pck, B);
    Rec->Messages.clear();
    int32_t Stored = 0;
    bool Older = false;
    ASSERT_TRUE(LoadRoomSetupFile(Stored, Older));
    EXPECT_TRUE(Rec->Messages.empty());
    EXPECT_TRUE(C.Repaired());
    EXPECT_TRUE(std::isfinite(RoomData->SpeedOfSound));
    for (int b = 1; b <= 8; ++b) EXPECT_TRUE(std::isfinite(RoomData->AirAttenuation[b])) << b;
  }
}

TEST_F(CalcRoom, ShortOrMissingSetUpFile) {
  Make(Shoebox(2, 2, 2));
  int32_t Stored = 0;
  bool Older = false;
  // None: made with the defaults, no question.
  ASSERT_TRUE(LoadRoomSetupFile(Stored, Older));
  EXPECT_TRUE(Rec->Messages.empty());
  const std::string Pck = RoomBaseName + ".Pck";
  auto B = FileBytes(Pck);
  // Only the record: read, the names stay as they were.
  B.resize(7496);
  WriteBytes(Pck, B);
  RunStrings = {"Kept", "Kept too"};
  ASSERT_TRUE(LoadRoomSetupFile(Stored, Older));
  EXPECT_EQ(RunStrings.HRTFFile, "Kept too");
  // One byte short, and a name count past the end: the question; No refuses and keeps the file.
  for (std::size_t Size : {std::size_t{7495}, std::size_t{7496 + 4}}) {
    std::vector<uint8_t> Bad(B.begin(), B.end());
    Bad.resize(Size, 0xFF);
    WriteBytes(Pck, Bad);
    Rec->Messages.clear();
    Rec->Answers = {mrNo};
    EXPECT_FALSE(LoadRoomSetupFile(Stored, Older));
    ASSERT_EQ(Rec->Messages.size(), 1u);
    EXPECT_EQ(Rec->Messages[0].Msg, PckFileCorruptQuestion);
    EXPECT_EQ(FileBytes(Pck), Bad);
  }
  Rec->Answers = {mrYes};
  EXPECT_TRUE(LoadRoomSetupFile(Stored, Older));
  EXPECT_EQ(fs::file_size(Pck),
            7496u + 8 + 2 * RunStrings.HeadPhoneFileName.size() + 2 * RunStrings.HRTFFile.size());
}

// Which walls each cube holds, from the cube's coordinates.
template <typename F>
void ExpectCubeLists(F Expected) {
  for (int32_t c = 0; c < RoomData->CubeTotal; ++c) {
    const TIntPt3D I = CubeCoordinates[static_cast<std::size_t>(c)];
    EXPECT_EQ(CubesWalls[static_cast<std::size_t>(c)], Expected(I))
        << I.x << " " << I.y << " " << I.z;
  }
}

TEST_F(CalcRoom, ShoeboxCubeTable) {
  Open(Shoebox(20, 10, 8));
  const TRoomData& R = *RoomData;
  EXPECT_EQ(R.CubeCount.x, 5);
  EXPECT_EQ(R.CubeCount.y, 5);
  EXPECT_EQ(R.CubeCount.z, 5);
  EXPECT_NEAR(R.TotalWallArea, 2 * (200 + 160 + 80), 1e-3);
  // Each wall lies in the outer layer of cubes on its side.
  ExpectCubeLists([](const TIntPt3D& I) {
    std::vector<int32_t> W;
    if (I.z == 0) W.push_back(0);
    if (I.z == 4) W.push_back(1);
    if (I.x == 0) W.push_back(2);
    if (I.x == 4) W.push_back(3);
    if (I.y == 0) W.push_back(4);
    if (I.y == 4) W.push_back(5);
    return W;
  });
}

TEST_F(CalcRoom, LShapedCubeTable) {
  const std::vector<TPt3D> Outline = {{0, 0, 0},   {20, 0, 0},  {20, 10, 0},
                                      {10, 10, 0}, {10, 20, 0}, {0, 20, 0}};
  std::vector<Quad> Walls;
  Walls.push_back(Outline);
  Quad Top;
  for (const TPt3D& P : Outline) Top.push_back({P.x, P.y, 5});
  Walls.push_back(Top);
  for (std::size_t k = 0; k < Outline.size(); ++k) {
    const TPt3D& A = Outline[k];
    const TPt3D& B = Outline[(k + 1) % Outline.size()];
    Walls.push_back({A, B, {B.x, B.y, 5}, {A.x, A.y, 5}});
  }
  Open(Walls);
  // Edge sums 160, 160 and 60 over 8 walls: edges 4, 4 and 1.5 m over 20.04, 20.04, 5.04 m.
  EXPECT_EQ(RoomData->CubeCount.x, 7);
  EXPECT_EQ(RoomData->CubeCount.y, 7);
  EXPECT_EQ(RoomData->CubeCount.z, 5);
  // The cubes of the notch, wholly outside the room, hold nothing; a cube in the middle of the
  // room nothing; a floor cube the floor only.
  for (int32_t iz = 0; iz < 5; ++iz)
    EXPECT_TRUE(CubesWalls[static_cast<std::size_t>(CubeIndex(5, 5, iz))].empty());
  EXPECT_TRUE(CubesWalls[static_cast<std::size_t>(CubeIndex(1, 1, 2))].empty());
  EXPECT_EQ(CubesWalls[static_cast<std::size_t>(CubeIndex(1, 1, 0))], std::vector<int32_t>{0});
  // The inner corner wall x = 10 (wall 5), y 10..20, in cube column ix 3 above iy 3.
  for (int32_t iy = 0; iy < 7; ++iy) {
    const auto& L = CubesWalls[static_cast<std::size_t>(CubeIndex(3, iy, 2))];
    EXPECT_EQ(std::find(L.begin(), L.end(), 5) != L.end(), iy >= 3) << iy;
  }
}

TEST_F(CalcRoom, SurfaceTableFileRoundTripsAndFollowsTheGeometry) {
  Open(Shoebox(20, 10, 8));
  const std::string Tab = RoomBaseName + ".Tab";
  const auto B = FileBytes(Tab);
  const uint8_t Tag[16] = {0x51, 0x66, 0x34, 0x45, 0x6C, 0x8D, 0xA1, 0x4A,
                           0xBA, 0x96, 0x4B, 0x21, 0xA4, 0x3F, 0xE0, 0xAE};
  ASSERT_GT(B.size(), 100u);
  EXPECT_EQ(std::memcmp(B.data(), Tag, 16), 0);
  EXPECT_EQ(At<int32_t>(B, 16), 40) << "SHA-1 as 40 hexadecimal digits";
  const std::size_t Counts = 16 + 4 + 80 + 4;
  EXPECT_EQ(At<int32_t>(B, Counts), 5);
  EXPECT_EQ(At<double>(B, Counts + 12), RoomData->CubeEdge.x);
  EXPECT_EQ(RoomSetup->GeometryVersion, 1);
  // Read back and written again: the same bytes.
  const auto Lists = CubesWalls;
  SizeCubeArrays(0);
  ASSERT_TRUE(LoadSurfaceTableFile());
  EXPECT_EQ(CubesWalls, Lists);
  TMemoryStream M;
  std::string Digest;
  ASSERT_TRUE(ReadSurfaceTableDigest(Digest));
  WriteSurfaceTable(M, Digest);
  EXPECT_EQ(M.Bytes(), B);

  bool Current = false;
  IsSurfaceTableCurrent(Current, Digest);
  EXPECT_TRUE(Current);
  // Opened again unchanged: loaded, not built (the revision stays).
  Open(Shoebox(20, 10, 8));
  EXPECT_EQ(RoomSetup->GeometryVersion, 1);
  // A changed geometry file makes it stale; opening rebuilds.
  std::ofstream(RoomBaseName + ".Par", std::ios::app) << "changed\n";
  IsSurfaceTableCurrent(Current, Digest);
  EXPECT_FALSE(Current);
  Open(Shoebox(20, 10, 8));
  EXPECT_EQ(RoomSetup->GeometryVersion, 2);
  // An untagged table of the old layout is judged by its date.
  const auto Now = FileBytes(Tab);
  std::vector<uint8_t> Old(Now.begin() + 16 + 4 + 80, Now.end());
  WriteBytes(Tab, Old);
  IsSurfaceTableCurrent(Current, Digest);
  EXPECT_TRUE(Current);
  // A short table: the question; No refuses the room.
  Old.resize(Old.size() / 2);
  WriteBytes(Tab, Old);
  Make(Shoebox(20, 10, 8));
  ASSERT_TRUE(CheckRoomSurfaces());
  Rec->Answers = {mrNo};
  EXPECT_FALSE(PrepareRoomTables(true, false, Digest));
  ASSERT_FALSE(Rec->Messages.empty());
  EXPECT_EQ(Rec->Messages.back().Msg.rfind(TabFileCorruptQuestion, 0), 0u);
}

// A shoebox 8 x 5 x 3 whose wall y = 0 has a door opening (x 3..4, z 0..2.1, a loop surface
// bridged to its outline) and an open door leaf standing in the room at x = 3, y 0.2 .. 1.2.
std::vector<Quad> RoomWithOpenDoor() {
  auto Walls = Shoebox(8, 5, 3);
  Walls[4] = {{0, 0, 0}, {3, 0, 0}, {3, 0, 2.1}, {4, 0, 2.1},
              {4, 0, 0}, {8, 0, 0}, {8, 0, 3},   {0, 0, 3}};
  Walls.push_back({{3, 0.2, 0.05}, {3, 1.2, 0.05}, {3, 1.2, 2.05}, {3, 0.2, 2.05}});
  return Walls;
}

TEST_F(CalcRoom, RaysFindTheirWalls) {
  Open(RoomWithOpenDoor());
  WallMaterials.assign(7, 1);
  WallMaterials[1] = TransparentMaterial;  // the ceiling lets rays through
  const TRayGeometry G = TRayGeometry::FromRoomModel();
  const double s = 0.02;  // the free margin the tables move the model by
  const TPt3D Mid(6 + s, 2.5 + s, 1.5 + s);
  struct Ray {
    const char* Name;
    TPt3D Start, Dir;
    int32_t Wall;
    double Dist;
  };
  const double g = 1e-6;  // grazing: |n . d| below 1e-5
  const Ray Rays[] = {
      {"to +x", Mid, {1, 0, 0}, 3, 2},
      {"to -z", Mid, {0, 0, -1}, 0, 1.5},
      {"along an axis to -x", Mid, {-1, 0, 0}, 2, 6},
      {"oblique", Mid, TPt3D(0, 1, 0.5) / std::sqrt(1.25), 5, 2.5 * std::sqrt(1.25)},
      {"through the transparent ceiling", Mid, {0, 0, 1}, -1, NoHitDistance},
      {"through the door opening", {3.5 + s, 2 + s, 1 + s}, {0, -1, 0}, -1, NoHitDistance},
      {"beside the opening", {5.5 + s, 2 + s, 1 + s}, {0, -1, 0}, 4, 2},
      {"onto the door leaf", {5 + s, 0.7 + s, 1 + s}, {-1, 0, 0}, 6, 2},
      {"grazing the floor", {1 + s, 2.5 + s, s + 0.001}, {1, 0, g}, 3, 7},
  };
  for (const Ray& R : Rays) {
    SCOPED_TRACE(R.Name);
    TDoubleReflPath Hit;
    double Dist = 0;
    EXPECT_EQ(G.FindNextWallHit(-1, R.Start, R.Dir, Hit, Dist), R.Wall >= 0);
    EXPECT_EQ(Hit.EndSurface, R.Wall);
    EXPECT_NEAR(Dist, R.Dist, 1e-6);
    if (R.Wall < 0) {
      EXPECT_NEAR(Distance(Hit.EndPt, R.Start + R.Dir), 0, 1e-12) << "one metre along the ray";
    } else {
      EXPECT_NEAR(std::fabs(Hit.CosIncidence), std::fabs(DotProduct(G.Normal(R.Wall), R.Dir)),
                  1e-12);
    }
    // The line of sight to a point short of the hit is free; past a wall it is blocked.
    double Len = 0;
    TPt3D V;
    const double Short = std::min(R.Dist, 4.0) - 0.01;
    EXPECT_TRUE(G.IsPointVisible(-1, R.Start, R.Start + R.Dir * Short, Len, V));
    EXPECT_NEAR(Len, Short, 1e-9);
    if (R.Wall >= 0) {
      EXPECT_FALSE(G.IsPointVisible(-1, R.Start, R.Start + R.Dir * (R.Dist + 0.5), Len, V));
    }
  }
  // A ray that starts on a wall does not hit it again; nor does a skipped wall count.
  TDoubleReflPath Hit;
  double Dist = 0;
  EXPECT_TRUE(G.FindNextWallHit(3, {8 + s, 0.7 + s, 1.5 + s}, {-1, 0, 0}, Hit, Dist));
  EXPECT_EQ(Hit.EndSurface, 6) << "the door leaf at x = 3 before the wall at x = 0";
  EXPECT_TRUE(G.FindNextWallHit(6, {3 + s, 0.7 + s, 1 + s}, {-1, 0, 0}, Hit, Dist));
  EXPECT_EQ(Hit.EndSurface, 2);
  EXPECT_NEAR(Dist, 3, 1e-9);
  // A point with itself.
  double Len = 1;
  TPt3D V(1, 1, 1);
  EXPECT_TRUE(G.IsPointVisible(-1, Mid, Mid, Len, V));
  EXPECT_EQ(Len, 0);
  EXPECT_EQ(V.x, 0);
}

TEST_F(CalcRoom, SpecularPathsAndMirrors) {
  Open(Shoebox(20, 10, 8));
  WallMaterials.assign(6, 1);
  const TRayGeometry G = TRayGeometry::FromRoomModel();
  const double s = 0.02;
  // Source and receiver 4 m apart at 2 m height; the floor reflection's image lies at -2 m.
  const TPt3D Src(6 + s, 5 + s, 2 + s), Rcv(10 + s, 5 + s, 2 + s);
  TPt3D Image;
  EXPECT_NEAR(std::fabs(G.ReflectPointInWallPlane(Src, 0, Image)), 2, 1e-9);
  EXPECT_NEAR(Image.z, -2 + s, 1e-9);
  const TPt3D Dir = (Rcv - Image) / Distance(Rcv, Image);
  TReflWallList Walls = {-1, 0};
  TDiffractionPath Diff;
  TPt3D SourceDir;
  ASSERT_TRUE(G.TraceImageSourcePath(Rcv, Dir, 2, 10, Walls, Src, SourceDir, Diff));
  EXPECT_EQ(Diff[1].WallNum, 0);
  EXPECT_NEAR(Diff[1].HitPt.x, 8 + s, 1e-9);
  EXPECT_NEAR(Diff[1].WallRecDistance, std::sqrt(8.0), 1e-9);
  EXPECT_NEAR(Diff[0].WallRecDistance, std::sqrt(8.0), 1e-9);
  // The same path claimed for the ceiling fails.
  Walls = {-1, 1};
  EXPECT_FALSE(G.TraceImageSourcePath(Rcv, Dir, 2, 10, Walls, Src, SourceDir, Diff));
  // A reflection point in a corner with a perpendicular wall is not clear.
  EXPECT_FALSE(G.IsReflectionPointClear(0, {s, 5 + s, s}, Src));
  EXPECT_TRUE(G.IsReflectionPointClear(0, {8 + s, 5 + s, s}, Src));
}

TEST_F(CalcRoom, InteriorAndExteriorSurfacesOfARoomWithAnOpenDoor) {
  Open(RoomWithOpenDoor());
  BuildInteriorExteriorFlags(false);
  // The shell faces the open outside; the open leaf stands in the room.
  EXPECT_EQ(InteriorExteriorFlags, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0}));
  EXPECT_TRUE(SurfaceHighlightsOn);
  const auto File = FileBytes(RoomBaseName + ".InteriorExterior");
  const std::size_t C = Corners.size();
  ASSERT_EQ(File.size(), 1 + 7 + 2 * C);
  EXPECT_EQ(File[1 + 6], 1);
  EXPECT_EQ(File[1 + 7 + C - 1], 1) << "a corner of the leaf is on an interior wall";
  // Read back from the file.
  InteriorExteriorFlags.clear();
  BuildInteriorExteriorFlags(false);
  EXPECT_EQ(InteriorExteriorFlags, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0}));
  // An outdoor model: every surface interior.
  RoomSetup->RayLossAllowed = 100;
  BuildInteriorExteriorFlags(true);
  EXPECT_EQ(InteriorExteriorFlags, std::vector<uint8_t>(7, 0));
}

TEST_F(CalcRoom, ALineOfSightIsBlockedInTheLastCubesBeforeItsEnd) {
  // A long, rising line: along x it reaches B's cube column early, and then still climbs through
  // cubes above; a panel there blocks it.
  std::vector<Quad> Walls = Shoebox(20, 10, 8);
  Walls.push_back({{18.5, 4, 6.5}, {18.5, 6, 6.5}, {18.5, 6, 7.5}, {18.5, 4, 7.5}});
  Open(Walls);
  WallMaterials.assign(Walls.size(), 1);
  const TRayGeometry G = TRayGeometry::FromRoomModel();
  const TPt3D A(1, 5, 1), B(19, 5, 7);
  double Len = 0;
  TPt3D V;
  EXPECT_FALSE(G.IsPointVisible(-1, A, B, Len, V));
  EXPECT_FALSE(G.IsPointVisible(-1, B, A, Len, V)) << "the same line walked the other way";
  EXPECT_TRUE(G.IsPointVisible(-1, A, TPt3D(18, 5, 1 + 6 * 17.0 / 18), Len, V)) << "short of it";
}

}  // namespace
}  // namespace telvo
