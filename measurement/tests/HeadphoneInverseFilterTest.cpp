#include "auralisation/HeadphoneInverseFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "auralisation/HeadphoneFilter.h"
#include "jobs/WaveMatrix.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TTempFolder;

namespace {

std::string ReadText(const std::string& Name) {
  std::ifstream In(Name);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// A two-channel headphone response: a short resonant pulse, the right ear 20 samples earlier.
TRealMatrix HeadphoneResponse() {
  TRealMatrix M = TRealMatrix::Zero(2, 6000);
  for (int c = 0; c < 2; ++c) {
    const int Onset = c == 0 ? 300 : 280;
    for (int i = 0; i < 400; ++i)
      M(c, Onset + i) = std::exp(-i / 12.0) * std::cos(2 * M_PI * 3000 * i / 44100.0) +
                        (i == 0 ? 0.5 : 0.0);
  }
  return M;
}

}  // namespace

TEST(HeadphoneInverseFilterTest, FilterLengthFollowsTheSampleRate) {
  const struct {
    double Fs;
    int32_t Length;
  } Cases[] = {{8000, 1024}, {44100, 2048}, {48000, 2048}, {96000, 4096}, {192000, 8192}};
  for (const auto& C : Cases) EXPECT_EQ(HeadphoneFilterLength(C.Fs), C.Length) << C.Fs;
}

TEST(HeadphoneInverseFilterTest, MakeDesignsOnceAndEqualisesTheResponse) {
  TTempFolder Dir;
  const std::string SavedDir = SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Dir.Path();
  const std::string Response = Dir / "phones.wav";
  WriteMatrixToWaveFile(Response, HeadphoneResponse(), false, 44100);
  EXPECT_FALSE(MakeHeadphoneInverseFilterFile(Dir / "absent.wav"));
  EXPECT_FALSE(std::filesystem::exists(Dir / "absent.invEx1"));

  ASSERT_TRUE(MakeHeadphoneInverseFilterFile(Response));
  const std::string Filter = Dir / "phones.invEx1";
  ASSERT_TRUE(std::filesystem::exists(Filter));
  // The start at the earlier (right) channel's onset, found a sample or two ahead of it.
  int Start = -1, Length = -1;
  ASSERT_EQ(std::sscanf(ReadText(Dir / "phones.ini").c_str(),
                        "[FFTStart]\nValue=%d\n\n[FFTLength]\nValue=%d\n", &Start, &Length),
            2);
  EXPECT_GE(Start, 275);
  EXPECT_LE(Start, 280);
  EXPECT_EQ(Length, 2048);
  TRealMatrix Inverse;
  double Fs = 0;
  ReadWaveFileToMatrix(Filter, Inverse, Fs);
  EXPECT_EQ(Fs, 44100);
  EXPECT_EQ(Inverse.rows(), 2);
  EXPECT_EQ(Inverse.cols(), 2048);

  // Response times inverse is flat within a dB over the band the response covers.
  THeadphoneEQ EQ;
  EXPECT_TRUE(EQ.LoadWaveFileAndSettings(Response));
  EXPECT_FALSE(EQ.HasBeenUpdated);
  for (Eigen::Index k = 10; k < EQ.FrequencyResponse.cols() * 3 / 4; ++k) {
    const double Gain = std::abs(EQ.FrequencyResponse(0, k) * EQ.InverseFrequencyResponse(0, k));
    ASSERT_NEAR(20 * std::log10(Gain), 0, 1.0) << k;
  }
  // A second make reads the ini file and leaves the filter as it is.
  const auto Time = std::filesystem::last_write_time(Filter);
  std::filesystem::last_write_time(Filter, Time - std::chrono::hours(1));
  ASSERT_TRUE(MakeHeadphoneInverseFilterFile(Response));
  EXPECT_EQ(std::filesystem::last_write_time(Filter), Time - std::chrono::hours(1));

  // The made filter is the one the binaural responses are equalised with.
  std::vector<double> Left(10, 0.0), Right(10, 0.0);
  Left[0] = Right[0] = 1;
  ASSERT_TRUE(ApplyHeadphoneInverseFilter(Left, Right, Response));
  EXPECT_EQ(Left.size(), 10U + 2047U);
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = SavedDir;
}

TEST(HeadphoneInverseFilterTest, DeepBandsAreNotBoosted) {
  // A response whose spectrum falls 30 dB below its maximum above 10 kHz: a plain inverse would
  // lift that band by 30 dB; the regularised one stays near the level of -20 dB of the maximum.
  THeadphoneEQ EQ;
  EQ.Fs = 44100;
  EQ.Channels = 1;
  EQ.FFTLengthInSamples = 1024;
  TComplexMatrix Spectrum = TComplexMatrix::Ones(1, 513);
  for (int k = 233; k < 513; ++k) Spectrum(0, k) = std::pow(10.0, -30 / 20.0);
  TRealMatrix Pulse;
  InverseRealFFT(Pulse, Spectrum);
  EQ.ImpulseResponse = Pulse;
  EQ.ImpulseResponseLengthInSamples = 1024;
  EQ.Compute();
  double Low = 0, High = 0;
  for (int k = 20; k < 200; ++k) Low = std::max(Low, std::abs(EQ.InverseFrequencyResponse(0, k)));
  for (int k = 300; k < 500; ++k) High = std::max(High, std::abs(EQ.InverseFrequencyResponse(0, k)));
  EXPECT_NEAR(Low, 1, 0.05);
  EXPECT_LT(20 * std::log10(High / Low), 15);
}
