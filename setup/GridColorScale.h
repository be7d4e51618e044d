#pragma once
// The record of a colour scale as the set-up and the parameter files keep it: its colours, value
// range, labels and options. The code that reads, writes and builds scales is in ColorScales.h.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

// The colour value that means "no colour": nothing is drawn.
constexpr TColor clNone = 0x1FFFFFFF;

// What the legend of a scale shows.
enum class TGridLabelOption : uint8_t { gloNumbers, gloLabels, gloNumbersAndLabels };
// Whether values outside the range are shown.
enum class TGridScaleType : uint8_t { gstClosed, gstOpen };

struct TGridLabels {
  std::string Caption;
  float Position = 0;  // 0..1 along the scale
};

using TColorArray = std::vector<TColor>;

struct TGridColorScaleEx {
  std::string Name;
  bool SmoothColor = false;  // blend the colours between entries
  float LabelRangeLow = 0;   // the value range that label positions refer to
  float LabelRangeHigh = 0;
  TGridLabelOption GridLabelOption = TGridLabelOption::gloNumbers;
  TGridScaleType GridScaleType = TGridScaleType::gstClosed;
  std::array<uint8_t, 19> DummyBytes{};  // reserved, kept 0
  std::vector<TGridLabels> Labels;
  TColorArray Colors;  // index 0 = lowest values
};

}  // namespace telvo
