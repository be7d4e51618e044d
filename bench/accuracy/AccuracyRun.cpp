#include "bench/accuracy/AccuracyRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numeric>

#include <fmt/format.h>

#include "assignment/RoomAssigner.h"
#include "bench/accuracy/MeasuredData.h"
#include "bench/bras/BrasRoom.h"
#include "calc/run/ResponseThreads.h"
#include "calc/trace/RayTracer.h"
#include "calc/trace/SourceTracing.h"
#include "core/MessageDlg.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo::accuracy {

namespace {

namespace fs = std::filesystem;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct TCompared {
  const char* Printed;   // as the table names it
  const char* Defined;   // the parameter's name in the parameter set
  const char* Measured;  // its key in measured.json
  bool Relative;         // JND relative to the measured value
  double Jnd;
};
constexpr TCompared Compared[] = {{"EDT", "EDT", "edt", true, 0.05},
                                  {"T20", "T_20", "t20", true, 0.05},
                                  {"C80", "C_80", "c80", false, 1.0},
                                  {"D50", "D_50", "d50", false, 0.05}};

// The just-noticeable difference of C at a measured value.
double JndOf(const TCompared& C, double Measured) { return C.Relative ? C.Jnd * Measured : C.Jnd; }

// Printed band b (1 .. 7): 125 .. 8000 Hz.
int32_t BandHz(std::size_t b) { return 125 << (b - 1); }

// Seconds since Start.
double Since(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace

TConvertedRoom::TConvertedRoom() : FSavedDirectivityDirectory(SetupStrings.DirectivityDirectory) {
  // The scene's loudspeakers radiate as the shipped omni source.
  SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
}

TConvertedRoom::~TConvertedRoom() {
  if (FAssigned) FAssigner->DeAssignRoom();
  SetupStrings.DirectivityDirectory = FSavedDirectivityDirectory;
  ViewList = nullptr;
  RoomBaseName.clear();
}

bool TConvertedRoom::Open(const std::string& SceneFolder, std::string& Error) {
  if (!bras::ReadBrasScene((fs::path(SceneFolder) / "scene.yaml").string(), Scene, Error))
    return false;
  if (!bras::ConvertBrasRoom(SceneFolder, FWork / "room", "Room", Conversion, Error)) return false;
  FViews = std::make_unique<TViewList>();
  ViewList = FViews.get();
  RoomBaseName = FWork / "room/Room";
  RoomGeometryExt = ".Par";
  FAssigner = std::make_unique<TRoomAssigner>();
  FAssigned = FAssigner->AssignRoom(false, true);
  if (!FAssigned) {
    Error = "The converted room cannot be assigned";
    for (const std::string& T : Messages->Texts()) Error += "\n  " + T;
  }
  return FAssigned;
}

std::string AccuracyTableHead() {
  return fmt::format("{:<9} {:<4} {:>5} {:>10} {:>10} {:>11} {:>6} {:>5}", "pair", "par", "Hz",
                     "simulated", "measured", "difference", "JNDs", "pairs");
}

std::string FormatAccuracyLine(const TAccuracyLine& L) {
  return fmt::format("{:<9} {:<4} {:>5} {:>10.3f} {:>10.3f} {:>+11.3f} {:>+6.1f} {:>5}", L.Pair,
                     L.Parameter, L.BandHz, L.Simulated, L.Measured, L.Simulated - L.Measured,
                     L.JndDifference, L.Pairs);
}

bool RunAccuracy(const std::string& SceneFolderName, const TAccuracyOptions& Options,
                 TAccuracyResult& Result, std::string& Error) {
  Result = {};
  TMeasuredData Measured;
  if (!ReadMeasuredData((fs::path(SceneFolderName) / "measured.json").string(), Measured, Error))
    return false;

  TConvertedRoom Room;
  if (!Room.Open(SceneFolderName, Error)) return false;
  const bras::TBrasScene& Scene = Room.Scene;
  Result.DroppedFaces = Room.Conversion.DroppedFaces;
  RoomSetup->NumberOfRays = Options.RaysPerGroup;
  RoomSetup->LateRaysScatterBands = Options.BandGroups;
  // Rays that leave the model through its seams or holes end there; a trace that loses more
  // than the limit is cancelled, as the program's own run is.
  if (Options.RayLossAllowed >= 0) RoomSetup->RayLossAllowed = Options.RayLossAllowed;
  Result.RayLossAllowed = RoomSetup->RayLossAllowed;

  // Job k has source k alone.
  Result.Sources = static_cast<int32_t>(Scene.Sources.size());
  Result.Receivers = static_cast<int32_t>(Scene.Listeners.size());
  std::vector<int32_t> Jobs(Scene.Sources.size());
  std::iota(Jobs.begin(), Jobs.end(), 1);
  auto Start = std::chrono::steady_clock::now();
  TTracingRun Trace({}, Options.Threads);
  if (!Trace.TraceSourcesForListOfJobs(Jobs)) {
    Error = "The trace failed: " + Trace.ErrorText();
    return false;
  }
  Result.TraceSeconds = Since(Start);
  Result.RaysPerSource = Trace.TotalRaysInTrace() / std::max<int64_t>(1, Result.Sources);
  const int64_t Groups = ScatterBandGroups(Options.BandGroups);
  for (int32_t i = 0; i < SourceList->GetCount(); ++i) {
    const TAbstractSourceObj* S = SourceList->Source(i);
    Result.Traces.push_back({S->Description, int64_t{S->RaysUsed} * Groups, S->RaysLost});
  }

  Start = std::chrono::steady_clock::now();
  for (const int32_t Job : Jobs) {
    TThreadedResponseRun Run({}, Options.Threads);
    TResponseOutcome Outcome;
    if (Run.PrepareMultiPoint(Job, 0, Outcome)) Outcome = Run.Run();
    if (Outcome.Status != TResponseStatus::rsDerived) {
      Error = fmt::format("The responses of source {} failed: {}", Job, Outcome.Text);
      return false;
    }
    if (!Run.WriteResults(Error)) return false;
    const TTelvoParametersDefinitions& Defs = *Run.Definitions();
    const std::vector<int32_t> Rows = CalcFreqParamOffSetsOf(Defs, true);
    for (const TCompared& C : Compared) {
      int32_t Row = -1;
      for (std::size_t p = 0; p < Defs.RoomAcouParameterArray.size(); ++p)
        if (Defs.RoomAcouParameterArray[p].Name == C.Defined) Row = Rows[p];
      if (Row < 0) {
        Error = fmt::format("The room's parameter set has no {}", C.Defined);
        return false;
      }
      for (std::size_t r = 0; r < Scene.Listeners.size() && r < Run.RecParserResultsArr().size();
           ++r) {
        const std::string Pair = Scene.Sources[Job - 1].Name + " " + Scene.Listeners[r].Name;
        const auto Values = Measured.Pairs.find(Pair);
        if (Values == Measured.Pairs.end()) continue;
        const auto MeasuredRow = Values->second.find(C.Measured);
        if (MeasuredRow == Values->second.end()) continue;
        const TParserResults& Sim = Run.RecParserResultsArr()[r];
        // Bands 125 .. 8000 Hz (the simulated row's bands 2 .. 8); the measured value of the
        // band whose centre the data name.
        for (std::size_t b = 1; b < 8; ++b) {
          const auto Band = std::find(Measured.BandsHz.begin(), Measured.BandsHz.end(),
                                      static_cast<double>(BandHz(b)));
          if (Band == Measured.BandsHz.end()) continue;
          TAccuracyLine L;
          L.Pair = Pair;
          L.Parameter = C.Printed;
          L.BandHz = BandHz(b);
          L.Simulated =
              Sim.FreqParameterResult.empty()
                  ? NaN
                  : Sim.FreqParameterResult[static_cast<std::size_t>(Row)][static_cast<int>(b) + 1];
          L.Measured = MeasuredRow->second[static_cast<std::size_t>(Band - Measured.BandsHz.begin())];
          if (!std::isfinite(L.Simulated)) L.Simulated = NaN;
          L.Pairs = std::isfinite(L.Simulated) && std::isfinite(L.Measured) ? 1 : 0;
          L.JndDifference = (L.Simulated - L.Measured) / JndOf(C, L.Measured);
          Result.PairLines.push_back(std::move(L));
        }
      }
    }
  }
  Result.ResponseSeconds = Since(Start);

  // The means over the pairs that have both values.
  for (const TCompared& C : Compared)
    for (std::size_t b = 1; b < 8; ++b) {
      TAccuracyLine L;
      L.Pair = "all";
      L.Parameter = C.Printed;
      L.BandHz = BandHz(b);
      double Sim = 0, Meas = 0;
      for (const TAccuracyLine& P : Result.PairLines)
        if (P.Pairs == 1 && P.Parameter == L.Parameter && P.BandHz == L.BandHz) {
          Sim += P.Simulated;
          Meas += P.Measured;
          ++L.Pairs;
        }
      L.Simulated = L.Pairs ? Sim / L.Pairs : NaN;
      L.Measured = L.Pairs ? Meas / L.Pairs : NaN;
      L.JndDifference = (L.Simulated - L.Measured) / JndOf(C, L.Measured);
      Result.Lines.push_back(L);
    }
  return true;
}

}  // namespace telvo::accuracy
