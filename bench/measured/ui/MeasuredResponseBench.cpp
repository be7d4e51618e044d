// Opening and band stepping of the measured-response window: a 10 s, four-channel, 48 kHz
// first-order ambisonic response (a noisy 1.5 s decay with its direct sound) is opened (loaded,
// derived, the raw page drawn) and stepped through the broad band and the eight octave bands.
// Goals: open under 1.5 s, each band step under 0.2 s, on one core.
//
// Wall time and the process's CPU time are both printed: on a busy machine the CPU time tells
// the work apart from the waiting.
//
// Run: QT_QPA_PLATFORM=offscreen taskset -c 2 build/bench/measured/ui/telvo_measured_bench [seconds]
//        [--dump FILE | --compare FILE]
// --dump writes every band's curves and the derived parameters to FILE; --compare reads such a
// file from another build and prints how far this build's results lie from it (a change to the
// band filter must not move them visibly).

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/MemoryReuse.h"
#include "jobs/WaveMatrix.h"
#include "measurement/ui/ShowWaveForm.h"

namespace {

using namespace telvo;
using TResultArrays = std::map<std::string, std::vector<float>>;

// The curves of every band and the derived parameters, by name.
TResultArrays CollectResults(const TShowWaveModel& Model) {
  TResultArrays A;
  for (int Band = 0; Band <= 8; ++Band) {
    const TBandCurves C = Model.BandCurves(Band);
    const std::string B = "band " + std::to_string(Band) + " ";
    for (std::size_t c = 0; c < C.Raw.size(); ++c) {
      // Back to the values of the response: the scale of the axis may change with the peak.
      std::vector<float> Y = C.Raw[c].Y;
      for (float& V : Y) V = static_cast<float>(V * std::pow(10.0, C.Exponent));
      A[B + "raw " + C.Raw[c].Title] = std::move(Y);
    }
    A[B + "raw decay (dB)"] = C.RawDecay.Y;
    for (const TSeriesData& D : C.Decay) A[B + D.Title + " (dB)"] = D.Y;
    A[B + "T30 (s)"] = {C.T30};
    A[B + "truncation (sample)"] = {static_cast<float>(C.Truncation)};
    A[B + "noise level (dB)"] = {C.NoiseLevel};
  }
  const TMeasuredResults& R = Model.Results;
  for (std::size_t k = 0; k < R.ParserResults.FreqParameterResult.size(); ++k) {
    const TSFreqArr& V = R.ParserResults.FreqParameterResult[k];
    A["parameter row " + std::to_string(k)] = std::vector<float>(V.begin(), V.end());
  }
  A["parameters T30 (s)"] = std::vector<float>(R.FT30.begin(), R.FT30.end());
  A["parameters SPL (dB)"] = std::vector<float>(R.FSPL.begin(), R.FSPL.end());
  for (std::size_t b = 0; b < R.DecayCurves.size(); ++b)
    A["parameters decay curve " + std::to_string(b + 1) + " (dB)"] = R.DecayCurves[b];
  return A;
}

void WriteResults(const TResultArrays& A, const std::string& File) {
  std::ofstream Out(File, std::ios::binary);
  for (const auto& [Name, Y] : A) {
    const std::uint64_t L = Name.size(), N = Y.size();
    Out.write(reinterpret_cast<const char*>(&L), sizeof L);
    Out.write(Name.data(), static_cast<std::streamsize>(L));
    Out.write(reinterpret_cast<const char*>(&N), sizeof N);
    Out.write(reinterpret_cast<const char*>(Y.data()),
              static_cast<std::streamsize>(N * sizeof(float)));
  }
}

TResultArrays ReadResults(const std::string& File) {
  TResultArrays A;
  std::ifstream In(File, std::ios::binary);
  std::uint64_t L = 0, N = 0;
  while (In.read(reinterpret_cast<char*>(&L), sizeof L)) {
    std::string Name(L, ' ');
    In.read(Name.data(), static_cast<std::streamsize>(L));
    In.read(reinterpret_cast<char*>(&N), sizeof N);
    std::vector<float> Y(N);
    In.read(reinterpret_cast<char*>(Y.data()), static_cast<std::streamsize>(N * sizeof(float)));
    A[Name] = std::move(Y);
  }
  return A;
}

// Per kind of array, the worst over the bands: curves in dB by the largest difference in dB;
// signals by the largest difference below their peak, in dB; single values and parameters by the
// largest relative difference.
void CompareResults(const TResultArrays& Old, const TResultArrays& New) {
  struct TWorst {
    double Value = 0;
    std::string Where;
    int Unlike = 0;  // values finite in one result only
  };
  std::map<std::string, TWorst> Kinds;
  for (const auto& [Name, Y] : New) {
    // "band 3 raw W" is of the kind "raw W".
    std::string Kind = Name;
    if (Name.rfind("band ", 0) == 0) Kind = Name.substr(Name.find(' ', 5) + 1);
    TWorst& W = Kinds[Kind];
    const auto It = Old.find(Name);
    if (It == Old.end() || It->second.size() != Y.size()) {
      W.Value = INFINITY;
      W.Where = Name + " missing or of another length";
      continue;
    }
    const std::vector<float>& X = It->second;
    const bool Signal = Kind.rfind("raw ", 0) == 0 && Kind.find("(dB)") == std::string::npos;
    double Largest = 0, Peak = 0, Relative = 0;
    for (std::size_t i = 0; i < Y.size(); ++i) {
      if (std::isfinite(X[i]) != std::isfinite(Y[i])) ++W.Unlike;
      if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) continue;
      const double D = std::fabs(static_cast<double>(Y[i]) - X[i]);
      Largest = std::max(Largest, D);
      Peak = std::max(Peak, std::fabs(static_cast<double>(X[i])));
      if (X[i] != 0) Relative = std::max(Relative, D / std::fabs(static_cast<double>(X[i])));
    }
    const double Value = Kind.find("(dB)") != std::string::npos ? Largest
                         : Signal ? (Peak > 0 ? Largest / Peak : 0)
                                  : Relative;
    if (Value > W.Value || W.Where.empty()) W = {Value, Name, W.Unlike};
  }
  for (const auto& [Kind, W] : Kinds) {
    std::printf("  %-34s ", Kind.c_str());
    if (Kind.find("(dB)") != std::string::npos)
      std::printf("largest difference %.3g dB", W.Value);
    else if (Kind.rfind("raw ", 0) == 0)
      std::printf(W.Value > 0 ? "largest difference %.0f dB below the peak" : "no difference",
                  W.Value > 0 ? -20 * std::log10(W.Value) : 0.0);
    else
      std::printf("largest relative difference %.3g", W.Value);
    std::printf(W.Value > 0 ? "  (%s)" : "", W.Where.c_str());
    std::printf(W.Unlike > 0 ? "  %d values defined in one result only\n" : "\n", W.Unlike);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace telvo;
  using Clock = std::chrono::steady_clock;
  platform::KeepFreedMemoryForReuse();  // as the program does at start
  QApplication App(argc, argv);
  const double Seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const bool Dump = argc > 3 && std::strcmp(argv[2], "--dump") == 0;
  const bool Compare = argc > 3 && std::strcmp(argv[2], "--compare") == 0;
  constexpr int Rate = 48000;
  const auto N = static_cast<Eigen::Index>(Seconds * Rate);
  TRealMatrix M(4, N);
  std::mt19937 Gen(1);
  std::normal_distribution<double> G(0, 1);
  const Eigen::Index Onset = Rate / 10;
  for (Eigen::Index c = 0; c < 4; ++c)
    for (Eigen::Index i = 0; i < N; ++i) {
      const double t = static_cast<double>(i - Onset) / Rate;
      double S = i < Onset ? 0 : std::pow(10.0, -3 * t / 1.5) * G(Gen) * 0.1;
      if (i == Onset) S += c == 0 ? 1.0 : 0.5;
      M(c, i) = S + 1e-4 * G(Gen);
    }
  const std::filesystem::path Folder = std::filesystem::temp_directory_path() / "telvo-measured-bench";
  std::filesystem::create_directories(Folder);
  const std::string File = (Folder / "bformat.wav").string();
  WriteMatrixToWaveFile(File, M, false, Rate);

  TShowWaveForm W;
  W.resize(1000, 680);
  W.show();
  QApplication::processEvents();
  auto Cpu = [] { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; };
  const auto T0 = Clock::now();
  const double C0 = Cpu();
  int Channels = 0;
  W.LoadFile(File, "", GateNone, 0, 0, true, Channels, false);
  W.grab();  // the raw page drawn
  const double Open = std::chrono::duration<double>(Clock::now() - T0).count();
  std::printf("open (load, derive, raw page drawn): %.3f s (cpu %.3f s)  [goal < 1.5 s]  %d channels, %.1f s\n",
              Open, Cpu() - C0, Channels, Seconds);
  double Worst = 0, Sum = 0, CpuSum = 0;
  for (int k = 1; k <= 9; ++k) {
    const auto S = Clock::now();
    const double CS = Cpu();
    W.Trigger(QStringLiteral("Next frequency band"));
    W.grab();
    const double Step = std::chrono::duration<double>(Clock::now() - S).count();
    const double CpuStep = Cpu() - CS;
    std::printf("  step to band %d: %.3f s (cpu %.3f s)\n", W.Model.FrequencyBand, Step, CpuStep);
    CpuSum += CpuStep;
    Worst = std::max(Worst, Step);
    Sum += Step;
  }
  std::printf("band step: mean %.3f s (cpu %.3f s), worst %.3f s  [goal < 0.2 s]\n", Sum / 9,
              CpuSum / 9, Worst);
  if (Dump) WriteResults(CollectResults(W.Model), argv[3]);
  if (Compare) {
    std::printf("against %s:\n", argv[3]);
    CompareResults(ReadResults(argv[3]), CollectResults(W.Model));
  }
  std::filesystem::remove_all(Folder);
  return 0;
}
