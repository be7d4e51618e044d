// Opening and band stepping of the measured-response window: a 10 s, four-channel, 48 kHz
// first-order ambisonic response (a noisy 1.5 s decay with its direct sound) is opened (loaded,
// derived, the raw page drawn) and stepped through the broad band and the eight octave bands.
// Goals: open under 1.5 s, each band step under 0.2 s, on one core.
//
// Wall time and the process's CPU time are both printed: on a busy machine the CPU time tells
// the work apart from the waiting.
//
// Run: QT_QPA_PLATFORM=offscreen taskset -c 2 build/bench/measured/ui/telvo_measured_bench [seconds]

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>

#include "platform/MemoryReuse.h"
#include "jobs/WaveMatrix.h"
#include "measurement/ui/ShowWaveForm.h"

int main(int argc, char** argv) {
  using namespace telvo;
  using Clock = std::chrono::steady_clock;
  platform::KeepFreedMemoryForReuse();  // as the program does at start
  QApplication App(argc, argv);
  const double Seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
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
  std::filesystem::remove_all(Folder);
  return 0;
}
