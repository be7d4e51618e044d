/*
 * Keeps no state, so calls need no particular order. Interpolating levels goes through the energy
 * conversion and the floored logarithm, interpolating angles ends in the single-precision wrap,
 * and the axis step is the range chooser run on copies. Powers, logarithms and axis limits answer
 * bad input with a substitute value, while the rank sort throws when its spans are too short.
 */
#include "core/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace telvo {

namespace {
constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2 * std::numbers::pi;
}  // namespace

double DBToEnergy(double dB) { return std::pow(10.0, dB / 10); }

long double DBToEnergyExt(long double dB) { return std::pow(10.0L, dB / 10); }

// Half the exponent of DBToEnergy, so the square of the amplitude is the energy: 20 dB gives 10
// here and 100 there.
double DBToAmplitude(double dB) { return std::pow(10.0, dB / 20); }

// A NaN fails the comparison and comes out of log10 as NaN; it does not get the floor.
double Log10OrFloor(double X) { return X <= 0 ? -999 : std::log10(X); }

long double Log10OrFloorExt(long double X) { return X <= 0 ? -999 : std::log10(X); }

long double SafePower(long double Base, long double Exponent) {
  const long double R = std::pow(Base, Exponent);
  // Catches infinities and NaN alike, so a caller cannot tell a failed power from a true 0.
  return std::isfinite(R) ? R : 0;
}

double SafePowerDouble(double Base, double Exponent) {
  const double R = std::pow(Base, Exponent);
  return std::isfinite(R) ? R : 0;
}

long double RoundToDigits(int Digits, long double X) {
  // Scale by an exact power of ten; dividing by 10^-Digits keeps negative Digits exact too.
  if (Digits >= 0) {
    const long double Scale = std::pow(10.0L, static_cast<long double>(Digits));
    return std::nearbyint(X * Scale) / Scale;
  }
  const long double Scale = std::pow(10.0L, static_cast<long double>(-Digits));
  // With Digits -2, 1250 becomes 12.5, rounds to the even 12 and returns as 1200.
  return std::nearbyint(X / Scale) * Scale;
}

int SignOfSingle(float X) { return X >= 0 ? 1 : -1; }

double Length2D(const TDPt2D& P) { return std::sqrt(P.x * P.x + P.y * P.y); }

bool SameBytes(const void* A, const void* B, uint16_t Count) {
  // The test for zero comes first so that memcmp is not called with null pointers for an empty
  // range.
  return Count == 0 || std::memcmp(A, B, Count) == 0;
}

double WrapAngleDeg(double A) {
  // Shifting by half a turn lets fmod cut at -180: 190 gives 10 and then -170, while 180 gives 0
  // and then -180. fmod keeps the sign of its first operand, hence the correction below.
  double R = std::fmod(A + 180, 360);
  if (R < 0) R += 360;
  // A remainder just below zero becomes 360 after the addition; keep the range half-open.
  if (R >= 360) R = 0;
  return R - 180;
}

double WrapAngleRad(double A) {
  double R = std::fmod(A + Pi, TwoPi);
  if (R < 0) R += TwoPi;
  if (R >= TwoPi) R = 0;
  return R - Pi;
}

float WrapAngleRadSingle(float A) {
  const double Turns = static_cast<double>(A) / TwoPi;
  // Dropping the whole turns leaves less than one turn either way, so a single correction is
  // enough. Both ends of the range stay as they are.
  double R = (Turns - std::trunc(Turns)) * TwoPi;
  if (R < -Pi)
    R += TwoPi;
  else if (R > Pi)
    R -= TwoPi;
  return static_cast<float>(R);
}

// The divisor comes first: FModSingle(360, -370) is -10. A zero Y gives NaN.
float FModSingle(float Y, float X) {
  const double Yd = Y, Xd = X;
  return static_cast<float>(Xd - Yd * std::trunc(Xd / Yd));
}

// The weights are used as given, so they must add up to 1 for a level in between. Levels 60 and 50
// with weights of 0.5 average as energies to about 57.4, not 55. From 20 dB apart the weights play
// no part.
float InterpolateLevelsDB(float W1, float W2, float L1, float L2) {
  const double D = static_cast<double>(L1) - L2;
  if (std::fabs(D) < 0.5) return static_cast<float>(static_cast<double>(W1) * L1 + static_cast<double>(W2) * L2);
  if (std::fabs(D) < 20)
    return static_cast<float>(10 * Log10OrFloorExt(W1 * DBToEnergyExt(L1) + W2 * DBToEnergyExt(L2)));
  return std::max(L1, L2);
}

float InterpolateAnglesRad(float W1, float W2, float A1, float A2) {
  // Angles just past +-pi (rounding of single values) count as +-pi.
  auto Snap = [](double A) {
    if (A > Pi && A < Pi + 1e-5) return Pi;
    if (A < -Pi && A > -Pi - 1e-5) return -Pi;
    return A;
  };
  double B1 = Snap(A1), B2 = Snap(A2);
  if (W2 == 1) return static_cast<float>(B2);
  if (W1 == 1) return static_cast<float>(B1);
  // When the angles are half a turn or more apart, the smaller is raised by a turn so that the
  // mean follows the shorter arc. With equal weights, 3.0 and -2.8 become 3.0 and 3.483, whose
  // mean 3.242 wraps to -3.042.
  const double D = B1 - B2;
  if (D <= -Pi)
    B1 += TwoPi;
  else if (D >= Pi)
    B2 += TwoPi;
  return WrapAngleRadSingle(static_cast<float>(W1 * B1 + W2 * B2));
}

void SortSinglesWithRanks(std::span<const float> Src, int N, std::span<float> Sorted,
                          std::span<int> Ranks) {
  if (N < 0) return;
  // N is the last index, not the number of values.
  const size_t Count = static_cast<size_t>(N) + 1;
  if (Src.size() < Count || Sorted.size() < Count || Ranks.size() < Count)
    throw std::out_of_range("SortSinglesWithRanks: arrays shorter than N + 1");
  std::vector<int> Index(Count);
  for (size_t i = 0; i < Count; ++i) {
    Sorted[i] = Src[i];
    Index[i] = static_cast<int>(i);
  }
  // Exchange sort: the lists are short, and equal values keep their order.
  for (size_t Pass = 1; Pass < Count; ++Pass) {
    bool Swapped = false;
    // Each pass moves the largest remaining value to the end, so the next one can stop a place
    // earlier.
    for (size_t j = 0; j + Pass < Count; ++j)
      if (Sorted[j] > Sorted[j + 1]) {
        std::swap(Sorted[j], Sorted[j + 1]);
        std::swap(Index[j], Index[j + 1]);
        Swapped = true;
      }
    if (!Swapped) break;
  }
  // Index holds the source position of each sorted value; this inverts it. Source 3, 1, 2 gives
  // Index 1, 2, 0 and Ranks 2, 0, 1.
  for (size_t i = 0; i < Count; ++i) Ranks[static_cast<size_t>(Index[i])] = static_cast<int>(i);
}

void NiceAxisRange(float& Min, float& Max, float& Step, int Divisions) {
  if (!std::isfinite(Min) || !std::isfinite(Max)) {
    Step = 1;
    return;
  }
  long double Lo = Min, Hi = Max;
  if (Hi < Lo) std::swap(Lo, Hi);
  if (Hi == Lo) {
    // No span to divide: make one of a tenth of the value around it (or +-1 around zero).
    const long double Half = Lo == 0 ? 1 : std::fabs(Lo) * 0.1L;
    Lo -= Half;
    Hi += Half;
  }
  // For spans of 0.1 and more, Scale is the power of ten at or below the span: a span of 95 gives
  // 10.
  const long double E = std::min<long double>(Log10OrFloorExt(Hi - Lo) + 1, 100);
  const long double Scale = std::pow(10.0L, std::trunc(E)) * 0.1L;
  // 25, 30 and 40 (not 2.5, 3 and 4) are the choices the charts have always made.
  static constexpr long double Factors[] = {0.005L, 0.01L, 0.015L, 0.02L, 0.025L, 0.03L, 0.04L, 0.05L,
                                            0.08L,  0.1L,  0.15L,  0.2L,  0.25L,  0.3L,  0.4L,  0.5L,
                                            0.8L,   1,     1.5L,   2,     25,     30,    40};
  long double Best = 1e20L, BestStep = Scale, BestFirst = Lo;
  for (const long double F : Factors) {
    const long double T = F * Scale;
    const long double First = std::nearbyint(Lo / T) * T;
    const long double Last = std::trunc(Hi / T) * T;
    const long double Score = std::fabs((Last - First) / T - Divisions);
    // Written so that a tie goes to the later, larger step. For 3 to 98 in 20 divisions, step 5
    // scores 2 and step 4 scores 3, so 5 wins and the axis becomes 0 to 100.
    if (!(Score > Best)) {
      Best = Score;
      BestStep = T;
      BestFirst = First;
    }
  }
  Step = static_cast<float>(BestStep);
  // The first tick is rounded to the nearest step and may lie above the low end; going one step
  // lower keeps that end on the axis.
  Min = static_cast<float>(BestFirst - BestStep);
  Max = static_cast<float>(BestFirst + BestStep * std::ceil((Hi - BestFirst) / BestStep));
}

float NiceAxisStep(float Min, float Max) {
  float Step = 0;
  NiceAxisRange(Min, Max, Step, 20);
  return Step;
}

}  // namespace telvo
