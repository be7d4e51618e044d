// The billiard balls of the ripple tank in shoeboxes: fan directions, dot sizes, deaths at the
// first wall, at absorbing and non-reflecting walls, two reflections in one step, the levels
// against air absorption and spherical spreading in closed form, the end of a launch, and the
// same balls on one and on eight threads.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calc/tests/PolygonRoom.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/GUIColors.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"
#include "views/RippleTank.h"

namespace telvo {
namespace {

using testing::TTraceTestRoom;

// A shoebox from the origin whose walls reflect 80 % (no angular dependence, no scattering), no
// air absorption, and one point source at Source.
class RippleBox : public ::testing::Test {
 protected:
  void OpenBox(double L, double W, double H, const TPt3D& Source) {
    Room.Open(testing::BoxWalls(L, W, H));
    RoomSetup->AngularAbsorptionMethod = 0;
    RoomData->AirAttenuation.Fill(0.0);
    Room.AddPointSource(1, Source);
  }
  TRippleTankLaunch Fan(int32_t Balls, float Step) const {
    TRippleTankLaunch L;
    L.NRays = Balls;
    L.DeltaStep = Step;
    L.DiffusionMethod = 0;
    return L;
  }
  // Steps until Quit or Limit steps; the number of steps made.
  int RunToQuit(TRippleTank& Tank, bool& Quit, int Limit) {
    int n = 0;
    while (!Quit && n < Limit) {
      Tank.DrawNextFront(1);
      ++n;
    }
    return n;
  }

  TTraceTestRoom Room{"telvo-ripple"};
};

TEST_F(RippleBox, FanLeavesAlongTheAxesAndDotsShrinkWithTheirNumber) {
  OpenBox(10, 8, 4, {5, 4, 2});
  TRippleTank Tank;
  bool Quit = false;
  ASSERT_TRUE(Tank.InitializeWaveFront(Fan(8, 0.1f), &Quit));
  EXPECT_NEAR(Tank.WaveFront[0].Direction.y, 1, 1e-12);
  EXPECT_NEAR(Tank.WaveFront[0].Direction.x, 0, 1e-12);
  EXPECT_NEAR(Tank.WaveFront[2].Direction.x, 1, 1e-12);
  EXPECT_NEAR(Tank.WaveFront[2].Direction.y, 0, 1e-12);
  // Ball 0 meets the wall y = 8 at 4 m, ball 2 the wall x = 10 at 5 m.
  EXPECT_EQ(Tank.WaveFront[0].NextReflectingWall, 5);
  EXPECT_NEAR(Tank.WaveFront[0].FlightLengthLeftUntilNextHit, 4, 1e-4);
  EXPECT_EQ(Tank.WaveFront[2].NextReflectingWall, 3);

  // Turned with the source: azimuth 90 degrees turns ball 0 to -x, elevation 90 ball 2 upwards.
  TPointSourceObj& S = dynamic_cast<TPointSourceObj&>(*SourceList->Source(0));
  TRippleTankLaunch Turned = Fan(8, 0.1f);
  Turned.RaysRelSource = true;
  S.Azimuth = 90;
  Tank.InitializeWaveFront(Turned, &Quit);
  EXPECT_NEAR(Tank.WaveFront[0].Direction.x, -1, 1e-12);
  S.Azimuth = 0;
  S.Elevation = 90;
  Tank.InitializeWaveFront(Turned, &Quit);
  EXPECT_NEAR(Tank.WaveFront[2].Direction.z, 1, 1e-12);
  S.Elevation = 0;

  struct Case {
    int32_t Balls;
    float Scale, Radius;
  };
  for (const Case C : {Case{5000, 2, 2.1625f}, Case{3, 2, 5.7227f}, Case{3, 7, 5.7227f},
                       Case{10000, 2, 2}, Case{100000, 3, 3}}) {
    SCOPED_TRACE(C.Balls);
    Tank.SetBallScale(C.Scale);
    TRippleTankLaunch L = Fan(C.Balls, 0.1f);
    Tank.InitializeWaveFront(L, &Quit);
    EXPECT_NEAR(Tank.DotRadius, C.Radius, 1e-3);
  }
}

TEST_F(RippleBox, BallsDieAtTheirFirstWallWithOrderZeroAndQuitComesWithTheLastDeath) {
  OpenBox(10, 8, 4, {3, 3, 1.5});
  TRippleTank Tank;
  bool Quit = false;
  TRippleTankLaunch L = Fan(36, 0.1f);
  L.WhichFront = wfXZ;
  L.MaxReflOrder = 0;
  ASSERT_TRUE(Tank.InitializeWaveFront(L, &Quit));
  std::vector<double> First;
  for (const TPointAndDir& B : Tank.WaveFront) First.push_back(B.FlightLengthLeftUntilNextHit);
  for (int n = 1; !Quit; ++n) {
    ASSERT_LT(n, 200);
    Tank.DrawNextFront(1);
    int Alive = 0, Expected = 0;
    for (std::size_t i = 0; i < First.size(); ++i) {
      Alive += Tank.WaveFront[i].Alive();
      Expected += First[i] - n * 0.1 > 1e-6;
      if (Tank.WaveFront[i].Alive()) {
        EXPECT_EQ(Tank.WaveFront[i].ReflOrder, 0);
      }
    }
    EXPECT_EQ(Alive, Expected) << "step " << n;
    EXPECT_EQ(Tank.LostRaysThisSource, 36 - Alive);
    EXPECT_EQ(Quit, Alive == 0) << "step " << n;
  }
}

TEST_F(RippleBox, AbsorbingAndNonReflectingWallsEndTheFlight) {
  OpenBox(10, 8, 4, {5, 4, 2});
  // The wall y = 8 is totally absorbing: ball 0 flies there (4 m, 40 steps) and dies.
  WallMaterials[5] = testing::AbsorbingRow;
  TRippleTank Tank;
  bool Quit = false;
  Tank.InitializeWaveFront(Fan(8, 0.1f), &Quit);
  EXPECT_EQ(Tank.WaveFront[0].NextReflectingWall, NoWallAhead);
  for (int n = 1; n <= 39; ++n) Tank.DrawNextFront(1);
  EXPECT_TRUE(Tank.WaveFront[0].Alive());
  EXPECT_EQ(Tank.LostRaysThisSource, 0);
  Tank.DrawNextFront(1);
  EXPECT_FALSE(Tank.WaveFront[0].Alive());
  EXPECT_EQ(Tank.LostRaysThisSource, 1);

  // With reflectors only, the wall y = 0 the only reflector: ball 4 (along -y) is drawn, ball 2
  // (along +x) is not, and dies at x = 10 after 5 m.
  WallMaterials[5] = testing::ReflectingRow;
  TReflectorSurfacesList Reflectors;
  Reflectors.Add(4);
  TReflectorSurfacesList* Was = ReflectorSurfacesList;
  ReflectorSurfacesList = &Reflectors;
  TRippleTankLaunch L = Fan(8, 0.1f);
  L.ReflectorsOnly = true;
  Tank.InitializeWaveFront(L, &Quit);
  EXPECT_TRUE(Tank.BallShown(Tank.WaveFront[4]));
  EXPECT_FALSE(Tank.BallShown(Tank.WaveFront[2]));
  for (int n = 1; n <= 49; ++n) Tank.DrawNextFront(1);
  EXPECT_TRUE(Tank.WaveFront[2].Alive());
  Tank.DrawNextFront(1);
  EXPECT_FALSE(Tank.WaveFront[2].Alive());
  ReflectorSurfacesList = Was;
}

TEST_F(RippleBox, TwoWallsWithinOneStepReflectTwice) {
  // Ball 1 of 8 leaves at 45 degrees towards the corner x = 10, y = 8: the wall x = 10 after
  // 0.2 sqrt 2, the wall y = 8 0.1 sqrt 2 later, both within a step of 0.5 m.
  OpenBox(10, 8, 4, {9.8, 7.7, 2});
  TRippleTank Tank;
  bool Quit = false;
  Tank.InitializeWaveFront(Fan(8, 0.5f), &Quit);
  const TPt3D Start = Tank.WaveFront[1].StartPoint;
  Tank.DrawNextFront(1);
  const TPointAndDir& B = Tank.WaveFront[1];
  EXPECT_EQ(B.ReflOrder, 2);
  // Unfolded: half a metre along the diagonal, then mirrored in both walls.
  const TPt3D Corner = TTraceTestRoom::Internal({10, 8, 0});
  const double Along = 0.5 / std::sqrt(2.0);
  const TPt3D Expected(2 * Corner.x - Start.x - Along, 2 * Corner.y - Start.y - Along, Start.z);
  EXPECT_NEAR(B.StartPoint.x, Expected.x, 1e-9);
  EXPECT_NEAR(B.StartPoint.y, Expected.y, 1e-9);
  EXPECT_NEAR(B.Direction.x, -std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(B.Direction.y, -std::sqrt(0.5), 1e-12);
  for (int k = 1; k <= 8; ++k) EXPECT_NEAR(B.Strength[k], 0.64, 1e-6);
}

TEST_F(RippleBox, LevelsFollowAirAbsorptionAndSphericalSpreading) {
  // A large box: ball 0 flies 10 m without a wall.
  OpenBox(40, 40, 40, {20, 20, 20});
  for (int k = 1; k <= 8; ++k) RoomData->AirAttenuation[k] = -0.001 * k;
  TRippleTank Tank;
  bool Quit = false;
  TRippleTankLaunch L = Fan(4, 0.25f);
  L.SphericalDecay = true;
  Tank.InitializeWaveFront(L, &Quit);
  const auto Air = [](int k, int Steps) { return std::pow(std::pow(10.0, -0.001 * k * 0.25), Steps); };
  // Up to 2 m (8 steps) the air alone.
  for (int n = 1; n <= 8; ++n) Tank.DrawNextFront(1);
  for (int k = 1; k <= 8; ++k) EXPECT_NEAR(Tank.WaveFront[0].Strength[k] / Air(k, 8), 1, 1e-5) << k;
  // Then from step 9 on g = 1/(1 + 1/n)^2 per step, together (9 / (N + 1))^2 after step N.
  for (int n = 9; n <= 40; ++n) Tank.DrawNextFront(1);
  for (int k = 1; k <= 8; ++k)
    EXPECT_NEAR(Tank.WaveFront[0].Strength[k] / (Air(k, 40) * std::pow(9.0 / 41, 2)), 1, 1e-5) << k;
  // About 6 dB per doubling of the path: from 5 m to 10 m.
  const double At10 = Tank.WaveFront[0].Strength[1];
  Tank.InitializeWaveFront(L, &Quit);
  for (int n = 1; n <= 20; ++n) Tank.DrawNextFront(1);
  const double Drop = 10 * std::log10(Tank.WaveFront[0].Strength[1] / At10) - 10 * std::log10(Air(1, 20) / Air(1, 40));
  EXPECT_NEAR(Drop, 20 * std::log10(41.0 / 21), 1e-3);
  EXPECT_NEAR(Drop, 6.0, 0.25);

  // The level shown: linear mean, A-weighted, one band.
  Tank.SetStrengthDisplay(2, 7);
  EXPECT_NEAR(Tank.BallLevel(Tank.WaveFront[0]), 10 * std::log10(Tank.WaveFront[0].Strength[8]), 1e-5);
  EXPECT_EQ(Tank.LevelCaption(), "SPL [dB] 8000 Hz ");
}

TEST_F(RippleBox, ScatteredBallsAreTheSameOnOneAndEightThreads) {
  OpenBox(10, 8, 4, {3, 3, 1.5});
  WallScattering.assign(6, 0.7f);
  WallMaterials[0] = 1;  // the floor absorbs all: some balls die there
  TRippleTankLaunch L = Fan(3000, 0.1f);
  L.WhichFront = wf3DRandom;
  L.DiffusionMethod = 1;
  L.SphericalDecay = true;
  std::vector<TPointAndDir> Fronts[2];
  int32_t Lost[2] = {};
  int Run = 0;
  for (const int Threads : {1, 8}) {
    TRippleTank Tank;
    bool Quit = false;
    Tank.InitializeWaveFront(L, &Quit);
    for (int n = 0; n < 150; ++n) Tank.DrawNextFront(Threads);
    Fronts[Run] = Tank.WaveFront;
    Lost[Run++] = Tank.LostRaysThisSource;
  }
  EXPECT_GT(Lost[0], 0);
  EXPECT_LT(Lost[0], 3000);
  EXPECT_EQ(Lost[0], Lost[1]);
  int Reflected = 0;
  for (std::size_t i = 0; i < Fronts[0].size(); ++i) {
    const TPointAndDir &A = Fronts[0][i], &B = Fronts[1][i];
    Reflected += A.ReflOrder > 1;
    ASSERT_EQ(A.NextReflectingWall, B.NextReflectingWall) << i;
    ASSERT_EQ(A.StartPoint.x, B.StartPoint.x) << i;
    ASSERT_EQ(A.StartPoint.y, B.StartPoint.y) << i;
    ASSERT_EQ(A.StartPoint.z, B.StartPoint.z) << i;
    for (int k = 1; k <= 8; ++k) ASSERT_EQ(A.Strength[k], B.Strength[k]) << i;
  }
  EXPECT_GT(Reflected, 100);
}

TEST_F(RippleBox, ASourceOutsideTheRoomIsReportedAndTheBallsStillLaunch) {
  OpenBox(10, 8, 4, {15, 4, 2});
  TRippleTank Tank;
  bool Quit = false;
  EXPECT_FALSE(Tank.InitializeWaveFront(Fan(8, 0.1f), &Quit));
  EXPECT_EQ(Tank.WaveFront.size(), 8u);
  ASSERT_EQ(Room.Messages->Texts().size(), 1u);
  EXPECT_EQ(Room.Messages->Texts()[0], "Source: 1 is located outside the room - correct source position!");
}

TEST_F(RippleBox, OrderColoursAndLegend) {
  OpenBox(10, 8, 4, {5, 4, 2});
  TRippleTank Tank;
  bool Quit = false;
  TRippleTankLaunch L = Fan(8, 0.1f);
  L.MaxReflOrder = 15;
  Tank.InitializeWaveFront(L, &Quit);
  std::vector<TLegendPiece> Legend = Tank.OrderLegend();
  ASSERT_EQ(Legend.size(), 12u);
  EXPECT_EQ(Legend[1].Text, "[0] ");
  EXPECT_EQ(Legend.back().Text, "[>=10]");
  Tank.LowOrder = 10;
  Tank.ToggleSetLowOrder();
  EXPECT_EQ(Tank.LowOrder, 11);
  EXPECT_EQ(Tank.OrderLegend().back().Text, "[10] - colour scale cyclic repeated");
  TPointAndDir B;
  B.ReflOrder = 13;
  // The colour record is packed: its colours are read by value.
  const TColor Two = GUIColors.ReflectionOrderColours[2], Ten = GUIColors.ReflectionOrderColours[10];
  EXPECT_EQ(Tank.BallColour(B), Two);
  Tank.ToggleSetLowOrder();
  EXPECT_EQ(Tank.LowOrder, 0);
  EXPECT_EQ(Tank.BallColour(B), Ten);
  L.MaxReflOrder = 3;
  Tank.InitializeWaveFront(L, &Quit);
  Tank.LowOrder = 10;
  EXPECT_EQ(Tank.OrderLegend().back().Text, "[3]");
}

}  // namespace
}  // namespace telvo
