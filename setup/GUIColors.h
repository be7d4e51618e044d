#pragma once
// The colours that the user can choose for the program's drawings: the 3-D views, reflection
// displays, chart series, layers, ramps and tables. One global record, loaded at start from a
// small binary file (the record as one block, no header) and saved by the set-up dialog. Drawing
// code reads the fields directly, by value.

#include <cstddef>
#include <cstdint>
#include <string>

#include "setup/ColorScales.h"  // TColor, clNone

namespace telvo {

// The high byte marks a system colour: the drawing side resolves it to the desktop's colour of
// that index.
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clHotLight = clSystemColor | 26;

// How the reflectogram colours its reflections.
enum class TReflectogramColorMode : uint8_t { rcmNone, rcmTime, rcmOrder };

constexpr int GUILayerColourCount = 15;

// The record exactly as the file holds it. Fields from LayerColours on lie at odd offsets: read
// and assign them by value (no references or pointers to them).
#pragma pack(push, 1)
struct TGUIColors {
  TColor InfoFont;
  TColor HighlightedInfoFont;
  TColor Marker;
  TColor PointAnchor;
  TColor Ruler;
  TColor FirstSelectedSurface;
  TColor SecondSelectedSurface;
  TColor InteriorSurface;
  TColor UniqueEdgesColour;
  TColor Source;
  TColor SourceEdit;
  TColor Receiver;
  TColor ReceiverEdit;
  TColor PositionGrid;
  TColor InvestigateRays;
  TColor InvestigateSelectedRay;
  TColor ReflPathRay;
  TColor ReflPathSelectedRay;
  TColor ReflPathHighlightedSurface;
  TColor SingleColorReflectogram;
  TColor ChartBar;
  TColor SelectedChartBar;
  TColor Series1;
  TColor Series2;
  TColor Series3;
  TColor Spare1[5];  // unused, kept in the file
  TColor Warning;
  TColor Dietsch10;
  TColor Dietsch50;
  TColor Dietsch90;
  TColor LeftBRIR;
  TColor RightBRIR;
  TColor DensityDirectImage;
  TColor DensityScreenDiffraction;
  TColor DensityEarlyScatter;
  TColor DensityLateReflections;
  TReflectogramColorMode ReflectogramColorMode;
  // Blue, Fuchsia, Gray, Green, Lime, Maroon, Navy, Olive, Purple, SkyBlue, Teal, MoneyGreen,
  // Aqua, White, Cream: the named colours of the layer statement, in this order.
  TColor LayerColours[GUILayerColourCount];
  TColor ReflectionOrderColours[11];   // orders 0 .. 10
  TColor AutoTimeColours[11];          // automatic time limits 0 .. 9, then infinity
  TColor ReflectorCoverageColours[9];  // reflectors 0 .. 8
  TColor BandColours[8];               // bands 1 .. 8
  TColor DecayRoseColours[7];          // 5, 30, 50, 80, 100, 2500 ms, infinity
  TColor ChannelColours[9];            // channels 0 .. 3; the rest unused
  TColor DirectivityLevelColours[9];   // levels 0 .. 8
  TColor HorizontalDirectivityPlot;
  TColor VerticalDirectivityPlot;
  TColor TimeIntervalColours[5];  // time limits 0 .. 3, then infinity
  TColor MultiPointColours[4];    // series 0 .. 2; the fourth unused
  TColor FractileColours[7];      // fractiles 0 .. 6
  TColor FractileAverage;
  TColor Cumulative;
};
#pragma pack(pop)

constexpr std::size_t GUIColorsFileSize = 557;
static_assert(sizeof(TGUIColors) == GUIColorsFileSize);
static_assert(offsetof(TGUIColors, HighlightedInfoFont) == 4);
static_assert(offsetof(TGUIColors, ReflPathHighlightedSurface) == 72);
static_assert(offsetof(TGUIColors, Series3) == 96);
static_assert(offsetof(TGUIColors, Spare1) == 100);
static_assert(offsetof(TGUIColors, Warning) == 120);
static_assert(offsetof(TGUIColors, DensityLateReflections) == 156);
static_assert(offsetof(TGUIColors, ReflectogramColorMode) == 160);
static_assert(offsetof(TGUIColors, LayerColours) == 161);
static_assert(offsetof(TGUIColors, ReflectionOrderColours) == 221);
static_assert(offsetof(TGUIColors, AutoTimeColours) == 265);
static_assert(offsetof(TGUIColors, ReflectorCoverageColours) == 309);
static_assert(offsetof(TGUIColors, BandColours) == 345);
static_assert(offsetof(TGUIColors, DecayRoseColours) == 377);
static_assert(offsetof(TGUIColors, ChannelColours) == 405);
static_assert(offsetof(TGUIColors, DirectivityLevelColours) == 441);
static_assert(offsetof(TGUIColors, HorizontalDirectivityPlot) == 477);
static_assert(offsetof(TGUIColors, VerticalDirectivityPlot) == 481);
static_assert(offsetof(TGUIColors, TimeIntervalColours) == 485);
static_assert(offsetof(TGUIColors, MultiPointColours) == 505);
static_assert(offsetof(TGUIColors, FractileColours) == 521);
static_assert(offsetof(TGUIColors, FractileAverage) == 549);
static_assert(offsetof(TGUIColors, Cumulative) == 553);

// The colours in use for the whole run; the defaults until InitGUIColors or a load replaces them.
extern TGUIColors GUIColors;

// The factory defaults.
TGUIColors DefaultGUIColors();
void SetDefaultGUIColors(TGUIColors& Colours);

// The record as the file holds it (little-endian), and back.
void GUIColorsToBytes(const TGUIColors& Colours, uint8_t (&Bytes)[GUIColorsFileSize]);
void GUIColorsFromBytes(const uint8_t (&Bytes)[GUIColorsFileSize], TGUIColors& Colours);

// The colour file in the program's common data folder: "TelvoTuvan-TelvoGUI_Colors".
std::string GetGUIColorsFileName();

// Reads the first 557 bytes of the file (found without regard to letter case) into Colours.
// False when the file is missing, shorter or unreadable; Colours is then left as it was.
bool LoadGUIColors(TGUIColors& Colours, const std::string& FileName);
// The same into the global GUIColors.
bool LoadGUIColors(const std::string& FileName);
// Creates or overwrites the file with the record. False when the file cannot be written.
bool SaveGUIColors(const TGUIColors& Colours, const std::string& FileName);

// Start of the program: the global from the colour file, the defaults when that fails. Nothing
// is written back.
void InitGUIColors();

}  // namespace telvo
