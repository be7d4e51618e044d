// The speaker rig: presets, the subwoofer, the unmapped circle, pasted coordinates and rig files
// (round trip, refused short, miscounted and broken files).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "auralisation/SpeakerRig.h"
#include "testsupport/TestSupport.h"

namespace telvo {

namespace {

// An editor bound to the record it edits. The editor changes S.Speakers in place, so the tests
// read results straight from S. S is declared before E so that it is built first and destroyed
// last.
struct TRig {
  TSurroundSound S;
  TSpeakerRigEditor E;
  explicit TRig(int32_t Count = 0) {
    S.NumberOfSpeakers = Count;
    E.SetSpeakers(S.Speakers, S.NumberOfSpeakers);
  }
};

// The result refers to an element of List, so the list must live as long as the result is used.
// The callers pass it on to ApplyPreset within the same expression.
const TSpeakerRigPreset& Preset(const std::vector<TSpeakerRigPreset>& List, const char* Caption) {
  for (const auto& P : List)
    if (std::string(P.Caption) == Caption) return P;
  // An unknown caption ends the test with an exception rather than applying some other preset.
  throw std::runtime_error("no preset");
}

TEST(SpeakerRigTest, PolygonFivePointOneAtTwoMetres) {
  TRig R;
  R.E.ApplyPreset(Preset(PolygonRigPresets(), "5.1"));
  // Five points 72 degrees apart on a circle of radius 1, half of the two metres: cos 72 = 0.309,
  // sin 72 = 0.951. The first is straight ahead on x, and positive y is to the left.
  const double Want[5][2] = {{1, 0}, {0.309, 0.951}, {-0.809, 0.588}, {-0.809, -0.588}, {0.309, -0.951}};
  // The bits follow the same walk round the circle: centre, front left, back left, back right,
  // front right.
  const uint32_t Bits[5] = {0x4, 0x1, 0x10, 0x20, 0x2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(R.S.Speakers[i].Position.x, Want[i][0], 1e-3) << i;
    EXPECT_NEAR(R.S.Speakers[i].Position.y, Want[i][1], 1e-3) << i;
    EXPECT_EQ(R.S.Speakers[i].Position.z, 0.0f);
    EXPECT_EQ(R.S.Speakers[i].ChannelMask, Bits[i]);
  }
  // The subwoofer takes the slot right after the satellites and has a place of its own off the
  // circle.
  EXPECT_EQ(R.S.Speakers[5].Position, TSPt3D(1, -1, -1.2f));
  EXPECT_EQ(R.S.Speakers[5].ChannelMask, 0x8u);
  EXPECT_TRUE(R.E.UseSubwoofer);
  R.E.Close();
  EXPECT_EQ(R.S.NumberOfSpeakers, 6);

  // Opened again: one satellite fewer than speakers, the subwoofer on, the rig mapped.
  TSpeakerRigEditor Again;
  // The new editor has only the array and the count to go by: 6 speakers less the subwoofer give 5
  // satellites.
  Again.SetSpeakers(R.S.Speakers, R.S.NumberOfSpeakers);
  EXPECT_EQ(Again.Satellites, 5);
  EXPECT_TRUE(Again.UseSubwoofer);
  EXPECT_FALSE(Again.Unmapped);
}

TEST(SpeakerRigTest, RectanglesAndShiftedPolygons) {
  TRig R;
  R.E.Dimension = 4;
  R.E.ApplyPreset(Preset(RectangularRigPresets(), "2.1"));
  // Dimension 4 means a radius of 2, so a speaker 30 degrees off the axis has x = 1.732 and y = 1
  // or -1.
  EXPECT_NEAR(R.S.Speakers[0].Position.x, 2 * std::cos(std::numbers::pi / 6), 1e-5);
  EXPECT_NEAR(R.S.Speakers[1].Position.y, -1, 1e-5);
  EXPECT_EQ(R.S.Speakers[2].ChannelMask, 0x8u);
  R.E.ApplyPreset(Preset(RectangularRigPresets(), "7.1"));
  EXPECT_EQ(R.S.Speakers[2].Position, TSPt3D(0, 2, 0));
  EXPECT_EQ(R.S.Speakers[2].ChannelMask, 0x200u);
  EXPECT_EQ(R.S.Speakers[7].ChannelMask, 0x8u);
  R.E.Dimension = 2;
  R.E.ApplyPreset(Preset(PolygonRigPresets(), "4.1"));  // first speaker half a step left
  // Four speakers are 90 degrees apart, so half a step is 45 degrees; at radius 1 both coordinates
  // are 0.707.
  EXPECT_NEAR(R.S.Speakers[0].Position.x, std::sqrt(0.5), 1e-5);
  EXPECT_NEAR(R.S.Speakers[0].Position.y, std::sqrt(0.5), 1e-5);
  // The 7.1 rectangle's speakers beyond the four are cleared.
  EXPECT_EQ(R.S.Speakers[5].Position, TSPt3D());
  // Four satellites and the subwoofer.
  EXPECT_EQ(R.E.RowCount(), 5);
}

TEST(SpeakerRigTest, SubwooferAndUnmappedCircle) {
  // Three speakers without any position bit: the rig counts as unmapped, and no subwoofer is
  // found.
  TRig R(3);
  EXPECT_TRUE(R.E.Unmapped);
  EXPECT_FALSE(R.E.UseSubwoofer);
  R.E.SetUnmapped(true);
  EXPECT_NEAR(R.S.Speakers[0].Position.x, std::sqrt(2.0), 1e-5);  // odd: first straight ahead
  R.E.SetUseSubwoofer(true);
  EXPECT_EQ(R.S.Speakers[3].ChannelMask, 0x8u);
  // A position other than zero, so that the check after switching off shows the slot really being
  // cleared.
  R.S.Speakers[3].Position = TSPt3D(2, 2, 2);
  R.E.SetUseSubwoofer(false);
  EXPECT_EQ(R.S.Speakers[3].Position, TSPt3D());
  EXPECT_EQ(R.S.Speakers[3].ChannelMask, 0u);
  R.E.Satellites = 4;
  R.E.SetUnmapped(true);  // even: half a step
  // Four speakers start at 45 degrees on the circle of radius sqrt(2), so y = sqrt(2) * sin 45 =
  // 1.
  EXPECT_NEAR(R.S.Speakers[0].Position.y, 1, 1e-5);
  // Mapping again replaces the rig, so the satellite count goes from 4 to 5.
  R.E.SetUnmapped(false);  // back to the 5.1 polygon
  EXPECT_EQ(R.E.Satellites, 5);
  EXPECT_EQ(R.S.Speakers[0].ChannelMask, 0x4u);
  EXPECT_EQ(RigChannelName(0, 2), "Unmapped - channel:2");
  EXPECT_EQ(RigChannelName(0x1, 0), "Speaker_front_Left");
}

TEST(SpeakerRigTest, PastingCoordinates) {
  TRig R(2);
  // An empty string means success. Six values make two satellites, and blanks at either end do no
  // harm.
  EXPECT_EQ(R.E.PasteCoordinates(" 1 0 0 0 1 0 "), "");
  EXPECT_EQ(R.E.Satellites, 2);
  EXPECT_EQ(R.S.Speakers[0].Position, TSPt3D(1, 0, 0));
  EXPECT_EQ(R.S.Speakers[1].Position, TSPt3D(0, 1, 0));

  const TSurroundSound Before = R.S;
  // Tabs and line ends separate values like blanks do; five values are refused because they don't
  // make whole triples.
  EXPECT_NE(R.E.PasteCoordinates("1\t2\r\n3 4 5"), "");
  EXPECT_EQ(R.E.PasteCoordinates(""),
            "There must be at least 3 coordinates x,y and z.\n\r  and a set of coordinates x,y and z "
            "per sattelite speaker!");
  // The "line" in the message counts values, not lines of text: x is the fifth value but stands on
  // the second line.
  EXPECT_EQ(R.E.PasteCoordinates("1 2 3\n4 x 6"),
            "Value on line 5 in pasted x,y,z values is not a floating point value: x");
  EXPECT_EQ(R.E.PasteCoordinates("1 2 nan"),
            "Value on line 3 in pasted x,y,z values is not a floating point value: nan");
  // The refused pastes above must leave both the positions and the satellite count alone.
  EXPECT_EQ(R.S.Speakers[1].Position, Before.Speakers[1].Position);
  EXPECT_EQ(R.E.Satellites, 2);

  // Sixty triples, ten more than the editor takes. x counts from 1, so the last one kept, at index
  // 49, has x = 50.
  std::ostringstream Sixty;
  for (int t = 1; t <= 60; ++t) Sixty << t << "\t0\t0.5\r\n";
  R.E.SetUseSubwoofer(true);
  EXPECT_EQ(R.E.PasteCoordinates(Sixty.str()), "");
  EXPECT_EQ(R.E.Satellites, 50);
  EXPECT_EQ(R.S.Speakers[49].Position, TSPt3D(50, 0, 0.5f));
  // The subwoofer follows the satellites.
  EXPECT_EQ(R.S.Speakers[50].ChannelMask, 0x8u);
  R.E.Close();
  EXPECT_EQ(R.S.NumberOfSpeakers, 51);
}

TEST(SpeakerRigTest, RigFilesRoundTripAndRefuseBrokenOnes) {
  testing::TTempFolder Dir("telvo-rig");
  TSurroundSound Rig;
  TSpeakerRigEditor E;
  E.SetSpeakers(Rig.Speakers, Rig.NumberOfSpeakers);
  E.ApplyPreset(PolygonRigPresets()[3]);
  E.Close();
  // This value and the two byte fields below are set so that the comparison of whole files also
  // covers data the preset doesn't fill.
  Rig.WavWavSurroundAttenuationIndB = -6.5f;
  Rig.SurroundDummyBytes[1390] = 0x5A;
  Rig.Speakers[2].AlignBytes[1] = 0x11;
  const std::string Name = Dir / "Rig.SurroundSound";
  WriteSpeakerRigFile(Name, Rig);
  const std::string Bytes = testing::ReadTextFile(Name);
  // Fatal on failure, since the offsets used below rely on this size.
  ASSERT_EQ(Bytes.size(), 3080u);
  EXPECT_EQ(static_cast<uint8_t>(Bytes[1644]), 8);  // NumberOfSpeakers at its offset
  TSurroundSound Back;
  EXPECT_EQ(ReadSpeakerRigFile(Name, Back), "");
  WriteSpeakerRigFile(Dir / "Again.SurroundSound", Back);
  EXPECT_EQ(testing::ReadTextFile(Dir / "Again.SurroundSound"), Bytes);

  // A longer file: its first 3080 bytes.
  testing::WriteTextFile(Dir / "Long.SurroundSound", Bytes + "tail");
  EXPECT_EQ(ReadSpeakerRigFile(Dir / "Long.SurroundSound", Back), "");

  struct TBad {
    const char* Why;
    std::string Content;
  };
  std::string Count = Bytes;
  // One speaker more than the 51 of the full rig in the pasting test.
  Count[1644] = 52;
  std::string Negative = Bytes;
  // The highest byte of the little-endian count; 0x80 sets its sign bit.
  Negative[1647] = static_cast<char>(0x80);
  std::string NaN = Bytes;
  const float Q = std::numeric_limits<float>::quiet_NaN();
  // Byte 228: the second float of the record of speaker 7, the last of the eight in use, at 32
  // bytes a speaker.
  std::memcpy(NaN.data() + 32 * 7 + 4, &Q, 4);
  const TBad Bad[] = {{"short", Bytes.substr(0, 3079)},
                      {"empty", ""},
                      {"52 speakers", Count},
                      {"negative count", Negative},
                      {"NaN position", NaN}};
  for (const TBad& B : Bad) {
    testing::WriteTextFile(Dir / "Bad.SurroundSound", B.Content);
    TSurroundSound Kept = Back;
    // Differs from the 8 in the file, so a count taken over from a refused file would show.
    Kept.NumberOfSpeakers = 3;
    EXPECT_NE(ReadSpeakerRigFile(Dir / "Bad.SurroundSound", Kept), "") << B.Why;
    EXPECT_EQ(Kept.NumberOfSpeakers, 3) << B.Why;
  }
  TSurroundSound Kept;
  EXPECT_NE(ReadSpeakerRigFile(Dir / "Missing.SurroundSound", Kept), "");
}

}  // namespace
}  // namespace telvo
