#include "geometry/EdgeList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo::edgelist {
// Readable failure messages.
void PrintTo(const TEdge& E, std::ostream* Os) { *Os << "(" << E.a << ", " << E.b << ")"; }
}  // namespace telvo::edgelist

namespace telvo {
namespace {

using TBytes = std::vector<uint8_t>;
using TWalls = std::vector<TWallCornerNumbers>;
using testing::ReadBinaryFile;
using testing::WriteBinaryFile;

// The six walls of a box over corners 0..7: the floor 0-3, the ceiling 4-7 above it.
const TWalls ShoeBox = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                        {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
// The same box without its ceiling.
const TWalls OpenBox = {{0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// The file as the writer must lay it out: the count, then a and b of each entry, little-endian.
TBytes EdgeFileBytes(const std::vector<int32_t>& Values) {
  TBytes B;
  for (const int32_t V : Values)
    for (int i = 0; i < 4; ++i)
      B.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i)));
  return B;
}

// Every test has a fresh room model and a room of its own in a temporary folder.
class EdgeListTest : public ::testing::Test {
 protected:
  EdgeListTest() : FSavedBase(RoomBaseName) {
    RoomBaseName = Dir / "Hall";
    ClearUniqueEdgeList();
  }
  ~EdgeListTest() override {
    ClearUniqueEdgeList();
    RoomBaseName = FSavedBase;
  }

  // Puts the walls into the model over CornerCount corners.
  static void SetWalls(const TWalls& Walls, int32_t CornerCount) {
    SizeWallArrays(static_cast<int32_t>(Walls.size()));
    for (size_t i = 0; i < Walls.size(); ++i) WallCornerNumbers[i] = Walls[i];
    Corners.assign(static_cast<size_t>(CornerCount), TSPt3D{});
    RoomData->LastWallIndex = static_cast<int32_t>(Walls.size()) - 1;
    RoomData->LastCornerIndex = CornerCount - 1;
  }
  std::string EdgeFile() const { return Dir / "Hall.Edges"; }

  testing::TTempFolder Dir{"telvo-edges"};
  TRoomModel Model;

 private:
  std::string FSavedBase;
};

TEST_F(EdgeListTest, ClosedBoxHasNoOpenEdgeAndStoresTheMarker) {
  SetWalls(ShoeBox, 8);
  BuildUniqueEdgeList();
  EXPECT_EQ(UniqueEdges, (TUniqueEdgeList{{1, 1}}));
  EXPECT_EQ(ReadBinaryFile(EdgeFile()), EdgeFileBytes({1, 1, 1}));
  EXPECT_FALSE(RoomData->EdgeListBuilt);  // the working list is gone
}

TEST_F(EdgeListTest, BoxWithoutCeilingHasItsRimOpen) {
  SetWalls(OpenBox, 8);
  BuildUniqueEdgeList();
  const TUniqueEdgeList Rim = {{4, 5}, {4, 7}, {5, 6}, {6, 7}};
  EXPECT_EQ(UniqueEdges, Rim);
  EXPECT_EQ(ReadBinaryFile(EdgeFile()), EdgeFileBytes({4, 4, 5, 4, 7, 5, 6, 6, 7}));
  EXPECT_FALSE(RoomData->EdgeListBuilt);

  // Read back from the file into an empty list, and written again byte for byte.
  const TBytes Written = ReadBinaryFile(EdgeFile());
  EXPECT_EQ(ReadUniqueEdgeFile(EdgeFile(), 8), Rim);
  WriteUniqueEdgeFile(Dir / "Copy.Edges", ReadUniqueEdgeFile(EdgeFile(), 8));
  EXPECT_EQ(ReadBinaryFile(Dir / "Copy.Edges"), Written);
}

TEST_F(EdgeListTest, AnEdgeIsOpenWhenAnOddNumberOfWallsShareIt) {
  struct TCase {
    const char* What;
    TWalls Walls;
    TUniqueEdgeList Open;
  };
  const TCase Cases[] = {
      {"one free-standing wall", {{2, 0, 3, 1}}, {{0, 2}, {0, 3}, {1, 2}, {1, 3}}},
      {"three walls on edge 0-1",
       {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}},
       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}}},
      {"four walls on edge 0-1",
       {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 0, 5}},
       {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}},
      {"two triangles sharing a diagonal",
       {{0, 1, 2}, {0, 2, 3}},
       {{0, 1}, {0, 3}, {1, 2}, {2, 3}}},
      {"a wall without corners", {{}, {5, 4, 3}}, {{3, 4}, {3, 5}, {4, 5}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    ClearUniqueEdgeList();
    std::filesystem::remove(EdgeFile());
    SetWalls(C.Walls, 6);
    BuildUniqueEdgeList();
    EXPECT_EQ(UniqueEdges, C.Open);
  }
}

TEST_F(EdgeListTest, BuiltOnceThenReadFromTheFileAfterClearing) {
  SetWalls(OpenBox, 8);
  BuildUniqueEdgeList();
  const TUniqueEdgeList Rim = UniqueEdges;

  // A second call keeps the list, even though the walls have changed.
  SetWalls(ShoeBox, 8);
  BuildUniqueEdgeList();
  EXPECT_EQ(UniqueEdges, Rim);

  // Cleared, the list comes from the file (which still holds the rim), not from the walls.
  ClearUniqueEdgeList();
  EXPECT_TRUE(UniqueEdges.empty());
  BuildUniqueEdgeList();
  EXPECT_EQ(UniqueEdges, Rim);

  // The file is found under any letter case.
  ClearUniqueEdgeList();
  std::filesystem::rename(EdgeFile(), Dir / "HALL.EDGES");
  BuildUniqueEdgeList();
  EXPECT_EQ(UniqueEdges, Rim);
}

TEST_F(EdgeListTest, DamagedFilesAreRefusedAndBuiltAnew) {
  const TBytes Good = EdgeFileBytes({2, 0, 1, 6, 7});
  struct TCase {
    const char* What;
    TBytes File;
  };
  const TCase Cases[] = {
      {"empty", {}},
      {"part of the count", {2, 0}},
      {"cut in an entry", TBytes(Good.begin(), Good.end() - 1)},
      {"an entry missing", TBytes(Good.begin(), Good.end() - 8)},
      {"a byte left over", [&] {
         TBytes B = Good;
         B.push_back(0);
         return B;
       }()},
      {"count zero", EdgeFileBytes({0})},
      {"negative count", EdgeFileBytes({-1, 0, 1})},
      {"count far beyond the file", EdgeFileBytes({0x7FFFFFFF, 0, 1})},
      {"corner beyond the room", EdgeFileBytes({1, 0, 8})},
      {"negative corner", EdgeFileBytes({1, -1, 2})},
      {"larger corner first", EdgeFileBytes({1, 3, 2})},
  };
  SetWalls(OpenBox, 8);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteBinaryFile(EdgeFile(), C.File);
    EXPECT_THROW(ReadUniqueEdgeFile(EdgeFile(), 8), EReadError);

    // The build takes it as a cache gone bad: collected from the walls and written over.
    ClearUniqueEdgeList();
    BuildUniqueEdgeList();
    EXPECT_EQ(UniqueEdges, (TUniqueEdgeList{{4, 5}, {4, 7}, {5, 6}, {6, 7}}));
    EXPECT_EQ(ReadBinaryFile(EdgeFile()), EdgeFileBytes({4, 4, 5, 4, 7, 5, 6, 6, 7}));
  }
  // The good file is taken as it is.
  WriteBinaryFile(EdgeFile(), Good);
  EXPECT_EQ(ReadUniqueEdgeFile(EdgeFile(), 8), (TUniqueEdgeList{{0, 1}, {6, 7}}));
}

TEST_F(EdgeListTest, FileErrorsReachTheCaller) {
  EXPECT_THROW(ReadUniqueEdgeFile(Dir / "Missing.Edges", 8), Exception);

  // The room's folder is gone: the list is collected, the file cannot be written.
  SetWalls(OpenBox, 8);
  RoomBaseName = Dir / "gone/Hall";
  EXPECT_THROW(BuildUniqueEdgeList(), Exception);
  EXPECT_EQ(UniqueEdges.size(), 4u);
  EXPECT_FALSE(RoomData->EdgeListBuilt);

  // A wall number the model does not hold.
  ClearUniqueEdgeList();
  RoomBaseName = Dir / "Hall";
  RoomData->LastWallIndex = 7;
  EXPECT_THROW(BuildUniqueEdgeList(), Exception);
  EXPECT_TRUE(UniqueEdges.empty());
  EXPECT_FALSE(RoomData->EdgeListBuilt);
  EXPECT_FALSE(std::filesystem::exists(EdgeFile()));
}

}  // namespace
}  // namespace telvo
