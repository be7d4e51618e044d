/*
 * Turns an energy histogram into echo and decay measures; no state outlives a call.
 * BackwardIntegrateDecay sums energies, while FindLevelCrossing and CalcDecayRegression subtract
 * levels, so a caller must convert the integrated curve to dB in between. CalcDecayRegression
 * finds both ends of its line through FindLevelCrossing. CalcDietschEcho stands apart and reads
 * the histogram directly.
 */
#include "calc/DecayRoutines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace telvo {

namespace {

constexpr float NegInf = -std::numeric_limits<float>::infinity();

int RoundInt(double X) { return static_cast<int>(std::nearbyint(X)); }

}  // namespace

float CalcDietschEcho(const TDynSignalArr& Histogram, float& StepInSeconds, int& ArrayLength,
                      TDynSignalArr& Curve, bool DoCurve, float TimeStep, float DirectTime) {
  // A block is a whole number of bins and at least one: bins of 2 ms give 4 bins and a step of 8
  // ms, bins of 20 ms give 1. StepInSeconds carries the length really used.
  const int Block = std::max(1, RoundInt(0.009 / TimeStep));
  StepInSeconds = TimeStep * static_cast<float>(Block);
  const int Blocks = static_cast<int>(Histogram.size()) / Block;
  const int DirectBlock = RoundInt(DirectTime / StepInSeconds);
  ArrayLength = Blocks - DirectBlock;
  if (DoCurve) Curve.assign(static_cast<std::size_t>(std::max(0, ArrayLength)), 0.0f);
  if (ArrayLength - 1 <= 0) return NegInf;

  // Cube roots weigh the blocks roughly by loudness rather than energy.
  const float Third = 1.0f / 3.0f;
  float SumP = 0, SumPT = 0, PrevCentre = 0, Result = NegInf;
  // A direct sound before time 0 would ask for blocks beyond the histogram.
  for (int i = 0; i < std::min(ArrayLength, Blocks); ++i) {
    float S = 0;
    for (int j = i * Block; j < (i + 1) * Block; ++j) S += Histogram[static_cast<std::size_t>(j)];
    float P = std::pow(S, Third);
    if (!std::isfinite(P)) P = 0;
    SumP += P;
    SumPT += P * static_cast<float>(i);
    // Too little weight so far would make the quotient meaningless or divide by zero. Example:
    // cube roots 1, 1, 2 in blocks 0, 1, 2 give centres 0, 0.5 and 5 / 4 = 1.25; the first is no
    // predecessor because it is 0, so block 2 brings an increase of 0.75.
    if (SumP > 1e-5f) {
      const float Centre = SumPT / SumP;
      if (PrevCentre > 0) {
        const float Delta = Centre - PrevCentre;
        if (!std::isnan(Delta) && Delta > Result &&
            static_cast<float>(i) * StepInSeconds > DirectTime + 0.05f)
          Result = Delta;
        if (DoCurve) Curve[static_cast<std::size_t>(std::max(0, i - DirectBlock))] = Delta;
      }
      PrevCentre = Centre;
    }
  }
  return Result;
}

void BackwardIntegrateDecay(int Last, int Count, int MinBlock, TDynSignalArr& Curve,
                            bool LongEnough, float NoisePerBin, float NoiseScale,
                            bool& Correctable, double& MissingEnergy) {
  if (Last < 0 || static_cast<std::size_t>(Last) >= Curve.size())
    throw std::invalid_argument("decay integration: last point " + std::to_string(Last) +
                                " lies outside a curve of " + std::to_string(Curve.size()) +
                                " points");
  Correctable = true;
  MissingEnergy = 0;
  double Ratio = 0;  // per-bin decay of the tail
  double A = 0, B = 0;
  int H = 0;
  auto At = [&Curve](int i) -> float& { return Curve[static_cast<std::size_t>(i)]; };

  for (int i = Last - 1; i >= 0; --i) At(i) += At(i + 1);

  if (LongEnough) {
    // The tail is judged from the last quarter of the curve and the quarter before it.
    H = RoundInt(0.25 * Last);
    while (H > 0.04 * Last && Last < 2 * H) H /= 2;
    if (H > 0.04 * Last && H >= 10 * MinBlock) {
      A = At(Last - H);
      B = At(Last - 2 * H);
      if (A >= B || B == 0) {
        Correctable = false;
      } else {
        MissingEnergy = A * A / (B - A);
        // An estimate above the energy already in B is refused: A = 70 and B = 100 give 4900 / 30
        // = 163, so nothing is added.
        if (MissingEnergy > B) {
          Correctable = false;
          MissingEnergy = 0;
        }
        Ratio = std::pow(A / B, 1.0 / H);
      }
    } else {
      Correctable = false;
    }
  } else {
    Correctable = false;
  }

  if (NoisePerBin > 0 && NoiseScale > 0) {
    MissingEnergy = MissingEnergy * At(0) / (At(0) + static_cast<double>(Last) * NoisePerBin);
    const double Bins = (static_cast<double>(Last) + 1) * NoiseScale;
    const double AOverB = B > 0 ? A / B : 0;
    const double E = NoisePerBin - (1 - AOverB * H / Bins) * MissingEnergy / Bins;
    // The sum at j holds Last - j + 1 bins, so the steady part E comes off that many times: once
    // at Last, Last + 1 times at 0.
    for (int j = 0; j <= Last; ++j)
      At(j) = static_cast<float>(At(j) + MissingEnergy - E * (Last - j + 1));
  } else {
    for (int j = 0; j <= Last; ++j) At(j) = static_cast<float>(At(j) + MissingEnergy);
  }

  if (Correctable && Last < Count) {
    // Count is an index here and is itself filled, unlike in FindLevelCrossing, where it is a
    // number of points. With Ratio 0.9 and 10 missing, the next points are 9 and 8.1.
    const int End = std::min(Count, static_cast<int>(Curve.size()) - 1);
    for (int j = Last + 1; j <= End; ++j)
      At(j) = MissingEnergy > 0 ? static_cast<float>(std::pow(Ratio, j - Last) * MissingEnergy)
                                : 0.0f;
  }
}

void FindLevelCrossing(const TDynSignalArr& Curve, int StartIndex, int Count, float& Position,
                       float Drop) {
  Position = 0;
  Count = std::min(Count, static_cast<int>(Curve.size()));
  if (StartIndex < 0 || StartIndex >= Count) return;
  const float Target = Curve[static_cast<std::size_t>(StartIndex)] - Drop;
  // A decay curve does not rise, so the search may begin after the start point.
  for (int i = StartIndex + 1; i < Count; ++i) {
    const float Here = Curve[static_cast<std::size_t>(i)];
    if (Here < Target) {
      const float Before = Curve[static_cast<std::size_t>(i - 1)];
      // Linear between the two points: with the target at -5, levels of -4 at 10 and -6 at 11 give
      // 11 - 1 / 2 = 10.5. A step too small to divide by leaves 0.
      if (Before - Here > 1e-5f)
        Position = static_cast<float>(i) - (Target - Here) / (Before - Here);
      return;
    }
  }
}

void CalcDecayRegression(const TDynSignalArr& Curve, int StartIndex, int Count,
                         float& NonLinearity, float& T, float TimeStep, float Level1,
                         float Level2) {
  NonLinearity = NegInf;
  T = NegInf;
  float X1 = 0, X2 = 0;
  FindLevelCrossing(Curve, StartIndex, Count, X1, Level1);
  FindLevelCrossing(Curve, StartIndex, Count, X2, Level2);
  const int I1 = RoundInt(X1), I2 = RoundInt(X2);
  const int N = I2 - I1 + 1;
  // A second level that is never reached leaves X2 at 0, so N falls below 3 and both results stay
  // -infinity.
  if (N < 3) return;

  // Sums in double: in Single the variances of a few thousand points lose most of their digits
  // and the non-linearity of a straight decay would come out as noise.
  double St = 0, Stt = 0, Sy = 0, Syy = 0, Sty = 0;
  for (int j = I1; j <= I2; ++j) {
    const double t = static_cast<double>(TimeStep) * j;
    const double y = -static_cast<double>(Curve[static_cast<std::size_t>(j)]);
    St += t;
    Stt += t * t;
    Sy += y;
    Syy += y * y;
    Sty += t * y;
  }
  const double n = N;
  const double D = n * Sty - St * Sy;
  if (D == 0) return;
  // D over the bracket is the slope in dB per second, so a fall of 30 dB/s gives 60 / 30 = 2 s. A
  // rising curve makes the time negative and is refused.
  const double Time = (n * Stt - St * St) * 60 / D;
  if (Time < 0) return;
  const double VarT = Stt / n - St * St / (n * n);
  const double VarY = Syy / n - Sy * Sy / (n * n);
  const double Cov = Sty / n - St * Sy / (n * n);
  if (VarT * VarY <= 1e-5) return;
  // Rounding can lift r slightly above 1, which would make the non-linearity negative; r = 0.99
  // gives 19.9.
  const double R = std::min(Cov / std::sqrt(VarT * VarY), 1.0);
  if (R < 0.15) return;
  NonLinearity = static_cast<float>((1 - R * R) * 1000);
  T = static_cast<float>(Time);
}

}  // namespace telvo
