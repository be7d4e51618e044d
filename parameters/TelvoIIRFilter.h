#pragma once
// A biquad filter that runs sample by sample, and the parametric equaliser that designs its
// coefficients for the usual first- and second-order shapes.

#include <array>

namespace telvo {

enum class TTelvoFilterType {
  FilterTypeLowPass,
  FilterTypeHighPass,
  FilterTypeLowShelf,
  FilterTypeHighShelf,
  FilterTypeBandPass,
  FilterTypeBandStop,
  FilterTypePeakingNotch
};

class TTelvoIIRFilter {
 public:
  virtual ~TTelvoIIRFilter() = default;

  // Direct form I: y[n] = (b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]) / a0.
  double ProcessSample(double InputSample);

  // Histories y[n], y[n-1], y[n-2] and x[n], x[n-1], x[n-2]; numerator b0..b2, denominator a0..a2.
  // A new filter passes its input unchanged rather than dividing by a zero a0.
  std::array<double, 3> Y{0, 0, 0};
  std::array<double, 3> X{0, 0, 0};
  std::array<double, 3> B{1, 0, 0};
  std::array<double, 3> A{1, 0, 0};
};

class TTelvoParametricEQ : public TTelvoIIRFilter {
 public:
  // DiscreteFrequency in radians per sample, Gain linear (shelves and peaking only; must not be
  // negative there). The bandwidth of the band filters is DiscreteFrequency / QFactor, at most
  // 0.99 pi. Clears both histories.
  void UpdateCoefficients(double DiscreteFrequency, double QFactor, double Gain,
                          TTelvoFilterType FilterType);
};

}  // namespace telvo
