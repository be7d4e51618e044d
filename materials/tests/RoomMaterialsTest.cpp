#include "materials/RoomMaterials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "materials/MaterialLibrary.h"
#include "materials/RoomMaterialFile.h"
#include "materials/SurfaceMaterials.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/tests/RoomTestSupport.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;
using namespace telvo;
using telvo::testing::FixtureFile;
using telvo::testing::Flat;
using telvo::testing::ReadBinaryFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteBinaryFile;
using telvo::testing::WriteTextFile;

namespace {

// Box.Mat, BoxOld.Mat: see SurfaceMaterialsTest.cpp for what they hold.
class RoomMaterialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSavedBase = RoomBaseName;
    RoomBaseName = T / "Box";
  }
  void TearDown() override { RoomBaseName = FSavedBase; }

  // A shoebox of 5 x 4 x 3 m: floor and ceiling 20 m², the two walls across x 12 m², the two
  // across y 15 m²; 94 m² in all. User surface numbers 1..6 (internal 0..5); Extra adds walls
  // 7, 8, ... of 1 m² that no fixture covers.
  void MakeShoebox(int Extra = 0) {
    struct TWall {
      float Area;
      TNormArr Norm;
    };
    std::vector<TWall> Walls = {{20, {0, 0, 1, 0}},  {20, {0, 0, -1, 3}}, {12, {1, 0, 0, 0}},
                                {12, {-1, 0, 0, 5}}, {15, {0, 1, 0, 0}},  {15, {0, -1, 0, 4}}};
    for (int i = 0; i < Extra; ++i) Walls.push_back({1, {1, 0, 0, -1}});
    const auto Count = static_cast<int32_t>(Walls.size());
    SizeWallArrays(Count);
    Model.Data().LastWallIndex = Count - 1;
    Model.Data().TotalWallArea = 0;
    for (int32_t w = 0; w < Count; ++w) {
      WallAreas[static_cast<size_t>(w)] = Walls[static_cast<size_t>(w)].Area;
      WallNorms[static_cast<size_t>(w)] = Walls[static_cast<size_t>(w)].Norm;
      Model.Data().TotalWallArea += Walls[static_cast<size_t>(w)].Area;
      SurfaceStringHash->AddStringAndUserAndLayerNumber("Wall", w + 1, 0);
    }
  }

  // The shoebox's corners, corner lists, boxes and principal directions, for the wall graph.
  void AddShoeboxGeometry() {
    Corners = {{0, 0, 0}, {5, 0, 0}, {5, 4, 0}, {0, 4, 0}, {0, 0, 3}, {5, 0, 3}, {5, 4, 3}, {0, 4, 3}};
    Model.Data().LastCornerIndex = 7;
    Model.Data().SpeedOfSound = 343;
    Model.Data().InverseSpeedOfSound = 1.0 / 343;
    const std::vector<TWallCornerNumbers> Lists = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 7, 4},
                                                   {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 2, 6, 7}};
    const int32_t Directions[] = {3, 3, 1, 1, 2, 2};
    for (size_t w = 0; w < Lists.size(); ++w) {
      WallCornerNumbers[w] = Lists[w];
      WallPrincipalDirections[w] = Directions[w];
      TSBOX3D& Box = WallBoxes[w];
      Box.min = Box.max = Corners[static_cast<size_t>(Lists[w][0])];
      for (int32_t C : Lists[w]) {
        const TSPt3D& P = Corners[static_cast<size_t>(C)];
        Box.min = {std::min(Box.min.x, P.x), std::min(Box.min.y, P.y), std::min(Box.min.z, P.z)};
        Box.max = {std::max(Box.max.x, P.x), std::max(Box.max.y, P.y), std::max(Box.max.z, P.z)};
      }
    }
  }

  std::string MatFile() const { return T / "Box.Mat"; }
  void PutFixture(const std::string& Name) { fs::copy_file(FixtureFile(Name), MatFile()); }

  TMessageRecorder::Scope Rec;
  TTempFolder T{"telvo-roommat"};
  TRoomModel Model;

 private:
  std::string FSavedBase;
};

TEST_F(RoomMaterialsTest, BothLayoutsLoadIntoTheModel) {
  for (const char* Name : {"Box.Mat", "BoxOld.Mat"}) {
    SCOPED_TRACE(Name);
    MakeShoebox();
    fs::remove(MatFile());
    PutFixture(Name);
    ASSERT_TRUE(AssignRoomMaterials(false));
    const TRoomData& D = Model.Data();
    EXPECT_TRUE(D.AllWallsHaveMaterials);
    EXPECT_EQ(WallMaterials, (std::vector<int32_t>{1, 2, 0, 3, 4, 2}));
    EXPECT_EQ(WallScattering, (std::vector<float>{0.10f, 0.20f, 0.05f, 0.30f, 0.15f, 0.25f}));
    EXPECT_EQ(WallTransparencies, (std::vector<float>{0, 0, 0, 0.5f, 0, 0.25f}));
    EXPECT_EQ(WallKinds, (TWallKinds{TWallKind::wkNormal, TWallKind::wkExterior,
                                     TWallKind::wkNormal, TWallKind::wkTransmission,
                                     TWallKind::wkFractional, TWallKind::wkSingleReflector}));
    // Two walls refer to id 7, the second stored set.
    EXPECT_EQ(WallTransmissionIndex, (std::vector<int32_t>{0, 0, 0, 2, 0, 2}));

    EXPECT_EQ(D.MaterialRowCount, 4);
    EXPECT_EQ(D.MarkedMaterialRow, 3);  // the later of the two rows of material 1
    EXPECT_TRUE(D.TransmissionDataAllocated);
    ASSERT_EQ(MaterialAbsorption.size(), 4u);
    EXPECT_EQ(MaterialAbsorption[0], Flat(1));
    EXPECT_FLOAT_EQ(MaterialAbsorption[1][8], 0.05f);
    EXPECT_FLOAT_EQ(MaterialAbsorption[3][1], 0.30f);

    EXPECT_EQ(D.TransmissionEntryCount, 3);
    ASSERT_EQ(TransmissionCoeffs.size(), 3u);
    const TTransmissionLossEnergyFactors& None = TransmissionCoeffs[0];
    EXPECT_FALSE(None.DoubleSidedSurface);
    EXPECT_EQ(None.Freqs, Flat(0));
    EXPECT_EQ(None.LammellaLength, 1.0f);
    EXPECT_EQ(None.QFactor, TQFactors::Q1);
    // All R at 99 dB: no transmission at all.
    const TTransmissionLossEnergyFactors& Array = TransmissionCoeffs[1];
    EXPECT_EQ(Array.Freqs, Flat(0));
    EXPECT_EQ(Array.LammellaLength, 0.5f);
    EXPECT_EQ(Array.LammellaWidth, 2.0f);
    EXPECT_EQ(Array.QFactor, TQFactors::Q3Low);
    // Glass: 30 dB in all thirds of band 3 gives 0.001; 20, 30 and 40 dB in band 5 give
    // (0.01 + 0.001 + 0.0001) / 3 = 0.0037.
    const TTransmissionLossEnergyFactors& Glass = TransmissionCoeffs[2];
    EXPECT_TRUE(Glass.DoubleSidedSurface);
    EXPECT_NEAR(Glass.Freqs[3], 0.001, 1e-9);
    EXPECT_NEAR(Glass.Freqs[5], 0.0037, 1e-9);
    EXPECT_EQ(Glass.Freqs[1], 0.0f);
    EXPECT_EQ(Glass.Freqs[8], 0.0f);
    EXPECT_TRUE(Rec->Texts().empty());
  }
}

TEST_F(RoomMaterialsTest, AWallWithoutMaterialLeavesTheTablesAlone) {
  MakeShoebox(1);  // wall 7 is in no record
  PutFixture("Box.Mat");
  MaterialAbsorption.assign(1, Flat(0.123f));
  EXPECT_TRUE(AssignRoomMaterials(false));
  EXPECT_FALSE(Model.Data().AllWallsHaveMaterials);
  EXPECT_EQ(WallMaterials, (std::vector<int32_t>{1, 2, 0, 3, 4, 2, NoMaterial}));
  EXPECT_EQ(WallKinds[5], TWallKind::wkSingleReflector);
  EXPECT_EQ(WallTransmissionIndex[3], 7);  // the stored reference, not yet a position
  ASSERT_EQ(MaterialAbsorption.size(), 1u);
  EXPECT_EQ(MaterialAbsorption[0], Flat(0.123f));
}

TEST_F(RoomMaterialsTest, NoFileMeansNoMaterials) {
  MakeShoebox();
  PutFixture("Box.Mat");
  ASSERT_TRUE(AssignRoomMaterials(false));
  fs::remove(MatFile());
  EXPECT_TRUE(AssignRoomMaterials(false));
  EXPECT_FALSE(Model.Data().AllWallsHaveMaterials);
  EXPECT_EQ(WallMaterials[0], NoMaterial);
  EXPECT_TRUE(Rec->Texts().empty());
}

TEST_F(RoomMaterialsTest, ABadFileAsksAndOnlyYesErasesIt) {
  MakeShoebox();
  PutFixture("Box.Mat");
  ASSERT_TRUE(AssignRoomMaterials(false));
  ASSERT_TRUE(Model.Data().AllWallsHaveMaterials);

  struct TCase {
    const char* What;
    std::vector<uint8_t> Bytes;
  };
  std::vector<uint8_t> Good = ReadBinaryFile(FixtureFile("Box.Mat"));
  std::vector<uint8_t> Cut(Good.begin(), Good.begin() + 400);
  std::vector<uint8_t> Huge = Good;
  Huge[16 + 3] = 0x7F;  // surface count far above 1,000,000
  for (const TCase& Case : {TCase{"truncated", Cut}, TCase{"huge count", Huge}}) {
    SCOPED_TRACE(Case.What);
    WriteBinaryFile(MatFile(), Case.Bytes);
    Rec->Messages.clear();
    Rec->Answers = {mrNo};
    EXPECT_FALSE(AssignRoomMaterials(false));
    ASSERT_EQ(Rec->Texts().size(), 1u);
    EXPECT_TRUE(Rec->Texts()[0].starts_with(std::string(MatFileCorruptQuestion) + "\r\n\r\n" + MatFile() + ": "))
        << Rec->Texts()[0];
    EXPECT_FALSE(Model.Data().AllWallsHaveMaterials);
    EXPECT_TRUE(fs::exists(MatFile()));
  }

  // Yes: the file and the results that depended on it go, and the room has no materials even
  // though it had all of them before the file broke.
  fs::remove(MatFile());
  PutFixture("Box.Mat");
  ASSERT_TRUE(AssignRoomMaterials(false));
  ASSERT_TRUE(Model.Data().AllWallsHaveMaterials);
  WriteBinaryFile(MatFile(), Cut);
  WriteTextFile(T / "Box.Ene03", "energy of job 3");
  WriteTextFile(T / "Box.RayHst02", "histogram of source 2");
  WriteTextFile(T / "Box.Par", "geometry stays");
  Rec->Messages.clear();
  Rec->Answers = {mrYes};
  EXPECT_TRUE(AssignRoomMaterials(true));
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_TRUE(Rec->Texts()[0].starts_with(std::string(MatFileCorruptQuestion) + "\r\n\r\n" + MatFile() + ": "));
  EXPECT_FALSE(fs::exists(MatFile()));
  EXPECT_FALSE(fs::exists(T / "Box.Ene03"));
  EXPECT_FALSE(fs::exists(T / "Box.RayHst02"));
  EXPECT_TRUE(fs::exists(T / "Box.Par"));
  EXPECT_FALSE(Model.Data().AllWallsHaveMaterials);
  EXPECT_EQ(WallMaterials[0], NoMaterial);
}

// Values that are not finite numbers never reach the room: the file is refused with its name and
// the record that holds the value, and No leaves it as it is.
TEST_F(RoomMaterialsTest, ValuesThatAreNoFiniteNumbersAreRefusedWithTheFileAndRecord) {
  TRoomMaterialFile Good;
  std::string Error;
  ASSERT_TRUE(ReadRoomMaterialFile(FixtureFile("Box.Mat"), Good, Error)) << Error;
  ASSERT_EQ(Good.Transmissions.size(), 2u);
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  struct TCase {
    std::function<void(TRoomMaterialFile&)> Damage;
    std::string Reason;
  };
  const TCase Cases[] = {
      {[&](TRoomMaterialFile& F) { F.Records[1].DiffCoeff = NaN; },
       "surface 2 (record 2) has a scattering coefficient that is not a finite number"},
      {[&](TRoomMaterialFile& F) { F.Records[3].TransCoeff = -Inf; },
       "surface 4 (record 4) has a transparency that is not a finite number"},
      {[&](TRoomMaterialFile& F) { F.Materials[2].AbsCoeffs[5] = Inf; },
       "material 1 (row 3) has an absorption coefficient in band 5 that is not a finite number"},
      {[&](TRoomMaterialFile& F) { F.Transmissions[1].Data.Freqs[2][3] = NaN; },
       "transmission set 7 (entry 2) has a sound reduction index that is not a finite number"},
  };
  MakeShoebox();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Reason);
    TRoomMaterialFile Bad = Good;
    Case.Damage(Bad);
    {
      TFileStream F(MatFile(), TFileStream::fmCreate);
      WriteRoomMaterialFile(F, Bad);
    }
    const std::vector<uint8_t> Bytes = ReadBinaryFile(MatFile());
    Rec->Messages.clear();
    Rec->Answers = {mrNo};
    EXPECT_FALSE(AssignRoomMaterials(false));
    ASSERT_EQ(Rec->Texts().size(), 1u);
    EXPECT_EQ(Rec->Texts()[0],
              std::string(MatFileCorruptQuestion) + "\r\n\r\n" + MatFile() + ": " + Case.Reason);
    EXPECT_FALSE(Model.Data().AllWallsHaveMaterials);
    EXPECT_EQ(ReadBinaryFile(MatFile()), Bytes);
  }
}

// The shoebox with a small library: floor carpet, ceiling absorber, the four walls plaster.
//   band              1 (63 Hz)   4 (500 Hz)  8 (8000 Hz)
//   carpet            0.02        0.30        0.65
//   absorber          0.40        0.80        0.85
//   plaster           0.01        0.05        0.05
// Mean absorption = (20 carpet + 20 absorber + 54 plaster) / 94:
//   band 1: (0.4 + 8 + 0.54) / 94 = 0.0951064;  band 4: (6 + 16 + 2.7) / 94 = 0.2627660;
//   band 8: (13 + 17 + 2.7) / 94 = 0.3478723.
// Eyring exponent -ln(1 - mean): 0.0999379, 0.3048499, 0.4275149.
// Projected areas: x 24 (the two 12 m² walls), y 30, z 40; the axis means Sx = Sy = plaster,
// Sz = (carpet + absorber) / 2. Arau-Puchades factor
//   (-ln(1 - Sx))^(24/94) (-ln(1 - Sy))^(30/94) (-ln(1 - Sz))^(40/94):
//   band 1: Sx = Sy = 0.01, Sz = 0.21 -> 0.0384816
//   band 4: Sx = Sy = 0.05, Sz = 0.55 -> 0.1649634
//   band 8: Sx = Sy = 0.05, Sz = 0.75 -> 0.2086099
// With the last y wall at transparency 0.5 the absorbing area is 94 - 7.5 = 86.5 and the
// projected y area 22.5, while the sums keep the whole 15 m²:
//   mean 0.1033526, 0.2855491, 0.3780347; Eyring 0.1090926, 0.3362410, 0.4748709;
//   Sy = 30 plaster / 22.5; factor 0.0466119, 0.1971804, 0.2544781.
TEST_F(RoomMaterialsTest, ShoeboxSummaryMatchesTheHandCalculation) {
  MakeShoebox();
  TMaterialLibStringList Lib;
  ASSERT_TRUE(Lib.ReadLibaryFromFile(FixtureFile("Shoebox.Li8")));
  auto Give = [&](TSurfMatDB& Db, int32_t Wall, int32_t LibNo) {
    const int Item = Lib.GetItemNumber(LibNo);
    Db.InsertMaterial(Wall, Lib.GetMatFileString(Item), LibNo, Lib.GetAbsCoeffs(Item));
  };
  TSurfMatDB Db;
  Db.DoComputations = false;
  Give(Db, 0, 10);
  Give(Db, 1, 20);
  for (int32_t Wall = 2; Wall < 6; ++Wall) Give(Db, Wall, 30);
  ASSERT_TRUE(Db.WriteFile());

  const TRoomData& D = Model.Data();
  ASSERT_TRUE(D.AllWallsHaveMaterials);
  EXPECT_EQ(D.MarkedMaterialRow, -1);
  EXPECT_FLOAT_EQ(D.AbsorbingArea, 94.0f);
  EXPECT_FLOAT_EQ(D.SmallestWallArea, 12.0f);
  EXPECT_FLOAT_EQ(D.ProjectedAbsorbingArea.x, 24.0f);
  EXPECT_FLOAT_EQ(D.ProjectedAbsorbingArea.y, 30.0f);
  EXPECT_FLOAT_EQ(D.ProjectedAbsorbingArea.z, 40.0f);
  const int BandsChecked[] = {1, 4, 8};
  const double Mean[] = {0.0951064, 0.2627660, 0.3478723};
  const double Eyring[] = {0.0999379, 0.3048499, 0.4275149};
  const double Arau[] = {0.0384816, 0.1649634, 0.2086099};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(D.MeanAbsorption[BandsChecked[i]], Mean[i], 1e-6);
    EXPECT_NEAR(D.EyringExponent[BandsChecked[i]], Eyring[i], 1e-6);
    EXPECT_NEAR(D.ProjectedEyringProduct[BandsChecked[i]], Arau[i], 1e-6);
  }

  Db.SetTransCoeff(5, 0.5f);
  ASSERT_TRUE(Db.WriteFile());
  EXPECT_FLOAT_EQ(D.AbsorbingArea, 86.5f);
  EXPECT_FLOAT_EQ(D.ProjectedAbsorbingArea.y, 22.5f);
  const double MeanHalf[] = {0.1033526, 0.2855491, 0.3780347};
  const double EyringHalf[] = {0.1090926, 0.3362410, 0.4748709};
  const double ArauHalf[] = {0.0466119, 0.1971804, 0.2544781};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(D.MeanAbsorption[BandsChecked[i]], MeanHalf[i], 1e-6);
    EXPECT_NEAR(D.EyringExponent[BandsChecked[i]], EyringHalf[i], 1e-6);
    EXPECT_NEAR(D.ProjectedEyringProduct[BandsChecked[i]], ArauHalf[i], 1e-6);
  }

  // Material 1 everywhere: the mean reaches 1 and the exponent stands for "infinite".
  for (int32_t Wall = 0; Wall < 6; ++Wall) Give(Db, Wall, 1);
  Db.SetTransCoeff(5, 0);
  ASSERT_TRUE(Db.WriteFile());
  EXPECT_EQ(D.MarkedMaterialRow, 1);
  EXPECT_FLOAT_EQ(D.MeanAbsorption[4], 1.0f);
  EXPECT_EQ(D.EyringExponent[4], 3.4e38f);
}

TEST_F(RoomMaterialsTest, TheWallGraphIsBuiltOnlyWhenEveryWallHasAMaterial) {
  MakeShoebox();
  AddShoeboxGeometry();
  TSurfMatDB Db;
  Db.DoComputations = false;
  for (int32_t Wall = 0; Wall < 5; ++Wall) Db.InsertMaterial(Wall, "Plaster", 30, Flat(0.05f));
  ASSERT_TRUE(Db.WriteFile());
  FractionalWallKD.clear();
  FractionalWallTerms.clear();
  ASSERT_TRUE(AssignRoomMaterials(true));
  EXPECT_TRUE(FractionalWallKD.empty());
  EXPECT_EQ(WallFourAreaByPerimeter[0], 0.0f);

  Db.InsertMaterial(5, "Plaster", 30, Flat(0.05f));
  Db.DoComputations = true;
  ASSERT_TRUE(Db.WriteFile());
  EXPECT_EQ(FractionalWallKD.size(), 6u);
  EXPECT_EQ(FractionalWallTerms.size(), 6u);
  EXPECT_GT(WallFourAreaByPerimeter[0], 0.0f);  // the graph measured the walls

  // Cancelling an editing pass puts the backup back and builds again, also for an object that
  // writes without computations.
  TSurfMatDB Pass;
  ASSERT_TRUE(Pass.ReadFile());  // makes the backup
  Pass.DoComputations = false;
  Pass.InsertMaterial(0, "Carpet", 10, Flat(0.3f));
  ASSERT_TRUE(Pass.WriteFile());
  FractionalWallKD.clear();
  FractionalWallTerms.clear();
  ASSERT_TRUE(Pass.WriteAndFinish(false));
  EXPECT_EQ(WallMaterials[0], 1);
  EXPECT_EQ(FractionalWallKD.size(), 6u);
  EXPECT_EQ(FractionalWallTerms.size(), 6u);
}

TEST_F(RoomMaterialsTest, AReferenceNoSetHasStaysAsItIs) {
  MakeShoebox();
  TSurfMatDB Db;
  Db.DoComputations = false;
  for (int32_t Wall = 0; Wall < 6; ++Wall) Db.InsertMaterial(Wall, "Wood", 40, Flat(0.1f));
  TTransmissionLossIndB Set;
  InitTransmissionLossIndB(Set);
  Set.Number = 4;
  Db.ATransmissionStringList.AddTransmission("Door", Set);
  Db.SetWallKind(0, TWallKind::wkTransmission);
  Db.SetTransmissionRef(0, 4);
  Db.SetWallKind(1, TWallKind::wkTransmission);
  Db.SetTransmissionRef(1, 9);
  ASSERT_TRUE(Db.WriteFile());
  EXPECT_EQ(WallTransmissionIndex[0], 1);
  EXPECT_EQ(WallTransmissionIndex[1], 9);
  EXPECT_EQ(WallTransmissionIndex[2], 0);
  EXPECT_EQ(Model.Data().TransmissionEntryCount, 2);
}

TEST_F(RoomMaterialsTest, FreeingTheTablesClearsTheFlag) {
  MakeShoebox();
  PutFixture("Box.Mat");
  ASSERT_TRUE(AssignRoomMaterials(false));
  ASSERT_TRUE(Model.Data().TransmissionDataAllocated);
  FreeRoomTransmissionData();
  EXPECT_FALSE(Model.Data().TransmissionDataAllocated);
  EXPECT_TRUE(MaterialAbsorption.empty());
  EXPECT_TRUE(TransmissionCoeffs.empty());
  FreeRoomTransmissionData();  // twice is harmless
  EXPECT_TRUE(AssignRoomMaterials(false));
  EXPECT_EQ(MaterialAbsorption.size(), 4u);
}

}  // namespace
