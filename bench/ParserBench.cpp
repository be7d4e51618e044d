// Speed of the expression evaluator on a typical corner expression of a geometry file: compiled
// once, evaluated once per corner with a changing angle, and compiled alone; and of statement
// files whose loops run tens of thousands of steps.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "geometry/Parser.h"
#include "geometry/ReadGeometry.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"

namespace {

const char* const CornerExpression = "x0+r*cos(a*pi/180)";

// Compile once, then evaluate a million times with the angle changed before each evaluation,
// as a loop over the corners of a circle does.
void BM_ParserEvaluateCornerExpression(benchmark::State& State) {
  telvo::TMyParser Parser;
  bool IsOK = false;
  Parser.SetVariable("x0", 1.5L, false, IsOK);
  Parser.SetVariable("r", 2.25L, false, IsOK);
  telvo::PParserFloat Angle = Parser.SetVariable("a", 0, false, IsOK);
  if (!Parser.ParseExpression(CornerExpression)) {
    State.SkipWithError(Parser.ErrorString.c_str());
    return;
  }
  int Step = 0;
  for (auto _ : State) {
    Angle->Val = 0.5L * Step;  // round the circle in half-degree steps
    Step = Step == 719 ? 0 : Step + 1;
    benchmark::DoNotOptimize(Parser.Value());
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ParserEvaluateCornerExpression)->Iterations(1000000);

void BM_ParserCompileCornerExpression(benchmark::State& State) {
  telvo::TMyParser Parser;
  bool IsOK = false;
  Parser.SetVariable("x0", 1.5L, false, IsOK);
  Parser.SetVariable("r", 2.25L, false, IsOK);
  Parser.SetVariable("a", 30, false, IsOK);
  for (auto _ : State) benchmark::DoNotOptimize(Parser.ParseExpression(CornerExpression));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ParserCompileCornerExpression);

}  // namespace

// ---- Statement files with long loops ----------------------------------------------------------
//
// A room read from its statement text, as the geometry reader runs it: the expressions of a
// statement inside a loop are evaluated once per step.

namespace {

using namespace telvo;

// A room model and a layer list for the reader, and a recorder that keeps any message away from
// the screen.
class TLoopRoom {
 public:
  TLoopRoom() { LayerList = &Layers; }
  ~TLoopRoom() { LayerList = nullptr; }
  TLoopRoom(const TLoopRoom&) = delete;
  TLoopRoom& operator=(const TLoopRoom&) = delete;

  // Runs the statements as the data section of a statement file.
  bool Read(const std::vector<std::string>& Statements, std::string& Error) {
    TReadGeometry R;
    R.CompleteFileStringList = {"Loop room", "#"};
    R.CompleteFileStringList.insert(R.CompleteFileStringList.end(), Statements.begin(),
                                    Statements.end());
    R.CompleteFileStringList.push_back("###");
    const bool Result = R.ReadParFile();
    Error = R.ErrorString;
    return Result;
  }

  TRoomModel Model;
  TLayerList Layers;
  TMessageRecorder::Scope Messages;
};

void RunLoopRoom(benchmark::State& State, const std::vector<std::string>& Statements) {
  TLoopRoom Room;
  for (auto _ : State) {
    std::string Error;
    if (!Room.Read(Statements, Error)) {
      State.SkipWithError(Error.c_str());
      return;
    }
  }
  State.counters["corners"] = RoomData->LastCornerIndex + 1;
  State.counters["surfaces"] = RoomData->LastWallIndex + 1;
}

// A For loop of 65,536 steps: one corner on a helix per step and a running sum.
void BM_ReadForLoopOfPoints(benchmark::State& State) {
  RunLoopRoom(State, {"Const R 5", "Var Sum 0", "For i 1 65536",
                      "Pt i R*cos(i*pi/32768) R*sin(i*pi/32768) i*0.001", "Sum Sum+i", "End"});
}
BENCHMARK(BM_ReadForLoopOfPoints)->Unit(benchmark::kMillisecond);

// A point series of 65,536 corners, then a For loop of 65,536 surfaces over them.
void BM_ReadPointSeriesAndSurfaceLoop(benchmark::State& State) {
  RunLoopRoom(State, {"Const R 5",
                      "CountPt 1 65538 R*cos(PtCounter*pi/32768) "
                      "R*sin(PtCounter*pi/32768) PtCounter*0.001",
                      "For i 1 65536", "Surf i Strip", "i i+1 i+2", "End"});
}
BENCHMARK(BM_ReadPointSeriesAndSurfaceLoop)->Unit(benchmark::kMillisecond);

// The same number of corners written out one by one, as exporters write them: every text is new,
// so nothing is gained by keeping compiled texts and nothing may be lost either.
void BM_ReadFlatPoints(benchmark::State& State) {
  std::vector<std::string> Statements;
  for (int I = 1; I <= 65536; ++I)
    Statements.push_back("Pt " + std::to_string(I) + " " + std::to_string(I * 0.37 - 1000) + " " +
                         std::to_string(I * 0.011) + " " + std::to_string(I % 97) + ".5");
  RunLoopRoom(State, Statements);
}
BENCHMARK(BM_ReadFlatPoints)->Unit(benchmark::kMillisecond);

}  // namespace
