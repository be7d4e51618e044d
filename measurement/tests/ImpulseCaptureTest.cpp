/*
 * Measures a synthetic room with a sweep over a loopback device, lets the capture code turn the
 * recording into an impulse response file, and compares that file with the room response convolved
 * in closed form. The path runs from Configure, which builds the sweep, through
 * MeasureThroughLoopback to CaptureAndSaveImpulseResponses, whose file name callback is played by
 * the test. A second test feeds good and silent channels directly, without the device, to see
 * which of them are saved.
 */
#include "measurement/ImpulseCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <random>

#include "audio/WaveObject.h"
#include "auralisation/FftConvolution.h"
#include "auralisation/HeadphoneInverseFilter.h"
#include "platform/LoopbackAudio.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TTempFolder;

namespace {

constexpr double CaptureRate = 48000;

// A measured-room-like response: 4 ms of flight, the direct sound, three early reflections and
// an exponentially decaying diffuse tail (T = 0.8 s) starting 20 dB below the direct sound.
std::vector<double> RoomResponse() {
  std::vector<double> H(static_cast<size_t>(0.9 * CaptureRate), 0.0);
  std::mt19937 Gen(11);
  std::normal_distribution<double> G(0, 1);
  // Sample 192 at 48 kHz; the reflections and the tail are placed relative to it.
  const size_t Direct = static_cast<size_t>(0.004 * CaptureRate);
  H[Direct] = 1;
  H[Direct + 211] = -0.45;
  H[Direct + 397] = 0.3;
  H[Direct + 640] = 0.22;
  // The tail starts 700 samples (14.6 ms) after the direct sound, behind the last reflection at
  // 640, so the two do not overlap.
  for (size_t i = Direct + 700; i < H.size(); ++i) {
    const double t = (i - Direct) / CaptureRate;
    // Falls 60 dB in 0.8 s. The division by 20 makes it an amplitude, and the factor 0.1 is the
    // -20 dB start.
    H[i] += 0.1 * std::pow(10.0, -60 * t / 0.8 / 20) * G(Gen);
  }
  return H;
}

// CreateSweep comes last so that the sweep is built from the values set before it. The returned
// reference is the argument itself.
TTveSignalSweep& Configure(TTveSignalSweep& S) {
  S.SetSampleRate(CaptureRate);
  S.SetBlockLength(512);
  S.SetEscapeTimeInMs(100);
  S.SetExtraIOLatencyInMS(200);
  S.CreateSweep();
  return S;
}

// Plays the sweep through the loopback room and returns what its microphone recorded.
std::vector<double> MeasureThroughLoopback(TTveSignalSweep& Sweep, const std::vector<double>& H,
                                           double NoiseRms) {
  platform::TLoopbackRoom Room;
  Room.Responses = {H};
  Room.NoiseRms = NoiseRms;
  Room.NoiseSeed = 5;
  Room.Convolve = [](std::span<const double> A, std::span<const double> B) {
    return FftConvolve(A, B);
  };
  platform::TLoopbackAudioDevice Device(Room);
  // Atomic because the stream callback sets it while the loop below polls it, possibly from
  // another thread.
  std::atomic<bool> Ended = false;
  std::vector<float> Block;
  platform::TAudioStreamParameters P;
  P.SampleRate = CaptureRate;
  P.InputChannels = 1;
  P.OutputChannels = 1;
  // Equal to the sweep's block length, so that one delivered block fills one callback; the copy
  // below takes Frames values from Block.
  P.FramesPerBlock = Sweep.BlockLength();
  EXPECT_EQ(Device.Open(P, [&](const float*, float* Out, int Frames) {
    if (Ended) return;
    // True means the sweep has run out, and then nothing is copied from Block.
    Ended = Sweep.DeliverNextBlock(Block);
    if (!Ended) std::copy_n(Block.begin(), Frames, Out);
  }), "");
  EXPECT_EQ(Device.Start(), "");
  // The number of rounds is bounded, so a stalled stream fails the check on Ended instead of
  // hanging the test.
  for (int i = 0; i < 6000 && !Ended; ++i) Device.WaitForFrames(Device.FramesDone() + 512, 100);
  // The callback refers to local variables of this function, so the stream is stopped and closed
  // before they go and before the recording is read.
  Device.Stop();
  Device.Close();
  EXPECT_TRUE(Ended);
  const auto Rec = Device.Recording();
  return {Rec.at(0).begin(), Rec.at(0).end()};
}

std::vector<double> ReadSamples(const std::string& Name, TWAveObject& W) {
  // The header is read first because the sample count used by the loop comes from it.
  EXPECT_TRUE(W.ReadHeader()) << Name;
  std::vector<double> S;
  TOneSamplePerchannel Frame{};
  for (int64_t i = 0; i < W.NSamples(); ++i) {
    W.ReadSample(Frame);
    S.push_back(Frame[0]);
  }
  return S;
}

// Compares magnitudes, so an inverted peak is found too. The first of equal peaks wins, and an
// empty vector gives 0, which callers must not use as an index.
size_t PeakIndex(const std::vector<double>& V) {
  size_t P = 0;
  for (size_t i = 0; i < V.size(); ++i)
    if (std::fabs(V[i]) > std::fabs(V[P])) P = i;
  return P;
}

}  // namespace

TEST(ImpulseCaptureTest, LoopbackMeasurementRecoversTheRoomResponse) {
  TTempFolder Dir;
  TTveSignalSweep Sweep;
  Configure(Sweep);
  const std::vector<double> H = RoomResponse();
  // Noise of 1e-3 lies 60 dB below the direct sound of 1.
  const std::vector<double> Recording = MeasureThroughLoopback(Sweep, H, 1e-3);

  TCaptureSettings Settings;
  Settings.InputTypeName = "Mono";
  Settings.ExternalGain = 6;
  Settings.CurrentSweepGain = -3;
  // This file does not exist, so the checks below expect an empty calibration name and the
  // reference slope of -3 dB per band.
  Settings.CalibrationFile = Dir / "missing.Calibration";
  Settings.Folder = Dir.Path();
  std::string Title, DefaultName, Shown;
  SetMeasuredResponseOpener([&](const std::string& File, const std::string&) { Shown = File; });
  const auto Outcome = CaptureAndSaveImpulseResponses(
      {Recording}, Sweep, Settings,
      [&](const std::string& T, const std::string& D, const std::string& F) {
        Title = T;
        DefaultName = D;
        return F + "/measured.xyz";
      });
  ASSERT_EQ(Outcome.Message, "");
  ASSERT_EQ(Outcome.Error, "");
  ASSERT_EQ(Outcome.SavedFiles.size(), 1U);
  EXPECT_EQ(Title, "Save impulse response (Mono)");
  EXPECT_EQ(DefaultName, "Impulse response file.ImpRespFile0.wav");
  const std::string Name = Dir / "measured.wav";
  ASSERT_EQ(Outcome.SavedFiles[0], Name);
  EXPECT_EQ(Shown, Name);  // handed to the measured-response window
  // The opener captured the local Shown by reference and must be taken away before this test ends.
  SetMeasuredResponseOpener(nullptr);

  TWAveObject W(Name, TWAveObject::fmOpenRead);
  const std::vector<double> Measured = ReadSamples(Name, W);
  // The header announces exactly the samples written: from the pre-silence before the onset to
  // the post silence after it.
  const int Pre = Sweep.PreSilenceLength(), Post = Sweep.PostSilenceLength();
  EXPECT_EQ(W.NSamples(), static_cast<int64_t>(Measured.size()));
  EXPECT_LE(static_cast<int>(Measured.size()), Pre + Post + 1);
  // The file may fall short of the two silences by less than two blocks of 512 samples.
  EXPECT_GT(static_cast<int>(Measured.size()), Pre + Post - 2 * 512);
  EXPECT_EQ(W.SampleRate(), 48000);
  ASSERT_TRUE(W.CalibRecordExists);
  for (int k = 0; k < 8; ++k) {
    const double Stored = W.CalibRecord.SPLRefs[k];  // a packed record: read a copy
    EXPECT_EQ(Stored, -3.0 * k);
  }
  const int32_t SweepSamples = W.CalibRecord.SweepLengthInSamples;
  const int32_t Predecay = W.CalibRecord.PredecayInSamples;
  const float Slope = W.CalibRecord.SweepSlope;
  EXPECT_EQ(SweepSamples, Sweep.SweepLength());
  EXPECT_EQ(Predecay, Pre);
  EXPECT_EQ(Slope, -3);
  EXPECT_EQ(W.CalibFileName, "");
  // The capture is run again on the same recording to get the unnormalised peak, which the saved
  // outcome is not asked for.
  const TCaptureResult R = CaptureImpulseResponses({Recording}, Sweep, Settings);
  // The gains of 6 and -3 dB combine to a factor of 1.413; dividing by the peak and the sweep's
  // scale gives the stored attenuation.
  const double Expected = std::pow(10.0, 6.0 / 20) * std::pow(10.0, -3.0 / 20) *
                          (-1 / R.Channels[0].Peak) / Sweep.IRScale();
  EXPECT_NEAR(W.AttenuationFactor / Expected, 1, 1e-6);
  // The onset lies about the pre-silence into the file, just before the direct sound.
  const size_t Top = PeakIndex(Measured);
  // The tolerance is 2 ms, or 96 samples.
  EXPECT_NEAR(static_cast<double>(Top), Pre, 0.002 * CaptureRate);
  // Samples are stored normalised to a peak of 1; the level is kept in the attenuation factor.
  EXPECT_NEAR(std::fabs(Measured[Top]), 1.0, 1e-4);

  // Closed form: the room convolved with the sweep and its inverse, normalised to its peak.
  const std::vector<double> System = FftConvolve(Sweep.Sequence(), Sweep.InvSequence());
  std::vector<double> Reference = FftConvolve(H, System);
  const size_t RefTop = PeakIndex(Reference);
  const double RefPeak = Reference[RefTop];
  double Worst = 0;
  const size_t Span = static_cast<size_t>(0.5 * CaptureRate);
  for (size_t i = 0; i < Span; ++i) {
    // Shifts the reference so that both peaks coincide. It needs RefTop to be at least Top and the
    // file to hold Span = 24000 samples.
    const double Want = Reference[RefTop - Top + i] / RefPeak;
    Worst = std::max(Worst, std::fabs(Measured[i] - Want));
  }
  // The largest deviation must stay below 1 % of the peak.
  EXPECT_LT(20 * std::log10(Worst), -40);
  std::cout << "largest error in the first 500 ms: " << 20 * std::log10(Worst) << " dB\n";
}

TEST(ImpulseCaptureTest, IndividualChannelsAreJudgedOneByOne) {
  TTempFolder Dir;
  TTveSignalSweep Sweep;
  Configure(Sweep);
  // A recording of the sweep through a simple room, and a channel that heard nothing.
  std::vector<double> Played(static_cast<size_t>(Sweep.SweepLength() + Sweep.PostSilenceLength()));
  // The sweep starts 4800 samples (100 ms) in, which fits only while the post silence is at least
  // that long.
  std::copy(Sweep.Sequence().begin(), Sweep.Sequence().end(), Played.begin() + 4800);
  std::vector<double> H(600, 0.0);
  H[100] = 1;
  H[500] = 0.5;
  const std::vector<double> Good = FftConvolve(Played, H);
  const std::vector<double> Silent(Good.size(), 0.0);
  TCaptureSettings Settings;
  Settings.InputTypeName = "Individual channels";
  Settings.IndividualChannels = true;
  Settings.Folder = Dir.Path();
  // Both orders are tried, so that a failed channel neither stops a good one after it nor spoils
  // one saved before it.
  for (const bool GoodFirst : {true, false}) {
    int Asked = 0;
    std::string Title;
    const auto Outcome = CaptureAndSaveImpulseResponses(
        GoodFirst ? std::vector<std::vector<double>>{Good, Silent}
                  : std::vector<std::vector<double>>{Silent, Good},
        Sweep, Settings, [&](const std::string& T, const std::string&, const std::string& F) {
          Title = T;
          return F + "/ch" + std::to_string(Asked++) + ".wav";
        });
    // The failure message is set even though the good channel was saved; the two outcomes do not
    // exclude each other.
    EXPECT_EQ(Outcome.Message, CaptureFailedMessage);
    ASSERT_EQ(Outcome.SavedFiles.size(), 1U) << GoodFirst;
    // The silent channel is left out of the count in both orders, so the good one is 1 of 1 even
    // when it comes second.
    EXPECT_EQ(Title, "Save impulse response (Individual channels) - Channel: 1/1");
    TWAveObject W(Outcome.SavedFiles[0], TWAveObject::fmOpenRead);
    const auto S = ReadSamples(Outcome.SavedFiles[0], W);
    EXPECT_NEAR(std::fabs(S[PeakIndex(S)]), 1.0, 1e-4);
    // The next round starts counting at 0 again and uses the same name ch0.wav.
    std::filesystem::remove(Outcome.SavedFiles[0]);
  }
  // A multi-channel type is judged by channel 0 alone: a silent first channel saves nothing.
  Settings.IndividualChannels = false;
  Settings.InputTypeName = "Stereo";
  int Asked = 0;
  const auto Outcome = CaptureAndSaveImpulseResponses(
      {Silent, Good}, Sweep, Settings,
      [&](const std::string&, const std::string&, const std::string& F) {
        ++Asked;
        return F + "/x.wav";
      });
  EXPECT_EQ(Outcome.Message, CaptureFailedMessage);
  EXPECT_TRUE(Outcome.SavedFiles.empty());
  // The recording is rejected before a file name is asked for.
  EXPECT_EQ(Asked, 0);
}
