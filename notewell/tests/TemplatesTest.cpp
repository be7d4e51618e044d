/*
 * Checks the text helpers of an editor for parametric modelling text: repeating selected lines in
 * loops, composing new texts and inserted blocks, finding hints and words, and choosing filters
 * and names for saving. The tests pass small literals and mostly compare exact strings, so a
 * changed tab, line end or letter case shows up as a failure. They share no state and can run in
 * any order; the one helper works on its own copy of the lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notewell/FileFilters.h"
#include "notewell/Templates.h"
#include "notewell/Version.h"

using namespace telvo::notewell;

namespace {

// Takes the lines by value, so that a literal can be passed and the changed copy returned. A
// result other than Done is reported without stopping, and the lines still come back to be
// compared.
std::vector<std::string> Array(std::vector<std::string> Lines, int First, int Last,
                               const TArraySettings& S) {
  EXPECT_EQ(ArraySelectedLines(Lines, First, Last, S), TArrayResult::Done);
  return Lines;
}

}  // namespace

// An axis with more than one copy gets a loop that counts from 0, so a count of 2 becomes "0 1"
// and the offset is the counter times the distance.
TEST(NotewellArray, RepeatsTheSelectedLinesOnAGrid) {
  TArraySettings S;
  S.XCount = 2;
  S.XDistance = 2.5;
  EXPECT_EQ(Array({"Pt 1 0 0 0"}, 0, 0, S),
            (std::vector<std::string>{"for CntX\t0\t1", "\tMTranslate\tCntX*2.5\t0\t0",
                                      "\tPt 1 0 0 0", "\tNumbOffSet\tAuto", "\tMPop", "End"}));

  // A Y count of 1 gives neither a loop nor a CntY term, while three Z copies run from 0 to 2. The
  // nonzero X adds one MTranslate ahead of the loops, and the lines outside 1 to 2 stay as they
  // were.
  S = {};
  S.XCount = 2;
  S.YCount = 1;
  S.ZCount = 3;
  S.XDistance = 1;
  S.ZDistance = 0.25;
  S.X = 1.5;
  EXPECT_EQ(Array({"Const a 1", "Pt 1 0 0 0", "Pt 2 1 0 0", "; end"}, 1, 2, S),
            (std::vector<std::string>{
                "Const a 1", "MTranslate\t1.5\t0\t0\t;Insertion point of array",
                "for CntX\t0\t1", "\tfor CntZ\t0\t2", "\t\tMTranslate\tCntX*1\t0\tCntZ*0.25\t",
                "\t\tPt 1 0 0 0", "\t\tPt 2 1 0 0", "\t\tNumbOffSet\tAuto", "\t\tMPop", "\tEnd",
                "End", "; end"}));

  // All counts 1: nothing changes.
  std::vector<std::string> Lines = {"Pt 1 0 0 0"};
  S = {};
  S.XCount = 1;
  EXPECT_EQ(ArraySelectedLines(Lines, 0, 0, S), TArrayResult::NothingToRepeat);
  EXPECT_EQ(Lines, std::vector<std::string>{"Pt 1 0 0 0"});
}

// With no items chosen only the two ### lines with a blank line between them remain.
TEST(NotewellTemplates, NewParametricFile) {
  EXPECT_EQ(NewParametricFileText({}), "###\r\n\r\n###\r\n");
  TNewFileItems Items;
  Items.MTranslate = Items.CoordSys = true;
  EXPECT_EQ(NewParametricFileText(Items),
            "###\r\n\r\nBlockBegin\t\r\nMTranslate\t0\t0\t0\r\nCoordSys\tX\tY\tZ\r\n\r\nBlockEnd\t\r\n"
            "###\r\n");

  Items = {};
  Items.DefaultLayers = true;
  const std::string Layers = NewParametricFileText(Items);
  EXPECT_NE(Layers.find("\r\nBlockBegin\t\r\nLayer\t\"#1\"\tBlue\r\n\r\nBlockEnd\t\r\n"),
            std::string::npos);
  EXPECT_NE(Layers.find("Layer\t\"#15\"\tCream\r\n\r\nBlockEnd\t\r\n###\r\n"), std::string::npos);
  EXPECT_EQ(Layers.find("NumbOffSet"), std::string::npos);

  // The offset before layer 15 fits a step of 10000 for each layer after the first: 14 * 10000 =
  // 140000.
  Items.NumbOffSet = true;
  const std::string Offsets = NewParametricFileText(Items);
  EXPECT_NE(Offsets.find("BlockBegin\t\r\nNumbOffSet\t0\r\nLayer\t\"#1\""), std::string::npos);
  EXPECT_NE(Offsets.find("NumbOffSet\t140000\r\nLayer\t\"#15\"\tCream"), std::string::npos);

  TNoNameSet Used;
  EXPECT_EQ(TakeNoNameNumber(Used), 1);
  EXPECT_EQ(TakeNoNameNumber(Used), 2);
  // With every number in use the count begins again at 1 instead of failing.
  Used.set();
  EXPECT_EQ(TakeNoNameNumber(Used), 1);
}

// Colour parts are scaled from 0..255 to 0..1 and rounded, so 128 / 255 becomes 0.502 and 51 / 255
// becomes 0.2.
TEST(NotewellTemplates, InsertedTexts) {
  EXPECT_EQ(LayerBlockText(255, 0, 128),
            std::string(60, '*') + "\r\nMReset\r\nNumbOffSet ?000\r\nLayer\t\"?\"\t1\t0\t0.502\r\n" +
                std::string(60, '*') + "\r\n");
  EXPECT_EQ(ColourCodeText(51, 102, 0), "0.2\t0.4\t0");
  EXPECT_EQ(InsertedInLine("Pt 1", 2, "x"), "Pt\tx\t 1");
  // Position 4 lies inside "abc" and position 3 right before it; both find the word, while a
  // position after a trailing blank finds none.
  EXPECT_EQ(CurrentWord("Pt\tabc def", 4), "abc");
  EXPECT_EQ(CurrentWord("Pt\tabc def", 3), "abc");
  EXPECT_EQ(CurrentWord("Pt ", 3), "");
  int BoundingBox = 0;
  for (const TKeywordMenuItem& Item : KeywordMenuItems())
    if (std::string(Item.Caption) == "BoundingBox") {
      EXPECT_STREQ(Item.Keyword, "BoundingBox");
      EXPECT_STREQ(Item.Submenu, "Hybrid statements");
      ++BoundingBox;
    }
  EXPECT_EQ(BoundingBox, 1);
}

// Leading blanks and letter case do not matter, and the whole keyword has to match: ElevSurf2 must
// not get the hint of ElevSurf.
TEST(NotewellTemplates, KeywordHints) {
  const std::pair<const char*, const char*> Cases[] = {
      {" pt 1 0 0 0", "Pt <Point Number><XMathExpression><YMathExpression><ZMathExpression>"},
      {"elevsurf2\t1", "ElevSurf2 <FirstSurfaceNumber><FirstPointNumber><SectionsInElevSurf>"
                       "<Height><T/B/N><Optional name>"},
      {"ElevSurf 1", "ElevSurf <FirstSurfaceNumber><FirstPointNumber><SectionsInElevSurf>"
                     "<Height><Optional name>"},
      {"", "Press F1 for help"},
      {"Corners", "Press F1 for help"},
  };
  for (const auto& [Line, Hint] : Cases) EXPECT_EQ(KeywordHint(Line), Hint) << Line;
}

TEST(NotewellTemplates, VersionText) {
  EXPECT_EQ(GetVersionString(17, 5), "17.05");
  // Minor numbers from 100 up carry into the major one: 17 and 123 give 18.23.
  EXPECT_EQ(GetVersionString(17, 123), "18.23");
  EXPECT_EQ(GetVersionString(17, 10), "17.10");
}

TEST(NotewellTemplates, BackgroundGradient) {
  const TRgb White{255, 255, 255}, Grey{105, 105, 105};
  const auto Bands = GradientBands(White, Grey, 0, 255);
  ASSERT_EQ(Bands.size(), 256u);
  for (int I = 0; I < 255; ++I) EXPECT_EQ(Bands[I].Bottom - Bands[I].Top, 1) << I;
  EXPECT_EQ(Bands.front().Red, 255);
  EXPECT_EQ(Bands.back().Red, 105);
  // Fast at the top, slow at the bottom.
  EXPECT_GT(Bands[0].Red - Bands[50].Red, Bands[200].Red - Bands[250].Red);
  // A range with equal ends still gives 256 bands; band 7 is one high, from 10 + 7 = 17 to 18.
  const auto Flat = GradientBands(White, Grey, 10, 10);
  ASSERT_EQ(Flat.size(), 256u);
  EXPECT_EQ(Flat[7].Top, 17);
  EXPECT_EQ(Flat[7].Bottom, 18);
  EXPECT_EQ(GradientBands(Grey, Grey, 0, 40).size(), 1u);
}

TEST(NotewellFileFilters, SaveAsChoosesTheFilterOfTheExtension) {
  struct TCase {
    const char* Name;
    bool Found;
    int Index;
    const char* Extension;
  };
  const auto& F = SaveFileFilters();
  ASSERT_EQ(F.back().Description, "All files (*.*)");
  ASSERT_EQ(OpenFileFilters().size(), F.size() + 1);
  // A known extension is found in any case and returned in the filter's spelling. An unknown one
  // gives index 8 and keeps its own extension; the dot in the folder name r.x does not count.
  for (const TCase& C : {TCase{"/r/hall.par", true, 0, ".Par"}, TCase{"/r/notes.TXT", true, 7, ".txt"},
                         TCase{"/r/data.dat", false, 8, ".dat"}, TCase{"/r.x/plain", false, 8, ""}}) {
    int Index = -1;
    std::string Ext;
    EXPECT_EQ(SelectFilterByExtension(F, C.Name, Index, Ext), C.Found) << C.Name;
    EXPECT_EQ(Index, C.Index) << C.Name;
    EXPECT_EQ(Ext, C.Extension) << C.Name;
    EXPECT_EQ(ChangeFileExt(C.Name, Ext).size(), std::string(C.Name).size());
  }
  EXPECT_EQ(ChangeFileExt("/r/hall.par", ".Par"), "/r/hall.Par");

  std::string Suffix;
  EXPECT_EQ(NameForFilter(F.back(), "/r/hall.Par", Suffix), "hall");
  EXPECT_EQ(Suffix, "");
  // A filter can replace the extension, as here, or the whole name, as with Material.Li8 below.
  EXPECT_EQ(NameForFilter(F[1], "/r/hall.Par", Suffix), "hall.Sur");
  EXPECT_EQ(Suffix, "Sur");
  EXPECT_EQ(NameForFilter(F[2], "/r/hall.Par", Suffix), "Material.Li8");
  EXPECT_EQ(Suffix, "Li8");
}
