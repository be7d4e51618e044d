#pragma once
// Analysis of the decay of a squared, band-filtered impulse response: where the decay sinks into
// the background noise (the truncation point) and how loud that noise is, from line fits to the
// levels of short time intervals refined in a fixed number of passes. Plain functions without
// state; every call is independent.

#include <span>

namespace telvo {

// The least-squares line Y = Intercept + Slope x X and the correlation coefficient R. One point
// gives slope 0 and R = 1. Raises Exception "LeastSquares() Error - Input X & Y arrays must be of
// the same length" or "LeastSquares() Error - X Values cannot all be the same".
void LeastSquaresLineFit(std::span<const double> X, std::span<const double> Y,
                         long double& Intercept, long double& Slope, long double& R);

// Values are the squared samples of one band (Band 0 broad band, 1..8 the octave bands 63 Hz to
// 8000 Hz), analysed from FirstIndex (the peak) to LastIndex. FloorLevel (dB) is the lowest level
// reported. False when the range is too short (four samples at least) or lies outside Values, or
// when the arithmetic failed; NoiseFloorOK is then false. On the paths that do not set them the
// outputs keep their values.
bool AnalyseDecayOfSquaredResponse(std::span<const float> Values, int FirstIndex, int LastIndex,
                                   int SampleRate, int Band, float FloorLevel,
                                   float DecaySlopeRatioInPercent, bool& DecayOK,
                                   bool& NoiseFloorOK, int& TruncationIndex, float& NoiseLevel);

// 10 log10 of the sum of Values[First..Last] (the range cut to Values; an empty sum gives minus
// infinity).
void BandLevelOfRange(std::span<const float> Values, int First, int Last, float& Level);

}  // namespace telvo
