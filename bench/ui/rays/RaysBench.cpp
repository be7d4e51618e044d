// Speed of the ray investigation and the reflector coverage on a room (the measured seminar room
// by default): rays per second of a free run in the "3D Investigate Rays" window (1000 x 700,
// offscreen, redraw every 10 rays, 10,000 hits kept), of the interactive tracer alone, and the
// time of a reflector coverage of 100,000 rays at order 20 on 1 and 8 threads (every surface a
// reflector, so every ray is followed), with whether both files are the same.
//
//   telvo_rays_bench [room] [seconds of free run] [redraw interval]

#include <oneapi/tbb/task_arena.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/trace/BenchRoom.h"
#include "calc/trace/RayTracer.h"
#include "calc/trace/ReflectorCoverage.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"
#include "views/RayInvestigation.h"
#include "views/ui/ItraceForm.h"

namespace {

using namespace telvo;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

std::vector<char> FileBytes(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Counts nothing: the tracer alone.
class TNoView : public TRayTraceView {
 public:
  void NewRay(const TSPt3D&) override {}
  void AddHitPoint(const TSPt3D&) override {}
  void EndRay() override {}
  float BackStep() override { return 0; }
  float StepForward() override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  const std::string RoomArg = argc > 1 ? argv[1] : std::string(TELVO_EXAMPLES) + "/SeminarRoom.Par";
  const double RunSeconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  const int Redraw = argc > 3 ? std::atoi(argv[3]) : 10;
  const bench::TBenchRoomCopy Room(RoomArg, "telvo-raysbench");
  if (!Room.Assigned()) return 1;
  const int32_t Item = bench::TBenchRoomCopy::FirstPointSource();
  if (Item < 0) return 1;
  std::printf("Room %s, %d surfaces, source %d\n", Room.Name.c_str(), RoomData->LastWallIndex + 1,
              SourceList->GetUserNo(Item));

  // The window: a free run with the default display options.
  {
    TItraceForm W({});
    W.resize(1000 + 130, 700);
    W.show();
    W.SourceComboBox->setCurrentIndex(Item);
    W.NumberOfRaysSpin->setValue(100000000);
    W.RedrawSpin->setValue(Redraw);
    W.OkButton->click();
    W.FreeRunButton->click();
    const auto Start = Clock::now();
    while (SecondsSince(Start) < RunSeconds) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const int32_t Rays = W.Investigation()->RayNum;
    const double Seconds = SecondsSince(Start);
    W.AbortButton->click();
    QApplication::processEvents();
    std::printf("free run on screen: %d rays in %.2f s = %.0f rays/s (%d steps per tick)\n", Rays,
                Seconds, Rays / Seconds, W.StepsPerTick);
  }

  // The tracer alone, with the window's defaults.
  {
    TNoView View;
    TRayInvestigationSettings S;
    S.SourceNo = Item;
    S.Rays = 20000;
    S.MaxReflections = RoomSetup->MaxReflectionOrder;
    S.ImpulseResponseLength = RoomSetup->ImpulseResponseLength;
    S.DiffusionMethod = RoomSetup->DiffusionMethod;
    TRayInvestigation Inv(View, TTraceRoom::FromRoomModel(), S);
    const auto Start = Clock::now();
    Inv.StartRayIfIdle();
    while (Inv.RunBatch(true, 1000) != TRayInvestigation::TBatch::NoMoreRays) {}
    const double Seconds = SecondsSince(Start);
    std::printf("tracer alone: %d rays in %.2f s = %.0f rays/s\n", Inv.RayNum, Seconds,
                Inv.RayNum / Seconds);
  }

  // The coverage on 1 and 8 threads.
  std::vector<int32_t> Reflectors;
  for (int32_t w = 0; w <= RoomData->LastWallIndex; ++w) Reflectors.push_back(w);
  std::vector<char> First;
  for (const int Threads : {1, 8}) {
    tbb::task_arena Arena(Threads);
    Arena.execute([&] {
      TReflCoverageObj Obj(TTraceRoom::FromRoomModel(), Item, Reflectors, 19, 100000);
      std::atomic<bool> Cancel = false;
      const auto Start = Clock::now();
      const TReflCoverageOutcome Out = Obj.Calculate(Cancel);
      const double Seconds = SecondsSince(Start);
      const std::vector<char> Bytes = FileBytes(ReflCoverageFileName(SourceList->GetUserNo(Item)));
      if (First.empty()) First = Bytes;
      std::printf("coverage 100,000 rays, order 20, %d threads: %.3f s, %lld records, %d lost%s%s\n",
                  Threads, Seconds, static_cast<long long>(Out.Records), Out.LostRays,
                  Out.Written ? "" : (" (" + Out.Error + ")").c_str(),
                  Bytes == First ? ", same file" : ", FILE DIFFERS");
    });
  }
  return 0;
}
