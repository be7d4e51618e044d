// The example rooms of the examples folder read whole, with the corner and surface counts, the
// volume and the total surface area that their opening comments state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "geometry/ReadGeometry.h"
#include "geometry/tests/ReaderTestSupport.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"

using namespace telvo;
using telvo::testing::ExamplesFolder;
using telvo::testing::ReaderTest;

namespace {

struct TExampleRoom {
  const char* File;
  int32_t CornerCount;  // with the corners the reader makes (mirrors, bridge ends)
  int32_t SurfaceCount;
  int32_t LayerCount;  // with DefaultLayer
};

// Every room of the examples folder, with what its comment says.
const TExampleRoom ExampleRooms[] = {
    {"Shoebox.Par", 8, 6, 4},   {"ShoeboxOld.Sur", 8, 6, 1}, {"BalconyHall.Par", 24, 10, 5},
    {"FanHall.Par", 18, 11, 4}, {"DoorWall.Par", 18, 8, 4},  {"DomeHall.Par", 119, 82, 3},
    {"Rotunda.Par", 50, 26, 2},     {"SeminarRoom.Par", 238, 457, 6},
};

// The number after Label in the opening comment (the lines before the first "#" line).
double StatedValue(const std::string& Text, const std::string& Label) {
  const size_t End = Text.find("\n#");
  const size_t At = Text.find(Label);
  if (At == std::string::npos || At > End) {
    ADD_FAILURE() << "no \"" << Label << "\" in the opening comment";
    return -1;
  }
  return std::strtod(Text.c_str() + At + Label.size(), nullptr);
}

// Half the sum of p(i) x p(i+1) of a wall, in double: its area vector.
TPt3D AreaVector(const TWallCornerNumbers& Wall) {
  TPt3D Sum(0, 0, 0);
  for (size_t I = 0; I < Wall.size(); ++I) {
    const TSPt3D& A = Corners.at(static_cast<size_t>(Wall[I]));
    const TSPt3D& B = Corners.at(static_cast<size_t>(Wall[(I + 1) % Wall.size()]));
    Sum = Sum + TPt3D(double(A.y) * B.z - double(A.z) * B.y, double(A.z) * B.x - double(A.x) * B.z,
                      double(A.x) * B.y - double(A.y) * B.x);
  }
  return Sum * 0.5;
}

double Length(const TPt3D& P) { return std::sqrt(P.x * P.x + P.y * P.y + P.z * P.z); }

double WallArea(int32_t Wall) {
  return Length(AreaVector(WallCornerNumbers.at(static_cast<size_t>(Wall))));
}

double TotalArea() {
  double Sum = 0;
  for (int32_t W = 0; W <= RoomData->LastWallIndex; ++W) Sum += WallArea(W);
  return Sum;
}

// The enclosed volume by the divergence theorem: a third of the sum over the walls of a corner
// dotted with the wall's area vector. Needs walls that all face the same side.
double Volume() {
  double Sum = 0;
  for (int32_t W = 0; W <= RoomData->LastWallIndex; ++W) {
    const TWallCornerNumbers& Wall = WallCornerNumbers.at(static_cast<size_t>(W));
    const TSPt3D& P = Corners.at(static_cast<size_t>(Wall.at(0)));
    const TPt3D A = AreaVector(Wall);
    Sum += P.x * A.x + P.y * A.y + P.z * A.z;
  }
  return std::fabs(Sum) / 3;
}

class ExampleRoomsTest : public ReaderTest {
 protected:
  // Copies the room into the temporary folder (the reader writes its cache beside it) and reads
  // it there.
  bool ReadExample(const std::string& File) {
    const std::filesystem::path Source = ExamplesFolder() / File;
    std::filesystem::copy_file(Source, Dir / File,
                               std::filesystem::copy_options::overwrite_existing);
    RoomBaseName = (std::filesystem::path(Dir.Path()) / Source.stem()).string();
    *LayerList = TLayerList();
    TReadGeometry R;
    const bool Ok = R.ReadFile();
    EXPECT_TRUE(Ok) << File << ": " << R.ErrorString;
    return Ok;
  }
  static int32_t SurfaceIndex(int32_t UserNumber) {
    return SurfaceStringHash->GetTelvoNumber(UserNumber);
  }
};

}  // namespace

TEST_F(ExampleRoomsTest, EveryRoomReadsAsItsCommentStates) {
  for (const TExampleRoom& Room : ExampleRooms) {
    SCOPED_TRACE(Room.File);
    const std::string Text = telvo::testing::ReadTextFile((ExamplesFolder() / Room.File).string());
    ASSERT_FALSE(Text.empty());
    ASSERT_TRUE(ReadExample(Room.File));
    EXPECT_TRUE(Rec->Texts().empty());
    EXPECT_EQ(RoomGeometryExt, std::filesystem::path(Room.File).extension().string());
    EXPECT_EQ(RoomData->LastCornerIndex + 1, Room.CornerCount);
    EXPECT_EQ(RoomData->LastWallIndex + 1, Room.SurfaceCount);
    EXPECT_EQ(LayerList->Count(), Room.LayerCount);
    for (int32_t W = 0; W <= RoomData->LastWallIndex; ++W) {
      EXPECT_GE(WallCornerNumbers[static_cast<size_t>(W)].size(), 3u);
      EXPECT_FALSE(SurfaceStringHash->GetSurfaceComment(W).empty()) << "every surface is named";
    }
    // The comment gives two decimals; the corners are Singles.
    const double StatedArea = StatedValue(Text, "Total surface area:");
    const double StatedVolume = StatedValue(Text, "Volume:");
    EXPECT_NEAR(TotalArea(), StatedArea, 0.006 + 2e-6 * StatedArea);
    EXPECT_NEAR(Volume(), StatedVolume, 0.006 + 2e-6 * StatedVolume);

    // The cache written by the text read gives the same room.
    const double Area = TotalArea();
    TReadGeometry R;
    ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
    EXPECT_EQ(RoomData->LastCornerIndex + 1, Room.CornerCount);
    EXPECT_DOUBLE_EQ(TotalArea(), Area);
  }
}

TEST_F(ExampleRoomsTest, EveryExampleRoomIsListed) {
  std::set<std::string> Listed;
  for (const TExampleRoom& Room : ExampleRooms) Listed.insert(Room.File);
  for (const auto& Entry : std::filesystem::directory_iterator(ExamplesFolder())) {
    const std::string Ext = Entry.path().extension().string();
    if (Ext == ".Par" || Ext == ".Sur") {
      EXPECT_TRUE(Listed.count(Entry.path().filename().string()))
          << Entry.path().filename() << " needs its counts in ExampleRooms";
    }
  }
}

TEST_F(ExampleRoomsTest, DetailsOfTheRooms) {
  // The old format gives the same shoebox as the statement file.
  ASSERT_TRUE(ReadExample("Shoebox.Par"));
  const std::vector<TSPt3D> ParCorners = Corners;
  const std::vector<TWallCornerNumbers> ParWalls = WallCornerNumbers;
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(SurfaceIndex(6)), "Ceiling");
  EXPECT_EQ(LayerList->Strings(SurfaceStringHash->GetSurfaceRecord(SurfaceIndex(6)).LayerNo),
            "Ceiling");
  ASSERT_TRUE(ReadExample("ShoeboxOld.Sur"));
  EXPECT_EQ(Corners, ParCorners);
  EXPECT_EQ(WallCornerNumbers, ParWalls);

  // The side walls go round the end of the balcony slab, on both sides of y = 0.
  ASSERT_TRUE(ReadExample("BalconyHall.Par"));
  EXPECT_NEAR(WallArea(SurfaceIndex(10)), 285.5, 1e-3);
  EXPECT_NEAR(WallArea(SurfaceIndex(-10)), 285.5, 1e-3);
  EXPECT_EQ(WallCornerNumbers[static_cast<size_t>(SurfaceIndex(1))].size(), 6u);  // MIRROR
  EXPECT_NEAR(WallArea(SurfaceIndex(22)), 8, 1e-4);
  EXPECT_NEAR(RoomData->RoomExtent.y, 16, 1e-5);

  // Six rear wall segments, numbered by the loop.
  ASSERT_TRUE(ReadExample("FanHall.Par"));
  for (int32_t K = 0; K < 6; ++K)
    EXPECT_NEAR(WallArea(SurfaceIndex(30 + K)), 60 * std::sin(5 * std::numbers::pi / 180) * 10,
                1e-3)
        << K;

  // The wall with the holes is one surface; the door and the window fill the holes.
  ASSERT_TRUE(ReadExample("DoorWall.Par"));
  EXPECT_NEAR(WallArea(SurfaceIndex(2)), 20.1, 1e-4);
  EXPECT_NEAR(WallArea(SurfaceIndex(7)), 2.1, 1e-5);
  EXPECT_NEAR(WallArea(SurfaceIndex(8)), 1.8, 1e-5);
  EXPECT_EQ(WallCornerNumbers[static_cast<size_t>(SurfaceIndex(2))].size(), 18u);
  EXPECT_GE(UserCornerNumbers->GetTelvoNumber(2147483646), 0);  // the second bridge end
  EXPECT_EQ(LayerList->Strings(SurfaceStringHash->GetSurfaceRecord(SurfaceIndex(7)).LayerNo),
            "Doors");
}
