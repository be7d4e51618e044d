// Speed of the source-to-source matrix against the multi-point responses on the measured seminar
// room: its two sources and two more at the positions of its first two receivers (4 point
// sources, 16 pairs), traced with 100,000 rays in all (12,500 per band group, 8 band groups) and
// an impulse response of 2 s. The multi-point run of job 1 gives the time per receiver and
// source; the matrix run the time per pair, the same work. Both are timed with their
// preparation on the given threads; the goal is a pair in at most 1.1 times a receiver. The
// matrix files of the thread counts are compared.
//
//   MatrixBench [<room folder> [<rays per band group> [<threads>...]]]
// The room folder defaults to the seminar room of bench/bras/data.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/accuracy/AccuracyRun.h"
#include "calc/run/ResponseThreads.h"
#include "calc/run/SouToSouRun.h"
#include "calc/trace/SourceTracing.h"
#include "core/FileHelpers.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace {

using namespace telvo;

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

int RunMatrixBench(const std::string& Folder, int32_t RaysPerGroup,
                   const std::vector<int32_t>& Threads) {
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
  // Two more point sources at the first two receivers, in no job.
  int32_t UserNo = 0;
  for (int i = 0; i < SourceList->GetCount(); ++i) UserNo = std::max(UserNo, SourceList->GetUserNo(i));
  for (int r = 0; r < 2 && r < ReceiverList->GetCount(); ++r) {
    TPt3D P;
    ReceiverList->GetRelReceiverPosition(r, P);
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(++UserNo);
    S->AbsPosition = P + RoomData->RoomBoxMin;
    SourceList->AddNumberedItem("", std::move(S));
  }
  const int32_t JobSources = SourceList->ActiveSourcesThisJob(1);
  std::printf("Room %s: %d sources (%d in job 1), %d receivers, %d rays per band group x 8, 2 s\n",
              Room.Scene.Name.c_str(), SourceList->GetCount(), JobSources,
              ReceiverList->GetCount(), RaysPerGroup);
  const auto TraceStart = std::chrono::steady_clock::now();
  TTracingRun Trace({}, Threads.back());
  if (!Trace.TraceSources(AllSourcesJob)) {
    std::fprintf(stderr, "The trace failed: %s\n", Trace.ErrorText().c_str());
    return 1;
  }
  std::printf("trace of all sources: %.3f s\n", SecondsSince(TraceStart));
  std::printf("%8s %14s %14s %8s %14s %14s %8s %10s\n", "threads", "multi-point s", "s/receiver",
              "pairs", "matrix s", "s/pair", "ratio", "same file");
  std::string First;
  for (const int32_t T : Threads) {
    auto Start = std::chrono::steady_clock::now();
    TThreadedResponseRun Multi({}, T);
    TResponseOutcome Outcome;
    if (Multi.PrepareMultiPoint(1, 0, Outcome)) Outcome = Multi.Run();
    if (Outcome.Status != TResponseStatus::rsDerived) {
      std::fprintf(stderr, "The responses failed: %s\n", Outcome.Text.c_str());
      return 1;
    }
    const double MultiSeconds = SecondsSince(Start);
    const double PerReceiver = MultiSeconds / (Multi.MaxReceivers() * std::max(JobSources, 1));
    Start = std::chrono::steady_clock::now();
    TSouToSouRun Matrix({}, T);
    if (Matrix.Prepare(AllSourcesJob, Outcome)) Outcome = Matrix.Run();
    if (Outcome.Status != TResponseStatus::rsDerived || !Matrix.WriteMatrix(Error)) {
      std::fprintf(stderr, "The matrix failed: %s%s\n", Outcome.Text.c_str(), Error.c_str());
      return 1;
    }
    const double MatrixSeconds = SecondsSince(Start);
    const int32_t Pairs = Matrix.MaxSources() * Matrix.MaxSources();
    const double PerPair = MatrixSeconds / Pairs;
    const std::string Sha = FileSHA1Hex(TSouToSouRun::MatrixFileName());
    if (First.empty()) First = Sha;
    std::printf("%8d %14.3f %14.4f %8d %14.3f %14.4f %8.3f %10s\n", T, MultiSeconds, PerReceiver,
                Pairs, MatrixSeconds, PerPair, PerPair / PerReceiver, Sha == First ? "yes" : "NO");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string Folder = argc > 1 ? argv[1] : telvo::bras::DefaultDataFolder() + "/CR2";
  const int32_t Rays = argc > 2 ? std::atoi(argv[2]) : 12500;
  std::vector<int32_t> Threads;
  for (int i = 3; i < argc; ++i) Threads.push_back(std::atoi(argv[i]));
  if (Threads.empty()) Threads = {8};
  return RunMatrixBench(Folder, Rays, Threads);
}
