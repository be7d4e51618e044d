#pragma once
// Level and angle arithmetic in dB and radians, small numeric helpers and the choice of "nice"
// axis steps for charts. All of them are pure functions.

#include <cstdint>
#include <span>

#include "core/Records.h"

namespace telvo {

// 10^(dB/10), energy from a level.
double DBToEnergy(double dB);
long double DBToEnergyExt(long double dB);
// 10^(dB/20), amplitude from a level.
double DBToAmplitude(double dB);

// log10 X, or -999 when X <= 0, so that a silent band still gives a (very low) level.
double Log10OrFloor(double X);
long double Log10OrFloorExt(long double X);

// Base^Exponent; 0 where the power has no finite value (0 to a negative power, a negative base
// to a fractional power, overflow).
long double SafePower(long double Base, long double Exponent);
double SafePowerDouble(double Base, double Exponent);

// X rounded to Digits decimals (negative Digits round to tens, hundreds, ...), ties to even.
long double RoundToDigits(int Digits, long double X);

// 1 for X >= 0, else -1.
int SignOfSingle(float X);

double Length2D(const TDPt2D& P);

// True when the first Count bytes of A and B are equal (the 16-byte kind tags of the files).
bool SameBytes(const void* A, const void* B, uint16_t Count);

// Angles brought into [-180, 180) degrees and [-pi, pi) radians.
double WrapAngleDeg(double A);
double WrapAngleRad(double A);
// The single-precision form: within [-pi, pi].
float WrapAngleRadSingle(float A);

// X - Y * trunc(X / Y): the remainder of X divided by Y, with the sign of X.
float FModSingle(float Y, float X);

// The level between L1 and L2 (dB) with weights W1 and W2: linear for nearly equal levels,
// by energy for levels less than 20 dB apart, else the louder one.
float InterpolateLevelsDB(float W1, float W2, float L1, float L2);
// The angle between A1 and A2 (radians) with weights W1 and W2, along the shorter arc.
float InterpolateAnglesRad(float W1, float W2, float A1, float A2);

// Copies the N + 1 values Src[0..N] into Sorted and sorts them ascending (stable), and sets
// Ranks[i] to the position in Sorted that Src[i] went to. Every span must hold N + 1 values.
void SortSinglesWithRanks(std::span<const float> Src, int N, std::span<float> Sorted,
                          std::span<int> Ranks);

// Chooses a round tick step for an axis from Min to Max with about Divisions steps, and widens
// Min and Max to whole steps (Min one step below the first tick). An empty or reversed range is
// first made a small range around its value, so Step is always positive for finite input.
void NiceAxisRange(float& Min, float& Max, float& Step, int Divisions);
// The step that NiceAxisRange chooses for 20 divisions.
float NiceAxisStep(float Min, float Max);

}  // namespace telvo
