#include "materials/SurfaceMaterials.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "materials/RoomMaterials.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/tests/RoomTestSupport.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;
using namespace telvo;
using telvo::testing::Bands;
using telvo::testing::FixtureFile;
using telvo::testing::Flat;
using telvo::testing::ReadBinaryFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteBinaryFile;

namespace {

// The fixtures describe a room of six surfaces with user numbers 1..6:
//   surface  row  kind            ref  scattering  transparency
//   1        1    Normal          0    0.10        0
//   2        2    Exterior        0    0.20        0
//   3        0    Normal          0    0.05        0      (transparent)
//   4        3    Transmission    7    0.30        0.5    (-0.30 in BoxOld.Mat)
//   5        4    Fractional      0    0.15        0
//   6        2    Single refl.    7    0.25        0.25
// Room materials: 1 "Totally absorbent" (library 1, all 1), 2 "Béton brut" (17), 3 "Absorbent
// (second row)" (library 1 again), 4 "Panel" (23) with the formula "PP12". Transmission sets:
// "Reflector array" (id 3, single-sided, all 99 dB, lamella 0.5 x 2, Q3Low) and "Glass" (id 7,
// double-sided, 30 dB in all thirds of band 3, 20/30/40 dB in band 5, else 99 dB).
// Box.Mat is the current layout with the description "Fixture room"; BoxOld.Mat the old layout
// (16-byte records, 81-byte Windows-1252 names, no description); BoxFromOld.Mat what writing
// BoxOld.Mat again must give: the current layout with an empty description.
class SurfaceMaterialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSavedBase = RoomBaseName;
    RoomBaseName = T / "Box";
  }
  void TearDown() override { RoomBaseName = FSavedBase; }

  // A room whose surfaces have the given user numbers (internal numbers in this order).
  void MakeRoom(const std::vector<int32_t>& UserNumbers) {
    const auto Walls = static_cast<int32_t>(UserNumbers.size());
    SizeWallArrays(Walls);
    Model.Data().LastWallIndex = Walls - 1;
    for (int32_t User : UserNumbers)
      SurfaceStringHash->AddStringAndUserAndLayerNumber("Surface " + std::to_string(User), User, 0);
  }
  void MakeBoxRoom() { MakeRoom({1, 2, 3, 4, 5, 6}); }
  // The six walls of a 5 x 4 x 3 m box, for what needs the walls' geometry (the wall graph and
  // the fractional-wall tables); call before MakeBoxRoom.
  void AddBoxGeometry() {
    using telvo::testing::AddWall;
    AddWall({{0, 0, 0}, {5, 0, 0}, {5, 4, 0}, {0, 4, 0}}, {0, 0, 1, 0});
    AddWall({{0, 0, 3}, {5, 0, 3}, {5, 4, 3}, {0, 4, 3}}, {0, 0, -1, 3});
    AddWall({{0, 0, 0}, {0, 4, 0}, {0, 4, 3}, {0, 0, 3}}, {1, 0, 0, 0});
    AddWall({{5, 0, 0}, {5, 4, 0}, {5, 4, 3}, {5, 0, 3}}, {-1, 0, 0, 5});
    AddWall({{0, 0, 0}, {5, 0, 0}, {5, 0, 3}, {0, 0, 3}}, {0, 1, 0, 0});
    AddWall({{0, 4, 0}, {5, 4, 0}, {5, 4, 3}, {0, 4, 3}}, {0, -1, 0, 4});
    Model.Data().TotalWallArea = 94;
    Model.Data().SpeedOfSound = 343;
    Model.Data().InverseSpeedOfSound = 1.0 / 343;
  }

  std::string MatFile() const { return T / "Box.Mat"; }
  std::string BackupFile() const { return T / "Box.Mbk"; }
  void PutFixture(const std::string& Name) { fs::copy_file(FixtureFile(Name), MatFile()); }

  TMessageRecorder::Scope Rec;
  TTempFolder T{"telvo-surfmat"};
  TRoomModel Model;

 private:
  std::string FSavedBase;
};

// ---- The file ----------------------------------------------------------------------------

TEST_F(SurfaceMaterialsTest, CurrentLayoutReadsAndWritesBackByteForByte) {
  MakeBoxRoom();
  PutFixture("Box.Mat");
  const std::vector<uint8_t> Original = ReadBinaryFile(MatFile());

  TSurfMatDB Db;
  Db.DoComputations = false;
  ASSERT_TRUE(Db.ReadFile());
  EXPECT_TRUE(Db.IsUniCode);
  EXPECT_EQ(ReadBinaryFile(BackupFile()), Original);  // the backup of the pass
  EXPECT_EQ(Db.MatFileDescription(), "Fixture room");
  EXPECT_EQ(Db.OriginalMAtFileDescription(), "Fixture room");
  EXPECT_EQ(Model.Data().MaterialRowCount, 4);

  ASSERT_EQ(Db.ARoomMaterialStringList.Count(), 4);
  EXPECT_EQ(Db.ARoomMaterialStringList.Strings(1), "B\xC3\xA9ton brut");
  EXPECT_EQ(Db.ARoomMaterialStringList.Strings(3), "Panel");
  EXPECT_EQ(Db.ARoomMaterialStringList.GetFormula(3), "PP12");
  EXPECT_EQ(Db.GetMatLibNumber(0), 1);
  EXPECT_EQ(Db.GetMatLibNumber(2), TransparentMaterialNo);
  EXPECT_EQ(Db.GetMatLibNumber(4), 23);
  EXPECT_EQ(Db.GetMatText(2), "Transparant");
  EXPECT_EQ(Db.GetMatText(1), "B\xC3\xA9ton brut");
  EXPECT_FLOAT_EQ(Db.GetOneAbsCoeff(4, 1), 0.30f);
  EXPECT_EQ(Db.GetAbsCoeffs(2), Flat(0));
  EXPECT_EQ(Db.GetWallKind(5), TWallKind::wkSingleReflector);
  EXPECT_EQ(Db.GetTransmissionRef(3), 7);
  EXPECT_FLOAT_EQ(Db.GetTransCoeff(3), 0.5f);
  EXPECT_FLOAT_EQ(Db.GetDiffusion(3), 0.30f);
  EXPECT_EQ(Db.Record(3).ScatterRef, -32000);

  ASSERT_EQ(Db.ATransmissionStringList.Count(), 3);
  EXPECT_EQ(Db.ATransmissionStringList.Strings(0), NoTransmissionEntryName);
  EXPECT_EQ(Db.ATransmissionStringList.Strings(2), "Glass");
  EXPECT_EQ(Db.ATransmissionStringList.GetItemNumber(7), 2);
  EXPECT_EQ(Db.ATransmissionStringList.GetTransmissionLossIndB(1).QFactor, TQFactors::Q3Low);

  // The repeat commands start from internal surface 1.
  EXPECT_FLOAT_EQ(Db.LastUsedDiffCoeff, 0.20f);
  EXPECT_EQ(Db.LastUsedWallKind, TWallKind::wkExterior);

  fs::remove(MatFile());
  ASSERT_TRUE(Db.WriteFile());
  EXPECT_EQ(ReadBinaryFile(MatFile()), Original);
  EXPECT_TRUE(Rec->Texts().empty());
}

TEST_F(SurfaceMaterialsTest, OldLayoutReadsAndIsWrittenInTheCurrentOne) {
  MakeBoxRoom();
  PutFixture("BoxOld.Mat");
  TSurfMatDB Db;
  Db.DoComputations = false;
  ASSERT_TRUE(Db.ReadFile());
  EXPECT_FALSE(Db.IsUniCode);
  EXPECT_EQ(Db.MatFileDescription(), "");
  // Windows-1252 names become UTF-8; a negative scattering reads as its size; the parts that the
  // old records lack take their defaults.
  EXPECT_EQ(Db.ARoomMaterialStringList.Strings(1), "B\xC3\xA9ton brut");
  EXPECT_EQ(Db.ARoomMaterialStringList.GetFormula(3), "PP12");
  EXPECT_FLOAT_EQ(Db.GetDiffusion(3), 0.30f);
  EXPECT_EQ(Db.Record(3).ScatterRef, -32000);
  EXPECT_EQ(Db.ATransmissionStringList.Strings(1), "Reflector array");

  ASSERT_TRUE(Db.WriteFile());
  EXPECT_TRUE(Db.IsUniCode);
  EXPECT_EQ(ReadBinaryFile(MatFile()), ReadBinaryFile(FixtureFile("BoxFromOld.Mat")));
}

// The layout as the fixture's bytes hold it, read without the object.
TEST_F(SurfaceMaterialsTest, FileLayoutOffsets) {
  const std::vector<uint8_t> B = ReadBinaryFile(FixtureFile("Box.Mat"));
  ASSERT_GT(B.size(), 20u + 32u * 6u);
  EXPECT_EQ(std::vector<uint8_t>(B.begin(), B.begin() + 16),
            std::vector<uint8_t>(RoomFileTag.begin(), RoomFileTag.end()));
  // Record 4 (surface 4) starts at 16 + 4 + 3 * 32.
  TMemoryStream S(B);
  S.SetPosition(16 + 4 + 3 * 32);
  TSurfMatIndexRecordEx R;
  ReadSurfMatRecord(S, false, R);
  EXPECT_EQ(R.SurfNumb, 4);
  EXPECT_EQ(R.Index, 3);
  EXPECT_EQ(R.WallKind, TWallKind::wkTransmission);
  EXPECT_EQ(R.TransmissionRef, 7);
  EXPECT_FLOAT_EQ(R.TransCoeff, 0.5f);

  TMemoryStream Out;
  WriteSurfMatRecord(Out, R);
  EXPECT_EQ(Out.Bytes(), std::vector<uint8_t>(B.begin() + 116, B.begin() + 148));

  TTransmissionLossIndB Set;
  InitTransmissionLossIndB(Set);
  Set.Number = 9;
  Set.DoubleSidedSurface = true;
  Set.Freqs[3][8] = 12.5f;
  Set.QFactor = TQFactors::Q6High;
  TMemoryStream TS;
  WriteTransmissionLossIndB(TS, Set);
  ASSERT_EQ(TS.Bytes().size(), 296u);
  EXPECT_EQ(TS.Bytes()[4], 1);
  float F = 0;
  std::memcpy(&F, TS.Bytes().data() + 8 + 4 * (2 * 8 + 7), 4);
  EXPECT_EQ(F, 12.5f);
  EXPECT_EQ(TS.Bytes()[208], 7);
  TS.SetPosition(0);
  TTransmissionLossIndB Back;
  ReadTransmissionLossIndB(TS, Back);
  EXPECT_EQ(std::memcmp(&Back, &Set, sizeof Set), 0);
}

TEST_F(SurfaceMaterialsTest, SurfacesTheRoomLostAreDroppedAndSavingForgetsThem) {
  MakeRoom({1, 2, 3, 5, 6});  // surface 4 is gone
  PutFixture("Box.Mat");
  TSurfMatDB Db;
  Db.DoComputations = false;
  ASSERT_TRUE(Db.ReadFile());
  EXPECT_TRUE(Db.CosmeticChangeToRoomMaterials);
  EXPECT_EQ(Db.GetMatLibNumber(3), 23);  // surface 5, now internal 3
  ASSERT_TRUE(Db.WriteFile());

  TRoomMaterialFile File;
  std::string Error;
  ASSERT_TRUE(ReadRoomMaterialFile(MatFile(), File, Error)) << Error;
  ASSERT_EQ(File.Records.size(), 5u);
  for (const TSurfMatIndexRecordEx& R : File.Records) EXPECT_NE(R.SurfNumb, 4);
}

TEST_F(SurfaceMaterialsTest, WritingWithoutAnyMaterialCreatesNoFile) {
  MakeBoxRoom();
  TSurfMatDB Db;
  Db.DoComputations = false;
  ASSERT_TRUE(Db.ReadFile());
  EXPECT_TRUE(Db.WriteFile());
  EXPECT_FALSE(fs::exists(MatFile()));
}

// ---- Mended failures ---------------------------------------------------------------------

TEST_F(SurfaceMaterialsTest, AFileThatCannotBeMadeKeepsFlagsBackupAndOldFile) {
  MakeBoxRoom();
  PutFixture("Box.Mat");
  const std::vector<uint8_t> Original = ReadBinaryFile(MatFile());
  TSurfMatDB Db;
  Db.DoComputations = false;
  ASSERT_TRUE(Db.ReadFile());
  Db.SetDiffusion(0, 0.5f);
  Db.SetMatFileDescription("Changed");
  ASSERT_TRUE(Db.DiffusionOrTransparancyChanged && Db.CosmeticChangeToRoomMaterials);

  // The temporary file cannot be made where a folder has its name.
  fs::create_directory(MatFile() + ".tmp");
  EXPECT_FALSE(Db.WriteAndFinish(true));
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Unable to open .Mat file."});
  EXPECT_TRUE(Db.DiffusionOrTransparancyChanged);
  EXPECT_TRUE(Db.TEMPDiffusionOrTransparancyChanged);
  EXPECT_TRUE(Db.CosmeticChangeToRoomMaterials);
  EXPECT_TRUE(fs::exists(BackupFile()));
  EXPECT_EQ(ReadBinaryFile(MatFile()), Original);

  fs::remove(MatFile() + ".tmp");
  EXPECT_TRUE(Db.WriteAndFinish(true));
  EXPECT_FALSE(Db.DiffusionOrTransparancyChanged || Db.TEMPDiffusionOrTransparancyChanged ||
               Db.CosmeticChangeToRoomMaterials || Db.MaterialsChanged);
  EXPECT_FALSE(fs::exists(BackupFile()));
  TSurfMatDB Again;
  ASSERT_TRUE(Again.ReadFile());
  EXPECT_FLOAT_EQ(Again.GetDiffusion(0), 0.5f);
  EXPECT_EQ(Again.MatFileDescription(), "Changed");
}

TEST_F(SurfaceMaterialsTest, AnOutputErrorKeepsTheOldFileAndTheChange) {
  MakeBoxRoom();
  PutFixture("Box.Mat");
  const std::vector<uint8_t> Original = ReadBinaryFile(MatFile());
  TSurfMatDB Db;
  Db.DoComputations = false;
  ASSERT_TRUE(Db.ReadFile());
  Db.SetTransCoeff(0, 0.25f);

  // A file size limit makes the write itself fail half-way, as a full disk would.
  struct rlimit Old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
  const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit Small = Old;
  Small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  const bool Written = Db.WriteFile();
  setrlimit(RLIMIT_FSIZE, &Old);
  std::signal(SIGXFSZ, OldHandler);

  EXPECT_FALSE(Written);
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Error writing .Mat file."});
  EXPECT_TRUE(Db.TEMPDiffusionOrTransparancyChanged);
  EXPECT_EQ(ReadBinaryFile(MatFile()), Original);
  EXPECT_FALSE(fs::exists(MatFile() + ".tmp"));
}

TEST_F(SurfaceMaterialsTest, CancellingAPassPutsTheBackupBack) {
  AddBoxGeometry();  // the restored file is loaded with the wall graph built
  MakeBoxRoom();
  PutFixture("Box.Mat");
  const std::vector<uint8_t> Original = ReadBinaryFile(MatFile());
  TSurfMatDB Db;
  Db.DoComputations = false;
  ASSERT_TRUE(Db.ReadFile());
  Db.InsertMaterial(0, "Carpet", 10, Flat(0.3f));
  ASSERT_TRUE(Db.WriteFile());
  ASSERT_NE(ReadBinaryFile(MatFile()), Original);
  // Row 1 went with its only surface; the new material is the last of rows 1..4.
  EXPECT_EQ(WallMaterials[0], 4);  // the model followed the write

  EXPECT_TRUE(Db.WriteAndFinish(false));
  EXPECT_EQ(ReadBinaryFile(MatFile()), Original);
  EXPECT_FALSE(fs::exists(BackupFile()));
  EXPECT_EQ(WallMaterials[0], 1);
}

// Every truncation of either layout gives the question or a file that is still whole; none
// crashes. A file that lacks only its transmission part or its description is still whole.
TEST_F(SurfaceMaterialsTest, TruncatedFilesGiveTheQuestionNeverACrash) {
  for (const char* Name : {"Box.Mat", "BoxOld.Mat"}) {
    const std::vector<uint8_t> B = ReadBinaryFile(FixtureFile(Name));
    const bool Old = std::string(Name) == "BoxOld.Mat";
    // Where the transmission part begins: after the header, records and materials.
    size_t MaterialsEnd = (Old ? 0 : 16) + 4 + 6 * (Old ? 16 : 32) + 4;
    for (const char* Text : {"Totally absorbent", "B\xE9ton brut", "Absorbent (second row)",
                             "Panel\t{Material Calculator. Do not edit manually!};PP12"})
      MaterialsEnd += 36 + (Old ? 81 : 4 + 2 * std::string(Text).size());
    for (size_t Size = 0; Size < B.size(); ++Size) {
      TMemoryStream S(std::vector<uint8_t>(B.begin(), B.begin() + static_cast<long>(Size)));
      TRoomMaterialFile File;
      std::string Error;
      const bool Ok = ReadRoomMaterialFile(S, File, Error);
      if (Size < MaterialsEnd) {
        EXPECT_FALSE(Ok) << Name << " cut at " << Size;
      }
      if (Ok) {
        EXPECT_TRUE(Size == MaterialsEnd || Size > MaterialsEnd + 2 * 300) << Size;
      } else {
        EXPECT_FALSE(Error.empty());
      }
    }
  }

  // Through the object, on disk: the question, and No leaves the file alone.
  MakeBoxRoom();
  const std::vector<uint8_t> B = ReadBinaryFile(FixtureFile("Box.Mat"));
  for (size_t Size : {0ul, 3ul, 17ul, 19ul, 100ul, 230ul, 300ul, 500ul, 700ul}) {
    WriteBinaryFile(MatFile(), std::vector<uint8_t>(B.begin(), B.begin() + static_cast<long>(Size)));
    Rec->Messages.clear();
    Rec->Answers = {mrNo};
    TSurfMatDB Db;
    EXPECT_FALSE(Db.ReadFile()) << Size;
    ASSERT_EQ(Rec->Texts().size(), 1u) << Size;
    EXPECT_TRUE(Rec->Texts()[0].starts_with(std::string(MatFileCorruptQuestion) + "\r\n\r\n" + MatFile() + ": "))
        << Rec->Texts()[0];
    EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(Rec->Messages[0].Buttons, mbYes | mbNo);
    EXPECT_TRUE(fs::exists(MatFile()));
  }
}

TEST_F(SurfaceMaterialsTest, CountsAndRowsAreCheckedBeforeUse) {
  const std::vector<uint8_t> B = ReadBinaryFile(FixtureFile("Box.Mat"));
  auto Patched = [&](size_t Offset, std::initializer_list<uint8_t> Bytes) {
    std::vector<uint8_t> P = B;
    for (uint8_t Byte : Bytes) P.at(Offset++) = Byte;
    return P;
  };
  const size_t MaterialCount = 16 + 4 + 6 * 32;
  const struct {
    const char* What;
    std::vector<uint8_t> Bytes;
  } Cases[] = {
      {"huge surface count", Patched(16, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"negative surface count", Patched(16, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"surface count past the end", Patched(16, {0x00, 0x10, 0x00, 0x00})},
      {"huge material count", Patched(MaterialCount, {0x00, 0x00, 0x00, 0x40})},
      {"row above the material count", Patched(16 + 4 + 4, {5, 0})},
      {"row below -32000", Patched(16 + 4 + 4, {0x00, 0x80})},
      {"negative row", Patched(16 + 4 + 4, {0xFF, 0xFF})},
      {"unknown wall kind", Patched(16 + 4 + 6, {6})},
      {"material text count past the end", Patched(MaterialCount + 4 + 36, {0, 0, 0, 0x7F})},
  };
  for (const auto& Case : Cases) {
    TMemoryStream S(Case.Bytes);
    TRoomMaterialFile File;
    std::string Error;
    EXPECT_FALSE(ReadRoomMaterialFile(S, File, Error)) << Case.What;
    EXPECT_TRUE(File.Records.empty() || File.Records.size() == 6) << Case.What;
  }
}

TEST_F(SurfaceMaterialsTest, ErasingABadFileLeavesTheRoomWithoutMaterials) {
  MakeBoxRoom();
  PutFixture("Box.Mat");
  ASSERT_TRUE(AssignRoomMaterials(false));
  ASSERT_TRUE(Model.Data().AllWallsHaveMaterials);

  std::vector<uint8_t> B = ReadBinaryFile(MatFile());
  B.resize(300);
  WriteBinaryFile(MatFile(), B);
  telvo::testing::WriteTextFile(T / "Box.Est01", "estimate of source 1");
  Rec->Answers = {mrYes};
  TSurfMatDB Db;
  EXPECT_TRUE(Db.ReadFile());
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_TRUE(Rec->Texts()[0].starts_with(std::string(MatFileCorruptQuestion) + "\r\n\r\n" + MatFile() + ": "));
  EXPECT_FALSE(fs::exists(MatFile()));
  EXPECT_FALSE(fs::exists(T / "Box.Est01"));
  EXPECT_FALSE(Model.Data().AllWallsHaveMaterials);
  EXPECT_EQ(WallMaterials[0], NoMaterial);
  EXPECT_EQ(Db.GetMatLibNumber(0), NoMaterial);
}

// ---- Editing -----------------------------------------------------------------------------

TEST_F(SurfaceMaterialsTest, InsertMaterialKeepsTheRoomListCompact) {
  MakeRoom({1, 2, 3, 4});
  TSurfMatDB Db;
  EXPECT_TRUE(Db.InsertMaterial(0, "A", 10, Flat(0.1f)));
  EXPECT_TRUE(Db.InsertMaterial(1, "B", 11, Flat(0.2f)));
  EXPECT_TRUE(Db.InsertMaterial(2, "C", 12, Flat(0.3f)));
  EXPECT_TRUE(Db.InsertMaterial(3, "D", 13, Flat(0.4f)));
  EXPECT_TRUE(Db.MaterialsChanged);
  ASSERT_EQ(Db.ARoomMaterialStringList.Count(), 4);

  // Surface 2 alone uses row 3: giving it another material removes row 3 and lowers row 4.
  EXPECT_FALSE(Db.InsertMaterial(2, "B", 11, Flat(0.2f)));
  EXPECT_EQ(Db.ARoomMaterialStringList.Count(), 3);
  EXPECT_EQ(Db.Record(2).Index, 2);  // reused the equal entry
  EXPECT_EQ(Db.Record(3).Index, 3);
  EXPECT_EQ(Db.GetMatText(3), "D");

  // Same number, other coefficients: a new entry.
  EXPECT_FALSE(Db.InsertMaterial(3, "D", 13, Flat(0.45f)));
  EXPECT_TRUE(Db.InsertMaterial(1, "D", 13, Flat(0.45f)));  // row 2 still used by surface 2
  EXPECT_EQ(Db.Record(1).Index, Db.Record(3).Index);

  // To and from transparent, and to and from material 1, change ray-tracing results.
  Db.DiffusionOrTransparancyChanged = false;
  Db.InsertMaterial(0, "A", 10, Flat(0.1f));
  EXPECT_FALSE(Db.DiffusionOrTransparancyChanged);
  Db.InsertMaterial(0, "Transparent", 0, Flat(0));
  EXPECT_TRUE(Db.DiffusionOrTransparancyChanged);
  EXPECT_EQ(Db.Record(0).Index, 0);
  Db.DiffusionOrTransparancyChanged = false;
  Db.InsertMaterial(0, "Totally absorbent", 1, Flat(1));
  EXPECT_TRUE(Db.DiffusionOrTransparancyChanged);
}

TEST_F(SurfaceMaterialsTest, SettersTakePercentagesAndKindsClearWhatTheyExclude) {
  MakeRoom({1, 2});
  TSurfMatDB Db;
  Db.SetDiffusion(0, 35);
  EXPECT_FLOAT_EQ(Db.GetDiffusion(0), 0.35f);
  EXPECT_TRUE(Db.DiffusionOrTransparancyChanged && Db.TEMPDiffusionOrTransparancyChanged);
  Db.SetDiffusion(0, 1);
  EXPECT_EQ(Db.GetDiffusion(0), 1.0f);
  Db.SetTransCoeff(0, 35);
  EXPECT_FLOAT_EQ(Db.GetTransCoeff(0), 0.35f);

  Db.SetWallKind(0, TWallKind::wkTransmission);
  Db.SetTransmissionRef(0, 7);
  Db.SetWallKind(0, TWallKind::wkExterior);
  EXPECT_EQ(Db.GetTransCoeff(0), 0.0f);
  EXPECT_EQ(Db.GetTransmissionRef(0), 0);
  Db.SetTransCoeff(0, 0.2f);
  Db.SetWallKind(0, TWallKind::wkSingleReflector);
  Db.SetTransmissionRef(0, 9);
  Db.SetWallKind(0, TWallKind::wkFractional);
  EXPECT_EQ(Db.GetTransmissionRef(0), 0);
  EXPECT_FLOAT_EQ(Db.GetTransCoeff(0), 0.2f);

  // Repeats give the last used values; no setter clears a flag.
  Db.SetWallKind(0, TWallKind::wkArrayReflector);
  Db.SetTransmissionRef(0, 4);
  Db.RepeatSetWallKind(1);
  EXPECT_EQ(Db.GetWallKind(1), TWallKind::wkArrayReflector);
  EXPECT_EQ(Db.GetTransmissionRef(1), 4);
  Db.RepeatSetDiffusion(1);
  EXPECT_EQ(Db.GetDiffusion(1), 1.0f);
  Db.SetDiffusion(0, 0.4f);
  Db.RepeatSetDiffusionForAllSurf(0);
  EXPECT_FLOAT_EQ(Db.GetDiffusion(1), 0.4f);
  EXPECT_TRUE(Db.DiffusionOrTransparancyChanged);
}

TEST_F(SurfaceMaterialsTest, RoomCoefficientsChangeOnlyForOrdinaryMaterials) {
  MakeRoom({1, 2, 3, 4, 5});
  TSurfMatDB Db;
  Db.InsertMaterial(1, "Transparent", 0, Flat(0));
  Db.InsertMaterial(2, "Totally absorbent", 1, Flat(1));
  Db.InsertMaterial(3, "Totally reflective", 2, Flat(0));
  Db.InsertMaterial(4, "Wood", 40, Flat(0.1f));
  Db.MaterialsChanged = false;
  for (int32_t S = 0; S < 4; ++S) Db.SetOneAbsCoeff(S, 3, 0.5f);
  EXPECT_EQ(Rec->Texts(),
            (std::vector<std::string>{
                "Material has not been assigned to this surface - can't change coefficient!",
                "Material 0 has been assigned to this surface - can't change coefficient!",
                "Material 1 has been assigned to this surface - can't change coefficient!",
                "Material 2 has been assigned to this surface - can't change coefficient!"}));
  EXPECT_FALSE(Db.MaterialsChanged);

  Db.SetOneAbsCoeff(4, 3, 50);
  EXPECT_FLOAT_EQ(Db.GetOneAbsCoeff(4, 3), 0.5f);
  EXPECT_EQ(Db.GetMatText(4), "!Wood");
  EXPECT_TRUE(Db.MaterialsChanged);
  Db.SetOneAbsCoeff(4, 4, 0.7f);
  EXPECT_EQ(Db.GetMatText(4), "!Wood");  // one mark only

  Db.LimitExtremeAbsCoeffs(0.2f, 0.6f);
  EXPECT_EQ(Db.GetAbsCoeffs(4), Bands({0.2f, 0.2f, 0.5f, 0.6f, 0.2f, 0.2f, 0.2f, 0.2f}));
  EXPECT_EQ(Db.GetAbsCoeffs(2), Flat(1));  // the fixed materials stay
}

TEST_F(SurfaceMaterialsTest, TransmissionListIdsAndTexts) {
  TTransmissionStringList L;
  TTransmissionLossIndB Set;
  InitTransmissionLossIndB(Set);
  for (int32_t Id : {1, 2, 4}) {
    Set.Number = Id;
    L.AddTransmission("  Set " + std::to_string(Id) + " ", Set);
  }
  EXPECT_EQ(L.Strings(1), "Set 1");
  int32_t Next = 0;
  ASSERT_TRUE(L.GetIdNumberToAdd(Next));
  EXPECT_EQ(Next, 3);
  while (L.Count() < MaxTransmissionEntries) {
    ASSERT_TRUE(L.GetIdNumberToAdd(Next));
    Set.Number = Next;
    L.AddTransmission("More", Set);
  }
  EXPECT_FALSE(L.GetIdNumberToAdd(Next));

  Set.Number = 99;
  L.SetTransmissionLossIndB("Renamed", 2, Set);
  EXPECT_EQ(L.GetIdNumber(2), 2);
  EXPECT_EQ(L.Strings(2), "Renamed");

  MakeBoxRoom();
  PutFixture("Box.Mat");
  TSurfMatDB Db;
  ASSERT_TRUE(Db.ReadFile());
  EXPECT_EQ(Db.GetTransmissionDescription(0), "Transmission data: unassigned (wall type:Normal)");
  EXPECT_EQ(Db.GetTransmissionDescription(3),
            " Wall type: - double sided, Transmission,  material:Glass Lammella dim = (1.00;1.00)");
  Db.SetTransmissionRef(5, 3);
  EXPECT_EQ(Db.GetTransmissionDescription(5),
            " Wall type: -single sided, Single refl.,  material:Reflector array Lammella dim = "
            "(0.50;2.00)");
  EXPECT_EQ(Db.GetTransmissionBackColor(0), 0xFFFFFFu);
  EXPECT_EQ(Db.GetTransmissionBackColor(3), 0x00FFFFu);
  EXPECT_EQ(Db.GetTransmissionBackColor(5), 0xF0CAA6u);
  EXPECT_EQ(Db.GetTransmissionFontColor(1), 0x800000u);
  EXPECT_EQ(Db.GetTransmissionFontColor(3), 0x0000FFu);
  EXPECT_EQ(WallKindName(TWallKind::wkArrayReflector), "Array refl.");
}

TEST_F(SurfaceMaterialsTest, SavingDropsUnusedRowsAndHistoryCopiesReadBack) {
  MakeBoxRoom();
  PutFixture("Box.Mat");
  TSurfMatDB Db;
  Db.DoComputations = false;
  ASSERT_TRUE(Db.ReadFile());
  Db.InsertMaterial(0, "Concrete", 17, Bands({0.01f, 0.01f, 0.02f, 0.02f, 0.03f, 0.04f, 0.05f, 0.05f}));
  // Row 1 is unused now (row 3 is the other library-1 row): saving drops it.
  ASSERT_TRUE(Db.WriteAndFinish(true));
  ASSERT_EQ(Db.ARoomMaterialStringList.Count(), 3);
  EXPECT_EQ(Db.GetMatText(0), "B\xC3\xA9ton brut");
  EXPECT_EQ(Db.GetMatText(3), "Absorbent (second row)");

  SaveMaterialHistory("Before the change");
  const std::string History = RoomFileNameOfKind(TFiles::MatHistory, 1);
  EXPECT_EQ(ReadBinaryFile(History), ReadBinaryFile(MatFile()));
  TRoomMaterialFile File;
  std::string Error;
  ASSERT_TRUE(ReadRoomMaterialFile(History, File, Error)) << Error;
  EXPECT_EQ(File.Materials.size(), 3u);
  EXPECT_EQ(File.Description, "Fixture room");
}

TEST_F(SurfaceMaterialsTest, SubstituteNumbersStoresInternalNumbersPlusOne) {
  MakeRoom({40, 10, 30});
  TSurfMatDB Db;
  for (int32_t S = 0; S < 3; ++S) Db.InsertMaterial(S, "Wood", 40, Flat(0.1f));
  ASSERT_TRUE(Db.SubstituteNumbers());
  EXPECT_TRUE(Db.DoComputations);
  TRoomMaterialFile File;
  std::string Error;
  ASSERT_TRUE(ReadRoomMaterialFile(MatFile(), File, Error)) << Error;
  ASSERT_EQ(File.Records.size(), 3u);
  EXPECT_EQ(File.Records[0].SurfNumb, 1);
  EXPECT_EQ(File.Records[2].SurfNumb, 3);
}

}  // namespace
