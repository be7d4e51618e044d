#include "auralisation/OfflineConvolution.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "auralisation/AuralisationSetupChanges.h"
#include "auralisation/tests/RunnerTestLists.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

// Deterministic values in -Amp..Amp.
std::vector<float> ScaledNoise(size_t N, uint32_t Seed, float Amp) {
  std::vector<float> V(N);
  for (float& X : V) {
    Seed = Seed * 1664525u + 1013904223u;
    X = Amp * (static_cast<float>(Seed >> 8) / 8388608.0f - 1.0f);
  }
  return V;
}

std::vector<double> DirectConvolution(const std::vector<double>& X, const std::vector<float>& H) {
  std::vector<double> Y(X.size() + H.size() - 1, 0.0);
  for (size_t i = 0; i < X.size(); ++i)
    for (size_t j = 0; j < H.size(); ++j) Y[i + j] += X[i] * H[j];
  return Y;
}

bool Exists(const std::string& Name) { return std::filesystem::exists(Name); }

class OfflineConvolutionTest : public ::testing::Test {
 protected:
  TTempFolder Dir{"telvo-conv"};
  std::string Signal = Dir / "dry.wav";
  std::string Impulse = Dir / "ir.wav";
  std::string Out = Dir / "out.wav";

  TConvolutionRequest Request(TTelvoWaveFormat Format = wav32IEEEfloat) const {
    TConvolutionRequest R;
    R.WaveInSignalFile = Signal;
    R.WaveOutFileName = Out;
    R.BinauralFileName = Impulse;
    R.WaveOutFormat = Format;
    R.ApplyFFTNormalization = true;
    R.LevelAdjustmentIndB = -16.74f;  // with a recording level of 0 dB: an output gain of 1
    return R;
  }
};

TEST_F(OfflineConvolutionTest, EqualsTheDirectConvolutionOfEveryChannel) {
  // 700 samples in blocks of 64 against a 3-channel response of 40: the odd channel has no
  // partner, the others share a complex spectrum.
  const TChannels Dry{ScaledNoise(700, 1, 0.5f), ScaledNoise(700, 2, 0.5f)};
  const TChannels Ir{ScaledNoise(40, 3, 0.5f), ScaledNoise(40, 4, 0.5f), ScaledNoise(40, 5, 0.5f)};
  const float SignalAttn = 0.5f, ImpulseAttn = 0.8f;
  WriteTestWave(Signal, 44100, Dry, SignalAttn);
  WriteTestWave(Impulse, 44100, Ir, ImpulseAttn);
  EXPECT_EQ(ConvolutionFftLength(40), 128);
  const double Scale = 32767.0 * 32767.0 / (262144.0 * 262144.0) / (SignalAttn * ImpulseAttn);
  for (const int32_t Channel : {-1, 1}) {
    std::vector<double> X(700);
    for (size_t n = 0; n < 700; ++n)
      X[n] = Channel < 0 ? (static_cast<double>(Dry[0][n]) + Dry[1][n]) / 2 : Dry[1][n];
    TConvolutionRequest R = Request();
    R.ChannelToUse = Channel;
    int32_t Blocks = 0;
    const TConvolutionOutcome O =
        ConvolveSignalWithImpulseResponse(R, {[&](int32_t B, int32_t) { Blocks = B; }, {}}, nullptr);
    ASSERT_TRUE(O.Ok) << O.ErrorString;
    EXPECT_EQ(Blocks, 11);
    const TChannels Y = ReadTestWave(Out);
    ASSERT_EQ(Y.size(), 3u);
    double Peak = 0;
    for (size_t c = 0; c < 3; ++c) {
      const std::vector<double> Expected = DirectConvolution(X, Ir[c]);
      ASSERT_EQ(Y[c].size(), Expected.size());
      for (size_t n = 0; n < Expected.size(); ++n) {
        EXPECT_NEAR(Y[c][n], Expected[n] * Scale, 2e-6 * Scale) << c << " " << n;
        Peak = std::max(Peak, std::fabs(Expected[n] * Scale));
      }
    }
    EXPECT_NEAR(O.MaxdB, 20 * std::log10(Peak), 1e-3);
  }
}

TEST_F(OfflineConvolutionTest, RefusalsCancelAndSilentResponse) {
  WriteTestWave(Signal, 48000, {ScaledNoise(300, 1, 0.5f)});
  WriteTestWave(Impulse, 44100, {ScaledNoise(20, 2, 0.5f), ScaledNoise(20, 3, 0.5f)});
  WriteTestWave(Out, 44100, {{0.1f}});  // an older result of the same name goes
  TConvolutionOutcome O = ConvolveSignalWithImpulseResponse(Request(), {}, nullptr);
  EXPECT_FALSE(O.Ok);
  EXPECT_EQ(O.ErrorString, ConvolutionRateMismatchMessage(Impulse, 44100, Signal, 48000));
  EXPECT_FALSE(Exists(Out));

  // Cancelled after the first of several blocks: no file, no level.
  WriteTestWave(Signal, 44100, {ScaledNoise(300, 1, 0.5f)});
  std::atomic<bool> Cancel{false};
  int32_t LastBlock = 0;
  O = ConvolveSignalWithImpulseResponse(Request(),
                                        {[&](int32_t, int32_t B) {
                                           LastBlock = B;
                                           Cancel = true;
                                         },
                                         {}},
                                        &Cancel);
  EXPECT_FALSE(O.Ok);
  EXPECT_TRUE(O.ErrorString.empty());
  EXPECT_EQ(O.MaxdB, -99);
  EXPECT_EQ(LastBlock, 1);
  EXPECT_FALSE(Exists(Out));

  // A channel the signal does not have is refused.
  TConvolutionRequest R = Request();
  R.ChannelToUse = 1;
  O = ConvolveSignalWithImpulseResponse(R, {}, nullptr);
  EXPECT_FALSE(O.Ok);
  EXPECT_NE(O.ErrorString.find("no channel 2"), std::string::npos);

  // A silent response (attenuation factor 0) gives one silent sample.
  WriteTestWave(Impulse, 44100, {ScaledNoise(20, 2, 0.5f), ScaledNoise(20, 3, 0.5f)}, 0.0f);
  O = ConvolveSignalWithImpulseResponse(Request(), {}, nullptr);
  EXPECT_TRUE(O.Ok);
  EXPECT_EQ(O.MaxdB, -99);
  const TChannels Y = ReadTestWave(Out);
  ASSERT_EQ(Y.size(), 2u);
  EXPECT_EQ(Y[0], std::vector<float>{0.0f});
}

TEST_F(OfflineConvolutionTest, OverloadOfTheOutputFormatFailsAndErases) {
  // Full-scale DC through a unit tap, 12 dB up: above what 16 bits hold, within a float file.
  WriteTestWave(Signal, 44100, {std::vector<float>(300, 0.9f)});
  std::vector<float> Tap(10, 0.0f);
  Tap[0] = 1;
  WriteTestWave(Impulse, 44100, {Tap, Tap});
  const double Scale = 32767.0 * 32767.0 / (262144.0 * 262144.0);
  TConvolutionRequest R = Request(wav16bitPCM);
  R.LevelAdjustmentIndB = static_cast<float>(-16.74 + 20 * std::log10(4 / Scale));
  int Levels = 0;
  TConvolutionOutcome O =
      ConvolveSignalWithImpulseResponse(R, {{}, [&](float) { ++Levels; }}, nullptr);
  EXPECT_FALSE(O.Ok);
  EXPECT_EQ(O.ErrorString, ConvolutionOverloadMessage);
  EXPECT_NEAR(O.MaxdB, 20 * std::log10(3.6), 1e-3);  // the peak reached is kept
  EXPECT_EQ(Levels, 2);
  EXPECT_FALSE(Exists(Out));
  R.WaveOutFormat = wav32IEEEfloat;
  O = ConvolveSignalWithImpulseResponse(R, {}, nullptr);
  EXPECT_TRUE(O.Ok) << O.ErrorString;

  // The free space asked for follows the output's format, whatever the signal's.
  EXPECT_EQ(ConvolutionBytesNeeded(1000, 100, 2, wav16bitPCM), 1100 * 2 * 2 + 1000000);
  EXPECT_EQ(ConvolutionBytesNeeded(1000, 100, 2, wav32IEEEfloat), 1100 * 4 * 2 + 1000000);

  struct TCase {
    double Value;
    TTelvoWaveFormat Format;
    bool Fits;
  };
  const double Inf = std::numeric_limits<double>::infinity();
  for (const TCase& C : {TCase{1.0, wav16bitPCM, true}, TCase{-1.0, wav16bitPCM, true},
                         TCase{1.0001, wav16bitPCM, false}, TCase{-1.0001, wav16bitPCM, false},
                         TCase{1.0, wav24bitPCM, false}, TCase{0.9999999, wav24bitPCM, true},
                         TCase{1.5, wav32bitPCM, true}, TCase{1.5, wav8bitPCM, false},
                         TCase{1e30, wav32IEEEfloat, true}, TCase{Inf, wav32IEEEfloat, false},
                         TCase{std::nan(""), wavExtensible32IEEEfloat, false}})
    EXPECT_EQ(SampleFitsWaveFormat(C.Value, C.Format), C.Fits) << C.Value << " " << int{C.Format};
}

// An overloaded run reports the peak of the whole output, and the recording level adjusted to it
// convolves without overload in every integer format: also when the loudest part comes after
// the block that overloaded first, and when the level has to come down by a fraction of 0.01 dB.
TEST_F(OfflineConvolutionTest, AdjustedRecordingLevelConvolvesWithoutOverload) {
  std::vector<float> Tap(10, 0.0f);
  Tap[0] = 1;
  WriteTestWave(Impulse, 44100, {Tap, Tap});
  const double Scale = 32767.0 * 32767.0 / (262144.0 * 262144.0);
  struct TCase {
    const char* What;
    float Start;  // the first 32 samples (two blocks); 0.9 after them, 4 times louder out
    TTelvoWaveFormat Format;
  };
  for (const TCase& C : {TCase{"loudest at once", 0.9f, wav16bitPCM},
                         TCase{"loudest later", 0.3f, wav16bitPCM},
                         TCase{"loudest later, 24 bits", 0.3f, wav24bitPCM}}) {
    SCOPED_TRACE(C.What);
    std::vector<float> Dry(300, 0.9f);
    std::fill_n(Dry.begin(), 32, C.Start);
    WriteTestWave(Signal, 44100, {Dry});
    TConvolutionRequest R = Request(C.Format);
    R.LevelAdjustmentIndB = static_cast<float>(-16.74 + 20 * std::log10(4 / Scale));
    TConvolutionOutcome O = ConvolveSignalWithImpulseResponse(R, {}, nullptr);
    ASSERT_FALSE(O.Ok);
    EXPECT_EQ(O.ErrorString, ConvolutionOverloadMessage);
    EXPECT_NEAR(O.MaxdB, 20 * std::log10(3.6), 1e-3);

    telvo::testing::TRunnerTestLists T("telvo-adjust", {1});
    T.Lists->ConvolvesArray[1].ConvFormatArray[playBinaural].OutLevel = O.MaxdB;
    float Level = 0;
    ASSERT_TRUE(AdjustRecordingLevel(*T.Lists, playBinaural, Level));
    R.WavWavAttenuationIndB = Level;
    O = ConvolveSignalWithImpulseResponse(R, {}, nullptr);
    EXPECT_TRUE(O.Ok) << O.ErrorString << " at " << Level << " dB";
    EXPECT_LT(O.MaxdB, 0);
    EXPECT_GT(O.MaxdB, -0.02);
  }
}

TEST_F(OfflineConvolutionTest, InputCalibrationIsPerSampleAndKeyedByTheSignal) {
  // A 1 kHz sine (A-weighting 0 dB there) of amplitude 0.5: the same gain for 5, 10 and 20 s. A
  // gain of 0.00001 over the rms per half analysis block (40,000 to 160,000 samples in blocks of
  // 65,536 to 262,144) would stand 16 dB below this one at 5 s and rise by 3 dB with every
  // doubling; the two agree only for signals of 2^22 samples.
  auto Sine = [](size_t N, double Amplitude = 0.5) {
    std::vector<float> V(N);
    for (size_t n = 0; n < N; ++n)
      V[n] = static_cast<float>(Amplitude * std::sin(2 * 3.141592653589793 * 1000.0 * n / 8000.0));
    return V;
  };
  const double Expected = InputCalibrationRms / (0.5 / std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(InputCalibrationRms, 0.00001 * std::sqrt(double{1 << 22}));
  std::string Notice;
  for (const size_t Seconds : {5, 10, 20}) {
    const std::string Name = Dir / ("sine" + std::to_string(Seconds) + ".wav");
    WriteTestWave(Name, 8000, {Sine(Seconds * 8000), Sine(Seconds * 8000)});
    EXPECT_NEAR(GetInputCalibrationGain(Name, -1, Notice), Expected, 0.01 * Expected) << Seconds;
    EXPECT_NEAR(GetInputCalibrationGain(Name, 1, Notice), Expected, 0.01 * Expected) << Seconds;
    EXPECT_TRUE(Notice.empty());
    EXPECT_TRUE(Exists(InputCalibrationFileName(Name)));
  }
  // The second call reads the cache: a cache that names the signal is believed as it is.
  const std::string Name = Dir / "sine5.wav";
  std::vector<uint8_t> Cache = ReadBinaryFile(InputCalibrationFileName(Name));
  const float Marked = 123.0f;
  std::memcpy(Cache.data(), &Marked, 4);
  WriteBinaryFile(InputCalibrationFileName(Name), Cache);
  EXPECT_EQ(GetInputCalibrationGain(Name, -1, Notice), 123.0f);
  // A replaced signal (another size) is measured again.
  WriteTestWave(Name, 8000, {Sine(6 * 8000), Sine(6 * 8000)});
  EXPECT_NEAR(GetInputCalibrationGain(Name, -1, Notice), Expected, 0.01 * Expected);
  // So is one of the same size at half the level, written later: twice the gain.
  const auto Written = std::filesystem::last_write_time(Name);
  WriteTestWave(Name, 8000, {Sine(6 * 8000, 0.25), Sine(6 * 8000, 0.25)});
  std::filesystem::last_write_time(Name, Written + std::chrono::seconds(2));
  EXPECT_NEAR(GetInputCalibrationGain(Name, -1, Notice), 2 * Expected, 0.02 * Expected);
  // A cache in the old layout (gains only) is measured again too.
  WriteBinaryFile(InputCalibrationFileName(Name), std::vector<uint8_t>(12, 0));
  EXPECT_NEAR(GetInputCalibrationGain(Name, 0, Notice), 2 * Expected, 0.02 * Expected);

  // A silent signal keeps its level, says so, and leaves no cache.
  const std::string Quiet = Dir / "quiet.wav";
  WriteTestWave(Quiet, 8000, {std::vector<float>(8000, 0.0f)});
  EXPECT_EQ(GetInputCalibrationGain(Quiet, -1, Notice), 1.0f);
  EXPECT_NE(Notice.find("silent"), std::string::npos);
  EXPECT_FALSE(Exists(InputCalibrationFileName(Quiet)));
}

TEST_F(OfflineConvolutionTest, ItemsInParallelGiveTheSameFiles) {
  WriteTestWave(Signal, 44100, {ScaledNoise(5000, 1, 0.5f)});
  WriteTestWave(Impulse, 44100, {ScaledNoise(300, 3, 0.5f), ScaledNoise(300, 4, 0.5f)});
  std::vector<TConvolutionRequest> Requests;
  for (int i = 0; i < 4; ++i) {
    Requests.push_back(Request());
    Requests.back().WaveOutFileName = Dir / ("out" + std::to_string(i) + ".wav");
  }
  const std::vector<TConvolutionOutcome> O = ConvolveSignalsWithImpulseResponses(Requests, nullptr);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(O[static_cast<size_t>(i)].Ok);
    EXPECT_EQ(ReadBinaryFile(Requests[static_cast<size_t>(i)].WaveOutFileName),
              ReadBinaryFile(Requests[0].WaveOutFileName));
  }
}

}  // namespace
