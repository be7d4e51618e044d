// Speed of the far-field balloon of a loudspeaker array: a column of 16 equal boxes 0.3 m apart,
// each with its own delay (a steered beam), 10 sub-bands per octave, written at 5 degrees
// (72 x 37 directions, each the coherent sum of 16 transducers), with all threads and with one.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <string>

#include "bench/array/BeamingBox.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/ComplexDirectivity.h"
#include "sources/DirectivityFiles.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;

constexpr int32_t Transducers = 16, SubBands = 10, Resolution = 5;

// The constructor does the whole set-up, so the timed loop holds only the balloon calculation. Dir
// is declared first: it exists before the box file is written and is destroyed after Array.
class TBenchArray {
 public:
  TBenchArray() {
    Model.Data().RoomBoxMin = {0, 0, 0};
    Model.Data().RoomBoxMax = {30, 20, 12};
    Model.Data().SpeedOfSound = 343;
    Model.Data().InverseSpeedOfSound = 1 / 343.0;
    SetupStrings.DirectivityDirectory = Dir.Path();
    bench::WriteBeamingBox(Dir / "Box.So8");
    TArrayTransducerArray T(Transducers);
    TPt3D Arm;
    for (int32_t I = 0; I < Transducers; ++I) {
      T[I].SourceType = "Box.So8";
      T[I].Position = {0, 0, -0.3 * I};
      T[I].Delay = 0.05 * I;
      // Ten sub-bands with a gain of sqrt(1/10), about 0.316, have squares that add up to 1, so
      // the filter leaves an octave's energy as it is.
      T[I].Filter.assign(10 * SubBands, {static_cast<float>(std::sqrt(1.0 / SubBands)), 0.0f});
      // Arm becomes the mean of the positions: z = -0.3 * 7.5 = -2.25 m.
      Arm = Arm + T[I].Position / static_cast<double>(Transducers);
    }
    const TFreqArr EQ{};
    Array = std::make_unique<TArraySourceSpectrum>(false, 1, 50, Resolution, SubBands, Transducers,
                                                   Arm, T, 0, EQ, 0, 0, 0);
    if (!Array->OK) throw std::runtime_error(Array->ErrorString);
  }

  testing::TTempFolder Dir{"telvo-arraybench"};
  TRoomModel Model;
  std::unique_ptr<TArraySourceSpectrum> Array;
};

void WriteBalloon(benchmark::State& State, int Threads) {
  TBenchArray B;
  // The limit holds only while this object lives, so it has to span the loop. With Threads 0 the
  // pointer stays empty and TBB keeps its default.
  std::unique_ptr<tbb::global_control> Limit;
  if (Threads > 0)
    Limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                  static_cast<size_t>(Threads));
  std::string Error;
  for (auto _ : State)
    if (!B.Array->WriteFarFieldBalloon(B.Dir / "Bench.LocalSouDir1", Error))
      State.SkipWithError(Error.c_str());
  // One iteration counts 72 * 37 = 2664 directions; the + 1 is there because both poles belong to
  // the grid.
  State.counters["directions/s"] = benchmark::Counter(
      static_cast<double>(State.iterations()) * (360 / Resolution) * (180 / Resolution + 1),
      benchmark::Counter::kIsRate);
}

void BM_ArrayFarFieldBalloon(benchmark::State& State) { WriteBalloon(State, 0); }
void BM_ArrayFarFieldBalloonOneThread(benchmark::State& State) { WriteBalloon(State, 1); }

// Wall-clock time is what counts here, as the CPU time of the calling thread would miss the work
// done on TBB's other threads.
BENCHMARK(BM_ArrayFarFieldBalloon)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArrayFarFieldBalloonOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
