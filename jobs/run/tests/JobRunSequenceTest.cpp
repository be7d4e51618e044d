// The run sequence of a room's jobs on a small scattering shoebox: the order of the steps of
// "Run All Jobs" and "Run single job" with the real tracing, single-point and multi-point runs,
// nothing due after a complete run, a cancel in each step, the bound on a job that stays due,
// the single convolution's own job, and the texts that say why a job cannot run.

#include "jobs/run/JobRunSequence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calc/run/ResponseThreads.h"
#include "calc/trace/SourceTracing.h"
#include "jobs/run/tests/JobRunRoom.h"
#include "jobs/run/tests/RecordingHost.h"
#include "jobs/JobList.h"
#include "jobs/run/SinglePointRun.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

bool Exists(TFiles Kind, int32_t JobNo) { return fs::exists(RoomFileNameOfKind(Kind, JobNo)); }

// Files left under a temporary name in the room's folder.
std::vector<std::string> PartFiles() {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(fs::path(RoomBaseName).parent_path()))
    if (E.path().extension() == ".part" || E.path().extension() == ".tmp")
      Names.push_back(E.path().filename().string());
  return Names;
}

using testing::TRecordingHost;
using testing::TRunRoom;

class JobRunSequenceTest : public ::testing::Test {
 protected:
  JobRunSequenceTest() : Sequence(Host, NoAuralisation) { Host.Sequence = &Sequence; }

  TRunRoom Room;
  TRecordingHost Host;
  TAuralisationRunner NoAuralisation;
  TJobRunSequence Sequence;
};

TEST_F(JobRunSequenceTest, RunAllJobsRunsTheStepsInOrderAndLeavesNothingDue) {
  Sequence.RunAllJobs();
  Host.Drain();
  const std::vector<std::string> Expected = {
      "prepare", "disabled", "trace 1,2,3", "points 1,2", "multi 1", "multi 3",
      "enabled", "after",    "notify Telvo finished 'Run all jobs'!"};
  EXPECT_EQ(Host.Steps, Expected);
  EXPECT_FALSE(Sequence.Running());
  EXPECT_TRUE(Host.CommandsEnabled);
  for (const int32_t Job : {1, 2}) {
    EXPECT_TRUE(Exists(TFiles::ParEx, Job)) << Job;
    EXPECT_TRUE(Exists(TFiles::Ene, Job)) << Job;
  }
  EXPECT_TRUE(Exists(TFiles::MPtEx, 1));
  EXPECT_TRUE(Exists(TFiles::MPtEx, 3));
  EXPECT_FALSE(Exists(TFiles::MPtEx, 2));
  EXPECT_TRUE(PartFiles().empty());
  for (const int32_t Job : {1, 2, 3}) EXPECT_FALSE(TJobRunSequence::JobIsDue(Job)) << Job;

  Host.Steps.clear();
  Sequence.RunAllJobs();
  Host.Drain();
  ASSERT_EQ(Host.Steps.size(), 5u);
  EXPECT_EQ(Host.Steps[3], "after");
  EXPECT_EQ(Host.Steps[4].rfind("error 1020 All jobs done or;", 0), 0u) << Host.Steps[4];

  // Running one of the finished jobs again is no fault: the user is told it is done.
  Host.Steps.clear();
  Sequence.RunSelectedJob(1);
  Host.Drain();
  ASSERT_FALSE(Host.Steps.empty());
  EXPECT_EQ(Host.Steps.back().rfind("information Job 1 is done: its results are up to date.", 0), 0u)
      << Host.Steps.back();
}

// A directivity file that is there but empty holds its jobs back by name: neither "All jobs
// done" nor a run with a source that cannot sound.
TEST_F(JobRunSequenceTest, AnEmptyDirectivityFileIsNamedAndItsJobsDoNotRun) {
  const std::string Folder = Room.Dir / "DirFiles";
  std::filesystem::create_directories(Folder);
  std::filesystem::copy_file(std::string(TELVO_EXAMPLES) + "/DirFiles/Omni.So8", Folder + "/Omni.So8");
  std::ofstream(Folder + "/Broken.So8").close();
  SetupStrings.DirectivityDirectory = Folder;
  static_cast<TPointSourceObj*>(SourceList->Source(0))->SourceType = "Omni.So8";
  static_cast<TPointSourceObj*>(SourceList->Source(1))->SourceType = "Broken.So8";
  const std::string Named = "Source 2: The directivity file " + Folder + "/Broken.So8";

  Sequence.RunSelectedJob(2);
  Host.Drain();
  ASSERT_FALSE(Host.Steps.empty());
  EXPECT_EQ(Host.Steps.back().rfind("error 0 Job 2 cannot run!", 0), 0u) << Host.Steps.back();
  EXPECT_NE(Host.Steps.back().find(Named), std::string::npos) << Host.Steps.back();
  EXPECT_FALSE(Exists(TFiles::ParEx, 2));

  // Job 3 (source 1 alone) is switched off: what is left is held back by the file.
  SourceList->Source(0)->Active[3] = false;
  Host.Steps.clear();
  Sequence.RunAllJobs();
  Host.Drain();
  ASSERT_FALSE(Host.Steps.empty());
  const std::string& Error = Host.Steps.back();
  EXPECT_EQ(Error.find("All jobs done"), std::string::npos) << Error;
  EXPECT_NE(Error.find("Job 1 cannot run:\r\n  " + Named), std::string::npos) << Error;
  EXPECT_NE(Error.find("Job 2 cannot run:\r\n  " + Named), std::string::npos) << Error;
  for (const int32_t Job : {1, 2}) EXPECT_FALSE(Exists(TFiles::ParEx, Job)) << Job;
}

TEST_F(JobRunSequenceTest, RunSingleJobRunsTheJobOfTheRowAndKeepsTheCommandsOffToTheEnd) {
  // The grid is sorted so that row 3 shows job 1.
  Host.RowJobs = [](int32_t Row) { return Row == 3 ? 1 : Row == 1 ? 3 : Row; };
  Sequence.RunSelectedJob(3);
  // The multi-point part is queued: the run is not over and the commands stay off.
  EXPECT_TRUE(Sequence.Running());
  EXPECT_FALSE(Host.CommandsEnabled);
  Host.Drain();
  const std::vector<std::string> Expected = {"prepare", "disabled", "trace 1", "point 1",
                                             "multi 1", "enabled",  "after",
                                             "notify Telvo finished running job 1!"};
  EXPECT_EQ(Host.Steps, Expected);
  EXPECT_TRUE(Exists(TFiles::ParEx, 1));
  EXPECT_TRUE(Exists(TFiles::MPtEx, 1));
  EXPECT_FALSE(Exists(TFiles::MPtEx, 3));
  EXPECT_TRUE(RoomSetup->RunMarker);
}

TEST(JobRunSequence, ACancelStopsTheChainAndKeepsWhatWasFinished) {
  TAuralisationRunner NoAuralisation;
  struct TCase {
    const char* Step;
    std::vector<std::string> Steps;  // after "prepare", "disabled"
    std::set<std::pair<TFiles, int32_t>> Present;
  };
  const TCase Cases[] = {
      {"trace", {"trace 1,2,3", "enabled", "after"}, {}},
      {"points", {"trace 1,2,3", "points 1,2", "enabled", "after"}, {}},
      {"multi",
       {"trace 1,2,3", "points 1,2", "multi 1", "enabled", "after"},
       {{TFiles::ParEx, 1}, {TFiles::ParEx, 2}, {TFiles::Ene, 1}, {TFiles::Ene, 2}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Step);
    TRunRoom Fresh;
    TRecordingHost H;
    TJobRunSequence S(H, NoAuralisation);
    H.Sequence = &S;
    H.CancelIn = C.Step;
    S.RunAllJobs();
    H.Drain();
    std::vector<std::string> Expected = {"prepare", "disabled"};
    Expected.insert(Expected.end(), C.Steps.begin(), C.Steps.end());
    EXPECT_EQ(H.Steps, Expected);
    for (const TFiles Kind : {TFiles::ParEx, TFiles::Ene, TFiles::MPtEx})
      for (const int32_t Job : {1, 2, 3})
        EXPECT_EQ(Exists(Kind, Job), C.Present.count({Kind, Job}) == 1)
            << RoomFileNameOfKind(Kind, Job);
    EXPECT_TRUE(PartFiles().empty());
    EXPECT_FALSE(S.Running());
  }
}

// A multi-point run that ends without writing its file leaves the job due: the chain passes it
// by once it has run its steps and says so, instead of starting it again and again.
class TForgetfulHost : public TRecordingHost {
 public:
  void StartMultiPoint(int32_t JobNo) override {
    Steps.push_back("multi " + std::to_string(JobNo));
    Sequence->MultiPointEnded(true, JobNo);
  }
};

TEST_F(JobRunSequenceTest, AJobStillDueAfterItsStepsIsRunOnce) {
  TForgetfulHost H;
  TJobRunSequence S(H, NoAuralisation);
  H.Sequence = &S;
  S.RunAllJobs();
  H.Drain();
  const std::vector<std::string> Expected = {
      "prepare", "disabled", "trace 1,2,3", "points 1,2", "multi 1", "multi 3",
      "enabled", "after",    "notify Telvo finished 'Run all jobs'!"};
  EXPECT_EQ(H.Steps, Expected);
  EXPECT_EQ(S.JobsStillDue(), (std::vector<int32_t>{1, 3}));
}

// The convolution's own job is computed, whatever row the chain stands at.
class TOneConvolution : public TAuralisationRunner {
 public:
  int32_t JobOfConvolution(int32_t) override { return 2; }
  bool ImpulseExists(int32_t) override { return Exists(TFiles::ParEx, 2); }
  bool Convolve(int32_t ConvNo) override {
    Convolved.push_back(ConvNo);
    return true;
  }
  std::vector<int32_t> Convolved;
};

TEST_F(JobRunSequenceTest, ASingleConvolutionComputesItsOwnJob) {
  TOneConvolution Aural;
  TJobRunSequence S(Host, Aural);
  Host.Sequence = &S;
  EXPECT_TRUE(S.RunOneConvolution(7));
  const std::vector<std::string> Expected = {"disabled", "trace 2", "point 2", "enabled"};
  EXPECT_EQ(Host.Steps, Expected);
  EXPECT_EQ(Aural.Convolved, std::vector<int32_t>{7});
  EXPECT_FALSE(Exists(TFiles::ParEx, 1));
}

TEST(JobRunSequence, TheReasonsWhyAJobCannotRun) {
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    int32_t Job;
    std::string Text;
    int32_t Help;
  };
  const TCase Cases[] = {
      {"no active source", [] {}, 4,
       "Cannot run job 4!\r\n  no active sources!\r\n    (Press F1 for help!)", 75040},
      {"nothing switched on", [] { SourceList->Source(0)->Active[4] = true; }, 4,
       "Cannot run job 4!\r\n  job has not been activated - 'Grid' and 'Multi' option has not "
       "been checked!\r\n and 'Single Point Receiver' has not been selected!\r\n\n\rRemember "
       "also to check column header check marks!\n\r\n\r (Press F1 for help!)",
       1020},
      {"column header off", [] { JobList->SetMultiColumnOff(true); }, 3,
       "Cannot run job 3!\r\n  job has not been activated - 'Grid' and 'Multi' option has not "
       "been checked!\r\n and 'Single Point Receiver' has not been selected!\r\n\n\rRemember "
       "also to check column header check marks!\n\r\n\r (Press F1 for help!)",
       1020},
      {"source outside the room",
       [] { static_cast<TPointSourceObj*>(SourceList->Source(1))->AbsPosition = TPt3D(9, 9, 9); },
       2,
       "Job 2 cannot run!\r\n  One of the activated point sources for this job;\r\n    - has "
       "not been assigned a directivity file \r\n    - that directivity file is not found or "
       "cannot be read.\r\n"
       "\t\t - or the source is outside the room.\r\n  Please check the Sources in the 'Source "
       "receiver list'.\r\n    (Press F1 for help!)",
       0},
      {"HRTF set missing",
       [] {
         RoomSetup->AuralisationSetup.DoBinaural = true;
         SetupStrings.DefaultDummyHeadAndHeadPhonesDir = "/nonexistent";
         RunStrings.HRTFFile = "Head";
       },
       2,
       "Cannot run the Single Point Response job 2!\r\n The 'Auralisation setup|Create Binaural "
       "Impulse Response' option is turned on,\r\n   but the selected HRTF file: "
       "/nonexistent/Head.hrtfEx3\r\n   was not found. Correct Auralisation setup",
       0},
      {"nothing to run", [] {}, 2, "Job 2 cannot run - nothing to run!", 0},
  };
  const std::string SavedFolder = SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRunRoom Fresh;
    C.Arrange();
    int32_t Help = -1;
    EXPECT_EQ(TJobRunSequence::ExplainWhyJobCannotRun(C.Job, Help), C.Text);
    EXPECT_EQ(Help, C.Help);
  }
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = SavedFolder;
  RunStrings.HRTFFile.clear();
  // With binaural output on and the HRTF set missing, no job is due, not even its multi part.
  TRunRoom Room;
  RoomSetup->AuralisationSetup.DoBinaural = true;
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = "/nonexistent";
  EXPECT_FALSE(TJobRunSequence::JobIsDue(3));
  RoomSetup->AuralisationSetup.DoBinaural = false;
  EXPECT_TRUE(TJobRunSequence::JobIsDue(3));
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = SavedFolder;
}

TEST(SinglePointRun, JobsRunInParallelWithTheSameFilesForAnyNumberOfThreads) {
  std::vector<std::string> First;
  for (const int32_t Threads : {1, 8}) {
    SCOPED_TRACE("threads " + std::to_string(Threads));
    TRunRoom Room;
    TTracingRun Trace({}, 2);
    ASSERT_TRUE(Trace.TraceSourcesForListOfJobs({1, 2}));
    std::atomic<int32_t> Finished{0};
    TSinglePointEvents Events;
    Events.JobFinished = [&](int32_t) { ++Finished; };
    TSinglePointRun Run(Events, Threads);
    // Job 3 has no point receiver and is passed by.
    ASSERT_TRUE(Run.PrepareListOfJobs({1, 2, 3})) << Run.ErrorText();
    EXPECT_EQ(Run.Tasks(), 2);
    EXPECT_EQ(Run.TotalRaysInTrace(), 3 * 200);
    ASSERT_TRUE(Run.Run()) << Run.ErrorText();
    EXPECT_EQ(Finished.load(), 2);
    EXPECT_EQ(Run.FinishedJobs(), (std::vector<int32_t>{1, 2}));
    std::vector<std::string> Bytes;
    for (const int32_t Job : {1, 2})
      for (const TFiles Kind : {TFiles::ParEx, TFiles::Ene, TFiles::Ely})
        Bytes.push_back(testing::ReadTextFile(RoomFileNameOfKind(Kind, Job)));
    if (First.empty()) First = Bytes;
    else EXPECT_TRUE(Bytes == First) << "the files differ";

    // Every job has its parameter file now: nothing starts.
    TSinglePointRun Again({}, Threads);
    EXPECT_TRUE(Again.DoSourcesForListOfJobs({1, 2, 3}));
    EXPECT_EQ(Again.Tasks(), 0);
  }
}

TEST(SinglePointRun, ARunThatCannotStartSaysWhyAndWritesNothing) {
  TRunRoom Room;
  TSinglePointRun Run;
  // Job numbers below 1 do not stand for every job.
  EXPECT_FALSE(Run.DoSources(0, 1, 0));
  EXPECT_EQ(Run.ErrorText(), "There is no job 0.");
  // Binaural output without its HRTF set.
  const std::string Saved = SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Room.Dir.Path();
  RunStrings.HRTFFile = "Missing";
  RoomSetup->AuralisationSetup.DoBinaural = true;
  EXPECT_FALSE(Run.DoSourcesForListOfJobs({1}));
  EXPECT_FALSE(Run.ErrorText().empty());
  EXPECT_FALSE(Exists(TFiles::ParEx, 1));
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Saved;
  RunStrings.HRTFFile.clear();
}

}  // namespace
}  // namespace telvo
