// The rules of the source group editor: the common position change (turn, scale, new reference
// point), the alignment to surfaces, the orientation of point sources and the levels.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sources/SourceGroupEditing.h"
#include "sources/tests/PlatformRoom.h"

namespace telvo {
namespace {

// These tests check the group editing functions by passing a settings record and one source's
// values, then comparing the returned position, angles, levels or aligned height with numbers
// worked out by hand. Most of them need no room; the alignment test alone takes its geometry and
// room bounds from a fixture. Several tests change one settings object step by step, so later
// expectations depend on the fields set before them. This helper compares points coordinate by
// coordinate, because turning leaves small rounding errors.
void ExpectPt(const TPt3D& Got, const TPt3D& Want) {
  EXPECT_NEAR(Got.x, Want.x, 1e-9);
  EXPECT_NEAR(Got.y, Want.y, 1e-9);
  EXPECT_NEAR(Got.z, Want.z, 1e-9);
}

TEST(SourceGroupEditing, TheDefaultsChangeNothing) {
  const TSourceGroupSettings S;
  ExpectPt(GroupMovedPosition(S, TPt3D(3, -2, 1.5)), TPt3D(3, -2, 1.5));
  const TGroupAngles A = GroupOrientation(S, 180, 10, 5);
  // Azimuths are wrapped even when nothing is changed: 180 comes back as -180, the same direction.
  EXPECT_DOUBLE_EQ(A.Azimuth, -180);
  EXPECT_DOUBLE_EQ(A.Elevation, 10);
  EXPECT_DOUBLE_EQ(A.Rotation, 5);
  EXPECT_FALSE(A.RangeViolation);
  TFreqArr EQ{};
  EQ[3] = -2;
  const TGroupLevels L = GroupLevels(S, 4, EQ);
  EXPECT_DOUBLE_EQ(L.Gain, 4);
  EXPECT_DOUBLE_EQ(L.EQ[3], -2);
}

TEST(SourceGroupEditing, PositionsTurnScaleAndMoveAboutTheReference) {
  struct Case {
    const char* Name;
    TSourceGroupSettings S;
    TPt3D From, To;
  };
  // Fields not listed here keep their defaults, so each case differs from the defaults only in
  // these values.
  const auto Set = [](TPt3D R, bool Turn, double Az, double El, double Sx, double Sy) {
    TSourceGroupSettings S;
    S.Reference = R, S.RotateAndScale = Turn, S.AzimuthRotation = Az, S.ElevationRotation = El, S.ScaleX = Sx,
    S.ScaleY = Sy;
    return S;
  };
  // The offset from the old reference is carried over: (2, 1, 0) - (1, 1, 0) = (1, 0, 0), and
  // added to (4, 5, 1) this gives (5, 5, 1).
  TSourceGroupSettings Moved = Set({1, 1, 0}, false, 0, 0, 1, 1);
  Moved.MoveToNewReference = true;
  Moved.NewReference = TPt3D(4, 5, 1);
  // Scaling works without the check box, turning does not. With the reference at (1, 0, 0) and y
  // scaled by 0.5, y = 4 becomes 2. A positive elevation turns +x downwards here.
  const Case Cases[] = {
      {"scale x 2 about the origin", Set({0, 0, 0}, false, 0, 0, 2, 1), {3, 1, 1}, {6, 1, 1}},
      {"scale without the check box", Set({1, 0, 0}, false, 0, 0, 1, 0.5), {3, 4, 1}, {3, 2, 1}},
      {"azimuth 90 counter-clockwise", Set({1, 1, 0}, true, 90, 0, 1, 1), {2, 1, 0}, {1, 2, 0}},
      {"angle without the check box", Set({1, 1, 0}, false, 90, 0, 1, 1), {2, 1, 0}, {2, 1, 0}},
      {"elevation 90 about y", Set({0, 0, 0}, true, 0, 90, 1, 1), {1, 0, 0}, {0, 0, -1}},
      // The scale acts on the turned offset: (1, 0) turns to (0, 1) and then doubles in y.
      {"turned, then scaled", Set({1, 1, 0}, true, 90, 0, 1, 2), {2, 1, 0}, {1, 3, 0}},
      {"moved to a new reference", Moved, {2, 1, 0}, {5, 5, 1}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectPt(GroupMovedPosition(C.S, C.From), C.To);
  }
}

TEST(SourceGroupEditing, RelativeAndAbsoluteAnglesAndTheRangeViolation) {
  TSourceGroupSettings S;
  S.dAzimuth = 10;
  struct Case {
    double From, To;
  };
  // A relative change acts away from zero: -30 becomes -40 and 30 becomes 40, with 0 treated as
  // positive. The sum is then wrapped, so 175 + 10 = 185 gives -175.
  for (const Case C : {Case{-30, -40}, Case{30, 40}, Case{175, -175}, Case{0, 10}}) {
    SCOPED_TRACE(C.From);
    EXPECT_NEAR(GroupOrientation(S, C.From, 0, 0).Azimuth, C.To, 1e-9);
  }
  S.dAzimuth = 0;
  S.dElevation = 10;
  // 85 + 10 = 95 would pass the vertical, so the old elevation is kept and the violation is
  // reported instead of clamping to 90.
  const TGroupAngles Past = GroupOrientation(S, 0, 85, 0);
  EXPECT_DOUBLE_EQ(Past.Elevation, 85);
  EXPECT_TRUE(Past.RangeViolation);
  EXPECT_DOUBLE_EQ(GroupOrientation(S, 0, -30, 0).Elevation, -40);
  // The azimuth rotation angle turns the sources only with "Rotate and scale" checked.
  S.dElevation = 0;
  S.AzimuthRotation = 20;
  EXPECT_DOUBLE_EQ(GroupOrientation(S, 30, 0, 0).Azimuth, 30);
  S.RotateAndScale = true;
  EXPECT_DOUBLE_EQ(GroupOrientation(S, 30, 0, 0).Azimuth, 50);
  S.OrientationMode = TGroupOrientationMode::Absolute;
  S.dAzimuth = -45, S.dElevation = 12, S.dRotation = 3;
  // The rotation of 20 is still switched on, yet the azimuth is -45 and not -25: absolute angles
  // ignore both it and the source's old angles.
  const TGroupAngles Abs = GroupOrientation(S, 30, 0, 0);
  EXPECT_DOUBLE_EQ(Abs.Azimuth, -45);
  EXPECT_DOUBLE_EQ(Abs.Elevation, 12);
  EXPECT_DOUBLE_EQ(Abs.Rotation, 3);
}

TEST(SourceGroupEditing, AimingAtAReceiver) {
  // The horizontal distance is sqrt(2), equal to the height difference, so both angles are 45. The
  // rotation passed in is returned unchanged.
  const TGroupAngles A = GroupAim(TPt3D(1, 1, 1), TPt3D(2, 2, 1 + std::sqrt(2.0)), false, 7);
  EXPECT_NEAR(A.Azimuth, 45, 1e-4);
  EXPECT_NEAR(A.Elevation, 45, 1e-4);
  EXPECT_DOUBLE_EQ(A.Rotation, 7);
  // With the flag set the elevation stays 0 although the receiver is 2 m higher; the azimuth still
  // follows it.
  EXPECT_DOUBLE_EQ(GroupAim(TPt3D(1, 1, 1), TPt3D(0, 1, 3), true, 0).Elevation, 0);
  EXPECT_NEAR(GroupAim(TPt3D(1, 1, 1), TPt3D(0, 1, 3), true, 0).Azimuth, 180, 1e-4);
}

TEST(SourceGroupEditing, GainAndEqualisation) {
  TFreqArr EQ{};
  for (int b = 1; b <= 8; ++b) EQ[b] = b;
  TSourceGroupSettings S;
  S.Gain = 2;
  S.EQ[1] = -1;
  TGroupLevels L = GroupLevels(S, 3, EQ);
  EXPECT_DOUBLE_EQ(L.Gain, 5);
  EXPECT_DOUBLE_EQ(L.EQ[1], 0);
  EXPECT_DOUBLE_EQ(L.EQ[8], 8);
  S.AbsoluteLevels = true;
  L = GroupLevels(S, 3, EQ);
  EXPECT_DOUBLE_EQ(L.Gain, 2);
  EXPECT_DOUBLE_EQ(L.EQ[1], -1);
  EXPECT_DOUBLE_EQ(L.EQ[8], 0);
  // Absolute levels are still on, so the gain of 2 is added to the group's own bands (-1 + 2 = 1,
  // 0 + 2 = 2) and the separate gain drops to 0.
  S.MergeGainIntoEQ = true;
  L = GroupLevels(S, 3, EQ);
  EXPECT_DOUBLE_EQ(L.Gain, 0);
  EXPECT_DOUBLE_EQ(L.EQ[1], 1);
  EXPECT_DOUBLE_EQ(L.EQ[8], 2);
}

using GroupAlignmentRoom = testing::PlatformRoom;

TEST_F(GroupAlignmentRoom, AlignmentToTheSurfaceBelowOrAbove) {
  struct Case {
    const char* Name;
    TPt3D From;
    // A positive distance is measured up from the surface below, a negative one down from the
    // surface above. The drop height lifts the starting point of the search: 0.5 + 1 = 1.5 clears
    // the platform top at 1, giving 1 + 1.2 = 2.2.
    double Distance, Drop;
    std::optional<double> Z;
  };
  const Case Cases[] = {
      {"above the floor", {3, 3, 2.5}, 1.2, 0, 1.2},
      {"above the platform", {7, 3, 2.5}, 1.2, 0, 2.2},
      {"below the ceiling", {3, 3, 1}, -0.5, 0, 3.5},
      {"start inside the platform finds the floor", {7, 3, 0.5}, 1.2, 0, 1.2},
      {"raised by the drop height", {7, 3, 0.5}, 1.2, 1, 2.2},
      {"outside the room box", {12, 3, 2}, 1.2, 0, std::nullopt},
      {"beyond the ceiling", {3, 3, 2}, 5, 0, std::nullopt},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSourceGroupSettings S;
    S.PositionMode = TGroupPositionMode::AlignToSurfaces;
    S.AlignDistance = C.Distance;
    S.DropHeight = C.Drop;
    const std::optional<double> Z = GroupAlignedCoordinate(S, *Geometry, Lo, Hi, C.From);
    // This must be an ASSERT: it ends the test on a mismatch, before an empty expected value could
    // be dereferenced below.
    ASSERT_EQ(Z.has_value(), C.Z.has_value());
    if (Z) {
      EXPECT_NEAR(*Z, *C.Z, 1e-6);
    }
  }
}

}  // namespace
}  // namespace telvo
