#pragma once
// How a line or surface source radiates: by Lambert's cosine law about its normal, or spread over
// its whole front side. The source records store it as one byte.

#include <cstdint>

namespace telvo {

enum TRadiationType : uint8_t { rtLambert, rtSpherical };

}  // namespace telvo
