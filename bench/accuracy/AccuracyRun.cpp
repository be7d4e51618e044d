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

// The converter reads DataFolder/CR2 and the data's README.md beside it: a folder of its own
// offers it any room folder under that name.
bool StageSceneFolder(const fs::path& SceneFolder, const fs::path& Stage, std::string& Error) {
  std::error_code Ec;
  fs::create_directories(Stage, Ec);
  fs::create_directory_symlink(fs::absolute(SceneFolder), Stage / "CR2", Ec);
  if (Ec) {
    Error = "Cannot link " + SceneFolder.string() + ": " + Ec.message();
    return false;
  }
  for (const fs::path& Readme :
       {SceneFolder / "README.md", SceneFolder.parent_path() / "README.md"})
    if (fs::exists(Readme)) {
      fs::copy_file(Readme, Stage / "README.md", Ec);
      if (Ec) Error = "Cannot copy " + Readme.string() + ": " + Ec.message();
      return !Ec;
    }
  testing::WriteTextFile((Stage / "README.md").string(),
                         "Room data of " + SceneFolder.string() + "\n");
  return true;
}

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

bool TConvertedRoom::Open(const std::string& SceneFolderName, std::string& Error) {
  const fs::path SceneFolder(SceneFolderName);
  if (!bras::ReadBrasScene((SceneFolder / "scene.yaml").string(), Scene, Error)) return false;
  if (!StageSceneFolder(SceneFolder, FWork / "data", Error)) return false;
  if (!bras::ConvertBrasRoom(FWork / "data", FWork / "room", "Room", Error)) return false;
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

std::string FormatAccuracyLine(const TAccuracyLine& L) {
  return fmt::format("{} {} {:.3f} {:.3f} {:.2f}", L.Parameter, L.BandHz, L.Simulated, L.Measured,
                     L.JndDifference);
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
  RoomSetup->NumberOfRays = Options.RaysPerGroup;
  RoomSetup->LateRaysScatterBands = Options.BandGroups;
  // Every ray counts, whatever leaves the model through its seams.
  RoomSetup->RayLossAllowed = 100;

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

  // Per compared parameter, band and pair: simulated and measured.
  struct TSums {
    double Sim = 0, Meas = 0;
    int32_t N = 0;
  };
  std::vector<std::array<TSums, 8>> Sums(std::size(Compared));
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
    for (std::size_t c = 0; c < std::size(Compared); ++c) {
      int32_t Row = -1;
      for (std::size_t p = 0; p < Defs.RoomAcouParameterArray.size(); ++p)
        if (Defs.RoomAcouParameterArray[p].Name == Compared[c].Defined) Row = Rows[p];
      if (Row < 0) {
        Error = fmt::format("The room's parameter set has no {}", Compared[c].Defined);
        return false;
      }
      for (std::size_t r = 0; r < Scene.Listeners.size() && r < Run.RecParserResultsArr().size();
           ++r) {
        const auto Pair =
            Measured.Pairs.find(Scene.Sources[Job - 1].Name + " " + Scene.Listeners[r].Name);
        if (Pair == Measured.Pairs.end()) continue;
        const auto Values = Pair->second.find(Compared[c].Measured);
        if (Values == Pair->second.end()) continue;
        const TParserResults& Sim = Run.RecParserResultsArr()[r];
        if (Sim.FreqParameterResult.empty()) continue;
        // Bands 125 .. 8000 Hz (the simulated row's bands 2 .. 8); the measured value of the
        // band whose centre the data name.
        for (std::size_t b = 1; b < 8; ++b) {
          const auto Band = std::find(Measured.BandsHz.begin(), Measured.BandsHz.end(),
                                      static_cast<double>(BandHz(b)));
          if (Band == Measured.BandsHz.end()) continue;
          const double S =
              Sim.FreqParameterResult[static_cast<std::size_t>(Row)][static_cast<int>(b) + 1];
          const double M =
              Values->second[static_cast<std::size_t>(Band - Measured.BandsHz.begin())];
          if (!std::isfinite(S) || !std::isfinite(M)) continue;
          Sums[c][b].Sim += S;
          Sums[c][b].Meas += M;
          ++Sums[c][b].N;
        }
      }
    }
  }
  Result.ResponseSeconds = Since(Start);

  for (std::size_t c = 0; c < std::size(Compared); ++c)
    for (std::size_t b = 1; b < 8; ++b) {
      TAccuracyLine L;
      L.Parameter = Compared[c].Printed;
      L.BandHz = BandHz(b);
      L.Pairs = Sums[c][b].N;
      L.Simulated = L.Pairs ? Sums[c][b].Sim / L.Pairs : NaN;
      L.Measured = L.Pairs ? Sums[c][b].Meas / L.Pairs : NaN;
      const double Jnd = Compared[c].Relative ? Compared[c].Jnd * L.Measured : Compared[c].Jnd;
      L.JndDifference = (L.Simulated - L.Measured) / Jnd;
      Result.Lines.push_back(L);
    }
  return true;
}

}  // namespace telvo::accuracy
