// Wave files damaged where readers divide or convert by their header: a sample rate with its
// sign bit set or far above any sound card's, attenuation factors that are no number or so small that their inverse is
// infinite, and rates that no resampling reaches. Each reader refuses them with EReadError.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "auralisation/tests/WaveTestFiles.h"
#include "core/Exceptions.h"
#include "jobs/WaveMatrix.h"
#include "measurement/ImpulseResponseTools.h"
#include "measurement/Resample.h"
#include "measurement/ShowWaveModel.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::PatchWaveAttenuation;
using testing::PatchWaveSampleRate;
using testing::TTempFolder;
using testing::WriteTestWave;

// A decaying mono response of 2000 samples at Rate with attenuation factor 0.5 (so that the
// file holds its "attn" chunk).
void WriteDamageableWave(const std::string& Name, int32_t Rate) {
  std::vector<float> X(2000);
  for (size_t n = 0; n < X.size(); ++n)
    X[n] = n < 50 ? 0.0F : static_cast<float>(0.4 * std::exp(-0.01 * static_cast<double>(n - 50)));
  WriteTestWave(Name, Rate, {X}, 0.5F);
}

constexpr float Subnormal = 1.4e-40F;

// Header damage no reader may accept: a rate or an attenuation factor that cannot be used, the
// other value of the header staying sound (GoodRate, or a factor of 0.5).
struct TDamage {
  const char* What;
  uint32_t Rate;
  float Factor;
};
std::vector<TDamage> DamagedHeaders(uint32_t GoodRate) {
  return {{"a rate with its sign bit set", 0x80000000u, 0.5F},
          {"a rate of 0", 0, 0.5F},
          {"a rate no sound card has", 2147483647u, 0.5F},
          {"a factor that is no number", GoodRate, std::numeric_limits<float>::quiet_NaN()},
          {"an infinite factor", GoodRate, std::numeric_limits<float>::infinity()},
          {"a subnormal factor", GoodRate, Subnormal}};
}

}  // namespace

TEST(DamagedWaveReaders, AveragingRefusesRatesAndFactorsItCannotUse) {
  TTempFolder Dir;
  const std::string Good = Dir / "good.wav", Bad = Dir / "bad.wav";
  WriteDamageableWave(Good, 48000);
  {
    TImpAverage Avg;
    ASSERT_EQ(Avg.LoadFiles({Good}, 1.0).Loaded.size(), 1u);
  }
  for (const TDamage& C : DamagedHeaders(48000)) {
    WriteDamageableWave(Bad, 48000);
    PatchWaveSampleRate(Bad, C.Rate);
    PatchWaveAttenuation(Bad, C.Factor);
    TImpAverage Avg;
    EXPECT_THROW(Avg.LoadFiles({Good, Bad}, 1.0), EReadError) << C.What;
    try {
      Avg.LoadFiles({Bad}, 1.0);
      ADD_FAILURE() << C.What;
    } catch (const EReadError& E) {
      EXPECT_NE(std::string(E.what()).find(Bad), std::string::npos) << C.What << ": " << E.what();
    }
  }
  // A silent response (factor 0) is still read.
  WriteDamageableWave(Bad, 48000);
  PatchWaveAttenuation(Bad, 0);
  TImpAverage Avg;
  EXPECT_EQ(Avg.LoadFiles({Bad}, 1.0).Loaded.size(), 1u);
}

TEST(DamagedWaveReaders, AlignmentWindowsWithoutALengthStartAtThePeak) {
  std::vector<double> X(100, 0.0);
  X[60] = 1;
  // Negative or not-a-number windows (from a rate that is no rate) never start past the peak.
  EXPECT_EQ(AverageAlignmentStart(X, X, 1.0, -2147483647 - 1), 60);
  EXPECT_EQ(AverageAlignmentStart(X, X, std::numeric_limits<double>::quiet_NaN(), 48000), 60);
  EXPECT_EQ(AverageAlignmentStart(X, X, 0.5, 48000), 36);  // 24 samples before the peak
  EXPECT_EQ(AverageAlignmentStart(X, X, 1e12, 48000), 0);
}

TEST(DamagedWaveReaders, FilterFilesRefuseFactorsAndRatesTheyCannotUse) {
  TTempFolder Dir;
  const std::string Name = Dir / "filter.wav";
  WriteDamageableWave(Name, 24000);
  ASSERT_FALSE(ReadFilterFileAtRate(Name, 48000).empty());

  for (const float Factor : {std::numeric_limits<float>::quiet_NaN(), Subnormal}) {
    WriteDamageableWave(Name, 24000);
    PatchWaveAttenuation(Name, Factor);
    EXPECT_THROW(ReadFilterFileAtRate(Name, 48000), EReadError) << Factor;
    EXPECT_THROW(ReadFilterFileAtRate(Name, 24000), EReadError) << Factor;
    TRealMatrix M;
    double Rate = 0;
    EXPECT_THROW(ReadWaveFileToMatrix(Name, M, Rate), EReadError) << Factor;
  }
  for (const uint32_t Rate : {1u, 2147483647u}) {
    WriteDamageableWave(Name, 24000);
    PatchWaveSampleRate(Name, Rate);
    EXPECT_THROW(ReadFilterFileAtRate(Name, 48000), EReadError) << Rate;
  }
}

TEST(DamagedWaveReaders, TheMeasuredResponseRefusesRatesAndFactorsItCannotUseAndKeepsItsResponse) {
  TTempFolder Dir;
  testing::TEnvScope DataHome{"XDG_DATA_HOME", Dir / "data"};
  const std::string Good = Dir / "good.wav", Bad = Dir / "bad.wav";
  WriteDamageableWave(Good, 8000);
  const TShowWaveSettings Settings;
  TShowWaveModel Model;
  ASSERT_EQ(Model.LoadFile(Good, "", GateNone, 0, 0, true, false, Settings),
            TShowWaveModel::TLoadResult::Loaded);
  const int Samples = Model.R.NSamples;
  for (const TDamage& C : DamagedHeaders(8000)) {
    WriteDamageableWave(Bad, 8000);
    PatchWaveSampleRate(Bad, C.Rate);
    PatchWaveAttenuation(Bad, C.Factor);
    EXPECT_THROW(Model.LoadFile(Bad, "", GateNone, 0, 0, true, false, Settings), EReadError)
        << C.What;
    // The response shown before stays whole.
    EXPECT_EQ(Model.WaveFileName, Good) << C.What;
    EXPECT_EQ(Model.R.NSamples, Samples) << C.What;
    EXPECT_EQ(Model.R.SampleRate, 8000) << C.What;
  }
}

}  // namespace telvo
