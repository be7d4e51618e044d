#pragma once
// Small acoustic routines shared by the calculation, result and dialog code: frequency weighting,
// frequency-to-band mapping, speed of sound and air attenuation, suggested ray counts, material
// colours and the conversion of lengths between metres and the user's length unit.
//
// The routines that depend on the room read the globals RoomData, RoomSetup and SetupParameters.

#include <cstdint>
#include <string>

#include "core/Records.h"

namespace telvo {

// A- and C-weighting in dB of a frequency in Hz (IEC 61672-1 curves).
float AWeighting(float Frequency);
float CWeighting(float Frequency);

// Fills AWeightingTable, CWeightingTable and AWeightingFactors for bands 1..8 from the nominal
// band frequencies (63 .. 8000 Hz).
void InitWeightingTables();

// The A-weighted total in dB of the band levels FirstBand..LastBand (1..8); -9990 for an empty
// range. Bands outside 1..8 are left out.
double AWeightedLevelSum(const TFreqArr& Levels, int32_t FirstBand, int32_t LastBand);

// The calculation band (1..8) of a frequency: the highest band whose lower edge (nominal centre
// divided by the square root of 2) is at or below the frequency; 1 below the edge of band 2.
int32_t FrequencyToBand(double Frequency);

// A colour summarising a material's absorption coefficients: red from the low bands, green from
// the middle, blue from the high; white for a fully reflecting and black for a fully absorbing
// material.
TColor AbsorptionToColor(const TSFreqArr& Absorption);

// The air attenuation of an octave band (ISO 9613-1 at the reference pressure, averaged over the
// band), as a negative number A per metre: 10^(A * d) is the energy left after d metres.
double AirAttenuation(double TemperatureC, double RelativeHumidity, float Frequency);

// Sets the speed of sound, histogram slots and per-band air attenuation of RoomData from
// RoomSetup. Does nothing while either is missing.
void UpdateSoundSpeedAndAirAbsorption();

// Ray counts that the room set-up dialog suggests for the room in RoomData.
int32_t SuggestedNumberOfLateRays();
int32_t SuggestedNumberOfEarlyRays(int32_t TransitionOrder);

// Lengths in the user's unit (SetupParameters.DimmensionUnitSize metres per unit).
int32_t DimensionDecimals();
double UserUnitToMetres(double x);
double UserLengthToMetres(double x);
double RoundToUserUnits(double x);
double UserUnitMagnitude(double x);
bool UserValueDiffers(double Metres, double Shown);
// Writes the shown value back (in metres) only when it differs from the stored length as shown,
// so that an unchanged value keeps its full precision. True when Metres was changed.
bool AcceptUserLength(double& Metres, double Shown);
bool AcceptUserLengthS(float& Metres, double Shown);

std::string GetLongDimensionUnitName();
std::string GetShortDimensionUnitName();

}  // namespace telvo
