/*
 * Builds the frequency grid that the layer models share and averages spectra on it into bands. The
 * grid object is created by the first call of ImpCalcParameters, and its frequencies and wave
 * numbers are computed once, in the constructor. The name tables are indexed by the enumerations,
 * so their order has to follow the enumerators.
 */
#include "materials/walls/ImpCalcParameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvo {

// Indexed by TLayerType; TLayer::SetAutoName takes the display name from here.
const std::array<const char*, LayerTypeCount> LayerTypeNames = {
    "Fluid Layer",         "Porous Layer",     "Perforated Plate",        "Rectangle Slot Plate",
    "Membrane",            "Membrane_INFINITE", "Porous Facing",          "Long Slot Plate",
    "Simple Perforated Panel", "Perforated Plate_TM", "Simple Membrane", "Perforated Plate_Maa"};

const std::array<const char*, LayerTypeCount> LayerTypeKeywords = {
    "ltMedium",         "ltPorous",           "ltPerforatedPlateJB", "ltRectangleSlotPlate",
    "ltStiffMembrane",  "ltAdvancedMembrane", "ltPorousFacing",      "ltLongSlotPlate",
    "ltSimplePerforated", "ltPerforatedPlate", "ltMembrane",         "ltPerforatedPlateMaa"};

const std::array<const char*, 2> BackingNames = {"Rigid backing", "Air"};
const std::array<int, 8> OctaveNominalFrequencies = {63, 125, 250, 500, 1000, 2000, 4000, 8000};
const std::array<int, 24> ThirdOctaveNominalFrequencies = {
    50,  63,  80,   100,  125,  160,  200,  250,  315,  400,  500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000};

double AirSoundSpeedValue() { return std::sqrt(1.4 * 101325.0 / 1.204); }

double Z0Air() { return Rho0 * AirSoundSpeedValue(); }

TImpCalcParameters::TImpCalcParameters() {
  FrequencyCount = PointsPerBand * BandCount;
  AirSoundSpeed = AirSoundSpeedValue();
  FrequencyVector.resize(FrequencyCount);
  WaveNumberVector.resize(FrequencyCount);
  // With an odd number of points per band the middle one falls on the band centre: k = 19 gives x
  // = 0 and 49.6 Hz, k = 526 gives exactly 1000 Hz. The grid runs from about 44.3 Hz to 11.28 kHz.
  const int Half = PointsPerBand / 2;
  for (int k = 0; k < FrequencyCount; ++k) {
    const double x = -static_cast<double>(Half) / PointsPerBand + static_cast<double>(k) / PointsPerBand;
    FrequencyVector[k] = 1000.0 * std::pow(2.0, (x - 13.0) / 3.0);
    WaveNumberVector[k] = 2 * std::numbers::pi * FrequencyVector[k] / AirSoundSpeed;
  }
}

void TImpCalcParameters::SetIncidenceAngleDeg(double Degrees) {
  IncidenceAngleDeg = Degrees;
  IncidenceAngleRad = Degrees * std::numbers::pi / 180.0;
}

// Callers get a reference to the one shared object, so a change to it is seen by all of them.
TImpCalcParameters& ImpCalcParameters() {
  static TImpCalcParameters Grid;
  return Grid;
}

// Plain arithmetic mean per band. The outputs are cleared first and must not be the input vectors.
// Both stay empty for unusable input or when no band centre fits.
void FractionalOctaveAverage(const TRealVector& Values, const TRealVector& Frequencies,
                             int BandsPerOctave, TRealVector& BandValues, TRealVector& BandCentres) {
  BandValues.clear();
  BandCentres.clear();
  if (Frequencies.empty() || Values.size() != Frequencies.size() || BandsPerOctave < 1) return;
  const double n = BandsPerOctave;
  const auto [MinIt, MaxIt] = std::minmax_element(Frequencies.begin(), Frequencies.end());
  // Bands below and above 1000 Hz whose centres lie within the data. The full grid with n = 3
  // gives m = 13, w = 10 and 24 bands; with n = 1 it gives 4, 3 and 8.
  const int m = static_cast<int>(std::floor(n * std::log2(1000.0 / *MinIt)));
  const int w = static_cast<int>(std::floor(n * std::log2(*MaxIt / 1000.0)));
  const int N = m + w + 1;
  if (N < 1) return;
  BandCentres.resize(N);
  for (int i = 0; i < N; ++i) BandCentres[i] = 1000.0 * std::pow(2.0, (i - m) / n);
  std::vector<double> Edges(N + 1);
  // Inner edges are the geometric means of neighbouring centres; the outer two are extrapolated by
  // one band width.
  for (int i = 1; i < N; ++i) Edges[i] = std::sqrt(BandCentres[i - 1] * BandCentres[i]);
  if (N > 1) {
    Edges[0] = Edges[1] * std::pow(2.0, -1.0 / n);
    Edges[N] = Edges[N - 1] * std::pow(2.0, 1.0 / n);
  } else {  // one band: its edges lie half a band either side of the centre
    Edges[0] = BandCentres[0] * std::pow(2.0, -0.5 / n);
    Edges[1] = BandCentres[0] * std::pow(2.0, 0.5 / n);
  }
  // Neighbouring bands share a Start value, so a point on an edge belongs to the upper band and
  // none is counted twice. On the full grid a third-octave band holds 39 points.
  std::vector<std::size_t> Start(N + 1);
  for (int i = 0; i <= N; ++i)
    Start[i] = static_cast<std::size_t>(
        std::lower_bound(Frequencies.begin(), Frequencies.end(), Edges[i]) - Frequencies.begin());
  BandValues.resize(N);
  for (int i = 0; i < N; ++i) {
    double Sum = 0;
    for (std::size_t k = Start[i]; k < Start[i + 1]; ++k) Sum += Values[k];
    const std::size_t Count = Start[i + 1] - Start[i];
    // A band without points yields NaN, which cannot be mistaken for a mean of 0.
    BandValues[i] = Count > 0 ? Sum / static_cast<double>(Count) : std::nan("");
  }
}

}  // namespace telvo
