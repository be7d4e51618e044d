/*
 * Computes the acoustic transmission matrix of plates with round holes or rectangular slots at
 * each frequency of the shared grid. A change of the openings first refreshes the open-area ratio,
 * the complex density and compressibility of the air in them and the end correction.
 * FluidParameters then turns these into characteristic impedance and propagation constant, and
 * UpdateTransmissionMatrix builds the matrix from them and adds the mass of the moving air at the
 * faces. The order matters, since each step reads the member fields the previous one left behind.
 */
#include "materials/walls/PlateLayers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "materials/walls/ComplexBessel.h"

namespace telvo {

using Kind = TLayerProperty::TKind;
constexpr double Pi = std::numbers::pi;

namespace {

// Lattice weights: none at the origin, half on the axes.
double LatticeWeight(int i, int j) {
  if (i == 0 && j == 0) return 0;
  return (i == 0 || j == 0) ? 0.5 : 1.0;
}

// The limit at 0 is needed because the slot sum passes index 0 along each axis.
double Sinc(double x) { return x == 0 ? 1.0 : std::sin(x) / x; }

}  // namespace

// Tends to 0 for narrow tubes or low frequencies, where friction dominates, and to 1 for wide
// tubes or high ones. The product kr must not be 0, as it is a divisor.
TComplex CircularTubeFunction(double RhoPrime, double f, double r) {
  const TComplex k = std::sqrt(-ImaginaryUnit * 2.0 * Pi * f * RhoPrime / EtaAir);
  const TComplex kr = k * r;
  return 1.0 - 2.0 * BesselJ1OverJ0(kr) / kr;
}

TComplex RectangleFunction(double RhoPrime, double f, double L, double w) {
  const TComplex nu = ImaginaryUnit * 2.0 * Pi * f * RhoPrime / EtaAir;
  TComplex Sum = 0;
  for (int k = 0; k < 10; ++k) {
    const double a = (2 * k + 1) * Pi / L;
    for (int m = 0; m < 10; ++m) {
      const double b = (2 * m + 1) * Pi / w;
      Sum += 1.0 / (a * a * b * b * (a * a + b * b + nu));
    }
  }
  // The factor scales the full series to tend to 1 at high frequency: there nu cancels, and the
  // sums of 1/a² and 1/b² tend to L²/8 and w²/8, whose product is L²w²/64.
  return 64.0 * nu / (L * L * w * w) * Sum;
}

// ---- TPlateLayer ----

TPlateLayer::TPlateLayer(double AThickness, std::string ALayerName)
    : TFluidLayer(AThickness, std::move(ALayerName)) {
  // Only sized here; the derived constructors fill them before FluidParameters divides by the
  // compressibility.
  ComplexDensity.assign(MatrixTerm11.size(), 0.0);
  Compressibility.assign(MatrixTerm11.size(), 0.0);
  AirLayerImpedance.assign(MatrixTerm11.size(), 0.0);
}

// Needs PerforationRatio and both openings' vectors up to date and nonzero. Dividing by the ratio
// refers the impedance to the whole plate face, because the mean velocity there is that fraction
// of the velocity in the openings.
void TPlateLayer::FluidParameters() {
  const double Z0 = Z0Air();
  const TRealVector& f = Grid().FrequencyVector;
  for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
    const double omega = 2 * Pi * f[i];
    CharacteristicImpedance[i] = std::sqrt(ComplexDensity[i] / Compressibility[i]) / (PerforationRatio * Z0);
    PropagationConstant[i] = ImaginaryUnit * omega * std::sqrt(ComplexDensity[i] * Compressibility[i]);
  }
}

void TPlateLayer::UpdateTransmissionMatrix() {
  // Has to come first, as the loop below adds to the fluid matrix in place.
  TFluidLayer::UpdateTransmissionMatrix();
  const TRealVector& f = Grid().FrequencyVector;
  for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
    const double omega = 2 * Pi * f[i];
    // The factor 2 counts the end correction of both faces, lumped together in front of the fluid.
    const TComplex Ze = ImaginaryUnit * omega * Rho0 * 2.0 * EndCorrection / PerforationRatio;
    AirLayerImpedance[i] = Ze;
    // [[1, Ze], [0, 1]] times the fluid matrix.
    MatrixTerm11[i] += Ze * MatrixTerm21[i];
    MatrixTerm12[i] += Ze * MatrixTerm22[i];
  }
}

// ---- TPerforatedPlate ----

TPerforatedPlate::TPerforatedPlate(double AHoleDiameter, double AHoleDistanceX, double AHoleDistanceY,
                                   double AThickness, std::string AName)
    : TPlateLayer(AThickness, std::move(AName)),
      FHoleDiameter(AHoleDiameter),
      FHoleDistanceX(AHoleDistanceX),
      FHoleDistanceY(AHoleDistanceY) {
  FLayerType = ltPerforatedPlate;
  TubeUpdate();
}

void TPerforatedPlate::SetHoleDiameter(double Value) {
  FHoleDiameter = Value;
  TubeUpdate();
}

void TPerforatedPlate::SetHoleDistanceX(double Value) {
  FHoleDistanceX = Value;
  TubeUpdate();
}

void TPerforatedPlate::SetHoleDistanceY(double Value) {
  FHoleDistanceY = Value;
  TubeUpdate();
}

// Recomputes all that depends on the holes, with a closed formula for the end correction.
void TPerforatedPlate::TubeUpdate() {
  HoleRadius = FHoleDiameter / 2;
  const double r = HoleRadius;
  PerforationRatio = Pi * r * r / (FHoleDistanceX * FHoleDistanceY);
  const TRealVector& f = Grid().FrequencyVector;
  for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
    ComplexDensity[i] = Rho0 / CircularTubeFunction(Rho0, f[i], r);
    // The compressibility runs from 1.4 / GammaP0 (isothermal, function near 0) to 1 / GammaP0
    // (adiabatic, function near 1).
    Compressibility[i] = (1.4 - 0.4 * CircularTubeFunction(Rho0Pr, f[i], r)) / GammaP0;
  }
  const double phi = PerforationRatio;
  // The bracket is 1 for a vanishing ratio and 0 at ratio 1. Holes of 5 mm at 10 mm spacing both
  // ways give phi = 0.196 and an end correction of about 0.76 mm.
  EndCorrection = (1 - 1.47 * std::sqrt(phi) + 0.47 * std::pow(phi, 1.5)) * Pi * (2 * r) / 8;
  CorrectionFactor = 1 + 2 * EndCorrection / FThickness;
  FluidParameters();
  UpdateTransmissionMatrix();
}

// Density and compressibility do not depend on the thickness and are kept. The lattice-sum end
// correction stays until the next TubeUpdate.
void TPerforatedPlate::SetThickness(double Value) {
  FThickness = Value;
  const double D = FHoleDiameter, Dx = FHoleDistanceX, Dy = FHoleDistanceY;
  double S = 0;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      // The zero weight alone would not do: q is 0 at the origin, and 0 / 0 would turn the whole
      // sum into NaN.
      if (i == 0 && j == 0) continue;
      const double q = Pi * D * std::hypot(i / Dx, j / Dy);
      const double J1 = std::cyl_bessel_j(1.0, q);
      S += LatticeWeight(i, j) * J1 * J1 / (q * q * q);
    }
  EndCorrection = Pi * Pi * 2 * S * D * D * D / (Dx * Dy);
  CorrectionFactor = 1 + 2 * EndCorrection / FThickness;
  FluidParameters();
  UpdateTransmissionMatrix();
}

std::unique_ptr<TLayer> TPerforatedPlate::Copy() const {
  return Finish(std::make_unique<TPerforatedPlate>(FHoleDiameter, FHoleDistanceX, FHoleDistanceY,
                                                   FThickness, FName));
}

std::vector<TLayerProperty> TPerforatedPlate::Properties() {
  // The accessors capture this, so the list must not outlive the layer. Writing goes through the
  // setters, which keeps the matrix in step.
  return {{"HoleDiameter", Kind::Float, 0, [this] { return FHoleDiameter; },
           [this](double v) { SetHoleDiameter(v); }},
          {"HoleDistanceX", Kind::Float, 0, [this] { return FHoleDistanceX; },
           [this](double v) { SetHoleDistanceX(v); }},
          {"HoleDistanceY", Kind::Float, 0, [this] { return FHoleDistanceY; },
           [this](double v) { SetHoleDistanceY(v); }}};
}

// ---- TRectangleSlotPlate ----

TRectangleSlotPlate::TRectangleSlotPlate(double ASlotWidth, double AWidthDistance, double ASlotLength,
                                         double ALengthDistance, bool IsInfinite, double AThickness,
                                         std::string ALayerName)
    : TPlateLayer(AThickness, std::move(ALayerName)),
      FSlotWidth(ASlotWidth),
      FWidthDistance(AWidthDistance),
      FInfiniteLength(IsInfinite) {
  FLayerType = ltRectangleSlotPlate;
  // A plate built infinite keeps both lengths at 0, so they need values before InfiniteLength is
  // switched off.
  if (!IsInfinite) {
    FSlotLength = ASlotLength;
    FLengthDistance = ALengthDistance;
  }
  SlotUpdate();
}

void TRectangleSlotPlate::SetSlotWidth(double Value) {
  FSlotWidth = Value;
  SlotUpdate();
}
void TRectangleSlotPlate::SetSlotLength(double Value) {
  FSlotLength = Value;
  SlotUpdate();
}
void TRectangleSlotPlate::SetWidthDistance(double Value) {
  FWidthDistance = Value;
  SlotUpdate();
}
void TRectangleSlotPlate::SetLengthDistance(double Value) {
  FLengthDistance = Value;
  SlotUpdate();
}
void TRectangleSlotPlate::SetInfiniteLength(bool Value) {
  FInfiniteLength = Value;
  SlotUpdate();
}

// The infinite case ignores both lengths and uses closed tangent formulas; the finite one sums
// series over the duct modes and the lattice.
void TRectangleSlotPlate::SlotUpdate() {
  const double w = FSlotWidth, L = FSlotLength, Dw = FWidthDistance, DL = FLengthDistance;
  const TRealVector& f = Grid().FrequencyVector;
  if (FInfiniteLength) {
    PerforationRatio = w / Dw;
    const TComplex RootInvJ = std::pow(ImaginaryUnit, -0.5);
    const TComplex RootThermal = std::sqrt(0.71 / ImaginaryUnit);
    for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
      const double omega = 2 * Pi * f[i];
      // Limited so that the tangents stay finite for wide slits at the top of the grid.
      const double s = std::min((w / 2) * std::sqrt(omega * Rho0 / EtaAir), 355.0);
      const TComplex zv = s * RootInvJ, zt = s * RootThermal;
      ComplexDensity[i] = Rho0 / (1.0 - std::tan(zv) / zv);
      // Same form as 1.4 - 0.4 F with F = 1 - tan(zt) / zt, which is why the sign is plus here.
      Compressibility[i] = (1.0 + 0.4 * std::tan(zt) / zt) / GammaP0;
    }
    // Zero for a fully open plate, since sin(Pi / 2) = 1; at ratio 0.5 it is about 0.11 w.
    EndCorrection = -(w / Pi) * std::log(std::sin(Pi * PerforationRatio / 2));
  } else {
    PerforationRatio = w * L / (Dw * DL);
    for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
      ComplexDensity[i] = Rho0 / RectangleFunction(Rho0, f[i], L, w);
      Compressibility[i] = (1.4 - 0.4 * RectangleFunction(Rho0Pr, f[i], L, w)) / GammaP0;
    }
    double Sum = 0;
    for (int i = 0; i < 100; ++i) {
      const double SincL = Sinc(i * Pi * L / DL);
      for (int j = 0; j < 100; ++j) {
        // Skips the division by a zero hypot at the origin.
        if (i == 0 && j == 0) continue;
        const double SincW = Sinc(j * Pi * w / Dw);
        Sum += LatticeWeight(i, j) * SincL * SincL * SincW * SincW / std::hypot(i / DL, j / Dw);
      }
    }
    EndCorrection = (2 / Pi) * PerforationRatio * Sum;
  }
  FluidParameters();
  UpdateTransmissionMatrix();
}

std::unique_ptr<TLayer> TRectangleSlotPlate::Copy() const {
  // The width distance comes before the slot length in the constructor; swapped doubles would
  // compile unnoticed.
  return Finish(std::make_unique<TRectangleSlotPlate>(FSlotWidth, FWidthDistance, FSlotLength,
                                                      FLengthDistance, FInfiniteLength, FThickness, FName));
}

std::vector<TLayerProperty> TRectangleSlotPlate::Properties() {
  // The flag travels as a double: 1 or 0 when read, and any nonzero value sets it.
  return {{"InfiniteLength", Kind::Bool, 0, [this] { return FInfiniteLength ? 1.0 : 0.0; },
           [this](double v) { SetInfiniteLength(v != 0); }},
          {"SlotWidth", Kind::Float, 0, [this] { return FSlotWidth; }, [this](double v) { SetSlotWidth(v); }},
          {"SlotLength", Kind::Float, 0, [this] { return FSlotLength; }, [this](double v) { SetSlotLength(v); }},
          {"WidthDistance", Kind::Float, 0, [this] { return FWidthDistance; },
           [this](double v) { SetWidthDistance(v); }},
          {"LengthDistance", Kind::Float, 0, [this] { return FLengthDistance; },
           [this](double v) { SetLengthDistance(v); }}};
}

}  // namespace telvo
