#pragma once
// The plan view's arithmetic, kept apart from the window: the mapping between metres of the
// modelling plane and pixels of the drawing area, the colours of surfaces, the rows of extrusion
// bars around the selected surface and the fit of the view to the model.

#include <cstdint>

#include "formvale/ExtrusionModel.h"

namespace telvo::formvale {

struct TPlanView {
  float Scale = 1;            // 1: a metre of the model is a centimetre of the screen
  float OneCMInPixelsX = 38;  // screen pixels per centimetre, whole numbers
  float OneCMInPixelsY = 38;
  int32_t PixelOffSetX = 0;   // pixel position of the metre origin
  int32_t PixelOffSetY = 0;   // counted from the bottom edge of the drawing area
  int32_t Width = 0;          // the drawing area in pixels
  int32_t Height = 0;

  int32_t MetresToPixelX(double X) const;
  int32_t MetresToPixelY(double Y) const;
  double PixelToMetresX(int32_t Px) const;
  double PixelToMetresY(int32_t Py) const;
};

// Round to the nearest integer, halves to even.
int32_t Rnd(double V);

// The colour of surface Index: its layer's colour with layers in use, else the 7-colour cycle.
TColor SurfaceColor(const TExtrusionModel& Model, std::size_t Index);

// The surfaces (by index) that get a row of extrusion bars around the selected one (index
// Selected): at most 5 before and 5 after it. First > Last when the model is empty.
struct TBarRows {
  int32_t First = 0;
  int32_t Last = -1;
  int32_t Count() const { return Last >= First ? Last - First + 1 : 0; }
};
TBarRows BarRows(int32_t Selected, int32_t SurfaceCount);

// Fits the view to the surfaces on active layers (with their copies and extrusion ranges) and to
// a locked background picture; an empty model gets scale 1 and the plane's default origin. With
// AdjustGrid, GridSpacing becomes a round step over the horizontal extent.
void AutoScaleDrawing(const TExtrusionModel& Model, bool PictureLocked, TPlanView& View,
                      bool AdjustGrid, float& GridSpacing);

}  // namespace telvo::formvale
