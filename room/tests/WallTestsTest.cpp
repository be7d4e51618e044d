#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/Exceptions.h"
#include "room/RoomModel.h"
#include "room/WallTests.h"
#include "room/tests/RoomTestSupport.h"

using namespace telvo;
using telvo::testing::Flat;

namespace {

// Adds a wall as the geometry reader and the cube table leave it: corner numbers, plane, box
// widened by Margin on every side, area (Newell's formula), principal direction, the corners
// projected on the principal plane (first repeated at the end) and the edge slopes.
int32_t AddReadWall(const std::vector<TSPt3D>& Points, TNormArr Normal, float Margin = 0.01f) {
  const int32_t Wall = telvo::testing::AddWall(Points, Normal, Margin);
  const int32_t Direction = WallPrincipalDirections.back();

  TFlatCorners Flat;
  for (const TSPt3D& P : Points) {
    if (Direction == 1)
      Flat.push_back({P.y, P.z});
    else if (Direction == 2)
      Flat.push_back({P.x, P.z});
    else
      Flat.push_back({P.x, P.y});
  }
  std::vector<double> Slopes;
  for (std::size_t j = 0; j < Flat.size(); ++j) {
    const TDPt2D& Prev = Flat[j == 0 ? Flat.size() - 1 : j - 1];
    Slopes.push_back((Prev.x - Flat[j].x) / (Prev.y - Flat[j].y));
  }
  Flat.push_back(Flat.front());

  WallFlatCorners.push_back(Flat);
  WallEdgeSlopes.push_back(Slopes);
  WallKinds.push_back(TWallKind::wkNormal);
  return Wall;
}

}  // namespace

TEST(WallTestsTest, PointInsideConvexConcaveAndHoledWalls) {
  TRoomModel Model;
  // A 2 x 2 m square in the plane z = 1.
  const int32_t Square = AddReadWall({{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}}, {0, 0, 1, -1});
  // An L in the plane x = 0: 4 m along y at the bottom, 1 m wide upright to z = 3; its notch is
  // y 1..4, z 1..3.
  const int32_t L =
      AddReadWall({{0, 0, 0}, {0, 4, 0}, {0, 4, 1}, {0, 1, 1}, {0, 1, 3}, {0, 0, 3}}, {1, 0, 0, 0});
  // A 4 x 4 m square in the plane y = 5 with a 2 x 2 m hole, joined by a cut along z = 2: the
  // outline runs round the outside to (0, 2), over the cut to the hole, round the hole the other
  // way and back over the cut.
  const int32_t Holed = AddReadWall({{0, 5, 0},
                                     {4, 5, 0},
                                     {4, 5, 4},
                                     {0, 5, 4},
                                     {0, 5, 2},
                                     {1, 5, 2},
                                     {1, 5, 3},
                                     {3, 5, 3},
                                     {3, 5, 1},
                                     {1, 5, 1},
                                     {1, 5, 2},
                                     {0, 5, 2}},
                                    {0, 1, 0, -5});
  EXPECT_FLOAT_EQ(WallAreas[Holed], 12.0f);

  struct Case {
    const char* Name;
    int32_t Wall;
    TPt3D P;
    bool Inside;
  };
  const Case Cases[] = {
      {"square centre", Square, {1, 1, 1}, true},
      {"square, near a corner", Square, {1.99, 0.01, 1}, true},
      {"square, inside the box but beside the wall", Square, {2.005, 1, 1}, false},
      {"square, off its plane beyond the box", Square, {1, 1, 1.02}, false},
      {"square, on the box's lower x face",
       Square,
       {static_cast<double>(WallBoxes[0].min.x), 1, 1},
       false},
      {"square, on the box's upper z face",
       Square,
       {1, 1, static_cast<double>(WallBoxes[0].max.z)},
       false},
      {"L, foot", L, {0, 3, 0.5}, true},
      {"L, upright", L, {0, 0.5, 2}, true},
      {"L, notch", L, {0, 3, 2}, false},
      {"holed, solid part", Holed, {0.5, 5, 3.5}, true},
      {"holed, right of the hole", Holed, {3.5, 5, 2}, true},
      {"holed, on the cut", Holed, {0.5, 5, 2}, true},
      {"holed, hole centre", Holed, {2, 5, 2}, false},
      {"holed, in the hole above the cut", Holed, {2, 5, 2.5}, false},
      {"unknown wall", 3, {1, 1, 1}, false},
      {"negative wall", -1, {1, 1, 1}, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(PointInsideWall(C.P, C.Wall), C.Inside) << C.Name;
    bool Stored = !C.Inside;
    EXPECT_EQ(CheckPointInsideWall(C.P, C.Wall, Stored), C.Inside) << C.Name;
    EXPECT_EQ(Stored, C.Inside) << C.Name;
  }

  // A flat corner list too short for a polygon, and one whose slopes are missing.
  WallFlatCorners[Square].resize(1);
  EXPECT_FALSE(PointInsideWall({1, 1, 1}, Square));
  WallEdgeSlopes[L].clear();
  EXPECT_FALSE(PointInsideWall({0, 3, 0.5}, L));
}

TEST(WallTestsTest, DimensionsOfARectangleAndTheBandFractions) {
  TRoomModel Model;
  Model.Data().SpeedOfSound = 340;
  // f0 = 340 / (2 * 0.85) = 200 Hz.
  Model.Setup().InteriorMargin = 0.85f;
  // A 4 x 2 m rectangle in z = 0 with its box exactly at the corners.
  const int32_t Wall = AddReadWall({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}}, {0, 0, 1, 0}, 0);

  float Width = 0, Length = 0, FourAreaByPerimeter = 0;
  GetWallDimensions(Wall, Width, Length, FourAreaByPerimeter);
  // Perimeter 12, 4 * 8 / 12 = 2.667; u = 3.98, v = 1.98; Width = min(8 / 3.98, 2.667).
  EXPECT_NEAR(FourAreaByPerimeter, 8.0 / 3, 1e-6);
  EXPECT_NEAR(Width, 8 / 3.98, 1e-5);
  EXPECT_NEAR(Length, 3.98, 1e-5);

  const TRoomData& Room = Model.Data();
  EXPECT_NEAR(Room.BandFraction[1], 1 - 63.0 / 200, 1e-6);
  EXPECT_NEAR(Room.BandFraction[2], 1 - 125.0 / 200, 1e-6);
  EXPECT_EQ(Room.BandFraction[3], 0.0f);
  EXPECT_EQ(Room.BandFraction[8], 0.0f);
  EXPECT_NEAR(Room.BandFractionComplement[1], 63.0 / 200, 1e-6);
  EXPECT_EQ(Room.BandFractionComplement[3], 1.0f);
  EXPECT_EQ(Room.BandFraction16k, 0.0f);
  EXPECT_EQ(Room.BandFraction16kComplement, 1.0f);

  // f0 = 17000 Hz: at or above four times the band the fraction is 1, below it 1 - F / f0.
  Model.Setup().InteriorMargin = 0.01f;
  GetWallDimensions(Wall, Width, Length, FourAreaByPerimeter);
  EXPECT_EQ(Room.BandFraction[6], 1.0f);
  EXPECT_NEAR(Room.BandFraction[8], 1 - 8000.0 / 17000, 1e-6);
  EXPECT_NEAR(Room.BandFraction16k, 1 - 16000.0 / 17000, 1e-6);

  // A sliver narrower than the box margin takes the width its perimeter gives, never a negative
  // one.
  const int32_t Sliver =
      AddReadWall({{0, 0, 1}, {0.01f, 0, 1}, {0.01f, 0.01f, 1}, {0, 0.01f, 1}}, {0, 0, 1, -1}, 0);
  GetWallDimensions(Sliver, Width, Length, FourAreaByPerimeter);
  EXPECT_NEAR(Width, 0.01, 1e-5);
  EXPECT_NEAR(Length, 0.01, 1e-5);
  EXPECT_THROW(GetWallDimensions(5, Width, Length, FourAreaByPerimeter), Exception);
}

TEST(WallTestsTest, FractionalWallTables) {
  TRoomModel Model;
  TRoomData& Room = Model.Data();
  Room.SpeedOfSound = 343;
  Room.InverseSpeedOfSound = 1.0 / 343;
  Room.FractionalSpan[3] = {6, 4};
  const int32_t Floor = AddReadWall({{0, 0, 0}, {6, 0, 0}, {6, 4, 0}, {0, 4, 0}}, {0, 0, 1, 0});
  const int32_t Point = AddReadWall({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {0, 0, 1, -1});
  WallFourAreaByPerimeter = {2.4f, 0.0f};

  EXPECT_FLOAT_EQ(GetWallCharacteristicLength(Floor), 2.4f);
  WallKinds[Floor] = TWallKind::wkFractional;
  EXPECT_FLOAT_EQ(GetWallCharacteristicLength(Floor), 5.0f);

  InitFractionalWallTables();
  ASSERT_EQ(FractionalWallKD.size(), 2u);
  ASSERT_EQ(FractionalWallTerms.size(), 2u);
  // Characteristic length 5 m: e = 5 * 2 pi / 343, kd = 1000 e in the 1 kHz band.
  const double kd = 1000 * static_cast<double>(static_cast<float>(5 * 2 * std::numbers::pi / 343));
  EXPECT_NEAR(FractionalWallKD[Floor][5], 1.2 * std::numbers::pi / kd, 1e-12);
  EXPECT_NEAR(FractionalWallTerms[Floor][5],
              std::numbers::pi * std::pow(1.2 * std::numbers::pi / kd, 2) +
                  std::pow(2 * std::numbers::pi / (kd * kd), 4),
              1e-12);
  // A wall without size stops at the smallest kd instead of dividing by zero.
  EXPECT_NEAR(FractionalWallKD[Point][1], 1.2 * std::numbers::pi / 0.00001, 1e-6);
  EXPECT_TRUE(std::isfinite(FractionalWallTerms[Point][1]));
}

TEST(WallTestsTest, FractionalWallFactorByMethod) {
  TRoomModel Model;
  const int32_t Wall = AddReadWall({{0, 0, 0}, {6, 0, 0}, {6, 4, 0}, {0, 4, 0}}, {0, 0, 1, 0});
  WallMaterials = {1};
  FractionalWallKD.assign(1, TFreqArr{});
  FractionalWallTerms.assign(1, TFreqArr{});
  FractionalWallKD[0].Fill(0.5);
  FractionalWallTerms[0].Fill(0.1);
  // x = 0.5: M = ((0.25 - 0.5)^2 + 0.1)^(-1/4) = 1.575022; band 5: Q = 1.62.
  struct Case {
    const char* Name;
    int Method;
    float Alpha;
    float Factor;
    int32_t Side;
  };
  const Case Cases[] = {
      {"no angular absorption", 0, 0.6f, 0.4f, 1},
      {"method 1, no absorption", 1, 0.0f, 1.0f, 1},
      // Absorbing: r = sqrt(0.4), Z = (1 - r) Q / (1 + r) = 0.364740,
      // P = ((Z - M) / (M + Z))^2 = 0.389293, 0.4 + (0.3 / 0.7) (0.6 + P - 1) = 0.395411.
      {"method 1, absorbing", 1, 0.6f, 0.395411f, -1},
      {"method 2, absorbing", 2, 0.6f, 0.395411f, -1},
      // Not absorbing: Z = Q (1 + r) / (1 - r) = 29.0697 with r = sqrt(0.8),
      // m = ((Z - M) / (Z + M))^2 = 0.804982, m + (0.8 - m) 0.2 / 0.3 = 0.801661.
      {"method 1, not absorbing", 1, 0.2f, 0.801661f, 1},
      {"method 2, not absorbing", 2, 0.2f, 0.8f, 1},
      // Absorption above 1 leaves nothing to compute with: the plain factor.
      {"method 1, absorption above 1", 1, 1.2f, -0.2f, 1},
  };
  for (const Case& C : Cases) {
    Model.Setup().AngularAbsorptionMethod = static_cast<uint8_t>(C.Method);
    MaterialAbsorption = {Flat(C.Alpha)};
    int32_t Side = 0;
    EXPECT_NEAR(GetFractionalWallFactor(Wall, 5, Side, 0.5), C.Factor, 2e-6) << C.Name;
    EXPECT_EQ(Side, C.Side) << C.Name;
  }

  // The transparent material reflects everything; a bad band is refused.
  WallMaterials = {TransparentMaterial};
  int32_t Side = 0;
  EXPECT_EQ(GetFractionalWallFactor(Wall, 5, Side, 0.5), 1.0f);
  EXPECT_THROW(GetFractionalWallFactor(Wall, 9, Side, 0.5), Exception);
  EXPECT_THROW(GetFractionalWallFactor(1, 5, Side, 0.5), Exception);
}
