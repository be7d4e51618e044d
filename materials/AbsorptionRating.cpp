#include "materials/AbsorptionRating.h"

#include <algorithm>
#include <cmath>

#include "core/TextHelpers.h"

namespace telvo {

TAbsorptionRating WeightedAbsorption(const TSFreqArr& AbsCoeffs) {
  static constexpr int Reference[5] = {80, 100, 100, 100, 90};
  int a[5];
  for (int i = 0; i < 5; ++i) {
    // A value out of any sensible range (or not a number) is held to one the loop can end on.
    const double v = static_cast<double>(AbsCoeffs[i + 3]);
    a[i] = std::isfinite(v) ? static_cast<int>(std::nearbyint(std::clamp(v, -10.0, 10.0) * 100.0)) : 0;
  }
  TAbsorptionRating R;
  // The curve is shifted down in steps of 5 until the unfavourable deviations sum to 10 at most.
  // With every value held to -10 .. 10 the sum reaches 0 by a shift of 1,100 at the latest.
  int Shift = 0;
  for (;; Shift += 5) {
    int Sum = 0;
    for (int i = 0; i < 5; ++i) Sum += std::max(0, Reference[i] - Shift - a[i]);
    if (Sum <= 10) break;
  }
  R.AlphaW = static_cast<float>((100 - Shift) * 0.01);
  const auto Above = [&](int i) { return a[i] - (Reference[i] - Shift) >= 25; };
  std::string Letters;
  if (Above(0)) Letters += 'L';
  if (Above(1) || Above(2)) Letters += 'M';
  if (Above(3) || Above(4)) Letters += 'H';
  if (!Letters.empty()) R.Shape = "(" + Letters + ")";
  return R;
}

std::string AbsorptionClass(float AlphaW) {
  const auto c = static_cast<int>(std::nearbyint(100.0 * static_cast<double>(AlphaW)));
  if (c <= 10) return "Not classified";
  if (c <= 25) return "E";
  if (c <= 55) return "D";
  if (c <= 75) return "C";
  if (c <= 85) return "B";
  return "A";
}

std::string AlphaWText(const TAbsorptionRating& Rating) {
  return FloatToStrFixed(2, Rating.AlphaW) + Rating.Shape;
}

}  // namespace telvo
