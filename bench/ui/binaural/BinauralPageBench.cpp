// Filling and painting the binaural page of the point-response window: a 2 s response at
// 44.1 kHz (2 x 88,200 points) read from the job's wave file into both charts, each series
// filled in one call, and both charts painted offscreen; against the same two charts filled
// point by point. Filling point by point grows with the square of the points (every point
// re-lays the series out), so that comparison takes a tenth of the points, once: already slower.
// The page's best of a few runs is reported with its processor time (a busy machine stretches
// the wall time, not that); the program fails when the page takes 1 s or more of either.
//
// Run: QT_QPA_PLATFORM=offscreen telvo_binaural_page_bench [runs]

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "jobs/WaveMatrix.h"
#include "jobs/ui/PointResponseWindow.h"
#include "setup/FileKinds.h"

namespace {

using namespace telvo;
using Clock = std::chrono::steady_clock;

constexpr int Frames = 88200;

double Seconds(Clock::time_point From) { return std::chrono::duration<double>(Clock::now() - From).count(); }
// The processor time of the program, which a busy machine does not stretch.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
double LastCpu = 0;

// The page as the window fills it: the wave file read, both series replaced, both charts drawn.
double WindowPage() {
  auto W = std::make_unique<TPointRespForm>();
  W->setAttribute(Qt::WA_DeleteOnClose, false);
  W->resize(1300, 700);
  W->LoadPointResponseData(1);
  W->show();
  QApplication::processEvents();
  const Clock::time_point Start = Clock::now();
  const double Cpu = CpuSeconds();
  W->SetPage(TPointRespForm::pgBRIR);
  (void)W->PageControl1->currentWidget()->grab();
  const double T = Seconds(Start);
  LastCpu = CpuSeconds() - Cpu;
  if (static_cast<QLineSeries*>(W->BRIR_L_Chart->chart()->series().at(0))->count() != Frames) std::exit(2);
  return T;
}

// Two charts of the same size filled point by point, then drawn.
double PointByPoint(const std::vector<QPointF>& Left, const std::vector<QPointF>& Right) {
  QWidget Page;
  Page.resize(1300, 640);
  auto* L = new QVBoxLayout(&Page);
  QLineSeries* S[2];
  for (int c = 0; c < 2; ++c) {
    auto* V = new QChartView(new QChart(), &Page);
    L->addWidget(V);
    S[c] = new QLineSeries();
    V->chart()->addSeries(S[c]);
    V->chart()->createDefaultAxes();
  }
  Page.show();
  QApplication::processEvents();
  const Clock::time_point Start = Clock::now();
  const double Cpu = CpuSeconds();
  for (size_t n = 0; n < Left.size() / 10; ++n) {
    S[0]->append(Left[n]);
    S[1]->append(Right[n]);
  }
  (void)Page.grab();
  LastCpu = CpuSeconds() - Cpu;
  return Seconds(Start);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "telvo-binaural-bench";
  std::filesystem::create_directories(Dir);
  RoomBaseName = (Dir / "Room").string();
  TRealMatrix Ears(2, Frames);
  std::vector<QPointF> Left, Right;
  for (Eigen::Index n = 0; n < Frames; ++n) {
    Ears(0, n) = std::exp(-static_cast<double>(n) / 8000) * std::sin(static_cast<double>(n) * 0.05);
    Ears(1, n) = -0.5 * Ears(0, n);
    Left.emplace_back(n / 44100.0, 100 * Ears(0, n));
    Right.emplace_back(n / 44100.0, 100 * Ears(1, n));
  }
  WriteWaveResponse(RoomFileNameOfKind(TFiles::WavBRIR, 1), Ears, 1, 44100, 0, wav16bitPCM);
  double Best = 1e9, BestCpu = 1e9;
  for (int r = 0; r < Runs; ++r) {
    const double T = WindowPage();
    if (T < Best) Best = T, BestCpu = LastCpu;
  }
  std::printf("binaural page, 2 x %d points: read, filled in one call and painted %.3f s (processor %.3f s, "
              "best of %d)\n",
              Frames, Best, BestCpu, Runs);
  std::fflush(stdout);
  const double Points = PointByPoint(Left, Right);
  std::printf("the same charts, 2 x %d points filled point by point and painted: %.3f s (processor %.3f s)\n",
              Frames / 10, Points, LastCpu);
  std::filesystem::remove_all(Dir);
  return std::min(Best, BestCpu) < 1.0 ? 0 : 1;
}
