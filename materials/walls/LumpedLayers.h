#pragma once
// Lumped layers: one series impedance Z between the air on the two faces, T = [[1, Z], [0, 1]].
// Thin porous facings, slotted and perforated panels, micro-perforated panels after Maa, limp
// membranes and thin plates with bending stiffness (the latter two depend on the angle).

#include "materials/walls/Layer.h"

namespace telvo {

class TLumpedLayer : public TLayer {
 public:
  void UpdateTransmissionMatrix() override;
  TCplxVector GetLayerImpedance() const { return LayerImpedance; }

  TCplxVector LayerImpedance;  // Z / Z0

 protected:
  TLumpedLayer(double AThickness, std::string AName);
};

class TPorousFacing : public TLumpedLayer {
 public:
  TPorousFacing(double APorosity, double AFrameDensity, double AFlowResistivity, double ATortuosity,
                double AThickness, std::string ALayerName);
  double Porosity() const { return FPorosity; }
  double FrameDensity() const { return FFrameDensity; }
  double FlowResistivity() const { return FFlowResistivity; }
  double Tortuosity() const { return FTortuosity; }
  void SetPorosity(double Value);
  void SetFrameDensity(double Value);
  void SetFlowResistivity(double Value);
  void SetTortuosity(double Value);
  void SetThickness(double Value) override;
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override;

  double Rho2 = 0, Rhoa = 0;

 private:
  void Update();
  double FPorosity, FFrameDensity, FFlowResistivity, FTortuosity;
};

class TLongSlottedPlate : public TLumpedLayer {
 public:
  TLongSlottedPlate(double ASlitWidth, double ASlitDistance, double AThickness, std::string ALayerName);
  double SlitWidth() const { return FSlitWidth; }
  double SlitDistance() const { return FSlitDistance; }
  double FabricResistance() const { return FFabricResistance; }
  void SetSlitWidth(double Value);
  void SetSlitDistance(double Value);
  void SetFabricResistance(double Value);
  void SetThickness(double Value) override;
  void RemoveFabric();
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override;

  double Perforation = 0;

 private:
  void Update();
  double FSlitWidth, FSlitDistance, FFabricResistance = 0;
};

class TMembrane : public TLumpedLayer {
 public:
  TMembrane(double AResistance, double ADensity, double AThickness, std::string ALayerName);
  double InnerResistance() const { return FInnerResistance; }
  double Density() const { return FDensity; }
  void SetInnerResistance(double Value);
  void SetDensity(double Value);
  void SetThickness(double Value) override;
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override;

  double MassPerUnitArea = 0;

 private:
  void Update();
  double FInnerResistance, FDensity;
};

// An infinite thin plate with bending stiffness (mass law with coincidence).
class TAdvancedMembrane : public TLumpedLayer {
 public:
  TAdvancedMembrane(const TCplxVector& AnInputAngle, double ADensity, double AYoungModulus,
                    double APoissonRatio, double AInternalLossFactor, double AThickness,
                    std::string ALayerName);
  double Density() const { return FDensity; }
  double YoungModulus() const { return FYoungModulus; }
  double PoissonRatio() const { return FPoissonRatio; }
  double InternalLossFactor() const { return FInternalLossFactor; }
  void SetDensity(double Value);
  void SetYoungModulus(double Value);
  void SetPoissonRatio(double Value);
  void SetInternalLossFactor(double Value);
  void SetThickness(double Value) override;
  bool IsAngleDependent() const override { return true; }
  void SetLayerAngle(const TCplxVector& AnApparentAngle) override;
  // The absolute impedance for one angle at grid index FreqIndex.
  virtual TComplex CalculateLayerImpedance(TComplex AnApparentAngle, int FreqIndex) const;
  TMatrix2 AngleTransmissionMatrix(TComplex AnApparentAngle, int FreqIndex) const override;
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override;

  double MassPerUnitArea = 0;
  double CriticalFrequency = 0;
  TRealVector LossFactor;
  TCplxVector SinTheta;

 protected:
  // A = (f / fc)^2 sin^4(theta) of the plate's coincidence.
  TComplex CoincidenceTerm(TComplex AnApparentAngle, double f) const;
  void MassAndLoss();
  void CriticalFrequencyUpdate();
  // What depends on the critical frequency besides the impedance.
  virtual void CriticalFrequencyChanged() {}
  // Fills LayerImpedance from the current angle, then the matrix.
  void Update();

  double FDensity, FYoungModulus, FPoissonRatio, FInternalLossFactor;
};

// A finite plate: the advanced membrane with the stiffness of its first mode.
class TStiffMembrane : public TAdvancedMembrane {
 public:
  TStiffMembrane(const TCplxVector& AnInputAngle, bool AIsInfinite, double APlateLength,
                 double APlateWidth, double ADensity, double AYoungModulus, double APoissonRatio,
                 double AInternalLossFactor, double AThickness, std::string ALayerName);
  double PlateLength() const { return FPlateLength; }
  double PlateWidth() const { return FPlateWidth; }
  bool IsInfinite() const { return FIsInfinite; }
  void SetPlateLength(double Value);
  void SetPlateWidth(double Value);
  void SetIsInfinite(bool Value);
  // The size is taken only for a finite plate.
  void SetDimensions(bool AIsInfinite, double APlateLength, double APlateWidth);
  TComplex CalculateLayerImpedance(TComplex AnApparentAngle, int FreqIndex) const override;
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override;

  double Frequency11 = 0;

 protected:
  void CriticalFrequencyChanged() override { ModeUpdate(); }

 private:
  void ModeUpdate();
  double FPlateLength, FPlateWidth;
  bool FIsInfinite;
};

class TSimplePerforatedPlate : public TLumpedLayer {
 public:
  TSimplePerforatedPlate(double ADiameter, double APerforationRatio, double AThickness,
                         std::string ALayerName);
  double Diameter() const { return FDiameter; }
  double PerforationRatio() const { return FPerforationRatio; }
  double FabricResistance() const { return FFabricResistance; }
  void SetDiameter(double Value);
  // Only ratios strictly between 0 and 1 are taken.
  void SetPerforationRatio(double Value);
  void SetFabricResistance(double Value);
  void SetThickness(double Value) override;
  void RemoveFabric();
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override;

 private:
  void Update();
  double FDiameter, FPerforationRatio, FFabricResistance = 0;
};

// Micro-perforated panel after Maa.
class TPerforatedPlateMaa : public TLumpedLayer {
 public:
  TPerforatedPlateMaa(double ADiameter, double APerforationRatio, double AThickness,
                      std::string ALayerName);
  double Diameter() const { return FDiameter; }
  double PerforationRatio() const { return FPerforationRatio; }
  void SetDiameter(double Value);
  // Only ratios strictly between 0 and 1 are taken.
  void SetPerforationRatio(double Value);
  void SetThickness(double Value) override;
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override;

 private:
  void Update();
  double FDiameter, FPerforationRatio;
};

}  // namespace telvo
