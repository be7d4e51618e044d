#include "jobs/point/PointWaveResponses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "jobs/WaveMatrix.h"
#include "room/RoomSetupRecord.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TTempFolder;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Deg = Pi / 180;

std::vector<double> RandomSignNoise(size_t N, uint32_t Seed, double Decay = 0) {
  TRandomGenerator R(Seed);
  std::vector<double> V(N);
  for (size_t I = 0; I < N; ++I)
    V[I] = (2 * R.Next() - 1) * std::exp(-Decay * static_cast<double>(I));
  return V;
}

class PointWaveResponsesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedRunStrings = RunStrings;
    RunStrings.HeadPhoneFileName.clear();  // no headphone equalisation
    Setup.BFormatSamplerate = 48000;
    Setup.WaveOutFormat = wav32IEEEfloat;
  }
  void TearDown() override { RunStrings = SavedRunStrings; }

  std::string Name(TFiles Kind) const {
    return Folder.Path() + "/Job." + std::to_string(static_cast<int>(Kind)) + ".Wav";
  }
  bool Exists(TFiles Kind) const { return std::filesystem::exists(Name(Kind)); }
  TRealMatrix Read(TFiles Kind) const {
    TRealMatrix M;
    double Rate = 0;
    ReadWaveFileToMatrix(Name(Kind), M, Rate);
    return M;
  }

  // A B-format input of Length samples whose band filters are single unit taps.
  TPointWaveInput BFormatInput(int32_t Length) {
    TPointWaveInput In;
    In.FileNameOfKind = [this](TFiles Kind) { return Name(Kind); };
    In.MaxBFormatSamples = In.BFormatSamplesArrayLength = Length;
    CreateOctaveBandFilters(48000, 10, In.BFormatOctFilters, -1, 0);
    for (auto& Channel : In.EnergySamplesBFormatArray)
      for (auto& Band : Channel) Band.assign(static_cast<size_t>(Length), 0.0f);
    return In;
  }
  // An arrival of Strength in every band from (Az, El), booked as the calculation books it.
  static void AddArrival(TPointWaveInput& In, size_t At, double Az, double El, double Strength) {
    const double U[3] = {std::cos(El) * std::cos(Az), std::cos(El) * std::sin(Az), std::sin(El)};
    for (size_t B = 0; B < 8; ++B) {
      In.EnergySamplesBFormatArray[0][B][At] -= static_cast<float>(Strength);
      for (size_t K = 1; K < 4; ++K)
        In.EnergySamplesBFormatArray[K][B][At] -= static_cast<float>(Strength * U[K - 1]);
    }
  }

  TTempFolder Folder;
  TRunStrings SavedRunStrings;
  TAuralisationSetup Setup;
};

// The real spherical harmonics (Schmidt semi-normalised, ACN order 1..15) of a direction.
std::vector<double> Harmonics(double Az, double El) {
  const double cE = std::cos(El), sE = std::sin(El);
  return {cE * std::sin(Az),
          sE,
          cE * std::cos(Az),
          std::sqrt(3.0) / 2 * cE * cE * std::sin(2 * Az),
          std::sqrt(3.0) / 2 * std::sin(2 * El) * std::sin(Az),
          (3 * sE * sE - 1) / 2,
          std::sqrt(3.0) / 2 * std::sin(2 * El) * std::cos(Az),
          std::sqrt(3.0) / 2 * cE * cE * std::cos(2 * Az),
          std::sqrt(5.0 / 8) * cE * cE * cE * std::sin(3 * Az),
          std::sqrt(15.0) / 2 * sE * cE * cE * std::sin(2 * Az),
          std::sqrt(3.0 / 8) * cE * (5 * sE * sE - 1) * std::sin(Az),
          sE * (5 * sE * sE - 3) / 2,
          std::sqrt(3.0 / 8) * cE * (5 * sE * sE - 1) * std::cos(Az),
          std::sqrt(15.0) / 2 * sE * cE * cE * std::cos(2 * Az),
          std::sqrt(5.0 / 8) * cE * cE * cE * std::cos(3 * Az)};
}

// Arrivals from one direction with random signs, written in each order: every channel is W times
// its harmonic (first order: W / sqrt(2), X, Y, Z), in every band (the 16 kHz one included, whose
// direction is that of its energies). A sample whose |W| is at most 0.1 % of the peak has no
// higher-order channels.
TEST_F(PointWaveResponsesTest, PlaneWaveHasTheRatiosOfItsSphericalHarmonics) {
  const double Az = 2.3, El = -0.4;
  const auto Y = Harmonics(Az, El);
  Setup.DoBFormat = true;
  for (const auto Order :
       {TBFormatEncoding::bformatAmbiSonic1Order, TBFormatEncoding::bformatAmbiSonic2Order,
        TBFormatEncoding::bformatAmbiSonic3Order}) {
    SCOPED_TRACE(static_cast<int>(Order));
    Setup.BFormatEncoding = Order;
    auto In = BFormatInput(40);
    for (size_t At = 2; At < 18; At += 2) AddArrival(In, At, Az, El, 1.0);
    AddArrival(In, 30, Az, El, 0.0009 * 0.0009);  // amplitude 0.09 % of the peak
    AddArrival(In, 32, Az, El, 0.0011 * 0.0011);  // 0.11 %
    WritePointWaveResponses(In, Setup);
    const TRealMatrix M = Read(TFiles::BFormat);
    const int Channels = Order == TBFormatEncoding::bformatAmbiSonic1Order   ? 4
                         : Order == TBFormatEncoding::bformatAmbiSonic2Order ? 9
                                                                             : 16;
    ASSERT_EQ(M.rows(), Channels);
    ASSERT_EQ(M.cols(), 33);  // trailing silence dropped
    int Negative = 0;
    for (Eigen::Index At = 2; At <= 32; At += 2) {
      if (At > 16 && At < 30) continue;
      if (Channels == 4) {
        const double W = M(0, At) * std::sqrt(2.0);
        EXPECT_NEAR(M(1, At) / W, Y[2], 1e-5);  // X
        EXPECT_NEAR(M(2, At) / W, Y[0], 1e-5);  // Y
        EXPECT_NEAR(M(3, At) / W, Y[1], 1e-5);  // Z
        continue;
      }
      const double W = M(0, At);
      Negative += W < 0;
      for (int K = 1; K < Channels; ++K) {
        const double Want = At == 30 && K >= 4 ? 0.0 : Y[static_cast<size_t>(K - 1)];
        EXPECT_NEAR(M(K, At) / W, Want, 1e-5) << "sample " << At << " channel " << K;
      }
    }
    if (Channels > 4) {
      EXPECT_TRUE(Negative > 0 && Negative < 10);  // both signs were seen
    }
  }
}

// The 16 kHz component carries the 8 kHz energy with its sign, reduced by min(E8 / E7, 1).
TEST_F(PointWaveResponsesTest, SixteenKilohertzKeepsTheSignOfTheEightKilohertzEnergy) {
  const auto W16 = [&](float E7, float E8) {
    auto In = BFormatInput(4);
    for (size_t J = 0; J < 8; ++J) In.BFormatOctFilters[J] = {0.0};
    In.EnergySamplesBFormatArray[0][6][1] = E7;
    In.EnergySamplesBFormatArray[0][7][1] = E8;
    return SynthesiseBFormat(In, false, 48000)[bfW][1];
  };
  const double Positive = W16(-1, 4);
  EXPECT_NEAR(std::fabs(Positive), 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(W16(-1, -4), -Positive);
  EXPECT_NEAR(std::fabs(W16(8, -4)), std::sqrt(2.0), 1e-12);  // 4 x min(4 / 8, 1)
  EXPECT_DOUBLE_EQ(W16(1e-6f, -4), -Positive);                // band 7 empty: all of band 8
}

// A plane wave of random-sign noise from each speaker of a five-speaker layout, decoded with
// equal coefficients, puts the most energy on that speaker; with either kind of coefficients the
// mirrored source gives the mirrored energies (second order: each harmonic of the direction meets
// the same harmonic of the speaker's azimuth).
TEST_F(PointWaveResponsesTest, SurroundSourceAtASpeakerIsLoudestThereAndMirrorsSymmetrically) {
  const std::vector<double> Theta = {0, 30 * Deg, -30 * Deg, 110 * Deg, -110 * Deg};
  const size_t Mirror[5] = {0, 2, 1, 4, 3};
  const auto W = RandomSignNoise(400, 5);
  for (const bool Fitted : {false, true})
    for (const bool SecondOrder : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "fitted " << Fitted << ", second order " << SecondOrder);
      TRandomGenerator Random(23);
      const auto C = SurroundDecodingCoefficients(Theta, SecondOrder, Fitted, Random);
      const auto Energies = [&](double Alpha) {
        std::array<std::vector<double>, 4> B{W, W, W, std::vector<double>(W.size(), 0.0)};
        for (size_t I = 0; I < W.size(); ++I) {
          B[bfX][I] *= std::cos(Alpha);
          B[bfY][I] *= std::sin(Alpha);
        }
        std::vector<double> E;
        for (const double T : Theta) {
          std::vector<double> Feed(W.size(), 0.0);
          DecodeSurroundSpeaker(B, static_cast<int32_t>(W.size()), T, 5, SecondOrder, C, 1.0, 0,
                                Feed);
          double Sum = 0;
          for (double X : Feed) Sum += X * X;
          E.push_back(Sum);
        }
        return E;
      };
      for (size_t S = 0; S < 5; ++S) {
        const auto E = Energies(Theta[S]);
        const auto Mirrored = Energies(-Theta[S]);
        if (!Fitted) {
          EXPECT_EQ(std::max_element(E.begin(), E.end()) - E.begin(), static_cast<long>(S));
        }
        const double Largest = *std::max_element(E.begin(), E.end());
        for (size_t H = 0; H < 5; ++H) EXPECT_NEAR(Mirrored[Mirror[H]], E[H], 1e-9 * Largest);
      }
    }
}

// X, Y and Z carry the sign of W, so a plane wave's second-order terms must be W (not |W|) times
// the harmonics: then each speaker plays a scaled copy of the pressure, whatever its signs.
TEST_F(PointWaveResponsesTest, PlaneWaveReachesEverySpeakerAsAScaledCopyOfItsPressure) {
  const std::vector<double> Theta = {0, 30 * Deg, -30 * Deg, 110 * Deg, -110 * Deg};
  const auto W = RandomSignNoise(200, 9);
  const double Alpha = 50 * Deg;
  std::array<std::vector<double>, 4> B{W, W, W, std::vector<double>(W.size(), 0.0)};
  for (size_t I = 0; I < W.size(); ++I) {
    B[bfX][I] *= std::cos(Alpha);
    B[bfY][I] *= std::sin(Alpha);
  }
  TRandomGenerator Random(23);
  const auto C = SurroundDecodingCoefficients(Theta, true, false, Random);
  for (const double T : Theta) {
    std::vector<double> Feed(W.size(), 0.0);
    DecodeSurroundSpeaker(B, static_cast<int32_t>(W.size()), T, 5, true, C, 1.0, 0, Feed);
    const double Gain = Feed[0] / W[0];
    for (size_t I = 0; I < W.size(); ++I)
      ASSERT_NEAR(Feed[I], Gain * W[I], 1e-12) << "speaker " << T / Deg << ", sample " << I;
  }
}

// Two decoding speakers: U = 0 and V = the side's sign, equal coefficients, nothing drawn.
TEST_F(PointWaveResponsesTest, StereoDecodesWithoutASystem) {
  const std::vector<double> Theta = {30 * Deg, -30 * Deg};
  TRandomGenerator Random(23), Untouched(23);
  const auto C = SurroundDecodingCoefficients(Theta, true, true, Random);
  EXPECT_EQ(Random.Next(), Untouched.Next());
  for (double X : C) EXPECT_DOUBLE_EQ(X, 0.5);
  const std::array<std::vector<double>, 4> B{std::vector<double>{1}, std::vector<double>{0.5},
                                             std::vector<double>{0.7}, std::vector<double>{0}};
  for (size_t H = 0; H < 2; ++H) {
    std::vector<double> Feed(3, 0.0);
    DecodeSurroundSpeaker(B, 1, Theta[H], 2, false, C, 2.0, 2, Feed);
    EXPECT_NEAR(Feed[2], 2.0 * (0.5 + (H == 0 ? 0.7 : -0.7)), 1e-12);
    EXPECT_EQ(Feed[0], 0.0);
  }
}

// A layout with a low-frequency speaker, written through the whole step: one wave channel per
// speaker in the order of the position bits, the layout's mask, and the speaker that the
// arrivals come from is the loudest of the decoding speakers.
TEST_F(PointWaveResponsesTest, SurroundFileFollowsTheLayout) {
  auto& S = Setup.SurroundSound;
  const struct {
    double Az;
    uint32_t Mask;
  } Layout[6] = {{0, 0x4}, {30, 0x1}, {-30, 0x2}, {110, 0x10}, {-110, 0x20}, {0, 0x8}};
  S.NumberOfSpeakers = 6;
  for (int K = 0; K < 6; ++K) {
    S.Speakers[K].Position = {static_cast<float>(2 * std::cos(Layout[K].Az * Deg)),
                              static_cast<float>(2 * std::sin(Layout[K].Az * Deg)), 0.0f};
    S.Speakers[K].ChannelMask = Layout[K].Mask;
  }
  S.SubLowPassFreq = 100;
  S.SubDeltaFallFreq = 100;
  S.SubAPass = 0.5;
  S.SubAStop = 30;
  Setup.DoSurroundDecoding = true;
  Setup.WaveOutFormat = wavExtensible32IEEEfloat;  // the plain format has no channel mask
  Setup.BFormatEncoding = TBFormatEncoding::bformatAmbiSonic2Order;
  auto In = BFormatInput(3000);
  TRandomGenerator R(7);
  for (size_t At = 0; At < 2000; ++At) AddArrival(In, At, -30 * Deg, 0, R.Next());
  WritePointWaveResponses(In, Setup);
  EXPECT_FALSE(Exists(TFiles::BFormat));
  const TRealMatrix M = Read(TFiles::SurRound);
  ASSERT_EQ(M.rows(), 6);
  TWAveObject File(Name(TFiles::SurRound), TWAveObject::fmOpenRead);
  ASSERT_TRUE(File.ReadHeader());
  EXPECT_EQ(File.ChannelMask(), 0x3Fu);
  // Wave channels: 0x1 (30°), 0x2 (-30°), 0x4 (0°), 0x8 (low), 0x10 (110°), 0x20 (-110°).
  std::vector<double> E;
  for (Eigen::Index C = 0; C < 6; ++C) E.push_back(M.row(C).squaredNorm());
  for (const int C : {0, 2, 4, 5}) EXPECT_GT(E[1], E[static_cast<size_t>(C)]) << C;
  EXPECT_GT(E[3], 0.0);
}

// Identical ears correlate fully in every band; a response that ends within 80 ms of its onset
// (though more than 80 ms after its start) has no late part and gives no IACC file.
TEST_F(PointWaveResponsesTest, IACCOfADioticResponseAndOfAShortOne) {
  auto Ear = RandomSignNoise(24000, 3, 1e-4);
  for (size_t I = 0; I < 1000; ++I) Ear[I] = 0;  // onset at about 21 ms
  TIACCRecord R;
  ASSERT_TRUE(CalcBinauralIACC(Ear, Ear, 24000, 48000, R));
  for (size_t B = 0; B < 8; ++B) {
    EXPECT_NEAR(R.Early[B], 1.0, 1e-5);
    EXPECT_NEAR(R.Late[B], 1.0, 1e-5);
    EXPECT_NEAR(R.total[B], 1.0, 1e-5);
  }

  Setup.DoBinaural = true;
  for (const size_t Length : {size_t{24000}, size_t{4500}}) {  // 4500: 73 ms after the onset
    SCOPED_TRACE(Length);
    std::filesystem::remove(Name(TFiles::IACC));
    TPointWaveInput In;
    In.FileNameOfKind = [this](TFiles Kind) { return Name(Kind); };
    In.HRTFSampleRate = 48000;
    In.SamplesArrLeftEar.assign(Ear.begin(), Ear.begin() + static_cast<long>(Length));
    In.SamplesArrRightEar = In.SamplesArrLeftEar;
    In.SamplesArrayLength = static_cast<int32_t>(Length);
    WritePointWaveResponses(In, Setup);
    EXPECT_EQ(Read(TFiles::WavBRIR).cols(), static_cast<Eigen::Index>(Length));
    EXPECT_EQ(Exists(TFiles::IACC), Length == 24000);
  }
}

// Silence: a one-sample binaural file with the factor 0, no IACC, B-format or surround file.
TEST_F(PointWaveResponsesTest, SilentResponses) {
  Setup.DoBinaural = Setup.DoBFormat = Setup.DoSurroundDecoding = true;
  Setup.BinauralDCFilter = Setup.BFormatDCFilter = true;
  Setup.SurroundSound.NumberOfSpeakers = 2;
  Setup.SurroundSound.Speakers[0].Position = {1, 1, 0};
  Setup.SurroundSound.Speakers[1].Position = {1, -1, 0};
  auto In = BFormatInput(500);
  In.HRTFSampleRate = 48000;
  In.SamplesArrLeftEar.assign(500, 0.0);
  In.SamplesArrRightEar.assign(500, 0.0);
  In.SamplesArrayLength = 500;
  WritePointWaveResponses(In, Setup);
  TWAveObject File(Name(TFiles::WavBRIR), TWAveObject::fmOpenRead);
  ASSERT_TRUE(File.ReadHeader());
  EXPECT_EQ(File.NSamples(), 1);
  EXPECT_EQ(File.NChannels(), 2);
  EXPECT_EQ(File.AttenuationFactor, 0.0f);
  EXPECT_FALSE(Exists(TFiles::IACC));
  EXPECT_FALSE(Exists(TFiles::BFormat));
  EXPECT_FALSE(Exists(TFiles::SurRound));
}

}  // namespace
