// Damaged measured responses neither hang the measured-response window's analysis nor make it
// allocate without bound: mutated copies of a short calibrated two-channel response each end in
// the reader's error, in "no samples", or in a response with a rate, finite samples and notes.
// The rounds run in a bounded child process, so that a runaway allocation or an endless
// analysis fails the test instead of the machine.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "core/Exceptions.h"
#include "measurement/ShowWaveModel.h"
#include "testsupport/BoundedRun.h"
#include "testsupport/ByteMutator.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

// A decaying response of 2000 samples at 48 kHz with the calibration record the capture writes.
std::vector<uint8_t> CalibratedResponseBytes(const std::string& Name) {
  {
    TWAveObject W(Name, TWAveObject::fmCreate);
    W.CalibRecordExists = true;
    W.CalibRecord.SweepLengthInSamples = 4000;
    for (int k = 0; k < 8; ++k) W.CalibRecord.SPLRefs[k] = 90 - 3 * k;
    W.CommentString = "Hall, row 12";
    W.CalibFileName = "chain.Calibration";
    W.WaveInDevice = "In 1";
    W.WaveOutDevice = "Out 1";
    const int Frames = 2000;
    EXPECT_TRUE(W.WriteHeader(48000, 2, Frames, wav16bitPCM, 0.5F, false, 0));
    TOneSamplePerchannel F{};
    uint32_t Seed = 7;
    for (int n = 0; n < Frames; ++n) {
      Seed = Seed * 1664525u + 1013904223u;
      const double Noise = static_cast<double>(Seed >> 8) / 8388608.0 - 1.0;
      const double V = n < 40 ? 0.001 * Noise : 0.4 * std::exp(-0.004 * (n - 40)) * Noise;
      F[0] = static_cast<float>(V);
      F[1] = static_cast<float>(-0.5 * V);
      EXPECT_TRUE(W.WriteSample(F));
    }
  }
  return testing::ReadBinaryFile(Name);
}

// The rounds, in the child: gtest failures are printed there and give the exit code.
void MutationRounds(const std::vector<uint8_t>& Source, const std::string& Name,
                    const testing::TBoundedNote& Note) {
  const TShowWaveSettings Settings;
  int Loaded = 0;
  for (uint32_t Seed = 1; Seed <= 400; ++Seed) {
    Note("seed " + std::to_string(Seed));
    testing::TByteMutator Mutator(Seed);
    std::vector<uint8_t> Bytes = Source;
    Mutator.MutateSome(Bytes);
    testing::WriteBinaryFile(Name, Bytes);
    TShowWaveModel Model;
    TShowWaveModel::TLoadResult Result{};
    try {
      Result = Model.LoadFile(Name, "", GateNone, 0, 0, false, false, Settings);
    } catch (const EReadError& E) {
      ASSERT_FALSE(std::string(E.what()).empty()) << "seed " << Seed;
      continue;
    }
    ASSERT_NE(Result, TShowWaveModel::TLoadResult::Missing) << "seed " << Seed;
    if (Result == TShowWaveModel::TLoadResult::NoSamples) continue;
    ++Loaded;
    ASSERT_GT(Model.R.SampleRate, 0) << "seed " << Seed;
    for (const std::vector<double>& Channel : Model.R.ReSampsSrc)
      for (const double V : Channel) ASSERT_TRUE(std::isfinite(V)) << "seed " << Seed;
    int First = 0;
    Model.MemoLines(First);
  }
  // The damage must leave enough files readable for the analysis to be tried.
  EXPECT_GT(Loaded, 40);
}

TEST(ShowWaveModelMutation, DamagedResponsesGiveAnErrorOrASoundAnalysis) {
  testing::TTempFolder Dir{"telvo-showwave-mutation"};
  testing::TEnvScope DataHome{"XDG_DATA_HOME", Dir / "data"};
  const std::vector<uint8_t> Source = CalibratedResponseBytes(Dir / "source.wav");
  const std::string Name = Dir / "mutated.wav";
  // 512 MB above what the test program holds: a sound response of this size needs a few.
  const testing::TBoundedOutcome Outcome = testing::RunBounded(
      [&](const testing::TBoundedNote& Note) -> std::string {
        MutationRounds(Source, Name, Note);
        return ::testing::Test::HasFailure() ? "see the failures the rounds printed above" : "";
      },
      size_t{512} << 20, 120);
  EXPECT_TRUE(Outcome.Ok()) << Outcome.Failure;
}

}  // namespace
}  // namespace telvo
