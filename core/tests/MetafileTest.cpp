// Metafiles read back by readers made by others, in whose SVG the drawn elements must be found.

#include "core/Metafile.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/MetafileReaders.h"

namespace telvo {
namespace {

// The records work in order: a pen, brush, font or text colour applies to the drawing records
// after it. Moving one changes what the tests find.
TMetafile SamplePicture() {
  TMetafile M;
  M.Width = 200;
  M.Height = 100;
  M.Description = "Telvo - sample";
  M.Records.push_back(TMetaPen{MetaRgb(255, 0, 0), 2, TMetaPenStyle::Solid});
  M.Records.push_back(TMetaPolyline{{{10, 10}, {190, 10}, {190, 90}}});
  // The null pen turns the outline off, so the square below shows only its blue fill.
  M.Records.push_back(TMetaPen{0, 1, TMetaPenStyle::Null});
  M.Records.push_back(TMetaBrush{MetaRgb(0, 0, 255), false});
  M.Records.push_back(TMetaPolygon{{{{20, 20}, {60, 20}, {60, 60}, {20, 60}}}, false});
  TMetaFont Font;
  Font.Height = 14;
  M.Records.push_back(Font);
  M.Records.push_back(TMetaTextColor{MetaRgb(0, 128, 0)});
  M.Records.push_back(TMetaText{{80, 50}, "Reverberation"});
  TMetaImage Image;
  Image.X = 150;
  Image.Y = 60;
  Image.W = 20;
  Image.H = 20;
  // Two by two pixels, hence four values, stretched over the 20 by 20 area set above.
  Image.Width = 2;
  Image.Height = 2;
  Image.Pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  M.Records.push_back(Image);
  return M;
}

TEST(MetafileTest, EnhancedMetafileReadsBackWithItsDrawing) {
  testing::TTempFolder Dir("telvo-emf");
  const std::vector<uint8_t> Bytes = EmfBytes(SamplePicture());
  // The basic header alone takes 88 bytes, so a longer result must hold records too.
  ASSERT_GT(Bytes.size(), 88u);
  // The header record, and " EMF" at its signature's place.
  EXPECT_EQ(Bytes[0], 1);
  EXPECT_EQ(std::string(Bytes.begin() + 40, Bytes.begin() + 44), " EMF");
  testing::WriteBinaryFile(Dir / "a.emf", Bytes);
  const std::string Svg = testing::MetafileAsSvg(Dir / "a.emf");
  ASSERT_FALSE(Svg.empty());
  EXPECT_NE(Svg.find("Reverberation"), std::string::npos) << Svg;
  EXPECT_NE(Svg.find("#FF0000"), std::string::npos) << Svg;   // the red line
  EXPECT_NE(Svg.find("#0000FF"), std::string::npos) << Svg;   // the blue square
  EXPECT_NE(Svg.find("#008000"), std::string::npos) << Svg;   // the green text
  EXPECT_NE(Svg.find("<image"), std::string::npos) << Svg;
}

TEST(MetafileTest, WindowsMetafileReadsBackWithItsDrawing) {
  testing::TTempFolder Dir("telvo-wmf");
  const std::vector<uint8_t> Bytes = WmfBytes(SamplePicture());
  // The placeable header takes 22 bytes and the standard one 18, so anything beyond 40 is drawing
  // data.
  ASSERT_GT(Bytes.size(), 40u);
  // The placeable header's key.
  EXPECT_EQ(Bytes[0], 0xD7);
  // The key is stored low byte first, so its highest byte comes fourth.
  EXPECT_EQ(Bytes[3], 0x9A);
  testing::WriteBinaryFile(Dir / "a.wmf", Bytes);
  const std::string Svg = testing::MetafileAsSvg(Dir / "a.wmf");
  ASSERT_FALSE(Svg.empty());
  EXPECT_NE(Svg.find("Reverberation"), std::string::npos) << Svg;
  // Here the element kinds are looked for, not the colours as in the enhanced format.
  EXPECT_NE(Svg.find("<polyline"), std::string::npos) << Svg;
  EXPECT_NE(Svg.find("<polygon"), std::string::npos) << Svg;
  EXPECT_NE(Svg.find("<image"), std::string::npos) << Svg;
}

}  // namespace
}  // namespace telvo
