#include "auralisation/DrySignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/WaveObject.h"

namespace telvo {

namespace {

// One note of the phrase: its start in beats, its length in beats and its pitch in semitones
// above A3 (220 Hz).
struct TNote {
  double Beat, Beats;
  int Semitone;
};

// A phrase in D major at 120 beats a minute, ending on a held chord.
constexpr TNote Phrase[] = {
    {0.0, 0.5, 5},  {0.5, 0.5, 9},  {1.0, 0.5, 12}, {1.5, 0.5, 17}, {2.0, 1.0, 16},
    {3.0, 0.5, 12}, {3.5, 0.5, 14}, {4.0, 1.0, 9},  {5.0, 0.5, 7},  {5.5, 0.5, 4},
    {6.0, 2.0, 5},  {6.0, 2.0, 9},  {6.0, 2.0, 12}, {6.0, 2.0, -7},
};
// Hand claps between the notes, in beats.
constexpr double Claps[] = {1.0, 3.0, 5.0, 5.75};
constexpr double SecondsPerBeat = 0.5;
constexpr double Length = 4.25;  // s: the last chord rings out

// A plucked string: harmonics whose strength falls with their order and that die away the
// faster the higher they are, after a short attack.
void AddNote(std::vector<double>& Out, const TNote& N) {
  const double Rate = DrySignalSampleRate;
  const double F0 = 220.0 * std::pow(2.0, N.Semitone / 12.0);
  const auto Start = static_cast<std::size_t>(N.Beat * SecondsPerBeat * Rate);
  const double Held = N.Beats * SecondsPerBeat;
  const auto Count = static_cast<std::size_t>((Held + 0.3) * Rate);
  for (int k = 1; k <= 12; ++k) {
    const double F = k * F0;
    if (F > 0.45 * Rate) break;
    const double Amp = 1.0 / k;
    const double Decay = 1.5 + 1.2 * k;  // 1/s
    const double W = 2 * std::numbers::pi * F / Rate;
    const double Phase = 0.7 * k;
    for (std::size_t n = 0; n < Count && Start + n < Out.size(); ++n) {
      const double t = static_cast<double>(n) / Rate;
      const double Attack = std::min(1.0, t / 0.003);
      // A damped release after the note's length.
      const double Release = t > Held ? std::exp(-(t - Held) / 0.05) : 1.0;
      Out[Start + n] += Amp * Attack * Release * std::exp(-Decay * t) *
                        std::sin(W * static_cast<double>(n) + Phase);
    }
  }
}

// A clap: a burst of noise, shaped by a rise of 1 ms and a decay of 25 ms and coloured by a
// two-pole resonance near 1.2 kHz; the noise is the same on every run.
void AddClap(std::vector<double>& Out, double Beat) {
  const double Rate = DrySignalSampleRate;
  const auto Start = static_cast<std::size_t>(Beat * SecondsPerBeat * Rate);
  const auto Count = static_cast<std::size_t>(0.15 * Rate);
  uint32_t Seed = 12345u + static_cast<uint32_t>(Start);
  const double R = 0.97;
  const double W = 2 * std::numbers::pi * 1200.0 / Rate;
  const double A1 = 2 * R * std::cos(W), A2 = -R * R;
  double Y1 = 0, Y2 = 0;
  for (std::size_t n = 0; n < Count && Start + n < Out.size(); ++n) {
    Seed = Seed * 1664525u + 1013904223u;
    const double Noise = static_cast<double>(Seed >> 8) / 8388608.0 - 1.0;
    const double t = static_cast<double>(n) / Rate;
    const double Envelope = std::min(1.0, t / 0.001) * std::exp(-t / 0.025);
    const double Y = 0.12 * Envelope * Noise + A1 * Y1 + A2 * Y2;
    Y2 = Y1;
    Y1 = Y;
    Out[Start + n] += 0.5 * Envelope * Noise + Y;
  }
}

}  // namespace

std::vector<float> DrySignalSamples() {
  std::vector<double> Mix(static_cast<std::size_t>(Length * DrySignalSampleRate), 0.0);
  for (const TNote& N : Phrase) AddNote(Mix, N);
  for (const double Beat : Claps) AddClap(Mix, Beat);
  double Peak = 0;
  for (const double X : Mix) Peak = std::max(Peak, std::fabs(X));
  std::vector<float> Samples(Mix.size());
  for (std::size_t n = 0; n < Mix.size(); ++n)
    Samples[n] = static_cast<float>(Peak > 0 ? 0.5 * Mix[n] / Peak : 0.0);
  return Samples;
}

std::string WriteDrySignal(const std::string& FileName) {
  const std::vector<float> Samples = DrySignalSamples();
  try {
    TWAveObject Wave(FileName, TbfsBufferedFileStream::fmCreate);
    if (!Wave.WriteHeader(DrySignalSampleRate, 1, static_cast<int64_t>(Samples.size()), wav16bitPCM,
                          1, false, 0))
      return "Cannot write the header of " + FileName;
    TOneSamplePerchannel Frame{};
    for (const float X : Samples) {
      Frame[0] = X;
      if (!Wave.WriteSample(Frame)) return "Cannot write " + FileName;
    }
    Wave.Commit();
  } catch (const std::exception& E) {
    return "Cannot write " + FileName + ": " + E.what();
  }
  return {};
}

}  // namespace telvo
