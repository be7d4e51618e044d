/*
 * Turns an ordered stack of layers into impedances and absorption over the shared frequency grid.
 * CalculateSurfaceImpedance and CalculateReflectionFactor work at the grid's one incidence angle
 * from stored vectors, while CalculateDiffuseAbsorptionCoefficients rebuilds the matrices and
 * radiation impedance for a range of angles. Layer and backing edits rerun both paths; panel edits
 * first redo the radiation impedance, which an open backing and the reflection factor need. Band
 * averaging comes last and leaves centre frequencies and the octave count in the shared grid
 * parameters, where ExportDiffuseAbsCoeffs picks up the count.
 */
#include "materials/walls/WallConstruction.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "materials/walls/ComplexBessel.h"
#include "materials/walls/FormulaNumber.h"
#include "materials/walls/LumpedLayers.h"

namespace telvo {

namespace {
constexpr double Pi = std::numbers::pi;
}

TWallConstruction::TWallConstruction() {
  const std::size_t N = static_cast<std::size_t>(ImpCalcParameters().FrequencyCount);
  ApparentAngle.assign(N, 0.0);
  SurfaceImpedance.assign(N, 0.0);
  RadiationImpedance.assign(N, 0.0);
  ReflectionFactor.assign(N, 0.0);
  for (TRealVector* V : {&AbsorptionCoefficient, &StatisticalAbsorptionCoefficient, &TheoreticalStatAbsCoeff,
                         &PhysicalAbsorptionCoefficient1, &PhysicalAbsorptionCoefficient2, &RevisedAbsCoeff,
                         &RevisedStatisticalAbsCoeff})
    V->assign(N, 0.0);
  // IsInfinite starts as true, so PanelRadiationImpedance returns before it reads the finite-panel
  // terms, which the zero half sides would turn into 0 / 0.
  CalculateRadiationImpedance();
}

// ---- The layer list ----

void TWallConstruction::CheckIndex(int Index, int Count) const {
  if (Index < 0 || Index >= Count)
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

// Hands out a mutable layer from a const method. A caller that changes its thickness must run
// UpdateTotalThickness and the calculations itself; nothing here notices the change.
TLayer& TWallConstruction::Layer(int Index) const {
  CheckIndex(Index, NLayers());
  return *LayerList[static_cast<std::size_t>(Index)];
}

void TWallConstruction::AddLayer(std::unique_ptr<TLayer> ALayer) { InsertLayer(NLayers(), std::move(ALayer)); }

void TWallConstruction::InsertLayer(int Index, std::unique_ptr<TLayer> ALayer) {
  // One more than the layer count is allowed, so Index == NLayers() appends; AddLayer relies on
  // this.
  CheckIndex(Index, NLayers() + 1);
  FTotalThickness += ALayer->Thickness();
  LayerList.insert(LayerList.begin() + Index, std::move(ALayer));
  CalculateSurfaceImpedance();
  CalculateDiffuseAbsorptionCoefficients();
}

void TWallConstruction::ReplaceLayer(int Index, std::unique_ptr<TLayer> ALayer) {
  CheckIndex(Index, NLayers());
  auto& Slot = LayerList[static_cast<std::size_t>(Index)];
  // Both thicknesses must be read before the move below, which destroys the old layer and empties
  // ALayer.
  FTotalThickness += ALayer->Thickness() - Slot->Thickness();
  Slot = std::move(ALayer);
  CalculateSurfaceImpedance();
  CalculateDiffuseAbsorptionCoefficients();
}

void TWallConstruction::DeleteLayer(int Index) {
  CheckIndex(Index, NLayers());
  FTotalThickness -= LayerList[static_cast<std::size_t>(Index)]->Thickness();
  LayerList.erase(LayerList.begin() + Index);
  CalculateSurfaceImpedance();
  CalculateDiffuseAbsorptionCoefficients();
}

// Index2 is the position after the removal: moving 0 to 2 in A, B, C gives B, C, A. The thickness
// sum does not change.
void TWallConstruction::MoveLayer(int Index1, int Index2) {
  CheckIndex(Index1, NLayers());
  CheckIndex(Index2, NLayers());
  auto L = std::move(LayerList[static_cast<std::size_t>(Index1)]);
  LayerList.erase(LayerList.begin() + Index1);
  LayerList.insert(LayerList.begin() + Index2, std::move(L));
  CalculateSurfaceImpedance();
  CalculateDiffuseAbsorptionCoefficients();
}

void TWallConstruction::EmptyConstruction() {
  LayerList.clear();
  FTotalThickness = 0;
  // The length is kept because the calculation loops take their frequency count from this vector.
  SurfaceImpedance.assign(SurfaceImpedance.size(), 0.0);
}

// Sums afresh, for layers that reached the list without InsertLayer's running total, as in
// BuildFromFormula.
void TWallConstruction::UpdateTotalThickness() {
  FTotalThickness = 0;
  for (const auto& L : LayerList) FTotalThickness += L->Thickness();
}

// ---- Panel and backing ----

void TWallConstruction::SetPanelLength(double Value) {
  FPanelLength = Value;
  // The radiation formulas work with half sides, so a and b must follow the panel size.
  a = Value / 2;
  CalculateRadiationImpedance();
  CalculateDiffuseAbsorptionCoefficients();
}

void TWallConstruction::SetPanelWidth(double Value) {
  FPanelWidth = Value;
  b = Value / 2;
  CalculateRadiationImpedance();
  CalculateDiffuseAbsorptionCoefficients();
}

void TWallConstruction::SetBacking(TBacking Value) {
  FBacking = Value;
  CalculateSurfaceImpedance();
  CalculateDiffuseAbsorptionCoefficients();
}

// ---- Radiation impedance ----

TWallConstruction::TRadiationTerms TWallConstruction::RadiationTerms() const {
  const TRealVector& k0 = ImpCalcParameters().WaveNumberVector;
  const std::size_t N = k0.size();
  TRadiationTerms R{TRealVector(N), TCplxVector(N), TRealVector(N)};
  // Harmonic mean of the half sides: 0.5 and 1 give 2 * 0.5 / 1.5 = 0.667, and a square gives its
  // own half side.
  const double c = 2 * a * b / (a + b);
  auto G = [](double x) {
    const double Root = std::sqrt(x * x + 1);
    return std::log(x + Root) - (Root - 1) / (3 * x);
  };
  const double F = b * G(a / b) + a * G(b / a);
  for (std::size_t i = 0; i < N; ++i) {
    R.kc[i] = k0[i] * c;
    R.zlf[i] = (2 / Pi) * k0[i] * TComplex(k0[i] * a * b, F);
    // A smooth minimum of the two reactance terms: the smaller one dominates, and two equal terms
    // v give v / 2^(1/3), about 0.79 v.
    R.r[i] = std::pow(std::pow(R.zlf[i].imag(), -3.0) + std::pow(0.67 / R.kc[i], -3.0), -1.0 / 3.0);
  }
  return R;
}

TComplex TWallConstruction::PanelRadiationImpedance(TComplex zlf, double r, double kc, double Theta) const {
  if (IsInfinite) return 1 / std::cos(Theta);
  // For large kc the first part vanishes, so 1 + u^2 tends to cos^2(Theta) and w to 1 /
  // cos(Theta), the value of the infinite panel.
  const TComplex u = 0.956 / kc - ImaginaryUnit * std::sin(Theta);
  // (1 + u^2)^(-1/2) and (Re(w)^-2 + Re(zlf)^-2)^(-1/2), without pow: this runs for every angle.
  const TComplex w = 1.0 / std::sqrt(1.0 + u * u);
  const double R = 1 / std::sqrt(1 / (w.real() * w.real()) + 1 / (zlf.real() * zlf.real()));
  return {R, std::max(r, w.imag())};
}

// The order matters: an open backing uses RadiationImpedance, and the layers need their angle and
// size before their matrices are chained. The diffuse values are not redone here, so the panel
// setters call that calculation afterwards.
void TWallConstruction::CalculateRadiationImpedance() {
  const TImpCalcParameters& G = ImpCalcParameters();
  const TRadiationTerms R = RadiationTerms();
  for (std::size_t i = 0; i < RadiationImpedance.size(); ++i)
    RadiationImpedance[i] = PanelRadiationImpedance(R.zlf[i], R.r[i], R.kc[i], G.IncidenceAngleRad);
  ApparentAngle.assign(ApparentAngle.size(), G.IncidenceAngleRad);
  UpdateAngles();
  UpdateLayerDimensions();
  CalculateSurfaceImpedance();
}

void TWallConstruction::UpdateAngles() {
  for (const auto& L : LayerList)
    if (L->IsAngleDependent()) L->SetLayerAngle(ApparentAngle);
}

void TWallConstruction::UpdateLayerDimensions() {
  for (const auto& L : LayerList)
    if (L->LayerType() == ltStiffMembrane)
      static_cast<TStiffMembrane&>(*L).SetDimensions(IsInfinite, FPanelLength, FPanelWidth);
}

// ---- Surface impedance and reflection ----

TComplex TWallConstruction::BackedImpedance(const TMatrix2& T, TComplex zr) const {
  const double Z0 = Z0Air();
  // A rigid backing allows no velocity, which leaves the first matrix column only; the radiation
  // impedance drops out.
  if (FBacking == bRigid) return T(0, 0) / (T(1, 0) * Z0);
  // The open side loads the stack with Z0 * zr. With an identity matrix this returns zr itself,
  // and the last division makes the result relative to Z0.
  return (T(0, 0) * Z0 * zr + T(0, 1)) / (T(1, 0) * Z0 * zr + T(1, 1)) / Z0;
}

void TWallConstruction::CalculateSurfaceImpedance() {
  for (std::size_t i = 0; i < SurfaceImpedance.size(); ++i) {
    TMatrix2 T = TMatrix2::Identity();
    // Multiplying from the left puts layer 0, next to the backing, rightmost: two layers give M1 *
    // M0. Reversing the order would describe the wall turned round.
    for (const auto& L : LayerList) T = L->GetTransmissionMatrix(static_cast<int>(i)) * T;
    SurfaceImpedance[i] = BackedImpedance(T, RadiationImpedance[i]);
  }
  CalculateReflectionFactor();
}

// Although const, this writes the centre frequencies into the shared grid parameters, so it must
// stay outside the parallel loop.
void TWallConstruction::BandAverages(const TRealVector& Values, TRealVector& Octaves, TRealVector& Thirds) const {
  TImpCalcParameters& G = ImpCalcParameters();
  FractionalOctaveAverage(Values, G.FrequencyVector, 1, Octaves, G.OctaveCentreFrequencies);
  FractionalOctaveAverage(Values, G.FrequencyVector, 3, Thirds, G.ThirdOctaveCentreFrequencies);
}

void TWallConstruction::CalculateReflectionFactor() {
  for (std::size_t i = 0; i < SurfaceImpedance.size(); ++i) {
    const TComplex zs = SurfaceImpedance[i], zr = RadiationImpedance[i];
    // The conjugate makes zs = conj(zr) the reflection-free match. For real values zs = 3 and zr =
    // 1, R is 0.5 and the absorption 1 - 0.25 = 0.75.
    ReflectionFactor[i] = (zs - std::conj(zr)) / (zs + zr);
    AbsorptionCoefficient[i] = 1 - std::norm(ReflectionFactor[i]);
    // Equals the absorption above times Re(zr)^2 / |zr|^2, so the two agree when zr is real, as
    // for an infinite panel.
    RevisedAbsCoeff[i] = 4 * zs.real() * std::pow(zr.real(), 3) / (std::norm(zs + zr) * std::norm(zr));
  }
  BandAverages(AbsorptionCoefficient, AbsorptionCoefficient_OctAvg, AbsorptionCoefficient_ThirdOctAvg);
  BandAverages(RevisedAbsCoeff, RevisedAbsCoeff_OctAvg, RevisedAbsCoeff_ThirdOctAvg);
  ImpCalcParameters().OctaveBandCount = static_cast<int>(AbsorptionCoefficient_OctAvg.size());
}

// ---- One angle ----

TMatrix2 TWallConstruction::CalculateTransmissionMatrix(TComplex AnApparentAngle, int FreqIndex) const {
  TMatrix2 T = TMatrix2::Identity();
  for (const auto& L : LayerList) T = L->AngleTransmissionMatrix(AnApparentAngle, FreqIndex) * T;
  return T;
}

TComplex TWallConstruction::AngleSurfaceImpedance(TComplex zr, int i, double Theta) const {
  return BackedImpedance(CalculateTransmissionMatrix(TComplex(Theta, 0), i), zr);
}

void TWallConstruction::CalculateDiffuseAbsorptionCoefficients() {
  const TRadiationTerms R = RadiationTerms();
  const TGaussLegendre20& GL = GaussLegendre20();
  const int N = static_cast<int>(StatisticalAbsorptionCoefficient.size());
  // Tasks share R and GL for reading, keep their sums local and write just their own index i, so
  // no locking is needed for the result vectors.
  tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& Range) {
    for (int i = Range.begin(); i != Range.end(); ++i) {
      double Stat = 0, g = 0, Revised = 0;
      for (std::size_t m = 0; m < GL.Nodes.size(); ++m) {
        // Maps the nodes from -1 .. 1 to 0 .. Pi / 2; node 0 becomes 45 degrees. The factor Pi / 4
        // on the weight belongs to the same change of variable.
        const double Theta = Pi / 4 * (GL.Nodes[m] + 1);
        const double Weight = Pi / 4 * GL.Weights[m];
        const TComplex zr = PanelRadiationImpedance(R.zlf[i], R.r[i], R.kc[i], Theta);
        // The surface impedance at this angle serves both absorption integrals: one chain.
        const TComplex zs = AngleSurfaceImpedance(zr, i, Theta);
        const double Absorbed = 8 * zs.real() * std::sin(Theta) / std::norm(zs + zr);
        Stat += Weight * Absorbed;
        // Normalises PhysicalAbsorptionCoefficient2: Stat / g is the mean absorption weighted by 2
        // sin(Theta) / Re(zr). For an infinite panel g integrates to 1, so it matches Stat.
        g += Weight * 2 * std::sin(Theta) / zr.real();
        Revised += Weight * Absorbed * zr.real() * zr.real() / std::norm(zr);
      }
      StatisticalAbsorptionCoefficient[i] = Stat;
      PhysicalAbsorptionCoefficient2[i] = Stat / g;
      RevisedStatisticalAbsCoeff[i] = Revised;
    }
  });
  BandAverages(StatisticalAbsorptionCoefficient, StatisticalAbsorptionCoefficient_OctAvg,
               StatisticalAbsorptionCoefficient_ThirdOctAvg);
  BandAverages(PhysicalAbsorptionCoefficient2, PhysicalAbsorptionCoefficient2_OctAvg,
               PhysicalAbsorptionCoefficient2_ThirdOctAvg);
  BandAverages(RevisedStatisticalAbsCoeff, RevisedStatisticalAbsCoeff_OctAvg,
               RevisedStatisticalAbsCoeff_ThirdOctAvg);
}

// ---- Export ----

TSFreqArr TWallConstruction::ExportDiffuseAbsCoeffs(bool CheckValues, bool& ExportOK) {
  TSFreqArr Result;
  Result.Fill(0);
  const int Count = std::min<int>(ImpCalcParameters().OctaveBandCount,
                                  static_cast<int>(RevisedStatisticalAbsCoeff_OctAvg.size()));
  const int Bands = std::min(Count, static_cast<int>(TSFreqArr::Count));
  // Without checking, the values pass through as they are and ExportOK is left untouched. Result
  // counts from 1, so octave k goes to k + 1.
  if (!CheckValues) {
    for (int k = 0; k < Bands; ++k) Result[k + 1] = static_cast<float>(RevisedStatisticalAbsCoeff_OctAvg[k]);
    return Result;
  }
  ExportOK = true;
  constexpr double Lowest = 0.01;
  bool Asked = false, RaiseLow = false, Negative = false, High = false;
  for (int k = 0; k < Bands; ++k) {
    double v = RevisedStatisticalAbsCoeff_OctAvg[k];
    // Written as a negation so that NaN also lands here and becomes 1.
    if (!(v <= 1)) {
      v = 1;
      High = true;
    } else if (v < Lowest) {
      // Asked once, at the first low band; the answer then holds for the later ones. With Yes,
      // -0.2 and 0.005 both become 0.01; with No, 0.005 stays and -0.2 is cut to 0 below.
      if (!Asked) {
        Asked = true;
        std::string X = FormulaNumber(Lowest, 4);
        for (char& C : X)
          if (C == '.') C = DecimalSeparator();
        const int Answer = ShowMessageDlg("Absorption values below " + X + ". Change them to " + X + "?",
                                          TMsgDlgType::mtConfirmation, mbYesNoCancel);
        if (Answer == mrCancel) {
          ExportOK = false;
          Result.Fill(0);
          return Result;
        }
        RaiseLow = Answer == mrYes;
      }
      if (RaiseLow) v = Lowest;
    }
    if (!(v >= 0)) {
      v = 0;
      Negative = true;
    }
    Result[k + 1] = static_cast<float>(v);
  }
  if (Negative || High) {
    std::string Msg;
    if (Negative) Msg = "Negative values have been truncated to 0.";
    if (High) Msg += "\nSome high absorption values have been truncated to 1.";
    ShowMessageDlg(Msg, TMsgDlgType::mtWarning, mbOK);
  }
  return Result;
}

}  // namespace telvo
