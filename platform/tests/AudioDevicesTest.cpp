#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/AudioDevices.h"
#include "platform/LoopbackAudio.h"
#include "testsupport/TestSupport.h"

namespace telvo::platform {
namespace {

// Plays Signal (frames of Channels values, interleaved) once, then silence; keeps what the
// callback was given as input.
struct TPlayOnce {
  std::vector<float> Signal;
  int Channels = 1;
  int InChannels = 0;
  size_t At = 0;
  std::vector<float> Heard;

  TAudioCallback Callback() {
    return [this](const float* In, float* Out, int Frames) {
      if (In) Heard.insert(Heard.end(), In, In + Frames * InChannels);
      for (int F = 0; F < Frames; ++F)
        for (int C = 0; C < Channels; ++C)
          Out[F * Channels + C] = At < Signal.size() ? Signal[At++] : 0.0f;
    };
  }
};

// The loopback's room against the convolution sum written out, with responses longer than a
// block so that the tails cross blocks; two channels with their own responses; the callback's
// input is the same recording one block late.
TEST(LoopbackAudioTest, RecordsThePlayedSignalConvolvedWithTheRoom) {
  const std::vector<double> H0{0.5, 0, 0, 0, 0, 0, 0, -0.25, 0, 0, 0.125};
  const std::vector<double> H1{0, 1};
  TLoopbackAudioDevice Device({{H0, H1}, 0, 1, {}});
  TPlayOnce Player;
  Player.Channels = 2;
  Player.InChannels = 2;
  for (int I = 0; I < 9; ++I) {
    Player.Signal.push_back(static_cast<float>(I + 1));     // left: 1 .. 9
    Player.Signal.push_back(static_cast<float>(-(I % 3)));  // right
  }
  TAudioStreamParameters P;
  P.SampleRate = 1000;
  P.InputChannels = 2;
  P.OutputChannels = 2;
  P.FramesPerBlock = 4;
  ASSERT_EQ(Device.Open(P, Player.Callback()), "");
  ASSERT_EQ(Device.Start(), "");
  ASSERT_TRUE(Device.WaitForFrames(40, 10000));
  Device.Stop();
  const auto Rec = Device.Recording();
  ASSERT_EQ(Rec.size(), 2u);
  ASSERT_GE(Rec[0].size(), 40u);
  for (size_t N = 0; N < 40; ++N) {
    double L = 0, R = 0;
    for (size_t K = 0; K < 9; ++K) {
      if (N >= K && N - K < H0.size()) L += (K + 1.0) * H0[N - K];
      if (N == K + 1) R = -static_cast<double>(K % 3);
    }
    EXPECT_FLOAT_EQ(Rec[0][N], static_cast<float>(L)) << N;
    EXPECT_FLOAT_EQ(Rec[1][N], static_cast<float>(R)) << N;
  }
  ASSERT_GE(Player.Heard.size(), 2u * 40);
  for (size_t N = 0; N < 4; ++N) EXPECT_EQ(Player.Heard[2 * N], 0.0f);
  for (size_t N = 4; N < 40; ++N) {
    EXPECT_EQ(Player.Heard[2 * N], Rec[0][N - 4]) << N;
    EXPECT_EQ(Player.Heard[2 * N + 1], Rec[1][N - 4]) << N;
  }
}

// Silence in the room leaves the noise alone: its RMS is the one asked for, and the same seed
// gives the same noise.
TEST(LoopbackAudioTest, NoiseHasItsLevelAndRepeatsWithItsSeed) {
  auto Record = [](uint32_t Seed) {
    TLoopbackAudioDevice Device({{}, 0.01, Seed, {}});
    TPlayOnce Silence;
    TAudioStreamParameters P;
    P.OutputChannels = 1;
    P.InputChannels = 1;
    EXPECT_EQ(Device.Open(P, Silence.Callback()), "");
    EXPECT_EQ(Device.Start(), "");
    EXPECT_TRUE(Device.WaitForFrames(48000, 10000));
    Device.Stop();
    std::vector<float> R = Device.Recording()[0];
    R.resize(48000);
    return R;
  };
  const std::vector<float> A = Record(7);
  double Sum = 0;
  for (float V : A) Sum += double{V} * V;
  EXPECT_NEAR(std::sqrt(Sum / A.size()), 0.01, 0.0002);
  EXPECT_EQ(Record(7), A);
  EXPECT_NE(Record(8), A);
}

TEST(LoopbackAudioTest, RefusesAStreamWithoutChannels) {
  TLoopbackAudioDevice Device({});
  TAudioStreamParameters P;
  EXPECT_NE(Device.Open(P, [](const float*, float*, int) {}), "");
  EXPECT_NE(Device.Start(), "");
}

// Every device-side sample format opens. The sound system here has the null device of a private
// ALSA set-up, which opens, starts and stops but has no clock: the test stops it by its frame
// count. One device lives through the test, so that the sound system is set up only once.
TEST(AudioDevicesTest, NullDeviceOpensStartsAndStopsInEveryFormat) {
  testing::TTempFolder Home("telvo-audio");
  testing::WriteTextFile(Home / ".asoundrc", "pcm.!default { type null }\n");
  testing::TEnvScope SetHome("HOME", Home.Path());
  auto Device = OpenAudioDevice("");
  EXPECT_FALSE(Device->HasHostVolume());
  const auto Devices = ListAudioDevices();
  bool HasDefault = false;
  for (const auto& D : Devices) HasDefault = HasDefault || D.IsDefaultOutput;
  if (!HasDefault) GTEST_SKIP() << "no sound output device, not even the null device";
  EXPECT_FALSE(AudioOutputDeviceNames().empty());
  TAudioStreamParameters Stereo;
  Stereo.OutputChannels = 2;
  EXPECT_EQ(CheckAudioFormat("", Stereo), "");
  EXPECT_NE(CheckAudioFormat("", TAudioStreamParameters{}), "");
  for (const auto Format : {TAudioSampleFormat::Float32, TAudioSampleFormat::Int16,
                            TAudioSampleFormat::Int24, TAudioSampleFormat::Int32}) {
    TAudioStreamParameters P;
    P.SampleRate = 48000;
    P.OutputChannels = 2;
    P.Format = Format;
    ASSERT_EQ(Device->Open(P, [](const float*, float* Out, int Frames) {
      for (int I = 0; I < 2 * Frames; ++I) Out[I] = 0.5f;
    }),
              "");
    ASSERT_EQ(Device->Start(), "");
    for (int Wait = 0; Wait < 5000 && Device->FramesDone() < 4800; ++Wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Device->Stop();
    EXPECT_GE(Device->FramesDone(), 4800);
    EXPECT_FALSE(Device->IsActive());
  }
  Device->Close();
}

}  // namespace
}  // namespace telvo::platform
