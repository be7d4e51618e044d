// The whole calculation on the measured seminar room with few rays, as a guard against gross
// errors: T20 at 500 Hz .. 2 kHz within 20 % of the measured value. And the reader of the
// measured data, which refuses a broken file with a message that says where.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bench/accuracy/AccuracyRun.h"
#include "bench/accuracy/MeasuredData.h"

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

TEST(AccuracyGuard, MeasuredDataReaderRefusesBrokenFilesSayingWhere) {
  const struct {
    const char* Text;
    const char* Error;
  } Cases[] = {
      {R"({"a": [1, 2)", "',' or ']' missing at offset 11"},
      {R"({"a": 1.2.3})", "not a number at offset 6"},
      {R"({"a": "x})", "an unterminated string at offset 9"},
      {R"({"a": nul})", "unknown word at offset 6"},
      {R"({} x)", "unexpected text at offset 3"},
  };
  for (const auto& C : Cases) {
    TJsonValue Root;
    std::string Error;
    EXPECT_FALSE(ParseJson(C.Text, Root, Error)) << C.Text;
    EXPECT_EQ(Error, C.Error) << C.Text;
  }
  TJsonValue Deep;
  std::string Error;
  EXPECT_FALSE(ParseJson(std::string(100, '[') + std::string(100, ']'), Deep, Error));
  EXPECT_EQ(Error.rfind("nesting too deep", 0), 0u) << Error;

  TMeasuredData Data;
  ASSERT_TRUE(ReadMeasuredData(bras::DefaultDataFolder() + "/CR2/measured.json", Data, Error))
      << Error;
  ASSERT_EQ(Data.BandsHz.size(), 8u);
  const auto& T30 = Data.Pairs.at("LS1 MP1").at("t30");
  EXPECT_TRUE(std::isnan(T30[0])) << "null stays undefined";
  EXPECT_DOUBLE_EQ(Data.Pairs.at("LS1 MP1").at("t20")[3], 2.0687);
}

}  // namespace
}  // namespace telvo::accuracy
