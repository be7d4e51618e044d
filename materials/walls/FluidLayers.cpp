/*
 * Turns the parameters of three layer models into a characteristic impedance and a propagation
 * constant per grid frequency, from which the base classes build the transfer matrix. A setter
 * stores its value, refills the vectors that depend on it and ends in SetLayerAngle (porous,
 * medium) or UpdateTransmissionMatrix (plate), so the vectors must be filled before that last
 * call. AngleTransmissionMatrix works out the refraction for a single angle from the same vectors
 * and leaves the stored angle and matrix alone.
 */
#include "materials/walls/FluidLayers.h"

#include <cmath>
#include <numbers>

namespace telvo {

using Kind = TLayerProperty::TKind;

// ---- TPorousLayer ----

TPorousLayer::TPorousLayer(const TCplxVector& AnInputAngle, double AResistivity, double AThickness,
                           std::string ALayerName)
    : TExtendedReactionLayer(AThickness, std::move(ALayerName), AnInputAngle),
      FResistivity(AResistivity) {
  FLayerType = ltPorous;
  MikiUpdate();
}

void TPorousLayer::SetResistivity(double Value) {
  FResistivity = Value;
  MikiUpdate();
}

// Power laws in X = f / resistivity give both vectors. For f = 1000 and a resistivity of 10000, X
// is 0.1, Xz about 4.285 and Xg about 4.150, so Zc / Z0 = 1.300 - 0.459j and Gamma = k0 (0.664 +
// 1.452j). The resistivity must be above 0.
void TPorousLayer::MikiUpdate() {
  const TImpCalcParameters& G = Grid();
  for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
    const double X = G.FrequencyVector[i] / FResistivity;
    const double Xz = std::pow(X, -0.632), Xg = std::pow(X, -0.618);
    const double k0 = G.WaveNumberVector[i];
    CharacteristicImpedance[i] = TComplex(1 + 0.07 * Xz, -0.107 * Xz);
    PropagationConstant[i] = TComplex(0.16 * k0 * Xg, k0 * (1 + 0.109 * Xg));
  }
  // Handing over the member itself is allowed: TakeInputAngle returns at once for it, and the
  // refraction is redone for the angle already held.
  SetLayerAngle(InputApparentAngle);
}

// Snell's law with the complex Gamma: s is the sine inside the layer, and its cosine goes straight
// to ObliqueMatrix.
TMatrix2 TPorousLayer::AngleTransmissionMatrix(TComplex AnApparentAngle, int i) const {
  const TComplex s =
      ImaginaryUnit * Grid().WaveNumberVector[i] * std::sin(AnApparentAngle) / PropagationConstant[i];
  return ObliqueMatrix(std::cos(std::asin(s)), i);
}

std::unique_ptr<TLayer> TPorousLayer::Copy() const {
  return Finish(std::make_unique<TPorousLayer>(InputApparentAngle, FResistivity, FThickness, FName));
}

// The lambdas capture this, so the list is usable only while the layer lives.
std::vector<TLayerProperty> TPorousLayer::Properties() {
  return {{"Resistivity", Kind::Float, 0, [this] { return FResistivity; },
           [this](double v) { SetResistivity(v); }}};
}

// ---- TMediumLayer ----

TMediumLayer::TMediumLayer(const TCplxVector& AnInputAngle, double ADensity, double ASpeedOfSound,
                           TMedium AMediumType, double AThickness, std::string ALayerName)
    : TExtendedReactionLayer(AThickness, std::move(ALayerName), AnInputAngle),
      FDensity(ADensity),
      FSpeedOfSound(ASpeedOfSound),
      FMediumType(AMediumType) {
  FLayerType = ltMedium;
  kMedium.assign(MatrixTerm11.size(), 0.0);
  // SetDensity still finds the propagation constant at zero, so the matrix first becomes
  // meaningful after SetSpeedOfSound. SetMediumType comes last because air and water replace both
  // values.
  SetDensity(ADensity);
  SetSpeedOfSound(ASpeedOfSound);
  SetMediumType(AMediumType);
}

void TMediumLayer::SetDensity(double Value) {
  FDensity = Value;
  // Normalised by the impedance of air: water gives 997 * 1480 / 413.27, about 3570, and air gives
  // 1.
  const TComplex Zc = Value * FSpeedOfSound / (Rho0 * Grid().AirSoundSpeed);
  CharacteristicImpedance.assign(MatrixTerm11.size(), Zc);
  SetLayerAngle(InputApparentAngle);
}

// The speed enters both the wave number and the impedance, so both vectors are refilled before the
// refraction is recomputed.
void TMediumLayer::SetSpeedOfSound(double Value) {
  FSpeedOfSound = Value;
  const TImpCalcParameters& G = Grid();
  for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
    kMedium[i] = 2 * std::numbers::pi * G.FrequencyVector[i] / Value;
    PropagationConstant[i] = ImaginaryUnit * kMedium[i];
  }
  CharacteristicImpedance.assign(MatrixTerm11.size(), FDensity * Value / (Rho0 * G.AirSoundSpeed));
  SetLayerAngle(InputApparentAngle);
}

void TMediumLayer::SetMediumType(TMedium Value) {
  FMediumType = Value;
  if (Value == mAir) {
    SetDensity(Rho0);
    SetSpeedOfSound(Grid().AirSoundSpeed);
  } else if (Value == mWater) {
    SetDensity(997);
    SetSpeedOfSound(1480);
  }
}

// In water at 30 degrees SinM is 0.5 * 1480 / 343.25 = 2.156, and the root becomes imaginary,
// about 1.91j. Its sign does not matter, because the terms of ObliqueMatrix are even in the
// cosine.
TMatrix2 TMediumLayer::AngleTransmissionMatrix(TComplex AnApparentAngle, int i) const {
  const TComplex SinM = std::sin(AnApparentAngle) * FSpeedOfSound / Grid().AirSoundSpeed;
  // Grazing inside the medium: the matrix of the limit, cos = 0.
  if (SinM == 1.0 || SinM == -1.0) return ObliqueMatrix(0.0, i);
  return ObliqueMatrix(std::sqrt(1.0 - SinM * SinM), i);
}

std::unique_ptr<TLayer> TMediumLayer::Copy() const {
  return Finish(std::make_unique<TMediumLayer>(InputApparentAngle, FDensity, FSpeedOfSound,
                                               FMediumType, FThickness, FName));
}

// The MediumType setter truncates its number to an ordinal, so 1.9 selects mWater.
std::vector<TLayerProperty> TMediumLayer::Properties() {
  return {{"Density", Kind::Float, 0, [this] { return FDensity; }, [this](double v) { SetDensity(v); }},
          {"SpeedOfSound", Kind::Float, 0, [this] { return FSpeedOfSound; },
           [this](double v) { SetSpeedOfSound(v); }},
          {"MediumType", Kind::Enum, 3, [this] { return static_cast<double>(FMediumType); },
           [this](double v) { SetMediumType(static_cast<TMedium>(static_cast<int>(v))); }}};
}

// ---- TPerforatedPlateJB ----

TPerforatedPlateJB::TPerforatedPlateJB(double ADiameter, double APerforationRatio, double AThickness,
                                       std::string ALayerName)
    : TFluidLayer(AThickness, std::move(ALayerName)),
      FDiameter(ADiameter),
      FPerforationRatio(APerforationRatio) {
  FLayerType = ltPerforatedPlateJB;
  HoleRadius = ADiameter / 2;
  ComplexDensity.assign(MatrixTerm11.size(), 0.0);
  Compressibility.assign(MatrixTerm11.size(), 0.0);
  Update();
}

void TPerforatedPlateJB::SetDiameter(double Value) {
  FDiameter = Value;
  // Update reads HoleRadius and not FDiameter, so the radius has to follow first.
  HoleRadius = Value / 2;
  Update();
}

void TPerforatedPlateJB::SetPerforationRatio(double Value) {
  // Written as a negated test so that NaN is refused too; the old ratio and matrix then stay.
  if (!(Value > 0 && Value < 1)) return;
  FPerforationRatio = Value;
  Update();
}

// Overridden because the tortuosity, and with it both fluid vectors, depends on the thickness.
void TPerforatedPlateJB::SetThickness(double Value) {
  FThickness = Value;
  Update();
}

void TPerforatedPlateJB::Update() {
  const double r = HoleRadius, phi = FPerforationRatio, d = FThickness;
  // Hole diameter over hole spacing for a square pattern. For phi = 0.1, xi is 0.357 and the end
  // correction 0.507 r; with r = 1 mm and d = 10 mm the tortuosity is 1.101.
  const double xi = 2 * std::sqrt(phi / std::numbers::pi);
  EndCorrection = (1 - 1.13 * xi - 0.09 * xi * xi + 0.27 * xi * xi * xi) * 8 * r / (3 * std::numbers::pi);
  Tortuosity = 1 + 2 * EndCorrection / d;
  const double alpha = Tortuosity;
  // The constant equals 8 * EtaAir but is written out, so it does not follow a change of EtaAir.
  const double sigma = 1.44e-4 / (phi * r * r);
  const double Z0 = Z0Air();
  const TRealVector& f = Grid().FrequencyVector;
  for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
    const double omega = 2 * std::numbers::pi * f[i];
    const double srp = sigma * r * phi;
    const TComplex G =
        std::sqrt(1.0 + ImaginaryUnit * 4.0 * alpha * alpha * EtaAir * Rho0 * omega / (srp * srp));
    ComplexDensity[i] = Rho0 * alpha * (1.0 - ImaginaryUnit * sigma * phi * G / (omega * Rho0 * alpha));
    const TComplex H = std::sqrt(1.0 + ImaginaryUnit * r * r * CpAir * Rho0 * omega / (16 * KappaAir));
    // Runs from 1.4 / GammaP0 (isothermal) at low frequency to 1 / GammaP0 (adiabatic) at high
    // frequency, where the fraction tends to 0.4.
    Compressibility[i] =
        (1.4 - 0.4 / (1.0 - ImaginaryUnit * 8.0 * KappaAir * H / (r * r * CpAir * Rho0 * omega))) / GammaP0;
    // Dividing by phi turns the impedance inside a hole into that of the whole plate area.
    CharacteristicImpedance[i] = std::sqrt(ComplexDensity[i] / Compressibility[i]) / (phi * Z0);
    PropagationConstant[i] = ImaginaryUnit * omega * std::sqrt(ComplexDensity[i] * Compressibility[i]);
  }
  UpdateTransmissionMatrix();
}

std::unique_ptr<TLayer> TPerforatedPlateJB::Copy() const {
  return Finish(std::make_unique<TPerforatedPlateJB>(FDiameter, FPerforationRatio, FThickness, FName));
}

std::vector<TLayerProperty> TPerforatedPlateJB::Properties() {
  return {{"Diameter", Kind::Float, 0, [this] { return FDiameter; }, [this](double v) { SetDiameter(v); }},
          {"PerforationRatio", Kind::Float, 0, [this] { return FPerforationRatio; },
           [this](double v) { SetPerforationRatio(v); }}};
}

}  // namespace telvo
