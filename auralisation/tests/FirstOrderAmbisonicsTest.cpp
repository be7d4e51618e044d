/*
 * Feeds synthetic B-format plane waves to the first-order analysis and checks the directions,
 * rotations, band intensities and binaural output that come back. Because a wave's direction is
 * chosen by the test, the expected values follow from plain trigonometry. The binaural cases build
 * single-sample signals instead and render them through a small HRTF set written to a temporary
 * folder, so that the output shows which filter each ear took and with what weight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "auralisation/FirstOrderAmbisonics.h"
#include "auralisation/ReadPlainHRTF.h"
#include "auralisation/tests/HRTFTestFiles.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

constexpr double BFormatRate = 48000;
// The first sample of the burst. Tests add offsets such as 30 or 40 to it to land where the burst
// is clearly not zero.
constexpr int32_t Onset = 200;

struct TBFormat {
  std::vector<double> W, X, Y, Z;
};

// A plane wave from (Azimuth, Elevation): a 2 ms Hann-windowed 1 kHz burst from the onset,
// W scaled by 1 / sqrt 2 as a sound-field microphone gives it.
TBFormat PlaneWave(double Azimuth, double Elevation, size_t Length = 1000) {
  TBFormat B{std::vector<double>(Length), std::vector<double>(Length), std::vector<double>(Length),
             std::vector<double>(Length)};
  // 96 samples at 48 kHz are 2 ms, or two periods of 1 kHz. The last one written is Onset + 95 =
  // 295, so Length must be at least 296 or the writes below leave the vectors.
  const int Burst = 96;
  for (int I = 0; I < Burst; ++I) {
    const double S = std::sin(2 * std::numbers::pi * 1000 * I / BFormatRate) * 0.5 *
                     (1 - std::cos(2 * std::numbers::pi * I / Burst));
    const size_t N = static_cast<size_t>(Onset + I);
    B.W[N] = S / std::numbers::sqrt2;
    B.X[N] = S * std::cos(Elevation) * std::cos(Azimuth);
    B.Y[N] = S * std::cos(Elevation) * std::sin(Azimuth);
    B.Z[N] = S * std::sin(Elevation);
  }
  return B;
}

// A failed creation is reported here but does not stop the test, because EXPECT_TRUE is not fatal.
// The result can therefore be null, which is why several callers assert it before use.
std::unique_ptr<TFirstOrderAmbisonics> Make(const TBFormat& B, bool Realign = false) {
  std::string Error;
  auto F = TFirstOrderAmbisonics::Create(B.W, B.X, B.Y, B.Z, BFormatRate, Onset, Onset + 20,
                                         Realign, Error);
  EXPECT_TRUE(F) << Error;
  return F;
}

struct TDirection {
  double Azimuth, Elevation;
};
// Front, left, and directions behind, far below, near the zenith and slightly off the front, so
// that signs and quadrants of both angles are covered.
const TDirection Directions[] = {
    {0, 0}, {std::numbers::pi / 2, 0}, {-2.5, 0.4}, {1.0, -1.2}, {3.0, 1.5}, {-0.3, -0.1}};

TEST(FirstOrderAmbisonicsTest, DirectSoundOfPlaneWaves) {
  for (const auto& D : Directions) {
    SCOPED_TRACE(::testing::Message() << D.Azimuth << ", " << D.Elevation);
    auto F = Make(PlaneWave(D.Azimuth, D.Elevation));
    ASSERT_TRUE(F);
    EXPECT_NEAR(F->AzimuthDirect(), D.Azimuth, 1e-9);
    EXPECT_NEAR(F->ElevationDirect(), D.Elevation, 1e-9);
    EXPECT_EQ(F->NSamples, 1000);
    EXPECT_EQ(F->OnsetSampleNo, Onset);
    EXPECT_EQ(F->PeakSampleNo, Onset + 20);
    // 30 samples into the burst the sine is at 225 degrees and the window at 0.69, so S is about
    // -0.49 and the product is not trivially zero. At 24 samples the sine would cross zero and the
    // check would prove nothing.
    EXPECT_NEAR(F->Itx[Onset + 30], F->W[Onset + 30] * F->XIni[Onset + 30], 1e-15);
  }
}

TEST(FirstOrderAmbisonicsTest, DirectSoundIgnoresSoundOutsideTheBand) {
  // A strong 20 Hz wave from behind over the whole response leaves the 1 kHz direct sound's
  // direction as it is.
  TBFormat B = PlaneWave(1.0, 0.2, 4800);
  // The 4800 samples hold two full periods of the 20 Hz wave, at five times the burst's amplitude.
  // Z gets nothing because this wave is horizontal, and its azimuth of -2.0 lies 3 rad from the
  // direct sound's 1.0.
  for (size_t N = 0; N < B.W.size(); ++N) {
    const double S = 5 * std::sin(2 * std::numbers::pi * 20 * N / BFormatRate);
    B.W[N] += S / std::numbers::sqrt2;
    B.X[N] += S * std::cos(-2.0);
    B.Y[N] += S * std::sin(-2.0);
  }
  auto F = Make(B);
  EXPECT_NEAR(F->AzimuthDirect(), 1.0, 1e-3);
  EXPECT_NEAR(F->ElevationDirect(), 0.2, 1e-3);
}

TEST(FirstOrderAmbisonicsTest, RealignBringsTheDirectSoundToTheFront) {
  for (const auto& D : Directions) {
    SCOPED_TRACE(::testing::Message() << D.Azimuth << ", " << D.Elevation);
    const TBFormat B = PlaneWave(D.Azimuth, D.Elevation);
    auto F = Make(B, true);
    ASSERT_TRUE(F);
    EXPECT_TRUE(F->Realign());
    for (size_t N = 0; N < B.W.size(); ++N) {
      // W carries S / sqrt 2, so this recovers the burst itself. A wave from straight ahead has
      // all of it in X and none in Y or Z.
      const double S = B.W[N] * std::numbers::sqrt2;
      ASSERT_NEAR(F->X[N], S, 1e-12);
      ASSERT_NEAR(F->Y[N], 0, 1e-12);
      ASSERT_NEAR(F->Z[N], 0, 1e-12);
    }
    // The realigned field is the new reference: rotating by nothing keeps it.
    F->Rotate(0, 0);
    EXPECT_NEAR(F->X[Onset + 40], B.W[Onset + 40] * std::numbers::sqrt2, 1e-12);
    EXPECT_EQ(F->CurrentAzimuth, 0);
  }
  // A wave from the front is left as it is.
  const TBFormat Front = PlaneWave(0, 0);
  // The comparison is exact: at azimuth and elevation 0 the sines are exactly 0 and the cosines 1,
  // so realigning must not introduce even rounding errors.
  auto F = Make(Front, true);
  EXPECT_EQ(F->X, Front.X);
  EXPECT_EQ(F->Y, Front.Y);
}

TEST(FirstOrderAmbisonicsTest, Rotation) {
  struct TCase {
    TDirection Wave, Rotation, After;
  };
  // A rotation is subtracted from the wave's direction: 0.8 turned by 0.5 leaves 0.3. Elevations
  // subtract this simply only when the azimuth is 0 once turned, so the elevation cases use a wave
  // at azimuth 0 or a rotation equal to the wave's own direction.
  const TCase Cases[] = {
      {{0.8, 0}, {0.5, 0}, {0.3, 0}},   {{-1.0, 0}, {1.0, 0}, {-2.0, 0}},
      {{0, 0.6}, {0, 0.2}, {0, 0.4}},   {{1.1, -0.7}, {1.1, -0.7}, {0, 0}},
      {{2.0, 0.3}, {0, 0}, {2.0, 0.3}},
  };
  for (const auto& C : Cases) {
    const TBFormat B = PlaneWave(C.Wave.Azimuth, C.Wave.Elevation);
    auto F = Make(B);
    F->Rotate(C.Rotation.Azimuth, C.Rotation.Elevation);
    EXPECT_EQ(F->CurrentAzimuth, C.Rotation.Azimuth);
    EXPECT_EQ(F->CurrentElevation, C.Rotation.Elevation);
    const size_t N = Onset + 30;
    // Intensity is pressure times velocity, so it holds S squared and points to the source
    // whatever the sign of S. S is negative at this sample; the angle of X and Y alone would be
    // half a turn off.
    const double Azimuth = std::atan2(F->Ity[N], F->Itx[N]);
    const double Elevation = std::asin(F->Itz[N] / std::hypot(F->Itx[N], F->Ity[N], F->Itz[N]));
    EXPECT_NEAR(Azimuth, C.After.Azimuth, 1e-12);
    EXPECT_NEAR(Elevation, C.After.Elevation, 1e-12);
    // Rotating by nothing and switching the realignment off restore the reference.
    F->Rotate(0, 0);
    // Exact equality needs the stored reference signals to be restored. Turning the rotated
    // signals back would leave rounding errors, which would also add up over repeated rotations.
    EXPECT_EQ(F->X, B.X);
    EXPECT_EQ(F->Z, B.Z);
    F->Rotate(0.4, 0.1);
    F->SetRealign(false);
    EXPECT_EQ(F->Y, B.Y);
  }
}

TEST(FirstOrderAmbisonicsTest, IntensityPerBandKeepsTheDirection) {
  auto F = Make(PlaneWave(0.7, 0.2, 4000));
  std::vector<double> Ix, Iy, Iz;
  // Band 0 stands for the unfiltered intensity, so it must equal the Itx and Itz members bit for
  // bit.
  F->GetIntensityBand(0, Ix, Iy, Iz);
  EXPECT_EQ(Ix, F->Itx);
  EXPECT_EQ(Iz, F->Itz);
  for (int32_t Band : {4, 5, 6}) {
    F->GetIntensityBand(Band, Ix, Iy, Iz);
    ASSERT_EQ(Ix.size(), 4000u);
    double Sx = 0, Sy = 0, Sz = 0;
    // Summing over time gives one net vector per band. Filtering the axes alike scales their sums
    // alike, so the ratios, and with them the two angles, survive.
    for (size_t N = 0; N < Ix.size(); ++N) Sx += Ix[N], Sy += Iy[N], Sz += Iz[N];
    EXPECT_NEAR(std::atan2(Sy, Sx), 0.7, 1e-9) << Band;
    EXPECT_NEAR(std::atan2(Sz, std::hypot(Sx, Sy)), 0.2, 1e-9) << Band;
  }
}

TEST(FirstOrderAmbisonicsTest, BadSignalsAreRefused) {
  const TBFormat B = PlaneWave(0, 0, 300);
  // One sample shorter than the other three signals, the smallest mismatch there is.
  std::vector<double> Short(B.X.begin(), B.X.end() - 1);
  std::string Error;
  EXPECT_FALSE(
      TFirstOrderAmbisonics::Create(B.W, Short, B.Y, B.Z, BFormatRate, Onset, Onset, false, Error));
  EXPECT_FALSE(Error.empty());
  EXPECT_FALSE(TFirstOrderAmbisonics::Create(B.W, B.X, B.Y, B.Z, 8000, Onset, Onset, false, Error));
  EXPECT_FALSE(Error.empty());
  // An onset past the end finds no direct sound but does not read outside the signals.
  auto F = TFirstOrderAmbisonics::Create(B.W, B.X, B.Y, B.Z, BFormatRate, 5000, 5000, false, Error);
  ASSERT_TRUE(F) << Error;
  EXPECT_EQ(F->AzimuthDirect(), 0);
}

// Gives each test a freshly loaded plain HRTF set. The fatal assertion in SetUp keeps a test body
// from running with a null Set.
class BinauralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string Name = Folder / "set.plainhrtf";
    WriteBytes(Name, PlainFileBytes(THRTFTestSet{}));
    std::string Error;
    Set = TReadPlainHRTF::Create(Name, Error);
    ASSERT_TRUE(Set) << Error;
  }
  TTempFolder Folder{"telvo-foa"};
  std::unique_ptr<TReadPlainHRTF> Set;
};

TEST_F(BinauralTest, SamplesRenderedByDirectionAndDiffuseness) {
  // One sample each at 10; the test set holds 2-tap filters, filter f being (100 f, 100 f + 1),
  // and the average (-1, -2). At 0 degrees elevation azimuth 0 is filter 2, 90 degrees filter 4.
  struct TCase {
    const char* What;
    double W, X, Y, Z;
    int32_t LeftFilter, RightFilter;
    double Directional, Diffuse;  // weights of the filters and of the average
  };
  const double H = 1 / std::numbers::sqrt2;
  // The directional share is sqrt 2 * |W v| / (W^2 + |v|^2 / 2), with v the vector (X, Y, Z). Here
  // that is 0.7071 / 1.125 = 0.6285, giving weights of 0.793 and 0.609. The square roots make the
  // squared weights add up to 1. A plane wave with W = 1 / sqrt 2 and X = 1 gives a share of 1, so
  // the average filter drops out.
  const double DPart = std::numbers::sqrt2 * 0.5 / 1.125;  // W 1, X 0.5
  const TCase Cases[] = {
      {"plane wave from the left", H, 0, 1, 0, 5, 4, 1, 0},
      {"plane wave from the right", H, 0, -1, 0, 4, 5, 1, 0},
      {"plane wave from above", H, 0, 0, 1, 9, 8, 1, 0},
      {"diffuse only", 1, 0, 0, 0, 0, 0, 0, 1},
      {"partly directional", 1, 0.5, 0, 0, 3, 2, std::sqrt(DPart), std::sqrt(1 - DPart)},
      {"silent sample", 0, 0, 0, 0, 0, 0, 0, 0},
      {"velocity without pressure", 0, 0.5, 0.5, 0, 0, 0, 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TBFormat B{std::vector<double>(20), std::vector<double>(20), std::vector<double>(20),
               std::vector<double>(20)};
    B.W[10] = C.W, B.X[10] = C.X, B.Y[10] = C.Y, B.Z[10] = C.Z;
    std::string Error;
    auto F = TFirstOrderAmbisonics::Create(B.W, B.X, B.Y, B.Z, BFormatRate, 0, 0, false, Error);
    ASSERT_TRUE(F) << Error;
    // One vector starts with old values and the other empty, so the call has to set both size and
    // content itself. The expected length is 20 samples plus 2 taps.
    std::vector<double> Left{1, 2}, Right;
    F->BFormatToBinaural(*Set, Left, Right);
    ASSERT_EQ(Left.size(), 22u);
    ASSERT_EQ(Right.size(), 22u);
    std::vector<double> ExpectLeft(22), ExpectRight(22);
    for (int K = 0; K < 2; ++K) {
      ExpectLeft[10 + K] =
          C.Directional * THRTFTestSet::Value(C.LeftFilter, K) + C.Diffuse * (-1 - K);
      ExpectRight[10 + K] =
          C.Directional * THRTFTestSet::Value(C.RightFilter, K) + C.Diffuse * (-1 - K);
    }
    for (size_t N = 0; N < 22; ++N) {
      // The pressure sample scales the chosen filter. For the wave from the left, the left ear's
      // first tap is 500 / sqrt 2 = 353.55 at sample 10. With W at 0 the output is silent,
      // whatever the velocity.
      EXPECT_NEAR(Left[N], C.W * ExpectLeft[N], 1e-9) << N;
      EXPECT_NEAR(Right[N], C.W * ExpectRight[N], 1e-9) << N;
    }
  }
}

}  // namespace
