#pragma once
// The layer of a wall construction: a 2x2 complex transfer matrix per grid frequency, and the
// equivalent-fluid layers on which the porous, medium and plate models build.
//
// Every concrete layer follows one pattern: the constructor stores the parameters, derives what
// depends on them and computes the matrix; each parameter's setter recomputes exactly what
// depends on it and then the matrix, so the matrix always matches the parameters.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "materials/walls/ImpCalcParameters.h"

namespace telvo {

// One parameter of a layer as the formula text names it: the value as a number (a Boolean as 0
// or 1, an enumeration as its ordinal) and the setter that recomputes the layer.
struct TLayerProperty {
  enum class TKind { Float, Bool, Enum };
  const char* Name;
  TKind Kind;
  int EnumCount;  // Enum: the ordinals 0 .. EnumCount - 1
  std::function<double()> Get;
  std::function<void(double)> Set;
};

class TLayer {
 public:
  TLayer(double AThickness, std::string AName);
  virtual ~TLayer() = default;
  TLayer(const TLayer&) = delete;
  TLayer& operator=(const TLayer&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  double Thickness() const { return FThickness; }
  virtual void SetThickness(double Value);
  TLayerType LayerType() const { return FLayerType; }
  bool AutoName() const { return FAutoName; }
  // True: the name becomes the display name of the layer's type.
  void SetAutoName(bool Value);

  virtual void UpdateTransmissionMatrix() = 0;
  // A new layer of the same class built from the current parameters (and input angle), with
  // the same AutoName flag.
  virtual std::unique_ptr<TLayer> Copy() const = 0;

  // The stored matrix at grid index Index.
  TMatrix2 GetTransmissionMatrix(int Index) const;
  // The matrix for one (complex) angle of incidence at grid index FreqIndex. Layers whose
  // matrix does not depend on the angle return the stored terms. Safe to call from several
  // threads at once: it reads the layer only.
  virtual TMatrix2 AngleTransmissionMatrix(TComplex AnApparentAngle, int FreqIndex) const;
  // Whether the layer takes the construction's apparent angle (SetLayerAngle below).
  virtual bool IsAngleDependent() const { return false; }
  virtual void SetLayerAngle(const TCplxVector& AnApparentAngle);

  // The class's own parameters in the order the formula text writes them.
  virtual std::vector<TLayerProperty> Properties() = 0;

  TCplxVector MatrixTerm11, MatrixTerm12, MatrixTerm21, MatrixTerm22;
  TCplxVector InputApparentAngle;

 protected:
  // The grid the models read.
  static const TImpCalcParameters& Grid() { return ImpCalcParameters(); }
  // Takes AnApparentAngle as the layer's input angle (which may be that vector itself).
  void TakeInputAngle(const TCplxVector& AnApparentAngle);
  // Copy's last step: the copy takes this layer's AutoName flag.
  std::unique_ptr<TLayer> Finish(std::unique_ptr<TLayer> Copy) const;

  std::string FName;
  double FThickness;
  TLayerType FLayerType = ltMedium;
  bool FAutoName = false;
};

// A layer of equivalent fluid: characteristic impedance Zc / Z0 and propagation constant Gamma.
class TFluidLayer : public TLayer {
 public:
  TFluidLayer(const TCplxVector& ACharacteristicImpedance, const TCplxVector& APropagationConstant,
              double AThickness, std::string ALayerName);
  void UpdateTransmissionMatrix() override;
  std::unique_ptr<TLayer> Copy() const override;
  std::vector<TLayerProperty> Properties() override { return {}; }

  TCplxVector CharacteristicImpedance;
  TCplxVector PropagationConstant;

 protected:
  // The base part only, for classes that fill the two vectors themselves.
  TFluidLayer(double AThickness, std::string AName);
};

// A fluid layer in which sound travels obliquely, refracted by Snell's law.
class TExtendedReactionLayer : public TFluidLayer {
 public:
  void UpdateTransmissionMatrix() override;
  bool IsAngleDependent() const override { return true; }
  void SetLayerAngle(const TCplxVector& AnApparentAngle) override;

  TCplxVector LayerAngle;
  TCplxVector LayerCosTerm;

 protected:
  TExtendedReactionLayer(double AThickness, std::string ALayerName, const TCplxVector& AnInputAngle);
  // The oblique-layer matrix for propagation cosine CosTerm at grid index i.
  TMatrix2 ObliqueMatrix(TComplex CosTerm, int i) const;
};

}  // namespace telvo
