// Makes the directivity records shipped with the program (examples/DirFiles/):
//   Omni.So8     an omnidirectional source of 0 dB sound power in every band (levels re. 1 W);
//   Speaker.So8  a loudspeaker that is nearly omnidirectional in the bass and narrows towards
//                the treble, round its main axis;
//   Talker.So8   a talker: a natural source with a speech spectrum, quieter behind the head and
//                a little quieter below the mouth than above it.
// The header's power and on-axis levels are taken from the balloon itself, the same way the
// program sums a directivity file over the sphere.
//
// Usage: make_dirfiles <folder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include "room/AcousticHelpers.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceSpectrum.h"

using namespace telvo;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Rad = Pi / 180;

// Level relative to the main axis (dB) of band b (1..8) at grid azimuth and elevation (degrees).
using TPattern = std::function<double(int Band, double Azimuth, double Elevation)>;

bool Make(const std::string& FileName, const char* Name, bool IsVertical, bool IsNatural,
          const double (&OnAxisAt1m)[8], const TPattern& Pattern) {
  TDirectionalSourceData D{};
  SetDirectionalSourceName(D.Header, Name);
  D.Header.IsVertical = IsVertical;
  D.Header.IsNatural = IsNatural;
  D.Header.RefDistance = 1;
  for (int A = 0; A < So8AzimuthRows; ++A)
    for (int E = 0; E < So8ElevationPoints; ++E)
      for (int B = 0; B < So8Bands; ++B)
        D.DirData[A][E][B] =
            static_cast<float>(OnAxisAt1m[B] + Pattern(B + 1, -180.0 + 10 * A, -90.0 + 10 * E));
  std::string Error;
  TSFreqArr Power{}, OnAxis{};
  bool SensitivityOK = false, Natural = false;
  std::string RefText;
  if (!WriteDirectionalSourceFile(FileName, D, Error) ||
      !GetDirectivityFileLevels(FileName, Power, OnAxis, SensitivityOK, Natural, RefText)) {
    std::fprintf(stderr, "%s\n", Error.empty() ? ("Cannot make " + FileName).c_str() : Error.c_str());
    return false;
  }
  D.Header.Power = Power;
  D.Header.SPLOnAxisAt10m = OnAxis;
  if (!WriteDirectionalSourceFile(FileName, D, Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return false;
  }
  return true;
}

// 20 lg of a pressure ratio, at most 60 dB down.
double PressureLevel(double Ratio) { return 20 * std::log10(std::max(Ratio, 1e-3)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_dirfiles <folder>\n");
    return 2;
  }
  InitWeightingTables();
  const std::string Folder = argv[1];

  // Omni: -10 lg 4 pi dB at 1 m in every direction is a sound power of 0 dB.
  const double OmniLevel = -10 * std::log10(4 * Pi);
  const double Omni[8] = {OmniLevel, OmniLevel, OmniLevel, OmniLevel,
                          OmniLevel, OmniLevel, OmniLevel, OmniLevel};

  // Speaker: pressure ((1 + cos t) / 2)^k(b) at the angle t from the main axis, the grid's pole
  // (k = 1 is a cardioid); on-axis 1 W / 1 m levels of a small two-way box.
  const double SpeakerAxis[8] = {82, 87, 90, 90, 90, 90, 89, 86};
  const double K[8] = {0.1, 0.2, 0.35, 0.5, 1.0, 1.5, 2.5, 4.0};
  auto Speaker = [&](int B, double, double El) {
    const double T = (90 - El) * Rad;
    return PressureLevel(std::pow((1 + std::cos(T)) / 2, K[B - 1]));
  };

  // Talker: -Back(b) (1 - cos t) / 2 dB at the angle t from straight ahead, and up to Down(b) dB
  // less below the horizontal (the chest's shadow); on-axis speech levels at 1 m.
  const double TalkerAxis[8] = {50, 55, 59, 60, 56, 50, 44, 38};
  const double Back[8] = {1, 2, 3, 5, 7, 10, 13, 16};
  const double Down[8] = {0, 0, 0.5, 1, 1.5, 2, 3, 4};
  auto Talker = [&](int B, double Az, double El) {
    const double CosT = std::cos(El * Rad) * std::cos(Az * Rad);
    return -Back[B - 1] * (1 - CosT) / 2 - Down[B - 1] * std::max(0.0, -std::sin(El * Rad));
  };

  const bool Ok = Make(Folder + "/Omni.So8", "Omni", true, false, Omni,
                       [](int, double, double) { return 0.0; }) &&
                  Make(Folder + "/Speaker.So8", "Speaker", false, false, SpeakerAxis, Speaker) &&
                  Make(Folder + "/Talker.So8", "Talker", true, true, TalkerAxis, Talker);
  return Ok ? 0 : 1;
}
