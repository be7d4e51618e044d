#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Exceptions.h"
#include "core/ProgramVersion.h"
#include "room/RoomModel.h"
#include "room/tests/RoomTestSupport.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::AddWall;
using telvo::testing::Flat;

namespace {

// A 5 x 4 x 3 m box: walls 0 floor, 1 ceiling, 2 and 3 across x (12 m²), 4 and 5 across y (15 m²).
void BuildShoebox() {
  AddWall({{0, 0, 0}, {5, 0, 0}, {5, 4, 0}, {0, 4, 0}}, {0, 0, 1, 0});
  AddWall({{0, 0, 3}, {0, 4, 3}, {5, 4, 3}, {5, 0, 3}}, {0, 0, -1, 3});
  AddWall({{0, 0, 0}, {0, 4, 0}, {0, 4, 3}, {0, 0, 3}}, {1, 0, 0, 0});
  AddWall({{5, 0, 0}, {5, 0, 3}, {5, 4, 3}, {5, 4, 0}}, {-1, 0, 0, 5});
  AddWall({{0, 0, 0}, {0, 0, 3}, {5, 0, 3}, {5, 0, 0}}, {0, 1, 0, 0});
  AddWall({{0, 4, 0}, {5, 4, 0}, {5, 4, 3}, {0, 4, 3}}, {0, -1, 0, 4});
  float Total = 0;
  for (const float A : WallAreas) Total += A;
  RoomData->TotalWallArea = Total;
  WallTransparencies.assign(WallAreas.size(), 0.0f);
}

}  // namespace

TEST(RoomModelTest, ModelIsCreatedAndFreedWithThePreviousGlobalsRestored) {
  TRoomData* const OldData = RoomData;
  TRoomSetupRecord* const OldSetup = RoomSetup;
  TUserCornerNumbDoubleDict* const OldCorners = UserCornerNumbers;
  TSurfaceStringHash* const OldHash = SurfaceStringHash;
  {
    TRoomModel Model;
    EXPECT_EQ(RoomData, &Model.Data());
    EXPECT_EQ(RoomSetup, &Model.Setup());
    ASSERT_NE(UserCornerNumbers, nullptr);
    ASSERT_NE(SurfaceStringHash, nullptr);
    EXPECT_EQ(RoomData->LastWallIndex, -1);
    EXPECT_FALSE(RoomAssigned);
    EXPECT_THROW(TRoomModel Second, Exception);

    BuildShoebox();
    SizeWallArrays(6);
    SizeCubeArrays(27);
    CubesWalls[3] = {0, 1, 2};
    MaterialAbsorption.assign(2, Flat(0.2f));
    TransmissionCoeffs.resize(1);
    SurfaceClusters[0] = 0;
    WallPairLists.push_back({{0, 1}, {1, 2}});
    UserCornerNumbers->AddNumber(17);
    EXPECT_EQ(WallMaterials.size(), 6u);
    EXPECT_EQ(WallMaterials[0], NoMaterial);
    EXPECT_EQ(FractionalWallKD.size(), 6u);
    EXPECT_EQ(WallFlatCorners.size(), 6u);
    EXPECT_EQ(CubeCoordinates.size(), 27u);
    // Entry 0 of the transmission table is "no transmission".
    EXPECT_EQ(TransmissionCoeffs[0].LammellaLength, 1.0f);
    EXPECT_EQ(TransmissionCoeffs[0].QFactor, TQFactors::Q1);
  }
  EXPECT_EQ(RoomData, OldData);
  EXPECT_EQ(RoomSetup, OldSetup);
  EXPECT_EQ(UserCornerNumbers, OldCorners);
  EXPECT_EQ(SurfaceStringHash, OldHash);
  // Every array is empty and has given its memory back.
  EXPECT_EQ(WallCornerNumbers.capacity(), 0u);
  EXPECT_EQ(Corners.capacity(), 0u);
  EXPECT_EQ(WallNorms.capacity(), 0u);
  EXPECT_EQ(WallFlatCorners.capacity(), 0u);
  EXPECT_EQ(CubesWalls.capacity(), 0u);
  EXPECT_EQ(MaterialAbsorption.capacity(), 0u);
  EXPECT_EQ(WallPairLists.capacity(), 0u);
  EXPECT_TRUE(SurfaceClusters.empty());

  // A model can be made again once the last one is gone.
  TRoomModel Again;
  EXPECT_TRUE(WallAreas.empty());
}

TEST(RoomModelTest, WallCornerAccessorsCloseThePolygonAndFitAnyCornerCount) {
  TRoomModel Model;
  const int32_t Triangle = AddWall({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 0, 1, 0});

  TCornerArr Points;
  int32_t LastIndex = 0;
  GetWallCornerPoints(Triangle, Points, LastIndex);
  EXPECT_EQ(LastIndex, 2);
  ASSERT_EQ(Points.size(), 4u);
  EXPECT_EQ(Points[3], Points[0]);
  EXPECT_EQ(Points[1], TPt3D(2, 0, 0));

  const TWallCornerNumbers& Numbers = GetWallCornerNumbers(Triangle, LastIndex);
  EXPECT_EQ(LastIndex, 2);
  EXPECT_EQ(Numbers, (TWallCornerNumbers{0, 1, 2}));

  TPt3D Centre;
  EXPECT_EQ(GetWallCentre(Triangle, Centre), 3);
  EXPECT_NEAR(Centre.x, 2.0 / 3, 1e-12);
  EXPECT_NEAR(Centre.y, 2.0 / 3, 1e-12);
  TSPt3D CentreS;
  GetWallCentreS(Triangle, CentreS);
  EXPECT_NEAR(CentreS.x, 2.0 / 3, 1e-6);
  EXPECT_EQ(GetWallPrincipalAxis(Triangle), 2);

  // A wall with more corners than a fixed buffer of 5000 points could take (loop bridging adds
  // corners to walls with holes).
  std::vector<TSPt3D> Ring;
  for (int i = 0; i < 6000; ++i) {
    const double Angle = 2 * 3.141592653589793 * i / 6000;
    Ring.push_back({static_cast<float>(std::cos(Angle)), static_cast<float>(std::sin(Angle)), 1});
  }
  const int32_t Round = AddWall(Ring, {0, 0, 1, -1});
  GetWallCornerPoints(Round, Points, LastIndex);
  EXPECT_EQ(LastIndex, 5999);
  ASSERT_EQ(Points.size(), 6001u);
  EXPECT_EQ(Points[6000], Points[0]);

  // A wall without corners, an unknown wall and a corner number outside the corner list.
  WallCornerNumbers.emplace_back();
  GetWallCornerPoints(2, Points, LastIndex);
  EXPECT_EQ(LastIndex, -1);
  EXPECT_TRUE(Points.empty());
  EXPECT_EQ(GetWallCentre(2, Centre), 0);
  EXPECT_EQ(Centre, TPt3D());
  EXPECT_THROW(GetWallCornerPoints(3, Points, LastIndex), Exception);
  EXPECT_THROW(GetWallCornerPoints(-1, Points, LastIndex), Exception);
  WallCornerNumbers[2] = {0, 1, 999999};
  EXPECT_THROW(GetWallCornerPoints(2, Points, LastIndex), Exception);
}

TEST(RoomModelTest, WallFacesAnAxisOnlyWhenWideEnoughAcrossIt) {
  TRoomModel Model;
  struct Case {
    const char* Name;
    TSBOX3D Box;
    TNormArr Normal;
    bool X, Y, Z;
  };
  const Case Cases[] = {
      {"floor 0.005 m wide", {{0, 0, 0}, {2, 0.005f, 0}}, {0, 0, 1, 0}, false, false, false},
      {"floor 1 x 1 m", {{0, 0, 0}, {1, 1, 0}}, {0, 0, 1, 0}, false, false, true},
      {"wall across x", {{3, 0, 0}, {3, 2, 2}}, {1, 0, 0, -3}, true, false, false},
      {"normal 0.1 along z", {{0, 0, 0}, {1, 1, 1}}, {0.995, 0, 0.1, 0}, true, false, true},
      {"normal 0.09 along z", {{0, 0, 0}, {1, 1, 1}}, {0.996, 0, 0.09, 0}, true, false, false},
  };
  for (const Case& C : Cases) {
    WallBoxes.push_back(C.Box);
    WallNorms.push_back(C.Normal);
  }
  for (std::size_t i = 0; i < std::size(Cases); ++i) {
    const int32_t Wall = static_cast<int32_t>(i);
    EXPECT_EQ(WallFacesXAxis(Wall), Cases[i].X) << Cases[i].Name;
    EXPECT_EQ(WallFacesYAxis(Wall), Cases[i].Y) << Cases[i].Name;
    EXPECT_EQ(WallFacesZAxis(Wall), Cases[i].Z) << Cases[i].Name;
  }
  EXPECT_THROW(WallFacesZAxis(static_cast<int32_t>(std::size(Cases))), Exception);
}

TEST(RoomModelTest, CubeIndexRunsXThenYThenZ) {
  TRoomModel Model;
  Model.Data().CubeCount = {4, 3, 2};
  Model.Data().CubeStrideZ = 12;
  EXPECT_EQ(CubeIndex(0, 0, 0), 0);
  EXPECT_EQ(CubeIndex(1, 2, 1), 1 + 2 * 4 + 12);
  EXPECT_EQ(CubeIndex(3, 2, 1), 23);
}

TEST(RoomModelTest, VersionTexts) {
  uint32_t Major = 0, Minor = 0, Release = 0, Build = 0;
  GetFileVersionNumbers(Major, Minor, Release, Build);
  EXPECT_EQ(VersionNumbersString, std::to_string(Major) + "." + std::to_string(Minor) + "." +
                                      std::to_string(Release) + "." + std::to_string(Build));
  EXPECT_DOUBLE_EQ(ProgramVersion, Major + Minor * 0.01);
  EXPECT_EQ(ProgramVersionText.rfind("TELVO ", 0), 0u);
  EXPECT_TRUE(telvo::testing::MatchesDigitPattern(GetLastRevisionDate(),
                                                  "Last revision date: ####-##-##"))
      << GetLastRevisionDate();

  // The texts that a version 17.10.0.123 gives.
  InitVersionTexts(17, 10, 0, 123);
  EXPECT_EQ(VersionNumbersString, "17.10.0.123");
  EXPECT_DOUBLE_EQ(ProgramVersion, 17.1);
  EXPECT_DOUBLE_EQ(ProgramMajorVersion, 17.0);
  EXPECT_EQ(ProgramVersionText, "TELVO 17.10");
  EXPECT_EQ(ProgramTitleText1, "TELVO 17.10 Tuvan");
  EXPECT_EQ(ProgramTitleText2, "TELVO 17.10 Tuvan");
  EXPECT_EQ(GetProductRegistryName(), "Telvo17Tuvan");
  InitVersionTexts(Major, Minor, Release, Build);
}

// Hand calculation for the 5 x 4 x 3 m shoebox (total area S = 20 + 20 + 12 + 12 + 15 + 15 = 94):
// floor alpha 0.5 (row 2), every other wall alpha 0.1 (row 1), in band 1.
//   mean   = (20*0.5 + 20*0.1 + 24*0.1 + 30*0.1) / 94 = 17.4 / 94 = 0.18510638
//   Eyring = -ln(1 - 0.18510638)                                  = 0.20469771
//   projected areas Px = 24 (x walls), Py = 30, Pz = 40
//   axis means Sx = 2.4/24 = 0.1, Sy = 3/30 = 0.1, Sz = (10 + 2)/40 = 0.3
//   Arau-Puchades = (-ln 0.9)^(24/94) * (-ln 0.9)^(30/94) * (-ln 0.7)^(40/94)
//                 = 0.10536052^0.57446809 * 0.35667494^0.42553191 = 0.17702612
//   (with base and exponent swapped it would be 0.566: the fault this guards against)
// Band 8: every material absorbs fully, so both results are 3.4e38.
// Second case: ceiling transparency 0.5 and wall 5 (15 m²) of the transparent material 0:
//   absorbing area = 94 - 15 - 0.5*20 = 69
//   mean   = (10 + 2 + 2.4 + 1.5) / 69 = 0.23043478 (absorption sums use the whole wall area)
//   Eyring = -ln(1 - 0.23043478) = 0.26192958
//   Px = 24, Py = 15, Pz = 20 + 0.5*20 = 30; Sx = 0.1, Sy = 1.5/15 = 0.1, Sz = 12/30 = 0.4
//   Arau-Puchades = (-ln 0.9)^(39/69) * (-ln 0.6)^(30/69) = 0.20929679
TEST(RoomModelTest, AbsorptionSummaryOfAShoeboxMatchesTheHandCalculation) {
  TRoomModel Model;
  TRoomData& Room = Model.Data();
  BuildShoebox();
  ASSERT_FLOAT_EQ(Room.TotalWallArea, 94.0f);
  TSFreqArr Row1 = Flat(0.1f), Row2 = Flat(0.5f);
  Row1[8] = Row2[8] = 1.0f;
  MaterialAbsorption = {Row1, Row2};
  WallMaterials = {2, 1, 1, 1, 1, 1};

  // Not every wall has a material: nothing is computed.
  Room.AllWallsHaveMaterials = false;
  Room.MeanAbsorption.Fill(-1);
  EXPECT_FALSE(ComputeRoomAbsorptionSummary());
  EXPECT_EQ(Room.MeanAbsorption[1], -1.0f);

  Room.AllWallsHaveMaterials = true;
  ASSERT_TRUE(ComputeRoomAbsorptionSummary());
  EXPECT_FLOAT_EQ(Room.AbsorbingArea, 94.0f);
  EXPECT_FLOAT_EQ(Room.SmallestWallArea, 12.0f);
  EXPECT_FLOAT_EQ(Room.ProjectedAbsorbingArea.x, 24.0f);
  EXPECT_FLOAT_EQ(Room.ProjectedAbsorbingArea.y, 30.0f);
  EXPECT_FLOAT_EQ(Room.ProjectedAbsorbingArea.z, 40.0f);
  EXPECT_NEAR(Room.MeanAbsorption[1], 0.18510638, 1e-6);
  EXPECT_NEAR(Room.EyringExponent[1], 0.20469771, 1e-6);
  EXPECT_NEAR(Room.ProjectedEyringProduct[1], 0.17702612, 1e-6);
  EXPECT_FLOAT_EQ(Room.MeanAbsorption[8], 1.0f);
  EXPECT_EQ(Room.EyringExponent[8], 3.4e38f);
  EXPECT_EQ(Room.ProjectedEyringProduct[8], 3.4e38f);

  WallTransparencies[1] = 0.5f;
  WallMaterials[5] = TransparentMaterial;
  ASSERT_TRUE(ComputeRoomAbsorptionSummary());
  EXPECT_FLOAT_EQ(Room.AbsorbingArea, 69.0f);
  EXPECT_FLOAT_EQ(Room.ProjectedAbsorbingArea.y, 15.0f);
  EXPECT_FLOAT_EQ(Room.ProjectedAbsorbingArea.z, 30.0f);
  EXPECT_NEAR(Room.MeanAbsorption[1], 0.23043478, 1e-6);
  EXPECT_NEAR(Room.EyringExponent[1], 0.26192958, 1e-6);
  EXPECT_NEAR(Room.ProjectedEyringProduct[1], 0.20929679, 1e-6);

  // The transparent wall counts once, also when it carries a transparency of its own.
  WallTransparencies[5] = 0.4f;
  ASSERT_TRUE(ComputeRoomAbsorptionSummary());
  EXPECT_FLOAT_EQ(Room.AbsorbingArea, 69.0f);
  EXPECT_FLOAT_EQ(Room.ProjectedAbsorbingArea.y, 15.0f);
  EXPECT_NEAR(Room.MeanAbsorption[1], 0.23043478, 1e-6);
  EXPECT_NEAR(Room.EyringExponent[1], 0.26192958, 1e-6);

  // No absorbing area left, with every wall transparent or every wall letting all through: the
  // mean is 0 / 0 and both results stand for "infinite", not for a room that absorbs nothing.
  const std::vector<int32_t> Kept = WallMaterials;
  const std::vector<float> KeptTau = WallTransparencies;
  for (const bool AllTransparent : {true, false}) {
    SCOPED_TRACE(AllTransparent ? "all transparent" : "all letting through");
    if (AllTransparent)
      WallMaterials.assign(6, TransparentMaterial);
    else
      WallTransparencies.assign(6, 1.0f);
    ASSERT_TRUE(ComputeRoomAbsorptionSummary());
    EXPECT_FLOAT_EQ(Room.AbsorbingArea, 0.0f);
    for (int Band = 1; Band <= 8; ++Band) {
      EXPECT_EQ(Room.EyringExponent[Band], 3.4e38f) << Band;
      EXPECT_EQ(Room.ProjectedEyringProduct[Band], 3.4e38f) << Band;
    }
    WallMaterials = Kept;
    WallTransparencies = KeptTau;
  }

  // A material row that the table does not have is a broken material file.
  WallMaterials[0] = 3;
  EXPECT_THROW(ComputeRoomAbsorptionSummary(), Exception);
  WallMaterials[0] = 2;
  EXPECT_EQ(WallMaterialAbsorption(0), &MaterialAbsorption[1]);
  EXPECT_EQ(WallMaterialAbsorption(5), nullptr);
}
