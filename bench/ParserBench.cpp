// Speed of the expression evaluator on a typical corner expression of a geometry file: compiled
// once, evaluated once per corner with a changing angle, and compiled alone.

#include <benchmark/benchmark.h>

#include "geometry/Parser.h"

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
