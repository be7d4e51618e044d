// The directivity tools without their windows: the ASCII import with its calibration, the text
// export, the six-band translation, the natural copy and the rules for a new file's name.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "sources/AsciiDirectivity.h"
#include "sources/DirectivityConversions.h"
#include "sources/tests/DirectivityTestFiles.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::Bytes;

// An arc of 19 levels from the forward to the backward axis.
std::string Arc(double Front, double Slope, double Back) {
  // Slope holds up to the eighteenth value; the last one is Back whatever the slope. Arc(80, 1,
  // 60) gives 80.00, 79.00 and so on down to 63.00, then 60.00. Arcs of different slopes therefore
  // still agree on both axes.
  std::string S;
  for (int J = 0; J < 19; ++J) {
    const double V = J == 18 ? Back : Front - Slope * J;
    S += (J ? "\t" : "") + FloatToStrFixed(2, V);
  }
  return S;
}

// Runs the conversion from text file to .SO8 with the question and the dialog answered in advance,
// then reads the result back from disk. D is filled only when the conversion succeeds.
class AsciiImport : public ::testing::Test {
 protected:
  // Converts Text; calibrated answers the question; Values are what the dialog returns.
  bool Convert(const std::string& Text, bool Calibrated, const TEqAndLossValues& Values,
               TDirectionalSourceData& D) {
    testing::WriteTextFile(Dir / "in.dat", Text);
    // The answer has to be queued before the call that asks. A text refused early may leave it
    // unused, see the clearing in the test of faulty texts.
    Messages->Answers.push_back(Calibrated ? mrYes : mrNo);
    const bool Ok = ConvertAsciiDirectivityText(Dir / "in.dat", Dir / "OUT.SO8",
                                                [&](const TSFreqArr& Power, bool C) {
                                                  // Keeps the power as the dialog receives it, before
                                                  // its equalisation, loss and sensitivity are
                                                  // applied, so that tests can compare the written
                                                  // header with it.
                                                  PowerInFile = Power;
                                                  EXPECT_EQ(C, Calibrated);
                                                  return Values;
                                                });
    std::string Error;
    if (Ok) {
      EXPECT_TRUE(ReadDirectionalSourceFile(Dir / "OUT.SO8", D, Error)) << Error;
    }
    return Ok;
  }
  testing::TTempFolder Dir{"telvo-ascii"};
  TMessageRecorder::Scope Messages;
  TSFreqArr PowerInFile{};
};

// The comment marks stand ahead of the header, inside it and between two arcs, and the reader has
// to skip them without losing count of the arcs. The line with the semicolon is there in both
// variants.
std::string SymmetricText(bool WithComments) {
  std::string S = WithComments ? "* made by hand\r\n{ a block\r\nof notes\r\n}\r\n" : "";
  S += "Symmetric source\r\n; the flag\r\nNatural, true\r\n";
  // Band B starts at 80 + B, so the 1000 Hz arc (B = 4) starts at 84 and the last one at 87. The
  // sensitivity checks rely on these two starts.
  for (int B = 0; B < 8; ++B) S += Arc(80 + B, 0.5, 60) + "\r\n" + (B == 3 && WithComments ? ": half way\r\n" : "");
  return S;
}

TEST_F(AsciiImport, SymmetricArcFillsEveryMeridianAndPolarMatchesIt) {
  TDirectionalSourceData Symm{}, Pola{};
  ASSERT_TRUE(Convert(SymmetricText(true), true, {}, Symm));
  EXPECT_TRUE(Symm.Header.IsNatural);
  // One arc per band serves all 37 azimuths, so index 18, azimuth 0, can stand for the rest.
  for (int A = 0; A < 37; ++A)
    for (int E = 0; E < 19; ++E)
      for (int B = 1; B <= 8; ++B) ASSERT_EQ(GridLevel(Symm, A, E, B), GridLevel(Symm, 18, E, B));
  // The arc runs from the forward axis (elevation +90) to the backward axis.
  EXPECT_NEAR(GridLevel(Symm, 18, 18, 5) - GridLevel(Symm, 18, 17, 5), 0.5, 1e-4);
  // Calibrated input ends with the power at 1000 Hz, index 5, at 0.
  EXPECT_NEAR(Symm.Header.Power[5], 0, 1e-4);

  std::string Text = "POLAR\r\nNATURAL TRUE\r\n";
  // Bands are the outer order, with four arcs in each. When the four are equal, the meridians
  // between them must come out as that same arc, which makes the symmetric grid the expected
  // result.
  for (int B = 0; B < 8; ++B)
    for (int I = 0; I < 4; ++I) Text += Arc(80 + B, 0.5, 60) + "\r\n";
  ASSERT_TRUE(Convert(Text, true, {}, Pola));
  for (int A = 0; A < 37; ++A)
    for (int E = 0; E < 19; ++E)
      for (int B = 1; B <= 8; ++B) ASSERT_NEAR(GridLevel(Pola, A, E, B), GridLevel(Symm, A, E, B), 1e-3);
}

TEST_F(AsciiImport, PolarArcsLandOnTheirMeridians) {
  std::string Text = "POLA\r\nNATURAL FALSE\r\n";
  // The arcs follow as meridians 0, 90, 180 and 270 and fall by 0, 1, 2 and 3 dB a step. All start
  // at 80 and end at 60, so the axes are consistent and the slope tells which arc reached an
  // azimuth.
  for (int B = 0; B < 8; ++B)
    for (int I = 0; I < 4; ++I) Text += Arc(80, 1.0 * I, 60) + "\r\n";
  TDirectionalSourceData D{};
  ASSERT_TRUE(Convert(Text, false, {}, D));
  EXPECT_FALSE(D.Header.IsNatural);
  // Meridian 90 stands at azimuth -90, 180 at both ends, 270 at +90; the values keep their order.
  const int E = 18 - 5;  // arc value 6
  // Differences from the forward axis leave out any offset the whole band received.
  const double Forward = GridLevel(D, 18, 18, 1);
  // Azimuth index A stands for 10 * (A - 18) degrees, so 9 is -90 and 27 is +90. Five steps down
  // the arc of slope 3 give 65 against 80, a difference of -15.
  for (const auto& [A, Slope] : {std::pair{18, 0}, std::pair{9, 1}, std::pair{0, 2}, std::pair{36, 2}, std::pair{27, 3}})
    EXPECT_NEAR(GridLevel(D, A, E, 1) - Forward, -5.0 * Slope, 1e-3) << A;
}

TEST_F(AsciiImport, CalibrationSensitivityEqualisationAndLoss) {
  TDirectionalSourceData D{};
  TEqAndLossValues V;
  V.EQ = {1, 2, 3, 4, 5, 6, 7, 8};
  // EQ counts bands from 0 and Power from 1, so 1000 Hz gets EQ[4] = 5 and the top band EQ[7] = 8.
  // Power[5] still ends at 0, while the top band gains 8 - 5 = 3 dB on it.
  ASSERT_TRUE(Convert(SymmetricText(false), true, V, D));
  EXPECT_NEAR(D.Header.Power[5], 0, 1e-4);
  EXPECT_NEAR(D.Header.Power[8] - D.Header.Power[5], PowerInFile[8] + 8 - PowerInFile[5] - 5, 1e-3);

  V = {};
  V.Sensitivity = 90;
  V.SensitivityFrequency = 1000;
  // The 1000 Hz arc starts at 84 in the text and is raised by 6 to the sensitivity of 90; the top
  // band goes from 87 to 93 with it.
  ASSERT_TRUE(Convert(SymmetricText(false), false, V, D));
  EXPECT_NEAR(GridLevel(D, 18, 18, 5), 90, 1e-4);
  // Ten times the distance takes off 20 * log10(10) = 20 dB, so the 90 of the grid becomes 70 at
  // 10 m.
  EXPECT_NEAR(D.Header.SPLOnAxisAt10m[5], 70, 1e-4);
  // The other bands keep their distance from the 1000 Hz band of the text.
  EXPECT_NEAR(GridLevel(D, 18, 18, 8), 93, 1e-4);

  V.Loss[4] = 3;
  // The loss comes off the level the sensitivity has set, so 90 turns into 87 and is not raised
  // again. The response row already contains the loss, which leaves 90 - 84 = 6 for the
  // sensitivity alone.
  ASSERT_TRUE(Convert(SymmetricText(false), false, V, D));
  EXPECT_NEAR(GridLevel(D, 18, 18, 5), 87, 1e-4);
  // The power written moves with the response row the dialog shows, the sensitivity aside.
  EXPECT_NEAR(D.Header.Power[5] - EqAndLossResponse(PowerInFile, false, V)[4], 90 - 84, 1e-3);
}

TEST_F(AsciiImport, FaultyTextsAreReportedAtTheirLine) {
  TDirectionalSourceData D{};
  struct Case {
    std::string Text, Message;
  };
  const std::string In = Dir / "in.dat";
  const Case Cases[] = {
      {"", "Error in " + In + " file at line 0.\r\nNot enough meaningful lines in input."},
      {"Symm\r\nNatural true\r\n" + Arc(80, 1, 60) + "\r\n",
       "Error in " + In + " file at line 3.\r\nNot enough meaningful lines in input."},
      {"Oval\r\nNatural maybe\r\n",
       "Error in " + In + " file at line 2.\r\nSecond line should start with 'NATURAL', and end "
       "with either 'FALSE' or 'TRUE'!"},
      {"Oval\r\nNatural true\r\n",
       "Error in " + In + " file at line 2.\r\nFirst line should start with 'SYMMETRIC','POLAR' or 'FULL':[OVAL]."},
      {"Symm\r\nNatural true\r\n1,5 2\r\n",
       "Error in " + In + " file at line 3.\r\nWrong number of values in input: [1,5 2]."},
      {"Symm\r\nNatural true\r\n" + Arc(80, 1, 60).replace(0, 1, "x") + "\r\n",
       "Error in " + In + " file at line 3.\r\nFaulty character: [" + Arc(80, 1, 60).replace(0, 1, "x") + "]"},
  };
  for (const Case& C : Cases) {
    EXPECT_FALSE(Convert(C.Text, false, {}, D));
    ASSERT_FALSE(Messages->Messages.empty());
    EXPECT_EQ(Messages->Messages.back().Msg, C.Message + "\r\n\r\n Show file in Notewell?");
    // An answer left over from this case must not reach the next one.
    Messages->Answers.clear();
  }
  std::string Text = "POLA\r\nNATURAL FALSE\r\n";
  // Only the last arc of the third band starts at 81. Each line is readable by itself; the fault
  // shows when the four arcs of 250 Hz are compared on the axis they share.
  for (int B = 0; B < 8; ++B)
    for (int I = 0; I < 4; ++I) Text += Arc(B == 2 && I == 3 ? 81 : 80, 1, 60) + "\r\n";
  EXPECT_FALSE(Convert(Text, false, {}, D));
  // The fault belongs to no single line, so the message has neither a line number nor the question
  // about showing the file.
  EXPECT_EQ(Messages->Messages.back().Msg, "Inconsistent input data (forward axis, 250 Hz)");
  // The folder lasts for the whole test, so this covers the faulty texts above as well.
  EXPECT_FALSE(std::filesystem::exists(Dir / "OUT.SO8"));
}

// ---- conversions ---------------------------------------------------------------------------------

class Conversions : public ::testing::Test {
 protected:
  testing::TTempFolder Dir{"telvo-dirconv"};
  TMessageRecorder::Scope Messages;
};

TEST_F(Conversions, NaturalCopyDiffersOnlyInItsFlag) {
  const Bytes In = testing::MakeSo8([](int A, int E, int B) { return static_cast<float>(A - E + B); });
  testing::WriteBinaryFile(Dir / "Speaker.so8", In);
  testing::WriteBinaryFile(Dir / "Other.txt", In);
  // The missing file and the .txt each cost one message and the run goes on. Speaker.so8 is listed
  // twice but gives one copy and no further message.
  const auto Copies = MarkSo8FilesAsNatural({Dir / "Missing.So8", Dir / "Speaker.so8", Dir / "Other.txt", Dir / "Speaker.so8"});
  ASSERT_EQ(Copies, std::vector<std::string>{Dir / "Speaker_NATURAL.So8"});
  EXPECT_EQ(Messages->Texts(), (std::vector<std::string>{"Illegal file name", "An Illegal file type was selected!"}));
  Bytes Out = testing::ReadBinaryFile(Dir / "Speaker_NATURAL.So8");
  ASSERT_EQ(Out.size(), In.size());
  EXPECT_EQ(Out[10], 1);
  // With the flag at byte 10 put back, one comparison covers all the other bytes.
  Out[10] = In[10];
  EXPECT_EQ(Out, In);
  EXPECT_EQ(testing::ReadBinaryFile(Dir / "Speaker.so8"), In);
}

TEST_F(Conversions, TextExportAtOneMetreReadsBackThroughTheImport) {
  // Poles (elevation index 0 and 18) the same from every azimuth, as a balloon has them.
  const auto Level = [](int A, int E, int B) { return (E % 18 ? 0.5 * A : 9) + E + 10 * B; };
  // The levels are stored for a reference distance of 10 m, which is why the export at 1 m lies 20
  // dB higher. Forward in band 0 is 9 + 18 = 27, written as 47.00; the next point is 0.5 * 18 + 17
  // = 26, written as 46.00.
  Bytes In = testing::MakeSo8([&](int A, int E, int B) { return static_cast<float>(Level(A, E, B)); }, 10);
  In[10] = 0;
  testing::WriteBinaryFile(Dir / "Box.So8", In);
  ASSERT_TRUE(ExportSo8AsText(Dir / "Box.So8", Dir / "Box.ASC", " "));
  const std::vector<std::string> Lines = SplitLines(testing::ReadTextFile(Dir / "Box.ASC"));
  // One title line, then for each band a heading and 36 meridians. The grid has 37 azimuths
  // because -180 and +180 are the same direction.
  ASSERT_EQ(Lines.size(), 1u + 8 * 37);
  EXPECT_EQ(Lines[0], "Full set of polar plots as contained in " + (Dir / "Box.So8"));
  EXPECT_EQ(Lines[1], ": 63 Hz");
  EXPECT_EQ(Lines[1 + 5 * 37], ": 2000 Hz");
  // Meridian 0 is grid azimuth 0 (index 18), forward axis first, 20 dB above the stored levels.
  EXPECT_EQ(Lines[2].substr(0, 12), "47.00\t 46.00");
  EXPECT_EQ(Lines[2].back(), '\t');

  // The export becomes an import once its second line says whether the source is natural.
  std::vector<std::string> Text = Lines;
  // The title already begins with "Full", which the import takes as the kind of source, so the
  // flag goes in right behind it.
  Text.insert(Text.begin() + 1, "NATURAL FALSE");
  std::string Joined;
  for (const auto& L : Text) Joined += L + "\r\n";
  testing::WriteTextFile(Dir / "Box.dat", Joined);
  TDirectionalSourceData D{};
  std::string Error;
  int Line = 0;
  // Reading the lines directly passes no dialog, so the levels come back without calibration or
  // sensitivity.
  ASSERT_TRUE(ReadAsciiDirectivityText(Text, D, Line, Error)) << Error;
  // Index 36 is left out: Level gives it other values than index 0, but the text has a single arc
  // for that direction. GridLevel counts bands from 1 and Level from 0, hence 3 against 2.
  for (int A : {0, 5, 18, 30})
    for (int E : {0, 9, 18})
      EXPECT_NEAR(GridLevel(D, A, E, 3), Level(A, E, 2) + 20, 1e-3) << A << " " << E;

  In.pop_back();
  testing::WriteBinaryFile(Dir / "Short.So8", In);
  EXPECT_FALSE(ExportSo8AsText(Dir / "Short.So8", Dir / "Short.ASC", " "));
  EXPECT_EQ(Messages->Texts().back(), "Input file is not the expected size. (22575 <> 22576)");
}

TEST_F(Conversions, SixBandFileGetsCopiedOuterBands) {
  // Length byte and name, reference distance at 10, six powers at 14, six on-axis levels at 38,
  // then the grid at 62. A point takes 6 * 4 = 24 bytes and a meridian 19 * 24 = 456, so the last
  // value ends at byte 16934.
  Bytes Old(SixBandRecordSize, 0);
  Old[0] = 3;
  std::memcpy(&Old[1], "Old", 3);
  testing::PutF32(Old, 10, 2);
  for (size_t O = 0; O < 6; ++O) {
    testing::PutF32(Old, 14 + 4 * O, 100.0f + static_cast<float>(O));
    testing::PutF32(Old, 38 + 4 * O, 50.0f + static_cast<float>(O));
    for (size_t A = 0; A < 37; ++A)
      for (size_t E = 0; E < 19; ++E)
        testing::PutF32(Old, 62 + 456 * A + 24 * E + 4 * O, static_cast<float>(A + 0.1 * E + 100 * O));
  }
  testing::WriteBinaryFile(Dir / "old.SOU", Old);
  std::filesystem::create_directories(Dir / "dir");
  std::string Written;
  ASSERT_TRUE(TranslateSixToEightBands(Dir / "old.SOU", Dir / "dir", Written));
  EXPECT_EQ(Written, Dir / "dir/old.So8");
  TDirectionalSourceData D{};
  std::string Error;
  ASSERT_TRUE(ReadDirectionalSourceFile(Written, D, Error)) << Error;
  EXPECT_EQ(DirectionalSourceName(D.Header), "Old");
  EXPECT_EQ(D.Header.RefDistance, 2);
  // The old bands become 2 to 7; band 1 repeats band 2 and band 8 repeats band 7.
  EXPECT_EQ(D.Header.Power[1], D.Header.Power[2]);
  EXPECT_EQ(D.Header.Power[8], D.Header.Power[7]);
  // Old index O moves to band O + 2, so band 4 holds O = 2: 50 + 2 = 52 here and 100 * 2 = 200 in
  // the grid.
  EXPECT_EQ(D.Header.SPLOnAxisAt10m[4], 52);
  for (int A = 0; A < 37; ++A)
    for (int E = 0; E < 19; ++E) {
      ASSERT_EQ(GridLevel(D, A, E, 1), GridLevel(D, A, E, 2));
      ASSERT_EQ(GridLevel(D, A, E, 8), GridLevel(D, A, E, 7));
      ASSERT_FLOAT_EQ(GridLevel(D, A, E, 4), static_cast<float>(A + 0.1 * E + 200));
    }
  Old.pop_back();
  testing::WriteBinaryFile(Dir / "cut.SOU", Old);
  EXPECT_FALSE(TranslateSixToEightBands(Dir / "cut.SOU", Dir / "dir", Written));
}

TEST_F(Conversions, OutputNameRules) {
  const std::string Home = Dir / "Directivity";
  std::filesystem::create_directories(Home);
  // The content does not matter, only that the name is taken.
  testing::WriteTextFile(Home + "/Taken.So8", "x");
  struct Case {
    std::string Name;
    std::vector<int> Answers;
    bool Ok;
    std::string Result;
  };
  // Refusing to overwrite ends without a name. Outside the home folder, Yes keeps the path, while
  // No still succeeds but moves the file name into the home folder. Extension and folder are
  // compared without regard to case.
  const Case Cases[] = {
      {Home + "/New.so8", {}, true, Home + "/New.so8"},
      {Dir / "DIRECTIVITY/New.SO8", {}, true, Dir / "DIRECTIVITY/New.SO8"},  // same folder, other case
      {Home + "/Taken.So8", {mrNo}, false, ""},
      {Home + "/Taken.So8", {mrYes}, true, Home + "/Taken.So8"},
      {Home + "/New.txt", {}, false, ""},
      {Dir / "elsewhere/New.So8", {mrYes}, true, Dir / "elsewhere/New.So8"},
      {Dir / "elsewhere/New.So8", {mrNo}, true, Home + "/New.So8"},
  };
  for (const Case& C : Cases) {
    // Replaces the whole queue, so no case can use an answer meant for another.
    Messages->Answers.assign(C.Answers.begin(), C.Answers.end());
    std::string Name = C.Name;
    EXPECT_EQ(ConfirmSo8OutputName(Name, Home, "Specified output file already exists - overwrite ?"), C.Ok) << C.Name;
    if (C.Ok) {
      EXPECT_EQ(Name, C.Result);
    }
  }
  // The two Taken.So8 cases put up one question each and the New.so8 cases none, so the extension
  // error is the third text.
  EXPECT_EQ(Messages->Texts()[2], "Error illegal extension for output file !");
}

}  // namespace
}  // namespace telvo
