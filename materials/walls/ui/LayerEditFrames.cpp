/*
 * Builds the edit forms for the wall layers and converts between a layer's SI values and the units
 * shown in the fields. A layer comes in through LoadLayer, which raises FLoading around the
 * frame's own Load; a new layer goes out through BuildLayer, which reads the fields and takes
 * thickness and name from the context. Edits by the user run through handlers that refresh the
 * derived labels and end in Notify, which emits LayerFrameChanged. Since the spin handlers are
 * silent while FLoading is up, each Load has to refresh its frame's derived labels itself.
 */
#include "materials/walls/ui/LayerEditFrames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

#include <cmath>
#include <numbers>

#include "core/TextHelpers.h"
#include "core/ui/QzrSpinEdit.h"
#include "materials/walls/FluidLayers.h"
#include "materials/walls/LumpedLayers.h"
#include "materials/walls/PlateLayers.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

// ---- The family ----

TLayerEditFrame::TLayerEditFrame(TLayerType AType, QWidget* Parent) : QWidget(Parent), FType(AType) {
  // The type doubles as the index into the keyword table, so it must be a real layer type.
  setObjectName(LayerTypeKeywords[AType]);
  Form = new QFormLayout(this);
  Form->setContentsMargins(4, 4, 4, 4);
}

void TLayerEditFrame::LoadLayer(const TLayer& ALayer) {
  // Setting the fields fires their change signals; the flag keeps these from being reported as
  // edits. It is cleared afterwards, not restored, so calls must not be nested.
  FLoading = true;
  Load(ALayer);
  FLoading = false;
}

// The flag is tested here as well as in OnChangeDo, because check boxes and the medium list are
// connected directly and reach this without passing through there.
void TLayerEditFrame::Notify() {
  if (!FLoading) emit LayerFrameChanged();
}

// The range is set before the value, so the starting value is already held between 0 and Max. The
// row goes into Into when one is given, otherwise into the frame's main form. No handler is
// connected here; a constructor does that once its fields exist.
TQzrSpinEdit* TLayerEditFrame::AddSpin(const char* Name, const char* Caption, double Value, int Decimals,
                                       double Step, double Page, double Max, QFormLayout* Into) {
  auto* S = new TQzrSpinEdit(this);
  S->setObjectName(Name);
  S->SetPrecision(Decimals);
  S->SetMinValue(0);
  S->SetMaxValue(Max);
  S->SetIncrement(Step);
  S->SetPageIncrement(Page);
  S->SetValue(Value);
  (Into != nullptr ? Into : Form)->addRow(Caption, S);
  return S;
}

QLabel* TLayerEditFrame::AddLabel(const char* Name, const char* Text) {
  auto* L = new QLabel(Text, this);
  L->setObjectName(Name);
  Form->addRow(L);
  return L;
}

QCheckBox* TLayerEditFrame::AddCheck(const char* Name, const char* Caption) {
  auto* C = new QCheckBox(Caption, this);
  C->setObjectName(Name);
  Form->addRow(C);
  return C;
}

// Handler is copied into the connection, and FLoading is read when the signal arrives, not when
// the connection is made. Naming this as the context object ends the connection when the frame is
// destroyed.
template <typename F>
void TLayerEditFrame::OnChangeDo(TQzrSpinEdit* Spin, F Handler) {
  connect(Spin, &TQzrSpinEdit::Changed, this, [this, Handler] {
    if (!FLoading) Handler();
  });
}

// A width of 5 over a distance of 0 gives infinity, and 0 over 0 gives NaN; both are refused, as
// is a ratio of exactly 1. A ratio of 0 passes.
bool PerforationRatioValid(double Ratio) { return !std::isnan(Ratio) && Ratio < 1; }

std::string PerforationRatioText(double Ratio, bool LineBreak, const char* Caption) {
  // The message replaces the caption too, so a label never shows an invalid number.
  if (!PerforationRatioValid(Ratio)) return "Invalid perforation ratio!";
  return std::string(Caption) + (LineBreak ? "\n" : "") + FloatToStrFixedPrec(1, 2, Ratio);
}

namespace {
// Fields in millimetres, layers in metres.
double mm(TQzrSpinEdit* S) { return S->Value() / 1000; }
}  // namespace

// ---- Porous layer, porous facing, membrane: every change notifies ----

TPorousLayerFrame::TPorousLayerFrame(QWidget* Parent) : TLayerEditFrame(ltPorous, Parent) {
  FlowResistivityAdvSpinEdit =
      AddSpin("FlowResistivityAdvSpinEdit", "Flow resistivity (N.s.m-4)", 10000, 0, 1000, 1000);
  // Nothing is derived from this field, so the handler can report straight away.
  OnChangeDo(FlowResistivityAdvSpinEdit, [this] { Notify(); });
}

void TPorousLayerFrame::Load(const TLayer& ALayer) {
  // The cast to a reference throws std::bad_cast for a layer of another type, so a layer must go
  // to the frame made for its type. The other Load functions rely on the same rule.
  FlowResistivityAdvSpinEdit->SetValue(dynamic_cast<const TPorousLayer&>(ALayer).Resistivity());
}

// Angle, thickness and name are not edited in the frame; they come from the context each time a
// layer is built.
std::unique_ptr<TLayer> TPorousLayerFrame::BuildLayer(const TLayerBuildContext& C) const {
  return std::make_unique<TPorousLayer>(C.InputAngle, FlowResistivityAdvSpinEdit->Value(), C.Thickness, C.Name);
}

TPorousFacingEditFrame::TPorousFacingEditFrame(QWidget* Parent) : TLayerEditFrame(ltPorousFacing, Parent) {
  // Porosity is a fraction, so the last argument caps the field at 1; the fields below keep
  // AddSpin's default maximum.
  PorosityAdvSpinEdit = AddSpin("PorosityAdvSpinEdit", "Porosity", 0.5, 2, 0.01, 0.1, 1);
  DensityAdvSpinEdit = AddSpin("DensityAdvSpinEdit", "Frame density (kg.m-3)", 20, 0, 1, 10);
  FlowResistivityAdvSpinEdit =
      AddSpin("FlowResistivityAdvSpinEdit", "Flow resistivity (N.s.m-4)", 10000, 0, 1000, 1000);
  TortuosityAdvSpinEdit = AddSpin("TortuosityAdvSpinEdit", "Tortuosity", 1.0, 2, 0.1, 1);
  for (TQzrSpinEdit* S :
       {PorosityAdvSpinEdit, DensityAdvSpinEdit, FlowResistivityAdvSpinEdit, TortuosityAdvSpinEdit})
    OnChangeDo(S, [this] { Notify(); });
}

void TPorousFacingEditFrame::Load(const TLayer& ALayer) {
  const auto& L = dynamic_cast<const TPorousFacing&>(ALayer);
  PorosityAdvSpinEdit->SetValue(L.Porosity());
  DensityAdvSpinEdit->SetValue(L.FrameDensity());
  FlowResistivityAdvSpinEdit->SetValue(L.FlowResistivity());
  TortuosityAdvSpinEdit->SetValue(L.Tortuosity());
}

std::unique_ptr<TLayer> TPorousFacingEditFrame::BuildLayer(const TLayerBuildContext& C) const {
  return std::make_unique<TPorousFacing>(PorosityAdvSpinEdit->Value(), DensityAdvSpinEdit->Value(),
                                         FlowResistivityAdvSpinEdit->Value(), TortuosityAdvSpinEdit->Value(),
                                         C.Thickness, C.Name);
}

TMembraneEditFrame::TMembraneEditFrame(QWidget* Parent) : TLayerEditFrame(ltMembrane, Parent) {
  DensityAdvSpinEdit = AddSpin("DensityAdvSpinEdit", "Density (kg.m^-3)", 1000, 0, 10, 100);
  ResistanceAdvSpinEdit = AddSpin("ResistanceAdvSpinEdit", "Inner resistance (N.s.m^-3)", 1000, 0, 1, 10);
  for (TQzrSpinEdit* S : {DensityAdvSpinEdit, ResistanceAdvSpinEdit}) OnChangeDo(S, [this] { Notify(); });
}

void TMembraneEditFrame::Load(const TLayer& ALayer) {
  const auto& L = dynamic_cast<const TMembrane&>(ALayer);
  DensityAdvSpinEdit->SetValue(L.Density());
  ResistanceAdvSpinEdit->SetValue(L.InnerResistance());
}

std::unique_ptr<TLayer> TMembraneEditFrame::BuildLayer(const TLayerBuildContext& C) const {
  // The constructor takes the resistance before the density, the reverse of the order on the form.
  // Both are plain numbers, so a swap would still compile.
  return std::make_unique<TMembrane>(ResistanceAdvSpinEdit->Value(), DensityAdvSpinEdit->Value(), C.Thickness,
                                     C.Name);
}

// ---- Long-slot plate ----

TSlottedPlateFrame::TSlottedPlateFrame(QWidget* Parent) : TLayerEditFrame(ltLongSlotPlate, Parent) {
  SlitWidthInMMAdvSpinEdit = AddSpin("SlitWidthInMMAdvSpinEdit", "Slit Width (mm)", 1.0, 3, 0.1, 10);
  SlitDistanceInMMAdvSpinEdit = AddSpin("SlitDistanceInMMAdvSpinEdit", "C-C Distance (mm)", 10.0, 2, 1, 10);
  PerforationLabel = AddLabel("PerforationLabel", "Perforation ratio:");
  AddFabricCheckBox = AddCheck("AddFabricCheckBox", "Add Fabric");
  FabricResistanceAdvSpinEdit = AddSpin("FabricResistanceAdvSpinEdit", "Fabric resistance (N.s.m-3)", 1000, 0, 10, 100);
  // addRow made this label from the caption. It is fetched so that it can be hidden together with
  // its field; hiding the field alone would leave the caption standing.
  FabricResistanceLabel = qobject_cast<QLabel*>(Form->labelForField(FabricResistanceAdvSpinEdit));
  FabricResistanceLabel->setObjectName("FabricResistanceLabel");
  FabricResistanceLabel->hide();
  FabricResistanceAdvSpinEdit->hide();
  // Fills the label from the starting values, 1 mm over 10 mm or 0.1, before any handler is
  // connected.
  UpdatePerforationRatio();
  for (TQzrSpinEdit* S : {SlitWidthInMMAdvSpinEdit, SlitDistanceInMMAdvSpinEdit}) OnChangeDo(S, [this] { ChangeSlits(); });
  OnChangeDo(FabricResistanceAdvSpinEdit, [this] { Notify(); });
  // The clicked signal comes from the user's clicks and not from setChecked, so Load must set the
  // visibility of the fabric row itself.
  connect(AddFabricCheckBox, &QCheckBox::clicked, this, [this] { AddFabricCheckBoxClick(); });
}

void TSlottedPlateFrame::UpdatePerforationRatio() {
  // Both lengths are in millimetres, so the unit cancels. A distance of 0 gives infinity or NaN,
  // which the label reports as invalid.
  Perforation = SlitWidthInMMAdvSpinEdit->Value() / SlitDistanceInMMAdvSpinEdit->Value();
  PerforationLabel->setText(Q(PerforationRatioText(Perforation, false)));
}

void TSlottedPlateFrame::ChangeSlits() {
  UpdatePerforationRatio();
  // The label follows each edit, but an impossible ratio is not reported. A width of 12 at a
  // distance of 10 gives 1.2: the label shows the message and no signal goes out until the ratio
  // is valid again.
  if (PerforationRatioValid(Perforation)) Notify();
}

void TSlottedPlateFrame::AddFabricCheckBoxClick() {
  FabricResistanceLabel->setVisible(AddFabricCheckBox->isChecked());
  FabricResistanceAdvSpinEdit->setVisible(AddFabricCheckBox->isChecked());
  Notify();
}

void TSlottedPlateFrame::Load(const TLayer& ALayer) {
  const auto& L = dynamic_cast<const TLongSlottedPlate&>(ALayer);
  SlitWidthInMMAdvSpinEdit->SetValue(L.SlitWidth() * 1000);
  SlitDistanceInMMAdvSpinEdit->SetValue(L.SlitDistance() * 1000);
  // A resistance of 0 stands for a plate without fabric.
  const bool Fabric = L.FabricResistance() != 0;
  AddFabricCheckBox->setChecked(Fabric);
  // Without fabric the field keeps its earlier number, which shows again when the user ticks the
  // box.
  if (Fabric) FabricResistanceAdvSpinEdit->SetValue(L.FabricResistance());
  FabricResistanceLabel->setVisible(Fabric);
  FabricResistanceAdvSpinEdit->setVisible(Fabric);
  // The spin handlers were silent during the load, so the ratio still belongs to the previous
  // layer until this call.
  UpdatePerforationRatio();
}

std::unique_ptr<TLayer> TSlottedPlateFrame::BuildLayer(const TLayerBuildContext& C) const {
  auto L = std::make_unique<TLongSlottedPlate>(mm(SlitWidthInMMAdvSpinEdit), mm(SlitDistanceInMMAdvSpinEdit),
                                               C.Thickness, C.Name);
  // An unticked box is stored as 0, whatever the hidden field holds, and Load reads that 0 back as
  // no fabric.
  L->SetFabricResistance(AddFabricCheckBox->isChecked() ? FabricResistanceAdvSpinEdit->Value() : 0.0);
  return L;
}

// ---- Rectangular-slot plate ----

TRectangleSlotFrame::TRectangleSlotFrame(QWidget* Parent) : TLayerEditFrame(ltRectangleSlotPlate, Parent) {
  // Four decimals, one more than the other lengths, so that the slot can come within 0.0001 mm
  // of its pitch.
  SlitWidthInMMAdvSpinEdit = AddSpin("SlitWidthInMMAdvSpinEdit", "Slot width (mm)", 1.0, 4, 0.1, 1);
  SlitLengthInMMAdvSpinEdit = AddSpin("SlitLengthInMMAdvSpinEdit", "Slot length (mm)", 1.0, 4, 0.1, 1);
  WidthDistInMMAdvSpinEdit = AddSpin("WidthDistInMMAdvSpinEdit", "C-C width distance (mm)", 10.0, 2, 1, 10);
  LengthDistInMMAdvSpinEdit = AddSpin("LengthDistInMMAdvSpinEdit", "C-C length distance (mm)", 10.0, 2, 1, 10);
  InfiniteLengthCheckBox = AddCheck("InfiniteLengthCheckBox", "Infinite Length");
  PerforationRatioLabel = AddLabel("PerforationRatioLabel", "Perforation Ratio: ");
  // The limits need all four fields, so they are tied together here and not in AddSpin.
  RenewLimits();
  UpdatePerforationRatio();
  for (TQzrSpinEdit* S : {SlitWidthInMMAdvSpinEdit, SlitLengthInMMAdvSpinEdit, WidthDistInMMAdvSpinEdit,
                          LengthDistInMMAdvSpinEdit})
    OnChangeDo(S, [this] { UpdateSlottedPanel(); });
  connect(InfiniteLengthCheckBox, &QCheckBox::clicked, this, [this] { InfiniteLengthCheckBoxClick(); });
}

void TRectangleSlotFrame::RenewLimits() {
  // A limit that pulls a value in changes the text; that is no change of the user's.
  const bool Was = FLoading;
  FLoading = true;
  // Slot and pitch bound each other, with 0.0001 mm between them: a slot of 1 at a pitch of 10
  // gives a slot maximum of 9.9999 and a pitch minimum of 1.0001. The slot limits come first
  // because they may pull a slot in, and the pitch limits then start from the settled value.
  SlitWidthInMMAdvSpinEdit->SetMaxValue(WidthDistInMMAdvSpinEdit->Value() - 0.0001);
  SlitLengthInMMAdvSpinEdit->SetMaxValue(LengthDistInMMAdvSpinEdit->Value() - 0.0001);
  WidthDistInMMAdvSpinEdit->SetMinValue(SlitWidthInMMAdvSpinEdit->Value() + 0.0001);
  LengthDistInMMAdvSpinEdit->SetMinValue(SlitLengthInMMAdvSpinEdit->Value() + 0.0001);
  // Restored, not cleared: Load calls this while LoadLayer still holds the flag up, and clearing
  // it would end that protection early.
  FLoading = Was;
}

void TRectangleSlotFrame::UpdatePerforationRatio() {
  const double w = SlitWidthInMMAdvSpinEdit->Value(), Dw = WidthDistInMMAdvSpinEdit->Value();
  // With infinite length the length terms drop out. A 1 by 1 mm slot at pitches of 10 mm covers 1
  // / 100 = 0.01 of the plate, while the same slot without ends covers 1 / 10 = 0.1.
  Perforation = InfiniteLengthCheckBox->isChecked()
                    ? w / Dw
                    : w * SlitLengthInMMAdvSpinEdit->Value() / (Dw * LengthDistInMMAdvSpinEdit->Value());
  PerforationRatioLabel->setText(Q(PerforationRatioText(Perforation, true)));
}

void TRectangleSlotFrame::UpdateSlottedPanel() {
  // The limits go first, since they can still change a field and the ratio must be taken from the
  // final values.
  RenewLimits();
  UpdatePerforationRatio();
  if (PerforationRatioValid(Perforation)) Notify();
}

void TRectangleSlotFrame::InfiniteLengthCheckBoxClick() {
  const bool Finite = !InfiniteLengthCheckBox->isChecked();
  // The length fields are greyed out but keep their numbers, so unticking the box brings the
  // former slot back.
  SlitLengthInMMAdvSpinEdit->setEnabled(Finite);
  LengthDistInMMAdvSpinEdit->setEnabled(Finite);
  UpdateSlottedPanel();
}

void TRectangleSlotFrame::Load(const TLayer& ALayer) {
  const auto& L = dynamic_cast<const TRectangleSlotPlate&>(ALayer);
  // Open the limits first, or the old pitch would cut the new slot.
  for (TQzrSpinEdit* S : {SlitWidthInMMAdvSpinEdit, SlitLengthInMMAdvSpinEdit}) S->SetMaxValue(1e12);
  // With a previous pitch of 10 mm the slot field stops at 9.9999, so a slot of 0.02 m, shown as
  // 20, would not fit. In the same way an old slot would hold a smaller new pitch up.
  for (TQzrSpinEdit* S : {WidthDistInMMAdvSpinEdit, LengthDistInMMAdvSpinEdit}) S->SetMinValue(0);
  InfiniteLengthCheckBox->setChecked(L.InfiniteLength());
  SlitWidthInMMAdvSpinEdit->SetValue(L.SlotWidth() * 1000);
  WidthDistInMMAdvSpinEdit->SetValue(L.WidthDistance() * 1000);
  // For an infinite slot the length fields are left as they were, and the layer's own lengths are
  // not shown.
  if (!L.InfiniteLength()) {
    SlitLengthInMMAdvSpinEdit->SetValue(L.SlotLength() * 1000);
    LengthDistInMMAdvSpinEdit->SetValue(L.LengthDistance() * 1000);
  }
  SlitLengthInMMAdvSpinEdit->setEnabled(!L.InfiniteLength());
  LengthDistInMMAdvSpinEdit->setEnabled(!L.InfiniteLength());
  // Closes the limits around the new values. It has to follow the last SetValue, or the limits
  // would be drawn from a mix of old and new numbers.
  RenewLimits();
  UpdatePerforationRatio();
}

std::unique_ptr<TLayer> TRectangleSlotFrame::BuildLayer(const TLayerBuildContext& C) const {
  // Each dimension is followed by its own pitch, unlike the form, where both slot sizes come
  // before both pitches. The lengths are passed even for an infinite slot, together with the flag.
  return std::make_unique<TRectangleSlotPlate>(mm(SlitWidthInMMAdvSpinEdit), mm(WidthDistInMMAdvSpinEdit),
                                               mm(SlitLengthInMMAdvSpinEdit), mm(LengthDistInMMAdvSpinEdit),
                                               InfiniteLengthCheckBox->isChecked(), C.Thickness, C.Name);
}

// ---- Plates with a diameter and a perforation ratio ----

TRatioPerforatedFrame::TRatioPerforatedFrame(TLayerType AType, QWidget* Parent) : TLayerEditFrame(AType, Parent) {
  // One class serves three plate types. Controls that only some of them have are created by type,
  // and the code further down tests their pointers for null before using them.
  if (AType == ltSimplePerforated) {
    HoleShapeComboBox = new QComboBox(this);
    HoleShapeComboBox->setObjectName("HoleShapeComboBox");
    HoleShapeComboBox->addItem("Circle");
    Form->addRow("Hole shape", HoleShapeComboBox);
  }
  HoleDimensionInMMAdvSpinEdit = AddSpin("HoleDimensionInMMAdvSpinEdit",
                                         AType == ltPerforatedPlateJB ? "Hole diameter (mm)" : "Diameter (mm)", 1.0,
                                         1, 0.1, 1);
  // Holes of the ratio-defined plate would overlap beyond pi/4; its field stops just below.
  PerforationAdvSpinEdit = AddSpin("PerforationAdvSpinEdit", "Perforation ratio", 0.1, 3, 0.01, 0.1,
                                   AType == ltPerforatedPlateJB ? 0.785 : 1);
  OnChangeDo(HoleDimensionInMMAdvSpinEdit, [this] { UpdatePerforatedPlate(); });
  OnChangeDo(PerforationAdvSpinEdit, [this] { UpdatePerforatedPlate(); });
  if (AType == ltSimplePerforated) {
    AddFabricCheckBox = AddCheck("AddFabricCheckBox", "Add Fabric");
    FabricResistanceAdvSpinEdit =
        AddSpin("FabricResistanceAdvSpinEdit", "Fabric resistance (N.s.m-3)", 1000, 0, 10, 100);
    FabricResistanceLabel = qobject_cast<QLabel*>(Form->labelForField(FabricResistanceAdvSpinEdit));
    FabricResistanceLabel->setObjectName("FabricResistanceLabel");
    FabricResistanceLabel->hide();
    FabricResistanceAdvSpinEdit->hide();
    OnChangeDo(FabricResistanceAdvSpinEdit, [this] { UpdatePerforatedPlate(); });
    // A click changes the row's visibility first and then takes the same path as an edited number,
    // so the checks on diameter and ratio apply here too.
    connect(AddFabricCheckBox, &QCheckBox::clicked, this, [this] {
      FabricResistanceLabel->setVisible(AddFabricCheckBox->isChecked());
      FabricResistanceAdvSpinEdit->setVisible(AddFabricCheckBox->isChecked());
      UpdatePerforatedPlate();
    });
  }
  if (AType == ltPerforatedPlateJB) WarningLabel = AddLabel("WarningLabel", "");
}

void TRatioPerforatedFrame::UpdatePerforatedPlate() {
  const double d = HoleDimensionInMMAdvSpinEdit->Value(), p = PerforationAdvSpinEdit->Value();
  if (WarningLabel != nullptr)
    WarningLabel->setText(p > std::numbers::pi / 4 ? "Caution! The holes overlap." : "");
  // Both ends of the ratio are excluded. The field itself can reach 0, and for two of the plate
  // types also 1, so such entries are held back here.
  if (d > 0 && p > 0 && p < 1) Notify();
}

void TRatioPerforatedFrame::Load(const TLayer& ALayer) {
  // Fabric stays 0 for the plate types that have none.
  double d = 0, p = 0, Fabric = 0;
  if (const auto* JB = dynamic_cast<const TPerforatedPlateJB*>(&ALayer)) {
    d = JB->Diameter();
    p = JB->PerforationRatio();
  } else if (const auto* S = dynamic_cast<const TSimplePerforatedPlate*>(&ALayer)) {
    d = S->Diameter();
    p = S->PerforationRatio();
    Fabric = S->FabricResistance();
  } else {
    // The last case uses a reference cast, so a layer of none of the three types throws instead of
    // loading zeros.
    const auto& M = dynamic_cast<const TPerforatedPlateMaa&>(ALayer);
    d = M.Diameter();
    p = M.PerforationRatio();
  }
  // Metres to millimetres: 0.003 is shown as 3. The ratio has no unit and is taken over as it is.
  HoleDimensionInMMAdvSpinEdit->SetValue(d * 1000);
  PerforationAdvSpinEdit->SetValue(p);
  if (AddFabricCheckBox != nullptr) {
    AddFabricCheckBox->setChecked(Fabric != 0);
    if (Fabric != 0) FabricResistanceAdvSpinEdit->SetValue(Fabric);
    FabricResistanceLabel->setVisible(Fabric != 0);
    FabricResistanceAdvSpinEdit->setVisible(Fabric != 0);
  }
  if (WarningLabel != nullptr)
    WarningLabel->setText(PerforationAdvSpinEdit->Value() > std::numbers::pi / 4 ? "Caution! The holes overlap." : "");
}

std::unique_ptr<TLayer> TRatioPerforatedFrame::BuildLayer(const TLayerBuildContext& C) const {
  const double d = mm(HoleDimensionInMMAdvSpinEdit), p = PerforationAdvSpinEdit->Value();
  switch (LayerType()) {
    // The frame's type, fixed at construction, decides which class is built from the same two
    // numbers.
    case ltPerforatedPlateJB:
      return std::make_unique<TPerforatedPlateJB>(d, p, C.Thickness, C.Name);
    case ltSimplePerforated: {
      auto L = std::make_unique<TSimplePerforatedPlate>(d, p, C.Thickness, C.Name);
      // The check box exists in this case because the constructor creates it for exactly this
      // type.
      L->SetFabricResistance(AddFabricCheckBox->isChecked() ? FabricResistanceAdvSpinEdit->Value() : 0.0);
      return L;
    }
    default:
      return std::make_unique<TPerforatedPlateMaa>(d, p, C.Thickness, C.Name);
  }
}

// ---- Perforated plate on a lattice ----

TPerforatedPlateFrame::TPerforatedPlateFrame(QWidget* Parent) : TLayerEditFrame(ltPerforatedPlate, Parent) {
  HoleDiameterInMMAdvSpinEdit = AddSpin("HoleDiameterInMMAdvSpinEdit", "Hole Diameter (mm)", 1.0, 1, 0.1, 1);
  HoleDistanceXInMMAdvSpinEdit = AddSpin("HoleDistanceXInMMAdvSpinEdit", "C-C Distance X (mm)", 5.0, 1, 0.1, 1);
  HoleDistanceYInMMAdvSpinEdit = AddSpin("HoleDistanceYInMMAdvSpinEdit", "C-C Distance Y (mm)", 5.0, 1, 0.1, 1);
  PerforationRatioLabel = AddLabel("PerforationRatioLabel", "Perforation Ratio: ");
  UpdatePerforationRatio();
  for (TQzrSpinEdit* S : {HoleDiameterInMMAdvSpinEdit, HoleDistanceXInMMAdvSpinEdit, HoleDistanceYInMMAdvSpinEdit})
    OnChangeDo(S, [this] {
      UpdatePerforationRatio();
      if (PerforationRatioValid(Perforation)) Notify();
    });
}

void TPerforatedPlateFrame::UpdatePerforationRatio() {
  const double d = HoleDiameterInMMAdvSpinEdit->Value();
  // Area of one round hole over the area of one lattice cell. The starting values, a 1 mm hole at
  // 5 by 5 mm, give 0.785 / 25 = 0.031. A zero distance leads to infinity or NaN and so to the
  // invalid text.
  Perforation = std::numbers::pi * d * d / 4 /
                (HoleDistanceXInMMAdvSpinEdit->Value() * HoleDistanceYInMMAdvSpinEdit->Value());
  PerforationRatioLabel->setText(Q(PerforationRatioText(Perforation, false)));
}

void TPerforatedPlateFrame::Load(const TLayer& ALayer) {
  const auto& L = dynamic_cast<const TPerforatedPlate&>(ALayer);
  HoleDiameterInMMAdvSpinEdit->SetValue(L.HoleDiameter() * 1000);
  HoleDistanceXInMMAdvSpinEdit->SetValue(L.HoleDistanceX() * 1000);
  HoleDistanceYInMMAdvSpinEdit->SetValue(L.HoleDistanceY() * 1000);
  // Needed after the three values, since their handlers do nothing during a load.
  UpdatePerforationRatio();
}

std::unique_ptr<TLayer> TPerforatedPlateFrame::BuildLayer(const TLayerBuildContext& C) const {
  return std::make_unique<TPerforatedPlate>(mm(HoleDiameterInMMAdvSpinEdit), mm(HoleDistanceXInMMAdvSpinEdit),
                                            mm(HoleDistanceYInMMAdvSpinEdit), C.Thickness, C.Name);
}

// ---- Fluid layer ----

TMediumLayerFrame::TMediumLayerFrame(QWidget* Parent) : TLayerEditFrame(ltMedium, Parent) {
  // Rounded to the one decimal the density field shows: 1.204 becomes 12.04, then 12, then 1.2.
  // The speed is rounded to whole metres per second. Both must be ready before the fields below
  // take them as starting values.
  RhoDisp = std::round(Rho0 * 10) / 10;
  cDisp = std::round(ImpCalcParameters().AirSoundSpeed);
  MediumTypeAdvComboBox = new QComboBox(this);
  MediumTypeAdvComboBox->setObjectName("MediumTypeAdvComboBox");
  // The entries must stand in the order of TMedium, because the list index is cast to that type
  // and back.
  MediumTypeAdvComboBox->addItems({"Air", "Water", "Custom..."});
  Form->addRow("Medium", MediumTypeAdvComboBox);
  DensityAdvSpinEdit = AddSpin("DensityAdvSpinEdit", "Density (kg.m^-3)", RhoDisp, 1, 10, 100);
  SpeedOfSoundAdvSpinEdit = AddSpin("SpeedOfSoundAdvSpinEdit", "Speed of sound (m/s)", cDisp, 0, 10, 100);
  ShowMedium(mAir);
  for (TQzrSpinEdit* S : {DensityAdvSpinEdit, SpeedOfSoundAdvSpinEdit}) OnChangeDo(S, [this] { Notify(); });
  // The activated signal is sent for a choice by the user and not for setCurrentIndex, so
  // ShowMedium can set the list without calling itself again.
  connect(MediumTypeAdvComboBox, &QComboBox::activated, this, [this] { MediumTypeAdvComboBoxChange(); });
}

// Brings list, numbers and locking into line for one medium. Air and water fill in their values
// and lock the fields; the custom medium keeps the numbers already there, so it starts from the
// medium shown before.
void TMediumLayerFrame::ShowMedium(TMedium Medium) {
  const bool Was = FLoading;
  FLoading = true;
  MediumTypeAdvComboBox->setCurrentIndex(Medium);
  if (Medium == mAir) {
    DensityAdvSpinEdit->SetValue(RhoDisp);
    SpeedOfSoundAdvSpinEdit->SetValue(cDisp);
  } else if (Medium == mWater) {
    DensityAdvSpinEdit->SetValue(997);
    SpeedOfSoundAdvSpinEdit->SetValue(1480);
  }
  DensityAdvSpinEdit->setEnabled(Medium == mGeneric);
  SpeedOfSoundAdvSpinEdit->setEnabled(Medium == mGeneric);
  // Put back to its former state, since Load calls this inside a running load while the list
  // handler calls it outside one.
  FLoading = Was;
}

void TMediumLayerFrame::MediumTypeAdvComboBoxChange() {
  // The two fields change silently in this call, so one choice leads to a single signal from the
  // Notify that follows.
  ShowMedium(static_cast<TMedium>(MediumTypeAdvComboBox->currentIndex()));
  Notify();
}

void TMediumLayerFrame::Load(const TLayer& ALayer) {
  const auto& L = dynamic_cast<const TMediumLayer&>(ALayer);
  ShowMedium(L.MediumType());
  // Replaces what ShowMedium filled in, which a custom medium needs because ShowMedium leaves its
  // numbers alone. For a custom medium these rounded values are also what BuildLayer passes on.
  DensityAdvSpinEdit->SetValue(std::round(L.Density() * 10) / 10);
  SpeedOfSoundAdvSpinEdit->SetValue(std::round(L.SpeedOfSound()));
}

std::unique_ptr<TLayer> TMediumLayerFrame::BuildLayer(const TLayerBuildContext& C) const {
  // The layer takes its medium last: air and water bring their own exact values, whatever the
  // fields show rounded.
  return std::make_unique<TMediumLayer>(C.InputAngle, DensityAdvSpinEdit->Value(), SpeedOfSoundAdvSpinEdit->Value(),
                                        static_cast<TMedium>(MediumTypeAdvComboBox->currentIndex()), C.Thickness,
                                        C.Name);
}

// ---- Plates with bending stiffness ----

TPlateEditFrame::TPlateEditFrame(TLayerType AType, QWidget* Parent) : TLayerEditFrame(AType, Parent) {
  DensityAdvSpinEdit = AddSpin("DensityAdvSpinEdit", "Density (kg.m^-3)", 1000, 0, 10, 100);
  YoungModulusInGPaAdvSpinEdit = AddSpin("YoungModulusInGPaAdvSpinEdit", "Young's modulus (GPa)", 1.0, 1, 0.1, 1);
  auto* Advanced = new QGroupBox("Advanced settings", this);
  auto* AdvancedForm = new QFormLayout(Advanced);
  Form->addRow(Advanced);
  // Passing AdvancedForm puts this row and the next inside the group box; the labels after them go
  // back to the main form, below the box.
  PoissonRatioAdvSpinEdit = AddSpin("PoissonRatioAdvSpinEdit", "Poisson's ratio", 0.3, 2, 0.01, 0.1, 1, AdvancedForm);
  InternalLossFactorAdvSpinEdit =
      AddSpin("InternalLossFactorAdvSpinEdit", "Internal loss factor", 0.01, 3, 0.01, 0.1, 1, AdvancedForm);
  // The two labels hold only their captions at first. Their values depend on the layer thickness,
  // which is no field of this frame and arrives through UpdateLayerThickness.
  MassPerUnitAreaLabel = AddLabel("MassPerUnitAreaLabel", "Mass per unit area: ");
  CriticalFrequencyLabel = AddLabel("CriticalFrequencyLabel", "Critical frequency: ");
  for (TQzrSpinEdit* S : {DensityAdvSpinEdit, YoungModulusInGPaAdvSpinEdit, PoissonRatioAdvSpinEdit,
                          InternalLossFactorAdvSpinEdit})
    OnChangeDo(S, [this] {
      UpdateLabels();
      Notify();
    });
}

void TPlateEditFrame::UpdateLabels() {
  // The field is in gigapascals and the formula needs pascals.
  const double rho = DensityAdvSpinEdit->Value(), E = YoungModulusInGPaAdvSpinEdit->Value() * 1e9,
               nu = PoissonRatioAdvSpinEdit->Value(), c = ImpCalcParameters().AirSoundSpeed;
  // Density times thickness: 700 kg per cubic metre at 0.012 m gives 8.4 kg per square metre.
  MassPerUnitArea = rho * LayerThickness;
  // The frequency at which bending waves in the plate run as fast as sound in air. With c = 343, a
  // thickness of 0.012 m, density 700, modulus 4e9 and Poisson's ratio 0.25 it is about 1560000 *
  // 0.001403, or 2190 Hz, shown in kHz. Doubling the thickness halves it.
  CriticalFrequency = c * c / (2 * std::numbers::pi * LayerThickness) * std::sqrt(12 * rho * (1 - nu * nu) / E);
  MassPerUnitAreaLabel->setText(Q("Mass per unit area: \n" + FloatToStrFixedPrec(5, 1, MassPerUnitArea) + " kg.m^-2"));
  CriticalFrequencyLabel->setText(
      Q("Critical frequency: \n" + FloatToStrFixedPrec(6, 2, CriticalFrequency / 1000) + " kHz"));
}

// Call this with the thickness in metres whenever it changes elsewhere, or the labels go stale. It
// sends no signal, and BuildLayer uses the context's thickness, not this one.
void TPlateEditFrame::UpdateLayerThickness(double AThickness) {
  LayerThickness = AThickness;
  UpdateLabels();
}

void TPlateEditFrame::Load(const TLayer& ALayer) {
  // One cast serves both plate types, so the stiff membrane has to be derived from
  // TAdvancedMembrane.
  const auto& L = dynamic_cast<const TAdvancedMembrane&>(ALayer);
  DensityAdvSpinEdit->SetValue(L.Density());
  YoungModulusInGPaAdvSpinEdit->SetValue(L.YoungModulus() * 1e-9);
  PoissonRatioAdvSpinEdit->SetValue(L.PoissonRatio());
  InternalLossFactorAdvSpinEdit->SetValue(L.InternalLossFactor());
  // Comes last because it recomputes the labels from the fields set above.
  UpdateLayerThickness(L.Thickness());
}

std::unique_ptr<TLayer> TPlateEditFrame::BuildLayer(const TLayerBuildContext& C) const {
  const double rho = DensityAdvSpinEdit->Value(), E = YoungModulusInGPaAdvSpinEdit->Value() * 1e9,
               nu = PoissonRatioAdvSpinEdit->Value(), eta = InternalLossFactorAdvSpinEdit->Value();
  // Only the stiff membrane takes the panel's size and the infinite flag from the context; the
  // other plate is built from material, angle and thickness alone.
  if (LayerType() == ltStiffMembrane)
    return std::make_unique<TStiffMembrane>(C.InputAngle, C.PanelIsInfinite, C.PanelLength, C.PanelWidth, rho, E, nu,
                                            eta, C.Thickness, C.Name);
  return std::make_unique<TAdvancedMembrane>(C.InputAngle, rho, E, nu, eta, C.Thickness, C.Name);
}

std::array<TLayerEditFrame*, LayerTypeCount> CreateLayerEditFrames(QWidget* Parent) {
  // Indexed by layer type, and the empty braces start each entry as null. A new layer type needs
  // its own line below, or its entry stays null. The array holds plain pointers: Parent deletes
  // the frames through Qt's ownership, and without a parent that falls to the caller.
  std::array<TLayerEditFrame*, LayerTypeCount> F{};
  F[ltMedium] = new TMediumLayerFrame(Parent);
  F[ltPorous] = new TPorousLayerFrame(Parent);
  F[ltPerforatedPlateJB] = new TPerforatedPlateJBEditFrame(Parent);
  F[ltRectangleSlotPlate] = new TRectangleSlotFrame(Parent);
  F[ltStiffMembrane] = new TStiffMembraneEditFrame(Parent);
  F[ltAdvancedMembrane] = new TAdvancedMembraneEditFrame(Parent);
  F[ltPorousFacing] = new TPorousFacingEditFrame(Parent);
  F[ltLongSlotPlate] = new TSlottedPlateFrame(Parent);
  F[ltSimplePerforated] = new TSimplePerforatedFrame(Parent);
  F[ltPerforatedPlate] = new TPerforatedPlateFrame(Parent);
  F[ltMembrane] = new TMembraneEditFrame(Parent);
  F[ltPerforatedPlateMaa] = new TPerforatedPlateMaaFrame(Parent);
  return F;
}

}  // namespace telvo
