#pragma once
// The editor's version texts and the colour bands of its window background.

#include <cstdint>
#include <string>
#include <vector>

namespace telvo::notewell {

// Major + minor / 100 with two decimals and a point: 17 and 5 give "17.05", 17 and 123 "18.23".
std::string GetVersionString(uint32_t Major, uint32_t Minor);
// The running program's version.
std::string GetVersionString();

// The version record of the program.
struct TEXEVersionData {
  std::string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
      LegalTrademarks, OriginalFileName, ProductName, ProductVersion, Comments, PrivateBuild,
      SpecialBuild;
};
TEXEVersionData GetEXEVersionData();
std::string GetCopyrightString();
// "TELVO text editor " and the version: the window caption and the about box's product line.
std::string EditorTitle();

// One band of the background gradient: rows [Top, Bottom) in one colour.
struct TGradientBand {
  int Top = 0;
  int Bottom = 0;
  uint8_t Red = 0, Green = 0, Blue = 0;
};
struct TRgb {
  uint8_t Red = 0, Green = 0, Blue = 0;
  bool operator==(const TRgb&) const = default;
};
// The 256 bands from Top to Bottom, from C1 to C2, changing fast at the top and slowly at the
// bottom; one band over the whole height when the colours are equal.
std::vector<TGradientBand> GradientBands(TRgb C1, TRgb C2, int Top, int Bottom);

}  // namespace telvo::notewell
