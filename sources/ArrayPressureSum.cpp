#include "sources/ArrayPressureSum.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace telvo {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr float PiF = static_cast<float>(Pi);  // the float just above pi
constexpr float TwoPiF = static_cast<float>(2 * Pi), InvTwoPiF = static_cast<float>(1 / (2 * Pi));
constexpr float HalfPiF = static_cast<float>(Pi / 2);
constexpr float Db10ToLog2 = 0.33219280948873623f;  // log2(10) / 10
constexpr float Db20ToLog2 = 0.16609640474436812f;  // log2(10) / 20
constexpr float Log2ToDb10 = 3.0102999566398120f;   // 10 / log2(10)

// 2^X; 0 below 2^-126, where a level is far below anything audible.
inline float SumPow2(float X) {
  const bool Under = X < -126.0f;
  X = Under ? -126.0f : (X > 127.0f ? 127.0f : X);
  const int32_t Whole = static_cast<int32_t>(X + std::copysign(0.5f, X));
  const float T = (X - static_cast<float>(Whole)) * 0.69314718055994531f;
  // Taylor's series to T^6 / 720: 1.2e-7 off at most.
  const float P =
      1 + T * (1 + T * (1.0f / 2 +
                        T * (1.0f / 6 + T * (1.0f / 24 + T * (1.0f / 120 + T * (1.0f / 720))))));
  return Under ? 0.0f : P * std::bit_cast<float>((Whole + 127) << 23);
}

// log2 X of a positive normal X.
inline float SumLog2(float X) {
  const int32_t Bits = std::bit_cast<int32_t>(X);
  float M = std::bit_cast<float>((Bits & 0x007FFFFF) | 0x3F800000);
  const bool Upper = M > 1.41421356f;
  M = Upper ? M * 0.5f : M;
  const int32_t Exponent = (Bits >> 23) - (Upper ? 126 : 127);
  const float T = (M - 1) / (M + 1), T2 = T * T;
  // ln M = 2 artanh T to T^7 / 7, |T| <= 0.1716: 3e-8 off at most.
  const float Ln = 2 * T * (1 + T2 * (1.0f / 3 + T2 * (1.0f / 5 + T2 * (1.0f / 7))));
  return static_cast<float>(Exponent) + Ln * 1.44269504088896341f;
}

// LevelBetween's rule: linear within 0.5 dB, by energy within 20 dB, else the louder one. The
// energies are taken relative to L1, so that no level underflows.
inline float SumLevelBetween(float W1, float W2, float L1, float L2) {
  const float D = L1 - L2, AbsD = std::fabs(D);
  const float Linear = W1 * L1 + W2 * L2;
  const float Energy = L1 + Log2ToDb10 * SumLog2(W1 + W2 * SumPow2(-D * Db10ToLog2));
  const float Louder = L1 < L2 ? L2 : L1;
  return AbsD < 0.5f ? Linear : (AbsD < 20 ? Energy : Louder);
}

// The amplitude 10^(L / 20) of that level without its logarithm: by energy it is
// 10^(L1 / 20) sqrt(W1 + W2 10^((L2 - L1) / 10)).
inline float SumAmplitudeBetween(float W1, float W2, float L1, float L2) {
  const float D = L1 - L2, AbsD = std::fabs(D);
  const bool ByEnergy = AbsD >= 0.5f && AbsD < 20;
  const float Linear = W1 * L1 + W2 * L2, Louder = L1 < L2 ? L2 : L1;
  const float Base = AbsD < 0.5f ? Linear : (ByEnergy ? L1 : Louder);
  const float Energy = W1 + W2 * SumPow2(-D * Db10ToLog2);
  return SumPow2(Base * Db20ToLog2) * std::sqrt(ByEnergy ? Energy : 1.0f);
}

// WrapAngleRadSingle: into +-pi.
inline float SumWrapAngle(float A) {
  const float Turns = A * InvTwoPiF;
  const float R = (Turns - static_cast<float>(static_cast<int32_t>(Turns))) * TwoPiF;
  return R + TwoPiF *
                 static_cast<float>(static_cast<int32_t>(R < -PiF) - static_cast<int32_t>(R > PiF));
}

// InterpolateAnglesRad's rule: the shorter way round, the result within +-pi. Kept step by step
// as it is: where two angles lie half a turn apart the rule jumps, and the way each angle is
// rounded decides. Its snapping of angles just past +-pi to +-pi is left out: the balloons hold
// angles within +-pi (their readers wrap them), as does every result here, so it changes
// nothing. A weight of exactly 1 needs no case of its own: the wrapped angle is the same.
inline float SumAngleBetween(float W1, float W2, float A1, float A2) {
  const float D = A1 - A2;
  const float C1 = A1 + TwoPiF * static_cast<float>(D <= -PiF);
  const float C2 = A2 + TwoPiF * static_cast<float>(D >= PiF);
  return SumWrapAngle(W1 * C1 + W2 * C2);
}

}  // namespace

void TransducerTurns(double Tau, const float* Freq, size_t From, size_t To, float* Turns) {
  if (From >= To) return;
  if (std::fabs(Tau) * Freq[To - 1] < 2e9) {
    for (size_t K = From; K < To; ++K) {
      const double X = Tau * Freq[K];
      Turns[K] = static_cast<float>(X - static_cast<double>(static_cast<int32_t>(X)));
    }
  } else {
    for (size_t K = From; K < To; ++K) {
      const double X = Tau * Freq[K];
      Turns[K] = static_cast<float>(X - std::trunc(X));
    }
  }
}

void AddTransducerPressure(const TPolarComplex* D00, const TPolarComplex* D01,
                           const TPolarComplex* D10, const TPolarComplex* D11, float Fa, float Fe,
                           float InvR, const float* __restrict Turns, float* __restrict Re,
                           float* __restrict Im, size_t From, size_t To) {
  const float Ga = 1 - Fa, Ge = 1 - Fe;
  for (size_t K = From; K < To; ++K) {
    const float L0 = SumLevelBetween(Ge, Fe, D00[K].Pressure, D01[K].Pressure);
    const float L1 = SumLevelBetween(Ge, Fe, D10[K].Pressure, D11[K].Pressure);
    const float P0 = SumAngleBetween(Ge, Fe, D00[K].Angle, D01[K].Angle);
    const float P1 = SumAngleBetween(Ge, Fe, D10[K].Angle, D11[K].Angle);
    const float Amplitude = SumAmplitudeBetween(Ga, Fa, L0, L1) * InvR;
    // The phase 2 pi (turns) - angle, in quarter turns Q and the rest within +-pi/4.
    const float Quarters = 4 * (Turns[K] - SumAngleBetween(Ga, Fa, P0, P1) * InvTwoPiF);
    const int32_t Q = static_cast<int32_t>(Quarters + std::copysign(0.5f, Quarters));
    const float S = (Quarters - static_cast<float>(Q)) * HalfPiF, S2 = S * S;
    // Taylor's series within +-pi/4 to S^7 and S^8: 3e-7 off at most.
    const float Sin = S * (1 + S2 * (-1.0f / 6 + S2 * (1.0f / 120 + S2 * (-1.0f / 5040))));
    const float Cos =
        1 + S2 * (-0.5f + S2 * (1.0f / 24 + S2 * (-1.0f / 720 + S2 * (1.0f / 40320))));
    // Turned by Q quarters: odd ones swap cosine and sine, the signs follow the quadrant.
    const float C = (Q & 1) != 0 ? Sin : Cos, Sn = (Q & 1) != 0 ? Cos : Sin;
    const uint32_t FlipC = static_cast<uint32_t>(((Q + 1) >> 1) & 1) << 31;
    const uint32_t FlipS = static_cast<uint32_t>((Q >> 1) & 1) << 31;
    Re[K] += Amplitude * std::bit_cast<float>(std::bit_cast<uint32_t>(C) ^ FlipC);
    Im[K] += Amplitude * std::bit_cast<float>(std::bit_cast<uint32_t>(Sn) ^ FlipS);
  }
}

}  // namespace telvo
