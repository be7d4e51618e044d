/*
 * Works out pixel geometry, colours and hint texts for the job window from plain numbers, without
 * touching a widget. The functions are independent of one another and keep no state, so they can
 * be called in any order. Fractional pixel positions are rounded with nearbyint, which by default
 * takes an exact half to the even neighbour.
 */
#include "jobs/ui/JobListLayout.h"

#include <algorithm>
#include <cmath>

namespace telvo {

int JobGridLastColumnWidth(int SumOfFirstColumns, int W, int ScrollBarWidth) {
  if (SumOfFirstColumns + 300 < W) return W - SumOfFirstColumns - ScrollBarWidth - 5;
  return 300;
}

std::array<std::optional<TPowerBar>, 8> PowerBars(const std::array<double, 8>& BandLevels,
                                                  double TotalLevel, int W, int H) {
  double Min = TotalLevel;
  double Max = TotalLevel;
  for (const double V : BandLevels) {
    Min = std::min(Min, V);
    Max = std::max(Max, V);
  }
  // A margin keeps the lowest band visible and the scale finite when every level is the same.
  const double E = std::max(0.05 * (Max - Min), 0.00001);
  std::array<std::optional<TPowerBar>, 8> Bars;
  for (int I = 1; I <= 8; ++I) {
    const double V = BandLevels[static_cast<size_t>(I - 1)];
    // Written as a negated comparison so that a NaN level is skipped too; the band's entry then
    // stays empty.
    if (!(V > -999)) continue;
    TPowerBar B;
    B.Left = static_cast<int>(std::nearbyint(W / 8.0 * (I - 1)));
    // The same expression gives the next band's left edge, so neighbouring bars meet without gap
    // or overlap.
    B.Right = static_cast<int>(std::nearbyint(W / 8.0 * I));
    // With Min 60, Max 80 and H 210, E is 1: a level of 60 gives Top 200, a bar 10 pixels high,
    // and 80 gives Top 0.
    B.Top = static_cast<int>(std::nearbyint((1 - (V - Min + E) / (Max - Min + E)) * H));
    B.Bottom = H;
    Bars[static_cast<size_t>(I - 1)] = B;
  }
  return Bars;
}

int JobSourceColumns(int N, int ListWidth) {
  const int C = ListWidth / 250;
  // Keeps to three sources a column: at width 800, C is 3, so 9 sources use 3 columns and 10 use
  // 4.
  if (N > 3 * C) return (N - 1) / 3 + 1;
  return C;
}

int NarrowCheckListColumns(int N, int PanelWidth, int PanelHeight, int TextHeight, int ItemWidth) {
  const int Rows = std::max(1, TextHeight > 0 ? PanelHeight / TextHeight : 1);
  int Columns = (N + Rows - 1) / Rows;
  const int Fit = ItemWidth > 0 ? PanelWidth / ItemWidth : 1;
  if (Columns > Fit && ItemWidth > 0) Columns = (PanelWidth + ItemWidth - 1) / ItemWidth;
  return std::max(1, Columns);
}

std::pair<int, int> SignalColumnWidths(int Left) {
  if (Left < 255) return {100, 150};
  const int Path = static_cast<int>(std::nearbyint(0.4 * Left));
  // Taking the remainder makes both widths add up to Left exactly, whatever the rounding did.
  return {Path, Left - Path};
}

std::vector<TMeterLine> LevelMeterLines(double L, int Width) {
  std::vector<TMeterLine> Lines;
  if (!(L >= -70 && L <= 0) || Width <= 0) return Lines;
  const int Last = static_cast<int>(std::nearbyint(Width * (L + 70) / 70));
  for (int X = 0; X <= Last; ++X) {
    // The colour follows the position within the full width, not L, so a pixel keeps its colour
    // while the level moves.
    const double F = static_cast<double>(X) / Width;
    Lines.push_back({X, static_cast<int>(std::nearbyint(255 * F)),
                     static_cast<int>(std::nearbyint(255 * (1 - F)))});
  }
  return Lines;
}

int SignalBarPixels(double Seconds, int DpiX) {
  // One centimetre stands for a minute: 60 seconds at 96 dpi give 38 pixels.
  return static_cast<int>(std::nearbyint(Seconds / 60.0 * DpiX / 2.54));
}

int NextAuralisationDisplay(int State) { return State == 13 ? 14 : State == 14 ? 15 : 13; }

const char* AuralisationDisplayHint(int State) {
  switch (State) {
    case 14:
      return "Toggle mixer table to full";
    case 15:
      return "Show convolution and mixer table";
    default:
      return "Toggle convolution table to full";
  }
}

uint32_t MixColour(int CombNo) {
  // Clearly distinct colours, as stored (red in the low byte); entry 0 black.
  static constexpr std::array<uint32_t, 51> Table = {
      0x000000, 0xFFFF00, 0x1CE6FF, 0xFF34FF, 0xFF4A46, 0x008941, 0x006FA6, 0xA30059, 0xFFDBE5,
      0x7A4900, 0x0000A6, 0x63FFAC, 0xB79762, 0x004D43, 0x8FB0FF, 0x997D87, 0x5A0007, 0x809693,
      0xFEFFE6, 0x1B4400, 0x4FC601, 0x3B5DFF, 0x4A3B53, 0xFF2F80, 0x61615A, 0xBA0900, 0x6B7900,
      0x00C2A0, 0xFFAA92, 0xFF90C9, 0xB903AA, 0xD16100, 0xDDEFFF, 0x000035, 0x7B4F4B, 0xA1C299,
      0x300018, 0x0AA6D8, 0x013349, 0x00846F, 0x372101, 0xFFB500, 0xC2FFED, 0xA079BF, 0xCC0744,
      0xC0B9B2, 0xC2FF99, 0x001E09, 0x00489C, 0x6F0062, 0x0CBD66};
  return CombNo >= 0 && CombNo <= 50 ? Table[static_cast<size_t>(CombNo)] : 0;
}

}  // namespace telvo
