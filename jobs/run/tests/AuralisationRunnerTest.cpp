// Run All Jobs with the room's auralisation lists: the jobs' computed B-format responses are
// convolved with a dry signal and mixed, with progress; a cancel in the middle of the
// convolutions stops the run and leaves no file; the next Run All makes everything.

#include "jobs/run/AuralisationRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "auralisation/AuralisationLists.h"
#include "auralisation/Runners.h"
#include "calc/trace/SourceTracing.h"
#include "jobs/run/JobRunSequence.h"
#include "jobs/run/SinglePointRun.h"
#include "jobs/run/tests/JobRunRoom.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// The job window's part with the real tracing and single-point runs; steps are noted.
class THost : public TJobRunHost {
 public:
  // Returning true lets the sequence go on to its steps; false would be the host's refusal.
  bool PrepareRun() override { return true; }
  void AfterRun() override {}
  void SetRunCommandsEnabled(bool) override {}
  // Runs each step at once on the caller's stack, so RunAllJobs returns only when the chain has
  // ended and the test can check the results without draining a queue.
  void Post(std::function<void()> Step) override { Step(); }
  bool TraceJobs(const std::vector<int32_t>& Jobs) override {
    Steps.push_back("trace");
    return TTracingRun({}, 2).TraceSourcesForListOfJobs(Jobs);
  }
  bool RunSinglePoints(const std::vector<int32_t>& Jobs) override {
    Steps.push_back("points");
    TSinglePointRun Run({}, 2);
    const bool Done = Run.DoSourcesForListOfJobs(Jobs);
    // The error text goes among the steps, so a failed run breaks the exact comparison of Steps
    // and shows its reason there.
    if (!Done) Steps.push_back("failed " + Run.ErrorText());
    return Done;
  }
  // Notes no step, unlike the list version; the single-convolution test checks the files instead.
  bool RunSinglePoint(int32_t JobNo, int32_t ReceiverNo, int32_t TowardsNo) override {
    return TSinglePointRun({}, 2).DoSources(JobNo, ReceiverNo, TowardsNo);
  }
  // Never reports an end to the sequence, so a run of all jobs with this host needs the
  // multi-point option off, as the first test sets it for jobs 1 and 3.
  void StartMultiPoint(int32_t) override {}
  void StartGrid(int32_t) override {}
  void ShowError(const std::string& Text, int32_t) override { Steps.push_back("error " + Text); }
  void Notify(const std::string&, const std::string& Text) override {
    Steps.push_back("notify " + Text);
  }
  std::vector<std::string> Steps;
};

// First-order B-format responses alone, at 8 kHz, with the program's usual band filters.
void UseBFormat() {
  // Writes into the installed room's set-up, so a TRunRoom must exist first; its constructor also
  // switches B-format off, which this has to override.
  TAuralisationSetup& A = RoomSetup->AuralisationSetup;
  A.DoBinaural = false;
  A.DoBFormat = true;
  A.BFormatSamplerate = 8000;
  A.BFormatAStop = 40;
  A.BFormatAPass = 0.5f;
  A.BFormatBandOverlapInPercent = 100;
  A.BFormatDCFilter = true;
  A.ApplyFFTNormalization = true;
}

// Writes a mono 32-bit float sine of amplitude 0.2; at 0.05 radians per sample and 8000 Hz that is
// about 64 Hz. An existing file of that name is replaced, which the first test uses to shorten its
// signal. The ASSERT macros need a function returning void, and a failure leaves only this helper.
void WriteSignal(const std::string& Name, int32_t Rate, int64_t Samples) {
  TWAveObject W(Name, TbfsBufferedFileStream::fmCreate);
  ASSERT_TRUE(W.WriteHeader(Rate, 1, Samples, wav32IEEEfloat, 1, false, 0));
  TOneSamplePerchannel F{};
  for (int64_t n = 0; n < Samples; ++n) {
    F[0] = static_cast<float>(0.2 * std::sin(0.05 * static_cast<double>(n)));
    ASSERT_TRUE(W.WriteSample(F));
  }
}

TEST(AuralisationRunner, RunAllJobsConvolvesAndMixesTheComputedResponses) {
  testing::TRunRoom Room;
  // Single points only, with B-format responses.
  ASSERT_TRUE(Room.Jobs->SetMultiOn(1, false));
  // Job 3 had only its multi-point response, so it now has nothing to run and just jobs 1 and 2
  // are calculated.
  ASSERT_TRUE(Room.Jobs->SetMultiOn(3, false));
  UseBFormat();
  const std::string SavedSignals = SetupStrings.DefaultWaveSignalDir;
  SetupStrings.DefaultWaveSignalDir = Room.Dir / "signals";
  fs::create_directories(Room.Dir / "signals");
  const std::string Dry = Room.Dir / "signals/dry.wav";
  // 1048576 samples at 8000 Hz last about 131 s, long enough for the cancel at the first block to
  // fall well before the end of a convolution.
  WriteSignal(Dry, 8000, int64_t{1} << 20);

  TAuralisationListsObject Lists;
  // Convolutions 1 and 3 at receiver 1 (job 1), convolution 2 at receiver 2; mix 1 sums 1 and 3.
  for (const auto& [Row, Job] : {std::pair{1, 1}, {2, 2}, {3, 1}}) {
    // The bare name stands for dry.wav in the signal folder set above.
    Lists.ConvolvesArray[Row].InputSignalFileName = "dry";
    Lists.ConvolvesArray[Row].BRIRNo = Job;
  }
  Lists.CombinedConvolvesListArray[1].Convolves[1] = {1, 0, 0, {}};
  Lists.CombinedConvolvesListArray[1].Convolves[2] = {3, -6, 0.01f, {}};

  // The first run is cancelled at the first block of the convolutions.
  TListsAuralisationRunner* Self = nullptr;
  int64_t Blocks = 0;
  std::vector<TRunItem> Finished;
  TAuralisationRunEvents Events;
  // The events must exist before the runner that takes them, so the callback reaches the runner
  // through Self, captured by reference and set before the run starts.
  Events.ConvolutionBlock = [&] {
    ++Blocks;
    Self->Cancel();
  };
  // Convolutions and mixes share one list, so convolution 1 and mix 1 both appear as {playBFormat,
  // 1}.
  Events.ConvolutionFinished = [&](TPlayBackMode M, int32_t No) { Finished.emplace_back(M, No); };
  Events.MixFinished = [&](TPlayBackMode M, int32_t No) { Finished.emplace_back(M, No); };
  TListsAuralisationRunner Aural(Lists, Events);
  Self = &Aural;
  THost Host;
  TJobRunSequence Sequence(Host, Aural);
  const auto Files = [&] {
    std::set<std::string> N;
    for (const auto& F : fs::directory_iterator(Room.Dir.Path())) N.insert(F.path().filename());
    return N;
  };
  Sequence.RunAllJobs();
  // The exact list also shows that a cancelled run gives neither an error nor a finished notice.
  EXPECT_EQ(Host.Steps, (std::vector<std::string>{"trace", "points"}));
  EXPECT_TRUE(Lists.ImpulseExists(playBFormat, 1));
  EXPECT_TRUE(Lists.ImpulseExists(playBFormat, 2));
  EXPECT_GT(Blocks, 0);
  EXPECT_TRUE(Finished.empty());
  const std::set<std::string> AfterCancel = Files();
  for (const int32_t r : {1, 2, 3}) {
    EXPECT_FALSE(Lists.ConvolvedFileExists(playBFormat, r)) << r;
    // Looks for the plain name in the folder listing too, so the check does not rest on
    // ConvolvedFileExists alone.
    EXPECT_FALSE(AfterCancel.count(fs::path(Lists.ConvolvedFileName(playBFormat, r)).filename()));
  }
  EXPECT_FALSE(Lists.CombinedFileExists(playBFormat, 1));
  EXPECT_TRUE(Aural.AnyConvolutionDue());

  // The next Run All has only the auralisation left; a short signal keeps it quick.
  WriteSignal(Dry, 8000, 20000);
  // This callback only counts; the two finished callbacks stay and go on filling the same list. A
  // new runner is made because the first one has been cancelled.
  Events.ConvolutionBlock = [&] { ++Blocks; };
  TListsAuralisationRunner Again(Lists, Events);
  TJobRunSequence Second(Host, Again);
  Host.Steps.clear();
  Blocks = 0;
  Second.RunAllJobs();
  // No "trace" or "points" here: the responses kept from the cancelled run are used again.
  EXPECT_EQ(Host.Steps, (std::vector<std::string>{"notify Telvo finished auralisation calculations!",
                                                  "notify Telvo finished 'Run all jobs'!"}));
  EXPECT_GT(Blocks, 3);
  // The set folds the mix into convolution 1, as both are {playBFormat, 1}: three distinct items
  // from four events, hence the separate check of the size.
  std::set<TRunItem> Made(Finished.begin(), Finished.end());
  EXPECT_EQ(Made, (std::set<TRunItem>{{playBFormat, 1}, {playBFormat, 2}, {playBFormat, 3}}));
  EXPECT_EQ(Finished.size(), 4u);  // with the mix
  for (const int32_t r : {1, 2, 3}) {
    EXPECT_TRUE(Lists.ConvolvedFileExists(playBFormat, r)) << r;
    EXPECT_GT(Lists.GetConvolveMaxLevel(playBFormat, r), NotMadeLevel) << r;
  }
  EXPECT_TRUE(Lists.CombinedFileExists(playBFormat, 1));
  EXPECT_FALSE(Again.AnyConvolutionDue());
  EXPECT_FALSE(Again.AnyMixDue());
  EXPECT_TRUE(Room.Messages->Messages.empty()) << ::testing::PrintToString(Room.Messages->Texts());
  SetupStrings.DefaultWaveSignalDir = SavedSignals;
}

// Convolution 5 uses job 2, so the row number and the job number differ and a mix-up of the two
// would show.
TEST(AuralisationRunner, ASingleConvolutionStoresItsLevelInTheCurrentMode) {
  testing::TRunRoom Room;
  UseBFormat();
  const std::string SavedSignals = SetupStrings.DefaultWaveSignalDir;
  SetupStrings.DefaultWaveSignalDir = Room.Dir.Path();
  WriteSignal(Room.Dir / "dry.wav", 8000, 5000);
  TAuralisationListsObject Lists;
  Lists.ConvolvesArray[5].InputSignalFileName = "dry";
  Lists.ConvolvesArray[5].BRIRNo = 2;
  TListsAuralisationRunner Aural(Lists);
  THost Host;
  TJobRunSequence Sequence(Host, Aural);
  EXPECT_EQ(Aural.JobOfConvolution(5), 2);
  // The convolution counts as due although its response has not been calculated yet.
  EXPECT_TRUE(Aural.AnyConvolutionDue());
  // RunOneConvolution takes only the convolution's number, so the mode has to be chosen in the
  // lists before the call.
  Lists.SetPlayBackMode(playBFormat);
  // The job's response is computed first.
  EXPECT_TRUE(Sequence.RunOneConvolution(5));
  EXPECT_TRUE(Aural.ImpulseExists(5));
  EXPECT_TRUE(Lists.ConvolvedFileExists(playBFormat, 5));
  EXPECT_GT(Lists.GetConvolveMaxLevel(playBFormat, 5), NotMadeLevel);
  SetupStrings.DefaultWaveSignalDir = SavedSignals;
}

}  // namespace
}  // namespace telvo
