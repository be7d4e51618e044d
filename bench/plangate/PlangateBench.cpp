// Imports a generated corner-and-plane file of 100,000 triangles (a 250 x 200 grid of gently
// curved ground, two triangles a cell, ten layers) and prints how long the import took. The goal
// is under 2 s on one thread.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cadreader/ReadDxf.h"
#include "core/MessageDlg.h"
#include "testsupport/TestSupport.h"

using namespace telvo;

int main() {
  constexpr int Nx = 250, Ny = 200;
  std::string Text = "%CORNERS\n";
  // Corner numbers start at 1 and run through J first, so Corner(0, 200) is 201 and Corner(1, 0)
  // is 202. The corner and plane loops must share this numbering, or the triangles would name the
  // wrong corners.
  auto Corner = [](int I, int J) { return I * (Ny + 1) + J + 1; };
  // Both bounds are inclusive, since 250 x 200 cells need 251 x 201 = 50,451 corners.
  for (int I = 0; I <= Nx; ++I)
    for (int J = 0; J <= Ny; ++J)
      Text += std::to_string(Corner(I, J)) + " " + std::to_string(I * 0.2) + " " +
              std::to_string(J * 0.2) + " " + std::to_string(0.5 * std::sin(I * 0.05) * std::cos(J * 0.07)) +
              "\n";
  Text += "%PLANES\n";
  int Surface = 0;
  for (int I = 0; I < Nx; ++I)
    for (int J = 0; J < Ny; ++J) {
      // Ny is a multiple of 10, so the layer is simply J % 10: strips along I, with both triangles
      // of a cell in one layer.
      const std::string Layer = " Ground " + std::to_string((I * Ny + J) % 10) + "\n";
      Text += std::to_string(++Surface) + Layer + std::to_string(Corner(I, J)) + " " +
              std::to_string(Corner(I + 1, J)) + " " + std::to_string(Corner(I + 1, J + 1)) + "\n";
      // Shares the diagonal from (I, J) to (I + 1, J + 1) with the first triangle and turns the
      // same way, so both face up.
      Text += std::to_string(++Surface) + Layer + std::to_string(Corner(I, J)) + " " +
              std::to_string(Corner(I + 1, J + 1)) + " " + std::to_string(Corner(I, J + 1)) + "\n";
    }
  Text += "%END\n";

  telvo::testing::TTempFolder Dir("telvo-plangate-bench");
  telvo::testing::WriteTextFile(Dir / "Ground.CAD", Text);
  cadreader::TImportOptions O;
  O.DxfFileName = Dir / "Ground.CAD";
  O.SurFileName = Dir / "Ground.Par";
  uint8_t Canceled = 0;
  // Taken after the input is written, so generating it isn't timed.
  const auto Start = std::chrono::steady_clock::now();
  cadreader::TImportEvents Events;
  std::string Last;
  Events.StatusString = [&](int32_t, const std::string& T) {
    const std::string Head = T.substr(0, 12);
    // Texts alike in their first 12 characters count as one step, so a running count behind them
    // prints no new line.
    if (Head != Last && std::getenv("PLANGATE_BENCH_STEPS"))
      std::printf("%8.3f s %s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(), T.c_str());
    Last = Head;
  };
  cadreader::RunImport(O, &Canceled, Events, {});
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::printf("%d triangles to a geometry file in %.3f s%s\n", Surface, Seconds,
              Canceled ? " (no file written)" : "");
  return Canceled ? 1 : 0;
}
