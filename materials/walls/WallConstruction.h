#pragma once
// A layered wall construction on a rigid wall or on open air: chains the layers' transfer
// matrices, derives the surface impedance, the panel's radiation impedance, the reflection factor
// and absorption at the chosen incidence angle and, by Gauss-Legendre integration over the angle,
// the diffuse-field absorption; averages them to octave and third-octave bands; writes and
// rebuilds itself as one line of formula text.
//
// Layer 0 lies on the backing, the last layer faces the room; the construction owns its layers.
// The diffuse-field integration splits the grid frequencies over oneTBB tasks; every frequency
// is summed on its own in a fixed order, so the results do not depend on the thread count.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "materials/walls/Layer.h"

namespace telvo {

class TWallConstruction {
 public:
  TWallConstruction();
  TWallConstruction(const TWallConstruction&) = delete;
  TWallConstruction& operator=(const TWallConstruction&) = delete;

  // ---- The layer list (index errors raise std::out_of_range) ----
  void AddLayer(std::unique_ptr<TLayer> ALayer);
  void InsertLayer(int Index, std::unique_ptr<TLayer> ALayer);
  void ReplaceLayer(int Index, std::unique_ptr<TLayer> ALayer);
  void DeleteLayer(int Index);
  void MoveLayer(int Index1, int Index2);
  // Releases every layer and zeroes the surface impedance; nothing else is recomputed.
  void EmptyConstruction();
  void UpdateTotalThickness();
  TLayer& Layer(int Index) const;
  int NLayers() const { return static_cast<int>(LayerList.size()); }

  // ---- Panel and backing ----
  double PanelLength() const { return FPanelLength; }
  double PanelWidth() const { return FPanelWidth; }
  TBacking Backing() const { return FBacking; }
  double TotalThickness() const { return FTotalThickness; }
  void SetPanelLength(double Value);
  void SetPanelWidth(double Value);
  void SetBacking(TBacking Value);

  // ---- Calculations ----
  // Radiation impedance at the incidence angle of the grid, the layers' angles and plate sizes,
  // then the surface impedance and the reflection.
  void CalculateRadiationImpedance();
  void UpdateAngles();
  void UpdateLayerDimensions();
  void CalculateSurfaceImpedance();
  void CalculateReflectionFactor();
  void CalculateDiffuseAbsorptionCoefficients();
  // The total matrix for one angle of incidence at grid index FreqIndex.
  TMatrix2 CalculateTransmissionMatrix(TComplex AnApparentAngle, int FreqIndex) const;

  // The octave values of RevisedStatisticalAbsCoeff_OctAvg; with CheckValues limited to 0 .. 1
  // (asking whether values below 0.01 become 0.01), ExportOK False when the user cancelled.
  TSFreqArr ExportDiffuseAbsCoeffs(bool CheckValues, bool& ExportOK);

  // ---- Formula text ----
  // The construction as one line; nothing (after telling the user) when a layer's name holds
  // one of "();", which the text cannot carry.
  std::optional<std::string> ExportFormula() const;
  // Empties the construction and rebuilds it from AFormulaString. A text that does not parse
  // (unknown type, key or value) leaves the construction empty and returns False with the
  // reason in ErrorText.
  bool BuildFromFormula(const std::string& AFormulaString, std::string* ErrorText = nullptr);

  int MatNumber = 0;
  std::string MatName;
  bool AddRefraction = false;
  // Plain flag: setting it recomputes nothing (the caller calls CalculateRadiationImpedance).
  bool IsInfinite = true;

  TCplxVector ApparentAngle;
  TCplxVector SurfaceImpedance;    // zs / Z0 at the incidence angle
  TCplxVector RadiationImpedance;  // zr / Z0 at the incidence angle
  TCplxVector ReflectionFactor;
  TRealVector AbsorptionCoefficient;
  TRealVector StatisticalAbsorptionCoefficient;
  TRealVector TheoreticalStatAbsCoeff;        // kept for the stored layout; never filled
  TRealVector PhysicalAbsorptionCoefficient1;  // kept for the stored layout; never filled
  TRealVector PhysicalAbsorptionCoefficient2;
  TRealVector RevisedAbsCoeff;
  TRealVector RevisedStatisticalAbsCoeff;

  TRealVector AbsorptionCoefficient_OctAvg, AbsorptionCoefficient_ThirdOctAvg;
  TRealVector RevisedAbsCoeff_OctAvg, RevisedAbsCoeff_ThirdOctAvg;
  TRealVector StatisticalAbsorptionCoefficient_OctAvg, StatisticalAbsorptionCoefficient_ThirdOctAvg;
  TRealVector PhysicalAbsorptionCoefficient2_OctAvg, PhysicalAbsorptionCoefficient2_ThirdOctAvg;
  TRealVector RevisedStatisticalAbsCoeff_OctAvg, RevisedStatisticalAbsCoeff_ThirdOctAvg;

 private:
  struct TRadiationTerms {
    TRealVector kc;
    TCplxVector zlf;
    TRealVector r;
  };
  TRadiationTerms RadiationTerms() const;
  TComplex PanelRadiationImpedance(TComplex zlf, double r, double kc, double Theta) const;
  TComplex AngleSurfaceImpedance(TComplex zr, int i, double Theta) const;
  TComplex BackedImpedance(const TMatrix2& T, TComplex zr) const;
  // Octave and third-octave averages of Values; records the band centres in the grid.
  void BandAverages(const TRealVector& Values, TRealVector& Octaves, TRealVector& Thirds) const;
  void CheckIndex(int Index, int Count) const;
  // The layer of a formula item with its groups applied; nullptr and ErrorText when it fails.
  std::unique_ptr<TLayer> LayerFromFormula(const std::string& Item, std::string& ErrorText) const;
  std::unique_ptr<TLayer> NewFormulaLayer(TLayerType Type) const;

  double FPanelLength = 0, FPanelWidth = 0;
  double a = 0, b = 0;
  TBacking FBacking = bRigid;
  double FTotalThickness = 0;
  std::vector<std::unique_ptr<TLayer>> LayerList;
};

}  // namespace telvo
