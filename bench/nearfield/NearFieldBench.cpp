// Speed of the near-field map of a loudspeaker array: a column of 16 equal boxes 0.3 m apart,
// each with its own delay, 10 sub-bands per octave, on a 700 x 450 map: each of the three
// passes and the whole map on 1 and 8 threads, and one pixel (one GetWithDistance over all
// transducers and sub-bands).

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// The whole map against one kept in the file named by TELVO_NEARFIELD_REFERENCE: written when the
// file is missing, else the largest level difference of any pixel and band is reported (max_dB), so
// that a change of the computation can be checked against the map before it.
void MapAgainstReference(benchmark::State& State, const std::string& File) {
  TBenchArray& B = Bench();
  const std::atomic<bool> Stop{false};
  std::vector<TSFreqArr> Map;
  for (auto _ : State) {
    TNearFieldMap M(B.Geometry, *B.Spectrum, TSFreqArr{});
    M.Run(Stop);
    Map = M.ImageData;
  }
  const std::streamsize Bytes = static_cast<std::streamsize>(Map.size() * sizeof(TSFreqArr));
  std::vector<TSFreqArr> Kept(Map.size());
  if (std::ifstream In(File, std::ios::binary);
      !In || !In.read(reinterpret_cast<char*>(Kept.data()), Bytes)) {
    std::ofstream(File, std::ios::binary).write(reinterpret_cast<const char*>(Map.data()), Bytes);
    std::printf("near-field map written to %s\n", File.c_str());
    return;
  }
  double Largest = 0;
  size_t Differing = 0;
  for (size_t i = 0; i < Map.size(); ++i)
    for (int b = 1; b <= 8; ++b) {
      if (Map[i][b] == Kept[i][b]) continue;
      ++Differing;
      const double D = std::fabs(10 * std::log10(static_cast<double>(Map[i][b]) / Kept[i][b]));
      Largest = std::isfinite(D) ? std::max(Largest, D) : 1e9;
    }
  State.counters["max_dB"] = Largest;
  State.counters["differing"] = static_cast<double>(Differing);
}

[[maybe_unused]] const bool ReferenceRegistered = [] {
  if (const char* File = std::getenv("TELVO_NEARFIELD_REFERENCE"))
    benchmark::RegisterBenchmark("MapAgainstReference", MapAgainstReference, std::string(File))
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

BENCHMARK(MapPass)
    ->ArgNames({"pass", "threads"})
    ->ArgsProduct({{1, 2, 3, 0}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Pixel)->Unit(benchmark::kMicrosecond);

}  // namespace
