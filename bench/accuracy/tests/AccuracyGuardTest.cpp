// The whole calculation on the measured seminar room with few rays, as a guard against gross
// errors: T20 at 500 Hz .. 2 kHz within 20 % of the measured value; the open coupled rooms run
// too. And the reader of the measured data, which refuses a broken file with a message that
// says where.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/accuracy/AccuracyRun.h"
#include "bench/accuracy/MeasuredData.h"
#include "testsupport/TestSupport.h"

namespace telvo::accuracy {
namespace {

TEST(AccuracyGuard, SeminarRoomT20At500HzTo2kHzWithin20PercentOfTheMeasuredValue) {
  TAccuracyOptions Options;
  Options.RaysPerGroup = 1000;
  TAccuracyResult Result;
  std::string Error;
  ASSERT_TRUE(RunAccuracy(bras::DefaultDataFolder() + "/CR2", Options, Result, Error)) << Error;
  ASSERT_EQ(Result.Lines.size(), 4u * 7u);
  int Checked = 0;
  for (const TAccuracyLine& L : Result.Lines) {
    SCOPED_TRACE(FormatAccuracyLine(L));
    EXPECT_EQ(L.Pairs, 10) << "every source-receiver pair counts";
    if (L.Parameter != "T20" || L.BandHz < 500 || L.BandHz > 2000) continue;
    ++Checked;
    EXPECT_NEAR(L.Simulated / L.Measured, 1.0, 0.2);
  }
  EXPECT_EQ(Checked, 3);
}

TEST(AccuracyGuard, TheOpenCoupledRoomsRunLosingFewRays) {
  // CR1 at 4.1 degrees: a door-leaf face is missing and one triangle has no area. The open
  // model loses rays through the hole; they stay far below the room set-up's limit, so the
  // traces are not cancelled.
  TAccuracyOptions Options;
  Options.RaysPerGroup = 100;
  TAccuracyResult Result;
  std::string Error;
  ASSERT_TRUE(RunAccuracy(bras::DefaultDataFolder() + "/CR1_DoorAngle1", Options, Result, Error))
      << Error;
  EXPECT_EQ(Result.DroppedFaces, 1);
  EXPECT_FLOAT_EQ(Result.RayLossAllowed, 10.0f);
  ASSERT_EQ(Result.Traces.size(), 2u);
  for (const TSourceTrace& T : Result.Traces) {
    SCOPED_TRACE(T.Name);
    EXPECT_EQ(T.Rays, 800);
    EXPECT_LT(T.Lost, T.Rays / 20);
  }
  // Four pairs, compared one by one and in the mean.
  EXPECT_EQ(Result.PairLines.size(), 4u * 4u * 7u);
  for (const TAccuracyLine& L : Result.Lines) EXPECT_EQ(L.Pairs, 4) << FormatAccuracyLine(L);
}

TEST(AccuracyGuard, BandScatteringIsTheFilesMeanOfThreeThirdsAndTheRuleInvertedGivesItBack) {
  // The seminar room's ceiling file: 0.066, 0.074, 0.082 at 100-160 Hz; 0.371, 0.418, 0.468 at
  // 3.15-5 kHz. Its materials in the scene's order: ceiling first.
  std::vector<TSFreqArr> Bands;
  std::string Error;
  ASSERT_TRUE(ReadBandScattering(bras::DefaultDataFolder() + "/CR2", Bands, Error)) << Error;
  ASSERT_EQ(Bands.size(), 5u);
  EXPECT_NEAR(Bands[0][2], 0.074, 1e-6);
  EXPECT_NEAR(Bands[0][7], (0.371 + 0.418 + 0.468) / 3, 1e-6);
  // The rule gives 0.00433 at 125 Hz and 0.2056 at 4 kHz for s = 0.05 (between its rows 0.015
  // and 0.06); inverted, those give 0.05 back. A value above the rule's reach gives 1.
  EXPECT_NEAR(MidScatteringForBand(2, 0.002 + 0.003 * 35.0 / 45.0), 0.05, 1e-5);
  EXPECT_NEAR(MidScatteringForBand(7, 0.05 + 0.2 * 35.0 / 45.0), 0.05, 1e-5);
  EXPECT_NEAR(MidScatteringForBand(2, 0.05), 0.8 + 0.1 * 0.01 / 0.06, 1e-5);
  EXPECT_EQ(MidScatteringForBand(1, 1.5), 1.0f);
}

TEST(AccuracyGuard, MeasuredDataReaderRefusesBrokenFilesSayingWhere) {
  testing::TTempFolder Dir{"telvo-accuracy"};
  const std::string File = Dir / "measured.json";
  const struct {
    const char* Text;
    const char* Error;
  } Cases[] = {
      {"{\"bands_hz\": [63],\n \"pairs\": {\"a\": [1, 2", "parse error at line 2, column 22"},
      {R"({"bands_hz": [63]})", "\"bands_hz\" or \"pairs\" missing"},
      {R"({"bands_hz": ["x"], "pairs": {}})", "a band of \"bands_hz\" is no number"},
      {R"({"bands_hz": [63], "pairs": {"LS1 MP1": 1}})", "the pair LS1 MP1 holds no parameters"},
      {R"({"bands_hz": [63], "pairs": {"LS1 MP1": {"t20": ["1"]}}})",
       "t20 of LS1 MP1 holds a value that is no number"},
      {R"({"bands_hz": [63, 125], "pairs": {"LS1 MP1": {"t20": [1.0]}}})",
       "t20 of LS1 MP1 has 1 values for 2 bands"},
  };
  TMeasuredData Data;
  std::string Error;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    testing::WriteTextFile(File, C.Text);
    EXPECT_FALSE(ReadMeasuredData(File, Data, Error));
    EXPECT_EQ(Error.rfind(File + ": ", 0), 0u) << Error;
    EXPECT_NE(Error.find(C.Error), std::string::npos) << Error;
  }

  ASSERT_TRUE(ReadMeasuredData(bras::DefaultDataFolder() + "/CR2/measured.json", Data, Error))
      << Error;
  ASSERT_EQ(Data.BandsHz.size(), 8u);
  const auto& T30 = Data.Pairs.at("LS1 MP1").at("t30");
  EXPECT_TRUE(std::isnan(T30[0])) << "null stays undefined";
  EXPECT_DOUBLE_EQ(Data.Pairs.at("LS1 MP1").at("t20")[3], 2.0687);
}

}  // namespace
}  // namespace telvo::accuracy
