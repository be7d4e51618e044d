// The accuracy of the calculation on a measured room: the simulated and measured EDT, T20, C80
// and D50 per octave band, averaged over the source-receiver pairs (and with --pairs pair by
// pair), with their difference and the difference in just-noticeable differences. The rays,
// the lost rays and the times go to the error output, so that the table stays readable.
//
//   telvo_accuracy [--pairs] [--lost-rays <percent>] [--band-scattering] [--scatter-bands <n>]
//                  <room folder> [<rays per band group> [<threads>]]
// The folder is laid out as bench/bras/data/CR2: one OBJ model, scene.yaml,
// materials/fitted/*.csv and measured.json. --lost-rays sets the share of lost rays above which
// a source's trace is cancelled (the room set-up's 10 % without it). --band-scattering gives
// every band the scattering of the material files' own band (one run per band, see
// RunAccuracyWithBandScattering) instead of the converted mid-frequency value spread by the
// calculation's frequency rule. --scatter-bands sets the late rays' scatter band groups (1, 2,
// 4 or 8; 8 without it).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/accuracy/AccuracyRun.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "Usage: telvo_accuracy [--pairs] [--lost-rays <percent>] [--band-scattering] "
               "[--scatter-bands <1|2|4|8>] <room folder> "
               "[<rays per band group> [<threads>]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace telvo::accuracy;
  TAccuracyOptions Options;
  bool PairByPair = false;
  bool BandScattering = false;
  std::vector<std::string> Arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string A = argv[i];
    if (A == "--pairs") {
      PairByPair = true;
    } else if (A == "--band-scattering") {
      BandScattering = true;
    } else if (A == "--scatter-bands" && i + 1 < argc) {
      const std::string N = argv[++i];
      if (N == "1") {
        Options.BandGroups = telvo::TScatterBandOption::nsBand1;
      } else if (N == "2") {
        Options.BandGroups = telvo::TScatterBandOption::nsBand2;
      } else if (N == "4") {
        Options.BandGroups = telvo::TScatterBandOption::nsBand4;
      } else if (N == "8") {
        Options.BandGroups = telvo::TScatterBandOption::nsBand8;
      } else {
        std::fprintf(stderr, "telvo_accuracy: --scatter-bands takes 1, 2, 4 or 8\n");
        return 2;
      }
    } else if (A == "--lost-rays" && i + 1 < argc) {
      char* End = nullptr;
      Options.RayLossAllowed = std::strtof(argv[++i], &End);
      if (*End != '\0' || !(Options.RayLossAllowed >= 0 && Options.RayLossAllowed <= 100)) {
        std::fprintf(stderr, "telvo_accuracy: --lost-rays takes a percentage 0..100\n");
        return 2;
      }
    } else if (A.starts_with("--")) {
      return Usage();
    } else {
      Arguments.push_back(A);
    }
  }
  if (Arguments.empty() || Arguments.size() > 3) return Usage();
  if (Arguments.size() > 1) Options.RaysPerGroup = std::atoi(Arguments[1].c_str());
  if (Arguments.size() > 2) Options.Threads = std::atoi(Arguments[2].c_str());
  if (Options.RaysPerGroup <= 0 || Options.Threads < 0) {
    std::fprintf(stderr, "telvo_accuracy: the rays must be above 0, the threads 0 or more\n");
    return 2;
  }
  const auto Start = std::chrono::steady_clock::now();
  TAccuracyResult Result;
  std::string Error;
  if (!(BandScattering ? RunAccuracyWithBandScattering(Arguments[0], Options, Result, Error)
                       : RunAccuracy(Arguments[0], Options, Result, Error))) {
    std::fprintf(stderr, "telvo_accuracy: %s\n", Error.c_str());
    return 1;
  }
  std::printf("%s\n", AccuracyTableHead().c_str());
  for (const auto& Line : Result.Lines) std::printf("%s\n", FormatAccuracyLine(Line).c_str());
  if (PairByPair)
    for (const auto& Line : Result.PairLines)
      std::printf("%s\n", FormatAccuracyLine(Line).c_str());
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::fprintf(stderr,
               "%d sources x %d receivers, %lld rays per source (%d per band group); %d "
               "degenerate faces left out; lost-ray limit %.0f %%\n",
               Result.Sources, Result.Receivers, static_cast<long long>(Result.RaysPerSource),
               Options.RaysPerGroup, Result.DroppedFaces, Result.RayLossAllowed);
  for (const TSourceTrace& T : Result.Traces)
    std::fprintf(stderr, "  %s: %lld of %lld rays lost (%.2f %%)\n", T.Name.c_str(),
                 static_cast<long long>(T.Lost), static_cast<long long>(T.Rays),
                 T.Rays > 0 ? 100.0 * static_cast<double>(T.Lost) / static_cast<double>(T.Rays)
                            : 0.0);
  std::fprintf(stderr, "trace %.2f s, responses %.2f s, whole run %.2f s\n", Result.TraceSeconds,
               Result.ResponseSeconds, Seconds);
  return 0;
}
