// The material overview, the area still needed and the text file of the quick estimate.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "calc/estimate/QuickEstReport.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

TEST(QuickEstReport, OnlyMaterialsOnReachedWallsContribute) {
  std::vector<TReportMaterial> M(3);
  M[0] = {"Concrete", {}};
  M[1] = {"Glass\twool", {}};
  M[2] = {"Never hit", {}};
  M[0].Alpha.Fill(0.1f);
  M[1].Alpha.Fill(0.5f);
  M[2].Alpha.Fill(0.9f);
  // Each row holds the material number, counted from 1, the area and a third value that reduces
  // the absorption: 0 keeps it whole, 0.5 halves it.
  const std::vector<TReportWall> W = {{1, 10, 0}, {1, 5, 0}, {2, 4, 0.5}, {3, 7, 0}};
  // One pair of counts per wall: a single non-zero count takes the wall's area once, two take it
  // twice (2 * 5 for the second wall), and none leaves its absorption out.
  TLongWallArr Hits = {{0, 3}, {2, 2}, {0, 1}, {0, 0}};
  alignas(double) TFreqArr Air{};
  Air.Fill(2.0);
  for (const TFreqArr* A : std::vector<const TFreqArr*>{nullptr, &Air}) {
    const TMaterialOverview O = BuildMaterialOverview(M, W, Hits, A);
    ASSERT_EQ(O.Rows.size(), 2u);
    EXPECT_NEAR(O.Rows[0].Area[1], 1 * 10 * 0.1 + 2 * 5 * 0.1, 1e-6);
    EXPECT_NEAR(O.Rows[1].Area[1], 4 * 0.5 * 0.5, 1e-6);
    EXPECT_EQ(O.Rows[0].Surface, 15);
    EXPECT_EQ(O.TotalSurface, 26);  // the unreached material's walls still count as surface
    // At 0.1 the first material absorbs with 10 + 2 * 5, giving 2.0; at 0.5 the second absorbs
    // with half of 4, giving 1.0. The mean divides by the full surface, so with air it is 5 / 26.
    const double Total = 2.0 + 1.0 + (A ? 2.0 : 0.0);
    EXPECT_NEAR(O.TotalAbsorption[4], Total, 1e-6);
    EXPECT_NEAR(O.MeanAlpha[4], Total / 26, 1e-6);
    EXPECT_EQ(O.Memo.find("Never hit"), std::string::npos);
    EXPECT_EQ(O.AreaString.rfind("Material\t\t63\t125\t250", 0), 0u) << O.AreaString;
    // The tab inside the name must come out as a space, because tabs separate the columns.
    EXPECT_NE(O.AreaString.find("2\tGlass wool\t1.0\t"), std::string::npos);
    EXPECT_EQ(O.AreaString.find("Air absorption") != std::string::npos, A != nullptr);
    // Building again gives the same totals.
    EXPECT_EQ(BuildMaterialOverview(M, W, Hits, A).TotalAbsorption, O.TotalAbsorption);
  }
}

// The area to add is 55.2 V / (c T) less the absorption already there: 27600 / 343 is 80.47, so
// 60.47 is missing for a target of 1 s and 20.23 for 2 s.
TEST(QuickEstReport, AreaToAddReachesTheTarget) {
  alignas(double) TFreqArr Target{}, Total{};
  Target.Fill(1.0);
  Total.Fill(20.0);
  Target[8] = 2.0;
  alignas(double) const TFreqArr A = AreaToAdd(500, 343, Target, Total);
  EXPECT_NEAR(A[1], 500 * 55.2 / 343 / 1.0 - 20, 1e-9);
  EXPECT_NEAR(A[8], 500 * 55.2 / 343 / 2.0 - 20, 1e-9);
}

TEST(QuickEstReport, TextFileAndItsName) {
  testing::TTempFolder Dir("telvo-qestreport");
  const std::string Base = Dir / "Hall";
  EXPECT_EQ(FirstFreeMaterialsFileName(Base), Base + ".Materials.00001.txt");
  // The temporary stream closes at the end of this statement, so the file exists when the next
  // call looks for a free number.
  std::ofstream(Base + ".Materials.00001.txt") << "x";
  EXPECT_EQ(FirstFreeMaterialsFileName(Base), Base + ".Materials.00002.txt");

  std::vector<TReportMaterial> M = {{"Wood", {}}};
  M[0].Alpha.Fill(0.25f);
  const TMaterialOverview O = BuildMaterialOverview(M, {{1, 8, 0}}, {{1, 0}}, nullptr);
  TQuickEstTextInput In;
  In.SourceText = "1 Point source";
  In.Volume = 123.456;
  In.Result.MeanFreePath = 4.5;
  In.Result.RayNumber = 777;
  In.Result.TSab.Fill(1.5f);
  In.Overview = &O;
  In.Materials = M;
  std::istringstream Text(QuickEstimateText(In));
  std::vector<std::string> L;
  for (std::string Line; std::getline(Text, Line);) L.push_back(Line);
  // Stops the test before the fixed indices below could read outside the vector.
  ASSERT_GT(L.size(), 30u);
  EXPECT_EQ(L[0], "Quick estimate results, source: 1 Point source");
  EXPECT_EQ(L[1], "Room volume:123.46 m³ (estimated from mean free path)");
  EXPECT_EQ(L[2], "Estimated mean free path:4.50 m");
  EXPECT_EQ(L[3], "Rays used in calculation:777");
  EXPECT_EQ(L[6], "Estimated reverberation times");
  EXPECT_EQ(L[8], "T Sabine (classic)");
  EXPECT_EQ(L[9], "1.50000;1.50000;1.50000;1.50000;1.50000;1.50000;1.50000;1.50000;");
  EXPECT_EQ(L[11], "T Sabine (modified)");
  EXPECT_EQ(L.end()[-2], "1;1;Wood;;0.25000;0.25000;0.25000;0.25000;0.25000;0.25000;0.25000;0.25000");
  EXPECT_EQ(L.end()[-1].rfind("2;0;Mean absorption coefficient;;", 0), 0u);
}

}  // namespace
}  // namespace telvo
