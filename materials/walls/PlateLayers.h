#pragma once
// Plates with circular holes or rectangular slots as a layer of equivalent fluid (the air in the
// openings, with the exact viscous and thermal functions of their cross-section) behind the mass
// of the air moving at both faces of each opening.

#include "materials/walls/Layer.h"

namespace telvo {

class TPlateLayer : public TFluidLayer {
 public:
  void UpdateTransmissionMatrix() override;

  double PerforationRatio = 0;
  double EndCorrection = 0;
  double CorrectionFactor = 1;
  TCplxVector ComplexDensity;
  TCplxVector Compressibility;
  TCplxVector AirLayerImpedance;

 protected:
  TPlateLayer(double AThickness, std::string ALayerName);
  // Zc and Gamma from the density and compressibility of the openings.
  void FluidParameters();
};

// Circular holes on a rectangular lattice Dx by Dy.
class TPerforatedPlate : public TPlateLayer {
 public:
  TPerforatedPlate(double AHoleDiameter, double AHoleDistanceX, double AHoleDistanceY,
                   double AThickness, std::string AName);
  double HoleDiameter() const { return FHoleDiameter; }
  double HoleDistanceX() const { return FHoleDistanceX; }
  double HoleDistanceY() const { return FHoleDistanceY; }
  void SetHoleDiameter(double Value);
  void SetHoleDistanceX(double Value);
  void SetHoleDistanceY(double Value);
  // Also replaces the end correction by the lattice sum.
  void SetThickness(double Value) override;
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override;

  double HoleRadius = 0;

 private:
  void TubeUpdate();
  double FHoleDiameter, FHoleDistanceX, FHoleDistanceY;
};

// Rectangular slots w by L on a lattice Dw by DL, or slits across the plate (InfiniteLength).
class TRectangleSlotPlate : public TPlateLayer {
 public:
  TRectangleSlotPlate(double ASlotWidth, double AWidthDistance, double ASlotLength,
                      double ALengthDistance, bool IsInfinite, double AThickness, std::string ALayerName);
  double SlotWidth() const { return FSlotWidth; }
  double SlotLength() const { return FSlotLength; }
  double WidthDistance() const { return FWidthDistance; }
  double LengthDistance() const { return FLengthDistance; }
  bool InfiniteLength() const { return FInfiniteLength; }
  void SetSlotWidth(double Value);
  void SetSlotLength(double Value);
  void SetWidthDistance(double Value);
  void SetLengthDistance(double Value);
  void SetInfiniteLength(bool Value);
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override;

 private:
  void SlotUpdate();
  double FSlotWidth, FSlotLength = 0, FWidthDistance, FLengthDistance = 0;
  bool FInfiniteLength;
};

// The viscous or thermal function 1 - 2 J1(kr) / (kr J0(kr)) of a circular tube of radius r for
// a density-like parameter RhoPrime at frequency f.
TComplex CircularTubeFunction(double RhoPrime, double f, double r);
// The same function of a rectangular duct L by w (10 x 10 terms of its double series).
TComplex RectangleFunction(double RhoPrime, double f, double L, double w);

}  // namespace telvo
