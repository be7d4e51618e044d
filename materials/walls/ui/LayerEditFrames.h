#pragma once
// The edit frames of the wall-construction calculator: one small panel of fields per layer type,
// shown for the selected layer. A frame holds no layer: the window loads a layer's values into
// it (which never notifies), the frame checks what it can, keeps its derived labels and emits
// LayerFrameChanged when the user changed something valid; the window then has the frame build
// the new layer from its fields. Lengths are shown in millimetres and Young's modulus in GPa.

#include <QWidget>

#include <array>
#include <memory>
#include <string>

#include "materials/walls/Layer.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;

namespace telvo {

class TQzrSpinEdit;

// What a frame needs besides its own fields to build a layer.
struct TLayerBuildContext {
  TCplxVector InputAngle;
  double Thickness = 0;  // m
  std::string Name;
  // The panel of the construction, for the finite plate.
  bool PanelIsInfinite = true;
  double PanelLength = 0;
  double PanelWidth = 0;
};

class TLayerEditFrame : public QWidget {
  Q_OBJECT
 public:
  TLayerEditFrame(TLayerType AType, QWidget* Parent);
  TLayerType LayerType() const { return FType; }
  // Fills the fields from ALayer (of this frame's type) without notifying.
  void LoadLayer(const TLayer& ALayer);
  // A new layer from the fields.
  virtual std::unique_ptr<TLayer> BuildLayer(const TLayerBuildContext& C) const = 0;
  // Called when the window shows the frame for a type change: derived labels from the fields.
  virtual void Refresh() {}

 signals:
  // A field changed to a value from which a layer can be built. Connected directly: the window
  // has rebuilt the layer when the emit returns.
  void LayerFrameChanged();

 protected:
  virtual void Load(const TLayer& ALayer) = 0;
  void Notify();
  // A spin edit with its caption in the frame's form.
  TQzrSpinEdit* AddSpin(const char* Name, const char* Caption, double Value, int Decimals, double Step,
                        double Page, double Max = 1e12, QFormLayout* Into = nullptr);
  QLabel* AddLabel(const char* Name, const char* Text);
  QCheckBox* AddCheck(const char* Name, const char* Caption);
  // Runs Handler on every change of the spin edit that is not a load.
  template <typename F>
  void OnChangeDo(TQzrSpinEdit* Spin, F Handler);

  QFormLayout* Form;
  bool FLoading = false;

 private:
  TLayerType FType;
};

// The perforation ratio text of the slot and perforated-plate frames: 1 significant digit shown
// with 2 decimals, or the warning when the ratio is not a number below 1. True when valid.
bool PerforationRatioValid(double Ratio);
std::string PerforationRatioText(double Ratio, bool LineBreak, const char* Caption = "Perforation ratio: ");

class TPorousLayerFrame : public TLayerEditFrame {
  Q_OBJECT
 public:
  explicit TPorousLayerFrame(QWidget* Parent = nullptr);
  std::unique_ptr<TLayer> BuildLayer(const TLayerBuildContext& C) const override;
  TQzrSpinEdit* FlowResistivityAdvSpinEdit;

 protected:
  void Load(const TLayer& ALayer) override;
};

class TPorousFacingEditFrame : public TLayerEditFrame {
  Q_OBJECT
 public:
  explicit TPorousFacingEditFrame(QWidget* Parent = nullptr);
  std::unique_ptr<TLayer> BuildLayer(const TLayerBuildContext& C) const override;
  TQzrSpinEdit *PorosityAdvSpinEdit, *DensityAdvSpinEdit, *FlowResistivityAdvSpinEdit, *TortuosityAdvSpinEdit;

 protected:
  void Load(const TLayer& ALayer) override;
};

class TSlottedPlateFrame : public TLayerEditFrame {
  Q_OBJECT
 public:
  explicit TSlottedPlateFrame(QWidget* Parent = nullptr);
  std::unique_ptr<TLayer> BuildLayer(const TLayerBuildContext& C) const override;
  void Refresh() override { UpdatePerforationRatio(); }
  void UpdatePerforationRatio();
  double Perforation = 0;
  TQzrSpinEdit *SlitWidthInMMAdvSpinEdit, *SlitDistanceInMMAdvSpinEdit, *FabricResistanceAdvSpinEdit;
  QLabel *PerforationLabel, *FabricResistanceLabel;
  QCheckBox* AddFabricCheckBox;

 protected:
  void Load(const TLayer& ALayer) override;

 private:
  void ChangeSlits();
  void AddFabricCheckBoxClick();
};

class TRectangleSlotFrame : public TLayerEditFrame {
  Q_OBJECT
 public:
  explicit TRectangleSlotFrame(QWidget* Parent = nullptr);
  std::unique_ptr<TLayer> BuildLayer(const TLayerBuildContext& C) const override;
  void Refresh() override { UpdatePerforationRatio(); }
  void UpdatePerforationRatio();
  double Perforation = 0;
  TQzrSpinEdit *SlitWidthInMMAdvSpinEdit, *SlitLengthInMMAdvSpinEdit, *WidthDistInMMAdvSpinEdit,
      *LengthDistInMMAdvSpinEdit;
  QCheckBox* InfiniteLengthCheckBox;
  QLabel* PerforationRatioLabel;

 protected:
  void Load(const TLayer& ALayer) override;

 private:
  void UpdateSlottedPanel();
  void RenewLimits();
  void InfiniteLengthCheckBoxClick();
};

class TMembraneEditFrame : public TLayerEditFrame {
  Q_OBJECT
 public:
  explicit TMembraneEditFrame(QWidget* Parent = nullptr);
  std::unique_ptr<TLayer> BuildLayer(const TLayerBuildContext& C) const override;
  TQzrSpinEdit *DensityAdvSpinEdit, *ResistanceAdvSpinEdit;

 protected:
  void Load(const TLayer& ALayer) override;
};

// The simple perforated panel (with its fabric), the micro-perforated plate after Maa and the
// plate defined by its ratio share the diameter and ratio fields.
class TRatioPerforatedFrame : public TLayerEditFrame {
  Q_OBJECT
 public:
  TRatioPerforatedFrame(TLayerType AType, QWidget* Parent);
  std::unique_ptr<TLayer> BuildLayer(const TLayerBuildContext& C) const override;
  QComboBox* HoleShapeComboBox = nullptr;
  TQzrSpinEdit *HoleDimensionInMMAdvSpinEdit, *PerforationAdvSpinEdit;
  QCheckBox* AddFabricCheckBox = nullptr;
  TQzrSpinEdit* FabricResistanceAdvSpinEdit = nullptr;
  QLabel* FabricResistanceLabel = nullptr;
  QLabel* WarningLabel = nullptr;

 protected:
  void Load(const TLayer& ALayer) override;

 private:
  void UpdatePerforatedPlate();
};

class TSimplePerforatedFrame : public TRatioPerforatedFrame {
  Q_OBJECT
 public:
  explicit TSimplePerforatedFrame(QWidget* Parent = nullptr) : TRatioPerforatedFrame(ltSimplePerforated, Parent) {}
};
class TPerforatedPlateMaaFrame : public TRatioPerforatedFrame {
  Q_OBJECT
 public:
  explicit TPerforatedPlateMaaFrame(QWidget* Parent = nullptr) : TRatioPerforatedFrame(ltPerforatedPlateMaa, Parent) {}
};
class TPerforatedPlateJBEditFrame : public TRatioPerforatedFrame {
  Q_OBJECT
 public:
  explicit TPerforatedPlateJBEditFrame(QWidget* Parent = nullptr) : TRatioPerforatedFrame(ltPerforatedPlateJB, Parent) {}
};

class TPerforatedPlateFrame : public TLayerEditFrame {
  Q_OBJECT
 public:
  explicit TPerforatedPlateFrame(QWidget* Parent = nullptr);
  std::unique_ptr<TLayer> BuildLayer(const TLayerBuildContext& C) const override;
  void Refresh() override { UpdatePerforationRatio(); }
  void UpdatePerforationRatio();
  double Perforation = 0;
  TQzrSpinEdit *HoleDiameterInMMAdvSpinEdit, *HoleDistanceXInMMAdvSpinEdit, *HoleDistanceYInMMAdvSpinEdit;
  QLabel* PerforationRatioLabel;

 protected:
  void Load(const TLayer& ALayer) override;
};

class TMediumLayerFrame : public TLayerEditFrame {
  Q_OBJECT
 public:
  explicit TMediumLayerFrame(QWidget* Parent = nullptr);
  std::unique_ptr<TLayer> BuildLayer(const TLayerBuildContext& C) const override;
  double RhoDisp = 0, cDisp = 0;
  QComboBox* MediumTypeAdvComboBox;
  TQzrSpinEdit *DensityAdvSpinEdit, *SpeedOfSoundAdvSpinEdit;

 protected:
  void Load(const TLayer& ALayer) override;

 private:
  // The fields for Medium: the medium's values, editable only for a custom fluid.
  void ShowMedium(TMedium Medium);
  void MediumTypeAdvComboBoxChange();
};

// The infinite plate and the finite plate: the same fields, with the plate's mass and
// coincidence frequency derived from the layer thickness the window gives.
class TPlateEditFrame : public TLayerEditFrame {
  Q_OBJECT
 public:
  TPlateEditFrame(TLayerType AType, QWidget* Parent);
  std::unique_ptr<TLayer> BuildLayer(const TLayerBuildContext& C) const override;
  // Takes the thickness (m) and recomputes both labels; does not notify.
  void UpdateLayerThickness(double AThickness);
  double LayerThickness = 0, MassPerUnitArea = 0, CriticalFrequency = 0;
  TQzrSpinEdit *DensityAdvSpinEdit, *YoungModulusInGPaAdvSpinEdit, *PoissonRatioAdvSpinEdit,
      *InternalLossFactorAdvSpinEdit;
  QLabel *MassPerUnitAreaLabel, *CriticalFrequencyLabel;

 protected:
  void Load(const TLayer& ALayer) override;

 private:
  void UpdateLabels();
};

class TAdvancedMembraneEditFrame : public TPlateEditFrame {
  Q_OBJECT
 public:
  explicit TAdvancedMembraneEditFrame(QWidget* Parent = nullptr) : TPlateEditFrame(ltAdvancedMembrane, Parent) {}
};
class TStiffMembraneEditFrame : public TPlateEditFrame {
  Q_OBJECT
 public:
  explicit TStiffMembraneEditFrame(QWidget* Parent = nullptr) : TPlateEditFrame(ltStiffMembrane, Parent) {}
};

// One frame of each type, indexed by TLayerType, owned by Parent.
std::array<TLayerEditFrame*, LayerTypeCount> CreateLayerEditFrames(QWidget* Parent);

}  // namespace telvo
