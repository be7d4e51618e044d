#pragma once
// The surround loudspeaker layout of the room set-up: names of the WAVE speaker-position bits,
// the order of the layout's speakers in a surround wave's channels, per-speaker delay and level
// compensation and the layout's channel mask. Each routine comes in a form that takes the
// settings and one that reads the assigned room's set-up.

#include <cstdint>
#include <span>
#include <string>

#include "setup/ProgramSetup.h"

namespace telvo {

// The 18 WAVE speaker-position bits in ascending order.
inline constexpr int kSpeakerPositionCount = 18;

// The name of a position bit; "Unmapped - channel:" with ChannelNo - 1 for Mask 0; a mask that
// is no single known bit leaves Name as it is.
void SpeakerPositionName(uint32_t Mask, int32_t ChannelNo, std::string& Name);

// The number of speakers the layout holds, within the record's 51.
int32_t SurroundSpeakerCount(const TSurroundSound& Surround);

// Order[i] = the wave channel of layout speaker i. A layout whose speakers do not carry distinct
// position bits of the table keeps the layout order and gives False.
bool GetSurroundChannelOrder(const TSurroundSound& Surround, bool& LastIsLowFrequency,
                             std::span<int32_t> Order);
bool GetSurroundChannelOrder(bool& LastIsLowFrequency, std::span<int32_t> Order);

// Per speaker the delay in samples that lines it up with the farthest speaker.
void GetSurroundDelays(const TSurroundSound& Surround, int32_t SampleRate,
                       double InverseSpeedOfSound, int32_t& MaxDelay, std::span<int32_t> Delays);
void GetSurroundDelays(int32_t& MaxDelay, std::span<int32_t> Delays);

// Per speaker the amplitude factor of its level correction.
void GetSurroundLevelFactors(const TSurroundSound& Surround, std::span<float> Factors);
void GetSurroundLevelFactors(std::span<float> Factors);

// The WAVE channel mask of the layout.
int32_t GetSurroundChannelMask(const TSurroundSound& Surround);
int32_t GetSurroundChannelMask();

}  // namespace telvo
