// Speed of the streaming convolver: one block of a 3 s binaural response at 48 kHz (N = 144000,
// FFTs of 288000) in "Mono source" (one forward and two inverse transforms) and "2 channel
// custom" (two forward, two inverse), with the output stage (scale, clip protection, 16-bit
// noise-shaped dither), on one core. Reports the median block time, how many such responses
// one core convolves in real time (N / rate over the block time) and the block latency.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/WaveObject.h"
#include "auralisation/StreamingConvolver.h"

namespace {

using namespace telvo;

constexpr int32_t Rate = 48000;
constexpr int64_t N = 3 * Rate;

TStreamingResponse Response(uint32_t Seed) {
  TStreamingResponse R;
  R.SampleRate = Rate;
  R.L.resize(N);
  R.R.resize(N);
  std::mt19937 Gen(Seed);
  std::normal_distribution<double> Noise(0.0, 0.3);
  for (int64_t n = 0; n < N; ++n) {
    const double Decay = std::exp(-6.9 * static_cast<double>(n) / Rate) * 32767;
    R.L[static_cast<size_t>(n)] = Noise(Gen) * Decay;
    R.R[static_cast<size_t>(n)] = Noise(Gen) * Decay;
  }
  return R;
}

}  // namespace

int main() {
  TStreamingBlockConvolver Conv(N);
  const auto Primary = Conv.MakeSpectra(Response(1));
  const auto Secondary = Conv.MakeSpectra(Response(2));
  std::vector<double> InL(N), InR(N), OutL(N), OutR(N);
  std::mt19937 Gen(3);
  std::uniform_real_distribution<double> U(-3e7, 3e7);
  for (int64_t n = 0; n < N; ++n) {
    InL[static_cast<size_t>(n)] = U(Gen);
    InR[static_cast<size_t>(n)] = U(Gen);
  }
  TNoiseShapedDither Dither(2, true, 32767, -32768, 32767, 1u);
  std::vector<float> Block(static_cast<size_t>(2 * N));
  std::printf("streaming convolver, 3 s response at 48 kHz: N = %lld, one core\n",
              static_cast<long long>(N));
  std::printf("%-22s %12s %16s %14s\n", "setting", "block ms", "real-time count", "latency s");
  for (int Setting : {int{chMonoSource}, int{chCustom}}) {
    std::vector<double> Times;
    for (int Repeat = 0; Repeat < 9; ++Repeat) {
      const auto Start = std::chrono::steady_clock::now();
      Conv.Process(Setting, *Primary, Secondary.get(), InL.data(), InR.data(), OutL.data(),
                   OutR.data());
      double Peak = 0;
      for (int64_t i = 0; i < N; ++i)
        Peak = std::max({Peak, std::abs(OutL[static_cast<size_t>(i)]),
                         std::abs(OutR[static_cast<size_t>(i)])});
      double Gain = StreamingMaxGain;
      const double S = StreamingBlockScale(Gain, 0, Peak);
      TOneSamplePerchannel F{};
      TOneIntegerSamplePerchannel Q{};
      for (int64_t i = 0; i < N; ++i) {
        F[0] = static_cast<float>(S * OutL[static_cast<size_t>(i)]);
        F[1] = static_cast<float>(S * OutR[static_cast<size_t>(i)]);
        Dither.QuantizizeSample(F, Q);
        Block[static_cast<size_t>(2 * i)] = static_cast<float>(Q[0] / 32768.0);
        Block[static_cast<size_t>(2 * i + 1)] = static_cast<float>(Q[1] / 32768.0);
      }
      Times.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    }
    std::sort(Times.begin(), Times.end());
    const double T = Times[Times.size() / 2];
    std::printf("%-22s %12.2f %16.1f %14.2f\n",
                Setting == chMonoSource ? "0 Mono source" : "2 channel custom", T * 1000,
                static_cast<double>(N) / Rate / T, static_cast<double>(N) / Rate);
  }
  std::printf("latency: N / rate plus the cushion (0.05 s) and the device's own buffer\n");
  return 0;
}
