// Opening the material list on a room of 5,004 surfaces: a 100 x 60 x 10 m hall whose floor and
// ceiling are tiled 50 x 50, every surface with a library material (cycling through the example
// library), on the layers "Floor", "Ceiling" and "Walls". Timed from the window's creation
// (library and assignment read, lists filled) to the first full drawing of the window and of its
// 3-D companion in the MDI area. The room is opened once beforehand (not timed).
//
// Run: QT_QPA_PLATFORM=offscreen telvo_material_list_bench [repetitions]

#include <QAbstractItemModel>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "materials/MaterialLibrary.h"
#include "materials/SurfaceMaterials.h"
#include "materials/ui/Material3DForm.h"
#include "materials/ui/MaterialForm.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

// The hall's geometry file: tiles of the floor (z = 0, facing up) and the ceiling (facing down),
// and the four walls.
void WriteHall(const std::string& FileName, int Tiles) {
  const double L = 100, W = 60, H = 10;
  std::ofstream F(FileName);
  F << "Tiled hall for the material list benchmark\n#-----\n";
  int Pt = 0;
  const auto Point = [&](double X, double Y, double Z) {
    F << "Pt " << ++Pt << " " << X << " " << Y << " " << Z << "\n";
    return Pt;
  };
  std::vector<int> FloorPt, CeilPt;
  for (int j = 0; j <= Tiles; ++j)
    for (int i = 0; i <= Tiles; ++i) FloorPt.push_back(Point(L * i / Tiles, W * j / Tiles, 0));
  for (int j = 0; j <= Tiles; ++j)
    for (int i = 0; i <= Tiles; ++i) CeilPt.push_back(Point(L * i / Tiles, W * j / Tiles, H));
  const auto At = [&](const std::vector<int>& P, int i, int j) { return P[static_cast<std::size_t>(j * (Tiles + 1) + i)]; };
  int Surf = 0;
  F << "Layer \"Floor\" Olive\n";
  for (int j = 0; j < Tiles; ++j)
    for (int i = 0; i < Tiles; ++i)
      F << "Surf " << ++Surf << " Floor tile " << i << "," << j << "\n"
        << At(FloorPt, i, j) << " " << At(FloorPt, i + 1, j) << " " << At(FloorPt, i + 1, j + 1) << " "
        << At(FloorPt, i, j + 1) << "\n";
  F << "Layer \"Ceiling\" Gray\n";
  for (int j = 0; j < Tiles; ++j)
    for (int i = 0; i < Tiles; ++i)
      F << "Surf " << ++Surf << " Ceiling tile " << i << "," << j << "\n"
        << At(CeilPt, i, j) << " " << At(CeilPt, i, j + 1) << " " << At(CeilPt, i + 1, j + 1) << " "
        << At(CeilPt, i + 1, j) << "\n";
  const int c1 = At(FloorPt, 0, 0), c2 = At(FloorPt, Tiles, 0), c3 = At(FloorPt, Tiles, Tiles),
            c4 = At(FloorPt, 0, Tiles), c5 = At(CeilPt, 0, 0), c6 = At(CeilPt, Tiles, 0),
            c7 = At(CeilPt, Tiles, Tiles), c8 = At(CeilPt, 0, Tiles);
  F << "Layer \"Walls\" Teal\n";
  const auto Wall = [&](const char* Name, int a, int b, int c, int d) {
    F << "Surf " << ++Surf << " " << Name << "\n" << a << " " << b << " " << c << " " << d << "\n";
  };
  Wall("Side wall south", c1, c5, c6, c2);
  Wall("Rear wall", c2, c6, c7, c3);
  Wall("Side wall north", c3, c7, c8, c4);
  Wall("Stage wall", c4, c8, c5, c1);
  F << "###\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  const int Repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  namespace fs = std::filesystem;
  telvo::testing::TTempFolder Dir("telvo-material-bench");
  fs::copy_file(fs::path(TELVO_EXAMPLES) / "Material.Li8", Dir / "Material.Li8");
  SetupStrings.MaterialDirectory = Dir.Path();
  WriteHall(Dir / "Hall.Par", 50);
  TViewList Views;
  ViewList = &Views;
  RoomBaseName = Dir / "Hall";
  TRoomAssigner Assigner;
  const auto T0 = Clock::now();
  if (!Assigner.AssignRoom(false, true)) {
    std::fprintf(stderr, "the hall could not be opened\n");
    return 1;
  }
  const int32_t Walls = RoomData->LastWallIndex + 1;
  {
    TMaterialLibStringList Lib;
    Lib.ReadLibaryFromFile(GlobalMaterialLibraryPath());
    TSurfMatDB DB;
    DB.ReadFile();
    for (int32_t w = 0; w < Walls; ++w) {
      const int Item = 3 + w % (Lib.Count() - 3);
      DB.InsertMaterial(w, Lib.GetMatFileString(Item), Lib.GetMatLibNumber(Item), Lib.GetAbsCoeffs(Item));
    }
    DB.WriteAndFinish(true);
  }
  std::printf("room of %d surfaces opened in %.0f ms (not counted)\n", Walls, Ms(Clock::now() - T0));

  QMainWindow Main;
  auto* Area = new QMdiArea;
  Main.setCentralWidget(Area);
  Main.resize(1400, 900);
  Main.show();
  QApplication::processEvents();
  std::vector<double> Open, Shown;
  for (int r = 0; r < Repetitions; ++r) {
    const auto A = Clock::now();
    TMaterialForm* Form = OpenMaterialWindow(Area);
    const auto B = Clock::now();
    if (Form == nullptr) return 1;
    // The first full drawing of both windows.
    (void)Main.grab();
    const auto C = Clock::now();
    Open.push_back(Ms(B - A));
    Shown.push_back(Ms(C - A));
    std::printf("run %d: window created %.0f ms, both windows drawn %.0f ms (%d rows)\n", r + 1, Ms(B - A),
                Ms(C - A), Form->SurfaceGrid()->model()->rowCount());
    Area->closeAllSubWindows();
    QApplication::processEvents();
  }
  std::sort(Open.begin(), Open.end());
  std::sort(Shown.begin(), Shown.end());
  std::printf("median: created %.0f ms, drawn %.0f ms; best drawn %.0f ms (goal under 1000 ms)\n",
              Open[Open.size() / 2], Shown[Shown.size() / 2], Shown.front());
  Assigner.DeAssignRoom();
  return 0;
}
