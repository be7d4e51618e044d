#include "setup/GUIColors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::ReadBinaryFile;
using telvo::testing::TEnvScope;
using telvo::testing::TTempFolder;
using telvo::testing::WriteBinaryFile;

namespace {

std::vector<uint8_t> BytesOf(const TGUIColors& C) {
  uint8_t B[GUIColorsFileSize];
  GUIColorsToBytes(C, B);
  return {B, B + GUIColorsFileSize};
}

TColor ColourAt(const std::vector<uint8_t>& B, std::size_t Offset) {
  return B[Offset] | B[Offset + 1] << 8 | B[Offset + 2] << 16 |
         static_cast<TColor>(B[Offset + 3]) << 24;
}

bool SameColours(const TGUIColors& A, const TGUIColors& B) { return BytesOf(A) == BytesOf(B); }

// Fields of the packed record are compared as copies (TColor{...}): most lie at odd offsets.
// Keeps the global colours of the other tests apart from what a test loads.
class GUIColorsTest : public ::testing::Test {
 protected:
  void SetUp() override { FSaved = GUIColors; }
  void TearDown() override { GUIColors = FSaved; }
  TTempFolder T{"telvo-guicolors"};

 private:
  TGUIColors FSaved{};
};

}  // namespace

// The stored image of the defaults at offsets across every part of the record, as r + 256 g +
// 65536 b little-endian; system colours and "no colour" keep their own codes.
TEST_F(GUIColorsTest, DefaultsStandAtTheirOffsets) {
  const std::vector<uint8_t> B = BytesOf(DefaultGUIColors());
  ASSERT_EQ(B.size(), 557u);
  struct TCase {
    std::size_t Offset;
    TColor Value;
  };
  const TCase Cases[] = {
      {0, 0xFF0000},              // info font: blue
      {16, 0x800000},             // ruler: navy
      {32, 0x00FFFF},             // unique edges: yellow
      {52, 0xF0CAA6},             // positioning mesh: sky blue
      {72, 0xFF00001A},           // selected surface of the reflection path: clHotLight
      {96, 0x800080},             // series 3: purple
      {100, 0xFF0000},            // spare
      {116, 0xFF0000},            // last spare
      {120, 0x8080FF},            // warning
      {128, 0x0080FF},            // Dietsch 50 ms: orange
      {156, 0xFF8000},            // late reflections
      {161, 0xFF0000},            // layer Blue
      {161 + 4 * 11, 0xC0DCC0},   // layer MoneyGreen
      {161 + 4 * 14, 0xF0FBFF},   // layer Cream
      {221 + 4 * 10, 0x800000},   // order 10: navy
      {265 + 4 * 10, 0x460000},   // time limit infinity
      {309 + 4 * 8, 0xFF00FF},    // reflector 8: fuchsia
      {345 + 4 * 7, 0xFF00FF},    // band 8
      {377 + 4 * 6, 0x800000},    // decay rose infinity
      {405 + 4 * 1, 0x359CF3},    // channel 1
      {405 + 4 * 5, 0x1FFFFFFF},  // unused channel: no colour
      {405 + 4 * 8, 0x1FFFFFFF},
      {441, 0x000000},  // level 0: black
      {477, 0x0000FF},  // horizontal directivity plot: red
      {481, 0xFF0000},
      {485 + 4 * 4, 0xF0CAA6},
      {505 + 4 * 3, 0x000080},  // fourth multi-point colour: maroon
      {521 + 4 * 6, 0x800080},  // fractile 6: purple
      {549, 0x808000},          // fractile average: teal
      {553, 0x0000FF},          // cumulative: red
  };
  for (const TCase& C : Cases) EXPECT_EQ(ColourAt(B, C.Offset), C.Value) << "offset " << C.Offset;
  EXPECT_EQ(B[160], 1);  // reflectogram colour mode: by time

  // The serializer puts every field where the packed record has it.
  const TGUIColors D = DefaultGUIColors();
  EXPECT_EQ(std::memcmp(&D, B.data(), GUIColorsFileSize), 0);
  TGUIColors Back{};
  GUIColorsFromBytes(*reinterpret_cast<const uint8_t(*)[GUIColorsFileSize]>(B.data()), Back);
  EXPECT_TRUE(SameColours(Back, D));
}

TEST_F(GUIColorsTest, FileNameLiesInTheCommonDataFolder) {
  TEnvScope Xdg("XDG_DATA_HOME", T.Path());
  EXPECT_EQ(GetGUIColorsFileName(), T.Path() + "/Telvo/TelvoTuvan-TelvoGUI_Colors");
}

// A missing or short colour file leaves the defaults at start, and nothing is written back.
TEST_F(GUIColorsTest, StartWithoutAUsableFileGivesTheDefaults) {
  TEnvScope Xdg("XDG_DATA_HOME", T.Path());
  const std::string Name = GetGUIColorsFileName();
  for (const std::size_t Size : {std::size_t{0}, std::size_t{556}}) {
    SCOPED_TRACE(Size);
    if (Size > 0) WriteBinaryFile(Name, std::vector<uint8_t>(Size, 0x11));
    GUIColors.Marker = 0x123456;
    InitGUIColors();
    EXPECT_TRUE(SameColours(GUIColors, DefaultGUIColors()));
    EXPECT_EQ(ReadBinaryFile(Name).size(), Size);
  }
  // A load that fails leaves the colours it was given as they were.
  TGUIColors C = DefaultGUIColors();
  C.Ruler = 0xABCDEF;
  EXPECT_FALSE(LoadGUIColors(C, Name));
  EXPECT_FALSE(LoadGUIColors(C, T / "missing"));
  EXPECT_EQ(TColor{C.Ruler}, 0xABCDEFu);
}

TEST_F(GUIColorsTest, SaveAndLoadRestoreTheColours) {
  TEnvScope Xdg("XDG_DATA_HOME", T.Path());
  TGUIColors C = DefaultGUIColors();
  C.LayerColours[14] = 0x010203;
  C.Cumulative = 0x0A0B0C;
  C.ReflectogramColorMode = TReflectogramColorMode::rcmOrder;
  ASSERT_TRUE(SaveGUIColors(C, GetGUIColorsFileName()));
  const std::vector<uint8_t> Saved = ReadBinaryFile(GetGUIColorsFileName());
  EXPECT_EQ(Saved, BytesOf(C));

  GUIColors.Cumulative = 0;
  InitGUIColors();
  EXPECT_TRUE(SameColours(GUIColors, C));
  EXPECT_EQ(TColor{GUIColors.LayerColours[14]}, 0x010203u);

  // Saved again, the file is the same byte for byte.
  ASSERT_TRUE(SaveGUIColors(GUIColors, T / "again"));
  EXPECT_EQ(ReadBinaryFile(T / "again"), Saved);

  // A longer file gives its first 557 bytes; a byte that names no colour mode gives the default.
  std::vector<uint8_t> Longer = Saved;
  Longer[160] = 7;
  Longer.resize(600, 0xEE);
  WriteBinaryFile(T / "longer", Longer);
  TGUIColors L = DefaultGUIColors();
  ASSERT_TRUE(LoadGUIColors(L, T / "LONGER"));
  EXPECT_EQ(TColor{L.Cumulative}, 0x0A0B0Cu);
  EXPECT_EQ(L.ReflectogramColorMode, TReflectogramColorMode::rcmTime);

  EXPECT_FALSE(SaveGUIColors(C, T / "no-such-folder/colours"));
}
