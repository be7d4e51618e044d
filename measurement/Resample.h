#pragma once
// Sample-rate conversion of measured signals and filter files (band-limited sinc interpolation
// of libsamplerate at its best quality).

#include <span>
#include <string>
#include <vector>

namespace telvo {

// The converter's filter: Best for measurements; Medium (a 90 % pass band) and Fast (an 80 % pass
// band, 97 dB signal-to-noise ratio, beyond what 16-bit sound holds) where speed matters more, as
// for audio effects.
enum class TResampleQuality { Best, Medium, Fast };

// Signal resampled by Factor (new rate / old rate): Round(size x Factor) samples. Factor 1
// returns the signal as it is. Raises Exception for a factor outside 1/256 .. 256.
std::vector<double> ResampleSignal(std::span<const double> Signal, double Factor,
                                   TResampleQuality Quality = TResampleQuality::Best);

// The first channel of a wave file (samples times 1 / the attenuation factor) at Rate: resampled
// when the file's rate differs from Rate rounded, with the samples before the first non-zero one
// dropped. Empty when the file does not exist; raises EReadError for a file it cannot read.
std::vector<double> ReadFilterFileAtRate(const std::string& FileName, double Rate);

}  // namespace telvo
