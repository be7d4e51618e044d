// Imports a generated binary STL of a 20 x 15 x 8 m box room whose walls, floor and ceiling are
// cut into about 100,000 triangles, with gluing, and prints how long the import took beside
// Assimp's own load time of the file. The goal is under 3 s on one thread, ending in six
// surfaces.

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cadreader/ReadDxf.h"
#include "cadreader/tests/MeshFixture.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TMeshTri;

namespace {

// The rectangle Origin + [0, 1] U + [0, 1] V cut into Nu x Nv cells of two triangles, facing
// along U x V.
void Grid(std::vector<TMeshTri>& T, TDxfPt3D O, TDxfPt3D U, TDxfPt3D V, int Nu, int Nv) {
  auto P = [&](int I, int J) {
    const double A = double(I) / Nu, B = double(J) / Nv;
    return TDxfPt3D{O.x + A * U.x + B * V.x, O.y + A * U.y + B * V.y, O.z + A * U.z + B * V.z};
  };
  for (int I = 0; I < Nu; ++I)
    for (int J = 0; J < Nv; ++J) {
      T.push_back({{P(I, J), P(I + 1, J), P(I + 1, J + 1)}, "room"});
      T.push_back({{P(I, J), P(I + 1, J + 1), P(I, J + 1)}, "room"});
    }
}

double Since(std::chrono::steady_clock::time_point T) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - T).count();
}

}  // namespace

int main() {
  constexpr double X = 20, Y = 15, Z = 8;
  constexpr int Nx = 131, Ny = 99, Nz = 53;
  std::vector<TMeshTri> T;
  Grid(T, {0, 0, 0}, {0, Y, 0}, {X, 0, 0}, Ny, Nx);  // floor, facing down
  Grid(T, {0, 0, Z}, {X, 0, 0}, {0, Y, 0}, Nx, Ny);  // ceiling
  Grid(T, {0, 0, 0}, {X, 0, 0}, {0, 0, Z}, Nx, Nz);
  Grid(T, {X, Y, 0}, {-X, 0, 0}, {0, 0, Z}, Nx, Nz);
  Grid(T, {X, 0, 0}, {0, Y, 0}, {0, 0, Z}, Ny, Nz);
  Grid(T, {0, Y, 0}, {0, -Y, 0}, {0, 0, Z}, Ny, Nz);

  telvo::testing::TTempFolder Dir("telvo-glue-bench");
  const std::string Stl = Dir / "Room.stl";
  telvo::testing::WriteBinaryFile(Stl, telvo::testing::BinaryStl(T));

  auto Start = std::chrono::steady_clock::now();
  {
    Assimp::Importer Importer;
    if (Importer.ReadFile(Stl, 0) == nullptr) std::printf("Assimp could not read the file\n");
  }
  const double AssimpSeconds = Since(Start);

  cadreader::TImportOptions O;
  O.DxfFileName = Stl;
  O.SurFileName = Dir / "Room.Par";
  O.AddSurfaces = true;
  uint8_t Canceled = 0;
  Start = std::chrono::steady_clock::now();
  cadreader::TImportEvents Events;
  std::string Last;
  // PLANGATE_BENCH_STEPS set: the time at which each step began.
  Events.StatusString = [&](int32_t, const std::string& Text) {
    const std::string Head = Text.substr(0, 12);
    if (Head != Last && std::getenv("PLANGATE_BENCH_STEPS"))
      std::printf("%8.3f s %s\n", Since(Start), Text.c_str());
    Last = Head;
  };
  cadreader::RunImport(O, &Canceled, Events, {});
  const double Seconds = Since(Start);
  const std::string Par = Canceled ? "" : telvo::testing::ReadTextFile(O.SurFileName);
  const size_t At = Par.find("Final number of surfaces in file:\t");
  std::printf("%zu triangles to a geometry file with gluing in %.3f s (%s surfaces); Assimp's own "
              "load %.3f s\n",
              T.size(), Seconds, At == std::string::npos ? "no" : Par.substr(At + 34, Par.find_first_of("\r\n", At + 34) - At - 34).c_str(),
              AssimpSeconds);
  return Canceled ? 1 : 0;
}
