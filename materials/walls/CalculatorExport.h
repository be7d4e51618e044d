#pragma once
// What the wall-construction calculator window shows and copies, without a window: the graph
// kinds, the clipboard texts of the shown values (all grid frequencies or the third-octave
// bands), the scale and scale bar of the cross-section and plate pictures, and the reading of
// numbers typed with the program's decimal separator.

#include <optional>
#include <string>

#include "materials/walls/WallConstruction.h"

namespace telvo {

enum TGraphType : int {
  gtEmpty,
  gtCharImp,
  gtPropConst,
  gtLayImp,
  gtSurfImp,
  gtRadImp,
  gtReflFac,
  gtAbsCoeff,
  gtRandAbsCoeff
};

// The values of Graph at every grid frequency: header lines, then one line a frequency; fields
// separated by a tab, lines by a line feed, no line end after the last line. The layer graphs
// show layer LayerIndex. Empty without layers, for gtEmpty, or when the layer does not have the
// quantity asked for.
std::string ExportValuesText(const TWallConstruction& Wall, TGraphType Graph, int LayerIndex);
// The same at the 24 third-octave bands: complex quantities at the band centres, absorption as
// band averages.
std::string ExportThirdOctaveValuesText(const TWallConstruction& Wall, TGraphType Graph, int LayerIndex);

// Picture scales in pixels per metre are kept within these limits.
inline constexpr double MinPictureScale = 20;
inline constexpr double MaxPictureScale = 200000;
// The cross-section scale that fits Thickness (m) into a picture PictureHeight pixels high.
double FitConstructionScale(int PictureHeight, double Thickness);
// The scale bar of a picture: its length in metres and its text.
struct TScaleBar {
  double Length;
  const char* Text;
};
TScaleBar ScaleBarFor(double Scale);

// Text typed by the user as a number: the program's decimal separator (or a point), blanks
// around allowed; nothing when it is empty or not a number.
std::optional<double> ReadCalculatorNumber(const std::string& Text);

}  // namespace telvo
