/*
 * Reads rooms from text into the global room model, repairs their walls and writes them out again,
 * then checks the walls in memory or the text of the file. The writer changes the model in place
 * while it repairs, so shapes for comparison have to be taken after writing. The round trip reads
 * the written file afresh and expects the same walls. A binary cache lies beside the room file and
 * is removed before a rewritten file is read, so that the text is what counts. One test sets
 * corners, walls and planes by hand instead of reading them.
 */
#include "geometry/FlatModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "geometry/LoopSurfaces.h"
#include "geometry/PreProcessedGeometry.h"
#include "geometry/ReadGeometry.h"
#include "geometry/SketchUpParFile.h"
#include "geometry/WallGeometry.h"
#include "geometry/tests/ReaderTestSupport.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"

namespace telvo {
namespace {

using telvo::testing::ExamplesFolder;

// One wall's corners as positions, with its area and layer: what must survive writing and
// reading back.
struct TWallShape {
  std::vector<TSPt3D> Corners;
  double Area = 0;
  std::string Layer;
};

std::vector<TWallShape> Shapes() {
  std::vector<TWallShape> Result;
  for (std::size_t w = 0; w < WallCornerNumbers.size(); ++w) {
    const TWallCornerNumbers& Wall = WallCornerNumbers[w];
    // Emptied walls keep their place in the model but have no shape, so an index into the result
    // is not a wall number.
    if (Wall.size() < 3) continue;
    TWallShape S;
    double ax = 0, ay = 0, az = 0;
    for (std::size_t i = 0; i < Wall.size(); ++i) {
      const TSPt3D& A = Corners[static_cast<std::size_t>(Wall[i])];
      const TSPt3D& B = Corners[static_cast<std::size_t>(Wall[(i + 1) % Wall.size()])];
      // Corners are held relative to the room box; adding its minimum gives file coordinates,
      // which stay comparable even if the box differs after reading back.
      S.Corners.push_back(A + TSPt3D(RoomData->RoomBoxMin));
      ax += double(A.y) * B.z - double(A.z) * B.y;
      ay += double(A.z) * B.x - double(A.x) * B.z;
      az += double(A.x) * B.y - double(A.y) * B.x;
    }
    // The summed cross products form a vector twice as long as the area. This also holds for
    // concave walls, whichever corner comes first.
    S.Area = 0.5 * std::sqrt(ax * ax + ay * ay + az * az);
    // The record is looked up by the wall's number in the model, not by its place in Result.
    S.Layer = LayerList->Strings(SurfaceStringHash->GetSurfaceRecord(static_cast<int32_t>(w)).LayerNo);
    Result.push_back(S);
  }
  return Result;
}

class FlatModelTest : public telvo::testing::ReaderTest {
 protected:
  // The layer list is emptied first so that layers of a room read earlier cannot shift the layer
  // numbers.
  bool Read() {
    *LayerList = TLayerList();
    TReadGeometry R;
    const bool Ok = R.ReadFile();
    EXPECT_TRUE(Ok) << R.ErrorString;
    if (Ok) ComputeWallGeometry();
    return Ok;
  }
  std::vector<std::string> FileLines() {
    std::string Text = telvo::testing::ReadTextFile(RoomBaseName + ".Par");
    // The file has to open with the UTF-8 byte order mark; the scan starts behind its three bytes.
    EXPECT_EQ(Text.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::string> Lines;
    std::size_t From = 3;
    while (From < Text.size()) {
      const std::size_t End = Text.find("\r\n", From);
      EXPECT_NE(End, std::string::npos) << "every line ends with CR LF";
      // Without this exit, npos + 2 would wrap round to 1 and the scan would start over without
      // end.
      if (End == std::string::npos) break;
      Lines.push_back(Text.substr(From, End - From));
      From = End + 2;
    }
    return Lines;
  }
  // Normalises the room read, reads the written file and compares the walls.
  void RoundTrip() {
    ASSERT_TRUE(WriteSketchUpCompatibleParFile());
    const std::vector<TWallShape> Repaired = Shapes();
    // With the cache gone, the walls must come from the text just written.
    std::filesystem::remove(RoomBaseName + ".BinaryEx4");
    ASSERT_TRUE(Read());
    const std::vector<TWallShape> Again = Shapes();
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(Again.size(), Repaired.size());
    for (std::size_t w = 0; w < Again.size(); ++w) {
      SCOPED_TRACE(w);
      EXPECT_EQ(Again[w].Layer, Repaired[w].Layer);
      // The tolerance grows with the wall: an area of 100 may differ by 0.0011, a tiny one by
      // about 0.0001.
      EXPECT_NEAR(Again[w].Area, Repaired[w].Area, 1e-4 + 1e-5 * Repaired[w].Area);
      // Corners are compared place by place, so their order and the starting corner must survive
      // too.
      ASSERT_EQ(Again[w].Corners.size(), Repaired[w].Corners.size());
      for (std::size_t c = 0; c < Again[w].Corners.size(); ++c)
        EXPECT_LT(LengthS(Again[w].Corners[c] - Repaired[w].Corners[c]), 2e-4f);
    }
  }
};

TEST_F(FlatModelTest, SingleRectangleLineByLine) {
  // Point 9 belongs to no surface and is missing from the expected file, and surface 7 is written
  // as number 1.
  WritePar({"Pt 1 0 0 0", "Pt 2 2 0 0", "Pt 3 2 1 0", "Pt 4 0 1 0", "Pt 9 5 5 5",
            "Surf 7 Floor", "1 2 3 4"});
  ASSERT_TRUE(Read());
  ASSERT_TRUE(WriteSketchUpCompatibleParFile());
  const std::string Layer = StatementSafeName(LayerList->Strings(0));
  EXPECT_EQ(FileLines(),
            (std::vector<std::string>{"###", "BlockBegin Corner section", "Pt 1\t0\t0\t0",
                                      "Pt 2\t2\t0\t0", "Pt 3\t2\t1\t0", "Pt 4\t0\t1\t0",
                                      "BlockBegin Layer\t" + Layer,
                                      "Layer\t\"" + Layer + "\"\tBlue", "LSurf\t1\t1\tFloor",
                                      "1\t2\t3\t4\t", "BlockEnd Layer\t" + Layer,
                                      "BlockEnd Surface section", "###"}));
  EXPECT_FALSE(std::filesystem::exists(RoomBaseName + ".UpdateMaterials"));

  // A decimal comma set for the program does not reach the file. The geometry cache of the first
  // room goes, so that a file rewritten within the same second is read afresh.
  WritePar({"Pt 1 0 0 0", "Pt 2 2.5 0 0", "Pt 3 2.5 1.25 0", "Surf 1 Floor", "1 2 3"});
  std::filesystem::remove(RoomBaseName + ".BinaryEx4");
  ASSERT_TRUE(Read());
  const char Separator = DecimalSeparator();
  SetDecimalSeparator(',');
  const bool Written = WriteSketchUpCompatibleParFile();
  // The separator is put back before the assertion, which would leave the test on failure and pass
  // the comma on to later tests.
  SetDecimalSeparator(Separator);
  ASSERT_TRUE(Written);
  EXPECT_EQ(FileLines().at(4), "Pt 3\t2.5\t1.25\t0");
}

TEST_F(FlatModelTest, BowTieIsCutIntoTwoTriangles) {
  WritePar({"Layer \"A\" Maroon", "Layer \"B\" Green", "Pt 1 0 0 0", "Pt 2 1 1 0", "Pt 3 1 0 0",
            "Pt 4 0 1 0", "Pt 5 0 0 1", "Pt 6 1 0 1", "Surf 1 Tie", "1 2 3 4", "Surf 2 Side",
            "1 3 6 5"});
  ASSERT_TRUE(Read());
  ASSERT_EQ(LayerList->Strings(2), "B");
  ASSERT_TRUE(WriteSketchUpCompatibleParFile());
  // The tie's edges (0,0)-(1,1) and (1,0)-(0,1) cross at (0.5,0.5). One triangle keeps wall 0, the
  // side stays wall 1 and the other triangle is appended as wall 2, written as surface 3.
  ASSERT_EQ(WallCornerNumbers.size(), 3U);
  EXPECT_EQ(WallCornerNumbers[0].size(), 3U);
  EXPECT_EQ(WallCornerNumbers[2].size(), 3U);
  EXPECT_EQ(Corners.size(), 7U);  // one new corner at the crossing
  const TSPt3D X = Corners[6] + TSPt3D(RoomData->RoomBoxMin);
  EXPECT_NEAR(X.x, 0.5f, 1e-5f);
  EXPECT_NEAR(X.y, 0.5f, 1e-5f);
  const std::vector<std::string> Lines = FileLines();
  const auto Count = [&Lines](const std::string& L) { return std::count(Lines.begin(), Lines.end(), L); };
  EXPECT_EQ(Count("LSurf\t1\t1\tSurf_1"), 1);
  EXPECT_EQ(Count("LSurf\t3\t1\tSurf_1"), 1);
  // All three walls lie on layer B: one block in its colour.
  EXPECT_EQ(Count("Layer\t\"B\"\tGray"), 1);
  // The cut leaves this empty file behind, whereas the plain rectangle above must not produce it.
  EXPECT_TRUE(std::filesystem::exists(RoomBaseName + ".UpdateMaterials"));
  EXPECT_EQ(std::filesystem::file_size(RoomBaseName + ".UpdateMaterials"), 0U);
}

TEST_F(FlatModelTest, RepairCases) {
  // Corners 0.00001 apart merge into the lower number; a wall listing it twice keeps it once.
  WritePar({"Pt 1 0 0 0", "Pt 2 1 0 0", "Pt 3 1 1 0", "Pt 4 0 1 0", "Pt 5 1.00001 1 0",
            "Pt 6 0.5 1.5 0.01", "Surf 1 Square", "1 2 3 5 4", "Surf 2 Warped", "4 3 6"});
  ASSERT_TRUE(Read());
  // Points 3 and 5 are corners 2 and 4, so the square goes from 0 1 2 4 3 to 0 1 2 2 3 and then
  // loses the double.
  MergeCoincidentCorners(0.00002f);
  EXPECT_EQ(WallCornerNumbers[0], (TWallCornerNumbers{0, 1, 2, 3}));

  // A wall with two corners is emptied; a wall repeating a corner stays as it is.
  WallCornerNumbers.push_back({0, 1});
  WallCornerNumbers.push_back({0, 1, 2, 0, 3});
  const TCutWallMap Cut = reviseSelfCrossingsInFlatModel();
  EXPECT_TRUE(Cut.empty());
  EXPECT_TRUE(WallCornerNumbers[2].empty());
  EXPECT_EQ(WallCornerNumbers[3].size(), 5U);

  // A wall is a closed loop, so the last 4 stands next to the first and goes as well.
  TWallCornerNumbers Wall{4, 4, 5, 6, 6, 4};
  RemoveRepeatedCorners(Wall);
  EXPECT_EQ(Wall, (TWallCornerNumbers{4, 5, 6}));
}

TEST_F(FlatModelTest, WarpedCornerMovesOntoItsPlane) {
  // A quadrilateral with one corner 0.01 off the plane of the others, used by no other wall.
  WritePar({"Pt 1 0 0 0", "Pt 2 4 0 0", "Pt 3 4 4 0", "Pt 4 0 4 0.01", "Surf 1 Roof", "1 2 3 4"});
  ASSERT_TRUE(Read());
  TCutWallMap Cut;
  ASSERT_TRUE(EliminateWarps(Cut));
  // The plane is taken after the call, and all four corners are measured against it, not just the
  // one that was off.
  const TNormArr& N = WallNorms[0];
  for (const int32_t c : WallCornerNumbers[0]) {
    const TSPt3D& P = Corners[static_cast<std::size_t>(c)];
    EXPECT_LE(std::fabs(N.A_ * P.x + N.B_ * P.y + N.C_ * P.z + N.D_), 2e-5);
  }
}

TEST_F(FlatModelTest, CornerOfTwoPlanesMovesOnlyWithinReach) {
  // A floor (z = 0) and a wall (y = 0) sharing corners 0 and 1; corner 1 lies off both planes.
  const auto Build = [](const TSPt3D& Off) {
    // The last index must match the six corners set here, since no reader has filled it in.
    Corners = {{0, 0, 0}, Off, {2, 2, 0}, {0, 2, 0}, {2, 0, 2}, {0, 0, 2}};
    RoomData->LastCornerIndex = 5;
    WallCornerNumbers = {{0, 1, 2, 3}, {0, 5, 4, 1}};
    // Both planes contain the x axis, so that is the line a shared corner can move onto.
    WallNorms = {TNormArr{0, 0, 1, 0}, TNormArr{0, 1, 0, 0}};
    WallAreas = {4, 4};
  };
  TCutWallMap Cut;
  // Near the line where the planes meet: moved onto it, still shared.
  Build({2, 0.01f, 0.02f});
  // Corner 1 is about 0.022 from the x axis, the root of 0.01² + 0.02², and so within reach.
  ASSERT_TRUE(EliminateWarps(Cut));
  EXPECT_NEAR(Corners[1].y, 0, 1e-6);
  EXPECT_NEAR(Corners[1].z, 0, 1e-6);
  EXPECT_EQ(WallCornerNumbers[1], (TWallCornerNumbers{0, 5, 4, 1}));
  EXPECT_EQ(Corners.size(), 6U);
  // Farther than 0.1: one corner per plane.
  Build({2, 0.2f, 0.2f});
  ASSERT_TRUE(EliminateWarps(Cut));
  // Now the distance is about 0.28. The floor keeps corner 1, moved to (2, 0.2, 0), and the wall
  // gets the new corner 6 at (2, 0, 0.2).
  ASSERT_EQ(Corners.size(), 7U);
  EXPECT_EQ(WallCornerNumbers[0], (TWallCornerNumbers{0, 1, 2, 3}));
  EXPECT_EQ(WallCornerNumbers[1], (TWallCornerNumbers{0, 5, 4, 6}));
  EXPECT_NEAR(Corners[1].z, 0, 1e-6);
  EXPECT_NEAR(Corners[1].y, 0.2f, 1e-6);
  EXPECT_NEAR(Corners[6].y, 0, 1e-6);
  EXPECT_NEAR(Corners[6].z, 0.2f, 1e-6);
}

TEST_F(FlatModelTest, ExampleRoomsReadBackAsRepaired) {
  for (const char* File : {"Shoebox.Par", "BalconyHall.Par", "FanHall.Par", "DoorWall.Par",
                           "DomeHall.Par", "Rotunda.Par", "SeminarRoom.Par"}) {
    SCOPED_TRACE(File);
    std::filesystem::copy_file(ExamplesFolder() / File, Dir / "Room.Par",
                               std::filesystem::copy_options::overwrite_existing);
    // Every room is copied to the same name, so the cache of the one before has to go.
    std::filesystem::remove(RoomBaseName + ".BinaryEx4");
    ASSERT_TRUE(Read());
    // A failed assertion inside the helper leaves only the helper, so the remaining rooms are
    // still tried.
    RoundTrip();
  }
}

}  // namespace
}  // namespace telvo
