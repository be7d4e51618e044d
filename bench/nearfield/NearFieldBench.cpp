// Speed of the near-field map of a loudspeaker array: a column of 16 equal boxes 0.3 m apart,
// each with its own delay, 10 sub-bands per octave, on a 700 x 450 map: each of the three
// passes and the whole map on 1 and 8 threads, and one pixel (one GetWithDistance over all
// transducers and sub-bands).

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <string>

#include "bench/array/BeamingBox.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityFiles.h"
#include "sources/NearFieldMap.h"
#include "sources/SourceKinds.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;

constexpr int32_t Transducers = 16, SubBands = 10, MapW = 700, MapH = 450;

class TBenchArray {
 public:
  TBenchArray() {
    Model.Data().RoomBoxMin = {0, 0, 0};
    Model.Data().RoomBoxMax = {30, 20, 12};
    Model.Data().LargestExtent = 30;
    Model.Data().SpeedOfSound = 343;
    Model.Data().InverseSpeedOfSound = 1 / 343.0;
    SetupStrings.DirectivityDirectory = Dir.Path();
    bench::WriteBeamingBox(Dir / "Box.So8");
    Array.NumberOfSubBands = SubBands;
    Array.RemoveAllTransducers();
    for (int32_t I = 0; I < Transducers; ++I) {
      TArrayTransducer T = Array.DefaultTransducer();
      T.SourceType = "Box.So8";
      T.Position = {0, 0, -0.3 * I};
      T.Delay = 0.05 * I;
      Array.ArrayTransducerArray.push_back(T);
    }
    Array.NumberOfTransducers = Transducers;
    Spectrum = NearFieldSpectrum(Array);
    if (!Spectrum->OK) throw std::runtime_error(Spectrum->ErrorString);
    Geometry.W = MapW;
    Geometry.H = MapH;
    CheckExtent(Geometry, Array, 30);
  }

  telvo::testing::TTempFolder Dir{"telvo-nearfieldbench"};
  TRoomModel Model;
  TArraySourceObj Array;
  std::unique_ptr<TArraySourceSpectrum> Spectrum;
  TNearFieldGeometry Geometry;
};

TBenchArray& Bench() {
  static TBenchArray B;
  return B;
}

// Pass 0: all three.
void MapPass(benchmark::State& State) {
  const int Pass = static_cast<int>(State.range(0)), Threads = static_cast<int>(State.range(1));
  TBenchArray& B = Bench();
  tbb::global_control Limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(Threads));
  const std::atomic<bool> Stop{false};
  for (auto _ : State) {
    TNearFieldMap M(B.Geometry, *B.Spectrum, TSFreqArr{});
    if (Pass == 0)
      M.Run(Stop);
    else
      M.RunPass(Pass, Stop);
    benchmark::DoNotOptimize(M.ImageData.data());
  }
}

void Pixel(benchmark::State& State) {
  TBenchArray& B = Bench();
  TSFreqArr V{};
  int i = 0;
  for (auto _ : State) {
    NearFieldValue(*B.Spectrum, TSFreqArr{}, B.Geometry.Point(i % MapW, (i / MapW) % MapH), V);
    benchmark::DoNotOptimize(V);
    ++i;
  }
}

BENCHMARK(MapPass)
    ->ArgNames({"pass", "threads"})
    ->ArgsProduct({{1, 2, 3, 0}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Pixel)->Unit(benchmark::kMicrosecond);

}  // namespace
