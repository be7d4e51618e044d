// The raw impulse-response export writes each channel's own values in its own column.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measurement/MeasuredExports.h"

namespace telvo {
namespace {

std::vector<std::string> TabFields(const std::string& Line) {
  std::vector<std::string> Fields{""};
  for (const char c : Line) {
    if (c == '\t')
      Fields.emplace_back();
    else
      Fields.back() += c;
  }
  return Fields;
}

TEST(RawImpulseExportColumns, EachChannelInItsOwnColumn) {
  TSeriesData Left, Right;
  Left.X0 = Right.X0 = 0;
  Left.DX = Right.DX = 0.5;
  Left.Y = {0.5f, -0.25f};
  Right.Y = {0.125f, 0.75f};
  const auto Lines = RawImpulseExportLines("Hall.wav", 2, 48000, 0, {Left, Right}, '\t');
  ASSERT_EQ(Lines.size(), 10U);
  EXPECT_EQ(Lines[7], "Time (sec)\tChannel (pressure)1\tChannel (pressure)2\t\t");
  // Time, the two channels with 21 decimals, then the closing separator and tab.
  const std::vector<std::string> First = TabFields(Lines[8]), Second = TabFields(Lines[9]);
  ASSERT_EQ(First.size(), 5U);
  ASSERT_EQ(Second.size(), 5U);
  EXPECT_EQ(First[1], "0.500000000000000000000");
  EXPECT_EQ(First[2], "0.125000000000000000000");
  EXPECT_EQ(Second[1], "-0.250000000000000000000");
  EXPECT_EQ(Second[2], "0.750000000000000000000");
  EXPECT_EQ(std::stod(Second[0]), 0.5);
}

}  // namespace
}  // namespace telvo
