// The CLF text import on small CLF1 and CLF2 files written here as published ones are laid out:
// keywords in angle brackets at the start of a line, values separated by tabs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "sources/ClfImport.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceSpectrum.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using LevelFn = std::function<double(int Line, int Point)>;

// One block: Lines lines of Points tab-separated values.
std::string Block(int Lines, int Points, const LevelFn& V) {
  std::string S;
  for (int L = 0; L < Lines; ++L) {
    for (int P = 0; P < Points; ++P) S += (P ? "\t" : "") + std::to_string(V(L, P));
    S += "\r\n";
  }
  return S;
}

double LineLevel(int Line, int Point) { return -Line - 0.01 * Point; }

// The defaults describe an acceptable CLF2 file: 19 lines under FULL symmetry, which cover 0 to 90
// degrees in 5-degree steps. Each test changes only what it is about. A change of CLF2 or Symmetry
// needs a matching Lines, since ClfText takes the count as given.
struct TClfSpec {
  bool CLF2 = true;
  std::string Symmetry = "FULL";
  std::string Ref = "<BALLOON-REF>\t<ABSOLUTE>\t0\t<ACTUAL>";
  std::string ArcOrder;
  std::string Extra;  // keyword lines before the bands
  // Must not be empty and must run upwards, because ClfText takes MINBAND from the front and
  // MAXBAND from the back.
  std::vector<int> Bands{800, 1000, 1250};
  int Lines = 19;
  bool Phase = false;
  double PhaseValue = 0.5;
  int LastBandLines = -1;  // lines of the last band's block (-1: Lines)
};

std::string ClfText(const TClfSpec& C) {
  // Points run from 0 to 180 degrees, every 5 degrees in CLF2 (37) and every 10 in CLF1 (19).
  const int Points = C.CLF2 ? 37 : 19;
  std::string S = C.CLF2 ? "<CLF2>\r\n<VERSION>\t2\r\n" : "<CLF1>\r\n<VERSION>\t1\r\n";
  S += "# a comment line\r\n<MODELNAME>\tBox 12\r\n<TYPE>\t<PASSIVE>\r\n";
  S += "<MINBAND>\t" + std::to_string(C.Bands.front()) + "\r\n";
  S += "<MAXBAND>\t" + std::to_string(C.Bands.back()) + "\r\n";
  S += "<BALLOON-SYMMETRY>\t<" + C.Symmetry + ">\r\n";
  if (!C.Ref.empty()) S += C.Ref + "\r\n";
  if (!C.ArcOrder.empty()) S += C.ArcOrder + "\r\n";
  if (C.Phase) S += "<PHASEDATA>\t<YES>\r\n";
  S += C.Extra;
  for (size_t I = 0; I < C.Bands.size(); ++I) {
    // Only the last band can be shortened; the bands before it keep the full count, so a message
    // about a short block has to name the last one.
    const int Lines = I + 1 == C.Bands.size() && C.LastBandLines >= 0 ? C.LastBandLines : C.Lines;
    S += "<BAND>\t" + std::to_string(C.Bands[I]) + "\r\n" + Block(Lines, Points, LineLevel);
    if (C.Phase)
      S += "<PHASE>\r\n" + Block(C.Lines, Points, [&](int, int) { return C.PhaseValue; });
  }
  // A file cut short inside its last block ends there.
  if (C.LastBandLines >= 0) return S;
  return S + (C.CLF2 ? "<CLF2END>\r\n" : "<CLF1END>\r\n");
}

// Outputs and the recorded messages outlive a call of Convert. Messages pile up over several
// conversions in one test, which is why the tests look at the last one.
class ClfImport : public ::testing::Test {
 protected:
  // Converts the text; the table read back when one was written.
  bool Convert(const TClfSpec& C, TBalloonTable& T, const std::string& Name = "Box.tab") {
    const std::string In = Dir / Name;
    testing::WriteTextFile(In, ClfText(C));
    Outputs = ConvertClfTextFiles({In});
    // Without an output T keeps what an earlier conversion left in it, so a test must check the
    // result before it looks at T.
    if (Outputs.empty()) return false;
    std::string Error;
    EXPECT_TRUE(ReadBalloonTable(Outputs[0], T, Error)) << Error;
    return true;
  }
  testing::TTempFolder Dir{"telvo-clf"};
  TMessageRecorder::Scope Messages;
  std::vector<std::string> Outputs;
};

// The meridian a FULL line fills, of the four it reaches: line a fills a, -a, m/2 + a, m/2 - a.
int FullLine(int K, int M) {
  // Half a turn is taken off first, then the second quarter is mirrored. With M = 72, meridian 40
  // becomes 4 and stays 4, while meridian 30 becomes 36 - 30 = 6.
  K %= M / 2;
  return K <= M / 4 ? K : M / 2 - K;
}

TEST_F(ClfImport, Clf2FullFillsEveryMeridianAndThePointSourceReadsIt) {
  TBalloonTable T;
  TClfSpec C;
  C.Phase = true;
  ASSERT_TRUE(Convert(C, T));
  EXPECT_EQ(Outputs[0], Dir / "Box.SoCF2Tab");
  EXPECT_EQ(T.TypeCode, CF2TypeCode);
  EXPECT_EQ(T.Version, 2);
  EXPECT_EQ(T.FirstBand, 15);
  // Thirty third-octave bands of 72 meridians with 37 points each; 800, 1000 and 1250 Hz are bands
  // 15 to 17.
  ASSERT_EQ(T.Levels.size(), 30u * 72 * 37);
  EXPECT_EQ(T.LastBand, 17);
  for (int Band : {15, 16, 17})
    for (int K = 0; K < 72; ++K)
      for (int P : {0, 17, 36})
        ASSERT_FLOAT_EQ(T.Level(Band, K, P), static_cast<float>(LineLevel(FullLine(K, 72), P)))
            << Band << " " << K << " " << P;
  // Bands the file does not give hold the marker -10000 instead of a level.
  for (int Band : {0, 14, 18, 29}) EXPECT_EQ(T.Level(Band, 5, 3), -10000.0f);

  TCF2PhaseData Phase;
  bool HasPhase = false;
  std::string Error;
  ASSERT_TRUE(ReadBalloonTableWithPhase(Outputs[0], T, Phase, HasPhase, Error)) << Error;
  ASSERT_TRUE(HasPhase);
  // The phase block is flat, ordered by band, meridian and point: band 16, meridian 40, point 3 is
  // entry (16 * 72 + 40) * 37 + 3 = 44107.
  EXPECT_FLOAT_EQ(Phase.Phase[(16 * 72 + 40) * 37 + 3], 0.5f);
  EXPECT_EQ(Phase.Phase[(3 * 72 + 40) * 37 + 3], -10000.0f);

  // The point source reads the table on its own 5-degree grid, forward axis at point 0.
  const TFreqArr NoEq{};
  TPointSourceSpectrum S(Outputs[0], 0, NoEq, 0, 0, 0, dsLogAbs);
  ASSERT_EQ(S.SourceAzSteps, 36) << ::testing::PrintToString(Messages->Texts());
  ASSERT_EQ(S.DirDataArray.size(), 73u);
  // The spectrum's azimuths run from -180 to 180 degrees, so meridian 0 is entry 36, meridian 50
  // is entry 14, and the points are counted backwards. The three bands carry equal levels, so
  // entry 5, the 1000 Hz octave, is expected to show that same level.
  for (int K : {0, 10, 30, 50})
    for (int P : {0, 10, 36})
      EXPECT_NEAR(S.DirDataArray[static_cast<size_t>(K <= 36 ? 36 + K : K - 36)][static_cast<size_t>(36 - P)][5],
                  LineLevel(FullLine(K, 72), P), 1e-3);
  EXPECT_EQ(Messages->Texts().back(),
            "The following output files were created:\n\r\n\r" + Outputs[0] + "\n\r");
}

TEST_F(ClfImport, RotationReversalAndPolarCompletion) {
  TBalloonTable T;
  TClfSpec Rotated;
  Rotated.ArcOrder = "<BALLOON-ARC-ORDER>\t<DEFAULT>\t<ROTATE>\t90";
  Rotated.Symmetry = "NONE";
  Rotated.Lines = 72;
  ASSERT_TRUE(Convert(Rotated, T));
  for (int K : {0, 5, 60})
    EXPECT_FLOAT_EQ(T.Level(16, (K + 18) % 72, 4), static_cast<float>(LineLevel(K, 4))) << K;

  // FULL has 19 lines, so the reversal swaps the ends: meridian 0 gets -18.02 and meridian 18 gets
  // -0.02.
  TClfSpec Reversed;
  Reversed.ArcOrder = "<BALLOON-ARC-ORDER>\t<REVERSED>";
  ASSERT_TRUE(Convert(Reversed, T));
  // Line a now stands for 18 - a.
  EXPECT_FLOAT_EQ(T.Level(16, 0, 2), static_cast<float>(LineLevel(18, 2)));
  EXPECT_FLOAT_EQ(T.Level(16, 18, 2), static_cast<float>(LineLevel(0, 2)));

  TClfSpec Polar;
  Polar.Symmetry = "POLAR";
  // The four lines stand for 0, 90, 180 and 270 degrees, hence meridians 0, 18, 36 and 54; the
  // others have to be computed.
  Polar.Lines = 4;
  ASSERT_TRUE(Convert(Polar, T));
  for (int Line = 0; Line < 4; ++Line)
    EXPECT_FLOAT_EQ(T.Level(16, Line * 18, 7), static_cast<float>(LineLevel(Line, 7)));
  // Meridian 6 (30 degrees) lies on the ellipse through meridians 0 and 18.
  const double J = LineLevel(0, 7) + 1000, L = LineLevel(1, 7) + 1000, Rad = 3.14159265358979 / 6;
  // The levels are raised by 1000 to serve as positive half-axes, here 999.93 and 998.93. At 30
  // degrees the radius is about 999.68, a level near -0.32. At 0 and 90 degrees the formula gives
  // back J and L themselves.
  EXPECT_NEAR(T.Level(16, 6, 7),
              J * L / std::sqrt(std::pow(J * std::sin(Rad), 2) + std::pow(L * std::cos(Rad), 2)) - 1000,
              1e-3);
  // Completion must leave absent bands alone. Put through the ellipse, two markers of -10000 would
  // become half-axes of -9000 and come out as a level of 8000.
  EXPECT_EQ(T.Level(10, 6, 7), -10000.0f);
}

TEST_F(ClfImport, Clf1FullNoneAndTheSignOfTheLevels) {
  TBalloonTable T;
  TClfSpec Full;
  Full.CLF2 = false;
  // CLF1 lines are 10 degrees apart, so 0 to 90 degrees takes 10 of them and the table has 36
  // meridians.
  Full.Lines = 10;
  Full.Bands = {1000};
  ASSERT_TRUE(Convert(Full, T));
  EXPECT_EQ(Outputs[0], Dir / "Box.SoCF1Tab");
  for (int A = 1; A < 9; ++A)
    for (int K : {A, 36 - A, 18 + A, 18 - A}) EXPECT_FLOAT_EQ(T.Level(5, K, 3), static_cast<float>(LineLevel(A, 3)));

  // Without the sign word the levels are taken as with <ACTUAL>; <REVERSED> turns them over.
  for (const auto& [Ref, Sign] : {std::pair{std::string(), 1.0f},
                                  std::pair{std::string("<BALLOON-REF>\t<RELATIVE>"), 1.0f},
                                  std::pair{std::string("<BALLOON-REF>\t<RELATIVE>\t0\t<REVERSED>"), -1.0f}}) {
    Full.Ref = Ref;
    ASSERT_TRUE(Convert(Full, T));
    EXPECT_FLOAT_EQ(T.Level(5, 4, 3), Sign * static_cast<float>(LineLevel(4, 3))) << Ref;
  }

  TClfSpec None;
  None.CLF2 = false;
  None.Symmetry = "NONE";
  None.Lines = 36;
  None.Bands = {500, 1000};
  // The 500 Hz band is complete and the 1000 Hz band stops one line short, with no end keyword
  // after it.
  None.LastBandLines = 35;
  EXPECT_FALSE(Convert(None, T, "None.tab"));
  EXPECT_EQ(Messages->Messages.back().Msg,
            "When BALLOON-SYMMETRY = <none>, there should be 36 lines of directivity data for "
            "each band, this is not the case for the 1000");
  EXPECT_EQ(Messages->Messages.back().DlgType, TMsgDlgType::mtError);
  EXPECT_FALSE(std::filesystem::exists(Dir / "None.SoCF1Tab"));
}

TEST_F(ClfImport, FaultsLeaveNoOutput) {
  TBalloonTable T;
  TClfSpec Phase;
  Phase.Phase = true;
  // Just beyond 2 pi, which is about 6.28.
  Phase.PhaseValue = 7;
  EXPECT_FALSE(Convert(Phase, T));
  EXPECT_FALSE(std::filesystem::exists(Dir / "Box.SoCF2Tab"));
  // A table converted earlier from the same name is kept.
  testing::WriteBinaryFile(Dir / "Box.SoCF2Tab", {1, 2, 3});
  EXPECT_FALSE(Convert(Phase, T));
  EXPECT_EQ(testing::ReadBinaryFile(Dir / "Box.SoCF2Tab"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Messages->Texts().back(),
            "values out of [-2pi,2pi] have been detected in <PHASE> Block in " + (Dir / "Box.SoCF2Tab") +
                "\r\n Entries In those blocks should be entered in radians not in degrees \n\r no output created!");

  TClfSpec Clf1Phase;
  Clf1Phase.CLF2 = false;
  Clf1Phase.Lines = 10;
  // Only the keyword is added, with no phase block, so the announcement alone must be enough for
  // the refusal.
  Clf1Phase.Extra = "<PHASEDATA>\t<YES>\r\n";
  EXPECT_FALSE(Convert(Clf1Phase, T));
  EXPECT_EQ(Messages->Texts().back(), "<PHASE> blocks are only for CLF2");

  TClfSpec Short;
  Short.Lines = 19;
  std::string Text = ClfText(Short);
  // The band line is 13 characters long with its line end, so the two-value line becomes the first
  // data line of the 1000 Hz block.
  Text.replace(Text.find("<BAND>\t1000\r\n") + 13, 0, "1\t2\r\n");
  testing::WriteTextFile(Dir / "Short.tab", Text);
  EXPECT_TRUE(ConvertClfTextFiles({Dir / "Short.tab"}).empty());
  EXPECT_EQ(Messages->Texts().back(),
            "In CLF2 files, <BAND> blocks each line must contain 37 data entries separated by tab spacing.");
}

TEST_F(ClfImport, FilesShareNothing) {
  TClfSpec First;
  // This second TYPE line follows the passive one of ClfText and has to win. The sensitivities go
  // to the bands in order, so 91 belongs to band 16.
  First.Extra = "<TYPE>\t<ACTIVE>\r\n<SENSITIVITY>\t90\t91\t92\r\n";
  TClfSpec Second;
  testing::WriteTextFile(Dir / "A.tab", ClfText(First));
  testing::WriteTextFile(Dir / "B.tab", ClfText(Second));
  // The missing file in the middle must neither stop the run nor leave an empty entry, so Out[1]
  // is the table of B.
  const auto Out = ConvertClfTextFiles({Dir / "A.tab", Dir / "Missing.tab", Dir / "B.tab"});
  ASSERT_EQ(Out.size(), 2u);
  TBalloonTable A, B;
  std::string Error;
  ASSERT_TRUE(ReadBalloonTable(Out[0], A, Error));
  ASSERT_TRUE(ReadBalloonTable(Out[1], B, Error));
  EXPECT_EQ(A.InfoType, 1);
  EXPECT_FLOAT_EQ(A.Sensitivity[16], 91);
  EXPECT_EQ(B.InfoType, 0);
  EXPECT_FLOAT_EQ(B.Sensitivity[16], 0);
}

// A level, sensitivity or other number that is not a finite Single refuses the file at import,
// with the word and its line named; nothing is written, a table made earlier stays.
TEST_F(ClfImport, NumbersThatAreNotFiniteAreRefused) {
  testing::WriteBinaryFile(Dir / "Box.SoCF2Tab", {1, 2, 3});
  struct {
    const char* Word;
    bool InData;  // in a level line; else in the sensitivities
  } const Cases[] = {{"nan", true}, {"inf", true}, {"-Infinity", true}, {"1e39", true}, {"NAN", false}, {"inf", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Word);
    TClfSpec Spec;
    // In the level cases the sensitivities stay sound, so each file has exactly one bad number.
    Spec.Extra = std::string("<SENSITIVITY>\t90\t") + (C.InData ? "91" : C.Word) + "\t92\r\n";
    std::string Text = ClfText(Spec);
    size_t Line = 0;
    if (C.InData) {
      // The third value of the second line of the 1000 Hz block.
      const size_t Block = Text.find("<BAND>\t1000\r\n");
      // The inner search ends the band line, the outer one the first data line.
      const size_t Second = Text.find("\r\n", Text.find("\r\n", Block) + 2) + 2;
      size_t At = Second;
      for (int k = 0; k < 2; ++k) At = Text.find('\t', At) + 1;
      Text.replace(At, Text.find('\t', At) - At, C.Word);
      // Lines count from 1, so the line ends before the position are one too few. Here the result
      // is 33; the sensitivity line is 10.
      Line = static_cast<size_t>(std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(Second), '\n')) + 1;
    } else {
      const size_t At = Text.find("<SENSITIVITY>");
      Line = static_cast<size_t>(std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(At), '\n')) + 1;
    }
    testing::WriteTextFile(Dir / "Box.tab", Text);
    // The recorder keeps messages from earlier cases, which would spoil the count of one below.
    Messages->Messages.clear();
    EXPECT_TRUE(ConvertClfTextFiles({Dir / "Box.tab"}).empty());
    ASSERT_EQ(Messages->Messages.size(), 1u) << "no list of created files";
    EXPECT_EQ(Messages->Messages[0].DlgType, TMsgDlgType::mtError);
    // Keyword lines are read in capitals.
    const std::string Quoted = C.InData ? std::string(C.Word) : AsciiUpperCase(C.Word);
    // The same word "inf" is thus quoted as "inf" from a level line and as "INF" from the
    // sensitivities.
    EXPECT_EQ(Messages->Messages[0].Msg, "The value \"" + Quoted + "\" in line " +
                                             std::to_string(Line) + " of " + (Dir / "Box.tab") +
                                             " is not a finite number: no output created.");
    EXPECT_EQ(testing::ReadBinaryFile(Dir / "Box.SoCF2Tab"), (std::vector<uint8_t>{1, 2, 3}));
  }
}

}  // namespace
}  // namespace telvo
