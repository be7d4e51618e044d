// Scattering per band: the table expansion of a mid-frequency coefficient and the size-dependent
// scattering of the surfaces that reflect a path.

#include "calc/BandScattering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"

using namespace telvo;

namespace {

TEST(BandScattering, TheTablesInterpolateBetweenTheirBreakpoints) {
  struct TCase {
    TScatterBandOption Option;
    int Group;
    float s;
    double Expected;
  };
  const TCase Cases[] = {
      {TScatterBandOption::nsBand1, 3, 0.37f, 0.37f},             // one group: s itself
      {TScatterBandOption::nsBand8, 0, 0.0f, 0.0},                // 0 maps to 0
      {TScatterBandOption::nsBand8, 7, 1.0f, 1.0},                // 1 maps to 1
      {TScatterBandOption::nsBand8, 3, 0.25f, 0.15},              // 500 Hz on a breakpoint
      {TScatterBandOption::nsBand8, 7, 0.9f, 0.98},               // 8 kHz, last breakpoint
      {TScatterBandOption::nsBand8, 4, 0.4f, (0.35 + 0.65) / 2},  // 1 kHz halfway 0.25-0.55
      {TScatterBandOption::nsBand8, 6, 0.95f, (0.97 + 1) / 2},    // between 0.9 and 1
      {TScatterBandOption::nsBand8, 1, 0.0075f, 0.001},           // between 0 and 0.015
      {TScatterBandOption::nsBand4, 2, 0.55f, 0.71},              // 1-2 kHz pair
      {TScatterBandOption::nsBand2, 1, 0.8f, 0.91},               // high half
      {TScatterBandOption::nsBand2, 0, 0.675f, (0.055 + 0.17) / 2},
  };
  for (const TCase& C : Cases)
    EXPECT_NEAR(ScatteringForBandGroup(C.Option, C.Group, C.s), C.Expected, 1e-6)
        << static_cast<int>(C.Option) << " group " << C.Group << " s " << C.s;

  TFreqArr Values{};
  Values[1] = Values[8] = -1;
  BandScatteringCoefficients(2, 7, Values, 0.55f);
  EXPECT_EQ(Values[1], -1);  // outside the range: untouched
  EXPECT_EQ(Values[8], -1);
  const double Row[] = {0.01, 0.1, 0.45, 0.65, 0.77, 0.83};
  for (int b = 2; b <= 7; ++b) EXPECT_NEAR(Values[b], Row[b - 2], 1e-6) << b;  // s is a Single
  EXPECT_NEAR(InvBandFrequencies[1], 1.0 / 63, 1e-15);
  EXPECT_NEAR(InvBandFrequencies[8], 1.0 / 8000, 1e-15);
}

// One wall of 2 m x 4 m in a room whose extents across the wall's direction are 10 m and 20 m.
class ReflectionScattering : public ::testing::Test {
 protected:
  void SetUp() override {
    FModel = std::make_unique<TRoomModel>();
    RoomData->LastWallIndex = 1;
    RoomData->SpeedOfSound = 340.0;
    RoomData->FractionalSpan[3] = {20.0f, 10.0f};
    for (int b = 1; b <= 8; ++b) {
      RoomData->BandFraction[b] = 0;  // the wall's own size in every band
      RoomData->BandFractionComplement[b] = 1;
    }
    RoomData->BandFraction16kComplement = 1;
    WallWidths = {2.0f, 2.0f};
    WallLengths = {4.0f, 4.0f};
    WallPrincipalDirections = {3, 3};
    WallKinds = {TWallKind::wkNormal, TWallKind::wkFractional};
    RoomSetup->DiffractionSurfaces = 1;
  }
  std::unique_ptr<TRoomModel> FModel;
};

TEST_F(ReflectionScattering, CutOffsFollowTheSurfaceSizeAndThePathLengths) {
  const TReflectionScattering R = TReflectionScattering::FromRoomModel();
  ASSERT_TRUE(R.Enabled());
  // Da = Db = 10 m, normal incidence: g = 5 * 340 = 1700; fw = 1700 / 4 = 425, fl = 1700 / 16.
  TDiffractionPath Path{};
  Path[0].WallRecDistance = 10;
  Path[1] = {0, 1.0, {}, 10};
  TFreqArr FW{}, FL{};
  R.SurfaceCutoffFrequencies(Path, 1, FW, FL);
  for (int b = 1; b <= 8; ++b) {
    EXPECT_NEAR(FW[b], 425.0, 1e-9) << b;
    EXPECT_NEAR(FL[b], 106.25, 1e-9) << b;
  }
  // Specular share: 63 Hz (63/425)(63/106.25); 125 Hz only the width term (fl below it);
  // 500 Hz: fw no longer above the band, so that band and the higher ones keep 1 for the width.
  TFreqArr F{};
  R.PathSizeFactors(Path, 1, F);
  EXPECT_NEAR(F[1], (63.0 / 425) * (63.0 / 106.25), 1e-12);
  EXPECT_NEAR(F[2], 125.0 / 425, 1e-12);
  EXPECT_NEAR(F[3], 250.0 / 425, 1e-12);
  for (int b = 4; b <= 8; ++b) EXPECT_EQ(F[b], 1.0) << b;

  // Oblique incidence shrinks the width: cos 0.5 gives fw four times higher.
  Path[1].CosInc = -0.5;
  R.SurfaceCutoffFrequencies(Path, 1, FW, FL);
  EXPECT_NEAR(FW[4], 1700.0, 1e-9);

  TSFreqArr S{};
  R.ReflectionBasedScattering(0, 1, 8, 10, 10, 1.0, S);
  EXPECT_NEAR(S[1], 1 - (63.0 / 425) * (63.0 / 106.25), 1e-6);
  EXPECT_NEAR(S[4], 0.0, 1e-6);  // 500 Hz: both cut-offs below the band
  EXPECT_NEAR(R.DiffractionScatterCoefficient(0, 250, 10, 10, 1.0), 1 - 250.0 / 425, 1e-6);
}

TEST_F(ReflectionScattering, FractionalWallsUseTheRoomsExtentsAndEdgesDropTerms) {
  const TReflectionScattering R = TReflectionScattering::FromRoomModel();
  // The fractional wall: width 10, length 20: fw = 1700 / 100 = 17, fl = 1700 / 400 = 4.25.
  TSFreqArr S{};
  R.ReflectionBasedScattering(1, 1, 1, 10, 10, 1.0, S);
  EXPECT_NEAR(S[1], 0.0, 1e-6);

  struct TCase {
    uint8_t Kind;
    double Expected;  // at 63 Hz on the 2 m x 4 m wall
  };
  const double W = 63.0 / 425, L = 63.0 / 106.25;
  const TCase Cases[] = {
      {0, 1 - W * L},
      {4, 1 - L},                                  // no width term
      {3, 1 - W},                                  // no length term
      {1, 1 - (63.0 / 106.25) * (63.0 / 106.25)},  // fw * 0.25 = 106.25
      {2, 1 - W},                                  // fl * 0.25 = 26.6 < 63: no length term left
  };
  for (const TCase& C : Cases) {
    R.ReflectorEdgeScattering(0, C.Kind, 1, 10, 10, 1.0, 1, S);
    EXPECT_NEAR(S[1], C.Expected, 1e-6) << static_cast<int>(C.Kind);
  }
}

TEST_F(ReflectionScattering, PlainWallsGiveTheNumbersOfTheEdgeRoutineBitForBit) {
  // ReflectionBasedScattering takes a term as 1 without its division where the cut-off lies
  // clearly below the band. Path lengths float by float across each band's frequency, for the
  // width and the length term, must give exactly the numbers of the general routine.
  const TReflectionScattering R = TReflectionScattering::FromRoomModel();
  const double Sizes[2][2] = {{2, 4}, {10, 20}};  // width, length of walls 0 and 1
  const double Cosines[] = {1.0, -0.5, 0.3, 1e-3};
  int Near = 0;
  for (int32_t Wall = 0; Wall < 2; ++Wall)
    for (const double Cos : Cosines)
      for (int b = 1; b <= 8; ++b)
        for (const double x : {Sizes[Wall][0] * std::fabs(Cos), Sizes[Wall][1]}) {
          // Da = Db = D: g = 340 D / 2, and the cut-off g / x^2 is the band's frequency at D0.
          const double f = OctaveBandFrequencies[b];
          const double D0 = f * x * x / 170;
          for (float D = static_cast<float>(D0 * (1 - 4e-6)); D <= D0 * (1 + 4e-6);
               D = std::nextafter(D, 2 * D)) {
            TSFreqArr Plain{}, Edge{};
            R.ReflectionBasedScattering(Wall, b, b, D, D, Cos, Plain);
            R.ReflectorEdgeScattering(Wall, 0, b, D, D, Cos, b, Edge);
            EXPECT_EQ(Plain[b], Edge[b]) << Wall << " cos " << Cos << " band " << b << " D " << D;
            ++Near;
          }
        }
  EXPECT_GT(Near, 1000);  // the float steps around the cut-offs were walked
}

TEST_F(ReflectionScattering, SwitchedOffOrUncomputableCases) {
  // A path of no length and a surface of no width: the cut-offs count as very high.
  const TReflectionScattering On = TReflectionScattering::FromRoomModel();
  TDiffractionPath Path{};
  Path[1] = {0, 1.0, {}, 0};
  TFreqArr FW{}, FL{};
  On.SurfaceCutoffFrequencies(Path, 1, FW, FL);
  EXPECT_EQ(FW[3], UncomputableCutoff);
  EXPECT_EQ(FL[3], UncomputableCutoff);
  TSFreqArr S{};
  On.ReflectionBasedScattering(0, 1, 8, 10, 10, 0.0, S);  // grazing: no width
  EXPECT_NEAR(S[1], 1 - (63.0 / UncomputableCutoff) * (63.0 / 106.25), 1e-6);
  WallWidths[0] = 0;
  EXPECT_EQ(TReflectionScattering::FromRoomModel().DiffractionScatterCoefficient(0, 250, 10, 10, 1),
            1.0f);

  RoomSetup->DiffractionSurfaces = 0;
  const TReflectionScattering Off = TReflectionScattering::FromRoomModel();
  EXPECT_FALSE(Off.Enabled());
  TFreqArr F{};
  Path[0].WallRecDistance = 10;
  Path[1].WallRecDistance = 10;
  Off.PathSizeFactors(Path, 1, F);
  for (int b = 1; b <= 8; ++b) EXPECT_EQ(F[b], 1.0);
  S[2] = 0.5f;
  Off.ReflectorEdgeScattering(0, 0, 2, 10, 10, 1.0, 2, S);
  EXPECT_EQ(S[2], 0.0f);
  EXPECT_EQ(Off.DiffractionScatterCoefficient(0, 250, 10, 10, 1.0), 0.0f);
}

}  // namespace
