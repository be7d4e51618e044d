// The figures the auralisation engine is known by, each computed by the code that makes it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "auralisation/AuralisationLists.h"
#include "auralisation/FilterDesign.h"
#include "auralisation/MixConvolutions.h"
#include "auralisation/OfflineConvolution.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

// One real convolution runs before the table is built, because the block count and the output
// length are read from its result. The other figures are computed when the loop calls their
// functions.
TEST(AuralisationFactsTest, FiguresOfTheEngine) {
  const TTempFolder Dir("telvo-facts");
  // A 2-channel response of 30000 samples and a signal of 100000.
  WriteTestWave(Dir / "ir.wav", 44100,
                {std::vector<float>(30000, 0.001f), std::vector<float>(30000, 0.001f)});
  WriteTestWave(Dir / "dry.wav", 44100, {std::vector<float>(100000, 0.01f)});
  int32_t Blocks = 0;
  TConvolutionRequest R;
  R.WaveInSignalFile = Dir / "dry.wav";
  R.BinauralFileName = Dir / "ir.wav";
  R.WaveOutFileName = Dir / "out.wav";
  R.WaveOutFormat = wav32IEEEfloat;
  // The callback keeps the last block number it is given. Blocks of 32768 samples cover 100000
  // samples in four steps, and the full output has 100000 + 30000 - 1 = 129999 samples.
  ASSERT_TRUE(
      ConvolveSignalWithImpulseResponse(R, {[&](int32_t B, int32_t) { Blocks = B; }, {}}, nullptr)
          .Ok);
  // Inputs for the mix figures: 0.8 peaks in phase.
  WriteTestWave(Dir / "a.wav", 44100, {{0.8f, 0.4f}});
  WriteTestWave(Dir / "b.wav", 44100, {{0.8f, 0.4f}});
  // Each call writes the same mix.wav, so a fact that reads the file must do so in the function
  // that made it.
  auto Mix = [&](std::vector<TMixInput> In) {
    return MixWaveFiles(In, Dir / "mix.wav", wav32IEEEfloat, false, {}, nullptr);
  };
  auto Kaiser = [](bool WantBeta) {
    double Beta = 0;
    int32_t N = 0;
    KaiserWindowParameters(44100, 0.5, 40, 25, Beta, N);
    return WantBeta ? Beta : N;
  };

  struct TFact {
    const char* What;
    std::function<double()> Value;
    double Expected, Tolerance;
  };
  // Worked figures: the earliest delay is taken off all starts, so 1.0 s against 0.5 s starts at
  // 0.5 * 44100 = 22050. Two peaks of 0.8 add up to 1.6, and 20 * log10(1.6) is 4.0824 dB.
  const TFact Facts[] = {
      {"stored size of a mix", [] { return double(CombinedConvolveSize); }, 9644, 0},
      {"FFT length for 30000 samples", [] { return double(ConvolutionFftLength(30000)); }, 65536, 0},
      {"block length for 30000 samples", [] { return double(ConvolutionFftLength(30000) / 2); },
       32768, 0},
      {"blocks of a 100000-sample signal", [&] { return double(Blocks); }, 4, 0},
      {"samples out", [&] { return double(ReadTestWave(R.WaveOutFileName)[0].size()); }, 129999,
       0},
      {"start of a 0.5 s delay", [] { return double(MixStartSamples(44100, {0.5f, 1.0f})[0]); }, 0,
       0},
      {"start of a 1.0 s delay", [] { return double(MixStartSamples(44100, {0.5f, 1.0f})[1]); },
       22050, 0},
      {"gain of -6.0206 dB",
       [&] {
         // -6.0206 dB is a factor of 0.5, so the first sample becomes 0.4; dividing by 0.8 gives
         // the gain back.
         Mix({{Dir / "a.wav", -6.0206f, 0}});
         return double(ReadTestWave(Dir / "mix.wav")[0][0]) / 0.8;
       },
       0.5, 1e-6},
      {"two in-phase 0.8 peaks, dB", [&] { return double(Mix({{Dir / "a.wav", 0, 0}, {Dir / "b.wav", 0, 0}}).MaxdB); },
       4.0824, 1e-3},
      {"Kaiser beta for 0.5 dB and 40 dB", [&] { return Kaiser(true); }, 3.3953, 1e-4},
      {"Kaiser taps at 44.1 kHz and 25 Hz", [&] { return Kaiser(false); }, 3939, 0},
  };
  for (const TFact& F : Facts) EXPECT_NEAR(F.Value(), F.Expected, F.Tolerance) << F.What;
}

}  // namespace
