/*
 * Writes small wave files into a temporary folder, loads them into a player and compares gain,
 * volume, position, messages and output samples with worked values. Behind the player sits either
 * a loopback device, whose recording is compared sample by sample, or an idle one that leaves the
 * position to the player's own calls. The player gets its device from a factory, and for the
 * loopback tests that factory also fills the fixture's pointer. Those tests load and play first,
 * wait until enough frames have passed, and only then read the recording.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/WaveObject.h"
#include "audio/WavePlayer.h"
#include "auralisation/FftConvolution.h"
#include "core/MessageDlg.h"
#include "platform/LoopbackAudio.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using platform::TLoopbackAudioDevice;
using platform::TLoopbackRoom;

// The frame count goes into the header ahead of the data, so it has to match the samples written
// below. A failing ASSERT here marks the test as failed but returns only from this helper, and the
// caller goes on. The wave object is local, so it is destroyed before the caller loads the file.
void WriteMono(const std::string& Path, int Rate, const std::vector<float>& Samples, float Factor) {
  TWAveObject W(Path, TWAveObject::fmCreate);
  ASSERT_TRUE(W.WriteHeader(Rate, 1, static_cast<int64_t>(Samples.size()), wav32IEEEfloat, Factor,
                            false, 0));
  TOneSamplePerchannel F{};
  for (float V : Samples) {
    F[0] = V;
    ASSERT_TRUE(W.WriteSample(F));
  }
}

// A device that opens and starts but never asks for a block: the position stays where the
// player puts it.
class TIdleDevice final : public platform::TAudioDevice {
 public:
  std::string Name() const override { return "Idle"; }
  // The callback is dropped, so no block can ever be requested. The empty string reports success:
  // the tests on this device expect Load to be Ok.
  std::string Open(const platform::TAudioStreamParameters&, platform::TAudioCallback) override {
    return {};
  }
  std::string Start() override {
    FActive = true;
    return {};
  }
  void Stop() override { FActive = false; }
  void Close() override { FActive = false; }
  bool IsActive() const override { return FActive; }
  int64_t FramesDone() const override { return 0; }

 private:
  bool FActive = false;
};

class WavePlayerTest : public ::testing::Test {
 protected:
  // A player on a loopback device into Room; Loopback points at the device while it lives.
  TWavePlayer LoopbackPlayer(TLoopbackRoom Room) {
    // The factory copies Room but holds the fixture by pointer, so the player must not outlive the
    // test. The raw pointer is taken before ownership leaves with the return.
    return TWavePlayer([this, Room] {
      auto D = std::make_unique<TLoopbackAudioDevice>(Room);
      Loopback = D.get();
      return D;
    });
  }
  // Polls about once a millisecond for at least 20 seconds. The last call to Done counts a
  // condition that came true during the final sleep, so Done must be repeatable.
  static bool WaitUntil(const std::function<bool()>& Done) {
    for (int I = 0; I < 20000 && !Done(); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Done();
  }

  TMessageRecorder::Scope Rec;
  testing::TTempFolder Dir{"telvo-player"};
  // Not owned, and null until the factory has run.
  TLoopbackAudioDevice* Loopback = nullptr;
};

TEST_F(WavePlayerTest, GainOfTheAttenuationFactor) {
  struct Case {
    float Factor;
    float GainIndB;
    int Units;
    int Width;
  };
  for (const Case& C : {Case{0.5f, 6.0206f, 602, 973}, Case{1, 0, 0, 477}, Case{-1, 0, 0, 477},
                        Case{2, -6.0206f, -602, 778}, Case{-0.5f, 6.0206f, 602, 973},
                        Case{0.1f, 20, 2000, 973}}) {
    const float G = DenormalizeGainIndB(C.Factor);
    EXPECT_NEAR(G, C.GainIndB, 1e-4) << C.Factor;
    EXPECT_EQ(DenormalizeUnits(G), C.Units) << C.Factor;
    EXPECT_EQ(PlayerWindowWidth(G), C.Width) << C.Factor;
  }
  EXPECT_FALSE(std::isfinite(DenormalizeGainIndB(0)));

  // A missing file answers -1, which the table above turns into a gain of 0 dB. The stored -40
  // comes back as 1, also 0 dB, while 0.5 is returned unchanged.
  EXPECT_EQ(PlayerAttenuationFactor(Dir / "missing.wav"), -1);
  WriteMono(Dir / "low.wav", 1000, {0.5f}, -40);
  EXPECT_EQ(PlayerAttenuationFactor(Dir / "low.wav"), 1);
  WriteMono(Dir / "half.wav", 1000, {0.5f}, 0.5f);
  EXPECT_EQ(PlayerAttenuationFactor(Dir / "half.wav"), 0.5f);
}

TEST_F(WavePlayerTest, VolumeRaisesUpToFullLevel) {
  TWavePlayer Player([] { return std::make_unique<TIdleDevice>(); });
  EXPECT_EQ(Player.Volume(), PlayerFullVolume);
  Player.SetVolume(9000);
  // The result tells whether the limit cut the raise: 9000 + 602 fits, but 9602 + 602 = 10204
  // exceeds the full volume of 10000. Lowering from full by 602 leaves 9398.
  EXPECT_FALSE(Player.RaiseVolume(602));
  EXPECT_EQ(Player.Volume(), 9602);
  EXPECT_TRUE(Player.RaiseVolume(602));
  EXPECT_EQ(Player.Volume(), PlayerFullVolume);
  EXPECT_FALSE(Player.RaiseVolume(-602));
  EXPECT_EQ(Player.Volume(), 9398);
  EXPECT_DOUBLE_EQ(PlayerVolumeToGain(PlayerFullVolume), 1.0);
  // Volume steps are hundredths of a dB below full: (9398 - 10000) / 100 = -6.02 dB.
  EXPECT_NEAR(20 * std::log10(PlayerVolumeToGain(9398)), -6.02, 1e-9);
}

// What the player plays through the loopback device comes back as the file convolved with the
// room's response, to float precision (the noise switched off).
TEST_F(WavePlayerTest, RecordingIsTheFileConvolvedWithTheRoom) {
  // A fixed seed gives the same signal on each run, so a failure can be repeated.
  std::mt19937 Random(3);
  std::uniform_real_distribution<float> U(-0.5f, 0.5f);
  std::vector<float> Signal(3000);
  for (float& V : Signal) V = U(Random);
  std::vector<double> Response(700);
  for (size_t I = 0; I < Response.size(); ++I)
    Response[I] = std::exp(-static_cast<double>(I) / 90.0) * (I % 2 ? -0.6 : 0.8);
  WriteMono(Dir / "dry.wav", 44100, Signal, 1);

  TWavePlayer Player = LoopbackPlayer({{Response}, 0, 1, FftConvolve});
  const TPlayerLoad L = Player.Load(Dir / "dry.wav");
  ASSERT_TRUE(L.Ok) << L.Message;
  EXPECT_EQ(L.GainIndB, 0);
  Player.Play();
  // A full convolution has 3000 + 700 - 1 = 3699 samples. Waiting only for the file's 3000 frames
  // would miss the room's decay.
  const int64_t Length = static_cast<int64_t>(Signal.size() + Response.size() - 1);
  ASSERT_TRUE(Loopback->WaitForFrames(Length, 20000));
  EXPECT_TRUE(WaitUntil([&] { return !Player.Playing(); }));
  const std::vector<float> Heard = Loopback->Recording()[0];
  const std::vector<double> X(Signal.begin(), Signal.end());
  const std::vector<double> Expected = FftConvolve(X, Response);
  ASSERT_GE(Heard.size(), Expected.size());
  // The tolerance scales with the largest expected value, since the float rounding error grows
  // with the signal level.
  double Peak = 0;
  for (double V : Expected) Peak = std::max(Peak, std::fabs(V));
  for (size_t I = 0; I < Expected.size(); ++I)
    ASSERT_NEAR(Heard[I], Expected[I], 1e-6 * Peak) << I;
  // The position stops at the file's 3000 frames; the 699 frames of decay do not count.
  EXPECT_EQ(Player.PositionFrames(), static_cast<int64_t>(Signal.size()));
}

// A silent point response is stored with one sample and the factor 0: it plays silently, with a
// message instead of an infinite gain.
TEST_F(WavePlayerTest, FactorZeroPlaysSilently) {
  // The stored sample is 0.75, so silence can only come from the factor, not from the data.
  WriteMono(Dir / "silent.wav", 44100, {0.75f}, 0);
  TWavePlayer Player = LoopbackPlayer({});
  const TPlayerLoad L = Player.Load(Dir / "silent.wav");
  ASSERT_TRUE(L.Ok);
  EXPECT_TRUE(L.Silent);
  EXPECT_EQ(L.GainIndB, 0);
  EXPECT_NE(L.Message.find("silently"), std::string::npos);
  Player.Play();
  // The file holds a single frame, so this also checks that nothing is heard after its end.
  ASSERT_TRUE(Loopback->WaitForFrames(1024, 20000));
  const std::vector<float> Heard = Loopback->Recording()[0];
  ASSERT_GE(Heard.size(), 1024u);
  for (float V : Heard) ASSERT_EQ(V, 0.0f);
}

TEST_F(WavePlayerTest, MissingOrBrokenFileLoadsNothingWithAMessage) {
  // The idle device opens without error, so a failed load here is due to the file alone.
  TWavePlayer Player([] { return std::make_unique<TIdleDevice>(); });
  TPlayerLoad L = Player.Load(Dir / "missing.wav");
  EXPECT_FALSE(L.Ok);
  EXPECT_EQ(L.GainIndB, 0);
  EXPECT_FALSE(L.Message.empty());
  testing::WriteTextFile(Dir / "text.wav", "not a wave");
  L = Player.Load(Dir / "text.wav");
  EXPECT_FALSE(L.Ok);
  EXPECT_FALSE(L.Message.empty());
  Player.Play();  // nothing loaded: nothing happens
  EXPECT_FALSE(Player.Playing());
}

// Back and forward move by a tenth of the duration, never before the start, and to the start
// past the end; Play at the end starts again.
TEST_F(WavePlayerTest, SeekByTenths) {
  // At 1000 Hz one frame lasts one millisecond, which makes a tenth of this file 1000 ms.
  WriteMono(Dir / "ten.wav", 1000, std::vector<float>(10000, 0.1f), 1);  // 10 s
  TWavePlayer Player([] { return std::make_unique<TIdleDevice>(); });
  ASSERT_TRUE(Player.Load(Dir / "ten.wav").Ok);
  EXPECT_EQ(Player.DurationMs(), 10000);
  struct Case {
    bool Forward;
    int64_t From, To;
  };
  // Forward from 9500 would reach 10500, past the end, and so goes to 0. Back from 500 would reach
  // -500 and stops at 0.
  for (const Case& C : {Case{true, 9500, 0}, Case{false, 500, 0}, Case{true, 2000, 3000},
                        Case{false, 2000, 1000}, Case{true, 8000, 9000}}) {
    Player.SetPositionMs(C.From);
    C.Forward ? Player.Forward() : Player.Back();
    EXPECT_EQ(Player.PositionMs(), C.To) << C.From;
    // Play has not been called yet, so the first case shows that a step also starts the player.
    EXPECT_TRUE(Player.Playing());
  }
  Player.SetPositionMs(10000);
  Player.Play();
  EXPECT_EQ(Player.PositionMs(), 0);
  // Switching repeat on at the end goes back to the start at once, without a call to Play.
  Player.SetPositionMs(10000);
  Player.SetRepeat(true);
  EXPECT_EQ(Player.PositionMs(), 0);
  // A tenth of 1005 ms is 100.5 ms: the step is the even 100.
  WriteMono(Dir / "odd.wav", 1000, std::vector<float>(1005, 0.1f), 1);
  ASSERT_TRUE(Player.Load(Dir / "odd.wav").Ok);
  ASSERT_EQ(Player.DurationMs(), 1005);
  // A step rounded up to 101 would land on 301 here.
  Player.SetPositionMs(200);
  Player.Forward();
  EXPECT_EQ(Player.PositionMs(), 300);
  Player.Back();
  EXPECT_EQ(Player.PositionMs(), 200);
  // 61500 ms is 1 minute, 1 second and 50 hundredths.
  EXPECT_EQ(PlayerStatusText(61500, 600000), "Position: 1:01'50 Duration: 10:00'00");
  // Hundredths are rounded, not cut: 1.12 s is not shown as 0:01'11.
  EXPECT_EQ(PlayerStatusText(1119, 1120), "Position: 0:01'12 Duration: 0:01'12");
}

// Without a sound device the file is still loaded and its length shown; it cannot play.
TEST_F(WavePlayerTest, NoDeviceKeepsTheFileAndSaysWhy) {
  WriteMono(Dir / "short.wav", 1000, std::vector<float>(1120, 0.1f), 1);  // 1.12 s
  // An empty pointer from the factory stands for a machine without a sound device.
  TWavePlayer Player([] { return std::unique_ptr<platform::TAudioDevice>(); });
  const TPlayerLoad L = Player.Load(Dir / "short.wav");
  EXPECT_FALSE(L.Ok);
  EXPECT_NE(L.Message.find("No sound output device"), std::string::npos);
  EXPECT_NE(L.Message.find("short.wav"), std::string::npos);
  EXPECT_EQ(Player.DurationMs(), 1120);
  Player.Play();
  EXPECT_FALSE(Player.Playing());
  EXPECT_EQ(PlayerStatusText(Player.PositionMs(), Player.DurationMs()),
            "Position: 0:00'00 Duration: 0:01'12");
}

// With "repeat" the file starts again at its end until the box is cleared.
TEST_F(WavePlayerTest, RepeatPlaysOnUntilCleared) {
  std::vector<float> Ramp(100);
  // Multiples of 1/128 are exact in float, so the samples can be compared for equality below.
  for (size_t I = 0; I < Ramp.size(); ++I) Ramp[I] = static_cast<float>(I) / 128.0f;
  WriteMono(Dir / "ramp.wav", 8000, Ramp, 1);
  TWavePlayer Player = LoopbackPlayer({});
  ASSERT_TRUE(Player.Load(Dir / "ramp.wav").Ok);
  Player.SetRepeat(true);
  Player.Play();
  ASSERT_TRUE(Loopback->WaitForFrames(2048, 20000));
  EXPECT_TRUE(Player.Playing());
  const std::vector<float> Heard = Loopback->Recording()[0];
  // 2048 frames are 20 full passes and 48 frames more. Frame 100 must already be Ramp[0], so there
  // is no gap between passes.
  for (size_t I = 0; I < 2048; ++I) ASSERT_EQ(Heard[I], Ramp[I % 100]) << I;
  // The pass under way still plays to its end, so the position finishes at 100 and not somewhere
  // inside the file.
  Player.SetRepeat(false);
  EXPECT_TRUE(WaitUntil([&] { return !Player.Playing(); }));
  EXPECT_EQ(Player.PositionFrames(), 100);
}

TEST_F(WavePlayerTest, CopyAsksBeforeReplacing) {
  WriteMono(Dir / "a.wav", 1000, {0.25f}, 1);
  TWavePlayer Player([] { return std::make_unique<TIdleDevice>(); });
  ASSERT_TRUE(Player.Load(Dir / "a.wav").Ok);
  int Asked = 0;
  // The comma counts the question and then gives the answer, so Asked shows how often CopyTo
  // really asked.
  auto Yes = [&] { return ++Asked, true; };
  auto No = [&] { return ++Asked, false; };
  using R = TWavePlayer::TCopyResult;
  // Neither copying the file onto itself nor copying to a new name puts the question.
  EXPECT_EQ(Player.CopyTo(Dir / "a.wav", Yes), R::SameFile);
  EXPECT_EQ(Player.CopyTo(Dir / "b.wav", Yes), R::Copied);
  EXPECT_EQ(Asked, 0);
  testing::WriteTextFile(Dir / "c.wav", "old");
  EXPECT_EQ(Player.CopyTo(Dir / "c.wav", No), R::Kept);
  EXPECT_EQ(testing::ReadTextFile(Dir / "c.wav"), "old");
  EXPECT_EQ(Player.CopyTo(Dir / "c.wav", Yes), R::Copied);
  // One question was answered No and one Yes.
  EXPECT_EQ(Asked, 2);
  EXPECT_EQ(testing::ReadBinaryFile(Dir / "c.wav"), testing::ReadBinaryFile(Dir / "a.wav"));
}

}  // namespace
}  // namespace telvo
