/*
 * Checks the job list against real files in a temporary room folder: reading its three file
 * layouts, writing the current one, and erasing result files when a job's settings change. The
 * usual path is to construct a list, which reads the job file, call a setter, and then construct a
 * second list to see what reached the disk. Questions to the user go to a message recorder, which
 * supplies prepared answers and keeps the texts. The fixture points the global room base name at
 * the temporary folder, so lists, file helpers and tests agree on the files without passing paths.
 */
#include "jobs/JobList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "jobs/tests/FileBytes.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::Bytes;
using telvo::testing::Get;
using telvo::testing::ReadBinaryFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteBinaryFile;

namespace {

// Appends raw memory, so numbers land in the byte order of the machine that runs the test.
void Put(Bytes& B, const void* P, size_t N) {
  const auto* C = static_cast<const uint8_t*>(P);
  B.insert(B.end(), C, C + N);
}
// Naming T at the call fixes the field's width in the file whatever the argument's type is, so a
// bool written as uint8_t takes one byte.
template <typename T>
void Put(Bytes& B, T V) {
  Put(B, &V, sizeof V);
}
// The length counts UTF-16 units, not bytes, and no terminator follows: u"One" becomes the number
// 3 and then 6 bytes.
void PutUnicode(Bytes& B, const std::u16string& S) {
  Put<int32_t>(B, static_cast<int32_t>(S.size()));
  Put(B, S.data(), S.size() * 2);
}
// A current-layout job record.
void PutJob(Bytes& B, const std::u16string& Descr, int32_t Towards, bool Grid, bool Multi,
            int32_t Receiver, double D1 = 0, double D2 = 0) {
  // The order of these calls is the record's layout. Apart from the text it takes 4 + 4 + 1 + 1 +
  // 4 + 8 + 8 = 30 bytes.
  PutUnicode(B, Descr);
  Put<int32_t>(B, Towards);
  Put<uint8_t>(B, Grid);
  Put<uint8_t>(B, Multi);
  Put<int32_t>(B, Receiver);
  Put<double>(B, D1);
  Put<double>(B, D2);
}
// An older 76-byte record; Descr in Windows-1252 bytes.
void PutOldJob(Bytes& B, const std::string& Descr, int32_t Towards, bool Grid, bool Multi,
               int32_t Receiver) {
  // The struct is written as it lies in memory, so its member layout is the file layout. Callers
  // must keep Descr within the record's fixed text array.
  TOldJobRec R;
  R.DescrLength = static_cast<uint8_t>(Descr.size());
  std::memcpy(R.Descr, Descr.data(), Descr.size());
  R.ReceiverTowards = Towards;
  R.GridOn = Grid;
  R.MultiOn = Multi;
  R.PointReceiver = Receiver;
  Put(B, &R, sizeof R);
}

// Gives each test its own room on disk. SavedBase is initialised during construction, before SetUp
// overwrites RoomBaseName, which is why TearDown can restore the old value.
class JobListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RoomBaseName = Folder / "Hall";
    // A room whose lists exist: the job list reader looks at their files.
    Touch(TFiles::PcS, 0);
    // Without this file a loaded job would lose its point receiver, and without the source file
    // above the whole job list would be dropped.
    Touch(TFiles::PcR, 0);
  }
  void TearDown() override {
    RoomBaseName = SavedBase;
    // Tests that need grid surfaces allocate the list with new and leave it to this delete; on a
    // null pointer it does nothing.
    delete GridSurfacesList;
    GridSurfacesList = nullptr;
  }
  // Number is the job a result file belongs to; room-wide lists use 0. The content is only filler.
  static void Touch(TFiles Kind, int Number, size_t Size = 10) {
    WriteBinaryFile(RoomFileNameOfKind(Kind, Number), Bytes(Size, 7));
  }
  static Bytes JobFile() { return ReadBinaryFile(RoomFileNameOfKind(TFiles::PcJ, 0)); }
  static void SetJobFile(const Bytes& B) { WriteBinaryFile(RoomFileNameOfKind(TFiles::PcJ, 0), B); }
  // Count is written as given and isn't tied to the records appended later, which lets the
  // broken-file test claim 1001 or -1 jobs.
  static Bytes Tagged(int32_t Count) {
    Bytes B(RoomFileFormatTag.begin(), RoomFileFormatTag.end());
    Put<int32_t>(B, Count);
    return B;
  }

  TTempFolder Folder{"telvo-jobs"};
  std::string SavedBase = RoomBaseName;
  TRoomModel Model;
};

// Constructing a list in a room without a job file writes one at once: 16 bytes of tag, a zero
// count and three flags, 23 bytes in all. Default jobs take no space in it.
TEST_F(JobListTest, NewRoomWritesCountZeroAndTheThreeFlags) {
  TJobListObject List;
  Bytes Want(RoomFileFormatTag.begin(), RoomFileFormatTag.end());
  Put<int32_t>(Want, 0);
  Want.insert(Want.end(), {0, 0, 0});
  EXPECT_EQ(JobFile(), Want);
  for (int J = 1; J <= MaxJobs; ++J) {
    EXPECT_EQ(List.GetJobDescr(J), "No description");
    EXPECT_EQ(List.GetPointReceiverString(J), "Not assigned");
    EXPECT_EQ(List.GetReceiverTowardsString(J), "Not assigned");
  }
}

TEST_F(JobListTest, CountRunsToTheLastUsedJobAndRecordsSitAtTheirOffsets) {
  {
    TJobListObject List;
    EXPECT_TRUE(List.SetJobDescr(12, " \t Stage left  \r\n"));
    EXPECT_EQ(List.GetJobDescr(12), "Stage left");
    // A direct write to Jobs changes memory only. The setter on the next line saves the whole list
    // and carries Dummy1 to disk, so it has to come second.
    List.Jobs[1].Dummy1 = 2.5;
    List.SetMultiColumnOff(true);
  }
  // With job 12 in use, jobs 1 to 11 are stored as well. Each takes 30 + 28 = 58 bytes and job 12
  // takes 30 + 20 = 50, so the file has 16 + 4 + 638 + 50 + 3 = 711 bytes.
  const Bytes F = JobFile();
  // A record is 30 bytes and two per unit of its description.
  ASSERT_EQ(F.size(), 16u + 4 + 11 * (30 + 28) + (30 + 20) + 3);
  EXPECT_TRUE(std::equal(RoomFileFormatTag.begin(), RoomFileFormatTag.end(), F.begin()));
  EXPECT_EQ(Get<int32_t>(F, 16), 12);
  // Job 1: "No description" (14 units), then the fields; Dummy1 kept as written.
  EXPECT_EQ(Get<int32_t>(F, 20), 14);
  EXPECT_EQ(Get<char16_t>(F, 24), u'N');
  EXPECT_EQ(Get<int32_t>(F, 52), 0);             // ReceiverTowards
  EXPECT_EQ(Get<double>(F, 62), 2.5);            // Dummy1
  EXPECT_EQ(Get<int32_t>(F, 20 + 11 * 58), 10);  // job 12's description, 10 units
  // The flags close the file in the order grid, multi, single.
  EXPECT_EQ(Bytes(F.end() - 3, F.end()), (Bytes{0, 1, 0}));

  // The first list is gone by now, so what this one holds came from the file.
  TJobListObject Back;
  EXPECT_EQ(Back.GetJobDescr(12), "Stage left");
  EXPECT_EQ(Back.Jobs[1].Dummy1, 2.5);
  EXPECT_TRUE(Back.MultiColumnOff());
  EXPECT_FALSE(Back.GridColumnOff());
  for (int J = 13; J <= MaxJobs; ++J) EXPECT_EQ(Back.Jobs[J], TJobRec{}) << J;
}

TEST_F(JobListTest, SameTrimmedDescriptionDoesNotRewrite) {
  TJobListObject List;
  // With the file removed, a save would bring it back, so its absence afterwards shows that the
  // setter wrote nothing. An unchanged description still counts as success.
  std::filesystem::remove(RoomFileNameOfKind(TFiles::PcJ, 0));
  EXPECT_TRUE(List.SetJobDescr(3, "  No description "));
  EXPECT_FALSE(FileOfKindExists(TFiles::PcJ, 0));
}

TEST_F(JobListTest, ColumnFlagsOfAnAllDefaultListReadBack) {
  {
    TJobListObject List;
    List.SetGridColumnOff(true);
    List.SetSingleColumnOff(true);
  }
  // The flags are stored even when the count is 0, directly after it.
  EXPECT_EQ(Get<int32_t>(JobFile(), 16), 0);
  TJobListObject Back;
  EXPECT_TRUE(Back.GridColumnOff());
  EXPECT_FALSE(Back.MultiColumnOff());
  EXPECT_TRUE(Back.SingleColumnOff());
}

// Feeds the same two jobs to the reader in each layout and expects the same list, apart from what
// a layout lacks: older records have no Dummy values, and absent flags read as off.
TEST_F(JobListTest, EveryLayoutReads) {
  struct TCase {
    const char* Name;
    Bytes File;
    std::string Descr2;
    bool GridColumnOff;
  };
  Bytes NoFlags = Tagged(2);
  PutJob(NoFlags, u"One", 1, false, false, 0);
  PutJob(NoFlags, u"Caf\u00e9", 3, true, true, 4, 1.5, -2);
  Bytes OneFlag = NoFlags;
  OneFlag.push_back(1);
  Bytes OldTag(OldJobListFormatTag.begin(), OldJobListFormatTag.end());
  Put<int32_t>(OldTag, 2);
  PutOldJob(OldTag, "One", 1, false, false, 0);
  // Byte E9 is the accented e in Windows-1252. The reader must convert it, since the older layouts
  // are expected to give the same string as the current one.
  PutOldJob(OldTag, "Caf\xe9", 3, true, true, 4);
  Bytes Tagless;
  PutOldJob(Tagless, "One", 1, false, false, 0);
  PutOldJob(Tagless, "Caf\xe9", 3, true, true, 4);
  // This layout has neither tag nor count and always holds 20 records, 20 * 76 = 1520 bytes, so
  // the unused jobs must be filled in too.
  for (int J = 3; J <= 20; ++J) PutOldJob(Tagless, "No description", 0, false, false, 0);
  const TCase Cases[] = {{"current without flags", NoFlags, "Caf\u00e9", false},
                         {"current with one flag", OneFlag, "Caf\u00e9", true},
                         {"older tag", OldTag, "Caf\u00e9", false},
                         {"no tag", Tagless, "Caf\u00e9", false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetJobFile(C.File);
    // The recorder has to exist before the list, because the constructor itself may report a
    // problem.
    TMessageRecorder::Scope Recorder;
    TJobListObject List;
    EXPECT_TRUE(Recorder->Messages.empty());
    EXPECT_EQ(List.GetJobDescr(1), "One");
    EXPECT_EQ(List.GetReceiverTowardsNumb(1), 1);
    EXPECT_EQ(List.GetJobDescr(2), C.Descr2);
    EXPECT_EQ(List.GetReceiverTowardsNumb(2), 3);
    EXPECT_TRUE(List.GetGridOn(2));
    EXPECT_TRUE(List.GetMultiOn(2));
    EXPECT_EQ(List.GetPointReceiverNumb(2), 4);
    // Comparing the bytes picks out the two current-layout cases, the only ones that carry 1.5.
    EXPECT_EQ(List.Jobs[2].Dummy1, C.File == NoFlags || C.File == OneFlag ? 1.5 : 0.0);
    EXPECT_EQ(List.GridColumnOff(), C.GridColumnOff);
    EXPECT_FALSE(List.MultiColumnOff());
    EXPECT_EQ(List.Jobs[3], TJobRec{});
    // Reading never rewrites the file.
    EXPECT_EQ(JobFile(), C.File);
  }
}

// A current-layout file may end after its records or after any of its three flags; cut
// anywhere before that, and cut anywhere in the older layouts, it is refused.
TEST(JobListFile, EveryCutBeforeTheFlagsIsRefused) {
  TJobArray Jobs;
  Jobs.Fill(TJobRec{});
  Jobs[1].JobDescr = "Stalls";
  // Job 2 differs from a default job only in its receiver, which is enough to bring the count to
  // 2. The file is then 16 + 4 + 42 + 58 + 3 = 123 bytes long.
  Jobs[2].PointReceiver = 3;
  TMemoryStream Out;
  WriteJobList(Out, Jobs, true, true, true);
  const Bytes Current = Out.Bytes();
  Bytes OldTag(OldJobListFormatTag.begin(), OldJobListFormatTag.end());
  Put<int32_t>(OldTag, 2);
  PutOldJob(OldTag, "Stalls", 0, false, false, 0);
  PutOldJob(OldTag, "", 0, false, false, 3);
  Bytes Tagless;
  for (int J = 1; J <= 20; ++J) PutOldJob(Tagless, J == 1 ? "Stalls" : "", 0, false, false, 0);
  struct TCase {
    const char* Name;
    const Bytes& File;
    size_t Optional;  // bytes at the end that may be missing
  };
  for (const TCase& C :
       {TCase{"current", Current, 3}, TCase{"older tag", OldTag, 0}, TCase{"no tag", Tagless, 0}}) {
    SCOPED_TRACE(C.Name);
    // For the current file this is 120: cuts of 0 to 119 bytes throw, 120 reads with all flags
    // off, 121 turns on the first and 123 all three. For the older layouts only the uncut file
    // reads.
    const size_t Needed = C.File.size() - C.Optional;
    for (size_t Cut = 0; Cut <= C.File.size(); ++Cut) {
      TJobArray Back;
      Back.Fill(TJobRec{});
      bool Flags[3] = {};
      TMemoryStream In(Bytes(C.File.begin(), C.File.begin() + static_cast<std::ptrdiff_t>(Cut)));
      if (Cut < Needed) {
        EXPECT_THROW(ReadJobList(In, Back, Flags[0], Flags[1], Flags[2]), EReadError) << Cut;
        continue;
      }
      ReadJobList(In, Back, Flags[0], Flags[1], Flags[2]);
      EXPECT_EQ(Back[1].JobDescr, "Stalls");
      for (size_t F = 0; F < 3; ++F) EXPECT_EQ(Flags[F], Cut > Needed + F) << Cut;
    }
  }
}

// Each broken file must lead to the same outcome: one error message, its bytes kept unchanged
// under another name, and the jobs' result files erased, since the settings behind them can no
// longer be read.
TEST_F(JobListTest, BrokenFileIsKeptAsideAndTheListStartsAnew) {
  Bytes Good = Tagged(1);
  PutJob(Good, u"Kept", 2, false, false, 0);
  // A file without flags is valid, so the cut has to reach into the record: it leaves 3 of the
  // last double's 8 bytes.
  Bytes Truncated(Good.begin(), Good.end() - 5);
  Bytes Huge = Tagged(1001);
  PutJob(Huge, u"Kept", 2, false, false, 0);
  Bytes Negative = Tagged(-1);
  Bytes BadString = Tagged(1);
  // Promises a million units of text and then ends.
  Put<int32_t>(BadString, 1000000);
  const Bytes Cases[] = {Truncated, Huge, Negative, BadString, Bytes{1, 2, 3}};
  for (const Bytes& C : Cases) {
    SetJobFile(C);
    Touch(TFiles::Ene, 5);
    Touch(TFiles::MFP, 1);
    // Removed in each round, so the copy read below can't be left over from the round before.
    std::filesystem::remove(BrokenJobListFileName());
    TMessageRecorder::Scope Recorder;
    TJobListObject List;
    ASSERT_EQ(Recorder->Texts(),
              std::vector<std::string>{
                  ".PCJ file not compatible (old version) or corrupted, a new one is created."});
    EXPECT_EQ(Recorder->Messages[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(ReadBinaryFile(BrokenJobListFileName()), C);
    // The fresh list lives in memory only at this point; no new job file has been written yet.
    EXPECT_FALSE(FileOfKindExists(TFiles::PcJ, 0));
    EXPECT_FALSE(FileOfKindExists(TFiles::Ene, 5));
    EXPECT_FALSE(FileOfKindExists(TFiles::MFP, 1));
    EXPECT_EQ(List.GetJobDescr(1), "No description");
    EXPECT_EQ(List.GetReceiverTowardsNumb(1), 0);
  }
}

// The two missing files weigh differently. Without the receiver list a job loses its point
// receiver and its point and multi-point results, but keeps its description and grid results.
// Without the source list the job file and the remaining results go as well.
TEST_F(JobListTest, MissingListFilesClearWhatDependsOnThem) {
  Bytes File = Tagged(1);
  PutJob(File, u"Seats", 2, false, true, 7);
  SetJobFile(File);
  Touch(TFiles::Ene, 1);
  Touch(TFiles::MPtEx, 1);
  Touch(TFiles::GrdEx, 1);
  std::filesystem::remove(RoomFileNameOfKind(TFiles::PcR, 0));
  {
    TJobListObject List;
    EXPECT_EQ(List.GetPointReceiverNumb(1), 0);
    EXPECT_EQ(List.GetJobDescr(1), "Seats");
    EXPECT_FALSE(FileOfKindExists(TFiles::Ene, 1));
    EXPECT_FALSE(FileOfKindExists(TFiles::MPtEx, 1));
    EXPECT_TRUE(FileOfKindExists(TFiles::GrdEx, 1));
    // The receiver is cleared in memory while the file still holds 7: loading doesn't save.
    EXPECT_EQ(JobFile(), File);
  }
  std::filesystem::remove(RoomFileNameOfKind(TFiles::PcS, 0));
  Touch(TFiles::MFP, 1);
  TJobListObject List;
  EXPECT_EQ(List.GetJobDescr(1), "No description");
  EXPECT_FALSE(FileOfKindExists(TFiles::PcJ, 0));
  EXPECT_FALSE(FileOfKindExists(TFiles::GrdEx, 1));
  EXPECT_FALSE(FileOfKindExists(TFiles::MFP, 1));
}

TEST_F(JobListTest, TowardsSourceAsksOnlyWhenResultsExistAndNoKeepsTheOldSource) {
  TJobListObject List;
  {
    TMessageRecorder::Scope Recorder;
    // Job 4 has no result files yet, so the change goes through without a question.
    EXPECT_TRUE(List.SetReceiverTowardsNumb(4, 2));
    EXPECT_TRUE(Recorder->Messages.empty());
  }
  Touch(TFiles::Ene, 4, 100);
  Touch(TFiles::GrdEx, 4, 100);
  // Belongs to another job, to show that neither the count of 2 nor the erasing reaches beyond job
  // 4.
  Touch(TFiles::Ene, 5, 100);
  {
    TMessageRecorder::Scope Recorder;
    Recorder->Answers = {mrNo};
    EXPECT_FALSE(List.SetReceiverTowardsNumb(4, 3));
    ASSERT_EQ(Recorder->Messages.size(), 1u);
    const std::string& Q = Recorder->Messages[0].Msg;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Q.rfind("2 Result files will be erased (", 0), 0u) << Q;
    EXPECT_NE(
        Q.find("), accept new point response settings for job 4?\r\n    (Press F1 for help!)"),
        std::string::npos)
        << Q;
    EXPECT_EQ(Recorder->Messages[0].HelpCtx, 1130);
    EXPECT_EQ(List.GetReceiverTowardsNumb(4), 2);
    EXPECT_TRUE(FileOfKindExists(TFiles::Ene, 4));
  }
  {
    TMessageRecorder::Scope Recorder;
    Recorder->Answers = {mrYes};
    EXPECT_TRUE(List.SetReceiverTowardsNumb(4, 3));
    EXPECT_EQ(List.GetReceiverTowardsNumb(4), 3);
    EXPECT_FALSE(FileOfKindExists(TFiles::Ene, 4));
    EXPECT_FALSE(FileOfKindExists(TFiles::GrdEx, 4));
    EXPECT_TRUE(FileOfKindExists(TFiles::Ene, 5));
  }
  TJobListObject Back;
  EXPECT_EQ(Back.GetReceiverTowardsNumb(4), 3);
}

TEST_F(JobListTest, SwitchingOffGridOrMultiAsksForItsOwnFiles) {
  struct TCase {
    bool Grid;
    TFiles Kind;
    std::string Question;
  };
  const TCase Cases[] = {
      {true, TFiles::SPLDirect, "Delete Grid Response and /or 3D Direct SPL?"},
      {false, TFiles::MSource, "Delete Multi Point Response ?"},
  };
  GridSurfacesList = new TGridSurfacesList();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Question);
    TJobListObject List;
    // Set straight in memory, so no setter or question is involved. Both options start on in each
    // round, whatever the round before has saved.
    List.Jobs[7].GridOn = List.Jobs[7].MultiOn = true;
    const auto Set = [&](bool On) {
      return C.Grid ? List.SetGridOn(7, On) : List.SetMultiOn(7, On);
    };
    Touch(C.Kind, 7);
    Touch(TFiles::Ene, 7);  // not asked about
    TMessageRecorder::Scope Recorder;
    // Answers are used up in order, one per question. Set(true) asks nothing, so mrNo goes to the
    // first Set(false) and mrYes to the second.
    Recorder->Answers = {mrNo, mrYes};
    // The grid surface list is empty here, yet this succeeds: an option that is already on is
    // accepted without needing any surfaces.
    EXPECT_TRUE(Set(true));  // unchanged
    EXPECT_FALSE(Set(false));
    EXPECT_TRUE(FileOfKindExists(C.Kind, 7));
    EXPECT_TRUE(Set(false));
    EXPECT_FALSE(FileOfKindExists(C.Kind, 7));
    EXPECT_TRUE(FileOfKindExists(TFiles::Ene, 7));
    ASSERT_EQ(Recorder->Messages.size(), 2u);
    EXPECT_NE(Recorder->Messages[0].Msg.find("1 Result file will be erased ("), std::string::npos);
    EXPECT_NE(Recorder->Messages[0].Msg.find("), " + C.Question), std::string::npos);
    EXPECT_FALSE(C.Grid ? List.GetGridOn(7) : List.GetMultiOn(7));
    const TJobListObject Back;
    EXPECT_FALSE(C.Grid ? Back.GetGridOn(7) : Back.GetMultiOn(7));
  }
}

TEST_F(JobListTest, GridCannotBeSwitchedOnWithoutGridSurfaces) {
  // The list exists but is empty, which is the state that makes the setter refuse.
  GridSurfacesList = new TGridSurfacesList();
  TJobListObject List;
  TMessageRecorder::Scope Recorder;
  EXPECT_FALSE(List.SetGridOn(1, true));
  EXPECT_FALSE(List.GetGridOn(1));
  ASSERT_EQ(Recorder->Messages.size(), 1u);
  EXPECT_EQ(Recorder->Messages[0].Msg,
            "No grid receiver surfaces has been selected in the \r\n'Define grid' menu - so it "
            "makes no sense to turn on the grid option.");
  // The refusal concerns the grid option alone. Multi turns on in the same room, and the temporary
  // list below reads it back from disk.
  EXPECT_TRUE(List.SetMultiOn(1, true));
  EXPECT_TRUE(TJobListObject().GetMultiOn(1));
}

TEST_F(JobListTest, PointReceiverTooNearTheTowardsSourceIsRefused) {
  auto Sources = std::make_unique<TSourceList>();
  auto S = TNumberedItemObj::createNew<TPointSourceObj>(2);
  S->AbsPosition = {5, 5, 1.5};
  Sources->AddNumberedItem("", std::move(S));
  auto Receivers = std::make_unique<TReceiverList>();
  for (int32_t N : {1, 3}) {
    auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(N);
    // Receiver 1 stands 0.05 m from source 2, under the 0.10 m limit; receiver 3 is 4 m away.
    R->AbsPosition = N == 1 ? TPt3D{5.05, 5, 1.5} : TPt3D{9, 5, 1.5};
    Receivers->AddNumberedItem("", std::move(R));
  }
  // The globals only borrow these objects. The unique_ptrs own them, so both globals are cleared
  // at the end, before the objects are destroyed.
  SourceList = Sources.get();
  ReceiverList = Receivers.get();
  struct TCase {
    int32_t Towards, Receiver;
    bool Ok;
  };
  // Only a real pair can be too near. 0 means no source or no receiver, so {0, 1} passes in spite
  // of where receiver 1 stands, and {2, 0} has no distance to measure.
  const TCase Cases[] = {{2, 1, false}, {2, 3, true}, {0, 1, true}, {2, 0, true}};
  for (const TCase& C : Cases) {
    TJobListObject List;
    List.Jobs[1].ReceiverTowards = C.Towards;
    // Starts from a receiver other than the one being set, so each call is a real change and a
    // refusal shows in the value.
    List.Jobs[1].PointReceiver = C.Receiver == 0 ? 3 : 0;
    TMessageRecorder::Scope Recorder;
    EXPECT_EQ(List.SetPointReceiver(1, C.Receiver), C.Ok);
    EXPECT_EQ(List.GetPointReceiverNumb(1) == C.Receiver, C.Ok);
    if (!C.Ok)
      EXPECT_EQ(Recorder->Texts(),
                std::vector<std::string>{
                    "Distance < 0.10 m, between receiver: 1 and source: 2 (Towards point)"});
    else
      EXPECT_TRUE(Recorder->Messages.empty());
  }
  TJobListObject List;
  List.Jobs[1] = {"", 2, false, false, 3, 0, 0};
  // A job stores item numbers, while the lists are asked by index: source number 2 sits at index 0
  // and receiver number 3 at index 1.
  EXPECT_EQ(List.GetReceiverTowardsString(1), Sources->GetShortDescriptionString(0));
  EXPECT_EQ(List.GetPointReceiverString(1), Receivers->GetDescriptionString(1));
  SourceList = nullptr;
  ReceiverList = nullptr;
}

TEST_F(JobListTest, ResetJobErasesWithoutAskingAndRestoresTheDefaultJob) {
  TJobListObject List;
  List.Jobs[9] = {"Balcony", 2, false, true, 3, 1, 2};
  // Saved first, so the defaults read back at the end show that ResetJob wrote to disk itself.
  List.SaveFile();
  for (TFiles K : {TFiles::Ene, TFiles::MPtEx, TFiles::GrdEx, TFiles::IACC}) Touch(K, 9);
  TMessageRecorder::Scope Recorder;
  List.ResetJob(9);
  EXPECT_TRUE(Recorder->Messages.empty());
  for (TFiles K : {TFiles::Ene, TFiles::MPtEx, TFiles::GrdEx, TFiles::IACC})
    EXPECT_FALSE(FileOfKindExists(K, 9));
  const TJobRec J = TJobListObject().Jobs[9];
  EXPECT_EQ(J.JobDescr, "No description");
  EXPECT_EQ(J.PointReceiver, 0);
  EXPECT_EQ(J.ReceiverTowards, 0);
  EXPECT_FALSE(J.MultiOn);
}

TEST_F(JobListTest, ErasePointFilesAsksOnlyWhenToldAndFilesExist) {
  TJobListObject List;
  // Job 2 has no files yet, so the call succeeds even though asking is requested.
  EXPECT_TRUE(List.ErasePointFiles(2, PointResultKinds, true));
  Touch(TFiles::Dns, 2, 2048);
  TMessageRecorder::Scope Recorder;
  Recorder->Answers = {mrNo};
  EXPECT_FALSE(List.ErasePointFiles(2, PointResultKinds, true));
  EXPECT_TRUE(FileOfKindExists(TFiles::Dns, 2));
  ASSERT_EQ(Recorder->Messages.size(), 1u);
  EXPECT_NE(Recorder->Messages[0].Msg.find("),accept changes?\r\n    (Press F1 for help!)"),
            std::string::npos);
  // With asking switched off the files go at once, and the message count stays at 1.
  EXPECT_TRUE(List.ErasePointFiles(2, PointResultKinds, false));
  EXPECT_FALSE(FileOfKindExists(TFiles::Dns, 2));
  EXPECT_EQ(Recorder->Messages.size(), 1u);
}

TEST_F(JobListTest, DeletingAReceiverErasesItsPointResultsAndEveryMultiPointResult) {
  TJobListObject List;
  // A receiver's change affects point results only of the jobs that use it, but multi-point
  // results of every job. Receiver 5 therefore counts job 1's Ene, MPtEx and MSource, 3 files;
  // receiver 7 counts just the last two.
  List.Jobs[1].PointReceiver = 5;
  List.Jobs[2].PointReceiver = 6;
  List.SaveFile();
  Touch(TFiles::Ene, 1);
  Touch(TFiles::Ene, 2);
  Touch(TFiles::MPtEx, 2);
  Touch(TFiles::MSource, 9);
  struct TCase {
    int32_t Receiver;
    bool Erasing;
    int Answer;
    bool Result;
    std::string Start;
  };
  // The yes case has to come last, because it erases the files that the earlier counts depend on.
  const TCase Cases[] = {
      {5, false, mrNo, false, "3 Result files will be erased \r\n("},
      {7, true, mrNo, false, "2 Result files will be erased \r\n("},  // no job uses it
      {5, true, mrYes, true, "3 Result files will be erased \r\n("},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Receiver);
    TMessageRecorder::Scope Recorder;
    Recorder->Answers = {C.Answer};
    EXPECT_EQ(List.ConfirmOverWriteReceiver(C.Receiver, C.Erasing), C.Result);
    ASSERT_EQ(Recorder->Messages.size(), 1u);
    const std::string& Q = Recorder->Messages[0].Msg;
    EXPECT_EQ(Q.rfind(C.Start, 0), 0u) << Q;
    const std::string End = std::string("), ") + (C.Erasing ? "Delete" : "Save") +
                            " receiver ?\r\n    (Press F1 for help!)";
    EXPECT_TRUE(Q.ends_with(End)) << Q;
    EXPECT_EQ(FileOfKindExists(TFiles::MPtEx, 2), !C.Result);
  }
  EXPECT_FALSE(FileOfKindExists(TFiles::Ene, 1));
  // Job 2 uses receiver 6, so its point result outlives the deletion of receiver 5.
  EXPECT_TRUE(FileOfKindExists(TFiles::Ene, 2));
  EXPECT_FALSE(FileOfKindExists(TFiles::MSource, 9));
  TJobListObject Back;
  EXPECT_EQ(Back.GetPointReceiverNumb(1), 0);
  EXPECT_EQ(Back.GetPointReceiverNumb(2), 6);
  // Nothing left to erase: no question.
  TMessageRecorder::Scope Recorder;
  EXPECT_TRUE(Back.ConfirmOverWriteReceiver(8, false));
  EXPECT_TRUE(Recorder->Messages.empty());
  EXPECT_EQ(Back.GetPointReceiverNumb(2), 6);
}

TEST_F(JobListTest, ADeletedSourceIsNoLongerLookedTowards) {
  TJobListObject List;
  // Job 2 has nothing to erase and drops source 4 silently. Job 900 has a result file, so the
  // answer No leaves its 4 in place. Job 3 looks towards another source and isn't touched.
  List.Jobs[2].ReceiverTowards = 4;
  List.Jobs[900].ReceiverTowards = 4;
  List.Jobs[3].ReceiverTowards = 5;
  List.SaveFile();
  Touch(TFiles::Ene, 900);
  TMessageRecorder::Scope Recorder;
  Recorder->Answers = {mrNo};
  List.InvalidateSource(4);
  EXPECT_EQ(Recorder->Messages.size(), 1u);  // only the job with results asks
  TJobListObject Back;
  EXPECT_EQ(Back.GetReceiverTowardsNumb(2), 0);
  EXPECT_EQ(Back.GetReceiverTowardsNumb(900), 4);
  EXPECT_EQ(Back.GetReceiverTowardsNumb(3), 5);
}

TEST_F(JobListTest, AFileWithAnotherLetterCaseIsReadAndRewrittenInPlace) {
  Bytes File = Tagged(1);
  PutJob(File, u"Upper", 0, false, false, 0);
  // Differs from the standard name only in letter case, so the test relies on a file system that
  // tells the two apart.
  WriteBinaryFile(Folder / "Hall.PCJ", File);
  TJobListObject List;
  EXPECT_EQ(List.GetJobDescr(1), "Upper");
  List.SetJobDescr(1, "Lower");
  // The save must go to the file that was found; a second one under the standard name would leave
  // two job lists for one room.
  EXPECT_FALSE(std::filesystem::exists(RoomFileNameOfKind(TFiles::PcJ, 0)));
  EXPECT_EQ(TJobListObject().GetJobDescr(1), "Lower");
}

TEST(JobKindSets, HoldTheJobResultKinds) {
  EXPECT_TRUE(JobResultKinds.Contains(TFiles::_3DMatrix));
  EXPECT_TRUE(JobResultKinds.Contains(TFiles::WavBRIR));
  EXPECT_FALSE(JobResultKinds.Contains(TFiles::MSourceActive));
  EXPECT_FALSE(JobResultKinds.Contains(TFiles::ConvBinauralWavResult));
  // The whole set is exactly the three groups plus _3DMatrix, so a kind added to a group must
  // appear in JobResultKinds too.
  EXPECT_EQ(PointResultKinds + MultiResultKinds + GridResultKinds + SetOfTFiles{TFiles::_3DMatrix},
            JobResultKinds);
}

TEST_F(JobListTest, ASourceToggleErasesTheJobsResultsThroughTheJobListWithItsQuestion) {
  TJobListObject Jobs;
  TSourceList Sources;
  auto S = TNumberedItemObj::createNew<TPointSourceObj>(1);
  S->Active[2] = true;
  Sources.AddNumberedItem("", std::move(S));
  Touch(TFiles::Ene, 2);  // a result of job 2
  {
    TMessageRecorder::Scope Recorder;
    Recorder->Answers = {mrNo};
    // The first argument is the source's index, 0, not its number, 1. The second is the job, which
    // also indexes Active.
    Sources.ToggleSourceONOFFThisJob(0, 2, false);
    ASSERT_EQ(Recorder->Messages.size(), 1u);
    // The job list's own question about a new towards source carries the same help context.
    EXPECT_EQ(Recorder->Messages[0].HelpCtx, 1130);
  }
  EXPECT_TRUE(Sources.Source(0)->Active[2]) << "No keeps the source and its results";
  EXPECT_TRUE(FileOfKindExists(TFiles::Ene, 2));
  {
    TMessageRecorder::Scope Recorder;
    Recorder->Answers = {mrYes};
    Sources.ToggleSourceONOFFThisJob(0, 2, false);
  }
  EXPECT_FALSE(Sources.Source(0)->Active[2]);
  EXPECT_FALSE(FileOfKindExists(TFiles::Ene, 2));
}

}  // namespace
