// The CAD import dialog's kinds, units and options file, without the window.

#include <gtest/gtest.h>

#include <string>

#include "cadreader/DxfParamsOptions.h"
#include "core/NumberFormat.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {
namespace {

TEST(DxfParamsKinds, ExtensionsCompareInUpperCase) {
  EXPECT_EQ(GetDxfFileTypeIndex("/a/room.dxf"), dxfKindDxf);
  EXPECT_EQ(GetDxfFileTypeIndex("/a/room.DwG"), dxfKindDwg);
  EXPECT_EQ(GetDxfFileTypeIndex("x.step"), dxfKindStep);
  EXPECT_EQ(GetDxfFileTypeIndex("x.igs"), dxfKindIgs);
  EXPECT_EQ(GetDxfFileTypeIndex("x.obj"), dxfKindObj);
  EXPECT_EQ(GetDxfFileTypeIndex("x.txt"), dxfKindUnknown);
  // The dot belongs to the folder, so it must not count as an extension.
  EXPECT_EQ(GetDxfFileTypeIndex("/a.dxf/noextension"), dxfKindUnknown);
  EXPECT_EQ(GetDxfFileTypeIndex("x."), dxfKindUnknown);
}

class DxfParamsFile : public ::testing::Test {
 protected:
  // The separator is shared beyond this fixture, so it is put back even when a test stops at a
  // failed ASSERT.
  void TearDown() override { SetDecimalSeparator('.'); }
  TTempFolder Dir{"telvo-dxfopt"};
  // Must stay below Dir, because members are initialised in order of declaration and this one
  // reads Dir's path.
  std::string File = DxfParamsOptionsFile(Dir.Path());
};

TEST_F(DxfParamsFile, MissingFileKeepsTheCreationValues) {
  TDxfParamsOptions O;
  EXPECT_FALSE(LoadDxfParamsOptions(File, O));
  EXPECT_EQ(O.OrigoOption, 1);
  EXPECT_TRUE(O.DoFlatPolyLine);
  EXPECT_EQ(O.MaxPointMargin, 0.01);
}

// Once the file exists, absent keys do not keep the creation values: OrigoOption becomes 0 rather
// than 1 and MaxPointMargin 0 rather than 0.01.
TEST_F(DxfParamsFile, MissingKeysTakeTheFileDefaults) {
  WriteTextFile(File, "[Units]\r\nUnit=3\r\n");
  TDxfParamsOptions O;
  ASSERT_TRUE(LoadDxfParamsOptions(File, O));
  EXPECT_EQ(O.Unit, 3);
  EXPECT_EQ(O.OrigoOption, 0);
  EXPECT_FALSE(O.DoFlatPolyLine);
  EXPECT_EQ(O.MaxPointMargin, 0);
  EXPECT_EQ(O.NArcs, 96);
  EXPECT_EQ(O.Box.min.y, -100);
  EXPECT_EQ(O.Box.max.z, 100);
}

TEST_F(DxfParamsFile, IndicesOutsideTheirListsSelectTheFirst) {
  // One index past the end, one below zero and one that is no number.
  for (const char* Bad : {"11", "-1", "x"}) {
    WriteTextFile(File, std::string("[Units]\r\nUnit=") + Bad +
                            "\r\n[CoordSys]\r\nOrigoOption=9\r\nAxisOrder=6\r\n");
    TDxfParamsOptions O;
    ASSERT_TRUE(LoadDxfParamsOptions(File, O));
    EXPECT_EQ(O.Unit, 0) << Bad;
    EXPECT_EQ(O.OrigoOption, 0);
    EXPECT_EQ(O.AxisOrder, 0);
  }
}

TEST_F(DxfParamsFile, NumbersRoundTripWithEitherSeparator) {
  TDxfParamsOptions O;
  O.MaxPointMargin = 0.0125;
  O.MaxWarp = 0.5;
  O.Unit = 7;
  O.NArcs = 12;
  O.OrigoOption = 4;
  O.AxisOrder = 5;
  O.InvertY = true;
  O.DoFlatPolyLine = false;
  O.Box = {{-1.5, -2, -3}, {4, 5.25, 6}};
  // Each separator used for writing is read back under both, giving four combinations. The second
  // round saves over the file of the first.
  for (const char Written : {',', '.'}) {
    SetDecimalSeparator(Written);
    SaveDxfParamsOptions(File, O);
    const std::string Text = ReadTextFile(File);
    EXPECT_NE(Text.find(std::string("MaxPointMargin=0") + Written + "012500\r\n"), std::string::npos);
    // First and last match are the same place, so saving over an existing file did not add a
    // second section.
    EXPECT_EQ(Text.find("[CoordSys]"), Text.rfind("[CoordSys]"));
    for (const char Reading : {',', '.'}) {
      SetDecimalSeparator(Reading);
      TDxfParamsOptions R;
      ASSERT_TRUE(LoadDxfParamsOptions(File, R));
      EXPECT_DOUBLE_EQ(R.MaxPointMargin, 0.0125);
      EXPECT_DOUBLE_EQ(R.MaxWarp, 0.5);
      EXPECT_DOUBLE_EQ(R.Box.min.x, -1.5);
      EXPECT_DOUBLE_EQ(R.Box.max.y, 5.25);
      EXPECT_EQ(R.Unit, 7);
      EXPECT_EQ(R.NArcs, 12);
      EXPECT_EQ(R.OrigoOption, 4);
      EXPECT_EQ(R.AxisOrder, 5);
      EXPECT_TRUE(R.InvertY);
      // InvertX and GlueSurfaces were never set in O, so these two show that untouched options
      // survive the trip as well.
      EXPECT_FALSE(R.InvertX);
      EXPECT_FALSE(R.DoFlatPolyLine);
      EXPECT_TRUE(R.GlueSurfaces);
    }
  }
  // The loops leave the point in force, yet the comma is still understood. Text that is no number
  // gives the fallback, here 7.
  EXPECT_EQ(ReadStoredNumber("1,5", 0), 1.5);
  EXPECT_EQ(ReadStoredNumber("abc", 7), 7);
}

}  // namespace
}  // namespace telvo::testing
