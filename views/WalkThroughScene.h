#pragma once
// What the OpenGL walk-through draws, computed without OpenGL: the colour of every wall (from its
// material's absorption, its layer or at random), which walls are drawn and how, and the symbols
// of the sources and receivers of the shown job. The window (views/ui/RenderForm3D.h) compiles
// the result into its display list. Points are room coordinates in GL axis order (y, z, x).

#include <array>
#include <cstdint>
#include <vector>

#include "core/Records.h"

namespace telvo {

class TRandomGenerator;

// A room point or vector (x, y, z) in GL axis order (y, z, x).
constexpr TPt3D ToGLOrder(const TPt3D& P) { return {P.y, P.z, P.x}; }

// Red, green, blue, alpha in 0..1.
using TWallColor = std::array<float, 4>;

// The room centre in room coordinates: the half extents of the room box.
TPt3D WalkRoomCentre();
// The wall's layer is on (False without a layer list).
bool WalkWallLayerIsOn(int32_t Wall);
// The wall reflects: a material other than the transparent one and a transparency below 1.
bool WalkWallIsSolid(int32_t Wall);

// Red from the low bands, green from the middle, blue from the high ones; each weight sum is 8/3,
// so a reflective material is white and an absorbent one black.
TWallColor MaterialColour(const TSFreqArr& Absorption);

struct TWalkColourOptions {
  bool RandomColours = false;
  bool Layers = false;
  bool OptimizeColourSpan = true;
};

// Per layer (Layers) or per material row 1.. (entry k - 1 for row k), stretched over the used
// range when OptimizeColourSpan asks; empty with random colours.
std::vector<TWallColor> BuildWallColourTable(const TWalkColourOptions& Options);
// Stretches the colours in place; Used (when not empty) limits the range to those entries.
void OptimizeColourSpan(std::vector<TWallColor>& Table, const std::vector<bool>& Used);

struct TWalkWall {
  int32_t Wall = 0;
  TWallColor Colour{};
  bool Blend = false;  // alpha above 0
  int32_t Shininess = 0;
  TSPt3D Normal;              // GL order
  std::vector<TPt3D> Points;  // GL order
};

// One symbol of a source or receiver, drawn after a translation to At.
struct TWalkSymbol {
  enum TKind : uint8_t { skSphere, skLines, skFace };
  TKind Kind = skSphere;
  std::array<float, 3> Colour{};
  float LineWidth = 1;
  TPt3D At;                   // GL order
  double Radius = 0;          // spheres
  std::vector<TPt3D> Points;  // lines: pairs of ends; faces: the outline (GL order, from At)
  TSPt3D Normal;              // faces
};

struct TWalkScene {
  std::vector<TWalkWall> Walls;
  std::vector<TWalkSymbol> Symbols;
};

// The walls as shown with these options (Random colours drawn from Random).
std::vector<TWalkWall> BuildWalkWalls(const TWalkColourOptions& Options, TRandomGenerator& Random);
// The receivers and the sources of JobNoDisplayed (-1 none, 0 all); NormalTranslateStep sets the
// size of the symbols.
std::vector<TWalkSymbol> BuildWalkSymbols(int32_t JobNoDisplayed, float NormalTranslateStep);

}  // namespace telvo
