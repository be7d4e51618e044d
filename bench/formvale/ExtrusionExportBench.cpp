// Speed of the export of a large extrusion model to geometry text: a 1 m square, 3 m high with
// both caps, copied 100 times along each plan axis 2 m apart, so that no copies share points
// (80,000 points, 60,000 surfaces). The goal is below 0.5 s. Reports the median and the fastest
// of the runs and the size of the text.
//
//   ExtrusionExportBench           9 runs
//   ExtrusionExportBench <runs>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "formvale/GeometryExport.h"

int main(int argc, char* argv[]) {
  using namespace telvo::formvale;
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  TExtrusionModel Model;
  TSurface& S = Model.Surfaces[0];
  S.Description = "Column";
  S.Properties.Height = 3;
  S.Properties.N1 = S.Properties.N2 = 100;
  S.Properties.d1 = S.Properties.d2 = 2;
  for (const auto& [X, Y] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}) {
    TPt2D P;
    P.x = X;
    P.y = Y;
    S.Points.push_back(P);
  }
  std::vector<double> Seconds;
  std::size_t Size = 0;
  for (int R = 0; R < Runs; ++R) {
    TExtrusionModel M = Model;
    const auto T0 = std::chrono::steady_clock::now();
    const std::string Text = ExportGeometryText(M, {});
    Seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count());
    Size = Text.size();
  }
  std::sort(Seconds.begin(), Seconds.end());
  std::printf("export of 80000 points, 60000 surfaces: median %.3f s, fastest %.3f s (%d runs), %zu bytes\n",
              Seconds[Seconds.size() / 2], Seconds.front(), Runs, Size);
  return Seconds[Seconds.size() / 2] < 0.5 ? 0 : 1;
}
