// The OpenGL walk-through on a generated room of 5,000 surfaces (a sphere of 50 x 100
// quadrilaterals, radius 20 m, all of one material): the time to compile the scene list, and the
// frames per second while the camera turns at the room centre, the view 1000 x 700 pixels, each
// frame drawn and read back.
//
// Run: xvfb-run -a -s "-screen 0 1280x1024x24" telvo_walkthrough_bench [frames]

#include <GL/gl.h>

#include <QApplication>
#include <QOpenGLWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/ui/SphereRoom.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "views/ui/RenderForm3D.h"

using namespace telvo;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication App(argc, argv);
  const int Frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  TRoomModel Model;
  bench::MakeSphereRoom(Model, 50, 100, 20);
  RoomData->AllWallsHaveMaterials = true;
  RoomData->MaterialRowCount = 1;
  MaterialAbsorption.assign(1, TSFreqArr{});
  for (int b = 1; b <= 8; ++b) MaterialAbsorption[0][b] = 0.05f * static_cast<float>(b);
  WallMaterials.assign(WallCornerNumbers.size(), 1);
  for (std::size_t w = 0; w < WallCornerNumbers.size(); ++w) {
    TNormArr N;
    std::vector<TPt3D> P;
    for (int32_t c : WallCornerNumbers[w]) P.emplace_back(Corners[c].x, Corners[c].y, Corners[c].z);
    P.push_back(P.front());
    if (PolygonPlane(P, N)) WallNorms[w] = N;
  }

  auto* W = new TRenderForm3D();
  if (!W->ContextOk()) return 1;
  W->resize(1000, 700 + (W->height() - W->GLView()->height()));
  W->show();
  if (!QTest::qWaitForWindowExposed(W)) return 1;
  W->GLView()->resize(1000, 700);
  QApplication::processEvents();
  auto* GL = static_cast<QOpenGLWidget*>(W->GLView());

  GL->makeCurrent();
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  GL->doneCurrent();
  std::vector<double> Build;
  for (int i = 0; i < 5; ++i) Build.push_back(W->BuildSceneList());
  std::sort(Build.begin(), Build.end());

  // grabFramebuffer draws the frame itself and reads it back: a frame is never skipped, and the
  // figure includes the read-back a screen would not need.
  GL->grabFramebuffer();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < Frames; ++i) {
    W->Camera().Command(TWalkCommand::RotateLeft);
    GL->grabFramebuffer();
  }
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("room: %zu surfaces, %zu corners; view %d x %d; %d frames\n", WallCornerNumbers.size(),
              Corners.size(), GL->width(), GL->height(), Frames);
  std::printf("scene list build (s): median %.3f  max %.3f  (goal < 1)\n", Build[Build.size() / 2], Build.back());
  std::printf("frames per second while turning: %.1f  (goal >= 25)\n", Frames / Seconds);
  // A blank frame would make the figure meaningless.
  const QImage Last = GL->grabFramebuffer();
  int Lit = 0;
  for (int y = 0; y < Last.height(); y += 10)
    for (int x = 0; x < Last.width(); x += 10) Lit += (Last.pixel(x, y) & 0xFFFFFF) != 0;
  std::printf("lit samples in the last frame: %d of %d\n", Lit, (Last.width() / 10) * (Last.height() / 10));
  delete W;
  return 0;
}
