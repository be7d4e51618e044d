/*
 * Turns the program's file version numbers into display texts and computes the colour bands of a
 * gradient. The title and the version record both start from GetFileVersionNumbers, but the title
 * shows major and minor as one decimal number, while the record joins four numbers with points.
 * The gradient code keeps no state and only returns its bands.
 */
#include "notewell/Version.h"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/ProgramVersion.h"

namespace telvo::notewell {

std::string GetVersionString(uint32_t Major, uint32_t Minor) {
  return fmt::format("{:.2f}", Major + Minor / 100.0);
}

std::string GetVersionString() {
  uint32_t Major = 0, Minor = 0, Release = 0, Build = 0;
  GetFileVersionNumbers(Major, Minor, Release, Build);
  return GetVersionString(Major, Minor);
}

TEXEVersionData GetEXEVersionData() {
  uint32_t Major = 0, Minor = 0, Release = 0, Build = 0;
  GetFileVersionNumbers(Major, Minor, Release, Build);
  const std::string Numbers = fmt::format("{}.{}.{}.{}", Major, Minor, Release, Build);
  TEXEVersionData D;
  D.FileDescription = "TELVO text editor";
  D.FileVersion = Numbers;
  D.InternalName = "notewell";
  D.LegalCopyright = "Copyright (c) the Telvo developers";
  D.OriginalFileName = "notewell";
  D.ProductName = "Notewell";
  D.ProductVersion = Numbers;
  return D;
}

std::string GetCopyrightString() { return GetEXEVersionData().LegalCopyright; }

std::string EditorTitle() { return "TELVO text editor " + GetVersionString(); }

std::vector<TGradientBand> GradientBands(TRgb C1, TRgb C2, int Top, int Bottom) {
  if (C1 == C2) return {{Top, Bottom, C1.Red, C1.Green, C1.Blue}};
  double Step = (Bottom - Top) / 255.0;
  // With Top equal to Bottom each band would be empty; a step of 1 makes them one row high.
  if (Step == 0) Step = 1;
  const auto Mix = [](uint8_t A, uint8_t B, double G) {
    return static_cast<uint8_t>(std::nearbyint(A - G * (A - B)));
  };
  std::vector<TGradientBand> Bands;
  Bands.reserve(256);
  for (int I = 0; I <= 255; ++I) {
    // G follows a quarter sine from 0 (exactly C1) at band 0 to 1 (exactly C2) at band 255. Band
    // 85 already gives sin(30 degrees) = 0.5, half the colour change after a third of the bands.
    const double G = std::sin(I * std::numbers::pi / 510.0);
    // A band's end is rounded from the same product as the next band's start, so no gap or overlap
    // arises.
    Bands.push_back({Top + static_cast<int>(std::nearbyint(I * Step)),
                     Top + static_cast<int>(std::nearbyint((I + 1) * Step)), Mix(C1.Red, C2.Red, G),
                     Mix(C1.Green, C2.Green, G), Mix(C1.Blue, C2.Blue, G)});
  }
  return Bands;
}

}  // namespace telvo::notewell
