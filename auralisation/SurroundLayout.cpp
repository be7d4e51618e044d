/*
 * Turns the surround part of a room's set-up into what a multichannel wave needs: the channel for
 * each speaker, delays, amplitude factors and the channel mask. The routines keep no state. Those
 * that read the speaker array first limit its count through SurroundSpeakerCount, and those that
 * fill a span also stop at the span's end. The forms without a settings argument pass on the
 * assigned room's settings, so RoomSetup, and for the delays RoomData too, must be assigned before
 * they are called.
 */
#include "auralisation/SurroundLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"

namespace telvo {

namespace {

constexpr std::array<const char*, kSpeakerPositionCount> kPositionNames = {
    "Speaker_front_Left",
    "Speaker_Front_Right",
    "Speaker_Front_Center",
    "Speaker_Low_Frequency",
    "Speaker_Back_Left",
    "Speaker_Back_Right",
    "Speaker_Front_Left_of_Center",
    "Speaker_Front_Right_of_Center",
    "Speaker_Back_Center",
    "Speaker_Side_Left",
    "Speaker_Side_Right",
    "Speaker_Top_Center",
    "Speaker_Top_Front_Left",
    "Speaker_Top_Front_Center",
    "Speaker_Top_Front_Right",
    "Speaker_Top_Back_Left",
    "Speaker_Top_Back_Center",
    "Speaker_Top_Back_Right"};

const TSurroundSound& RoomSurround() { return RoomSetup->AuralisationSetup.SurroundSound; }

}  // namespace

void SpeakerPositionName(uint32_t Mask, int32_t ChannelNo, std::string& Name) {
  if (Mask == 0) {
    Name = "Unmapped - channel:" + std::to_string(ChannelNo - 1);
    return;
  }
  for (int B = 0; B < kSpeakerPositionCount; ++B)
    if (Mask == (1u << B)) {
      // The bit number is the table index: mask 8 is 1 << 3 and gives entry 3,
      // Speaker_Low_Frequency.
      Name = kPositionNames[static_cast<size_t>(B)];
      return;
    }
}

int32_t SurroundSpeakerCount(const TSurroundSound& Surround) {
  return std::clamp<int32_t>(Surround.NumberOfSpeakers, 0, 51);
}

bool GetSurroundChannelOrder(const TSurroundSound& Surround, bool& LastIsLowFrequency,
                             std::span<int32_t> Order) {
  const int32_t C =
      std::min<int32_t>(SurroundSpeakerCount(Surround), static_cast<int32_t>(Order.size()));
  // Looks at the last speaker in layout order, whatever channel the sorting below gives it, and is
  // set before the early returns.
  LastIsLowFrequency = C > 0 && Surround.Speakers[C - 1].ChannelMask == 8;
  // The layout order goes in first, so the returns below leave a usable order behind.
  for (int32_t I = 0; I < C; ++I) Order[static_cast<size_t>(I)] = I;
  // An unmapped first speaker makes the whole layout count as unmapped, which is a success in
  // layout order.
  if (C == 0 || Surround.Speakers[0].ChannelMask == 0) return true;
  // Speakers in the order of their position bits; each must carry its own bit of the table.
  std::vector<int32_t> List;
  for (int B = 0; B < kSpeakerPositionCount; ++B) {
    int32_t Holders = 0;
    for (int32_t I = 0; I < C; ++I)
      if (Surround.Speakers[I].ChannelMask == (1u << B)) {
        if (Holders == 0) List.push_back(I);
        ++Holders;
      }
    if (Holders > 1) return false;
  }
  // The list is shorter than C when a speaker has mask 0, several bits or a bit beyond the table.
  if (static_cast<int32_t>(List.size()) != C) return false;
  // Inverts the list: masks 4, 1, 2 give List 1, 2, 0 and so Order 2, 0, 1.
  for (int32_t J = 0; J < C; ++J) Order[static_cast<size_t>(List[static_cast<size_t>(J)])] = J;
  return true;
}

bool GetSurroundChannelOrder(bool& LastIsLowFrequency, std::span<int32_t> Order) {
  return GetSurroundChannelOrder(RoomSurround(), LastIsLowFrequency, Order);
}

void GetSurroundDelays(const TSurroundSound& Surround, int32_t SampleRate,
                       double InverseSpeedOfSound, int32_t& MaxDelay, std::span<int32_t> Delays) {
  const int32_t C =
      std::min<int32_t>(SurroundSpeakerCount(Surround), static_cast<int32_t>(Delays.size()));
  MaxDelay = 0;
  std::fill(Delays.begin(), Delays.end(), 0);
  if (!Surround.DoSurroundDelayCompensation) return;
  for (int32_t I = 0; I < C; ++I) {
    const TSPt3D& P = Surround.Speakers[I].Position;
    const double Distance =
        std::sqrt(static_cast<double>(P.x) * P.x + static_cast<double>(P.y) * P.y +
                  static_cast<double>(P.z) * P.z);
    Delays[static_cast<size_t>(I)] =
        static_cast<int32_t>(std::nearbyint(Distance * InverseSpeedOfSound * SampleRate));
    MaxDelay = std::max(MaxDelay, Delays[static_cast<size_t>(I)]);
  }
  // Travel times of 441 and 294 samples become delays of 0 and 147.
  for (int32_t I = 0; I < C; ++I)
    Delays[static_cast<size_t>(I)] = MaxDelay - Delays[static_cast<size_t>(I)];
}

void GetSurroundDelays(int32_t& MaxDelay, std::span<int32_t> Delays) {
  GetSurroundDelays(RoomSurround(), RoomSetup->AuralisationSetup.BFormatSamplerate,
                    RoomData->InverseSpeedOfSound, MaxDelay, Delays);
}

void GetSurroundLevelFactors(const TSurroundSound& Surround, std::span<float> Factors) {
  const int32_t C =
      std::min<int32_t>(SurroundSpeakerCount(Surround), static_cast<int32_t>(Factors.size()));
  // A DeltaSPL of 6 dB gives a factor of about 1.995; entries past the speakers keep their old
  // values.
  for (int32_t I = 0; I < C; ++I)
    Factors[static_cast<size_t>(I)] =
        static_cast<float>(std::sqrt(std::pow(10.0, Surround.Speakers[I].DeltaSPL / 10.0)));
}

void GetSurroundLevelFactors(std::span<float> Factors) {
  GetSurroundLevelFactors(RoomSurround(), Factors);
}

int32_t GetSurroundChannelMask(const TSurroundSound& Surround) {
  const int32_t C = SurroundSpeakerCount(Surround);
  // The test for C == 0 must come before the index C - 1.
  if (C == 2 || C == 0 || Surround.Speakers[C - 1].ChannelMask == 0) return 0;
  uint32_t Sum = 0;
  for (int32_t I = 0; I < C; ++I) Sum += Surround.Speakers[I].ChannelMask;
  return static_cast<int32_t>(Sum);
}

int32_t GetSurroundChannelMask() { return GetSurroundChannelMask(RoomSurround()); }

}  // namespace telvo
