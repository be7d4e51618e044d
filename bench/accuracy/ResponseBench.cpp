// Speed of the whole calculation on the measured seminar room: one source traced with 100,000
// rays in all (12,500 per band group, 8 band groups), an impulse response of 2 s, the five
// receivers' responses; the tracing and the responses timed on 1 and 8 threads (the responses
// with their preparation, which packs the room and indexes and checks the ray-strike file), with
// the strike-to-receiver tests per second per thread (every strike of every ray tested against
// every receiver), and whether the result files of both thread counts are the same. One line
// per thread count holds the three figures to compare: the trace's ray segments per second per
// thread, the strike tests per second per thread and the whole calculation's time; beside them
// the CPU time of the whole calculation, the figure to trust on a machine that others use too.
// Then the digests of the result files (to compare with another build's) and the
// strike-to-receiver sights alone on one thread, per receiver: every wall strike of the ray-strike
// file (at most a million, evenly spread) tested through the wall hierarchy and through the
// receiver's own lists (the thread's CPU time), with the lists' lengths (per cell and per sight)
// and the share of sights they answer.
//
//   ResponseBench [--no-sights] [<room folder> [<rays per band group> [<threads>...]]]
// The room folder defaults to the seminar room of bench/bras/data.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/accuracy/AccuracyRun.h"
#include "calc/RayProcs.h"
#include "calc/ReceiverVisibility.h"
#include "calc/run/ResponseThreads.h"
#include "calc/trace/RayStrikeFile.h"
#include "calc/trace/SourceTracing.h"
#include "core/FileHelpers.h"
#include "core/StopWatch.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace {

using namespace telvo;

double Since(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// CPU time of the calling thread so far, seconds.
double ThreadCpuSeconds() {
  timespec T{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

// The sights from the strikes of the source's ray-strike file to each receiver, through the
// hierarchy and through the receiver's lists.
void BenchSights(int32_t UserNo) {
  std::vector<TReflPath> Records;
  std::string Error;
  if (!ReadRayStrikeFile(RoomFileNameOfKind(TFiles::His, UserNo), Records, Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return;
  }
  std::vector<std::pair<int32_t, TPt3D>> Strikes;
  for (const TReflPath& R : Records)
    if (R.EndSurface >= 0)
      Strikes.push_back({R.EndSurface, TPt3D(R.EndPt.x, R.EndPt.y, R.EndPt.z)});
  const std::size_t Stride = std::max<std::size_t>(1, (Strikes.size() + 999999) / 1000000);
  std::vector<std::pair<int32_t, TPt3D>> Sample;
  for (std::size_t i = 0; i < Strikes.size(); i += Stride) Sample.push_back(Strikes[i]);
  const TRayGeometry G = TRayGeometry::FromRoomModel();
  std::printf("\nSights from %zu of %zu wall strikes, one thread\n", Sample.size(), Strikes.size());
  std::printf("%8s %9s %8s %10s %10s %9s %10s %9s %14s %10s %7s\n", "receiver", "build ms", "cells",
              "left over", "mean list", "max list", "per sight", "listed %", "hierarchy M/s",
              "lists M/s", "differ");
  for (int i = 0; ReceiverList != nullptr && i < ReceiverList->GetCount(); ++i) {
    TPt3D Receiver;
    ReceiverList->GetRelReceiverPosition(i, Receiver);
    auto Start = std::chrono::steady_clock::now();
    const TReceiverVisibility Sight(G, Receiver, static_cast<double>(Records.size()));
    const double Build = Since(Start);
    const TReceiverVisibility::TListFigures F = Sight.ListFigures();
    std::vector<uint8_t> Old(Sample.size()), New(Sample.size());
    double Len;
    TPt3D V;
    // The thread's CPU time, the best of three rounds each, against the others' load.
    double OldSeconds = 1e300, NewSeconds = 1e300;
    for (int Round = 0; Round < 3; ++Round) {
      double From = ThreadCpuSeconds();
      for (std::size_t k = 0; k < Sample.size(); ++k)
        Old[k] = G.IsPointVisible(Sample[k].first, Sample[k].second, Receiver, Len, V) ? 1 : 0;
      OldSeconds = std::min(OldSeconds, ThreadCpuSeconds() - From);
      From = ThreadCpuSeconds();
      for (std::size_t k = 0; k < Sample.size(); ++k)
        New[k] = Sight.IsVisible(Sample[k].first, Sample[k].second, Len, V) ? 1 : 0;
      NewSeconds = std::min(NewSeconds, ThreadCpuSeconds() - From);
    }
    int64_t Listed = 0, Tested = 0, Differ = 0;
    for (std::size_t k = 0; k < Sample.size(); ++k) {
      const int32_t Length = Sight.ListLength(Sample[k].first, Sample[k].second);
      Listed += Length >= 0 ? 1 : 0;
      Tested += std::max(Length, 0);
      Differ += Old[k] != New[k] ? 1 : 0;
    }
    const double n = static_cast<double>(Sample.size());
    std::printf("%8d %9.1f %8lld %10lld %10.1f %9lld %10.1f %9.1f %14.2f %10.2f %7lld\n", i + 1,
                Build * 1000, static_cast<long long>(F.Cells), static_cast<long long>(F.LeftOver),
                F.Listed > 0 ? static_cast<double>(F.Total) / static_cast<double>(F.Listed) : 0.0,
                static_cast<long long>(F.Longest),
                Listed > 0 ? static_cast<double>(Tested) / static_cast<double>(Listed) : 0.0,
                100.0 * static_cast<double>(Listed) / n, n / OldSeconds * 1e-6,
                n / NewSeconds * 1e-6, static_cast<long long>(Differ));
  }
}

int Run(const std::string& Folder, int32_t RaysPerGroup, const std::vector<int32_t>& Threads,
        bool Sights) {
  accuracy::TConvertedRoom Room;
  std::string Error;
  if (!Room.Open(Folder, Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  RoomSetup->NumberOfRays = RaysPerGroup;
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand8;
  RoomSetup->ImpulseResponseLength = 2000;
  RoomSetup->RayLossAllowed = 100;
  const int32_t UserNo = SourceList->GetUserNo(0);
  std::printf("Room %s: source %d, %d receivers, %d rays per band group x 8 groups, 2 s\n",
              Room.Scene.Name.c_str(), UserNo, ReceiverList->GetCount(), RaysPerGroup);
  std::printf("%8s %10s %10s %18s %10s %12s %10s %22s %8s %10s\n", "threads", "receivers",
              "trace s", "segments/s/thread", "prepare s", "responses s", "total s",
              "strike tests/s/thread", "CPU s", "same files");
  std::vector<std::string> First, Names;
  for (const int32_t T : Threads) {
    EraseFileQuiet(RoomFileNameOfKind(TFiles::His, UserNo));
    EraseFileQuiet(RoomFileNameOfKind(TFiles::IMSTree, UserNo));
    auto Start = std::chrono::steady_clock::now();
    const double Cpu = ProcessCpuSeconds();
    TTracingRun Trace({}, T);
    if (!Trace.TraceSources(1)) {
      std::fprintf(stderr, "The trace failed: %s\n", Trace.ErrorText().c_str());
      return 1;
    }
    const double TraceSeconds = Since(Start);
    Start = std::chrono::steady_clock::now();
    TThreadedResponseRun Responses({}, T);
    TResponseOutcome Outcome;
    const bool Prepared = Responses.PrepareMultiPoint(1, 0, Outcome);
    const double PrepareSeconds = Since(Start);
    if (Prepared) Outcome = Responses.Run();
    if (Outcome.Status != TResponseStatus::rsDerived || !Responses.WriteResults(Error)) {
      std::fprintf(stderr, "The responses failed: %s%s\n", Outcome.Text.c_str(), Error.c_str());
      return 1;
    }
    const double ResponseSeconds = Since(Start);
    const double CpuSeconds = ProcessCpuSeconds() - Cpu;
    // Strikes of the ray-strike file (its records less the normal, start and end record of every
    // ray) times receivers.
    const int64_t Records = GetFileSizeByName(RoomFileNameOfKind(TFiles::His, UserNo)) /
                            static_cast<int64_t>(ReflPathSize);
    const int64_t Tests = (Records - 3LL * 8 * RaysPerGroup) * Responses.MaxReceivers();
    std::vector<std::string> Files;
    for (const std::string& Name : Responses.ResultFileNames()) Files.push_back(FileSHA1Hex(Name));
    if (First.empty()) {
      First = Files;
      Names = Responses.ResultFileNames();
    }
    // Receivers: how many the run keeps in work at once.
    std::printf("%8d %10d %10.3f %18.0f %10.3f %12.3f %10.3f %22.0f %8.2f %10s\n", T,
                Responses.ReceiversInWork(), TraceSeconds,
                static_cast<double>(Trace.Segments()) / TraceSeconds / T, PrepareSeconds,
                ResponseSeconds, TraceSeconds + ResponseSeconds, Tests / ResponseSeconds / T,
                CpuSeconds, Files == First ? "yes" : "NO");
  }
  // The result files' digests, to compare with another build's.
  for (std::size_t k = 0; k < Names.size() && k < First.size(); ++k)
    std::printf("%s  %s\n", First[k].c_str(), Names[k].c_str());
  if (Sights) BenchSights(UserNo);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool Sights = !(argc > 1 && std::string(argv[1]) == "--no-sights");
  const int a = Sights ? 1 : 2;
  const std::string Folder = argc > a ? argv[a] : telvo::bras::DefaultDataFolder() + "/CR2";
  const int32_t Rays = argc > a + 1 ? std::atoi(argv[a + 1]) : 12500;
  std::vector<int32_t> Threads;
  for (int i = a + 2; i < argc; ++i) Threads.push_back(std::atoi(argv[i]));
  if (Threads.empty()) Threads = {1, 8};
  return Run(Folder, Rays, Threads, Sights);
}
