#pragma once
// The dry signal that ships with the program, so that a convolution can be heard at once: a
// short phrase of plucked-string notes with a few hand claps, synthesised here (no recording),
// mono at 44.1 kHz, the rate of the shipped HRTF sets.

#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

// The file's name in the wave-signal folder.
inline constexpr char DrySignalFileName[] = "PluckedPhrase.wav";
inline constexpr int32_t DrySignalSampleRate = 44100;

// The samples at full scale 1: about four seconds, the loudest at half of full scale (-6 dB),
// the same on every run.
std::vector<float> DrySignalSamples();

// Writes the signal as a 16-bit wave file; an empty text, or what went wrong.
std::string WriteDrySignal(const std::string& FileName);

}  // namespace telvo
