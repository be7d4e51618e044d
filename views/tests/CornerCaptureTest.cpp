// The room geometry texts that clicks put on the clipboard.

#include "views/CornerCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace telvo {
namespace {

TEST(CornerCaptureTest, ACornerListGrowsFromItsHeaderAndLosesEveryOccurrence) {
  int32_t Label = 0;
  std::string Clip = AddCornerToCornerList("", 12, Label);
  EXPECT_EQ(Clip, "NumbOffSet Auto PtAbsRef\r\nSurf 1 Surface pasted from 3DView\r\n\t12");
  EXPECT_EQ(Label, 1);
  Clip = AddCornerToCornerList(Clip, 7, Label);
  EXPECT_EQ(Label, 2);
  Clip = AddCornerToCornerList(Clip, 12, Label);
  EXPECT_EQ(Label, 3);
  // Text another program left: the label is its word count.
  AddCornerToCornerList("a\tb\tc", 5, Label);
  EXPECT_EQ(Label, 3);

  bool LastRemoved = false;
  int32_t NewLast = 0;
  std::string Less = RemoveCornerFromCornerList(Clip, 12, LastRemoved, NewLast);
  EXPECT_EQ(Less, std::string(CornerListHeader) + "\t7");
  EXPECT_TRUE(LastRemoved);
  EXPECT_EQ(NewLast, 7);
  Less = RemoveCornerFromCornerList(Clip, 7, LastRemoved, NewLast);
  EXPECT_EQ(Less, std::string(CornerListHeader) + "\t12\t12");
  EXPECT_FALSE(LastRemoved);
  // A word that is not a number ends the scan; coordinate lines are left alone.
  EXPECT_EQ(RemoveCornerFromCornerList("x\t3\ty\t3", 3, LastRemoved, NewLast), "x\t3\ty");
  const std::string Coordinates = "Pt\t?3?\t1.00000\t2.00000\t3.00000";
  EXPECT_EQ(RemoveCornerFromCornerList(Coordinates, 3, LastRemoved, NewLast), Coordinates);
}

TEST(CornerCaptureTest, CoordinateLinesStartAfreshAfterOtherText) {
  const std::string Line = CoordinateLine(4, 1.5, -2.25, 1234.000004);
  EXPECT_EQ(Line, "Pt\t?4?\t1.50000\t-2.25000\t1234.00000");
  // A corner at 0 comes back from the internal frame as -0 or a hair below: no minus sign.
  EXPECT_EQ(CoordinateLine(1, -0.0, -1e-12, -0.000004), "Pt\t?1?\t0.00000\t0.00000\t0.00000");
  EXPECT_EQ(CoordinateLine(2, -0.000005, 0, 0), "Pt\t?2?\t-0.00001\t0.00000\t0.00000");
  EXPECT_EQ(AddCoordinateLine("something else", Line), Line);
  EXPECT_EQ(AddCoordinateLine("", Line), Line);
  EXPECT_EQ(AddCoordinateLine("pt\t?1?\t0\t0\t0", Line), "pt\t?1?\t0\t0\t0\r\n" + Line);
}

}  // namespace
}  // namespace telvo
