// What the further pages of the point-response window compute, and the text exports: decay roses
// (index, cumulation, floor, smoothing), the spectrum bands and short spectrum and density
// files, the diffusivity fit, the proposed export names, the energy-curve export with and
// without intensity and from a cut file, and the early-reflection rows.

#include "jobs/PointResponsePages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "jobs/PointResponseExport.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

TEST(DecayRoses, ValuesSitAtTheirIndexAreCumulatedFlooredAndSmoothed) {
  TDecayRoses R;
  // Band 3, slice 2, degree 100: the only energy of the azimuth rose.
  const size_t At = (3 - 1) * 2520 + 2 * 360 + 100;
  EXPECT_EQ(TDecayRoses::Index(3, 2, 100), At);
  R.Azimuth[At] = 1.0f;
  R.Elevation[TDecayRoses::Index(3, 6, 0)] = 1e-6f;  // 60 dB down: raised to the floor
  const TDecayRoseLevels W1 = MakeDecayRoseLevels(R, 3, 1);
  EXPECT_NEAR(W1.TopLevel, 0, 1e-9);
  EXPECT_NEAR(W1.Level(0, 2, 100), 0, 1e-6);
  EXPECT_NEAR(W1.Level(0, 6, 100), 0, 1e-6);       // cumulated into the later slices
  EXPECT_NEAR(W1.Level(0, 1, 100), -45, 1e-6);     // not yet arrived: the floor
  EXPECT_NEAR(W1.Level(1, 6, 0), -45, 1e-6);
  EXPECT_EQ(W1.Titles[0], "5 ms");
  EXPECT_EQ(W1.Titles[5], "2500 ms");
  EXPECT_EQ(W1.Titles[6], " - infinity");
  // A file's own limits: 62.5 ms is titled 62 ms, halves going to the even neighbour.
  TDecayRoses Other = R;
  Other.SliceLimits[1] = 0.0625f;
  EXPECT_EQ(MakeDecayRoseLevels(Other, 3, 1).Titles[1], "62 ms");
  // W = 6 averages a - 3 .. a + 2: degree 100 counts for the degrees 98 .. 103.
  const TDecayRoseLevels W6 = MakeDecayRoseLevels(R, 3, 6);
  const double Floor = std::pow(10.0, -4.5);
  const double In = 10 * std::log10((1 + 5 * Floor) / 6), Out = 10 * std::log10(Floor);
  for (int a = 96; a <= 105; ++a)
    EXPECT_NEAR(W6.Level(0, 2, a), a >= 98 && a <= 103 ? In : Out, 1e-6) << a;
  // Another band holds nothing: everything at the top level of -9990.
  const TDecayRoseLevels Empty = MakeDecayRoseLevels(R, 5, 3);
  EXPECT_EQ(Empty.TopLevel, -9990);
  EXPECT_EQ(Empty.Level(0, 0, 0), -9990);
}

TEST(Spectrum, LinesAreSummedIntoBandsAndAShortFileKeepsWhatItHolds) {
  TMemoryStream F;
  WriteLineSpectrum(F, 20, 1, std::vector<float>(100, 10.0f));
  F.SetPosition(0);
  const TLineSpectrum S = ReadLineSpectrum(F);
  EXPECT_TRUE(S.Error.empty());
  ASSERT_EQ(S.Lines.size(), 100u);
  const std::vector<TBandBar> Octaves = SynthesizeBands(S, 1);
  ASSERT_EQ(Octaves.size(), 2u);  // 20..39 and 40..79; the lines from 80 Hz close no band
  EXPECT_EQ(Octaves[0].Label, 57);
  EXPECT_NEAR(Octaves[0].Value, 10 * std::log10(20 * 10.0) - 10 * std::log10(40.0 / 63), 1e-9);
  EXPECT_EQ(Octaves[1].Label, 113);
  EXPECT_NEAR(BandBarsOrigin(Octaves), Octaves[0].Value - (Octaves[1].Value - Octaves[0].Value), 1e-9);

  // Shorter than its N, and shorter than its header.
  std::vector<uint8_t> Cut(F.Bytes().begin(), F.Bytes().begin() + 12 + 4 * 30 + 2);
  TMemoryStream C(Cut);
  const TLineSpectrum Short = ReadLineSpectrum(C);
  EXPECT_EQ(Short.Lines.size(), 30u);
  EXPECT_EQ(Short.Error, "Spectrum file: 30 of its 100 lines are in the file");
  EXPECT_EQ(SynthesizeBands(Short, 1).size(), 1u);
  TMemoryStream H(std::vector<uint8_t>(7, 0));
  EXPECT_FALSE(ReadLineSpectrum(H).Error.empty());
  TMemoryStream None;
  WriteLineSpectrum(None, 20, 1, {});
  None.SetPosition(0);
  const TLineSpectrum Zero = ReadLineSpectrum(None);
  EXPECT_TRUE(Zero.Error.empty());
  EXPECT_TRUE(SynthesizeBands(Zero, 3).empty());

  // A first frequency or a line spacing that is no number is refused, without lines.
  const float NaN = std::numeric_limits<float>::quiet_NaN(), Inf = std::numeric_limits<float>::infinity();
  for (const auto& [f0, df] : std::vector<std::pair<float, float>>{{NaN, 1}, {20, NaN}, {-Inf, 1}, {20, Inf}}) {
    TMemoryStream D;
    WriteLineSpectrum(D, f0, df, std::vector<float>(100, 10.0f));
    D.SetPosition(0);
    const TLineSpectrum Damaged = ReadLineSpectrum(D);
    EXPECT_EQ(Damaged.Error, "Spectrum file: a first frequency or line spacing that is not a number");
    EXPECT_TRUE(Damaged.Lines.empty());
    EXPECT_TRUE(SynthesizeBands(Damaged, 1).empty());
  }
}

TEST(ReflectionDensity, OldFilesHaveThreeCountsAndACutRecordIsReported) {
  TMemoryStream Old;
  for (int32_t v : {1, 2, 3, 4, 5, 6}) Old.WriteValue(v);
  Old.SetPosition(0);
  const TDensityRead O = ReadDensityRecords(Old);
  EXPECT_FALSE(O.Tagged);
  ASSERT_EQ(O.Bins.size(), 2u);
  EXPECT_EQ(O.Bins[1], (TDensityBin{4, 5, 6, 0}));
  EXPECT_TRUE(O.Error.empty());

  TMemoryStream New;
  WriteReflectionDensity(New, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  std::vector<uint8_t> Cut(New.Bytes().begin(), New.Bytes().end() - 6);
  TMemoryStream C(Cut);
  const TDensityRead D = ReadDensityRecords(C);
  EXPECT_TRUE(D.Tagged);
  ASSERT_EQ(D.Bins.size(), 1u);
  EXPECT_EQ(D.Bins[0], (TDensityBin{1, 2, 3, 4}));
  EXPECT_EQ(D.Error, "Density file: it ends inside record 2 (10 of 16 bytes)");
}

// Slots of 1 ms; band b decays by Slope(b) dB a slot; intensity magnitude a fixed part of the
// energy arriving in the slot.
TEnergyHistograms Decay(size_t Slots, const std::array<double, 8>& Slope, double IntensityShare) {
  TEnergyHistograms E;
  for (auto* B : {&E.Log10EnergyHistogram, &E.SumEnergyHistogram, &E.CorrectedEnergyHistogram, &E.X, &E.Y, &E.Z})
    B->assign(Slots, TBandSingles{});
  for (size_t i = 0; i < Slots; ++i)
    for (size_t b = 0; b < 8; ++b) {
      const double L = -Slope[b] * static_cast<double>(i);
      E.SumEnergyHistogram[i][b] = E.CorrectedEnergyHistogram[i][b] = static_cast<float>(L);
      const double Next = -Slope[b] * static_cast<double>(i + 1);
      E.X[i][b] = static_cast<float>(IntensityShare * (std::pow(10.0, L / 10) - std::pow(10.0, Next / 10)));
    }
  return E;
}

TEST(Diffusivity, ABandWithout35dBOfDecayHasNoFitAndEmptyGridCells) {
  std::array<double, 8> Slope;
  Slope.fill(1.0);
  Slope[2] = 0.1;  // 250 Hz: 20 dB over the 200 slots
  const TEnergyHistograms E = Decay(200, Slope, 0.5);
  TDiffusivityInput In;
  const TDiffusivityCurves C = MakeDiffusivityCurves(E, In);
  ASSERT_TRUE(C.HasIntensity);
  EXPECT_TRUE(C.HasFit[0]);
  EXPECT_FALSE(C.HasFit[2]);
  EXPECT_EQ(C.NonLinearity[2], -std::numeric_limits<float>::infinity());
  // Half the energy as intensity: 3 dB diffusivity everywhere, a straight line, no slope.
  EXPECT_NEAR(C.Curves[0][10].y, 10 * std::log10(2.0), 1e-3);
  EXPECT_NEAR(C.Fit[0][0].y, C.Fit[0][1].y, 1e-3);
  EXPECT_NEAR(C.Curves[0][10].x, -10, 1e-4);  // dB abscissa
  EXPECT_EQ(C.BottomMin, -40);
  const auto Grid = DiffusivityGrid(C, false);
  ASSERT_EQ(Grid.size(), 9u);
  EXPECT_EQ(Grid[0][1], "Slope (dB/dB)");
  EXPECT_EQ(Grid[3], (std::vector<std::string>{"250", "", "", "", ""}));
  EXPECT_EQ(Grid[1][1], "0.000");

  // In per cent, without any intensity every point is the null value 100 % and is not drawn.
  In.InPercent = true;
  In.AbscissaInDb = false;
  const TDiffusivityCurves P = MakeDiffusivityCurves(Decay(50, Slope, 0), In);
  for (const TChartPoint& Q : P.Curves[0]) EXPECT_TRUE(std::isnan(Q.y));
  EXPECT_EQ(P.LeftMax, 100);
  EXPECT_NEAR(P.BottomMax, 0.049, 1e-9);
  EXPECT_EQ(DiffusivityGrid(P, true)[0][3], "Average (%)");
}

class PointExportTest : public ::testing::Test {
 protected:
  void SetUp() override { RoomBaseName = Temp / "Room"; }
  void TearDown() override { RoomBaseName = Saved; }
  testing::TTempFolder Temp;
  std::string Saved = RoomBaseName;
  TPointExportHeader H{3, "Stalls", "Receiver Number: 1 Seat", "(x,y,z) = (1, 2, 3)"};
};

TEST_F(PointExportTest, TheNextFreeCounterIsProposed) {
  EXPECT_EQ(ProposePointExportName(3, "EnergyCurves"), Temp / "Room.Job03.00001.EnergyCurves.Txt");
  std::ofstream(Temp / "Room.Job03.00001.EnergyCurves.Txt") << "x";
  EXPECT_EQ(ProposePointExportName(3, "EnergyCurves"), Temp / "Room.Job03.00002.EnergyCurves.Txt");
  EXPECT_EQ(ProposePointExportName(3, "", ".txt"), Temp / "Room.Job03.00001.txt");
  EXPECT_EQ(ProposePointExportName(12, "Parameters"), Temp / "Room.Job12.00001.Parameters.Txt");
}

TEST_F(PointExportTest, EnergyCurvesWithAndWithoutIntensityAndFromACutFile) {
  std::array<double, 8> Slope;
  Slope.fill(1.0);
  TEnergyHistograms E = Decay(4, Slope, 0.5);
  E.ShortestSRTime = 0.0125;
  TMemoryStream F;
  WriteEnergyHistograms(F, E);
  const std::vector<uint8_t> All = F.Bytes();

  TMemoryStream Whole(All);
  const TEnergyCurvesFile W = ReadEnergyCurvesFile(Whole, 4);
  EXPECT_TRUE(W.HasIntensity);
  EXPECT_EQ(W.ShortestSRTime, 0.0125);
  const std::vector<std::string> L = EnergyCurvesExportLines(W, H, 1, ';');
  EXPECT_EQ(L[0], "Contents: This file contains 3 curve sets");
  EXPECT_EQ(L[9], "a) Energy-time histogram (dB SPL) for job 3: Stalls");
  EXPECT_EQ(L[12], "ms(source);63;125;250;500;1000;2000;4000;8000");
  EXPECT_EQ(L[14], "1.50;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00");
  EXPECT_EQ(L[18], "b) Reverse-integrated decay curve (dB SPL) for job 3: Stalls");
  EXPECT_EQ(L[23], "1.50;-1.00;-1.00;-1.00;-1.00;-1.00;-1.00;-1.00;-1.00");
  const size_t d = 9 + 3 * (4 + 4 + 1);
  EXPECT_EQ(L[d], "d) Energy-time histogram for Ix, Iy and Iz for job 3: Stalls");
  EXPECT_EQ(L[d + 5].substr(0, 28), "ms(source);Ix,63;Iy,63;Iz,63");
  EXPECT_EQ(L.size(), d + 6 + 4 + 1);

  // The older file without intensity blocks: a to c, the header still naming d, d1 and d2.
  std::vector<uint8_t> Three(All.begin(), All.begin() + EnergyHeaderSize + 3 * 4 * 32);
  TMemoryStream T(Three);
  const TEnergyCurvesFile N = ReadEnergyCurvesFile(T, 4);
  EXPECT_FALSE(N.HasIntensity);
  const std::vector<std::string> M = EnergyCurvesExportLines(N, H, 1, ';');
  EXPECT_EQ(M.size(), d);
  EXPECT_EQ(M[4].substr(0, 3), "d)E");
  EXPECT_EQ(M[5].substr(0, 3), "d1)");
  EXPECT_EQ(M[6].substr(0, 3), "d2)");

  // Cut inside block c, and inside the intensity blocks.
  for (const size_t Size : {EnergyHeaderSize + 2 * 4 * 32 + 40, EnergyHeaderSize + 4 * 4 * 32 + 8}) {
    TMemoryStream C(std::vector<uint8_t>(All.begin(), All.begin() + static_cast<std::ptrdiff_t>(Size)));
    EXPECT_THROW(ReadEnergyCurvesFile(C, 4), EReadError) << Size;
  }
}

TEST_F(PointExportTest, EveryEarlyReflectionRowEndsWithTheSeparator) {
  TEarlyReflsList List;
  for (int i = 0; i < 3; ++i) {
    TFullEarlyReflDataWithSourceAndDiffData R;
    R.Refl.Time = 0.01f + 0.002f * static_cast<float>(i);
    R.Refl.Order = static_cast<uint8_t>(i);
    R.Refl.Azimuth = 3.14159265f / 2;
    R.UserSourceNum = 7;
    for (int b = 1; b <= 8; ++b) R.Refl.Strength[b] = -static_cast<float>(b);
    List.AddRefl(R);
  }
  List.FirstTime = 0.01f;
  const std::vector<std::string> L = EarlyReflectionsExportLines(List, H, '\t');
  ASSERT_EQ(L.size(), 7u);
  EXPECT_EQ(L[0], "Early reflections levels (dB SPL) for job 3: Stalls");
  EXPECT_EQ(L[3], "Refl\tms(source)\tms(direct)\t63\t125\t250\t500\t1000\t2000\t4000\t8000\tOrder\tAzimuth(deg)"
                  "\tElevation(deg)\tSource\t");
  EXPECT_EQ(L[5], "2\t12.00000\t2.00000\t-1.00\t-2.00\t-3.00\t-4.00\t-5.00\t-6.00\t-7.00\t-8.00\t1\t90.00\t0.00\t7\t");
  for (size_t i = 3; i < L.size(); ++i) EXPECT_EQ(L[i].back(), '\t') << i;
}

}  // namespace
}  // namespace telvo
