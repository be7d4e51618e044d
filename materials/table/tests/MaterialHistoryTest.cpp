// The archive of earlier material lists: the list read with its bad and stale lines dropped, the
// day notes, restoring a copy (the files and descriptions swap), a restore whose copies fail
// (nothing may be lost), deleting the last copy, and a room without history.

#include "materials/table/MaterialHistory.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "materials/table/tests/MaterialTestRoom.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using testing::ReadBinaryFile;
using testing::ReadTextFile;
using testing::TMaterialTestRoom;
using testing::WriteBinaryFile;
using testing::WriteTextFile;

std::string Name(TFiles Kind, int Number = 0) { return RoomFileNameOfKind(Kind, Number); }

// Noon of today, Days days back, in local time.
Clock::time_point NoonDaysAgo(int Days) {
  // The clock time is replaced by noon, so differences between two results are whole calendar days
  // whatever the hour of the run.
  const std::time_t Now = std::time(nullptr);
  std::tm Tm{};
  localtime_r(&Now, &Tm);
  Tm.tm_hour = 12;
  Tm.tm_min = Tm.tm_sec = 0;
  // The day may fall to zero or below; mktime carries it into the month before. Three days back
  // from the 2nd gives day -1, the last but one of the previous month.
  Tm.tm_mday -= Days;
  // Lets mktime work out whether summer time holds on that date, which may differ from today.
  Tm.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&Tm));
}

TEST(MaterialHistoryDayNoteTest, TodayYesterdayWeekdayOrNothing) {
  static const char* const Weekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  const Clock::time_point Now = NoonDaysAgo(0);
  EXPECT_EQ(HistoryDayNote(NoonDaysAgo(0), Now), " (today)");
  EXPECT_EQ(HistoryDayNote(NoonDaysAgo(1), Now), " (yesterday)");
  // The expected weekday is worked out from the date itself, so the test holds on whatever day it
  // runs.
  const std::time_t Three = Clock::to_time_t(NoonDaysAgo(3));
  std::tm Tm{};
  localtime_r(&Three, &Tm);
  EXPECT_EQ(HistoryDayNote(NoonDaysAgo(3), Now), std::string(" (") + Weekdays[Tm.tm_wday] + ")");
  // Seven days back is the last day that still gets a note; eight gets none.
  EXPECT_EQ(HistoryDayNote(NoonDaysAgo(7), Now).empty(), false);
  EXPECT_EQ(HistoryDayNote(NoonDaysAgo(8), Now), "");
  EXPECT_EQ(HistoryDayNote(NoonDaysAgo(10), Now), "");
  EXPECT_TRUE(testing::MatchesDigitPattern(HistoryDateTimeText(Now), "####-##-## 12:00:00")) << HistoryDateTimeText(Now);
}

class MaterialHistoryTest : public ::testing::Test {
 protected:
  // Declared before Room, so it is already recording while the room is built and outlives it.
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room{TMaterialTestRoom::DefaultNames(), false, {{1, 20}}};
  std::vector<uint8_t> Current, Earlier;

  // History 3 holds an earlier assignment (surface 2 with material 11), written three days ago;
  // history 7 a copy of today. The list names 1 and 5 too, whose files are gone, and has a line
  // without a number.
  void SetUp() override {
    ASSERT_TRUE(Room.Opened());
    // Read before WriteMaterials replaces the material file; these bytes are put back below, after
    // the earlier assignment has been copied to history 3.
    Current = ReadBinaryFile(Name(TFiles::Mat));
    TMaterialTestRoom::WriteMaterials({{2, 11}});
    Earlier = ReadBinaryFile(Name(TFiles::Mat));
    // With equal contents the swap and the "nothing lost" checks would pass without proving
    // anything.
    ASSERT_NE(Earlier, Current);
    WriteBinaryFile(Name(TFiles::MatHistory, 3), Earlier);
    WriteBinaryFile(Name(TFiles::MatHistory, 7), Current);
    WriteBinaryFile(Name(TFiles::Mat), Current);
    // Set after the file is written, since writing stamps it with the present time. History 7
    // keeps that stamp and so counts as today's.
    ASSERT_TRUE(SetFileDateTime(Name(TFiles::MatHistory, 3), NoonDaysAgo(3)));
    // Newest stands before oldest here, so the order after loading shows that entries are sorted
    // by time. The literals are split after \xBF and \xA7 because the next character, "7" or "e",
    // would be read as part of the hex escape.
    WriteTextFile(Name(TFiles::MatHistoryList),
                  "\xEF\xBB\xBF" "7\tToday's copy\r\n1\tGone one\r\n5\tGone five\r\nx\tNo number\r\n"
                  "3\tCon\xC3\xA7" "ert set-up\r\n");
  }
};

TEST_F(MaterialHistoryTest, ListDropsStaleLinesAndIsWrittenBack) {
  TMaterialHistory H;
  H.Load();
  ASSERT_EQ(H.Entries.size(), 2u);
  // Oldest first.
  EXPECT_EQ(H.Entries[0].Number, 3);
  EXPECT_EQ(H.Entries[0].Description, "Con\xC3\xA7" "ert set-up");
  EXPECT_EQ(H.Entries[1].Number, 7);
  EXPECT_EQ(H.Entries[1].Description, "Today's copy");
  EXPECT_EQ(HistoryDayNote(H.Entries[1].Time, Clock::now()), " (today)");
  H.Entries[1].Description = "Renamed";
  // Of the five lines only the two with files are written, in the order of Entries and with the
  // edited description.
  H.Save();
  EXPECT_EQ(ReadTextFile(Name(TFiles::MatHistoryList)),
            "\xEF\xBB\xBF" "3\tCon\xC3\xA7" "ert set-up\r\n7\tRenamed\r\n");
}

TEST_F(MaterialHistoryTest, RestoreSwapsFilesAndDescriptions) {
  TMaterialHistory H;
  H.Load();
  // Goes in as the description of the list in use and comes out as that of the restored copy; the
  // entry takes over the old text.
  std::string Description = "Current list";
  ASSERT_EQ(H.Restore(0, Description), TRestoreResult::Restored);
  EXPECT_EQ(ReadBinaryFile(Name(TFiles::Mat)), Earlier);
  // The copy keeps its number 3, only its content is exchanged.
  EXPECT_EQ(ReadBinaryFile(Name(TFiles::MatHistory, 3)), Current);
  EXPECT_EQ(Description, "Con\xC3\xA7" "ert set-up");
  EXPECT_EQ(H.Entries[0].Description, "Current list");
  EXPECT_FALSE(fs::exists(RoomBaseName + ".TempMatBackup"));
  // The room model holds the restored assignment.
  EXPECT_GT(WallMaterials[static_cast<size_t>(TMaterialTestRoom::Wall(2))], 0);
  EXPECT_TRUE(Rec->Messages.empty());
}

// Both cases run on the same room, so the second also depends on the first having left the files
// and the list intact.
TEST_F(MaterialHistoryTest, FailedCopiesLoseNothing) {
  struct TCase {
    std::string Blocked;  // a folder where a copy must write its temporary file
    const char* Step;
  };
  const TCase Cases[] = {{Name(TFiles::Mat) + ".tmp", "Writing the material file"},
                         {Name(TFiles::MatHistory, 3) + ".tmp", "Writing the history file"}};
  for (const TCase& C : Cases) {
    fs::create_directory(C.Blocked);
    // A file inside keeps the folder from being removed or replaced as an empty one could be.
    WriteTextFile(C.Blocked + "/keep", "x");
    TMaterialHistory H;
    H.Load();
    std::string Description = "Current list";
    // The recorder lives through both cases, and each expects exactly one message.
    Rec->Messages.clear();
    EXPECT_EQ(H.Restore(0, Description), TRestoreResult::Failed) << C.Step;
    ASSERT_EQ(Rec->Messages.size(), 1u) << C.Step;
    EXPECT_NE(Rec->Messages[0].Msg.find(C.Step), std::string::npos) << Rec->Messages[0].Msg;
    EXPECT_NE(Rec->Messages[0].Msg.find("as they were"), std::string::npos) << Rec->Messages[0].Msg;
    EXPECT_EQ(ReadBinaryFile(Name(TFiles::Mat)), Current) << C.Step;
    EXPECT_EQ(ReadBinaryFile(Name(TFiles::MatHistory, 3)), Earlier) << C.Step;
    EXPECT_EQ(Description, "Current list");
    EXPECT_FALSE(fs::exists(RoomBaseName + ".TempMatBackup"));
    // The first obstacle has to go, or the second case would already fail at the material file and
    // not reach the history file.
    fs::remove_all(C.Blocked);
  }
}

TEST_F(MaterialHistoryTest, MissingFileAndDeclinedDelete) {
  TMaterialHistory H;
  H.Load();
  // Removed after Load, so the entry is still listed when Restore looks for its file.
  fs::remove(Name(TFiles::MatHistory, 3));
  std::string Description = "Current list";
  EXPECT_EQ(H.Restore(0, Description), TRestoreResult::Missing);
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Material history file 3 was not found!"});
  // Answers the question Delete asks; with No the copy must stay on disk.
  Rec->Answers = {mrNo};
  EXPECT_FALSE(H.Delete(1));
  EXPECT_TRUE(FileOfKindExists(TFiles::MatHistory, 7));
}

TEST_F(MaterialHistoryTest, DeletingTheLastCopyErasesTheList) {
  TMaterialHistory H;
  H.Load();
  // One Yes for each of the two deletions below.
  Rec->Answers = {mrYes, mrYes};
  // The higher position goes first, so position 0 still means history 3 afterwards. The question
  // counts from 1, hence "#2" for position 1.
  ASSERT_TRUE(H.Delete(1));
  EXPECT_EQ(Rec->Messages.back().Msg, "Delete material #2: Today's copy");
  ASSERT_TRUE(H.Delete(0));
  EXPECT_FALSE(FileOfKindExists(TFiles::MatHistory, 3));
  EXPECT_FALSE(FileOfKindExists(TFiles::MatHistory, 7));
  EXPECT_TRUE(H.Entries.empty());
  // With no entries left, Save removes the list file rather than writing an empty one.
  H.Save();
  EXPECT_FALSE(FileOfKindExists(TFiles::MatHistoryList, 0));
  // Without a list there is no history.
  H.Load();
  EXPECT_TRUE(H.Entries.empty());
}

}  // namespace
}  // namespace telvo
