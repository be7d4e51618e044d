/*
 * Checks the calculations behind the noise control page: the file that stores which sources are
 * switched on, the subtitle listing them, the levels summed from source energies and the order of
 * the receiver series. Energies lie in one flat array, receiver after receiver, with one entry per
 * source. The tests fill such arrays with round numbers so that the expected decibels can be
 * worked out by hand.
 */
#include "results/NoiseControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

TEST(NoiseControl, SourceActivityFile) {
  const testing::TTempFolder Temp("telvo-noise");
  const std::string Name = Temp / "Hall.MSourceActive01";
  std::vector<TSourceActivity> Read;
  EXPECT_FALSE(ReadSourceActivityFile(Name, Read));  // missing

  WriteSourceActivityFile(Name, {{3, true}, {7, false}});
  const std::string Bytes = testing::ReadTextFile(Name);
  // A count of four bytes, then 37 bytes per source: four for the number, one for the state and 32
  // that are zero.
  ASSERT_EQ(Bytes.size(), 4u + 2 * 37);
  EXPECT_EQ(Bytes.substr(0, 9), std::string("\x02\0\0\0\x03\0\0\0\x01", 9));
  EXPECT_EQ(Bytes.substr(9, 32), std::string(32, '\0'));
  // The state byte of the second record: past the count, one whole record and the source number.
  EXPECT_EQ(Bytes[4 + 37 + 4], '\0');
  ASSERT_TRUE(ReadSourceActivityFile(Name, Read));
  ASSERT_EQ(Read.size(), 2u);
  EXPECT_EQ(Read[1].UserSourceNum, 7);
  EXPECT_FALSE(Read[1].Active);

  // Read only when the size leaves 4 divided by 37, and only when the count fits the size.
  for (const std::string& Bad : {Bytes + "x", Bytes.substr(0, Bytes.size() - 1),
                                 std::string("\x05\0\0\0", 4) + Bytes.substr(4)}) {
    // The three cases are one byte too many, one byte too few, and a right size with a count of 5
    // where two records follow.
    std::ofstream(Name, std::ios::binary | std::ios::trunc) << Bad;
    EXPECT_FALSE(ReadSourceActivityFile(Name, Read)) << Bad.size();
    // Read still held the two sources of the good file, so a failed read has to empty it.
    EXPECT_TRUE(Read.empty());
  }

  // Records of unknown sources are passed over; the first series of a number takes the state.
  std::vector<bool> Active;
  // Series 3, 7, 3: the first 3 and the 7 are switched off, the second 3 stays on, and number 9
  // matches nothing.
  ApplySourceActivity({{7, false}, {9, false}, {3, false}}, {3, 7, 3}, Active);
  EXPECT_EQ(Active, (std::vector<bool>{false, false, true}));
}

TEST(NoiseControl, SubtitleListsTheSourcesSwitchedOn) {
  std::vector<int32_t> Numbers;
  for (int i = 1; i <= 40; ++i) Numbers.push_back(i);
  const auto Lines = ActiveSourcesSubTitle(Numbers, false);
  ASSERT_EQ(Lines.size(), 2u);
  std::string First;
  // Nine numbers of one digit and 27 of two, each with a comma, make 99 characters; "37," would
  // bring the line to 102, so it starts the next one.
  for (int i = 1; i <= 36; ++i) First += std::to_string(i) + ",";
  EXPECT_EQ(Lines[0], First);
  EXPECT_EQ(Lines[1], "37,38,39,40");
  EXPECT_EQ(ActiveSourcesSubTitle({4}, true), std::vector<std::string>{"Single Source mode, source: 4"});
  EXPECT_TRUE(ActiveSourcesSubTitle({}, false).empty());
}

TEST(NoiseControl, LevelsSummedOverTheSourcesSwitchedOn) {
  TFreqArr AWeighting{};
  // A simple slope in place of the real weighting: 0 dB in band 8 and -12 dB in band 4.
  for (int b = 1; b <= 8; ++b) AWeighting[b] = -3.0 * (8 - b);
  // Two receivers, two sources; receiver 2: energy 1 in band 4 from each source.
  TSourceEnergyArray E(4);
  // With two sources, receiver 2 owns entries 2 and 3.
  E[2].UserSourceNum = E[0].UserSourceNum = 1;
  E[3].UserSourceNum = E[1].UserSourceNum = 2;
  E[2].Energy[4] = 1;
  E[3].Energy[4] = 1;
  E[0].Energy[1] = 100;

  // Energies add before the logarithm: 1 + 1 = 2 gives 3.01 dB, and 3.01 - 12 = -8.99 dB(A).
  const TReceiverLevels Both = ReceiverLevels(E, 2, 2, {true, true}, AWeighting);
  EXPECT_NEAR(Both.Bands[4], 10 * std::log10(2.0), 1e-9);
  EXPECT_NEAR(Both.Lin, 10 * std::log10(2.0), 1e-9);
  EXPECT_NEAR(Both.A, 10 * std::log10(2.0) + AWeighting[4], 1e-9);
  EXPECT_NEAR(ReceiverLevels(E, 2, 2, {false, true}, AWeighting).Bands[4], 0, 1e-9);
  // Receiver 1 has an energy of 100 in band 1, which is 20 dB.
  EXPECT_NEAR(ReceiverLevels(E, 2, 1, {true, true}, AWeighting).Bands[1], 20, 1e-9);

  // Every source off: every level is the floor.
  const TReceiverLevels Off = ReceiverLevels(E, 2, 2, {false, false}, AWeighting);
  for (int b = 1; b <= 8; ++b) EXPECT_EQ(Off.Bands[b], -9990);
  EXPECT_EQ(Off.Lin, -9990);
  EXPECT_EQ(Off.A, -9990);

  EXPECT_EQ(SourceBarClickText("Source: 2", E[3], "500", AWeighting),
            "Source: 2 contributes 0.0 dB at 500 Hz and -12.0 dB(A) in total.");
}

TEST(NoiseControl, HeldReceiversAndTheirSeriesRing) {
  TSourceEnergies File;
  File.ActiveSources = 2;
  File.Receivers.resize(3, TSourceEnergyArray(2));
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 2; ++s) File.Receivers[r][s].Energy[1] = static_cast<float>(10 * r + s);
  // Receiver 2 is not held, so the block of receiver 3 moves up to entries 2 and 3.
  const TSourceEnergyArray Held = HeldSourceEnergies(File, {true, false, true});
  ASSERT_EQ(Held.size(), 4u);
  EXPECT_EQ(Held[2].Energy[1], 20);
  EXPECT_EQ(Held[3].Energy[1], 21);

  // The selected receiver's series is the last; the others follow the ring.
  EXPECT_EQ(ReceiverSeriesPosition(1, 1, 3), 2);
  // The selected receiver comes first in the call. With 3 selected the ring goes on at 1, which
  // gets position 0; with 1 selected the order is 2, 3, 1.
  EXPECT_EQ(ReceiverSeriesPosition(3, 1, 3), 0);
  EXPECT_EQ(ReceiverSeriesPosition(3, 3, 3), 2);
  EXPECT_EQ(ReceiverSeriesPosition(1, 3, 3), 1);
}

}  // namespace
}  // namespace telvo
