#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notewell/RtfExport.h"

using namespace telvo::notewell;

TEST(NotewellRtf, WritesTheStylesFontsAndColours) {
  TRtfStyle Plain;
  TRtfStyle Keyword;
  Keyword.Bold = true;
  Keyword.Text = {0, 0, 128};
  TRtfStyle Comment;
  Comment.Italic = true;
  Comment.Underline = true;
  Comment.Text = {255, 0, 0};
  Comment.Background = {214, 254, 203};
  Comment.FontName = "Mono{x}";
  Comment.PointSize = 12;
  // "Pt\t{1}\r\n; \xC3\xA5" (a ring a) with Pt a keyword, the rest plain, the last line a comment.
  const std::string Text = "Pt\t{1}\\\r\n; \xC3\xA5";
  const std::vector<uint8_t> Styles = {1, 1, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2};
  const std::string Rtf = StyledTextToRtf(Text, Styles, {Plain, Keyword, Comment});
  // Colours in order of first use after the automatic entry: navy 1, white 2, black 3, red 4,
  // light green 5; fonts: Courier New 0, the comment's font 1 without its braces.
  const std::string Expected =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720\n"
      "{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}{\\f1\\fmodern\\fcharset0 Monox;}}\n"
      "{\\colortbl;\\red0\\green0\\blue128;\\red255\\green255\\blue255;\\red0\\green0\\blue0;"
      "\\red255\\green0\\blue0;\\red214\\green254\\blue203;}\n"
      "{\\f0\\fs20\\cf1\\highlight2\\cb2\\b Pt}"
      "{\\f0\\fs20\\cf3\\highlight2\\cb2 \\tab \\{1\\}\\\\\\par\n}"
      "{\\f1\\fs24\\cf4\\highlight5\\cb5\\i\\ul ; \\u229?}"
      "}";
  EXPECT_EQ(Rtf, Expected);

  // A character beyond 32767 is written as a negative number; a style without an entry looks as
  // style 0; a lone LF or CR ends a paragraph too.
  const std::string Wide = StyledTextToRtf("\xEF\xBC\xA1\na\rb", {7, 7, 7, 7, 7, 7, 7}, {Plain});
  EXPECT_NE(Wide.find("\\u-223?\\par\na\\par\nb}"), std::string::npos) << Wide;
  EXPECT_EQ(StyledTextToRtf("", {}, {}).substr(0, 6), "{\\rtf1");
}
