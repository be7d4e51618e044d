// Every example room shipped in examples/ opened without windows, all its jobs run as "Run All
// Jobs" runs them (tracing, single points, multi points), and the main room-acoustics parameters
// derived in every octave band for every receiver of every job. The rooms are found in the
// folder, so a room added there is covered too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "jobs/JobList.h"
#include "jobs/PointResultFiles.h"
#include "jobs/run/JobRunSequence.h"
#include "jobs/run/tests/RecordingHost.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/ViewParameterSet.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// The base names of the rooms shipped in examples/ (a geometry file each).
std::vector<std::string> ShippedRooms() {
  std::vector<std::string> Rooms;
  for (const auto& Entry : fs::directory_iterator(TELVO_EXAMPLES)) {
    const std::string Ext = Entry.path().extension().string();
    if (Ext == ".Par" || Ext == ".Sur") Rooms.push_back(Entry.path().stem().string());
  }
  std::sort(Rooms.begin(), Rooms.end());
  return Rooms;
}

// The main parameters: the reverberation and energy parameters must be in the set, the levels
// are checked as far as the set has them. G is derived only for a job whose one source is an
// omni point source, and must be in the set for such a job.
struct TMainParameter {
  const char* Caption;
  bool Required;
  bool OmniOnly;
};
constexpr TMainParameter MainParameters[] = {
    {"EDT", true, false},   {"T(20)", true, false}, {"T(30)", true, false}, {"C(80)", true, false},
    {"D(50)", true, false}, {"Ts", true, false},    {"G", false, true},     {"SPL", false, false}};

bool Defined(float V) { return std::isfinite(V); }

// Rays per source in the test's copy of a room.
constexpr int32_t TestRays = 2000;

class ExampleRoomTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    for (const auto& Entry : fs::directory_iterator(TELVO_EXAMPLES))
      if (Entry.path().stem() == GetParam())
        fs::copy_file(Entry.path(), Dir / Entry.path().filename().string());
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    ViewList = &Views;
    RoomBaseName = Dir / GetParam();
    Host.Sequence = &Sequence;
  }
  void TearDown() override {
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
    SetupStrings.DirectivityDirectory = SavedDirectivityDirectory;
  }

  // Checks one receiver's record; Where names it in the messages and the printed table.
  void ExpectMainParametersDerived(const TViewParameterSet& View, const TParserResults& Record,
                                   int32_t Job, const std::string& Where) {
    TFreqArr Power;
    const bool Omni = SourceList->IsOnlyActivePointSourceSourceThisType(Job, Power, "Omni");
    std::string Table;
    for (const TMainParameter& P : MainParameters) {
      const int Index = View.GetViewRoomAcouParameterIndex(P.Caption);
      if (P.OmniOnly && !Omni) continue;
      if (Index < 0) {
        EXPECT_FALSE(P.Required || (P.OmniOnly && Omni)) << P.Caption << " is not in the parameter set";
        continue;
      }
      Table += "  " + std::string(P.Caption) + ":";
      const auto& Bands = Record.FreqParameterResult[static_cast<std::size_t>(Index)];
      for (int Band = 1; Band <= 8; ++Band) {
        const float V = Bands[Band];
        EXPECT_TRUE(Defined(V)) << Where << ": " << P.Caption << " not derived in band " << Band;
        char Value[16];
        std::snprintf(Value, sizeof Value, " %.2f", static_cast<double>(V));
        Table += Value;
      }
      Table += "\n";
    }
    std::printf("%s\n%s", Where.c_str(), Table.c_str());
  }

  testing::TTempFolder Dir{"telvo-example-run"};
  testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  TViewList Views;
  TRoomAssigner Assigner;
  testing::TRecordingHost Host;
  TAuralisationRunner NoAuralisation;
  TJobRunSequence Sequence{Host, NoAuralisation};
  const std::string SavedDirectivityDirectory = SetupStrings.DirectivityDirectory;
};

TEST_P(ExampleRoomTest, RunsAllItsJobsAndDerivesTheMainParametersInEveryBand) {
  ASSERT_TRUE(Assigner.AssignRoom(false, true)) << ::testing::PrintToString(Rec->Texts());
  ASSERT_TRUE(RoomData->AllWallsHaveMaterials) << "the room has no material file";
  // The shipped response length must cover the reverberation and stays. Fewer rays than the
  // shipped set-up traces still derive every parameter (the values only get noisier) and keep
  // the run short. The binaural outputs need the HRTF sets of a full installation and are not
  // what this test is about.
  RoomSetup->NumberOfRays = std::min(RoomSetup->NumberOfRays, TestRays);
  RoomSetup->AuralisationSetup.DoBinaural = false;
  RoomSetup->AuralisationSetup.DoBFormat = false;
  RoomSetup->AuralisationSetup.DoSurroundDecoding = false;

  std::vector<int32_t> PointJobs, MultiJobs;
  for (int32_t Job = 1; Job <= MaxJobs; ++Job) {
    if (SourceList->ActiveSourcesThisJob(Job) == 0) continue;
    if (JobList->GetPointReceiverNumb(Job) != 0) PointJobs.push_back(Job);
    if (JobList->GetMultiOn(Job)) MultiJobs.push_back(Job);
    EXPECT_NE(JobList->GetJobDescr(Job), "No description") << "job " << Job;
  }
  ASSERT_FALSE(PointJobs.empty()) << "no job has a receiver";
  // The strength G needs a job whose one source is an omni point source; every room has one.
  TFreqArr Power;
  EXPECT_TRUE(std::any_of(PointJobs.begin(), PointJobs.end(), [&Power](int32_t Job) {
    return SourceList->IsOnlyActivePointSourceSourceThisType(Job, Power, "Omni");
  })) << "no job with a receiver has an omni point source alone";

  Sequence.RunAllJobs();
  Host.Drain();
  ASSERT_FALSE(Host.Steps.empty());
  EXPECT_EQ(Host.Steps.back(), "notify Telvo finished 'Run all jobs'!")
      << ::testing::PrintToString(Host.Steps);
  EXPECT_TRUE(Rec->Texts().empty()) << ::testing::PrintToString(Rec->Texts());

  const TTelvoParametersDefinitions Definitions(TParamParserState::ppsViewExtended,
                                                RoomFileNameOfKind(TFiles::PcEnergy, 0));
  const TViewParameterSet View(Definitions);
  for (const int32_t Job : PointJobs) {
    TParserResults Record;
    ReadPointResultFile(RoomFileNameOfKind(TFiles::ParEx, Job),
                        [&](TStream& F) { View.ReadViewParameterSet(F, Record); });
    ExpectMainParametersDerived(View, Record, Job,
                                GetParam() + " job " + std::to_string(Job) + " receiver " +
                                    std::to_string(JobList->GetPointReceiverNumb(Job)));
  }
  for (const int32_t Job : MultiJobs) {
    const TParserResultsArr All =
        ReadMultiPointResultFile(RoomFileNameOfKind(TFiles::MPtEx, Job), View);
    ASSERT_EQ(All.size(), static_cast<std::size_t>(ReceiverList->GetCount()));
    for (std::size_t r = 0; r < All.size(); ++r)
      ExpectMainParametersDerived(View, All[r], Job,
                                  GetParam() + " job " + std::to_string(Job) +
                                      " multi-point receiver " + std::to_string(r + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExampleRoomTest, ::testing::ValuesIn(ShippedRooms()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                           return Info.param;
                         });

}  // namespace
}  // namespace telvo
