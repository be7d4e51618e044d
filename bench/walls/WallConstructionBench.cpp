// Speed of one full update of a wall construction, what a spin edit in the calculator costs: the
// radiation impedance, the layers' angles, the surface impedance and reflection at the incidence
// angle, and the three diffuse-field integrals (936 frequencies x 20 angles). The construction
// is a finite 1.2 x 0.6 m panel of five layers from the wall outwards: porous layer, air gap,
// perforated plate, stiff membrane, porous facing. Reports the median and the fastest of the
// runs on each thread count, the median of the diffuse integrals alone (the part split over the
// threads) and whether the thread counts gave identical results.
//
//   WallConstructionBench                  1 and 8 threads, 21 runs each
//   WallConstructionBench <runs> <threads>...   other run counts and thread counts (the first is the reference)

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "materials/walls/FluidLayers.h"
#include "materials/walls/LumpedLayers.h"
#include "materials/walls/PlateLayers.h"
#include "materials/walls/WallConstruction.h"

namespace {

using namespace telvo;

void FiveLayers(TWallConstruction& W) {
  W.IsInfinite = false;
  W.SetPanelLength(1.2);
  W.SetPanelWidth(0.6);
  W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 9000, 0.05, "wool"));
  W.AddLayer(std::make_unique<TMediumLayer>(W.ApparentAngle, 1.204, 343, mAir, 0.03, "gap"));
  W.AddLayer(std::make_unique<TPerforatedPlate>(0.006, 0.03, 0.03, 0.012, "plate"));
  W.AddLayer(std::make_unique<TStiffMembrane>(W.ApparentAngle, W.IsInfinite, W.PanelLength(),
                                              W.PanelWidth(), 900, 3e9, 0.3, 0.02, 0.002, "membrane"));
  W.AddLayer(std::make_unique<TPorousFacing>(0.9, 100, 40000, 1.1, 0.001, "facing"));
}

struct TResult {
  double Median = 0, Fastest = 0, DiffuseMedian = 0;
  std::vector<double> Values;
};

TResult Measure(int Threads, int Runs) {
  TResult R;
  tbb::task_arena Arena(Threads);
  Arena.execute([&] {
    TWallConstruction W;
    FiveLayers(W);
    std::vector<double> Times, Diffuse;
    auto Ms = [](auto From) {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - From).count();
    };
    for (int Run = 0; Run < Runs; ++Run) {
      const auto Start = std::chrono::steady_clock::now();
      W.CalculateRadiationImpedance();
      const auto Integrals = std::chrono::steady_clock::now();
      W.CalculateDiffuseAbsorptionCoefficients();
      Diffuse.push_back(Ms(Integrals));
      Times.push_back(Ms(Start));
    }
    std::sort(Times.begin(), Times.end());
    std::sort(Diffuse.begin(), Diffuse.end());
    R.Median = Times[Times.size() / 2];
    R.DiffuseMedian = Diffuse[Diffuse.size() / 2];
    R.Fastest = Times.front();
    for (const TRealVector* V : {&W.AbsorptionCoefficient, &W.StatisticalAbsorptionCoefficient,
                                 &W.PhysicalAbsorptionCoefficient2, &W.RevisedStatisticalAbsCoeff})
      R.Values.insert(R.Values.end(), V->begin(), V->end());
  });
  return R;
}

}  // namespace

int main(int argc, char** argv) {
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  std::vector<int> ThreadCounts;
  for (int a = 2; a < argc; ++a) ThreadCounts.push_back(std::max(1, std::atoi(argv[a])));
  if (ThreadCounts.empty()) ThreadCounts = {1, 8};
  std::printf("One full update of the five-layer construction, %d runs\n", Runs);
  std::printf("threads   median ms   fastest ms   diffuse integrals (median ms)   same results\n");
  std::vector<double> Reference;
  bool AllSame = true;
  for (int Threads : ThreadCounts) {
    const TResult R = Measure(Threads, Runs);
    if (Reference.empty()) Reference = R.Values;
    const bool Same = R.Values == Reference;
    AllSame = AllSame && Same;
    std::printf("%7d   %9.2f   %10.2f   %29.2f   %s\n", Threads, R.Median, R.Fastest, R.DiffuseMedian,
                Same ? "yes" : "NO");
  }
  return AllSame ? 0 : 1;
}
