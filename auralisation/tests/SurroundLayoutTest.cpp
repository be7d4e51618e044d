/*
 * Checks how a speaker layout becomes what playback needs: position names, channel order, channel
 * mask, delays and level factors. The tests build a layout from position bits alone and add
 * distances, levels or the compensation switch where a result depends on them. The last test calls
 * the forms without a layout argument, which read the RoomSetup and RoomData globals; it points
 * these at its own objects and puts the old pointers back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "auralisation/SurroundLayout.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"

using namespace telvo;

namespace {

// Speakers keep their default position and level. Masks must not be longer than the Speakers
// array.
TSurroundSound Layout(const std::vector<uint32_t>& Masks) {
  TSurroundSound S;
  S.NumberOfSpeakers = static_cast<int32_t>(Masks.size());
  for (size_t I = 0; I < Masks.size(); ++I) S.Speakers[I].ChannelMask = Masks[I];
  return S;
}

TEST(SurroundLayoutTest, SpeakerPositionNames) {
  struct TCase {
    uint32_t Mask;
    // Counted from 1, while the name of an unmapped speaker counts from 0: channel 3 gives
    // "channel:2".
    int32_t Channel;
    const char* Name;
  };
  const TCase Cases[] = {
      {0, 3, "Unmapped - channel:2"},
      {0, 1, "Unmapped - channel:0"},
      {0x1, 1, "Speaker_front_Left"},
      {0x8, 4, "Speaker_Low_Frequency"},
      {0x400, 1, "Speaker_Side_Right"},
      {0x20000, 1, "Speaker_Top_Back_Right"},
      {0x40000, 1, "kept"},  // not in the table
      {0x3, 1, "kept"},      // two bits
  };
  for (const auto& C : Cases) {
    // A mask that isn't exactly one known bit must leave the caller's string as it was, which this
    // start value makes visible.
    std::string Name = "kept";
    SpeakerPositionName(C.Mask, C.Channel, Name);
    EXPECT_EQ(Name, C.Name) << std::hex << C.Mask;
  }
}

TEST(SurroundLayoutTest, ChannelOrder) {
  struct TCase {
    std::vector<uint32_t> Masks;
    // Indexed by speaker, giving its channel; channels go by rising position bit. With masks
    // 0x200, 0x400, 0x1 the third speaker has the lowest bit and gets channel 0, so the order is
    // 1, 2, 0.
    std::vector<int32_t> Order;
    bool LastIsLowFrequency;
    // The expected return value. A zero mask on speaker 0 still counts as complete, but one
    // further on is refused.
    bool Complete;
  };
  const TCase Cases[] = {
      // 5.1 in layout order right, left, centre, back left, back right, low frequency.
      {{0x2, 0x1, 0x4, 0x10, 0x20, 0x8}, {1, 0, 2, 4, 5, 3}, true, true},
      {{0x1, 0x2, 0x4, 0x8, 0x10, 0x20}, {0, 1, 2, 3, 4, 5}, false, true},
      {{0x200, 0x400, 0x1}, {1, 2, 0}, false, true},
      // Speaker 0 carries no position bit: the layout order stays.
      {{0, 0x2, 0x1}, {0, 1, 2}, false, true},
      // Repeated or unknown bits leave speakers without a channel: refused, layout order.
      {{0x1, 0x1, 0x8}, {0, 1, 2}, true, false},
      {{0x1, 0x40000, 0x2}, {0, 1, 2}, false, false},
      {{0x1, 0x0, 0x2}, {0, 1, 2}, false, false},
  };
  for (const auto& C : Cases) {
    const TSurroundSound S = Layout(C.Masks);
    std::vector<int32_t> Order(C.Masks.size(), -1);
    // Starts as the opposite of the expected value, as Order starts at -1, so a result that was
    // never written fails.
    bool LastIsLF = !C.LastIsLowFrequency;
    EXPECT_EQ(GetSurroundChannelOrder(S, LastIsLF, Order), C.Complete);
    EXPECT_EQ(Order, C.Order);
    EXPECT_EQ(LastIsLF, C.LastIsLowFrequency);
  }
}

TEST(SurroundLayoutTest, ChannelMask) {
  struct TCase {
    std::vector<uint32_t> Masks;
    // The position bits or-ed together, so 0x1, 0x2 and 0x4 give 0x7; 0 means that no mask is
    // given.
    int32_t Mask;
  };
  const TCase Cases[] = {
      {{0x1, 0x2}, 0},  // stereo carries no mask
      {{0x1, 0x2, 0x4, 0x8, 0x10, 0x20}, 0x3F},
      {{0x1, 0x2, 0x4, 0}, 0},  // last speaker unmapped
      {{0x1, 0x2, 0x4}, 0x7},
      {{}, 0},
  };
  for (const auto& C : Cases) EXPECT_EQ(GetSurroundChannelMask(Layout(C.Masks)), C.Mask);
}

TEST(SurroundLayoutTest, DelaysLineUpWithTheFarthestSpeaker) {
  TSurroundSound S = Layout({0x1, 0x2, 0x4});
  S.Speakers[0].Position = {2, 0, 0};
  S.Speakers[1].Position = {0, 3, 4};  // 5 m, the farthest
  S.Speakers[2].Position = {1, 1, 1};
  const double InvC = 1 / 343.0;
  const int32_t Rate = 48000;
  auto Samples = [&](double Metres) {
    // Each distance is rounded to samples before subtracting. 5 m gives 700 and sqrt(3) m gives
    // 242, so the delay is 458; rounding the difference of the distances would give 457.
    return static_cast<int32_t>(std::nearbyint(Metres * InvC * Rate));
  };
  int32_t MaxDelay = -1;
  std::vector<int32_t> Delays(3, -1);
  GetSurroundDelays(S, Rate, InvC, MaxDelay, Delays);
  EXPECT_EQ(Delays, (std::vector<int32_t>{0, 0, 0}));  // compensation off
  EXPECT_EQ(MaxDelay, 0);
  S.DoSurroundDelayCompensation = true;
  GetSurroundDelays(S, Rate, InvC, MaxDelay, Delays);
  EXPECT_EQ(MaxDelay, Samples(5));
  EXPECT_EQ(Delays, (std::vector<int32_t>{Samples(5) - Samples(2), 0,
                                          Samples(5) - Samples(std::sqrt(3.0))}));
}

TEST(SurroundLayoutTest, LevelFactors) {
  TSurroundSound S = Layout({0x1, 0x2, 0x4});
  S.Speakers[0].DeltaSPL = 0;
  S.Speakers[1].DeltaSPL = -20;
  S.Speakers[2].DeltaSPL = 6;
  std::vector<float> F(3);
  GetSurroundLevelFactors(S, F);
  EXPECT_FLOAT_EQ(F[0], 1.0f);
  // Decibels of amplitude: 10^(-20 / 20) = 0.1.
  EXPECT_FLOAT_EQ(F[1], 0.1f);
  EXPECT_NEAR(F[2], std::pow(10.0, 6 / 20.0), 1e-6);
}

TEST(SurroundLayoutTest, RoomSetupForms) {
  TRoomSetupRecord Setup{};
  TRoomData Room;
  // Kept for the end of the test: Setup and Room are locals, and the globals must not point at
  // them afterwards.
  TRoomSetupRecord* const OldSetup = RoomSetup;
  TRoomData* const OldRoom = RoomData;
  RoomSetup = &Setup;
  RoomData = &Room;
  Setup.AuralisationSetup.SurroundSound = Layout({0x2, 0x1, 0x8});
  Setup.AuralisationSetup.SurroundSound.DoSurroundDelayCompensation = true;
  Setup.AuralisationSetup.SurroundSound.Speakers[0].Position = {1, 0, 0};
  Setup.AuralisationSetup.SurroundSound.Speakers[0].DeltaSPL = 20;
  Setup.AuralisationSetup.BFormatSamplerate = 1000;
  // At 1000 samples a second this makes 10 samples a metre. Speaker 0 is 1 m away and needs no
  // delay; the other two stay at the origin and wait 10 samples.
  Room.InverseSpeedOfSound = 0.01;
  bool LastIsLF = false;
  std::vector<int32_t> Order(3);
  EXPECT_TRUE(GetSurroundChannelOrder(LastIsLF, Order));
  EXPECT_EQ(Order, (std::vector<int32_t>{1, 0, 2}));
  EXPECT_TRUE(LastIsLF);
  // 0x2, 0x1 and 0x8 together.
  EXPECT_EQ(GetSurroundChannelMask(), 0xB);
  int32_t MaxDelay = 0;
  std::vector<int32_t> Delays(3);
  GetSurroundDelays(MaxDelay, Delays);
  EXPECT_EQ(MaxDelay, 10);
  EXPECT_EQ(Delays, (std::vector<int32_t>{0, 10, 10}));
  std::vector<float> F(3);
  GetSurroundLevelFactors(F);
  EXPECT_FLOAT_EQ(F[0], 10.0f);
  // Reached even when a check above fails, since the EXPECT macros don't leave the test.
  RoomSetup = OldSetup;
  RoomData = OldRoom;
}

}  // namespace
