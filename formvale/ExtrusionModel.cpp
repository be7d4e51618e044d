/*
 * Sets how a modeller document starts, grows and is reset. The constructor and ResetWorkspace both
 * make the default layer first and then one empty surface, and what is appended depends on what
 * the lists already hold: a layer's colour on the number of layers, a surface's extrusion on the
 * last surface. The colour table is used both ways, to pick a new layer's colour and to name a
 * given one.
 */
#include "formvale/ExtrusionModel.h"

namespace telvo::formvale {

namespace {
constexpr TColor Rgb(int R, int G, int B) {
  return static_cast<TColor>(R) | (static_cast<TColor>(G) << 8) | (static_cast<TColor>(B) << 16);
}
}  // namespace

const std::array<TLayerColour, 8> LayerColours = {{
    {"Blue", Rgb(0, 0, 255)},
    {"Green", Rgb(0, 128, 0)},
    {"Lime", Rgb(0, 255, 0)},
    {"Maroon", Rgb(128, 0, 0)},
    {"Navy", Rgb(0, 0, 128)},
    {"Olive", Rgb(128, 128, 0)},
    {"Purple", Rgb(128, 0, 128)},
    {"Teal", Rgb(0, 128, 128)},
}};

std::string PlaneName(int32_t Plane) {
  switch (Plane) {
    case mpYZ: return "YZ";
    case mpXZ: return "XZ";
    default: return "XY";
  }
}

int LayerColourIndex(TColor Color) {
  for (std::size_t I = 0; I < LayerColours.size(); ++I)
    if (LayerColours[I].Color == Color) return static_cast<int>(I);
  return 8;
}

std::string LayerColourName(TColor Color) {
  const int I = LayerColourIndex(Color);
  return I < 8 ? LayerColours[static_cast<std::size_t>(I)].Name : "Custom colour";
}

TExtrusionModel::TExtrusionModel() {
  AddDefaultLayer();
  AppendSurface();
}

void TExtrusionModel::AppendSurface() {
  TSurface S;
  if (Surfaces.empty()) {
    S.Description = "No description";
  } else {
    // Copy counts, spacings and points are not carried over; they start at their defaults.
    const TSurface& Last = Surfaces.back();
    S.Description = Last.Description;
    S.Properties.Extrusion = Last.Properties.Extrusion;
    S.Properties.Height = Last.Properties.Height;
    S.Properties.Bottom = Last.Properties.Bottom;
    S.Properties.Top = Last.Properties.Top;
  }
  S.Properties.LayerNo = CurrentLayer;
  Surfaces.push_back(std::move(S));
}

void TExtrusionModel::InitLayerInfo(TLayerInfo& Info) const {
  Info = TLayerInfo{};
  // Taken before the new layer is pushed: a count of 0 gives Blue, 7 gives Teal, and 8 wraps round
  // to Blue.
  Info.Color = LayerColours[Layers.size() % LayerColours.size()].Color;
  Info.Active = 1;
}

void TExtrusionModel::AddDefaultLayer() {
  TLayer L;
  InitLayerInfo(L.Info);
  L.Name = LayerColourName(L.Info.Color) + " layer";
  Layers.push_back(std::move(L));
}

void TExtrusionModel::ResetWorkspace() {
  Layers.clear();
  AddDefaultLayer();
  Surfaces.clear();
  // Must precede AppendSurface, which puts the new surface on the current layer.
  CurrentLayer = 0;
  UseLayers = true;
  AppendSurface();
}

int TExtrusionModel::DrawnSurfaceCount() const {
  int N = 0;
  for (const TSurface& S : Surfaces)
    if (S.Points.size() >= 2) ++N;
  return N;
}

bool TExtrusionModel::IsSurfaceLayerActive(std::size_t Index) const {
  // A negative layer number turns into a huge index here, so the range test below rejects it too.
  const auto L = static_cast<std::size_t>(Surfaces[Index].Properties.LayerNo);
  return L < Layers.size() && Layers[L].Info.Active != 0;
}

}  // namespace telvo::formvale
