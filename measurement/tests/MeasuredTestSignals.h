#pragma once
// Synthetic measured responses for the tests: per channel, noise under an exponential decay of
// reverberation time T from Lead seconds, a direct sound at the onset (Direct[c], channel c) and
// a noise floor of amplitude 3e-4 (70 dB below the decay's start), all times Scale.

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "parameters/SpectralRoutines.h"

namespace telvo::testing {

inline TRealMatrix MeasuredDecay(int Channels, double T, double Lead, double Seconds, uint32_t Seed,
                                 const std::array<double, 4>& Direct, double Scale = 1,
                                 int Rate = 48000) {
  std::mt19937 Gen(Seed);
  std::normal_distribution<double> G(0, 1);
  const auto N = static_cast<Eigen::Index>(Seconds * Rate);
  const auto Onset = static_cast<Eigen::Index>(Lead * Rate);
  TRealMatrix M(Channels, N);
  for (Eigen::Index c = 0; c < Channels; ++c)
    for (Eigen::Index i = 0; i < N; ++i) {
      const double t = static_cast<double>(i - Onset) / Rate;
      double S = i < Onset ? 0 : std::pow(10.0, -3 * t / T) * G(Gen) * 0.1;
      if (i == Onset) S += Direct[static_cast<std::size_t>(c % 4)];
      M(c, i) = (S + 3e-4 * G(Gen)) * Scale;
    }
  return M;
}

}  // namespace telvo::testing
