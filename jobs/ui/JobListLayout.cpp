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
    if (!(V > -999)) continue;
    TPowerBar B;
    B.Left = static_cast<int>(std::nearbyint(W / 8.0 * (I - 1)));
    B.Right = static_cast<int>(std::nearbyint(W / 8.0 * I));
    B.Top = static_cast<int>(std::nearbyint((1 - (V - Min + E) / (Max - Min + E)) * H));
    B.Bottom = H;
    Bars[static_cast<size_t>(I - 1)] = B;
  }
  return Bars;
}

int JobSourceColumns(int N, int ListWidth) {
  const int C = ListWidth / 250;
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

}  // namespace telvo
