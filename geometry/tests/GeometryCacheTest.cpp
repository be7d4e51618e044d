// The binary geometry cache is held to the rules of a text read: a damaged cache is refused and
// the room is read from its text and cached anew; without a text the room does not open.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/ReadGeometry.h"
#include "geometry/tests/ReaderTestSupport.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

using namespace telvo;
using telvo::testing::ReaderTest;

namespace {

namespace fs = std::filesystem;

std::string DataFile(const std::string& Name) { return std::string(TELVO_TEST_DATA) + "/" + Name; }

bool AllCornersFinite() {
  for (const TSPt3D& P : Corners)
    if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z)) return false;
  return true;
}

}  // namespace

// Each file is the cache of CacheRoom.Par (8 corners, 4 surfaces, 2 layers) with one damage.
TEST_F(ReaderTest, DamagedCachesAreRefusedAndRebuiltFromTheText) {
  const std::string Cache = RoomBaseName + ".BinaryEx4", Par = RoomBaseName + ".Par";
  fs::copy_file(DataFile("CacheRoom.Par"), Par);
  {
    TReadGeometry R;
    ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
  }
  const std::vector<uint8_t> Good = telvo::testing::ReadBinaryFile(Cache);
  const std::vector<TSPt3D> GoodCorners = Corners;

  const char* const Damaged[] = {
      "NanCorner",               // y of corner 2 is NaN, which the size check lets through
      "HugeCornerList",          // a surface of 2147483647 corners
      "HugeName",                // a surface name of 2147483647 characters
      "HugeLayerCount",          // 2147483647 layers
      "CornerIndexOutOfRange",   // a surface names internal corner 8 of 0..7
      "ZeroScale",               // a cube factor of 0
      "ZeroSurfaceNumber",       // surface number 0
      "MirrorWithoutItsCorner",  // corner -9 without a corner 9
      "TrailingBytes",           // four bytes after the layers
      "TwoCornerSurface",        // a surface of two corners
  };
  for (const char* Name : Damaged) {
    SCOPED_TRACE(Name);
    const std::vector<uint8_t> Bytes =
        telvo::testing::ReadBinaryFile(DataFile(std::string(Name) + ".BinaryEx4"));
    // A damaged copy of this room's cache.
    ASSERT_NEAR(static_cast<double>(Bytes.size()), static_cast<double>(Good.size()), 4);

    // The text is older than the cache, so only the damage can send the reader to the text.
    telvo::testing::WriteBinaryFile(Cache, Bytes);
    fs::last_write_time(Par, fs::last_write_time(Cache) - std::chrono::seconds(10));
    {
      TReadGeometry R;
      ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
    }
    EXPECT_TRUE(AllCornersFinite());
    EXPECT_EQ(Corners, GoodCorners);
    EXPECT_EQ(telvo::testing::ReadBinaryFile(Cache), Good);

    // Without the text the damaged cache is all there is: the room does not open.
    fs::rename(Par, Dir / "Aside.Par");
    telvo::testing::WriteBinaryFile(Cache, Bytes);
    const size_t Before = Rec->Messages.size();
    {
      TReadGeometry R;
      EXPECT_FALSE(R.ReadFile());
    }
    ASSERT_EQ(Rec->Messages.size(), Before + 1);
    EXPECT_EQ(Rec->Messages.back().Msg,
              "File not found or invalid room file name:\r\n" + RoomBaseName);
    fs::rename(Dir / "Aside.Par", Par);
  }

  // The undamaged cache alone opens the room.
  fs::remove(Par);
  telvo::testing::WriteBinaryFile(Cache, Good);
  TReadGeometry R;
  ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
  EXPECT_EQ(Corners, GoodCorners);
  EXPECT_EQ(RoomGeometryExt, ".Sur");
}
