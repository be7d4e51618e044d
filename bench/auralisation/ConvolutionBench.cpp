// Speed of the offline convolution: 60 s of synthetic stereo music at 44.1 kHz (chords of
// decaying partials over soft noise, written as 16-bit PCM) convolved, as the channel mean, with
// a 3 s binaural response (two channels of exponentially decaying noise) into a 16-bit result.
// Reports the time on each thread count and whether every count wrote the same file.
//
//   ConvolutionBench                 1 and 8 threads
//   ConvolutionBench <threads>...    other thread counts (the first is the reference)

#include <oneapi/tbb/task_arena.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "auralisation/OfflineConvolution.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;

constexpr int32_t Rate = 44100;

// The length of the first channel sets the number of samples, so the other channels must be at
// least as long. The fixed dither seed keeps the input the same from run to run, and a failed
// write ends the program with status 1.
void WriteWave(const std::string& Name, const std::vector<std::vector<float>>& Channels,
               TTelvoWaveFormat Format, float Attenuation) {
  TWAveObject W(Name, TbfsBufferedFileStream::fmCreate);
  const size_t N = Channels.front().size();
  W.DitherSeed = 1;
  if (!W.WriteHeader(Rate, static_cast<int>(Channels.size()), static_cast<int64_t>(N), Format,
                     Attenuation, false, 0))
    std::exit(1);
  TOneSamplePerchannel F{};
  for (size_t n = 0; n < N; ++n) {
    for (size_t c = 0; c < Channels.size(); ++c) F[c] = Channels[c][n];
    if (!W.WriteSample(F)) std::exit(1);
  }
}

// The root note changes every 2 s and the envelope restarts every 0.5 s. At t = 5.3 s the root is
// Roots[2] = 164.81 Hz and Beat is 0.3, which gives a decay factor of exp(-0.9), about 0.41. The
// generator has a fixed seed, so repeated calls give the same signal.
std::vector<std::vector<float>> Music(double Seconds) {
  const size_t N = static_cast<size_t>(Seconds * Rate);
  std::vector<std::vector<float>> C(2, std::vector<float>(N, 0.0f));
  std::mt19937 Gen(7);
  std::normal_distribution<double> Noise(0.0, 0.01);
  const double Roots[] = {110.0, 146.83, 164.81, 130.81};
  const double Pi = std::numbers::pi;
  for (size_t n = 0; n < N; ++n) {
    const double t = static_cast<double>(n) / Rate;
    const double Beat = std::fmod(t, 0.5);
    const double Root = Roots[static_cast<size_t>(t / 2) % 4];
    double L = 0, R = 0;
    for (int h = 1; h <= 6; ++h) {
      const double A = 0.08 / h * std::exp(-3 * Beat);
      L += A * std::sin(2 * Pi * Root * h * t);
      // The right channel plays the fifth above the root with shifted phases, so the two channels
      // differ and their mean is not simply one of them.
      R += A * std::sin(2 * Pi * Root * 1.5 * h * t + 0.3 * h);
    }
    C[0][n] = static_cast<float>(L + Noise(Gen));
    C[1][n] = static_cast<float>(R + Noise(Gen));
  }
  return C;
}

std::vector<std::vector<float>> Response(double Seconds) {
  const size_t N = static_cast<size_t>(Seconds * Rate);
  std::vector<std::vector<float>> C(2, std::vector<float>(N));
  std::mt19937 Gen(11);
  std::normal_distribution<double> Noise(0.0, 0.3);
  for (size_t n = 0; n < N; ++n) {
    const double Decay = std::exp(-6.9 * static_cast<double>(n) / Rate);  // T60 of about 2 s
    C[0][n] = static_cast<float>(Noise(Gen) * Decay);
    C[1][n] = static_cast<float>(Noise(Gen) * Decay);
  }
  // Two strong single samples replace the noise and stand for the direct sound; the right one
  // comes 20 samples, or about 0.45 ms, after the left.
  C[0][0] = 0.9f;
  C[1][20] = 0.7f;
  return C;
}

}  // namespace

// The runs differ only in thread count and output name, so their files can be compared byte for
// byte.
int main(int argc, char** argv) {
  std::vector<int> Threads;
  for (int i = 1; i < argc; ++i) Threads.push_back(std::atoi(argv[i]));
  if (Threads.empty()) Threads = {1, 8};
  const testing::TTempFolder Dir("telvo-convolutionbench");
  const std::string Dry = Dir / "music.wav", Ir = Dir / "brir.wav";
  WriteWave(Dry, Music(60), wav16bitPCM, 1);
  WriteWave(Ir, Response(3), wav16bitPCM, 1);
  std::printf("60 s stereo music at 44.1 kHz with a 3 s binaural response (FFT %lld)\n",
              static_cast<long long>(ConvolutionFftLength(3 * Rate)));
  std::printf("%8s %10s %8s %10s\n", "threads", "seconds", "peak dB", "same");
  std::vector<uint8_t> First;
  for (size_t i = 0; i < Threads.size(); ++i) {
    TConvolutionRequest R;
    R.WaveInSignalFile = Dry;
    R.BinauralFileName = Ir;
    R.WaveOutFileName = Dir / ("out" + std::to_string(i) + ".wav");
    R.WaveOutFormat = wav16bitPCM;
    R.ApplyFFTNormalization = true;
    R.LevelAdjustmentIndB = -30;
    TConvolutionOutcome O;
    // The arena caps the threads for the parallel work started inside execute. That call returns
    // only when the lambda has finished, so O is filled and the measured time covers the whole
    // convolution.
    tbb::task_arena Arena(Threads[i]);
    const auto Start = std::chrono::steady_clock::now();
    Arena.execute([&] { O = ConvolveSignalWithImpulseResponse(R, {}, nullptr); });
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (!O.Ok) {
      std::printf("failed: %s\n", O.ErrorString.c_str());
      return 1;
    }
    // Reading the result back happens after the clock has stopped. The first run is compared with
    // itself and so shows "yes"; a later difference shows as "NO" but leaves the exit status at 0.
    const std::vector<uint8_t> Bytes = testing::ReadBinaryFile(R.WaveOutFileName);
    if (i == 0) First = Bytes;
    std::printf("%8d %10.3f %8.2f %10s\n", Threads[i], Seconds, static_cast<double>(O.MaxdB),
                Bytes == First ? "yes" : "NO");
  }
  return 0;
}
