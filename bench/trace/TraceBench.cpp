// Speed of the tracing run: one point source of a room traced with 100,000 rays in all (12,500 per
// band group, 8 band groups), an impulse response of 2 s and a reflection order that never
// limits, on 1, 2, 4 and 8 threads. Reports the time, the ray segments per second per thread
// (the ray-strike file written included) and the file's size, and whether the files of all thread
// counts are the same.
//
//   TraceBench <room>           the room's geometry file or its path without ending
//   TraceBench <room> <rays>    another number of rays per band group
//   TraceBench <room> <rays> <threads>...   other thread counts (the first is the reference)
//
// The room's folder is copied to a temporary folder first: the trace writes its files there.

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/trace/BenchRoom.h"
#include "calc/RayProcs.h"
#include "calc/trace/RayStrikeFile.h"
#include "calc/trace/SourceTracing.h"
#include "core/FileHelpers.h"
#include "core/StopWatch.h"
#include "core/Stream.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace {

using namespace telvo;

struct TRunResult {
  double Seconds = 0;
  double CpuSeconds = 0;
  int64_t Segments = 0;
  int64_t Size = 0;
  std::string Digest;  // of the ray-strike file
};

TRunResult TraceOnce(int32_t Item, int32_t Threads) {
  const int32_t UserNo = SourceList->GetUserNo(Item);
  EraseFileQuiet(RoomFileNameOfKind(TFiles::His, UserNo));
  EraseFileQuiet(RoomFileNameOfKind(TFiles::IMSTree, UserNo));
  TTracingRun Run({}, Threads);
  const auto Start = std::chrono::steady_clock::now();
  const double Cpu = ProcessCpuSeconds();
  const bool Ok = Run.TraceSourceItems({Item});
  TRunResult R;
  R.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  R.CpuSeconds = ProcessCpuSeconds() - Cpu;
  if (!Ok) {
    std::fprintf(stderr, "The trace failed: %s\n", Run.ErrorText().c_str());
    std::exit(1);
  }
  R.Segments = Run.Segments();
  const std::string Name = RoomFileNameOfKind(TFiles::His, UserNo);
  R.Size = GetFileSizeByName(Name);
  R.Digest = FileSHA1Hex(Name);
  return R;
}

// The wall searches of the trace replayed alone: every segment of the first rays of the file (from
// a start or strike record towards the next record), timed on one thread; the best of five.
void ReplayWallSearches(int32_t UserNo) {
  // The first 20 MB of the file are plenty.
  std::vector<uint8_t> Bytes(20 * 1024 * 1024 / ReflPathSize * ReflPathSize);
  {
    TFileStream F(RoomFileNameOfKind(TFiles::His, UserNo), TFileStream::fmOpenRead);
    Bytes.resize(
        static_cast<std::size_t>(F.Read(Bytes.data(), static_cast<int64_t>(Bytes.size()))));
  }
  std::vector<TReflPath> Records;
  std::vector<TRayStrikeRay> Rays;
  std::string Error;
  ParseRayStrikeRecords(Bytes.data(), Bytes.size() / ReflPathSize * ReflPathSize, Records, Error);
  // A ray cut off at the end of the stretch read is left out.
  while (!Records.empty() && !SplitRayStrikeRays(Records, Rays, Error)) {
    std::size_t Keep = Records.size() - 1;
    while (Keep > 0 && Records[Keep - 1].EndSurface != RayMarkRecord) --Keep;
    Records.resize(Keep);
  }
  struct TSegment {
    TPt3D Start, Dir;
    int32_t Skip;
  };
  std::vector<TSegment> Segments;
  for (const TRayStrikeRay& R : Rays) {
    for (std::size_t k = R.First + 1; k + 2 < R.First + R.Count; ++k) {
      const TReflPath& A = Records[k];
      const TReflPath& B = Records[k + 1];
      TPt3D D(B.EndPt.x - A.EndPt.x, B.EndPt.y - A.EndPt.y, B.EndPt.z - A.EndPt.z);
      if (!NormalizeInPlace(D)) continue;
      Segments.push_back(
          {TPt3D(A.EndPt.x, A.EndPt.y, A.EndPt.z), D, k == R.First + 1 ? -1 : A.EndSurface});
    }
    if (Segments.size() >= 500000) break;
  }
  if (Segments.empty()) return;
  const TRayGeometry G = TRayGeometry::FromRoomModel();
  // Also in the thread's CPU time, which others' load on the machine disturbs far less.
  const auto ThreadCpu = [] {
    timespec T{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
  };
  double Best = 1e30, BestCpu = 1e30;
  int64_t Hits = 0;
  for (int Repeat = 0; Repeat < 5; ++Repeat) {
    const auto Start = std::chrono::steady_clock::now();
    const double Cpu = ThreadCpu();
    for (const TSegment& S : Segments) {
      TDoubleReflPath Hit;
      double Dist = 0;
      Hits += G.FindNextWallHit(S.Skip, S.Start, S.Dir, Hit, Dist) ? 1 : 0;
    }
    BestCpu = std::min(BestCpu, ThreadCpu() - Cpu);
    Best = std::min(
        Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  const double Count = static_cast<double>(Segments.size());
  std::printf(
      "Wall search alone: %.0f ns per segment, %.0f ns CPU time (%zu segments replayed, %.1f %% "
      "hit a wall)\n",
      Best / Count * 1e9, BestCpu / Count * 1e9, Segments.size(),
      100.0 * static_cast<double>(Hits) / 5 / Count);
}

int Run(const std::string& RoomArg, int32_t RaysPerGroup,
        const std::vector<int32_t>& ThreadCounts) {
  const bench::TBenchRoomCopy Room(RoomArg, "telvo-tracebench");
  if (!Room.Assigned()) return 1;
  const int32_t Item = bench::TBenchRoomCopy::FirstPointSource();
  if (Item < 0) return 1;
  RoomSetup->NumberOfRays = RaysPerGroup;
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand8;
  RoomSetup->ImpulseResponseLength = 2000;
  RoomSetup->MaxReflectionOrder = 1000000000;
  // Every ray counts, whatever leaves the model.
  RoomSetup->RayLossAllowed = 100;

  std::printf(
      "Room %s: %d walls, %d x %d x %d cubes, source %d, %d rays per band group x 8 groups\n",
      Room.Name.c_str(), RoomData->LastWallIndex + 1, RoomData->CubeCount.x, RoomData->CubeCount.y,
      RoomData->CubeCount.z, SourceList->GetUserNo(Item), RaysPerGroup);
  // Per thread: the segments over the time of the run times the threads; per CPU second: over
  // the CPU time the run took (the measure to trust on a machine that others use too).
  std::printf("%8s %10s %14s %18s %10s %16s %10s\n", "threads", "seconds", "segments",
              "segments/s/thread", "speed-up", "segments/CPU-s", "same file");
  // One run untimed first: the first file of this size makes the system find memory for its
  // cache, which later runs (and a user's later traces) do not pay again.
  TraceOnce(Item, ThreadCounts.back());
  std::string First;
  int64_t Size = 0;
  double OneThread = 0;
  for (const int32_t Threads : ThreadCounts) {
    const TRunResult R = TraceOnce(Item, Threads);
    if (First.empty()) {
      First = R.Digest;
      Size = R.Size;
      OneThread = R.Seconds;
    }
    std::printf("%8d %10.3f %14lld %18.0f %10.2f %16.0f %10s\n", Threads, R.Seconds,
                static_cast<long long>(R.Segments), R.Segments / R.Seconds / Threads,
                OneThread / R.Seconds, R.Segments / R.CpuSeconds, R.Digest == First ? "yes" : "NO");
  }
  std::printf("Ray-strike file: %lld bytes (%lld records), SHA-1 %s\n",
              static_cast<long long>(Size), static_cast<long long>(Size / 21), First.c_str());
  ReplayWallSearches(SourceList->GetUserNo(Item));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: TraceBench <room> [rays per band group]\n");
    return 2;
  }
  std::vector<int32_t> Threads;
  for (int i = 3; i < argc; ++i) Threads.push_back(std::atoi(argv[i]));
  if (Threads.empty()) Threads = {1, 2, 4, 8};
  return Run(argv[1], argc > 2 ? std::atoi(argv[2]) : 12500, Threads);
}
