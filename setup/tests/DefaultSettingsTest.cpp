/*
 * Exercises helpers behind the program's settings: correcting a printed band range, listing HRTF
 * and headphone files, resampling and saving colour scales, the table of colour buttons and the
 * Fahrenheit text. The two colour scale tests share a fixture that points the data folder at a
 * temporary one and puts a known scale file there before the test body runs. The other tests build
 * their own input, and the one that writes to the global colour record puts it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "setup/ColorScales.h"
#include "setup/DefaultSettings.h"
#include "setup/GUIColors.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TEnvScope;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

namespace {

TEST(DefaultSettings, TheBandNotChangedFollowsTheOther) {
  // CorrectBandsToPrint changes both bands in place and tells whether it moved one. The band just
  // edited wins: 5 and 3 become 5, 5 if the first was edited and 3, 3 if the last was. Equal bands
  // are already in order.
  const struct {
    int First, Last;
    bool FirstChanged;
    int WantFirst, WantLast;
    bool Moved;
  } Cases[] = {
      {5, 3, true, 5, 5, true},    // "From" 2000 Hz over "to" 500 Hz: "to" becomes 2000 Hz
      {5, 3, false, 3, 3, true},   // "to" 500 Hz under "From" 2000 Hz: "From" follows
      {2, 6, true, 2, 6, false},
      {4, 4, false, 4, 4, false},
  };
  for (const auto& C : Cases) {
    int F = C.First, L = C.Last;
    EXPECT_EQ(CorrectBandsToPrint(F, L, C.FirstChanged), C.Moved);
    EXPECT_EQ(F, C.WantFirst);
    EXPECT_EQ(L, C.WantLast);
  }
}

TEST(DefaultSettings, HeadphoneFiltersMatchTheRateOfTheHRTFSet) {
  TTempFolder D;
  for (const char* Name : {"EE.hrtfEx3", "b.hph", "a.wav", "C.Wav", "d.hph", "e.txt"})
    WriteTextFile(D / Name, "x");
  // Names missing here, such as e.txt, get the rate 0, which matches neither rate asked for below.
  const std::map<std::string, int32_t> Rates = {{"b.hph", 48000}, {"a.wav", 48000},
                                                {"C.Wav", 48000}, {"d.hph", 44100}};
  const auto RateOf = [&](const std::string& Path) {
    const auto It = Rates.find(std::filesystem::path(Path).filename().string());
    return It == Rates.end() ? 0 : It->second;
  };
  EXPECT_EQ(HRTFChoices(D.Path()), std::vector<std::string>{"EE"});
  // The empty entry comes first, then the names sorted ignoring case; byte order would put C.Wav
  // before a.wav. The rate of 44100 keeps d.hph out.
  EXPECT_EQ(HeadphoneChoices(D.Path(), "EE", 48000, RateOf),
            (std::vector<std::string>{"", "a.wav", "b.hph", "C.Wav"}));
  EXPECT_EQ(HeadphoneChoices(D.Path(), "EE", 44100, RateOf),
            (std::vector<std::string>{"", "d.hph"}));
  EXPECT_TRUE(HeadphoneChoices(D.Path(), "Missing", 48000, RateOf).empty());
}

class ColourScaleFile : public ::testing::Test {
 protected:
  // Data needs the path of Temp, so Temp must stay declared before it: members are initialised in
  // the order of their declaration.
  ColourScaleFile() : Data("XDG_DATA_HOME", Temp.Path()) {
    std::filesystem::create_directories(GetCommonDataFolder());
    // Seven colours that a resampling through three could not give back.
    WriteTextFile(GetCommonDataFolder() + "/Mine.clr",
                  "1 0 0\r\n0 1 0\r\n0 0 1\r\n1 1 0\r\n0 1 1\r\n1 0 1\r\n0.5 0.5 0.5\r\n");
  }
  TTempFolder Temp;
  TEnvScope Data;
};

TEST_F(ColourScaleFile, ColoursAreResampledFromTheFileEveryTime) {
  TGridColorScaleEx Scale;
  ASSERT_TRUE(ChooseColorScale("Mine", Scale));
  ASSERT_EQ(Scale.Colors.size(), 7u);
  const TColorArray Original = Scale.Colors;
  const TGridColorScaleEx Three = EditedColorScale(Scale, 3, false, true);
  EXPECT_EQ(Three.Colors.size(), 3u);
  TGridColorScaleEx FromThree = Scale;
  FromThree.Colors = Three.Colors;
  FromThree.Name = "Unknown";  // no file: its own colours
  // Three colours stretched to seven cannot restore the ones that were dropped, so a known name
  // has to go back to its file.
  const TGridColorScaleEx Back = EditedColorScale(FromThree, 7, false, true);
  EXPECT_NE(Back.Colors, Original);
  EXPECT_EQ(EditedColorScale(Scale, 7, false, true).Colors, Original);
  TColorArray Reversed(Original.rbegin(), Original.rend());
  EXPECT_EQ(EditedColorScale(Scale, 7, true, false).Colors, Reversed);
  // An unreadable or unknown name gives the default scale.
  TGridColorScaleEx Default;
  EXPECT_FALSE(ChooseColorScale("Nothing", Default));
  EXPECT_EQ(Default.Name, "Geography");
}

TEST_F(ColourScaleFile, SavedLabelledScaleReadsBack) {
  TGridColorScaleEx Scale;
  ASSERT_TRUE(ChooseColorScale("Mine", Scale));
  Scale.LabelRangeLow = 20;
  Scale.LabelRangeHigh = 80;
  Scale.GridLabelOption = TGridLabelOption::gloNumbersAndLabels;
  Scale.Labels = {{"quiet", 0.25f}, {"loud", 0.75f}};
  const TGridColorScaleEx Edited = EditedColorScale(Scale, 5, false, true);
  const std::string Name = SaveEditedColorScale(Edited);
  EXPECT_EQ(Name, GetCommonDataFolder() + "/Mine_5.clr");
  TGridColorScaleEx Back;
  // Gives Back a defined state before the file is read into it.
  ResetGridColorScale(Back);
  {
    ::telvo::TMessageRecorder::Scope Quiet;
    ASSERT_TRUE(ReadGridColorFile(Name, Back));
  }
  EXPECT_EQ(Back.Colors, Edited.Colors);
  EXPECT_EQ(Back.GridLabelOption, TGridLabelOption::gloNumbersAndLabels);
  EXPECT_FLOAT_EQ(Back.LabelRangeLow, 20);
  EXPECT_FLOAT_EQ(Back.LabelRangeHigh, 80);
  ASSERT_EQ(Back.Labels.size(), 2u);
  EXPECT_EQ(Back.Labels[1].Caption, "loud");
  EXPECT_NEAR(Back.Labels[1].Position, 0.75, 1e-3);
}

TEST(DefaultSettings, ColourButtonsCoverDistinctColoursOfTheRecord) {
  const auto& Buttons = GUIColorButtons();
  std::set<int> Offsets;
  for (const TGUIColorButton& B : Buttons) {
    EXPECT_TRUE(Offsets.insert(B.Offset).second) << B.Caption;
    // A colour takes four bytes, so the last one may start no later than four bytes before the end
    // of the record.
    EXPECT_LE(B.Offset + 4, static_cast<int>(GUIColorsFileSize)) << B.Caption;
  }
  EXPECT_EQ(Buttons.size(), 128u);
  const TGUIColors Saved = GUIColors;
  // 161 + 4 * 14 = 217: the layer colours start at byte 161 and lie four bytes apart.
  SetGUIColorAt(161 + 4 * 14, 0x123456);  // "Cream", at an odd offset
  const TColor Cream = GUIColors.LayerColours[14];  // by value: the field is not aligned
  EXPECT_EQ(Cream, 0x123456u);
  EXPECT_EQ(GUIColorAt(161 + 4 * 14), 0x123456u);
  // A failed EXPECT does not leave the test, so this restore is still reached.
  GUIColors = Saved;
}

TEST(DefaultSettings, FahrenheitBesideTheTemperature) {
  // 20 * 9 / 5 + 32 = 68, and -40 is where the two scales meet.
  EXPECT_EQ(FahrenheitText(20), "(68.00\u00B0F)");
  EXPECT_EQ(FahrenheitText(-40), "(-40.00\u00B0F)");
}

}  // namespace
