/*
 * Drives TMixerExpert the way its grid is used: load a mix with SetData, edit cells by row and
 * column, then let BuildMix turn the rows into jobs, convolutions and mix entries. The results are
 * read from the global lists that the test room sets up, so every test calls Open before it
 * creates an expert. Rows, jobs, convolutions and mixes count from 1, whereas the receiver and
 * direction entries and the source list's indices count from 0.
 */
#include "auralisation/MixerExpert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "auralisation/AuralisationLists.h"
#include "auralisation/tests/MixerTestRoom.h"
#include "core/MessageDlg.h"
#include "jobs/JobList.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

// The room is a base class, so the tests reach its lists and folder directly, and it outlives
// Recorder, which is destroyed first.
class MixerExpertTest : public ::testing::Test, public TMixerTestRoom {
 protected:
  MixerExpertTest() : TMixerTestRoom("telvo-mixer") {}
  TMessageRecorder::Scope Recorder;
};

// Sources 1 and 3 play the violin and the flute to receiver 2, looking at source 2.
TMixerExpert ViolinAndFlute(int32_t Comb) {
  TMixerExpert E;
  E.SetData(Comb);
  // Entry 1 is the second receiver. In the directions the main axis takes entry 0, so entry 2 is
  // source 2.
  E.SetReceiverEntry(1);
  E.SetTowardsEntry(2);
  E.SetCellText(1, mcFile, "violin");
  E.SetCellText(1, mcDelay, "1.5");
  E.SetCellText(1, mcMixLevel, "-3");
  E.SetCellText(3, mcSubPath, "sub/");
  E.SetCellText(3, mcFile, "flute");
  // The channel has to follow the file, because choosing a file sets the channel back to
  // "Average".
  E.SetCellText(3, mcChannel, "2");
  E.ToggleCalibration(3);
  E.Description = "Duo";
  return E;
}

}  // namespace

TEST_F(MixerExpertTest, BuildsOneJobAndConvolutionPerSourceAndReusesThemNextTime) {
  Open(3);
  TMixerExpert E = ViolinAndFlute(4);
  EXPECT_EQ(E.Receivers.size(), 2u);
  // The main axis and the three sources.
  ASSERT_EQ(E.Towards.size(), 4u);
  EXPECT_EQ(E.Towards[0].Text, "Direction towards main axis, -X");
  EXPECT_EQ(E.RowInView(3).Source, 3);
  EXPECT_EQ(E.RowInView(3).Towards, 2);
  EXPECT_EQ(E.RowInView(3).Receiver, 2);
  ASSERT_EQ(E.BuildMix(), "");

  // The first free jobs, each with its source alone active.
  for (const auto& [Job, Source] : {std::pair{1, 0}, std::pair{2, 2}}) {
    // Row 2 has no file and takes no job, so source 3 gets job 2. The source index is one below
    // the source's number.
    SCOPED_TRACE(Job);
    EXPECT_TRUE(SourceList->ThisIsTheOnlyActiveSource(Job, Source));
    EXPECT_EQ(JobList->GetPointReceiverNumb(Job), 2);
    EXPECT_EQ(JobList->GetReceiverTowardsNumb(Job), 2);
    EXPECT_EQ(JobList->GetJobDescr(Job), "Source " + std::to_string(Source + 1) + " - R#2");
  }
  EXPECT_EQ(Lists->GetInputSignalPathAndFileName(1), "violin");
  EXPECT_EQ(Lists->GetConvolveImpulseJobNo(1), 1);
  EXPECT_EQ(Lists->GetInputSignalFileName(2), "flute");
  EXPECT_EQ(Lists->GetConvolveInputSignalChannelSelected(2), 2);
  EXPECT_TRUE(Lists->GetConvolveDoInputLevelAdjustment(2));
  EXPECT_EQ(Lists->GetCombinedDescription(4), "Duo");
  // The mix refers to its convolutions by row number, here rows 1 and 2 of the convolution list.
  EXPECT_EQ(Lists->GetCombinedConvolveNumbersString(4), "1/2/");
  EXPECT_FLOAT_EQ(Lists->GetCombinedDelay(4, 1), 1.5f);
  EXPECT_FLOAT_EQ(Lists->GetCombinedLevel(4, 1), -3);
  EXPECT_TRUE(AllConvolvesInMixHaveOneActiveSource(4));

  // Opened again on the mix, the expert shows what was built; building it again creates
  // nothing new.
  const TJobArray JobsBefore = JobList->Jobs;
  const auto ConvsBefore = Lists->ConvolvesArray;
  TMixerExpert Again;
  Again.SetData(4);
  EXPECT_EQ(Again.ReceiverEntry, 1);
  EXPECT_EQ(Again.TowardsEntry, 2);
  EXPECT_EQ(Again.Row(3).SubPath, "sub/");
  EXPECT_EQ(Again.Row(3).Channel, "2");
  EXPECT_EQ(Again.Row(1).Delay, 1.5);
  EXPECT_EQ(Again.Row(2).File, "(none)");
  // SetData leaves the flag false and no cell is edited here, so it is set directly.
  Again.Changed = true;
  ASSERT_EQ(Again.BuildMix(), "");
  EXPECT_TRUE(JobList->Jobs == JobsBefore);
  // Row 3 is the next free one after the two in use, so a duplicate convolution would show up
  // there.
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(Lists->ConvolvesArray[i].InputSignalFileName, ConvsBefore[i].InputSignalFileName);
    EXPECT_EQ(Lists->ConvolvesArray[i].BRIRNo, ConvsBefore[i].BRIRNo);
  }
  EXPECT_EQ(Lists->GetCombinedConvolveNumbersString(4), "1/2/");
}

TEST_F(MixerExpertTest, NewRecordingLevelReusesTheRowAndErasesItsResult) {
  Open(3);
  TMixerExpert E = ViolinAndFlute(1);
  ASSERT_EQ(E.BuildMix(), "");
  const std::string Result = Lists->ConvolvedFileName(playBinaural, 1);
  // Stands in for a finished convolution; together with the level set below, the row looks as if
  // it had been calculated.
  WriteTextFile(Result, "made");
  Lists->SetConvolveMaxLevel(playBinaural, 1, -12);

  TMixerExpert Louder;
  Louder.SetData(1);
  EXPECT_FLOAT_EQ(static_cast<float>(Louder.Row(1).MaxOut), -12);
  Louder.SetCellText(1, mcRcdLevel, "6");
  // -99 means that no level is known: the measured -12 dB belonged to the old recording level.
  EXPECT_EQ(Louder.Row(1).MaxOut, -99);
  ASSERT_EQ(Louder.BuildMix(), "");
  EXPECT_FLOAT_EQ(Lists->GetConvolveLevelAdjustment(1), 6);
  EXPECT_EQ(Lists->GetCombinedConvolveNumbersString(1), "1/2/");
  EXPECT_EQ(Lists->GetInputSignalPathAndFileName(3), "(none)") << "no new row";
  // The result was made at the old recording level, so keeping it would leave a file that no
  // longer matches its row.
  EXPECT_FALSE(std::filesystem::exists(Result));
}

TEST_F(MixerExpertTest, FullListsStopTheBuildWithTheirMessage) {
  Open(2);
  // Every job listens at receiver 1 with source 2: none can take source 1 for receiver 2.
  for (int32_t J = 1; J <= MaxJobs; ++J) {
    // A job can be reused only if both its receiver and its active source match, and here neither
    // does.
    JobList->Jobs[J].PointReceiver = 1;
    SourceList->Source(1)->Active[static_cast<size_t>(J)] = true;
  }
  TMixerExpert E = ViolinAndFlute(3);
  EXPECT_EQ(E.BuildMix(),
            "JobList can only include up to 1000 jobs - unable to finish the setup of Mix nuumber 3");

  // Every convolution row in use by another job.
  for (int32_t J = 1; J <= MaxJobs; ++J) {
    // Frees the jobs again, so that the second build gets past them and stops at the convolutions.
    JobList->Jobs[J].PointReceiver = 0;
    SourceList->Source(1)->Active[static_cast<size_t>(J)] = false;
  }
  for (int32_t i = 1; i <= MaxConvolves; ++i) {
    Lists->ConvolvesArray[i].InputSignalFileName = "cello";
    // Job 999 is not among the first free jobs that the build takes, and the cello is not one of
    // its signals, so no row can be reused.
    Lists->ConvolvesArray[i].BRIRNo = 999;
  }
  EXPECT_EQ(E.BuildMix(), "Convolution list can only include up to 1000 convolution - unable to "
                          "finish the setup of Mix nuumber 3");
}

TEST_F(MixerExpertTest, MoreSignalRowsThanAMixHoldsStopAtItsEnd) {
  Open(MaxCombinedEntries + 1);
  // Every source already has its job at receiver 1 and its convolution of the cello, so the
  // build only fills the entries.
  for (int32_t J = 1; J <= MaxCombinedEntries + 1; ++J) {
    // Job J, source J and convolution row J belong together, which makes the number found in a mix
    // entry easy to predict.
    JobList->Jobs[J].PointReceiver = 1;
    SourceList->Source(J - 1)->Active[static_cast<size_t>(J)] = true;
    Lists->ConvolvesArray[J].InputSignalFileName = "cello";
    Lists->ConvolvesArray[J].BRIRNo = J;
  }
  TMixerExpert E;
  E.SetData(2);
  E.SetCellText(1, mcFile, "cello");
  E.CopyRow(1);
  std::vector<int> All;
  for (int r = 2; r <= E.RowCount(); ++r) All.push_back(r);
  // Row 1 has its file already, so the paste into rows 2 to 301 gives one signal more than the 300
  // entries of a mix.
  ASSERT_TRUE(E.PasteColumn(All, mcFile));
  EXPECT_EQ(E.BuildMix(), "Mix can only include up to 300 convolutions - unable to finish the "
                          "setup of Mix nuumber 2");
  // The build reports the failure but keeps the entries filled until then, up to the last one.
  EXPECT_EQ(Lists->GetCombinedConvolveNumber(2, MaxCombinedEntries), 300);
}

TEST_F(MixerExpertTest, EditsAndCommandsFollowTheGridRules) {
  Open(3);
  TMixerExpert E;
  E.SetData(1);
  EXPECT_FALSE(E.Changed);
  // Written past SetCellText, so that choosing the file below has a channel and a level to reset.
  E.Row(1).Channel = "2";
  E.Row(1).MaxOut = -5;
  E.SetCellText(1, mcFile, "violin");
  EXPECT_EQ(E.Row(1).Channel, "Average");
  EXPECT_EQ(E.Row(1).MaxOut, -99);
  EXPECT_TRUE(E.Changed);
  EXPECT_TRUE(E.SignalFileExists(1));
  // 800 samples at 8 kHz last 0.1 s.
  EXPECT_NEAR(E.SignalSeconds(1), 0.1, 1e-6);
  EXPECT_EQ(E.ChannelChoices(1), (std::vector<std::string>{"Average", "1", "2"}));
  // The flute is not offered because the row's sub path is empty and the flute lies in "sub/".
  EXPECT_EQ(E.FileChoices(1), (std::vector<std::string>{"(none)", "cello", "violin"}));
  EXPECT_EQ(TMixerExpert::SubPathChoices(), (std::vector<std::string>{"", "sub/"}));
  EXPECT_FALSE(TMixerExpert::Editable(mcMaxOut));

  // Copy and paste: rows other than the copied one get its settings.
  E.SetCellText(1, mcDelay, "2");
  E.CopyRow(1);
  // The copied row may be among the targets. A pasted row keeps its own description, as that names
  // the source and is not a setting.
  ASSERT_TRUE(E.PasteRow({1, 3}));
  EXPECT_EQ(E.Row(3).File, "violin");
  EXPECT_EQ(E.Row(3).Delay, 2);
  EXPECT_EQ(E.Row(3).Description, "Source 3");
  E.SetCellText(1, mcMixLevel, "-6");
  // Pasting reads the copied row as it is now: the -6 was entered after CopyRow and still arrives.
  ASSERT_TRUE(E.PasteColumn({2}, mcMixLevel));
  EXPECT_EQ(E.Row(2).MixLevel, -6);
  EXPECT_EQ(E.Row(2).File, "(none)");
  E.DeleteSettings({3});
  EXPECT_EQ(E.Row(3).File, "(none)");
  EXPECT_EQ(E.Row(3).Delay, 0);

  // Files in two folders cannot become source names.
  E.SetCellText(2, mcSubPath, "sub/");
  E.SetCellText(2, mcFile, "flute");
  EXPECT_EQ(E.LinkSignalFilesToSources(),
            "Can only link wave files to sources when all selected wave files are located in the "
            "same directory (Signal Sub Path).");
  // The refusal comes before any source is renamed.
  EXPECT_EQ(SourceList->GetPlainDescriptionString(1), "Source 2");
}

TEST_F(MixerExpertTest, SelectedFilesFillRowsAsSelected) {
  Open(3);
  const std::vector<std::string> Three{Signal("cello"), Signal("sub/flute"), Signal("violin")};
  struct TCase {
    std::vector<int> Rows;
    std::vector<std::string> Files;
    std::vector<std::string> Want;  // files of rows 1..3
  };
  const TCase Cases[] = {
      {{1}, Three, {"cello", "flute", "violin"}},   // one row, three files: it and the two below
      {{2}, Three, {"(none)", "cello", "flute"}},   // fewer when the grid ends
      {{1, 3}, {Signal("violin")}, {"violin", "(none)", "violin"}},  // one file to every row
      {{3, 1}, Three, {"cello", "(none)", "flute"}},  // rows ascending, files in order
  };
  for (const TCase& C : Cases) {
    // A fresh expert for each case; since none of them builds, no files carry over from the case
    // before.
    TMixerExpert E;
    E.SetData(1);
    ASSERT_TRUE(E.AssignSignals(C.Rows, C.Files));
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(E.Row(r).File, C.Want[static_cast<size_t>(r - 1)]);
    for (int r = 1; r <= 3; ++r) {
      // The sub path comes from where the selected file lies, not from what the row held before.
      if (E.Row(r).File == "flute") {
        EXPECT_EQ(E.Row(r).SubPath, "sub/");
      }
    }
  }
}

TEST_F(MixerExpertTest, CloseQuestionNotesTheCalibration) {
  Open(3);
  TMixerExpert E = ViolinAndFlute(1);
  const std::string Head =
      "Save auralisation mix ?\n\r\n\rThis may create many jobs and convolutions in the job list "
      "(cancel to to correct e.g position or orientation)!\n\r\n\r  Mix description:  Duo\n\r"
      "  Receiver:  " + E.Receivers[1].Text + "\n\r  Receiver looking at:  " + E.Towards[2].Text;
  EXPECT_EQ(E.CloseQuestion(), Head + "\n\r\n\rCALIBRATION applied to 1 of 2 selected files!");
  // Now both selected files are calibrated and the note disappears; it is shown for some or none
  // of them. With all calibrated, the toggle for all rows below turns them off, giving 0 of 2.
  E.ToggleCalibration(1);
  EXPECT_EQ(E.CloseQuestion(), Head);
  E.ToggleCalibrationForAll(1);
  EXPECT_EQ(E.CloseQuestion(), Head + "\n\r\n\rCALIBRATION applied to 0 of 2 selected files!");
}

TEST_F(MixerExpertTest, PairsSourcesWithFilesNamedAfterThem) {
  Open(3);
  // The name equals the description that Open gives source 2, and no file carries the name of
  // source 1.
  WriteTestWave(Dir / "signals/sub/Source 2.wav", 8000, {std::vector<float>(10, 0.1f)});
  TMixerExpert E;
  E.SetData(1);
  E.PairWithFolder(Dir / "signals/sub");
  EXPECT_EQ(E.Row(2).SubPath, "sub/");
  EXPECT_EQ(E.Row(2).File, "Source 2");
  EXPECT_EQ(E.Row(1).File, "(none)");
  EXPECT_TRUE(E.Changed);
}
