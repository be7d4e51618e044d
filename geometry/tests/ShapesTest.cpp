/*
 * Runs geometry statements that generate whole shapes, from boxes, cylinders, cones and domes to
 * elevated rows and bounding boxes, and checks the corners and surfaces they leave in the room.
 * Each test hands its statements to Read, which runs them through a new reader and keeps the error
 * text and context number. After a successful read the tests look at the global room arrays; after
 * a refused one they compare the error. The arrays hold stored indices while the statements use
 * user numbers, so the lookup helpers translate through UserCornerNumbers and SurfaceStringHash. A
 * further Read replaces the room, so whatever is needed from an earlier one has to be copied
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/ReadGeometry.h"
#include "geometry/tests/ReaderTestSupport.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

using namespace telvo;
using telvo::testing::ReaderTest;
using telvo::testing::With;

namespace {

struct TCornerAt {
  int32_t Number;
  double x, y, z;
};
// The list is compared as it stands, so the starting corner and the direction of turning count as
// well as the set of corners.
struct TSurfaceOf {
  int32_t Number;
  std::vector<int32_t> Corners;  // user corner numbers
};

// The stored corner of a user number; a missing one ends the test.
const TSPt3D& RequiredCorner(int32_t UserNumber) {
  const int32_t I = UserCornerNumbers->GetTelvoNumber(UserNumber);
  // An exception is used because a gtest ASSERT can't be placed in a function that returns a
  // value. The framework catches it and reports the test as failed, and the negative index never
  // reaches Corners.
  if (I < 0) throw std::runtime_error("no corner " + std::to_string(UserNumber));
  return Corners[static_cast<size_t>(I)];
}

// The user corner numbers of a surface, or {-1} when there is no such surface.
std::vector<int32_t> CornersOfSurface(int32_t UserSurface) {
  const int32_t I = SurfaceStringHash->GetTelvoNumber(UserSurface);
  // Lets a table row state that a surface must be absent, as with {5, {-1}} for a box without its
  // floor. It can't be mixed up with a real surface that uses corner -1, since a surface has more
  // than one corner.
  if (I < 0) return {-1};
  std::vector<int32_t> Numbers;
  // Walls refer to corners by stored index; the translation back to user numbers makes the result
  // comparable with the numbers in the statements.
  for (int32_t C : WallCornerNumbers[static_cast<size_t>(I)])
    Numbers.push_back(UserCornerNumbers->GetNumber(C));
  return Numbers;
}

// Both ends are included: Range(1, 8) has eight numbers. If First is greater than Last the list is
// empty.
std::vector<int32_t> Range(int32_t First, int32_t Last) {
  std::vector<int32_t> V;
  for (int32_t I = First; I <= Last; ++I) V.push_back(I);
  return V;
}

// A is taken by value, so the caller's list stays as it was while B is appended to the copy.
std::vector<int32_t> JoinLists(std::vector<int32_t> A, const std::vector<int32_t>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

double Sin(double Degrees) { return std::sin(Degrees * std::numbers::pi / 180); }
double Cos(double Degrees) { return std::cos(Degrees * std::numbers::pi / 180); }

class ShapesTest : public ReaderTest {
 protected:
  // Reads the statements into a fresh model; False with the error kept in Error.
  bool Read(const std::vector<std::string>& Statements) {
    // The reader lives only for this call, which is why its error text and context number are
    // copied into the fixture before it goes.
    TReadGeometry R;
    const bool Result = RunStatements(R, Statements);
    Error = R.ErrorString;
    Context = R.ErrorContextNo;
    return Result;
  }
  std::string Error;
  int32_t Context = 0;
};

}  // namespace

TEST_F(ShapesTest, GeneratorsMakeTheirCornersAndSurfaces) {
  // One row is one read of a fresh room. The two lists are samples of what to check and may be
  // empty, while the counts cover the whole room and so also catch corners or surfaces that should
  // not have been made.
  struct Case {
    const char* Name;
    std::vector<std::string> Statements;
    // Corners that coincide are counted separately: a full cylinder of 8 sides has two rows of 9,
    // so 18 corners, with the ninth lying on the first. Corners and surfaces from helper
    // statements such as Pt and Surf are included.
    int32_t CornerCount, SurfaceCount;
    std::vector<TCornerAt> CornersAt;
    std::vector<TSurfaceOf> Surfaces;
  };
  // With n rings the step is 180 / (2n + 1), so 3 rings give 180 / 7, about 25.7 degrees. The top
  // row then stands at 3 steps, 77.1 degrees, half a step short of the apex, and the cap closes it
  // there.
  const double G10 = 180.0 / 7;  // the elevation step of a dome of three rings
  // The ring counts in the dome rows fit sides * 90 / angle + 0.5, rounded with halves going to
  // the even number. Ten sides over 360 degrees give 3; eight sides give 2.5 and so 2; four sides
  // over 90 degrees give 4.5 and so 4. ONVert yields 2n + 1, which is why corner 1000 has x = 7
  // for three rings and x = 5 for two.
  const double G4 = 36;          // ... and of two rings
  // Numbers are reserved even when the part is not made. A box has walls 1 to 4, floor 5 and lid
  // 6, and with its lid alone the lid is still 6. A cylinder of n sides starts its second row at n
  // + 2 and gives its caps 2n + 3 and 2n + 4, so 19 and 20 for n = 8; a partial one uses the same
  // two numbers for its centre corners. ElevSurf2 leaves a gap as well: four corners from 1 are
  // raised to 6 to 9. A negative box number adds a copy mirrored in y.
  const Case Cases[] = {
      {"closed box",
       {"Box 1 4 3 2.5 TB"},
       8,
       6,
       {{1, 2, 1.5, 0}, {2, -2, 1.5, 0}, {3, -2, -1.5, 0}, {4, 2, -1.5, 0}, {7, -2, -1.5, 2.5}},
       {{1, {1, 2, 6, 5}},
        {2, {2, 3, 7, 6}},
        {3, {3, 4, 8, 7}},
        {4, {4, 1, 5, 8}},
        {5, {1, 2, 3, 4}},
        {6, {5, 6, 7, 8}}}},
      {"box without caps", {"Box 1 4 3 2.5 N"}, 8, 4, {}, {{4, {4, 1, 5, 8}}, {5, {-1}}}},
      {"box with its top only", {"Box 1 4 3 2.5 t"}, 8, 5, {}, {{5, {-1}}, {6, {5, 6, 7, 8}}}},
      {"mirrored box",
       {"Box -1 4 3 2.5 N"},
       16,
       8,
       {{-1, 2, -1.5, 0}, {-6, -2, -1.5, 2.5}},
       {{-1, {-1, -2, -6, -5}}, {1, {1, 2, 6, 5}}, {-4, {-4, -1, -5, -8}}}},
      {"floor rectangle", {"Box 1 4 3 0 N"}, 4, 1, {{3, -2, -1.5, 0}}, {{1, {1, 2, 3, 4}}}},
      {"rectangle in x = 0",
       {"Box 1 0 3 2 TB"},
       4,
       1,
       {{1, 0, 1.5, 0}, {2, 0, -1.5, 0}, {3, 0, -1.5, 2}, {4, 0, 1.5, 2}},
       {{1, {1, 2, 3, 4}}}},
      {"rectangle in y = 0",
       {"Box 1 4 0 2 N"},
       4,
       1,
       {{1, 2, 0, 0}, {2, -2, 0, 0}, {3, -2, 0, 2}, {4, 2, 0, 2}},
       {{1, {1, 2, 3, 4}}}},
      {"numbers after an offset",
       {"NumbOffSet 100", "Box 1 4 3 2.5 B"},
       8,
       5,
       {{101, 2, 1.5, 0}},
       {{105, {101, 102, 103, 104}}}},
      {"Version4 numbering",
       {"Version4 TRUE", "NumbOffSet 10", "Box -3 4 3 2.5 N"},
       16,
       8,
       {{7, 2, 1.5, 0}},
       {{-7, {-7, -8, -12, -11}}, {10, {10, 7, 11, 14}}}},
      {"box placed by the transformation",
       {"MRotateZ 90", "MTranslate 10 0 0", "Box 1 4 3 2.5 N"},
       8,
       4,
       {{1, 10 - 1.5, 2, 0}, {3, 10 + 1.5, -2, 0}},
       {}},
      {"full cylinder",
       {"Cylinder 1 8 2 360 3 TB"},
       18,
       10,
       {{3, 0, 2, 0}, {5, -2, 0, 0}, {9, 2, 0, 0}, {12, 0, 2, 3}, {18, 2, 0, 3}},
       {{1, {1, 2, 11, 10}}, {8, {8, 9, 18, 17}}, {19, Range(1, 8)}, {20, Range(10, 17)}}},
      {"half cylinder with centre corners",
       {"Cylinder 1 8 2 180 3 TB"},
       20,
       10,
       {{5, 0, 2, 0}, {9, -2, 0, 0}, {19, 0, 0, 0}, {20, 0, 0, 3}},
       {{19, JoinLists(Range(1, 9), {19})}, {20, JoinLists(Range(10, 18), {20})}}},
      {"cylinder turning the other way",
       {"Cylinder 1 4 2 -360 3 B"},
       10,
       5,
       {{2, 0, -2, 0}, {5, 2, 0, 0}},
       {{11, {1, 2, 3, 4}}, {12, {-1}}}},
      {"sector of a cylinder of length 0",
       {"Cylinder 1 4 2 90 0 N"},
       6,
       1,
       {{3, Cos(45) * 2, Sin(45) * 2, 0}, {5, 0, 2, 0}, {11, 0, 0, 0}},
       {{11, JoinLists(Range(1, 5), {11})}}},
      {"arched shell",
       {"Cylinder2 1 6 4 1 5 N"},
       14,
       6,
       {{1, 2, 0, 0}, {4, 0, 1, 0}, {7, -2, 0, 0}, {8, 2, 0, 5}},
       {{6, {6, 7, 14, 13}}}},
      {"half tube bulging to -y",
       {"Cylinder2 1 4 4 -2 1 TB"},
       10,
       6,
       {{1, 2, 0, 0}, {3, 0, -2, 0}, {5, -2, 0, 0}},
       {{11, Range(1, 5)}, {12, Range(6, 10)}}},
      {"cone",
       {"Cone 1 4 1 360 2 Spire"},
       6,
       4,
       {{2, 0, 1, 0}, {5, 1, 0, 0}, {6, 0, 0, 2}},
       {{1, {1, 2, 6}}, {4, {4, 5, 6}}}},
      {"dome of three rings",
       {"Dome 1 10 5 360", "Pt 1000 ONVert 0 0"},
       45,
       31,
       {{1, 5, 0, 0},
        {12, 5 * Cos(G10), 0, 5 * Sin(G10)},
        {34, 5 * Cos(3 * G10), 0, 5 * Sin(3 * G10)},
        {1000, 7, 0, 0}},
       {{1, {1, 2, 13, 12}}, {30, {32, 33, 44, 43}}, {31, Range(34, 43)}}},
      {"dome whose ring count rounds to even",
       {"Dome 1 8 5 360", "Pt 1000 ONVert 0 0"},
       28,
       17,
       {{1000, 5, 0, 0}},
       {{17, Range(19, 26)}}},
      {"half dome",
       {"Dome 1 4 5 180", "Surf 100 Section", "PListA"},
       16,
       10,
       {{5, -5, 0, 0}, {16, 0, 0, 5 * Sin(2 * G4)}, {11, 5 * Cos(2 * G4), 0, 5 * Sin(2 * G4)}},
       {{9, {11, 12, 13, 14, 15, 16}}, {100, {1, 6, 11, 16, 15, 10, 5}}}},
      {"quarter dome has two sections",
       {"Dome 1 4 5 90", "Surf 100", "PListB"},
       26,
       18,
       {},
       {{100, {5, 10, 15, 20, 25, 26}}}},
      {"full dome's seam",
       {"Dome 1 4 5 360", "Surf 100 Seam", "PListB"},
       15,
       10,
       {{5, 5, 0, 0}},
       {{100, {5, 10, 15}}, {9, {11, 12, 13, 14}}}},
      {"surfaces between two rows",
       {"Pt 1 0 0 0", "Pt 2 1 0 0", "Pt 3 2 0 0", "Pt 11 0 1 0", "Pt 12 1 1 0", "Pt 13 2 1 0",
        "RevSurf 1 1 11 2 Side"},
       6,
       2,
       {},
       {{1, {1, 2, 12, 11}}, {2, {2, 3, 13, 12}}}},
      {"elevated row",
       {"Pt 1 0 0 0", "Pt 2 1 0 0", "Pt 3 1 1 0", "Pt 4 0 1 0", "ElevSurf 1 1 3 2.5"},
       8,
       3,
       {{5, 0, 0, 2.5}, {8, 0, 1, 2.5}},
       {{1, {1, 2, 6, 5}}, {3, {3, 4, 8, 7}}}},
      {"elevated closed ring",
       {"Pt 1 0 0 0", "Pt 2 1 0 0", "Pt 3 1 1 0", "Pt 4 0 1 0", "ElevSurf2 1 1 4 2.5 TB"},
       8,
       6,
       {{6, 0, 0, 2.5}, {9, 0, 1, 2.5}},
       {{1, {1, 2, 7, 6}}, {4, {4, 1, 6, 9}}, {5, {-1}}, {6, {1, 2, 3, 4}}, {7, {6, 7, 8, 9}}}},
      {"ring of two corners without caps",
       {"Pt 1 0 0 0", "Pt 2 1 0 0", "ElevSurf2 1 1 2 2.5 N"},
       4,
       2,
       {{4, 0, 0, 2.5}, {5, 1, 0, 2.5}},
       {{1, {1, 2, 5, 4}}, {2, {2, 1, 4, 5}}}},
      {"bounding box standing on the floor",
       {"MTranslate 5 4 0", "Box 1 10 8 3 TB", "BoundingBox 1000 10 Z"},
       16,
       12,
       {{1000, 10.5, 8.4, 0}, {1006, -0.5, -0.4, 3.3}},
       {{1004, {1000, 1001, 1002, 1003}}, {1005, {1004, 1005, 1006, 1007}}}},
      {"bounding box centred in z, after a unit and axis change",
       {"MTranslate 5 4 0", "Box 1 10 8 3 TB", "BoundingBox 1000 10", "Unit Millimetres",
        "CoordSys -X Y Z"},
       16,
       12,
       {{1000, 10.5, 8.4, -0.15}, {1004, 10.5, 8.4, 3.15}},
       {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Stops the test at the first statement list that is refused, because the checks below would
    // otherwise look at a room that was not completed.
    ASSERT_TRUE(Read(C.Statements)) << Error;
    EXPECT_EQ(RoomData->LastCornerIndex + 1, C.CornerCount);
    EXPECT_EQ(RoomData->LastWallIndex + 1, C.SurfaceCount);
    for (const TCornerAt& P : C.CornersAt) {
      SCOPED_TRACE("corner " + std::to_string(P.Number));
      const TSPt3D& Q = RequiredCorner(P.Number);
      // Neighbouring single precision values near 10 lie about 1e-6 apart, and the largest
      // coordinates here are a little above 10, so the tolerance leaves room for one or two such
      // steps.
      EXPECT_NEAR(Q.x, P.x, 2e-6);
      EXPECT_NEAR(Q.y, P.y, 2e-6);
      EXPECT_NEAR(Q.z, P.z, 2e-6);
    }
    for (const TSurfaceOf& S : C.Surfaces)
      EXPECT_EQ(CornersOfSurface(S.Number), S.Corners) << "surface " << S.Number;
  }
}

TEST_F(ShapesTest, NamesAreTheRestOfTheLine) {
  // The numbers are spread out because each shape takes a run of them and a repeated one is
  // refused. The dome at 20 uses corners 20 to 34, and the ring at 100 adds 104 to 106. The double
  // blank in the first name checks that inner blanks are kept.
  ASSERT_TRUE(Read({"Box 1 4 3 2.5 N Main  hall", "Cone 10 4 1 360 2 Spire top",
                    "Dome 20 4 1 360 Cupola", "Pt 100 0 0 0", "Pt 101 1 0 0", "Pt 102 0 1 0",
                    "ElevSurf2 40 100 3 1 N Ring wall"}))
      << Error;
  // Takes the user number of a shape's first surface and goes through the stored index, which is
  // what GetSurfaceComment is given.
  const auto Name = [](int32_t UserSurface) {
    return SurfaceStringHash->GetSurfaceComment(SurfaceStringHash->GetTelvoNumber(UserSurface));
  };
  EXPECT_EQ(Name(1), "Main  hall");
  EXPECT_EQ(Name(10), "Spire top");
  EXPECT_EQ(Name(20), "Cupola");
  EXPECT_EQ(Name(40), "Ring wall");
}

TEST_F(ShapesTest, TheSecondDomeFormMatchesTheFirstOnAHemisphere) {
  ASSERT_TRUE(Read({"Dome 1 6 5 360"})) << Error;
  // A copy is needed here, since the next Read fills the same global array with the second dome.
  std::vector<TSPt3D> First(Corners.begin(), Corners.begin() + RoomData->LastCornerIndex + 1);
  // Dome2 takes a diameter and a rise where Dome takes a radius. A diameter of 10 with a rise of 5
  // is the hemisphere of radius 5, the one case where both forms describe the same shape.
  ASSERT_TRUE(Read({"Dome2 1 6 10 5 360"})) << Error;
  // Ends the test on different counts, so the loop can't index past the shorter list. The
  // comparison goes by stored index, so the order of the corners has to agree too.
  ASSERT_EQ(RoomData->LastCornerIndex + 1, static_cast<int32_t>(First.size()));
  for (size_t I = 0; I < First.size(); ++I) {
    EXPECT_NEAR(Corners[I].x, First[I].x, 2e-6);
    EXPECT_NEAR(Corners[I].y, First[I].y, 2e-6);
    EXPECT_NEAR(Corners[I].z, First[I].z, 2e-6);
  }

  // A shallow dome hanging down: the base ring on z = 0 with the diameter given, the rest
  // between the base and the rise below it, and the apex cap half a step above the lowest point.
  ASSERT_TRUE(Read({"Dome2 1 8 10 -2 360"})) << Error;
  // Eight sides make a base row of nine corners, the ninth closing the ring on the first. Their
  // distance from the axis is half the diameter, 10 / 2 = 5.
  for (int32_t i = 1; i <= 9; ++i) {
    const TSPt3D& P = RequiredCorner(i);
    EXPECT_NEAR(std::hypot(P.x, P.y), 5, 2e-6);
    EXPECT_NEAR(P.z, 0, 2e-6);
  }
  for (int32_t I = 0; I <= RoomData->LastCornerIndex; ++I) {
    EXPECT_LE(Corners[static_cast<size_t>(I)].z, 1e-6);
    EXPECT_GT(Corners[static_cast<size_t>(I)].z, -2);
  }
}

TEST_F(ShapesTest, ErrorsOfTheGenerators) {
  struct Case {
    std::vector<std::string> Statements;  // the failing statement is the last
    std::string Text;
    int32_t Context;
  };
  // The syntax text is expected when the number of arguments is too small, here a Box without its
  // T/B/N.
  const std::string Box =
      "Box command must follow the syntax:\r\nBox "
      "<Number><Length><Width><Height><T/B/N><optional name>";
  // A unit square of four corners for the statements that build on existing points. Its size
  // matters: an ElevSurf of four sections needs a fifth point, and the error names number 5.
  const std::vector<std::string> Ring{"Pt 1 0 0 0", "Pt 2 1 0 0", "Pt 3 1 1 0", "Pt 4 0 1 0"};
  // The list comes in by value, so Ring can be reused by many rows. Appending the statement last
  // keeps the rule that the failing one ends the list.
  const auto After = [](std::vector<std::string> Lines, const std::string& Last) {
    Lines.push_back(Last);
    return Lines;
  };
  // Several rows sit just past a limit: a Cylinder2 height of -2.01 against half a width of 2, a
  // Dome2 height of 5.1 against 5, a revolution of -361 degrees and a scale of 4.9. TB is accepted
  // but BT is not, even for a flat box. ElevSurf2 refuses two sections with caps, yet takes them
  // with N, as the table of good shapes shows. The last Box starts at 2147483645, so its eight
  // corner numbers would run past 2147483647.
  const Case Cases[] = {
      {{"Box 1 4 3 2.5"}, Box, 1000014},
      {{"Box 0 4 3 2.5 N"}, "Box number must be different from zero (0).", 1000014},
      {{"Box 1 4 3 2.5 X"}, "Specifying <T/B/N> in Box.\r\r Must be either T, B, TB or N.",
       1000014},
      {{"Box 1 4 3 0 BT"}, "Specifying <T/B/N> in Box.\r\r Must be either T, B, TB or N.",
       1000014},
      {{"Box 1 -4 3 2.5 N"}, "Dimensions (Width, Length and Height) must be >= 0 in Box.",
       1000014},
      {{"Box 1 4 0 0 N"},
       "At least two of the dimensions Width, Length and Height must be > 0 in Box.", 1000014},
      {{"Cylinder 0 8 2 360 3 TB"}, "Cylinder number must be different from zero (0).", 1000012},
      {{"Cylinder 1 2 2 360 3 TB"}, "Number of surfaces in cylinder <SurfacesInCylinder> must be > 2.",
       1000012},
      {{"Cylinder 1 8 0 360 3 TB"}, "Radius in cylinder <Radius> must be > Zero (0).", 1000012},
      {{"Cylinder 1 8 2 0 3 TB"},
       "Revolution angle in Cylinder <RevAngle> must be within the range +/-360 degrees and "
       "different from zero (0).",
       1000012},
      {{"Cylinder 1 8 2 -361 3 TB"},
       "Revolution angle in Cylinder <RevAngle> must be within the range +/-360 degrees and "
       "different from zero (0).",
       1000012},
      {{"Cylinder 1 8 2 360 0"}, "Specifying <T/B/N> in Cylinder.\r\r Must be either T, B, TB or N.",
       1000012},
      {{"Cylinder2 0 6 4 1 5 N"}, "Cylinder2 number must be different from zero (0).", 1000011},
      {{"Cylinder2 1 2 4 1 5 N"},
       "Number of surfaces in Cylinder2 <SurfacesInCylinder> must be > 2.", 1000011},
      {{"Cylinder2 1 6 0 1 5 N"}, "Width in cylinder2 <Width> must be > Zero (0).", 1000011},
      {{"Cylinder2 1 6 4 0 5 N"}, "Height of Cylinder2 <Height> must be different from zero (0).",
       1000011},
      {{"Cylinder2 1 6 4 -2.01 5 N"},
       "Height of Cylinder2 <Height> must be less or equal half a width <Width>.", 1000011},
      {{"Cylinder2 1 6 4 1 0 N"}, "Length in Cylinder2 <Length> must be > Zero (0).", 1000011},
      {{"Cylinder2 1 6 4 1 5 Q"},
       "Specifying <T/B/N> in Cylinder2.\r\r Must be either T, B, TB or N.", 1000011},
      {{"Cone 0 4 1 360 2"}, "Cone number must be different from zero (0).", 1000013},
      {{"Cone 1 2 1 360 2"}, "Number of surfaces in cone <SurfacesInCone> must be > 2.", 1000013},
      {{"Cone 1 4 -1 360 2"}, "Radius in cone <Radius> must be > Zero (0).", 1000013},
      {{"Cone 1 4 1 400 2"},
       "Revolution angle in Cone <RevAngle> must be within the range +/-360 degrees and "
       "different from zero (0).",
       1000013},
      {{"Cone 1 4 1 360 0"}, "Height in cone <Height> must be different from Zero (0).", 1000013},
      {{"Dome 0 4 1 360"}, "Dome number must be different from zero (0).", 1000010},
      {{"Dome 1 2 1 360"}, "Number of surfaces in Dome <SurfacesInHorizontalRing> must be > 2.",
       1000010},
      {{"Dome 1 4 0 360"}, "Radius in Dome <Radius> must be > Zero (0).", 1000010},
      {{"Dome 1 4 1 0"},
       "Revolution angle in Dome <RevAngle> must be within the range +/-360 degrees and "
       "different from zero (0).",
       1000010},
      {{"Dome2 0 4 10 5 360"}, "Dome2 number must be different from zero (0).", 1000009},
      {{"Dome2 1 2 10 5 360"},
       "Number of surfaces in Dome2 <SurfacesInHorizontalRing> must be > 2.", 1000009},
      {{"Dome2 1 4 0 5 360"}, "Width in Dome2 <Width> must be > Zero (0).", 1000009},
      {{"Dome2 1 4 10 0 360"}, "Height of Dome2 <Height> must be different from zero (0).",
       1000009},
      {{"Dome2 1 4 10 5.1 360"},
       "Height of Dome2 <Height> must be less or equal half a diametre <Diametre>.", 1000009},
      {{"Dome2 1 4 10 5 -720"},
       "Revolution angle in Dome <RevAngle> must be within the range +/-360 degrees and "
       "different from zero (0).",
       1000009},
      {{"BoundingBox 1000"},
       "BoundingBox command must follow the syntax:\r\nBoundingBox <Number><Scale (%)><optional "
       "parameter align to floor - Z>",
       169015},
      {{"BoundingBox 1000 2*5"}, "Format error BoundingBox, unable to read Scale", 10040},
      {{"BoundingBox 1000 4.9"}, "Format error BoundingBox, Scale must be at least 5 (%)", 10040},
      {After(Ring, "RevSurf 1 1 3 0"),
       "Invalid number for <SectionsInRevSurf> in RevSurf.\r\nA Revolution surfaces (RevSurf) "
       "must contain at least 1 section.",
       12090},
      {After(Ring, "ElevSurf 1 -1 3 2"), "<FirstPointNumber>:-1 outside [1-2147483647]", 0},
      {After(Ring, "ElevSurf 1 1 0 2"),
       "Invalid number for <SectionsInElevSurf> in RevSurf.\r\nAn Elevation surfaces (ElevSurf) "
       "must contain at least 1 section.",
       0},
      {After(Ring, "ElevSurf 1 1 4 2"),
       "Error in Elevation surface, referencing point number:5 which does not exist!", 0},
      {After(Ring, "ElevSurf2 1 1 4 2 X"),
       "Specifying <T/B/N> in Box.\r\r Must be either T, B, TB or N.", 0},
      {After(Ring, "ElevSurf2 1 1 2 2 TB"),
       "Invalid number for <SectionsInElevSurf> in ElevSurf2.\r\nA closed elevation surface "
       "(ElevSurf2) must contain at least 3 sections.",
       0},
      {After(Ring, "ElevSurf2 1 1 1 2 N"),
       "Invalid number for <SectionsInElevSurf> in ElevSurf2.\r\nA closed elevation surface "
       "(ElevSurf2) must contain at least 3 sections.",
       0},
      // Numbers that evaluate to 0 stay 0 and the surface checks report them.
      {After(Ring, "RevSurf 0 1 2 1"), "Surface number outside [+/-  1-2147483647]", 10120},
      {After(Ring, "RevSurf 1 0 2 1"),
       "Corner number 0 in Surface 1 not defined.\r\n   (Relative point number: 0)", 1080},
      {After(With(Ring, {"NumbOffSet 10 PtAbsRef"}), "ElevSurf 0 1 3 2"),
       "Surface number outside [+/-  1-2147483647]", 10120},
      {{"Box 2147483645 4 3 2.5 N"}, "<Number>2147483645 outside [1-2147483647]", 1000014},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Statements.back());
    // EXPECT rather than ASSERT, so one wrong message does not hide the rows after it.
    EXPECT_FALSE(Read(C.Statements));
    EXPECT_EQ(Error, AtLine(2 + static_cast<int>(C.Statements.size()), C.Text));
    EXPECT_EQ(Context, C.Context);
  }
}

// An unbalanced bracket and an unknown name are both reported under the label of the argument in
// which they stand, here the cylinder's length. The last read is refused for another reason: both
// shapes start at number 1.
TEST_F(ShapesTest, ExpressionsUseTheLabelsOfTheirArgument) {
  EXPECT_FALSE(Read({"Cylinder 1 8 2 360 ((3 TB"}));
  EXPECT_NE(Error.find("<Length> in Cylinder statement"), std::string::npos) << Error;
  EXPECT_EQ(Context, 1000012);
  EXPECT_FALSE(Read({"Cylinder 1 8 2 360 Nowhere TB"}));
  EXPECT_NE(Error.find("<Length> in Cylinder statement"), std::string::npos) << Error;
  EXPECT_FALSE(Read({"Dome 1 4 1 360", "Box 1 4 3 2.5 N"}));
  EXPECT_NE(Error.find("repeated"), std::string::npos) << Error;
}

// A row of 100000 sides has 100001 corners, so 50 rows already pass the limit of 5000000, and an
// angle this small asks for far more rows than that. The generator has to stop with an error, and
// no corner may remain in the room afterwards.
TEST_F(ShapesTest, AnAbsurdRingStopsAtTheCornerLimit) {
  EXPECT_FALSE(Read({"Dome 1 100000 1 0.001"}));
  EXPECT_NE(Error.find("Room contains too many corners: max 5000000"), std::string::npos) << Error;
  EXPECT_EQ(RoomData->LastCornerIndex, -1);
}

TEST_F(ShapesTest, BoundingBoxUsesTheNumberAndOffsetAtTheEndOfTheFile) {
  // The statement is carried out after the rest of the file has been read, with the values valid
  // then: n is 2000 and the offset 5, so the corners start at 2005 and not at 1000. The lower case
  // z is accepted as well.
  ASSERT_TRUE(Read({"Var n 1000", "Box 1 10 8 3 TB", "BoundingBox n 10 z", "n 2000",
                    "NumbOffSet 5"}))
      << Error;
  // The floor is the fifth surface, so its number is 2005 + 4, and it uses the first four corners.
  EXPECT_EQ(CornersOfSurface(2009), (std::vector<int32_t>{2005, 2006, 2007, 2008}));
  const TSPt3D& P = RequiredCorner(2005);
  // The box reaches from -5 to 5 in x and from -4 to 4 in y. Ten percent more gives 5.5 and 4.4,
  // while z keeps the floor at 0.
  EXPECT_NEAR(P.x, 5.5, 2e-6);
  EXPECT_NEAR(P.y, 4.4, 2e-6);
  EXPECT_NEAR(P.z, 0, 2e-6);
}

TEST_F(ShapesTest, ShapesReplaceTheOutlineLists) {
  // The cone leaves PListB empty, so the surface that names it fails.
  EXPECT_FALSE(Read({"Box 1 4 3 2.5 N", "Cone 10 4 1 360 2", "Surf 100", "PListB"}));
  EXPECT_NE(Error.find("Referencing a PList which contains no points!"), std::string::npos)
      << Error;
  // The failed read above left no room to go on with, so the shapes are read again. PListA now
  // holds the cone's base and nothing of the box before it; corner 14, which closes the ring on
  // 10, is left out, as a repeated point has no place in the outline.
  ASSERT_TRUE(Read({"Box 1 4 3 2.5 N", "Cone 10 4 1 360 2", "Surf 100", "PListA"})) << Error;
  EXPECT_EQ(CornersOfSurface(100), (std::vector<int32_t>{10, 11, 12, 13}));
}
