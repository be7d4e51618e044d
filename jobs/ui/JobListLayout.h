#pragma once
// The sizes of the job window that follow from its contents: the job grid's column widths and the
// fit of its last column, the bars of the power panel, and the columns of the active-source
// check list. Plain numbers, so that the window and its tests share one rule.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace telvo {

// The widths of the job grid's six columns when the window opens.
inline constexpr std::array<int, 6> JobGridColumnWidths = {40, 230, 230, 55, 55, 328};

// The width of the receiver column when the grid is W wide, the first five columns together
// take SumOfFirstColumns and the vertical scroll bar ScrollBarWidth (0 when not shown).
int JobGridLastColumnWidth(int SumOfFirstColumns, int W, int ScrollBarWidth);

// One bar of the power panel, in pixels of a W x H paint box.
struct TPowerBar {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// The eight band bars; a band whose level is -999 dB or less has no bar. The scale spans the
// band levels and the total level.
std::array<std::optional<TPowerBar>, 8> PowerBars(const std::array<double, 8>& BandLevels,
                                                  double TotalLevel, int W, int H);

// The columns of the check list of N sources, ListWidth wide, in the narrow layout of the
// jobs page (a column per 250 pixels, at most three items in each).
int JobSourceColumns(int N, int ListWidth);

// The columns of the check list in the narrow layout: N items of TextHeight each in a panel of
// PanelWidth x PanelHeight, the longest item ItemWidth wide.
int NarrowCheckListColumns(int N, int PanelWidth, int PanelHeight, int TextHeight, int ItemWidth);

// The colours of the job window's grids (red in the low byte): the result colour and the three
// header colours.
inline constexpr uint32_t clMoneyGreen = 0xC0DCC0;
inline constexpr uint32_t HeaderLightBlueColour = 0xFFBB88;   // red 136, green 187, blue 255
inline constexpr uint32_t HeaderPinkColour = 0xBB88FF;        // red 255, green 136, blue 187
inline constexpr uint32_t HeaderLightOrangeColour = 0x88BBFF;  // red 255, green 187, blue 136

// ---- the auralisation page

// The column widths of the convolution, mix and mix-entry grids when the page opens.
inline constexpr std::array<int, 12> ConvGridColumnWidths = {60, 53, 158, 27, 54, 64,
                                                             38, 50, 95,  108, 68, 55};
inline constexpr std::array<int, 6> MixGridColumnWidths = {50, 56, 39, 90, 103, 55};
inline constexpr std::array<int, 6> EntryGridColumnWidths = {35, 64, 68, 78, 103, 126};

// The widths of the signal sub-path and signal-file columns when Left pixels are left for both
// (40 % and 60 %; 100 and 150 when less than 255 is left).
std::pair<int, int> SignalColumnWidths(int Left);

// One line of a level meter: its x in the cell and its colour (green is always 0).
struct TMeterLine {
  int X = 0;
  int Red = 0;
  int Blue = 0;
};
// The lines of the level meter of a peak level L (dB) in a cell Width pixels wide: x = 0 up to
// Width * (L + 70) / 70, shading from blue to red; none outside -70 .. 0 dB.
std::vector<TMeterLine> LevelMeterLines(double L, int Width);

// The length in pixels of Seconds of signal at one centimetre per minute on a screen of DpiX
// pixels per inch.
int SignalBarPixels(double Seconds, int DpiX);

// The display states of the auralisation page: 13 split, 14 the convolutions alone, 15 the
// mixes alone. Executing the toggle steps 13 -> 14 -> 15 -> 13.
int NextAuralisationDisplay(int State);
// The toggle's hint in a state (it names the next state).
const char* AuralisationDisplayHint(int State);

// The colour of a mix (red in the low byte), entry 0 black; numbers outside 0..50 get black.
uint32_t MixColour(int CombNo);

}  // namespace telvo
