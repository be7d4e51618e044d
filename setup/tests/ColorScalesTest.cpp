/*
 * Checks colour scales as .clr text files, as binary blocks in a stream, as built-in scales and as
 * a mapping from values to colours. Many of the file tests go through ReadClr, which writes a text
 * to a temporary folder, reads it and collects the messages shown, so that result, scale and
 * wording are checked together. Colours are compared exactly, which makes the rounding of halves
 * to even part of what is tested.
 */
#include "setup/ColorScales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

using testing::TEnvScope;
using testing::TTempFolder;
using testing::WriteTextFile;

// Red is the lowest byte and blue the highest of the three, so Rgb(0, 0, 255) is 0xFF0000; the hex
// colours in these tests read as blue, green, red.
TColor Rgb(uint32_t R, uint32_t G, uint32_t B) { return R | (G << 8) | (B << 16); }

// The question the editor offer adds to a message with help context 70074.
std::string Offer(const std::string& Msg) {
  return Msg + "\r\n\r\n Show file in Notewell?\r\n\r\n (Press F1 for help!)";
}

// Reads Text as a .clr file; returns the result and leaves the one message (if any) in Msg.
struct TReadResult {
  bool Ok = false;
  TGridColorScaleEx Scale;
  std::vector<TMessageRequest> Messages;
};

// Each call overwrites the same scale.clr and has its own recorder, so Messages holds only what
// this read caused. The messages are copied out before the scope ends.
TReadResult ReadClr(const TTempFolder& Dir, const std::string& Text) {
  TMessageRecorder::Scope Rec;
  Rec->Answers.push_back(mrNo);  // do not open the editor
  TReadResult R;
  WriteTextFile(Dir / "scale.clr", Text);
  R.Ok = ReadGridColorFile(Dir / "scale.clr", R.Scale);
  R.Messages = Rec->Messages;
  return R;
}

TEST(ColorScaleFile, ReadsRangeLabelsAndColours) {
  TTempFolder Dir("telvo-clr");
  const TReadResult R = ReadClr(Dir,
                                "; a scale with one label\r\n"
                                "labelrange 0 10 labels closed pervalue ; per value\r\n"
                                "\r\n"
                                "Label 5  Middle  of it \r\n"
                                "LABEL x ignored\r\n"
                                "0 0 0\r\n"
                                "0,5\t0,5\xC2\xA0"
                                "0,5\r\n"  // decimal commas, tab, no-break space
                                "1 1 1.0 trailing words are ignored\r\n");
  ASSERT_TRUE(R.Ok);
  EXPECT_TRUE(R.Messages.empty());
  EXPECT_EQ(R.Scale.GridScaleType, TGridScaleType::gstClosed);
  EXPECT_EQ(R.Scale.GridLabelOption, TGridLabelOption::gloLabels);
  EXPECT_FLOAT_EQ(R.Scale.LabelRangeLow, 0);
  EXPECT_FLOAT_EQ(R.Scale.LabelRangeHigh, 10);
  ASSERT_EQ(R.Scale.Labels.size(), 1u);
  EXPECT_EQ(R.Scale.Labels[0].Caption, "Middle  of it");
  // PERVALUE turns the label's value into a share of the range: (5 - 0) / (10 - 0) = 0.5.
  EXPECT_FLOAT_EQ(R.Scale.Labels[0].Position, 0.5f);
  // 0.5 * 255 = 127.5 rounds to the even 128.
  EXPECT_EQ(R.Scale.Colors, (TColorArray{Rgb(0, 0, 0), Rgb(128, 128, 128), Rgb(255, 255, 255)}));
}

TEST(ColorScaleFile, PercentLabelsAndDefaults) {
  TTempFolder Dir("telvo-clr");
  // Without PERVALUE a label's number is a percentage, whatever the range: 1 gives 0.01 and 99
  // gives 0.99. With the option words left out the scale is open and shows numbers, yet its labels
  // are still kept.
  TReadResult R = ReadClr(Dir, "LABELRANGE 0 1\nLABEL 1 low\nLABEL 99 high\n1 0 0\n0 1 0\n0 0 1\n");
  ASSERT_TRUE(R.Ok);
  EXPECT_EQ(R.Scale.GridScaleType, TGridScaleType::gstOpen);
  EXPECT_EQ(R.Scale.GridLabelOption, TGridLabelOption::gloNumbers);
  ASSERT_EQ(R.Scale.Labels.size(), 2u);
  EXPECT_FLOAT_EQ(R.Scale.Labels[0].Position, 0.01f);
  EXPECT_FLOAT_EQ(R.Scale.Labels[1].Position, 0.99f);
  EXPECT_EQ(R.Scale.Colors.back(), Rgb(0, 0, 255));

  // A missing file: False, nothing shown, the scale untouched.
  TMessageRecorder::Scope Rec;
  TGridColorScaleEx Scale;
  // Seven colours are filled in first, so that a reader which clears its target before finding the
  // file missing would fail the size check.
  SetGeographyScale(Scale);
  EXPECT_FALSE(ReadGridColorFile(Dir.Path() + "/missing.clr", Scale));
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(Scale.Colors.size(), 7u);
}

// A file saved as UTF-16 (with its byte-order mark) reads like any other.
TEST(ColorScaleFile, Utf16FileIsRead) {
  TTempFolder Dir("telvo-clr");
  const std::u16string Text = u"LABELRANGE 0 1 LABELS\r\nLABEL 50 M\u00E4\u00DFig\r\n0 0 0\r\n1 1 1\r\n0 0 1\r\n";
  std::string Bytes = "\xFF\xFE";
  // The low byte goes first, matching the mark FF FE: U+00E4 is stored as E4 00. The caption is
  // expected back as UTF-8.
  for (const char16_t C : Text) {
    Bytes += static_cast<char>(C & 0xFF);
    Bytes += static_cast<char>(C >> 8);
  }
  const TReadResult R = ReadClr(Dir, Bytes);
  ASSERT_TRUE(R.Ok);
  ASSERT_EQ(R.Scale.Labels.size(), 1u);
  EXPECT_EQ(R.Scale.Labels[0].Caption, "M\u00E4\u00DFig");
  EXPECT_EQ(R.Scale.Colors.size(), 3u);
}

// The file is written in one case and asked for in another, which a case-sensitive file system
// would not resolve by itself.
TEST(ColorScaleFile, NameIsFoundWithoutRegardToCase) {
  TTempFolder Dir("telvo-clr");
  WriteTextFile(Dir / "MyScale.CLR", "0 0 0\n0.5 0.5 0.5\n1 1 1\n");
  TGridColorScaleEx Scale;
  EXPECT_TRUE(ReadGridColorFile(Dir.Path() + "/myscale.clr", Scale));
  EXPECT_EQ(Scale.Colors.size(), 3u);
}

TEST(ColorScaleFile, ErrorsAreReportedWithLineAndOffer) {
  TTempFolder Dir("telvo-clr");
  const std::string F = Dir.Path() + "/scale.clr";
  std::string Hundred;
  for (int I = 0; I < 100; ++I) Hundred += "0 0 0\n";
  struct Case {
    std::string Text;
    std::string Msg;
    int Line;
  };
  // The texts are compared whole, so the differing orders of carriage return and line feed and the
  // double spaces are part of the expectation. Blank lines count in the line number, and the
  // quoted line has its comment removed, as in LABELRANGE 0 1 LABELS SHUT.
  const Case Cases[] = {
      {"0 0 0\n1 1 1\n",
       "Grid colour definition file:\r\n" + F +
           "\r\n  must contain at least 3 colour definitions - it only contains 2 colours.",
       3},
      {"LABELRANGE 0\n",
       "Grid colour definition file:" + F +
           "\n\r  existed, but contained error(s) in LabelRange /line number 1: LABELRANGE 0\r\n"
           "  Must follow the syntax LabelRange <Float-lower value><Float-upper range><Optional "
           "OnlyLabels>",
       1},
      {"\nLABELRANGE 2 1\n",
       "Grid colour definition file:" + F +
           " existed, but contained error(s) in LabelRange /line number 2\r\n"
           "  Must follow the syntax LabelRange <Float-lower value><Float-upper range><Optional "
           "OnlyLabels> and\n\r Upper range  must be greater than lower range!",
       2},
      {"LABELRANGE 0 1 LABELS SHUT ; comment\n",
       "Grid colour definition file:" + F +
           "\n\r  existed, but contained error(s) in LabelRange /line number 1: LABELRANGE 0 1 "
           "LABELS SHUT\r\n  5th word expected to be CLOSED or OPEN (or omitted).",
       1},
      {"LABELRANGE 0 1 LABELS OPEN PERMILLE\n",
       "Grid colour definition file:" + F +
           "\n\r  existed, but contained error(s) in LabelRange /line number 1: LABELRANGE 0 1 "
           "LABELS OPEN PERMILLE\r\n  6th word expected to be PERVALUE or PERCENT (or omitted).",
       1},
      {"LABEL 0.5 half\n",
       "Grid colour definition file:" + F +
           "\n\r  existed, but contained error(s) in Label /line number 1: LABEL 0.5 half\r\n"
           "  <position in percent>  must be a value between 1 and 99%.",
       1},
      {"LABELRANGE 0 10 NUMBERS OPEN PERVALUE\nLABEL 10 top\n",
       "Grid colour definition file:" + F +
           "\n\r  existed, but contained error(s) in Label /line number 2: LABEL 10 top\r\n"
           "  <position per value>  must be a value between 10.00 and 0.00.",
       2},
      {"0 0 zero\n",
       "Grid colour definition file:" + F +
           "\r\n  existed, but contained error(s) in line number 1: 0 0 zero\r\n"
           "  a  valid keyword or 3 RGB colour intensities/floating point values expected.",
       1},
      {"0 0 1.5\n",
       "Grid colour definition file:" + F +
           "\r\n  existed, but contained error(s) in colour /line number 1: 0 0 1.5\r\n"
           "  R,G,B values must be within the range 0 to 1.",
       1},
      {"COLOURS 3\n",
       "Grid colour definition file:\r\n" + F +
           "\r\n  existed, but contained error(s) in line number 1: COLOURS 3\n\r"
           "  missing or illegal keyword.",
       1},
      {"0 0 0\n\xC2\xA0\xC2\xA0 ; no-break spaces only\n",
       "Grid colour definition file:\r\n" + F +
           "\r\n  existed, but contained error(s) in line number 2: \xC2\xA0\xC2\xA0\n\r"
           "  missing or illegal keyword.",
       2},
      {Hundred + "0 0 0\n",
       "Grid colour definition file:\r\n" + F +
           "\r\n  existed, but contained error(s) in line number 101: 0 0 0\n\r"
           "  missing or illegal keyword or limit of 100 colours exceeded.",
       101},
      {"LABELRANGE 0 1 NUMBERSANDLABELS\n0 0 0\n0 0 0\n0 0 0\n",
       "LabelRange was defined with labels - but no Labes were found in file: " + F, 5},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text.substr(0, 40));
    const TReadResult R = ReadClr(Dir, C.Text);
    EXPECT_FALSE(R.Ok);
    ASSERT_EQ(R.Messages.size(), 1u);
    EXPECT_EQ(R.Messages[0].Msg, Offer(C.Msg));
    EXPECT_EQ(R.Messages[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(R.Messages[0].HelpCtx, 70074);
    EXPECT_EQ(R.Messages[0].Buttons, mbYes | mbNo);
  }
  // The value-mode limits follow the program's decimal separator.
  SetDecimalSeparator(',');
  const TReadResult R = ReadClr(Dir, "LABELRANGE 0 2,5 NUMBERS OPEN PERVALUE\nLABEL 3 x\n");
  // The separator is program-wide state. It goes back to the point before the assertion, because a
  // failing ASSERT leaves the test at once and would pass the comma on to later tests.
  SetDecimalSeparator('.');
  ASSERT_EQ(R.Messages.size(), 1u);
  EXPECT_NE(R.Messages[0].Msg.find("between 2,50 and 0,00."), std::string::npos);
}

TEST(ColorScaleBlock, RoundTripAndBrokenBlocks) {
  TGridColorScaleEx Scale;
  SetSTIGridColorScale(Scale);
  Scale.Name = "Sprachverst\xC3\xA4ndlichkeit";
  Scale.Labels[0].Caption = "";
  Scale.DummyBytes[18] = 7;
  TMemoryStream S;
  WriteGridColorScale(S, Scale);
  // Name, flag, two Singles, two options, 19 bytes, 5 labels with captions, 20 colours.
  const size_t NameBytes = 4 + 2 * 22;
  // Each label has a 4-byte caption length and a 4-byte position; captions of 0, 4, 4, 4 and 9
  // characters add 42 bytes to those 40, which makes 82.
  const size_t LabelBytes = 5 * 8 + 2 * (0 + 4 + 4 + 4 + 9);
  // The sum is 48 + 1 + 8 + 2 + 19 + 4 + 82 + 4 + 80 = 248 bytes; the two single fours are the
  // label and colour counts. An added field changes this sum and the offsets used further down.
  EXPECT_EQ(S.Bytes().size(), NameBytes + 1 + 8 + 2 + 19 + 4 + LabelBytes + 4 + 4 * 20);
  EXPECT_EQ(S.Bytes()[NameBytes], 0);  // not smooth

  S.SetPosition(0);
  TGridColorScaleEx Back;
  ReadGridColorScale(S, Back);
  EXPECT_EQ(S.Position(), S.Size());
  EXPECT_EQ(Back.Name, Scale.Name);
  EXPECT_EQ(Back.SmoothColor, Scale.SmoothColor);
  EXPECT_EQ(Back.LabelRangeHigh, 1.0f);
  EXPECT_EQ(Back.GridScaleType, TGridScaleType::gstClosed);
  EXPECT_EQ(Back.DummyBytes, Scale.DummyBytes);
  ASSERT_EQ(Back.Labels.size(), 5u);
  EXPECT_EQ(Back.Labels[4].Caption, "EXCELLENT");
  EXPECT_EQ(Back.Labels[4].Position, 0.875f);
  EXPECT_EQ(Back.Colors, Scale.Colors);

  // Every cut-short block and an absurd colour count raise a read error and leave the scale as
  // it was.
  const std::vector<uint8_t> Good = S.Bytes();
  // Cuts run from 0 to 245 of 248 bytes, so the block ends in turn within the name, the labels and
  // the colours; the last cut leaves one byte of the final colour.
  for (size_t Cut = 0; Cut < Good.size(); Cut += 7) {
    TMemoryStream Short(std::vector<uint8_t>(Good.begin(), Good.begin() + static_cast<long>(Cut)));
    EXPECT_THROW(ReadGridColorScale(Short, Back), EReadError) << Cut;
  }
  std::vector<uint8_t> Huge = Good;
  // The count stands just before the 80 colour bytes, at 248 - 80 - 4 = 164. Setting its top byte
  // turns 20 into 2130706452, far more colours than the stream holds.
  const size_t ColourCount = Good.size() - 4 * 20 - 4;
  Huge[ColourCount + 3] = 0x7F;
  TMemoryStream HugeStream(Huge);
  EXPECT_THROW(ReadGridColorScale(HugeStream, Back), EReadError);
  EXPECT_EQ(Back.Colors, Scale.Colors);

  // An option or scale type this program does not know reads as the default, and the rest of
  // the block as written (inside the set-up file a read error would discard the whole set-up).
  for (const size_t At : {NameBytes + 1 + 8, NameBytes + 1 + 8 + 1}) {
    std::vector<uint8_t> Unknown = Good;
    Unknown[At] = 3;
    TMemoryStream UnknownStream(Unknown);
    TGridColorScaleEx Read;
    ASSERT_NO_THROW(ReadGridColorScale(UnknownStream, Read)) << At;
    EXPECT_EQ(UnknownStream.Position(), UnknownStream.Size());
    // Offset 57 is the label option and 58 the scale type. With the first damaged the option falls
    // back to its default and the type stays closed as written; with the second the type falls
    // back to open and the option is the one written. The option check therefore holds in both
    // rounds.
    EXPECT_EQ(Read.GridLabelOption, TGridLabelOption::gloNumbersAndLabels);
    EXPECT_EQ(Read.GridScaleType, At == NameBytes + 1 + 8 ? TGridScaleType::gstClosed
                                                          : TGridScaleType::gstOpen);
    EXPECT_EQ(Read.Colors, Scale.Colors);
  }
}

TEST(ColorScaleBuiltIn, ScalesAndResampling) {
  TGridColorScaleEx Geo;
  SetGeographyScale(Geo);
  EXPECT_EQ(Geo.Name, "Geography");
  EXPECT_TRUE(Geo.SmoothColor);
  EXPECT_EQ(Geo.GridLabelOption, TGridLabelOption::gloNumbersAndLabels);
  EXPECT_EQ(Geo.GridScaleType, TGridScaleType::gstOpen);
  const TColorArray Seven = {0x000000, 0x800000, 0xF4CA95, 0xADE061, 0xA5FFFA, 0x5E8EE2, 0x0000FF};
  EXPECT_EQ(Geo.Colors, Seven);

  TGridColorScaleEx Inverse;
  SetInverseGeographyScale(Inverse);
  EXPECT_EQ(Inverse.Name, "InverseGeography");
  EXPECT_EQ(Inverse.Colors, TColorArray(Seven.rbegin(), Seven.rend()));

  TGridColorScaleEx Def;
  SetDefaultGridColorScale(Def);
  EXPECT_EQ(Def.Name, "Geography");
  EXPECT_EQ(Def.Colors, Seven);

  TGridColorScaleEx Sti;
  SetSTIGridColorScale(Sti);
  ASSERT_EQ(Sti.Colors.size(), 20u);
  EXPECT_EQ(Sti.Colors[5], 0x0000FFu);
  EXPECT_EQ(Sti.Colors[6], 0x0080FFu);
  EXPECT_EQ(Sti.Colors[19], 0x008000u);
  EXPECT_FALSE(Sti.SmoothColor);
  ASSERT_EQ(Sti.Labels.size(), 5u);
  EXPECT_EQ(Sti.Labels[2].Caption, "FAIR");

  // Seven to three takes source positions 0, 2.333 and 4.667.
  TColorArray Three;
  // Downwards the step is the old count over the new, 7 / 3 = 2.333, so the last source colour is
  // not reached: the third result lies between entries 4 and 5.
  ResampleColors(Seven, Three, 3);
  // Blends each 8-bit channel by itself, T being the share of B. For entries 2 and 3 at T = 0.333
  // the red is 149 * 0.667 + 97 * 0.333 = 131.67, so 132.
  const auto Mix = [](TColor A, TColor B, double T) {
    TColor R = 0;
    for (int Shift = 0; Shift < 24; Shift += 8) {
      const double V = T * ((B >> Shift) & 0xFF) + (1 - T) * ((A >> Shift) & 0xFF);
      R |= static_cast<TColor>(std::nearbyint(V)) << Shift;
    }
    return R;
  };
  EXPECT_EQ(Three[0], Seven[0]);
  EXPECT_EQ(Three[1], Mix(Seven[2], Seven[3], 7.0f / 3 - 2));
  EXPECT_EQ(Three[2], Mix(Seven[4], Seven[5], 14.0f / 3 - 4));
  // Upwards the ends stay and the inner colours blend; the scale keeps its labels.
  TGridColorScaleEx Many;
  // With even steps of 19 / 99 entry 99 falls on source entry 19, so both ends come through
  // unblended.
  ResampleGridColorScale(Sti, 100, Many);
  EXPECT_EQ(Many.Colors.size(), 100u);
  EXPECT_EQ(Many.Colors.front(), Sti.Colors.front());
  EXPECT_EQ(Many.Colors.back(), Sti.Colors.back());
  EXPECT_EQ(Many.Labels.size(), 5u);
  EXPECT_EQ(Many.Name, Sti.Name);
  // A channel at an exact half rounds to even: 0 and 1 blended half and half is 0.
  TColorArray Halves;
  ResampleColors(TColorArray{Rgb(0, 2, 1), Rgb(1, 3, 2)}, Halves, 3);
  // The middle lies at 0.5, giving channels 0.5, 2.5 and 1.5, which round to 0, 2 and 2; rounding
  // halves upwards would give 1, 3 and 2.
  EXPECT_EQ(Halves[1], Rgb(0, 2, 2));
  // Nothing to resample, or nothing asked.
  TColorArray None;
  ResampleColors(TColorArray{}, None, 5);
  EXPECT_TRUE(None.empty());
  ResampleColors(Seven, None, 0);
  EXPECT_TRUE(None.empty());
  // In place.
  ResampleGridColorScale(Geo, 2, Geo);
  EXPECT_EQ(Geo.Colors.size(), 2u);
}

TEST(ColorScaleObj, MapsValuesToColours) {
  TTempFolder Dir("telvo-clr");
  TEnvScope Home("XDG_DATA_HOME", Dir.Path());  // the common data folder is temporary
  fs::create_directories(Dir.Path() + "/Telvo");
  // As bytes the four greys are 0, 102, 204 and 255, the values the expected colours below are
  // blended from.
  std::ofstream(Dir.Path() + "/Telvo/Grey.clr") << "0 0 0\n0.4 0.4 0.4\n0.8 0.8 0.8\n1 1 1\n";

  // Four colours over 40 dB below 0 dB: a step of 10 dB.
  TColorScaleObj Obj("Grey", 0, 40);
  ASSERT_EQ(Obj.ColorsInScale, 4);
  EXPECT_FLOAT_EQ(Obj.Step, 10);
  const TColor Black = Rgb(0, 0, 0);
  const TColor White = Rgb(255, 255, 255);
  EXPECT_EQ(Obj.MapColor(0, false), White);    // the maximum: the last colour
  EXPECT_EQ(Obj.MapColor(25, false), White);   // above the range
  EXPECT_EQ(Obj.MapColor(-30, false), Black);  // a dynamic range below less a step
  EXPECT_EQ(Obj.MapColor(-1000, false), Black);
  EXPECT_EQ(Obj.MapColor(-5, false), Rgb(230, 230, 230));  // half way between 204 and 255
  EXPECT_EQ(Obj.MapColor(-10, false), Rgb(204, 204, 204));
  EXPECT_EQ(Obj.MapColor(-25, false), Rgb(51, 51, 51));  // half way between 0 and 102
  // Inverted, low values take the high colours.
  EXPECT_EQ(Obj.MapColor(-1000, true), White);
  EXPECT_EQ(Obj.MapColor(20, true), Black);
  // (102 + 204) / 2 = 153. Looking up a reversed list of the four greys would give 51 here, so
  // inversion is more than a reversed list.
  EXPECT_EQ(Obj.MapColor(-5, true), Rgb(153, 153, 153));  // between 102 and 204
  // No value, and values beyond either end.
  EXPECT_EQ(Obj.MapColor(std::numeric_limits<float>::quiet_NaN(), false), clNone);
  EXPECT_EQ(Obj.MapColor(-std::numeric_limits<float>::infinity(), false), clNone);
  EXPECT_EQ(Obj.MapColor(std::numeric_limits<float>::infinity(), false), White);
  EXPECT_EQ(Obj.MapColor(std::numeric_limits<float>::infinity(), true), Black);
  // A zero range is an arithmetic failure: black.
  Obj.InitScaleNumbers(0, 0);
  EXPECT_EQ(Obj.MapColor(-3, false), Black);
  EXPECT_EQ(Obj.MapColor(0, false), Black);

  // A scale that is not there, or faulty, gives the default scale.
  TMessageRecorder::Scope Rec;
  // One answer is enough: Absent falls back silently and only Broken, with one colour where three
  // are needed, shows a message. The default scale's seven colours over 70 dB give a step of 10.
  Rec->Answers.push_back(mrNo);
  std::ofstream(Dir.Path() + "/Telvo/Broken.clr") << "0 0 0\n";
  for (const char* Name : {"Absent", "Broken"}) {
    TColorScaleObj Default(Name, 0, 70);
    EXPECT_EQ(Default.ColorsInScale, 7);
    EXPECT_FLOAT_EQ(Default.Step, 10);
    EXPECT_EQ(Default.MapColor(0, false), Rgb(255, 0, 0));
  }
  EXPECT_EQ(Rec->Messages.size(), 1u);
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

TEST(ColorScaleWriting, GeographyWithFiveColoursHasNoLabelsSection) {
  TGridColorScaleEx Geo;
  SetDefaultGridColorScale(Geo);
  TGridColorScaleEx Five;
  ResampleGridColorScale(Geo, 5, Five);
  // A scale without labels gets no LABELRANGE line. A file that asks for labels and has none is
  // refused on reading, as the last error case above shows, so only the heading and five colour
  // lines are written.
  Five.Labels.clear();
  const std::vector<std::string> Lines = GridColorFileLines(Five);
  ASSERT_EQ(Lines.size(), 6u);
  EXPECT_EQ(Lines[0], ";Colors section, number of colors:5");
  EXPECT_EQ(Lines[1], "0.000\t0.000\t0.000");
  TTempFolder Dir("telvo-clrw");
  ASSERT_TRUE(WriteGridColorFile(Dir / "five.clr", Five));
  std::ifstream In(Dir / "five.clr", std::ios::binary);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Text.rfind("\xEF\xBB\xBF;Colors section, number of colors:5\r\n0.000\t0.000\t0.000\r\n", 0),
            0u);
  TGridColorScaleEx Back;
  ASSERT_TRUE(ReadGridColorFile(Dir / "five.clr", Back));
  // Three decimals are enough for an exact return: the error of at most 0.0005 * 255 = 0.13 is far
  // below half a colour step. 149 is written as 0.584 and read as 148.92, so 149.
  EXPECT_EQ(Back.Colors, Five.Colors);
}

TEST(ColorScaleWriting, InvertingSwapsAroundTheMiddle) {
  TColorArray Four{1, 2, 3, 4};
  InvertGridColors(Four, 4);
  EXPECT_EQ(Four, (TColorArray{4, 3, 2, 1}));
  // With an odd count the middle entry, 3, has no partner and stays.
  TColorArray Five{1, 2, 3, 4, 5};
  InvertGridColors(Five, 5);
  EXPECT_EQ(Five, (TColorArray{5, 4, 3, 2, 1}));
}

TEST(ColorScaleWriting, LabelsAreReadBack) {
  TTempFolder Dir("telvo-clrw");
  TMessageRecorder::Scope Rec;
  WriteTextFile(Dir / "mine.clr",
                "LabelRange 0 1 NumbersAndLabels Closed\r\nLABEL 25 Poor\r\nLABEL 75.5 Good one\r\n"
                "0 0 0\r\n0.2 0.4 0.6\r\n1 1 1\r\n");
  TGridColorScaleEx Mine;
  ASSERT_TRUE(ReadGridColorFile(Dir / "mine.clr", Mine));
  // A label at the very end is kept just inside it.
  Mine.Labels.push_back({"Top", 1.0f});
  ASSERT_TRUE(WriteGridColorFile(Dir / "saved.clr", Mine));
  TGridColorScaleEx Back;
  ASSERT_TRUE(ReadGridColorFile(Dir / "saved.clr", Back)) << Rec->Texts().size();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(Back.Colors, Mine.Colors);
  ASSERT_EQ(Back.Labels.size(), 3u);
  EXPECT_EQ(Back.Labels[0].Caption, "Poor");
  EXPECT_FLOAT_EQ(Back.Labels[0].Position, 0.25f);
  EXPECT_EQ(Back.Labels[1].Caption, "Good one");
  EXPECT_FLOAT_EQ(Back.Labels[1].Position, 0.755f);
  EXPECT_FLOAT_EQ(Back.Labels[2].Position, 0.99f);
  EXPECT_EQ(Back.GridLabelOption, TGridLabelOption::gloNumbersAndLabels);
  EXPECT_EQ(Back.GridScaleType, TGridScaleType::gstClosed);
}

}  // namespace
}  // namespace telvo
