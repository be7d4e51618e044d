// The formula text of a wall construction: one line holding the panel, the backing and every
// layer with its parameters, read back into an equal construction.

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "materials/walls/FluidLayers.h"
#include "materials/walls/FormulaNumber.h"
#include "materials/walls/LumpedLayers.h"
#include "materials/walls/PlateLayers.h"
#include "materials/walls/WallConstruction.h"

namespace telvo {

namespace {

using Kind = TLayerProperty::TKind;

// ReadBool takes any non-zero number as true, so -1 reads back correctly.
std::string BoolText(bool Value) { return Value ? "-1" : "0"; }

// Nothing is escaped. A comma in Value survives, because SplitGroups cuts at the first one:
// "(Name,a,b)" gives the value "a,b". A closing bracket would end the group early.
std::string Group(const std::string& Key, const std::string& Value) { return "(" + Key + "," + Value + ")"; }

// Enums go out as their number, which ReadValue checks against EnumCount on the way back;
// renumbering an enum changes the meaning of saved texts.
std::string PropertyText(const TLayerProperty& P) {
  const double v = P.Get();
  switch (P.Kind) {
    case Kind::Bool: return BoolText(v != 0);
    case Kind::Enum: return std::to_string(static_cast<int>(v));
    case Kind::Float: break;
  }
  return FormulaNumber(v);
}

bool SameKey(const std::string& A, const std::string& B) { return AsciiLowerCase(A) == AsciiLowerCase(B); }

// The groups "(key,value)" of a text, in order.
struct TGroup {
  std::string Key, Value;
};

// Consumes Rest from the front, group by group. Text between groups is skipped, and a text without
// "(" succeeds with no groups. On failure, groups already found stay in the list.
bool SplitGroups(std::string Rest, std::vector<TGroup>& Groups, std::string& ErrorText) {
  for (std::size_t Open; (Open = Rest.find('(')) != std::string::npos;) {
    const std::size_t Comma = Rest.find(',', Open);
    const std::size_t Close = Rest.find(')', Open);
    // The order test catches a group without its own comma: in "(abc)(d,1)" the first comma found
    // lies beyond the first closing bracket.
    if (Comma == std::string::npos || Close == std::string::npos || Comma > Close) {
      ErrorText = "Malformed group in \"" + Rest + "\"";
      return false;
    }
    Groups.push_back({Rest.substr(Open + 1, Comma - Open - 1), Rest.substr(Comma + 1, Close - Comma - 1)});
    Rest.erase(0, Close + 1);
  }
  return true;
}

bool ReadBool(const std::string& Text, bool& Value) {
  const std::string T = AsciiLowerCase(TrimStr(Text));
  if (T == "true" || T == "false") {
    Value = T == "true";
    return true;
  }
  double v;
  // The word count rejects trailing words, so "1 2" fails instead of reading as 1.
  if (!ExtractWordDouble(1, T, MakeCharSet(" \t"), v) || WordCount(T, MakeCharSet(" \t")) != 1) return false;
  Value = v != 0;
  return true;
}

bool ReadInteger(const std::string& Text, int& Value) {
  int32_t v;
  int Code;
  if (!ExtractWordInt(1, TrimStr(Text), MakeCharSet(" \t"), v, Code)) return false;
  Value = v;
  return true;
}

// Converts Text for property P into the number its setter takes.
bool ReadValue(const TLayerProperty& P, const std::string& Text, double& Value) {
  switch (P.Kind) {
    case Kind::Bool: {
      bool b;
      if (!ReadBool(Text, b)) return false;
      Value = b ? 1 : 0;
      return true;
    }
    case Kind::Enum: {
      int v;
      // Valid numbers run from 0 to EnumCount - 1. The test protects the setters, which cast the
      // number straight to the enum.
      if (!ReadInteger(Text, v) || v < 0 || v >= P.EnumCount) return false;
      Value = v;
      return true;
    }
    case Kind::Float: break;
  }
  return ExtractWordDoubleComma(1, Text, MakeCharSet("\t \u00A0"), Value);
}

// The setter runs only once the value has converted, so a bad value leaves the property as it was.
// The first property with a matching name wins.
bool ApplyGroup(std::vector<TLayerProperty>& Properties, const TGroup& G, std::string& ErrorText) {
  for (const TLayerProperty& P : Properties) {
    if (!SameKey(P.Name, G.Key)) continue;
    double v;
    if (!ReadValue(P, G.Value, v)) {
      ErrorText = "Invalid value \"" + G.Value + "\" for " + P.Name;
      return false;
    }
    P.Set(v);
    return true;
  }
  ErrorText = "Unknown key \"" + G.Key + "\"";
  return false;
}

}  // namespace

std::optional<std::string> TWallConstruction::ExportFormula() const {
  // This group must come first: BuildFromFormula takes the flag from the first group by position
  // and does not look at its key.
  std::string Text = Group("IsInfinite", BoolText(IsInfinite));
  // The sizes are left out for an infinite panel; reading such a text back keeps the sizes the
  // construction already has.
  if (!IsInfinite) Text += Group("PanelLength", FormulaNumber(FPanelLength)) + Group("PanelWidth", FormulaNumber(FPanelWidth));
  Text += Group("Backing", std::to_string(static_cast<int>(FBacking)));
  for (const auto& L : LayerList) {
    // The text has no quoting: such a name would break the groups.
    if (L->Name().find_first_of("();") != std::string::npos) {
      ShowMessageDlg("Layer names should not contain the characters ();", TMsgDlgType::mtCustom, mbOK);
      return std::nullopt;
    }
    Text += FormulaSeparator;
    // The layer type must lead its item, since LayerFromFormula reads it by position before it can
    // create the layer the other groups apply to.
    Text += Group("LayerType", LayerTypeKeywords[L->LayerType()]) + Group("Name", L->Name()) +
            Group("Thickness", FormulaNumber(L->Thickness())) + Group("AutoName", BoolText(L->AutoName()));
    for (const TLayerProperty& P : L->Properties()) Text += Group(P.Name, PropertyText(P));
  }
  return Text;
}

// Supplies a layer with starting values that the groups of the formula then overwrite; a key
// missing from the text keeps the value given here. The angle-dependent types get ApparentAngle
// now, because BuildFromFormula does not call UpdateAngles on its own.
std::unique_ptr<TLayer> TWallConstruction::NewFormulaLayer(TLayerType Type) const {
  switch (Type) {
    case ltMedium: return std::make_unique<TMediumLayer>(ApparentAngle, 1.204, 343, mAir, 0.1, "Medium Layer");
    case ltPorous: return std::make_unique<TPorousLayer>(ApparentAngle, 15000, 0.1, "Porous Layer");
    case ltPerforatedPlateJB: return std::make_unique<TPerforatedPlateJB>(0.001, 0.1, 0.1, "New Perforated Plate");
    case ltRectangleSlotPlate:
      return std::make_unique<TRectangleSlotPlate>(0.001, 0.01, 0, 0, false, 0.1, "Rectangle Slot Plate");
    case ltStiffMembrane:
      return std::make_unique<TStiffMembrane>(ApparentAngle, IsInfinite, FPanelLength, FPanelWidth, 1000, 1e9,
                                              0.3, 0.01, 0.1, "Advanced Membrane");
    case ltAdvancedMembrane:
      return std::make_unique<TAdvancedMembrane>(ApparentAngle, 1000, 1e9, 0.3, 0.01, 0.1, "Advanced Membrane");
    case ltPorousFacing: return std::make_unique<TPorousFacing>(0.5, 10, 10000, 1, 0.1, "Porous facing");
    case ltLongSlotPlate: return std::make_unique<TLongSlottedPlate>(0.001, 0.01, 0.1, "Long Slot Plate");
    case ltSimplePerforated: return std::make_unique<TSimplePerforatedPlate>(0.001, 0.1, 0.1, "Simple Perforated Plate");
    case ltPerforatedPlate: return std::make_unique<TPerforatedPlate>(0.001, 0.01, 0.01, 0.1, "Perforated Plate");
    case ltMembrane: return std::make_unique<TMembrane>(1000, 1000, 0.1, "Membrane");
    case ltPerforatedPlateMaa: return std::make_unique<TPerforatedPlateMaa>(0.001, 0.1, 0.1, "Perforated Plate (Maa)");
  }
  return nullptr;
}

// The first comma and closing bracket enclose the type keyword; the rest of the item is split into
// groups and applied in written order, so a repeated key ends with its last value.
std::unique_ptr<TLayer> TWallConstruction::LayerFromFormula(const std::string& Item, std::string& ErrorText) const {
  const std::size_t Comma = Item.find(','), Close = Item.find(')');
  if (Comma == std::string::npos || Close == std::string::npos || Comma > Close) {
    ErrorText = "No layer type in \"" + Item + "\"";
    return nullptr;
  }
  const std::string TypeName = Item.substr(Comma + 1, Close - Comma - 1);
  int Type = -1;
  for (int t = 0; t < LayerTypeCount; ++t)
    if (SameKey(LayerTypeKeywords[t], TypeName)) Type = t;
  if (Type < 0) {
    ErrorText = "Unknown layer type \"" + TypeName + "\"";
    return nullptr;
  }
  std::unique_ptr<TLayer> L = NewFormulaLayer(static_cast<TLayerType>(Type));
  std::vector<TGroup> Groups;
  if (!SplitGroups(Item.substr(Close + 1), Groups, ErrorText)) return nullptr;
  // These two are held by TLayer itself, so they are wrapped as properties to share ApplyGroup's
  // lookup. The lambdas refer to the local L and must not outlive this call.
  std::vector<TLayerProperty> Properties = {
      {"Thickness", Kind::Float, 0, [&] { return L->Thickness(); }, [&](double v) { L->SetThickness(v); }},
      {"AutoName", Kind::Bool, 0, [&] { return L->AutoName() ? 1.0 : 0.0; }, [&](double v) { L->SetAutoName(v != 0); }}};
  for (TLayerProperty& P : L->Properties()) Properties.push_back(std::move(P));
  for (const TGroup& G : Groups) {
    // The name is handled apart because a TLayerProperty carries its value as a double.
    if (SameKey(G.Key, "Name")) {
      L->SetName(G.Value);
    } else if (!ApplyGroup(Properties, G, ErrorText)) {
      return nullptr;
    }
  }
  return L;
}

bool TWallConstruction::BuildFromFormula(const std::string& AFormulaString, std::string* ErrorText) {
  std::string Error;
  // Each use comes before the header setters run, so a failed text drops the layers but leaves the
  // panel sizes, the backing and IsInfinite as they were.
  auto Fail = [&] {
    EmptyConstruction();
    if (ErrorText) *ErrorText = Error;
    return false;
  };
  std::vector<std::string> Items;
  // An empty text still yields one empty item, which fails at the header check. A trailing
  // separator adds an empty item, which fails as a layer without a type.
  for (std::size_t Start = 0;;) {
    const std::size_t End = AFormulaString.find(FormulaSeparator, Start);
    Items.push_back(AFormulaString.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) break;
    // Steps over one character, so FormulaSeparator has to stay a single character.
    Start = End + 1;
  }
  // The header: the finite flag first, then the panel and the backing through their setters.
  std::vector<TGroup> Header;
  if (!SplitGroups(Items[0], Header, Error)) return Fail();
  bool Infinite = true;
  if (Header.empty() || !ReadBool(Header[0].Value, Infinite)) {
    Error = "The formula does not begin with the panel's finite flag";
    return Fail();
  }
  // Every layer is read before the construction changes, so a bad text leaves nothing half-built.
  std::vector<std::unique_ptr<TLayer>> Layers;
  for (std::size_t k = 1; k < Items.size(); ++k) {
    std::unique_ptr<TLayer> L = LayerFromFormula(Items[k], Error);
    if (!L) return Fail();
    Layers.push_back(std::move(L));
  }
  std::vector<TLayerProperty> HeaderProperties = {
      {"PanelLength", Kind::Float, 0, [this] { return FPanelLength; }, [this](double v) { SetPanelLength(v); }},
      {"PanelWidth", Kind::Float, 0, [this] { return FPanelWidth; }, [this](double v) { SetPanelWidth(v); }},
      {"Backing", Kind::Enum, 2, [this] { return static_cast<double>(FBacking); },
       [this](double v) { SetBacking(static_cast<TBacking>(static_cast<int>(v))); }}};
  std::vector<double> HeaderValues;
  // Header values are converted here but applied only after the last possible failure. Each group
  // adds one value or ends the call, so HeaderValues[g - 1] belongs to Header[g].
  for (std::size_t g = 1; g < Header.size(); ++g) {
    const TLayerProperty* Found = nullptr;
    for (const TLayerProperty& P : HeaderProperties)
      if (SameKey(P.Name, Header[g].Key)) Found = &P;
    double v;
    if (!Found) {
      Error = "Unknown key \"" + Header[g].Key + "\"";
      return Fail();
    }
    if (!ReadValue(*Found, Header[g].Value, v)) {
      Error = "Invalid value \"" + Header[g].Value + "\" for " + Found->Name;
      return Fail();
    }
    HeaderValues.push_back(v);
  }

  EmptyConstruction();
  if (!Layers.empty()) {
    // Filling the list directly saves the full recalculation that AddLayer would run per layer;
    // the thickness sum and both calculations therefore follow once by hand.
    for (auto& L : Layers) LayerList.push_back(std::move(L));
    UpdateTotalThickness();
    CalculateSurfaceImpedance();
    CalculateDiffuseAbsorptionCoefficients();
  }
  // Must precede the setters: SetPanelLength and SetPanelWidth recompute the radiation impedance
  // and the stiff membranes' dimensions using this flag.
  IsInfinite = Infinite;
  for (std::size_t g = 1; g < Header.size(); ++g)
    for (const TLayerProperty& P : HeaderProperties)
      if (SameKey(P.Name, Header[g].Key)) P.Set(HeaderValues[g - 1]);
  if (ErrorText) ErrorText->clear();
  return true;
}

}  // namespace telvo
