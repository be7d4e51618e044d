// The near-field map of an array: its geometry and passes, the same bytes on any number of
// threads, stopping, zooming, the colour scale and the frequency response at a point.

#include "sources/NearFieldMap.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstring>

#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceKinds.h"
#include "testsupport/TestSupport.h"

using namespace telvo;

namespace {

class NearFieldMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model.Data().RoomBoxMin = {0, 0, 0};
    Model.Data().RoomBoxMax = {20, 10, 6};
    Model.Data().LargestExtent = 20;
    Model.Data().SpeedOfSound = 343;
    Model.Data().InverseSpeedOfSound = 1 / 343.0;
    SetupStrings.DirectivityDirectory = Dir.Path();
    TDirectionalSourceData Data;
    Data.Header.RefDistance = 1;
    for (int A = 0; A < So8AzimuthRows; ++A)
      for (int E = 0; E < So8ElevationPoints; ++E)
        for (int B = 0; B < So8Bands; ++B) Data.DirData[A][E][B] = 90.0f - static_cast<float>(A % 5);
    std::string Error;
    ASSERT_TRUE(WriteDirectionalSourceFile(Dir / "Box.So8", Data, Error)) << Error;
    Array.RemoveAllTransducers();
    for (int i = 0; i < 4; ++i) {
      TArrayTransducer T = Array.DefaultTransducer();
      T.SourceType = "Box.So8";
      T.Position = {0, 0, -0.4 * i};
      T.Delay = 0.03 * i;
      Array.ArrayTransducerArray.push_back(T);
    }
    Array.NumberOfTransducers = 4;
    Spectrum = NearFieldSpectrum(Array);
    ASSERT_TRUE(Spectrum->OK) << Spectrum->ErrorString;
  }

  telvo::testing::TTempFolder Dir{"telvo-nearfield"};
  TRoomModel Model;
  TArraySourceObj Array;
  std::unique_ptr<TArraySourceSpectrum> Spectrum;
};

TEST(NearFieldGeometry, BlockCentresAndSquarePixels) {
  TNearFieldGeometry G;
  G.W = 300;
  G.H = 200;
  EXPECT_EQ(G.CentreRow(), 100);
  const std::vector<int> Cols = TNearFieldMap::BlockCentres(13, G.W - 1);
  EXPECT_EQ(Cols.front(), 6);
  EXPECT_EQ(Cols[1], 19);
  EXPECT_EQ(Cols.back(), 292);
  const std::vector<int> Rows = TNearFieldMap::BlockCentres(13, G.CentreRow());
  EXPECT_EQ(Rows.front(), 6);
  EXPECT_EQ(Rows.back(), 97);
  EXPECT_EQ(TNearFieldMap::BlockCentres(3, 10), (std::vector<int>{1, 4, 7, 10}));
  G.X1 = -1;
  G.X2 = 2;
  G.Y_Mid = 0.5;
  G.H = 201;  // an odd number of rows spans (H - 1) / (W - 1) of the width exactly
  EXPECT_DOUBLE_EQ(G.Point(0, 100).x, -1);
  EXPECT_DOUBLE_EQ(G.Point(299, 100).x, 2);
  EXPECT_DOUBLE_EQ(G.Point(0, 100).z, 0.5);
  // Square pixels: one row up is as far as one column across.
  EXPECT_NEAR(G.Point(0, 99).z - G.Point(0, 100).z, G.Point(1, 100).x - G.Point(0, 100).x, 1e-12);
  G.Horizontal = true;
  EXPECT_DOUBLE_EQ(G.Point(0, 0).z, 0);
  EXPECT_GT(G.Point(0, 0).y, 0.5);
}

TEST_F(NearFieldMapTest, ExtentDefaultsAndStaysAMetreWide) {
  TNearFieldGeometry G;
  G.W = 300;
  G.H = 200;
  CheckExtent(G, Array, 20);  // 1000 .. -1000 at start: the default
  EXPECT_DOUBLE_EQ(G.X1, -4);
  EXPECT_DOUBLE_EQ(G.X2, 2.0 * 300 * 1.2 / (1.2 * 200));
  G.X1 = 3;
  G.X2 = 3.5;
  CheckExtent(G, Array, 20);
  EXPECT_DOUBLE_EQ(G.X2, 4);
  // Zooming into a few pixels keeps a metre.
  G.X1 = 0;
  G.X2 = 2;
  EXPECT_TRUE(ZoomNearFieldMap(G, 100, 50, 106, 56, false));
  EXPECT_GE(G.X2 - G.X1, 1 - 1e-12);
  // A drag below 5 pixels changes nothing; a drag to the left resets.
  const TNearFieldGeometry Before = G;
  EXPECT_FALSE(ZoomNearFieldMap(G, 100, 50, 104, 54, false));
  EXPECT_EQ(G.X1, Before.X1);
  EXPECT_TRUE(ZoomNearFieldMap(G, 100, 50, 20, 50, false));
  EXPECT_GT(G.X1, G.X2);
  EXPECT_EQ(G.Y_Mid, 0);
  // Panning moves both edges by the same distance.
  G.X1 = 0;
  G.X2 = 3;
  EXPECT_TRUE(ZoomNearFieldMap(G, 100, 100, 50, 80, true));
  EXPECT_DOUBLE_EQ(G.X1, 0.5);
  EXPECT_DOUBLE_EQ(G.X2, 3.5);
  EXPECT_DOUBLE_EQ(G.Y_Mid, -0.2);
}

TEST_F(NearFieldMapTest, SameBytesOnOneAndEightThreadsAndPassesFillInOrder) {
  TNearFieldGeometry G;
  G.W = 61;
  G.H = 40;  // an even number of rows: the row below the last is never written
  CheckExtent(G, Array, 20);
  G.X1 = 0;  // the reference lies on the centre row at column 0
  const TSFreqArr Air = {-0.001f, -0.001f, -0.001f, -0.002f, -0.003f, -0.005f, -0.01f, -0.02f};
  std::atomic<bool> Stop{false};
  std::vector<TSFreqArr> Maps[2];
  for (int Threads : {1, 8}) {
    tbb::global_control Limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(Threads));
    TNearFieldMap M(G, *Spectrum, Air);
    ASSERT_TRUE(M.RunPass(1, Stop));
    // After pass 1 a 13 x 13 block carries its centre's value.
    TSFreqArr Centre{};
    ASSERT_TRUE(NearFieldValue(*Spectrum, Air, G.Point(19, 20 - 6), Centre));
    for (int r = 20 - 12; r <= 20 - 1; ++r)
      for (int c = 13; c <= 25; ++c) ASSERT_EQ(M.ImageData[static_cast<size_t>(r * 61 + c)][3], Centre[3]) << r << c;
    ASSERT_TRUE(M.RunPass(2, Stop));
    ASSERT_TRUE(M.RunPass(3, Stop));
    Maps[Threads == 1 ? 0 : 1] = M.ImageData;
  }
  ASSERT_EQ(Maps[0].size(), Maps[1].size());
  EXPECT_EQ(std::memcmp(Maps[0].data(), Maps[1].data(), Maps[0].size() * sizeof(TSFreqArr)), 0);
  // The pixel at the reference keeps the value its block gave: pass 2's block below the centre row
  // (centred on column 1, row 21), written after the one above it.
  TSFreqArr Block{};
  ASSERT_TRUE(NearFieldValue(*Spectrum, Air, G.Point(1, 20 + 1), Block));
  EXPECT_EQ(Maps[0][20 * 61][5], Block[5]);
  // Every other pixel has its own value.
  TSFreqArr Own{};
  ASSERT_TRUE(NearFieldValue(*Spectrum, Air, G.Point(30, 39), Own));
  EXPECT_EQ(Maps[0][39 * 61 + 30][2], Own[2]);
}

TEST_F(NearFieldMapTest, StopsAtTheFlag) {
  TNearFieldGeometry G;
  G.W = 200;
  G.H = 150;
  CheckExtent(G, Array, 20);
  TNearFieldMap M(G, *Spectrum, TSFreqArr{});
  std::atomic<bool> Stop{false};
  int Calls = 0;
  EXPECT_FALSE(M.Run(Stop, [&](int Pass, int) {
    if (Pass == 3 && ++Calls == 3) Stop = true;
  }));
  EXPECT_GE(Calls, 3);
}

TEST_F(NearFieldMapTest, AutomaticScaleIsAWholeTenAboveTheNearLevels) {
  TNearFieldGeometry G;
  G.X1 = 0;
  G.X2 = 10;
  const double Max = InitialMaxMapValue(*Spectrum, G);
  EXPECT_EQ(std::fmod(Max, 10.0), 0);
  double Largest = 0;
  for (int i = 0; i <= 9; ++i) {
    const double t = i * 2 * 3.14159265358979 / 10;
    const TSFreqArr V = Spectrum->GetWithDistance(TPt3D(std::cos(t), 0, std::sin(t)), 0.5f);
    double S = 0;
    for (int b = 1; b <= 8; ++b) S += V[b];
    Largest = std::max(Largest, S);
  }
  const double Level = 10 * std::log10(Largest / 0.5);
  EXPECT_GE(Max, Level);
  EXPECT_LT(Max - Level, 10);
}

// One transducer of a 90 dB omnidirectional record at the array's reference: its pixel energy is
// 10^9 / d^2 times the air's 10^(k_b d) in every direction, at any distance.
TEST_F(NearFieldMapTest, PixelEnergyFallsWithTheSquareOfTheDistance) {
  TDirectionalSourceData Data;
  Data.Header.RefDistance = 1;
  for (int A = 0; A < So8AzimuthRows; ++A)
    for (int E = 0; E < So8ElevationPoints; ++E)
      for (int B = 0; B < So8Bands; ++B) Data.DirData[A][E][B] = 90.0f;
  std::string Error;
  ASSERT_TRUE(WriteDirectionalSourceFile(Dir / "Omni90.So8", Data, Error)) << Error;
  TArraySourceObj One;
  One.RemoveAllTransducers();
  TArrayTransducer T = One.DefaultTransducer();
  T.SourceType = "Omni90.So8";
  One.ArrayTransducerArray.push_back(T);
  One.NumberOfTransducers = 1;
  const auto S = NearFieldSpectrum(One);
  ASSERT_TRUE(S->OK) << S->ErrorString;
  TSFreqArr Air{};
  for (int b = 1; b <= 8; ++b) Air[static_cast<std::size_t>(b)] = -0.002f * static_cast<float>(b);
  for (const double d : {0.5, 2.0, 8.0}) {
    for (const TPt3D& Unit : {TPt3D(1, 0, 0), TPt3D(0.6, 0, 0.8), TPt3D(0, -1, 0)}) {
      TSFreqArr V{};
      ASSERT_TRUE(NearFieldValue(*S, Air, TPt3D(d * Unit.x, d * Unit.y, d * Unit.z), V));
      for (int b = 1; b <= 8; ++b) {
        const double Expected = 1e9 / (d * d) * std::pow(10.0, -0.002 * b * d);
        EXPECT_NEAR(V[static_cast<std::size_t>(b)] / Expected, 1, 1e-4) << "d " << d << " band " << b;
      }
    }
  }
  TSFreqArr Untouched{};
  EXPECT_FALSE(NearFieldValue(*S, Air, TPt3D(0.000005, 0, 0), Untouched));
}

TEST(NearFieldLevels, BandRangesAndLevels) {
  struct {
    int Width, Band, First, Last;
  } const Cases[] = {{0, 5, 5, 5}, {1, 5, 5, 6}, {1, 8, 7, 8}, {2, 5, 4, 6}, {2, 1, 1, 3},
                     {2, 8, 6, 8},  {3, 4, 1, 8}};
  for (const auto& C : Cases) {
    int F = 0, L = 0;
    MapBandRange(C.Width, C.Band, F, L);
    EXPECT_EQ(F, C.First) << C.Width << " " << C.Band;
    EXPECT_EQ(L, C.Last) << C.Width << " " << C.Band;
  }
  TSFreqArr V{};
  EXPECT_EQ(MapBandLevel(V, 1, 8, false), -1000);
  V[2] = 100;
  V[3] = 100;
  EXPECT_NEAR(MapBandLevel(V, 2, 3, false), 10 * std::log10(200.0), 1e-9);
  EXPECT_NEAR(MapBandLevel(V, 3, 8, false), 20, 1e-9);
}

TEST(NearFieldScale, ZoomAndDragLimits) {
  double Max = 100, Range = 80;
  ZoomColourScale(Max, Range, 50, 150, 200, false, 140, 80);  // the middle half
  EXPECT_EQ(Max, 80);
  EXPECT_EQ(Range, 40);
  ZoomColourScale(Max, Range, 150, 50, 200, false, 140, 80);  // upwards: back to the defaults
  EXPECT_EQ(Max, 140);
  EXPECT_EQ(Range, 80);
  ZoomColourScale(Max, Range, 0, 100000, 200, true, 140, 80);
  EXPECT_EQ(Max, 500);
  ZoomColourScale(Max, Range, 100000, 0, 200, true, 140, 80);
  EXPECT_EQ(Max, -300);
  Range = 2.5;
  ZoomColourScale(Max, Range, 0, 1, 200, false, 140, 80);
  EXPECT_EQ(Range, 2);
}

TEST(NearFieldFrequency, PointsAndHint) {
  const std::vector<float> F{800, 900, 1100, 1300, 1800, 2200};
  const std::vector<float> L{70, 72, 74, -999, 60, 62};
  const std::vector<TFrequencyPoint> P = FrequencyResponsePoints(F, L);
  ASSERT_EQ(P.size(), 7u);
  EXPECT_EQ(P[2].Frequency, 1000);  // between 900 and 1100: the mean, labelled
  EXPECT_EQ(P[2].Level, 73);
  EXPECT_EQ(P[2].Label, "1000");
  EXPECT_EQ(P[3].Frequency, 1100);  // no 2000 Hz point beside the missing sub-band
  EXPECT_EQ(P[5].Label, "2000");
  EXPECT_EQ(P[5].Level, 61);
  EXPECT_EQ(FrequencyHintText(75, 80, 1000), "75.00 dB (-5.00dB re. max) at 1000 Hz");
}

}  // namespace
