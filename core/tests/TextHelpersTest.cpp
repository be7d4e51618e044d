/*
 * Pins down the exact texts and parsing results of the text helpers: number formats, words, paths,
 * sizes, times and the binary string form. Strings are UTF-8, and the helpers that pad, cut or
 * look for delimiters work on characters rather than bytes. Several readers report failure through
 * their result, so the tests preset the outputs to see what a failed call leaves behind. The
 * decimal separator is shared state: the comma fixture sets it before its test and restores the
 * point, which the other tests expect. The binary strings pass through a TMemoryStream that has to
 * be rewound between writing and reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/NumberFormat.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"

using namespace telvo;

namespace {

const double Inf = std::numeric_limits<double>::infinity();

// Runs a test with a decimal comma and restores the point afterwards.
class TextHelpersComma : public ::testing::Test {
 protected:
  // TearDown also runs when an assertion in the test fails, so the comma does not leak into later
  // tests.
  void SetUp() override { SetDecimalSeparator(','); }
  void TearDown() override { SetDecimalSeparator('.'); }
};

}  // namespace

// ---- Number formatting ----

TEST(TextHelpers, FloatToStrFixedRoundsTo15DigitsThenToTheDecimals) {
  struct Case {
    int Digits;
    double X;
    const char* Expected;
  };
  // The 15-digit step comes first: (0.1 + 0.7) * 10 is 7.999999999999999 and becomes
  // 8.00000000000000, and 0.1 + 0.2 loses its 17th digit, so zeros fill the remaining places.
  // Fifteen integer digits still print in full, while 1e15 has sixteen and switches to the
  // exponent form. A negative number of decimals counts as 0.
  const Case Cases[] = {
      {2, 3.14159, "3.14"},
      {0, 2.5, "3"},  // halves away from zero, as number texts always had
      {0, 0.5, "1"},
      {2, 0.125, "0.13"},
      {2, 1.005, "1.01"},  // 1.00499999999999989... is 1.00500000000000 at 15 digits
      {2, (0.1 + 0.7) * 10, "8.00"},
      {17, 0.1 + 0.2, "0.30000000000000000"},
      {2, 99.995, "100.00"},
      {3, -1.5, "-1.500"},
      {2, -0.001, "0.00"},  // rounds to zero: no minus sign
      {2, -0.0, "0.00"},
      {0, -0.4, "0"},
      {4, 1.5e-3, "0.0015"},
      {2, 1.5e-7, "0.00"},
      {2, 4.9e-324, "0.00"},
      {5, 1234.5678, "1234.56780"},
      {0, 123456789012345.0, "123456789012345"},
      {2, 999999999999999.0, "999999999999999.00"},
      {2, 1e15, "1.00000000000000E+15"},  // more integer digits than the precision
      {2, 1e20, "1.00000000000000E+20"},
      {1, -1.5e300, "-1.50000000000000E+300"},
      {20, 1.0, "1.000000000000000000"},  // at most 18 decimals
      {-1, 2.4, "2"},
      {2, NAN, "NAN"},
      {2, Inf, "INF"},
      {2, -Inf, "-INF"},
  };
  for (const Case& C : Cases) EXPECT_EQ(FloatToStrFixed(C.Digits, C.X), C.Expected) << C.Digits << " " << C.X;
}

TEST(TextHelpers, FloatToStrFixedWithOtherPrecisions) {
  // The arguments are significant digits, decimals and the number.
  EXPECT_EQ(FloatToStrFixedPrec(4, 2, 1.23456), "1.23");
  // Four significant digits give 1.235; the decimals beyond them are filled with zeros.
  EXPECT_EQ(FloatToStrFixedPrec(4, 5, 1.23456), "1.23500");
  EXPECT_EQ(FloatToStrFixedPrec(4, 2, 1.2349), "1.23");  // rounded once, not 1.235 then 1.24
  // Five integer digits do not fit a precision of four, so the exponent form takes over with four
  // digits.
  EXPECT_EQ(FloatToStrFixedPrec(4, 2, 12345.6), "1.235E+04");
  EXPECT_EQ(FloatToStrFixedPrec(1, 0, 7.6), "8");
  EXPECT_EQ(FloatToStrFixedPrec(1, 0, 76), "8E+01");
  EXPECT_EQ(FloatToStrFixedPrec(17, 17, 0.1), "0.10000000000000001");
  EXPECT_EQ(FloatToStrFixedWidth(8, 2, 3.14159), "    3.14");
  EXPECT_EQ(FloatToStrFixedWidth(8, 2, -3.14159), "   -3.14");
  // The width only pads on the left; a longer text keeps its full length.
  EXPECT_EQ(FloatToStrFixedWidth(3, 2, 3.14159), "3.14");
}

TEST(TextHelpers, LostRayLimitTextKeepsALimitBelowOnePerCent) {
  // Widened to double, 0.1f is about 0.1000000015, so the text has to be rounded for the short
  // form to appear.
  const struct {
    float Percent;
    const char* Expected;
  } Cases[] = {{10.0f, "10"}, {100.0f, "100"}, {0.1f, "0.1"}, {0.05f, "0.05"}, {2.5f, "2.5"}};
  for (const auto& C : Cases) EXPECT_EQ(LostRayLimitText(C.Percent), C.Expected) << C.Percent;
}

TEST(TextHelpers, FloatToStrTrimmed) {
  struct Case {
    int Decimals;
    long double X;
    const char* Expected;
  };
  // Decimals is an upper limit here, since trailing zeros are dropped: 0.1 with three decimals
  // stays "0.1". -1.255 is no tie, because the nearest double is slightly smaller in size and so
  // gives -1.25, whereas -2.25 is an exact tie and goes to the even -2.2. A result of zero loses
  // its minus sign.
  const Case Cases[] = {
      {2, 3.14159L, "3.14"},      {3, 0.1L, "0.1"},         {0, 2.5L, "2"},  // the rounding is half to even
      {2, 100, "100"},            {6, 0.00001L, "1E-5"},    {4, 0.0001L, "0.0001"},
      {0, 1e20L, "1E20"},         {2, -0.004L, "0"},        {3, 1234567.891L, "1234567.891"},
      {2, -1.255, "-1.25"},       {1, -2.25L, "-2.2"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(FloatToStrTrimmed(C.Decimals, C.X), C.Expected) << C.Decimals << " " << static_cast<double>(C.X);
  EXPECT_EQ(FloatToStrTrimmed(2, std::numeric_limits<long double>::infinity()), "INF");
}

TEST(TextHelpers, FormatFloatAlignedLinesUpTheDecimalSeparators) {
  // The arguments are the column width, the decimals and the characters kept behind the separator.
  // Here the separator stands seventh of ten characters, followed by "14" and one blank.
  EXPECT_EQ(FormatFloatAligned(10, 2, 3, 3.14159L), "     3.14 ");
  EXPECT_EQ(FormatFloatAligned(10, 2, 3, -12.5L), "   -12.50 ");
  // Whole numbers stand where their separator would be.
  EXPECT_EQ(FormatFloatAligned(8, 0, 2, 42), "   42   ");
  // The tie 4.25 goes away from zero here, unlike in FloatToStrTrimmed.
  EXPECT_EQ(FormatFloatAligned(8, 1, 2, 4.25L), "    4.3 ");
  // A text wider than the column is not cut.
  EXPECT_EQ(FormatFloatAligned(3, 2, 0, 12345.678L), "12345.68");
  // Negative infinity shows as stars in the shape of the number.
  const long double MinusInf = -std::numeric_limits<long double>::infinity();
  EXPECT_EQ(FormatFloatAligned(6, 2, 3, MinusInf), " *.** ");
  EXPECT_EQ(FormatFloatAligned(4, 0, 0, MinusInf), "  * ");

  // The old blanks are trimmed before aligning, and the comma is recognised although the point is
  // the current separator.
  EXPECT_EQ(AlignNumberText("  12,5 ", 8, 2), "   12,5 ");
  // A text without a separator ends just before the separator's place, like a whole number.
  EXPECT_EQ(AlignNumberText("n/a", 6, 1), " n/a  ");
}

TEST_F(TextHelpersComma, NumbersUseTheDecimalSeparatorOfTheSetUp) {
  EXPECT_EQ(FloatToStrFixed(2, -1234.567), "-1234,57");
  EXPECT_EQ(FloatToStrFixed(0, 7), "7");
  // The exponent form takes the comma as well.
  EXPECT_EQ(FloatToStrFixed(2, 1e20), "1,00000000000000E+20");
  EXPECT_EQ(FloatToStrTrimmed(2, 3.14159L), "3,14");
  EXPECT_EQ(FormatFloatAligned(10, 2, 3, 3.14159L), "     3,14 ");
  EXPECT_EQ(FormatFloatAligned(6, 2, 3, -std::numeric_limits<long double>::infinity()), " *,** ");
}

TEST(TextHelpers, IntegersInFixedWidths) {
  EXPECT_EQ(IntToStrZero(7, 3), "007");
  // A number that is too long loses its last digits, so the text no longer shows its value; the
  // width must be wide enough.
  EXPECT_EQ(IntToStrZero(12345, 3), "123");
  EXPECT_EQ(IntToStrZero(0, 2), "00");
  // The sign uses up one place of the width, and the zeros go between it and the digits.
  EXPECT_EQ(IntToStrZero(-5, 3), "-05");
  EXPECT_EQ(IntToStrBlank(7, 3), "  7");
  EXPECT_EQ(IntToStrWidth(-5, 4), "  -5");
  EXPECT_EQ(IntToStrBlank(12345, 3), "123");
  EXPECT_EQ(IntToStrBlank(5, 0), "");
}

TEST(TextHelpers, PadCutAndTrimCountCharacters) {
  EXPECT_EQ(PadOrCutRight("abc", 5), "abc  ");
  EXPECT_EQ(PadOrCutRight("abcdef", 3), "abc");
  EXPECT_EQ(PadOrCutLeft("abc", 5), "  abc");
  EXPECT_EQ(PadOrCutLeft("abcdef", 3), "def");
  // "Grö" is three characters but four bytes, so cutting by bytes would break the ö apart.
  EXPECT_EQ(PadOrCutRight("Größe", 3), "Grö");
  EXPECT_EQ(PadOrCutRight("Größe", 6), "Größe ");
  // Cutting on the left keeps the end of the text.
  EXPECT_EQ(PadOrCutLeft("Größe", 2), "ße");
  EXPECT_EQ(PadOrCutLeft("x", 0), "");
  EXPECT_EQ(TrimStr(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeftStr(" \t a b \r\n"), "a b \r\n");
  // Control characters are trimmed like blanks.
  EXPECT_EQ(TrimStr("\x01 é \x1f"), "é");
  EXPECT_EQ(TrimStr("   "), "");
}

// ---- Words ----

TEST(TextHelpers, WordsBetweenDelimiters) {
  const TCharSet Blanks = MakeCharSet(" \t");
  const std::string S = "  alpha  beta\t\tgamma ";
  // A run of delimiters separates only once, and those at the ends add no empty words.
  EXPECT_EQ(WordCount(S, Blanks), 3);
  EXPECT_EQ(ExtractWord(1, S, Blanks), "alpha");
  EXPECT_EQ(ExtractWord(3, S, Blanks), "gamma");
  EXPECT_EQ(ExtractWord(4, S, Blanks), "");
  // Words are numbered from 1; a number outside the text gives an empty string.
  EXPECT_EQ(ExtractWord(0, S, Blanks), "");
  EXPECT_EQ(WordCount("", Blanks), 0);
  EXPECT_EQ(WordCount(" \t ", Blanks), 0);

  // The word goes together with the delimiters behind it, up to the next word; those in front
  // stay.
  EXPECT_EQ(DeleteWord(2, "a  b  c", Blanks), "a  c");
  EXPECT_EQ(DeleteWord(1, "  a b", Blanks), "  b");
  EXPECT_EQ(DeleteWord(3, "a b c  ", Blanks), "a b ");
  EXPECT_EQ(DeleteWord(4, "a b c", Blanks), "a b c");
  const TCharSet Separators = MakeCharSet(" ,");
  // Unlike DeleteWord, this also removes the delimiters in front of the word.
  EXPECT_EQ(DeleteFirstWord("  a ,b c", Separators), "b c");
  EXPECT_EQ(DeleteFirstWord("single", Separators), "");
  EXPECT_EQ(DeleteFirstWords(2, "a b c d", Separators), "c d");
  EXPECT_EQ(DeleteFirstWords(5, "a b c d", Separators), "");
  EXPECT_EQ(DeleteFirstWords(0, "a b", Separators), "a b");
}

TEST(TextHelpers, OnlyCharactersUpTo255CanBeDelimiters) {
  // The non-breaking space is character 160; the euro sign (U+20AC) ends in the byte 0xAC, the
  // code of the "¬" sign, yet is one character above 255.
  EXPECT_EQ(WordCount("x\u00A0y z", MakeCharSet("\u00A0 ")), 3);
  EXPECT_EQ(ExtractWord(2, "x\u00A0y z", MakeCharSet("\u00A0 ")), "y");
  const TCharSet NotSign = MakeCharSet("\u00AC");
  EXPECT_EQ(WordCount("a\u00ACb", NotSign), 2);
  // A search by bytes would find 0xAC inside the euro sign and count two words.
  EXPECT_EQ(WordCount("a\u20ACb", NotSign), 1);
  // A character above 255 is left out of the set instead of being folded into a smaller code.
  EXPECT_TRUE(MakeCharSet("\u20AC").none());
}

TEST(TextHelpers, NumberWords) {
  const TCharSet Blanks = MakeCharSet(" ");
  const std::string S = "12 -7 +3 $1F 0x10 12a 2147483648 -2147483648";
  struct Case {
    int N;
    bool Ok;
    int32_t Value;
    int Code;
  };
  // Code is 0 on success and otherwise the position, from 1, of the character that broke the
  // number: the a in "12a" is third, and the tenth digit of 2147483648 overflows. "$" and "0x"
  // both introduce hexadecimal digits.
  const Case Cases[] = {{1, true, 12, 0},      {2, true, -7, 0},  {3, true, 3, 0},
                        {4, true, 31, 0},      {5, true, 16, 0},  {6, false, 0, 3},
                        {7, false, 0, 10},     {8, true, INT32_MIN, 0},
                        {9, false, 0, 1}};  // no such word
  for (const Case& C : Cases) {
    // The preset -1 proves that the call sets Code even when it succeeds.
    int32_t V = 99;
    int Code = -1;
    EXPECT_EQ(ExtractWordInt(C.N, S, Blanks, V, Code), C.Ok) << C.N;
    EXPECT_EQ(Code, C.Code) << C.N;
    // The value is compared only after a success; nothing is asserted about it after a failure.
    if (C.Ok) {
      EXPECT_EQ(V, C.Value) << C.N;
    }
  }
  int64_t V64 = 0;
  int Code = 0;
  EXPECT_TRUE(ExtractWordInt64(1, "9223372036854775807", Blanks, V64, Code));
  EXPECT_EQ(V64, INT64_MAX);
  EXPECT_FALSE(ExtractWordInt64(1, "9223372036854775808", Blanks, V64, Code));
  // The last of the 19 digits is the one that overflows.
  EXPECT_EQ(Code, 19);

  const std::string F = "1.5 -2e3 .5 abc 1,5 1e999 3.4e39 +0.25";
  double D = 0;
  EXPECT_TRUE(ExtractWordDouble(1, F, Blanks, D));
  EXPECT_EQ(D, 1.5);
  EXPECT_TRUE(ExtractWordDouble(2, F, Blanks, D));
  EXPECT_EQ(D, -2000);
  EXPECT_TRUE(ExtractWordDouble(3, F, Blanks, D));
  EXPECT_EQ(D, 0.5);
  EXPECT_FALSE(ExtractWordDouble(4, F, Blanks, D));
  EXPECT_FALSE(ExtractWordDouble(5, F, Blanks, D));  // a comma is no decimal separator here
  EXPECT_FALSE(ExtractWordDouble(6, F, Blanks, D));  // out of range
  EXPECT_TRUE(ExtractWordDouble(8, F, Blanks, D));
  EXPECT_EQ(D, 0.25);
  EXPECT_FALSE(ExtractWordDouble(9, F, Blanks, D));
  float Single = 0;
  EXPECT_TRUE(ExtractWordSingle(1, F, Blanks, Single));
  EXPECT_EQ(Single, 1.5f);
  // 3.4e39 fits a double but exceeds the largest float, about 3.4e38.
  EXPECT_FALSE(ExtractWordSingle(7, F, Blanks, Single));  // beyond the single range

  EXPECT_TRUE(ExtractWordDoubleComma(5, F, Blanks, D));
  EXPECT_EQ(D, 1.5);
  // The delimiter set has to leave out the comma, or "2,75" would fall into two words.
  EXPECT_TRUE(ExtractWordSingleComma(2, "x;2,75;y", MakeCharSet(";"), Single));
  EXPECT_EQ(Single, 2.75f);
}

TEST(TextHelpers, CutDelimitedTextTakesAQuotedName) {
  const TCharSet Quote = MakeCharSet("\"");
  std::string S = "File \"My Room.Par\" 12";
  // The text before the quote and both quotes are removed along with the name.
  EXPECT_EQ(CutDelimitedText(S, Quote, 1), "My Room.Par");
  EXPECT_EQ(S, " 12");

  S = "\"a\" x \"b\" y";
  // The number counts quoted pieces, so the x between two pairs is not one; everything up to the
  // end of the second pair goes.
  EXPECT_EQ(CutDelimitedText(S, Quote, 2), "b");
  EXPECT_EQ(S, " y");

  S = "\"\"rest";
  // An empty name is still cut from S. An unclosed quote returns an empty string too, so only a
  // look at S tells the two cases apart.
  EXPECT_EQ(CutDelimitedText(S, Quote, 1), "");
  EXPECT_EQ(S, "rest");

  // An unclosed quote takes nothing and loses nothing.
  S = "x \"abc";
  EXPECT_EQ(CutDelimitedText(S, Quote, 1), "");
  EXPECT_EQ(S, "x \"abc");
}

TEST(TextHelpers, ReplacingCharacters) {
  EXPECT_EQ(ReplaceCharsInSet("a,b;c", MakeCharSet(",;"), ' '), "a b c");
  EXPECT_EQ(ReplaceChar("a.b.c", '.', ','), "a,b,c");
  EXPECT_EQ(ReplaceChar("x\u20ACy", U'\u20AC', 'E'), "xEy");
  // Here too the euro sign must survive, though its last UTF-8 byte equals the code being
  // replaced.
  EXPECT_EQ(ReplaceChar("x\u00ACy\u20AC", U'\u00AC', '-'), "x-y\u20AC");
  // Each blank is replaced singly, so a double blank keeps its width.
  EXPECT_EQ(SpacesToNonBreaking("a b  c"), "a\u00A0b\u00A0\u00A0c");
}

// ---- Miscellaneous ----

TEST(TextHelpers, PluralSuffix) {
  EXPECT_EQ(PluralSuffix(1), "");
  // Only the size of the number matters, so -1 is singular while 0 is plural.
  EXPECT_EQ(PluralSuffix(-1), "");
  EXPECT_EQ(PluralSuffix(0), "s");
  EXPECT_EQ(PluralSuffix(2), "s");
  EXPECT_EQ(PluralSuffix(-2), "s");
}

TEST(TextHelpers, ShortenPathKeepsTheLongestTailThatFits) {
  // The result is exactly 20 characters, so a text that just fits is accepted.
  EXPECT_EQ(ShortenPath("/home/user/rooms/concert/Hall.Par", 20), ".../concert/Hall.Par");
  // The drive stays in front and the path's own kind of slash is kept. This is 19 characters;
  // adding "\Concert" would make 27.
  EXPECT_EQ(ShortenPath("C:\\Rooms\\Concert\\Big\\Hall.Par", 20), "C:\\...\\Big\\Hall.Par");
  EXPECT_EQ(ShortenPath("C:/Rooms/Concert/Big/Hall.Par", 20), "C:/.../Big/Hall.Par");
  // Short enough, or a limit of 14 and less: unchanged.
  EXPECT_EQ(ShortenPath("/a/b/Hall.Par", 20), "/a/b/Hall.Par");
  EXPECT_EQ(ShortenPath("/home/user/rooms/concert/Hall.Par", 14), "/home/user/rooms/concert/Hall.Par");
  // A file name that alone is too long keeps its end.
  EXPECT_EQ(ShortenPath("/a/AVeryLongFileNameIndeed.txt", 15), "...meIndeed.txt");
  // Lengths count characters, not bytes.
  const std::string P = "/srv/räume/große halle/Saal Nummer 1.Par";
  EXPECT_EQ(ShortenPath(P, 33), ".../große halle/Saal Nummer 1.Par");
  // The whole path has 40 characters, so even 39 forces it to be shortened.
  for (const int MaxLen : {15, 16, 20, 25, 30, 39}) {
    const std::string R = ShortenPath(P, MaxLen);
    EXPECT_EQ(R.substr(0, 3), "...") << MaxLen;
    // R.size() counts bytes, but the comparison still holds: the padded text begins with the whole
    // of R only if nothing was cut off.
    EXPECT_EQ(PadOrCutRight(R, MaxLen).substr(0, R.size()), R) << MaxLen;  // at most MaxLen characters
  }
}

TEST(TextHelpers, FormatByteSize) {
  // The number is divided by 1024 as long as it is at least 1048576, so the next unit appears
  // late: 1048576 B becomes 1024 kB, not 1 MB, and one byte less stays in bytes.
  EXPECT_EQ(FormatByteSize(1048576), "1024 kB");
  EXPECT_EQ(FormatByteSize(500), "500 B");
  EXPECT_EQ(FormatByteSize(0), "0 B");
  EXPECT_EQ(FormatByteSize(1048575), "1048575 B");
  EXPECT_EQ(FormatByteSize(1.5L * 1024 * 1024 * 1024), "1536 MB");
  // 3.4 * 1024 is 3481.6, rounded to a whole 3482.
  EXPECT_EQ(FormatByteSize(3.4L * 1024 * 1024 * 1024 * 1024), "3482 GB");
  // Beyond the last unit the number grows instead of running off the list.
  EXPECT_EQ(FormatByteSize(std::ldexp(1.0L, 100)), "1048576 YB");
}

TEST(TextHelpers, ParseInchTripletComponent) {
  double V = -1;
  EXPECT_TRUE(ParseInchTripletComponent(1, "(1,2.5,-10)", V));
  // Inches are converted to metres, at 0.0254 m each.
  EXPECT_DOUBLE_EQ(V, 0.0254);
  EXPECT_TRUE(ParseInchTripletComponent(2, "(1,2.5,-10)", V));
  EXPECT_DOUBLE_EQ(V, 2.5 * 0.0254);
  EXPECT_TRUE(ParseInchTripletComponent(3, "(1,2.5,-10)", V));
  EXPECT_DOUBLE_EQ(V, -10 * 0.0254);
  // The 7 has to survive all the failing calls below, since a failure must not touch the output.
  V = 7;
  EXPECT_FALSE(ParseInchTripletComponent(4, "(1,2.5,-10)", V));
  EXPECT_FALSE(ParseInchTripletComponent(0, "(1,2.5,-10)", V));
  EXPECT_FALSE(ParseInchTripletComponent(1, "(a,2,3)", V));
  EXPECT_FALSE(ParseInchTripletComponent(2, "(1;2;3)", V));
  // The third component is missing, although two commas are present.
  EXPECT_FALSE(ParseInchTripletComponent(3, "(1,2,", V));
  EXPECT_FALSE(ParseInchTripletComponent(1, "", V));
  EXPECT_EQ(V, 7);
}

TEST(TextHelpers, CompareStringsLogicalComparesNumbersByValue) {
  const std::vector<std::string> List = {"Room10.Par", "room2.Par", "Room2.Par", "Room9.Par"};
  // 2 counts as less than 10 although the character 1 sorts before 2, and the lower-case r does
  // not push the name behind.
  EXPECT_LT(CompareStringsLogical(List, 1, 0), 0);
  EXPECT_GT(CompareStringsLogical(List, 0, 3), 0);
  EXPECT_LT(CompareStringsLogical(List, 2, 3), 0);
  EXPECT_EQ(CompareStringsLogical(List, 3, 3), 0);
}

// ---- Times ----

TEST(TextHelpers, TimeOfDayAndItsFormats) {
  // 3723004 ms is 3600000 + 2 * 60000 + 3 * 1000 + 4.
  const TTimeOfDay T = MillisecondsToTime(3723004);
  EXPECT_EQ(T.Hour, 1u);
  EXPECT_EQ(T.Minute, 2);
  EXPECT_EQ(T.Second, 3);
  EXPECT_EQ(T.MSec, 4);
  // A single z prints the milliseconds without leading zeros; zzz fills them to three digits.
  EXPECT_EQ(FormatTimeOfDay("hh:nn:ss.z", T), "01:02:03.4");
  EXPECT_EQ(FormatTimeOfDay("hh:nn:ss.zzz", T), "01:02:03.004");
  // Here mm stands for the minutes just as nn does, and text in either kind of quotes is copied as
  // it is.
  EXPECT_EQ(FormatTimeOfDay("h:mm 'h' s\"s\"", T), "1:02 h 3s");
  // Hours run on past 24 instead of wrapping into days.
  EXPECT_EQ(MillisecondsToTime(90000000).Hour, 25u);
  EXPECT_EQ(FormatTimeOfDay(LongTimeFormat, MillisecondsToTime(90000000)), "25:00:00");
}

TEST(TextHelpers, SecondsToTimeStrLeavesTheProgramWideFormatAlone) {
  // The texts without milliseconds below depend on this format, so the test stops at once if it is
  // different.
  ASSERT_EQ(LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(SecondsToTimeStr(true, 3723.004), "01:02:03.004");
  EXPECT_EQ(LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(SecondsToTimeStr(false, 3723.004), "01:02:03");
  // The seconds are rounded to whole milliseconds before they are split, so 59999.6 ms becomes
  // 60000 and carries into the minute.
  EXPECT_EQ(SecondsToTimeStr(false, 59.9996), "00:01:00");
  EXPECT_EQ(SecondsToTimeStr(true, 0.0005), "00:00:00.000");  // round half to even
  EXPECT_EQ(SecondsToTimeStr(true, 0.0015), "00:00:00.002");
  EXPECT_EQ(SecondsToTimeStr(false, 90000), "25:00:00");
  // Negative times and NaN show as zero instead of reaching the conversion to whole numbers.
  EXPECT_EQ(SecondsToTimeStr(false, -5), "00:00:00");
  EXPECT_EQ(SecondsToTimeStr(false, NAN), "00:00:00");
}

TEST(TextHelpers, SecondsToMinSecHundredths) {
  // Minutes are not padded, while seconds and hundredths take two digits.
  EXPECT_EQ(SecondsToMinSecHundredths(75.25f), "1:15'25");
  EXPECT_EQ(SecondsToMinSecHundredths(5.5f), "0:05'50");
  EXPECT_EQ(SecondsToMinSecHundredths(600), "10:00'00");
  EXPECT_EQ(SecondsToMinSecHundredths(0), "0:00'00");
  // Rounded to the hundredth, also across a minute.
  EXPECT_EQ(SecondsToMinSecHundredths(1.12f), "0:01'12");
  EXPECT_EQ(SecondsToMinSecHundredths(1.1199f), "0:01'12");
  // 0.29f lies slightly below 0.29, so cutting off instead of rounding could show 28.
  EXPECT_EQ(SecondsToMinSecHundredths(0.29f), "0:00'29");
  EXPECT_EQ(SecondsToMinSecHundredths(0.18f), "0:00'18");
  EXPECT_EQ(SecondsToMinSecHundredths(59.999f), "1:00'00");
}

TEST(TextHelpers, FormatDuration) {
  struct Case {
    double Days;
    const char* Expected;
  };
  // Durations below one day show as a clock time, longer ones as the two largest fitting units.
  // The smaller part is cut off, not rounded: 0.0001 days is 8.64 s and shows 8. A year counts 365
  // days, so 800 days leave 70 for the months.
  const Case Cases[] = {
      {0.75, "18:00:00"},
      {0.0001, "00:00:08"},
      {0, "00:00:00"},
      {1.0, "1 Day - 0 Hours"},
      {5.5, "5 Days - 12 Hours"},
      {45, "1 Month - 14 Days"},
      {400, "1 Year - 1 Mounth"},
      {800, "2 Years - 2 Mounths"},
      {365 * 3.0, "3 Years - 0 Mounths"},
  };
  for (const Case& C : Cases) EXPECT_EQ(FormatDuration(C.Days), C.Expected) << C.Days;
}

// ---- The binary string form ----

TEST(TextHelpers, BinaryStringsRoundTrip) {
  const std::vector<std::string> Texts = {"", "Hall A", "Größe 5 €", "\U0001D11E clef", "", "a\"b\\c"};
  TMemoryStream M;
  for (const std::string& S : Texts) WriteUnicodeString(M, S);
  // Writing leaves the position at the end, so it has to go back before the first read.
  M.SetPosition(0);
  for (const std::string& S : Texts) EXPECT_EQ(ReadUnicodeString(M), S);
  // Reaching the end exactly shows that the reader consumed as many bytes as were written, empty
  // strings included.
  EXPECT_EQ(M.Position(), M.Size());
}

TEST(TextHelpers, BinaryStringLayout) {
  TMemoryStream M;
  WriteUnicodeString(M, "A\u20AC\U0001D11E");
  WriteUnicodeString(M, "");
  // A 32-bit count comes first, low byte first, followed by UTF-16 units in the same byte order.
  // The count is in units, not characters: the clef needs the pair D834 DD1E, so three characters
  // count as 4. An empty string is just its zero count.
  const std::vector<uint8_t> Expected = {4, 0, 0, 0, 'A', 0, 0xAC, 0x20, 0x34, 0xD8, 0x1E, 0xDD, 0, 0, 0, 0};
  EXPECT_EQ(M.Bytes(), Expected);
}

TEST(TextHelpers, BrokenBinaryStringsRaiseReadErrors) {
  // In the second row the count asks for 16 units, or 32 bytes, but only 2 bytes follow.
  const std::vector<std::vector<uint8_t>> Broken = {
      {0xFF, 0xFF, 0xFF, 0xFF},                  // negative count
      {0x10, 0, 0, 0, 'a', 0},                   // count beyond the end
      {0xFF, 0xFF, 0xFF, 0x7F},                  // absurd count: no giant allocation
      {2, 0},                                    // no whole count
  };
  for (const auto& Bytes : Broken) {
    TMemoryStream M(Bytes);
    EXPECT_THROW(ReadUnicodeString(M), EReadError);
  }
}

TEST(TextHelpers, StrToWideBufferNeverOverrunsOrSplitsAPair) {
  char16_t Buf[5];
  // The filling makes a missing terminator visible.
  std::fill(std::begin(Buf), std::end(Buf), u'#');
  StrToWideBuffer("abcdefg", Buf);
  // The array's size includes the terminator, which leaves room for four units.
  EXPECT_EQ(std::u16string(Buf), u"abcd");

  char16_t Small[4];
  StrToWideBuffer("ab\U0001D11E", Small);
  // Three units are usable, and after "ab" only half of the pair would fit, so the whole pair is
  // dropped.
  EXPECT_EQ(std::u16string(Small), u"ab");
  char16_t Fits[5];
  StrToWideBuffer("ab\U0001D11E", Fits);
  EXPECT_EQ(std::u16string(Fits), u"ab\U0001D11E");

  char16_t Raw[3] = {u'#', u'#', u'#'};
  // An explicit length does not include the terminator: one unit is written, then the zero behind
  // it. The buffer therefore needs one element more than the length passed.
  StrToWideBuffer("Größe", Raw, 1);
  EXPECT_EQ(Raw[0], u'G');
  EXPECT_EQ(Raw[1], 0);
  EXPECT_EQ(Raw[2], u'#');
  StrToWideBuffer("", Raw, 2);
  EXPECT_EQ(Raw[0], 0);
}
