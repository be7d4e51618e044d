/*
 * Checks the text conversions between UTF-8, Windows-1252 and UTF-16, in both directions, and the
 * choice of decoder for the bytes of a text file.
 */
#include <gtest/gtest.h>

#include "platform/TextCodec.h"

using namespace telvo::platform;

TEST(TextCodec, Cp1252RoundTripsEveryByte) {
  std::string All;
  // Byte 0 is left out. The bytes 81, 8D, 8F, 90 and 9D have no character in Windows-1252 and must
  // still come back unchanged.
  for (int b = 1; b < 256; ++b) All += static_cast<char>(b);
  const std::string Utf8 = Cp1252ToUtf8(All);
  EXPECT_TRUE(IsValidUtf8(Utf8));
  EXPECT_EQ(Utf8ToCp1252(Utf8), All);
}

TEST(TextCodec, Cp1252SpecialCharacters) {
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\u20AC");
  EXPECT_EQ(Cp1252ToUtf8("\xB2"), "\u00B2");  // the square sign of m2
  EXPECT_EQ(Cp1252ToUtf8("\xE6\xF8\xE5"), "\u00E6\u00F8\u00E5");
  EXPECT_EQ(Utf8ToCp1252("\u2014"), "\x97");
  EXPECT_EQ(Utf8ToCp1252("\u4E2D"), "?");  // not in the code page
}

TEST(TextCodec, Utf16HandlesSurrogatesAndBadInput) {
  const std::string Text = "a\u00E6\u20AC\U0001F600";
  const std::u16string Wide = Utf8ToUtf16(Text);
  // One unit each for the first three characters and two for U+1F600, which is D83D DE00. ASSERT
  // stops the test here, because the next check reads Wide[3].
  ASSERT_EQ(Wide.size(), 5u);
  EXPECT_EQ(Wide[3], 0xD83D);
  EXPECT_EQ(Utf16ToUtf8(Wide), Text);
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");            // cut sequence
  EXPECT_EQ(Utf8ToUtf16("\xE0\x80\x80"), u"\uFFFD\uFFFD\uFFFD");  // overlong form
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\uFFFD");
  EXPECT_FALSE(IsValidUtf8("\xFF"));
}

TEST(TextCodec, TextFilesAreDecodedByTheirMark) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the UTF-16 literals; a plain literal would end at the
  // first one. The lone last "!" must be dropped.
  const struct {
    const char* What;
    std::string Bytes;
    std::string Text;
  } Cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF" "a\xC3\xA6", "a\u00E6"},
      {"UTF-16 LE", "\xFF\xFE" "a\0\xE6\0\xAC\x20"s, "a\u00E6\u20AC"},
      {"UTF-16 BE, odd last byte", "\xFE\xFF" "\0a\xD8\x3D\xDE\x00!"s, "a\U0001F600"},
      {"UTF-8 without mark", "\xE2\x82\xAC", "\u20AC"},
      {"Windows-1252", "\x80 \xE6", "\u20AC \u00E6"},
      {"empty", "", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(TextFileBytesToUtf8(C.Bytes), C.Text) << C.What;
}
