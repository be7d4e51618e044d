// Speed of laying grid receivers: a 100 x 100 x 10 m box whose floor carries a grid at 1.2 m with
// 0.1 m spacing (about a million points), found with and without the neighbour tables on 1, 2, 4
// and 8 threads. Reports the seconds (best of three), the points and whether every thread count
// gave the same points and tables as the first. On a room named on the command line the grid lies
// over every surface across z, and the points are also kept 0.1 m of sound travel away from all
// sources, with the line of sight looked through the room.
//
//   GridLatticeBench                     the default box and spacing
//   GridLatticeBench <spacing>           another spacing in metres
//   GridLatticeBench <spacing> <threads>...   other thread counts (the first is the reference)
//   GridLatticeBench <room> <spacing> <threads>...   a room's geometry file or path without ending

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/trace/BenchRoom.h"
#include "calc/RayProcs.h"
#include "geometry/WallGeometry.h"
#include "gridmaps/GridReceiverPoints.h"
#include "room/CornerDictionary.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "sources/Sourcedf.h"

namespace {

using namespace telvo;

// The six walls of an L x W x H box from the origin, the floor first.
void MakeBox(double L, double W, double H) {
  const std::vector<std::vector<TPt3D>> Walls = {
      {{0, 0, 0}, {L, 0, 0}, {L, W, 0}, {0, W, 0}}, {{0, 0, H}, {L, 0, H}, {L, W, H}, {0, W, H}},
      {{0, 0, 0}, {0, W, 0}, {0, W, H}, {0, 0, H}}, {{L, 0, 0}, {L, W, 0}, {L, W, H}, {L, 0, H}},
      {{0, 0, 0}, {L, 0, 0}, {L, 0, H}, {0, 0, H}}, {{0, W, 0}, {L, W, 0}, {L, W, H}, {0, W, H}}};
  TRoomData& R = *RoomData;
  R.LastWallIndex = static_cast<int32_t>(Walls.size()) - 1;
  SizeWallArrays(R.LastWallIndex + 1);
  for (std::size_t w = 0; w < Walls.size(); ++w) {
    for (const TPt3D& P : Walls[w]) {
      WallCornerNumbers[w].push_back(static_cast<int32_t>(Corners.size()));
      Corners.push_back(TSPt3D(P));
    }
    SurfaceStringHash->AddStringAndUserAndLayerNumber("", static_cast<int32_t>(w) + 1, 0);
  }
  R.LastCornerIndex = static_cast<int32_t>(Corners.size()) - 1;
  R.RoomBoxMin = TPt3D();
  R.RoomBoxMax = TPt3D(L, W, H);
  ComputeWallGeometry();
}

struct TResult {
  double Seconds = 1e30;
  std::vector<TGridReceiverPoint> Points;
  TConnectivityTable8Neig Table;
};

bool SamePoints(const std::vector<TGridReceiverPoint>& A,
                const std::vector<TGridReceiverPoint>& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                    [](const TGridReceiverPoint& P, const TGridReceiverPoint& Q) {
                      return P.Point.x == Q.Point.x && P.Point.y == Q.Point.y &&
                             P.Point.z == Q.Point.z && P.Valid == Q.Valid &&
                             P.SurfNumber == Q.SurfNumber &&
                             P.ItemRecordNumber == Q.ItemRecordNumber;
                    });
}

TResult Measure(const TGridSurfacesList& List, bool WithMesh, int32_t JobNo,
                const TRayGeometry* Geometry) {
  TResult Best;
  for (int Round = 0; Round < 3; ++Round) {
    TGridReceiverPointList Points;
    TConnectivityTable T4;
    TConnectivityTable8Neig T8;
    bool Direct = false;
    const auto Start = std::chrono::steady_clock::now();
    if (WithMesh)
      Points.FindGridReceiversWithMesh(false, JobNo, List, Direct, T4, T8, Geometry);
    else
      Points.FindGridReceivers(false, JobNo, List, Direct, Geometry);
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (Seconds < Best.Seconds) {
      Best.Seconds = Seconds;
      Best.Points = Points.Items();
      Best.Table = std::move(T8);
    }
  }
  return Best;
}

void Report(const TGridSurfacesList& List, const std::vector<int>& Threads, int32_t JobNo,
            const TRayGeometry* Geometry) {
  std::printf("%8s %8s %8s %12s %10s %8s\n", "threads", "tables", "sources", "points", "seconds",
              "same");
  for (const bool WithMesh : {false, true}) {
    TResult First;
    for (const int N : Threads) {
      tbb::task_arena Arena(std::max(1, N));
      TResult R;
      Arena.execute([&] { R = Measure(List, WithMesh, JobNo, Geometry); });
      if (N == Threads.front()) First = R;
      const bool Same = SamePoints(R.Points, First.Points) && R.Table == First.Table;
      std::printf("%8d %8s %8s %12zu %10.3f %8s\n", N, WithMesh ? "yes" : "no",
                  JobNo != 0 ? "all" : "-", R.Points.size(), R.Seconds, Same ? "yes" : "NO");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool OnRoom = argc > 1 && std::atof(argv[1]) <= 0;
  const int First = OnRoom ? 2 : 1;
  const double Spacing = argc > First ? std::atof(argv[First]) : 0.1;
  std::vector<int> Threads;
  for (int i = First + 1; i < argc; ++i) Threads.push_back(std::atoi(argv[i]));
  if (Threads.empty()) Threads = {1, 2, 4, 8};
  if (!(Spacing > 0)) {
    std::fprintf(stderr, "GridLatticeBench: the spacing must be a positive number of metres\n");
    return 1;
  }

  if (OnRoom) {
    const bench::TBenchRoomCopy Room(argv[1], "telvo-gridbench");
    if (!Room.Assigned()) return 1;
    TGridSurfacesList List;
    List.Clear();
    List.FIsTelvo14Grid = false;
    List.Params.ReceiverSpacing = Spacing;
    for (int32_t w = 0; w <= RoomData->LastWallIndex; ++w)
      if (WallFacesZAxis(w))
        List.AddtaggedRecord(TGridSurfacesList::NewGridRecord(w, TGridCoordSys::gridCoordZ, 1.2f));
    const TRayGeometry Geometry = TRayGeometry::FromRoomModel();
    std::printf("Room %s: %d surfaces across z, spacing %.3f m, height 1.2 m\n", Room.Name.c_str(),
                List.Count(), Spacing);
    Report(List, Threads, 0, nullptr);
    Report(List, Threads, AllSourcesJob, &Geometry);
    return 0;
  }

  TRoomModel Model;
  MakeBox(100, 100, 10);
  TGridSurfacesList List;
  List.Clear();
  List.FIsTelvo14Grid = false;
  List.Params.ReceiverSpacing = Spacing;
  List.AddtaggedRecord(TGridSurfacesList::NewGridRecord(0, TGridCoordSys::gridCoordZ, 1.2f));
  std::printf("Floor 100 x 100 m, spacing %.3f m, height 1.2 m\n", Spacing);
  Report(List, Threads, 0, nullptr);
  return 0;
}
