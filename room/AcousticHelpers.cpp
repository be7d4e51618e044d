#include "room/AcousticHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/MathHelpers.h"
#include "platform/TextCodec.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"
#include "setup/ProgramSetup.h"

namespace telvo {

// The weighting tables of the room data record live here, beside the code that fills them, so
// that they are ready before any other code runs wherever they are used.
TFreqArr AWeightingTable{};
TFreqArr CWeightingTable{};
TFreqArr AWeightingFactors{};

namespace {
const bool WeightingTablesReady = [] {
  InitWeightingTables();
  return true;
}();
}  // namespace

namespace {

// The single-precision value of 1/sqrt(2) that places the lower band edges.
constexpr float LowerEdgeFactor = 0.70710677f;

constexpr int32_t FailedLateRays = 1000;
constexpr int32_t MaxInteger = std::numeric_limits<int32_t>::max();

// The user's length unit in metres. A set-up with a unit that is not a positive number (a custom
// unit typed as 0, say) would make every conversion divide by zero; such a set-up counts as metres.
double UnitSize() {
  const double Size = SetupParameters.DimmensionUnitSize;
  return std::isfinite(Size) && Size > 0 ? Size : 1.0;
}

// One colour channel from the weighted sum of coefficients; kept within one byte so that a
// coefficient outside 0..1 (measured data above 1 happens) saturates instead of wrapping round.
uint32_t ColorChannel(double WeightedSum) {
  double Value = 255.0 * (1.0 - 0.375 * WeightedSum);
  if (!(Value >= 0.0)) Value = 0.0;  // also NaN
  if (Value > 255.0) Value = 255.0;
  return static_cast<uint32_t>(std::nearbyint(Value));
}

std::string UnitName(const char16_t (&Name)[21]) {
  const auto End = std::find(std::begin(Name), std::end(Name), u'\0');
  return platform::Utf16ToUtf8(std::u16string(std::begin(Name), End));
}

}  // namespace

float AWeighting(float Frequency) {
  const double f = Frequency;
  const double f2 = f * f;
  const double f4 = f2 * f2;
  const double High = f2 + 148699001.4084;  // 12194.22^2
  const double Low = f2 + 424.318677406009;  // 20.598997^2
  return static_cast<float>(
      10.0 * std::log10(1.562339 * f4 / ((f2 + 11589.0930520225) * (f2 + 544440.67046057289997))) +
      10.0 * std::log10(2.242881e16 * f4 / (Low * Low * High * High)));
}

float CWeighting(float Frequency) {
  const double f2 = static_cast<double>(Frequency) * Frequency;
  return static_cast<float>(20.0 * std::log10(f2 * 1.4884e8 / ((f2 + 424.36) * (f2 + 1.4884e8))) +
                            0.06);
}

// Runs during static initialisation (from the room-model unit): it may only use constants.
void InitWeightingTables() {
  for (int Band = 1; Band <= 8; ++Band) {
    const auto Frequency = static_cast<float>(OctaveBandFrequencies[Band]);
    AWeightingTable[Band] = AWeighting(Frequency);
    CWeightingTable[Band] = CWeighting(Frequency);
    AWeightingFactors[Band] = std::pow(10.0, AWeightingTable[Band] / 10.0);
  }
}

double AWeightedLevelSum(const TFreqArr& Levels, int32_t FirstBand, int32_t LastBand) {
  double Sum = 0;
  for (int32_t Band = std::max(FirstBand, 1); Band <= std::min(LastBand, 8); ++Band)
    Sum += std::pow(10.0, (Levels[Band] + AWeightingTable[Band]) / 10.0);
  return 10.0 * Log10OrFloor(Sum);
}

int32_t FrequencyToBand(double Frequency) {
  // The product of a band frequency and the Single factor is exact in double.
  for (int32_t Band = 8; Band >= 2; --Band)
    if (static_cast<double>(OctaveBandFrequencies[Band]) * static_cast<double>(LowerEdgeFactor) <=
        Frequency)
      return Band;
  return 1;
}

TColor AbsorptionToColor(const TSFreqArr& Absorption) {
  const auto a = [&](int Band) { return static_cast<double>(Absorption[Band]); };
  const double Third = 1.0 / 3.0;
  const uint32_t Red = ColorChannel(a(1) + a(2) + 2.0 * Third * a(3));
  const uint32_t Green = ColorChannel(Third * a(3) + a(4) + a(5) + Third * a(6));
  const uint32_t Blue = ColorChannel(2.0 * Third * a(6) + a(7) + a(8));
  return Red | (Green << 8) | (Blue << 16);
}

double AirAttenuation(double TemperatureC, double RelativeHumidity, float Frequency) {
  const double T = TemperatureC + 273.15;
  const double Tau = T / 293.15;
  const double Log10SaturationRatio =
      8.422 - 10.06 / Tau - 5.023 * std::log10(Tau) + 23.0 * std::pow(10.0, -1301.586 / T);
  const double h = RelativeHumidity * std::pow(10.0, Log10SaturationRatio);
  const double FrO = 24.0 + 40400.0 * h * (0.02 + h) / (0.391 + h);
  const double FrN =
      std::pow(Tau, -0.5) * (9.0 + 280.0 * h * std::exp(-4.17 * (std::cbrt(1.0 / Tau) - 1.0)));
  const double Classical = 1.84e-11 * std::sqrt(Tau);
  const double Relaxation = std::pow(Tau, -2.5);
  const double OxygenTerm = 0.01275 * std::exp(-2239.1 / T);
  const double NitrogenTerm = 0.1068 * std::exp(-3352.0 / T);

  // Mean over the centres of 24 equal parts of the octave.
  const double Lowest = Frequency / std::numbers::sqrt2 * std::exp2(1.0 / 48.0);
  double Sum = 0;
  for (int k = 0; k < 24; ++k) {
    const double f = Lowest * std::exp2(k / 24.0);
    const double f2 = f * f;
    const double Molecular = OxygenTerm / (FrO + f2 / FrO) + NitrogenTerm / (FrN + f2 / FrN);
    Sum += -0.8686 * f2 * (Classical + Relaxation * Molecular);
  }
  return Sum / 24.0;
}

void UpdateSoundSpeedAndAirAbsorption() {
  if (RoomData == nullptr || RoomSetup == nullptr) return;
  TRoomData& Room = *RoomData;
  const TRoomSetupRecord& Setup = *RoomSetup;

  const double T = static_cast<double>(Setup.Temperature) + 273.15;
  Room.SpeedOfSound = 343.2 * std::sqrt(T / 293.15);
  Room.InverseSpeedOfSound = 1.0 / Room.SpeedOfSound;
  Room.HistogramSlotsPerSecond = 1000.0f / Setup.ImpulseResponseResolution;
  for (int Band = 1; Band <= 8; ++Band)
    Room.AirAttenuation[Band] =
        Setup.DisableAirAbsorption
            ? 0.0f
            : static_cast<float>(AirAttenuation(Setup.Temperature, Setup.RelativeHumidity,
                                                static_cast<float>(OctaveBandFrequencies[Band])));
}

int32_t SuggestedNumberOfLateRays() {
  if (RoomData == nullptr) return FailedLateRays;
  const TRoomData& Room = *RoomData;
  const int64_t Walls = static_cast<int64_t>(Room.LastWallIndex) + 1;
  if (Walls <= 0) return FailedLateRays;
  const double Diagonal = Room.RoomDiagonal;
  const double MeanShare =
      0.8 * static_cast<double>(Room.TotalWallArea) / static_cast<double>(Walls);
  const double PerRay = std::max(static_cast<double>(Room.SmallestWallArea), MeanShare);
  const double Rays = std::nearbyint(std::numbers::pi * Diagonal * Diagonal / PerRay);
  if (!std::isfinite(Rays)) return FailedLateRays;
  if (Rays >= MaxInteger) return MaxInteger;
  return std::max(FailedLateRays, static_cast<int32_t>(std::max(Rays, 0.0)));
}

int32_t SuggestedNumberOfEarlyRays(int32_t TransitionOrder) {
  if (TransitionOrder <= 0) return 0;
  const float Doubling = std::ldexp(1.0f, TransitionOrder - 1);  // held as Single
  const double Rays =
      2.0 * std::nearbyint(2.0 * SuggestedNumberOfLateRays() * static_cast<double>(Doubling));
  // The largest even Integer: a high order must not wrap round to a negative count.
  constexpr double MaxEven = MaxInteger - 1;
  return Rays >= MaxEven ? static_cast<int32_t>(MaxEven) : static_cast<int32_t>(Rays);
}

int32_t DimensionDecimals() {
  return static_cast<int32_t>(std::floor(std::log10(UnitSize() + 1e-10))) + 3;
}

double UserUnitToMetres(double x) { return x * UnitSize(); }

double UserLengthToMetres(double x) { return UserUnitToMetres(x); }

double RoundToUserUnits(double x) {
  const int32_t Decimals = DimensionDecimals();
  const double Scaled = x / UnitSize();
  // Dividing by the exact power of ten (rather than multiplying by an inexact 10^-D) gives the
  // double nearest to the rounded decimal, the same value a shown text such as 123.5 reads back
  // as, so that an unchanged shown value compares equal.
  if (Decimals >= 0) {
    const double Power = std::pow(10.0, Decimals);
    return std::nearbyint(Scaled * Power) / Power;
  }
  const double Power = std::pow(10.0, -Decimals);
  return std::nearbyint(Scaled / Power) * Power;
}

double UserUnitMagnitude(double x) {
  // The magnitude of a negative length is that of its size; a zero length has none.
  const double Value = std::fabs(RoundToUserUnits(x));
  if (!(Value > 0)) return 0.0;
  return std::pow(10.0, std::floor(std::log10(Value)));
}

bool UserValueDiffers(double Metres, double Shown) { return RoundToUserUnits(Metres) != Shown; }

bool AcceptUserLength(double& Metres, double Shown) {
  if (!UserValueDiffers(Metres, Shown)) return false;
  Metres = UserUnitToMetres(Shown);
  return true;
}

bool AcceptUserLengthS(float& Metres, double Shown) {
  if (!UserValueDiffers(Metres, Shown)) return false;
  Metres = static_cast<float>(UserUnitToMetres(Shown));
  return true;
}

std::string GetLongDimensionUnitName() { return UnitName(SetupParameters.LongDimensionUnitName); }

std::string GetShortDimensionUnitName() { return UnitName(SetupParameters.ShortDimensionUnitName); }

}  // namespace telvo
