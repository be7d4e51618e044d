// From the end of a sweep measurement to its response window: four channels recorded during a
// 20 s sweep with 3 s of response after it (23 s at 48 kHz) are deconvolved, checked, cut, saved
// and opened in the measured-response window, as the sweep window does when its output stops.
// Goal: under 2 s on 8 cores.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/capture/ui/telvo_sweep_capture_bench

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

#include "auralisation/FftConvolution.h"
#include "auralisation/HeadphoneInverseFilter.h"
#include "measurement/ImpulseCapture.h"
#include "measurement/SweepSignal.h"
#include "measurement/ui/ShowWaveForm.h"

int main(int argc, char** argv) {
  using namespace telvo;
  using Clock = std::chrono::steady_clock;
  QApplication App(argc, argv);
  constexpr double Rate = 48000;
  TTveSignalSweep Sweep;
  Sweep.SetSampleRate(Rate);
  Sweep.SetSweepLengthInMS(20000);
  Sweep.SetPostSilenceLengthInMS(3000);
  Sweep.SetStartFrequency(63);
  Sweep.SetStopFrequency(8000);
  Sweep.CreateSweep();

  // What four microphones of a room with a 1.2 s decay recorded.
  std::mt19937 Gen(1);
  std::normal_distribution<double> G(0, 1);
  std::vector<std::vector<double>> Recordings;
  const auto Length = Sweep.Sequence().size() + static_cast<std::size_t>(3 * Rate);
  for (int c = 0; c < 4; ++c) {
    std::vector<double> H(static_cast<std::size_t>(1.5 * Rate));
    for (std::size_t i = 0; i < H.size(); ++i)
      H[i] = 0.02 * std::pow(10.0, -3 * static_cast<double>(i) / Rate / 1.2) * G(Gen);
    H[0] = c == 0 ? 0.5 : 0.3;
    // The input starts one block before the sweep leaves, as in the sweep window.
    std::vector<double> R(1024, 0.0);
    const std::vector<double> Y = FftConvolve(Sweep.Sequence(), H);
    R.insert(R.end(), Y.begin(), Y.end());
    R.resize(Length);
    for (double& V : R) V += 1e-4 * G(Gen);
    Recordings.push_back(std::move(R));
  }

  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / "telvo-sweep-capture-bench";
  std::filesystem::create_directories(Folder);
  TCaptureSettings S;
  S.InputTypeName = "4 Channels: Ambisonics FuMa";
  S.CalibrationFile = (Folder / "none.Calibration").string();
  TShowWaveForm* Shown = nullptr;
  SetMeasuredResponseOpener([&](const std::string& File, const std::string& Parameters) {
    Shown = OpenMeasuredResponseWindow(File, Parameters);
  });
  const auto T0 = Clock::now();
  const std::clock_t C0 = std::clock();
  const TCaptureOutcome Outcome = CaptureAndSaveImpulseResponses(
      Recordings, Sweep, S, [&](const std::string&, const std::string&, const std::string&) {
        return (Folder / "captured.wav").string();
      });
  const auto T1 = Clock::now();
  std::printf("capture: %.3f s%s\n", std::chrono::duration<double>(T1 - T0).count(),
              Outcome.Message.empty() ? "" : (" - " + Outcome.Message + Outcome.Error).c_str());
  std::fflush(stdout);
  if (Outcome.SavedFiles.empty()) return 1;
  while (Shown == nullptr || !Shown->isVisible()) App.processEvents();
  App.processEvents();
  const auto T2 = Clock::now();
  const double Cpu = static_cast<double>(std::clock() - C0) / CLOCKS_PER_SEC;
  std::printf("capture and save: %.3f s; window shown: %.3f s (process CPU %.3f s)%s\n",
              std::chrono::duration<double>(T1 - T0).count(),
              std::chrono::duration<double>(T2 - T0).count(), Cpu,
              Outcome.Message.empty() ? "" : (" - " + Outcome.Message).c_str());
  std::filesystem::remove_all(Folder);
  return Outcome.SavedFiles.size() == 1 ? 0 : 1;
}
