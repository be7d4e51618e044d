// The older corner-and-surface format ".Sur".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/OldFormat.h"
#include "geometry/ReadGeometry.h"
#include "geometry/tests/ReaderTestSupport.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

using namespace telvo;
using telvo::testing::ReaderTest;
using telvo::testing::SurfaceCorners;
using telvo::testing::With;

namespace {

// Test base for the text format whose file has a corner section and a surface section. ReadSur
// feeds lines straight to the two section readers, while the last test goes through ReadFile and
// real files.
class OldFormatTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    RoomGeometryExt = ".Sur";
  }
  // Corners are read first because surfaces refer to them by number. The && stops after a failed
  // corner section, so ErrorString then holds the corner error and the surface reader never runs.
  static bool ReadSur(TReadGeometry& R, const std::vector<std::string>& Lines) {
    R.CompleteFileStringList = Lines;
    return ReadSurCorners(R) && ReadSurSurfaces(R);
  }
  static std::string AtSurLine(int Line, const std::string& Text) {
    return "Error in .Sur file at line " + std::to_string(Line) + ".\r\n" + Text;
  }
};

// Four corners in lines 3 .. 6 of a file, the end mark at line 7.
const std::vector<std::string> FourCorners = {
    "An old room",   "# corners", "1 0.0 0.0 0.0", "2\t4.0\t0.0\t0.0", "3 4.0 3.0 0.0",
    "4 0.0 3.0 2.5", "###"};

}  // namespace

// Surface -8 is stored as a pair, -8 followed by 8, so the three definitions 7, -8 and 9 fill
// indices 0 to 3. The mirrors are appended after corners 0 to 3 in the order of first use: -1 at
// 4, -2 at 5 and -4 at 6. Surface 9 then uses the existing -2.
TEST_F(OldFormatTest, CornersAndSurfaces) {
  TReadGeometry R;
  ASSERT_TRUE(ReadSur(
      R, With(FourCorners,
              {"free text between the sections", "#--- surfaces", "7 Floor  of the room ; a remark",
               "4 1 2 3 4", "{ a comment over", "two lines }", "-8", "3 1 2 4", "9\xC2\xA0Wall",
               "3\t4 3 -2", "###", "ignored after the end"})))
      << R.ErrorString;
  ASSERT_EQ(RoomData->LastCornerIndex, 6);  // four corners and the mirrors of 1, 2 and 4
  EXPECT_EQ(Corners[3], TSPt3D(0, 3, 2.5f));
  EXPECT_EQ(Corners[6], TSPt3D(0, -3, 2.5f));
  ASSERT_EQ(RoomData->LastWallIndex, 3);
  EXPECT_EQ(SurfaceCorners(7), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(SurfaceCorners(-8), (std::vector<int32_t>{-1, -2, -4}));
  EXPECT_EQ(SurfaceCorners(8), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(SurfaceCorners(9), (std::vector<int32_t>{4, 3, -2}));
  // The name stops at the semicolon and loses the blank before it, but keeps its inner double
  // blank. For surface 9 the separator is a UTF-8 no-break space, which does not become part of
  // the name.
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(0), "Floor  of the room");
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(1), "");
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(3), "Wall");
  EXPECT_EQ(SurfaceStringHash->GetSurfaceRecord(3).LayerNo, 0);
}

TEST_F(OldFormatTest, Errors) {
  struct Case {
    std::vector<std::string> Lines;
    int Line;  // 0: no line prefix
    std::string Error;
    int32_t Context;
  };
  const std::vector<std::string> Surfaces = With(FourCorners, {"#"});  // surfaces from line 9
  const Case Cases[] = {
      {{"no mark", " # not at the start"}, 2, "Missing stopmark (#) in .Sur", 1115},
      {{"#", "1 0.0 0.0 0.0"}, 2, "unexpected end of file in line", 10040},
      {{"#", "1 0.0 0.0"},
       2,
       "A corner definition should contain 4 values,\r\nfollowing the format "
       "<PointNo><x-coord><y-coord><z-coord>.",
       0},
      {{"#", "12a 0.0 0.0 0.0"},
       2,
       "Format error in corner number.\r\nSubstring at position 3 is not an Integer number.",
       10040},
      {{"#", "99999999999 0.0 0.0 0.0"},
       2,
       "Format error in corner number.\r\nSubstring at position 10 is not an Integer number.",
       10040},
      {{"#", "0 0.0 0.0 0.0"}, 2, "Corner number outside [1-2147483647]", 10130},
      {{"#", "1 0,5 0.0 0.0"}, 2, "Format error in coordinates.", 10040},
      {{"#", "1 0.0 1e99 0.0"}, 2, "Format error in coordinates.", 10040},
      {{"#", "1 0.0 nan 0.0"}, 2, "Format error in coordinates.", 10040},
      {{"#", "1 0.0 0.0 0.0", "1 1.0 0.0 0.0"}, 3, "Point number: 1 repeated!", 0},
      {FourCorners, 7, "Missing stopmark (#).", 10040},
      {With(Surfaces, {"x Floor", "3 1 2 3"}), 9, "Format error in surface number, at position 1",
       10100},
      {With(Surfaces, {"\xC2\xA0", "3 1 2 3"}), 9, "Format error in surface number, at position 1",
       10100},
      {With(Surfaces, {"7 Floor", "\xC2\xA0\xC2\xA0"}), 10, "Format error in number of corners.",
       10100},
      {With(Surfaces, {"7 Floor"}), 9, "Error reading surfaces: unexpected end of file.", 10040},
      {With(Surfaces, {"7 Floor", "###"}), 10, "Error reading surfaces, list of corners expected.",
       10100},
      {With(Surfaces, {"7 Floor", "three 1 2 3"}), 10, "Format error in number of corners.", 10100},
      {With(Surfaces, {"7 Floor", "5001 1 2 3"}), 10, "Surface 7: more than 5000 corners requested",
       10100},
      {With(Surfaces, {"7 Floor", "4 1 2 3"}), 0, "4 corners expected in surface, 3 found. ",
       10100},
      {With(Surfaces, {"7 Floor", "3 1 2 x"}), 10, "Format error in corner 3", 10040},
      {With(Surfaces, {"7 Floor", "2 1 2"}), 10,
       "A surface definition must contain at least 3 different corner references", 10130},
      {With(Surfaces, {"7 Floor", "3 1 2 9"}), 10,
       "Corner number 9 in Surface 7 not defined.\r\n   (Relative point number: 9)", 1080},
      {With(Surfaces, {"0 Floor", "3 1 2 3"}), 10, "Surface number outside [+/-  1-2147483647]",
       10120},
      {With(Surfaces, {"7", "3 1 2 3", "7", "3 2 3 4"}), 0, "Surface: 7 repeated in file!", 10110},
      {With(Surfaces, {"7", "3 1 2 3"}), 10, "Error reading surfaces: unexpected end of file.",
       10040},
  };
  for (const Case& C : Cases) {
    // A new reader for each case, so that the message and context number of one failure cannot be
    // mistaken for those of the next.
    TReadGeometry R;
    EXPECT_FALSE(ReadSur(R, C.Lines)) << C.Error;
    EXPECT_EQ(R.ErrorString, C.Line == 0 ? C.Error : AtSurLine(C.Line, C.Error));
    EXPECT_EQ(R.ErrorContextNo, C.Context) << C.Error;
  }
}

TEST_F(OldFormatTest, RoomFileReadsAndFailuresOfferTheEditor) {
  // A ".sur" under another spelling, with CR LF line ends.
  std::string Text;
  for (const std::string& L :
       With(FourCorners, {"#", "1 Floor", "4 1 2 3 4", "2 Wall", "3 1 2 4", "###"}))
    Text += L + "\r\n";
  telvo::testing::WriteTextFile(Dir / "ROOM.SUR", Text);
  {
    TReadGeometry R;
    ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
  }
  EXPECT_EQ(RoomGeometryExt, ".Sur");
  EXPECT_EQ(RoomData->LastWallIndex, 1);
  EXPECT_TRUE(Rec->Texts().empty());

  // Removed so that the second read has just the changed text file to go by.
  std::filesystem::remove(RoomBaseName + ".BinaryEx4");
  // Seven characters give way to eight within the same line, so the line count stays as it was.
  // The third corner is now "2,", which is not a number.
  Text.replace(Text.find("3 1 2 4"), 7, "3 1 2 2,");
  telvo::testing::WriteTextFile(Dir / "ROOM.SUR", Text);
  // The answer has to be queued before ReadFile runs, since the question comes up during the read.
  // Yes leads to one editor call, holding the file name and then the line number as text.
  Rec->Answers.push_back(mrYes);
  TReadGeometry R;
  EXPECT_FALSE(R.ReadFile());
  EXPECT_EQ(R.ErrorString, AtSurLine(12, "Format error in corner 3"));
  ASSERT_EQ(Editor.size(), 1u);
  EXPECT_EQ(Editor[0][1], Dir / "ROOM.SUR");
  EXPECT_EQ(Editor[0][2], "12");
}
