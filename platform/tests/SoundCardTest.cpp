// The sound-card layer against a fake alsa-lib: the names of devices and precisions, the choice
// of the master element, its range in dB, outside changes, the pairing of input and output, and
// what is left with no card at all, and an input card recording at a rate of its own.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/LoopbackAudio.h"
#include "platform/SoundCard.h"
#include "platform/tests/FakeSoundCard.h"

namespace telvo::platform {
namespace {

TEST(SoundCardTest, NamesOfDevicesAndPrecisions) {
  EXPECT_EQ(PrecisionNames({TAudioSampleFormat::Int16, TAudioSampleFormat::Int24, TAudioSampleFormat::Int32,
                            TAudioSampleFormat::Float32}),
            (std::vector<std::string>{"16bit", "24bit", "32bit", "32bit float"}));
  EXPECT_EQ(PrecisionFormat("24bit"), TAudioSampleFormat::Int24);
  EXPECT_FALSE(PrecisionFormat("24bit/32"));

  struct TCase {
    const char* Listed;
    const char* Hw;
    const char* Mixer;
  };
  for (const TCase& C : {TCase{"USB Audio CODEC: USB Audio (hw:1,0)", "hw:1,0", "hw:1"},
                         TCase{"HDA Intel PCH: ALC892 Digital (hw:0,12)", "hw:0,12", "hw:0"},
                         TCase{"pulse", "", "default"}, TCase{"default", "", "default"},
                         TCase{"Loopback", "", "default"}, TCase{"(hw:1,0) in the middle", "", "default"},
                         TCase{"Odd (hw:x,0)", "", "default"}, TCase{"Trailing blank (hw:2,3) ", "hw:2,3", "hw:2"}}) {
    EXPECT_EQ(HardwareDeviceOf(C.Listed), C.Hw) << C.Listed;
    EXPECT_EQ(MixerCardOf(C.Listed), C.Mixer) << C.Listed;
  }
  EXPECT_EQ(SoundServerDevice({"hw card (hw:0,0)", "default", "pipewire"}), "pipewire");
  EXPECT_EQ(SoundServerDevice({"hw card (hw:0,0)", "pulse", "default"}), "pulse");
  EXPECT_EQ(SoundServerDevice({"hw card (hw:0,0)"}), "");
}

TEST(SoundCardTest, TheMasterElementHasAVolumeInDbAndAUsualName) {
  TMixerSide NoDb = DbSide(100, -50, 0);
  NoDb.HasDb = false;
  const TMixerSide Db = DbSide(100, -50, 0);
  // Playback: "Master" without dB does not count; "PCM" before the unknown "Headphone Jack".
  const std::vector<TMixerElement> Card{Element("Headphone Jack", Db), Element("Master", NoDb),
                                        Element("PCM", Db, {}, 1), Element("PCM", Db),
                                        Element("Mic Boost", {}, Db), Element("Capture", {}, Db)};
  EXPECT_EQ(ChooseMixerElement(Card, true), 3);
  EXPECT_EQ(ChooseMixerElement(Card, false), 5);
  // No usual name: the first element with a volume in dB.
  EXPECT_EQ(ChooseMixerElement({Element("Master", NoDb), Element("Front Mic", {}, Db)}, false), 1);
  EXPECT_EQ(ChooseMixerElement({Element("Master", NoDb), Element("Digital", {}, NoDb)}, true), -1);
  EXPECT_EQ(ChooseMixerElement({}, true), -1);
}

TEST(SoundCardTest, MasterVolumeMapsStepsToDbAndFindsOutsideChanges) {
  // 31 steps of 1.5 dB from -45 to 0 dB.
  auto Mixer = std::make_unique<TFakeMixer>();
  Mixer->List = {Element("Master", DbSide(30, -45, 0))};
  Mixer->Step(0, true) = 20;  // -15 dB
  TFakeMixer& M = *Mixer;
  TMasterVolume V(std::move(Mixer), true);
  ASSERT_TRUE(V.Available());
  EXPECT_EQ(V.ElementName(), "Master");
  EXPECT_DOUBLE_EQ(V.Range().Min, -45);
  EXPECT_DOUBLE_EQ(V.Range().Max, 0);
  EXPECT_DOUBLE_EQ(V.Range().Step, 1.5);
  EXPECT_DOUBLE_EQ(V.Db(), -15);

  // The program's own setting takes the step at or below and is no outside change.
  V.SetDb(-10);
  EXPECT_DOUBLE_EQ(V.Db(), -10.5);
  EXPECT_FALSE(V.Poll());
  V.SetDb(12);  // above the range: the top
  EXPECT_DOUBLE_EQ(V.Db(), 0);
  EXPECT_FALSE(V.Poll());

  // Someone else moves it: seen once.
  M.Step(0, true) = 10;
  EXPECT_TRUE(V.Poll());
  EXPECT_DOUBLE_EQ(V.Db(), -30);
  EXPECT_FALSE(V.Poll());
  EXPECT_GE(M.Events, 4);

  V.Unmute();
  EXPECT_FALSE(M.Muted.at({0, true}));
}

TEST(SoundCardTest, AMutedLowestStepIsNotPartOfTheRange) {
  // Step 0 mutes, steps 1 .. 61 run from -60 to 0 dB.
  TFakeMixer M;
  M.List = {Element("PCM", DbSide(61, -99999.99, 0))};
  const TVolumeRange R = MixerVolumeRange(M, 0, true);
  EXPECT_DOUBLE_EQ(R.Min, -60);
  EXPECT_DOUBLE_EQ(R.Max, 0);
  EXPECT_DOUBLE_EQ(R.Step, 1);

  // A muted card reads as the bottom of the range, not as -99999 dB.
  auto Mixer = std::make_unique<TFakeMixer>();
  Mixer->List = M.List;
  Mixer->Step(0, true) = 0;
  TMasterVolume V(std::move(Mixer), true);
  EXPECT_DOUBLE_EQ(V.Db(), -60);
}

TEST(SoundCardTest, InputAndOutputArePairedByTheDevicesTheyOpen) {
  const std::vector<std::string> Listed{"Card A (hw:0,0)", "Card B (hw:1,0)", "pulse", "default"};
  const auto I16 = TAudioSampleFormat::Int16, F32 = TAudioSampleFormat::Float32;
  struct TCase {
    TSoundCardChoice In, Out;
    std::vector<std::string> Listed;
    const char *InDevice, *OutDevice;
    bool Duplex;
  };
  for (const TCase& C : {
           // One card alone in both directions with one format: one duplex stream.
           TCase{{"Card A (hw:0,0)", true, I16}, {"Card A (hw:0,0)", true, I16}, Listed,
                 "Card A (hw:0,0)", "Card A (hw:0,0)", true},
           // The same card with two formats cannot be one stream.
           TCase{{"Card A (hw:0,0)", true, I16}, {"Card A (hw:0,0)", true, F32}, Listed,
                 "Card A (hw:0,0)", "Card A (hw:0,0)", false},
           // Two cards.
           TCase{{"Card A (hw:0,0)", true, I16}, {"Card B (hw:1,0)", true, I16}, Listed,
                 "Card A (hw:0,0)", "Card B (hw:1,0)", false},
           // Shared directions meet in the sound server.
           TCase{{"Card A (hw:0,0)", false, F32}, {"Card B (hw:1,0)", false, F32}, Listed, "pulse", "pulse", true},
           TCase{{"Card A (hw:0,0)", true, I16}, {"Card A (hw:0,0)", false, F32}, Listed,
                 "Card A (hw:0,0)", "pulse", false},
           // Without a sound server shared mode opens the device itself.
           TCase{{"Card A (hw:0,0)", false, F32}, {"Card B (hw:1,0)", false, F32}, {"Card A (hw:0,0)", "Card B (hw:1,0)"},
                 "Card A (hw:0,0)", "Card B (hw:1,0)", false}}) {
    const TDevicePairing P = PairDevices(C.In, C.Out, C.Listed);
    EXPECT_EQ(P.InputDevice, C.InDevice);
    EXPECT_EQ(P.OutputDevice, C.OutDevice);
    EXPECT_EQ(P.Duplex, C.Duplex) << C.InDevice << " / " << C.OutDevice;
  }
}

TEST(SoundCardTest, TwoCardsRunTwoStreamsWithTheirOwnMixers) {
  auto Api = std::make_shared<TFakeApi>();
  Api->Mixers["hw:1"] = {Element("PCM", DbSide(30, -45, 0))};
  Api->Mixers["hw:0"] = {Element("Mic", {}, DbSide(40, -20, 20))};
  std::vector<std::string> Opened;
  std::vector<TLoopbackAudioDevice*> Devices;
  const TNamedDeviceFactory Factory = [&](const std::string& Name) {
    Opened.push_back(Name);
    auto D = std::make_unique<TLoopbackAudioDevice>(TLoopbackRoom{{{1.0}}, 0, 1, {}});
    Devices.push_back(D.get());
    return D;
  };
  auto Device = OpenSoundCard({"Mic card (hw:0,0)", true, TAudioSampleFormat::Int24},
                              {"Speaker card (hw:1,0)", true, TAudioSampleFormat::Int16}, Api, Factory,
                              std::vector<std::string>{"Mic card (hw:0,0)", "Speaker card (hw:1,0)"});
  EXPECT_EQ(Api->MixersOpened, (std::vector<std::string>{"hw:1", "hw:0"}));
  ASSERT_TRUE(Device->HasMasterVolume(true));
  ASSERT_TRUE(Device->HasMasterVolume(false));
  EXPECT_DOUBLE_EQ(Device->MasterVolumeRange(false).Max, 20);
  EXPECT_DOUBLE_EQ(Device->MasterVolumeDb(false), 20);

  std::atomic<int> InCalls{0}, OutCalls{0}, BothCalls{0};
  TAudioStreamParameters P;
  P.SampleRate = 1000;
  P.InputChannels = 2;
  P.OutputChannels = 1;
  P.FramesPerBlock = 16;
  ASSERT_EQ(Device->Open(P, [&](const float* In, float* Out, int) {
              if (In && Out) ++BothCalls;
              if (In) ++InCalls;
              if (Out) ++OutCalls;
            }),
            "");
  ASSERT_EQ(Opened, (std::vector<std::string>{"Speaker card (hw:1,0)", "Mic card (hw:0,0)"}));
  // The output stream only plays in its own format, the input stream only records in its own.
  EXPECT_EQ(Devices[0]->Parameters().InputChannels, 0);
  EXPECT_EQ(Devices[0]->Parameters().OutputChannels, 1);
  EXPECT_EQ(Devices[0]->Parameters().Format, TAudioSampleFormat::Int16);
  EXPECT_EQ(Devices[1]->Parameters().InputChannels, 2);
  EXPECT_EQ(Devices[1]->Parameters().OutputChannels, 0);
  EXPECT_EQ(Devices[1]->Parameters().Format, TAudioSampleFormat::Int24);
  ASSERT_EQ(Device->Start(), "");
  ASSERT_TRUE(Devices[0]->WaitForFrames(160, 10000));
  ASSERT_TRUE(Devices[1]->WaitForFrames(160, 10000));
  Device->Stop();
  EXPECT_GT(InCalls.load(), 0);
  EXPECT_GT(OutCalls.load(), 0);
  EXPECT_EQ(BothCalls.load(), 0);

  // An outside change of the input card's mixer reaches the callback when the timer looks.
  int Changes = 0;
  Device->SetVolumeChangedCallback([&] { ++Changes; });
  Device->PollMasterVolume();
  EXPECT_EQ(Changes, 0);
  Api->Step("hw:0", 0, false) = 10;
  Device->PollMasterVolume();
  EXPECT_EQ(Changes, 1);
  EXPECT_DOUBLE_EQ(Device->MasterVolumeDb(false), -10);
  Device->SetMasterVolumeDb(true, -7);
  EXPECT_DOUBLE_EQ(Device->MasterVolumeDb(true), -7.5);
  Device->PollMasterVolume();
  EXPECT_EQ(Changes, 1);
  Device->Close();
}

TEST(SoundCardTest, AnInputCardWithoutTheRunsRateRecordsAtOneOfItsOwn) {
  struct TCase {
    std::vector<double> Supported;
    double Hardware;
  };
  for (const TCase& C : {TCase{{44100, 48000, 96000}, 48000}, TCase{{22050, 44100, 88200, 96000}, 96000},
                         TCase{{8000, 44100, 22050}, 22050}, TCase{{}, 48000}})
    EXPECT_EQ(InputHardwareRate(48000, C.Supported), C.Hardware) << C.Supported.size();
  EXPECT_EQ(ResamplingInputLine(44100, 48000), "Resampling input from 44100 Hz to 48000 Hz");

  // Only an input on its own stream records at a rate of its own.
  TFakeApi Api;
  Api.Rates["Mic card (hw:0,0)"] = {44100};
  Api.Rates["pulse"] = {44100};
  const std::vector<std::string> Listed{"Mic card (hw:0,0)", "Speaker card (hw:1,0)", "pulse"};
  const TSoundCardChoice Mic{"Mic card (hw:0,0)", true, TAudioSampleFormat::Int24};
  const TSoundCardChoice Speaker{"Speaker card (hw:1,0)", false, TAudioSampleFormat::Float32};
  EXPECT_EQ(InputRateOfRun(Mic, Speaker, 2, 48000, Api, Listed), 44100);
  EXPECT_EQ(InputRateOfRun(Mic, Speaker, 0, 48000, Api, Listed), 48000);
  const TSoundCardChoice SharedMic{"Mic card (hw:0,0)", false, TAudioSampleFormat::Float32};
  EXPECT_EQ(InputRateOfRun(SharedMic, Speaker, 2, 48000, Api, Listed), 48000);  // one duplex stream
}

// A stream whose blocks the test hands in itself.
class TBlockDevice final : public TAudioDevice {
 public:
  TAudioStreamParameters Parameters;
  TAudioCallback Callback;
  std::string Name() const override { return "block"; }
  std::string Open(const TAudioStreamParameters& P, TAudioCallback C) override {
    Parameters = P;
    Callback = std::move(C);
    return {};
  }
  std::string Start() override { return {}; }
  void Stop() override {}
  void Close() override {}
  bool IsActive() const override { return true; }
  int64_t FramesDone() const override { return 0; }
};

TEST(SoundCardTest, AToneRecordedAt44100HzKeepsItsFrequencyLevelAndTimeAt48000Hz) {
  auto Api = std::make_shared<TFakeApi>();
  Api->Rates["Mic card (hw:0,0)"] = {8000, 22050, 44100};
  std::vector<TBlockDevice*> Devices;
  const TNamedDeviceFactory Factory = [&](const std::string&) {
    auto D = std::make_unique<TBlockDevice>();
    Devices.push_back(D.get());
    return D;
  };
  auto Device = OpenSoundCard({"Mic card (hw:0,0)", true, TAudioSampleFormat::Int24},
                              {"Speaker card (hw:1,0)", true, TAudioSampleFormat::Int16}, Api, Factory,
                              std::vector<std::string>{"Mic card (hw:0,0)", "Speaker card (hw:1,0)"});
  std::vector<float> Got;
  TAudioStreamParameters P;
  P.SampleRate = 48000;
  P.InputChannels = 2;
  P.OutputChannels = 1;
  P.FramesPerBlock = 512;
  ASSERT_EQ(Device->Open(P, [&](const float* In, float*, int Frames) {
              if (In) Got.insert(Got.end(), In, In + 2 * Frames);
            }),
            "");
  ASSERT_EQ(Devices.size(), 2u);
  EXPECT_EQ(Devices[0]->Parameters.SampleRate, 48000);
  EXPECT_EQ(Devices[1]->Parameters.SampleRate, 44100);
  ASSERT_EQ(Device->Start(), "");

  // 0.1 s of silence, then 1 kHz at 0.5 on the first channel and -0.25 on the second.
  constexpr double Pi = 3.14159265358979323846;
  const auto Tone = [&](double Seconds) { return Seconds < 0.1 ? 0.0 : std::sin(2 * Pi * 1000 * (Seconds - 0.1)); };
  const int Blocks = 87;  // about a second
  std::vector<float> Block(2 * 512);
  for (int Start = 0; Start < Blocks * 512; Start += 512) {
    for (int i = 0; i < 512; ++i) {
      const double T = Tone((Start + i) / 44100.0);
      Block[2 * static_cast<std::size_t>(i)] = static_cast<float>(0.5 * T);
      Block[2 * static_cast<std::size_t>(i) + 1] = static_cast<float>(-0.25 * T);
    }
    Devices[1]->Callback(Block.data(), nullptr, 512);
  }
  // The converter holds back only a few blocks' worth of frames.
  const auto OutFrames = static_cast<int>(Got.size() / 2);
  const double Expected = Blocks * 512 * 48000.0 / 44100;
  EXPECT_GT(OutFrames, Expected - 1024);
  EXPECT_LE(OutFrames, Expected + 1);

  // Sample by sample the tone at 48 kHz, starting where it started: no latency to account for.
  double MaxError = 0, OnsetError = 0, Sum0 = 0, Sum1 = 0;
  int N = 0;
  for (int i = 0; i < std::min(OutFrames, 43200); ++i) {
    const double T = Tone(i / 48000.0);
    // The tone's start has a kink whose highest harmonics the filter takes off.
    double& Error = i >= 4800 - 100 && i < 4800 + 100 ? OnsetError : MaxError;
    Error = std::max({Error, std::fabs(Got[2 * static_cast<std::size_t>(i)] - 0.5 * T),
                         std::fabs(Got[2 * static_cast<std::size_t>(i) + 1] + 0.25 * T)});
    if (i >= 9600) {
      Sum0 += double(Got[2 * static_cast<std::size_t>(i)]) * Got[2 * static_cast<std::size_t>(i)];
      Sum1 += double(Got[2 * static_cast<std::size_t>(i) + 1]) * Got[2 * static_cast<std::size_t>(i) + 1];
      ++N;
    }
  }
  EXPECT_LT(MaxError, 1e-5);
  EXPECT_LT(OnsetError, 5e-3);
  EXPECT_NEAR(20 * std::log10(std::sqrt(2 * Sum0 / N) / 0.5), 0, 0.01);
  EXPECT_NEAR(20 * std::log10(std::sqrt(2 * Sum1 / N) / 0.25), 0, 0.01);
  Device->Close();
}

TEST(SoundCardTest, WithoutACardThereIsNeitherFormatNorMixer) {
  if (std::filesystem::exists("/proc/asound/cards")) GTEST_SKIP() << "this machine has sound cards";
  const auto Api = AlsaSoundCardApi();
  EXPECT_TRUE(Api->HardwareFormats("hw:0,0", true).empty());
  EXPECT_TRUE(Api->HardwareFormats("hw:0,0", false).empty());
  EXPECT_EQ(Api->OpenMixer("hw:0"), nullptr);
  // The run's device then has no master volume: the window scales the sweep itself.
  auto Device = OpenSoundCard({"Card (hw:0,0)", true, TAudioSampleFormat::Int16},
                              {"Card (hw:0,0)", true, TAudioSampleFormat::Int16}, Api);
  EXPECT_FALSE(Device->HasMasterVolume(true));
  EXPECT_FALSE(Device->HasMasterVolume(false));
  Device->PollMasterVolume();
  TAudioStreamParameters P;
  P.InputChannels = 1;
  P.OutputChannels = 1;
  EXPECT_NE(Device->Open(P, [](const float*, float*, int) {}), "");
}

}  // namespace
}  // namespace telvo::platform
