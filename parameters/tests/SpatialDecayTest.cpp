/*
 * Checks CalculateDL2 on receivers whose levels mostly follow an exact line, so slopes, line
 * values and distances can be worked out by hand. Tests place receivers with Add, may then alter
 * single records, and call Calculate, which passes them on with Sources and fills Curves. The
 * cases cover a missing band, the speech range from 2 to 16 m, STI that does not fall, and inputs
 * for which no result is available.
 */
#include "parameters/SpatialDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "parameters/ViewParameterSet.h"
#include "parameters/tests/LevelViewFixture.h"

namespace telvo {
namespace {

// A level falling by 6 dB per distance doubling gives 6 x 0.3 / log10 2 with the rounded factor.
const double SixPerDoubling = 6 * 0.3 / std::log10(2.0);
alignas(double) const TFreqArr AWeights = [] {
  alignas(double) TFreqArr A;
  const double V[8] = {-26.2, -16.1, -8.6, -3.2, 0, 1.2, 1.0, -1.1};
  for (int B = 1; B <= 8; ++B) A[B] = V[B - 1];
  return A;
}();

double Log2(double R) { return std::log10(R) / std::log10(2.0); }

// The cross parameter is STI(Male); receivers lie on lines from the source at the origin with
// levels 90 - 6 log2 r in every band.
class SpatialDecayTest : public LevelViewFixture {
 protected:
  void SetUp() override {
    MakeView("STI_Male");
    for (int B = 1; B <= 8; ++B)
      Sources.OmniPower[B] = Sources.SpeechPower[B] = Sources.JobPower[B] = 90;
    Sources.OmniPointSource = true;
    Sources.AWeighting = AWeights;
    Sources.DistanceText = [](double R) {
      return std::to_string(static_cast<int>(R * 100)) + " cm";
    };
  }

  // A receiver at Position with the falling level (or Level in every band) and the STI given.
  void Add(const TPt3D& Position, float Sti, double Level = std::nan("")) {
    TParserResults R;
    View->AllocAndInitRecord(R, -INFINITY);
    R.FreqParameterResult.resize(2);  // the level row also when SPL is hidden
    const double Dist =
        std::sqrt(Position.x * Position.x + Position.y * Position.y + Position.z * Position.z);
    // NaN as Level selects the falling line, for example 90 - 6 * 2 = 78 dB at 4 m; another value
    // is used for all bands. The position must not be the origin, where the logarithm has no
    // finite value.
    for (int B = 1; B <= 8; ++B)
      R.FreqParameterResult[1][B] =
          static_cast<float>(std::isnan(Level) ? 90 - 6 * Log2(Dist) : Level);
    R.CrossParameterResult[0] = Sti;
    Records.push_back(R);
    Positions.push_back(Position);
  }

  // The receivers point into Records, and a later push_back could move that storage, so the list
  // is built here, after the Add calls. Numbers start at 1, which makes the third record R3.
  bool Calculate() {
    std::vector<TDL2Receiver> Receivers;
    for (size_t K = 0; K < Records.size(); ++K)
      Receivers.push_back({Positions[K], static_cast<int32_t>(K + 1), &Records[K]});
    return CalculateDL2(Curves, *View, Receivers, Sources);
  }

  TDL2Sources Sources;
  std::vector<TParserResults> Records;
  std::vector<TPt3D> Positions;
  TDL2_STI_Curves Curves;
};

TEST_F(SpatialDecayTest, LevelFallingSixDbPerDoublingGivesItsDecayInEveryBandAndSum) {
  for (double R : {1.0, 2.0, 4.0, 8.0}) Add({0, R, 0}, -INFINITY);
  // The other three points lie on the same line, so neither the slope nor the line's value at 4 m
  // changes.
  Records[2].FreqParameterResult[1][4] = -INFINITY;  // a band without a value at 4 m
  ASSERT_TRUE(Calculate());
  EXPECT_FALSE(Curves.STIExists);
  EXPECT_FLOAT_EQ(Curves.DL2RMin, 1);
  EXPECT_FLOAT_EQ(Curves.DL2RMax, 8);
  for (int B = 1; B <= 8; ++B) {
    EXPECT_NEAR(Curves.DL2[B], SixPerDoubling, 1e-4) << B;
    EXPECT_NEAR(Curves.DL2Correlation[B], 1, 1e-6) << B;
  }
  EXPECT_NEAR(Curves.DL2A, SixPerDoubling, 1e-4);
  EXPECT_NEAR(Curves.DL2Lin, SixPerDoubling, 1e-4);
  EXPECT_NEAR(Curves.DL2ACorrelation, 1, 1e-6);
  EXPECT_NEAR(Curves.DL2LinCorrelation, 1, 1e-6);
  const DL2Entry& At4 = Curves.DL2Array[2];
  EXPECT_EQ(At4.ReceiverDescription, "R3 at 400 cm");
  EXPECT_EQ(At4.SPLCurve[4], -INFINITY);
  EXPECT_EQ(At4.SPL_ACurve, -INFINITY);  // left out of the sums, its line still has a value here
  EXPECT_NEAR(At4.DL2Curve[4], -12, 1e-4);
  // Levels are relative to the source power, 78 - 90 = -12 dB in each band. The unweighted sum
  // adds 10 log10 6 = 7.78 dB, as for six equal bands, giving -4.22 dB.
  EXPECT_NEAR(At4.DL2_LinCurve, 10 * std::log10(6.0) - 12, 1e-4);
  const DL2Entry& At8 = Curves.DL2Array[3];
  EXPECT_NEAR(At8.SPLCurve[1], -18, 1e-4);
  EXPECT_NEAR(At8.SPL_LinCurve, 10 * std::log10(6.0) - 18, 1e-4);
  EXPECT_NEAR(At8.SPLFreeFieldCurve[5], -10 * std::log10(4 * M_PI * 64), 1e-4);
  EXPECT_NEAR(At8.SPL_AFreeFieldCurve, -10 * std::log10(4 * M_PI * 64), 1e-4);
}

TEST_F(SpatialDecayTest, SpeechQuantitiesFollowTheLinesOfLevelAndSti) {
  Sources.SpeechPointSource = true;
  const auto Sti = [](double R) { return static_cast<float>(0.8 - 0.05 * R); };
  Add({1, 0, 0}, -INFINITY);  // nearest, without STI
  for (double R : {1.0, 2.0, 4.0, 16.0}) Add({0, 0, R}, Sti(R));
  Add({16.01, 0, 0}, Sti(16.01), 20);  // beyond 16 m: its odd level stays out of the speech line
  ASSERT_TRUE(Calculate());
  ASSERT_TRUE(Curves.STIExists);
  long double E = 0;
  // Band 1 is left out. The weighted bands add 6.985 dB to 90, so LA1 is about 97 dB and the level
  // at 4 m about 85 dB.
  for (int B = 2; B <= 8; ++B) E += std::pow(10.0L, (90 + AWeights[B]) / 10);
  const double LA1 = 10 * std::log10(static_cast<double>(E));  // speech level at 1 m
  EXPECT_NEAR(Curves.DL2A8kHz, SixPerDoubling, 1e-3);
  EXPECT_NEAR(Curves.LpA8kHz_S4m, LA1 - 12, 1e-3);
  // The distance where the speech line reaches 45 dB: (96.985 - 45) / 6 = 8.66 doublings from 1 m,
  // about 406 m.
  EXPECT_NEAR(Curves.ComfortDistance, std::pow(2.0, (LA1 - 45) / 6), 1e-2);
  // STI = 0.8 - 0.05 r falls to 0.5 at 6 m and to 0.2 at 12 m.
  EXPECT_NEAR(Curves.DistractionDistance, 6, 1e-3);
  EXPECT_NEAR(Curves.PrivacyDistance, 12, 1e-3);
  // The first receiver is just as near but has no STI, so the second one supplies 0.75.
  EXPECT_FLOAT_EQ(Curves.STI_Nearest, Sti(1));
  EXPECT_EQ(Curves.DL2Array[1].SPL_A8KhzCurve, -INFINITY);         // 1 m is below 2 m
  EXPECT_NEAR(Curves.DL2Array[2].SPL_A8KhzCurve, LA1 - 6, 1e-3);   // exactly 2 m counts
  EXPECT_NEAR(Curves.DL2Array[4].SPL_A8KhzCurve, LA1 - 24, 1e-3);  // exactly 16 m counts
  EXPECT_EQ(Curves.DL2Array[5].SPL_A8KhzCurve, -INFINITY);
  EXPECT_NEAR(Curves.DL2Array[5].DL2_A8KhzCurve, LA1 - 6 * Log2(16.01), 1e-3);
  EXPECT_NEAR(Curves.DL2Array[3].STIregressionCurve, Sti(4), 1e-5);
}

// Two receivers tie at 1 m and the one added first supplies STI_Nearest. The fitted STI rises by
// 0.03 a metre, so it does not come down to a threshold at any distance from the source.
TEST_F(SpatialDecayTest, StiThatNeverFallsGivesNoDistancesAndTheFirstNearestWins) {
  Sources.SpeechPointSource = true;
  Add({0, 1, 0}, 0.91f);
  Add({1, 0, 0}, 0.95f);
  Add({0, 2, 0}, 0.96f);
  ASSERT_TRUE(Calculate());
  EXPECT_FLOAT_EQ(Curves.STI_Nearest, 0.91f);
  EXPECT_EQ(Curves.PrivacyDistance, -INFINITY);
  EXPECT_EQ(Curves.DistractionDistance, -INFINITY);
}

TEST_F(SpatialDecayTest, UnavailableCases) {
  struct TCase {
    const char* Name;
    double FirstDistance;
    bool Omni, Measured, WithSpl;
    bool Result;
    size_t Entries;
  };
  // A receiver at 0.05 m leaves no entries, while 0.1 m is accepted. The other failing cases still
  // have three entries, so a false result does not mean an empty list.
  const TCase Cases[] = {
      {"receiver at 0.05 m", 0.05, true, false, true, false, 0},
      {"receiver at 0.1 m", 0.1, true, false, true, true, 3},
      {"no Omni source", 1, false, false, true, false, 3},
      {"no Omni source, measured in focus", 1, false, true, true, true, 3},
      {"SPL not visible", 1, true, false, false, false, 3},
  };
  for (const TCase& C : Cases) {
    Records.clear();
    Positions.clear();
    // The flag must be set before the view is rebuilt from Defs, and the view must exist before
    // Add uses it to set up records.
    Defs->RoomAcouParameterArray[1].VisualPar.Visible = C.WithSpl;
    View = std::make_unique<TViewParameterSet>(*Defs);
    Sources.OmniPointSource = C.Omni;
    Sources.MeasuredInFocus = C.Measured;
    for (double R : {C.FirstDistance, 5.0, 10.0}) Add({R, 0, 0}, -INFINITY);
    EXPECT_EQ(Calculate(), C.Result) << C.Name;
    // Curves is reused from case to case, so a count of 3 also means that earlier entries were
    // dropped.
    EXPECT_EQ(Curves.DL2Array.size(), C.Entries) << C.Name;
  }
}

}  // namespace
}  // namespace telvo
