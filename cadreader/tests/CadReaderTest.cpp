// The CAD import engine: the corner list, the layer dictionary, the corner-and-plane reader with
// its errors, face compilation, clean-up and the geometry file writer, run through RunImport as
// the library's export runs it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cadreader/DxfCornerList.h"
#include "cadreader/ReadDxf.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "testsupport/ByteMutator.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::cadreader;
using telvo::testing::ReadTextFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

namespace {

// A rectangle of 4 by 3 at z = 0. A plane takes two lines, its number and layer name and then its
// corner numbers, and %END has to close the section once a surface has been read.
const char* const MinimalCad = "%CORNERS\n1 0 0 0\n2 4 0 0\n3 4 3 0\n4 0 3 0\n%PLANES\n1 Floor\n1 2 3 4\n%END\n";

// Runs imports in a temporary folder and records what they show, report and start. Import resets
// only Canceled, Finished and the output file. Options, Statuses, Editor, CancelAtStatus and the
// recorded messages carry over, so a test with several imports must reset those it checks.
class CadImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records the command line in place of starting a program. The previous launcher is kept for
    // TearDown.
    SavedLauncher = SetEditorLauncher([this](const std::vector<std::string>& Argv) {
      Editor.push_back(Argv);
      return true;
    });
  }
  // The installed launcher captures this fixture's address, so it has to be replaced before the
  // fixture is destroyed.
  void TearDown() override { SetEditorLauncher(SavedLauncher); }

  // Imports Text as In.CAD (or under Name) and returns the lines of the written file (empty when
  // none was written).
  std::vector<std::string> Import(const std::string& Text, const std::string& Name = "In.CAD") {
    WriteTextFile(Dir / Name, Text);
    Options.DxfFileName = Dir / Name;
    Options.SurFileName = Dir / "Out.Par";
    // Removes the output of an earlier import, so that a file found after the run must come from
    // this run.
    std::filesystem::remove(Options.SurFileName);
    Canceled = 0;
    Finished = 0;
    TImportEvents Events;
    Events.StatusString = [this](int32_t, const std::string& S) {
      Statuses.push_back(S);
      // A match at position 0 means that the status starts with CancelAtStatus. Setting the flag
      // from inside the hook stands for a user who cancels while that stage runs, since RunImport
      // was given the address of Canceled.
      if (CancelAtStatus && S.rfind(CancelAtStatus, 0) == 0) Canceled = 1;
    };
    RunImport(Options, &Canceled, Events, [this] { ++Finished; });
    if (!std::filesystem::exists(Options.SurFileName)) return {};
    return SplitLines(ReadTextFile(Options.SurFileName));
  }
  // The lines between the first "###" and the second.
  static std::vector<std::string> Body(const std::vector<std::string>& Lines) {
    std::vector<std::string> B;
    int Marks = 0;
    for (const std::string& L : Lines) {
      // Lines before the first mark are passed over because Marks is still 0, and the mark lines
      // themselves are not returned.
      if (L == "###") {
        if (++Marks == 2) break;
        continue;
      }
      if (Marks == 1) B.push_back(L);
    }
    return B;
  }

  TTempFolder Dir{"telvo-cadreader"};
  TMessageRecorder::Scope Rec;
  TImportOptions Options;
  uint8_t Canceled = 0;
  int Finished = 0;
  // Null lets the import run to its end. Once set, it also cancels later imports of the same test.
  const char* CancelAtStatus = nullptr;
  std::vector<std::string> Statuses;
  std::vector<std::vector<std::string>> Editor;
  TProgramLauncher SavedLauncher;
};

}  // namespace

TEST(CornerListTest, MergingFollowsTheFirstPositionAndTheMargin) {
  TMessageRecorder::Scope Rec;
  TDxfCornerList L(0.01, 1);
  EXPECT_EQ(L.AddPointInMetresIfNotThere({0, 0, 0}), 0);
  EXPECT_EQ(L.AddPointInMetresIfNotThere({0.005, 0, 0}), 0);  // 0.5 margin: merged
  EXPECT_EQ(L.AddPointInMetresIfNotThere({0.015 + 0.005, 0, 0}), 1);  // 1.5 margin: apart
  // A chain of 0.8 margins does not drift: C is compared with A's position.
  TDxfCornerList Chain(0.01, 1);
  EXPECT_EQ(Chain.AddPointInMetresIfNotThere({1, 1, 1}), 0);
  EXPECT_EQ(Chain.AddPointInMetresIfNotThere({1.008, 1, 1}), 0);
  // The point is only 0.008 from the one before it but 0.016 from the stored first position, which
  // is more than the margin of 0.01, so it gets index 1.
  EXPECT_EQ(Chain.AddPointInMetresIfNotThere({1.016, 1, 1}), 1);
  // Masters are averaged; a point within 0.0001 adds none.
  TDxfCornerList M(0.01, 1);
  M.AddPointInMetresIfNotThere({0, 0, 0});
  M.AddPointInMetresIfNotThere({0.004, 0, 0});
  M.AddPointInMetresIfNotThere({0.00005, 0, 0});
  M.AverageMastersForFinalDxfCornerList();
  // The mean of 0 and 0.004. Had the third point been counted as a master, the result would be
  // 0.00135.
  EXPECT_DOUBLE_EQ(M.GetPoint(0).x, 0.002);
  TDxfCornerList Exact(0.01, 1);
  Exact.AddPointInMetresIfNotThere({2, 0, 0});
  Exact.AddPointInMetresIfNotThere({2.00005, 0, 0});
  Exact.AverageMastersForFinalDxfCornerList();
  // Compared exactly: a point this near must leave the stored coordinate unchanged to the last
  // bit.
  EXPECT_EQ(Exact.GetPoint(0).x, 2);
  // Coordinates far outside any room do not overflow the grid.
  TDxfCornerList Far(1e-5, 1);
  // Divided by the margin of 1e-5 this coordinate is 1e35, far beyond a 64-bit integer. The
  // repeated point must still find the first one and return index 0.
  EXPECT_EQ(Far.AddPointInMetresIfNotThere({1e30, -1e30, 0}), 0);
  EXPECT_EQ(Far.AddPointInMetresIfNotThere({1e30, -1e30, 0}), 0);
  EXPECT_TRUE(Rec->Texts().empty());
}

TEST(CornerListTest, AxesUnitsAndLayers) {
  TDxfCornerList L(0.01, 0.0005);
  // The factor need not be exactly 0.001 to be named millimetres, while 2.0 fits no unit and gives
  // a single blank.
  EXPECT_EQ(L.GetScaleFactorString(), "millimetres");
  EXPECT_EQ(TDxfCornerList(0.01, 2.0).GetScaleFactorString(), " ");
  L.AddPointInMetresIfNotThere({1, 2, 3});
  // The axes are permuted first and the inversion applies to the new x: (1, 2, 3) becomes (3, 1,
  // 2) and then (-3, 1, 2). The points are already in metres, so the list's factor of 0.0005 does
  // not change them.
  L.ChangeCoordSys(csZXY, true, false, false);
  EXPECT_EQ(L.GetPoint(0).x, -3);
  EXPECT_EQ(L.GetPoint(0).y, 1);
  EXPECT_EQ(L.GetPoint(0).z, 2);

  TDoubleDictOfLayerNameAndNo Upper(true);
  // Upper-casing affects the name handed back, not the lookup: two spellings keep separate numbers
  // although both read back as WALL.
  EXPECT_EQ(Upper.getLayerNo("Wall"), 0);
  EXPECT_EQ(Upper.getLayerNo("WALL"), 1);
  std::string Name = "kept";
  ASSERT_TRUE(Upper.getLayerName(0, Name));
  EXPECT_EQ(Name, "WALL");
  // An unknown number returns false and leaves the caller's string as it was.
  EXPECT_FALSE(Upper.getLayerName(7, Name));
  EXPECT_EQ(Name, "WALL");

  // The output has one decimal more than the margin needs: 0.1 gives 2, 0.01 gives 3 and 1e-5
  // gives 6. A margin of 0, which has no logarithm, gives 6 as well. The constructor alone must
  // set this, as no import is run.
  for (auto [Margin, Decimals] : {std::pair{0.0, 6}, {1e-5, 6}, {0.005, 3}, {0.01, 3}, {0.1, 2}}) {
    TImportOptions O;
    O.AcceptablePointMargin = Margin;
    uint8_t C = 0;
    EXPECT_EQ(TReadDxf(O, &C, {}).NumbOfDecInOutPut, Decimals) << Margin;
  }
}

// FormatParCoordinate has to agree with FloatToStrTrimmed character for character, so a change to
// the rounding or trimming of either one shows here.
TEST(ParCoordinateTest, SameTextAsTheGeneralRoutine) {
  telvo::testing::TByteMutator Random(7);
  for (int I = 0; I < 20000; ++I) {
    const int Decimals = static_cast<int>(Random.Below(8));
    // With Below(14) giving 0 to 13, the magnitudes run from 1e-6 to 1e7. The factor in the next
    // line lies between -1 and 1, so both signs occur.
    const double Magnitude = std::pow(10.0, static_cast<double>(Random.Below(14)) - 6);
    const double V = (static_cast<double>(Random.Below(2000001)) / 1e6 - 1) * Magnitude;
    ASSERT_EQ(FormatParCoordinate(Decimals, V), FloatToStrTrimmed(Decimals, V)) << V << " " << Decimals;
  }
  // Values that random draws would hardly hit: both zeros, halves at the rounding digit such as
  // 0.125 with two decimals, a small negative number that rounds to zero, and 1e14, which lies
  // above the random range.
  for (double V : {0.0, -0.0, 12.0, -3.5, 0.125, 0.0005, -0.0004999, 1e-6, 2.5e-5, 1e14, 123456789.987654})
    for (int Decimals = 0; Decimals <= 7; ++Decimals)
      EXPECT_EQ(FormatParCoordinate(Decimals, V), FloatToStrTrimmed(Decimals, V)) << V << " " << Decimals;
}

TEST_F(CadImportTest, MinimalFileGivesOneFaceOnLayerFloor) {
  const std::vector<std::string> Lines = Import(MinimalCad);
  ASSERT_FALSE(Lines.empty()) << ::testing::PrintToString(Rec->Texts());
  EXPECT_EQ(Canceled, 0);
  EXPECT_EQ(Finished, 1);
  // Only the start of the line is compared, because what follows "on the" is not fixed.
  EXPECT_EQ(Lines[0].rfind("Imported from: " + Options.DxfFileName + " on the ", 0), 0u);
  const std::vector<std::string> Expected = {
      "BlockBegin Corner section", "Pt\t1\t0\t0\t0", "Pt\t2\t4\t0\t0", "Pt\t3\t4\t3\t0",
      "Pt\t4\t0\t3\t0", "BlockEnd Corner section", "BlockBegin layer Floor",
      "Layer\t\"Floor\"\tFuchsia", "Surf\t1\tFloor", "\t2\t3\t4\t1\t", "BlockEnd layer:Floor"};
  // The four corners are written as 2 3 4 1, the same loop as 1 2 3 4 in the same direction but
  // begun one corner later.
  EXPECT_EQ(Body(Lines), Expected);
  // Written with CR LF.
  const std::string Raw = ReadTextFile(Options.SurFileName);
  // Checked on the raw text, since the split lines no longer show their line ends.
  EXPECT_NE(Raw.find("Pt\t1\t0\t0\t0\r\n"), std::string::npos);
  EXPECT_NE(Raw.find("Final number of surfaces in file:\t1"), std::string::npos);
}

TEST_F(CadImportTest, ErrorsNameTheirLineAndOfferTheEditor) {
  struct TCase {
    std::string Text;
    std::string Message;
    int Line;
  };
  const std::string F = Dir / "In.CAD";
  // Messages are compared to the last blank and capital: a bad reference in third place and one in
  // fifth place have slightly different wordings. The second and third rows show that a section
  // name may be in lower case but may not follow a blank. Lines count from 1.
  const std::vector<TCase> Cases = {
      {"1 0 0 0\n", "%CORNERS section not found in .CAD file!", 1},
      {" %CORNERS\n", "%CORNERS section not found in .CAD file!", 1},
      {"%corners\n1 0 0\n", "Coordinate definition should contain 4 values <Number><X><Y><Z> .", 2},
      {"%CORNERS\nx 0 0 0\n", "Invalid corner number: x", 2},
      {"%CORNERS\n5 1,5 2 3\n", "Invalid corner number: 5", 0},  // replaced below
      {"%CORNERS\n1 0 0 0\n%PLANES\nA Floor\n1 1 1\n%END\n", "Invalid surface reference: A", 4},
      {"%CORNERS\n1 0 0 0\n2 1 0 0\n3 1 1 0\n%PLANES\n1 F\n1 2 9\n%END\n",
       "Error reading CAD file:\r\n  " + F + " at line 7\r\n\r\n  Invalid corner reference: 9", 7},
      {"%CORNERS\n1 0 0 0\n2 1 0 0\n3 1 1 0\n%PLANES\n1 F\n1 2 3 1 9\n%END\n",
       "Error reading CAD file: \r\n  " + F + " at line 7\r\n\r\n  Invalid Corner reference: 9", 7},
      {"%CORNERS\n1 0 0 0\n2 1 0 0\n3 1 1 0\n%PLANES\n1 F\n1 2 3\n",
       "Error reading CAD file: \r\n  " + F +
           " at line 7\r\n\r\n  No surface references in file or invalid termination of surface "
           "section.",
       7},
  };
  // Taken by value because the row with the decimal comma gets its expected message and line
  // inside the loop.
  for (TCase C : Cases) {
    if (C.Text.find("1,5") != std::string::npos) {
      C.Message = "Invalid coordinate in corner 5!";
      C.Line = 2;
    }
    SCOPED_TRACE(C.Text);
    Rec->Messages.clear();
    Editor.clear();
    // Yes to the question at the end of the message makes the import call the launcher, which the
    // checks on Editor below rely on.
    Rec->Answers = {mrYes};
    EXPECT_TRUE(Import(C.Text).empty());
    EXPECT_EQ(Canceled, 1);
    EXPECT_EQ(Finished, 1);
    // Exactly one message: a reader error must not be followed by the writer's complaint that
    // there are no surfaces.
    ASSERT_EQ(Rec->Texts().size(), 1u);
    EXPECT_EQ(Rec->Texts()[0], C.Message + "\r\n\r\n Show file in Notewell?");
    ASSERT_EQ(Editor.size(), 1u);
    // After the program come the file, the line and the column, which is 1 in these cases.
    EXPECT_EQ(Editor[0][1], F);
    EXPECT_EQ(Editor[0][2], std::to_string(C.Line));
    EXPECT_EQ(Editor[0][3], "1");
  }
}

TEST_F(CadImportTest, ReaderEdgeCases) {
  // A coordinate with an exponent, a repeated corner number (the first wins), a surface of two
  // corners (dropped), a name with inner blanks, and a name the geometry reader would misread.
  const std::vector<std::string> Lines = Import(
      "%CORNERS\n5 1.5 2 3e-1\n1 0 0 0\n2 4 0 0\n3 4 3 0\n3 9 9 9\n%PLANES\n1 North wall\n1 2 "
      "3\n2 Skip\n1 2\n3 a;b{c}\"d\n2 3 5\n%END\n");
  ASSERT_FALSE(Lines.empty()) << ::testing::PrintToString(Rec->Texts());
  const std::vector<std::string> B = Body(Lines);
  // Corners are numbered in the order the surfaces use them.
  const std::vector<std::string> Expected = {
      "BlockBegin Corner section", "Pt\t1\t0\t0\t0", "Pt\t2\t4\t0\t0", "Pt\t3\t4\t3\t0",
      "Pt\t4\t1.5\t2\t0.3", "BlockEnd Corner section", "BlockBegin layer North wall",
      "Layer\t\"North wall\"\tFuchsia", "Surf\t1\tNorth wall", "\t1\t2\t3\t",
      "BlockEnd layer North wall", "BlockBegin layer a_b_c__d", "Layer\t\"a_b_c__d\"\tGray",
      "Surf\t2\ta_b_c__d", "\t2\t3\t4\t", "BlockEnd layer:a_b_c__d"};
  // Corner 5 stands first in the file but is used last, so it becomes 4. The dropped surface
  // leaves no gap in the numbering, so the third one is Surf 2. Each of the characters ; { } and "
  // becomes one underscore. Only the last layer's BlockEnd line has a colon.
  EXPECT_EQ(B, Expected);
  // "%PLANES" as the last line: no surfaces, no error, and so the writer's message.
  Rec->Messages.clear();
  // The missing %END is an error only after a surface has been read, as in the last row of the
  // error test.
  EXPECT_TRUE(Import("%CORNERS\n1 0 0 0\n%PLANES\n").empty());
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0].rfind("No relevant surface information", 0), 0u);
}

TEST_F(CadImportTest, NamesAreReadAsUtf8OrAnsiAndWrittenInAnsi) {
  const std::string Corners = "%CORNERS\n1 0 0 0\n2 4 0 0\n3 4 3 0\n%PLANES\n";
  // The same name as UTF-8, where the second letter takes two bytes, and as ANSI, where it takes
  // one. Both must be written as the single byte FC. The letter r ends the hex escape; a following
  // digit or a letter from a to f would be taken into it.
  for (const std::string& Name : {std::string("B\xC3\xBCro"), std::string("B\xFCro")}) {
    ASSERT_FALSE(Import(Corners + "1 " + Name + "\n1 2 3\n%END\n").empty());
    EXPECT_NE(ReadTextFile(Options.SurFileName).find("Layer\t\"B\xFCro\"\tFuchsia\r\n"),
              std::string::npos);
  }
  // A character outside the ANSI code page becomes its replacement character.
  ASSERT_FALSE(Import(Corners + "1 \xCE\xA9\n1 2 3\n%END\n").empty());
  EXPECT_NE(ReadTextFile(Options.SurFileName).find("Layer\t\"?\""), std::string::npos);
}

TEST_F(CadImportTest, UnknownKindWritesNothingAndCancelStops) {
  // The extension decides how a file is read: text that imports well as In.CAD gives no surfaces
  // under this name, and so the writer's message.
  EXPECT_TRUE(Import(MinimalCad, "In.txt").empty());
  EXPECT_EQ(Canceled, 1);
  EXPECT_EQ(Finished, 1);
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0].rfind("No relevant surface information, unable to create", 0), 0u);

  // One status from each of three stages. A cancelled run must leave no output file, even when it
  // is stopped at the writing stage, must show no message and must still call Finished once.
  for (const char* At : {"Compiling raw surfaces", "Creating list of points:",
                         "Writing polygons to file!"}) {
    CancelAtStatus = At;
    Rec->Messages.clear();
    EXPECT_TRUE(Import(MinimalCad).empty()) << At;
    EXPECT_EQ(Finished, 1);
    EXPECT_TRUE(Rec->Texts().empty());
  }
}

TEST_F(CadImportTest, FileThatCannotBeCreatedIsReportedNotThrown) {
  WriteTextFile(Dir / "In.CAD", MinimalCad);
  Options.DxfFileName = Dir / "In.CAD";
  // Import would set its own output path, so this test calls RunImport directly with a folder that
  // does not exist.
  Options.SurFileName = Dir / "missing/folder/Out.Par";
  RunImport(Options, &Canceled, {}, [this] { ++Finished; });
  EXPECT_EQ(Canceled, 1);
  EXPECT_EQ(Finished, 1);
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_NE(Rec->Texts()[0].find("failed"), std::string::npos);
}

TEST_F(CadImportTest, FacesDuplicatesAndRepeatedCorners) {
  uint8_t C = 0;
  TImportOptions O;
  TReadDxf R(O, &C, {});
  // The reader is driven without RunImport here, so the test has to supply the corner list before
  // any face is compiled.
  R.DxfCornerList = std::make_unique<TDxfCornerList>(0.01, 1);
  auto Face = [](TDxfPt3D A, TDxfPt3D B, TDxfPt3D Cc, TDxfPt3D D) {
    T3DFaceInfo F;
    F.Points[0] = A;
    F.Points[1] = B;
    F.Points[2] = Cc;
    F.Points[3] = D;
    return F;
  };
  // Four equal points: dropped. A triangle: one. A convex square: one face. Warped by 0.00002:
  // two triangles. A bow-tie: two triangles on a new crossing corner.
  R.CompileRaw3DFace(Face({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}));
  EXPECT_EQ(R.DxfSurfaceNumberAndCornerList.Count(), 0);
  R.CompileRaw3DFace(Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}));
  ASSERT_EQ(R.DxfSurfaceNumberAndCornerList.Count(), 1);
  // A fourth corner of -1 marks a triangle. The input gives it as four points with the last one
  // repeated.
  EXPECT_EQ(R.DxfSurfaceNumberAndCornerList.Items[0].PtNo4, -1);
  R.CompileRaw3DFace(Face({0, 0, 5}, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}));
  ASSERT_EQ(R.DxfSurfaceNumberAndCornerList.Count(), 2);
  EXPECT_NE(R.DxfSurfaceNumberAndCornerList.Items[1].PtNo4, -1);
  EXPECT_FLOAT_EQ(R.DxfSurfaceNumberAndCornerList.Items[1].Area, 4);
  R.CompileRaw3DFace(Face({0, 0, 9}, {2, 0, 9}, {2, 2, 9}, {0, 2, 9.00002}));
  EXPECT_EQ(R.DxfSurfaceNumberAndCornerList.Count(), 4);
  const int32_t Corners = R.DxfCornerList->Count();
  R.CompileRaw3DFace(Face({0, 0, 20}, {2, 2, 20}, {2, 0, 20}, {0, 2, 20}));
  EXPECT_EQ(R.DxfSurfaceNumberAndCornerList.Count(), 6);
  // The edges (0, 0) to (2, 2) and (2, 0) to (0, 2) cross at (1, 1). Four given corners and the
  // crossing make five, and the crossing is added last, at index Corners + 4.
  EXPECT_EQ(R.DxfCornerList->Count(), Corners + 5);
  const TDxfPt3D X = R.DxfCornerList->GetPoint(Corners + 4);
  EXPECT_NEAR(X.x, 1, 1e-9);
  EXPECT_NEAR(X.y, 1, 1e-9);

  // A face listed three times: the two earlier copies go, the last stays.
  R.DxfSurfaceNumberAndCornerList.Clear();
  T3DFaceInfo T = Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0});
  for (int Tag = 0; Tag < 3; ++Tag) {
    // The copies have the same corners, so only the tag can tell which one is left.
    T.UniqueTagNo = Tag;
    R.CompileRaw3DFace(T);
  }
  R.RemoveDuplicateFaces();
  ASSERT_EQ(R.DxfSurfaceNumberAndCornerList.Count(), 1);
  EXPECT_EQ(R.DxfSurfaceNumberAndCornerList.Items[0].UniqueTagNo, 2);
  EXPECT_NE(R.ReportString.find("Duplicate surfaces removed before gluing:\t2"), std::string::npos);
}

TEST_F(CadImportTest, BoxClippingAndOrigin) {
  // Two unit squares, one at z = 0 and one at z = 5; a box up to z = 3 keeps the lower only.
  auto Reader = [this](TdxfCenterOrigo Origo, bool Clip) {
    Options.CenterOrigo = Origo;
    Options.BoxClipping = Clip;
    Options.MinMaxBox = {{-1, -2, 0}, {5, 2, 3}};
    auto R = std::make_unique<TReadDxf>(Options, &Canceled, TImportEvents{});
    R->DxfCornerList = std::make_unique<TDxfCornerList>(0.01, 1);
    // Corners 0 to 3 belong to the lower square and 4 to 7 to the upper one, which the index
    // checks below depend on.
    for (double Z : {0.0, 5.0}) {
      TIndexedPolygon P;
      for (TDxfPt3D Q : {TDxfPt3D{1, -2, Z}, TDxfPt3D{5, -2, Z}, TDxfPt3D{5, 2, Z}, TDxfPt3D{1, 2, Z}})
        P.CornerNumberArr.push_back(R->DxfCornerList->AddPointInMetresIfNotThere(Q));
      R->IndexedPolygons.AddPolygon(P);
    }
    R->RemoveSurfacesOutsideBox();
    // The used points are collected after clipping and before the origin is placed, so that the
    // box which sets the offset comes from the surfaces that are left.
    R->IndexedPolygons.CreateDictOfActivePointNo();
    R->PlaceOrigin();
    return R;
  };
  auto R = Reader(dxfOrigoNone, true);
  ASSERT_EQ(R->IndexedPolygons.Count(), 1);
  EXPECT_EQ(R->DxfCornerList->GetPoint(R->IndexedPolygons.Items[0].CornerNumberArr[0]).z, 0);
  EXPECT_NE(R->ReportString.find("Surfaces removed outside target volume:\t1"), std::string::npos);
  // The used box runs from (1, -2, 0) to (5, 2, 0): x does not hold the origin, so it moves.
  R = Reader(dxfOrigoCornerY0IfOutOfRange, true);
  // The x range 1 to 5 is moved by -1 to start at 0. The y range -2 to 2 already holds 0 and
  // stays.
  EXPECT_EQ(R->DxfCornerList->GetPoint(0).x, 0);
  EXPECT_EQ(R->DxfCornerList->GetPoint(0).y, -2);
  // Corners of removed surfaces move by the same offset.
  R = Reader(dxflowerCorner, true);
  EXPECT_EQ(R->DxfCornerList->GetPoint(0).x, 0);
  EXPECT_EQ(R->DxfCornerList->GetPoint(0).y, 0);
  EXPECT_EQ(R->DxfCornerList->GetPoint(4).z, 5);
  R = Reader(dxfOrigoCenterZ0, false);
  EXPECT_EQ(R->IndexedPolygons.Count(), 2);
  // The middle of 1 to 5 is 3, so x = 1 becomes -2. In z the lowest point goes to 0, so the upper
  // square stays at 5; centring z as well would give 2.5.
  EXPECT_EQ(R->DxfCornerList->GetPoint(0).x, -2);
  EXPECT_EQ(R->DxfCornerList->GetPoint(4).z, 5);
}

TEST_F(CadImportTest, LayerColoursAndManyLayersInOrder) {
  // 250 triangles, each on a layer of its own: 250 blocks in layer order; the twelfth layer's
  // colour comes from the generator.
  std::string Text = "%CORNERS\n";
  for (int I = 0; I < 250; ++I)
    Text += std::to_string(3 * I + 1) + " 0 0 " + std::to_string(I) + "\n" +
            std::to_string(3 * I + 2) + " 1 0 " + std::to_string(I) + "\n" +
            std::to_string(3 * I + 3) + " 0 1 " + std::to_string(I) + "\n";
  Text += "%PLANES\n";
  for (int I = 0; I < 250; ++I)
    Text += "1 L" + std::to_string(I) + "\n" + std::to_string(3 * I + 1) + " " +
            std::to_string(3 * I + 2) + " " + std::to_string(3 * I + 3) + "\n";
  Text += "%END\n";
  const std::vector<std::string> Lines = Import(Text);
  ASSERT_FALSE(Lines.empty());
  std::vector<std::string> Blocks;
  // The prefix is 17 characters long, so the rest of the line is the layer name.
  for (const std::string& L : Lines)
    if (L.rfind("BlockBegin layer ", 0) == 0) Blocks.push_back(L.substr(17));
  ASSERT_EQ(Blocks.size(), 250u);
  // The order is that of the layer numbers; sorting by name would put L10 before L2.
  for (int I = 0; I < 250; ++I) EXPECT_EQ(Blocks[static_cast<size_t>(I)], "L" + std::to_string(I));
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Layer\t\"L10\"\tMoneyGreen"), Lines.end());
  // Beyond the named colours the line holds three numbers instead. Fixed values here mean that the
  // generator has to give the same colours on every run.
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Layer\t\"L11\"\t0.564\t0.194\t0.772"),
            Lines.end());
}

TEST_F(CadImportTest, WriterRemovesRepeatedCornersAndUnusedPoints) {
  Options.SurFileName = Dir / "Out.Par";
  Options.DxfFileName = "In.CAD";
  Options.RemoveUnusedPoints = true;
  TReadDxf R(Options, &Canceled, {});
  R.DxfCornerList = std::make_unique<TDxfCornerList>(0.01, 1);
  for (int I = 0; I < 10; ++I) R.DxfCornerList->AddPointInMetresIfNotThere({double(I), I % 2 * 1.0, 0});
  TIndexedPolygon P;
  // These indexes count from 0 while the file counts from 1. The repeated 7 is dropped, so the
  // line reads 8 9 10.
  P.CornerNumberArr = {7, 7, 8, 9};
  P.LayerNo = R.DbleDictOfLayerNameLayerNo.getLayerNo("W");
  R.IndexedPolygons.AddPolygon(P);
  // Only the corners are replaced, so this polygon stays on layer W.
  P.CornerNumberArr = {1, 2, 1, 2};
  R.IndexedPolygons.AddPolygon(P);
  // The writer takes the used points from here: 1, 2, 7, 8 and 9. The other five of the ten are
  // left out of the file.
  R.IndexedPolygons.CreateDictOfActivePointNo();
  R.WriteParFile();
  const std::vector<std::string> Lines = SplitLines(ReadTextFile(Options.SurFileName));
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "\t8\t9\t10\t"), Lines.end());
  // 1, 2, 1, 2 encloses nothing: skipped, but counted.
  EXPECT_EQ(std::find(Lines.begin(), Lines.end(), "Surf\t2\tW"), Lines.end());
  EXPECT_NE(ReadTextFile(Options.SurFileName).find("Final number of surfaces in file:\t2"), std::string::npos);
  EXPECT_EQ(std::find(Lines.begin(), Lines.end(), "Pt\t1\t0\t0\t0"), Lines.end());
  // Removing unused points does not renumber the rest: corner 7 at (7, 1, 0) is still written as
  // 8.
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Pt\t8\t7\t1\t0"), Lines.end());
  EXPECT_NE(ReadTextFile(Options.SurFileName).find("Geometry contained 10 points (5 points were unused and removed)"), std::string::npos);
}

TEST_F(CadImportTest, SelfCrossingPolygonsAreSplit) {
  // A figure eight crossing itself at (2, 1): two loops sharing the new crossing corner.
  std::vector<std::string> Lines = Import(
      "%CORNERS\n1 0 0 0\n2 4 2 0\n3 5 1 0\n4 4 0 0\n5 0 2 0\n%PLANES\n1 Eight\n1 2 3 4 5\n%END\n");
  ASSERT_FALSE(Lines.empty()) << ::testing::PrintToString(Rec->Texts());
  std::vector<std::string> B = Body(Lines);
  // The edge from corner 1 to 2 and the edge from 4 to 5 meet at (2, 1), which is added as corner
  // 6. The loops are then 1 6 5 and 2 3 4 6.
  EXPECT_NE(std::find(B.begin(), B.end(), "Pt\t6\t2\t1\t0"), B.end());
  EXPECT_NE(std::find(B.begin(), B.end(), "\t1\t6\t5\t"), B.end());
  EXPECT_NE(std::find(B.begin(), B.end(), "\t2\t3\t4\t6\t"), B.end());
  // The count is of the pieces, so the one polygon of five corners counts as two.
  EXPECT_NE(ReadTextFile(Options.SurFileName).find("Compiled polygons with more than 4 points:\t2"),
            std::string::npos);

  // Edges that only touch at a corner are not split; all points on one line give nothing.
  Lines = Import("%CORNERS\n1 0 0 0\n2 4 0 0\n3 4 4 0\n4 2 4 0\n5 0 4 0\n%PLANES\n1 P\n1 2 3 4 5\n%END\n");
  B = Body(Lines);
  // Corner 4 lies on the straight line from 3 to 5, which must not be taken for a crossing.
  EXPECT_EQ(std::count_if(B.begin(), B.end(), [](const std::string& L) { return L.rfind("Surf", 0) == 0; }), 1);
  EXPECT_TRUE(Import("%CORNERS\n1 0 0 0\n2 1 0 0\n3 2 0 0\n4 3 0 0\n5 4 0 0\n%PLANES\n1 P\n1 2 3 4 5\n%END\n").empty());
}

TEST_F(CadImportTest, DamagedFilesEndInAMessageOrARoom) {
  // An L-shaped floor, a wall of four corners, a triangle and a polygon that crosses itself, so
  // that damage can reach the different ways of compiling a surface.
  const std::string Good =
      "%CORNERS\n1 0 0 0\n2 6 0 0\n3 6 3 0\n4 3 3 0\n5 3 5 0\n6 0 5 0\n7 0 0 2.5\n8 6 0 2.5\n"
      "%PLANES\n1 Floor\n1 2 3 4 5 6\n2 Wall\n1 2 8 7\n3 Tri\n1 2 3\n4 Cross\n1 3 2 4 6 5\n%END\n";
  for (uint32_t Seed = 1; Seed <= 300; ++Seed) {
    // The seed fixes the damage, and the failure message prints it, so a failing file can be made
    // again.
    telvo::testing::TByteMutator M(Seed);
    std::vector<uint8_t> Bytes(Good.begin(), Good.end());
    for (size_t K = 0, N = 1 + M.Below(4); K < N; ++K) M.Mutate(Bytes);
    Rec->Messages.clear();
    // Set again for each file; No declines the offer to open the editor.
    Rec->Answers = {mrNo};
    const std::vector<std::string> Lines = Import(std::string(Bytes.begin(), Bytes.end()));
    EXPECT_EQ(Finished, 1) << Seed;
    // Damage may leave a file readable, so either result is accepted: lines were written, or the
    // run was marked as cancelled. Ending with neither would be a silent failure.
    EXPECT_TRUE(!Lines.empty() || Canceled == 1) << Seed;
  }
}
