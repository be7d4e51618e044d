/*
 * Checks that editor options, style settings and key bindings survive being written as text and
 * parsed again. Each test also feeds damaged text to the parser, which must drop the bad parts and
 * go on instead of failing as a whole. The exact texts are compared too, so a change of the
 * written format shows up here even if reading back still works.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notewell/EditorSettings.h"

using namespace telvo::notewell;

TEST(NotewellSettings, EditorOptionsReadBackAndDamagedValuesKeepTheDefaults) {
  TEditorOptions O;
  O.FontName = "DejaVu Sans Mono";
  O.FontSize = 12;
  O.TabWidth = 8;
  O.WordWrap = true;
  O.ShowWhitespace = true;
  O.AutoIndent = false;
  EXPECT_EQ(ParseEditorOptions(EditorOptionsText(O)), O);

  const TEditorOptions Defaults;
  // A value that is no number, no truth value or empty leaves its option at the default, and so do
  // a line without "=" and an unknown name.
  EXPECT_EQ(ParseEditorOptions("TabWidth=x\nWordWrap=maybe\nFontName=\nnonsense\nColour=1\n"),
            Defaults);
  // Numbers out of range are not dropped like unreadable ones but moved to the nearest limit: 0
  // becomes MinTabWidth and 500 becomes MaxFontSize.
  const TEditorOptions Clamped = ParseEditorOptions("TabWidth=0\r\nFontSize=500\r\n");
  EXPECT_EQ(Clamped.TabWidth, MinTabWidth);
  EXPECT_EQ(Clamped.FontSize, MaxFontSize);
}

TEST(NotewellSettings, StyleSettingsPerColouring) {
  std::vector<TStyleSetting> Styles;
  SetStyleSetting(Styles, {"Telvo par format", "Comment", {255, 0, 0}, {255, 255, 255}, false, true, false});
  SetStyleSetting(Styles, {"", "Current Line", {0, 0, 0}, {245, 236, 255}, false, false, false});
  SetStyleSetting(Styles, {"Telvo par format", "Reserved word", {0, 0, 128}, {1, 2, 3}, true, false, true});
  // A second setting of the same style replaces the first.
  SetStyleSetting(Styles, {"Telvo par format", "Comment", {0, 128, 0}, {255, 255, 255}, false, true, false});
  ASSERT_EQ(Styles.size(), 3u);
  const std::string Text = StyleSettingsText(Styles);
  // Styles are grouped by lexer, so "Reserved word" joins the first section although "Current
  // Line" was set before it. The flags after the colours are letters, as in BU or I, and the last
  // comma stays when there are none.
  EXPECT_EQ(Text,
            "[Telvo par format]\r\nComment=#008000,#FFFFFF,I\r\nReserved word=#000080,#010203,BU\r\n"
            "[]\r\nCurrent Line=#000000,#F5ECFF,\r\n");
  const std::vector<TStyleSetting> Read = ParseStyleSettings(Text);
  ASSERT_EQ(Read.size(), 3u);
  for (const TStyleSetting& S : Styles) {
    // Looked up by lexer and style, not by index, because the grouping changed the order.
    const TStyleSetting* R = FindStyleSetting(Read, S.Lexer, S.Style);
    ASSERT_NE(R, nullptr) << S.Style;
    EXPECT_EQ(*R, S);
  }
  // Lines that cannot be read are skipped.
  EXPECT_TRUE(ParseStyleSettings("[x]\nA=#12345,#FFFFFF,\nB=red,#FFFFFF,\nC\n").empty());
}

TEST(NotewellSettings, KeyBindingsReadBack) {
  const std::vector<TKeyBinding> Bindings = {{2180, 0x4000059, 0}, {2011, 0x400005A, 0x800005A}};
  const std::string Text = KeyBindingsText(Bindings);
  // Keys are written in decimal: 0x4000059 is 67108864 + 89 = 67108953.
  EXPECT_EQ(Text, "2180=67108953,0\r\n2011=67108954,134217818\r\n");
  EXPECT_EQ(ParseKeyBindings(Text), Bindings);
  // The last line of a command counts; damaged lines and negative keys are skipped.
  EXPECT_EQ(ParseKeyBindings("1=2,3\n1=4,5\nx=1,2\n2=3\n3=-1,0\n4=5,6,7\n"),
            (std::vector<TKeyBinding>{{1, 4, 5}}));
}
