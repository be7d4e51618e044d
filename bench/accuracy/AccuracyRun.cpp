/*
 * Compares simulated room parameters with measured ones for a scene folder, or follows diffusely
 * wandering rays through the same model to find where they escape. Both paths start with
 * TConvertedRoom::Open, which converts the scene into a work folder and assigns it through
 * process-wide state, so one room can be open at a time and it has to stay alive during the
 * calculation. RunAccuracy then adjusts the room set-up, traces all sources, derives the responses
 * source by source into pair lines and averages those. RunAccuracyWithBandScattering repeats that
 * whole run for seven octave bands and keeps one band's lines from each. Failures are returned as
 * false with a text in Error.
 */
#include "bench/accuracy/AccuracyRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <random>
#include <sstream>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "assignment/RoomAssigner.h"
#include "bench/accuracy/MeasuredData.h"
#include "bench/bras/BrasRoom.h"
#include "calc/RayProcs.h"
#include "calc/BandScattering.h"
#include "calc/run/ResponseThreads.h"
#include "calc/trace/RayTracer.h"
#include "calc/trace/SourceTracing.h"
#include "core/MessageDlg.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo::accuracy {

namespace {

namespace fs = std::filesystem;

// Stands for a value that is not there; the isfinite tests in RunAccuracy keep such values out of
// the means.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct TCompared {
  const char* Printed;   // as the table names it
  const char* Defined;   // the parameter's name in the parameter set
  const char* Measured;  // its key in measured.json
  bool Relative;         // JND relative to the measured value
  double Jnd;
};
// The order here is the order of the printed table, and Rank below sorts by it. Printed must be
// unique, because the means pick their pair lines by that name.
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

// A unit direction uniform over the sphere.
TPt3D AnyDirection(std::mt19937_64& Random) {
  std::uniform_real_distribution<double> U(0, 1);
  // Bands of equal height in z have equal area on the sphere, so a uniform z with a uniform turn
  // Phi gives a uniform direction; a uniform polar angle would crowd the poles.
  const double z = 2 * U(Random) - 1, Phi = 2 * std::numbers::pi * U(Random);
  const double r = std::sqrt(std::max(0.0, 1 - z * z));
  return {r * std::cos(Phi), r * std::sin(Phi), z};
}

// A direction about the unit normal N with the density cos / pi (Lambert).
TPt3D LambertDirection(const TPt3D& N, std::mt19937_64& Random) {
  std::uniform_real_distribution<double> U(0, 1);
  // The helper axis must not be nearly parallel to N, or the cross product would be close to zero
  // and could not be normalised. N = (1, 0, 0) therefore takes the y axis.
  const TPt3D Helper = std::fabs(N.x) < 0.9 ? TPt3D(1, 0, 0) : TPt3D(0, 1, 0);
  TPt3D T1, T2;
  CrossProduct(N, Helper, T1);
  T1 = T1 / std::sqrt(DotProduct(T1, T1));
  // Needs no normalising: N and T1 are perpendicular unit vectors.
  CrossProduct(N, T1, T2);
  const double u = U(Random), Phi = 2 * std::numbers::pi * U(Random);
  // A point spread evenly over the unit disc and lifted onto the hemisphere has the cosine
  // density. For u = 0.25 it lies 0.5 off the axis at height sqrt(0.75) = 0.866, which is 30
  // degrees from N, and the length stays 1.
  const double r = std::sqrt(u);
  return T1 * (r * std::cos(Phi)) + T2 * (r * std::sin(Phi)) + N * std::sqrt(1 - u);
}

// Any axis other than 0 or 1 reads z, so the range has to be checked by the caller, as SurveyRays
// does with Partition.
double Coordinate(const TPt3D& P, int32_t Axis) { return Axis == 0 ? P.x : Axis == 1 ? P.y : P.z; }

// Every surface of material m (the converter's row m + 1) takes Scattering[m]; nothing when
// Scattering is empty. False when a surface's material has no value.
bool ApplyMaterialScattering(const std::vector<float>& Scattering, std::string& Error) {
  if (Scattering.empty()) return true;
  for (std::size_t w = 0; w < WallScattering.size() && w < WallMaterials.size(); ++w) {
    const int32_t Row = WallMaterials[w];
    // Rows count from 1 and the vector from 0: with three values, row 3 takes Scattering[2], while
    // rows 0 and 4 are errors. Surfaces before the failing one have been changed by then.
    if (Row < 1 || static_cast<std::size_t>(Row) > Scattering.size()) {
      Error = fmt::format("Surface {} has material row {}, which has no scattering given", w, Row);
      return false;
    }
    WallScattering[w] = Scattering[static_cast<std::size_t>(Row - 1)];
  }
  return true;
}

// The values of one line of a material file.
bool CsvNumbers(const std::string& Line, std::vector<double>& Values) {
  Values.clear();
  std::istringstream Cells(Line);
  std::string Cell;
  while (std::getline(Cells, Cell, ',')) {
    char* End = nullptr;
    const double V = std::strtod(Cell.c_str(), &End);
    while (End != nullptr && (*End == ' ' || *End == '\r' || *End == '\t')) ++End;
    // The whole cell must be a number, apart from blanks or a carriage return after it: "0.5 \r"
    // passes, "0.5x" and an empty cell between two commas fail.
    if (End == Cell.c_str() || End == nullptr || *End != '\0') return false;
    Values.push_back(V);
  }
  return !Values.empty();
}

}  // namespace

// The initialiser saves the old directory before the body replaces it, so that the destructor can
// put it back.
TConvertedRoom::TConvertedRoom() : FSavedDirectivityDirectory(SetupStrings.DirectivityDirectory) {
  // The scene's loudspeakers radiate as the shipped omni source.
  SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
}

TConvertedRoom::~TConvertedRoom() {
  // The flag also covers an Open that failed early, when FAssigner is still null. The room is
  // released while ViewList still points to its list.
  if (FAssigned) FAssigner->DeAssignRoom();
  SetupStrings.DirectivityDirectory = FSavedDirectivityDirectory;
  ViewList = nullptr;
  RoomBaseName.clear();
}

// The order matters: AssignRoom is given neither file name nor view list, so the globals must be
// set before it is called. Any failure leaves FAssigned false, and the destructor then clears up
// only what was set.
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
    // The recorder has caught the messages of the assignment, and they are the only detail on why
    // it failed.
    for (const std::string& T : Messages->Texts()) Error += "\n  " + T;
  }
  return FAssigned;
}

bool SurveyRays(const std::string& SceneFolder, const TRaySurveyOptions& Options,
                std::vector<TSourceSurvey>& Result, std::string& Error) {
  Result.clear();
  TConvertedRoom Room;
  if (!Room.Open(SceneFolder, Error)) return false;
  const TRayGeometry G = TRayGeometry::FromRoomModel();
  const TPt3D Shift = RoomData->RoomBoxMin;  // scene = internal + Shift
  // Only whole steps are sampled: a path of 95 with a step of 10 gives 9 samples, the last at 90.
  // A step of 0 or less gives none.
  const std::size_t Steps =
      Options.Step > 0 ? static_cast<std::size_t>(Options.PathLength / Options.Step) : 0;
  for (std::size_t s = 0; s < Room.Scene.Sources.size(); ++s) {
    const bras::TBrasPoint& Source = Room.Scene.Sources[s];
    TSourceSurvey Out;
    Out.Name = Source.Name;
    Out.Remaining.assign(Steps, 0);
    Out.Beyond.assign(Steps, 0);
    Out.Energy.assign(Steps, 0);
    Out.Walls.resize(static_cast<std::size_t>(G.WallCount()));
    for (std::size_t w = 0; w < Out.Walls.size(); ++w)
      Out.Walls[w] = {WallMaterials[w], WallAreas[w], 0};
    const TPt3D Start = Source.Position - Shift;
    const bool Partition = Options.Axis >= 0 && Options.Axis <= 2;
    // The plane is given in scene coordinates and the rays run in internal ones: a plane at x = 2
    // in a room whose box starts at -3 lies at 5 here.
    const double Plane = Partition ? Options.Plane - Coordinate(Shift, Options.Axis) : 0;
    // "Beyond" means the side of the plane on which the source is not, so the source's own side
    // has to be known first.
    const bool SourceBelow = Partition && Coordinate(Start, Options.Axis) < Plane;
    std::map<int32_t, TLostPlace> Places;
    for (int32_t Ray = 0; Ray < Options.Rays; ++Ray) {
      // Every ray has a generator of its own, seeded by source and ray number. Ray 17 of a source
      // takes the same path however many rays are asked for, and the source in the upper half
      // keeps the seeds of different sources apart.
      std::mt19937_64 Random((uint64_t{s} << 32) ^ static_cast<uint64_t>(Ray));
      TPt3D P = Start, Dir = AnyDirection(Random);
      int32_t Skip = -1;
      double Travelled = 0, Energy = 1;
      std::size_t Next = 0;  // the next sample: path (Next + 1) * Step
      ++Out.Rays;
      while (Travelled < Options.PathLength) {
        TDoubleReflPath Hit;
        double Dist = 0;
        // A hit closer than 1e-5 counts as lost too: a ray caught in an edge would hardly advance,
        // and the loop ends only by path length or loss.
        if (!G.FindNextWallHit(Skip, P, Dir, Hit, Dist) || Dist < 1e-5) {
          ++Out.Lost;
          // Losses are gathered under the surface the ray last left; -1 collects rays that found
          // no surface straight from the source.
          TLostPlace& Place = Places[Skip];
          Place.Wall = Skip;
          ++Place.Rays;
          break;
        }
        // Takes all sample points that fall on this leg; Next carries on over the legs, so a ray
        // is counted once per sample. With a step of 10, 7 travelled and a leg of 15, the samples
        // at 10 and 20 lie 3 and 13 along the leg.
        for (; Next < Steps && static_cast<double>(Next + 1) * Options.Step <= Travelled + Dist;
             ++Next) {
          const TPt3D At = P + Dir * (static_cast<double>(Next + 1) * Options.Step - Travelled);
          ++Out.Remaining[Next];
          // A ray beyond the partition counts there and adds nothing to Energy, which therefore
          // sums the source's side alone when a plane is given.
          if (Partition && (Coordinate(At, Options.Axis) < Plane) != SourceBelow)
            ++Out.Beyond[Next];
          else
            Out.Energy[Next] += Energy;
        }
        Travelled += Dist;
        // The coefficient is a power of ten per unit of path and must be negative for a loss:
        // -0.001 over a leg of 10 leaves 10^-0.01 = 0.977 of the energy.
        if (Options.Band >= 1 && Options.Band <= 8)
          Energy *= std::pow(10.0, RoomData->AirAttenuation[Options.Band] * Dist);
        P = Hit.EndPt;
        Skip = Hit.EndSurface;
        ++Out.Walls[static_cast<std::size_t>(Skip)].Hits;
        // Without absorption data the pointer is null and the reflection costs nothing; a
        // coefficient of 0.2 leaves 0.8 of the energy.
        if (Options.Band >= 1 && Options.Band <= 8)
          if (const TSFreqArr* Alpha = WallMaterialAbsorption(Skip))
            Energy *= 1 - (*Alpha)[Options.Band];
        TPt3D N = G.Normal(Skip);
        // LambertDirection needs a unit normal.
        N = N / std::sqrt(DotProduct(N, N));
        if (DotProduct(N, Dir) > 0) N = -N;  // back to the side the ray came from
        Dir = LambertDirection(N, Random);
      }
    }
    for (auto& [Wall, Place] : Places) {
      // Key -1 is no surface and must not be used as an index, so that entry gets no centre or
      // normal from here.
      if (Wall >= 0) {
        const TSBOX3D& B = WallBoxes[static_cast<std::size_t>(Wall)];
        Place.Centre =
            TPt3D((B.min.x + B.max.x) / 2.0, (B.min.y + B.max.y) / 2.0, (B.min.z + B.max.z) / 2.0) +
            Shift;
        Place.Normal = G.Normal(Wall);
      }
      Out.Places.push_back(Place);
    }
    // The map hands the places over in order of wall number, and the stable sort keeps that order
    // among equal counts.
    std::stable_sort(Out.Places.begin(), Out.Places.end(),
                     [](const TLostPlace& A, const TLostPlace& B) { return A.Rays > B.Rays; });
    Result.push_back(std::move(Out));
  }
  return true;
}

// The column widths must stay the same as in FormatAccuracyLine, or the head no longer stands over
// its figures.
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
  // Read before the conversion, so that a missing or broken file ends the run before the costly
  // steps.
  if (!ReadMeasuredData((fs::path(SceneFolderName) / "measured.json").string(), Measured, Error))
    return false;

  TConvertedRoom Room;
  if (!Room.Open(SceneFolderName, Error)) return false;
  const bras::TBrasScene& Scene = Room.Scene;
  Result.DroppedFaces = Room.Conversion.DroppedFaces;
  // Has to come after Open, whose assignment provides the wall arrays, and before the trace, which
  // is to run with the replaced values.
  if (!ApplyMaterialScattering(Options.MaterialScattering, Error)) return false;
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
  // Jobs count from 1, so Scene.Sources[Job - 1] is the source of a job: three sources give jobs
  // 1, 2 and 3.
  std::iota(Jobs.begin(), Jobs.end(), 1);
  auto Start = std::chrono::steady_clock::now();
  TTracingRun Trace({}, Options.Threads);
  if (!Trace.TraceSourcesForListOfJobs(Jobs)) {
    Error = "The trace failed: " + Trace.ErrorText();
    return false;
  }
  Result.TraceSeconds = Since(Start);
  // The max avoids a division by zero for a scene without sources.
  Result.RaysPerSource = Trace.TotalRaysInTrace() / std::max<int64_t>(1, Result.Sources);
  const int64_t Groups = ScatterBandGroups(Options.BandGroups);
  for (int32_t i = 0; i < SourceList->GetCount(); ++i) {
    const TAbstractSourceObj* S = SourceList->Source(i);
    // RaysUsed is multiplied by the number of scatter band groups, and widened to 64 bits first so
    // that the product cannot overflow 32.
    Result.Traces.push_back({S->Description, int64_t{S->RaysUsed} * Groups, S->RaysLost});
  }

  Start = std::chrono::steady_clock::now();
  for (const int32_t Job : Jobs) {
    TThreadedResponseRun Run({}, Options.Threads);
    TResponseOutcome Outcome;
    // When the preparation fails, Outcome is left as PrepareMultiPoint set it, so the one status
    // test below serves both steps.
    if (Run.PrepareMultiPoint(Job, 0, Outcome)) Outcome = Run.Run();
    if (Outcome.Status != TResponseStatus::rsDerived) {
      Error = fmt::format("The responses of source {} failed: {}", Job, Outcome.Text);
      return false;
    }
    if (!Run.WriteResults(Error)) return false;
    const TTelvoParametersDefinitions& Defs = *Run.Definitions();
    const std::vector<int32_t> Rows = CalcFreqParamOffSetsOf(Defs, true);
    for (const TCompared& C : Compared) {
      // A parameter's row in the results need not equal its place in the definitions, so it is
      // looked up through Rows. A name that is not found leaves -1 and ends the run.
      int32_t Row = -1;
      for (std::size_t p = 0; p < Defs.RoomAcouParameterArray.size(); ++p)
        if (Defs.RoomAcouParameterArray[p].Name == C.Defined) Row = Rows[p];
      if (Row < 0) {
        Error = fmt::format("The room's parameter set has no {}", C.Defined);
        return false;
      }
      for (std::size_t r = 0; r < Scene.Listeners.size() && r < Run.RecParserResultsArr().size();
           ++r) {
        // This text is the key into the measured data, source name, one blank, listener name, so
        // the names in scene.yaml and measured.json must agree. Pairs or parameters without a
        // measurement are passed over without an error.
        const std::string Pair = Scene.Sources[Job - 1].Name + " " + Scene.Listeners[r].Name;
        const auto Values = Measured.Pairs.find(Pair);
        if (Values == Measured.Pairs.end()) continue;
        const auto MeasuredRow = Values->second.find(C.Measured);
        if (MeasuredRow == Values->second.end()) continue;
        const TParserResults& Sim = Run.RecParserResultsArr()[r];
        // Bands 125 .. 8000 Hz (the simulated row's bands 2 .. 8); the measured value of the
        // band whose centre the data name.
        for (std::size_t b = 1; b < 8; ++b) {
          // Comparing doubles for equality works here because the centres are whole numbers, which
          // a double holds exactly.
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
          L.Measured =
              MeasuredRow->second[static_cast<std::size_t>(Band - Measured.BandsHz.begin())];
          // Infinities become NaN as well, so that a missing result has one form in the table.
          if (!std::isfinite(L.Simulated)) L.Simulated = NaN;
          // For a single pair this is a flag: 1 when both values exist, which the means below
          // require.
          L.Pairs = std::isfinite(L.Simulated) && std::isfinite(L.Measured) ? 1 : 0;
          // A simulated EDT of 2.1 against a measured 2.0 gives 0.1 / 0.1 = 1 JND; the sign is
          // positive when the simulation is higher. NaN on either side carries through.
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
      // The values are averaged first, and the JND is then taken at the mean measured value, not
      // averaged over the pairs: measured EDTs of 1.0 and 3.0 give a JND of 0.1. With no complete
      // pair the line shows NaN.
      L.Simulated = L.Pairs ? Sim / L.Pairs : NaN;
      L.Measured = L.Pairs ? Meas / L.Pairs : NaN;
      L.JndDifference = (L.Simulated - L.Measured) / JndOf(C, L.Measured);
      Result.Lines.push_back(L);
    }
  return true;
}

// Yields one entry per material in the order of Scene.MaterialFiles. ApplyMaterialScattering later
// uses that position as the material's row, so the order must be the converter's.
bool ReadBandScattering(const std::string& SceneFolder, std::vector<TSFreqArr>& Values,
                        std::string& Error) {
  Values.clear();
  bras::TBrasScene Scene;
  if (!bras::ReadBrasScene((fs::path(SceneFolder) / "scene.yaml").string(), Scene, Error))
    return false;
  // Line b - 1 holds the third-octave centres that make up octave band b.
  static constexpr double Thirds[8][3] = {
      {50, 63, 80},      {100, 125, 160},    {200, 250, 315},    {400, 500, 630},
      {800, 1000, 1250}, {1600, 2000, 2500}, {3150, 4000, 5000}, {6300, 8000, 10000}};
  for (const auto& [Name, File] : Scene.MaterialFiles) {
    const std::string Path = (fs::path(SceneFolder) / File).string();
    std::ifstream In(Path);
    std::vector<std::vector<double>> Rows;
    std::string Line;
    // Blank lines are skipped and reading stops after three rows. A file that cannot be opened
    // gives no rows and so ends in the error below.
    while (Rows.size() < 3 && std::getline(In, Line)) {
      if (Line.find_first_not_of(" \t\r") == std::string::npos) continue;
      std::vector<double> Row;
      if (!CsvNumbers(Line, Row)) break;
      Rows.push_back(std::move(Row));
    }
    if (Rows.size() != 3 || Rows[2].size() != Rows[0].size()) {
      Error = Path + ": three lines of equal length expected (centres, absorption, scattering)";
      return false;
    }
    TSFreqArr S{};
    for (int b = 1; b <= 8; ++b) {
      double Sum = 0;
      for (const double Centre : Thirds[b - 1]) {
        const auto At = std::find(Rows[0].begin(), Rows[0].end(), Centre);
        if (At == Rows[0].end()) {
          Error = fmt::format("{}: no third octave at {} Hz", Path, Centre);
          return false;
        }
        Sum += Rows[2][static_cast<std::size_t>(At - Rows[0].begin())];
      }
      // The octave's value is the plain mean of its thirds, so 0.1, 0.2 and 0.3 give 0.2; the
      // clamp keeps measured values outside 0 to 1 from reaching the calculation.
      S[b] = static_cast<float>(std::clamp(Sum / 3, 0.0, 1.0));
    }
    Values.push_back(S);
  }
  return true;
}

// Turns the calculation's frequency rule round by bisection: finds the mid-frequency value for
// which the rule gives this band the wanted scattering.
float MidScatteringForBand(int Band, double Target) {
  auto Value = [Band](double s) {
    TFreqArr V{};
    BandScatteringCoefficients(Band, Band, V, static_cast<float>(s));
    return V[Band];
  };
  // A target that the rule cannot reach in this band gets the largest input, so the result then
  // stays below it.
  if (Value(1.0) < Target) return 1.0f;
  // The rule rises with s (flat in places): the smallest s that reaches Target.
  double Low = 0, High = 1;
  // High always reaches Target and Low is moved up only when it does not, so High is returned. If
  // the rule simply halved s, a target of 0.3 would try 0.5 (too low), then 0.75 (enough), and
  // close in on 0.6. Fifty halvings are finer than a float can show.
  for (int i = 0; i < 50; ++i) {
    const double Mid = (Low + High) / 2;
    (Value(Mid) >= Target ? High : Low) = Mid;
  }
  return static_cast<float>(High);
}

bool RunAccuracyWithBandScattering(const std::string& SceneFolder, const TAccuracyOptions& Options,
                                   TAccuracyResult& Result, std::string& Error) {
  Result = {};
  std::vector<TSFreqArr> Bands;
  if (!ReadBandScattering(SceneFolder, Bands, Error)) return false;
  for (std::size_t b = 1; b < 8; ++b) {
    const int Band = static_cast<int>(b) + 1;  // octave band 125 .. 8000 Hz
    // Each run works on a copy of the options; scattering values passed in by the caller are
    // replaced by those fitted to this band.
    TAccuracyOptions One = Options;
    One.MaterialScattering.clear();
    for (const TSFreqArr& M : Bands)
      One.MaterialScattering.push_back(MidScatteringForBand(Band, M[Band]));
    TAccuracyResult Run;
    if (!RunAccuracy(SceneFolder, One, Run, Error)) return false;
    // The scattering was fitted to one band, so the other bands' lines of this run mean nothing
    // and are dropped.
    auto Keep = [&](const std::vector<TAccuracyLine>& From, std::vector<TAccuracyLine>& To) {
      for (const TAccuracyLine& L : From)
        if (L.BandHz == BandHz(b)) To.push_back(L);
    };
    Keep(Run.Lines, Result.Lines);
    Keep(Run.PairLines, Result.PairLines);
    // The first run supplies the names and later ones add their counts, so the traces cover seven
    // runs while RaysPerSource stays that of one.
    if (Result.Traces.empty()) {
      Result.Traces = Run.Traces;
    } else {
      for (std::size_t i = 0; i < Result.Traces.size() && i < Run.Traces.size(); ++i) {
        Result.Traces[i].Rays += Run.Traces[i].Rays;
        Result.Traces[i].Lost += Run.Traces[i].Lost;
      }
    }
    Result.RayLossAllowed = Run.RayLossAllowed;
    Result.Sources = Run.Sources;
    Result.Receivers = Run.Receivers;
    Result.DroppedFaces = Run.DroppedFaces;
    Result.RaysPerSource = Run.RaysPerSource;
    Result.TraceSeconds += Run.TraceSeconds;
    Result.ResponseSeconds += Run.ResponseSeconds;
  }
  // The order of a single run: parameter by band, pair by pair.
  auto Rank = [](const TAccuracyLine& L) {
    for (std::size_t c = 0; c < std::size(Compared); ++c)
      if (L.Parameter == Compared[c].Printed) return c;
    return std::size(Compared);
  };
  // The lines arrive band by band, all parameters at 125 Hz and then all at 250 Hz; sorting puts
  // the EDT's seven bands first, then the T20's.
  std::stable_sort(Result.Lines.begin(), Result.Lines.end(), [&](const auto& A, const auto& B) {
    return std::pair(Rank(A), A.BandHz) < std::pair(Rank(B), B.BandHz);
  });
  // Pair lines are grouped by the pair's name in text order, then by parameter and band.
  std::stable_sort(
      Result.PairLines.begin(), Result.PairLines.end(), [&](const auto& A, const auto& B) {
        return std::tuple(A.Pair, Rank(A), A.BandHz) < std::tuple(B.Pair, Rank(B), B.BandHz);
      });
  return true;
}

}  // namespace telvo::accuracy
