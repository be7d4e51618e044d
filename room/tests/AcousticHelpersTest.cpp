#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"
#include "setup/ProgramSetup.h"

using namespace telvo;

namespace {

// Points the room globals at local records for one test and restores them afterwards.
struct RoomScope {
  TRoomData Room;
  TRoomSetupRecord Setup{};
  TRoomData* const OldRoom = RoomData;
  TRoomSetupRecord* const OldSetup = RoomSetup;

  RoomScope() {
    Setup.Temperature = 20;
    Setup.RelativeHumidity = 50;
    Setup.ImpulseResponseResolution = 1;
    RoomData = &Room;
    RoomSetup = &Setup;
  }
  ~RoomScope() {
    RoomData = OldRoom;
    RoomSetup = OldSetup;
  }
  RoomScope(const RoomScope&) = delete;
  RoomScope& operator=(const RoomScope&) = delete;

  // A room of the given diagonal with Walls walls of the given total and smallest area.
  void SetRoom(float Diagonal, int32_t Walls, float TotalArea, float SmallestArea) {
    Room.RoomDiagonal = Diagonal;
    Room.LastWallIndex = Walls - 1;
    Room.TotalWallArea = TotalArea;
    Room.SmallestWallArea = SmallestArea;
  }
};

// Restores the program set-up after a test that changes the user's unit.
struct SetupScope {
  const TSetupParameters Saved = SetupParameters;
  ~SetupScope() { SetupParameters = Saved; }
};

void SetUnit(double Size) { SetupParameters.DimmensionUnitSize = Size; }

TFreqArr Levels(double dB) {
  TFreqArr L{};
  L.Fill(dB);
  return L;
}

TSFreqArr Coefficients(float Alpha) {
  TSFreqArr A{};
  A.Fill(Alpha);
  return A;
}

}  // namespace

TEST(AcousticHelpers, WeightingCurvesAndTablesFilledAtStart) {
  EXPECT_NEAR(AWeighting(1000), 0, 0.01);
  EXPECT_NEAR(CWeighting(1000), 0, 0.01);

  // The tables are read here without calling InitWeightingTables: the program start fills them.
  const double A[8] = {-26.22, -16.19, -8.67, -3.25, 0.00, 1.20, 0.96, -1.15};
  const double C[8] = {-0.82, -0.17, 0.00, 0.03, 0.00, -0.17, -0.83, -3.05};
  for (int Band = 1; Band <= 8; ++Band) {
    SCOPED_TRACE(Band);
    EXPECT_NEAR(AWeightingTable[Band], A[Band - 1], 0.005);
    EXPECT_NEAR(CWeightingTable[Band], C[Band - 1], 0.005);
    EXPECT_NEAR(AWeightingFactors[Band], std::pow(10.0, AWeightingTable[Band] / 10), 1e-12);
  }
}

TEST(AcousticHelpers, AWeightedLevelSum) {
  EXPECT_NEAR(AWeightedLevelSum(Levels(80), 1, 8), 86.96, 0.005);
  EXPECT_EQ(AWeightedLevelSum(Levels(80), 5, 4), -9990);
  // One band alone is its own weighted level.
  EXPECT_NEAR(AWeightedLevelSum(Levels(80), 1, 1), 80 + AWeightingTable[1], 1e-9);
  // Bands outside 1..8 are not read.
  EXPECT_DOUBLE_EQ(AWeightedLevelSum(Levels(80), -3, 12), AWeightedLevelSum(Levels(80), 1, 8));
}

TEST(AcousticHelpers, FrequencyToBandUsesLowerEdges) {
  // Band 1 is 63 Hz; the first edge looked at is band 2's, 125 / sqrt 2 = 88.388 Hz, so every
  // frequency below it (44.6 Hz too) lies in band 1.
  const double EdgeOfBand2 = 125.0 * static_cast<double>(0.70710677f);
  const struct {
    double Frequency;
    int32_t Band;
  } Cases[] = {{-5, 1},    {0, 1},          {44.5, 1},   {44.6, 1},
               {63, 1},    {88, 1},         {std::nextafter(EdgeOfBand2, 0.0), 1},
               {EdgeOfBand2, 2},            {89.2, 2},   {125, 2},
               {999, 5},   {1000, 5},       {1414.3, 6}, {5656, 7},
               {5657, 8},  {8000, 8},       {20000, 8},
               {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Frequency);
    EXPECT_EQ(FrequencyToBand(Case.Frequency), Case.Band);
  }
}

TEST(AcousticHelpers, AbsorptionToColor) {
  EXPECT_EQ(AbsorptionToColor(Coefficients(0)), 0xFFFFFFu);
  EXPECT_EQ(AbsorptionToColor(Coefficients(1)), 0u);

  // Red (low byte) from bands 1, 2 and two thirds of 3; green from the middle; blue from the top.
  TSFreqArr Low{};
  Low[1] = 1;
  Low[2] = 1;  // red = round(255 * 0.25) = round(63.75)
  EXPECT_EQ(AbsorptionToColor(Low), 0xFFFF40u);
  TSFreqArr Band3{};
  Band3[3] = 1;  // red round(191.25), green round(223.125)
  EXPECT_EQ(AbsorptionToColor(Band3), 0xFFDFBFu);
  TSFreqArr Band6{};
  Band6[6] = 1;
  EXPECT_EQ(AbsorptionToColor(Band6), 0xBFDFFFu);

  // Coefficients outside 0..1 saturate instead of wrapping round to a bright colour.
  EXPECT_EQ(AbsorptionToColor(Coefficients(1.2f)), 0u);
  EXPECT_EQ(AbsorptionToColor(Coefficients(-0.5f)), 0xFFFFFFu);
}

TEST(AcousticHelpers, AirAttenuationAt20CAnd50Percent) {
  // dB per km, each within half a unit of its last digit.
  const struct {
    double DBPerKm, Tolerance;
  } Expected[8] = {{0.131, 0.0005}, {0.464, 0.0005}, {1.335, 0.0005}, {2.741, 0.0005},
                   {4.782, 0.0005}, {10.42, 0.005},  {31.74, 0.005},  {112.5, 0.05}};
  for (int Band = 1; Band <= 8; ++Band) {
    SCOPED_TRACE(Band);
    const double A = AirAttenuation(20, 50, static_cast<float>(OctaveBandFrequencies[Band]));
    EXPECT_LT(A, 0);
    EXPECT_NEAR(A * -10000, Expected[Band - 1].DBPerKm, Expected[Band - 1].Tolerance);
  }
}

TEST(AcousticHelpers, UpdateSoundSpeedAndAirAbsorption) {
  RoomScope Scope;
  Scope.Setup.ImpulseResponseResolution = 4;
  UpdateSoundSpeedAndAirAbsorption();
  EXPECT_NEAR(Scope.Room.SpeedOfSound, 343.2, 1e-9);
  EXPECT_DOUBLE_EQ(Scope.Room.InverseSpeedOfSound, 1 / Scope.Room.SpeedOfSound);
  EXPECT_FLOAT_EQ(Scope.Room.HistogramSlotsPerSecond, 250);
  for (int Band = 1; Band <= 8; ++Band)
    EXPECT_FLOAT_EQ(Scope.Room.AirAttenuation[Band],
                    static_cast<float>(AirAttenuation(20, 50, OctaveBandFrequencies[Band])));
  EXPECT_NEAR(Scope.Room.AirAttenuation[8] * -10000, 112.5, 0.3);

  Scope.Setup.Temperature = 0;
  Scope.Setup.DisableAirAbsorption = true;
  UpdateSoundSpeedAndAirAbsorption();
  EXPECT_NEAR(Scope.Room.SpeedOfSound, 343.2 * std::sqrt(273.15 / 293.15), 1e-9);
  EXPECT_EQ(Scope.Room.AirAttenuation, Coefficients(0));
}

TEST(AcousticHelpers, UpdateWithoutRoomLeavesNothingToDo) {
  RoomScope Scope;
  RoomSetup = nullptr;
  Scope.Room.SpeedOfSound = 1;
  UpdateSoundSpeedAndAirAbsorption();
  EXPECT_EQ(Scope.Room.SpeedOfSound, 1);
}

TEST(AcousticHelpers, SuggestedNumberOfLateRays) {
  RoomScope Scope;
  const struct {
    float Diagonal;
    int32_t Walls;
    float Total, Smallest;
    int32_t Rays;
  } Cases[] = {
      {10, 6, 300, 20, 1000},  // round(100 pi / 40) is below the floor
      {100, 10, 100, 1, 3927},  // 0.8 * mean area 8 beats the smallest wall: 10000 pi / 8
      {100, 10, 100, 20, 1571},  // the smallest wall beats the mean: 10000 pi / 20
      {100, 0, 100, 20, 1000},  // no walls
      {100, 10, 0, 0, 1000},  // zero areas: an infinite count
      {0, 10, 0, 0, 1000},  // 0 / 0
      {1e6f, 10, 1e-6f, 1e-9f, std::numeric_limits<int32_t>::max()},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Rays);
    Scope.SetRoom(Case.Diagonal, Case.Walls, Case.Total, Case.Smallest);
    EXPECT_EQ(SuggestedNumberOfLateRays(), Case.Rays);
  }
  RoomData = nullptr;
  EXPECT_EQ(SuggestedNumberOfLateRays(), 1000);
}

TEST(AcousticHelpers, SuggestedNumberOfEarlyRays) {
  RoomScope Scope;
  Scope.SetRoom(100, 10, 100, 1);
  const int32_t Late = SuggestedNumberOfLateRays();
  ASSERT_EQ(Late, 3927);
  EXPECT_EQ(SuggestedNumberOfEarlyRays(0), 0);
  EXPECT_EQ(SuggestedNumberOfEarlyRays(-1), 0);
  EXPECT_EQ(SuggestedNumberOfEarlyRays(1), 4 * Late);
  EXPECT_EQ(SuggestedNumberOfEarlyRays(2), 8 * Late);
  EXPECT_EQ(SuggestedNumberOfEarlyRays(3), 16 * Late);
  // A high order saturates at the largest even count instead of wrapping round.
  EXPECT_EQ(SuggestedNumberOfEarlyRays(30), 2147483646);
  EXPECT_EQ(SuggestedNumberOfEarlyRays(300), 2147483646);
}

TEST(AcousticHelpers, DimensionDecimalsFollowTheUnit) {
  SetupScope Restore;
  const struct {
    double Size;
    int32_t Decimals;
  } Cases[] = {{1, 3}, {0.1, 2}, {0.01, 1}, {0.001, 0}, {0.0254, 1}, {0.3048, 2}, {1000, 6},
               // A unit that is not a positive number counts as metres.
               {0, 3}, {-0.01, 3}, {std::numeric_limits<double>::quiet_NaN(), 3}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Size);
    SetUnit(Case.Size);
    EXPECT_EQ(DimensionDecimals(), Case.Decimals);
  }
  SetUnit(0);
  EXPECT_EQ(UserUnitToMetres(2.5), 2.5);
  EXPECT_EQ(RoundToUserUnits(1.23456), 1.235);
}

TEST(AcousticHelpers, RoundToUserUnits) {
  SetupScope Restore;
  SetUnit(0.01);
  EXPECT_EQ(RoundToUserUnits(1.23456), 123.5);  // equal to the value that "123.5" reads as
  EXPECT_DOUBLE_EQ(UserUnitToMetres(123.5), 1.235);
  EXPECT_EQ(UserLengthToMetres(123.5), UserUnitToMetres(123.5));

  SetUnit(1);
  EXPECT_EQ(RoundToUserUnits(0.0625), 0.062);  // halves go to the even neighbour
  EXPECT_EQ(RoundToUserUnits(0.1875), 0.188);
  EXPECT_EQ(RoundToUserUnits(-1.0004), -1.0);

  SetUnit(1000);  // kilometres, six decimals
  EXPECT_EQ(RoundToUserUnits(1234.5678), 1.234568);
}

TEST(AcousticHelpers, AcceptUserLengthKeepsUnchangedValues) {
  SetupScope Restore;
  SetUnit(0.01);

  double Metres = 1.23456;
  EXPECT_FALSE(UserValueDiffers(Metres, 123.5));
  EXPECT_FALSE(AcceptUserLength(Metres, 123.5));
  EXPECT_EQ(Metres, 1.23456);
  EXPECT_TRUE(AcceptUserLength(Metres, 123.6));
  EXPECT_DOUBLE_EQ(Metres, 1.236);

  float Single = 1.23456f;
  EXPECT_FALSE(AcceptUserLengthS(Single, 123.5));
  EXPECT_EQ(Single, 1.23456f);
  EXPECT_TRUE(AcceptUserLengthS(Single, 200));
  EXPECT_FLOAT_EQ(Single, 2.0f);
}

TEST(AcousticHelpers, UserUnitMagnitude) {
  SetupScope Restore;
  SetUnit(1);
  EXPECT_DOUBLE_EQ(UserUnitMagnitude(123.4), 100);
  EXPECT_DOUBLE_EQ(UserUnitMagnitude(1), 1);
  EXPECT_DOUBLE_EQ(UserUnitMagnitude(0.05), 0.01);
  EXPECT_DOUBLE_EQ(UserUnitMagnitude(-5), 1);
  EXPECT_EQ(UserUnitMagnitude(0), 0);
  EXPECT_EQ(UserUnitMagnitude(0.0001), 0);  // rounds to 0.000 shown
  SetUnit(0.01);
  EXPECT_DOUBLE_EQ(UserUnitMagnitude(3.5), 100);  // 350 cm
}

TEST(AcousticHelpers, DimensionUnitNames) {
  SetupScope Restore;
  std::memcpy(SetupParameters.LongDimensionUnitName, u"Fu\u00DF\0ignored", 12 * sizeof(char16_t));
  EXPECT_EQ(GetLongDimensionUnitName(), "Fu\xC3\x9F");
  // A name that fills all 21 units without an ending NUL is read whole and no further.
  for (auto& Unit : SetupParameters.ShortDimensionUnitName) Unit = u'x';
  EXPECT_EQ(GetShortDimensionUnitName(), std::string(21, 'x'));
}
