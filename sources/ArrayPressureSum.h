#pragma once
// The inner loop of an array's coherent sum: one transducer's pressure added per sub-band. It is
// the near-field map's and the far-field balloon's hot path (per transducer and sub-band three
// level and three phase interpolations, a power, a sine and a cosine), so it is written in single
// precision without calls or branches, which the compiler vectorises; its file is compiled
// without floating-point traps and errno (the program uses neither) so that the selects need no
// branches and a square root is one instruction. The results follow the double-precision rules of
// GetInto and the sum within a few 1e-5 dB.

#include <cstddef>

namespace telvo {

// A level in dB (or a linear amplitude) and a phase in radians.
struct TPolarComplex {
  float Pressure = -999;
  float Angle = 0;
};

// The fraction of a turn of Tau F[K] for K in From .. To - 1 (whole turns go), in double
// precision before it is rounded to single: a phase of thousands of turns needs it.
void TransducerTurns(double Tau, const float* Freq, size_t From, size_t To, float* Turns);

// Adds to Re and Im, for K in From .. To - 1, the pressure of one transducer: its balloon's four
// grid points D00 (azimuth and elevation cell), D01 (next elevation), D10 (next azimuth) and D11
// interpolated by Fa and Fe as GetInto does, divided by the distance (InvR) and turned by
// 2 pi Turns[K] minus its phase.
void AddTransducerPressure(const TPolarComplex* D00, const TPolarComplex* D01,
                           const TPolarComplex* D10, const TPolarComplex* D11, float Fa, float Fe,
                           float InvR, const float* Turns, float* Re, float* Im, size_t From,
                           size_t To);

}  // namespace telvo
