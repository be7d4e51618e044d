// The project file: what is written is read back and written again byte for byte, the block tags,
// foreign and repeated blocks, files without layers, and damaged files refused without touching
// the model.

#include "formvale/KsxFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "core/LittleEndian.h"
#include "formvale/tests/TestModels.h"
#include "testsupport/TestSupport.h"

namespace telvo::formvale {
namespace {

using testing::MakeSurface;

// Turns models into bytes with KsxBytes, reads them with ReadKsxBytes and compares the two sides,
// mostly in memory; one test goes through real files. The layout checked is a header of plane and
// surface count, then a record for each surface, then optional blocks that each start with one of
// these 16-byte tags. The tests for foreign blocks and for damage cut, repeat or overwrite parts
// of valid bytes at fixed offsets. Those offsets depend on the names and point counts of the test
// models, so a change to TwoLayerModel or the worked example means working them out again.
const std::string BackgroundTagBytes("\x4E\xE5\xC2\x0F\x45\x67\x59\x42\x96\xEB\xB3\x0B\xBA\x6A\xA7\xC2", 16);
const std::string LayerTagBytes("\x78\x14\x96\x44\x9F\x88\xF0\x45\x8A\x12\xFE\x3D\xFE\x48\x9A\x24", 16);

TExtrusionModel TwoLayerModel() {
  TExtrusionModel M = testing::WorkedExample();
  // The worked example has one layer, so the new one gets index 1. It must exist for the podium
  // below, as the reader refuses a layer number beyond the file's layers.
  M.AddDefaultLayer();
  M.Layers[1].Info.Active = 0;
  M.Layers[1].Name = "Stage";
  M.CurrentLayer = 1;
  M.UseLayers = false;
  M.Plane = mpXZ;
  M.Surfaces.push_back(MakeSurface("Podium", {{1, 1}, {2, 1}, {2, 2}}, 0.5f, 1));
  M.Surfaces.back().Points[1].ExtrusionSurface = 0;
  M.Surfaces.back().Properties.N1 = 3;
  M.Surfaces.back().Properties.d1 = 1.5f;
  M.DrawingInfo.X2InMetres = 20;
  M.DrawingInfo.InitDrawingPixels[2] = 640;
  M.PictureFileName = "/plans/Hall plan.png";
  return M;
}

std::string Int32(int32_t V) {
  uint8_t B[4];
  PutLittleEndian(B, V);
  // The length is given because small numbers contain zero bytes, at which a plain C string would
  // end.
  return std::string(reinterpret_cast<const char*>(B), 4);
}

TEST(KsxFileTest, TwoLayersAndABackgroundGoRoundByteForByte) {
  const TExtrusionModel M = TwoLayerModel();
  const std::string Bytes = KsxBytes(M, true);
  // Header, the two surface records (8 + 52 + 4 + 48, 10 + 52 + 4 + 36), the tagged blocks.
  EXPECT_EQ(Bytes.substr(0, 8), Int32(2) + Int32(2));
  // A record is a text length of 4 bytes, the text, 52 bytes of properties, a point count of 4 and
  // 12 bytes a point: "Room" with four points takes 112 bytes, "Podium" with three takes 102.
  const std::size_t Blocks = 8 + 112 + 102;
  EXPECT_EQ(Bytes.substr(Blocks, 16), BackgroundTagBytes);
  // After the background's tag come 68 bytes of placement, a text length of 4 and the 20
  // characters of the picture's name, which puts the layer tag at 222 + 108 = 330.
  EXPECT_EQ(Bytes.substr(Blocks + 16 + 68 + 4 + 20, 16), LayerTagBytes);

  TExtrusionModel Read;
  std::string Error;
  ASSERT_TRUE(ReadKsxBytes(Bytes, Read, Error)) << Error;
  // Writing the model again compares every stored field at once, including those that have no
  // expectation of their own below.
  EXPECT_EQ(KsxBytes(Read, true), Bytes);
  ASSERT_EQ(Read.Layers.size(), 2u);
  EXPECT_EQ(Read.Layers[1].Name, "Stage");
  EXPECT_EQ(Read.Layers[1].Info.Color, LayerColours[1].Color);
  EXPECT_EQ(Read.CurrentLayer, 1);
  EXPECT_FALSE(Read.UseLayers);
  EXPECT_EQ(Read.Plane, mpXZ);
  EXPECT_EQ(Read.Surfaces[1].Properties.N1, 3);
  EXPECT_EQ(Read.Surfaces[1].Points[1].ExtrusionSurface, 0);
  EXPECT_EQ(Read.PictureFileName, "/plans/Hall plan.png");
  EXPECT_EQ(Read.DrawingInfo.HasBeenInit, 1);
  EXPECT_EQ(int32_t{Read.DrawingInfo.InitDrawingPixels[2]}, 640);  // a copy: the field is packed
}

TEST(KsxFileTest, RepeatedLayerBlocksAppendAndForeignGroupsArePassedOver) {
  TExtrusionModel M = TwoLayerModel();
  const std::string Bytes = KsxBytes(M, false);
  const std::size_t LayerBlock = Bytes.find(LayerTagBytes);
  ASSERT_NE(LayerBlock, std::string::npos);
  // The layer block is the last one, so the rest of the bytes from its tag on is the whole block.
  // The 16 unknown bytes in front make the reader step over one group and still find the tag
  // behind it.
  const std::string Doubled = Bytes.substr(0, LayerBlock) + std::string(16, '\x5A') +
                              Bytes.substr(LayerBlock) + Bytes.substr(LayerBlock);
  TExtrusionModel Read;
  std::string Error;
  ASSERT_TRUE(ReadKsxBytes(Doubled, Read, Error)) << Error;
  // The second block does not replace the first: two layers and two more make four, in file order.
  ASSERT_EQ(Read.Layers.size(), 4u);
  EXPECT_EQ(Read.Layers[2].Name, "Blue layer");
  EXPECT_EQ(Read.Layers[3].Name, "Stage");
}

TEST(KsxFileTest, AFileWithoutLayersOpensOnTheBlueLayer) {
  TExtrusionModel M = TwoLayerModel();
  M.Layers.clear();  // the writer then leaves the layer block out
  const std::string Bytes = KsxBytes(M, false);
  EXPECT_EQ(Bytes.find(LayerTagBytes), std::string::npos);
  TExtrusionModel Read;
  std::string Error;
  ASSERT_TRUE(ReadKsxBytes(Bytes, Read, Error)) << Error;
  ASSERT_EQ(Read.Layers.size(), 1u);
  EXPECT_EQ(Read.Layers[0].Name, "Blue layer");
  // The podium was on layer 1 and still opens, on layer 0. A file that does have a layer block but
  // names a missing layer is refused instead, see BadLayer below.
  for (const TSurface& S : Read.Surfaces) EXPECT_EQ(S.Properties.LayerNo, 0);
}

TEST(KsxFileTest, TextsAreWindows1252CutTo255Bytes) {
  TExtrusionModel M = testing::WorkedExample();
  // Five characters, but six bytes in UTF-8. The limit counts the converted bytes, so 5 + 250 =
  // 255 remain and 250 of the 300 x survive; cutting before the conversion would leave 249.
  M.Surfaces[0].Description = "Caf\xC3\xA9 " + std::string(300, 'x');
  const std::string Bytes = KsxBytes(M, false);
  EXPECT_EQ(Bytes.substr(8, 4), Int32(255));
  EXPECT_EQ(Bytes.substr(12, 5), "Caf\xE9 ");
  TExtrusionModel Read;
  std::string Error;
  ASSERT_TRUE(ReadKsxBytes(Bytes, Read, Error)) << Error;
  EXPECT_EQ(Read.Surfaces[0].Description, "Caf\xC3\xA9 " + std::string(250, 'x'));
}

TEST(KsxFileTest, OnlySnapPointsWriteNoFileAndKeepTheOldOne) {
  telvo::testing::TTempFolder Dir("formvale");
  const std::string Name = Dir / "Hall.KSX";
  telvo::testing::WriteTextFile(Name, "old");
  TExtrusionModel M;
  // Neither a single point nor an empty surface counts as something to save, and the result is a
  // value of its own, so that a caller can tell it from a written file.
  M.Surfaces = {MakeSurface("Snap", {{1, 1}}), MakeSurface("Empty", {})};
  std::string Error;
  EXPECT_EQ(WriteKsxFile(Name, M, false, Error), TKsxWrite::NothingToWrite);
  EXPECT_EQ(telvo::testing::ReadTextFile(Name), "old");
  EXPECT_EQ(WriteKsxFile(Name, testing::WorkedExample(), false, Error), TKsxWrite::Written);
  TExtrusionModel Read;
  ASSERT_TRUE(ReadKsxFile(Name, Read, Error)) << Error;
  EXPECT_EQ(Read.Surfaces[0].Description, "Room");
}

// Bytes with the four bytes at At replaced.
std::string Patched(std::string Bytes, std::size_t At, const std::string& Four) {
  return Bytes.replace(At, 4, Four);
}

std::string Float32(float V) {
  uint8_t B[4];
  PutLittleEndian(B, V);
  return std::string(reinterpret_cast<const char*>(B), 4);
}

TEST(KsxFileTest, DamagedFilesAreRefusedAndTheModelIsKept) {
  // Bytes with two layers and a background, for damage to the header, the blocks and the ends; the
  // shorter bytes below serve for single fields of a record.
  const std::string Good = KsxBytes(TwoLayerModel(), true);
  // The worked example's record: the name "Room" at 8, the properties at 16 (Extrusion 16,
  // Height 20, N1 28, N2 32, N3 36, d1 40, d2 44, d3 48, LayerNo 56), the point count at 68 and
  // the points of 12 bytes from 72. The background's placement starts 16 bytes after the
  // surfaces (8 + 112 + 102) of the two-layer model.
  const std::string One = KsxBytes(testing::WorkedExample(), false);
  const std::string BadLayer = Patched(One, 56, Int32(1));  // layer 1 of a file with one layer
  // Offset 8 is the length of the first surface's text; 256 is one above the longest text the
  // writer makes.
  const std::string LongText = Patched(Good, 8, Int32(256));
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  // Cut at 100, the file has 92 bytes after the header, too few for two records of at least 60,
  // and the message names the count. Cut at 150 it gets past that and ends inside the second
  // record, which starts at 120. Point 2 begins at 72 + 12 = 84, and the y of point 3 is at 72 +
  // 24 + 4 = 100. In the pixel rectangle a left of 641 fails because the right is 640.
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Says;
  } Cases[] = {
      {"Truncated", Good.substr(0, 100), "number of surfaces (2)"},
      {"TruncatedPoints", Good.substr(0, 150), "ends inside a record"},
      {"TruncatedLayerBlock", Good.substr(0, Good.size() - 3), "ends inside a record"},
      {"HugeSurfaceCount", Int32(1) + Int32(0x7FFFFFFF) + Good.substr(8), "number of surfaces"},
      {"NegativeSurfaceCount", Int32(1) + Int32(-1), "number of surfaces"},
      {"Plane", Int32(3) + Good.substr(4), "modelling plane 3"},
      {"LayerNo", BadLayer, "layer 1"},
      {"TextLength", LongText, "text length of 256"},
      {"Empty", "", "ends inside a record"},
      {"NaNPoint", Patched(One, 84, Float32(NaN)), "point 2 of surface 1 is not a number"},
      {"InfinitePointY", Patched(One, 100, Float32(-Inf)), "point 3 of surface 1 is not a number"},
      {"InfiniteHeight", Patched(One, 20, Float32(Inf)), "the height of surface 1 is not a number"},
      {"NaNExtrusion", Patched(One, 16, Float32(NaN)), "the extrusion of surface 1"},
      {"NaNSpacing", Patched(One, 48, Float32(NaN)), "the spacing d3 of surface 1"},
      {"HugeCopyCount", Patched(One, 28, Int32(0x7FFFFFFF)),
       "the copy count N1 of surface 1 is 2147483647 (1 to 100 allowed)"},
      {"CopyCountAboveTheSpinner", Patched(One, 32, Int32(101)), "the copy count N2 of surface 1 is 101"},
      {"NoCopies", Patched(One, 36, Int32(0)), "the copy count N3 of surface 1 is 0"},
      {"NegativeCopies", Patched(One, 36, Int32(-5)), "the copy count N3 of surface 1 is -5"},
      {"NaNBackground", Patched(Good, 8 + 112 + 102 + 16, Float32(NaN)),
       "the background drawing's placement is not a number"},
      // The picture's rectangle in pixels (left, top, right, bottom) follows the placement.
      {"BackgroundBottomNearIntMin", Patched(Good, 8 + 112 + 102 + 16 + 32, Int32(INT32_MIN + 5)),
       "the background drawing's pixel rectangle (0, 0, 640, -2147483643)"},
      {"BackgroundFarRight", Patched(Good, 8 + 112 + 102 + 16 + 28, Int32(2000000)),
       "the background drawing's pixel rectangle (0, 0, 2000000, 0)"},
      {"BackgroundLeftOfItself", Patched(Good, 8 + 112 + 102 + 16 + 20, Int32(641)),
       "the background drawing's pixel rectangle (641, 0, 640, 0)"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A fresh model with content of its own for each case, so that a partial read would show up as
    // a difference from Before.
    TExtrusionModel M = testing::WorkedExample();
    const std::string Before = KsxBytes(M, false);
    std::string Error;
    EXPECT_FALSE(ReadKsxBytes(C.Bytes, M, Error));
    EXPECT_NE(Error.find(C.Says), std::string::npos) << Error;
    EXPECT_EQ(KsxBytes(M, false), Before);
    EXPECT_EQ(M.Layers.size(), 1u);
  }
}

TEST(KsxFileTest, FileNameWithoutExtKeepsPointsOfTheFolder) {
  // Only the last extension goes, and a point in the folder's name does not count.
  EXPECT_EQ(FileNameWithoutExt("/a.b/Hall.v2.KSX"), "Hall.v2");
  EXPECT_EQ(FileNameWithoutExt("plan"), "plan");
}

}  // namespace
}  // namespace telvo::formvale
