#pragma once
// The extrusion model of the modeller: plan polygons drawn in one modelling plane, each with how
// it is extruded into walls and caps, the coloured layers that group them, and the placement of
// the background picture. The records that the project file stores as they stand are packed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo::formvale {

#pragma pack(push, 1)
// One corner of a surface polygon.
struct TPt2D {
  float x = 0;
  float y = 0;
  // The edge from this point to the next one (the last one's to the first) makes a side wall.
  uint8_t ExtrusionSurface = 1;
  uint8_t Fill[3] = {0, 0, 0};
};
static_assert(sizeof(TPt2D) == 12);
static_assert(offsetof(TPt2D, ExtrusionSurface) == 8);

// How one surface is extruded.
struct TProperties {
  float Extrusion = 0;  // base on the extrusion axis, metres
  float Height = 0;     // 0: a flat surface without walls
  uint8_t Bottom = 1;
  uint8_t Top = 1;
  uint8_t Polar = 0;
  uint8_t Fill = 0;
  int32_t N1 = 1;  // copies along the horizontal plan axis
  int32_t N2 = 1;  // copies along the vertical plan axis
  int32_t N3 = 1;  // copies along the extrusion axis
  float d1 = 1;
  float d2 = 1;
  float d3 = 1;
  uint8_t Locked = 0;
  uint8_t DummyB1 = 0;
  uint8_t DummyB2 = 0;
  uint8_t DummyB3 = 0;
  int32_t LayerNo = 0;
  int32_t Dummy2 = 0;
  int32_t Dummy3 = 0;
};
static_assert(sizeof(TProperties) == 52);
static_assert(offsetof(TProperties, Bottom) == 8 && offsetof(TProperties, N1) == 12);
static_assert(offsetof(TProperties, d1) == 24 && offsetof(TProperties, Locked) == 36);
static_assert(offsetof(TProperties, LayerNo) == 40 && offsetof(TProperties, Dummy3) == 48);

// What each layer carries beside its name.
struct TLayerInfo {
  TColor Color = 0;
  uint8_t Reserved = 0;
  uint8_t Active = 1;
  uint8_t Reserved2[32] = {};
  uint8_t Reserved3[2] = {};
};
static_assert(sizeof(TLayerInfo) == 40);
static_assert(offsetof(TLayerInfo, Active) == 5 && offsetof(TLayerInfo, Reserved3) == 38);

// Placement of the background picture in metres.
struct TDrawingInfo {
  float X1InMetres = 0;
  float X2InMetres = 0;
  float Y1InMetres = 0;
  float Y2InMetres = 0;
  uint8_t HasBeenInit = 0;
  uint8_t Visible = 1;
  uint16_t DummyWord = 0;
  int32_t InitDrawingPixels[4] = {0, 0, 0, 0};  // left, top, right, bottom
  uint8_t Dummyes[32] = {};
};
static_assert(sizeof(TDrawingInfo) == 68);
static_assert(offsetof(TDrawingInfo, HasBeenInit) == 16 && offsetof(TDrawingInfo, DummyWord) == 18);
static_assert(offsetof(TDrawingInfo, InitDrawingPixels) == 20 && offsetof(TDrawingInfo, Dummyes) == 36);
#pragma pack(pop)

// The stage of the two-click scaling of the background picture.
enum class TDrawingLockCount : uint8_t { dlcNone, dlcWaitForOrigiClick, dlcWaitForSecondClick };

// The modelling plane, as the project file numbers it.
enum TModellingPlane : int32_t { mpYZ = 0, mpXY = 1, mpXZ = 2 };
// "YZ", "XY" or "XZ".
std::string PlaneName(int32_t Plane);

struct TSurface {
  std::string Description;
  TProperties Properties;
  // Two or more: a drawn surface; one: a snap point; none: an empty slot waiting for input.
  std::vector<TPt2D> Points;
};

struct TLayer {
  std::string Name;
  TLayerInfo Info;
};

// The eight layer colours, in table order.
struct TLayerColour {
  const char* Name;
  TColor Color;
};
extern const std::array<TLayerColour, 8> LayerColours;
// Index 0..7 of the colour in the table, 8 when it is not there.
int LayerColourIndex(TColor Color);
// The table name, or "Custom colour".
std::string LayerColourName(TColor Color);
// The red, green and blue bytes of a colour value.
inline int RedOf(TColor C) { return static_cast<int>(C & 0xFF); }
inline int GreenOf(TColor C) { return static_cast<int>((C >> 8) & 0xFF); }
inline int BlueOf(TColor C) { return static_cast<int>((C >> 16) & 0xFF); }

class TExtrusionModel {
 public:
  int32_t Plane = mpXY;
  std::vector<TSurface> Surfaces;
  std::vector<TLayer> Layers;
  int32_t CurrentLayer = 0;
  bool UseLayers = true;
  TDrawingInfo DrawingInfo;
  std::string PictureFileName;  // the background picture's full file name

  // A new model: the default layer and one empty surface.
  TExtrusionModel();

  // Appends a surface that takes its name and extrusion from the last one (the first: "No
  // description", flat, both caps), onto the current layer, without points.
  void AppendSurface();
  void InitLayerInfo(TLayerInfo& Info) const;
  // Appends a layer in the next colour of the table, named after it: "Blue layer" first.
  void AddDefaultLayer();
  // Empties the model: the default layer alone, the current layer 0, layers in use and one empty
  // surface. The background, the plane and the view stay.
  void ResetWorkspace();

  // Surfaces with two or more points.
  int DrawnSurfaceCount() const;
  bool IsSurfaceLayerActive(std::size_t Index) const;
};

}  // namespace telvo::formvale
