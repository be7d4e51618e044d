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
//
//   telvo_accuracy --survey [--partition x|y|z=<m>] [--band <1..8>] [--hits] <room folder>
//                  [<rays> [<path in m>]]
// surveys the model instead (see SurveyRays): where rays wandering by diffuse reflection leave
// it; with a partition plane the share of them beyond it along their path; with a band the
// decay of a diffuse field; with --hits the hits per wall.

#include <chrono>
#include <cmath>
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
               "[<rays per band group> [<threads>]]\n"
               "       telvo_accuracy --survey [--partition x|y|z=<m>] [--band <1..8>] [--hits] "
               "<room folder> [<rays> [<path in m>]]\n");
  return 2;
}

int RunSurvey(const std::vector<std::string>& Arguments, bool WallHits,
              telvo::accuracy::TRaySurveyOptions Options) {
  using namespace telvo::accuracy;
  if (Arguments.size() > 1) Options.Rays = std::atoi(Arguments[1].c_str());
  if (Arguments.size() > 2) Options.PathLength = std::atof(Arguments[2].c_str());
  if (Options.Rays <= 0 || !(Options.PathLength > 0)) return Usage();
  std::vector<TSourceSurvey> Result;
  std::string Error;
  if (!SurveyRays(Arguments[0], Options, Result, Error)) {
    std::fprintf(stderr, "telvo_accuracy: %s\n", Error.c_str());
    return 1;
  }
  for (const TSourceSurvey& S : Result) {
    std::printf("%s: %lld of %lld rays left the model within %.0f m\n", S.Name.c_str(),
                static_cast<long long>(S.Lost), static_cast<long long>(S.Rays), Options.PathLength);
    for (const TLostPlace& P : S.Places)
      std::printf("  %6lld from wall %4d at (%7.3f %7.3f %7.3f), normal (%6.3f %6.3f %6.3f)\n",
                  static_cast<long long>(P.Rays), P.Wall, P.Centre.x, P.Centre.y, P.Centre.z,
                  P.Normal.x, P.Normal.y, P.Normal.z);
    if (WallHits) {
      std::printf("  %5s %4s %8s %9s\n", "wall", "row", "area m2", "hits");
      for (std::size_t w = 0; w < S.Walls.size(); ++w)
        std::printf("  %5zu %4d %8.3f %9lld\n", w, S.Walls[w].MaterialRow, S.Walls[w].Area,
                    static_cast<long long>(S.Walls[w].Hits));
    }
    if (Options.Band > 0) {
      // The slope of the summed energy between 5 and 25 dB down, by least squares.
      double n = 0, Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
      for (std::size_t k = 0; k < S.Energy.size(); ++k) {
        const double Level = 10 * std::log10(S.Energy[k] / static_cast<double>(S.Rays));
        if (Level > -5 || Level < -25) continue;
        const double L = static_cast<double>(k + 1) * Options.Step;
        n += 1, Sx += L, Sy += Level, Sxx += L * L, Sxy += L * Level;
      }
      const double Slope = (n * Sxy - Sx * Sy) / (n * Sxx - Sx * Sx);  // dB per m
      std::printf("  diffuse decay in band %d: %.2f dB per 100 m, T = %.3f s at 343 m/s\n",
                  Options.Band, -100 * Slope, -60 / (Slope * 343));
    }
    if (Options.Axis < 0) continue;
    std::printf("  %8s %9s %9s %8s\n", "path m", "in model", "beyond", "share");
    for (std::size_t k = 0; k < S.Remaining.size(); ++k)
      std::printf("  %8.0f %9lld %9lld %8.5f\n", static_cast<double>(k + 1) * Options.Step,
                  static_cast<long long>(S.Remaining[k]), static_cast<long long>(S.Beyond[k]),
                  S.Remaining[k] > 0
                      ? static_cast<double>(S.Beyond[k]) / static_cast<double>(S.Remaining[k])
                      : 0.0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace telvo::accuracy;
  TAccuracyOptions Options;
  bool PairByPair = false, SurveyOnly = false, WallHits = false;
  bool BandScattering = false;
  TRaySurveyOptions SurveyOptions;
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
    } else if (A == "--survey") {
      SurveyOnly = true;
    } else if (A == "--hits") {
      WallHits = true;
    } else if (A == "--band" && i + 1 < argc) {
      SurveyOptions.Band = std::atoi(argv[++i]);
      if (SurveyOptions.Band < 1 || SurveyOptions.Band > 8) return Usage();
    } else if (A == "--partition" && i + 1 < argc) {
      const std::string P = argv[++i];
      char* End = nullptr;
      if (P.size() < 3 || P[1] != '=' || P[0] < 'x' || P[0] > 'z') return Usage();
      SurveyOptions.Axis = P[0] - 'x';
      SurveyOptions.Plane = std::strtod(P.c_str() + 2, &End);
      if (*End != '\0') return Usage();
    } else if (A.starts_with("--")) {
      return Usage();
    } else {
      Arguments.push_back(A);
    }
  }
  if (Arguments.empty() || Arguments.size() > 3) return Usage();
  if (SurveyOnly) return RunSurvey(Arguments, WallHits, SurveyOptions);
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
    for (const auto& Line : Result.PairLines) std::printf("%s\n", FormatAccuracyLine(Line).c_str());
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::fprintf(stderr,
               "%d sources x %d receivers, %lld rays per source (%d per band group); %d "
               "degenerate faces left out; lost-ray limit %g %%\n",
               Result.Sources, Result.Receivers, static_cast<long long>(Result.RaysPerSource),
               Options.RaysPerGroup, Result.DroppedFaces, Result.RayLossAllowed);
  for (const TSourceTrace& T : Result.Traces)
    std::fprintf(
        stderr, "  %s: %lld of %lld rays lost (%.2f %%)\n", T.Name.c_str(),
        static_cast<long long>(T.Lost), static_cast<long long>(T.Rays),
        T.Rays > 0 ? 100.0 * static_cast<double>(T.Lost) / static_cast<double>(T.Rays) : 0.0);
  std::fprintf(stderr, "trace %.2f s, responses %.2f s, whole run %.2f s\n", Result.TraceSeconds,
               Result.ResponseSeconds, Seconds);
  return 0;
}
