// The accuracy of the calculation on a measured room: the simulated and measured EDT, T20, C80
// and D50 per octave band, averaged over the source-receiver pairs, and their difference in
// just-noticeable differences, one line per parameter and band:
//   <parameter> <band Hz> <simulated> <measured> <JND difference>
// The rays and the times used go to the error output, so that the table stays readable.
//
//   telvo_accuracy <room folder> [<rays per band group> [<threads>]]
// The folder is laid out as bench/bras/data/CR2: one OBJ model, scene.yaml,
// materials/fitted/*.csv and measured.json.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/accuracy/AccuracyRun.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr,
                 "Usage: telvo_accuracy <room folder> [<rays per band group> [<threads>]]\n");
    return 2;
  }
  telvo::accuracy::TAccuracyOptions Options;
  if (argc > 2) Options.RaysPerGroup = std::atoi(argv[2]);
  if (argc > 3) Options.Threads = std::atoi(argv[3]);
  if (Options.RaysPerGroup <= 0 || Options.Threads < 0) {
    std::fprintf(stderr, "telvo_accuracy: the rays must be above 0, the threads 0 or more\n");
    return 2;
  }
  telvo::accuracy::TAccuracyResult Result;
  std::string Error;
  if (!telvo::accuracy::RunAccuracy(argv[1], Options, Result, Error)) {
    std::fprintf(stderr, "telvo_accuracy: %s\n", Error.c_str());
    return 1;
  }
  for (const auto& Line : Result.Lines)
    std::printf("%s\n", telvo::accuracy::FormatAccuracyLine(Line).c_str());
  std::fprintf(stderr,
               "%d sources x %d receivers, %lld rays per source (%d per band group x 8 groups); "
               "trace %.2f s, responses %.2f s\n",
               Result.Sources, Result.Receivers, static_cast<long long>(Result.RaysPerSource),
               Options.RaysPerGroup, Result.TraceSeconds, Result.ResponseSeconds);
  return 0;
}
