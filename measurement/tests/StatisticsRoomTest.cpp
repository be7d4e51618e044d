/*
 * Checks the dummy room built around a row of receivers, its file form, and the job numbers in
 * receiver descriptions that decide the group.
 */
#include "measurement/StatisticsRoom.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

using namespace telvo;

TEST(StatisticsRoom, ThreeResponsesInABoxFourMetresLong) {
  const auto Lines = StatisticsRoomLines(3);
  ASSERT_EQ(Lines.size(), 26U);
  EXPECT_EQ(Lines[0], "Dummy room starting at X=-1");
  EXPECT_EQ(Lines[6], "Pt 3 4 -2 0");
  EXPECT_EQ(Lines[11], "Pt 7 4 -2 3");
  EXPECT_EQ(Lines[25], "###");
  // Receivers 1, 2, 3 at x = 1, 2, 3 m, inside the box 0 ... 4 m.
  for (int r = 1; r <= 3; ++r) {
    const auto P = StatisticsReceiverPosition(r);
    EXPECT_EQ(P[0], r);
    EXPECT_EQ(P[1], 0);
    EXPECT_EQ(P[2], 1.2);
  }
  // The folder and the last extension go, while the inner dot stays.
  EXPECT_EQ(StatisticsReceiverDescription("/m/hall.v2.wav", 1), "hall.v2 #Job1");

  telvo::testing::TTempFolder Dir;
  WriteStatisticsRoom(Dir / "Statistics", 3);
  // The 27 characters of the first line plus CR and LF make 29; ".Par" is appended to the given
  // name.
  EXPECT_EQ(telvo::testing::ReadTextFile(Dir / "Statistics.Par").substr(0, 29),
            "Dummy room starting at X=-1\r\n");
}

TEST(StatisticsRoom, GroupNumbersAndJobs) {
  // Job n gives group n + 1, so 41 gives 42; a description not ending in "#Job" and digits falls
  // back to 1.
  const struct {
    const char* Description;
    int Group;
  } Cases[] = {{"", 1},          {"a #Job1", 2},    {"x y #Job41", 42},
               {"a #Job", 1},    {"a #Jobx", 1},    {"a #Job2 more", 1},
               {"#Job7", 8},     {"a #Job3x", 1}};
  for (const auto& C : Cases) EXPECT_EQ(StatisticsGroupNumber(C.Description), C.Group) << C.Description;
  EXPECT_EQ(NextStatisticsJob(1), 2);
  // Job numbers wrap after 1000.
  EXPECT_EQ(NextStatisticsJob(1000), 1);
}
