#pragma once
// Equivalent-fluid layers: a porous layer after Miki's model and a layer of air, water or
// another fluid (both refracting obliquely incident sound), and a perforated plate whose holes
// act as a fluid with the tortuosity of their end correction.

#include "materials/walls/Layer.h"

namespace telvo {

class TPorousLayer : public TExtendedReactionLayer {
 public:
  TPorousLayer(const TCplxVector& AnInputAngle, double AResistivity, double AThickness,
               std::string ALayerName);
  double Resistivity() const { return FResistivity; }
  void SetResistivity(double Value);
  std::unique_ptr<TLayer> Copy() const override;
  TMatrix2 AngleTransmissionMatrix(TComplex AnApparentAngle, int FreqIndex) const override;
  std::vector<TLayerProperty> Properties() override;

 private:
  void MikiUpdate();
  double FResistivity;
};

class TMediumLayer : public TExtendedReactionLayer {
 public:
  TMediumLayer(const TCplxVector& AnInputAngle, double ADensity, double ASpeedOfSound,
               TMedium AMediumType, double AThickness, std::string ALayerName);
  double Density() const { return FDensity; }
  double SpeedOfSound() const { return FSpeedOfSound; }
  TMedium MediumType() const { return FMediumType; }
  void SetDensity(double Value);
  void SetSpeedOfSound(double Value);
  // Air and water bring their own density and speed of sound; a generic medium keeps both.
  void SetMediumType(TMedium Value);
  std::unique_ptr<TLayer> Copy() const override;
  TMatrix2 AngleTransmissionMatrix(TComplex AnApparentAngle, int FreqIndex) const override;
  std::vector<TLayerProperty> Properties() override;

  TRealVector kMedium;

 private:
  double FDensity;
  double FSpeedOfSound;
  TMedium FMediumType;
};

class TPerforatedPlateJB : public TFluidLayer {
 public:
  TPerforatedPlateJB(double ADiameter, double APerforationRatio, double AThickness,
                     std::string ALayerName);
  double Diameter() const { return FDiameter; }
  double PerforationRatio() const { return FPerforationRatio; }
  void SetDiameter(double Value);
  // Only ratios strictly between 0 and 1 are taken.
  void SetPerforationRatio(double Value);
  void SetThickness(double Value) override;
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override;

  double EndCorrection = 0;
  double HoleRadius = 0;
  double Tortuosity = 1;
  TCplxVector ComplexDensity;
  TCplxVector Compressibility;

 private:
  void Update();
  double FDiameter;
  double FPerforationRatio;
};

}  // namespace telvo
