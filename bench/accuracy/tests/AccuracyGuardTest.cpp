// The whole calculation on the measured seminar room with few rays, as a guard against gross
// errors: T20 at 500 Hz .. 2 kHz within 20 % of the measured value; the open coupled rooms run
// too. The survey of a model against the closed forms of two rooms joined by a hole. And the
// reader of the measured data, which refuses a broken file with a message that says where.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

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
  // CR1 at 4.1 degrees: a door-leaf face is missing (the other slab of the leaf lies against
  // it, so it opens nothing) and one triangle has no area. The few rays lost slip through seams
  // all over the model; they stay far below the room set-up's limit, so the traces are not
  // cancelled.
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

// Two rooms of 4 x 4 x 3 m side by side, joined by a hole of 1 x 1 m in the thin wall between
// them; every face absorbs 10 % in every band.
void WriteTwoRoomsWithAHole(const testing::TTempFolder& Dir) {
  std::string Obj = "v 0 0 0\nv 8 0 0\nv 8 4 0\nv 0 4 0\nv 0 0 3\nv 8 0 3\nv 8 4 3\nv 0 4 3\n";
  // The wall at x = 4, in four parts around the hole (y 1.5 .. 2.5, z 1 .. 2).
  for (const auto& [y0, y1, z0, z1] : std::vector<std::array<double, 4>>{
           {0, 1.5, 0, 3}, {2.5, 4, 0, 3}, {1.5, 2.5, 0, 1}, {1.5, 2.5, 2, 3}})
    Obj +=
        fmt::format("v 4 {} {}\nv 4 {} {}\nv 4 {} {}\nv 4 {} {}\n", y0, z0, y1, z0, y1, z1, y0, z1);
  Obj += "usemtl wall\nf 1 2 3 4\nf 5 6 7 8\nf 1 4 8 5\nf 2 3 7 6\nf 1 2 6 5\nf 4 3 7 8\n";
  for (int k = 0; k < 4; ++k)
    Obj += fmt::format("f {} {} {} {}\n", 9 + 4 * k, 10 + 4 * k, 11 + 4 * k, 12 + 4 * k);
  testing::WriteTextFile(Dir / "rooms.obj", Obj);
  const char* Centres =
      "20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, "
      "1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000\n";
  std::string Alpha, Scatter;
  for (int k = 0; k < 31; ++k) {
    Alpha += k ? ", 0.1" : "0.1";
    Scatter += k ? ", 0.5" : "0.5";
  }
  std::filesystem::create_directories(Dir / "materials/fitted");
  testing::WriteTextFile(Dir / "materials/fitted/wall.csv",
                         Centres + Alpha + "\n" + Scatter + "\n");
  testing::WriteTextFile(Dir / "scene.yaml",
                         "name: two rooms\ngeometry: {file: rooms.obj}\n"
                         "materials: {wall: {file: materials/fitted/wall.csv}}\n"
                         "sources:\n  - {name: S, position: [1.3, 1.7, 1.2]}\n"
                         "listeners:\n  - {name: R, position: [6.1, 2.6, 1.5]}\n");
  testing::WriteTextFile(Dir / "README.md", "Two rooms made by the test.\n");
}

TEST(AccuracyGuard, TheSurveyFindsTheHoleBetweenTwoRoomsAndTheirDiffuseDecay) {
  testing::TTempFolder Dir{"telvo-survey"};
  WriteTwoRoomsWithAHole(Dir);
  TRaySurveyOptions Options;
  Options.Rays = 4000;
  Options.PathLength = 400;
  Options.Step = 100;
  Options.Axis = 0;
  Options.Plane = 4;
  Options.Band = 2;  // 125 Hz: the air takes next to nothing
  std::vector<TSourceSurvey> Result;
  std::string Error;
  ASSERT_TRUE(SurveyRays(Dir.Path(), Options, Result, Error)) << Error;
  ASSERT_EQ(Result.size(), 1u);
  const TSourceSurvey& S = Result[0];
  // The model is closed; a ray now and then slips through a seam where walls meet.
  EXPECT_LE(S.Lost, S.Rays / 1000);
  // Two equal rooms of volume V exchange through the hole of area A: the share beyond is
  // (1 - exp(-A L / (2 V))) / 2 after L metres, so A = -2 V ln(1 - 2 share) / L.
  const double V = 48;
  for (std::size_t k : {0u, 1u}) {
    const double Share = static_cast<double>(S.Beyond[k]) / static_cast<double>(S.Remaining[k]);
    const double L = static_cast<double>(k + 1) * Options.Step;
    EXPECT_NEAR(-2 * V * std::log(1 - 2 * Share) / L, 1.0, 0.15) << L;
  }
  // Uniform absorption in a diffuse field: 10 log10(1 / 0.9) dB at each of S / 4V hits per
  // metre (the wall between counts on both sides). The energy on the source's side would mix in
  // the exchange, so the whole model counts here.
  Options.Axis = -1;
  ASSERT_TRUE(SurveyRays(Dir.Path(), Options, Result, Error)) << Error;
  const std::vector<double>& E = Result[0].Energy;
  const double Area = 2 * (8.0 * 4 + 8.0 * 3 + 4.0 * 3) + 2 * 11.0;
  const double Expected = 10 * std::log10(1 / 0.9) * Area / (4 * 2 * V);  // dB per metre
  EXPECT_NEAR(10 * std::log10(E[0] / E[3]) / 300 / Expected, 1.0, 0.05);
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
