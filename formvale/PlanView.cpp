/*
 * Maps model metres to pixels of the drawing area and back, and derives the scale and offsets of
 * that mapping from the model's extent. Both directions use one linear formula per axis, the
 * vertical one flipped because pixel rows grow downwards. AutoScaleDrawing gathers the extent
 * first, then sets the scale, then the offsets that depend on it, so later conversions show the
 * model centred.
 */
#include "formvale/PlanView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/MathHelpers.h"

namespace telvo::formvale {

// Beyond the pixel range a position is drawn at its end, as far off the screen as it can be.
int32_t Rnd(double V) {
  // A NaN passes through std::clamp unchanged, and casting it to an integer is undefined, so it is
  // caught first.
  if (std::isnan(V)) return 0;
  return static_cast<int32_t>(std::clamp(std::nearbyint(V), double(INT32_MIN), double(INT32_MAX)));
}

// The sums are taken in double: an offset and a pixel far apart do not fit an int together.
int32_t TPlanView::MetresToPixelX(double X) const {
  // The scaled distance is rounded before the whole-pixel offset is added, so panning shifts all
  // points equally. At scale 1 with 38 pixels per centimetre, X = 1.5 gives 57 plus the offset.
  return Rnd(std::nearbyint(double(OneCMInPixelsX) * X * Scale) + PixelOffSetX);
}

int32_t TPlanView::MetresToPixelY(double Y) const {
  return Rnd(double(Height) + PixelOffSetY - std::nearbyint(double(OneCMInPixelsY) * Y * Scale));
}

double TPlanView::PixelToMetresX(int32_t Px) const {
  return (double(Px) - PixelOffSetX) / OneCMInPixelsX / Scale;
}

double TPlanView::PixelToMetresY(int32_t Py) const {
  return (double(Height) + PixelOffSetY - Py) / OneCMInPixelsY / Scale;
}

TColor SurfaceColor(const TExtrusionModel& Model, std::size_t Index) {
  if (Model.UseLayers) {
    // A negative LayerNo becomes a huge unsigned value, fails the bound test and falls back to the
    // colour cycle.
    const auto L = static_cast<std::size_t>(Model.Surfaces[Index].Properties.LayerNo);
    if (L < Model.Layers.size()) return Model.Layers[L].Info.Color;
  }
  return LayerColours[Index % 7].Color;
}

TBarRows BarRows(int32_t Selected, int32_t SurfaceCount) {
  // The selected row counts from 1 in the surface table.
  const int32_t Row = Selected + 1;
  // Selected 10 of 30 surfaces gives Row 11 and the range 5 to 15.
  return {std::max(0, Row - 6), std::min(Row + 4, SurfaceCount - 1)};
}

void AutoScaleDrawing(const TExtrusionModel& Model, bool PictureLocked, TPlanView& View,
                      bool AdjustGrid, float& GridSpacing) {
  constexpr double Start = 100000;
  double MinX = Start, MaxX = -Start, MinY = Start, MaxY = -Start;
  const auto WidenX = [&](double V) { MinX = std::min(MinX, V); MaxX = std::max(MaxX, V); };
  const auto WidenY = [&](double V) { MinY = std::min(MinY, V); MaxY = std::max(MaxY, V); };
  for (std::size_t I = 0; I < Model.Surfaces.size(); ++I) {
    const TSurface& S = Model.Surfaces[I];
    if (S.Points.empty() || !Model.IsSurfaceLayerActive(I)) continue;
    const TProperties& P = S.Properties;
    for (int32_t A = 0; A < P.N1; ++A)
      for (int32_t B = 0; B < P.N2; ++B)
        for (const TPt2D& Pt : S.Points) {
          WidenX(Pt.x + A * double(P.d1));
          WidenY(Pt.y + B * double(P.d2));
        }
    // Extrusion heights share the horizontal axis with the points, so they widen X only.
    WidenX(P.Extrusion);
    WidenX(double(P.Extrusion) + P.Height);
  }
  if (PictureLocked) {
    const TDrawingInfo& D = Model.DrawingInfo;
    WidenX(D.X1InMetres);
    WidenX(D.X2InMetres);
    WidenY(D.Y2InMetres);
    WidenY(D.Y1InMetres);
  }
  const int32_t W = View.Width, H = View.Height;
  // An axis still at its start values was not widened; a surface with no repeats widens X alone,
  // hence the test of both axes.
  if (MinX != Start && MaxX != -Start && MinY != Start && MaxY != -Start) {
    const double SizeX = MaxX - MinX, SizeY = MaxY - MinY;
    // An axis without extent gets a huge scale so that the other one governs.
    const double Sx = SizeX > 0 ? W / double(View.OneCMInPixelsX) / SizeX : 100000;
    const double Sy = SizeY > 0 ? H / double(View.OneCMInPixelsY) / SizeY : 100000;
    View.Scale = static_cast<float>(0.9 * std::min(Sx, Sy));
    View.PixelOffSetX = W / 2 - Rnd((MinX + MaxX) / 2 * View.Scale * View.OneCMInPixelsX);
    // Solves MetresToPixelY for the offset that puts the middle of the extent on row H / 2.
    View.PixelOffSetY = Rnd((MinY + MaxY) / 2 * View.Scale * View.OneCMInPixelsY) - H / 2;
  } else {
    View.Scale = 1;
    const int32_t C = Rnd(View.OneCMInPixelsY);
    switch (Model.Plane) {
      case mpYZ: View.PixelOffSetX = W / 2; View.PixelOffSetY = -C; break;
      case mpXZ: View.PixelOffSetX = C; View.PixelOffSetY = -C; break;
      default: View.PixelOffSetX = C; View.PixelOffSetY = -(H / 2); break;
    }
  }
  if (AdjustGrid && MinX != Start) {
    float Lo = static_cast<float>(MinX), Hi = static_cast<float>(MaxX), Step = GridSpacing;
    NiceAxisRange(Lo, Hi, Step, Rnd(W * 20.0 / 1068));
    // A step of zero or less is dropped and the old spacing stays.
    if (Step > 0) GridSpacing = Step;
  }
}

}  // namespace telvo::formvale
