// Speed of the audio effects on 60 s of synthetic stereo music at 44.1 kHz, on one core: the
// phase vocoder (speed 1.2, pitch +3 semitones), the chorus (random, sigma 300 ms), the
// spectrumizer (4096 points) and the amplitude modulation, one after the other. Reports each
// effect's wall and processor time (the machine may be shared), the sum of the processor times
// and the multiple of real time.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>
#include <string>

#include "audio/effects/FxEffects.h"
#include "platform/MemoryReuse.h"

namespace {

using namespace telvo;
using Clock = std::chrono::steady_clock;

TRealMatrix Music(double Seconds, double Fs) {
  const Eigen::Index N = static_cast<Eigen::Index>(Seconds * Fs);
  TRealMatrix M(2, N);
  const double Roots[] = {110.0, 146.83, 164.81, 130.81};
  const double Pi = std::numbers::pi;
  TRandomGenerator Noise(7);
  for (Eigen::Index n = 0; n < N; ++n) {
    const double t = double(n) / Fs;
    const double A = 0.08 * std::exp(-3 * std::fmod(t, 0.5));
    const double Root = Roots[static_cast<size_t>(t / 2) % 4];
    double L = 0, R = 0;
    for (int h = 1; h <= 6; ++h) {
      L += A / h * std::sin(2 * Pi * Root * h * t);
      R += A / h * std::sin(2 * Pi * Root * 1.5 * h * t + 0.3 * h);
    }
    M(0, n) = L + 0.01 * (Noise.Next() - 0.5);
    M(1, n) = R + 0.01 * (Noise.Next() - 0.5);
  }
  return M;
}

double Time(TFxEffect& E, const TRealMatrix& In, double Fs, const char* Name) {
  const auto T0 = Clock::now();
  const std::clock_t C0 = std::clock();
  const TRealMatrix Out = E.DSP(In, Fs);
  const double S = std::chrono::duration<double>(Clock::now() - T0).count();
  const double Cpu = double(std::clock() - C0) / CLOCKS_PER_SEC;
  // The bits of the output, so that a faster version can be checked against the one before.
  uint64_t Hash = 1469598103934665603ULL;
  for (Eigen::Index C = 0; C < Out.cols(); ++C)
    for (Eigen::Index R = 0; R < Out.rows(); ++R) {
      uint64_t Bits = 0;
      const double V = Out(R, C);
      std::memcpy(&Bits, &V, sizeof Bits);
      Hash = (Hash ^ Bits) * 1099511628211ULL;
    }
  std::printf("%-22s %7.3f s wall %7.3f s processor  (%ld samples out, output %016llx)\n", Name, S,
              Cpu, static_cast<long>(Out.cols()), static_cast<unsigned long long>(Hash));
  return Cpu;
}

}  // namespace

// EffectsBench [vocoder|chorus|spectrumizer|modulation]: all four, or the one named.
int main(int Argc, char** Argv) {
  platform::KeepFreedMemoryForReuse();  // as the program does at start
  const std::string Only = Argc > 1 ? Argv[1] : "";
  auto Runs = [&](const char* Key) { return Only.empty() || Only == Key; };
  const double Fs = 44100, Seconds = 60;
  const TRealMatrix In = Music(Seconds, Fs);

  TFxPhaseVocoder Vocoder;
  Vocoder.SetDoRandom(false);
  Vocoder.SpeedValue.Set(1.2);
  Vocoder.PitchValue.Set(3);
  TFxChorus Chorus;
  Chorus.MaxDelay.Set(300);
  TFxSpectrumizer Spectrumizer;
  Spectrumizer.SpectrumLength.Set(5);  // 4096
  TFxAmplitudeModulation Modulation;

  double Sum = 0;
  if (Runs("vocoder")) Sum += Time(Vocoder, In, Fs, "phase vocoder");
  if (Runs("chorus")) Sum += Time(Chorus, In, Fs, "chorus");
  if (Runs("spectrumizer")) Sum += Time(Spectrumizer, In, Fs, "spectrumizer");
  if (Runs("modulation")) Sum += Time(Modulation, In, Fs, "amplitude modulation");
  std::printf("%-22s %7.3f s processor  (%.1f times real time; goal under 3 s)\n", "all four", Sum,
              Seconds / Sum);
  return 0;
}
