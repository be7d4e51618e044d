// Speed of booking arrivals into the parameter derivation's energy bins, with the built-in
// parameter set: a stream of late arrivals of one band each (as the late rays of eight band
// groups bring them) and a stream of early arrivals of all eight bands (as image sources bring
// them), times spread over a response of 2 s and directions over the sphere.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "parameters/ParameterDerivation.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;

struct TArrival {
  TSFreqArr Energy{};
  float Time = 0;
  TPt3D Direction;
  int First = 1, Last = 8;
};

// Arrivals of Bands bands each (1: the band turns round 1..8), times exponentially spread with
// a mean of MeanTime seconds.
std::vector<TArrival> Arrivals(int Bands, double MeanTime) {
  std::mt19937 Random(7);
  std::uniform_real_distribution<double> Unit(-1, 1);
  std::exponential_distribution<double> Time(1 / MeanTime);
  std::vector<TArrival> List(1 << 16);
  int Band = 0;
  for (TArrival& A : List) {
    TPt3D D;
    double L = 0;
    do {
      D = TPt3D(Unit(Random), Unit(Random), Unit(Random));
      L = std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
    } while (L < 0.1 || L > 1);
    A.Direction = D * (1 / L);
    A.Time = static_cast<float>(std::min(Time(Random), 2.0));
    Band = Band % 8 + 1;
    A.First = Bands == 1 ? Band : 1;
    A.Last = Bands == 1 ? Band : 8;
    for (int B = A.First; B <= A.Last; ++B) A.Energy[B] = static_cast<float>(1e-6 * (B + 1));
  }
  return List;
}

void Book(benchmark::State& State, int Bands, double MeanTime) {
  testing::TTempFolder Temp{"telvo-booking"};
  testing::TEnvScope DataHome{"XDG_DATA_HOME", Temp / "data"};
  TTelvoParametersDefinitions Definitions(TParamParserState::ppsCalculateExtended,
                                          Temp / "Room.PcE");
  Definitions.Init(TSetOfTPredefinedParams::All());
  Definitions.BuildEnergyTimes();
  TParameterDerivation Derivation(Definitions);
  const std::vector<TArrival> List = Arrivals(Bands, MeanTime);
  std::size_t I = 0;
  for (auto _ : State) {
    const TArrival& A = List[I];
    Derivation.AddEnergy(A.Energy, A.Time, A.Direction, A.First, A.Last);
    I = (I + 1) & (List.size() - 1);
  }
  benchmark::DoNotOptimize(Derivation.EnergyTotal());
  State.SetItemsProcessed(State.iterations());
}

void BM_BookLateArrivalsOfOneBand(benchmark::State& State) { Book(State, 1, 0.3); }
void BM_BookEarlyArrivalsOfEightBands(benchmark::State& State) { Book(State, 8, 0.03); }

}  // namespace

BENCHMARK(BM_BookLateArrivalsOfOneBand);
BENCHMARK(BM_BookEarlyArrivalsOfEightBands);
