#pragma once
// Measured wave files for the tests, made the way the sweep window makes them: a short sweep
// played through the loopback room (an exponential decay with a little noise) and captured with
// the names of the chain.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "auralisation/FftConvolution.h"
#include "measurement/ImpulseCapture.h"
#include "measurement/SweepSignal.h"
#include "platform/LoopbackAudio.h"

namespace telvo::testing {

// A decay of reverberation time T behind a direct sound, 4 ms after the start.
inline std::vector<double> DecayResponse(double T, double Rate, double Seconds = 1.2,
                                         uint32_t Seed = 11) {
  std::vector<double> H(static_cast<size_t>(Seconds * Rate), 0.0);
  std::mt19937 Gen(Seed);
  std::normal_distribution<double> G(0, 1);
  const auto Direct = static_cast<size_t>(0.004 * Rate);
  H[Direct] = 0.5;
  for (size_t i = Direct + 1; i < H.size(); ++i)
    H[i] = 0.05 * std::pow(10.0, -3 * static_cast<double>(i - Direct) / Rate / T) * G(Gen);
  return H;
}

inline platform::TLoopbackRoom LoopbackRoom(std::vector<std::vector<double>> Responses,
                                            double NoiseRms) {
  platform::TLoopbackRoom Room;
  Room.Responses = std::move(Responses);
  Room.NoiseRms = NoiseRms;
  Room.NoiseSeed = 5;
  Room.Convolve = [](std::span<const double> A, std::span<const double> B) {
    return FftConvolve(A, B);
  };
  return Room;
}

// Plays the configured sweep once through the loopback room; the recording of every channel.
inline std::vector<std::vector<double>> RecordSweep(TTveSignalSweep& Sweep,
                                                    const platform::TLoopbackRoom& Room,
                                                    int Channels) {
  platform::TLoopbackAudioDevice Device(Room);
  std::atomic<bool> Ended = false;
  std::vector<float> Block;
  platform::TAudioStreamParameters P;
  P.SampleRate = Sweep.SampleRate();
  P.InputChannels = Channels;
  P.OutputChannels = 1;
  P.FramesPerBlock = Sweep.BlockLength();
  Device.Open(P, [&](const float*, float* Out, int Frames) {
    if (Ended) return;
    Ended = Sweep.DeliverNextBlock(Block);
    if (!Ended) std::copy_n(Block.begin(), Frames, Out);
  });
  Device.Start();
  for (int i = 0; i < 6000 && !Ended; ++i) Device.WaitForFrames(Device.FramesDone() + 512, 100);
  Device.Stop();
  Device.Close();
  std::vector<std::vector<double>> Recordings;
  for (const auto& R : Device.Recording()) Recordings.emplace_back(R.begin(), R.end());
  return Recordings;
}

// Measures the room and saves the response as File (one file with all channels), recorded
// through the named devices. Returns the file written (empty when the capture failed).
inline std::string MeasureToFile(const std::string& File, const std::vector<std::vector<double>>& H,
                                 const std::string& InDevice, const std::string& OutDevice,
                                 double Rate = 48000) {
  TTveSignalSweep Sweep;
  Sweep.SetSampleRate(Rate);
  Sweep.SetBlockLength(512);
  Sweep.SetSweepLengthInMS(1000);
  Sweep.SetPostSilenceLengthInMS(1500);
  Sweep.SetEscapeTimeInMs(100);
  Sweep.SetExtraIOLatencyInMS(200);
  Sweep.CreateSweep();
  const auto Recordings = RecordSweep(Sweep, LoopbackRoom(H, 1e-4), static_cast<int>(H.size()));
  TCaptureSettings S;
  S.InputTypeName = H.size() == 1 ? "Individual channels" : "2 Channels: Omni + Figure 8";
  S.ActiveWaveInDevice = InDevice;
  S.ActiveWaveOutDevice = OutDevice;
  S.CalibrationFile = File + ".missing.Calibration";
  const auto Outcome =
      CaptureAndSaveImpulseResponses(Recordings, Sweep, S,
                                     [&](const std::string&, const std::string&,
                                         const std::string&) { return File; });
  return Outcome.SavedFiles.empty() ? std::string() : Outcome.SavedFiles.front();
}

}  // namespace telvo::testing
