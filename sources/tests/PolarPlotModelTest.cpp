// The plot editor's cuts without the window: fixed points and the lines between, the mirror and
// flip commands, the balloon built from the cuts, files read back and the two calibrations.

#include <gtest/gtest.h>

#include <cmath>

#include "sources/DirectivityConversions.h"
#include "sources/PolarPlotModel.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

TEST(PolarPlotModel, FixedPointsAndTheLinesBetween) {
  TPolarPlotModel M;
  // Only the elevation front and back fixed: a straight line there and back.
  M.SetElevationValue(18, 2, -18);
  for (int K = 0; K < 36; ++K) EXPECT_DOUBLE_EQ(M.Elevation(K, 2), -(K <= 18 ? K : 36 - K)) << K;

  // One typed azimuth value makes a circle, in both cuts, in that band only.
  M.SetAzimuthValue(7, 5, 85);
  for (int K = 0; K < 36; ++K) {
    EXPECT_EQ(M.Azimuth(K, 5), 85);
    EXPECT_EQ(M.Elevation(K, 5), 85);
    EXPECT_EQ(M.Azimuth(K, 4), 0);
  }
  EXPECT_TRUE(M.AzimuthFixed(7, 5));
  EXPECT_FALSE(M.AzimuthFixed(8, 5));

  // A second value: two straight ramps round the circle.
  M.SetAzimuthValue(17, 5, 75);
  EXPECT_DOUBLE_EQ(M.Azimuth(12, 5), 80);
  // From 17 on round to 7 + 36 in 26 steps.
  EXPECT_DOUBLE_EQ(M.Azimuth(30, 5), 75 + 10.0 * 13 / 26);
  EXPECT_DOUBLE_EQ(M.Azimuth(0, 5), 75 + 10.0 * 19 / 26);
  // Typing at 180 degrees in the elevation grid moves the azimuth cut's back too.
  M.SetElevationValue(18, 5, 60);
  EXPECT_EQ(M.Azimuth(18, 5), 60);
  EXPECT_TRUE(M.AzimuthFixed(18, 5));
}

TEST(PolarPlotModel, MirrorsAndFlips) {
  TPolarPlotModel M;
  for (int K = 0; K < 36; ++K) M.SetAzimuthValue(K, 1, 100 - K);
  for (int K = 1; K < 36; ++K) M.SetElevationValue(K, 1, 200 - K);
  TPolarPlotModel F = M;
  F.FlipFrontBack();
  EXPECT_EQ(F.Azimuth(9, 1), M.Azimuth(9, 1));
  EXPECT_EQ(F.Azimuth(27, 1), M.Azimuth(27, 1));
  EXPECT_EQ(F.Azimuth(0, 1), M.Azimuth(18, 1));
  EXPECT_EQ(F.Elevation(20, 1), M.Elevation(34, 1));
  F = M;
  F.FlipLeftRight();
  EXPECT_EQ(F.Azimuth(0, 1), M.Azimuth(0, 1));
  EXPECT_EQ(F.Azimuth(18, 1), M.Azimuth(18, 1));
  EXPECT_EQ(F.Azimuth(5, 1), M.Azimuth(31, 1));
  F = M;
  F.LeftToRight();
  for (int K = 1; K <= 18; ++K) EXPECT_EQ(F.Azimuth(36 - K, 1), M.Azimuth(K, 1));
  F = M;
  F.BackToFront();
  EXPECT_EQ(F.Azimuth(0, 1), M.Azimuth(18, 1));
  EXPECT_EQ(F.Azimuth(18, 1), M.Azimuth(18, 1));
  F = M;
  F.TopToLeft();
  for (int K = 1; K <= 18; ++K) EXPECT_EQ(F.Azimuth(K, 1), M.Elevation(K, 1));

  // Revolving: the same 19 values on every grid azimuth of the balloon.
  TPolarPlotModel R;
  R.SetAzimuthValue(0, 3, 90);
  R.SetAzimuthValue(9, 3, 84);
  R.SetAzimuthValue(18, 3, 70);
  R.RevolveLeft();
  const TDirectionalSourceData D = R.BuildDirectivityData(false, false);
  for (int A = 0; A < 37; ++A)
    for (int E = 0; E < 19; ++E) ASSERT_NEAR(GridLevel(D, A, E, 3), GridLevel(D, 18, E, 3), 1e-3) << A << " " << E;
  EXPECT_NEAR(GridLevel(D, 18, 9, 3), 84, 1e-4);

  TPolarPlotModel C = M;
  C.CopyBand(1, 0);
  for (int B = 1; B <= 8; ++B) EXPECT_EQ(C.Azimuth(4, B), 96);
}

TEST(PolarPlotModel, FileReadBackAndCalibration) {
  TPolarPlotModel M;
  for (int K = 0; K < 36; ++K) M.SetAzimuthValue(K, 5, 90 - 0.3 * (K <= 18 ? K : 36 - K) + 0.1 * (K % 5));
  for (int K = 1; K < 36; ++K)
    if (K != 18) M.SetElevationValue(K, 5, 88 - 0.25 * (K <= 18 ? K : 36 - K));
  const TDirectionalSourceData D = M.FileRecord(true, true);
  EXPECT_EQ(D.Header.RefDistance, 1);
  EXPECT_NEAR(D.Header.SPLOnAxisAt10m[5], 70, 1e-4);
  EXPECT_NEAR(D.Header.Power[5], CalcBandPowers(D)[5], 1e-6);

  testing::TTempFolder Dir{"telvo-polar"};
  std::string Error;
  ASSERT_TRUE(WriteDirectionalSourceFile(Dir / "p.So8", D, Error));
  TDirectionalSourceData Read{};
  ASSERT_TRUE(ReadDirectionalSourceFile(Dir / "p.So8", Read, Error));
  TPolarPlotModel L;
  L.LoadRecord(Read);
  for (int K = 0; K < 36; ++K) {
    ASSERT_NEAR(L.Azimuth(K, 5), M.Azimuth(K, 5), 1e-4) << K;
    ASSERT_NEAR(L.Elevation(K, 5), M.Elevation(K, 5), 1e-4) << K;
    EXPECT_TRUE(L.AzimuthFixed(K, 5));
  }
  // A record at 2 m shows its levels 6.02 dB higher.
  Read.Header.RefDistance = 2;
  L.LoadRecord(Read);
  EXPECT_NEAR(L.Azimuth(7, 5) - M.Azimuth(7, 5), 6.0206, 1e-3);

  TSFreqArr Values{};
  for (int B = 1; B <= 8; ++B) Values[B] = 80.0f + static_cast<float>(B);
  TPolarPlotModel OnAxis = M;
  OnAxis.CalibrateOnAxis(Values, 10);
  for (int B = 1; B <= 8; ++B) EXPECT_NEAR(OnAxis.Azimuth(0, B), Values[B] + 20, 1e-4);
  EXPECT_NEAR(OnAxis.Elevation(20, 5) - OnAxis.Azimuth(0, 5), M.Elevation(20, 5) - M.Azimuth(0, 5), 1e-4);

  TPolarPlotModel Power = M;
  Power.CalibrateTotalPower(Values, false, false);
  const TSFreqArr P = CalcBandPowers(Power.BuildDirectivityData(false, false));
  for (int B = 1; B <= 8; ++B) EXPECT_NEAR(P[B], Values[B], 1e-3);

  std::array<bool, 9> Bands{};
  Bands[5] = true;
  EXPECT_NEAR(M.LargestLevel(Bands), 90, 1e-9);
  EXPECT_EQ(TPolarPlotModel().LargestLevel({}), -1e20);
}

}  // namespace
}  // namespace telvo
