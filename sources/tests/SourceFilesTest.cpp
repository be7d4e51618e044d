// The source list's housekeeping of the room's calculation and result files: counting by class,
// the question before erasing, erasing per source and per job, copying and the quick-estimate
// backup; directivity files that are there but cannot be read.

#include "sources/SourceFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceEditing.h"
#include "sources/SourceLists.h"
#include "sources/SourceSpectrum.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using telvo::testing::TTempFolder;

class SourceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RoomBaseName = Folder / "Hall";
    // Source 1 takes part in jobs 1 and 2, source 3 in job 2; the receivers of job 4 look
    // towards source 3.
    List.AddNumberedItem("", Point(1, {1, 2}));
    List.AddNumberedItem("", Point(3, {2}));
    PreviousTowards = SetJobReceiverTowards([](int32_t JobNo) { return JobNo == 4 ? 3 : 0; });
    PreviousWindows = SetSourceFileWindowHooks({[this] { Calls.push_back("release"); },
                                                [this] { Calls.push_back("close matrix"); },
                                                [this] { Calls.push_back("update jobs"); },
                                                {}});
    PreviousWaves = SetJobWaveResultHooks(
        {[](int32_t, const SetOfTFiles&, int64_t& Files, int64_t& Bytes) {
           Files = 1;
           Bytes = 1000;
         },
         [this](int32_t JobNo, const SetOfTFiles&) {
           WavesErased.push_back(JobNo);
           return true;
         }});
  }
  void TearDown() override {
    SetJobReceiverTowards(std::move(PreviousTowards));
    SetSourceFileWindowHooks(std::move(PreviousWindows));
    SetJobWaveResultHooks(std::move(PreviousWaves));
    RoomBaseName = SavedBase;
  }

  static std::unique_ptr<TPointSourceObj> Point(int32_t Number, std::initializer_list<int> Jobs) {
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(Number);
    for (int J : Jobs) S->Active[static_cast<size_t>(J)] = true;
    return S;
  }
  static void Make(TFiles Kind, int Number, std::size_t Size) {
    std::ofstream(RoomFileNameOfKind(Kind, Number), std::ios::binary) << std::string(Size, 'x');
  }
  static bool Has(TFiles Kind, int Number) { return FileOfKindExists(Kind, Number); }

  // The files the counting and erasing tests share.
  static void MakeRoomFiles() {
    Make(TFiles::Mat, 0, 100);
    Make(TFiles::MatHistory, 2, 50);
    Make(TFiles::MeasuredEx, 5, 10);
    Make(TFiles::His, 1, 1000);
    Make(TFiles::His, 7, 1000);  // no source has number 7
    Make(TFiles::IMSTree, 3, 36);
    Make(TFiles::LocalSouDir, 1, 20);
    Make(TFiles::Est, 1, 30);
    Make(TFiles::QRv, 3, 40);
    Make(TFiles::QRvBackUp, 1, 40);  // never counted or erased here
    Make(TFiles::Ene, 1, 200);
    Make(TFiles::ParEx, 2, 300);
    Make(TFiles::Ene, 4, 400);
    Make(TFiles::Binaural, 5, 500);
    Make(TFiles::BFormat, 6, 600);
    Make(TFiles::Targets, 0, 5);
  }

  TTempFolder Folder{"telvo-srcfiles"};
  std::string SavedBase = RoomBaseName;
  TRoomModel Model;
  TSourceList List;
  TMessageRecorder::Scope Rec;
  std::vector<std::string> Calls;
  std::vector<int32_t> WavesErased;
  TJobReceiverTowards PreviousTowards;
  TSourceFileWindowHooks PreviousWindows;
  TJobWaveResultHooks PreviousWaves;
};

TEST_F(SourceFilesTest, CountsByClassForAllSourcesOrOne) {
  MakeRoomFiles();
  // Every kind but the auralisation results, which would mark every job.
  const SetOfTFiles Everything =
      SetOfTFiles::Range(TFiles::Sur, TFiles::Targets) - AuralisationResultKinds;
  struct Case {
    int32_t SouNum;
    int32_t RoomCount;
    int64_t RoomBytes;
    int32_t CalcCount;
    int64_t CalcBytes;
    int32_t ResultCount;
    int64_t ResultBytes;
  };
  const Case Cases[] = {
      // Room: Mat, history 2, measurement 5. Calculation: His 1, IMSTree 3, LocalSouDir 1.
      // Results: Est 1, QRv 3, the job files of jobs 1, 2, 4, 5, 6, and one wave file for each
      // job they mark (the B-format wave of job 6 marks none).
      {0, 3, 160, 3, 1056, 7 + 4, 30 + 40 + 200 + 300 + 400 + 500 + 600 + 4 * 1000},
      // Source 3: Mat (room files are the room's), IMSTree 3; QRv 3, job 2 (active) and job 4
      // (looking towards it) with their waves.
      {3, 1, 100, 1, 36, 3 + 2, 40 + 300 + 400 + 2 * 1000},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.SouNum);
    int64_t RoomBytes = -1, CalcBytes = -1, ResultBytes = -1;
    int32_t RoomCount = -1, CalcCount = -1, ResultCount = -1;
    List.GetTelvoFileSizes(Everything, C.SouNum, RoomBytes, RoomCount, CalcBytes, CalcCount,
                           ResultBytes, ResultCount);
    EXPECT_EQ(RoomCount, C.RoomCount);
    EXPECT_EQ(RoomBytes, C.RoomBytes);
    EXPECT_EQ(CalcCount, C.CalcCount);
    EXPECT_EQ(CalcBytes, C.CalcBytes);
    EXPECT_EQ(ResultCount, C.ResultCount);
    EXPECT_EQ(ResultBytes, C.ResultBytes);
  }
  EXPECT_EQ(Calls, (std::vector<std::string>{"release", "release"}));
  // Any auralisation kind asked for with all sources marks every job.
  int64_t RoomBytes, CalcBytes, ResultBytes;
  int32_t RoomCount, CalcCount, ResultCount;
  List.GetTelvoFileSizes({TFiles::ConvBinauralWavResult}, 0, RoomBytes, RoomCount, CalcBytes,
                         CalcCount, ResultBytes, ResultCount);
  EXPECT_EQ(ResultCount, MaxJobs);
}

TEST_F(SourceFilesTest, TheQuestionBeforeErasing) {
  const std::string Help = "    (Press F1 for help!)";
  // No files: erased at once with confOnFileErase; confOnAnyChange asks with the text alone.
  EXPECT_EQ(List.ConfirmOverwriteCalcAndResultFiles({TFiles::His}, 0, "Go on?",
                                                    TconfOvrWriteFiles::confOnFileErase),
            mrYes);
  EXPECT_TRUE(Rec->Messages.empty());
  Rec->Answers = {mrNo};
  EXPECT_EQ(List.ConfirmOverwriteCalcAndResultFiles({TFiles::His}, 0, "Go on?",
                                                    TconfOvrWriteFiles::confOnAnyChange),
            mrNo);
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, "Go on?\r\n" + Help);
  EXPECT_EQ(Rec->Messages[0].HelpCtx, 1130);
  EXPECT_EQ(Rec->Messages[0].Buttons, mbYesNo);

  // One room file and three calculation files: two lines, both " Calculation file".
  Make(TFiles::Mat, 0, 100);
  Make(TFiles::His, 1, 1000);
  Make(TFiles::His, 3, 2000);
  Make(TFiles::IMSTree, 1, 3000);
  Make(TFiles::Est, 3, 5);
  const SetOfTFiles Kinds = {TFiles::Mat, TFiles::His, TFiles::IMSTree, TFiles::Est};
  Rec->Answers = {mrNo};
  const auto Updates = std::count(Calls.begin(), Calls.end(), "update jobs");
  EXPECT_EQ(List.ConfirmOverwriteCalcAndResultFiles(Kinds, 0, "The materials change.",
                                                    TconfOvrWriteFiles::confOnFileErase),
            mrNo);
  ASSERT_EQ(Rec->Messages.size(), 2u);
  EXPECT_EQ(Rec->Messages[1].Msg, "1 Calculation file will be erased (" + FormatByteSize(100) +
                                      "). \r\n3 Calculation files will be erased (" +
                                      FormatByteSize(6000) + "). \r\n1 Result file will be erased (" +
                                      FormatByteSize(5) + ").\r\n\r\nThe materials change.\r\n" + Help);
  EXPECT_TRUE(Has(TFiles::Mat, 0)) << "No keeps the files";
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "update jobs"), Updates);

  Rec->Answers = {mrYes};
  EXPECT_EQ(List.ConfirmOverwriteCalcAndResultFiles(Kinds, 0, "The materials change.",
                                                    TconfOvrWriteFiles::confOnFileErase),
            mrYes);
  for (auto [Kind, Number] : {std::pair{TFiles::Mat, 0}, {TFiles::His, 1}, {TFiles::His, 3},
                              {TFiles::IMSTree, 1}, {TFiles::Est, 3}})
    EXPECT_FALSE(Has(Kind, Number));
  EXPECT_EQ(Calls.back(), "update jobs");

  // confNever erases without a word.
  Make(TFiles::His, 1, 10);
  const std::size_t Asked = Rec->Messages.size();
  EXPECT_EQ(List.ConfirmOverwriteCalcAndResultFiles({TFiles::His}, 1, "",
                                                    TconfOvrWriteFiles::confNever),
            mrYes);
  EXPECT_FALSE(Has(TFiles::His, 1));
  EXPECT_EQ(Rec->Messages.size(), Asked);
}

TEST_F(SourceFilesTest, ErasingForOneSourceReachesTheJobsThatConcernIt) {
  MakeRoomFiles();
  Make(TFiles::MatHistory, 3, 50);
  Make(TFiles::_3DMatrix, 0, 10);
  Make(TFiles::ParEx, 1, 10);
  Make(TFiles::SurRound, 2, 10);
  const SetOfTFiles Kinds = SourceFileKindsErased + JobResultFileKindsErased +
                            SetOfTFiles{TFiles::MatHistory, TFiles::MeasuredEx, TFiles::LocalSouDir};
  EXPECT_TRUE(List.EraseTelvoFiles(Kinds, 3));
  // Source 3's own files, and the results of job 2 (active) and job 4 (its receivers look
  // towards source 3, which is not active there); history slot 3 only; no measurement.
  EXPECT_FALSE(Has(TFiles::IMSTree, 3));
  EXPECT_FALSE(Has(TFiles::QRv, 3));
  EXPECT_FALSE(Has(TFiles::ParEx, 2));
  EXPECT_FALSE(Has(TFiles::SurRound, 2));
  EXPECT_FALSE(Has(TFiles::Ene, 4));
  EXPECT_FALSE(Has(TFiles::MatHistory, 3));
  for (auto [Kind, Number] :
       {std::pair{TFiles::His, 1}, {TFiles::Est, 1}, {TFiles::Ene, 1}, {TFiles::ParEx, 1},
        {TFiles::MatHistory, 2}, {TFiles::MeasuredEx, 5}, {TFiles::LocalSouDir, 1},
        {TFiles::QRvBackUp, 1}, {TFiles::_3DMatrix, 0}})
    EXPECT_TRUE(Has(Kind, Number)) << FileExtOfKind(Kind, Number);
  EXPECT_EQ(WavesErased, (std::vector<int32_t>{2, 4}));

  // All sources: every job is marked by the job kinds; the wave kinds alone mark none.
  WavesErased.clear();
  EXPECT_TRUE(List.EraseTelvoFiles({TFiles::BFormat, TFiles::SurRound, TFiles::WavBRIR}, 0));
  EXPECT_FALSE(Has(TFiles::BFormat, 6));
  EXPECT_TRUE(WavesErased.empty());
  EXPECT_TRUE(List.EraseTelvoFiles({TFiles::Ene}, 0));
  EXPECT_FALSE(Has(TFiles::Ene, 1));
  EXPECT_EQ(WavesErased.size(), static_cast<std::size_t>(MaxJobs));

  // The matrix window closes when its file goes.
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "close matrix"), 0);
  EXPECT_TRUE(List.EraseTelvoFiles({TFiles::_3DMatrix}, 0));
  EXPECT_FALSE(Has(TFiles::_3DMatrix, 0));
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "close matrix"), 1);
  EXPECT_EQ(Calls.front(), "release");
}

// The results a moved source makes stale, kind by kind as the list window's set names them
// (35 to 50, 52 to 61 and 71), are all erased with its calculation files; other kinds stay.
TEST_F(SourceFilesTest, MovingASourceErasesEveryResultKindOfItsJobs) {
  const std::vector<int> ResultKinds = [] {
    std::vector<int> K;
    for (int k = 35; k <= 50; ++k) K.push_back(k);
    for (int k = 52; k <= 61; ++k) K.push_back(k);
    K.push_back(71);
    return K;
  }();
  const SetOfTFiles Named = AllResultKinds();
  for (int k = 0; k < FileKindCount; ++k)
    EXPECT_EQ(Named.Contains(static_cast<TFiles>(k)),
              std::find(ResultKinds.begin(), ResultKinds.end(), k) != ResultKinds.end())
        << "kind " << k;

  // Source 1 takes part in job 1: its own files under its number, its job's under the job's, the
  // matrix under none.
  const auto NumberOf = [](TFiles Kind) { return Kind == TFiles::_3DMatrix ? 0 : 1; };
  for (int k : ResultKinds) Make(static_cast<TFiles>(k), NumberOf(static_cast<TFiles>(k)), 10);
  for (TFiles Kind : {TFiles::His, TFiles::HisHit, TFiles::IMSTree, TFiles::Ill}) Make(Kind, 1, 10);
  Make(TFiles::Ene, 3, 10);         // a job source 1 takes no part in
  Make(TFiles::MSourceActive, 1, 10);
  Make(TFiles::QRvBackUp, 1, 10);
  TSourceList* const Saved = SourceList;
  SourceList = &List;
  EXPECT_TRUE(ConfirmSourceChange(TPointSourceChange::Position, 1, {}, TconfOvrWriteFiles::confNever));
  SourceList = Saved;
  for (int k : ResultKinds)
    EXPECT_FALSE(Has(static_cast<TFiles>(k), NumberOf(static_cast<TFiles>(k)))) << "kind " << k << " left stale";
  for (TFiles Kind : {TFiles::His, TFiles::HisHit, TFiles::IMSTree, TFiles::Ill})
    EXPECT_FALSE(Has(Kind, 1)) << FileExtOfKind(Kind, 1);
  EXPECT_TRUE(Has(TFiles::Ene, 3));
  EXPECT_TRUE(Has(TFiles::MSourceActive, 1));
  EXPECT_TRUE(Has(TFiles::QRvBackUp, 1));
  EXPECT_TRUE(Rec->Messages.empty()) << "no question in this mode";
}

TEST_F(SourceFilesTest, AFileThatWillNotGoEndsTheWaitWithAMessageNamingIt) {
  // Two spellings of source 1's tree: erasing one leaves the other, which is still the file.
  Make(TFiles::IMSTree, 1, 36);
  const std::string Other = Folder / "HALL.imstree01";
  std::ofstream(Other) << "x";
  const auto Previous = SetFileEraseWaitLimit(std::chrono::milliseconds(50));
  Rec->Answers = {mrYes};
  EXPECT_EQ(List.ConfirmOverwriteCalcAndResultFiles({TFiles::IMSTree}, 0, "Go on?",
                                                    TconfOvrWriteFiles::confOnFileErase),
            mrCancel);
  SetFileEraseWaitLimit(Previous);
  ASSERT_EQ(Rec->Messages.size(), 2u);
  EXPECT_NE(Rec->Messages[1].Msg.find(Other), std::string::npos) << Rec->Messages[1].Msg;
  EXPECT_EQ(Rec->Messages[1].DlgType, TMsgDlgType::mtError);
  EXPECT_TRUE(fs::exists(Other));
}

TEST_F(SourceFilesTest, CopyingReportsSizesAndEnds) {
  Make(TFiles::Mat, 0, 100);
  Make(TFiles::IMSTree, 3, 36);
  Make(TFiles::IMSTree, 7, 36);  // no such source
  Make(TFiles::Ene, 2, 200);
  Make(TFiles::ConvBinauralWavResult, 4, 44);
  Make(TFiles::CombBinauralWavResult, 2, 22);
  const TTempFolder Dest{"telvo-srcfiles-copy"};
  std::vector<int64_t> Reports;
  const TCopyProgress Progress = [&](int64_t V) { Reports.push_back(V); };
  std::atomic<bool> Cancel{false};

  // The job file brings the auralisation results along, though they were not asked for.
  List.CopyTelvoFiles({TFiles::Mat, TFiles::IMSTree, TFiles::Ene}, Dest / "Copy", Progress,
                      Cancel);
  EXPECT_EQ(Reports, (std::vector<int64_t>{100, 200, 36, 44, 22, CopyProgressFinished}));
  for (const char* Name : {"Copy.Mat", "Copy.IMSTree03", "Copy.Ene02", "Copy.ConvAural04.Wav",
                           "Copy.MixAural02.Wav"})
    EXPECT_TRUE(fs::exists(Dest / Name)) << Name;
  EXPECT_FALSE(fs::exists(Dest / "Copy.IMSTree07"));

  // Cancelled after the first file: the next file is not begun.
  Reports.clear();
  List.CopyTelvoFiles({TFiles::Mat, TFiles::IMSTree}, Dest / "Again",
                      [&](int64_t V) {
                        Reports.push_back(V);
                        Cancel = true;
                      },
                      Cancel);
  EXPECT_EQ(Reports, (std::vector<int64_t>{100, CopyProgressCancelled}));
  EXPECT_FALSE(fs::exists(Dest / "Again.IMSTree03"));
  // Cancelled before the first file: nothing is copied.
  Reports.clear();
  List.CopyTelvoFiles({TFiles::Mat}, Dest / "Never", Progress, Cancel);
  EXPECT_EQ(Reports, (std::vector<int64_t>{CopyProgressCancelled}));
  EXPECT_FALSE(fs::exists(Dest / "Never.Mat"));

  // A destination that cannot be written ends the run at the first kind.
  Reports.clear();
  Cancel = false;
  List.CopyTelvoFiles({TFiles::Mat, TFiles::IMSTree}, Dest / "missing/Copy", Progress, Cancel);
  EXPECT_EQ(Reports, (std::vector<int64_t>{CopyProgressFailed}));
}

TEST_F(SourceFilesTest, QuickEstimateBackupRestoresTheResults) {
  std::ofstream(RoomFileNameOfKind(TFiles::QRv, 1)) << "first";
  List.BackUpQRvFiles();
  std::ofstream(RoomFileNameOfKind(TFiles::QRv, 1)) << "changed";
  List.RestoreQRvFiles();
  EXPECT_EQ(telvo::testing::ReadTextFile(RoomFileNameOfKind(TFiles::QRv, 1)), "first");
  EXPECT_EQ(telvo::testing::ReadTextFile(RoomFileNameOfKind(TFiles::QRvBackUp, 1)), "first");
  EXPECT_FALSE(Has(TFiles::QRvBackUp, 3));
}

// An empty directivity file is refused by name: its source gives no power and counts as
// unassigned, and the results of the jobs made with it are offered for erasing as out of date.
// Mended, the file serves again.
TEST_F(SourceFilesTest, AnEmptyDirectivityFileIsRefusedByNameAndItsResultsAreOutOfDate) {
  const std::string SavedFolder = SetupStrings.DirectivityDirectory;
  SetupStrings.DirectivityDirectory = Folder.Path();
  const std::string Good = Folder / "Good.So8", Empty = Folder / "Empty.So8";
  std::string Error;
  ASSERT_TRUE(WriteDirectionalSourceFile(Good, TDirectionalSourceData{}, Error)) << Error;
  std::ofstream(Empty).close();
  auto* S1 = static_cast<TPointSourceObj*>(List.Source(0));  // jobs 1 and 2
  auto* S3 = static_cast<TPointSourceObj*>(List.Source(1));  // job 2
  S1->SourceType = "Empty.So8";
  S3->SourceType = "Good.So8";

  EXPECT_NE(DirectivityFileProblem(Empty).find("The directivity file " + Empty), std::string::npos);
  EXPECT_EQ(DirectivityFileProblem(Good), "");
  EXPECT_FALSE(S1->DirectivityAssigned());
  EXPECT_TRUE(S3->DirectivityAssigned());
  // No INF: the refused source adds nothing, so a job of it alone has no level to show.
  TFreqArr Sum{};
  float Total = 0;
  List.dBAThisJob(1, Sum, Total);
  EXPECT_TRUE(std::isfinite(Total));
  EXPECT_LE(Total, -9990);
  List.dBAThisJob(2, Sum, Total);
  EXPECT_TRUE(std::isfinite(Total));
  EXPECT_GT(Total, -9990);
  EXPECT_EQ(List.DirectivityProblems(1).rfind("  Source 1: The directivity file " + Empty, 0), 0u);
  EXPECT_EQ(List.DirectivityProblems(2), List.DirectivityProblems(1));

  // Job 1 and 2 have results made with source 1; job 5 has none of its sources.
  Make(TFiles::ParEx, 1, 10);
  Make(TFiles::ParEx, 2, 10);
  Make(TFiles::ParEx, 5, 10);
  std::vector<int32_t> Erased;
  TJobFilesEraser Previous = SetJobFilesEraser([&](int32_t JobNo, const SetOfTFiles&, bool Ask) {
    EXPECT_FALSE(Ask);
    Erased.push_back(JobNo);
    return true;
  });
  Rec->Answers = {mrNo, mrYes};
  for (const int Answer : {mrNo, mrYes}) {
    List.RefuseUnusableDirectivityFiles();
    ASSERT_FALSE(Rec->Messages.empty());
    const std::string Text = Rec->Messages.back().Msg;
    EXPECT_NE(Text.find("Source 1: The directivity file " + Empty), std::string::npos) << Text;
    EXPECT_EQ(Text.find("Good.So8"), std::string::npos) << Text;
    EXPECT_NE(Text.find("job(s) 1, 2 were made"), std::string::npos) << Text;
    EXPECT_EQ(Erased, Answer == mrYes ? (std::vector<int32_t>{1, 2}) : std::vector<int32_t>{});
  }
  SetJobFilesEraser(std::move(Previous));

  // Mended: nothing to say, and the source serves again.
  std::filesystem::copy_file(Good, Empty, std::filesystem::copy_options::overwrite_existing);
  const std::size_t Said = Rec->Messages.size();
  List.RefuseUnusableDirectivityFiles();
  EXPECT_EQ(Rec->Messages.size(), Said);
  EXPECT_TRUE(S1->DirectivityAssigned());
  EXPECT_EQ(List.DirectivityProblems(1), "");
  SetupStrings.DirectivityDirectory = SavedFolder;
}

}  // namespace
}  // namespace telvo
