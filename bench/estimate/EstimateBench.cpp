// Speed of the reverberation estimates on a room: the quick estimate (automatic mode, until it
// has converged) and the global estimate (a fixed number of rays, the room's own response
// length), each of the first point source, on 1, 2, 4 and 8 threads. Reports the time, the rays,
// whether every thread count gave the same numbers, and the results per octave band.
//
//   EstimateBench <room>                 the room's geometry file or its path without ending
//   EstimateBench <room> <rays>          another number of rays for the global estimate
//   EstimateBench <room> <rays> <threads>...   other thread counts (the first is the reference)
//
// The room's folder is copied to a temporary folder first: the estimates write their files there.

#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/trace/BenchRoom.h"
#include "calc/estimate/QEstObj.h"
#include "calc/estimate/RTGlobal.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "sources/SourceLists.h"

namespace {

using namespace telvo;

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void PrintBands(const char* Name, const TSFreqArr& T) {
  std::printf("  %-22s", Name);
  for (int b = 1; b <= 8; ++b) std::printf(" %7.3f", static_cast<double>(T[b]));
  std::printf("\n");
}

int Run(const std::string& RoomArg, int64_t GlobalRays, const std::vector<int>& ThreadCounts) {
  const bench::TBenchRoomCopy Room(RoomArg, "telvo-estimatebench");
  if (!Room.Assigned()) return 1;
  const int32_t Item = bench::TBenchRoomCopy::FirstPointSource();
  if (Item < 0) return 1;
  const auto Packed = TEstimateRoom::FromRoomModel();
  std::printf("Room %s: %d walls, source %d, response %d ms in %.1f ms bins, diffusion %d\n",
              Room.Name.c_str(), Packed->WallCount(), SourceList->GetUserNo(Item),
              Packed->ImpulseResponseLength, static_cast<double>(Packed->ImpulseResponseResolution),
              Packed->DiffusionMethod);

  std::printf("\nQuick estimate (until converged)\n%8s %10s %8s %10s\n", "threads", "seconds",
              "rays", "same");
  TQuickRTResult QuickFirst;
  for (const int Threads : ThreadCounts) {
    tbb::task_arena Arena(Threads);
    Arena.execute([&] {
      const auto Start = std::chrono::steady_clock::now();
      TQuickEst Est(Packed, Item);
      std::atomic<bool> Quit{false};
      const TEstimateOutcome Outcome = Est.Run(Quit, nullptr, {});
      const double Seconds = SecondsSince(Start);
      if (Outcome != TEstimateOutcome::Finished)
        std::printf("  outcome %d: %s\n", static_cast<int>(Outcome), Est.ErrorString.c_str());
      const TQuickRTResult& R = Est.QuickRTResult;
      if (Threads == ThreadCounts.front()) QuickFirst = R;
      const bool Same = R == QuickFirst;
      std::printf("%8d %10.3f %8d %10s\n", Threads, Seconds, R.RayNumber, Same ? "yes" : "NO");
    });
  }
  std::printf("  mean free path %.3f m, estimated volume %.1f m3\n", QuickFirst.MeanFreePath,
              QuickFirst.EstimatedRoomVolume);
  std::printf("  %-22s", "band (Hz)");
  for (int b = 1; b <= 8; ++b) std::printf(" %7d", OctaveBandFrequencies[b]);
  std::printf("\n");
  PrintBands("Sabine", QuickFirst.TSab);
  PrintBands("Eyring", QuickFirst.TEyr);
  PrintBands("Arau-Puchades", QuickFirst.TArauPuchades);
  PrintBands("Sabine, modified", QuickFirst.ModTSab);
  PrintBands("Eyring, modified", QuickFirst.ModTEyr);
  PrintBands("Arau-Puchades, mod.", QuickFirst.ModTArauPuchades);

  std::printf("\nGlobal estimate (%lld rays)\n%8s %10s %8s %10s\n",
              static_cast<long long>(GlobalRays), "threads", "seconds", "rays", "same");
  TGlobalRTData GlobalFirst;
  std::vector<double> DecayFirst;
  for (const int Threads : ThreadCounts) {
    tbb::task_arena Arena(Threads);
    Arena.execute([&] {
      const auto Start = std::chrono::steady_clock::now();
      TRTGlobal Est(Packed, Item);
      std::atomic<bool> Quit{false}, Finished{false};
      std::atomic<int32_t> Band{4};
      const TEstimateOutcome Outcome = Est.Run(Quit, Finished, Band, {}, GlobalRays);
      const double Seconds = SecondsSince(Start);
      if (Outcome != TEstimateOutcome::Finished)
        std::printf("  outcome %d: %s\n", static_cast<int>(Outcome), Est.ErrorString.c_str());
      if (Threads == ThreadCounts.front()) {
        GlobalFirst = Est.GlobalRTData;
        DecayFirst = Est.RoomEnergy;
      }
      const bool Same = Est.GlobalRTData == GlobalFirst && Est.RoomEnergy == DecayFirst;
      std::printf("%8d %10.3f %8d %10s\n", Threads, Seconds, Est.GlobalRTData.RayNumber,
                  Same ? "yes" : "NO");
    });
  }
  std::printf("  mean free path %.3f m\n", GlobalFirst.MeanFreePath);
  PrintBands("T20", GlobalFirst.GlobalRT20);
  PrintBands("T30", GlobalFirst.GlobalRT30);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: EstimateBench <room> [global rays] [threads...]\n");
    return 2;
  }
  std::vector<int> Threads;
  for (int i = 3; i < argc; ++i) Threads.push_back(std::atoi(argv[i]));
  if (Threads.empty()) Threads = {1, 2, 4, 8};
  return Run(argv[1], argc > 2 ? std::atoll(argv[2]) : 10000, Threads);
}
