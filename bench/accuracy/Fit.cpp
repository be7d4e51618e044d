// The genetic material fitting end to end on a measured room: the room folder (laid out as
// bench/bras/data/CR2) is converted, starting from its materials/initial coefficients when the
// folder has them; each job (one per loudspeaker) gets a measured-data file with every
// receiver's measured T20; every material is fitted at 125 Hz - 4 kHz with a fixed seed; and the
// mean simulated and measured T20 per band and their difference in JNDs (5 %) are printed before
// and after the fit. The output is the same for any number of threads, except the times.
//
//   telvo_fit <room folder> [--threads N] [--rays N] [--generations N] [--seed N] [--bench]
// --rays: rays per band group (8 groups); --bench also times one pass against the multi-point
// responses of the same jobs and rays (prepared, computed and written, as ResponseBench does).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/accuracy/AccuracyRun.h"
#include "bench/accuracy/MeasuredData.h"
#include "calc/run/ResponseThreads.h"
#include "optimisation/fitting/GeneticMaterialFit.h"
#include "optimisation/fitting/MultipleJobStudy.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;
namespace fs = std::filesystem;

double Since(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// A copy of the room folder whose fitted materials are its initial ones, when it has them.
bool StartingFolder(const fs::path& Folder, const fs::path& Copy, bool& Initial,
                    std::string& Error) {
  std::error_code E;
  fs::copy(Folder, Copy, fs::copy_options::recursive, E);
  if (E) {
    Error = "Cannot copy " + Folder.string() + ": " + E.message();
    return false;
  }
  // The data's attribution lies in the folder or beside it.
  const fs::path Readme = Folder / "README.md";
  fs::copy_file(fs::exists(Readme) ? Readme : Folder.parent_path() / "README.md",
                Copy / "README.md", fs::copy_options::skip_existing, E);
  if (E) {
    Error = "The room folder and its parent have no README.md: " + E.message();
    return false;
  }
  const fs::path Init = Copy / "materials" / "initial";
  Initial = fs::is_directory(Init);
  if (Initial)
    for (const auto& F : fs::directory_iterator(Init)) {
      fs::copy_file(F.path(), Copy / "materials" / "fitted" / F.path().filename(),
                    fs::copy_options::overwrite_existing, E);
      if (E) {
        Error = "Cannot copy " + F.path().string() + ": " + E.message();
        return false;
      }
    }
  return true;
}

// Each job's measured-data file: every receiver's measured T20, "-" where a band has none.
bool WriteMeasuredFiles(const accuracy::TConvertedRoom& Room, const accuracy::TMeasuredData& Data) {
  for (std::size_t s = 0; s < Room.Scene.Sources.size(); ++s) {
    std::ofstream F(RoomFileNameOfKind(TFiles::MeasuredEx, static_cast<int>(s + 1)),
                    std::ios::binary);
    for (int r = 0; r < ReceiverList->GetCount(); ++r) {
      if (static_cast<std::size_t>(r) >= Room.Scene.Listeners.size()) break;
      const auto Pair =
          Data.Pairs.find(Room.Scene.Sources[s].Name + " " + Room.Scene.Listeners[static_cast<std::size_t>(r)].Name);
      if (Pair == Data.Pairs.end()) continue;
      const auto T20 = Pair->second.find("t20");
      if (T20 == Pair->second.end()) continue;
      F << "RECEIVER " << ReceiverList->GetUserNo(r) << "\r\nT(20)";
      for (int b = 1; b <= 8; ++b) {
        const double Hz = 62.5 * (1 << (b - 1));
        double V = std::nan("");
        for (std::size_t k = 0; k < Data.BandsHz.size(); ++k)
          if (std::fabs(Data.BandsHz[k] - Hz) < 1 && k < T20->second.size()) V = T20->second[k];
        F << ' ' << (std::isfinite(V) ? fmt::format("{:.4f}", V) : std::string("-"));
      }
      F << "\r\n";
    }
    if (!F) return false;
  }
  return true;
}

// Mean simulated and measured T20 per band over the pairs that have both.
struct TBandT20 {
  double Simulated = 0, Measured = 0;
  int Pairs = 0;
};
std::vector<TBandT20> MeanT20(const TMultipleJobStudy& Study, int Row) {
  std::vector<TBandT20> Bands(9);
  const auto& Sim = Study.LastSimulated();
  const auto& Meas = Study.Measured();
  for (std::size_t k = 0; k < Sim.size() && k < Meas.size(); ++k)
    for (std::size_t r = 0; r < Sim[k].size() && r < Meas[k].size(); ++r)
      for (int b = 1; b <= 8; ++b) {
        const float s = Sim[k][r].FreqParameterResult[static_cast<std::size_t>(Row)][b];
        const float m = Meas[k][r].FreqParameterResult[static_cast<std::size_t>(Row)][b];
        if (!std::isfinite(s) || !std::isfinite(m)) continue;
        Bands[static_cast<std::size_t>(b)].Simulated += s;
        Bands[static_cast<std::size_t>(b)].Measured += m;
        ++Bands[static_cast<std::size_t>(b)].Pairs;
      }
  for (TBandT20& B : Bands)
    if (B.Pairs) {
      B.Simulated /= B.Pairs;
      B.Measured /= B.Pairs;
    }
  return Bands;
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "telvo_fit <room folder> [--threads N] [--rays N] [--generations N] [--seed N] "
                 "[--bench]\n");
    return 2;
  }
  const fs::path Folder = argv[1];
  int32_t Threads = 0, Rays = 2000, Generations = 4;
  uint32_t Seed = 1;
  bool Bench = false;
  for (int i = 2; i < argc; ++i) {
    const std::string A = argv[i];
    const auto Next = [&]() { return i + 1 < argc ? std::stol(argv[++i]) : 0L; };
    if (A == "--threads") Threads = static_cast<int32_t>(Next());
    else if (A == "--rays") Rays = static_cast<int32_t>(Next());
    else if (A == "--generations") Generations = static_cast<int32_t>(Next());
    else if (A == "--seed") Seed = static_cast<uint32_t>(Next());
    else if (A == "--bench") Bench = true;
    else {
      std::fprintf(stderr, "Unknown option %s\n", A.c_str());
      return 2;
    }
  }
  const auto Wall = std::chrono::steady_clock::now();
  std::string Error;
  accuracy::TMeasuredData Data;
  if (!accuracy::ReadMeasuredData((Folder / "measured.json").string(), Data, Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  testing::TTempFolder Work("telvo-fit");
  bool Initial = false;
  if (!StartingFolder(Folder, Work / "scene", Initial, Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  accuracy::TConvertedRoom Room;
  if (!Room.Open(Work / "scene", Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  RoomSetup->NumberOfRays = Rays;
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand8;
  RoomSetup->RayLossAllowed = 100;
  if (!WriteMeasuredFiles(Room, Data)) {
    std::fprintf(stderr, "Cannot write the measured-data files\n");
    return 1;
  }

  std::vector<int32_t> Jobs(Room.Scene.Sources.size());
  std::iota(Jobs.begin(), Jobs.end(), 1);
  TMultipleJobStudy Study({}, Threads);
  if (!Study.PrepareStudy(Jobs, Error) || !Study.TraceMissingRays(Error) ||
      !Study.PrepareResponses(Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  const int Row = Study.View().GetViewRoomAcouParameterIndex("T(20)");
  if (Row < 0) {
    std::fprintf(stderr, "The room's parameter set shows no T(20)\n");
    return 1;
  }

  TGeneticMaterialTable Table;
  if (!Table.ShowMaterials(Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  for (int b = 2; b <= 7; ++b) Table.BandTicked[static_cast<std::size_t>(b)] = true;
  TGeneticMaterialFit Fit(Table);
  Fit.Settings.Seed = Seed;
  if (!Fit.Start(MaterialAbsorption, Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  const std::vector<TSFreqArr> Start = MaterialAbsorption;
  std::vector<TBandT20> Before;
  const int32_t Passes = 1 + Generations * Fit.INITIAL_POPULATION_SIZE;
  double PassSeconds = 0;
  for (int32_t p = 0; p < Passes; ++p) {
    const std::vector<TSFreqArr> Rows = Fit.BeginPass();
    TPassResult R;
    const auto T0 = std::chrono::steady_clock::now();
    if (Study.RunPass(Rows, R, Error) != TPassStatus::psDone) {
      std::fprintf(stderr, "%s\n", Error.c_str());
      return 1;
    }
    if (p == 1) PassSeconds = Since(T0);
    if (p == 0) Before = MeanT20(Study, Row);
    Fit.PassErrorReady(R.AverageError);
    Fit.PassNormReady(R.Norm);
  }
  // The best coefficients of the ticked bands, the room's own elsewhere.
  std::vector<TSFreqArr> Best = Start;
  for (std::size_t m = 0; m < Best.size() && m < Table.Bands.size(); ++m)
    for (int b = 2; b <= 7; ++b) Best[m][b] = Table.Bands[m][b];
  TPassResult R;
  if (Study.RunPass(Best, R, Error) != TPassStatus::psDone) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  const std::vector<TBandT20> After = MeanT20(Study, Row);

  std::printf("Room %s, %s materials, %zu jobs x %d receivers\n", Room.Scene.Name.c_str(),
              Initial ? "initial" : "given", Jobs.size(), Study.Receivers());
  std::printf("%6s %9s %9s %7s %9s %7s\n", "Hz", "measured", "before", "JNDs", "after", "JNDs");
  for (int b = 2; b <= 7; ++b) {
    const TBandT20& B = Before[static_cast<std::size_t>(b)];
    const TBandT20& A = After[static_cast<std::size_t>(b)];
    if (!B.Pairs || !A.Pairs) continue;
    std::printf("%6d %9.3f %9.3f %+7.2f %9.3f %+7.2f\n", 125 << (b - 2), B.Measured, B.Simulated,
                (B.Simulated - B.Measured) / (0.05 * B.Measured), A.Simulated,
                (A.Simulated - A.Measured) / (0.05 * A.Measured));
  }
  std::printf("Coefficients 125 .. 4000 Hz, start -> fitted:\n");
  for (std::size_t m = 0; m < Table.MaterialList.size(); ++m) {
    std::string Line = fmt::format("  {:<22}", Table.MaterialList[m].Name.substr(0, 22));
    for (int b = 2; b <= 7; ++b)
      Line += fmt::format(" {:.3f}->{:.3f}", Start[m][b], Best[m][b]);
    std::printf("%s\n", Line.c_str());
  }
  std::printf("Rays %d per band group x 8, seed %u, %d generations of %d, %d passes\n", Rays, Seed,
              Generations, Fit.INITIAL_POPULATION_SIZE, Passes + 1);
  std::printf("time: %.1f s in all, one pass %.2f s\n", Since(Wall), PassSeconds);

  if (Bench) {
    // The multi-point responses of the same jobs and rays, as the program computes them.
    const auto T0 = std::chrono::steady_clock::now();
    for (const int32_t Job : Jobs) {
      TThreadedResponseRun Multi({}, Threads);
      TResponseOutcome Outcome;
      if (Multi.PrepareMultiPoint(Job, 0, Outcome)) Outcome = Multi.Run();
      if (!Outcome.Derived() || !Multi.WriteResults(Error)) {
        std::fprintf(stderr, "The responses of job %d failed: %s\n", Job, Outcome.Text.c_str());
        return 1;
      }
    }
    const double MultiSeconds = Since(T0);
    const auto T1 = std::chrono::steady_clock::now();
    if (Study.RunPass(Best, R, Error) != TPassStatus::psDone) return 1;
    const double Pass = Since(T1);
    std::printf("bench: one pass %.3f s, multi-point responses %.3f s, ratio %.2f\n", Pass,
                MultiSeconds, Pass / MultiSeconds);
  }
  Study.EraseWrittenResults();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
}
