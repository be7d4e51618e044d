// Speed of the wall-to-wall build on a large generated room: a floor of 150 x 150 tiles (one
// plane group and one cluster of 22,500 walls), a ceiling of long strips whose edge must take the
// corners of a row of small tiles beside it (a chain of corner completions), a faceted dome and a
// cylinder: about 33,000 surfaces. The room is read once from its statement file; the reading is
// measured separately.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "geometry/ReadGeometry.h"
#include "geometry/WallGeometry.h"
#include "geometry/WallGraph.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;

const char* const GeneratedRoom =
    "Room for the wall-graph benchmark\r\n"
    "#\r\n"
    "Const N 150\r\n"
    "Const S 0.2\r\n"
    "; the floor: (N + 1)^2 corners and N^2 tiles\r\n"
    "For i 0 N\r\n"
    "For j 0 N\r\n"
    "Pt i*(N+1)+j+1 i*S j*S 0\r\n"
    "End\r\n"
    "End\r\n"
    "For i 0 N-1\r\n"
    "For j 0 N-1\r\n"
    "Surf i*N+j+1 Floor\r\n"
    "i*(N+1)+j+1 (i+1)*(N+1)+j+1 (i+1)*(N+1)+j+2 i*(N+1)+j+2\r\n"
    "End\r\n"
    "End\r\n"
    "; the ceiling: N strips across the room and a row of N small tiles beside the last, whose\r\n"
    "; corners the strip's long edge does not list\r\n"
    "NumbOffSet Auto\r\n"
    "For i 0 N\r\n"
    "Pt 1+i i*S 0 5\r\n"
    "Pt 1+N+1+i i*S N*S 5\r\n"
    "Pt 1+2*(N+1)+i N*S+S i*S 5\r\n"
    "End\r\n"
    "For j 1 N-1\r\n"
    "Pt 1+3*(N+1)+j N*S j*S 5\r\n"
    "End\r\n"
    "For i 0 N-1\r\n"
    "Surf 1+i Ceiling\r\n"
    "1+i 1+i+1 1+N+1+i+1 1+N+1+i\r\n"
    "End\r\n"
    "Surf 1+N Ceiling edge\r\n"
    "1+N 1+2*(N+1) 1+2*(N+1)+1 1+3*(N+1)+1\r\n"
    "For j 1 N-2\r\n"
    "Surf 1+N+j Ceiling edge\r\n"
    "1+3*(N+1)+j 1+2*(N+1)+j 1+2*(N+1)+j+1 1+3*(N+1)+j+1\r\n"
    "End\r\n"
    "Surf 2*N Ceiling edge\r\n"
    "1+3*(N+1)+N-1 1+2*(N+1)+N-1 1+2*(N+1)+N 2*N+2\r\n"
    "NumbOffSet Auto\r\n"
    "Dome 1 200 15 360 Dome\r\n"
    "NumbOffSet Auto\r\n"
    "Cylinder 1 400 16 360 10 T Drum\r\n"
    "###\r\n";

// What the cube table and the materials leave in the room model before the build.
void PrepareWalls() {
  const int32_t Count = RoomData->LastWallIndex + 1;
  SizeWallArrays(Count);
  ComputeWallGeometry();
  WallMaterials.assign(static_cast<size_t>(Count), 1);
  WallTransparencies.assign(static_cast<size_t>(Count), 0);
  RoomData->AllWallsHaveMaterials = true;
  RoomData->SpeedOfSound = 343;
}

// The generated room in a folder of its own, and a room model to read it into.
class TGeneratedRoom {
 public:
  TGeneratedRoom() {
    LayerList = &Layers;
    RoomBaseName = Folder / "Generated";
    testing::WriteTextFile(RoomBaseName + ".Par", GeneratedRoom);
    Model.Setup().InteriorMargin = 0.1f;
  }
  ~TGeneratedRoom() { LayerList = nullptr; }
  TGeneratedRoom(const TGeneratedRoom&) = delete;
  TGeneratedRoom& operator=(const TGeneratedRoom&) = delete;

  // From the text, not from a cache of an earlier read.
  bool Read(std::string& Error) {
    std::filesystem::remove(RoomBaseName + ".BinaryEx4");
    TReadGeometry R;
    const bool Result = R.ReadFile();
    Error = R.ErrorString;
    return Result;
  }

  testing::TTempFolder Folder{"telvo-bench"};
  TRoomModel Model;
  TLayerList Layers;
  TMessageRecorder::Scope Messages;
};

void BM_WallGraphBuild(benchmark::State& State) {
  TGeneratedRoom Room;
  std::string Error;
  if (!Room.Read(Error)) {
    State.SkipWithError(Error.c_str());
    return;
  }
  PrepareWalls();
  const std::vector<TWallCornerNumbers> AsRead = WallCornerNumbers;
  for (auto _ : State) {
    State.PauseTiming();
    WallCornerNumbers = AsRead;  // the build completes the corner lists in place
    State.ResumeTiming();
    BuildWallToWallConnections();
  }
  size_t Before = 0, After = 0;
  for (const TWallCornerNumbers& L : AsRead) Before += L.size();
  for (const TWallCornerNumbers& L : WallCornerNumbers) After += L.size();
  State.counters["walls"] = RoomData->LastWallIndex + 1;
  State.counters["clusters"] = static_cast<double>(WallPairLists.size());
  State.counters["inserted"] = static_cast<double>(After - Before);
  FreeWallToWallData();
}
BENCHMARK(BM_WallGraphBuild)->Unit(benchmark::kMillisecond);

void BM_WallGraphReadRoom(benchmark::State& State) {
  TGeneratedRoom Room;
  for (auto _ : State) {
    std::string Error;
    if (!Room.Read(Error)) {
      State.SkipWithError(Error.c_str());
      return;
    }
  }
  State.counters["walls"] = RoomData->LastWallIndex + 1;
}
BENCHMARK(BM_WallGraphReadRoom)->Unit(benchmark::kMillisecond);

}  // namespace
