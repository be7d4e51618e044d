#pragma once
// The single-number rating of a material's absorption: the weighted absorption coefficient with
// its shape letters and the absorption class, from the octave values as they stand (each rounded
// to a whole percent, not to steps of 0.05). Shown by the materials table and the material
// definition dialog alike.

#include <string>

#include "core/Records.h"

namespace telvo {

struct TAbsorptionRating {
  float AlphaW = 1.0f;  // a multiple of 0.05
  std::string Shape;   // "(L)", "(MH)", ... or empty
};

// The weighted coefficient of the 250 .. 4000 Hz bands (bands 3 to 7).
TAbsorptionRating WeightedAbsorption(const TSFreqArr& AbsCoeffs);
// "Not classified", "E", "D", "C", "B" or "A".
std::string AbsorptionClass(float AlphaW);
// αw with 2 decimals directly followed by the shape letters, e.g. "0.45(L)".
std::string AlphaWText(const TAbsorptionRating& Rating);

}  // namespace telvo
