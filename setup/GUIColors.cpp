/*
 * Keeps the program's drawing colours in one global record and moves that record to and from a
 * file of 557 bytes. The defaults are worked out at compile time, so the global has usable colours
 * from the start; InitGUIColors then puts in the file's colours or, failing that, the defaults
 * again. Loading and saving both pass through a byte array, and one field list drives both
 * directions, so a colour is read from the same offset it was written to.
 */
#include "setup/GUIColors.h"

#include <exception>

#include "core/Stream.h"
#include "platform/FileResolver.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

// Red goes into the low byte and blue into the third: SkyBlue, (166, 202, 240), becomes 0xF0CAA6.
// The top byte stays 0, which keeps these values apart from system colours, whose top byte is
// 0xFF.
constexpr TColor RGB(uint32_t R, uint32_t G, uint32_t B) { return R + 256 * G + 65536 * B; }

constexpr TColor Blue = RGB(0, 0, 255);
constexpr TColor Red = RGB(255, 0, 0);
constexpr TColor Navy = RGB(0, 0, 128);
constexpr TColor Teal = RGB(0, 128, 128);
constexpr TColor Fuchsia = RGB(255, 0, 255);
constexpr TColor Aqua = RGB(0, 255, 255);
constexpr TColor SkyBlue = RGB(166, 202, 240);
constexpr TColor Green = RGB(0, 128, 0);
constexpr TColor Maroon = RGB(128, 0, 0);
constexpr TColor Olive = RGB(128, 128, 0);
constexpr TColor Purple = RGB(128, 0, 128);
constexpr TColor Gray = RGB(128, 128, 128);
constexpr TColor Lime = RGB(0, 255, 0);

// Fills an array field of C element by element: the arrays lie at odd offsets, so no reference
// to one may be formed.
#define TELVO_FILL(F, ...)                                                               \
  do {                                                                                   \
    constexpr TColor Values[] = __VA_ARGS__;                                             \
    static_assert(sizeof Values == sizeof C.F);                                          \
    for (std::size_t I = 0; I < sizeof Values / sizeof(TColor); ++I) C.F[I] = Values[I]; \
  } while (false)

// Sets every field of a zeroed record; constexpr, so that the global can be built from it at
// compile time. A field added to the record needs a value here, or its default is 0, which is
// black.
constexpr TGUIColors MakeDefaults() {
  TGUIColors C{};
  C.InfoFont = Blue;
  C.HighlightedInfoFont = Red;
  C.Marker = Red;
  C.PointAnchor = Blue;
  C.Ruler = Navy;
  C.FirstSelectedSurface = Blue;
  C.SecondSelectedSurface = Red;
  C.InteriorSurface = Teal;
  C.UniqueEdgesColour = RGB(255, 255, 0);
  C.Source = Red;
  C.SourceEdit = Fuchsia;
  C.Receiver = Blue;
  C.ReceiverEdit = Aqua;
  C.PositionGrid = SkyBlue;
  C.InvestigateRays = Blue;
  C.InvestigateSelectedRay = Fuchsia;
  C.ReflPathRay = Fuchsia;
  C.ReflPathSelectedRay = Red;
  // Not a fixed colour: the record and the file keep the value 0xFF00001A, and the desktop's
  // colour of index 26 is looked up when drawing.
  C.ReflPathHighlightedSurface = clHotLight;
  C.SingleColorReflectogram = Blue;
  C.ChartBar = Blue;
  C.SelectedChartBar = Red;
  C.Series1 = RGB(0, 0, 0);
  C.Series2 = Blue;
  C.Series3 = Purple;
  // The macro's static_assert wants exactly one value for each element, here five for 20 bytes; a
  // list of another length stops the build.
  TELVO_FILL(Spare1, {Blue, Blue, Blue, Blue, Blue});
  C.Warning = RGB(255, 128, 128);
  C.Dietsch10 = Green;
  C.Dietsch50 = RGB(255, 128, 0);
  C.Dietsch90 = Red;
  C.LeftBRIR = Green;
  C.RightBRIR = Red;
  C.DensityDirectImage = Red;
  C.DensityScreenDiffraction = Fuchsia;
  C.DensityEarlyScatter = Aqua;
  C.DensityLateReflections = RGB(0, 128, 255);
  C.ReflectogramColorMode = TReflectogramColorMode::rcmTime;
  // Entries are found by position, so another order would give the layers other colours. The
  // unnamed values at 11, 13 and 14 are MoneyGreen, White and Cream.
  TELVO_FILL(LayerColours,
             {Blue, Fuchsia, Gray, Green, Lime, Maroon, Navy, Olive, Purple, SkyBlue, Teal,
              RGB(192, 220, 192), Aqua, RGB(255, 255, 255), RGB(255, 251, 240)});
  TELVO_FILL(ReflectionOrderColours,
             {Red, Green, Maroon, Olive, Purple, Blue, Teal, Fuchsia, Lime, Gray, Navy});
  TELVO_FILL(AutoTimeColours,
             {Red, RGB(239, 77, 51), RGB(228, 152, 100), RGB(241, 214, 139), RGB(222, 249, 166),
              RGB(139, 232, 171), RGB(111, 218, 192), RGB(140, 206, 231), RGB(95, 129, 202),
              RGB(14, 18, 139), RGB(0, 0, 70)});
  TELVO_FILL(ReflectorCoverageColours,
             {Maroon, Green, Olive, Purple, Teal, Navy, Blue, Red, Fuchsia});
  TELVO_FILL(BandColours, {Navy, Olive, Green, Maroon, Blue, Red, Purple, Fuchsia});
  TELVO_FILL(DecayRoseColours, {Blue, Fuchsia, Gray, Green, Lime, Maroon, Navy});
  TELVO_FILL(ChannelColours, {RGB(68, 102, 163), RGB(243, 156, 53), Red, Aqua, Lime, clNone, clNone,
                              clNone, clNone});
  TELVO_FILL(DirectivityLevelColours,
             {RGB(0, 0, 0), Maroon, Olive, Purple, Teal, Aqua, Red, Fuchsia, Green});
  C.HorizontalDirectivityPlot = Red;
  C.VerticalDirectivityPlot = Blue;
  TELVO_FILL(TimeIntervalColours, {Red, RGB(243, 156, 53), Lime, RGB(0, 128, 255), SkyBlue});
  TELVO_FILL(MultiPointColours, {Red, Blue, Green, Maroon});
  TELVO_FILL(FractileColours, {Navy, Olive, Green, Maroon, Blue, Red, Purple});
  C.FractileAverage = Teal;
  C.Cumulative = Red;
  return C;
}

#undef TELVO_FILL

constexpr const char* GUIColorsFileName = "TelvoTuvan-TelvoGUI_Colors";

// Lowest byte first, whatever the byte order of the machine, so the file format stays fixed:
// clHotLight, 0xFF00001A, becomes 1A 00 00 FF.
void PutColour(uint8_t* B, std::size_t Offset, TColor V) {
  for (int I = 0; I < 4; ++I) B[Offset + I] = static_cast<uint8_t>(V >> (8 * I));
}

TColor GetColour(const uint8_t* B, std::size_t Offset) {
  TColor V = 0;
  for (int I = 0; I < 4; ++I) V |= static_cast<TColor>(B[Offset + I]) << (8 * I);
  return V;
}

}  // namespace

// constinit makes the compiler refuse anything but a compile-time value, so start-up code
// elsewhere that reads the global finds the defaults, in whatever order that code runs.
constinit TGUIColors GUIColors = MakeDefaults();

TGUIColors DefaultGUIColors() { return MakeDefaults(); }

void SetDefaultGUIColors(TGUIColors& Colours) { Colours = MakeDefaults(); }

// Every field goes through these two lists, at the offset the file gives it.
// clang-format off
#define TELVO_GUI_COLOUR_FIELDS(ONE, MANY)                                                 \
  ONE(InfoFont) ONE(HighlightedInfoFont) ONE(Marker) ONE(PointAnchor) ONE(Ruler)           \
  ONE(FirstSelectedSurface) ONE(SecondSelectedSurface) ONE(InteriorSurface)                \
  ONE(UniqueEdgesColour) ONE(Source) ONE(SourceEdit) ONE(Receiver) ONE(ReceiverEdit)       \
  ONE(PositionGrid) ONE(InvestigateRays) ONE(InvestigateSelectedRay) ONE(ReflPathRay)      \
  ONE(ReflPathSelectedRay) ONE(ReflPathHighlightedSurface) ONE(SingleColorReflectogram)    \
  ONE(ChartBar) ONE(SelectedChartBar) ONE(Series1) ONE(Series2) ONE(Series3) MANY(Spare1)  \
  ONE(Warning) ONE(Dietsch10) ONE(Dietsch50) ONE(Dietsch90) ONE(LeftBRIR) ONE(RightBRIR)   \
  ONE(DensityDirectImage) ONE(DensityScreenDiffraction) ONE(DensityEarlyScatter)           \
  ONE(DensityLateReflections) MANY(LayerColours) MANY(ReflectionOrderColours)              \
  MANY(AutoTimeColours) MANY(ReflectorCoverageColours) MANY(BandColours)                   \
  MANY(DecayRoseColours) MANY(ChannelColours) MANY(DirectivityLevelColours)                \
  ONE(HorizontalDirectivityPlot) ONE(VerticalDirectivityPlot) MANY(TimeIntervalColours)    \
  MANY(MultiPointColours) MANY(FractileColours) ONE(FractileAverage) ONE(Cumulative)
// clang-format on

void GUIColorsToBytes(const TGUIColors& Colours, uint8_t (&Bytes)[GUIColorsFileSize]) {
#define TELVO_PUT_ONE(F) PutColour(Bytes, offsetof(TGUIColors, F), Colours.F);
#define TELVO_PUT_MANY(F)                                              \
  for (std::size_t I = 0; I < sizeof(Colours.F) / sizeof(TColor); ++I) \
    PutColour(Bytes, offsetof(TGUIColors, F) + 4 * I, Colours.F[I]);
  // Writes 139 colours, 556 bytes. The mode at offset 160 is a single byte and no colour, so it is
  // stored separately below; a colour missing from the list would leave its four bytes unset.
  TELVO_GUI_COLOUR_FIELDS(TELVO_PUT_ONE, TELVO_PUT_MANY)
#undef TELVO_PUT_ONE
#undef TELVO_PUT_MANY
  Bytes[offsetof(TGUIColors, ReflectogramColorMode)] =
      static_cast<uint8_t>(Colours.ReflectogramColorMode);
}

void GUIColorsFromBytes(const uint8_t (&Bytes)[GUIColorsFileSize], TGUIColors& Colours) {
#define TELVO_GET_ONE(F) Colours.F = GetColour(Bytes, offsetof(TGUIColors, F));
#define TELVO_GET_MANY(F)                                              \
  for (std::size_t I = 0; I < sizeof(Colours.F) / sizeof(TColor); ++I) \
    Colours.F[I] = GetColour(Bytes, offsetof(TGUIColors, F) + 4 * I);
  TELVO_GUI_COLOUR_FIELDS(TELVO_GET_ONE, TELVO_GET_MANY)
#undef TELVO_GET_ONE
#undef TELVO_GET_MANY
  // A byte from a foreign file that names no mode gets the default mode, so that code switching
  // on the mode always meets a known value.
  const uint8_t Mode = Bytes[offsetof(TGUIColors, ReflectogramColorMode)];
  Colours.ReflectogramColorMode = Mode <= static_cast<uint8_t>(TReflectogramColorMode::rcmOrder)
                                      ? static_cast<TReflectogramColorMode>(Mode)
                                      : TReflectogramColorMode::rcmTime;
}

#undef TELVO_GUI_COLOUR_FIELDS

std::string GetGUIColorsFileName() { return GetCommonDataFolder() + "/" + GUIColorsFileName; }

// A missing file is noticed before the stream is opened, a short one by the byte count, and an
// exception from opening or reading by the catch; each gives False. Colours is assigned only once
// the whole block is converted.
bool LoadGUIColors(TGUIColors& Colours, const std::string& FileName) {
  if (!platform::FileExistsCI(FileName)) return false;
  try {
    TFileStream F(platform::ResolveFileName(FileName), TFileStream::fmOpenRead);
    uint8_t Bytes[GUIColorsFileSize];
    if (F.Read(Bytes, GUIColorsFileSize) != static_cast<int64_t>(GUIColorsFileSize)) return false;
    // Read into a copy first: a failed read leaves the caller's colours whole.
    TGUIColors Loaded{};
    GUIColorsFromBytes(Bytes, Loaded);
    Colours = Loaded;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool LoadGUIColors(const std::string& FileName) { return LoadGUIColors(GUIColors, FileName); }

// The bytes are complete before the file is created, and an exception on the way becomes False. A
// file that ended up shorter than 557 bytes is refused by LoadGUIColors later.
bool SaveGUIColors(const TGUIColors& Colours, const std::string& FileName) {
  try {
    uint8_t Bytes[GUIColorsFileSize];
    GUIColorsToBytes(Colours, Bytes);
    TFileStream F(platform::ResolveFileNameForWriting(FileName), TFileStream::fmCreate);
    F.WriteBuffer(Bytes, GUIColorsFileSize);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The defaults are set explicitly although the global starts with them, so a later call also ends
// with either the file's colours or the defaults.
void InitGUIColors() {
  if (!LoadGUIColors(GUIColors, GetGUIColorsFileName())) SetDefaultGUIColors(GUIColors);
}

}  // namespace telvo
