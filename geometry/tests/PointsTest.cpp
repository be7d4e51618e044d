// Corners and surfaces of the statement language: Pt, CountPt, MPt, corner lists, Surf, MSurf,
// CountSurf, LSurf, PList and ResetPList.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/Parser.h"
#include "geometry/Points.h"
#include "geometry/ReadGeometry.h"
#include "geometry/tests/ReaderTestSupport.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

using namespace telvo;
using telvo::testing::ReaderTest;
using telvo::testing::SurfaceCorners;
using telvo::testing::With;

namespace {

// The stored corner of a user number.
TSPt3D CornerOf(int32_t UserNumber) {
  // A negative index means that the number is unknown. That is recorded as a failure and a default
  // point is returned, so that Corners.at is not called with a bad index and the test can go on to
  // its other checks.
  const int32_t I = UserCornerNumbers->GetTelvoNumber(UserNumber);
  EXPECT_GE(I, 0) << "corner " << UserNumber;
  return I >= 0 ? Corners.at(static_cast<size_t>(I)) : TSPt3D();
}

// Lists the user numbers in stored order. LastWallIndex is the index of the last surface, not a
// count, so the loop includes it.
std::vector<int32_t> SurfaceNumbers() {
  std::vector<int32_t> Numbers;
  for (int32_t I = 0; I <= RoomData->LastWallIndex; ++I)
    Numbers.push_back(SurfaceStringHash->GetUserNumber(I));
  return Numbers;
}

// A statement "Probe <corner list>" that parses its corner list into Got.
void AddCornerListProbe(TReadGeometry& R, std::vector<int32_t>& Got) {
  // Got is captured by reference and must live until the statements have run; the callers declare
  // it next to the reader for that reason.
  R.Statements.push_back({"PROBE", TKeywordMatch::Exact, "", 0,
                          [&Got](TReadGeometry& Reader, const TStatementCall& Call) {
                            // A handler has to move the reader past its own line, or the same
                            // statement would come up again.
                            ++Reader.StatementIndex;
                            return ParseCornerList(Reader, Call.Arguments(), Got);
                          }});
}

// Corners 1 .. 4 of a unit square on the floor, in lines 3 .. 6 of the file.
const std::vector<std::string> SquareCorners = {"Pt 1 0 0 0", "Pt 2 1 0 0", "Pt 3 1 1 0",
                                                "Pt 4 0 1 0"};

}  // namespace

// ---- corners ----------------------------------------------------------------------------------

TEST_F(ReaderTest, PtDefinesNumberedTransformedCorners) {
  TReadGeometry R;
  // Scale acts on the points that follow it, so corner 7 moves to (2, 1, 1) and corners 3 and 2
  // stay as written. Under the offset "Pt 0" becomes number 10, and its x is 5 * 2 = 10.
  ASSERT_TRUE(RunStatements(R, {"Const a 2", "Pt 3 a*2 -1 0.5", "Pt 1.5 0 0 0", "Scale 2 1 1",
                                "Pt 7 1 1 1", "NumbOffSet 10", "Pt 0 5 5 5"}))
      << R.ErrorString;
  ASSERT_EQ(RoomData->LastCornerIndex, 3);
  EXPECT_EQ(CornerOf(3), TSPt3D(4, -1, 0.5f));
  EXPECT_EQ(CornerOf(2), TSPt3D(0, 0, 0));  // 1.5 rounds to even
  EXPECT_EQ(CornerOf(7), TSPt3D(2, 1, 1));  // through the transformation
  EXPECT_EQ(CornerOf(10), TSPt3D(10, 5, 5));
  EXPECT_EQ(UserCornerNumbers->GetTelvoNumber(10), 3);  // internal numbers in reading order
}

TEST_F(ReaderTest, CornerStatementErrors) {
  const std::string PtSyntax =
      "Point (Pt) must follow the syntax:\r\nPt "
      "<Point Number><xMathExpression><YMathExpression><zMathExpression>\r\nHint! Spaces are not "
      "allowed in MathExpression";
  struct Case {
    std::vector<std::string> Statements;
    int Line;
    std::string Error;
    int32_t Context;
  };
  const Case Cases[] = {
      {{"Pt 1 0 0"}, 3, PtSyntax, 12040},
      {{"Pt 1 0 0 0 0"}, 3, PtSyntax, 12040},
      {{"Pt 0 0 0 0"}, 3, "<Point number>0 outside [1-2147483647]", 10140},
      {{"NumbOffSet 5", "Pt -5 0 0 0"}, 4, "<Point number>0 outside [1-2147483647]", 10140},
      {{"Pt 1 0 0 0", "Pt 1 1 1 1"},
       4,
       "Point number: 1 repeated!\r\n   (Relative point number: 1)",
       0},
      {{"NumbOffSet 10", "Pt 1 0 0 0", "Pt 1 1 1 1"},
       5,
       "Point number: 11 repeated!\r\n   (Relative point number: 1)",
       0},
      {{"Pt 1 0 q 0"},
       3,
       "Unable to parse value: <Y-coordinate> in Pt statement\r\n\r\n\r\nError parsing "
       "expression:\rQ",
       12040},
      {{"Pt 1 0 0 0/0"},
       3,
       "Point number: 1 has a coordinate that is not a finite number.\r\n   (Relative point "
       "number: 1)",
       0},
      {{"CountPt 1 2 0 0"},
       3,
       "Counter Points (CountPt) must follow the syntax:\r\nCountPt "
       "<FirstPointNo><MaxCount><xMathExpression><YMathExpression><zMathExpression>",
       12060},
      {{"CountPt 0 2 0 0 0"}, 3, "<FirstPointNo>0 outside [1-2147483647]", 10140},
      {{"CountPt 1 2 PtCounter (0 0"}, 3, "Unable to parse value:<Y> in CountPt:(0\r\n\r\n", 12060},
      {{"CountPt 1 5000001 0 0 0"}, 3, "Room contains too many corners: max 5000000", 10130},
      {{"MPt 1"},
       3,
       "Multi Point (MPt) must follow the syntax:\r\nMPt <First Point Number><Number  of "
       "Points>\r\nFollowed by \"Number of Points\" lines with coordinate sets: "
       "<xMathExpression><YMathExpression><zMathExpression>",
       0},
      {{"MPt 0 1", "0 0 0"}, 3, "<Point number>0 outside [1-2147483647]", 0},
      {{"MPt 1 0"}, 3, "<MaxCount>0 outside [1-2147483647]", 10140},
      {{"MPt 1 3", "0 0 0", "1 0 0"},
       5,
       "MPt statement, but corresponding coordinate lines are missing!\r\n3 coordinate sets were "
       "expected!\r\n  (maybe lines are out commented)",
       0},
      {{"MPt 1 2", "0 0 0", "1 0"}, 5, "Error in Multi point - 3 coordinates expected", 0},
      {{"MPt 1 2", "= 0 0", "1 0 0"},
       4,
       "First point in a multi point sequence must be assigned a value the \"=\" assignment not "
       "allowed",
       0},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    EXPECT_FALSE(RunStatements(R, C.Statements)) << C.Error;
    // The compile errors of the evaluator end with its own message.
    if (C.Error.ends_with("\r\n\r\n")) {
      EXPECT_TRUE(R.ErrorString.starts_with(AtLine(C.Line, C.Error))) << R.ErrorString;
    } else {
      EXPECT_EQ(R.ErrorString, AtLine(C.Line, C.Error));
    }
    EXPECT_EQ(R.ErrorContextNo, C.Context) << C.Error;
  }
}

TEST_F(ReaderTest, CountPtCountsWithPtCounter) {
  TReadGeometry R;
  // PtCounter starts at 0, not at the point number: the three corners from 105 see 0, 1 and 2, so
  // the last one is (2*2, -2, 1).
  ASSERT_TRUE(RunStatements(
      R, {"NumbOffSet 100", "CountPt 1 0 7 7 7", "CountPt 5 3 PtCounter*2 -PtCounter 1"}))
      << R.ErrorString;
  ASSERT_EQ(RoomData->LastCornerIndex, 3);
  EXPECT_EQ(CornerOf(101), TSPt3D(7, 7, 7));  // a count below one makes one corner
  EXPECT_EQ(CornerOf(105), TSPt3D(0, 0, 1));
  EXPECT_EQ(CornerOf(106), TSPt3D(2, -1, 1));
  EXPECT_EQ(CornerOf(107), TSPt3D(4, -2, 1));

  // The counter is read-only after a CountPt.
  TReadGeometry R2;
  EXPECT_FALSE(RunStatements(R2, {"PtCounter 3", "CountPt 1 1 0 0 0", "PtCounter 4"}));
  EXPECT_EQ(R2.ErrorString, AtLine(5, "Assigning new value to a constant or a counter."));
}

TEST_F(ReaderTest, MPtRepeatsAndChangesThePreviousLine) {
  TReadGeometry R;
  // A bare = repeats the value of the line before, and =+1, =*3, =-0.5 and =/4 calculate with it.
  // Corner 4 comes from (1, 1, 0): x is 1*3 = 3, y is 1 - 0.5 = 0.5 and z is 0/4 = 0. A remark in
  // front of the values does not count as one of the coordinates.
  ASSERT_TRUE(RunStatements(R, {"MPt 1 5", "0 0 0", "=+1 = =", "= =+1 =", "=*3 =-0.5 =/4",
                                "{ a remark } 0.25 = 7", "Pt 9 X(5) 0 0"}))
      << R.ErrorString;
  EXPECT_EQ(CornerOf(1), TSPt3D(0, 0, 0));
  EXPECT_EQ(CornerOf(2), TSPt3D(1, 0, 0));
  EXPECT_EQ(CornerOf(3), TSPt3D(1, 1, 0));
  EXPECT_EQ(CornerOf(4), TSPt3D(3, 0.5f, 0));
  EXPECT_EQ(CornerOf(5), TSPt3D(0.25f, 0.5f, 7));
  EXPECT_EQ(CornerOf(9), TSPt3D(0.25f, 0, 0));  // the statement after the coordinate lines

  // The previous values are those before the transformation.
  TReadGeometry R2;
  // The x kept from the first line is 1, so the second is (1 + 1) * 10 = 20. Calculating with the
  // transformed 10 would give 110.
  ASSERT_TRUE(RunStatements(R2, {"Scale 10 1 1", "MPt 1 2", "1 0 0", "=+1 = ="}));
  EXPECT_EQ(CornerOf(2), TSPt3D(20, 0, 0));
}

// ---- corner lists -----------------------------------------------------------------------------

TEST_F(ReaderTest, CornerListReferences) {
  // Corners 1 .. 6; of them 1 and 3 lie on y = 0.
  const std::vector<std::string> SixCorners = {"Pt 1 0 0 0", "Pt 2 1 1 0", "Pt 3 2 0 0",
                                               "Pt 4 1 2 0", "Pt 5 3 1 0", "Pt 6 3 1 1"};
  struct Case {
    std::vector<std::string> Before;
    std::string List;
    std::vector<int32_t> References;
  };
  // MIRROR appends the mirrored references in reverse, which closes the outline. An end corner on
  // y = 0 is its own image and is not repeated: 1 2 3 adds just -2, while 2 4 5 adds all three.
  // The offset is applied away from zero, so -3 under 10 becomes -13. PtAbsRef leaves references
  // as written. Repeated PList statements add to the list until ResetPList empties it.
  const Case Cases[] = {
      {{}, "1>4", {1, 2, 3, 4}},
      {{}, "4>1", {4, 3, 2, 1}},
      {{}, "3>3", {3}},
      {{}, "1 2 3 MIRROR", {1, 2, 3, -2}},
      {{}, "2 4 5 mirror", {2, 4, 5, -5, -4, -2}},
      {{}, "1 2 5 MIRROR", {1, 2, 5, -5, -2}},
      {{}, "1+1 2*2 (5)", {2, 4, 5}},
      {{"NumbOffSet 10"}, "1>2 -3 1.5", {11, 12, -13, 12}},
      {{"NumbOffSet 10 PtAbsRef"}, "1>2 -3", {1, 2, -3}},
      // A reference that evaluates to 0 stays 0 whatever the offset; the surface checks report it.
      {{"NumbOffSet 10"}, "0 0>0 1", {0, 0, 11}},
      {{"PList3 1 2", "PList3 -4"}, "PList3 5", {1, 2, -4, 5}},
      // Point lists are kept relative to the offset and take the offset in force when used.
      {{"NumbOffSet 10", "PList0 1 -2", "NumbOffSet 20"}, "plist0", {21, -22}},
      {{"PList1 1 2 3", "ResetPList1", "PList1 4"}, "PList1", {4}},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    std::vector<int32_t> Got;
    AddCornerListProbe(R, Got);
    ASSERT_TRUE(RunStatements(R, With(With(SixCorners, C.Before), {"Probe " + C.List})))
        << C.List << ": " << R.ErrorString;
    // The list parser does not ask whether the corners exist: under offset 10 it returns 11 and
    // 12, although just 1 to 6 are defined.
    EXPECT_EQ(Got, C.References) << C.List;
  }
}

TEST_F(ReaderTest, PointListsOfShapesAreAbsolute) {
  TReadGeometry R;
  std::vector<int32_t> Got;
  // This probe also fills the lists that the names PListA and PListB refer to, at indices 10 and
  // 11. It does so before parsing, as the parser reads them from the reader.
  R.Statements.push_back({"PROBE", TKeywordMatch::Exact, "", 0,
                          [&Got](TReadGeometry& Reader, const TStatementCall& Call) {
                            ++Reader.StatementIndex;
                            // What a shape statement leaves behind.
                            Reader.PointLists[10].Add(101);
                            Reader.PointLists[11].Add(105);
                            return ParseCornerList(Reader, Call.Arguments(), Got);
                          }});
  ASSERT_TRUE(RunStatements(R, {"NumbOffSet 100", "Probe PListA PListAOffset PListBOffset"}))
      << R.ErrorString;
  // Plain PListA adds the offset of 100 to the stored 101. The Offset forms give back the stored
  // numbers 101 and 105, which already include it.
  EXPECT_EQ(Got, (std::vector<int32_t>{201, 101, 105}));
}

TEST_F(ReaderTest, CornerListErrors) {
  const std::string InvalidPList =
      "Referencing invalid PList in corner list!\r\n  must be within the range PList0 - PList9 or "
      "PListA - PListB.";
  struct Case {
    std::string List;
    std::string Error;
    int32_t Context;
  };
  const Case Cases[] = {
      {">3",
       "Invalid series of corners:>>>3<<.\r\nA series of corners should include two numbers "
       "'Number 1>Number 2'.",
       12040},
      {"1>",
       "Invalid series of corners:>>1><<.\r\nA series of corners should include two numbers "
       "'Number 1>Number 2'.",
       12040},
      {"1>2>",
       "Invalid series of corners:>>1>2><<.\r\nA series of corners should include two numbers "
       "'Number 1>Number 2'.",
       12040},
      {"1>(", "Invalid series of corners:>>1>(<<.\r\n( is not a number.\r\n\r\n", 12040},
      {"1>5001", "Corner list contains too many corner references : max 5000 points allowed.",
       10130},
      {"PList12", InvalidPList, 1000015},
      {"PListC", InvalidPList + "\r\n\r\n", 1000015},
      {"PList7", "Referencing a PList which contains no points!", 1000015},
      {"1 MIRROR 2", "The MIRROR flag must be the last item in a corner list.", 10130},
      {"1 MIRROR", "At least two corner references must be listed before the MIRROR function!",
       10130},
      {"1>2501 MIRROR",
       "Corner list contains too many corner references : max 5000 points allowed.\r\n  note "
       "using the MIRROR function doubles the number of points.",
       10130},
      {"1 2 9 MIRROR",
       "Corner number 9 in corner list not defined.\r\n   (Relative point number: 9)", 1080},
      {"1 a b", "Invalid corner reference>>a<<.", 12040},
      {"1 MOD(1,0)", "<corner reference> in corner list: Attempt to divide by zero.", 12040},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    std::vector<int32_t> Got;
    AddCornerListProbe(R, Got);
    EXPECT_FALSE(RunStatements(R, With(SquareCorners, {"Probe " + C.List}))) << C.List;
    if (C.Error.ends_with("\r\n\r\n")) {
      EXPECT_TRUE(R.ErrorString.starts_with(AtLine(7, C.Error))) << R.ErrorString;
    } else {
      EXPECT_EQ(R.ErrorString, AtLine(7, C.Error)) << C.List;
    }
    EXPECT_EQ(R.ErrorContextNo, C.Context) << C.List;
    // A failed parse hands over no partial list: in "1 a b" the 1 was valid, yet Got stays empty.
    EXPECT_TRUE(Got.empty()) << C.List;
  }
}

// ---- surfaces ---------------------------------------------------------------------------------

TEST_F(ReaderTest, SurfDefinesSurfacesWithNamesAndLayers) {
  TReadGeometry R;
  // The surface number may be an expression, so 2*3 is surface 6. The Layer statement acts on the
  // surfaces after it: the first surface keeps layer 0 and the second gets 1. The name loses its
  // outer blanks and keeps the inner ones.
  ASSERT_TRUE(RunStatements(
      R, With(SquareCorners,
              {"Surf 5   Stage  floor ", "1 2 3 4", "Layer \"Walls\"", "Surf 2*3", "4>1",
               "NumbOffSet 100", "Pt 1 0 0 5", "Pt 2 1 0 5", "Pt 3 1 1 5", "Surf 1 Top", "1 2 3"})))
      << R.ErrorString;
  EXPECT_EQ(SurfaceNumbers(), (std::vector<int32_t>{5, 6, 101}));
  EXPECT_EQ(SurfaceCorners(5), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(SurfaceCorners(6), (std::vector<int32_t>{4, 3, 2, 1}));
  // With an offset the corner references count from it as well.
  EXPECT_EQ(SurfaceCorners(101), (std::vector<int32_t>{101, 102, 103}));
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(0), "Stage  floor");
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(1), "");
  EXPECT_EQ(SurfaceStringHash->GetSurfaceRecord(0).LayerNo, 0);
  EXPECT_EQ(SurfaceStringHash->GetSurfaceRecord(1).LayerNo, 1);
}

TEST_F(ReaderTest, NegativeSurfaceNumbersMakeMirrorImages) {
  TReadGeometry R;
  ASSERT_TRUE(RunStatements(
      R, With(SquareCorners, {"Surf -5 Pair", "1 2 3", "Surf 6", "1 -2 -3", "Surf 7", "4 3 -2"})))
      << R.ErrorString;
  // One statement with a negative number stores two surfaces, the mirrored one first. Later
  // surfaces move up by one index, and both halves carry the same name.
  EXPECT_EQ(SurfaceNumbers(), (std::vector<int32_t>{-5, 5, 6, 7}));
  EXPECT_EQ(SurfaceCorners(-5), (std::vector<int32_t>{-1, -2, -3}));
  EXPECT_EQ(SurfaceCorners(5), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(1), "Pair");
  // Mirrored corners are made once, when first used, at (x, -y, z).
  EXPECT_EQ(RoomData->LastCornerIndex, 6);
  EXPECT_EQ(CornerOf(-3), TSPt3D(1, -1, 0));
  EXPECT_EQ(UserCornerNumbers->GetTelvoNumber(-1), 4);
  EXPECT_EQ(SurfaceCorners(7), (std::vector<int32_t>{4, 3, -2}));
}

TEST_F(ReaderTest, SurfaceStatementErrors) {
  struct Case {
    std::vector<std::string> Statements;
    int Line;  // 0: no line prefix
    std::string Error;
    int32_t Context;
  };
  const Case Cases[] = {
      {{"Surf"}, 7, "Incomplete SURF definition - parameters are missing!", 0},
      {{"Surf 1"},
       7,
       "Surf, MSurf or CountSurf statement,\r\n  but corresponding point list is missing(second "
       "line)!\r\n  (maybe lines are out commented)",
       12070},
      {{"Surf 1", "1 2"},
       8,
       "A surface definition must contain at least 3 different corner references",
       10130},
      {{"Surf 1", "1 2 1"}, 8, "First and last point reference in surface are equal", 10130},
      {{"Surf 1", "1 2 2 3"},
       8,
       "Corner reference 2 and 3 in surface are equal.\r\n\r\n   (Relative point number: 2)",
       10130},
      {{"Surf 1", "1 2 9"},
       8,
       "Corner number 9 in Surface 1 not defined.\r\n   (Relative point number: 9)",
       1080},
      {{"NumbOffSet 100", "Surf 1", "1 2 9"},
       9,
       "Corner number 101 in Surface 101 not defined.\r\n   (Relative point number: 1)\r\n   "
       "(Relative surface number: 1)",
       1080},
      {{"Surf 0", "1 2 3"}, 8, "Surface number outside [+/-  1-2147483647]", 10120},
      // A number that evaluates to 0 stays 0 under an offset.
      {{"NumbOffSet 10", "Surf 0", "1 2 3"},
       9,
       "Surface number outside [+/-  1-2147483647]",
       10120},
      {{"NumbOffSet 10", "CountSurf 0 2", "1 2 3"},
       9,
       "Surface number outside [+/-  1-2147483647]",
       10120},
      {{"NumbOffSet 10", "Pt 1 0 0 0", "Pt 2 1 0 0", "Surf 1", "0 1 2"},
       11,
       "Corner number 0 in Surface 11 not defined.\r\n   (Relative point number: -10)\r\n   "
       "(Relative surface number: 1)",
       1080},
      {{"Surf 1", "1 2 3", "Surf 1", "2 3 4"}, 0, "Surface: 1 repeated in file!", 10110},
      {{"Surf -1", "1 -2 3"},
       8,
       "Surface number: -1 contains negative corner number(s).\r\nThis is not allowed in a double "
       "symmetric surface - please correct geometry file.",
       1091},
      {{"Surf x", "1 2 3"},
       7,
       "Unable to parse value: <SurfaceNumber> in Surf statementx\r\n\r\n\r\nError parsing "
       "expression:\rX",
       12040},
      {{"MSurf 1"}, 7, "Incomplete MSURF definition - parameters are missing!", 0},
      {{"MSurf 1 0", "1 2 3"},
       7,
       "Invalid number of surfaces >>0<<.\r\n  <NumberOfSurfaces> must be >= 1.",
       0},
      {{"MSurf 1 2", "1 2 3"},
       8,
       "Surf, MSurf or CountSurf statement,\r\n  but corresponding point list is missing(second "
       "line)!\r\n  (maybe lines are out commented)",
       12070},
      {{"CountSurf 1"},
       7,
       "First line of Counter surface (CountSurf) must follow the syntax:\r\nCountSurf <First "
       "Surface Number><NumberOfSurfaces><Optional name>",
       12080},
      {{"CountSurf 1 3", "1 2 4"},
       8,
       "Corner number 5 in Surface 2 not defined.\r\n   (Relative point number: 5)",
       1080},
      {{"LSurf 1"}, 7, "Incomplete LSURF definition - parameters are missing!", 0},
      {{"LSurf 1 -1", "1 2 3"},
       7,
       "Invalid number of surfaces >>-1<<.\r\n  <NumberOfSurfaces> must be >= 1.",
       0},
      {{"LSurf 1 2", "1 2 3 4", "1 2 8"},
       9,
       "Corner number 8 in Surface 1 not defined.\r\n   (Relative point number: 8)",
       1080},
      {{"PListX 1 2"},
       7,
       "Error reading PList statement (PList).Number indicating the PList must be in the range 0 "
       "to 9 e.g. PList0",
       1000015},
      {{"PList1"},
       7,
       "Invalid corner reference >><<.\r\nLine does not contain any corner references.",
       10130},
      {{"ResetPList1 x"},
       7,
       "Error reading ResetPList statement (ResetPList).Statement is followed by a string "
       "ResetPList statement (ResetPList) must follow the syntax:        ResetPList",
       0},
      {{"ResetPListA"},
       7,
       "Error reading ResetPList statement (ResetPList).Number indicating the PList to reset must "
       "be in the range 0 to 9 e.g. ResetPList0",
       0},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    EXPECT_FALSE(RunStatements(R, With(SquareCorners, C.Statements))) << C.Error;
    EXPECT_EQ(R.ErrorString, C.Line == 0 ? C.Error : AtLine(C.Line, C.Error));
    EXPECT_EQ(R.ErrorContextNo, C.Context) << C.Error;
  }
}

TEST_F(ReaderTest, PointListsUnderPtAbsRefKeepAbsoluteReferences) {
  // Corners are numbered from the offset, references are absolute, and a point list gives back
  // what it was given.
  TReadGeometry R;
  ASSERT_TRUE(RunStatements(R, {"NumbOffSet 1000 PtAbsRef", "Pt 1 0 0 0", "Pt 2 1 0 0",
                                "Pt 3 1 1 0", "PList0 1001 1002 -1003", "Surf 1", "PList0"}))
      << R.ErrorString;
  // Adding the offset again when the list is used would give 2001, 2002 and -2003.
  EXPECT_EQ(SurfaceCorners(1001), (std::vector<int32_t>{1001, 1002, -1003}));
}

TEST_F(ReaderTest, MSurfAndCountSurfNumberTheirSurfaces) {
  // Corners 1 .. 4 on the floor and 11 .. 14 above them.
  const std::vector<std::string> Corners8 = {"CountPt 1 4 PtCounter 0 0",
                                             "CountPt 11 4 PtCounter 0 1"};
  struct Case {
    std::vector<std::string> Statements;
    std::vector<int32_t> Surfaces;
    std::vector<std::vector<int32_t>> Lists;  // of the surfaces in that order
  };
  // MSurf reads one corner list for each surface. CountSurf reads a single list and moves each
  // reference by one per surface: 1 2 12 11 becomes 2 3 13 12, and -2 becomes -3. A negative first
  // number gives a mirrored pair at each step, with MSurf -7 going on to -8. A count below one
  // still makes one surface in CountSurf, whereas MSurf refuses it.
  const Case Cases[] = {
      {{"MSurf -7 2 Sides", "1 2 12", "2 3 13"},
       {-7, 7, -8, 8},
       {{-1, -2, -12}, {1, 2, 12}, {-2, -3, -13}, {2, 3, 13}}},
      {{"CountSurf 10 3", "1 2 12 11"},
       {10, 11, 12},
       {{1, 2, 12, 11}, {2, 3, 13, 12}, {3, 4, 14, 13}}},
      {{"CountSurf 10 0", "1 2 12"}, {10}, {{1, 2, 12}}},
      // Before Version4 the numbers of a negative first surface count away from zero, with it
      // upwards; references step away from zero.
      {{"CountSurf -10 2", "1 2 12"},
       {-10, 10, -11, 11},
       {{-1, -2, -12}, {1, 2, 12}, {-2, -3, -13}, {2, 3, 13}}},
      {{"Version4 TRUE", "CountSurf -10 2", "1 2 12"},
       {-10, 10, -9, 9},
       {{-1, -2, -12}, {1, 2, 12}, {-2, -3, -13}, {2, 3, 13}}},
      {{"CountSurf 1 2", "1 -2 12"}, {1, 2}, {{1, -2, 12}, {2, -3, 13}}},
      {{"NumbOffSet 100", "Pt 1 0 0 0", "Pt 2 1 0 0", "Pt 3 1 1 0", "MSurf 1 2", "1 2 3", "3 2 1"},
       {101, 102},
       {{101, 102, 103}, {103, 102, 101}}},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    ASSERT_TRUE(RunStatements(R, With(Corners8, C.Statements))) << R.ErrorString;
    EXPECT_EQ(SurfaceNumbers(), C.Surfaces);
    // The check above does not stop the test when the numbers differ, so both sizes bound the
    // index.
    for (size_t I = 0; I < C.Surfaces.size() && I < C.Lists.size(); ++I)
      EXPECT_EQ(SurfaceCorners(C.Surfaces[I]), C.Lists[I]) << C.Surfaces[I];
  }
}

TEST_F(ReaderTest, LSurfWithOneLoopIsASurf) {
  TReadGeometry R;
  // A single loop has no hole to bridge, so its corners are stored as written. The Pt that follows
  // shows whether the loop line was consumed.
  ASSERT_TRUE(RunStatements(R, With(SquareCorners, {"LSurf 3 1 Plain", "1 2 3 4", "Pt 9 5 5 5"})))
      << R.ErrorString;
  EXPECT_EQ(SurfaceCorners(3), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(0), "Plain");
  EXPECT_EQ(CornerOf(9), TSPt3D(5, 5, 5));  // the index moved past the loop line
}

TEST_F(ReaderTest, LSurfBridgesAHoleOverTheShortestConnection) {
  // A 10 x 10 square and a 2 x 2 hole nearer the left edge; both written counter-clockwise.
  TReadGeometry R;
  ASSERT_TRUE(RunStatements(
      R, {"Pt 1 0 0 0", "Pt 2 10 0 0", "Pt 3 10 10 0", "Pt 4 0 10 0", "Pt 11 1 4 0", "Pt 12 3 4 0",
          "Pt 13 3 6 0", "Pt 14 1 6 0", "LSurf 1 2 Wall with a hole", "1 2 3 4", "11 12 13 14"}))
      << R.ErrorString;
  // The hole runs clockwise now (14 13 12 11). Its corners 14 and 11 lie 1 from the left edge,
  // nearer than any other; 14 comes first and is joined to a new corner at the foot of its
  // perpendicular, (0, 6). The outline starts at that corner.
  const int32_t F = 2147483647;
  // The seam is walked twice, from F to 14 and back when the outline closes. So F and 14 each
  // appear twice, and the surface has 4 + 4 corners and 3 more.
  EXPECT_EQ(SurfaceCorners(1), (std::vector<int32_t>{F, 1, 2, 3, 4, F, 14, 13, 12, 11, 14}));
  EXPECT_EQ(CornerOf(F), TSPt3D(0, 6, 0));
  // New corners take their numbers from the top of the 32-bit range downwards, which keeps them
  // far from the numbers used in the file.
  EXPECT_EQ(R.TelvoInternalUserNumber, F - 1);
  EXPECT_EQ(RoomData->LastCornerIndex, 8);
  // Such corners do not count for NumbOffSet Auto.
  EXPECT_EQ(UserCornerNumbers->GetMax(), 14);
}

TEST_F(ReaderTest, LSurfMayGiveMoreCornersThanAList) {
  // An outline of 5000 corners on a circle, the most a corner list holds, and a square hole:
  // the bridged surface has more.
  TReadGeometry R;
  // PtCounter runs from 0 to 4999, so the angles cover one full turn without repeating the first
  // corner. 1>5000 then gives exactly the number of references a list may hold.
  ASSERT_TRUE(RunStatements(R, {"CountPt 1 5000 10*COS(PtCounter*2*PI/5000) "
                                "10*SIN(PtCounter*2*PI/5000) 0",
                                "Pt 5001 -1 -1 0", "Pt 5002 1 -1 0", "Pt 5003 1 1 0",
                                "Pt 5004 -1 1 0", "LSurf 1 2", "1>5000", "5001>5004"}))
      << R.ErrorString;
  ASSERT_EQ(RoomData->LastWallIndex, 0);
  // 5000 outline corners, 4 hole corners and 3 for the seam: the new corner on the outline twice
  // and the joined hole corner once more. The limit of 5000 applies to each list read, not to the
  // bridged result of 5007.
  EXPECT_EQ(WallCornerNumbers[0].size(), 5000u + 4 + 3);
}
