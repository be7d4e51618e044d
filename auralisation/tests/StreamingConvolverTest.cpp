#include "auralisation/StreamingConvolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "auralisation/FftConvolution.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "platform/LoopbackAudio.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

std::vector<double> Noise(size_t N, uint32_t Seed, double Amp) {
  std::vector<double> V(N);
  for (double& X : V) {
    Seed = Seed * 1664525u + 1013904223u;
    X = Amp * (static_cast<double>(Seed >> 8) / 8388608.0 - 1.0);
  }
  return V;
}

// A decaying noise response of N samples at full scale 1, both ears different.
TStreamingResponse Response(size_t N, int32_t Rate, uint32_t Seed) {
  TStreamingResponse R;
  R.SampleRate = Rate;
  R.L = Noise(N, Seed, 1);
  R.R = Noise(N, Seed + 7, 1);
  for (size_t i = 0; i < N; ++i) {
    const double D = std::exp(-6.0 * static_cast<double>(i) / static_cast<double>(N));
    R.L[i] *= 0.3 * D;
    R.R[i] *= 0.2 * D;
  }
  return R;
}

std::vector<double> Add(std::vector<double> A, const std::vector<double>& B) {
  if (A.size() < B.size()) A.resize(B.size());
  for (size_t i = 0; i < B.size(); ++i) A[i] += B[i];
  return A;
}

}  // namespace

TEST(StreamingConvolverTest, BlocksOverlapAddToTheFullConvolutionInEverySetting) {
  const int64_t N = 50;
  const size_t Blocks = 5;
  const TStreamingResponse P = Response(N, 8000, 3), S = Response(N, 8000, 11);
  const std::vector<double> InL = Noise(N * Blocks, 21, 1000), InR = Noise(N * Blocks, 33, 1000);
  struct TCase {
    int Setting;
    std::vector<double> WantL, WantR;
  };
  const TCase Cases[] = {
      {chMonoSource, FftConvolve(InL, P.L), FftConvolve(InL, P.R)},
      {chSymmetric, Add(FftConvolve(InL, P.L), FftConvolve(InR, P.R)),
       Add(FftConvolve(InL, P.R), FftConvolve(InR, P.L))},
      {chCustom, Add(FftConvolve(InL, P.L), FftConvolve(InR, S.L)),
       Add(FftConvolve(InL, P.R), FftConvolve(InR, S.R))},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Setting);
    TStreamingBlockConvolver Conv(N);
    const auto PS = Conv.MakeSpectra(P), SS = Conv.MakeSpectra(S);
    std::vector<double> OutL(N), OutR(N);
    for (size_t b = 0; b < Blocks; ++b) {
      Conv.Process(C.Setting, *PS, SS.get(), InL.data() + b * N, InR.data() + b * N, OutL.data(),
                   OutR.data());
      for (int64_t i = 0; i < N; ++i) {
        const size_t k = b * N + static_cast<size_t>(i);
        ASSERT_NEAR(OutL[i], C.WantL[k], 1e-9 * 1000 * N) << k;
        ASSERT_NEAR(OutR[i], C.WantR[k], 1e-9 * 1000 * N) << k;
      }
    }
  }
}

TEST(StreamingConvolverTest, FactsOfTheDesign) {
  // 1.5 s at 44.1 kHz: N = 66150, two queued blocks (88200 / 66150 rounds to 1), 1.5 s of
  // silence before the first output.
  EXPECT_EQ(StreamingQueuedBlocks(44100, 66150), 2);
  EXPECT_EQ(StreamingQueuedBlocks(48000, 4800), 20);
  EXPECT_EQ(StreamingFirstBlockStatus(66150, 44100),
            "Silence while reading first input block - duration: 1.50 s");

  // Gain 200 on a loud block comes down by the excess in 0.1 dB steps; the lower gain then
  // holds for blocks no louder.
  double Gain = StreamingMaxGain;
  const double Peak = 1e6;
  const double S0 = std::pow(10.0, 0.0) / StreamingInputScale;
  const double Excess = std::nearbyint(200 * std::log10(S0 * Peak)) / 10;
  const double S = StreamingBlockScale(Gain, 0, Peak);
  EXPECT_DOUBLE_EQ(Gain, 200 - Excess);
  EXPECT_NEAR(20 * std::log10(S * Peak), 0, 0.05);
  const double Lowered = Gain;
  StreamingBlockScale(Gain, 0, Peak);
  StreamingBlockScale(Gain, 0, Peak / 10);
  EXPECT_DOUBLE_EQ(Gain, Lowered);
  // The gain stops at the floor of its box.
  Gain = -StreamingMaxGain + 1;
  StreamingBlockScale(Gain, 0, 1e30);
  EXPECT_DOUBLE_EQ(Gain, -StreamingMaxGain);
}

class StreamingConvolverFiles : public ::testing::Test {
 protected:
  TTempFolder Dir{"telvo-stream"};
};

TEST_F(StreamingConvolverFiles, RefusesResponsesAndFilesOfAnotherRate) {
  TStreamingConvolver C({}, {});
  ASSERT_EQ(C.SetPrimary(Response(100, 16000, 1), 1), "");
  EXPECT_EQ(C.BlockLength(), 100);
  // A later job at another rate would play at the wrong speed: refused, the first one kept.
  const std::string Refused = C.SetPrimary(Response(100, 44100, 2), 2);
  EXPECT_EQ(Refused, StreamingResponseRateMessage(2, 44100, 16000));
  EXPECT_EQ(C.SampleRate(), 16000);
  EXPECT_NE(C.SetSecondary(Response(100, 22050, 2), 3), "");
  EXPECT_FALSE(C.HasSecondary());
  // A later response of another length is padded or cut to N.
  EXPECT_EQ(C.SetPrimary(Response(300, 16000, 2), 4), "");
  EXPECT_EQ(C.BlockLength(), 100);

  const std::string Mono = Dir / "mono.wav", Stereo = Dir / "stereo.wav", Other = Dir / "other.wav";
  WriteTestWave(Mono, 16000, {std::vector<float>(200, 0.1f)});
  WriteTestWave(Stereo, 16000, {std::vector<float>(200, 0.1f), std::vector<float>(200, 0.2f)});
  WriteTestWave(Other, 22050, {std::vector<float>(200, 0.1f)});

  EXPECT_EQ(C.OpenSignalFile(Other), StreamingIncompatibleRate);
  EXPECT_FALSE(C.SignalFileIsOpen());

  ASSERT_EQ(C.OpenSignalFile(Stereo), "");
  EXPECT_EQ(C.SetChannelSetting(chSymmetric), chSymmetric);
  EXPECT_EQ(C.SetChannelSetting(chCustom), chMonoSource) << "no secondary response";
  ASSERT_EQ(C.SetSecondary(Response(100, 16000, 9), 5), "");
  EXPECT_EQ(C.SetChannelSetting(chCustom), chCustom);
  // A mono file forces "Mono source", on opening and afterwards.
  ASSERT_EQ(C.OpenSignalFile(Mono), "");
  EXPECT_EQ(C.ChannelSetting(), chMonoSource);
  EXPECT_EQ(C.SetChannelSetting(chSymmetric), chMonoSource);
  EXPECT_EQ(C.SignalChannels(), 1);
  EXPECT_EQ(C.SignalSamples(), 200);
}

// Plays a signal file through the loopback device at real pace and compares what came out with
// the offline convolution scaled as the block scale gives.
class StreamingLoopback : public StreamingConvolverFiles {
 protected:
  static constexpr int32_t Rate = 16000;
  static constexpr size_t N = 400;
  static constexpr size_t SignalLength = 6000;

  struct TRun {
    std::vector<float> RecL, RecR;
    std::vector<double> WantL, WantR;  // at full scale 1
    int64_t Underruns = 0;
    bool Drained = false;
  };

  TRun Run(bool Dither) {
    const TStreamingResponse P = Response(N, Rate, 4);
    std::vector<float> Dry(SignalLength);
    const std::vector<double> D = Noise(SignalLength, 17, 0.5);
    for (size_t i = 0; i < SignalLength; ++i) Dry[i] = static_cast<float>(D[i]);
    const std::string File = Dir / "dry.wav";
    WriteTestWave(File, Rate, {Dry});

    std::mutex Lock;
    std::condition_variable Done;
    TRun Result;
    TStreamingEvents Events;
    Events.Drained = [&] {
      std::lock_guard G(Lock);
      Result.Drained = true;
      Done.notify_all();
    };
    TStreamingSetup Setup;
    Setup.Dither = Dither;
    Setup.FramesPerDeviceBlock = 64;
    Setup.DitherSeed = 5;
    TStreamingConvolver C(Setup, Events);
    EXPECT_EQ(C.SetPrimary(P, 1), "");
    EXPECT_EQ(C.OpenSignalFile(File), "");
    // A gain well below clipping: the clip protection must not act.
    const double Gain = 100;
    C.SetGain(Gain);
    platform::TLoopbackAudioDevice* Device = nullptr;
    EXPECT_EQ(C.Start([&] {
      auto D = std::make_unique<platform::TLoopbackAudioDevice>(platform::TLoopbackRoom{}, true);
      Device = D.get();
      return D;
    }),
              "");
    const int64_t Frames = static_cast<int64_t>(SignalLength + 4 * N) + Rate / 10;
    EXPECT_TRUE(Device->WaitForFrames(Frames, 20000));
    EXPECT_FALSE(C.RequestClose()) << "the first close is refused while blocks are queued";
    {
      std::unique_lock G(Lock);
      Done.wait_for(G, std::chrono::seconds(10), [&] { return Result.Drained; });
    }
    EXPECT_TRUE(C.RequestClose());
    EXPECT_DOUBLE_EQ(C.Gain(), Gain);
    Result.Underruns = C.Underruns();
    const auto Rec = Device->Recording();
    C.Stop();
    Result.RecL = Rec.at(0);
    Result.RecR = Rec.at(1);

    std::vector<double> X(SignalLength);
    for (size_t i = 0; i < SignalLength; ++i)
      X[i] = static_cast<double>(Dry[i]) * 32767 * StreamingInputScale;
    double G = Gain;
    const double S = StreamingBlockScale(G, 0, 0);
    Result.WantL = FftConvolve(X, P.L);
    Result.WantR = FftConvolve(X, P.R);
    for (double& V : Result.WantL) V *= S;
    for (double& V : Result.WantR) V *= S;
    return Result;
  }

  // The lag at which the recording best matches, and the largest difference there in 16-bit
  // steps over the whole convolution.
  static std::pair<size_t, double> Align(const TRun& R) {
    size_t Best = 0;
    double BestDiff = 1e30;
    const size_t Length = R.WantL.size();
    for (size_t Lag = 0; Lag + Length <= R.RecL.size(); ++Lag) {
      double Diff = 0;
      for (size_t i = 0; i < Length && Diff < BestDiff; ++i)
        Diff = std::max({Diff, std::abs(R.RecL[Lag + i] * 32768.0 - R.WantL[i] * 32767),
                         std::abs(R.RecR[Lag + i] * 32768.0 - R.WantR[i] * 32767)});
      if (Diff < BestDiff) {
        BestDiff = Diff;
        Best = Lag;
      }
    }
    return {Best, BestDiff};
  }
};

TEST_F(StreamingLoopback, PlaysTheOfflineConvolutionWithinOneAndAHalfSteps) {
  const TRun R = Run(false);
  EXPECT_TRUE(R.Drained);
  EXPECT_EQ(R.Underruns, 0);
  double Peak = 0;
  for (double V : R.WantL) Peak = std::max(Peak, std::abs(V));
  ASSERT_GT(Peak, 0.05);
  ASSERT_LT(Peak, 1.0);
  const auto [Lag, Diff] = Align(R);
  std::printf("streaming convolver lag %zu frames (N = %zu), largest difference %.3f steps\n", Lag,
              N, Diff);
  EXPECT_GE(Lag, N);
  EXPECT_LE(Diff, 1.5);
}

TEST_F(StreamingLoopback, DitheredOutputStaysBelowMinus70dB) {
  // The shaped noise is a level: the rms of the difference, re full scale.
  const TRun R = Run(true);
  const auto [Lag, Peak] = Align(R);
  double Sum = 0;
  const size_t Length = R.WantL.size();
  for (size_t i = 0; i < Length; ++i) {
    const double DL = R.RecL[Lag + i] * 32768.0 - R.WantL[i] * 32767;
    const double DR = R.RecR[Lag + i] * 32768.0 - R.WantR[i] * 32767;
    Sum += DL * DL + DR * DR;
  }
  const double Rms = std::sqrt(Sum / static_cast<double>(2 * Length));
  std::printf("streaming convolver with dither: lag %zu frames, difference rms %.2f steps "
              "(%.1f dB re full scale), peak %.1f steps\n",
              Lag, Rms, 20 * std::log10(Rms / 32768), Peak);
  EXPECT_LT(20 * std::log10(Rms / 32768), -70);
}

TEST(StreamingConvolverTest, SwitchingThePrimaryJobCutsTheOldTail) {
  // The worker takes the new response and drops the tail before its next block; driven here by
  // hand through the block convolver as the worker does.
  const int64_t N = 64;
  TStreamingBlockConvolver Conv(N);
  const auto A = Conv.MakeSpectra(Response(N, 8000, 1));
  const TStreamingResponse NewResponse = Response(N, 8000, 2);
  const auto B = Conv.MakeSpectra(NewResponse);
  const std::vector<double> In1 = Noise(N, 3, 100), In2 = Noise(N, 4, 100), Zero(N, 0.0);
  std::vector<double> L(N), R(N);
  Conv.Process(chMonoSource, *A, nullptr, In1.data(), Zero.data(), L.data(), R.data());
  Conv.ClearTails();
  Conv.Process(chMonoSource, *B, nullptr, In2.data(), Zero.data(), L.data(), R.data());
  const std::vector<double> Want = FftConvolve(In2, NewResponse.L);
  for (int64_t i = 0; i < N; ++i) ASSERT_NEAR(L[i], Want[static_cast<size_t>(i)], 1e-6);
}
