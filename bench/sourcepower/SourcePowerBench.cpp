// Speed of the source-power estimation: the eight band problems of a made-up job of 16 sources
// and 40 receivers (simulated levels from a fixed pseudo-random sequence, measured levels from
// known powers), solved with their margins, on 1 and 8 threads. Reports the median and fastest
// of the runs per thread count, the largest error of the recovered powers, and whether the thread
// counts gave identical results.
//
//   SourcePowerBench                      1 and 8 threads, 5 runs each
//   SourcePowerBench <runs> <threads>...  other run counts and thread counts

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "optimisation/sourcepower/SourcePowerModel.h"

namespace {

using namespace telvo;

constexpr int32_t BenchSources = 16, BenchReceivers = 40;

TSourcePowerEstimate MadeUpJob(TArrOfSPL& Truth) {
  TSourcePowerEstimate J;
  J.SourcesNo = BenchSources;
  J.ReceiversNo = BenchReceivers;
  uint32_t Seed = 2024;
  auto Next = [&Seed] {
    Seed = Seed * 1664525u + 1013904223u;
    return static_cast<float>(Seed >> 8) / 16777216.0f;
  };
  Truth.assign(BenchSources, TSFreqArr{});
  for (auto& P : Truth)
    for (int b = 1; b <= 8; ++b) P[b] = 80.0f + 20.0f * Next();
  J.SouRecSPL0.assign(BenchSources, std::vector<TSFreqArr>(BenchReceivers));
  for (auto& S : J.SouRecSPL0)
    for (auto& R : S)
      for (int b = 1; b <= 8; ++b) R[b] = -45.0f + 35.0f * Next();
  J.StartSourcesPowers.assign(BenchSources, TSFreqArr{});
  J.MeasuredSPLatReceivers.assign(BenchReceivers, TSFreqArr{});
  for (int32_t j = 0; j < BenchReceivers; ++j)
    for (int b = 1; b <= 8; ++b) {
      double Sum = 0;
      for (int32_t i = 0; i < BenchSources; ++i)
        Sum += std::pow(10.0, (Truth[i][b] + J.SouRecSPL0[i][j][b]) / 10.0);
      J.MeasuredSPLatReceivers[j][b] = static_cast<float>(10 * std::log10(Sum));
    }
  return J;
}

}  // namespace

int main(int argc, char** argv) {
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<int> Threads;
  for (int a = 2; a < argc; ++a) Threads.push_back(std::max(1, std::atoi(argv[a])));
  if (Threads.empty()) Threads = {1, 8};
  TArrOfSPL Truth, Reference;
  bool Identical = true;
  for (const int T : Threads) {
    std::vector<double> Seconds;
    TArrOfSPL Powers;
    for (int r = 0; r < Runs; ++r) {
      TSourcePowerEstimate J = MadeUpJob(Truth);
      const auto Start = std::chrono::steady_clock::now();
      J.EstimateAll(T);
      Seconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
      Powers = J.OptimalSourcePower;
    }
    std::sort(Seconds.begin(), Seconds.end());
    double MaxError = 0;
    for (int32_t i = 0; i < BenchSources; ++i)
      for (int b = 1; b <= 8; ++b)
        MaxError = std::max(MaxError, std::abs(double{Powers[i][b]} - Truth[i][b]));
    if (Reference.empty())
      Reference = Powers;
    else
      for (int32_t i = 0; i < BenchSources; ++i) Identical = Identical && Powers[i] == Reference[i];
    std::printf("%d thread(s): median %.3f s, fastest %.3f s, largest power error %.4f dB\n", T,
                Seconds[Seconds.size() / 2], Seconds.front(), MaxError);
  }
  std::printf("identical on all thread counts: %s\n", Identical ? "yes" : "no");
  return Identical ? 0 : 1;
}
