// The convolution and mix runners on small lists: which items a batch starts, the results and
// levels they leave, the progress and finished events on the runner's thread, one message for
// failing convolutions (also for an exception in a task), a message per failing mix, and a
// cancel in the middle that leaves no file.

#include "auralisation/Runners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "auralisation/tests/RunnerTestLists.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "core/MessageDlg.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::ReadTestWave;
using testing::TChannels;
using testing::WriteTestWave;

constexpr int32_t Rate = 8000;

// One point source, active in jobs 1 and 2. Rows 1..3 play "dry" through jobs 1, 2 and 1; row 4
// uses job 3, which has no active source.
class RunnersTest : public ::testing::Test, public testing::TRunnerTestLists {
 protected:
  RunnersTest() : TRunnerTestLists("telvo-runners", {1, 2}) {
    for (const auto& [Row, Job] : {std::pair{1, 1}, {2, 2}, {3, 1}, {4, 3}}) PlayDry(Row, Job);
    WriteDry(Rate, 1000);
    // A tap in both ears: each result is the scaled signal.
    for (const int32_t Job : {1, 2, 3}) WriteImpulse(Job, Rate, 64);
  }

  // The runner's events, noted.
  TAuralisationRunEvents Noting() {
    TAuralisationRunEvents E;
    E.ConvolutionBlock = [this] { ++Blocks; };
    E.ConvolutionLevel = [this](float) { ++Levels; };
    E.ConvolutionFinished = [this](TPlayBackMode M, int32_t No) { Finished.emplace_back(M, No); };
    E.MixStarted = [this](int64_t Last) { MixLast = Last; };
    E.MixFinished = [this](TPlayBackMode M, int32_t No) { MixesFinished.emplace_back(M, No); };
    return E;
  }

  TMessageRecorder::Scope Recorder;
  int64_t Blocks = 0, Levels = 0, MixLast = -1;
  std::vector<TRunItem> Finished, MixesFinished;
};

TEST_F(RunnersTest, ABatchMakesTheDueConvolutionsAndTheirMix) {
  TConvolutionRunner Conv(*Lists, Noting());
  float Level = 0;
  ASSERT_TRUE(Conv.Convolve(-1, Level)) << ::testing::PrintToString(Recorder->Texts());
  EXPECT_TRUE(Conv.FinishedFlag);
  // Only the binaural format is active, and row 4's job has no active source.
  const std::vector<TRunItem> Rows = {{playBinaural, 1}, {playBinaural, 2}, {playBinaural, 3}};
  EXPECT_EQ(Conv.Started(), Rows);
  std::vector<TRunItem> Ended = Finished;
  std::sort(Ended.begin(), Ended.end());
  EXPECT_EQ(Ended, Rows);
  EXPECT_GE(Blocks, 3 * 16);  // 1000 samples in blocks of 64
  EXPECT_GT(Levels, 0);
  EXPECT_TRUE(Recorder->Messages.empty());
  for (const int32_t r : {1, 2, 3}) {
    EXPECT_TRUE(Lists->ConvolvedFileExists(playBinaural, r)) << r;
    EXPECT_GT(Lists->GetConvolveMaxLevel(playBinaural, r), NotMadeLevel) << r;
  }
  EXPECT_FALSE(Lists->ConvolvedFileExists(playBinaural, 4));
  EXPECT_FALSE(ConvolutionDue(*Lists, playBinaural, 1));
  EXPECT_FALSE(ConvolutionDue(*Lists, playBinaural, 4));  // no active source

  // The list runs what it is given, whatever the job's sources.
  EXPECT_TRUE(Conv.ConvolveList({4, 1}));
  EXPECT_EQ(Conv.Started(), (std::vector<TRunItem>{{playBinaural, 4}}));
  EXPECT_TRUE(Lists->ConvolvedFileExists(playBinaural, 4));
  // Nothing left to do: true at once.
  EXPECT_TRUE(Conv.Convolve(0, Level));
  EXPECT_TRUE(Conv.Started().empty());

  // Mix 1 sums rows 1 and 2 unchanged: sample by sample the sum of the two results.
  Lists->CombinedConvolvesListArray[1].Convolves[1] = {1, 0, 0, {}};
  Lists->CombinedConvolvesListArray[1].Convolves[2] = {2, 0, 0, {}};
  EXPECT_TRUE(MixDue(*Lists, playBinaural, 1));
  TMixRunner Mix(*Lists, Noting());
  ASSERT_TRUE(Mix.RunCombNo(-1, Level)) << ::testing::PrintToString(Recorder->Texts());
  EXPECT_EQ(MixesFinished, (std::vector<TRunItem>{{playBinaural, 1}}));
  EXPECT_GT(MixLast, 0);
  EXPECT_GT(Lists->GetCombinedConvolveMaxLevel(playBinaural, 1), NotMadeLevel);
  const TChannels A = ReadTestWave(Lists->ConvolvedFileName(playBinaural, 1));
  const TChannels B = ReadTestWave(Lists->ConvolvedFileName(playBinaural, 2));
  const TChannels Y = ReadTestWave(Lists->CombinedFileName(playBinaural, 1));
  ASSERT_EQ(Y[0].size(), A[0].size());
  for (size_t n = 0; n < Y[0].size(); n += 37) EXPECT_NEAR(Y[0][n], A[0][n] + B[0][n], 1e-4) << n;
  EXPECT_TRUE(Mix.RunCombNo(-1, Level));
  EXPECT_TRUE(Mix.Started().empty());
}

TEST_F(RunnersTest, OneConvolutionOrMixRunsOnTheCallingThreadInTheCurrentMode) {
  Lists->SetPlayBackMode(playBinaural);
  TConvolutionRunner Conv(*Lists, Noting());
  float Level = NotMadeLevel;
  EXPECT_TRUE(Conv.Convolve(4, Level));
  EXPECT_GT(Level, NotMadeLevel);
  EXPECT_GT(Blocks, 0);
  EXPECT_TRUE(Finished.empty());  // the caller stores the level and tells the job window
  EXPECT_EQ(Lists->GetConvolveMaxLevel(playBinaural, 4), NotMadeLevel);
  EXPECT_TRUE(Lists->ConvolvedFileExists(playBinaural, 4));
  // A mix whose convolution is missing says so and fails.
  Lists->CombinedConvolvesListArray[2].Convolves[1] = {3, 0, 0, {}};
  TMixRunner Mix(*Lists);
  EXPECT_FALSE(Mix.RunCombNo(2, Level));
  EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{MixMissingInputMessage(
                                   Lists->ConvolvedFileName(playBinaural, 3))});
}

TEST_F(RunnersTest, FailuresOfABatchShowOneMessageThatOfTheFirstStarted) {
  // Row 1's response cannot be opened (an exception in its task); rows 2 and 3 have another rate.
  fs::remove(RoomFileNameOfKind(TFiles::WavBRIR, 1));
  WriteImpulse(2, 2 * Rate, 64);
  std::string Thrown;
  try {
    ConvolveSignalWithImpulseResponse(Lists->ConvolutionRequest(playBinaural, 1), {}, nullptr);
  } catch (const std::exception& E) {
    Thrown = E.what();
  }
  ASSERT_FALSE(Thrown.empty());
  TConvolutionRunner Conv(*Lists, Noting());
  float Level = 0;
  EXPECT_FALSE(Conv.Convolve(-1, Level));
  EXPECT_TRUE(Conv.FinishedFlag);
  EXPECT_EQ(Conv.Started().size(), 3u);
  EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{Thrown});
  // The finished messages still come; failed rows keep the level of "not made".
  EXPECT_EQ(Finished.size(), 3u);
  for (const int32_t r : {1, 2, 3}) {
    EXPECT_FALSE(Lists->ConvolvedFileExists(playBinaural, r)) << r;
    EXPECT_EQ(Lists->GetConvolveMaxLevel(playBinaural, r), NotMadeLevel) << r;
  }

  // Mixes: each failing mix shows its own message; the batch fails.
  Recorder->Messages.clear();
  Lists->ConvolvesArray[2].BRIRNo = 1;  // row 2 now works (job 1 has a response again)
  WriteImpulse(1, Rate, 64);
  ASSERT_TRUE(Conv.ConvolveList({2}));
  Lists->CombinedConvolvesListArray[1].Convolves[1] = {2, 0, 0, {}};
  Lists->CombinedConvolvesListArray[2].Convolves[1] = {3, 0, 0, {}};
  TMixRunner Mix(*Lists);
  EXPECT_FALSE(Mix.RunListCombNo({1, 2}));
  EXPECT_TRUE(Mix.FinishedFlag);
  EXPECT_TRUE(Lists->CombinedFileExists(playBinaural, 1));
  EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{MixMissingInputMessage(
                                   Lists->ConvolvedFileName(playBinaural, 3))});
}

// The amount an overload message asks to lower a level by ("by at least N dB"); -1 when it
// names none.
int LoweringAsked(const std::string& Text) {
  std::smatch M;
  if (!std::regex_search(Text, M, std::regex("by at least ([0-9]+) dB"))) return -1;
  return std::stoi(M[1].str());
}

// An overload keeps its own text first and then says what to lower, by how much, and which
// command of the set-up does it; lowered as it says, the item is made.
TEST_F(RunnersTest, AnOverloadSaysWhatToLowerAndByHowMuch) {
  const std::string Command =
      "Tools > Auralisation setup > \"Adjust recording levels for max output\"";
  for (const bool Batch : {false, true}) {
    SCOPED_TRACE(Batch ? "batch" : "one convolution");
    Lists->SetPlayBackMode(playBinaural);
    Lists->ConvolvesArray[1].LevelAdjustmentIndB = 80;
    Recorder->Messages.clear();
    TConvolutionRunner Conv(*Lists);
    float Level = 0;
    EXPECT_FALSE(Batch ? Conv.ConvolveList({1}) : Conv.Convolve(1, Level));
    ASSERT_EQ(Recorder->Texts().size(), 1u);
    const std::string Text = Recorder->Texts()[0];
    EXPECT_EQ(Text.rfind(ConvolutionOverloadMessage, 0), 0u) << Text;
    EXPECT_NE(Text.find("Convolution 1 (Binaural)"), std::string::npos) << Text;
    EXPECT_NE(Text.find("\"Rcd. lev.\""), std::string::npos) << Text;
    EXPECT_NE(Text.find(Command), std::string::npos) << Text;
    const int Lower = LoweringAsked(Text);
    ASSERT_GT(Lower, 0) << Text;
    EXPECT_NE(Text.find("to " + std::to_string(80 - Lower) + ".00 dB"), std::string::npos) << Text;
    Lists->ConvolvesArray[1].LevelAdjustmentIndB = static_cast<float>(80 - Lower);
    Recorder->Messages.clear();
    EXPECT_TRUE(Batch ? Conv.ConvolveList({1}) : Conv.Convolve(1, Level))
        << ::testing::PrintToString(Recorder->Texts());
    fs::remove(Lists->ConvolvedFileName(playBinaural, 1));
  }

  // Two results near full scale in phase overload their mix.
  for (const int32_t r : {1, 3}) Lists->ConvolvesArray[r].LevelAdjustmentIndB = 0;
  TConvolutionRunner Conv(*Lists);
  ASSERT_TRUE(Conv.ConvolveList({1, 3}));
  const float Peak = Lists->GetConvolveMaxLevel(playBinaural, 1);
  ASSERT_GT(Peak, NotMadeLevel);
  const float Entry = -Peak - 1;  // each entry 1 dB below full scale, the sum 5 dB above
  Lists->CombinedConvolvesListArray[1].Convolves[1] = {1, Entry, 0, {}};
  Lists->CombinedConvolvesListArray[1].Convolves[2] = {3, Entry, 0, {}};
  TMixRunner Mix(*Lists);
  float Level = 0;
  EXPECT_FALSE(Mix.RunCombNo(1, Level));
  ASSERT_EQ(Recorder->Texts().size(), 1u);
  const std::string Text = Recorder->Texts()[0];
  EXPECT_EQ(Text.rfind(MixOverloadMessage, 0), 0u) << Text;
  EXPECT_NE(Text.find("Mix 1 (Binaural)"), std::string::npos) << Text;
  EXPECT_NE(Text.find("\"Mix. Lev.\""), std::string::npos) << Text;
  EXPECT_NE(Text.find(Command), std::string::npos) << Text;
  const int Lower = LoweringAsked(Text);
  ASSERT_GT(Lower, 0) << Text;
  for (const int e : {1, 2}) Lists->CombinedConvolvesListArray[1].Convolves[e].LevelIndB -= static_cast<float>(Lower);
  Recorder->Messages.clear();
  EXPECT_TRUE(Mix.RunCombNo(1, Level)) << ::testing::PrintToString(Recorder->Texts());
}

TEST_F(RunnersTest, ACancelInTheMiddleStopsEveryTaskAndLeavesNoFile) {
  // Long enough that the tasks are still at work when the first block is reported.
  WriteDry(Rate, size_t{1} << 21);
  for (const int32_t Job : {1, 2}) WriteImpulse(Job, Rate, 8192);
  const auto Names = [this] {
    std::set<std::string> N;
    for (const auto& F : fs::recursive_directory_iterator(Dir.Path())) N.insert(F.path());
    return N;
  };
  const std::set<std::string> Before = Names();
  TConvolutionRunner* Self = nullptr;
  TAuralisationRunEvents E = Noting();
  E.ConvolutionBlock = [&] {
    ++Blocks;
    Self->Cancel();
  };
  TConvolutionRunner Conv(*Lists, E);
  Self = &Conv;
  float Level = 0;
  EXPECT_FALSE(Conv.Convolve(-1, Level));
  EXPECT_EQ(Conv.Started().size(), 3u);
  EXPECT_LT(Blocks, 3 * 256);
  EXPECT_TRUE(Finished.empty());
  EXPECT_TRUE(Recorder->Messages.empty());
  for (const int32_t r : {1, 2, 3}) {
    EXPECT_FALSE(Lists->ConvolvedFileExists(playBinaural, r)) << r;
    EXPECT_EQ(Lists->GetConvolveMaxLevel(playBinaural, r), NotMadeLevel) << r;
  }
  EXPECT_EQ(Names(), Before);  // nothing half-written, nothing left under another name
}

}  // namespace
}  // namespace telvo
