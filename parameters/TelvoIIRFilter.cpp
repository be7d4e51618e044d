/*
 * Runs a second-order recursive filter one sample at a time and designs its coefficients by the
 * bilinear transform. UpdateCoefficients sets numerator and denominator and zeroes the histories;
 * ProcessSample then carries those histories from call to call, so samples must arrive in order
 * and each signal needs its own filter object.
 */
#include "parameters/TelvoIIRFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace telvo {

double TTelvoIIRFilter::ProcessSample(double InputSample) {
  X[0] = InputSample;
  Y[0] = (B[0] * X[0] + B[1] * X[1] + B[2] * X[2] - A[1] * Y[1] - A[2] * Y[2]) / A[0];
  // The older value moves first; the other way round, both slots would hold the newest output.
  Y[2] = Y[1];
  Y[1] = Y[0];
  X[2] = X[1];
  X[1] = X[0];
  return Y[0];
}

void TTelvoParametricEQ::UpdateCoefficients(double DiscreteFrequency, double QFactor, double Gain,
                                            TTelvoFilterType FilterType) {
  using enum TTelvoFilterType;
  const bool UsesGain = FilterType == FilterTypeLowShelf || FilterType == FilterTypeHighShelf ||
                        FilterType == FilterTypePeakingNotch;
  // Written as a negation so that a NaN gain is refused too.
  if (UsesGain && !(Gain >= 0))
    throw std::invalid_argument("parametric equaliser: gain " + std::to_string(Gain) +
                                " is not a linear gain");
  const double Pi = std::numbers::pi;
  const double W = DiscreteFrequency;
  const double G = Gain;
  const double S = UsesGain ? std::sqrt(G) : 0;
  // A vanishing Q asks for the widest band the bilinear map allows.
  const double Beta = QFactor > 0 ? std::min(W / QFactor, 0.99 * Pi) : 0.99 * Pi;
  const double K = std::tan(W / 2);
  const double T = std::tan(Beta / 2);
  const double C = -2 * std::cos(W);
  X = {0, 0, 0};
  Y = {0, 0, 0};
  auto Set = [this](double B0, double B1, double B2, double A0, double A1, double A2) {
    B = {B0, B1, B2};
    A = {A0, A1, A2};
  };
  switch (FilterType) {
    // The zero third coefficients reduce the biquad to first order.
    case FilterTypeLowPass: Set(K, K, 0, 1 + K, K - 1, 0); break;
    case FilterTypeHighPass: Set(1, -1, 0, 1 + K, K - 1, 0); break;
    case FilterTypeLowShelf: Set(G * K + S, G * K - S, 0, K + S, K - S, 0); break;
    case FilterTypeHighShelf: Set(S * K + G, S * K - G, 0, S * K + 1, S * K - 1, 0); break;
    case FilterTypeBandPass: Set(T, 0, -T, 1 + T, C, 1 - T); break;
    case FilterTypeBandStop: Set(1, C, 1, 1 + T, C, 1 - T); break;
    // At the centre frequency the S terms cancel and the gain is G * T / T = G.
    case FilterTypePeakingNotch: Set(S + G * T, S * C, S - G * T, S + T, S * C, S - T); break;
  }
}

}  // namespace telvo
