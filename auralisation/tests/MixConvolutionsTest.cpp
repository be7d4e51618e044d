/*
 * Mixes short wave files with MixWaveFiles and checks the summed samples, the reported peak level
 * and the error texts. Each input is a file with a level in dB and a delay in seconds, and the
 * delays become start samples through the rule that the first test checks on its own. The
 * callbacks passed in record progress and level while the mix runs. The failure test reuses one
 * output name throughout, so the order of its cases matters.
 */
#include "auralisation/MixConvolutions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>

#include "auralisation/tests/WaveTestFiles.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

class MixConvolutionsTest : public ::testing::Test {
 protected:
  TTempFolder Dir{"telvo-mix"};
  std::string A = Dir / "a.wav";
  std::string B = Dir / "b.wav";
  std::string Out = Dir / "mix.wav";
};

TEST_F(MixConvolutionsTest, StartSamplesOfTheDelays) {
  struct TCase {
    std::vector<float> Delays;
    std::vector<int64_t> Starts;
  };
  // Starts count from the earliest delay: 0.5 s and 1.0 s give 0 and 0.5 * 44100 = 22050, and a
  // negative delay moves the others later. Half samples go to the even neighbour, 0.5 to 0 and 1.5
  // to 2.
  for (const TCase& C : {TCase{{0.5f, 1.0f}, {0, 22050}}, TCase{{-0.1f, 0.0f}, {0, 4410}},
                         TCase{{0.5f / 44100, 0.0f}, {0, 0}}, TCase{{1.5f / 44100, 0.0f}, {2, 0}}})
    EXPECT_EQ(MixStartSamples(44100, C.Delays), C.Starts) << C.Delays[0];
}

TEST_F(MixConvolutionsTest, DelayedEntriesAreSummedSampleBySample) {
  // Two stereo results, the second at -6.0206 dB (x 0.5) and two samples later.
  WriteTestWave(A, 4, {{0.1f, 0.2f, 0.3f}, {-0.1f, -0.2f, -0.3f}});
  // At 4 Hz the delays of 0.25 s and 0.75 s lie 0.5 * 4 = 2 samples apart, so these four samples
  // end the mix at 2 + 4 = 6.
  WriteTestWave(B, 4, {{0.4f, 0.4f, 0.4f, 0.4f}, {0.2f, 0.0f, 0.2f, 0.0f}});
  int64_t Last = -1;
  const TMixOutcome O = MixWaveFiles({{A, 0, 0.25f}, {B, -6.0206f, 0.75f}}, Out, wav32IEEEfloat,
                                     false, {[&](int64_t L) { Last = L; }, {}, {}}, nullptr);
  ASSERT_TRUE(O.Ok) << O.ErrorString;
  // Progress ends at the index of the last sample, one below the length of 6.
  EXPECT_EQ(Last, 5);
  const TChannels Y = ReadTestWave(Out);
  const std::vector<float> Left{0.1f, 0.2f, 0.3f + 0.2f, 0.2f, 0.2f, 0.2f};
  const std::vector<float> Right{-0.1f, -0.2f, -0.3f + 0.1f, 0.0f, 0.1f, 0.0f};
  ASSERT_EQ(Y.size(), 2u);
  ASSERT_EQ(Y[0].size(), 6u);
  for (size_t n = 0; n < 6; ++n) {
    EXPECT_NEAR(Y[0][n], Left[n], 1e-6) << n;
    EXPECT_NEAR(Y[1][n], Right[n], 1e-6) << n;
  }
  // The peak is the third left sample, 0.3 + 0.4 / 2 = 0.5, where both inputs overlap.
  EXPECT_NEAR(O.MaxdB, 20 * std::log10(0.5), 1e-4);
}

TEST_F(MixConvolutionsTest, InPhasePeaksAddUp) {
  // 0.8 + 0.8 = 1.6, about 4.08 dB; the level rises with the partial sums.
  WriteTestWave(A, 44100, {{0.0f, 0.8f, -0.2f}});
  WriteTestWave(B, 44100, {{0.0f, 0.8f, 0.1f}});
  std::vector<float> Levels;
  const TMixOutcome O = MixWaveFiles({{A, 0, 0}, {B, 0, 0}}, Out, wav32IEEEfloat, false,
                                     {{}, {}, [&](float L) { Levels.push_back(L); }}, nullptr);
  ASSERT_TRUE(O.Ok);
  EXPECT_NEAR(O.MaxdB, 4.0824, 1e-3);
  // Guards the index below, which would wrap around with fewer than two levels.
  ASSERT_GE(Levels.size(), 2u);
  // The level before the last is that of the first input alone at the common peak; adding the
  // second one gives the final 1.6.
  EXPECT_NEAR(Levels[Levels.size() - 2], 20 * std::log10(0.8), 1e-4);
}

TEST_F(MixConvolutionsTest, FailuresSayWhatIsWrongAndLeaveNoFile) {
  WriteTestWave(A, 44100, {{0.8f, 0.8f}});
  WriteTestWave(B, 48000, {{0.8f, 0.8f}});
  struct TCase {
    std::vector<TMixInput> Inputs;
    std::string Error;
  };
  const std::string Missing = Dir / "missing.wav";
  for (const TCase& C :
       {TCase{{}, MixNoEntriesMessage(Out)},
        TCase{{{A, 0, 0}, {Missing, 0, 0}}, MixMissingInputMessage(Missing)},
        TCase{{{A, 0, 0}, {B, 0, 0}}, MixFormatMismatchMessage(A, B)},
        TCase{{{A, 0, 0}, {A, 0, 0}}, MixOverloadMessage}}) {
    // Written anew for each case, so the overload case has an older result to erase.
    WriteTestWave(Out, 44100, {{0.0f}});
    const TMixOutcome O = MixWaveFiles(C.Inputs, Out, wav16bitPCM, false, {}, nullptr);
    EXPECT_FALSE(O.Ok);
    EXPECT_EQ(O.ErrorString, C.Error);
    if (C.Error == MixOverloadMessage) {
      EXPECT_FALSE(std::filesystem::exists(Out));
      EXPECT_NEAR(O.MaxdB, 20 * std::log10(1.6), 1e-4);
    }
  }
  // Cancelled: no file and nothing to say.
  std::atomic<bool> Cancel{true};
  // The overload case came last and erased Out, so a file found here could come from this run
  // alone. The empty error text tells a cancelled mix from a failed one.
  const TMixOutcome O = MixWaveFiles({{A, 0, 0}}, Out, wav16bitPCM, false, {}, &Cancel);
  EXPECT_FALSE(O.Ok);
  EXPECT_TRUE(O.ErrorString.empty());
  EXPECT_FALSE(std::filesystem::exists(Out));
  // An overload reports the peak of the whole mix, also one that comes after it: the level to
  // lower the recording by.
  WriteTestWave(A, 44100, {{0.6f, 0.9f, 0.1f}});
  // The first sample already overloads with 1.2, but the peak to report is the 0.9 + 0.9 = 1.8
  // after it.
  const TMixOutcome Later = MixWaveFiles({{A, 0, 0}, {A, 0, 0}}, Out, wav16bitPCM, false, {}, nullptr);
  EXPECT_EQ(Later.ErrorString, MixOverloadMessage);
  EXPECT_NEAR(Later.MaxdB, 20 * std::log10(1.8), 1e-4);
  EXPECT_FALSE(std::filesystem::exists(Out));
}

}  // namespace
