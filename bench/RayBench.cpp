// Speed of the ray geometry: FindNextWallHit calls per second from the middle of each example
// room and of a generated room of about 100,000 surfaces (a floor and a ceiling of 224 x 224
// tiles each and four walls), and the reading of that room plus the build of its cube table.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "calc/CubeTable.h"
#include "calc/RayProcs.h"
#include "calc/Readpck.h"
#include "core/MessageDlg.h"
#include "geometry/ReadGeometry.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;

// Corners are numbered row by row, so i*(N+1)+j+1 gives each grid point a number of its own. With
// N = 224 the floor takes 1 to 50625 and the ceiling, shifted by (N+1)*(N+1), takes 50626 to
// 101250. Surfaces follow the same scheme with N*N = 50176 tiles per level, and the four walls
// come last as 100353 to 100356.
const char* const TiledRoom =
    "Room for the ray benchmark\r\n"
    "#\r\n"
    "Const N 224\r\n"
    "Const S 0.2\r\n"
    "Const H 5\r\n"
    "For i 0 N\r\n"
    "For j 0 N\r\n"
    "Pt i*(N+1)+j+1 i*S j*S 0\r\n"
    "Pt (N+1)*(N+1)+i*(N+1)+j+1 i*S j*S H\r\n"
    "End\r\n"
    "End\r\n"
    "For i 0 N-1\r\n"
    "For j 0 N-1\r\n"
    "Surf i*N+j+1 Floor\r\n"
    "i*(N+1)+j+1 (i+1)*(N+1)+j+1 (i+1)*(N+1)+j+2 i*(N+1)+j+2\r\n"
    "Surf N*N+i*N+j+1 Ceiling\r\n"
    "(N+1)*(N+1)+i*(N+1)+j+1 (N+1)*(N+1)+(i+1)*(N+1)+j+1 (N+1)*(N+1)+(i+1)*(N+1)+j+2 "
    "(N+1)*(N+1)+i*(N+1)+j+2\r\n"
    "End\r\n"
    "End\r\n"
    "Surf 2*N*N+1 Wall\r\n"
    "1 N*(N+1)+1 (N+1)*(N+1)+N*(N+1)+1 (N+1)*(N+1)+1\r\n"
    "Surf 2*N*N+2 Wall\r\n"
    "N+1 N*(N+1)+N+1 (N+1)*(N+1)+N*(N+1)+N+1 (N+1)*(N+1)+N+1\r\n"
    "Surf 2*N*N+3 Wall\r\n"
    "1 N+1 (N+1)*(N+1)+N+1 (N+1)*(N+1)+1\r\n"
    "Surf 2*N*N+4 Wall\r\n"
    "N*(N+1)+1 N*(N+1)+N+1 (N+1)*(N+1)+N*(N+1)+N+1 (N+1)*(N+1)+N*(N+1)+1\r\n"
    "###\r\n";

// The reader and the build work through globals, so only one object may live at a time: the
// destructor clears LayerList whichever object set it last.
class TBenchRoom {
 public:
  explicit TBenchRoom(const std::string& Base) {
    LayerList = &Layers;
    RoomBaseName = Base;
    RoomGeometryExt = ".Par";
  }
  ~TBenchRoom() { LayerList = nullptr; }
  TBenchRoom(const TBenchRoom&) = delete;
  TBenchRoom& operator=(const TBenchRoom&) = delete;

  // Reads the geometry from its text and builds the cube table.
  bool ReadAndBuild(std::string& Error) {
    // A binary file left by an earlier pass must not stand in for the text, or later iterations
    // would time something else; remove() does nothing when there is none.
    std::filesystem::remove(RoomBaseName + ".BinaryEx4");
    // Resetting first destroys the old model before the new one is constructed; assignment alone
    // would have both alive for a moment.
    Model.reset();
    Model = std::make_unique<TRoomModel>();
    TReadGeometry R;
    if (!R.ReadFile()) {
      Error = R.ErrorString;
      return false;
    }
    SizeWallArrays(RoomData->LastWallIndex + 1);
    if (!CheckRoomSurfaces()) return false;
    SetDefaultRoomSetup();
    PrepareWallBoxes();
    PrepareFlatCornersAndCubeCounts();
    BuildCubeTable();
    WallMaterials.assign(static_cast<std::size_t>(RoomData->LastWallIndex + 1), 1);
    return true;
  }

  std::unique_ptr<TRoomModel> Model;
  TLayerList Layers;
  TMessageRecorder::Scope Messages;
};

// Rays from the middle of the room's box, spread evenly over the sphere.
void HitCalls(benchmark::State& State, const std::string& Base) {
  TBenchRoom Room(Base);
  std::string Error;
  if (!Room.ReadAndBuild(Error)) {
    State.SkipWithError(("cannot read " + Base + ": " + Error).c_str());
    return;
  }
  const TRayGeometry G = TRayGeometry::FromRoomModel();
  const TRoomData& R = *RoomData;
  // Half the extent is the middle because rays run in coordinates that start at RoomBoxMin: a room
  // from x = -10 to 30 has its middle at 20 there, which is 10 in the file's own coordinates.
  const TPt3D Mid((R.RoomBoxMax.x - R.RoomBoxMin.x) / 2, (R.RoomBoxMax.y - R.RoomBoxMin.y) / 2,
                  (R.RoomBoxMax.z - R.RoomBoxMin.z) / 2);
  constexpr int Rays = 4096;
  std::vector<TPt3D> Dirs;
  for (int i = 0; i < Rays; ++i) {
    // Equal steps in z cut the sphere into bands of equal area, and the half-step offset keeps
    // clear of the poles: z runs from 1 - 1/4096 down to -1 + 1/4096.
    const double z = 1 - (2 * i + 1) / static_cast<double>(Rays);
    const double r = std::sqrt(1 - z * z), a = 2.399963229728653 * i;
    Dirs.emplace_back(r * std::cos(a), r * std::sin(a), z);
  }
  int64_t Hits = 0;
  for (auto _ : State) {
    for (const TPt3D& D : Dirs) {
      TDoubleReflPath Hit;
      double Dist = 0;
      // The -1 leaves no surface out, as the ray does not start on one. The sum ends up in a
      // counter, so the calls cannot be optimised away.
      Hits += G.FindNextWallHit(-1, Mid, D, Hit, Dist);
    }
  }
  State.SetItemsProcessed(State.iterations() * Rays);
  State.counters["walls"] = R.LastWallIndex + 1;
  State.counters["cubes"] = R.CubeTotal;
  State.counters["hit share"] =
      static_cast<double>(Hits) / static_cast<double>(State.iterations() * Rays);
}

void BM_FindNextWallHitExamples(benchmark::State& State) {
  static const char* const Rooms[] = {"BalconyHall", "DomeHall", "DoorWall",
                                      "FanHall",     "Rotunda",  "Shoebox"};
  testing::TTempFolder Folder{"telvo-bench"};
  const std::string Name = Rooms[State.range(0)];
  // The example rooms beside the sources.
  const auto Examples = std::filesystem::path(__FILE__).parent_path().parent_path() / "examples";
  // ReadAndBuild deletes the binary file beside the geometry, so it is given a copy outside the
  // example folder.
  std::filesystem::copy_file(Examples / (Name + ".Par"), Folder / (Name + ".Par"));
  State.SetLabel(Name);
  HitCalls(State, Folder / Name);
}
// The range has to match the indices of Rooms: six names, 0 to 5.
BENCHMARK(BM_FindNextWallHitExamples)->DenseRange(0, 5);

void BM_FindNextWallHitTiledRoom(benchmark::State& State) {
  testing::TTempFolder Folder{"telvo-bench"};
  testing::WriteTextFile(Folder / "Tiled.Par", TiledRoom);
  HitCalls(State, Folder / "Tiled");
}
BENCHMARK(BM_FindNextWallHitTiledRoom);

void BM_ReadAndBuildCubeTableTiledRoom(benchmark::State& State) {
  testing::TTempFolder Folder{"telvo-bench"};
  testing::WriteTextFile(Folder / "Tiled.Par", TiledRoom);
  TBenchRoom Room(Folder / "Tiled");
  for (auto _ : State) {
    std::string Error;
    if (!Room.ReadAndBuild(Error)) {
      State.SkipWithError(Error.c_str());
      return;
    }
  }
  State.counters["walls"] = RoomData->LastWallIndex + 1;
  State.counters["cubes"] = RoomData->CubeTotal;
}
BENCHMARK(BM_ReadAndBuildCubeTableTiledRoom)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
