/*
 * Models thin layers as one series impedance per grid frequency: facings, slotted and perforated
 * plates, and membranes. A setter refreshes the quantities derived from its parameter, then calls
 * Update, which fills LayerImpedance in units of Z0 and ends in UpdateTransmissionMatrix. That
 * order matters, since each step reads the results of the one before. The membranes with bending
 * stiffness also depend on the angle of incidence, and their AngleTransmissionMatrix evaluates one
 * angle without touching the stored impedances.
 */
#include "materials/walls/LumpedLayers.h"

#include <cmath>
#include <numbers>

#include "materials/walls/ComplexBessel.h"

namespace telvo {

using Kind = TLayerProperty::TKind;
constexpr double Pi = std::numbers::pi;

namespace {

double Omega(double f) { return 2 * Pi * f; }

// NaN fails both comparisons and so counts as not open.
bool IsOpenRatio(double x) { return x > 0 && x < 1; }

// The mass of the air in and around an opening of total length d + 2 delta, with the viscous
// resistance Rv and a fabric Rf, over the open area ratio phi.
TComplex OpeningImpedance(double Rv, double Rf, double f, double d, double delta, double phi) {
  // The result is in Pa s/m, not yet divided by Z0. The fabric term is inside the division as
  // well: 100 Pa s/m at phi = 0.1 counts as 1000 over the plate area.
  return (Rv + Rf + ImaginaryUnit * Omega(f) * Rho0 * (d + 2 * delta)) / phi;
}

// The end correction of slits of width w at open ratio phi.
double SlitEndCorrection(double w, double phi) { return -(w / Pi) * std::log(std::sin(Pi * phi / 2)); }

}  // namespace

// ---- TLumpedLayer ----

TLumpedLayer::TLumpedLayer(double AThickness, std::string AName) : TLayer(AThickness, std::move(AName)) {
  LayerImpedance.assign(MatrixTerm11.size(), 0.0);
}

// The matrix of a series impedance: the velocity is the same on both sides and the pressure drops
// by Z times the velocity. The factor Z0 undoes the normalisation of LayerImpedance.
void TLumpedLayer::UpdateTransmissionMatrix() {
  const double Z0 = Z0Air();
  for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
    MatrixTerm11[i] = 1.0;
    MatrixTerm12[i] = LayerImpedance[i] * Z0;
    MatrixTerm21[i] = 0.0;
    MatrixTerm22[i] = 1.0;
  }
}

// ---- TPorousFacing ----

TPorousFacing::TPorousFacing(double APorosity, double AFrameDensity, double AFlowResistivity,
                             double ATortuosity, double AThickness, std::string ALayerName)
    : TLumpedLayer(AThickness, std::move(ALayerName)),
      FPorosity(APorosity),
      FFrameDensity(AFrameDensity),
      FFlowResistivity(AFlowResistivity),
      FTortuosity(ATortuosity) {
  FLayerType = ltPorousFacing;
  // Rho2 is the air mass per volume of facing, and Rhoa the added mass from tortuosity. Rhoa is
  // built from Rho2, so Rho2 comes first: porosity 0.9 and tortuosity 1.5 give 1.0836 and 0.5418
  // kg/m3.
  Rho2 = FPorosity * Rho0;
  Rhoa = (FTortuosity - 1) * Rho2;
  Update();
}

// The porosity enters both densities, so both are refreshed; SetTortuosity needs to redo only
// Rhoa.
void TPorousFacing::SetPorosity(double Value) {
  FPorosity = Value;
  Rho2 = FPorosity * Rho0;
  Rhoa = (FTortuosity - 1) * Rho2;
  Update();
}
void TPorousFacing::SetTortuosity(double Value) {
  FTortuosity = Value;
  Rhoa = (FTortuosity - 1) * Rho2;
  Update();
}
void TPorousFacing::SetFrameDensity(double Value) {
  FFrameDensity = Value;
  Update();
}
void TPorousFacing::SetFlowResistivity(double Value) {
  FFlowResistivity = Value;
  Update();
}
// Overridden so that the impedance is recomputed; the base version would rebuild the matrix from
// the old one.
void TPorousFacing::SetThickness(double Value) {
  FThickness = Value;
  Update();
}

// Air and frame are two masses driven by the same pressure difference and coupled by B, which
// holds the flow resistance and the added mass. Solving both equations of motion for the two
// velocities and weighting them with phi and 1 - phi gives the total velocity, and Z is the
// pressure difference over it. For a very heavy frame Z tends to C1 / phi^2, whose resistive part
// is resistivity times thickness.
void TPorousFacing::Update() {
  const double phi = FPorosity, d = FThickness, Z0 = Z0Air();
  const TRealVector& f = Grid().FrequencyVector;
  for (std::size_t i = 0; i < LayerImpedance.size(); ++i) {
    const double w = Omega(f[i]);
    const TComplex B = (FFlowResistivity * phi * phi + ImaginaryUnit * w * Rhoa) * d;
    const TComplex C1 = B + ImaginaryUnit * w * Rho2 * d;
    const TComplex C2 = B + ImaginaryUnit * w * FFrameDensity * d;
    // All three terms scale with d, so a thickness of 0 would make this 0 / 0.
    const TComplex Z = (C1 * C2 - B * B) /
                       (phi * ((1 - phi) * B + phi * C2) + (1 - phi) * (phi * B + (1 - phi) * C1));
    LayerImpedance[i] = Z / Z0;
  }
  UpdateTransmissionMatrix();
}

std::unique_ptr<TLayer> TPorousFacing::Copy() const {
  return Finish(std::make_unique<TPorousFacing>(FPorosity, FFrameDensity, FFlowResistivity, FTortuosity,
                                                FThickness, FName));
}

std::vector<TLayerProperty> TPorousFacing::Properties() {
  return {{"Porosity", Kind::Float, 0, [this] { return FPorosity; }, [this](double v) { SetPorosity(v); }},
          {"FrameDensity", Kind::Float, 0, [this] { return FFrameDensity; },
           [this](double v) { SetFrameDensity(v); }},
          {"FlowResistivity", Kind::Float, 0, [this] { return FFlowResistivity; },
           [this](double v) { SetFlowResistivity(v); }},
          {"Tortuosity", Kind::Float, 0, [this] { return FTortuosity; },
           [this](double v) { SetTortuosity(v); }}};
}

// ---- TLongSlottedPlate ----

TLongSlottedPlate::TLongSlottedPlate(double ASlitWidth, double ASlitDistance, double AThickness,
                                     std::string ALayerName)
    : TLumpedLayer(AThickness, std::move(ALayerName)), FSlitWidth(ASlitWidth), FSlitDistance(ASlitDistance) {
  FLayerType = ltLongSlotPlate;
  // The open ratio, for example 5 mm slits every 50 mm giving 0.1. It is stored, so it must be
  // refreshed whenever the width or the distance changes.
  Perforation = FSlitWidth / FSlitDistance;
  Update();
}

void TLongSlottedPlate::SetSlitWidth(double Value) {
  FSlitWidth = Value;
  Perforation = FSlitWidth / FSlitDistance;
  Update();
}
void TLongSlottedPlate::SetSlitDistance(double Value) {
  FSlitDistance = Value;
  Perforation = FSlitWidth / FSlitDistance;
  Update();
}
// The fabric changes only the resistance, so the open ratio stays as it is.
void TLongSlottedPlate::SetFabricResistance(double Value) {
  FFabricResistance = Value;
  Update();
}
void TLongSlottedPlate::SetThickness(double Value) {
  FThickness = Value;
  Update();
}
// Goes through the setter so that the impedance and the matrix follow.
void TLongSlottedPlate::RemoveFabric() { SetFabricResistance(0); }

void TLongSlottedPlate::Update() {
  const double phi = Perforation, w = FSlitWidth, d = FThickness, Z0 = Z0Air();
  // The same for all frequencies, so it is computed once ahead of the loop. It needs an open ratio
  // above 0, as the logarithm has no finite value there.
  const double delta = SlitEndCorrection(w, phi);
  const TRealVector& f = Grid().FrequencyVector;
  for (std::size_t i = 0; i < LayerImpedance.size(); ++i) {
    // Viscous surface resistance, growing with the square root of frequency. The constant equals 2
    // * EtaAir * Rho0 but is written out and does not follow those two.
    const double Rv = std::sqrt(4.3344e-5 * Omega(f[i])) * (d / w + 2);
    LayerImpedance[i] = OpeningImpedance(Rv, FFabricResistance, f[i], d, delta, phi) / Z0;
  }
  UpdateTransmissionMatrix();
}

std::unique_ptr<TLayer> TLongSlottedPlate::Copy() const {
  auto L = std::make_unique<TLongSlottedPlate>(FSlitWidth, FSlitDistance, FThickness, FName);
  // The constructor has no parameter for the fabric, so it is set on the finished copy, which
  // computes the matrix a second time.
  L->SetFabricResistance(FFabricResistance);
  return Finish(std::move(L));
}

std::vector<TLayerProperty> TLongSlottedPlate::Properties() {
  return {{"SlitWidth", Kind::Float, 0, [this] { return FSlitWidth; }, [this](double v) { SetSlitWidth(v); }},
          {"SlitDistance", Kind::Float, 0, [this] { return FSlitDistance; },
           [this](double v) { SetSlitDistance(v); }},
          {"FabricResistance", Kind::Float, 0, [this] { return FFabricResistance; },
           [this](double v) { SetFabricResistance(v); }}};
}

// ---- TMembrane ----

TMembrane::TMembrane(double AResistance, double ADensity, double AThickness, std::string ALayerName)
    : TLumpedLayer(AThickness, std::move(ALayerName)), FInnerResistance(AResistance), FDensity(ADensity) {
  FLayerType = ltMembrane;
  // Mass per area is density times thickness, so the setters of these two refresh it while
  // SetInnerResistance does not.
  MassPerUnitArea = FDensity * FThickness;
  Update();
}

void TMembrane::SetInnerResistance(double Value) {
  FInnerResistance = Value;
  Update();
}
void TMembrane::SetDensity(double Value) {
  FDensity = Value;
  MassPerUnitArea = FDensity * FThickness;
  Update();
}
void TMembrane::SetThickness(double Value) {
  FThickness = Value;
  MassPerUnitArea = FDensity * FThickness;
  Update();
}

// Mass reactance plus a constant resistance. With 1000 kg/m3 and 1 mm the mass is 1 kg/m2, and at
// 1000 Hz the reactance is 6283 Pa s/m, or about 15.2 in units of Z0.
void TMembrane::Update() {
  const double Z0 = Z0Air();
  const TRealVector& f = Grid().FrequencyVector;
  for (std::size_t i = 0; i < LayerImpedance.size(); ++i)
    LayerImpedance[i] = (ImaginaryUnit * Omega(f[i]) * MassPerUnitArea + FInnerResistance) / Z0;
  UpdateTransmissionMatrix();
}

std::unique_ptr<TLayer> TMembrane::Copy() const {
  return Finish(std::make_unique<TMembrane>(FInnerResistance, FDensity, FThickness, FName));
}

std::vector<TLayerProperty> TMembrane::Properties() {
  return {{"InnerResistance", Kind::Float, 0, [this] { return FInnerResistance; },
           [this](double v) { SetInnerResistance(v); }},
          {"Density", Kind::Float, 0, [this] { return FDensity; }, [this](double v) { SetDensity(v); }}};
}

// ---- TAdvancedMembrane ----

TAdvancedMembrane::TAdvancedMembrane(const TCplxVector& AnInputAngle, double ADensity,
                                     double AYoungModulus, double APoissonRatio,
                                     double AInternalLossFactor, double AThickness, std::string ALayerName)
    : TLumpedLayer(AThickness, std::move(ALayerName)),
      FDensity(ADensity),
      FYoungModulus(AYoungModulus),
      FPoissonRatio(APoissonRatio),
      FInternalLossFactor(AInternalLossFactor) {
  FLayerType = ltAdvancedMembrane;
  // The angle has to be stored before SinTheta and Update read it.
  TakeInputAngle(AnInputAngle);
  SinTheta.resize(MatrixTerm11.size());
  for (std::size_t i = 0; i < SinTheta.size(); ++i) SinTheta[i] = std::sin(InputApparentAngle[i]);
  LossFactor.assign(MatrixTerm11.size(), 0.0);
  // Update needs the mass, the loss factors and the critical frequency, so it runs after the two
  // steps that compute them.
  MassAndLoss();
  CriticalFrequencyUpdate();
  Update();
}

void TAdvancedMembrane::MassAndLoss() {
  MassPerUnitArea = FDensity * FThickness;
  const TRealVector& f = Grid().FrequencyVector;
  for (std::size_t i = 0; i < LossFactor.size(); ++i)
    LossFactor[i] = FInternalLossFactor + MassPerUnitArea / (485 * std::sqrt(f[i]));
}

// The frequency at which the bending wave is as fast as sound in air. With 7800 kg/m3, 2.1e11 Pa,
// a Poisson ratio of 0.3 and 1 mm it is about 11.9 kHz; twice the thickness halves it. Thickness
// and Young's modulus must be above 0. The impedances are left to the caller, which runs Update
// afterwards.
void TAdvancedMembrane::CriticalFrequencyUpdate() {
  const double c0 = Grid().AirSoundSpeed;
  CriticalFrequency = c0 * c0 / (Pi * FThickness) *
                      std::sqrt(3 * FDensity * (1 - FPoissonRatio * FPoissonRatio) / FYoungModulus);
  CriticalFrequencyChanged();
}

// Thickness changes the mass, the loss factors and the critical frequency, so all steps are
// repeated, as for the density.
void TAdvancedMembrane::SetThickness(double Value) {
  FThickness = Value;
  MassAndLoss();
  CriticalFrequencyUpdate();
  Update();
}
void TAdvancedMembrane::SetDensity(double Value) {
  FDensity = Value;
  MassAndLoss();
  CriticalFrequencyUpdate();
  Update();
}
// Stiffness does not touch the mass or the loss factors, so MassAndLoss is left out; the same
// holds for the Poisson ratio.
void TAdvancedMembrane::SetYoungModulus(double Value) {
  FYoungModulus = Value;
  CriticalFrequencyUpdate();
  Update();
}
void TAdvancedMembrane::SetPoissonRatio(double Value) {
  FPoissonRatio = Value;
  CriticalFrequencyUpdate();
  Update();
}
// The critical frequency does not depend on damping and is kept.
void TAdvancedMembrane::SetInternalLossFactor(double Value) {
  FInternalLossFactor = Value;
  MassAndLoss();
  Update();
}

// Keeps SinTheta in step with the input angle; Update itself works from InputApparentAngle.
void TAdvancedMembrane::SetLayerAngle(const TCplxVector& AnApparentAngle) {
  TakeInputAngle(AnApparentAngle);
  for (std::size_t i = 0; i < SinTheta.size(); ++i) SinTheta[i] = std::sin(InputApparentAngle[i]);
  Update();
}

// (f / fc)^2 * sin^4 of the angle, the ratio of bending stiffness to mass reactance. It is 0 at
// normal incidence and reaches 1 at coincidence, f = fc / sin^2: at 45 degrees that is twice the
// critical frequency.
TComplex TAdvancedMembrane::CoincidenceTerm(TComplex AnApparentAngle, double f) const {
  const TComplex s2 = std::sin(AnApparentAngle) * std::sin(AnApparentAngle);
  return (f / CriticalFrequency) * (f / CriticalFrequency) * s2 * s2;
}

// At A = 0 only the mass term j omega m is left. At A = 1 mass and stiffness cancel, and the
// damping omega m times the loss factor is all that limits the motion. The result is in Pa s/m, so
// Update divides it by Z0.
TComplex TAdvancedMembrane::CalculateLayerImpedance(TComplex AnApparentAngle, int i) const {
  const double f = Grid().FrequencyVector[i];
  const TComplex A = CoincidenceTerm(AnApparentAngle, f);
  return Omega(f) * MassPerUnitArea * (LossFactor[i] * A + ImaginaryUnit * (1.0 - A));
}

void TAdvancedMembrane::Update() {
  const double Z0 = Z0Air();
  for (std::size_t i = 0; i < LayerImpedance.size(); ++i)
    LayerImpedance[i] = CalculateLayerImpedance(InputApparentAngle[i], static_cast<int>(i)) / Z0;
  UpdateTransmissionMatrix();
}

// The impedance goes into the matrix as it is, since CalculateLayerImpedance does not normalise;
// multiplying by Z0 here would scale it twice.
TMatrix2 TAdvancedMembrane::AngleTransmissionMatrix(TComplex AnApparentAngle, int FreqIndex) const {
  TMatrix2 T;
  T << 1.0, CalculateLayerImpedance(AnApparentAngle, FreqIndex), 0.0, 1.0;
  return T;
}

std::unique_ptr<TLayer> TAdvancedMembrane::Copy() const {
  return Finish(std::make_unique<TAdvancedMembrane>(InputApparentAngle, FDensity, FYoungModulus,
                                                    FPoissonRatio, FInternalLossFactor, FThickness, FName));
}

std::vector<TLayerProperty> TAdvancedMembrane::Properties() {
  return {{"Density", Kind::Float, 0, [this] { return FDensity; }, [this](double v) { SetDensity(v); }},
          {"YoungModulus", Kind::Float, 0, [this] { return FYoungModulus; },
           [this](double v) { SetYoungModulus(v); }},
          {"PoissonRatio", Kind::Float, 0, [this] { return FPoissonRatio; },
           [this](double v) { SetPoissonRatio(v); }},
          {"InternalLossFactor", Kind::Float, 0, [this] { return FInternalLossFactor; },
           [this](double v) { SetInternalLossFactor(v); }}};
}

// ---- TStiffMembrane ----

TStiffMembrane::TStiffMembrane(const TCplxVector& AnInputAngle, bool AIsInfinite, double APlateLength,
                               double APlateWidth, double ADensity, double AYoungModulus,
                               double APoissonRatio, double AInternalLossFactor, double AThickness,
                               std::string ALayerName)
    : TAdvancedMembrane(AnInputAngle, ADensity, AYoungModulus, APoissonRatio, AInternalLossFactor,
                        AThickness, std::move(ALayerName)),
      FPlateLength(APlateLength),
      FPlateWidth(APlateWidth),
      FIsInfinite(AIsInfinite) {
  // Replaces the type that the base constructor has set.
  FLayerType = ltStiffMembrane;
  // The base constructor supplies CriticalFrequency, but the plate size and the infinite flag are
  // stored only after it, so the mode frequency can first be computed here, and the impedance
  // after it.
  ModeUpdate();
  Update();
}

// The lowest bending resonance of the plate, from its critical frequency and its two side lengths.
// With fc = 11942 Hz and 1 m by 1 m it is 117820 / 47768 * 2, about 4.9 Hz. An infinite plate gets
// 0, which turns the mode factor in CalculateLayerImpedance into 1 and leaves the side lengths
// unused.
void TStiffMembrane::ModeUpdate() {
  const double c0 = Grid().AirSoundSpeed;
  Frequency11 = FIsInfinite ? 0.0
                            : c0 * c0 / (4 * CriticalFrequency) *
                                  (1 / (FPlateLength * FPlateLength) + 1 / (FPlateWidth * FPlateWidth));
}

void TStiffMembrane::SetPlateLength(double Value) {
  FPlateLength = Value;
  ModeUpdate();
  Update();
}
void TStiffMembrane::SetPlateWidth(double Value) {
  FPlateWidth = Value;
  ModeUpdate();
  Update();
}
void TStiffMembrane::SetIsInfinite(bool Value) {
  FIsInfinite = Value;
  ModeUpdate();
  Update();
}
// Sets everything with a single recomputation. For an infinite plate the two lengths passed in are
// ignored and the stored ones kept, so a later SetIsInfinite(false) goes back to them.
void TStiffMembrane::SetDimensions(bool AIsInfinite, double APlateLength, double APlateWidth) {
  FIsInfinite = AIsInfinite;
  if (!AIsInfinite) {
    FPlateLength = APlateLength;
    FPlateWidth = APlateWidth;
  }
  ModeUpdate();
  Update();
}

TComplex TStiffMembrane::CalculateLayerImpedance(TComplex AnApparentAngle, int i) const {
  const double f = Grid().FrequencyVector[i];
  const TComplex A = CoincidenceTerm(AnApparentAngle, f);
  // Zero at the plate resonance and negative below it, where stiffness outweighs mass. With a
  // resonance of 50 Hz the factor at 100 Hz is 1 - 0.25 = 0.75.
  const double Mode = 1 - (Frequency11 / f) * (Frequency11 / f);
  // Here the loss factor acts in full at every angle, not scaled by A, so some resistance remains
  // at normal incidence too.
  return Omega(f) * MassPerUnitArea * (LossFactor[i] + ImaginaryUnit * Mode * (1.0 - A));
}

std::unique_ptr<TLayer> TStiffMembrane::Copy() const {
  return Finish(std::make_unique<TStiffMembrane>(InputApparentAngle, FIsInfinite, FPlateLength, FPlateWidth,
                                                 FDensity, FYoungModulus, FPoissonRatio,
                                                 FInternalLossFactor, FThickness, FName));
}

std::vector<TLayerProperty> TStiffMembrane::Properties() {
  // The plate size and the finite flag come from the construction, not from the formula.
  return TAdvancedMembrane::Properties();
}

// ---- TSimplePerforatedPlate ----

TSimplePerforatedPlate::TSimplePerforatedPlate(double ADiameter, double APerforationRatio,
                                               double AThickness, std::string ALayerName)
    : TLumpedLayer(AThickness, std::move(ALayerName)), FDiameter(ADiameter), FPerforationRatio(APerforationRatio) {
  FLayerType = ltSimplePerforated;
  Update();
}

void TSimplePerforatedPlate::SetDiameter(double Value) {
  FDiameter = Value;
  Update();
}
void TSimplePerforatedPlate::SetPerforationRatio(double Value) {
  // A ratio outside the open interval is dropped silently: the former value and matrix stay in
  // force.
  if (!IsOpenRatio(Value)) return;
  FPerforationRatio = Value;
  Update();
}
void TSimplePerforatedPlate::SetFabricResistance(double Value) {
  FFabricResistance = Value;
  Update();
}
void TSimplePerforatedPlate::SetThickness(double Value) {
  FThickness = Value;
  Update();
}
void TSimplePerforatedPlate::RemoveFabric() { SetFabricResistance(0); }

void TSimplePerforatedPlate::Update() {
  const double phi = FPerforationRatio, D = FDiameter, d = FThickness, Z0 = Z0Air();
  // End correction of one hole face, reduced as neighbouring holes come closer. For phi = 0.1 the
  // bracket is 0.550 and delta 0.216 D, or 1.08 mm for a 5 mm hole. It vanishes at phi = 1, where
  // 1 - 1.47 + 0.47 = 0.
  const double delta = (1 - 1.47 * std::sqrt(phi) + 0.47 * std::pow(phi, 1.5)) * Pi * D / 8;
  const TRealVector& f = Grid().FrequencyVector;
  for (std::size_t i = 0; i < LayerImpedance.size(); ++i) {
    // Friction on the hole wall (d / D) and on the plate surface around it (1). At 1000 Hz with d
    // = D this gives about 2.09 Pa s/m before the division by phi.
    const double Rv = 4 * std::sqrt(Pi * EtaAir * Rho0 * f[i]) * (d / D + 1);
    LayerImpedance[i] = OpeningImpedance(Rv, FFabricResistance, f[i], d, delta, phi) / Z0;
  }
  UpdateTransmissionMatrix();
}

std::unique_ptr<TLayer> TSimplePerforatedPlate::Copy() const {
  auto L = std::make_unique<TSimplePerforatedPlate>(FDiameter, FPerforationRatio, FThickness, FName);
  // As with the slotted plate, the fabric is no constructor argument and would be lost without
  // this call.
  L->SetFabricResistance(FFabricResistance);
  return Finish(std::move(L));
}

std::vector<TLayerProperty> TSimplePerforatedPlate::Properties() {
  return {{"Diameter", Kind::Float, 0, [this] { return FDiameter; }, [this](double v) { SetDiameter(v); }},
          {"PerforationRatio", Kind::Float, 0, [this] { return FPerforationRatio; },
           [this](double v) { SetPerforationRatio(v); }},
          {"FabricResistance", Kind::Float, 0, [this] { return FFabricResistance; },
           [this](double v) { SetFabricResistance(v); }}};
}

// ---- TPerforatedPlateMaa ----

TPerforatedPlateMaa::TPerforatedPlateMaa(double ADiameter, double APerforationRatio, double AThickness,
                                         std::string ALayerName)
    : TLumpedLayer(AThickness, std::move(ALayerName)), FDiameter(ADiameter), FPerforationRatio(APerforationRatio) {
  FLayerType = ltPerforatedPlateMaa;
  Update();
}

void TPerforatedPlateMaa::SetDiameter(double Value) {
  FDiameter = Value;
  Update();
}
void TPerforatedPlateMaa::SetPerforationRatio(double Value) {
  if (!IsOpenRatio(Value)) return;
  FPerforationRatio = Value;
  Update();
}
void TPerforatedPlateMaa::SetThickness(double Value) {
  FThickness = Value;
  Update();
}

void TPerforatedPlateMaa::Update() {
  const double phi = FPerforationRatio, D = FDiameter, d = FThickness, Z0 = Z0Air();
  const double s = std::sqrt(phi);
  // Interaction of neighbouring holes, which lowers the end correction 0.85 D. For phi = 0.1 psi
  // is about 0.565, leaving 0.48 D of added air length.
  const double psi = 1 - 1.4092 * s + 0.33818 * std::pow(s, 3) + 0.06793 * std::pow(s, 5) -
                     0.02287 * std::pow(s, 6) + 0.03015 * std::pow(s, 7) - 0.01641 * std::pow(s, 8);
  // The principal root, at an angle of -pi/4, which puts z on the ray the Bessel functions are
  // meant for.
  const TComplex RootMinusJ = std::sqrt(-ImaginaryUnit);
  const TRealVector& f = Grid().FrequencyVector;
  for (std::size_t i = 0; i < LayerImpedance.size(); ++i) {
    // Hole radius over the thickness of the viscous boundary layer, sqrt(EtaAir / (omega Rho0)). A
    // 1 mm hole at 1000 Hz gives about 10.25.
    const double x = D * std::sqrt(Pi * f[i] * Rho0 / (2 * EtaAir));
    const TComplex z = x * RootMinusJ;
    // F is the share of the hole in which air moves freely. For large x it tends to 1, leaving the
    // plain mass of the air. For small x it tends to j x^2 / 8, and d / F becomes the steady-flow
    // resistance 32 EtaAir d / D^2. The ratio function is used because J0 and J1 grow
    // exponentially on this ray. The diameter must not be 0, since z is a divisor.
    const TComplex F = 1.0 - 2.0 * BesselJ1OverJ0(z) / z;
    const TComplex Z =
        (ImaginaryUnit * Omega(f[i]) * Rho0 * (d / F + 0.85 * D * psi) + std::sqrt(2.0) * EtaAir * x / d) / phi;
    LayerImpedance[i] = Z / Z0;
  }
  UpdateTransmissionMatrix();
}

std::unique_ptr<TLayer> TPerforatedPlateMaa::Copy() const {
  return Finish(std::make_unique<TPerforatedPlateMaa>(FDiameter, FPerforationRatio, FThickness, FName));
}

// Values set through this list pass the same range check as direct calls, so a refused ratio
// leaves Get returning the old one.
std::vector<TLayerProperty> TPerforatedPlateMaa::Properties() {
  return {{"Diameter", Kind::Float, 0, [this] { return FDiameter; }, [this](double v) { SetDiameter(v); }},
          {"PerforationRatio", Kind::Float, 0, [this] { return FPerforationRatio; },
           [this](double v) { SetPerforationRatio(v); }}};
}

}  // namespace telvo
