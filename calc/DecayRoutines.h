#pragma once
// Decay measures of an octave-band energy histogram: the Dietsch echo criterion, the backward
// (Schroeder) integration with an estimate of the energy cut off by truncation, and the
// reverberation time by regression between two levels of a decay curve. Pure functions.

#include <vector>

namespace telvo {

// A signal or a curve: one Single a time bin.
using TDynSignalArr = std::vector<float>;

// The largest increase of the running centre time between successive 9-ms blocks later than
// 50 ms after the direct sound (blocks per block); -infinity when fewer than two blocks follow
// the direct sound. When DoCurve, Curve receives the increase per block from the direct sound on.
float CalcDietschEcho(const TDynSignalArr& Histogram, float& StepInSeconds, int& ArrayLength,
                      TDynSignalArr& Curve, bool DoCurve, float TimeStep, float DirectTime);

// Integrates Curve[0..Last] backwards in place and adds the energy estimated to be lost beyond
// Last. When the tail is correctable and Last < Count, the points after Last (up to Count, as
// far as Curve reaches) continue the decay. NoisePerBin and NoiseScale > 0 also take a steady
// noise floor out of the curve (measured responses). Throws std::invalid_argument when Last is
// negative or not inside Curve.
void BackwardIntegrateDecay(int Last, int Count, int MinBlock, TDynSignalArr& Curve,
                            bool LongEnough, float NoisePerBin, float NoiseScale,
                            bool& Correctable, double& MissingEnergy);

// The (interpolated) index at which Curve, in dB, first falls Drop below Curve[StartIndex];
// 0 when it never does within Count points.
void FindLevelCrossing(const TDynSignalArr& Curve, int StartIndex, int Count, float& Position,
                       float Drop);

// The reverberation time T (s) of a decay curve in dB by a least-squares line between the points
// where it has fallen by Level1 and by Level2 dB below Curve[StartIndex], and the non-linearity
// (1 - r^2) x 1000. Both are -infinity when the line cannot be fitted or the curve does not fall.
void CalcDecayRegression(const TDynSignalArr& Curve, int StartIndex, int Count,
                         float& NonLinearity, float& T, float TimeStep, float Level1,
                         float Level2);

}  // namespace telvo
