// Speed of raw SketchUp face data turned into statements, of reading the result, and of
// rewriting the room read as a flat, plain statement file: 100,000 faces, one thread.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "geometry/PreProcessedGeometry.h"
#include "geometry/ReadGeometry.h"
#include "geometry/SketchUpParFile.h"
#include "geometry/WallGeometry.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;

// A floor of 250 x 400 square tiles, 10 inches a side, on ten layers: every inner corner is
// shared by four faces and welded.
const std::vector<std::string>& RawFaces() {
  // Built on the first call and kept, so the benchmarks share one copy; they call this ahead of
  // their timing loops, which keeps the building out of the measurement.
  static const std::vector<std::string> Lines = [] {
    std::vector<std::string> L{"SKETCHUPRAWDATA"};
    const auto C = [](int i, int j) { return fmt::format("({},{},0)", i * 10, j * 10); };
    int No = 0;
    for (int i = 0; i < 250; ++i)
      for (int j = 0; j < 400; ++j) {
        ++No;
        // No is already raised here, so the first face is 1 on layer Row1 and face 10 is the first
        // on Row0.
        L.push_back(fmt::format("SURFACE\t{}\tLoops\t1\tLayer\tRow{}\tDesc\tFace_{}", No, i % 10, No));
        // The loop is closed by repeating its first corner, so a tile has five points: face 1 is
        // (0,0,0), (10,0,0), (10,10,0), (0,10,0), (0,0,0).
        L.push_back(C(i, j) + "\t" + C(i + 1, j) + "\t" + C(i + 1, j + 1) + "\t" + C(i, j + 1) + "\t" +
                    C(i, j));
      }
    return L;
  }();
  return Lines;
}

class TTileRoom {
 public:
  TTileRoom() {
    LayerList = &Layers;
    RoomBaseName = Folder.Path() + "/Tiles";
  }
  ~TTileRoom() { LayerList = nullptr; }
  TTileRoom(const TTileRoom&) = delete;
  TTileRoom& operator=(const TTileRoom&) = delete;

  bool Read(const std::vector<std::string>& Lines, std::string& Error) {
    // Layers of an earlier pass must not pile up. Assigning to the member keeps its address, so
    // LayerList stays valid.
    Layers = TLayerList();
    TReadGeometry R;
    R.CompleteFileStringList = Lines;
    const bool Ok = R.ReadParFile();
    Error = R.ErrorString;
    return Ok;
  }

  testing::TTempFolder Folder{"telvo-bench"};
  TRoomModel Model;
  TLayerList Layers;
  TMessageRecorder::Scope Messages;
};

void BM_ConvertRawFaces(benchmark::State& State) {
  const std::vector<std::string>& Raw = RawFaces();
  std::size_t Lines = 0;
  // The size is used after the loop, which keeps the conversion from being dropped as unused.
  for (auto _ : State) Lines = ConvertPreProcessedFile(Raw).size();
  State.counters["lines"] = static_cast<double>(Lines);
}
BENCHMARK(BM_ConvertRawFaces)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadConvertedRoom(benchmark::State& State) {
  // Converted ahead of the loop, so that only the reading is timed.
  const std::vector<std::string> Statements = ConvertPreProcessedFile(RawFaces());
  TTileRoom Room;
  for (auto _ : State) {
    std::string Error;
    if (!Room.Read(Statements, Error)) {
      State.SkipWithError(Error.c_str());
      return;
    }
  }
  State.counters["surfaces"] = RoomData->LastWallIndex + 1;
}
BENCHMARK(BM_ReadConvertedRoom)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NormaliseRoom(benchmark::State& State) {
  const std::vector<std::string> Statements = ConvertPreProcessedFile(RawFaces());
  TTileRoom Room;
  for (auto _ : State) {
    // Each pass starts from a newly read room with its wall geometry computed, but only the
    // writing counts, so the clock stands still until both are done.
    State.PauseTiming();
    std::string Error;
    if (!Room.Read(Statements, Error)) {
      State.SkipWithError(Error.c_str());
      return;
    }
    ComputeWallGeometry();
    State.ResumeTiming();
    benchmark::DoNotOptimize(WriteSketchUpCompatibleParFile());
  }
}
BENCHMARK(BM_NormaliseRoom)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
