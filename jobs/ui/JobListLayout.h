#pragma once
// The sizes of the job window that follow from its contents: the job grid's column widths and the
// fit of its last column, the bars of the power panel, and the columns of the active-source
// check list. Plain numbers, so that the window and its tests share one rule.

#include <array>
#include <cstdint>
#include <optional>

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

}  // namespace telvo
