/*
 * Holds the storage and the matrix formulas that the layer models share. A fluid layer turns Zc
 * and Gamma into hyperbolic matrix terms; an extended-reaction layer first refracts the input
 * angle into a cosine per frequency. The path there is TakeInputAngle, SetLayerAngle,
 * UpdateTransmissionMatrix, and it needs the propagation constant filled beforehand.
 */
#include "materials/walls/Layer.h"

namespace telvo {

// Sizes the vectors to the grid. Zero angles mean normal incidence; the matrix stays zero until a
// derived class computes it.
TLayer::TLayer(double AThickness, std::string AName) : FName(std::move(AName)), FThickness(AThickness) {
  const std::size_t N = static_cast<std::size_t>(Grid().FrequencyCount);
  MatrixTerm11.assign(N, 0.0);
  MatrixTerm12.assign(N, 0.0);
  MatrixTerm21.assign(N, 0.0);
  MatrixTerm22.assign(N, 0.0);
  InputApparentAngle.assign(N, 0.0);
}

void TLayer::SetThickness(double Value) {
  FThickness = Value;
  UpdateTransmissionMatrix();
}

// Switching the flag off keeps the current name.
void TLayer::SetAutoName(bool Value) {
  FAutoName = Value;
  if (Value) FName = LayerTypeNames[FLayerType];
}

// Index must lie in 0 .. FrequencyCount - 1; it is not checked.
TMatrix2 TLayer::GetTransmissionMatrix(int Index) const {
  TMatrix2 T;
  T << MatrixTerm11[Index], MatrixTerm12[Index], MatrixTerm21[Index], MatrixTerm22[Index];
  return T;
}

TMatrix2 TLayer::AngleTransmissionMatrix(TComplex, int FreqIndex) const {
  return GetTransmissionMatrix(FreqIndex);
}

void TLayer::SetLayerAngle(const TCplxVector&) {}

void TLayer::TakeInputAngle(const TCplxVector& AnApparentAngle) {
  if (&AnApparentAngle == &InputApparentAngle) return;
  InputApparentAngle = AnApparentAngle;
  // A shorter vector is padded with zeros, that is normal incidence, and a longer one is cut to
  // the grid.
  InputApparentAngle.resize(MatrixTerm11.size());
}

// With the flag set, the name is taken anew from the copy's FLayerType, so the type must be right
// before this call.
std::unique_ptr<TLayer> TLayer::Finish(std::unique_ptr<TLayer> Copy) const {
  Copy->SetAutoName(FAutoName);
  return Copy;
}

// ---- TFluidLayer ----

TFluidLayer::TFluidLayer(double AThickness, std::string AName) : TLayer(AThickness, std::move(AName)) {
  // No matrix yet: with a zero impedance Sh / Zc would divide by zero.
  CharacteristicImpedance.assign(MatrixTerm11.size(), 0.0);
  PropagationConstant.assign(MatrixTerm11.size(), 0.0);
}

TFluidLayer::TFluidLayer(const TCplxVector& ACharacteristicImpedance,
                         const TCplxVector& APropagationConstant, double AThickness,
                         std::string ALayerName)
    : TLayer(AThickness, std::move(ALayerName)) {
  CharacteristicImpedance = ACharacteristicImpedance;
  PropagationConstant = APropagationConstant;
  CharacteristicImpedance.resize(MatrixTerm11.size());
  PropagationConstant.resize(MatrixTerm11.size());
  UpdateTransmissionMatrix();
}

void TFluidLayer::UpdateTransmissionMatrix() {
  const double Z0 = Z0Air();
  for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
    // The stored impedance is relative to air and is scaled back here, so the matrix works in
    // pressure and velocity.
    const TComplex Zc = CharacteristicImpedance[i] * Z0;
    const TComplex q = PropagationConstant[i] * FThickness;
    const TComplex Ch = std::cosh(q), Sh = std::sinh(q);
    MatrixTerm11[i] = Ch;
    MatrixTerm12[i] = Zc * Sh;
    MatrixTerm21[i] = Sh / Zc;
    MatrixTerm22[i] = Ch;
  }
}

std::unique_ptr<TLayer> TFluidLayer::Copy() const {
  auto L = std::make_unique<TFluidLayer>(CharacteristicImpedance, PropagationConstant, FThickness, FName);
  // The constructor leaves the default type, so it is carried over by hand, ahead of Finish.
  L->FLayerType = FLayerType;
  return Finish(std::move(L));
}

// ---- TExtendedReactionLayer ----

TExtendedReactionLayer::TExtendedReactionLayer(double AThickness, std::string ALayerName,
                                               const TCplxVector& AnInputAngle)
    : TFluidLayer(AThickness, std::move(ALayerName)) {
  // Cosine 1 is straight propagation, valid until SetLayerAngle runs.
  LayerAngle.assign(MatrixTerm11.size(), 0.0);
  LayerCosTerm.assign(MatrixTerm11.size(), 1.0);
  TakeInputAngle(AnInputAngle);
}

void TExtendedReactionLayer::SetLayerAngle(const TCplxVector& AnApparentAngle) {
  TakeInputAngle(AnApparentAngle);
  const TRealVector& k0 = Grid().WaveNumberVector;
  const std::size_t N = MatrixTerm11.size();
  TCplxVector s(N);
  // One sine with an imaginary part switches the whole vector to the complex arcsine, so the
  // second loop can start only after all sines are known.
  bool Real = true;
  for (std::size_t i = 0; i < N; ++i) {
    s[i] = ImaginaryUnit * k0[i] * std::sin(InputApparentAngle[i]) / PropagationConstant[i];
    if (s[i].imag() != 0) Real = false;
  }
  for (std::size_t i = 0; i < N; ++i) {
    // Beyond the critical angle of a lossless layer the angle stays at grazing.
    LayerAngle[i] = Real ? TComplex(std::asin(std::min(s[i].real(), 1.0))) : std::asin(s[i]);
    LayerCosTerm[i] = std::cos(LayerAngle[i]);
  }
  UpdateTransmissionMatrix();
}

// Gamma d is scaled by the cosine and the impedance divided by it. With CosTerm = 1 this is the
// matrix of TFluidLayer.
TMatrix2 TExtendedReactionLayer::ObliqueMatrix(TComplex CosTerm, int i) const {
  const TComplex Zc = CharacteristicImpedance[i] * Z0Air();
  const TComplex Gd = PropagationConstant[i] * FThickness;
  const TComplex q = Gd * CosTerm;
  const TComplex Ch = std::cosh(q), Sh = std::sinh(q);
  TMatrix2 T;
  // At grazing incidence inside the layer sinh(q) / cos tends to Gamma d.
  T << Ch, CosTerm == 0.0 ? Zc * Gd : Zc * Sh / CosTerm, Sh * CosTerm / Zc, Ch;
  return T;
}

// Reuses the stored cosines, which is enough after a thickness change because refraction does not
// depend on thickness.
void TExtendedReactionLayer::UpdateTransmissionMatrix() {
  for (std::size_t i = 0; i < MatrixTerm11.size(); ++i) {
    const TMatrix2 T = ObliqueMatrix(LayerCosTerm[i], static_cast<int>(i));
    MatrixTerm11[i] = T(0, 0);
    MatrixTerm12[i] = T(0, 1);
    MatrixTerm21[i] = T(1, 0);
    MatrixTerm22[i] = T(1, 1);
  }
}

}  // namespace telvo
