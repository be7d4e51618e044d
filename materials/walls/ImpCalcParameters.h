#pragma once
// What every layer model of the wall-construction calculator shares: the physical constants of
// air, the fine frequency grid (1/117 octave), the enumerations with their display names, the
// complex vector and matrix types and the averaging to 1/n-octave bands.

#include <Eigen/Core>

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace telvo {

using TComplex = std::complex<double>;
using TCplxVector = std::vector<TComplex>;
using TRealVector = std::vector<double>;
// A layer's transfer matrix: [p1; u1] = T * [p2; u2], front face first.
using TMatrix2 = Eigen::Matrix2cd;

inline constexpr double Rho0 = 1.204;           // density of air, kg/m3
inline constexpr double GammaP0 = 141855.0;     // 1.4 * 101325 Pa
inline constexpr double EtaAir = 1.8e-5;        // dynamic viscosity, Pa s
inline constexpr double Rho0Pr = 0.85484;       // rho0 * Prandtl number, for the thermal functions
inline constexpr double CpAir = 1007.0;         // J/(kg K)
inline constexpr double KappaAir = 0.025;       // W/(m K)
inline constexpr TComplex ImaginaryUnit{0.0, 1.0};

// sqrt(1.4 * 101325 / 1.204)
double AirSoundSpeedValue();
// rho0 * c0, the characteristic impedance of air that every stored impedance is normalised by.
double Z0Air();

enum TLayerType : int {
  ltMedium,
  ltPorous,
  ltPerforatedPlateJB,
  ltRectangleSlotPlate,
  ltStiffMembrane,
  ltAdvancedMembrane,
  ltPorousFacing,
  ltLongSlotPlate,
  ltSimplePerforated,
  ltPerforatedPlate,
  ltMembrane,
  ltPerforatedPlateMaa
};
inline constexpr int LayerTypeCount = 12;
enum TBacking : int { bRigid, bAir };
enum TMedium : int { mAir, mWater, mGeneric };

extern const std::array<const char*, LayerTypeCount> LayerTypeNames;
// The enumeration names, which are also the type keywords of the formula text.
extern const std::array<const char*, LayerTypeCount> LayerTypeKeywords;
extern const std::array<const char*, 2> BackingNames;
extern const std::array<int, 8> OctaveNominalFrequencies;
extern const std::array<int, 24> ThirdOctaveNominalFrequencies;
inline constexpr char FormulaMarker[] = "{Material Calculator. Do not edit manually!}";
inline constexpr char FormulaSeparator = ';';

// The calculation grid and the globals the layer models read. One object for the program: the
// grid is fixed, the incidence angle is chosen in the calculator window, and the band centres
// are those of the last band averaging.
struct TImpCalcParameters {
  int PointsPerBand = 39;
  int BandCount = 24;
  int FrequencyCount = 936;
  TRealVector FrequencyVector;   // f_k = 1000 * 2^(((k - 19)/39 - 13)/3)
  TRealVector WaveNumberVector;  // 2 pi f_k / c0
  double AirSoundSpeed = 0;
  double IncidenceAngleDeg = 0;
  double IncidenceAngleRad = 0;
  TRealVector OctaveCentreFrequencies;
  TRealVector ThirdOctaveCentreFrequencies;
  int OctaveBandCount = 0;

  TImpCalcParameters();
  void SetIncidenceAngleDeg(double Degrees);
};

// The program's grid (built on first use).
TImpCalcParameters& ImpCalcParameters();

// Averages Values over the 1/n-octave bands around 1000 Hz that Frequencies (ascending, same
// length) covers; BandCentres receives the nominal-exact centres 1000 * 2^(i/n).
void FractionalOctaveAverage(const TRealVector& Values, const TRealVector& Frequencies,
                             int BandsPerOctave, TRealVector& BandValues, TRealVector& BandCentres);

}  // namespace telvo
