// The 3-D billiard on the seminar room: frames per second of the ripple-tank view (one step of
// the balls and the full drawing into the back buffer, view 1000 x 700) with 5,000 and 100,000
// balls, and the step alone on 1 and 8 threads. The goal: 5,000 balls within the window's 40 ms
// tick (25 frames per second).
//
// Run: QT_QPA_PLATFORM=offscreen telvo_ripple_bench [room] [frames]

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/trace/BenchRoom.h"
#include "views/ui/RippleTankView.h"

namespace {

using namespace telvo;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point From) { return std::chrono::duration<double, std::milli>(Clock::now() - From).count(); }

TRippleTankLaunch Cloud(int32_t Source, int32_t Balls) {
  TRippleTankLaunch L;
  L.SourceItemNo = Source;
  L.NRays = Balls;
  L.WhichFront = wf3DRandom;
  L.DiffusionMethod = 1;
  return L;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  const std::string RoomArg = argc > 1 ? argv[1] : std::string(TELVO_EXAMPLES) + "/SeminarRoom";
  const int Frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  bench::TBenchRoomCopy Room(RoomArg, "telvo-ripple-bench");
  if (!Room.Assigned()) return 1;
  const int32_t Source = bench::TBenchRoomCopy::FirstPointSource();
  if (Source < 0) return 1;
  std::printf("room %s; view 1000 x 700; %d frames or steps each; 3-D random, surface scattering\n",
              Room.Name.c_str(), Frames);

  T_3DRippleTank View;
  View.resize(1000, 700);
  for (const int32_t Balls : {5000, 100000}) {
    bool Quit = false;
    View.InitializeWaveFront(Cloud(Source, Balls), &Quit);
    View.Picture();
    for (int i = 0; i < 20; ++i) View.Tank.DrawNextFront();  // the balls spread first
    const auto t0 = Clock::now();
    for (int i = 0; i < Frames; ++i) {
      View.DrawNextFront();
      View.Picture();
    }
    const double Total = Ms(t0);
    std::printf("%6d balls: step and repaint %.2f ms per frame, %.1f frames per second%s\n", Balls,
                Total / Frames, 1000.0 * Frames / Total, Balls == 5000 ? " (goal 25)" : "");
  }
  for (const int32_t Balls : {5000, 100000})
    for (const int Threads : {1, 8}) {
      bool Quit = false;
      View.Tank.InitializeWaveFront(Cloud(Source, Balls), &Quit);
      for (int i = 0; i < 20; ++i) View.Tank.DrawNextFront(Threads);
      const auto t0 = Clock::now();
      for (int i = 0; i < Frames; ++i) View.Tank.DrawNextFront(Threads);
      std::printf("%6d balls, %d thread%s: step alone %.3f ms\n", Balls, Threads, Threads > 1 ? "s" : "",
                  Ms(t0) / Frames);
    }
  return 0;
}
