// Frame time of the room view during a mouse rotation: a generated room of 5,000 surfaces (a
// sphere of 50 x 100 quadrilaterals, radius 20 m), the view 1000 x 700 pixels, one frame per
// mouse move: the view operation and the full drawing into the back buffer.
//
// Run: QT_QPA_PLATFORM=offscreen telvo_view_bench [frames]

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/ui/SphereRoom.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "views/ui/View3DWidget.h"

using namespace telvo;
using telvo::bench::MakeSphereRoom;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  const int Frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  TRoomModel Model;
  MakeSphereRoom(Model, 50, 100, 20);
  TViewList Views;
  ViewList = &Views;
  Views.Init(true);
  T_3D View;
  View.resize(1000, 700);
  View.SetXYZ(true);
  View.Picture();  // the first drawing
  View.StartDrag(500, 350, ssLeft);
  std::vector<double> Ms;
  for (int i = 1; i <= Frames; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    View.DragTo(500 + 3 * i, 350 + (i % 40), ssLeft, 1920, 1080);
    View.Repaint();
    View.Picture();
    Ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(Ms.begin(), Ms.end());
  double Sum = 0;
  for (const double m : Ms) Sum += m;
  std::printf("room: %zu surfaces, %zu corners; view 1000 x 700; %d frames\n",
              WallCornerNumbers.size(), Corners.size(), Frames);
  std::printf("frame time (ms): mean %.2f  median %.2f  95%% %.2f  max %.2f  (goal < 30)\n",
              Sum / Frames, Ms[Ms.size() / 2], Ms[Ms.size() * 95 / 100], Ms.back());
  ViewList = nullptr;
  return 0;
}
